#include "ui/qt/StartupError.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <iostream>

namespace ui {
namespace {

// Platforms that draw nowhere a person could see; a modal box there would wait forever.
bool IsHeadless(const QString& platform) {
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

constexpr char kUsualPlatforms[] = "xcb;wayland";

// The platforms to try for the box: the chosen or usual ones, then one that needs no display,
// so a missing display ends in the stderr message alone rather than in Qt's abort.
QByteArray PlatformsWithHeadlessFallback() {
  const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
  return (chosen.isEmpty() ? QByteArray(kUsualPlatforms) : chosen) + ";minimal";
}

}  // namespace

void ReportStartupError(int argc, char** argv, const std::string& message) {
  std::cerr << "device-panel: " << message << std::endl;
  qputenv("QT_QPA_PLATFORM", PlatformsWithHeadlessFallback());
  QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.*=false"));  // the fallback's noise
  QApplication application(argc, argv);
  if (IsHeadless(QGuiApplication::platformName())) {
    return;
  }
  QMessageBox::critical(nullptr, QStringLiteral("device-panel"), QString::fromStdString(message));
}

}  // namespace ui
