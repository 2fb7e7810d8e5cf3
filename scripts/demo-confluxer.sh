#!/usr/bin/env bash
# Demo of the output grouper: groups three small output databases on a
# private MariaDB server and saves the grouped database as a zip archive.
#
#   scripts/demo-confluxer.sh [BUILD_DIR]     (default build/)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
binary=$build/bin/confluxer
[ -x "$binary" ] || { echo "no $binary; build the confluxer target first" >&2; exit 1; }

source "$repo/scripts/lib/private-server.sh"
start_private_server confluxer-demo

# Three output databases, each holding run 1 of its own model run.
for county in washtenaw wayne oakland; do
  sql <<SQL
create database demo_$county;
use demo_$county;
create table zumekrun (ZUMEKRunID int(10) unsigned not null auto_increment,
  runSpecFileName varchar(100) default null, primary key (ZUMEKRunID)) engine=MyISAM;
create table zumekoutput (ZUMEKRunID int(10) unsigned not null, yearID smallint(6) not null,
  pollutantID smallint(6) not null, emissionQuant double default null,
  primary key (ZUMEKRunID, yearID, pollutantID)) engine=MyISAM;
create table zumekerror (ZUMEKErrorID int(10) unsigned not null,
  ZUMEKRunID int(10) unsigned not null, errorMessage varchar(255) default null,
  primary key (ZUMEKErrorID)) engine=MyISAM;
create table zumekeventlog (eventRecordID int(10) unsigned not null auto_increment,
  ZUMEKRunID int(10) unsigned not null, eventName varchar(50) not null default '',
  primary key (eventRecordID)) engine=MyISAM;
insert into zumekrun values (1, '$county.zrs');
insert into zumekoutput values (1, 2020, 2, 10 * length('$county')), (1, 2020, 3, 1.5 * length('$county'));
insert into zumekerror values (1, 1, '$county: no fuel supply for 2021');
insert into zumekeventlog values (1, 1, 'start');
SQL
done

echo
echo "== confluxer -dbs demo_wayne,demo_washtenaw,demo_oakland -grouped_name demo_michigan -out $work/out"
mkdir -p "$work/out"
cd "$work"
"$binary" -u "$user" -port "$port" -dbs demo_wayne,demo_washtenaw,demo_oakland \
  -grouped_name demo_michigan -out "$work/out"
echo "exit status $?"

echo
echo "== grouped database demo_michigan (run numbers by sorted source name)"
sql -t -e "select * from demo_michigan.zumekrun order by ZUMEKRunID;
           select * from demo_michigan.zumekoutput order by ZUMEKRunID, pollutantID;
           select * from demo_michigan.zumekerror order by ZUMEKErrorID;"
echo "== archive"
ls -l "$work/out"
echo "== run log ./log/BASE_demo_michigan.log"
cat "$work/log/BASE_demo_michigan.log"
