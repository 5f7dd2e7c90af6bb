// TtabForm: tabs in the caption bar, the selection protocol that creates a page on first use,
// the layout of tabs and left buttons, the re-layout after maximise or restore.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/os_drawing.h"
#include "core/os_system.h"
#include "core/r_log.h"
#include "ui/r_baseForm.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fade;
using controlset::fontSizeOf;
using controlset::gp;
using controlset::programFace;

namespace {

// Caption width in the tab font.
int captionWidth(TWinControl& c, const std::string& text) {
  // Measures on a scratch 1 × 1 bitmap, with the face and size that the tab and button Paint
  // methods draw in, so a width taken from here fits the drawn caption.
  TBitmap bm;
  bm.SetSize(1, 1);
  TCanvas& cv = bm.Canvas();
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSizeOf(8));
  (void)c;
  return cv.TextWidth(text);
}
}  // namespace

// ---- TformTab -------------------------------------------------------------------------------------

TformTab::TformTab(TtabForm* owner) : TQYcontrol(owner), form(owner) {
  // The starting size only: setname sets the width, and setshort sets the height.
  SetBounds(0, 0, gp(40), gp(18));
  selcolour = os ? os->selColour : 0x80503C;
  SetCursor(Cursor::Hand);
  // Tabs and buttons both click through the form's doClick, which tells them apart by their type.
  OnClick = [this](TWinControl*) {
    if (form) form->doClick(this);
  };
}

TformTab::~TformTab() = default;

void TformTab::setname(const std::string& text) {
  fname = text;
  // While the form holds text back, only the name is kept and the form is told text is owed.
  // layOutHeldText later calls setname again with fname, and then the width is measured.
  if (form && form->textHeld()) {
    form->ftextOwed = true;
    SetWidth(gp(16));  // measured when the text comes
    redraw();
    return;
  }
  // The caption is drawn at gp(8), so gp(16) leaves that margin on both sides. For example, a
  // 40-pixel caption at a scale of 1 gives a tab 56 wide.
  SetWidth(captionWidth(*this, text) + gp(16));
  redraw();
}

void TformTab::setshort(bool value) {
  fshort = value;
  // redrawtabs puts each tab's top at fcapH − Height, so a short tab still ends on the caption's
  // bottom line.
  SetHeight(gp(value ? 16 : 18));
  redraw();
}

void TformTab::redraw() { Invalidate(); }

bool TformTab::paintsText() const { return !form || !form->textHeld(); }

void TformTab::Paint() {
  TQYcontrol::Paint();
  TCanvas& cv = Canvas();
  if (!cv.Handle()) return;
  const int W = Width(), H = Height();
  const bool formActive = form ? form->active : true;
  // With no form the tab counts as active and unselected.
  const bool sel = form && form->fsel == this;
  TColor back, ink, pen, corner;
  if (sel) {
    back = static_cast<TColor>(formActive ? selcolour : 0x808080);
    ink = clWhite;
  } else if (formActive && Enabled()) {
    back = static_cast<TColor>(nonselcolour);
    ink = static_cast<TColor>(nonSelFontColour);
  } else {
    back = static_cast<TColor>(form ? form->disabledColour : 0xFFFFFF);
    ink = 0xC0C0C0;
  }
  // On an active form the corner pixels take backcolour, which add sets to the caption colour, so
  // the top corners look rounded. Otherwise pen and corners are faded from the face colour.
  if (formActive && Enabled()) {
    pen = fshort ? 0x808080 : clBlack;
    corner = static_cast<TColor>(backcolour);
  } else {
    pen = static_cast<TColor>(fade(static_cast<int32_t>(back), 0, 50));
    corner = static_cast<TColor>(fade(static_cast<int32_t>(back), 0, 25));
  }
  cv.Brush.Color = back;
  cv.Brush.Style = bsSolid;
  cv.Pen.Color = pen;
  cv.Pen.Width = 1;
  cv.Rectangle(0, 0, W, H);
  cv.Handle()->setBkMode(BkMode::Transparent);
  if (!form || !form->textHeld()) {
    cv.Font.setName(programFace());
    cv.Font.setSize(fontSizeOf(8));
    cv.Font.setStyle(0);
    cv.Font.Color = ink;
    cv.TextOut(gp(8), (H - cv.TextHeight(fname)) / 2, fname);
  }
  // Three pixels in each top corner take the corner colour, and the next pixel inward takes the
  // pen colour, to round the outline.
  for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {W - 1, 0}, {W - 2, 0}, {W - 1, 1}}) cv.SetPixels(x, y, corner);
  cv.SetPixels(1, 1, pen);
  cv.SetPixels(W - 2, 1, pen);
  cv.Pen.Color = clBlack;
  cv.MoveTo(0, H - 1);
  cv.LineTo(W, H - 1);
}

