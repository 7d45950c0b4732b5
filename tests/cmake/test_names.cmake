# The test headers give no name two meanings, and no suite is named by two
# files with fixtures of their own: each folder's files are one program
# (tests/CMakeLists.txt). A check of the sources, run by the Release build.
if(CMAKE_CROSSCOMPILING OR VF_SANITIZE)
  return()
endif()
add_test(NAME TestSources.NoNameHasTwoMeaningsInOneProgram
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/test_names_test.py ${CMAKE_SOURCE_DIR}/tests)
add_test(NAME TestSources.TheNameCheckFindsPlantedClashes
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/test_names_test.py --self)
