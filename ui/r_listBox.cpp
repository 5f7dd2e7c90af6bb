// The control set's list. Fixed heights keep every line's place arithmetic; measured heights keep
// one height per line. Painting walks only the lines that meet the dirty part.
#include "ui/r_listBox.h"

#include <algorithm>
#include <string_view>

#include "core/TDelayedEvent.h"
#include "core/os_drawing.h"
#include "core/os_text.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_controlSet.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_modal.h"

using namespace platform;
using namespace controlset;

namespace {
constexpr int kEdge = 2;         // the list's sunken edge (SM_CYEDGE)
constexpr int kCheckColumn = 20; // presses left of this toggle a check
}  // namespace

// The scroll bar starts hidden; updateBar shows it once the lines overflow. Moving the bar sets
// the top line. Mouse and key events go to the member handlers, and any change to Items goes
// through linesChanged.
TlistBox::TlistBox(TWinControl* owner) : TQYcontrol(owner) {
  Color = clWhite;
  colour = static_cast<int32_t>(clWhite);
  TabStop = true;
  fitemHeight = gp(18);
  fbar = std::make_unique<TScrollBar>(this, TScrollBar::Kind::Vertical);
  fbar->Hide();
  fbar->OnChange = [this](TScrollBar* b) {
    setTopIndex(b->Position());
    if (onScroll) onScroll(this);
  };
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState s, int x, int y) { mouseDown(b, s, x, y); };
  OnMouseMove = [this](TWinControl*, TShiftState, int x, int y) { mouseMove(x, y); };
  OnMouseUp = [this](TWinControl*, TMouseButton b, TShiftState s, int x, int y) { mouseUp(b, s, x, y); };
  OnMouseLeave = [this](TWinControl*) { mouseLeave(); };
  OnKeyDown = [this](TWinControl*, int& key, TShiftState s) { keyDown(key, s); };
  OnResize = [this](TWinControl*) { updateBar(); };
  Items.onChange = [this] { linesChanged(); };
}

// Delayed scrollToTop callbacks that still hold the weak pointer see false and do nothing.
TlistBox::~TlistBox() { *falive = false; }

// ---- lines --------------------------------------------------------------------------------------

int TlistBox::add(const std::string& s, int32_t itemid) {
  // fappending makes linesChanged ignore this one addition, so the whole list is not repainted.
  // add then syncs the sizes itself and repaints only the new line.
  fappending = true;
  const int i = TosText::addListID(Items, s, itemid);
  fappending = false;
  syncSize();
  // In variable mode, the last height entry (grown by syncSize) takes onMeasureItem's height, at
  // least 1, or the default height when no measure handler is set.
  if (fvariable) fheights.back() = onMeasureItem ? std::max(onMeasureItem(this, i), 1) : fitemHeight;
  updateBar();
  invalidateItem(i);
  // With the null fill, the area under the last line moves, so everything is repainted.
  if (withNullFill) Invalidate();
  return i;
}

void TlistBox::clear() {
  Items.clear();
  fsel.clear();
  fheights.clear();
  // -1 means no current line and no anchor.
  fitemIndex = fanchor = -1;
  ftop = 0;
  over = -1;
  updateBar();
  Invalidate();
}

// An index outside the list gives id -1.
int32_t TlistBox::id(int i) const { return i >= 0 && i < count() ? TosText::ListID(Items, i) : -1; }

int32_t TlistBox::itemId() const { return fitemIndex >= 0 && fitemIndex < count() ? id(fitemIndex) : -1; }

// setItemIndex turns any index outside the list into -1.
void TlistBox::setItemId(int32_t v) { setItemIndex(TosText::ListIndexOfID(Items, v)); }

void TlistBox::setResult(const std::string& s) { setItemIndex(Items.indexOf(s)); }

// Lines taken out or put in through Items move every line after them, and the fill below the
// last: the whole list is drawn again rather than show lines it no longer holds.
void TlistBox::linesChanged() {
  if (fappending) return;
  syncSize();
  updateBar();
  Invalidate();
}

// fsel keeps one flag per line, and in variable mode fheights keeps one height per line. New
// entries start unselected and at the default height. The current index is pulled back to the last
// line, which becomes -1 on an empty list.
void TlistBox::syncSize() {
  const size_t n = static_cast<size_t>(count());
  if (fsel.size() != n) fsel.resize(n, 0);
  if (fvariable && fheights.size() != n) fheights.resize(n, fitemHeight);
  if (fitemIndex >= count()) fitemIndex = count() - 1;
}

