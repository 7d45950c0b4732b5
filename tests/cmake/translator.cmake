# Tests of the 6809 translator.
# translator_diff_test: the instruction forms and the RAM routine, translated
# from test listings and run beside the reference interpreter on a flat memory
# (the test brings its own minimal runtime).
vf_translate_main(vf_translation_forms STANDALONE
  OUT ${CMAKE_BINARY_DIR}/generated/forms
  IMAGE ${CMAKE_BINARY_DIR}/generated/forms_code.txt
  LISTINGS ${CMAKE_SOURCE_DIR}/tests/translator/forms.lst ${CMAKE_SOURCE_DIR}/tests/translator/ram_routine.lst
    ${CMAKE_SOURCE_DIR}/tests/translator/interleaved.lst)
add_executable(translator_diff_test
  ${CMAKE_SOURCE_DIR}/tests/translator/diff_test.cpp ${CMAKE_SOURCE_DIR}/tests/translator/ref6809.cpp)
target_link_libraries(translator_diff_test PRIVATE vf_translation_forms GTest::gtest_main)
target_compile_definitions(translator_diff_test PRIVATE VF_FORMS_IMAGE="${CMAKE_BINARY_DIR}/generated/forms_code.txt")
gtest_discover_tests(translator_diff_test DISCOVERY_TIMEOUT 60)

# translator_listing_test: runs the translator on good and wrong listings. The
# translator is a tool of the build machine: a cross build runs it, never tests it.
if(NOT CMAKE_CROSSCOMPILING)
add_executable(translator_listing_test ${CMAKE_SOURCE_DIR}/tests/translator/listing_test.cpp)
target_link_libraries(translator_listing_test PRIVATE vf_testsupport GTest::gtest_main)
target_compile_definitions(translator_listing_test PRIVATE
  VF_TRANSLATOR="$<TARGET_FILE:m6809_translate>" VF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(translator_listing_test m6809_translate)
gtest_discover_tests(translator_listing_test DISCOVERY_TIMEOUT 60)
endif()

# translator_cycles_test: instruction forms run through the real runtime and bus,
# their accesses recorded by the bus observer.
# A test listing translated on its own and run with the real runtime and bus.
function(vf_translator_runtime_test test source name listing)
  vf_translate_main(vf_translation_${name}
    OUT ${CMAKE_BINARY_DIR}/generated/${name}
    IMAGE ${CMAKE_BINARY_DIR}/generated/${name}_code.txt
    LISTINGS ${CMAKE_SOURCE_DIR}/tests/translator/${listing})
  add_executable(${test} ${CMAKE_SOURCE_DIR}/tests/translator/${source})
  target_link_libraries(${test} PRIVATE vf_testsupport
    -Wl,--start-group ${VF_PROGRAM_LIBS} vf_translation_${name} vf_translation_sound -Wl,--end-group
    SDL2::SDL2 Threads::Threads GTest::gtest_main)
  set_target_properties(${test} PROPERTIES CROSSCOMPILING_EMULATOR "${vf_test_runner}")
  gtest_discover_tests(${test} DISCOVERY_TIMEOUT 60)
endfunction()

vf_translator_runtime_test(translator_cycles_test cycles_test.cpp cycle_forms cycle_forms.lst)

# The fixture ROM-set writer takes the code image of the real listings (the two
# tools agree on its format and on the bytes both place).
if(NOT CMAKE_CROSSCOMPILING)
add_test(NAME translator_code_image_fits_the_fixture_romset
  COMMAND sh -c "d=$(mktemp -d) && \"$1\" \"$d\" \"$2\"; r=$?; rm -rf \"$d\"; exit $r" sh
    $<TARGET_FILE:make-fixture-romset> ${CMAKE_BINARY_DIR}/generated/main_code.txt)
endif()

# translator_direct_calls_test: calls from routine to routine made without the
# dispatcher, against the plain paths, through the real runtime and bus.
vf_translator_runtime_test(translator_direct_calls_test direct_calls_test.cpp direct_calls direct_calls.lst)
