# The tests of the region 0x6000 routines run them on the fixture ROM set's
# own tables (tools/make_fixture_romset/layout.cpp), the one place they live.
foreach(t region6000_startup_test region6000_frame_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp)
  endif()
endforeach()
