// The layers the fast paths compose lines from: the whole 512 x 512
// background map drawn once into two planes (what shows behind the sprites,
// and the priority values in front of them), the text layer's pens, and the
// sprites by the lines they cover, each kept drawn (flips and colour
// applied). A line is then a copy out of the planes, its own sprites and, only
// where text or priority tiles show, two byte selects, instead of tile by tile
// and a look at every sprite record. For the mame-accuracy picture the back
// plane is also kept in colours, so that a row is mostly a copy of colours:
// only the pixels the background does not show are coloured one by one. A row
// of background and sprites alone goes further: the picture's row already
// holds the background, scrolled by a few pixels from one frame to the next,
// so it is moved within the row; only the pixels scrolled in and those its
// last sprites covered come from the coloured plane, and the sprites, kept in
// colours too, are stored over it.
//
// The layers follow the board by comparison with copies of what they were
// drawn from, so that a change made any way at all (the bus, a state load, a
// test) is seen; only the tiles, text rows and lines that changed are drawn
// again. The comparison is made once a look (video_look): whoever may have
// changed the board since the last one starts a new look.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/video.h"

#ifdef VIDEO_X86_SIMD
#include <immintrin.h>
#endif

namespace {

constexpr uint8_t NO_FRONT = 255;  // no priority background value at this pixel
constexpr uint8_t NO_TEXT = 0;     // text clear here (text entries are 128 and up)
constexpr int SPRITE_RECORD = 4;
constexpr int SPRITE_LINES = 16;
constexpr int TEXT_ROW_BYTES = 32;
constexpr int PLANE_WIDTH = 512 + 256;
// The top byte of a clear pixel of a sprite image in colours: no palette colour has its top bit.
constexpr int CLEAR_SHIFT = 24;

struct VideoLayers {
  uint32_t look;      // the look the layers were last compared in
  uint32_t compared;  // the look they were compared in
  uint32_t last;      // the last version given (never given twice)
  int32_t known;      // 0: nothing is kept; everything is drawn again
  // The background map and its planes, by map line and map pixel.
  uint8_t bg_vram[0x800];
  uint16_t scroll_x, scroll_y;
  uint32_t view_columns;  // the tile columns (bit per column) a scrolled line shows
  uint32_t background;  // version of the map and scroll
  // Each map line is followed by its first 256 pixels again, so that any
  // scrolled line is 256 bytes in a row.
  uint8_t back[512][PLANE_WIDTH];
  uint8_t front[512][PLANE_WIDTH];
  // The text layer by composed line and pixel.
  uint8_t text_vram[0x800];
  uint32_t text_version[32];
  uint8_t text[256][256];
  // The sprite records, and by composed line the sprites that cover it in the
  // order they are drawn.
  int32_t sprite_count;
  uint8_t sprites[SPRITES_DRAWN_MAME * SPRITE_RECORD];
  // By line a bit for each sprite that covers it.
  uint64_t cover[2][256];
  // Each sprite's rows as drawn (flips and colour applied), kept for as long
  // as its code and attributes stay: the values, and where it is clear (255);
  // and the values in colours, the top bit set where clear, a row to a cache
  // line. What each was made from apart, so that a look at them all reads
  // few lines: the code and attributes, and the version `coloured` of its
  // colour's sixteen palette entries the colours are of (0: not coloured).
  struct SpriteImage {
    alignas(64) uint32_t colours[SPRITE_LINES][16];
    uint8_t values[SPRITE_LINES][16];
    uint8_t clear[SPRITE_LINES][16];
  } images[SPRITES_DRAWN_MAME];
  struct SpriteKey {
    int32_t valid;
    uint8_t code, attr;  // record bytes 0 and 1, the x high bit aside
    uint32_t coloured;
  } image_keys[SPRITES_DRAWN_MAME];
  // Where each sprite (not wholly left of the picture) lies, from its record:
  // its x, its first line, whether all its 16 pixels are in the picture, and
  // the groups of eight pixels it touches (bit g: 8g .. 8g + 7).
  struct SpritePlace {
    int16_t x;
    uint8_t y, whole;
    uint32_t spots;
  } places[SPRITES_DRAWN_MAME];
  // The sprite images were all coloured as of the update of look
  // `ready_look` and colour generation `ready_generation` (ready 0: not known).
  int32_t ready;
  uint32_t ready_look, ready_generation;
  // The sprites' four colours of sixteen palette entries as last compared
  // (in colour generation sprite_generation), each with a version given when
  // it changed, so that a kept image is coloured again only when its own changed.
  int32_t banks_valid;  // 0: the banks are not known
  uint32_t sprite_generation;
  uint32_t bank_colours[4][16];
  uint32_t bank_version[4];
  uint32_t line_version[256];
  // Where the front plane and the text hold anything: by map line the tile
  // columns with a priority value, and by composed line the text cells that
  // are not clear. A line with neither needs no merge over its sprites.
  uint32_t front_columns[512];
  uint32_t text_cells[256];
  // The back plane in colours, for the pixels where nothing covers the
  // background. It holds the background's own 64 palette entries alone, so
  // that new colours elsewhere leave it as it is; by map line the tile
  // columns not coloured since they were drawn or their colours changed.
  int32_t plane_valid;        // 0: plane_colours are not known
  uint32_t plane_generation;  // the colour generation last compared with
  uint32_t plane_colours[PALETTE_SPRITE_BASE];
  uint32_t colour_stale[512];
  uint32_t colour_back[512][PLANE_WIDTH];
  // By map line, counts the markings of its colour_stale: while it stays,
  // every column of the line's colour_back that was coloured holds the
  // colours it was coloured with. (Forgotten colours come with forgotten
  // layers, whose tiles are all drawn again: each marks its lines.)
  uint32_t plane_edits[512];
};

VideoLayers layers;

// A glyph row of 16 pens in screen order: mirrored by swapping the bytes of its halves.
void sixteen_in_order(const uint8_t* pens, bool mirrored, uint8_t shown[16]) {
  if (!mirrored) {
    std::memcpy(shown, pens, 16);
    return;
  }
  uint64_t left, right;
  std::memcpy(&left, pens, 8);
  std::memcpy(&right, pens + 8, 8);
  left = __builtin_bswap64(left);
  right = __builtin_bswap64(right);
  std::memcpy(shown, &right, 8);
  std::memcpy(shown + 8, &left, 8);
}

// Map tile `tile` (column * 32 + row) into both planes, pixel for pixel as the
// tile-by-tile composition draws it; its pens in screen order first, so that
// the selects have a fixed count the compiler turns into vector code.
void draw_tile(int tile) {
  const uint8_t* vram = main_board.bg_vram;
  uint8_t attr = vram[0x400 + tile];
  int code = vram[tile] | (attr >> 6) << 8;
  uint8_t colour = static_cast<uint8_t>(PALETTE_BG_BASE + (attr & 7) * 8);
  bool hflip = attr & 0x10, vflip = attr & 0x20;
  uint8_t priority = (attr & 0x08) ? 0xFF : 0;
  int column = tile >> 5;
  int x0 = column * 16, y0 = (tile & 31) * 16;
  for (int r = 0; r < 16; r++) {
    const uint8_t* pens = decoded_gfx.tiles[code][vflip ? 15 - r : r];
    uint8_t shown[16];
    sixteen_in_order(pens, hflip, shown);
    uint8_t* back = layers.back[y0 + r] + x0;
    uint8_t* front = layers.front[y0 + r] + x0;
    uint8_t any = 0;
    for (int k = 0; k < 16; k++) {
      uint8_t value = static_cast<uint8_t>(colour + shown[k]);
      uint8_t forward = static_cast<uint8_t>(-(shown[k] != 0 && shown[k] != 6) & priority);
      back[k] = static_cast<uint8_t>(value & ~forward);
      front[k] = static_cast<uint8_t>((value & forward) | (NO_FRONT & ~forward));
      any |= forward;
    }
    if (x0 < 256) {
      std::memcpy(back + 512, back, 16);
      std::memcpy(front + 512, front, 16);
    }
    uint32_t bit = 1u << column;
    layers.front_columns[y0 + r] = any ? layers.front_columns[y0 + r] | bit : layers.front_columns[y0 + r] & ~bit;
    layers.colour_stale[y0 + r] |= bit;
    layers.plane_edits[y0 + r]++;
  }
}

// Text cell `column` of row `row` (8 composed lines of 8 pixels) from the video RAM.
void draw_text_cell(int row, int column) {
  const uint8_t* vram = main_board.text_vram;
  int index = row * TEXT_ROW_BYTES + column;
  uint8_t attr = vram[0x400 + index];
  int code = vram[index] | (attr >> 6) << 8;
  uint8_t colour = static_cast<uint8_t>(PALETTE_TEXT_BASE + (attr & 15) * 4);
  bool hflip = attr & 0x10, vflip = attr & 0x20;
  for (int y = 0; y < 8; y++) {
    const uint8_t* pens = decoded_gfx.chars[code][vflip ? 7 - y : y];
    uint8_t* out = layers.text[row * 8 + y] + column * 8;
    bool any = false;
    for (int k = 0; k < 8; k++) {
      uint8_t pen = pens[hflip ? 7 - k : k];
      out[k] = pen == 3 ? NO_TEXT : static_cast<uint8_t>(colour + pen);
      any |= pen != 3;
    }
    uint32_t& cells = layers.text_cells[row * 8 + y];
    cells = any ? cells | 1u << column : cells & ~(1u << column);
  }
}

void update_background() {
  VideoLayers& l = layers;
  const BoardState& b = main_board;
  bool scrolled = l.scroll_x != b.bg_scroll_x || l.scroll_y != b.bg_scroll_y;
  bool changed = !l.known || !board_same_bytes(l.bg_vram, b.bg_vram, sizeof l.bg_vram);
  if (!l.known) l.plane_valid = 0;
  if (changed) {
    for (int tile = 0; tile < 0x400; tile++) {
      if (l.known && l.bg_vram[tile] == b.bg_vram[tile] && l.bg_vram[0x400 + tile] == b.bg_vram[0x400 + tile])
        continue;
      draw_tile(tile);
    }
    std::memcpy(l.bg_vram, b.bg_vram, sizeof l.bg_vram);
  }
  if (changed || scrolled || !l.known) l.background = ++l.last;
  l.scroll_x = b.bg_scroll_x;
  l.scroll_y = b.bg_scroll_y;
  const int sx = l.scroll_x & 511;
  l.view_columns = std::rotl((1u << (16 + ((sx & 15) != 0))) - 1, sx >> 4);
}

void update_text() {
  VideoLayers& l = layers;
  const uint8_t* vram = main_board.text_vram;
  if (l.known && board_same_bytes(l.text_vram, vram, sizeof l.text_vram)) return;
  // Only the cells whose code or attributes changed are drawn again.
  for (int row = 0; row < 32; row++) {
    size_t at = size_t(row) * TEXT_ROW_BYTES;
    if (l.known && board_same_bytes(l.text_vram + at, vram + at, TEXT_ROW_BYTES) &&
        board_same_bytes(l.text_vram + 0x400 + at, vram + 0x400 + at, TEXT_ROW_BYTES))
      continue;
    for (int column = 0; column < 32; column++)
      if (!l.known || l.text_vram[at + column] != vram[at + column] ||
          l.text_vram[0x400 + at + column] != vram[0x400 + at + column])
        draw_text_cell(row, column);
    l.text_version[row] = ++l.last;
  }
  std::memcpy(l.text_vram, vram, sizeof l.text_vram);
}

// Bits of the lines a record's sprite lies on (no wrap past line 255) set in lines[4].
void mark_lines(const uint8_t* record, uint64_t lines[4]) {
  const int y = record[2], n = std::min(SPRITE_LINES, 256 - y), at = y & 63;
  const uint64_t run = (uint64_t(1) << n) - 1;
  lines[y >> 6] |= run << at;
  if (at + n > 64) lines[(y >> 6) + 1] |= run >> (64 - at);
}

bool wholly_left(const uint8_t* record) { return (record[1] & 1) && record[3] <= 256 - 16; }

// Bits g of the groups of eight pixels 8g .. 8g + 7 that pixels x0 .. x1 - 1 (0 <= x0 < x1 <= 256) touch.
uint32_t groups_of_eight(int x0, int x1) {
  int first = x0 >> 3, last = (x1 - 1) >> 3;
  return (last == 31 ? ~0u : (2u << last) - 1) & ~((1u << first) - 1);
}

// Sprite s's place from its record (not wholly left).
void place_sprite(int s, const uint8_t* record) {
  const int x = record[3] - ((record[1] & 1) ? 256 : 0);
  const int first = std::max(0, -x), last = std::min(16, 256 - x);
  layers.places[s] = {static_cast<int16_t>(x), record[2], static_cast<uint8_t>(first == 0 && last == 16),
                      groups_of_eight(x + first, x + last)};
}

// Sprite s's bit taken off or put on the lines its record covers: as the bit
// is on exactly those lines or on none, flipping it does either.
void flip_cover(int s, const uint8_t* record) {
  if (wholly_left(record)) return;
  const uint64_t bit = uint64_t(1) << (s & 63);
  const int y = record[2];
  uint64_t* cover = layers.cover[s >> 6] + y;
  if (y <= 256 - SPRITE_LINES) {
    for (int k = 0; k < SPRITE_LINES; k++) cover[k] ^= bit;
    return;
  }
  for (int k = 0; k < 256 - y; k++) cover[k] ^= bit;
}

// Sprite s's image made again unless its code and attributes are those it was made from.
void make_image(int s, const uint8_t* record) {
  VideoLayers::SpriteKey& key = layers.image_keys[s];
  uint8_t attr = record[1] & 0xFE;
  if (key.valid && key.code == record[0] && key.attr == attr) return;
  key.valid = 1;
  key.coloured = 0;
  key.code = record[0];
  key.attr = attr;
  VideoLayers::SpriteImage& image = layers.images[s];
  int code = record[0] | (attr >> 6) << 8;
  uint8_t colour = static_cast<uint8_t>(PALETTE_SPRITE_BASE + ((attr >> 4) & 3) * 16);
  for (int row = 0; row < SPRITE_LINES; row++) {
    uint8_t shown[16];
    sixteen_in_order(decoded_gfx.sprites[code][(attr & 0x08) ? 15 - row : row], attr & 0x04, shown);
    for (int k = 0; k < 16; k++) {
      uint8_t clear = static_cast<uint8_t>(-(shown[k] == 15));
      image.clear[row][k] = clear;
      image.values[row][k] = static_cast<uint8_t>((colour + shown[k]) & ~clear);
    }
  }
}

// A line's version changes whenever a record that covers it, before or after,
// changed. Only the changed records are taken off and put back on their lines;
// all of them are laid out afresh when nothing is known.
void update_sprites() {
  VideoLayers& l = layers;
  const BoardState& b = main_board;
  const int count = b.accuracy == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
  const size_t bytes = size_t(count) * SPRITE_RECORD;
  const bool all = !l.known || l.sprite_count != count;
  if (!all && board_same_bytes(l.sprites, b.sprite_buffer, bytes)) return;
  if (all) {
    std::memcpy(l.sprites, b.sprite_buffer, bytes);
    l.sprite_count = count;
    for (auto& key : l.image_keys) key.valid = 0;
    l.banks_valid = 0;
    // By line the sprites whose first line it is. Each sprite has one first
    // line, so the sprites of lines 0 .. n are those lines' bits XORed, and a
    // line's sprites (first lines up to 15 before it, no wrap past line 255)
    // are what the XOR gained in its 16 lines.
    uint64_t starts[256][2] = {}, upto[256][2];
    for (int s = 0; s < count; s++) {
      const uint8_t* record = l.sprites + SPRITE_RECORD * s;
      if (wholly_left(record)) continue;
      starts[record[2]][s >> 6] |= uint64_t(1) << (s & 63);
      make_image(s, record);
      place_sprite(s, record);
    }
    for (int w = 0; w < 2; w++) {
      uint64_t running = 0;
      for (int line = 0; line < 256; line++) {
        running ^= starts[line][w];
        upto[line][w] = running;
        l.cover[w][line] = running ^ (line >= SPRITE_LINES ? upto[line - SPRITE_LINES][w] : 0);
      }
    }
    for (int line = 0; line < 256; line++) l.line_version[line] = ++l.last;
    return;
  }
  uint64_t changed[4] = {};
  for (int s = 0; s < count; s++) {
    uint8_t* was = l.sprites + SPRITE_RECORD * s;
    const uint8_t* now = b.sprite_buffer + SPRITE_RECORD * s;
    if (board_same_bytes(was, now, SPRITE_RECORD)) continue;
    mark_lines(was, changed);
    mark_lines(now, changed);
    flip_cover(s, was);
    std::memcpy(was, now, SPRITE_RECORD);
    flip_cover(s, was);
    if (!wholly_left(was)) {
      make_image(s, was);
      place_sprite(s, was);
    }
  }
  for (int w = 0; w < 4; w++)
    for (uint64_t lines = changed[w]; lines; lines &= lines - 1)
      l.line_version[64 * w + std::countr_zero(lines)] = ++l.last;
}

// Pixels over the background: a priority background value where there is one,
// and over that the text where it is not clear. Masks rather than branches, as
// which layer wins changes from pixel to pixel; the fixed count is vector code.
void merge_portable(uint8_t* __restrict out, const uint8_t* __restrict front, const uint8_t* __restrict text) {
  for (int x = 0; x < 256; x++) {
    uint8_t behind = static_cast<uint8_t>(-(front[x] == NO_FRONT));
    uint8_t pen = static_cast<uint8_t>((out[x] & behind) | (front[x] & ~behind));
    uint8_t clear = static_cast<uint8_t>(-(text[x] == NO_TEXT));
    out[x] = static_cast<uint8_t>((pen & clear) | (text[x] & ~clear));
  }
}

// A row of colours: the background's (shown) copied whole, then the groups
// of eight pixels whose pens are not the background's (back) coloured; no
// pens: a plain line.
void colour_over_back_portable(const uint8_t* pens, const uint8_t* back, const uint32_t* shown,
                               const uint32_t* colours, uint32_t* out) {
  std::memcpy(out, shown, 256 * sizeof *out);
  if (!pens) return;
  for (int x = 0; x < 256; x += 8) {
    uint64_t a, b;
    std::memcpy(&a, pens + x, 8);
    std::memcpy(&b, back + x, 8);
    if (a != b)
      for (int k = x; k < x + 8; k++) out[k] = colours[pens[k]];
  }
}

#ifdef VIDEO_X86_SIMD
// Written out rather than left to the compiler, so that a sanitizer build checks
// each 32 bytes at once, not each byte (the whole-game cases' slowest part).
[[gnu::target("avx2")]] void merge_avx2(uint8_t* __restrict out, const uint8_t* __restrict front,
                                        const uint8_t* __restrict text) {
  const __m256i no_front = _mm256_set1_epi8(static_cast<char>(NO_FRONT));
  const __m256i no_text = _mm256_set1_epi8(static_cast<char>(NO_TEXT));
  for (int x = 0; x < 256; x += 32) {
    __m256i* at = reinterpret_cast<__m256i*>(out + x);
    __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(front + x));
    __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + x));
    __m256i pen = _mm256_blendv_epi8(f, _mm256_loadu_si256(at), _mm256_cmpeq_epi8(f, no_front));
    _mm256_storeu_si256(at, _mm256_blendv_epi8(t, pen, _mm256_cmpeq_epi8(t, no_text)));
  }
}

