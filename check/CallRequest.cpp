/*
 * Turns a function name and its arguments, given as text, into a CallRequest. The name is looked
 * up first, because its entry in the contract's table says how many arguments there must be and
 * what they are called; then each text becomes a 32-bit value. The first thing that does not fit
 * throws a UsageError saying what was wrong, so a request that is returned is complete.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "check/Commands.h"

namespace check {
namespace {

// A 32-bit value in decimal, signed, or in hexadecimal after 0x as its 32 bits.
std::optional<int32_t> ParseNumber(std::string_view text) {
  // Read as unsigned, so that 0xFFFFFFFF fits and becomes -1, whereas 4294967295 in decimal is out
  // of range below. A bare 0x is too short for this branch and fails as a decimal, which stops at
  // the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint32_t bits = 0;
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), bits, 16);
    if (error != std::errc() || end != text.data() + text.size()) {
      return std::nullopt;
    }
    return static_cast<int32_t>(bits);
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars succeeds on a valid beginning, so the end is compared too: 12ab would otherwise
  // pass as 12.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::string Listed(std::span<const std::string_view> words) {
  std::string text;
  for (const std::string_view word : words) {
    text += (text.empty() ? "" : ", ") + std::string(word);
  }
  return text;
}

std::string FunctionNames() {
  std::array<std::string_view, device::kContractFunctions.size()> names;
  std::transform(device::kContractFunctions.begin(), device::kContractFunctions.end(),
                 names.begin(), [](const device::FunctionEntry& entry) { return entry.name; });
  return Listed(names);
}

}  // namespace

CallRequest ParseCallRequest(const std::string& function,
                             const std::vector<std::string>& arguments) {
  const std::optional<Function> known = device::FunctionNamed(function);
  if (!known) {
    throw UsageError("function: " + function + " is not one of the contract's: " + FunctionNames());
  }
  const device::FunctionEntry& info = device::EntryOf(*known);
  // Has to come before the loop, which uses the same index into info.arguments to name a bad
  // value.
  if (arguments.size() != info.arguments.size()) {
    const std::string wanted = info.arguments.empty()
                                   ? "no arguments"
                                   : std::to_string(info.arguments.size()) + " argument" +
                                         (info.arguments.size() > 1 ? "s" : "") + " (" +
                                         Listed(info.arguments) + ")";
    throw UsageError(function + " takes " + wanted + ", not " + std::to_string(arguments.size()));
  }
  CallRequest request{*known, {}};
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::optional<int32_t> value = ParseNumber(arguments[i]);
    if (!value) {
      throw UsageError(std::string(info.arguments[i]) + ": not a 32-bit number: " + arguments[i]);
    }
    request.arguments.push_back(*value);
  }
  return request;
}

}  // namespace check
