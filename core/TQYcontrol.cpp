// The owner-drawn control base and the hint window of TQYcontrol.h.
#include "core/TQYcontrol.h"

#include <utility>

#include "core/os_scaling.h"
#include "core/r_log.h"
#include "core/text_seams.h"
#include "core/trailError.h"
#include "platform/fonts.h"
#include "platform/numbers.h"

using namespace platform;

namespace {
// Without the os object, the font name and sizes fall back to fixed values and pixel sizes are
// left unscaled; the helpers below follow the same rule.
std::string programFont() { return os ? os->fontname() : std::string("DejaVu Sans"); }
int uiFontSize(double points) { return os ? os->fontsize(points) : static_cast<int>(points); }
int scaled(int px) { return os ? os->gp(px) : px; }
}  // namespace

TQYcontrol::TQYcontrol(TWinControl* owner) : TCustomControl(owner) {
  // With an owner the window is made at once; a control without one gets its window when shown.
  if (owner) HandleNeeded();
  // With finishPC at 100, setPercent passes values through unchanged unless startPc is raised.
  finishPC = 100;
  colour = dlgColour;
  Color = static_cast<TColor>(dlgColour);
  logging = true;
}

void TQYcontrol::Paint() {
  TCustomControl::Paint();
  if (paintsText() || platform::fontsSetUp()) {
    Canvas().Font.setName(programFont());
    Canvas().Font.setSize(os ? os->fontsize() : 8);
  }
  // Fills only the area not covered by visible children, so the background does not paint over
  // them.
  if (withBackground) {
    TDeviceContext* dc = Canvas().Handle();
    if (dc) {
      // The clip exclusions are undone by restoreDC, so onPostPaint and later painting can still
      // reach the children's areas.
      const int saved = dc->saveDC();
      const bool device = dc->deviceScale() > 1;
      for (TWinControl* c : Controls()) {
        if (!c->Visible()) continue;
        TPoint a{c->Left(), c->Top()}, b{c->Left() + c->Width(), c->Top() + c->Height()};
        // On a scaled device context, child bounds are mapped to device pixels so they match the
        // device-sized client rectangle being filled.
        if (device) a = ToDevice(a), b = ToDevice(b);
        dc->excludeClipRect(a.X, a.Y, b.X, b.Y);
      }
      dc->fillRect(device ? DeviceClientRect() : ClientRect(), solidBrush(static_cast<TColor>(colour)));
      dc->restoreDC(saved);
    }
  }
  if (onPostPaint) onPostPaint(this);
}

LRESULT TQYcontrol::WndProc(TMsg& m) {
  if (m.message == WM_ERASEBKGND) {
    if (auto* dc = reinterpret_cast<TDeviceContext*>(m.wParam)) dc->setBkMode(BkMode::Transparent);
    return 1;  // nothing is erased: the control paints all it needs
  }
  return TCustomControl::WndProc(m);
}

void TQYcontrol::sethand(bool v) {
  fhand = v;
  SetCursor(v ? Cursor::Hand : Cursor::Default);
}

void TQYcontrol::setPercent(int v) {
  fpercent = v;
  // Maps 0..100 onto startPc..finishPC; for example, startPc 20, finishPC 60 and v 50 gives
  // 50/100*40+20 = 40.
  if (startPc > 0 || finishPC < 100)
    fpercent = Round32(static_cast<double>(v) / 100.0 * (finishPC - startPc) + startPc);
  if (onPercent) onPercent(this);
}

void TQYcontrol::seterr(std::string const& text) {
  // ferr holds the raw text first, so the fallback message below still carries it if trailError
  // throws.
  ferr = text;
  try {
    ferr = trailError(*this, text, fprocname);
    if (os) os->lasterr = ferr;
  } catch (...) {
    if (os) os->lasterr = className() + " error error " + ferr;
  }
}

void TQYcontrol::setproc(std::string const& name) {
  // A non-empty name pushes the qualified unit.class.name onto the os procedure stack, while an
  // empty name pops it, so calls must pair up.
  const std::string text = name.empty() ? std::string() : std::string(unitName()) + "." + className() + "." + name;
  fprocname = text;
  if (os) {
    os->procOb = this;
    if (!text.empty()) os->pushProc(text);
    else os->popProc();
  }
  seterr("");
  // Leaving a procedure turns extra logging off, so logEx stays quiet until it is switched on
  // again.
  if (name.empty()) extraLogging = false;
}

void TQYcontrol::log(std::string const& s) const {
  if (logging) ::log(std::string(unitName()) + "." + className() + "." + s);
}

void TQYcontrol::logEx(std::string const& s) const {
  if (extraLogging) log(s);
}

void TQYcontrol::reenter() {
  if (onReenter) onReenter(this);
}

void TQYcontrol::takeMouse() {
  // The handlers are moved aside and then explicitly cleared, so the synthetic button messages
  // reach the window without firing them; afterwards they are restored.
  auto down = std::move(OnMouseDown);
  auto up = std::move(OnMouseUp);
  auto click = std::move(OnClick);
  OnMouseDown = nullptr;
  OnMouseUp = nullptr;
  OnClick = nullptr;
  const HWND h = Handle();
  desktop().sendMessage(h, WM_LBUTTONDOWN, 0, 0);
  desktop().sendMessage(h, WM_LBUTTONUP, 0, 0);
  OnMouseDown = std::move(down);
  OnMouseUp = std::move(up);
  OnClick = std::move(click);
}

// ---------------------------------------------------------------------------------------------
// TQYhintWindow

void TQYhintWindow::CreateParams(TCreateParams& p) {
  THintWindow::CreateParams(p);
  // The hint is drawn with its own grey frame in Paint, so the window border is dropped.
  p.style &= ~WS_BORDER;
}

void TQYhintWindow::ActivateHint(TRect const& r, std::string const& hint) {
  THintWindow::ActivateHint(r, hint);
  setcaption(hint);
}

void TQYhintWindow::setcaption(std::string const& text) {
  fcaption = text;
  // An empty caption shrinks the window to 1 x 1 instead of sizing it to the text.
  if (text.empty()) {
    SetBounds(Left(), Top(), 1, 1);
    return;
  }
  const TSize e = textSeam::extent(programFont(), uiFontSize(9), text);
  // The window is sized to the text extent plus 9 scaled pixels of width and 2 of height; Paint
  // draws the text 4 scaled pixels in.
  SetBounds(Left(), Top(), e.cx + scaled(9), e.cy + scaled(2));
}

void TQYhintWindow::Paint() {
  TDeviceContext* dc = Canvas().Handle();
  if (!dc) return;
  dc->setPen(makePen(PenStyle::Solid, 1, 0x808080));
  dc->setBrush(solidBrush(0xDCFFFF));
  dc->rectangle(0, 0, Width(), Height());
  dc->setBkMode(BkMode::Transparent);
  textSeam::draw(Canvas(), scaled(4), 0, fcaption, programFont(), uiFontSize(9), 0x000000);
}

LRESULT TQYhintWindow::WndProc(TMsg& m) {
  if (m.message == WM_ERASEBKGND) {
    if (auto* dc = reinterpret_cast<TDeviceContext*>(m.wParam)) dc->setBkMode(BkMode::Transparent);
    return 1;
  }
  return THintWindow::WndProc(m);
}
