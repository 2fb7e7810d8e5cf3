/*
 * Builds text lines straight into a caller's buffer: each writer takes the position to write at
 * and returns the position after its last byte, so calls nest and chain without measuring lengths.
 * A key prefix ends in a tab, so a tail can follow it directly and close the line. Nothing here
 * checks for room, so the buffer must be sized beforehand with MaxPrefixSize and kMaxLineTail.
 */
#include "calc/zwo/line_format.h"

#include <cstring>
#include <initializer_list>

namespace zwo {

namespace {

// Room for the "0\t0\t" start and up to 20 integer columns with their tabs.
constexpr std::size_t kMaxIDsText = 4 + 20 * (common::kMaxNumberText + 1);

char* tab(char* out) {
  *out = '\t';
  return out + 1;
}

char* lineFeed(char* out) {
  *out = '\n';
  return out + 1;
}

char* writeIDs(char* out, std::initializer_list<std::int64_t> ids) {
  for (std::int64_t id : ids) out = tab(common::WriteInt(out, id));
  return out;
}

// The bytes are copied as they are; empty text still leaves its tab, so later columns keep their
// position.
char* writeText(char* out, const std::string& text) {
  std::memcpy(out, text.data(), text.size());
  return tab(out + text.size());
}

char* writeStart(char* out) {
  // Four bytes leave out the literal's terminating null.
  std::memcpy(out, "0\t0\t", 4);
  return out + 4;
}

}  // namespace

// The extra byte is the tab after the SCC. The longest prefix, WriteOutputPrefix, has 15 + 3 = 18
// integer columns, within the 20 allowed for.
std::size_t MaxPrefixSize(std::size_t sccSize) { return kMaxIDsText + sccSize + 1; }

char* WriteOutputPrefix(char* out, const ZWOKey& k) {
  out = writeIDs(writeStart(out), {k.YearID, k.MonthID, k.DayID, k.HourID, k.StateID, k.CountyID, k.ZoneID,
                                   k.LinkID, k.PollutantID, k.ProcessID, k.SourceTypeID, k.RegClassID,
                                   k.FuelTypeID, k.ModelYearID, k.RoadTypeID});
  out = writeText(out, k.SCC);
  return writeIDs(out, {k.EngTechID, k.SectorID, k.HPID});
}

char* WriteBaseRatePrefix(char* out, const ZWOKey& k) {
  // HourDayID stands where the other prefixes have DayID and HourID, and there are no state or
  // county columns.
  out = writeIDs(writeStart(out), {k.YearID, k.MonthID, k.HourDayID, k.ZoneID, k.LinkID, k.PollutantID,
                                   k.ProcessID, k.SourceTypeID, k.RegClassID, k.FuelTypeID, k.ModelYearID,
                                   k.RoadTypeID});
  out = writeText(out, k.SCC);
  return writeIDs(out, {k.AvgSpeedBinID});
}

char* WriteActivityPrefix(char* out, const ZWOActivityKey& k) {
  out = writeIDs(writeStart(out), {k.YearID, k.MonthID, k.DayID, k.HourID, k.StateID, k.CountyID, k.ZoneID,
                                   k.LinkID, k.SourceTypeID, k.RegClassID, k.FuelTypeID, k.ModelYearID,
                                   k.RoadTypeID});
  out = writeText(out, k.SCC);
  return writeIDs(out, {k.EngTechID, k.SectorID, k.HPID, k.ActivityTypeID});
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

// With four columns this is the longest tail and the one that sets kMaxLineTail; a fifth column
// needs that constant raised.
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
