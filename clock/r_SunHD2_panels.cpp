// The World map page's two panels: the hover panel with local time, country and zone, and the
// time query with its day-long time line in quarter hours.
#include <algorithm>
#include <array>
#include <cmath>

#include "clock/r_SunHD2.h"
#include "core/os_drawing.h"
#include "core/os_numbertext.h"
#include "core/os_scaling.h"
#include "core/r_date.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_controlSet.h"

using namespace platform;

namespace {
int gp(double n) { return os ? os->gp(n) : static_cast<int>(Round(n)); }
int rnd(double v) { return static_cast<int>(Round(v)); }
constexpr const char* kFooter = "Click anywhere on the time line to select a new time.";
bool isMultiZoneCountry(const std::string& c) {
  for (const char* n : {"USA", "Alaska", "Canada", "Russia", "Brazil", "Australia"})
    if (c == n) return true;
  return false;
}
std::string clockText(TDateTime dt, bool ampm) {
  if (!dateman) return {};
  return ampm ? dateman->TimeStrDTampm(dt, false) : dateman->TimeStrDT(dt, false);
}
}  // namespace

// ---- TsunOver -------------------------------------------------------------------------------------

TsunOver::TsunOver(TsunHD2* owner) : TQYcontrol(owner), page(owner) {
  PaintsAtDevicePixels = true;
  // Pointer moves over the panel belong to the map under it.
  OnMouseMove = [this](TWinControl*, TShiftState s, int x, int y) {
    if (page) page->mouseMove(x + Left(), y + Top(), (s & ssLeft) != 0);
  };
}

TsunOver::~TsunOver() = default;

void TsunOver::setTz(const std::string& name) {
  if (name == ftz) return;
  ftz = name;
  changed = true;
}

void TsunOver::setCountry(const std::string& name) {
  if (name == fcountry) return;
  fcountry = name;
  changed = true;
}

void TsunOver::setGmt(TDateTime moment) {
  fgmt = moment;
  const DateParts d = decodeDateTime(moment);
  const int h = d.hour, m = d.minute;
  if (h != hour || m != min) {
    hour = h;
    min = m;
    changed = true;
  }
}

void TsunOver::update(int x, int y) {
  if (ftz.empty()) {
    Hide();
    return;
  }
  if (changed) {
    multiZone = isMultiZoneCountry(fcountry);
    dt = dateman ? dateman->localtimeFromName(ftz, fgmt) : fgmt;
    s1 = clockText(dt, sunLite && sunLite->getAmPm());
    if (fcountry.empty()) fcountry = ftz;
    TBitmap bm;
    bm.SetSize(1, 1);
    TCanvas& cv = bm.Canvas();
    cv.Font.setName("Calibri");
    // Measured at the size Paint draws it, the desktop's pixels, and sized up to whole page pixels:
    // measured at the page's own size, the text at 150 % came out wider than its panel, which near
    // the right edge then stayed right and was cut.
    const double ds = std::max(1.0, DeviceScale());
    const int f = rnd(fontSize * ds);
    cv.Font.setHeight(-f);
    int w = std::max(cv.TextWidth(s1), cv.TextWidth(countryShown()));
    if (multiZone) w = std::max(w, cv.TextWidth(ftz));
    SetBounds(Left(), Top(), static_cast<int>(std::ceil((f * 1.5 + w) / ds)), fontSize * (multiZone ? 4 : 3));
    changed = false;
    Invalidate();
  }
  // Right of the pointer where it stands whole with its gap to the page's edge as well; else left.
  const int left = x + 4 + Width() + 4 > parentWidth ? x - Width() - 4 : x + 4;
  SetBounds(left, y - Height(), Width(), Height());
  Show();
  BringToFront();
}

