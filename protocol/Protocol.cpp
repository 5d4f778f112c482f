#include "protocol/Protocol.h"

#include <algorithm>
#include <string_view>

namespace protocol {
namespace {

struct TypeInfo {
  Type type;
  const char* name;
  Direction direction;
  size_t payload_size;
};

constexpr TypeInfo kTypes[] = {
    {Type::kHello, "Hello", Direction::kRequest, 2},
    {Type::kStart, "Start", Direction::kRequest, 0},
    {Type::kStop, "Stop", Direction::kRequest, 0},
    {Type::kSetChannelCount, "SetChannelCount", Direction::kRequest, 4},
    {Type::kSetData, "SetData", Direction::kRequest, 8},
    {Type::kSetAllData, "SetAllData", Direction::kRequest, 4},
    {Type::kPing, "Ping", Direction::kRequest, 0},
    {Type::kEnterBootBlock, "EnterBootBlock", Direction::kRequest, 0},
    {Type::kGetMaxChannels, "GetMaxChannels", Direction::kRequest, 0},
    {Type::kGetIrCode, "GetIrCode", Direction::kRequest, 0},
    {Type::kQueueIr, "QueueIr", Direction::kRequest, kIrPacketSize},
    {Type::kGetStatus, "GetStatus", Direction::kRequest, 0},
    {Type::kHelloReply, "HelloReply", Direction::kReply, 2},
    {Type::kOk, "Ok", Direction::kReply, 0},
    {Type::kError, "Error", Direction::kReply, 4},
    {Type::kMaxChannels, "MaxChannels", Direction::kReply, 4},
    {Type::kIrCode, "IrCode", Direction::kReply, kIrPacketSize},
    {Type::kNoIrCode, "NoIrCode", Direction::kReply, 0},
    {Type::kStatus, "Status", Direction::kReply, kStatusSize},
};

}  // namespace

std::optional<size_t> PayloadSize(Type type, Direction direction) {
  for (const TypeInfo& info : kTypes) {
    if (info.type == type && info.direction == direction) {
      return info.payload_size;
    }
  }
  return std::nullopt;
}

size_t MaxFrameSize(Direction direction) {
  size_t largest = 0;
  for (const TypeInfo& info : kTypes) {
    if (info.direction == direction) {
      largest = std::max(largest, info.payload_size);
    }
  }
  return kHeaderSize + largest;
}

Parsed ParseFrame(std::span<const uint8_t> bytes, Direction direction) {
  if (bytes.size() < kHeaderSize) {
    return {Outcome::kIncomplete, {}};
  }
  const auto type = static_cast<Type>(GetU16(bytes, 0));
  const uint16_t size = GetU16(bytes, 2);
  const std::optional<size_t> expected = PayloadSize(type, direction);
  if (!expected) {
    return {Outcome::kViolation, {}, 0, ErrorCode::kUnknownType};
  }
  if (size != *expected) {
    return {Outcome::kViolation, {}, 0, ErrorCode::kBadSize};
  }
  if (bytes.size() < kHeaderSize + size) {
    return {Outcome::kIncomplete, {}};
  }
  const auto payload = bytes.subspan(kHeaderSize, size);
  return {Outcome::kComplete, {type, {payload.begin(), payload.end()}}, kHeaderSize + size};
}

std::vector<uint8_t> Encode(const Frame& frame) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + frame.payload.size());
  PutU16(out, static_cast<uint16_t>(frame.type));
  PutU16(out, static_cast<uint16_t>(frame.payload.size()));
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

Frame FrameOf(Type type, std::initializer_list<int32_t> values) {
  Frame frame{type, {}};
  for (const int32_t value : values) {
    PutI32(frame.payload, value);
  }
  return frame;
}

void PutU16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, static_cast<uint16_t>(value));
  PutU16(out, static_cast<uint16_t>(value >> 16));
}

void PutI32(std::vector<uint8_t>& out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }

uint16_t GetU16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t GetU32(std::span<const uint8_t> bytes, size_t offset) {
  return GetU16(bytes, offset) | static_cast<uint32_t>(GetU16(bytes, offset + 2)) << 16;
}

int32_t GetI32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<int32_t>(GetU32(bytes, offset));
}

