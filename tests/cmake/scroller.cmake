# The scroller's tests run on the fixture ROM set's tables (every region's
# block list).
if(TARGET scroller_test)
  target_sources(scroller_test PRIVATE ${fixture_layouts})
endif()
