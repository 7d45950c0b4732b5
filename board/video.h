// Video: the board's picture. Decodes the graphics ROMs into pens
// (`decoded_gfx`), composes the text layer, the scrolling background and the
// sprites into lines of pens, and turns them into the 256 x 224 `FramePicture`
// through the palette held in the board record.
//
// Two ways to make a frame, chosen by `main_board.accuracy`:
// - mame: nothing is drawn while the frame runs; `video_frame_out` composes the
//   whole frame from the board as it stands at the end of the frame.
// - board: the renderer chases the beam. Before every write that changes the
//   picture the bus calls `video_catch_up`, which draws every pixel the beam has
//   passed with the state of that moment; a palette write on a visible line is
//   a flash under the beam (`video_palette_flash`). When the beam leaves line
//   239 the finished picture moves to `complete`.
//
// Owns `decoded_gfx` and `video_state`; reads `main_board` (video RAM, sprite
// buffer, palette, scroll, control latch, accuracy, the `now` hook).
// Beam time is counted in pixel clocks: four per main-CPU cycle, 384 a line,
// 262 lines a frame; pixels 0-255 of lines 16-239 are visible.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/timing.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VIDEO_X86_SIMD 1  // AVX2 loops built beside the portable ones, chosen at run time
#endif

constexpr uint32_t PIXEL_CLOCKS_PER_CYCLE = 4;
constexpr uint32_t PIXEL_CLOCKS_PER_LINE = 384;
constexpr int VIDEO_LINES = 262;
constexpr int VIDEO_FIRST_LINE = 16;  // first visible line
constexpr int VIDEO_LAST_LINE = 239;  // last visible line
constexpr int FRAME_WIDTH = 256;
constexpr int FRAME_HEIGHT = 224;
static_assert(PIXEL_CLOCKS_PER_LINE * VIDEO_LINES == PIXEL_CLOCKS_PER_FRAME);
static_assert(PIXEL_CLOCKS_PER_CYCLE * M6809_CYCLES_PER_FRAME == PIXEL_CLOCKS_PER_FRAME);

// Palette ranges of the three layers.
constexpr int PALETTE_BG_BASE = 0;       // 8 colours of 8 pens
constexpr int PALETTE_SPRITE_BASE = 64;  // 4 colours of 16 pens
constexpr int PALETTE_TEXT_BASE = 128;   // 16 colours of 4 pens

constexpr int SPRITES_DRAWN_BOARD = 96;
constexpr int SPRITES_DRAWN_MAME = 128;

// The graphics ROMs decoded, one pen a byte.
struct DecodedGfx {
  uint8_t chars[1024][8][8];       // pens 0-3, 3 transparent
  uint8_t tiles[1024][16][16];     // pens 0-7
  uint8_t sprites[1024][16][16];   // pens 0-15, 15 transparent
};
extern DecodedGfx decoded_gfx;

// 224 rows of 256 pixels 0x00RRGGBB; row 0 is line 16 of the board's picture.
struct FramePicture {
  uint32_t pixels[FRAME_HEIGHT][FRAME_WIDTH];
};
static_assert(sizeof(FramePicture) == 229376);

// What a row of the board-mode picture was last drawn from, whole: the
// versions (video_layers.cpp) of the inputs its line is composed of and of the
// colours. A row whose key is that of the board now is drawn already.
struct VideoRowKey {
  uint32_t background, text, sprites, colours;
  uint8_t upright;
  uint8_t drawn;  // 0: nothing is known of the row
  uint16_t zero;
  bool operator==(const VideoRowKey&) const = default;
};

