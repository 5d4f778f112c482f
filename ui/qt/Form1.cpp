#include "ui/qt/Form1.h"

#include <QCloseEvent>
#include <QScrollBar>
#include <QThreadPool>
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

// The window operations on the design's widgets, and the logic that drives them.
struct Form1::Controls {
  Controls(Form1& form, const Ui::Form1& design, QTimer& timer, device::Device& device)
      : logic({.Form1 = form,
               .Button1 = Own<QtButton>(*design.Button1),
               .Button2 = Own<QtButton>(*design.Button2),
               .Button3 = Own<QtButton>(*design.Button3),
               .Button4 = Own<QtButton>(*design.Button4),
               .Button5 = Own<QtButton>(*design.Button5),
               .Button6 = Own<QtButton>(*design.Button6),
               .Button7 = Own<QtButton>(*design.Button7),
               .Button8 = Own<QtButton>(*design.Button8),
               .Button9 = Own<QtButton>(*design.Button9),
               .TrackBar1 = Own<QtTrackBar>(*design.TrackBar1),
               .TrackBar2 = Own<QtTrackBar>(*design.TrackBar2),
               .TrackBar3 = Own<QtTrackBar>(*design.TrackBar3),
               .Label1 = Own<QtLabel>(*design.Label1),
               .Label2 = Own<QtLabel>(*design.Label2),
               .Label3 = Own<QtLabel>(*design.Label3),
               .Memo1 = Own<QtMemo>(*design.Memo1),
               .Timer1 = Own<QtTimer>(timer)},
              device) {}

  // Keeps a window operation for as long as the logic that works it.
  template <typename Control, typename Widget>
  Control& Own(Widget& widget) {
    auto control = std::make_shared<Control>(widget);
    owned.push_back(control);
    return *control;
  }

  std::vector<std::shared_ptr<void>> owned;
  panel::TForm1 logic;
};

Form1::Form1(device::Device& device, QWidget* parent)
    : QWidget(parent), design_(std::make_unique<Ui::Form1>()), timer1_(this) {
  KeepPaintingOnOnePooledThread();
  design_->setupUi(this);
  ApplyDesignFonts(*this);
  move(design::kForm1.frame.left, design::kForm1.frame.top);
  // Opaque, so that each line appended repaints the log alone and not the group box behind its
  // frame and scroll bar; both paint over their whole area, so nothing looks different.
  design_->Memo1->setAutoFillBackground(true);
  design_->Memo1->verticalScrollBar()->setAutoFillBackground(true);
  // The first control in the tab order holds the focus at start, as on the design's platform.
  design_->Button5->setFocus(Qt::OtherFocusReason);
  timer1_.setObjectName(QStringLiteral("Timer1"));
  timer1_.setInterval(static_cast<int>(design::kForm1.timer1_interval_ms));
  timer1_.setTimerType(Qt::PreciseTimer);
  controls_ = std::make_unique<Controls>(*this, *design_, timer1_, device);
}

Form1::~Form1() = default;

void Form1::Close() { close(); }

void Form1::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    panel::Raise(OnClose);
  }
  event->accept();
}

}  // namespace ui
