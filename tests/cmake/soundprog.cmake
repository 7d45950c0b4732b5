# The whole sound program runs on the fixture ROM set's sound data
# (the fixture's layout library) with the translator's code image placed
# beside it, as make-fixture-romset places them.
if(TARGET sound_program_test)
  target_link_libraries(sound_program_test PRIVATE vf_fixture_layout)
endif()
