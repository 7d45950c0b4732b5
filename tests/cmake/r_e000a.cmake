# The update sequence's tests build the fixture's program ROM as make-fixture-romset does.
foreach(t update_sequence_test demo_spawning_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
    add_dependencies(${t} make-fixture-romset)
  endif()
endforeach()
