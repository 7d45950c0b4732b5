#include "services/message.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/write_access.h"

char message_text[MESSAGE_SIZE];
uint64_t message_until = 0;
char message_then[MESSAGE_SIZE];

const char* const MESSAGE_FOLDER_READ_ONLY = "FOLDER CANNOT BE WRITTEN";
PlatformWriteAnswer (*message_ask_folder)(const char* folder) = platform_folder_writable;

namespace {

char last_failure[1600];

void show(const char* text) {
  std::snprintf(message_text, sizeof message_text, "%s", text);
  message_then[0] = 0;
  message_until = SDL_GetPerformanceCounter() + MESSAGE_SECONDS * SDL_GetPerformanceFrequency();
}

}  // namespace

void frame_show_message(const char* text) { frame_show_message_because(text, nullptr); }

void frame_show_message_because(const char* text, const char* why) {
  show(text);
  if (why && why[0])
    std::fprintf(stderr, "vostrelan: %s: %s\n", text, why);
  else
    std::fprintf(stderr, "vostrelan: %s\n", text);
}

void frame_show_failure(const char* what, const char* cause, const char* detail) {
  char joined[MESSAGE_SIZE];
  int n = cause ? std::snprintf(joined, sizeof joined, "%s: %s", what, cause) : 0;
  if (cause && n > 0 && n <= MESSAGE_BAR_WIDTH) {
    show(joined);
  } else {
    show(what);
    if (cause) std::snprintf(message_then, sizeof message_then, "%s", cause);
  }
  std::snprintf(last_failure, sizeof last_failure, "%s%s%s%s%s", what, cause ? ": " : "", cause ? cause : "",
                detail && detail[0] ? ": " : "", detail ? detail : "");
  std::fprintf(stderr, "vostrelan: %s\n", last_failure);
}

const char* message_showing() {
  if (!message_text[0]) return nullptr;
  uint64_t now = SDL_GetPerformanceCounter();
  if (now >= message_until && message_then[0]) {
    std::snprintf(message_text, sizeof message_text, "%s", message_then);
    message_then[0] = 0;
    message_until = now + MESSAGE_SECONDS * SDL_GetPerformanceFrequency();
  }
  return now < message_until ? message_text : nullptr;
}

const char* message_last_failure() { return last_failure; }

void message_path(char* out, size_t size, const char* path) {
  std::snprintf(out, size, "%s", path);
  if constexpr (PLATFORM_SEPARATOR == '\\')
    for (char* p = out; *p; p++)
      if (*p == '/') *p = '\\';
}

const char* message_write_cause(const char* path, int reason, char* detail, size_t size) {
  // The folder the file was to go in, or the nearest one above it that is
  // there: a folder that could not be made (states/ in a read-only folder)
  // leaves the write a missing folder's error. Each step up is shorter than the
  // last, and the root or the working folder ends the walk, whatever the path.
  char folder[4200];
  size_t length = platform_folder_length(path, std::strlen(path));
  PlatformWriteAnswer answer = PLATFORM_WRITE_FAILED;  // a folder too long to ask about tells nothing
  for (;;) {
    if (length < sizeof folder) {
      std::memcpy(folder, path, length);
      folder[length] = 0;
      answer = message_ask_folder(folder);
    }
    size_t above = platform_folder_length(path, length);
    if (answer != PLATFORM_NO_FOLDER || above >= length) break;
    length = above;
  }
  char shown[sizeof folder];
  if (answer == PLATFORM_READ_ONLY) {
    message_path(shown, sizeof shown, folder[0] ? folder : ".");
    std::snprintf(detail, size, "%s: the folder cannot be written", shown);
    return MESSAGE_FOLDER_READ_ONLY;
  }
  message_path(shown, sizeof shown, path);
  std::snprintf(detail, size, "%s: %s", shown, std::strerror(reason));
  switch (reason) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "DISK FULL";
    case EFBIG:
      return "FILE TOO LARGE";
    case ENAMETOOLONG:
      return "PATH TOO LONG";
    case ENOENT:
    case ENOTDIR:
      return "NO SUCH FOLDER";
    case EACCES:
    case EPERM:
    case EROFS:
      return "FILE CANNOT BE WRITTEN";
    default:
      return nullptr;
  }
}
