# The whole-program practice tests write the fixture ROM set first.
if(TARGET practice_program_test AND TARGET make-fixture-romset)
  add_dependencies(practice_program_test make-fixture-romset)
endif()
