/*
 * Turns user input into messages posted to a control's queue, then pumps that queue on the calling
 * thread until it is empty. The input functions therefore return only after the window has handled
 * the input, and a test can read the result at once. The readers below query the controls directly
 * and give text as UTF-8 where tests compare it.
 */
#include "tests/windows/WindowDriver.h"

#include <commctrl.h>

#include "device/WindowsText.h"

namespace window_testing {

void Pump(HWND dialog) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // A quit message is dropped so that closing the window ends neither this loop nor the test.
    if (message.message == WM_QUIT) {
      continue;
    }
    // Checked for each message, since an earlier one may have destroyed the dialog; the rest are
    // then dispatched plainly.
    if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

bool PumpUntil(HWND dialog, const std::function<bool()>& condition, DWORD timeout_ms) {
  const ULONGLONG start = GetTickCount64();
  while (true) {
    Pump(dialog);
    if (condition()) {
      return true;
    }
    if (GetTickCount64() - start > timeout_ms) {
      return false;
    }
    // Wakes on new input, or after 20 ms so that a condition that changes without a message is
    // still noticed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

bool Click(HWND dialog, HWND button) {
  if (!IsWindowEnabled(button)) {
    return false;
  }
  RECT client;
  GetClientRect(button, &client);
  const POINT middle = Centre(client);
  PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
  PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(middle.x, middle.y));
  Pump(dialog);
  return true;
}

void PressKey(HWND dialog, HWND control, UINT key) {
  const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // The repeat count 1 and the scan code; a release also sets the previous-state and
  // transition bits.
  const auto down = static_cast<LPARAM>(1 | (scan << 16));
  PostMessageW(control, WM_KEYDOWN, key, down);
  PostMessageW(control, WM_KEYUP, key, down | static_cast<LPARAM>(3u << 30));
  Pump(dialog);
}

void Drag(HWND dialog, HWND control, POINT from, const std::vector<POINT>& path) {
  PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  POINT last = from;
  for (const POINT& point : path) {
    PostMessageW(control, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    last = point;
  }
  // With an empty path, last is still from, which makes this a plain click there.
  PostMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(last.x, last.y));
  Pump(dialog);
}

std::wstring Text(HWND control) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  // The extra character held the terminator; resizing to the copied length drops it.
  text.resize(
      static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string TabText(HWND tabs, int index) {
  wchar_t text[128] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 128;
  SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return device::Utf8(text);
}

std::vector<std::string> LogLines(HWND memo) {
  const std::string text = device::Utf8(Text(memo));
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("\r\n", start);
    // Without a further break, end is npos and substr takes the rest, so "a\r\n" gives "a" and "",
    // and empty text gives one empty line.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 2;
  }
}

RECT PlaceInParent(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  // The rectangle is converted as two points, its top left and bottom right corners.
  MapWindowPoints(HWND_DESKTOP, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
  return place;
}

POINT Centre(const RECT& rect) {
  return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

}  // namespace window_testing
