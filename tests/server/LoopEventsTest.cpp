// What wakes the serving loop changes the device only by the cause it carries.
#include <poll.h>

#include <gtest/gtest.h>

#include "server/LoopEvents.h"
#include "server/ServedClients.h"

namespace {

using server::LoopEvent;

bool Ready(const server::LoopWakeup& wakeup) {
  pollfd entry{wakeup.wait_handle(), POLLIN, 0};
  return poll(&entry, 1, 0) == 1;
}

class LoopEventsTest : public testing::Test {
 protected:
  server::SimulatedOutput output_;
  server::SimulatedInput input_;
  server::DeviceState device_{512, output_, input_};
  server::LoopWakeup wakeup_;
  server::LoopEvents events_{wakeup_};
  server::ServedClients clients_{device_, input_, events_, nullptr};
};

TEST_F(LoopEventsTest, AWakeWithNothingPostedChangesNothing) {
  wakeup_.Wake();
  clients_.TakeEvents();
  EXPECT_EQ(device_.changes(), 0u);
  EXPECT_FALSE(Ready(wakeup_));
}

// However often the output changed before the loop looked, subscribers hear of it once.
TEST_F(LoopEventsTest, OutputChangesPostedTogetherAreOneChange) {
  events_.Post(LoopEvent::kOutputChanged);
  events_.Post(LoopEvent::kOutputChanged);
  ASSERT_TRUE(Ready(wakeup_));
  clients_.TakeEvents();
  EXPECT_EQ(device_.changes(), 1u);
  EXPECT_FALSE(Ready(wakeup_));
  clients_.TakeEvents();
  EXPECT_EQ(device_.changes(), 1u);
}

}  // namespace
