#!/bin/sh
# Writes the base rate files and the base rate calculator's setup tables into
# a working directory made by make-workdir.sh: "baserate" of LINES lines and
# "baseratebyage" of LINES/4 lines, both cycling through KEYS distinct keys
# (source type, road type, hour-day, pollutant and process, model year, fuel
# type, reg class) with a different op mode on each visit, so the memory a run
# needs depends on KEYS, not on LINES. The setup tables give weather for every
# hour, mapped model years, start and general temperature terms, humidity,
# fuel effect and criteria ratios, air conditioning, I/M coverage, universal
# activity and the source-bin summary.
#
# usage: make-baserates.sh DIR LINES [KEYS]   (KEYS default 50000)
set -eu

dir=${1:?usage: make-baserates.sh DIR LINES [KEYS]}
lines=${2:?usage: make-baserates.sh DIR LINES [KEYS]}
keys=${3:-50000}
cd "$dir"

# Rates of one key visit: the key comes from k = line % keys in mixed radix.
rates_awk='
function key(k) {
  st = sourceType[1 + k % 13]; k = int(k / 13)
  my = 1990 + k % 31; k = int(k / 31)
  pp = 1 + k % 10; k = int(k / 10)
  hour = 1 + k % 24; k = int(k / 24)
  road = 1 + k % 5; k = int(k / 5)
  fuel = 1 + k % 4
  reg = (st >= 40 ? 42 + (my + hour) % 7 : 20 + 10 * ((my + hour) % 2))
}
function opmode(i) {
  if (process[pp] == 91) return (i % 2 ? 201 : 203)
  if (process[pp] == 2) return 101 + i % 8
  if (process[pp] == 90) return 200
  return i % 40
}
function values() {
  return sprintf("%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g", \
    rand() * 10, rand() * 5, rand(), rand() / 2, rand() / 10, rand() / 20, rand() / 100, rand() / 200, rand(), rand())
}
BEGIN {
  split("11 21 31 32 41 42 43 51 52 53 54 61 62", sourceType, " ")
  split("1 2 3 87 2 3 118 3 91 3", pollutant, " ")
  split("1 1 1 1 2 2 2 90 91 91", process, " ")
}'

awk -v lines="$lines" -v keys="$keys" "$rates_awk"'
BEGIN {
  srand(7)
  for (i = 0; i < lines; i++) {
    key(i % keys)
    printf "%d\t%d\t0\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n", st, road, hour * 10 + 5, \
      pollutant[pp] * 100 + process[pp], pollutant[pp], process[pp], my, fuel, reg, opmode(i), values()
  }
}' > baserate

awk -v lines="$((lines / 4))" -v keys="$keys" "$rates_awk"'
BEGIN {
  srand(8)
  for (i = 0; i < lines; i++) {
    key(i % keys)
    printf "%d\t%d\t0\t%d\t%d\t%d\t%d\t%d\t%d\t0\t%d\t%d\t%s\n", st, road, hour * 10 + 5, \
      pollutant[pp] * 100 + process[pp], pollutant[pp], process[pp], my, fuel, reg, opmode(i), values()
  }
}' > baseratebyage

