// Board mode's deferred catch-ups: a write to video RAM that none of the
// pixels still to be drawn before its cycle shows lets the beam wait, so that
// a line is drawn in one piece instead of one piece per write. The pixels the
// beam passes later are then drawn with the byte already written, which is
// right because they do not show it; every later write is checked against the
// same pending pixels, so none of them is drawn with a byte written after its
// time. What the beam owes is paid before anything can see the difference:
// before a jump of more than two frames and before a save.
#include <algorithm>

#include "board/board.h"
#include "board/video.h"

namespace {

constexpr uint64_t FRAME_CLOCKS = PIXEL_CLOCKS_PER_FRAME;

// The pending pixel clocks, as an offset into the beam's frame and a length below one frame.
struct Pending {
  uint64_t start, end;
};

// Whether pixels x0 .. x1 - 1 of composed line `line` are among the pending ones.
bool shown(const Pending& p, int line, int x0, int x1) {
  if (x0 >= x1) return false;
  int screen_line = line;
  if (!(main_board.control_latch & 1)) {
    // Flipped: screen line L shows composed line 255 - L mirrored.
    screen_line = 255 - line;
    int mirrored = 256 - x1;
    x1 = 256 - x0;
    x0 = mirrored;
  }
  if (screen_line < VIDEO_FIRST_LINE || screen_line > VIDEO_LAST_LINE) return false;
  uint64_t c0 = uint64_t(screen_line) * PIXEL_CLOCKS_PER_LINE + uint64_t(x0);
  uint64_t c1 = c0 + uint64_t(x1 - x0);
  return (c0 < p.end && p.start < c1) || (c0 + FRAME_CLOCKS < p.end && p.start < c1 + FRAME_CLOCKS);
}

bool text_byte_shown(const Pending& p, uint32_t offset) {
  uint32_t cell = offset & 0x3FF;
  int row = int(cell >> 5), column = int(cell & 31);
  for (int line = row * 8; line < row * 8 + 8; line++)
    if (shown(p, line, column * 8, column * 8 + 8)) return true;
  return false;
}

// The background map is 32 x 32 tiles of 16 pixels, column by column, scrolled.
bool background_byte_shown(const Pending& p, uint32_t offset) {
  const BoardState& b = main_board;
  uint32_t tile = offset & 0x3FF;
  int first_line = int((tile & 31) * 16 - b.bg_scroll_y) & 511;
  int first_x = int((tile >> 5) * 16 - b.bg_scroll_x) & 511;
  // The tile's columns on the composed line: from first_x, and past the map's wrap.
  int a0 = first_x, a1 = std::min(first_x + 16, 256);
  int b1 = first_x + 16 - 512;
  for (int k = 0; k < 16; k++) {
    int line = (first_line + k) & 511;
    if (line > 255) continue;
    if (shown(p, line, a0, a1) || shown(p, line, 0, b1)) return true;
  }
  return false;
}

}  // namespace

int video_write_unseen(uint64_t cycle, int layer, int32_t offset) {
  VideoState& v = video_state;
  uint64_t target = cycle * PIXEL_CLOCKS_PER_CYCLE;
  if (target > v.beam) {
    // Far enough behind that the pending pixels could wrap onto themselves: no waiting.
    if (target - v.beam >= FRAME_CLOCKS) return 0;
    Pending p = {v.beam % FRAME_CLOCKS, v.beam % FRAME_CLOCKS + (target - v.beam)};
    if (offset >= 0) {
      bool seen = layer == VIDEO_LAYER_TEXT ? text_byte_shown(p, uint32_t(offset))
                                             : background_byte_shown(p, uint32_t(offset));
      if (seen) return 0;
    }
  }
  v.owed = std::max(v.owed, target);
  return 1;
}
