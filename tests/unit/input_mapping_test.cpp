// Input mapping: the keyboard and real SDL game controllers (virtual joysticks
// of SDL's own) onto the board's three active-low input bytes, and the two pad
// slots.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "board/board.h"
#include "services/input.h"
#include "services/settings.h"

namespace tests::input_mapping_test {

namespace {

// Checks how settings turn key presses and pad input into the three bytes for system, player one
// and player two, where a held control reads as a 0 bit. Keyboard cases pass a made-up key array
// straight to input_read_bytes; pad cases use a fixture that starts SDL, attaches virtual
// controllers and opens them into pad_slots. Button and axis changes go to the joystick behind a
// slot and are pumped through SDL before the bytes are read. The last test takes the same path
// through the global settings and main_board.
struct Bytes {
  uint8_t system, p1, p2;
};

// Any open pad also counts in the result, so a Pads test can combine keys with pad input in one
// read.
Bytes read_with_keys(const Settings& s, std::initializer_list<int> pressed) {
  uint8_t keyboard[SDL_NUM_SCANCODES] = {};
  for (int code : pressed) keyboard[code] = 1;
  Bytes b;
  input_read_bytes(&s, keyboard, SDL_NUM_SCANCODES, &b.system, &b.p1, &b.p2);
  return b;
}

Bytes read_without_keys(const Settings& s) { return read_with_keys(s, {}); }

// Each test gets its own SDL session, so virtual devices, device indices and slots don't carry
// over to the next.
class Pads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    settings_set_defaults(&s);
  }
  void TearDown() override {
    // The pads are closed while SDL still runs, because SDL_Quit ends the subsystem their handles
    // belong to.
    input_close_all_pads();
    SDL_Quit();
  }
  // Plugs in a virtual controller and returns its device index.
  int attach() {
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
  }
  // Goes through the open controller in the slot, so input_open_pad must have filled that slot
  // first.
  SDL_Joystick* joystick(int slot) { return SDL_GameControllerGetJoystick(pad_slots[slot]); }
  // A button stays down until it is released with down = false, so presses add up within a test.
  // The update makes SDL take the virtual state over; without it a read would still see the old
  // one.
  void press(int slot, SDL_GameControllerButton button, bool down = true) {
    SDL_JoystickSetVirtualButton(joystick(slot), button, down ? 1 : 0);
    SDL_GameControllerUpdate();
  }
  // Sets what the controller reports for an axis. A trigger's raw range of the virtual joystick
  // (-32768..32767) reaches the controller as 0..32767, about half of it.
  void move(int slot, SDL_GameControllerAxis axis, int value) {
    bool trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    // For a trigger, 0 becomes raw -32767, 16384 becomes 1 and 32767 stays 32767.
    SDL_JoystickSetVirtualAxis(joystick(slot), axis, (Sint16)(trigger ? 2 * value - 32767 : value));
    SDL_GameControllerUpdate();
    // Proves the exact reading arrived, since the threshold tests depend on single steps. A
    // failure here leaves only this helper, not the calling test.
    ASSERT_EQ(SDL_GameControllerGetAxis(pad_slots[slot], axis), value);
  }
  Settings s;
};

