// The start of the benchmark programs that drive the real window.
#pragma once

#include <QApplication>
#include <QWidget>
#include <QtTest/QTest>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace bench {

// Runs run() inside a QApplication, on the offscreen platform unless another is chosen; an
// exception ends the program with its message under the program's name.
template <typename Run>
int RunWithApplication(int argc, char** argv, const char* program, Run run) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  try {
    return run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", program, error.what());
    return 1;
  }
}

// Shows the window and returns once it is exposed; throws std::runtime_error when it is not.
inline void ShowExposed(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) {
    throw std::runtime_error("the window was not shown");
  }
}

}  // namespace bench
