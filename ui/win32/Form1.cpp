/*
 * Builds the main window from the rows of the design and runs it until it closes. The constructor
 * makes the window, then the controls in row order, so a parent's row must come before its
 * children's, and last the panel logic, which is handed Controls to look them up by name. A
 * message to the form passes through Container, which gives a child's notification to the child's
 * object; the rest reaches Form1::OnMessage through FormWindow, and an empty answer there falls to
 * Default. Closing destroys the window, which posts the quit message that ends Run.
 */
#include "ui/win32/Form1.h"

#include <commctrl.h>

#include <optional>
#include <stdexcept>

#include "device/WindowsText.h"
#include "panel/Unit1.h"
#include "ui/win32/Container.h"
#include "ui/win32/CreateChild.h"
#include "ui/win32/SystemError.h"
#include "ui/win32/Win32Button.h"
#include "ui/win32/Win32GroupBox.h"
#include "ui/win32/Win32Label.h"
#include "ui/win32/Win32Memo.h"
#include "ui/win32/Win32PageControl.h"
#include "ui/win32/Win32Timer.h"
#include "ui/win32/Win32TrackBar.h"

namespace ui {
namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr int kFirstControlId = 100;
constexpr UINT_PTR kFirstTimerId = 1;

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Enter clicks the focused button, as on a dialog, where the focused push button is the
// default one; elsewhere there is no default button.
LRESULT FocusedButtonAsDefault(HWND form) {
  HWND focus = GetFocus();
  // IsChild fails for no focus as well as for a focus outside the form. With button 105 focused,
  // the answer holds 105 in its low word and DC_HASDEFID in its high word.
  if (IsChild(form, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
    return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
  }
  return 0;
}

void RegisterWindowClasses(HINSTANCE instance) {
  // The static's initialiser runs for the first form only. If it throws, the static stays
  // uninitialised and the next call tries again.
  static const bool registered = [&] {
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    ChildControl::RegisterOwnClass(instance, kFormClass, LoadIconW(instance, MAKEINTRESOURCEW(1)));
    Win32TabSheet::RegisterClass(instance);
    return true;
  }();
  (void)registered;
}

HFONT CreateDesignFont(const Win32Font& font, int dpi) {
  const LOGFONTW face = LogicalFont(font, dpi);
  HFONT handle = CreateFontIndirectW(&face);
  if (handle == nullptr) {
    // GDI sets no error code for a font it cannot make.
    throw std::runtime_error("cannot create the font " + device::Utf8(font.face) + " " +
                             std::to_string(font.pixels) + " px");
  }
  return handle;
}

// std::less<> lets find take a string_view without building a std::string.
template <typename Control>
using ByName = std::map<std::string, std::unique_ptr<Control>, std::less<>>;

// The control of the kind named; what names a control the design lacks.
template <typename Control>
Control& Named(const ByName<Control>& controls, std::string_view name, const char* kind) {
  const auto found = controls.find(name);
  if (found == controls.end()) {
    throw std::runtime_error("the design has no " + std::string(kind) + " " + std::string(name));
  }
  return *found->second;
}

}  // namespace

DesignFonts::DesignFonts(int dpi) {
  // The index is cast to DesignFont here and back in operator[], so the enumerators must run from
  // 0 without gaps, kDesignFontCount of them.
  for (size_t i = 0; i < fonts_.size(); ++i) {
    fonts_[i].reset(CreateDesignFont(Win32FontOf(static_cast<DesignFont>(i)), dpi));
  }
}

// The form's own window, a container like the pages and the group box, whose other messages
// the form handles.
class Form1::FormWindow final : public Container {
 public:
  FormWindow(HWND window, Form1& form) : Container(window), form_(form) {}

 protected:
  LRESULT OnContainerMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (std::optional<LRESULT> result = form_.OnMessage(message, wparam, lparam)) {
      return *result;
    }
    return Default(message, wparam, lparam);
  }

 private:
  Form1& form_;
};

// The design's controls, each kind's own by its design name.
class Form1::Controls final : public panel::ControlsByName {
 public:
  explicit Controls(Form1& form) : form_(form) {}

  panel::TForm& Form() override { return form_; }
  panel::TButton& Button(std::string_view name) override { return Named(buttons, name, "button"); }
  panel::TTrackBar& TrackBar(std::string_view name) override {
    return Named(track_bars, name, "track bar");
  }
  panel::TLabel& Label(std::string_view name) override { return Named(labels, name, "label"); }
  panel::TMemo& Memo(std::string_view name) override { return Named(memos, name, "memo"); }
  panel::TTimer& Timer(std::string_view name) override { return Named(timers, name, "timer"); }

  ByName<Win32Button> buttons;
  ByName<Win32TrackBar> track_bars;
  ByName<Win32Label> labels;
  ByName<Win32Memo> memos;
  ByName<Win32GroupBox> group_boxes;
  ByName<Win32PageControl> page_controls;
  ByName<Win32TabSheet> pages;
  ByName<Win32Timer> timers;

 private:
  Form1& form_;
};

