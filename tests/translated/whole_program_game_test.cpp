// The whole program on the fixture set, from the power-on reset to the return
// to attract mode, in process and without pacing, in both accuracy modes: the
// attract screens and a whole demo, a coin and a start, the opening scene, the
// clears of area 0 in two loops, lives lost, a continue taken, the game over
// with the high-score qualification and name entry, and the attract screens
// again. A script on the controls reads RAM as a player reads the screen
// (area_zero_script.h): the opening's life plays area 0 from where the
// opening leaves the player, on the area's floor; it enters "VFR" at each
// name entry.
//
// The pictures are checked at the key points against what RAM says they show
// (picture_checks.h): text read back from the pixels through the character
// ROM (the high-score table with its top entry before and after the game, the
// demo's time, the credit, the letters entered, the continue count), the text
// layer shown whole, every sprite's pixels over the demo, the opening and
// area 0's play and clears, and the player's sprite where its record is; and
// every frame whose picture the board's end of frame must give, against the
// whole frame composed afresh (the accuracy modes agree).
//
// The script writes RAM in these places only:
// - At the game's start every score of the high-score table is set to 0, as
//   the front end's kept table of a new set has it: the game's few points
//   take a place, and the name entry runs.
// - The second loop: when the first loop's area 0 is cleared, the script
//   writes the area byte 6 before the clear's first frame, so that the clear
//   takes the road of the last area's clear (the loop-end message, then the
//   second loop at area 0).
// - In area 1 each life's time is cut to 1, to keep the run short: the whole
//   time-out of a life is the time-out game's (whole_game_test.cpp).
//
// The sound side runs as the front end runs it, with the demo sounds switched
// on: every command the board program sends, from the attract demo on, is
// heard in the frames after it, and the mix is silent where the program stops
// all sound (the continue offer, the game over back to attract mode).
//
// Then the game is played again by the front end from the script's inputs and
// RAM writes, in a child process: it ends on the script's board, the replay it
// records plays back to a byte-identical board, and a state saved in the
// middle of the game and loaded goes on to the script's board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/savestate.h"
#include "board/sound.h"
#include "board/timing.h"
#include "board/video.h"
#include "features/replay.h"
#include "frontend/app.h"
#include "services/pace.h"
#include "tests/support/feature_board.h"
#include "support/program_child.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"
#include "support/whole_board.h"
#include "tests/translated/area_zero_script.h"
#include "tests/translated/coin_start_script.h"
#include "tests/translated/fixture_set_files.h"
#include "tests/translated/picture_checks.h"
#include "tests/translated/region6000_support.h"

