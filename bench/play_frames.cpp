// Frames of real play of the translated program on the fixture ROM set, in
// each accuracy mode, with both sound chips sounding: the whole board headless
// and unpaced, as the front end runs it (sound caught up and the picture made
// every frame), reported as frames a second and as a multiple of real time
// (59.637 frames a second).
//
// A scripted game from the reset vector (a coin, a start, then the player
// walking right, jumping and throwing) is saved in play, objects on screen;
// every iteration loads that state into the started board and runs 400 frames
// from there with the script's inputs going on. The game's own sound plays
// (the area's music on the FM halves of both chips, the jumps', throws' and
// objects' effects on the SSG halves); the counters fm0, fm1, ssg0, ssg1 give
// the share of samples in which that half of chip 0 or 1 put out
// anything but silence, and objects the mean number of live pool_a records
// (counted before the measurements in a run of the plain paths, where the
// chips make one tick at a time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/fixture_set.h"
#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "support/whole_board.h"

namespace {

constexpr uint64_t COIN_FRAME = 1300;
constexpr uint64_t START_FRAME = 1340;
constexpr uint64_t SAVE_FRAME = 2900;
constexpr uint64_t RUN_FRAMES = 400;

struct Run {
  const FramePicture* picture;  // read during the frame only, as the front end does
  uint64_t end_frame;
  uint64_t samples;
  uint64_t sounding[4];  // samples with chip 0 FM, chip 1 FM, chip 0 SSG, chip 1 SSG sounding
  uint64_t objects;      // live pool_a records summed over the frames
  std::vector<uint8_t> saved;
  bool faulted;
};
Run run;
bool rom_set_ready = false;
std::vector<uint8_t> states[2];
double sounding_share[2][4];
double mean_objects[2];


void save_here(uint16_t pc) {
  run.saved.assign(savestate_size(), 0);
  savestate_save(run.saved.data(), pc);
  m6809_stop();
}

// On the plain paths the chips make one tick at a time, so the sink sees each
// sample right after both chips made theirs.
void count_sounding(const int16_t*, uint32_t count) {
  run.samples += count;
  if (board_fast_paths) return;
  for (int k = 0; k < 2; k++) {
    const Ym2203& chip = ym2203_chips[k];
    if (chip.fm_out != 0) run.sounding[k] += count;
    if (chip.ssg_amp[0] | chip.ssg_amp[1] | chip.ssg_amp[2]) run.sounding[2 + k] += count;
  }
}

// The player's script: a coin and a start, then in play right held with a
// jump every 64 frames and a throw every 16.
void script_inputs(uint64_t frame) {
  uint8_t system = 0, player = 0;
  if (frame >= COIN_FRAME && frame < COIN_FRAME + 3) system |= 0x40;
  if (frame >= START_FRAME && frame < START_FRAME + 4) system |= 0x01;
  if (frame > START_FRAME + 4) {
    player |= 0x01;
    if (frame % 64 < 4) player |= 0x20;
    if (frame % 16 < 2) player |= 0x10;
  }
  main_board.system = static_cast<uint8_t>(~system);
  main_board.p1 = static_cast<uint8_t>(~player);
}

uint32_t live_pool_a_records() {
  uint32_t n = 0;
  for (uint16_t k = 0; k < 40; k++) n += main_board.ram[0x0880 + 48 * k] != 0;
  return n;
}

void on_frame(uint64_t frame) {
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  script_inputs(frame);
  if (!board_fast_paths) run.objects += live_pool_a_records();
  run.picture = video_frame_picture();
  if (frame + 1 == SAVE_FRAME && run.saved.empty()) m6809_request_safe_point(save_here);
  if (frame + 1 >= run.end_frame) m6809_stop_after_frame();
}

int on_fault(const char* message, uint16_t pc) {
  std::fprintf(stderr, "bench: %s at %04X\n", message, pc);
  std::fprintf(stderr, "\n");
  run.faulted = true;
  return 0;
}

void start_board(int32_t accuracy) {
  static const M6809Ops ops = {on_frame, nullptr, on_fault};
  whole_board_start(accuracy, &ops, count_sounding);
  run.faulted = false;
}

// The state in play, made before the measurements by a run from the reset
// vector (so that a profile of BM_PlayFrames holds the measured frames alone).
void make_state_in_play(int32_t accuracy) {
  start_board(accuracy);
  run.saved.clear();
  run.end_frame = SAVE_FRAME + 1;
  m6809_run(~0ULL);
  if (!run.faulted) states[accuracy] = run.saved;
}

// The state loaded into the started board (as the front end's state load
// does it) and its frames run.
bool play(const std::vector<uint8_t>& image) {
  run.faulted = false;
  run.samples = 0;
  run.objects = 0;
  for (uint64_t& n : run.sounding) n = 0;
  run.end_frame = SAVE_FRAME + RUN_FRAMES;
  savestate_load(image.data());
  return m6809_run(~0ULL) == 0 && !run.faulted;
}

// The measured runs. Not inlined, so that a profile can be limited to them
// (valgrind --tool=callgrind --toggle-collect='*play_frames_from*').
[[gnu::noinline]] bool play_frames_from(const std::vector<uint8_t>& image) { return play(image); }

void count_sounding_shares(int32_t accuracy) {
  board_fast_paths = 0;
  start_board(accuracy);
  play(states[accuracy]);
  board_fast_paths = 1;
  mean_objects[accuracy] = static_cast<double>(run.objects) / static_cast<double>(RUN_FRAMES);
  for (int k = 0; k < 4; k++)
    sounding_share[accuracy][k] =
        static_cast<double>(run.sounding[k]) / static_cast<double>(run.samples ? run.samples : 1);
}

void BM_PlayFrames(benchmark::State& state) {
  if (!rom_set_ready) {
    state.SkipWithError("the fixture ROM set could not be made (make-fixture-romset beside this program)");
    return;
  }
  const int32_t accuracy = static_cast<int32_t>(state.range(0));
  const std::vector<uint8_t>& image = states[accuracy];
  if (image.empty()) {
    state.SkipWithError("the run from the reset vector did not reach the frame of the state");
    return;
  }
  uint64_t frames = 0;
  start_board(accuracy);
  for (auto _ : state) {
    if (!play_frames_from(image)) {
      state.SkipWithError("the run faulted");
      return;
    }
    frames += RUN_FRAMES;
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(frames) / FRAME_RATE_HZ, benchmark::Counter::kIsRate);
  const char* names[4] = {"fm0", "fm1", "ssg0", "ssg1"};
  for (int k = 0; k < 4; k++) state.counters[names[k]] = sounding_share[accuracy][k];
  state.counters["objects"] = mean_objects[accuracy];
  state.SetLabel(accuracy == ACCURACY_BOARD ? "board" : "mame");
}
BENCHMARK(BM_PlayFrames)->Arg(ACCURACY_MAME)->Arg(ACCURACY_BOARD)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  rom_set_ready = bench_load_fixture_set();
  if (rom_set_ready)
    for (int32_t accuracy : {ACCURACY_MAME, ACCURACY_BOARD}) {
      make_state_in_play(accuracy);
      if (!states[accuracy].empty()) count_sounding_shares(accuracy);
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
