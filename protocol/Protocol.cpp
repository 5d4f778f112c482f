/*
 * Turns messages into little-endian bytes and back. The table kTypes fixes each type's direction
 * and exact payload size, and ParseFrame judges a header by it before any field is read. The
 * decoders and CheckReply then walk the payload with a FieldReader, which records the first field
 * out of range but does not check lengths, so a payload must have passed ParseFrame first.
 * Encoders and readers must keep the same field order, as nothing on the wire names a field.
 */
#include "protocol/Protocol.h"

#include <algorithm>
#include <cstdint>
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

// A type needs a row here to travel at all: ParseFrame refuses one without as unknown, and Name
// has no text for it. The lookups return the first match, so a type has one row.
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
    {Type::kSubscribe, "Subscribe", Direction::kRequest, 0},
    {Type::kRestore, "Restore", Direction::kRequest, kRestoreSize},
    {Type::kEndServer, "EndServer", Direction::kRequest, 0},
    {Type::kHelloReply, "HelloReply", Direction::kReply, 2},
    {Type::kOk, "Ok", Direction::kReply, 0},
    {Type::kError, "Error", Direction::kReply, 4},
    {Type::kMaxChannels, "MaxChannels", Direction::kReply, 4},
    {Type::kIrCode, "IrCode", Direction::kReply, kIrPacketSize},
    {Type::kNoIrCode, "NoIrCode", Direction::kReply, 0},
    {Type::kStatus, "Status", Direction::kReply, kStatusSize},
    {Type::kUpdate, "Update", Direction::kReply, kUpdateSize},
    {Type::kRestored, "Restored", Direction::kReply, kRestoredSize},
};

void PutFlag(std::vector<uint8_t>& out, bool value) { out.push_back(value ? 1 : 0); }

// The text cut to size - 1 bytes, then NUL bytes to fill size.
void PutPaddedText(std::vector<uint8_t>& out, std::string_view text, size_t size) {
  // One byte is held back so that a NUL always ends the text: with size 108, a text of 200 bytes
  // keeps 107 and gets one NUL, one of 5 bytes gets 103. size must be at least 1.
  const std::string_view kept = text.substr(0, size - 1);
  out.insert(out.end(), kept.begin(), kept.end());
  out.insert(out.end(), size - kept.size(), 0);
}

// What a value outside lowest..highest is, for a fault's text.
std::string RangeText(int64_t lowest, int64_t highest) {
  // The range 0..0 gives " is not 0", 1..UINT32_MAX gives " is below 1", as no 32-bit field can
  // exceed that top, and 0..512 gives " is outside 0..512".
  if (lowest == highest) {
    return " is not " + std::to_string(lowest);
  }
  if (highest == UINT32_MAX) {
    return " is below " + std::to_string(lowest);
  }
  return " is outside " + std::to_string(lowest) + ".." + std::to_string(highest);
}

