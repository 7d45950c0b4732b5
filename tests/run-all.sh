#!/usr/bin/env bash
# Builds the project three times (the README's Release build, which users
# run, an AddressSanitizer + UndefinedBehaviorSanitizer build, and the Windows
# program cross-built with MinGW-w64) and runs every test in each, the Windows
# build's under Wine; then checks that the Linux and Windows programs play alike.
# Each stage's start is printed with the minutes since the run began, so that a
# CI log shows where its time went.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
began=$SECONDS
stage() {
  local s=$((SECONDS - began))
  printf '== run-all: %s at %d:%02d\n' "$1" $((s / 60)) $((s % 60))
}
stage "Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_WERROR=ON
cmake --build build -j "$jobs"
stage "Release tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
stage "sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVF_SANITIZE=ON -DVF_BENCH=OFF -DVF_WERROR=ON
cmake --build build-asan -j "$jobs"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
stage "Windows build"
VF_HOST_BUILD=build tools/windows/build.sh
stage "Windows tests"
VF_HOST_BUILD=build tools/windows/build.sh --tests
stage "cross-check"
tools/windows/crosscheck.sh build build-win
stage "done"
