#include "features/romwindow.h"

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "board/romset.h"
#include "features/state_files.h"
#include "platform/file_info.h"
#include "platform/platform.h"
#include "services/message.h"
#include "services/outputs.h"
#include "services/pictures.h"
#include "services/tile_text.h"

char romwindow_dropped[ROMWINDOW_DROPPED_MAX][ROMWINDOW_PATH_SIZE];
int32_t romwindow_dropped_count = 0;
char romwindow_status[800];
uint32_t romwindow_status_colour = ROMWINDOW_LIGHT;
int32_t romwindow_test = 0;
char romwindow_test_files[2048];
const char* romwindow_shot_path = nullptr;
RomwindowKeepFolder romwindow_keep_folder = nullptr;

static_assert(ROMWINDOW_DROPPED_MAX >= ROM_FILE_COUNT, "every path that completes the set is kept");

namespace {

struct Glyph {
  char code;
  const char* rows[7];  // '#' lit, '.' dark
};

const Glyph FONT[] = {
    {65, {"..###..", ".##.##.", "##...##", "##...##", "#######", "##...##", "##...##"}},  // A
    {66, {"######.", "##...##", "##...##", "######.", "##...##", "##...##", "######."}},  // B
    {67, {".#####.", "##...##", "##.....", "##.....", "##.....", "##...##", ".#####."}},  // C
    {68, {"#####..", "##..##.", "##...##", "##...##", "##...##", "##..##.", "#####.."}},  // D
    {69, {"#######", "##.....", "##.....", "######.", "##.....", "##.....", "#######"}},  // E
    {70, {"#######", "##.....", "##.....", "######.", "##.....", "##.....", "##....."}},  // F
    {71, {".#####.", "##...##", "##.....", "##.####", "##...##", "##...##", ".######"}},  // G
    {72, {"##...##", "##...##", "##...##", "#######", "##...##", "##...##", "##...##"}},  // H
    {73, {"######.", "..##...", "..##...", "..##...", "..##...", "..##...", "######."}},  // I
    {74, {"....###", ".....##", ".....##", ".....##", "##...##", "##...##", ".#####."}},  // J
    {75, {"##...##", "##..##.", "##.##..", "####...", "##.##..", "##..##.", "##...##"}},  // K
    {76, {"##.....", "##.....", "##.....", "##.....", "##.....", "##.....", "#######"}},  // L
    {77, {"##...##", "###.###", "#######", "##.#.##", "##...##", "##...##", "##...##"}},  // M
    {78, {"##...##", "###..##", "####.##", "##.####", "##..###", "##...##", "##...##"}},  // N
    {79, {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},  // O
    {80, {"######.", "##...##", "##...##", "######.", "##.....", "##.....", "##....."}},  // P
    {81, {".#####.", "##...##", "##...##", "##...##", "##.#.##", "##..##.", ".###.##"}},  // Q
    {82, {"######.", "##...##", "##...##", "######.", "##.##..", "##..##.", "##...##"}},  // R
    {83, {".#####.", "##...##", "##.....", ".#####.", ".....##", "##...##", ".#####."}},  // S
    {84, {"######.", "..##...", "..##...", "..##...", "..##...", "..##...", "..##..."}},  // T
    {85, {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."}},  // U
    {86, {"##...##", "##...##", "##...##", "##...##", ".##.##.", "..###..", "...#..."}},  // V
    {87, {"##...##", "##...##", "##...##", "##.#.##", "#######", "###.###", "##...##"}},  // W
    {88, {"##...##", ".##.##.", "..###..", "..###..", "..###..", ".##.##.", "##...##"}},  // X
    {89, {"##..##.", "##..##.", "##..##.", ".####..", "..##...", "..##...", "..##..."}},  // Y
    {90, {"#######", "....##.", "...##..", "..##...", ".##....", "##.....", "#######"}},  // Z
    {48, {".#####.", "##..###", "##.####", "##.#.##", "####.##", "###..##", ".#####."}},  // 0
    {49, {"..##...", ".###...", "..##...", "..##...", "..##...", "..##...", ".####.."}},  // 1
    {50, {".#####.", "##...##", ".....##", "..####.", ".##....", "##.....", "#######"}},  // 2
    {51, {".#####.", "##...##", ".....##", "..####.", ".....##", "##...##", ".#####."}},  // 3
    {52, {"...###.", "..####.", ".##.##.", "##..##.", "#######", "....##.", "....##."}},  // 4
    {53, {"#######", "##.....", "######.", ".....##", ".....##", "##...##", ".#####."}},  // 5
    {54, {".#####.", "##.....", "##.....", "######.", "##...##", "##...##", ".#####."}},  // 6
    {55, {"#######", "##...##", "....##.", "...##..", "..##...", "..##...", "..##..."}},  // 7
    {56, {".#####.", "##...##", "##...##", ".#####.", "##...##", "##...##", ".#####."}},  // 8
    {57, {".#####.", "##...##", "##...##", ".######", ".....##", ".....##", ".#####."}},  // 9
    {46, {".......", ".......", ".......", ".......", ".......", ".##....", ".##...."}},  // .
    {44, {".......", ".......", ".......", ".......", ".##....", ".##....", "##....."}},  // ,
    {58, {".......", ".##....", ".##....", ".......", ".##....", ".##....", "......."}},  // :
    {39, {"..##...", "..##...", ".##....", ".......", ".......", ".......", "......."}},  // apostrophe
    {45, {".......", ".......", ".......", ".#####.", ".......", ".......", "......."}},  // -
    {40, {"...##..", "..##...", ".##....", ".##....", ".##....", "..##...", "...##.."}},  // (
    {41, {".##....", "..##...", "...##..", "...##..", "...##..", "..##...", ".##...."}},  // )
    {47, {".....##", "....##.", "...##..", "..##...", ".##....", "##.....", "#......"}},  // /
    {33, {"..##...", "..##...", "..##...", "..##...", "..##...", ".......", "..##..."}},  // !
    {63, {".#####.", "##...##", ".....##", "...###.", "..##...", ".......", "..##..."}},  // ?
    // What paths hold besides, for the folder the window names when it cannot keep the set.
    {92, {"##.....", ".##....", "..##...", "...##..", "....##.", ".....##", "......#"}},  // backslash
    {95, {".......", ".......", ".......", ".......", ".......", ".......", "#######"}},  // _
    {126, {".......", ".......", ".###..#", "##.####", "#...##.", ".......", "......."}},  // ~
    {43, {".......", "..##...", "..##...", "######.", "..##...", "..##...", "......."}},  // +
    {38, {".###...", "##.##..", ".###...", ".###.##", "##.###.", "##..##.", ".###.##"}},  // &
    {91, {".####..", ".##....", ".##....", ".##....", ".##....", ".##....", ".####.."}},  // [
    {93, {".####..", "...##..", "...##..", "...##..", "...##..", "...##..", ".####.."}},  // ]
    {61, {".......", ".......", "######.", ".......", "######.", ".......", "......."}},  // =
    {35, {".##.##.", "#######", ".##.##.", ".##.##.", ".##.##.", "#######", ".##.##."}},  // #
    {37, {"##...##", "##..##.", "...##..", "..##...", ".##....", "##..##.", "#...##."}},  // %
    {64, {".#####.", "##...##", "##.####", "##.#.##", "##.####", "##.....", ".#####."}},  // @
    {36, {"..##...", ".#####.", "##.....", ".####..", "....##.", "#####..", "..##..."}},  // $
    {59, {".......", ".##....", ".##....", ".......", ".##....", ".##....", "##....."}},  // ;
};

// Where the scripted list goes on; the shot path is kept here because the
// caller's text may not outlive the run.
size_t test_position = 0;
char shot_path_buffer[ROMWINDOW_PATH_SIZE];
// For each kept path: the name its copy takes in the rom folder (NULL: its own).
const char* copy_name[ROMWINDOW_DROPPED_MAX];

const Glyph* find_glyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : FONT)
    if (g.code == c) return &g;
  return nullptr;
}

void set_colour(SDL_Renderer* renderer, uint32_t colour) {
  SDL_SetRenderDrawColor(renderer, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 0xFF);
}

void fill(SDL_Renderer* renderer, int x, int y, int w, int h, uint32_t colour) {
  SDL_Rect rect = {x, y, w, h};
  set_colour(renderer, colour);
  SDL_RenderFillRect(renderer, &rect);
}

// The window's rows, top to bottom. The instructions stand close enough for
// the status and the list of missing files to have their lines at scale 2,
// which read at the window's size, above the closing line at the bottom.
constexpr int TITLE_Y = 44, TITLE_SHADOW_DROP = 4;
constexpr int SUBTITLE_Y = 100, DROP_HERE_Y = 138, HOW_Y = 176, HOW_STEP = 20;
constexpr int STATUS_Y = 232, STATUS_STEP = 22;  // the status's lines at scale 2
constexpr int LIST_STEP = 18, LIST_END = 372;    // the list's lines at scale 2 end above LIST_END
constexpr int CLOSES_Y = 386;
constexpr int TEXT_SCALE = 2;
constexpr int GLYPH_ROWS = 7;
const char* const CLOSES_TEXT = "ESCAPE CLOSES THIS WINDOW";
const char* const FOUND_TEXT = "FOUND IT ALL! STARTING...";
const char* const NOT_KEPT_TEXT = "FOUND IT ALL, BUT IT CANNOT BE KEPT.";
const char* const PLAYS_ONCE_TEXT = "IT PLAYS THIS TIME ONLY: A KEY STARTS IT.";
constexpr Uint32 READING_MS = 15000;  // how long a set that cannot be kept waits for the key
constexpr int STATUS_FIT = 720 / (8 * TEXT_SCALE);  // characters of a status line
constexpr int WHY_LINES = 3;                        // lines that name what could not be written
// The set is complete and the game is starting: nothing waits for the player.
bool starting = false;

// The list of missing files, broken after a comma into lines of up to 45
// characters while another line fits above LIST_END; the last line that fits
// keeps what it can with "..." at its end.
void draw_list(SDL_Renderer* renderer, int y, char* list) {
  constexpr size_t FIT = STATUS_FIT;
  constexpr int HEIGHT = GLYPH_ROWS * TEXT_SCALE;
  while (std::strlen(list) > FIT && y + LIST_STEP + HEIGHT <= LIST_END) {
    size_t end = FIT;
    while (end > 0 && list[end - 1] != ',') end--;
    if (end == 0) break;
    char keep = list[end];
    list[end] = 0;
    romwindow_draw_text(renderer, y, list, TEXT_SCALE, ROMWINDOW_GREY);
    list[end] = keep;
    list += end;
    while (*list == ' ') list++;
    y += LIST_STEP;
  }
  romwindow_draw_text(renderer, y, list, TEXT_SCALE, ROMWINDOW_GREY);
}

// Everything romwindow_draw shows, without presenting, so a shot can be read first.
void draw_scene(SDL_Renderer* renderer, const char* status, uint32_t first_colour) {
  fill(renderer, 0, 0, 768, 432, ROMWINDOW_BACKGROUND);
  fill(renderer, 12, 12, 744, 408, ROMWINDOW_OUTER_FRAME);
  fill(renderer, 14, 14, 740, 404, ROMWINDOW_BACKGROUND);
  fill(renderer, 18, 18, 732, 396, ROMWINDOW_INNER_FRAME);
  fill(renderer, 19, 19, 730, 394, ROMWINDOW_BACKGROUND);
  romwindow_draw_text(renderer, TITLE_Y + TITLE_SHADOW_DROP, "VOSTRELAN", 6, ROMWINDOW_TITLE_SHADOW);
  romwindow_draw_text(renderer, TITLE_Y, "VOSTRELAN", 6, ROMWINDOW_TITLE);
  romwindow_draw_text(renderer, SUBTITLE_Y, "ARCADE ROM SET", 2, ROMWINDOW_GREY);
  romwindow_draw_text(renderer, DROP_HERE_Y, "DROP THE ROM SET HERE", 3, ROMWINDOW_LIGHT);
  romwindow_draw_text(renderer, HOW_Y, "MAME'S VOSTRELAP.ZIP AND ITS PARENT TZV.ZIP,", 2, ROMWINDOW_GREY);
  romwindow_draw_text(renderer, HOW_Y + HOW_STEP, "BOTH AT ONCE OR ONE AFTER THE OTHER.", 2, ROMWINDOW_GREY);
  // Said for as long as the window waits for the player, not once it is going.
  if (!starting)
    romwindow_draw_text(renderer, CLOSES_Y, CLOSES_TEXT, TEXT_SCALE, ROMWINDOW_GREY);
  if (!status || !status[0]) return;

  char text[800];
  std::snprintf(text, sizeof text, "%s", status);
  int y = STATUS_Y;
  char* line = text;
  for (int index = 0;; index++) {
    char* feed = std::strchr(line, '\n');
    if (feed) *feed = 0;
    if (feed || index < 2) {
      romwindow_draw_text(renderer, y, line, TEXT_SCALE, index == 0 ? first_colour : ROMWINDOW_LIGHT);
      y += STATUS_STEP;
    } else {
      draw_list(renderer, y, line);
    }
    if (!feed) break;
    line = feed + 1;
  }
}

// Draws, saves the shot when a path is given (before the present, which may
// leave the back buffer undefined), then presents.
void show(SDL_Renderer* renderer, const char* status, uint32_t colour, const char* shot_path) {
  draw_scene(renderer, status, colour);
  if (shot_path) {
    int written = romwindow_save_shot(renderer, shot_path);
    drop_shot_output = written ? OUTPUT_MADE : OUTPUT_FAILED;  // a file asked for: the exit code counts it
    if (!written) outputs_report_not_written("SCREENSHOT NOT WRITTEN", shot_path, errno);
  }
  SDL_RenderPresent(renderer);
}

bool ends_in_zip(const char* path) {
  size_t n = std::strlen(path);
  return n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 'z' && (path[n - 2] | 0x20) == 'i' &&
         (path[n - 1] | 0x20) == 'p';
}

bool is_folder(const char* path) { return platform_is_folder(path); }

const char* file_name_of(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// A dropped loose file is one of the set's files when its size and CRC-32 match
// a missing one, whatever its name (as zip members are recognised). Returns the
// row it was taken as, or -1.
int load_loose_file(RomSetImage* image, const char* path) {
  size_t size = 0;
  uint8_t* data = romset_read_file(path, ROMSET_FILE_MAX, &size);
  int taken = -1;
  for (int row = 0; row < ROM_FILE_COUNT && data && taken < 0; row++)
    if (!image->present[row] && romset_accept(image, row, data, size)) taken = row;
  romset_note_loose_file(image, file_name_of(path), path, data, size);
  std::free(data);
  return taken;
}

bool brought_own_file(const RomSetImage* image, const uint8_t* present_before) {
  for (int row = 0; row < ROM_FILE_COUNT; row++)
    if (image->present[row] && !present_before[row] && rom_file_table[row].set == 0) return true;
  return false;
}

// Reads one dropped path into the image and returns the name its copy should
// take so that the next start's search finds it (NULL: its own name). The
// search opens only vostrelap.zip and tzv.zip, whatever zip brought the files,
// and loose files under the table's names; a browser's "vostrelap (1).zip" or
// an upper-cased name would be copied and then never read.
const char* load_dropped(RomSetImage* image, const char* path) {
  bool file = platform_file_exists(path);
  if (file && !ends_in_zip(path)) {
    int row = load_loose_file(image, path);
    return row >= 0 ? rom_file_table[row].name : nullptr;
  }
  uint8_t present_before[ROM_FILE_COUNT];
  std::memcpy(present_before, image->present, sizeof present_before);
  romset_load_path(image, path);
  if (!file) return nullptr;
  const char* name = file_name_of(path);
  for (const char* set_name : {"vostrelap.zip", "tzv.zip"})
    if (std::strcmp(name, set_name) == 0) return nullptr;
  return brought_own_file(image, present_before) ? "vostrelap.zip" : "tzv.zip";
}

// The very file, whatever the separators; the file system decides about links
// and about letter case where names are compared without it.
bool same_file(const char* a, const char* b) {
  size_t i = 0;
  for (;; i++) {
    char x = a[i] == '\\' ? '/' : a[i];
    char y = b[i] == '\\' ? '/' : b[i];
    if (x != y) break;
    if (!x) return true;
  }
  return platform_same_file(a, b);
}

// Reads one drop and sets the status; 1 when the set is complete.
int take_drop(SDL_Renderer* renderer, RomSetImage* image, const char* path) {
  show(renderer, "READING...", ROMWINDOW_LIGHT, nullptr);
  int before = romset_missing(image, nullptr, 0);
  // An empty scripted entry would name the root folder's files; it holds nothing of ours.
  const char* name = path[0] ? load_dropped(image, path) : nullptr;
  int after = romset_missing(image, nullptr, 0);
  // A path too long to keep is read but neither copied nor handed back: a cut
  // path would name another file.
  if (after < before && romwindow_dropped_count < ROMWINDOW_DROPPED_MAX &&
      std::strlen(path) < ROMWINDOW_PATH_SIZE) {
    std::snprintf(romwindow_dropped[romwindow_dropped_count], ROMWINDOW_PATH_SIZE, "%s", path);
    copy_name[romwindow_dropped_count] = name;
    romwindow_dropped_count++;
  }
  if (after == 0) return 1;
  char text[sizeof romwindow_status - 40];  // room for the red line before it
  romwindow_status_text(image, text, sizeof text);
  if (after == before) {
    std::snprintf(romwindow_status, sizeof romwindow_status, "THAT HAS NONE OF THE SET'S FILES.\n%s", text);
    romwindow_status_colour = ROMWINDOW_RED;
  } else {
    std::snprintf(romwindow_status, sizeof romwindow_status, "%s", text);
    romwindow_status_colour = ROMWINDOW_AMBER;
  }
  return 0;
}

// Why a completed set could not be kept for the next start: the first thing
// that failed, as the failure report has it.
struct NotKept {
  bool failed;
  const char* cause;  // the short cause, NULL when none is known
  char detail[ROMWINDOW_PATH_SIZE + 600];
};

void note_not_kept(NotKept* why, const char* path, int reason) {
  if (why->failed) return;
  why->failed = true;
  why->cause = message_write_cause(path, reason, why->detail, sizeof why->detail);
}

// The set is complete: the dropped files go into the rom folder and the last
// dropped folder is handed back, and kept for the next start through the hook.
void keep_drops(const char* rom_folder, char* found, size_t found_size, NotKept* why) {
  if (rom_folder) platform_make_folder(rom_folder);  // a failure shows as failed copies
  for (int i = 0; i < romwindow_dropped_count && rom_folder; i++) {
    const char* path = romwindow_dropped[i];
    if (is_folder(path)) continue;
    const char* name = copy_name[i] ? copy_name[i] : file_name_of(path);
    char destination[ROMWINDOW_PATH_SIZE + 300];
    int length = std::snprintf(destination, sizeof destination, "%s/%s", rom_folder, name);
    bool fits = name[0] && length > 0 && static_cast<size_t>(length) < sizeof destination;
    if (fits && same_file(path, destination)) continue;
    if (!fits || !state_copy_file(path, destination)) {
      int reason = fits ? errno : ENAMETOOLONG;
      std::fprintf(stderr, "vostrelan: %s not copied into %s\n", path, rom_folder);
      note_not_kept(why, fits ? destination : rom_folder, reason);
    }
  }
  const char* folder = nullptr;
  for (int i = 0; i < romwindow_dropped_count; i++)
    if (is_folder(romwindow_dropped[i])) folder = romwindow_dropped[i];
  if (!folder) return;
  if (found && std::strlen(folder) < found_size) std::snprintf(found, found_size, "%s", folder);
  if (!romwindow_keep_folder) return;
  NotKept folder_why = {};
  if (!romwindow_keep_folder(folder, &folder_why.cause, folder_why.detail, sizeof folder_why.detail) &&
      !why->failed) {
    *why = folder_why;
    why->failed = true;
  }
}

// Breaks text into lines of up to STATUS_FIT characters, after a separator or
// a blank where one is in the line's second half, never inside a letter; at
// most WHY_LINES of them, each after a line feed, appended to out. Returns
// the bytes of text that found no line.
size_t break_why(const char* text, char* out, size_t size) {
  size_t used = std::strlen(out);
  for (int line = 0; *text && line < WHY_LINES; line++) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(STATUS_FIT)) {
      n = STATUS_FIT;
      while (n > 1 && (text[n] & 0xC0) == 0x80) n--;
      for (size_t k = STATUS_FIT; k > STATUS_FIT / 2; k--)
        if (std::strchr("/\\ ", text[k - 1])) {
          n = k;
          break;
        }
    }
    if (used < size) used += std::snprintf(out + used, size - used, "\n%.*s", static_cast<int>(n), text);
    text += n;
    while (*text == ' ') text++;
  }
  return std::strlen(text);
}

// The lines that say why the set cannot be kept: its short cause, then the
// stderr line's detail, "PATH: REASON": the folder or file, and the system's
// reason where no short cause tells it. A detail too long for its lines keeps
// its end, where the names are, after "...".
void why_lines(const NotKept& why, char* out, size_t size) {
  char text[sizeof why.detail];
  std::snprintf(text, sizeof text, "%s", why.detail);
  if (why.cause) {
    char* reason = nullptr;
    for (char* p = std::strstr(text, ": "); p; p = std::strstr(p + 1, ": ")) reason = p;
    if (reason) *reason = 0;
  }
  for (;;) {
    std::snprintf(out, size, "%s:", why.cause ? why.cause : "NOT WRITTEN");
    size_t left = break_why(text, out, size);
    if (left == 0) return;
    // Each pass drops at least what found no line, so the text ends up fitting.
    const char* rest = text[0] == '.' && text[1] == '.' && text[2] == '.' ? text + 3 : text;
    size_t drop = left + 3;
    if (drop > std::strlen(rest)) drop = std::strlen(rest);
    rest += drop;
    while ((*rest & 0xC0) == 0x80) rest++;
    char shorter[sizeof text];
    std::snprintf(shorter, sizeof shorter, "...%s", rest);
    std::memcpy(text, shorter, sizeof text);
  }
}

// The next scripted path up to a comma or the end; 0 when the list is used up.
int next_test_path(char* out, size_t size) {
  size_t length = std::strlen(romwindow_test_files);
  if (test_position >= length) return 0;
  const char* start = romwindow_test_files + test_position;
  const char* comma = std::strchr(start, ',');
  size_t n = comma ? static_cast<size_t>(comma - start) : std::strlen(start);
  std::snprintf(out, size, "%.*s", static_cast<int>(n), start);
  test_position += n + (comma ? 1 : 0);
  return 1;
}

bool closes_window(const SDL_Event& event) {
  return event.type == SDL_QUIT ||
         (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
         (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE);
}

// Time to read why the set cannot be kept: a key, a click or closing the window
// starts the game at once, else it starts after READING_MS.
void wait_for_reader() {
  Uint32 until = SDL_GetTicks() + READING_MS;
  for (;;) {
    Uint32 now = SDL_GetTicks();
    if (static_cast<int32_t>(until - now) <= 0) return;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, static_cast<int>(until - now))) continue;
    if (event.type == SDL_QUIT) SDL_PushEvent(&event);  // the player's quit is the game's to take
    if (closes_window(event) || event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN) return;
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
  }
}

