// The board's fast paths and skips change nothing: the translated program run
// on the fixture ROM set from the reset vector through its boot, start-up and
// attract frames, with sound commands to both chips, gives the same pictures,
// samples and save states with them on as with them off, in both accuracy
// modes, and again after a state load in the middle of the run (into a board
// started afresh, and into the running board, as the state keys load one).
// The same again over a scripted game on the set written with the program's
// in-code tables: a coin, a start, then the player walking right, jumping and
// throwing, sounding with the game's own sound commands. The fast paths run
// on each level of the host's instruction-set paths, the portable ones, AVX2,
// AVX-512, each against the one run of the plain paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/romset.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "board/z80.h"
#include "support/host_paths.h"
#include "support/picture_hash.h"
#include "tests/support/temp_folder.h"
#include "support/whole_board.h"
#include "tests/support/spawn.h"
#include "tests/translated/coin_start_script.h"

namespace {

constexpr uint64_t LOAD_FRAME = 200;  // amid the boot's changing pictures
constexpr uint64_t END_FRAME = 700;

// What one run saw: a digest of every frame's picture, every sample, and the
// states saved at LOAD_FRAME and at the end.
struct Seen {
  std::vector<uint64_t> pictures;
  std::vector<int16_t> samples;
  std::vector<uint8_t> middle, end;
};
Seen seen;
uint64_t end_frame = 0;

void keep_samples(const int16_t* s, uint32_t n) { seen.samples.insert(seen.samples.end(), s, s + n); }

void save_middle(uint16_t pc) {
  seen.middle.assign(savestate_size(), 0);
  savestate_save(seen.middle.data(), pc);
}
void save_end(uint16_t pc) {
  seen.end.assign(savestate_size(), 0);
  savestate_save(seen.end.data(), pc);
  m6809_stop();
}

// The script: sound commands to both chips from frame 150 on. (A coin would
// lead the fixture's program to a routine it has no translation of yet.)
void on_frame(uint64_t frame) {
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  seen.pictures.push_back(picture_hash(*video_frame_picture()));
  static const uint8_t commands[] = {0x10, 0x14, 0x01, 0x11, 0x15, 0x03, 0x12, 0x16, 0x02, 0x13};
  if (frame >= 150 && frame % 3 == 0) board_write(0x3A00, commands[frame / 3 % sizeof commands]);
  if (frame + 1 == LOAD_FRAME) m6809_request_safe_point(save_middle);
  if (frame + 1 == end_frame) m6809_request_safe_point(save_end);
}

// The fixture ROM set written (with the given further arguments) and loaded into rom_set.
void load_fixture_set(const std::vector<std::string>& arguments) {
  TempFolder folder("vf-fast-paths");
  std::vector<std::string> args = {host_tool("make-fixture-romset"), folder.path};
  args.insert(args.end(), arguments.begin(), arguments.end());
  ASSERT_EQ(spawn_wait(args, nullptr, "/dev/null"), 0);
  romset_clear(&rom_set);
  romset_load_path(&rom_set, folder.path);
  ASSERT_EQ(romset_missing(&rom_set, nullptr, 0), 0);
}

void start_board(int32_t accuracy) {
  static const M6809Ops ops = {on_frame, nullptr, nullptr};
  whole_board_start(accuracy, &ops, keep_samples);
  seen = Seen{};
  end_frame = END_FRAME;
}

// The plain paths, the reference, run once on the portable host paths, so
// that a fault shared by a host path of both shows; the fast ones on the
// level given.
void choose_paths(int32_t fast, HostPaths level) {
  board_fast_paths = fast;
  host_paths_force(fast ? level : HOST_PATHS_PORTABLE);
}

// The levels of host paths the fast runs take, those the host lacks left
// out, saying so.
std::vector<HostPaths> host_levels() {
  std::vector<HostPaths> levels;
  for (HostPaths level : {HOST_PATHS_PORTABLE, HOST_PATHS_AVX2, HOST_PATHS_AVX512}) {
    if (const char* lacks = host_paths_force(level))
      std::printf("the host has no %s: the %s paths are not run here\n", lacks, host_paths_name(level).c_str());
    else
      levels.push_back(level);
  }
  host_paths_default();
  return levels;
}

// A test's parameter: the accuracy mode.
class FastPaths : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() { load_fixture_set({}); }
  void TearDown() override {
    board_fast_paths = 1;
    host_paths_default();
  }

