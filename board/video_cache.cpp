// What the last picture was made from, so that the next one makes again only
// what changed: in mame accuracy the composed lines and the coloured picture of
// the last frame, with the versions of the layers (video_layers.cpp), the
// palette and the flip they came from; in both modes the palette's colours,
// kept for as long as the palette stays as it is. Everything is compared with
// the board as it stands, so a change made any way at all (the bus, a state
// load, a test) is seen.
#include <cstring>

#include "board/board.h"
#include "board/video.h"

namespace {

int32_t has_avx2() {
#ifdef VIDEO_X86_SIMD
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return 1;
#endif
  return 0;
}

struct ColourCache {
  int32_t valid;
  uint32_t generation;  // counts the palettes the colours were made from
  uint8_t palette_rg[256], palette_b[256];
  uint32_t colours[256];
};

constexpr int32_t PICTURE_ROOM = 1 << 16;  // pixels the picture can slide through

struct MameFrameCache {
  int32_t valid;
  uint8_t control_latch;
  uint32_t colour_generation;
  VideoLineInputs inputs[256];  // what each composed line was made from
  uint8_t lines[256][256];      // composed lines VIDEO_FIRST_LINE .. VIDEO_LAST_LINE
  // Lines of an upright picture that were the background and sprites alone,
  // coloured straight from the layers' coloured background and sprites:
  // their `lines` are not made.
  bool plain[256];
  VideoPlainRow rows[FRAME_HEIGHT];  // what each row of the picture holds
  // The picture lies in `store` from pixel `base` on, and slides by the
  // scroll's move from one frame to the next: its rows of background then
  // stand where they are, and only the pixels scrolled in at each row's end
  // are written (over the next row's first pixels, which it no longer
  // shows). Back to the middle when it reaches either end.
  int32_t base;
  uint16_t scroll_x, scroll_y;  // of the last frame
  uint32_t store[FRAME_HEIGHT * FRAME_WIDTH + PICTURE_ROOM];
};

ColourCache colour_cache;
MameFrameCache mame_cache;

// A row of the flipped picture: its composed line mirrored.
void colour_mirrored_row(const uint8_t* pens, const uint32_t* colours, uint32_t* row) {
  uint8_t mirrored[FRAME_WIDTH];
  for (int x = 0; x < FRAME_WIDTH; x++) mirrored[x] = pens[255 - x];
  video_colour_pens(mirrored, colours, row, FRAME_WIDTH);
}

}  // namespace

int32_t video_avx2 = has_avx2();

int video_use_avx2(int allowed) {
  video_avx2 = allowed ? has_avx2() : 0;
  // What the other loops made (coloured sprite images, rows) is made again on these.
  video_forget_pictures();
  return video_avx2;
}

namespace {

// The pixels between a row's ends (video_colour_pens).
__attribute__((no_sanitize("address", "undefined"))) void colour_between(const uint8_t* pens,
                                                                         const uint32_t* colours, uint32_t* out,
                                                                         int n) {
  for (int x = 0; x < n; x++) out[x] = colours[pens[x]];
}

}  // namespace

// One load a pixel, with or without AVX2: its gather was the slower, a sixth
// of a board-mode run's time more on the processors measured.
// The sanitizers check a row by its two ends, its first and last pixel read
// and written here, and not pixel by pixel between them: that was a third of
// a whole-game run's time in the sanitizer build. A pen indexes the caller's
// colours, which cover every pen it passes, and the undefined-behaviour
// checks have nothing between the ends to look at but the null and alignment
// of pointers the ends' reads have checked.
void video_colour_pens(const uint8_t* pens, const uint32_t* colours, uint32_t* out, int n) {
  if (n <= 0) return;
  out[0] = colours[pens[0]];
  out[n - 1] = colours[pens[n - 1]];
  colour_between(pens + 1, colours, out + 1, n - 2);
}

