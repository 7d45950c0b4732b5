// The fixture ROM set: the 19 files of the set made of our own content (code
// image of our listings, vectors, tables, graphics), each with exactly the size
// and CRC-32 of rom_file_table, so that the real loader and the whole program
// can run without the real set.
//
// The content is built in a RomSetImage, laid out as the board reads it; the
// files are then cut out of it by rom_file_table. Every byte that code or a
// table puts into the program ROMs is claimed, so that two placements that
// disagree, or a CRC patch over something that is read, stop the tool.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/romset.h"

// Where a placement's address points.
enum FixtureSpace {
  FIXTURE_MAIN,   // main CPU 0x6000-0xFFFF (the fixed ROM)
  FIXTURE_BANK0,  // main CPU window 0x4000-0x5FFF with bank n selected
  FIXTURE_BANK1,
  FIXTURE_BANK2,
  FIXTURE_BANK3,
  FIXTURE_BANK4,
  FIXTURE_RAM,    // the RAM routine 0x1A00-0x1A4D, kept in bank 3 at 0x560C
  FIXTURE_SOUND,  // sound CPU 0x0000-0x7FFF
};

struct FixtureImage {
  RomSetImage rom;
  uint8_t main_claimed[sizeof(RomSetImage::main)];    // 1 where code or a table lies
  uint8_t sound_claimed[sizeof(RomSetImage::sound)];
};

// A stretch of ROM data of the fixture, by address. `hex` holds its bytes, or
// `fill` writes `length` bytes.
struct FixtureBlock {
  const char* what;
  FixtureSpace space;
  uint32_t address;
  const char* hex;
  uint32_t length;
  void (*fill)(uint8_t* out, uint32_t length);
};

// Where each file takes the 4 bytes that set its CRC-32.
struct FixturePatch {
  uint32_t offset;       // within the file
  int keeps_sums;        // 1: 4 more bytes follow holding the complements
  const char* why_free;  // what makes the place safe to change
};

// The block settings of the rows no area uses (layout_8000_scroller.cpp).
void fill_block_settings(uint8_t* out, uint32_t length);
extern const FixtureBlock fixture_blocks[];
extern const size_t fixture_block_count;
extern const FixtureBlock fixture_blocks_7000_objects[];
extern const size_t fixture_block_count_7000_objects;
extern const FixtureBlock fixture_blocks_8000_objects[];
extern const size_t fixture_block_count_8000_objects;
extern const FixtureBlock fixture_blocks_c000[];
extern const size_t fixture_block_count_c000;
extern const FixtureBlock fixture_blocks_b000[];
extern const size_t fixture_block_count_b000;
extern const FixtureBlock fixture_blocks_7000_flow[];
extern const size_t fixture_block_count_7000_flow;
extern const FixtureBlock fixture_blocks_8000_scroller[];
extern const size_t fixture_block_count_8000_scroller;
extern const FixtureBlock fixture_blocks_f000[];
extern const size_t fixture_block_count_f000;
extern const FixtureBlock fixture_blocks_endings_and_hits[];
extern const size_t fixture_block_count_endings_and_hits;
extern const FixtureBlock fixture_blocks_9000_player[];
extern const size_t fixture_block_count_9000_player;
extern const FixtureBlock fixture_blocks_e000_updates[];
extern const size_t fixture_block_count_e000_updates;
extern const FixtureBlock fixture_blocks_7000_opening[];
extern const size_t fixture_block_count_7000_opening;
extern const FixtureBlock fixture_blocks_e000_objects[];
extern const size_t fixture_block_count_e000_objects;
extern const FixtureBlock fixture_blocks_d000[];
extern const size_t fixture_block_count_d000;
extern const FixtureBlock fixture_blocks_d000_chain[];
extern const size_t fixture_block_count_d000_chain;
extern const FixtureBlock fixture_blocks_a000[];
extern const size_t fixture_block_count_a000;
extern const FixtureBlock fixture_blocks_a000_script[];
extern const size_t fixture_block_count_a000_script;
extern const FixtureBlock fixture_blocks_b000_flyer[];
extern const size_t fixture_block_count_b000_flyer;
extern const FixtureBlock fixture_blocks_areas[];
extern const size_t fixture_block_count_areas;
extern const FixtureBlock fixture_blocks_c000_thrower[];
extern const size_t fixture_block_count_c000_thrower;
extern const FixtureBlock fixture_blocks_sound[];
extern const size_t fixture_block_count_sound;