// ---- TformButton -----------------------------------------------------------------------------------

TformButton::TformButton(TtabForm* owner) : TQYcontrol(owner), form(owner) {
  SetBounds(0, 0, gp(16), gp(18));
  SetCursor(Cursor::Hand);
  OnClick = [this](TWinControl*) {
    if (form) form->doClick(this);
  };
}

TformButton::~TformButton() = default;

void TformButton::setname(const std::string& text) {
  fname = text;
  // gp(4) of margin on each side of the caption, plus gp(12) of room for the glyph that types 1 to
  // 6 draw.
  SetWidth(captionWidth(*this, text) + gp(8) + (ftype >= 1 && ftype <= 6 ? gp(12) : 0));
  redraw();
}

void TformButton::setType(int type) {
  ftype = type;
  // Re-measures for the new type; a button with no name keeps a fixed gp(16) width.
  if (!fname.empty()) setname(fname);
  else {
    SetWidth(gp(16));
    redraw();
  }
}

void TformButton::setProhibit(bool value) {
  // Disabling also changes the face colours in Paint, on top of the hatching that fProhibit adds.
  SetEnabled(!value);
  fProhibit = value;
}

void TformButton::redraw() { Invalidate(); }

void TformButton::Paint() {
  TQYcontrol::Paint();
  TCanvas& cv = Canvas();
  if (!cv.Handle()) return;
  const int W = Width(), H = Height();
  TColor back, ink;
  if (!active) back = 0xDCDCDC, ink = 0xC0C0C0;
  else if (Enabled()) back = static_cast<TColor>(fade(colour, 0xFFFFFF, 25)), ink = 0xA03C3C;
  else back = static_cast<TColor>(fade(colour, 0xFFFFFF, 50)), ink = 0xC0C0C0;
  cv.Brush.Color = back;
  cv.FillRect(ClientRect());
  cv.Brush.Style = bsClear;
  cv.Pen.Color = ink;
  cv.Pen.Style = psDot;
  cv.Rectangle(0, 0, W, H);
  cv.Pen.Style = psSolid;
  cv.Brush.Style = bsSolid;
  cv.Handle()->setBkMode(BkMode::Transparent);
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSizeOf(8));
  cv.Font.Color = ink;
  cv.TextOut(gp(4), (H - cv.TextHeight(fname)) / 2, fname);
  const TColor glyph = Enabled() && form && form->active ? clBlue : ink;
  // The distance of the glyph from the right edge; it is larger when there is no caption to share
  // the room.
  const int m = fname.empty() ? gp(14) : gp(12);
  if (ftype == 1 || ftype == 5 || ftype == 2 || ftype == 6) {
    const bool plus = ftype == 1 || ftype == 5;
    // Types 1 and 5 draw a plus and types 2 and 6 a minus; h is the half-length of a bar. For
    // example, with H = 18 a minus has h = 4 and a plus has h = 3, centred at x = W + h − m.
    const int h = H / 4 - (plus ? 1 : 0), cx = W + h - m, cy = H / 2;
    cv.Brush.Color = glyph;
    cv.FillRect(Rect(cx - h, cy - 1, cx + h, cy + 1));
    if (plus) cv.FillRect(Rect(cx - 1, cy - h, cx + 1, cy + h + 1));
  } else if (ftype == 3 || ftype == 4) {
    // Types 3 and 4 draw arrows pointing opposite ways. The arrow uses Arial, and the caption font
    // is set back afterwards.
    const std::string arrow = ftype == 3 ? "\u25BA" : "\u25C4";
    cv.Font.setName("Arial");
    cv.Font.Color = glyph;
    cv.TextOut(W - m, (H - cv.TextHeight(arrow)) / 2, arrow);
    cv.Font.setName(programFace());
    cv.Font.setSize(fontSizeOf(8));
  }
  if (fProhibit) {
    cv.Pen.Color = 0xA0A0FF;
    // Diagonal lines every 3 pixels down the left edge, each running from (0, y) to (H − y, H).
    for (int y = 0; y < H; y += 3) {
      cv.MoveTo(0, y);
      cv.LineTo(H - y, H);
    }
  }
}

