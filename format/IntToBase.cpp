/*
 * Both conversions reject a bad base, then build digits from the value's unsigned magnitude and
 * put the sign on last, so padding and cutting never touch the minus. The fixed-width form reuses
 * the same digits and then trims or fills them on the left.
 */
#include "format/IntToBase.h"

#include <stdexcept>
#include <string_view>

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

void RequireBase(int32_t base) {
  if (base < 2 || base > static_cast<int32_t>(kDigits.size())) {
    throw std::invalid_argument("base must be 2..16, got " + std::to_string(base));
  }
}

// Works on the magnitude as an unsigned 64-bit number, so INT32_MIN needs no negation.
std::string Digits(uint64_t magnitude, uint32_t base) {
  std::string text;
  do {
    text.insert(text.begin(), kDigits[static_cast<size_t>(magnitude % base)]);
    magnitude /= base;
  } while (magnitude != 0);
  // This zero counts as a digit for FitWidth: 255 gives "0FF", which width 2 cuts back to "FF" and
  // width 4 pads to "00FF".
  if (base == 16 && (text.front() < '0' || text.front() > '9')) {
    text.insert(text.begin(), '0');
  }
  return text;
}

// Widening before the unsigned subtraction keeps INT32_MIN exact: the result is 2147483648, which
// int32_t cannot hold.
uint64_t Magnitude(int32_t value) {
  return value < 0 ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(value))
                   : static_cast<uint64_t>(value);
}

std::string FitWidth(std::string digits, size_t width) {
  if (digits.size() < width) {
    digits.insert(0, width - digits.size(), '0');
  } else if (digits.size() > width) {
    digits.erase(0, digits.size() - width);
  }
  return digits;
}

}  // namespace

std::string IntToBase(int32_t value, int32_t base) {
  RequireBase(base);
  std::string digits = Digits(Magnitude(value), static_cast<uint32_t>(base));
  return value < 0 ? "-" + digits : digits;
}

std::string IntToBaseFixed(int32_t value, int32_t base, int32_t width) {
  RequireBase(base);
  if (width < 1) {
    throw std::invalid_argument("width must be at least 1, got " + std::to_string(width));
  }
  std::string digits = Digits(Magnitude(value), static_cast<uint32_t>(base));
  if (value >= 0) {
    return FitWidth(std::move(digits), static_cast<size_t>(width));
  }
  // The sign takes one place of the width, so -5 at width 3 gives "-05", and at width 1 only "-"
  // is left.
  return "-" + FitWidth(std::move(digits), static_cast<size_t>(width) - 1);
}
