#include "ui/win32/Form1.h"

#include <commctrl.h>

#include <stdexcept>
#include <vector>

#include "device/WindowsText.h"
#include "panel/Unit1.h"
#include "ui/win32/ChildControl.h"
#include "ui/win32/Win32Controls.h"
#include "ui/win32/WindowTie.h"

namespace ui {
namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
constexpr wchar_t kPageClass[] = L"TTabSheet";
constexpr UINT_PTR kTimer1Id = 1;
constexpr int kFirstControlId = 100;
constexpr WindowTie<Form1> kForms(L"device-panel.Form1");

// The error is read by the caller right after the call that failed: building the message, or
// anything else called before, may overwrite it.
[[noreturn]] void Fail(const std::string& what, DWORD error) {
  throw std::runtime_error("cannot " + what + " (system error " + std::to_string(error) + ")");
}

int SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The form's pages and its group box hold controls too, and hand their notifications to them.
LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (std::optional<LRESULT> result = NotifyChild(message, wparam, lparam)) {
    return *result;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The group box holds controls too. Its own drawing covers only its frame and caption, so it is
// given the form's background inside.
LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                              UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  if (std::optional<LRESULT> result = NotifyChild(message, wparam, lparam)) {
    return *result;
  }
  // A multi-line edit moves the focus on Tab by asking its parent, as in a dialog.
  if (message == WM_NEXTDLGCTL) {
    return SendMessageW(GetAncestor(window, GA_ROOT), message, wparam, lparam);
  }
  if (message == WM_ERASEBKGND) {
    RECT inside{};
    GetClientRect(window, &inside);
    FillRect(reinterpret_cast<HDC>(wparam), &inside, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

RECT DisplayArea(HWND tabs) {
  RECT area{};
  GetClientRect(tabs, &area);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  return area;
}

// The pages lie over the tab control's display area as its siblings, so that Tab reaches the
// tab control itself and then the shown page's controls. The tab control leaves that area to
// them instead of painting over it.
LRESULT CALLBACK PaintAroundPages(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                  UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  if (message == WM_PAINT && wparam == 0) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const RECT area = DisplayArea(window);
    ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
    DefSubclassProc(window, WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    HDC dc = reinterpret_cast<HDC>(wparam);
    const int saved = SaveDC(dc);
    const RECT area = DisplayArea(window);
    ExcludeClipRect(dc, area.left, area.top, area.right, area.bottom);
    const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
    RestoreDC(dc, saved);
    return result;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// Enter clicks the focused button, as on a dialog, where the focused push button is the
// default one; elsewhere there is no default button.
LRESULT FocusedButtonAsDefault(HWND form) {
  HWND focus = GetFocus();
  if (IsChild(form, focus) && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON)) {
    return MAKELRESULT(GetDlgCtrlID(focus), DC_HASDEFID);
  }
  return 0;
}

void RegisterWindowClass(const WNDCLASSEXW& window_class) {
  if (RegisterClassExW(&window_class) == 0) {
    const DWORD error = GetLastError();
    Fail("register the window class " + device::Utf8(window_class.lpszClassName), error);
  }
}

void RegisterWindowClasses(HINSTANCE instance, WNDPROC form_proc) {
  static const bool registered = [&] {
    INITCOMMONCONTROLSEX controls{sizeof(controls),
                                  ICC_BAR_CLASSES | ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW form{};
    form.cbSize = sizeof(form);
    form.lpfnWndProc = form_proc;
    form.hInstance = instance;
    form.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    WNDCLASSEXW page = form;
    page.lpfnWndProc = PageProc;
    page.hIcon = nullptr;
    page.lpszClassName = kPageClass;
    RegisterWindowClass(form);
    RegisterWindowClass(page);
    return true;
  }();
  (void)registered;
}

HFONT CreateDesignFont(const FontDesign& font, int dpi) {
  LOGFONTW face{};
  face.lfHeight = -MulDiv(font.pixels, dpi, kDesignDpi);
  face.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  face.lfCharSet = font.char_set;
  face.lfQuality = DEFAULT_QUALITY;
  wcsncpy(face.lfFaceName, font.face, LF_FACESIZE - 1);
  HFONT handle = CreateFontIndirectW(&face);
  if (handle == nullptr) {
    // GDI sets no error code for a font it cannot make.
    throw std::runtime_error("cannot create the font " + device::Utf8(font.face) + " " +
                             std::to_string(font.pixels) + " px");
  }
  return handle;
}

// Shows the page whose tab is selected and hides the others.
class PageControl final : public ChildControl {
 public:
  using ChildControl::ChildControl;

  void AddPage(HWND page) { pages_.push_back(page); }

  void Select(int index) {
    TabCtrl_SetCurSel(Handle(), index);
    ShowSelected();
  }

  void OnNotify(const NMHDR& header) override {
    if (header.code == TCN_SELCHANGE) {
      ShowSelected();
    }
  }

 private:
  void ShowSelected() {
    const int selected = TabCtrl_GetCurSel(Handle());
    for (size_t i = 0; i < pages_.size(); ++i) {
      ShowWindow(pages_[i], static_cast<int>(i) == selected ? SW_SHOW : SW_HIDE);
    }
  }

  std::vector<HWND> pages_;
};

struct WindowStyle {
  const wchar_t* window_class;
  DWORD style;
  DWORD extended_style;
};

WindowStyle StyleOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kButton:
      return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::kTrackBar:
      return {TRACKBAR_CLASSW, TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | WS_TABSTOP, 0};
    case ControlKind::kLabel:
      return {WC_STATICW, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
    case ControlKind::kMemo:
      return {WC_EDITW, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP,
              WS_EX_CLIENTEDGE};
    case ControlKind::kGroupBox:
      return {WC_BUTTONW, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::kPageControl:
      return {WC_TABCONTROLW, WS_TABSTOP, 0};
    case ControlKind::kTabSheet:
      break;
  }
  return {kPageClass, 0, WS_EX_CONTROLPARENT};
}

// What a control needs beyond its window style to be as designed.
void SetUp(HWND control, const ControlDesign& design) {
  switch (design.kind) {
    case ControlKind::kTrackBar: {
      const TrackBarDesign track_bar = TrackBarOf(design.name);
      SendMessageW(control, TBM_SETRANGE, FALSE, MAKELPARAM(track_bar.minimum, track_bar.maximum));
      SendMessageW(control, TBM_SETLINESIZE, 0, 1);
      // The control's own page size is a fifth of the range.
      SendMessageW(control, TBM_SETPAGESIZE, 0, 2);
      SendMessageW(control, TBM_SETTICFREQ, 1, 0);
      SendMessageW(control, TBM_SETPOS, TRUE, track_bar.position);
      break;
    }
    case ControlKind::kPageControl:
      SetWindowSubclass(control, PaintAroundPages, 0, 0);
      break;
    case ControlKind::kGroupBox:
      SetWindowSubclass(control, GroupBoxProc, 0, 0);
      break;
    default:
      break;
  }
}

COLORREF TextColourOf(const ControlDesign& design) {
  return design.text_colour == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : design.text_colour;
}

}  // namespace

DesignFonts::DesignFonts(int dpi) {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    fonts_[i].reset(CreateDesignFont(FontOf(static_cast<DesignFont>(i)), dpi));
  }
}

using Labels = std::map<std::string, std::unique_ptr<Win32Label>, std::less<>>;

// Every label of the design, the About page's too, since each paints its own colours.
Labels LabelsOf(const Form1& form, std::span<const ControlDesign> design) {
  Labels labels;
  for (const ControlDesign& control : design) {
    if (control.kind == ControlKind::kLabel) {
      labels.emplace(control.name,
                     std::make_unique<Win32Label>(form.Find(control.name), TextColourOf(control)));
    }
  }
  return labels;
}

Win32Label& LabelOf(const Labels& labels, const std::string& name) {
  const auto found = labels.find(name);
  if (found == labels.end()) {
    throw std::runtime_error("the design has no label " + name);
  }
  return *found->second;
}

// The window operations on the design's controls, and the logic that drives them.
struct Form1::Controls {
  Controls(Form1& form, device::Device& device, std::span<const ControlDesign> design)
      : PageControl1(form.Find("PageControl1")),
        labels(LabelsOf(form, design)),
        logic({.Form1 = form,
               .Button1 = Own<Win32Button>(form.Find("Button1")),
               .Button2 = Own<Win32Button>(form.Find("Button2")),
               .Button3 = Own<Win32Button>(form.Find("Button3")),
               .Button4 = Own<Win32Button>(form.Find("Button4")),
               .Button5 = Own<Win32Button>(form.Find("Button5")),
               .Button6 = Own<Win32Button>(form.Find("Button6")),
               .Button7 = Own<Win32Button>(form.Find("Button7")),
               .Button8 = Own<Win32Button>(form.Find("Button8")),
               .Button9 = Own<Win32Button>(form.Find("Button9")),
               .TrackBar1 = Own<Win32TrackBar>(form.Find("TrackBar1")),
               .TrackBar2 = Own<Win32TrackBar>(form.Find("TrackBar2")),
               .TrackBar3 = Own<Win32TrackBar>(form.Find("TrackBar3")),
               .Label1 = LabelOf(labels, "Label1"),
               .Label2 = LabelOf(labels, "Label2"),
               .Label3 = LabelOf(labels, "Label3"),
               .Memo1 = Own<Win32Memo>(form.Find("Memo1")),
               .Timer1 = Own<Win32Timer>(form.Window(), kTimer1Id, kTimer1IntervalMs)},
              device) {
    PageControl1.AddPage(form.Find("TabSheet1"));
    PageControl1.AddPage(form.Find("TabSheet2"));
    PageControl1.Select(1);
  }

  // Keeps a window operation for as long as the logic that works it.
  template <typename Control, typename... Arguments>
  Control& Own(Arguments... arguments) {
    auto control = std::make_shared<Control>(arguments...);
    owned.push_back(control);
    return *control;
  }

  PageControl PageControl1;
  // The logic holds the labels and the owned controls by reference, so they are declared
  // before it: made before it, and gone after it.
  Labels labels;
  std::vector<std::shared_ptr<void>> owned;
  panel::TForm1 logic;
};

Form1::Form1(device::Device& device, std::span<const ControlDesign> design)
    : dpi_(SystemDpi()), fonts_(dpi_) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  RegisterWindowClasses(instance, FormProc);
  HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, kForm1Caption,
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, kForm1Frame.left,
                                kForm1Frame.top, Scaled(kForm1Frame.width),
                                Scaled(kForm1Frame.height), nullptr, nullptr, instance, this);
  if (window == nullptr) {
    const DWORD error = GetLastError();
    Fail("create the window Form1", error);
  }
  window_.reset(window);
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[DesignFont::kStandard]), FALSE);
  windows_.emplace("Form1", window);
  for (const ControlDesign& control : design) {
    CreateControl(control);
  }
  controls_ = std::make_unique<Controls>(*this, device, design);
}

