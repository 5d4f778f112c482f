/*
 * Checks the conversion of 32-bit integers to text in bases 2 to 16, in two forms. IntToBaseFixed
 * gives exactly the asked number of characters, by padding with zeros or cutting leading digits,
 * while IntToBase gives as many as the value needs. Each form has a table of named cases that
 * feeds one parameterized test, and the name in the table becomes part of the test's name. Two
 * plain tests cover arguments that must be refused with an exception.
 */
#include "format/IntToBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>

#include "support/CaseNames.h"

namespace {

using test_support::PrintTo;

struct FixedCase {
  const char* name;
  int32_t value;
  int32_t base;
  // The length of the whole result, with the minus sign counted in.
  int32_t width;
  const char* expected;
};

class IntToBaseFixedTest : public ::testing::TestWithParam<FixedCase> {};

TEST_P(IntToBaseFixedTest, GivesExactWidthText) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(IntToBaseFixed(c.value, c.base, c.width), c.expected);
}

// The minimum has no positive counterpart in int32_t, so simply negating it would overflow. The
// cases with kMin check that its digits still come out right.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Cutting keeps the low digits: 1024 at width 3 gives 024. A minus sign always keeps the first
// place and leaves one digit fewer, so -1024 gives -24, and at width 1 only the sign remains.
INSTANTIATE_TEST_SUITE_P(
    Values, IntToBaseFixedTest,
    ::testing::Values(FixedCase{"Dec0", 0, 10, 3, "000"}, FixedCase{"Dec5", 5, 10, 3, "005"},
                      FixedCase{"Dec64", 64, 10, 3, "064"}, FixedCase{"Dec512", 512, 10, 3, "512"},
                      FixedCase{"Dec1000", 1000, 10, 3, "000"},
                      FixedCase{"Dec1024", 1024, 10, 3, "024"}, FixedCase{"Hex0", 0, 16, 2, "00"},
                      FixedCase{"Hex10", 10, 16, 2, "0A"}, FixedCase{"Hex171", 171, 16, 2, "AB"},
                      FixedCase{"Hex255", 255, 16, 2, "FF"},
                      FixedCase{"HexLeadingZeroKeptWhenItFits", 255, 16, 4, "00FF"},
                      FixedCase{"Binary", 5, 2, 8, "00000101"},
                      FixedCase{"DecMaxCut", kMax, 10, 3, "647"},
                      FixedCase{"NegativeKeepsSign", -5, 10, 3, "-05"},
                      FixedCase{"NegativeCutKeepsSign", -1024, 10, 3, "-24"},
                      FixedCase{"NegativeMinimum", kMin, 10, 3, "-48"},
                      FixedCase{"NegativeMinimumWide", kMin, 10, 12, "-02147483648"},
                      FixedCase{"NegativeHex", -255, 16, 4, "-0FF"},
                      FixedCase{"NegativeWidthOneIsSignOnly", -7, 10, 1, "-"}),
    test_support::ByCaseName());

struct PlainCase {
  const char* name;
  int32_t value;
  int32_t base;
  const char* expected;
};

class IntToBasePlainTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(IntToBasePlainTest, GivesNormalisedDigits) {
  const PlainCase& c = GetParam();
  EXPECT_EQ(IntToBase(c.value, c.base), c.expected);
}

// In base 16 a result that would start with a letter gets a zero in front: 255 gives 0FF, but 256
// gives 100. The zero goes after the sign, as in -0A, and base 12 gets none, so 11 is just B.
INSTANTIATE_TEST_SUITE_P(
    Values, IntToBasePlainTest,
    ::testing::Values(PlainCase{"Zero", 0, 10, "0"}, PlainCase{"Dec1024", 1024, 10, "1024"},
                      PlainCase{"HexDigitStart", 5, 16, "5"}, PlainCase{"Hex10", 10, 16, "0A"},
                      PlainCase{"Hex255", 255, 16, "0FF"}, PlainCase{"Hex256", 256, 16, "100"},
                      PlainCase{"DecMax", kMax, 10, "2147483647"},
                      PlainCase{"HexMax", kMax, 16, "7FFFFFFF"},
                      PlainCase{"Negative", -42, 10, "-42"},
                      PlainCase{"NegativeMinimum", kMin, 10, "-2147483648"},
                      PlainCase{"NegativeMinimumHex", kMin, 16, "-80000000"},
                      PlainCase{"NegativeHexLetter", -10, 16, "-0A"},
                      PlainCase{"Base12IsNotNormalised", 11, 12, "B"}),
    test_support::ByCaseName());

TEST(IntToBaseArguments, RefusesBaseOutsideAlphabet) {
  // 1 and 17 lie just outside the accepted range; the others check zero, negative values and both
  // ends of int32_t.
  for (int32_t base : {kMin, -10, 0, 1, 17, kMax}) {
    EXPECT_THROW(IntToBase(10, base), std::invalid_argument) << "base " << base;
    EXPECT_THROW(IntToBaseFixed(10, base, 3), std::invalid_argument) << "base " << base;
  }
}

TEST(IntToBaseArguments, RefusesWidthBelowOne) {
  // 0 is the nearest refused width, as a width of 1 is still accepted.
  for (int32_t width : {kMin, -1, 0}) {
    EXPECT_THROW(IntToBaseFixed(10, 10, width), std::invalid_argument) << "width " << width;
  }
}

}  // namespace