// Drops still queued when the window goes carry texts SDL made for us.
void discard_queued_drops() {
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_DROPFILE, SDL_DROPCOMPLETE) > 0)
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
}

}  // namespace

void romwindow_set_test(const char* files, const char* shot_path) {
  std::snprintf(romwindow_test_files, sizeof romwindow_test_files, "%s", files ? files : "");
  test_position = 0;
  romwindow_shot_path = nullptr;
  if (shot_path) {
    std::snprintf(shot_path_buffer, sizeof shot_path_buffer, "%s", shot_path);
    romwindow_shot_path = shot_path_buffer;
  }
  romwindow_test = 1;
}

void romwindow_status_text(const RomSetImage* image, char* out, size_t size) {
  if (size == 0) return;
  char names[700];  // every name marked as refused
  int missing = romset_missing_list(image, names, sizeof names, 0);
  int own = 0;
  for (int row = 0; row < ROM_FILE_COUNT; row++)
    if (!image->present[row] && rom_file_table[row].set == 0) own++;
  int parent = missing - own;
  std::snprintf(out, size, "%d OF THE %d FILES FOUND.\nNOW DROP %s%s%s.\n%s", ROM_FILE_COUNT - missing,
                ROM_FILE_COUNT, own ? "VOSTRELAP.ZIP" : "", own && parent ? " AND " : "",
                parent ? "TZV.ZIP" : "", names);
}

