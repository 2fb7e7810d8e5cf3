#!/usr/bin/env bash
# Two ratewright remappings started at the same moment on one execution
# database, as a careful user would try it.
#
#   bench/ratewright/two-runs.sh [BUILD_DIR] [ROWS]
#
# Starts a private MariaDB server, fills RatesOpModeDistribution with ROWS
# (default 1,000,000) rows, half of them of a temporary physics source type,
# starts two runs at once (each in a working directory of its own) and prints
# their exit statuses, wall times and the tables afterwards. The runs take
# turns: both end with status 0, RatesOpModeDistribution and its backup are
# whole, and no row is lost.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rows=${2:-1000000}
binary=$build/bin/ratewright
[ -x "$binary" ] || { echo "no $binary; build the ratewright target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
start_private_server ratewright-two-runs

sql <<SQL
create database twoexec;
use twoexec;
create table ageCategory (ageID smallint not null primary key, ageGroupID smallint not null);
insert into ageCategory values (0,1),(1,1);
create table sourceUseTypePhysicsMapping (realSourceTypeID smallint not null,
  tempSourceTypeID smallint not null, regClassID smallint not null,
  beginModelYearID smallint not null, endModelYearID smallint not null,
  opModeIDOffset smallint not null,
  primary key (realSourceTypeID, tempSourceTypeID, regClassID, beginModelYearID));
insert into sourceUseTypePhysicsMapping values (21, 2110, 20, 1960, 2060, 1000);
create table RatesOpModeDistribution (sourceTypeID smallint not null,
  roadTypeID smallint not null, avgSpeedBinID smallint not null,
  hourDayID smallint not null, polProcessID int not null, opModeID smallint not null,
  opModeFraction float, opModeFractionCV float, avgBinSpeed float, avgSpeedFraction float,
  primary key (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID));
-- Row n: source type 2110 (temporary) or 31, operating mode n mod 100 (process 1,
-- so 2110's modes move by the offset 1000), the rest of the key from n.
insert into RatesOpModeDistribution
  select if(seq % 2 = 0, 2110, 31), 1 + seq div 2 % 4, 1 + seq div 8 % 16,
         10 * (1 + seq div 128 % 24) + 5, 101 + 100 * (seq div 3072), seq div 2 % 100,
         0.5, 0.1, 7.5, 0.25
  from seq_0_to_$((rows - 1));
SQL
before=$(sql -N twoexec -e "select count(*) from RatesOpModeDistribution")
echo "RatesOpModeDistribution: $before rows"

for run in 1 2; do
  mkdir -p "$work/top$run/run/dir"
  echo "$port" >"$work/top$run/MySQL.txt"
done
start=$(now)
for run in 1 2; do
  (cd "$work/top$run/run/dir" && /usr/bin/time -f "%e" -o "$work/time$run" "$binary" \
    -class SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution \
    -db twoexec -dbuser "$user" >"$work/out$run" 2>"$work/err$run"; echo $? >"$work/status$run") &
done
wait
echo "both done after $(elapsed "$start" "$(now)") s"
for run in 1 2; do
  echo "run $run: status $(cat "$work/status$run"), $(cat "$work/time$run") s"
  grep -h -E "Another generator run|ERROR" "$work/out$run" "$work/err$run" | sed 's/^/  /' || true
done
sql twoexec -e "select table_name, table_rows as 'rows (estimate)' from information_schema.tables
  where table_schema = 'twoexec' and table_name like '%OpModeDistribution%' order by table_name"
after=$(sql -N twoexec -e "select count(*) from RatesOpModeDistribution")
backup=$(sql -N twoexec -e "select count(*) from RatesOpModeDistributionBackup")
echo "RatesOpModeDistribution: $after rows; RatesOpModeDistributionBackup: $backup rows"
# The first run moves every 2110 row to 21; the second finds nothing left to move.
[ "$(cat "$work/status1")" = 0 ] && [ "$(cat "$work/status2")" = 0 ] && [ "$after" = "$before" ] &&
  [ "$backup" = "$before" ] && echo "tables whole" || { echo "tables NOT whole" >&2; exit 1; }
