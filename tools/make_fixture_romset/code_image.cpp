// The code image the translator writes: the assembled bytes of our listings at
// their addresses. A text file, one run of bytes a line:
//
//   # comment
//   <space> <address in hex>: <bytes in hex, optionally separated by spaces>
//
// with the spaces `main` (0x6000-0xFFFF), `bank0` .. `bank4` (the window
// 0x4000-0x5FFF with that bank), `ram` (0x1A00-0x1A4D, the RAM routine, kept
// in bank 3 at 0x560C) and `sound` (0x0000-0x7FFF). Runs may come in any order;
// a byte placed twice, or over a table of the layout, must agree.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/make_fixture_romset/fixture.h"

namespace {

struct SpaceName {
  const char* name;
  FixtureSpace space;
};

constexpr SpaceName SPACE_NAMES[] = {
    {"main", FIXTURE_MAIN},   {"bank0", FIXTURE_BANK0}, {"bank1", FIXTURE_BANK1}, {"bank2", FIXTURE_BANK2},
    {"bank3", FIXTURE_BANK3}, {"bank4", FIXTURE_BANK4}, {"ram", FIXTURE_RAM},     {"sound", FIXTURE_SOUND},
};

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One line into space, address and bytes; 0 when it is malformed.
int parse_run(const std::string& line, FixtureSpace* space, uint32_t* address, std::vector<uint8_t>* bytes) {
  size_t pos = 0;
  auto skip_blanks = [&] {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) pos++;
  };
  skip_blanks();
  size_t start = pos;
  while (pos < line.size() && std::isalnum(static_cast<unsigned char>(line[pos]))) pos++;
  std::string name = line.substr(start, pos - start);
  const SpaceName* found = nullptr;
  for (const SpaceName& s : SPACE_NAMES)
    if (name == s.name) found = &s;
  if (!found) return 0;
  *space = found->space;
  skip_blanks();
  uint32_t value = 0;
  int digits = 0;
  for (; pos < line.size() && nibble(line[pos]) >= 0 && digits < 5; pos++, digits++)
    value = value << 4 | static_cast<uint32_t>(nibble(line[pos]));
  if (digits == 0 || digits > 4) return 0;
  *address = value;
  skip_blanks();
  if (pos < line.size() && line[pos] == ':') pos++;
  bytes->clear();
  for (;;) {
    skip_blanks();
    if (pos >= line.size() || line[pos] == '#') break;
    if (pos + 1 >= line.size() || nibble(line[pos]) < 0 || nibble(line[pos + 1]) < 0) return 0;
    bytes->push_back(static_cast<uint8_t>(nibble(line[pos]) << 4 | nibble(line[pos + 1])));
    pos += 2;
  }
  return !bytes->empty();
}

}  // namespace

int fixture_place_code_text(FixtureImage* image, const char* text, size_t size, const char* name) {
  std::istringstream in(std::string(text, size));
  std::string line;
  int number = 0;
  std::vector<uint8_t> bytes;
  while (std::getline(in, line)) {
    number++;
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    FixtureSpace space;
    uint32_t address;
    if (!parse_run(line, &space, &address, &bytes)) {
      std::fprintf(stderr, "make-fixture-romset: %s:%d: not a run of code bytes\n", name, number);
      return 0;
    }
    char what[64];
    std::snprintf(what, sizeof what, "code image line %d", number);
    if (!fixture_place(image, space, address, bytes.data(), static_cast<uint32_t>(bytes.size()), what)) return 0;
  }
  return 1;
}

int fixture_place_code_image(FixtureImage* image, const char* path) {
  if (!path) return 1;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make-fixture-romset: cannot read the code image %s\n", path);
    return 0;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return fixture_place_code_text(image, text.data(), text.size(), path);
}
