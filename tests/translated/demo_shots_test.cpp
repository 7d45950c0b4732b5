// Pictures of the attract demo, made by the whole translated program on the
// fixture ROM set (written by make-fixture-romset with the translator's code
// image, read back by the real loader) and run in process in both accuracy
// modes: area 0 as the scroll-in leaves it, and a play frame with its objects.
// Each picture is held against a golden of ours, decoded by ffmpeg, and checked
// on its own against what the fixture puts there: the background's pixels
// against the area map's tiles through the ring the scroller fills, the
// objects' sprite entries against the pools and the sprites' pixels against
// those entries.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/video.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"
#include "tests/translated/fixture_set_files.h"
#include "tests/translated/region6000_support.h"
#include "tests/translated/sprite_writers.h"

namespace tests::demo_shots_test {

namespace {

constexpr uint16_t WRITER_TABLE = 0xF7D6;
constexpr uint16_t OBJECT_SPRITES = ram::sprite_ram + 0x3C;
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint8_t BLANK = 0x20;

// The records the drawing pass visits, in its order, the player last.
struct RecordSet {
  uint16_t first;
  int count, step;
};
constexpr RecordSet RECORD_SETS[] = {{ram::object_slots_15d2 + 16, 2, 48}, {ram::weapon_slots + 16, 4, 64},
                                     {ram::pool_c + 16, 6, 32},           {ram::pool_a + 16, 40, 48},
                                     {ram::pool_b + 16, 30, 32},          {PLAYER, 1, 0}};

// What a frame left: the picture and the board state it was made from.
struct Capture {
  FramePicture picture;
  BoardState board;
  int64_t frame;
};
Capture taken;

void take(uint64_t frame) {
  video_frame_out(&taken.picture);
  taken.board = main_board;
  taken.frame = int64_t(frame);
  m6809_stop();
}

// The fixture set as the loader reads it from the writer's files.
std::unique_ptr<TestRomImage> fixture_set;

class DemoShots : public ::testing::TestWithParam<int32_t> {
 protected:
  static void SetUpTestSuite() {
    TempFolder folder("vf-demo-shots");
    fixture_set = fixture_set_from_files(folder.file("set"));
  }
  static void TearDownTestSuite() { fixture_set.reset(); }

  void SetUp() override { ASSERT_TRUE(fixture_set) << "the fixture set was not written or not read"; }

  // Runs the program from the power-on reset, no input, until `pick` has
  // taken a frame's capture (or 4000 frames); no fault on the way.
  void run_until(void (*pick)(uint64_t)) {
    test_board_start(*fixture_set, GetParam());
    video_decode_gfx();
    main_board.dsw1 = main_board.dsw2 = 0xFF;
    main_board.system = main_board.p1 = main_board.p2 = 0xFF;
    taken.frame = -1;
    test_on_frame = pick;
    m6809_run(4000);
    for (const TestEvent& e : test_events) ASSERT_NE(e.kind, TEST_FAULT) << std::hex << e.pc << " " << e.message;
    ASSERT_GE(taken.frame, 0) << "no frame taken";
  }

