// The menu driven in-process by SDL events as a player drives it: value steps,
// binding capture, the armed DELETE, the screens' contents and the actions on
// the front end's run flags.
#include <gtest/gtest.h>

#include <SDL.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "features/menu.h"
#include "features/practice.h"
#include "features/replaylist.h"
#include "frontend/events.h"
#include "platform/platform.h"
#include "services/audio.h"
#include "services/message.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/menu_screens.h"
#include "tests/support/temp_folder.h"
#include "updater/updater.h"

namespace tests::menu_test {

namespace {

SDL_Event key(SDL_Scancode code, Uint8 repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = code;
  e.key.repeat = repeat;
  return e;
}

SDL_Event button(int b) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = static_cast<Uint8>(b);
  return e;
}

SDL_Event axis(int a, int value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = static_cast<Uint8>(a);
  e.caxis.value = static_cast<Sint16>(value);
  return e;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_set_defaults(&s);
    updater.status.store(UPDATER_IDLE);
    updater.latest_version[0] = 0;
    menu_open_pause();
  }

  // Selects the first item of a kind (and arg) on the current screen.
  void select(uint32_t kind, int arg = -1) {
    for (int i = 0; i < menu_count; i++) {
      if (menu_items[i].kind == kind && (arg < 0 || menu_items[i].arg == arg)) {
        menu_selection = i;
        return;
      }
    }
    FAIL() << "no item of kind " << kind;
  }
  MenuAction press(const SDL_Event& e) { return menu_handle_event(&e, &s, &flags); }
  MenuAction press(SDL_Scancode code) { return press(key(code)); }
  std::string value() {
    char buf[MENU_BINDING_TEXT_SIZE];
    return menu_item_value(&menu_items[menu_selection], &s, buf, sizeof buf);
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (int i = 0; i < menu_count; i++) out.push_back(menu_items[i].label);
    return out;
  }
  // The key and pad lists of a control or window key, as the menu shows them.
  std::string binding(uint32_t kind, int arg) {
    MenuItem item{kind, arg, ""};
    char buf[MENU_BINDING_TEXT_SIZE];
    return menu_item_value(&item, &s, buf, sizeof buf);
  }

  Settings s;
  int flags = 0;
};

}  // namespace

TEST_F(MenuTest, ValueStepsHoldOrWrapAtTheirEnds) {
  struct Case {
    MenuScreen screen;
    uint32_t kind;
    void (*set)(Settings*);
    std::vector<SDL_Scancode> keys;
    const char* shown;
    int flags;
  } cases[] = {
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_VOLUME, [](Settings* t) { t->volume = 95; }, {SDL_SCANCODE_RIGHT}, "100",
       MENU_FLAG_VOLUME},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_VOLUME, [](Settings* t) { t->volume = 95; },
       {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT}, "100", MENU_FLAG_VOLUME},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_VOLUME, [](Settings* t) { t->volume = 5; }, {SDL_SCANCODE_LEFT}, "0",
       MENU_FLAG_VOLUME},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_VOLUME, [](Settings* t) { t->volume = 50; }, {SDL_SCANCODE_RETURN}, "60",
       MENU_FLAG_VOLUME},
      {MENU_SCREEN_PAUSED, ITEM_SAVE_STATE, [](Settings* t) { t->state_slot = 8; }, {SDL_SCANCODE_RIGHT}, "SLOT 1", 0},
      {MENU_SCREEN_PAUSED, ITEM_LOAD_STATE, [](Settings* t) { t->state_slot = 1; }, {SDL_SCANCODE_LEFT}, "SLOT 8", 0},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_CRT, [](Settings* t) { t->crt = CRT_PVM; }, {SDL_SCANCODE_RIGHT}, "OFF",
       0},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_CRT, [](Settings* t) { t->crt = CRT_OFF; }, {SDL_SCANCODE_LEFT}, "PVM", 0},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_SCALING, [](Settings* t) { t->scaling = SCALING_FIT; },
       {SDL_SCANCODE_LEFT}, "STRETCH", 0},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_SHAPE, [](Settings* t) { t->aspect = ASPECT_4_3; }, {SDL_SCANCODE_SPACE},
       "SQUARE PIXELS", 0},
      {MENU_SCREEN_PAUSED, ITEM_ACCURACY, [](Settings* t) { t->accuracy = 0; }, {SDL_SCANCODE_KP_ENTER}, "BOARD", 0},
      {MENU_SCREEN_PICTURE_AND_SOUND, ITEM_FULL_SCREEN, [](Settings* t) { t->fullscreen = 0; },
       {SDL_SCANCODE_RETURN}, "OFF", MENU_FLAG_FULLSCREEN},  // the caller toggles it
      {MENU_SCREEN_GAME_OPTIONS, ITEM_DIP_SWITCH, [](Settings* t) { settings_dip_cycle(t, 0, 0); },
       {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, "3", 0},
      {MENU_SCREEN_GAME_OPTIONS, ITEM_CHECK_FOR_UPDATES, [](Settings* t) { t->check_updates = 1; },
       {SDL_SCANCODE_RIGHT}, "OFF", 0},
  };
  for (const Case& c : cases) {
    settings_set_defaults(&s);
    c.set(&s);
    menu_show(c.screen);
    select(c.kind);
    int all = 0;
    for (SDL_Scancode k : c.keys) {
      EXPECT_EQ(press(k), MENU_ACTION_NONE);
      all |= flags;
    }
    EXPECT_EQ(value(), c.shown) << "kind " << c.kind;
    EXPECT_EQ(all, c.flags) << "kind " << c.kind;
  }
}

