// The fixture's tables of the spawning and the play-state steps (0xE898-0xF04B
// and the bank-2 spawn data): area 0's cells name spawn lists that start the
// slots 3-6 in waves; the slots' pool_a kinds are those of the pool_a kind
// table (bank 4 0x4712), whose handlers the fixture already has.
#include "tools/make_fixture_romset/fixture.h"

namespace {

// Palette runs of the area cycles (0xEDB3-0xEE14): four pointers a table, each
// phase one byte further into a run of its own bytes.
void fill_palette_cycles(uint8_t* out, uint32_t length) {
  static const struct {
    uint32_t table, run, run_length;
  } tables[4] = {{0xEDB3, 0xEDBB, 12}, {0xEDC7, 0xEDCF, 12}, {0xEDDB, 0xEDE3, 21}, {0xEDF8, 0xEE00, 21}};
  for (uint32_t i = 0; i < length; i++) out[i] = 0;
  for (uint32_t t = 0; t < 4; t++) {
    for (uint32_t phase = 0; phase < 4; phase++) {
      const uint32_t at = tables[t].table - 0xEDB3 + 2 * phase, target = tables[t].run + phase;
      out[at] = static_cast<uint8_t>(target >> 8);
      out[at + 1] = static_cast<uint8_t>(target);
    }
    for (uint32_t b = 0; b < tables[t].run_length; b++)
      out[tables[t].run - 0xEDB3 + b] = static_cast<uint8_t>(0x10 * (t + 1) + b);
  }
}

// One list of pool_a hit boxes (0xEF9C) for every weapon: 16 kinds, each a
// box of 33 x 33 pixels around the weapon's point.
void fill_hit_boxes(uint8_t* out, uint32_t length) {
  static const uint8_t BOX[8] = {0x00, 0x10, 0x00, 0x20, 0x00, 0x10, 0x00, 0x20};
  for (uint32_t i = 0; i < length; i++) out[i] = BOX[i % 8];
}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_e000_updates[] = {
    // Bank 2: the cells, the spawn lists by number (list n from 1 to 5 at
    // 0x5000 + 8 n: a count, then entries {slot << 4 | p, flags << 4 | r};
    // list 6, area 0's targets, lies with slot 1's patterns), the slots'
    // pattern tables (one for all slots but slot 1), the patterns {count, then
    // {x, y, parameter, delay}} and the slots' timing sequences (one for all
    // slots and tiers: a pause of 60 calls, then 90, looping).
    {"spawn lists by number", FIXTURE_BANK2, 0x4FE0, "4FF0500850105018501D5028", 0, nullptr},
    {"list 0: slot 2, slot 15 once a section", FIXTURE_BANK2, 0x4FF0, "02" "2000" "F020", 0, nullptr},
    {"list 1: slots 3 and 4, patterns 0 and 2", FIXTURE_BANK2, 0x5008, "02" "3000" "4002", 0, nullptr},
    {"list 2: slots 5 and 12 one-shot, slot 6 at the view's side", FIXTURE_BANK2, 0x5010, "03" "5020" "6000" "C020", 0, nullptr},
    // List 3, area 2's arena: its targets (slot 1, as list 6) and the chain.
    {"list 3: slot 1, slot 8 once", FIXTURE_BANK2, 0x5018, "02" "1000" "8020", 0, nullptr},
    {"list 4: slots 4, 5 and 13, slot 9 once", FIXTURE_BANK2, 0x501D, "04" "4000" "5021" "D000" "9021", 0, nullptr},
    {"list 5: slots 10 and 11", FIXTURE_BANK2, 0x5028, "02" "A000" "B000", 0, nullptr},
    {"slot pattern tables", FIXTURE_BANK2, 0x5188,
     /* slot 0 */ "5B00"
     /* slot 1 */ "5400"
     /* slot 2 */ "51A8"
     /* slot 3 */ "5500"
     /* slot 4 */ "51A8"
     /* slot 5 */ "51A8"
     /* slot 6 */ "51A8"
     /* slot 7 */ "51A8"
     /* slot 8 */ "5700"
     /* slot 9 */ "5700"
     /* slot 10 */ "5800"
     /* slot 11 */ "5802"
     /* slot 12 */ "5900"
     /* slot 13 */ "5902"
     /* slot 14 */ "5A00"
     /* slot 15 */ "5A02",
     0, nullptr},
    {"patterns 0-3", FIXTURE_BANK2, 0x51A8, "51B051CD51E251F0", 0, nullptr},
    {"pattern 0: three spawns right of the view", FIXTURE_BANK2, 0x51B0,
     "03" "00F000600014" "00E000700114" "00D000800214", 0, nullptr},
    {"pattern 1: two spawns", FIXTURE_BANK2, 0x51CD, "02" "00800040030A" "00900050040A", 0, nullptr},
    {"pattern 2: two spawns at world positions", FIXTURE_BANK2, 0x51E2,
     "02" "04000100051E" "05000100061E", 0, nullptr},
    // A count of 0: the wave reads descriptors past it; delay 0 waits 256 frames.
    {"pattern 3: count 0", FIXTURE_BANK2, 0x51F0, "00" "001000200700" "002000200800", 0, nullptr},
    {"slot timing sequences", FIXTURE_BANK2, 0x5DED,
     "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70"
     "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70"
     "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70"
     "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70" "5E705E705E705E70", 0, nullptr},
    {"timing sequence", FIXTURE_BANK2, 0x5E70, "3C01" "5A01" "00" "5E70", 0, nullptr},

    // Fixed ROM: slot 5 holds back while state_byte_00b5 runs; spawn routines
    // (slots 1 and 6 at the view's side, slot 7 where the weapon hit left it, the
    // others from their patterns); every slot's wave starts with the
    // once-per-section check; the areas' first lists.
    {"slots holding back", FIXTURE_MAIN, 0xE9B3,
     /* slot 0 */ "00"
     /* slot 1 */ "00"
     /* slot 2 */ "00"
     /* slot 3 */ "00"
     /* slot 4 */ "00"
     /* slot 5 */ "01"
     /* slot 6 */ "00"
     /* slot 7 */ "00"
     /* slot 8 */ "00"
     /* slot 9 */ "00"
     /* slot 10 */ "00"
     /* slot 11 */ "00"
     /* slot 12 */ "00"
     /* slot 13 */ "00"
     /* slot 14 */ "00"
     /* slot 15 */ "00",
     0, nullptr},
    {"slot spawn routines", FIXTURE_MAIN, 0xEA10,
     /* slot 0 */ "EA8B"
     /* slot 1 */ "EBF1"
     /* slot 2 */ "EA8B"
     /* slot 3 */ "EA8B"
     /* slot 4 */ "EA8B"
     /* slot 5 */ "EA8B"
     /* slot 6 */ "EBF1"
     /* slot 7 */ "EBCB"
     /* slot 8 */ "EA8B"
     /* slot 9 */ "EA8B"
     /* slot 10 */ "EA8B"
     /* slot 11 */ "EA8B"
     /* slot 12 */ "EA8B"
     /* slot 13 */ "EA8B"
     /* slot 14 */ "EA8B"
     /* slot 15 */ "EA8B",
     0, nullptr},
    {"slot wave starts", FIXTURE_MAIN, 0xEA30,
     /* slot 0 */ "EA50"
     /* slot 1 */ "EA50"
     /* slot 2 */ "EA50"
     /* slot 3 */ "EA50"
     /* slot 4 */ "EA50"
     /* slot 5 */ "EA50"
     /* slot 6 */ "EA50"
     /* slot 7 */ "EA50"
     /* slot 8 */ "EA50"
     /* slot 9 */ "EA50"
     /* slot 10 */ "EA50"
     /* slot 11 */ "EA50"
     /* slot 12 */ "EA50"
     /* slot 13 */ "EA50"
     /* slot 14 */ "EA50"
     /* slot 15 */ "EA50",
     0, nullptr},
    // The once-a-section bits count from each area's own list (the lists its
    // blocks name, layout_areas.cpp).
    {"areas' first spawn lists", FIXTURE_MAIN, 0xEA84, "01020304050007", 0, nullptr},
    // Item kinds: entries 1-3 the three routines; the real table's other four
    // routines are not in the program, their words lead to the area's kind.
    {"item-kind routines", FIXTURE_MAIN, 0xEB34, "EB76EB42EB51EB76EB76EB76EB76", 0, nullptr},
    {"weapon chance increments' ends", FIXTURE_MAIN, 0xEB9A, "EBADEBB2EBB7EBBCEBC1EBC6EBCB", 0, nullptr},
    {"weapon chance increments", FIXTURE_MAIN, 0xEBA8,
     "3020181008" "2830201810" "2028302018" "1820283020" "1018202830" "0810182028" "4000000000", 0, nullptr},
    {"sub-states of the wave pause", FIXTURE_MAIN, 0xEC30, "EC36EC46EC5B", 0, nullptr},
    // The checkpoint is passed once; the second word leads to an RTS.
    {"checkpoint steps", FIXTURE_MAIN, 0xECAC, "ECB0ED9F", 0, nullptr},
    {"checkpoint x by area", FIXTURE_MAIN, 0xECE4, "0F800F801F801F802F802F803F80", 0, nullptr},
    {"area cycles", FIXTURE_MAIN, 0xED6F, "ED7DED8EED9FED9FED9FED9FED9F", 0, nullptr},
    {"palette cycle runs", FIXTURE_MAIN, 0xEDB3, nullptr, 0xEE15 - 0xEDB3, fill_palette_cycles},
    {"scroll-bound steps", FIXTURE_MAIN, 0xEE34, "EE42EE54EE53EE53EE53EE53EE53", 0, nullptr},
    {"bit masks", FIXTURE_MAIN, 0xEE89, "8040201008040201", 0, nullptr},
    // Weapons that damage each kind: all five, but kind 2 only by weapon 0.
    {"kinds' weapon bits", FIXTURE_MAIN, 0xEE91, "F8F880F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8F8", 0, nullptr},
    // Kinds 4 and 6 count their hits in X+22 (their set-ups put 10 there),
    // kind 23 (the swooping flyer) in X+9 (its lifetime); every other kind
    // falls to the first.
    {"kinds' hit counters", FIXTURE_MAIN, 0xEF7A, "00000000" "16" "00" "16" "000000000000000000" "00000000000000" "09",
     0, nullptr},
    {"weapons' hit-box lists", FIXTURE_MAIN, 0xEF92, "EF9CEF9CEF9CEF9CEF9C", 0, nullptr},
    {"hit boxes", FIXTURE_MAIN, 0xEF9C, nullptr, 16 * 8, fill_hit_boxes},
    {"kinds' destruction parameters", FIXTURE_MAIN, 0xF034, "101112131415161718191A1B1C1D1E1F202122", 0, nullptr},
    // Weapon 0 passes through what it hits; the others stop.
    {"weapons that stop", FIXTURE_MAIN, 0xF047, "0001010101", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_e000_updates = sizeof fixture_blocks_e000_updates / sizeof fixture_blocks_e000_updates[0];
