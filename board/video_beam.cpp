// The beam: board-mode drawing span by span as the main CPU's writes arrive,
// palette flashes under the beam, the frame output of both modes, the reset
// and the video section of a save state.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "board/board.h"
#include "board/video.h"

namespace {

constexpr uint64_t FRAME_CLOCKS = PIXEL_CLOCKS_PER_FRAME;
// Pixel clock within a frame at which line 239 ends and the frame is finished.
constexpr uint64_t FINISH_CLOCK = uint64_t(VIDEO_LAST_LINE + 1) * PIXEL_CLOCKS_PER_LINE;
// Pixel clock within a frame at which line 16, the first visible one, begins.
constexpr uint64_t FIRST_CLOCK = uint64_t(VIDEO_FIRST_LINE) * PIXEL_CLOCKS_PER_LINE;

FramePicture& drawing_picture() { return video_state.pictures[video_state.drawing_at]; }
FramePicture& complete_picture() { return video_state.pictures[video_state.drawing_at ^ 1]; }

// Row r of `drawing` to draw a piece of: a stale row is brought over first.
uint32_t* drawing_row(int r) {
  VideoState& v = video_state;
  if (v.rows[r] == VIDEO_ROW_STALE)
    std::memcpy(drawing_picture().pixels[r], complete_picture().pixels[r], sizeof(FramePicture::pixels[0]));
  v.rows[r] = VIDEO_ROW_DRAWN;
  return drawing_picture().pixels[r];
}

// `complete` becomes what `drawing` shows. The plain way copies the picture;
// the fast one swaps the two, and the new `drawing` is stale in the rows drawn
// since the last swap. A stale row that was not drawn since shows `complete`'s
// row: that one row is copied into the picture that becomes `complete`.
void finish_picture() {
  VideoState& v = video_state;
  if (!board_fast_paths) {
    complete_picture() = video_drawing();
    std::memset(v.rows, VIDEO_ROW_SAME, sizeof v.rows);
    return;
  }
  v.drawing_at ^= 1;
  const uint8_t* end = v.rows + FRAME_HEIGHT;
  for (const uint8_t* p = v.rows; (p = static_cast<const uint8_t*>(std::memchr(p, VIDEO_ROW_STALE, size_t(end - p))));
       p++) {
    const int r = int(p - v.rows);
    std::memcpy(complete_picture().pixels[r], drawing_picture().pixels[r], sizeof(FramePicture::pixels[0]));
  }
  for (uint8_t& row : v.rows) row = row == VIDEO_ROW_DRAWN ? VIDEO_ROW_STALE : VIDEO_ROW_SAME;
}

// Every move of the beam goes through here, so that whichever path carries it
// past the end of line 239 (a span, or a palette flash in the last cycle of the
// line) hands the finished frame over.
void move_beam(uint64_t next) {
  uint64_t old = video_state.beam;
  if (next <= old) return;
  uint64_t finish = old - old % FRAME_CLOCKS + FINISH_CLOCK;
  if (finish <= old) finish += FRAME_CLOCKS;
  video_state.beam = next;
  if (next >= finish) finish_picture();
}

// Pens of pixels x0 .. x1 - 1 of a visible line as the screen shows them: with
// the screen flipped, line L shows composed line 255 - L mirrored.
void compose_visible(int line, int x0, int x1, uint8_t pens[256]) {
  x1 = std::min(x1, FRAME_WIDTH);
  if (x0 >= x1) return;
  if (main_board.control_latch & 1) {
    video_compose_span(line, x0, x1, pens);
    return;
  }
  uint8_t mirrored[256];
  video_compose_span(255 - line, 256 - x1, 256 - x0, mirrored);
  for (int x = x0; x < x1; x++) pens[x] = mirrored[255 - x];
}

// What one catch-up draws from: the board does not change while the beam
// runs, so the layers are compared with it once, on the first row drawn, and
// the colours are asked for once. Every row then differs from the first in
// the versions of its line's inputs only.
struct Look {
  int taken;
  VideoRowKey key;  // of the first row drawn
  const uint32_t* colours;
};

int composed_line(int line) { return (main_board.control_latch & 1) ? line : 255 - line; }

void take_look(int line, Look& look) {
  if (look.taken) return;
  video_look();
  look.key = video_row_key(composed_line(line));
  look.colours = nullptr;
  look.taken = 1;
}

// The key of a visible line's row as the board stands.
VideoRowKey row_key_now(int line, Look& look) {
  take_look(line, look);
  const VideoLineInputs inputs = video_line_inputs(composed_line(line));
  VideoRowKey key = look.key;
  key.background = inputs.background;
  key.text = inputs.text;
  key.sprites = inputs.sprites;
  return key;
}

const uint32_t* look_colours(Look& look) {
  if (!look.colours) look.colours = video_colours();
  return look.colours;
}

// Keys are compared as bytes, with or without the colours between the
// versions and the rest; there is no padding to differ.
static_assert(offsetof(VideoRowKey, colours) == 12 && sizeof(VideoRowKey) == 20);
constexpr size_t KEY_AFTER_COLOURS = offsetof(VideoRowKey, upright);

// Rows made from the same inputs hold the same pens, whatever the colours.
bool same_pens(const VideoRowKey& a, const VideoRowKey& b) {
  return board_same_bytes(&a, &b, offsetof(VideoRowKey, colours)) &&
         board_same_bytes(reinterpret_cast<const uint8_t*>(&a) + KEY_AFTER_COLOURS,
                          reinterpret_cast<const uint8_t*>(&b) + KEY_AFTER_COLOURS, sizeof a - KEY_AFTER_COLOURS);
}

bool same_row(const VideoRowKey& a, const VideoRowKey& b) { return board_same_bytes(&a, &b, sizeof a); }

// A visible line's pens composed into row_pens.
void compose_row(int line) {
  uint8_t* pens = video_state.row_pens[line - VIDEO_FIRST_LINE];
  if (main_board.control_latch & 1) {
    video_layers_line(line, pens);
    return;
  }
  uint8_t mirrored[256];
  video_layers_line(255 - line, mirrored);
  for (int x = 0; x < FRAME_WIDTH; x++) pens[x] = mirrored[255 - x];
}

// A visible line's pens in row_pens for the given key, composed again only
// when the inputs they came from changed.
inline void row_pens_for(int line, const VideoRowKey& key) {
  VideoRowKey& kept = video_state.pens_keys[line - VIDEO_FIRST_LINE];
  if (same_pens(kept, key)) return;
  compose_row(line);
  kept = key;
}

// Whole rows of `count` visible lines from `first`. A row drawn from the same
// inputs as the row in the picture is there already; with only new colours,
// its kept pens are coloured again.
void draw_rows(int first, int count, Look& look) {
  VideoState& v = video_state;
  take_look(first, look);
  VideoRowKey key = look.key;
  // Byte stores below could alias the control latch and the picture index: read them once.
  const bool upright = main_board.control_latch & 1;
  uint32_t(*pixels)[FRAME_WIDTH] = drawing_picture().pixels;
  for (int line = first; line < first + count; line++) {
    const int r = line - VIDEO_FIRST_LINE;
    const VideoLineInputs inputs = video_line_inputs(upright ? line : 255 - line);
    key.background = inputs.background;
    key.text = inputs.text;
    key.sprites = inputs.sprites;
    if (same_row(v.row_keys[r], key)) continue;
    row_pens_for(line, key);
    video_colour_pens(v.row_pens[r], look_colours(look), pixels[r], FRAME_WIDTH);
    v.row_keys[r] = key;
    v.rows[r] = VIDEO_ROW_DRAWN;
  }
}

// Pixels x0 .. x1 - 1 (x1 at most 256) of a visible line; whole rows on the
// fast paths go to draw_rows.
void draw_span(int line, int x0, int x1, Look& look) {
  video_state.row_keys[line - VIDEO_FIRST_LINE].drawn = 0;
  uint32_t* row = drawing_row(line - VIDEO_FIRST_LINE);
  if (board_fast_paths) {
    row_pens_for(line, row_key_now(line, look));
    const uint8_t* pens = video_state.row_pens[line - VIDEO_FIRST_LINE];
    video_colour_pens(pens + x0, look_colours(look), row + x0, x1 - x0);
    return;
  }
  if (!look.taken) {
    video_look();
    look.taken = 1;
  }
  uint8_t pens[256];
  compose_visible(line, x0, x1, pens);
  const BoardState& b = main_board;
  for (int x = x0; x < x1; x++) row[x] = video_palette_colour(b.palette_rg[pens[x]], b.palette_b[pens[x]]);
}

// Little-endian fields of the snapshot, one walk for both directions.
void transfer_u32(uint8_t* p, uint32_t& value, bool save) {
  if (save) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
  } else {
    value = 0;
    for (int i = 0; i < 4; i++) value |= uint32_t(p[i]) << (8 * i);
  }
}

