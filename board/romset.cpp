#include "board/romset.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/crc32.h"
#include "board/inflate.h"
#include "platform/file_info.h"
#include "platform/path_parts.h"
#include "platform/platform.h"

const RomFile rom_file_table[ROM_FILE_COUNT] = {
    {"rw04g.bin", 16384, 0x757c94d3, ROM_REGION_MAIN, 0x4000, 0},
    {"rw03g.bin", 32768, 0x61b043bb, ROM_REGION_MAIN, 0x8000, 0},
    {"rw05g.bin", 32768, 0xf2fdccf5, ROM_REGION_MAIN, 0x10000, 0},
    {"tz2.bin", 32768, 0x615f5b6f, ROM_REGION_SOUND, 0x0000, 1},
    {"tz1.bin", 16384, 0xecfccf07, ROM_REGION_CHARS, 0x0000, 1},
    {"tz11.bin", 16384, 0xddd56fa9, ROM_REGION_TILES, 0x0000, 1},
    {"tz10.bin", 16384, 0x7302529d, ROM_REGION_TILES, 0x4000, 1},
    {"tz9.bin", 16384, 0x20035bda, ROM_REGION_TILES, 0x8000, 1},
    {"tz8.bin", 16384, 0xf12ba271, ROM_REGION_TILES, 0xC000, 1},
    {"tz7.bin", 16384, 0xe525207d, ROM_REGION_TILES, 0x10000, 1},
    {"tz6.bin", 16384, 0x2d77e9b2, ROM_REGION_TILES, 0x14000, 1},
    {"tzv13.n4", 16384, 0x4613afdc, ROM_REGION_SPRITES, 0x0000, 0},
    {"tz16.bin", 16384, 0x06d7e5ca, ROM_REGION_SPRITES, 0x4000, 1},
    {"tz15.bin", 16384, 0xbc1fe02d, ROM_REGION_SPRITES, 0x8000, 1},
    {"tzv16.l4", 16384, 0x608d68d5, ROM_REGION_SPRITES, 0x10000, 0},
    {"tz13.bin", 16384, 0xe80c3fca, ROM_REGION_SPRITES, 0x14000, 1},
    {"tz12.bin", 16384, 0x7780a925, ROM_REGION_SPRITES, 0x18000, 1},
    {"tbp24s10.14k", 256, 0x0eaf5158, ROM_REGION_PROMS, 0x000, 1},
    {"63s141.2e", 256, 0x4a1285a4, ROM_REGION_PROMS, 0x100, 1},
};

const char* const rom_set_names[2] = {"vostrelap", "tzv"};

RomSetImage rom_set;