// ---- TtabForm -------------------------------------------------------------------------------------

TtabForm::TtabForm() = default;

TtabForm::~TtabForm() {
  // Tabs and buttons go before the form's window.
  b.clear();
  a.clear();
}

void TtabForm::start() {
  // These handlers are assigned after TbaseForm::start, so they overwrite any that start set on
  // the same events.
  TbaseForm::start();
  minXdivide = 200;
  maxXdivide = 400;
  // setx clamps to minXdivide and maxXdivide, so both limits must be set first.
  setx(200);
  setCapH(gp(22));
  disabledColour = 0xFFFFFF;
  onMoveX = [this](void*) { doMoveX(); };
  OnResize = [this](TWinControl*) { doResize(); };
  onInternalSizeChanged = [this](void*) { doResize(); };
  onInternalPaint = [this](void*) { doPaint2(); };
  onActivate = [this](void*) { doActivate(active); };
}

TformTab* TtabForm::add(const std::string& name, int id) {
  auto t = std::make_unique<TformTab>(this);
  // The tab's corner pixels take the caption colour.
  t->backcolour = colour;
  t->id = id;
  t->setname(name);
  a.push_back(std::move(t));
  return a.back().get();
}

TformButton* TtabForm::addLeftButton(const std::string& name, int id) {
  auto t = std::make_unique<TformButton>(this);
  t->colour = colour;
  t->id = id;
  t->setname(name);
  b.push_back(std::move(t));
  return b.back().get();
}

TformTab* TtabForm::find(int id) const {
  TformTab* found = nullptr;
  // When ids repeat, the last matching tab wins; when none matches the result is nullptr.
  for (auto& t : a)
    if (t->id == id) found = t.get();
  return found;
}

void TtabForm::selectTab(int index) {
  if (index < 0 || index >= getCount()) return;
  doClick(a[static_cast<size_t>(index)].get());
}

bool TtabForm::pageKey(bool back) {
  const int n = getCount();
  if (n == 0) return false;
  // A modal window stands over its page until it is answered: the page does not change under it.
  if (hasDesktop() && HandleAllocated() && desktop().modalForm() != 0 && desktop().modalForm() != Handle()) return true;
  // With nothing selected, at stays 0. Only n − 1 steps are tried, so the current tab is never
  // chosen again. For example, with n = 4, at = 0 and back set, step 1 gives ((−1 % 4) + 4) % 4 =
  // 3.
  int at = 0;
  for (int i = 0; i < n; ++i)
    if (a[static_cast<size_t>(i)].get() == fsel) at = i;
  for (int step = 1; step < n; ++step) {
    const int i = ((back ? at - step : at + step) % n + n) % n;
    TformTab* tab = a[static_cast<size_t>(i)].get();
    if (!tab->Visible() || !tab->Enabled()) continue;
    doClick(tab);
    if (hasDesktop() && HandleAllocated()) {
      // The focus goes to the page's first tab stop, or to the form when there is no page or no
      // stop.
      TWinControl* keys = tab->page ? firstTabStop(tab->page) : nullptr;
      desktop().setFocus(keys ? keys->Handle() : Handle());
    }
    return true;
  }
  return false;
}

