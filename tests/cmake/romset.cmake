# The inflate tests compare with zlib; the ROM-set tests make colliding files
# with the fixture writer's CRC patcher.
find_package(ZLIB REQUIRED)
vf_test_needs(inflate_test LIBRARIES ZLIB::ZLIB)
vf_test_needs(romset_test SOURCES ${CMAKE_SOURCE_DIR}/tools/make_fixture_romset/crc_patch.cpp)
