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
    "usage: vostrelan-soak [--frames N] [--seed N] [--modes mame,board] [--loops 1,2] [--areas 1-7]\n"
    "                      [--scenes hiscore,loop-end,ending] [--out DIR] [--checkpoints N]\n"
    "                      [--checkpoint-frames N] [--slow-ms MS] [--hang-seconds S] [--hang-frames N]\n"
    "                      [--rom DIR] [--no-playback]\n"
    "  --frames N           frames a mode (100000)\n"
    "  --seed N             the random player's seed (1)\n"
    "  --modes LIST         accuracy modes played (mame,board)\n"
    "  --loops LIST         loops whose areas are played (1,2)\n"
    "  --areas LIST         AREAs 1-7 handed on to, numbers and ranges, or none (1-7)\n"
    "  --scenes LIST        scenes handed on to, or none (hiscore,loop-end,ending): a game over\n"
    "                       with a score for the high-score table, the first loop's end, the\n"
    "                       second loop's final scene and the ending\n"
    "  --out DIR            scripts, states and playback logs of what was found, and the fixture\n"
    "                       set (else a new folder in TMPDIR, kept when anything was found)\n"
    "  --checkpoints N      states a mode played on twice, fast and plain paths (3)\n"
    "  --checkpoint-frames N  frames played on from each, at most (300)\n"
    "  --slow-ms MS         frames taking longer are reported, never failed (100)\n"
    "  --hang-seconds S     no frame for this long is a hang (60)\n"
    "  --hang-frames N      no interrupt taken, or the main program not back in its command\n"
    "                       loop (found there, or a command taken), for this many frames is\n"
    "                       a hang (600)\n"
    "  --rom DIR            play this ROM set in place of a fixture set written into OUT/fixture\n"
    "  --no-playback        the scripts are not played back by the program\n"
    "  -h, --help           this text\n"
    "For the soak's own tests: --plant-difference knocks each checkpoint's fast run off\n"
    "course; --plant-stall N stops the frame callback for good at frame N of a mode.\n"
    "Exit code 0 when nothing was found, 1 on a fault, hang, checkpoint difference,\n"
    "script that did not reproduce or target asked for and never played, 2 on a\n"
    "refused command line or ROM set, 4 on a hang that kept a frame from coming.\n"
    "The last line names the folder kept with the evidence, or says nothing was found.\n";

bool temporary_out = false;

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