// Thirty-two colours moved, the four moves written out (the compiler leaves a loop of them rolled).
[[gnu::target("avx2"), gnu::always_inline]] inline void move_thirty_two(const uint32_t* from, uint32_t* to) {
  const __m256i* in = reinterpret_cast<const __m256i*>(from);
  __m256i* out = reinterpret_cast<__m256i*>(to);
  __m256i c0 = _mm256_loadu_si256(in), c1 = _mm256_loadu_si256(in + 1);
  __m256i c2 = _mm256_loadu_si256(in + 2), c3 = _mm256_loadu_si256(in + 3);
  _mm256_storeu_si256(out, c0);
  _mm256_storeu_si256(out + 1, c1);
  _mm256_storeu_si256(out + 2, c2);
  _mm256_storeu_si256(out + 3, c3);
}

// Thirty-two pixels at a time: the background's colours moved, and the
// groups of eight whose pens differ coloured over them, a load a pixel (AVX2's
// gather was the slower).
[[gnu::target("avx2")]] void colour_over_back_avx2(const uint8_t* pens, const uint8_t* back, const uint32_t* shown,
                                                   const uint32_t* colours, uint32_t* out) {
  if (!pens) {
    for (int x = 0; x < 256; x += 32) move_thirty_two(shown + x, out + x);
    return;
  }
  for (int x = 0; x < 256; x += 32) {
    move_thirty_two(shown + x, out + x);
    __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pens + x));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(back + x));
    uint32_t differ = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(p, b)));
    while (differ) {
      int g = std::countr_zero(differ) & ~7;
      for (int k = x + g; k < x + g + 8; k++) out[k] = colours[pens[k]];
      differ &= ~(0xFFu << g);
    }
  }
}

