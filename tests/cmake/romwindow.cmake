# The drop window's tests drop the fixture set that make-fixture-romset writes.
if(TARGET romwindow_test)
  add_dependencies(romwindow_test make-fixture-romset)
endif()
if(TARGET romwindow_program_test)
  add_dependencies(romwindow_program_test make-fixture-romset vostrelan)
endif()
