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
# The reference interpreter beside it stays optimised: it runs every form.
vf_test_code_plain(${CMAKE_SOURCE_DIR}/tests/translator/diff_test.cpp)
target_compile_definitions(translator_diff_test PRIVATE VF_FORMS_IMAGE="${CMAKE_BINARY_DIR}/generated/forms_code.txt")
gtest_discover_tests(translator_diff_test DISCOVERY_TIMEOUT 60)

# translator_listing_test: runs the translator on good and wrong listings. The
# translator is a tool of the build machine: a cross build runs it, never tests it.
if(NOT CMAKE_CROSSCOMPILING)
add_executable(translator_listing_test ${CMAKE_SOURCE_DIR}/tests/translator/listing_test.cpp)
vf_test_code_plain(${CMAKE_SOURCE_DIR}/tests/translator/listing_test.cpp)
target_link_libraries(translator_listing_test PRIVATE vf_testsupport GTest::gtest_main)
target_compile_definitions(translator_listing_test PRIVATE
  VF_TRANSLATOR="$<TARGET_FILE:m6809_translate>" VF_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(translator_listing_test m6809_translate)
gtest_discover_tests(translator_listing_test DISCOVERY_TIMEOUT 60)
endif()

# translator_cycles_test: instruction forms run through the real runtime and bus,
# their accesses recorded by the bus observer.
# A test listing translated on its own and run with the real runtime and bus.
# Listings are named in tests/translator or by their whole path.
function(vf_translator_runtime_test test source name)
  set(listings)
  foreach(l ${ARGN})
    if(NOT IS_ABSOLUTE ${l})
      set(l ${CMAKE_SOURCE_DIR}/tests/translator/${l})
    endif()
    list(APPEND listings ${l})
  endforeach()
  vf_translate_main(vf_translation_${name}
    OUT ${CMAKE_BINARY_DIR}/generated/${name}
    IMAGE ${CMAKE_BINARY_DIR}/generated/${name}_code.txt
    LISTINGS ${listings})
  add_executable(${test} ${CMAKE_SOURCE_DIR}/tests/translator/${source})
  vf_test_code_plain(${CMAKE_SOURCE_DIR}/tests/translator/${source})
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

# translator_sequences_test: routines ended in every way a routine can end
# (run_endings.lst), and random instruction sequences written by
# m6809_sequences, each run with the fast paths on and off, traced and not.
# The sequences change with each configure (the seed is printed there and by
# the test); -DVF_SEQUENCE_SEED=N writes a given batch again, and
# -DVF_SEQUENCE_COUNT=N sets how many (at most 150). The test's own states per
# sequence come from VF_SEQUENCE_STATE_SEED and VF_SEQUENCE_STATES.
if(DEFINED VF_SEQUENCE_SEED)
  set(vf_sequence_seed ${VF_SEQUENCE_SEED})
else()
  string(TIMESTAMP vf_sequence_seed "%s" UTC)
endif()
# The sanitizer and Wine suites run fewer: their runs are slower.
if(VF_SANITIZE OR CMAKE_CROSSCOMPILING)
  set(vf_sequence_states 25)
  set(vf_sequence_default_count 40)
else()
  set(vf_sequence_states 40)
  set(vf_sequence_default_count 100)
endif()
if(NOT DEFINED VF_SEQUENCE_COUNT)
  set(VF_SEQUENCE_COUNT ${vf_sequence_default_count})
endif()
message(STATUS "Random 6809 sequences: ${VF_SEQUENCE_COUNT} from seed ${vf_sequence_seed} (-DVF_SEQUENCE_SEED=${vf_sequence_seed} writes them again)")
set(vf_sequences_dir ${CMAKE_BINARY_DIR}/generated/sequences_listing)
set(vf_sequence_listings)
foreach(f RANGE 3)
  list(APPEND vf_sequence_listings ${vf_sequences_dir}/sequences_${f}.lst)
endforeach()
add_custom_command(
  OUTPUT ${vf_sequence_listings} ${vf_sequences_dir}/sequences.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${vf_sequences_dir}
  COMMAND m6809_sequences --seed ${vf_sequence_seed} --count ${VF_SEQUENCE_COUNT} --files 4
    --listing ${vf_sequences_dir}/sequences --header ${vf_sequences_dir}/sequences.h
  DEPENDS m6809_sequences
  COMMENT "Writing random 6809 sequences from seed ${vf_sequence_seed}"
  VERBATIM)
vf_translator_runtime_test(translator_sequences_test sequences_test.cpp sequences
  run_endings.lst ${vf_sequence_listings})
target_include_directories(translator_sequences_test PRIVATE ${vf_sequences_dir})
target_compile_definitions(translator_sequences_test PRIVATE
  VF_SEQUENCES_IMAGE="${CMAKE_BINARY_DIR}/generated/sequences_code.txt" VF_SEQUENCE_STATES=${vf_sequence_states})
