#!/usr/bin/env bash
# Builds the project three times (the README's Release build, which users
# run, an AddressSanitizer + UndefinedBehaviorSanitizer build, and the Windows
# program cross-built with MinGW-w64) and runs every test in each, the Windows
# build's under Wine; then checks that the Linux and Windows programs play alike.
# Each stage's start is printed with the minutes since the run began, so that a
# CI log shows where its time went.
#
# The Windows suite and the cross-check run beside the Linux stages: under
# Wine a test spends about half its time waiting (process starts, the Linux
# tools it runs through /bin/sh), time the Linux builds and tests use. Their
# output is kept in build-win/run-tests.log and build-win/crosscheck.log and
# shown once they have ended.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
began=$SECONDS
export VF_RUN_ALL_BEGAN=$(date +%s)
stage() {
  local s=$((SECONDS - began))
  printf '== run-all: %s at %d:%02d\n' "$1" $((s / 60)) $((s % 60))
}
windows_checks=
windows_deps=
# An interrupted or failed run leaves no Windows suite or SDL2 build running behind it.
trap '[ -n "$windows_checks" ] && kill -- -"$windows_checks" 2>/dev/null
  [ -n "$windows_deps" ] && kill -- -"$windows_deps" 2>/dev/null; true' EXIT

# SDL2 for Windows, when it is not in the cache yet, is built beside the
# Release build: its configuration alone is a minute of one core running
# checks one after another, which the Release build's jobs fill.
mkdir -p build-win
setsid tools/windows/build.sh --deps >build-win/deps.log 2>&1 &
windows_deps=$!
stage "Release build (SDL2 for Windows beside it when not cached)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_WERROR=ON
cmake --build build -j "$jobs"
deps=0
wait "$windows_deps" || deps=$?
windows_deps=
cat build-win/deps.log
if [ "$deps" != 0 ]; then
  echo "run-all: SDL2 for Windows could not be built" >&2
  exit 1
fi
stage "Windows build"
VF_HOST_BUILD=build tools/windows/build.sh
stage "Windows tests and cross-check begin (beside the stages below)"
# As many cases at once as there are cores: the Linux stages beside them take
# up the time a Wine case spends waiting. Each part's end is written into its
# log with the run's minutes.
setsid bash -c '
  ended() { s=$(($(date +%s) - VF_RUN_ALL_BEGAN)); printf "== run-all: %s at %d:%02d\n" "$1" $((s / 60)) $((s % 60)); }
  python3 tools/windows/run-tests.py build-win "$1" --timeout 900 >build-win/run-tests.log 2>&1
  tests=$?
  ended "Windows tests ended" >>build-win/run-tests.log
  tools/windows/crosscheck.sh build build-win >build-win/crosscheck.log 2>&1
  cross=$?
  ended "cross-check ended" >>build-win/crosscheck.log
  [ "$tests" = 0 ] || exit 1
  [ "$cross" = 0 ] || exit 2
' windows-checks "$jobs" &
windows_checks=$!
stage "Release tests"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
stage "sanitizer build"
# A sanitizer's report needs the line tables (-g1) to name file and line, not
# the full debug information (-g), which made the libraries' files a quarter
# slower to compile. Clang builds it: its sanitizers' code compiled the tests'
# files in less than half of GCC's time and ran the whole-game cases a fifth
# faster, and its warnings, errors here as GCC's are in the Release build,
# are a second compiler's look at the code.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVF_SANITIZE=ON -DVF_BENCH=OFF -DVF_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build build-asan -j "$jobs"
stage "sanitizer tests"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
stage "waiting for the Windows tests and the cross-check"
status=0
wait "$windows_checks" || status=$?
windows_checks=
# The Windows suite's log last: its summary, with what each failed case
# printed, is then the end of the whole run's log.
cat build-win/crosscheck.log build-win/run-tests.log
case "$status" in
  0) ;;
  1) echo "run-all: the Windows tests failed" >&2; exit 1 ;;
  2) echo "run-all: the cross-check failed" >&2; exit 1 ;;
  *) echo "run-all: the Windows tests and cross-check ended with $status" >&2; exit 1 ;;
esac
stage "done"
