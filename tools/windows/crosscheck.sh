#!/usr/bin/env bash
# The Linux and the Windows program must play alike: the same fixture game,
# driven by one input script, in both accuracy modes, 3000 frames, run by
# each; their saved states must be byte for byte the same, and so must their
# AVI recordings (the writer puts nothing of the system or the moment into a
# file, so the same frames and sound make the same bytes). Comparing the files
# reads each once; decoding them with ffmpeg is left to a difference, to say
# which stream and frames differ.
#   tools/windows/crosscheck.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
linux=$root/${1:?usage: crosscheck.sh LINUX_BUILD WINDOWS_BUILD}
windows=$root/${2:?usage: crosscheck.sh LINUX_BUILD WINDOWS_BUILD}
frames=3000
work=$(mktemp -d "${TMPDIR:-/tmp}/vf-crosscheck-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$linux/bin/make-fixture-romset" "$work/fixture" >/dev/null
script=$root/tests/scripts/area4_walk.txt

# play SYSTEM MODE: one run, its state, recording and messages in $work/SYSTEM-MODE.
play() {
  local system=$1 mode=$2 out=$work/$1-$2 program
  mkdir -p "$out"
  if [ "$system" = linux ]; then program=("$linux/bin/vostrelan"); else program=("$root/tools/windows/wine-run" "$windows/bin/vostrelan.exe"); fi
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy \
    "${program[@]}" --hidden --settings "$out/vostrelan.ini" --accuracy "$mode" --inputs "$script" \
    --frames "$frames" --save-state "$frames" "$out/end.state" --record "$out/run.avi" "$work/fixture" \
    >"$out/stdout.txt" 2>"$out/stderr.txt"
}

pids=()
for system in linux windows; do
  for mode in mame board; do
    play "$system" "$mode" & pids+=($!)
  done
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
if [ "$failed" = 1 ]; then
  for f in "$work"/*/stderr.txt; do echo "== $f"; cat "$f"; done >&2
  echo "crosscheck: a run did not end as asked" >&2
  exit 1
fi

for mode in mame board; do
  a=$work/linux-$mode b=$work/windows-$mode
  cmp "$a/end.state" "$b/end.state" || { echo "crosscheck: $mode: the states differ" >&2; failed=1; }
  # The file's own header says how many frames it holds (frames 0 to $frames):
  # a recording cut short in both programs alike must not pass for the run.
  n=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$a/run.avi")
  if [ "$n" != $((frames + 1)) ]; then
    echo "crosscheck: $mode: the Linux recording holds $n frames, not $((frames + 1))" >&2
    failed=1
  fi
  if cmp -s "$a/run.avi" "$b/run.avi"; then
    echo "crosscheck: $mode: the recordings are the same, $n frames"
    continue
  fi
  failed=1
  for stream in v a; do
    ffmpeg -v error -i "$a/run.avi" -map "0:$stream" -f framemd5 "$a/$stream.md5"
    ffmpeg -v error -i "$b/run.avi" -map "0:$stream" -f framemd5 "$b/$stream.md5"
    if ! cmp -s "$a/$stream.md5" "$b/$stream.md5"; then
      echo "crosscheck: $mode: the recordings' $stream streams differ" >&2
      diff "$a/$stream.md5" "$b/$stream.md5" | head -n 5 >&2
    fi
  done
  echo "crosscheck: $mode: the recordings differ" >&2
done
[ "$failed" = 0 ] && echo "crosscheck: Linux and Windows programs play alike in both modes ($frames frames)"
exit "$failed"
