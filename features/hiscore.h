// Kept high scores: the board keeps its high-score table only in RAM, so it is
// kept here from one run of the program to the next. Once a frame the watch
// looks at the table in main RAM: when the board program has just written its
// default table, the kept table is put back over it (and the best score raised
// to match); when the player changes the table, the new table is kept and
// written to the high-score file once it has been still for 60 frames.
//
// The file ("vostrelan.hi" in the settings folder) is exactly 97 bytes: the
// magic "VFRHI1\n" and the 90-byte table as it stands in RAM. It is written to
// a temporary file beside it that then replaces it, so a crash leaves the old
// file or the new one, never a part. A missing, short, long or damaged file is
// ignored without a message; a file that cannot be written stays pending, is
// tried again every frame and at the program's end, and is reported as
// "HIGH SCORES NOT SAVED" once a change and at the end.
//
// Every byte the watch writes into RAM is handed to a logger, so a recording
// carries the install as RAM writes and plays back the same without the watch.
// Owns the state below; main thread only.
#pragma once
#include <cstdint>

constexpr int HISCORE_TABLE_SIZE = 90;   // ten pointers, then ten 7-byte entries
constexpr int HISCORE_FILE_SIZE = 97;    // magic + table
constexpr int HISCORE_PATH_SIZE = 1300;
constexpr int HISCORE_WRITE_DELAY = 60;  // frames the table must stay still before it is written
extern const char HISCORE_MAGIC[8];      // "VFRHI1\n"

// Told of each byte the watch writes into main RAM: (frame, address, value).
typedef void (*HiscoreLogger)(uint64_t frame, uint16_t address, uint8_t value);

extern char hiscore_path[HISCORE_PATH_SIZE];           // the file's path
extern uint8_t hiscore_kept[HISCORE_TABLE_SIZE];       // the kept table
extern int32_t hiscore_kept_valid;                     // it came from the file or from play
extern int32_t hiscore_armed;                          // the board's default table was seen since the board start
extern int32_t hiscore_dirty;                          // the kept table changed since the file was written
extern uint64_t hiscore_change_frame;                  // frame of the last change
extern int32_t hiscore_reinstall;                      // a state was loaded: reinstall before the next watch

// Remembers the path and takes the kept table from the file when it is a valid one.
void hiscore_load(const char* path);
// Not armed again; at every board start.
void hiscore_rearm();
// The watch, once a frame, on main RAM 0x0000-0x1DFF; logger may be NULL.
void hiscore_frame(uint8_t* ram, uint64_t frame, HiscoreLogger logger);
// After a state load: the kept table overwrites the state's; logger may be NULL.
void hiscore_after_state_load(uint8_t* ram, uint64_t frame, HiscoreLogger logger);
// Writes the file when the kept table changed since it was last written; at the program's end.
void hiscore_flush();
// 1 when the ten pointers name the ten entries once each and every score is BCD.
int hiscore_table_valid(const uint8_t table[HISCORE_TABLE_SIZE]);
// Raises the board's best score to the kept table's best when that is higher; logger may be NULL.
void hiscore_raise_top_score(uint8_t* ram, uint64_t frame, HiscoreLogger logger);
// Writes the file now (through a temporary file); 1 when written, else 0 and still dirty.
int hiscore_write();
