#!/usr/bin/env bash
# Builds the project three times (the README's Release build, which users
# run, an AddressSanitizer + UndefinedBehaviorSanitizer build, and the Windows
# program cross-built with MinGW-w64) and runs every test in each, the Windows
# build's under Wine; then checks that the Linux and Windows programs play alike.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVF_SANITIZE=ON -DVF_BENCH=OFF -DVF_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
VF_HOST_BUILD=build tools/windows/build.sh --tests
tools/windows/crosscheck.sh build build-win