awk 'BEGIN {
  split("11 21 31 32 41 42 43 51 52 53 54 61 62", sourceType, " ")
  split("101 201 301 8701 202 302 11802 390 9191 391", polProcess, " ")
  split("1001 1002 1101 1102", formulation, " ")
  for (h = 1; h <= 24; h++) {
    printf "7\t261610\t%d\t%d\t55\t%d\t%d\t%.3f\n", h, 55 + h, 57 + h, 30 + 2 * h, 0.01 + h / 1000 > "zonemonthhour"
    for (y = 1990; y <= 2020; y++)
      for (s = 1; s <= 13; s++) {
        printf "%d\t%d\t%d\t%.4f\n", h * 10 + 5, y, sourceType[s], 1000 + 10 * s + h + y % 7 > "universalactivity"
        if (h % 3 == 0) printf "%d\t%d\t%d\t%.2f\n", h, sourceType[s], y, 0.05 * (h % 9) > "zoneacfactor"
      }
  }
  for (p = 1; p <= 10; p++)
    for (y = 1990; y <= 2020; y++)
      printf "%d\t%d\t%d\t0\t%d\n", polProcess[p], y, (y < 2000 ? 1 : 2), (y < 2005 ? 10 : 20) > "pollutantprocessmappedmodelyear"
  for (t = 1; t <= 4; t++) {
    for (p = 5; p <= 7; p++)
      for (g = 1; g <= 2; g++)
        for (o = 101; o <= 108; o++)
          printf "%d\t%d\t%d\t%d\t%.3f\t0\t%.3f\t0\t%.4f\t0\t%s\n", t, polProcess[p], g, o, 0.01 * g, 0.5 + o / 1000, \
            0.001 * t, (t == 1 ? "LOG" : "POLY") > "starttempadjustment"
    for (p = 1; p <= 10; p++)
      printf "%d\t%d\t%.4f\t0\t%.5f\t0\t%.5f\t0\t1960\t2060\n", polProcess[p], t, 0.002 * p, 0.0001 * t, 0.00005 * p > "temperatureadjustment"
  }
  print "26161\t26\tx\ty\t0.2\t28.9\tz" > "county"
  print "1\tCFR 86\t0.0047\t0\t21\t124\tgrains" > "noxhumidityadjust"
  print "2\tCFR 1065\t0.5\t0.9\t0.005\t0.03\tmolfraction" > "noxhumidityadjust"
  for (f = 1; f <= 4; f++)
    for (p = 1; p <= 4; p++)
      for (s = 1; s <= 13; s++) {
        # Two model-year ranges of one fuel effect: both apply in their years.
        printf "0\t%d\t%d\t0\t0\t1960\t2004\t0\t60\t%d\t%.3f\t%.3f\n", formulation[f], polProcess[p], sourceType[s], \
          1 + 0.01 * f, 1 + 0.02 * f > "generalfuelratio"
        printf "0\t%d\t%d\t0\t0\t2005\t2060\t0\t60\t%d\t%.3f\t%.3f\n", formulation[f], polProcess[p], sourceType[s], \
          1 - 0.01 * f, 1 - 0.005 * f > "generalfuelratio"
        for (y = 1990; y <= 2020; y++)
          printf "0\t%d\t%d\t0\t0\t%d\t%d\t%d\t%.3f\t%.3f\t1\n", formulation[f], polProcess[p], sourceType[s], y, 2020 - y, \
            1 + 0.001 * (y % 10), 1 + 0.002 * (y % 10) > "criteriaratio"
      }
  split("3 409 1019 2099", ageGroup, " ")
  for (p = 1; p <= 3; p++)
    for (s = 2; s <= 3; s++) {
      for (g = 1; g <= 2; g++)
        for (a = 1; a <= 4; a++)
          printf "%d\t1\t11\t%d\t1\t%d\t%d\t%.3f\n", polProcess[p], sourceType[s], g * 10, ageGroup[a], 0.7 + 0.05 * a > "imfactor"
      printf "%d\t26\t26161\t2020\t%d\t1\t0\t1990\t2020\t1\t11\tY\t90\n", polProcess[p], sourceType[s] > "imcoverage"
    }
  for (s = 1; s <= 13; s++)
    for (y = 1990; y <= 2020; y++)
      for (t = 1; t <= 4; t++) {
        if (sourceType[s] >= 40)
          for (r = 42; r <= 48; r++) printf "%d\t%d\t%d\t%d\t%.3f\n", sourceType[s], y, t, r, 10 + r + t > "smfrsbdsummary"
        else
          for (r = 20; r <= 30; r += 10) printf "%d\t%d\t%d\t%d\t%.3f\n", sourceType[s], y, t, r, 100 + r + t > "smfrsbdsummary"
      }
}'