Form1::~Form1() = default;

void Form1::Show(int show_command) {
  ShowWindow(Window(), show_command);
  UpdateWindow(Window());
  SetFocus(Find("Button5"));
}

void Form1::Close() { SendMessageW(Window(), WM_CLOSE, 0, 0); }

int Form1::Run() {
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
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

LRESULT CALLBACK Form1::FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form1*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    if (!kForms.Tie(window, *form)) {
      return FALSE;
    }
  }
  Form1* form = kForms.Find(window);
  if (form == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  if (message == WM_NCDESTROY) {
    // The window's last message: after it, nothing reaches the form through it.
    kForms.Untie(window, *form);
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return form->OnMessage(window, message, wparam, lparam);
}

LRESULT Form1::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (std::optional<LRESULT> result = NotifyChild(message, wparam, lparam)) {
    return *result;
  }
  switch (message) {
    case WM_TIMER:
      if (wparam == kTimer1Id && controls_ != nullptr) {
        panel::Raise(controls_->logic.Timer1.OnTimer);
      }
      return 0;
    case WM_CLOSE:
      // Every way of closing the window ends here, and the panel hears of it once.
      if (!closed_) {
        closed_ = true;
        panel::Raise(OnClose);
      }
      window_.reset();
      return 0;
    case DM_GETDEFID:
      return FocusedButtonAsDefault(window);
    case WM_NEXTDLGCTL:
      SetFocus(LOWORD(lparam) != 0 ? reinterpret_cast<HWND>(wparam)
                                   : GetNextDlgTabItem(window, GetFocus(), wparam != 0));
      return 0;
    case WM_DESTROY:
      if (closed_) {
        PostQuitMessage(0);
      }
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

void Form1::CreateControl(const ControlDesign& design) {
  const WindowStyle style = StyleOf(design.kind);
  HWND parent = Find(design.parent);
  RECT place = {Scaled(design.place.left), Scaled(design.place.top),
                Scaled(design.place.left + design.place.width),
                Scaled(design.place.top + design.place.height)};
  if (design.kind == ControlKind::kTabSheet) {
    TCITEMW tab{};
    tab.mask = TCIF_TEXT;
    tab.pszText = const_cast<wchar_t*>(design.text);
    TabCtrl_InsertItem(parent, TabCtrl_GetItemCount(parent), &tab);
    place = DisplayArea(parent);
    MapWindowPoints(parent, Window(), reinterpret_cast<POINT*>(&place), 2);
    parent = Window();
  }
  const bool page = design.kind == ControlKind::kTabSheet;
  const DWORD visible = page ? 0 : WS_VISIBLE;
  const DWORD disabled = EnabledAtStart(design.name) ? 0 : WS_DISABLED;
  HWND control = CreateWindowExW(
      style.extended_style, style.window_class, page ? L"" : design.text,
      WS_CHILD | visible | disabled | style.style, place.left, place.top, place.right - place.left,
      place.bottom - place.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + windows_.size())),
      GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) {
    const DWORD error = GetLastError();
    Fail("create the control " + std::string(design.name), error);
  }
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_[design.font]), FALSE);
  SetUp(control, design);
  windows_.emplace(design.name, control);
}

}  // namespace ui
