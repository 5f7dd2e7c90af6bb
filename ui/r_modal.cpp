// The modal popup and the dialog host of the control set.
#include "ui/r_modal.h"

#include <algorithm>
#include <utility>

#include "core/TQYcontrol.h"
#include "core/os_drawing.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "platform/windows.h"
#include "ui/r_baseForm.h"
#include "ui/r_controlSet.h"
#include "ui/r_edit.h"

using namespace platform;
using namespace controlset;

namespace {
constexpr int kMainMargin = 24;  // a popup ends this far inside the main window
constexpr int kWorkMargin = 24;  // a dialog keeps this far from the work area's edges

// Puts back the services object's wheel handler however the modal loop ends.
class TwheelGuard {
 public:
  // Swaps in the replacement only when it is non-empty and the services object exists; factive
  // records whether there is anything to put back.
  explicit TwheelGuard(const std::function<void(void*)>& replacement) {
    if (!replacement || !os) return;
    fkept = os->onMouseWheel;
    os->onMouseWheel = replacement;
    factive = true;
  }
  // Runs however the scope that holds the guard is left, so the kept handler returns even if the
  // modal loop throws.
  ~TwheelGuard() {
    if (factive && os) os->onMouseWheel = std::move(fkept);
  }
  TwheelGuard(const TwheelGuard&) = delete;
  TwheelGuard& operator=(const TwheelGuard&) = delete;

 private:
  std::function<void(void*)> fkept;
  bool factive = false;
};

// A button with an empty caption starts hidden; result becomes its modalResult.
std::unique_ptr<Tbutton> makeButton(TForm* f, const std::string& caption, int result) {
  auto b = std::make_unique<Tbutton>(f);
  b->setCaption(caption);
  b->modalResult = result;
  b->SetVisible(!caption.empty());
  return b;
}
}  // namespace

// Empty when there is no main form or its window is not yet created; callers test isEmpty() and
// then skip the main-window limits.
TRect mainFormRect() { return baseform && baseform->HandleAllocated() ? baseform->BoundsRect() : TRect{}; }

// Picks the display whose box contains p. With no desktop or no displays it falls back to a fixed
// box; a point on no display gets the first display's work area.
TRect workAreaAt(TPoint p) {
  if (!hasDesktop()) return Rect(0, 0, 1920, 1040);
  const auto displays = desktop().backend().displays();
  if (displays.empty()) return Rect(0, 0, 1920, 1040);
  for (const TDisplay& d : displays)
    if (d.box.contains(p)) return d.workArea;
  return displays.front().workArea;
}

// ---- TmodalControl ------------------------------------------------------------------------------

TmodalControl::TmodalControl() {
  StayOnTop = true;
  ShowInTaskBar = false;
  colour = dlgColour;
  Color = static_cast<TColor>(colour);
  // A first size in gp units; layout() places the buttons now and again on each resize.
  SetBounds(0, 0, gp(300), gp(60));
  okbut = makeButton(this, word("general", "OK"), mrOk);
  cancelBut = makeButton(this, word("general", "Cancel"), mrCancel);
  OnResize = [this](TWinControl*) { layout(); };
  OnMouseMove = [this](TWinControl*, TShiftState, int x, int y) {
    if (!withClose) return;
    // hit is 1 while the pointer is over the close box, which also switches the cursor to the
    // hand.
    hit = closeBox.contains(TPoint{x, y}) ? 1 : 0;
    SetCursor(hit > 0 ? Cursor::Hand : Cursor::Default);
  };
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState, int x, int y) {
    // A release inside the close box ends the loop with mrCancel, as Escape does.
    if (withClose && closeBox.contains(TPoint{x, y})) ModalResult = mrCancel;
  };
  layout();
}

TmodalControl::~TmodalControl() = default;

