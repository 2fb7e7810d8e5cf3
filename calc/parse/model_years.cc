/*
 * Prints the message with which ForEachModelYear refuses a range; the years shown are already
 * clamped to its bounds.
 */
#include "calc/parse/model_years.h"

#include <cinttypes>
#include <cstdio>

namespace parse {

void ReportModelYearSpan(const char* fileName, std::int64_t first, std::int64_t last) {
  std::printf("%s: model years %" PRId64 " to %" PRId64 " span more than %" PRId64 " years; line ignored\n", fileName,
              first, last, kMaxModelYearSpan);
}

}  // namespace parse