TEST_F(MenuTest, DipRowMatchingNoOptionShowsAQuestionMark) {
  menu_show(MENU_SCREEN_GAME_OPTIONS);
  for (int row = 0; row < DIP_SWITCH_COUNT; row++) {
    const DipSwitch& dip = DIP_SWITCHES[row];
    uint8_t* byte = dip.switch_byte == 1 ? &s.dsw1 : &s.dsw2;
    // A value under the mask that no option holds, when the row has one.
    for (int v = 0; v < 256; v++) {
      uint8_t bits = static_cast<uint8_t>(v) & dip.mask;
      bool used = false;
      for (int o = 0; o < dip.option_count; o++) used = used || dip.options[o].value == bits;
      if (used) continue;
      *byte = static_cast<uint8_t>((*byte & ~dip.mask) | bits);
      select(ITEM_DIP_SWITCH, row);
      EXPECT_EQ(value(), "?") << dip.name;
      break;
    }
  }
  settings_set_defaults(&s);
  select(ITEM_DIP_SWITCH, 0);
  EXPECT_EQ(value(), "3");
}

TEST_F(MenuTest, ScreensHoldTheirItemsInOrder) {
  EXPECT_EQ(labels(), (std::vector<std::string>{"PAUSED", "RESUME", "SAVE STATE", "LOAD STATE", "PRACTICE", "REPLAYS",
                                                "", "GAME OPTIONS", "PICTURE AND SOUND", "CONTROLS", "ACCURACY", "",
                                                "RESET THE BOARD", "QUIT"}));
  EXPECT_EQ(menu_selection, 1);
  menu_show(MENU_SCREEN_GAME_OPTIONS);
  EXPECT_EQ(labels(), (std::vector<std::string>{"GAME OPTIONS", "LIVES", "DIFFICULTY", "BONUS LIFE", "COINAGE",
                                                "COINAGE FOR", "DEMO SOUNDS", "FLIP SCREEN", "CABINET", "SERVICE MODE",
                                                "", "CHECK FOR UPDATES", "", "BACK"}));
  menu_show(MENU_SCREEN_CONTROLS);
  ASSERT_EQ(menu_count, 32);
  // Each player's keys under a heading: the first group's as well as the second's.
  EXPECT_STREQ(menu_items[1].label, "PLAYER 1: 1ST PAD");
  EXPECT_EQ(menu_items[1].kind, ITEM_TITLE);
  EXPECT_EQ(menu_items[2].kind, ITEM_CONTROL_BINDING);
  EXPECT_EQ(menu_items[2].arg, CONTROL_UP);
  EXPECT_STREQ(menu_items[13].label, "PLAYER 2: 2ND PAD");
  EXPECT_EQ(menu_items[13].kind, ITEM_TITLE);
  EXPECT_EQ(menu_items[14].arg, CONTROL_P2_UP);
  EXPECT_STREQ(menu_items[20].label, "THE WINDOW'S KEYS");
  EXPECT_EQ(menu_items[25].kind, ITEM_WINDOW_KEY_BINDING);
  EXPECT_EQ(menu_items[25].arg, WINDOW_KEY_MENU);
  EXPECT_STREQ(menu_items[30].label, "ALL TO DEFAULTS");
  menu_show(MENU_SCREEN_PRACTICE);
  EXPECT_EQ(labels(), (std::vector<std::string>{"PRACTICE: THE 1ST LOOP", "AREA 1", "AREA 2", "AREA 3", "AREA 4",
                                                "AREA 5", "AREA 6", "AREA 7", "", "BACK"}));
}

// The side panel explains whatever is selected: no item of any screen leaves
// it empty, and each explanation is a sentence of its own.
TEST_F(MenuTest, EveryItemOfEveryScreenHasItsHelp) {
  menu_for_every_item("0.2.0", [] {
    const char *title, *help;
    menu_long_help(&title, &help);
    const std::string text = help ? help : "";
    EXPECT_TRUE(!text.empty() && text.back() == '.') << "screen " << menu_screen << ": "
                                                     << menu_items[menu_selection].label << ": " << text;
  });
}

