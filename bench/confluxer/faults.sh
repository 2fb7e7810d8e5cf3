#!/usr/bin/env bash
# Fault checks of the output grouper on a private server: are the sources
# left as they were whatever happens, and does every source merge within the
# server's connection limit?
#
#   bench/confluxer/faults.sh [BUILD_DIR] [ROWS]
#
# Creates 4 output databases of ROWS (default 300,000) output rows each and
# records their fingerprints (creation statements and extended checksums).
# Then, while the grouper merges them:
#   1. the grouper is killed (SIGKILL);
#   2. the grouper receives SIGINT, 3. SIGTERM: it must end with status 1
#      and write the interruption to its run log;
#   4. the server is killed (SIGKILL) and started again on the same data.
# After each, every source must have its fingerprint. Finally
#   5. with max_connections 20, 50 small sources must all merge.
# Prints one line per check and ends with status 1 when any check failed.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rows=${2:-300000}
binary=$build/bin/confluxer
[ -x "$binary" ] || { echo "no $binary; build the confluxer target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
source "$repo/bench/confluxer/sources.sh"
start_private_server confluxer-faults
cd "$work"

failures=0
check() {  # check NAME CONDITION-TEXT RESULT(0 = passed)
  if [ "$3" -eq 0 ]; then echo "PASS $1"; else echo "FAIL $1: $2"; failures=$((failures + 1)); fi
}

names=(fault1 fault2 fault3 fault4)
echo "Generating ${#names[@]} sources of $rows output rows..."
for i in "${!names[@]}"; do make_source "${names[$i]}" "$((i + 1))" "$rows"; done
for name in "${names[@]}"; do fingerprint "$name" >"$work/$name.before"; done

sources_unchanged() {
  local name
  for name in "${names[@]}"; do
    fingerprint "$name" >"$work/$name.after" || return 1
    cmp -s "$work/$name.before" "$work/$name.after" || return 1
  done
}

# Starts the grouper in the background and waits until a source's rows are
# being copied (its log says so and a copying statement runs).
start_grouper() {
  sql -e "drop database if exists fault_grouped"
  rm -rf "$work/log"
  "$binary" -u "$user" -port "$port" -dbs "$(IFS=,; echo "${names[*]}")" \
    -grouped_name fault_grouped >"$work/grouper.out" 2>"$work/grouper.err" &
  grouper=$!
  for _ in $(seq 1 600); do
    if sql -N -e "select count(*) from information_schema.processlist
                  where info like 'INSERT IGNORE INTO \`fault_grouped\`.\`zumekoutput\`%'" |
       grep -qv '^0$'; then
      return 0
    fi
    sleep 0.05
  done
  kill -KILL "$grouper" 2>/dev/null || true
  wait "$grouper" 2>/dev/null || true
  return 1
}

# 1. The grouper killed.
if start_grouper; then
  kill -KILL "$grouper"
  wait "$grouper" 2>/dev/null || true
  sources_unchanged && ok=0 || ok=1
  check "grouper killed mid-merge: sources unchanged" "a source's keys, columns or rows differ" $ok
else
  check "grouper killed mid-merge" "the grouper never started copying" 1
fi

# 2, 3. The grouper interrupted.
for signal in INT TERM; do
  if ! start_grouper; then
    check "SIG$signal" "the grouper never started copying" 1
    continue
  fi
  sent=$(now)
  kill -"$signal" "$grouper"
  status=0
  wait "$grouper" || status=$?
  stopped=$(elapsed "$sent" "$(now)")
  [ "$status" -eq 1 ] && ok=0 || ok=1
  check "SIG$signal: status 1 (got $status, ${stopped} s after the signal)" "the run went on or ended otherwise" $ok
  grep -q " interrupted by SIG$signal: " "$work/log/BASE_fault_grouped.log" 2>/dev/null && ok=0 || ok=1
  check "SIG$signal: interruption in the run log" "no interruption line in the run log" $ok
  sources_unchanged && ok=0 || ok=1
  check "SIG$signal: sources unchanged" "a source's keys, columns or rows differ" $ok
done

# 4. The server killed and started again on the same data.
start_grouper || check "server killed mid-merge" "the grouper never started copying" 1
kill -KILL "$(cat "$server/mariadbd.pid")"
wait "$grouper" 2>/dev/null || true
user_flag=()
[ "$(id -u)" -eq 0 ] && user_flag=(--user=root)
/usr/sbin/mariadbd --no-defaults --datadir="$server/data" "${user_flag[@]}" \
  --bind-address=127.0.0.1 --port="$port" --socket="$server/mysqld.sock" \
  --pid-file="$server/mariadbd.pid" --secure-file-priv="" --skip-name-resolve \
  --max-connections=500 --log-error="$server/server.log" >/dev/null 2>&1 &
echo $! >"$server/pid"
for _ in $(seq 1 300); do
  mariadb-admin --no-defaults --socket="$server/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
  sleep 0.1
done
sources_unchanged && ok=0 || ok=1
check "server killed mid-merge: sources unchanged after restart" "a source's keys, columns or rows differ" $ok

# 5. Many sources, few connections.
many=()
for i in $(seq 1 50); do many+=("many$i"); make_source "many$i" "$((100 + i))" 100; done
sql -e "set global max_connections = 20"
status=0
"$binary" -u "$user" -port "$port" -dbs "$(IFS=,; echo "${many[*]}")" -grouped_name many_grouped \
  >"$work/many.out" 2>"$work/many.err" || status=$?
sql -e "set global max_connections = 500"
runs=$(sql -N -e "select count(*) from many_grouped.zumekrun" 2>/dev/null || echo 0)
failed=$(grep -c "failed with error" "$work/log/BASE_many_grouped.log" 2>/dev/null || true)
[ "$status" -eq 0 ] && [ "$runs" -eq 50 ] && [ "${failed:-0}" -eq 0 ] && ok=0 || ok=1
check "50 sources, max_connections 20: all merged (status $status, $runs runs, ${failed:-0} failed)" \
  "not every source was merged" $ok

echo "$failures check(s) failed"
[ "$failures" -eq 0 ]
