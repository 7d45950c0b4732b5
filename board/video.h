// Video (interface the bus needs; the renderer itself lives in video.cpp).
#pragma once
#include <cstdint>

// Brings the board-mode renderer up to the given main-CPU cycle.
void video_catch_up(uint64_t cycle);
// A board-mode palette write; 1 when it was taken as a flash under the beam.
int video_palette_flash(uint64_t cycle, uint16_t address, uint8_t value);
// Beam to 0, both pictures black.
void video_reset();
