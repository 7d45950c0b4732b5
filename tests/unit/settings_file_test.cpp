// The settings file: the default file's text, reading back what was written,
// the lines taken and rejected with the report of their numbers, the value
// parsers at their ends, SDL's key and button names, the DIP table, and the
// writing through a temporary file that replaces the old one whole.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "board/timing.h"
#include "services/settings.h"
#include "tests/support/temp_folder.h"

namespace tests::settings_file_test {

namespace {

// Compared byte for byte with what settings_load writes, so blanks and line ends count too, such
// as the space after the equals sign of the empty rom setting. A change to a setting's default,
// comment or place in the written file has to be made here as well.
const char* const DEFAULT_FILE = R"ini(
; Vostrelan Ferrow's settings. Lines are "name = value"; a line it cannot take keeps its default, and
; deleting this file brings every default back.

[game]
; The board's DIP switches, as MAME's vostrelap names them. They are read as the board starts
; (and at a reset, F3)
; mame: the board exactly as MAME 0.289 models it (checked against MAME frame by frame); board: what
; the real board does and MAME leaves out (docs/accuracy.md: the sprite DMA halting the CPU, the palette flashes). From the
; board's start (F3)
accuracy = mame
; the ranking kept between sessions in vostrelan.hi beside this file (written back as the board starts)
keep_high_scores = true
; each game recorded, and kept as a replay in replays/ beside this file if you say so at its game over
; (the menu's REPLAYS plays them)
keep_replays = true
; the newest release looked up on GitHub as the game starts: offered on the menu (UPDATE TO ...),
; downloaded and installed only when it is chosen (this file, the scores, states and replays are kept)
check_updates = true
; 3, 4, 5 or 7
lives = 3
; easy, normal, difficult or very difficult
difficulty = normal
; 20k 70k every 70k, 30k 80k every 80k, 20k and 80k only or 30k and 80k only
bonus_life = 20k 70k every 70k
; free play, 1 coin 1 credit, 1 coin 2 credits ... 1 coin 7 credits, 2 coins 1 credit, 2 coins 3 credits, 2 coins 5 credits, 3 coins 1 credit, 3 coins 2 credits, 3 coins 4 credits, 4 coins 1 credit, 4 coins 3 credits
coinage = 1 coin 1 credit
; coin a or coin b: the slot the coinage is for
coinage_affects = coin a
; on or off: the attract mode's sound
demo_sounds = on
; on or off: the picture upside down
flip_screen = off
; upright or cocktail (the second player's own controls, the picture turned for their turn)
cabinet = upright
; on: the board's test mode from the start
service_mode = off

[window]
; the window's size: the picture's height times this (224 lines each)
scale = 3
; full screen (also F11 or Alt+Enter)
fullscreen = false

[video]
; 4:3 (the shape of the arcade's monitor: its 256 x 224 picture's pixels a little wider than tall)
; or pixels (each pixel square)
aspect = 4:3
; fit (as large as the window lets it), integer (a whole number of times the picture's lines) or stretch
scaling = fit
; true: a soft picture; false: sharp pixels
smooth = false
; the picture as a CRT shows it: off; scanlines (the beam's lines); arcade (a slot mask, a soft
; beam); pvm (an aperture grille, a sharper beam). Best full screen or in a large window
crt = off
; the picture shown at the display's refresh (no tearing)
vsync = true
; the side panels beside the picture (the player, the board; the menu's help), where the window is wider
; than the picture (full screen on a wide display; the window opens wide for them)
panels = true
; the panels' sections for checking the port too: board mode's palette flashes (docs/accuracy.md)
panels_debug = false
; board: the board's own pace, 59.637 frames a second, by the clock (exact: on a 60 Hz display a
; frame is shown twice every 2.7 seconds); display: a frame a refresh of the display when it is near
; 59.637 Hz (smooth, but at 60 Hz the game runs 0.6% fast, the sound with it)
sync = board

[sound]
sound = true
; 0-100
volume = 100
; the sound queued ahead, in ms (20-250): lower answers sooner, higher is safer from gaps
latency = 50

[files]
; the ROM set: a .zip or a folder holding vostrelap.zip and tzv.zip (MAME's). Empty: looked for
; beside the program, in its rom folder, and in the folder it is started from
rom = 

[keyboard]
; SDL's key names ("Z", "Left Ctrl", "Keypad 8", "Space"...), up to 4 each, with commas; none for none
up = Up
down = Down
left = Left
right = Right
; button 1: the weapon thrown
attack = Left Ctrl, Z
; button 2
jump = Left Alt, X
; one player
start1 = 1
; two players
start2 = 2
; the coin slots
coin1 = 5
coin2 = 6
; the service switch
service = 9
; the second player's controls (a cocktail cabinet's second player; on the gamepad, the second gamepad)
p2_up = R
p2_down = F
p2_left = D
p2_right = G
p2_attack = A
p2_jump = S
; the port's own: the board's reset, pause, full screen, quit (also in the menu), the menu
reset = F3
pause = P, Pause
fullscreen = F11
quit = none
menu = Escape, F1
record = F12
save_state = F5
load_state = F7
state_slot = F6

[gamepad]
; the Xbox layout's names: a, b, x, y, back, start, leftshoulder, rightshoulder, lefttrigger,
; righttrigger, dpup, dpdown, dpleft, dpright, leftstick, rightstick. The first gamepad is player 1's (and
; the coins, the starts, the menu), the second one player 2's (p2_...)
up = dpup
down = dpdown
left = dpleft
right = dpright
attack = b, x
jump = a
start1 = start
start2 = none
coin1 = back
coin2 = none
service = none
p2_up = dpup
p2_down = dpdown
p2_left = dpleft
p2_right = dpright
p2_attack = b, x
p2_jump = a
; the menu (pressing the right stick, or the guide button)
menu = rightstick, guide
; the left stick moves too (each gamepad's); how far it goes before it counts, in %
left_stick = true
stick_dead_zone = 50
)ini";


// Opened in binary, so that line ends come back as they are on the disk. A file that cannot be
// opened gives a text of its own, which keeps it apart from an empty one in a failed comparison.
std::string read_file(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Binary again, with the length taken from the string, so NUL bytes and CRLF reach the file
// unchanged. It returns void because ASSERT_NE needs that; a failed open leaves only this helper,
// not the test that called it.
void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

Settings defaults() {
  Settings s;
  settings_set_defaults(&s);
  return s;
}

// Compares the raw bytes of the record, padding and the tail of rom after its terminator included.
// Leftovers there count as a difference even when each field is equal, so both records should
// start from settings_set_defaults.
bool same_record(const Settings& a, const Settings& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Loads text as a settings file over the defaults; returns the report ("" when none).
std::string load_text(const TempFolder& folder, const std::string& text, Settings* s) {
  std::string path = folder.file("vostrelan.ini");
  write_file(path, text);
  settings_set_defaults(s);
  // Starts at a value that is neither answer, so the check below also shows that settings_load
  // sets it. The file has just been written, so 0 is the only right result.
  int created = -1;
  const char* report = settings_load(s, path.c_str(), &created);
  EXPECT_EQ(created, 0);
  // The report comes back as a null pointer when every line was taken. Returning a std::string
  // gives the caller a copy that a later load cannot change.
  return report ? report : "";
}

TEST(SettingsFile, MissingFileIsWrittenFromTheDefaultsAndReadsBackUnchanged) {
  TempFolder folder;
  std::string path = folder.file("vostrelan.ini");
  Settings s = defaults();
  int created = 0;
  // A missing file is no error: the load writes it, says so through created and reports nothing.
  EXPECT_EQ(settings_load(&s, path.c_str(), &created), nullptr);
  EXPECT_EQ(created, 1);
  std::string first = read_file(path);
  EXPECT_EQ(first, DEFAULT_FILE + 1);  // the literal starts with a line end
  EXPECT_TRUE(same_record(s, defaults()));

  Settings again = defaults();
  EXPECT_EQ(settings_load(&again, path.c_str(), &created), nullptr);
  EXPECT_EQ(created, 0);
  EXPECT_TRUE(same_record(again, defaults()));
  // Saving what was just read must give the same bytes, so a load and a save in turn cannot make
  // the file drift.
  EXPECT_EQ(settings_save(&again, path.c_str()), nullptr);
  EXPECT_EQ(read_file(path), first);
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SettingsFile, EveryFieldChangedRoundTripsExactly) {
  TempFolder folder;
  std::string path = folder.file("vostrelan.ini");
  Settings s = defaults();
  s.accuracy = ACCURACY_BOARD;
  s.keep_high_scores = 0;
  s.keep_replays = 0;
  s.check_updates = 0;
  // Row 0 moves on by one option, row 8 by nine, wrapping past the last one, so the rows do not
  // all land on the same option number.
  for (int row = 0; row < DIP_SWITCH_COUNT; row++) settings_dip_cycle(&s, row, row + 1);
  s.scale = 8;
  s.fullscreen = 1;
  s.aspect = ASPECT_PIXELS;
  s.scaling = SCALING_STRETCH;
  s.smooth = 1;
  s.crt = CRT_PVM;
  s.vsync = 0;
  s.panels = 0;
  s.panels_debug = 1;
  s.sync = SYNC_DISPLAY;
  s.sound = 0;
  s.volume = 0;
  s.latency = 250;
  // The path holds a comma and spaces on purpose: rom is taken as one text and not split like the
  // key lists.
  std::snprintf(s.rom, sizeof s.rom, "/home/player/roms, the set/vostrelap.zip");
  // The comma is also the list's separator, which makes these two names the hard case for the
  // reader.
  s.keys[CONTROL_ATTACK][0] = SDL_SCANCODE_COMMA;  // SDL's name for it is ","
  s.keys[CONTROL_ATTACK][1] = SDL_SCANCODE_KP_COMMA;  // "Keypad ,"
  s.keys[CONTROL_ATTACK][2] = SDL_SCANCODE_SPACE;
  s.keys[CONTROL_ATTACK][3] = SDL_SCANCODE_KP_8;
  // Leaves the row without a key, so the line has to be written in a way that clears the default
  // on the way back, not one that keeps it.
  s.keys[CONTROL_UP][0] = 0;
  s.keys[KEY_ROW_WINDOW + WINDOW_KEY_QUIT][0] = SDL_SCANCODE_EQUALS;
  // A trigger is an axis to SDL and not a button, so the kind has to survive the file along with
  // the index.
  s.pads[CONTROL_JUMP][0] = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
  s.pads[CONTROL_JUMP][1] = {PAD_KIND_BUTTON, SDL_CONTROLLER_BUTTON_Y};
  s.pads[CONTROL_P2_JUMP][0] = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERLEFT};
  // The menu has two bindings by default, right stick and guide, so both slots are emptied.
  s.pads[PAD_MENU][0] = {PAD_KIND_NONE, 0};
  s.pads[PAD_MENU][1] = {PAD_KIND_NONE, 0};
  s.left_stick = 0;
  s.stick_dead_zone = 95;
  ASSERT_EQ(settings_save(&s, path.c_str()), nullptr);
  std::string first = read_file(path);
  // Four names joined by a comma and a space: "," then "Keypad ," then "Space" then "Keypad 8". A
  // comma that is a name therefore stands right before the one that separates.
  EXPECT_NE(first.find("\nattack = ,, Keypad ,, Space, Keypad 8\n"), std::string::npos);

  Settings back = defaults();
  int created = 0;
  EXPECT_EQ(settings_load(&back, path.c_str(), &created), nullptr) << settings_report;
  // Bindings come back packed in row order, as the file lists them.
  s.keys[CONTROL_UP][0] = 0;
  // The second record started from the defaults, so each changed value in it can only have come
  // out of the file.
  EXPECT_TRUE(same_record(back, s));
  ASSERT_EQ(settings_save(&back, path.c_str()), nullptr);
  EXPECT_EQ(read_file(path), first);
}

struct LineCase {
  const char* text;
  const char* report;
  // A std::function and not a plain pointer, because unchanged carries a copy of the default
  // record with it.
  std::function<bool(const Settings&)> holds;  // checked whether taken or not
};

TEST(SettingsFile, LinesTakenAndRejected) {
  const Settings d = defaults();
  auto unchanged = [d](const Settings& s) { return same_record(s, d); };
  const LineCase cases[] = {
      {"[Game]\nACCURACY = Board", "", [](const Settings& s) { return s.accuracy == 1; }},
      {"[game]\naccuracy = exact", "line 2", unchanged},
      {"[window]\nfullscreen = TRUE1", "line 2", unchanged},
      {"[window]\nscale = 9", "line 2", unchanged},
      {"[window]\nscale = 3x", "line 2", unchanged},
      {"[window]\nscale =", "line 2", unchanged},
      {"[window]\nscale = +4", "", [](const Settings& s) { return s.scale == 4; }},
      {"[window]\n  scale\t=   4  \r", "", [](const Settings& s) { return s.scale == 4; }},
      {"[window]\nscale = 99999999999999999999", "line 2", unchanged},
      {"[keyboard]\nattack = Left Ctrl, Z, X, C, V", "",
       [](const Settings& s) {
         // A row holds four keys. The fifth name, V, is dropped without the line being reported.
         return s.keys[CONTROL_ATTACK][0] == SDL_SCANCODE_LCTRL &&
                s.keys[CONTROL_ATTACK][1] == SDL_SCANCODE_Z &&
                s.keys[CONTROL_ATTACK][2] == SDL_SCANCODE_X &&
                s.keys[CONTROL_ATTACK][3] == SDL_SCANCODE_C;
       }},
      {"[keyboard]\nattack = none", "",
       [](const Settings& s) { return s.keys[CONTROL_ATTACK][0] == 0 && s.keys[CONTROL_ATTACK][1] == 0; }},
      {"[keyboard]\nattack =", "", [](const Settings& s) { return s.keys[CONTROL_ATTACK][0] == 0; }},
      {"[keyboard]\nattack = Z, Nokey", "line 2", unchanged},
      {"[keyboard]\nattack = none, , z,,left ctrl", "",
       [](const Settings& s) {
         // "none" and empty items are skipped, not stored, so the two keys move up into slots 0
         // and 1.
         return s.keys[CONTROL_ATTACK][0] == SDL_SCANCODE_Z &&
                s.keys[CONTROL_ATTACK][1] == SDL_SCANCODE_LCTRL && s.keys[CONTROL_ATTACK][2] == 0;
       }},
      {"[keyboard]\nSave_State = keypad 8", "",
       [](const Settings& s) {
         // Setting names and key names are both matched without regard to case. The window's own
         // keys have their rows from KEY_ROW_WINDOW on.
         return s.keys[KEY_ROW_WINDOW + WINDOW_KEY_SAVE_STATE][0] == SDL_SCANCODE_KP_8;
       }},
      {"[gamepad]\njump = leftx", "line 2", unchanged},
      {"[gamepad]\njump = righttrigger", "",
       [](const Settings& s) {
         // Triggers are taken although they are axes, while the stick axis leftx in the row before
         // is refused.
         return s.pads[CONTROL_JUMP][0].kind == PAD_KIND_AXIS &&
                s.pads[CONTROL_JUMP][0].index == SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
                s.pads[CONTROL_JUMP][1].kind == PAD_KIND_NONE;
       }},
      {"[gamepad]\nMENU = Y", "",
       [](const Settings& s) {
         // The given list replaces the whole row: with one button named, the guide button of the
         // default must be gone from slot 1.
         return s.pads[PAD_MENU][0].kind == PAD_KIND_BUTTON &&
                s.pads[PAD_MENU][0].index == SDL_CONTROLLER_BUTTON_Y &&
                s.pads[PAD_MENU][1].kind == PAD_KIND_NONE;
       }},
      {"[gamepad]\nreset = a", "line 2", unchanged},
      {"[keyboard]\nleft_stick = on", "line 2", unchanged},
      {"[game]\nlives = 6", "line 2", unchanged},
      {"[game]\nlives = 7", "", [](const Settings& s) { return s.dsw2 == 0xF8 && s.dsw1 == 0xDF; }},
      {"[game]\nDifficulty = VERY Difficult", "",
       [](const Settings& s) { return s.dsw2 == 0x9B; }},
      {"[game]\ncoinage = free play", "", [](const Settings& s) { return s.dsw1 == 0xD0; }},
      {"[game]\ncoinage = free", "line 2", unchanged},
      {"[video]\nvolume = 50", "line 2", unchanged},
      {"[video]\nCRT = Arcade", "", [](const Settings& s) { return s.crt == CRT_ARCADE; }},
      {"[video]\naspect = 16:9", "line 2", unchanged},
      {"[files]\nrom = ", "", [](const Settings& s) { return s.rom[0] == '\0'; }},
      {"[files]\nROM = C:\\Games\\vostrelap.zip", "",
       [](const Settings& s) { return std::strcmp(s.rom, "C:\\Games\\vostrelap.zip") == 0; }},
      {"[nowhere]\nscale = 4", "line 2", unchanged},
      {"[window]\n= 4", "line 2", unchanged},
      {"[window]\nscale 4", "line 2", unchanged},
      {"[window]\n[video\nscale = 2", "line 2", [](const Settings& s) { return s.scale == 2; }},
      {"[  sound ] trailing words\nvolume = 7", "", [](const Settings& s) { return s.volume == 7; }},
      {"[window]\nscale = 2\nscale = 5", "", [](const Settings& s) { return s.scale == 5; }},
      {"[window]\n; scale = 2\n# scale = 2\n\n   \t", "", unchanged},
  };
  TempFolder folder;
  for (const LineCase& c : cases) {
    // Left unset here, since load_text fills in the defaults before it reads the file.
    Settings s;
    EXPECT_EQ(load_text(folder, c.text, &s), c.report) << c.text;
    // Also run for the refused lines, where it shows that nothing of the line got through.
    EXPECT_TRUE(c.holds(s)) << c.text;
  }
}

TEST(SettingsFile, ReportListsEveryRejectedLineByItsNumber) {
  std::string text;
  text += "scale = 4\n";                     // 1: before any section
  text += "[window]\n";                      // 2
  text += "scale = 5\n";                     // 3
  // The space after \xff is needed as well as wanted: a hex escape runs on for as long as hex
  // digits follow.
  text += "\x01\x02\xff garbage\n";          // 4
  text += "fullscreen = " + std::string(1100, 'x') + "\n";  // 5: overlong, not one piece taken
  text += "fullscreen = true\n";             // 6
  // Added as a string of one character, because a literal passed as a C string would end at the
  // NUL and lose it.
  text += "scale = 2" + std::string(1, '\0') + "\n";  // 7: a NUL byte
  text += "[sound]\r\n";                     // 8
  text += "volume = 101\r\n";                // 9
  text += "latency = 20\r\n";                // 10
  text += "[extra]\n";                       // 11
  text += "thing = 1\n";                     // 12
  text += "[gamepad]\n";                     // 13
  text += "stick_dead_zone = 95";            // 14, without a line end
  TempFolder folder;
  Settings s;
  EXPECT_EQ(load_text(folder, text, &s), "line 1, line 4, line 5, line 7, line 9, line 12");
  EXPECT_EQ(s.scale, 5);
  EXPECT_EQ(s.fullscreen, 1);
  EXPECT_EQ(s.volume, 100);
  // 20 is the lowest latency allowed and is taken, while the volume of 101 is one too many and
  // leaves the default of 100.
  EXPECT_EQ(s.latency, 20);
  EXPECT_EQ(s.stick_dead_zone, 95);
}

// A NUL byte makes its line one that cannot be taken, wherever it stands (a
// comment, a section, a setting's value, the file's end without a line end); it
// never ends the line early nor joins it to the next, whose numbers stay right.
TEST(SettingsFile, ANulByteSpoilsItsOwnLineOnly) {
  // Built by count, since a literal "\0" would turn into an empty string.
  const std::string NUL(1, '\0');
  const struct {
    std::string text;
    const char* report;
    // The volume that must hold after the load; 100 is the default, for the files where no volume
    // line is taken. A spoiled header does not change the section, so the lines after it belong to
    // the section before, or to none.
    int volume;
  } cases[] = {
      {"[sound]\n; a note" + NUL + "\nvolume = 7\n", "line 2", 7},
      {"[sound]\nvolume = 7" + NUL + "\nvolume = 8\n", "line 2", 8},
      {"[sound]\nvolume = 7\nvolume = 8" + NUL, "line 3", 7},
      {"[sound]\nvolume = 7\n" + NUL, "line 3", 7},
      {"[sound]\nvolume = 7\n" + NUL + "\r\n\nvolume = 9\r\n", "line 3", 9},
      {"[sound]\nvolume = 7\n[window" + NUL + "]\nvolume = 9\n", "line 3", 9},  // still in [sound]
      {"[sound" + NUL + "]\nvolume = 7\n", "line 1, line 2", 100},                // in no section
      {NUL + "[sound]\nvolume = 7\n", "line 1, line 2", 100},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    Settings s;
    EXPECT_EQ(load_text(folder, c.text, &s), c.report) << c.text;
    EXPECT_EQ(s.volume, c.volume) << c.text;
  }
  // Random lines, a NUL put into some of them at random: the report names
  // exactly those, and the last setting without one holds.
  uint32_t seed = 92;
  // The comma makes the step happen first and then returns the reduced value. The low 8 bits are
  // dropped because those of such a generator repeat after a short period. The product wraps at 32
  // bits, which is defined for unsigned values.
  auto next = [&seed](uint32_t below) { return seed = seed * 1103515245u + 12345u, (seed >> 8) % below; };
  for (int file = 0; file < 200; file++) {
    std::string text = "[sound]\n", report;
    int volume = 100;
    int lines = 2 + static_cast<int>(next(12));
    for (int line = 2; line <= lines; line++) {
      int value = static_cast<int>(next(101));
      // Two lines in three are settings, the others comments. A comment holds a volume too, which
      // would show up in the result if it were ever taken.
      std::string body = next(3) ? "volume = " + std::to_string(value) : "; volume = " + std::to_string(value);
      if (next(4) == 0) {
        // The size plus one, so that the NUL can also land after the last character.
        body.insert(next(static_cast<uint32_t>(body.size()) + 1), NUL);
        // The expected report is built next to the text, and a spoiled comment is counted just
        // like a spoiled setting.
        report += (report.empty() ? "line " : ", line ") + std::to_string(line);
      } else if (body[0] != ';') {
        // Values run from 0 to 100 and so are all in range; the last unspoiled setting wins.
        volume = value;
      }
      text += body + (next(4) == 0 ? "\r\n" : "\n");
    }
    // After a CRLF this leaves a lone carriage return at the file's end, which must not spoil the
    // value.
    if (next(2)) text.pop_back();  // the last line without its line feed
    Settings s;
    EXPECT_EQ(load_text(folder, text, &s), report) << file;
    EXPECT_EQ(s.volume, volume) << file;
  }
}

TEST(SettingsFile, AnOverlongLineIsRejectedWholeAndTheNextKeepsItsNumber) {
  // 1023 characters still make one line; 1024 are too many, and whatever the rest holds
  // ("scale = 1" here) is not taken as a line of its own.
  std::string fits = "rom = " + std::string(1023 - 6, 'r');
  // 1015 blanks and the 9 characters of "scale = 1" make 1024, one too many. The setting sits at
  // the very end, so a reader that cut the line into pieces would be caught taking it.
  std::string too_long = "[window]\n" + std::string(1015, ' ') + "scale = 1";
  // The 9 taken off are "[window]" and its line feed.
  ASSERT_EQ(too_long.size() - 9, 1024u);
  TempFolder folder;
  Settings s;
  EXPECT_EQ(load_text(folder, "[files]\n" + fits + "\n" + too_long + "\nfullscreen = on\n", &s),
            "line 4");
  // The line fits, but its 1017 letters do not fit the field: the value is cut to 511 characters
  // and the line is not reported.
  EXPECT_EQ(std::strlen(s.rom), 511u);
  EXPECT_EQ(s.scale, 3);
  EXPECT_EQ(s.fullscreen, 1);
}

TEST(SettingsFile, ReportEndsCutAtItsSize) {
  std::string text = "[window]\n";
  std::string expected;
  // 199 refused lines. Their full report would have 1486 characters of "line N" and 396 of
  // separators, 1882 in all, more than the buffer takes.
  for (int line = 2; line <= 200; line++) {
    text += "bad line\n";
    expected += (expected.empty() ? "" : ", ") + ("line " + std::to_string(line));
  }
  TempFolder folder;
  Settings s;
  std::string report = load_text(folder, text, &s);
  EXPECT_EQ(report.size(), size_t(SETTINGS_REPORT_SIZE - 1));
  // The cut goes by characters and may fall inside a number, so the end is compared with a plain
  // prefix and not entry by entry.
  EXPECT_EQ(report, expected.substr(0, SETTINGS_REPORT_SIZE - 1));
}

TEST(SettingsFile, GarbageLoadsWithoutHarmAndKeepsEveryFieldInRange) {
  // Files of random pieces of real lines and random bytes, from a fixed seed.
  const char* pieces[] = {"[game]", "[keyboard]", "[gamepad]", "[video]", "[window]", "[sound]",
                          "scale", "volume", "latency", "stick_dead_zone", "attack", "menu",
                          "lives", "crt", "rom", "=", ",", " ", "\n", "\r\n", "none", "99",
                          "-1", "5", "a", "lefttrigger", "Keypad ,", "[", "]", ";", "\t"};
  uint32_t seed = 12345;
  // Gives 16 bits from the middle of the state; the callers reduce them further.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  TempFolder folder;
  for (int file = 0; file < 300; file++) {
    std::string text;
    int length = (int)(next() % 3000);
    // The last piece may carry the text a little past the length drawn, which does no harm here.
    while ((int)text.size() < length) {
      if (next() % 4 == 0) {
        // Any byte value can come up, NUL and those above 127 included.
        text += (char)(next() & 0xFF);
      } else {
        text += pieces[next() % (sizeof pieces / sizeof pieces[0])];
      }
    }
    Settings s;
    std::string report = load_text(folder, text, &s);
    EXPECT_LT(report.size(), size_t(SETTINGS_REPORT_SIZE));
    // rfind from position 0 looks only at the start, so this asks whether the report begins with
    // "line ".
    EXPECT_TRUE(report.empty() || report.rfind("line ", 0) == 0);
    // The limits from here on are those the settings accept: a value outside them has to be
    // refused, never stored.
    EXPECT_GE(s.scale, 1);
    EXPECT_LE(s.scale, 8);
    EXPECT_GE(s.volume, 0);
    EXPECT_LE(s.volume, 100);
    EXPECT_GE(s.latency, 20);
    EXPECT_LE(s.latency, 250);
    EXPECT_GE(s.stick_dead_zone, 5);
    EXPECT_LE(s.stick_dead_zone, 95);
    EXPECT_LT(std::strlen(s.rom), size_t(SETTINGS_ROM_SIZE));
    for (const auto& row : s.pads) {
      // Whatever the names in the list were, a binding must end up as one of the known kinds.
      for (const PadBinding& b : row) EXPECT_TRUE(b.kind >= PAD_KIND_NONE && b.kind <= PAD_KIND_AXIS);
    }
    // The top bit is set in the default 0xFB and has to stay set, whichever DIP lines were taken.
    EXPECT_EQ(s.dsw2 & 0x80, 0x80);
  }
}

TEST(SettingsFile, ByteOrderMarkBeforeTheFirstSection) {
  TempFolder folder;
  Settings s;
  EXPECT_EQ(load_text(folder, "\xEF\xBB\xBF[window]\nscale = 6\n", &s), "");
  EXPECT_EQ(s.scale, 6);
}

TEST(SettingsParsers, Booleans) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"true", 1},   {"On", 1},   {"YES", 1},   {"1", 1},    {"false", 0},  {"OFF", 0},
               {"no", 0},     {"0", 0},    {"01", -1},   {"+1", -1},  {"TRUE1", -1}, {"", -1},
               {"y", -1},     {"enabled", -1}};
  // -1 means neither true nor false. The whole word has to match, whatever its case, and "+1" is
  // refused here although the integer settings take a plus sign.
  for (const auto& c : cases) EXPECT_EQ(settings_parse_bool(c.text), c.value) << c.text;
}

TEST(SettingsParsers, IntegersAtTheEndsOfTheirRanges) {
  const struct {
    const char* section;
    const char* key;
    // A pointer to the member, so that one loop can read the field each setting writes to.
    int32_t Settings::*field;
    int32_t minimum, maximum;
  } ranges[] = {{"window", "scale", &Settings::scale, 1, 8},
                {"sound", "volume", &Settings::volume, 0, 100},
                {"sound", "latency", &Settings::latency, 20, 250},
                {"gamepad", "stick_dead_zone", &Settings::stick_dead_zone, 5, 95}};
  for (const auto& r : ranges) {
    // Both ends and their outer neighbours: for scale these are 0, 1, 8 and 9, of which 1 and 8
    // are taken.
    for (int32_t value : {r.minimum - 1, r.minimum, r.maximum, r.maximum + 1}) {
      Settings s = defaults();
      int32_t before = s.*r.field;
      std::string text = std::to_string(value);
      bool inside = value >= r.minimum && value <= r.maximum;
      EXPECT_EQ(settings_apply_line(&s, r.section, r.key, text.c_str()), inside ? 1 : 0)
          << r.key << " " << value;
      // A value out of range is refused and not clamped: scale = 9 leaves 3 and does not become 8.
      EXPECT_EQ(s.*r.field, inside ? value : before) << r.key << " " << value;
    }
  }
  int32_t out = 0;
  // Blanks around the number are skipped, but all that is left must be a decimal number: "7 7" and
  // "0x10" below are refused as a whole.
  EXPECT_EQ(settings_parse_int(" -7\t ", -10, 10, &out), 1);
  EXPECT_EQ(out, -7);
  EXPECT_EQ(settings_parse_int("7 7", 0, 100, &out), 0);
  EXPECT_EQ(settings_parse_int("0x10", 0, 100, &out), 0);
}

TEST(SettingsParsers, SplitListTrimsSkipsAndStopsAtFour) {
  // An array and not a pointer to a literal, since the function takes writable text. Six names are
  // in it, two of them "none" in different case; with room for four, "e" is left out.
  char text[] = " a ,, none,\tb\t, NONE , c,d,e";
  char* items[4];
  ASSERT_EQ(settings_split_list(text, items, 4), 4);
  EXPECT_STREQ(items[0], "a");
  EXPECT_STREQ(items[1], "b");
  EXPECT_STREQ(items[2], "c");
  EXPECT_STREQ(items[3], "d");
}

// What write(f) puts into a file, for the line writers; at most 255 bytes.
template <typename Write>
void written_line(const TempFolder& folder, char (&buffer)[256], Write write) {
  // Opened for writing and reading at once. The rewind below is required between the two
  // directions, and it also flushes what was written.
  FILE* f = std::fopen(folder.file("line.txt").c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  write(f);
  std::rewind(f);
  // fread returns how many bytes it stored, at most 255, so the terminator always lands inside the
  // buffer.
  buffer[std::fread(buffer, 1, sizeof buffer - 1, f)] = 0;
  std::fclose(f);
}

TEST(SettingsParsers, EveryKeySdlNamesIsWrittenAndReadBack) {
  const TempFolder folder("vf-settings-line");
  // Each key line goes through SDL's own name functions both ways.
  int named = 0;
  // Starts at 1 because 0 stands for no key in a binding.
  for (int code = 1; code < SDL_NUM_SCANCODES; code++) {
    const char* name = SDL_GetScancodeName((SDL_Scancode)code);
    // SDL returns an empty name for codes it has no name for, and those could not be read back.
    if (!*name) continue;
    named++;
    // The gap in the third slot checks the packing: Z, code, nothing, code must come back as Z,
    // code, code, nothing.
    int32_t keys[MAX_BINDINGS] = {SDL_SCANCODE_Z, code, 0, code};
    char buffer[256] = {};
    written_line(folder, buffer, [&](FILE* f) { settings_write_key_line(f, "attack", keys); });
    // The first equals sign is the separator. The key whose own name is "=" comes after it and so
    // stays part of the value.
    char* equals = std::strchr(buffer, '=');
    ASSERT_NE(equals, nullptr);
    int32_t back[MAX_BINDINGS];
    ASSERT_EQ(settings_parse_key_list(settings_trim(equals + 1), back), 1) << buffer;
    int32_t same_name = SDL_GetScancodeFromName(name);  // SDL gives a few scancodes one name
    EXPECT_EQ(back[0], SDL_SCANCODE_Z) << buffer;
    EXPECT_EQ(back[1], same_name) << buffer;
    EXPECT_EQ(back[2], same_name) << buffer;
    EXPECT_EQ(back[3], 0) << buffer;
  }
  // Keeps the test from passing with nothing tested, as it would if SDL gave no names at all.
  EXPECT_GT(named, 200);
}

TEST(SettingsParsers, EveryPadButtonAndBothTriggersAreWrittenAndReadBack) {
  const TempFolder folder("vf-settings-line");
  // Room for each button and the two triggers, the only axes that can be bound.
  PadBinding all[SDL_CONTROLLER_BUTTON_MAX + 2];
  int n = 0;
  for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++) all[n++] = {PAD_KIND_BUTTON, b};
  all[n++] = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERLEFT};
  all[n++] = {PAD_KIND_AXIS, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
  for (int i = 0; i < n; i++) {
    // An empty first slot and a button number that does not exist: both are left out of the line,
    // so the two real bindings move to the front.
    PadBinding row[MAX_BINDINGS] = {{PAD_KIND_NONE, 0}, all[i], {PAD_KIND_BUTTON, 99}, all[i]};
    char buffer[256] = {};
    written_line(folder, buffer, [&](FILE* f) { settings_write_pad_line(f, "jump", row); });
    PadBinding back[MAX_BINDINGS];
    ASSERT_EQ(settings_parse_pad_list(settings_trim(std::strchr(buffer, '=') + 1), back), 1)
        << buffer;
    EXPECT_EQ(back[0].kind, all[i].kind) << buffer;
    EXPECT_EQ(back[0].index, all[i].index) << buffer;
    EXPECT_EQ(back[1].index, all[i].index) << buffer;
    EXPECT_EQ(back[2].kind, PAD_KIND_NONE) << buffer;
  }
  PadBinding back[MAX_BINDINGS];
  // One unknown name refuses the whole list, the good "a" before it included. The stick's axes
  // have no name here; left_stick switches them on instead.
  EXPECT_EQ(settings_parse_pad_list("a, leftx", back), 0);
  EXPECT_EQ(settings_parse_pad_list("a, lefty", back), 0);
}

TEST(SettingsDip, DefaultsReadAsTheBoardsFactorySettings) {
  Settings s = defaults();
  // In the order of the rows in DIP_SWITCHES, so a row added or moved there has to be followed
  // here.
  const char* expected[DIP_SWITCH_COUNT] = {"3", "normal", "20k 70k every 70k", "1 coin 1 credit",
                                            "coin a", "on", "off", "upright", "off"};
  ASSERT_EQ(settings_dip_count(), DIP_SWITCH_COUNT);
  for (int row = 0; row < DIP_SWITCH_COUNT; row++) {
    EXPECT_STREQ(settings_dip_value_name(&s, row), expected[row]) << settings_dip_name(row);
  }
  // The first row past the end gets a placeholder name instead of a read beyond the table.
  EXPECT_STREQ(settings_dip_value_name(&s, DIP_SWITCH_COUNT), "?");
}

TEST(SettingsDip, CyclingWrapsAndKeepsTheOtherBits) {
  Settings s = defaults();
  // lives: option 0 ("3") back by one is the last ("7").
  EXPECT_EQ(settings_dip_cycle(&s, 0, -1), 0xF8);
  EXPECT_STREQ(settings_dip_value_name(&s, 0), "7");
  EXPECT_EQ(settings_dip_cycle(&s, 0, 1), 0xFB);
  // Every row visits each option once in a full turn and touches only its own bits.
  for (int row = 0; row < DIP_SWITCH_COUNT; row++) {
    const DipSwitch& dip = DIP_SWITCHES[row];
    Settings t = defaults();
    // As many steps as there are options bring the row back to where it started, which the two
    // checks after the loop rely on.
    for (int step = 1; step <= dip.option_count; step++) {
      uint8_t byte = settings_dip_cycle(&t, row, 1);
      uint8_t before = dip.switch_byte == 1 ? s.dsw1 : s.dsw2;
      // The bits outside the row's mask belong to other switches and must be the same after each
      // step, not only at the end.
      EXPECT_EQ(byte & ~dip.mask, before & ~dip.mask) << dip.name;
      // The byte the row does not live in is compared too, so a step that wrote to the wrong one
      // would be noticed.
      EXPECT_EQ(dip.switch_byte == 1 ? t.dsw2 : t.dsw1, dip.switch_byte == 1 ? s.dsw2 : s.dsw1);
    }
    EXPECT_EQ(t.dsw1, s.dsw1) << dip.name;
    EXPECT_EQ(t.dsw2, s.dsw2) << dip.name;
  }
}

#ifndef _WIN32  // Windows has no full device (/dev/full) to write the temporary file on.
TEST(SettingsWrite, FailureLeavesTheOldFileWholeAndNoTemporary) {
  TempFolder folder;
  std::string path = folder.file("vostrelan.ini");
  write_file(path, "[window]\nscale = 6\n");
  // The temporary file lands on a full disk.
  std::string temporary = path + ".tmp";
  // Every write to /dev/full fails for lack of space. The link has the temporary file's name, so
  // the save opens the device without knowing it.
  ASSERT_EQ(symlink("/dev/full", temporary.c_str()), 0);
  Settings s = defaults();
  EXPECT_STREQ(settings_save(&s, path.c_str()), "it could not be written");
  EXPECT_EQ(read_file(path), "[window]\nscale = 6\n");
  // symlink_status looks at the link itself. A plain exists would follow it and answer for the
  // device behind it.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
  // A folder in the way of the file: the rename fails, the temporary goes.
  std::string blocked = folder.file("blocked.ini");
  std::filesystem::create_directory(blocked);
  // Something inside keeps the folder from being empty, and it is looked for at the end to show
  // that the folder was never cleared away.
  std::filesystem::create_directory(blocked + "/inside");
  EXPECT_STREQ(settings_save(&s, blocked.c_str()), "it could not be written");
  EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));
  // Nowhere to write: a missing file that cannot be made is reported by the load.
  int created = 1;
  // The folders on the way do not exist, so neither the file nor its temporary can be created;
  // created must then be set back to 0.
  std::string nowhere = folder.file("no/such/folder/vostrelan.ini");
  EXPECT_STREQ(settings_load(&s, nowhere.c_str(), &created), "it could not be written");
  EXPECT_EQ(created, 0);
  // A folder named as the file reads as nothing and can never be replaced: said at the load.
  created = 1;
  // Neither the default of 3 nor a value from a file, so the check after the load shows that the
  // failure left the record alone.
  s.scale = 6;
  EXPECT_STREQ(settings_load(&s, blocked.c_str(), &created), "it could not be written");
  EXPECT_EQ(created, 0);
  EXPECT_EQ(s.scale, 6);
  EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
}
#endif