// The update item: the update on offer, or in its place why nothing is (a
// failed look-up with its cause, a newer release without a package for this
// system or without a SHA-256 to check it by), which opens nothing.
TEST_F(MenuTest, UpdateItemOffersTheUpdateOrSaysWhyNone) {
  const std::string digest(64, 'a');
  struct Case {
    UpdaterStatus status;
    const char* latest;
    const char* url;
    const char* sha256;
    const char* label;  // "": no update item
    const char* value;
  } cases[] = {
      {UPDATER_IDLE, "", "", "", "", ""},
      {UPDATER_CHECKING, "", "", "", "", ""},
      {UPDATER_CURRENT, "0.1.1", "", "", "", ""},
      {UPDATER_AVAILABLE, "0.2.0", "https://x/p", digest.c_str(), "UPDATE TO V0.2.0", ">"},
      {UPDATER_DOWNLOADING, "0.2.0", "https://x/p", digest.c_str(), "UPDATE TO V0.2.0", ">"},
      {UPDATER_READY, "0.2.0", "https://x/p", digest.c_str(), "UPDATE TO V0.2.0", ">"},
      {UPDATER_FAILED, "0.2.0", "https://x/p", digest.c_str(), "UPDATE TO V0.2.0", ">"},  // a download to try again
      {UPDATER_FAILED, "", "", "", "UPDATE", "NOT LOOKED UP"},
      {UPDATER_FAILED, "0.2.0", "", "", "UPDATE TO V0.2.0", "NOT FOR THIS SYSTEM"},
      {UPDATER_FAILED, "0.2.0-rc1", "https://x/p", "", "UPDATE TO V0.2.0-RC1", "CANNOT BE CHECKED"},
  };
  for (const Case& c : cases) {
    std::snprintf(updater.latest_version, sizeof updater.latest_version, "%s", c.latest);
    std::snprintf(updater.asset_url, sizeof updater.asset_url, "%s", c.url);
    std::snprintf(updater.expected_sha256, sizeof updater.expected_sha256, "%s", c.sha256);
    updater.status.store(c.status);
    menu_open_pause();
    const bool shown = c.label[0] != 0;
    EXPECT_EQ(menu_count, shown ? 16 : 14) << c.status;  // the item and a blank under it
    if (!shown) continue;
    EXPECT_STREQ(menu_items[1].label, c.label) << c.value;
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(value(), c.value);
    press(SDL_SCANCODE_RETURN);
    EXPECT_EQ(menu_screen, updater_offered() ? MENU_SCREEN_UPDATE : MENU_SCREEN_PAUSED) << c.value;
  }

  // A failed look-up: its cause on the help row, the whole message in the long help.
  updater.latest_version[0] = 0;
  updater.asset_url[0] = 0;
  struct Cause {
    UpdaterGetFailure cause;
    const char* short_help;
  } causes[] = {
      {UPDATER_GET_CERTIFICATE, "THE CERTIFICATE WAS REFUSED"},
      {UPDATER_GET_TOO_SLOW, "THE SERVER WAS TOO SLOW"},
      {UPDATER_GET_UNREACHABLE, "THE SERVER COULD NOT BE REACHED"},
      {UPDATER_GET_FAILED, ""},
  };
  for (const Cause& c : causes) {
    updater.status.store(UPDATER_IDLE);
    updater_fail_get("the newest release could not be looked up", c.cause);
    menu_open_pause();
    EXPECT_STREQ(menu_short_help(&menu_items[menu_selection]), c.short_help);
    const char *title, *help;
    menu_long_help(&title, &help);
    EXPECT_EQ(std::string(help).rfind("THE NEWEST RELEASE COULD NOT BE LOOKED UP", 0), 0u) << help;
  }
  {
    updater.status.store(UPDATER_IDLE);
    updater_fail_get("the newest release could not be looked up", UPDATER_GET_CERTIFICATE);
    menu_open_pause();
    const char *title, *help;
    menu_long_help(&title, &help);
    EXPECT_NE(std::string(help).find("(THE SERVER'S CERTIFICATE WAS REFUSED)."), std::string::npos) << help;
    updater.status.store(UPDATER_IDLE);
  }
  updater.expected_sha256[0] = 0;

  // ENTER opens UPDATE on YES, UPDATE; the value follows the download; NOT NOW goes back.
  updater.status.store(UPDATER_DOWNLOADING);
  std::snprintf(updater.latest_version, sizeof updater.latest_version, "0.2.0");
  std::snprintf(updater.asset_url, sizeof updater.asset_url, "https://x/p");
  std::snprintf(updater.expected_sha256, sizeof updater.expected_sha256, "%s", digest.c_str());
  updater.percent.store(42);
  menu_open_pause();
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(menu_screen, MENU_SCREEN_UPDATE);
  EXPECT_STREQ(menu_items[0].label, "UPDATE: V" VF_PROJECT_VERSION " TO V0.2.0");
  EXPECT_EQ(menu_items[menu_selection].kind, ITEM_UPDATE_YES);
  EXPECT_EQ(value(), "42%");
  updater.status.store(UPDATER_FAILED);
  std::snprintf(updater.message, sizeof updater.message, "the download failed");
  EXPECT_EQ(value(), "FAILED: AGAIN?");
  const char *title, *help;
  menu_long_help(&title, &help);
  EXPECT_STREQ(title, "YES, UPDATE");
  EXPECT_STREQ(help, "the download failed");
  press(SDL_SCANCODE_DOWN);
  press(SDL_SCANCODE_RETURN);
  EXPECT_EQ(menu_screen, MENU_SCREEN_PAUSED);
  EXPECT_EQ(menu_selection, 1);
  updater.status.store(UPDATER_IDLE);
}

