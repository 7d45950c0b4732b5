// ROM-set drop window: when the start finds the ROM set incomplete, a small
// window of its own takes dropped zips, folders and loose files until all 19
// files are there. Each drop is read into the ROM-set image at once; the window
// says how many files are found and which zip still has to come. When the set is
// complete the dropped files are copied into the rom folder beside the program,
// so the next start finds them, and a dropped folder is handed back for the
// settings. A set that cannot be kept so (a folder that cannot be written)
// still plays, and the window says so and why before the game starts. It
// draws everything with rectangles and a 7 x 7 block font of its own, because
// the ROM set's characters are what is missing. `--drop` and
// `--drop-shot` script it without a visible window. Main thread, before the
// game's window exists; the window lives only inside romwindow_run.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Renderer;
struct RomSetImage;

constexpr int ROMWINDOW_WIDTH = 768;
constexpr int ROMWINDOW_HEIGHT = 432;
// Dropped paths kept for copying: every path kept brought at least one of the
// 19 files, so all of a completed set's sources fit.
constexpr int ROMWINDOW_DROPPED_MAX = 19;
constexpr size_t ROMWINDOW_PATH_SIZE = 1024;  // a kept path's buffer; longer paths are read, not kept

// Colours, 0x00RRGGBB.
constexpr uint32_t ROMWINDOW_BACKGROUND = 0x06060C;
constexpr uint32_t ROMWINDOW_OUTER_FRAME = 0x3A3448;
constexpr uint32_t ROMWINDOW_INNER_FRAME = 0x1C1A26;
constexpr uint32_t ROMWINDOW_TITLE_SHADOW = 0x2C0808;
constexpr uint32_t ROMWINDOW_TITLE = 0xA82020;
constexpr uint32_t ROMWINDOW_GREY = 0x686880;
constexpr uint32_t ROMWINDOW_LIGHT = 0xB8B8C8;
constexpr uint32_t ROMWINDOW_AMBER = 0xC09038;
constexpr uint32_t ROMWINDOW_RED = 0xC03838;
constexpr uint32_t ROMWINDOW_GREEN = 0x58A058;

// Paths whose drop brought new files, in drop order, and their count.
extern char romwindow_dropped[ROMWINDOW_DROPPED_MAX][ROMWINDOW_PATH_SIZE];
extern int32_t romwindow_dropped_count;
// What the window shows under its instructions, and the colour of its first line.
extern char romwindow_status[800];
extern uint32_t romwindow_status_colour;
// Scripted drops: on, the comma-separated paths, and the screenshot's path (NULL: none).
extern int32_t romwindow_test;
extern char romwindow_test_files[2048];
extern const char* romwindow_shot_path;

// Keeps a dropped folder that completed the set for the next start (the front
// end stores it as the settings' ROM-set path): 1 when kept, else 0 with *cause
// (the short upper-case cause, or NULL) and detail (the stderr line's) set.
using RomwindowKeepFolder = int (*)(const char* folder, const char** cause, char* detail, size_t size);
extern RomwindowKeepFolder romwindow_keep_folder;  // NULL: a dropped folder is only handed back

// Runs the window until the set is complete (1) or the window is closed, cannot
// be made or the scripted drops run out (0); found gets the last dropped folder
// of a completed set, or stays empty. Files loaded stay in the image either way.
int romwindow_run(RomSetImage* image, const char* rom_folder, char* found, size_t found_size);
// Scripts the next run with the comma-separated paths (NULL: none) and a BMP path (NULL: none).
void romwindow_set_test(const char* files, const char* shot_path);
// "n OF THE 19 FILES FOUND.", which zip to drop, and the missing files' names
// (a name under which a file was dropped and refused says why).
void romwindow_status_text(const RomSetImage* image, char* out, size_t size);
// Draws the whole window with the status (NULL or empty: none) and presents it;
// the list of names runs over as many lines as fit above the line that says
// Escape closes the window.
void romwindow_draw(SDL_Renderer* renderer, const char* status, uint32_t first_colour);
// One line of block text at y, centred, cells of scale x scale pixels; cut with "..." to fit.
void romwindow_draw_text(SDL_Renderer* renderer, int y, const char* text, int scale, uint32_t colour);
// Reads the window's pixels back and writes them as a BMP file; 1 when written.
int romwindow_save_shot(SDL_Renderer* renderer, const char* path);
