// The fixture's tables for the object routines of 0xC000-0xCFFF: the flyers'
// speed and length tables, the state tables of the frame holds, the blinking
// shooter and the hopping object, their animation sequences, and the bank-4
// wave profile shared by the swoop and the leap.
#include <cmath>

#include "tools/make_fixture_romset/fixture.h"

namespace {

// The wave profile (bank 4 0x4140, 256 bytes by phase): half a sine from 0 up
// to 127 and back, so that the doubled byte stays below 256.
void fill_wave_profile(uint8_t* out, uint32_t length) {
  const double pi = std::acos(-1.0);
  for (uint32_t phase = 0; phase < length; phase++)
    out[phase] = static_cast<uint8_t>(std::lround(127.0 * std::sin(pi * phase / 256.0)));
}

// Straight flight (0xC04E): 16 directions of 2 pixels a frame.
void fill_straight_flight(uint8_t* out, uint32_t length) { fixture_fill_direction_velocities(out, length, 0x200); }

// The leap's speed fractions (bank 4 0x509B) by remainder 0-20: r / 21 of a
// pixel in 1/256.
void fill_leap_fractions(uint8_t* out, uint32_t length) {
  for (uint32_t r = 0; r < length; r++) out[r] = static_cast<uint8_t>(r * 256 / 21);
}

}  // namespace

// An animation sequence here is frames of 3 bytes {2 picture bytes, the next
// frame's timer}; a timer with bit 7 set ends the sequence with the word of
// the frame it goes back to.
// clang-format off
const FixtureBlock fixture_blocks_c000[] = {
    {"wave profile", FIXTURE_BANK4, 0x4140, nullptr, 256, fill_wave_profile},
    // The swoop's late speed tables by speed class: the return-move and the
    // timed-move speed words.
    {"swoop late speeds", FIXTURE_BANK4, 0x4ECB, "C1B7C1B7C207C207", 0, nullptr},
    // The hovering flyer's sequences by direction and the blinking shooter's
    // two sets: the hopping object's dormant and emergence sequences.
    {"flyer sequences", FIXTURE_BANK4, 0x4E27,
     "CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80CB80", 0, nullptr},
    {"blinker sequences", FIXTURE_BANK4, 0x4EF3, "CB80CB80CC10CC10", 0, nullptr},
    {"leap speed fractions", FIXTURE_BANK4, 0x509B, nullptr, 21, fill_leap_fractions},
    {"leap sequence", FIXTURE_BANK4, 0x50B0, "B00103B0028350B0", 0, nullptr},
    {"straight flight", FIXTURE_MAIN, 0xC04E, nullptr, 64, fill_straight_flight},
    // Return move: right, left, up, down at one pixel a frame; 16, 24, 32 or 1
    // frames (the last gives no moving frame).
    {"return speeds and lengths", FIXTURE_MAIN, 0xC1B7, "0100FF000100FF00" "10182001", 0, nullptr},
    // Timed move: half a pixel toward the player; 8 to 32 frames.
    {"timed move speeds and lengths", FIXTURE_MAIN, 0xC207, "0080FF80" "08101820", 0, nullptr},
    // The holds: start, hold (the release is the state-3 routine; the third
    // words, never reached, name an RTS).
    {"counted hold steps", FIXTURE_MAIN, 0xC215, "C21BC228C227", 0, nullptr},
    // The blinking shooter is the fixture's area target: the hit that defeats
    // it (state 2) releases it and counts the area's targets down at once;
    // its other ends (the blink out, leaving the picture: state 3) release it
    // without counting.
    {"blinker states", FIXTURE_MAIN, 0xC25E, "C266C28AC23DC38D", 0, nullptr},
    {"blinker phases", FIXTURE_MAIN, 0xC290, "C296C2B8C2FB", 0, nullptr},
    {"blink in steps", FIXTURE_MAIN, 0xC29E, "C2A2C2AB", 0, nullptr},
    {"fire steps", FIXTURE_MAIN, 0xC2C0, "C2C6C2CDC2F0", 0, nullptr},
    {"blink out steps", FIXTURE_MAIN, 0xC303, "C307C321", 0, nullptr},
    {"released hold steps", FIXTURE_MAIN, 0xC368, "C36EC378C377", 0, nullptr},
    // The hopping object.
    {"hopper states", FIXTURE_MAIN, 0xCB37, "CB3FCB85CDF1CE0E", 0, nullptr},
    {"hopper dormant steps", FIXTURE_MAIN, 0xCB45, "CB49CB5A", 0, nullptr},
    {"hopper dormant sequence", FIXTURE_MAIN, 0xCB80, "D0018ACB80", 0, nullptr},
    {"hopper modes", FIXTURE_MAIN, 0xCB8E, "CB94CC1ACD24", 0, nullptr},
    {"hopper emerging steps", FIXTURE_MAIN, 0xCB9C, "CBA2CBCDCBD7", 0, nullptr},
    {"hopper emerging sequence", FIXTURE_MAIN, 0xCC10, "E00104E00286CC100000", 0, nullptr},
    {"hopper hop steps", FIXTURE_MAIN, 0xCC22, "CC42CC51CC67CC7ECCA9CCAF", 0, nullptr},
    // Hop speeds by index: none, right, none, left, and half a pixel left
    // after the emergence.
    {"hopper velocities", FIXTURE_MAIN, 0xCC2E, "00000000" "01000000" "00000000" "FF000000" "FF800000", 0, nullptr},
    {"hopper hop sequence", FIXTURE_MAIN, 0xCD04,
     "C80104C80204C80304C80484CD04" "000000000000000000000000000000000000", 0, nullptr},
    {"hopper leap steps", FIXTURE_MAIN, 0xCD2C, "CD36CD7DCD9ECDC8CDCE", 0, nullptr},
    {"hopper defeat steps", FIXTURE_MAIN, 0xCDF7, "CDFDCE06CE0D", 0, nullptr},
    // Area 0's targets (bank 2): list 6, named by the block left of the
    // area's start, starts slot 1 (the blinking shooter, spawned at the view's
    // side) with pattern 0: three shooters at the player's height, 56 pixels
    // from the view's middle on the side the view stepped to, as many at a
    // time as the slot's allowance lets (1 in area 0's first rank row, and
    // every release of a kind-1 object gives one back), 30 frames apart. A
    // descriptor's y word is not read there.
    {"spawn list 6", FIXTURE_BANK2, 0x4FEC, "5420", 0, nullptr},
    {"slot 1 patterns", FIXTURE_BANK2, 0x5400, "5402", 0, nullptr},
    {"slot 1 pattern 0: three shooters", FIXTURE_BANK2, 0x5402,
     "03" "00380000001E" "00380000001E" "00380000001E", 0, nullptr},
    {"list 6: slot 1, pattern 0", FIXTURE_BANK2, 0x5420, "01" "1000", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_c000 = sizeof fixture_blocks_c000 / sizeof fixture_blocks_c000[0];
