// Program entry. The front end (command line, settings, ROM-set search, window,
// run loop) is being built; until then the program says so and stops.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "vostrelan: this build has no front end yet\n");
  return 1;
}
