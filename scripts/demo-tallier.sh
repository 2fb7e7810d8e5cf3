#!/usr/bin/env bash
# Demo of tallier, the calculator, in two generated working directories, as
# ZUMEK runs it: a worker run is onroad or nonroad.
#
# The onroad run: 1,500 worker output lines, 500 activity lines, 2,000 base
# rate lines and 500 age-based base rate lines with the setup tables of the
# base rate calculator and of the onroad calculators, with the modules
# BaseRateCalculator (with activity weights: BRC_AggregateSMFR,
# BRC_AdjustMeanBaseRateAndEmissionRate), FuelSubType (one output line per fuel
# subtype), outputfulldetail (the detail file, one line per fuel formulation),
# BRC_Rates (the base rate file), onroad HC speciation and onroad air toxics
# (every ATC_ rule). The nonroad run: 500 worker output lines with nonroad HC
# speciation, nonroad air toxics and non-HAP TOG.
#
#   scripts/demo-tallier.sh [BUILD_DIR]     (default build/)
#
# Shows for each run the module list, the console log (the per-emission
# "Unable to find" lines counted, not listed), each output file with its line
# count and first lines, and the output lines per pollutant.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
binary=$build/bin/tallier
[ -x "$binary" ] || { echo "no $binary; build the tallier target first" >&2; exit 1; }

work=$(mktemp -d /tmp/tallier-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT

# run_demo NAME SECTORS MODULES [BASE_RATE_LINES BASE_RATE_KEYS]
run_demo() {
  local dir=$work/$1
  SECTORS=$2 "$repo/calc/sample/make-workdir.sh" "$dir" 2000 "$3" "${4:-0}" "${5:-50000}"
  echo "===== $1 run, working directory $dir"
  ls "$dir"
  echo
  echo "== extmodules"
  cat "$dir/extmodules"
  echo
  echo "== tallier (console log)"
  local status=0
  (cd "$dir" && "$binary") > "$dir/console.txt" || status=$?
  grep -v '^Unable to find ' "$dir/console.txt"
  local missing
  missing=$(grep -c '^Unable to find ' "$dir/console.txt" || true)
  if [ "$missing" -gt 0 ]; then
    echo "($missing lines 'Unable to find ...', one per emission without a ratio or formulation, e.g.:"
    grep -m 2 '^Unable to find ' "$dir/console.txt" | sed 's/^/    /'
    echo ")"
  fi
  echo "exit status $status"
  [ "$status" -eq 0 ] || exit "$status"
  local file
  for file in newzumekworkeroutput newzumekworkeroutput_detail newbaserateoutput newzumekworkeractivityoutput; do
    echo
    echo "== $file: $(wc -l < "$dir/$file") lines, the first three:"
    head -n 3 "$dir/$file"
  done
  echo
  echo "== newzumekworkeroutput: lines per pollutant (column 11)"
  cut -f 11 "$dir/newzumekworkeroutput" | sort -n | uniq -c | awk '{ printf "%s:%s ", $2, $1 } END { print "" }' | fold -s -w 100
  echo
}

run_demo onroad onroad "BaseRateCalculator BRC_AggregateSMFR
  BRC_AdjustMeanBaseRateAndEmissionRate FuelSubType outputfulldetail BRC_Rates
  HCSpeciationCalculator AirToxicsCalculator ATC_UseMinorHAPRatio ATC_UsePAHGasRatio ATC_UsePAHParticleRatio
  ATC_UseATRatioGas1 ATC_UseATRatioGas2 ATC_UseATRatioNonGas" 2000 200
run_demo nonroad nonroad "outputfulldetail NRHCSpeciationCalculator NRAirToxicsCalculator nrNonHAPTOG"
