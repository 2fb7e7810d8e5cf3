#include "calc/zwo/line_format.h"

#include <initializer_list>

namespace zwo {

namespace {

void appendIDs(std::string& out, std::initializer_list<std::int64_t> ids) {
  for (std::int64_t id : ids) {
    common::AppendInt(out, id);
    out += '\t';
  }
}

char* tab(char* out) {
  *out = '\t';
  return out + 1;
}

char* lineFeed(char* out) {
  *out = '\n';
  return out + 1;
}

}  // namespace

void FormatOutputPrefix(const ZWOKey& k, std::string& prefix) {
  prefix.assign("0\t0\t");
  appendIDs(prefix, {k.YearID, k.MonthID, k.DayID, k.HourID, k.StateID, k.CountyID, k.ZoneID, k.LinkID,
                     k.PollutantID, k.ProcessID, k.SourceTypeID, k.RegClassID, k.FuelTypeID, k.ModelYearID,
                     k.RoadTypeID});
  prefix += k.SCC;
  prefix += '\t';
  appendIDs(prefix, {k.EngTechID, k.SectorID, k.HPID});
}

void FormatBaseRatePrefix(const ZWOKey& k, std::string& prefix) {
  prefix.assign("0\t0\t");
  appendIDs(prefix, {k.YearID, k.MonthID, k.HourDayID, k.ZoneID, k.LinkID, k.PollutantID, k.ProcessID,
                     k.SourceTypeID, k.RegClassID, k.FuelTypeID, k.ModelYearID, k.RoadTypeID});
  prefix += k.SCC;
  prefix += '\t';
  appendIDs(prefix, {k.AvgSpeedBinID});
}

void FormatActivityPrefix(const ZWOActivityKey& k, std::string& prefix) {
  prefix.assign("0\t0\t");
  appendIDs(prefix, {k.YearID, k.MonthID, k.DayID, k.HourID, k.StateID, k.CountyID, k.ZoneID, k.LinkID,
                     k.SourceTypeID, k.RegClassID, k.FuelTypeID, k.ModelYearID, k.RoadTypeID});
  prefix += k.SCC;
  prefix += '\t';
  appendIDs(prefix, {k.EngTechID, k.SectorID, k.HPID, k.ActivityTypeID});
}

char* WriteValuesTail(char* out, double quant, double rate) {
  out = tab(common::WriteExpForm(out, quant));
  return lineFeed(common::WriteExpForm(out, rate));
}

char* WriteSubTypeValuesTail(char* out, double quant, double rate, std::int64_t fuelSubTypeID) {
  out = tab(common::WriteExpForm(out, quant));
  out = tab(common::WriteExpForm(out, rate));
  return lineFeed(common::WriteInt(out, fuelSubTypeID));
}

char* WriteDetailTail(char* out, const ZWOEmission& e) {
  out = tab(common::WriteExpForm(out, e.EmissionQuant));
  out = tab(common::WriteExpForm(out, e.EmissionRate));
  out = tab(common::WriteInt(out, e.FuelSubTypeID));
  return lineFeed(common::WriteInt(out, e.FuelFormulationID));
}

char* WriteActivityTail(char* out, double activity) {
  return lineFeed(common::WriteExpForm(out, activity));
}

char* WriteSubTypeActivityTail(char* out, double activity, std::int64_t fuelSubTypeID) {
  out = tab(common::WriteExpForm(out, activity));
  return lineFeed(common::WriteInt(out, fuelSubTypeID));
}

}  // namespace zwo
