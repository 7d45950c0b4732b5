# The tests of the lost-life, continue, hit and ending routines run on the
# fixture ROM set's tables.
foreach(t lost_life_test player_hit_test endings_test whole_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
# The whole game reads the code image the translator wrote.
if(TARGET whole_game_test)
  add_dependencies(whole_game_test make-fixture-romset)
endif()
