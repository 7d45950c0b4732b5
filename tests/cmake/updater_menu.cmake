# The update offered on the menu and installed through it runs the updater's
# probe program (made in updater.cmake, which comes before this file).
if(TARGET menu_update_program_test AND TARGET update-probe)
  add_dependencies(menu_update_program_test update-probe make-fixture-romset)
endif()