// ---- selection ----------------------------------------------------------------------------------

bool TlistBox::selected(int i) const {
  if (i < 0 || i >= count()) return false;
  // Single mode keeps no flags: its selection is the current index alone.
  if (selectMode == TselectMode::Single) return i == fitemIndex;
  return static_cast<size_t>(i) < fsel.size() && fsel[static_cast<size_t>(i)] != 0;
}

void TlistBox::setSelected(int i, bool on) {
  syncSize();
  if (i < 0 || i >= count()) return;
  if (selectMode == TselectMode::Single) {
    if (on) setItemIndex(i);
    else if (i == fitemIndex) setItemIndex(-1);
    return;
  }
  fsel[static_cast<size_t>(i)] = on ? 1 : 0;
  invalidateItem(i);
}

int TlistBox::selCount() const {
  if (selectMode == TselectMode::Single) return fitemIndex >= 0 ? 1 : 0;
  return static_cast<int>(std::count(fsel.begin(), fsel.end(), 1));
}

void TlistBox::setItemIndex(int i) {
  syncSize();
  // Any out-of-range index becomes -1, which clears the current line.
  if (i < -1 || i >= count()) i = -1;
  const int old = fitemIndex;
  fitemIndex = i;
  // The anchor moves too, so a later Shift-press ranges from here.
  fanchor = i;
  if (selectMode != TselectMode::Single && !fcheckList) {
    // As the framework's lists: the index selects that line alone.
    for (size_t k = 0; k < fsel.size(); ++k)
      if (fsel[k]) {
        fsel[k] = 0;
        invalidateItem(static_cast<int>(k));
      }
    if (i >= 0) fsel[static_cast<size_t>(i)] = 1;
  }
  // Both the old row and the new row are repainted. For -1, itemRect is empty, so nothing is
  // invalidated.
  invalidateItem(old);
  invalidateItem(i);
}

void TlistBox::setAsCheckList(bool v) {
  fcheckList = v;
  // A check list uses Multiple mode, where each press toggles a line; leaving check-list mode
  // gives Extended mode.
  selectMode = v ? TselectMode::Multiple : TselectMode::Extended;
  Invalidate();
}

void TlistBox::setVarious(bool v) {
  fvarious = v;
  Invalidate();
}

// A choice made by mouse or keys; a readonly list ignores it. flastByMouse lets PopUp tell a click
// from a key.
void TlistBox::userSelect(int i, TShiftState s, bool fromMouse) {
  if (i < 0 || i >= count() || readonly) return;
  flastByMouse = fromMouse;
  syncSize();
  const int old = fitemIndex;
  switch (selectMode) {
    case TselectMode::Single:
      fitemIndex = i;
      invalidateItem(old);
      invalidateItem(i);
      break;
    case TselectMode::Multiple:
      fitemIndex = i;
      // In Multiple mode only a mouse press toggles the line's flag; from the keys, the current
      // line moves alone.
      if (fromMouse) fsel[static_cast<size_t>(i)] ^= 1;
      invalidateItem(old);
      invalidateItem(i);
      break;
    case TselectMode::Extended: {
      if ((s & ssShift) && fanchor >= 0) {
        for (size_t k = 0; k < fsel.size(); ++k) fsel[k] = 0;
        for (int k = std::min(fanchor, i); k <= std::max(fanchor, i); ++k) fsel[static_cast<size_t>(k)] = 1;
        Invalidate();
      } else if (s & ssCtrl) {
        fsel[static_cast<size_t>(i)] ^= 1;
        fanchor = i;
      } else {
        for (size_t k = 0; k < fsel.size(); ++k)
          if (fsel[k]) {
            fsel[k] = 0;
            invalidateItem(static_cast<int>(k));
          }
        fsel[static_cast<size_t>(i)] = 1;
        fanchor = i;
      }
      fitemIndex = i;
      invalidateItem(old);
      invalidateItem(i);
      break;
    }
  }
  // In every mode, the current line is then scrolled into view and onClick fires.
  scrollIntoView();
  if (onClick) onClick(this);
}

