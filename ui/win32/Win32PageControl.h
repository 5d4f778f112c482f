// The design's page control, PageControl1, and its pages, TabSheet1 and TabSheet2.
#pragma once

#include <windows.h>

#include <vector>

#include "ui/win32/ChildControl.h"
#include "ui/win32/Container.h"
#include "ui/win32/CreateChild.h"

namespace ui {

// A page: a window of its own class that holds its controls. It lies over its page control's
// display area as the control's sibling, so that Tab reaches the page control itself and then
// the shown page's controls.
class Win32TabSheet final : public Container {
 public:
  // Registers the pages' window class, once for the program.
  static void RegisterClass(HINSTANCE instance);

  // Adds the page's tab to the page control in args.parent and makes the page, hidden.
  explicit Win32TabSheet(const CreateArgs& args);
};

// Shows the page whose tab is selected and hides the others; at start, the page its design
// names.
class Win32PageControl final : public ChildControl {
 public:
  explicit Win32PageControl(const CreateArgs& args);

  void AddPage(const Win32TabSheet& page) { pages_.push_back(page.Handle()); }
  // Selects the page the design shows at start, once its pages are added.
  void ShowFirstPage() { Select(first_page_); }
  void Select(int index);

  LRESULT OnNotify(const NMHDR& header) override;

 protected:
  // The page control leaves its display area to the pages instead of painting over it.
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void ShowSelected();

  int first_page_;
  std::vector<HWND> pages_;
};

}  // namespace ui
