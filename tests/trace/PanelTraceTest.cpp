// The real window under the trace library, the stand-in behind it and a real device-server: the
// trace holds exactly the calls the panel's log says it made, in order, with their results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "device/LibraryDevice.h"
#include "support/LogLines.h"
#include "support/ServerHarness.h"
#include "support/UserInput.h"
#include "ui/qt/Form1.h"

namespace {

using test_support::Click;
using test_support::LogLines;
using test_support::PressKey;

// The call a log line says the panel made, as "Function(arguments) = result", or nothing for a
// line that tells of no call.
std::optional<std::string> CallOfLogLine(const std::string& line) {
  std::smatch match;
  if (line == test_support::kStartLines[0]) {
    return "StartDevice() = -";
  }
  if (line == test_support::kServerAnswersLine) {
    return "Connected() = 1";
  }
  if (line == test_support::kCommandSentLine) {
    return "EnterBootBlock() = 1";
  }
  if (std::regex_match(line, match, std::regex("Каналов у нас - > (\\d+)"))) {
    return "SetChannelCount(" + std::to_string(std::stoi(match[1])) + ") = -";
  }
  if (std::regex_match(line, match,
                       std::regex("Мы присваиваем каналу номер (\\d+) значение - > (\\d+)"))) {
    return "SetData(" + std::to_string(std::stoi(match[1])) + ", " +
           std::to_string(std::stoi(match[2])) + ") = -";
  }
  if (std::regex_match(line, match, std::regex("Мы присваиваем Всем каналам значение - > (\\d+)"))) {
    return "SetAllData(" + std::to_string(std::stoi(match[1])) + ") = -";
  }
  if (std::regex_match(line, match, std::regex("Железо умеет (\\d+) каналов"))) {
    return "GetMaxChanel() = " + std::to_string(std::stoi(match[1]));
  }
  if (std::regex_match(line, match, std::regex("Мы получили IR посылку = ([0-9,]+);"))) {
    return "GetIrCode() = 1 [" + std::string(match[1]) + "]";
  }
  return std::nullopt;
}

// The same for a call as show --json gives it.
std::string CallOfTrace(const nlohmann::json& call) {
  std::string text = call["function"].get<std::string>() + "(";
  if (call.contains("arguments")) {
    for (size_t i = 0; i < call["arguments"].size(); ++i) {
      text += (i ? ", " : "") + std::to_string(call["arguments"][i].get<int>());
    }
  }
  text += ") = " + (call.contains("result") ? std::to_string(call["result"].get<int>()) : "-");
  if (call.contains("packet")) {
    std::string bytes;
    for (const auto& byte : call["packet"]) {
      bytes += (bytes.empty() ? "" : ",") + std::to_string(byte.get<int>());
    }
    text += " [" + bytes + "]";
  }
  return text;
}

TEST(PanelTraceTest, TheTraceHoldsEveryCallThePanelsLogTellsOfWithItsResult) {
  const test_support::TempFolder folder;
  const std::string trace_file = folder.File("panel.trace");
  setenv("Z7315D_TRACE_FILE", trace_file.c_str(), 1);
  setenv("Z7315D_TRACE_LIBRARY", STAND_IN_LIBRARY, 1);
  test_support::LibraryServer server{{"--max-channels", "300"}};
  std::unique_ptr<device::LibraryDevice> device = device::LibraryDevice::BindFile(TRACE_LIBRARY);
  std::vector<std::string> log;
  {
    ui::Form1 form{*device};
    test_support::ShowActive(form);
    Click(form, "Button1");
    PressKey(form, "TrackBar1", Qt::Key_Left);
    PressKey(form, "TrackBar3", Qt::Key_End);
    Click(form, "Button7");
    Click(form, "Button6");
    Click(form, "Button9");
    Click(form, "Button8");
    ASSERT_EQ(test_support::RunServerCommand({"ir", "--socket", server.socket(), "0", "1", "10",
                                              "15", "16", "127", "200", "255"})
                  .exit_code,
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto lines = LogLines(form);
      return std::find(lines.begin(), lines.end(), "") != lines.end();
    }));
    Click(form, "Button5");
    log = LogLines(form);
  }
  // Unloading the trace library writes the last of its calls.
  device.reset();

  std::vector<std::string> logged;
  for (const std::string& line : log) {
    if (const auto call = CallOfLogLine(line)) {
      logged.push_back(*call);
    }
  }
  // Closing the window stops the device without a line.
  logged.push_back("StopDevice() = -");

  const auto shown = test_support::RunProgram(DEVICE_TRACE, {"show", "--json", trace_file});
  ASSERT_EQ(shown.exit_code, 0);
  std::vector<std::string> traced;
  std::istringstream lines(shown.output);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json json = nlohmann::json::parse(line);
    EXPECT_FALSE(json.contains("notes") && !json["notes"].empty()) << line;
    // The timer's polls that found no packet leave no line in the log.
    const bool unlogged_poll = json["function"] == "GetIrCode" && json["result"] == 0;
    if (json.contains("function") && !unlogged_poll) {
      traced.push_back(CallOfTrace(json));
    }
  }
  EXPECT_THAT(traced, ::testing::ElementsAreArray(logged));
  EXPECT_EQ(logged.size(), 9U);
}

}  // namespace