// Takes the fields of a payload one after the other, each Get* the mirror of a Put*, and checks
// each against its range: the first field outside it is kept as the fault.
class FieldReader {
 public:
  // Only a view is kept, so the payload must outlive the reader.
  explicit FieldReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Takes int64_t so that signed and unsigned 32-bit fields compare without wrapping. A value out
  // of range is still returned and reading goes on, so results count only once fault() is found
  // empty.
  int64_t In(const char* name, int64_t value, int64_t lowest, int64_t highest) {
    if (value < lowest || value > highest) {
      Fault(std::string(name) + ' ' + std::to_string(value) + RangeText(lowest, highest));
    }
    return value;
  }
  // A flag is 0 or 1; highest 0 where the flag cannot be set.
  bool Flag(const char* name, int64_t highest = 1) { return In(name, Byte(), 0, highest) != 0; }
  uint8_t Byte() { return Bytes(1)[0]; }
  uint16_t U16(const char* name, int64_t lowest, int64_t highest) {
    return static_cast<uint16_t>(In(name, GetU16(Bytes(2), 0), lowest, highest));
  }
  uint32_t U32(const char* name, int64_t lowest = 0, int64_t highest = UINT32_MAX) {
    return static_cast<uint32_t>(In(name, GetU32(Bytes(4), 0), lowest, highest));
  }
  int32_t I32(const char* name, int64_t lowest, int64_t highest) {
    return static_cast<int32_t>(In(name, GetI32(Bytes(4), 0), lowest, highest));
  }
  // Every field is taken through here, so the order of the calls is the payload's layout. Nothing
  // checks that count bytes remain.
  std::span<const uint8_t> Bytes(size_t count) {
    const std::span<const uint8_t> field = bytes_.subspan(offset_, count);
    offset_ += count;
    return field;
  }
  // The text up to the first NUL of a field of size bytes, NUL bytes alone after it.
  std::string PaddedText(const char* name, size_t size) {
    const std::span<const uint8_t> field = Bytes(size);
    const auto end = std::find(field.begin(), field.end(), 0);
    // The bytes a b 0 0 read as "ab", while a b 0 c and a b c d are faults.
    if (end == field.end() ||
        std::any_of(end, field.end(), [](uint8_t byte) { return byte != 0; })) {
      Fault(std::string(name) + " is not text followed by NUL bytes");
    }
    return {field.begin(), end};
  }
  // The first fault found is the one told.
  void Fault(const std::string& fault) {
    if (fault_.empty()) {
      fault_ = fault;
    }
  }
  const std::string& fault() const { return fault_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
  std::string fault_;
};

// The kinds are the two the protocol knows; 0 where the kind has none of the fields below it.
template <typename Kind>
Kind KindIn(FieldReader& in, const char* name) {
  // A kind of 2 records a fault and is cast all the same; Checked later drops the whole result.
  return static_cast<Kind>(in.In(name, in.Byte(), 0, 1));
}

// The fields an OLA output fills; all 0 for the simulated device.
OutputStatus DecodeOutput(FieldReader& in) {
  OutputStatus output;
  output.kind = KindIn<OutputKind>(in, "output.kind");
  const bool ola = output.kind == OutputKind::kOla;
  output.connected = in.Flag("output.ola_connected", ola ? 1 : 0);
  // Without OLA the highest value is 0, so a universe of 5 from a simulated output is told as
  // "output.universe 5 is not 0". The kind has to be read first for this.
  const int64_t most = ola ? UINT32_MAX : 0;
  output.universe = in.U32("output.universe", 0, most);
  output.connections = in.U32("output.connections", 0, most);
  output.frames_sent = in.U32("output.frames_sent", 0, most);
  return output;
}

// The fields an lircd input fills, its socket never empty; all 0 for QueueIr alone.
InputStatus DecodeInput(FieldReader& in) {
  InputStatus input;
  input.kind = KindIn<InputKind>(in, "input.kind");
  const bool lirc = input.kind == InputKind::kLirc;
  input.connected = in.Flag("input.lirc_connected", lirc ? 1 : 0);
  const int64_t most = lirc ? UINT32_MAX : 0;
  input.connections = in.U32("input.connections", 0, most);
  input.codes_received = in.U32("input.codes_received", 0, most);
  input.lines_skipped = in.U32("input.lines_skipped", 0, most);
  input.socket = in.PaddedText("input.socket", kStatusSocketSize);
  // Equal in just the two bad cases: lircd with an empty socket, and no lircd with a socket set.
  if (lirc == input.socket.empty()) {
    in.Fault(lirc ? "input.socket is empty for lircd" : "input.socket is set without lircd");
  }
  return input;
}

// Reads the fields in the order EncodeStatus puts them, so the layout is written down once.
Status ReadStatus(FieldReader& in) {
  Status status;
  status.started = in.Flag("started");
  status.boot_block = in.Flag("boot_block");
  status.channel_count = in.U16("channel_count", 0, kChannelCount);
  status.max_channels = in.U16("max_channels", 1, kChannelCount);
  status.ir_queued = in.U32("ir_queued", 0, kIrQueueLimit);
  // Levels need no range check, since every byte value is a level.
  const std::span<const uint8_t> levels = in.Bytes(kChannelCount);
  std::copy(levels.begin(), levels.end(), status.levels.begin());
  status.output = DecodeOutput(in);
  status.input = DecodeInput(in);
  status.socket_from_systemd = in.Flag("socket.from_systemd");
  // Travels as the last byte, apart from the other output fields, so it is read here and not in
  // DecodeOutput; its range depends on the kind decoded there.
  status.output.sending = in.Flag("output.sending", status.output.kind == OutputKind::kOla ? 1 : 0);
  return status;
}

// Reads the fields in the order EncodeRestore puts them.
Session ReadSession(FieldReader& in) {
  Session session;
  session.power = static_cast<Session::Power>(in.In("power", in.Byte(), 0, 2));
  session.channel_count = in.U16("channel_count", 0, kChannelCount);
  const std::span<const uint8_t> set = in.Bytes(kChannelCount / 8);
  const std::span<const uint8_t> levels = in.Bytes(kChannelCount);
  for (size_t i = 0; i < levels.size(); ++i) {
    // Channel 10 has index 9, so its bit is bit 1 of byte 1. The shift binds tighter than the
    // mask.
    if ((set[i / 8] >> (i % 8) & 1) != 0) {
      session.levels[i] = levels[i];
    } else if (levels[i] != 0) {
      // A stray level is refused and not ignored. A channel set to 0 is another case: its bit is
      // set, and it keeps a level of 0 where an unset one has none.
      in.Fault("the level of channel " + std::to_string(i + 1) + ", which was not set, is " +
               std::to_string(levels[i]));
    }
  }
  return session;
}

// Passes the decoded value on only when the reader met no fault. Callers do the reading in the
// argument list, so it is finished before the fault is looked at here. fault is written on failure
// only.
template <typename Decoded>
std::optional<Decoded> Checked(const Decoded& decoded, const FieldReader& in, std::string& fault) {
  if (!in.fault().empty()) {
    fault = in.fault();
    return std::nullopt;
  }
  return decoded;
}

}  // namespace

