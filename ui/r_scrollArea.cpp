// TscrollArea: the children of a page moved together under a vertical scroll bar.
#include "ui/r_scrollArea.h"

#include <algorithm>
#include <utility>

#include "core/r_base.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::gp;

namespace {
}  // namespace

TscrollArea::TscrollArea(TWinControl& page) : fpage(page) {
  fbar = std::make_unique<TScrollBar>(&page, TScrollBar::Kind::Vertical);
  fbar->Hide();
  fbar->OnChange = [this](TScrollBar* b) {
    ffresh = false;
    scrollTo(b->Position());
  };
}

TscrollArea::~TscrollArea() = default;

int TscrollArea::barWidth() { return gp(17); }

bool TscrollArea::scrolling() const { return fbar->Visible(); }

void TscrollArea::laidOut(int contentHeight, int barLeft) {
  fcontent = contentHeight;
  const int view = fpage.Height();
  const bool need = contentHeight > view && view > 0;
  fbar->SetBounds(barLeft, 0, barWidth(), std::max(view, 0));
  fbar->SetVisible(need);
  fbar->SetParams(0, std::max(contentHeight - 1, 0), std::max(view, 1));
  fbar->SmallChange = gp(20);
  fbar->LargeChange = std::max(view - gp(40), gp(20));
  const int wanted = need ? std::clamp(foffset, 0, contentHeight - view) : 0;
  fbar->SetPosition(wanted);
  // The children stand unscrolled: they move by the whole offset.
  foffset = 0;
  if (wanted != 0) {
    foffset = wanted;
    shift(-wanted);
  }
  fbar->BringToFront();
}

void TscrollArea::scrollTo(int offset) {
  const int to = scrolling() ? std::clamp(offset, 0, std::max(fcontent - fpage.Height(), 0)) : 0;
  if (to == foffset) return;
  const int dy = foffset - to;
  foffset = to;
  if (fbar->Position() != to) fbar->SetPosition(to);
  shift(dy);
  fpage.Invalidate();
}

bool TscrollArea::wheel(int delta) {
  if (!scrolling()) return false;
  ffresh = false;
  fbar->wheel(delta);
  return true;
}

void TscrollArea::show(TWinControl* c) {
  if (!scrolling() || !c || c == fbar.get()) return;
  // The control's place on the page, through its parents.
  int top = 0;
  TWinControl* w = c;
  while (w && w != &fpage) {
    top += w->Top();
    w = w->Parent();
  }
  if (w != &fpage) return;
  const int bottom = top + c->Height(), view = fpage.Height();
  // Just opened: the page's top stays in view (the captions over its first controls) while the
  // control's first line shows.
  const bool fresh = std::exchange(ffresh, false);
  if (fresh && top >= 0 && top + std::min(c->Height(), gp(24)) <= view) return;
  if (top < 0) scrollTo(foffset + top);
  else if (bottom > view) scrollTo(foffset + std::min(bottom - view, top));
}

void TscrollArea::opened() {
  scrollTo(0);
  ffresh = true;
}

void TscrollArea::shift(int dy) {
  for (TWinControl* c : fpage.Controls())
    if (c != fbar.get()) c->SetBounds(c->Left(), c->Top() + dy, c->Width(), c->Height());
  if (onShift) onShift(dy);
}
