# The fast-path comparison runs the program on the fixture ROM set it writes.
if(TARGET fast_paths_test AND TARGET make-fixture-romset)
  add_dependencies(fast_paths_test make-fixture-romset)
endif()
# The scripted game needs the program's in-code tables: its set is written with the translation's code image.
if(TARGET fast_paths_test)
  target_compile_definitions(fast_paths_test PRIVATE VF_MAIN_CODE_IMAGE="${CMAKE_BINARY_DIR}/generated/main_code.txt")
endif()
