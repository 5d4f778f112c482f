/*
 * Turns the text of an argument into a byte, provided that the whole text is one number.
 */
#include "server/ByteArgument.h"

#include <charconv>

namespace server {

std::optional<uint8_t> ParseByte(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Parsing stops at the first foreign character: "12x" leaves end before the x.
  if (error != std::errc() || end != text.data() + text.size() || value > 255) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

}  // namespace server
