# The carrier's and the wave family's tests run on the fixture's ROM data; the
# game test on the fixture's program ROM as well.
foreach(t region_a000_objects_test a000_objects_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
# The U-turn's whole-program game writes the fixture ROM set first.
if(TARGET carrier_u_turn_game_test AND TARGET make-fixture-romset)
  add_dependencies(carrier_u_turn_game_test make-fixture-romset)
endif()
