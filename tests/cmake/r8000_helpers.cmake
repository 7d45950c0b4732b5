# The object helpers' fixture tables live in a file of their own beside
# layout.cpp, which names them: every test that builds the fixture's layout
# links them too. Deferred to the end of this directory, so that the targets of
# every other file here have their sources.
function(vf_link_r8000_helpers_layout)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    if(srcs AND "${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp" IN_LIST srcs)
      target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout_r8000_helpers.cpp)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL vf_link_r8000_helpers_layout)

# The object helpers' tests run on the fixture's ROM data.
foreach(t object_helpers_test player_frame_test object_loops_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp)
  endif()
endforeach()
