#!/usr/bin/env bash
# Benchmark of the output grouper.
#
#   bench/confluxer/run.sh [BUILD_DIR] [SOURCES] [ROWS]
#
# Starts a private MariaDB server and creates SOURCES (default 8) output
# databases of ROWS (default 1,000,000) output rows each (MyISAM, as the
# product writes them; every source is run 1 of its own and covers its own
# county, so no output row collides). Then, on the same server:
#   1. the hand-made way: one SQL script of CREATE TABLE ... LIKE and
#      INSERT IGNORE ... SELECT per table and source, run through the mariadb
#      client statement after statement;
#   2. confluxer grouping the same sources (-dbs).
# Prints wall times, throughput, confluxer's peak memory and the ratio, and
# checks that both results hold every output row.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
sources=${2:-8}
rows=${3:-1000000}
binary=$build/bin/confluxer
[ -x "$binary" ] || { echo "no $binary; build the confluxer target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
source "$repo/bench/confluxer/sources.sh"
start_private_server confluxer-bench

names=()
for i in $(seq 1 "$sources"); do names+=("benchout$i"); done

echo "Generating $sources sources of $rows output rows..."
start=$(now)
for i in $(seq 1 "$sources"); do make_source "benchout$i" "$i" "$rows"; done
echo "  $(elapsed "$start" "$(now)") s"

total=$((sources * rows))
hand_script=$work/hand.sql
{
  echo "create database handgrouped;"
  for table in zumekrun zumekoutput zumekerror zumekeventlog translate_county; do
    echo "create table handgrouped.$table like benchout1.$table;"
  done
  for name in "${names[@]}"; do
    for table in zumekrun zumekoutput zumekerror zumekeventlog translate_county; do
      echo "insert ignore into handgrouped.$table select * from $name.$table;"
    done
  done
} >"$hand_script"

echo "Hand-made SQL script through the mariadb client..."
start=$(now)
sql <"$hand_script"
hand_seconds=$(elapsed "$start" "$(now)")
hand_rows=$(sql -N -e "select count(*) from handgrouped.zumekoutput")

echo "confluxer -dbs ${names[*]}..."
cd "$work"
start=$(now)
/usr/bin/time -f "%M" -o "$work/peak_kb" "$binary" -u "$user" -port "$port" \
  -dbs "$(IFS=,; echo "${names[*]}")" -grouped_name benchgrouped 2>"$work/confluxer.err" || {
  cat "$work/confluxer.err" >&2
  exit 1
}
confluxer_seconds=$(elapsed "$start" "$(now)")
confluxer_rows=$(sql -N -e "select count(*) from benchgrouped.zumekoutput")
runs=$(sql -N -e "select count(distinct ZUMEKRunID) from benchgrouped.zumekoutput")

echo
echo "sources: $sources x $rows output rows ($total rows)"
echo "hand-made script: wall $hand_seconds s, $(per_second "$total" "$hand_seconds") rows/s," \
     "$hand_rows output rows"
echo "confluxer:        wall $confluxer_seconds s, $(per_second "$total" "$confluxer_seconds") rows/s," \
     "$confluxer_rows output rows in $runs runs, peak memory $(( $(cat "$work/peak_kb") / 1024 )) MiB"
# Where confluxer's time went, from the run log's timestamps.
seconds_at() { grep -m1 "$1" "$work/log/BASE_benchgrouped.log" | awk '{ split($2, t, ":"); print t[1] * 3600 + t[2] * 60 + t[3] }'; }
base=$(seconds_at " using benchout1 as base database")
merging=$(seconds_at " Starting concatenation of ")
finished=$(seconds_at " concatenation to benchgrouped finished")
echo "  confluxer phases: base read, clone and check $(elapsed "$base" "$merging") s;" \
     "concurrent merge of $((sources - 1)) sources $(elapsed "$merging" "$finished") s"
echo "ratio confluxer / hand-made: $(awk -v a="$confluxer_seconds" -v b="$hand_seconds" 'BEGIN { printf "%.2f", a / b }')"
[ "$hand_rows" -eq "$total" ] && [ "$confluxer_rows" -eq "$total" ] && [ "$runs" -eq "$sources" ] || {
  echo "row counts differ from $total" >&2
  exit 1
}
