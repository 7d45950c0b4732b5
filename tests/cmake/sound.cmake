# Sound-board, sound-CPU runtime and Z80 translator tests. They run test programs
# translated from tests/sound/programs/*.lst in place of the sound program.
set(sound_dir ${CMAKE_CURRENT_SOURCE_DIR}/sound)

file(GLOB sound_listings CONFIGURE_DEPENDS ${sound_dir}/programs/*.lst)
list(SORT sound_listings)
vf_z80_translate(vf_test_sound_program ${sound_listings} IMAGE_CPP test_sound_image SYMBOLS)

add_library(vf_test_z80_interpreter STATIC ${sound_dir}/interpreter/z80_interpreter.cpp)
target_include_directories(vf_test_z80_interpreter PUBLIC ${CMAKE_SOURCE_DIR})
vf_test_code_optimised(vf_test_z80_interpreter)

file(GLOB sound_tests CONFIGURE_DEPENDS ${sound_dir}/*_test.cpp)
vf_test_code_plain(${sound_tests} ${sound_dir}/sound_test_support.cpp)
foreach(src ${sound_tests})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src} ${sound_dir}/sound_test_support.cpp)
  target_link_libraries(${name} PRIVATE vf_testsupport vf_test_z80_interpreter
    -Wl,--start-group ${VF_PROGRAM_LIBS} vf_translation_main vf_test_sound_program -Wl,--end-group
    SDL2::SDL2 Threads::Threads GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()

# The translator and the fixture writer are tools of the build machine: a
# cross build's tests leave them to the native build's. The translator is a
# Python script, which the sanitizer build has nothing to add to: the Release
# build runs its tests.
if(NOT CMAKE_CROSSCOMPILING)
if(NOT VF_SANITIZE)
  add_test(NAME z80_translate_listing_tests
    COMMAND ${VF_PYTHON} ${CMAKE_SOURCE_DIR}/tools/z80_translate/test_z80_translate.py)
endif()

# make-fixture-romset places the sound program's known bytes into the fixture
# ROM set, beside the fixture's own sound data. (The test programs' image is not
# a sound ROM of the fixture: it lies over the sound program's tables.)
foreach(code ${CMAKE_BINARY_DIR}/generated/sound_code.txt)
  get_filename_component(code_name ${code} NAME_WE)
  add_test(NAME z80_${code_name}_fits_the_fixture_romset
    COMMAND sh -c "d=$(mktemp -d) && \"$1\" \"$d\" \"$2\"; r=$?; rm -rf \"$d\"; exit $r" sh
      $<TARGET_FILE:make-fixture-romset> ${code})
endforeach()
endif()
