// The command line: options compared whole and case-sensitively, each taken
// only when all its values follow; anything else is the ROM-set path (the last
// one wins), except a word that begins with "--" and names no option: a typo
// there would run the program without what was asked for, so it is refused.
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

struct OptionSpec {
  const char* name;
  int values;
  const char* value_names;  // for the usage
};

const OptionSpec OPTIONS[] = {
    {"--settings", 1, "FILE"},
    {"--inputs", 1, "SCRIPT"},
    {"--menu", 1, "FRAME"},
    {"--menu-keys", 1, "KEY,KEY,..."},
    {"--hidden", 0, ""},
    {"--record", 1, "AVI"},
    {"--save-state", 2, "FRAME FILE"},
    {"--drop", 1, "PATH,PATH,..."},
    {"--drop-shot", 1, "BMP"},
    {"--update-test", 2, "OWNER/NAME VERSION"},
    {"--keep-replays", 0, ""},
    {"--high-scores", 0, ""},
    {"--load-state", 1, "FILE"},
    {"--record-inputs", 1, "FILE"},
    {"--accuracy", 1, "mame|board"},
    {"--frames", 1, "N"},
    {"--shot", 2, "FRAME BMP"},
};
constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

int find_option(const char* arg, int values_left) {
  for (int k = 0; k < OPTION_COUNT; k++)
    if (std::strcmp(arg, OPTIONS[k].name) == 0 && OPTIONS[k].values <= values_left) return k;
  return -1;
}

// An option's name without its values stays a ROM-set path, as any other word.
bool names_no_option(const char* arg) {
  if (std::strncmp(arg, "--", 2) != 0) return false;
  for (const OptionSpec& option : OPTIONS)
    if (std::strcmp(arg, option.name) == 0) return false;
  return true;
}

void print_usage(const char* arg) {
  std::fprintf(stderr, "vostrelan: %s is no option\nusage: vostrelan [options] [ROM set folder or zip]\n", arg);
  for (const OptionSpec& option : OPTIONS)
    std::fprintf(stderr, "  %s%s%s\n", option.name, option.values ? " " : "", option.value_names);
}

}  // namespace

int app_parse_command_line(int argc, char** argv) {
  for (int i = 1; i < argc; i++) {
    int option = find_option(argv[i], argc - 1 - i);
    if (option < 0 && names_no_option(argv[i])) {
      print_usage(argv[i]);
      return COMMAND_LINE_EXIT;
    }
    if (option < 0) {
      rom_path_argument = argv[i];
      continue;
    }
    const char* v1 = OPTIONS[option].values >= 1 ? argv[i + 1] : nullptr;
    const char* v2 = OPTIONS[option].values >= 2 ? argv[i + 2] : nullptr;
    i += OPTIONS[option].values;
    switch (option) {
      case OPT_SETTINGS:
        std::snprintf(settings_path, sizeof settings_path, "%s", v1);
        break;
      case OPT_INPUTS: {
        replay_clear_events();
        if (!replay_read_events(v1)) {
          std::fprintf(stderr, "vostrelan: no input script %s\n", v1);
          return COMMAND_LINE_EXIT;
        }
        break;
      }
      case OPT_MENU:
        menu_frame = std::atoi(v1);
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
        save_state_frame = std::atoi(v1);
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
        record_inputs_on = 1;
        if (record_file) std::fclose(record_file);  // a second --record-inputs replaces the first
        record_file = std::fopen(v1, "w");
        record_inputs_path = v1;
        if (!record_file) {
          std::fprintf(stderr, "vostrelan: %s could not be made\n", v1);
          return COMMAND_LINE_EXIT;
        }
        break;
      case OPT_ACCURACY:
        if (std::strcmp(v1, "mame") == 0) {
          accuracy_override = 0;
        } else if (std::strcmp(v1, "board") == 0) {
          accuracy_override = 1;
        } else {
          accuracy_override = -1;
          std::fprintf(stderr, "vostrelan: --accuracy mame or board\n");
          return COMMAND_LINE_EXIT;
        }
        break;
      case OPT_FRAMES:
        frames_option = std::atoi(v1);
        break;
      case OPT_SHOT:
        shot_frame = std::atoi(v1);
        shot_path = v2;
        break;
    }
  }
  return COMMAND_LINE_OK;
}