TEST(InputKeyboard, TableOfKeysAndBytes) {
  Settings s;
  settings_set_defaults(&s);
  Settings doubled = s;
  doubled.keys[CONTROL_JUMP][2] = SDL_SCANCODE_Z;  // Z is also attack's
  // Rows list system, p1, p2. Up with left gives p1 0xF7: only up's bit 0x08 is low, as a vertical
  // direction suppresses the horizontal ones. Opposite directions both pass: left and right clear
  // 0x02 and 0x01, giving 0xFC.
  const struct {
    const Settings* settings;
    std::vector<int> keys;
    Bytes expected;
  } cases[] = {
      {&s, {}, {0xFF, 0xFF, 0xFF}},
      {&s, {SDL_SCANCODE_UP}, {0xFF, 0xF7, 0xFF}},
      {&s, {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT}, {0xFF, 0xF7, 0xFF}},
      {&s, {SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT}, {0xFF, 0xFB, 0xFF}},
      {&s, {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}, {0xFF, 0xFC, 0xFF}},
      {&s, {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}, {0xFF, 0xF3, 0xFF}},
      {&s, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_X}, {0xFF, 0xCF, 0xFF}},
      {&s, {SDL_SCANCODE_Z}, {0xFF, 0xEF, 0xFF}},
      {&doubled, {SDL_SCANCODE_Z}, {0xFF, 0xCF, 0xFF}},
      {&s, {SDL_SCANCODE_1}, {0xFE, 0xFF, 0xFF}},
      {&s, {SDL_SCANCODE_2}, {0xFD, 0xFF, 0xFF}},
      {&s, {SDL_SCANCODE_9}, {0xDF, 0xFF, 0xFF}},
      {&s, {SDL_SCANCODE_5}, {0xBF, 0xFF, 0xFF}},
      {&s, {SDL_SCANCODE_6}, {0x7F, 0xFF, 0xFF}},
      {&s, {SDL_SCANCODE_R, SDL_SCANCODE_D}, {0xFF, 0xFF, 0xF7}},
      {&s, {SDL_SCANCODE_D, SDL_SCANCODE_G}, {0xFF, 0xFF, 0xFC}},
      {&s, {SDL_SCANCODE_F, SDL_SCANCODE_A, SDL_SCANCODE_S}, {0xFF, 0xFF, 0xCB}},
      // Window keys and unbound keys reach no byte.
      {&s, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_F3, SDL_SCANCODE_Q}, {0xFF, 0xFF, 0xFF}},
  };
  int row = 0;
  for (const auto& c : cases) {
    uint8_t keyboard[SDL_NUM_SCANCODES] = {};
    for (int code : c.keys) keyboard[code] = 1;
    Bytes b;
    input_read_bytes(c.settings, keyboard, SDL_NUM_SCANCODES, &b.system, &b.p1, &b.p2);
    EXPECT_EQ(b.system, c.expected.system) << "case " << row;
    EXPECT_EQ(b.p1, c.expected.p1) << "case " << row;
    EXPECT_EQ(b.p2, c.expected.p2) << "case " << row;
    row++;
  }
  // A scancode beyond the keyboard state SDL gave is not read.
  Settings far = s;
  // The index lies past the array's SDL_NUM_SCANCODES entries, so the count passed along has to
  // stop the read.
  far.keys[CONTROL_UP][1] = SDL_NUM_SCANCODES + 5;
  EXPECT_EQ(read_without_keys(far).p1, 0xFF);
}

TEST_F(Pads, TheSameControllerIsOpenedOnceAndAThirdWaitsForAFreeSlot) {
  int first = attach();
  input_open_pad(first);
  input_open_pad(first);  // reported again by its device-added event
  ASSERT_NE(pad_slots[0], nullptr);
  EXPECT_EQ(pad_slots[1], nullptr);
  int second = attach();
  input_open_pad(second);
  ASSERT_NE(pad_slots[1], nullptr);
  // Instance ids identify a controller for as long as it is attached, whichever slot holds it, so
  // they show who sits where.
  SDL_JoystickID first_id = SDL_JoystickInstanceID(joystick(0));
  SDL_JoystickID second_id = SDL_JoystickInstanceID(joystick(1));
  int third = attach();
  input_open_pad(third);
  EXPECT_EQ(SDL_JoystickInstanceID(joystick(0)), first_id);
  EXPECT_EQ(SDL_JoystickInstanceID(joystick(1)), second_id);

  // The first one goes: slot 0 stays empty, the second keeps slot 1.
  EXPECT_EQ(input_close_pad(first_id), 1);
  // The return value tells whether a slot held that id; the second call finds none.
  EXPECT_EQ(input_close_pad(first_id), 0);
  EXPECT_EQ(pad_slots[0], nullptr);
  EXPECT_EQ(SDL_JoystickInstanceID(joystick(1)), second_id);
  // The waiting controller comes in with the next device-added event.
  input_open_pad(third);
  ASSERT_NE(pad_slots[0], nullptr);
  EXPECT_NE(SDL_JoystickInstanceID(joystick(0)), first_id);
  EXPECT_NE(SDL_JoystickInstanceID(joystick(0)), second_id);
}

