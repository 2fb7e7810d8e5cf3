#ifndef CALC_ZWO_LINE_FORMAT_H_
#define CALC_ZWO_LINE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "calc/zwo/blocks.h"
#include "common/expform.h"

// The tab-separated lines of the calculator's output files. Integers are
// plain decimal, doubles in exponent form, no header; every line ends with a
// line feed. A line is written as a prefix of key columns, shared by all lines
// of one fuel block, followed by a tail of values. Pure functions; thread-safe.
namespace zwo {

// The most bytes any tail below writes.
constexpr std::size_t kMaxLineTail = 4 * (common::kMaxNumberText + 1);

// The most bytes any key prefix below takes for a key whose SCC has
// `sccSize` bytes.
std::size_t MaxPrefixSize(std::size_t sccSize);

// Prefixes write at `out`, which has room for MaxPrefixSize bytes, and return
// the end of what they wrote.
// "0\t0\t" and the key columns of an output or detail line, from YearID to
// HPID, each followed by a tab.
char* WriteOutputPrefix(char* out, const ZWOKey& key);
// "0\t0\t" and the key columns of a base rate line, from YearID to
// AvgSpeedBinID, each followed by a tab.
char* WriteBaseRatePrefix(char* out, const ZWOKey& key);
// "0\t0\t" and the key columns of an activity line, from YearID to
// ActivityTypeID, each followed by a tab.
char* WriteActivityPrefix(char* out, const ZWOActivityKey& key);

// Tails write at `out` and return the end of what they wrote.
// "quant\trate\n": an output line, or a base rate line of one emission.
char* WriteValuesTail(char* out, double quant, double rate);
// "quant\trate\tsubtype\n": an output line in fuel subtype mode.
char* WriteSubTypeValuesTail(char* out, double quant, double rate, std::int64_t fuelSubTypeID);
// "quant\trate\tsubtype\tformulation\n": a detail line.
char* WriteDetailTail(char* out, const ZWOEmission& emission);
// "activity\n", or "activity\tsubtype\n" with a subtype.
char* WriteActivityTail(char* out, double activity);
char* WriteSubTypeActivityTail(char* out, double activity, std::int64_t fuelSubTypeID);

}  // namespace zwo

#endif  // CALC_ZWO_LINE_FORMAT_H_
