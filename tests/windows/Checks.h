// The Windows test programs' checks: one line per check and a closing count, which CTest reads;
// the exit status is the result.
#pragma once

#include <cstdio>
#include <string>

class Checks {
 public:
  // Returns passed, so that a check can guard the ones that depend on it.
  bool Expect(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "pass" : "FAIL", what.c_str());
    std::fflush(stdout);
    ++(passed ? passed_ : failed_);
    return passed;
  }

  int Finish() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    return failed_ == 0 ? 0 : 1;
  }

 private:
  int passed_ = 0;
  int failed_ = 0;
};
