// How the checks write times, bytes and packets in their evidence and output.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "device/IrPacket.h"

namespace check {

using Milliseconds = std::chrono::duration<double, std::milli>;

// The steady clock's own duration, for deadlines.
inline std::chrono::steady_clock::duration ToDuration(Milliseconds time) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(time);
}

// "0.004 ms", "12.5 ms", "310 ms": three figures at most, up to the microsecond.
std::string MillisecondsText(Milliseconds time);
// "3 s", "0.5 s".
std::string SecondsText(Milliseconds time);
// "256 MiB", "0.5 MiB": three figures at most.
std::string MebibytesText(uint64_t bytes);
// "0.25", "1", "1.02e+03": three figures at most.
std::string NumberText(double value);
// "0x80".
std::string ByteText(uint8_t byte);
// "00010aff": two lower-case hexadecimal digits a byte, as lircd and sha256sum write them.
std::string HexText(std::span<const uint8_t> bytes);
// "0 1 10 15 16 127 200 255  00010a0f107fc8ff": decimal, then the hexadecimal code as lircd
// writes it.
std::string PacketText(const device::IrPacket& packet);

}  // namespace check
