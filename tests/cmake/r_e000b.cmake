# The object routines of 0xE001-0xE897 run on the fixture's tables.
if(TARGET region_e000_objects_test)
  target_link_libraries(region_e000_objects_test PRIVATE vf_fixture_layout)
endif()
