#include <cstdio>

#include "board/board.h"
#include "board/timing.h"
#include "ram_map.h"
#include "tools/soak/soak.h"

namespace {

// The main program's command loop (run_command_loop): its poll and the idle
// branch back to it.
constexpr uint16_t COMMAND_LOOP_FIRST = 0x617F;
constexpr uint16_t COMMAND_LOOP_LAST = 0x6186;

}  // namespace

void soak_hang_start(SoakHangWatch* watch, uint64_t frame) {
  watch->irq_frame = watch->loop_frame = frame;
  watch->read_ptr = 0;
}

void soak_hang_irq(SoakHangWatch* watch, uint16_t pc, uint64_t frame) {
  watch->irq_frame = frame;
  // A main program kept busy by a queue that fills as fast as it serves it
  // (the area clear's time and score, a command a frame) is seldom caught in
  // the loop itself, but its read pointer moves.
  // Found in the loop counts only with nothing queued: in board mode a frame
  // interrupt that comes back on the visible lines frame after frame (its
  // sprite copy halting the CPU to the picture's end each time) can starve a
  // main program that was idle in its poll, and it is then found there every
  // time while the commands pile up.
  const uint8_t* ram = main_board.ram;
  const uint16_t read = static_cast<uint16_t>(ram[ram::command_queue_read_ptr] << 8 | ram[ram::command_queue_read_ptr + 1]);
  const uint16_t write = static_cast<uint16_t>(ram[ram::command_queue_write_ptr] << 8 | ram[ram::command_queue_write_ptr + 1]);
  const bool served = read != watch->read_ptr;
  watch->read_ptr = read;
  const bool idle = read == write && pc >= COMMAND_LOOP_FIRST && pc <= COMMAND_LOOP_LAST;
  if (served || idle) watch->loop_frame = frame;
}

int soak_hang_check(const SoakHangWatch* watch, uint64_t frame, uint32_t bound, char* what, size_t size) {
  if (frame - watch->irq_frame > bound) {
    std::snprintf(what, size, "hang: no interrupt taken after frame %llu (frame %llu)",
                  static_cast<unsigned long long>(watch->irq_frame), static_cast<unsigned long long>(frame));
    return 1;
  }
  if (frame - watch->loop_frame > bound) {
    std::snprintf(what, size, "hang: the main program not back in its command loop after frame %llu (frame %llu)",
                  static_cast<unsigned long long>(watch->loop_frame), static_cast<unsigned long long>(frame));
    return 1;
  }
  return 0;
}

int soak_interrupt_late(uint64_t cycle) {
  const uint64_t accepted = cycle - 15;
  return accepted % M6809_CYCLES_PER_FRAME < M6809_VBLANK_CYCLE;
}
