# The demo's pictures: the fixture set written with the translator's code
# image, loaded by the real loader, run in process.
if(TARGET demo_shots_test)
  target_link_libraries(demo_shots_test PRIVATE vf_fixture_layout)
  add_dependencies(demo_shots_test make-fixture-romset)
endif()