#endif

void sprite_colours_portable(const uint32_t* drawn, uint32_t* at, int n) {
  for (int k = 0; k < n; k++)
    if (!(drawn[k] >> 31)) at[k] = drawn[k];
}

#ifdef VIDEO_X86_SIMD
// A kept sprite image row of 16 pixels in colours over at[]. Masked stores,
// the mask the colours' own top bits (set where clear): the row under it was
// written just before, and a load of it would wait for those stores to land.
[[gnu::target("avx2"), gnu::always_inline]] inline void sixteen_sprite_colours_avx2(const uint32_t* drawn, uint32_t* at) {
  for (int h = 0; h < 16; h += 8) {
    __m256i put = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drawn + h));
    _mm256_maskstore_epi32(reinterpret_cast<int*>(at + h), _mm256_xor_si256(put, _mm256_set1_epi32(-1)), put);
  }
}
#endif

// The sprites' banks brought up to the colours of generation `generation`.
void follow_sprite_palette(const uint32_t* colours, uint32_t generation) {
  VideoLayers& l = layers;
  if (l.banks_valid && generation == l.sprite_generation) return;
  l.sprite_generation = generation;
  for (int bank = 0; bank < 4; bank++) {
    const uint32_t* now = colours + PALETTE_SPRITE_BASE + 16 * bank;
    if (l.banks_valid && board_same_bytes(l.bank_colours[bank], now, sizeof l.bank_colours[bank])) continue;
    std::memcpy(l.bank_colours[bank], now, sizeof l.bank_colours[bank]);
    l.bank_version[bank] = ++l.last;
  }
  l.banks_valid = 1;
}

