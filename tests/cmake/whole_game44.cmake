# The whole-program game runs on the fixture ROM set's tables in process, then
# the front end plays it again from the fixture set's files (replay and state).
if(TARGET whole_program_game_test)
  target_link_libraries(whole_program_game_test PRIVATE vf_fixture_layout)
  add_dependencies(whole_program_game_test make-fixture-romset)
endif()
