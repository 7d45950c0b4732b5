// The fixture's tables for the emerger, the incoming-weapon test and the
// roaming shooter (0xAFC0-0xC137): their state and routine tables, velocity
// tables, animation data, tile scripts, watch boxes, timer lists and the
// attack runs' rank records, so that both families go through all their
// states in the fixture's game.
#include "tools/make_fixture_romset/fixture.h"

// An animation sequence is frames of 3 bytes {2 picture bytes, the next
// frame's timer}; a timer with bit 7 set ends it with the word of the frame
// it goes back to.
// clang-format off
const FixtureBlock fixture_blocks_b000[] = {
    // The emerger: set-up by variant (variant 1 through the sub-state table
    // at 0xB047), the active frame, the hit's sound and despawn (X-13 = 2,
    // then through 0xB471) and the removal.
    {"emerger states", FIXTURE_MAIN, 0xAFC8, "AFD0B0B2AFDEB47D", 0, nullptr},
    {"emerger variants", FIXTURE_MAIN, 0xAFD8, "B066B03FB066", 0, nullptr},
    {"emerger hit steps", FIXTURE_MAIN, 0xAFE6, "B489B471", 0, nullptr},
    // Life timers by rank level: 600, 500, 400 and 300 frames.
    {"emerger life timers", FIXTURE_MAIN, 0xB037, "025801F40190012C", 0, nullptr},
    {"emerger set-ups", FIXTURE_MAIN, 0xB047,
     "B066B066B066B066B066B066B066B066B066B066B066B066B066B066B066" "00", 0, nullptr},
    // Walking: one pixel a frame toward the player (direction 0 lies left of it).
    {"emerger walk velocities", FIXTURE_MAIN, 0xB0AA, "01000000" "FF000000", 0, nullptr},
    // By sub-state: walk, arc and drop, advance, hop, emergence and flight (twice).
    {"emerger movements", FIXTURE_MAIN, 0xB0E4, "B0F0B247B183B1E9B298B298", 0, nullptr},
    {"emerger walk steps", FIXTURE_MAIN, 0xB103, "B13DB158", 0, nullptr},
    {"emerger walk sequences", FIXTURE_MAIN, 0xB107, "B10BB113", 0, nullptr},
    {"emerger walk animation", FIXTURE_MAIN, 0xB10B,
     "E00104E00284B10B" "E00304E00484B113" "E04088B11B" "00000000000000", 0, nullptr},
    {"emerger rising animation", FIXTURE_MAIN, 0xB127, "E01006E01186B127", 0, nullptr},
    {"emerger flight animation", FIXTURE_MAIN, 0xB12F, "E02004E02184B12F" "0000", 0, nullptr},
    {"emerger walk counts", FIXTURE_MAIN, 0xB139, "20283040", 0, nullptr},
    {"emerger advance steps", FIXTURE_MAIN, 0xB196, "B1C6B1DA", 0, nullptr},
    {"emerger air sequences", FIXTURE_MAIN, 0xB19A, "B19EB1A6", 0, nullptr},
    {"emerger air animation", FIXTURE_MAIN, 0xB19E,
     "E03004E03184B19E" "E03204E03384B1A6" "0000000000000000000000000000000000000000", 0, nullptr},
    {"emerger advance counts", FIXTURE_MAIN, 0xB1C2, "10182028", 0, nullptr},
    {"emerger hop steps", FIXTURE_MAIN, 0xB1F1, "B1F9B21B", 0, nullptr},
    {"emerger hop heights", FIXTURE_MAIN, 0xB1F5, "3040", 0, nullptr},
    {"emerger arc steps", FIXTURE_MAIN, 0xB24F, "B255B25DB27C", 0, nullptr},
    // Out of the background: the emergence, its tile script, the wait, the
    // flight (its script, then the flight alone from 0xB398).
    {"emerger rising steps", FIXTURE_MAIN, 0xB2A0, "B2ACB2D1B337B38AB395B398", 0, nullptr},
    // Steps {first row, second row, hold}: no tile holds ground, and the
    // flight's script ends on blank cells.
    {"emerger tile scripts", FIXTURE_MAIN, 0xB30F,
     "0102030408" "0506070808" "0102030408" "0506070888"
     "090A0B0C04" "0D0E0D0E04" "090A0B0C04" "0000000084", 0, nullptr},
    {"emerger flight choosers", FIXTURE_MAIN, 0xB3B9, "B3BFB3DEB3FD", 0, nullptr},
    // Near and far flights toward larger x (a) and smaller x (b): up at 2 and
    // 1 pixels a frame, then level, then falling faster and faster.
    {"emerger flight tables", FIXTURE_MAIN, 0xB405, "B40DB425" "B43DB455", 0, nullptr},
    {"emerger flights", FIXTURE_MAIN, 0xB40D,
     "00800200" "00800100" "00800000" "0080FF00" "0080FE00" "0080FD00"
     "01800200" "01800100" "01800000" "0180FF00" "0180FE00" "0180FD00"
     "FF800200" "FF800100" "FF800000" "FF80FF00" "FF80FE00" "FF80FD00"
     "FE800200" "FE800100" "FE800000" "FE80FF00" "FE80FE00" "FE80FD00", 0, nullptr},
    // Straight down when the player stands right under it.
    {"emerger straight flight", FIXTURE_MAIN, 0xB46D, "0000FF00", 0, nullptr},
    {"emerger end steps", FIXTURE_MAIN, 0xB479, "B492B492", 0, nullptr},
    {"emerger removal", FIXTURE_MAIN, 0xB483, "B49AB49AB49A", 0, nullptr},
    // Watch boxes {offset, width} by rank level: the player is near within
    // 32, 24, 16 and 8 pixels either side.
    {"weapon watch boxes", FIXTURE_MAIN, 0xB4B8, "00200040" "00180030" "00100020" "00080010", 0, nullptr},

    // The roaming shooter: the final countdown's steps, the states by X-13
    // (start, active, hit, release), the start and the active states.
    {"shooter countdown steps", FIXTURE_MAIN, 0xBD16, "BD1CBD29BD3E", 0, nullptr},
    {"shooter states", FIXTURE_MAIN, 0xBD57, "BD5FBDE2BD10BD3E", 0, nullptr},
    {"shooter start states", FIXTURE_MAIN, 0xBD67, "BD6BBD9D", 0, nullptr},
    {"shooter active states", FIXTURE_MAIN, 0xBDE8, "BDECBF68", 0, nullptr},
    {"shooter roaming steps", FIXTURE_MAIN, 0xBDF7, "BDFFBE04BE35BE3D", 0, nullptr},
    {"roaming times", FIXTURE_MAIN, 0xBE31, "C0A08060", 0, nullptr},
    // Drift: right, left, up, down at half a pixel a frame.
    {"roaming steps", FIXTURE_MAIN, 0xBE97, "0080FF800080FF80", 0, nullptr},
    {"fire phase lengths", FIXTURE_MAIN, 0xBF21, "40506070", 0, nullptr},
    {"shot intervals", FIXTURE_MAIN, 0xBF25, "10182028", 0, nullptr},
    // The attack run: set-up, the arc, the high arc's flight to the target
    // x, the straight run along the aim; the rest name an RTS.
    {"attack run steps", FIXTURE_MAIN, 0xBF7F, "BF8DC08EC0DAC0F5BF67BF67BF67", 0, nullptr},
    {"attack heights standing", FIXTURE_MAIN, 0xC03E, "0010002000180008", 0, nullptr},
    {"attack heights crouching", FIXTURE_MAIN, 0xC046, "000000040008FFFC", 0, nullptr},
    // Bank 4: the attack run's frames (also its sequences), the fire pause's
    // sequences, and the rank records {speed left, speed right}, whose second
    // word divides the distance.
    {"attack run frames", FIXTURE_BANK4, 0x4E87, "B19EB1A6", 0, nullptr},
    {"fire pause sequences", FIXTURE_BANK4, 0x4EA5, "B11BB11B", 0, nullptr},
    {"attack run ranks", FIXTURE_BANK4, 0x4EC3, "4ED34ED74EDB4EDF", 0, nullptr},
    {"attack run rank records", FIXTURE_BANK4, 0x4ED3, "FE000200" "FD000300" "FC000400" "FB000500", 0, nullptr},
    // Bank 2: the slots' pattern tables (slot 14 the emerger, slot 15 the
    // roaming shooter) and their patterns {count, then {x, y, parameter,
    // delay}}: two emergers near the view's ends at the ground line, one
    // shooter high in the view that activates at once.
    {"emerger and shooter pattern tables", FIXTURE_BANK2, 0x5A00, "5A04" "5A11", 0, nullptr},
    {"emerger pattern", FIXTURE_BANK2, 0x5A04, "02" "00C00020" "00" "30" "00400020" "00" "30", 0, nullptr},
    {"roaming shooter pattern", FIXTURE_BANK2, 0x5A11, "01" "00A00080" "00" "40", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_b000 = sizeof fixture_blocks_b000 / sizeof fixture_blocks_b000[0];
