// The whole board started in process as the front end starts it (reset, the
// graphics decoded, the sound board, the latch hooks, the main CPU's
// dispatcher), from the ROM set in `rom_set`: for runs of the translated
// program in tests and benchmarks.
#pragma once
#include "board/board.h"
#include "board/m6809.h"
#include "board/romset.h"
#include "board/sound.h"
#include "board/video.h"

inline void whole_board_sound_latch(BoardState*, uint8_t value) { sound_latch_write(m6809.cycles * 2, value); }

inline void whole_board_control_latch(BoardState*, int line, int bit, uint8_t) {
  if (line == 1) sound_set_reset_line(m6809.cycles * 2, bit);
}

inline void whole_board_start(int32_t accuracy, const M6809Ops* main_ops, SoundBlockSink sink) {
  RomRegions regions;
  romset_regions(&regions, &rom_set);
  main_board.accuracy = accuracy;
  board_reset(&regions);
  video_decode_gfx();
  sound_board.sample_sink = nullptr;
  sound_board.block_sink = sink;
  sound_reset(regions.sound, accuracy == ACCURACY_MAME);
  main_board.on_sound_latch = whole_board_sound_latch;
  main_board.on_control_latch = whole_board_control_latch;
  m6809_init(main_ops);
}
