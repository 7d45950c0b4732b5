// vostrelan-soak: the fixture game played by a random player in every area of
// both loops, in both accuracy modes (tools/soak/soak.h).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board/board.h"
#include "board/romset.h"
#include "platform/platform.h"
#include "tools/soak/soak.h"

namespace {

const char USAGE[] =
    "usage: vostrelan-soak [--frames N] [--seed N] [--modes mame,board] [--loops 1,2] [--areas 0-6]\n"
    "                      [--out DIR] [--checkpoints N] [--checkpoint-frames N] [--slow-ms MS]\n"
    "                      [--hang-seconds S] [--hang-frames N] [--rom DIR] [--no-playback]\n"
    "  --frames N           frames a mode (100000)\n"
    "  --seed N             the random player's seed (1)\n"
    "  --modes LIST         accuracy modes played (mame,board)\n"
    "  --loops LIST         loops whose areas are played (1,2)\n"
    "  --areas LIST         areas 0-6 handed on to, numbers and ranges (0-6)\n"
    "  --out DIR            scripts and states of what was found, and the fixture set (else a\n"
    "                       new folder in TMPDIR, removed at the end; the scripts are shown)\n"
    "  --checkpoints N      states a mode played on twice, fast and plain paths (3)\n"
    "  --checkpoint-frames N  frames played on from each (300)\n"
    "  --slow-ms MS         frames taking longer are reported, never failed (100)\n"
    "  --hang-seconds S     no frame for this long is a hang (60)\n"
    "  --hang-frames N      no interrupt taken for this many frames is a hang (600)\n"
    "  --rom DIR            play this ROM set in place of a fixture set written into OUT/fixture\n"
    "  --no-playback        the scripts are not played back by the program\n"
    "Exit code 0 when nothing was found, 1 on a fault, hang, checkpoint difference,\n"
    "script that did not reproduce or loop.area asked for and never played, 2 on a\n"
    "refused command line or ROM set, 4 on a hang that kept a frame from coming.\n";

bool read_number(const char* text, uint64_t* out) {
  char* end = nullptr;
  if (!text || !*text || *text == '-') return false;
  *out = std::strtoull(text, &end, 10);
  return *end == 0;
}

bool read_real(const char* text, double* out) {
  char* end = nullptr;
  if (!text || !*text) return false;
  *out = std::strtod(text, &end);
  return *end == 0 && *out > 0;
}

// "0-6", "4", "1,3-5": the numbers' bits within 0..highest.
bool read_list(const char* text, uint32_t lowest, uint32_t highest, uint32_t* bits) {
  *bits = 0;
  if (!text || !*text) return false;
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    uint32_t from = static_cast<uint32_t>(std::strtoul(p, &end, 10)), to = from;
    if (end == p) return false;
    if (*end == '-') {
      p = end + 1;
      to = static_cast<uint32_t>(std::strtoul(p, &end, 10));
      if (end == p) return false;
    }
    if (from < lowest || to > highest || from > to) return false;
    for (uint32_t k = from; k <= to; k++) *bits |= 1u << k;
    p = end;
    if (*p == ',') p++;
    else if (*p) return false;
  }
  return true;
}

bool read_modes(const char* text) {
  soak_options.mode_count = 0;
  if (!text) return false;
  for (const char* p = text; *p;) {
    const size_t n = std::strcspn(p, ",");
    if (soak_options.mode_count == 2) return false;
    if (n == 4 && std::strncmp(p, "mame", 4) == 0) soak_options.modes[soak_options.mode_count++] = ACCURACY_MAME;
    else if (n == 5 && std::strncmp(p, "board", 5) == 0)
      soak_options.modes[soak_options.mode_count++] = ACCURACY_BOARD;
    else
      return false;
    p += n + (p[n] == ',');
  }
  return soak_options.mode_count > 0;
}

int refuse(const char* option) {
  std::fprintf(stderr, "vostrelan-soak: %s needs a value it can take\n%s", option, USAGE);
  return 2;
}