void TtabForm::setSel(TformTab* tab) {
  // Unlike doClick, this fires no onLeaveTab or onSelect and creates or shows no page.
  // redrawtabs(false) keeps it from clicking the first tab itself.
  if (fsel == tab) return;
  fsel = tab;
  redrawtabs(false);
}

void TtabForm::doClick(TWinControl* sender) {
  if (auto* button = dynamic_cast<TformButton*>(sender)) {
    if (onButton) onButton(button);
    // A button press also marks the form active and lays the caption out again.
    active = true;
    redrawtabs();
    return;
  }
  auto* tab = dynamic_cast<TformTab*>(sender);
  if (!tab || !tab->Enabled()) return;
  // Nothing opened from the page stays over the next one, taking keys: lists, menus, hints.
  if (hasDesktop() && HandleAllocated()) Application().CancelModes(Handle());
  SetCursor(Cursor::Wait);
  if (fsel) {
    if (onLeaveTab) onLeaveTab(fsel);
    // The leaving tab keeps the status so that it comes back when the tab is selected again.
    fsel->currentStatusStr = fstatus;
  }
  fsel = tab;
  // The owner creates the page on first selection. If onNeedpage makes none, the tab is selected
  // with no page.
  if (!tab->page && onNeedpage) onNeedpage(tab);
  if (tab->page) tab->page->SetBounds(fclient.Left, fclient.Top, fclient.width(), fclient.height());
  // Only the selected tab's page is shown.
  for (auto& t : a)
    if (t->page) t->page->SetVisible(t.get() == tab);
  redrawtabs();
  setStatus(tab->currentStatusStr);
  if (onSelect) onSelect(tab);
  priorTab = tab;
  SetCursor(Cursor::Default);
}

void TtabForm::redrawtabs(bool startFirst) {
  if (sizeStatus == size_frozen) return;
  // doClick calls redrawtabs itself, so the layout is not repeated here.
  if (startFirst && !fsel && !a.empty()) {
    doClick(a.front().get());
    return;
  }
  log("redrawtabs a");
  fcapH = gp(22);
  int x = gp(fx + 4);
  // On a narrow window (a portrait screen) the tabs move left, over the title where they must,
  // rather than under the window's buttons; never over the icon.
  int row = 0;
  for (auto& t : a)
    if (t->Visible()) row += (row > 0 ? gp(2) : 0) + t->Width() + t->spacer;
  // The right limit leaves room for three caption-high buttons, or four with help. For example, at
  // a scale of 1 with Width 600 and fcapH 22 and help, right = 510. A 350-wide row starting at 204
  // would end at 554, so it starts at max(22, 160) = 160.
  if (const int right = Width() - fcapH * (onHelp ? 4 : 3) - gp(2); x + row > right) x = std::max(fcapH, right - row);
  for (auto& t : a) {
    if (!t->Visible()) continue;
    t->SetBounds(x, fcapH - t->Height(), t->Width(), t->Height());
    t->redraw();
    x += gp(2) + t->Width() + t->spacer;
    statusx = x;
  }
  // The status gets the room after the last tab, less four caption buttons, and at least 10.
  // Without a help button it gets one button's width more.
  int s = Width() - 4 * fcapH - statusx - 2;
  if (s <= 10) s = 10;
  else if (!onHelp) s += fcapH;
  fstatusRect = Rect(statusx, 0, statusx + s, fcapH);
  setStatus(fstatus);
  RefreshButtons();
  log("redrawtabs b");
  Invalidate();
}