// Cancel then OK sit right-aligned on the bottom row. Example with gp as identity: W=300, cw=70,
// ow=60 gives left=162; Cancel spans 162..232 and OK 236..296, 4 px from the right edge. A hidden
// Cancel counts as width 0 and OK goes to W-4-ow.
void TmodalControl::layout() {
  const int W = Width(), H = Height();
  const int cw = cancelBut->Visible() ? cancelBut->Width() : 0;
  const int ow = okbut->Visible() ? okbut->Width() : 0;
  const int left = W - 2 * gp(4) - cw - ow;
  cancelBut->setBounds(left, H - gp(24), cancelBut->Width(), gp(20));
  okbut->setBounds(cancelBut->Visible() ? left + cw + gp(4) : W - gp(4) - ow, H - gp(24), okbut->Width(), gp(20));
  closeBox = Rect(W - gp(16), 2, W - 2, gp(16));
  if (onPostResize) onPostResize(this);
}

// Example: main bottom 800, height 60, screeny 770; 740<770, so top=800-60-24=716. The work-area
// clamp runs afterwards, so it has the last word.
int TmodalControl::execute(int screenx, int screeny) {
  int left = screenx, top = screeny;
  const TRect M = mainFormRect();
  if (!M.isEmpty()) {
    if (M.Bottom - Height() < screeny) top = M.Bottom - Height() - kMainMargin;
    if (M.Right - Width() < screenx) left = M.Right - Width() - kMainMargin;
  }
  // Whatever the main window allows, the popup stays on the display it opens on.
  const TRect work = workAreaAt(TPoint{screenx, screeny});
  // The std::max keeps the clamp's upper bound no lower than its lower one when the popup is wider
  // or taller than the work area; std::clamp requires lo<=hi.
  left = std::clamp(left, work.Left, std::max(work.Left, work.Right - Width()));
  top = std::clamp(top, work.Top, std::max(work.Top, work.Bottom - Height()));
  SetBounds(left, top, Width(), Height());
  // The guard lives until return, so the old wheel handler is back once ShowModal ends.
  TwheelGuard wheel(onMouseWheel2);
  if (onPreShow) onPreShow(this);
  const int result = ShowModal();
  // onOk runs only for mrOk, after the window has closed its modal loop.
  if (result == mrOk && onOk) onOk(this);
  return result;
}

// Opens below the box and moves left to stay 4 px inside the main window's right edge; true only
// for mrOk.
bool TmodalControl::execute(const TRect& box) {
  int x = box.Left;
  const TRect M = mainFormRect();
  if (!M.isEmpty() && M.Right < x + Width()) x = M.Right - Width() - 4;
  return execute(x, box.Bottom) == mrOk;
}

int TmodalControl::execute(TWinControl* win) {
  // Anchors the popup at win's top-right pixel in screen coordinates; a null win opens it at the
  // screen origin.
  const TPoint p = win ? win->ClientToScreen(TPoint{win->Width() - 1, 0}) : TPoint{};
  return execute(p.X, p.Y);
}

LRESULT TmodalControl::WndProc(TMsg& m) { return TForm::WndProc(m); }

// Only while modal. Escape cancels and Return presses OK when OK is visible and enabled; other
// keys return false and travel on.
bool TmodalControl::dialogKey(int vk, TWinControl*) {
  if (!modal()) return false;
  if (vk == VK_ESCAPE) {
    ModalResult = mrCancel;
    return true;
  }
  if (vk == VK_RETURN && okbut && okbut->Visible() && okbut->enabled()) {
    okbut->click();
    return true;
  }
  return false;
}

void TmodalControl::Paint() {
  TCanvas& cv = Canvas();
  const int W = Width(), H = Height();
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = static_cast<TColor>(colour);
  cv.Pen.Color = 0x0000FF;
  cv.Pen.Width = 1;
  cv.Rectangle(0, 0, W, H);
  cv.Pen.Color = 0;
  if (withClose) TosDrawing::drawCloseCross(cv, closeBox);
  if (!title.empty()) {
    cv.Handle()->setBkMode(BkMode::Transparent);
    cv.Font.setSize(fontSizeOf(11));
    cv.Font.setStyle(fsBold);
    cv.Font.Color = 0x800000;
    // Measured while the title font is bold and large, so the subtitle starts gp(12) past the
    // title's real end.
    const int tw = cv.TextWidth(title);
    if (fontman) fontman->BaseTextOut(cv, gp(6), gp(18), title);
    if (!subTitle.empty()) {
      cv.Font.setStyle(0);
      cv.Font.setSize(fontSize());
      cv.Font.Color = 0;
      if (fontman) fontman->BaseTextOut(cv, gp(6) + tw + gp(12), gp(18), subTitle);
    }
    // Restores the normal font so onPaint2 draws with the form's usual settings.
    cv.Font.setStyle(0);
    cv.Font.setSize(fontSize());
  }
  if (onPaint2) onPaint2(this);
}

