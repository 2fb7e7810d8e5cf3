#include "common/duration.h"

#include <cstdint>

namespace common {

namespace {

// Splits `value` into a whole part and `digits` decimals of the given unit,
// appending ".ddd" without trailing zeros (nothing when the fraction is 0).
// Returns the whole part.
std::uint64_t SplitFraction(std::uint64_t value, int digits, std::string& fraction) {
  std::string decimals;
  bool significant = false;
  for (int i = 0; i < digits; ++i) {
    const char digit = static_cast<char>('0' + value % 10);
    significant = significant || digit != '0';
    if (significant) decimals.insert(decimals.begin(), digit);
    value /= 10;
  }
  if (!decimals.empty()) fraction = "." + decimals;
  return value;
}

}  // namespace

std::string DurationText(std::chrono::nanoseconds d) {
  const bool negative = d.count() < 0;
  // Unsigned negation keeps the most negative duration representable.
  std::uint64_t ns = static_cast<std::uint64_t>(d.count());
  if (negative) ns = 0 - ns;

  std::string text = negative ? "-" : "";
  if (ns == 0) return "0s";
  std::string fraction;
  if (ns < 1'000) return text + std::to_string(ns) + "ns";
  if (ns < 1'000'000) {
    const std::uint64_t whole = SplitFraction(ns, 3, fraction);
    return text + std::to_string(whole) + fraction + "\u00b5s";
  }
  if (ns < 1'000'000'000) {
    const std::uint64_t whole = SplitFraction(ns, 6, fraction);
    return text + std::to_string(whole) + fraction + "ms";
  }
  const std::uint64_t seconds = SplitFraction(ns, 9, fraction);
  const std::uint64_t minutes = seconds / 60;
  const std::uint64_t hours = minutes / 60;
  if (hours > 0) text += std::to_string(hours) + "h";
  if (minutes > 0) text += std::to_string(minutes % 60) + "m";
  return text + std::to_string(seconds % 60) + fraction + "s";
}

}  // namespace common
