# libFuzzer target for loading save states, built with clang when it is there
# and run for a bounded time as a test. Line tables are all a finding's stack
# needs (the full debug information made this one compile a fifth slower); the
# check of each pointer step for wrapping round the address space was two
# fifths of the FM chips' file alone, whose reads are still checked for their
# bounds.
find_program(VF_CLANGXX clang++)
# (A cross build leaves it to the native build: it is built for the build machine.)
if(VF_CLANGXX AND NOT VF_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  file(GLOB board_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/board/*.cpp)
  # The board reads files through the platform's calls.
  list(APPEND board_srcs ${CMAKE_SOURCE_DIR}/platform/platform.cpp ${CMAKE_SOURCE_DIR}/platform/platform_posix.cpp
       ${CMAKE_SOURCE_DIR}/platform/file_info_posix.cpp ${CMAKE_SOURCE_DIR}/platform/path_parts.cpp)
  set(fuzzer ${CMAKE_BINARY_DIR}/bin/savestate_fuzz)
  add_custom_command(OUTPUT ${fuzzer}
    COMMAND ${VF_CLANGXX} -std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined
            -fno-sanitize=pointer-overflow -fno-sanitize-recover=undefined -I${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/tests/fuzz/savestate_fuzz.cpp ${board_srcs} -o ${fuzzer}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/savestate_fuzz.cpp ${board_srcs}
    COMMENT "Building the save-state fuzzer with clang")
  add_custom_target(savestate_fuzz ALL DEPENDS ${fuzzer})
  # Bounded: 20 seconds in all, 5 seconds at most for one input (a hang fails).
  add_test(NAME savestate_fuzz
    COMMAND ${fuzzer} -max_total_time=20 -timeout=5 -rss_limit_mb=2048 -print_final_stats=0)
endif()
