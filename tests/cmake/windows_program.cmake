# The Windows program is one file: it imports no library but Windows' own.
# The build machine's MinGW objdump reads the cross-built program (no Wine).
if(NOT WIN32)
  return()
endif()
add_test(NAME WindowsProgram.ImportsOnlyWindowsOwnLibraries
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/system_libraries_test.py ${CMAKE_OBJDUMP} $<TARGET_FILE:vostrelan>)
