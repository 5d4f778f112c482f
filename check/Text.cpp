#include "check/Text.h"

#include <array>
#include <charconv>

namespace check {
namespace {

// Through std::to_chars, which the library's locale never reaches: a library that sets a locale
// with a comma for its decimal mark changes nothing in a report.
template <typename... Format>
std::string Written(double value, Format... format) {
  // Room for the widest double written in full.
  std::array<char, 400> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value, format...);
  return error == std::errc() ? std::string(text.data(), end) : std::string("?");
}

// Two lower-case hexadecimal digits.
std::string HexByte(uint8_t byte) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  return {kDigits[byte >> 4], kDigits[byte & 0xf]};
}

}  // namespace

std::string MillisecondsText(Milliseconds time) {
  const double value = time.count();
  if (value < 0.001) {
    return "<0.001 ms";
  }
  const int decimals = value < 1 ? 3 : value < 10 ? 2 : value < 100 ? 1 : 0;
  return Written(value, std::chars_format::fixed, decimals) + " ms";
}

std::string SecondsText(Milliseconds time) {
  return Written(std::chrono::duration<double>(time).count(), std::chars_format::general, 6) + " s";
}

std::string NumberText(double value) { return Written(value, std::chars_format::general, 3); }

std::string MebibytesText(uint64_t bytes) {
  return NumberText(static_cast<double>(bytes) / (1024.0 * 1024.0)) + " MiB";
}

std::string ByteText(uint8_t byte) { return "0x" + HexByte(byte); }

std::string HexText(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    text += HexByte(byte);
  }
  return text;
}

// The bytes in decimal, then in hex: 1 and 255 end up as "1 255  01ff".
std::string PacketText(const device::IrPacket& packet) {
  std::string decimal;
  for (const uint8_t byte : packet) {
    decimal += (decimal.empty() ? "" : " ") + std::to_string(byte);
  }
  return decimal + "  " + HexText(packet);
}

}  // namespace check
