// The YM2203's SSG half: three square-wave tone generators, the shared noise
// shift register and the shared envelope, stepped a whole number of times a
// tick, and the channels' amplitudes from the mixer and level registers.
#include "board/ym2203.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define SSG_CAN_MASK_STORE 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The amplitudes carried over from the previous step; only a damaged state
// image can hold values outside the volume table, and they must not overflow.
inline int32_t held_amp(const Ym2203* chip, int x) {
  return std::clamp<int32_t>(chip->ssg_amp[x], 0, ym_ssg_volume_table[31]);
}

// Whether the shape runs one ramp and then parks (rather than repeating).
inline bool one_ramp(uint32_t shape) { return !(shape & 8) || (shape & 1); }

// The envelope's value E (0-31) at env_step, which a one-ramp shape parks at 32 once past it.
inline uint32_t envelope_value(uint32_t shape, uint32_t* env_step) {
  uint32_t cont = (shape >> 3) & 1, att = (shape >> 2) & 1, alt = (shape >> 1) & 1;
  if (one_ramp(shape) && *env_step >= 32) {
    *env_step = 32;
    return (cont && (att ^ alt)) ? 31 : 0;
  }
  uint32_t rising = att ^ (alt & (*env_step >> 5) & 1);
  return rising ? (*env_step & 31) : 31 - (*env_step & 31);
}

// A channel's volume index while its tone and noise let it sound: the
// envelope's value, or a fixed level on the odd steps (0 stays silent).
inline uint32_t level_index(uint32_t level, uint32_t e) {
  if (level & 0x10) return e;
  return (level & 0x0F) ? 2 * (level & 0x0F) + 1 : 0;
}

// One shift of the noise register; taps at bits 0 and 3 feed bit 16.
inline uint32_t noise_shift(uint32_t lfsr) { return (lfsr >> 1) | (((lfsr ^ (lfsr >> 3)) & 1) << 16); }

// `k` shifts at once. The bit that shift m + 1 feeds in is bit m XOR bit m + 3
// of the register as it stands, as long as bit m + 3 is still an original one
// (m < k <= 14); k shifts later it sits at bit 17 - k + m.
inline uint32_t noise_shifts(uint32_t lfsr, uint64_t k) {
  for (; k > 14; k -= 14) lfsr = (lfsr >> 14) | (((lfsr ^ (lfsr >> 3)) & 0x3FFFu) << 3);
  uint32_t n = static_cast<uint32_t>(k);
  return (lfsr >> n) | (((lfsr ^ (lfsr >> 3)) & ((1u << n) - 1)) << (17 - n));
}

// The shifts up to the next one that can change bit 0: bit 0 after j shifts is
// bit j now for j <= 16, so the run of bits equal to bit 0 decides (17 at most,
// where the first bit fed in arrives).
inline uint32_t noise_run(uint32_t lfsr) {
  uint32_t differ = (lfsr & 1) ? ~lfsr : lfsr;
  return static_cast<uint32_t>(std::countr_zero(differ | (1u << 17)));
}

// Counts of this size come only from a damaged state image; they are left to
// the plain steps, which wrap them as the counters do.
constexpr uint32_t COUNT_LIMIT = 0x10000;

