// The menu as a player drives it in the whole program: the fixture ROM set, a
// settings file in the test's own folder, --menu N and --menu-keys, headless.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/message.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::menu_program_test {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class MenuProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_environment("DISPLAY", nullptr);
    set_environment("WAYLAND_DISPLAY", nullptr);
    ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), folder.file("fix")}, nullptr, "/dev/null"), 0);
  }
  // Runs the program in the folder with its settings file there; returns the exit code.
  int run(std::vector<std::string> args) {
    std::vector<std::string> all = {built_program("vostrelan"), "--settings", ini(), "--hidden"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(folder.file("fix"));
    return spawn_wait(all, folder.path, folder.file("out.txt").c_str(), folder.file("err.txt").c_str());
  }
  std::string ini() const { return folder.file("vostrelan.ini"); }
  // The settings file's line for a key of a section, e.g. "volume = 90".
  std::string line(const std::string& section, const std::string& key) {
    std::istringstream in(slurp(ini()));
    std::string l, current;
    while (std::getline(in, l)) {
      if (!l.empty() && l[0] == '[') current = l;
      if (current == "[" + section + "]" && l.rfind(key + " = ", 0) == 0) return l;
    }
    return "";
  }
  TempFolder folder{"vf-menu-program"};
};

// The keys from RESUME, the first item of PAUSED, down to another item of it.
std::string downs(int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += "Down,";
  return out;
}
const int TO_PICTURE_AND_SOUND = 6;
const int TO_CONTROLS = 7;

struct Pixels {
  int w = 0, h = 0;
  std::vector<uint32_t> p;  // 0x00RRGGBB
  uint32_t at(int x, int y) const { return p[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};

// A BMP read back through SDL's own decoder.
Pixels load_bmp(const std::string& path) {
  Pixels out;
  SDL_Surface* file = SDL_LoadBMP(path.c_str());
  if (!file) return out;
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(file, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(file);
  if (!argb) return out;
  out.w = argb->w;
  out.h = argb->h;
  for (int y = 0; y < out.h; y++) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
    out.p.insert(out.p.end(), row, row + out.w);
  }
  SDL_FreeSurface(argb);
  return out;
}

}  // namespace

TEST_F(MenuProgramTest, SettingsChangedInTheMenuAreWritten) {
  // PICTURE AND SOUND: VOLUME one step down; back on PAUSED two down to ACCURACY, one step right.
  std::string keys = downs(TO_PICTURE_AND_SOUND) + "Return," + downs(6) + "Left,Backspace,Down,Down,Right";
  ASSERT_EQ(run({"--frames", "8", "--menu", "5", "--menu-keys", keys}), 0) << program_output(folder.file("err.txt"));
  EXPECT_EQ(line("sound", "volume"), "volume = 90");
  EXPECT_EQ(line("game", "accuracy"), "accuracy = board");
  EXPECT_EQ(line("video", "crt"), "crt = off");  // untouched settings stay as they were
}

TEST_F(MenuProgramTest, ABoundKeyIsTakenFromTheControlThatHadIt) {
  // CONTROLS, five down from UP to JUMP, ENTER to capture, F5 (SAVE STATE's key), back twice: the menu closes.
  std::string keys = downs(TO_CONTROLS) + "Return," + downs(5) + "Return,F5,Backspace,Backspace";
  ASSERT_EQ(run({"--frames", "8", "--menu", "5", "--menu-keys", keys}), 0) << program_output(folder.file("err.txt"));
  EXPECT_EQ(line("keyboard", "jump"), "jump = F5");
  EXPECT_EQ(line("keyboard", "save_state"), "save_state = none");
  EXPECT_EQ(line("keyboard", "attack"), "attack = Left Ctrl, Z");
}

TEST_F(MenuProgramTest, SaveStateItemSavesIntoTheChosenSlot) {
  ASSERT_EQ(run({"--frames", "30", "--menu", "20", "--menu-keys", "Down,Right,Right,Return"}), 0);
  std::string err = program_output(folder.file("err.txt"));
  EXPECT_NE(err.find("vostrelan: STATE 3 SAVED\n"), std::string::npos) << err;
  EXPECT_GT(slurp(folder.file("states/vostrelan-3-mame.state")).size(), 13344u);
  EXPECT_EQ(slurp(folder.file("states/vostrelan-1-mame.state")), "");
}

TEST_F(MenuProgramTest, ShotOfTheMenuFrameShowsTheMenuOverTheDimmedPicture) {
  // A window the picture's own size, so that each picture pixel is one pixel of the shot.
  { std::ofstream(ini()) << "[video]\npanels = false\naspect = pixels\n[window]\nscale = 1\n"; }
  ASSERT_EQ(run({"--shot", "12", "plain.bmp"}), 0) << program_output(folder.file("err.txt"));
  ASSERT_EQ(run({"--shot", "12", "menu.bmp", "--menu", "12"}), 0) << program_output(folder.file("err.txt"));
  Pixels plain = load_bmp(folder.file("plain.bmp"));
  Pixels menu = load_bmp(folder.file("menu.bmp"));
  ASSERT_EQ(plain.w, 256);
  ASSERT_EQ(plain.h, 224);
  ASSERT_EQ(menu.w, 256);
  ASSERT_EQ(menu.h, 224);
  // Text row 1 holds nothing of the menu: there the picture is the game's divided by 16.
  int lit = 0;
  for (int y = 8; y < 16; y++) {
    for (int x = 0; x < 256; x++) {
      ASSERT_EQ(menu.at(x, y), (plain.at(x, y) >> 4) & 0x0F0F0F) << x << "," << y;
      lit += plain.at(x, y) != 0;
    }
  }
  EXPECT_GT(lit, 0);  // the game's picture is not black there, so the dimming shows
  // The selection bar behind RESUME on text row 3, right of its text.
  for (int y = 24; y < 32; y++)
    for (int x = 8 * 8; x < 256; x++) ASSERT_EQ(menu.at(x, y), 0x203070u) << x << "," << y;
  // The header in its colour (its pens at their levels) on row 0, nowhere on row 1.
  int header = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 256; x++) header += menu.at(x, y) == 0xF8D040;
  EXPECT_GT(header, 0);
}

