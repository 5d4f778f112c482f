// A byte given on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace server {

// 0..255 written in decimal ("200") or in hexadecimal after 0x or 0X ("0xC8"); anything else,
// including signs, spaces, a bare prefix and trailing characters, is nothing.
std::optional<uint8_t> ParseByte(std::string_view text);

}  // namespace server