// How the ticks cover SSG steps for one prescaler mode (ym2203_ssg_tick's
// cases), by the tick's number AND 3: the steps, the thirds held from before
// the first step, the thirds each step covers.
struct TickShape {
  uint8_t steps[4];
  uint8_t held[4];
  uint8_t weight[4][3];
};
constexpr TickShape TICK_SHAPES[3] = {
    {{1, 1, 1, 0}, {0, 1, 2, 3}, {{3, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}},
    {{2, 1, 2, 1}, {0, 1, 0, 1}, {{2, 1, 0}, {2, 0, 0}, {2, 1, 0}, {2, 0, 0}}},
    {{3, 3, 3, 3}, {0, 0, 0, 0}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
};

// Where the d-th step from a tick of number n (AND 3 = p) falls, d = 1 .. the
// steps of four ticks: ticks[p][d] whole ticks before it, making steps[p][d]
// steps; and the steps of the first r < 4 ticks from there.
struct TickFinder {
  uint32_t group;  // steps in four ticks
  uint8_t ticks[4][13];
  uint8_t steps[4][13];
  uint8_t made[4][4];
};
constexpr TickFinder make_finder(const TickShape& shape) {
  TickFinder f{};
  f.group = shape.steps[0] + shape.steps[1] + shape.steps[2] + shape.steps[3];
  for (uint32_t p = 0; p < 4; ++p) {
    for (uint32_t d = 1; d <= f.group; ++d) {
      uint32_t m = 0, made = 0;
      while (made + shape.steps[(p + m) & 3] < d) made += shape.steps[(p + m++) & 3];
      f.ticks[p][d] = static_cast<uint8_t>(m);
      f.steps[p][d] = static_cast<uint8_t>(made);
    }
    for (uint32_t r = 1; r < 4; ++r)
      f.made[p][r] = static_cast<uint8_t>(f.made[p][r - 1] + shape.steps[(p + r - 1) & 3]);
  }
  return f;
}

// Whether the record holds what only a damaged state image leaves (counts out
// of range, a one-ramp envelope past its park): such ticks are made plainly.
bool needs_plain_ticks(const Ym2203* chip) {
  return chip->tone_count[0] >= COUNT_LIMIT || chip->tone_count[1] >= COUNT_LIMIT ||
         chip->tone_count[2] >= COUNT_LIMIT || chip->noise_count >= COUNT_LIMIT ||
         chip->env_count >= COUNT_LIMIT || (one_ramp(chip->ssg_regs[0x0D]) && chip->env_step > 32);
}

constexpr uint64_t NEVER = ~uint64_t{0};

// The SSG half through a block of steps with the registers unchanged. Only the
// steps at which an audible counter reaches its period can change the
// amplitudes: a tone where its channel takes the tone and has a level, the
// noise where any such channel takes it and only at the shifts that may change
// bit 0, the envelope where a channel's level follows it and until it parks.
// The other counters are caught up when the record is written, which puts it
// where the steps one by one would have. Steps are numbered from 1 at the
// block's start.
struct SsgBlock {
  // From the registers.
  uint32_t period[5];     // tones A-C, noise, envelope: steps between reaches
  uint64_t inverse[5];    // 2^64 / period rounded up, once needed (0 before)
  uint32_t tone_free;     // bit x: channel x ignores its tone (mixer)
  uint32_t noise_free;    // bit x: channel x ignores the noise
  uint32_t env_channels;  // bit x: channel x's level follows the envelope
  int32_t fixed_amp[3];   // a fixed-level channel's amplitude while it sounds
  uint32_t shape;
  bool parks;             // the shape is one ramp
  uint32_t env0;          // env_step at the block's start
  // Progress.
  uint64_t steps;      // steps made
  uint64_t reach[5];   // the step of each counter's next reach
  uint64_t last[5];    // the step of its last reach (minus its count at the start before the first)
  uint64_t action[5];  // the step of its next audible action; NEVER where not heard
  uint64_t next;       // the first of them (or the block's first step, see start)
  uint64_t shifts;     // noise shifts due up to `steps` as last caught up
  uint64_t shifted;    // noise shifts made
  uint64_t env_moves;  // envelope steps due, as last caught up
  uint32_t tone_out[3];
  uint32_t tones;      // bit x: tone x's output
  uint32_t lfsr;
  uint32_t run;        // noise shifts still to make up to the next audible one
  uint32_t env_step;
  int32_t on_amp[3];   // each channel's amplitude while it sounds
  int32_t amp[3];      // the amplitudes in force

  void start(const Ym2203* c) {
    const uint8_t* r = c->ssg_regs;
    const uint32_t counts[5] = {c->tone_count[0], c->tone_count[1], c->tone_count[2], c->noise_count,
                                c->env_count};
    uint32_t first_at[5];
    for (int x = 0; x < 3; ++x) first_at[x] = r[2 * x] | (r[2 * x + 1] & 0x0Fu) << 8;
    // The noise shifts once its count, after the step, is at least twice its
    // period and not 1.
    first_at[3] = std::max(2 * (r[0x06] & 0x1Fu), 2u);
    first_at[4] = r[0x0B] | uint32_t(r[0x0C]) << 8;
    for (int i = 0; i < 5; ++i) {
      period[i] = std::max(first_at[i], 1u);
      inverse[i] = 0;
      last[i] = 0 - uint64_t{counts[i]};
      reach[i] = first_at[i] > counts[i] ? first_at[i] - counts[i] : 1;
    }
    uint32_t mixer = r[0x07], audible = 0;
    tone_free = mixer & 7;
    noise_free = (mixer >> 3) & 7;
    env_channels = 0;
    for (int x = 0; x < 3; ++x) {
      uint32_t level = r[0x08 + x] & 0x1F;
      fixed_amp[x] = ym_ssg_volume_table[level_index(level & 0x0F, 0)];
      if (level == 0) continue;
      if (!(tone_free >> x & 1)) audible |= 1u << x;
      if (!(noise_free >> x & 1)) audible |= 1u << 3;
      if (level & 0x10) env_channels |= 1u << x;
    }
    shape = r[0x0D];
    parks = one_ramp(shape);
    tones = 0;
    for (int x = 0; x < 3; ++x) {
      tone_out[x] = c->tone_out[x];
      tones |= (tone_out[x] != 0) << x;
      action[x] = (audible >> x & 1) ? reach[x] : NEVER;
    }
    env0 = env_step = c->env_step;
    lfsr = c->noise_lfsr;
    run = noise_run(lfsr);
    shifts = shifted = env_moves = steps = 0;
    action[3] = (audible >> 3 & 1) ? reach[3] + uint64_t{run - 1} * period[3] : NEVER;
    action[4] = env_channels && !(parks && env_step >= 32) ? reach[4] : NEVER;
    envelope_moved();
    // Until the first step the ticks hold the amplitudes as they stand; where a
    // register write left them apart from what the registers make, the first
    // step brings them in line.
    bool follow = amp[0] == c->ssg_amp[0] && amp[1] == c->ssg_amp[1] && amp[2] == c->ssg_amp[2];
    next = follow ? first_action() : 1;
    for (int x = 0; x < 3; ++x) amp[x] = held_amp(c, x);
  }

  uint64_t first_action() const {
    uint64_t a = std::min(action[0], action[1]), b = std::min(action[2], action[3]);
    return std::min(std::min(a, b), action[4]);
  }

  void envelope_moved() {
    const int32_t env_amp = ym_ssg_volume_table[envelope_value(shape, &env_step)];
    for (int x = 0; x < 3; ++x) on_amp[x] = (env_channels >> x & 1) ? env_amp : fixed_amp[x];
    amplitudes();
  }

  void amplitudes() {
    const uint32_t on = (tones | tone_free) & ((lfsr & 1) ? 7u : noise_free);
    amp[0] = on & 1 ? on_amp[0] : 0;
    amp[1] = on & 2 ? on_amp[1] : 0;
    amp[2] = on & 4 ? on_amp[2] : 0;
  }

  // The step `next`, at which at least one counter may act audibly.
  void act() {
    const uint64_t s = next;
    for (int x = 0; x < 3; ++x) {
      if (action[x] == s) {
        last[x] = s;
        reach[x] = action[x] = s + period[x];
        tone_out[x] = tone_out[x] ? 0 : 1;
        tones ^= 1u << x;
      }
    }
    if (action[3] == s) {
      lfsr = noise_shifts(lfsr, run);
      shifts = shifted += run;
      last[3] = s;
      reach[3] = s + period[3];
      run = noise_run(lfsr);
      action[3] = s + uint64_t{run} * period[3];
    }
    if (action[4] == s) {
      last[4] = s;
      reach[4] = s + period[4];
      env_moves += 1;
      action[4] = ++env_step >= 32 && parks ? NEVER : reach[4];
      envelope_moved();
    } else {
      amplitudes();
    }
    next = first_action();
  }

  // Tone x's period register written at the step `steps` (between ticks): its
  // count goes on against the new period, as the steps one by one take it.
  void tone_period_written(int x, uint32_t first_at) {
    // An unheard tone's reaches (its bit in `tones` is not heard either).
    if (uint64_t k = catch_up(x)) tone_out[x] = (tone_out[x] != 0) ^ static_cast<uint32_t>(k & 1);
    const uint64_t count = steps - last[x];
    const bool forced = next != first_action();  // the first step still due to bring the amplitudes in line
    period[x] = std::max(first_at, 1u);
    inverse[x] = 0;
    reach[x] = first_at > count ? steps + (first_at - count) : steps + 1;
    if (action[x] != NEVER) action[x] = reach[x];
    next = forced ? std::min(next, first_action()) : first_action();
  }

  // n / period[i], by the rounded-up inverse where it takes one: for n < 2^64 /
  // period the error it adds stays below 1 / period, which cannot carry it to
  // the next integer.
  uint64_t periods_in(uint64_t n, int i) {
    if (n < period[i]) return 0;
    if (period[i] == 1) return n;
    if (n >> 40) return n / period[i];
    if (!inverse[i]) inverse[i] = ~uint64_t{0} / period[i] + 1;
    return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * inverse[i]) >> 64);
  }

  // The reaches counter i made unheard up to `steps`.
  uint64_t catch_up(int i) {
    if (reach[i] > steps) return 0;
    uint64_t k = 1 + periods_in(steps - reach[i], i);
    last[i] = reach[i] + (k - 1) * period[i];
    reach[i] = last[i] + period[i];
    return k;
  }

  // Writes the record as the steps one by one leave it.
  void write(Ym2203* c) {
    for (int x = 0; x < 3; ++x) {
      if (uint64_t k = catch_up(x)) tone_out[x] = (tone_out[x] != 0) ^ static_cast<uint32_t>(k & 1);
      c->tone_count[x] = static_cast<uint32_t>(steps - last[x]);
      c->tone_out[x] = tone_out[x];
    }
    shifts += catch_up(3);
    c->noise_count = static_cast<uint32_t>(steps - last[3]);
    if (shifts != shifted) {
      lfsr = noise_shifts(lfsr, shifts - shifted);
      if (action[3] != NEVER) run -= static_cast<uint32_t>(shifts - shifted);
      shifted = shifts;
    }
    c->noise_lfsr = lfsr;
    env_moves += catch_up(4);
    c->env_count = static_cast<uint32_t>(steps - last[4]);
    uint32_t env = env0 + static_cast<uint32_t>(env_moves);
    c->env_step = parks && env >= 32 ? 32 : env;
    if (steps) std::copy(amp, amp + 3, c->ssg_amp);
  }
};

