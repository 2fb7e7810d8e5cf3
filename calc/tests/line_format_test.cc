/*
 * Checks the text of tab-separated output lines byte for byte. One test covers the key prefixes,
 * which end in a tab, and the other the value tails, which end in a line feed, so a prefix
 * followed by a tail makes a whole line. Two helpers hand a writer its buffer and turn the length
 * or end pointer it returns into a string to compare. Both tests also hold extreme values against
 * the size bounds that these buffers are sized by.
 */
#include "calc/zwo/line_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zwo {
namespace {

ZWOKey SampleKey() {
  ZWOKey k;
  k.YearID = 2020;
  k.MonthID = 7;
  k.DayID = 5;
  k.HourID = 8;
  k.StateID = 26;
  k.CountyID = 26161;
  k.ZoneID = 261610;
  k.LinkID = -1;
  k.RoadTypeID = 4;
  k.SourceTypeID = 21;
  k.RegClassID = 30;
  k.FuelTypeID = 1;
  k.ModelYearID = 2015;
  k.SCC = "2270002003";
  k.EngTechID = 11;
  k.SectorID = 3;
  k.HPID = 75;
  k.PollutantID = 87;
  k.ProcessID = 1;
  k.AvgSpeedBinID = 9;
  k.CalcIDs(zwo::AgeGroupTable{});
  return k;
}

template <typename WriteTail>
std::string Tail(WriteTail write) {
  char text[kMaxLineTail];
  // The writer runs while the constructor's arguments are evaluated, so text is filled before the
  // string copies it. The returned length sets the size, and no closing NUL is needed.
  return std::string(text, write(text));
}

template <typename Key>
std::string Prefix(const Key& key, char* (*write)(char*, const Key&)) {
  // Sized to the bound before the write, because the writer gets only a pointer and cannot grow
  // the string. The filler after the returned end is then cut off.
  std::string text(MaxPrefixSize(key.SCC.size()), '?');
  text.resize(static_cast<std::size_t>(write(text.data(), key) - text.data()));
  return text;
}

TEST(LineFormatTest, KeyPrefixesListTheirColumnsInOrder) {
  EXPECT_EQ(Prefix(SampleKey(), &WriteOutputPrefix),
            "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t-1\t87\t1\t21\t30\t1\t2015\t4\t2270002003\t11\t3\t75\t");
  // One column, 85, stands where the output prefix has day 5 and hour 8: 8 * 10 + 5.
  EXPECT_EQ(Prefix(SampleKey(), &WriteBaseRatePrefix),
            "0\t0\t2020\t7\t85\t261610\t-1\t87\t1\t21\t30\t1\t2015\t4\t2270002003\t9\t");

  ZWOActivityKey a;
  a.YearID = 2020;
  a.MonthID = 7;
  a.DayID = 5;
  a.HourID = 8;
  a.StateID = 26;
  a.CountyID = 26161;
  a.ZoneID = 261610;
  a.LinkID = 0;
  a.SourceTypeID = 21;
  a.RegClassID = 30;
  a.FuelTypeID = 1;
  a.ModelYearID = 2015;
  a.RoadTypeID = 4;
  a.EngTechID = 11;
  a.SectorID = 3;
  a.HPID = 75;
  a.ActivityTypeID = 6;
  // An empty SCC stays an empty field.
  EXPECT_EQ(Prefix(a, &WriteActivityPrefix),
            "0\t0\t2020\t7\t5\t8\t26\t26161\t261610\t0\t21\t30\t1\t2015\t4\t\t11\t3\t75\t6\t");

  // The widest key fits the room promised for it.
  ZWOKey widest;
  widest.SCC = std::string(100, 'S');
  // The smallest 64-bit value is the longest in decimal, 20 characters with its sign.
  for (std::int64_t* id : {&widest.YearID, &widest.MonthID, &widest.DayID, &widest.HourID, &widest.StateID,
                           &widest.CountyID, &widest.ZoneID, &widest.LinkID, &widest.PollutantID, &widest.ProcessID,
                           &widest.SourceTypeID, &widest.RegClassID, &widest.FuelTypeID, &widest.ModelYearID,
                           &widest.RoadTypeID, &widest.EngTechID, &widest.SectorID, &widest.HPID}) {
    *id = std::numeric_limits<std::int64_t>::min();
  }
  EXPECT_LE(Prefix(widest, &WriteOutputPrefix).size(), MaxPrefixSize(widest.SCC.size()));
}

TEST(LineFormatTest, TailsWriteValuesInExponentForm) {
  const double kInf = std::numeric_limits<double>::infinity();
  // Exponents have at least two digits, and the mantissa drops trailing zeros.
  EXPECT_EQ(Tail([](char* out) { return WriteValuesTail(out, 0.5, 123.456); }), "5e-01\t1.23456e+02\n");
  EXPECT_EQ(Tail([](char* out) { return WriteValuesTail(out, 0.0, -2.5); }), "0e+00\t-2.5e+00\n");
  EXPECT_EQ(Tail([](char* out) { return WriteValuesTail(out, 1e-100, -0.0); }), "1e-100\t-0e+00\n");
  EXPECT_EQ(Tail([&](char* out) { return WriteValuesTail(out, std::nan(""), -kInf); }), "NaN\t-Inf\n");
  EXPECT_EQ(Tail([](char* out) { return WriteSubTypeValuesTail(out, 10, 2, 12); }), "1e+01\t2e+00\t12\n");
  // The struct starts with the two identifiers, but the line puts the two values first.
  EXPECT_EQ(Tail([](char* out) { return WriteDetailTail(out, ZWOEmission{10, 1001, 5, 0.6}); }),
            "5e+00\t6e-01\t10\t1001\n");
  EXPECT_EQ(Tail([](char* out) { return WriteActivityTail(out, 0.25); }), "2.5e-01\n");
  EXPECT_EQ(Tail([&](char* out) { return WriteSubTypeActivityTail(out, kInf, -7); }), "+Inf\t-7\n");
  // The longest tail fits its bound.
  const double longest = -1.2345678901234567e-300;
  // With 20 characters for an identifier, up to 24 for a value and four separators, the line comes
  // to at most 92 bytes.
  const std::int64_t widest = std::numeric_limits<std::int64_t>::min();
  EXPECT_LE(Tail([&](char* out) { return WriteDetailTail(out, ZWOEmission{widest, widest, longest, longest}); })
                .size(),
            kMaxLineTail);
}

}  // namespace
}  // namespace zwo
