#include "server/LoopEvents.h"

namespace server {
namespace {

static_assert(static_cast<unsigned>(LoopEvent::kEventKinds) <= 32, "a bit a kind");

uint32_t BitOf(LoopEvent event) { return uint32_t{1} << static_cast<unsigned>(event); }

}  // namespace

void LoopEvents::Post(LoopEvent event) {
  posted_.fetch_or(BitOf(event));
  wakeup_.Wake();
}

// Cleared before the events are taken, so that one posted meanwhile wakes the loop again.
std::vector<LoopEvent> LoopEvents::Take() {
  wakeup_.Clear();
  const uint32_t posted = posted_.exchange(0);
  std::vector<LoopEvent> events;
  for (unsigned kind = 0; kind < static_cast<unsigned>(LoopEvent::kEventKinds); ++kind) {
    const auto event = static_cast<LoopEvent>(kind);
    if ((posted & BitOf(event)) != 0) {
      events.push_back(event);
    }
  }
  return events;
}

}  // namespace server
