#include "calc/parse/converters.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace parse {

std::atomic<bool> ShouldComplain{true};

namespace {

std::atomic<std::int64_t> complaintCount{0};

// Longest part of an offending field quoted in a complaint; a 10 MB field must
// not flood the console.
constexpr std::size_t kMaxQuotedBytes = 64;

// from_chars takes no plus sign; drop one that starts a number.
std::string_view WithoutPlus(std::string_view text) {
  if (text.size() >= 2 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

// The field as it appears between double quotes: quotes, backslashes and
// control bytes escaped so that the complaint stays one readable line.
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  const std::size_t shown = text.size() < kMaxQuotedBytes ? text.size() : kMaxQuotedBytes;
  for (std::size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (shown < text.size()) out += "...";
  out += '"';
  return out;
}

const char* const kIntegerKind = "an integer";
const char* const kFloatKind = "a floating-point number";

void complain(const char* kind, std::string_view text, Conversion why) {
  if (!ShouldComplain.load(std::memory_order_relaxed)) return;
  std::int64_t count = complaintCount.load();
  do {
    if (count >= kMaxComplaints) return;
  } while (!complaintCount.compare_exchange_weak(count, count + 1));
  const std::string line = "Unable to convert " + Quoted(text) + " to " + kind + ": " +
                           (why == Conversion::kOutOfRange ? "value out of range" : "invalid syntax") +
                           "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Enough of `field` for Quoted to quote it as it would quote the whole.
std::string quotable(std::string_view field) { return std::string(field.substr(0, kMaxQuotedBytes + 1)); }

}  // namespace

std::int64_t ComplaintCount() { return complaintCount.load(); }

Conversion ParseFloat(std::string_view text, double* value) {
  text = WithoutPlus(text);
  const char* end = text.data() + text.size();
  double parsed = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, parsed);
  if (stop != end || error == std::errc::invalid_argument) return Conversion::kInvalidSyntax;
  if (error == std::errc::result_out_of_range) {
    // from_chars also refuses magnitudes below the smallest double; those round
    // to zero (or a subnormal) like any other decimal. strtod tells the two apart.
    const std::string terminated(text);
    errno = 0;
    const double rounded = std::strtod(terminated.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(rounded)) return Conversion::kOutOfRange;
    parsed = rounded;
  } else if (std::isnan(parsed)) {
    // Only the word itself, not the "nan(chars)" form.
    const std::size_t word = text.size() - (text[0] == '-' ? 1 : 0);
    if (word != 3) return Conversion::kInvalidSyntax;
  }
  *value = parsed;
  return Conversion::kOk;
}

std::int64_t GetIntSlowPath(std::string_view field) {
  std::int64_t value = 0;
  if (IsNull(field)) return 0;
  const Conversion result = ParseInt(field, &value);
  if (result != Conversion::kOk) complain(kIntegerKind, field, result);
  return value;
}

double GetFloat(std::string_view field) {
  double value = 0;
  if (IsNull(field)) return 0;
  const Conversion result = ParseFloat(field, &value);
  if (result != Conversion::kOk) complain(kFloatKind, field, result);
  return value;
}

std::int64_t ComplaintLog::getIntSlowPath(std::string_view field) {
  std::int64_t value = 0;
  if (IsNull(field)) return 0;
  const Conversion result = ParseInt(field, &value);
  if (result != Conversion::kOk) noted_.push_back(Failure{kIntegerKind, quotable(field), result});
  return value;
}

double ComplaintLog::GetFloat(std::string_view field) {
  double value = 0;
  if (IsNull(field)) return 0;
  const Conversion result = ParseFloat(field, &value);
  if (result != Conversion::kOk) noted_.push_back(Failure{kFloatKind, quotable(field), result});
  return value;
}

void ComplaintLog::Report() {
  for (const Failure& failure : noted_) complain(failure.kind, failure.text, failure.why);
  noted_.clear();
}

std::string GetString(std::string_view field) { return IsNull(field) ? std::string() : std::string(field); }

bool GetBool(std::string_view field) {
  if (field.size() != 1) return false;
  switch (field[0]) {
    case 'Y':
    case 'y':
    case '1':
    case 'T':
    case 't':
      return true;
    default:
      return false;
  }
}

}  // namespace parse
