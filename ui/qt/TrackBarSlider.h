// A horizontal slider that reports changes the way the panel's track bars are specified to.
#pragma once

#include <QSlider>

class QKeyEvent;
class QWheelEvent;

namespace ui {

// changeNotified() is emitted once for every change of value, whatever caused it (a key, the
// wheel, a drag step, a click on the groove, setValue, the accessibility interface), and once
// for each user notification that moves nothing: a key or wheel step at the end of the range,
// the end of a drag. It is never emitted twice for one notification, and always after the value
// has changed, so a receiver reads the new value.
class TrackBarSlider : public QSlider {
  Q_OBJECT

 public:
  explicit TrackBarSlider(QWidget* parent = nullptr);

 signals:
  void changeNotified();  // NOLINT(readability-identifier-naming): Qt names its signals so

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Runs a user input through the slider and notifies when it triggered an action that left
  // the value where it was; a moving action has already notified through valueChanged.
  template <typename Input>
  void NotifyEvenIfUnmoved(Input input);

  bool actionTriggered_ = false;
};

}  // namespace ui
