#include "features/replay_events.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"
#include "services/message.h"
#include "services/run_state.h"

InputEvent* input_events = nullptr;
int32_t input_event_count = 0;
int32_t input_event_capacity = 0;
int32_t input_event_next = 0;

namespace {

constexpr uint32_t RAM_SIZE = sizeof main_board.ram;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skip_blanks(const char* s) {
  while (*s && is_blank(*s)) s++;
  return s;
}

// The word at s (up to a blank or the end) into word; returns where it ends.
const char* read_word(const char* s, char* word, size_t size) {
  size_t n = 0;
  while (s[n] && !is_blank(s[n])) n++;
  std::snprintf(word, size, "%.*s", static_cast<int>(n), s);
  return s + n;
}

// The reason as the message bar shows it after "LINE n: ": a fixed text, and
// one that names what the line held where that fits (empty when none does).
struct Short {
  const char* text = "";
  char named[32] = "";
};

// A frame: decimal digits that fit 32 bits, no sign; the reason when it is not one.
const char* read_frame(const char* word, int32_t* out, char* why, size_t size, Short* shown) {
  const char* digits = word[0] == '-' || word[0] == '+' ? word + 1 : word;
  bool number = *digits != 0;
  int64_t n = 0;
  for (const char* s = digits; *s && number; s++) {
    number = std::isdigit(static_cast<unsigned char>(*s)) != 0;
    if (number && n <= INT32_MAX) n = n * 10 + (*s - '0');  // stops growing once past the range
  }
  if (!number) {
    std::snprintf(why, size, "the frame %.20s is no number", word);
    shown->text = "FRAME IS NO NUMBER";
  } else if (word[0] == '-' && n != 0) {
    std::snprintf(why, size, "frame %.20s is below 0", word);
    shown->text = "FRAME BELOW 0";
  } else if (n > INT32_MAX) {
    std::snprintf(why, size, "frame %.20s is past %d", word, INT32_MAX);
    shown->text = "FRAME TOO LARGE";
  } else {
    *out = static_cast<int32_t>(n);
    return nullptr;
  }
  return why;
}

// Hexadecimal digits to the end of the word into out: 1, or 0 when there are
// none or another character is among them, or -1 when the number reaches cap
// (leading zeros count for nothing, and no count of digits wraps it).
int read_hex(const char* s, uint32_t cap, uint32_t* out) {
  if (!*s) return 0;
  uint32_t n = 0;
  int over = 0;
  for (; *s; s++) {
    if (!std::isxdigit(static_cast<unsigned char>(*s))) return 0;
    int c = std::tolower(static_cast<unsigned char>(*s));
    uint32_t d = static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    n = n * 16 + d;
    if (n >= cap) {
      over = 1;
      n = cap;  // held there: the rest of the digits are only checked
    }
  }
  *out = n;
  return over ? -1 : 1;
}

// The kind a name stands for; the reason in why when it names none.
const char* read_kind(const char* name, int32_t* kind, char* why, size_t size, Short* shown) {
  static const struct {
    const char* name;
    int32_t kind;
  } NAMES[] = {{"system", 0}, {"p1", 1}, {"p2", 2}, {"dsw1", INPUT_EVENT_KIND_DSW1}, {"dsw2", INPUT_EVENT_KIND_DSW2}};
  for (const auto& n : NAMES)
    if (std::strcmp(name, n.name) == 0) {
      *kind = n.kind;
      return nullptr;
    }
  uint32_t address = 0;
  int read = name[0] == 'm' ? read_hex(name + 1, RAM_SIZE, &address) : 0;
  if (read != 0) {
    if (read < 0) {
      std::snprintf(why, size, "%.20s is past RAM (m0000 to m%04x)", name, RAM_SIZE - 1);
      shown->text = "ADDRESS PAST RAM";
      return why;
    }
    *kind = INPUT_EVENT_KIND_RAM + static_cast<int32_t>(address);
    return nullptr;
  }
  std::snprintf(why, size, "no input is named %.20s (system, p1, p2, dsw1, dsw2, or m and a RAM address)", name);
  shown->text = "NO SUCH INPUT";
  std::snprintf(shown->named, sizeof shown->named, "NO INPUT %.20s", name);
  return why;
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

// "LINE n: " and the short reason, naming what the line held where that fits the
// bar, the line's number left out where even the fixed reason would not fit with it.
void show_reason(char* out, size_t size, long number, const Short& reason) {
  if (size == 0) return;
  bool fits = false;
  const char* const texts[] = {reason.named, reason.text};
  for (const char* text : texts) {
    int n = std::snprintf(out, size, "LINE %ld: %s", number, text);
    fits = text[0] && n > 0 && n <= MESSAGE_BAR_WIDTH;
    if (fits) break;
  }
  if (!fits) std::snprintf(out, size, "%s", reason.text);
  for (char* p = out; *p; p++) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

int parse_line(const char* line, InputEvent* event, char* why, size_t why_size, Short* shown) {
  const char* s = skip_blanks(line);
  if (*s == '#' || !*s) return 0;
  char frame_word[REPLAY_LINE_MAX + 2], name[REPLAY_LINE_MAX + 2], value_word[REPLAY_LINE_MAX + 2];
  s = skip_blanks(read_word(s, frame_word, sizeof frame_word));
  int32_t frame = 0;
  if (read_frame(frame_word, &frame, why, why_size, shown)) return -1;
  if (!*s) {
    std::snprintf(why, why_size, "no input named after the frame");
    shown->text = "NO INPUT NAMED";
    return -1;
  }
  s = skip_blanks(read_word(s, name, sizeof name));
  int32_t kind = 0;
  if (read_kind(name, &kind, why, why_size, shown)) return -1;
  if (!*s) {
    std::snprintf(why, why_size, "no value after %s", name);
    shown->text = "NO VALUE";
    return -1;
  }
  s = skip_blanks(read_word(s, value_word, sizeof value_word));
  const char* digits = value_word;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  uint32_t value = 0;
  int read = read_hex(digits, 0x100, &value);
  if (read == 0) {
    std::snprintf(why, why_size, "the value %.20s is no hexadecimal number", value_word);
    shown->text = "VALUE IS NO HEX NUMBER";
    return -1;
  }
  // Each input is a byte: a longer value would set bits it was not written for.
  if (read < 0) {
    std::snprintf(why, why_size, "the value %.20s is past ff", value_word);
    shown->text = "VALUE PAST FF";
    return -1;
  }
  if (*s && *s != '#') {
    read_word(s, value_word, sizeof value_word);
    std::snprintf(why, why_size, "%.20s follows the value", value_word);
    shown->text = "TEXT AFTER THE VALUE";
    return -1;
  }
  *event = {frame, kind, static_cast<uint8_t>(value)};
  return 1;
}

}  // namespace

int replay_read_line(FILE* f, ReplayLine* line) {
  line->length = line->nul_at = 0;
  line->more_text = 0;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    line->length++;
    if (c == 0 && !line->nul_at) line->nul_at = line->length;
    if (line->length <= REPLAY_LINE_MAX)
      line->text[line->length - 1] = static_cast<char>(c);
    else if (!is_blank(static_cast<char>(c)))
      line->more_text = 1;
  }
  line->text[line->length < REPLAY_LINE_MAX ? line->length : REPLAY_LINE_MAX] = 0;
  return c == '\n' || line->length > 0;
}

int replay_parse_line(const char* line, InputEvent* event, char* why, size_t why_size) {
  Short shown;
  return parse_line(line, event, why, why_size, &shown);
}

int replay_read_events(const char* path, char* why, size_t why_size, char* shown, size_t shown_size) {
  FILE* f = platform_open_file(path, "rb");
  if (!f) return 0;
  const int32_t count_before = input_event_count;
  const bool had_list = input_events != nullptr;
  int32_t dsw[2] = {dsw1_override, dsw2_override};
  ReplayLine line;
  char reason[200] = "";
  Short short_reason;
  long number = 0;
  long last_line = 0;
  int32_t last_frame = 0;
  while (reason[0] == 0 && replay_read_line(f, &line)) {
    number++;
    // No text of a script holds one; read as the end of the line, it would
    // hide what follows it or make the line another.
    if (line.nul_at) {
      std::snprintf(reason, sizeof reason, "a NUL byte at character %" PRId64 " of the line", line.nul_at);
      short_reason.text = "A NUL BYTE";
      break;
    }
    // A long comment, or a line that only goes on in blanks, is still the line it was.
    if (line.more_text && skip_blanks(line.text)[0] != '#') {
      std::snprintf(reason, sizeof reason, "the line is longer than %d characters", REPLAY_LINE_MAX);
      short_reason.text = "LINE TOO LONG";
      break;
    }
    InputEvent event;
    int parsed = parse_line(line.text, &event, reason, sizeof reason, &short_reason);
    if (parsed <= 0) continue;
    if (event.kind < 0) {  // a DIP line: its frame does not matter
      dsw[event.kind == INPUT_EVENT_KIND_DSW1 ? 0 : 1] = event.value;
      continue;
    }
    // A line behind an earlier one would otherwise wait for it and be applied late.
    if (last_line && event.frame < last_frame) {
      std::snprintf(reason, sizeof reason, "frame %d comes after frame %d of line %ld: lines go in frame order",
                    event.frame, last_frame, last_line);
      short_reason.text = "FRAMES OUT OF ORDER";
      break;
    }
    last_frame = event.frame;
    last_line = number;
    if (!add_event(event)) {
      std::snprintf(reason, sizeof reason, "no room for more than %d events", input_event_count);
      short_reason.text = "TOO MANY EVENTS";
    }
  }
  int unread = std::ferror(f) != 0;  // a folder opens, but gives no line
  std::fclose(f);
  if (unread || reason[0]) {
    input_event_count = count_before;
    if (!had_list) replay_clear_events();
    if (unread) return 0;
    char path_shown[REPLAY_WHY_SIZE];
    message_path(path_shown, sizeof path_shown, path);
    std::snprintf(why, why_size, "%s:%ld: %s", path_shown, number, reason);
    if (shown) show_reason(shown, shown_size, number, short_reason);
    return -1;
  }
  // A file that was read is the only source of input, even with no event in it.
  if (!input_events) {
    input_events = static_cast<InputEvent*>(std::malloc(INPUT_EVENTS_FIRST_CAPACITY * sizeof(InputEvent)));
    if (input_events) input_event_capacity = INPUT_EVENTS_FIRST_CAPACITY;
  }
  dsw1_override = dsw[0];
  dsw2_override = dsw[1];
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