TEST_F(MenuTest, BindingText) {
  std::memset(s.keys[CONTROL_JUMP], 0, sizeof s.keys[CONTROL_JUMP]);
  std::memset(s.pads[CONTROL_JUMP], 0, sizeof s.pads[CONTROL_JUMP]);
  EXPECT_EQ(binding(ITEM_CONTROL_BINDING, CONTROL_JUMP), "NONE");
  int32_t keys[MAX_BINDINGS] = {SDL_SCANCODE_UP, SDL_SCANCODE_W, 0, 0};
  PadBinding pads[MAX_BINDINGS] = {{PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_DPAD_UP}};
  char out[MENU_BINDING_TEXT_SIZE];
  menu_binding_text(keys, pads, out, sizeof out);
  EXPECT_STREQ(out, "UP, W / D UP");
  PadBinding mixed[MAX_BINDINGS] = {{PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
                                    {PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_A},
                                    {PAD_KIND_BUTTON, 99}};
  int32_t none[MAX_BINDINGS] = {};
  menu_binding_text(none, mixed, out, sizeof out);
  EXPECT_STREQ(out, "RT, A, ?");
  menu_binding_text(keys, pads, out, 6);  // cut at the buffer
  EXPECT_STREQ(out, "UP, W");
  // Window keys show pad bindings only for MENU.
  EXPECT_EQ(binding(ITEM_WINDOW_KEY_BINDING, WINDOW_KEY_MENU), "ESCAPE, F1 / RS, GUIDE");
  EXPECT_EQ(binding(ITEM_WINDOW_KEY_BINDING, WINDOW_KEY_PAUSE), "P, PAUSE");
}

TEST_F(MenuTest, CapturedKeyIsTakenFromEveryOtherControl) {
  menu_show(MENU_SCREEN_CONTROLS);
  select(ITEM_CONTROL_BINDING, CONTROL_JUMP);
  press(SDL_SCANCODE_RETURN);
  ASSERT_EQ(menu_capturing, 1);
  const char *title, *help;
  menu_long_help(&title, &help);
  EXPECT_STREQ(help, "PRESS THE KEY OR THE PAD'S BUTTON FOR IT. ESC: AS IT WAS");
  // Events that are not a fresh key, a pad button or a trigger leave the capture waiting.
  press(key(SDL_SCANCODE_F5, 1));
  press(axis(SDL_CONTROLLER_AXIS_LEFTX, 32767));
  press(SDL_SCANCODE_UNKNOWN);
  EXPECT_EQ(menu_capturing, 1);
  press(SDL_SCANCODE_F5);
  EXPECT_EQ(menu_capturing, 0);
  EXPECT_EQ(binding(ITEM_CONTROL_BINDING, CONTROL_JUMP), "F5 / A");
  EXPECT_EQ(binding(ITEM_WINDOW_KEY_BINDING, WINDOW_KEY_SAVE_STATE), "NONE");
  // A key taken from the front of a list moves the rest up.
  select(ITEM_CONTROL_BINDING, CONTROL_UP);
  press(SDL_SCANCODE_RETURN);
  press(SDL_SCANCODE_Z);
  EXPECT_EQ(binding(ITEM_CONTROL_BINDING, CONTROL_ATTACK), "LEFT CTRL / B, X");
  EXPECT_EQ(s.keys[CONTROL_ATTACK][1], 0);
  // Escape ends the capture and changes nothing.
  Settings before = s;
  press(SDL_SCANCODE_RETURN);
  press(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(menu_capturing, 0);
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);
  // DELETE gives the control its defaults back, keys and pad buttons.
  select(ITEM_CONTROL_BINDING, CONTROL_JUMP);
  press(SDL_SCANCODE_DELETE);
  EXPECT_EQ(binding(ITEM_CONTROL_BINDING, CONTROL_JUMP), "LEFT ALT, X / A");
  select(ITEM_ALL_TO_DEFAULTS);
  press(SDL_SCANCODE_RETURN);
  Settings defaults;
  settings_set_defaults(&defaults);
  EXPECT_EQ(std::memcmp(s.keys, defaults.keys, sizeof s.keys), 0);
  EXPECT_EQ(std::memcmp(s.pads, defaults.pads, sizeof s.pads), 0);
}

TEST_F(MenuTest, CapturedPadBindingIsTakenOnlyFromItsPadSlot) {
  // Every control and the menu start with the X button, so that its removal shows.
  for (int row = 0; row < PAD_ROWS; row++) {
    std::memset(s.pads[row], 0, sizeof s.pads[row]);
    s.pads[row][0] = PadBinding{PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_X};
  }
  const PadBinding x{PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_X};
  auto holds_x = [&](int row) { return s.pads[row][0].kind == x.kind && s.pads[row][0].index == x.index; };
  menu_show(MENU_SCREEN_CONTROLS);
  select(ITEM_CONTROL_BINDING, CONTROL_P2_JUMP);
  press(SDL_SCANCODE_RETURN);
  press(button(SDL_CONTROLLER_BUTTON_X));
  for (int row = 0; row < PAD_ROWS; row++)
    EXPECT_EQ(holds_x(row), row <= CONTROL_LAST_OF_SLOT0 || row == PAD_MENU || row == CONTROL_P2_JUMP) << row;
  select(ITEM_CONTROL_BINDING, CONTROL_ATTACK);
  press(SDL_SCANCODE_RETURN);
  press(button(SDL_CONTROLLER_BUTTON_X));
  for (int row = 0; row < PAD_ROWS; row++)
    EXPECT_EQ(holds_x(row), row == CONTROL_ATTACK || row == CONTROL_P2_JUMP) << row;
  // Triggers: a half pull (16384) is ignored, one beyond it is taken.
  select(ITEM_CONTROL_BINDING, CONTROL_JUMP);
  press(SDL_SCANCODE_RETURN);
  press(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384));
  EXPECT_EQ(menu_capturing, 1);
  press(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16385));
  EXPECT_EQ(menu_capturing, 0);
  EXPECT_EQ(binding(ITEM_CONTROL_BINDING, CONTROL_JUMP), "LEFT ALT, X / LT");
  // For the MENU window key the binding goes to the menu's pad list.
  select(ITEM_WINDOW_KEY_BINDING, WINDOW_KEY_MENU);
  press(SDL_SCANCODE_RETURN);
  press(button(SDL_CONTROLLER_BUTTON_BACK));
  EXPECT_EQ(binding(ITEM_WINDOW_KEY_BINDING, WINDOW_KEY_MENU), "ESCAPE, F1 / BACK");
}

