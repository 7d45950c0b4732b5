// The fixture's tables for the swooping flyer (0xB4C8-0xBD0F): its state,
// mode and sub-state tables, the lifetimes, watch boxes and distance windows,
// the flights' velocity-table pointers and amplitudes, and in bank 4 its
// animations, timer lists, movement scripts, flash frames and velocity
// tables; in bank 2 the spawn slot 0 pattern that places flyers.
//
// Velocity tables here are two signed 8.8 words: entry 0 toward larger x,
// entry 1 toward smaller x. An animation sequence is frames of 3 bytes {2
// picture bytes, the next frame's timer}; a timer with bit 7 set ends the
// sequence with the word of the frame it goes back to.
#include "tools/make_fixture_romset/fixture.h"

// clang-format off
const FixtureBlock fixture_blocks_b000_flyer[] = {
    // Top states: the appearance, the main state; the destroyed state (2, as
    // the weapon hits leave it) and the removal (3) free the record through
    // the hopping object's removal.
    {"flyer states", FIXTURE_MAIN, 0xB4D0, "B4D8B650CE0ECE0E", 0, nullptr},
    {"flyer appearance steps", FIXTURE_MAIN, 0xB4DE, "B4E6B4F7B54FB5AE", 0, nullptr},
    {"flyer emergence steps", FIXTURE_MAIN, 0xB4FF, "B505B51FB542", 0, nullptr},
    // Blink in, the walking frame, blink again with it, then solid.
    {"flyer blink-in steps", FIXTURE_MAIN, 0xB557, "B561B56DB590B56DB5A4", 0, nullptr},
    // Lifetimes in 32-frame units by rank / 8.
    {"flyer lifetimes", FIXTURE_MAIN, 0xB61C, "0605050404030302", 0, nullptr},
    // Walking: half a pixel a frame.
    {"flyer walk velocities", FIXTURE_MAIN, 0xB64C, "0080FF80", 0, nullptr},
    // Modes: 0 walk, 1 first flight, 2 spawn pause, 3 roam, 4 flash, 5 second
    // flight, 6 swoop.
    {"flyer modes", FIXTURE_MAIN, 0xB66E, "B67CB876B9A4BA1FBA9ABAF0BBC7", 0, nullptr},
    {"flyer walk steps", FIXTURE_MAIN, 0xB696, "B69AB6B7", 0, nullptr},
    // Weapon watch boxes {offset, width} by rank group and level: the player
    // is near within 24 (level 0) or 40 pixels (level 1) on either side.
    {"flyer weapon watch boxes", FIXTURE_MAIN, 0xB742,
     "00180030" "00280050" "00180030" "00280050" "00180030" "00280050" "00180030" "00280050"
     "00180030" "00280050", 0, nullptr},
    // Hit flash by X-14: nothing (the RTS of end_hit_flash), begin, end.
    {"flyer hit flash steps", FIXTURE_MAIN, 0xB783, "B7AFB789B7A9", 0, nullptr},
    // Distance windows {first, second}: the flyer walks while the player is
    // 16 to 160 (level 0) or 32 to 160 pixels (level 1) away.
    {"flyer distance windows", FIXTURE_MAIN, 0xB810,
     "00100090" "00200080" "00100090" "00200080" "00100090" "00200080" "00100090" "00200080", 0, nullptr},
    // First flight: take-off, the rise, past the player, on until clear, the
    // pause, bobbing, sinking.
    {"flight steps", FIXTURE_MAIN, 0xB88D, "B8AFB8E9B8EFB91BB932B93FB964", 0, nullptr},
    {"flight velocities by level", FIXTURE_MAIN, 0xB89B, "4C9B4C9F4C9F4C9F4C9F4C9F", 0, nullptr},
    {"flight amplitudes", FIXTURE_MAIN, 0xB8A7, "1E28323C1E28323C", 0, nullptr},
    // Spawn pause: start (with the count), the count, the spawn, the finish.
    {"spawn pause steps", FIXTURE_MAIN, 0xB9AC, "B9B4B9C8B9D1B9F7", 0, nullptr},
    // (mode, sub-state) after the pause by the saved mode: back to walking,
    // into the first flight past the player, into the second flight's start.
    {"spawn pause exits", FIXTURE_MAIN, 0xBA0D, "0000" "0102" "0000" "0000" "0000" "0500" "0000" "0000" "0000",
     0, nullptr},
    {"roam steps", FIXTURE_MAIN, 0xBA2D, "BA31BA6E", 0, nullptr},
    {"roam durations", FIXTURE_MAIN, 0xBA66, "1018202830182010", 0, nullptr},
    {"roam velocities by level", FIXTURE_MAIN, 0xBA7C, "4CA34CA34CA34CA34CA34CA3", 0, nullptr},
    // Flash: start (falls into the first blink), the first blink, the second.
    {"flash steps", FIXTURE_MAIN, 0xBAA2, "BAA8BAB0BAD2", 0, nullptr},
    // Second flight: start, the rise, drifting, hovering, bobbing, sinking.
    // Its first two words are also a watch box: offset 0xBB13, width 0xBB53,
    // so the weapons count only while the flyer is more than 64 pixels right
    // of the player.
    {"bob steps", FIXTURE_MAIN, 0xBB07, "BB13BB53BB7ABB6AB93FB964", 0, nullptr},
    {"bob velocities by level", FIXTURE_MAIN, 0xBBBB, "4CA74CA74CA74CA74CA74CA7", 0, nullptr},
    {"swoop steps", FIXTURE_MAIN, 0xBBCF, "BBDBBC00BC13BC2EBC67BCC1", 0, nullptr},
    {"swoop velocities by level", FIXTURE_MAIN, 0xBD04, "4CAB4CAB4CAB4CAB4CAB4CAB", 0, nullptr},

    // Bank 4. The flyer's own pool_a kind (slot 0's kind 0 leads to it too
    // once the incoming-weapon test it calls is in the program).
    {"pool_a kind 23: the swooping flyer", FIXTURE_BANK4, 0x4740, "B4C8", 0, nullptr},
    {"flyer emerging animation", FIXTURE_BANK4, 0x4BAC, "E00104" "E00204" "E00384" "4BAC", 0, nullptr},
    // Timer lists by rank group; the pointer words, then the lists.
    {"flyer mode-2 lists", FIXTURE_BANK4, 0x4BBA,
     "4BC24BC24BC74BC7" "F0C0004BC2" "A080004BC7", 0, nullptr},
    {"flyer mode-6 lists", FIXTURE_BANK4, 0x4BEE, "4BF64BF64BFB4BFB" "FFE0004BF6" "C0004BFB", 0, nullptr},
    {"flyer mode-1 lists", FIXTURE_BANK4, 0x4C01, "4C094C094C0E4C0E" "2830004C09" "20004C0E", 0, nullptr},
    // Movement scripts {step, frames} by frame phase (step 0xFF stands).
    {"flyer movement scripts", FIXTURE_BANK4, 0x4C1B,
     "4C234C2D4C354C3F"
     "0030" "0130" "FF10" "0000" "4C23"
     "0120" "0020" "0000" "4C2D"
     "FF08" "0040" "0140" "0000" "4C35"
     "0018" "0118" "0000" "4C3F", 0, nullptr},
    // Flash frames: type 3 by level at 0x4C47, other types at 0x4C4B (the
    // type-3 words of levels 2 on are the other types' first ones), each a
    // word by facing naming a frame record.
    {"flyer flash frames", FIXTURE_BANK4, 0x4C47,
     "4C5B4C5F" "4C634C674C634C674C634C674C634C67"
     "4C6B4C6E" "4C6E4C6B" "4C714C74" "4C744C71"
     "F80100" "F80200" "F80300" "F80400", 0, nullptr},
    // Walking sequences by level (the words of levels 4 on are the flash's).
    {"flyer walk animations", FIXTURE_BANK4, 0x4C8F, "4CB34CB34CB34CB3", 0, nullptr},
    {"flyer flash animations", FIXTURE_BANK4, 0x4C97, "4CCF4CCF", 0, nullptr},
    // Velocity tables: flight by level 0 and 1, roam, second flight, swoop.
    {"flyer velocity tables", FIXTURE_BANK4, 0x4C9B,
     "0100FF00" "0180FE80" "0140FEC0" "00C0FF40" "0200FE00", 0, nullptr},
    {"flyer sequences", FIXTURE_BANK4, 0x4CAF,
     /* pause by facing */ "4CE74CE7"
     /* walk by facing */ "4CBF4CC7"
     /* flight by facing */ "4CD74CDF"
     /* unused */ "00000000"
     /* walk right */ "C00106" "C00286" "4CBF"
     /* walk left */ "C00306" "C00486" "4CC7"
     /* flash */ "C80103" "C80283" "4CCF"
     /* flight right */ "D00104" "D00284" "4CD7"
     /* flight left */ "D00304" "D00484" "4CDF"
     /* pause */ "D80108" "D80288" "4CE7", 0, nullptr},
    {"flyer flight animations", FIXTURE_BANK4, 0x4D03, "4CB74CB74CB74CB74CB74CB7", 0, nullptr},
    {"flyer pause animations", FIXTURE_BANK4, 0x4D97, "4CAF4CAF" "4CAF4CAF", 0, nullptr},

    // Bank 2: spawn slot 0's pattern table: three flyers right of the view at
    // the ground's height, emerging, blinking in and at once, all of level 0.
    // The set-up leaves the parameter in X-14, where the hit flash reads its
    // step: parameters above 2 would index past the flash's table.
    {"flyer pattern table", FIXTURE_BANK2, 0x5B00, "5B02", 0, nullptr},
    {"flyer pattern 0", FIXTURE_BANK2, 0x5B02, "03" "00C000300128" "00E000300250" "00F000300078", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_b000_flyer = sizeof fixture_blocks_b000_flyer / sizeof fixture_blocks_b000_flyer[0];