void transfer_u64(uint8_t* p, uint64_t& value, bool save) {
  uint32_t lo = static_cast<uint32_t>(value), hi = static_cast<uint32_t>(value >> 32);
  transfer_u32(p, lo, save);
  transfer_u32(p + 4, hi, save);
  value = uint64_t(hi) << 32 | lo;
}

// On a little-endian host a picture's pixels are its bytes in the snapshot
// as they stand; the plain path walks them field by field.
void transfer_picture(uint8_t* p, FramePicture& picture, bool save) {
  if (board_fast_paths && std::endian::native == std::endian::little) {
    if (save)
      std::memcpy(p, &picture, sizeof picture);
    else
      std::memcpy(&picture, p, sizeof picture);
    return;
  }
  for (auto& row : picture.pixels)
    for (uint32_t& pixel : row) {
      transfer_u32(p, pixel, save);
      p += 4;
    }
}

void transfer_snapshot(uint8_t* bytes, bool save) {
  if (save) video_drawing();
  transfer_picture(bytes, drawing_picture(), save);
  transfer_picture(bytes + sizeof(FramePicture), complete_picture(), save);
  transfer_u64(bytes + 2 * sizeof(FramePicture), video_state.beam, save);
}
static_assert(2 * sizeof(FramePicture) + sizeof(uint64_t) == VIDEO_SNAPSHOT_SIZE);