  // From the reset vector to END_FRAME.
  Seen run_from_reset(int32_t fast, HostPaths level) {
    choose_paths(fast, level);
    start_board(GetParam());
    EXPECT_EQ(m6809_run(~0ULL), 0);
    return seen;
  }
  // From the state of LOAD_FRAME to END_FRAME, in a board started afresh or
  // in the board as the last run left it.
  Seen run_from_state(int32_t fast, HostPaths level, const std::vector<uint8_t>& image, bool afresh) {
    choose_paths(fast, level);
    if (afresh) start_board(GetParam());
    seen = Seen{};
    EXPECT_EQ(savestate_validate(image.data(), image.size()), nullptr);
    savestate_load(image.data());
    EXPECT_EQ(m6809_run(~0ULL), 0);
    return seen;
  }
  // A state load in the middle: the paths continue from it as the run did.
  void expect_resumed(int32_t fast, HostPaths level, const Seen& plain) {
    for (bool afresh : {true, false}) {
      SCOPED_TRACE(afresh ? "board started afresh" : "running board");
      Seen resumed = run_from_state(fast, level, plain.middle, afresh);
      ASSERT_FALSE(resumed.end.empty());
      EXPECT_TRUE(resumed.end == plain.end);
      ASSERT_EQ(resumed.pictures.size(), END_FRAME - LOAD_FRAME);
      for (size_t f = 0; f < resumed.pictures.size(); f++)
        ASSERT_EQ(resumed.pictures[f], plain.pictures[LOAD_FRAME + f]) << "frame " << LOAD_FRAME + f;
    }
  }
};

void expect_same(const Seen& plain, const Seen& fast) {
  ASSERT_EQ(plain.pictures.size(), fast.pictures.size());
  for (size_t f = 0; f < plain.pictures.size(); f++) ASSERT_EQ(plain.pictures[f], fast.pictures[f]) << "frame " << f;
  ASSERT_EQ(plain.samples.size(), fast.samples.size());
  for (size_t k = 0; k < plain.samples.size(); k++) ASSERT_EQ(plain.samples[k], fast.samples[k]) << "sample " << k;
  EXPECT_TRUE(plain.middle == fast.middle);
  ASSERT_FALSE(plain.end.empty());
  EXPECT_TRUE(plain.end == fast.end);
}

TEST_P(FastPaths, GiveTheSamePicturesSamplesAndStatesAsThePlainPaths) {
  Seen plain = run_from_reset(0, HOST_PATHS_PORTABLE);
  ASSERT_EQ(plain.pictures.size(), END_FRAME);
  ASSERT_EQ(plain.middle.size(), savestate_size());
  // The run sounded and moved: both chips made sound and the pictures changed.
  EXPECT_GT(std::count_if(plain.samples.begin(), plain.samples.end(), [](int16_t s) { return s != 0; }), 100000);
  std::set<uint64_t> distinct(plain.pictures.begin(), plain.pictures.end());
  EXPECT_GT(distinct.size(), 3u);
  {
    SCOPED_TRACE("plain paths");
    expect_resumed(0, HOST_PATHS_PORTABLE, plain);
  }
  for (HostPaths level : host_levels()) {
    SCOPED_TRACE("fast paths, " + host_paths_name(level));
    Seen fast = run_from_reset(1, level);
    expect_same(plain, fast);
    expect_resumed(1, level, plain);
  }
}

// The scripted game: from the reset vector through attract mode, the coin
// and the start into play, states saved every GAME_STATE_EVERY frames.
constexpr uint64_t GAME_STATE_EVERY = 150;
constexpr uint64_t GAME_PLAY_FRAMES = 600;  // frames of play after the start

struct GameSeen {
  CoinStart begun;
  std::vector<uint64_t> pictures;
  std::vector<int16_t> samples;
  std::vector<std::vector<uint8_t>> states;
  uint64_t most_objects = 0;  // live pool_a records at most in a frame
  uint64_t main_idle = 0, sound_idle = 0;  // cycles the idle loops' skips jumped
  uint64_t fm_clipped = 0;  // plain paths: samples with a chip's FM half at its clip level
};
GameSeen game;

// On the plain paths the chips make one tick at a time, so the sink sees each
// sample right after both chips made theirs.
void game_samples(const int16_t* s, uint32_t n) {
  game.samples.insert(game.samples.end(), s, s + n);
  if (board_fast_paths) return;
  for (const Ym2203& chip : ym2203_chips)
    if (chip.fm_out >= 32704 || chip.fm_out <= -32704) game.fm_clipped += n;
}

void game_save(uint16_t pc) {
  game.states.emplace_back(savestate_size(), 0);
  savestate_save(game.states.back().data(), pc);
}