// The blocks of each region's tables, kept in a file of that region's own
// (layout_<region>.cpp); fixture_place_blocks places every list.
struct FixtureBlockList {
  const FixtureBlock* blocks;
  size_t count;
};
extern const FixtureBlockList fixture_block_lists[];
extern const size_t fixture_block_list_count;
extern const FixturePatch fixture_patches[ROM_FILE_COUNT];

// Resolves a placement to its bytes in the image and its claim marks; NULL when
// [address, address + length) does not lie in the space.
uint8_t* fixture_locate(FixtureImage* image, FixtureSpace space, uint32_t address, uint32_t length,
                        uint8_t** claimed);
// The bytes that a string of hexadecimal digit pairs spells, into `out` when it
// is not null: their count, or -1 when the string is not such pairs or holds
// more than `capacity` bytes.
int32_t fixture_hex_bytes(const char* hex, uint8_t* out, size_t capacity);
// Copies bytes into the image and claims them. A byte claimed before with
// another value is a conflict: returns 0 and names it on stderr.
int fixture_place(FixtureImage* image, FixtureSpace space, uint32_t address, const uint8_t* bytes,
                  uint32_t length, const char* what);

// Graphics of our own: characters that show ASCII or their own index, tiles and
// sprites that show their index.
void fixture_draw_graphics(RomSetImage* rom);
// The PROMs' bytes (nothing reads them).
void fixture_fill_proms(RomSetImage* rom);
// Places every block of every list of fixture_block_lists; 0 on a conflict.
int fixture_place_blocks(FixtureImage* image);
// Places the code image file written by the translator; without a path it does
// nothing and succeeds. 0 when the file cannot be read or conflicts.
int fixture_place_code_image(FixtureImage* image, const char* path);
// Places a code image held in memory (`size` bytes of its text), named `name` in messages; 0 when it conflicts.
int fixture_place_code_text(FixtureImage* image, const char* text, size_t size, const char* name);
// The main program's code image as the build translated it, built into the
// tool (vf_fixture_code_image in tools/make_fixture_romset/CMakeLists.txt):
// `fixture_built_in_code_image_size` bytes of text, then a 0.
extern const unsigned char fixture_built_in_code_image[];
extern const size_t fixture_built_in_code_image_size;
// A velocity table of `length / 4` directions {x, y} of `speed` (8.8 pixels a
// frame) each, as big-endian words: 16 directions, direction 0 toward larger
// x, 4 upward (the y axis grows upward).
void fixture_fill_direction_velocities(uint8_t* out, uint32_t length, uint16_t speed);
// Writes rom_file_table's sums into the boot's checksum table; run after
// everything else is placed (the CRC patches of the program ROMs keep sums).
int fixture_fill_checksums(FixtureImage* image);
// Solves the patch bytes at `at` (and their complements at at + 4 when
// keeps_sums) so that the CRC-32 of data[0..n) becomes target: 1, or 0 when
// the place cannot reach it.
int fixture_patch_crc(uint8_t* data, size_t n, size_t at, int keeps_sums, uint32_t target);

// A change made to the set on its way out, for tests that need a set with a
// fault of its own: called with after_sums 0 once the tables are placed (the
// boot's sums then take it in), with 1 once the sums are made (before the
// files' CRC-32s are set). 0 stops the writing.
typedef int (*FixturePlant)(FixtureImage* image, int after_sums);
// Writes the set into `folder` (vostrelap.zip, tzv.zip, loose/) with the code
// image at `code_image` (NULL: the built-in one) and `plant` (NULL: none)
// applied, saying on stdout what it wrote; the tool's exit code: 0, or 1 with
// the reason on stderr.
int fixture_write_set(const char* folder, const char* code_image, FixturePlant plant);
