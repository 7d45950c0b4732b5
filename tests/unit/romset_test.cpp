// ROM-set loading: the fixture set from zips, loose files and mixtures; zips
// written by Python's zipfile and by Info-ZIP zip; hostile and damaged zips;
// the fixture writer's code image and checksums.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/crc32.h"
#include "board/romset.h"
#include "tools/make_fixture_romset/fixture.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

namespace tests::romset_test {

extern char** environ;

namespace {

// The five files of vostrelap.zip itself; the parent, tzv.zip, holds the rest.
bool is_own(int row) { return row <= 2 || row == 11 || row == 14; }

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, const Bytes& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::unique_ptr<RomSetImage> fresh_image() {
  auto image = std::make_unique<RomSetImage>();
  romset_clear(image.get());
  return image;
}

std::string missing_text(const RomSetImage* image) {
  char text[512];
  romset_missing(image, text, sizeof text);
  return text;
}

// Each test works in its own folder with its own fixture set.
class RomSet : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TOOL(host_tool("make-fixture-romset").c_str());
    SKIP_WITHOUT_TOOL("zip");
    SKIP_WITHOUT_TOOL("python3");
    dir = temp_folder_make("vf_romset");
    ASSERT_FALSE(dir.empty());
    fixture = dir / "fixture";
    ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), fixture.string()}), 0);
    loose = fixture / "loose";
  }
  void TearDown() override { temp_folder_remove(dir.string()); }

  fs::path file(int i) const { return loose / rom_file_table[i].name; }

  int python_zip(const fs::path& out, std::vector<std::string> options, const std::vector<std::pair<std::string, fs::path>>& members) {
    std::vector<std::string> args = {"python3", VF_SOURCE_DIR "/tests/scripts/make_zip.py", out.string()};
    args.insert(args.end(), options.begin(), options.end());
    for (const auto& [name, path] : members) args.push_back(name + "=" + path.string());
    return spawn_wait(args);
  }

  int info_zip(const fs::path& out, std::vector<std::string> options, const std::vector<fs::path>& files) {
    std::vector<std::string> args = {"zip", "-q", "-X", "-D", "-j"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(out.string());
    for (const fs::path& f : files) args.push_back(f.string());
    return spawn_wait(args);
  }

  fs::path dir, fixture, loose;
};

TEST_F(RomSet, FixtureLoadsFromZipsLooseFilesAndMixtures) {
  auto image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), fixture.string().c_str()), 19);  // the two zips alone
  EXPECT_EQ(romset_missing(image.get(), nullptr, 0), 0);
  EXPECT_EQ(image->main[0xFFFE], 0x60);
  EXPECT_EQ(image->main[0xFFFF], 0x00);

  image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), loose.string().c_str()), 19);

  // The set's zip in a folder with the parent's loose files in its tzv/ folder.
  fs::path mix = dir / "mix";
  fs::create_directories(mix / "tzv");
  fs::copy_file(fixture / "vostrelap.zip", mix / "vostrelap.zip");
  for (int i = 0; i < ROM_FILE_COUNT; i++)
    if (!is_own(i)) fs::copy_file(file(i), mix / "tzv" / rom_file_table[i].name);
  image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), mix.string().c_str()), 19);

  // The parent's zip with the set's own files loose beside it.
  fs::path mix2 = dir / "mix2";
  fs::create_directories(mix2);
  fs::copy_file(fixture / "tzv.zip", mix2 / "tzv.zip");
  for (int i = 0; i < ROM_FILE_COUNT; i++)
    if (is_own(i)) fs::copy_file(file(i), mix2 / rom_file_table[i].name);
  image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), mix2.string().c_str()), 19);

  // A zip named directly, then a folder for the rest.
  image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), (fixture / "vostrelap.zip").string().c_str()), 5);
  EXPECT_EQ(romset_load_path(image.get(), loose.string().c_str()), 14);
}

