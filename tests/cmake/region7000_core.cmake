# The tables of region 0x7000's object side live in a layout file of their own,
# registered in layout.cpp: every target that builds layout.cpp needs it too.
# Deferred to the end of this folder, so that the targets of every other
# tests/cmake file are seen.
function(vf_add_r7000_core_layout)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    if(srcs MATCHES "make_fixture_romset/layout\\.cpp")
      target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout_r7000_core.cpp)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL vf_add_r7000_core_layout)

# The region's own tests build the fixture's program ROM as make-fixture-romset does.
foreach(t region7000_sound_test region7000_objects_test region7000_scroll_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp
      ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/code_image.cpp)
    add_dependencies(${t} make-fixture-romset)
  endif()
endforeach()
