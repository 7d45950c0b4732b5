// Input scripts and replays: one text format for every scripted or recorded
// input. The reader turns a file's event lines into a list of `InputEvent`s
// that the frame callback applies frame by frame in place of the live inputs;
// the line writers put out the exact lines that the reader takes back.
//
// Owns the event list (`input_events`, its count, capacity and next index).
#pragma once
#include <cstddef>
#include <cstdint>

// One event line: at `frame` the byte `kind` names takes `value`.
struct InputEvent {
  int32_t frame;  // frame at whose end the event takes effect
  int32_t kind;   // 0 system, 1 p1, 2 p2, 3 + a: main RAM address a
  uint8_t value;
};

constexpr int32_t INPUT_EVENT_KIND_RAM = 3;
constexpr int32_t INPUT_EVENTS_FIRST_CAPACITY = 256;
constexpr int32_t INPUT_EVENTS_MAX = 1 << 24;  // a shared file may not take the memory
constexpr int REPLAY_LINE_MAX = 255;

extern InputEvent* input_events;     // NULL: the inputs are read live
extern int32_t input_event_count;    // entries in use
extern int32_t input_event_capacity; // entries allocated
extern int32_t input_event_next;     // the next entry to apply

// Appends the events of the file at path to the list and sets the DIP
// overrides from its dsw1/dsw2 lines; 1 when read to its end, 0 when it
// cannot be opened (nothing changes then).
int replay_read_events(const char* path);
// Reads one line; 1 and *event filled when it is an event, 0 otherwise
// (comments, DIP lines, which it applies, and lines it refuses).
int replay_parse_line(const char* line, InputEvent* event);
// Frees the list and goes back to live inputs.
void replay_clear_events();
// Applies every pending event whose frame is not above frame.
void replay_apply_events(uint64_t frame);
// The line writers: to record_file, only while it is open.
void replay_write_input_line(uint64_t frame, const char* name, uint8_t value);
void replay_write_ram_line(uint64_t frame, uint16_t address, uint8_t value);
void replay_write_end_line(uint64_t frame);
