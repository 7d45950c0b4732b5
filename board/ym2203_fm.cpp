// The YM2203's FM half: register writes, the refresh of the operators' derived
// values and key states, the envelope generator, the operators' log-domain
// sine path, the eight algorithms with OP1 feedback, and the output DAC.
//
// Every index taken from the saved record is masked or checked, so a damaged
// state image can make wrong sound but never reach outside the record or the
// tables.
#include "board/ym2203.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define YM_CAN_GATHER 1
#endif

namespace {

constexpr uint32_t REFRESH_INTERVAL = 4096;  // FM samples without a write before a refresh

inline uint8_t reg(const Ym2203* chip, uint32_t address) { return chip->regs[address & 0xFF]; }

inline YmOperator* channel_op(Ym2203* chip, const YmChannel* ch, int k) {
  return &chip->ops[ch->op_index[k] % 12];
}

inline uint32_t current_rate(const YmOperator* op) {
  return op->state <= YM_EG_RELEASE ? op->rates[op->state] & 63 : 0;
}

// Key-ons and key-offs written since the last refresh take effect here, so only
// the last state written between two FM samples counts.
void apply_key(Ym2203* chip, YmOperator* op) {
  uint8_t wanted = op->key_request;
  if (wanted == op->key_on) return;
  op->key_on = wanted;
  if (wanted) {
    if (op->state == YM_EG_ATTACK) return;
    op->state = YM_EG_ATTACK;
    op->ssg_invert = (reg(chip, 0x90 + op->reg_offset) & 0x0C) == 0x0C;
    op->phase = 0;
    if (op->rates[YM_EG_ATTACK] >= 62) op->envelope = 0;
  } else if (op->state < YM_EG_RELEASE) {
    op->state = YM_EG_RELEASE;
    if (op->ssg_invert) {
      op->ssg_invert = 0;
      op->envelope = (512 - op->envelope) & 1023;  // release from the level that was heard
    }
  }
}

// An operator's derived values from the registers.
void update_operator(Ym2203* chip, YmOperator* op) {
  uint32_t r = op->reg_offset;
  uint32_t c = op->channel;
  uint32_t high = 0xA4 + c, low = 0xA0 + c;
  if (reg(chip, 0x27) >= 0x40 && c == 2) {
    // Channel-3 special mode: OP1, OP2 and OP3 have frequencies of their own.
    if (r == 2) high = 0xAD, low = 0xA9;
    else if (r == 10) high = 0xAE, low = 0xAA;
    else if (r == 6) high = 0xAC, low = 0xA8;
  }
  op->block_fnum = (reg(chip, high) & 0x3F) * 256u + reg(chip, low);
  uint32_t fnum = op->block_fnum & 0x7FF;
  uint32_t block = op->block_fnum >> 11;
  // Key code: block, then F-number bit 10 and a rounding of bits 7-10.
  uint32_t kc = block * 4 + 2 * ((fnum >> 10) & 1) + ((0xFE80u >> (fnum >> 7)) & 1);

  uint32_t dt_mul = reg(chip, 0x30 + r);
  uint32_t dt = (dt_mul >> 4) & 7;
  int32_t detune = ym_detune_table[kc][dt & 3];
  op->detune = dt >= 4 ? -detune : detune;
  op->multiple = (dt_mul & 15) ? 2 * (dt_mul & 15) : 1;
  // A downward detune larger than the frequency wraps to a very large step, as the chip's 17-bit adder does.
  uint32_t base = ((fnum * 2) << block) / 4;
  op->phase_step = ((base + static_cast<uint32_t>(op->detune)) & 0x1FFFF) * op->multiple / 2;

  op->total_level = (reg(chip, 0x40 + r) & 0x7F) * 8u;
  uint32_t sl = reg(chip, 0x80 + r) >> 4;
  op->sustain_level = sl * 32 + (sl == 15 ? 512 : 0);

  uint32_t ksr = kc >> (3 - (reg(chip, 0x50 + r) >> 6));
  auto rate = [ksr](uint32_t r5) { return static_cast<uint8_t>(r5 ? std::min(2 * r5 + ksr, 63u) : 0); };
  op->rates[YM_EG_ATTACK] = rate(reg(chip, 0x50 + r) & 31);
  op->rates[YM_EG_DECAY] = rate(reg(chip, 0x60 + r) & 31);
  op->rates[YM_EG_SUSTAIN] = rate(reg(chip, 0x70 + r) & 31);
  op->rates[YM_EG_RELEASE] = static_cast<uint8_t>(std::min(4 * (reg(chip, 0x80 + r) & 15u) + 2 + ksr, 63u));
}

// What the last refresh of a chip's fast path read and made: its registers
// and each operator as its update left it. An operator whose offset, channel,
// registers read and derived values all still match would be given the same
// values again, so its update is skipped. Derived data, never saved; whatever
// record it came from, a skip stays exact: the derived values are checked
// against the record at hand unless the record goes on from where the fast
// path left it (its counters where the last catch-up left them, which only
// register writes can have met since), and it is dropped with the plans.
struct RefreshMemo {
  alignas(16) uint8_t regs[256];
  YmOperator ops[12];
  uint32_t generation;  // plan_generation when filled; 0: empty
  bool trusted;         // the record's derived values are known to be the memo's
};

uint32_t plan_generation = 1;

inline uint64_t changed_bytes(const uint8_t* now, const uint8_t* was, uint32_t address) {
  uint64_t a, b;
  std::memcpy(&a, now + address, 8);
  std::memcpy(&b, was + address, 8);
  return a ^ b;
}

// The registers changed since a memo was filled: operator offsets (bit r)
// with one of 0x30-0x8F changed, channels (bit c) with a frequency changed,
// and whether one of 0x90-0x9F (SSG-type envelopes) or 0xB0-0xB7 (routing)
// changed, which a plan reads.
struct RegisterChanges {
  uint32_t offsets;
  uint32_t channels;
  bool planned;
};

RegisterChanges register_changes(const Ym2203* chip, const RefreshMemo* memo) {
  RegisterChanges changes{0, chip->regs[0x27] != memo->regs[0x27] ? 4u : 0u, false};
  // The words of 0x30-0xB7 that changed, found without a branch a word (few change).
  constexpr uint32_t FIRST = 0x30, WORDS = (0xB8 - FIRST) / 8;
  uint32_t words = 0;
  for (uint32_t w = 0; w < WORDS; ++w)
    words |= static_cast<uint32_t>(changed_bytes(chip->regs, memo->regs, FIRST + 8 * w) != 0) << w;
  for (; words; words &= words - 1) {
    uint32_t address = FIRST + 8 * static_cast<uint32_t>(std::countr_zero(words));
    for (uint64_t x = changed_bytes(chip->regs, memo->regs, address); x; x &= x - 1) {
      uint32_t changed = address + std::countr_zero(x) / 8;
      if (changed < 0x90) changes.offsets |= 1u << (changed & 15);
      else if (changed < 0xA0 || changed >= 0xB0) changes.planned = true;
      else if (changed >= 0xA8) changes.channels |= 4;  // channel-3 special mode's own frequencies
      else changes.channels |= 1u << (changed & 3);
    }
  }
  return changes;
}

// Bit i: ops[i] needs its update, by the registers changed since the memo was filled.
uint32_t operators_to_update(const Ym2203* chip, const RefreshMemo* memo) {
  if (memo->generation != plan_generation) return 0xFFF;
  RegisterChanges changes = register_changes(chip, memo);
  constexpr size_t derived = offsetof(YmOperator, phase_step);
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 12; ++i) {
    const YmOperator& op = chip->ops[i];
    const YmOperator& was = memo->ops[i];
    // Offsets and channels out of range read other registers: always updated.
    if (op.reg_offset >= 16 || op.channel >= 3 || op.reg_offset != was.reg_offset || op.channel != was.channel ||
        ((changes.offsets >> op.reg_offset | changes.channels >> op.channel) & 1) ||
        (!memo->trusted && std::memcmp(reinterpret_cast<const uint8_t*>(&op) + derived,
                                       reinterpret_cast<const uint8_t*>(&was) + derived, sizeof op - derived) != 0))
      mask |= 1u << i;
  }
  return mask;
}

// Whether every channel names its own operators, as ym2203_init left them.
bool standard_layout(const Ym2203* chip) {
  uint32_t differ = 0;
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t k = 0; k < 4; ++k) differ |= chip->channels[c].op_index[k] ^ ym_operator_layout[c][k];
  return differ == 0;
}