void TsunOver::Paint() {
  TCanvas& cv = Canvas();
  TDeviceContext* dc = cv.Handle();
  if (!dc) return;
  const bool morning = std::fabs(Frac(dt)) < 0.5;
  // Sizes in panel pixels, times the desktop's scale where painted at its pixels.
  const double ds = dc->deviceScale();
  cv.Brush.Color = morning ? 0x500000 : 0x000080;
  cv.Pen.Color = clWhite;
  cv.Rectangle(ds > 1 ? DeviceClientRect() : ClientRect());
  dc->setBkMode(BkMode::Transparent);
  cv.Font.setName("Calibri");
  const int f = rnd(fontSize * ds), m = f / 2;
  cv.Font.setHeight(-f);
  cv.Font.Color = clWhite;
  cv.TextOut(m, m - f / 4, s1);
  cv.TextOut(m, rnd(f * 1.6) - f / 4, countryShown());
  if (multiZone) cv.TextOut(m, rnd(f * 2.7) - f / 4, ftz);
}

// ---- TfixedTime ------------------------------------------------------------------------------------

TfixedTime::TfixedTime(TsunHD2* owner, double scale) : TQYcontrol(owner), page(owner) {
  PaintsAtDevicePixels = true;
  screenf = scale;
  closeBut = std::make_unique<Tbutton>(this);
  closeBut->setCaption("Close");
  closeBut->Hide();
  closeBut->onClick = [this](TQYbutton* b) { doClick(b); };
  OnResize = [this](TWinControl*) { layout(); };
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState, int x, int y) {
    if (b == mbLeft) mouseDown(x, y);
  };
  OnMouseMove = [this](TWinControl*, TShiftState s, int x, int y) { mouseMove(x, y, (s & ssLeft) != 0); };
  OnMouseUp = [this](TWinControl*, TMouseButton b, TShiftState, int x, int y) {
    if (b == mbLeft) mouseUp(x, y);
  };
  OnKeyDown = [this](TWinControl*, int& key, TShiftState shift) {
    if (!Visible() || (shift & (ssCtrl | ssAlt))) return;
    keyDown(key);
  };
  const TSize size = panelSize(screenf);
  SetBounds(0, 0, size.cx, size.cy);
  layout();
}

TfixedTime::~TfixedTime() = default;

TSize TfixedTime::panelSize(double s) { return TSize{gp(978 * s), gp(116 * s)}; }

void TfixedTime::geometry(int width, TRect& line, TRect& cross) const {
  const double s = screenf;
  line = Rect(gp(8 * s), gp(30 * s), gp(8 * s) + gp(960 * s) + 1, gp(94 * s));
  // Never smaller than a finger's worth on a small panel.
  const int side = std::max(gp(16 * s), gp(12));
  cross = Rect(width - gp(2) - side, gp(2), width - gp(2), gp(2) + side);
}

void TfixedTime::layout() { geometry(Width(), box, closeBox); }

std::string TfixedTime::heading() const { return heading(homeplace); }

std::string TfixedTime::heading(const std::string& place) const {
  // The name isolated: one written right to left keeps its own order without pulling the words
  // round it out of theirs.
  std::string h = "Time Query  -  " + platform::isolated(place) + " local time:  " + clockText(localDt, sunLite && sunLite->getAmPm());
  // On the day the clocks change, the time says which side of the change it stands on.
  if (clockChangeDay) h += "  (" + utcOffsetText(offsetMinutes(quarter)) + ")";
  return h;
}

std::string TfixedTime::utcOffsetText(int minutes) {
  const int a = std::abs(minutes);
  const std::string hh = (a / 60 < 10 ? "0" : "") + std::to_string(a / 60), mm = (a % 60 < 10 ? "0" : "") + std::to_string(a % 60);
  return std::string("UTC") + (minutes < 0 ? "-" : "+") + hh + ":" + mm;
}

TDateTime TfixedTime::localOf(int64_t q) const {
  const TDateTime g = static_cast<double>(q) / 96.0;
  return dateman && !hometz.empty() ? dateman->localtimeFromName(hometz, g) : g;
}

