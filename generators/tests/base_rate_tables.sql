-- The tables of an execution database that the base rate module reads and
-- writes, laid out as ZUMEK lays them out, empty. Quantities are FLOAT where
-- ZUMEK keeps them as FLOAT. The module's statements spell some table names
-- in two ways; on a server with case-sensitive table names a view gives the
-- second spelling. The output tables are those of process 1 and year 2020;
-- other runs create theirs like them.
create table ageCategory (ageID smallint not null primary key, ageGroupID smallint not null);
insert into ageCategory values (0, 3), (1, 3), (2, 3), (3, 4);
create table sourceUseTypePhysicsMapping (realSourceTypeID smallint not null,
  tempSourceTypeID smallint not null, regClassID smallint not null,
  beginModelYearID smallint not null, endModelYearID smallint not null,
  opModeIDOffset smallint not null, rollingTermA float, rotatingTermB float,
  dragTermC float, sourceMass float, fixedMassFactor float,
  primary key (realSourceTypeID, tempSourceTypeID, regClassID, beginModelYearID));
create table avgSpeedBin (avgSpeedBinID smallint not null primary key, avgBinSpeed float);
create view avgspeedbin as select * from avgSpeedBin;
create table avgSpeedDistribution (sourceTypeID smallint not null, roadTypeID smallint not null,
  hourDayID smallint not null, avgSpeedBinID smallint not null, avgSpeedFraction float,
  primary key (sourceTypeID, roadTypeID, hourDayID, avgSpeedBinID));
create table SBWeightedEmissionRateByAge (sourceTypeID smallint not null,
  polProcessID int not null, opModeID smallint not null, modelYearID smallint not null,
  fuelTypeID smallint not null, ageGroupID smallint not null, regClassID smallint not null,
  sumSBD double, sumSBDRaw double, meanBaseRate float, meanBaseRateIM float,
  meanBaseRateACAdj float, meanBaseRateIMACAdj float,
  primary key (sourceTypeID, polProcessID, opModeID, modelYearID, fuelTypeID, ageGroupID,
    regClassID));
create table SBWeightedEmissionRate (sourceTypeID smallint not null,
  polProcessID int not null, opModeID smallint not null, modelYearID smallint not null,
  fuelTypeID smallint not null, regClassID smallint not null,
  sumSBD double, sumSBDRaw double, meanBaseRate float, meanBaseRateIM float,
  meanBaseRateACAdj float, meanBaseRateIMACAdj float,
  primary key (sourceTypeID, polProcessID, opModeID, modelYearID, fuelTypeID, regClassID));
create table SBWeightedDistanceRate (sourceTypeID smallint not null,
  polProcessID int not null, avgSpeedBinID smallint not null, modelYearID smallint not null,
  fuelTypeID smallint not null, regClassID smallint not null,
  meanBaseRate float, meanBaseRateIM float, meanBaseRateACAdj float, meanBaseRateIMACAdj float,
  sumSBD double, sumSBDRaw double,
  primary key (sourceTypeID, polProcessID, avgSpeedBinID, modelYearID, fuelTypeID, regClassID));
create table runSpecRoadType (roadTypeID smallint not null primary key);
create view runspecRoadType as select * from runSpecRoadType;
create table runSpecHourDay (hourDayID smallint not null primary key);
create table runSpecSourceType (sourceTypeID smallint not null primary key);
create table runspecpollutantprocess (polProcessID int not null primary key);
create table opmodepolprocassoc (polProcessID int not null, opModeID smallint not null,
  primary key (polProcessID, opModeID));
create table runspecmodelyear (modelYearID smallint not null primary key);
create table driveSchedule (driveScheduleID smallint not null primary key, averageSpeed float);
create table driveScheduleAssoc (sourceTypeID smallint not null, roadTypeID smallint not null,
  driveScheduleID smallint not null, primary key (sourceTypeID, roadTypeID, driveScheduleID));
create table driveScheduleSecond (driveScheduleID smallint not null, second smallint not null,
  speed float, primary key (driveScheduleID, second));
create table operatingMode (opModeID smallint not null primary key, opModeName char(50),
  VSPLower float, VSPUpper float, speedLower float, speedUpper float);
create table drivingIdleFraction (hourDayID smallint not null, yearID smallint not null,
  roadTypeID smallint not null, sourceTypeID smallint not null, drivingIdleFraction double,
  primary key (hourDayID, yearID, roadTypeID, sourceTypeID));
create table RatesOpModeDistribution (sourceTypeID smallint not null,
  roadTypeID smallint not null, avgSpeedBinID smallint not null, hourDayID smallint not null,
  polProcessID int not null, opModeID smallint not null, opModeFraction float,
  opModeFractionCV float, avgBinSpeed float, avgSpeedFraction float,
  primary key (sourceTypeID, roadTypeID, avgSpeedBinID, hourDayID, polProcessID, opModeID));
create table baseRate_1_2020 (sourceTypeID smallint not null, roadTypeID smallint not null,
  avgSpeedBinID smallint not null, hourDayID smallint not null, polProcessID int not null,
  pollutantID smallint, processID smallint, modelYearID smallint not null,
  fuelTypeID smallint not null, regClassID smallint not null, opModeID smallint not null,
  opModeFraction double, opModeFractionRate double, MeanBaseRate double, MeanBaseRateIM double,
  MeanBaseRateACAdj double, MeanBaseRateIMACAdj double, emissionRate double,
  emissionRateIM double, emissionRateACAdj double, emissionRateIMACAdj double,
  primary key (sourceTypeID, polProcessID, roadTypeID, hourDayID, avgSpeedBinID, modelYearID,
    fuelTypeID, regClassID, opModeID));
create table baseRateByAge_1_2020 (sourceTypeID smallint not null,
  roadTypeID smallint not null, avgSpeedBinID smallint not null, hourDayID smallint not null,
  polProcessID int not null, pollutantID smallint, processID smallint,
  modelYearID smallint not null, fuelTypeID smallint not null, ageGroupID smallint not null,
  regClassID smallint not null, opModeID smallint not null,
  opModeFraction double, opModeFractionRate double, MeanBaseRate double, MeanBaseRateIM double,
  MeanBaseRateACAdj double, MeanBaseRateIMACAdj double, emissionRate double,
  emissionRateIM double, emissionRateACAdj double, emissionRateIMACAdj double,
  primary key (sourceTypeID, polProcessID, roadTypeID, hourDayID, avgSpeedBinID, modelYearID,
    fuelTypeID, ageGroupID, regClassID, opModeID));
