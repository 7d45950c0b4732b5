// The updater's platform calls that are the same on every system.
#include "platform/update_files.h"

#include <cstring>

namespace {

// Once a character finds no room, fits stays 0 and later puts add nothing, so one check at the end
// is enough.
struct Line {
  char* out;
  size_t size;
  size_t used;
  int fits;
};

void put(Line* line, char c, size_t times = 1) {
  for (; times > 0; times--) {
    // One byte stays free for the closing zero: a size of 4 takes 3 characters.
    if (line->used + 1 >= line->size) {
      line->fits = 0;
      return;
    }
    line->out[line->used++] = c;
  }
}

}  // namespace

int platform_quote_command_line(char* out, size_t size, char* const* argv) {
  if (size == 0) return 0;
  Line line{out, size, 0, 1};
  out[0] = 0;
  if (!argv || !argv[0] || std::strchr(argv[0], '"')) return 0;
  put(&line, '"');
  for (const char* p = argv[0]; *p; p++) put(&line, *p);
  put(&line, '"');
  for (char* const* arg = argv + 1; *arg; arg++) {
    put(&line, ' ');
    put(&line, '"');
    // Held back until the character after the run decides how many to write.
    size_t backslashes = 0;
    for (const char* p = *arg;; p++) {
      if (*p == '\\') {
        backslashes++;
        continue;
      }
      // Backslashes stand for themselves unless a quote follows them: then each is doubled.
      if (*p == 0) {
        // The closing quote follows, so one trailing backslash becomes two.
        put(&line, '\\', backslashes * 2);
        break;
      }
      if (*p == '"') {
        // Two backslashes before a quote become five: four for the pair, one for the quote.
        put(&line, '\\', backslashes * 2 + 1);
      } else {
        put(&line, '\\', backslashes);
      }
      put(&line, *p);
      backslashes = 0;
    }
    put(&line, '"');
  }
  if (!line.fits) {
    // Drops the cut-off text, which has no closing zero yet.
    out[0] = 0;
    return 0;
  }
  out[line.used] = 0;
  return 1;
}
