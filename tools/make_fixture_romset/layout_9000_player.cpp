// The fixture's tables for the player's logic, the thrown weapons and the
// velocity-table mover of 0x9000-0x9FFF: animation tables, the player's steps
// and velocities, the jump's sub-states, the weapon kinds' state tables and
// flight data, the throw's tables and the object routines' tables.
//
// Animation data: a frame-sequence address always points into a stretch
// filled with one byte whose word points back into the stretch and whose bit 7
// is set, so that step_animation, whatever the frame size of the type, only
// ever follows links that stay inside the stretch.
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

namespace {

void put_word(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

// The player's frames 0x958E-0x9755: the walking pairs' table (0x958E), the
// throw's three-level table (0x964A), the jump's tables (0x96D6 sideways,
// 0x9702 straight up) and the facing pairs at 0x9730; everything else the
// byte 0x96, so the frame 0x9596 the area start shows is in the stretch too.
// Frame addresses: 0x9600 + 4 k for the walking, climbing and throwing frames,
// 0x9670 + 4 k for the jump's.
void fill_player_frames(uint8_t* out, uint32_t length) {
  constexpr uint16_t BASE = 0x958E;
  std::memset(out, 0x96, length);
  auto word = [&](uint16_t address, uint16_t value) { put_word(out + (address - BASE), value); };
  word(0x958E, 0x9730);  // walking pairs by animation set
  word(0x9590, 0x9734);
  word(0x964A, 0x964E);  // throw: by animation set, then facing, then crouch
  word(0x964C, 0x9652);
  for (uint16_t k = 0; k < 4; k++) word(static_cast<uint16_t>(0x964E + 2 * k), static_cast<uint16_t>(0x9656 + 4 * k));
  for (uint16_t k = 0; k < 8; k++) word(static_cast<uint16_t>(0x9656 + 2 * k), static_cast<uint16_t>(0x9628 + 4 * k));
  word(0x96D6, 0x9738);  // sideways jump pairs by animation set
  word(0x96D8, 0x973C);
  word(0x9702, 0x9740);  // straight-up jump pairs
  word(0x9704, 0x9744);
  const uint16_t pairs[12] = {0x9600, 0x9604, 0x9608, 0x960C, 0x9670, 0x9674,
                              0x9678, 0x967C, 0x9680, 0x9684, 0x9688, 0x968C};
  for (uint16_t k = 0; k < 12; k++) word(static_cast<uint16_t>(0x9730 + 2 * k), pairs[k]);
}

// The weapons' end frames 0x9D30-0x9DB6: the byte 0x9D, with the kinds'
// launch pairs at 0x9D80.
void fill_weapon_frames(uint8_t* out, uint32_t length) {
  constexpr uint16_t BASE = 0x9D30;
  std::memset(out, 0x9D, length);
  const uint16_t pairs[6] = {0x9D50, 0x9D54, 0x9D58, 0x9D5C, 0x9D64, 0x9D68};
  for (uint16_t k = 0; k < 6; k++) put_word(out + (0x9D80 - BASE) + 2 * k, pairs[k]);
}

// Velocity tables of the object routines (bank 4 from 0x47A6, 17 entries of
// 4 bytes each, one per direction 0-16): an entry {x step, y step}; the
// carrier cruises in direction 1 (toward larger x) or 9, at its rank band's
// speed. Its U-turn passes through directions 2-8 or 10-16 and moves it all
// the while, and in each of those the fixture sweeps it 16 pixels a frame
// toward larger x: however the view follows the player meanwhile (2 pixels
// a frame at most; the sweep outruns up to 5), a turn begun in direction 1
// within 255 pixels of the player, who stands in the view, ends right of the
// view's left half, so end_u_turn never restarts a turn that ends in
// direction 9. Restarts alternate between direction 9 in the left half and
// direction 1 elsewhere, so a turn restarts once at most (one begun in
// direction 9 always does): a second restart would take the U-turn's
// sub-state past the 8 handler words at 0x4942 into the turn frames by
// direction that follow them.
constexpr uint32_t OBJECT_VELOCITY_TABLE = 4 * 17;

void fill_object_velocity_tables(uint8_t* out, uint32_t length) {
  std::memset(out, 0, length);
  const uint16_t steps[4][4] = {
      {0x0100, 0x0000, 0xFF00, 0x0000},
      {0x0180, 0x0000, 0xFE80, 0x0000},
      {0x0200, 0x0040, 0xFE00, 0x0040},
      {0x0080, 0xFFC0, 0xFF80, 0xFFC0},
  };
  constexpr uint16_t TURN_SWEEP = 0x1000;
  for (uint32_t t = 0; t < 4; t++) {
    uint8_t* table = out + OBJECT_VELOCITY_TABLE * t;
    for (uint32_t direction = 2; direction <= 16; direction++)
      if (direction != 9) put_word(table + 4 * direction, TURN_SWEEP);
    put_word(table + 4, steps[t][0]);
    put_word(table + 6, steps[t][1]);
    put_word(table + 36, steps[t][2]);
    put_word(table + 38, steps[t][3]);
  }
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_9000_player[] = {
    // Ladders: the climb-over frames (0x91F7 at counts 0 and 10, 0x91FB at 10
    // and 17) and the climbing frames, each by animation set.
    {"climb-over frames", FIXTURE_MAIN, 0x91F7, "96109614" "9618961C", 0, nullptr},
    {"climbing frames", FIXTURE_MAIN, 0x922F, "96209624", 0, nullptr},
    // The ladder step (up, down), the walking steps (right 1.25, left 1.25
    // pixels), the motion record (x acceleration 1/128, gravity 1/8 pixel) and
    // the resting velocities (x 1.5, y 3 pixels a frame).
    {"ladder steps", FIXTURE_MAIN, 0x93B2, "0100FF00", 0, nullptr},
    {"walking steps", FIXTURE_MAIN, 0x93B6, "0140FEC0", 0, nullptr},
    {"player motion record", FIXTURE_MAIN, 0x93BA, "00000200" "00002000", 0, nullptr},
    {"player resting velocity", FIXTURE_MAIN, 0x93C2, "00018000" "00030000", 0, nullptr},
    {"jump sub-states: start, rise, descent", FIXTURE_MAIN, 0x93DF, "9415942B946A", 0, nullptr},
    {"player frames", FIXTURE_MAIN, 0x958E, nullptr, 0x9756 - 0x958E, fill_player_frames},
    // Standing pairs, the crouch's idle steps, crouching pairs; the hit's
    // tables of the same block (0x990B two-level, 0x9943 a pair).
    {"standing frames", FIXTURE_MAIN, 0x989F, "98A398A7" "96909694" "9698969C", 0, nullptr},
    {"crouch idle steps", FIXTURE_MAIN, 0x98EC, "98F098F7", 0, nullptr},
    {"crouching and hit frames", FIXTURE_MAIN, 0x9907, "9947994B" "994F9953", 0, nullptr},
    {"hit pair and crouching pairs", FIXTURE_MAIN, 0x9943,
     "96B096B4" "96A096A4" "96A896AC" "96B896BC" "96C096C4", 0, nullptr},

    // Weapon kinds 0-5 (torch, lance, axe, shield, dagger, piece): their state
    // tables {launch, flight, end, release}; the flight and end sub-states,
    // each timed end (0x9D0E) followed by its countdown (0x9D17); unused
    // sub-state words name an RTS.
    {"weapon_kind_table", FIXTURE_MAIN, 0x9AFE, "9B0A9CFA9C979C399B0A9C41", 0, nullptr},
    {"torch and dagger states", FIXTURE_MAIN, 0x9B0A, "9B129B289BDB9CF1", 0, nullptr},
    {"range, fall, landing, burn", FIXTURE_MAIN, 0x9B2E, "9B3A9B719B7A9D0E9D179CF9", 0, nullptr},
    {"end: burst, countdowns, release", FIXTURE_MAIN, 0x9BE1, "9BF39BA89BB59BD29CF9", 0, nullptr},
    {"weapon keeps its type", FIXTURE_MAIN, 0x9C20, "0100010000", 0, nullptr},
    {"weapon burst pair", FIXTURE_MAIN, 0x9C35, "9D409D48", 0, nullptr},
    {"shield and piece states", FIXTURE_MAIN, 0x9C39, "9B129D029BDB9CF1" "9C9F9CDB9ED49EDE", 0, nullptr},
    {"weapon frames 0x9C49", FIXTURE_MAIN, 0x9C49, "9D9D9D9D9D9D9D9D", 0, nullptr},
    {"weapon ranges", FIXTURE_MAIN, 0x9C51, "304028385000", 0, nullptr},
    {"weapon fall velocity", FIXTURE_MAIN, 0x9C57, "00020000" "00004000", 0, nullptr},
    {"weapon fall motion", FIXTURE_MAIN, 0x9C5F, "00000800" "00003000", 0, nullptr},
    {"weapon velocity tables by kind", FIXTURE_MAIN, 0x9C67, "9C6F9C779C7F9C6F9C779C7F", 0, nullptr},
    {"weapon velocity entries", FIXTURE_MAIN, 0x9C73,
     "02000000" "FE000000" "03000000" "FD000000" "02800040" "FD800040", 0, nullptr},
    {"weapon frame pairs by kind", FIXTURE_MAIN, 0x9C8B, "9D809D849D889D809D849D88", 0, nullptr},
    {"axe states", FIXTURE_MAIN, 0x9C97, "9C9F9CDB9BDB9CF1", 0, nullptr},
    {"lance flight", FIXTURE_MAIN, 0x9CCF, "9B3A9D0E9D179CF99CF99CF9", 0, nullptr},
    {"axe and piece flight", FIXTURE_MAIN, 0x9CE1, "9B719CE99D0E9D17", 0, nullptr},
    {"lance states", FIXTURE_MAIN, 0x9CFA, "9B129CC99BDB9CF1", 0, nullptr},
    {"shield flight", FIXTURE_MAIN, 0x9D08, "9B3A9D0E9D17", 0, nullptr},
    {"weapon frames", FIXTURE_MAIN, 0x9D30, nullptr, 0x9DB7 - 0x9D30, fill_weapon_frames},
    // The throw: y offset standing, crouching; slots by weapon; the pieces'
    // end sub-states.
    {"thrown weapon y offsets", FIXTURE_MAIN, 0x9DF7, "1004", 0, nullptr},
    {"slots by weapon", FIXTURE_MAIN, 0x9E0F, "0201030104", 0, nullptr},
    {"piece end", FIXTURE_MAIN, 0x9EDA, "9EDE9EDE", 0, nullptr},

    // The object routines: state and sub-state tables (the object is the
    // carrier: state 1 its modes, 2 the hit's removal steps, 3 the release),
    // the entry step's and the script's third-level tables, two data blocks {type, X+13, frame,
    // then the object's own bytes} and the blocks by direction.
    {"object script blocks", FIXTURE_MAIN, 0x9EE4, "0205969001020304" "030A969405060708", 0, nullptr},
    {"object states", FIXTURE_MAIN, 0x9F49, "9F51A039A25BA285", 0, nullptr},
    {"object set-up sub-states", FIXTURE_MAIN, 0x9F57, "9F5F9FB39FB39FB3", 0, nullptr},
    {"object entry steps", FIXTURE_MAIN, 0x9FBB, "9FBF9FC7", 0, nullptr},
    {"object script steps", FIXTURE_MAIN, 0x9FED, "9FF1A008", 0, nullptr},
    {"object frames by direction", FIXTURE_BANK4, 0x476E,
     "9600960896109618962096289630963896409648", 0, nullptr},
    {"object velocity tables by rank band", FIXTURE_BANK4, 0x4796,
     "47A647EA" "47EA482E" "482E4872" "487247A6", 0, nullptr},
    {"object velocity tables", FIXTURE_BANK4, 0x47A6, nullptr, 4 * OBJECT_VELOCITY_TABLE, fill_object_velocity_tables},
};
// clang-format on
const size_t fixture_block_count_9000_player =
    sizeof fixture_blocks_9000_player / sizeof fixture_blocks_9000_player[0];
