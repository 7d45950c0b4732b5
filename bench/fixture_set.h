// The fixture ROM set for the whole-board benchmarks, loaded by the real
// loader into `rom_set`: the set in the folder VF_BENCH_FIXTURE when it is
// given (the Windows build's benchmarks, whose fixture writer is a program of
// the build machine: `make-fixture-romset DIR CODE_IMAGE` writes it), else
// written by make-fixture-romset (beside the benchmark program) with the
// translation's code image into a temporary folder that is removed again.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "board/romset.h"
#include "platform/platform.h"

inline bool bench_load_fixture_set() {
  romset_clear(&rom_set);
  if (const char* given = std::getenv("VF_BENCH_FIXTURE")) {
    romset_load_path(&rom_set, given);
    return romset_missing(&rom_set, nullptr, 0) == 0;
  }
#ifdef _WIN32
  return false;
#else
  char folder[1024];
  if (!platform_program_folder(folder, sizeof folder)) return false;
  std::error_code error;
  const std::filesystem::path set =
      std::filesystem::temp_directory_path(error) / ("vf-bench-" + std::to_string(std::random_device{}()));
  if (error || !std::filesystem::create_directory(set, error)) return false;
  std::string cmd = std::string("'") + folder + "make-fixture-romset' '" + set.string() + "' '" VF_MAIN_CODE_IMAGE
                    "' >/dev/null";
  bool made = std::system(cmd.c_str()) == 0;
  if (made) romset_load_path(&rom_set, set.string().c_str());
  std::filesystem::remove_all(set, error);
  return made && romset_missing(&rom_set, nullptr, 0) == 0;
#endif
}
