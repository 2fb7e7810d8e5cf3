#!/usr/bin/env bash
# Benchmark of the base rate module on a generated execution database.
#
#   bench/ratewright/base-rates.sh [BUILD_DIR] [SCALE...]     (default scales: 1 4)
#
# Starts a private MariaDB server and, for each SCALE, builds an execution
# database of a typical run: 13 source types, road types 1 to 5, 16 speed bins,
# 24 hours x 2 day types, 31 model years, 23 operating modes, 40 driving cycles
# of 600 seconds, with SCALE pollutant-processes of process 1. Then times on
# the same server:
#   1. ratewright generating baseRate_1_2020 and baseRateByAge_1_2020 from
#      driving cycles (keepOpModeID, sumSBD and sumSBDRaw on);
#   2. the anchor: the server alone loading the same rows, one file per table
#      with LOAD DATA, into empty copies of the two tables.
# Prints wall time, rows written per second, peak memory (max RSS and the
# program's own heap peak), the anchor and the ratio, and where the time goes.
# With KEEP_WORK=1 the working folder stays in /tmp.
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
    for (p = 1; p <= scale; p++) {
      out("polprocess", polprocs[p])
      out("assoc", polprocs[p] OFS 0)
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
    }
  }'
  local load
  for load in "mapping sourceUseTypePhysicsMapping" "sourcetype runSpecSourceType" \
      "bin avgSpeedBin" "road runSpecRoadType" "hourday runSpecHourDay" \
      "modelyear runspecmodelyear" "polprocess runspecpollutantprocess" \
      "assoc opmodepolprocassoc" "opmode operatingMode" "second driveScheduleSecond" \
      "schedule driveSchedule" "schedassoc driveScheduleAssoc" "speeddist avgSpeedDistribution" \
      "rate SBWeightedEmissionRate" "ratebyage SBWeightedEmissionRateByAge"; do
    set -- $load
    sql "$db" -e "load data infile '$dir/$1' into table $2"
  done
}

run_scale() {  # $1 scale
  local scale=$1 db=bench$1
  echo
  echo "=== scale $scale: generating the execution database..."
  generate "$db" "$scale"
  echo "records expected: $(sql -N "$db" -e "select count(*) from avgSpeedDistribution") speed" \
    "distribution rows x $scale pollutant-processes x up to 23 modes"
  local run_dir=$work/run$scale/top/run/dir
  mkdir -p "$run_dir"
  echo "$port" >"$work/run$scale/top/MySQL.txt"
  local start end
  start=$(now)
  (cd "$run_dir" && /usr/bin/time -f "%e %M" -o "$work/time$scale.txt" "$binary" \
    -class BaseRateGenerator.generateBaseRates -db "$db" -dbuser "$user" \
    -params "yOp,nASB,nASF,ySBD,yRaw,1,2020,0") |
    while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done >"$work/ratewright$scale.log"
  end=$(now)
  local rss_kb seconds rows_rate rows_age rows
  read -r _ rss_kb <"$work/time$scale.txt"
  seconds=$(elapsed "$start" "$end")
  rows_rate=$(sql -N "$db" -e "select count(*) from baseRate_1_2020")
  rows_age=$(sql -N "$db" -e "select count(*) from baseRateByAge_1_2020")
  rows=$((rows_rate + rows_age))
  phase() { grep -m1 -F "$1" "$work/ratewright$scale.log" | cut -d' ' -f1; }
  local t_setup t_produced t_consumed t_age t_final
  t_setup=$(phase "processDriveCycles...")
  t_produced=$(phase "Done populating RatesOpModeDistribution.")
  t_consumed=$(phase "makeBaseRateFromSourceBinRates done")
  t_age=$(phase "makeBaseRateByAgeFromSourceBinRates done")
  t_final=$(phase "Executing final SQL...")

  # The anchor: the same rows from one file per table, loaded by the server alone.
  cat "$run_dir"/baseRate_1_2020_temp* >"$work/all-rate$scale.tsv"
  cat "$run_dir"/baseRateByAge_1_2020_temp* >"$work/all-age$scale.tsv"
  sql "$db" -e "create table anchorRate like baseRate_1_2020; create table anchorAge like baseRateByAge_1_2020"
  local anchor_start anchor_end anchor_seconds
  anchor_start=$(now)
  sql "$db" -e "load data infile '$work/all-rate$scale.tsv' ignore into table anchorRate (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, modelYearID, fuelTypeID, regClassID, opModeID,opModeFraction, opModeFractionRate, MeanBaseRate, MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate, emissionRateIM, emissionRateACAdj, emissionRateIMACAdj, processID, pollutantID)"
  sql "$db" -e "load data infile '$work/all-age$scale.tsv' ignore into table anchorAge (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, modelYearID, fuelTypeID, ageGroupID, regClassID, opModeID,opModeFraction, opModeFractionRate, MeanBaseRate, MeanBaseRateIM, MeanBaseRateACAdj, MeanBaseRateIMACAdj, emissionRate, emissionRateIM, emissionRateACAdj, emissionRateIMACAdj, processID, pollutantID)"
  anchor_end=$(now)
  anchor_seconds=$(elapsed "$anchor_start" "$anchor_end")
  local anchor_rows
  anchor_rows=$(( $(sql -N "$db" -e "select count(*) from anchorRate") + $(sql -N "$db" -e "select count(*) from anchorAge") ))

  echo "rows written: $rows_rate baseRate_1_2020 + $rows_age baseRateByAge_1_2020 = $rows (anchor loaded $anchor_rows)"
  printf 'ratewright:    wall %ss, %s rows/s, peak memory %s KiB (max RSS), heap peak %s bytes\n' \
    "$seconds" "$(per_second "$rows" "$seconds")" "$rss_kb" \
    "$(grep -F 'Memory: max=' "$work/ratewright$scale.log" | cut -d= -f2)"
  printf 'server alone:  LOAD DATA of the same rows, one file per table: %ss, %s rows/s\n' \
    "$anchor_seconds" "$(per_second "$rows" "$anchor_seconds")"
  awk -v a="$seconds" -v b="$anchor_seconds" 'BEGIN { printf "ratio ratewright / server load alone: %.2f\n", a / b }'
  echo "ratewright phases (s):"
  echo "  start-up and reading the input tables:             $(elapsed "$start" "$t_setup")"
  echo "  drive cycles, records (consumers run alongside):   $(elapsed "$t_setup" "$t_produced")"
  echo "  consumers finishing (without / with age):          $(elapsed "$t_produced" "$t_consumed") / $(elapsed "$t_produced" "$t_age")"
  echo "  waiting for the last bulk loads:                   $(elapsed "$(printf '%s\n%s\n' "$t_consumed" "$t_age" | sort -n | tail -1)" "$t_final")"
  echo "  final SQL and exit:                                $(elapsed "$t_final" "$end")"
  rm -f "$work/all-rate$scale.tsv" "$work/all-age$scale.tsv"
  sql -e "drop database $db"
}

for scale in "${scales[@]}"; do run_scale "$scale"; done
