// The fixture ROM set for the whole-board benchmarks: written by
// make-fixture-romset (beside the benchmark program) with the translation's
// code image into a temporary folder,
// loaded by the real loader into `rom_set`, and the folder removed again.
#pragma once
#include <cstdlib>
#include <string>

#include "board/romset.h"
#include "platform/platform.h"

inline bool bench_load_fixture_set() {
  char folder[1024];
  if (!platform_program_folder(folder, sizeof folder)) return false;
  char tmpl[] = "/tmp/vf-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  std::string cmd = std::string("'") + folder + "make-fixture-romset' " + tmpl + " '" VF_MAIN_CODE_IMAGE "' >/dev/null";
  bool made = std::system(cmd.c_str()) == 0;
  romset_clear(&rom_set);
  if (made) romset_load_path(&rom_set, tmpl);
  int removed = std::system((std::string("rm -rf ") + tmpl).c_str());
  (void)removed;
  return made && romset_missing(&rom_set, nullptr, 0) == 0;
}
