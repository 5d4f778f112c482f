#include "protocol/Protocol.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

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

void PutFlag(std::vector<uint8_t>& out, bool value) { out.push_back(value ? 1 : 0); }

// The text cut to size - 1 bytes, then NUL bytes to fill size.
void PutPaddedText(std::vector<uint8_t>& out, std::string_view text, size_t size) {
  const std::string_view kept = text.substr(0, size - 1);
  out.insert(out.end(), kept.begin(), kept.end());
  out.insert(out.end(), size - kept.size(), 0);
}

// Takes the fields of a payload one after the other, each Get* the mirror of a Put*.
class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t Byte() { return Bytes(1)[0]; }
  bool Flag() { return Byte() != 0; }
  uint16_t U16() { return GetU16(Bytes(2), 0); }
  uint32_t U32() { return GetU32(Bytes(4), 0); }
  std::span<const uint8_t> Bytes(size_t count) {
    const std::span<const uint8_t> field = bytes_.subspan(offset_, count);
    offset_ += count;
    return field;
  }
  // The text up to the first NUL of a field of size bytes.
  std::string PaddedText(size_t size) {
    const std::span<const uint8_t> field = Bytes(size);
    return {field.begin(), std::find(field.begin(), field.end(), 0)};
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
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
  std::vector<uint8_t> out;
  PutFlag(out, status.started);
  PutFlag(out, status.boot_block);
  PutU16(out, status.channel_count);
  PutU16(out, status.max_channels);
  PutU32(out, status.ir_queued);
  out.insert(out.end(), status.levels.begin(), status.levels.end());
  out.push_back(static_cast<uint8_t>(status.output.kind));
  PutFlag(out, status.output.connected);
  PutU32(out, status.output.universe);
  PutU32(out, status.output.connections);
  PutU32(out, status.output.frames_sent);
  out.push_back(static_cast<uint8_t>(status.input.kind));
  PutFlag(out, status.input.connected);
  PutU32(out, status.input.connections);
  PutU32(out, status.input.codes_received);
  PutU32(out, status.input.lines_skipped);
  PutPaddedText(out, status.input.socket, kStatusSocketSize);
  PutFlag(out, status.socket_from_systemd);
  PutFlag(out, status.output.sending);
  return {Type::kStatus, std::move(out)};
}

// Reads the fields in the order EncodeStatus puts them, so the layout is written down once.
Status DecodeStatus(std::span<const uint8_t> payload) {
  FieldReader in(payload);
  Status status;
  status.started = in.Flag();
  status.boot_block = in.Flag();
  status.channel_count = in.U16();
  status.max_channels = in.U16();
  status.ir_queued = in.U32();
  const std::span<const uint8_t> levels = in.Bytes(kChannelCount);
  std::copy(levels.begin(), levels.end(), status.levels.begin());
  status.output.kind = in.Byte() == 1 ? OutputKind::kOla : OutputKind::kSimulated;
  status.output.connected = in.Flag();
  status.output.universe = in.U32();
  status.output.connections = in.U32();
  status.output.frames_sent = in.U32();
  status.input.kind = in.Byte() == 1 ? InputKind::kLirc : InputKind::kSimulated;
  status.input.connected = in.Flag();
  status.input.connections = in.U32();
  status.input.codes_received = in.U32();
  status.input.lines_skipped = in.U32();
  status.input.socket = in.PaddedText(kStatusSocketSize);
  status.socket_from_systemd = in.Flag();
  status.output.sending = in.Flag();
  return status;
}

}  // namespace protocol
