# vostrelan-soak: the fixture game played by a random player in every area of
# both loops and through the scenes it seldom reaches, in both modes
# (tools/soak/soak.h). It links the whole program, as it plays its scripts back
# through the real front end.
file(GLOB soak_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/soak/*.cpp)
add_executable(vostrelan-soak ${soak_srcs})
target_include_directories(vostrelan-soak PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated/main)
target_link_libraries(vostrelan-soak PRIVATE vf_support
  -Wl,--start-group ${VF_PROGRAM_LIBS} vf_translation_main vf_translation_sound -Wl,--end-group
  SDL2::SDL2 Threads::Threads)
add_dependencies(vostrelan-soak make-fixture-romset)