void romwindow_draw_text(SDL_Renderer* renderer, int y, const char* text, int scale, uint32_t colour) {
  if (!text || scale < 1) return;
  char line[91];
  size_t fit = static_cast<size_t>(720 / (8 * scale));
  if (fit >= sizeof line) fit = sizeof line - 1;
  // A cell a character, as on the board's tiles: the font has ASCII alone.
  size_t n = tile_text(line, fit + 1, text);
  if (n > fit) {
    for (size_t i = fit >= 3 ? fit - 3 : 0; i < fit; i++) line[i] = '.';
    n = fit;
  }
  int x = ((1 - 8 * static_cast<int>(n)) * scale + 768) / 2;
  set_colour(renderer, colour);
  for (size_t i = 0; i < n; i++, x += 8 * scale) {
    const Glyph* glyph = find_glyph(line[i]);
    if (!glyph) continue;
    SDL_Rect cells[49];
    int count = 0;
    for (int r = 0; r < 7; r++)
      for (int c = 0; c < 7; c++)
        if (glyph->rows[r][c] == '#') cells[count++] = {x + c * scale, y + r * scale, scale, scale};
    SDL_RenderFillRects(renderer, cells, count);
  }
}

void romwindow_draw(SDL_Renderer* renderer, const char* status, uint32_t first_colour) {
  show(renderer, status, first_colour, nullptr);
}

