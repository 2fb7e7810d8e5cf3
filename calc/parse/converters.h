#ifndef CALC_PARSE_CONVERTERS_H_
#define CALC_PARSE_CONVERTERS_H_

#include <atomic>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/digit_mask.h"
#include "common/parse_int.h"

namespace parse {

// The NULL marker of the flat files: a field whose whole text is "\N".
constexpr std::string_view kNull = "\\N";

// Why a number could not be read.
enum class Conversion { kOk, kInvalidSyntax, kOutOfRange };

// Whether failed conversions are reported at all; on from program start.
extern std::atomic<bool> ShouldComplain;

// At most this many failed conversions are reported per run, across all threads.
constexpr std::int64_t kMaxComplaints = 10;

// The number of complaints printed so far in this run (never above kMaxComplaints).
std::int64_t ComplaintCount();

inline bool IsNull(std::string_view field) { return field == kNull; }

// Strict base-10 parse of a whole field: optional sign, then digits only.
// Leaves `*value` untouched on failure. Pure; thread-safe.
inline Conversion ParseInt(std::string_view text, std::int64_t* value) {
  switch (common::ParseInt64(text, value)) {
    case common::IntParse::kOk:
      return Conversion::kOk;
    case common::IntParse::kOutOfRange:
      return Conversion::kOutOfRange;
    case common::IntParse::kInvalidSyntax:
      break;
  }
  return Conversion::kInvalidSyntax;
}

// Decimal floating-point parse of a whole field (optional sign, digits with an
// optional fraction and exponent, or the words for infinity and not-a-number),
// rounded to the nearest double; a magnitude too small for a double rounds to
// zero. Leaves `*value` untouched on failure. Pure; thread-safe.
Conversion ParseFloat(std::string_view text, double* value);

// The end of the integer at `p` if it is a plain one: an optional minus sign
// and 1 to 18 digits, which ParseInt64 reads the same; null otherwise. Reads
// up to the first byte that is not a digit, and stores the value only when it
// returns non-null. For one-pass line readers, which look at what ends the
// number themselves. Pure; thread-safe.
inline const char* ReadPlainInt(const char* p, const char* const end, std::int64_t* value) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const start = p;
  // Unsigned, so that a longer run of digits wraps harmlessly before it is refused.
  std::uint64_t magnitude = 0;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - static_cast<unsigned>('0');
    if (digit > 9) break;
    magnitude = magnitude * 10 + digit;
  }
  if (p == start || p - start > 18) return nullptr;
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  *value = negative ? -signedMagnitude : signedMagnitude;
  return p;
}

// The end of the number at `p` if it starts with a digit, or a minus sign and
// a digit, and is in range; null otherwise. For such a text ParseFloat comes
// to from_chars of the same bytes, so both give the same bits. Pure;
// thread-safe.
inline const char* ReadPlainFloat(const char* p, const char* const end, double* value) {
  const char* const first = p != end && *p == '-' ? p + 1 : p;
  if (first == end || static_cast<unsigned char>(*first) - static_cast<unsigned>('0') > 9) return nullptr;
  double parsed = 0;
  const auto [stop, error] = std::from_chars(p, end, parsed);
  if (error != std::errc()) return nullptr;
  *value = parsed;
  return stop;
}

// The longest text SkipPlainDecimal takes.
constexpr std::ptrdiff_t kMaxPlainDecimal = 40;

// The first byte in [p, end) that is not an ASCII digit, or end.
inline const char* SkipDigits(const char* p, const char* const end) {
  for (; end - p >= 16; p += 16) {
    const std::uint32_t others = common::NonDigitMask16(p);
    if (others != 0) return p + std::countr_zero(others);
  }
  while (p != end && static_cast<unsigned char>(*p) - static_cast<unsigned>('0') <= 9) ++p;
  return p;
}

// The end of the plain decimal at `p`: an optional minus sign, digits, an
// optional point followed by digits, and an optional exponent of one or two
// digits, in at most kMaxPlainDecimal bytes; null when the text at `p` starts
// with none. ParseFloat reads any such field, alone, without fail and in
// range, as from_chars reads the same bytes; so a caller may check a field
// now and convert it later, only if it needs the value. Pure; thread-safe.
inline const char* SkipPlainDecimal(const char* p, const char* const end) {
  const char* const start = p;
  if (p != end && *p == '-') ++p;
  const char* digits = p;
  p = SkipDigits(p, end);
  if (p == digits) return nullptr;
  if (p != end && *p == '.') {
    digits = ++p;
    p = SkipDigits(p, end);
    if (p == digits) return nullptr;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '-' || *p == '+')) ++p;
    digits = p;
    p = SkipDigits(p, end);
    if (p == digits || p - digits > 2) return nullptr;
  }
  return p - start <= kMaxPlainDecimal ? p : nullptr;
}

