#!/usr/bin/env bash
# Benchmark of the base rate module on a generated execution database.
#
#   bench/ratewright/base-rates.sh [BUILD_DIR] [SCALE...]     (default scales: 1 4)
#
# Starts a private MariaDB server and, for each SCALE, builds an execution
# database of a typical run: 13 source types, road types 1 to 5, 16 speed bins,
# 24 hours x 2 day types, 31 model years, 23 operating modes, 40 driving cycles
# of 600 seconds, with SCALE pollutant-processes of process 1 and as many of
# process 2, whose operating-mode distributions (RatesOpModeDistribution, road
# types 2 to 5) come from the database. Then times on the same server:
#   1. ratewright generating baseRate_1_2020 and baseRateByAge_1_2020 from
#      driving cycles (keepOpModeID, sumSBD and sumSBDRaw on);
#   2. the anchor: the server alone loading the same rows, one file per table
#      with LOAD DATA, into empty copies of the two tables;
#   3. ratewright generating baseRate_2_2020 and baseRateByAge_2_2020 from the
#      database (same switches) with a full mapping table, every real source
#      type with a temporary one, and its anchor as in 2;
#   4. the same run as 3 with an empty mapping table, for its peak memory.
# Prints wall time, rows written per second, peak memory (max RSS and the
# program's own heap peak), the anchors and the ratios, and where the time
# goes. With KEEP_WORK=1 the working folder stays in /tmp.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
shift || true
scales=("$@")
[ ${#scales[@]} -gt 0 ] || scales=(1 4)
binary=$build/bin/ratewright
[ -x "$binary" ] || { echo "no $binary; build the ratewright target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
start_private_server ratewright-baserate-bench
sql -e "set global innodb_buffer_pool_size = 1024*1024*1024"

generate() {  # $1 database, $2 scale
  local db=$1 scale=$2 dir=$work/input-$1
  mkdir -p "$dir"
  sql -e "create database $db"
  sql "$db" <"$repo/generators/tests/base_rate_tables.sql"
  awk -v dir="$dir" -v scale="$scale" '
  function out(file, line) { print line > (dir "/" file) }
  BEGIN {
    OFS = "\t"
    n = split("11 21 31 32 41 42 43 51 52 53 54 61 62", types, " ")
    split("1.4788 1.4788 1.8 2.1 17 17 17 9 6.5 6.2 7.8 20 30", mass, " ")
    for (t = 1; t <= n; t++) {
      s = types[t]
      out("mapping", s OFS s OFS (s < 30 ? 20 : 40) OFS 1960 OFS 2060 OFS 0 OFS \
          0.156 * mass[t] OFS 0.002 * mass[t] OFS 0.0005 * mass[t] OFS mass[t] OFS mass[t])
      out("sourcetype", s)
    }
    for (b = 1; b <= 16; b++) { speed[b] = (b == 1 ? 2.5 : (b - 1) * 5); out("bin", b OFS speed[b]) }
    for (r = 1; r <= 5; r++) out("road", r)
    for (h = 1; h <= 24; h++) for (d = 2; d <= 5; d += 3) { hd[++nh] = h * 10 + d; out("hourday", h * 10 + d) }
    for (y = 1990; y <= 2020; y++) out("modelyear", y)
    split("101 201 301 601 501 901 9101 11001", polprocs, " ")
    split("102 202 302 602 502 902 9102 11002", polprocs2, " ")
    for (p = 1; p <= scale; p++) {
      out("polprocess", polprocs[p])
      out("assoc", polprocs[p] OFS 0)
      out("polprocess", polprocs2[p])
      out("assoc", polprocs2[p] OFS 0)
    }
    # Operating modes: braking 0, idle 1, VSP bands below 25, 25 to 50 and above 50 mph.
    out("opmode", 0 OFS "braking" OFS "\\N" OFS "\\N" OFS "\\N" OFS "\\N")
    out("opmode", 1 OFS "idle" OFS "\\N" OFS "\\N" OFS "\\N" OFS "\\N")
    nm = split("11 12 13 14 15 16 21 22 23 24 25 27 28 29 30 33 35 37 38 39 40", ids, " ")
    split("N 0 3 6 9 12 N 0 3 6 9 12 18 24 30 N 6 12 18 24 30", lows, " ")
    split("0 3 6 9 12 N 0 3 6 9 12 18 24 30 N 6 12 18 24 30 N", highs, " ")
    for (m = 1; m <= nm; m++) {
      band = int(ids[m] / 10)
      slow = band == 1 ? 1 : (band == 2 ? 25 : 50)
      shigh = band == 1 ? 25 : (band == 2 ? 50 : "\\N")
      out("opmode", ids[m] OFS "" OFS (lows[m] == "N" ? "\\N" : lows[m]) OFS \
          (highs[m] == "N" ? "\\N" : highs[m]) OFS slow OFS shigh)
    }
    out("opmode", 26 OFS "" OFS "\\N" OFS "\\N" OFS "\\N" OFS "\\N")
    out("opmode", 36 OFS "" OFS "\\N" OFS "\\N" OFS "\\N" OFS "\\N")
    # 40 driving cycles of 600 seconds: stop-and-go waves around a mean speed.
    srand(11)
    for (c = 1; c <= 40; c++) {
      mean = 2 + (c - 1) * 1.9
      total = 0
      for (sec = 1; sec <= 600; sec++) {
        v = mean * (1 + 0.8 * sin(sec / (8 + c % 7)) + 0.2 * sin(sec / 3.1)) - (sec % 97 < 8 ? mean : 0)
        if (v < 0) v = 0
        v = int(v * 10) / 10
        total += v
        out("second", c OFS sec OFS v)
      }
      out("schedule", c OFS total / 600)
    }
    for (t = 1; t <= n; t++) for (r = 2; r <= 5; r++) {
      for (c = 1; c <= 40; c++) if ((c + r + t) % 5 == 0 || r == 4 && c % 2 == 0) out("schedassoc", types[t] OFS r OFS c)
      for (h = 1; h <= nh; h++) {
        sum = 0
        for (b = 1; b <= 16; b++) { w[b] = 1 + (b * 7 + h + r * 3 + t) % 11; sum += w[b] }
        for (b = 1; b <= 16; b++) out("speeddist", types[t] OFS r OFS hd[h] OFS b OFS w[b] / sum)
      }
    }
    modes = "0 1 11 12 13 14 15 16 21 22 23 24 25 27 28 29 30 33 35 37 38 39 40"
    nmodes = split(modes, all, " ")
    # The full mapping of the database-path run: every real type to a
    # temporary one whose operating modes are moved up by 1000.
    for (t = 1; t <= n; t++) {
      s = types[t]
      out("fullmapping", s OFS s * 100 + 10 OFS (s < 30 ? 20 : 40) OFS 1960 OFS 2060 OFS 1000 OFS \
          0.156 * mass[t] OFS 0.002 * mass[t] OFS 0.0005 * mass[t] OFS mass[t] OFS mass[t])
    }
    # Operating-mode distributions of process 2 from the database, each
    # (source type, road type, hour-day, speed bin) spread over the 23 modes.
    for (t = 1; t <= n; t++) for (p = 1; p <= scale; p++) for (r = 2; r <= 5; r++)
    for (h = 1; h <= nh; h++) for (b = 1; b <= 16; b++) {
      sum = 0
      for (m = 1; m <= nmodes; m++) { f[m] = 1 + (m * 5 + b + h + t) % 7; sum += f[m] }
      for (m = 1; m <= nmodes; m++)
        out("romd", types[t] OFS r OFS b OFS hd[h] OFS polprocs2[p] OFS all[m] OFS f[m] / sum OFS \
            "\\N" OFS speed[b] OFS 0)
    }
    for (t = 1; t <= n; t++) for (p = 1; p <= scale; p++) for (m = 1; m <= nmodes; m++)
    for (y = 1990; y <= 2020; y++) {
      rate = (m * 13 + y % 17 + t) / 1000
      reg = types[t] < 30 ? 20 : 40
      age = 2020 - y
      group = age < 4 ? 3 : (age < 10 ? 7 : 15)
      out("rate", types[t] OFS polprocs[p] OFS all[m] OFS y OFS 1 OFS reg OFS 0.9 OFS 1.1 OFS \
          rate OFS rate * 0.9 OFS rate * 1.2 OFS rate * 1.1)
      out("ratebyage", types[t] OFS polprocs[p] OFS all[m] OFS y OFS 1 OFS group OFS reg OFS 0.9 OFS \
          1.1 OFS rate OFS rate * 0.9 OFS rate * 1.2 OFS rate * 1.1)
      out("rate", types[t] OFS polprocs2[p] OFS all[m] OFS y OFS 1 OFS reg OFS 0.9 OFS 1.1 OFS \
          rate OFS rate * 0.9 OFS rate * 1.2 OFS rate * 1.1)
      out("ratebyage", types[t] OFS polprocs2[p] OFS all[m] OFS y OFS 1 OFS group OFS reg OFS 0.9 OFS \
          1.1 OFS rate OFS rate * 0.9 OFS rate * 1.2 OFS rate * 1.1)
    }
  }'
  local load
  for load in "mapping sourceUseTypePhysicsMapping" "sourcetype runSpecSourceType" \
      "bin avgSpeedBin" "road runSpecRoadType" "hourday runSpecHourDay" \
      "modelyear runspecmodelyear" "polprocess runspecpollutantprocess" \
      "assoc opmodepolprocassoc" "opmode operatingMode" "second driveScheduleSecond" \
      "schedule driveSchedule" "schedassoc driveScheduleAssoc" "speeddist avgSpeedDistribution" \
      "rate SBWeightedEmissionRate" "ratebyage SBWeightedEmissionRateByAge" \
      "romd RatesOpModeDistribution"; do
    set -- $load
    sql "$db" -e "load data infile '$dir/$1' into table $2"
  done
  sql "$db" -e "create table baseRate_2_2020 like baseRate_1_2020;
    create table baseRateByAge_2_2020 like baseRateByAge_1_2020"
}

# Runs ratewright's base rate class on database $1 with -params $2 in a fresh
# working folder $3 (two levels below MySQL.txt), logging its console with
# times to $3.log. Sets seconds, rss_kb, heap and start.
run_ratewright() {
  local db=$1 params=$2 run_dir=$3/top/run/dir end
  mkdir -p "$run_dir"
  echo "$port" >"$3/top/MySQL.txt"
  start=$(now)
  (cd "$run_dir" && /usr/bin/time -f "%e %M" -o "$3.time" "$binary" \
    -class BaseRateGenerator.generateBaseRates -db "$db" -dbuser "$user" -params "$params") |
    while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done >"$3.log"
  end=$(now)
  read -r _ rss_kb <"$3.time"
  seconds=$(elapsed "$start" "$end")
  heap=$(grep -F 'Memory: max=' "$3.log" | cut -d= -f2)
}

# Where the time of the last run went: the seconds from its start to the
# first console line of log $1 holding each further argument, and to its end.
phases() {
  local log=$1 marker
  shift
  echo "ratewright phases (seconds since start):"
  for marker; do
    printf '  %-50s %s\n' "$marker" "$(elapsed "$start" "$(grep -m1 -F "$marker" "$log" | cut -d' ' -f1)")"
  done
  printf '  %-50s %s\n' "exit" "$seconds"
}

# The anchor of a run of process $2 in folder $3 on database $1: the server
# alone loading the rows of the run's temporary files, one file per table,
# into empty copies of the two tables. Sets anchor_seconds and anchor_rows.
anchor() {
  local db=$1 process=$2 run_dir=$3/top/run/dir anchor_start anchor_end
  cat "$run_dir"/baseRate_${process}_2020_temp* >"$3-rate.tsv"
  cat "$run_dir"/baseRateByAge_${process}_2020_temp* >"$3-age.tsv"
  sql "$db" -e "drop table if exists anchorRate, anchorAge;
    create table anchorRate like baseRate_${process}_2020; create table anchorAge like baseRateByAge_${process}_2020"
  anchor_start=$(now)
  sql "$db" -e "load data infile '$3-rate.tsv' ignore into table anchorRate (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, modelYearID, fuelTypeID, regClassID, opModeID,opModeFraction, opModeFractionRate, MeanBaseRate, MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate, emissionRateIM, emissionRateACAdj, emissionRateIMACAdj, processID, pollutantID)"
  sql "$db" -e "load data infile '$3-age.tsv' ignore into table anchorAge (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, modelYearID, fuelTypeID, ageGroupID, regClassID, opModeID,opModeFraction, opModeFractionRate, MeanBaseRate, MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate, emissionRateIM, emissionRateACAdj, emissionRateIMACAdj, processID, pollutantID)"
  anchor_end=$(now)
  anchor_seconds=$(elapsed "$anchor_start" "$anchor_end")
  anchor_rows=$(( $(sql -N "$db" -e "select count(*) from anchorRate") + $(sql -N "$db" -e "select count(*) from anchorAge") ))
  rm -f "$3-rate.tsv" "$3-age.tsv"
}

# Prints the figures of a run ($1 its label, $2 the rows it wrote) and its anchor.
report() {
  echo "rows written: $2 (anchor loaded $anchor_rows)"
  printf '%s wall %ss, %s rows/s, peak memory %s KiB (max RSS), heap peak %s bytes\n' \
    "$1" "$seconds" "$(per_second "$2" "$seconds")" "$rss_kb" "$heap"
  printf 'server alone:  LOAD DATA of the same rows, one file per table: %ss, %s rows/s\n' \
    "$anchor_seconds" "$(per_second "$2" "$anchor_seconds")"
  awk -v a="$seconds" -v b="$anchor_seconds" 'BEGIN { printf "ratio ratewright / server load alone: %.2f\n", a / b }'
}

rows_of() {  # $1 database, $2 process
  echo $(( $(sql -N "$1" -e "select count(*) from baseRate_$2_2020") + \
           $(sql -N "$1" -e "select count(*) from baseRateByAge_$2_2020") ))
}

run_scale() {  # $1 scale
  local scale=$1 db=bench$1 mapped_rss
  echo
  echo "=== scale $scale: generating the execution database..."
  generate "$db" "$scale"
  echo "records expected: $(sql -N "$db" -e "select count(*) from avgSpeedDistribution") speed" \
    "distribution rows x $scale pollutant-processes x up to 23 modes"

  echo "--- process 1 from driving cycles"
  run_ratewright "$db" "yOp,nASB,nASF,ySBD,yRaw,1,2020,0" "$work/cycles$scale"
  anchor "$db" 1 "$work/cycles$scale"
  report "ratewright:   " "$(rows_of "$db" 1)"
  phases "$work/cycles$scale.log" "processDriveCycles..." "Done populating RatesOpModeDistribution." \
    "makeBaseRateFromSourceBinRates done" "makeBaseRateByAgeFromSourceBinRates done" \
    "Executing final SQL..."
  rm -rf "$work/cycles$scale"

  echo "--- process 2 from the database: $(sql -N "$db" -e "select count(*) from RatesOpModeDistribution") rows of RatesOpModeDistribution"
  sql "$db" -e "delete from sourceUseTypePhysicsMapping;
    load data infile '$work/input-$db/fullmapping' into table sourceUseTypePhysicsMapping"
  run_ratewright "$db" "yOp,nASB,nASF,ySBD,yRaw,2,2020,0" "$work/database$scale"
  mapped_rss=$rss_kb
  anchor "$db" 2 "$work/database$scale"
  report "ratewright, full mapping table:" "$(rows_of "$db" 2)"
  phases "$work/database$scale.log" "Querying RatesOpModeDistribution..." \
    "Got first row from RatesOpModeDistribution" "Done reading RatesOpModeDistribution." \
    "makeBaseRateFromSourceBinRates done" "makeBaseRateByAgeFromSourceBinRates done" \
    "Executing final SQL..."
  rm -rf "$work/database$scale"

  sql "$db" -e "delete from sourceUseTypePhysicsMapping; delete from baseRate_2_2020; delete from baseRateByAge_2_2020"
  run_ratewright "$db" "yOp,nASB,nASF,ySBD,yRaw,2,2020,0" "$work/unmapped$scale"
  printf 'ratewright, empty mapping table: wall %ss, peak memory %s KiB (max RSS), heap peak %s bytes\n' \
    "$seconds" "$rss_kb" "$heap"
  awk -v a="$mapped_rss" -v b="$rss_kb" \
    'BEGIN { printf "peak memory with the full mapping table / with an empty one: %.2f\n", a / b }'
  rm -rf "$work/unmapped$scale"
  sql -e "drop database $db"
}

for scale in "${scales[@]}"; do run_scale "$scale"; done