// A sprite image's values in the colours of its bank (their low four bits
// are the pen); the top byte set where clear.
void image_colours_portable(VideoLayers::SpriteImage& image, const uint32_t* bank) {
  for (int row = 0; row < SPRITE_LINES; row++)
    for (int k = 0; k < 16; k++)
      image.colours[row][k] = bank[image.values[row][k] & 15] | uint32_t(image.clear[row][k]) << CLEAR_SHIFT;
}

#ifdef VIDEO_X86_SIMD
// Eight pixels at a time: the bank's sixteen colours in two registers, each
// pen's colour picked from both and the one its bit 3 names kept.
[[gnu::target("avx2")]] void image_colours_avx2(VideoLayers::SpriteImage& image, const uint32_t* bank) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bank));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bank + 8));
  for (int row = 0; row < SPRITE_LINES; row++)
    for (int k = 0; k < 16; k += 8) {
      __m256i pen = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&image.values[row][k])));
      __m256i clear = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&image.clear[row][k])));
      __m256 picked = _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(low, pen)),
                                       _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(high, pen)),
                                       _mm256_castsi256_ps(_mm256_slli_epi32(pen, 28)));
      __m256i coloured = _mm256_or_si256(_mm256_castps_si256(picked), _mm256_slli_epi32(clear, CLEAR_SHIFT));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(&image.colours[row][k]), coloured);
    }
}
#endif

