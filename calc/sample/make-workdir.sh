#!/bin/sh
# Writes a realistic calculator working directory: support and fuel tables, a
# fuel supply of 4 formulations per fuel type for every month (onroad and
# nonroad), the setup tables of the HC speciation and air toxics calculators
# (onroad and nonroad), a worker output of LINES lines (about one in four
# nonroad; pollutants 1, 80, 87, 99, 110 and 111 among others) and an
# activity output of LINES/4 lines; with BASE_RATE_LINES also the base rate
# files and tables (make-baserates.sh). SECTORS=onroad or SECTORS=nonroad in
# the environment keeps only the lines of that sector, as in a ZUMEK run,
# which is either onroad or nonroad: nonroad HC speciation also takes the
# onroad lines of total hydrocarbons, for which no nonroad methane ratio can
# exist (their horsepower category is none).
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
sectors=${SECTORS:-both}
case $sectors in
  both | onroad | nonroad) ;;
  *) echo "make-workdir.sh: SECTORS must be both, onroad or nonroad" >&2; exit 2 ;;
esac
sample=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$dir"
cd "$dir"
rm -f extmodules
for module in $modules; do printf '%s\n' "$module" >> extmodules; done

printf '26\t26161\t261610\t0\t2020\t7\n' > extconstants
awk 'BEGIN { for (age = 0; age <= 40; age++) printf "%d\t%d\n", age, (age < 4 ? 3 : age < 10 ? 409 : age < 20 ? 1019 : 2099) }' > extagecategory
# The input pollutant-processes and what the calculators derive from them.
{
  printf '%s\n' 101 102 201 202 301 302 8701 8702 9001 11001
  for process in 1 2; do
    for pollutant in 5 79 80 86 87 88 20 21 22 24 170 171 172 176 177; do
      echo "$pollutant$(printf '%02d' "$process")"
    done
  done
  for pollutant in 130 131 132 60 61 62; do echo "${pollutant}01"; done
} > extpollutantprocess
# Horsepower categories of the nonroad lines' HPIDs 11 to 18 and engine technologies 1 and 2.
awk 'BEGIN { for (hp = 11; hp <= 18; hp++) for (e = 1; e <= 2; e++) printf "%d\t%d\t%s\n", hp, e, substr("SML", 1 + (hp + e) % 3, 1) }' > extnrhpcategory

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

