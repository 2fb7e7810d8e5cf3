#!/usr/bin/env bash
# Benchmark of the calculator on a generated working directory.
#
#   bench/tallier/run.sh [BUILD_DIR] [LINES...]
#
# For each LINES (default 1,000,000) generates a realistic working directory
# (calc/sample/make-workdir.sh: 4 fuel formulations per fuel type, onroad and
# nonroad lines with pollutants 1, 80, 87, 99, 110 and 111 among others, the
# setup tables of the chain's calculators, an activity file of LINES/4 lines)
# and runs BUILD_DIR/bin/tallier there (default build/; use a Release build
# for figures) in two jobs:
#   detail  the module outputfulldetail alone;
#   chain   all five chain steps (onroad and nonroad HC speciation, onroad air
#           toxics with every ATC_ rule, nonroad air toxics, non-HAP TOG) and
#           outputfulldetail.
# Each job prints wall time, input lines per second (worker output and
# activity lines), output lines per second (lines of all output files, detail
# included) and peak memory (maximum resident set size); the chain job also
# its output lines per second as a share of the detail job's. Give two sizes,
# e.g. 1000000 4000000, to see that memory does not grow with the input.
# WORK_ROOT (default /tmp) is where the directories go; with KEEP_WORK=1 they
# stay for inspection.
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

declare -A job_modules=(
  [detail]="outputfulldetail"
  [chain]="HCSpeciationCalculator AirToxicsCalculator ATC_UseMinorHAPRatio ATC_UsePAHGasRatio
           ATC_UsePAHParticleRatio ATC_UseATRatioGas1 ATC_UseATRatioGas2 ATC_UseATRatioNonGas
           NRHCSpeciationCalculator NRAirToxicsCalculator nrNonHAPTOG outputfulldetail"
)

printf '%-7s %-10s %9s %14s %15s %13s %10s\n' job lines wall_s input_lines/s output_lines/s output_lines peak_MB
for lines in "${sizes[@]}"; do
  dir=$work/$lines
  "$repo/calc/sample/make-workdir.sh" "$dir" "$lines"
  input=$(cat "$dir/zumekworkeroutput" "$dir/zumekworkeractivityoutput" | wc -l)
  detail_rate=0
  for job in detail chain; do
    printf '%s\n' ${job_modules[$job]} > "$dir/extmodules"
    rm -f "$dir"/new*
    sync
    (cd "$dir" && /usr/bin/time -f '%e %M' -o "$dir/time.txt" "$binary" > "$dir/console-$job.txt")
    read -r wall peak_kb < "$dir/time.txt"
    output=$(cat "$dir"/newzumekworkeroutput "$dir"/newzumekworkeroutput_detail "$dir"/newbaserateoutput \
      "$dir"/newzumekworkeractivityoutput | wc -l)
    rate=$(per_second "$output" "$wall")
    printf '%-7s %-10s %9s %14s %15s %13s %10s\n' "$job" "$lines" "$wall" "$(per_second "$input" "$wall")" \
      "$rate" "$output" "$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')"
    grep -E '^(ZUMEKWorker|Wrote|Memory: max|tallier took)' "$dir/console-$job.txt" | sed 's/^/    /'
    if [ "$job" = detail ]; then
      detail_rate=$rate
    else
      echo "    chain output lines/s = $(awk -v c="$rate" -v d="$detail_rate" 'BEGIN { printf "%.0f", (d > 0 ? 100 * c / d : 0) }')% of the detail job's"
    fi
  done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$dir"
done
