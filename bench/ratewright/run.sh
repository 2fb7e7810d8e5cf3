#!/usr/bin/env bash
# Benchmark of the operating-mode distribution remapping.
#
#   bench/ratewright/run.sh [BUILD_DIR] [ROWS]
#
# Starts a private MariaDB server, fills RatesOpModeDistribution with ROWS
# (default 3,000,000) rows over real and temporary physics source types, then
# times on the same server:
#   1. ratewright remapping the table (files, bulk loads, swap);
#   2. the same remapping done by the server alone: one INSERT IGNORE ... SELECT
#      with the rules as CASE expressions into a copy of the table.
# Prints wall times, throughput, peak memory, the ratio, and the phases of the
# ratewright run; checks that both produce the same rows. With KEEP_WORK=1 the
# working folder (data, temporary files, log) stays in /tmp for inspection.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
rows=${2:-3000000}
binary=$build/bin/ratewright
[ -x "$binary" ] || { echo "no $binary; build the ratewright target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
start_private_server ratewright-bench

# Both contenders get the same, roomier buffer pool than the server's default.
sql -e "set global innodb_buffer_pool_size = 1024*1024*1024"

sql <<'SQL'
create database benchexec;
use benchexec;
create table ageCategory (ageID smallint not null primary key, ageGroupID smallint not null);
insert into ageCategory values (0,1),(1,1),(2,2),(3,2),(4,3),(5,3);
create table sourceUseTypePhysicsMapping (realSourceTypeID smallint not null,
  tempSourceTypeID smallint not null, regClassID smallint not null,
  beginModelYearID smallint not null, endModelYearID smallint not null,
  opModeIDOffset smallint not null,
  primary key (realSourceTypeID, tempSourceTypeID, regClassID, beginModelYearID));
insert into sourceUseTypePhysicsMapping values
  (21, 2110, 20, 1960, 2060, 1000), (31, 3110, 30, 1960, 2060, 1000),
  (32, 3210, 30, 1960, 2060, 1000), (41, 4110, 41, 1960, 2060, 2000),
  (11, 11, 10, 1960, 2060, 0);
create table RatesOpModeDistribution (sourceTypeID smallint not null,
  roadTypeID smallint not null, avgSpeedBinID smallint not null,
  hourDayID smallint not null, polProcessID int not null, opModeID smallint not null,
  opModeFraction float, opModeFractionCV float, avgBinSpeed float, avgSpeedFraction float,
  primary key (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID));
SQL

echo "Generating $rows rows..."
# 13 real and 4 temporary source types x 4 road types x 16 speed bins x 24
# hour-days x (4 running pollutant-processes and 11609) x 23
# operating modes, cut at $rows rows.
awk -v limit="$rows" 'BEGIN {
  OFS = "\t"
  split("62 61 54 53 52 51 43 42 41 32 31 21 11 4110 3210 3110 2110", types, " ")
  split("101 201 301 601 11609", polprocs, " ")
  split("0 1 11 12 13 14 15 16 21 22 23 24 25 27 28 29 30 33 35 36 37 38 40", opmodes, " ")
  n = 0
  for (t = 1; t <= 17; t++) for (road = 2; road <= 5; road++) for (bin = 1; bin <= 16; bin++)
  for (hour = 1; hour <= 24; hour++) for (p = 1; p <= 5; p++) for (o = 1; o <= 23; o++) {
    if (n++ == limit) exit
    fraction = ((n * 7919) % 10007) / 10007
    cv = (o % 3 == 0) ? "\\N" : sprintf("%.6g", fraction / 10)
    print types[t], road, bin, hour * 10 + 5, polprocs[p], opmodes[o], sprintf("%.6g", fraction), cv, bin * 5 - 2.5, 1 / 24
  }
}' >"$work/romd.tsv"
sql benchexec -e "load data infile '$work/romd.tsv' into table RatesOpModeDistribution"
sql benchexec -e "select count(*) as 'rows in RatesOpModeDistribution' from RatesOpModeDistribution"