// The refresh; with a memo, operators whose update would change nothing are skipped.
void refresh_operators(Ym2203* chip, RefreshMemo* memo = nullptr) {
  // Only the operators the channels name are updated (a damaged image may leave one out).
  uint32_t named = 0xFFF;
  if (!standard_layout(chip)) {
    named = 0;
    for (const YmChannel& ch : chip->channels)
      for (uint32_t k = 0; k < 4; ++k) named |= 1u << (ch.op_index[k] % 12);
  }
  uint32_t update = named & (memo ? operators_to_update(chip, memo) : 0xFFF);
  for (uint32_t i = 0; i < 12; ++i) {
    if (update >> i & 1) {
      update_operator(chip, &chip->ops[i]);
      if (memo) memo->ops[i] = chip->ops[i];
    } else if (memo && !(named >> i & 1)) {
      memo->ops[i].reg_offset = ~0u;  // not updated now: its entry no longer matches the registers kept
    }
  }
  if (memo) {
    std::memcpy(memo->regs, chip->regs, sizeof memo->regs);
    memo->generation = plan_generation;
    memo->trusted = true;
  }
  chip->active_channels = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    for (int k = 0; k < 4; ++k) {
      YmOperator* op = channel_op(chip, &chip->channels[c], k);
      apply_key(chip, op);
      bool silent = op->state == YM_EG_RELEASE && op->envelope >= 896;
      if (!silent) chip->active_channels |= 1u << c;
    }
  }
  chip->refresh = 0;
  chip->since_refresh = 0;
}

// The SSG-type envelope's end of a cycle (the attenuation reached 512).
void ssg_cycle_end(YmOperator* op, uint32_t ssg) {
  uint32_t alt = (ssg >> 1) & 1;
  if (ssg & 1) {
    op->ssg_invert = static_cast<uint8_t>(((ssg >> 2) & 1) ^ alt);
    if (op->state != YM_EG_ATTACK) op->envelope = op->ssg_invert ? 512 : 1023;
  } else {
    op->ssg_invert = static_cast<uint8_t>(op->ssg_invert ^ alt);
    if (op->state == YM_EG_DECAY || op->state == YM_EG_SUSTAIN) {
      op->state = YM_EG_ATTACK;
      if (op->rates[YM_EG_ATTACK] >= 62) op->envelope = 0;
    }
    if (!alt) op->phase = 0;
  }
  if (op->state == YM_EG_RELEASE) op->envelope = 1023;
}

// The operator and channel outputs, inline where the FM samples are made.
[[gnu::always_inline]] inline int32_t operator_output(const YmOperator* op, uint32_t phase) {
  if (op->envelope > 896) return 0;
  uint32_t w = ym_sine_table[phase & 1023];
  uint32_t a = op->envelope;
  if (op->ssg_invert) a = (512 - a) & 1023;
  uint32_t att = std::min(op->total_level + a, 1023u);
  // Adding attenuations in the log domain multiplies the sine by the envelope.
  uint32_t x = (w & 0x7FFF) + 4 * att;
  int32_t v = ym_exp_table[x & 255] >> (x >> 8);
  return (w & 0x8000) ? -v : v;
}

// The packed routing of an algorithm as masks (all ones or zero) over the
// outputs of OP1-OP3: what OP2, OP3 and OP4 take in, and what is added to
// OP4's output.
struct Routing {
  int32_t op2[3];
  int32_t op3[3];
  int32_t op4[3];
  int32_t added[3];
};

// The operators an input code of the packed routing names (bit k: OP(k + 1)).
// An input that names an operator not computed yet (of the first `ready`)
// reads a slot not yet written, which holds 0.
constexpr uint32_t input_sources(uint32_t code, uint32_t ready) {
  constexpr uint8_t sources[8] = {0, 1, 2, 4, 0, 3, 5, 6};
  uint32_t from = sources[code & 7];
  return from >> ready ? 0 : from;
}

// An input code as masks.
void input_masks(uint32_t code, uint32_t ready, int32_t masks[3]) {
  uint32_t from = input_sources(code, ready);
  for (uint32_t k = 0; k < 3; ++k) masks[k] = (from >> k & 1) ? -1 : 0;
}

// The routing of each of the eight algorithms (register 0xB0-0xB2 AND 7).
const Routing& algorithm_routing(uint32_t algorithm) {
  static const std::array<Routing, 8> routings = [] {
    std::array<Routing, 8> t;
    for (uint32_t i = 0; i < 8; ++i) {
      uint32_t alg = ym_algorithm_table[i];
      input_masks(alg & 1, 1, t[i].op2);
      input_masks((alg >> 1) & 7, 2, t[i].op3);
      input_masks((alg >> 4) & 7, 3, t[i].op4);
      for (uint32_t k = 0; k < 3; ++k) t[i].added[k] = (alg & (0x80u << k)) ? -1 : 0;
    }
    return t;
  }();
  return routings[algorithm & 7];
}

// A channel's output from its four operators (OP1-OP4), its routing and
// feedback; OP1's output goes into the channel's feedback history. An
// operator's output stays within +-8168, so no sum of two modulators leaves
// 16 bits and no sum of four carriers leaves the channel's 16-bit range.
[[gnu::always_inline]] inline int32_t route_channel(YmChannel* ch, const YmOperator* const o[4], const Routing& r,
                                                    uint32_t fb) {
  int32_t m1 = fb ? (ch->op1_history[0] + ch->op1_history[1]) >> (10 - fb) : 0;
  int32_t out1 = operator_output(o[0], (o[0]->phase >> 10) + static_cast<uint32_t>(m1));
  ch->op1_history[2] = static_cast<int16_t>(out1);

  // The modulation inputs are halved on the way in.
  int32_t in2 = (out1 & r.op2[0]) >> 1;
  int32_t out2 = operator_output(o[1], (o[1]->phase >> 10) + static_cast<uint32_t>(in2));
  int32_t in3 = ((out1 & r.op3[0]) + (out2 & r.op3[1])) >> 1;
  int32_t out3 = operator_output(o[2], (o[2]->phase >> 10) + static_cast<uint32_t>(in3));
  int32_t in4 = ((out1 & r.op4[0]) + (out2 & r.op4[1]) + (out3 & r.op4[2])) >> 1;
  int32_t out4 = operator_output(o[3], (o[3]->phase >> 10) + static_cast<uint32_t>(in4));
  return out4 + (out1 & r.added[0]) + (out2 & r.added[1]) + (out3 & r.added[2]);
}

inline int32_t channel_output(Ym2203* chip, YmChannel* ch) {
  uint32_t r = reg(chip, 0xB0 + ch->number);
  const YmOperator* o[4] = {channel_op(chip, ch, 0), channel_op(chip, ch, 1), channel_op(chip, ch, 2),
                            channel_op(chip, ch, 3)};
  return route_channel(ch, o, algorithm_routing(r), (r >> 3) & 7);
}

// The envelope-clock part of a step at envelope clock `e` (the counter's upper
// bits), with the operator's SSG-type register `ssg`.
[[gnu::always_inline]] inline void envelope_clock(YmOperator* op, uint32_t e, uint32_t ssg) {
  if (op->state == YM_EG_ATTACK && op->envelope == 0) op->state = YM_EG_DECAY;
  if (op->state == YM_EG_DECAY && op->envelope >= op->sustain_level) op->state = YM_EG_SUSTAIN;
  uint32_t rate = current_rate(op);
  uint32_t shift = rate >> 2;
  // Slow rates step on every 2^(11 - shift)-th envelope clock; the increment
  // pattern is indexed by the clocks above those bits.
  bool due = true;
  uint32_t j = e & 7;
  if (shift < 11) {
    uint32_t skip = 11 - shift;
    due = (e & ((1u << skip) - 1)) == 0;
    j = (e >> skip) & 7;
  }
  if (due) {
    int32_t inc = ym_eg_increment_table[rate][j];
    int32_t env = op->envelope;
    if (op->state == YM_EG_ATTACK) {
      // The attack falls by ceil((env + 1) x inc / 16): a floor of the negative
      // value, which C++'s truncating division would get wrong.
      if (rate < 62) env += (-(env + 1) * inc) >> 4;
    } else {
      if (!(ssg & 8)) env += inc;
      else if (env < 512) env += 4 * inc;  // the SSG-type envelope runs four times as fast
      if (env >= 1024) env = 1023;
    }
    op->envelope = static_cast<uint16_t>(env);
  }
}

// An envelope step with the operator's SSG-type register `ssg` (0x90-0x9F).
[[gnu::always_inline]] inline void envelope_step_with(YmOperator* op, uint32_t eg_counter, uint32_t ssg) {
  if (!(ssg & 8)) op->ssg_invert = 0;
  else if (op->envelope & 0x200) ssg_cycle_end(op, ssg);
  if ((eg_counter & 3) == 0) envelope_clock(op, eg_counter >> 2, ssg);
  op->phase += op->phase_step;
}

[[gnu::always_inline]] inline void envelope_step(Ym2203* chip, YmOperator* op, uint32_t eg_counter) {
  envelope_step_with(op, eg_counter, reg(chip, 0x90 + op->reg_offset));
}

}  // namespace

