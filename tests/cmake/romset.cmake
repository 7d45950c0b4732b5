# The inflate tests compare with zlib; the ROM-set tests run the fixture writer
# and make colliding files with its CRC patcher.
find_package(ZLIB REQUIRED)
if(TARGET inflate_test)
  target_link_libraries(inflate_test PRIVATE ZLIB::ZLIB)
endif()
if(TARGET romset_test)
  add_dependencies(romset_test make-fixture-romset)
  target_sources(romset_test PRIVATE ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/crc_patch.cpp)
endif()
