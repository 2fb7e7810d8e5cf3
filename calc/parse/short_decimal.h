#ifndef CALC_PARSE_SHORT_DECIMAL_H_
#define CALC_PARSE_SHORT_DECIMAL_H_

// The quick way through the decimals that fill the rate files: a number of
// at most 19 significant digits whose value is its digits over a power of ten
// no larger than 10^27 (or the plain exact case of 15-16 digits times a power
// of ten up to 10^22). Those are rounded exactly with 64- and 128-bit integer
// arithmetic; everything else is left to ParseFloat, so callers try this
// first and fall back.
namespace parse {

// Reads the plain decimal -?D+(.D+)?([eE][+-]?D+)? that starts at `p`, ending
// no later than `end`, and stores in `*value` the double ParseFloat gives that
// text. Returns the byte just after the number (the caller checks that the
// field ends there), or null, leaving `*value` untouched, when the text is not
// of that form or not one the quick way rounds. Pure; thread-safe.
const char* ParseShortDecimal(const char* p, const char* end, double* value);

}  // namespace parse

#endif  // CALC_PARSE_SHORT_DECIMAL_H_