// A palette write while the beam is on a visible line: the entries of the
// pens under the beam take the value. Kept out of video_palette_flash, so that
// the writes in the blank (nearly all of them) take the short way.
[[gnu::noinline]] int flash_under_beam(uint64_t a, uint64_t d, uint64_t pos, uint16_t address, uint8_t value) {
  const int line = static_cast<int>(pos / PIXEL_CLOCKS_PER_LINE);
  const int x = static_cast<int>(pos % PIXEL_CLOCKS_PER_LINE);
  video_render_until(d);
  Look look{};
  BoardState& b = main_board;
  b.palette_flashes++;
  uint8_t pens[256];
  if (board_fast_paths) {
    row_pens_for(line, row_key_now(line, look));
    std::memcpy(pens, video_state.row_pens[line - VIDEO_FIRST_LINE], sizeof pens);
  } else {
    video_look();
    compose_visible(line, x, x + 4, pens);
  }
  uint8_t* half = address < 0x3900 ? b.palette_rg : b.palette_b;
  uint32_t* row = drawing_row(line - VIDEO_FIRST_LINE);
  video_state.row_keys[line - VIDEO_FIRST_LINE].drawn = 0;
  for (int k = 0; k < 4; k++) {
    int px = x + k;
    uint8_t pen = px < FRAME_WIDTH ? pens[px] : 0;  // the blank shows entry 0
    half[pen] = value;
    if (px < FRAME_WIDTH && d + k >= video_state.beam)
      row[px] = video_palette_colour(b.palette_rg[pen], b.palette_b[pen]);
  }
  move_beam(a);
  video_look();  // the palette changed
  return 1;
}

}  // namespace

void video_render_until(uint64_t target) {
  VideoState& v = video_state;
  if (target <= v.beam) return;
  // Where writes were let through without a catch-up, the beam the jump below
  // is measured from is the one every write would have left (less than a frame ahead).
  if (v.owed > v.beam && target > v.owed && target - v.beam > 2 * FRAME_CLOCKS) video_render_until(v.owed);
  // More than two frames behind (a long stretch without video work, or a
  // damaged state's beam): every frame in between would be drawn from the
  // state as it is now, so start one whole frame before the target's frame;
  // that frame redraws every pixel and is finished as usual.
  if (target - v.beam > 2 * FRAME_CLOCKS) v.beam = target - target % FRAME_CLOCKS - FRAME_CLOCKS;
  // The beam goes line by line through the visible lines and leaps over the
  // blanks; the frame is finished where a step ends line 239.
  Look look{};
  uint64_t frame = v.beam - v.beam % FRAME_CLOCKS;
  while (v.beam < target) {
    const uint32_t pos = static_cast<uint32_t>(v.beam - frame);
    const int line = static_cast<int>(pos / PIXEL_CLOCKS_PER_LINE);
    const uint32_t x = pos % PIXEL_CLOCKS_PER_LINE;
    uint64_t next;
    if (line < VIDEO_FIRST_LINE) {
      next = frame + FIRST_CLOCK;
    } else if (line > VIDEO_LAST_LINE) {
      frame += FRAME_CLOCKS;
      next = frame + FIRST_CLOCK;
    } else if (board_fast_paths && x == 0 && target - v.beam >= FRAME_WIDTH) {
      // As many whole rows as the target allows at once.
      const int rows = int(std::min<uint64_t>(VIDEO_LAST_LINE + 1 - line,
                                              (target - v.beam - FRAME_WIDTH) / PIXEL_CLOCKS_PER_LINE + 1));
      draw_rows(line, rows, look);
      next = v.beam + uint64_t(rows) * PIXEL_CLOCKS_PER_LINE;
    } else {
      next = v.beam - x + PIXEL_CLOCKS_PER_LINE;
      if (x < FRAME_WIDTH) {
        const uint64_t end = std::min(target, next);
        draw_span(line, int(x), int(std::min<uint64_t>(FRAME_WIDTH, x + (end - v.beam))), look);
      }
    }
    v.beam = std::min(target, next);
    if (v.beam == frame + FINISH_CLOCK) finish_picture();
  }
}

