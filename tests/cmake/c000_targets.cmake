# The game that clears area 0 runs on the fixture's program ROM and tables.
if(TARGET area_clear_game_test)
  target_link_libraries(area_clear_game_test PRIVATE vf_fixture_layout)
  add_dependencies(area_clear_game_test make-fixture-romset)
endif()
