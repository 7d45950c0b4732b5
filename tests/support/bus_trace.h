// Bus observer for tests: records every board_read and board_write with the
// main-CPU cycle it was counted at.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct BusAccess {
  uint64_t cycle;
  uint16_t address;
  uint8_t value;
  int is_write;
  bool operator==(const BusAccess&) const = default;
};
void PrintTo(const BusAccess& access, std::ostream* out);

// Shorthands for expected traces.
inline BusAccess bus_read(uint64_t cycle, uint16_t address, uint8_t value) {
  return {cycle, address, value, 0};
}
inline BusAccess bus_write(uint64_t cycle, uint16_t address, uint8_t value) {
  return {cycle, address, value, 1};
}

// The accesses recorded since bus_trace_begin.
extern std::vector<BusAccess> bus_trace;
// Clears the trace and starts recording.
void bus_trace_begin();
// Stops recording (the trace is kept).
void bus_trace_end();
// The trace as text, one access a line, for failure messages.
std::string bus_trace_text(const std::vector<BusAccess>& trace);

// Records while in scope.
struct BusTraceScope {
  BusTraceScope() { bus_trace_begin(); }
  ~BusTraceScope() { bus_trace_end(); }
};
