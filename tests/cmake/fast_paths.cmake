# The scripted game needs the program's in-code tables: its set is written with the translation's code image.
vf_test_needs(fast_paths_test DEFINITIONS VF_MAIN_CODE_IMAGE="${CMAKE_BINARY_DIR}/generated/main_code.txt")
