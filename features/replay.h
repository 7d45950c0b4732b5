// Replays: every game is recorded without being asked, from the coin (or the
// state it was loaded from) to its game over, as a copy of the whole board at
// the start (base + ".state") and the input changes after it (base + ".part",
// the line format of replay_events.h). At the game over the recording is kept
// (renamed to base + "-SSSS.inp" / "-SSSS.state", SSSS its length in whole
// seconds) or let go; a kept replay is played back frame for frame from a
// board start in the mode it was recorded in, and when its events run out the
// game is handed to the player.
//
// The base is "<settings folder>replays/<YYYYmmdd-HHMMSS>-<board|mame>".
// Owns the recording and playback state below; main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t REPLAY_PATH_SIZE = 1300;

// Recording.
extern char replay_base[REPLAY_PATH_SIZE];  // the recording's path without extension; "" = none
extern uint64_t replay_start_frame;         // the frame the recording began at
extern int32_t replay_game_started;         // game_running != 0 seen after a frame interrupt of the recording
extern int32_t sync_logged_inputs;          // at the next frame the input log takes the current bytes
extern int32_t replay_awaiting_decision;    // the recording ended: keep it or let it go

// Playback.
extern char replay_to_play[REPLAY_PATH_SIZE];     // chosen replay (path without extension), played at the next board start
extern char replay_state_path[REPLAY_PATH_SIZE];  // the played replay's ".state"; "" = from power-on
extern int32_t playback_on;                       // a replay is being played
extern int32_t playback_end_frame;                // the frame after which it is over
extern int32_t saved_accuracy_override;           // the overrides before the first playback
extern int32_t saved_dsw_overrides[2];

// Begins a recording from state_file (copied beside it) or, with NULL, from the
// running board resuming at pc (so only from the safe point). 1 when recording.
int replay_begin_recording(const char* state_file, uint64_t start_frame, int pc);
// Drops the unfinished or undecided recording and its files.
void replay_discard();
// Keeps the finished recording under its names with the seconds; shows what came of it.
void replay_keep();
// The GAME OVER question: the recording waits for replay_keep or replay_discard.
void replay_ask_decision();
// The kept name's seconds: frames from start_frame to end_frame inclusive, in whole seconds.
unsigned replay_seconds(uint64_t start_frame, uint64_t end_frame);
// The high-score watch's logger: the RAM-write line into the open record.
void replay_log_ram_write(uint64_t frame, uint16_t address, uint8_t value);
// Starts playing replay_to_play (and empties it); before the board reset. 1 when playing.
int replay_begin_playback();
// Ends the playback: live inputs, the overrides of before it; nothing when none runs.
void replay_end_playback();
// 1 while a replay is played back (the panels' source).
int replay_playing();
// The frame callback's steps, in the order it calls them: the input log taking
// the bytes at a recording's start, the playback's end, and (after the inputs
// of the frame are set) the rules that start and end a recording.
void replay_sync_logged_inputs();
void replay_check_playback_end(uint64_t frame);
void replay_frame_rules(uint64_t frame);
