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

void write_ram(uint64_t frame, uint16_t address, uint8_t value, SoakRamLogger logger) {
  main_board.ram[address] = value;
  if (logger) logger(frame, address, value);
}

}  // namespace

void soak_game_frame(SoakGame* game, uint64_t frame, SoakRamLogger logger) {
  uint8_t* ram = main_board.ram;
  soak_player_frame(&game->player, ram, &main_board.system, &main_board.p1, &main_board.p2);
  // A game begun afresh (after the attract mode) is handed on again.
  if (ram[ram::game_mode] != GAME_MODE_GAME) game->handed = 0;
  if (game->handed || !practice_area_played(ram)) return;
  game->handed = 1;
  const uint8_t loop = static_cast<uint8_t>(game->target / SOAK_AREAS);
  const uint8_t area = static_cast<uint8_t>(game->target % SOAK_AREAS);
  if (ram[ram::loop_count] == loop && ram[ram::area] == area) return;
  if (loop) {
    write_ram(frame, ram::loop_count, SECOND_LOOP, logger);
    write_ram(frame, ram::area_phase, SECOND_LOOP_PHASE, logger);
  }
  practice_hand_on_area(ram, frame, area, logger);
}
