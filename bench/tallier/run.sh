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
# Each job runs RUNS times (default 3) and prints the median wall time, the
# user and system CPU time of that run, input lines per second (worker output
# and activity lines), output lines per second (lines of all output files,
# detail included) and peak memory (largest maximum resident set size); the
# chain job also its output lines per second as a share of the detail job's,
# the detail job its detail lines per second, and both their user CPU time per
# output line. Each job also prints its I/O
# floor: the time to read the input files (cat) plus the time to write as many
# bytes as its outputs hold (dd), each the fastest of three tries, and the
# ratio of its median wall time to that floor. Give two sizes, e.g.
# 1000000 4000000, to see that memory does not grow with the input.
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

# shellcheck source=bench/tallier/runs.sh
source "$repo/bench/tallier/runs.sh"

work=$(mktemp -d "${WORK_ROOT:-/tmp}/tallier-bench.XXXXXX")
cleanup() { [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

per_second() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
runs=${RUNS:-3}
seconds_of() {
  local start
  start=$(date +%s.%N)
  "$@"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}

# io_floor DIR: seconds to read the job's input files (from the page cache,
# as the job found them) and seconds to write as many bytes as its outputs
# hold, printed as "READ WRITE". Each is the fastest of three tries: a write
# soon after large deletions or write-backs can take ten times as long, and
# the floor is what the machine can do.
io_floor() {
  local dir=$1 bytes read write
  bytes=$(cat "$dir"/new* | wc -c)
  read=
  write=
  for _ in 1 2 3; do
    sync
    read=$(fastest "$read" "$(seconds_of sh -c "cat '$dir/zumekworkeroutput' '$dir/zumekworkeractivityoutput' > /dev/null")")
    write=$(fastest "$write" "$(seconds_of dd if=/dev/zero of="$work/floor.bin" bs=1M count="$bytes" iflag=count_bytes status=none)")
    rm -f "$work/floor.bin"
  done
  echo "$read $write"
}
fastest() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }

declare -A job_modules=(
  [detail]="outputfulldetail"
  [chain]="HCSpeciationCalculator AirToxicsCalculator ATC_UseMinorHAPRatio ATC_UsePAHGasRatio
           ATC_UsePAHParticleRatio ATC_UseATRatioGas1 ATC_UseATRatioGas2 ATC_UseATRatioNonGas
           NRHCSpeciationCalculator NRAirToxicsCalculator nrNonHAPTOG outputfulldetail"
)

printf '%-7s %-10s %9s %8s %8s %14s %15s %13s %10s\n' job lines wall_s user_s sys_s input_lines/s output_lines/s \
  output_lines peak_MB
for lines in "${sizes[@]}"; do
  dir=$work/$lines
  "$repo/calc/sample/make-workdir.sh" "$dir" "$lines"
  input=$(cat "$dir/zumekworkeroutput" "$dir/zumekworkeractivityoutput" | wc -l)
  detail_rate=0
  detail_user_ns=0
  for job in detail chain; do
    # shellcheck disable=SC2086 # one module name per word
    printf '%s\n' ${job_modules[$job]} > "$dir/extmodules"
    timed_runs "$dir" "$runs" "$dir/console-$job.txt" "$binary"
    read -r wall user sys _ < <(median_run "$dir" "$runs")
    peak=$(peak_kb "$dir")
    output=$(cat "$dir"/newzumekworkeroutput "$dir"/newzumekworkeroutput_detail "$dir"/newbaserateoutput \
      "$dir"/newzumekworkeractivityoutput | wc -l)
    rate=$(per_second "$output" "$wall")
    printf '%-7s %-10s %9s %8s %8s %14s %15s %13s %10s\n' "$job" "$lines" "$wall" "$user" "$sys" \
      "$(per_second "$input" "$wall")" "$rate" "$output" "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
    grep -E '^(ZUMEKWorker|Wrote|Memory: max|tallier took)' "$dir/console-$job.txt" | sed 's/^/    /'
    user_ns=$(awk -v u="$user" -v n="$output" 'BEGIN { printf "%.0f", (n > 0 ? 1e9 * u / n : 0) }')
    if [ "$job" = detail ]; then
      detail_rate=$rate
      detail_user_ns=$user_ns
      echo "    detail lines/s = $(per_second "$(wc -l < "$dir"/newzumekworkeroutput_detail)" "$wall")"
    else
      echo "    chain output lines/s = $(awk -v c="$rate" -v d="$detail_rate" 'BEGIN { printf "%.0f", (d > 0 ? 100 * c / d : 0) }')% of the detail job's"
    fi
    # The program's own work per line, apart from the system's cost of the
    # bytes, which grows with their volume on some machines.
    echo "    user CPU per output line = $user_ns ns (detail job: $detail_user_ns ns)"
    read -r floor_read floor_write < <(io_floor "$dir")
    awk -v r="$floor_read" -v w="$floor_write" -v t="$wall" 'BEGIN {
      printf "    I/O floor %.3f s (read %.3f s, write %.3f s); wall time / floor = %.1f\n", r + w, r, w,
             (r + w > 0 ? t / (r + w) : 0) }'
  done
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$dir"
done
