# The region 0x7000 flow tests run on the fixture ROM set's tables.
if(TARGET region7000_flow_test)
  target_link_libraries(region7000_flow_test PRIVATE vf_fixture_layout)
endif()
