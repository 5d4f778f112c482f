// The window's named widgets, for the tests and the benchmark programs that drive the real panel.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace test_support {

// The named widget under root; throws when there is none of that type.
template <typename Widget>
Widget& Find(const QObject& root, const char* name) {
  Widget* widget = root.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) {
    throw std::runtime_error(std::string("no widget named ") + name);
  }
  return *widget;
}

}  // namespace test_support
