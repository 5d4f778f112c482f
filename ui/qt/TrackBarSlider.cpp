#include "ui/qt/TrackBarSlider.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace ui {

TrackBarSlider::TrackBarSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  connect(this, &QSlider::valueChanged, this, &TrackBarSlider::changeNotified);
  connect(this, &QSlider::sliderReleased, this, &TrackBarSlider::changeNotified);
  // actionTriggered comes before the value moves, so it only marks that an input acted. Only
  // key and wheel inputs read the mark: the actions a held click on the groove keeps repeating
  // come from a timer and notify through valueChanged alone, so a handle at rest stays quiet.
  connect(this, &QSlider::actionTriggered, this, [this] { actionTriggered_ = true; });
}

void TrackBarSlider::keyPressEvent(QKeyEvent* event) {
  NotifyEvenIfUnmoved([&] { QSlider::keyPressEvent(event); });
}

void TrackBarSlider::wheelEvent(QWheelEvent* event) {
  NotifyEvenIfUnmoved([&] { QSlider::wheelEvent(event); });
}

template <typename Input>
void TrackBarSlider::NotifyEvenIfUnmoved(Input input) {
  const int before = value();
  actionTriggered_ = false;
  input();
  if (actionTriggered_ && value() == before) {
    emit changeNotified();
  }
}

}  // namespace ui