// Sprite s's kept image in the colours of its bank, coloured again if they changed since.
void colour_image(int s) {
  VideoLayers::SpriteKey& key = layers.image_keys[s];
  const int bank = (key.attr >> 4) & 3;
  const uint32_t version = layers.bank_version[bank];
  if (key.coloured == version) return;
  key.coloured = version;
  VideoLayers::SpriteImage& image = layers.images[s];
#ifdef VIDEO_X86_SIMD
  if (video_avx2) {
    image_colours_avx2(image, layers.bank_colours[bank]);
    return;
  }
#endif
  image_colours_portable(image, layers.bank_colours[bank]);
}

// Every sprite's image (but those wholly left) in the colours of generation
// `generation`, once an update: a row then only stores them.
void ready_sprite_images(const uint32_t* colours, uint32_t generation) {
  VideoLayers& l = layers;
  if (l.ready && l.ready_look == l.compared && l.ready_generation == generation) return;
  follow_sprite_palette(colours, generation);
  for (int s = 0; s < l.sprite_count; s++)
    if (!wholly_left(l.sprites + SPRITE_RECORD * s)) colour_image(s);
  l.ready = 1;
  l.ready_look = l.compared;
  l.ready_generation = generation;
}

void merge_front_and_text(uint8_t* __restrict out, const uint8_t* __restrict front, const uint8_t* __restrict text) {
#ifdef VIDEO_X86_SIMD
  if (video_avx2) {
    merge_avx2(out, front, text);
    return;
  }
#endif
  merge_portable(out, front, text);
}

