#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/video.h"
#include "frontend/frame.h"
#include "ram_map.h"
#include "support/host_paths.h"
#include "support/picture_hash.h"
#include "support/whole_board.h"
#include "tools/soak/soak.h"

namespace {

// The frame of a checkpoint's fast run at which --plant-difference knocks it
// off course (the frame counter's low byte, which the program's frame phases run by).
constexpr uint64_t PLANTED_DIFFERENCE_FRAME = 10;

// What one run from a checkpoint saw: a hash of every frame's picture, every
// sample, the state at its end, and a fault or a hang.
struct Seen {
  std::vector<uint64_t> pictures;
  std::vector<int16_t> samples;
  std::vector<uint8_t> end;
  bool faulted;
  char fault[160];
  uint64_t last_frame;
  bool hung;
};
Seen seen;
SoakGame game;
int32_t accuracy;
uint64_t start_frame, end_frame;
const char* pass;
int compared = 0;

void keep_samples(const int16_t* s, uint32_t n) { seen.samples.insert(seen.samples.end(), s, s + n); }

void save_end(uint16_t pc) {
  seen.end.assign(savestate_size(), 0);
  savestate_save(seen.end.data(), pc);
  m6809_stop();
}

void on_frame(uint64_t frame) {
  seen.last_frame = frame;
  soak_heartbeat(accuracy, frame);
  const FramePicture* picture = video_frame_picture();
  seen.pictures.push_back(picture_hash(*picture));
  if (!soak_check_frame(&game, accuracy, frame, pass)) {
    seen.hung = true;
    m6809_stop();
  }
  soak_game_frame(&game, frame, soak_log_ram);
  if (soak_options.plant_difference && board_fast_paths && frame == start_frame + PLANTED_DIFFERENCE_FRAME)
    main_board.ram[ram::frame_counter + 1] ^= 1;
  if (frame >= end_frame) m6809_request_safe_point(save_end);
}

void on_irq(uint16_t pc, uint64_t) { soak_hang_irq(&game.hang, pc, seen.last_frame); }

int on_fault(const char* message, uint16_t pc) {
  seen.faulted = true;
  app_fault_text(seen.fault, sizeof seen.fault, message, pc);
  return 0;
}

// The widest level of host paths the host has; its name.
const char* force_widest_paths() {
  for (HostPaths level : {HOST_PATHS_AVX512, HOST_PATHS_AVX2})
    if (!host_paths_force(level)) return level == HOST_PATHS_AVX512 ? "avx512" : "avx2";
  host_paths_force(HOST_PATHS_PORTABLE);
  return "portable";
}

// One run from the checkpoint, logged after the game's lines up to the
// checkpoint (so that what it finds is written as a script), the log then
// cut back to them.
Seen play(const std::vector<uint8_t>& image, const SoakGame& from, int32_t fast, const char* paths) {
  static const M6809Ops ops = {on_frame, on_irq, on_fault};
  const size_t mark = soak_log_mark();
  board_fast_paths = fast;
  whole_board_start(accuracy, &ops, keep_samples);
  seen = Seen{};
  game = from;
  pass = paths;
  // As far as the game itself goes, and no farther.
  start_frame = savestate_frame(image.data());
  end_frame = std::min<uint64_t>(start_frame + soak_options.checkpoint_frames, from.end_frame);
  seen.last_frame = start_frame;
  savestate_load(image.data());
  if (m6809_run(~0ULL) < 0 && seen.faulted) {
    char what[192];
    std::snprintf(what, sizeof what, "main CPU fault: %s", seen.fault);
    soak_found(SOAK_MAIN_FAULT, what, seen.fault, accuracy, seen.last_frame, game, paths);
  }
  soak_log_rewind(mark);
  return seen;
}

void write_state(const std::vector<uint8_t>& image, const char* which) {
  char path[64];
  std::snprintf(path, sizeof path, "/checkpoint-%03d-%s.state", compared, which);
  const std::string file = soak_options.out + path;
  FILE* f = std::fopen(file.c_str(), "wb");
  const bool written = f && std::fwrite(image.data(), 1, image.size(), f) == image.size();
  if (f && std::fclose(f) != 0) soak_say("  %s not written\n", file.c_str());
  else if (written) soak_say("  %s\n", file.c_str());
}

// The first place the two runs part, "" when nowhere.
std::string first_difference(const Seen& fast, const Seen& plain) {
  char text[160] = "";
  const size_t frames = std::min(fast.pictures.size(), plain.pictures.size());
  for (size_t k = 0; k < frames && !text[0]; k++)
    if (fast.pictures[k] != plain.pictures[k]) std::snprintf(text, sizeof text, "the picture of frame +%zu", k);
  const size_t samples = std::min(fast.samples.size(), plain.samples.size());
  for (size_t k = 0; k < samples && !text[0]; k++)
    if (fast.samples[k] != plain.samples[k]) std::snprintf(text, sizeof text, "sample %zu", k);
  if (text[0]) return text;
  if (fast.faulted != plain.faulted || (fast.faulted && std::strcmp(fast.fault, plain.fault) != 0))
    return fast.faulted ? "only the fast paths fault (or elsewhere)" : "only the plain paths fault";
  if (fast.hung != plain.hung) return fast.hung ? "only the fast paths hang" : "only the plain paths hang";
  if (fast.pictures.size() != plain.pictures.size()) return "the number of frames";
  if (fast.samples.size() != plain.samples.size()) return "the number of samples";
  if (fast.end != plain.end) return "the end state";
  return "";
}

}  // namespace

int soak_compare_checkpoint(const std::vector<uint8_t>& image, const SoakGame& from, int32_t mode) {
  accuracy = mode;
  compared++;
  const char* widest = force_widest_paths();
  char fast_paths[48];
  std::snprintf(fast_paths, sizeof fast_paths, "fast paths (%s)", widest);
  const Seen fast = play(image, from, 1, fast_paths);
  host_paths_force(HOST_PATHS_PORTABLE);
  const Seen plain = play(image, from, 0, "plain paths");
  board_fast_paths = 1;
  host_paths_default();
  const std::string where = first_difference(fast, plain);
  soak_say("checkpoint %d: %s mode, frame %" PRIu64 ", %zu frames on the fast (%s) and the plain paths: %s\n", compared,
           mode == ACCURACY_BOARD ? "board" : "mame", savestate_frame(image.data()), fast.pictures.size(), widest,
           where.empty() ? "the same" : ("DIFFERENT at " + where).c_str());
  if (where.empty()) return 1;
  write_state(image, "start");
  if (!fast.end.empty()) write_state(fast.end, "fast-end");
  if (!plain.end.empty()) write_state(plain.end, "plain-end");
  return 0;
}
