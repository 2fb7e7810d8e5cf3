#!/usr/bin/env bash
# Demo of ratewright on small execution databases: remaps the operating-mode
# distribution from temporary physics source types to real ones, then
# generates base rates from driving cycles.
#
#   scripts/demo-ratewright.sh [BUILD_DIR]     (default build/)
#
# Starts a private MariaDB server, creates the execution database, shows
# RatesOpModeDistribution, runs the remapping and shows the table again; then
# creates a second execution database, runs the base rate class on it, shows
# a few rows of each output table and stops the server.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
binary=$build/bin/ratewright
[ -x "$binary" ] || { echo "no $binary; build the ratewright target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
start_private_server ratewright-demo

sql <<'SQL'
create database demoexec;
use demoexec;
create table ageCategory (ageID smallint not null primary key, ageGroupID smallint not null);
insert into ageCategory values (0, 3), (1, 3), (2, 3), (3, 4);
create table sourceUseTypePhysicsMapping (realSourceTypeID smallint not null,
  tempSourceTypeID smallint not null, regClassID smallint not null,
  beginModelYearID smallint not null, endModelYearID smallint not null,
  opModeIDOffset smallint not null,
  primary key (realSourceTypeID, tempSourceTypeID, regClassID, beginModelYearID));
-- Passenger trucks (21) are modelled by temporary type 2110, whose running
-- operating modes move up by 1000.
insert into sourceUseTypePhysicsMapping values (21, 2110, 20, 1960, 2060, 1000);
create table RatesOpModeDistribution (sourceTypeID smallint not null,
  roadTypeID smallint not null, avgSpeedBinID smallint not null,
  hourDayID smallint not null, polProcessID int not null, opModeID smallint not null,
  opModeFraction float, opModeFractionCV float, avgBinSpeed float, avgSpeedFraction float,
  primary key (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID));
insert into RatesOpModeDistribution values
  (2110, 5, 3, 85, 101, 11, 0.25, NULL, 7.5, 1),     -- running, base mode: to 21, mode 1011
  (2110, 5, 3, 85, 101, 1012, 0.5, 0.01, 7.5, 1),    -- running, already in 1000..1099: to 21
  (2110, 5, 3, 85, 11609, 11, 0.75, NULL, 7.5, 1),   -- 11609 of the temporary type: to 21
  (2110, 5, 3, 85, 102, 11, 0.125, NULL, 7.5, 1),    -- process 2: kept as it is
  (21, 5, 3, 85, 101, 11, 0.3, NULL, 7.5, 1),        -- the real type's own base mode: dropped
  (21, 5, 3, 85, 101, 300, 0.7, NULL, 7.5, 1),       -- the real type's mode 300: kept
  (21, 5, 3, 85, 11609, 11, 0.6, NULL, 7.5, 1),      -- 11609 of a real type: dropped
  (11, 5, 3, 85, 101, 11, 1, NULL, 7.5, 1),          -- unmapped motorcycles: kept
  (11, 5, 3, 85, -101, 11, 1, NULL, 7.5, 1);         -- negative pollutant-process: dropped
SQL

show() {
  sql demoexec -t -e "select sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID,
    opModeID, opModeFraction, opModeFractionCV from $1
    order by sourceTypeID, polProcessID, opModeID"
}
echo
echo "RatesOpModeDistribution before:"
show RatesOpModeDistribution

# ratewright reads the port from MySQL.txt two levels above its working directory.
mkdir -p "$work/zumek/work/generator"
echo "$port" >"$work/zumek/MySQL.txt"
echo
echo "Running: ratewright -class SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution -db demoexec -dbuser $user"
(cd "$work/zumek/work/generator" && "$binary" \
  -class SourceTypePhysics.updateOperatingModeDistribution.RatesOpModeDistribution \
  -db demoexec -dbuser "$user")

echo
echo "RatesOpModeDistribution after:"
show RatesOpModeDistribution
echo "RatesOpModeDistributionBackup (the old table) holds $(sql -N demoexec -e \
  'select count(*) from RatesOpModeDistributionBackup') rows."
echo "Temporary file loaded:"
cat "$work/zumek/work/generator/genRatesOpModeDistribution0"

echo
echo "=== Base rates from driving cycles"
sql -e "create database demobase"
sql demobase <"$repo/generators/tests/base_rate_tables.sql"
sql demobase <<'SQL'
-- Passenger cars (21) and trucks (31) with their vehicle physics.
insert into sourceUseTypePhysicsMapping values
  (21, 21, 20, 1960, 2060, 0, 0.156, 0.002, 0.0005, 1.48, 1.48),
  (31, 31, 30, 1960, 2060, 0, 0.22, 0.003, 0.0007, 1.87, 1.87);
insert into avgSpeedBin values (1, 2.5), (2, 5), (3, 10), (4, 20), (5, 30);
insert into avgSpeedDistribution values
  (21, 5, 85, 1, 0.1), (21, 5, 85, 2, 0.2), (21, 5, 85, 3, 0.3), (21, 5, 85, 4, 0.3), (21, 5, 85, 5, 0.1),
  (31, 5, 85, 2, 0.5), (31, 5, 85, 4, 0.5);
insert into runSpecRoadType values (1), (5);
insert into runSpecHourDay values (85);
insert into runSpecSourceType values (21), (31);
insert into runspecpollutantprocess values (101);
insert into opmodepolprocassoc values (101, 0), (101, 1), (101, 11), (101, 12), (101, 13), (101, 21), (101, 22);
insert into runspecmodelyear values (2015), (2020);
-- Two driving cycles: a slow one (average 7.1 mph) and a faster one (21 mph).
insert into driveSchedule values (1, 7.1), (2, 21);
insert into driveScheduleAssoc values (21, 5, 1), (21, 5, 2), (31, 5, 1), (31, 5, 2);
insert into driveScheduleSecond values
  (1, 1, 0), (1, 2, 0), (1, 3, 3), (1, 4, 7), (1, 5, 11), (1, 6, 14), (1, 7, 12), (1, 8, 9),
  (1, 9, 5), (1, 10, 0), (2, 1, 10), (2, 2, 15), (2, 3, 21), (2, 4, 26), (2, 5, 29), (2, 6, 28),
  (2, 7, 24), (2, 8, 21), (2, 9, 19), (2, 10, 17);
insert into operatingMode values (0, 'braking', null, null, null, null), (1, 'idle', null, null, null, null),
  (11, 'coasting', null, 0, 1, 25), (12, 'cruising', 0, 3, 1, 25), (13, 'accelerating', 3, null, 1, 25),
  (21, 'coasting 25-50', null, 0, 25, 50), (22, 'cruising 25-50', 0, null, 25, 50);
insert into SBWeightedEmissionRate values
  (21, 101, 0, 2015, 1, 20, 1, 1, 0.5, 0.45, 0.55, 0.5), (21, 101, 1, 2015, 1, 20, 1, 1, 0.2, 0.18, 0.22, 0.2),
  (21, 101, 11, 2015, 1, 20, 1, 1, 0.6, 0.5, 0.7, 0.6), (21, 101, 12, 2015, 1, 20, 1, 1, 1.1, 1, 1.2, 1.1),
  (21, 101, 13, 2015, 1, 20, 1, 1, 2.5, 2.2, 2.8, 2.5), (21, 101, 22, 2015, 1, 20, 1, 1, 3, 2.7, 3.3, 3),
  (21, 101, 13, 2020, 1, 20, 1, 1, 1.5, 1.3, 1.7, 1.5), (31, 101, 13, 2020, 1, 30, 1, 1, 4, 3.6, 4.4, 4);
insert into SBWeightedEmissionRateByAge values
  (21, 101, 13, 2015, 1, 5, 20, 1, 1, 2.5, 2.2, 2.8, 2.5), (21, 101, 13, 2020, 1, 0, 20, 1, 1, 1.5, 1.3, 1.7, 1.5);
SQL

mkdir -p "$work/zumek/work/baserates"
echo
echo "Running: ratewright -class BaseRateGenerator.generateBaseRates -db demobase -dbuser $user -params yOp,yASB,yASF,nSBD,nRaw,1,2020,0"
(cd "$work/zumek/work/baserates" && "$binary" -class BaseRateGenerator.generateBaseRates \
  -db demobase -dbuser "$user" -params yOp,yASB,yASF,nSBD,nRaw,1,2020,0)
for table in baseRate_1_2020 baseRateByAge_1_2020; do
  echo
  echo "$table: $(sql -N demobase -e "select count(*) from $table") rows, the first ones:"
  sql demobase -t -e "select sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID,
    modelYearID, $( [ "$table" = baseRateByAge_1_2020 ] && echo 'ageGroupID,' ) opModeID,
    opModeFraction, MeanBaseRate, emissionRate from $table
    order by sourceTypeID, roadTypeID, avgSpeedBinID, opModeID, modelYearID limit 8"
done
echo
echo "drivingIdleFraction:"
sql demobase -t -e "select * from drivingIdleFraction order by sourceTypeID"
