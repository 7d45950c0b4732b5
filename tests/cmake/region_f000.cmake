# The routines of 0xEE63-0xFE6C run on the fixture's ROM data (its layout library).
if(TARGET objects_f000_test)
  target_link_libraries(objects_f000_test PRIVATE vf_fixture_layout)
endif()
if(TARGET objects_f000_demo_test)
  target_link_libraries(objects_f000_demo_test PRIVATE vf_fixture_layout)
endif()