TEST_F(Pads, ButtonsOfEachSlotReachTheirOwnPlayerAndOnlySlotZeroCoins) {
  input_open_pad(attach());
  input_open_pad(attach());
  ASSERT_NE(pad_slots[1], nullptr);
  // With service on Y, slot 1 pressing Y as well must leave system bit 0x20 high.
  s.pads[CONTROL_SERVICE][0] = {PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_Y};

  press(1, SDL_CONTROLLER_BUTTON_Y);
  press(1, SDL_CONTROLLER_BUTTON_BACK);
  press(1, SDL_CONTROLLER_BUTTON_START);
  press(1, SDL_CONTROLLER_BUTTON_DPAD_UP);
  press(1, SDL_CONTROLLER_BUTTON_X);
  Bytes b = read_without_keys(s);
  EXPECT_EQ(b.system, 0xFF);
  EXPECT_EQ(b.p1, 0xFF);
  // Up (0x08) and attack (0x10) are low: 0xFF - 0x18 = 0xE7.
  EXPECT_EQ(b.p2, 0xE7);

  press(0, SDL_CONTROLLER_BUTTON_Y);
  press(0, SDL_CONTROLLER_BUTTON_BACK);
  press(0, SDL_CONTROLLER_BUTTON_START);
  press(0, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
  press(0, SDL_CONTROLLER_BUTTON_A);
  b = read_without_keys(s);
  // Start (0x01), service (0x20) and coin (0x40) are low: 0xFF - 0x61 = 0x9E.
  EXPECT_EQ(b.system, 0x9E);
  // Left (0x02) and jump (0x20) are low. Player two's byte below is unchanged because slot 1's
  // buttons are still held.
  EXPECT_EQ(b.p1, 0xDD);
  EXPECT_EQ(b.p2, 0xE7);

  // The keyboard and the pad together.
  b = read_with_keys(s, {SDL_SCANCODE_DOWN});
  EXPECT_EQ(b.p1, 0xDB);  // down wins over the pad's left
}

TEST_F(Pads, StickDeadZoneAtItsEnds) {
  input_open_pad(attach());
  input_open_pad(attach());
  // The limit is the percentage of 32767 rounded down: 5% is 1638.35, so 1638 is still ignored and
  // 1639 counts.
  const struct {
    int dead_zone;
    int inside;  // the farthest reading that does not count
  } zones[] = {{50, 16383}, {5, 1638}, {95, 31128}};
  for (const auto& z : zones) {
    s.stick_dead_zone = z.dead_zone;
    move(0, SDL_CONTROLLER_AXIS_LEFTX, -z.inside);
    move(1, SDL_CONTROLLER_AXIS_LEFTY, z.inside);
    Bytes b = read_without_keys(s);
    EXPECT_EQ(b.p1, 0xFF) << z.dead_zone;
    EXPECT_EQ(b.p2, 0xFF) << z.dead_zone;
    // One step further out on either side of the centre must count.
    move(0, SDL_CONTROLLER_AXIS_LEFTX, -z.inside - 1);
    move(1, SDL_CONTROLLER_AXIS_LEFTY, z.inside + 1);
    b = read_without_keys(s);
    EXPECT_EQ(b.p1, 0xFD) << z.dead_zone;  // left
    EXPECT_EQ(b.p2, 0xFB) << z.dead_zone;  // down
    move(0, SDL_CONTROLLER_AXIS_LEFTX, z.inside + 1);
    move(0, SDL_CONTROLLER_AXIS_LEFTY, -z.inside - 1);
    move(1, SDL_CONTROLLER_AXIS_LEFTY, 0);
    move(1, SDL_CONTROLLER_AXIS_LEFTX, z.inside + 1);
    b = read_without_keys(s);
    EXPECT_EQ(b.p1, 0xF7) << z.dead_zone;  // up and right: up wins
    EXPECT_EQ(b.p2, 0xFE) << z.dead_zone;  // right
    // Centre the sticks before the next zone: a leftover 16384 from the 50% round would count as a
    // direction at 5%.
    move(0, SDL_CONTROLLER_AXIS_LEFTX, 0);
    move(0, SDL_CONTROLLER_AXIS_LEFTY, 0);
    move(1, SDL_CONTROLLER_AXIS_LEFTX, 0);
  }
  // With the stick switched off, even full deflection must do nothing.
  s.left_stick = 0;
  move(0, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  EXPECT_EQ(read_without_keys(s).p1, 0xFF);
}

TEST_F(Pads, TriggerCountsFromMoreThanHalfPressed) {
  input_open_pad(attach());
  s.pads[CONTROL_JUMP][1] = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
  s.pads[CONTROL_COIN2][0] = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERLEFT};
  // The edge lies between 16384 and 16385, for a player control and a system control alike.
  const struct {
    int reading;
    bool held;
  } cases[] = {{0, false}, {16384, false}, {16385, true}, {17000, true}, {32767, true}};
  for (const auto& c : cases) {
    move(0, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.reading);
    move(0, SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.reading);
    Bytes b = read_without_keys(s);
    EXPECT_EQ(b.p1, c.held ? 0xDF : 0xFF) << c.reading;
    EXPECT_EQ(b.system, c.held ? 0x7F : 0xFF) << c.reading;
    PadBinding binding = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    // The single-binding query must agree with the byte mapping on the same reading.
    EXPECT_EQ(input_pad_binding_down(pad_slots[0], binding), c.held) << c.reading;
  }
  EXPECT_FALSE(input_pad_binding_down(pad_slots[0], PadBinding{PAD_KIND_NONE, 0}));
}

TEST_F(Pads, ReadLiveStoresTheBytesInTheBoard) {
  input_open_pad(attach());
  press(0, SDL_CONTROLLER_BUTTON_START);
  press(0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  // input_read_live takes no settings, so the fixture's copy goes into the global one first.
  settings = s;
  // Zero would mean everything held, so the 0xFF expected in p2 shows that the byte was really
  // written.
  main_board.system = main_board.p1 = main_board.p2 = 0;
  input_read_live();
  EXPECT_EQ(main_board.system, 0xFE);
  EXPECT_EQ(main_board.p1, 0xFE);
  EXPECT_EQ(main_board.p2, 0xFF);
}

}  // namespace

}  // namespace tests::input_mapping_test
