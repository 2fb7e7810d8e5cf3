#!/usr/bin/env bash
# Benchmark of the grouper's archive writing.
#
#   bench/confluxer/archive.sh [BUILD_DIR] [ROWS]
#
# Starts a private MariaDB server and creates one output database of ROWS
# (default 1,500,000, some 120 MB of table files) output rows. confluxer
# groups it with -out, which writes the grouped database's directory as a
# zip archive; then `zip -6` packs the same directory. Both take turns RUNS
# (default 3) times. Prints the table files' size, both archives' sizes, the
# fastest time of each and the ratio of the times (the goal is at most 1.3),
# and checks that `unzip -t` accepts confluxer's archive.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rows=${2:-1500000}
binary=$build/bin/confluxer
[ -x "$binary" ] || { echo "no $binary; build the confluxer target first" >&2; exit 1; }
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "needs zip and unzip" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
source "$repo/bench/confluxer/sources.sh"
start_private_server confluxer-archive-bench

echo "Generating one source of $rows output rows..."
make_source benchzip 1 "$rows"
datadir=$(sql -N -e "select @@datadir")

# The duration text as seconds: "1m2.5s", "12.3s" or "850ms".
seconds_of() {
  awk -v d="$1" 'BEGIN {
    s = 0
    if (d ~ /ms$/) { sub(/ms$/, "", d); print d / 1000; exit }
    if (d ~ /h/) { split(d, p, "h"); s += p[1] * 3600; d = p[2] }
    if (d ~ /m/) { split(d, p, "m"); s += p[1] * 60; d = p[2] }
    sub(/s$/, "", d); print s + d }'
}
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

# Both ways take turns, RUNS times, and the fastest of each counts: on a
# shared machine other work only ever adds time.
mkdir -p "$work/out"
cd "$work"
confluxer_seconds=
zip_seconds=
for round in $(seq 1 "${RUNS:-3}"); do
  echo "round $round: confluxer -out, then zip -6 of the same directory..."
  "$binary" -u "$user" -port "$port" -rsearch '^benchzip$' -grouped_name benchzipped \
    -out "$work/out" 2>"$work/confluxer.err" || { cat "$work/confluxer.err" >&2; exit 1; }
  # "... wrote <archive>: <bytes> bytes in <duration>"
  line=$(grep -m1 " wrote $work/out/benchzipped.zip: " "$work/confluxer.err")
  confluxer_bytes=$(sed -E 's/.*: ([0-9]+) bytes in .*/\1/' <<<"$line")
  confluxer_seconds=$(min "$confluxer_seconds" "$(seconds_of "$(sed -E 's/.* bytes in //' <<<"$line")")")
  unzip -tq "$work/out/benchzipped.zip" >/dev/null

  sql -e "flush tables"
  rm -f "$work/zip6.zip"
  start=$(now)
  (cd "$datadir/benchzipped" && zip -6 -q -r "$work/zip6.zip" .)
  zip_seconds=$(min "$zip_seconds" "$(elapsed "$start" "$(now)")")
  zip_bytes=$(stat -c %s "$work/zip6.zip")
done
table_bytes=$(du -sb "$datadir/benchzipped" | cut -f1)

echo
echo "table files:      $table_bytes bytes ($rows output rows)"
echo "confluxer -out:   $confluxer_bytes bytes, fastest of ${RUNS:-3} in $confluxer_seconds s"
echo "zip -6:           $zip_bytes bytes, fastest of ${RUNS:-3} in $zip_seconds s"
echo "ratio confluxer / zip -6: time $(awk -v a="$confluxer_seconds" -v b="$zip_seconds" 'BEGIN { printf "%.2f", a / b }')," \
     "size $(awk -v a="$confluxer_bytes" -v b="$zip_bytes" 'BEGIN { printf "%.3f", a / b }')"