void ym2203_fm_write(Ym2203* chip, uint8_t address, uint8_t value) {
  chip->refresh = 7;
  if (address >= 0xA0 && address <= 0xAF) {
    if ((address & 3) == 3) return;
    // The high byte waits in a latch until its low byte is written.
    uint8_t latch = address < 0xA8 ? 0xB8 : 0xB9;
    if (address & 4) {
      chip->regs[latch] = value & 0x3F;
    } else {
      chip->regs[address] = value;
      chip->regs[address + 4] = chip->regs[latch];
    }
    return;
  }
  if (address >= 0xB8 && address <= 0xBF) return;
  chip->regs[address] = value;
  if (address == 0x28) {
    uint32_t c = value & 3;
    if (c == 3) return;
    for (int k = 0; k < 4; ++k) chip->ops[ym_operator_layout[c][k]].key_request = (value >> (4 + k)) & 1;
  }
}

void ym2203_fm_clock(Ym2203* chip) {
  chip->fm_clocks += 1;
  if (chip->refresh || chip->since_refresh >= REFRESH_INTERVAL) refresh_operators(chip);
  else chip->since_refresh += 1;
  // The counter skips every value whose low two bits are 3, so its low bits are
  // 0 (the envelope clock) once every three FM samples.
  chip->eg_counter += 1;
  if ((chip->eg_counter & 3) == 3) chip->eg_counter += 1;
  for (YmChannel& ch : chip->channels) {
    ch.op1_history[0] = ch.op1_history[1];
    ch.op1_history[1] = ch.op1_history[2];
    for (int k = 0; k < 4; ++k) ym2203_envelope_step(chip, channel_op(chip, &ch, k), chip->eg_counter);
  }
}

void ym2203_update_operator(Ym2203* chip, YmOperator* op) { update_operator(chip, op); }

void ym2203_envelope_step(Ym2203* chip, YmOperator* op, uint32_t eg_counter) {
  envelope_step(chip, op, eg_counter);
}

int32_t ym2203_operator_output(const YmOperator* op, uint32_t phase) { return operator_output(op, phase); }

int32_t ym2203_channel_output(Ym2203* chip, YmChannel* ch) { return channel_output(chip, ch); }

int32_t ym2203_dac(int32_t sum) {
  if (sum < -32768) return -32768;
  if (sum > 32767) return 32767;
  // A sign and 9 bits of magnitude survive; the exponent drops up to 6 low bits.
  uint32_t magnitude = static_cast<uint32_t>(sum ^ (sum >> 31));  // -sum - 1 below 0
  return sum & static_cast<int32_t>(~0u << std::bit_width(magnitude >> 9));
}

namespace {

// Operators that are released, silent and have nothing left to change: their
// envelope step only adds the phase step, until a refresh or a write. Bit i: ops[i].
uint32_t settled_operators(const Ym2203* chip) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < 12; ++i) {
    const YmOperator& op = chip->ops[i];
    if (op.state == YM_EG_RELEASE && op.envelope == 1023 && !op.ssg_invert && op.key_request == op.key_on &&
        !(reg(chip, 0x90 + op.reg_offset) & 8))
      mask |= 1u << i;
  }
  return mask;
}

// While every operator is visited once a sample, a block keeps a working copy
// of what its samples need as four lanes, one a channel (the fourth silent):
// per operator slot (OP1-OP4) the phases, phase steps and attenuation words,
// per channel the feedback history, feedback shift and routing as masks. The
// record's phases and histories lag behind until they are written back (before
// a refresh and at the end of a catch-up); the envelopes stay in the record and
// are stepped only on the envelope clocks at which they can change.
struct FmLanes;
// `n` samples of a computed channel (of its lane) into or, with `add`, added to sums[0 .. n-1].
using ChannelRun = void (*)(FmLanes* l, uint32_t lane, int32_t* sums, uint32_t n, bool add);

struct FmLanes {
  alignas(16) uint32_t phase[4][4];  // [slot][lane]
  alignas(16) uint32_t step[4][4];   // 0 for the SSG-type envelopes, whose steps move their phase
  alignas(16) uint32_t att[4][4];    // attenuation_word of each operator
  alignas(16) int32_t history[3][4];
  alignas(16) int32_t feedback_shift[4];
  alignas(16) int32_t feedback_mask[4];  // 0 without feedback
  alignas(16) int32_t computed[4];       // all ones for the channels computed
  alignas(16) int32_t route[12][4];      // a Routing's masks in its order
  YmOperator* ops[4][3];                 // the operator behind each slot and channel
  // Operators without the SSG-type envelope that can still change: their lane
  // (slot x 4 + channel) and the next envelope clock at which they can.
  YmOperator* clocked[12];
  uint32_t clocked_lane[12];
  uint32_t wake[12];
  uint32_t clocked_count;
  uint32_t next_wake;  // the earliest of `wake` not deferred
  bool wake_all;       // the block's first envelope clock steps them all
  // Bit j: clocked[j] is silent for good (an attenuation word of 4092 outside
  // the attack, which only a refresh or a key can change), so its steps wake
  // no run: they are made at the end of the run (catch_up_deferred).
  uint32_t deferred;
  YmOperator* every[12];  // the SSG-type envelopes, stepped every sample
  uint32_t every_lane[12];
  uint32_t every_count;
  uint32_t computed_lanes[3];
  uint32_t computed_count;
  ChannelRun runs[3];      // the loop of each computed channel, as computed_lanes orders them
  uint32_t idle_channels;  // bit c: channel c is not computed
  // The idle channels' phases and histories lag behind by the plan's owed
  // samples (the portable runs leave them alone) until settle_idle_channels.
  bool idle_lag;
};

constexpr uint32_t EG_CLOCK_MASK = 0x3FFFFFFF;  // envelope clocks count in the counter's upper 30 bits
constexpr uint32_t NEVER = 1u << 29;            // farther than any block lasts

// 4 x the attenuation an operator adds to the sine, or 4092 where its
// envelope silences it: that shifts every exponential out (ym_exp_table < 2^13).
inline uint32_t attenuation_word(const YmOperator* op) {
  if (op->envelope > 896) return 4092;
  uint32_t a = op->envelope;
  if (op->ssg_invert) a = (512 - a) & 1023;
  return 4 * std::min(op->total_level + a, 1023u);
}

// The first envelope clock after `e` whose step can change the operator (an
// operator without the SSG-type envelope, as it stands), or e + NEVER.
uint32_t next_change(const YmOperator* op, uint32_t e) {
  uint32_t env = op->envelope;
  if ((op->state == YM_EG_ATTACK && env == 0) || (op->state == YM_EG_DECAY && env >= op->sustain_level))
    return (e + 1) & EG_CLOCK_MASK;
  uint32_t rate = current_rate(op);
  // Rates 0 and 1 add nothing; an attack at 62 or more and an envelope
  // resting at 1023 stay where they are; one above 1023 is clamped at a due step.
  bool moves = op->state == YM_EG_ATTACK ? rate >= 2 && rate < 62 : env > 1023 || (rate >= 2 && env < 1023);
  if (!moves) return (e + NEVER) & EG_CLOCK_MASK;
  // The next due step, every 2^skip-th clock; one whose increment is 0 (and
  // whose envelope needs no clamp) changes nothing and is passed over (the
  // patterns never have two in a row; were there, the second would only be
  // a step that changes nothing).
  uint32_t shift = rate >> 2;
  uint32_t skip = shift >= 11 ? 0 : 11 - shift;
  uint32_t due = ((e | ((1u << skip) - 1)) + 1) & EG_CLOCK_MASK;
  uint32_t idle = env <= 1023 && ym_eg_increment_table[rate][(due >> skip) & 7] == 0;
  return (due + (idle << skip)) & EG_CLOCK_MASK;
}

// The attenuation words an envelope clock changed: their lanes and values.
struct WordChanges {
  uint32_t count;
  uint32_t lane[12];
  uint32_t word[12];
};

// The envelope clock `e` of the clocked operators: those due are stepped. The
// attenuation words that change are only noted, for the caller to set once
// the samples before the clock are made (a step often changes none: an
// increment of 0, or an envelope beyond the silent level).
//
// With DEFER, an operator that this clock leaves silent for good is deferred:
// its later steps are the caller's to make (catch_up_deferred) before anyone
// can see the record.
template <bool DEFER>
void clock_lanes(FmLanes* lanes, uint32_t e, WordChanges* changes) {
  if (lanes->wake_all) {
    for (uint32_t j = 0; j < lanes->clocked_count; ++j) lanes->wake[j] = e;
    lanes->wake_all = false;
    lanes->deferred = 0;
  }
  uint32_t nearest = NEVER, changed = 0;
  const uint32_t* att = &lanes->att[0][0];
  for (uint32_t j = 0; j < lanes->clocked_count; ++j) {
    if (DEFER && (lanes->deferred >> j & 1)) continue;
    if (lanes->wake[j] == e) {
      YmOperator* op = lanes->clocked[j];
      envelope_clock(op, e, 0);
      uint32_t lane = lanes->clocked_lane[j], word = attenuation_word(op);
      changes->lane[changed] = lane;
      changes->word[changed] = word;
      changed += word != att[lane];
      lanes->wake[j] = next_change(op, e);
      // Outside the attack the envelope only rises (or is clamped down to
      // 1023, still silent) and the total level and inversion stay: a word of
      // 4092 stays until a refresh wakes the operator again.
      if (DEFER && word == 4092 && op->state != YM_EG_ATTACK) {
        lanes->deferred |= 1u << j;
        continue;
      }
    }
    nearest = std::min(nearest, (lanes->wake[j] - e) & EG_CLOCK_MASK);
  }
  changes->count = changed;
  lanes->next_wake = (e + nearest) & EG_CLOCK_MASK;
}