// ---- heights and scrolling ----------------------------------------------------------------------

void TlistBox::setItemHeight(int v) {
  fitemHeight = std::max(v, 1);
  updateBar();
  Invalidate();
}

void TlistBox::setVariableHeight(bool v) {
  fvariable = v;
  // Switching either way resets every height to the default; heights are measured again only when
  // switching on.
  fheights.assign(static_cast<size_t>(count()), fitemHeight);
  if (v) reCalculateHeights();
  updateBar();
  Invalidate();
}

void TlistBox::reCalculateHeights() {
  if (!onMeasureItem) return;
  syncSize();
  for (int i = 0; i < count(); ++i) {
    const int h = std::max(onMeasureItem(this, i), 1);
    if (fvariable) fheights[static_cast<size_t>(i)] = h;
    else if (i == 0) fitemHeight = h;
  }
  updateBar();
  Invalidate();
}

void TlistBox::resetHeight(int index, int height) {
  syncSize();
  if (index < 0 || index >= count()) return;
  if (fvariable) fheights[static_cast<size_t>(index)] = std::max(height, 1);
  else fitemHeight = std::max(height, 1);
  updateBar();
  Invalidate();
}

int TlistBox::heightOf(int i) const {
  // Fixed mode, or an index outside the heights, gives the default height.
  if (fvariable && i >= 0 && static_cast<size_t>(i) < fheights.size()) return fheights[static_cast<size_t>(i)];
  return fitemHeight;
}

int TlistBox::viewHeight() const { return std::max(Height() - 2 * kEdge, 0); }

int TlistBox::offsetOf(int i) const {
  // In fixed mode the offset is a product. In variable mode it is the sum of the heights above i,
  // a walk linear in i. Example: heights 18, 24, 18 give offsetOf(2) = 42.
  if (!fvariable) return i * fitemHeight;
  int y = 0;
  for (int k = 0; k < i; ++k) y += heightOf(k);
  return y;
}

TRect TlistBox::itemRect(int i) const {
  if (i < ftop || i >= count()) return {};
  const int y = kEdge + (fvariable ? offsetOf(i) - offsetOf(ftop) : (i - ftop) * fitemHeight);
  if (y >= Height()) return {};
  // Rows stop short of the bar while the bar is visible.
  const int right = Width() - kEdge - (fbar->Visible() ? kScrollBar : 0);
  return Rect(kEdge, y, right, y + heightOf(i));
}

int TlistBox::itemAt(int x, int y) const {
  if (x < 0 || x >= Width() || y < kEdge) return -1;
  if (!fvariable) {
    const int i = ftop + (y - kEdge) / fitemHeight;
    return i < count() ? i : -1;
  }
  int at = kEdge;
  for (int i = ftop; i < count(); ++i) {
    at += heightOf(i);
    if (y < at) return i;
    // The walk stops once it passes the list's bottom.
    if (at > Height()) break;
  }
  return -1;
}

// Counts whole lines of the default height, also in variable mode.
int TlistBox::itemsInView() const { return viewHeight() / std::max(fitemHeight, 1); }

int TlistBox::bottomIndex() const {
  const int i = itemAt(10, Height() - 2 * kEdge);
  // When no line stands at the view's bottom, the list ends above it and count() is returned.
  return i < 0 ? count() : i;
}

void TlistBox::setTopIndex(int v) {
  // The top is clamped so the last page stays full. Example: 20 lines with 8 in view gives maxTop
  // 12.
  const int maxTop = std::max(0, count() - std::max(itemsInView(), 1));
  v = std::clamp(v, 0, maxTop);
  if (v == ftop) return;
  ftop = v;
  fbar->SetPosition(ftop);
  Invalidate();
}

void TlistBox::scrollIntoView() {
  if (fitemIndex < 0) return;
  if (fitemIndex < ftop) setTopIndex(fitemIndex);
  else if (fitemIndex - ftop >= itemsInView()) setTopIndex(fitemIndex - itemsInView() + 1);
}

void TlistBox::centreOnSelected() {
  if (fitemIndex > 0 && count() > itemsInView()) setTopIndex(std::max(0, fitemIndex - itemsInView() / 2 - 1));
}

