# One game played through the fixture's areas to the ending, in process.
if(TARGET playthrough_game_test)
  target_link_libraries(playthrough_game_test PRIVATE vf_fixture_layout)
  add_dependencies(playthrough_game_test make-fixture-romset)
endif()
