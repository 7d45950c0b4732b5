// Presentation: puts the current picture (`game_texture`) on the window in the
// chosen shape (4:3 or square pixels) and scaling (fit, integer, stretch),
// sharp or smooth, with black margins; takes the --shot screenshot of the whole
// window output as a BMP when its frame has come; presents. Owns the sharp
// path's intermediate render target. A hidden or minimised window is not drawn.
// Also keeps the window's title and its full-screen state.
//
// Owns the window, its renderer and the game's texture (made and destroyed by
// the program's start and stop).
#pragma once
#include <SDL.h>

#include <cstdint>

constexpr int PICTURE_WIDTH = 256;
constexpr int PICTURE_HEIGHT = 224;

extern SDL_Window* main_window;
extern SDL_Renderer* main_renderer;
extern SDL_Texture* game_texture;  // 256 x 224 ARGB8888, streaming

// What presentation shows from the player features above it, handed down as
// function pointers that those features define: the side panels drawn into the
// margins beside the picture rectangle (w x h the output's size), and the name
// of the recording for the title (NULL while none runs). Either may be NULL; the
// program's start hands them down.
extern void (*present_draw_margins)(SDL_Rect picture, int w, int h);
extern const char* (*present_title_recording)();

extern SDL_Texture* present_sharp_texture;  // the sharp non-whole path's target, NULL at start
extern int present_sharp_width, present_sharp_height;
extern SDL_Texture* present_crt_texture;  // the CRT look at its drawn size, NULL at start
extern uint32_t* present_crt_pixels;      // the CRT filter's output for it
extern int present_crt_width, present_crt_height;

// Where the picture goes in an output of w x h pixels for a scaling (0 fit,
// 1 integer, 2 stretch) and an aspect (0 4:3, 1 square pixels).
SDL_Rect present_dest_rect(int w, int h, int scaling, int aspect);
// Draws the picture by the settings, takes a due screenshot, presents.
void present_frame();
// Writes the renderer's whole output as a BMP; 1 when the file was written.
int present_save_screenshot(SDL_Renderer* renderer, const char* path);
// Destroys the intermediate and CRT textures (at the stop).
void present_release();
// Inverts the setting fullscreen and applies it to the window and the cursor.
void present_toggle_fullscreen();
// The window title: the program's name, " (paused)" while paused, the recording's name while one runs.
void present_update_title();