// ---- TQYdlg -------------------------------------------------------------------------------------

TQYdlg::TQYdlg(TWinControl*) {
  StayOnTop = true;
  ShowInTaskBar = false;
  colour = dlgColour;
  Color = static_cast<TColor>(colour);
  SetBounds(-600, 100, 400, 300);
  // Result 0 means a click does not end the loop by itself: it goes through ok(), where canAccept
  // can keep the dialog open.
  okbut = makeButton(this, word("general", "OK"), 0);
  okbut->onClick = [this](TQYbutton*) { ok(); };
  cancelBut = makeButton(this, word("general", "Cancel"), mrCancel);
  noBut = makeButton(this, "", mrNo);
  yesBut = makeButton(this, "", mrYes);
  retryBut = makeButton(this, "", 4);
  OnResize = [this](TWinControl*) { layoutButtons(); };
  OnShow = [this](TForm*) {
    reSize();
    focusFirstField();
  };
  // The caption bar moves the dialog, with or without a window manager.
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState, int, int y) {
    // Only left presses in the top gp(20) band, the caption bar Paint fills, start a drag.
    if (b != mbLeft || y >= gp(20)) return;
    fdragging = true;
    // Screen positions are used so the moving window does not shift the coordinates the deltas
    // come from.
    fdragFrom = desktop().cursorPos();
  };
  OnMouseMove = [this](TWinControl*, TShiftState, int, int) {
    if (!fdragging) return;
    const TPoint now = desktop().cursorPos();
    // Adds only the motion since the last event, then makes now the new reference point.
    SetBounds(Left() + now.X - fdragFrom.X, Top() + now.Y - fdragFrom.Y, Width(), Height());
    fdragFrom = now;
  };
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState, int, int) { fdragging = false; };
}

TQYdlg::~TQYdlg() {
  // The borrowed content goes home before the dialog and its buttons are destroyed.
  giveBack();
  // The buttons go before the form's window.
  okbut.reset();
  cancelBut.reset();
  noBut.reset();
  yesBut.reset();
  retryBut.reset();
}

void TQYdlg::giveBack() {
  // Clearing fwin and fhome at the end makes a second call do nothing.
  if (!fwin) return;
  if (fhome) {
    fwin->Hide();  // no longer on any window until its owner shows it again
    // Without a home the window is not re-parented; only the fields are cleared.
    fwin->SetParent(fhome);
    // Back in its place among its siblings, where the tab order and the drawing have it.
    if (fwin->HandleAllocated() && hasDesktop()) desktop().setChildIndex(fwin->Handle(), fhomeIndex);
  }
  fwin = nullptr;
  fhome = nullptr;
}

void TQYdlg::ok() {
  // A veto from canAccept leaves the dialog open; onPreResult runs before the result is set.
  if (canAccept && !canAccept(this)) return;
  if (onPreResult) onPreResult(this);
  ModalResult = mrOk;
}

void TQYdlg::cancel() { ModalResult = mrCancel; }

bool TQYdlg::dialogKey(int vk, TWinControl*) {
  if (!modal()) return false;
  if (vk == VK_ESCAPE) {
    cancel();
    return true;
  }
  if (vk == VK_RETURN && okbut && okbut->Visible() && okbut->enabled()) {
    okbut->click();
    return true;
  }
  return false;
}

