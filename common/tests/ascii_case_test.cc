/*
 * Checks which texts count as equal when only the case of ASCII letters may differ.
 */
#include "common/ascii_case.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(EqualIgnoringCase, ComparesAsciiLettersWithoutCase) {
  EXPECT_TRUE(EqualIgnoringCase("basERATEgenerator.GENERATEbaserates",
                                "BaseRateGenerator.generateBaseRates"));
  // A common prefix is not enough: the second text is one character longer.
  EXPECT_FALSE(EqualIgnoringCase("BaseRateGenerator", "BaseRateGenerator."));
  EXPECT_FALSE(EqualIgnoringCase("a-b", "a_b"));
  EXPECT_FALSE(EqualIgnoringCase("\xC3\x84", "\xC3\xA4"));  // only ASCII letters fold
  EXPECT_TRUE(EqualIgnoringCase("", ""));
}

}  // namespace
}  // namespace common
