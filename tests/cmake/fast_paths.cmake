# The fast-path comparison runs the program on the fixture ROM set it writes.
if(TARGET fast_paths_test AND TARGET make-fixture-romset)
  add_dependencies(fast_paths_test make-fixture-romset)
endif()
