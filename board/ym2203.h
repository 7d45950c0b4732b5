// YM2203 sound chip: three FM channels of four operators each and the SSG half
// (three square-wave channels, noise, envelope), driven through the chip's two
// ports and ticked once every SOUND_TICK_CYCLES sound-CPU cycles by the sound
// board, which mixes the four outputs of each tick.
//
// One `Ym2203` record holds a whole chip; the record is saved byte for byte in
// the sound section of a save state, so its layout (padding included, always
// zero) is part of the file format. The tables are shared by every chip and
// constant once the first `ym2203_init` has built the sine table.
//
// The FM half makes a new sample every `fm_divider`-th tick and holds it in
// between; its derived values (frequencies, rates, key states) are recomputed
// only at a refresh (after any FM register write, else every 4097 FM samples),
// and channels whose four operators are silent are skipped until the next one.
// There is no status register, no timer, no CSM mode and no interrupt.
//
// Usage: ym2203_init then ym2203_reset once; ym2203_write for every port write
// of the sound CPU; ym2203_tick for every tick. Main thread only.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

// Envelope states, as `YmOperator::state` stores them.
constexpr uint32_t YM_EG_ATTACK = 1;
constexpr uint32_t YM_EG_DECAY = 2;
constexpr uint32_t YM_EG_SUSTAIN = 3;
constexpr uint32_t YM_EG_RELEASE = 4;

constexpr size_t YM2203_STATE_SIZE = 1116;  // bytes of one chip in a save state

struct YmOperator {
  uint32_t reg_offset;     // offset in the register blocks 0x30-0x9F
  uint32_t channel;        // 0-2
  uint32_t phase;          // sine index in bits 10-19
  uint16_t envelope;       // attenuation, 0 loudest to 1023 silent
  uint16_t zero0;
  uint32_t state;          // YM_EG_ATTACK .. YM_EG_RELEASE
  uint8_t ssg_invert;      // 1 while the SSG-type envelope inverts the attenuation
  uint8_t key_on;          // key state last acted on
  uint8_t key_request;     // key state last written through register 0x28
  uint8_t zero1;
  uint32_t phase_step;     // added to `phase` every FM sample
  uint32_t total_level;    // TL x 8
  uint32_t block_fnum;     // block in bits 11-13, F-number in bits 0-10
  uint32_t multiple;       // 2 x MUL, or 1 for MUL 0
  uint32_t sustain_level;  // SL x 32, 992 for SL 15
  int32_t detune;          // added to the frequency
  uint8_t rates[5];        // effective rates indexed by `state` ([0] unused)
  uint8_t zero2[3];
};

struct YmChannel {
  uint32_t number;          // 0-2
  int16_t op1_history[3];   // OP1 output two samples ago, one ago, this sample
  uint16_t zero0;
  uint32_t op_index[4];     // indices into `ops` of OP1, OP2, OP3, OP4
};

struct Ym2203 {
  uint8_t regs[256];          // FM registers; 0xB8/0xB9 latch the frequency high bytes
  YmOperator ops[12];         // in the order of their register offsets
  YmChannel channels[3];
  uint32_t eg_counter;        // envelope-generator counter, +1 (or +2) every FM sample
  uint8_t prescaler;          // 6, 3 or 2
  uint8_t fm_clocks;          // FM samples made, modulo 256
  uint16_t zero0;
  uint32_t active_channels;   // bit c: channel c is computed
  uint32_t refresh;           // nonzero: derived values are refreshed at the next FM sample
  uint32_t since_refresh;     // FM samples since the last refresh
  uint8_t ssg_regs[16];       // SSG registers 0x00-0x0F
  uint32_t tone_count[3];
  uint32_t tone_out[3];       // 0 or 1
  uint32_t env_count;
  uint32_t env_step;
  uint32_t noise_count;
  uint32_t noise_lfsr;        // 17 bits used, never 0
  uint8_t address;            // the address port's latch
  uint8_t fm_divider;         // ticks per FM sample: 6, 3 or 2
  uint16_t zero1;
  int32_t fm_out;             // the last FM sample, output every tick
  uint32_t tick_count;        // ticks since ym2203_init
  uint32_t ssg_mode;          // 43, 23 or 13: how a tick covers SSG steps
  int32_t ssg_amp[3];         // the SSG channels' current amplitudes
};

