// PLACEHOLDER until the video renderer lands: the three functions the bus
// calls, doing nothing. The video component replaces this whole file.
#include "board/video.h"

void video_catch_up(uint64_t) {}

int video_palette_flash(uint64_t, uint16_t, uint8_t) { return 0; }

void video_reset() {}
