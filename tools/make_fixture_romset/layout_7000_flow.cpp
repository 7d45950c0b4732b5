// The fixture's tables of the area-start, play and area-clear steps
// (0x7009-0x7340 and the final-area roads): the step tables by flow level,
// the refusal's characters and the opening's second-stage table.
#include "tools/make_fixture_romset/fixture.h"

// Words that the fixture has no routine for lead to the RTS of
// adjust_rank_after_death (0x711E): such a step does nothing.
// clang-format off
const FixtureBlock fixture_blocks_7000_flow[] = {
    {"dispatch_state_7097 steps: none", FIXTURE_MAIN, 0x709F, "711E711E", 0, nullptr},
    {"area set-up steps: set-up, scroll-in, objects", FIXTURE_MAIN, 0x70AB, "70B170C070E8", 0, nullptr},
    {"area 5 refusal steps: message, wait", FIXTURE_MAIN, 0x7173, "717771B0", 0, nullptr},
    // "NO" over "W3" in the fixture characters' ASCII codes.
    {"refusal block codes", FIXTURE_MAIN, 0x71AC, "4E4F5733", 0, nullptr},
    {"ending steps", FIXTURE_MAIN, 0x71E7, "71EF7202721D7241", 0, nullptr},
    {"loop end steps", FIXTURE_MAIN, 0x726E, "7272728E", 0, nullptr},
    {"area clear walk steps", FIXTURE_MAIN, 0x72AD, "72BB72CC7307734173507379738B", 0, nullptr},
    {"opening stage 2 steps: the frame routine, then none", FIXTURE_MAIN, 0x7C3B, "7C3F711E", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_7000_flow = sizeof fixture_blocks_7000_flow / sizeof fixture_blocks_7000_flow[0];
