// The whole program for the updater's tests: app_main exactly as the shipped
// program runs it, except that the release service is the local test server
// (VF_TEST_API_HOST, trusted through VF_TEST_CA_FILE) instead of the build's
// setting, and that after the program has ended it waits for the look-up it
// started and writes "updater: <status> <latest version>" and then
// "updater message: <the last failure>" to stdout. VF_TEST_HTTPS_LIBRARY, when
// set, names the HTTPS library in place of the build's. With
// VF_TEST_WAIT_UPDATER set, each frame's pacing first waits for a look-up or
// download under way to end, so that what the frames see of the updater does
// not hang on the server's speed.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "frontend/app.h"
#include "services/pace.h"
#include "updater/updater.h"

namespace {

uint64_t counter_after_the_updater() {
  while (updater_status() == UPDATER_CHECKING || updater_status() == UPDATER_DOWNLOADING) SDL_Delay(5);
  return SDL_GetPerformanceCounter();
}

}  // namespace

int main(int argc, char** argv) {
  const char* host = std::getenv("VF_TEST_API_HOST");
  const char* ca = std::getenv("VF_TEST_CA_FILE");
  if (!host || !ca) {
    std::fprintf(stderr, "update_probe: VF_TEST_API_HOST and VF_TEST_CA_FILE name the test server\n");
    return 3;  // never the real service from a test
  }
  std::snprintf(updater_service.api_host, sizeof updater_service.api_host, "%s", host);
  std::snprintf(updater_service.ca_file, sizeof updater_service.ca_file, "%s", ca);
  if (const char* library = std::getenv("VF_TEST_HTTPS_LIBRARY"))
    std::snprintf(updater_service.https_library, sizeof updater_service.https_library, "%s", library);
  if (std::getenv("VF_TEST_WAIT_UPDATER")) pace_clock.counter = counter_after_the_updater;
  int code = app_main(argc, argv);
  while (updater_status() == UPDATER_CHECKING || updater_status() == UPDATER_DOWNLOADING) SDL_Delay(20);
  std::printf("updater: %d %s\n", static_cast<int>(updater_status()), updater_latest_version());
  std::printf("updater message: %s\n", updater_message());
  return code;
}
