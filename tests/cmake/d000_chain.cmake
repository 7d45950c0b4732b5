# The tests of the segment chain and the stationary objects of 0xD000-0xDFFF
# run on the fixture's ROM data; so does their whole-game check.
foreach(t segment_chain_test stationary_objects_test d000_chain_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
