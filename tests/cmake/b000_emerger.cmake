# The tests of the emerger, the incoming-weapon test and the roaming shooter
# run on the fixture's ROM data.
foreach(t region_b000_emerger_test region_b000_shooter_test b000_objects_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
