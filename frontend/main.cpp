// Program entry. On Windows SDL.h renames main to SDL_main and SDL2main's own
// entry calls it with the arguments in UTF-8, so the declaration must stay as
// SDL_main.h declares it and SDL_MAIN_HANDLED must stay undefined.
#include <SDL.h>

#include "frontend/app.h"

int main(int argc, char* argv[]) { return app_main(argc, argv); }
