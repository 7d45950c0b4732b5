// The drop window in the whole program: `--drop` and `--drop-shot` at the start
// with the fixture set. The program is copied into the test's own folder, so
// that its rom folder (beside it) and the search's other places are the test's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/message.h"
#include "tests/support/drop_fixture.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::romwindow_program_test {

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RomWindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL("zip");
    dir = temp_folder_make("vf_romwindow_program");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(drop_fixture_make(dir, host_tool("make-fixture-romset").c_str()), 1);
    set = dir / "set";
    ASSERT_NE(copy_built_program("vostrelan", (dir / "bin").string()), "");
    work = dir / "work";
    fs::create_directories(work);
  }
  void TearDown() override { temp_folder_remove(dir.string()); }

  // Runs the copied program in the work folder (or from) with its own settings file; err gets stderr.
  int run(std::vector<std::string> args, const fs::path& from = {}, const fs::path& ini = {}) {
    args.insert(args.begin(), {(dir / "bin" / ("vostrelan" VF_PROGRAM_SUFFIX)).string(), "--settings",
                               (ini.empty() ? dir / "vostrelan.ini" : ini).string()});
    int code = spawn_wait(args, (from.empty() ? work : from).string().c_str(), (dir / "out.txt").string().c_str(),
                          (dir / "err.txt").string().c_str());
    err = program_output((dir / "err.txt").string());
    return code;
  }

  fs::path dir, set, work;
  std::string err;
};

TEST_F(RomWindowProgram, AnIncompleteSetEndsWithTheLineAfterTheWindow) {
  EXPECT_EQ(run({"--hidden", "--frames", "1", "--drop", (set / "vostrelap.zip").string()}), 1);
  EXPECT_EQ(err,
            "vostrelan: the ROM set's window closed: tz2.bin, tz1.bin, tz11.bin, tz10.bin, tz9.bin, tz8.bin, tz7.bin, "
            "tz6.bin, tz16.bin, tz15.bin, tz13.bin, tz12.bin, tbp24s10.14k, 63s141.2e missing\n");
  EXPECT_FALSE(fs::exists(dir / "bin" / "rom"));
  // A file dropped under one of the set's names and refused is named as such.
  std::ofstream(dir / "tz2.bin") << "short";
  EXPECT_EQ(run({"--hidden", "--drop", (set / "vostrelap.zip").string() + "," + (dir / "tz2.bin").string()}), 1);
  EXPECT_EQ(err.substr(0, 70), "vostrelan: the ROM set's window closed: tz2.bin (wrong size), tz1.bin,");
}

TEST_F(RomWindowProgram, DroppedZipsAreFoundByTheNextStart) {
  fs::path shot = dir / "shot.bmp";
  EXPECT_EQ(run({"--drop-shot", shot.string(), "--hidden", "--frames", "1", "--drop",
                 (set / "vostrelap.zip").string() + "," + (set / "tzv.zip").string()}),
            0)
      << err;
  EXPECT_EQ(read_text(dir / "bin" / "rom" / "vostrelap.zip"), read_text(set / "vostrelap.zip"));
  EXPECT_EQ(read_text(dir / "bin" / "rom" / "tzv.zip"), read_text(set / "tzv.zip"));
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_EQ(run({"--hidden", "--frames", "1"}), 0) << err;
}

// The folder is kept as an absolute path, however it was named: the next start
// may come from another working folder.
TEST_F(RomWindowProgram, ADroppedFolderBecomesTheSettingAndNothingIsCopied) {
  for (const std::string& named : {set.string(), std::string("../set"), std::string("../work/../set/")}) {
    fs::remove(dir / "vostrelan.ini");
    EXPECT_EQ(run({"--hidden", "--frames", "1", "--drop", named}), 0) << err;
    std::string ini = read_text(dir / "vostrelan.ini");
    // Kept with the system's own separators.
    EXPECT_NE(ini.find("\nrom = " + fs::path(set).make_preferred().string() + "\n"), std::string::npos)
        << named << "\n" << ini;
    EXPECT_FALSE(fs::exists(dir / "bin" / "rom" / "vostrelap.zip"));
    // The next start finds the set through the setting, from another folder too.
    EXPECT_EQ(run({"--hidden", "--frames", "1"}, dir), 0) << err;
  }
}

