// The fixture's tables for the segment chain, the object that changes its
// type, the stationary shooter that faces the player and the object with two
// rank-timed countdowns: their state tables, scripts, sequences, type and
// period lists, the kinds 16 and 17 of the pool_a kind table, and the bank-2
// patterns by which spawn slots 8 and 9 bring a chain and two shooters.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// The chain's velocities (bank 4 0x5370): 16 directions of one pixel a frame.
void fill_chain_velocities(uint8_t* out, uint32_t length) { fixture_fill_direction_velocities(out, length, 0x100); }

}  // namespace

// An animation sequence is frames of 3 bytes {2 picture bytes, the next
// frame's timer}; a timer with bit 7 set ends the sequence with the word of
// the frame it goes back to. Movement scripts are {frames, direction}; a
// frames byte with bit 7 set is followed by the word the script goes on at.
// Type, period and interval lists are bytes; one with bit 7 set is followed
// by the word the list goes on at. Table words the fixture's objects never
// reach name an RTS of their own family.
// clang-format off
const FixtureBlock fixture_blocks_d000_chain[] = {
    // The chain: states (set-up by part, running, hit, removal), parts (head,
    // middle segment, tail), the head's set-up steps, its dive chances by rank.
    {"chain states", FIXTURE_MAIN, 0xD464, "D46CD61AD949D9FF", 0, nullptr},
    {"chain parts", FIXTURE_MAIN, 0xD474, "D47AD58FD5D4", 0, nullptr},
    {"chain head set-up steps", FIXTURE_MAIN, 0xD480, "D486D4EDD577", 0, nullptr},
    {"chain dive chances", FIXTURE_MAIN, 0xD4E9, "03070B0F", 0, nullptr},
    // The middle segments' and the tail's one-frame sequences.
    {"middle segment sequence", FIXTURE_MAIN, 0xD5CC, "D5CE" "5B0084" "D5CE" "00", 0, nullptr},
    {"tail sequence", FIXTURE_MAIN, 0xD613, "D615" "5C0084" "D615", 0, nullptr},
    // Per-frame routines (head, middle segment, tail), the head's phases and
    // its five entry steps.
    {"chain routines", FIXTURE_MAIN, 0xD64E, "D654D893D893", 0, nullptr},
    {"chain head phases", FIXTURE_MAIN, 0xD65A, "D65ED736", 0, nullptr},
    {"chain entry steps", FIXTURE_MAIN, 0xD666, "D670D685D6DFD701D708", 0, nullptr},
    // The entry script: a step every second frame, a dip and a rise, then
    // the end.
    {"chain entry script", FIXTURE_MAIN, 0xD6D1, "0208" "0209" "0208" "0207" "0208" "0208" "0000", 0, nullptr},
    {"chain waits", FIXTURE_MAIN, 0xD6F9, "02030405" "01010202", 0, nullptr},
    // Height corrections by heading: down (toward larger x, smaller x), up.
    {"chain corrections", FIXTURE_MAIN, 0xD88B, "100E100A" "10021006", 0, nullptr},
    // Hit steps: the hit, the head's death and remains, the others' death
    // and remains; sub-states 3 and 6 are never written.
    {"chain hit steps", FIXTURE_MAIN, 0xD94F, "D95DD9B5D9CFD684D9C3D9EAD684", 0, nullptr},
    // Bank 4: the head's sequences by heading, its special frames, the
    // shooting pose's sequences, the velocities, the active phase's script
    // (a wave along x, looping) and the scripts after a turn (by height).
    {"chain head sequences", FIXTURE_BANK4, 0x533C,
     "5344534C" "53645368" "5A000C5A018C5344" "5A100C5A118C534C" "5A20055A21855354" "5A30055A3185535C"
     "5A400000" "5A500000" "00000000", 0, nullptr},
    {"chain velocities", FIXTURE_BANK4, 0x5370, nullptr, 64, fill_chain_velocities},
    {"chain shot sequences", FIXTURE_BANK4, 0x53B0, "5354535C", 0, nullptr},
    {"chain active script", FIXTURE_BANK4, 0x53D0, "53D2" "1808" "1806" "1808" "180A" "9808" "53D2", 0, nullptr},
    {"chain turn scripts, heading 0", FIXTURE_BANK4, 0x547C,
     "54805486" "2007B008" "5480" "2009B008" "5486", 0, nullptr},
    {"chain turn scripts, heading 1", FIXTURE_BANK4, 0x549A,
     "549E54A4" "2001B000" "549E" "200FB000" "54A4", 0, nullptr},

    // The object that changes its type: states (set-up, running, removed when
    // defeated and at removal), its two sequences, the period lists by rank
    // and the type lists (the second leads back into the first).
    {"shape shifter states", FIXTURE_BANK4, 0x55E4, "DD73DDA2DDEDDDED", 0, nullptr},
    {"shape shifter first sequence", FIXTURE_BANK4, 0x55EC, "5D0006" "5D0186" "55EC" "0000", 0, nullptr},
    {"shape shifter second sequence", FIXTURE_BANK4, 0x55F6, "5D1004" "5D1104" "5D1284" "55EC", 0, nullptr},
    {"shape shifter periods", FIXTURE_BANK4, 0x567E,
     "5686568656865690" "020382" "5686" "0000000000" "0181" "5690", 0, nullptr},
    {"shape shifter types", FIXTURE_BANK4, 0x56B1, "0485" "56B1" "060706" "84" "56B1", 0, nullptr},

    // The shooter that faces the player: states (set-up, running, defeated,
    // freed), the running sub-states, the aim steps, the fire steps, the
    // defeat steps; its sequences by facing and its intervals by rank.
    {"facing shooter states", FIXTURE_MAIN, 0xDE0B, "DE13DE46DEE7DF04", 0, nullptr},
    {"facing shooter steps", FIXTURE_MAIN, 0xDE4C, "DE52DE59DEA1", 0, nullptr},
    {"facing shooter aim steps", FIXTURE_MAIN, 0xDE61, "DE65DE7D", 0, nullptr},
    {"facing shooter fire steps", FIXTURE_MAIN, 0xDEA9, "DEADDEB9", 0, nullptr},
    {"facing shooter defeat steps", FIXTURE_MAIN, 0xDEED, "DEF3DEFCDF03", 0, nullptr},
    {"facing shooter idle sequences", FIXTURE_BANK4, 0x56D3,
     "56D756DF" "5E00085E018856D7" "5E10085E118856DF", 0, nullptr},
    {"facing shooter fire sequences", FIXTURE_BANK4, 0x56F3,
     "56F75702" "5E20045E21045E228456F7" "5E30045E31045E32845702", 0, nullptr},
    {"facing shooter intervals", FIXTURE_BANK4, 0x571B,
     "5723572857285728" "3C50A8" "5723" "2830A0" "5728", 0, nullptr},

    // The object with two countdowns: states (set-up, running; its defeat and
    // removal are not in the program), sub-states (the screen wait, the
    // steps; 2-4 not in the program), steps (aim, first, second; the step that
    // acts on the flags is not in the program), sequences by facing 1 and 3,
    // period lists by rank.
    {"twin timer states", FIXTURE_MAIN, 0xDF22, "DF2ADF6FDF85DF85", 0, nullptr},
    {"twin timer modes", FIXTURE_MAIN, 0xDF75, "DF7FDF86DF85DF85DF85", 0, nullptr},
    {"twin timer steps", FIXTURE_MAIN, 0xDF98, "DFA0DFCBDFE6DF85", 0, nullptr},
    {"twin timer sequences", FIXTURE_BANK4, 0x578B,
     "00005793" "0000579B" "5F00085F01885793" "5F10085F1188579B", 0, nullptr},
    {"twin timer periods", FIXTURE_BANK4, 0x57AD,
     "57B557B557B557BD" "010201020181" "57B5" "0381" "57BD", 0, nullptr},

    // Kinds 16 and 17 of the pool_a kind table: the type changer and the
    // object with two countdowns.
    {"pool_a kinds 16-17", FIXTURE_BANK4, 0x4732, "DD60DF0F", 0, nullptr},

    // Bank 2: the pattern table of slots 8 and 9: pattern 0 one chain head
    // in the view's right part, pattern 1 two shooters.
    {"slots 8-9 pattern table", FIXTURE_BANK2, 0x5700, "57105720", 0, nullptr},
    {"slot 8 pattern 0: a chain", FIXTURE_BANK2, 0x5710, "01" "00D00080" "0020", 0, nullptr},
    {"slot 9 pattern 1: two shooters", FIXTURE_BANK2, 0x5720, "02" "00C00040" "0030" "00400060" "0030", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_d000_chain = sizeof fixture_blocks_d000_chain / sizeof fixture_blocks_d000_chain[0];
