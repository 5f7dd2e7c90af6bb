// Display scaling of the services object (os_scaling.h). Rounding is halves to even; font sizes
// are truncated toward zero.
#include "core/os_scaling.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/numbers.h"
#include "platform/windows.h"

// The interface magnification. It multiplies into gpd, the two-argument fontsize and
// ArialFontSize, and shrinkPixels divides it back out.
double uiMagnify = 1.0;

namespace {
// The message code that RescaleControl posts to each button it finds in a control tree.
constexpr uint32_t wm_rescale = 0x8001;  // posted to a button that re-measures itself
// 96 DPI expressed in pixels per millimetre (25.4 mm to the inch), about 3.78.
constexpr double kDefaultPpmm = 96.0 / 25.4;
}  // namespace

// One shared instance, made on first call. TscreenInfo2::fontSize and TosScaling::setfontname read
// it, and each of its functions left empty selects the built-in default.
TfontFacts& fontFacts() {
  static TfontFacts f;
  return f;
}

// ---------------------------------------------------------------------------------------------
// TscreenInfo2

void TscreenInfo2::refresh() {
  // Takes the display marked primary, else the first one. With no displays at all it assumes 1920
  // x 1080 at 96 DPI; for example, 1920 px gives 508 mm and a ppmm of 96/25.4 again.
  auto d = platform::desktop().backend().displays();
  platform::TDisplay const* p = d.empty() ? nullptr : &d.front();
  for (auto const& x : d)
    if (x.primary) {
      p = &x;
      break;
    }
  pixwidth = p ? p->box.width() : 1920;
  pixheight = p ? p->box.height() : 1080;
  // A display without millimetres is taken at 96 DPI rather than divided by zero.
  mmwidth = p && p->mmWidth > 0 ? p->mmWidth : pixwidth / kDefaultPpmm;
  mmheight = p && p->mmHeight > 0 ? p->mmHeight : pixheight / kDefaultPpmm;
  ppmm = mmwidth > 0 ? pixwidth / mmwidth : kDefaultPpmm;
}

int TscreenInfo2::px(double mm) const {
  // For example, 0.1 mm at 3.78 px/mm gives 0.378, which rounds to 0, so 1 is answered instead;
  // zero and negative sizes are left as rounded.
  const int v = platform::Round32(mm * ppmm * magnify);
  return v == 0 && mm > 0 ? 1 : v;
}

int TscreenInfo2::fontSize(std::string const& fontname, double mm) const {
  // The top and baseline factors are filled in by fontfactor but not used here.
  double top = 0.25, base = 0;
  const double f = fontFacts().fontfactor ? fontFacts().fontfactor(fontname, top, base) : 1.0;
  // For example, 3 mm with a factor of 1 at 3.78 px/mm gives 3 × 1.05 × 3.78 = 11.9, which rounds
  // to 12.
  return px(mm * f * 1.05);
}

// ---------------------------------------------------------------------------------------------
// TosScaling

TosScaling::TosScaling() = default;
TosScaling::~TosScaling() = default;

double TosScaling::fontMagnification() const {
  // Without a monitors object, only the program magnification counts.
  return monitors ? fffontMagnification * monitors->screenInfo().fontMagnifier() : fffontMagnification;
}

double TosScaling::gpd(double px) const {
  // A zero auto factor means off. UseWindowsfontScaling stores it negated, so only its size is
  // applied. For example, 10 px at magnification 1.5 gives 15.
  double v = fontMagnification() * px / fcorrect * uiMagnify * userFontMagnification;
  if (fauto != 0) v *= std::fabs(fauto);
  return v;
}

int TosScaling::gp(double px) const { return platform::Round32(gpd(px)); }

int TosScaling::growPixels(int px) const { return gp(static_cast<double>(px)); }

int TosScaling::shrinkPixels(int px) const {
  // Undoes the program and interface magnifications and the correction, but not the user
  // magnification or the auto factor. For example, 15 px at magnification 1.5 gives 10.
  return platform::Round32(px / fontMagnification() * fcorrect / uiMagnify);
}

