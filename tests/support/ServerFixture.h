// Fixtures for tests that run their own device-server on a socket nobody else can reach.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ServerHarness.h"

namespace test_support {

// A socket path in a private folder, removed after the test; the test starts what listens.
template <typename Base = testing::Test>
class PrivateSocketTest : public Base {
 protected:
  TempFolder folder_;
  std::string socket_ = folder_.File("device.sock");
};

// A device-server listening on a private socket for the whole test, run with the options.
template <typename Base = testing::Test>
class ServerOnPrivateSocketTest : public PrivateSocketTest<Base> {
 protected:
  explicit ServerOnPrivateSocketTest(const std::vector<std::string>& options = {})
      : server_(this->socket_, options) {}

  ServerProcess server_;
};

}  // namespace test_support
