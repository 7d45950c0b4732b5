# The object helpers' tests run on the fixture's ROM data.
foreach(t object_helpers_test player_frame_test object_loops_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