// The palette entries a row of map tiles may show behind the sprites: the
// eight of each tile's colour, and entry 0 where a tile comes forward.
uint64_t tile_row_entries(int tile_row) {
  uint64_t entries = 0;
  for (int column = 0; column < 32; column++) {
    uint8_t attr = layers.bg_vram[0x400 + column * 32 + tile_row];
    entries |= uint64_t(0xFF) << ((attr & 7) * 8) | uint64_t((attr >> 3) & 1);
  }
  return entries;
}

// The colour plane brought up to the background's colours of generation
// `generation`: the map lines that show an entry whose colour changed are coloured again.
void follow_palette(const uint32_t* colours, uint32_t generation) {
  VideoLayers& l = layers;
  if (l.plane_valid && generation == l.plane_generation) return;
  l.plane_generation = generation;
  uint64_t changed = 0;
  for (int e = 0; e < PALETTE_SPRITE_BASE; e++) changed |= uint64_t(l.plane_colours[e] != colours[e]) << e;
  std::memcpy(l.plane_colours, colours, sizeof l.plane_colours);
  if (!l.plane_valid) {
    std::memset(l.colour_stale, 0xFF, sizeof l.colour_stale);
    l.plane_valid = 1;
    return;
  }
  if (!changed) return;
  for (int tile_row = 0; tile_row < 32; tile_row++)
    if (tile_row_entries(tile_row) & changed)
      for (int sy = tile_row * 16; sy < tile_row * 16 + 16; sy++) {
        l.colour_stale[sy] = ~0u;
        l.plane_edits[sy]++;
      }
}

// The tile columns of map line sy that a scrolled line shows, coloured where they are stale.
void colour_map_line(int sy) {
  VideoLayers& l = layers;
  uint32_t shown = l.view_columns;
  uint32_t stale = l.colour_stale[sy] & shown;
  l.colour_stale[sy] &= ~shown;
  while (stale) {
    int first = std::countr_zero(stale);
    int run = std::countr_one(stale >> first);
    stale &= run + first >= 32 ? 0 : ~0u << (first + run);
    int x0 = first * 16, x1 = (first + run) * 16;
    video_colour_pens(l.back[sy] + x0, l.plane_colours, l.colour_back[sy] + x0, x1 - x0);
    if (x0 < 256)
      std::memcpy(l.colour_back[sy] + 512 + x0, l.colour_back[sy] + x0, (std::min(x1, 256) - x0) * sizeof(uint32_t));
  }
}