TEST_F(MenuTest, NavigationWrapsAndBackReturnsToTheParent) {
  press(SDL_SCANCODE_UP);  // from RESUME over the title to QUIT
  EXPECT_STREQ(menu_items[menu_selection].label, "QUIT");
  press(SDL_SCANCODE_DOWN);
  EXPECT_STREQ(menu_items[menu_selection].label, "RESUME");
  select(ITEM_PICTURE_AND_SOUND);
  int parent = menu_selection;
  press(button(SDL_CONTROLLER_BUTTON_A));
  EXPECT_EQ(menu_screen, MENU_SCREEN_PICTURE_AND_SOUND);
  EXPECT_EQ(menu_selection, 1);
  press(button(SDL_CONTROLLER_BUTTON_DPAD_UP));
  EXPECT_STREQ(menu_items[menu_selection].label, "BACK");
  press(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(menu_screen, MENU_SCREEN_PAUSED);
  EXPECT_EQ(menu_selection, parent);
  // On PAUSED, BACK (Backspace, the menu's own keys and buttons, B, Start) resumes.
  const SDL_Event backs[] = {key(SDL_SCANCODE_BACKSPACE), key(SDL_SCANCODE_ESCAPE), key(SDL_SCANCODE_F1),
                             button(SDL_CONTROLLER_BUTTON_B), button(SDL_CONTROLLER_BUTTON_START),
                             button(SDL_CONTROLLER_BUTTON_GUIDE)};
  for (const SDL_Event& e : backs) EXPECT_EQ(press(e), MENU_ACTION_RESUME);
  // A key SDL has no code for is not BACK, though the MENU key's empty slots hold 0.
  EXPECT_EQ(press(SDL_SCANCODE_UNKNOWN), MENU_ACTION_NONE);
  // Escape does nothing once it is not one of the MENU window key's keys.
  s.keys[KEY_ROW_WINDOW + WINDOW_KEY_MENU][0] = SDL_SCANCODE_F1;
  s.keys[KEY_ROW_WINDOW + WINDOW_KEY_MENU][1] = 0;
  EXPECT_EQ(press(SDL_SCANCODE_ESCAPE), MENU_ACTION_NONE);
  EXPECT_EQ(menu_screen, MENU_SCREEN_PAUSED);
}

TEST_F(MenuTest, AHeldEnterOrBackActsOnce) {
  // The menu key held after it opened the menu: its repeats do not close it.
  EXPECT_EQ(press(key(SDL_SCANCODE_ESCAPE, 1)), MENU_ACTION_NONE);
  EXPECT_EQ(press(key(SDL_SCANCODE_BACKSPACE, 1)), MENU_ACTION_NONE);
  // A held ENTER opens PRACTICE once and does not go on to choose AREA 1.
  select(ITEM_PRACTICE);
  EXPECT_EQ(press(SDL_SCANCODE_RETURN), MENU_ACTION_NONE);
  EXPECT_EQ(menu_screen, MENU_SCREEN_PRACTICE);
  EXPECT_EQ(press(key(SDL_SCANCODE_RETURN, 1)), MENU_ACTION_NONE);
  EXPECT_EQ(press(key(SDL_SCANCODE_SPACE, 1)), MENU_ACTION_NONE);
  EXPECT_EQ(menu_screen, MENU_SCREEN_PRACTICE);
  // A held arrow keeps moving.
  press(key(SDL_SCANCODE_DOWN, 1));
  EXPECT_STREQ(menu_items[menu_selection].label, "AREA 2");
  // A held Backspace goes back to PAUSED once and leaves the menu open.
  press(SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(press(key(SDL_SCANCODE_BACKSPACE, 1)), MENU_ACTION_NONE);
  EXPECT_EQ(menu_screen, MENU_SCREEN_PAUSED);
}

TEST_F(MenuTest, EnterGivesTheItemsActions) {
  struct Case {
    MenuScreen screen;
    uint32_t kind;
    int arg;
    MenuAction action;
  } cases[] = {
      {MENU_SCREEN_PAUSED, ITEM_RESUME, -1, MENU_ACTION_RESUME},
      {MENU_SCREEN_PAUSED, ITEM_RESET_BOARD, -1, MENU_ACTION_RESET},
      {MENU_SCREEN_PAUSED, ITEM_QUIT, -1, MENU_ACTION_QUIT},
      {MENU_SCREEN_PAUSED, ITEM_SAVE_STATE, -1, MENU_ACTION_SAVE_STATE},
      {MENU_SCREEN_PAUSED, ITEM_LOAD_STATE, -1, MENU_ACTION_LOAD_STATE},
      {MENU_SCREEN_PRACTICE, ITEM_PRACTICE_AREA, 4, MENU_ACTION_PRACTICE},
      {MENU_SCREEN_GAME_OVER, ITEM_KEEP_REPLAY, -1, MENU_ACTION_KEEP_REPLAY},
      {MENU_SCREEN_GAME_OVER, ITEM_LET_IT_GO, -1, MENU_ACTION_LET_IT_GO},
  };
  for (const Case& c : cases) {
    menu_open_pause();
    menu_show(c.screen);
    select(c.kind, c.arg);
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), c.action) << c.kind;
    EXPECT_EQ(menu_screen, MENU_SCREEN_PAUSED) << c.kind;
  }
  EXPECT_EQ(menu_chosen_area(), 4);
  // GAME OVER: BACK and DELETE mean nothing; KEEP REPLAY is selected.
  menu_open_game_over();
  EXPECT_EQ(menu_items[menu_selection].kind, ITEM_KEEP_REPLAY);
  EXPECT_EQ(press(SDL_SCANCODE_BACKSPACE), MENU_ACTION_NONE);
  EXPECT_EQ(press(SDL_SCANCODE_ESCAPE), MENU_ACTION_NONE);
  EXPECT_EQ(press(SDL_SCANCODE_DELETE), MENU_ACTION_NONE);
  EXPECT_EQ(menu_screen, MENU_SCREEN_GAME_OVER);
  // After KEEP REPLAY, PAUSED comes up on its first selectable item from index 1.
  EXPECT_EQ(press(SDL_SCANCODE_RETURN), MENU_ACTION_KEEP_REPLAY);
  EXPECT_EQ(menu_selection, 1);
}