Frame MakeHello() {
  Frame hello{Type::kHello, {}};
  PutU16(hello.payload, kVersion);
  return hello;
}

Frame MakeError(ErrorCode code, uint16_t request_type) {
  Frame error{Type::kError, {}};
  PutU16(error.payload, static_cast<uint16_t>(code));
  PutU16(error.payload, request_type);
  return error;
}

const char* Name(Type type) {
  for (const TypeInfo& info : kTypes) {
    if (info.type == type) {
      return info.name;
    }
  }
  return nullptr;
}

const char* Describe(ErrorCode code) {
  switch (code) {
    case ErrorCode::kUnknownType:
      return "unknown message type";
    case ErrorCode::kBadSize:
      return "wrong payload size for the message type";
    case ErrorCode::kBadVersion:
      return "unsupported protocol version";
    case ErrorCode::kHelloExpected:
      return "the first message must be the only hello";
    case ErrorCode::kOutOfRange:
      return "value out of range";
    case ErrorCode::kQueueFull:
      return "the IR queue is full";
  }
  return "unknown error";
}

Frame EncodeStatus(const Status& status) {
  Frame frame{Type::kStatus, {}};
  frame.payload.push_back(status.started ? 1 : 0);
  frame.payload.push_back(status.boot_block ? 1 : 0);
  PutU16(frame.payload, status.channel_count);
  PutU16(frame.payload, status.max_channels);
  PutU32(frame.payload, status.ir_queued);
  frame.payload.insert(frame.payload.end(), status.levels.begin(), status.levels.end());
  frame.payload.push_back(static_cast<uint8_t>(status.output.kind));
  frame.payload.push_back(status.output.connected ? 1 : 0);
  PutU32(frame.payload, status.output.universe);
  PutU32(frame.payload, status.output.connections);
  PutU32(frame.payload, status.output.frames_sent);
  frame.payload.push_back(static_cast<uint8_t>(status.input.kind));
  frame.payload.push_back(status.input.connected ? 1 : 0);
  PutU32(frame.payload, status.input.connections);
  PutU32(frame.payload, status.input.codes_received);
  PutU32(frame.payload, status.input.lines_skipped);
  const std::string_view socket =
      std::string_view(status.input.socket).substr(0, kStatusSocketSize - 1);
  frame.payload.insert(frame.payload.end(), socket.begin(), socket.end());
  frame.payload.resize(kStatusSize - 2, 0);
  frame.payload.push_back(status.socket_from_systemd ? 1 : 0);
  frame.payload.push_back(status.output.sending ? 1 : 0);
  return frame;
}

Status DecodeStatus(std::span<const uint8_t> payload) {
  Status status;
  status.started = payload[0] != 0;
  status.boot_block = payload[1] != 0;
  status.channel_count = GetU16(payload, 2);
  status.max_channels = GetU16(payload, 4);
  status.ir_queued = GetU32(payload, 6);
  std::copy_n(payload.begin() + 10, kChannelCount, status.levels.begin());
  constexpr size_t kOutput = 10 + kChannelCount;
  status.output.kind = payload[kOutput] == 1 ? OutputKind::kOla : OutputKind::kSimulated;
  status.output.connected = payload[kOutput + 1] != 0;
  status.output.universe = GetU32(payload, kOutput + 2);
  status.output.connections = GetU32(payload, kOutput + 6);
  status.output.frames_sent = GetU32(payload, kOutput + 10);
  constexpr size_t kInput = kOutput + 14;
  status.input.kind = payload[kInput] == 1 ? InputKind::kLirc : InputKind::kSimulated;
  status.input.connected = payload[kInput + 1] != 0;
  status.input.connections = GetU32(payload, kInput + 2);
  status.input.codes_received = GetU32(payload, kInput + 6);
  status.input.lines_skipped = GetU32(payload, kInput + 10);
  const auto socket = payload.subspan(kInput + 14, kStatusSocketSize);
  status.input.socket.assign(socket.begin(), std::find(socket.begin(), socket.end(), 0));
  status.socket_from_systemd = payload[kInput + 14 + kStatusSocketSize] != 0;
  status.output.sending = payload[kInput + 14 + kStatusSocketSize + 1] != 0;
  return status;
}

}  // namespace protocol
