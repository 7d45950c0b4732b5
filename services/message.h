// The message overlay: a short text shown for two seconds in a bar over the
// picture (the frame callback draws the bar), and written whole to stderr.
// A failure says what failed and, where it is known, why: in one text when
// both fit the bar, else the cause follows as a second text for two seconds
// more. A player without a console (Windows) sees only the bar.
//
// Owns the message (`message_text`, `message_until`, `message_then`).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/write_access.h"

constexpr int MESSAGE_BAR_WIDTH = 32;  // characters (cells) the bar shows of a text
// A text's room: the bar's cells in UTF-8's longest letters (four bytes; each shows as one "?").
constexpr int MESSAGE_SIZE = 4 * MESSAGE_BAR_WIDTH + 8;
constexpr int MESSAGE_SECONDS = 2;

extern char message_text[MESSAGE_SIZE];  // empty: no message
extern uint64_t message_until;          // performance-counter time until which it shows
extern char message_then[MESSAGE_SIZE];  // shown when message_text's time is up; empty: none

// The short causes of a failed write, as the bar shows them.
extern const char* const MESSAGE_FOLDER_READ_ONLY;  // "FOLDER CANNOT BE WRITTEN"

// Shows text (cut to MESSAGE_SIZE) for two seconds and writes it whole to stderr.
void frame_show_message(const char* text);
// The same, with why after the text on the stderr line only: the bar has no
// room for a path or the system's reason, the player's terminal has.
void frame_show_message_because(const char* text, const char* why);
// A failure: what failed and its short cause (NULL when none is known), both
// upper case and each within the bar's width in cells (tile_text: a letter
// beyond ASCII is one), shown as "WHAT: CAUSE" when that fits the bar, else
// what then the cause; the stderr line has the detail (a
// path and the system's reason) after them.
void frame_show_failure(const char* what, const char* cause, const char* detail);
// The text the bar shows now (NULL when none): message_then takes message_text's
// place when its time is up.
const char* message_showing();
// The last failure's stderr line without its prefix, for a box that must say it
// where no bar is seen.
const char* message_last_failure();

// path as the system writes it, for a message: on Windows every "/" becomes "\".
void message_path(char* out, size_t size, const char* path);
// Why path could not be written, errno reason the system's answer: the short
// cause for the bar, never NULL (a reason it has no words for is a
// "SYSTEM ERROR", the stderr line telling which); detail takes the stderr
// line's text. A folder that cannot be written is found as such even
// where the write only failed for a folder that could not be made in it.
const char* message_write_cause(const char* path, int reason, char* detail, size_t size);
// Why path could not be read, as message_write_cause tells a write: never NULL.
const char* message_read_cause(const char* path, int reason, char* detail, size_t size);
// A cause that names a file or folder, "BEFORE PATH" upper case, the path
// with the system's separator (message_path), within the bar's cells: a path
// too long for it keeps its end (the file's own name) after "...".
void message_cause_naming(char* out, size_t size, const char* before, const char* path);
// How message_write_cause asks whether a folder is there and can be written:
// platform_folder_writable, or a test's stand-in that sees each folder asked.
extern PlatformWriteAnswer (*message_ask_folder)(const char* folder);
