# The whole-program replay, state and practice tests write the fixture ROM set first.
if(TARGET timemachine_program_test AND TARGET make-fixture-romset)
  add_dependencies(timemachine_program_test make-fixture-romset)
endif()