void video_catch_up(uint64_t cycle) { video_render_until(cycle * PIXEL_CLOCKS_PER_CYCLE); }

int video_palette_flash(uint64_t cycle, uint16_t address, uint8_t value) {
  // The write's cycle covers pixel clocks a - 4 .. a - 1 (cycle 0's lie in
  // the blank before line 0).
  const uint64_t a = cycle * PIXEL_CLOCKS_PER_CYCLE;
  const uint64_t d = a >= PIXEL_CLOCKS_PER_CYCLE ? a - PIXEL_CLOCKS_PER_CYCLE : 0;
  const uint64_t pos = d % FRAME_CLOCKS;
  if (pos >= FIRST_CLOCK && pos < FINISH_CLOCK) return flash_under_beam(a, d, pos, address, value);
  // Within the blank the beam has reached, a move draws nothing and finishes no frame.
  const uint64_t into_blank = pos >= FINISH_CLOCK ? pos - FINISH_CLOCK : pos + FRAME_CLOCKS - FINISH_CLOCK;
  VideoState& v = video_state;
  if (board_fast_paths && a >= v.beam && a - v.beam <= into_blank + PIXEL_CLOCKS_PER_CYCLE)
    v.beam = a;
  else
    video_render_until(a);
  return 0;
}

const FramePicture& video_drawing(VideoState& v) {
  FramePicture& drawing = v.pictures[v.drawing_at];
  const FramePicture& complete = v.pictures[v.drawing_at ^ 1];
  for (int r = 0; r < FRAME_HEIGHT; r++)
    if (v.rows[r] == VIDEO_ROW_STALE) {
      std::memcpy(drawing.pixels[r], complete.pixels[r], sizeof drawing.pixels[r]);
      v.rows[r] = VIDEO_ROW_SAME;
    }
  return drawing;
}

const FramePicture& video_complete(const VideoState& v) { return v.pictures[v.drawing_at ^ 1]; }

const FramePicture* video_frame_picture() {
  const BoardState& b = main_board;
  if (b.accuracy == ACCURACY_BOARD) {
    if (b.now) video_render_until(b.now() * PIXEL_CLOCKS_PER_CYCLE);
    return &complete_picture();
  }
  if (board_fast_paths) return video_mame_frame();
  // The plain composition, into a picture of its own.
  static FramePicture plain;
  uint32_t colours[256];
  for (int e = 0; e < 256; e++) colours[e] = video_palette_colour(b.palette_rg[e], b.palette_b[e]);
  video_compose_frame(video_state.pens);
  for (int r = 0; r < FRAME_HEIGHT; r++)
    for (int x = 0; x < FRAME_WIDTH; x++) plain.pixels[r][x] = colours[video_state.pens[r][x]];
  return &plain;
}

void video_frame_out(FramePicture* out) {
  const FramePicture* picture = video_frame_picture();
  if (picture != out) *out = *picture;
}

void video_reset() {
  std::memset(&video_state, 0, sizeof video_state);
  video_forget_pictures();
}

void video_state_save(VideoSnapshot* out) {
  if (video_state.owed > video_state.beam) video_render_until(video_state.owed);
  transfer_snapshot(out->bytes, true);
}

void video_state_load(const VideoSnapshot* in) {
  // The walk only reads the bytes when loading.
  transfer_snapshot(const_cast<uint8_t*>(in->bytes), false);
  video_state.owed = 0;
  // The loaded `drawing` may hold rows drawn since `complete` was finished.
  std::memset(video_state.rows, VIDEO_ROW_DRAWN, sizeof video_state.rows);
  video_forget_pictures();
}

size_t video_state_size() { return VIDEO_SNAPSHOT_SIZE; }
