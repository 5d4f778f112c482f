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

// The request's values as a log shows them: an IR packet byte by byte, anything else as its
// 32-bit fields.
std::string PayloadText(const Frame& request) {
  std::string text;
  const bool bytewise = request.type == Type::kQueueIr;
  const size_t step = bytewise ? 1 : 4;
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
  const uint64_t changes_before = device_.changes();
  waiting_ = false;
  size_t offset = 0;
  while (!waiting_) {
    const std::span<const uint8_t> rest = std::span<const uint8_t>(pending_).subspan(offset);
    const protocol::Parsed parsed = protocol::ParseFrame(rest, protocol::Direction::kRequest);
    if (parsed.outcome == protocol::Outcome::kIncomplete) {
      break;
    }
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
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

bool Conversation::Answer(const Frame& request, std::vector<uint8_t>& out) {
  const auto type = static_cast<uint16_t>(request.type);
  if (greeted_ == (request.type == Type::kHello)) {
    return Reject(ErrorCode::kHelloExpected, type, out);
  }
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
      subscription_.Start(device_);
      return protocol::EncodeStatus(device_.Snapshot());
    case Type::kEndServer:
      ends_server_ = true;
      return {Type::kOk, {}};
    default:
      return protocol::MakeError(ErrorCode::kUnknownType, static_cast<uint16_t>(request.type));
  }
}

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
  }
  *log_ << '\n';
}

}  // namespace server
