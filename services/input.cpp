// Input mapping: the keyboard, the pads' bindings and the left sticks onto the
// board's three active-low input bytes.
#include "services/input.h"

#include "board/board.h"
#include "services/settings.h"

// A null entry is a free slot. The pads held here are opened by input_open_pad and stay open until
// one of the close functions releases them.
SDL_GameController* pad_slots[PAD_SLOT_COUNT];

namespace {

constexpr int32_t STICK_TRAVEL = 32767;

// The bit each control clears in its input byte (0 = none), by GameControl.
constexpr uint8_t CONTROL_BITS[CONTROL_COUNT] = {
    PLAYER_UP,     PLAYER_DOWN,   PLAYER_LEFT,  PLAYER_RIGHT,   PLAYER_ATTACK, PLAYER_JUMP,
    SYSTEM_START1, SYSTEM_START2, SYSTEM_COIN1, SYSTEM_COIN2,   SYSTEM_SERVICE, PLAYER_UP,
    PLAYER_DOWN,   PLAYER_LEFT,   PLAYER_RIGHT, PLAYER_ATTACK,  PLAYER_JUMP};

// The instance id stays with a pad while it is connected, whereas a device index can shift as
// others come and go.
SDL_JoystickID pad_instance_id(SDL_GameController* pad) {
  return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

// One player's byte from its six controls, starting at `up` in GameControl order. A vertical
// direction wins over a horizontal one, so a diagonal reaches the board as up or down alone.
uint8_t player_byte(const bool* held, int up) {
  bool vertical = held[up + 0] || held[up + 1];
  uint8_t byte = 0xFF;
  for (int i = 0; i < 6; i++) {
    bool horizontal = i == 2 || i == 3;
    // The bits are active low, so a held control clears its own. With up and right held only the
    // up bit is cleared.
    if (held[up + i] && !(horizontal && vertical)) byte &= (uint8_t)~CONTROL_BITS[up + i];
  }
  return byte;
}

}  // namespace

// The binding's kind decides whether its index names a button or an axis. An axis counts as down
// only above the threshold; a missing pad or another kind is never down.
bool input_pad_binding_down(SDL_GameController* pad, PadBinding binding) {
  if (!pad) return false;
  if (binding.kind == PAD_KIND_BUTTON) {
    return SDL_GameControllerGetButton(pad, (SDL_GameControllerButton)binding.index) != 0;
  }
  if (binding.kind == PAD_KIND_AXIS) {
    return SDL_GameControllerGetAxis(pad, (SDL_GameControllerAxis)binding.index) >
           PAD_AXIS_THRESHOLD;
  }
  return false;
}

// Keys, pad bindings and sticks all set flags in one held array before a byte is built, so any
// source can hold a control and none can release what another holds.
void input_read_bytes(const Settings* s, const uint8_t* keyboard, int key_count, uint8_t* system,
                      uint8_t* p1, uint8_t* p2) {
  bool held[CONTROL_COUNT] = {};
  for (int i = 0; i < CONTROL_COUNT; i++) {
    for (int b = 0; b < MAX_BINDINGS; b++) {
      int32_t key = s->keys[i][b];
      // The bounds come first because a stored key code outside the keyboard array must not index
      // it; zero and below count as unbound.
      if (key > 0 && key < key_count && keyboard[key]) held[i] = true;
    }
    SDL_GameController* pad = pad_slots[i <= CONTROL_LAST_OF_SLOT0 ? 0 : 1];
    if (!pad) continue;
    for (int b = 0; b < MAX_BINDINGS; b++) {
      if (input_pad_binding_down(pad, s->pads[i][b])) held[i] = true;
    }
  }
  if (s->left_stick) {
    // The dead zone is a percentage of full travel: 25 gives 8191, and the stick must pass that
    // value, not just reach it.
    int32_t t = s->stick_dead_zone * STICK_TRAVEL / 100;
    const int first_control[PAD_SLOT_COUNT] = {CONTROL_UP, CONTROL_P2_UP};
    for (int slot = 0; slot < PAD_SLOT_COUNT; slot++) {
      SDL_GameController* pad = pad_slots[slot];
      if (!pad) continue;
      int32_t x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
      int32_t y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
      // Indexing from the first control relies on the four directions being consecutive in
      // GameControl. SDL's y axis is negative upwards.
      bool* dir = held + first_control[slot];  // up, down, left, right
      if (y < -t) dir[0] = true;
      if (y > t) dir[1] = true;
      if (x < -t) dir[2] = true;
      if (x > t) dir[3] = true;
    }
  }
  uint8_t sys = 0xFF;
  for (int i = CONTROL_START1; i <= CONTROL_SERVICE; i++) {
    if (held[i]) sys &= (uint8_t)~CONTROL_BITS[i];
  }
  *system = sys;
  *p1 = player_byte(held, CONTROL_UP);
  *p2 = player_byte(held, CONTROL_P2_UP);
}

void input_read_live() {
  int key_count = 0;
  const uint8_t* keyboard = SDL_GetKeyboardState(&key_count);
  input_read_bytes(&settings, keyboard, key_count, &main_board.system, &main_board.p1,
                   &main_board.p2);
}

void input_open_pad(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  for (SDL_GameController* pad : pad_slots) {
    // A pad already in a slot is left alone, so a repeated report of the same device cannot fill
    // both slots.
    if (pad && pad_instance_id(pad) == id) return;
  }
  // Takes the first free slot; with none free the pad is not opened. A failed open stores null,
  // which leaves the slot free.
  for (SDL_GameController*& pad : pad_slots) {
    if (!pad) {
      pad = SDL_GameControllerOpen(device_index);
      return;
    }
  }
}

// Returns 1 when a slot held this pad, else 0. The other pad keeps its slot, so its player does
// not change.
int input_close_pad(SDL_JoystickID instance_id) {
  int closed = 0;
  for (SDL_GameController*& pad : pad_slots) {
    if (pad && pad_instance_id(pad) == instance_id) {
      SDL_GameControllerClose(pad);
      pad = nullptr;
      closed = 1;
    }
  }
  return closed;
}

void input_close_all_pads() {
  for (SDL_GameController*& pad : pad_slots) {
    if (pad) SDL_GameControllerClose(pad);
    // Cleared so that no later read uses a closed pad and input_open_pad can fill the slot again.
    pad = nullptr;
  }
}
