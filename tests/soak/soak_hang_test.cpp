// The soak's hang watch (tools/soak/soak_hang.cpp) on interrupts as the
// runtime reports them, with the command queue's pointers in RAM.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "board/timing.h"
#include "ram_map.h"
#include "tools/soak/soak.h"

namespace {

constexpr uint16_t IDLE_PC = 0x6181;   // the command loop's poll
constexpr uint16_t BUSY_PC = 0x507B;   // a command's work
constexpr uint32_t BOUND = 10;

void set_queue(uint16_t read, uint16_t write) {
  main_board.ram[ram::command_queue_read_ptr] = uint8_t(read >> 8);
  main_board.ram[ram::command_queue_read_ptr + 1] = uint8_t(read);
  main_board.ram[ram::command_queue_write_ptr] = uint8_t(write >> 8);
  main_board.ram[ram::command_queue_write_ptr + 1] = uint8_t(write);
}

// An interrupt every frame for 3 x BOUND frames at `pc`, the queue's write
// pointer moving on each frame by `posted` slots and its read pointer by
// `served`: whether the watch calls it a hang.
struct Case {
  const char* what;
  uint16_t pc;
  uint16_t posted, served;
  bool hang;
};
const Case CASES[] = {
    {"idle in the loop, nothing queued", IDLE_PC, 0, 0, false},
    {"serving a command a frame", BUSY_PC, 4, 4, false},
    {"found in the loop while the queue fills", IDLE_PC, 4, 0, true},
    {"stuck in a command", BUSY_PC, 0, 0, true},
};

TEST(SoakHang, TheMainProgramIsBackOnlyWhenItServesOrIdlesWithNothingQueued) {
  for (const Case& c : CASES) {
    std::memset(main_board.ram, 0, sizeof main_board.ram);
    SoakHangWatch watch;
    soak_hang_start(&watch, 0);
    uint16_t read = 0x0100, write = 0x0100;
    bool hang = false;
    char what[160] = "";
    for (uint64_t frame = 1; frame <= 3 * BOUND && !hang; frame++) {
      write = uint16_t(write + c.posted);
      read = uint16_t(read + c.served);
      set_queue(read, write);
      soak_hang_irq(&watch, c.pc, frame);
      hang = soak_hang_check(&watch, frame, BOUND, what, sizeof what) != 0;
    }
    EXPECT_EQ(hang, c.hang) << c.what << ": " << what;
    if (c.hang) {
      EXPECT_NE(std::strstr(what, "not back in its command loop"), nullptr) << c.what;
    }
  }
}

// An interrupt is late when its acceptance began outside the blank of a frame
// (on_irq reports it 15 cycles in): the work before it ran past its frame.
TEST(SoakHang, AnInterruptIsLateOnlyWhenTakenAfterItsFramesBlank) {
  constexpr uint64_t FRAME = M6809_CYCLES_PER_FRAME, BLANK = M6809_VBLANK_CYCLE, FRAMES = 7;
  const struct {
    uint64_t accepted;  // cycle in frame FRAMES
    bool late;
  } cases[] = {{BLANK, false}, {BLANK + 200, false}, {FRAME - 1, false}, {FRAME, true}, {0, true}, {BLANK - 1, true}};
  for (const auto& c : cases)
    EXPECT_EQ(soak_interrupt_late(FRAMES * FRAME + c.accepted + 15), c.late ? 1 : 0) << c.accepted;
}

}  // namespace