void game_frame(uint64_t frame) {
  sound_sync(frame * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  game.pictures.push_back(picture_hash(*video_frame_picture()));
  const int64_t f = int64_t(frame);
  const uint8_t system = coin_start_presses(game.begun, f);
  // In play: right held, a jump every 64 frames and a throw every 16.
  uint8_t player = 0;
  if (game.begun.start >= 0 && f > game.begun.start + 4) {
    player = 0x01;
    if (f % 64 < 4) player |= 0x20;
    if (f % 16 < 2) player |= 0x10;
    uint64_t live = 0;
    for (uint16_t k = 0; k < 40; k++) live += ram8(uint16_t(0x0880 + 48 * k)) != 0;
    game.most_objects = std::max(game.most_objects, live);
  }
  main_board.system = uint8_t(~system);
  main_board.p1 = uint8_t(~player);
  const bool over = game.begun.start >= 0 && f + 1 >= game.begun.start + int64_t(GAME_PLAY_FRAMES);
  if ((frame + 1) % GAME_STATE_EVERY == 0 || over) m6809_request_safe_point(game_save);
  if (over) m6809_stop_after_frame();
}

class FastPathsGame : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() { load_fixture_set({VF_MAIN_CODE_IMAGE}); }
  void TearDown() override {
    board_fast_paths = 1;
    host_paths_default();
  }

  GameSeen play(int32_t fast, HostPaths level) {
    choose_paths(fast, level);
    static const M6809Ops ops = {game_frame, nullptr, nullptr};
    whole_board_start(GetParam(), &ops, game_samples);
    main_board.dsw1 = main_board.dsw2 = 0xFF;
    main_board.system = main_board.p1 = main_board.p2 = 0xFF;
    game = GameSeen{};
    EXPECT_EQ(m6809_run(~0ULL), 0);
    game.main_idle = m6809_idle_skipped();
    game.sound_idle = z80_idle_skipped();
    return game;
  }
};

TEST_P(FastPathsGame, AScriptedGameGivesTheSamePicturesSamplesAndStatesAsThePlainPaths) {
  GameSeen plain = play(0, HOST_PATHS_PORTABLE);
  // The game was played: a start, objects in play, and the game's own sound
  // (the coin, the opening's music and effects, the area's music, the
  // player's jumps and throws), its FM halves at times at their clip level.
  ASSERT_GE(plain.begun.start, 0);
  EXPECT_GE(plain.most_objects, 3u);
  EXPECT_GT(std::count_if(plain.samples.begin(), plain.samples.end(), [](int16_t s) { return s != 0; }),
            int64_t(plain.samples.size() / 3));
  EXPECT_GT(plain.fm_clipped, 10000u);
  // The command loop's and the sound CPU's idle loops were skipped on the
  // fast paths, and run pass by pass on the plain ones: the states below
  // compare the two, so the skips left every register, cycle and interrupt
  // where running the loops put them.
  EXPECT_EQ(plain.main_idle, 0u);
  EXPECT_EQ(plain.sound_idle, 0u);
  ASSERT_GE(plain.states.size(), 5u);
  const uint64_t frames = plain.pictures.size();
  for (HostPaths level : host_levels()) {
    SCOPED_TRACE("fast paths, " + host_paths_name(level));
    GameSeen fast = play(1, level);
    EXPECT_EQ(fast.begun.start, plain.begun.start);
    EXPECT_GT(fast.main_idle, frames * M6809_CYCLES_PER_FRAME / 2);
    EXPECT_GT(fast.sound_idle, frames * Z80_CYCLES_PER_FRAME / 4);
    ASSERT_EQ(plain.samples.size(), fast.samples.size());
    for (size_t k = 0; k < plain.samples.size(); k++) ASSERT_EQ(plain.samples[k], fast.samples[k]) << "sample " << k;
    ASSERT_EQ(plain.pictures.size(), fast.pictures.size());
    for (size_t f = 0; f < plain.pictures.size(); f++) ASSERT_EQ(plain.pictures[f], fast.pictures[f]) << "frame " << f;
    ASSERT_EQ(plain.states.size(), fast.states.size());
    for (size_t k = 0; k < plain.states.size(); k++) EXPECT_TRUE(plain.states[k] == fast.states[k]) << "state " << k;
  }
}

std::string mode_name(const ::testing::TestParamInfo<int32_t>& p) {
  return p.param == ACCURACY_BOARD ? "board" : "mame";
}

INSTANTIATE_TEST_SUITE_P(BothModes, FastPathsGame, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD), mode_name);
INSTANTIATE_TEST_SUITE_P(BothModes, FastPaths, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD), mode_name);

}  // namespace
