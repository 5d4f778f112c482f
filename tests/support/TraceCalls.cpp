#include "support/TraceCalls.h"

#include <sstream>
#include <string_view>

#include "support/LogLines.h"

namespace test_support {
namespace {

// What follows prefix in text, or nothing when text does not start with it.
std::optional<std::string_view> After(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) {
    return std::nullopt;
  }
  return text.substr(prefix.size());
}

// The number at the start of text, without its zeros in front; the rest of text is left in it.
std::string TakeNumber(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  std::string number =
      digits == 0 ? "?" : std::to_string(std::stoi(std::string(text.substr(0, digits))));
  text.remove_prefix(digits);
  return number;
}

std::optional<std::string> CallOfLogLine(const std::string& line) {
  if (line == kStartLines[0]) {
    return "StartDevice() = -";
  }
  if (line == kServerAnswersLine) {
    return "Connected() = 1 (true)";
  }
  if (line == kCommandSentLine) {
    return "EnterBootBlock() = 1 (true)";
  }
  if (auto rest = After(line, "Каналов у нас - > ")) {
    return "SetChannelCount(" + TakeNumber(*rest) + ") = -";
  }
  if (auto rest = After(line, "Мы присваиваем каналу номер ")) {
    const std::string channel = TakeNumber(*rest);
    if (auto level = After(*rest, " значение - > ")) {
      return "SetData(" + channel + ", " + TakeNumber(*level) + ") = -";
    }
  }
  if (auto rest = After(line, "Мы присваиваем Всем каналам значение - > ")) {
    return "SetAllData(" + TakeNumber(*rest) + ") = -";
  }
  if (auto rest = After(line, "Железо умеет ")) {
    return "GetMaxChanel() = " + TakeNumber(*rest);
  }
  if (auto rest = After(line, "Мы получили IR посылку = "); rest && rest->ends_with(";")) {
    return "GetIrCode() = 1 (true) {" + std::string(rest->substr(0, rest->size() - 1)) + "}";
  }
  return std::nullopt;
}

// A line of show: "time [thread] call = result <duration>" and any notes after it. The call and
// its result are kept, GetIrCode's addresses and its packet in hex left out; the notes are kept.
std::optional<std::string> CallOfShownLine(const std::string& line) {
  const size_t thread_end = line.find("] ");
  const size_t duration = line.rfind(" <");
  const size_t duration_end = line.find('>', duration == std::string::npos ? 0 : duration);
  if (line.empty() || line[0] < '0' || line[0] > '9' || thread_end == std::string::npos ||
      duration == std::string::npos || duration_end == std::string::npos) {
    return std::nullopt;
  }
  std::string call = line.substr(thread_end + 2, duration - thread_end - 2);
  if (call.starts_with("GetIrCode(")) {
    call = "GetIrCode()" + call.substr(call.find(')') + 1);
    const size_t hex = call.rfind(" {");
    if (call.find(" {") != hex) {
      call.erase(hex);
    }
  }
  return call + line.substr(duration_end + 1);
}

}  // namespace

std::vector<std::string> CallsOfLog(const std::vector<std::string>& log) {
  std::vector<std::string> calls;
  for (const std::string& line : log) {
    if (const auto call = CallOfLogLine(line)) {
      calls.push_back(*call);
    }
  }
  return calls;
}

std::vector<std::string> CallsOfShown(const std::string& shown) {
  std::vector<std::string> calls;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    const auto call = CallOfShownLine(line);
    if (call && *call != "GetIrCode() = 0 (false)") {
      calls.push_back(*call);
    }
  }
  return calls;
}

}  // namespace test_support
