# The updater's whole-program test runs the front end's app_main through a
# probe program pointed at its local HTTPS server, and the program itself.
if(EXISTS ${CMAKE_SOURCE_DIR}/frontend/app.h)
  add_executable(update-probe ${CMAKE_SOURCE_DIR}/tests/programs/update_probe.cpp)
  # Linked as the program is: on Windows its manifest (UTF-8 as the code page)
  # and SDL's entry, which hands main the wide command line in UTF-8, so a
  # restarted probe receives the arguments the program would. It stays a
  # console program: the tests read its stdout.
  if(WIN32)
    target_sources(update-probe PRIVATE ${CMAKE_SOURCE_DIR}/frontend/vostrelan.rc)
  endif()
  target_link_libraries(update-probe PRIVATE
    -Wl,--start-group ${VF_PROGRAM_LIBS} vf_translation_main vf_translation_sound -Wl,--end-group
    ${VF_SDL_MAIN})
endif()
