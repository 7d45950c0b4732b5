# The swooping flyer's tests run on the fixture's ROM data.
if(TARGET flyer_test)
  target_link_libraries(flyer_test PRIVATE vf_fixture_layout)
endif()
