// The install's journal: the moves it is about to make, written whole before
// the first of them, and marked done once the last is made (or finishing,
// when the program's own file is left to the finishing program). The next
// start reads it at every run, so it trusts no line of it: a disk fault or a
// hand may have changed it, and a line that names what no install moves is
// a damaged journal, on which nothing is done.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/folder_sync.h"
#include "platform/platform.h"
#include "platform/update_files.h"
#include "updater/install_steps.h"

namespace {

constexpr const char* JOURNAL_HEADER = "vostrelan install journal";
constexpr const char* JOURNAL_DONE = "done";
// Every move made but the one left to the finishing program (a left line):
// the install stands, and whichever program starts next has it finished.
constexpr const char* JOURNAL_FINISHING = "finishing";

void take_line(const char* line, UpdaterListLine kind, void* user) {
  Journal* journal = static_cast<Journal*>(user);
  const int first = journal->lines++ == 0;
  if (journal->damaged) return;
  // Nothing may follow the mark: a journal is written whole each time.
  if (kind != UPDATER_LINE_WHOLE || journal->done || journal->finishing) {
    journal->damaged = 1;
  } else if (first) {
    journal->damaged = std::strcmp(line, JOURNAL_HEADER) != 0;
  } else if (std::strncmp(line, "top ", 4) == 0 && journal->count == 0) {
    char* end = nullptr;
    unsigned long top = std::strtoul(line + 4, &end, 10);
    journal->top = top;
    journal->damaged = line[4] < '0' || line[4] > '9' || *end != 0 || top > UPDATER_MAX_NAME;
  } else if (std::strcmp(line, JOURNAL_DONE) == 0) {
    journal->done = 1;
  } else if (std::strcmp(line, JOURNAL_FINISHING) == 0) {
    journal->finishing = 1;
  } else if (journal->count >= UPDATER_MAX_FILES) {
    journal->damaged = 1;
  } else {
    // "new<TAB>name", "new<TAB>name<TAB>made_from", "old<TAB>name<TAB>stored"
    // or "left<TAB>name<TAB>stored" (the program's file the finishing program
    // moves); a name holds no tab (no control character is staged).
    if (journal->count == journal->room) {
      const int room = journal->room ? 2 * journal->room : 8;
      void* grown = std::realloc(journal->moves, static_cast<size_t>(room) * sizeof *journal->moves);
      if (!grown) {
        journal->no_memory = journal->damaged = 1;
        return;
      }
      journal->moves = static_cast<UpdaterMove*>(grown);
      journal->room = room;
    }
    UpdaterMove* move = &journal->moves[journal->count++];
    *move = UpdaterMove{};
    move->left = std::strncmp(line, "left\t", 5) == 0;
    const int replaced = move->left || std::strncmp(line, "old\t", 4) == 0;
    if (!replaced && std::strncmp(line, "new\t", 4) != 0) {
      journal->damaged = 1;
      return;
    }
    const char* name = line + 4 + move->left;
    size_t n = std::strcspn(name, "\t");
    const char* rest = name[n] ? name + n + 1 : "";
    const char* stored = replaced ? rest : "";
    move->made_from = -1;
    if (!replaced && rest[0]) {
      char* end = nullptr;
      const unsigned long from = std::strtoul(rest, &end, 10);
      if (rest[0] < '0' || rest[0] > '9' || *end || from > UPDATER_MAX_NAME) {
        journal->damaged = 1;
        return;
      }
      move->made_from = static_cast<int>(from);
    }
    if (n == 0 || n > UPDATER_MAX_NAME || (replaced && !stored[0]) || (!replaced && name[n] && move->made_from < 0) ||
        std::strlen(stored) >= sizeof move->stored || std::strchr(stored, '\t')) {
      journal->damaged = 1;
      return;
    }
    std::memcpy(move->name, name, n);
    move->name[n] = 0;
    std::snprintf(move->stored, sizeof move->stored, "%s", stored);
  }
}

// 1 when a link or a file stands where a folder along rel (below base) goes:
// an action on the path would reach wherever it points.
int link_along(const char* base, const char* rel) {
  char path[UPDATER_MAX_PATH];
  const size_t length = std::strlen(base);
  for (const char* slash = rel; (slash = std::strchr(slash, '/')) != nullptr; slash++) {
    if (!updater_fits(std::snprintf(path, sizeof path, "%s%.*s", base, static_cast<int>(slash - rel), rel), sizeof path))
      return 1;
    platform_use_separator(path + length);
    if (platform_entry_exists(path) && !platform_is_real_folder(path)) return 1;
  }
  return 0;
}

// 1 when a name of the journal is one the install could have moved: below
// the program's folder past the journal's top folder, none of the player's,
// and no link along it.
int name_sound(const char* base, const Journal* journal, const char* name, int staged) {
  const size_t top = staged ? journal->top : 0;
  if (journal_name_unsafe(name) || std::strlen(name) <= top) return 0;
  // The top folder is one folder of the staging, which the install strips.
  if (top > 0 && (name[top - 1] != '/' || std::memchr(name, '/', top - 1))) return 0;
  const char* rel = name + top;
  if (journal_name_unsafe(rel) || updater_name_is_users(rel) || link_along(base, rel)) return 0;
  if (!staged) return 1;
  char in_staging[UPDATER_MAX_PATH];
  return updater_fits(std::snprintf(in_staging, sizeof in_staging, "%s%s", UPDATE_STAGING, name), sizeof in_staging) &&
         !link_along(base, in_staging);
}

// 1 when the file stands at base + rel.
int stands(const char* base, const char* rel) {
  char path[UPDATER_MAX_PATH];
  if (!updater_fits(std::snprintf(path, sizeof path, "%s%s", base, rel), sizeof path)) return 1;
  platform_use_separator(path + std::strlen(base));
  return platform_entry_exists(path);
}

// Checks every line's names against what an install in this folder could
// have moved: the program's own files as any list of them here says (the
// installed one, the copy the install kept of it, the staged package's), and
// a new file only where the install put one. 1 when all are.
int names_are_the_programs(const char* base, Journal* journal) {
  int had_list = 0;
  for (int k = 0; k < journal->count; k++) {
    const UpdaterMove* move = &journal->moves[k];
    if (!name_sound(base, journal, move->name, 1) || (move->stored[0] && !name_sound(base, journal, move->stored, 0)))
      return 0;
    had_list = had_list || (move->stored[0] && std::strcmp(move->name + journal->top, UPDATE_OWN_LIST) == 0);
  }
  char staged_list[UPDATER_MAX_PATH] = "";
  if (journal->count > 0)
    std::snprintf(staged_list, sizeof staged_list, "%s%.*s%s", UPDATE_STAGING, static_cast<int>(journal->top),
                  journal->moves[0].name, UPDATE_OWN_LIST);
  UpdaterOwnNames own{};
  int sound = updater_own_names_read(base, staged_list, !had_list, &own);
  for (int k = 0; sound && k < journal->count; k++) {
    UpdaterMove* move = &journal->moves[k];
    const char* rel = move->name + journal->top;
    if (move->stored[0]) {
      sound = updater_own_names_has(&own, rel) && updater_own_names_has(&own, move->stored);
    } else if (!updater_own_names_has(&own, rel)) {
      // No list names it: the package's list, which goes in first, has not,
      // so neither did this file nor any folder for it. Nothing is undone of it.
      sound = !stands(base, rel);
      move->made_from = -1;
    }
    // Made folders begin at a part of the name, and a folder follows.
    const int from = move->made_from;
    if (sound && from >= 0)
      sound = static_cast<size_t>(from) < std::strlen(rel) && (from == 0 || rel[from - 1] == '/') &&
              std::strchr(rel + from, '/') != nullptr;
  }
  updater_own_names_free(&own);
  return sound;
}

}  // namespace

