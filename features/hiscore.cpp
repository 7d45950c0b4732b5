#include "features/hiscore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "ram_map.h"
#include "services/message.h"

const char HISCORE_MAGIC[8] = "VFRHI1\n";

char hiscore_path[HISCORE_PATH_SIZE];
uint8_t hiscore_kept[HISCORE_TABLE_SIZE];
int32_t hiscore_kept_valid = 0;
int32_t hiscore_armed = 0;
int32_t hiscore_dirty = 0;
uint64_t hiscore_change_frame = 0;
int32_t hiscore_reinstall = 0;

namespace {

constexpr int ENTRY_COUNT = 10;
constexpr int ENTRY_SIZE = 7;    // 4 bytes of BCD score, 3 of initials
constexpr int SCORE_SIZE = 4;
constexpr int POINTERS_SIZE = 2 * ENTRY_COUNT;
static_assert(ram::hiscore_table_size == HISCORE_TABLE_SIZE);
static_assert(ram::hiscore_entries == ram::hiscore_table + POINTERS_SIZE);
static_assert(POINTERS_SIZE + ENTRY_COUNT * ENTRY_SIZE == HISCORE_TABLE_SIZE);

// The write of the current change failed and was reported; it is tried again
// every frame, but reported once a change (and again at the program's end).
int32_t failure_reported = 0;

// Right after the write that failed: errno is its reason.
void report_unwritten() {
  int reason = errno;
  char detail[HISCORE_PATH_SIZE + 100];
  const char* cause = message_write_cause(hiscore_path, reason, detail, sizeof detail);
  frame_show_failure("HIGH SCORES NOT SAVED", cause, detail);
}

// The score the board program gives every entry and its best score at its start: 10000.
constexpr uint8_t DEFAULT_SCORE[SCORE_SIZE] = {0x00, 0x01, 0x00, 0x00};

int pointer_at(const uint8_t* table, int rank) { return table[2 * rank] << 8 | table[2 * rank + 1]; }

bool is_bcd(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 15) <= 9; }

// The table just as the board program writes it at its start, with the default best score.
bool is_default_table(const uint8_t* ram) {
  if (std::memcmp(ram + ram::top_score, DEFAULT_SCORE, SCORE_SIZE) != 0) return false;
  const uint8_t* table = ram + ram::hiscore_table;
  for (int k = 0; k < ENTRY_COUNT; k++) {
    if (pointer_at(table, k) != ram::hiscore_entries + ENTRY_SIZE * k) return false;
    if (std::memcmp(table + POINTERS_SIZE + ENTRY_SIZE * k, DEFAULT_SCORE, SCORE_SIZE) != 0) return false;
  }
  return true;
}

// Arms the watch on a table it recognises. Without a kept table that table is
// remembered, so that a change shows, but never saved by itself; true when the
// kept table is to go over it.
bool arm(bool recognised, const uint8_t* table) {
  if (!recognised) return false;
  hiscore_armed = 1;
  if (hiscore_kept_valid) return true;
  std::memcpy(hiscore_kept, table, HISCORE_TABLE_SIZE);
  return false;
}

// The kept table over the board's, each byte that changes told to the logger, and the best score raised.
void install_kept(uint8_t* ram, uint64_t frame, HiscoreLogger logger) {
  uint8_t* table = ram + ram::hiscore_table;
  for (int i = 0; i < HISCORE_TABLE_SIZE; i++) {
    if (table[i] == hiscore_kept[i]) continue;
    table[i] = hiscore_kept[i];
    if (logger) logger(frame, static_cast<uint16_t>(ram::hiscore_table + i), hiscore_kept[i]);
  }
  hiscore_raise_top_score(ram, frame, logger);
}

}  // namespace

int hiscore_table_valid(const uint8_t table[HISCORE_TABLE_SIZE]) {
  bool named[ENTRY_COUNT] = {};
  for (int k = 0; k < ENTRY_COUNT; k++) {
    int offset = pointer_at(table, k) - ram::hiscore_entries;
    if (offset < 0 || offset % ENTRY_SIZE != 0 || offset >= ENTRY_COUNT * ENTRY_SIZE) return 0;
    int entry = offset / ENTRY_SIZE;
    if (named[entry]) return 0;
    named[entry] = true;
    for (int i = 0; i < SCORE_SIZE; i++)
      if (!is_bcd(table[POINTERS_SIZE + offset + i])) return 0;
  }
  return 1;  // ten distinct entries named: every one of them once
}

