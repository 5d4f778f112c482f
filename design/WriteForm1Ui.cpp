// write-form1-ui FILE: writes the design as the Qt Designer form Form1.ui, which uic makes the
// Qt window's widgets of. Each kind gets the widget class and the properties that make it look
// and behave as the Win32 window's control of that kind; a timer is no widget, and the window
// makes its own from the design.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "design/Form1Design.h"

namespace {

using design::ControlDesign;
using design::ControlKind;

// Makes text fit for the inside of an element: "- > 64" becomes "- &gt; 64". Quotes stay as they
// are, so the result is not meant for an attribute value. Going byte by byte is fine for UTF-8,
// whose multi-byte characters contain no ASCII bytes.
std::string Escaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The value goes in as finished markup and is not escaped here; plain text has to pass through
// Text() first.
std::string Property(std::string_view name, std::string_view value) {
  return "<property name=\"" + std::string(name) + "\">" + std::string(value) + "</property>";
}

// Of the three value wrappers this one alone escapes, since the other two take numbers and fixed
// Qt names.
std::string Text(std::string_view text) { return "<string>" + Escaped(text) + "</string>"; }
std::string Number(int number) { return "<number>" + std::to_string(number) + "</number>"; }
std::string Enum(std::string_view value) { return "<enum>" + std::string(value) + "</enum>"; }

// The position is separate from the place because the form mixes two sources: its client size, 513
// by 474, with the corner of its outer frame, 256 and 139.
std::string Geometry(const design::Place& place, int left, int top) {
  return Property("geometry", "<rect><x>" + std::to_string(left) + "</x><y>" + std::to_string(top) +
                                  "</y><width>" + std::to_string(place.width) + "</width><height>" +
                                  std::to_string(place.height) + "</height></rect>");
}

// Bold is written only when set, as a font is not bold by default. The cyrillic flag has no
// counterpart in the form file and is not used.
std::string Font(design::DesignFont font) {
  const design::FontDesign designed = design::FontOf(font);
  return Property("font", "<font><family>" + std::string(designed.family) + "</family><pointsize>" +
                              std::to_string(designed.points) + "</pointsize>" +
                              (designed.bold ? "<bold>true</bold>" : "") + "</font>");
}

// Takes a real 0xRRGGBB value: 0x0000ff gives "color: #0000ff;". Six digits and the terminator fit
// the buffer, but kWindowText would print as eight digits and be cut, so Label() keeps it away
// from here.
std::string Colour(uint32_t colour) {
  char hex[8];
  std::snprintf(hex, sizeof(hex), "%06x", static_cast<unsigned>(colour));
  return Property("styleSheet", Text("color: #" + std::string(hex) + ";"));
}

class UiWriter {
 public:
  // The stream is borrowed and must outlive the writer.
  explicit UiWriter(std::ostream& out) : out_(out) {}

