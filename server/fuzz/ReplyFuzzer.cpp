// libFuzzer target: arbitrary bytes from a server, split into arbitrary reads, through the reply
// reading that the library and the status, watch and ir commands share (protocol::Connection,
// with every range check), then through what they do with a reply it accepts: the library's
// values, the status text and watch's change lines. Whatever arrives, nothing is read out of
// bounds, and a status that was accepted encodes back to the very bytes that came.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "protocol/Connection.h"
#include "protocol/Protocol.h"
#include "protocol/SocketPath.h"
#include "server/StatusText.h"

namespace {

// A socket in a private folder, listening for the whole run; each input is one connection.
class Listener {
 public:
  Listener() {
    std::string folder = (std::filesystem::temp_directory_path() / "reply-fuzzer-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      std::abort();
    }
    folder_ = folder;
    path_ = folder + "/fuzz.sock";
    sockaddr_un address;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!protocol::FillAddress(path_, address) ||
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd_, 4) != 0) {
      std::abort();
    }
  }

  // Each run of the fuzzer leaves nothing behind in the temporary folder.
  ~Listener() {
    close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
};

// Traps on a status that the checks let through but is not what the encoder makes of it.
void UseStatus(const protocol::Status& status, std::span<const uint8_t> bytes,
               std::optional<protocol::Status>& last) {
  if (protocol::EncodeStatus(status).payload != std::vector<uint8_t>(bytes.begin(), bytes.end())) {
    __builtin_trap();
  }
  std::ostringstream text;
  server::PrintText(status, "fuzz.sock", text);
  if (last) {
    server::ChangeLines(*last, status);
  }
  last = status;
}

// What the library and the commands do with a reply that Receive accepted.
void Use(const protocol::Received& received, std::optional<protocol::Status>& last) {
  const protocol::Frame& reply = received.frame;
  switch (reply.type) {
    case protocol::Type::kHelloReply: {
      const uint16_t version = protocol::GetU16(reply.payload, 0);
      if (version < protocol::kFirstVersion || version > protocol::kVersion) {
        __builtin_trap();
      }
      break;
    }
    case protocol::Type::kRestored:
      if (!received.restored || received.restored->restores < 1 || received.restored->client < 1) {
        __builtin_trap();
      }
      break;
    case protocol::Type::kMaxChannels: {
      const int32_t channels = protocol::GetI32(reply.payload, 0);
      if (channels < 1 || channels > protocol::kChannelCount) {
        __builtin_trap();
      }
      break;
    }
    case protocol::Type::kError:
      protocol::Describe(protocol::ErrorCodeOf(reply));
      break;
    // The state the commands show, decoded once by Receive.
    case protocol::Type::kStatus:
      if (!received.status) {
        __builtin_trap();
      }
      UseStatus(*received.status, reply.payload, last);
      break;
    case protocol::Type::kUpdate:
      if (!received.status || received.changes < 1) {
        __builtin_trap();
      }
      UseStatus(*received.status, std::span(reply.payload).subspan(4), last);
      break;
    default:
      break;
  }
}

// Takes every whole reply that has arrived; false once the connection is broken.
bool ReceiveArrived(protocol::Connection& connection, std::optional<protocol::Status>& last) {
  while (true) {
    const protocol::Received received = connection.Receive(protocol::Clock::now());
    if (received.kind == protocol::Received::Kind::kTimeout) {
      return true;
    }
    if (received.kind == protocol::Received::Kind::kBroken) {
      return false;
    }
    Use(received, last);
  }
}

// Valid frames of the largest replies, for an input to write over: random bytes alone would
// seldom make a status whose every field but one is in range.
std::vector<uint8_t> SoundReplies() {
  protocol::Status status;
  status.input = {protocol::InputKind::kLirc, true, 1, 2, 3, "/run/lirc/lircd"};
  std::vector<uint8_t> bytes = protocol::Encode(protocol::EncodeStatus(status));
  const std::vector<uint8_t> update = protocol::Encode(protocol::EncodeUpdate({}));
  bytes.insert(bytes.end(), update.begin(), update.end());
  return bytes;
}

// The first byte chooses the reads' size, 1 to 128 bytes, and whether the rest is the stream
// itself or is written over sound replies from the offset its next two bytes give.
std::vector<uint8_t> StreamOf(std::span<const uint8_t> input) {
  if ((input[0] & 0x80) == 0 || input.size() < 3) {
    return {input.begin() + 1, input.end()};
  }
  std::vector<uint8_t> stream = SoundReplies();
  size_t at = (input[1] | size_t{input[2]} << 8) % stream.size();
  for (const uint8_t byte : input.subspan(3)) {
    stream[at] = byte;
    at = (at + 1) % stream.size();
  }
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Listener listener;
  if (size == 0) {
    return 0;
  }
  const std::span<const uint8_t> input(data, size);
  const size_t read_size = size_t{input[0]} % 128 + 1;
  const std::vector<uint8_t> stream = StreamOf(input);
  std::optional<protocol::Connection> connection = protocol::Connection::Open(listener.path());
  const int server = accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  if (!connection || server < 0) {
    std::abort();
  }
  std::optional<protocol::Status> last;
  bool open = true;
  for (size_t sent = 0; open && sent < stream.size();) {
    const size_t take = std::min(read_size, stream.size() - sent);
    if (write(server, stream.data() + sent, take) != static_cast<ssize_t>(take)) {
      std::abort();
    }
    sent += take;
    open = ReceiveArrived(*connection, last);
  }
  close(server);
  if (open) {
    ReceiveArrived(*connection, last);
  }
  return 0;
}
