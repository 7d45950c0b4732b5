#include "board/savestate.h"

#include <cstring>

#include "board/board.h"
#include "board/m6809.h"
#include "board/sound.h"
#include "board/video.h"

namespace {

constexpr size_t CPU_SIZE = sizeof(M6809Snapshot);
constexpr uint32_t FNV_PRIME = 16777619u;
constexpr uint32_t MAIN_REGION_SIZE = 0x18000;
constexpr uint32_t SOUND_REGION_SIZE = 0x8000;

// Offsets of the fields validation reads within the video and sound sections.
constexpr size_t VIDEO_BEAM_OFFSET = 458752;
constexpr size_t SOUND_HELD_OFFSET = 2048;
constexpr size_t SOUND_TICKS_OFFSET = 2064;
constexpr size_t SOUND_TICK_OFFSET_OFFSET = 2072;
constexpr size_t SOUND_CHIP0_OFFSET = 2228;
constexpr size_t SOUND_Z80_OFFSET = 4460;

const char* const NOT_A_STATE = "not a save state";
const char* const OTHER_VERSION = "a state from another version";
const char* const OTHER_ROM_SET = "a state from another ROM set";
const char* const DAMAGED = "a damaged state";

}  // namespace

const char* const SAVESTATE_FROM_BOARD_MODE = "a state from board mode";
const char* const SAVESTATE_FROM_MAME_MODE = "a state from MAME mode";

