// Runs the translator on listings and checks what it says: the project's own
// listings assemble; wrong listings fail with a message that names the file,
// the line and what was expected.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace {

// What one translator run leaves behind: the status handed back by the spawn, and both output
// streams joined so that one search covers them.
struct Result {
  int status;
  std::string output;
};

// Gives each test its own temporary folder. Listings, generated C++ and the image all land there,
// so a test can read back what its own run wrote.
class ListingTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test writes its files to a
  // path built from an empty folder name.
  void SetUp() override {
    dir_ = temp_folder_make("vf_listing");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { temp_folder_remove(dir_); }

  // Its stdout, then its stderr, in output.
  Result translate(const std::string& name, const std::string& text, const std::vector<std::string>& extra = {}) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // listing before the translator opens it.
    std::ofstream(dir_ + "/" + name) << text;
    // The listing written above comes first and the paths in extra follow in their given order.
    // The --cpp folder is the one generated() reads from.
    std::vector<std::string> args = {VF_TRANSLATOR, "--cpp", dir_, "--image", dir_ + "/image.bin", dir_ + "/" + name};
    args.insert(args.end(), extra.begin(), extra.end());
    // stderr goes to a file in a second folder, apart from the files under test. The object has to
    // stay in scope until that file has been read below.
    const TempFolder output("vf-listing-stderr");
    Result r{-1, {}};
    r.status = spawn_capture(args, &r.output, nullptr, output.file("stderr").c_str());
    // Appended only after the spawn has filled output with stdout, which gives the order promised
    // above.
    std::ifstream err(output.file("stderr"), std::ios::binary);
    r.output.append(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return r;
  }

  // A file the translator wrote.
  std::string generated(const std::string& name) {
    // A file that is missing reads as an empty string, so a search for expected code in it fails
    // as an ordinary test failure.
    std::ifstream in(dir_ + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Holds no trailing slash; each path built from it adds its own.
  std::string dir_;
};

const char* const GOOD =
    "        ORG     $6000\n"
    "        ROUTINE start RECONSTRUCTED ENTRIES 3\n"
    "@6000   LDA     #1\n"
    ".loop:  DECA\n"
    "@6003   BNE     .loop\n"
    "        REGION  $6000-$6FFF ENTRIES 3\n";

TEST_F(ListingTest, AGoodListingAssembles) {
  const Result r = translate("good.lst", GOOD);
  EXPECT_EQ(r.status, 0) << r.output;
  // Success has to be silent on both streams, not merely return 0.
  EXPECT_EQ(r.output, "");
  const std::string text = generated("good.cpp");
  EXPECT_NE(text.find("uint16_t start(uint16_t pc)"), std::string::npos);
  EXPECT_NE(text.find("// 6003  BNE .loop  (3)"), std::string::npos);
}

TEST_F(ListingTest, TheProjectListingsAssemble) {
  const std::string dir = std::string(VF_SOURCE_DIR) + "/translation/main/";
  // translate() insists on writing a listing of its own, so an empty one is given and the real
  // listings are passed by full path.
  const Result r = translate("empty.lst", "", {dir + "ram_map.lst", dir + "region_6000.lst", dir + "region_bank3.lst"});
  EXPECT_EQ(r.status, 0) << r.output;
}

// One row of the table below: what names the case when it fails, and message is matched as a
// substring, so a row may leave out the file and line.
struct Wrong {
  const char* what;
  std::string listing;
  const char* message;  // expected in the output
};

TEST_F(ListingTest, WrongListingsFailAtTheirLine) {
  // Works on a copy and changes the first match only. The text in from must occur: otherwise find
  // gives npos and replace throws std::out_of_range.
  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    return s.replace(s.find(from), from.size(), to);
  };
  const Wrong cases[] = {
      {"a named PC one byte off", replace(GOOD, "@6003", "@6004"),
       "bad.lst:5: error: expected this line at 6004, it is at 6003 (-1 bytes)"},
      {"a wrong routine entry count", replace(GOOD, "ENTRIES 3\n@6000", "ENTRIES 4\n@6000"),
       "bad.lst:2: error: routine start holds 3 entries, expected 4"},
      {"a wrong region entry count", replace(GOOD, "$6FFF ENTRIES 3", "$6FFF ENTRIES 2"),
       "bad.lst:6: error: the region holds 3 entries, expected 2"},
      {"TFR with CC", std::string(GOOD) + "        TFR     A,CC\n", "bad.lst:7: error: TFR with CC"},
      {"EXG with CC", std::string(GOOD) + "        EXG     CC,B\n", "bad.lst:7: error: EXG with CC"},
      {"SWI", std::string(GOOD) + "        SWI\n", "bad.lst:7: error: SWI: the board program has no software interrupts"},
      {"SWI2", std::string(GOOD) + "        SWI2\n", "bad.lst:7: error: SWI2"},
      {"a FIRQ vector", std::string(GOOD) + "        VECTOR  FIRQ start\n", "bad.lst:7: error: the board program has no FIRQ handling"},
      {"code over data", std::string(GOOD) + "        ORG     $6004\n        DATA    4\n", "lies over data of"},
      {"a short branch too far", std::string(GOOD) + "        BRA     $7000\n", "bad.lst:7: error: branch target 7000"},
      {"an unknown mnemonic", std::string(GOOD) + "        LDQ     #1\n", "bad.lst:7: error: unknown instruction"},
      {"code in the window without a bank", "        ORG $5000\n        ROUTINE w RECONSTRUCTED\n        NOP\n",
       "bad.lst:1: error: code in the window 0x4000-0x5FFF needs a BANK first"},
      {"expected bytes that differ", "        ORG $6000\n        EXPECT 8601\n        ROUTINE e TRANSCRIBED\n        LDA #2\n",
       "bad.lst:4: error: assembles to 02 at 6001 where the expected bytes of"},
      {"two instructions at one PC", std::string(GOOD) + "        ORG $6000 OVERLAP\n        ROUTINE again RECONSTRUCTED\n        LDA #1\n",
       "a second instruction starts at 6000"},
      {"an undefined label", std::string(GOOD) + "        JMP     nowhere\n", "bad.lst:7: error: 'nowhere' is not defined"},
      {"an instruction outside a routine", "        ORG $6000\n        NOP\n", "bad.lst:2: error: an instruction outside a ROUTINE"},
      {"an idle loop that writes", std::string(GOOD) + ".w:     STA $10\n        IDLE\n        BRA .w\n",
       "bad.lst:9: error: the idle loop holds STA $10, more than reads of memory"},
      {"an idle loop reading what its pass sets later",
       std::string(GOOD) + ".w:     LDA ,X\n        LDX $12\n        IDLE\n        BRA .w\n",
       "bad.lst:10: error: the idle loop's LDA ,X reads what a later instruction of the pass sets"},
      {"an idle loop stepping a pointer", std::string(GOOD) + ".w:     LDA ,X+\n        IDLE\n        BRA .w\n",
       "bad.lst:9: error: the idle loop holds LDA ,X+"},
      {"IDLE on a conditional branch", std::string(GOOD) + ".w:     NOP\n        IDLE\n        BNE .w\n",
       "bad.lst:9: error: IDLE marks a BRA, LBRA or JMP to an address"},
      {"an idle jump forward", std::string(GOOD) + "        IDLE\n        BRA .w\n.w:     NOP\n",
       "bad.lst:8: error: the idle loop's jump does not go back"},
      {"IDLE without its jump", std::string(GOOD) + "        IDLE\n        ORG $7000\n",
       "bad.lst:7: error: IDLE belongs right before the jump that closes an idle loop"},
  };
  for (const Wrong& w : cases) {
    // The name has to stay bad.lst, since the messages quote it. Each pass overwrites the previous
    // case's listing.
    const Result r = translate("bad.lst", w.listing);
    // EXPECT rather than ASSERT lets the remaining cases run after one fails, and w.what tells
    // which it was.
    EXPECT_EQ(r.status, 1) << w.what;
    EXPECT_NE(r.output.find(w.message), std::string::npos) << w.what << ":\n" << r.output;
  }
}

// An idle loop: the pass's reads watched for the I/O page, its branch out
// breaking the skip, and its jump handing the pass's cycles to the runtime
// after the event test (LDX < 5, LDA 2,X 5, LSLA 2, BCS 3, BRA 3).
TEST_F(ListingTest, AnIdleLoopsJumpSkipsItsPasses) {
  // The instructions take 2, 2, 1, 2 and 2 bytes from 6000, which puts the BRA at 6007 and the RTS
  // at 6009, the two case labels searched for below.
  const char* text =
      "        ORG     $6000\n"
      "        ROUTINE poll RECONSTRUCTED\n"
      "@6000 .loop: LDX <$12\n"
      "        LDA     2,X\n"
      "        LSLA\n"
      "        BCS     .out\n"
      "        IDLE\n"
      "@6007   BRA     .loop\n"
      ".out:   RTS\n";
  const Result r = translate("idle.lst", text);
  // Fatal, because the searches below mean nothing without generated code.
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string code = generated("idle.cpp");
  // The second argument follows the width of the read: 2 for the 16-bit LDX, 1 for the 8-bit LDA.
  // The pattern spans the line break to prove that the watch comes directly before its load.
  EXPECT_NE(code.find("tr_idle_watch(ea, 2);\n    m6809.x = tr_ld16"), std::string::npos) << code;
  EXPECT_NE(code.find("tr_idle_watch(ea, 1);\n    m6809.a = tr_ld8"), std::string::npos) << code;
  EXPECT_NE(code.find("if (m6809.c) {\n      m6809_idle_break();"), std::string::npos) << code;
  // The next search starts from this label, so a match cannot come from an earlier instruction's
  // code.
  const size_t jump = code.find("case 0x6007:");
  ASSERT_NE(jump, std::string::npos);
  // 18 is the whole pass: 5 + 5 + 2 + 3 + 3 cycles. The pass is handed over only after the test
  // that returns when the next PC is not 6000.
  EXPECT_NE(code.find("r != 0x6000) return r;\n    m6809_idle_pass(18);\n    goto l_6000;", jump), std::string::npos)
      << code;
  // Outside the loop nothing is watched.
  EXPECT_EQ(code.find("m6809_idle", code.find("case 0x6009:")), std::string::npos);
}

TEST_F(ListingTest, InterleavedDecodingsAndCodeInsideData) {
  // Three decodings of one stretch, held by three routines; code inside a data stretch.
  const char* text =
      "        BANK    3\n"
      "        ORG     $5974\n"
      "        ROUTINE first RECONSTRUCTED ENTRIES 2\n"
      "@5974   LDX     #$8601\n"   // 8E 86 01
      "@5977   NOP\n"
      "        ORG     $5975 OVERLAP\n"
      "        ROUTINE second RECONSTRUCTED ENTRIES 1\n"
      "@5975   LDA     #1\n"       // 86 01
      "        ORG     $E860\n"
      "        DATA    16\n"
      "        ORG     $E864 OVERLAP\n"
      "        ROUTINE inside RECONSTRUCTED\n"
      "        RTS\n"
      "        REGION  3:$4000-$5FFF ENTRIES 3\n";
  // LDX #$8601 puts 8E 86 01 at 5974, and the LDA #1 at 5975 assembles to the same 86 01, so the
  // overlap agrees. The region counts first's two instructions and second's one; the RTS at E864
  // lies outside it.
  const Result r = translate("mixed.lst", text);
  EXPECT_EQ(r.status, 0) << r.output;
  const Result clash = translate("clash.lst", std::string(text).replace(std::string(text).find("#1\n"), 3, "#2\n"));
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(clash.output.find("clash.lst:8: error: byte at 3:5976 would be 02 here but is 01"), std::string::npos)
      << clash.output;
}

TEST_F(ListingTest, ARoutineResumesAfterAnotherOnesEntry) {
  // A second entry between a routine's return and its other path: the first
  // routine goes on after it, and the second falls into the first.
  const char* text =
      "        ORG     $6000\n"
      "        ROUTINE outer TRANSCRIBED ENTRIES 3\n"
      "@6000   BCS     .other\n"
      "        RTS\n"
      "        ROUTINE inner TRANSCRIBED ENTRIES 1\n"
      "@6003   ASLB\n"
      "        RESUME  outer\n"
      ".other: RTS\n";
  // BCS takes 6000-6001, RTS 6002, ASLB 6003 and the RTS at .other 6004. Outer's count of 3 is met
  // only if the instruction after RESUME is credited to it.
  const Result r = translate("resume.lst", text);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string c = generated("resume.cpp");
  EXPECT_NE(c.find("goto l_6004;"), std::string::npos) << c;   // the branch stays inside outer
  EXPECT_NE(c.find("return 0x6004;"), std::string::npos) << c;  // inner falls into outer
  const Result bad = translate("bad.lst", std::string(text).replace(std::string(text).find("RESUME  outer"), 13, "RESUME  other"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("bad.lst:7: error: RESUME takes the name of one routine listed before"), std::string::npos)
      << bad.output;
}

TEST_F(ListingTest, CountsByOwnerFollowRoutinesAcrossRegionsAndFiles) {
  // A routine of subsystem 9 holds a piece in 0x7000 and one of subsystem 10
  // is listed in 9's file: the counts go by owner, not by address or file.
  const char* first =
      "        OWNER   9\n"
      "        ORG     $6000\n"
      "        ROUTINE a RECONSTRUCTED ENTRIES 3\n"
      "        LDA     #1\n"
      "        JMP     $7000\n"
      "        ROUTINE b RECONSTRUCTED OWNER 10\n"
      "        RTS\n"
      "        ORG     $7000\n"
      "        RESUME  a\n"
      "        RTS\n"
      "        OWNER   9 ENTRIES 3\n";
  const char* second =
      "        ORG     $8000\n"
      "        ROUTINE c RECONSTRUCTED OWNER 10 ENTRIES 1\n"
      "        RTS\n"
      "        ROUTINE d RECONSTRUCTED\n"
      "        RTS\n"
      "        OWNER   10 ENTRIES 2\n";
  // translate() writes just the listing it is given by name, so the second file has to be in the
  // folder beforehand.
  std::ofstream(dir_ + "/second.lst") << second;
  // Owner 9 gets LDA, JMP and the resumed RTS at 7000, which makes 3. Owner 10 gets b from the
  // first file and c from the second, which makes 2.
  const Result r = translate("first.lst", first, {dir_ + "/second.lst"});
  EXPECT_EQ(r.status, 0) << r.output;
  // d has no owner: its file says none, and an OWNER line holds only in its own file.
  std::ofstream(dir_ + "/second.lst") << std::string(second).replace(std::string(second).find("ENTRIES 2"), 9, "ENTRIES 3");
  const Result wrong = translate("first.lst", first, {dir_ + "/second.lst"});
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.output.find("second.lst:6: error: the routines of 10 hold 2 entries, expected 3"), std::string::npos)
      << wrong.output;
  // ENTRIES without a number after it is refused; only the start of the message is matched.
  const Result bad = translate("bad.lst", std::string(GOOD) + "        OWNER   9 ENTRIES\n");
  EXPECT_NE(bad.output.find("bad.lst:7: error: OWNER takes an owner"), std::string::npos) << bad.output;
}

}  // namespace