// Pixels x0 .. x1 - 1 of a row of background (0 <= x0, x1 <= 256; none if
// x1 <= x0) from the plane's pixels under it, in whole moves of eight: the
// short copies here are best made by fixed sizes (a copy of variable length
// becomes a string move that takes long to start), and pixels of the row
// other than those asked for may be copied too, as they hold the plane's
// pixels already.
[[gnu::always_inline]] inline void copy_background(uint32_t* __restrict out, const uint32_t* __restrict from,
                                                   int x0, int x1) {
  const int n = (x1 - x0 + 7) & ~7;
  for (int x = std::min(x0, 256 - n), end = x + n; x < end; x += 8) std::memcpy(out + x, from + x, 8 * sizeof *out);
}

// The background of a plain row: the coloured plane's pixels shown from sx
// on map line sy. Where the row as it stood (`was`) held that line's
// background from another sx (as kept says), it is moved into place, so that
// only the pixels it did not show and the groups of eight its sprites touched
// come from the plane; kept then describes the row without its sprites. A
// picture that slides with the scroll puts `was` where the move is none.
// The row then holds the plane's pixels but where the spots were, so that
// more of them than needed may be copied.
void background_under_sprites(const uint32_t* shown, int sy, int sx, const uint32_t* was, uint32_t* out,
                              VideoPlainRow* kept) {
  int move = 256;
  if (kept->valid && kept->plane == layers.plane_edits[sy] && kept->sy == sy) {
    move = (sx - kept->sx) & 511;
    if (move >= 256) move -= 512;
  }
  if (move <= -256 || move >= 256) {
    std::memcpy(out, shown, 256 * sizeof *out);
  } else {
    // out[x] = was[x + move] for the pixels the row showed.
    const int first = std::max(0, -move), n = 256 - std::abs(move);
    if (was + move != out) std::memmove(out + first, was + first + move, size_t(n) * sizeof *out);
    if (move > 0)
      copy_background(out, shown, n, 256);
    else
      copy_background(out, shown, 0, first);
    uint32_t spots = kept->spots;
    while (spots) {
      int group = std::countr_zero(spots);
      int run = std::countr_one(spots >> group);
      spots &= group + run >= 32 ? 0 : ~0u << (group + run);
      copy_background(out, shown, std::max(group * 8 - move, 0), std::min((group + run) * 8 - move, 256));
    }
  }
  kept->valid = 1;
  kept->plane = layers.plane_edits[sy];
  kept->sy = static_cast<uint16_t>(sy);
  kept->sx = static_cast<uint16_t>(sx);
  kept->spots = 0;
}

// Calls draw(s, record, row) for each sprite over composed line `line`, from the highest numbered down.
template <typename Draw>
void for_each_sprite_row(int line, Draw draw) {
  const VideoLayers& l = layers;
  for (int w = 1; w >= 0; w--) {
    uint64_t cover = l.cover[w][line];
    while (cover) {
      int bit = 63 - std::countl_zero(cover);
      cover &= ~(uint64_t(1) << bit);
      const uint8_t* record = l.sprites + SPRITE_RECORD * (64 * w + bit);
      draw(64 * w + bit, record, line - record[2]);
    }
  }
}

// Sprite s's row `row` over the line from its kept image.
void sprite_row_on_line(int s, const uint8_t* record, int row, uint8_t* out) {
  const VideoLayers::SpriteImage& image = layers.images[s];
  int x = record[3] - ((record[1] & 1) ? 256 : 0);
  const uint8_t* values = image.values[row];
  const uint8_t* clear = image.clear[row];
  if (x >= 0 && x <= 256 - 16) {
    // Through copies that alias nothing, so that the fixed count is vector code.
    uint8_t pixels[16], keep[16], put[16];
    std::memcpy(pixels, out + x, 16);
    std::memcpy(keep, clear, 16);
    std::memcpy(put, values, 16);
    for (int k = 0; k < 16; k++) pixels[k] = static_cast<uint8_t>((pixels[k] & keep[k]) | put[k]);
    std::memcpy(out + x, pixels, 16);
    return;
  }
  for (int k = std::max(0, -x); k < std::min(16, 256 - x); k++)
    out[x + k] = static_cast<uint8_t>((out[x + k] & clear[k]) | values[k]);
}

