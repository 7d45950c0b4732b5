#!/bin/sh
# Makes the release package of a build, as the updater installs it: every file
# under one top folder "vostrelan-VERSION/", which the install strips. VERSION
# is the project's (project() in CMakeLists.txt), the program's own.
#
#   tools/release/package.sh BUILD_DIR OUT_DIR [SDL_DIR]
#
# A Windows build (BUILD_DIR/bin/vostrelan.exe) gives
# OUT_DIR/vostrelan-VERSION-win64.zip: the program, the README, HOW-TO-PLAY.txt
# (the README's Playing section as plain text with CRLF line ends, made by
# how-to-play.py: a fresh Windows has nothing that opens a .md file, and a
# player wants that part first) and SDL's licence. SDL2 is linked into the
# program, so no library goes beside it (a stale SDL2.dll left in the build
# is not taken). SDL_DIR is the SDL build the program was linked with (by
# default the static one tools/windows/build.sh made and keeps in its cache):
# its licence is found as SDL_DIR/LICENSE-SDL2.txt, else as SDL's LICENSE.txt
# in SDL_DIR or below it.
# A Linux build (BUILD_DIR/bin/vostrelan) gives OUT_DIR/vostrelan-VERSION-linux64.tar.gz:
# the program and the README (SDL2 comes with the system).
#
# Beside the program goes vostrelan-files.txt, the list of the package's files
# (itself among them), one name a line: the updater replaces no file of the
# program's folder but those its installed list names.
#
# Beside the package goes PACKAGE.sha256 (sha256sum's line): the digest the
# release publishes with the package, which the updater checks.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR [SDL_DIR]" >&2
  exit 2
fi
build=$1
out=$2
# tools/windows/build.sh keeps the SDL it builds for Windows here.
sdl=${3:-${VF_WINDOWS_CACHE:-$HOME/.cache/vostrelan-windows}/sdl2-static}
here=$(cd "$(dirname "$0")/../.." && pwd)
# The version is the project's (CMakeLists.txt), which the build wrote into
# the program; a build made before the version changed is refused.
version=$(sed -n 's/^project(vostrelan VERSION \([0-9][0-9.]*\) .*/\1/p' "$here/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "$0: no version in the project's CMakeLists.txt" >&2
  exit 1
fi
built_header="$build/generated/version/vostrelan_version.h"
if [ -f "$built_header" ]; then
  built=$(sed -n 's/^#define VOSTRELAN_VERSION "\(.*\)"$/\1/p' "$built_header")
  if [ "$built" != "$version" ]; then
    echo "$0: $build holds version $built, the project is at $version: build it again" >&2
    exit 1
  fi
fi
top="vostrelan-$version"
list=vostrelan-files.txt
# Lists the files of the package's top folder, the list itself with them
# (written beside the folder first, so that it does not find itself).
write_list() {
  (cd "$stage/$top" && { find . -type f | sed 's|^\./||'; echo "$list"; } | LC_ALL=C sort > "../$list" &&
    mv "../$list" "$list")
}
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$top"
cp "$here/README.md" "$stage/$top/README.md"

if [ -f "$build/bin/vostrelan.exe" ]; then
  package="$top-win64.zip"
  licence="$sdl/LICENSE-SDL2.txt"
  [ -f "$licence" ] || licence=$(find "$sdl" -name LICENSE.txt -type f 2>/dev/null | sort | head -n 1)
  if [ -z "$licence" ]; then
    echo "$0: SDL's licence is needed: give the SDL build the program was linked with as SDL_DIR" >&2
    exit 1
  fi
  python3 "$here/tools/release/how-to-play.py" "$here/README.md" "$version" >"$stage/$top/HOW-TO-PLAY.txt"
  cp "$build/bin/vostrelan.exe" "$stage/$top/vostrelan.exe"
  cp "$licence" "$stage/$top/LICENSE-SDL2.txt"
  write_list
  rm -f "$out/$package"
  (cd "$stage" && zip -q -X -r "$out/$package" "$top")
elif [ -f "$build/bin/vostrelan" ]; then
  package="$top-linux64.tar.gz"
  cp "$build/bin/vostrelan" "$stage/$top/vostrelan"
  chmod 0755 "$stage/$top/vostrelan"
  write_list
  (cd "$stage" && tar --owner=0 --group=0 --numeric-owner -czf "$out/$package" "$top")
else
  echo "$0: no program in $build/bin" >&2
  exit 1
fi
(cd "$out" && sha256sum "$package" > "$package.sha256")
echo "$out/$package"
