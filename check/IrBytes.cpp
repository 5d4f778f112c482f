/*
 * Spreads eight single bytes over one array, 65 positions apart, and finds what was written by
 * comparing values. Damage() and Unwritten() compare with the constructor's two fill values, the
 * SinceSeal methods with the copy that Seal() took. A write that stores the value already there
 * therefore goes unseen.
 */
#include "check/IrBytes.h"

#include <deque>

namespace check {

GuardedBytes::GuardedBytes() {
  memory_.fill(kGuardByte);
  for (size_t i = 0; i < 8; ++i) {
    // Byte 1 lies at 32 and byte 2 at 97 (65 + 32), with 64 guard bytes between them.
    memory_[PositionOf(i)] = kUnwritten;
  }
  // Until Seal() is called, changes are counted from this fresh fill.
  sealed_ = memory_;
}

GuardedBytes& GuardedBytes::Kept() {
  // Never freed: a late write may come at any time until the process ends.
  static auto* const kKept = new std::deque<GuardedBytes>();
  // A deque growing at its end leaves its elements where they are, so addresses handed out earlier
  // stay valid.
  return kKept->emplace_back();
}

std::array<uint8_t*, 8> GuardedBytes::Addresses() {
  std::array<uint8_t*, 8> addresses{};
  for (size_t i = 0; i < addresses.size(); ++i) {
    addresses[i] = &memory_[PositionOf(i)];
  }
  return addresses;
}

device::IrPacket GuardedBytes::Packet() const {
  device::IrPacket packet{};
  for (size_t i = 0; i < packet.size(); ++i) {
    packet[i] = memory_[PositionOf(i)];
  }
  return packet;
}

std::vector<int> GuardedBytes::Unwritten() const {
  std::vector<int> numbers;
  for (size_t i = 0; i < 8; ++i) {
    if (memory_[PositionOf(i)] == kUnwritten) {
      numbers.push_back(static_cast<int>(i + 1));
    }
  }
  return numbers;
}

std::string GuardedBytes::Damage() const {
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

int GuardedBytes::DamagedCount() const {
  int count = 0;
  for (size_t i = 0; i < memory_.size(); ++i) {
    // The remainder is 32 only at the eight bytes themselves: 32, 97 and so on to 487.
    count += (i % kBlock != kGuard && memory_[i] != kGuardByte) ? 1 : 0;
  }
  return count;
}

void GuardedBytes::Seal() { sealed_ = memory_; }

std::vector<int> GuardedBytes::BytesChangedSinceSeal() const {
  std::vector<int> numbers;
  for (size_t i = 0; i < 8; ++i) {
    if (memory_[PositionOf(i)] != sealed_[PositionOf(i)]) {
      numbers.push_back(static_cast<int>(i + 1));
    }
  }
  return numbers;
}

bool GuardedBytes::GuardsChangedSinceSeal() const {
  for (size_t i = 0; i < memory_.size(); ++i) {
    if (i % kBlock != kGuard && memory_[i] != sealed_[i]) {
      return true;
    }
  }
  return false;
}

// The offsets from the block's byte of its written guard bytes, runs joined: "+1 to +7".
std::string GuardedBytes::WrittenAround(size_t block) const {
  std::string text;
  const auto offset = [](size_t position) {
    const auto value = static_cast<long>(position) - static_cast<long>(kGuard);
    return (value > 0 ? "+" : "") + std::to_string(value);
  };
  const auto written = [this, block](size_t position) {
    // The block's own byte counts as not written, so no run joins across it: positions 31 and 33
    // give "-1, +1".
    return position != kGuard && memory_[block * kBlock + position] != kGuardByte;
  };
  size_t position = 0;
  while (position < kBlock) {
    if (!written(position)) {
      ++position;
      continue;
    }
    // Positions 33 to 39 make one run, "+1 to +7".
    size_t last = position;
    while (last + 1 < kBlock && written(last + 1)) {
      ++last;
    }
    text += (text.empty() ? "" : ", ") + offset(position) +
            (last > position ? " to " + offset(last) : "");
    position = last + 1;
  }
  return text;
}

std::string ByteNumbersText(const std::vector<int>& numbers) {
  // Expects ascending numbers without duplicates: 3, 4, 5 gives 5 - 3 + 1 = 3, the size, so "3 to
  // 5". The size test comes first because back() and front() need a vector that is not empty.
  if (numbers.size() > 2 &&
      numbers.back() - numbers.front() + 1 == static_cast<int>(numbers.size())) {
    return std::to_string(numbers.front()) + " to " + std::to_string(numbers.back());
  }
  std::string text;
  for (size_t i = 0; i < numbers.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
  }
  return text;
}

}  // namespace check
