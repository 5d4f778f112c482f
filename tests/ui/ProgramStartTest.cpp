// The device-panel program copied alone into a folder: without a device library it says why on
// stderr and exits with status 1, with or without a display to show a message box on.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <ostream>

#include "support/CaseNames.h"
#include "support/ServerHarness.h"

namespace {

using test_support::PrintTo;

struct StartCase {
  const char* name;
  const char* platform;  // QT_QPA_PLATFORM, or nullptr for none
};

class ProgramStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ProgramStartTest, WithoutTheLibraryItExplainsAndExitsWithOne) {
  test_support::TempFolder folder;
  const std::string program = folder.File("device-panel");
  std::filesystem::copy_file(DEVICE_PANEL, program);

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LD_LIBRARY_PATH", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  if (GetParam().platform != nullptr) {
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(GetParam().platform));
  }
  QProcess panel;
  panel.setProcessEnvironment(environment);
  panel.start(QString::fromStdString(program), {});
  ASSERT_TRUE(panel.waitForFinished());

  EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(panel.exitCode(), 1);
  const QString errors = QString::fromLocal8Bit(panel.readAllStandardError());
  EXPECT_TRUE(errors.contains(QStringLiteral("device-panel: cannot load libZ7315d.so")))
      << errors.toStdString();
}

const StartCase kCases[] = {{"Offscreen", "offscreen"}, {"NoDisplay", nullptr}};

INSTANTIATE_TEST_SUITE_P(Platforms, ProgramStartTest, ::testing::ValuesIn(kCases),
                         test_support::ByCaseName());

}  // namespace
