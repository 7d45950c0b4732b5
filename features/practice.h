// Practice: a new game from the start of any of the seven areas of the first
// loop. The board program has no such feature, so the first time an area is
// asked for, the board is started afresh and run unpaced and unheard: a coin
// at frame 1300 (more while the coinage asks for them), start at 1400; once the opening scene is over and the first
// area's play has begun, the wanted area is handed to the area-start steps as
// the program's own area advance hands on the next area, and as soon as the
// program plays that area a state is saved at the next safe point
// ("states/practice-<area>-<mode>-<dsw1><dsw2>.state") and a replay recording
// begins from it. Later requests for the same area, mode and DIP switches load
// that state at once. A preparation that has not reached its area by frame
// 20000 gives up: "PRACTICE: AREA n NOT REACHED" shows, and the board starts
// again as after a reset; the run goes on.
//
// Owns the request (`practice_request`) and the area being prepared
// (`practice_area`); the frame callback serves the one and hands the frame to
// the preparation while the other is set.
#pragma once
#include <cstdint>

// Coin 1 held for six frames from here, and again every 20 frames while the
// coins have made no credit, four coins at the most (the dearest coinage).
constexpr uint64_t PRACTICE_COIN_FRAME = 1300;
constexpr uint64_t PRACTICE_COIN_EVERY = 20;
constexpr uint64_t PRACTICE_COINS_AT_MOST = 4;
constexpr uint64_t PRACTICE_START_FRAME = 1400;  // start 1 held for six frames from here
constexpr uint64_t PRACTICE_PICTURE_EVERY = 30;  // frames between two pictures while preparing
// Far beyond the frames a preparation takes (about 2900): a board program that
// never plays the area must not keep the preparation running for ever.
constexpr uint64_t PRACTICE_GIVE_UP_FRAME = 20000;
constexpr int32_t PRACTICE_AREAS = 7;  // the areas of a loop

extern int32_t practice_request;  // -1 none, else the area 0-6 asked for
extern int32_t practice_area;     // -1 none, else the area being prepared

// Shows board_picture (just made) as the frame callback composes its pictures,
// with the message bar over it; handed down by the program's start. NULL:
// nothing is shown while preparing.
extern void (*practice_show_picture)();

// Told each RAM write a hand-on makes (the line an input script would give
// it: `m` and the address).
typedef void (*PracticeRamLogger)(uint64_t frame, uint16_t address, uint8_t value);

// 1 while the board program plays an area of a game begun afresh (its opening
// scene over, no continue or game over yet), else 0.
int practice_area_played(const uint8_t* ram);
// Hands the board program on to `area` of its current loop in frame `frame`,
// as its own area advance does; logger may be NULL. The soak (tools/soak)
// hands play on with it too.
void practice_hand_on_area(uint8_t* ram, uint64_t frame, uint8_t area, PracticeRamLogger logger);

// The frame callback's end-of-frame step for a practice request: loads the
// kept state, or starts a preparation (the board starts again at this frame's end).
void practice_serve_request();
// One frame of preparation, in place of the frame callback's normal work.
void practice_prepare_frame(uint64_t frame);
