#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "tools/soak/soak.h"

namespace {

constexpr int HANG_EXIT = 4;

std::atomic<uint64_t> beats{0};
std::atomic<uint64_t> last_frame{0};
std::atomic<int32_t> last_accuracy{0};
std::thread watcher;
std::mutex stop_mutex;
std::condition_variable stop_signal;
bool stopping = false;

void watch() {
  using Clock = std::chrono::steady_clock;
  const auto bound = std::chrono::duration<double>(soak_options.hang_seconds);
  uint64_t seen = beats.load();
  auto since = Clock::now();
  std::unique_lock<std::mutex> hold(stop_mutex);
  while (!stopping) {
    stop_signal.wait_for(hold, std::chrono::milliseconds(200));
    const uint64_t now_beats = beats.load();
    if (now_beats != seen) {
      seen = now_beats;
      since = Clock::now();
      continue;
    }
    if (stopping || Clock::now() - since < bound) continue;
    // The main thread is inside a frame that does not end: what it logged up
    // to the last frame callback is the game that led there. Its playback is
    // not run: the program has no bound on a frame that never ends, and would
    // wait with it.
    char what[160];
    std::snprintf(what, sizeof what, "hang: no frame for %.0f seconds after frame %llu", soak_options.hang_seconds,
                  static_cast<unsigned long long>(last_frame.load()));
    const std::string path = soak_write_script(what, last_accuracy.load(), last_frame.load());
    soak_say("FOUND %s; script %s (not played back: the program would wait in that frame as long)\n", what,
             path.empty() ? "NOT WRITTEN" : path.c_str());
    soak_say_evidence(true);
    std::fflush(nullptr);
    std::_Exit(HANG_EXIT);
  }
}

}  // namespace

void soak_heartbeat(int32_t accuracy, uint64_t frame) {
  last_accuracy.store(accuracy, std::memory_order_relaxed);
  last_frame.store(frame, std::memory_order_relaxed);
  beats.fetch_add(1, std::memory_order_release);
}

void soak_watchdog_start() { watcher = std::thread(watch); }

void soak_watchdog_stop() {
  {
    std::lock_guard<std::mutex> hold(stop_mutex);
    stopping = true;
  }
  stop_signal.notify_all();
  if (watcher.joinable()) watcher.join();
}