int read_command_line(int argc, char** argv) {
  soak_options = SoakOptions{100000, 1, {ACCURACY_MAME, ACCURACY_BOARD}, 2, 0, 3, 300, 100.0, 60.0, 600, "", "", 1};
  uint32_t loops = 0x6, areas = 0x7F;  // loops 1 and 2, areas 0-6
  for (int k = 1; k < argc; k++) {
    const char* option = argv[k];
    if (std::strcmp(option, "--no-playback") == 0) {
      soak_options.verify = 0;
      continue;
    }
    if (std::strcmp(option, "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    const char* value = k + 1 < argc ? argv[++k] : nullptr;
    uint64_t number = 0;
    bool taken = true;
    if (std::strcmp(option, "--frames") == 0) taken = read_number(value, &soak_options.frames) && soak_options.frames > 1;
    else if (std::strcmp(option, "--seed") == 0) taken = read_number(value, &soak_options.seed);
    else if (std::strcmp(option, "--modes") == 0) taken = read_modes(value);
    else if (std::strcmp(option, "--loops") == 0) taken = read_list(value, 1, 2, &loops);
    else if (std::strcmp(option, "--areas") == 0) taken = read_list(value, 0, SOAK_AREAS - 1, &areas);
    else if (std::strcmp(option, "--out") == 0) taken = value && *value && (soak_options.out = value, true);
    else if (std::strcmp(option, "--rom") == 0) taken = value && *value && (soak_options.rom = value, true);
    else if (std::strcmp(option, "--checkpoints") == 0)
      taken = read_number(value, &number) && number <= 1000 && (soak_options.checkpoints = int32_t(number), true);
    else if (std::strcmp(option, "--checkpoint-frames") == 0)
      taken = read_number(value, &number) && number > 0 && number <= 100000 &&
              (soak_options.checkpoint_frames = uint32_t(number), true);
    else if (std::strcmp(option, "--slow-ms") == 0) taken = read_real(value, &soak_options.slow_ms);
    else if (std::strcmp(option, "--hang-seconds") == 0) taken = read_real(value, &soak_options.hang_seconds);
    else if (std::strcmp(option, "--hang-frames") == 0)
      taken = read_number(value, &number) && number > 0 && (soak_options.hang_frames = uint32_t(number), true);
    else {
      std::fprintf(stderr, "vostrelan-soak: no option %s\n%s", option, USAGE);
      return 2;
    }
    if (!taken) return refuse(option);
  }
  for (uint32_t loop = 1; loop <= 2; loop++)
    if (loops & (1u << loop)) soak_options.targets |= areas << ((loop - 1) * SOAK_AREAS);
  return -1;
}

// The fixture set written by make-fixture-romset beside this program, as
// `make-fixture-romset DIR` writes the playable one.
bool load_rom_set() {
  if (soak_options.rom.empty()) {
    char folder[1024];
    if (!platform_program_folder(folder, sizeof folder)) return false;
    soak_rom_folder = soak_options.out + "/fixture";
    const std::string cmd =
        std::string("'") + folder + "make-fixture-romset' '" + soak_rom_folder + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return false;
  } else {
    soak_rom_folder = std::filesystem::absolute(soak_options.rom).string();
  }
  romset_clear(&rom_set);
  romset_load_path(&rom_set, soak_rom_folder.c_str());
  return romset_missing(&rom_set, nullptr, 0) == 0;
}

bool make_out_folder(bool* temporary) {
  *temporary = soak_options.out.empty();
  if (*temporary) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrelan-soak-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    soak_options.out = pattern;
  }
  std::error_code error;
  std::filesystem::create_directories(soak_options.out, error);
  soak_options.out = std::filesystem::absolute(soak_options.out).string();
  return std::filesystem::is_directory(soak_options.out, error);
}

std::string targets_text(uint32_t bits) {
  std::string text;
  for (int32_t t = 0; t < SOAK_TARGETS; t++) {
    if (!(bits & (1u << t))) continue;
    char one[16];
    std::snprintf(one, sizeof one, "%s%d.%d", text.empty() ? "" : " ", t / SOAK_AREAS + 1, t % SOAK_AREAS);
    text += one;
  }
  return text.empty() ? "none" : text;
}

void say_mode(int32_t mode, const SoakTally& before) {
  const SoakTally& t = soak_tally;
  const uint32_t reached = t.reached[mode == ACCURACY_BOARD];
  soak_say("%s mode: %" PRIu64 " frames (%" PRIu64 " in play), %" PRIu64 " games, loop.area played: %s%s; main-CPU faults %" PRIu64
           ", sound-CPU faults %" PRIu64 ", hangs %" PRIu64 ", checkpoints %" PRIu64 ", differences %" PRIu64 "\n",
           mode == ACCURACY_BOARD ? "board" : "mame", t.frames - before.frames, t.play_frames - before.play_frames,
           t.games - before.games,
           targets_text(reached).c_str(),
           (soak_options.targets & ~reached) ? (" (not: " + targets_text(soak_options.targets & ~reached) + ")").c_str()
                                              : "",
           t.faults - before.faults, t.sound_faults - before.sound_faults, t.hangs - before.hangs,
           t.checkpoints - before.checkpoints, t.differences - before.differences);
}

// A script of a temporary folder is shown before the folder goes.
void show_script(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return;
  soak_say("--- %s\n", path.c_str());
  char line[256];
  while (std::fgets(line, sizeof line, f)) soak_say("%s", line);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const int refused = read_command_line(argc, argv);
  if (refused >= 0) return refused;
  bool temporary = false;
  if (!make_out_folder(&temporary)) {
    std::fprintf(stderr, "vostrelan-soak: no folder %s\n", soak_options.out.c_str());
    return 2;
  }
  if (!load_rom_set()) {
    std::fprintf(stderr, "vostrelan-soak: no complete ROM set in %s\n", soak_rom_folder.c_str());
    return 2;
  }
  soak_say("vostrelan-soak: seed %" PRIu64 ", %" PRIu64 " frames a mode, loop.area %s, out %s\n", soak_options.seed,
           soak_options.frames, targets_text(soak_options.targets).c_str(), soak_options.out.c_str());
  soak_watchdog_start();
  for (int32_t k = 0; k < soak_options.mode_count; k++) {
    const SoakTally before = soak_tally;
    soak_play_mode(soak_options.modes[k]);
    say_mode(soak_options.modes[k], before);
  }
  soak_watchdog_stop();
  if (soak_options.verify) {
    for (const SoakPlayback& p : soak_playbacks) {
      if (p.expect.empty()) continue;  // a hang's: its playback would hang too
      const int seen = soak_verify_script(p.script, p.accuracy, p.last_frame, p.expect.c_str(), p.main_fault);
      (seen ? soak_tally.scripts_reproduced : soak_tally.scripts_not_reproduced)++;
      soak_say("playback of %s: %s\n", p.script.c_str(), seen ? "reproduced" : "NOT REPRODUCED");
    }
  }
  const SoakTally& t = soak_tally;
  // A target never played means the soak did not soak what it was asked to
  // (a hand-on that no longer takes, or too few frames for the targets).
  bool unplayed = false;
  for (int32_t k = 0; k < soak_options.mode_count; k++)
    unplayed |= (soak_options.targets & ~t.reached[soak_options.modes[k] == ACCURACY_BOARD]) != 0;
  if (unplayed) soak_say("NOT EVERY loop.area ASKED FOR WAS PLAYED\n");
  const bool found = t.faults || t.sound_faults || t.hangs || t.differences || t.scripts_not_reproduced || unplayed;
  soak_say("total: %" PRIu64 " frames, faults %" PRIu64 ", sound faults %" PRIu64 ", hangs %" PRIu64
           ", checkpoints %" PRIu64 " (differences %" PRIu64 "), scripts reproduced %" PRIu64 " of %" PRIu64
           ", slow frames %" PRIu64 " (slowest %.1f ms), longest time without an interrupt %" PRIu64 " frames\n",
           t.frames, t.faults, t.sound_faults, t.hangs, t.checkpoints, t.differences, t.scripts_reproduced,
           t.scripts_reproduced + t.scripts_not_reproduced, t.slow_frames, t.slowest_ms, t.longest_irq_gap);
  if (temporary) {
    for (const SoakPlayback& p : soak_playbacks) show_script(p.script);
    std::error_code error;
    std::filesystem::remove_all(soak_options.out, error);
  }
  return found ? 1 : 0;
}
