// The fixture ROM set as the loader reads it from the files make-fixture-romset
// writes (with the translator's code image): every region of the set, sound
// and graphics included, in a test image.
#pragma once
#include <memory>
#include <string>

#include "board/romset.h"
#include "tests/support/rom_image.h"
#include "tests/support/spawn.h"

// The set in `folder` as the real loader reads it; null when it cannot be read whole.
inline std::unique_ptr<TestRomImage> fixture_set_read(const std::string& folder) {
  auto image = std::make_unique<RomSetImage>();
  romset_clear(image.get());
  if (romset_load_path(image.get(), folder.c_str()) != ROM_FILE_COUNT) return nullptr;
  auto set = std::make_unique<TestRomImage>();
  set->main.assign(image->main, image->main + sizeof image->main);
  set->sound.assign(image->sound, image->sound + sizeof image->sound);
  set->chars.assign(image->chars, image->chars + sizeof image->chars);
  set->tiles.assign(image->tiles, image->tiles + sizeof image->tiles);
  set->sprites.assign(image->sprites, image->sprites + sizeof image->sprites);
  return set;
}

// Writes the set into `folder` and reads it back; null when either fails.
inline std::unique_ptr<TestRomImage> fixture_set_from_files(const std::string& folder) {
  if (spawn_wait({host_tool("make-fixture-romset"), folder, VF_BINARY_DIR "/generated/main_code.txt"}, nullptr,
                 "/dev/null") != 0)
    return nullptr;
  return fixture_set_read(folder);
}
