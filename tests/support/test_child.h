// A part of a test run in a child process, so that it may end at any moment
// as a kill would end it (std::_Exit with a code of the test's own), its work
// left on the disk for the test to look at.
//
// On POSIX the child is a fork of the test program, which runs body at once:
// a program started anew takes longer to start than most such parts take to
// run (the sanitizer build's above all), and the kill tests run hundreds of
// them. Windows has no fork: there the test program is started anew with
// only the case named (its GoogleTest filter), and that case calls body. What
// body needs it reads from the environment either way (set_environment
// before the call); a fork starts with this process's records, so body sets
// every one it relies on as a fresh program has it.
#pragma once
#include <string>

// Runs body in a child, its stdout and stderr into out_path; the child's
// exit code: body's own _Exit code, else 0 when body added no test failure and
// 1 when it did; -1 when no child could be started or it did not exit itself.
// gtest_case is the case that calls body (Windows).
int test_child_run(const char* gtest_case, void (*body)(), const std::string& out_path);
