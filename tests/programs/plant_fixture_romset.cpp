// plant-fixture-romset DIR KIND: the fixture set with one fault planted in its
// tables, for the soak's tests of what it finds (tests/cmake/soak.cmake).
//   main-fault    command 0x07's handler word (every area set-up posts it)
//                 points into the bank-3 checksum table: the main CPU goes where
//                 there is no code
//   sound-fault   every sound command's handler word points into the length
//                 table: the sound CPU faults at its first command
//   no-interrupt  the boot's checksum of bank 4 is wrong: the program shows its
//                 ROM error and stops with interrupts still masked
//   main-stuck    command 0x08's handler word (posted at every area set-up)
//                 points at the spin that ends the boot's RAM error: the main
//                 program never comes back to its command loop, while the
//                 interrupts go on being taken
#include <cstdio>
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

namespace {

constexpr uint32_t COMMAND_HANDLERS = 0x6188;
constexpr uint32_t SOUND_COMMAND_TABLE = 0x0120;
constexpr uint32_t SOUND_COMMAND_TABLE_BYTES = 128;
constexpr uint32_t SOUND_LENGTH_TABLE = 0x0577;
constexpr uint32_t ROM_CHECKSUM_TABLE = 0x5FF0;  // bank 3
constexpr uint32_t BANK3_SPIN = 0x55A7;           // BRA * after the RAM error's message

// Overwrites placed bytes: a plant is meant to disagree with the layout.
int overwrite(FixtureImage* image, FixtureSpace space, uint32_t address, const uint8_t* bytes, uint32_t length) {
  uint8_t* claimed = nullptr;
  uint8_t* at = fixture_locate(image, space, address, length, &claimed);
  if (!at) return 0;
  std::memcpy(at, bytes, length);
  return 1;
}

int main_word(FixtureImage* image, uint32_t command, uint16_t target) {
  const uint8_t word[2] = {static_cast<uint8_t>(target >> 8), static_cast<uint8_t>(target)};
  return overwrite(image, FIXTURE_MAIN, COMMAND_HANDLERS + 2 * command, word, 2);
}

int plant_main_fault(FixtureImage* image, int after_sums) {
  return after_sums || main_word(image, 0x07, ROM_CHECKSUM_TABLE);
}

int plant_main_stuck(FixtureImage* image, int after_sums) { return after_sums || main_word(image, 0x08, BANK3_SPIN); }

// The Z80 reads its words low byte first.
int plant_sound_fault(FixtureImage* image, int after_sums) {
  if (after_sums) return 1;
  uint8_t table[SOUND_COMMAND_TABLE_BYTES];
  for (uint32_t k = 0; k < SOUND_COMMAND_TABLE_BYTES; k += 2) {
    table[k] = static_cast<uint8_t>(SOUND_LENGTH_TABLE);
    table[k + 1] = static_cast<uint8_t>(SOUND_LENGTH_TABLE >> 8);
  }
  return overwrite(image, FIXTURE_SOUND, SOUND_COMMAND_TABLE, table, sizeof table);
}

int plant_no_interrupt(FixtureImage* image, int after_sums) {
  if (!after_sums) return 1;
  uint8_t* claimed = nullptr;
  uint8_t* sum = fixture_locate(image, FIXTURE_BANK3, ROM_CHECKSUM_TABLE, 1, &claimed);
  if (!sum) return 0;
  *sum = static_cast<uint8_t>(*sum ^ 0x01);
  return 1;
}

struct Kind {
  const char* name;
  FixturePlant plant;
};
constexpr Kind KINDS[] = {{"main-fault", plant_main_fault},
                          {"sound-fault", plant_sound_fault},
                          {"no-interrupt", plant_no_interrupt},
                          {"main-stuck", plant_main_stuck}};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && argv[1][0] != '-')
    for (const Kind& kind : KINDS)
      if (std::strcmp(argv[2], kind.name) == 0) return fixture_write_set(argv[1], nullptr, kind.plant);
  std::fprintf(stderr, "usage: plant-fixture-romset DIR main-fault|sound-fault|no-interrupt|main-stuck\n");
  return 2;
}
