/*
 * Moves frames over a Transport and turns what comes back into checked replies. Unparsed bytes
 * stay in input_ across calls, and Receive loops over parsing them, waiting and reading more until
 * a frame, a fault or the deadline ends it. OpenGreeted adds connecting and the version greeting,
 * and RequestOnce runs one request on top of that, turning each failure it meets into a text for
 * the caller.
 */
#include "protocol/Connection.h"

#include <string>
#include <utility>

namespace protocol {
namespace {

Received Broken(std::string fault) {
  return {Received::Kind::kBroken, {}, std::move(fault), {}, 0, {}};
}

}  // namespace

std::optional<Connection> Connection::Open(const std::string& address) {
  std::unique_ptr<Transport> transport = Transport::Open(address);
  if (!transport) {
    return std::nullopt;
  }
  return Connection(std::move(transport));
}

bool Connection::Send(const Frame& frame) { return transport_->Write(Encode(frame)); }

Received Connection::Receive(Clock::time_point deadline) {
  while (true) {
    // Parsing comes before waiting, since the last read may have left a whole reply in input_;
    // waiting first could run to the deadline with the answer already here.
    const Parsed parsed = ParseFrame(input_, Direction::kReply);
    if (parsed.outcome == Outcome::kComplete) {
      // The frame holds its own copy of the payload, so its bytes can leave input_ now; whatever
      // follows them is the start of the next reply.
      input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(parsed.consumed));
      CheckedReply checked = CheckReply(parsed.frame);
      if (!checked.fault.empty()) {
        return Broken(std::move(checked.fault));
      }
      return {Received::Kind::kFrame,    parsed.frame,    {},
              std::move(checked.status), checked.changes, checked.restored};
    }
    // input_ is left as it is, so a further call meets the same bytes and reports the same
    // violation.
    if (parsed.outcome == Outcome::kViolation) {
      return Broken(std::string("a reply with ") + Describe(parsed.error));
    }
    if (!transport_->WaitReadable(deadline)) {
      return {Received::Kind::kTimeout, {}, {}, {}, 0, {}};
    }
    if (!transport_->ReadAvailable(input_)) {
      // The empty fault tells a lost connection from a malformed reply.
      return Broken({});
    }
  }
}

bool Connection::HasInput() const { return !input_.empty() || transport_->Readable(); }

bool IsHelloReply(const Frame& frame, uint16_t version) {
  return frame.type == Type::kHelloReply && GetU16(frame.payload, 0) == version;
}

Greeted OpenGreeted(const std::string& address, uint16_t version, Clock::time_point deadline) {
  Greeted greeted;
  std::optional<Connection> connection = Connection::Open(address);
  if (!connection) {
    greeted.error = "no device server answers on " + address;
    return greeted;
  }
  if (!connection->SendHello(version)) {
    greeted.error = "the device server on " + address + " closed the connection";
    return greeted;
  }
  const Received hello = connection->Receive(deadline);
  if (hello.kind == Received::Kind::kFrame && IsHelloReply(hello.frame, version)) {
    greeted.connection = std::move(connection);
    return greeted;
  }
  const bool refused = hello.kind == Received::Kind::kFrame && hello.frame.type == Type::kError;
  // refused is tested first because a timeout or a broken connection leaves no payload for
  // ErrorCodeOf to read.
  greeted.version_refused = refused && ErrorCodeOf(hello.frame) == ErrorCode::kBadVersion;
  if (refused && ErrorCodeOf(hello.frame) == ErrorCode::kTooManyClients) {
    greeted.error = "the device server on " + address + " serves its limit of " +
                    std::to_string(kClientLimit) +
                    " clients already; try again once one of them has closed";
    return greeted;
  }
  greeted.error = "the device server on " + address + " did not accept the greeting";
  return greeted;
}

std::optional<Received> RequestOnce(const std::string& address, const Frame& request, Type expected,
                                    Clock::duration timeout, std::string& error) {
  // One deadline covers both waits: of a 2 s timeout, a greeting answered after 1.5 s leaves 0.5 s
  // for the reply.
  const Clock::time_point deadline = Clock::now() + timeout;
  Greeted greeted = OpenGreeted(address, kFirstVersion, deadline);
  if (!greeted.connection) {
    error = greeted.error;
    return std::nullopt;
  }
  Connection& connection = *greeted.connection;
  if (!connection.Send(request)) {
    error = "the device server on " + address + " closed the connection";
    return std::nullopt;
  }
  const Received reply = connection.Receive(deadline);
  if (!reply.fault.empty()) {
    error = "the device server on " + address + " sent a malformed reply: " + reply.fault;
    return std::nullopt;
  }
  if (reply.kind != Received::Kind::kFrame) {
    error = "the device server on " + address + " did not answer the request";
    return std::nullopt;
  }
  // Tested before the expected type, so the caller gets the server's own reason and not the
  // general text below.
  if (reply.frame.type == Type::kError) {
    error = Describe(ErrorCodeOf(reply.frame));
    return std::nullopt;
  }
  if (reply.frame.type != expected) {
    error = "the device server on " + address + " answered with an unexpected message";
    return std::nullopt;
  }
  return reply;
}

}  // namespace protocol
