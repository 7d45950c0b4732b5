# The source packages for the Windows build come from the build machine's own
# apt mirrors and release. The script is a tool of the build machine: a cross
# build leaves its test to the native build's.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
add_test(NAME WindowsBuild.SourcePackagesComeFromTheMachinesOwnMirrorsAndRelease
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/deb_src_sources_test.sh ${CMAKE_SOURCE_DIR}/tools/windows/deb-src-sources.sh)