# Setup tables of the chain's calculators. Fuel subtypes t*10+s (t = 1..4,
# s = 0, 1), reg classes 20 to 49, source types as in the worker output.
awk 'BEGIN {
  srand(2019)
  split("11 21 31 32 41 42 43 51 52 53 54 61 62", sourceType, " ")
  split("20 21 22 24", hap, " ")
  split("170 171 172", pahGas, " ")
  split("176 177", pahParticle, " ")
  split("130 131 132", dioxin, " ")
  split("60 61 62", metal, " ")
  split("S M L", category, " ")
  for (p = 1; p <= 2; p++) for (t = 1; t <= 4; t++) for (s = 0; s < 2; s++) {
    fst = t * 10 + s
    for (rc = 20; rc < 50; rc++) {
      printf "%d\t%d\t%d\t1960\t1995\t%.4f\t0\n", p, fst, rc, 0.05 + 0.01 * t > "methanethcratio"
      printf "%d\t%d\t%d\t1996\t2060\t%.4f\t0\n", p, fst, rc, 0.1 + 0.01 * s > "methanethcratio"
      printf "%d\t%d\t%d\t1960\t2060\t%.4f\t%.5f\t0\n", 8000 + p, fst, rc, 0.9 - 0.01 * t, 0.001 * s > "hcspeciation"
      printf "%d\t%d\t%d\t1960\t2060\t%.4f\t%.5f\t0\n", 8700 + p, fst, rc, 0.95 - 0.01 * t, 0.0005 * s > "hcspeciation"
    }
    for (my = 1960; my <= 2060; my++) for (h = 1; h <= 4; h++) \
      printf "%d\t%d\t%d\t%d\t%.6g\n", p, hap[h], fst, my, rand() * 0.02 > "minorhapratiogo"
    for (st = 1; st <= 13; st++) printf "%d\t%d\t%d\t%.6g\tx\n", 4400 + p, sourceType[st], fst, rand() * 0.01 > "atratiogas2"
    for (e = 1; e <= 2; e++) for (c = 1; c <= 3; c++) {
      printf "%d\t%d\t%d\t%s\t%.4f\n", p, e, fst, category[c], 0.05 + 0.02 * c > "nrmethanethcratio"
      printf "80\t%d\t%d\t%d\t%s\t%.4f\n", p, e, fst, category[c], 0.9 + 0.01 * e > "nrhcspeciation"
      printf "87\t%d\t%d\t%d\t%s\t%.4f\n", p, e, fst, category[c], 0.95 + 0.01 * e > "nrhcspeciation"
      for (h = 1; h <= 4; h++) printf "%d\t%d\t%d\t%d\t%s\t%.6g\n", hap[h], p, e, fst, category[c], rand() * 0.02 > "nratratio"
    }
  }
  for (p = 1; p <= 2; p++) for (t = 1; t <= 4; t++) {
    for (my = 1960; my <= 2060; my++) {
      for (h = 1; h <= 3; h++) printf "%d\t%d\t%d\t%d\t%.6g\n", p, pahGas[h], t, my, rand() * 0.001 > "pahgasratio"
      if (p == 1) for (h = 1; h <= 2; h++) printf "%d\t%d\t%d\t%d\t%.6g\n", p, pahParticle[h], t, my, rand() * 0.001 > "pahparticleratio"
    }
    for (e = 1; e <= 2; e++) for (c = 1; c <= 3; c++) {
      for (h = 1; h <= 3; h++) printf "%d\t%d\t%d\t%d\t%s\t%.6g\n", pahGas[h], p, t, e, category[c], rand() * 0.001 > "nrpahgasratio"
      for (h = 1; h <= 2; h++) printf "%d\t%d\t%d\t%d\t%s\t%.6g\n", pahParticle[h], p, t, e, category[c], rand() * 0.001 > "nrpahparticleratio"
      if (p == 1) {
        for (h = 1; h <= 3; h++) printf "%d\t1\t%d\t%d\t%s\t%.6g\n", dioxin[h], t, e, category[c], rand() * 1e-6 > "nrdioxinemissionrate"
        for (h = 1; h <= 3; h++) printf "%d\t1\t%d\t%d\t%s\t%.6g\n", metal[h], t, e, category[c], rand() * 1e-4 > "nrmetalemissionrate"
      }
    }
  }
  # Chained ratios: 87 to 41 and 42 (by formulation, month and model year), to
  # 44 (by source type and fuel subtype); 111 to 68 (and model year).
  for (p = 1; p <= 2; p++) {
    printf "%d\t41\t%d\t%d\tx\tx\n", 4100 + p, p, 8700 + p > "atratiogas1chainedto"
    printf "%d\t42\t%d\t%d\tx\tx\n", 4200 + p, p, 8700 + p > "atratiogas1chainedto"
    printf "%d\t44\t%d\t%d\tx\tx\n", 4400 + p, p, 8700 + p > "atratiogas2chainedto"
  }
  printf "6801\t68\t1\t11101\tx\tx\n" > "atrationongaschainedto"
  for (t = 1; t <= 4; t++) for (s = 0; s < 2; s++) for (f = 0; f < 2; f++) for (month = 1; month <= 12; month++) \
    for (my = 1990; my <= 2020; my++) for (p = 1; p <= 2; p++) for (o = 41; o <= 42; o++) \
      printf "0\t%d\t%d\t0\t0\t0\t%d\t%.6g\t%d\n", t * 1000 + s * 100 + f + 1, o * 100 + p, month, rand() * 0.01, my > "atratio"
  for (st = 1; st <= 13; st++) for (t = 1; t <= 4; t++) for (s = 0; s < 2; s++) for (my = 1960; my <= 2060; my++) \
    printf "6801\t%d\t%d\t%d\t%.6g\n", sourceType[st], t * 10 + s, my, rand() * 0.01 > "atrationongas"
  for (h = 1; h <= 4; h++) print hap[h] > "nrintegratedspecies"
}'

# Worker output: runs of lines sharing month, day, hour and fuel type, as a
# worker writes them; quantities and rates with full double precision. Every
# pollutant comes in both sectors, total hydrocarbons (1) included.
awk -v lines="$lines" -v sectors="$sectors" 'BEGIN {
  srand(2020)
  split("1 2 3 87 80 99 111 100 110 87", pollutant, " ")
  split("1 2 15 1 1 1 1 1 2 2", process, " ")
  split("11 21 31 32 41 42 43 51 52 53 54 61 62", sourceType, " ")
  split("2270002003 2270002036 2265004010 2260001010 2282005015", scc, " ")
  for (i = 0; i < lines; i++) {
    month = 1 + int(i / 2000) % 12
    day = 2 + 3 * (int(i / 500) % 2)
    hour = 1 + int(i / 20) % 24
    fuel = 1 + int(i / 7) % 4
    nonroad = i % 4 == 3
    p = 1 + (nonroad ? int(i / 4) : i) % 10
    quant = rand() * 10 ^ (int(rand() * 6) - 3)
    rate = rand() * 10 ^ (int(rand() * 4) - 4)
    if (sectors != "both" && nonroad != (sectors == "nonroad")) continue
    if (nonroad) {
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

awk -v lines="$((lines / 4))" -v sectors="$sectors" 'BEGIN {
  srand(2021)
  for (i = 0; i < lines; i++) {
    if (sectors == "nonroad") break
    month = 1 + int(i / 500) % 12
    printf "1\t1\t2020\t%d\t%d\t%d\t26\t26161\t261610\t%d\t%d\t%d\t%d\t%d\t%d\t\\N\t0\t0\t0\t%d\t%.17g\n", \
      month, 2 + 3 * (i % 2), 1 + int(i / 10) % 24, 261610000 + i % 50, 21 + 10 * (i % 3), 20 + i % 30, 1 + i % 4, \
      1990 + i % 31, 1 + i % 5, 1 + i % 6, rand() * 1000
  }
}' > zumekworkeractivityoutput

if [ "$base_rate_lines" -gt 0 ]; then
  "$sample/make-baserates.sh" . "$base_rate_lines" "$base_rate_keys"
fi
