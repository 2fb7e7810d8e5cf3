#!/usr/bin/env bash
# Benchmark of the base rate calculator on a generated working directory.
#
#   bench/tallier/baserate.sh [BUILD_DIR] [LINES...]
#
# For each LINES (default 1,000,000) generates a realistic working directory
# (calc/sample/make-workdir.sh with make-baserates.sh: LINES "baserate" lines
# and LINES/4 "baseratebyage" lines over BASE_RATE_KEYS distinct keys, default
# 50,000; 4 fuel formulations per fuel type; weather, temperature, humidity,
# fuel effect, criteria ratio, air conditioning, I/M and activity tables) with
# the modules BaseRateCalculator, BRC_AggregateSMFR,
# BRC_AdjustMeanBaseRateAndEmissionRate and outputfulldetail and no worker
# output, runs BUILD_DIR/bin/tallier (default build/; use a Release build for
# figures) there RUNS times (default 3) and prints the median wall time, base
# rate lines per second (both files) at that time and peak memory (largest
# maximum resident set size). Give two sizes, e.g.
# 1000000 4000000: with the same number of keys, memory should stay the same.
# WORK_ROOT (default /tmp) is where the directories go; with KEEP_WORK=1 they
# stay for inspection.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
sizes=("${@:-1000000}")
keys=${BASE_RATE_KEYS:-50000}
binary=$build/bin/tallier
[ -x "$binary" ] || { echo "no $binary; build the tallier target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package 'time') for peak memory" >&2; exit 1; }

# shellcheck source=bench/tallier/runs.sh
source "$repo/bench/tallier/runs.sh"

work=$(mktemp -d "${WORK_ROOT:-/tmp}/tallier-baserate-bench.XXXXXX")
cleanup() { [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

runs=${RUNS:-3}
per_second() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
modules="BaseRateCalculator BRC_AggregateSMFR BRC_AdjustMeanBaseRateAndEmissionRate outputfulldetail"

printf '%-10s %8s %9s %12s %13s %10s\n' lines keys wall_s input_lines input_lines/s peak_MB
for lines in "${sizes[@]}"; do
  dir=$work/$lines
  "$repo/calc/sample/make-workdir.sh" "$dir" 0 "$modules" "$lines" "$keys"
  input=$(cat "$dir/baserate" "$dir/baseratebyage" | wc -l)
  timed_runs "$dir" "$runs" "$dir/console.txt" "$binary"
  read -r wall _ < <(median_run "$dir" "$runs")
  peak=$(peak_kb "$dir")
  printf '%-10s %8s %9s %12s %13s %10s\n' "$lines" "$keys" "$wall" "$input" "$(per_second "$input" "$wall")" \
    "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
  grep -E '^(baseratecalculator(\.stream| len\(unique)|Wrote [0-9]+ lines to the (output|detail)|Memory: max|tallier took)' \
    "$dir/console.txt" | sed 's/^/    /'
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$dir"
done
