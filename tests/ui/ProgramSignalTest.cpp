// The device-panel program asked to end by a signal, as from a terminal's Ctrl+C: it closes its
// window the ordinary way, so the device is stopped before the program exits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "support/CaseNames.h"
#include "support/ServerHarness.h"

namespace {

using test_support::PrintTo;

// Runs the real panel as a child process against a server of its own, signals it, and judges the
// outcome from two sides: the panel's exit status and the server's log. Each case supplies one
// signal, used both to poll for the handler and to send. The signal must not go out before the
// handler is installed, and the log is read after the server has been ended.
struct SignalCase {
  const char* name;
  int signal;
};

// Whether the process has its own handler for the signal yet, as the kernel reports it.
bool Catches(qint64 pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      // The value is a hexadecimal mask in which signal n holds bit n - 1. With mask 4002 and
      // SIGINT, which is 2, shifting right by 1 gives 2001, whose low bit is set.
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      return (caught >> (signal - 1) & 1) != 0;
    }
  }
  // Also reached when the status file cannot be opened, so a process that is gone counts as not
  // catching.
  return false;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ProgramSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ProgramSignalTest, StopsTheDeviceAndExitsCleanly) {
  test_support::TempFolder folder;
  const std::string socket = folder.File("device.sock");
  const std::string server_log = folder.File("server.log");
  test_support::ServerProcess server{socket, {"--verbose"}, server_log};

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("Z7315D_SOCKET"), QString::fromStdString(socket));
  QProcess panel;
  panel.setProcessEnvironment(environment);
  panel.start(QStringLiteral(DEVICE_PANEL), {});
  ASSERT_TRUE(panel.waitForStarted());
  const QDeadlineTimer deadline(10000);
  // Before the handler is in place the signal's default action would kill the panel, so the test
  // polls, for ten seconds at the longest.
  while (!Catches(panel.processId(), GetParam().signal) && !deadline.hasExpired() &&
         panel.state() == QProcess::Running) {
    QThread::yieldCurrentThread();
  }
  ASSERT_TRUE(Catches(panel.processId(), GetParam().signal)) << "the panel never set its handler";

  kill(static_cast<pid_t>(panel.processId()), GetParam().signal);
  ASSERT_TRUE(panel.waitForFinished());
  // A panel killed by the signal would report CrashExit instead.
  EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(panel.exitCode(), 0);
  server.EndWith(SIGTERM);
  EXPECT_THAT(FileText(server_log), ::testing::HasSubstr(": Stop -> Ok"));
}

const SignalCase kCases[] = {{"Interrupt", SIGINT}, {"Terminate", SIGTERM}};

INSTANTIATE_TEST_SUITE_P(Signals, ProgramSignalTest, ::testing::ValuesIn(kCases),
                         test_support::ByCaseName());

}  // namespace
