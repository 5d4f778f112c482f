// The start of the benchmark programs that drive the real window.
#pragma once

#include <QApplication>
#include <cstdio>
#include <exception>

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

}  // namespace bench