int TfixedTime::offsetMinutes(int64_t q) const {
  return static_cast<int>(Round((localOf(q) - static_cast<double>(q) / 96.0) * 1440));
}

bool TfixedTime::inDay(int64_t q) const {
  // A hair over, so that a midnight computed a hair under still opens its own day.
  return std::floor(localOf(q) + 1e-7) == std::floor(localDt + 1e-7);
}

void TfixedTime::findDay() {
  // Every zone's offset is whole quarters of an hour, so the home day's quarters are GMT ones.
  dayFirst = dayLast = quarter;
  for (int k = 0; k < 200 && inDay(dayFirst - 1); ++k) --dayFirst;
  for (int k = 0; k < 200 && inDay(dayLast + 1); ++k) ++dayLast;
  // A day the clocks change on (also at its midnight) is longer or shorter than 24 hours.
  clockChangeDay = dayLast - dayFirst + 1 != 96;
}

void TfixedTime::setHeadingFont(TCanvas& cv) const {
  cv.Font.setName(controlset::programFace());
  cv.Font.setSize(os ? os->fontsize(14 * screenf) : 14);
}

void TfixedTime::setLineFont(TCanvas& cv) const {
  cv.Font.setName(controlset::programFace());
  cv.Font.setSize(os ? rnd(os->fontsize() * screenf) : 8);
}

// The heading stands above the time line and the footer below it, each moved in where a small
// screen's sizes would have them cross the line or the panel's edge.
// Measured on a bitmap of their own: outside its painting the panel's canvas has no device.
TRect TfixedTime::headingRect() {
  TBitmap m;
  m.SetSize(1, 1);
  return headingRect(m.Canvas(), box, closeBox);
}

std::string TfixedTime::shownHeading() {
  TBitmap m;
  m.SetSize(1, 1);
  setHeadingFont(m.Canvas());
  return shownHeading(m.Canvas(), closeBox.Left - gp(4) - box.Left);
}

std::string TfixedTime::shownHeading(TCanvas& cv, int room) const {
  // A long home name gives way, never the time it tells: the name is cut with an ellipsis.
  auto fits = [&](const std::string& place) { return cv.TextWidth(heading(place)) <= room; };
  const std::string place = TosNumberText::shortenedText(fits, homeplace);
  return heading(place.empty() ? std::string("\u2026") : place);
}

TRect TfixedTime::footerRect() {
  TBitmap m;
  m.SetSize(1, 1);
  return footerRect(m.Canvas(), box, Height());
}

TRect TfixedTime::headingRect(TCanvas& cv, const TRect& line, const TRect& cross) {
  setHeadingFont(cv);
  const std::string t = shownHeading(cv, cross.Left - gp(4) - line.Left);
  const int th = cv.TextHeight(t);
  const int top = std::max(1, std::min(gp(8 * screenf), line.Top - 1 - th));
  return Rect(line.Left, top, line.Left + cv.TextWidth(t), top + th);
}

TRect TfixedTime::footerRect(TCanvas& cv, const TRect& line, int height) {
  setLineFont(cv);
  const std::string t = kFooter;
  const int th = cv.TextHeight(t);
  const int top = std::max(line.Bottom + 1, std::min(line.Bottom + gp(10 * screenf) - th / 4, height - 1 - th));
  return Rect(line.Left, top, line.Left + cv.TextWidth(t), top + th);
}

void TfixedTime::setTime(TDateTime gmt) {
  SetCursor(Cursor::Wait);
  if (over) over->setGmt(gmt);
  localDt = dateman && !hometz.empty() ? dateman->localtimeFromName(hometz, gmt) : gmt;
  quarter = static_cast<int64_t>(std::llround(gmt * 96));
  findDay();
  if (sunLite) {
    sunLite->ob->setDT(gmt);
    const bool was = sunLite->supressShadowUpdate;
    sunLite->supressShadowUpdate = true;
    sunLite->refreshImage(RefreshBy::FixedTime);
    sunLite->supressShadowUpdate = was;
  }
  if (page) page->Repaint();
  Invalidate();
  SetCursor(Cursor::Default);
}

