// The command line: options compared whole and case-sensitively; anything
// else is the ROM-set path (the last one wins), except a word that begins with
// "--" and names no option, and -h (--help). An option without its values, or
// with a value it cannot take, is refused with the usage: a run without what
// was asked for (a frame limit never reached, a screenshot of the wrong frame)
// would pass for one with it. So is a command line that asks for a file twice
// where only one can be made: every file asked for is made, whatever the order
// of the options, or the run does not begin.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "features/replay_events.h"
#include "features/romwindow.h"
#include "frontend/app.h"
#include "platform/platform.h"
#include "services/message.h"
#include "services/outputs.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "updater/updater.h"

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
  OPT_HELP,
};

// What an option's value must be. Only a list may be empty: no drops, no keys.
enum ValueKind { VALUE_TEXT, VALUE_FRAME, VALUE_KEYS, VALUE_LIST, VALUE_MODE, VALUE_REPOSITORY, VALUE_VERSION };

struct CommandOption {
  const char* name;
  int values;
  const char* value_names;  // for the usage and the refusals
  ValueKind kinds[2];       // each value's
  int once;                 // names a file to make: a second would leave the first unmade
  const char* help;         // the usage's line
};

const CommandOption OPTIONS[] = {
    {"--settings", 1, "FILE", {VALUE_TEXT}, 0, "settings file (default: beside the program)"},
    {"--inputs", 1, "SCRIPT", {VALUE_TEXT}, 0, "inputs from an input script, not the keys"},
    {"--menu", 1, "FRAME", {VALUE_FRAME}, 0, "open the menu at that frame"},
    {"--menu-keys", 1, "KEY,KEY,...", {VALUE_KEYS}, 0, "keys pressed in that menu (SDL's key names)"},
    {"--hidden", 0, "", {}, 0, "no window"},
    {"--record", 1, "AVI", {VALUE_TEXT}, 1, "record the picture and sound into an AVI"},
    {"--save-state", 2, "FRAME FILE", {VALUE_FRAME, VALUE_TEXT}, 1, "save a state at that frame"},
    {"--drop", 1, "PATH,PATH,...", {VALUE_LIST}, 0, "drop these into the ROM-set window (tests)"},
    {"--drop-shot", 1, "BMP", {VALUE_TEXT}, 1, "screenshot of that window after the drops"},
    {"--update-test", 2, "OWNER/NAME VERSION", {VALUE_REPOSITORY, VALUE_VERSION}, 0,
     "the update check as VERSION (tests)"},
    {"--keep-replays", 0, "", {}, 0, "keep every game's replay without asking"},
    {"--high-scores", 0, "", {}, 0, "with --inputs: use and keep the high scores"},
    {"--load-state", 1, "FILE", {VALUE_TEXT}, 0, "start from a state file"},
    {"--record-inputs", 1, "FILE", {VALUE_TEXT}, 1, "write every input change as an input script"},
    {"--accuracy", 1, "mame|board", {VALUE_MODE}, 0, "the accuracy mode (docs/accuracy.md)"},
    {"--frames", 1, "N", {VALUE_FRAME}, 0, "end the run after frame N"},
    {"--shot", 2, "FRAME BMP", {VALUE_FRAME, VALUE_TEXT}, 0,
     "screenshot at FRAME; the last ends the run"},
    {"--help", 0, "", {}, 0, "this text (also -h)"},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

int find_option(const char* arg) {
  if (std::strcmp(arg, "-h") == 0) return OPT_HELP;
  for (int k = 0; k < OPTION_COUNT; k++)
    if (std::strcmp(arg, OPTIONS[k].name) == 0) return k;
  return -1;
}

// The same text for --help (on stdout) and after every refusal (on stderr).
void print_usage(FILE* out) {
  std::fprintf(out, "usage: vostrelan [options] [ROM set folder or zip]\n");
  for (const CommandOption& option : OPTIONS) {
    char left[40];
    std::snprintf(left, sizeof left, "%s%s%s", option.name, option.values ? " " : "", option.value_names);
    std::fprintf(out, "  %-32s  %s\n", left, option.help);
  }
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

int refuse(const char* line) {
  std::fprintf(stderr, "vostrelan: %s\n", line);
  print_usage(stderr);
  return APP_EXIT_USAGE;
}

// "vostrelan: OPTION needs VALUES" with what was wrong, then the usage.
int refuse_value(const CommandOption& option, const char* detail) {
  char line[300];
  std::snprintf(line, sizeof line, "%s needs %s%s%s", option.name, option.value_names, detail ? ": " : "",
                detail ? detail : "");
  return refuse(line);
}

// Why a value cannot be what its kind asks for, into detail; NULL when it can.
const char* wrong_value(ValueKind kind, const char* value, char* detail, size_t size) {
  char item[64];
  int32_t frame = 0;
  if (kind == VALUE_FRAME && !read_frame_number(value, &frame)) {
    std::snprintf(detail, size, "%.40s is no frame number (0 to %d)", value, INT32_MAX);
  } else if (kind == VALUE_KEYS && unknown_key_name(value, item, sizeof item)) {
    std::snprintf(detail, size, "%.63s is no key name", item);
  } else if (kind == VALUE_MODE && std::strcmp(value, "mame") != 0 && std::strcmp(value, "board") != 0) {
    std::snprintf(detail, size, "%.40s is neither", value);
  } else if (kind == VALUE_REPOSITORY && !updater_repo_valid(value)) {
    std::snprintf(detail, size, "%.60s is no OWNER/NAME (letters, digits, '.', '-' and '_' around one '/')", value);
  } else if (kind == VALUE_VERSION && updater_compare_versions(value, value) == -2) {
    // What the updater cannot compare would pass for "no newer release".
    std::snprintf(detail, size, "%.40s is no version (MAJOR.MINOR.PATCH, a v before it allowed)", value);
  } else {
    return nullptr;
  }
  return detail;
}

// Checks the values of the option at argv[i] (missing, empty, another option's
// name, or not what the option takes); APP_RUN or the refusal's exit code, said
// on stderr.
int check_values(int argc, char** argv, int i, const CommandOption& option) {
  for (int v = 0; v < option.values; v++) {
    const char* value = i + 1 + v < argc ? argv[i + 1 + v] : nullptr;
    ValueKind kind = option.kinds[v];
    int may_be_empty = kind == VALUE_KEYS || kind == VALUE_LIST;
    if (!value || (!value[0] && !may_be_empty) || find_option(value) >= 0) return refuse_value(option, nullptr);
    char detail[200];
    if (wrong_value(kind, value, detail, sizeof detail)) return refuse_value(option, detail);
  }
  return APP_RUN;
}

// A screenshot more, unless it would take the place of another's file or pass the limit.
int add_shot(int32_t frame, const char* path) {
  char line[200];
  for (int k = 0; k < shot_count; k++)
    if (std::strcmp(shots[k].path, path) == 0) {
      std::snprintf(line, sizeof line, "--shot names %.100s twice: the later screenshot would replace the earlier",
                    path);
      return refuse(line);
    }
  if (!outputs_add_shot(frame, path)) {
    std::snprintf(line, sizeof line, "--shot is given more than %d times", SHOT_MAX);
    return refuse(line);
  }
  return APP_RUN;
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
    record_file = platform_open_file(record_path, "wb");
    record_inputs_path = record_path;
    if (!record_file) {
      const int reason = errno;
      char detail[4400];
      frame_show_failure("INPUTS NOT RECORDED", message_write_cause(record_path, reason, detail, sizeof detail), detail);
      return APP_EXIT_FAILED;  // as any other file asked for that cannot be made
    }
  }
  return APP_RUN;
}

}  // namespace

