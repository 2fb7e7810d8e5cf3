#include "common/expform.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace common {

namespace {

char* CopyText(char* out, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(out, text, n);
  return out + n;
}

}  // namespace

char* WriteExpForm(char* out, double v) {
  if (std::isnan(v)) return CopyText(out, "NaN");
  if (std::isinf(v)) return CopyText(out, v > 0 ? "+Inf" : "-Inf");
  // Scientific format without a precision is the shortest round-trip form,
  // with the exponent written as sign and at least two digits.
  return std::to_chars(out, out + kMaxNumberText, v, std::chars_format::scientific).ptr;
}

void AppendExpForm(std::string& out, double v) {
  char text[kMaxNumberText];
  out.append(text, WriteExpForm(text, v));
}

std::string ExpForm(double v) {
  std::string text;
  AppendExpForm(text, v);
  return text;
}

char* WriteInt(char* out, std::int64_t v) {
  return std::to_chars(out, out + kMaxNumberText, v).ptr;
}

void AppendInt(std::string& out, std::int64_t v) {
  char text[kMaxNumberText];
  out.append(text, WriteInt(text, v));
}

}  // namespace common
