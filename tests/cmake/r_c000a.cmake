# The 0xC000 object routines' tests run on the fixture's ROM data.
foreach(t region_c000_objects_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