// Where SkipPlainDecimalFields stands within a field: at its start, after its
// minus sign, point, exponent mark or exponent sign, in the order they come.
// Internal.
enum class PlainDecimalPart { kStart, kSign, kFraction, kExponent, kExponentSign };

// As SkipPlainDecimal for each of `count` fields in a row, separated by single
// tabs, with the last one ending at a tab or at `end`: stores the start of
// each field in `starts` and returns the end of the last one, or returns null
// when any field is not a plain decimal (`starts` then partly written). Looks
// at the bytes sixteen at a time, and only at the few that are not digits one
// by one. Pure; thread-safe.
inline const char* SkipPlainDecimalFields(const char* const p, const char* const end, const std::size_t count,
                                          const char** const starts) {
  using Part = PlainDecimalPart;
  if (count == 0) return p;
  const char** const lastStart = starts + (count - 1);
  const char** fieldStart = starts;
  *fieldStart = p;
  Part part = Part::kStart;
  const char* runStart = p;  // where the digits since the last other byte began
  // Sixteen bytes at a time; the chunk that holds `end` reads a tab there,
  // which ends the last field.
  for (const char* q = p;; q += 16) {
    char chunk[16];
    if (end - q >= 16) {
      std::memcpy(chunk, q, 16);
    } else {
      std::memset(chunk, '\t', 16);
      std::memcpy(chunk, q, static_cast<std::size_t>(end - q));
    }
    for (std::uint32_t bits = common::NonDigitMask16(chunk); bits != 0; bits &= bits - 1) {
      const int byte = std::countr_zero(bits);
      const char* const at = q + byte;
      const char c = chunk[byte];
      const std::ptrdiff_t digits = at - runStart;
      runStart = at + 1;
      if (c == '\t') {
        if (digits == 0 || (part >= Part::kExponent && digits > 2) || at - *fieldStart > kMaxPlainDecimal) {
          return nullptr;
        }
        if (fieldStart == lastStart) return at;
        if (at == end) return nullptr;
        *++fieldStart = at + 1;
        part = Part::kStart;
      } else if (c == '.') {
        if (digits == 0 || part > Part::kSign) return nullptr;
        part = Part::kFraction;
      } else if (c == 'e' || c == 'E') {
        if (digits == 0 || part >= Part::kExponent) return nullptr;
        part = Part::kExponent;
      } else if (c == '-' && digits == 0 && part == Part::kStart) {
        part = Part::kSign;
      } else if ((c == '-' || c == '+') && digits == 0 && part == Part::kExponent) {
        part = Part::kExponentSign;
      } else {
        return nullptr;
      }
    }
  }
}

// GetInt for the fields that are not numbers.
std::int64_t GetIntSlowPath(std::string_view field);

// The field converters shared by every flat-file reader. NULL reads as 0 (or
// the empty text) silently; any other text that is not a number reads as 0 and
// is reported on standard output, at most kMaxComplaints times per run.
// Thread-safe: the complaint count is the only shared state.
inline std::int64_t GetInt(std::string_view field) {
  std::int64_t value = 0;
  return common::ParseInt64(field, &value) == common::IntParse::kOk ? value : GetIntSlowPath(field);
}
double GetFloat(std::string_view field);
std::string GetString(std::string_view field);
// True only for exactly "Y", "y", "1", "T" or "t"; never complains.
bool GetBool(std::string_view field);

// Converters for a thread that parses lines out of file order: as GetInt and
// GetFloat, but a failed conversion is noted here and reported only by
// Report, which the owner calls in file order, so the complaints (and which
// of them the run's limit lets through) never depend on thread timing. Not
// thread-safe: a log belongs to one thread at a time.
class ComplaintLog {
 public:
  std::int64_t GetInt(std::string_view field) {
    std::int64_t value = 0;
    return common::ParseInt64(field, &value) == common::IntParse::kOk ? value : getIntSlowPath(field);
  }
  double GetFloat(std::string_view field);

  // Reports the noted failures in the order noted, as GetInt and GetFloat
  // would have, then forgets them.
  void Report();
  bool Empty() const { return noted_.empty(); }

 private:
  struct Failure {
    const char* kind;
    std::string text;  // the field's leading bytes, enough for the complaint
    Conversion why;
  };

  std::int64_t getIntSlowPath(std::string_view field);

  std::vector<Failure> noted_;
};

}  // namespace parse

#endif  // CALC_PARSE_CONVERTERS_H_
