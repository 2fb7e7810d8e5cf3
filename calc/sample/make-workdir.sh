#!/bin/sh
# Writes a realistic calculator working directory: support and fuel tables, a
# fuel supply of 4 formulations per fuel type for every month (onroad and
# nonroad), a worker output of LINES lines (about one in four nonroad) and an
# activity output of LINES/4 lines; with BASE_RATE_LINES also the base rate
# files and tables (make-baserates.sh).
#
# usage: make-workdir.sh DIR [LINES] [MODULES] [BASE_RATE_LINES [BASE_RATE_KEYS]]
#   MODULES: module names for extmodules, separated by spaces (default none)
#   BASE_RATE_LINES: lines of "baserate" (default 0: no base rate files)
#   BASE_RATE_KEYS: distinct keys of the base rate lines (default 50000)
set -eu

dir=${1:?usage: make-workdir.sh DIR [LINES] [MODULES] [BASE_RATE_LINES [BASE_RATE_KEYS]]}
lines=${2:-1000}
modules=${3:-}
base_rate_lines=${4:-0}
base_rate_keys=${5:-50000}
sample=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$dir"
cd "$dir"
rm -f extmodules
for module in $modules; do printf '%s\n' "$module" >> extmodules; done

printf '26\t26161\t261610\t0\t2020\t7\n' > extconstants
awk 'BEGIN { for (age = 0; age <= 40; age++) printf "%d\t%d\n", age, (age < 4 ? 3 : age < 10 ? 409 : age < 20 ? 1019 : 2099) }' > extagecategory
printf '%s\n' 101 102 201 202 301 302 8701 8702 9001 11001 > extpollutantprocess
printf '1\t11\tS\n2\t11\tS\n3\t12\tL\n' > extnrhpcategory

# Fuel types 1 to 4, two subtypes each, two formulations per subtype.
awk 'BEGIN {
  split("0.742 0.843 0.000 0.790", density, " ")
  for (t = 1; t <= 4; t++) {
    printf "%d\t%s\t%s\n", t, density[t], (t == 1 ? "Y" : "N") > "extfueltype"
    printf "%d\t%s\t%s\n", t, density[t], (t == 1 ? "Y" : "N") > "extnrfueltype"
    for (s = 0; s < 2; s++) {
      sub_id = t * 10 + s
      printf "%d\t%d\t%.2f\t%.2f\t0.87\t1\t%.4f\n", sub_id, t, 1 - s * 0.1, 1 - s * 0.1, 0.1153 + s * 0.001 > "extfuelsubtype"
      printf "%d\t%d\t%.2f\t%.2f\t0.87\t1\t%.4f\n", sub_id, t, 1 - s * 0.1, 1 - s * 0.1, 0.1153 + s * 0.001 > "extnrfuelsubtype"
      for (f = 0; f < 2; f++) {
        id = t * 1000 + s * 100 + f + 1
        printf "%d\t%d\t%.1f\t%d\t%.1f\t0\t0\t0\t%.2f\t%.2f\t0.62\t%.1f\t%.1f\t%.4f\t0\t0\t0\t%d\t%d\n", \
          id, sub_id, 7 + f, 30 + 10 * f, s * 10, 24.5 + f, 12.1, 50 + f, 84 + f, s * 3.5, 205 + f, 320 + f > "extfuelformulation"
        printf "%d\t%d\t%.1f\t%d\t%.1f\t0\t0\t0\t%.2f\t%.2f\t0.62\t%.1f\t%.1f\t%.4f\t0\t0\t0\t%d\t%d\n", \
          id + 50, sub_id, 9 + f, 15 + 10 * f, s * 10, 26.5 + f, 10.1, 52 + f, 86 + f, s * 3.5, 210 + f, 330 + f > "extnrfuelformulation"
      }
    }
  }
}'

# For every month and fuel type, four formulations whose shares sum to 1.
awk 'BEGIN {
  split("0.4 0.3 0.2 0.1", share, " ")
  for (month = 1; month <= 12; month++)
    for (t = 1; t <= 4; t++) {
      n = 0
      for (s = 0; s < 2; s++)
        for (f = 0; f < 2; f++) {
          n++
          id = t * 1000 + s * 100 + f + 1
          printf "26161\t2020\t%d\t%d\t%d\t%d\t%s\n", month, t, t * 10 + s, id, share[n] > "extfuelsupply"
          printf "26161\t2020\t%d\t%d\t%d\t%d\t%s\n", month, t, t * 10 + s, id + 50, share[5 - n] > "extnrfuelsupply"
        }
    }
}'

# Worker output: runs of lines sharing month, day, hour and fuel type, as a
# worker writes them; quantities and rates with full double precision.
awk -v lines="$lines" 'BEGIN {
  srand(2020)
  split("1 2 3 87 90 91 98 100 110 112", pollutant, " ")
  split("1 2 15 16 17 90 91 1 2 1", process, " ")
  split("11 21 31 32 41 42 43 51 52 53 54 61 62", sourceType, " ")
  split("2270002003 2270002036 2265004010 2260001010 2282005015", scc, " ")
  for (i = 0; i < lines; i++) {
    month = 1 + int(i / 2000) % 12
    day = 2 + 3 * (int(i / 500) % 2)
    hour = 1 + int(i / 20) % 24
    fuel = 1 + int(i / 7) % 4
    p = 1 + i % 10
    quant = rand() * 10 ^ (int(rand() * 6) - 3)
    rate = rand() * 10 ^ (int(rand() * 4) - 4)
    if (i % 4 == 3) {
      sector = 1 + int(i / 3) % 10
      printf "1\t1\t2020\t%d\t%d\t%d\t26\t26161\t261610\t0\t%d\t%d\t0\t0\t%d\t%d\t100\t%s\t%d\t%d\t%d\t%.17g\t%.17g\n", \
        month, day, hour, pollutant[p], process[p], fuel, 1990 + i % 31, scc[1 + i % 5], 1 + i % 2, sector, 11 + i % 8, quant, rate
    } else {
      printf "1\t1\t2020\t%d\t%d\t%d\t26\t26161\t261610\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t\\N\t0\t0\t0\t%.17g\t%.17g\n", \
        month, day, hour, 261610000 + i % 50, pollutant[p], process[p], sourceType[1 + i % 13], 20 + i % 30, fuel, \
        1990 + i % 31, 1 + i % 5, quant, rate
    }
  }
}' > zumekworkeroutput

awk -v lines="$((lines / 4))" 'BEGIN {
  srand(2021)
  for (i = 0; i < lines; i++) {
    month = 1 + int(i / 500) % 12
    printf "1\t1\t2020\t%d\t%d\t%d\t26\t26161\t261610\t%d\t%d\t%d\t%d\t%d\t%d\t\\N\t0\t0\t0\t%d\t%.17g\n", \
      month, 2 + 3 * (i % 2), 1 + int(i / 10) % 24, 261610000 + i % 50, 21 + 10 * (i % 3), 20 + i % 30, 1 + i % 4, \
      1990 + i % 31, 1 + i % 5, 1 + i % 6, rand() * 1000
  }
}' > zumekworkeractivityoutput

if [ "$base_rate_lines" -gt 0 ]; then
  "$sample/make-baserates.sh" . "$base_rate_lines" "$base_rate_keys"
fi
