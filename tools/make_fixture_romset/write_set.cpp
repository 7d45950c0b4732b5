// The fixture set written into a folder (tools/make_fixture_romset/fixture.h).
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/make_fixture_romset/fixture.h"

// Builds the whole ROM set as one image in memory, then cuts it into files, writes them loose and
// zips them in two groups. build lays down fill bytes and graphics first, then code and tables,
// and only then reserves the patch bytes and computes the checksums over the result.
// fixture_write_set patches a copy of each file to the CRC-32 in its table row and offers it to
// romset_accept before writing it. The helpers return non-zero for success, but fixture_write_set
// returns 0 for success and 1 for failure, and a failure leaves the files already written in
// place.
extern char** environ;

namespace {

namespace fs = std::filesystem;

uint8_t* region_of(RomSetImage* rom, uint32_t region) {
  switch (region) {
    case ROM_REGION_MAIN: return rom->main;
    case ROM_REGION_SOUND: return rom->sound;
    case ROM_REGION_CHARS: return rom->chars;
    case ROM_REGION_TILES: return rom->tiles;
    case ROM_REGION_SPRITES: return rom->sprites;
    default: return rom->proms;
  }
}

// Null means that no claims are kept for the region; prepare_patch then skips its overlap check.
const uint8_t* claims_of(const FixtureImage* image, uint32_t region) {
  if (region == ROM_REGION_MAIN) return image->main_claimed;
  if (region == ROM_REGION_SOUND) return image->sound_claimed;
  return nullptr;
}

// Checks that no code or table lies under a file's patch place, and sets the
// bytes the checksums are made with: 0x00 for the patch, 0xFF for complements.
int prepare_patch(FixtureImage* image, int file) {
  const RomFile& row = rom_file_table[file];
  const FixturePatch& patch = fixture_patches[file];
  uint32_t span = patch.keeps_sums ? 8 : 4;
  if (patch.offset + span > row.size) return 0;
  // Claims and region bytes are indexed from the start of the region, so the file's own offset is
  // added to the patch's.
  uint32_t at = row.offset + patch.offset;
  const uint8_t* claims = claims_of(image, row.region);
  for (uint32_t i = 0; claims && i < span; i++)
    if (claims[at + i]) {
      std::fprintf(stderr, "make-fixture-romset: the CRC patch of %s (%s) lies over code or a table; move it\n",
                   row.name, patch.why_free);
      return 0;
    }
  uint8_t* bytes = region_of(&image->rom, row.region) + at;
  // A byte and its complement add up to 0xFF whatever the byte is: 0x12 + 0xED equals 0x00 + 0xFF.
  // A patch stored with its complements therefore leaves a byte sum made now unchanged.
  for (uint32_t i = 0; i < span; i++) bytes[i] = i < 4 ? 0x00 : 0xFF;
  return 1;
}

int write_file(const fs::path& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return 0;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered bytes may reach the disk only then.
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

// Runs Info-ZIP's zip without a shell: every argument is passed as it is.
int run_zip(const fs::path& archive, const std::vector<std::string>& members) {
  fs::remove(archive);  // zip adds to an archive that exists
  // -j stores bare file names without the loose/ path, and -X leaves out extra file attributes.
  std::vector<std::string> args = {"zip", "-q", "-X", "-D", "-j", archive.string()};
  args.insert(args.end(), members.begin(), members.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the process is
  // started.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "zip", nullptr, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "make-fixture-romset: cannot start zip\n");
    return 0;
  }
  int status = 0;
  // The exit status means something only after a normal exit, so a zip ended by a signal is caught
  // first.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "make-fixture-romset: zip failed for %s\n", archive.string().c_str());
    return 0;
  }
  return 1;
}

// The code image named on the command line, else the built-in one.
int place_code(FixtureImage* image, const char* code_image) {
  if (code_image) return fixture_place_code_image(image, code_image);
  return fixture_place_code_text(image, reinterpret_cast<const char*>(fixture_built_in_code_image),
                                 fixture_built_in_code_image_size, "the built-in code image");
}

int build(FixtureImage* image, const char* code_image, FixturePlant plant) {
  romset_clear(&image->rom);
  // Program ROM that holds neither code nor a table reads as erased EPROM.
  std::memset(image->rom.main + 0x4000, 0xFF, sizeof image->rom.main - 0x4000);
  std::memset(image->rom.sound, 0xFF, 0x8000);
  fixture_draw_graphics(&image->rom);
  fixture_fill_proms(&image->rom);
  if (!place_code(image, code_image)) return 0;
  if (!fixture_place_blocks(image)) return 0;
  // Stage 0 runs before the patch check and the checksums, so its changes are covered by both;
  // stage 1 below runs after them, so its changes are not summed.
  if (plant && !plant(image, 0)) return 0;
  for (int i = 0; i < ROM_FILE_COUNT; i++)
    if (!prepare_patch(image, i)) return 0;
  if (!fixture_fill_checksums(image)) return 0;
  return !plant || plant(image, 1);
}

}  // namespace

int fixture_write_set(const char* folder, const char* code_image, FixturePlant plant) {
  std::error_code error;
  // Absolute paths, so that no argument handed to zip can begin with '-'.
  fs::path dir = fs::absolute(folder, error);
  fs::path loose = dir / "loose";
  fs::create_directories(loose, error);
  if (error) {
    std::fprintf(stderr, "make-fixture-romset: cannot make %s\n", loose.string().c_str());
    return 1;
  }
  auto image = std::make_unique<FixtureImage>();
  // Zeroes the claims as well, which romset_clear in build does not get to see: it is handed only
  // the rom member.
  std::memset(image.get(), 0, sizeof *image);
  if (!build(image.get(), code_image, plant)) return 1;

  auto check = std::make_unique<RomSetImage>();
  romset_clear(check.get());
  std::vector<std::string> own, parent;
  for (int i = 0; i < ROM_FILE_COUNT; i++) {
    const RomFile& row = rom_file_table[i];
    // The patch goes into this copy, so the image keeps its placeholder bytes.
    std::vector<uint8_t> data(region_of(&image->rom, row.region) + row.offset,
                              region_of(&image->rom, row.region) + row.offset + row.size);
    if (!fixture_patch_crc(data.data(), data.size(), fixture_patches[i].offset, fixture_patches[i].keeps_sums,
                           row.crc32) ||
        !romset_accept(check.get(), i, data.data(), data.size())) {
      std::fprintf(stderr, "make-fixture-romset: cannot give %s its CRC-32\n", row.name);
      return 1;
    }
    fs::path path = loose / row.name;
    if (!write_file(path, data.data(), data.size())) {
      std::fprintf(stderr, "make-fixture-romset: cannot write %s\n", path.string().c_str());
      return 1;
    }
    (row.set == 0 ? own : parent).push_back(path.string());
  }
  if (!run_zip(dir / "vostrelap.zip", own) || !run_zip(dir / "tzv.zip", parent)) return 1;
  std::printf("make-fixture-romset: wrote into %s: vostrelap.zip (%zu files), tzv.zip (%zu files) and loose/ "
              "(the %d files unzipped)\n",
              dir.string().c_str(), own.size(), parent.size(), ROM_FILE_COUNT);
  return 0;
}
