// The command line: options compared whole and case-sensitively; anything
// else is the ROM-set path (the last one wins), except a word that begins with
// "--" and names no option. An option without its values, or with a value it
// cannot take, is refused with the usage: a run without what was asked for (a
// frame limit never reached, a screenshot of the wrong frame) would pass for
// one with it.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "features/replay_events.h"
#include "features/romwindow.h"
#include "frontend/app.h"
#include "services/outputs.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

enum Option {
  OPT_SETTINGS,
  OPT_INPUTS,
  OPT_MENU,
  OPT_MENU_KEYS,
  OPT_HIDDEN,
  OPT_RECORD,
  OPT_SAVE_STATE,
  OPT_DROP,
  OPT_DROP_SHOT,
  OPT_UPDATE_TEST,
  OPT_KEEP_REPLAYS,
  OPT_HIGH_SCORES,
  OPT_LOAD_STATE,
  OPT_RECORD_INPUTS,
  OPT_ACCURACY,
  OPT_FRAMES,
  OPT_SHOT,
};

// What an option's value must be. Only a list may be empty: no drops, no keys.
enum ValueKind { VALUE_TEXT, VALUE_FRAME, VALUE_KEYS, VALUE_LIST };

struct OptionSpec {
  const char* name;
  int values;
  const char* value_names;  // for the usage and the refusals
  ValueKind first_kind;     // the first value's; a second value is always a text
};

const OptionSpec OPTIONS[] = {
    {"--settings", 1, "FILE", VALUE_TEXT},
    {"--inputs", 1, "SCRIPT", VALUE_TEXT},
    {"--menu", 1, "FRAME", VALUE_FRAME},
    {"--menu-keys", 1, "KEY,KEY,...", VALUE_KEYS},
    {"--hidden", 0, "", VALUE_TEXT},
    {"--record", 1, "AVI", VALUE_TEXT},
    {"--save-state", 2, "FRAME FILE", VALUE_FRAME},
    {"--drop", 1, "PATH,PATH,...", VALUE_LIST},
    {"--drop-shot", 1, "BMP", VALUE_TEXT},
    {"--update-test", 2, "OWNER/NAME VERSION", VALUE_TEXT},
    {"--keep-replays", 0, "", VALUE_TEXT},
    {"--high-scores", 0, "", VALUE_TEXT},
    {"--load-state", 1, "FILE", VALUE_TEXT},
    {"--record-inputs", 1, "FILE", VALUE_TEXT},
    {"--accuracy", 1, "mame|board", VALUE_TEXT},
    {"--frames", 1, "N", VALUE_FRAME},
    {"--shot", 2, "FRAME BMP", VALUE_FRAME},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

int find_option(const char* arg) {
  for (int k = 0; k < OPTION_COUNT; k++)
    if (std::strcmp(arg, OPTIONS[k].name) == 0) return k;
  return -1;
}

void print_usage() {
  std::fprintf(stderr, "usage: vostrelan [options] [ROM set folder or zip]\n");
  for (const OptionSpec& option : OPTIONS)
    std::fprintf(stderr, "  %s%s%s\n", option.name, option.values ? " " : "", option.value_names);
}

// A frame number: decimal digits only, 0 to INT32_MAX. atoi's reading would
// take "abc" as frame 0 and "-5" as a frame never reached.
int read_frame_number(const char* text, int32_t* out) {
  int64_t n = 0;
  if (!*text) return 0;
  for (const char* s = text; *s; s++) {
    if (*s < '0' || *s > '9') return 0;
    n = n * 10 + (*s - '0');
    if (n > INT32_MAX) return 0;
  }
  *out = static_cast<int32_t>(n);
  return 1;
}

// The first item of a comma-separated key list that SDL knows no key by, or NULL.
const char* unknown_key_name(const char* list, char* item, size_t size) {
  for (const char* s = list; *s;) {
    size_t n = std::strcspn(s, ",");
    if (n > 0) {
      std::snprintf(item, size, "%.*s", static_cast<int>(n), s);
      if (n >= size || SDL_GetScancodeFromName(item) == SDL_SCANCODE_UNKNOWN) return item;
    }
    s += n;
    if (*s == ',') s++;
  }
  return nullptr;
}

// "vostrelan: OPTION needs VALUES" with what was wrong, then the usage.
int refuse_value(const OptionSpec& option, const char* detail) {
  std::fprintf(stderr, "vostrelan: %s needs %s%s%s\n", option.name, option.value_names, detail ? ": " : "",
               detail ? detail : "");
  print_usage();
  return APP_EXIT_USAGE;
}

// Checks the values of the option at argv[i] (missing, empty, another option's
// name, a frame that is no number, a key SDL does not know); APP_EXIT_OK or the
// refusal's exit code, said on stderr.
int check_values(int argc, char** argv, int i, const OptionSpec& option) {
  for (int v = 0; v < option.values; v++) {
    const char* value = i + 1 + v < argc ? argv[i + 1 + v] : nullptr;
    ValueKind kind = v == 0 ? option.first_kind : VALUE_TEXT;
    int may_be_empty = kind == VALUE_KEYS || kind == VALUE_LIST;
    if (!value || (!value[0] && !may_be_empty) || find_option(value) >= 0) return refuse_value(option, nullptr);
    char detail[160];
    int32_t frame = 0;
    if (kind == VALUE_FRAME && !read_frame_number(value, &frame)) {
      std::snprintf(detail, sizeof detail, "%.40s is no frame number (0 to %d)", value, INT32_MAX);
      return refuse_value(option, detail);
    }
    char item[64];
    if (kind == VALUE_KEYS && unknown_key_name(value, item, sizeof item)) {
      std::snprintf(detail, sizeof detail, "%.63s is no key name", item);
      return refuse_value(option, detail);
    }
  }
  return APP_EXIT_OK;
}

int32_t frame_value(const char* text) {
  int32_t frame = 0;
  read_frame_number(text, &frame);
  return frame;
}

// The files the command line names for reading and writing are only touched
// once every option has been taken: a refused option leaves nothing behind.
int open_command_line_files(const char* inputs_path, const char* record_path) {
  if (inputs_path) {
    replay_clear_events();
    char why[REPLAY_WHY_SIZE];
    int read = replay_read_events(inputs_path, why, sizeof why);
    if (read == 0) {
      std::fprintf(stderr, "vostrelan: no input script %s\n", inputs_path);
      return APP_EXIT_USAGE;
    }
    if (read < 0) {
      std::fprintf(stderr, "vostrelan: %s\n", why);
      return APP_EXIT_FAILED;
    }
  }
  if (record_path) {
    record_inputs_on = 1;
    record_file = std::fopen(record_path, "w");
    record_inputs_path = record_path;
    if (!record_file) {
      std::fprintf(stderr, "vostrelan: %s could not be made\n", record_path);
      return APP_EXIT_FAILED;  // as any other file asked for that cannot be made
    }
  }
  return APP_EXIT_OK;
}

}  // namespace

