// The host's instruction-set paths the board's fast code runs on in a test.
// The program picks them by the processor it starts on, so a test that
// compares fast paths with plain ones runs once per level: the portable paths
// alone, the AVX2 paths, and those with AVX-512's masked stores too; a level
// the host lacks is skipped, saying so. Each family of paths (the video
// layers, the FM half's gathers and held samples, the SSG half's held ticks,
// the sound mix) has its own switch; a level sets them all.
#pragma once

#include <string>

enum HostPaths { HOST_PATHS_PORTABLE, HOST_PATHS_AVX2, HOST_PATHS_AVX512 };

// Every family forced to the level (the FM half's gathers, which the program
// leaves off, on from AVX2); nullptr, or the instruction set the host lacks
// for the level (its paths then left as the program picks them).
const char* host_paths_force(HostPaths level);
// The paths the program picks for itself.
void host_paths_default();
// "portable", "avx2" or "avx512", for test names.
std::string host_paths_name(HostPaths level);