void TfixedTime::placeCursor() {
  if (!hasDesktop() || !HandleAllocated()) return;
  desktop().backend().warpCursor(ClientToScreen(TPoint{(box.Left + box.Right) / 2, box.Top + 4}));
}

void TfixedTime::mouseDown(int x, int y) {
  draggingTime = box.contains(TPoint{x, y});
  atLineEnd = false;
  downx = x;
  downy = y;
}

int TfixedTime::quarterAt(int x) const {
  const double c = std::clamp(static_cast<double>(x - box.Left) / (box.Right - box.Left), 0.0, 1.0);
  return static_cast<int>(Round(c * 96));
}

void TfixedTime::mouseMove(int x, int y, bool held) {
  if (draggingTime && held) {
    const int q = quarterAt(x);
    if (q < 96) {
      localDt = std::floor(localDt) + q / 96.0;
    } else if (!atLineEnd) {
      // The right end is the next day's midnight, and further moves count from that date. The
      // date moves on once each time the end is reached, not with every move that stays there.
      localDt = std::floor(localDt) + 1;
    }
    atLineEnd = q == 96;
    Invalidate();
    return;
  }
  const TPoint p{x, y};
  SetCursor(box.contains(p) || closeBox.contains(p) ? Cursor::Hand : Cursor::Arrow);
}

void TfixedTime::mouseUp(int x, int /*y*/) {
  if (draggingTime) {
    // Released at the end the drag took to the next midnight: that midnight. Elsewhere the line's
    // last quarter is 23:45 of the date the drag has reached.
    const int q = quarterAt(x);
    if (!(atLineEnd && q == 96)) localDt = std::floor(localDt) + std::min(q, 95) / 96.0;
    TDateTime gmt = dateman && !hometz.empty() ? dateman->GMTfromLocalTime(hometz, localDt) : localDt;
    // A midnight the clocks skip (they go forward at midnight) is read as the hour before it:
    // the day reached begins at its first quarter instead.
    const double day = std::floor(localDt + 1e-7);
    for (int k = 0; k < 16 && std::floor(localOf(std::llround(gmt * 96)) + 1e-7) < day; ++k) gmt = (std::llround(gmt * 96) + 1) / 96.0;
    draggingTime = atLineEnd = false;
    setTime(gmt);
    return;
  }
  doClick(closeBut.get());
}

void TfixedTime::keyDown(int key) {
  // The keys step in real time: where the clocks go forward the missing hour is stepped over,
  // where they go back the repeated hour comes twice. Past the home day's last quarter they go on
  // into the next day (and back), as a drag past the line's end does; Home and End keep to the
  // day shown.
  const int64_t at = quarter;
  int64_t to = at;
  switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
      // Closed as its close cross closes it.
      doClick(closeBut.get());
      return;
    case VK_LEFT: to = at - 1; break;
    case VK_RIGHT: to = at + 1; break;
    case VK_DOWN: to = at - 4; break;
    case VK_UP: to = at + 4; break;
    case VK_HOME: to = dayFirst; break;
    case VK_END: to = dayLast; break;
    default: return;
  }
  if (to == at) return;
  setTime(static_cast<double>(to) / 96.0);
}

void TfixedTime::doClick(TWinControl* sender) {
  if (sender != closeBut.get()) return;
  // Hidden, it would leave the keys nowhere: they go back first.
  if (page && hasDesktop() && HandleAllocated() && desktop().focus() == Handle()) page->keysBack();
  Hide();
  if (dateman) setTime(dateman->getgmtDt());
  if (os)
    os->delay(10, [this, alive = std::weak_ptr<bool>(falive)](TtrailSource*) {
      if (!alive.expired() && onclose) onclose();
    });
  else if (onclose)
    onclose();
}