namespace {

uint8_t* romset_region(RomSetImage* image, uint32_t region, size_t* size) {
  switch (region) {
    case ROM_REGION_MAIN: *size = sizeof image->main; return image->main;
    case ROM_REGION_SOUND: *size = sizeof image->sound; return image->sound;
    case ROM_REGION_CHARS: *size = sizeof image->chars; return image->chars;
    case ROM_REGION_TILES: *size = sizeof image->tiles; return image->tiles;
    case ROM_REGION_SPRITES: *size = sizeof image->sprites; return image->sprites;
    case ROM_REGION_PROMS: *size = sizeof image->proms; return image->proms;
  }
  *size = 0;
  return nullptr;
}

uint32_t read16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t read32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Every offset and length here comes from the file: the test is done in 64
// bits on the remaining room, so values near 2^32 cannot wrap around.
bool fits(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

int romset_first_missing(const RomSetImage* image, uint32_t crc, uint64_t size) {
  for (int i = 0; i < ROM_FILE_COUNT; i++)
    if (!image->present[i] && rom_file_table[i].crc32 == crc && rom_file_table[i].size == size) return i;
  return -1;
}

// A file found under a row's name and not taken as that row: the reason stays
// for the list of missing files. With the right size it was the CRC-32 (a zip
// member whose header names the right one was damaged: its data has another).
void note_namesake(RomSetImage* image, const char* name, size_t name_length, uint64_t size) {
  for (int i = 0; i < ROM_FILE_COUNT; i++) {
    const RomFile& row = rom_file_table[i];
    if (!image->present[i] && std::strlen(row.name) == name_length && strncasecmp(row.name, name, name_length) == 0)
      image->wrong[i] = size != row.size ? ROM_WRONG_SIZE : ROM_WRONG_CRC;
  }
}

// A zip member is noted under its name without the folders it lies in.
void note_member(RomSetImage* image, const uint8_t* data, size_t n, const uint8_t* record) {
  uint64_t name_at = static_cast<uint64_t>(record - data) + 46;
  uint32_t length = read16(record + 28);
  if (!fits(name_at, length, n)) return;
  const char* name = reinterpret_cast<const char*>(data + name_at);
  size_t base = 0;
  for (uint32_t k = 0; k < length; k++)
    if (name[k] == '/' || name[k] == '\\') base = k + 1;
  note_namesake(image, name + base, length - base, read32(record + 24));
}

// Position of the end-of-central-directory record, or -1. It lies within the
// last 22 + 65535 bytes (the longest comment); the one nearest the end wins.
int64_t romset_find_end_record(const uint8_t* data, size_t n) {
  int64_t lowest = n > 65557 ? static_cast<int64_t>(n) - 65557 : 0;
  for (int64_t pos = static_cast<int64_t>(n) - 22; pos >= lowest; pos--)
    if (data[pos] == 0x50 && data[pos + 1] == 0x4B && data[pos + 2] == 0x05 && data[pos + 3] == 0x06) return pos;
  return -1;
}

// Offers one central-directory record's member; 1 when it was accepted.
int romset_take_member(RomSetImage* image, const uint8_t* data, size_t n, const uint8_t* record,
                       uint8_t** buffer) {
  uint32_t method = read16(record + 10);
  uint32_t crc = read32(record + 16);
  uint64_t packed = read32(record + 20);
  uint64_t size = read32(record + 24);
  uint64_t local = read32(record + 42);
  int file = romset_first_missing(image, crc, size);
  if (file < 0) return 0;
  if (!fits(local, 30, n)) return 0;
  const uint8_t* header = data + local;
  if (header[0] != 0x50 || header[1] != 0x4B || header[2] != 0x03 || header[3] != 0x04) return 0;
  uint64_t start = local + 30 + read16(header + 26) + read16(header + 28);
  if (!fits(start, packed, n)) return 0;
  const uint8_t* member = data + start;
  if (method == 0) {
    if (packed != size) return 0;
    return romset_accept(image, file, member, size);
  }
  if (method != 8) return 0;
  if (!*buffer) *buffer = static_cast<uint8_t*>(std::malloc(ROMSET_FILE_MAX));
  if (!*buffer) return 0;
  int got = inflate_raw(member, packed, *buffer, ROMSET_FILE_MAX);
  if (got < 0 || static_cast<uint64_t>(got) != size) return 0;
  return romset_accept(image, file, *buffer, size);
}

// Scans a zip's members; *readable (when given) is 0 when no end record was
// found or the central directory did not hold the entries it announced.
int scan_zip(RomSetImage* image, const uint8_t* data, size_t n, int* readable) {
  if (readable) *readable = 0;
  if (!data || n < 22) return 0;
  int64_t end = romset_find_end_record(data, n);
  if (end < 0) return 0;
  uint32_t entries = read16(data + end + 10);
  uint64_t pos = read32(data + end + 16);
  uint8_t* buffer = nullptr;
  int accepted = 0;
  uint32_t i = 0;
  for (; i < entries; i++) {
    if (!fits(pos, 46, n)) break;
    const uint8_t* record = data + pos;
    if (record[0] != 0x50 || record[1] != 0x4B || record[2] != 0x01 || record[3] != 0x02) break;
    accepted += romset_take_member(image, data, n, record, &buffer);
    note_member(image, data, n, record);
    pos += 46 + static_cast<uint64_t>(read16(record + 28)) + read16(record + 30) + read16(record + 32);
  }
  std::free(buffer);
  if (readable) *readable = i == entries;
  return accepted;
}

// Remembers a zip that could not be read, under its name without its folders, once.
void note_unreadable_zip(RomSetImage* image, const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  if (std::strlen(name) >= ROMSET_ZIP_NAME_SIZE) return;
  for (char* slot : image->unreadable_zips) {
    if (std::strcmp(slot, name) == 0) return;
    if (!slot[0]) {
      std::snprintf(slot, ROMSET_ZIP_NAME_SIZE, "%s", name);
      return;
    }
  }
}

}  // namespace

void romset_clear(RomSetImage* image) {
  std::memset(image, 0, sizeof *image);
  std::memset(image->sprites, 0xFF, sizeof image->sprites);
}

int romset_accept(RomSetImage* image, int file, const uint8_t* data, size_t size) {
  if (file < 0 || file >= ROM_FILE_COUNT || !data) return 0;
  const RomFile& row = rom_file_table[file];
  if (size != row.size || crc32_compute(data, size) != row.crc32) return 0;
  size_t region_size;
  uint8_t* region = romset_region(image, row.region, &region_size);
  if (!region || !fits(row.offset, row.size, region_size)) return 0;
  std::memcpy(region + row.offset, data, size);
  image->present[file] = 1;
  return 1;
}

int romset_scan_zip(RomSetImage* image, const uint8_t* data, size_t n) { return scan_zip(image, data, n, nullptr); }

uint8_t* romset_read_file(const char* path, size_t max_size, size_t* size_out) {
  if (size_out) *size_out = 0;
  if (!path) return nullptr;
  FILE* f = platform_open_file(path, "rb");
  if (!f) return nullptr;
  uint8_t* buffer = nullptr;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (size > 0 && static_cast<unsigned long>(size) <= max_size && std::fseek(f, 0, SEEK_SET) == 0) {
    buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (buffer && std::fread(buffer, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size)) {
      std::free(buffer);
      buffer = nullptr;
    }
  }
  std::fclose(f);
  if (buffer && size_out) *size_out = static_cast<size_t>(size);
  return buffer;
}

int romset_load_zip(RomSetImage* image, const char* path) {
  size_t size;
  uint8_t* data = romset_read_file(path, ROMSET_ZIP_MAX, &size);
  int readable = 0;
  int accepted = scan_zip(image, data, size, &readable);
  std::free(data);
  if (!readable && platform_file_exists(path)) note_unreadable_zip(image, path);
  return accepted;
}

int romset_load_folder(RomSetImage* image, const char* folder) {
  int accepted = 0;
  for (int i = 0; i < ROM_FILE_COUNT; i++) {
    if (image->present[i]) continue;
    char path[ROMSET_PATH_MAX];
    std::snprintf(path, sizeof path, "%s/%s", folder, rom_file_table[i].name);
    size_t size;
    uint8_t* data = romset_read_file(path, ROMSET_FILE_MAX, &size);
    if (data && romset_accept(image, i, data, size)) {
      accepted++;
    } else {
      romset_note_loose_file(image, rom_file_table[i].name, path, data, size);
    }
    std::free(data);
  }
  return accepted;
}

void romset_note_loose_file(RomSetImage* image, const char* name, const char* path, const uint8_t* data,
                            size_t size) {
  uint64_t found = size;
  if (!data) {
    // Unread: only its size on disk can tell, and only when it is not the right one.
    if (!platform_file_size(path, &found)) return;
    for (const RomFile& row : rom_file_table)
      if (strcasecmp(row.name, name) == 0 && row.size == found) return;
  }
  note_namesake(image, name, std::strlen(name), found);
}

int romset_load_path(RomSetImage* image, const char* path) {
  if (!path) return 0;
  size_t length = std::strlen(path);
  if (length >= 4) {
    const char* ext = path + length - 4;
    if (ext[0] == '.' && (ext[1] | 0x20) == 'z' && (ext[2] | 0x20) == 'i' && (ext[3] | 0x20) == 'p')
      return romset_load_zip(image, path);
  }
  int accepted = 0;
  for (const char* name : rom_set_names) {
    char sub[ROMSET_PATH_MAX];
    std::snprintf(sub, sizeof sub, "%s/%s.zip", path, name);
    accepted += romset_load_zip(image, sub);
    std::snprintf(sub, sizeof sub, "%s/%s", path, name);
    accepted += romset_load_folder(image, sub);
  }
  return accepted + romset_load_folder(image, path);
}

namespace {

const char* const WRONG_TEXTS[] = {"", " (wrong size)", " (wrong CRC-32)"};

bool any_absent(const RomSetImage* image) {
  for (int i = 0; i < ROM_FILE_COUNT; i++)
    if (!image->present[i]) return true;
  return false;
}

// How a list of missing files is written.
struct ListForm {
  bool marked;       // each name with why it was refused, and the unreadable zips first
  int set;           // only the files of that zip of rom_set_names, or -1 for all
  size_t width;      // a line feed after a comma before a line grows past it; 0: one line
  size_t first_line;  // characters already on the first line
};

// The list of missing files of the form into text; the number of those files.
int write_missing(const RomSetImage* image, char* text, size_t text_size, const ListForm& form) {
  int missing = 0;
  int items = 0;
  size_t used = 0;
  size_t line = form.first_line;  // characters since the last line feed
  bool cut = false;
  if (text && text_size > 0) text[0] = '\0';
  auto add = [&](const char* name, const char* mark) {
    if (!text || text_size == 0 || cut) return;
    size_t item = std::strlen(name) + std::strlen(mark);
    bool wrap = items > 0 && form.width > 0 && line + 2 + item > form.width;
    const char* separator = items == 0 ? "" : wrap ? ",\n" : ", ";
    int wrote = std::snprintf(text + used, text_size - used, "%s%s%s", separator, name, mark);
    if (wrote < 0 || static_cast<size_t>(wrote) >= text_size - used) {
      cut = true;
      return;
    }
    used += static_cast<size_t>(wrote);
    line = wrap ? item : line + static_cast<size_t>(wrote);
    items++;
  };
  // An unreadable zip is named only beside files it may have held.
  if (form.marked && form.set < 0 && any_absent(image))
    for (const char* zip : image->unreadable_zips)
      if (zip[0]) add(zip, " (not a readable zip)");
  for (int i = 0; i < ROM_FILE_COUNT; i++) {
    if (image->present[i] || (form.set >= 0 && rom_file_table[i].set != static_cast<uint32_t>(form.set))) continue;
    add(rom_file_table[i].name,
        form.marked && image->wrong[i] <= ROM_WRONG_CRC ? WRONG_TEXTS[image->wrong[i]] : "");
    missing++;
  }
  return missing;
}

// Appends a formatted line to text at used while it fits; false once it does not.
bool append_line(char* text, size_t size, size_t* used, const char* line) {
  int wrote = std::snprintf(text + *used, size - *used, "%s%s", *used ? "\n" : "", line);
  if (wrote < 0 || static_cast<size_t>(wrote) >= size - *used) return false;
  *used += static_cast<size_t>(wrote);
  return true;
}

}  // namespace

int romset_missing(const RomSetImage* image, char* text, size_t text_size) {
  return write_missing(image, text, text_size, {false, -1, 0, 0});
}

int romset_missing_list(const RomSetImage* image, char* text, size_t text_size, size_t width) {
  return write_missing(image, text, text_size, {true, -1, width, 0});
}

int romset_missing_by_zip(const RomSetImage* image, char* text, size_t text_size, size_t width) {
  int missing = romset_missing(image, nullptr, 0);
  if (!text || text_size == 0) return missing;
  text[0] = '\0';
  size_t used = 0;
  char line[1000] = "";
  // A zip that is there but cannot be read, on a line of its own: it may be either.
  int unreadable = 0;
  for (const char* zip : image->unreadable_zips)
    if (zip[0] && missing > 0) {
      size_t at = std::strlen(line);
      std::snprintf(line + at, sizeof line - at, "%s%s", unreadable++ ? ", " : "Not a readable zip: ", zip);
    }
  if (unreadable && !append_line(text, text_size, &used, line)) return missing;
  for (int set = 0; set < 2; set++) {
    char head[64];
    int length = std::snprintf(head, sizeof head, "Missing from %s.zip: ", rom_set_names[set]);
    char names[900];
    if (write_missing(image, names, sizeof names, {true, set, width, static_cast<size_t>(length)}) == 0) continue;
    std::snprintf(line, sizeof line, "%s%s", head, names);
    if (!append_line(text, text_size, &used, line)) break;
  }
  return missing;
}

int romset_folder_of_file(const char* path, char* out, size_t out_size) {
  if (!path || !platform_file_exists(path)) return 0;
  // "/x.zip" and "C:\x.zip" lie in a root, which keeps its separator.
  size_t folder = platform_folder_length(path, std::strlen(path));
  int n = folder ? std::snprintf(out, out_size, "%.*s", static_cast<int>(folder), path)
                 : std::snprintf(out, out_size, ".");
  return n > 0 && static_cast<size_t>(n) < out_size;
}

RomRegions* romset_regions(RomRegions* out, const RomSetImage* image) {
  out->main = image->main;
  out->sound = image->sound;
  out->chars = image->chars;
  out->tiles = image->tiles;
  out->sprites = image->sprites;
  return out;
}
