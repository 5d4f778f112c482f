// GetIrCode's eight bytes as a check hands them out: each in a block of its own between guard
// bytes, so that a write beside it shows, and filled with a byte of the check's own, so that a
// byte left unwritten shows too. A copy taken when the call returns shows a write that comes
// later.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "device/IrPacket.h"

namespace check {

class GuardedBytes {
 public:
  // More than the seven bytes past the first address that an array of eight would take.
  static constexpr size_t kGuard = 32;
  static constexpr size_t kBlock = 2 * kGuard + 1;
  static constexpr uint8_t kGuardByte = 0xa5;
  static constexpr uint8_t kUnwritten = 0x5a;

  GuardedBytes();

  // A block that lives as long as the process, so that a library that writes a packet after its
  // call has returned writes into memory the check owns and can look at, never into a stack
  // that has since been used again.
  static GuardedBytes& Kept();

  std::array<uint8_t*, 8> Addresses();
  device::IrPacket Packet() const;
  // The numbers (1 to 8) of the bytes that still hold the check's fill.
  std::vector<int> Unwritten() const;

  // The guard bytes written, as "byte 1's address +1 to +7"; empty when none was.
  std::string Damage() const;
  // How many guard bytes were written in all.
  int DamagedCount() const;

  // Keeps a copy of every byte, as the call left them.
  void Seal();
  // The numbers (1 to 8) of the bytes, and whether any guard byte, changed since Seal().
  std::vector<int> BytesChangedSinceSeal() const;
  bool GuardsChangedSinceSeal() const;

 private:
  static constexpr size_t kSize = 8 * kBlock;
  static size_t PositionOf(size_t byte) { return byte * kBlock + kGuard; }
  std::string WrittenAround(size_t block) const;

  std::array<uint8_t, kSize> memory_{};
  std::array<uint8_t, kSize> sealed_{};
};

// "1 to 8", "6", "2, 5 and 7": byte numbers as a person reads them.
std::string ByteNumbersText(const std::vector<int>& numbers);

}  // namespace check
