// The kept layers compose every line as the tile-by-tile composition does, on
// random boards in both accuracy modes, and again after each of a run of
// random changes to the video RAM, the sprites, the scroll and the palette, made straight
// in the board record (the layers are not told of them); and the mame-accuracy
// frames made from the kept lines are the whole-frame composition's, on the
// portable loops and on the AVX2 ones (skipped where the host has no AVX2).
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "tests/support/host_paths_skip.h"
#include "tests/unit/video_test_support.h"

namespace tests::video_layers_test {

namespace {

// The first composed line on which the two ways differ, or -1.
int first_wrong_line() {
  video_look();
  video_layers_update();
  for (int line = 0; line < 256; line++) {
    uint8_t kept[256], plain[256];
    video_layers_line(line, kept);
    video_compose_line(line, plain);
    if (std::memcmp(kept, plain, sizeof kept) != 0) return line;
  }
  return -1;
}

bool mame_frame_is_the_plain_one() {
  static FramePicture fast, plain;
  video_frame_out(&fast);
  video_test_frame_picture(&plain);
  return std::memcmp(&fast, &plain, sizeof fast) == 0;
}

class VideoLayers : public ::testing::TestWithParam<HostPaths> {
 protected:
  void SetUp() override { HOST_PATHS_FORCE_OR_SKIP(GetParam()); }
  void TearDown() override { host_paths_default(); }
};

TEST_P(VideoLayers, LinesAreTheTileByTileCompositionThroughChanges) {
  for (int32_t accuracy : {ACCURACY_MAME, ACCURACY_BOARD})
    for (uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << (accuracy == ACCURACY_MAME ? "mame" : "board") << " seed " << seed);
      const bool mame = accuracy == ACCURACY_MAME;
      video_test_random_board(seed, accuracy, seed != 2);
      if (seed == 3) {
        // Lines of background and sprites alone: no priority tiles, text rows 4-19 clear.
        for (int i = 0; i < 0x400; i++) main_board.bg_vram[0x400 + i] &= ~0x08;
        std::memset(main_board.text_vram + 4 * 32, 0, 16 * 32);
        std::memset(main_board.text_vram + 0x400 + 4 * 32, 0, 16 * 32);
      }
      ASSERT_EQ(first_wrong_line(), -1);
      if (mame) {
        ASSERT_TRUE(mame_frame_is_the_plain_one());
      }
      std::mt19937 rng(seed + 100);
      BoardState& b = main_board;
      for (int step = 0; step < 40; step++) {
        uint8_t* bytes = step % 4 == 0 ? b.bg_vram : step % 4 == 1 ? b.text_vram : b.sprite_buffer;
        size_t size = step % 4 == 2 ? sizeof b.sprite_buffer : 0x800;
        if (step % 4 == 3) {
          b.bg_scroll_x = static_cast<uint16_t>(rng());
          b.bg_scroll_y = static_cast<uint16_t>(rng());
          b.palette_rg[rng() % 256] = static_cast<uint8_t>(rng());
        } else {
          for (int k = 0; k < 1 + step % 7; k++) bytes[rng() % size] = static_cast<uint8_t>(rng());
        }
        ASSERT_EQ(first_wrong_line(), -1) << "step " << step;
        if (mame) {
          ASSERT_TRUE(mame_frame_is_the_plain_one()) << "step " << step;
          // A new colour of the background alone, the lines as they were.
          b.palette_rg[rng() % 64] ^= 0x11;
          ASSERT_TRUE(mame_frame_is_the_plain_one()) << "step " << step;
        }
      }
    }
}

// Rows of background and sprites alone keep their background and move it
// with the scroll: small and large moves both ways (and whole map widths),
// sprites moving over them, new background and sprite colours and new tiles
// between the frames; every frame the whole-frame composition's.
TEST_P(VideoLayers, PlainRowsFollowTheScrollBothWays) {
  const int moves[] = {1, 2, -1, -3, 0, 17, -255, 255, 256, -256, 300, 512};
  video_test_random_board(7, ACCURACY_MAME, true);
  BoardState& b = main_board;
  for (int i = 0; i < 0x400; i++) b.bg_vram[0x400 + i] &= ~0x08;
  std::memset(b.text_vram, 0, sizeof b.text_vram);
  ASSERT_TRUE(mame_frame_is_the_plain_one());
  std::mt19937 rng(7);
  for (int step = 0; step < 72; step++) {
    b.bg_scroll_x = static_cast<uint16_t>(b.bg_scroll_x + moves[step % std::size(moves)]);
    for (int k = 0; k < 8; k++) b.sprite_buffer[4 * (rng() % 128) + 2 + k % 2] = static_cast<uint8_t>(rng());
    if (step % 5 == 4) b.palette_rg[rng() % 128] ^= 0x11;
    if (step % 7 == 6) b.bg_vram[rng() % 0x400] = static_cast<uint8_t>(rng());
    ASSERT_TRUE(mame_frame_is_the_plain_one()) << "step " << step;
  }
}

// A picture that follows a long scroll one way and then the other, past
// the room it slides in at both ends, with text rows (not plain) among the
// plain ones and sprites moving: every frame the whole-frame composition's.
TEST_P(VideoLayers, APictureScrolledFarEachWayStaysTheComposition) {
  video_test_random_board(9, ACCURACY_MAME, true);
  BoardState& b = main_board;
  for (int i = 0; i < 0x400; i++) b.bg_vram[0x400 + i] &= ~0x08;
  std::memset(b.text_vram + 8 * 32, 0, 16 * 32);
  std::memset(b.text_vram + 0x400 + 8 * 32, 0, 16 * 32);
  ASSERT_TRUE(mame_frame_is_the_plain_one());
  std::mt19937 rng(9);
  for (int step = 0; step < 420; step++) {
    b.bg_scroll_x = static_cast<uint16_t>(b.bg_scroll_x + (step < 140 ? 250 : -250));
    b.sprite_buffer[4 * (rng() % 128) + 3] = static_cast<uint8_t>(rng());
    ASSERT_TRUE(mame_frame_is_the_plain_one()) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(HostPaths, VideoLayers, ::testing::Values(HOST_PATHS_PORTABLE, HOST_PATHS_AVX2),
                         [](const ::testing::TestParamInfo<HostPaths>& p) { return host_paths_name(p.param); });

}  // namespace

}  // namespace tests::video_layers_test
