#include "features/replay_events.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "services/run_state.h"

InputEvent* input_events = nullptr;
int32_t input_event_count = 0;
int32_t input_event_capacity = 0;
int32_t input_event_next = 0;

namespace {

constexpr uint32_t RAM_SIZE = sizeof main_board.ram;

const char* skip_blanks(const char* s) {
  while (*s == ' ' || *s == '\t') s++;
  return s;
}

// A signed decimal that must fit 32 bits; the digits are checked before each step.
const char* read_frame(const char* s, int32_t* out) {
  int negative = 0;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  if (!std::isdigit(static_cast<unsigned char>(*s))) return nullptr;
  int64_t n = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); s++) {
    n = n * 10 + (*s - '0');
    if (n > INT32_MAX + static_cast<int64_t>(negative)) return nullptr;
  }
  *out = static_cast<int32_t>(negative ? -n : n);
  return s;
}

// Hexadecimal digits, of which only the low byte (or the bounded address) counts;
// the value is capped on the way so no digit count overflows it.
const char* read_hex(const char* s, uint32_t cap, uint32_t* out, int* over) {
  if (!std::isxdigit(static_cast<unsigned char>(*s))) return nullptr;
  uint32_t n = 0;
  *over = 0;
  for (; std::isxdigit(static_cast<unsigned char>(*s)); s++) {
    int c = std::tolower(static_cast<unsigned char>(*s));
    uint32_t d = static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    if (n >= cap) *over = 1;  // keeps reading the digits; the number is out of range
    n = ((n << 4) | d) & 0x0FFFFFFF;
  }
  if (n >= cap) *over = 1;
  *out = n;
  return s;
}

int add_event(const InputEvent& event) {
  if (input_event_count >= INPUT_EVENTS_MAX) return 0;
  if (input_event_count == input_event_capacity) {
    int32_t grown = input_event_capacity ? input_event_capacity * 2 : INPUT_EVENTS_FIRST_CAPACITY;
    if (grown > INPUT_EVENTS_MAX) grown = INPUT_EVENTS_MAX;
    void* more = std::realloc(input_events, static_cast<size_t>(grown) * sizeof(InputEvent));
    if (!more) return 0;
    input_events = static_cast<InputEvent*>(more);
    input_event_capacity = grown;
  }
  input_events[input_event_count++] = event;
  return 1;
}

}  // namespace

int replay_parse_line(const char* line, InputEvent* event) {
  if (line[0] == '#') return 0;
  const char* s = skip_blanks(line);
  int32_t frame = 0;
  s = read_frame(s, &frame);
  if (!s || (*s != ' ' && *s != '\t')) return 0;
  s = skip_blanks(s);
  char name[16];
  size_t n = 0;
  while (s[n] && !std::isspace(static_cast<unsigned char>(s[n])) && n < 15) n++;
  if (n == 0 || (s[n] && !std::isspace(static_cast<unsigned char>(s[n])))) return 0;  // empty or over 15
  std::memcpy(name, s, n);
  name[n] = 0;
  s = skip_blanks(s + n);
  if (*s == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  uint32_t value = 0;
  int over = 0;
  if (!read_hex(s, 0xFFFFFFFFu, &value, &over)) return 0;
  uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  if (std::strcmp(name, "dsw1") == 0 || std::strcmp(name, "dsw2") == 0) {
    (name[3] == '1' ? dsw1_override : dsw2_override) = byte;
    return 0;
  }
  int32_t kind;
  if (std::strcmp(name, "system") == 0) {
    kind = 0;
  } else if (std::strcmp(name, "p1") == 0) {
    kind = 1;
  } else if (std::strcmp(name, "p2") == 0) {
    kind = 2;
  } else if (name[0] == 'm') {
    uint32_t address = 0;
    if (!read_hex(name + 1, RAM_SIZE, &address, &over) || over) return 0;
    kind = INPUT_EVENT_KIND_RAM + static_cast<int32_t>(address);
  } else {
    return 0;
  }
  *event = {frame, kind, byte};
  return 1;
}

int replay_read_events(const char* path) {
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  // A file that was read is the only source of input, even with no event in it.
  if (!input_events) {
    input_events = static_cast<InputEvent*>(std::malloc(INPUT_EVENTS_FIRST_CAPACITY * sizeof(InputEvent)));
    if (input_events) input_event_capacity = INPUT_EVENTS_FIRST_CAPACITY;
  }
  char line[REPLAY_LINE_MAX + 1];
  // fgets with this size splits an overlong line into pieces, each read as a line.
  while (std::fgets(line, sizeof line, f)) {
    InputEvent event;
    if (replay_parse_line(line, &event) && !add_event(event)) break;
  }
  std::fclose(f);
  return 1;
}

void replay_clear_events() {
  std::free(input_events);
  input_events = nullptr;
  input_event_count = input_event_capacity = input_event_next = 0;
}

void replay_apply_events(uint64_t frame) {
  while (input_event_next < input_event_count) {
    const InputEvent& e = input_events[input_event_next];
    if (e.frame >= 0 && static_cast<uint64_t>(e.frame) > frame) break;
    input_event_next++;
    if (e.kind == 0) {
      main_board.system = e.value;
    } else if (e.kind == 1) {
      main_board.p1 = e.value;
    } else if (e.kind == 2) {
      main_board.p2 = e.value;
    } else {
      uint16_t address = static_cast<uint16_t>(e.kind - INPUT_EVENT_KIND_RAM);
      main_board.ram[address] = e.value;
      replay_write_ram_line(frame, address, e.value);
    }
  }
}

void replay_write_input_line(uint64_t frame, const char* name, uint8_t value) {
  if (record_file) std::fprintf(record_file, "%" PRIu64 " %s %02x\n", frame, name, value);
}

void replay_write_ram_line(uint64_t frame, uint16_t address, uint8_t value) {
  if (!record_file) return;
  char name[8];
  std::snprintf(name, sizeof name, "m%04x", address);
  replay_write_input_line(frame, name, value);
}

void replay_write_end_line(uint64_t frame) {
  if (record_file) std::fprintf(record_file, "# end %" PRIu64 "\n", frame);
}