struct VideoState {
  uint8_t back[256][256];   // whole-frame composition plane, by line and pixel
  uint8_t front[256][256];  // priority background values over the sprites; 255 = none
  // The frame the beam is filling (`drawing`) and the last frame it finished
  // (`complete`): pictures[drawing_at] and the other one; a finished frame
  // swaps them. Read them through video_drawing() and video_complete().
  FramePicture pictures[2];
  uint64_t beam;            // pixel clock: everything before it has been drawn
  uint8_t pens[FRAME_HEIGHT][FRAME_WIDTH];  // output of the whole-frame composition
  // Not in a save state: the board mode's rows of `drawing`, what they were
  // drawn from, and their pens (for a new palette alone, and for the pieces
  // of a row that writes under the beam split it into).
  VideoRowKey row_keys[FRAME_HEIGHT];
  uint8_t row_pens[FRAME_HEIGHT][FRAME_WIDTH];
  VideoRowKey pens_keys[FRAME_HEIGHT];  // what row_pens were composed from (colours aside)
  // Not saved either: the pixel clock the beam would be at had every write
  // caught up (video_write_unseen); the beam is brought there before a save.
  uint64_t owed;
  // Nor these: which of `pictures` is `drawing`, and what each row of it
  // holds. After a swap, the rows the finished frame drew still hold the
  // frame before it in `drawing`: they are stale (the row to show is
  // `complete`'s) until drawn whole, or brought over before a piece is drawn.
  uint8_t drawing_at;
  uint8_t rows[FRAME_HEIGHT];  // VIDEO_ROW_*
};
extern VideoState video_state;
constexpr uint8_t VIDEO_ROW_SAME = 0;   // as in `complete`
constexpr uint8_t VIDEO_ROW_DRAWN = 1;  // drawn since `complete` was finished
constexpr uint8_t VIDEO_ROW_STALE = 2;  // `complete`'s row is the one to show

// The picture the beam is filling, its stale rows brought up to date first,
// and the last finished picture, of the board's video or of a copy of it.
const FramePicture& video_drawing(VideoState& v = video_state);
const FramePicture& video_complete(const VideoState& v = video_state);

// The video section of a save state: drawing, complete (224 x 256 x 4 bytes
// each) and beam (8 bytes), all little-endian.
constexpr size_t VIDEO_SNAPSHOT_SIZE = 458760;
struct VideoSnapshot {
  uint8_t bytes[VIDEO_SNAPSHOT_SIZE];
};

// Decodes characters, tiles and sprites from main_board.rom; an absent region is skipped.
void video_decode_gfx();
// Pen 0-3 of pixel (x, y) of character code AND 0x3FF.
uint8_t video_char_pixel(uint32_t code, int x, int y);
// Palette entry 0-255 as 0x00RRGGBB: red and green from palette_rg's nibbles,
// blue from palette_b's high nibble, each 4-bit value v shown as v x 17.
inline uint32_t video_palette_colour(uint8_t rg, uint8_t b) {
  return (rg >> 4) * 0x110000u | (rg & 15) * 0x1100u | (b >> 4) * 0x11u;
}
uint32_t video_palette_colour(int entry);
// Line 0-255 of the composition (upright, unmirrored) as 256 palette entries.
void video_compose_line(int line, uint8_t out[256]);
// Only pixels x0 .. x1 - 1 of that line into out[x0 .. x1 - 1]; the rest of out is untouched.
void video_compose_span(int line, int x0, int x1, uint8_t out[256]);
// Lines 16-239 composed at once, flipped as the control latch says (mame accuracy).
void video_compose_frame(uint8_t out[FRAME_HEIGHT][FRAME_WIDTH]);
// Row `row` (0-15, before the vertical flip) of the sprite whose 4-byte record
// is given over pixels x0 .. x1 - 1 of out.
void video_sprite_row(const uint8_t* record, int row, int x0, int x1, uint8_t* out);

// The fast paths' layers (video_layers.cpp): the background map drawn whole
// into planes, the text layer's pens and the sprites by line, kept and
// compared with the board once a look.
// A new look: the board may have changed since the layers were last compared with it.
void video_look();
// Brings the layers (and the kept colours) up to the board, once a look.
void video_layers_update();
// Drops the kept layers; the next update draws them all again.
void video_layers_forget();
// The versions of what composed line `line` (0-255) is made of, as of the
// last update: the same versions, the same line.
struct VideoLineInputs {
  uint32_t background, text, sprites;
  bool operator==(const VideoLineInputs&) const = default;
};
VideoLineInputs video_line_inputs(int line);
// Composed line `line` (0-255) from the layers as of the last update, as video_compose_line makes it.
void video_layers_line(int line, uint8_t out[256]);

