# The swooping flyer's tests run on the fixture's ROM data; the whole game
# reads the code image the translator wrote.
foreach(t flyer_test flyer_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
if(TARGET flyer_game_test)
  add_dependencies(flyer_game_test make-fixture-romset)
endif()