namespace {

// Sections are stored little-endian at fixed offsets; copies keep the reads
// aligned whatever buffer the caller hands in.
template <typename T>
T read_at(const uint8_t* image, size_t offset) {
  T value;
  std::memcpy(&value, image + offset, sizeof value);
  return value;
}

bool is_flag(uint32_t value) { return value <= 1; }

// The main CPU: registers within their widths, flags 0 or 1, and the frame
// clock consistent with the cycle counter (a boundary far behind the counter
// would make the runtime call the frame callback for every frame in between).
bool cpu_section_sound(const M6809Snapshot& cpu) {
  const uint32_t* r = cpu.registers;
  if (r[0] > 0xFF || r[1] > 0xFF || r[2] > 0xFF) return false;
  for (int k = 3; k <= 6; k++)
    if (r[k] > 0xFFFF) return false;
  for (int k = 7; k <= 14; k++)
    if (!is_flag(r[k])) return false;
  if (r[15] != 0 || cpu.zero != 0 || !is_flag(cpu.irq_pending)) return false;
  if (cpu.frame > (UINT64_MAX - M6809_VBLANK_CYCLE) / M6809_CYCLES_PER_FRAME - 1) return false;
  if (cpu.frame_boundary != M6809_VBLANK_CYCLE + cpu.frame * M6809_CYCLES_PER_FRAME) return false;
  // At a safe point the counter may have passed the boundary by at most one
  // sprite-DMA halt, and is never a whole frame before it.
  if (cpu.cycles + M6809_CYCLES_PER_FRAME < cpu.frame_boundary) return false;
  if (cpu.cycles >= cpu.frame_boundary + M6809_CYCLES_PER_FRAME) return false;
  return true;
}

// The bank register selects which part of the ROM image the window shows.
bool board_section_sound(const BoardState& board) { return board.rom_bank < M6809_BANK_COUNT; }

// The beam: in board mode it trails the CPU by less than a frame; in MAME mode
// it is not used and stays where reset put it.
bool video_section_sound(const uint8_t* image, uint64_t cpu_cycles, uint32_t accuracy) {
  uint64_t beam = read_at<uint64_t>(image, SAVESTATE_VIDEO_OFFSET + VIDEO_BEAM_OFFSET);
  uint64_t clocks = cpu_cycles * PIXEL_CLOCKS_PER_CYCLE;
  if (accuracy == uint32_t(ACCURACY_MAME)) return beam == 0;
  return beam <= clocks && clocks <= beam + 2 * uint64_t(PIXEL_CLOCKS_PER_FRAME);
}

bool chip_sound(const Ym2203& chip) {
  static const uint8_t modes[3][3] = {{6, 6, 43}, {3, 3, 23}, {2, 2, 13}};
  bool timing = false;
  for (const auto& m : modes)
    if (chip.prescaler == m[0] && chip.fm_divider == m[1] && chip.ssg_mode == m[2]) timing = true;
  if (!timing) return false;
  for (uint32_t i = 0; i < 12; i++) {
    const YmOperator& op = chip.ops[i];
    if (op.reg_offset != (i / 3) * 4 + i % 3 || op.channel != i % 3) return false;
    if (op.state < YM_EG_ATTACK || op.state > YM_EG_RELEASE || op.envelope > 1023) return false;
    for (int k = 1; k <= 4; k++)
      if (op.rates[k] > 63) return false;
    if (op.total_level > 1016 || op.sustain_level > 992 || op.multiple > 30) return false;
    if (op.block_fnum > 0x3FFF || op.detune < -22 || op.detune > 22) return false;
    if (!is_flag(op.ssg_invert) || !is_flag(op.key_on) || !is_flag(op.key_request)) return false;
  }
  for (uint32_t c = 0; c < 3; c++) {
    if (chip.channels[c].number != c) return false;
    for (int k = 0; k < 4; k++)
      if (chip.channels[c].op_index[k] != ym_operator_layout[c][k]) return false;
  }
  for (int k = 0; k < 3; k++)
    if (!is_flag(chip.tone_out[k])) return false;
  return chip.noise_lfsr != 0 && chip.noise_lfsr < (1u << 17) && chip.active_channels <= 7;
}

// The sound side: the chips' structure, and its clocks within a frame of the
// main CPU's (a sound CPU far behind would make the next catch-up run for ever).
bool sound_section_sound(const uint8_t* image, uint64_t cpu_cycles, uint32_t accuracy) {
  const uint8_t* sound = image + SAVESTATE_SOUND_OFFSET;
  uint64_t target = cpu_cycles * 2;
  uint64_t slack = 2 * uint64_t(Z80_CYCLES_PER_FRAME);
  uint32_t held = read_at<uint32_t>(sound, SOUND_HELD_OFFSET);
  uint64_t ticks = read_at<uint64_t>(sound, SOUND_TICKS_OFFSET);
  uint32_t offset = read_at<uint32_t>(sound, SOUND_TICK_OFFSET_OFFSET);
  if (!is_flag(held)) return false;
  if (offset != (accuracy == uint32_t(ACCURACY_MAME) ? MAME_TICK_OFFSET : 0)) return false;
  if (ticks > (target + slack) / SOUND_TICK_CYCLES || ticks * SOUND_TICK_CYCLES + slack < target)
    return false;
  for (int k = 0; k < 2; k++) {
    Ym2203 chip;
    std::memcpy(&chip, sound + SOUND_CHIP0_OFFSET + k * sizeof(Ym2203), sizeof chip);
    if (!chip_sound(chip)) return false;
  }
  Z80Snapshot snap;
  std::memcpy(&snap, sound + SOUND_Z80_OFFSET, sizeof snap);
  Z80State cpu;
  std::memcpy(&cpu.bc, snap.block, Z80_BLOCK_SIZE);
  const uint32_t pairs[] = {cpu.bc, cpu.de, cpu.hl, cpu.ix, cpu.iy, cpu.sp, cpu.bc_alt, cpu.de_alt, cpu.hl_alt};
  for (uint32_t v : pairs)
    if (v > 0xFFFF) return false;
  if (cpu.a > 0xFF || cpu.a_alt > 0xFF || cpu.im > 2) return false;
  const uint32_t flags[] = {cpu.s, cpu.z, cpu.h, cpu.pv, cpu.n, cpu.c, cpu.s_alt, cpu.z_alt, cpu.h_alt,
                            cpu.pv_alt, cpu.n_alt, cpu.c_alt, cpu.iff1, cpu.iff2, cpu.ei_delay,
                            cpu.halted, cpu.stop, snap.irq_line};
  for (uint32_t v : flags)
    if (!is_flag(v)) return false;
  if (cpu.cycles > target + slack || cpu.cycles + slack < target) return false;
  if (snap.timer_time != Z80_NO_TIME &&
      (snap.timer_time + SOUND_IRQ_PERIOD < cpu.cycles || snap.timer_time > cpu.cycles + slack))
    return false;
  return true;
}

}  // namespace

uint32_t savestate_fnv1a(uint32_t hash, const uint8_t* bytes, size_t count) {
  for (size_t k = 0; k < count; k++) hash = (hash ^ bytes[k]) * FNV_PRIME;
  return hash;
}

size_t savestate_size() {
  return SAVESTATE_VIDEO_OFFSET + video_state_size() + sound_state_size();
}

