// A test's host paths: a level forced, or the test skipped where the host lacks it.
#pragma once

#include <gtest/gtest.h>

#include "support/host_paths.h"

// In a test body or SetUp: the level forced, or the test skipped where the host lacks it.
#define HOST_PATHS_FORCE_OR_SKIP(level)                \
  if (const char* host_lacks = host_paths_force(level)) \
  GTEST_SKIP() << "the host has no " << host_lacks << ": its paths are not run here"
