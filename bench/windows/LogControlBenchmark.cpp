// The log's control: appending one line to a multi-line EDIT, as the window's log does, beside
// appending it to a RichEdit (RICHEDIT50W) of the same size, font and text, at 1,000 to
// 1,000,000 lines; the memory each takes a line; and whether RichEdit lays out the log's
// Cyrillic text in the design font as GDI draws it. RichEdit goes to 100,000 lines only: under
// Wine it takes about 7 KB a line, and a 32-bit process fails at about 270,000.
#include <windows.h>
// After windows.h, which they need.
#include <richedit.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/windows/WindowsProcess.h"
#include "ui/win32/DesignConversions.h"
#include "ui/win32/Form1.h"

namespace {

using bench::Clock;

constexpr int kLogSizes[] = {1000, 10000, 100000, 1000000};
constexpr int kAppends = 200;
constexpr int kRichEditMostLines = 100000;
constexpr int kFillChunk = 10000;
// Memory is counted from here on, where the log's own cost a line outweighs the control's.
constexpr int kMemoryFrom = 10000;
constexpr DWORD kLogStyle =
    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL;

const std::wstring kChannelLine = L"Работаем мы с каналом номер - > 016";
const std::wstring kLevelLine = L"Мы присваиваем каналу номер 016 значение - > 128";

ui::Place MemoPlace() {
  for (const ui::ControlDesign& design : ui::Form1Design()) {
    if (std::string_view(design.name) == "Memo1") {
      return design.place;
    }
  }
  return {};
}

// One log control with the append its kind needs: each puts a collapsed selection at the end,
// replaces it and scrolls to the caret, as the window's log does.
class Log {
 public:
  Log(HWND parent, const wchar_t* window_class, int left, HFONT font)
      : rich_(std::wstring_view(window_class) != L"EDIT") {
    const ui::Place place = MemoPlace();
    window_ = CreateWindowExW(WS_EX_CLIENTEDGE, window_class, L"", kLogStyle, left, 0, place.width,
                              place.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (rich_) {
      SendMessageW(window_, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    } else {
      SendMessageW(window_, EM_SETLIMITTEXT, 0, 0);
    }
  }

  HWND Window() const { return window_; }
  int Lines() const { return lines_; }

  // Appends lines, one per line of text.
  void Append(const std::wstring& text, int lines) {
    const LONG length = Length();
    const std::wstring appended = (length > 0 ? L"\r\n" : L"") + text;
    // RichEdit takes time in proportion to the text to find a position; -1 is its end at once.
    const LONG start = rich_ ? -1 : length;
    SendMessageW(window_, EM_SETSEL, static_cast<WPARAM>(start), start);
    SendMessageW(window_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(appended.c_str()));
    SendMessageW(window_, EM_SCROLLCARET, 0, 0);
    lines_ += lines;
  }

  void FillTo(int lines) {
    while (lines_ < lines) {
      std::wstring chunk;
      const int missing = std::min(kFillChunk, lines - lines_);
      for (int i = 0; i < missing; ++i) {
        chunk += (i == 0 ? L"" : L"\r\n") + (i % 2 == 0 ? kChannelLine : kLevelLine);
      }
      Append(chunk, missing);
    }
  }

 private:
  // In the control's own positions: RichEdit keeps a paragraph's end as one character.
  LONG Length() const {
    if (!rich_) {
      return GetWindowTextLengthW(window_);
    }
    GETTEXTLENGTHEX how{GTL_NUMCHARS, 1200};
    return static_cast<LONG>(
        SendMessageW(window_, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
  }

  bool rich_;
  HWND window_ = nullptr;
  int lines_ = 0;
};

// An append's own time, and its time with the control's repaint.
struct Timing {
  std::vector<double> call;
  std::vector<double> painted;

  void Measure(Log& log, const std::wstring& line) {
    const Clock::time_point start = Clock::now();
    log.Append(line, 1);
    const Clock::time_point called = Clock::now();
    UpdateWindow(log.Window());
    call.push_back(bench::Microseconds(called - start));
    painted.push_back(bench::Microseconds(Clock::now() - start));
  }
};

using bench::LogMemory;

void FillMeasured(Log& log, int lines, LogMemory& memory) {
  bench::MeasureFill(memory, log.Lines(), kMemoryFrom, [&] {
    log.FillTo(lines);
    return log.Lines();
  });
}

void PrintMemory(const char* control, const LogMemory& memory) {
  std::printf(
      "%-8s log memory over %d lines added past %d: %.0f bytes a line committed, %.0f in the "
      "working "
      "set | the text itself: %.0f bytes a line in UTF-16\n",
      control, memory.lines, kMemoryFrom, memory.committed / memory.lines,
      memory.working_set / memory.lines,
      static_cast<double>((kChannelLine.size() + kLevelLine.size() + 4) * sizeof(wchar_t)) / 2.0);
}

void PrintBoth(const std::string& lines, const Timing& rich, const Timing& edit) {
  bench::PrintBeside("RichEdit append", "EDIT append", lines, bench::Summarize(rich.call),
                     bench::Summarize(edit.call), "us");
  bench::PrintBeside("RichEdit append, repainted", "EDIT append, repainted", lines,
                     bench::Summarize(rich.painted), bench::Summarize(edit.painted), "us");
}

void PrintEditAlone(const std::string& lines, const Timing& edit) {
  for (const auto& [figure, samples] :
       {std::pair{"EDIT append", &edit.call}, std::pair{"EDIT append, repainted", &edit.painted}}) {
    const bench::Summary summary = bench::Summarize(*samples);
    std::printf("%-34s %-13s median %9.2f us  p99 %9.2f us | RichEdit not measured here\n", figure,
                lines.c_str(), summary.median, summary.p99);
  }
}

// RichEdit's width for a line of the log beside the width GDI draws it with in the same font:
// when they differ, the control places its characters over one another.
void PrintRichEditLayout(HWND host, HFONT font) {
  const std::wstring line = kChannelLine.substr(0, 20);
  HWND rich = CreateWindowExW(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, line.c_str(), kLogStyle, 0, 0,
                              MemoPlace().width, MemoPlace().height, host, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  SendMessageW(rich, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  POINTL first{};
  POINTL last{};
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&first), 0);
  SendMessageW(rich, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&last),
               static_cast<LPARAM>(line.size() - 1));
  HDC dc = GetDC(rich);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE drawn{};
  GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size() - 1), &drawn);
  SelectObject(dc, previous);
  ReleaseDC(rich, dc);
  DestroyWindow(rich);
  std::printf("RichEdit lays out the first 19 characters of a log line %ld px wide; GDI, %ld px\n",
              last.x - first.x, drawn.cx);
}

HWND CreateHost() {
  const ui::Place place = MemoPlace();
  HWND window = bench::CreateHostWindow(L"LogControlBenchmark", L"log-control-benchmark", 0, 0,
                                        place.width * 2 + 40, place.height + 60);
  bench::PumpMessages();
  return window;
}

}  // namespace

int wmain() {
  if (LoadLibraryW(L"msftedit.dll") == nullptr) {
    std::fprintf(stderr, "log-control-benchmark: cannot load msftedit.dll\n");
    return 1;
  }
  const ui::DesignFonts fonts(ui::kDesignDpi);
  const HFONT font = fonts[ui::DesignFont::kStandard];
  HWND host = CreateHost();
  PrintRichEditLayout(host, font);
  Log edit(host, L"EDIT", 0, font);
  Log rich(host, MSFTEDIT_CLASS, MemoPlace().width + 20, font);
  LogMemory edit_memory;
  LogMemory rich_memory;
  for (const int size : kLogSizes) {
    const bool with_rich = size <= kRichEditMostLines;
    FillMeasured(edit, size, edit_memory);
    if (with_rich) {
      FillMeasured(rich, size, rich_memory);
    }
    Timing edit_appends;
    Timing rich_appends;
    for (int i = 0; i < kAppends; ++i) {
      const std::wstring& line = i % 2 == 0 ? kChannelLine : kLevelLine;
      if (with_rich) {
        rich_appends.Measure(rich, line);
      }
      edit_appends.Measure(edit, line);
    }
    const std::string lines = std::to_string(size) + " lines";
    if (with_rich) {
      PrintBoth(lines, rich_appends, edit_appends);
    } else {
      PrintEditAlone(lines, edit_appends);
    }
  }
  PrintMemory("EDIT", edit_memory);
  PrintMemory("RichEdit", rich_memory);
  // Under Wine, RichEdit takes minutes to free 100,000 lines; the end of the process frees them.
  ExitProcess(0);
  return 0;
}
