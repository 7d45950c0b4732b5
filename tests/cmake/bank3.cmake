# The bank-3 tests build the fixture's program ROM in memory with the fixture
# writer's layout and code-image reader.
foreach(t text_output_test boot_test status_display_test info_screens_test service_mode_test
    hiscore_entry_test service_tests_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
    add_dependencies(${t} make-fixture-romset)
  endif()
endforeach()
# The check of the three readings at 0x5974 decodes them with the translator
# tests' reference interpreter.
if(TARGET service_tests_test)
  target_sources(service_tests_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/translator/ref6809.cpp)
endif()