// Ticks k .. end - 1 hold the amplitudes (out[k][0], the FM output, is left alone).
void hold_one_by_one(int32_t (*out)[4], uint32_t k, uint32_t end, const int32_t amp[3]) {
  uint64_t a01;
  std::memcpy(&a01, amp, sizeof a01);
  const int32_t a2 = amp[2];
  int32_t* o = out[k] + 1;
  uint32_t n = end - k;
  for (; n >= 4; n -= 4, o += 16) {
    std::memcpy(o, &a01, sizeof a01);
    o[2] = a2;
    std::memcpy(o + 4, &a01, sizeof a01);
    o[6] = a2;
    std::memcpy(o + 8, &a01, sizeof a01);
    o[10] = a2;
    std::memcpy(o + 12, &a01, sizeof a01);
    o[14] = a2;
  }
  for (; n > 0; --n, o += 4) {
    std::memcpy(o, &a01, sizeof a01);
    o[2] = a2;
  }
}

#ifdef SSG_CAN_MASK_STORE
// Two ticks a store.
__attribute__((target("avx2"))) void hold_masked(int32_t (*out)[4], uint32_t k, uint32_t end, const int32_t amp[3]) {
  const __m256i lanes = _mm256_setr_epi32(0, -1, -1, -1, 0, -1, -1, -1);
  const __m256i two = _mm256_setr_epi32(0, amp[0], amp[1], amp[2], 0, amp[0], amp[1], amp[2]);
  int* o = out[k];
  uint32_t n = end - k;
  for (; n >= 8; n -= 8, o += 32) {
    _mm256_maskstore_epi32(o, lanes, two);
    _mm256_maskstore_epi32(o + 8, lanes, two);
    _mm256_maskstore_epi32(o + 16, lanes, two);
    _mm256_maskstore_epi32(o + 24, lanes, two);
  }
  for (; n >= 2; n -= 2, o += 8) _mm256_maskstore_epi32(o, lanes, two);
  if (n) _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_insert_epi32(_mm256_castsi256_si128(two), o[0], 0));
}
#endif

