// One client's conversation with the server: greeting first, then requests, each answered in
// order. Any protocol violation is answered with an error and ends the conversation.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "protocol/Protocol.h"
#include "server/DeviceState.h"
#include "server/Subscription.h"

namespace server {

class Conversation {
 public:
  // log, when given, receives one line per request. A conversation beyond the server's client
  // limit answers the greeting with Error TooManyClients and ends.
  Conversation(DeviceState& device, int client_id, std::ostream* log, bool beyond_limit = false)
      : device_(device), client_id_(client_id), log_(log), beyond_limit_(beyond_limit) {}

  // Takes the bytes that arrived and appends the replies to out. False once the client broke
  // the protocol: the error reply is then the last thing in out, the device is unchanged by the
  // offending bytes, and the connection must close once out is sent. It answers up to the first
  // request that changes the device: the requests after it wait for Continue, so that
  // subscribers can see each change with the state it made.
  bool Receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& out);
  // Answers the requests that waited, as Receive does.
  bool Continue(std::vector<uint8_t>& out);
  // Requests wait for Continue.
  bool waiting() const { return waiting_; }
  bool beyond_limit() const { return beyond_limit_; }
  // The client asked the server to end (EndServer); the conversation is over.
  bool ends_server() const { return ends_server_; }

  // Active once the client has subscribed; the serving loop tells it the changes.
  Subscription& subscription() { return subscription_; }
  const Subscription& subscription() const { return subscription_; }

 private:
  bool Answer(const protocol::Frame& request, std::vector<uint8_t>& out);
  protocol::Frame ReplyTo(const protocol::Frame& request);
  protocol::Frame RestoreReply(const protocol::Frame& request);
  bool Reject(protocol::ErrorCode code, uint16_t type, std::vector<uint8_t>& out);
  void Log(const protocol::Frame& request, const protocol::Frame& reply);

  DeviceState& device_;
  int client_id_;
  std::ostream* log_;
  bool beyond_limit_;
  bool greeted_ = false;
  // The version the client greeted in.
  uint16_t version_ = protocol::kFirstVersion;
  bool ends_server_ = false;
  std::vector<uint8_t> pending_;
  bool waiting_ = false;
  Subscription subscription_;
};

}  // namespace server