namespace {

constexpr uint16_t FIRST_SCREEN_AT = 120;  // flow_timer_2 of the first attract screen at the coin
constexpr int64_t NEVER = int64_t(1) << 40;

// The script's stages, in the order the game takes them.
enum Stage {
  ATTRACT,       // the attract cycle until a whole demo has run
  CLEAR_LOOP_0,  // area 0 cleared by the opening's life; the clear becomes the loop end
  CLEAR_LOOP_1,  // area 0 of the second loop cleared
  AREA_1,        // no input: area 1's lives run out of time
  CONTINUE,      // a coin and a start in the ten-count
  LAST_LIVES,    // no input, each life's time cut
  GAME_OVER,     // no input through the offer's end
  BACK,          // attract mode again
};

// What the pictures showed (picture_checks.h): at each key point a reading of
// the picture against what RAM says it must show, the frames of a stage whose
// sprites' pixels were checked, and the readings that change in turn.
struct Reading {
  std::string got, want;
};
struct Shown {
  std::map<std::string, Reading> at;                           // key point: its reading
  std::map<std::string, picture_checks::SpriteCount> sprites;  // stage: over its steady frames
  int steady_frames = 0, not_composed = 0;  // steady frames, and those not the whole-frame composition
  std::vector<std::string> name_rows, counts;  // name entry row and continue count, each reading once in turn
  // The last frame's: the player's place, the readings.
  std::string player, name_row, count;
  int key = -1;  // game_mode, flow_step_1 and flow_step_2 of the last frame
  int64_t since = 0;  // the frame that key began
};

struct Seen {
  CoinStart begun;
  Shown shown;
  Stage stage = ATTRACT;
  std::set<uint8_t> attract_steps;  // flow_step_1 in attract mode before the coin
  int64_t demo_done = -1, game = -1, play = -1, loop_end = -1, second_loop = -1, area_1 = -1;
  int64_t continue_offer = -1, continue_taken = -1, qualification = -1, name_entry = -1, back = -1;
  std::set<uint8_t> area_phases;        // during the opening
  std::vector<uint8_t> lives;           // after each change in the game
  std::vector<uint8_t> targets_left;    // after each change while area 0's targets are played
  std::vector<uint8_t> areas;           // after each change in the game
  uint8_t loop_at_second = 0xFF, lives_after_continue = 0, credits_before_continue = 0;
  area_zero::Script script;
  std::string state_at_end;  // the board saved where the front end saves it at the script's last frame
  int64_t continue_press = -1;
};
Seen seen;

// The picture of the frame that has just ended, taken every frame as the
// front end takes it (in board mode that brings the beam to the frame
// boundary, where a state saved there holds it).
FramePicture picture;
bool looking = true;  // the pictures checked (look_at_picture)

// The script's inputs and RAM writes as the lines of an input script.
std::string script_lines;
int64_t current_frame = 0;
uint8_t logged_system = 0xFF, logged_p1 = 0xFF;

void log_write16(uint16_t address, uint16_t value) {
  set_ram16(address, value);
  char line[64];
  std::snprintf(line, sizeof line, "%lld m%04x %02x\n%lld m%04x %02x\n", static_cast<long long>(current_frame),
                address, value >> 8, static_cast<long long>(current_frame), address + 1, value & 0xFF);
  script_lines += line;
}
void log_write8(uint16_t address, uint8_t value) {
  set_ram8(address, value);
  char line[32];
  std::snprintf(line, sizeof line, "%lld m%04x %02x\n", static_cast<long long>(current_frame), address, value);
  script_lines += line;
}
void log_inputs(uint8_t system, uint8_t p1) {
  char line[64];
  if (system != logged_system)
    std::snprintf(line, sizeof line, "%lld system %02x\n", static_cast<long long>(current_frame), system),
        script_lines += line;
  if (p1 != logged_p1)
    std::snprintf(line, sizeof line, "%lld p1 %02x\n", static_cast<long long>(current_frame), p1), script_lines += line;
  logged_system = system;
  logged_p1 = p1;
}

// What the sound side put out: the loudest sample of each frame (by the frame
// whose end brought it), and each command the board program sent, with the
// frame it was sent in.
struct Heard {
  std::vector<int32_t> loudest;
  std::vector<std::pair<int64_t, uint8_t>> commands;
  int32_t loudest_now = 0;
};
Heard heard;

void hear(const int16_t* samples, uint32_t count) {
  for (uint32_t k = 0; k < count; k++) heard.loudest_now = std::max(heard.loudest_now, std::abs(int32_t{samples[k]}));
}

void send_sound_command(BoardState* board, uint8_t value) {
  heard.commands.push_back({current_frame, value});
  whole_board_sound_latch(board, value);
}

// The sound caught up to the end of the frame, as the front end does it.
void hear_frame(int64_t f) {
  sound_sync(uint64_t(f) * Z80_CYCLES_PER_FRAME + Z80_VBLANK_CYCLE);
  heard.loudest.resize(size_t(f) + 1, 0);
  heard.loudest[size_t(f)] = heard.loudest_now;
  heard.loudest_now = 0;
}

template <typename T>
void note_change(std::vector<T>& list, T value) {
  if (list.empty() || list.back() != value) list.push_back(value);
}

// Attract mode: once a whole demo has run, the coin comes the frame after the
// first screen's count has reached FIRST_SCREEN_AT.
void run_attract(int64_t f) {
  const uint8_t step = ram8(ram::flow_step_1);
  if (ram8(ram::game_mode) != 1) return;
  seen.attract_steps.insert(step);
  if (step == 3) seen.demo_done = f;
  if (seen.demo_done >= 0 && step == 1 && ram16(ram::flow_timer_2) == FIRST_SCREEN_AT && seen.begun.coin < 0) {
    seen.begun.attract = f - 99;
  }
}

// Area 0 played by the script; at the clear the next stage.
uint8_t run_area_zero(int64_t f, bool play) {
  if (seen.script.begun >= 0) note_change(seen.targets_left, ram8(ram::area_targets_left));
  if (ram8(ram::flow_step_2) == 2) return area_zero::play_area_clear();
  if (!play) return 0;
  if (seen.script.begun < 0) {
    seen.script = {f, -1, 0};
    note_change(seen.targets_left, ram8(ram::area_targets_left));
  }
  return area_zero::play_targets(seen.script, f);
}

// The name entry: the cursor taken to each letter of NAME in turn (a
// direction held moves it one cell at once and every tenth frame after), then
// the attack held for two frames, which enters the letter.
constexpr char NAME[] = "VFR";
constexpr uint8_t DOWN = 0x04, UP = 0x08;
uint8_t enter_name(int64_t f) {
  const uint16_t work = ram::hiscore_entry_work;
  const uint8_t entered = ram8(uint16_t(work + ram::letters));
  if (entered >= 3) return 0;
  const int letter = NAME[entered] - 'A';
  const int row = 6 + 2 * (letter / 13), column = 4 + 2 * (letter % 13);  // the grid's cell of the letter
  const int at = ram16(uint16_t(work + ram::cursor_cell)) - 0x2000;
  if (at / 32 != row) return at / 32 < row ? DOWN : UP;
  if (at % 32 != column) return at % 32 < column ? area_zero::RIGHT : area_zero::LEFT;
  return f % 4 < 2 ? area_zero::ATTACK : 0;
}

// The screen place of the player's record as the drawing pass takes it (the
// type's offsets from the table at 0xF7C0, less the view's world position),
// as the sprite entry its block starts with: y, x bits 7-0, x bit 8.
std::string player_entry_place() {
  const uint16_t x = area_zero::PLAYER, offsets = uint16_t(0xF7C0 + 2 * ram8(uint16_t(x - 1)));
  const int sx = (int8_t(board_read(offsets)) + ram16(uint16_t(x - 10)) - ram16(ram::scroll_world_x)) & 0x1FF;
  const int sy = (board_read(uint16_t(offsets + 1)) + ram8(uint16_t(x - 6)) - ram16(ram::scroll_world_y)) & 0xFF;
  return {char((-sy - 16) & 0xFF), char(sx & 0xFF), char(sx >> 8)};
}

// The first sprite entry of the drawn list at that place, or -1.
int player_entry(const std::string& place, int drawn) {
  for (int s = 0; s < drawn; s++) {
    const uint8_t* e = main_board.sprite_buffer + 4 * s;
    if (e[2] == uint8_t(place[0]) && e[3] == uint8_t(place[1]) && (e[1] & 1) == place[2]) return s;
  }
  return -1;
}

// The scores' digits as the high-score table shows them: eight BCD digits
// without their leading zeros, right-aligned.
std::string score_digits(uint16_t entry) {
  std::string digits;
  for (int k = 0; k < 4; k++) {
    const uint8_t b = ram8(uint16_t(entry + k));
    digits += char('0' + (b >> 4));
    digits += char('0' + (b & 15));
  }
  const size_t first = std::min(digits.find_first_not_of('0'), size_t(7));  // a score of 0 shows its last 0
  return std::string(first, ' ') + digits.substr(first);
}

// The picture of the frame that has just ended against what the board says
// it shows, at the key points of the game. In board mode the beam draws the
// picture over the frame: it is held against the board only when steady,
// when nothing it is made of was written under the beam.
void look_at_picture(int64_t f) {
  Shown& s = seen.shown;
  const bool steady = main_board.accuracy != ACCURACY_BOARD || !picture_checks::written_under_beam;
  picture_checks::written_under_beam = false;
  const uint8_t mode = ram8(ram::game_mode), step = ram8(ram::flow_step_1), step_2 = ram8(ram::flow_step_2);
  const int key = mode << 16 | step << 8 | step_2;
  if (key != s.key) s.key = key, s.since = f;
  const int drawn = main_board.accuracy == ACCURACY_BOARD ? SPRITES_DRAWN_BOARD : SPRITES_DRAWN_MAME;
  auto text = [&](int row, int column, int n) {
    return picture_checks::picture_text(picture, main_board, row, column, n);
  };
  // A key point's reading, taken once; the text layer shown whole goes with it.
  auto reading = [&](const std::string& point, const std::string& got, const std::string& want) {
    if (s.at.count(point)) return;
    s.at[point] = {got, want};
    s.at[point + ": the text layer"] = {picture_checks::text_layer_not_shown(picture, main_board), ""};
  };
  auto sprites = [&](const std::string& stage) {
    const picture_checks::SpriteCount c = picture_checks::sprite_pixels(picture, main_board, drawn);
    s.sprites[stage].checked += c.checked;
    s.sprites[stage].wrong += c.wrong;
  };
  auto best_ten = [&](const std::string& point) {
    const uint16_t top = ram16(ram::hiscore_table);
    reading(point, text(4, 11, 8) + " " + text(6, 11, 3) + text(6, 15, 8),
            "BEST TEN " + std::string(reinterpret_cast<const char*>(&main_board.ram[top + 4]), 3) + score_digits(top));
  };
  const bool settled = steady && f - s.since >= 40;
  // A steady frame's picture is the whole frame composed afresh from the
  // board at its end: in board mode what the beam drew agrees with what mame
  // accuracy shows; in mame mode the composition kept from frame to frame
  // agrees with a new one.
  if (steady) {
    s.steady_frames++;
    if (!picture_checks::whole_frame_composition(picture)) s.not_composed++;
  }
  if (mode == 1 && seen.stage == ATTRACT && steady && step == 1 && ram16(ram::flow_timer_2) == FIRST_SCREEN_AT)
    best_ten("the high-score table");
  if (mode == 1 && seen.stage == ATTRACT && settled && step == 2) reading("an information screen", "", "");
  if (mode == 1 && seen.stage == ATTRACT && steady && step == 3 && step_2 == 2) {
    sprites("the demo");
    if (f - s.since >= 60) reading("the demo's play", text(4, 2, 4), "TIME");
  }
  if (mode == 1 && seen.begun.credit >= 0 && f >= seen.begun.credit + 10 && steady)
    reading("the credit",
            picture_checks::picture_shows(picture, main_board, 29, 2, "CREDIT " + std::to_string(ram16(ram::credits))),
            "CREDIT 1");
  if (mode == 2 && seen.play < 0 && steady) sprites("the opening");
  const bool in_area_0 = seen.stage == CLEAR_LOOP_0 || seen.stage == CLEAR_LOOP_1;
  if (mode == 2 && in_area_0 && step == 1 && steady) sprites(step_2 == 2 ? "the area clear" : "area 0");
  // The player where its record is, once the record, the view and the
  // picture have held still for a frame.
  const std::string place = player_entry_place();
  const bool on_screen = place[2] == 0 && uint8_t(place[1]) < FRAME_WIDTH - 16 &&
                         uint8_t(place[0]) >= VIDEO_FIRST_LINE && uint8_t(place[0]) <= VIDEO_LAST_LINE - 15;
  if (seen.stage == CLEAR_LOOP_0 && step == 1 && step_2 == 1 && steady && on_screen && place == s.player &&
      !s.at.count("the player")) {
    const int entry = player_entry(place, drawn);
    const picture_checks::SpriteCount c =
        entry < 0 ? picture_checks::SpriteCount{} : picture_checks::sprite_pixels(picture, main_board, drawn, entry);
    reading("the player", c.checked > 0 && c.wrong == 0 ? "drawn" : "not drawn at its record's place", "drawn");
  }
  s.player = place;
  // Readings that change in turn, each taken once it shows for two frames.
  auto in_turn = [&](std::vector<std::string>& list, std::string& last, const std::string& now) {
    if (now == last && (list.empty() || list.back() != now)) list.push_back(now);
    last = now;
  };
  if (mode == 2 && step == 3) in_turn(s.name_rows, s.name_row, text(18, 8, 11));
  if (mode == 2 && step == 4 && step_2 == 1) {
    in_turn(s.counts, s.count, text(15, 15, 2));
    if (settled) reading("the continue offer", "", "");
  }
  if (seen.stage == BACK && steady && step == 1 && ram16(ram::flow_timer_2) == FIRST_SCREEN_AT)
    best_ten("the high-score table again");
}

// A life the script does not play: its time runs out at once.
void cut_time(bool play) {
  if (play && ram16(ram::area_time) > 1) log_write16(ram::area_time, 1);
}

// The end of the script: the board saved as the front end saves it, at the
// first instruction boundary after the frame's start. That boundary lies
// after the frame interrupt's pushes when the frame began at the end of an
// instruction (the interrupt is taken before the next one), and before them
// when it began inside an instruction's bus access; the board at the frame
// hook itself is neither.
void keep_state_and_stop(uint16_t pc) {
  seen.state_at_end.resize(savestate_size());
  savestate_save(reinterpret_cast<uint8_t*>(seen.state_at_end.data()), pc);
  m6809_stop();
}

void on_frame(uint64_t frame) {
  const int64_t f = int64_t(frame);
  current_frame = f;
  hear_frame(f);
  video_frame_out(&picture);
  if (looking) look_at_picture(f);
  const uint8_t mode = ram8(ram::game_mode);
  uint8_t pressed = 0, held = 0;
  if (seen.stage == ATTRACT) run_attract(f);
  pressed = coin_start_presses(seen.begun, f);
  if (seen.game < 0 && mode == 2) {
    seen.game = f;
    seen.stage = CLEAR_LOOP_0;
    for (uint16_t k = 0; k < 10; k++)
      for (uint16_t b = 0; b < 4; b++) log_write8(uint16_t(ram::hiscore_entries + 7 * k + b), 0);
  }
  const bool play = mode == 2 && ram8(ram::flow_step_1) == 1 && ram8(ram::flow_step_2) == 1;
  if (mode == 2) {
    note_change(seen.lives, ram8(ram::lives));
    note_change(seen.areas, ram8(ram::area));
    if (seen.play < 0) seen.area_phases.insert(ram8(ram::area_phase));
    if (seen.qualification < 0 && ram8(ram::flow_step_1) == 2) seen.qualification = f;
    if (seen.name_entry < 0 && ram8(ram::flow_step_1) == 3) seen.name_entry = f;
  }
  switch (seen.stage) {
    case CLEAR_LOOP_0:
      if (play && seen.play < 0) seen.play = f;
      held = run_area_zero(f, play);
      if (ram8(ram::flow_step_2) == 2 && seen.loop_end < 0) {
        seen.loop_end = f;
        log_write8(ram::area, 6);
      }
      if (seen.loop_end >= 0 && ram8(ram::loop_count) == 1 && ram8(ram::flow_step_2) == 0) {
        seen.second_loop = f;
        seen.loop_at_second = ram8(ram::area);
        seen.script = {};
        seen.stage = CLEAR_LOOP_1;
      }
      break;
    case CLEAR_LOOP_1:
      held = run_area_zero(f, play);
      if (ram8(ram::area) == 1) {
        seen.area_1 = f;
        seen.stage = AREA_1;
      }
      break;
    case AREA_1:
      cut_time(play);
      if (ram8(ram::flow_step_1) == 4 && ram8(ram::flow_step_2) == 1) {
        seen.continue_offer = f;
        seen.credits_before_continue = uint8_t(ram16(ram::credits));
        seen.stage = CONTINUE;
      }
      break;
    case CONTINUE:
      // A coin, then 30 frames later the start with the attack, inside the
      // ten-count.
      if (f < seen.continue_offer + 3) pressed |= 0x40;
      if (f >= seen.continue_offer + 30 && f < seen.continue_offer + 34) {
        pressed |= 0x01;
        held |= area_zero::ATTACK;
        seen.continue_press = f;
      }
      if (ram8(ram::flow_step_1) == 1) {
        seen.continue_taken = f;
        seen.stage = LAST_LIVES;
      }
      break;
    case LAST_LIVES:
      if (play && seen.lives_after_continue == 0) seen.lives_after_continue = ram8(ram::lives);
      cut_time(play);
      if (ram8(ram::flow_step_1) == 4) seen.stage = GAME_OVER;
      break;
    case GAME_OVER:
      if (mode == 1) {
        seen.back = f;
        seen.stage = BACK;
      }
      break;
    case BACK:
      if (ram8(ram::flow_step_1) == 1 && ram16(ram::flow_timer_2) == FIRST_SCREEN_AT)
        m6809_request_safe_point(keep_state_and_stop);
      break;
    default:
      break;
  }
  if (mode == 2 && ram8(ram::flow_step_1) == 3) held = enter_name(f);
  main_board.system = uint8_t(~pressed);
  main_board.p1 = uint8_t(~held);
  log_inputs(main_board.system, main_board.p1);
}

// The front end run unpaced in a child process on the fixture set's files, in
// the folder, with the replay to play (path without extension, "" none); its
// exit code.
const ProgramChildSetup* const unpaced_replay = program_child_setup("unpaced-replay", [](const std::string& replay) {
  std::snprintf(replay_to_play, sizeof replay_to_play, "%s", replay.c_str());
  pace_clock = {program_child_racing_counter, program_child_racing_frequency, program_child_no_delay};
});
int run_program(const TempFolder& folder, std::vector<std::string> args, const std::string& replay) {
  return program_child_run(folder.path, args, unpaced_replay, replay);
}

class WholeProgramGame : public ::testing::TestWithParam<int32_t> {};

// The scripted game in process on the fixture set's files (written into the
// folder's "fix"), from the power-on reset until the script stops, in a mode,
// its pictures looked at or not; its faults as test events.
void play_scripted_game(const TempFolder& folder, int32_t accuracy, bool look) {
  looking = look;
  const std::unique_ptr<TestRomImage> rom = fixture_set_from_files(folder.file("fix"));
  ASSERT_TRUE(rom) << "the fixture set was not written or not read";
  seen = {};
  seen.begun.attract = NEVER;
  script_lines = "0 dsw1 df\n0 dsw2 ff\n";
  logged_system = logged_p1 = 0xFF;
  coin_start_board(*rom, accuracy, on_frame);
  main_board.dsw1 = 0xDF;  // demo sounds on: the attract demo is heard too
  video_decode_gfx();
  heard = {};
  sound_board.sample_sink = nullptr;
  sound_board.block_sink = hear;
  sound_reset(rom->sound.data(), accuracy == ACCURACY_MAME);
  main_board.on_sound_latch = send_sound_command;
  main_board.on_control_latch = whole_board_control_latch;
  if (look && accuracy == ACCURACY_BOARD) board_bus_observer = picture_checks::watch_beam_writes;
  m6809_run(300000);
  board_bus_observer = nullptr;
  sound_board.block_sink = nullptr;
  main_board.on_sound_latch = nullptr;
  main_board.on_control_latch = nullptr;
  sound_reset(nullptr, 0);  // the set's sound ROM goes with `rom`
}

TEST_P(WholeProgramGame, FromPowerOnThroughTwoLoopsAContinueAndTheGameOverBackToAttract) {
  TempFolder folder("vf-whole-program");
  play_scripted_game(folder, GetParam(), true);
  for (const TestEvent& e : test_events)
    ASSERT_NE(e.kind, TEST_FAULT) << e.message << " at " << std::hex << e.pc << std::dec << ", stage " << seen.stage;
  // Attract: the screens and a whole demo before the coin.
  EXPECT_EQ(seen.attract_steps, (std::set<uint8_t>{0, 1, 2, 3, 4}));
  ASSERT_GE(seen.game, 0) << "no game";
  EXPECT_EQ(seen.area_phases, (std::set<uint8_t>{0, 1, 2}));
  ASSERT_EQ(seen.stage, BACK) << "the game stopped at stage " << seen.stage << ", lives "
                              << testing::PrintToString(seen.lives) << ", areas " << testing::PrintToString(seen.areas);
  EXPECT_EQ(seen.lives, (std::vector<uint8_t>{3, 2, 1, 0, 3, 2, 1, 0}));
  EXPECT_EQ(seen.areas, (std::vector<uint8_t>{0, 6, 0, 1}));
  // Opening, play, the first clear taken as the last area's: the loop-end
  // message's 300 frames, then area 0 of the second loop.
  EXPECT_LT(seen.game, seen.play);
  EXPECT_LT(seen.play, seen.loop_end);
  EXPECT_EQ(seen.second_loop - seen.loop_end, 300);
  EXPECT_EQ(seen.loop_at_second, 0);
  // Both loops' area 0: three targets counted down each time; the second
  // clear walks off into area 1.
  EXPECT_EQ(seen.targets_left, (std::vector<uint8_t>{3, 2, 1, 0, 3, 2, 1, 0}));
  EXPECT_LT(seen.second_loop, seen.area_1);
  // The first game over: qualification and name entry, then the offer; the
  // coin's credit pays the continue, which starts new lives.
  EXPECT_LT(seen.area_1, seen.qualification);
  EXPECT_LT(seen.qualification, seen.name_entry);
  EXPECT_LT(seen.name_entry, seen.continue_offer);
  EXPECT_EQ(seen.credits_before_continue, 0);
  EXPECT_GT(seen.continue_taken, seen.continue_offer + 30);
  EXPECT_LE(seen.continue_taken, seen.continue_press + 1);
  EXPECT_EQ(seen.lives_after_continue, ram8(ram::starting_lives));
  // The second game over leads back to attract mode, to its first screen,
  // with no credit left.
  EXPECT_LT(seen.continue_taken, seen.back);
  EXPECT_EQ(ram8(ram::game_mode), 1);
  EXPECT_EQ(ram16(ram::credits), 0);
  const uint16_t top = ram16(ram::hiscore_table);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&main_board.ram[top + 4]), 3), "VFR");

  // The pictures: at each key point what RAM says the picture shows.
  const Shown& shown = seen.shown;
  std::set<std::string> points;
  for (const auto& [point, r] : shown.at) {
    EXPECT_EQ(r.got, r.want) << point;
    points.insert(point);
  }
  for (const std::string point : {"the high-score table", "an information screen", "the demo's play", "the credit",
                                  "the player", "the continue offer", "the high-score table again"}) {
    EXPECT_TRUE(points.count(point)) << point << " not seen";
    if (!points.count(point)) continue;
    EXPECT_TRUE(points.count(point + std::string(": the text layer"))) << point;
  }
  // The sprites' pixels over each stage's steady frames.
  for (const char* stage : {"the demo", "the opening", "area 0", "the area clear"}) {
    EXPECT_GT(shown.sprites.at(stage).checked, 0) << stage;
    EXPECT_EQ(shown.sprites.at(stage).wrong, 0) << stage;
  }
  EXPECT_GT(shown.steady_frames, 1000);
  EXPECT_EQ(shown.not_composed, 0) << "of " << shown.steady_frames << " steady frames";
  // Both name entries: the row under the grid blank, then "INITIALS" and
  // each letter as the script enters it.
  const std::vector<std::string> entry = {"           ", "INITIALS   ", "INITIALSV  ", "INITIALSVF ", "INITIALSVFR"};
  std::vector<std::string> entries = entry;
  entries.insert(entries.end(), entry.begin(), entry.end());
  EXPECT_EQ(shown.name_rows, entries);
  // The continue offers' count: blank before it is written, then 9 (the
  // first offer's, taken, and the second's first) down through 1, the second
  // offer's last before attract mode.
  EXPECT_EQ(shown.counts, (std::vector<std::string>{"  ", "09", "08", "07", "06", "05", "04", "03", "02", "01"}));

  // The sound. A sample this loud is heard (the fixture's quietest effect
  // peaks far above it).
  constexpr int32_t HEARD = 256;
  auto loudest_in = [](int64_t from, int64_t to) {
    int32_t most = 0;
    for (int64_t f = std::max<int64_t>(from, 0); f <= to && f < int64_t(heard.loudest.size()); f++)
      most = std::max(most, heard.loudest[size_t(f)]);
    return most;
  };
  // The road's events, each heard within two seconds.
  const std::pair<const char*, int64_t> events[] = {
      {"the coin", seen.begun.coin},      {"the opening", seen.game},          {"play", seen.play},
      {"the clear", seen.loop_end},       {"the second loop", seen.second_loop}, {"area 1", seen.area_1},
      {"the name entry", seen.name_entry}, {"the continue", seen.continue_taken}};
  for (const auto& [event, at] : events) EXPECT_GE(loudest_in(at, at + 120), HEARD) << event << " at frame " << at;
  // Every command that starts a sound is heard in the eight frames after it
  // is sent (0x3F stops the effects, 0x00 starts the silence; the sound
  // program takes a value only when it differs from the latch's last).
  std::set<uint8_t> sounds;
  std::string not_heard;
  uint8_t latch = 0;
  for (const auto& [at, command] : heard.commands) {
    const bool taken = command != latch;
    latch = command;
    if (!taken || command == 0xFF || command == 0x3F || command == 0x00) continue;
    sounds.insert(command);
    if (loudest_in(at + 1, at + 8) < HEARD) not_heard += " " + std::to_string(command) + "@" + std::to_string(at);
  }
  EXPECT_EQ(not_heard, "") << "commands sent and not heard (command@frame)";
  // The attract demo's sounds, the player's jump and throw, the weapon's
  // phases, the objects' sounds, the clear's fanfare and the lost lives' tune
  // were among them.
  EXPECT_TRUE(std::any_of(heard.commands.begin(), heard.commands.end(),
                          [](const auto& c) { return c.first < seen.begun.coin && c.second != 0 && c.second != 0xFF; }))
      << "the demo sent no sound";
  for (uint8_t command : {0x3A, 0x06, 0x0D, 0x0E, 0x03, 0x0B, 0x3B, 0x31})
    EXPECT_TRUE(sounds.count(command)) << "command " << int(command) << " not sent";
  // 0x00 then 0x3F (the continue offer's and the game over's): from a few
  // frames on, exact silence until the next command, or to the end.
  int quiet_stretches = 0;
  for (size_t k = 0; k + 1 < heard.commands.size(); k++) {
    if (heard.commands[k].second != 0x00 || heard.commands[k + 1].second != 0x3F) continue;
    const int64_t from = heard.commands[k + 1].first + 10;
    int64_t to = int64_t(heard.loudest.size()) - 1;
    for (size_t n = k + 2; n < heard.commands.size(); n++)
      if (heard.commands[n].second != 0xFF) {
        to = heard.commands[n].first;
        break;
      }
    EXPECT_LT(from + 30, to) << "the stop at frame " << from - 10 << " is not followed by a quiet stretch";
    EXPECT_EQ(loudest_in(from, to), 0) << "frames " << from << "-" << to;
    quiet_stretches++;
  }
  EXPECT_EQ(quiet_stretches, 2);
}