// "1-7", "4", "1,3-5": the numbers' bits within lowest..highest; "none".
bool read_list(const char* text, uint32_t lowest, uint32_t highest, uint32_t* bits) {
  *bits = 0;
  if (!text || !*text) return false;
  if (std::strcmp(text, "none") == 0) return true;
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

// "hiscore,loop-end,ending" or "none": the scenes' target bits.
bool read_scenes(const char* text, uint32_t* bits) {
  static const char* const names[] = {"hiscore", "loop-end", "ending"};
  *bits = 0;
  if (!text || !*text) return false;
  if (std::strcmp(text, "none") == 0) return true;
  for (const char* p = text; *p;) {
    const size_t n = std::strcspn(p, ",");
    bool known = false;
    for (int k = 0; k < 3; k++)
      if (std::strlen(names[k]) == n && std::strncmp(p, names[k], n) == 0) {
        *bits |= 1u << (SOAK_SCENE_HISCORE + k);
        known = true;
      }
    if (!known) return false;
    p += n + (p[n] == ',');
  }
  return true;
}

int refuse(const char* option) {
  std::fprintf(stderr, "vostrelan-soak: %s needs a value it can take\n%s", option, USAGE);
  return 2;
}

int read_command_line(int argc, char** argv) {
  soak_options = SoakOptions{100000, 1, {ACCURACY_MAME, ACCURACY_BOARD}, 2, 0, 3, 300, 100.0, 60.0, 600, "", "", 1, 0, 0};
  uint32_t loops = 0x6, areas = 0xFE;  // loops 1 and 2, AREAs 1-7
  uint32_t scenes = 7u << SOAK_SCENE_HISCORE;
  for (int k = 1; k < argc; k++) {
    const char* option = argv[k];
    if (std::strcmp(option, "--no-playback") == 0) {
      soak_options.verify = 0;
      continue;
    }
    if (std::strcmp(option, "--plant-difference") == 0) {
      soak_options.plant_difference = 1;
      continue;
    }
    if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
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
    else if (std::strcmp(option, "--areas") == 0) taken = read_list(value, 1, SOAK_AREAS, &areas);
    else if (std::strcmp(option, "--scenes") == 0) taken = read_scenes(value, &scenes);
    else if (std::strcmp(option, "--plant-stall") == 0)
      taken = read_number(value, &soak_options.plant_stall) && soak_options.plant_stall > 0;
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
    if (loops & (1u << loop)) soak_options.targets |= (areas >> 1) << ((loop - 1) * SOAK_AREAS);
  soak_options.targets |= scenes;
  if (!soak_options.targets) {
    std::fprintf(stderr, "vostrelan-soak: no area and no scene to play\n%s", USAGE);
    return 2;
  }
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

bool make_out_folder() {
  temporary_out = soak_options.out.empty();
  if (temporary_out) {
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

// "loop 1 AREA 1 2 3, loop 2 AREA 7, the loop end": the targets of `bits`.
std::string targets_text(uint32_t bits) {
  std::string text;
  char one[48];
  for (int32_t loop = 0; loop < 2; loop++) {
    const uint32_t areas = (bits >> (loop * SOAK_AREAS)) & ((1u << SOAK_AREAS) - 1);
    if (!areas) continue;
    std::snprintf(one, sizeof one, "%sloop %d AREA", text.empty() ? "" : ", ", loop + 1);
    text += one;
    for (int32_t a = 0; a < SOAK_AREAS; a++)
      if (areas & (1u << a)) {
        std::snprintf(one, sizeof one, " %d", a + 1);
        text += one;
      }
  }
  for (int32_t t = SOAK_AREA_TARGETS; t < SOAK_TARGETS; t++) {
    if (!(bits & (1u << t))) continue;
    text += text.empty() ? "" : ", ";
    text += soak_target_name(t, one, sizeof one);
  }
  return text.empty() ? "none" : text;
}

void say_mode(int32_t mode, const SoakTally& before) {
  const SoakTally& t = soak_tally;
  const uint32_t reached = t.reached[mode == ACCURACY_BOARD];
  soak_say("%s mode: %" PRIu64 " frames (%" PRIu64 " in play), %" PRIu64 " games, played: %s%s; high-score entries %" PRIu64
           ", loop ends %" PRIu64 ", final scenes %" PRIu64 ", endings %" PRIu64 "; main-CPU faults %" PRIu64
           ", sound-CPU faults %" PRIu64 ", hangs %" PRIu64 ", checkpoints %" PRIu64 ", differences %" PRIu64 "\n",
           mode == ACCURACY_BOARD ? "board" : "mame", t.frames - before.frames, t.play_frames - before.play_frames,
           t.games - before.games,
           targets_text(reached).c_str(),
           (soak_options.targets & ~reached) ? (" (not: " + targets_text(soak_options.targets & ~reached) + ")").c_str()
                                              : "",
           t.hiscore_entries - before.hiscore_entries, t.loop_ends - before.loop_ends,
           t.final_scenes - before.final_scenes, t.endings - before.endings, t.faults - before.faults, t.sound_faults - before.sound_faults, t.hangs - before.hangs,
           t.checkpoints - before.checkpoints, t.differences - before.differences);
}

}  // namespace

void soak_say_evidence(bool found) {
  if (found) {
    soak_say("evidence kept in %s\n", soak_options.out.c_str());
    return;
  }
  if (temporary_out) {
    std::error_code error;
    std::filesystem::remove_all(soak_options.out, error);
  }
  soak_say("nothing found%s%s\n", temporary_out ? "" : "; out ", temporary_out ? "" : soak_options.out.c_str());
}

int main(int argc, char** argv) {
  const int refused = read_command_line(argc, argv);
  if (refused >= 0) return refused;
  if (!make_out_folder()) {
    std::fprintf(stderr, "vostrelan-soak: no folder %s\n", soak_options.out.c_str());
    return 2;
  }
  if (!load_rom_set()) {
    std::fprintf(stderr, "vostrelan-soak: no complete ROM set in %s\n", soak_rom_folder.c_str());
    if (temporary_out) {
      std::error_code error;
      std::filesystem::remove_all(soak_options.out, error);
    }
    return 2;
  }
  soak_say("vostrelan-soak: seed %" PRIu64 ", %" PRIu64 " frames a mode, playing %s; out %s\n", soak_options.seed,
           soak_options.frames, targets_text(soak_options.targets).c_str(), soak_options.out.c_str());
  soak_watchdog_start();
  for (int32_t k = 0; k < soak_options.mode_count; k++) {
    const SoakTally before = soak_tally;
    soak_play_mode(soak_options.modes[k]);
    say_mode(soak_options.modes[k], before);
  }
  soak_watchdog_stop();
  SoakTally& t = soak_tally;
  for (const SoakPlayback& p : soak_playbacks) {
    if (!soak_options.verify || !p.why_not.empty()) {
      t.scripts_not_played++;
      soak_say("playback of %s: not played (%s)\n", p.script.c_str(),
               soak_options.verify ? p.why_not.c_str() : "--no-playback");
      continue;
    }
    const int seen = soak_verify_script(p);
    (seen ? t.scripts_reproduced : t.scripts_not_reproduced)++;
    soak_say("playback of %s: %s\n", p.script.c_str(), seen ? "reproduced" : "NOT REPRODUCED");
  }
  // A target never played means the soak did not soak what it was asked to
  // (a hand-on that no longer takes, or too few frames for the targets).
  bool unplayed = false;
  for (int32_t k = 0; k < soak_options.mode_count; k++)
    unplayed |= (soak_options.targets & ~t.reached[soak_options.modes[k] == ACCURACY_BOARD]) != 0;
  if (unplayed) soak_say("NOT EVERY TARGET ASKED FOR WAS PLAYED\n");
  const bool found = t.faults || t.sound_faults || t.hangs || t.differences || t.scripts_not_reproduced || unplayed;
  soak_say("total: %" PRIu64 " frames, high-score entries %" PRIu64 ", loop ends %" PRIu64 ", final scenes %" PRIu64
           ", endings %" PRIu64 ", faults %" PRIu64 ", sound faults %" PRIu64 ", hangs %" PRIu64 ", checkpoints %" PRIu64
           " (differences %" PRIu64 "), scripts reproduced %" PRIu64 " of %" PRIu64 " (%" PRIu64
           " not played back), slow frames %" PRIu64 " (slowest %.1f ms), frames without an interrupt %" PRIu64
           " at most, without the command loop %" PRIu64 " at most, interrupts taken late %" PRIu64 "\n",
           t.frames, t.hiscore_entries, t.loop_ends, t.final_scenes, t.endings, t.faults, t.sound_faults, t.hangs,
           t.checkpoints, t.differences, t.scripts_reproduced,
           t.scripts_reproduced + t.scripts_not_reproduced + t.scripts_not_played, t.scripts_not_played,
           t.slow_frames, t.slowest_ms, t.longest_irq_gap, t.longest_loop_gap, t.late_interrupts);
  soak_say_evidence(found);
  return found ? 1 : 0;
}
