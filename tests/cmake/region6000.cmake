# The tests of the region 0x6000 routines run them on the fixture ROM set's
# own tables (the fixture's layout library), the one place they live.
foreach(t region6000_startup_test region6000_frame_test region6000_input_test region6000_attract_test
          region6000_game_test region6000_run_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
# The whole run reads the translator's code image as the fixture writer does.
if(TARGET region6000_run_test)
  target_link_libraries(region6000_run_test PRIVATE vf_fixture_layout)
endif()