std::optional<size_t> PayloadSize(Type type, Direction direction) {
  for (const TypeInfo& info : kTypes) {
    // Both must match: kStatus asked for as a request gives nothing, though the type exists.
    if (info.type == type && info.direction == direction) {
      return info.payload_size;
    }
  }
  return std::nullopt;
}

// Derived from the table, so it grows with a larger row. An Update has 664 payload bytes, which
// puts the limit for replies at 668 or more with the header.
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
  // The cast above accepts any 16-bit number; this lookup is what limits it to the types of this
  // direction.
  const std::optional<size_t> expected = PayloadSize(type, direction);
  if (!expected) {
    return {Outcome::kViolation, {}, 0, ErrorCode::kUnknownType};
  }
  // Compared before the payload is awaited, so a header claiming 65535 bytes is refused at once
  // and does not keep the caller waiting for them.
  if (size != *expected) {
    return {Outcome::kViolation, {}, 0, ErrorCode::kBadSize};
  }
  if (bytes.size() < kHeaderSize + size) {
    return {Outcome::kIncomplete, {}};
  }
  const auto payload = bytes.subspan(kHeaderSize, size);
  // The payload is copied out, so the caller may drop the input bytes. For a Hello, consumed is 4
  // + 2 = 6.
  return {Outcome::kComplete, {type, {payload.begin(), payload.end()}}, kHeaderSize + size};
}

// A Hello for version 1 becomes the bytes 01 00 02 00 01 00: type, payload size, version. The size
// field has 16 bits, so the payload must not exceed 65535 bytes. Its size is not compared with the
// table here; the receiver's ParseFrame does that.
std::vector<uint8_t> Encode(const Frame& frame) {
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + frame.payload.size());
  PutU16(out, static_cast<uint16_t>(frame.type));
  PutU16(out, static_cast<uint16_t>(frame.payload.size()));
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

// Each value takes 4 bytes, so SetData's 8 need two values, and no values make a frame of the
// header alone.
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

// The low half goes first: 0x12345678 is written as 78 56 34 12.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
  PutU16(out, static_cast<uint16_t>(value));
  PutU16(out, static_cast<uint16_t>(value >> 16));
}

// Negative values travel in two's complement, -1 as four ff bytes, and GetI32 casts them back.
void PutI32(std::vector<uint8_t>& out, int32_t value) { PutU32(out, static_cast<uint32_t>(value)); }

// The bytes 2c 01 give 44 + 256 = 300. Both offset and offset + 1 must lie inside bytes.
uint16_t GetU16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t GetU32(std::span<const uint8_t> bytes, size_t offset) {
  // The upper half is widened before the shift; left as a promoted int, a half of 0x8000 or more
  // would be shifted into the sign bit.
  return GetU16(bytes, offset) | static_cast<uint32_t>(GetU16(bytes, offset + 2)) << 16;
}

int32_t GetI32(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<int32_t>(GetU32(bytes, offset));
}

Frame MakeHello(uint16_t version) {
  Frame hello{Type::kHello, {}};
  PutU16(hello.payload, version);
  return hello;
}

Frame MakeHelloReply(uint16_t version) {
  Frame reply{Type::kHelloReply, {}};
  PutU16(reply.payload, version);
  return reply;
}

// Meant for a frame already known to be an Error of the right size, since the payload is read
// unchecked.
ErrorCode ErrorCodeOf(const Frame& error) {
  return static_cast<ErrorCode>(GetU16(error.payload, 0));
}

// The request type is a plain number, so one that matches no Type can be reported too. The code
// goes first, where ErrorCodeOf reads it.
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
    case ErrorCode::kTooManyClients:
      return "the server serves as many clients as it can";
  }
  // Reached by a number cast to ErrorCode that matches none of the cases.
  return "unknown error";
}

// The order mirrors ReadStatus, and the bytes must add up to kStatusSize, 660, or the receiver's
// ParseFrame refuses the frame. A new field means changing all three. Values are written without
// range checks; the decoder makes those.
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

