// Integer-to-text in a base, and the same text brought to an exact width.
#pragma once

#include <cstdint>
#include <string>

// The digits of value in base 2..16, upper-case letters. In base 16 a text never starts with a
// letter: a "0" is put in front (255 -> "0FF"). A negative value is its magnitude's digits after
// a minus sign. Throws std::invalid_argument for a base outside 2..16.
std::string IntToBase(int32_t value, int32_t base);

// IntToBase zero-padded on the left, or cut to its last width characters, so the result has
// exactly width characters. A negative value keeps its minus sign as the first character, with
// the last width - 1 digits after it. Throws std::invalid_argument for a bad base or a width
// below 1.
std::string IntToBaseFixed(int32_t value, int32_t base, int32_t width);
