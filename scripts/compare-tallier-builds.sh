#!/usr/bin/env bash
# Runs tallier from several builds on one generated working directory and
# checks that each build writes the same output files with the same lines.
# Lines are compared sorted: the writer's order follows its threads.
#
#   scripts/compare-tallier-builds.sh REFERENCE_BUILD OTHER_BUILD... [-- LINES]
#
# A build directory holds bin/tallier or bin/tallier.exe; a Windows build runs
# under scripts/wine64-run, a 32-bit Linux build (build-linux32) under
# qemu-i386. Default LINES: 20000 worker output lines.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
builds=()
lines=20000
while [ $# -gt 0 ]; do
  case $1 in
    --) lines=$2; shift 2 ;;
    *) builds+=("$(cd "$1" && pwd)"); shift ;;
  esac
done
[ ${#builds[@]} -ge 2 ] || { echo "usage: $0 REFERENCE_BUILD OTHER_BUILD... [-- LINES]" >&2; exit 2; }

work=$(mktemp -d /tmp/tallier-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
modules="FuelSubType outputfulldetail BRC_Rates"

# run BUILD DIR: tallier of BUILD in a fresh copy of the working directory.
run() {
  local build=$1 dir=$2
  cp -r "$work/input" "$dir"
  if [ -f "$build/bin/tallier.exe" ]; then
    (cd "$dir" && "$repo/scripts/wine64-run" "$build/bin/tallier.exe") >"$dir.log" 2>&1
  elif [ "$(od -An -tx1 -j4 -N1 "$build/bin/tallier" | tr -d ' ')" = 01 ]; then  # ELF class 32-bit
    (cd "$dir" && qemu-i386 "$build/bin/tallier") >"$dir.log" 2>&1
  else
    (cd "$dir" && "$build/bin/tallier") >"$dir.log" 2>&1
  fi || { cat "$dir.log" >&2; echo "tallier of $build failed" >&2; return 1; }
}

"$repo/calc/sample/make-workdir.sh" "$work/input" "$lines" "$modules"
run "${builds[0]}" "$work/reference"
outputs=$(cd "$work/reference" && ls new* 2>/dev/null)
[ -n "$outputs" ] || { echo "the reference build wrote no output file" >&2; exit 1; }
status=0
for ((i = 1; i < ${#builds[@]}; i++)); do
  run "${builds[$i]}" "$work/other$i"
  for file in $outputs; do
    if ! cmp -s <(sort "$work/reference/$file") <(sort "$work/other$i/$file" 2>/dev/null); then
      echo "DIFFERENT: $file of ${builds[$i]} (first differing sorted lines below)" >&2
      diff <(sort "$work/reference/$file") <(sort "$work/other$i/$file" 2>/dev/null) | head -n 6 >&2 || true
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "${builds[$i]}: same lines as ${builds[0]} in" \
    "$(for f in $outputs; do printf '%s (%s lines) ' "$f" "$(wc -l <"$work/reference/$f")"; done)"
done
exit $status