int romwindow_save_shot(SDL_Renderer* renderer, const char* path) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, ROMWINDOW_WIDTH, ROMWINDOW_HEIGHT, 32, SDL_PIXELFORMAT_XRGB8888);
  if (!surface) {
    errno = ENOMEM;
    return 0;
  }
  SDL_Rect all = {0, 0, ROMWINDOW_WIDTH, ROMWINDOW_HEIGHT};
  errno = ENODEV;  // the picture could not be read back
  int ok = SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_XRGB8888, surface->pixels, surface->pitch) == 0 &&
           picture_write_bmp(surface, path);
  const int reason = errno;
  SDL_FreeSurface(surface);
  errno = reason;
  return ok;
}

int romwindow_run(RomSetImage* image, const char* rom_folder, char* found, size_t found_size) {
  if (found && found_size > 0) found[0] = 0;
  romwindow_dropped_count = 0;
  romwindow_status[0] = 0;
  romwindow_status_colour = ROMWINDOW_LIGHT;
  int scripted = romwindow_test;
  const char* shot = scripted ? romwindow_shot_path : nullptr;

  SDL_Window* window = SDL_CreateWindow("Vostrelan: the ROM set", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        ROMWINDOW_WIDTH, ROMWINDOW_HEIGHT, scripted ? SDL_WINDOW_HIDDEN : 0);
  if (!window) return 0;
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    SDL_DestroyWindow(window);
    return 0;
  }
  Uint8 drops_before = SDL_EventState(SDL_DROPFILE, SDL_ENABLE);

  if (romset_missing(image, nullptr, 0) < ROM_FILE_COUNT) {
    romwindow_status_text(image, romwindow_status, sizeof romwindow_status);
    romwindow_status_colour = ROMWINDOW_AMBER;
  }
  int done = 0;
  while (!done) {
    romwindow_draw(renderer, romwindow_status, romwindow_status_colour);
    if (scripted) {
      char path[sizeof romwindow_test_files];
      if (!next_test_path(path, sizeof path)) {
        if (shot) show(renderer, romwindow_status, romwindow_status_colour, shot);
        break;
      }
      done = take_drop(renderer, image, path);
      continue;
    }
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 250)) continue;
    if (closes_window(event)) break;
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
      if (event.type == SDL_DROPFILE && event.drop.file) done = take_drop(renderer, image, event.drop.file);
      SDL_free(event.drop.file);
    }
  }
  if (done) {
    NotKept why = {};
    keep_drops(rom_folder, found, found_size, &why);
    starting = true;
    if (why.failed) {
      // Said before the game starts: the next start asks for the set again, and
      // the player should know why while there is still time to move the program.
      char lines[sizeof romwindow_status - 80];
      why_lines(why, lines, sizeof lines);
      std::snprintf(romwindow_status, sizeof romwindow_status, "%s\n%s\n%s\n", NOT_KEPT_TEXT, lines,
                    PLAYS_ONCE_TEXT);
      romwindow_status_colour = ROMWINDOW_AMBER;
    } else {
      std::snprintf(romwindow_status, sizeof romwindow_status, "%s", FOUND_TEXT);
      romwindow_status_colour = ROMWINDOW_GREEN;
    }
    show(renderer, romwindow_status, romwindow_status_colour, shot);
    if (!scripted && !why.failed) SDL_Delay(700);
    if (!scripted && why.failed) wait_for_reader();
    // Then on stderr, and on the game's bar as it starts.
    if (why.failed) frame_show_failure("ROM SET NOT KEPT", why.cause, why.detail);
    starting = false;
  }
  if (scripted) test_position = std::strlen(romwindow_test_files);  // one run consumes the list
  discard_queued_drops();
  SDL_EventState(SDL_DROPFILE, drops_before);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  return done;
}