// The scripted game played in process, then handed to the front end: the
// script's lines in the folder's game.inp, the child runs' common arguments.
class FrontEndGame : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    play_scripted_game(folder, GetParam(), false);
    ASSERT_EQ(seen.stage, BACK);
    ASSERT_TRUE(feature_write_file(folder.file("game.inp"), script_lines.data(), script_lines.size()));
    end = std::to_string(current_frame);
  }
  // A run of the front end to the script's last frame; the state file it saved.
  std::string run(std::vector<std::string> args, const std::string& saved, const std::string& replay = "") {
    const std::vector<std::string> common = {"--accuracy", GetParam() == ACCURACY_BOARD ? "board" : "mame",
                                             "--frames", std::to_string(current_frame + 1)};
    args.insert(args.begin(), common.begin(), common.end());
    EXPECT_EQ(run_program(folder, args, replay), 0) << program_output(folder.file(".stderr"));
    return feature_read_file(folder.file(saved));
  }
  // The state is the script's at its last frame, all but the sound section
  // (the main CPU reads nothing back from it).
  static bool same_game(const std::string& state) {
    return state.size() == savestate_size() && seen.state_at_end.size() == savestate_size() &&
           state.compare(0, SAVESTATE_SOUND_OFFSET, seen.state_at_end, 0, SAVESTATE_SOUND_OFFSET) == 0;
  }

  TempFolder folder{"vf-whole-program"};
  std::string end;
};

