/*
 * Runs the fixture writer, then sorts the files of rom_file_table into two zip commands by name:
 * five go to the set's own archive, the rest to the parent's. A failed step ends the work with 0,
 * and zip's -j stores bare file names without their folders.
 */
#include "tests/support/drop_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "board/romset.h"
#include "tests/support/spawn.h"

int drop_fixture_make(const std::filesystem::path& dir, const char* writer) {
  if (spawn_wait({writer, (dir / "fixture").string()}) != 0) return 0;
  std::filesystem::path set = dir / "set";
  std::filesystem::create_directories(set);
  std::vector<std::string> own = {"zip", "-q", "-X", "-j", (set / "vostrelap.zip").string()};
  std::vector<std::string> parent = {"zip", "-q", "-X", "-j", (set / "tzv.zip").string()};
  for (const RomFile& file : rom_file_table) {
    bool is_own = false;
    for (const char* name : {"rw04g.bin", "rw03g.bin", "rw05g.bin", "tzv13.n4", "tzv16.l4"})
      is_own = is_own || std::strcmp(file.name, name) == 0;
    (is_own ? own : parent).push_back((dir / "fixture" / "loose" / file.name).string());
  }
  return spawn_wait(own) == 0 && spawn_wait(parent) == 0;
}