Form1::Form1(device::Device& device, std::span<const ControlDesign> design)
    : dpi_(SystemDpi()), fonts_(dpi_) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClasses(instance);
  const Place& frame = kForm1.frame;
  HWND window = CreateWindowExW(
      WS_EX_CONTROLPARENT, kFormClass, device::Utf16(kForm1.caption).c_str(),
      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame.left, frame.top, Scaled(frame.width, dpi_),
      Scaled(frame.height, dpi_), nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    const DWORD error = GetLastError();
    ThrowSystemError("create the window Form1", error);
  }
  // Owned from here on, so a throw further down still destroys the window and its children.
  window_.reset(window);
  form_window_ = std::make_unique<FormWindow>(window, *this);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[DesignFont::kStandard]), FALSE);
  // Rows that name Form1 as their parent find it through Find, like any other parent.
  windows_.emplace("Form1", window);
  controls_ = std::make_unique<Controls>(*this);
  for (const ControlDesign& control : design) {
    CreateControl(control);
  }
  // Pages come from rows after their page control's, so the first can be shown only once the loop
  // is done.
  for (const auto& [name, page_control] : controls_->page_controls) {
    page_control->ShowFirstPage();
  }
  logic_ = std::make_unique<panel::TForm1>(*controls_, device);
}

Form1::~Form1() = default;

void Form1::Show(int show_command) {
  ShowWindow(Window(), show_command);
  UpdateWindow(Window());
  // Find throws if the design passed to the constructor has no Button5.
  SetFocus(Find("Button5"));
}

// Sent, not posted, so the same path as a user's close has run to its end when this returns.
void Form1::Close() { SendMessageW(Window(), WM_CLOSE, 0, 0); }

int Form1::Run() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // A message IsDialogMessageW has taken must not be dispatched again. Once the window is gone,
    // what is still queued, up to WM_QUIT, is dispatched plainly.
    if (!IsWindow(Window()) || !IsDialogMessageW(Window(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return static_cast<int>(message.wParam);
}

HWND Form1::Find(std::string_view name) const {
  const auto found = windows_.find(name);
  if (found == windows_.end()) {
    throw std::runtime_error("the design has no control " + std::string(name));
  }
  return found->second;
}

std::optional<LRESULT> Form1::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = Window();
  switch (message) {
    case WM_CLOSE:
      // Every way of closing the window ends here, and the panel hears of it once.
      if (!closed_) {
        // Set before the raise, so a handler that calls Close itself does not raise OnClose again.
        closed_ = true;
        panel::Raise(OnClose);
      }
      // reset empties window_ before it calls DestroyWindow, so WM_DESTROY comes back into this
      // method while Window() is already nullptr.
      window_.reset();
      return 0;
    case DM_GETDEFID:
      return FocusedButtonAsDefault(window);
    case WM_NEXTDLGCTL:
      // A nonzero low word of lparam means that wparam is the window to focus. Otherwise wparam
      // gives the direction from the focused control: nonzero for the previous tab stop, 0 for the
      // next.
      SetFocus(LOWORD(lparam) != 0 ? reinterpret_cast<HWND>(wparam)
                                   : GetNextDlgTabItem(window, GetFocus(), wparam != 0));
      return 0;
    case WM_DESTROY:
      // A window destroyed without WM_CLOSE having come first does not end the message loop.
      if (closed_) {
        PostQuitMessage(0);
      }
      return 0;
    default:
      return std::nullopt;
  }
}

// Each kind makes its own window from the row; the form keeps it by its kind and name, and
// hands the page control its pages. A timer ticks through its parent's window.
void Form1::CreateControl(const ControlDesign& design) {
  if (design.kind == ControlKind::kTimer) {
    return CreateTimer(design);
  }
  // windows_ already holds the form itself, so the first control gets id 101. Timers are not
  // entered there and use up no control id.
  const CreateArgs args{design, Find(design.parent), fonts_[design.font], dpi_,
                        kFirstControlId + static_cast<int>(windows_.size())};
  const auto keep = [&](auto& controls, auto control) {
    // The handle is read before the move below leaves control empty.
    windows_.emplace(design.name, control->Handle());
    controls.emplace(design.name, std::move(control));
  };
  switch (design.kind) {
    case ControlKind::kButton:
      return keep(controls_->buttons, std::make_unique<Win32Button>(args));
    case ControlKind::kTrackBar:
      return keep(controls_->track_bars, std::make_unique<Win32TrackBar>(args));
    case ControlKind::kLabel:
      return keep(controls_->labels, std::make_unique<Win32Label>(args));
    case ControlKind::kMemo:
      return keep(controls_->memos, std::make_unique<Win32Memo>(args));
    case ControlKind::kGroupBox:
      return keep(controls_->group_boxes, std::make_unique<Win32GroupBox>(args));
    case ControlKind::kPageControl:
      return keep(controls_->page_controls, std::make_unique<Win32PageControl>(args));
    case ControlKind::kTabSheet: {
      Win32PageControl& tabs = Named(controls_->page_controls, design.parent, "page control");
      auto page = std::make_unique<Win32TabSheet>(args);
      // The page is handed over by reference before keep takes the pointer; moving a unique_ptr
      // leaves the object at its address, so the reference stays good.
      tabs.AddPage(*page);
      return keep(controls_->pages, std::move(page));
    }
    case ControlKind::kTimer:
      break;
  }
}

// Ids count up across the whole form, 1 for the first timer and 2 for the second, whichever window
// they tick through. That window must be a Container, whose WM_TIMER handling finds the timer by
// window and id.
void Form1::CreateTimer(const ControlDesign& design) {
  auto timer =
      std::make_unique<Win32Timer>(Find(design.parent), kFirstTimerId + controls_->timers.size(),
                                   design::TimerOf(design).interval_ms);
  timer->SetEnabled(design.enabled);
  controls_->timers.emplace(design.name, std::move(timer));
}

}  // namespace ui