TEST_F(RomSet, AlteredFileIsRefused) {
  fs::path altered = dir / "altered";
  fs::copy(loose, altered);
  Bytes data = read_bytes(altered / "tz9.bin");
  data[1000] ^= 0x01;
  write_bytes(altered / "tz9.bin", data);
  auto image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), altered.string().c_str()), 18);
  EXPECT_EQ(missing_text(image.get()), "tz9.bin");
}

TEST_F(RomSet, RenamedMembersLoadFromPythonAndInfoZip) {
  std::vector<std::pair<std::string, fs::path>> renamed;
  fs::path copies = dir / "renamed";
  fs::create_directories(copies);
  std::vector<fs::path> copied;
  for (int i = 0; i < ROM_FILE_COUNT; i++) {
    renamed.push_back({"dir/member" + std::to_string(i) + ".dat", file(i)});
    copied.push_back(copies / ("other" + std::to_string(i)));
    fs::copy_file(file(i), copied.back());
  }
  struct Source {
    const char* what;
    fs::path zip;
    int made;
  };
  const Source sources[] = {
      {"python deflated", dir / "py.zip", python_zip(dir / "py.zip", {}, renamed)},
      {"python stored", dir / "pystored.zip", python_zip(dir / "pystored.zip", {"--stored"}, renamed)},
      {"zip deflated", dir / "iz.zip", info_zip(dir / "iz.zip", {}, copied)},
      {"zip stored", dir / "izstored.zip", info_zip(dir / "izstored.zip", {"-0"}, copied)},
  };
  for (const Source& s : sources) {
    ASSERT_EQ(s.made, 0) << s.what;
    auto image = fresh_image();
    EXPECT_EQ(romset_load_zip(image.get(), s.zip.string().c_str()), 19) << s.what;
  }
}

TEST_F(RomSet, RightNameWithWrongCrcIsPassedOver) {
  Bytes data = read_bytes(file(0));
  data[0] ^= 0xFF;
  write_bytes(dir / "changed", data);
  ASSERT_EQ(python_zip(dir / "a.zip", {}, {{"rw04g.bin", dir / "changed"}}), 0);
  ASSERT_EQ(info_zip(dir / "b.zip", {}, {dir / "changed"}), 0);
  for (const char* zip : {"a.zip", "b.zip"}) {
    auto image = fresh_image();
    EXPECT_EQ(romset_load_zip(image.get(), (dir / zip).string().c_str()), 0) << zip;
  }
}

std::string missing_list(const RomSetImage* image, size_t width = 0) {
  char text[1024];
  romset_missing_list(image, text, sizeof text, width);
  return text;
}

// A file found under one of the set's names and refused is marked in the
// player's list of missing files, whether loose or in a zip (names compared
// without regard to case or the zip's folders); a file found later drops it.
TEST_F(RomSet, FilesFoundUnderTheSetsNamesAreMarkedInTheList) {
  fs::path bad = dir / "bad";
  fs::create_directories(bad);
  Bytes data = read_bytes(file(0));
  data[0] ^= 0xFF;
  write_bytes(bad / rom_file_table[0].name, data);  // another CRC-32
  data = read_bytes(file(1));
  data[0] ^= 0xFF;
  write_bytes(dir / "changed", data);
  ASSERT_EQ(python_zip(bad / "vostrelap.zip", {}, {{"Sub/RW03G.BIN", dir / "changed"}}), 0);
  data = read_bytes(file(3));
  data.push_back(0);
  write_bytes(bad / rom_file_table[3].name, data);  // too large to be read
  data = read_bytes(file(4));
  data.pop_back();
  write_bytes(bad / rom_file_table[4].name, data);
  write_bytes(bad / rom_file_table[17].name, {});
  auto image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), bad.string().c_str()), 0);
  std::string list = missing_list(image.get());
  EXPECT_EQ(list.substr(0, list.find("tz11.bin")),
            "rw04g.bin (wrong CRC-32), rw03g.bin (wrong CRC-32), rw05g.bin, tz2.bin (wrong size), "
            "tz1.bin (wrong size), ");
  EXPECT_EQ(list.substr(list.find("tz12.bin")), "tz12.bin, tbp24s10.14k (wrong size), 63s141.2e");
  EXPECT_EQ(missing_text(image.get()).substr(0, 30), "rw04g.bin, rw03g.bin, rw05g.bi");  // the plain names
  EXPECT_EQ(romset_load_path(image.get(), (fixture / "vostrelap.zip").string().c_str()), 5);
  EXPECT_EQ(missing_list(image.get()).substr(0, 30), "tz2.bin (wrong size), tz1.bin ");
  EXPECT_EQ(romset_load_path(image.get(), loose.string().c_str()), 14);
  EXPECT_EQ(missing_list(image.get()), "");
}