int install_folder_file(const char* base, const char* name, char* out, size_t size) {
  return updater_fits(std::snprintf(out, size, "%s%s", base, name), size);
}

void install_step_done(int* step) {
  ++*step;
  if (updater_step_hook) updater_step_hook(*step);
}

JournalWritten journal_write(const char* base, size_t top, const UpdaterMove* moves, int count, JournalMark mark,
                             int* step) {
  char path[UPDATER_MAX_PATH], temp[UPDATER_MAX_PATH + 8];
  if (!install_folder_file(base, UPDATE_JOURNAL, path, sizeof path)) {
    errno = ENAMETOOLONG;
    return JOURNAL_NOT_WRITTEN;
  }
  std::snprintf(temp, sizeof temp, "%s.tmp", path);
  FILE* file = platform_open_text_no_link(temp, 0);
  if (!file) return JOURNAL_NOT_WRITTEN;
  int ok = std::fprintf(file, "%s\ntop %zu\n", JOURNAL_HEADER, top) > 0;
  for (int k = 0; ok && k < count; k++)
    ok = (moves[k].left            ? std::fprintf(file, "left\t%s\t%s\n", moves[k].name, moves[k].stored)
          : moves[k].stored[0]     ? std::fprintf(file, "old\t%s\t%s\n", moves[k].name, moves[k].stored)
          : moves[k].made_from < 0 ? std::fprintf(file, "new\t%s\n", moves[k].name)
                                   : std::fprintf(file, "new\t%s\t%d\n", moves[k].name, moves[k].made_from)) > 0;
  if (ok && mark != MARK_NONE) ok = std::fprintf(file, "%s\n", mark == MARK_DONE ? JOURNAL_DONE : JOURNAL_FINISHING) > 0;
  ok = ok && platform_sync_file(file);
  int reason = errno;
  ok = std::fclose(file) == 0 && ok;
  if (ok) install_step_done(step);
  ok = ok && platform_replace_file(temp, path);
  if (!ok) {
    reason = errno;
    platform_delete_file(temp);
    errno = reason;
    return JOURNAL_NOT_WRITTEN;
  }
  // What the journal says holds only once its name is on the disk; from its
  // rename on, though, it is the journal that the next start reads.
  return platform_sync_folder(base) ? JOURNAL_ON_DISK : JOURNAL_NOT_SYNCED;
}

int journal_read(const char* base, Journal* journal) {
  *journal = Journal{};
  char path[UPDATER_MAX_PATH];
  if (!install_folder_file(base, UPDATE_JOURNAL, path, sizeof path)) return -1;
  const int read = updater_read_list(path, take_line, journal);
  if (journal->no_memory) return -1;
  if (read > 0 && !journal->damaged)
    journal->damaged = journal->lines < 2 || !names_are_the_programs(base, journal);
  return read;
}

void journal_free(Journal* journal) {
  std::free(journal->moves);
  journal->moves = nullptr;
}

int journal_name_unsafe(const char* name) {
  if (!name[0] || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return 1;
  for (const char* p = name; (p = std::strstr(p, "..")) != nullptr; p++)
    if ((p == name || p[-1] == '/' || p[-1] == '\\') && (p[2] == 0 || p[2] == '/' || p[2] == '\\')) return 1;
  return 0;
}
