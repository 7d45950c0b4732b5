# The scroller's tests run on the fixture ROM set's tables.
if(TARGET scroller_test)
  target_link_libraries(scroller_test PRIVATE vf_fixture_layout)
endif()
