/*
 * Carries out the work of each pass of the serving loop on a shared list of clients. Admit and
 * Receive bring in clients and their bytes, TakeEvents and ServeInput bring in changes from the
 * output and the input, and EndPass drops finished clients and tells subscribers what changed.
 * Ending takes two steps: End closes a link, and EndPass erases the client once the link is idle,
 * so a reference to a client stays good until then.
 */
#include "server/ServedClients.h"

#include <algorithm>

#include "server/Platform.h"

namespace server {

void ServedClients::Admit(std::unique_ptr<ClientLink> link) {
  const std::optional<bool> own = link->OfThisUser();
  // Only a known other user is refused here; an unknown one is admitted with identified false and
  // looked at again in Receive.
  if (own && !*own) {
    if (log_ != nullptr) {
      *log_ << kOtherUserRefused << '\n';
    }
    return;
  }
  // Those ended, or to be at the pass's end, count no more, though a system may hold them a
  // while.
  size_t served = 0;
  size_t beyond = 0;
  for (const ServedClient& client : clients_) {
    if (!client.ended && !client.session.Done(client.link->in_flight())) {
      ++(client.session.beyond_limit() ? beyond : served);
    }
  }
  // With the served places full, a newcomer still gets in as beyond the limit; only when those
  // places are full too is its link dropped.
  if (served >= kClientLimit && beyond >= kToldOfLimit) {
    return;
  }
  ServedClient& client =
      clients_.emplace_back(std::move(link), device_, next_id_++, log_, served >= kClientLimit);
  client.identified = own.has_value();
}

void ServedClients::Receive(ServedClient& client, std::span<const uint8_t> bytes) {
  if (client.ended) {
    return;
  }
  if (!client.identified) {
    client.identified = true;
    // Still unknown counts as another user.
    if (!client.link->OfThisUser().value_or(false)) {
      if (log_ != nullptr) {
        *log_ << kOtherUserRefused << '\n';
      }
      End(client);
      return;
    }
  }
  // Each change a request makes is told before the next request is answered.
  bool requests_wait = client.session.Take(bytes);
  while (requests_wait) {
    TellSubscribers();
    requests_wait = client.session.Continue();
  }
}

void ServedClients::End(ServedClient& client) {
  if (!client.ended) {
    client.ended = true;
    client.link->Close();
  }
}

void ServedClients::TakeEvents() {
  for (const LoopEvent event : events_.Take()) {
    switch (event) {
      case LoopEvent::kOutputChanged:
        device_.CountChange();
        break;
      case LoopEvent::kEventKinds:
        break;
    }
  }
}

// A packet the full queue cannot take is dropped, as one from `device-server ir` is refused.
void ServedClients::ServeInput(bool readable) {
  const std::optional<Input::Clock::time_point> timed = input_.TimedReadAt();
  // An input without a timed read is read only when readable.
  if (!readable && !(timed && *timed <= Input::Clock::now())) {
    return;
  }
  const InputReading reading = input_.Read();
  for (const IrPacket& packet : reading.packets) {
    if (!device_.QueueIr(packet) && log_ != nullptr) {
      *log_ << "input: packet dropped: " << protocol::Describe(protocol::ErrorCode::kQueueFull)
            << '\n';
    }
  }
  if (reading.status_changed) {
    device_.CountChange();
  }
}

bool ServedClients::EndPass() {
  bool ending_server = false;
  for (auto client = clients_.begin(); client != clients_.end();) {
    if (!client->ended && client->session.Done(client->link->in_flight())) {
      End(*client);
    }
    if (client->ended && client->link->idle()) {
      // Read before the erase, which destroys the session.
      ending_server = ending_server || client->session.ends_server();
      client = clients_.erase(client);
    } else {
      ++client;
    }
  }
  // Asked by a client, once its Ok has gone.
  if (ending_server) {
    return false;
  }
  TellSubscribers();
  return true;
}

std::optional<LoopClock::time_point> ServedClients::NextWakeAt() const {
  std::optional<LoopClock::time_point> earliest = input_.TimedReadAt();
  for (const ServedClient& client : clients_) {
    const std::optional<LoopClock::time_point> update =
        client.session.subscription().NextUpdateAt(device_);
    // A client with bytes still unsent is left out: its update may be overdue already, and the
    // loop would wake again and again without being able to send it.
    if (update && !client.ended && client.link->in_flight() == 0 && client.session.out().empty() &&
        (!earliest || *update < *earliest)) {
      earliest = update;
    }
  }
  return earliest;
}

// One snapshot of the device for every subscriber told at once.
void ServedClients::TellSubscribers() {
  SubscriberTelling telling(device_);
  for (ServedClient& client : clients_) {
    if (!client.ended) {
      telling.Tell(client.session, client.link->in_flight() == 0);
    }
  }
}

std::optional<std::chrono::milliseconds> WaitUntil(const std::optional<LoopClock::time_point>& at) {
  if (!at) {
    return std::nullopt;
  }
  // Rounded up, since a wait of 0.4 ms cut to 0 would wake the loop before the time has come; a
  // time already past gives 0.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*at - LoopClock::now());
  return std::max(wait, std::chrono::milliseconds::zero());
}

}  // namespace server