void TlistBox::scrollToTop() {
  if (!os) return;
  std::weak_ptr<bool> alive = falive;
  // Runs 40 ms later. The weak pointer skips the call once the list is gone.
  os->delay(40, [this, alive](TtrailSource*) {
    if (auto a = alive.lock(); a && *a && count() > 0) setTopIndex(0);
  });
}

int TlistBox::NaturalHeight() const {
  int h = 0;
  // Every line's height plus the two edges.
  if (count() > 0) h = fvariable ? offsetOf(count()) : count() * fitemHeight;
  return h + 2 * kEdge;
}

int TlistBox::NaturalWidth() const {
  TCanvas& cv = TQYbutton::backCanvas();
  // Widths are measured in the program face at the default size, with no style.
  cv.Font.setName(fontman ? fontman->getFontName(programFace()) : programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  int w = 0;
  for (int i = 0; i < count(); ++i) w = std::max(w, cv.TextWidth(fitText(Items[i])));
  w += gp(8) + 2 * kEdge;
  // The bar's width is added when the lines do not fit.
  if (Height() < NaturalHeight()) w += kScrollBar;
  return w;
}

void TlistBox::setbounds(int left, int top, int width, int height) {
  // Any exception from SetBounds is swallowed here.
  try {
    SetBounds(left, top, width, height);
  } catch (...) {
    // as the framework's: a failure to place is not reported
  }
}

void TlistBox::updateBar() {
  syncSize();
  const int fit = std::max(itemsInView(), 1);
  // The bar is needed only when the lines overflow the height and there are more of them than fit
  // in a page.
  const bool need = NaturalHeight() > Height() && count() > fit;
  fbar->SetBounds(Width() - kEdge - kScrollBar, kEdge, kScrollBar, viewHeight());
  // The bar ranges over line indexes with a page of `fit`; its position is the top line.
  fbar->SetParams(0, std::max(count() - 1, 0), fit);
  fbar->LargeChange = fit;
  if (need != fbar->Visible()) fbar->SetVisible(need);
  const int maxTop = std::max(0, count() - fit);
  // The top is clamped when lines are removed or the view grows.
  if (ftop > maxTop) ftop = maxTop;
  fbar->SetPosition(ftop);
}

// ---- drawing ------------------------------------------------------------------------------------

std::string TlistBox::fitText(const std::string& s) const {
  // A line far longer than the list is cut to what could show (no glyph is under 1 pixel).
  const size_t limit = static_cast<size_t>(std::max(Width(), 100)) * 4;
  // The byte limit is four bytes per pixel of width, at least 100 pixels. Example: width 200 gives
  // 800 bytes. A longer string is decoded from its first 804 bytes and cut to 200 code points.
  if (s.size() <= limit) return s;
  std::u32string u = toUtf32(std::string_view(s).substr(0, limit + 4));
  return fromUtf32(std::u32string_view(u).substr(0, std::min(u.size(), static_cast<size_t>(std::max(Width(), 100)))));
}

void TlistBox::invalidateItem(int i) {
  const TRect r = itemRect(i);
  // Only a row with a rectangle, in a window that exists, is invalidated.
  if (!r.isEmpty() && HandleAllocated() && hasDesktop()) desktop().invalidate(Handle(), &r);
}

void TlistBox::rowFill(TCanvas& cv, int index, TRect rect, TOwnerDrawState state) {
  const bool sel = (state & odSelected) != 0;
  // Rows are filled in order of precedence: disabled, then the various colour, then selected
  // (except in check lists), then under the mouse. Otherwise the brush set by the caller stays.
  if (!Enabled()) {
    cv.Brush.Color = sel ? TColor(0xC0C0C0) : TColor(0xDCDCDC);
    cv.Font.Color = sel ? TColor(0x404040) : TColor(0x808080);
  } else if (fvarious) {
    cv.Brush.Color = static_cast<TColor>(varColour);
  } else if (sel && !fcheckList) {
    cv.Brush.Color = static_cast<TColor>(os ? os->selColour : 0x80503C);
  } else if (index == over) {
    cv.Brush.Color = static_cast<TColor>(fade(0xFFFFFF, os ? os->selColour : 0x80503C, 5));
  }
  cv.Brush.Style = bsSolid;
  cv.FillRect(rect);
  // The brush goes back to white, and defaultDraw may then fill under the last line.
  cv.Brush.Color = clWhite;
  defaultDraw(index, rect);
}

void TlistBox::drawSuffix(TCanvas& cv, int index, TRect rect, int x, TOwnerDrawState state) {
  // The suffix is drawn right after the line's fitted text, in a colour of its own unless the row
  // is selected; the font colour is restored afterwards.
  if (!suffix || index >= suffix->count() || (*suffix)[index].empty()) return;
  const TColor keep = cv.Font.Color;
  if (!(state & odSelected)) cv.Font.Color = 0xFF0000;
  const std::string t = fitText(Items[index]);
  const std::string& sfx = (*suffix)[index];
  cv.TextOut(x + cv.TextWidth(t), rect.Top + (rect.height() - cv.TextHeight(sfx)) / 2, sfx);
  cv.Font.Color = keep;
}

void TlistBox::drawItem(TCanvas& cv, int index, TRect rect, TOwnerDrawState state) {
  if (index < 0) return;
  cv.Font.setName(programFace());
  cv.Font.setSize(fontsize > 0 ? fontsize : fontSize());
  cv.Font.setStyle(0);
  cv.Brush.Color = clWhite;
  cv.Font.Color = 0;
  // A readonly list draws no selection and no focus.
  if (readonly) state &= ~(odSelected | odFocused);
  const std::string text = fitText(Items[index]);
  auto centred = [&](int x, const std::string& s) {
    if (fontman) fontman->VCentredText(cv, x, rect.Top, rect.Bottom, s);
    else cv.TextOut(x, rect.Top + (rect.height() - cv.TextHeight(s)) / 2, s);
  };
  if (fcheckList) {
    const bool sel = (state & odSelected) != 0;
    cv.Font.setName(symbolFace());
    if (sel) {
      // A selectcolour of 0 uses the built-in selected colours.
      if (selectcolour == 0) {
        cv.Font.Color = 0x00A000;
        cv.Brush.Color = 0xE6FFE6;
      } else {
        cv.Font.Color = selectcolour == 0xFFFFFF ? TColor(0xFF0000) : static_cast<TColor>(selectFontColour);
        cv.Brush.Color = static_cast<TColor>(selectcolour);
      }
    } else if (unselectColour == 0xFFFFFF) {
      cv.Font.Color = 0;
      cv.Brush.Color = clWhite;
    } else {
      cv.Font.Color = static_cast<TColor>(unselectColour);
      cv.Brush.Color = static_cast<TColor>(fade(unselectColour, 0xFFFFFF, 90));
    }
    // The glyph keeps the colour chosen above, whatever rowFill set.
    const TColor glyphColour = cv.Font.Color;
    rowFill(cv, index, rect, state);
    cv.Font.Color = glyphColour;
    const std::string glyph = fromCodePoint(sel ? 254 : 168);
    cv.TextOut(rect.Left + gp(4), rect.Top + (rect.height() - cv.TextHeight(glyph)) / 2, glyph);
    cv.Font.setName(programFace());
    // Enabled text is drawn black; disabled text keeps the current colour.
    cv.Font.Color = Enabled() ? TColor(0) : cv.Font.Color;
    centred(rect.Left + gp(24), text);
    drawSuffix(cv, index, rect, rect.Left + gp(24), state);
    return;
  }
  if (state & odSelected) cv.Font.Color = clWhite;
  rowFill(cv, index, rect, state);
  centred(rect.Left + gp(4), text);
  drawSuffix(cv, index, rect, rect.Left + gp(4), state);
  if ((state & odFocused) && !hideFocusRect) {
    cv.Pen.Style = psDot;
    cv.Pen.Color = 0x808080;
    cv.Brush.Style = bsClear;
    cv.Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom);
    cv.Brush.Style = bsSolid;
    cv.Pen.Style = psSolid;
  }
  // Called last, so the handler can draw over the row.
  if (onPostDrawItem) onPostDrawItem(this, index, state, rect);
}