int TosScaling::pixels(double mms) const {
  // Uses the corrected screen density, and answers at least 1 for a positive length.
  const int v = platform::Round32(screenPPMM() * mms);
  return v == 0 && mms > 0 ? 1 : v;
}

void TosScaling::settleFont() const {
  // Taken out first: settling sets the face, which asks to be settled again.
  if (auto settle = std::exchange(fsettleFont, nullptr)) settle();
}

int TosScaling::fontsize(double height) const {
  settleFont();
  // Lato and Tahoma get 5% more than their face factor.
  const double factor = ffontname == "Lato" || ffontname == "Tahoma" ? fontTypeFactor * 1.05 : fontTypeFactor;
  return fontsize(factor, height);
}

int TosScaling::fontsize(double factor, double height) const {
  // Truncates toward zero. For example, magnification 1.25 with factor 1.05 and height 8 gives
  // 10.5, which becomes 10.
  return platform::Trunc32(fontMagnification() * (factor * height) / fcorrect * uiMagnify * userFontMagnification);
}

int TosScaling::fontsize(std::string const& name, double height) {
  settleFont();
  // The face is switched only for the measurement. Restoring it through setfontname recomputes the
  // kept face's factors, and it may substitute a non-screen name just as the first call does.
  const std::string keep = ffontname;
  setfontname(name);
  const int v = fontsize(height);
  setfontname(keep);
  return v;
}

int TosScaling::fontsize() const { return std::max(fontsize(8.0), 5); }

// The same product as fontsize with a factor of 1, but the auto factor is applied as in gpd.
int TosScaling::ArialFontSize(double height) const {
  double v = fontMagnification() * height / fcorrect * uiMagnify * userFontMagnification;
  if (fauto != 0) v *= std::fabs(fauto);
  return platform::Trunc32(v);
}

double TosScaling::screenPPMM() const { return fppmm / fcorrect; }

double TosScaling::screenDPI() {
  // A forced DPI also resets the program magnification and the correction to 1 as a side effect.
  if (forceDpi != 0) {
    fffontMagnification = 1;
    fcorrect = 1;
    return 96.0;
  }
  if (ffdpi == 0) {
    // The primary monitor's raw DPI, measured once.
    auto d = platform::desktop().backend().displays();
    // The primary's index in the display list is passed as the monitor handle; it is 0 when no
    // display is marked primary.
    HMONITOR primary = 0;
    for (size_t i = 0; i < d.size(); ++i)
      if (d[i].primary) {
        primary = static_cast<HMONITOR>(i);
        break;
      }
    ffdpi = std::max(getdPI(primary), 96);
    // For example, 144 DPI gives a program magnification of 1.5.
    fffontMagnification = ffdpi / 96.0;
  }
  return std::max(ffdpi, 96) / fcorrect;
}

void TosScaling::setfontname(std::string name) {
  settleFont();
  auto& f = fontFacts();
  // An empty name is never accepted. Without an isScreenFont function, every non-empty name is
  // accepted.
  auto screenFont = [&](std::string const& n) { return !n.empty() && (!f.isScreenFont || f.isScreenFont(n)); };
  // The fallback order is the default face name, then the font manager's choice, then the menu
  // font or DejaVu Sans. The manager's choice is applied even when no default name is set.
  if (!screenFont(name)) {
    if (!fdeffontname.empty()) name = fdeffontname;
    if (f.getFontName) name = f.getFontName(name);
    if (!screenFont(name)) name = f.menuFontName ? f.menuFontName() : std::string("DejaVu Sans");
  }
  ffontname = name;
  double top = 0.25, base = 0;
  fontTypeFactor = f.fontfactor ? f.fontfactor(name, top, base) : 1.0;
  fontTypeTopFactor = top;
  fontTypeBaseline = base;
}

