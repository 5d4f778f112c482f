// How a table of TEST_P cases is named and printed: by each case's `name`, so that a failure
// and `ctest -R` both say which row it is.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace test_support {

// The name generator for INSTANTIATE_TEST_SUITE_P: each case is named after its `name`.
struct ByCaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

// A case as a failure message shows it: by name, not as the bytes GoogleTest would print. A
// test file brings it to its cases with `using test_support::PrintTo;` beside them.
template <typename Case>
requires requires(const Case& row) { std::string(row.name); }
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

}  // namespace test_support
