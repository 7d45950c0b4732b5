# The test support's window helper (tests/support/sdl_window.cpp) makes SDL windows.
target_link_libraries(vf_testsupport PUBLIC SDL2::SDL2)