// A width breaks the list after a comma so that no line is longer than it.
TEST(RomSetImage, MissingListBreaksIntoLinesOfTheWidth) {
  auto image = fresh_image();
  image->wrong[0] = ROM_WRONG_SIZE;
  char one_line[1024], broken[1024];
  EXPECT_EQ(romset_missing_list(image.get(), one_line, sizeof one_line, 0), 19);
  EXPECT_EQ(romset_missing_list(image.get(), broken, sizeof broken, 40), 19);
  std::string text = broken;
  std::string joined;
  size_t start = 0, lines = 0;
  for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1, lines++) {
    EXPECT_LE(feed - start, 40u) << text;
    EXPECT_EQ(text[feed - 1], ',') << text;
    joined += text.substr(start, feed - start) + " ";
  }
  EXPECT_LE(text.size() - start, 40u);
  EXPECT_EQ(joined + text.substr(start), one_line);
  EXPECT_GE(lines, 5u);  // some 200 characters
  EXPECT_EQ(text.substr(0, 22), "rw04g.bin (wrong size)");
}

TEST_F(RomSet, LongestCommentIsFoundAndOneByteMoreIsNot) {
  ASSERT_EQ(python_zip(dir / "c.zip", {"--comment", "65535"}, {{"p1", file(17)}, {"p2", file(18)}}), 0);
  auto image = fresh_image();
  EXPECT_EQ(romset_load_zip(image.get(), (dir / "c.zip").string().c_str()), 2);
  Bytes zip = read_bytes(dir / "c.zip");
  zip.push_back('c');
  image = fresh_image();
  EXPECT_EQ(romset_scan_zip(image.get(), zip.data(), zip.size()), 0);
}

// The central-directory record of a one-member zip.
size_t central_record(const Bytes& zip) {
  for (size_t i = 0; i + 4 <= zip.size(); i++)
    if (zip[i] == 0x50 && zip[i + 1] == 0x4B && zip[i + 2] == 0x01 && zip[i + 3] == 0x02) return i;
  return zip.size();
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

TEST_F(RomSet, StoredMemberWhoseSizesDifferIsPassedOver) {
  ASSERT_EQ(python_zip(dir / "s.zip", {"--stored"}, {{"p", file(17)}}), 0);
  const Bytes zip = read_bytes(dir / "s.zip");
  size_t record = central_record(zip);
  ASSERT_LT(record, zip.size());
  auto image = fresh_image();
  EXPECT_EQ(romset_scan_zip(image.get(), zip.data(), zip.size()), 1);
  for (uint32_t packed : {255u, 257u}) {
    Bytes changed = zip;
    put32(changed, record + 20, packed);
    image = fresh_image();
    EXPECT_EQ(romset_scan_zip(image.get(), changed.data(), changed.size()), 0) << packed;
  }
}

// Another content with the same size and CRC-32.
Bytes collision_of(const Bytes& original) {
  Bytes other = original;
  for (size_t i = 0; i < 64; i++) other[i] = static_cast<uint8_t>(~other[i]);
  EXPECT_EQ(fixture_patch_crc(other.data(), other.size(), 100, 0, crc32_compute(original.data(), original.size())), 1);
  EXPECT_NE(other, original);
  return other;
}

TEST_F(RomSet, SplitSetLoadsAndTheFirstSourceWins) {
  // vostrelap.zip: files 0-9. tzv.zip: 5-15, of which 5-9 another content with
  // the same CRC-32. The folder itself: 12-18, of which 12-15 the same again.
  fs::path set = dir / "set";
  fs::path others = dir / "others";
  fs::create_directories(set);
  fs::create_directories(others);
  std::vector<fs::path> first;
  for (int i = 0; i <= 9; i++) first.push_back(file(i));
  ASSERT_EQ(info_zip(set / "vostrelap.zip", {}, first), 0);
  std::vector<std::pair<std::string, fs::path>> second;
  for (int i = 5; i <= 15; i++) {
    fs::path source = file(i);
    if (i <= 9) {
      source = others / rom_file_table[i].name;
      write_bytes(source, collision_of(read_bytes(file(i))));
    }
    second.push_back({rom_file_table[i].name, source});
  }
  ASSERT_EQ(python_zip(set / "tzv.zip", {}, second), 0);
  for (int i = 12; i < ROM_FILE_COUNT; i++) {
    Bytes data = read_bytes(file(i));
    write_bytes(set / rom_file_table[i].name, i <= 15 ? collision_of(data) : data);
  }
  auto image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), set.string().c_str()), 19);
  auto expected = fresh_image();
  ASSERT_EQ(romset_load_path(expected.get(), loose.string().c_str()), 19);
  EXPECT_EQ(std::memcmp(image.get(), expected.get(), sizeof(RomSetImage)), 0);
}

