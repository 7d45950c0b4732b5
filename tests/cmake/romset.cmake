# The inflate tests compare with zlib; the ROM-set tests run the fixture writer
# and make colliding files with its CRC patcher.
find_package(ZLIB REQUIRED)
if(TARGET test_inflate)
  target_link_libraries(test_inflate PRIVATE ZLIB::ZLIB)
endif()
if(TARGET test_romset)
  add_dependencies(test_romset make-fixture-romset)
  target_sources(test_romset PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/crc_patch.cpp)
endif()
