// A carrier's U-turn in a game on the fixture set, played by the whole program
// (app_main in a child process, its frames not paced) from an input script in
// both accuracy modes: practice's hand-on moves the game to area 4 (the
// carrier's and the wave objects' area), then player 1 walks and jumps under
// the carriers. The script once drove a carrier whose turn ended heading for
// the near edge twice in a row, and the second restart took the U-turn's
// sub-state past its handlers into the turn frames that follow them (a fault
// at 4974). The child notes every carrier's mode and sub-state as they
// change; the run must end at its last frame without a fault, each U-turn
// (a restart among them) back in cruise.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "frontend/app.h"
#include "frontend/frame.h"
#include "ram_map.h"
#include "services/pace.h"
#include "tests/support/feature_board.h"
#include "support/program_child.h"
#include "tests/support/temp_folder.h"
#include "tests/support/spawn.h"
#include "tests/translated/fixture_set_files.h"

namespace tests::carrier_u_turn_game_test {

namespace {

constexpr int FRAMES = 4000;
constexpr uint8_t CARRIER_KIND = 10;

const char* const SCRIPT =
    "0 system ff\n78 system fe\n88 system ff\n854 system bf\n857 system ff\n870 system fe\n873 system ff\n"
    "2004 m0072 04\n2004 m0008 00\n2004 m000b 00\n2004 m000e 00\n"
    "2345 p1 ee\n2372 p1 de\n2417 p1 fe\n2486 p1 de\n2540 p1 fe\n2546 p1 de\n2584 p1 f7\n2605 p1 fe\n"
    "2691 p1 ee\n2815 p1 fe\n2827 p1 ee\n3027 p1 f7\n3084 p1 fe\n";

// The child's: where it notes the carriers, and what each record showed last.
std::string log_path;
int last_seen[40];

uint8_t byte_at(uint16_t address) { return main_board.ram[address]; }

// "frame record state mode sub-state" whenever a carrier's bytes change.
void noting_frame(uint64_t frame) {
  if (FILE* log = std::fopen(log_path.c_str(), "a")) {
    for (int n = 0; n < 40; n++) {
      const uint16_t x = uint16_t(ram::pool_a + 16 + 48 * n);
      const bool carrier = byte_at(uint16_t(x - 16)) != 0 && byte_at(uint16_t(x + 5)) == CARRIER_KIND;
      const int now = carrier ? byte_at(uint16_t(x - 13)) << 16 | byte_at(uint16_t(x - 12)) << 8 | byte_at(uint16_t(x - 11))
                              : -1;
      if (carrier && now != last_seen[n])
        std::fprintf(log, "%llu %d %d %d %d\n", static_cast<unsigned long long>(frame), n, now >> 16, now >> 8 & 0xFF,
                     now & 0xFF);
      last_seen[n] = now;
    }
    std::fclose(log);
  }
  frame_run(frame);
}
// The child's setup, handed the log's path.
const ProgramChildSetup* const noting_setup = program_child_setup("carrier-noting", [](const std::string& log) {
  log_path = log;
  for (int& seen : last_seen) seen = -1;
  pace_clock = {program_child_racing_counter, program_child_racing_frequency, program_child_no_delay};
  ops.on_frame = noting_frame;
});

struct Note {
  int record, state, mode, sub;
};

class CarrierUTurnGame : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { rom = fixture_set_from_files(folder.file("fix")); }
  TempFolder folder{"vf-carrier-u-turn"};
  std::unique_ptr<TestRomImage> rom;
};

TEST_P(CarrierUTurnGame, TheAreaFourScriptPlaysToItsEndWithEachTurnBackInCruise) {
  ASSERT_TRUE(rom) << "the fixture set was not written or not read";
  const std::string script = folder.file("carrier.txt");
  ASSERT_TRUE(feature_write_file(script, SCRIPT, std::string(SCRIPT).size()));
  log_path = folder.file("carriers.txt");
  const int code = program_child_run(
      folder.path, {"--accuracy", GetParam(), "--inputs", script, "--frames", std::to_string(FRAMES)}, noting_setup,
      log_path);
  const std::string out = program_output(folder.file(".stdout")), err = program_output(folder.file(".stderr"));
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(err.find("translation has no code"), std::string::npos) << err;
  EXPECT_EQ(out.substr(0, out.find(" frames")), std::to_string(FRAMES));

  std::vector<Note> notes;
  std::istringstream lines(feature_read_file(log_path));
  unsigned long long frame = 0;
  Note note{};
  while (lines >> frame >> note.record >> note.state >> note.mode >> note.sub) notes.push_back(note);
  ASSERT_FALSE(notes.empty()) << "no carrier came on";

  // Per record: in a U-turn (state 1, mode 1) since its last cruise, and
  // whether the turn was restarted.
  bool turning[40] = {}, restarted_now[40] = {};
  std::set<int> subs;
  int turns_back = 0, restarts_back = 0;
  for (const Note& n : notes) {
    if (n.state != 1) {
      turning[n.record] = restarted_now[n.record] = false;
      continue;
    }
    if (n.mode == 1) {
      subs.insert(n.sub);
      turning[n.record] = true;
      if (n.sub >= 4) restarted_now[n.record] = true;
    } else if (n.mode == 0 && turning[n.record]) {
      turns_back++;
      if (restarted_now[n.record]) restarts_back++;
      turning[n.record] = restarted_now[n.record] = false;
    }
  }
  // Each sub-state of a turn and of one restart, and none past them.
  EXPECT_EQ(subs, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_GE(turns_back, 1);
  EXPECT_GE(restarts_back, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, CarrierUTurnGame, ::testing::Values("mame", "board"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace

}  // namespace tests::carrier_u_turn_game_test