// The front end plays the same game from the script's lines, records a
// replay from the coin to the game over, and the replay played back gives the
// same board byte for byte.
TEST_P(FrontEndGame, TheRecordedReplayPlaysBackToTheSameBoard) {
  const std::string played = run({"--inputs", "game.inp", "--keep-replays", "--save-state", end, "played.state"},
                                 "played.state");
  EXPECT_TRUE(same_game(played)) << "the front end's game is not the script's";
  std::vector<std::string> replays = feature_list_folder(folder.file("replays"));
  ASSERT_EQ(replays.size(), 2u) << "no replay kept";
  const std::string replay = folder.file("replays/" + replays[0].substr(0, replays[0].size() - 4));
  EXPECT_TRUE(run({"--save-state", end, "replayed.state"}, "replayed.state", replay) == played)
      << "the replay does not give the game again";
}

// A state saved in area 1 and loaded with the script's lines goes on to the
// script's board.
TEST_P(FrontEndGame, AStateSavedInTheGameGoesOnTheSameOnceLoaded) {
  const std::string middle = std::to_string(seen.area_1);
  const std::string saved = run({"--inputs", "game.inp", "--save-state", middle, "middle.state"}, "middle.state");
  ASSERT_EQ(saved.size(), savestate_size());
  EXPECT_EQ(savestate_frame(reinterpret_cast<const uint8_t*>(saved.data())), uint64_t(seen.area_1 + 1));  // the next to run
  EXPECT_TRUE(same_game(run({"--load-state", "middle.state", "--inputs", "game.inp", "--save-state", end, "resumed.state"},
                            "resumed.state")))
      << "the loaded state does not go on the same";
}

