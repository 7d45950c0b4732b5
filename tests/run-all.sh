#!/usr/bin/env bash
# Builds the project three times (the README's Release build, which users
# run, an AddressSanitizer + UndefinedBehaviorSanitizer build, and the Windows
# program cross-built with MinGW-w64) and runs every test in each, the Windows
# build's under Wine; then checks that the Linux and Windows programs play alike.
# Each stage's start is printed with the minutes since the run began, so that a
# CI log shows where its time went.
#
# The Windows suite runs beside the Linux stages: under Wine a test spends
# about half its time waiting (process starts, the Linux tools it runs through
# /bin/sh), time the Linux builds and tests use. Its output is kept in
# build-win/run-tests.log and shown once it has ended.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
began=$SECONDS
stage() {
  local s=$((SECONDS - began))
  printf '== run-all: %s at %d:%02d\n' "$1" $((s / 60)) $((s % 60))
}
wine_tests=
# An interrupted or failed run leaves no Windows suite running behind it.
trap '[ -n "$wine_tests" ] && kill -- -"$wine_tests" 2>/dev/null; true' EXIT

stage "Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_WERROR=ON
cmake --build build -j "$jobs"
stage "Windows build"
VF_HOST_BUILD=build tools/windows/build.sh
stage "Windows tests begin (under Wine, beside the stages below)"
# Twice as many at once as there are cores: half of a Wine case's time is waiting.
setsid python3 tools/windows/run-tests.py build-win $((jobs * 2)) --timeout 900 >build-win/run-tests.log 2>&1 &
wine_tests=$!
stage "Release tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
stage "sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVF_SANITIZE=ON -DVF_BENCH=OFF -DVF_WERROR=ON
cmake --build build-asan -j "$jobs"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
stage "Windows tests: waiting for their end"
wine_status=0
wait "$wine_tests" || wine_status=$?
wine_tests=
cat build-win/run-tests.log
[ "$wine_status" = 0 ] || { echo "run-all: the Windows tests failed" >&2; exit "$wine_status"; }
stage "cross-check"
tools/windows/crosscheck.sh build build-win
stage "done"
