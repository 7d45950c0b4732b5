// The presentation's CRT path: the look drawn at the picture's size on screen
// (capped at 1440 lines), through a real SDL window and software renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/app.h"
#include "services/crt.h"
#include "services/pictures.h"
#include "services/outputs.h"
#include "services/present.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "tests/support/temp_folder.h"

namespace tests::crt_present_test {

namespace {

// present_frame() takes no arguments, so a test reaches it through globals: SetUp() resets the
// settings and picture, and open() must make the window, renderer and texture before the first
// frame is presented.
class CrtPresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    folder = temp_folder_make("vf-crt-present");
    ASSERT_FALSE(folder.empty());
    settings_set_defaults(&settings);
    outputs_clear_shots();
    // Red holds the column and green the row, so no two source pixels are alike: x 10, y 20 gives
    // 0x0A1480. A shifted or swapped picture cannot pass for the right one.
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++) shown_picture.pixels[y][x] = static_cast<uint32_t>(x << 16 | y << 8 | 0x80);
  }
  // The window goes before SDL_Quit(), while the video system it belongs to is still up.
  void TearDown() override {
    app_close_window();
    SDL_Quit();
    temp_folder_remove(folder);
  }
  // A failed ASSERT here leaves only open(), not the test that called it.
  void open(int w, int h) {
    main_window = SDL_CreateWindow(APP_TITLE, 0, 0, w, h, 0);
    ASSERT_NE(main_window, nullptr) << SDL_GetError();
    main_renderer = SDL_CreateRenderer(main_window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    ASSERT_NE(main_renderer, nullptr) << SDL_GetError();
    game_texture = SDL_CreateTexture(main_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 256, 224);
    ASSERT_NE(game_texture, nullptr);
  }
  // Presents with the screenshot due and reads the window's output back from
  // the BMP with SDL's decoder, as 0x00RRGGBB.
  std::vector<uint32_t> present_and_shoot(int w, int h) {
    std::string bmp = folder + "/shot.bmp";
    // The shot is due at the current frame, so the very next present_frame() writes it. The list
    // is cleared afterwards so that a later present does not write it again.
    outputs_add_shot(static_cast<int32_t>(current_frame), bmp.c_str());
    present_frame();
    outputs_clear_shots();
    std::vector<uint32_t> out;
    SDL_Surface* loaded = SDL_LoadBMP(bmp.c_str());
    EXPECT_NE(loaded, nullptr) << SDL_GetError();
    if (!loaded) return out;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    EXPECT_TRUE(s && s->w == w && s->h == h);
    // A picture of the wrong size gives an empty vector, which the caller's size check must catch
    // before it indexes the pixels.
    if (s && s->w == w && s->h == h)
      for (int y = 0; y < h; y++) {
        // Rows are found by the pitch, in bytes, since SDL may pad a row beyond its w pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; x++) out.push_back(row[x] & 0xFFFFFF);
      }
    SDL_FreeSurface(s);
    return out;
  }
  std::string folder;
};

// The whole scale is the smaller of 1280 / 256 = 5 and 896 / 224 = 4, which leaves (1280 - 1024) /
// 2 = 128 columns on each side.
TEST_F(CrtPresentTest, EachLookIsDrawnAtThePicturesSize) {
  open(1280, 896);  // integer, square pixels: 1024 x 896 at x 128
  settings.scaling = SCALING_INTEGER;
  settings.aspect = ASPECT_PIXELS;
  settings.panels = 0;  // the margins stay black
  for (int32_t mode : {CRT_SCANLINES, CRT_ARCADE, CRT_PVM}) {
    settings.crt = mode;
    std::vector<uint32_t> screen = present_and_shoot(1280, 896);
    ASSERT_EQ(present_crt_width, 1024);
    ASSERT_EQ(present_crt_height, 896);
    ASSERT_EQ(screen.size(), 1280u * 896u);
    std::vector<uint32_t> want(1024 * 896);
    // The same filter run directly at the same size gives the expected pixels. The comparison is
    // exact, so a second scaling on the way to the window would show.
    crt_filter(&shown_picture.pixels[0][0], 256, 224, want.data(), 1024, 896, mode);
    // One output pixel to a screen pixel, black margins beside.
    for (int y = 0; y < 896; y += 7)
      for (int x = 0; x < 1280; x += 3) {
        uint32_t expected = x < 128 || x >= 1152 ? 0 : want[y * 1024 + x - 128];
        ASSERT_EQ(screen[y * 1280 + x], expected) << "mode " << mode << " x " << x << " y " << y;
      }
  }
}

// The 1500 lines that fit exceed the cap, so the height becomes 1440 and the width follows at 4:3:
// 1440 * 4 / 3 = 1920.
TEST_F(CrtPresentTest, TallPicturesAreFilteredAt1440Lines) {
  open(2000, 1600);  // fit, 4:3: 2000 x 1500
  settings.crt = CRT_ARCADE;
  present_frame();
  EXPECT_EQ(present_crt_width, 1920);
  EXPECT_EQ(present_crt_height, 1440);
  EXPECT_NE(present_crt_texture, nullptr);
}

// Both the texture and the pixel buffer must be absent after a frame with the look off, even if an
// earlier test in the same process made them.
TEST_F(CrtPresentTest, OffDrawsWithoutTheFilter) {
  open(1024, 896);
  settings.crt = CRT_OFF;
  present_frame();
  EXPECT_EQ(present_crt_texture, nullptr);
  EXPECT_EQ(present_crt_pixels, nullptr);
}

}  // namespace

}  // namespace tests::crt_present_test
