# The leaping thrower's tests run on the fixture ROM set's tables; the game
# test also on the translator's code image.
foreach(t region_c000_thrower_test thrower_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