static_assert(std::endian::native == std::endian::little, "the saved chip record is little-endian");
static_assert(sizeof(YmOperator) == 56);
static_assert(offsetof(YmOperator, envelope) == 12 && offsetof(YmOperator, state) == 16);
static_assert(offsetof(YmOperator, ssg_invert) == 20 && offsetof(YmOperator, phase_step) == 24);
static_assert(offsetof(YmOperator, detune) == 44 && offsetof(YmOperator, rates) == 48);
static_assert(sizeof(YmChannel) == 28);
static_assert(offsetof(YmChannel, op1_history) == 4 && offsetof(YmChannel, op_index) == 12);
static_assert(sizeof(Ym2203) == YM2203_STATE_SIZE);
static_assert(offsetof(Ym2203, ops) == 256 && offsetof(Ym2203, channels) == 928);
static_assert(offsetof(Ym2203, eg_counter) == 1012 && offsetof(Ym2203, prescaler) == 1016);
static_assert(offsetof(Ym2203, active_channels) == 1020 && offsetof(Ym2203, since_refresh) == 1028);
static_assert(offsetof(Ym2203, ssg_regs) == 1032 && offsetof(Ym2203, tone_count) == 1048);
static_assert(offsetof(Ym2203, tone_out) == 1060 && offsetof(Ym2203, env_count) == 1072);
static_assert(offsetof(Ym2203, noise_lfsr) == 1084 && offsetof(Ym2203, address) == 1088);
static_assert(offsetof(Ym2203, fm_divider) == 1089 && offsetof(Ym2203, fm_out) == 1092);
static_assert(offsetof(Ym2203, tick_count) == 1096 && offsetof(Ym2203, ssg_mode) == 1100);
static_assert(offsetof(Ym2203, ssg_amp) == 1104);

// Shared tables (ym2203_tables.cpp); ym_sine_table is filled by the first ym2203_init.
extern const uint16_t ym_log_sin_table[256];      // -log2(sin) of a quarter wave, x 256
extern const uint16_t ym_exp_table[256];          // 4 x 1024 x 2^((255 - k) / 256), rounded
extern uint16_t ym_sine_table[1024];              // bit 15 sign, bits 0-14 attenuation
extern const uint8_t ym_eg_increment_table[64][8];  // envelope increments by rate and counter
extern const uint8_t ym_detune_table[32][4];      // by key code and DT AND 3
// Packed operator routing per algorithm. Bit 0: OP2 takes o1; bits 1-3 and 4-6:
// OP3's and OP4's input (0 none, 1 o1, 2 o2, 3 o3, 5 o1 + o2, 6 o1 + o3, 7 o2 +
// o3); bits 7-9: o1, o2, o3 added to OP4. Constant, so the FM half can
// specialise its channel loops on it.
inline constexpr uint16_t ym_algorithm_table[8] = {53, 58, 100, 113, 305, 787, 769, 896};
extern const uint8_t ym_operator_layout[3][4];    // OP1-OP4 indices into `ops` per channel
extern const int16_t ym_ssg_volume_table[32];     // SSG amplitude by level index

// Clears the record to the chip's power-on state (prescaler 6); the first call builds ym_sine_table.
void ym2203_init(Ym2203* chip);
// The chip's reset: registers, key states, envelopes and SSG counters; the prescaler stays.
void ym2203_reset(Ym2203* chip);
// One tick: out[0] = FM, out[1..3] = SSG A, B, C.
void ym2203_tick(Ym2203* chip, int32_t out[4]);
// `count` ticks at once: out[k] = tick k's outputs. With `fast` nonzero the ticks
// are made by the fast paths below; either way the outputs and the record are
// byte for byte those of `count` calls of ym2203_tick.
void ym2203_render(Ym2203* chip, int32_t (*out)[4], uint32_t count, int fast);
// Selects prescaler 6, 3 or 2 with its FM divider and SSG mode; any other value is taken as 6.
void ym2203_set_prescaler(Ym2203* chip, int prescaler);

