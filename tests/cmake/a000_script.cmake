# The tests of the script stepper, the homing flyer, the launcher, the
# point-placed and the hovering object run on the fixture's ROM data.
foreach(t region_a000_script_test a000_script_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
