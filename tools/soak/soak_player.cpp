#include "services/input.h"
#include "ram_map.h"
#include "tools/soak/soak.h"

namespace {

// A press of a coin, a start or the service switch is held this many frames
// and more: the program takes a switch debounced over four frames.
constexpr uint32_t PRESS_FRAMES = 4;
// The directions a stick can be held in; none and the two the areas are left
// by (right, up) come up more often, so that play gets on.
constexpr uint8_t DIRECTIONS[] = {0,
                                  PLAYER_RIGHT,
                                  PLAYER_RIGHT,
                                  PLAYER_RIGHT,
                                  PLAYER_RIGHT,
                                  PLAYER_UP,
                                  PLAYER_UP,
                                  PLAYER_UP,
                                  PLAYER_RIGHT | PLAYER_UP,
                                  PLAYER_RIGHT | PLAYER_UP,
                                  PLAYER_LEFT,
                                  PLAYER_DOWN,
                                  PLAYER_LEFT | PLAYER_UP,
                                  PLAYER_RIGHT | PLAYER_DOWN,
                                  PLAYER_LEFT | PLAYER_DOWN};

// A press begun with chance 1 in `one_in` a frame is held for its frames.
int held(uint64_t* rng, uint32_t* left, uint32_t one_in, uint32_t longest) {
  if (*left == 0 && soak_below(rng, one_in) == 0) *left = PRESS_FRAMES + soak_below(rng, longest);
  if (*left == 0) return 0;
  (*left)--;
  return 1;
}

// One player's stick and buttons (active high).
uint8_t stick(SoakPlayer* p, int k) {
  if (p->direction_left[k] == 0) {
    p->direction[k] = DIRECTIONS[soak_below(&p->rng, sizeof DIRECTIONS)];
    p->direction_left[k] = 1 + soak_below(&p->rng, 150);
  }
  p->direction_left[k]--;
  uint8_t bits = p->direction[k];
  if (held(&p->rng, &p->attack_left[k], 12, 6)) bits |= PLAYER_ATTACK;
  if (held(&p->rng, &p->jump_left[k], 40, 20)) bits |= PLAYER_JUMP;
  return bits;
}

}  // namespace

// splitmix64: every seed, 0 too, gives a full-period stream.
uint64_t soak_random(uint64_t* rng) {
  uint64_t z = (*rng += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint32_t soak_below(uint64_t* rng, uint32_t n) { return static_cast<uint32_t>(soak_random(rng) % n); }

void soak_player_start(SoakPlayer* player, uint64_t seed) {
  *player = SoakPlayer{};
  player->rng = seed;
}

void soak_player_frame(SoakPlayer* p, const uint8_t* ram, uint8_t* system, uint8_t* p1, uint8_t* p2) {
  // Free play starts without a credit.
  const bool credit = (ram[ram::credits] | ram[ram::credits + 1] | ram[ram::free_play]) != 0;
  uint8_t sys = 0;
  // Coins come often while there is no credit (to start, to continue), now
  // and then while there is; the starts, one player or two, while there is.
  // A game over that should reach the high-score table gets few coins; a
  // scene gets them often, and the service switch too.
  uint32_t coin_one_in = credit ? 3000 : 90, service_one_in = 20000;
  if (p->switches == SOAK_SWITCHES_FEW_COINS) coin_one_in = 3000;
  if (p->switches == SOAK_SWITCHES_EAGER) coin_one_in = 150, service_one_in = 600;
  if (p->coin_left == 0 && p->start_left == 0 && soak_below(&p->rng, coin_one_in) == 0) {
    p->coin_bit = soak_below(&p->rng, 4) == 0 ? SYSTEM_COIN2 : SYSTEM_COIN1;
    p->coin_left = PRESS_FRAMES + soak_below(&p->rng, 8);
  }
  if (p->coin_left) {
    p->coin_left--;
    sys |= p->coin_bit;
  } else if (p->start_left == 0 && credit && soak_below(&p->rng, 60) == 0) {
    p->start_bit = soak_below(&p->rng, 3) == 0 ? SYSTEM_START2 : SYSTEM_START1;
    p->start_left = PRESS_FRAMES + soak_below(&p->rng, 6);
  }
  if (p->start_left) {
    p->start_left--;
    sys |= p->start_bit;
  }
  if (held(&p->rng, &p->service_left, service_one_in, 6)) sys |= SYSTEM_SERVICE;
  *system = static_cast<uint8_t>(~sys);
  *p1 = static_cast<uint8_t>(~stick(p, 0));
  *p2 = static_cast<uint8_t>(~stick(p, 1));
}

// The service mode one board start in sixteen; everything else at random.
void soak_pick_dip_switches(uint64_t* rng, uint8_t* dsw1, uint8_t* dsw2) {
  *dsw1 = static_cast<uint8_t>(soak_random(rng) | SOAK_DSW1_SERVICE_OFF);
  if (soak_below(rng, 16) == 0) *dsw1 = static_cast<uint8_t>(*dsw1 & ~SOAK_DSW1_SERVICE_OFF);
  *dsw2 = static_cast<uint8_t>(soak_random(rng));
}
