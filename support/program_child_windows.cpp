/*
 * Runs a child by starting this same program again. The parent writes the run to a temporary file
 * and passes the file's name behind a flag; the new process finds that flag in
 * program_child_take_hand_off, reads the run back and goes on into program_child_body. The file
 * holds bare values without field names, so write_run and read_run must keep the same order.
 */
#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/update_files.h"
#include "support/program_child.h"

namespace {

// The flag a child started for a run is given, with the file that holds the run.
constexpr const char* HAND_OFF = "--program-child-run";

// The run in a file: each text as its length, a line end and its bytes.
void put_text(std::ostream& to, const std::string& text) { to << text.size() << '\n' << text; }
// Takes exactly one line end after the length, so text that itself begins with blanks or line ends
// comes back whole: "3\n\nab" gives "\nab".
bool get_text(std::istream& from, std::string* text) {
  size_t size = 0;
  if (!(from >> size) || from.get() != '\n') return false;
  text->resize(size);
  return size == 0 || static_cast<bool>(from.read(text->data(), static_cast<std::streamsize>(size)));
}

std::filesystem::path path_of(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

bool write_run(const std::string& path, const ProgramChildRun& run) {
  std::ofstream file(path_of(path), std::ios::binary);
  for (const std::string* text : {&run.folder, &run.out, &run.err, &run.handed}) put_text(file, *text);
  // A setup travels by name, since a pointer means nothing in another process; an empty name
  // stands for none.
  put_text(file, run.setup ? run.setup->name : "");
  put_text(file, std::to_string(run.args.size()));
  for (const std::string& arg : run.args) put_text(file, arg);
  return static_cast<bool>(file.flush());
}

bool read_run(const std::string& path, ProgramChildRun* run) {
  std::ifstream file(path_of(path), std::ios::binary);
  std::string name, count;
  if (!get_text(file, &run->folder) || !get_text(file, &run->out) || !get_text(file, &run->err) ||
      !get_text(file, &run->handed) || !get_text(file, &name) || !get_text(file, &count))
    return false;
  run->setup = name.empty() ? nullptr : program_child_find_setup(name);
  // A name this program does not know fails the read rather than running without its setup.
  if (!name.empty() && !run->setup) return false;
  run->args.resize(std::strtoull(count.c_str(), nullptr, 10));
  for (std::string& arg : run->args)
    if (!get_text(file, &arg)) return false;
  return true;
}

std::string utf8_of(const wchar_t* wide) {
  // The count includes the closing zero: for "ab" n is 3 and the last resize leaves 2. A failed
  // conversion starts from one zero byte and so ends as "".
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 1, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

int program_child_run_in(const ProgramChildRun& run) {
  char self[4096];
  if (!platform_program_path(self, sizeof self)) return -1;
  static std::atomic<unsigned> runs{0};
  std::error_code error;
  // The process id keeps parallel processes apart, and the counter keeps apart the runs of one
  // process.
  const std::u8string name = (std::filesystem::temp_directory_path(error) /
                              ("vf-program-child-" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(runs++) + ".run"))
                                 .generic_u8string();
  const std::string file(name.begin(), name.end());
  if (error || !write_run(file, run)) return -1;
  // The argument array wants writable characters, so both texts are copied into strings that
  // outlive the call.
  std::string flag = HAND_OFF, file_arg = file;
  char* argv[] = {self, flag.data(), file_arg.data(), nullptr};
  std::fflush(nullptr);
  const int code = platform_run_program(self, argv);
  platform_delete_file(file.c_str());
  return code;
}

// The command line is read wide: the run's file may have a name outside the
// code page the C runtime hands main its arguments in.
void program_child_take_hand_off(int argc, char**) {
  // An ordinary start returns from here or from the flag check below, and the caller carries on as
  // usual.
  if (argc != 3) return;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return;
  const bool handed = count == 3 && utf8_of(wide[1]) == HAND_OFF;
  const std::string file = handed ? utf8_of(wide[2]) : "";
  LocalFree(wide);
  if (!handed) return;
  ProgramChildRun run;
  if (!read_run(file, &run)) {
    std::fprintf(stderr, "program child: no run could be read from %s\n", file.c_str());
    // Ends at once, so a child without its run cannot go on as an ordinary start of the program.
    std::_Exit(126);
  }
  program_child_body(run);
}
