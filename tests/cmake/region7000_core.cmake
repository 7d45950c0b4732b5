# The region's own tests build the fixture's program ROM as make-fixture-romset does.
foreach(t region7000_sound_test region7000_objects_test region7000_scroll_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
    add_dependencies(${t} make-fixture-romset)
  endif()
endforeach()
