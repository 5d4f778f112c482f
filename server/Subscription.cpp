/*
 * Decides when a subscriber is due an update and writes it into the client's unsent bytes.
 * UpdateReady and NextUpdateAt compare the device's count of changes with the one last told, and
 * Tell moves that on and opens a new quiet interval. Tell needs Start to have come first, as it
 * subtracts the count last told.
 */
#include "server/Subscription.h"

#include <algorithm>
#include <limits>

namespace server {

bool Subscription::UpdateReady(const DeviceState& device, Clock::time_point now,
                               const std::vector<uint8_t>& out) const {
  return told_ && device.changes() != *told_ && now >= quiet_until_ && out.empty();
}

void Subscription::Tell(const DeviceState& device, const protocol::Status& status,
                        Clock::time_point now, std::vector<uint8_t>& out) {
  // The wire's count is 32 bits wide; more changes than that between two updates are told as
  // the most it can say.
  const uint64_t missed = device.changes() - *told_;
  const auto changes =
      static_cast<uint32_t>(std::min<uint64_t>(missed, std::numeric_limits<uint32_t>::max()));
  const protocol::Restored restored = device.restores();
  if (restores_told_ && restored.restores != *restores_told_) {
    // Goes in front of the update, since a watcher keeps the notice for the update that follows.
    const std::vector<uint8_t> notice = protocol::Encode(protocol::EncodeRestored(restored));
    out.insert(out.end(), notice.begin(), notice.end());
    restores_told_ = restored.restores;
  }
  const std::vector<uint8_t> update = protocol::Encode(protocol::EncodeUpdate({changes, status}));
  out.insert(out.end(), update.begin(), update.end());
  told_ = device.changes();
  quiet_until_ = now + kUpdateInterval;
}

std::optional<Subscription::Clock::time_point> Subscription::NextUpdateAt(
    const DeviceState& device) const {
  if (!told_ || device.changes() == *told_) {
    return std::nullopt;
  }
  // May already be past; WaitUntil turns that into no wait.
  return quiet_until_;
}

}  // namespace server
