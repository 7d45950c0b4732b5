/*
 * Sends made-up key and quit events through SDL's real queue into frame_handle_event() and checks
 * what they leave in the global request flags, the settings, the window and the message text. The
 * handler's results are all read from globals, so the fixture resets those before each test. One
 * test skips the queue and calls frame_show_message() directly, to compare the text kept for the
 * screen with the line on stderr.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "frontend/events.h"
#include "services/message.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace tests::events_test {

namespace {

// Tests press keys with push_key(), which has the event handled before it returns, so a result can
// be checked on the next line.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    main_window = SDL_CreateWindow(APP_TITLE, 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(main_window, nullptr) << SDL_GetError();
    settings_set_defaults(&settings);
    // These flags outlive a test, and a request left set by one would make the next pass or fail
    // wrongly.
    quit_requested = reset_requested = paused = menu_shown = 0;
    save_requested = load_requested = 0;
  }
  void TearDown() override {
    SDL_DestroyWindow(main_window);
    // The pointer is global, so it is cleared rather than left pointing at a destroyed window.
    main_window = nullptr;
    SDL_Quit();
  }
  // Goes through SDL's queue, as the frame callback takes events.
  void push_key(SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    // Zeroed first, so fields not set below hold no stray values.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    e.key.state = SDL_PRESSED;
    // SDL answers 1 for an event queued, 0 for one filtered out and a negative number for an
    // error.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    drain();
  }
  // Empties the queue, so events SDL itself raised for the window go through the handler too, and
  // none is left for the next key.
  void drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) frame_handle_event(&e);
  }
};

}  // namespace

// Seven presses go from slot 1 to 8 and the eighth wraps to 1. The message text holds only the
// latest slot, while stderr keeps a line for each press, so the last two are looked for together.
TEST_F(EventsTest, StateSlotWrapsFromEightToOneAndSaysSo) {
  EXPECT_EQ(settings.state_slot, 1);
  testing::internal::CaptureStderr();
  for (int k = 0; k < 7; k++) push_key(SDL_SCANCODE_F6);
  EXPECT_EQ(settings.state_slot, 8);
  push_key(SDL_SCANCODE_F6);
  EXPECT_EQ(settings.state_slot, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(message_text, "STATE SLOT 1");
  EXPECT_NE(err.find("vostrelan: STATE SLOT 8\nvostrelan: STATE SLOT 1\n"), std::string::npos) << err;
}

TEST_F(EventsTest, KeyRepeatIsIgnored) {
  push_key(SDL_SCANCODE_F6, KMOD_NONE, 1);
  push_key(SDL_SCANCODE_P, KMOD_NONE, 1);
  EXPECT_EQ(settings.state_slot, 1);
  EXPECT_EQ(paused, 0);
}

// Pause and P are both bound to the same toggle, so one can undo the other, and the title must
// lose its suffix again.
TEST_F(EventsTest, PauseTogglesAndShowsInTheTitle) {
  push_key(SDL_SCANCODE_PAUSE);
  EXPECT_EQ(paused, 1);
  EXPECT_STREQ(SDL_GetWindowTitle(main_window), "Vostrelan Ferrow v" VF_PROJECT_VERSION " (paused)");
  push_key(SDL_SCANCODE_P);
  EXPECT_EQ(paused, 0);
  EXPECT_STREQ(SDL_GetWindowTitle(main_window), "Vostrelan Ferrow v" VF_PROJECT_VERSION);
}

TEST_F(EventsTest, FullScreenByKeyAndByAltEnter) {
  push_key(SDL_SCANCODE_F11);
  EXPECT_EQ(settings.fullscreen, 1);
  // The desktop flag includes the plain full-screen bit, so testing that bit alone further down is
  // enough to show that the window has left either kind.
  EXPECT_NE(SDL_GetWindowFlags(main_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  push_key(SDL_SCANCODE_RETURN, KMOD_LALT);
  EXPECT_EQ(settings.fullscreen, 0);
  EXPECT_EQ(SDL_GetWindowFlags(main_window) & SDL_WINDOW_FULLSCREEN, 0u);
  push_key(SDL_SCANCODE_RETURN, KMOD_RALT, 1);  // a repeat does nothing
  EXPECT_EQ(settings.fullscreen, 0);
  push_key(SDL_SCANCODE_RETURN);  // Enter alone is no window key
  EXPECT_EQ(settings.fullscreen, 0);
}

// In each case the key expected to win has the later column, 3 against 1. A search that went by
// column first would pick the other one, so only the order of the keys can give the expected
// result.
TEST_F(EventsTest, ScancodeBoundToTwoKeysActsAsTheFirstInOrder) {
  struct Case {
    WindowKey a, b;
    int32_t* expected_set;
    int32_t* expected_clear;
  } cases[] = {
      {WINDOW_KEY_RESET, WINDOW_KEY_QUIT, &quit_requested, &reset_requested},  // quit comes before reset
      {WINDOW_KEY_PAUSE, WINDOW_KEY_RESET, &reset_requested, &paused},         // pause comes last
      {WINDOW_KEY_LOAD_STATE, WINDOW_KEY_SAVE_STATE, &save_requested, &load_requested},
  };
  for (const Case& c : cases) {
    quit_requested = reset_requested = paused = save_requested = load_requested = 0;
    // Brings back the default bindings, or K would stay bound to the keys of the case before.
    settings_set_defaults(&settings);
    settings.keys[KEY_ROW_WINDOW + c.a][1] = SDL_SCANCODE_K;
    settings.keys[KEY_ROW_WINDOW + c.b][3] = SDL_SCANCODE_K;
    push_key(SDL_SCANCODE_K);
    EXPECT_EQ(*c.expected_set, 1) << c.a << " " << c.b;
    EXPECT_EQ(*c.expected_clear, 0) << c.a << " " << c.b;
  }
}

TEST_F(EventsTest, DefaultKeysAndWindowClose) {
  push_key(SDL_SCANCODE_F5);
  EXPECT_EQ(save_requested, 1);
  push_key(SDL_SCANCODE_F7);
  EXPECT_EQ(load_requested, 1);
  push_key(SDL_SCANCODE_F3);
  EXPECT_EQ(reset_requested, 1);
  push_key(SDL_SCANCODE_Q);  // quit has no default key
  EXPECT_EQ(quit_requested, 0);
  // Closing the window arrives as its own event type, which push_key() cannot build.
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  drain();
  EXPECT_EQ(quit_requested, 1);
}

// With the menu shown, F3 and F6 must leave no trace, neither a pending reset nor a changed slot.
TEST_F(EventsTest, WindowKeysWaitWhileTheMenuIsShown) {
  menu_shown = 1;
  push_key(SDL_SCANCODE_F3);
  push_key(SDL_SCANCODE_F6);
  EXPECT_EQ(reset_requested, 0);
  EXPECT_EQ(settings.state_slot, 1);
  push_key(SDL_SCANCODE_RETURN, KMOD_LALT);  // Alt+Enter works with the menu shown
  EXPECT_EQ(settings.fullscreen, 1);
}

TEST_F(EventsTest, LongMessageIsCutOnScreenButWholeOnStderr) {
  // Longer than the message holds, let alone the bar's cells.
  const std::string long_text = "A MESSAGE OF FAR MORE THAN THE BAR HOLDS " + std::string(3 * MESSAGE_SIZE, 'X');
  const char* text = long_text.c_str();
  testing::internal::CaptureStderr();
  frame_show_message(text);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, std::string("vostrelan: ") + text + "\n");
  // One byte of the buffer goes to the terminating zero, so MESSAGE_SIZE - 1 characters of the
  // text remain.
  EXPECT_EQ(std::strlen(message_text), static_cast<size_t>(MESSAGE_SIZE - 1));
  EXPECT_EQ(std::strncmp(message_text, text, MESSAGE_SIZE - 1), 0);
  // Read after the message was shown, so its end can be no more than two seconds away. The lower
  // bound of one second leaves room for a slow machine.
  uint64_t now = SDL_GetPerformanceCounter();
  EXPECT_GT(message_until, now + SDL_GetPerformanceFrequency());
  EXPECT_LE(message_until, now + 2 * SDL_GetPerformanceFrequency());
}

}  // namespace tests::events_test
