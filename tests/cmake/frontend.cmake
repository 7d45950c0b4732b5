# The whole-program tests run the built program and the fixture ROM-set writer.
if(TARGET program_test)
  add_dependencies(program_test vostrelan)
  if(TARGET make-fixture-romset)
    add_dependencies(program_test make-fixture-romset)
  endif()
endif()