void TtabForm::RefreshButtons() {
  if (b.empty()) return;
  // Buttons are laid right to left, ending gp(4) before the divider, and centred in the caption's
  // height.
  int x = gp(fx - 4);
  for (auto& bt : b) {
    if (!bt->Visible()) continue;
    bt->SetBounds(x - bt->Width(), (fcapH - bt->Height()) / 2, bt->Width(), bt->Height());
    bt->active = active;
    bt->redraw();
    x -= gp(2) + bt->Width();
  }
}

void TtabForm::setx(int x) {
  fx = std::clamp(x, minXdivide, maxXdivide);
  // The divider's drag box exists only when someone listens for divider moves.
  if (onXdivide) xBox = Rect(fx - 2, 1, fx + 2, fcapH - 1);
}

void TtabForm::setLeftStatus(const std::string& text) {
  // Nothing changes while the form is inactive; an unchanged text costs no repaint.
  if (!active || text == fleft) return;
  fleft = text;
  Invalidate();
}

void TtabForm::doResize() {
  if (sizeStatus == size_frozen) return;
  TbaseForm::doResize();
  if (minimised() || !fsel) return;
  if (sizeStatus == size_maximised || sizeStatus == size_restoredByBox) {
    // After a maximise or a restore by box, the page is moved past the client's right edge, so
    // doPaint2's "resizing..." text shows. The real layout follows 20 ms later, and only if the
    // form still exists.
    if (fsel->page) fsel->page->SetLeft(fclient.Right + 20);
    Invalidate();
    ++pendingResizes;
    if (os) {
      os->delay(20, [this, alive = std::weak_ptr<bool>(falive)](TtrailSource*) {
        if (alive.expired()) return;  // the form went before the re-layout
        if (pendingResizes > 0) --pendingResizes;
        doResize2();
      });
    } else {
      doResize2();
    }
  } else if (sizeStatus == size_edgeDone) {
    // An edge drag that has ended is laid out at once.
    doResize2();
  } else if (fsel->page) {
    // A size that came from outside (the window manager, a display change): the page follows.
    fsel->page->SetBounds(fclient.Left, fclient.Top, fclient.width(), fclient.height());
  }
}

void TtabForm::doResize2() {
  // The state is cleared before doClick re-selects the same tab, which lays out the tabs, the page
  // and the status again and fires onSelect. It is cleared again afterwards in case a handler set
  // it.
  sizeStatus = size_none;
  if (!fsel) return;
  if (fsel->page) fsel->page->SetBounds(fclient.Left, fclient.Top, fclient.width(), fclient.height());
  doClick(fsel);
  sizeStatus = size_none;
}

void TtabForm::layOutHeldText() {
  // setname with each tab's own name measures the captions now that text is no longer held. The
  // base class then places the title and status, and the tabs are laid out at their new widths.
  for (auto& t : a) t->setname(t->fname);
  TbaseForm::layOutHeldText();
  redrawtabs(false);
}

void TtabForm::doPaint2() {
  if (textHeld()) return;
  // Text is shown only during a maximise or restore, or during start-up. It is centred across the
  // client area, 40% of the way down.
  const char* text = sizeStatus == size_maximised || sizeStatus == size_restoredByBox ? "resizing..."
                     : sizeStatus == size_initializing                                ? "initializing..."
                                                                                      : nullptr;
  if (!text) return;
  TCanvas& cv = Canvas();
  if (!cv.Handle()) return;
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSizeOf(12));
  cv.Font.Color = clBlack;
  cv.Handle()->setBkMode(BkMode::Transparent);
  cv.TextOut((fclient.Left + fclient.Right - cv.TextWidth(text)) / 2,
             fclient.Top + static_cast<int>(fclient.height() * 0.4), text);
}

void TtabForm::doActivate(bool value) {
  active = value;
  redrawtabs();
  if (onActivateForm) onActivateForm(this);
}

void TtabForm::doMoveX() {
  // The divider takes the mouse position, converted by os when there is one. The base layout then
  // follows the new divider before listeners hear of it.
  setx(os ? os->shrinkPixels(mouseX) : mouseX);
  TbaseForm::doResize();
  if (onXdivide) onXdivide(this);
}
