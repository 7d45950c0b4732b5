#!/usr/bin/env bash
# The source packages of this machine's own release, from the mirrors its own
# apt sources use: prints the deb-src sources (apt's deb822 form) made from
# the machine's enabled deb sources of its release, or nothing when an enabled
# deb-src source of the release is there already. Fails when the machine has
# no deb source of its release.
#
# The release is VERSION_CODENAME in VF_OS_RELEASE (default /etc/os-release);
# the sources are those apt reads under VF_APT_SOURCES (default /etc/apt):
# sources.list and sources.list.d/*.list (one-line form),
# sources.list.d/*.sources (deb822 form). Only the release's own suites
# (CODENAME, CODENAME-updates, CODENAME-security) are taken: a repository of
# another maker's packages has suites of its own and may publish no sources.
set -euo pipefail
apt_dir=${VF_APT_SOURCES:-/etc/apt}
os_release=${VF_OS_RELEASE:-/etc/os-release}

codename=$(sed -n "s/^VERSION_CODENAME=[\"']\{0,1\}\([^\"']*\)[\"']\{0,1\}[[:space:]]*$/\1/p" "$os_release" | head -n 1)
if [ -z "$codename" ]; then
  echo "deb-src-sources.sh: $os_release names no VERSION_CODENAME" >&2
  exit 1
fi

files=()
[ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done
if [ ${#files[@]} -eq 0 ]; then
  echo "deb-src-sources.sh: no apt sources in $apt_dir" >&2
  exit 1
fi

# Every entry becomes records "TYPE<tab>URI<tab>SUITE<tab>COMPONENTS<tab>SIGNED-BY",
# one per URI and suite (a deb822 Signed-By over several lines, an embedded
# key, keeps its lines joined by \001); then the release's deb records are
# grouped back into stanzas by URI, components and key.
awk '
function emit(type, uris, suites, components, signed,    nu, ns, i, j, us, ss) {
  nu = split(uris, us, /[ \t]+/)
  ns = split(suites, ss, /[ \t]+/)
  for (i = 1; i <= nu; i++)
    for (j = 1; j <= ns; j++)
      if (us[i] != "" && ss[j] != "" && us[i] !~ /^cdrom:/)
        print type "\t" us[i] "\t" ss[j] "\t" components "\t" signed
}
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
# A deb822 stanza ends: each of its types becomes records, unless it is disabled.
function end_stanza(    nt, ts, i) {
  if (in_stanza && tolower(f["enabled"]) != "no") {
    nt = split(f["types"], ts, /[ \t]+/)
    for (i = 1; i <= nt; i++)
      if (ts[i] == "deb" || ts[i] == "deb-src") emit(ts[i], f["uris"], f["suites"], f["components"], f["signed-by"])
  }
  split("", f)
  field = ""
  in_stanza = 0
}
FNR == 1 { if (in_stanza) end_stanza(); deb822 = FILENAME ~ /\.sources$/ }
deb822 {
  line = $0
  sub(/\r$/, "", line)
  if (line ~ /^#/) next
  if (line ~ /^[ \t]*$/) { end_stanza(); next }
  if (line ~ /^[ \t]/) { if (field != "") f[field] = f[field] "\001" line; next }
  colon = index(line, ":")
  if (!colon) next
  field = tolower(trim(substr(line, 1, colon - 1)))
  f[field] = trim(substr(line, colon + 1))
  in_stanza = 1
  next
}
{
  line = $0
  sub(/#.*/, "", line)
  n = split(line, w, /[ \t]+/)
  k = 1
  if (w[k] == "") k++
  type = w[k++]
  if (type != "deb" && type != "deb-src") next
  signed = ""
  if (substr(w[k], 1, 1) == "[") {
    options = ""
    while (k <= n) { options = options " " w[k]; if (w[k++] ~ /\]$/) break }
    gsub(/[][]/, " ", options)
    no = split(options, o, /[ \t]+/)
    for (i = 1; i <= no; i++) if (o[i] ~ /^signed-by=/) signed = substr(o[i], 11)
  }
  uri = w[k++]
  suite = w[k++]
  components = ""
  for (; k <= n; k++) if (w[k] != "") components = components (components == "" ? "" : " ") w[k]
  emit(type, uri, suite, components, signed)
}
END { if (in_stanza) end_stanza() }
' "${files[@]}" | awk -F '\t' -v codename="$codename" '
function release_suite(s) { return s == codename || s == codename "-updates" || s == codename "-security" }
release_suite($3) && $1 == "deb-src" { have_sources = 1 }
release_suite($3) && $1 == "deb" {
  key = $2 "\t" $4 "\t" $5
  if (!(key in suites)) { order[++groups] = key; suites[key] = "" }
  if (!index(" " suites[key] " ", " " $3 " ")) suites[key] = suites[key] (suites[key] == "" ? "" : " ") $3
}
END {
  if (have_sources) exit 0
  if (!groups) { print "deb-src-sources.sh: no enabled deb source of the release " codename " in the apt sources" > "/dev/stderr"; exit 1 }
  for (g = 1; g <= groups; g++) {
    split(order[g], part, "\t")
    if (g > 1) print ""
    print "Types: deb-src"
    print "URIs: " part[1]
    print "Suites: " suites[order[g]]
    if (part[2] != "") print "Components: " part[2]
    if (part[3] != "") { signed = part[3]; gsub(/\001/, "\n", signed); print "Signed-By: " signed }
  }
}'
