# The release script's packages, as a player unpacks them. A tool of the build
# machine: the cross build and the sanitizer build leave it to the Release build.
if(CMAKE_CROSSCOMPILING OR VF_SANITIZE)
  return()
endif()
add_test(NAME ReleasePackage.TheWindowsPackageOpensWithHowToPlay
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/release_package_test.sh ${CMAKE_SOURCE_DIR})
