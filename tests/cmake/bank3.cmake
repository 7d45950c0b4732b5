# The bank-3 tests build the fixture's program ROM in memory with the fixture
# writer's layout and code-image reader.
foreach(t text_output_test boot_test status_display_test info_screens_test service_mode_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp
      ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/code_image.cpp)
    add_dependencies(${t} make-fixture-romset)
  endif()
endforeach()
