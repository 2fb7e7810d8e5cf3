#ifndef COMMON_ASCII_CASE_H_
#define COMMON_ASCII_CASE_H_

#include <string_view>

namespace common {

// Whether `a` and `b` are the same text but for the letter case of ASCII
// letters; other bytes compare exactly. Pure.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace common

#endif  // COMMON_ASCII_CASE_H_
