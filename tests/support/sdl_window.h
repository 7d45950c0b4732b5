// The front end's window for in-process tests: a hidden window with a software
// renderer and the game texture, in the front end's own globals, on SDL's dummy
// video driver. app_close_window takes them down again.
#pragma once

// SDL video started and main_window, main_renderer, game_texture made; 1 when all of them were.
int test_open_main_window(int width, int height);
