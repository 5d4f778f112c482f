#include "check/Text.h"

#include <array>
#include <cstdio>

namespace check {
namespace {

template <typename... Values>
std::string Printed(const char* format, Values... values) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), format, values...);
  return text.data();
}

}  // namespace

std::string MillisecondsText(Milliseconds time) {
  const double value = time.count();
  if (value < 0.001) {
    return "<0.001 ms";
  }
  const char* format = value < 1     ? "%.3f ms"
                       : value < 10  ? "%.2f ms"
                       : value < 100 ? "%.1f ms"
                                     : "%.0f ms";
  return Printed(format, value);
}

std::string SecondsText(Milliseconds time) {
  return Printed("%g s", std::chrono::duration<double>(time).count());
}

std::string NumberText(double value) { return Printed("%.3g", value); }

std::string MebibytesText(uint64_t bytes) {
  return NumberText(static_cast<double>(bytes) / (1024.0 * 1024.0)) + " MiB";
}

std::string ByteText(uint8_t byte) { return Printed("0x%02x", static_cast<unsigned>(byte)); }

std::string HexText(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    text += Printed("%02x", static_cast<unsigned>(byte));
  }
  return text;
}

std::string PacketText(const device::IrPacket& packet) {
  std::string decimal;
  for (const uint8_t byte : packet) {
    decimal += (decimal.empty() ? "" : " ") + std::to_string(byte);
  }
  return decimal + "  " + HexText(packet);
}

}  // namespace check
