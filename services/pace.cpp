/*
 * Paces frames against pace_deadline, which advances by whole periods instead of from the moment
 * of waking, so small delays do not add up.
 */
#include "services/pace.h"

#include <SDL.h>

#include "board/timing.h"
#include "services/run_state.h"

uint64_t pace_deadline = 0;

namespace {

uint64_t sdl_counter() { return SDL_GetPerformanceCounter(); }
uint64_t sdl_frequency() { return SDL_GetPerformanceFrequency(); }
void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

}  // namespace

PaceClock pace_clock = {sdl_counter, sdl_frequency, sdl_delay};

void pace_frame() {
  uint64_t f = pace_clock.frequency();
  double rate = display_sync_on ? speed_factor * FRAME_RATE_HZ * 1.05 : FRAME_RATE_HZ;
  uint64_t period = static_cast<uint64_t>(f / rate);
  uint64_t now = pace_clock.counter();
  uint64_t target = pace_deadline;
  // The first frame, the first after a wait, or more than four periods behind: a new schedule.
  if (target == 0 || now > target + 4 * period) target = now;
  pace_deadline = target + period;
  // Under display sync, a frame arriving at or after the previous deadline is not held again.
  if (display_sync_on && now >= target) return;
  while ((now = pace_clock.counter()) < pace_deadline) {
    uint64_t ms = (pace_deadline - now) * 1000 / f;
    // Sleeps a millisecond short because a sleep can overrun: with 10 ms left it asks for 9, then
    // polls the counter.
    if (ms > 2) pace_clock.delay(static_cast<uint32_t>(ms - 1));
  }
}
