# The attract demo runs on the fixture's program ROM and tables.
if(TARGET attract_demo_test)
  target_link_libraries(attract_demo_test PRIVATE vf_fixture_layout)
  add_dependencies(attract_demo_test make-fixture-romset)
endif()
