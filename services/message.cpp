#include "services/message.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/path_parts.h"
#include "platform/platform.h"
#include "platform/write_access.h"
#include "services/tile_text.h"

char message_text[MESSAGE_SIZE];
uint64_t message_until = 0;
char message_then[MESSAGE_SIZE];

const char* const MESSAGE_FOLDER_READ_ONLY = "FOLDER CANNOT BE WRITTEN";
PlatformWriteAnswer (*message_ask_folder)(const char* folder) = platform_folder_writable;

namespace {

char last_failure[1600];

// The cause of a reason that reading and writing share; every reason has one,
// the stderr line's words telling the rest.
const char* any_cause(int reason) {
  switch (reason) {
    case ENAMETOOLONG:
      return "NAME TOO LONG";
    case EISDIR:
      return "A FOLDER HAS THAT NAME";
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return "FILE IN USE";
    case ENOMEM:
      return "OUT OF MEMORY";
    case EMFILE:
    case ENFILE:
      return "TOO MANY FILES OPEN";
    case EILSEQ:
      return "NAME NOT ALLOWED";
    case EIO:
      return "DISK ERROR";
    default:
      return "SYSTEM ERROR";
  }
}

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
  // Counted in the bar's cells: a name beyond ASCII takes fewer than its bytes.
  if (cause && n > 0 && n < static_cast<int>(sizeof joined) && tile_text_cells(joined) <= MESSAGE_BAR_WIDTH) {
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
    case ENOENT:
    case ENOTDIR:
      return "NO SUCH FOLDER";
    case EACCES:
    case EPERM:
    case EROFS:
      return "FILE CANNOT BE WRITTEN";
    default:
      return any_cause(reason);
  }
}

const char* message_read_cause(const char* path, int reason, char* detail, size_t size) {
  char shown[4200];
  message_path(shown, sizeof shown, path);
  std::snprintf(detail, size, "%s: %s", shown, std::strerror(reason));
  switch (reason) {
    case ENOENT:
      return "NO SUCH FILE";
    case ENOTDIR:
      return "NO SUCH FOLDER";
    case EACCES:
    case EPERM:
      return "FILE CANNOT BE READ";
    default:
      return any_cause(reason);
  }
}

void message_cause_naming(char* out, size_t size, const char* before, const char* path) {
  // Written with the system's separator, as every path a player is shown.
  char shown[1100];
  message_path(shown, sizeof shown, path);
  const char* name = shown;
  // The name's end is kept: it holds the file's own name, and its start is on the stderr line.
  const size_t lead = tile_text_cells(before), cells = tile_text_cells(name);
  const char* tail = name;
  if (lead + cells > MESSAGE_BAR_WIDTH) {
    size_t drop = lead + cells + 3 - MESSAGE_BAR_WIDTH;  // the name's cells that "..." and the rest leave no room for
    for (size_t k = 0; k < drop && *tail; k++) tail += tile_text_sequence(tail);
  }
  char text[sizeof shown + 64];
  std::snprintf(text, sizeof text, "%s%s%s", before, tail == name ? "" : "...", tail);
  // Upper case by ASCII alone: a letter beyond it shows as one mark whatever its case.
  size_t n = 0;
  for (const char* p = text; *p && n + 1 < size; p++, n++)
    out[n] = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
  if (size > 0) out[n] = 0;
}
