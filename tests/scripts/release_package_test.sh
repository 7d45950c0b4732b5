#!/usr/bin/env bash
# tools/release/package.sh on a stand-in Windows build: the zip holds the
# program, one file with SDL2 linked in, and no library (not the SDL2.dll an
# older build left beside it), SDL's licence, and the player's guide beside
# the whole README, plain text that Notepad shows as
# meant (CRLF line ends, ASCII, no markdown marks, lines that fit), opening
# with how to play and where to keep the program, listed among the program's
# own files; a README whose Playing section is missing or holds what Notepad
# would misread makes no package.
#   release_package_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# A source tree of the script, its guide maker, the project's version line and a README.
tree() {
  mkdir -p "$work/$1/tools/release"
  cp "$source_dir/tools/release/package.sh" "$source_dir/tools/release/how-to-play.py" "$work/$1/tools/release/"
  grep '^project(vostrelan VERSION' "$source_dir/CMakeLists.txt" >"$work/$1/CMakeLists.txt"
}
version=$(sed -n 's/^project(vostrelan VERSION \([0-9][0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
top="vostrelan-$version"
mkdir -p "$work/build/bin" "$work/sdl/share/licenses/SDL2"
echo "a Windows program" >"$work/build/bin/vostrelan.exe"
echo "SDL" >"$work/build/bin/SDL2.dll"
echo "SDL's licence" >"$work/sdl/share/licenses/SDL2/LICENSE.txt"

tree real
cp "$source_dir/README.md" "$work/real/README.md"
if ! sh "$work/real/tools/release/package.sh" "$work/build" "$work/out" "$work/sdl" >"$work/said" 2>&1; then
  fail "the package was not made"
  cat "$work/said"
  exit 1
fi
(cd "$work/out" && unzip -q "$top-win64.zip") || fail "the zip does not unpack"
files=$(cd "$work/out/$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$files" = "HOW-TO-PLAY.txt LICENSE-SDL2.txt README.md vostrelan-files.txt vostrelan.exe " ] ||
  fail "the zip holds $files"
[ "$(tr '\n' ' ' <"$work/out/$top/vostrelan-files.txt")" = "$files" ] ||
  fail "the program's own list is $(cat "$work/out/$top/vostrelan-files.txt")"
cmp -s "$work/out/$top/LICENSE-SDL2.txt" "$work/sdl/share/licenses/SDL2/LICENSE.txt" || fail "SDL's licence is not carried"
guide="$work/out/$top/HOW-TO-PLAY.txt"
cmp -s "$work/out/$top/README.md" "$source_dir/README.md" || fail "the README is not carried whole"
sed -n '/^## Playing$/,/^## Making a release$/p' "$source_dir/README.md" | grep -q '(on Linux: `rom/`)' ||
  fail "the README's Playing section no longer tells a Linux player the rom/ folder"
[ -f "$guide" ] || { fail "no HOW-TO-PLAY.txt"; exit 1; }

python3 - "$guide" "$version" <<'PY' || failed=1
import sys
raw = open(sys.argv[1], "rb").read()
version = sys.argv[2]
faults = []
if raw.replace(b"\r\n", b"").count(b"\n") or raw.replace(b"\r\n", b"").count(b"\r"):
    faults.append("a line end other than CRLF")
if not raw.endswith(b"\r\n"):
    faults.append("no line end after the last line")
if any(b > 126 or (b < 32 and b not in (10, 13)) for b in raw):
    faults.append("a byte beyond printable ASCII")
lines = raw.decode("ascii", "replace").split("\r\n")
if lines[0] != f"Vostrelan Ferrow {version}: how to play":
    faults.append("the first line is " + lines[0])
for mark in ("`", "|", "##", "<!--", "-->", "**", "](", "\\\\"):
    if any(mark in line for line in lines):
        faults.append("a markdown mark left: " + mark)
faults += ["a line past 78 characters: " + line for line in lines if len(line) > 78]
# How to play comes first, the build's steps nowhere.
headings = [lines[k - 1] for k in range(1, len(lines)) if lines[k] and set(lines[k]) == {"-"}]
order = ["Where to keep the program", "The ROM set", "Keys", "The menu", "Where files go", "Updates"]
if [h for h in headings if h in order] != order or headings[0] != order[0]:
    faults.append("the sections are " + ", ".join(headings))
text = "\n".join(lines)
for needed in ("folder of your own", "program is the one file vostrelan.exe", "rom\\ folder", "drop the two zips", "Escape or F1", "vostrelan.ini",
               "states\\", "newer version"):
    if needed not in text:
        faults.append("nothing says " + needed)
# The Windows player's guide: what the README says of Linux alone is not in it.
if "linux" in text.lower():
    faults.append("the guide speaks of Linux: " + next(l for l in lines if "linux" in l.lower()))
for build_step in ("apt-get", "cmake", "build.sh", "ctest"):
    if build_step in text:
        faults.append("a build step in the guide: " + build_step)
for fault in faults:
    print("FAILED:", fault)
sys.exit(1 if faults else 0)
PY

# READMEs the guide cannot be made of: no package, and the script says why.
refused() {
  local name=$1
  tree "$name"
  cat >"$work/$name/README.md"
  rm -rf "$work/out-$name"
  if sh "$work/$name/tools/release/package.sh" "$work/build" "$work/out-$name" "$work/sdl" >"$work/said" 2>&1; then
    fail "$name: a package was made"
  elif ls "$work/out-$name"/*.zip >/dev/null 2>&1; then
    fail "$name: a zip was left"
  elif ! grep -q "how-to-play.py" "$work/said"; then
    fail "$name: not said why: $(cat "$work/said")"
  fi
}
printf '# Vostrelan Ferrow\n\n## Set-up\n\nBuild it.\n' | refused no-playing
printf '# Vostrelan Ferrow\n\n## Playing\n\nPlay on a caf\xc3\xa9 table.\n\n## Making a release\n' | refused beyond-ascii
printf '# Vostrelan Ferrow\n\n## Playing\n\nStart vostrelan.exe (on Linux: vostrelan).\nOn Linux the rom/ folder.\n\n## Making a release\n' |
  refused linux-outside-its-mark
exit $failed
