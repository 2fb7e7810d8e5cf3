#!/usr/bin/env bash
# Demo of tallier, the calculator: runs it in a generated working directory
# of 2,000 worker output lines, 500 activity lines, 2,000 base rate lines and
# 500 age-based base rate lines with their setup tables, with the modules
# BaseRateCalculator (with activity weights: BRC_AggregateSMFR,
# BRC_AdjustMeanBaseRateAndEmissionRate), FuelSubType (one output line per fuel
# subtype), outputfulldetail (the detail file, one line per fuel formulation)
# and BRC_Rates (the base rate file).
#
#   scripts/demo-tallier.sh [BUILD_DIR]     (default build/)
#
# Shows the module list, the console log, and each output file with its line
# count and first lines.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
binary=$build/bin/tallier
[ -x "$binary" ] || { echo "no $binary; build the tallier target first" >&2; exit 1; }

work=$(mktemp -d /tmp/tallier-demo.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$repo/calc/sample/make-workdir.sh" "$work" 2000 \
  "BaseRateCalculator BRC_AggregateSMFR BRC_AdjustMeanBaseRateAndEmissionRate FuelSubType outputfulldetail BRC_Rates" \
  2000 200

echo "== working directory $work"
ls "$work"
echo
echo "== extmodules"
cat "$work/extmodules"
echo
echo "== tallier (console log)"
status=0
(cd "$work" && "$binary") || status=$?
echo "exit status $status"
[ "$status" -eq 0 ] || exit "$status"
for file in newzumekworkeroutput newzumekworkeroutput_detail newbaserateoutput newzumekworkeractivityoutput; do
  echo
  echo "== $file: $(wc -l < "$work/$file") lines, the first three:"
  head -n 3 "$work/$file"
done
