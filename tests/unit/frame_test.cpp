/*
 * Runs the emulator's frame callback and its sound and fault hooks against a test board whose main
 * program only spins, so what a test observes comes from the callbacks and not from game code. The
 * fixture opens a hidden SDL window, swaps in a fake clock, resets the shared globals and starts
 * the board. Tests then either call m6809_run, which enters count_frame and through it frame_run,
 * or call one hook directly. Because run flags, clock, latches and record file are globals, each
 * test depends on SetUp having run first.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/m6809.h"
#include "board/sound.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "services/message.h"
#include "services/pace.h"
#include "services/outputs.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::frame_test {

namespace {

constexpr uint16_t SPIN_PC = 0x7000;

// A 2-cycle branch to itself: the board program waiting for ever.
uint16_t spin(uint16_t pc) { return test_cpu_end(2, pc); }

// The sound program's reset entry goes to a PC the translation has no routine for.
constexpr uint16_t SOUND_FAULT_PC = 0x5A5A;
// Taking the place of the routine at PC 0, it hands back a PC whose dispatch entry the test has
// emptied.
uint16_t sound_jump_to_nowhere(uint16_t) { return SOUND_FAULT_PC; }

uint64_t fake_now = 0;
// Each reading moves time on by 20000000 ticks, which is 20 seconds at the fake frequency of
// 1000000 per second.
uint64_t fake_counter() { return fake_now += 20000000; }  // always late: no frame waits
uint64_t fake_frequency() { return 1000000; }
void fake_delay(uint32_t) {}

int frames_called = 0;
// Counts before running the frame, so the frame that ends the run is included in the total.
void count_frame(uint64_t frame) {
  frames_called++;
  frame_run(frame);
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    main_window = SDL_CreateWindow(APP_TITLE, 0, 0, 512, 448, SDL_WINDOW_HIDDEN);
    main_renderer = SDL_CreateRenderer(main_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    game_texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 224);
    ASSERT_NE(game_texture, nullptr) << SDL_GetError();
    settings_set_defaults(&settings);
    // Must be saved before the next line replaces it, since TearDown puts this copy back.
    saved_clock = pace_clock;
    pace_clock = {fake_counter, fake_frequency, fake_delay};
    quit_requested = reset_requested = paused = menu_shown = 0;
    frames_option = -1;
    outputs_clear_shots();
    frames_called = 0;
    rom.set_reset_vector(SPIN_PC);
    // Static because the board gets its address here while the callbacks run later, after SetUp
    // has returned.
    static M6809Ops counting = {count_frame, frame_on_irq, app_report_fault};
    test_board_start(rom, ACCURACY_MAME, &counting);
    test_add_routine(-1, SPIN_PC, spin);
    sound_board.block_sink = app_on_sound_block;
    sound_reset(main_board.rom.sound, 1);
  }
  void TearDown() override {
    pace_clock = saved_clock;
    app_close_window();
    outputs_clear_shots();
    frames_option = -1;
    SDL_Quit();
  }
  PaceClock saved_clock;
  TestRomImage rom;  // the board reads its regions for the whole test
};

}  // namespace

TEST_F(FrameTest, FrameLimitRunsFramesZeroToTheLimitInclusive) {
  frames_option = 100;
  EXPECT_EQ(m6809_run(~0ULL), 0);
  // Frames 0 to 100 make 101 callbacks, while current_frame stays at the last one run, 100.
  EXPECT_EQ(frames_called, 101);
  EXPECT_EQ(current_frame, 100u);
  EXPECT_EQ(quit_requested, 1);
  M6809Snapshot snap;
  m6809_state_save(&snap);
  EXPECT_EQ(snap.frame, 101u);  // nothing of frame 101 ran
}

TEST_F(FrameTest, ScreenshotEndsTheRunAtItsFrame) {
  SKIP_WITHOUT_TOOL("ffprobe");
  const TempFolder folder("vf-frame");
  std::string bmp = folder.file("shot.bmp");
  outputs_add_shot(5, bmp.c_str());
  EXPECT_EQ(m6809_run(~0ULL), 0);
  EXPECT_EQ(current_frame, 5u);
  std::string line;
  ASSERT_EQ(spawn_capture({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", bmp},
                          &line),
            0);
  // The picture has the window's size, twice the 256 by 224 of the game texture each way.
  EXPECT_EQ(line, "512,448\n");
}

TEST_F(FrameTest, QuitStopsAtTheEndOfTheFrameAndEndsAPause) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_P;
  SDL_PushEvent(&e);
  // SDL_Event is a union, so it is cleared to keep the key's fields out of the quit event.
  e = SDL_Event{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  EXPECT_EQ(m6809_run(~0ULL), 0);
  EXPECT_EQ(frames_called, 1);
  EXPECT_EQ(paused, 0);
}

TEST_F(FrameTest, InputChangesAreLogged) {
  const TempFolder folder("vf-log");
  // Opened for update so that the same handle can be rewound and read back.
  record_file = std::fopen(folder.file("inputs.txt").c_str(), "w+");
  ASSERT_NE(record_file, nullptr);
  // The last logged values start at FF: system bf and p2 ee differ and give lines at frame 12, p1
  // at FF gives none, and system's return to ff gives the line at 14.
  logged_inputs[0] = logged_inputs[1] = logged_inputs[2] = 0xFF;
  main_board.system = 0xBF;
  main_board.p1 = 0xFF;
  main_board.p2 = 0xEE;
  frame_log_inputs(12);
  frame_log_inputs(13);  // nothing changed
  main_board.system = 0xFF;
  frame_log_inputs(14);
  std::rewind(record_file);
  char text[256] = "";
  size_t n = std::fread(text, 1, sizeof text - 1, record_file);
  text[n] = 0;
  EXPECT_STREQ(text, "12 system bf\n12 p2 ee\n14 system ff\n");
  std::fclose(record_file);
  record_file = nullptr;
}

TEST_F(FrameTest, HooksPassSoundCpuTimes) {
  // The latch hook hands the write over at twice the main CPU's cycle count.
  m6809.cycles = 1000;
  app_on_sound_latch(&main_board, 0x42);
  EXPECT_EQ(latch_history.count, 1u);
  EXPECT_EQ(latch_history.time[0], 2000u);
  EXPECT_EQ(latch_history.value[0], 0x42);
  // Line 1 releases the sound CPU; other lines are not the sound board's.
  app_on_control_latch(&main_board, 0, 1, 0x01);
  EXPECT_EQ(sound_board.held, 1u);
  app_on_control_latch(&main_board, 1, 1, 0x02);
  EXPECT_EQ(sound_board.held, 0u);
}

TEST_F(FrameTest, FaultReportGoesToStderr) {
  main_board.rom_bank = 3;
  testing::internal::CaptureStderr();
  app_report_fault("an address the static analysis did not find", 0x5123);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vostrelan: The program went where the translation has no code:\n"
            "an address the static analysis did not find at 5123 (bank 3)\n");
}

// A fault of the sound program is told once, on the message bar and stderr
// with its PC, and the run goes on without the sound CPU.
TEST_F(FrameTest, SoundFaultIsShownOnceAndTheRunGoesOn) {
  // The dispatch table is shared by the whole process, so both entries are kept and put back
  // before the first ASSERT, which could leave the test early.
  Z80Routine saved[2] = {z80_dispatch[0], z80_dispatch[SOUND_FAULT_PC]};
  z80_dispatch[0] = sound_jump_to_nowhere;
  z80_dispatch[SOUND_FAULT_PC] = nullptr;
  app_on_control_latch(&main_board, 1, 1, 0x02);  // the sound CPU leaves reset at PC 0
  message_text[0] = 0;
  frames_option = 5;
  testing::internal::CaptureStderr();
  EXPECT_EQ(m6809_run(~0ULL), 0);
  std::string err = testing::internal::GetCapturedStderr();
  z80_dispatch[0] = saved[0];
  z80_dispatch[SOUND_FAULT_PC] = saved[1];
  // A limit of 5 runs frames 0 to 5, so six callbacks show that the fault did not cut the run
  // short.
  EXPECT_EQ(frames_called, 6);
  EXPECT_STREQ(message_text, "SOUND STOPPED: FAULT AT 5A5A");
  const std::string shown = "vostrelan: SOUND STOPPED: FAULT AT 5A5A\n";
  ASSERT_NE(err.find(shown), std::string::npos) << err;
  // Searching again from one character past the first match finds nothing, which proves the line
  // was printed once.
  EXPECT_EQ(err.find(shown, err.find(shown) + 1), std::string::npos) << err;
  EXPECT_NE(err.find("z80: "), std::string::npos) << err;
}

}  // namespace tests::frame_test
