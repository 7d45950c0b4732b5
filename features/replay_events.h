// Input scripts and replays: one text format for every scripted or recorded
// input. The reader turns a file's event lines into a list of `InputEvent`s
// that the frame callback applies frame by frame in place of the live inputs;
// the line writers put out the exact lines that the reader takes back. The
// reader takes a file whole or not at all: a line dropped or applied late
// would drive another game than the one written down.
//
// Owns the event list (`input_events`, its count, capacity and next index).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// One event line: at `frame` the byte `kind` names takes `value`.
struct InputEvent {
  int32_t frame;  // frame at whose end the event takes effect
  int32_t kind;   // 0 system, 1 p1, 2 p2, 3 + a: main RAM address a; a DIP line as parsed: -1 dsw1, -2 dsw2
  uint8_t value;
};

constexpr int32_t INPUT_EVENT_KIND_RAM = 3;
constexpr int32_t INPUT_EVENT_KIND_DSW1 = -1;  // never in the list: it sets dsw1_override
constexpr int32_t INPUT_EVENT_KIND_DSW2 = -2;
constexpr int32_t INPUT_EVENTS_FIRST_CAPACITY = 256;
constexpr int32_t INPUT_EVENTS_MAX = 1 << 24;  // a shared file may not take the memory
constexpr int REPLAY_LINE_MAX = 255;
constexpr size_t REPLAY_WHY_SIZE = 1400;  // "path:line: reason", the path up to a replay's

// One line of a replay or an input script, read by its length: a NUL byte in it
// is seen for what it is, where text taken as a C string would end there.
struct ReplayLine {
  char text[REPLAY_LINE_MAX + 1];  // its first REPLAY_LINE_MAX characters, no line end, then a 0
  int64_t length;                  // characters of the whole line, its line end left out
  int64_t nul_at;                  // the character (from 1) of its first NUL byte; 0 when it holds none
  int32_t more_text;               // 1 when a character other than a blank follows past text
};

extern InputEvent* input_events;     // NULL: the inputs are read live
extern int32_t input_event_count;    // entries in use
extern int32_t input_event_capacity; // entries allocated
extern int32_t input_event_next;     // the next entry to apply

// Reads the file at path whole: when every line is taken, appends its events to
// the list, sets the DIP overrides from its dsw1/dsw2 lines and returns 1. A
// line it cannot take refuses the whole file: -1, "PATH:LINE: reason" in why
// and, when shown is given, "LINE n: REASON" as the message bar shows it (its
// width at most). 0 when it cannot be opened or read (a folder). Nothing
// changes unless it returns 1.
int replay_read_events(const char* path, char* why, size_t why_size, char* shown = nullptr, size_t shown_size = 0);
// Reads the next line of f, up to its line feed or the file's end: 1, or 0
// when no byte is left (or f cannot be read: ferror tells).
int replay_read_line(FILE* f, ReplayLine* line);
// Reads one line: 1 and *event filled when it is an event or a DIP line, 0 for
// a comment or a blank line, -1 with the reason in why when it cannot be taken.
int replay_parse_line(const char* line, InputEvent* event, char* why, size_t why_size);
// Frees the list and goes back to live inputs.
void replay_clear_events();
// Applies every pending event whose frame is not above frame.
void replay_apply_events(uint64_t frame);
// The line writers: to record_file, only while it is open.
void replay_write_input_line(uint64_t frame, const char* name, uint8_t value);
void replay_write_ram_line(uint64_t frame, uint16_t address, uint8_t value);
void replay_write_end_line(uint64_t frame);