void TosScaling::setstatus(std::string const& s) {
  fstatusStr = s;
  if (onStatus) onStatus(this);
}

void TosScaling::RescaleControl(platform::TWinControl* win) {
  if (!win) return;
  auto kids = win->Controls();
  // Walks the children last to first and descends into each one after posting to it.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    platform::TWinControl* c = *it;
    // Buttons re-measure their fonts and sizes when the message arrives. Label, list, grid and
    // check-box fonts follow once the canvas carries fonts.
    if (c->frameworkClass() == "TQYbutton") platform::desktop().postMessage(c->Handle(), wm_rescale);
    RescaleControl(c);
  }
}

int TosScaling::hitbox(platform::TRect const& b, int x, int y, int s, platform::Cursor& cursor) {
  using platform::Rect;
  const platform::TPoint p{x, y};
  cursor = platform::Cursor::Default;
  // The box grown by s on every side; a point outside it answers 0 with the default cursor.
  if (!Rect(b.Left - s, b.Top - s, b.Right + s, b.Bottom + s).contains(p)) return 0;
  int code = 0;
  if (Rect(b.Left - s, b.Top - s, b.Right + s, b.Top + s).contains(p)) code += 1;
  if (Rect(b.Left - s, b.Top - s, b.Left + s, b.Bottom + s).contains(p)) code += 2;
  if (Rect(b.Left - s, b.Bottom - s, b.Right + s, b.Bottom + s).contains(p)) code += 4;
  if (Rect(b.Right - s, b.Top - s, b.Right + s, b.Bottom + s).contains(p)) code += 8;
  if (b.contains(p)) code += 512;
  // 512 alone means the point is inside and away from every edge band. For example, a point near
  // the top-left corner gives 1 + 2 = 3 (plus 512 if it is inside), which selects the NWSE cursor.
  if (code == 512) {
    cursor = platform::Cursor::SizeAll;
  } else {
    switch (code & 15) {
      case 1: case 4: cursor = platform::Cursor::SizeNS; break;
      case 2: case 8: cursor = platform::Cursor::SizeWE; break;
      case 3: case 12: cursor = platform::Cursor::SizeNWSE; break;
      case 6: case 9: cursor = platform::Cursor::SizeNESW; break;
      // Other combinations, such as top plus bottom on a box thinner than 2s, keep the default
      // cursor.
      default: break;
    }
  }
  return code;
}

int TosScaling::hitbox(platform::TRect const& box, int x, int y, int snap) {
  platform::Cursor c;
  return hitbox(box, x, y, snap, c);
}

platform::TRect TosScaling::workarea() const {
  auto d = platform::desktop().backend().displays();
  if (d.empty()) return platform::Rect(0, 0, 1920, 1080);
  // The first display in the list, whether or not it is primary; with useAllMonitors, the
  // rectangle that bounds every work area.
  platform::TRect r = d.front().workArea;
  if (useAllMonitors)
    for (auto const& x : d) {
      r.Left = std::min(r.Left, x.workArea.Left);
      r.Top = std::min(r.Top, x.workArea.Top);
      r.Right = std::max(r.Right, x.workArea.Right);
      r.Bottom = std::max(r.Bottom, x.workArea.Bottom);
    }
  return r;
}

void TosScaling::setdesignWidth(int width) {
  if (width <= 0) {
    fauto = 0;
    return;
  }
  auto d = platform::desktop().backend().displays();
  int w = d.empty() ? 1920 : d.front().box.width();
  // Only the sign of width is used. When several displays are marked primary, the last one wins;
  // for example, a primary 2560 px wide gives 1.333.
  for (auto const& x : d)
    if (x.primary) w = x.box.width();
  fauto = w / 1920.0;
}

void TosScaling::UseWindowsfontScaling() {
  // Stored negative so gpd can tell it from a design width. For example, a logical DPI of 120
  // gives -1.25.
  fauto = -(platform::desktop().backend().logicalDpi() / 96.0);
}
