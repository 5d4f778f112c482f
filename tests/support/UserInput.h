// Working the real window as a user does (mouse and keyboard events), and reading what it shows.
#pragma once

#include <QPoint>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "support/FindWidget.h"

namespace test_support {

// The centre of the slider's handle, in the slider's coordinates.
QPoint HandleCenter(const QSlider& slider);

// Shows the window and makes it the active one, so keys reach the focused control.
void ShowActive(QWidget& window);

// Clicks the named button with the left mouse button.
void Click(const QWidget& root, const char* button);

// Gives the named slider the keyboard focus and presses and releases the key.
void PressKey(const QWidget& root, const char* slider, Qt::Key key);

// Presses the handle, moves by each horizontal offset from the press in turn, then releases.
void DragHandle(QSlider& slider, const std::vector<int>& offsets);

// Clicks the groove this many pixels right of the handle's edge (left when negative).
void ClickGroove(QSlider& slider, int pixels_beyond_handle);

// The event log, one entry a line, in UTF-8 as the expected lines are written.
std::vector<std::string> LogLines(const QWidget& root);

// The event log's lines after its first `lines`, those added since it had that many.
std::vector<std::string> LogLinesSince(const QWidget& root, size_t lines);

// The names of the enabled buttons and sliders, in name order, and "Timer1" when it runs.
QString EnabledControls(const QWidget& root);

}  // namespace test_support
