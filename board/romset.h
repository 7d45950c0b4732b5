// ROM set: the player's 19 ROM files, found in zips or folders, each checked by
// size and CRC-32, laid out by region in the single image `rom_set`.
#pragma once
#include <cstdint>

// Pointers to the regions the board reads, copied into the board record at each reset.
struct RomRegions {
  const uint8_t* main;
  const uint8_t* sound;
  const uint8_t* chars;
  const uint8_t* tiles;
  const uint8_t* sprites;
};
