#!/usr/bin/env bash
# Demo of tallier, the calculator: runs it in a generated working directory
# of 2,000 worker output lines, 500 activity lines, 2,000 base rate lines and
# 500 age-based base rate lines with the setup tables of the base rate
# calculator and of the chain's calculators, with the modules
# BaseRateCalculator (with activity weights: BRC_AggregateSMFR,
# BRC_AdjustMeanBaseRateAndEmissionRate), FuelSubType (one output line per fuel
# subtype), outputfulldetail (the detail file, one line per fuel formulation),
# BRC_Rates (the base rate file) and all five chain steps: onroad HC
# speciation, onroad air toxics (every ATC_ rule), nonroad HC speciation,
# nonroad air toxics and non-HAP TOG.
#
#   scripts/demo-tallier.sh [BUILD_DIR]     (default build/)
#
# Shows the module list, the console log (the per-emission "Unable to find"
# lines counted, not listed), each output file with its line count and first
# lines, and the output lines per pollutant.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
binary=$build/bin/tallier
[ -x "$binary" ] || { echo "no $binary; build the tallier target first" >&2; exit 1; }

work=$(mktemp -d /tmp/tallier-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$repo/calc/sample/make-workdir.sh" "$work" 2000 "BaseRateCalculator BRC_AggregateSMFR
  BRC_AdjustMeanBaseRateAndEmissionRate FuelSubType outputfulldetail BRC_Rates
  HCSpeciationCalculator AirToxicsCalculator ATC_UseMinorHAPRatio ATC_UsePAHGasRatio ATC_UsePAHParticleRatio
  ATC_UseATRatioGas1 ATC_UseATRatioGas2 ATC_UseATRatioNonGas NRHCSpeciationCalculator NRAirToxicsCalculator
  nrNonHAPTOG" 2000 200

echo "== working directory $work"
ls "$work"
echo
echo "== extmodules"
cat "$work/extmodules"
echo
echo "== tallier (console log)"
status=0
(cd "$work" && "$binary") > "$work/console.txt" || status=$?
grep -v '^Unable to find ' "$work/console.txt"
# Nonroad HC speciation also sees the onroad lines of total hydrocarbons, for
# which the sample has no nonroad ratio: one line per emission.
echo "($(grep -c '^Unable to find ' "$work/console.txt") lines 'Unable to find ...', one per emission without a ratio or formulation, e.g.:"
grep -m 2 '^Unable to find ' "$work/console.txt" | sed 's/^/    /'
echo ")"
echo "exit status $status"
[ "$status" -eq 0 ] || exit "$status"
for file in newzumekworkeroutput newzumekworkeroutput_detail newbaserateoutput newzumekworkeractivityoutput; do
  echo
  echo "== $file: $(wc -l < "$work/$file") lines, the first three:"
  head -n 3 "$work/$file"
done
echo
echo "== newzumekworkeroutput: lines per pollutant (column 11)"
cut -f 11 "$work/newzumekworkeroutput" | sort -n | uniq -c | awk '{ printf "%s:%s ", $2, $1 } END { print "" }' | fold -s -w 100
