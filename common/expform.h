#ifndef COMMON_EXPFORM_H_
#define COMMON_EXPFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace common {

// The longest text that WriteExpForm or WriteInt produces.
constexpr std::size_t kMaxNumberText = 32;

// Writes `v` in exponent form: the shortest mantissa that reads back to the
// same double (of those, the closest to `v`), one digit before the point,
// "e", the exponent's sign and at least two exponent digits (0.5 -> "5e-01",
// 123.456 -> "1.23456e+02", -0.0 -> "-0e+00"). Not-a-number is "NaN", the
// infinities "+Inf" and "-Inf". `out` must have room for kMaxNumberText
// characters; returns the end of the text written. Thread-safe.
char* WriteExpForm(char* out, double v);
void AppendExpForm(std::string& out, double v);
std::string ExpForm(double v);

// Writes `v` in plain decimal, with a minus sign when negative. Same room rule.
char* WriteInt(char* out, std::int64_t v);
void AppendInt(std::string& out, std::int64_t v);

}  // namespace common

#endif  // COMMON_EXPFORM_H_