std::optional<Status> DecodeStatus(std::span<const uint8_t> payload, std::string& fault) {
  FieldReader in(payload);
  return Checked(ReadStatus(in), in, fault);
}

Frame EncodeUpdate(const Update& update) {
  Frame frame{Type::kUpdate, {}};
  PutU32(frame.payload, update.changes);
  const Frame status = EncodeStatus(update.status);
  // Only the status's payload is appended, without a header of its own: 4 + 660 = 664 bytes.
  frame.payload.insert(frame.payload.end(), status.payload.begin(), status.payload.end());
  return frame;
}

std::optional<Update> DecodeUpdate(std::span<const uint8_t> payload, std::string& fault) {
  FieldReader in(payload);
  Update update;
  // Read before the status, which goes on from the same reader at offset 4. A count of 0 is a
  // fault.
  update.changes = in.U32("changes", 1);
  update.status = ReadStatus(in);
  return Checked(update, in, fault);
}

// A Stop or a level of 0 counts as something asked, so a session holding just one of these is not
// empty.
bool Session::empty() const {
  return power == Power::kUnasked && channel_count == 0 && levels_set() == 0;
}

size_t Session::levels_set() const {
  return static_cast<size_t>(
      std::count_if(levels.begin(), levels.end(),
                    [](const std::optional<uint8_t>& level) { return level.has_value(); }));
}

Frame EncodeRestore(const Session& session) {
  Frame frame{Type::kRestore, {}};
  std::vector<uint8_t>& out = frame.payload;
  out.push_back(static_cast<uint8_t>(session.power));
  PutU16(out, session.channel_count);
  // Both arrays start zeroed, so a channel never set keeps a clear bit and a level of 0, as
  // ReadSession demands.
  std::array<uint8_t, kChannelCount / 8> set{};
  std::array<uint8_t, kChannelCount> levels{};
  for (size_t i = 0; i < session.levels.size(); ++i) {
    if (session.levels[i]) {
      // Channel 512 has index 511 and so sets bit 7 of byte 63, the last of the mask.
      set[i / 8] = static_cast<uint8_t>(set[i / 8] | 1U << (i % 8));
      levels[i] = *session.levels[i];
    }
  }
  out.insert(out.end(), set.begin(), set.end());
  out.insert(out.end(), levels.begin(), levels.end());
  return frame;
}

std::optional<Session> DecodeRestore(std::span<const uint8_t> payload, std::string& fault) {
  FieldReader in(payload);
  return Checked(ReadSession(in), in, fault);
}

// Both values must be at least 1, or CheckReply on the other side calls the reply faulty.
Frame EncodeRestored(const Restored& restored) {
  Frame frame{Type::kRestored, {}};
  PutU32(frame.payload, restored.restores);
  PutU32(frame.payload, restored.client);
  return frame;
}

CheckedReply CheckReply(const Frame& reply) {
  FieldReader in(reply.payload);
  CheckedReply checked;
  switch (reply.type) {
    case Type::kHelloReply:
      // Any version from 1 to 3 passes; whether it is the one asked for is left to IsHelloReply.
      in.U16("version", kFirstVersion, kVersion);
      break;
    case Type::kError:
      // Only the code is checked; the request type after it is not read.
      in.U16("error code", static_cast<uint16_t>(ErrorCode::kUnknownType),
             static_cast<uint16_t>(ErrorCode::kTooManyClients));
      break;
    case Type::kMaxChannels:
      in.I32("max channels", 1, kChannelCount);
      break;
    case Type::kStatus:
      // DecodeStatus and DecodeUpdate use a reader of their own and write straight to
      // checked.fault, so in stays unread for these two types.
      checked.status = DecodeStatus(reply.payload, checked.fault);
      break;
    case Type::kUpdate:
      if (const std::optional<Update> update = DecodeUpdate(reply.payload, checked.fault)) {
        checked.status = update->status;
        checked.changes = update->changes;
      }
      break;
    case Type::kRestored:
      // Braces evaluate left to right, which keeps restores ahead of client as on the wire. The
      // values are stored even when one is out of range, so fault must be looked at first.
      checked.restored = Restored{in.U32("restores", 1), in.U32("client", 1)};
      break;
    // The remaining types have no ranges to check: Ok and NoIrCode are empty, and an IrCode's
    // bytes pass as they are.
    default:
      break;
  }
  if (checked.fault.empty()) {
    checked.fault = in.fault();
  }
  if (!checked.fault.empty()) {
    // Name cannot give nullptr here, as only types with a row in the table reach a fault.
    checked.fault = std::string(Name(reply.type)) + " reply: " + checked.fault;
  }
  return checked;
}

}  // namespace protocol