// The sprites over a composed line, from the highest numbered down.
struct SpritesOver {
  uint64_t high, low;
  // The next sprite, or -1.
  [[gnu::always_inline]] int next() {
    if (high) {
      int bit = 63 - std::countl_zero(high);
      high &= ~(uint64_t(1) << bit);
      return 64 + bit;
    }
    if (!low) return -1;
    int bit = 63 - std::countl_zero(low);
    low &= ~(uint64_t(1) << bit);
    return bit;
  }
};

// Sprite s's row on composed line `line` over a plain row `out` from its
// coloured image, its groups of eight added to spots: stored here where it is
// not all in the picture; else 1, from and to set for the caller to store.
[[gnu::always_inline]] inline bool whole_sprite_row(int line, int s, uint32_t* out, uint32_t& spots,
                                                    const uint32_t*& from, uint32_t*& to) {
  const VideoLayers::SpritePlace& place = layers.places[s];
  from = layers.images[s].colours[line - place.y];
  spots |= place.spots;
  if (place.whole) {
    to = out + place.x;
    return true;
  }
  const int first = std::max(0, -place.x), last = std::min(16, 256 - place.x);
  sprite_colours_portable(from + first, out + place.x + first, last - first);
  return false;
}

// The sprites over composed line `line` stored over a plain row; the groups
// of eight pixels they touch.
uint32_t sprites_over_row_portable(int line, uint32_t* out) {
  uint32_t spots = 0;
  const uint32_t* from;
  uint32_t* to;
  SpritesOver over{layers.cover[1][line], layers.cover[0][line]};
  for (int s = over.next(); s >= 0; s = over.next())
    if (whole_sprite_row(line, s, out, spots, from, to)) sprite_colours_portable(from, to, 16);
  return spots;
}

#ifdef VIDEO_X86_SIMD
[[gnu::target("avx2")]] uint32_t sprites_over_row_avx2(int line, uint32_t* out) {
  uint32_t spots = 0;
  const uint32_t* from;
  uint32_t* to;
  SpritesOver over{layers.cover[1][line], layers.cover[0][line]};
  for (int s = over.next(); s >= 0; s = over.next())
    if (whole_sprite_row(line, s, out, spots, from, to)) sixteen_sprite_colours_avx2(from, to);
  return spots;
}
#endif

}  // namespace

void video_look() { layers.look++; }

void video_layers_update() {
  VideoLayers& l = layers;
  if (l.known && l.compared == l.look) return;
  update_background();
  update_text();
  update_sprites();
  video_colours();
  l.known = 1;
  l.compared = l.look;
}

void video_layers_forget() {
  layers.known = 0;
  layers.ready = 0;
  layers.look++;
}

VideoLineInputs video_line_inputs(int line) {
  const VideoLayers& l = layers;
  line &= 255;
  return {l.background, l.text_version[line >> 3], l.line_version[line]};
}

void video_layers_line(int line, uint8_t out[256]) {
  const VideoLayers& l = layers;
  line &= 255;
  const int sy = (l.scroll_y + line) & 511, sx = l.scroll_x & 511;
  std::memcpy(out, l.back[sy] + sx, 256);
  for_each_sprite_row(line, [out](int s, const uint8_t* record, int row) { sprite_row_on_line(s, record, row, out); });
  if (l.text_cells[line] | (l.front_columns[sy] & l.view_columns))
    merge_front_and_text(out, l.front[sy] + sx, l.text[line]);
}

bool video_layers_plain(int line) {
  const VideoLayers& l = layers;
  line &= 255;
  const int sy = (l.scroll_y + line) & 511;
  return !(l.text_cells[line] | (l.front_columns[sy] & l.view_columns));
}

void video_layers_colour_line(int line, const uint8_t* pens, const uint32_t* colours, uint32_t generation,
                              const uint32_t* was, uint32_t* out, VideoPlainRow* kept) {
  const VideoLayers& l = layers;
  line &= 255;
  const int sy = (l.scroll_y + line) & 511, sx = l.scroll_x & 511;
  follow_palette(colours, generation);
  colour_map_line(sy);
  const uint8_t* back = l.back[sy] + sx;
  const uint32_t* shown = l.colour_back[sy] + sx;
  if (pens) {
    kept->valid = 0;
#ifdef VIDEO_X86_SIMD
    if (video_avx2) {
      colour_over_back_avx2(pens, back, shown, colours, out);
      return;
    }
#endif
    colour_over_back_portable(pens, back, shown, colours, out);
    return;
  }
  background_under_sprites(shown, sy, sx, was, out, kept);
  ready_sprite_images(colours, generation);
#ifdef VIDEO_X86_SIMD
  if (video_avx2) {
    kept->spots = sprites_over_row_avx2(line, out);
    return;
  }
#endif
  kept->spots = sprites_over_row_portable(line, out);
}
