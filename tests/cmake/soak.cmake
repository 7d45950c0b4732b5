# A short soak (tools/soak): the random player in every area of both loops and
# through the scenes it seldom reaches, in both modes, a case for each mode and
# area (and one for the scenes) so that ctest runs them side by side. A case
# fails on a fault of either CPU, a hang, a checkpoint whose fast and plain
# paths part, or a script that the program does not play back to the same
# finding. The sanitizer build runs some 20 times slower, so its cases play
# fewer frames.
# The soak is a tool of the development machine: a build without it (the
# Windows one) has no cases.
if(NOT TARGET vostrelan-soak)
  return()
endif()
if(VF_SANITIZE)
  set(VF_SOAK_FRAMES 20000)
  set(VF_SOAK_CHECKPOINT_FRAMES 120)
else()
  set(VF_SOAK_FRAMES 100000)
  set(VF_SOAK_CHECKPOINT_FRAMES 300)
endif()
foreach(mode mame board)
  foreach(area RANGE 1 7)
    add_test(NAME Soak.${mode}_area${area}
      COMMAND vostrelan-soak --modes ${mode} --loops 1,2 --areas ${area} --scenes none --seed ${area}
        --frames ${VF_SOAK_FRAMES} --checkpoints 2 --checkpoint-frames ${VF_SOAK_CHECKPOINT_FRAMES})
  endforeach()
  add_test(NAME Soak.${mode}_scenes
    COMMAND vostrelan-soak --modes ${mode} --areas none --seed 8
      --frames ${VF_SOAK_FRAMES} --checkpoints 2 --checkpoint-frames ${VF_SOAK_CHECKPOINT_FRAMES})
endforeach()
# Among the longest cases: started first (tests/CMakeLists.txt says why).
set_tests_properties(Soak.mame_scenes Soak.board_scenes PROPERTIES COST 500)
foreach(mode mame board)
  foreach(area RANGE 1 7)
    set_tests_properties(Soak.${mode}_area${area} PROPERTIES COST 500)
  endforeach()
endforeach()

# What the soak is there to find, planted, must be found in both modes: a
# fixture set with a fault of the main CPU, of the sound CPU, a boot that never
# takes an interrupt, a main program that never comes back to its command loop
# (plant-fixture-romset), a checkpoint's fast run knocked off course and a
# frame that never comes (the soak's own test switches). Each gives its exit
# code, its finding in the report, and a script the program plays back to the
# same finding (tests/scripts/soak_planted.cmake).
add_executable(plant-fixture-romset ${CMAKE_SOURCE_DIR}/tests/programs/plant_fixture_romset.cpp)
target_link_libraries(plant-fixture-romset PRIVATE vf_fixture_writer)
foreach(mode mame board)
  foreach(plant main-fault sound-fault no-interrupt main-stuck difference stall)
    add_test(NAME Soak.finds_${plant}_${mode}
      COMMAND ${CMAKE_COMMAND} -DSOAK=$<TARGET_FILE:vostrelan-soak> -DPLANT_TOOL=$<TARGET_FILE:plant-fixture-romset>
        -DFIXTURE_TOOL=$<TARGET_FILE:make-fixture-romset> -DPLANT=${plant} -DMODE=${mode}
        -DSANITIZE=${VF_SANITIZE} -P ${CMAKE_SOURCE_DIR}/tests/scripts/soak_planted.cmake)
  endforeach()
endforeach()

# The hang watch alone, on interrupts and queue pointers set by the test.
if(TARGET vostrelan-soak)
  add_executable(soak_hang_test ${CMAKE_SOURCE_DIR}/tests/soak/soak_hang_test.cpp ${CMAKE_SOURCE_DIR}/tools/soak/soak_hang.cpp)
  vf_test_code_plain(${CMAKE_SOURCE_DIR}/tests/soak/soak_hang_test.cpp)
  target_include_directories(soak_hang_test PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated/main)
  target_link_libraries(soak_hang_test PRIVATE vf_board GTest::gtest_main)
  # ram_map.h is written with the translation.
  add_dependencies(soak_hang_test vf_translation_main)
  gtest_discover_tests(soak_hang_test DISCOVERY_TIMEOUT 60)
endif()