// The steps of the deferred operators at the envelope clocks e0 + 1 .. e0 + last.
void catch_up_deferred(FmLanes* lanes, uint32_t e0, uint32_t last) {
  for (uint32_t d = lanes->deferred; d; d &= d - 1) {
    uint32_t j = static_cast<uint32_t>(std::countr_zero(d));
    YmOperator* op = lanes->clocked[j];
    for (uint32_t i = ((lanes->wake[j] - e0 - 1) & EG_CLOCK_MASK) + 1; i <= last;
         i = ((lanes->wake[j] - e0 - 1) & EG_CLOCK_MASK) + 1) {
      uint32_t e = (e0 + i) & EG_CLOCK_MASK;
      envelope_clock(op, e, 0);
      lanes->wake[j] = next_change(op, e);
    }
  }
}

inline void set_words(FmLanes* lanes, const WordChanges& changes) {
  uint32_t* att = &lanes->att[0][0];
  for (uint32_t m = 0; m < changes.count; ++m) att[changes.lane[m]] = changes.word[m];
}

// The operators' log-sine and exponential path folded into two tables: the
// sine argument gives the attenuation with the sign as an offset of
// SIGNED_OFFSET, and that plus an attenuation word gives the signed output.
// The attenuations stay below SIGNED_OFFSET: 2137 from the sine and 4092 from
// the word. From an attenuation word of `silent_from` on an operator puts out
// 0 whatever its sine argument.
//
// The sine table repeats around its 1024 entries as far as OP1's feedback can
// move an argument of 0-1023 (a sum of two 16-bit history values shifted by 3
// or more, which a damaged state image may also hold), so that the feedback
// loop, serial from sample to sample, needs no masking.
constexpr uint32_t SIGNED_OFFSET = 2138 + 4092;
constexpr int32_t FEEDBACK_REACH = 65536 >> 3;
// Sixteen bits an entry keep the tables small in the data cache; one entry
// more at the end lets a vector gather read 32 bits at the last one.
uint16_t sine_repeated[FEEDBACK_REACH + 1024 + FEEDBACK_REACH];
uint16_t* const sine_offsets = sine_repeated + FEEDBACK_REACH;
int16_t signed_outputs[2 * SIGNED_OFFSET + 1];
uint32_t silent_from = SIGNED_OFFSET;
bool output_tables_built = false;

void build_output_tables() {
  for (int32_t i = -FEEDBACK_REACH; i < 1024 + FEEDBACK_REACH; ++i) {
    uint32_t w = ym_sine_table[i & 1023];
    sine_offsets[i] = static_cast<uint16_t>((w & 0x7FFF) + ((w & 0x8000) ? SIGNED_OFFSET : 0));
  }
  for (uint32_t x = 0; x < SIGNED_OFFSET; ++x) {
    int32_t v = ym_exp_table[x & 255] >> (x >> 8);
    signed_outputs[x] = static_cast<int16_t>(v);
    signed_outputs[SIGNED_OFFSET + x] = static_cast<int16_t>(-v);
    if (v != 0) silent_from = SIGNED_OFFSET;
    else if (silent_from == SIGNED_OFFSET) silent_from = x;
  }
  output_tables_built = true;
}

// The routing of an algorithm as operator bits (bit k: OP(k + 1)): the
// inputs of OP2, OP3 and OP4 and the operators summed.
struct Shape {
  uint32_t in2, in3, in4, carriers;
};

constexpr Shape algorithm_shape(uint32_t algorithm) {
  uint32_t code = ym_algorithm_table[algorithm & 7];
  return {input_sources(code & 1, 1), input_sources(code >> 1, 2), input_sources(code >> 4, 3), ((code >> 7) & 7) | 8};
}

// The modulation from the outputs an input takes in (bit k: OP(k + 1)), halved on the way in.
[[gnu::always_inline]] inline int32_t modulation(uint32_t from, int32_t o1, int32_t o2, int32_t o3) {
  return ((from & 1 ? o1 : 0) + (from & 2 ? o2 : 0) + (from & 4 ? o3 : 0)) >> 1;
}

// The value as one the compiler cannot see into: a table pointer made from an
// attenuation or a phase stays one register rather than being folded into the
// index of every lookup, which would put an extra add on OP1's feedback loop.
template <typename T>
[[gnu::always_inline]] inline T opaque(T value) {
#if defined(__GNUC__)
  asm("" : "+r"(value));
#endif
  return value;
}

// A channel that puts out nothing for `samples` FM samples, OP1's output
// `op1` (0, or for a channel not computed its last one, which stays): its
// phases move on, its history shifts.
void quiet_samples(FmLanes* l, uint32_t c, uint32_t samples, int32_t op1) {
  for (uint32_t k = 0; k < 4; ++k) l->phase[k][c] += samples * l->step[k][c];
  int32_t* h[3] = {&l->history[0][c], &l->history[1][c], &l->history[2][c]};
  if (samples >= 3) *h[0] = *h[1] = *h[2] = op1;
  else if (samples == 2) *h[0] = *h[2], *h[1] = *h[2] = op1;
  else if (samples == 1) *h[0] = *h[1], *h[1] = *h[2], *h[2] = op1;
}

// One operator's output at phase `p` with modulation `in`.
[[gnu::always_inline]] inline int32_t op_output(const int16_t* out, uint32_t p, int32_t in) {
  return out[sine_offsets[((p >> 10) + static_cast<uint32_t>(in)) & 1023]];
}

// `n` samples of computed channel c of the lanes with algorithm ALGORITHM,
// their outputs stored in (or, with `add`, added to) sums[0 .. n-1], while
// OP1 takes no feedback or is silent: no sample then depends on the one
// before but for its phases. The loop is made for the operators that sound
// (bit k of LOUD: OP(k + 1)); a silent operator puts out 0 whatever its input,
// and its phase is moved on at the end. An operator's output stays within
// +-8168, so no sum of two modulators leaves 16 bits and no sum of four
// carriers leaves the channel's 16-bit range.
template <uint32_t ALGORITHM, uint32_t LOUD>
void open_run(FmLanes* l, uint32_t c, int32_t* sums, uint32_t n, bool add) {
  if constexpr (LOUD == 0) {
    if (!add) std::fill(sums, sums + n, 0);
    quiet_samples(l, c, n, 0);
  } else {
    constexpr Shape shape = algorithm_shape(ALGORITHM);
    const int16_t* out[4];
    uint32_t p[4], step[4];
#pragma GCC unroll 4
    for (uint32_t k = 0; k < 4; ++k) {
      out[k] = signed_outputs + l->att[k][c];
      p[k] = l->phase[k][c];
      step[k] = l->step[k][c];
    }
    int32_t h0 = l->history[0][c], h1 = l->history[1][c], h2 = l->history[2][c];
    // Set up once for the whole run, not each sample: a sounding operator's
    // output is written before any later operator reads it, and a silent one's
    // stays 0. (Made anew each sample, the sanitizer build cleared it by a
    // call, a tenth of a sound-heavy run's time.)
    int32_t o[4] = {0, 0, 0, 0};
    const uint32_t in[4] = {0, shape.in2, shape.in3, shape.in4};
    for (uint32_t i = 0; i < n; ++i) {
      // Unrolled, so that each operator's routing and loudness are constants.
#pragma GCC unroll 4
      for (uint32_t k = 0; k < 4; ++k) {
        if (!(LOUD >> k & 1)) continue;
        p[k] += step[k];
        o[k] = op_output(out[k], p[k], modulation(in[k] & LOUD, o[0], o[1], o[2]));
      }
      h0 = h1;
      h1 = h2;
      h2 = o[0];
      int32_t sum = 0;
#pragma GCC unroll 4
      for (uint32_t k = 0; k < 4; ++k)
        if ((shape.carriers & LOUD) >> k & 1) sum += o[k];
      sums[i] = add ? sums[i] + sum : sum;
    }
#pragma GCC unroll 4
    for (uint32_t k = 0; k < 4; ++k) l->phase[k][c] = LOUD >> k & 1 ? p[k] : p[k] + n * step[k];
    l->history[0][c] = h0;
    l->history[1][c] = h1;
    l->history[2][c] = h2;
  }
}

template <uint32_t ALGORITHM, uint32_t... LOUD>
constexpr std::array<ChannelRun, 16> open_runs(std::integer_sequence<uint32_t, LOUD...>) {
  return {open_run<ALGORITHM, LOUD>...};
}

