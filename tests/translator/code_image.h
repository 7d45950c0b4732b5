// Reads the code image the translator writes (see docs/listing-format.md):
// lines "<space> <address>: <hex bytes>" with the spaces main and bank0-bank4.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

// Calls put(bank, address, byte) for every byte (bank -1: the fixed ROM); false when
// the file cannot be read or a line is not a run of bytes.
inline bool code_image_read(const std::string& path, const std::function<void(int, uint16_t, uint8_t)>& put) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string space, address;
    words >> space >> address;
    int bank = -1;
    if (space.rfind("bank", 0) == 0 && space.size() == 5) bank = space[4] - '0';
    else if (space != "main") return false;
    if (address.empty() || address.back() != ':') return false;
    unsigned at = std::stoul(address, nullptr, 16);
    for (std::string byte; words >> byte; ++at) put(bank, static_cast<uint16_t>(at), static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
  }
  return true;
}
