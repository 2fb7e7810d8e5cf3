#ifndef CALC_PARSE_MODEL_YEARS_H_
#define CALC_PARSE_MODEL_YEARS_H_

#include <cstdint>
#include <limits>

// The one rule by which a setup line's model-year range becomes one key per
// model year.
namespace parse {

// The model years a table may hold, both ends included.
struct ModelYearBounds {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// For tables that keep every model year a line names.
constexpr ModelYearBounds kAnyModelYear{std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::max()};

// A range whose last year is this many years or more after its first is
// refused: expanding it key by key would exhaust memory or never finish.
constexpr std::int64_t kMaxModelYearSpan = 10000;

// Prints the one line that says `fileName`'s range first..last was refused.
void ReportModelYearSpan(const char* fileName, std::int64_t first, std::int64_t last);

// Calls `visit` with each model year from `first` to `last` inclusive that lies
// within `bounds`, in increasing order; none when that range is empty. When
// the range within the bounds spans kMaxModelYearSpan years or more, nothing
// is visited and ReportModelYearSpan prints a line on standard output. Any
// int64 ends are safe: nothing overflows.
template <typename Visit>
void ForEachModelYear(const char* fileName, std::int64_t first, std::int64_t last, ModelYearBounds bounds,
                      Visit visit) {
  if (first < bounds.first) first = bounds.first;
  if (last > bounds.last) last = bounds.last;
  if (last < first) return;
  if (static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) >=
      static_cast<std::uint64_t>(kMaxModelYearSpan)) {
    ReportModelYearSpan(fileName, first, last);
    return;
  }
  // Stops at `last` before incrementing: `last` may be the largest int64.
  for (std::int64_t year = first;; ++year) {
    visit(year);
    if (year == last) return;
  }
}

}  // namespace parse

#endif  // CALC_PARSE_MODEL_YEARS_H_