// 1 where the processor runs the AVX2 loops (found at start); 0 selects the
// portable loops, which give the same results.
extern int32_t video_avx2;
// Lets the layers and colours use the AVX2 loops where the processor has
// them, or keeps them to the portable ones, and forgets what was kept; returns
// whether they now use AVX2.
int video_use_avx2(int allowed);
// The colours of the 256 palette entries as the palette stands (kept until it changes).
const uint32_t* video_colours();
// out[0 .. n - 1] = colours[pens[0 .. n - 1]] (eight at a time where the processor can gather).
void video_colour_pens(const uint8_t* pens, const uint32_t* colours, uint32_t* out, int n);
// Whether composed line `line` (0-255) is the background and sprites alone
// as of the last update: no text or priority background value shows on it.
bool video_layers_plain(int line);
// What a row of the picture holds, kept beside it by whoever owns the
// picture, as video_layers_colour_line last coloured it as a plain line: the
// coloured background of map line `sy` from pixel `sx`, as the layers'
// coloured copy of that line stood at its edit `plane`, with sprites over the
// groups of eight pixels in `spots` (bit g: pixels 8g .. 8g + 7). Valid 0:
// the row holds anything else.
struct VideoPlainRow {
  int32_t valid;
  uint32_t plane;
  uint16_t sy, sx;
  uint32_t spots;
};
// An upright row of the picture from composed line `line` (0-255), whose pens
// video_layers_line made as of the last update, in `colours` (of colour
// generation `generation`): where the pens are the background's, its colours
// come from a coloured copy of the background kept by the layers. For a plain
// line `pens` may be null: the row is then that copy with the sprites coloured
// over it, and where the row as it stood (`was`, as `kept` says: `out`
// itself, or 256 pixels beside it that may overlap it) holds that background
// scrolled, it is moved rather than copied again. `kept` is brought up to
// what `out` then holds.
void video_layers_colour_line(int line, const uint8_t* pens, const uint32_t* colours, uint32_t generation,
                              const uint32_t* was, uint32_t* out, VideoPlainRow* kept);
// The mame-accuracy frame through the kept composition of the last
// frame: only the lines whose video RAM, sprites, scroll or flip changed are
// composed again, and only their rows (or all, after a palette change) coloured.
const FramePicture* video_mame_frame();
// Drops everything kept of earlier pictures; after new graphics, a reset or a state load.
void video_forget_pictures();
// The key of a whole row of the board-mode picture showing composed line
// `line` (0-255) as the board stood at the last look (video_look); its pens
// are row_pens when it matches in all but the colours.
VideoRowKey video_row_key(int line);

// Draws the beam's pixels up to the given pixel clock (nothing if it is not ahead).
void video_render_until(uint64_t clock);
// Brings the board-mode renderer up to the given main-CPU cycle.
void video_catch_up(uint64_t cycle);
// Board mode's fast path for a write at `cycle` that changes byte `offset` of
// the text (VIDEO_LAYER_TEXT) or background (VIDEO_LAYER_BACKGROUND) video RAM,
// or (offset -1) nothing the picture shows: 1 when none of the pixels the beam
// has yet to draw before the cycle shows the byte, so that the catch-up can
// wait (it is owed); 0 when the bus must catch up now.
constexpr int VIDEO_LAYER_TEXT = 0;
constexpr int VIDEO_LAYER_BACKGROUND = 1;
int video_write_unseen(uint64_t cycle, int layer, int32_t offset);
// A board-mode palette write; 1 when it was taken as a flash under the beam.
int video_palette_flash(uint64_t cycle, uint16_t address, uint8_t value);
// The picture of the frame that has just ended, in the board's accuracy mode,
// kept by the video: valid until the board runs on, is reset or a state is
// loaded. For a caller that only reads the picture during the frame.
const FramePicture* video_frame_picture();
// The same picture copied out, for a caller that keeps it.
void video_frame_out(FramePicture* out);
// Beam to 0, both pictures black.
void video_reset();

// The video section of a save state: copy drawing, complete and beam out or in.
void video_state_save(VideoSnapshot* out);
void video_state_load(const VideoSnapshot* in);
// VIDEO_SNAPSHOT_SIZE.
size_t video_state_size();
