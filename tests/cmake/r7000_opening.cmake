# The opening scene's tests run on the fixture ROM set's tables; the whole run
# reads the translator's code image as the fixture writer does.
foreach(t opening_scene_test opening_steps_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