void TlistBox::defaultDraw(int index, TRect box) {
  // Fills only under the last line, with withNullFill set, and only when room is left above the
  // bottom edge.
  if (index != count() - 1 || !withNullFill || box.Bottom >= Height() - kEdge) return;
  TCanvas& cv = Canvas();
  if (!cv.Handle()) return;
  const int right = Width() - kEdge - (fbar->Visible() ? kScrollBar : 0);
  TosDrawing::NullFill(cv, Rect(box.Left, box.Bottom, right, Height() - kEdge),
                       fade(0xEAC8AC, 0xFFFFFF, 85), 0xFFFFFF);
  cv.Pen.Color = 0x808080;
  cv.Pen.Style = psDot;
  cv.MoveTo(box.Left, box.Bottom);
  cv.LineTo(right, box.Bottom);
  cv.Pen.Style = psSolid;
}

void TlistBox::DrawBackground() {
  TCanvas& cv = Canvas();
  if (!cv.Handle()) {
    Invalidate();
    return;
  }
  TosDrawing::NullFill(cv, Rect(kEdge, kEdge, Width() - kEdge, Height() - kEdge), fade(0xEAC8AC, 0xFFFFFF, 85), 0xFFFFFF);
}

void TlistBox::Paint() {
  if (supresspaint) return;
  TCanvas& cv = Canvas();
  if (!cv.Handle()) return;
  syncSize();
  const int W = Width(), H = Height();
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = clWhite;
  // Rows outside the clip box or not visible are skipped.
  const TRect clip = cv.Handle()->clipBox();
  const bool focused = HandleAllocated() && hasDesktop() && desktop().focus() == Handle();
  int y = kEdge;
  const int right = W - kEdge - (fbar->Visible() ? kScrollBar : 0);
  // The last line draws the fill under it; where that line lies outside what is painted (a list
  // whose top a scrolled page has moved out of view), the fill is drawn without it.
  TRect skippedLast;
  for (int i = ftop; i < count() && y < H - kEdge; ++i) {
    const int h = heightOf(i);
    const TRect r = Rect(kEdge, y, right, y + h);
    y += h;
    if (r.Bottom <= clip.Top || r.Top >= clip.Bottom || !cv.Handle()->rectVisible(r)) {
      // Skipped last row is remembered, so the fill below it is still drawn.
      if (i == count() - 1) skippedLast = r;
      continue;
    }
    TOwnerDrawState st = 0;
    if (selected(i)) st |= odSelected;
    if (focused && i == fitemIndex) st |= odFocused;
    if (!Enabled()) st |= odDisabled;
    drawItem(cv, i, r, st);
  }
  if (!skippedLast.isEmpty()) defaultDraw(count() - 1, skippedLast);
  // Without the null fill, or with no lines, the room below is plain white.
  if (y < H - kEdge && (count() == 0 || !withNullFill)) {
    cv.Brush.Color = clWhite;
    cv.FillRect(Rect(kEdge, y, right, H - kEdge));
  }
  // The sunken edge.
  cv.Pen.Width = 1;
  cv.Pen.Color = 0xA0A0A0;
  cv.Brush.Style = bsClear;
  cv.Rectangle(0, 0, W, H);
  cv.Pen.Color = 0xE0E0E0;
  cv.Rectangle(1, 1, W - 1, H - 1);
  cv.Brush.Style = bsSolid;
  // Its own mark round it: the dotted frame of the keys' row alone is lost on a selected row and
  // missing on an empty list.
  if (focused) focusFrame(cv, W, H);
}

