# The test support's window helper (tests/support/sdl_window.cpp) makes SDL windows.
target_link_libraries(vf_testsupport PUBLIC SDL2::SDL2)
# The panels' screenshot test runs the built program and the fixture ROM-set writer.
if(TARGET panel_shot_test)
  add_dependencies(panel_shot_test vostrelan make-fixture-romset)
endif()
