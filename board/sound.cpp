#include "board/sound.h"

#include <algorithm>
#include <cstring>

#include "board/board.h"
#include "board/timing.h"

SoundBoardState sound_board;
SoundLatchHistory latch_history;
Ym2203 ym2203_chips[2];
void (*sound_bus_observer)(uint16_t address, uint8_t value, int write, uint64_t cycle);

static_assert(sizeof(Ym2203) == 1116);

const uint8_t* sound_rom;

namespace {

int mame_timing;

// One description of the snapshot's fields serves saving and loading alike.
struct SnapshotField {
  size_t offset;
  void* data;
  size_t size;
};
const SnapshotField snapshot_fields[] = {
    {0, &sound_board, SOUND_SAVED_SIZE},
    {2080, latch_history.time, sizeof latch_history.time},
    {2208, latch_history.value, sizeof latch_history.value},
    {2224, &latch_history.count, sizeof latch_history.count},
    {2228, &ym2203_chips[0], sizeof(Ym2203)},
    {3344, &ym2203_chips[1], sizeof(Ym2203)},
};
constexpr size_t Z80_SNAPSHOT_OFFSET = 4460;
static_assert(Z80_SNAPSHOT_OFFSET + Z80_SNAPSHOT_SIZE == SOUND_SNAPSHOT_SIZE);

uint8_t latch_value_at(uint64_t c) {
  uint32_t n = latch_history.count < LATCH_HISTORY_SIZE ? latch_history.count : LATCH_HISTORY_SIZE;
  for (uint32_t k = 1; k <= n; k++) {
    uint32_t slot = (latch_history.count - k) & (LATCH_HISTORY_SIZE - 1);
    if (latch_history.time[slot] <= c) return latch_history.value[slot];
  }
  return 0;
}

// The latest time of a chip write: the ticks due before it that were let wait
// (see write_heard and make_half_ticks) are made at the catch-up's end, as
// they would have been made at the write.
uint64_t owed_until;

// The chips' ticks made but not yet mixed, from tick sound_board.ticks on. With
// the fast paths on and no sample sink, the catch-up gathers them across the
// chip writes that split it: a write makes only the ticks of the half of its
// chip that hears it (the FM registers the FM half, the SSG registers the SSG
// half, a prescaler select both), and the other halves go on later from where
// they stand, as nothing they hear has changed since. A block is mixed once
// every half filled it, and at the catch-up's end. Otherwise every render of
// both chips is mixed at once, so that a sample sink sees the chips as its
// samples left them. The fast paths keep a tick's SSG outputs summed, as the
// mix takes them.
constexpr uint32_t BLOCK = 4096;
constexpr int FM = 0, SSG = 1;
struct WaitingTicks {
  int32_t out[2][BLOCK][4];  // only the FM outputs with the fast paths
  int32_t ssg[2][BLOCK];     // the fast paths' SSG sums
  uint32_t made[2][2];       // each chip's ticks in the block by half, FM then SSG (level without the fast paths)
};
WaitingTicks waiting;

// Tone period writes heard by the SSG half of a chip while the catch-up
// gathers, not yet made: each is made inside the render of the ticks around
// it, before its tick of the block (the half's ticks before it made first),
// rather than cutting the render there. The record's registers hold the
// values before them until then; the catch-up's end makes them all.
constexpr uint32_t QUEUE_SIZE = 32;
struct QueuedWrites {
  YmSsgWrite writes[QUEUE_SIZE];
  uint32_t count;
  uint32_t written;  // bit a: a queued write goes to register a, whose last value is latest[a]
  uint8_t latest[16];
};
QueuedWrites queued[2];

void forget_waiting_ticks() { std::memset(waiting.made, 0, sizeof waiting.made); }

// A reset or a state loaded: no write waits.
void forget_waiting() {
  forget_waiting_ticks();
  queued[0].count = queued[1].count = 0;
  queued[0].written = queued[1].written = 0;
}

void queue_write(QueuedWrites& q, const YmSsgWrite& w) {
  q.writes[q.count++] = w;
  q.written |= 1u << w.address;
  q.latest[w.address] = w.value;
}

// The first `made` queued writes were made in a render.
void drop_queued(QueuedWrites& q, uint32_t made) {
  const uint32_t left = q.count - made;
  YmSsgWrite rest[QUEUE_SIZE];
  std::memcpy(rest, q.writes + made, left * sizeof rest[0]);
  q.count = q.written = 0;
  for (uint32_t i = 0; i < left; ++i) queue_write(q, rest[i]);
}

// SSG register a of chip c as the ticks after the queued writes hear it.
uint8_t ssg_register(int c, uint8_t a) {
  const QueuedWrites& q = queued[c];
  return (q.written >> a & 1) ? q.latest[a] : ym2203_chips[c].ssg_regs[a];
}

bool gathering() { return board_fast_paths && !sound_board.sample_sink; }

// When half h of chip c makes its first tick not made yet.
uint64_t next_tick_time(int c, int h) {
  return (sound_board.ticks + waiting.made[c][h]) * SOUND_TICK_CYCLES + sound_board.tick_offset;
}

// Whether any of chip c's ticks due before t hears a data write of `value` to
// its latched address: the SSG half reads its registers every tick, but a
// write of the value already there changes nothing; the FM half reads its
// registers (and the refresh the write asks for) only on the ticks that make
// an FM sample.
[[gnu::always_inline]] inline bool write_heard(int c, uint8_t value, uint64_t t) {
  const Ym2203* chip = &ym2203_chips[c];
  uint8_t a = chip->address;
  if (a < 0x10)
    return next_tick_time(c, SSG) < t && (ssg_register(c, a) != value || (a == 0x0D && chip->env_step != 0));
  const uint64_t first = next_tick_time(c, FM);  // the j-th tick waiting is due at first + j x 24
  if (first >= t) return false;
  uint32_t divider = chip->fm_divider ? chip->fm_divider : 1;
  uint32_t count = chip->tick_count + (waiting.made[c][FM] - waiting.made[c][SSG]);  // the FM half's tick
  const uint32_t r = count - ym2203_divide(count, divider) * divider;
  const uint32_t to_sample = r ? divider - r : 0;  // the ticks before the next FM sample
  return first + uint64_t{to_sample} * SOUND_TICK_CYCLES < t ||
         first + uint64_t{UINT32_MAX - count} * SOUND_TICK_CYCLES < t;  // the tick count wraps on the way
}

// Every half has made the same ticks: they go to the sinks.
void mix_waiting_ticks() {
  static int16_t samples[BLOCK];
  const uint32_t n = waiting.made[0][FM];
  forget_waiting_ticks();
  sound_board.ticks += n;
  if (n == 0 || (!sound_board.block_sink && !sound_board.sample_sink)) return;
  if (board_fast_paths) sound_mix_summed(waiting.out[0], waiting.out[1], waiting.ssg[0], waiting.ssg[1], samples, n, 1);
  else sound_mix_block(waiting.out[0], waiting.out[1], samples, n, 0);
  if (sound_board.block_sink) sound_board.block_sink(samples, n);
  if (sound_board.sample_sink)
    for (uint32_t k = 0; k < n; k++) sound_board.sample_sink(samples[k]);
}

// The ticks due before t from a half's first one not made yet (0 where it is not before t).
uint64_t ticks_due(int c, int h, uint64_t t) {
  const uint64_t first = next_tick_time(c, h);
  return first < t ? (t - first + SOUND_TICK_CYCLES - 1) / SOUND_TICK_CYCLES : 0;
}

// Half h of chip c makes its ticks due before t as far as the block's end (the fast paths).
void fill_half(int c, int h, uint64_t t) {
  uint32_t& made = waiting.made[c][h];
  const uint32_t n = uint32_t(std::min<uint64_t>(BLOCK - made, ticks_due(c, h, t)));
  if (n == 0) return;
  Ym2203* chip = &ym2203_chips[c];
  if (h == SSG) {
    QueuedWrites& q = queued[c];
    uint32_t due = 0;
    YmSsgWrite writes[QUEUE_SIZE];
    while (due < q.count && q.writes[due].tick <= made + n) {
      writes[due] = q.writes[due];
      writes[due].tick -= made;
      ++due;
    }
    if (due == 0) {
      ym2203_ssg_render_sums(chip, waiting.ssg[c] + made, n);
    } else {
      ym2203_ssg_render_sums_timed(chip, waiting.ssg[c] + made, n, writes, due);
      drop_queued(q, due);
    }
  } else {
    // The record's tick number is the SSG half's (it moves it on); the FM half
    // renders from its own, lent to it for the call.
    const uint32_t ssg_tick = chip->tick_count;
    chip->tick_count = ssg_tick + (made - waiting.made[c][SSG]);
    ym2203_fm_render(chip, waiting.out[c] + made, n);
    chip->tick_count = ssg_tick;
  }
  made += n;
}

// Chip c makes its ticks due before t as far as the block's end; one tick with
// the fast paths off.
void fill_block(int c, uint64_t t) {
  if (board_fast_paths) {
    fill_half(c, FM, t);
    fill_half(c, SSG, t);
  } else if (ticks_due(c, FM, t)) {
    uint32_t made = waiting.made[c][FM];
    ym2203_render(&ym2203_chips[c], waiting.out[c] + made, 1, 0);
    waiting.made[c][FM] = waiting.made[c][SSG] = made + 1;
  }
}

// Both chips make their ticks due before t (no chip write lies beyond it).
void make_ticks(uint64_t t) {
  for (;;) {
    fill_block(0, t);
    fill_block(1, t);
    if (waiting.made[0][FM] == 0 || (waiting.made[0][FM] < BLOCK && gathering())) return;
    mix_waiting_ticks();
  }
}

// Half h of chip c alone makes its ticks due before t; where it fills the
// block, the other halves fill it too (their ticks due before t hear the
// registers they would have heard at their time, as no write they hear came
// since) and the block is mixed.
void make_half_ticks(int c, int h, uint64_t t) {
  for (;;) {
    fill_half(c, h, t);
    if (waiting.made[c][h] < BLOCK) return;
    fill_block(0, t);
    fill_block(1, t);
    mix_waiting_ticks();
  }
}

// A chip write that needs ticks made first (every one with the fast paths
// off), or a tone period write that waits with them.
[[gnu::noinline]] void heard_chip_write(int c, int port, uint8_t value, uint64_t t) {
  const uint8_t a = ym2203_chips[c].address;
  if (port && ym2203_tone_period_register(a) && gathering()) {
    QueuedWrites& q = queued[c];
    const uint64_t tick = waiting.made[c][SSG] + ticks_due(c, SSG, t);
    if (q.count < QUEUE_SIZE && tick <= BLOCK) return queue_write(q, YmSsgWrite{static_cast<uint32_t>(tick), a, value});
  }
  if (!gathering()) {
    make_ticks(t);
  } else if (port == 0) {
    make_half_ticks(c, FM, t);
    make_half_ticks(c, SSG, t);
  } else {
    make_half_ticks(c, a < 0x10 ? SSG : FM, t);
  }
  ym2203_write(&ym2203_chips[c], port, value);
}

// A write of the sound CPU, the bus observer aside. Every tick due before a
// chip write hears the old register value. An address other than a prescaler
// select changes nothing a tick hears, nor does a data write that write_heard
// finds unheard: those ticks wait. A heard tone period write waits with them.
// Only tail calls, so that the common writes need no stack frame.
[[gnu::always_inline]] inline void unobserved_write(uint16_t address, uint8_t value) {
  if (address >= 0xC000 && address < 0xC800) {
    sound_board.ram[address - 0xC000] = value;
    return;
  }
  if (address < 0xE000 || address > 0xE003) return;
  const int c = (address >> 1) & 1;
  const int port = address & 1;
  const uint64_t t = z80.cycles;
  sound_board.ym_writes++;
  if (owed_until < t) owed_until = t;
  bool heard = port ? write_heard(c, value, t) : value >= 0x2D && value <= 0x2F;
  if (heard || !board_fast_paths) return heard_chip_write(c, port, value, t);
  // Unheard: the value the register holds for the ticks to come (no record write behind queued ones).
  if (port && ym2203_chips[c].address < 0x10 && queued[c].count) return;
  ym2203_write(&ym2203_chips[c], port, value);
}

[[gnu::noinline]] void observed_write(uint16_t address, uint8_t value) {
  sound_bus_observer(address, value, 1, z80.cycles);
  unobserved_write(address, value);
}

// A held or faulted CPU's clock follows the target and nothing else happens.
int catch_up(uint64_t t) {
  int result = 0;
  if (sound_board.held || sound_board.faulted) {
    if (z80.cycles < t) z80.cycles = t;
  } else if (z80.cycles < t) {
    result = z80_run_until(t);
    if (result != 0) sound_board.faulted = 1;
  }
  sound_render_until(std::max(t, owed_until));
  return result;
}

}  // namespace