// ---- mouse and keys -----------------------------------------------------------------------------

void TlistBox::mouseDown(TMouseButton b, TShiftState s, int x, int y) {
  mousex = x;
  mousey = y;
  // In a check list, a press left of the check column toggles a check.
  incheck = fcheckList && x < kCheckColumn;
  downIndex = itemAt(x, y);
  downRect = itemRect(downIndex);
  downx = x;
  downy = y;
  if (takesFocus && hasDesktop() && HandleAllocated()) desktop().setFocus(Handle());
  // In check-list mode only a press in the check column changes a check.
  if (b == mbLeft && downIndex >= 0 && (!fcheckList || incheck)) userSelect(downIndex, s, true);
  if (onMouseDown2) onMouseDown2(this);
}

void TlistBox::mouseMove(int x, int y) {
  mousex = x;
  mousey = y;
  const int i = itemAt(x, y);
  if (i != over) {
    const int old = over;
    over = i;
    if (onChangeOver) onChangeOver(this);
    if (old != -1) invalidateItem(old);
    // The new row under the mouse is repainted, like the old one.
    invalidateItem(over);
  }
  if (onMouseMove2) onMouseMove2(this);
}

void TlistBox::mouseLeave() {
  const int old = over;
  over = -1;
  if (onChangeOver) onChangeOver(this);
  if (onMouseLeave2) onMouseLeave2(this);
  invalidateItem(old);
}

