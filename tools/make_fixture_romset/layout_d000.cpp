// The fixture's tables for the patrolling object, the riser and the area
// target object (0xCE20-0xD45B, 0xDA21-0xDCFF): their state tables, wait and
// walk tables, and the bank-4 animation sequences, velocity tables and lists.
// Their spawn slots (4, 5 and 6) take the patterns all slots share.
#include "tools/make_fixture_romset/fixture.h"

// An animation sequence here is two frames of 3 bytes {frame word, the next
// frame's timer} looping back to its start: step_animation shows the frame
// word as the frame record, and a timer with bit 7 set continues at the word
// after it. Each sequence has frame words of its own (0xss00, 0xss01), bytes
// that the sprite writers draw as they find them.
// clang-format off
const FixtureBlock fixture_blocks_d000[] = {
    // --- The patrolling object (kind 4).
    {"patroller states", FIXTURE_MAIN, 0xCE28, "CE30CEA2D1E4D20F", 0, nullptr},
    {"patroller waiting steps", FIXTURE_MAIN, 0xCE36, "CE3ACE96", 0, nullptr},
    {"patroller modes", FIXTURE_MAIN, 0xCEBE, "CEEAD014D119CEC6", 0, nullptr},
    {"patroller flinch steps", FIXTURE_MAIN, 0xCECE, "CED2CEDC", 0, nullptr},
    // The walk's steps: start, walk, pause, idle wait; nothing sets step 4,
    // whose word names the RTS of patroller_start_walk.
    {"patroller walk steps", FIXTURE_MAIN, 0xCEF2, "CEFCCF29CFB8D004CF24", 0, nullptr},
    {"patroller idle lengths", FIXTURE_MAIN, 0xCF25, "01020102", 0, nullptr},
    {"patroller level steps", FIXTURE_MAIN, 0xD01C, "D026D041D088D0FBD10C", 0, nullptr},
    {"patroller overhead steps", FIXTURE_MAIN, 0xD121, "D129D189D1C5D1DB", 0, nullptr},
    // Defeat: sound, remains; the third word (never reached) names an RTS.
    {"patroller defeat steps", FIXTURE_MAIN, 0xD1EA, "D1F0D1FAD1F9", 0, nullptr},
    // Velocities {x, y}: the walk at half a pixel a frame, the level walk at
    // one pixel; direction 0 toward larger x.
    {"patroller velocities", FIXTURE_BANK4, 0x50D0, "00800000" "FF800000" "01000000" "FF000000", 0, nullptr},
    {"patroller walk sequences", FIXTURE_BANK4, 0x50E0,
     "50E450EC" "6D00036D018350E4" "6E00036E018350EC", 0, nullptr},
    {"patroller short pause sequences", FIXTURE_BANK4, 0x5118,
     "511C5124" "6C00036C0183511C" "6B00036B01835124", 0, nullptr},
    {"patroller long pause sequences", FIXTURE_BANK4, 0x5144,
     "51485150" "6A00036A01835148" "6900036901835150", 0, nullptr},
    {"patroller shooting sequences", FIXTURE_BANK4, 0x5170,
     "5174517C" "6800036801835174" "670003670183517C", 0, nullptr},
    {"patroller idle sequences", FIXTURE_BANK4, 0x5184,
     "51885190" "6600036601835188" "6500036501835190", 0, nullptr},
    {"patroller flinch sequences", FIXTURE_BANK4, 0x51B0,
     "51B451BC" "64000164018151B4" "63000163018151BC", 0, nullptr},
    // Walk times by rank quarter (a 0 byte links); list b by rank quarter (a
    // byte with bit 7 set gives its count and links).
    {"patroller walk lists", FIXTURE_BANK4, 0x51C4,
     "51CC51CC51D151D1" "305000" "51CC" "204000" "51D1", 0, nullptr},
    {"patroller lists b", FIXTURE_BANK4, 0x51FC, "5204520452095209" "0406" "85" "5204" "03" "83" "5209", 0, nullptr},

    // --- The riser (kind 5).
    {"riser states", FIXTURE_MAIN, 0xD229, "D231D314D42DD44A", 0, nullptr},
    {"riser arrival phases", FIXTURE_MAIN, 0xD237, "D23BD2BE", 0, nullptr},
    {"riser drop steps", FIXTURE_MAIN, 0xD243, "D24BD25AD29BD2A2", 0, nullptr},
    {"riser waits", FIXTURE_MAIN, 0xD28B, "101214161820222426282A2C2E303234", 0, nullptr},
    {"riser rise steps", FIXTURE_MAIN, 0xD2C6, "D2CAD2F8", 0, nullptr},
    {"riser active phases", FIXTURE_MAIN, 0xD31D, "D321D3EB", 0, nullptr},
    {"riser walk steps", FIXTURE_MAIN, 0xD329, "D32FD37AD3C2", 0, nullptr},
    {"riser walk-on times", FIXTURE_MAIN, 0xD372, "1018202830384048", 0, nullptr},
    {"riser sink steps", FIXTURE_MAIN, 0xD3F3, "D3F7D412", 0, nullptr},
    // Defeated: sound, removal state; the third word (never reached) an RTS.
    {"riser defeat steps", FIXTURE_MAIN, 0xD433, "D439D442D441", 0, nullptr},
    {"riser rise types", FIXTURE_BANK4, 0x5230, "0101020202030303", 0, nullptr},
    {"riser rise sequences", FIXTURE_BANK4, 0x5238,
     "523C5244" "620003620183523C" "6100036101835244", 0, nullptr},
    // Velocity tables by rank group {normal, for X+11 AND 3 = 3}, then the
    // tables: one pixel, one and a half, and two pixels a frame.
    {"riser velocity groups", FIXTURE_BANK4, 0x52A8,
     "52B852C052B852C052C852C052C852C0"
     "01000000FF000000" "01800000FE800000" "02000000FE000000", 0, nullptr},
    {"riser walk sequences", FIXTURE_BANK4, 0x52F8,
     "52FC5304" "60000360018352FC" "5F00035F01835304", 0, nullptr},
    {"riser sink sequences", FIXTURE_BANK4, 0x5330, "530C5314", 0, nullptr},
    {"riser sink type list", FIXTURE_BANK4, 0x5334, "03030202010100", 0, nullptr},
    {"riser sink sequence frames", FIXTURE_BANK4, 0x530C,
     "5E00035E0183530C" "5D00035D01835314", 0, nullptr},

    // --- The area target object (kind 6).
    {"target states", FIXTURE_MAIN, 0xDA29, "DA31DAB6DCAFDCEB", 0, nullptr},
    {"target waiting steps", FIXTURE_MAIN, 0xDA37, "DA3BDA71", 0, nullptr},
    {"target patrol steps", FIXTURE_MAIN, 0xDABC, "DAC2DAD6DB13", 0, nullptr},
    {"target pause bases", FIXTURE_MAIN, 0xDB0F, "20181008", 0, nullptr},
    // Velocity table picks: offsets of the two words of 0xDB4A.
    {"target velocity offsets", FIXTURE_MAIN, 0xDB3A, "00020002000200020002000200020002", 0, nullptr},
    {"target velocity tables", FIXTURE_MAIN, 0xDB4A, "55AC55B4", 0, nullptr},
    // Defeat: start, hold; the third word (never reached) an RTS.
    {"target defeat steps", FIXTURE_MAIN, 0xDCB5, "DCBBDCD4DCD3", 0, nullptr},
    // By facing: the walking, pausing and volley sequences.
    {"target sequence sets", FIXTURE_BANK4, 0x54B8, "54BC54C2" "524C52545264" "525C52545264", 0, nullptr},
    {"target sequences", FIXTURE_BANK4, 0x524C,
     "5C00035C0183524C" "5B00035B01835254" "5A00035A0183525C" "5900035901835264", 0, nullptr},
    // Velocities by direction: half a pixel, then one pixel a frame.
    {"target velocities", FIXTURE_BANK4, 0x55AC, "00800000FF800000" "01000000FF000000", 0, nullptr},
    // Shot intervals by rank class (outside volleys), then the volley's.
    {"target shot interval lists", FIXTURE_BANK4, 0x55BC,
     "55C455C455CC55D4" "3028403830284038" "2820302828203028" "2018282020182820", 0, nullptr},
    {"target volley intervals", FIXTURE_BANK4, 0x55DC, "0C100C140C100C14", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_d000 = sizeof fixture_blocks_d000 / sizeof fixture_blocks_d000[0];
