#include "board/board.h"
#include "features/practice.h"
#include "ram_map.h"
#include "tools/soak/soak.h"

namespace {

constexpr uint8_t GAME_MODE_GAME = 2;
// What the program's loop end leaves for its second loop before it hands on
// to area 0: the loop counter at 1 (by which area 6's clear leads to the final
// scene, and a target's defeat sounds and shows as the later loops' do) and
// the area phase at 1.
constexpr uint8_t SECOND_LOOP = 1;
constexpr uint8_t SECOND_LOOP_PHASE = 1;
// The first loop's play after its opening runs with area phase 2, by which
// area 6's clear is the loop end (phase 1 leads back to area 0).
constexpr uint8_t FIRST_LOOP_PHASE = 2;
constexpr uint8_t LAST_AREA = SOAK_AREAS - 1;
// flow_step_2 of the area-clear frame; its lower steps begin at 0.
constexpr uint8_t FLOW_2_AREA_CLEAR = 2;
// The player's last life, given with the score.
constexpr uint8_t LAST_LIFE = 1;
// Frames of play before a scene is handed on: some, and up to this many more.
constexpr uint32_t SCENE_WAIT_LEAST = 60;
constexpr uint32_t SCENE_WAIT_MORE = 240;

void write_ram(uint64_t frame, uint16_t address, uint8_t value, SoakRamLogger logger) {
  main_board.ram[address] = value;
  if (logger) logger(frame, address, value);
}

uint8_t bcd(uint32_t n) { return static_cast<uint8_t>((n / 10 % 10) << 4 | n % 10); }

// The area hand-on, with the loop's variables for the second loop.
void hand_on_area(SoakGame* game, uint64_t frame, SoakRamLogger logger) {
  uint8_t* ram = main_board.ram;
  const bool second = game->target == SOAK_SCENE_ENDING ||
                      (game->target < SOAK_AREA_TARGETS && game->target >= SOAK_AREAS);
  if (ram[ram::loop_count] == (second ? 1 : 0) && ram[ram::area] == game->area) return;
  if (second) {
    write_ram(frame, ram::loop_count, SECOND_LOOP, logger);
    write_ram(frame, ram::area_phase, SECOND_LOOP_PHASE, logger);
  }
  practice_hand_on_area(ram, frame, game->area, logger);
}

// The scene: a score for the table and the last life, or the last area's clear.
void hand_on_scene(SoakGame* game, uint64_t frame, SoakRamLogger logger) {
  uint8_t* ram = main_board.ram;
  if (game->target == SOAK_SCENE_HISCORE) {
    // Millions of points, the score's top digits as the program keeps them
    // (BCD, the highest first): far over the table a board start begins with.
    const uint32_t millions = 1 + soak_below(&game->player.rng, 99);
    write_ram(frame, ram::score, bcd(millions), logger);
    write_ram(frame, ram::score + 1, bcd(soak_below(&game->player.rng, 100)), logger);
    write_ram(frame, ram::lives, LAST_LIFE, logger);
    game->player.switches = SOAK_SWITCHES_FEW_COINS;
    return;
  }
  if (game->target == SOAK_SCENE_LOOP_END && ram[ram::area_phase] != FIRST_LOOP_PHASE)
    write_ram(frame, ram::area_phase, FIRST_LOOP_PHASE, logger);
  write_ram(frame, ram::flow_step_2, FLOW_2_AREA_CLEAR, logger);
  write_ram(frame, ram::flow_step_3, 0, logger);
  write_ram(frame, ram::flow_step_4, 0, logger);
  game->player.switches = SOAK_SWITCHES_EAGER;
}

}  // namespace

void soak_game_start(SoakGame* game, int32_t target, uint64_t end_frame, uint64_t* rng) {
  *game = SoakGame{};
  soak_player_start(&game->player, soak_random(rng));
  game->target = target;
  game->end_frame = end_frame;
  if (target < SOAK_AREA_TARGETS) game->area = static_cast<uint8_t>(target % SOAK_AREAS);
  else if (target == SOAK_SCENE_HISCORE) game->area = static_cast<uint8_t>(soak_below(rng, SOAK_AREAS));
  else game->area = LAST_AREA;
  game->scene_wait = SCENE_WAIT_LEAST + soak_below(rng, SCENE_WAIT_MORE);
  game->logged[0] = game->logged[1] = game->logged[2] = 0xFF;
  soak_hang_start(&game->hang, 0);
}

void soak_game_frame(SoakGame* game, uint64_t frame, SoakRamLogger logger) {
  uint8_t* ram = main_board.ram;
  soak_player_frame(&game->player, ram, &main_board.system, &main_board.p1, &main_board.p2);
  // A game begun afresh (after the attract mode) is handed on again.
  if (ram[ram::game_mode] != GAME_MODE_GAME) game->handed = game->scene_handed = 0;
  const bool played = practice_area_played(ram) != 0;
  game->area_frames = played && ram[ram::area] == game->played_area ? game->area_frames + 1 : 0;
  game->played_area = ram[ram::area];
  if (played) {
    if (!game->handed) {
      game->handed = 1;
      hand_on_area(game, frame, logger);
    } else if (game->target >= SOAK_AREA_TARGETS && !game->scene_handed && game->area_frames >= game->scene_wait &&
               ram[ram::area] == game->area) {
      game->scene_handed = 1;
      hand_on_scene(game, frame, logger);
    }
  }
  game->last_loop_count = ram[ram::loop_count];
  if (!logger) return;
  static const char* const names[3] = {"system", "p1", "p2"};
  const uint8_t bytes[3] = {main_board.system, main_board.p1, main_board.p2};
  for (int k = 0; k < 3; k++) {
    if (bytes[k] == game->logged[k]) continue;
    soak_log_line(frame, names[k], bytes[k]);
    game->logged[k] = bytes[k];
  }
}
