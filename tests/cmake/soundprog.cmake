# The whole sound program runs on the fixture ROM set's sound data
# (tools/make_fixture_romset/layout.cpp) with the translator's code image placed
# beside it, as make-fixture-romset places them.
if(TARGET sound_program_test)
  target_sources(sound_program_test PRIVATE ${fixture_layouts}
    ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/code_image.cpp)
endif()
