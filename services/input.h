// Input: the keyboard and up to two game controllers driving the board's three
// input bytes (`main_board.system`, `p1`, `p2`, active low: 0 = pressed).
// Owns the two pad slots. The game reads the controls by polling once a frame
// (`input_read_live`), through the bindings of the settings record; the
// bindings' types (`GameControl`, `WindowKey`, `PadBinding`) live here so the
// settings, the events and the menu share them.
//
// Slot 0 serves player 1, the coins, the starts and the service switch
// (controls 0-10); slot 1 serves the p2_ controls (11-16). A controller keeps
// its slot until it is removed; a pad in slot 1 never moves to slot 0.
#pragma once
#include <SDL.h>
#include <cstdint>

struct Settings;

// The 17 game controls in their fixed order; also the settings file's key names.
enum GameControl : int32_t {
  CONTROL_UP,
  CONTROL_DOWN,
  CONTROL_LEFT,
  CONTROL_RIGHT,
  CONTROL_ATTACK,
  CONTROL_JUMP,
  CONTROL_START1,
  CONTROL_START2,
  CONTROL_COIN1,
  CONTROL_COIN2,
  CONTROL_SERVICE,
  CONTROL_P2_UP,
  CONTROL_P2_DOWN,
  CONTROL_P2_LEFT,
  CONTROL_P2_RIGHT,
  CONTROL_P2_ATTACK,
  CONTROL_P2_JUMP,
  CONTROL_COUNT
};
// The last control that pad slot 0 serves; the rest are slot 1's.
constexpr int32_t CONTROL_LAST_OF_SLOT0 = CONTROL_SERVICE;

// The 9 window keys in their fixed order; key rows 17 + k of the settings.
enum WindowKey : int32_t {
  WINDOW_KEY_RESET,
  WINDOW_KEY_PAUSE,
  WINDOW_KEY_FULLSCREEN,
  WINDOW_KEY_QUIT,
  WINDOW_KEY_MENU,
  WINDOW_KEY_RECORD,
  WINDOW_KEY_SAVE_STATE,
  WINDOW_KEY_LOAD_STATE,
  WINDOW_KEY_STATE_SLOT,
  WINDOW_KEY_COUNT
};

constexpr int32_t MAX_BINDINGS = 4;  // keys or pad bindings a control holds
constexpr int32_t KEY_ROWS = int32_t{CONTROL_COUNT} + int32_t{WINDOW_KEY_COUNT};  // 26
constexpr int32_t KEY_ROW_WINDOW = CONTROL_COUNT;  // row of window key 0
constexpr int32_t PAD_MENU = CONTROL_COUNT;        // pad row of the menu buttons
constexpr int32_t PAD_ROWS = PAD_MENU + 1;         // 18

// What a pad binding is.
constexpr int32_t PAD_KIND_NONE = 0;
constexpr int32_t PAD_KIND_BUTTON = 1;  // index: an SDL_GameControllerButton
constexpr int32_t PAD_KIND_AXIS = 2;    // index: SDL_CONTROLLER_AXIS_TRIGGERLEFT or _TRIGGERRIGHT

// One controller binding of a control or of the menu.
struct PadBinding {
  int32_t kind;   // PAD_KIND_*
  int32_t index;  // the button or the trigger axis
};

// Bits of the input bytes (active low; bits 2-4 of system and 6-7 of p1/p2 stay 1).
constexpr uint8_t SYSTEM_START1 = 0x01;
constexpr uint8_t SYSTEM_START2 = 0x02;
constexpr uint8_t SYSTEM_SERVICE = 0x20;
constexpr uint8_t SYSTEM_COIN1 = 0x40;
constexpr uint8_t SYSTEM_COIN2 = 0x80;
constexpr uint8_t PLAYER_RIGHT = 0x01;
constexpr uint8_t PLAYER_LEFT = 0x02;
constexpr uint8_t PLAYER_DOWN = 0x04;
constexpr uint8_t PLAYER_UP = 0x08;
constexpr uint8_t PLAYER_ATTACK = 0x10;
constexpr uint8_t PLAYER_JUMP = 0x20;

// A trigger (or any axis binding) counts as held above this reading.
constexpr int32_t PAD_AXIS_THRESHOLD = 16384;

constexpr int32_t PAD_SLOT_COUNT = 2;
// The two game controllers, NULL when a slot is empty.
extern SDL_GameController* pad_slots[PAD_SLOT_COUNT];

// Builds system, p1 and p2 from the keyboard and the pads and stores them in main_board.
void input_read_live();
// The same from a given keyboard state (key_count entries indexed by scancode) and the given settings.
void input_read_bytes(const Settings* s, const uint8_t* keyboard, int key_count, uint8_t* system,
                      uint8_t* p1, uint8_t* p2);
// Opens device index into the first free pad slot when it is a game controller not yet open.
void input_open_pad(int device_index);
// Closes and empties the slot holding the controller of this joystick instance id; 1 when one did.
int input_close_pad(SDL_JoystickID instance_id);
// Closes both pad slots.
void input_close_all_pads();
// True when the binding's button is held, or its axis reads more than PAD_AXIS_THRESHOLD.
bool input_pad_binding_down(SDL_GameController* pad, PadBinding binding);