void TlistBox::mouseUp(TMouseButton b, TShiftState, int x, int y) {
  // In the modes with several selections, a right press on a selected line deselects it.
  if (b == mbRight && selectMode != TselectMode::Single) {
    const int i = itemAt(x, y);
    if (i >= 0 && selected(i)) {
      setSelected(i, false);
      if (onClick) onClick(this);
    }
  } else if (b == mbLeft && fitemIndex >= 0 && onMouseUp2) {
    onMouseUp2(this);
  }
}

void TlistBox::keyDown(int key, TShiftState s) {
  if (count() == 0) return;
  // A page is one line less than the view, so one line stays in sight. Example: 8 in view gives 7.
  const int page = std::max(itemsInView() - 1, 1);
  int to = fitemIndex;
  switch (key) {
    case VK_UP: to = std::max(fitemIndex - 1, 0); break;
    case VK_DOWN: to = std::min(fitemIndex + 1, count() - 1); break;
    case VK_PRIOR: to = std::max(fitemIndex - page, 0); break;
    case VK_NEXT: to = std::min(std::max(fitemIndex, 0) + page, count() - 1); break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count() - 1; break;
    case VK_SPACE:
      // Space toggles the current line in Multiple mode.
      if (selectMode == TselectMode::Multiple && fitemIndex >= 0) userSelect(fitemIndex, 0, true);
      return;
    default: return;
  }
  if (to == fitemIndex) return;
  // In Multiple mode the keys move the current line and leave the checks as they are.
  if (selectMode == TselectMode::Multiple) {
    const int old = fitemIndex;
    fitemIndex = to;
    invalidateItem(old);
    invalidateItem(to);
    scrollIntoView();
    return;
  }
  // Only Shift is passed on, so Ctrl has no effect from the keys.
  userSelect(to, s & ssShift, false);
}

LRESULT TlistBox::WndProc(TMsg& m) {
  switch (m.message) {
    case WM_MOUSEWHEEL: {
      // An owner's wheel handler takes over the wheel.
      if (OnMouseWheel) break;
      // Each wheel notch scrolls 3 lines; turning the wheel away from the user moves the top up.
      setTopIndex(ftop - GET_WHEEL_DELTA_WPARAM(m.wParam) / WHEEL_DELTA * 3);
      if (onScroll) onScroll(this);
      return 1;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();  // the keys' row and the focus frame
      break;
    case wm_rescale:
      fitemHeight = gp(16);
      updateBar();
      Invalidate();
      return 0;
    default: break;
  }
  return TQYcontrol::WndProc(m);
}

// ---- popup --------------------------------------------------------------------------------------

bool TlistBox::PopUp(TWinControl* c) { return PopUp(c, gp(200)); }

bool TlistBox::PopUp(TWinControl* c, int maxHeight) {
  TRect box;
  if (c) {
    // The box is the control's rectangle on the screen; a null control leaves it empty.
    const TPoint p = c->ClientToScreen(TPoint{0, 0});
    box = Bounds(p.X, p.Y, c->Width(), c->Height());
  }
  return PopUp(box, maxHeight);
}

bool TlistBox::PopUp(const TRect& box, int maxHeight) {
  // An empty list pops nothing up and returns false.
  if (count() == 0) return false;
  // At least 100 pixels wide; its height is at most maxHeight.
  SetBounds(Left(), Top(), std::max(NaturalWidth(), 100), std::min(maxHeight, NaturalHeight()));
  updateBar();
  TQYdlg d(this);
  dlg = &d;
  // The caller's onClick is wrapped, still called first, and restored after the dialog.
  Notify caller = onClick;
  onClick = [this, caller](TlistBox* l) {
    if (caller) caller(l);
    fresult = fitemIndex >= 0 ? Items[fitemIndex] : std::string();
    // One click chooses and closes; the keys move the line, Enter chooses it (the dialog's OK).
    if (!fcheckList && dlg && flastByMouse) dlg->ModalResult = mrOk;
  };
  // Modal; true only when the dialog ends with OK.
  const int r = d.showModal(box, this);
  dlg = nullptr;
  onClick = caller;
  return r == mrOk;
}
