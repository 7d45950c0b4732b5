# The whole-program game runs on the fixture ROM set's files, in process and
# in the front end (replay and state).
if(TARGET whole_program_game_test)
  target_link_libraries(whole_program_game_test PRIVATE vf_fixture_layout)
  add_dependencies(whole_program_game_test make-fixture-romset)
endif()
