#include "support/TraceCalls.h"

#include <regex>
#include <sstream>

#include "support/LogLines.h"

namespace test_support {
namespace {

std::string Number(const std::string& digits) { return std::to_string(std::stoi(digits)); }

std::optional<std::string> CallOfLogLine(const std::string& line) {
  static const std::regex kCount("Каналов у нас - > (\\d+)");
  static const std::regex kData("Мы присваиваем каналу номер (\\d+) значение - > (\\d+)");
  static const std::regex kAll("Мы присваиваем Всем каналам значение - > (\\d+)");
  static const std::regex kMax("Железо умеет (\\d+) каналов");
  static const std::regex kPacket("Мы получили IR посылку = ([0-9,]+);");
  std::smatch match;
  if (line == kStartLines[0]) {
    return "StartDevice() = -";
  }
  if (line == kServerAnswersLine) {
    return "Connected() = 1 (true)";
  }
  if (line == kCommandSentLine) {
    return "EnterBootBlock() = 1 (true)";
  }
  if (std::regex_match(line, match, kCount)) {
    return "SetChannelCount(" + Number(match[1]) + ") = -";
  }
  if (std::regex_match(line, match, kData)) {
    return "SetData(" + Number(match[1]) + ", " + Number(match[2]) + ") = -";
  }
  if (std::regex_match(line, match, kAll)) {
    return "SetAllData(" + Number(match[1]) + ") = -";
  }
  if (std::regex_match(line, match, kMax)) {
    return "GetMaxChanel() = " + Number(match[1]);
  }
  if (std::regex_match(line, match, kPacket)) {
    return "GetIrCode() = 1 (true) {" + std::string(match[1]) + "}";
  }
  return std::nullopt;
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
  // time [thread] call = result <duration>, then any notes.
  static const std::regex kCallLine("[0-9:.]+ \\[\\d+\\] (.*) <[0-9.]+>(.*)");
  static const std::regex kAddresses("GetIrCode\\([^)]*\\)");
  static const std::regex kHexPacket(" \\{[0-9A-F ]+\\}$");
  std::vector<std::string> calls;
  std::istringstream lines(shown);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!std::regex_match(line, match, kCallLine)) {
      continue;
    }
    std::string call = std::regex_replace(std::string(match[1]), kAddresses, "GetIrCode()");
    call = std::regex_replace(call, kHexPacket, "");
    if (call != "GetIrCode() = 0 (false)") {
      calls.push_back(call + std::string(match[2]));
    }
  }
  return calls;
}

}  // namespace test_support