// A recording made by the front end from a state saved in attract mode, over
// the coin, the opening and the start of play: its sound track, as ffmpeg
// decodes it, is silent until the coin's sound (the demo's sounds have died
// away) and then holds the coin, the
// opening's music and effects and the area's music where the game sent them.
TEST_P(FrontEndGame, ARecordingHoldsTheGamesSoundWhereItWasSent) {
  constexpr int64_t RECORDED = 600;  // frames: the opening's music and effects, then the area's
  const int64_t saved_at = seen.begun.coin - 20;
  const std::string mode = GetParam() == ACCURACY_BOARD ? "board" : "mame";
  ASSERT_EQ(run_program(folder,
                        {"--accuracy", mode, "--frames", std::to_string(saved_at + 1), "--inputs", "game.inp",
                         "--save-state", std::to_string(saved_at), "attract.state"},
                        ""),
            0);
  const int64_t first = saved_at + 1, last = first + RECORDED - 1;  // the frames recorded
  ASSERT_EQ(run_program(folder,
                        {"--accuracy", mode, "--frames", std::to_string(last + 1), "--load-state", "attract.state",
                         "--inputs", "game.inp", "--record", "game.avi"},
                        ""),
            0)
      << program_output(folder.file(".stderr"));
  ASSERT_EQ(spawn_wait({"ffmpeg", "-v", "error", "-i", "game.avi", "-map", "0:a", "-f", "s16le", "-ac", "1", "-ar",
                        "48000", "sound.raw"},
                       folder.path),
            0);
  const std::string raw = feature_read_file(folder.file("sound.raw"));
  std::vector<int16_t> sound(raw.size() / 2);
  std::memcpy(sound.data(), raw.data(), sound.size() * 2);
  ASSERT_GT(sound.size(), size_t(RECORDED - 1) * 48000 / 60);
  // The loudest sample of each recorded frame's share of the track.
  auto loudest = [&](int64_t from, int64_t to) {
    const double per_frame = 48000 / FRAME_RATE_HZ;
    int32_t most = 0;
    for (size_t k = size_t(double(from - first) * per_frame); k < size_t(double(to + 1 - first) * per_frame); k++)
      if (k < sound.size()) most = std::max(most, std::abs(int32_t{sound[k]}));
    return most;
  };
  // The commands the in-process game sent while the recording ran.
  std::vector<std::pair<int64_t, uint8_t>> sent;
  for (const auto& [at, command] : heard.commands)
    if (at >= first && at <= last - 10 && command != 0xFF) sent.push_back({at, command});
  ASSERT_GT(sent.size(), 1u);
  const auto coin = sent.front().second == 0x3F ? sent[1] : sent[0];  // 0x3F first while demo sounds are on
  EXPECT_EQ(coin.second, 0x35) << "the coin's sound first";
  EXPECT_EQ(loudest(first, coin.first), 0) << "attract mode between its demos";
  for (const auto& [at, command] : sent) {
    if (command == 0x3F) continue;
    EXPECT_GE(loudest(at + 1, at + 8), 256) << "command " << int(command) << " at frame " << at;
  }
  EXPECT_GE(loudest(seen.game, last), 256) << "the opening's music";
}

std::string mode_name(const ::testing::TestParamInfo<int32_t>& mode) {
  return mode.param == ACCURACY_BOARD ? "Board" : "Mame";
}
INSTANTIATE_TEST_SUITE_P(Modes, WholeProgramGame, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD), mode_name);
INSTANTIATE_TEST_SUITE_P(Modes, FrontEndGame, ::testing::Values(ACCURACY_MAME, ACCURACY_BOARD), mode_name);

}  // namespace