// A zip of our own making, member by member, with every field open to abuse.
struct CraftedZip {
  Bytes bytes;
  Bytes central;
  uint16_t entries = 0;
  // A local header and data, and its central record with the given fields.
  void member(const Bytes& data, uint16_t method, uint32_t crc, uint32_t packed, uint32_t size, uint32_t local_at,
              uint16_t name_len = 0, uint16_t extra_len = 0, uint16_t comment_len = 0) {
    Bytes local(30, 0);
    local[0] = 0x50, local[1] = 0x4B, local[2] = 0x03, local[3] = 0x04;
    bytes.insert(bytes.end(), local.begin(), local.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    Bytes record(46, 0);
    record[0] = 0x50, record[1] = 0x4B, record[2] = 0x01, record[3] = 0x02;
    record[10] = static_cast<uint8_t>(method);
    put32(record, 16, crc);
    put32(record, 20, packed);
    put32(record, 24, size);
    record[28] = static_cast<uint8_t>(name_len), record[29] = static_cast<uint8_t>(name_len >> 8);
    record[30] = static_cast<uint8_t>(extra_len), record[31] = static_cast<uint8_t>(extra_len >> 8);
    record[32] = static_cast<uint8_t>(comment_len), record[33] = static_cast<uint8_t>(comment_len >> 8);
    put32(record, 42, local_at);
    central.insert(central.end(), record.begin(), record.end());
    entries++;
  }
  // A directory offset of -1 is the true one.
  Bytes finish(int64_t directory_at = -1, int64_t entry_count = -1) {
    Bytes out = bytes;
    uint32_t at = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Bytes end(22, 0);
    end[0] = 0x50, end[1] = 0x4B, end[2] = 0x05, end[3] = 0x06;
    uint16_t count = entry_count < 0 ? entries : static_cast<uint16_t>(entry_count);
    end[10] = static_cast<uint8_t>(count), end[11] = static_cast<uint8_t>(count >> 8);
    put32(end, 16, directory_at < 0 ? at : static_cast<uint32_t>(directory_at));
    out.insert(out.end(), end.begin(), end.end());
    return out;
  }
};

TEST_F(RomSet, HostileOffsetsAndSizesArePassedOver) {
  const Bytes prom = read_bytes(file(17));
  const uint32_t crc = rom_file_table[17].crc32;
  struct Case {
    const char* what;
    Bytes zip;
    int accepted;
  };
  std::vector<Case> cases;
  {
    CraftedZip z;
    z.member(prom, 0, crc, 256, 256, 0);
    cases.push_back({"a sound stored member", z.finish(), 1});
  }
  for (uint32_t directory : {0xFFFFFFFFu, 0xFFFFFFF0u, 0x80000000u}) {
    CraftedZip z;
    z.member(prom, 0, crc, 256, 256, 0);
    cases.push_back({"directory offset near 2^32", z.finish(directory), 0});
  }
  {
    CraftedZip z;
    z.member(prom, 0, crc, 256, 256, 0);
    Bytes zip = z.finish();
    cases.push_back({"directory offset 10 bytes before the end", z.finish(static_cast<uint32_t>(zip.size() - 10)), 0});
  }
  for (uint32_t local : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFE2u}) {
    CraftedZip z;
    z.member(prom, 0, crc, 256, 256, local);
    cases.push_back({"local header offset near 2^32", z.finish(), 0});
  }
  for (uint32_t packed : {0xFFFFFFFFu, 0xFFFFFF00u, 0x80000000u}) {
    CraftedZip z;
    z.member(prom, 8, crc, packed, 256, 0);
    cases.push_back({"deflated size near 2^32", z.finish(), 0});
  }
  {
    // A record whose lengths send the walk far past the end, then a good one it never reaches.
    CraftedZip z;
    z.member(prom, 0, 0x12345678, 256, 256, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    z.member(prom, 0, crc, 256, 256, 30 + 256);
    cases.push_back({"record lengths past the end", z.finish(), 0});
  }
  {
    // A hostile record passed over does not stop the next one.
    CraftedZip z;
    z.member(prom, 0, crc, 256, 256, 0xFFFFFFF0u);
    z.member(prom, 0, crc, 256, 256, 30 + 256);
    cases.push_back({"a bad record, then a good one", z.finish(), 1});
  }
  {
    CraftedZip z;
    z.member(prom, 0, crc, 256, 256, 0);
    cases.push_back({"more entries claimed than there are", z.finish(-1, 0xFFFF), 1});
  }
  {
    CraftedZip z;
    z.member(prom, 12, crc, 256, 256, 0);
    cases.push_back({"another method", z.finish(), 0});
  }
  {
    CraftedZip z;
    z.member(prom, 8, crc, 256, 256, 0);
    cases.push_back({"stored bytes labelled deflate", z.finish(), 0});
  }
  for (const Case& c : cases) {
    auto image = fresh_image();
    // Its own allocation, so the sanitizer sees any read past the end.
    Bytes zip = c.zip;
    EXPECT_EQ(romset_scan_zip(image.get(), zip.data(), zip.size()), c.accepted) << c.what;
  }
}

TEST_F(RomSet, DamagedTruncatedAndEncryptedZipsArePassedOver) {
  const Bytes zip = read_bytes(fixture / "vostrelap.zip");
  auto expected = fresh_image();
  ASSERT_EQ(romset_load_path(expected.get(), loose.string().c_str()), 19);
  // One image, cleared for each of the thousands of zips: the sanitizer build
  // mapped and unmapped a new one each time.
  auto image = fresh_image();
  RomRegions want;
  romset_regions(&want, expected.get());
  // Each zip in its own allocation, so the sanitizer sees any read past its end.
  auto check = [&](Bytes damaged, const std::string& what) {
    romset_clear(image.get());
    int accepted = romset_scan_zip(image.get(), damaged.data(), damaged.size());
    EXPECT_LE(accepted, 5) << what;
    EXPECT_EQ(ROM_FILE_COUNT - romset_missing(image.get(), nullptr, 0), accepted) << what;
    // Whatever was taken is exactly the right file.
    RomRegions got;
    romset_regions(&got, image.get());
    for (int i = 0; i < 5; i++) {
      if (!image->present[i]) continue;
      const RomFile& row = rom_file_table[i];
      const uint8_t* a = row.region == ROM_REGION_MAIN ? got.main : row.region == ROM_REGION_SOUND ? got.sound : got.chars;
      const uint8_t* b = row.region == ROM_REGION_MAIN ? want.main : row.region == ROM_REGION_SOUND ? want.sound : want.chars;
      EXPECT_EQ(std::memcmp(a + row.offset, b + row.offset, row.size), 0) << what << ": " << row.name;
    }
  };
  for (size_t cut = 0; cut < zip.size(); cut += (zip.size() - cut <= 200 ? 1 : 37)) {
    check(Bytes(zip.begin(), zip.begin() + static_cast<long>(cut)), "cut at " + std::to_string(cut));
  }
  for (size_t at = 0; at < zip.size(); at += 7) {
    Bytes damaged = zip;
    damaged[at] ^= 0x5A;
    check(std::move(damaged), "byte " + std::to_string(at) + " changed");
  }
  // Encrypted members carry the right CRC-32 and size in their records.
  ASSERT_EQ(info_zip(dir / "enc.zip", {"-P", "secret"}, {file(17), file(18), file(4)}), 0);
  romset_clear(image.get());
  EXPECT_EQ(romset_load_zip(image.get(), (dir / "enc.zip").string().c_str()), 0);
}

TEST_F(RomSet, PathsAndLooseFileLimits) {
  // A path ending in .ZIP is a zip; one ending in .zi is a folder.
  fs::copy_file(fixture / "tzv.zip", dir / "PARENT.ZIP");
  auto image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), (dir / "PARENT.ZIP").string().c_str()), 14);
  fs::copy(loose, dir / "set.zi");
  image = fresh_image();
  EXPECT_EQ(romset_load_path(image.get(), (dir / "set.zi").string().c_str()), 19);
  // A loose file above 32 KiB is not read, whatever it holds.
  fs::path big = dir / "big";
  fs::create_directories(big);
  Bytes data = read_bytes(file(1));
  data.push_back(0);
  write_bytes(big / rom_file_table[1].name, data);
  image = fresh_image();
  EXPECT_EQ(romset_load_folder(image.get(), big.string().c_str()), 0);
  size_t size = 1;
  EXPECT_EQ(romset_read_file((big / rom_file_table[1].name).string().c_str(), ROMSET_FILE_MAX, &size), nullptr);
  EXPECT_EQ(size, 0u);
  write_bytes(big / "empty", {});
  EXPECT_EQ(romset_read_file((big / "empty").string().c_str(), ROMSET_FILE_MAX, &size), nullptr);
  EXPECT_EQ(romset_read_file(big.string().c_str(), ROMSET_FILE_MAX, &size), nullptr);  // a folder
  EXPECT_EQ(romset_read_file((dir / "none").string().c_str(), ROMSET_FILE_MAX, &size), nullptr);
}