run_dir=$work/top/run/dir
mkdir -p "$run_dir"
echo "$port" >"$work/top/MySQL.txt"
echo
echo "ratewright remapping..."
rw_start=$(now)
(cd "$run_dir" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$binary" \
  -class SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution \
  -db benchexec -dbuser "$user") |
  while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done >"$work/ratewright.log"
end=$(now)
read -r _ ratewright_rss_kb <"$work/time.txt"
ratewright_seconds=$(elapsed "$rw_start" "$end")
phase() { grep -m1 -F "$1" "$work/ratewright.log" | cut -d' ' -f1; }
t_query=$(phase "Querying RatesOpModeDistribution...")
t_first=$(phase "Got first row from RatesOpModeDistribution")
t_read=$(phase "Done reading RatesOpModeDistribution.")
t_final=$(phase "Executing final SQL...")
t_done=$(phase "Final SQL done.")
remapped=$(sql -N benchexec -e "select count(*) from RatesOpModeDistribution")

echo "server alone: INSERT IGNORE ... SELECT with CASE rules..."
sql benchexec -e "create table serverRemapped like RatesOpModeDistributionBackup"
start=$(now)
sql benchexec <<'SQL'
insert ignore into serverRemapped (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID,
  polProcessID, opModeID, opModeFraction, opModeFractionCV, avgBinSpeed, avgSpeedFraction)
select
  case
    when t.tempSourceTypeID is not null and mod(r.polProcessID, 100) = 1
         and r.opModeID >= t.opModeIDOffset and r.opModeID < t.opModeIDOffset + 100
      then t.realSourceTypeID
    when r.polProcessID = 11609 then t.realSourceTypeID
    when t.tempSourceTypeID is not null and r.opModeID >= 0 and r.opModeID < 100
         and mod(r.polProcessID, 100) = 1
      then t.realSourceTypeID
    else r.sourceTypeID
  end,
  r.roadTypeID, r.avgSpeedBinID, r.hourDayID, r.polProcessID,
  case
    when t.tempSourceTypeID is not null and mod(r.polProcessID, 100) = 1
         and r.opModeID >= t.opModeIDOffset and r.opModeID < t.opModeIDOffset + 100
      then r.opModeID
    when r.polProcessID = 11609 then r.opModeID
    when t.tempSourceTypeID is not null and r.opModeID >= 0 and r.opModeID < 100
         and mod(r.polProcessID, 100) = 1
      then r.opModeID + t.opModeIDOffset
    else r.opModeID
  end,
  r.opModeFraction, coalesce(r.opModeFractionCV, 0), r.avgBinSpeed, r.avgSpeedFraction
from RatesOpModeDistributionBackup r
left join (select distinct tempSourceTypeID, realSourceTypeID, opModeIDOffset
           from sourceUseTypePhysicsMapping where realSourceTypeID <> tempSourceTypeID) t
  on t.tempSourceTypeID = r.sourceTypeID
left join (select distinct realSourceTypeID, opModeIDOffset
           from sourceUseTypePhysicsMapping where realSourceTypeID <> tempSourceTypeID) rr
  on rr.realSourceTypeID = r.sourceTypeID
where r.polProcessID >= 0
  and not (r.polProcessID = 11609 and t.tempSourceTypeID is null)
  and not (t.tempSourceTypeID is null and coalesce(rr.opModeIDOffset, 0) > 0 and r.opModeID >= 0
           and r.opModeID < 100 and mod(r.polProcessID, 100) = 1);
SQL
end=$(now)
server_seconds=$(elapsed "$start" "$end")

same=$(sql -N benchexec -e "select count(*) from RatesOpModeDistribution a join serverRemapped b
  using (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID)
  where a.opModeFraction <=> b.opModeFraction and a.opModeFractionCV <=> b.opModeFractionCV
    and a.avgBinSpeed <=> b.avgBinSpeed and a.avgSpeedFraction <=> b.avgSpeedFraction")
server_rows=$(sql -N benchexec -e "select count(*) from serverRemapped")

echo
echo "rows read: $rows; rows written: ratewright $remapped, server alone $server_rows; identical: $same"
if [ "$same" != "$remapped" ] || [ "$same" != "$server_rows" ]; then
  echo "MISMATCH between ratewright and the server-only remapping" >&2
  exit 1
fi
printf 'ratewright:   wall %ss, %s rows/s, peak memory %s KiB (max RSS)\n' \
  "$ratewright_seconds" "$(per_second "$rows" "$ratewright_seconds")" "$ratewright_rss_kb"
printf 'server alone: wall %ss, %s rows/s\n' "$server_seconds" "$(per_second "$rows" "$server_seconds")"
awk -v a="$ratewright_seconds" -v b="$server_seconds" \
  'BEGIN { printf "ratio ratewright / server alone: %.2f\n", a / b }'
echo "ratewright phases (s):"
echo "  start-up, table re-creation, mapping:      $(elapsed "$rw_start" "$t_query")"
echo "  query until the first row (server sort):   $(elapsed "$t_query" "$t_first")"
echo "  streaming rows into temporary files:       $(elapsed "$t_first" "$t_read")"
echo "  waiting for the last bulk loads:           $(elapsed "$t_read" "$t_final")"
echo "  final table swap:                          $(elapsed "$t_final" "$t_done")"
echo "  ratewright's own heap peak:                $(grep -F 'Memory: max=' "$work/ratewright.log" | cut -d= -f2) bytes"