const uint32_t* video_colours() {
  ColourCache& c = colour_cache;
  const BoardState& b = main_board;
  if (c.valid && board_same_bytes(c.palette_rg, b.palette_rg, 256) && board_same_bytes(c.palette_b, b.palette_b, 256))
    return c.colours;
  std::memcpy(c.palette_rg, b.palette_rg, 256);
  std::memcpy(c.palette_b, b.palette_b, 256);
  for (int e = 0; e < 256; e++) c.colours[e] = video_palette_colour(b.palette_rg[e], b.palette_b[e]);
  c.valid = 1;
  c.generation++;
  return c.colours;
}

void video_forget_pictures() {
  colour_cache.valid = 0;
  mame_cache.valid = 0;
  video_layers_forget();
}

VideoRowKey video_row_key(int line) {
  video_layers_update();
  VideoLineInputs inputs = video_line_inputs(line);
  VideoRowKey key{};
  key.background = inputs.background;
  key.text = inputs.text;
  key.sprites = inputs.sprites;
  key.colours = colour_cache.generation;
  key.upright = main_board.control_latch & 1;
  key.drawn = 1;
  return key;
}

namespace {

// How far the picture slides this frame: by the scroll's move along the
// same map lines, or not at all.
int32_t picture_slide(const MameFrameCache& c, bool upright) {
  const BoardState& b = main_board;
  if (!c.valid || !upright || !(c.control_latch & 1) || ((b.bg_scroll_y ^ c.scroll_y) & 511)) return 0;
  int32_t move = (b.bg_scroll_x - c.scroll_x) & 511;
  if (move >= 256) move -= 512;
  return move == -256 ? 0 : move;
}

FramePicture* picture_at(MameFrameCache& c, int32_t base) {
  return reinterpret_cast<FramePicture*>(c.store + base);
}

}  // namespace

const FramePicture* video_mame_frame() {
  MameFrameCache& c = mame_cache;
  const BoardState& b = main_board;
  const bool upright = b.control_latch & 1;
  video_look();
  video_layers_update();
  const uint32_t* colours = video_colours();
  bool recolour_all = !c.valid || ((c.control_latch ^ b.control_latch) & 1) ||
                      colour_cache.generation != c.colour_generation;
  if (!c.valid) {
    for (VideoPlainRow& row : c.rows) row.valid = 0;
    c.base = PICTURE_ROOM / 2;
  }
  const int32_t slide = picture_slide(c, upright);
  if (c.base + slide < 0 || c.base + slide > PICTURE_ROOM) {
    std::memmove(picture_at(c, PICTURE_ROOM / 2), picture_at(c, c.base), sizeof(FramePicture));
    c.base = PICTURE_ROOM / 2;
  }
  const FramePicture* was = picture_at(c, c.base);
  c.base += slide;
  FramePicture* picture = picture_at(c, c.base);
  // Row by row away from where the picture slides to, so that no row is
  // written over what a row still to come stood on.
  for (int k = 0; k < FRAME_HEIGHT; k++) {
    const int r = slide > 0 ? FRAME_HEIGHT - 1 - k : k;
    int line = upright ? VIDEO_FIRST_LINE + r : VIDEO_LAST_LINE - r;
    VideoLineInputs inputs = video_line_inputs(line);
    if (c.valid && inputs == c.inputs[line] && (upright || !c.plain[line])) {
      if (!recolour_all) {
        if (slide) std::memmove(picture->pixels[r], was->pixels[r], sizeof picture->pixels[r]);
        continue;
      }
    } else {
      c.plain[line] = upright && video_layers_plain(line);
      if (!c.plain[line]) video_layers_line(line, c.lines[line]);
      c.inputs[line] = inputs;
    }
    if (upright) {
      video_layers_colour_line(line, c.plain[line] ? nullptr : c.lines[line], colours, colour_cache.generation,
                               was->pixels[r], picture->pixels[r], &c.rows[r]);
    } else {
      colour_mirrored_row(c.lines[line], colours, picture->pixels[r]);
      c.rows[r].valid = 0;
    }
  }
  c.control_latch = b.control_latch;
  c.scroll_x = b.bg_scroll_x & 511;
  c.scroll_y = b.bg_scroll_y & 511;
  c.colour_generation = colour_cache.generation;
  c.valid = 1;
  return picture;
}
