// GetIrCode's eight addresses: the library must write through those alone. Each byte sits in a
// block of its own between guard bytes, so that a write beside it shows.
#include <array>

#include "check/Checks.h"

namespace check {
namespace {

// More than the seven bytes past the first address that an array of eight would take.
constexpr size_t kGuard = 32;
constexpr size_t kBlock = 2 * kGuard + 1;
constexpr uint8_t kGuardByte = 0xa5;
constexpr uint8_t kUnwritten = 0x5a;
// A packet already waiting shows in the first calls; each is shown once, so no more are taken.
constexpr int kPolls = 5;

class GuardedBytes {
 public:
  GuardedBytes() {
    memory_.fill(kGuardByte);
    for (size_t i = 0; i < 8; ++i) {
      *Byte(i) = kUnwritten;
    }
  }

  uint8_t* Byte(size_t index) { return &memory_[index * kBlock + kGuard]; }

  std::array<uint8_t*, 8> Addresses() {
    std::array<uint8_t*, 8> addresses{};
    for (size_t i = 0; i < addresses.size(); ++i) {
      addresses[i] = Byte(i);
    }
    return addresses;
  }

  device::IrPacket Packet() {
    device::IrPacket packet{};
    for (size_t i = 0; i < packet.size(); ++i) {
      packet[i] = *Byte(i);
    }
    return packet;
  }

  bool AnyByteWritten() {
    for (size_t i = 0; i < 8; ++i) {
      if (*Byte(i) != kUnwritten) {
        return true;
      }
    }
    return false;
  }

  // The guard bytes written, as "byte 1's address +1 to +7"; empty when none was.
  std::string Damage() const {
    std::string damage;
    for (size_t block = 0; block < 8; ++block) {
      const std::string written = WrittenAround(block);
      if (!written.empty()) {
        damage += (damage.empty() ? "" : ", ") +
                  ("byte " + std::to_string(block + 1) + "'s address " + written);
      }
    }
    return damage;
  }

  // How many guard bytes were written in all.
  int DamagedCount() const {
    int count = 0;
    for (size_t i = 0; i < memory_.size(); ++i) {
      count += (i % kBlock != kGuard && memory_[i] != kGuardByte) ? 1 : 0;
    }
    return count;
  }

 private:
  // The offsets from the block's byte of its written guard bytes, runs joined: "+1 to +7".
  std::string WrittenAround(size_t block) const {
    std::string text;
    const auto offset = [](size_t position) {
      const auto value = static_cast<long>(position) - static_cast<long>(kGuard);
      return (value > 0 ? "+" : "") + std::to_string(value);
    };
    size_t position = 0;
    while (position < kBlock) {
      if (position == kGuard || memory_[block * kBlock + position] == kGuardByte) {
        ++position;
        continue;
      }
      size_t last = position;
      while (last + 1 < kBlock && last + 1 != kGuard &&
             memory_[block * kBlock + last + 1] != kGuardByte) {
        ++last;
      }
      text += (text.empty() ? "" : ", ") + offset(position) +
              (last > position ? " to " + offset(last) : "");
      position = last + 1;
    }
    return text;
  }

  std::array<uint8_t, 8 * kBlock> memory_{};
};

}  // namespace

Verdict CheckIrAddresses(ContractCalls& calls) {
  calls.StartDevice();
  calls.SetChannelCount(512);
  bool written_on_false = false;
  for (int poll = 1; poll <= kPolls; ++poll) {
    GuardedBytes bytes;
    const TruthCall truth = calls.GetIrCode(bytes.Addresses());
    const std::string damage = bytes.Damage();
    if (!damage.empty()) {
      calls.StopDevice();
      return {Result::kBroken, "wrote " + std::to_string(bytes.DamagedCount()) +
                                   " bytes outside the eight, at " + damage + " (returned " +
                                   ByteText(truth.raw) + ")"};
    }
    if (truth.raw != 0) {
      calls.StopDevice();
      return {Result::kHeld, "true, packet " + PacketText(bytes.Packet()) +
                                 ", written through the eight addresses only"};
    }
    written_on_false = written_on_false || bytes.AnyByteWritten();
  }
  calls.StopDevice();
  const std::string polls = "false in " + std::to_string(kPolls) + " calls, no packet waiting";
  if (written_on_false) {
    return {Result::kHeld, polls +
                               "; it wrote the eight bytes even so, which is allowed, as "
                               "they are ignored on false; nothing outside them"};
  }
  return {Result::kHeld, polls + "; nothing written around the eight addresses"};
}

}  // namespace check
