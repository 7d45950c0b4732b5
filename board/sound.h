// Sound board: the sound CPU (run by the runtime in z80.h), its 2 KB of RAM,
// the sound latch with the history of its last 16 writes, the reset line, the
// 240 Hz interrupt timer and the two YM2203 chips, mixed to one signed 16-bit
// sample per chip tick (125000 Hz) into the sinks.
//
// It is not run in step with the main CPU: every entry point takes a time in
// sound-CPU cycles (twice the main CPU's) and catches the sound CPU up to it
// (never further than the end of the instruction that reaches it), then the
// chips (never further than the time itself). A fault of the sound program
// stops the sound CPU until the next sound_reset; the chips keep rendering.
//
// The samples go out a run at a time to the block sink (the front end's and
// the benchmarks' consumer) and one at a time to the sample sink; either may be
// null, and a test may set both. Every sample due before an entry point's time
// has reached the sinks when it returns.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/ym2203.h"
#include "board/timing.h"
#include "board/z80.h"

constexpr uint32_t LATCH_HISTORY_SIZE = 16;
constexpr uint32_t MAME_TICK_OFFSET = 3;
constexpr uint32_t MAME_RELEASE_DELAY = 1;
constexpr size_t SOUND_SAVED_SIZE = 2080;
constexpr size_t SOUND_SNAPSHOT_SIZE = 4604;

typedef void (*SoundSampleSink)(int16_t sample);
// `count` consecutive samples; the pointer is good only during the call.
typedef void (*SoundBlockSink)(const int16_t* samples, uint32_t count);

struct SoundBoardState {
  uint8_t ram[2048];  // 0xC000-0xC7FF
  uint32_t held;      // 1 while the reset line holds the sound CPU
  uint32_t zero0;
  uint64_t ym_writes;     // chip port writes since sound_reset
  uint64_t ticks;         // tick k is due at k x 24 + tick_offset
  uint32_t tick_offset;   // 0, or MAME_TICK_OFFSET in MAME mode
  uint32_t zero1;
  // Not saved from here on.
  SoundSampleSink sample_sink;  // may be null: the chips still tick
  SoundBlockSink block_sink;    // may be null
  uint32_t faulted;             // 1 after a sound-program fault, until sound_reset
};
static_assert(offsetof(SoundBoardState, sample_sink) == SOUND_SAVED_SIZE);
extern SoundBoardState sound_board;

struct SoundLatchHistory {
  uint32_t count;  // writes since sound_reset; write n went to slot n AND 15
  uint64_t time[LATCH_HISTORY_SIZE];
  uint8_t value[LATCH_HISTORY_SIZE];
};
extern SoundLatchHistory latch_history;

extern Ym2203 ym2203_chips[2];

// The sound section of a save state, little-endian at fixed offsets.
struct SoundSnapshot {
  uint8_t bytes[SOUND_SNAPSHOT_SIZE];
};

// The sound program's ROM (0x0000-0x7FFF) as sound_reset was given it; null reads as zeros.
extern const uint8_t* sound_rom;

// Test-only: sees every access of the sound CPU's bus with the cycle it is made at.
extern void (*sound_bus_observer)(uint16_t address, uint8_t value, int write, uint64_t cycle);

// Power-on state at a board start: RAM and counters cleared, chips reset, CPU held, no interrupt due.
void sound_reset(const uint8_t* sound_rom, int mame_timing);
// The main CPU wrote the sound latch at t: recorded, then the catch-up to t.
void sound_latch_write(uint64_t t, uint8_t value);
// The reset line changed at t (0 holds the sound CPU, 1 releases it).
void sound_set_reset_line(uint64_t t, int level);
// The catch-up to t; 0, or -1 when the sound CPU faulted during it.
int sound_sync(uint64_t t);
// 1 once the sound program has faulted (the sound CPU then stays stopped until sound_reset).
int sound_cpu_faulted();
// The interrupt timer: raises the IRQ unless held; returns the next due time.
uint64_t sound_irq_timer(uint64_t due);
// Makes the chip ticks due before t and mixes their samples into the sinks.
void sound_render_until(uint64_t t);
// One output sample from the two chips' tick outputs {FM, SSG A, B, C}.
int16_t sound_mix(const int32_t chip0[4], const int32_t chip1[4]);
// samples[k] = sound_mix(chip0[k], chip1[k]) for k < count; with `vector`
// nonzero by the host's vector instructions where it has them.
void sound_mix_block(const int32_t (*chip0)[4], const int32_t (*chip1)[4], int16_t* samples, uint32_t count,
                     int vector);
// Lets sound_mix_block and sound_mix_summed's vector mixes use the host's
// AVX2 where it has it (they do unless told otherwise), or mix one by one;
// returns whether they now use AVX2.
int sound_mix_use_avx2(int allowed);
// sound_mix_block of ticks whose FM outputs are fm0[k][0] and fm1[k][0] and
// whose three SSG outputs sum to ssg0[k] and ssg1[k] (fm rows' other columns unread).
void sound_mix_summed(const int32_t (*fm0)[4], const int32_t (*fm1)[4], const int32_t* ssg0, const int32_t* ssg1,
                      int16_t* samples, uint32_t count, int vector);
// The sound CPU's bus, at z80.cycles.
uint8_t sound_read(uint16_t address);
void sound_write(uint16_t address, uint8_t value);
void sound_state_save(SoundSnapshot* out);
void sound_state_load(const SoundSnapshot* in);
size_t sound_state_size();
