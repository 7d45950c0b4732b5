// A full disk without filling one: while a FileSizeLimit holds, no file of
// this process, nor of a program it starts, may grow past the limit; a write
// past it fails with EFBIG as one on a full disk would. POSIX only: Windows
// has no such limit.
#pragma once
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = signal(SIGXFSZ, SIG_IGN);  // ignored, as a started program inherits it
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return active_; }

 private:
  rlimit old_{};
  sighandler_t old_signal_;
  bool active_ = false;
};
#endif
