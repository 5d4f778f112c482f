#include "ui/win32/Win32Memo.h"

#include <commctrl.h>

#include <algorithm>
#include <string_view>

#include "device/WindowsText.h"

namespace ui {

Win32Memo::Win32Memo(const CreateArgs& args)
    : ChildControl(CreateChild(args, {WC_EDITW,
                                      WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN |
                                          WS_VSCROLL | WS_TABSTOP,
                                      WS_EX_CLIENTEDGE})) {
  // Zero lifts the 30,000-character default to the most the control can hold.
  SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
}

namespace {

constexpr std::wstring_view kDroppedMark = L"Журнал переполнен: старые строки удалены";
constexpr std::wstring_view kCutMark = L" …(обрезано)";

}  // namespace

void Win32Memo::AppendLine(const std::string& line) {
  const std::wstring text = device::Utf16(line);
  bool appended = AppendWhole(text);
  // The mark goes in after each cut and before the line, so that the line never takes its room.
  while (!appended) {
    const int end = OlderHalfEnd();
    if (end == 0) {
      break;
    }
    Replace(0, end, L"");
    appended = InsertWhole(0, std::wstring(kDroppedMark) + L"\r\n") && AppendWhole(text);
  }
  if (!appended) {
    Replace(0, Length(), std::wstring(kDroppedMark));
    if (!AppendWhole(text)) {
      AppendCut(text);
    }
  }
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

bool Win32Memo::InsertWhole(int position, const std::wstring& text) {
  const int length = Length();
  Replace(position, position, text);
  const int added = Length() - length;
  if (added == static_cast<int>(text.size())) {
    return true;
  }
  // A refused text may still have been put in as far as it fitted, and would read as whole.
  Replace(position, position + added, L"");
  return false;
}

bool Win32Memo::AppendWhole(const std::wstring& line) {
  const int length = Length();
  // A collapsed selection at the end: EM_SETSEL(-1, -1) would only collapse it where it is.
  return InsertWhole(length, (length > 0 ? L"\r\n" : L"") + line);
}

int Win32Memo::OlderHalfEnd() const {
  const int lines = static_cast<int>(SendMessageW(Handle(), EM_GETLINECOUNT, 0, 0));
  if (lines < 2) {
    return 0;
  }
  const auto middle = static_cast<int>(
      SendMessageW(Handle(), EM_LINEFROMCHAR, static_cast<WPARAM>(Length() / 2), 0));
  const int end = ParagraphStartFrom(std::max(middle, 1), lines);
  return end > static_cast<int>(kDroppedMark.size()) + 2 ? end : 0;
}

void Win32Memo::AppendCut(const std::wstring& line) {
  const auto limit = static_cast<size_t>(SendMessageW(Handle(), EM_GETLIMITTEXT, 0, 0));
  // The line break before the line and the mark after it take room too.
  const size_t used = static_cast<size_t>(Length()) + 2 + kCutMark.size();
  size_t kept = std::min(line.size(), limit > used ? limit - used : 0);
  while (true) {
    // Never half of a character that takes two UTF-16 units.
    if (kept > 0 && IS_HIGH_SURROGATE(line[kept - 1])) {
      --kept;
    }
    if (AppendWhole(line.substr(0, kept).append(kCutMark)) || kept == 0) {
      return;
    }
    // The control's memory, not its limit, refused it.
    kept /= 2;
  }
}

int Win32Memo::ParagraphStartFrom(int line, int lines) const {
  // The log's own lines seldom wrap, so a break is near.
  constexpr int kLinesToSearch = 64;
  const int last = std::min(line + kLinesToSearch, lines - 1);
  for (int candidate = line; candidate <= last; ++candidate) {
    const int previous = LineStart(candidate - 1);
    const auto previous_length =
        static_cast<int>(SendMessageW(Handle(), EM_LINELENGTH, static_cast<WPARAM>(previous), 0));
    // A line break is the two characters CR LF; a wrap leaves nothing or the spaces it broke at.
    if (LineStart(candidate) - previous - previous_length == 2) {
      return LineStart(candidate);
    }
  }
  return LineStart(line);
}

int Win32Memo::Length() const { return GetWindowTextLengthW(Handle()); }

int Win32Memo::LineStart(int line) const {
  return static_cast<int>(SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}

void Win32Memo::Replace(int start, int end, const std::wstring& text) {
  SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), end);
  SendMessageW(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

}  // namespace ui