TEST_F(MenuTest, DeleteArmsForTheNextEventOnly) {
  const char labels[3][MENU_REPLAY_TEXT_SIZE] = {"03-14 21:05", "03-13 10:00", "03-12 09:00"};
  const char descriptions[3][MENU_REPLAY_TEXT_SIZE] = {"BOARD+ 1:35", "MAME 0:10", "MAME 2:00"};
  menu_set_replays(3, labels, descriptions);
  menu_open_replays(0);
  EXPECT_STREQ(menu_items[0].label, "REPLAYS: THE NEWEST FIRST");
  EXPECT_EQ(value(), "BOARD+ 1:35");
  // Any event at all disarms: a key-up, a stick's motion, DOWN.
  SDL_Event up{};
  up.type = SDL_KEYUP;
  up.key.keysym.scancode = SDL_SCANCODE_DELETE;
  const SDL_Event others[] = {up, axis(SDL_CONTROLLER_AXIS_LEFTY, 100), key(SDL_SCANCODE_DOWN)};
  for (const SDL_Event& e : others) {
    menu_open_replays(1);
    press(SDL_SCANCODE_DELETE);
    EXPECT_EQ(value(), "DELETE? ENTER");
    press(e);
    EXPECT_EQ(press(SDL_SCANCODE_RETURN), MENU_ACTION_PLAY_REPLAY) << e.type;
  }
  EXPECT_EQ(menu_chosen_replay(), 2);  // the DOWN moved on to the third replay
  menu_open_replays(1);
  press(SDL_SCANCODE_DELETE);
  EXPECT_EQ(press(SDL_SCANCODE_RETURN), MENU_ACTION_DELETE_REPLAY);
  EXPECT_EQ(menu_chosen_replay(), 1);
  EXPECT_EQ(menu_screen, MENU_SCREEN_REPLAYS);
  // Places past the end land on the last replay.
  menu_open_replays(7);
  EXPECT_EQ(menu_items[menu_selection].arg, 2);
  menu_set_replays(0, nullptr, nullptr);
  menu_open_replays(0);
  EXPECT_STREQ(menu_items[0].label, "NO REPLAYS YET");
  EXPECT_STREQ(menu_items[menu_selection].label, "BACK");
}

