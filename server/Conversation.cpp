/*
 * Cuts a client's byte stream into frames, answers them from the shared DeviceState and appends
 * the encoded replies to out. Receive stores new bytes in pending_ and hands over to Continue,
 * which parses frame by frame and passes each to Answer; that checks the greeting and the version,
 * then leaves the request to ReplyTo. A request that changes the device pauses the loop if bytes
 * remain, and the caller must then tell the subscribers and call Continue. Once either call
 * returns false, the conversation is over and neither may be called again.
 */
#include "server/Conversation.h"

#include <algorithm>
#include <string>

namespace server {

using protocol::ErrorCode;
using protocol::Frame;
using protocol::FrameOf;
using protocol::GetI32;
using protocol::Type;

namespace {

// A refused value is an ordinary reply: the client gets kOutOfRange with its request's type and
// may go on, unlike after Reject.
Frame Done(bool accepted, Type request) {
  return accepted ? Frame{Type::kOk, {}}
                  : protocol::MakeError(ErrorCode::kOutOfRange, static_cast<uint16_t>(request));
}

Frame IrReply(const std::optional<IrPacket>& packet) {
  if (!packet) {
    return {Type::kNoIrCode, {}};
  }
  return {Type::kIrCode, {packet->begin(), packet->end()}};
}

Frame QueueIrReply(DeviceState& device, std::span<const uint8_t> payload) {
  IrPacket packet;
  std::copy(payload.begin(), payload.end(), packet.begin());
  return device.QueueIr(packet)
             ? Frame{Type::kOk, {}}
             : protocol::MakeError(ErrorCode::kQueueFull, static_cast<uint16_t>(Type::kQueueIr));
}

// Runs of channels set to one level, "1-16=255 17=0", as short as a whole session can be.
std::string LevelsText(const protocol::Session& session) {
  std::string text;
  // Each pass handles one run and then jumps behind it. With channels 1 to 16 at 255 and 17 at 0,
  // first is 0 and last stops at 15, giving " 1-16=255"; the next pass starts at 16 and gives "
  // 17=0". The leading space is part of each entry.
  for (size_t first = 0; first < session.levels.size();) {
    size_t last = first;
    // Two unset levels compare equal, so the test of levels[first] is what keeps unset channels
    // from forming a run; they are passed one at a time and print nothing.
    while (last + 1 < session.levels.size() && session.levels[first] &&
           session.levels[last + 1] == session.levels[first]) {
      ++last;
    }
    if (session.levels[first]) {
      text += ' ' + std::to_string(first + 1) +
              (last > first ? '-' + std::to_string(last + 1) : "") + '=' +
              std::to_string(*session.levels[first]);
    }
    first = last + 1;
  }
  return text;
}

// A restore as the log tells it: what the client had asked, which the device takes again.
std::string SessionText(const protocol::Session& session) {
  // Indexed by the numeric value of session.power, so the order of these texts must follow the
  // enumerators of Session::Power.
  static constexpr const char* kPower[] = {"power as it was", "started", "stopped"};
  const std::string count =
      session.channel_count == 0 ? std::string("as it was") : std::to_string(session.channel_count);
  std::string text = std::string(" (") + kPower[static_cast<size_t>(session.power)] +
                     ", channel count " + count + ", " + std::to_string(session.levels_set()) +
                     (session.levels_set() == 1 ? " level" : " levels");
  if (session.levels_set() > 0) {
    text += ':' + LevelsText(session);
  }
  return text + ')';
}

// The request's values as a log shows them: an IR packet byte by byte, a session as what it
// restores, anything else as its 32-bit fields.
std::string PayloadText(const Frame& request) {
  std::string text;
  if (request.type == Type::kRestore) {
    std::string fault;
    const std::optional<protocol::Session> session =
        protocol::DecodeRestore(request.payload, fault);
    return session ? SessionText(*session) : " (" + fault + ')';
  }
  const bool bytewise = request.type == Type::kQueueIr;
  const size_t step = bytewise ? 1 : 4;
  // Bytes that do not fill a whole step are left out. An eight-byte SetData payload prints the
  // fields at 0 and 4, while a payload under four bytes prints nothing unless it is an IR packet.
  for (size_t i = 0; i + step <= request.payload.size(); i += step) {
    text += ' ' + std::to_string(bytewise ? request.payload[i] : GetI32(request.payload, i));
  }
  return text;
}

}  // namespace

bool Conversation::Receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& out) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  return Continue(out);
}

