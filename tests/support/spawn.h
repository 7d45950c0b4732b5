// Runs another program without a shell and waits for it: the test's way to call
// the fixture writer, zip, ffmpeg and the program itself.
#pragma once
#include <string>
#include <vector>

// Runs args[0] (searched on PATH) with the arguments as they are, in `folder`
// when one is given, with stdout and stderr into the files and stdin from its
// file when given (else inherited); returns the exit code, or -1 when it could
// not be run or did not exit.
int spawn_wait(const std::vector<std::string>& args, const char* folder = nullptr,
               const char* stdout_path = nullptr, const char* stderr_path = nullptr,
               const char* stdin_path = nullptr);
