// The fixture's tables for the carrier object and the wave object family of
// 0xA000-0xAFFF: their state tables in the fixed ROM, the rank and random
// tables between them, the blink frame, and in bank 4 their animation
// scripts, sequence tables, velocity tables, wave speeds and amplitudes and
// delay tables; in bank 2 the patterns that spawn slots 10 and 11 place.
//
// An animation script here is frames of 3 bytes {2 picture bytes, the next
// frame's timer}; a timer with bit 7 set ends the script with the word of the
// frame it goes back to.
#include "tools/make_fixture_romset/fixture.h"

// clang-format off
const FixtureBlock fixture_blocks_a000[] = {
    // The carrier: modes (cruise, U-turn, hold), the cruise's sub-states,
    // the U-turn count's steps by distance (nearer adds more), the hold's
    // steps, the first pose's time by rank (the last 256 frames), the spawn
    // watch and spawn, the pool_c records in use allowed by rank band.
    {"carrier modes", FIXTURE_MAIN, 0xA03F, "A045A0B8A16C", 0, nullptr},
    {"carrier cruise steps", FIXTURE_MAIN, 0xA05B, "A05FA072", 0, nullptr},
    {"carrier U-turn count steps", FIXTURE_MAIN, 0xA0B0, "6050403020181008", 0, nullptr},
    {"carrier hold steps", FIXTURE_MAIN, 0xA174, "A17CA1A6A1C6A1E1", 0, nullptr},
    {"carrier hold times", FIXTURE_MAIN, 0xA19E, "4038302820181000", 0, nullptr},
    {"carrier spawn steps", FIXTURE_MAIN, 0xA1F5, "A1F9A22E", 0, nullptr},
    {"carrier spawn limits", FIXTURE_MAIN, 0xA22A, "02030406", 0, nullptr},
    // Removal: by the state the hit leaves (2, then the sub-state), the
    // carried object dropped, the removal state, the release.
    {"carrier removal steps", FIXTURE_MAIN, 0xA261, "A267A27DA285", 0, nullptr},

    // The wave family. States: set-up, the variant's dispatcher, the hit's
    // sound and removal (X-12 counts 0, 1), the release. Variants 0-5: each
    // one of the six middle-state dispatchers.
    {"wave states", FIXTURE_MAIN, 0xA2CC, "A2D4A347A6E9A706", 0, nullptr},
    {"wave variants", FIXTURE_MAIN, 0xA34F, "A35BA474A4BCA59FA68CA6B9", 0, nullptr},
    // Variant 0: in at double speed, the wave chain, then straight on.
    {"wave variant 0", FIXTURE_MAIN, 0xA361, "A367A380A45F", 0, nullptr},
    {"wave chain", FIXTURE_MAIN, 0xA388, "A392A423A43BA413A468", 0, nullptr},
    {"wave durations", FIXTURE_MAIN, 0xA433, "3038404850586068", 0, nullptr},
    // Variant 1: blink in, then walk toward the player.
    {"wave variant 1", FIXTURE_MAIN, 0xA47A, "A480A658A45F", 0, nullptr},
    {"blink steps", FIXTURE_MAIN, 0xA488, "A48CA492", 0, nullptr},
    // The blink frame (other regions show it too): the unwritten ROM's 0xFF,
    // as the fixture held it before.
    {"blink frame", FIXTURE_MAIN, 0xA4AB, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 0, nullptr},
    // Variant 2: a delay on screen, a frame, a swoop, a wave move.
    {"wave variant 2", FIXTURE_MAIN, 0xA4C2, "A4CAA4F6A50BA57B", 0, nullptr},
    {"delay steps", FIXTURE_MAIN, 0xA4D2, "A4D6A4DB", 0, nullptr},
    {"swoop steps", FIXTURE_MAIN, 0xA513, "A527A54F", 0, nullptr},
    {"swoop amplitudes", FIXTURE_MAIN, 0xA517, "2024282C3034383C4048505860687080", 0, nullptr},
    {"wave move steps", FIXTURE_MAIN, 0xA583, "A587A593", 0, nullptr},
    // Variant 3: walk in, then pose facing the player.
    {"wave variant 3", FIXTURE_MAIN, 0xA5A5, "A5A9A5CF", 0, nullptr},
    {"pose steps", FIXTURE_MAIN, 0xA5D7, "A5E5A5EFA61F", 0, nullptr},
    {"frame lists by facing", FIXTURE_MAIN, 0xA5DD, "4A004A08", 0, nullptr},
    {"frame lists by facing, variant 3", FIXTURE_MAIN, 0xA5E1, "4A104A18", 0, nullptr},
    {"pose times", FIXTURE_MAIN, 0xA648, "10141820242830FF", 0, nullptr},
    {"pose numbers", FIXTURE_MAIN, 0xA650, "0001020300010203", 0, nullptr},
    {"walk toward steps", FIXTURE_MAIN, 0xA660, "A664A674", 0, nullptr},
    // Variant 4: walk in, then a wave walk at the player's height.
    {"wave variant 4", FIXTURE_MAIN, 0xA692, "A5A9A696", 0, nullptr},
    {"wave walk steps", FIXTURE_MAIN, 0xA69E, "A6A2A6AD", 0, nullptr},
    // Variant 5: walk in, then walk toward the player.
    {"wave variant 5", FIXTURE_MAIN, 0xA6BF, "A5A9A6C3", 0, nullptr},
    {"walk toward steps, variant 5", FIXTURE_MAIN, 0xA6CB, "A664A674", 0, nullptr},
    {"wave removal steps", FIXTURE_MAIN, 0xA6EF, "A6F5A6FEA706", 0, nullptr},

    // Bank 4: the carrier's poses (near and far side of the player), the
    // U-turn's handlers, its frames by direction, its script and timing lists.
    // The handlers: the turn's start, then choose, turn and end for the first
    // turn and again for a restart (end_u_turn runs the start at once, one
    // sub-state on), and the choice of a second restart. Its turn and end
    // would be the next words, the frames by direction 0 and 1, and the
    // frame of direction 1 is begin_u_turn's at every restart from the right
    // half: the carriers' velocity tables (0x47A6) keep a turn from
    // restarting twice, so the sub-state never passes 6.
    {"carrier poses", FIXTURE_BANK4, 0x4782, "B0100AB0118A4782" "0000" "B0120AB0138A478C", 0, nullptr},
    {"carrier U-turn steps", FIXTURE_BANK4, 0x4942, "A0C0A0DEA124A14DA0DEA124A14DA0DE", 0, nullptr},
    {"carrier turn frames by direction", FIXTURE_BANK4, 0x4952,
     "49744974497449744974497449744974497449744974497449744974497449744974", 0, nullptr},
    {"carrier turn script", FIXTURE_BANK4, 0x4974, "B02004B02104B022844974", 0, nullptr},
    {"carrier turn timing, odd records", FIXTURE_BANK4, 0x4982, "0404060608080A0A", 0, nullptr},
    {"carrier turn timing, even records", FIXTURE_BANK4, 0x498A, "0303050507070909", 0, nullptr},
    {"carrier second poses", FIXTURE_BANK4, 0x4992, "B01406B015864992" "000000000000", 0, nullptr},
    {"carrier second pose, far side", FIXTURE_BANK4, 0x49A0, "B01606B01786" "49A0", 0, nullptr},
    // The wave family's sequences by direction (0 toward smaller x). The
    // flying ones also hold together when entered 4 bytes in, as the frame
    // from the sequence does: their timer bytes on that path are 0x49 and
    // then a loop back to the start.
    {"wave sequences", FIXTURE_BANK4, 0x49AE, "49B249BE", 0, nullptr},
    {"wave flight scripts", FIXTURE_BANK4, 0x49B2, "B03006B0318649B2008649B2" "B03206B0338649BE008649BE", 0, nullptr},
    {"wave walking scripts", FIXTURE_BANK4, 0x49CA, "B03806B0398649CA" "B03A06B03B8649D2", 0, nullptr},
    {"wave level scripts", FIXTURE_BANK4, 0x49DA, "B03C08B03D8849DA" "B03E08B03F8849E2", 0, nullptr},
    {"wave walking sequences", FIXTURE_BANK4, 0x49EE, "49CA49D2", 0, nullptr},
    {"wave level sequences", FIXTURE_BANK4, 0x49F2, "49DA49E2", 0, nullptr},
    // Frame lists {4 frames} for facing 0 and 1, and variant 3's in another
    // order; each frame a pose script.
    {"pose frame lists", FIXTURE_BANK4, 0x4A00,
     "4A204A284A304A38" "4A404A484A504A58" "4A384A304A284A20" "4A584A504A484A40", 0, nullptr},
    {"pose scripts", FIXTURE_BANK4, 0x4A20,
     "B0400CB0418C4A20" "B0420CB0438C4A28" "B0440CB0458C4A30" "B0460CB0478C4A38"
     "B0480CB0498C4A40" "B04A0CB04B8C4A48" "B04C0CB04D8C4A50" "B04E0CB04F8C4A58", 0, nullptr},
    // Delays on screen by rank band (0 is 256 frames).
    {"wave delay tables", FIXTURE_BANK4, 0x4A60,
     "2028303840485058" "181C2024282C3034" "1014181C20242830" "080C101418002024", 0, nullptr},
    // Velocity tables {x, y} by direction 0 (toward smaller x) and 1: coming
    // in, going back after the turn, walking, walking toward the player.
    {"wave velocities", FIXTURE_BANK4, 0x4B0C,
     "FE80000001800000" "FE00000002000000" "FF00000001000000" "FF400000" "00C00000", 0, nullptr},
    {"wave amplitudes", FIXTURE_BANK4, 0x4B64, "1014181C2024282C302C2824201C1814", 0, nullptr},
    {"wave speeds", FIXTURE_BANK4, 0x4B74, "0400050006000700080006000500" "0400", 0, nullptr},
    {"wave delay tables by rank band", FIXTURE_BANK4, 0x4B84, "4A604A684A704A78", 0, nullptr},

    // Bank 2: the slots' patterns {count, {x, y, parameter, delay}}, relative
    // to the view. Slot 10, a carrier high up at the right; slot 11, one wave
    // object of each variant, each where its entry starts.
    {"slot 10 and 11 pattern tables", FIXTURE_BANK2, 0x5800, "5810" "5818", 0, nullptr},
    {"slot 10 pattern 0: a carrier", FIXTURE_BANK2, 0x5810, "01" "00E000C00040", 0, nullptr},
    {"slot 11 pattern 0: the six variants", FIXTURE_BANK2, 0x5818,
     "06" "011000600020" "00C000700120" "00A000800220" "012000200320" "012000400420" "012000200520", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_a000 = sizeof fixture_blocks_a000 / sizeof fixture_blocks_a000[0];
