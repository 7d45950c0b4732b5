// The CRT filter: its looks against a direct evaluation of the beam, mask and
// gamma model on small pictures, the properties a player sees (black stays
// black, bright lines bloom, dark ones leave gaps), and the same result
// whatever the number of bands.
#include "services/crt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace tests::crt_filter_test {

namespace {

struct Picture {
  int32_t width, height;
  std::vector<uint32_t> pixels;
};

Picture filled(int32_t w, int32_t h, uint32_t colour) { return {w, h, std::vector<uint32_t>(w * h, colour)}; }

Picture pattern(int32_t w, int32_t h, uint32_t seed) {
  Picture p = filled(w, h, 0);
  for (size_t i = 0; i < p.pixels.size(); i++) p.pixels[i] = ((i + seed) * 2654435761u >> 4) & 0xFFFFFF;
  return p;
}

std::vector<uint32_t> run(const Picture& src, int32_t w, int32_t h, int32_t mode, uint32_t fill = 0xDEADBEEF) {
  std::vector<uint32_t> out(static_cast<size_t>(w > 0 ? w : 1) * (h > 0 ? h : 1), fill);
  crt_filter(src.pixels.data(), src.width, src.height, out.data(), w, h, mode);
  return out;
}

uint8_t channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (16 - 8 * c)); }

// The look as the model describes it, evaluated directly in double precision
// for one output pixel and channel: no tables, no cached state.
int reference(const Picture& src, int32_t w, int32_t h, int32_t mode, int32_t x, int32_t y, int c) {
  static const double sigma[4] = {0, 0.34, 0.38, 0.30}, black[4] = {0, 0.18, 0.20, 0.16},
                      white[4] = {0, 0.34, 0.36, 0.31}, strength[4] = {0, 1.0, 0.62, 0.58},
                      vignette[4] = {0, 0.06, 0.08, 0.05};
  auto linear_row = [&](int32_t row) {  // horizontal spread of one source row, quantised to 10 bits
    float sx = (x + 0.5f) * src.width / w - 0.5f;
    int first = static_cast<int>(std::floor(sx)) - 1;
    double sum = 0, weights = 0;
    for (int j = 0; j < 5; j++) {
      int col = std::clamp(first + j, 0, src.width - 1);
      double wt = std::exp(-0.5 * std::pow(first + j - sx, 2) / (sigma[mode] * sigma[mode]));
      sum += wt * std::pow(channel(src.pixels[row * src.width + col], c) / 255.0, 2.4);
      weights += wt;
    }
    return std::floor(sum / weights * 1023 + 0.5) / 1023;
  };
  auto beam = [&](double level, double distance) {
    double width = black[mode] + (white[mode] - black[mode]) * std::sqrt(level);
    return level * std::exp(-0.5 * distance * distance / (width * width));
  };
  float sy = (y + 0.5f) * src.height / h - 0.5f;
  int o = static_cast<int>(std::floor(sy));
  double t = std::round((sy - o) * 64) / 64;
  double s = 0;
  if (o >= 0) s += beam(linear_row(o), t);
  if (o + 1 < src.height) s += beam(linear_row(o + 1), 1 - t);
  double weight = 1;
  if (mode >= 2 && x % 3 != c) weight = strength[mode];
  if (mode == 2 && (y % 4 + 2 * ((x / 3) % 2)) % 4 == 3) weight *= 0.75;
  double mean = mode == 1 ? 1 : (2 * strength[mode] + 1) / 3 * (mode == 2 ? 0.9375 : 1);
  double gain = ((1 / mean - 1) * 0.7 + 1) * 1.3;
  double a = 2.0 * x / w - 1, b = 2.0 * y / h - 1;
  double u = s * weight * gain * (1 - vignette[mode] * 0.5 * a * a) * (1 - vignette[mode] * 0.5 * b * b);
  u = std::floor(std::min(u, 2.0) * 8191 / 2) * 2 / 8191;  // the 8192 steps of linear light
  if (u > 0.85) u = 0.85 + 0.15 * (1 - std::exp(-(u - 0.85) / 0.15));
  return static_cast<int>(std::lround(std::pow(u, 1 / 2.2) * 255));
}

