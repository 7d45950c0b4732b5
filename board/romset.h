// ROM set: the player's 19 ROM files, found in zips or folders, each checked by
// size and CRC-32, laid out by region in the single image `rom_set`.
//
// Use: romset_clear once, then romset_load_path on each candidate until
// romset_missing gives 0. Every loader adds only files still missing (so
// several partial sources combine) and returns how many it accepted; nothing
// reports why a file was not taken: unreadable, oversized, damaged, encrypted
// or foreign data is passed over and only leaves its file missing (a file or
// member found under one of the set's names is remembered as refused, so that
// the list of missing files can say so). Zip members are recognised by CRC-32
// and size whatever their names (stored or deflate).
// Afterwards the image is read-only; board resets read it through romset_regions.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// Pointers to the regions the board reads, copied into the board record at each reset.
struct RomRegions {
  const uint8_t* main;
  const uint8_t* sound;
  const uint8_t* chars;
  const uint8_t* tiles;
  const uint8_t* sprites;
};

constexpr int ROM_FILE_COUNT = 19;
constexpr size_t ROMSET_FILE_MAX = 0x8000;    // largest loose file read; a member's inflate buffer
constexpr size_t ROMSET_ZIP_MAX = 16777216;   // largest zip read
constexpr size_t ROMSET_PATH_MAX = 1024;      // longer paths are cut short
constexpr int ROMSET_UNREADABLE_MAX = 4;       // unreadable zips named in the lists of missing files
constexpr size_t ROMSET_ZIP_NAME_SIZE = 96;    // a longer name is left out rather than cut

// The loaded set laid out as the board reads it.
struct RomSetImage {
  uint8_t main[0x18000];    // 0x4000-0x5FFF bank 4, 0x6000-0xFFFF fixed, 0x10000 + n x 0x2000 bank n
  uint8_t sound[0x10000];   // 0x0000-0x7FFF filled
  uint8_t chars[0x4000];
  uint8_t tiles[0x18000];
  uint8_t sprites[0x20000];  // 0xC000-0xFFFF and 0x1C000-0x1FFFF have no file: 0xFF
  uint8_t proms[0x200];
  uint8_t present[ROM_FILE_COUNT];  // 1 for each accepted file of rom_file_table
  uint8_t wrong[ROM_FILE_COUNT];    // RomWrong: a file of that name was found but refused
  // The names of zips that were there but could not be read as zips (cut
  // short, not a zip at all), for the lists of missing files; "" when unused.
  char unreadable_zips[ROMSET_UNREADABLE_MAX][ROMSET_ZIP_NAME_SIZE];
};

// Why a file under one of the set's names was refused, for the lists of missing files.
enum RomWrong : uint8_t {
  ROM_WRONG_NONE,
  ROM_WRONG_SIZE,
  ROM_WRONG_CRC,  // the right size, but not the data the CRC-32 names (or damaged in its zip)
};

enum RomRegion : uint32_t {
  ROM_REGION_MAIN,
  ROM_REGION_SOUND,
  ROM_REGION_CHARS,
  ROM_REGION_TILES,
  ROM_REGION_SPRITES,
  ROM_REGION_PROMS,
};

// One file of the set: its name, size, CRC-32, region and offset within it, and its zip.
struct RomFile {
  const char* name;
  uint32_t size;
  uint32_t crc32;
  uint32_t region;
  uint32_t offset;
  uint32_t set;  // the zip it comes in: 0 the set's own vostrelap.zip, 1 its parent tzv.zip (rom_set_names)
};

// The 19 files in the order they are matched and listed.
extern const RomFile rom_file_table[ROM_FILE_COUNT];
// "vostrelap" then "tzv": the set and its parent, tried as zips and as folders;
// a RomFile's `set` indexes them.
extern const char* const rom_set_names[2];

extern RomSetImage rom_set;

// Empties the image: every region 0 except the sprites, 0xFF; nothing present.
void romset_clear(RomSetImage* image);
// A path ending in ".zip" (any case) is read as a zip; any other as a folder
// holding the set's zips, subfolders and loose files. Returns the files accepted.
int romset_load_path(RomSetImage* image, const char* path);
// Reads one zip file (up to ROMSET_ZIP_MAX bytes) and scans it; a file that is
// there but is no readable zip is remembered for the lists of missing files.
int romset_load_zip(RomSetImage* image, const char* path);
// Offers each missing file's namesake in the folder (1 to ROMSET_FILE_MAX bytes).
int romset_load_folder(RomSetImage* image, const char* folder);
// Scans a whole zip file in memory for members that are missing files.
int romset_scan_zip(RomSetImage* image, const uint8_t* data, size_t size);
// Takes the data as file `file` when its size and CRC-32 match: 1, else 0.
int romset_accept(RomSetImage* image, int file, const uint8_t* data, size_t size);
// The number of files missing; their names joined by ", " go into `text` when
// one is given (always terminated, cut short when it is too small).
int romset_missing(const RomSetImage* image, char* text, size_t text_size);
// The same list as the player reads it: a name under which a file was found
// and refused says so, "rw04g.bin (wrong CRC-32)" or "tz2.bin (wrong size)",
// and a zip that could not be read comes first, "vostrelap.zip (not a readable zip)";
// with a `width` above 0 a line feed takes the blank after a comma wherever the
// next name would make the line longer than `width` characters.
int romset_missing_list(const RomSetImage* image, char* text, size_t text_size, size_t width);
// The same marked names on one line for each zip that should hold some of them,
// "Missing from vostrelap.zip: rw05g.bin" then "Missing from tzv.zip: ...",
// after a line "Not a readable zip: NAME, ..." when one was there; lines
// broken as romset_missing_list's. Returns the number of files missing.
int romset_missing_by_zip(const RomSetImage* image, char* text, size_t text_size, size_t width);
// A loose file found under `name` (compared without regard to case) that was
// not taken as that file: while the file is missing, the list says why. `data`
// is what was read of it, NULL when it could not be read (too large, empty).
void romset_note_loose_file(RomSetImage* image, const char* name, const char* path, const uint8_t* data,
                            size_t size);
// When path names a file (a zip, not a folder), the folder it lies in ("." for
// a bare name) goes into out and the result is 1; else 0.
int romset_folder_of_file(const char* path, char* out, size_t out_size);
// Fills `out` with the image's region pointers and returns it.
RomRegions* romset_regions(RomRegions* out, const RomSetImage* image);
// The whole file in a heap buffer the caller frees, or NULL when it cannot be
// opened or read whole or its size is 0 or above `max_size`.
uint8_t* romset_read_file(const char* path, size_t max_size, size_t* size_out);
