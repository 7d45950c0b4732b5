# The fixture's areas 1-6 in games on the fixture's program ROM and tables.
if(TARGET areas_game_test)
  target_link_libraries(areas_game_test PRIVATE vf_fixture_layout)
  add_dependencies(areas_game_test make-fixture-romset)
endif()
