# The Windows build's tools: where its source packages come from, and what
# its test runner runs again. The source packages come from the build machine's own
# apt mirrors and release. The scripts are tools of the build machine: a cross
# build leaves their tests to the native build's, and the sanitizer build, which
# compiles nothing of them, to the Release build's.
if(CMAKE_CROSSCOMPILING OR VF_SANITIZE)
  return()
endif()
add_test(NAME WindowsBuild.SourcePackagesComeFromTheMachinesOwnMirrorsAndRelease
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/scripts/deb_src_sources_test.sh ${CMAKE_SOURCE_DIR}/tools/windows/deb-src-sources.sh)
add_test(NAME WindowsBuild.OnlyCasesThatNeverBeganAreRunAgain
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/run_tests_retry_test.py ${CMAKE_SOURCE_DIR}/tools/windows/run-tests.py)
# The runner's whole decision (the prefix, the listings, the cases, what is run
# again) against real ctest, with stand-ins for the programs and for Wine.
add_test(NAME WindowsBuild.TheRunnerSurvivesStartFailuresAndNamesWhatFailed
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/run_tests_runner_test.py ${CMAKE_SOURCE_DIR}/tools/windows/run-tests.py)
# The Wine runner's programs leave nothing behind that holds their output open.
add_test(NAME WindowsBuild.WineKeepsNoProgramsOutputOpen
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/scripts/wine_run_output_test.py ${CMAKE_SOURCE_DIR}/tools/windows/wine-run)
set_tests_properties(WindowsBuild.WineKeepsNoProgramsOutputOpen PROPERTIES SKIP_RETURN_CODE 77)
