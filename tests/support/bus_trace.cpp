/*
 * Fills one global list through a callback hung on board_bus_observer between bus_trace_begin and
 * bus_trace_end. PrintTo formats a single access; bus_trace_text joins those lines, and GoogleTest
 * finds PrintTo by its name when it prints a failed comparison.
 */
#include "tests/support/bus_trace.h"

#include <cstdio>
#include <sstream>

#include "board/board.h"

std::vector<BusAccess> bus_trace;

namespace {
void record(uint64_t cycle, uint16_t address, uint8_t value, int is_write) {
  bus_trace.push_back({cycle, address, value, is_write});
}
}  // namespace

void PrintTo(const BusAccess& access, std::ostream* out) {
  // A line such as "W 0300=5A @12"; with a 20-digit cycle it is 31 characters long, so it is never
  // cut.
  char line[64];
  std::snprintf(line, sizeof line, "%s %04X=%02X @%llu", access.is_write ? "W" : "R",
                unsigned(access.address), unsigned(access.value),
                static_cast<unsigned long long>(access.cycle));
  *out << line;
}

void bus_trace_begin() {
  bus_trace.clear();
  board_bus_observer = record;
}

void bus_trace_end() { board_bus_observer = nullptr; }

std::string bus_trace_text(const std::vector<BusAccess>& trace) {
  std::string text;
  for (const BusAccess& access : trace) {
    std::ostringstream line;
    PrintTo(access, &line);
    text += line.str() + "\n";
  }
  return text;
}