using HoldTicks = void (*)(int32_t (*out)[4], uint32_t k, uint32_t end, const int32_t amp[3]);

HoldTicks pick_hold(bool avx2) {
#ifdef SSG_CAN_MASK_STORE
  __builtin_cpu_init();
  if (avx2 && __builtin_cpu_supports("avx2")) return hold_masked;
#endif
  return hold_one_by_one;
}

HoldTicks hold = pick_hold(true);

// Ticks k .. end - 1 hold the sum of the amplitudes: eight ticks a pass
// where the host has SSE2 (every x86-64 does), the last four or eight of a run
// stored again rather than one by one.
[[gnu::always_inline]] inline void hold_sum(int32_t* sums, uint32_t k, uint32_t end, int32_t sum) {
  int32_t* o = sums + k;
  uint32_t n = end - k;
#ifdef __SSE2__
  const __m128i four = _mm_set1_epi32(sum);
  auto put4 = [four](int32_t* at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four); };
  if (n >= 8) {
    for (uint32_t j = 0; j + 8 <= n; j += 8) {
      put4(o + j);
      put4(o + j + 4);
    }
    put4(o + n - 8);
    put4(o + n - 4);
    return;
  }
  if (n >= 4) {
    put4(o);
    put4(o + n - 4);
    return;
  }