bool Conversation::Continue(std::vector<uint8_t>& out) {
  // Taken once per call, because the loop ends at the first change that has requests behind it.
  // Comparing the counter rather than the request type lets a request that changed nothing, such
  // as a repeated Start, be followed at once by the next.
  const uint64_t changes_before = device_.changes();
  waiting_ = false;
  size_t offset = 0;
  while (!waiting_) {
    const std::span<const uint8_t> rest = std::span<const uint8_t>(pending_).subspan(offset);
    const protocol::Parsed parsed = protocol::ParseFrame(rest, protocol::Direction::kRequest);
    if (parsed.outcome == protocol::Outcome::kIncomplete) {
      break;
    }
    // The replies to earlier frames are already in out, so the error follows them. pending_ is not
    // trimmed on this path, as nothing reads it again.
    if (parsed.outcome == protocol::Outcome::kViolation) {
      return Reject(parsed.error, protocol::GetU16(rest, 0), out);
    }
    offset += parsed.consumed;
    if (!Answer(parsed.frame, out)) {
      return false;
    }
    // The rest waits for the next pass, once the subscribers have seen this change.
    waiting_ = device_.changes() != changes_before && offset < pending_.size();
  }
  // The answered frames are removed together after the loop, since offset counts from the start of
  // pending_ and rest is a view into it. What stays is an incomplete frame or the requests that
  // wait.
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

bool Conversation::Answer(const Frame& request, std::vector<uint8_t>& out) {
  const auto type = static_cast<uint16_t>(request.type);
  // The two sides are equal in both wrong cases: a first request that is not Hello (false and
  // false) and a second Hello after the greeting (true and true).
  if (greeted_ == (request.type == Type::kHello)) {
    return Reject(ErrorCode::kHelloExpected, type, out);
  }
  // Tested after the greeting check, so a client beyond the limit learns the reason in reply to
  // its Hello. greeted_ is still false then.
  if (beyond_limit_) {
    return Reject(ErrorCode::kTooManyClients, type, out);
  }
  Frame reply;
  if (request.type == Type::kHello) {
    // Every version up to this server's own is spoken, and answered in the client's.
    const uint16_t version = protocol::GetU16(request.payload, 0);
    if (version < protocol::kFirstVersion || version > protocol::kVersion) {
      return Reject(ErrorCode::kBadVersion, type, out);
    }
    greeted_ = true;
    version_ = version;
    reply = protocol::MakeHelloReply(version);
  } else {
    reply = ReplyTo(request);
  }
  Log(request, reply);
  const std::vector<uint8_t> encoded = protocol::Encode(reply);
  out.insert(out.end(), encoded.begin(), encoded.end());
  // Nothing after EndServer is answered: the server ends once its Ok is sent.
  return !ends_server_;
}

// Errors made here go back as normal replies and leave the conversation open; only kEndServer
// finishes it, through the flag that Answer returns inverted. Payload offsets are read without a
// length check, so the frame must already have passed ParseFrame.
Frame Conversation::ReplyTo(const Frame& request) {
  const std::span<const uint8_t> payload = request.payload;
  switch (request.type) {
    case Type::kStart:
      device_.Start();
      return {Type::kOk, {}};
    case Type::kStop:
      device_.Stop();
      return {Type::kOk, {}};
    case Type::kSetChannelCount:
      return Done(device_.SetChannelCount(GetI32(payload, 0)), request.type);
    case Type::kSetData:
      return Done(device_.SetData(GetI32(payload, 0), GetI32(payload, 4)), request.type);
    case Type::kSetAllData:
      return Done(device_.SetAllData(GetI32(payload, 0)), request.type);
    case Type::kPing:
      return {Type::kOk, {}};
    case Type::kEnterBootBlock:
      device_.EnterBootBlock();
      return {Type::kOk, {}};
    case Type::kGetMaxChannels:
      return FrameOf(Type::kMaxChannels, {device_.MaxChannels()});
    case Type::kGetIrCode:
      return IrReply(device_.TakeIr());
    case Type::kQueueIr:
      return QueueIrReply(device_, payload);
    case Type::kGetStatus:
      return protocol::EncodeStatus(device_.Snapshot());
    case Type::kSubscribe:
      // version_ was fixed by the greeting, which Answer demands before any other request. The
      // reply carries the state at the moment of subscribing, so the client has a starting point
      // for later updates.
      subscription_.Start(device_, version_ >= protocol::kRestoreVersion);
      return protocol::EncodeStatus(device_.Snapshot());
    case Type::kRestore:
      return RestoreReply(request);
    case Type::kEndServer:
      ends_server_ = true;
      return {Type::kOk, {}};
    default:
      return protocol::MakeError(ErrorCode::kUnknownType, static_cast<uint16_t>(request.type));
  }
}

// A session that cannot be decoded leaves the device untouched and is answered as out of range.
// The fault text does not reach the client; PayloadText decodes the payload again to put it in the
// log.
Frame Conversation::RestoreReply(const Frame& request) {
  std::string fault;
  const std::optional<protocol::Session> session = protocol::DecodeRestore(request.payload, fault);
  if (!session) {
    return Done(false, request.type);
  }
  device_.Restore(*session, static_cast<uint32_t>(client_id_));
  return {Type::kOk, {}};
}

// Returns false in every case, so that callers can end the conversation with a single return. The
// log stream is set back to decimal after the type, or later numbers would come out in hex.
bool Conversation::Reject(ErrorCode code, uint16_t type, std::vector<uint8_t>& out) {
  if (log_ != nullptr) {
    *log_ << "client " << client_id_ << ": disconnected: " << protocol::Describe(code)
          << " (type 0x" << std::hex << type << std::dec << ")\n";
  }
  const std::vector<uint8_t> encoded = protocol::Encode(protocol::MakeError(code, type));
  out.insert(out.end(), encoded.begin(), encoded.end());
  return false;
}

void Conversation::Log(const Frame& request, const Frame& reply) {
  if (log_ == nullptr) {
    return;
  }
  *log_ << "client " << client_id_ << ": " << protocol::Name(request.type) << PayloadText(request)
        << " -> " << protocol::Name(reply.type);
  if (reply.type == Type::kError) {
    *log_ << ": " << protocol::Describe(protocol::ErrorCodeOf(reply));
  } else if (request.type == Type::kRestore) {
    *log_ << ": the client restored its session";
  }
  *log_ << '\n';
}

}  // namespace server
