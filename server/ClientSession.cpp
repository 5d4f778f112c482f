/*
 * Passes a client's bytes to its conversation, which writes replies into the session's output
 * buffer; subscription updates that are ready go into the same buffer.
 */
#include "server/ClientSession.h"

#include <algorithm>

namespace server {

bool ClientSession::Take(std::span<const uint8_t> bytes) {
  return RequestsWait(conversation_.Receive(bytes, out_));
}

bool ClientSession::Continue() { return RequestsWait(conversation_.Continue(out_)); }

bool ClientSession::RequestsWait(bool talking) {
  // Once set, closing_ stays set, so an earlier EndOfInput holds even while the conversation still
  // talks.
  closing_ = closing_ || !talking;
  return talking && conversation_.waiting();
}

void SubscriberTelling::Tell(ClientSession& session, bool everything_sent) {
  Subscription& subscription = session.subscription();
  // A client whose conversation is over is told nothing more.
  if (session.closing() || !everything_sent ||
      !subscription.UpdateReady(device_, now_, session.out())) {
    return;
  }
  if (!status_) {
    status_ = device_.Snapshot();
  }
  subscription.Tell(device_, *status_, now_, session.out());
}

}  // namespace server
