// The serving pass, once for both systems: the clients and what is done with them, the input's
// packets and the events other threads post. Each system's loop (linux/, windows/EventLoop.cpp)
// only waits, carries the bytes, and hands this what became ready.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <ostream>
#include <span>

#include "server/ClientSession.h"
#include "server/DeviceState.h"
#include "server/Input.h"
#include "server/LoopEvents.h"

namespace server {

// A client's connection as its system carries it: a socket on Linux, a pipe instance on
// Windows.
class ClientLink {
 public:
  virtual ~ClientLink() = default;

  // Whether the client runs as this server's user (on Windows, at no lower integrity either);
  // nothing while the system cannot tell yet, as a pipe can once the client has written.
  virtual std::optional<bool> OfThisUser() const = 0;
  // The client's bytes handed to the system and not yet taken by it.
  virtual size_t in_flight() const = 0;
  // The connection is over: what the system still holds of it is let go.
  virtual void Close() = 0;
  // The system holds nothing of the client any more, so that it can go.
  virtual bool idle() const = 0;
};

struct ServedClient {
  ServedClient(std::unique_ptr<ClientLink> connection, DeviceState& device, int id,
               std::ostream* log, bool beyond_limit)
      : link(std::move(connection)), session(device, id, log, beyond_limit) {}

  std::unique_ptr<ClientLink> link;
  ClientSession session;
  // Its user was looked at and found this server's.
  bool identified = false;
  // Closed: nothing more is taken from it or sent to it, and it goes once its link is idle.
  bool ended = false;
};

// No client can stall the others, nor can the input: the system's loop moves bytes without
// waiting, and a client that stops reading its replies is not read from until they drain
// (kOutputLimit). A client of another user is refused, and one beyond kClientLimit is told so in
// answer to its greeting (kToldOfLimit of them at once; any more are closed at once). A client
// that subscribed is told the device's changes (server/Subscription.h), each before the next
// request is answered.
class ServedClients {
 public:
  // All four must outlive this.
  ServedClients(DeviceState& device, Input& input, LoopEvents& events, std::ostream* log)
      : device_(device), input_(input), events_(events), log_(log) {}

  // A client that connected, served unless it is of another user or beyond every limit, when
  // the link goes at once.
  void Admit(std::unique_ptr<ClientLink> link);
  // What arrived from the client. One of another user ends here, before anything it sent is
  // taken, when the system could not tell its user before.
  void Receive(ServedClient& client, std::span<const uint8_t> bytes);
  // The connection failed, or the client hung up on a system where that ends it.
  void End(ServedClient& client);

  // The loop's wakeup was ready.
  void TakeEvents();
  // After each wait: the input is read when it was readable or its timed read has come.
  void ServeInput(bool readable);
  // The pass's end: clients whose conversation is over and every reply sent are ended, those
  // ended and idle go, and the subscribers are told every change of the pass and the updates
  // that waited. False when a client that asked the server to end went: the loop is to end.
  bool EndPass();
  // When the loop is to wake even though nothing arrived, if ever: the input's timed read, or an
  // update that waits for its interval to end from a subscriber that has taken everything sent.
  std::optional<LoopClock::time_point> NextWakeAt() const;

  std::list<ServedClient>& clients() { return clients_; }
  // What the loop waits on for the input, beside the clients.
  std::optional<Waitable> input_waitable() const { return input_.waitable(); }

 private:
  void TellSubscribers();

  DeviceState& device_;
  Input& input_;
  LoopEvents& events_;
  std::ostream* log_;
  std::list<ServedClient> clients_;
  int next_id_ = 1;
};

// How long the loop may sleep until at: nothing for as long as it takes.
std::optional<std::chrono::milliseconds> WaitUntil(const std::optional<LoopClock::time_point>& at);

}  // namespace server
