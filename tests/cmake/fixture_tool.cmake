# The fixture writer is a tool of the build machine: a cross build leaves its tests to the native build's.
if(CMAKE_CROSSCOMPILING)
  return()
endif()
# The fixture tool's command line: an option is never taken for the folder to
# write the set into.
add_test(NAME FixtureTool.OptionsAreNotFolders
  COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && \"$1\" --help >/dev/null && ! \"$1\" -x 2>/dev/null && ! \"$1\" out -y 2>/dev/null && [ -z \"$(ls -A)\" ] && rm -r \"$d\"" sh $<TARGET_FILE:make-fixture-romset>)

# What the tool wrote and where, in one line on stdout.
add_test(NAME FixtureTool.SaysWhatItWroteAndWhere
  COMMAND sh -c "d=$(mktemp -d) && cd \"$d\" && out=$(\"$1\" set) && [ \"$out\" = \"make-fixture-romset: wrote into $(pwd -P)/set: vostrelap.zip (5 files), tzv.zip (14 files) and loose/ (the 19 files unzipped)\" ] && [ $(ls set/loose | wc -l) = 19 ] && cd / && rm -r \"$d\"" sh $<TARGET_FILE:make-fixture-romset>)