// `n` samples of computed channel c of the lanes with feedback level FEEDBACK
// (0: none), as open_run makes them, but with OP1 sounding and taking
// feedback: its feedback loop, serial from sample to sample, sets the pace,
// and the other operators' lookups (skipped while they are silent) fit in
// beside it.
template <uint32_t ALGORITHM, uint32_t FEEDBACK>
void channel_run(FmLanes* l, uint32_t c, int32_t* sums, uint32_t n, bool add) {
  const bool loud1 = l->att[0][c] < silent_from, loud2 = l->att[1][c] < silent_from;
  const bool loud3 = l->att[2][c] < silent_from, loud4 = l->att[3][c] < silent_from;
  if (FEEDBACK == 0 || !loud1) {
    static constexpr std::array<ChannelRun, 16> runs = open_runs<ALGORITHM>(std::make_integer_sequence<uint32_t, 16>());
    runs[loud1 | loud2 << 1 | loud3 << 2 | loud4 << 3](l, c, sums, n, add);
    return;
  }
  constexpr Shape shape = algorithm_shape(ALGORITHM);
  const int16_t* out1 = opaque(signed_outputs + l->att[0][c]);
  const int16_t* out2 = signed_outputs + l->att[1][c];
  const int16_t* out3 = signed_outputs + l->att[2][c];
  const int16_t* out4 = signed_outputs + l->att[3][c];
  uint32_t p1 = l->phase[0][c], p2 = l->phase[1][c], p3 = l->phase[2][c], p4 = l->phase[3][c];
  const uint32_t step1 = l->step[0][c], step2 = l->step[1][c], step3 = l->step[2][c], step4 = l->step[3][c];
  // Address-sized: OP1's feedback indexes the sine table with their sum directly.
  intptr_t h0 = l->history[0][c], h1 = l->history[1][c], h2 = l->history[2][c];
  for (uint32_t i = 0; i < n; ++i) {
    p1 += step1;
    p2 += step2;
    p3 += step3;
    p4 += step4;
    h0 = h1;
    h1 = h2;
    int32_t o2 = 0, o3 = 0, o4 = 0;
    int32_t o1 = out1[opaque(sine_offsets + ((p1 >> 10) & 1023))[(h0 + h1) >> (10 - FEEDBACK)]];
    h2 = o1;
    if (loud2) o2 = op_output(out2, p2, modulation(shape.in2, o1, 0, 0));
    if (loud3) o3 = op_output(out3, p3, modulation(shape.in3, o1, o2, 0));
    if (loud4) o4 = op_output(out4, p4, modulation(shape.in4, o1, o2, o3));
    int32_t sum = o4 + (shape.carriers & 1 ? o1 : 0) + (shape.carriers & 2 ? o2 : 0) + (shape.carriers & 4 ? o3 : 0);
    sums[i] = add ? sums[i] + sum : sum;
  }
  l->phase[0][c] = p1;
  l->phase[1][c] = p2;
  l->phase[2][c] = p3;
  l->phase[3][c] = p4;
  l->history[0][c] = static_cast<int32_t>(h0);
  l->history[1][c] = static_cast<int32_t>(h1);
  l->history[2][c] = static_cast<int32_t>(h2);
}

template <uint32_t... I>
constexpr std::array<ChannelRun, 64> channel_runs(std::integer_sequence<uint32_t, I...>) {
  return {channel_run<I & 7, (I >> 3)>...};
}

// The loop of a channel by its routing register (algorithm in bits 0-2, feedback in bits 3-5).
ChannelRun channel_run_for(uint32_t routing) {
  static constexpr std::array<ChannelRun, 64> runs = channel_runs(std::make_integer_sequence<uint32_t, 64>());
  return runs[routing & 63];
}

#ifdef YM_CAN_GATHER
[[gnu::target("avx2")]] inline __m128i lane_outputs(__m128i phase, __m128i modulation, __m128i att) {
  __m128i arg = _mm_and_si128(_mm_add_epi32(_mm_srli_epi32(phase, 10), modulation), _mm_set1_epi32(1023));
  // 32 bits read at each 16-bit entry: the low half is the entry.
  __m128i w = _mm_i32gather_epi32(reinterpret_cast<const int*>(sine_offsets), arg, 2);
  w = _mm_and_si128(w, _mm_set1_epi32(0xFFFF));
  __m128i v = _mm_i32gather_epi32(reinterpret_cast<const int*>(signed_outputs), _mm_add_epi32(w, att), 2);
  return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

[[gnu::target("avx2")]] void lanes_run_gathered(FmLanes* l, int32_t* sums, uint32_t n) {
  auto load = [](const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); };
  auto store = [](void* p, __m128i v) { _mm_store_si128(static_cast<__m128i*>(p), v); };
  auto r = [&](int m) { return load(l->route[m]); };
  __m128i p0 = load(l->phase[0]), p1 = load(l->phase[1]), p2 = load(l->phase[2]), p3 = load(l->phase[3]);
  __m128i h0 = load(l->history[0]), h1 = load(l->history[1]), h2 = load(l->history[2]);
  __m128i computed = load(l->computed);
  for (uint32_t i = 0; i < n; ++i) {
    p0 = _mm_add_epi32(p0, load(l->step[0]));
    p1 = _mm_add_epi32(p1, load(l->step[1]));
    p2 = _mm_add_epi32(p2, load(l->step[2]));
    p3 = _mm_add_epi32(p3, load(l->step[3]));
    h0 = h1;
    h1 = h2;
    __m128i m1 =
        _mm_and_si128(_mm_srav_epi32(_mm_add_epi32(h0, h1), load(l->feedback_shift)), load(l->feedback_mask));
    __m128i o1 = lane_outputs(p0, m1, load(l->att[0]));
    h2 = _mm_blendv_epi8(h1, o1, computed);
    __m128i in2 = _mm_srai_epi32(_mm_and_si128(o1, r(0)), 1);
    __m128i o2 = lane_outputs(p1, in2, load(l->att[1]));
    __m128i in3 = _mm_srai_epi32(_mm_add_epi32(_mm_and_si128(o1, r(3)), _mm_and_si128(o2, r(4))), 1);
    __m128i o3 = lane_outputs(p2, in3, load(l->att[2]));
    __m128i in4 = _mm_srai_epi32(
        _mm_add_epi32(_mm_add_epi32(_mm_and_si128(o1, r(6)), _mm_and_si128(o2, r(7))), _mm_and_si128(o3, r(8))), 1);
    __m128i o4 = lane_outputs(p3, in4, load(l->att[3]));
    __m128i added = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(o1, r(9)), _mm_and_si128(o2, r(10))),
                                  _mm_and_si128(o3, r(11)));
    __m128i sum = _mm_and_si128(_mm_add_epi32(o4, added), computed);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    sums[i] = _mm_cvtsi128_si32(sum);
  }
  store(l->phase[0], p0);
  store(l->phase[1], p1);
  store(l->phase[2], p2);
  store(l->phase[3], p3);
  store(l->history[0], h0);
  store(l->history[1], h1);
  store(l->history[2], h2);
}
#endif

// The channels computed one after the other, each in its own loop. The
// channels not computed are left where they are: their phases and feedback
// histories only move on, which settle_idle_channels does for them at once.
void lanes_run_portable(FmLanes* l, int32_t* sums, uint32_t n) {
  if (n == 0) return;
  for (uint32_t j = 0; j < l->computed_count; ++j) l->runs[j](l, l->computed_lanes[j], sums, n, j > 0);
  if (l->computed_count == 0) std::fill(sums, sums + n, 0);
}

// `n` samples of the lanes, their channel sums into sums[0 .. n-1].
using LanesRun = void (*)(FmLanes* l, int32_t* sums, uint32_t n);
// Off unless asked for: on the hosts measured, four-lane gathers cost more
// than the scalar loads of the portable path, which is as exact.
bool vectors_allowed = false;
LanesRun lanes_run = nullptr;  // chosen when the first lanes are built

// Moves the channels that are not computed on by `samples` FM samples, where
// the lanes were run without them.
void settle_idle_channels(FmLanes* l, uint32_t samples) {
  if (!l->idle_lag || samples == 0) return;
  for (uint32_t idle = l->idle_channels; idle; idle &= idle - 1) {
    uint32_t c = std::countr_zero(idle);
    quiet_samples(l, c, samples, l->history[2][c]);
  }
}

LanesRun pick_lanes_run() {
#ifdef YM_CAN_GATHER
  __builtin_cpu_init();
  if (vectors_allowed && __builtin_cpu_supports("avx2")) return lanes_run_gathered;
#endif
  return lanes_run_portable;
}

