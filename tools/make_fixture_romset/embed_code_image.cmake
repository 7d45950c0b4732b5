# cmake -DIN=<code image> -DOUT=<file.cpp> -P embed_code_image.cmake
# Writes the code image's text as the C++ array make-fixture-romset places
# when it is given no code image of its own.
if(NOT EXISTS "${IN}")
  message(FATAL_ERROR "make-fixture-romset: no code image at ${IN}; the main program's translation writes it")
endif()
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REPEAT "[0-9a-f]" 64 line)  # 32 bytes a line
string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUT}.new" "// Generated from ${IN} by embed_code_image.cmake.
#include <cstddef>

extern const unsigned char fixture_built_in_code_image[];
extern const size_t fixture_built_in_code_image_size;
const unsigned char fixture_built_in_code_image[] = {
${bytes}0};
const size_t fixture_built_in_code_image_size = ${size};
")
file(RENAME "${OUT}.new" "${OUT}")
