#include "server/Subscription.h"

namespace server {

void Subscription::Note(const protocol::Status& status, Clock::time_point now,
                        std::vector<uint8_t>& out) {
  if (!last_) {
    return;
  }
  if (status != *last_) {
    last_ = status;
    ++unsent_changes_;
  }
  if (unsent_changes_ == 0 || now < quiet_until_ || !out.empty()) {
    return;
  }
  const std::vector<uint8_t> update =
      protocol::Encode(protocol::EncodeUpdate({unsent_changes_, status}));
  out.insert(out.end(), update.begin(), update.end());
  unsent_changes_ = 0;
  quiet_until_ = now + kUpdateInterval;
}

std::optional<Subscription::Clock::time_point> Subscription::Due() const {
  if (unsent_changes_ == 0) {
    return std::nullopt;
  }
  return quiet_until_;
}

}  // namespace server