// A block's plan: the settled operators move their phase only when it is
// paid (before a refresh, and at the block's end), the others are stepped
// (the order of their steps does not matter: a step touches its own operator
// alone). A damaged image may name an operator in more than one place; it is
// then visited (and moved) as often, and the block goes without lanes. The
// registers stay as they are for the whole block (a write the block would hear
// ends it), so each channel's routing is read once.
struct FmPlan {
  uint32_t settled;
  uint32_t owed;              // FM samples the settled operators have not yet moved for
  uint32_t visits[12];        // visits of each operator a sample
  YmOperator* plain[12];      // the other operators' visits: those without the SSG-type envelope
  uint32_t plain_count;
  YmOperator* ssg_type[12];   // and of those with it
  uint32_t ssg_type_count;
  struct Channel {
    YmChannel* channel;
    const YmOperator* ops[4];  // OP1-OP4
    const Routing* routing;
    uint32_t feedback;
  };
  Channel computed[3];        // the channels computed (active_channels), in order
  uint32_t computed_count;
  bool use_lanes;             // the samples are made from `lanes`
  FmLanes lanes;
  // What the plan was made from besides the operators' own values.
  uint8_t type_regs[12];      // each operator's SSG-type register
  uint8_t routing_regs[3];    // each channel's routing register
  uint32_t active_channels;
  uint32_t op_index[3][4];
  bool standard;              // the record's layout, offsets, channels and channel numbers as ym2203_init left them
  RefreshMemo memo;
};

// The lanes of a block whose operators are each visited once. An operator
// without the SSG-type envelope has its inversion cleared by its first step,
// which comes before anyone can see it, so it is cleared here.
void build_lanes(Ym2203* chip, FmPlan* plan) {
  if (!output_tables_built) build_output_tables();
  if (!lanes_run) lanes_run = pick_lanes_run();
  FmLanes* l = &plan->lanes;
  // The fourth lane stays silent and still.
  for (uint32_t k = 0; k < 4; ++k) {
    l->phase[k][3] = l->step[k][3] = 0;
    l->att[k][3] = 4092;
  }
  for (uint32_t h = 0; h < 3; ++h) l->history[h][3] = 0;
  l->feedback_shift[3] = l->feedback_mask[3] = l->computed[3] = 0;
  for (int32_t(&masks)[4] : l->route) masks[3] = 0;
  l->clocked_count = l->every_count = l->computed_count = 0;
  l->idle_channels = 0;
  l->idle_lag = lanes_run == lanes_run_portable;
  for (uint32_t c = 0; c < 3; ++c) {
    YmChannel& ch = chip->channels[c];
    uint32_t r = reg(chip, 0xB0 + ch.number);
    uint32_t feedback = (r >> 3) & 7;
    l->feedback_shift[c] = static_cast<int32_t>(10 - feedback);
    l->feedback_mask[c] = feedback ? -1 : 0;
    l->computed[c] = 0;
    if (chip->active_channels & (1u << c)) {
      l->computed[c] = -1;
      l->runs[l->computed_count] = channel_run_for(r);
      l->computed_lanes[l->computed_count++] = c;
    } else {
      l->idle_channels |= 1u << c;
    }
    const Routing& routing = algorithm_routing(r);
    for (uint32_t m = 0; m < 3; ++m) {
      l->route[m][c] = routing.op2[m];
      l->route[3 + m][c] = routing.op3[m];
      l->route[6 + m][c] = routing.op4[m];
      l->route[9 + m][c] = routing.added[m];
    }
    for (uint32_t h = 0; h < 3; ++h) l->history[h][c] = ch.op1_history[h];
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t i = ch.op_index[k] % 12;
      YmOperator* op = &chip->ops[i];
      uint32_t lane = k * 4 + c;
      l->ops[k][c] = op;
      l->phase[k][c] = op->phase;
      l->step[k][c] = op->phase_step;
      if (plan->settled >> i & 1) {
      } else if (reg(chip, 0x90 + op->reg_offset) & 8) {
        l->step[k][c] = 0;
        l->every[l->every_count] = op;
        l->every_lane[l->every_count++] = lane;
      } else {
        op->ssg_invert = 0;
        l->clocked[l->clocked_count] = op;
        l->clocked_lane[l->clocked_count++] = lane;
      }
      l->att[k][c] = attenuation_word(op);
    }
  }
  l->wake_all = true;
  l->deferred = 0;
}

// The registers a plan reads besides the operators' own values: each
// operator's SSG-type register and each channel's routing (wherever a damaged
// offset or channel number has them).
void plan_registers(const Ym2203* chip, uint8_t type_regs[12], uint8_t routing_regs[3]) {
  for (uint32_t i = 0; i < 12; ++i) type_regs[i] = reg(chip, 0x90 + chip->ops[i].reg_offset);
  for (uint32_t c = 0; c < 3; ++c) routing_regs[c] = reg(chip, 0xB0 + chip->channels[c].number);
}

// Whether the record's layout, offsets and channel numbers are those ym2203_init gave it.
bool standard_record(const Ym2203* chip) {
  bool standard = standard_layout(chip);
  for (uint32_t i = 0; i < 12; ++i)
    standard &= chip->ops[i].reg_offset == (i / 3) * 4 + i % 3 && chip->ops[i].channel == i % 3;
  for (uint32_t c = 0; c < 3; ++c) standard &= chip->channels[c].number == c;
  return standard;
}

void plan_block(Ym2203* chip, FmPlan* plan) {
  plan->standard = standard_record(chip);
  plan_registers(chip, plan->type_regs, plan->routing_regs);
  plan->active_channels = chip->active_channels;
  for (uint32_t c = 0; c < 3; ++c) std::memcpy(plan->op_index[c], chip->channels[c].op_index, sizeof plan->op_index[c]);
  plan->settled = settled_operators(chip);
  plan->plain_count = plan->ssg_type_count = 0;
  plan->computed_count = 0;
  for (uint32_t& v : plan->visits) v = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    YmChannel& ch = chip->channels[c];
    FmPlan::Channel& planned = plan->computed[plan->computed_count];
    for (int k = 0; k < 4; ++k) {
      uint32_t i = ch.op_index[k] % 12;
      planned.ops[k] = &chip->ops[i];
      plan->visits[i] += 1;
      if (plan->settled >> i & 1) continue;
      YmOperator* op = &chip->ops[i];
      if (reg(chip, 0x90 + op->reg_offset) & 8) plan->ssg_type[plan->ssg_type_count++] = op;
      else plan->plain[plan->plain_count++] = op;
    }
    uint32_t r = reg(chip, 0xB0 + ch.number);
    planned.channel = &ch;
    planned.routing = &algorithm_routing(r);
    planned.feedback = (r >> 3) & 7;
    if (chip->active_channels & (1u << c)) plan->computed_count += 1;
  }
  // A silent chip is cheaper without lanes (silent_samples).
  plan->use_lanes = plan->plain_count + plan->ssg_type_count > 0 &&
                    std::all_of(plan->visits, plan->visits + 12, [](uint32_t v) { return v == 1; });
  if (plan->use_lanes) build_lanes(chip, plan);
}

// After a refresh that left the settled operators, the SSG-type and routing
// registers, the computed channels and the layout as the plan has them, the
// plan stays and only its lanes' operator values are taken up again: the same
// as plan_block would make, but for the clocked operators' wake-ups, which
// start over with their first envelope clock stepping them all (a step where
// nothing can change changes nothing). Returns whether it did.
bool patch_plan(Ym2203* chip, FmPlan* plan) {
  if (!plan->use_lanes || chip->active_channels != plan->active_channels) return false;
  uint8_t type_regs[12], routing_regs[3];
  plan_registers(chip, type_regs, routing_regs);
  if (std::memcmp(plan->type_regs, type_regs, sizeof type_regs) != 0 ||
      std::memcmp(plan->routing_regs, routing_regs, sizeof routing_regs) != 0)
    return false;
  for (uint32_t c = 0; c < 3; ++c)
    if (std::memcmp(plan->op_index[c], chip->channels[c].op_index, sizeof plan->op_index[c]) != 0) return false;
  if (settled_operators(chip) != plan->settled) return false;
  FmLanes* l = &plan->lanes;
  for (uint32_t j = 0; j < l->clocked_count; ++j) l->clocked[j]->ssg_invert = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t c = 0; c < 3; ++c) {
      const YmOperator* op = l->ops[k][c];
      bool settled = plan->settled >> (op - chip->ops) & 1;
      l->phase[k][c] = op->phase;
      l->step[k][c] = !settled && (reg(chip, 0x90 + op->reg_offset) & 8) ? 0 : op->phase_step;
      l->att[k][c] = attenuation_word(op);
    }
  }
  l->wake_all = true;
  l->deferred = 0;
  return true;
}

