#include "support/TraceCalls.h"

#include <regex>
#include <sstream>

#include "support/LogLines.h"

namespace test_support {
namespace {

std::string Number(const std::string& digits) { return std::to_string(std::stoi(digits)); }

std::optional<std::string> CallOfLogLine(const std::string& line) {
  static const std::regex count("Каналов у нас - > (\\d+)");
  static const std::regex data("Мы присваиваем каналу номер (\\d+) значение - > (\\d+)");
  static const std::regex all("Мы присваиваем Всем каналам значение - > (\\d+)");
  static const std::regex max("Железо умеет (\\d+) каналов");
  static const std::regex packet("Мы получили IR посылку = ([0-9,]+);");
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
  if (std::regex_match(line, match, count)) {
    return "SetChannelCount(" + Number(match[1]) + ") = -";
  }
  if (std::regex_match(line, match, data)) {
    return "SetData(" + Number(match[1]) + ", " + Number(match[2]) + ") = -";
  }
  if (std::regex_match(line, match, all)) {
    return "SetAllData(" + Number(match[1]) + ") = -";
  }
  if (std::regex_match(line, match, max)) {
    return "GetMaxChanel() = " + Number(match[1]);
  }
  if (std::regex_match(line, match, packet)) {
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
  static const std::regex call_line("[0-9:.]+ \\[\\d+\\] (.*) <[0-9.]+>(.*)");
  static const std::regex addresses("GetIrCode\\([^)]*\\)");
  static const std::regex hex_packet(" \\{[0-9A-F ]+\\}$");
  std::vector<std::string> calls;
  std::istringstream lines(shown);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!std::regex_match(line, match, call_line)) {
      continue;
    }
    std::string call = std::regex_replace(std::string(match[1]), addresses, "GetIrCode()");
    call = std::regex_replace(call, hex_packet, "");
    if (call != "GetIrCode() = 0 (false)") {
      calls.push_back(call + std::string(match[2]));
    }
  }
  return calls;
}

}  // namespace test_support
