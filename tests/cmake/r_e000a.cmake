# The update sequence's tests build the fixture's program ROM as make-fixture-romset does.
if(TARGET update_sequence_test)
  target_link_libraries(update_sequence_test PRIVATE vf_fixture_layout)
  add_dependencies(update_sequence_test make-fixture-romset)
endif()