// A refresh of a block on lanes that applies no key and leaves the registers
// a plan reads and the channels computed as they are (of a record laid out as
// ym2203_init left it, whose memo is current): the operators whose registers
// changed are updated, their lanes take up their phase steps and attenuations
// and they are woken at the next envelope clock (a step where nothing can
// change changes nothing), while the phases stay in the lanes. Returns false,
// having changed nothing, where the full refresh is needed.
bool refresh_lanes(Ym2203* chip, FmPlan* plan) {
  RefreshMemo* memo = &plan->memo;
  if (!plan->use_lanes || !plan->standard || memo->generation != plan_generation || !memo->trusted) return false;
  uint32_t active = 0;
  for (uint32_t i = 0; i < 12; ++i) {
    const YmOperator& op = chip->ops[i];
    if (op.key_request != op.key_on) return false;
    if (op.state != YM_EG_RELEASE || op.envelope < 896) active |= 1u << (i % 3);
  }
  if (active != plan->active_channels) return false;
  RegisterChanges changes = register_changes(chip, memo);
  if (changes.planned) return false;
  FmLanes* l = &plan->lanes;
  const uint32_t next_clock = ((chip->eg_counter >> 2) + 1) & EG_CLOCK_MASK;
  // ops[3g + c] has offset 4g + c and channel c.
  uint32_t update = 0;
  for (uint32_t g = 0; g < 4; ++g) update |= ((changes.offsets >> (4 * g) & 7) | changes.channels) << (3 * g);
  for (; update & 0xFFF; update &= update - 1) {
    uint32_t i = static_cast<uint32_t>(std::countr_zero(update)), c = i % 3;
    YmOperator* op = &chip->ops[i];
    update_operator(chip, op);
    memo->ops[i] = *op;
    static const uint32_t slot_of[4] = {0, 2, 1, 3};  // ym_operator_layout turned round
    uint32_t k = slot_of[i / 3];
    l->att[k][c] = attenuation_word(op);
    if (plan->settled >> i & 1) {
      l->step[k][c] = op->phase_step;
      continue;
    }
    for (uint32_t j = 0; j < l->clocked_count; ++j) {
      if (l->clocked[j] != op) continue;
      l->step[k][c] = op->phase_step;
      l->wake[j] = l->next_wake = next_clock;
      l->deferred &= ~(1u << j);
    }
  }
  std::memcpy(memo->regs, chip->regs, sizeof memo->regs);
  chip->active_channels = active;
  chip->refresh = 0;
  chip->since_refresh = 0;
  return true;
}

void pay_phases(Ym2203* chip, FmPlan* plan) {
  if (plan->owed == 0) return;
  if (plan->use_lanes) {
    settle_idle_channels(&plan->lanes, plan->owed);
    const FmLanes& l = plan->lanes;
    // Made at the end of every catch-up: straight through.
#pragma GCC unroll 3
    for (uint32_t c = 0; c < 3; ++c) {
#pragma GCC unroll 4
      for (uint32_t k = 0; k < 4; ++k) l.ops[k][c]->phase = l.phase[k][c];
#pragma GCC unroll 3
      for (uint32_t h = 0; h < 3; ++h) chip->channels[c].op1_history[h] = static_cast<int16_t>(l.history[h][c]);
    }
  } else {
    for (uint32_t i = 0; i < 12; ++i) {
      YmOperator& op = chip->ops[i];
      if (plan->settled >> i & 1) op.phase += plan->owed * plan->visits[i] * op.phase_step;
    }
  }
  plan->owed = 0;
}

// One FM sample of a block with lanes, after the counters have moved.
inline int32_t lanes_fm_sample(Ym2203* chip, FmLanes* l) {
  uint32_t eg = chip->eg_counter;
  if ((eg & 3) == 0 && (l->wake_all || (eg >> 2) == l->next_wake)) {
    WordChanges changes;
    clock_lanes<false>(l, eg >> 2, &changes);
    set_words(l, changes);
  }
  uint32_t* att = &l->att[0][0];
  uint32_t* phase = &l->phase[0][0];
  for (uint32_t j = 0; j < l->every_count; ++j) {
    YmOperator* op = l->every[j];
    envelope_step(chip, op, eg);
    phase[l->every_lane[j]] = op->phase;
    att[l->every_lane[j]] = attenuation_word(op);
  }
  int32_t sum;
  lanes_run(l, &sum, 1);
  return sum;
}

// One FM sample as ym2203_fm_clock and the channel sum make it, the settled
// operators' envelope steps cut down to their (owed) phase advance.
inline void fm_sample(Ym2203* chip, FmPlan* plan) {
  chip->fm_clocks += 1;
  if (chip->refresh || chip->since_refresh >= REFRESH_INTERVAL) {
    if (!refresh_lanes(chip, plan)) {
      pay_phases(chip, plan);
      refresh_operators(chip, &plan->memo);
      if (!patch_plan(chip, plan)) plan_block(chip, plan);
    }
  } else {
    chip->since_refresh += 1;
  }
  chip->eg_counter += 1;
  if ((chip->eg_counter & 3) == 3) chip->eg_counter += 1;
  plan->owed += 1;
  if (plan->use_lanes) {
    chip->fm_out = ym2203_dac(lanes_fm_sample(chip, &plan->lanes));
    return;
  }
  for (YmChannel& ch : chip->channels) std::memmove(&ch.op1_history[0], &ch.op1_history[1], 2 * sizeof(int16_t));
  if ((chip->eg_counter & 3) == 0) {
    for (uint32_t j = 0; j < plan->ssg_type_count; ++j)
      envelope_step(chip, plan->ssg_type[j], chip->eg_counter);
    for (uint32_t j = 0; j < plan->plain_count; ++j) envelope_step_with(plan->plain[j], chip->eg_counter, 0);
  } else {
    // Between envelope clocks an operator without the SSG-type envelope only moves its phase.
    for (uint32_t j = 0; j < plan->ssg_type_count; ++j)
      envelope_step(chip, plan->ssg_type[j], chip->eg_counter);
    for (uint32_t j = 0; j < plan->plain_count; ++j) {
      YmOperator* op = plan->plain[j];
      op->ssg_invert = 0;
      op->phase += op->phase_step;
    }
  }
  int32_t sum = 0;
  for (uint32_t j = 0; j < plan->computed_count; ++j) {
    const FmPlan::Channel& c = plan->computed[j];
    sum += route_channel(c.channel, c.ops, *c.routing, c.feedback);
  }
  chip->fm_out = ym2203_dac(sum);
}

// `samples` FM samples of a silent chip (no operator to step, no channel
// computed, no refresh due among them): the counters, the feedback history and
// the owed phases move on, and every sample is 0.
void silent_samples(Ym2203* chip, FmPlan* plan, uint32_t samples) {
  chip->fm_clocks = static_cast<uint8_t>(chip->fm_clocks + samples);
  chip->since_refresh += samples;
  for (uint32_t s = 0; s < samples; ++s) {
    chip->eg_counter += 1;
    if ((chip->eg_counter & 3) == 3) chip->eg_counter += 1;
  }
  for (YmChannel& ch : chip->channels) {
    ch.op1_history[0] = samples >= 2 ? ch.op1_history[2] : ch.op1_history[1];
    ch.op1_history[1] = ch.op1_history[2];
  }
  plan->owed += samples;
  chip->fm_out = ym2203_dac(0);
}

inline void hold_output(int32_t (*out)[4], uint32_t from, uint32_t to, int32_t value) {
  for (uint32_t k = from; k < to; ++k) out[k][0] = value;
}

constexpr uint32_t RUN_LIMIT = 128;  // FM samples a run makes at most

#ifdef YM_CAN_GATHER
// A run's sums through the DAC in place (sums[0 .. n-1]), then sample i held
// at rows[12 i], rows[12 i + 4] and rows[12 i + 8] for i < full (three ticks a
// sample, a row of four outputs a tick): four samples' twelve rows are three
// 64-byte stores masked to the FM column, a third of the stores one by one.
// The DAC drops the bits below the magnitude's top bit shifted down by 9,
// which a smear of that value gives without a branch. A sum beyond the 16
// bits is the clip value itself, not quantised: it is first held to one past
// each end (so the smear needs 7 bits), quantised, then clipped; quantising a
// sum already clipped would turn a loud 32767 into 32704.
[[gnu::target("avx512f")]] void hold_thirds_masked(int32_t* rows, int32_t* sums, uint32_t n, uint32_t full) {
  for (uint32_t i = 0; i < n; i += 16) {
    const __mmask16 live = n - i >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << (n - i)) - 1);
    __m512i s = _mm512_maskz_loadu_epi32(live, sums + i);
    // The zero-masked forms throughout: the plain ones start from an undefined
    // vector, which the compiler warns of.
    const __mmask16 all = 0xFFFF;
    s = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, s, _mm512_set1_epi32(-32769)),
                               _mm512_set1_epi32(32768));
    __m512i top = _mm512_maskz_srli_epi32(all, _mm512_xor_si512(s, _mm512_maskz_srai_epi32(all, s, 31)), 9);
    top = _mm512_or_si512(top, _mm512_maskz_srli_epi32(all, top, 1));
    top = _mm512_or_si512(top, _mm512_maskz_srli_epi32(all, top, 2));
    top = _mm512_or_si512(top, _mm512_maskz_srli_epi32(all, top, 4));
    s = _mm512_maskz_andnot_epi32(all, top, s);
    s = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, s, _mm512_set1_epi32(-32768)),
                               _mm512_set1_epi32(32767));
    _mm512_mask_storeu_epi32(sums + i, live, s);
  }
  // Sample j of the four goes to rows 3j .. 3j + 2: column 0 of the three 64-byte stores' 4-row groups.
  const __m512i first = _mm512_setr_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0);
  const __m512i second = _mm512_setr_epi32(1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0);
  const __m512i third = _mm512_setr_epi32(2, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0);
  uint32_t i = 0;
  for (; i + 4 <= full; i += 4, rows += 48) {
    const __m512i v = _mm512_maskz_loadu_epi32(0xF, sums + i);
    _mm512_mask_storeu_epi32(rows, 0x1111, _mm512_maskz_permutexvar_epi32(0x1111, first, v));
    _mm512_mask_storeu_epi32(rows + 16, 0x1111, _mm512_maskz_permutexvar_epi32(0x1111, second, v));
    _mm512_mask_storeu_epi32(rows + 32, 0x1111, _mm512_maskz_permutexvar_epi32(0x1111, third, v));
  }
  for (; i < full; ++i, rows += 12) rows[0] = rows[4] = rows[8] = sums[i];
}
#endif

