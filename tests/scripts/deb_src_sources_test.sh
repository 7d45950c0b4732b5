#!/usr/bin/env bash
# tools/windows/deb-src-sources.sh on sample apt setups: each case writes an
# os-release and an apt folder, runs the script on them and compares what it
# prints and its exit status; where it prints sources, apt itself reads them
# (offline) and must name the Sources indexes of exactly the release's mirrors.
#   deb_src_sources_test.sh SCRIPT
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# case NAME STATUS: runs the script on $work/NAME (os-release, etc/) and checks
# its output against $work/NAME/expected and its exit status against STATUS.
check() {
  local dir=$work/$1 want=$2 status
  VF_APT_SOURCES=$dir/etc VF_OS_RELEASE=$dir/os-release "$script" >"$dir/out" 2>"$dir/err"
  status=$?
  if [ "$status" != "$want" ] || ! cmp -s "$dir/out" "$dir/expected"; then
    echo "FAILED $1: exit $status (wanted $want)"
    diff -u "$dir/expected" "$dir/out"
    cat "$dir/err"
    failed=1
  elif [ "$want" = 0 ] && [ -s "$dir/out" ] && command -v apt-get >/dev/null; then
    # apt reads the printed sources and lists the indexes an update would fetch.
    mkdir -p "$dir/apt/parts" "$dir/apt/lists/partial" "$dir/apt/cache"
    cp "$dir/out" "$dir/apt/parts/derived.sources"
    apt-get -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/apt/parts" \
      -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" update --print-uris 2>"$dir/apt/err" |
      sed -n "s/^'\([^']*\/source\/Sources\)\.[a-z0-9]*' .*/\1/p" | sort >"$dir/apt/indexes"
    if ! cmp -s "$dir/apt/indexes" "$dir/indexes"; then
      echo "FAILED $1: apt reads other sources from the output"
      diff -u "$dir/indexes" "$dir/apt/indexes"
      cat "$dir/apt/err"
      failed=1
    fi
  fi
}

# make NAME CODENAME-LINE: a case's folder with its os-release.
make() {
  mkdir -p "$work/$1/etc/sources.list.d"
  printf 'NAME="Debian GNU/Linux"\nVERSION_ID="13"\n%s\nID=debian\n' "$2" >"$work/$1/os-release"
}

# The deb822 form: a stanza of two suites, a security stanza with its own key,
# comments, a disabled stanza, another maker's repository (suite nodistro),
# files apt does not read, and an entry of another release.
make deb822 VERSION_CODENAME=trixie
cat >"$work/deb822/etc/sources.list.d/debian.sources" <<'EOF'
Types: deb
# URIs: http://commented.example/debian
URIs: http://mirror.example/debian
Suites: trixie trixie-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

# a comment between stanzas
types: deb
uris: http://security.mirror.example/debian-security
suites: trixie-security
components: main
signed-by: /usr/share/keyrings/security.gpg

Types: deb
URIs: http://disabled.example/debian
Suites: trixie
Components: main
Enabled: no

Types: deb
URIs: http://old.example/debian
Suites: bookworm
Components: main
EOF
cat >"$work/deb822/etc/sources.list.d/third.sources" <<'EOF'
Types: deb
URIs: https://third.example/node_20.x
Suites: nodistro
Components: main
Architectures: amd64
Signed-By: /usr/share/keyrings/third.gpg
EOF
echo 'deb-src http://ignored.example/debian trixie main' >"$work/deb822/etc/sources.list.d/old.list.disabled"
cat >"$work/deb822/expected" <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: trixie trixie-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://security.mirror.example/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/security.gpg
EOF
printf '%s\n' http://mirror.example/debian/dists/trixie/contrib/source/Sources \
  http://mirror.example/debian/dists/trixie/main/source/Sources \
  http://mirror.example/debian/dists/trixie-updates/contrib/source/Sources \
  http://mirror.example/debian/dists/trixie-updates/main/source/Sources \
  http://security.mirror.example/debian-security/dists/trixie-security/main/source/Sources | sort >"$work/deb822/indexes"
check deb822 0

# The one-line form in sources.list and sources.list.d/*.list: options in
# brackets (with and without blanks inside), commented entries, a comment after
# an entry, another maker's repository whose suite only contains the codename,
# its deb-src (not the release's), the same mirror twice, a CD-ROM entry.
make one-line 'VERSION_CODENAME="trixie"'
cat >"$work/one-line/etc/sources.list" <<'EOF'
# deb http://commented.example/debian trixie main
deb [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://mirror.example/debian trixie main non-free-firmware # the main one
#deb-src http://commented.example/debian trixie main
	deb [ signed-by=/usr/share/keyrings/a.gpg ]   http://mirror.example/debian   trixie-updates main non-free-firmware
deb [signed-by=/usr/share/keyrings/a.gpg] http://mirror.example/debian trixie main non-free-firmware
deb cdrom:[Debian_13]/ trixie main
EOF
cat >"$work/one-line/etc/sources.list.d/third.list" <<'EOF'
deb https://third.example/apt cloud-sdk-trixie main
deb-src https://third.example/apt cloud-sdk-trixie main
deb http://security.mirror.example/debian-security trixie-security main
EOF
cat >"$work/one-line/expected" <<'EOF'
Types: deb-src
URIs: http://mirror.example/debian
Suites: trixie trixie-updates
Components: main non-free-firmware
Signed-By: /usr/share/keyrings/a.gpg

Types: deb-src
URIs: http://security.mirror.example/debian-security
Suites: trixie-security
Components: main
EOF
printf '%s\n' http://mirror.example/debian/dists/trixie/main/source/Sources \
  http://mirror.example/debian/dists/trixie/non-free-firmware/source/Sources \
  http://mirror.example/debian/dists/trixie-updates/main/source/Sources \
  http://mirror.example/debian/dists/trixie-updates/non-free-firmware/source/Sources \
  http://security.mirror.example/debian-security/dists/trixie-security/main/source/Sources | sort >"$work/one-line/indexes"
check one-line 0

# An enabled deb-src source of the release is there already: nothing to add.
make has-sources VERSION_CODENAME=trixie
printf 'Types: deb deb-src\nURIs: http://mirror.example/debian\nSuites: trixie\nComponents: main\n' \
  >"$work/has-sources/etc/sources.list.d/debian.sources"
: >"$work/has-sources/expected"
check has-sources 0

# Only another maker's repository, or no codename: no sources, and a failure.
make only-third VERSION_CODENAME=trixie
echo 'deb https://third.example/apt nodistro main' >"$work/only-third/etc/sources.list"
: >"$work/only-third/expected"
check only-third 1
make no-codename 'VERSION_ID="13"'
cp "$work/one-line/etc/sources.list" "$work/no-codename/etc/sources.list"
: >"$work/no-codename/expected"
check no-codename 1

exit $failed
