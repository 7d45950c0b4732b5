// make-fixture-romset DIR [CODE_IMAGE]
// Writes DIR/loose/ with the 19 files, DIR/vostrelap.zip with the set's own 5
// (the three program ROMs, tzv13.n4 and tzv16.l4) and DIR/tzv.zip with the
// parent's 14, both made by Info-ZIP's zip. CODE_IMAGE is a code image of the
// translator's (see code_image.cpp), placed in place of the one built into the
// tool: the main program's as this build translated it, which makes the set
// the game plays on.
#include <cstdio>
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

int main(int argc, char** argv) {
  // An option is never taken for a folder: a mistyped "--help" once wrote a
  // whole set into the current folder.
  bool help = argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (help || argc < 2 || argc > 3 || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
    std::fprintf(help ? stdout : stderr,
                 "usage: make-fixture-romset DIR [CODE_IMAGE]\n"
                 "Writes the fixture ROM set into DIR (vostrelap.zip, tzv.zip and loose/), with the\n"
                 "main program's code as this build translated it, or with CODE_IMAGE's in its place.\n");
    return help ? 0 : 2;
  }
  return fixture_write_set(argv[1], argc == 3 ? argv[2] : nullptr, nullptr);
}
