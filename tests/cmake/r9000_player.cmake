# The player's, weapons' and mover's fixture tables live in a file of their own
# beside layout.cpp, which names them: every test that builds the fixture's
# layout links them too. Deferred to the end of this directory, so that the
# targets of every other file here have their sources.
function(vf_link_r9000_player_layout)
  get_property(targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(srcs ${t} SOURCES)
    if(srcs AND "${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp" IN_LIST srcs)
      target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout_r9000_player.cpp)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL vf_link_r9000_player_layout)

# The player's, weapons' and mover's tests run on the fixture's ROM data.
foreach(t player_ground_test player_air_test weapon_slots_test)
  if(TARGET ${t})
    target_sources(${t} PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/layout.cpp)
  endif()
endforeach()
