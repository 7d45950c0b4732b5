// The whole program as a subprocess: SDL's dummy drivers, no display (message
// boxes fall back to stderr), a settings file and the fixture ROM set in a
// temporary folder that is also the working folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/romset.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "features/avi_writer.h"
#include "platform/platform.h"
#include "services/message.h"
#include "tests/support/avi_check.h"
#include "support/headless_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/small_disk.h"
#include "tests/support/spawn.h"

namespace tests::program_test {

namespace {

// A path as the program's messages write it (the system's separator).
std::string shown_path(const std::string& path) {
  char shown[2000];
  message_path(shown, sizeof shown, path.c_str());
  return shown;
}

namespace fs = std::filesystem;

const std::string BIN = VF_BINARY_DIR "/bin/";
const std::string PROGRAM = "vostrelan" VF_PROGRAM_SUFFIX;

struct PictureRect {
  int x, y, w, h;
};

struct RunResult {
  int code;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL(host_tool("make-fixture-romset").c_str());
    dir = temp_folder_make("vf-program");
    ASSERT_FALSE(dir.empty());
    ini = dir + "/vostrelan.ini";
  }
  void TearDown() override {
    if (!dir.empty()) {
      EXPECT_TRUE(temp_folder_remove(dir));
    }
  }

  // A shell command in the folder: the test's quick way to damage a ROM set.
  void sh(const std::string& cmd) { ASSERT_EQ(spawn_wait({"sh", "-c", cmd}, dir.c_str()), 0) << cmd; }
  void make_fixture(const std::string& where) {
    ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), where}, dir.c_str(), "/dev/null"), 0) << where;
  }

  RunResult run(std::vector<std::string> args, const std::string& program = BIN + PROGRAM) {
    SpawnedProcess p = start(args, program);
    const int code = spawn_finish(&p);
    return {code, program_output(dir + "/.stdout"), program_output(dir + "/.stderr")};
  }
#ifndef _WIN32
  // A run in which no file may hold more than file_limit bytes.
  RunResult run_on_full_disk(std::vector<std::string> args, rlim_t file_limit) {
    SpawnedProcess p;
    {
      FileSizeLimit full(file_limit);
      EXPECT_TRUE(full.active());
      p = start(args);
    }
    const int code = spawn_finish(&p);
    return {code, program_output(dir + "/.stdout"), program_output(dir + "/.stderr")};
  }
#endif

  // The run begun headless, not waited for: its stdout and stderr go to .stdout and .stderr.
  SpawnedProcess start(std::vector<std::string> args, const std::string& program = BIN + PROGRAM) {
    args.insert(args.begin(), program);
    return spawn_start(args, dir.c_str(), (dir + "/.stdout").c_str(), (dir + "/.stderr").c_str(), nullptr, true);
  }

  // The folder SDL reports for a program file: its real path's folder, with the separator.
  static std::string folder_of(const std::string& program) {
    std::error_code error;
    const fs::path real = fs::canonical(program, error);
    return error ? "" : real.parent_path().generic_string() + "/";
  }

  std::string dir, ini;
};

const char* const FAULT_LINE = "vostrelan: The program went where the translation has no code:\n";

// The 19 names broken over lines: the message box is as wide as its widest line.
const char* const ALL_MISSING =
    "rw04g.bin, rw03g.bin, rw05g.bin, tz2.bin, tz1.bin, tz11.bin,\n"
    "tz10.bin, tz9.bin, tz8.bin, tz7.bin, tz6.bin, tzv13.n4, tz16.bin,\n"
    "tz15.bin, tzv16.l4, tz13.bin, tz12.bin, tbp24s10.14k, 63s141.2e";