void hiscore_load(const char* path) {
  int n = std::snprintf(hiscore_path, sizeof hiscore_path, "%s", path);
  if (n < 0 || n >= static_cast<int>(sizeof hiscore_path)) hiscore_path[0] = 0;  // a cut path names another file
  hiscore_kept_valid = 0;
  FILE* file = hiscore_path[0] ? platform_open_file(hiscore_path, "rb") : nullptr;
  if (!file) return;
  uint8_t bytes[HISCORE_FILE_SIZE + 1];  // one more, so that a longer file shows
  size_t got = std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  const uint8_t* table = bytes + sizeof HISCORE_MAGIC - 1;
  if (got != HISCORE_FILE_SIZE || std::memcmp(bytes, HISCORE_MAGIC, sizeof HISCORE_MAGIC - 1) != 0 ||
      !hiscore_table_valid(table))
    return;
  std::memcpy(hiscore_kept, table, HISCORE_TABLE_SIZE);
  hiscore_kept_valid = 1;
}

void hiscore_rearm() { hiscore_armed = 0; }

void hiscore_raise_top_score(uint8_t* ram, uint64_t frame, HiscoreLogger logger) {
  int offset = pointer_at(hiscore_kept, 0) - ram::hiscore_entries;
  if (offset < 0 || offset + SCORE_SIZE > ENTRY_COUNT * ENTRY_SIZE) return;
  const uint8_t* best = hiscore_kept + POINTERS_SIZE + offset;
  // Packed BCD, most significant byte first: the first byte that differs decides.
  if (std::memcmp(best, ram + ram::top_score, SCORE_SIZE) <= 0) return;
  for (int i = 0; i < SCORE_SIZE; i++) {
    ram[ram::top_score + i] = best[i];
    if (logger) logger(frame, static_cast<uint16_t>(ram::top_score + i), best[i]);
  }
}

void hiscore_frame(uint8_t* ram, uint64_t frame, HiscoreLogger logger) {
  uint8_t* table = ram + ram::hiscore_table;
  if (!hiscore_armed) {
    // Until the board program has written its defaults there is nothing to install over.
    if (!arm(is_default_table(ram), table)) return;
    install_kept(ram, frame, logger);
    return;
  }
  if (std::memcmp(table, hiscore_kept, HISCORE_TABLE_SIZE) == 0) {
    if (hiscore_dirty && frame >= hiscore_change_frame + HISCORE_WRITE_DELAY && !hiscore_write() &&
        !failure_reported) {
      failure_reported = 1;
      report_unwritten();
    }
    return;
  }
  // While the board program moves entries the table is briefly inconsistent; wait for it.
  if (!hiscore_table_valid(table)) return;
  std::memcpy(hiscore_kept, table, HISCORE_TABLE_SIZE);
  hiscore_kept_valid = 1;
  hiscore_dirty = 1;
  hiscore_change_frame = frame;
  failure_reported = 0;
}

void hiscore_after_state_load(uint8_t* ram, uint64_t frame, HiscoreLogger logger) {
  uint8_t* table = ram + ram::hiscore_table;
  if (!hiscore_armed) {
    if (!arm(hiscore_table_valid(table), table)) return;
  } else if (!hiscore_kept_valid) {
    return;
  }
  // The loaded game shows the player's kept scores, not those the state was saved with. A
  // recording begun from the state holds the state as it was saved, so it carries these writes.
  install_kept(ram, frame, logger);
}

int hiscore_write() {
  char temporary[HISCORE_PATH_SIZE + 4];
  if (!hiscore_path[0]) return 0;
  // Marked in use (not a killed run's leftover to another instance's start). Only a whole file,
  // on the disk, takes the old one's place; otherwise the old file stays as it was.
  FILE* file = platform_open_temporary(temporary, sizeof temporary, hiscore_path);
  if (!file) return 0;
  bool written = std::fwrite(HISCORE_MAGIC, 1, sizeof HISCORE_MAGIC - 1, file) == sizeof HISCORE_MAGIC - 1 &&
                 std::fwrite(hiscore_kept, 1, HISCORE_TABLE_SIZE, file) == HISCORE_TABLE_SIZE;
  if (!platform_finish_temporary(file, temporary, hiscore_path, written)) return 0;
  hiscore_dirty = 0;
  return 1;
}

void hiscore_flush() {
  if (hiscore_dirty && !hiscore_write()) report_unwritten();
}
