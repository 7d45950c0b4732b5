// Pacing: holds each frame to 59.637 frames a second, or to 1.05 x the
// display's refresh under display sync (where the display's wait paces).
//
// Owns the pacing deadline and the clock it reads.
#pragma once
#include <cstdint>

extern uint64_t pace_deadline;  // end of the last paced frame; 0 = resynchronise

// The clock the pacing reads and waits with; SDL's performance counter by default.
struct PaceClock {
  uint64_t (*counter)();
  uint64_t (*frequency)();
  void (*delay)(uint32_t ms);
};
extern PaceClock pace_clock;

// Waits until the end of this frame's period (or, far behind, starts a new schedule).
void pace_frame();
