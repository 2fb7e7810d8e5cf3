# Sourced by the grouper's benchmark and fault checks, after
# scripts/lib/private-server.sh (it uses sql).
#
#   make_source NAME NUMBER ROWS
#
# creates the output database NAME as the product writes it (MyISAM): run 1,
# 20 error records, one event, county 26000 + NUMBER and ROWS output rows, so
# that sources with different numbers never collide.
make_source() {
  local name=$1 i=$2 rows=$3
  sql <<SQL
create database \`$name\`;
use \`$name\`;
create table zumekrun (ZUMEKRunID int(10) unsigned not null auto_increment,
  runSpecFileName varchar(500) default null, runDateTime datetime default null,
  primary key (ZUMEKRunID)) engine=MyISAM;
create table zumekoutput (ZUMEKRunID int(10) unsigned not null,
  iterationID smallint(5) unsigned not null default 1, yearID smallint(5) unsigned not null,
  monthID smallint(5) unsigned not null, dayID smallint(5) unsigned not null,
  hourID smallint(5) unsigned not null, stateID smallint(5) unsigned not null,
  countyID int(10) unsigned not null, linkID int(10) unsigned not null,
  pollutantID smallint(5) unsigned not null, processID smallint(5) unsigned not null,
  sourceTypeID smallint(5) unsigned not null, fuelTypeID smallint(5) unsigned not null,
  modelYearID smallint(5) unsigned not null, roadTypeID smallint(5) unsigned not null,
  emissionQuant double default null,
  primary key (ZUMEKRunID, countyID, linkID, hourID, pollutantID, processID)) engine=MyISAM;
create table zumekerror (ZUMEKErrorID int(10) unsigned not null, ZUMEKRunID int(10) unsigned not null,
  errorMessage varchar(255) default null, primary key (ZUMEKErrorID)) engine=MyISAM;
create table zumekeventlog (eventRecordID int(10) unsigned not null auto_increment,
  ZUMEKRunID int(10) unsigned not null, eventName varchar(255) not null default '',
  primary key (eventRecordID)) engine=MyISAM;
create table translate_county (countyID int(11) not null, countyName varchar(50) default null,
  unique key (countyID)) engine=MyISAM;
insert into zumekrun values (1, 'run$i.zrs', now());
insert into zumekerror select seq, 1, concat('warning ', seq) from seq_1_to_20;
insert into zumekeventlog values (1, 1, 'start');
insert into translate_county values (26000 + $i, 'county $i');
insert into zumekoutput
  select 1, 1, 2020, 7, 5, seq % 24 + 1, 26, 26000 + $i, seq div 240,
         (seq div 24) % 10 + 1, (seq div 24) % 10 % 3 + 1, 21 + seq % 5, 1 + seq % 3,
         1990 + seq % 31, 2 + seq % 4, seq * 0.001
  from seq_0_to_$((rows - 1));
SQL
}

# Database NAME (a plain name): the bytes of every file in its directory,
# after the server wrote what it holds, and every table's creation statement
# and extended checksum.
fingerprint() {
  local name=$1 table
  sql -e "flush tables"
  (cd "$(sql -N -e "select @@datadir")$name" && md5sum -- *)
  for table in $(sql -N -e "show tables from \`$name\`"); do
    sql -N -e "show create table \`$name\`.\`$table\`; checksum table \`$name\`.\`$table\` extended"
  done
}
