// ym2203_render's fast paths (and the two halves' with the SSG outputs
// summed, as the sound board renders them) against ym2203_tick: the same register writes,
// random but reproducible, between blocks of random length; after every block
// the chips' outputs and whole records must be the same, at each prescaler,
// for busy music, for sparse notes that fall silent, from damaged counts, and
// across the wrap of the tick count (where the FM samples' spacing breaks);
// on each level of the host's paths (portable, AVX2, AVX-512's masked
// stores) and with the FM half's portable lanes on any, over writes to
// every kind of register (channel-3 special mode and prescaler selects
// among them), without SSG-type envelopes, over operator layouts, offsets and
// channels a damaged image may hold, across a reset of both chips; with
// short SSG periods, where tones, noise and envelope act many times a block;
// and at full level, where the FM sums clip, and across each clipping edge.
// The board's mix of the rendered rows must be the mix of the ticks' rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "board/sound.h"
#include "board/ym2203.h"
#include "tests/support/host_paths_skip.h"
#include "tests/support/ym2203_chip.h"

namespace tests::ym2203_render_test {

namespace {

struct RenderCase {
  const char* name;
  int prescaler;
  uint32_t writes_per_block;  // at most; 0 leaves the chip to itself after its start
  bool damaged_counts;
  uint32_t first_tick;
  bool vectors = true;          // the FM half may use the host's vector path (where the level has it)
  bool every_register = false;  // writes also reach the special mode, its frequencies and the prescaler
  int layout = 0;  // 1: two operators swapped between channels, 2: one operator named twice, 3: odd offset and channel
  bool ssg_type = true;         // writes may turn on SSG-type envelopes (which keep samples from running in blocks)
  bool short_periods = false;   // SSG tone, noise and envelope periods kept below 32
  bool reset_midway = false;    // both chips are reset halfway, their derived values left to the next refresh
  void (*start)(Ym2203*) = nullptr;  // sets the chip going in place of the random writes
  int32_t heard[2] = {0, 0};         // FM outputs the ticks must give on the way (what the start is for)
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class Ym2203Render : public ::testing::TestWithParam<std::tuple<RenderCase, HostPaths>> {
 protected:
  void SetUp() override { HOST_PATHS_FORCE_OR_SKIP(std::get<1>(GetParam())); }
  void TearDown() override { host_paths_default(); }
};

// A register write of the kinds a sound program makes: SSG registers, key
// on and off, operator and channel settings.
void random_write(std::mt19937& rng, std::initializer_list<Ym2203*> chips, bool every_register, bool ssg_type,
                  bool short_periods) {
  static const uint8_t fm_bases[] = {0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xA4, 0xB0};
  static const uint8_t others[] = {0x27, 0x27, 0xA8, 0xA9, 0xAA, 0xAC, 0xAD, 0xAE, 0x2D, 0x2E, 0x2F};
  uint8_t address, value = static_cast<uint8_t>(rng());
  switch (rng() % (every_register ? 5 : 4)) {
    case 4:
      address = others[rng() % sizeof others];
      break;
    case 0:
      address = static_cast<uint8_t>(rng() % 14);
      if (short_periods && (address < 6 || address == 0x0B || address == 0x0C))
        value = (address == 0x0C || (address < 6 && (address & 1))) ? 0 : value & 0x1F;  // coarse bytes 0
      break;
    case 1:
      address = 0x28;
      value = static_cast<uint8_t>((value & 0xF0) | rng() % 3);
      break;
    default:
      address = static_cast<uint8_t>(fm_bases[rng() % 10] + rng() % (rng() % 2 ? 3 : 12));
      break;
  }
  if (!ssg_type && (address & 0xF0) == 0x90) value &= 0xF7;
  for (Ym2203* chip : chips) ym_test_write(chip, address, value);
}

// Writes the registers of operator `k` (0-3: OP1-OP4) of channel `c`.
void write_operator(Ym2203* chip, uint8_t c, uint8_t k, uint8_t dt_mul, uint8_t tl, uint8_t ks_ar, uint8_t sl_rr) {
  const uint8_t op = static_cast<uint8_t>(4 * k + c);
  ym_test_write(chip, 0x30 + op, dt_mul);
  ym_test_write(chip, 0x40 + op, tl);
  ym_test_write(chip, 0x50 + op, ks_ar);
  ym_test_write(chip, 0x80 + op, sl_rr);
}

// Every operator of the three channels a carrier (algorithm 7) at full level,
// all on one note: their sums swing far past both ends of the DAC's range.
void full_level_start(Ym2203* chip) {
  for (uint8_t c = 0; c < 3; ++c) {
    ym_test_write(chip, 0xB0 + c, 0x07);
    for (uint8_t k = 0; k < 4; ++k) write_operator(chip, c, k, 0x01, 0x00, 0x1F, 0x0F);
    ym_test_write(chip, 0xA4 + c, 0x22);
    ym_test_write(chip, 0xA0 + c, 0x6A);
    ym_test_write(chip, 0x28, static_cast<uint8_t>(0xF0 | c));
  }
}

// Channels 0 and 1 held on one FM sum of +-32768 (F-number 0 keeps their
// phases where they are put: OP1-OP4 of channel 0 at the sine's peak, 8168
// each, and of channel 1 two quiet ones, 90 and 6), while channel 2's OP4
// sweeps +-7 around it, one sine index an FM sample: the sums cross the edge
// of the DAC's range one by one, and beyond it by up to 7.
void edge_start(Ym2203* chip, bool negative) {
  const uint8_t tl[2][4] = {{0, 0, 0, 0}, {52, 82, 127, 127}};
  for (uint8_t c = 0; c < 3; ++c) {
    ym_test_write(chip, 0xB0 + c, 0x07);
    for (uint8_t k = 0; k < 4; ++k)
      write_operator(chip, c, k, 0x01, c < 2 ? tl[c][k] : (k == 3 ? 80 : 127), 0x1F, 0x0F);
    ym_test_write(chip, 0x28, static_cast<uint8_t>(0xF0 | c));
  }
  ym_test_write(chip, 0xA6, 0x0C);  // channel 2: block 1, F-number 0x400
  ym_test_write(chip, 0xA2, 0x00);
  int32_t out[4];
  for (uint32_t t = 0; t < chip->fm_divider; ++t) ym2203_tick(chip, out);  // the key-ons taken, phases at 0
  for (uint32_t c = 0; c < 2; ++c)
    for (uint32_t k = 0; k < 4; ++k) chip->ops[ym_operator_layout[c][k]].phase = (negative ? 768u : 256u) << 10;
}

void positive_edge_start(Ym2203* chip) { edge_start(chip, false); }
void negative_edge_start(Ym2203* chip) { edge_start(chip, true); }

// The clipping cases, at prescaler 3 (whose FM samples the host's masked stores hold) and left to themselves.
const RenderCase full_level_case{.name = "full_level", .prescaler = 3, .writes_per_block = 0, .damaged_counts = false,
                                 .first_tick = 0, .start = full_level_start, .heard = {32767, -32768}};
const RenderCase positive_edge_case{.name = "positive_edge", .prescaler = 3, .writes_per_block = 0,
                                    .damaged_counts = false, .first_tick = 0, .start = positive_edge_start,
                                    .heard = {32767, 32704}};
const RenderCase negative_edge_case{.name = "negative_edge", .prescaler = 3, .writes_per_block = 0,
                                    .damaged_counts = false, .first_tick = 0, .start = negative_edge_start,
                                    .heard = {-32768, -32768}};

// A case on the FM half's portable path.
RenderCase portable(RenderCase c, const char* name) {
  c.name = name;
  c.vectors = false;
  return c;
}

void render_against_ticks(const RenderCase& c) {
  std::mt19937 rng(c.prescaler * 7 + c.writes_per_block);
  Ym2203 plain = ym_test_chip(), fast = ym_test_chip(), summed = ym_test_chip();
  for (Ym2203* chip : {&plain, &fast, &summed}) {
    ym2203_set_prescaler(chip, c.prescaler);
    chip->tick_count = c.first_tick;
    if (c.damaged_counts) {
      chip->tone_count[1] = 0xFFFFFFFFu;  // wraps to 0 at the next step
      chip->env_count = 0x12345u;
      chip->noise_count = 0xFFFFFFF0u;
      chip->env_step = 200;
    }
    if (c.layout == 1) std::swap(chip->channels[0].op_index[0], chip->channels[2].op_index[3]);
    if (c.layout == 2) chip->channels[1].op_index[2] = chip->channels[1].op_index[1];
    if (c.layout == 3) {
      chip->ops[4].channel = 7;
      chip->ops[9].reg_offset = 0x23;
    }
    if (c.start) c.start(chip);
  }
  if (!c.vectors) ym2203_fm_use_vectors(0);
  const std::initializer_list<Ym2203*> chips = {&plain, &fast, &summed};
  auto write_all = [&] { random_write(rng, chips, c.every_register, c.ssg_type, c.short_periods); };
  if (!c.start) {
    for (int w = 0; w < 60; ++w) write_all();
    for (Ym2203* chip : chips) ym_test_write(chip, 0x0D, 0x0E);  // a continuing envelope, then a one-ramp one below
  }
  std::vector<int32_t> want(4 * 256), got(4 * 256), fm(4 * 256), sums(256);
  std::vector<int16_t> mixed(256), mixed_summed(256);
  bool heard[2] = {false, false};
  for (int block = 0; block < 2000; ++block) {
    uint32_t n = 1 + rng() % 256;
    for (uint32_t k = 0; k < n; ++k) ym2203_tick(&plain, reinterpret_cast<int32_t(*)[4]>(want.data())[k]);
    ym2203_render(&fast, reinterpret_cast<int32_t(*)[4]>(got.data()), n, 1);
    ym2203_fm_render(&summed, reinterpret_cast<int32_t(*)[4]>(fm.data()), n);
    ym2203_ssg_render_sums(&summed, sums.data(), n);
    for (uint32_t k = 0; k < 4 * n; ++k) ASSERT_EQ(got[k], want[k]) << "block " << block << " value " << k;
    ASSERT_EQ(std::memcmp(&plain, &fast, sizeof plain), 0) << "block " << block;
    for (uint32_t k = 0; k < n; ++k) {
      ASSERT_EQ(fm[4 * k], want[4 * k]) << "summed, block " << block << " tick " << k;
      ASSERT_EQ(sums[k], want[4 * k + 1] + want[4 * k + 2] + want[4 * k + 3]) << "block " << block << " tick " << k;
      for (int h = 0; h < 2; ++h) heard[h] |= want[4 * k] == c.heard[h];
    }
    // The chip as both of the board's, mixed from the render's rows as from the ticks'.
    const auto* rows = reinterpret_cast<const int32_t(*)[4]>(got.data());
    const auto* fm_rows = reinterpret_cast<const int32_t(*)[4]>(fm.data());
    sound_mix_block(rows, rows, mixed.data(), n, 1);
    sound_mix_summed(fm_rows, fm_rows, sums.data(), sums.data(), mixed_summed.data(), n, 1);
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t* tick = &want[4 * k];
      ASSERT_EQ(mixed[k], sound_mix(tick, tick)) << "mixed, block " << block << " tick " << k;
      ASSERT_EQ(mixed_summed[k], sound_mix(tick, tick)) << "mixed summed, block " << block << " tick " << k;
    }
    ASSERT_EQ(std::memcmp(&plain, &summed, sizeof plain), 0) << "summed, block " << block;
    if (block == 1000) {
      for (Ym2203* chip : chips) {
        ym_test_write(chip, 0x0D, 0x09);
        if (c.reset_midway) ym2203_reset(chip);
      }
    }
    uint32_t writes = c.writes_per_block ? rng() % (c.writes_per_block + 1) : 0;
    for (uint32_t w = 0; w < writes; ++w) write_all();
  }
  if (c.start) {
    for (int h = 0; h < 2; ++h) EXPECT_TRUE(heard[h]) << "never heard " << c.heard[h];
  }
}

TEST_P(Ym2203Render, GivesTheOutputsAndRecordOfTickByTick) { render_against_ticks(std::get<0>(GetParam())); }

// The FM samples held one by one rather than by the host's masked stores
// (which the AVX-512 cases above use), on both lanes paths, busy and where
// the sums clip.
TEST(Ym2203RenderHold, WithoutMaskedStoresAsTickByTick) {
  ym2203_fm_use_masked_stores(0);
  for (bool vectors : {true, false}) {
    ym2203_fm_use_vectors(vectors);
    for (RenderCase c : {RenderCase{"busy_prescaler_3", 3, 8, false, 0}, full_level_case, positive_edge_case,
                         negative_edge_case}) {
      SCOPED_TRACE(c.name);
      c.vectors = vectors;
      render_against_ticks(c);
    }
  }
  host_paths_default();
}

// The noise register from every 17-bit state (and a few damaged ones with bits
// above): 18 shifts in a block, heard on channel A or not heard at all.
TEST(Ym2203RenderNoise, EveryRegisterStateShiftsAsTickByTick) {
  for (uint8_t mixer : {0x37, 0x3F}) {
    Ym2203 start = ym_test_chip();
    ym2203_set_prescaler(&start, 2);
    ym_test_write(&start, 0x07, mixer);
    ym_test_write(&start, 0x08, 0x0F);
    std::vector<uint32_t> states = {0xFFFFFFFFu, 0x0003FFFFu, 0x80000000u, 0x00FE0000u};
    for (uint32_t lfsr = 0; lfsr < (1u << 17); ++lfsr) states.push_back(lfsr);
    for (uint32_t lfsr : states) {
      Ym2203 plain = start, fast = start;
      plain.noise_lfsr = fast.noise_lfsr = lfsr;
      int32_t want[12][4], got[12][4];
      for (auto& o : want) ym2203_tick(&plain, o);
      ym2203_render(&fast, got, 12, 1);
      ASSERT_EQ(std::memcmp(got, want, sizeof want), 0) << "mixer " << int(mixer) << " register " << lfsr;
      ASSERT_EQ(std::memcmp(&plain, &fast, sizeof plain), 0) << "mixer " << int(mixer) << " register " << lfsr;
    }
  }
}

// A record overwritten in place (a state loaded into it) at a moment when an
// FM write has asked for a refresh: the fast path must take the loaded
// record's phases and feedback history, not what its last block left.
TEST(Ym2203RenderPlans, ARecordLoadedInPlaceIsRenderedFromItsOwnValues) {
  Ym2203 start = ym_test_chip();
  ym2203_set_prescaler(&start, 3);
  for (uint8_t c = 0; c < 3; ++c) {
    ym_test_write(&start, 0xB0 + c, 0x38);  // algorithm 0, full feedback
    ym_test_write(&start, 0xA4 + c, 0x22);
    ym_test_write(&start, 0xA0 + c, static_cast<uint8_t>(0x40 + 0x30 * c));
    for (uint8_t k = 0; k < 4; ++k) {
      ym_test_write(&start, 0x30 + 4 * k + c, 0x01 + k);
      ym_test_write(&start, 0x50 + 4 * k + c, 0x1F);
      ym_test_write(&start, 0x80 + 4 * k + c, 0x0F);
    }
    ym_test_write(&start, 0x28, static_cast<uint8_t>(0xF0 | c));
  }
  Ym2203 fast = start, loaded = start;
  int32_t want[200][4], got[200][4];
  ym2203_render(&fast, got, 200, 1);
  for (int k = 0; k < 77; ++k) ym2203_tick(&loaded, want[0]);
  ym_test_write(&fast, 0x40, 0x01);
  ym_test_write(&loaded, 0x40, 0x01);
  fast = loaded;
  ym2203_forget_plans();
  for (auto& o : want) ym2203_tick(&loaded, o);
  ym2203_render(&fast, got, 200, 1);
  EXPECT_EQ(std::memcmp(got, want, sizeof want), 0);
  EXPECT_EQ(std::memcmp(&fast, &loaded, sizeof fast), 0);
}

// Each algorithm at each feedback level on a channel of its own (the other
// two not computed), with every operator sounding and with some silenced by
// their total level, over a note that decays and is released into silence:
// with the FM half's vector path and with its portable one.
TEST(Ym2203RenderChannels, EveryAlgorithmAndFeedbackLevelAsTickByTick) {
  for (int vectors : {0, 1}) {
    ym2203_fm_use_vectors(vectors);
    for (uint8_t routing = 0; routing < 64; ++routing) {
      for (uint8_t silenced = 0; silenced < 16; ++silenced) {
        uint8_t c = routing % 3;
        Ym2203 plain = ym_test_chip();
        ym2203_set_prescaler(&plain, 3);
        ym_test_write(&plain, 0xB0 + c, routing);
        ym_test_write(&plain, 0xA4 + c, 0x1A);
        ym_test_write(&plain, 0xA0 + c, static_cast<uint8_t>(0x35 + 0x21 * c));
        for (uint8_t k = 0; k < 4; ++k) {
          uint8_t op = static_cast<uint8_t>(4 * k + c);
          ym_test_write(&plain, 0x30 + op, static_cast<uint8_t>(0x11 * k + 1));
          ym_test_write(&plain, 0x40 + op, (silenced >> k & 1) ? 0x7F : static_cast<uint8_t>(0x04 + 0x0B * k));
          ym_test_write(&plain, 0x50 + op, 0x1F);
          ym_test_write(&plain, 0x60 + op, static_cast<uint8_t>(0x0C + k));
          ym_test_write(&plain, 0x80 + op, 0x3F);
        }
        ym_test_write(&plain, 0x28, static_cast<uint8_t>(0xF0 | c));
        // What a loaded state may leave in the quiet channels' feedback history,
        // shifted on in the first block's one, two or three FM samples.
        for (YmChannel& quiet : plain.channels)
          if (quiet.number != c) quiet.op1_history[0] = -300, quiet.op1_history[1] = 77, quiet.op1_history[2] = 1234;
        Ym2203 fast = plain;
        ym2203_forget_plans();
        int32_t want[200][4], got[200][4];
        for (int block = 0; block < 24; ++block) {
          uint32_t n = block == 0 ? 3 * (1 + routing % 3) : 3 + 37 * block % 160;
          for (uint32_t k = 0; k < n; ++k) ym2203_tick(&plain, want[k]);
          ym2203_render(&fast, got, n, 1);
          ASSERT_EQ(std::memcmp(got, want, n * sizeof want[0]), 0)
              << "routing " << int(routing) << " silenced " << int(silenced) << " block " << block;
          ASSERT_EQ(std::memcmp(&plain, &fast, sizeof plain), 0)
              << "routing " << int(routing) << " silenced " << int(silenced) << " block " << block;
          if (block == 10) {
            ym_test_write(&plain, 0x28, c);
            ym_test_write(&fast, 0x28, c);
          }
          if (block == 5 && silenced == 0) {  // every operator silenced at once, OP1's history still loud
            for (uint8_t k = 0; k < 4; ++k) {
              ym_test_write(&plain, static_cast<uint8_t>(0x40 + 4 * k + c), 0x7F);
              ym_test_write(&fast, static_cast<uint8_t>(0x40 + 4 * k + c), 0x7F);
            }
          }
        }
      }
    }
  }
  ym2203_fm_use_vectors(0);
}

// An envelope above the top (a damaged image) left by a step that was not due
// is clamped at the next due step even where that step adds 0, a step the
// fast path otherwise passes over; from every envelope clock of the rate's
// period and increment pattern.
TEST(Ym2203RenderEnvelopes, AnEnvelopeAboveTheTopIsClampedAtItsNextDueStep) {
  Ym2203 start = ym_test_chip();
  ym2203_set_prescaler(&start, 3);
  ym_test_write(&start, 0xA4, 0x22);  // block 4: key scaling adds 2 to the rates
  ym_test_write(&start, 0xA0, 0x40);
  for (uint8_t k = 0; k < 4; ++k) {
    ym_test_write(&start, static_cast<uint8_t>(0x50 + 4 * k), 0x1F);
    ym_test_write(&start, static_cast<uint8_t>(0x70 + 4 * k), 0x11);  // sustain rate 36: every 4th clock, adding 0 or 1
  }
  ym_test_write(&start, 0x28, 0xF0);
  for (int clock = 0; clock < 32; ++clock) {
    int32_t out[4];
    for (int k = 0; k < 9; ++k) ym2203_tick(&start, out);  // three FM samples: one envelope clock
    Ym2203 plain = start, fast = start;
    for (Ym2203* chip : {&plain, &fast}) {
      for (int k = 0; k < 4; ++k) {
        YmOperator& op = chip->ops[ym_operator_layout[0][k]];
        op.state = YM_EG_SUSTAIN;
        op.envelope = 1100;
      }
    }
    ym2203_forget_plans();
    for (int tick = 0; tick < 120; ++tick) {
      int32_t want[1][4], got[1][4];
      ym2203_tick(&plain, want[0]);
      ym2203_render(&fast, got, 1, 1);
      ASSERT_EQ(std::memcmp(got, want, sizeof want), 0) << "clock " << clock << " tick " << tick;
      ASSERT_EQ(std::memcmp(&plain, &fast, sizeof plain), 0) << "clock " << clock << " tick " << tick;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ym2203Render,
    ::testing::Combine(::testing::Values(RenderCase{"busy_prescaler_6", 6, 8, false, 0}, RenderCase{"busy_prescaler_3", 3, 8, false, 0},
                      RenderCase{"busy_prescaler_2", 2, 8, false, 0}, RenderCase{"sparse_prescaler_3", 3, 1, false, 0},
                      RenderCase{"left_alone_prescaler_6", 6, 0, false, 0},
                      RenderCase{"damaged_counts_prescaler_3", 3, 1, true, 0},
                      RenderCase{"tick_count_wraps_prescaler_3", 3, 8, false, 0xFFFFF000u},
                      RenderCase{"busy_prescaler_3_portable", 3, 8, false, 0, false},
                      RenderCase{"every_register", 3, 4, false, 0, true, true},
                      RenderCase{"every_register_portable", 3, 4, false, 0, false, true},
                      RenderCase{"operators_swapped", 3, 4, false, 0, true, true, 1},
                      RenderCase{"operator_named_twice", 3, 4, false, 0, true, true, 2},
                      RenderCase{"no_ssg_type", 3, 4, false, 0, true, true, 0, false},
                      RenderCase{"no_ssg_type_portable", 3, 4, false, 0, false, true, 0, false},
                      RenderCase{"short_periods_prescaler_6", 6, 2, false, 0, true, false, 0, true, true},
                      RenderCase{"short_periods_prescaler_3", 3, 2, false, 0, true, false, 0, true, true},
                      RenderCase{"short_periods_prescaler_2", 2, 2, false, 0, true, false, 0, true, true},
                      RenderCase{"odd_offset_and_channel", 3, 4, false, 0, true, true, 3},
                      RenderCase{"reset_midway", 3, 4, false, 0, true, true, 0, true, false, true},
                      full_level_case, portable(full_level_case, "full_level_portable"), positive_edge_case,
                      portable(positive_edge_case, "positive_edge_portable"), negative_edge_case,
                      portable(negative_edge_case, "negative_edge_portable")),
                       ::testing::Values(HOST_PATHS_PORTABLE, HOST_PATHS_AVX2, HOST_PATHS_AVX512)),
    [](const ::testing::TestParamInfo<std::tuple<RenderCase, HostPaths>>& p) {
      return std::string(std::get<0>(p.param).name) + "_" + host_paths_name(std::get<1>(p.param));
    });

}  // namespace

// SSG writes made inside a summed render, each before its tick, against the
// same writes made between ticks: tone periods (which the render takes up
// as it goes), now and then another register (which cuts it), at the first
// tick, on one tick together and at the last; at each prescaler, with short
// and long periods, from a record whose amplitudes a level write left apart
// from its registers, and from damaged counts.
TEST(Ym2203RenderTimed, WritesInsideARenderAsBetweenTicks) {
  for (int prescaler : {6, 3, 2}) {
    for (int from : {0, 1, 2}) {  // 0 plain, 1 damaged counts, 2 short periods throughout
      SCOPED_TRACE(testing::Message() << "prescaler " << prescaler << " start " << from);
      std::mt19937 rng(static_cast<uint32_t>(prescaler * 3 + from));
      Ym2203 plain = ym_test_chip();
      ym2203_set_prescaler(&plain, prescaler);
      const uint8_t setup[][2] = {{0x07, 0x30}, {0x08, 0x0C}, {0x09, 0x10}, {0x0A, 0x07}, {0x06, 0x03},
                                  {0x0B, 0x09}, {0x0C, 0x00}, {0x0D, 0x0E}, {0x00, 0x05}, {0x02, 0x11}};
      for (const auto& w : setup) ym_test_write(&plain, w[0], w[1]);
      if (from == 1) plain.tone_count[1] = 0x12345u;
      Ym2203 timed = plain;
      std::vector<int32_t> sums(300), fm(4 * 300);
      for (int block = 0; block < 1500; ++block) {
        const uint32_t n = 1 + rng() % 300;
        std::vector<YmSsgWrite> writes(rng() % 6);
        for (YmSsgWrite& w : writes) {
          w.tick = rng() % 4 == 0 ? (rng() % 2 ? 0 : n) : rng() % (n + 1);
          w.address = static_cast<uint8_t>(rng() % 8 == 0 ? 6 + rng() % 8 : rng() % 6);
          w.value = static_cast<uint8_t>(rng());
          if (from == 2 || rng() % 2) w.value &= (w.address & 1) && w.address < 6 ? 0 : 0x0F;
        }
        std::stable_sort(writes.begin(), writes.end(),
                         [](const YmSsgWrite& a, const YmSsgWrite& b) { return a.tick < b.tick; });
        ym2203_fm_render(&timed, reinterpret_cast<int32_t(*)[4]>(fm.data()), n);  // the record's other half
        ym2203_ssg_render_sums_timed(&timed, sums.data(), n, writes.data(), static_cast<uint32_t>(writes.size()));
        size_t w = 0;
        for (uint32_t k = 0; k <= n; ++k) {
          for (; w < writes.size() && writes[w].tick == k; ++w) ym_test_write(&plain, writes[w].address, writes[w].value);
          if (k == n) break;
          int32_t out[4];
          ym2203_tick(&plain, out);
          ASSERT_EQ(sums[k], out[1] + out[2] + out[3]) << "block " << block << " tick " << k;
        }
        timed.address = plain.address;  // the address port is the caller's
        ASSERT_EQ(std::memcmp(&plain, &timed, sizeof plain), 0) << "block " << block;
        if (rng() % 16 == 0) {  // a level written between renders: the amplitudes follow only at the next step
          const uint8_t level = static_cast<uint8_t>(rng() % 16);
          ym_test_write(&plain, 0x08, level);
          ym_test_write(&timed, 0x08, level);
        }
      }
    }
  }
}

}  // namespace tests::ym2203_render_test