int TQYdlg::showModal(const TRect& box, TWinControl* win) {
  // A null content window returns mrCancel without showing anything.
  if (!win) return mrCancel;
  fwin = win;
  fhome = win->Parent();
  // The home parent and the sibling index are kept for giveBack().
  fhomeIndex = win->HandleAllocated() && hasDesktop() ? desktop().childIndex(win->Handle()) : 0;
  // Owned by the window the content came from: taken in below, the content may hold the focus.
  if (fhome && fhome->HandleAllocated() && hasDesktop()) PopupParent = desktop().topLevel(fhome->Handle());
  // With rightalign the dialog's left edge sits the content's width plus 2 px left of box.Right.
  // Its top is box.Bottom; reSize() later adds the frame and keeps it in the work area.
  SetBounds(rightalign ? box.Right - win->Width() - 2 : box.Left, box.Bottom, Width(), Height());
  win->SetParent(this);
  win->Show();
  // state is 1 during onPreShow, 2 while shown, 3 during onFinish and onResult, 0 after.
  state = 1;
  if (onPreShow) onPreShow(this);
  state = 2;
  const int result = ShowModal();
  state = 3;
  if (onFinish) onFinish(win);
  if (result == mrOk && onResult) onResult(win);
  state = 0;
  // Without releaseWindow the content stays in the dialog until a later giveBack(), at the latest
  // in the destructor.
  if (releaseWindow) giveBack();
  // The control under the pointer hears the pointer leave and come back: the dialog covered it.
  Application().CancelHint();
  // The control now under the pointer gets a leave and then an enter, so its hover state is
  // rebuilt.
  if (auto* c = dynamic_cast<TQYcontrol*>(FindControl(desktop().windowFromPoint(desktop().cursorPos())))) {
    if (c->OnMouseLeave) c->OnMouseLeave(c);
    if (c->OnMouseEnter) c->OnMouseEnter(c);
  }
  return result;
}

int TQYdlg::showModalBelow(TWinControl* but, TWinControl* win) {
  TRect box;
  // The box is the button's screen rectangle, so the dialog opens just below it; a null button
  // leaves an empty box at the origin.
  if (but) {
    const TPoint p = but->ClientToScreen(TPoint{0, 0});
    box = Bounds(p.X, p.Y, but->Width(), but->Height());
  }
  return showModal(box, win);
}

int TQYdlg::showModal(TWinControl* win) {
  if (!win) return mrCancel;
  const auto displays = desktop().backend().displays();
  const TRect screen = displays.empty() ? Rect(0, 0, 1920, 1080) : displays.front().box;
  // Centred across the first display and a third of the way down. Example: 1920x1080 with a
  // 400x300 content gives x=760, y=260. The box has zero size, so the dialog's top is y.
  const int x = (screen.width() - win->Width()) / 2, y = (screen.height() - win->Height()) / 3;
  return showModal(Rect(x, y, x, y), win);
}

void TQYdlg::reSize() {
  if (!fwin) return;
  // Drawn without the desktop's frame: a caption bar of its own (see Paint).
  const int w = std::max(fwin->Width(), minwidth);
  const int cw = w + 2;
  const int ch = gp(24) + gp(20) + fwin->Height() + 1;
  int left = Left(), top = Top();
  const TRect work = workAreaAt(TPoint{left, top});
  // Pushed up or left to keep kWorkMargin from the bottom or right edge, but never past the work
  // area's top-left.
  if (top + ch > work.Bottom - kWorkMargin) top = work.Bottom - ch - kWorkMargin;
  if (left + cw > work.Right - kWorkMargin) left = work.Right - cw - kWorkMargin;
  left = std::max(left, work.Left);
  top = std::max(top, work.Top);
  SetBounds(left, top, cw, ch);
  BringToFront();
  fwin->SetBounds(1, gp(20) + 1, w, fwin->Height());
  fwin->Show();
  layoutButtons();
}

