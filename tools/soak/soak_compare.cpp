#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "tests/support/host_paths.h"
#include "tests/support/whole_board.h"
#include "tools/soak/soak.h"

namespace {

// What one run from a checkpoint saw: a hash of every frame's picture, every
// sample, the state at its end, and a fault.
struct Seen {
  std::vector<uint32_t> pictures;
  std::vector<int16_t> samples;
  std::vector<uint8_t> end;
  bool faulted;
  uint16_t fault_pc;
};
Seen seen;
SoakGame game;
int32_t accuracy;
uint64_t end_frame;
int compared = 0;

void keep_samples(const int16_t* s, uint32_t n) { seen.samples.insert(seen.samples.end(), s, s + n); }

void save_end(uint16_t pc) {
  seen.end.assign(savestate_size(), 0);
  savestate_save(seen.end.data(), pc);
  m6809_stop();
}

void on_frame(uint64_t frame) {
  soak_heartbeat(accuracy, frame);
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  const FramePicture* picture = video_frame_picture();
  seen.pictures.push_back(savestate_fnv1a(2166136261u, reinterpret_cast<const uint8_t*>(picture), sizeof *picture));
  soak_game_frame(&game, frame, nullptr);
  if (frame + 1 >= end_frame) m6809_request_safe_point(save_end);
}

int on_fault(const char*, uint16_t pc) {
  seen.faulted = true;
  seen.fault_pc = pc;
  return 0;
}

// The widest level of host paths the host has; its name.
const char* force_widest_paths() {
  for (HostPaths level : {HOST_PATHS_AVX512, HOST_PATHS_AVX2})
    if (!host_paths_force(level)) return level == HOST_PATHS_AVX512 ? "avx512" : "avx2";
  host_paths_force(HOST_PATHS_PORTABLE);
  return "portable";
}

Seen play(const std::vector<uint8_t>& image, const SoakGame& from, int32_t fast) {
  static const M6809Ops ops = {on_frame, nullptr, on_fault};
  board_fast_paths = fast;
  whole_board_start(accuracy, &ops, keep_samples);
  seen = Seen{};
  game = from;
  end_frame = savestate_frame(image.data()) + soak_options.checkpoint_frames;
  savestate_load(image.data());
  m6809_run(~0ULL);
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
  if (fast.faulted != plain.faulted || (fast.faulted && fast.fault_pc != plain.fault_pc))
    return fast.faulted ? "only the fast paths fault (or at another PC)" : "only the plain paths fault";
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
  const Seen fast = play(image, from, 1);
  host_paths_force(HOST_PATHS_PORTABLE);
  const Seen plain = play(image, from, 0);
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
