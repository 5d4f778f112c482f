// The messages between the device library and the device server, and the strict frame parser
// that both sides use. docs/protocol.md describes the wire format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "device/IrPacket.h"

namespace protocol {

// The protocol's versions: every server speaks the first; the second adds Subscribe and Update,
// the third Restore and the Restored notice. A client greets with the version it needs, and a
// server that speaks it answers with it.
inline constexpr uint16_t kFirstVersion = 1;
inline constexpr uint16_t kSubscribeVersion = 2;
inline constexpr uint16_t kRestoreVersion = 3;
inline constexpr uint16_t kVersion = kRestoreVersion;
inline constexpr size_t kHeaderSize = 4;
inline constexpr int32_t kChannelCount = 512;
inline constexpr size_t kIrPacketSize = std::tuple_size_v<device::IrPacket>;
// Room for a Unix socket's path in a status, its terminating NUL included.
inline constexpr size_t kStatusSocketSize = 108;
// started, boot block, channel count, max channels, queued IR packets, every level, then the
// output: its kind, connected, universe, connections made, frames sent; then the input: its
// kind, connected, connections made, codes received, lines skipped, socket; then where the
// listening socket came from; then whether the output has a send under way.
inline constexpr size_t kStatusSize = 1 + 1 + 2 + 2 + 4 + kChannelCount + 1 + 1 + 4 + 4 + 4 + 1 +
                                      1 + 4 + 4 + 4 + kStatusSocketSize + 1 + 1;
// The changes an update stands for, then the status after them.
inline constexpr size_t kUpdateSize = 4 + kStatusSize;
// What a client asked of the device: how it last asked for the power, the count, then a bit for
// each channel whose level it set, channel 1 in the lowest bit of the first byte, then the level
// of every channel, 0 for one it never set.
inline constexpr size_t kRestoreSize = 1 + 2 + kChannelCount / 8 + kChannelCount;
// The sessions restored since the server started, then the client that restored the last.
inline constexpr size_t kRestoredSize = 4 + 4;
// The ranges of a channel (and a channel count) and of a level, as the server takes them.
inline bool IsChannel(int32_t value) { return value >= 1 && value <= kChannelCount; }
inline bool IsLevel(int32_t value) { return value >= 0 && value <= 255; }
// The most IR packets the server holds for GetIrCode.
inline constexpr uint32_t kIrQueueLimit = 1024;
// The most clients a server serves at once; one more is told so (Error TooManyClients).
inline constexpr size_t kClientLimit = 256;

enum class Type : uint16_t {
  kHello = 0x01,
  kStart = 0x02,
  kStop = 0x03,
  kSetChannelCount = 0x04,
  kSetData = 0x05,
  kSetAllData = 0x06,
  kPing = 0x07,
  kEnterBootBlock = 0x08,
  kGetMaxChannels = 0x09,
  kGetIrCode = 0x0a,
  kQueueIr = 0x0b,
  kGetStatus = 0x0c,
  kSubscribe = 0x0d,
  kRestore = 0x0e,
  // Asks the server to end, as Ctrl+C would: what `device-server stop` and the Windows installer
  // send.
  kEndServer = 0x0f,

  kHelloReply = 0x81,
  kOk = 0x82,
  kError = 0x83,
  kMaxChannels = 0x84,
  kIrCode = 0x85,
  kNoIrCode = 0x86,
  kStatus = 0x87,
  kUpdate = 0x88,
  kRestored = 0x89,
};

enum class ErrorCode : uint16_t {
  kUnknownType = 1,
  kBadSize = 2,
  kBadVersion = 3,
  kHelloExpected = 4,
  kOutOfRange = 5,
  kQueueFull = 6,
  kTooManyClients = 7,
};

// Which way a frame travels: a type is valid in one direction only.
enum class Direction { kRequest, kReply };

struct Frame {
  Type type;
  std::vector<uint8_t> payload;
};

enum class Outcome { kIncomplete, kComplete, kViolation };

struct Parsed {
  Outcome outcome;
  // With kComplete: the frame and how many bytes it took from the front of the input.
  Frame frame;
  size_t consumed = 0;
  // With kViolation: why the input can never become a valid frame.
  ErrorCode error = ErrorCode::kUnknownType;
};

// The exact payload size of a type travelling in the given direction, or nothing when the type
// does not travel that way.
std::optional<size_t> PayloadSize(Type type, Direction direction);

// The largest frame that can travel in the given direction.
size_t MaxFrameSize(Direction direction);

// Reads at most one frame from the front of bytes and never looks past their end. A header with
// an unknown type or a wrong size is a violation as soon as it arrives, before its payload.
Parsed ParseFrame(std::span<const uint8_t> bytes, Direction direction);

std::vector<uint8_t> Encode(const Frame& frame);

// A frame whose payload is the given 32-bit values, in order.
Frame FrameOf(Type type, std::initializer_list<int32_t> values = {});

// Little-endian fields, the only integer layout on the wire.
void PutU16(std::vector<uint8_t>& out, uint16_t value);
void PutU32(std::vector<uint8_t>& out, uint32_t value);
void PutI32(std::vector<uint8_t>& out, int32_t value);
uint16_t GetU16(std::span<const uint8_t> bytes, size_t offset);
uint32_t GetU32(std::span<const uint8_t> bytes, size_t offset);
int32_t GetI32(std::span<const uint8_t> bytes, size_t offset);

Frame MakeHello(uint16_t version = kFirstVersion);
// The server's answer to a greeting in version.
Frame MakeHelloReply(uint16_t version);
Frame MakeError(ErrorCode code, uint16_t request_type);

const char* Describe(ErrorCode code);
// The code an Error reply carries.
ErrorCode ErrorCodeOf(const Frame& error);
// The message type's name as docs/protocol.md spells it, or nullptr for an unknown type.
const char* Name(Type type);

// Where the levels go: nowhere beyond the server, or to a universe of a DMX daemon.
enum class OutputKind : uint8_t { kSimulated = 0, kOla = 1 };

struct OutputStatus {
  OutputKind kind = OutputKind::kSimulated;
  bool connected = false;
  uint32_t universe = 0;
  uint32_t connections = 0;
  uint32_t frames_sent = 0;
  // Set while a frame is on its way to olad and not yet in frames_sent: once it is clear after a
  // stop, frames_sent is final until the next start.
  bool sending = false;

