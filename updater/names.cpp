// Names as Windows compares them, the same on every system: without case
// (beyond ASCII too) and without the dots and spaces that end a part. A
// package cannot tell which system it lands on, so two of its names that
// Windows would take for one, or a name that Windows would take for a file
// already there, mean the same on Linux.
#include <cstdint>
#include <cstring>

#include "updater/updater.h"

namespace {

// Upper-case letters and their lower-case ones: first..last, every stride-th
// code point from first, moves by delta. Unicode's simple case folding of the
// Latin-1 Supplement, Latin Extended-A and Additional, Greek, Cyrillic and
// Armenian letters, and of the Kelvin, Angstrom and Ohm signs, Roman numerals,
// circled and full-width letters; the dotted and dotless i and the long s go
// to i and s as well, which Windows' own table may or may not do: taking them
// for one refuses a little more, never less.
struct FoldRange {
  uint32_t first;
  uint32_t last;
  int32_t delta;
  uint32_t stride;
};

constexpr FoldRange FOLDS[] = {
    {0x0041, 0x005A, 32, 1},      {0x00B5, 0x00B5, 0x3BC - 0xB5, 1}, {0x00C0, 0x00D6, 32, 1},
    {0x00D8, 0x00DE, 32, 1},      {0x0100, 0x012F, 1, 2},            {0x0130, 0x0130, 'i' - 0x130, 1},
    {0x0131, 0x0131, 'i' - 0x131, 1}, {0x0132, 0x0137, 1, 2},        {0x0139, 0x0148, 1, 2},
    {0x014A, 0x0177, 1, 2},       {0x0178, 0x0178, 0xFF - 0x178, 1}, {0x0179, 0x017E, 1, 2},
    {0x017F, 0x017F, 's' - 0x17F, 1},
    // Greek.
    {0x0370, 0x0373, 1, 2},       {0x0376, 0x0376, 1, 1},            {0x037F, 0x037F, 0x3F3 - 0x37F, 1},
    {0x0386, 0x0386, 38, 1},      {0x0388, 0x038A, 37, 1},           {0x038C, 0x038C, 64, 1},
    {0x038E, 0x038F, 63, 1},      {0x0391, 0x03A1, 32, 1},           {0x03A3, 0x03AB, 32, 1},
    {0x03C2, 0x03C2, 1, 1},       {0x03CF, 0x03CF, 8, 1},            {0x03D0, 0x03D0, 0x3B2 - 0x3D0, 1},
    {0x03D1, 0x03D1, 0x3B8 - 0x3D1, 1}, {0x03D5, 0x03D5, 0x3C6 - 0x3D5, 1}, {0x03D6, 0x03D6, 0x3C0 - 0x3D6, 1},
    {0x03D8, 0x03EF, 1, 2},       {0x03F0, 0x03F0, 0x3BA - 0x3F0, 1}, {0x03F1, 0x03F1, 0x3C1 - 0x3F1, 1},
    {0x03F4, 0x03F4, 0x3B8 - 0x3F4, 1}, {0x03F5, 0x03F5, 0x3B5 - 0x3F5, 1}, {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, 0x3F2 - 0x3F9, 1}, {0x03FA, 0x03FA, 1, 1},      {0x03FD, 0x03FF, 0x37B - 0x3FD, 1},
    // Cyrillic and Armenian.
    {0x0400, 0x040F, 80, 1},      {0x0410, 0x042F, 32, 1},           {0x0460, 0x0481, 1, 2},
    {0x048A, 0x04BF, 1, 2},       {0x04C0, 0x04C0, 15, 1},           {0x04C1, 0x04CE, 1, 2},
    {0x04D0, 0x052F, 1, 2},       {0x0531, 0x0556, 48, 1},
    // Latin Extended Additional, the letter-like signs, numerals, circled and full-width letters.
    {0x1E00, 0x1E95, 1, 2},       {0x1E9E, 0x1E9E, 0xDF - 0x1E9E, 1}, {0x1EA0, 0x1EFF, 1, 2},
    {0x2126, 0x2126, 0x3C9 - 0x2126, 1}, {0x212A, 0x212A, 'k' - 0x212A, 1}, {0x212B, 0x212B, 0xE5 - 0x212B, 1},
    {0x2160, 0x216F, 16, 1},      {0x24B6, 0x24CF, 26, 1},           {0xFF21, 0xFF3A, 32, 1},
};

uint32_t fold(uint32_t c) {
  for (const FoldRange& range : FOLDS)
    if (c >= range.first && c <= range.last && (c - range.first) % range.stride == 0)
      return static_cast<uint32_t>(static_cast<int32_t>(c) + range.delta);
  return c;
}

// The code point of the UTF-8 sequence at p (at most n bytes) and its length
// in *length; 0 with *length 0 when the bytes there are no well-formed
// sequence (overlong forms, surrogates and code points past U+10FFFF are not).
uint32_t decode(const unsigned char* p, size_t n, size_t* length) {
  *length = 0;
  if (n == 0) return 0;
  if (p[0] < 0x80) {
    *length = 1;
    return p[0];
  }
  size_t size = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  if (size == 0 || p[0] > 0xF4 || size > n) return 0;
  uint32_t c = p[0] & (0x7F >> size);
  for (size_t k = 1; k < size; k++) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    c = c << 6 | (p[k] & 0x3F);
  }
  static const uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < SMALLEST[size] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *length = size;
  return c;
}

size_t encode(uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | c >> 6);
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | c >> 18);
  out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Drops the dots and spaces that end the part written since start.
size_t drop_part_end(const char* out, size_t start, size_t o) {
  while (o > start && (out[o - 1] == '.' || out[o - 1] == ' ')) o--;
  return o;
}

}  // namespace

int updater_name_is_utf8(const char* name) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  size_t n = std::strlen(name);
  while (n > 0) {
    size_t length = 0;
    decode(p, n, &length);
    if (length == 0) return 0;
    p += length;
    n -= length;
  }
  return 1;
}

int updater_name_key(const char* name, char* out, size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
  size_t n = std::strlen(name);
  size_t o = 0;
  size_t part = 0;  // where the part being written began
  while (n > 0) {
    char bytes[4];
    size_t length = 0;
    size_t written = 1;
    if (*p == '/' || *p == '\\') {
      o = drop_part_end(out, part, o);
      bytes[0] = '/';
      length = 1;
    } else {
      uint32_t c = decode(p, n, &length);
      if (length == 0) {
        bytes[0] = static_cast<char>(*p);  // a byte of no sequence stands for itself
        length = 1;
      } else {
        written = encode(fold(c), bytes);
      }
    }
    // Folding never makes a name longer, so a key fits where its name does.
    if (o + written >= size) {
      if (size > 0) out[0] = 0;
      return 0;
    }
    std::memcpy(out + o, bytes, written);
    o += written;
    if (bytes[0] == '/') part = o;
    p += length;
    n -= length;
  }
  if (size == 0) return 0;
  o = drop_part_end(out, part, o);
  out[o] = 0;
  return 1;
}

int updater_names_same(const char* a, const char* b) {
  char key_a[UPDATER_MAX_KEY], key_b[UPDATER_MAX_KEY];
  return updater_name_key(a, key_a, sizeof key_a) && updater_name_key(b, key_b, sizeof key_b) &&
         std::strcmp(key_a, key_b) == 0;
}
