// The fixture's tables for the leaping thrower (0xC39D-0xCB2E): its state,
// mode and step tables, movement scripts, walking and dash velocities, gravity
// records, leap variants and speeds, and in bank 4 its wait counts, throw
// scripts and animation tables. The four sequences lie in the fixed ROM
// after the movement scripts, so that the drawing pass reads its frames there.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// The leap speeds by motion_variant (0xC7B4, 17 signed 8.8 words): 0 for
// variant 0, then half a pixel a frame more for each pair, odd variants
// toward larger x and even ones toward smaller x.
void fill_leap_speeds(uint8_t* out, uint32_t length) {
  for (uint32_t v = 0; v < length / 2; v++) {
    const int speed = int((v + 1) / 2) * 0x80 * (v % 2 ? 1 : -1);
    const uint16_t word = static_cast<uint16_t>(speed);
    out[2 * v] = static_cast<uint8_t>(word >> 8);
    out[2 * v + 1] = static_cast<uint8_t>(word);
  }
}

// A table of `length / 2` words that all name one sequence.
template <uint16_t SEQUENCE>
void fill_sequence_words(uint8_t* out, uint32_t length) {
  for (uint32_t k = 0; k + 1 < length; k += 2) {
    out[k] = static_cast<uint8_t>(SEQUENCE >> 8);
    out[k + 1] = static_cast<uint8_t>(SEQUENCE);
  }
}

}  // namespace

// Sequences: frames of {code, attribute, the next frame's timer}; a timer
// with bit 7 set is followed by the word of the frame the sequence goes back
// to. Standing 0xC54E, leaping 0xC556 (its second frame for a leap during a
// wind-up), winding up 0xC55E, throwing 0xC566.
// clang-format off
const FixtureBlock fixture_blocks_c000_thrower[] = {
    // States: set-up and activation, the active modes, the hit, the removal.
    {"thrower states", FIXTURE_MAIN, 0xC3A5, "C3ADC43ECAE2CB0D", 0, nullptr},
    {"thrower start steps", FIXTURE_MAIN, 0xC3B3, "C3B7C432", 0, nullptr},
    // Appear, walk, leap, dash, advance or retreat, throw.
    {"thrower modes", FIXTURE_MAIN, 0xC458, "C464C4A7C6AFC904C976CA99", 0, nullptr},
    {"thrower appear steps", FIXTURE_MAIN, 0xC46C, "C470C47D", 0, nullptr},
    {"thrower walk steps", FIXTURE_MAIN, 0xC52C, "C580C5DA", 0, nullptr},
    // Four starts into three looping scripts {index, frames}: right, stand,
    // left; left, stand, right; stand, then the first script's walk right.
    {"thrower movement scripts", FIXTURE_MAIN, 0xC530, "C538C540C548C53A", 0, nullptr},
    {"thrower scripts", FIXTURE_MAIN, 0xC538,
     "011E" "0014" "821E" "C538"
     "021E" "0014" "811E" "C540"
     "0028" "8128" "C538", 0, nullptr},
    {"thrower sequences", FIXTURE_MAIN, 0xC54E,
     "601008" "611088" "C54E"
     "621004" "631084" "C556"
     "64100A" "65108A" "C55E"
     "661080" "C566", 0, nullptr},
    // Stand, one pixel a frame toward larger x, toward smaller x.
    {"thrower velocities", FIXTURE_MAIN, 0xC56C, "00000000" "01000000" "FF000000", 0, nullptr},
    {"thrower walk times", FIXTURE_MAIN, 0xC578, "3C50647888A0B4C8", 0, nullptr},
    // Gravity records {acceleration, whole-unit cap}: a quarter pixel for the
    // first rise and the fall, an eighth for the second rise; the fall stops
    // growing above 4 pixels a frame.
    {"thrower gravity", FIXTURE_MAIN, 0xC6A3, "C6A7C6AB" "40000004" "20000004", 0, nullptr},
    {"thrower leap steps", FIXTURE_MAIN, 0xC6B7, "C6C7C773C7D6C7ECC841C858C8A0C8B5", 0, nullptr},
    // Random variants: toward smaller x when facing it, else toward larger x.
    {"thrower leap variants", FIXTURE_MAIN, 0xC788, "02040206" "01030105", 0, nullptr},
    {"thrower leap speeds", FIXTURE_MAIN, 0xC7B4, nullptr, 34, fill_leap_speeds},
    {"thrower dash steps", FIXTURE_MAIN, 0xC90C, "C91CC942", 0, nullptr},
    // Two pixels a frame.
    {"thrower dash velocities", FIXTURE_MAIN, 0xC910, "00000000" "02000000" "FE000000", 0, nullptr},
    {"thrower advance steps", FIXTURE_MAIN, 0xC98E, "C994C9E2C9FB", 0, nullptr},
    // The hit's third word is never reached: it names an RTS.
    {"thrower hit steps", FIXTURE_MAIN, 0xCAE8, "CAEECAF8CAF7", 0, nullptr},

    // Bank 4: wait counts (periods of 16 frames), throw scripts by rank class
    // {first count, then counts; bit 7: the last, followed by where to go on},
    // and the animation tables by motion_variant.
    {"thrower wait counts", FIXTURE_BANK4, 0x4F1F, "02030104", 0, nullptr},
    {"thrower throw scripts", FIXTURE_BANK4, 0x4F23, "4F2B4F304F354F3A", 0, nullptr},
    {"thrower throw script data", FIXTURE_BANK4, 0x4F2B,
     "285AE4" "4F2C"
     "5A3CC6" "4F31"
     "3C28B2" "4F36"
     "289E" "4F3B", 0, nullptr},
    {"thrower standing sequences", FIXTURE_BANK4, 0x4F77, nullptr, 34, fill_sequence_words<0xC54E>},
    {"thrower leap sequences", FIXTURE_BANK4, 0x4FD9, nullptr, 32, fill_sequence_words<0xC556>},
    {"thrower wind-up sequences", FIXTURE_BANK4, 0x4FF9, nullptr, 34, fill_sequence_words<0xC55E>},
    {"thrower leap sequences while winding up", FIXTURE_BANK4, 0x505B, nullptr, 32, fill_sequence_words<0xC559>},
    {"thrower throw sequences", FIXTURE_BANK4, 0x507B, nullptr, 32, fill_sequence_words<0xC566>},

    // Bank 2: slot 3's patterns {count, then {x, y, parameter, delay}}.
    // Pattern 0 (view positions): a walker, a thrower that first makes its
    // special leap and a walker kept within x limits, 1024 pixels and more
    // right of the view, where they wait for it (area 0's start list: the
    // other families' games there go on without them). Pattern 2 (world
    // positions): two throwers that leap five and six times before walking.
    // Patterns 1 and 3 are the other slots' (0x51CD, 0x51F0).
    {"thrower patterns", FIXTURE_BANK2, 0x5500, "550851CD551B51F0", 0, nullptr},
    {"thrower pattern 0", FIXTURE_BANK2, 0x5508, "03" "040000600014" "044000400114" "048000600214", 0, nullptr},
    {"thrower pattern 2", FIXTURE_BANK2, 0x551B, "02" "04000100051E" "05000100061E", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_c000_thrower = sizeof fixture_blocks_c000_thrower / sizeof fixture_blocks_c000_thrower[0];
