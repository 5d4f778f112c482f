// The panel's main window: the design (design/Form1Design.h), worked by the panel logic.
#pragma once

#include <QWidget>
#include <memory>

#include "device/Device.h"
#include "panel/Controls.h"

class QCloseEvent;

namespace Ui {
class Form1;
}

namespace panel {
class TForm1;
}

namespace ui {

class Form1 final : public QWidget, public panel::TForm {
 public:
  // Builds the window in its design state and ties it to the panel logic; nothing is called
  // on the device until the user acts.
  explicit Form1(device::Device& device, QWidget* parent = nullptr);
  ~Form1() override;

  void Close() override;

 protected:
  // Every way of closing the window ends here, and the panel hears of it once.
  void closeEvent(QCloseEvent* event) override;

 private:
  class Controls;

  void CreateTimers();

  std::unique_ptr<Ui::Form1> design_;
  std::unique_ptr<Controls> controls_;
  std::unique_ptr<panel::TForm1> logic_;
  bool closed_ = false;
};

}  // namespace ui