// The window's screenshot is made whichever of --drop and --drop-shot comes
// first; asked for where the window never shows, it is no run that did what it
// was asked.
TEST_F(RomWindowProgram, DropShotIsMadeWhicheverOptionComesFirst) {
  const std::vector<std::string> orders[] = {{"--drop", "", "--drop-shot", "late.bmp"},
                                             {"--drop-shot", "early.bmp", "--drop", ""}};
  for (const std::vector<std::string>& order : orders) {
    std::vector<std::string> args = {"--hidden"};
    args.insert(args.end(), order.begin(), order.end());
    EXPECT_EQ(run(args), 1);  // the set is still incomplete
    EXPECT_TRUE(fs::exists(work / (order[0] == "--drop" ? "late.bmp" : "early.bmp"))) << err;
  }
  // A set found whole at the start shows no window: the screenshot is missed, and said so.
  EXPECT_EQ(run({"--hidden", "--frames", "1", "--drop", "", "--drop-shot", "none.bmp", set.string()}), 1);
  EXPECT_EQ(err, "vostrelan: no screenshot none.bmp: the ROM set's window was not shown\n");
  EXPECT_FALSE(fs::exists(work / "none.bmp"));
}

TEST_F(RomWindowProgram, WithoutDropAHeadlessRunShowsNoWindow) {
  // The window's screenshot without --drop would never be made: refused before anything opens.
  EXPECT_EQ(run({"--drop-shot", "none.bmp", "--frames", "1"}), 2);
  EXPECT_EQ(err.find("vostrelan: --drop-shot needs --drop"), 0u) << err;
  EXPECT_FALSE(fs::exists(work / "none.bmp"));
  EXPECT_FALSE(fs::exists(dir / "vostrelan.ini"));
  // The error box (on stderr without a display) comes at once.
  EXPECT_EQ(run({"--frames", "1"}), 1);
  EXPECT_NE(err.find("Looked for in:"), std::string::npos);
}

// A program kept in a folder it cannot write: the box at the start names the
// ROM set among what cannot be kept there; a set dropped on the window plays,
// and says why it cannot be kept (the zips not copied into rom, a dropped
// folder not written into the settings); the next start asks for it again.
TEST_F(RomWindowProgram, InAFolderThatCannotBeWrittenADroppedSetPlaysOnceAndSaysWhy) {
  const fs::path bin = dir / "bin";
  ReadOnlyFolder read_only(bin.string());
  SKIP_UNLESS_READ_ONLY(read_only);
  char shown[1100];
  message_path(shown, sizeof shown, bin.string().c_str());
  const std::string box = "The folder " + std::string(shown) +
                          " cannot be written:\nthe settings, save states, replays, recordings, high scores\nand a "
                          "ROM set dropped on its window\ncannot be kept there.\n";
  const std::string why = "vostrelan: ROM SET NOT KEPT: FOLDER CANNOT BE WRITTEN: " + std::string(shown) +
                          ": the folder cannot be written\n";
  const fs::path ini = bin / "vostrelan.ini";
  const std::string drops[] = {(set / "vostrelap.zip").string() + "," + (set / "tzv.zip").string(), set.string()};
  for (const std::string& drop : drops) {
    SCOPED_TRACE(drop);
    EXPECT_EQ(run({"--hidden", "--frames", "1", "--drop", drop, "--drop-shot", (dir / "shot.bmp").string()}, {}, ini), 0)
        << err;
    EXPECT_NE(err.find(box), std::string::npos) << err;
    EXPECT_NE(err.find(why), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dir / "shot.bmp"));
    EXPECT_FALSE(fs::exists(bin / "rom"));
    // Nothing was kept: the next start finds no set.
    EXPECT_EQ(run({"--hidden", "--frames", "1"}, {}, ini), 1);
    EXPECT_NE(err.find("The game's ROM set was not found"), std::string::npos) << err;
  }
}

}  // namespace

}  // namespace tests::romwindow_program_test
