// Save states: the validation order, exact round trips of every section, the
// ROM-set hash, and damaged images refused instead of loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/m6809.h"
#include "board/savestate.h"
#include "board/sound.h"
#include "board/video.h"
#include "tests/support/cpu_harness.h"
#include "tests/support/rom_image.h"

namespace tests::savestate_test {

namespace {

// A loop at 0x6000 that keeps changing RAM, the text layer and a palette
// entry, so every section has something of its own to carry:
// 0x6000 INC 0x0040 (7 cycles, read at 5, write at 7), 0x6003 STA 0x2010,
// 0x6006 BRA 0x6000.
uint16_t busy_loop(uint16_t pc) {
  // The switch lets the loop be entered at each of its three instructions, which a resume at a
  // saved PC needs. test_cpu_end gets the address that should follow; when it hands back another,
  // the routine leaves with that one instead of running on.
  for (;;) {
    switch (pc) {
      case 0x6000: {
        uint8_t v = test_cpu_read(5, 0x0040);
        // The first argument counts cycles since the access before, so the write falls at 5 + 2 =
        // 7. With 5 for the store and 3 for the branch, a turn of the loop takes 15.
        test_cpu_write(2, 0x0040, uint8_t(v + 1));
        m6809.a = uint8_t(v + 1);
        uint16_t next = test_cpu_end(0, 0x6003);
        if (next != 0x6003) return next;
      }
        [[fallthrough]];
      case 0x6003: {
        test_cpu_write(5, 0x2010, uint8_t(m6809.a));
        // Zero cycles further on: the palette write shares the cycle of the text layer's, so one
        // STA changes both sections.
        test_cpu_write(0, 0x3805, uint8_t(m6809.a));
        uint16_t next = test_cpu_end(0, 0x6006);
        if (next != 0x6006) return next;
      }
        [[fallthrough]];
      case 0x6006: {
        uint16_t next = test_cpu_end(3, 0x6000);
        if (next != 0x6000) return next;
        pc = 0x6000;
        continue;
      }
      default:
        m6809_bad_entry(pc);
    }
  }
}

// The IRQ handler: RTI-less in these tests, it masks and goes back to the loop.
uint16_t irq_handler(uint16_t) {
  // A 6809 stacks 12 bytes of registers as it takes an IRQ. Adding 12 drops them unread, so S does
  // not creep down, and the stacked flags are never pulled back.
  m6809.s = (m6809.s + 12) & 0xFFFF;
  return test_cpu_end(6, 0x6000);
}

// Filled by save_here and shared by the tests below. Those that damage an image work on a copy of
// it.
std::vector<uint8_t> saved;
uint16_t saved_pc;

void save_here(uint16_t pc) {
  // The filler shows up bytes that savestate_save leaves unwritten: the round trip saves its
  // second image over zeros, so such a byte would be 0xEE in one and 0 in the other.
  saved.assign(savestate_size(), 0xEE);
  savestate_save(saved.data(), pc);
  saved_pc = pc;
  // Ends the open-ended m6809_run in run_and_save; without it that run would go on after the save.
  m6809_stop();
}

void start_board(TestRomImage& rom, int32_t accuracy) {
  // The vectors go into the image before the board starts from it, and the handler's address must
  // match the routine registered for 0x6100 below.
  rom.set_reset_vector(0x6000);
  rom.set_irq_vector(0x6100);
  test_board_start(rom, accuracy);
  sound_reset(rom.sound.data(), accuracy == ACCURACY_MAME);
  // A sounding FM channel and SSG tone on chip 0, so the chips' records move.
  const uint8_t writes[][2] = {{0x30, 0x01}, {0x40, 0x00}, {0x50, 0x1F}, {0x80, 0x0F}, {0xB0, 0x07},
                               {0xA4, 0x22}, {0xA0, 0x69}, {0x28, 0xF0}, {0x00, 0x40}, {0x07, 0x3E},
                               {0x08, 0x0F}};
  for (const auto& w : writes) {
    // Port 0 takes the register's number and port 1 its value, so the two writes of a pair cannot
    // be swapped.
    ym2203_write(&ym2203_chips[0], 0, w[0]);
    ym2203_write(&ym2203_chips[0], 1, w[1]);
  }
  // One routine under three addresses: a save can fall on any of the loop's instructions, and the
  // resumed run has to find a routine there.
  test_add_routine(-1, 0x6000, busy_loop);
  test_add_routine(-1, 0x6003, busy_loop);
  test_add_routine(-1, 0x6006, busy_loop);
  test_add_routine(-1, 0x6100, irq_handler);
  // The mask is cleared straight in the CPU's record, so the limit has to be worked out again by
  // hand afterwards.
  m6809.i = 0;
  m6809_update_limit();
}

// Runs the loop for a few frames with the sound board caught up each frame,
// then saves at the next safe point.
void run_and_save(int frames) {
  test_on_frame = [](uint64_t frame) {
    // The target is a count of Z80 cycles: the whole frames so far plus the main CPU's vblank
    // cycle doubled. For frame 3 that is 3 * Z80_CYCLES_PER_FRAME + 2 * M6809_VBLANK_CYCLE.
    sound_sync(frame * Z80_CYCLES_PER_FRAME + 2 * M6809_VBLANK_CYCLE);
  };
  m6809_restart_at(0x6000);
  m6809_run(frames);
  test_on_frame = nullptr;
  // Asked for only once the frames have run, so the save does not come early. The last run has no
  // real bound of its own and ends when save_here stops it.
  m6809_request_safe_point(save_here);
  m6809_restart_at(0x6000);
  m6809_run(UINT64_MAX);
}

// The parameter is the accuracy mode, handed to start_board for both the saving and the loading
// board.
class SaveStateTest : public ::testing::TestWithParam<int32_t> {};

TEST_P(SaveStateTest, LoadThenSaveGivesTheSameBytesAndResumesWhereSaved) {
  TestRomImage rom;
  // Gives the sound ROM some content of its own: every seventh byte holds the low byte of its
  // offset, so offset 259 holds 3.
  for (size_t k = 0; k < rom.sound.size(); k += 7) rom.sound[k] = uint8_t(k);
  start_board(rom, GetParam());
  run_and_save(5);
  ASSERT_EQ(saved.size(), SAVESTATE_SIZE);
  ASSERT_EQ(savestate_validate(saved.data(), saved.size()), nullptr);
  std::vector<uint8_t> first = saved;
  M6809Snapshot at_save;
  // Copied out of the byte image rather than read through a cast pointer, which would break the
  // aliasing rules and perhaps the alignment.
  std::memcpy(&at_save, first.data() + SAVESTATE_CPU_OFFSET, sizeof at_save);
  EXPECT_GE(at_save.frame, 5u);
  EXPECT_NE(ym2203_chips[0].ops[0].envelope, 1023);  // the chip was sounding when saved

  // A fresh board, loaded, saved again before anything runs.
  start_board(rom, GetParam());
  savestate_load(first.data());
  std::vector<uint8_t> again(savestate_size());
  // The PC is an argument of the save, so the one kept by save_here has to be passed again for the
  // bytes to match.
  savestate_save(again.data(), saved_pc);
  EXPECT_EQ(std::memcmp(first.data(), again.data(), SAVESTATE_SIZE), 0);
  EXPECT_EQ(m6809.cycles, at_save.cycles);
  EXPECT_EQ(m6809.frame_boundary, at_save.frame_boundary);
  EXPECT_EQ(savestate_frame(first.data()), at_save.frame);

  // The run resumes at the stored PC with the stored clock.
  test_events.clear();
  // Read before the run starts: the first event must carry this very cycle, which shows that
  // nothing was executed between the load and the safe point.
  uint64_t before = m6809.cycles;
  m6809_request_safe_point(test_safe_point);
  test_on_safe_point = [](uint16_t) { m6809_stop(); };
  // No m6809_restart_at comes first, unlike in run_and_save: the address to go on from has to come
  // out of the loaded state.
  m6809_run(UINT64_MAX);
  ASSERT_FALSE(test_events.empty());
  EXPECT_EQ(test_events[0].kind, TEST_SAFE_POINT);
  EXPECT_EQ(test_events[0].pc, saved_pc);
  EXPECT_EQ(test_events[0].cycle, before);
}

INSTANTIATE_TEST_SUITE_P(BothModes, SaveStateTest, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD));

struct ValidationCase {
  const char* what;
  // A plain function pointer, so the lambdas in the tables cannot capture anything; each one
  // changes only the image it is given.
  void (*damage)(std::vector<uint8_t>& image);
  const char* message;
};

template <typename T>
void put(std::vector<uint8_t>& image, size_t offset, T value) {
  // Copies the value in the host's byte order and works at any offset, aligned or not. The caller
  // keeps offset + sizeof value inside the image.
  std::memcpy(image.data() + offset, &value, sizeof value);
}

constexpr size_t SOUND = SAVESTATE_SOUND_OFFSET;

TEST(SaveStateValidation, MessagesComeInTheirOrder) {
  // The rows with two faults fix the order: a wrong magic is named before a wrong version, and
  // another ROM set before another mode.
  const ValidationCase cases[] = {
      {"63 bytes", [](std::vector<uint8_t>& s) { s.resize(63); }, "not a save state"},
      {"wrong magic", [](std::vector<uint8_t>& s) { s[0] = 'X'; }, "not a save state"},
      {"wrong magic and version", [](std::vector<uint8_t>& s) { s[7] = 'X'; put<uint32_t>(s, 8, 2); },
       "not a save state"},
      {"version 2", [](std::vector<uint8_t>& s) { put<uint32_t>(s, 8, 2); }, "a state from another version"},
      {"video size", [](std::vector<uint8_t>& s) { put<uint64_t>(s, 0x30, 458761); },
       "a state from another version"},
      {"one byte short", [](std::vector<uint8_t>& s) { s.pop_back(); }, "a damaged state"},
      {"one byte long", [](std::vector<uint8_t>& s) { s.push_back(0); }, "a damaged state"},
      {"other ROM set", [](std::vector<uint8_t>& s) { s[0x10] ^= 1; }, "a state from another ROM set"},
      {"other ROM set and mode", [](std::vector<uint8_t>& s) { s[0x10] ^= 1; put<uint32_t>(s, 0x0C, 1); },
       "a state from another ROM set"},
      {"board mode", [](std::vector<uint8_t>& s) { put<uint32_t>(s, 0x0C, 1); }, "a state from board mode"},
      {"unknown mode", [](std::vector<uint8_t>& s) { put<uint32_t>(s, 0x0C, 7); }, "a state from MAME mode"},
  };
  TestRomImage rom;
  start_board(rom, ACCURACY_MAME);
  run_and_save(2);
  for (const ValidationCase& c : cases) {
    // A fresh copy for each case, or the damage of one row would still be there in the next.
    std::vector<uint8_t> image = saved;
    c.damage(image);
    const char* message = savestate_validate(image.data(), image.size());
    ASSERT_NE(message, nullptr) << c.what;
    EXPECT_STREQ(message, c.message) << c.what;
  }
}

TEST(SaveStateValidation, MameStateRefusedInBoardMode) {
  TestRomImage rom;
  start_board(rom, ACCURACY_MAME);
  run_and_save(2);
  // Only the running board's mode changes; the image stays as it was saved, so the mode alone is
  // the reason for the refusal.
  main_board.accuracy = ACCURACY_BOARD;
  EXPECT_STREQ(savestate_validate(saved.data(), saved.size()), "a state from MAME mode");
}

// Fields that index memory, bound a loop or order the clocks: an image with
// any of them out of range is refused as damaged.
TEST(SaveStateValidation, DamagedFieldsAreRefused) {
  // The message is left null because the loop below expects the same text for each row.
  const ValidationCase cases[] = {
      {"ROM bank 5", [](std::vector<uint8_t>& s) { s[SAVESTATE_BOARD_OFFSET + 0x3405] = 5; }, nullptr},
      {"A beyond 8 bits", [](std::vector<uint8_t>& s) { put<uint32_t>(s, 0x40, 0x100); }, nullptr},
      {"flag 2", [](std::vector<uint8_t>& s) { put<uint32_t>(s, 0x6C, 2); }, nullptr},
      {"boundary far behind the cycles",
       [](std::vector<uint8_t>& s) { put<uint64_t>(s, 0x80, uint64_t(1) << 40); }, nullptr},
      {"boundary not of the frame", [](std::vector<uint8_t>& s) { put<uint64_t>(s, 0x98, 12345); }, nullptr},
      {"header frame differs", [](std::vector<uint8_t>& s) { put<uint64_t>(s, 0x18, 99); }, nullptr},
      {"beam moved in MAME mode",
       [](std::vector<uint8_t>& s) { put<uint64_t>(s, SAVESTATE_VIDEO_OFFSET + 458752, 5); }, nullptr},
      {"sound CPU far behind", [](std::vector<uint8_t>& s) { put<uint64_t>(s, SOUND + 4460 + 120, 0); },
       nullptr},
      {"sound ticks far ahead",
       [](std::vector<uint8_t>& s) { put<uint64_t>(s, SOUND + 2064, uint64_t(1) << 50); }, nullptr},
      {"tick offset of the other mode", [](std::vector<uint8_t>& s) { put<uint32_t>(s, SOUND + 2072, 0); },
       nullptr},
      {"operator index 12",
       [](std::vector<uint8_t>& s) { put<uint32_t>(s, SOUND + 2228 + 928 + 12, 12); }, nullptr},
      {"envelope state 9",
       [](std::vector<uint8_t>& s) { put<uint32_t>(s, SOUND + 3344 + 256 + 16, 9); }, nullptr},
      {"rate 64", [](std::vector<uint8_t>& s) { s[SOUND + 2228 + 256 + 48 + 2] = 64; }, nullptr},
      {"divider 5", [](std::vector<uint8_t>& s) { s[SOUND + 2228 + 1089] = 5; }, nullptr},
      {"timer far ahead",
       [](std::vector<uint8_t>& s) { put<uint64_t>(s, SOUND + 4460 + 136, uint64_t(1) << 60); }, nullptr},
  };
  TestRomImage rom;
  start_board(rom, ACCURACY_MAME);
  run_and_save(3);
  // The untouched image has to pass first, so that each refusal below can be put down to the one
  // field changed.
  ASSERT_EQ(savestate_validate(saved.data(), saved.size()), nullptr);
  for (const ValidationCase& c : cases) {
    std::vector<uint8_t> image = saved;
    c.damage(image);
    EXPECT_STREQ(savestate_validate(image.data(), image.size()), "a damaged state") << c.what;
  }
}

TEST(SaveStateValidation, BoardModeBeamMustTrailTheCpu) {
  TestRomImage rom;
  start_board(rom, ACCURACY_BOARD);
  run_and_save(3);
  ASSERT_EQ(savestate_validate(saved.data(), saved.size()), nullptr);
  std::vector<uint8_t> image = saved;
  // After three frames a beam at cycle 0 is too far behind the CPU, and UINT64_MAX below is ahead
  // of it. The second write replaces the first, so each end is tested alone.
  put<uint64_t>(image, SAVESTATE_VIDEO_OFFSET + 458752, 0);
  EXPECT_STREQ(savestate_validate(image.data(), image.size()), "a damaged state");
  put<uint64_t>(image, SAVESTATE_VIDEO_OFFSET + 458752, UINT64_MAX);
  EXPECT_STREQ(savestate_validate(image.data(), image.size()), "a damaged state");
}

TEST(SaveStateHash, FnvOfPublishedVectorsAndOfTheRegions) {
  const struct {
    const char* text;
    uint32_t hash;
  } vectors[] = {{"", 0x811C9DC5u}, {"a", 0xE40C292Cu}, {"foobar", 0xBF9CF968u}};
  // FNV-1a XORs a byte in and then multiplies by the prime. For "a", 0x811C9DC5 ^ 0x61 is
  // 0x811C9DA4, and that times 0x01000193 leaves 0xE40C292C in 32 bits.
  for (const auto& v : vectors)
    EXPECT_EQ(savestate_fnv1a(SAVESTATE_FNV_OFFSET_BASIS, reinterpret_cast<const uint8_t*>(v.text),
                              std::strlen(v.text)),
              v.hash)
        << v.text;

  TestRomImage rom;
  rom.sound[0] = 'a';
  RomRegions regions = rom.regions();
  board_reset(&regions);
  uint32_t both = savestate_rom_hash();
  // A region without a pointer adds nothing to the hash, so what remains must equal a plain FNV
  // run over the sound bytes alone.
  main_board.rom.main = nullptr;
  uint32_t sound_only = savestate_rom_hash();
  EXPECT_EQ(sound_only, savestate_fnv1a(SAVESTATE_FNV_OFFSET_BASIS, rom.sound.data(), 0x8000));
  EXPECT_NE(both, sound_only);
  // Only the first 32 KB of the sound region count.
  rom.sound[0x8000] = 1;
  EXPECT_EQ(savestate_rom_hash(), sound_only);
  // With neither region there is no byte to fold in, and the hash stays at its starting value.
  main_board.rom.sound = nullptr;
  EXPECT_EQ(savestate_rom_hash(), SAVESTATE_FNV_OFFSET_BASIS);
}

}  // namespace

}  // namespace tests::savestate_test
