#!/usr/bin/env bash
# Benchmark of the calculator on a generated working directory.
#
#   bench/tallier/run.sh [BUILD_DIR] [LINES...]
#
# For each LINES (default 1,000,000) generates a realistic working directory
# (calc/sample/make-workdir.sh: 4 fuel formulations per fuel type, onroad and
# nonroad lines, an activity file of LINES/4 lines) with the module
# outputfulldetail, runs BUILD_DIR/bin/tallier there (default build/; use a
# Release build for figures) and prints wall time, input lines per second
# (worker output and activity lines), output lines per second (lines of all
# output files, detail included) and peak memory (maximum resident set size).
# Give two sizes, e.g. 1000000 4000000, to see that memory does not grow with
# the input. WORK_ROOT (default /tmp) is where the directories go; with
# KEEP_WORK=1 they stay for inspection.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
sizes=("${@:-1000000}")
binary=$build/bin/tallier
[ -x "$binary" ] || { echo "no $binary; build the tallier target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package 'time') for peak memory" >&2; exit 1; }

work=$(mktemp -d "${WORK_ROOT:-/tmp}/tallier-bench.XXXXXX")
cleanup() { [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

per_second() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }

printf '%-10s %9s %14s %15s %13s %10s\n' lines wall_s input_lines/s output_lines/s output_lines peak_MB
for lines in "${sizes[@]}"; do
  dir=$work/$lines
  "$repo/calc/sample/make-workdir.sh" "$dir" "$lines" outputfulldetail
  input=$(cat "$dir/zumekworkeroutput" "$dir/zumekworkeractivityoutput" | wc -l)
  sync
  (cd "$dir" && /usr/bin/time -f '%e %M' -o "$dir/time.txt" "$binary" > "$dir/console.txt")
  read -r wall peak_kb < "$dir/time.txt"
  output=$(cat "$dir"/newzumekworkeroutput "$dir"/newzumekworkeroutput_detail "$dir"/newbaserateoutput \
    "$dir"/newzumekworkeractivityoutput | wc -l)
  printf '%-10s %9s %14s %15s %13s %10s\n' "$lines" "$wall" "$(per_second "$input" "$wall")" \
    "$(per_second "$output" "$wall")" "$output" "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
  grep -E '^(ZUMEKWorker|Wrote|Memory: max|tallier took)' "$dir/console.txt" | sed 's/^/    /'
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$dir"
done
