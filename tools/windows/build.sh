#!/usr/bin/env bash
# The Windows program, cross-built on Debian with MinGW-w64:
#   tools/windows/build.sh           build-win/bin/vostrelan.exe, SDL2 linked into it
#   tools/windows/build.sh --tests   the same, then every test of the Windows build under Wine
#   tools/windows/build.sh --bench   the benchmarks too (build-win/bin/bench_*.exe)
#   tools/windows/build.sh --deps    only SDL2 for Windows into the cache (what the build needs first)
#
# SDL2 (and, for the benchmarks, Google Benchmark) for Windows are built from
# Debian's own source packages (the versions the Linux build uses) into a cache
# folder outside the checkout, VF_WINDOWS_CACHE (default
# ~/.cache/vostrelan-windows), and rebuilt only when missing. GoogleTest is
# built from Debian's /usr/src/googletest by the cross build itself. The host
# tools (the 6809 translator and the fixture writer) come from a native build:
# VF_HOST_BUILD (default build-host, made here when it lacks them;
# tests/run-all.sh hands over its Release build).
# Needs, as the README's command installs them: mingw-w64,
# g++-mingw-w64-x86-64-posix, wine64, dpkg-dev, and the Linux build's packages.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${VF_JOBS:-$(nproc)}
cache=${VF_WINDOWS_CACHE:-$HOME/.cache/vostrelan-windows}
host_build=${VF_HOST_BUILD:-build-host}
win_build=${VF_WINDOWS_BUILD:-build-win}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
run_tests=0
bench=0
deps_only=0
for a in "$@"; do
  case "$a" in
    --tests) run_tests=1 ;;
    --bench) bench=1 ;;
    --deps) deps_only=1 ;;
    -h|--help) sed -n '2,6p' "$0" | sed 's/^# //'; exit 0 ;;
    *) echo "build.sh: unknown option $a" >&2; exit 2 ;;
  esac
done
mkdir -p "$cache"

# Debian's source packages come from the mirrors of the machine's own apt
# sources, for its own release. When apt has no deb-src source of the release,
# one derived from its deb sources is kept with apt's lists of it in the cache
# (apt_options point apt there), and the machine's apt setup stays as it is.
apt_options=()
apt_ready=0
ensure_sources() {
  [ "$apt_ready" = 1 ] && return 0
  local derived apt=$cache/apt
  derived=$("$root/tools/windows/deb-src-sources.sh")
  if [ -n "$derived" ]; then
    echo "build.sh: reading the release's source packages from the machine's own apt mirrors" >&2
    rm -rf "$apt" && mkdir -p "$apt/sources" "$apt/lists/partial" "$apt/cache"
    printf '%s\n' "$derived" > "$apt/sources/deb-src.sources"
    apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/sources"
      -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
    apt-get "${apt_options[@]}" update -q >"$apt/update.log" 2>&1 || { cat "$apt/update.log" >&2; return 1; }
  fi
  apt_ready=1
}

# fetch_source PACKAGE DIR: Debian's source of PACKAGE unpacked into DIR/src.
fetch_source() {
  ensure_sources
  rm -rf "$2" && mkdir -p "$2"
  (cd "$2" && apt-get "${apt_options[@]}" source -q "$1" >/dev/null 2>"$2/apt-source.log") || { cat "$2/apt-source.log" >&2; return 1; }
  local unpacked
  unpacked=$(find "$2" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  mv "$unpacked" "$2/src"
}

# cross_cmake_install SOURCE PREFIX ARGS...: a CMake project built for Windows and installed into PREFIX.
cross_cmake_install() {
  local src=$1 prefix=$2
  shift 2
  cmake -S "$src" -B "$src/../build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$src/../build" -j "$jobs" >/dev/null
  cmake --install "$src/../build" >/dev/null
}

# cached_library NAME PACKAGE ARGS...: Debian's source of PACKAGE built for
# Windows with the CMake ARGS into $cache/NAME, unless it is there already.
cached_library() {
  local name=$1 package=$2 prefix=$cache/$1 work=$cache/work-$1
  shift 2
  [ -f "$prefix/.built" ] && return 0
  echo "build.sh: building $package for Windows from Debian's source into $prefix" >&2
  fetch_source "$package" "$work"
  rm -rf "$prefix"
  cross_cmake_install "$work/src" "$prefix" "$@"
  cp "$work/src/LICENSE"* "$prefix/" 2>/dev/null || true
  rm -rf "$work"
  touch "$prefix/.built"
}

# SDL2 as a static library, linked into each program: the Windows program is
# one file, so no library loaded beside it can be left behind by an update.
sdl_prefix=$cache/sdl2-static
cached_library sdl2-static libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
[ "$deps_only" = 1 ] && exit 0
# No test runs a benchmark: they and their library are built only when asked.
bench_args=(-DVF_BENCH=OFF)
if [ "$bench" = 1 ]; then
  bench_prefix=$cache/benchmark
  # Debian takes benchmark's version from the project, not from git (GIT_VERSION
  # 0.0.0); its feature checks cannot run the test programs they build for Windows.
  cached_library benchmark benchmark -DGIT_VERSION=0.0.0 -DHAVE_STD_REGEX=ON -DHAVE_STEADY_CLOCK=ON \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBUILD_SHARED_LIBS=OFF
  bench_args=(-DVF_BENCH=ON -Dbenchmark_DIR="$bench_prefix/lib/cmake/benchmark")
fi

if [ ! -f "$host_build/CMakeCache.txt" ]; then
  cmake -S . -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVF_TESTS=OFF -DVF_BENCH=OFF >/dev/null
fi
cmake --build "$host_build" -j "$jobs" --target m6809_translate m6809_sequences make-fixture-romset

cmake -S . -B "$win_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DVF_WERROR=ON -DVF_HOST_TOOLS="$root/$host_build/bin" \
  -DSDL2_DIR="$sdl_prefix/lib/cmake/SDL2" "${bench_args[@]}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/tools/windows/wine-run"
cmake --build "$win_build" -j "$jobs"
echo "build.sh: $win_build/bin/vostrelan.exe is built" >&2

if [ "$run_tests" = 1 ]; then
  # The runner makes the Wine prefix first; under a loaded machine Wine now and
  # then fails a program at its start (its loader): such a listing or case, one
  # that failed before its program printed its own words, is run once more; a
  # failure the program decided fails the run at once.
  python3 "$root/tools/windows/run-tests.py" "$win_build" "$jobs" --timeout 900
fi
