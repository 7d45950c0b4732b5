/*
 * Checks where a frame lands in the window and what colours arrive there. The first two tests only
 * do arithmetic, comparing rectangles and window sizes with tables. The others go through the
 * fixture: open a window with a coordinate-coded texture, change the global settings, then shoot,
 * which presents one frame with a screenshot due and decodes the BMP to RGB bytes. Window,
 * renderer, texture, frame number, quit flag and shot list are globals shared with the presenting
 * code, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/app.h"
#include "services/outputs.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::present_test {

namespace {

TEST(PresentRect, DestinationForEveryShapeAndScaling) {
  struct Case {
    int w, h, scaling, aspect;
    // Fit at 1920x1080 gives 1080 * 4/3 = 1440 wide, with (1920 - 1440) / 2 = 240 to the left.
    // Integer takes n = 4, as 5 * 224 = 1120 is too tall: 896 lines, 896 * 4/3 rounded to 1195
    // wide, and an odd margin of 725 halved down to 362.
    SDL_Rect expected;
  } cases[] = {
      {1920, 1080, SCALING_FIT, ASPECT_4_3, {240, 0, 1440, 1080}},
      {1920, 1080, SCALING_INTEGER, ASPECT_4_3, {362, 92, 1195, 896}},
      {1920, 1080, SCALING_INTEGER, ASPECT_PIXELS, {448, 92, 1024, 896}},
      {1920, 1080, SCALING_FIT, ASPECT_PIXELS, {343, 0, 1234, 1080}},
      {1920, 1080, SCALING_STRETCH, ASPECT_4_3, {0, 0, 1920, 1080}},
      {1920, 1080, SCALING_STRETCH, ASPECT_PIXELS, {0, 0, 1920, 1080}},
      {3840, 2160, SCALING_FIT, ASPECT_4_3, {480, 0, 2880, 2160}},
      {800, 1000, SCALING_FIT, ASPECT_4_3, {0, 200, 800, 600}},         // narrower than 4:3: full width
      {700, 1000, SCALING_INTEGER, ASPECT_4_3, {51, 276, 597, 448}},    // the largest n that fits the width
      {300, 200, SCALING_INTEGER, ASPECT_4_3, {16, 0, 267, 200}},       // under 224 lines: as fit
      {250, 500, SCALING_INTEGER, ASPECT_4_3, {0, 156, 250, 188}},      // no n fits the width: as fit
      {896, 672, SCALING_INTEGER, ASPECT_4_3, {0, 0, 896, 672}},
  };
  for (const Case& c : cases) {
    SDL_Rect r = present_dest_rect(c.w, c.h, c.scaling, c.aspect);
    EXPECT_EQ(r.x, c.expected.x) << c.w << "x" << c.h << " " << c.scaling << " " << c.aspect;
    EXPECT_EQ(r.y, c.expected.y) << c.w << "x" << c.h << " " << c.scaling << " " << c.aspect;
    EXPECT_EQ(r.w, c.expected.w) << c.w << "x" << c.h << " " << c.scaling << " " << c.aspect;
    EXPECT_EQ(r.h, c.expected.h) << c.w << "x" << c.h << " " << c.scaling << " " << c.aspect;
  }
}

TEST(PresentRect, WindowSizeAtStart) {
  struct Case {
    // The height is scale * 224. With panels the width is 16:9 of it whatever the aspect: 672 *
    // 16/9 rounds to 1195. Without them it follows the aspect: 896 for 4:3, or 3 * 256 = 768 for
    // square pixels.
    int scale, panels, aspect, w, h;
  } cases[] = {
      {3, 1, ASPECT_4_3, 1195, 672}, {3, 0, ASPECT_4_3, 896, 672}, {3, 0, ASPECT_PIXELS, 768, 672},
      {1, 1, ASPECT_PIXELS, 398, 224}, {8, 0, ASPECT_4_3, 2389, 1792},
  };
  for (const Case& c : cases) {
    Settings s;
    settings_set_defaults(&s);
    s.scale = c.scale;
    s.panels = static_cast<uint8_t>(c.panels);
    s.aspect = c.aspect;
    int w = 0, h = 0;
    app_window_size(&s, &w, &h);
    EXPECT_EQ(w, c.w) << c.scale << " " << c.panels << " " << c.aspect;
    EXPECT_EQ(h, c.h) << c.scale << " " << c.panels << " " << c.aspect;
  }
}

// A real window (SDL's dummy driver, software renderer) showing a picture
// whose every pixel says where it is: red = x, green = y, blue = 0x80.
class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL("ffmpeg");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    folder = temp_folder_make("vf-present");
    ASSERT_FALSE(folder.empty());
    settings_set_defaults(&settings);
    quit_requested = 0;
    // Must equal the frame number that shoot registers its screenshot for, or that screenshot is
    // not due.
    current_frame = 7;
    outputs_clear_shots();
  }
  // GoogleTest runs this even when SetUp skipped or failed, so the folder may still be empty here.
  // The window goes before SDL_Quit shuts down the library it belongs to.
  void TearDown() override {
    app_close_window();
    outputs_clear_shots();
    SDL_Quit();
    if (!folder.empty()) {
      EXPECT_TRUE(temp_folder_remove(folder));
    }
  }
  // An ASSERT that fails in here leaves only this helper; the calling test carries on.
  void open(int w, int h, Uint32 flags = 0) {
    main_window = SDL_CreateWindow(APP_TITLE, 0, 0, w, h, flags);
    ASSERT_NE(main_window, nullptr) << SDL_GetError();
    main_renderer = SDL_CreateRenderer(main_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    ASSERT_NE(main_renderer, nullptr) << SDL_GetError();
    game_texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 224);
    ASSERT_NE(game_texture, nullptr);
    static uint32_t pixels[224][256];
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++) pixels[y][x] = static_cast<uint32_t>(x << 16 | y << 8 | 0x80);
    // The pitch is in bytes: 256 pixels of 4 bytes each.
    SDL_UpdateTexture(game_texture, nullptr, pixels, 1024);
  }
  // Presents with a screenshot due and reads the BMP back through ffmpeg's decoder.
  std::vector<uint8_t> shoot(int w, int h) {
    std::string bmp = folder + "/shot.bmp", raw = folder + "/shot.rgb";
    // Kept in a member, so the pointer given to outputs_add_shot stays valid after this function
    // returns.
    shot_path_text = bmp;
    outputs_clear_shots();
    outputs_add_shot(7, shot_path_text.c_str());
    present_frame();
    // A value-returning function cannot use ASSERT, hence EXPECT throughout. The flag is not
    // cleared here, so a test that shoots again has to zero it first.
    EXPECT_EQ(quit_requested, 1);
    std::string line;
    EXPECT_EQ(spawn_capture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=width,height,codec_name", "-of", "csv=p=0", bmp},
                            &line),
              0);
    // ffprobe prints fields in its own order, not the requested one, so the codec name comes
    // first.
    EXPECT_EQ(line, "bmp," + std::to_string(w) + "," + std::to_string(h) + "\n");
    EXPECT_EQ(spawn_wait({"ffmpeg", "-v", "error", "-y", "-i", bmp, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}), 0);
    // Sized and zeroed up front, so at() stays within bounds even when the decoded file cannot be
    // read.
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    FILE* f = std::fopen(raw.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    if (f) {
      EXPECT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
      std::fclose(f);
    }
    return rgb;
  }
  // Packs a pixel as 0xRRGGBB, so a picture pixel reads back as x, y, 0x80 from the top byte down.
  static uint32_t at(const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
  std::string folder, shot_path_text;
};

}  // namespace

TEST_F(PresentTest, WholeMultipleIsCopiedPixelForPixelWithBlackMargins) {
  open(1920, 1080);
  settings.scaling = SCALING_INTEGER;
  settings.aspect = ASPECT_PIXELS;
  settings.panels = 0;  // the side panels would fill the margins
  std::vector<uint8_t> rgb = shoot(1920, 1080);
  EXPECT_EQ(present_sharp_texture, nullptr);  // no intermediate for 4 x 4
  for (int y = 0; y < 1080; y++) {
    for (int x = 0; x < 1920; x++) {
      bool inside = x >= 448 && x < 448 + 1024 && y >= 92 && y < 92 + 896;
      // Each picture pixel covers a 4 x 4 block: window pixel (452, 92) is picture pixel (1, 0),
      // or 0x010080.
      uint32_t want = inside ? static_cast<uint32_t>((x - 448) / 4 << 16 | (y - 92) / 4 << 8 | 0x80) : 0;
      // ASSERT stops at the first wrong pixel; EXPECT could report two million of them.
      ASSERT_EQ(at(rgb, 1920, x, y), want) << x << "," << y;
    }
  }
}

TEST_F(PresentTest, SharpPathEnlargesByWholeFactorsThenReduces) {
  struct Case {
    // e and d are the intermediate's size, each factor rounded up to a whole number: 1440 / 256 =
    // 5.6 becomes 6 * 256 = 1536, and 1080 / 224 = 4.8 becomes 5 * 224 = 1120.
    int scaling, aspect, e, d;
    SDL_Rect dest;
  } cases[] = {
      {SCALING_FIT, ASPECT_4_3, 1536, 1120, {240, 0, 1440, 1080}},
      {SCALING_INTEGER, ASPECT_4_3, 1280, 896, {362, 92, 1195, 896}},
  };
  // Both cases share this window, so the second also proves that an existing intermediate is
  // resized when the scaling changes.
  open(1920, 1080);
  for (const Case& c : cases) {
    quit_requested = 0;
    settings.scaling = c.scaling;
    settings.aspect = c.aspect;
    std::vector<uint8_t> rgb = shoot(1920, 1080);
    EXPECT_EQ(present_sharp_width, c.e);
    EXPECT_EQ(present_sharp_height, c.d);
    const SDL_Rect& r = c.dest;
    // Margins black, the rectangle's edges drawn.
    if (r.x > 0) {
      EXPECT_EQ(at(rgb, 1920, r.x - 1, r.y + r.h / 2), 0u);
      // Blue is 0x80 all over the picture, so nonzero means picture even where red and green are
      // 0.
      EXPECT_NE(at(rgb, 1920, r.x, r.y + r.h / 2), 0u);
      EXPECT_NE(at(rgb, 1920, r.x + r.w - 1, r.y + r.h / 2), 0u);
      EXPECT_EQ(at(rgb, 1920, r.x + r.w, r.y + r.h / 2), 0u);
    }
    if (r.y > 0) {
      EXPECT_EQ(at(rgb, 1920, r.x + r.w / 2, r.y - 1), 0u);
      EXPECT_EQ(at(rgb, 1920, r.x + r.w / 2, r.y + r.h), 0u);
    }
    // Each picture pixel keeps its colour (within the final reduction's blur) at its place.
    for (int py : {10, 100, 200}) {
      for (int px : {10, 128, 250}) {
        // Aims at the centre of the enlarged pixel, (2 * px + 1) / 512 of the width. For px = 10
        // in the first case that is 240 + 21 * 1440 / 512 = 299.
        int x = r.x + (2 * px + 1) * r.w / 512, y = r.y + (2 * py + 1) * r.h / 448;
        uint32_t got = at(rgb, 1920, x, y);
        EXPECT_NEAR(static_cast<int>(got >> 16), px, 1) << px << "," << py;
        EXPECT_NEAR(static_cast<int>(got >> 8 & 0xFF), py, 1) << px << "," << py;
        EXPECT_EQ(got & 0xFF, 0x80u);
      }
    }
  }
}

TEST_F(PresentTest, SmoothStretchFillsTheWholeOutput) {
  open(640, 360);
  settings.scaling = SCALING_STRETCH;
  settings.smooth = 1;
  std::vector<uint8_t> rgb = shoot(640, 360);
  // 640 / 256 = 2.5 is no whole factor, yet smooth scaling goes without the intermediate.
  EXPECT_EQ(present_sharp_texture, nullptr);
  EXPECT_NE(at(rgb, 640, 0, 0) & 0xFF, 0u);
  EXPECT_NE(at(rgb, 640, 639, 359) & 0xFF, 0u);
  // The window's middle maps to 320 * 256 / 640 = 128 and 180 * 224 / 360 = 112; the tolerance of
  // 2 allows for filtering.
  uint32_t mid = at(rgb, 640, 320, 180);
  EXPECT_NEAR(static_cast<int>(mid >> 16), 128, 2);
  EXPECT_NEAR(static_cast<int>(mid >> 8 & 0xFF), 112, 2);
}

TEST_F(PresentTest, HiddenWindowIsDrawnOnlyForItsScreenshot) {
  open(512, 448, SDL_WINDOW_HIDDEN);
  settings.scaling = SCALING_INTEGER;
  settings.aspect = ASPECT_PIXELS;
  outputs_add_shot(8, "/nonexistent-folder/shot.bmp");
  present_frame();  // not the screenshot's frame: nothing drawn
  EXPECT_EQ(quit_requested, 0);
  current_frame = 8;
  present_frame();  // the file cannot be written: the run ends all the same
  EXPECT_EQ(quit_requested, 1);
  // Back to the state shoot expects: flag clear, and frame 7 current.
  quit_requested = 0;
  current_frame = 7;
  std::vector<uint8_t> rgb = shoot(512, 448);
  EXPECT_EQ(at(rgb, 512, 0, 0), 0x000080u);
  // At 2 x 2 the last window pixel is picture pixel (255, 223), which is FF, DF.
  EXPECT_EQ(at(rgb, 512, 511, 447), 0xFFDF80u);
}

}  // namespace tests::present_test
