// The board's clocks. The main CPU's cycle counter is the master clock; every
// other component converts from it with one factor: the sound CPU runs at twice
// the main CPU's clock, the video counts four pixel clocks a main-CPU cycle, and
// the sound chips tick once every 24 sound-CPU cycles.
#pragma once
#include <cstdint>

constexpr uint32_t M6809_CYCLES_PER_LINE = 96;
constexpr uint32_t M6809_CYCLES_PER_FRAME = 25152;  // 262 lines
constexpr uint32_t M6809_VBLANK_CYCLE = 23040;      // start of line 240
constexpr uint32_t PIXEL_CLOCKS_PER_FRAME = 100608;  // 384 x 262
constexpr double FRAME_RATE_HZ = 59.63740458015267;
constexpr uint32_t Z80_CYCLES_PER_FRAME = 50304;
constexpr uint32_t Z80_VBLANK_CYCLE = 46080;  // M6809_VBLANK_CYCLE x 2
constexpr uint32_t SOUND_IRQ_PERIOD = 12500;  // sound-CPU cycles
constexpr uint32_t SOUND_TICK_CYCLES = 24;    // sound-CPU cycles a chip tick
constexpr uint32_t SOUND_SAMPLE_RATE = 125000;

// The two accuracy modes, as the board record and the save-state header hold them.
constexpr int32_t ACCURACY_MAME = 0;
constexpr int32_t ACCURACY_BOARD = 1;
