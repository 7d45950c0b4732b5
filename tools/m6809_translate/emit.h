// The C++ writer: turns an assembled program into native routines (one .cpp per
// listing), their declarations, the entry table with the RAM-check table, and
// the code image. Only text is made here; what each instruction means comes
// from the instruction table (isa.h).
#pragma once
#include <string>

#include "listing.h"

// Writes <dir>/<listing name>.cpp for every listing, <dir>/main_routines.h,
// <dir>/main_entries.cpp and <dir>/main_map.txt. Returns 0, or 1 with a message.
int emit_cpp(const Program& program, const std::string& dir, std::string* error);

// Writes the code image (format in docs/listing-format.md). Returns 0, or 1 with a message.
int emit_image(const Program& program, const std::string& path, std::string* error);