#ifndef _WIN32  // A link looping onto itself needs the right to make links, which Windows gives few.
TEST(SettingsWrite, AFileThatCannotBeOpenedIsNotReplacedByTheDefaults) {
  TempFolder folder;
  std::string path = folder.file("vostrelan.ini");
  // The target is relative and names the link itself, so opening it fails with an error other than
  // a missing file.
  ASSERT_EQ(symlink("vostrelan.ini", path.c_str()), 0);  // a loop: there, but unreadable
  Settings s = defaults();
  int created = 1;
  // The message differs from the one for a failed write: a file that is there but cannot be read
  // must not be treated as missing and written anew.
  EXPECT_STREQ(settings_load(&s, path.c_str(), &created), "it could not be read");
  EXPECT_EQ(created, 0);
  // The rename of a save would have put a regular file in the link's place.
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
}
#endif

}  // namespace

// What is wrong with the refused lines, for the player: the first few lines
// that are no setting, then each setting whose value was refused, by name:
// it keeps its default. Every refused line is still in the numbers' list.
TEST(SettingsFile, TheReportSaysWhatIsWrongWithEachRefusedLine) {
  std::string binary;
  // The length of 9 is given because the bytes hold a NUL. The equals sign among them does not
  // make the line a setting.
  for (int k = 0; k < 20; k++) binary += std::string("\x89PNG\x1A\x00\xFF=\x01", 9) + "\n";
  // report lists the numbers of all refused lines, while why sorts them: lines that are no setting
  // come first, then the settings whose values were refused. Five of the former are named and the
  // rest counted, so 20 such lines give five numbers "and 15 more". In the NUL case the length of
  // 19 ends the text at the NUL, without the line feed.
  struct Case {
    std::string text;
    std::string report, why;
  } cases[] = {
      {"[window]\nscale = 3\n", "", ""},
      {"[window]\nbogus = 1\nscale = 9\n", "line 2, line 3",
       "line 2: not a setting.\nscale (line 3): a value it cannot take, so it keeps its default"},
      {"[window]\nscale = 9\n[sound]\nvolume = loud\n[game]\nlives = 9\n", "line 2, line 4, line 6",
       "scale (line 2), volume (line 4), lives (line 6): values they cannot take, so they keep their defaults"},
      {"scale = 3\nno equals sign\n[keyboard]\nattack = NoSuchKey\nleap = Space\n", "line 1, line 2, line 4, line 5",
       "line 1, line 2, line 5: not a setting.\nattack (line 4): a value it cannot take, so it keeps its default"},
      {std::string("[window]\nscale = 2\0\n", 19), "line 2", "line 2: not a setting"},  // a NUL byte: no text of ours
      {binary,
       "line 1, line 2, line 3, line 4, line 5, line 6, line 7, line 8, line 9, line 10, line 11, line 12, line 13, "
       "line 14, line 15, line 16, line 17, line 18, line 19, line 20",
       "line 1, line 2, line 3, line 4, line 5 and 15 more: not a setting"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    Settings s;
    EXPECT_EQ(load_text(folder, c.text, &s), c.report) << c.text;
    // Read after each load, so it also has to be empty again for a file without a fault.
    EXPECT_EQ(std::string(settings_report_why), c.why) << c.text;
    EXPECT_EQ(s.scale, 3) << c.text;  // taken, or a refused line's setting at its default
    // The file is left as it was: the player's lines are the player's to mend.
    EXPECT_EQ(read_file(folder.file("vostrelan.ini")), c.text);
  }
}

}  // namespace tests::settings_file_test