TEST_F(MenuProgramTest, MessageBarShowsOverTheFramesAfterTheMessage) {
  { std::ofstream(ini()) << "[video]\npanels = false\naspect = pixels\n[window]\nscale = 1\n"; }
  // SAVE STATE chosen at frame 12 says "STATE 1 SAVED" (13 characters: from column 9) at that frame's end.
  ASSERT_EQ(run({"--shot", "14", "bar.bmp", "--menu", "12", "--menu-keys", "Down,Return"}), 0);
  Pixels bar = load_bmp(folder.file("bar.bmp"));
  ASSERT_EQ(bar.w, 256);
  for (int y = 214; y < 216; y++)
    for (int x = 0; x < 256; x++)
      ASSERT_EQ(bar.at(x, y) == 0x203070, x >= 64 && x < 184) << x << "," << y;
}

// In a folder that cannot be written the settings written as the menu closes
// are said with the folder as their cause, and its path, like every other
// file the program cannot keep there.
TEST_F(MenuProgramTest, SettingsThatCannotBeWrittenSayWhy) {
  ASSERT_EQ(platform_make_folder(folder.file("ro").c_str()), 1);
  ReadOnlyFolder read_only(folder.file("ro"));
  SKIP_UNLESS_READ_ONLY(read_only);
  std::vector<std::string> args = {built_program("vostrelan"), "--settings", folder.file("ro/vostrelan.ini"), "--hidden",
                                   "--frames", "8", "--menu", "5", "--menu-keys", "Escape", folder.file("fix")};
  ASSERT_EQ(spawn_wait(args, folder.path, folder.file("out.txt").c_str(), folder.file("err.txt").c_str()), 0);
  const std::string err = program_output(folder.file("err.txt"));
  char shown[1100];
  message_path(shown, sizeof shown, folder.file("ro").c_str());
  EXPECT_NE(err.find("vostrelan: SETTINGS NOT WRITTEN: FOLDER CANNOT BE WRITTEN: " + std::string(shown) +
                     ": the folder cannot be written\n"),
            std::string::npos)
      << err;
}

}  // namespace tests::menu_program_test
