# shellcheck shell=bash
# Repeated timed runs of the tallier, shared by the tallier benchmarks
# (sourced; needs /usr/bin/time).
#
# timed_runs DIR RUNS CONSOLE BINARY: runs BINARY in DIR RUNS times, removing
# the outputs and syncing before each, and writes one line per run to
# DIR/runs.txt: wall seconds, user seconds, system seconds, peak resident KB.
# The console of the last run goes to CONSOLE.
timed_runs() {
  local dir=$1 runs=$2 console=$3 binary=$4 run
  : > "$dir/runs.txt"
  for ((run = 1; run <= runs; run++)); do
    rm -f "$dir"/new*
    sync
    (cd "$dir" && /usr/bin/time -f '%e %U %S %M' -o "$dir/time.txt" "$binary" > "$console")
    cat "$dir/time.txt" >> "$dir/runs.txt"
  done
}

# median_run DIR RUNS: the line of DIR/runs.txt of the median run by wall time.
median_run() { sort -n "$1/runs.txt" | sed -n "$((($2 + 1) / 2))p"; }

# peak_kb DIR: the largest peak resident KB of the runs in DIR/runs.txt.
peak_kb() { sort -n -k4 "$1/runs.txt" | tail -n 1 | cut -d' ' -f4; }
