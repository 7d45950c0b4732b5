// The fixture's tables of the opening scene: the two stages' step and state
// tables, the palette steps, the flier's durations and path, the actors'
// animation entries (3 bytes: {code, attributes, hold byte}, bit 7 of the hold
// byte a link word after it). Contents of our own; words
// no text gives point at the RTS of adjust_rank_after_death (0x711E).
#include "tools/make_fixture_romset/fixture.h"

// clang-format off
const FixtureBlock fixture_blocks_7000_opening[] = {
    // First stage: set-up, frame, area_phase 1; the player's states.
    {"opening stage 1 steps", FIXTURE_MAIN, 0x78DB, "78E179077AA0", 0, nullptr},
    {"opening player states", FIXTURE_MAIN, 0x7947, "794F799379EB7A35", 0, nullptr},
    {"opening player pose", FIXTURE_MAIN, 0x798E, "400080" "798E", 0, nullptr},
    {"opening palette steps", FIXTURE_MAIN, 0x7999, "79AD79C779D179E0", 0, nullptr},
    // {background palette, frames}: 40 frames, 30 frames, then the wait.
    {"palette_step_list", FIXTURE_MAIN, 0x79A1, "0528" "061E" "0714", 0, nullptr},
    // After the three palette steps the player's record keeps the list's
    // end as its step table pointer (X-4..X-3), which play then walks with:
    // the player's walking steps follow the list.
    {"steps after palette_step_list", FIXTURE_MAIN, 0x79A7, "0140FEC0", 0, nullptr},
    {"opening jump states", FIXTURE_MAIN, 0x79F1, "79F77A12711E", 0, nullptr},
    {"opening walk states", FIXTURE_MAIN, 0x7A3B, "7A457A557A737A7C7A91", 0, nullptr},
    // The figure: three poses, and the second stage's walking chain.
    {"opening figure states", FIXTURE_MAIN, 0x7AAD, "7AB77ACA7AF17AFE711E", 0, nullptr},
    {"opening figure poses", FIXTURE_MAIN, 0x7AD5, "410000" "420000" "430000", 0, nullptr},
    {"stage 2 figure frames", FIXTURE_MAIN, 0x7ADF, "440004" "450084" "7ADF", 0, nullptr},
    {"opening item states", FIXTURE_MAIN, 0x7B0B, "7B0F7B1D", 0, nullptr},
    {"opening item frame", FIXTURE_MAIN, 0x7B26, "460000", 0, nullptr},
    // The flier: seven states; frames of the fade-in quarter, the fade-in
    // half, the hover and (after the climb) the fade-out.
    {"opening flier states", FIXTURE_MAIN, 0x7B39, "7B4D7B6C7B837B9C7BB57BFC7C0D", 0, nullptr},
    {"flier_durations", FIXTURE_MAIN, 0x7B47, "181014000018", 0, nullptr},
    // Half a pixel left and two down a frame, then back up the same way.
    {"flier_path", FIXTURE_MAIN, 0x7BAD, "FF80FE00" "FF800200", 0, nullptr},
    {"opening flier moves", FIXTURE_MAIN, 0x7BBB, "7BBF7BE3", 0, nullptr},
    {"flier leave chain", FIXTURE_BANK4, 0x4EB6, "500002" "510082" "4EB6", 0, nullptr},
    {"flier touch chain", FIXTURE_BANK4, 0x4E59, "520003" "530083" "4E59", 0, nullptr},
    {"flier swoop chain", FIXTURE_BANK4, 0x4E98, "540002" "550082" "4E98", 0, nullptr},
    // Second stage: the player's entry, the figure, the object.
    {"opening stage 2 player states", FIXTURE_MAIN, 0x7C5E, "7C647C9B7CA4", 0, nullptr},
    {"stage 2 figure states", FIXTURE_MAIN, 0x7CAD, "7CB37CD87CE5", 0, nullptr},
    {"stage 2 object states", FIXTURE_MAIN, 0x7D14, "7D1A7D3B7D3E", 0, nullptr},
    {"stage 2 object chain", FIXTURE_BANK4, 0x54C8, "560004" "570084" "54C8", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_7000_opening =
    sizeof fixture_blocks_7000_opening /
    sizeof fixture_blocks_7000_opening[0];