class CrtFilterTest : public ::testing::Test {
 protected:
  void TearDown() override { crt_set_processors(0); }
};

TEST_F(CrtFilterTest, EachLookMatchesTheModel) {
  // Several output rows and columns per source pixel, rows above the first
  // line's centre and below the last one's, and enough columns for the masks.
  Picture src = pattern(5, 4, 11);
  src.pixels[0] = 0xFFFFFF;
  src.pixels[7] = 0x000000;
  for (int32_t mode = 1; mode <= 3; mode++) {
    const int32_t w = 17, h = 19;
    std::vector<uint32_t> out = run(src, w, h, mode);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++)
        for (int c = 0; c < 3; c++)
          ASSERT_NEAR(channel(out[y * w + x], c), reference(src, w, h, mode, x, y, c), 2)
              << "mode " << mode << " x " << x << " y " << y << " channel " << c;
  }
}

TEST_F(CrtFilterTest, OffModesAndEmptySizesWriteNothing) {
  Picture src = pattern(8, 8, 1);
  struct {
    int32_t w, h, mode;
  } cases[] = {{16, 16, 0}, {16, 16, 4}, {16, 16, -1}, {0, 16, 1}, {16, 0, 2}, {-5, 16, 3}};
  for (const auto& k : cases) {
    std::vector<uint32_t> out = run(src, k.w, k.h, k.mode);
    for (uint32_t p : out) ASSERT_EQ(p, 0xDEADBEEFu) << k.w << "x" << k.h << " mode " << k.mode;
  }
}

TEST_F(CrtFilterTest, BlackStaysBlack) {
  Picture src = filled(256, 224, 0);
  for (int32_t mode = 1; mode <= 3; mode++)
    for (uint32_t p : run(src, 300, 500, mode)) ASSERT_EQ(p, 0u) << "mode " << mode;
}

TEST_F(CrtFilterTest, ScanlinesBloomWhenBrightAndGapWhenDark) {
  // Eight output rows a source line: centres at rows 3.5 + 8k, gaps at 8k - 0.5.
  const int32_t w = 64, h = 64;
  std::vector<uint32_t> white = run(filled(16, 8, 0xFFFFFF), w, h, 1);
  for (int32_t y = 4; y < h - 4; y++)  // between the first and the last line's centre
    for (int32_t x = 16; x < 48; x++) ASSERT_GE(channel(white[y * w + x], 1), 230) << "row " << y;
  std::vector<uint32_t> grey = run(filled(16, 8, 0x808080), w, h, 1);
  for (int32_t line = 1; line < 7; line++) {
    int centre = channel(grey[(8 * line + 3) * w + 32], 0), gap = channel(grey[(8 * line) * w + 32], 0);
    EXPECT_NEAR(centre, 0x80, 24) << "line " << line;
    EXPECT_LT(gap, centre * 2 / 3) << "line " << line;
  }
}

TEST_F(CrtFilterTest, BandsGiveTheSameResultAsOne) {
  Picture src = pattern(256, 224, 5);
  for (int32_t mode = 1; mode <= 3; mode++) {
    crt_set_processors(1);
    std::vector<uint32_t> one = run(src, 643, 481, mode);
    for (int32_t processors : {3, 8, 16}) {
      crt_set_processors(processors);
      ASSERT_EQ(run(src, 643, 481, mode), one) << "mode " << mode << ", " << processors << " processors";
    }
  }
  EXPECT_EQ(crt_band_count(0), 1);
  EXPECT_EQ(crt_band_count(-2), 1);
  EXPECT_EQ(crt_band_count(1), 1);
  EXPECT_EQ(crt_band_count(5), 5);
  EXPECT_EQ(crt_band_count(16), 8);
}

TEST_F(CrtFilterTest, KeptTablesFollowSizeAndModeChanges) {
  Picture src = pattern(256, 224, 9);
  std::vector<uint32_t> first = run(src, 320, 240, 2);
  run(src, 500, 240, 2);  // new width: taps, intermediate and mask
  run(src, 500, 240, 3);  // new mode: taps and mask
  run(filled(256, 100, 0x123456), 500, 240, 3);  // new source height: intermediate
  EXPECT_EQ(run(src, 320, 240, 2), first);
}

}  // namespace

}  // namespace tests::crt_filter_test
