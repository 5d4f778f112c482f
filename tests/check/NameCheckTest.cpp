// The names check over export tables as a library's maker might get them wrong.
#include <gtest/gtest.h>

#include <algorithm>

#include "check/Checks.h"
#include "support/CaseNames.h"

namespace {

using test_support::PrintTo;

// The nine plain names, with one replaced by what the library exports in its place.
std::vector<std::string> ExportsWith(const std::string& plain, const std::string& instead) {
  std::vector<std::string> names;
  for (const device::FunctionEntry& info : device::kContractFunctions) {
    if (info.name != plain) {
      names.emplace_back(info.name);
    } else if (!instead.empty()) {
      names.push_back(instead);
    }
  }
  return names;
}

struct NameCase {
  const char* name;
  const char* plain;
  const char* instead;  // "" when the function is missing with nothing in its place
  check::Result result;
  const char* detail;
};

class NameCheckTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameCheckTest, NamesTheMissingFunctionAndItsNearMiss) {
  const check::Reply verdict = check::CheckNames(ExportsWith(GetParam().plain, GetParam().instead));
  EXPECT_EQ(verdict.result, GetParam().result) << verdict.detail;
  EXPECT_EQ(verdict.detail, GetParam().detail);
}

INSTANTIATE_TEST_SUITE_P(
    Exports, NameCheckTest,
    testing::Values(
        NameCase{"AllNine", "", "", check::Result::kHeld,
                 "all nine exported under their plain names"},
        NameCase{"DecoratedWithUnderscore", "SetData", "_SetData@8", check::Result::kBroken,
                 "SetData is not exported, but _SetData@8 is (decorated)"},
        NameCase{"Decorated", "SetAllData", "SetAllData@4", check::Result::kBroken,
                 "SetAllData is not exported, but SetAllData@4 is (decorated)"},
        NameCase{"OtherCase", "GetIrCode", "getircode", check::Result::kBroken,
                 "GetIrCode is not exported, but getircode is (in another case)"},
        NameCase{"OtherSpelling", "GetMaxChanel", "GetMaxChannel", check::Result::kBroken,
                 "GetMaxChanel is not exported, but GetMaxChannel is (spelt otherwise)"},
        // StopDevice is three letters from StartDevice, and another of the nine besides.
        NameCase{"NoNearMiss", "StartDevice", "", check::Result::kBroken,
                 "StartDevice is not exported"},
        NameCase{"UnrelatedName", "Connected", "IsOnline", check::Result::kBroken,
                 "Connected is not exported"}),
    test_support::ByCaseName{});

TEST(NameCheckTest, NamesEveryMissingFunction) {
  const check::Reply verdict = check::CheckNames({"StartDevice", "_StopDevice@0"});
  EXPECT_EQ(verdict.detail.substr(0, 70),
            "StopDevice is not exported, but _StopDevice@0 is (decorated); SetChann");
  EXPECT_NE(verdict.detail.find("; GetIrCode is not exported"), std::string::npos);
}

}  // namespace
