# The region 0x7000 flow tests run on the fixture ROM set's tables.
if(TARGET region7000_flow_test)
  target_sources(region7000_flow_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp)
endif()

# layout.cpp registers the block lists that the regions keep in layout_*.cpp:
# every target built with it gets them, once all targets exist.
function(vf_add_fixture_block_lists)
  file(GLOB lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout_*.cpp)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    if(srcs MATCHES "make_fixture_romset/layout\\.cpp")
      target_sources(${t} PRIVATE ${lists})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL vf_add_fixture_block_lists)
