// Save states: one contiguous image of the whole board at an instruction
// boundary (main CPU, main board record, video and sound sections) behind a
// header naming the format, the accuracy mode, the ROM set, the resume PC and
// the frame. The image is a plain byte buffer owned by the caller: state
// files, practice states and the states beside replays all hold these bytes.
//
// Because states travel with shared replays, validation checks not only the
// header but every stored field that indexes memory, bounds a loop or orders
// the clocks, so a damaged or crafted image is refused rather than loaded.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t SAVESTATE_SIZE = 476868;
constexpr size_t SAVESTATE_HEADER_SIZE = 64;
constexpr uint32_t SAVESTATE_VERSION = 1;
constexpr char SAVESTATE_MAGIC[8] = {'V', 'F', 'R', 'S', 'T', 'A', 'T', 'E'};

struct SaveStateHeader {
  char magic[8];
  uint32_t version;
  uint32_t accuracy;
  uint32_t rom_hash;
  uint16_t resume_pc;
  uint16_t zero;
  uint64_t frame;
  uint64_t cpu_size, board_size, video_size, sound_size;
};
static_assert(sizeof(SaveStateHeader) == SAVESTATE_HEADER_SIZE);

// Section offsets within an image.
constexpr size_t SAVESTATE_CPU_OFFSET = 0x40;
constexpr size_t SAVESTATE_BOARD_OFFSET = 0xA0;
constexpr size_t SAVESTATE_VIDEO_OFFSET = 0x34C0;
constexpr size_t SAVESTATE_SOUND_OFFSET = 0x734C8;

// The size of an image: 476868 bytes.
size_t savestate_size();
// Fills a whole image from the running board; pc is where it resumes.
void savestate_save(uint8_t* image, uint16_t resume_pc);
// NULL when the image can be loaded into this board, else why not (lower case).
const char* savestate_validate(const uint8_t* image, size_t size);
// The two reasons of savestate_validate for an image of the other accuracy mode.
extern const char* const SAVESTATE_FROM_BOARD_MODE;
extern const char* const SAVESTATE_FROM_MAME_MODE;
// Loads a validated image and restarts the main CPU at its PC (does not return while it runs).
void savestate_load(const uint8_t* image);
// The frame number in an image's header.
uint64_t savestate_frame(const uint8_t* image);
// FNV-1a over the main-CPU and sound regions of the loaded ROM set; made once
// after each board reset (the regions are read-only), then kept.
uint32_t savestate_rom_hash();
// One step of FNV-1a (32 bits) over bytes, from a running hash.
constexpr uint32_t SAVESTATE_FNV_OFFSET_BASIS = 2166136261u;
uint32_t savestate_fnv1a(uint32_t hash, const uint8_t* bytes, size_t count);