bool masked_stores_available() {
#ifdef YM_CAN_GATHER
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

// Whether a run's samples of three ticks each are held by hold_thirds_masked.
bool hold_masked = masked_stores_available();

// A run of the FM samples of a block with lanes and no SSG-type envelope from
// tick k on (its first FM sample), up to the ticks' end or the next refresh:
// the counters move, the envelope clocks that can change an operator are
// visited, those that change an attenuation split the lanes' samples, and the
// outputs are held for their ticks. Returns the tick after the run.
uint32_t lanes_samples(Ym2203* chip, FmPlan* plan, int32_t (*out)[4], uint32_t k, uint32_t count,
                       uint32_t divider) {
  FmLanes* l = &plan->lanes;
  uint32_t n = std::min({ym2203_divide(count - 1 - k, divider) + 1, REFRESH_INTERVAL - chip->since_refresh, RUN_LIMIT});
  int32_t sums[RUN_LIMIT];
  // Sample i moves the counter q + i + 1 steps past envelope clock e0 (a
  // counter whose low bits are 3 moves as if they were 2): every third is a
  // clock, clock e0 + j (j >= 1) at sample 3j - 1 - q, the last in the run at
  // j = (n + q) / 3. The next clock to visit is the earliest wake-up after e0.
  uint32_t eg = chip->eg_counter;
  uint32_t e0 = eg >> 2, q = std::min(eg & 3, 2u);
  uint32_t last = (n + q) / 3;
  uint32_t start = 0;
  for (uint32_t j = l->wake_all ? 1 : ((l->next_wake - e0 - 1) & EG_CLOCK_MASK) + 1; j <= last;
       j = ((l->next_wake - e0 - 1) & EG_CLOCK_MASK) + 1) {
    WordChanges changes;
    clock_lanes<true>(l, (e0 + j) & EG_CLOCK_MASK, &changes);
    if (changes.count) {
      uint32_t i = 3 * j - 1 - q;
      lanes_run(l, sums + start, i - start);
      start = i;
      set_words(l, changes);
    }
  }
  lanes_run(l, sums + start, n - start);
  catch_up_deferred(l, e0, last);
  chip->eg_counter = ((e0 + (q + n) / 3) << 2) | ((q + n) % 3);
  chip->fm_clocks = static_cast<uint8_t>(chip->fm_clocks + n);
  chip->since_refresh += n;
  plan->owed += n;
  int32_t value = 0;
  uint32_t full = std::min(n, ym2203_divide(count - k, divider));  // the samples held for all their ticks
  uint32_t i = 0;
#ifdef YM_CAN_GATHER
  if (divider == 3 && hold_masked) {
    hold_thirds_masked(out[k], sums, n, full);
    k += 3 * full;
    if (full < n) {
      hold_output(out, k, count, sums[full]);
      k = count;
    }
    chip->fm_out = sums[n - 1];
    return std::min(k, count);
  }
#endif
  if (divider == 3) {
    for (int32_t* held = out[k]; i < full; ++i, held += 12) held[0] = held[4] = held[8] = value = ym2203_dac(sums[i]);
    k += 3 * full;
  } else {
    for (; i < full; ++i, k += divider) hold_output(out, k, k + divider, value = ym2203_dac(sums[i]));
  }
  if (i < n) {
    value = ym2203_dac(sums[i]);
    hold_output(out, k, count, value);
    k = count;
  }
  chip->fm_out = value;
  return std::min(k, count);
}

// The ticks first .. first + count - 1, the tick count not wrapping among them.
void render_ticks(Ym2203* chip, int32_t (*out)[4], uint32_t count, uint32_t first, FmPlan* plan, bool* planned) {
  // A divider of 0 only comes from a damaged state image; treat it as 1.
  uint32_t divider = chip->fm_divider ? chip->fm_divider : 1;
  uint32_t late = first - ym2203_divide(first, divider) * divider;  // ticks since the last FM sample
  uint32_t k = late ? divider - late : 0;                     // the block's first FM sample
  hold_output(out, 0, std::min(k, count), chip->fm_out);
  while (k < count) {
    if (!*planned) {
      // A refresh due at this sample plans anew after it: no plan is needed
      // before. The plan left from an earlier block must not be patched then:
      // its lanes' feedback history and lists are not this record's.
      if (!chip->refresh && chip->since_refresh < REFRESH_INTERVAL) plan_block(chip, plan);
      else plan->use_lanes = false;
      plan->owed = 0;
      *planned = true;
    }
    if (plan->plain_count + plan->ssg_type_count == 0 && chip->active_channels == 0 && !chip->refresh) {
      uint32_t samples = ym2203_divide(count - 1 - k, divider) + 1;  // this one and the block's later ones
      if (chip->since_refresh + samples <= REFRESH_INTERVAL) {
        silent_samples(chip, plan, samples);
        hold_output(out, k, count, chip->fm_out);
        return;
      }
    }
    if (plan->use_lanes && plan->lanes.every_count == 0) {
      bool due = chip->refresh || chip->since_refresh >= REFRESH_INTERVAL;
      if (!due || refresh_lanes(chip, plan)) {
        // A refresh's own sample is not counted as one since the refresh:
        // the run counts from one less.
        if (due) chip->since_refresh = ~0u;
        k = lanes_samples(chip, plan, out, k, count, divider);
        continue;
      }
    }
    fm_sample(chip, plan);
    uint32_t end = count - k > divider ? k + divider : count;
    if (end - k == 3) {
      out[k][0] = out[k + 1][0] = out[k + 2][0] = chip->fm_out;
    } else {
      hold_output(out, k, end, chip->fm_out);
    }
    k = end;
  }
}

// A chip's plan outlives its catch-up: without a refresh (which every FM
// register write asks for) no operator becomes unsettled and no routing
// changes, so the next catch-up goes on with it as if the two were one block.
// The cache is derived data, never saved: it is taken up again only for the
// record at the same place whose counters stand where the last catch-up left
// them, and ym2203_forget_plans drops every plan (a state loaded into a record).
struct PlanCache {
  const Ym2203* chip;
  uint32_t generation;  // plan_generation when made; 0: empty
  uint32_t tick_count;  // the chip's counters when the last catch-up ended
  uint32_t eg_counter;
  uint32_t since_refresh;
  FmPlan plan;
};
PlanCache plan_caches[2];
uint32_t next_cache;  // the entry a new chip takes

PlanCache* cache_for(const Ym2203* chip) {
  for (PlanCache& c : plan_caches)
    if (c.chip == chip) return &c;
  PlanCache* c = &plan_caches[next_cache];
  next_cache = (next_cache + 1) % 2;
  c->chip = chip;
  c->generation = 0;
  c->plan.memo.generation = 0;
  return c;
}

}  // namespace

void ym2203_forget_plans() {
  plan_generation += 1;
  if (plan_generation == 0) plan_generation = 1;
}

int ym2203_fm_use_masked_stores(int allowed) {
  hold_masked = allowed && masked_stores_available();
  return hold_masked;
}

int ym2203_fm_use_vectors(int allowed) {
  vectors_allowed = allowed != 0;
  lanes_run = nullptr;  // picked again by the next block
  ym2203_forget_plans();
#ifdef YM_CAN_GATHER
  __builtin_cpu_init();
  return vectors_allowed && __builtin_cpu_supports("avx2");
#else
  return 0;
#endif
}

void ym2203_fm_render(Ym2203* chip, int32_t (*out)[4], uint32_t count) {
  uint32_t first = chip->tick_count;
  PlanCache* cache = cache_for(chip);
  bool planned = cache->generation == plan_generation && cache->tick_count == first &&
                 cache->eg_counter == chip->eg_counter && cache->since_refresh == chip->since_refresh;
  FmPlan* plan = &cache->plan;
  if (!planned) plan->memo.trusted = false;  // a record that does not go on from the last catch-up
  // Where the tick count wraps, the samples start again from tick 0.
  uint32_t before_wrap = first + count < first ? 0u - first : count;
  render_ticks(chip, out, before_wrap, first, plan, &planned);
  if (before_wrap < count) render_ticks(chip, out + before_wrap, count - before_wrap, 0, plan, &planned);
  cache->generation = 0;
  if (!planned) return;
  pay_phases(chip, plan);
  cache->generation = plan_generation;
  cache->tick_count = first + count;
  cache->eg_counter = chip->eg_counter;
  cache->since_refresh = chip->since_refresh;
}
