// Works a real Win32 window from inside the test process, as a user would, with posted messages:
// they reach a control whether or not it has the focus, and in a fixed order.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace window_testing {

// Handles every message waiting for this thread, through the dialog keys as the panel's own
// loop does.
void Pump(HWND dialog);
// Pumps until condition holds, for at most timeout_ms; returns the condition's last answer.
bool PumpUntil(HWND dialog, const std::function<bool()>& condition, DWORD timeout_ms = 10000);

// A click in the middle of a button; false, and nothing sent, when the button is disabled, as
// a user's click would not reach it either.
bool Click(HWND dialog, HWND button);
// A key pressed and released on a control.
void PressKey(HWND dialog, HWND control, UINT key);
// The left button pressed at from, moved through each point of path, released at the last
// place; points are in the control's client area.
void Drag(HWND dialog, HWND control, POINT from, const std::vector<POINT>& path);

std::wstring Text(HWND control);
// The caption of a tab control's page at index, as UTF-8.
std::string TabText(HWND tabs, int index);
// The log's lines, split where the control breaks them (CR LF).
std::vector<std::string> LogLines(HWND memo);
// The control's rectangle in its parent's client area.
RECT PlaceInParent(HWND control);
POINT Centre(const RECT& rect);

}  // namespace window_testing
