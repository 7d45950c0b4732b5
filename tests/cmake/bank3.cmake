# The check of the three readings at 0x5974 decodes them with the translator
# tests' reference interpreter.
vf_test_needs(service_tests_test SOURCES ${CMAKE_SOURCE_DIR}/tests/translator/ref6809.cpp)
