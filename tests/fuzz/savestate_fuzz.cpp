// Fuzz target: damaged save states must be refused or load and run without a
// crash or a hang. Inputs are patches laid over a valid image, so the fuzzer
// reaches the fields behind the header checks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/video.h"

// No translated code: a loaded state runs until its first dispatch faults.
const M6809Entry m6809_entry_table[1] = {{-1, 0, nullptr}};
const uint32_t m6809_entry_count = 0;
const RamCheckEntry ram_check_table[1] = {{0, 0, 0}};
const uint32_t ram_check_count = 0;
const Z80Entry z80_entry_table[1] = {{0, nullptr}};
const uint32_t z80_entry_count = 0;

namespace {

std::vector<uint8_t> rom_main(0x18000), rom_sound(0x10000), rom_chars(0x4000), rom_tiles(0x18000),
    rom_sprites(0x20000, 0xFF);
std::vector<uint8_t> base[2];
FramePicture picture;

int quiet_fault(const char*, uint16_t) { return 0; }
void sink(int16_t) {}
const M6809Ops ops = {nullptr, nullptr, quiet_fault};

void start(int32_t accuracy) {
  RomRegions regions = {rom_main.data(), rom_sound.data(), rom_chars.data(), rom_tiles.data(),
                        rom_sprites.data()};
  main_board.accuracy = accuracy;
  board_reset(&regions);
  main_board.accuracy = accuracy;
  sound_board.sample_sink = sink;
  sound_reset(rom_sound.data(), accuracy == ACCURACY_MAME);
  m6809_init(&ops);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (base[0].empty()) {
    for (int mode = 0; mode < 2; mode++) {
      start(mode);
      sound_set_reset_line(100, 1);
      base[mode].resize(savestate_size());
      savestate_save(base[mode].data(), 0x6000);
    }
  }
  if (size < 1) return 0;
  int mode = data[0] & 1;
  std::vector<uint8_t> image = base[mode];
  size_t n = image.size();
  // Patches: 4-byte offset, 1-byte length, then that many bytes.
  for (size_t k = 1; k + 5 <= size;) {
    uint32_t offset;
    std::memcpy(&offset, data + k, 4);
    size_t length = data[k + 4] % 17;
    k += 5;
    offset %= uint32_t(n);
    for (size_t j = 0; j < length && k < size && offset + j < n; j++, k++) image[offset + j] = data[k];
  }
  if (data[0] & 2) image.resize(data[0] % n);
  start(mode);
  if (savestate_validate(image.data(), image.size()) != nullptr) return 0;
  savestate_load(image.data());
  M6809Snapshot cpu;
  m6809_state_save(&cpu);
  m6809_run(cpu.frame + 2);
  sound_sync(m6809.cycles * 2);
  video_catch_up(m6809.cycles);
  video_frame_out(&picture);
  return 0;
}
