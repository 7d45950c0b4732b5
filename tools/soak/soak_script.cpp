#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "board/board.h"
#include "frontend/app.h"
#include "services/pace.h"
#include "support/program_child.h"
#include "tools/soak/soak.h"

std::string soak_rom_folder;

namespace {

// Frames the playback runs past the last frame of the log: the fault comes in
// the frame after the last frame callback the soak saw.
constexpr uint64_t PLAYBACK_FRAMES_PAST = 10;
constexpr int MAIN_FAULT_EXIT = 3;
// The playback's exit code when the soak's hang check saw a hang in it.
constexpr int HANG_SHOWN_EXIT = 86;

std::mutex log_mutex;  // the watchdog writes the log from its own thread
std::vector<SoakLine> log_lines;
uint8_t log_dsw1 = 0xFF, log_dsw2 = 0xFF;
int scripts_written = 0;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const char* mode_name(int32_t accuracy) { return accuracy == ACCURACY_BOARD ? "board" : "mame"; }

// The playback's frames run unpaced: a script thousands of frames long is
// checked in seconds. The soak's hang check watches the program's own frames
// and interrupts, and ends the child when it sees a hang: the program itself
// has none, and would run on to its --frames.
SoakHangWatch child_watch;
uint64_t child_frame = 0;
M6809Ops program_ops;

void child_on_frame(uint64_t frame) {
  child_frame = frame;
  char what[160];
  if (soak_hang_check(&child_watch, frame, soak_options.hang_frames, what, sizeof what)) {
    std::fprintf(stderr, "vostrelan-soak playback: %s\n", what);
    std::fflush(nullptr);
    _exit(HANG_SHOWN_EXIT);
  }
  program_ops.on_frame(frame);
}

void child_on_irq(uint16_t pc, uint64_t cycle) {
  soak_hang_irq(&child_watch, pc, child_frame);
  program_ops.on_irq(pc, cycle);
}

void in_child(const std::string&) {
  pace_clock = PaceClock{program_child_racing_counter, program_child_racing_frequency, program_child_no_delay};
  soak_hang_start(&child_watch, 0);
  program_ops = ops;
  ops.on_frame = child_on_frame;
  ops.on_irq = child_on_irq;
}
const ProgramChildSetup* const playback_setup = program_child_setup("soak-playback", in_child);

}  // namespace

void soak_log_start(uint8_t dsw1, uint8_t dsw2) {
  std::lock_guard<std::mutex> hold(log_mutex);
  log_lines.clear();
  log_dsw1 = dsw1;
  log_dsw2 = dsw2;
}

void soak_log_line(uint64_t frame, const char* name, uint8_t value) {
  SoakLine line{frame, {}, value};
  std::snprintf(line.name, sizeof line.name, "%s", name);
  std::lock_guard<std::mutex> hold(log_mutex);
  log_lines.push_back(line);
}

size_t soak_log_mark() {
  std::lock_guard<std::mutex> hold(log_mutex);
  return log_lines.size();
}

void soak_log_rewind(size_t mark) {
  std::lock_guard<std::mutex> hold(log_mutex);
  if (mark < log_lines.size()) log_lines.resize(mark);
}

void soak_log_ram(uint64_t frame, uint16_t address, uint8_t value) {
  char name[8];
  std::snprintf(name, sizeof name, "m%04x", address);
  soak_log_line(frame, name, value);
}

std::string soak_write_script(const char* what, int32_t accuracy, uint64_t last_frame) {
  std::lock_guard<std::mutex> hold(log_mutex);
  char name[64];
  std::snprintf(name, sizeof name, "script-%03d-%s.txt", ++scripts_written, mode_name(accuracy));
  const std::string path = soak_options.out + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  std::fprintf(f, "# vostrelan-soak: %s\n# %s mode, seed %" PRIu64 ", the last frame seen %" PRIu64 "\n", what,
               mode_name(accuracy), soak_options.seed, last_frame);
  std::fprintf(f, "# vostrelan '%s' --accuracy %s --inputs %s --frames %" PRIu64 " --hidden\n",
               soak_rom_folder.c_str(), mode_name(accuracy), name, last_frame + PLAYBACK_FRAMES_PAST);
  std::fprintf(f, "0 dsw1 %02x\n0 dsw2 %02x\n", log_dsw1, log_dsw2);
  for (const SoakLine& line : log_lines)
    std::fprintf(f, "%" PRIu64 " %s %02x\n", line.frame, line.name, line.value);
  return std::fclose(f) == 0 ? path : "";
}

int soak_verify_script(const SoakPlayback& p) {
  const std::string folder = p.script + ".playback";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string out = folder + "/stdout", err = folder + "/stderr";
  char frames[32];
  std::snprintf(frames, sizeof frames, "%" PRIu64, p.last_frame + PLAYBACK_FRAMES_PAST);
  const int code = program_child_run_in({folder, out, err,
                                         {"--settings", folder + "/vostrelan.ini", "--hidden", "--accuracy",
                                          mode_name(p.accuracy), "--inputs", p.script, "--frames", frames,
                                          soak_rom_folder},
                                         playback_setup, ""});
  const std::string said = read_file(err);
  const int wanted_exit = p.kind == SOAK_MAIN_FAULT ? MAIN_FAULT_EXIT : p.kind == SOAK_HANG ? HANG_SHOWN_EXIT : -1;
  const bool seen = said.find(p.expect) != std::string::npos && (wanted_exit < 0 || code == wanted_exit);
  if (!seen)
    soak_say("  the playback (exit %d) did not say \"%s\"%s: see %s\n", code, p.expect.c_str(),
             wanted_exit < 0 ? "" : (" with exit " + std::to_string(wanted_exit)).c_str(), err.c_str());
  return seen;
}