#endif
  for (; n > 0; --n, ++o) *o = sum;
}

// Where a render's outputs go: each tick's three outputs into its row after
// the FM output, or their sum alone.
struct RowOutputs {
  int32_t (*out)[4];
  RowOutputs from(uint32_t k) const { return {out + k}; }
  void held(uint32_t k, uint32_t end, const int32_t amp[3]) const { hold(out, k, end, amp); }
  void put(uint32_t k, const int32_t v[3]) const {
    out[k][1] = v[0];
    out[k][2] = v[1];
    out[k][3] = v[2];
  }
};
struct SummedOutputs {
  int32_t* sums;
  SummedOutputs from(uint32_t k) const { return {sums + k}; }
  void held(uint32_t k, uint32_t end, const int32_t amp[3]) const { hold_sum(sums, k, end, amp[0] + amp[1] + amp[2]); }
  void put(uint32_t k, const int32_t v[3]) const { sums[k] = v[0] + v[1] + v[2]; }
};

// A tick of number AND 3 = P in which the amplitudes may change.
template <int MODE, int P>
[[gnu::always_inline]] inline void tick_with_action(SsgBlock& b, int32_t out[3]) {
  static constexpr TickShape shape = TICK_SHAPES[MODE];
  int32_t acc[3];
  for (int x = 0; x < 3; ++x) acc[x] = shape.held[P] * b.amp[x];
  for (uint32_t j = 0; j < shape.steps[P]; ++j) {
    if (++b.steps == b.next) b.act();
    for (int x = 0; x < 3; ++x) acc[x] += shape.weight[P][j] * b.amp[x];
  }
  // The amplitudes are never negative here.
  for (int x = 0; x < 3; ++x) out[x] = static_cast<int32_t>(static_cast<uint32_t>(acc[x]) / 3);
}

template <int MODE, class Outputs>
void render_block(SsgBlock& b, uint32_t n, Outputs o, uint32_t k, uint32_t count) {
  static constexpr TickShape shape = TICK_SHAPES[MODE];
  static constexpr TickFinder finder = make_finder(shape);
  const uint64_t total = b.steps + uint64_t{(count - k) / 4} * finder.group + finder.made[n & 3][(count - k) % 4];
  while (b.next <= total) {
    // The ticks before the one with the next action's step hold their amplitudes.
    uint64_t ahead = b.next - b.steps, groups = (ahead - 1) / finder.group;
    uint32_t d = static_cast<uint32_t>(ahead - groups * finder.group), p = n & 3;
    uint32_t ticks = static_cast<uint32_t>(4 * groups) + finder.ticks[p][d];
    b.steps += groups * finder.group + finder.steps[p][d];
    if (ticks) o.held(k, k + ticks, b.amp);
    k += ticks;
    n += ticks;
    int32_t v[3];
    switch (n & 3) {
      case 0: tick_with_action<MODE, 0>(b, v); break;
      case 1: tick_with_action<MODE, 1>(b, v); break;
      case 2: tick_with_action<MODE, 2>(b, v); break;
      default: tick_with_action<MODE, 3>(b, v); break;
    }
    o.put(k, v);
    ++k;
    ++n;
  }
  if (k < count) o.held(k, count, b.amp);
  b.steps = total;
}