void sound_reset(const uint8_t* rom, int mame) {
  std::memset(&sound_board, 0, SOUND_SAVED_SIZE);
  sound_board.faulted = 0;
  owed_until = 0;
  forget_waiting();
  for (Ym2203& chip : ym2203_chips) {
    ym2203_init(&chip);
    ym2203_reset(&chip);
  }
  mame_timing = mame ? 1 : 0;
  sound_board.held = 1;
  sound_rom = rom;
  // All of it: a state saved after this start must not carry the writes of an earlier one.
  latch_history = SoundLatchHistory{};
  sound_board.tick_offset = mame_timing ? MAME_TICK_OFFSET : 0;
  z80_init();
  z80_set_timer(Z80_NO_TIME, sound_irq_timer);
}

void sound_latch_write(uint64_t t, uint8_t value) {
  uint32_t slot = latch_history.count & (LATCH_HISTORY_SIZE - 1);
  latch_history.time[slot] = t;
  latch_history.value[slot] = value;
  latch_history.count++;
  catch_up(t);
}

void sound_set_reset_line(uint64_t t, int level) {
  catch_up(t);
  if (level == 0) {
    ym2203_reset(&ym2203_chips[0]);
    ym2203_reset(&ym2203_chips[1]);
    sound_board.held = 1;
  } else if (sound_board.held) {
    uint64_t d = mame_timing ? MAME_RELEASE_DELAY : 0;
    sound_board.held = 0;
    z80_reset_at(t + d);
    z80_set_timer(t + d + SOUND_IRQ_PERIOD, sound_irq_timer);
  }
}

