// Test support for the updater: a temporary folder per test, whole-file
// reads and writes, running outside tools (zip, tar, python3, openssl,
// sha256sum) from an argument vector, and a local HTTPS server on 127.0.0.1
// with a certificate made by openssl at test time.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/spawn.h"

// A fresh folder under the system's temporary folder, removed with everything in it.
class TestFolder {
 public:
  // With in_memory it is made in the file system in memory that Linux keeps
  // (/dev/shm, under Wine through the drive Z:) where one can be made there,
  // else in the temporary folder: for tests that change a few small files
  // thousands of times and look at them only as a process that ran on sees
  // them, whom no disk's sync (the updater makes many) keeps waiting there.
  explicit TestFolder(const char* tag, bool in_memory = false);
  ~TestFolder();
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string at(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_whole_file(const std::string& path);
// A text file the program wrote, its line ends read as "\n" (Windows writes "\r\n").
std::string read_text_file(const std::string& path);
bool write_whole_file(const std::string& path, const std::string& bytes);
bool file_is_there(const std::string& path);
// Copies the folder from into to as the disk holds it: links as links, and two
// names of one file (a move cut off between its link and its unlink) as two
// names of one copy; the entry named leave_out (below from, "/" separators) not copied.
void copy_tree(const std::string& from, const std::string& to, const std::string& leave_out = "");
// The kill tests' copies of a program's folder as a run leaves it after each
// change of the disk (see tests/unit/updater_journal_test.cpp): what a kill
// there would leave, kept in kept/<change>. A step's change is on the disk
// when its call returns, and a process's end changes nothing there but the
// updater's lock on Windows, a file deleted as its holder ends (and which no
// other process may open meanwhile), which the copy leaves out.
void keep_folder_as_killed(const std::string& folder, const std::string& kept, int change);
// How many changes a run kept from change first on (their numbers follow each other).
int folders_kept(const std::string& kept, int first = 1);
// The folder as change left it, moved into the place of folder (a path with its trailing separator).
void put_kept_folder(const std::string& kept, int change, const std::string& folder);
// Every entry under a folder, relative to it (folders with a trailing "/"), sorted; links are not followed.
std::vector<std::string> folder_tree(const std::string& root);
// The SHA-256 digest of bytes, as a release publishes it (64 lower-case hexadecimal digits).
std::string digest_of(const std::string& bytes);
// Runs a program (found on PATH) in folder; its exit status, or -1. Its stdout into *out when given.
int run_tool(const std::vector<std::string>& args, const std::string& folder = ".", std::string* out = nullptr);
// true when the tests run under Wine rather than on Windows itself.
bool tests_run_under_wine();
// A symbolic link at link to target (an absolute path, a file or a folder),
// taken away again by the destructor: made on Linux itself, and under Wine by
// Linux's ln, since Wine 8's CreateSymbolicLinkW makes none (and MinGW's
// std::filesystem, which would delete what a link to a folder leads to, takes
// none away). Wine shows a link to a folder as a link (a reparse point) and a
// link to a file as that file. On Windows itself none is made.
struct TestLink {
  std::string path;
  bool made = false;
  TestLink(const std::string& target, const std::string& link);
  ~TestLink();
  TestLink(const TestLink&) = delete;
  TestLink& operator=(const TestLink&) = delete;
};
// A package name as the updater names it to the player: in the system's separators.
std::string shown_name(std::string name);
// A cause as the bar shows it: upper case (ASCII alone), in the system's separators.
std::string upper_shown(const std::string& cause);
// Runs a Python script with arguments in folder; its exit status.
int run_python(const std::string& script, const std::vector<std::string>& args, const std::string& folder = ".");

// Certificates a client must refuse, each well formed and made by openssl:
// one from a second CA that is not trusted (sent with that CA), one that is a
// CA of its own, one for another host under the trusted CA, and one of the
// trusted CA whose time has run out.
enum HostileCertificate {
  HOSTILE_OTHER_CA,
  HOSTILE_SELF_SIGNED,
  HOSTILE_OTHER_HOST,
  HOSTILE_EXPIRED,
  HOSTILE_COUNT
};

// An HTTPS server serving the files under root() (see update_server.py).
class LocalHttpsServer {
 public:
  LocalHttpsServer();
  ~LocalHttpsServer();
  // Makes the certificates and starts the server script; false when it cannot.
  // With hostile, the same files are also served with each hostile certificate.
  bool start(const std::string& script, bool hostile = false);
#ifdef VF_SOURCE_DIR
  bool start(bool hostile = false) { return start(VF_SOURCE_DIR "/tests/support/update_server.py", hostile); }
#endif
  int port() const { return port_; }
  // The URL of path on the port that shows a hostile certificate.
  std::string hostile_url(HostileCertificate which, const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(hostile_ports_[which]) + path;
  }
  // The second CA, which vouches for HOSTILE_OTHER_CA's certificate (hostile servers only).
  std::string other_ca_file() const { return folder_.at("other-ca.pem"); }
  // The port where the same files are served over plain HTTP.
  int http_port() const { return http_port_; }
  std::string root() const { return folder_.at("root"); }
  std::string ca_file() const { return folder_.at("ca.pem"); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "https://" + host() + path; }
  // The requests so far: "path<TAB>user agent<TAB>accept" lines.
  std::string log() const { return read_whole_file(folder_.at("log.txt")); }
  // Serves bytes at path (below root, "/" separated).
  bool put(const std::string& path, const std::string& bytes);
  // Makes path answer with bytes "x" streamed, announced as that many when announced >= 0, else without a length.
  bool stream(const std::string& path, unsigned long long bytes, long long announced = -1);
  // Makes path answer with count chunks of bytes bytes, each after a pause of seconds.
  bool slow(const std::string& path, int count, int bytes, double seconds);
  // Makes path answer with a redirect to location ("{port}" is the server's port).
  bool redirect(const std::string& path, const std::string& location);

 private:
  TestFolder folder_;
  SpawnedProcess server_;
  int port_ = 0;
  int http_port_ = 0;
  int hostile_ports_[HOSTILE_COUNT] = {};
};

// The updater's record as a program that starts in base (a folder ending in
// "/") has it: nothing staged, installed, failed or left unfinished.
void updater_record_fresh(const std::string& base);

// A test with a program folder of its own (folder/program/) that the
// updater's record points at, and a record with nothing staged or installed.
class UpdaterFolderTest : public ::testing::Test {
 protected:
  UpdaterFolderTest() = default;
  // The folder in memory where it can be (TestFolder).
  explicit UpdaterFolderTest(bool in_memory) : folder("updater", in_memory) {}

  TestFolder folder{"updater"};
  std::string base;  // the program's folder, ending in "/"

  void SetUp() override;
  void TearDown() override;
};