// A block outlives its render call: while the record stands where the last
// call left it (registers, counters, tick number and mode alike), the next call
// goes on with it. It is derived data, never saved, and taken up again only
// after a byte-for-byte match, so a record changed in any other way (a register
// write, a loaded state, a reset) starts a new one.
constexpr size_t KEPT_FROM = offsetof(Ym2203, ssg_regs), KEPT_TO = offsetof(Ym2203, address);
constexpr size_t KEPT_TAIL_FROM = offsetof(Ym2203, tick_count), KEPT_TAIL_TO = sizeof(Ym2203);
struct KeptBlock {
  const Ym2203* chip;
  bool valid;
  uint8_t record[KEPT_TO - KEPT_FROM];
  uint8_t tail[KEPT_TAIL_TO - KEPT_TAIL_FROM];
  SsgBlock block;
};
KeptBlock kept_blocks[2];  // one a chip
uint32_t last_taken;       // the entry a chip took last

KeptBlock* kept_for(const Ym2203* chip) {
  KeptBlock* k = &kept_blocks[kept_blocks[1].chip == chip];
  if (k->chip != chip) {
    last_taken ^= 1;
    k = &kept_blocks[last_taken];
    *k = KeptBlock{chip, false, {}, {}, {}};
  }
  return k;
}

bool still_kept(const KeptBlock* k, const Ym2203* chip) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chip);
  return k->valid && std::memcmp(k->record, bytes + KEPT_FROM, sizeof k->record) == 0 &&
         std::memcmp(k->tail, bytes + KEPT_TAIL_FROM, sizeof k->tail) == 0;
}

void keep(KeptBlock* k, const Ym2203* chip) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(chip);
  k->valid = true;
  std::memcpy(k->record, bytes + KEPT_FROM, sizeof k->record);
  std::memcpy(k->tail, bytes + KEPT_TAIL_FROM, sizeof k->tail);
}

template <class Outputs>
void render_block_in_mode(uint32_t mode, SsgBlock& b, uint32_t n, Outputs o, uint32_t k, uint32_t count) {
  if (mode == 43) render_block<0>(b, n, o, k, count);
  else if (mode == 23) render_block<1>(b, n, o, k, count);
  else render_block<2>(b, n, o, k, count);
}

inline void write_register(Ym2203* chip, const YmSsgWrite& w) { ym2203_ssg_store(chip, w.address & 0x0F, w.value); }

template <class Outputs>
void render(Ym2203* chip, Outputs o, uint32_t count, const YmSsgWrite* writes = nullptr, uint32_t write_count = 0) {
  const uint32_t first = chip->tick_count;
  KeptBlock* kept = kept_for(chip);
  uint32_t k = 0;
  const bool taken_up = still_kept(kept, chip);
  bool cut = false;  // a write the kept block cannot take: the render is cut at each write
  for (uint32_t i = 0; i < write_count; ++i) cut |= !ym2203_tone_period_register(writes[i].address);
  if (!taken_up) cut |= write_count && needs_plain_ticks(chip);
  if (cut) {
    for (uint32_t i = 0; i < write_count; ++i) {
      if (writes[i].tick > k) render(chip, o.from(k), writes[i].tick - k);
      k = std::max(k, writes[i].tick);
      write_register(chip, writes[i]);
    }
    if (k < count) render(chip, o.from(k), count - k);
    return;
  }
  if (!taken_up) {
    for (; k < count && needs_plain_ticks(chip); ++k) {
      chip->tick_count = first + k;
      int32_t v[3];
      ym2203_ssg_tick(chip, v);
      o.put(k, v);
    }
    chip->tick_count = first;
    if (k == count) {
      chip->tick_count = first + count;
      kept->valid = false;
      return;
    }
    kept->block.start(chip);
  }
  SsgBlock& b = kept->block;
  const uint32_t mode = chip->ssg_mode;
  for (uint32_t i = 0; i < write_count; ++i) {
    const YmSsgWrite& w = writes[i];
    if (w.tick > k) {
      render_block_in_mode(mode, b, first + k, o, k, w.tick);
      k = w.tick;
    }
    write_register(chip, w);
    const uint8_t* r = chip->ssg_regs;
    const int x = w.address >> 1;
    b.tone_period_written(x, r[2 * x] | (r[2 * x + 1] & 0x0Fu) << 8);
  }
  render_block_in_mode(mode, b, first + k, o, k, count);
  b.write(chip);
  chip->tick_count = first + count;
  keep(kept, chip);
}

}  // namespace