int sound_sync(uint64_t t) { return catch_up(t); }

int sound_cpu_faulted() { return static_cast<int>(sound_board.faulted); }

uint64_t sound_irq_timer(uint64_t due) {
  if (!sound_board.held) z80_set_irq(1);
  return due + SOUND_IRQ_PERIOD;
}

void sound_render_until(uint64_t t) {
  make_ticks(t);
  mix_waiting_ticks();
}

uint8_t sound_read(uint16_t address) {
  uint8_t value = 0;
  if (address < 0x8000) {
    value = sound_rom ? sound_rom[address] : 0;
  } else if (address >= 0xC000 && address < 0xC800) {
    value = sound_board.ram[address - 0xC000];
  } else if (address == 0xC800) {
    value = latch_value_at(z80.cycles);
  }
  if (sound_bus_observer) sound_bus_observer(address, value, 0, z80.cycles);
  return value;
}

void sound_write(uint16_t address, uint8_t value) {
  if (sound_bus_observer) return observed_write(address, value);
  unobserved_write(address, value);
}

void sound_state_save(SoundSnapshot* out) {
  std::memset(out->bytes, 0, sizeof out->bytes);
  for (const SnapshotField& f : snapshot_fields) std::memcpy(out->bytes + f.offset, f.data, f.size);
  Z80Snapshot cpu;
  z80_state_save(&cpu);
  std::memcpy(out->bytes + Z80_SNAPSHOT_OFFSET, &cpu, sizeof cpu);
}

void sound_state_load(const SoundSnapshot* in) {
  for (const SnapshotField& f : snapshot_fields) std::memcpy(f.data, in->bytes + f.offset, f.size);
  ym2203_forget_plans();
  owed_until = 0;
  forget_waiting();
  Z80Snapshot cpu;
  std::memcpy(&cpu, in->bytes + Z80_SNAPSHOT_OFFSET, sizeof cpu);
  z80_state_load(&cpu);
  z80_set_timer(cpu.timer_time, sound_irq_timer);
  // A loaded state is a sound CPU that has not faulted (yet).
  sound_board.faulted = 0;
}

size_t sound_state_size() { return SOUND_SNAPSHOT_SIZE; }