// The set is read-only once loaded and a board reset clears the kept hash, so
// it is made once per reset (and again only if the regions are moved).
uint32_t savestate_rom_hash() {
  BoardState& b = main_board;
  if (b.rom_hash_made && b.hashed_rom.main == b.rom.main && b.hashed_rom.sound == b.rom.sound) return b.rom_hash;
  uint32_t hash = SAVESTATE_FNV_OFFSET_BASIS;
  if (b.rom.main) hash = savestate_fnv1a(hash, b.rom.main, MAIN_REGION_SIZE);
  if (b.rom.sound) hash = savestate_fnv1a(hash, b.rom.sound, SOUND_REGION_SIZE);
  b.hashed_rom = b.rom;
  b.rom_hash = hash;
  b.rom_hash_made = 1;
  return hash;
}

void savestate_save(uint8_t* image, uint16_t resume_pc) {
  std::memset(image, 0, savestate_size());
  M6809Snapshot cpu;
  m6809_state_save(&cpu);
  SaveStateHeader header{};
  std::memcpy(header.magic, SAVESTATE_MAGIC, sizeof header.magic);
  header.version = SAVESTATE_VERSION;
  header.accuracy = uint32_t(main_board.accuracy);
  header.rom_hash = savestate_rom_hash();
  header.resume_pc = resume_pc;
  header.frame = cpu.frame;
  header.cpu_size = CPU_SIZE;
  header.board_size = BOARD_SECTION_SIZE;
  header.video_size = video_state_size();
  header.sound_size = sound_state_size();
  std::memcpy(image, &header, sizeof header);
  std::memcpy(image + SAVESTATE_CPU_OFFSET, &cpu, sizeof cpu);
  std::memcpy(image + SAVESTATE_BOARD_OFFSET, &main_board, BOARD_SECTION_SIZE);
  video_state_save(reinterpret_cast<VideoSnapshot*>(image + SAVESTATE_VIDEO_OFFSET));
  sound_state_save(reinterpret_cast<SoundSnapshot*>(image + SAVESTATE_SOUND_OFFSET));
}

const char* savestate_validate(const uint8_t* image, size_t size) {
  if (size < SAVESTATE_HEADER_SIZE) return NOT_A_STATE;
  SaveStateHeader header = read_at<SaveStateHeader>(image, 0);
  if (std::memcmp(header.magic, SAVESTATE_MAGIC, sizeof header.magic) != 0) return NOT_A_STATE;
  if (header.version != SAVESTATE_VERSION) return OTHER_VERSION;
  if (header.cpu_size != CPU_SIZE || header.board_size != BOARD_SECTION_SIZE ||
      header.video_size != video_state_size() || header.sound_size != sound_state_size())
    return OTHER_VERSION;
  // The header is this version's, so a file of another length was cut short or added to.
  if (size != savestate_size()) return DAMAGED;
  if (header.rom_hash != savestate_rom_hash()) return OTHER_ROM_SET;
  if (header.accuracy != uint32_t(main_board.accuracy))
    return header.accuracy == uint32_t(ACCURACY_BOARD) ? SAVESTATE_FROM_BOARD_MODE : SAVESTATE_FROM_MAME_MODE;
  M6809Snapshot cpu = read_at<M6809Snapshot>(image, SAVESTATE_CPU_OFFSET);
  BoardState board;
  std::memcpy(&board, image + SAVESTATE_BOARD_OFFSET, BOARD_SECTION_SIZE);
  if (header.zero != 0 || header.frame != cpu.frame || !cpu_section_sound(cpu) ||
      !board_section_sound(board) || !video_section_sound(image, cpu.cycles, header.accuracy) ||
      !sound_section_sound(image, cpu.cycles, header.accuracy))
    return DAMAGED;
  return nullptr;
}

void savestate_load(const uint8_t* image) {
  SaveStateHeader header = read_at<SaveStateHeader>(image, 0);
  M6809Snapshot cpu = read_at<M6809Snapshot>(image, SAVESTATE_CPU_OFFSET);
  std::memcpy(&main_board, image + SAVESTATE_BOARD_OFFSET, BOARD_SECTION_SIZE);
  video_state_load(reinterpret_cast<const VideoSnapshot*>(image + SAVESTATE_VIDEO_OFFSET));
  sound_state_load(reinterpret_cast<const SoundSnapshot*>(image + SAVESTATE_SOUND_OFFSET));
  m6809_state_load(&cpu);
  m6809_restart_at(header.resume_pc);
}

uint64_t savestate_frame(const uint8_t* image) { return read_at<SaveStateHeader>(image, 0).frame; }
