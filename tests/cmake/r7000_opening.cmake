# The opening scene runs as the whole program on the fixture's program ROM.
if(TARGET opening_scene_test)
  target_link_libraries(opening_scene_test PRIVATE vf_fixture_layout)
endif()
