// TskyView: the page of tab 2. Redraws the sky above the home place every fifth second (unless it
// moved by under half a pixel since the last picture, with the same caption), on each
// selection of the tab, on resizes to at least 300 x 300 and when a drag turns the view (a drag
// across the whole width turns it by 240 degrees, applied on release).
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "astro/r_Sun.h"
#include "astro/r_SunLoc.h"
#include "clock/r_missingData.h"
#include "clock/r_sky.h"
#include "core/os_scaling.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "platform/process.h"
#include "storage/r_sqlite.h"
#include "clock/r_pageCommon.h"

using namespace platform;
using clockpages::kFocusColour;

namespace {
}  // namespace

TskyView::TskyView(TWinControl* owner, TsunBase& base) : TQYcontrol(owner) {
  TcontrolScope scope(*this, "create");
  // The sky is drawn at the desktop's own pixels where it shows the program enlarged.
  PaintsAtDevicePixels = true;
  log("a");
  bm = std::make_unique<TBitmap>();
  bm->SetPixelFormat(pf24bit);
  sunbase = &base;
  seterr("a");
  homeToObserver();
  seterr("a1");
  sky = std::make_unique<Tsky>(base);
  seterr("b");
  OnResize = [this](TWinControl*) { doResize(); };
  OnMouseDown = [this](TWinControl*, TMouseButton, TShiftState, int x, int) { doMouseDown(x); };
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState, int x, int) { doMouseUp(x); };
  // A stop of the Tab order: the view turns from the keyboard.
  TabStop = true;
  OnKeyDown = [this](TWinControl*, int& key, TShiftState shift) {
    if (shift & (ssCtrl | ssAlt)) return;
    keyDown(key);
  };
  log("b");
}

TskyView::~TskyView() {
  if (os) {
    os->unassign(sky);
    os->unassign(bm);
  }
}

void TskyView::homeToObserver() {
  Tlocations& l = sunbase->locations();
  l.getHome();  // refreshes the home latitude and longitude
  Tobserver& ob = sunbase->observer();
  ob.setlat(l.homeLat);
  ob.setlong(l.homeLong);
}

void TskyView::reenter() {
  TQYcontrol::reenter();
  homeToObserver();
}

std::vector<std::string> TskyView::missingData() const {
  if (sunbase->db() && sunbase->db()->valid()) return {};
  const std::string file = sunbase->dataDir() + "sky.db";
  return missingDataLines("The stars are missing", {file}, exeFolder());
}

void TskyView::dosecond(void* sender) {
  Tobserver& ob = sunbase->observer();
  createDateman();
  ob.setDT(dateman->getgmtDt());
  if (sender && dateman->fsec % 5 != 0) return;
  homeToObserver();
  turnView();
  if (sender && pictureUnchanged()) {
    ++redraws;
    ++keptPictures;
    return;
  }
  redraw();
}

TskyView::Tdrawn TskyView::currentInputs() {
  Tdrawn d;
  Tsky& s = *sky;
  Tobserver& ob = sunbase->observer();
  d.width = Width();
  d.height = Height();
  d.dt = ob.getDT();
  d.centreLong = s.centreLong;
  d.centreLat = s.centreLat;
  d.lat = ob.getlat();
  d.lon = ob.getlong();
  d.light = s.lightFor(sunbase->sun().getSunE());
  Tlocations& l = sunbase->locations();
  l.setTime(d.dt);
  const int home = l.getHome();
  if (home >= 0 && home < l.count()) d.caption = s.captionLine(l.getLoc(home).dt);
  return d;
}

bool TskyView::pictureUnchanged() {
  if (!drawn.valid || !sky || Width() < 300 || Height() < 300) return false;
  createDateman();
  sunbase->observer().setDT(dateman->getgmtDt());
  const Tdrawn now = currentInputs();
  if (now.width != drawn.width || now.height != drawn.height || now.caption != drawn.caption ||
      now.lat != drawn.lat || now.lon != drawn.lon || now.centreLat != drawn.centreLat)
    return false;
  // The sky turns 15.04 degrees an hour; the moon and planets drift across it by under 0.6 more.
  constexpr double kDegreesPerDay = (15.04 + 0.6) * 24;
  const double half = 0.5 / drawn.pixelsPerDegree;
  return std::abs(now.dt - drawn.dt) * kDegreesPerDay < half && std::abs(now.centreLong - drawn.centreLong) < half &&
         std::abs(now.light - drawn.light) * 2 < 0.5;
}

