// TscrollArea: a page that lays out more than its height shows. A vertical scroll bar at the
// page's right (or at a column's edge) moves the page's children up and down together; the page
// moves what it paints itself by the same amount. Pixels are the page's client pixels.
#pragma once
#include <functional>
#include <memory>

#include "platform/controls.h"

class TscrollArea {
 public:
  explicit TscrollArea(platform::TWinControl& page);
  ~TscrollArea();
  TscrollArea(const TscrollArea&) = delete;
  TscrollArea& operator=(const TscrollArea&) = delete;

  // The bar's thickness.
  [[nodiscard]] static int barWidth();
  // Called at the end of every layout, with the children just laid out unscrolled (content
  // pixels): the content's height and where the bar stands (its left edge). The bar shows when
  // the content is taller than the page; the children and the page's own drawing then move up
  // by the offset kept from before (as far as the new content allows).
  void laidOut(int contentHeight, int barLeft);
  // How far the content is scrolled up (0 while it fits).
  [[nodiscard]] int offset() const { return foffset; }
  [[nodiscard]] bool scrolling() const;
  void scrollTo(int offset);
  // Three steps of the bar per notch; false when the page does not scroll.
  bool wheel(int delta);
  // Scrolls the least that shows a descendant of the page whole (its top, when taller).
  void show(platform::TWinControl* c);
  // The page is turned to: it shows its top. The first control then given the focus moves it
  // only when that control's first line would be out of view.
  void opened();
  [[nodiscard]] platform::TScrollBar& bar() { return *fbar; }

  // Moves what the page draws itself (its panels' rectangles) by dy, after the children moved.
  std::function<void(int dy)> onShift;

 private:
  void shift(int dy);
  platform::TWinControl& fpage;
  std::unique_ptr<platform::TScrollBar> fbar;
  int foffset = 0, fcontent = 0;
  bool ffresh = false;  // opened, and neither scrolled nor a control shown since
};