namespace {
// The first field of a tree of controls that takes typing, in the order of the tree.
TWinControl* firstField(TWinControl* c) {
  // Depth-first in child order; an invisible or disabled control is skipped together with its
  // children.
  for (TWinControl* k : c->Controls()) {
    if (!k->Visible() || !k->Enabled()) continue;
    if (k->isEditControl() && k->TabStop) return k;
    if (TWinControl* f = firstField(k)) return f;
  }
  return nullptr;
}
}  // namespace

void TQYdlg::focusFirstField() {
  if (!fwin || !HandleAllocated() || !hasDesktop()) return;
  // A control the caller focused stays; the content itself may have come in with the focus.
  const HWND f0 = desktop().focus();
  // Stops when the focus is already inside this dialog on something other than the content window
  // itself.
  if (desktop().topLevel(f0) == Handle() && f0 != fwin->Handle()) return;
  // Typing goes into the dialog at once, replacing what its first field holds.
  TWinControl* f = firstField(fwin);
  if (!f) return;
  desktop().setFocus(f->Handle());
  if (auto* e = dynamic_cast<Tedit*>(f)) e->selectAll();
}

void TQYdlg::layoutButtons() {
  const int top = Height() - gp(22);
  // Setting the caption again re-measures each width; if any button is missing, nothing is laid
  // out.
  for (Tbutton* b : {okbut.get(), cancelBut.get(), noBut.get(), yesBut.get(), retryBut.get()}) {
    if (!b) return;
    b->setCaption(b->caption());  // measured afresh
  }
  okbut->SetVisible(!okbut->caption().empty());
  cancelBut->SetVisible(!cancelBut->caption().empty());
  okbut->setBounds(Width() - gp(4) - okbut->Width(), top, okbut->Width(), gp(20));
  const int right = okbut->Visible() ? okbut->Left() - gp(4) : Width() - gp(4);
  cancelBut->setBounds(right - cancelBut->Width(), top, cancelBut->Width(), gp(20));
  int x = gp(4);
  for (Tbutton* b : {noBut.get(), yesBut.get(), retryBut.get()}) {
    b->SetVisible(!b->caption().empty());
    if (!b->Visible()) continue;
    // Left-to-right from gp(4); the value setBounds returns plus a gp(4) gap is the next x.
    x = b->setBounds(x, top, b->Width(), gp(20)) + gp(4);
  }
}

LRESULT TQYdlg::WndProc(TMsg& m) {
  // WM_ACTIVATEAPP has wParam 0 when the application loses activation. fdeactivated makes each
  // hide and each show happen once.
  if (m.message == WM_ACTIVATEAPP && HandleAllocated() && Visible()) {
    // Out of the way while another program is in front, back in place when ours is again. The
    // dialog stays open: only the desktop's window is hidden.
    if (m.wParam == 0 && !fdeactivated) {
      fdeactivated = true;
      desktop().backend().showWindow(Handle(), false);
    } else if (m.wParam != 0 && fdeactivated) {
      fdeactivated = false;
      desktop().backend().showWindow(Handle(), true);
      // Invalidated so the dialog redraws when it shows again.
      desktop().invalidate(Handle());
    }
  }
  return TForm::WndProc(m);
}

void TQYdlg::Paint() {
  TCanvas& cv = Canvas();
  const int W = Width(), H = Height();
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = static_cast<TColor>(colour);
  cv.Pen.Color = 0xFF0000;
  cv.Pen.Width = 1;
  cv.Rectangle(0, 0, W, H);
  // The caption bar takes the services object's selection colour, and a fixed colour when there is
  // none.
  cv.Brush.Color = static_cast<TColor>(os ? os->selColour : 0x80503C);
  cv.FillRect(Rect(0, 0, W, gp(20)));
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  cv.Font.Color = clWhite;
  cv.Handle()->setBkMode(BkMode::Transparent);
  if (fontman) fontman->VCentredText(cv, 8, 0, gp(20), Caption);
  if (!lowercaption.empty() && fontman) {
    cv.Font.Color = 0xFF0000;
    // lowercaption goes in the bottom 18 px at x=4, apart from the button row's layout.
    fontman->TopTextOut(cv, 4, H - 18, lowercaption);
  }
}
