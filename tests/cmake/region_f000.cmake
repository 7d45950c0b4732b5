# The routines of 0xEE63-0xFE6C run on the fixture's ROM data.
if(TARGET objects_f000_test)
  target_sources(objects_f000_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp)
endif()
# The fixture's tables of 0xF000-0xFE6C (layout_r_f000.cpp) go with its layout
# into every test that builds layout.cpp in, once all test files are read.
function(vf_add_fixture_layout_r_f000)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(sources ${t} SOURCES)
    if(sources AND "${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp" IN_LIST sources)
      target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout_r_f000.cpp)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL vf_add_fixture_layout_r_f000)