  friend bool operator==(const OutputStatus&, const OutputStatus&) = default;
};

// Where IR packets come from besides QueueIr: nowhere else, or LIRC's daemon.
enum class InputKind : uint8_t { kSimulated = 0, kLirc = 1 };

struct InputStatus {
  InputKind kind = InputKind::kSimulated;
  bool connected = false;
  uint32_t connections = 0;
  // Lines that carried a code, a held button's repeats among them whether queued or not.
  uint32_t codes_received = 0;
  // Every other line: replies, notices, malformed and over-long lines.
  uint32_t lines_skipped = 0;
  // At most kStatusSocketSize - 1 bytes travel.
  std::string socket;

  friend bool operator==(const InputStatus&, const InputStatus&) = default;
};

struct Status {
  bool started = false;
  bool boot_block = false;
  uint16_t channel_count = 0;
  uint16_t max_channels = kChannelCount;
  uint32_t ir_queued = 0;
  std::array<uint8_t, kChannelCount> levels{};
  OutputStatus output{};
  InputStatus input{};
  // True when systemd created the listening socket and passed it in (socket activation).
  bool socket_from_systemd = false;

  friend bool operator==(const Status&, const Status&) = default;
};

Frame EncodeStatus(const Status& status);
// The status in a kStatus frame's payload, which ParseFrame has already checked for size;
// nothing when a field is outside its documented range, with fault naming the first such field
// ("channel_count 9000 is outside 0..512").
std::optional<Status> DecodeStatus(std::span<const uint8_t> payload, std::string& fault);

// What a subscriber is told: the status after one or more changes, and how many changes it
// stands for, so that a change undone before the update was sent still shows.
struct Update {
  uint32_t changes = 1;
  Status status;

  friend bool operator==(const Update&, const Update&) = default;
};

Frame EncodeUpdate(const Update& update);
// As DecodeStatus, for a kUpdate frame's payload; changes is at least 1.
std::optional<Update> DecodeUpdate(std::span<const uint8_t> payload, std::string& fault);

// What one client asked of the device, kept by the client so that a server that lost it (one
// restarted, or one that came up after the requests) takes it again in one Restore.
struct Session {
  // The last of Start and Stop the client asked for, if any.
  enum class Power : uint8_t { kUnasked = 0, kStarted = 1, kStopped = 2 };

  Power power = Power::kUnasked;
  // 0 until the client set a count.
  uint16_t channel_count = 0;
  // The level of each channel the client set, channel 1 first.
  std::array<std::optional<uint8_t>, kChannelCount> levels{};

  // Nothing asked: there is nothing to restore.
  bool empty() const;
  // How many channels have a level set.
  size_t levels_set() const;

  friend bool operator==(const Session&, const Session&) = default;
};

Frame EncodeRestore(const Session& session);
// The session in a kRestore frame's payload, which ParseFrame has checked for size; nothing when
// a field is outside its range (a power beyond 2, a count beyond 512, a level for a channel
// that was not set), with fault naming the first such field.
std::optional<Session> DecodeRestore(std::span<const uint8_t> payload, std::string& fault);

// What a subscriber of version 3 is told before the update that follows a restore.
struct Restored {
  // At least 1: more than the last notice when several were folded into one.
  uint32_t restores = 1;
  // The client that restored its session last, numbered as the server's log numbers clients.
  uint32_t client = 1;

  friend bool operator==(const Restored&, const Restored&) = default;
};

Frame EncodeRestored(const Restored& restored);

// A reply frame, which ParseFrame has checked for size, checked against every field's documented
// range, with the device's state it carries decoded once.
struct CheckedReply {
  // Why it cannot be what the server sent ("Status reply: channel_count 9000 is outside
  // 0..512"); empty when every field is in range.
  std::string fault;
  // A Status's or an Update's state, and for an Update the changes it stands for.
  std::optional<Status> status;
  uint32_t changes = 0;
  // A Restored notice's values.
  std::optional<Restored> restored;
};
CheckedReply CheckReply(const Frame& reply);

}  // namespace protocol