TEST(RomSetImage, ClearAndMissing) {
  auto image = fresh_image();
  EXPECT_EQ(image->sprites[0xC000], 0xFF);
  EXPECT_EQ(image->sprites[0x1FFFF], 0xFF);
  EXPECT_EQ(image->sprites[0x0000], 0xFF);
  EXPECT_EQ(image->main[0x4000], 0);
  EXPECT_EQ(image->proms[0x1FF], 0);

  char text[64];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(romset_missing(image.get(), text, 0), 19);
  EXPECT_EQ(text[0], 'x');  // a buffer of size 0 is left alone
  EXPECT_EQ(romset_missing(image.get(), nullptr, 100), 19);

  std::memset(image->present, 1, sizeof image->present);
  EXPECT_EQ(romset_missing(image.get(), text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  image->present[3] = image->present[4] = 0;
  EXPECT_EQ(romset_missing(image.get(), text, sizeof text), 2);
  EXPECT_STREQ(text, "tz2.bin, tz1.bin");
  // Too small a buffer: cut, terminated, nothing after the cut.
  EXPECT_EQ(romset_missing(image.get(), text, 10), 2);
  EXPECT_STREQ(text, "tz2.bin, ");
  EXPECT_EQ(romset_missing(image.get(), text, 5), 2);
  EXPECT_STREQ(text, "tz2.");

  RomRegions regions;
  EXPECT_EQ(romset_regions(&regions, image.get()), &regions);
  EXPECT_EQ(regions.main, image->main);
  EXPECT_EQ(regions.sprites, image->sprites);
}

TEST(RomSetImage, AcceptChecksSizeAndCrc) {
  auto image = fresh_image();
  Bytes prom(256);
  for (int i = 0; i < 256; i++) prom[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(fixture_patch_crc(prom.data(), prom.size(), 0, 0, rom_file_table[18].crc32), 1);
  EXPECT_EQ(romset_accept(image.get(), 17, prom.data(), prom.size()), 0);  // another file's CRC
  EXPECT_EQ(romset_accept(image.get(), 18, prom.data(), 255), 0);
  EXPECT_EQ(romset_accept(image.get(), 18, prom.data(), prom.size()), 1);
  EXPECT_EQ(image->present[18], 1);
  EXPECT_EQ(std::memcmp(image->proms + 0x100, prom.data(), 256), 0);
}

// The fixture writer with a code image: bytes at their addresses, the boot's
// checksums right, and a refusal of anything that conflicts.
TEST_F(RomSet, FixtureTakesTheCodeImage) {
  fs::path image_file = dir / "code.txt";
  {
    std::ofstream out(image_file);
    out << "# test image\n"
           "main 6000: 10 CE 20 00\n"
           "bank3 4800: AB CD  # comment\n"
           "ram 1A00: 108E5FF0\n"
           "sound 0000: F3 31 00 08\n"
           "main FFFE: 60 00\n";
  }
  fs::path out = dir / "withcode";
  ASSERT_EQ(spawn_wait({host_tool("make-fixture-romset"), out.string(), image_file.string()}), 0);
  auto image = fresh_image();
  ASSERT_EQ(romset_load_path(image.get(), (out / "loose").string().c_str()), 19);
  const uint8_t* m = image->main;
  EXPECT_EQ(Bytes(m + 0x6000, m + 0x6004), (Bytes{0x10, 0xCE, 0x20, 0x00}));
  EXPECT_EQ(Bytes(m + 0x16800, m + 0x16802), (Bytes{0xAB, 0xCD}));
  EXPECT_EQ(Bytes(image->sound, image->sound + 4), (Bytes{0xF3, 0x31, 0x00, 0x08}));
  EXPECT_EQ(Bytes(m + 0xFFF8, m + 0xFFFA), (Bytes{0x65, 0xC4}));
  // The boot's checksum table (bank 3 0x5FF0) holds the sums of what is there.
  auto sum = [&](uint32_t at, uint32_t n) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; i++) s += m[at + i];
    return static_cast<uint16_t>(s);
  };
  const uint16_t sums[8] = {sum(0x4000, 0x2000),  sum(0x16000, 0x1FF0), sum(0x14000, 0x2000), sum(0x12000, 0x2000),
                            sum(0x10000, 0x2000), sum(0x6000, 0x2000),  sum(0x8000, 0x4000),  sum(0xC000, 0x4000)};
  for (int i = 0; i < 8; i++) EXPECT_EQ(m[0x17FF0 + 2 * i] << 8 | m[0x17FF1 + 2 * i], sums[i]) << i;

  const char* refused[] = {
      "main FFFE: 12 34\n",     // not the reset vector
      "ram 1A00: 00\n",         // not the RAM routine's bytes
      "main FF00: 01\n",        // over rw03g.bin's CRC patch
      "sound 7FFE: 00\n",       // over tz2.bin's CRC patch
      "bank3 5FF0: 00\n",       // over the checksum table
      "main 5FFF: 00 01\n",     // outside the fixed ROM
      "bank5 4000: 00\n",       // no such space
      "main 6000: 1\n",         // half a byte
      "main 6000 10 CE 20 00\nmain 6002: 21\n",  // two runs that disagree
  };
  for (const char* text : refused) {
    std::ofstream(image_file) << text;
    EXPECT_NE(spawn_wait({host_tool("make-fixture-romset"), (dir / "refused").string(), image_file.string()}), 0)
        << text;
  }
  EXPECT_NE(spawn_wait({host_tool("make-fixture-romset"), out.string(), (dir / "no-such-file").string()}), 0);
}

}  // namespace

}  // namespace tests::romset_test