  void Form() {
    Line(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    Line(0, "<ui version=\"4.0\">");
    Line(1, "<class>Form1</class>");
    Line(1, "<widget class=\"QWidget\" name=\"Form1\">");
    const design::FormDesign& form = design::kForm1;
    Line(2,
         Geometry({0, 0, form.client_width, form.client_height}, form.frame.left, form.frame.top));
    Line(2, Property("windowTitle", Text(form.caption)));
    // Qt widgets inherit their parent's font, so setting the standard one on the form lets the
    // controls below it leave theirs out.
    Line(2, Font(design::DesignFont::kStandard));
    Children("Form1", 2);
    Line(1, "</widget>");
    CustomWidgets();
    TabStops();
    Line(1, "<resources/>");
    Line(1, "<connections/>");
    Line(0, "</ui>");
  }

 private:
  void Line(int depth, std::string_view text) {
    out_ << std::string(static_cast<size_t>(depth), ' ') << text << '\n';
  }

  void Children(std::string_view parent, int depth) {
    for (const ControlDesign& control : design::Form1Design()) {
      if (parent == control.parent && design::IsOnScreen(control.kind)) {
        Widget(control, depth);
      }
    }
  }

  void Widget(const ControlDesign& control, int depth) {
    Line(depth, "<widget class=\"" + std::string(ClassOf(control.kind)) + "\" name=\"" +
                    control.name + "\">");
    Properties(control, depth + 1);
    // Children go inside the element still open, since nesting is what makes them children in the
    // form file.
    Children(control.name, depth + 1);
    Line(depth, "</widget>");
  }

  static std::string_view ClassOf(ControlKind kind) {
    switch (kind) {
      case ControlKind::kButton:
        return "QPushButton";
      case ControlKind::kTrackBar:
        return "ui::TrackBarSlider";
      case ControlKind::kLabel:
        return "QLabel";
      case ControlKind::kMemo:
        return "ui::MemoTextEdit";
      case ControlKind::kGroupBox:
        return "QGroupBox";
      case ControlKind::kPageControl:
        return "QTabWidget";
      case ControlKind::kTabSheet:
      case ControlKind::kTimer:
        break;
    }
    return "QWidget";
  }

  void Properties(const ControlDesign& control, int depth) {
    const std::string geometry = Geometry(control.place, control.place.left, control.place.top);
    const std::string disabled = control.enabled ? "" : Property("enabled", "<bool>false</bool>");
    switch (control.kind) {
      case ControlKind::kButton:
        Lines(depth, {geometry, Property("text", Text(control.text)), disabled});
        return;
      case ControlKind::kTrackBar:
        TrackBar(control, depth, geometry, disabled);
        return;
      case ControlKind::kLabel:
        Label(control, depth, geometry);
        return;
      case ControlKind::kMemo:
        Lines(depth, {geometry, Property("verticalScrollBarPolicy", Enum("Qt::ScrollBarAlwaysOn")),
                      Property("horizontalScrollBarPolicy", Enum("Qt::ScrollBarAlwaysOff")),
                      Property("lineWrapMode", Enum("QPlainTextEdit::WidgetWidth")),
                      Property("tabChangesFocus", "<bool>true</bool>"),
                      Property("plainText", Text(control.text)), disabled});
        return;
      case ControlKind::kGroupBox:
        Lines(depth, {geometry, Property("title", Text(control.text)), disabled});
        return;
      case ControlKind::kPageControl:
        Lines(depth, {geometry,
                      Property("currentIndex", Number(design::PageControlOf(control).first_page))});
        return;
      case ControlKind::kTabSheet:
        Line(depth, "<attribute name=\"title\">" + Text(control.text) + "</attribute>");
        return;
      case ControlKind::kTimer:
        return;
    }
  }

  void TrackBar(const ControlDesign& control, int depth, const std::string& geometry,
                const std::string& disabled) {
    const design::TrackBarDesign& range = design::TrackBarOf(control);
    Lines(depth,
          {geometry, disabled, Property("minimum", Number(range.minimum)),
           Property("maximum", Number(range.maximum)), Property("value", Number(range.start)),
           Property("singleStep", Number(design::kTrackBarLineStep)),
           Property("pageStep", Number(design::kTrackBarPageStep)),
           Property("tickInterval", Number(design::kTrackBarTickInterval)),
           Property("orientation", Enum("Qt::Horizontal")),
           Property("tickPosition", Enum("QSlider::TicksBelow"))});
  }

  void Label(const ControlDesign& control, int depth, const std::string& geometry) {
    // Both comparisons are against the defaults the label inherits, so an ordinary label gets
    // neither a font nor a style sheet.
    const bool own_font = control.font != design::DesignFont::kStandard;
    const bool own_colour = control.text_colour != design::kWindowText;
    // Plain text stops Qt from guessing whether a label is rich text, and the top alignment
    // replaces QLabel's vertical centring.
    Lines(depth,
          {geometry, own_font ? Font(control.font) : "",
           own_colour ? Colour(control.text_colour) : "", Property("text", Text(control.text)),
           Property("textFormat", Enum("Qt::PlainText")),
           Property("alignment", "<set>Qt::AlignLeft|Qt::AlignTop</set>")});
  }

  // The lines given, but the empty ones: a property the control does not need.
  void Lines(int depth, std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) {
      if (!line.empty()) {
        Line(depth, line);
      }
    }
  }

  // The design's kinds that the window's own widgets (ui/qt/) take on.
  void CustomWidgets() {
    Line(1, "<customwidgets>");
    CustomWidget("ui::TrackBarSlider", "QSlider", "ui/qt/TrackBarSlider.h");
    CustomWidget("ui::MemoTextEdit", "QPlainTextEdit", "ui/qt/MemoTextEdit.h");
    Line(1, "</customwidgets>");
  }

  void CustomWidget(const std::string& name, const std::string& base, const std::string& header) {
    Line(2, "<customwidget>");
    Line(3, "<class>" + name + "</class>");
    Line(3, "<extends>" + base + "</extends>");
    Line(3, "<header>" + header + "</header>");
    Line(2, "</customwidget>");
  }

  // Tab walks the controls that take the focus in the design's order, as on Win32.
  void TabStops() {
    Line(1, "<tabstops>");
    // Yields Button5, PageControl1, the controls of TabSheet2, then those of GroupBox1, ending
    // with Memo1.
    for (const ControlDesign& control : design::Form1Design()) {
      if (TakesFocus(control.kind)) {
        Line(2, "<tabstop>" + std::string(control.name) + "</tabstop>");
      }
    }
    Line(1, "</tabstops>");
  }

  static bool TakesFocus(ControlKind kind) {
    return kind == ControlKind::kButton || kind == ControlKind::kTrackBar ||
           kind == ControlKind::kMemo || kind == ControlKind::kPageControl;
  }

  std::ostream& out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write-form1-ui FILE\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  try {
    UiWriter(out).Form();
  } catch (const std::exception& error) {
    // A row that lacks its kind's own fields.
    std::cerr << "write-form1-ui: the design cannot be written: " << error.what() << '\n';
    return 1;
  }
  out.close();
  if (!out) {
    std::cerr << "write-form1-ui: cannot write " << argv[1] << '\n';
    return 1;
  }
  return 0;
}
