// The fixture's tables of the ends of a turn and of a game: the lost-life,
// continue and final-scene step tables, the special state's, the hit's and
// the loss's step tables, their animation chains, the pieces' places and the
// hit's motion record. Contents of our own; words no text gives point at an
// RTS (0x7E5A, 0x9A58).
#include "tools/make_fixture_romset/fixture.h"

// Animation entries are 3 bytes {code, attributes, hold byte}; a hold byte
// with bit 7 set is followed by the address of the next entry.
// clang-format off
const FixtureBlock fixture_blocks_endings_and_hits[] = {
    // The lost-life step: the pause's two sub-steps, the wait after the
    // message, the choice of the next turn.
    {"lost-life steps", FIXTURE_MAIN, 0x75DA, "75E07616" "7622", 0, nullptr},
    {"death pause steps", FIXTURE_MAIN, 0x75E8, "75EC75F3", 0, nullptr},
    // Continue and game over: texts, countdown, closing steps.
    {"continue steps", FIXTURE_MAIN, 0x7671, "767776F77723", 0, nullptr},
    {"continue text steps", FIXTURE_MAIN, 0x767F, "7690768976A6768976B3", 0, nullptr},
    {"continue closing steps", FIXTURE_MAIN, 0x772B, "77317689773E", 0, nullptr},
    // The final scene: the player's steps and states, the column's two
    // frames, the figure's states (the fourth, after its second pose, does
    // nothing).
    {"final scene steps", FIXTURE_MAIN, 0x7D64, "7D687D72", 0, nullptr},
    {"final player states", FIXTURE_MAIN, 0x7D7A, "7D847DA87DC47DF87E18", 0, nullptr},
    {"text column frames", FIXTURE_MAIN, 0x7DF0, "610003" "620083" "7DF0", 0, nullptr},
    {"final figure states", FIXTURE_MAIN, 0x7E27, "7E2F7E3F7E5B7E5A", 0, nullptr},
    // The special state: on the ground its frame, off an edge the normal
    // fall; in the air the special jump's start, the airborne step and the
    // descent; the opening's and closing's steps.
    {"special ground steps", FIXTURE_MAIN, 0x9316, "931A9055", 0, nullptr},
    {"special air steps", FIXTURE_MAIN, 0x939F, "93A5942B946A", 0, nullptr},
    {"special standing frames", FIXTURE_MAIN, 0x9775,
     "97799781" "700007" "710087" "9779" "720007" "730087" "9781", 0, nullptr},
    {"special jump frames", FIXTURE_MAIN, 0x97AD, "97B197B6" "740080" "97B1" "750080" "97B6", 0, nullptr},
    {"opening steps", FIXTURE_MAIN, 0x97E1, "97E79801982B", 0, nullptr},
    {"closing steps", FIXTURE_MAIN, 0x9845, "984B98549871", 0, nullptr},
    // The hit state, first animation set: the hit, the knock-back in the air,
    // the recovery into the second set. Second set: the hit with the loss
    // sound, the knock-back, a second set-up, then the three closing steps
    // (the area time-out enters at the first of them, sub-state 3).
    {"hit steps", FIXTURE_MAIN, 0x9975, "997F946A99FB9A589A58", 0, nullptr},
    {"hit steps, second set", FIXTURE_MAIN, 0x9AA8, "9A12946A99ED9A619A789A8D", 0, nullptr},
    // The pieces {direction, x offset, y offset}: right and left of the
    // player, 16 and then 32 pixels up.
    {"piece entries", FIXTURE_MAIN, 0x99BA,
     "0100100010" "02FFF00010" "0100080020" "02FFF80020", 0, nullptr},
    // After a hit: friction 0x0020 and gravity 0x0040 a frame.
    {"hit motion record", FIXTURE_MAIN, 0x9A59, "0000200000004000", 0, nullptr},
    {"closing frames", FIXTURE_MAIN, 0x9ABA,
     "9ABE9AC6" "780007" "790087" "9ABE" "7A0007" "7B0087" "9AC6", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_endings_and_hits = sizeof fixture_blocks_endings_and_hits / sizeof fixture_blocks_endings_and_hits[0];
