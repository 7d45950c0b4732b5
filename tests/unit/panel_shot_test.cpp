// The side panels in the program's --shot screenshot: the real program on the
// fixture ROM set, the BMP decoded by ffmpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "features/panel.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::panel_shot_test {

namespace {

constexpr int WIDTH = 1195, HEIGHT = 672;  // the window at scale 3 with the panels on

class PanelShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL("ffmpeg");
    dir = temp_folder_make("vf-panelshot");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), "."}, dir.c_str(), "/dev/null"), 0);
  }
  void TearDown() override { EXPECT_TRUE(temp_folder_remove(dir)); }

  // The screenshot of frame 1 with the panels on and the scaling given, as 24-bit pixels;
  // with an AVI recording open from the start when avi is given.
  std::string shot(const char* scaling, const char* avi = nullptr) {
    std::ofstream(dir + "/vostrelan.ini") << "[window]\nscale = 3\n[video]\npanels = on\nscaling = " << scaling
                                          << "\naspect = 4:3\n";
    std::vector<std::string> args = {built_program("vostrelan"), "--settings", "vostrelan.ini"};
    if (avi) args.insert(args.end(), {"--record", avi});
    args.insert(args.end(), {"--shot", "1", "shot.bmp", "."});
    EXPECT_EQ(spawn_wait(args, dir.c_str(), (dir + "/out.txt").c_str(), (dir + "/err.txt").c_str(), nullptr, true), 0);
    EXPECT_EQ(spawn_wait({"ffmpeg", "-loglevel", "error", "-y", "-i", "shot.bmp", "-f", "rawvideo", "-pix_fmt", "rgb24",
                          "shot.rgb"},
                         dir.c_str()),
              0);
    std::ifstream f(dir + "/shot.rgb", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static uint32_t pixel(const std::string& rgb, int x, int y) {
    size_t i = (static_cast<size_t>(y) * WIDTH + x) * 3;
    return uint32_t{static_cast<uint8_t>(rgb[i])} << 16 | uint32_t{static_cast<uint8_t>(rgb[i + 1])} << 8 |
           static_cast<uint8_t>(rgb[i + 2]);
  }
  // The right panel's pixels of red ink between two of its own rows (the panel's 504 rows
  // scaled to 571, and filtered: the ink's edges blend with the box's fill).
  static int right_panel_red(const std::string& rgb, int first_row, int last_row) {
    int count = 0;
    for (int y = 50 + first_row * 571 / 504; y <= 50 + (last_row + 1) * 571 / 504; y++)
      for (int x = 1056; x < 1056 + 127; x++) {
        int r = static_cast<int>(pixel(rgb, x, y) >> 16), g = pixel(rgb, x, y) >> 8 & 0xFF, b = pixel(rgb, x, y) & 0xFF;
        count += r - std::max(g, b) > 48;
      }
    return count;
  }
  std::string dir;
};

TEST_F(PanelShotTest, PanelsInTheScreenshot) {
  std::string rgb = shot("fit");
  ASSERT_EQ(rgb.size(), static_cast<size_t>(WIDTH) * HEIGHT * 3);
  // The picture is 896 x 672 at x 149; the panels are 127 x 571 at (11, 50) and (1056, 50).
  auto left_at = [&](int px, int py) { return pixel(rgb, 11 + px * 127 / 112, 50 + py * 571 / 504); };
  auto right_at = [&](int px, int py) { return pixel(rgb, 1056 + px * 127 / 112, 50 + py * 571 / 504); };
  EXPECT_EQ(left_at(100, 150), PANEL_BOX_FILL);
  EXPECT_EQ(left_at(50, 172), PANEL_BACKGROUND);
  EXPECT_EQ(left_at(26, 348 + 30), PANEL_DARK) << "the pad's centre";
  EXPECT_EQ(right_at(60, 460), PANEL_BOX_FILL);
  EXPECT_EQ(right_at(60, 112), PANEL_BACKGROUND);
  EXPECT_EQ(pixel(rgb, 5, 300), 0u);
  EXPECT_EQ(pixel(rgb, 1190, 300), 0u);

  // Stretched, the picture fills the window and leaves no margin for a panel. The boxes'
  // fill is no colour of the board's palette (its channels are multiples of 17).
  std::string stretched = shot("stretch");
  ASSERT_EQ(stretched.size(), rgb.size());
  int fill_in_fit = 0, fill_in_stretched = 0;
  for (int y = 0; y < HEIGHT; y++)
    for (int x = 0; x < WIDTH; x++) {
      fill_in_fit += pixel(rgb, x, y) == PANEL_BOX_FILL;
      fill_in_stretched += pixel(stretched, x, y) == PANEL_BOX_FILL;
    }
  EXPECT_GT(fill_in_fit, 2 * 100 * 400);
  EXPECT_EQ(fill_in_stretched, 0);
}

// STATUS says RECORDING, in red on its third line, while the program records an AVI, and not otherwise.
TEST_F(PanelShotTest, StatusShowsARecordingInProgress) {
  std::string idle = shot("fit");
  std::string recording = shot("fit", "take.avi");
  ASSERT_EQ(idle.size(), static_cast<size_t>(WIDTH) * HEIGHT * 3);
  ASSERT_EQ(recording.size(), idle.size());
  constexpr int RECORDING_ROW = 281 + 28;  // the STATUS box's third line
  EXPECT_EQ(right_panel_red(idle, RECORDING_ROW, RECORDING_ROW + 7), 0);
  EXPECT_GE(right_panel_red(recording, RECORDING_ROW, RECORDING_ROW + 7), 9) << "the nine letters of RECORDING";
  EXPECT_TRUE(std::ifstream(dir + "/take.avi").good());
}

}  // namespace

}  // namespace tests::panel_shot_test
