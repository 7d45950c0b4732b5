# The tests of the patrolling object, the riser and the area target object run
# on the fixture's ROM data; the whole game meets them on the fixture set.
foreach(t region_d000_objects_test d000_objects_game_test)
  if(TARGET ${t})
    target_link_libraries(${t} PRIVATE vf_fixture_layout)
  endif()
endforeach()
