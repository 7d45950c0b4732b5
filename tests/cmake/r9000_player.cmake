# The tests of the player's logic, the thrown weapons and the mover run on the
# fixture ROM set's tables (the fixture's layout library).
foreach(t player_ground_test player_air_test weapon_slots_test player_frames_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
