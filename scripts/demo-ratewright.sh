#!/usr/bin/env bash
# Demo of ratewright: remaps the operating-mode distribution of a small
# execution database from temporary physics source types to real ones.
#
#   scripts/demo-ratewright.sh [BUILD_DIR]     (default build/)
#
# Starts a private MariaDB server, creates the execution database, shows
# RatesOpModeDistribution, runs the remapping, shows the table again and stops
# the server.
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