void ym2203_ssg_render(Ym2203* chip, int32_t (*out)[4], uint32_t count) { render(chip, RowOutputs{out}, count); }

void ym2203_ssg_render_sums(Ym2203* chip, int32_t* sums, uint32_t count) { render(chip, SummedOutputs{sums}, count); }

void ym2203_ssg_render_sums_timed(Ym2203* chip, int32_t* sums, uint32_t count, const YmSsgWrite* writes,
                                  uint32_t write_count) {
  render(chip, SummedOutputs{sums}, count, writes, write_count);
}

int ym2203_ssg_use_avx2(int use) {
  hold = pick_hold(use != 0);
  return hold != hold_one_by_one;
}

void ym2203_ssg_step(Ym2203* chip, int32_t acc[3], int32_t weight) {
  const uint8_t* r = chip->ssg_regs;
  for (int x = 0; x < 3; ++x) {
    uint32_t period = r[2 * x] | (r[2 * x + 1] & 0x0F) << 8;
    if (++chip->tone_count[x] >= period) {
      chip->tone_out[x] = chip->tone_out[x] ? 0 : 1;
      chip->tone_count[x] = 0;
    }
  }
  // The noise clock runs at half the tone clock; the count of 1 keeps a period
  // of 0 from shifting every step.
  uint32_t noise_period = r[0x06] & 0x1F;
  if (++chip->noise_count / 2 >= noise_period && chip->noise_count != 1) {
    chip->noise_count = 0;
    chip->noise_lfsr = noise_shift(chip->noise_lfsr);
  }
  uint32_t env_period = r[0x0B] | r[0x0C] << 8;
  if (++chip->env_count >= env_period) {
    chip->env_step += 1;
    chip->env_count = 0;
  }
  ym2203_ssg_levels(chip, chip->ssg_amp);
  for (int x = 0; x < 3; ++x) acc[x] += weight * chip->ssg_amp[x];
}

void ym2203_ssg_levels(Ym2203* chip, int32_t amp[3]) {
  const uint8_t* r = chip->ssg_regs;
  uint32_t e = envelope_value(r[0x0D], &chip->env_step);
  uint32_t mixer = r[0x07];
  for (int x = 0; x < 3; ++x) {
    bool noise = ((mixer >> (3 + x)) & 1) || (chip->noise_lfsr & 1);
    bool tone = ((mixer >> x) & 1) || chip->tone_out[x];
    amp[x] = ym_ssg_volume_table[noise && tone ? level_index(r[0x08 + x], e) : 0];
  }
}

// A tick is cut into three thirds; the prescaler decides how many SSG steps fall
// into them and where (tick_count is still the tick's own number), and the
// output is the mean over the thirds, the ones before the first step holding
// the previous step's amplitudes.
void ym2203_ssg_tick(Ym2203* chip, int32_t out[3]) {
  int32_t acc[3] = {0, 0, 0};
  uint32_t n = chip->tick_count;
  if (chip->ssg_mode == 43) {
    int32_t held = static_cast<int32_t>(n & 3);
    for (int x = 0; x < 3; ++x) acc[x] = held * held_amp(chip, x);
    if (held < 3) ym2203_ssg_step(chip, acc, 3 - held);
  } else if (chip->ssg_mode == 23) {
    if ((n & 1) == 0) {
      ym2203_ssg_step(chip, acc, 2);
      ym2203_ssg_step(chip, acc, 1);
    } else {
      for (int x = 0; x < 3; ++x) acc[x] = held_amp(chip, x);
      ym2203_ssg_step(chip, acc, 2);
    }
  } else {
    for (int s = 0; s < 3; ++s) ym2203_ssg_step(chip, acc, 1);
  }
  for (int x = 0; x < 3; ++x) out[x] = acc[x] / 3;
}