int app_parse_command_line(int argc, char** argv) {
  const char* inputs_path = nullptr;
  const char* record_path = nullptr;
  for (int i = 1; i < argc; i++) {
    int option = find_option(argv[i]);
    if (option < 0 && std::strncmp(argv[i], "--", 2) == 0) {
      std::fprintf(stderr, "vostrelan: %s is no option\n", argv[i]);
      print_usage();
      return APP_EXIT_USAGE;
    }
    if (option < 0) {
      rom_path_argument = argv[i];
      continue;
    }
    int refused = check_values(argc, argv, i, OPTIONS[option]);
    if (refused != APP_EXIT_OK) return refused;
    const char* v1 = OPTIONS[option].values >= 1 ? argv[i + 1] : nullptr;
    const char* v2 = OPTIONS[option].values >= 2 ? argv[i + 2] : nullptr;
    i += OPTIONS[option].values;
    switch (option) {
      case OPT_SETTINGS:
        std::snprintf(settings_path, sizeof settings_path, "%s", v1);
        break;
      case OPT_INPUTS:
        inputs_path = v1;  // the last one given is the script
        break;
      case OPT_MENU:
        menu_frame = frame_value(v1);
        break;
      case OPT_MENU_KEYS:
        menu_keys = v1;
        break;
      case OPT_HIDDEN:
        hidden_option = 1;
        break;
      case OPT_RECORD:
        record_avi_path = v1;
        break;
      case OPT_SAVE_STATE:
        save_state_frame = frame_value(v1);
        save_path = v2;
        break;
      case OPT_DROP:
        drop_option = 1;
        romwindow_set_test(v1, drop_shot_path);
        break;
      case OPT_DROP_SHOT:
        drop_shot_path = v1;
        break;
      case OPT_UPDATE_TEST:
        update_test_repo = v1;
        update_test_version = v2;
        break;
      case OPT_KEEP_REPLAYS:
        keep_replays_option = 1;
        break;
      case OPT_HIGH_SCORES:
        high_scores_option = 1;
        break;
      case OPT_LOAD_STATE:
        load_state_path = v1;
        break;
      case OPT_RECORD_INPUTS:
        record_path = v1;  // a second --record-inputs replaces the first
        break;
      case OPT_ACCURACY:
        if (std::strcmp(v1, "mame") == 0) {
          accuracy_override = 0;
        } else if (std::strcmp(v1, "board") == 0) {
          accuracy_override = 1;
        } else {
          accuracy_override = -1;
          std::fprintf(stderr, "vostrelan: --accuracy mame or board\n");
          return APP_EXIT_USAGE;
        }
        break;
      case OPT_FRAMES:
        frames_option = frame_value(v1);
        break;
      case OPT_SHOT:
        shot_frame = frame_value(v1);
        shot_path = v2;
        break;
    }
  }
  return open_command_line_files(inputs_path, record_path);
}
