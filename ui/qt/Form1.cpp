#include "ui/qt/Form1.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "design/Form1Design.h"
#include "panel/Unit1.h"
#include "ui/qt/Fonts.h"
#include "ui/qt/QtControls.h"
#include "ui/qt/TrackBarSlider.h"
#include "ui_Form1.h"

namespace ui {
namespace {

// Qt's raster engine cuts every fill of more than 96 rows, the tab frame's sides among them,
// into pieces for the global thread pool and waits for them: the first paint started seven
// threads on a 15-core machine. At this window's fixed size a fill takes microseconds, less
// than starting a thread; one pooled thread takes the pieces, and nothing else here uses the pool.
void KeepPaintingOnOnePooledThread() { QThreadPool::globalInstance()->setMaxThreadCount(1); }

}  // namespace

// The window operations on the design's widgets, each found by its design name, made as the
// logic asks for it and kept for as long as the window.
class Form1::Controls final : public panel::ControlsByName {
 public:
  explicit Controls(Form1& form) : form_(form) {}

  panel::TForm& Form() override { return form_; }
  panel::TButton& Button(std::string_view name) override {
    return Own<QtButton>(Found<QAbstractButton>(name, "button"));
  }
  panel::TTrackBar& TrackBar(std::string_view name) override {
    return Own<QtTrackBar>(Found<TrackBarSlider>(name, "track bar"));
  }
  panel::TLabel& Label(std::string_view name) override {
    return Own<QtLabel>(Found<QLabel>(name, "label"));
  }
  panel::TMemo& Memo(std::string_view name) override {
    return Own<QtMemo>(Found<QPlainTextEdit>(name, "memo"));
  }
  panel::TTimer& Timer(std::string_view name) override {
    return Own<QtTimer>(Found<QTimer>(name, "timer"));
  }

 private:
  template <typename Object>
  Object& Found(std::string_view name, const char* kind) const {
    auto* found = form_.findChild<Object*>(
        QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (found == nullptr) {
      throw std::runtime_error("the design has no " + std::string(kind) + " " + std::string(name));
    }
    return *found;
  }

  template <typename Control, typename Widget>
  Control& Own(Widget& widget) {
    auto control = std::make_shared<Control>(widget);
    owned_.push_back(control);
    return *control;
  }

  Form1& form_;
  std::vector<std::shared_ptr<void>> owned_;
};

Form1::Form1(device::Device& device, QWidget* parent)
    : QWidget(parent), design_(std::make_unique<Ui::Form1>()) {
  KeepPaintingOnOnePooledThread();
  design_->setupUi(this);
  CreateTimers();
  ApplyDesignFonts(*this);
  move(design::kForm1.frame.left, design::kForm1.frame.top);
  // Opaque, so that each line appended repaints the log alone and not the group box behind its
  // frame and scroll bar; both paint over their whole area, so nothing looks different.
  design_->Memo1->setAutoFillBackground(true);
  design_->Memo1->verticalScrollBar()->setAutoFillBackground(true);
  // The first control in the tab order holds the focus at start, as on the design's platform.
  design_->Button5->setFocus(Qt::OtherFocusReason);
  controls_ = std::make_unique<Controls>(*this);
  logic_ = std::make_unique<panel::TForm1>(*controls_, device);
}

Form1::~Form1() = default;

// The design's timers, which Form1.ui cannot hold, as the form's children by their names.
void Form1::CreateTimers() {
  for (const design::ControlDesign& control : design::Form1Design()) {
    if (control.kind != design::ControlKind::kTimer) {
      continue;
    }
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromUtf8(control.name));
    timer->setInterval(static_cast<int>(design::TimerOf(control).interval_ms));
    timer->setTimerType(Qt::PreciseTimer);
    if (control.enabled) {
      timer->start();
    }
  }
}

void Form1::Close() { close(); }

void Form1::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    panel::Raise(OnClose);
  }
  event->accept();
}

}  // namespace ui
