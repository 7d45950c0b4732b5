// Events: turns every SDL event the frame callback collects into the front
// end's actions (quit, the window keys, full screen, controllers coming and
// going, the menu's keys while it is up).
#pragma once
#include <SDL.h>

#include <cstdint>

// One SDL event: quit, Alt+Enter, the window keys, the pads' coming and going.
void frame_handle_event(const SDL_Event* event);