// FM half (ym2203_fm.cpp).
// An FM register write (address 0x10-0xFF); it takes effect at the next FM sample.
void ym2203_fm_write(Ym2203* chip, uint8_t address, uint8_t value);
// One FM sample's refresh, envelope-counter advance, envelope steps and phase advance.
void ym2203_fm_clock(Ym2203* chip);
// The FM output of `count` ticks into out[k][0] from tick_count on (which it
// leaves alone); released silent operators only advance their phase.
void ym2203_fm_render(Ym2203* chip, int32_t (*out)[4], uint32_t count);
// Drops the FM plans kept between renders; needed after a record is changed
// other than through these functions (a state loaded into it).
void ym2203_forget_plans();
// Lets the FM half use the host's vector gathers, or keeps it to its portable
// path (the default, faster where gathers are slow), which gives the same
// results; returns whether the vector path is now in use.
int ym2203_fm_use_vectors(int allowed);
// Lets the FM half hold its samples in their ticks' rows with the host's
// masked vector stores (it does, where the host has them, unless told
// otherwise), or one by one, which gives the same rows; returns whether it now does.
int ym2203_fm_use_masked_stores(int allowed);
// Recomputes an operator's derived values from the registers.
void ym2203_update_operator(Ym2203* chip, YmOperator* op);
// One envelope-generator step of an operator at envelope-counter value eg_counter; advances its phase.
void ym2203_envelope_step(Ym2203* chip, YmOperator* op, uint32_t eg_counter);
// The channel's output for this FM sample (its carriers summed, within 16 bits).
int32_t ym2203_channel_output(Ym2203* chip, YmChannel* channel);
// An operator's signed output (|v| <= 8168) at a phase argument (bits 0-9: sine index).
int32_t ym2203_operator_output(const YmOperator* op, uint32_t phase);
// The output DAC's quantisation of an FM sum (10-bit mantissa, 3-bit exponent), clamped to 16 bits.
int32_t ym2203_dac(int32_t sum);

// SSG half (ym2203_ssg.cpp).
// The SSG half of a tick: the steps that fall into it, out[x] = channel x's mean amplitude over the tick.
void ym2203_ssg_tick(Ym2203* chip, int32_t out[3]);
// The SSG outputs of `count` ticks into out[k][1..3], tick_count moved on by
// `count`: only the steps at which a counter can change what is heard are made
// one by one, the other counters catch up at the end. What it works with is
// kept for the next call while the record stays exactly as it left it, so no
// call is needed after a state load.
void ym2203_ssg_render(Ym2203* chip, int32_t (*out)[4], uint32_t count);
// ym2203_ssg_render with sums[k] = out[k][1] + out[k][2] + out[k][3] in place of the three.
void ym2203_ssg_render_sums(Ym2203* chip, int32_t* sums, uint32_t count);
// A data write to SSG register `address` made before tick `tick` of a render.
struct YmSsgWrite {
  uint32_t tick;
  uint8_t address;
  uint8_t value;
};
// ym2203_ssg_render_sums with the writes made in it, each before its tick
// (ticks in order, none past `count`): outputs and record as from the render
// cut at each write. Tone period writes (0x00-0x05) go on with what the render
// works with; any other makes it start anew.
void ym2203_ssg_render_sums_timed(Ym2203* chip, int32_t* sums, uint32_t count, const YmSsgWrite* writes,
                                  uint32_t write_count);
// Whether ym2203_ssg_render may use the host's AVX2 where it has it (it does
// unless told otherwise); either way the outputs are the same. Returns
// whether it now does.
int ym2203_ssg_use_avx2(int use);
// One SSG step: tone, noise and envelope counters, new amplitudes; acc[x] += weight x amplitude.
void ym2203_ssg_step(Ym2203* chip, int32_t acc[3], int32_t weight);
// The three channels' amplitudes from the mixer, levels, tone, noise and envelope state.
void ym2203_ssg_levels(Ym2203* chip, int32_t amp[3]);

// x / d for an FM divider: those the prescaler selects as constants (a
// divide instruction costs tens of cycles), any other (from a damaged image) as it is.
inline uint32_t ym2203_divide(uint32_t x, uint32_t d) {
  switch (d) {
    case 3: return x / 3;
    case 2: return x / 2;
    case 6: return x / 6;
    default: return x / d;
  }
}

// Whether SSG register `address` is a tone period (0x00-0x05).
inline bool ym2203_tone_period_register(uint8_t address) { return address < 6; }

// A data write to SSG register `address` (0x00-0x0F).
inline void ym2203_ssg_store(Ym2203* chip, uint8_t address, uint8_t value) {
  chip->ssg_regs[address] = value;
  if (address == 0x0D) chip->env_step = 0;  // a shape write restarts the envelope, not its period
}

// The chip's ports: port 0 latches the address (0x2D-0x2F select the
// prescaler), port 1 writes data. Inline, as the sound CPU writes the chips
// hundreds of times a frame.
inline void ym2203_write(Ym2203* chip, int port, uint8_t value) {
  if ((port & 1) == 0) {
    chip->address = value;
    // 0x2E divides further only from the power-on setting.
    if (value == 0x2D) ym2203_set_prescaler(chip, 6);
    else if (value == 0x2E && chip->prescaler == 6) ym2203_set_prescaler(chip, 3);
    else if (value == 0x2F) ym2203_set_prescaler(chip, 2);
    return;
  }
  uint8_t a = chip->address;
  if (a < 0x10) ym2203_ssg_store(chip, a, value);
  else ym2203_fm_write(chip, a, value);
}
