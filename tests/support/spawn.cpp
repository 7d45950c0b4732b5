/*
 * The parts of spawning that are the same on every platform, built on spawn_start and
 * spawn_finish. Captured output goes through a temporary file, read once the program has ended.
 */
#include "tests/support/spawn.h"

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

int spawn_wait(const std::vector<std::string>& args, const char* folder, const char* stdout_path,
               const char* stderr_path, const char* stdin_path, bool headless) {
  SpawnedProcess process = spawn_start(args, folder, stdout_path, stderr_path, stdin_path, headless);
  return spawn_finish(&process);
}

std::string program_output(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  std::string text = all.str(), lines;
  // Only a "\r" right before "\n" is dropped: "a\r\r\n" becomes "a\r\n", and a lone "\r" stays.
  for (size_t k = 0; k < text.size(); k++)
    if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) lines += text[k];
  return lines;
}

int spawn_capture(const std::vector<std::string>& args, std::string* out, const char* folder,
                  const char* stderr_path) {
  const TempFolder output("vf-stdout");
  const std::string file = output.file("stdout");
  const int code = spawn_wait(args, folder, file.c_str(), stderr_path);
  *out += program_output(file);
  return code;
}
