// The message overlay: a short text shown for two seconds in a bar over the
// picture (the frame callback draws the bar), and written whole to stderr.
//
// Owns the message (`message_text`, `message_until`).
#pragma once
#include <cstdint>

constexpr int MESSAGE_SIZE = 40;  // at most 39 characters shown
constexpr int MESSAGE_SECONDS = 2;

extern char message_text[MESSAGE_SIZE];  // empty: no message
extern uint64_t message_until;          // performance-counter time until which it shows

// Shows text (cut at 39 characters) for two seconds and writes it whole to stderr.
void frame_show_message(const char* text);
// The same, with why after the text on the stderr line only: the bar has no
// room for a path or the system's reason, the player's terminal has.
void frame_show_message_because(const char* text, const char* why);
