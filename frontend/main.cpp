// Program entry. SDL's entry glue hands the arguments over in UTF-8.
#include <SDL.h>

#include "frontend/app.h"

int main(int argc, char** argv) { return app_main(argc, argv); }