void TskyView::turnView() {
  Tsun& sun = sunbase->sun();
  sun.sun();
  if (sky) sky->setView(sun.getSunB() - longshift, 40);
}

void TskyView::redraw() {
  if (Width() < 300 || Height() < 300 || !sky) return;
  TcontrolScope scope(*this, "redraw");
  // A failed drawing is reported and the page keeps its last picture; the next tick tries again.
  try {
    seterr("a");
    createDateman();
    sunbase->observer().setDT(dateman->getgmtDt());
    seterr("b");
    drawn.valid = false;
    // At the desktop's pixels, with every size through gp and fontsize its scale times larger.
    const TRect device = DeviceClientRect();
    TdeviceScaleScope scale(os, DeviceScale());
    if (bm->Width() != device.width() || bm->Height() != device.height()) bm->SetSize(device.width(), device.height());
    // The captions stand whole inside the focus frame, held or not: they do not move with it.
    sky->edge = focusFrameWidth();
    sky->Draw(bm->Canvas(), device.width(), device.height());
    paintMissingData(bm->Canvas(), device, missingData());
    ++redraws;
    rememberInputs();
    seterr("c");
    Invalidate();
  } catch (const std::exception& e) {
    ::log(std::string("TskyView redraw: ") + e.what());
    if (onError) onError(this, e);
  }
}

void TskyView::rememberInputs() {
  Tsky& s = *sky;
  drawn = currentInputs();
  // The screen distance of one degree at the centre of the view, where it is largest.
  int x0, y0, x1, y1;
  double a[2] = {0, 0}, b[2] = {0, 0};
  if (s.inView(s.centreLong, s.centreLat, x0, y0)) a[0] = s.xid, a[1] = s.yid;
  if (s.inView(s.centreLong + 1, s.centreLat, x1, y1)) b[0] = s.xid, b[1] = s.yid;
  drawn.pixelsPerDegree = std::hypot(b[0] - a[0], b[1] - a[1]);
  drawn.valid = drawn.pixelsPerDegree > 0 && std::isfinite(drawn.pixelsPerDegree);
}

void TskyView::doResize() {
  if (Width() < 300 || Height() < 300) return;
  TcontrolScope scope(*this, "doresize");
  seterr("a");
  const TRect device = DeviceClientRect();
  bm->SetSize(device.width(), device.height());
  seterr("b");
  log("redraw a " + std::to_string(Width()) + " " + std::to_string(Height()));
  redraw();
  log("redraw b");
}

int TskyView::focusFrameWidth() { return std::max(1, int(std::lround(2 * DeviceScale()))); }

void TskyView::Paint() {
  if (bm && bm->Width() > 0) Canvas().Draw(0, 0, *bm);
  // Holding the keys: a frame round the page.
  if (hasDesktop() && HandleAllocated() && desktop().focus() == Handle() && Canvas().Handle()) {
    const TRect client = Canvas().Handle()->deviceScale() > 1 ? DeviceClientRect() : ClientRect();
    const int w = focusFrameWidth();
    const TBrushDesc frame = solidBrush(kFocusColour);
    TDeviceContext& dc = *Canvas().Handle();
    dc.fillRect(Rect(0, 0, client.Right, w), frame);
    dc.fillRect(Rect(0, client.Bottom - w, client.Right, client.Bottom), frame);
    dc.fillRect(Rect(0, 0, w, client.Bottom), frame);
    dc.fillRect(Rect(client.Right - w, 0, client.Right, client.Bottom), frame);
  }
}

LRESULT TskyView::WndProc(TMsg& m) {
  if ((m.message == WM_SETFOCUS || m.message == WM_KILLFOCUS) && hasDesktop() && HandleAllocated()) {
    // The focus frame comes and goes: the page's edges are painted again.
    for (const TRect& r : {Rect(0, 0, Width(), 3), Rect(0, Height() - 3, Width(), Height()), Rect(0, 0, 3, Height()),
                           Rect(Width() - 3, 0, Width(), Height())})
      desktop().invalidate(Handle(), &r);
  }
  return TQYcontrol::WndProc(m);
}

void TskyView::keyDown(int key) {
  switch (key) {
    case VK_LEFT: longshift += kKeyTurn; break;
    case VK_RIGHT: longshift -= kKeyTurn; break;
    case VK_HOME: longshift = 0; break;
    default: return;
  }
  turnView();
  redraw();
}

void TskyView::doMouseDown(int x) { downx = x; }

void TskyView::doMouseUp(int x) {
  if (Width() <= 0) return;
  longshift += double((x - downx) * 240) / Width();
  turnView();
  redraw();
}