// The lines of the missing-set message that say what is missing: from the
// blank line after its first line to the next blank line.
std::vector<std::string> missing_lines(const std::string& err) {
  std::vector<std::string> lines;
  size_t at = err.find("\n\n");
  if (at != std::string::npos) at += 2;
  while (at != std::string::npos && at < err.size() && err[at] != '\n') {
    size_t end = err.find('\n', at);
    lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// ffprobe's line of the video stream's entries (its packets counted), in the order ffprobe gives them.
std::string probe_video(const std::string& path, const char* entries) {
  std::string out;
  spawn_capture({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                 std::string("stream=") + entries, "-of", "csv=p=0", path},
                &out);
  return out.substr(0, out.find('\n') == std::string::npos ? out.size() : out.find('\n') + 1);
}

}  // namespace

// A command line that cannot be done as written ends before the settings file
// is read or written, and before any file it names is read or made.
TEST_F(ProgramTest, CommandLinesEndingBeforeTheSettings) {
  { std::ofstream(dir + "/bad.inp") << "# a script\n50 p1 fe\n10 p1 fd\n60 p1 ff\n"; }
  { std::ofstream(dir + "/wide.inp") << "0 dsw1 df\n10 p1 100\n"; }
  { std::ofstream(dir + "/zero-byte.inp", std::ios::binary) << std::string("# a script\0\n10 p1 fe\n", 21); }
  const std::string frame_range = " is no frame number (0 to 2147483647)\n";
  const std::string update_test = "vostrelan: --update-test needs OWNER/NAME VERSION: ";
  const std::string repository = " is no OWNER/NAME (letters, digits, '.', '-' and '_' around one '/')\n";
  const std::string version = " is no version (MAJOR.MINOR.PATCH, a v before it allowed)\n";
  auto twice = [](const std::string& option) {
    return "vostrelan: " + option + " is given twice: the first one's file would not be made\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string err;
    int code;
    bool usage;  // the option list follows
  } cases[] = {
      {{"--accuracy", "MAME"}, "vostrelan: --accuracy needs mame|board: MAME is neither\n", 2, true},
      {{"--frames", "3", "--accuracy", "fast", "fix"}, "vostrelan: --accuracy needs mame|board: fast is neither\n", 2,
       true},
      {{"--inputs", "no-such-script.txt"}, "vostrelan: no input script no-such-script.txt\n", 2, false},
      {{"--inputs", "."}, "vostrelan: no input script .\n", 2, false},  // a folder is no script
      {{"--frames"}, "vostrelan: --frames needs N\n", 2, true},
      {{"--frames", "abc"}, "vostrelan: --frames needs N: abc" + frame_range, 2, true},
      {{"--frames", "-5"}, "vostrelan: --frames needs N: -5" + frame_range, 2, true},
      {{"--frames", "2147483648"}, "vostrelan: --frames needs N: 2147483648" + frame_range, 2, true},
      {{"--shot", "abc", "x.bmp"}, "vostrelan: --shot needs FRAME BMP: abc" + frame_range, 2, true},
      {{"--shot", "3"}, "vostrelan: --shot needs FRAME BMP\n", 2, true},
      {{"--save-state", "4x", "s.state"}, "vostrelan: --save-state needs FRAME FILE: 4x" + frame_range, 2, true},
      {{"--save-state", "4", "--hidden"}, "vostrelan: --save-state needs FRAME FILE\n", 2, true},
      {{"--menu", "1e3"}, "vostrelan: --menu needs FRAME: 1e3" + frame_range, 2, true},
      {{"--menu-keys", "Down,Nokey"}, "vostrelan: --menu-keys needs KEY,KEY,...: Nokey is no key name\n", 2, true},
      {{"--hidden", "--settings"}, "vostrelan: --settings needs FILE\n", 2, true},
      {{"--settings", ""}, "vostrelan: --settings needs FILE\n", 2, true},
      {{"--record", "--hidden", "fix"}, "vostrelan: --record needs AVI\n", 2, true},
      {{"--frames", "5", "--accuracy"}, "vostrelan: --accuracy needs mame|board\n", 2, true},
      {{"--load-state"}, "vostrelan: --load-state needs FILE\n", 2, true},
      {{"--update-test", "a/b"}, "vostrelan: --update-test needs OWNER/NAME VERSION\n", 2, true},
      {{"--update-test", "foobar", "1.0.0"}, update_test + "foobar" + repository, 2, true},
      {{"--update-test", "a/b/c", "1.0.0"}, update_test + "a/b/c" + repository, 2, true},
      {{"--update-test", "../../evil", "0.1.1"}, update_test + "../../evil" + repository, 2, true},
      {{"--update-test", "a/b c", "0.1.1"}, update_test + "a/b c" + repository, 2, true},
      {{"--update-test", "a/b", "x"}, update_test + "x" + version, 2, true},
      {{"--update-test", "a/b", "1.0"}, update_test + "1.0" + version, 2, true},
      {{"--update-test", "a/b", "v1..2"}, update_test + "v1..2" + version, 2, true},
      // A file asked for twice where a run makes one, or never made at all: refused, not left unmade.
      {{"--shot", "5", "a.bmp", "--shot", "9", "a.bmp"},
       "vostrelan: --shot names a.bmp twice: the later screenshot would replace the earlier\n", 2, true},
      {{"--shot", "1", "a1.bmp", "--shot", "2", "a2.bmp", "--shot", "3", "a3.bmp", "--shot", "4", "a4.bmp", "--shot",
        "5", "a5.bmp", "--shot", "6", "a6.bmp", "--shot", "7", "a7.bmp", "--shot", "8", "a8.bmp", "--shot", "9",
        "a9.bmp"},
       "vostrelan: --shot is given more than 8 times\n", 2, true},
      {{"--save-state", "5", "a.state", "--save-state", "9", "b.state"}, twice("--save-state"), 2, true},
      {{"--record", "a.avi", "--hidden", "--record", "b.avi"}, twice("--record"), 2, true},
      {{"--record-inputs", "rec.txt", "--record-inputs", "rec2.txt"}, twice("--record-inputs"), 2, true},
      {{"--drop-shot", "a.bmp", "--drop", "", "--drop-shot", "b.bmp"}, twice("--drop-shot"), 2, true},
      {{"--drop-shot", "a.bmp"},
       "vostrelan: --drop-shot needs --drop (the screenshot is taken after the scripted drops)\n", 2, true},
      {{"--record-inputs", "rec.txt", "--frames", "x"}, "vostrelan: --frames needs N: x" + frame_range, 2, true},
      {{"--inputs", "bad.inp", "--record-inputs", "rec.txt"},
       "vostrelan: bad.inp:3: frame 10 comes after frame 50 of line 2: lines go in frame order\n", 1, false},
      {{"--inputs", "wide.inp"}, "vostrelan: wide.inp:2: the value 100 is past ff\n", 1, false},
      {{"--inputs", "zero-byte.inp"}, "vostrelan: zero-byte.inp:1: a NUL byte at character 11 of the line\n", 1, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", ini};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.err.substr(c.err.size()).rfind("usage: vostrelan [options]", 0) == 0, c.usage) << r.err;
    if (!c.usage) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
    // The exit comes before the settings file would have been written, and before the record is made.
    EXPECT_FALSE(fs::exists(ini)) << c.err;
    EXPECT_FALSE(fs::exists((dir + "/rec.txt"))) << c.err;
  }
}

namespace {

// The usage: one line for each option, its values and what it does, in the
// same text for --help and after every refusal.
const char* const USAGE_OPTIONS[] = {
    "--settings FILE", "--inputs SCRIPT", "--menu FRAME", "--menu-keys KEY,KEY,...", "--hidden", "--record AVI",
    "--save-state FRAME FILE", "--drop PATH,PATH,...", "--drop-shot BMP", "--update-test OWNER/NAME VERSION",
    "--keep-replays", "--high-scores", "--load-state FILE", "--record-inputs FILE", "--accuracy mame|board",
    "--frames N", "--shot FRAME BMP", "--help"};

void expect_usage(const std::string& text) {
  const std::string first = "usage: vostrelan [options] [ROM set folder or zip]\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  std::istringstream lines(text.substr(first.size()));
  std::string line;
  size_t k = 0;
  for (; std::getline(lines, line); k++) {
    ASSERT_LT(k, std::size(USAGE_OPTIONS)) << line;
    // The option and its values, then at least two blanks and what it does.
    std::string left = "  " + std::string(USAGE_OPTIONS[k]) + "  ";
    EXPECT_EQ(line.substr(0, left.size()), left);
    EXPECT_TRUE(std::regex_match(line.substr(left.size()), std::regex(" *[a-z][^ ].*"))) << line;
    EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_EQ(k, std::size(USAGE_OPTIONS));
}

}  // namespace

// A word that begins with "--" and names no option is a typo, not a ROM-set
// path: the run would go on without what was asked for.
TEST_F(ProgramTest, UnknownOptionsAreRefusedWithTheUsage) {
  const std::vector<std::string> cases[] = {{"--frmaes", "10"}, {"--hlep"}, {"--frames", "3", "fix", "--"}};
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> args = {"--settings", ini};
    args.insert(args.end(), c.begin(), c.end());
    std::string word = c[c[0] == "--frames" ? 3 : 0];
    RunResult r = run(args);
    EXPECT_EQ(r.code, 2) << word;
    std::string first = "vostrelan: " + word + " is no option\n";
    EXPECT_EQ(r.err.substr(0, first.size()), first);
    expect_usage(r.err.substr(first.size()));
    EXPECT_FALSE(fs::exists(ini)) << word;
  }
}

// --help and -h are asked for the usage: on stdout, exit code 0, nothing read,
// written or opened (-h is no ROM-set path that would open the drop window).
TEST_F(ProgramTest, HelpPrintsTheUsageAndEndsWithExitCode0) {
  RunResult refused = run({"--settings", ini, "--frames"});
  const std::vector<std::string> cases[] = {{"--help"}, {"-h"}, {"--hidden", "-h", "fix"}, {"x", "--help", "--frames"}};
  for (const std::vector<std::string>& c : cases) {
    std::vector<std::string> args = {"--settings", ini};
    args.insert(args.end(), c.begin(), c.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << c[0];
    EXPECT_EQ(r.err, "") << c[0];
    expect_usage(r.out);
    EXPECT_EQ("vostrelan: --frames needs N\n" + r.out, refused.err);
    EXPECT_FALSE(fs::exists(ini)) << c[0];
  }
}

TEST_F(ProgramTest, MissingRomSetListsTheFilesAndWhereItLooked) {
  std::string bin = folder_of(BIN + PROGRAM);
  bool build_bin = bin.size() >= 10 && bin.compare(bin.size() - 10, 10, "build/bin/") == 0;
  // The places as the system names them, with its own separators.
  std::string places = "  " + shown_path(bin) + ".\n  " + shown_path(bin) + "rom\n" +
                       (build_bin ? "  " + shown_path(bin + "../../rom") + "\n" : "") + "  .\n  rom\n";
  struct Case {
    std::vector<std::string> args;
    std::string first;  // the positional path tried first
  } cases[] = {
      {{"--hidden"}, ""},
      {{"--hidden", "a", "b"}, "  b\n"},  // the last positional path wins
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", ini};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args);
    EXPECT_EQ(r.code, 1) << c.first;
    std::string expected = "vostrelan: The game's ROM set was not found: MAME's vostrelap.zip and its parent tzv.zip.\n\n"
                           "Missing: " + std::string(ALL_MISSING) + "\n\nLooked for in:\n" + c.first + places +
                           "\nPut them beside the program or in its rom folder, or name the folder or zip in "
                           "vostrelan.ini ([files] rom).\n";
    EXPECT_EQ(r.err, expected);
  }
  // A missing settings file was written from the defaults, without a warning.
  EXPECT_NE(slurp(ini).find("[game]"), std::string::npos);
}

// A file of the set's that is there but refused is named as such, and the list
// of missing files is no wider than the message's first line.
TEST_F(ProgramTest, RefusedRomFilesAreMarkedInTheMissingList) {
  make_fixture("fix");
  sh("cp -r fix/loose bad && rm bad/tz2.bin && printf x >> bad/tz1.bin && printf 'x' | dd of=bad/rw04g.bin bs=1 "
     "seek=100 conv=notrunc 2>/dev/null");
  RunResult r = run({"--settings", ini, "--hidden", "bad"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(missing_lines(r.err), (std::vector<std::string>{"Missing from vostrelap.zip: rw04g.bin (wrong CRC-32)",
                                                            "Missing from tzv.zip: tz2.bin, tz1.bin (wrong size)"}))
      << r.err;
  sh("rm -r bad");
  r = run({"--settings", ini, "--hidden"});
  const size_t first =
      std::string("The game's ROM set was not found: MAME's vostrelap.zip and its parent tzv.zip.").size();
  std::vector<std::string> lines = missing_lines(r.err);
  EXPECT_EQ(lines.size(), 3u) << r.err;
  for (const std::string& line : lines) EXPECT_LE(line.size(), first) << line;
}

// A zip of the set's that is there but cannot be read is named in the list,
// not only its files as missing.
TEST_F(ProgramTest, UnreadableZipsAreMarkedInTheMissingList) {
  make_fixture("fix");
  struct Case {
    const char* what;
    const char* make;  // makes bad/vostrelap.zip
  } cases[] = {
      {"cut short", "head -c $(($(stat -c %s fix/vostrelap.zip) / 2)) fix/vostrelap.zip > bad/vostrelap.zip"},
      {"not a zip at all", "yes 'no zip here' | head -c 20000 > bad/vostrelap.zip"},
      {"empty", ": > bad/vostrelap.zip"},
  };
  for (const Case& c : cases) {
    sh(std::string("rm -rf bad && mkdir bad && cp fix/tzv.zip bad/ && ") + c.make);
    RunResult r = run({"--settings", ini, "--hidden", "bad"});
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(missing_lines(r.err),
              (std::vector<std::string>{"Not a readable zip: vostrelap.zip",
                                        "Missing from vostrelap.zip: rw04g.bin, rw03g.bin, rw05g.bin,",
                                        "tzv13.n4, tzv16.l4"}))
        << c.what << "\n" << r.err;
  }
  // A zip that is not there is no unreadable zip.
  sh("rm bad/vostrelap.zip");
  RunResult r = run({"--settings", ini, "--hidden", "bad"});
  EXPECT_EQ(missing_lines(r.err), (std::vector<std::string>{"Missing from vostrelap.zip: rw04g.bin, rw03g.bin, "
                                                            "rw05g.bin,",
                                                            "tzv13.n4, tzv16.l4"}))
      << r.err;
  // Nor is one when nothing of the set was found: the whole list, the zip first.
  sh("rm bad/tzv.zip && : > bad/vostrelap.zip");
  r = run({"--settings", ini, "--hidden", "bad"});
  std::vector<std::string> lines = missing_lines(r.err);
  ASSERT_FALSE(lines.empty()) << r.err;
  EXPECT_EQ(lines[0], "Missing: vostrelap.zip (not a readable zip), rw04g.bin, rw03g.bin,");
}

// Part of the set found: the message says the set is incomplete, how much of it
// was found, and which zip each missing file belongs in.
TEST_F(ProgramTest, APartlyFoundSetIsIncompleteAndEachMissingFileNamesItsZip) {
  make_fixture("fix");
  struct Case {
    const char* change;  // made to a copy of the loose files
    std::string found;
    std::vector<std::string> missing;
  } cases[] = {
      {"rm part/rw05g.bin", "18 of its 19", {"Missing from vostrelap.zip: rw05g.bin"}},
      {"head -c 100 fix/loose/tz9.bin > part/tz9.bin", "18 of its 19",
       {"Missing from tzv.zip: tz9.bin (wrong size)"}},
      {"rm part/tzv13.n4 part/tz2.bin part/63s141.2e", "16 of its 19",
       {"Missing from vostrelap.zip: tzv13.n4", "Missing from tzv.zip: tz2.bin, 63s141.2e"}},
  };
  for (const Case& c : cases) {
    sh(std::string("rm -rf part && cp -r fix/loose part && ") + c.change);
    RunResult r = run({"--settings", ini, "--hidden", "part"});
    EXPECT_EQ(r.code, 1) << c.change;
    std::string first = "vostrelan: The game's ROM set is incomplete: " + c.found + " files were found.\n\n";
    EXPECT_EQ(r.err.substr(0, first.size()), first) << c.change;
    EXPECT_EQ(missing_lines(r.err), c.missing) << c.change << "\n" << r.err;
    EXPECT_NE(r.err.find("\n\nLooked for in:\n  part\n"), std::string::npos) << r.err;
  }
}

TEST_F(ProgramTest, RejectedSettingsLinesAreReportedAndTheRunGoesOn) {
  make_fixture("fix");
  { std::ofstream(ini) << "[game]\nbogus = 1\n[window]\nscale = 9\nscale = 1\n"; }
  RunResult r = run({"--settings", ini, "--frames", "3", "--hidden", "fix"});
  EXPECT_EQ(r.code, 0);
  // Each line said with what is wrong with it, and the setting whose value was refused named.
  std::string warning = "vostrelan: " + shown_path(ini) +
                        ":\nline 2: not a setting.\nscale (line 4): a value it cannot take, so it keeps its default.\n"
                        "The file is left as it is.\n";
  EXPECT_EQ(r.err.substr(0, warning.size()), warning) << r.err;
  EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+ frames in [0-9]+\\.[0-9]{3} s\n"))) << r.out;
  // A folder named as the settings file can never be written: said at the start, and the run goes on.
  sh("mkdir folder.ini");
  r = run({"--settings", dir + "/folder.ini", "--frames", "3", "--hidden", "fix"});
  EXPECT_EQ(r.code, 0);
  warning = "vostrelan: SETTINGS NOT WRITTEN: A FOLDER HAS THAT NAME\n" + shown_path(dir + "/folder.ini") + ": " +
            std::strerror(EISDIR) + ".\nEvery setting keeps its default, and a change made in the menu is not kept.\n";
  EXPECT_EQ(r.err.substr(0, warning.size()), warning) << r.err;
  // A settings file in a folder that is not there: the cause, as the menu's bar says it.
  r = run({"--settings", dir + "/no/such/x.ini", "--frames", "3", "--hidden", "fix"});
  EXPECT_EQ(r.code, 0);
  warning = "vostrelan: SETTINGS NOT WRITTEN: NO SUCH FOLDER\n" + shown_path(dir + "/no/such/x.ini") + ": " +
            std::strerror(ENOENT) + ".\nEvery setting keeps its default, and a change made in the menu is not kept.\n";
  EXPECT_EQ(r.err.substr(0, warning.size()), warning) << r.err;
  // A file that is no text at all: its first lines named, what is wrong with them said, the file kept as it was.
  std::string binary;
  for (int k = 0; k < 4000; k++) binary += static_cast<char>((k * 7919) % 251 == 10 ? 0 : (k * 7919) % 251);
  for (int k = 1; k <= 12; k++) binary[static_cast<size_t>(k) * 300] = '\n';
  { std::ofstream(ini, std::ios::binary) << binary; }
  r = run({"--settings", ini, "--frames", "3", "--hidden", "fix"});
  EXPECT_EQ(r.code, 0);
  warning = "vostrelan: " + shown_path(ini) +
            ":\nline 1, line 2, line 3, line 4, line 5 and 8 more: not a setting.\nThe file is left as it is.\n";
  EXPECT_EQ(r.err.substr(0, warning.size()), warning) << r.err;
  EXPECT_EQ(slurp(ini), binary);
}

// The program kept in a folder it cannot write says so once at its start (a
// box; on stderr where no box can be shown), with where to keep it, whether or
// not its settings file is there, and plays on; a state it then cannot save
// names the folder as the cause, not a missing file.
TEST_F(ProgramTest, AFolderThatCannotBeWrittenIsSaidAtTheStart) {
  make_fixture("fix");
  const std::string box = "vostrelan: The folder " + shown_path(dir + "/ro") +
                          " cannot be written:\nthe settings, save states, replays, recordings and high scores\n"
                          "cannot be kept there.\n\nKeep the program in a folder of your own that you can write\n"
                          "(not in Program Files).\n";
  for (bool with_settings : {false, true}) {
    sh("rm -rf ro && mkdir ro");
    if (with_settings) sh("printf '[game]\\n' > ro/vostrelan.ini");
    ReadOnlyFolder read_only(dir + "/ro");
    SKIP_UNLESS_READ_ONLY(read_only);
    RunResult r = run({"--settings", dir + "/ro/vostrelan.ini", "--hidden", "--frames", "3", "--save-state", "2",
                       dir + "/ro/x.state", "fix"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, box + "vostrelan: STATE NOT SAVED: FOLDER CANNOT BE WRITTEN: " + shown_path(dir + "/ro") +
                         ": the folder cannot be written\n")
        << with_settings;
    EXPECT_NE(r.out.find("3 frames in "), std::string::npos) << r.out;
  }
}

TEST_F(ProgramTest, FixtureFoundFromEachCandidatePlace) {
  make_fixture("fix");
  ASSERT_NE(copy_built_program("vostrelan", dir + "/prog"), "");
  ASSERT_NE(copy_built_program("vostrelan", dir + "/x/BUILD/bin"), "");
  sh("mkdir -p prog/rom x/rom rom2 && cp fix/*.zip prog/rom/ && cp fix/loose/* rom2/");
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string settings_rom;
    const char* setup;
  } cases[] = {
      {"a folder of zips", BIN + PROGRAM, {"fix"}, "", ""},
      {"a folder of loose files", BIN + PROGRAM, {"fix/loose"}, "", ""},
      {"the rom setting", BIN + PROGRAM, {}, dir + "/rom2", ""},
      {"the program's rom folder", dir + "/prog/" + PROGRAM, {}, "", ""},
      {"beside the program", dir + "/prog/" + PROGRAM, {}, "", "mv prog/rom/*.zip prog/"},
      {"../../rom of build/bin in capitals", dir + "/x/BUILD/bin/" + PROGRAM, {}, "", "cp fix/*.zip x/rom/"},
      {"the working folder", dir + "/prog/" + PROGRAM, {}, "", "rm prog/*.zip; cp fix/*.zip ."},
  };
  for (const Case& c : cases) {
    if (c.setup[0]) sh(c.setup);
    { std::ofstream(ini) << "[files]\nrom = " << c.settings_rom << "\n"; }
    std::vector<std::string> args = {"--settings", ini, "--frames", "2", "--hidden"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args, c.program);
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err.find("ROM set was not found"), std::string::npos) << c.what;
    // The run ends at the frame limit, or earlier where the translation has no routine.
    EXPECT_TRUE(r.err.empty() || r.err.find(FAULT_LINE) == 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]+ frames in [0-9]+\\.[0-9]{3} s\n"))) << c.what << r.out;
  }
  // The set's zip named alone, as the missing-set message advises: its parent is found beside it.
  sh("rm -f *.zip");
  RunResult r = run({"--settings", ini, "--frames", "2", "--hidden", "fix/vostrelap.zip"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("ROM set was not found"), std::string::npos) << r.err;
  // Alone in its folder it is not the whole set: the parent's files are missing, and both places were looked in.
  sh("mkdir own && cp fix/vostrelap.zip own/");
  r = run({"--settings", ini, "--hidden", "own/vostrelap.zip"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Missing from tzv.zip: " + std::string(rom_file_table[3].name)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Looked for in:\n  " + shown_path("own/vostrelap.zip") + "\n  own\n"), std::string::npos)
      << r.err;
}

TEST_F(ProgramTest, RecordInputsWritesTheHeaderOfEachBoardStart) {
  make_fixture("fix");
  struct Case {
    std::vector<std::string> args;
    const char* header;
  } cases[] = {
      {{}, "# vostrelan --record-inputs (MAME mode)\n0 dsw1 df\n0 dsw2 fb\n"},
      {{"--accuracy", "board"}, "# vostrelan --record-inputs (board mode)\n0 dsw1 df\n0 dsw2 fb\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", ini, "--hidden", "--frames", "2", "--record-inputs", "rec.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("fix");
    RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir + "/rec.txt").substr(0, std::string(c.header).size()), c.header);
  }
}

TEST_F(ProgramTest, LoadStateMakesTheFirstBoardStartBeginAtItsPc) {
  make_fixture("fix");
  // A state of the fixture board, resuming at a PC of its own, 50 frames in.
  romset_clear(&rom_set);
  romset_load_path(&rom_set, (dir + "/fix").c_str());
  ASSERT_EQ(romset_missing(&rom_set, nullptr, 0), 0);
  RomRegions regions;
  romset_regions(&regions, &rom_set);
  board_reset(&regions);
  main_board.accuracy = ACCURACY_MAME;
  sound_reset(regions.sound, 1);
  m6809_init(nullptr);
  M6809Snapshot snap;
  m6809_state_save(&snap);
  snap.frame = 50;
  snap.frame_boundary = M6809_VBLANK_CYCLE + 50ull * M6809_CYCLES_PER_FRAME;
  snap.cycles = snap.frame_boundary - 1000;
  m6809_state_load(&snap);
  sound_sync(snap.cycles * 2);  // the sound side where it stands at that time
  std::vector<uint8_t> image(savestate_size());
  savestate_save(image.data(), 0x2000);
  const char* reason = savestate_validate(image.data(), image.size());
  ASSERT_EQ(reason, nullptr) << std::string(reason ? reason : "");
  { std::ofstream(dir + "/good.state", std::ios::binary).write(reinterpret_cast<char*>(image.data()), image.size()); }
  image[0] = 'X';
  { std::ofstream(dir + "/bad.state", std::ios::binary).write(reinterpret_cast<char*>(image.data()), image.size()); }

  // A run from the reset vector: what the failed loads must be followed by.
  RunResult plain = run({"--settings", ini, "--hidden", "--frames", "3", "fix"});
  struct Case {
    const char* file;
    std::string err;
    int code;
  } cases[] = {
      // 0x2000 is never code: the run ends at once with the fault report at the
      // state's PC, and not as a run that did what it was asked.
      {"good.state", std::string("vostrelan: STATE LOADED\n") + FAULT_LINE +
                         "an address the static analysis did not find at 2000 (bank 0)\n",
       3},
      // A refused state ends the run before its first frame.
      {"bad.state", "vostrelan: NOT A SAVE STATE\n", 1},
      {"none.state", "vostrelan: NO STATE FILE: none.state: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    RunResult r = run({"--settings", ini, "--hidden", "--frames", "3", "--load-state", c.file, "fix"});
    EXPECT_EQ(r.code, c.code) << c.file;
    EXPECT_EQ(r.err, c.err);
    // A refused state never began the run; a faulted run still ends with the stop sequence.
    EXPECT_EQ(r.out.find(" frames in ") != std::string::npos, c.code != 1) << c.file << r.out;
  }
}

TEST_F(ProgramTest, ShotWritesTheWholeWindowAndEndsTheRun) {
  make_fixture("fix");
  struct Case {
    const char* settings;
    int w, h;
    PictureRect picture;
    int panel_y, panel_w, panel_h, right_panel_x;  // the side panels at x (picture.x - panel_w) / 2 and right_panel_x
  } cases[] = {
      // scale 3 with the panels' room: a 16:9 window, the picture 4:3 in its middle, the panels beside it
      {"", 1195, 672, {149, 0, 896, 672}, 50, 127, 571, 1056},
      {"[video]\npanels = false\naspect = pixels\n[window]\nscale = 1\n", 256, 224, {0, 0, 256, 224}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    { std::ofstream(ini) << c.settings; }
    RunResult r = run({"--settings", ini, "--shot", "1", "s.bmp", "fix"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("1 frames in [0-9]+\\.[0-9]{3} s\n"))) << r.out;
    std::string line;
    ASSERT_EQ(spawn_capture({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", "s.bmp"},
                            &line, dir.c_str()),
              0);
    EXPECT_EQ(line, std::to_string(c.w) + "," + std::to_string(c.h) + "\n");
    sh("ffmpeg -v error -y -i s.bmp -f rawvideo -pix_fmt rgb24 s.rgb");
    std::string rgb = slurp(dir + "/s.rgb");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(c.w) * c.h * 3);
    // Outside the picture's and the panels' rectangles the window is black.
    int left_panel_x = (c.picture.x - c.panel_w) / 2;
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        bool inside = x >= c.picture.x && x < c.picture.x + c.picture.w && y >= c.picture.y &&
                      y < c.picture.y + c.picture.h;
        bool panel = y >= c.panel_y && y < c.panel_y + c.panel_h &&
                     ((x >= left_panel_x && x < left_panel_x + c.panel_w) ||
                      (x >= c.right_panel_x && x < c.right_panel_x + c.panel_w));
        if (inside || panel) continue;
        size_t at = (static_cast<size_t>(y) * c.w + x) * 3;
        ASSERT_EQ(rgb.substr(at, 3), std::string(3, '\0')) << x << "," << y;
      }
  }
}

// --shot given again and again: each screenshot at its own frame, whatever the
// order of the options, the run ending with the last one.
TEST_F(ProgramTest, EveryScreenshotAskedForIsMadeWhateverTheOrder) {
  make_fixture("fix");
  const std::vector<std::string> orders[] = {{"--shot", "2", "a.bmp", "--shot", "4", "b.bmp"},
                                             {"--shot", "4", "b.bmp", "--shot", "2", "a.bmp"},
                                             {"--shot", "4", "b.bmp", "--shot", "4", "c.bmp", "--shot", "2", "a.bmp"}};
  for (const std::vector<std::string>& order : orders) {
    sh("rm -f a.bmp b.bmp c.bmp");
    std::vector<std::string> args = {"--settings", ini};
    args.insert(args.end(), order.begin(), order.end());
    args.push_back("fix");
    RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("4 frames in [0-9]+\\.[0-9]{3} s\n"))) << r.out;
    for (size_t k = 2; k < order.size(); k += 3) {
      std::string shot = slurp(dir + "/" + order[k]);
      EXPECT_EQ(shot.substr(0, 2), "BM") << order[k];
      EXPECT_GT(shot.size(), 1195u * 672u * 3u) << order[k];  // the whole window
    }
  }
}

// The script drives the inputs and RAM of a headless run; the record of that
// run logs what the script set, and read back as a script it sets the same.
TEST_F(ProgramTest, InputScriptDrivesTheRunAndItsRecordReadsBack) {
  make_fixture("fix");
  {
    std::ofstream s(dir + "/script.inp");
    s << "# a script\n0 dsw1 5f\n2 p1 fe\n3 system fd\n3 m0100 42\n4 p1 ff\n";
  }
  RunResult r = run({"--settings", ini, "--hidden", "--frames", "6", "--inputs", "script.inp", "--record-inputs",
                     "rec.inp", "fix"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(dir + "/rec.inp"),
            "# vostrelan --record-inputs (MAME mode)\n0 dsw1 5f\n0 dsw2 fb\n"
            "2 p1 fe\n3 m0100 42\n3 system fd\n4 p1 ff\n");
  r = run({"--settings", ini, "--hidden", "--frames", "6", "--inputs", "rec.inp", "--record-inputs", "again.inp",
           "fix"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(slurp(dir + "/again.inp"), slurp(dir + "/rec.inp"));
}

// A state saved at frame 4 and loaded goes on to the same board at frame 8 as the run that never stopped.
TEST_F(ProgramTest, SaveStateThenLoadStateGivesTheSameBoard) {
  make_fixture("fix");
  auto save_run = [&](const char* frame, const char* path, std::vector<std::string> extra, int code = 0) {
    std::vector<std::string> args = {"--settings", ini, "--hidden", "--frames", "10", "--save-state", frame, path};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("fix");
    RunResult r = run(args);
    EXPECT_EQ(r.code, code) << r.err;
    return r;
  };
  RunResult whole = save_run("8", "whole.state", {});
  EXPECT_NE(whole.err.find("vostrelan: STATE SAVED\n"), std::string::npos) << whole.err;
  save_run("4", "mid.state", {});
  save_run("8", "resumed.state", {"--load-state", "mid.state"});
  std::string a = slurp(dir + "/whole.state"), b = slurp(dir + "/resumed.state");
  ASSERT_EQ(a.size(), savestate_size());
  romset_clear(&rom_set);  // the image names the ROM set it was taken with
  romset_load_path(&rom_set, (dir + "/fix").c_str());
  RomRegions regions;
  romset_regions(&regions, &rom_set);
  board_reset(&regions);
  main_board.accuracy = ACCURACY_MAME;
  const char* reason = savestate_validate(reinterpret_cast<const uint8_t*>(a.data()), a.size());
  EXPECT_EQ(reason, nullptr) << std::string(reason ? reason : "");
  EXPECT_TRUE(a == b);
  EXPECT_NE(a, slurp(dir + "/mid.state"));
  // A path that cannot be written: the message, and the run goes on to its end, then exit code 1.
  RunResult bad = save_run("4", "no/such/folder/x.state", {}, 1);
  EXPECT_NE(bad.err.find("vostrelan: STATE NOT SAVED: NO SUCH FOLDER: " + shown_path("no/such/folder/x.state") +
                         ": No such file or directory\n"),
            std::string::npos)
      << bad.err;
  EXPECT_NE(bad.out.find("10 frames"), std::string::npos) << bad.out;
}

// A run that ends at a frame (its screenshot, its frame limit) still makes the
// state asked for that frame, the same state a run that goes on saves there.
TEST_F(ProgramTest, StateSavedAtTheFrameTheRunEndsOn) {
  make_fixture("fix");
  RunResult longer = run({"--settings", ini, "--hidden", "--frames", "6", "--save-state", "3", "go-on.state", "fix"});
  ASSERT_EQ(longer.code, 0) << longer.err;
  const std::vector<std::string> endings[] = {{"--shot", "3", "s.bmp"}, {"--frames", "3"}};
  for (const std::vector<std::string>& ending : endings) {
    std::remove((dir + "/end.state").c_str());
    std::vector<std::string> args = {"--settings", ini, "--hidden", "--save-state", "3", "end.state"};
    args.insert(args.end(), ending.begin(), ending.end());
    args.push_back("fix");
    RunResult r = run(args);
    EXPECT_EQ(r.code, 0) << ending[0] << "\n" << r.err;
    EXPECT_EQ(r.err, "vostrelan: STATE SAVED\n");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("3 frames in [0-9]+\\.[0-9]{3} s\n"))) << r.out;
    std::string state = slurp(dir + "/end.state");
    EXPECT_EQ(state.size(), savestate_size()) << ending[0];
    EXPECT_TRUE(state == slurp(dir + "/go-on.state")) << ending[0];
  }
}

// A file the command line asked for that could not be made is said on stderr
// and ends the run with exit code 1.
TEST_F(ProgramTest, FilesAskedForButNotMadeEndWithExitCode1) {
  make_fixture("fix");
  const std::string LONG_NAME(300, 'n'), TOO_LONG = std::strerror(ENAMETOOLONG);
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool ran;  // the frames ran (the timing line was written)
  } cases[] = {
      {{"--shot", "1", "no/such/s.bmp"},
       "vostrelan: SCREENSHOT NOT WRITTEN: NO SUCH FOLDER: " + shown_path("no/such/s.bmp") +
           ": No such file or directory\n",
       true},
      {{"--frames", "2", "--shot", "5", "s.bmp"}, "vostrelan: no screenshot s.bmp: the run ended at frame 2\n", true},
      {{"--frames", "3", "--shot", "5", "s.bmp", "--shot", "1", "early.bmp"},
       "vostrelan: no screenshot s.bmp: the run ended at frame 3\n", true},
      {{"--frames", "2", "--record", "no/such/r.avi"},
       "vostrelan: RECORDING NOT STARTED: NO SUCH FOLDER: " + shown_path("no/such/r.avi") +
           ": No such file or directory\n",
       false},
      {{"--frames", "2", "--save-state", "5", "x.state"}, "vostrelan: no state x.state: the run ended at frame 2\n",
       true},
      {{"--frames", "2", "--save-state", "1", "no/such/x.state"},
       "vostrelan: STATE NOT SAVED: NO SUCH FOLDER: " + shown_path("no/such/x.state") + ": No such file or directory\n",
       true},
      {{"--frames", "2", "--record-inputs", "/dev/full"},
       "vostrelan: INPUTS NOT RECORDED: DISK FULL: " + shown_path("/dev/full") + ": " + std::strerror(ENOSPC) + "\n",
       true},
      {{"--frames", "2", "--record-inputs", "no/such/r.txt"},
       "vostrelan: INPUTS NOT RECORDED: NO SUCH FOLDER: " + shown_path("no/such/r.txt") +
           ": No such file or directory\n",
       false},
      // A name longer than any file system takes is called so, never a missing folder.
      {{"--frames", "2", "--record", LONG_NAME + ".avi"},
       "vostrelan: RECORDING NOT STARTED: NAME TOO LONG: " + LONG_NAME + ".avi: " + TOO_LONG + "\n", false},
      {{"--frames", "2", "--save-state", "1", LONG_NAME + ".state"},
       "vostrelan: STATE NOT SAVED: NAME TOO LONG: " + LONG_NAME + ".state: " + TOO_LONG + "\n", true},
      {{"--frames", "2", "--load-state", LONG_NAME + ".state"},
       "vostrelan: STATE NOT LOADED: NAME TOO LONG: " + LONG_NAME + ".state: " + TOO_LONG + "\n", false},
      {{"--frames", "2", "--record-inputs", LONG_NAME + ".txt"},
       "vostrelan: INPUTS NOT RECORDED: NAME TOO LONG: " + LONG_NAME + ".txt: " + TOO_LONG + "\n", false},
      {{"--shot", "1", LONG_NAME + ".bmp"},
       "vostrelan: SCREENSHOT NOT WRITTEN: NAME TOO LONG: " + LONG_NAME + ".bmp: " + TOO_LONG + "\n", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", ini, "--hidden"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("fix");
    RunResult r = run(args);
    EXPECT_EQ(r.code, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out.find(" frames in ") != std::string::npos, c.ran) << c.err << r.out;
  }
  EXPECT_FALSE(fs::exists(dir + "/s.bmp"));
  EXPECT_FALSE(fs::exists(dir + "/x.state"));
}

// A recording on a full disk stops at the first write that fails, with its
// message, and leaves a file whose headers count the frames it holds.
#ifndef _WIN32  // Windows has no limit on a process's file size to stand in for a full disk.
TEST_F(ProgramTest, RecordingOnAFullDiskStopsWithTheFramesItHolds) {
  make_fixture("fix");
  RunResult r =
      run_on_full_disk({"--settings", ini, "--hidden", "--frames", "30", "--record", "r.avi", "fix"}, 2000000);
  EXPECT_EQ(r.code, 1);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m,
                               std::regex("vostrelan: recording into r\\.avi\n"
                                          "vostrelan: RECORDING STOPPED: FILE TOO LARGE: r\\.avi: File too large\n"
                                          "vostrelan: r\\.avi recorded: ([0-9]+) frames \\([0-9]+\\.[0-9] s\\)\n")))
      << r.err;
  int frames = std::stoi(m[1]);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 30);
  EXPECT_NE(r.out.find("30 frames in "), std::string::npos) << "the run goes on: " << r.out;
  EXPECT_EQ(probe_video(dir + "/r.avi", "nb_frames,nb_read_packets"),
            std::to_string(frames) + "," + std::to_string(frames) + "\n");
}

// On a full disk each file the run makes says so with its path and the
// system's reason, and nothing is left under its name or its temporary name.
TEST_F(ProgramTest, AFullDiskLeavesNoFileHalfWrittenAndSaysWhy) {
  make_fixture("fix");
  RunResult made = run({"--settings", ini, "--hidden", "--frames", "3", "--save-state", "2", "start.state", "fix"});
  ASSERT_EQ(made.code, 0) << made.err;
  const rlim_t limit = 100000;  // the settings file fits; a state, a screenshot and a replay's state do not
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string line;  // a regular expression of the stderr line
    std::string gone;  // the file that must not be there, nor its temporary
  } cases[] = {
      {"a state", {"--frames", "3", "--save-state", "1", "x.state"},
       "vostrelan: STATE NOT SAVED: FILE TOO LARGE: x\\.state: File too large", "x.state"},
      {"a screenshot", {"--shot", "1", "s.bmp"}, "vostrelan: SCREENSHOT NOT WRITTEN: FILE TOO LARGE: s\\.bmp: File too large",
       "s.bmp"},
      {"a replay", {"--frames", "6", "--load-state", "start.state"},
       "vostrelan: REPLAY NOT RECORDED: FILE TOO LARGE: " + dir + "/replays/[0-9]{8}-[0-9]{6}-mame\\.state: File too large", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--settings", ini, "--hidden"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("fix");
    RunResult r = run_on_full_disk(args, limit);
    EXPECT_TRUE(std::regex_search(r.err, std::regex("(^|\n)" + c.line + "\n"))) << c.what << "\n" << r.err;
    if (!c.gone.empty()) {
      EXPECT_FALSE(fs::exists(dir + "/" + c.gone)) << c.what;
      EXPECT_FALSE(fs::exists(dir + "/" + c.gone + ".tmp")) << c.what;
    }
    EXPECT_TRUE(!fs::exists(dir + "/replays") || fs::is_empty(dir + "/replays")) << c.what;
  }
}
#endif

// A recording onto a disk that fills names the full disk as its cause, on
// Windows too, where the C library tells some of the system's errors as EINVAL.
TEST_F(ProgramTest, RecordingOntoADiskThatFillsSaysTheDiskIsFull) {
  make_fixture("fix");
  const std::string small = dir + "/small";
  ASSERT_TRUE(fs::create_directory(small));
  SmallDisk disk(small, "1m");  // the headers and a few frames
  SKIP_UNLESS_SMALL_DISK(disk);
  RunResult r = run({"--settings", ini, "--hidden", "--frames", "30", "--record", small + "/r.avi", "fix"});
  EXPECT_EQ(r.code, 1);
  std::smatch m;
  EXPECT_TRUE(std::regex_search(r.err, m,
                                std::regex("\nvostrelan: RECORDING STOPPED: DISK FULL: [^\n]*r\\.avi: "
                                           "No space left on device\nvostrelan: r\\.avi recorded: ([0-9]+) frames")))
      << r.err;
  if (m.size() > 1) {
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_LT(std::stoi(m[1]), 30);
  }
}

// The run's exit code, waited for up to a limit that only a run that never
// ends reaches: such a run is killed and gives -2.
int finish_within(SpawnedProcess* run, int seconds) {
  int code = -1;
  for (int k = 0; k < seconds * 20; k++) {
    if (spawn_ended(run, &code)) return code;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  spawn_kill(run);
  return -2;
}

// A recording asked for at a path written as the other system writes paths,
// or in a working folder that cannot be written: the start says why it was not
// begun and the run ends, where a walk up the path's folders once went on forever.
TEST_F(ProgramTest, ARecordingPathOfAnyShapeEndsTheRunWithItsCause) {
  make_fixture("fix");
  const std::string fixture = dir + "/fix", read_only = dir + "/ro";
  ASSERT_TRUE(fs::create_directory(read_only));
  struct Case {
    const char* path;
    std::string folder;  // the working folder
    std::string line;    // a regular expression of the stderr line
  } cases[] = {
#ifdef _WIN32
      // The root of the working folder's drive is asked last: whether it can be written is the machine's.
      {"\\a\\b/c.avi", dir,
       "vostrelan: RECORDING NOT STARTED: (NO SUCH FOLDER: \\\\a\\\\b\\\\c\\.avi: No such file or directory|"
       "FOLDER CANNOT BE WRITTEN: \\\\: the folder cannot be written)"},
#else
      {"\\a\\b/c.avi", dir,
       "vostrelan: RECORDING NOT STARTED: NO SUCH FOLDER: \\\\a\\\\b/c\\.avi: No such file or directory"},
      // A backslash is a letter here: the file goes in the working folder.
      {"\\x.avi", read_only, "vostrelan: RECORDING NOT STARTED: FOLDER CANNOT BE WRITTEN: \\.: the folder cannot be written"},
#endif
  };
  ReadOnlyFolder locked(read_only);
  for (const Case& c : cases) {
    if (c.folder == read_only && !locked.made) continue;  // said below
    SpawnedProcess run = spawn_start({BIN + PROGRAM, "--settings", ini, "--hidden", "--frames", "3", "--record", c.path,
                                      fixture},
                                     c.folder.c_str(), (dir + "/.stdout").c_str(), (dir + "/.stderr").c_str(), nullptr,
                                     true);
    EXPECT_EQ(finish_within(&run, 120), 1) << c.path << " (-2: it never ended)";
    const std::string err = program_output(dir + "/.stderr");
    EXPECT_TRUE(std::regex_search(err, std::regex("(^|\n)" + c.line + "\n"))) << c.path << "\n" << err;
  }
  SKIP_UNLESS_READ_ONLY(locked);
}

#ifndef _WIN32
// SIGTERM ends the program wherever it comes: before SDL has started (the
// system's own end), during the start (its quit event waits for the first
// frame) or while the board runs (the end of that frame, as a closed window).
TEST_F(ProgramTest, SigtermEndsTheRunAtAnyPoint) {
  make_fixture("fix");
  for (int wait_ms : {0, 5, 20, 60, 200, 800}) {
    SpawnedProcess run = start({"--settings", ini, "--hidden", "--frames", "1000000", "fix"});
    ASSERT_GE(run.id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    kill(static_cast<pid_t>(run.id), SIGTERM);
    const int code = finish_within(&run, 120);
    EXPECT_NE(code, -2) << "SIGTERM after " << wait_ms << " ms did not end it";
    EXPECT_TRUE(code == 0 || code == -1) << code << " after " << wait_ms << " ms";
  }
}
#endif

// A recording killed while it runs leaves a file that reads, as its headers
// say, with the frames up to the last update of its headers, about a second.
TEST_F(ProgramTest, AKilledRecordingLeavesAFileThatReads) {
  make_fixture("fix");
  SpawnedProcess run = start({"--settings", ini, "--hidden", "--frames", "100000", "--record", "r.avi", "fix"});
  ASSERT_GE(run.id, 0);
  // Waited for by what the file says, however fast the machine runs the board.
  const uint32_t wanted = 2 * AVI_CHECKPOINT_FRAMES;
  uint32_t header_frames = 0;
  for (int tries = 0; tries < 6000 && header_frames < wanted; tries++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char head[144];
    std::ifstream avi(dir + "/r.avi", std::ios::binary);
    if (avi.read(head, sizeof head)) std::memcpy(&header_frames, head + 140, 4);  // the video stream's length
  }
  ASSERT_EQ(spawn_kill(&run), -1) << "it ended by itself: " << slurp(dir + "/.stderr");
  ASSERT_GE(header_frames, wanted);
  std::string file = slurp(dir + "/r.avi");
  uint32_t frames = 0, riff = 0;
  std::memcpy(&frames, file.data() + 140, 4);
  std::memcpy(&riff, file.data() + 4, 4);
  EXPECT_GE(frames, wanted);
  // What came after the last update is at most a second of frames and their sound.
  const uint64_t frame_bytes = AVI_FRAME_BYTES + 8 + 2 * 1000 + 8;
  EXPECT_LT(file.size() - (riff + 8ull), (AVI_CHECKPOINT_FRAMES + 1) * frame_bytes);
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.6f", frames * 100608.0 / 6000000.0);
  EXPECT_EQ(probe_video(dir + "/r.avi", "nb_frames,nb_read_packets,duration"),
            std::string(duration) + "," + std::to_string(frames) + "," + std::to_string(frames) + "\n");
  // A reader that goes by the indexes alone finds every frame and sample the
  // headers count; inside the first piece there is no idx1, and the main
  // header does not claim one.
  AviFile avi = avi_file_open(dir + "/r.avi");
  AviIndexed indexed = avi_read_indexes(avi);
  avi_file_close(&avi);
  EXPECT_EQ(indexed.indexed[0], frames);
  EXPECT_EQ(indexed.first_piece_frames, frames);
  EXPECT_EQ(indexed.header_frames, frames);
  EXPECT_EQ(indexed.extended_frames, frames);
  EXPECT_GT(indexed.indexed[1], 0u);
  EXPECT_EQ(indexed.indexed[1], indexed.length[1]);
  EXPECT_FALSE(indexed.has_idx1);
  EXPECT_EQ(indexed.flags & 0x10, 0u) << "AVIF_HASINDEX";
  EXPECT_EQ(avi_run({"ffmpeg", "-nostdin", "-v", "error", "-i", dir + "/r.avi", "-f", "null", "-"}, true), "");
  // GStreamer hands on the same, from the file by its indexes and from a pipe chunk by chunk.
  for (bool from_pipe : {false, true}) {
    AviHandedOn g = avi_gstreamer_read(dir + "/r.avi", from_pipe, true);
    EXPECT_EQ(g.frames, frames) << (from_pipe ? "from a pipe" : "from the file");
    EXPECT_EQ(g.samples, indexed.length[1]) << (from_pipe ? "from a pipe" : "from the file");
  }
}

// A start removes what a killed run left half way in the program's own folders,
// by the program's own names only: never a player's file, nor a recording that
// another instance is making.
TEST_F(ProgramTest, StartRemovesWhatAKilledRunLeftHalfWay) {
  make_fixture("fix");
  for (const char* folder : {"prog/rom", "states", "replays"}) fs::create_directories(dir + "/" + folder);
  ASSERT_NE(copy_built_program("vostrelan", dir + "/prog"), "");
  const std::string rom_tmp = std::string("prog/rom/") + rom_file_table[0].name + ".tmp";
  struct Case {
    std::string file;
    bool removed;
  } cases[] = {
      {"vostrelan.ini.tmp", true},
      {"vostrelan.hi.tmp", true},
      {"states/vostrelan-3-mame.state.tmp", true},
      {"states/practice-2-board-dffb.state.tmp", true},
      {"replays/20261214-101500-mame.part", true},
      {"replays/20261214-101500-mame.state", true},
      {"replays/20261214-101600-board.state.tmp", true},
      {"replays/20261214-101700-mame.state", true},
      {rom_tmp, true},
      {"prog/rom/vostrelap.zip.tmp", true},
      // The player's own files, and names the program never makes.
      {"notes.tmp", false},
      {"states/vostrelan-3-mame.state", false},
      {"states/mine.state.tmp", false},
      {"replays/20261214-101500-mame-0089.inp", false},
      {"replays/20261214-101500-mame-0089.state", false},
      {"replays/20261214-101500-mame.part.bak", false},
      {"replays/notes.part", false},
      {"replays/2026-1214-101500-mame.part", false},
      {"prog/rom/other.tmp", false},
      {"prog/other.tmp", false},
      // A recording that goes on in another instance.
      {"replays/20261214-111111-mame.part", false},
      {"replays/20261214-111111-mame.state", false},
  };
  for (const Case& c : cases) { std::ofstream(dir + "/" + c.file) << "x"; }
  { std::ofstream(ini) << "[game]\n"; }  // there: the start does not write it
  FILE* held = std::fopen((dir + "/replays/20261214-111111-mame.part").c_str(), "r+b");
  ASSERT_NE(held, nullptr);
  ASSERT_EQ(platform_mark_in_use(held), 1);
  RunResult r = run({"--settings", ini, "--hidden", "--frames", "1", "fix"}, dir + "/prog/" + PROGRAM);
  std::fclose(held);
  EXPECT_EQ(r.code, 0) << r.err;
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir + "/" + c.file), c.removed) << c.file;
}

}  // namespace tests::program_test