int app_parse_command_line(int argc, char** argv) {
  const char* inputs_path = nullptr;
  const char* record_path = nullptr;
  const char* drop_list = nullptr;
  int given[OPTION_COUNT] = {};
  outputs_clear_shots();
  for (int i = 1; i < argc; i++) {
    int option = find_option(argv[i]);
    if (option < 0 && std::strncmp(argv[i], "--", 2) == 0) {
      char line[120];
      std::snprintf(line, sizeof line, "%.80s is no option", argv[i]);
      return refuse(line);
    }
    if (option < 0) {
      rom_path_argument = argv[i];
      continue;
    }
    int refused = check_values(argc, argv, i, OPTIONS[option]);
    if (refused != APP_RUN) return refused;
    if (OPTIONS[option].once && given[option]) {
      char line[120];
      std::snprintf(line, sizeof line, "%s is given twice: the first one's file would not be made",
                    OPTIONS[option].name);
      return refuse(line);
    }
    given[option] = 1;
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
        drop_list = v1;  // the last list given is dropped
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
        record_path = v1;
        break;
      case OPT_ACCURACY:
        accuracy_override = std::strcmp(v1, "board") == 0 ? 1 : 0;
        break;
      case OPT_FRAMES:
        frames_option = frame_value(v1);
        break;
      case OPT_SHOT:
        refused = add_shot(frame_value(v1), v2);
        if (refused != APP_RUN) return refused;
        break;
      case OPT_HELP:
        print_usage(stdout);
        return APP_EXIT_OK;
    }
  }
  // The window's screenshot is taken only of scripted drops, whichever of the two came first.
  if (drop_shot_path && !drop_option) return refuse("--drop-shot needs --drop (the screenshot is taken after the scripted drops)");
  if (drop_option) romwindow_set_test(drop_list, drop_shot_path);
  return open_command_line_files(inputs_path, record_path);
}
