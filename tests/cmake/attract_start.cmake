# Games started from each attract screen: the fixture set written with the
# translator's code image, loaded by the real loader, run in process.
if(TARGET attract_start_game_test)
  target_link_libraries(attract_start_game_test PRIVATE vf_fixture_layout)
  add_dependencies(attract_start_game_test make-fixture-romset)
endif()