  // The picture against the golden, both as ffmpeg decodes them; with
  // VF_UPDATE_GOLDEN set a differing golden is written anew.
  void expect_golden(const std::string& name) {
    TempFolder scratch("vf-demo-golden");
    const std::string shot = scratch.file("shot.bmp"), golden = VF_SOURCE_DIR "/tests/golden/" + name;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(taken.picture.pixels, FRAME_WIDTH, FRAME_HEIGHT, 32,
                                                              FRAME_WIDTH * 4, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(SDL_SaveBMP(surface, shot.c_str()), 0);
    SDL_FreeSurface(surface);
    const std::vector<uint8_t> got = decode(shot, scratch), want = decode(golden, scratch);
    ASSERT_EQ(got.size(), size_t(FRAME_WIDTH * FRAME_HEIGHT * 3));
    // What was saved is the picture itself.
    for (int y = 0; y < FRAME_HEIGHT; y++)
      for (int x = 0; x < FRAME_WIDTH; x++) {
        const uint8_t* p = &got[size_t(3 * (FRAME_WIDTH * y + x))];
        ASSERT_EQ(uint32_t(p[0] << 16 | p[1] << 8 | p[2]), taken.picture.pixels[y][x]) << x << "," << y;
      }
    EXPECT_TRUE(got == want) << name;
    if (std::getenv("VF_UPDATE_GOLDEN") && got != want)
      spawn_wait({"ffmpeg", "-v", "error", "-y", "-i", shot, golden});
  }

  static std::vector<uint8_t> decode(const std::string& picture, const TempFolder& scratch) {
    const std::string raw = scratch.file("decoded.rgb");
    std::remove(raw.c_str());
    if (spawn_wait({"ffmpeg", "-v", "error", "-y", "-i", picture, "-f", "rawvideo", "-pix_fmt", "rgb24", raw}) != 0)
      return {};
    std::ifstream in(raw, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // Readings of the captured board and of the fixture set.
  static uint8_t rom8(uint16_t address, int bank = -1) { return fixture_set->main_at(address, bank); }
  static uint16_t rom16(uint16_t address, int bank = -1) {
    return uint16_t(rom8(address, bank) << 8 | rom8(uint16_t(address + 1), bank));
  }
  static uint8_t seen8(uint16_t address) {
    return address < 0x1E00 ? taken.board.ram[address] : taken.board.sprite_ram[address - 0x1E00];
  }
  static uint16_t seen16(uint16_t address) { return uint16_t(seen8(address) << 8 | seen8(uint16_t(address + 1))); }
  // Byte i of an animation frame as the writers read it: a frame in the fixed
  // ROM, in the banked window (the drawing pass selects bank 4), or in RAM
  // (the fixture's pool_a kinds that set no frame leave the pointer at 0:
  // their sprite is made of the bytes at 0x0000).
  static uint8_t frame_byte(uint16_t frame, int i) {
    const uint16_t at = uint16_t(frame + i);
    if (at < 0x2000) return seen8(at);
    EXPECT_TRUE(at >= 0x6000 || (at >= 0x4000 && at < 0x6000)) << "a frame outside the ROM";
    return at < 0x6000 ? rom8(at, 4) : rom8(at);
  }
  static uint32_t colour(int entry) {
    return video_palette_colour(taken.board.palette_rg[entry], taken.board.palette_b[entry]);
  }
  // Pen of a tile's pixel straight from the tile ROM's three planes (32 bytes
  // a tile, the right half 16 bytes on, the first pixel the top bit).
  static int tile_pen(int code, int x, int y) {
    int pen = 0;
    for (int q = 0; q < 3; q++)
      pen |= (fixture_set->tiles[size_t(q * 0x8000 + 32 * code + (x < 8 ? 0 : 16) + y)] >> (7 - x % 8) & 1) << q;
    return pen;
  }
  // Pen of a sprite's pixel straight from the sprite ROM's two halves (pen
  // bits 0-1 and 2-3, four pixels a byte, bit n and n + 4 of a pixel).
  static int sprite_pen(int code, int x, int y) {
    const size_t at = size_t(64 * code + 2 * y + (x >= 8 ? 32 : 0) + (x / 4) % 2);
    const int m = x % 4;
    auto bits = [&](uint8_t b) { return (b >> (7 - m) & 1) | (b >> (3 - m) & 1) << 1; };
    return bits(fixture_set->sprites[at]) | bits(fixture_set->sprites[at + 0x10000]) << 2;
  }
  // True when the text layer shows nothing at the picture's pixel: its cell is
  // the blank, which the fixture's characters draw all clear.
  static bool text_clear(int x, int y) {
    const int line = y + VIDEO_FIRST_LINE;
    return taken.board.text_vram[32 * (line >> 3) + (x >> 3)] == BLANK;
  }
  // The sprites of the copied list that cover the picture's pixel.
  static int sprites_over(int x, int y, int* which) {
    const int line = y + VIDEO_FIRST_LINE, drawn = GetParam() == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
    int n = 0;
    for (int s = 0; s < drawn; s++) {
      const uint8_t* e = taken.board.sprite_buffer + 4 * s;
      const int sx = e[3] - (e[1] & 1 ? 256 : 0);
      if (line >= e[2] && line < e[2] + 16 && x >= sx && x < sx + 16) {
        if (!n) *which = s;
        n++;
      }
    }
    return n;
  }
};

// --- Area 0 after the scroll-in

// The demo's scroll-in (flow_step_3 = 1 of the demo step) with the view's
// block it starts on, and the first frame after it whose background palette is
// no longer all black (the scroll-in keeps the palette copy black; the play
// frames load it).
int64_t scroll_in_first = -1, scroll_in_last = -1;
uint16_t scroll_in_block;
void after_the_scroll_in(uint64_t frame) {
  const bool demo = ram8(ram::game_mode) == 1 && ram8(ram::flow_step_1) == 3;
  if (demo && ram8(ram::flow_step_2) == 0 && ram8(ram::flow_step_3) == 1) {
    if (scroll_in_first < 0) scroll_in_block = ram16(ram::area_data_ptr);
    if (scroll_in_first < 0) scroll_in_first = int64_t(frame);
    scroll_in_last = int64_t(frame);
    return;
  }
  if (scroll_in_last < 0 || !demo) return;
  for (int e = PALETTE_BG_BASE; e < PALETTE_SPRITE_BASE; e++)
    if (main_board.palette_rg[e] || main_board.palette_b[e]) {
      take(frame);
      return;
    }
}


// Area 0 where the scroll-in leaves it: the golden, and every background pixel
// that neither text nor a sprite covers is the pixel of the tile the area map
// gives there. Through the ring the scroller fills, ring column c holds the map
// column c - c0 right of the start block's first and ring row r the map row
// r0 + 15 - r above its lowest (c0, r0 by the block's place in the ring).
TEST_P(DemoShots, AreaZeroAfterTheScrollIn) {
  scroll_in_first = scroll_in_last = -1;
  run_until(after_the_scroll_in);
  EXPECT_EQ(scroll_in_last - scroll_in_first + 1, 37);
  EXPECT_GT(taken.frame, scroll_in_last);
  EXPECT_EQ(seen8(ram::area), 0);
  // The block of the chosen demo stream's start: area 0's own start or the
  // later block the streams 1-3 begin on.
  const uint16_t ptr = scroll_in_block;
  EXPECT_TRUE(ptr == rom16(rom16(0x6CEA)) || ptr == 0x400B) << std::hex << ptr;
  ASSERT_EQ(seen16(ram::area_data_ptr), ptr) << "the view left its start block";
  EXPECT_EQ(taken.board.bg_scroll_x, seen16(ram::scroll_x));
  EXPECT_EQ(taken.board.bg_scroll_y, seen16(ram::scroll_y));
  expect_golden("demo-area0.png");  // the same picture in both modes

  const int bc = ptr & 0x1F, br = ptr >> 5 & 0x0F, c0 = ptr & 0x01 ? 16 : 0, r0 = ptr & 0x20 ? 16 : 0;
  int checked = 0, wrong = 0;
  for (int y = 0; y < FRAME_HEIGHT; y++)
    for (int x = 0; x < FRAME_WIDTH; x++) {
      int which;
      if (!text_clear(x, y) || sprites_over(x, y, &which)) continue;
      const int sx = (taken.board.bg_scroll_x + x) & 511, sy = (taken.board.bg_scroll_y + y + VIDEO_FIRST_LINE) & 511;
      const int world_x = (((sx >> 4) - c0 + 1) & 31) - 1, world_y = ((r0 + 15 - (sy >> 4) + 8) & 31) - 8;
      const uint16_t block = uint16_t(0x4000 + 32 * ((br + (world_y >> 4)) & 15) + ((bc + (world_x >> 4)) & 31));
      // The map's four levels: block number, its set of definitions, the
      // metatile of the 2 x 2 tiles, the tile's code and attribute.
      const uint8_t n = rom8(block, 2);
      const uint8_t m = rom8(uint16_t(0x4000 + 64 * n + 8 * ((world_x & 15) >> 1) + ((world_y & 15) >> 1)), 0);
      const uint16_t def = uint16_t(rom16(uint16_t(0x4200 + 2 * n), 2) + 8 * m + 2 * (world_x & 1) + (world_y & 1));
      const uint8_t attribute = rom8(uint16_t(def + 4), 1);
      const int code = rom8(def, 1) | (attribute >> 6) << 8;
      const int tx = attribute & 0x10 ? 15 - (sx & 15) : sx & 15, ty = attribute & 0x20 ? 15 - (sy & 15) : sy & 15;
      const uint32_t want = colour(PALETTE_BG_BASE + (attribute & 7) * 8 + tile_pen(code, tx, ty));
      checked++;
      if (taken.picture.pixels[y][x] != want && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": map tile " << std::hex << code << " at " << std::dec << world_x
                      << "," << world_y;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(checked, FRAME_WIDTH * FRAME_HEIGHT / 4);
}

// --- Objects in a play frame of the demo

// The first frame of the demo's play step (flow_step_2 = 2) from the 60th on
// in which an object besides the player is on screen (a spawn, a start
// object or a thrown weapon), with the sprite RAM that the frame before's
// drawing pass left (the copy to the video takes it before the next pass).
int play_frames;
uint8_t pass_before[0x200];
bool object_on_screen() {
  for (const RecordSet& set : RECORD_SETS)
    for (int n = 0; n < set.count; n++) {
      const uint16_t x = uint16_t(set.first + set.step * n);
      if (x != PLAYER && ram8(uint16_t(x - 16)) && ram8(uint16_t(x - 15))) return true;
    }
  return false;
}
void sixtieth_play_frame(uint64_t frame) {
  if (ram8(ram::game_mode) != 1 || ram8(ram::flow_step_1) != 3 || ram8(ram::flow_step_2) != 2) return;
  if (++play_frames >= 60 && object_on_screen()) take(frame);
  std::memcpy(pass_before, main_board.sprite_ram, sizeof pass_before);
}

// The golden; the drawing pass's sprite entries against the records in the
// pools (each on-screen record's block from its type's writer: its frame's
// codes and attribute, 16 pixels between columns and rows); the list the
// picture is made from is the previous pass's; and every sprite pixel that no
// text, priority tile or other sprite covers shows the sprite ROM's pen there.
TEST_P(DemoShots, ObjectsDrawnInAPlayFrame) {
  play_frames = 0;
  run_until(sixtieth_play_frame);
  expect_golden("demo-objects.png");  // the same picture in both modes

  int used = 0, objects = 0;
  for (const RecordSet& set : RECORD_SETS)
    for (int n = 0; n < set.count; n++) {
      const uint16_t x = uint16_t(set.first + set.step * n);
      if (x != PLAYER && !seen8(uint16_t(x - 15))) continue;
      const uint16_t writer = rom16(uint16_t(WRITER_TABLE + 2 * seen8(uint16_t(x - 1))));
      const Writer* w = nullptr;
      for (const Writer& candidate : WRITERS)
        if (candidate.pc == writer) w = &candidate;
      ASSERT_NE(w, nullptr) << "record " << std::hex << x << " has no writer";
      const int entries = w->columns * w->rows;
      ASSERT_LE(used + entries, 64);
      const uint16_t frame = seen16(uint16_t(x + 3)), first = uint16_t(OBJECT_SPRITES + 4 * used);
      auto x_of = [&](uint16_t at) { return (seen8(uint16_t(at + 1)) & 1) << 8 | seen8(uint16_t(at + 3)); };
      for (int k = 0; k < entries; k++) {
        const uint16_t at = uint16_t(first + 4 * k);
        SCOPED_TRACE("record " + std::to_string(x) + " entry " + std::to_string(k));
        EXPECT_EQ(seen8(at), frame_byte(frame, k ? k + 1 : 0));
        EXPECT_EQ(seen8(uint16_t(at + 1)) & 0xFE, frame_byte(frame, 1) & 0xFE);
        EXPECT_EQ(x_of(at), (x_of(first) + 16 * (k / w->rows)) & 0x1FF);
        EXPECT_EQ(seen8(uint16_t(at + 2)), uint8_t(seen8(uint16_t(first + 2)) - 16 * (k % w->rows)));
      }
      used += entries;
      if (x != PLAYER) objects++;
    }
  EXPECT_GT(objects, 0) << "no object on screen";
  EXPECT_EQ(seen8(ram::sprite_slots_free), 64 - used);
  for (int k = used; k < 64; k++) EXPECT_EQ(seen8(uint16_t(OBJECT_SPRITES + 4 * k + 2)), 0xF8) << k;

  const int drawn = GetParam() == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
  EXPECT_EQ(std::vector<uint8_t>(taken.board.sprite_buffer, taken.board.sprite_buffer + 4 * drawn),
            std::vector<uint8_t>(pass_before, pass_before + 4 * drawn));
  std::vector<int> shown(size_t(drawn), 0);
  int wrong = 0;
  for (int y = 0; y < FRAME_HEIGHT; y++)
    for (int x = 0; x < FRAME_WIDTH; x++) {
      int s = 0;
      if (!text_clear(x, y) || sprites_over(x, y, &s) != 1) continue;
      const int sx = (taken.board.bg_scroll_x + x) & 511, sy = (taken.board.bg_scroll_y + y + VIDEO_FIRST_LINE) & 511;
      if (taken.board.bg_vram[0x400 + 32 * (sx >> 4) + (sy >> 4)] & 0x08) continue;
      const uint8_t* e = taken.board.sprite_buffer + 4 * s;
      const int column = x - (e[3] - (e[1] & 1 ? 256 : 0)), row = y + VIDEO_FIRST_LINE - e[2];
      const int pen = sprite_pen(e[0] | (e[1] >> 6) << 8, e[1] & 0x04 ? 15 - column : column,
                                 e[1] & 0x08 ? 15 - row : row);
      if (pen == 15) continue;
      shown[size_t(s)]++;
      if (taken.picture.pixels[y][x] != colour(PALETTE_SPRITE_BASE + (e[1] >> 4 & 3) * 16 + pen) && wrong++ < 5)
        ADD_FAILURE() << "sprite " << s << " pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
  // Every object entry inside the picture shows some of its pixels, unless
  // another entry lies exactly on it (two objects' entries can coincide).
  auto covered = [&](int s) {
    const uint8_t* e = taken.board.sprite_buffer + 4 * s;
    for (int t = 0; t < drawn; t++) {
      const uint8_t* o = taken.board.sprite_buffer + 4 * t;
      if (t != s && o[2] == e[2] && o[3] == e[3] && (o[1] & 1) == (e[1] & 1)) return true;
    }
    return false;
  };
  for (int k = 0; k < used; k++) {
    const int s = (OBJECT_SPRITES - ram::sprite_ram) / 4 + k;
    const uint8_t* e = taken.board.sprite_buffer + 4 * s;
    const int sx = e[3] - (e[1] & 1 ? 256 : 0);
    if (s < drawn && e[2] >= VIDEO_FIRST_LINE && e[2] + 15 <= VIDEO_LAST_LINE && sx >= 0 && sx + 15 < FRAME_WIDTH &&
        !covered(s)) {
      EXPECT_GT(shown[size_t(s)], 0) << "sprite " << s;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, DemoShots, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD),
                         [](const ::testing::TestParamInfo<int32_t>& mode) {
                           return std::string(mode.param == ACCURACY_BOARD ? "Board" : "Mame");
                         });

}  // namespace

}  // namespace tests::demo_shots_test