void TfixedTime::Paint() {
  TCanvas& cv = Canvas();
  TDeviceContext* dc = cv.Handle();
  if (!dc) return;
  // Where it is painted at the desktop's pixels, every size through gp is the desktop's scale
  // times larger, and the panel is laid out again for its width there.
  TdeviceScaleScope scale(os, dc->deviceScale());
  const TRect client = dc->deviceScale() > 1 ? DeviceClientRect() : ClientRect();
  TRect box, closeBox;
  geometry(client.width(), box, closeBox);
  const double s = screenf;
  cv.Pen.Color = clBlack;
  cv.Brush.Color = static_cast<TColor>(TosDrawing::FadeColour(dlgColour, 0, 50));
  cv.Rectangle(client);
  dc->setBkMode(BkMode::Transparent);
  cv.Pen.Color = clWhite;
  // The cross keeps its shape at every size: its arms and its pen grow with its box.
  const int side = std::min(closeBox.width(), closeBox.height());
  const int in = std::max(1, side * 3 / 16);
  cv.Pen.Width = std::max(1, rnd(side / 8.0));
  cv.MoveTo(closeBox.Left + in, closeBox.Top + in);
  cv.LineTo(closeBox.Right - in, closeBox.Bottom - in);
  cv.MoveTo(closeBox.Right - in, closeBox.Top + in);
  cv.LineTo(closeBox.Left + in, closeBox.Bottom - in);
  cv.Pen.Width = gp(1);
  const TRect head = headingRect(cv, box, closeBox), foot = footerRect(cv, box, client.height());
  setHeadingFont(cv);
  cv.Font.Color = clWhite;
  cv.TextOut(head.Left, head.Top, shownHeading(cv, closeBox.Left - gp(4) - head.Left));

  TRect b = box;
  b.Bottom -= gp(4 * s);
  cv.Brush.Color = clWhite;
  cv.FillRect(b);
  setLineFont(cv);
  cv.Font.Color = clBlack;
  dc->setBkMode(BkMode::Transparent);  // a solid brush leaves the background opaque
  cv.Pen.Color = clBlack;
  const int y0 = (b.Top + b.Bottom) / 2;
  cv.MoveTo(b.Left, y0);
  cv.LineTo(b.Right, y0);
  for (int i = 0; i <= 96; ++i) {
    const int x = b.Left + gp(10 * i * s);
    int t = gp(4 * s);
    if (i % 4 == 0) {
      t = gp(8 * s);
      const int h = i / 4;
      if (h >= 1 && h <= 23) {
        const std::string n = std::to_string(h);
        const int th = cv.TextHeight(n);
        cv.TextOut(x - cv.TextWidth(n) / 2, y0 - t - gp(2) - th, n);
        if (h % 3 == 0) {
          const std::string l = h == 12 ? "NOON" : h < 12 ? std::to_string(h) + "am" : std::to_string(h - 12) + "pm";
          cv.TextOut(x - cv.TextWidth(l) / 2, y0 + t + gp(2), l);
        }
      }
    }
    cv.MoveTo(x, y0 - t);
    cv.LineTo(x, y0 + t);
  }
  const int mx = b.Left + rnd(gp(960 * s) * Frac(localDt));
  const int t = gp(8 * s);
  cv.Brush.Color = clRed;
  cv.Pen.Style = psClear;
  std::array<TPoint, 3> tri{TPoint{mx, b.Bottom - t}, TPoint{mx + t, b.Bottom}, TPoint{mx - t, b.Bottom}};
  cv.Polygon(tri);
  cv.Pen.Style = psSolid;
  dc->setBkMode(BkMode::Transparent);
  cv.Font.Color = clWhite;
  cv.TextOut(foot.Left, foot.Top, kFooter);
}
