// The fixture ROM set as the drop window counts it: make-fixture-romset's loose
// files zipped again as vostrelap.zip (the set's own five) and tzv.zip (the
// parent's fourteen) in one folder.
#pragma once
#include <filesystem>

// Runs the fixture writer `writer` into dir/fixture/ and zips dir/set/{vostrelap,tzv}.zip; 1 when all ran.
int drop_fixture_make(const std::filesystem::path& dir, const char* writer);