// menu_apply_action on the front end's globals, with the settings file in a folder of the test.
class MenuActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    main_window = SDL_CreateWindow(APP_TITLE, 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(main_window, nullptr) << SDL_GetError();
    std::snprintf(settings_path, sizeof settings_path, "%s", folder.file("vostrelan.ini").c_str());
    settings_set_defaults(&settings);
    quit_requested = reset_requested = paused = 0;
    save_requested = load_requested = 0;
    practice_request = -1;
    message_text[0] = 0;
    updater.status.store(UPDATER_IDLE);
  }
  void TearDown() override {
    menu_shown = 0;
    SDL_DestroyWindow(main_window);
    main_window = nullptr;
    SDL_Quit();
  }
  void apply(SDL_Scancode code) {
    SDL_Event e = key(code);
    menu_apply_action(&e);
  }
  void write(const std::string& name) {
    FILE* f = std::fopen(folder.file(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  bool exists(const std::string& name) {
    FILE* f = std::fopen(folder.file(name).c_str(), "r");
    if (f) std::fclose(f);
    return f != nullptr;
  }
  TempFolder folder{"vf-menu"};
};

TEST_F(MenuActionTest, ClosingActionsSetTheRunFlagsAndWriteTheSettings) {
  struct Case {
    uint32_t kind;
    int32_t* flag;
    int32_t expected;
  } cases[] = {
      {ITEM_RESET_BOARD, &reset_requested, 1}, {ITEM_QUIT, &quit_requested, 1},
      {ITEM_SAVE_STATE, &save_requested, 1},   {ITEM_LOAD_STATE, &load_requested, 1},
      {ITEM_PRACTICE_AREA, &practice_request, 2},
  };
  for (const Case& c : cases) {
    std::remove(settings_path);
    menu_open_pause();
    if (c.kind == ITEM_PRACTICE_AREA) {
      menu_show(MENU_SCREEN_PRACTICE);
      menu_selection = 3;  // AREA 3
    } else {
      for (int i = 0; i < menu_count; i++)
        if (menu_items[i].kind == c.kind) menu_selection = i;
    }
    menu_shown = 1;
    settings.dsw1 = 0x5A;
    main_board.dsw1 = 0;
    apply(SDL_SCANCODE_RETURN);
    EXPECT_EQ(*c.flag, c.expected) << c.kind;
    EXPECT_EQ(menu_shown, 0) << c.kind;
    EXPECT_EQ(main_board.dsw1, 0x5A) << c.kind;
    EXPECT_TRUE(exists("vostrelan.ini")) << c.kind;
  }
  // Moving about and changing values closes nothing and writes nothing; the volume reaches the audio.
  std::remove(settings_path);
  menu_open_pause();
  menu_shown = 1;
  menu_show(MENU_SCREEN_PICTURE_AND_SOUND);
  menu_selection = 7;  // VOLUME
  apply(SDL_SCANCODE_LEFT);
  EXPECT_EQ(settings.volume, 90);
  EXPECT_FLOAT_EQ(audio_gain, 0.9f);
  menu_selection = 5;  // FULL SCREEN
  apply(SDL_SCANCODE_RETURN);
  EXPECT_EQ(settings.fullscreen, 1);
  EXPECT_NE(SDL_GetWindowFlags(main_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  EXPECT_EQ(menu_shown, 1);
  EXPECT_FALSE(exists("vostrelan.ini"));
  // A settings file that cannot be written is said with its cause, then why
  // (the two do not fit the bar together), and its path on stderr.
  std::snprintf(settings_path, sizeof settings_path, "%s", folder.file("no-such-folder/vostrelan.ini").c_str());
  menu_open_pause();
  testing::internal::CaptureStderr();
  apply(SDL_SCANCODE_RETURN);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_STREQ(message_text, "SETTINGS NOT WRITTEN");
  EXPECT_STREQ(message_then, "NO SUCH FOLDER");
  char shown[SETTINGS_PATH_SIZE];
  message_path(shown, sizeof shown, settings_path);
  EXPECT_EQ(err.rfind("vostrelan: SETTINGS NOT WRITTEN: NO SUCH FOLDER: " + std::string(shown) + ": ", 0), 0u) << err;
}

TEST_F(MenuActionTest, DeletingAReplayKeepsTheListOpenOnTheNextOne) {
  ASSERT_EQ(platform_make_folder(folder.file("replays").c_str()), 1);
  const char* names[] = {"20260314-210533-board-0095", "20260313-100000-mame-0010", "20260312-090000-mame-0120"};
  for (const char* n : names) {
    write(std::string("replays/") + n + ".inp");
    write(std::string("replays/") + n + ".state");
  }
  replaylist_refresh();
  menu_open_pause();
  menu_shown = 1;
  menu_selection = 5;  // REPLAYS
  apply(SDL_SCANCODE_RETURN);
  ASSERT_EQ(menu_screen, MENU_SCREEN_REPLAYS);
  ASSERT_EQ(menu_count, 6);
  EXPECT_STREQ(menu_items[1].label, "03-14 21:05");
  apply(SDL_SCANCODE_DOWN);
  apply(SDL_SCANCODE_DELETE);
  apply(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(exists(std::string("replays/") + names[1] + ".inp"));
  EXPECT_FALSE(exists(std::string("replays/") + names[1] + ".state"));
  EXPECT_TRUE(exists(std::string("replays/") + names[2] + ".inp"));
  EXPECT_EQ(menu_shown, 1);
  EXPECT_EQ(menu_screen, MENU_SCREEN_REPLAYS);
  ASSERT_EQ(menu_count, 5);
  EXPECT_STREQ(menu_items[menu_selection].label, "03-12 09:00");
  EXPECT_STREQ(message_text, "REPLAY DELETED");
}

// A replay the program may not remove (a folder it can read but not change)
// stays listed, and the message says it was not deleted. Root cannot be kept
// out of a folder, so as root the deletion runs as nobody in a child process.
// On Windows a file that is open, not shared for deleting, cannot be deleted.
TEST_F(MenuActionTest, AReplayThatCannotBeDeletedIsReportedSo) {
  const std::string replays = folder.file("replays");
  ASSERT_EQ(platform_make_folder(replays.c_str()), 1);
  write("replays/20260314-210533-board-0095.inp");
  auto delete_it = [this]() {
    replaylist_refresh();
    menu_open_pause();
    menu_shown = 1;
    menu_selection = 5;  // REPLAYS
    apply(SDL_SCANCODE_RETURN);
    apply(SDL_SCANCODE_DELETE);
    apply(SDL_SCANCODE_RETURN);
    // Why follows on the bar: the folder that cannot be changed, or (Windows) the file held open.
#ifdef _WIN32
    const char* why = "FILE CANNOT BE WRITTEN";
#else
    const char* why = "FOLDER CANNOT BE WRITTEN";
#endif
    return std::strcmp(message_text, "REPLAY NOT DELETED") == 0 && std::strcmp(message_then, why) == 0 &&
           menu_screen == MENU_SCREEN_REPLAYS && menu_count == 4 &&
           std::strcmp(menu_items[menu_selection].label, "03-14 21:05") == 0;
  };
  int failed;
#ifdef _WIN32
  FILE* held = std::fopen(folder.file("replays/20260314-210533-board-0095.inp").c_str(), "rb");
  ASSERT_NE(held, nullptr);
  failed = delete_it() ? 0 : 1;
  std::fclose(held);
#else
  if (getuid() == 0) {
    ASSERT_EQ(chmod(folder.path, 0755), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(delete_it() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    failed = WIFEXITED(status) ? WEXITSTATUS(status) : 3;
  } else {
    ASSERT_EQ(chmod(replays.c_str(), 0555), 0);
    failed = delete_it() ? 0 : 1;
    chmod(replays.c_str(), 0755);
  }
#endif
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(exists("replays/20260314-210533-board-0095.inp"));
}

TEST_F(MenuActionTest, MenuKeyAndPadButtonOpenItAndItsEventsGoToIt) {
  struct Case {
    SDL_Event open;
  } cases[] = {{key(SDL_SCANCODE_F1)}, {key(SDL_SCANCODE_ESCAPE)}, {button(SDL_CONTROLLER_BUTTON_GUIDE)},
               {button(SDL_CONTROLLER_BUTTON_RIGHTSTICK)}};
  for (const Case& c : cases) {
    menu_shown = 0;
    frame_handle_event(&c.open);
    ASSERT_EQ(menu_shown, 1) << c.open.type;
    EXPECT_EQ(menu_screen, MENU_SCREEN_PAUSED);
    EXPECT_EQ(menu_selection, 1);
    // While it is shown, keys are the menu's: F5 saves nothing, DOWN moves.
    SDL_Event f5 = key(SDL_SCANCODE_F5), down = key(SDL_SCANCODE_DOWN);
    frame_handle_event(&f5);
    frame_handle_event(&down);
    EXPECT_EQ(save_requested, 0);
    EXPECT_EQ(menu_selection, 2);
    // Alt+Enter toggles full screen and leaves the menu open.
    SDL_Event alt_enter = key(SDL_SCANCODE_RETURN);
    alt_enter.key.keysym.mod = KMOD_LALT;
    frame_handle_event(&alt_enter);
    EXPECT_EQ(menu_shown, 1);
    // The menu key again closes it as the menu's own BACK, and the settings are written.
    std::remove(settings_path);
    frame_handle_event(&c.open);
    EXPECT_EQ(menu_shown, 0);
    EXPECT_TRUE(exists("vostrelan.ini"));
  }
  EXPECT_EQ(settings.fullscreen, 0);  // toggled four times
  // Other pad buttons do not open it.
  SDL_Event a = button(SDL_CONTROLLER_BUTTON_A);
  frame_handle_event(&a);
  EXPECT_EQ(menu_shown, 0);
}

// A folder the help names is written as the player's system writes it: a
// Windows player keeps states in STATES\, not STATES/.
TEST_F(MenuTest, TheHelpNamesFoldersWithTheSystemsSeparator) {
  struct Case {
    MenuScreen screen;
    uint32_t kind;
    const char* folder;
  } cases[] = {
      {MENU_SCREEN_PRACTICE, ITEM_PRACTICE_AREA, "STATES"},
      {MENU_SCREEN_PAUSED, ITEM_REPLAYS, "REPLAYS"},
      {MENU_SCREEN_GAME_OVER, ITEM_KEEP_REPLAY, "REPLAYS"},
  };
  for (const Case& c : cases) {
    menu_show(c.screen);
    select(c.kind);
    const char *title, *help;
    menu_long_help(&title, &help);
    const std::string text = help ? help : "";
#ifdef _WIN32
    EXPECT_NE(text.find(std::string(c.folder) + "\\"), std::string::npos) << text;
#else
    EXPECT_NE(text.find(std::string(c.folder) + "/"), std::string::npos) << text;
#endif
    EXPECT_EQ(text.find(std::string(c.folder) + (PLATFORM_SEPARATOR == '/' ? "\\" : "/")), std::string::npos) << text;
  }
}

}  // namespace tests::menu_test
