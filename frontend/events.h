// Events and window state: turns every SDL event the frame callback collects
// into the front end's actions (quit, the window keys, full screen, controllers
// coming and going), shows the two-second message over the picture (also on
// stderr), and keeps the window's title and full-screen state.
//
// Owns the message (`message_text`, `message_until`).
#pragma once
#include <SDL.h>

#include <cstdint>

constexpr int MESSAGE_SIZE = 40;  // at most 39 characters shown
constexpr int MESSAGE_SECONDS = 2;

extern char message_text[MESSAGE_SIZE];  // empty: no message
extern uint64_t message_until;          // performance-counter time until which it shows

// One SDL event: quit, Alt+Enter, the window keys, the pads' coming and going.
void frame_handle_event(const SDL_Event* event);
// Shows text (cut at 39 characters) for two seconds and writes it whole to stderr.
void frame_show_message(const char* text);
// Inverts the setting fullscreen and applies it to the window and the cursor.
void present_toggle_fullscreen();
// The window title: the program's name, " (paused)" while paused.
void present_update_title();
