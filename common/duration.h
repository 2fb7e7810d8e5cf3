#ifndef COMMON_DURATION_H_
#define COMMON_DURATION_H_

#include <chrono>
#include <string>

namespace common {

// The elapsed-time text of the programs' last console line: hours, minutes and
// seconds with their unit letters and no leading zero units, the seconds with
// up to nine decimals and no trailing zeros ("1h2m3.5s", "4m0.25s", "12.345s");
// below one second "ms", "µs" or "ns" with a fraction in the same style
// ("350ms", "850.2ms"); zero is "0s", a negative duration gets a leading "-".
std::string DurationText(std::chrono::nanoseconds d);

}  // namespace common

#endif  // COMMON_DURATION_H_
