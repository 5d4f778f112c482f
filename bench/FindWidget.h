// The window's named widgets, for the benchmark programs that drive the real panel.
#pragma once

#include <QObject>
#include <QString>
#include <stdexcept>
#include <string>

namespace bench {

template <typename Widget>
Widget& Find(const QObject& root, const char* name) {
  Widget* widget = root.findChild<Widget*>(QString::fromLatin1(name));
  if (widget == nullptr) {
    throw std::runtime_error(std::string("no object named ") + name);
  }
  return *widget;
}

}  // namespace bench
