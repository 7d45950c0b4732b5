# The menu's whole-program tests run the built program on the fixture ROM set.
if(TARGET menu_program_test)
  add_dependencies(menu_program_test vostrelan make-fixture-romset)
endif()
