// Desktop scaling of scaling.h: a backend between the desktop and the real one that multiplies
// every rectangle and point going out and divides every one coming in. Presents are enlarged into
// a desktop-sized copy of each form, dirty parts only: by pixel replication at whole scales, by
// area-weighted mixing of the pixels each desktop pixel covers at the others.
#include "platform/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

double gscale = 1;

int down(int v, double s) { return static_cast<int>(std::floor(v / s)); }
int upFloor(int v, double s) { return static_cast<int>(std::floor(v * s)); }
int upCeil(int v, double s) { return static_cast<int>(std::ceil(v * s)); }

// The desktop's pixels a logical rectangle covers, whole pixels outward.
TRect upRect(TRect const& r, double s) { return Rect(upFloor(r.Left, s), upFloor(r.Top, s), upCeil(r.Right, s), upCeil(r.Bottom, s)); }
TRect downRect(TRect const& r, double s) { return Rect(down(r.Left, s), down(r.Top, s), down(r.Right, s), down(r.Bottom, s)); }

bool whole(double s) { return s == std::floor(s); }

// Fills `part` (desktop pixels) of `big` from `small` (24 or 32 bits alike), each desktop pixel
// taking the logical pixel it lies in.
void enlargeNearest(TSurface const& small, TSurface& big, TRect part, double s) {
  part.intersect(big.bounds());
  if (part.isEmpty() || small.empty()) return;
  const int step = small.bitsPerPixel() / 8;
  std::vector<int> from(static_cast<size_t>(part.width()));
  for (int x = part.Left; x < part.Right; ++x) from[size_t(x - part.Left)] = std::min(down(x, s), small.width() - 1) * step;
  int lastRow = -1;
  uint8_t const* lastDst = nullptr;
  for (int y = part.Top; y < part.Bottom; ++y) {
    const int sy = std::min(down(y, s), small.height() - 1);
    uint8_t* dst = big.row(y) + size_t(part.Left) * size_t(step);
    if (sy == lastRow) {
      std::memcpy(dst, lastDst, size_t(part.width()) * size_t(step));  // the row above, again
      continue;
    }
    uint8_t const* src = small.row(sy);
    for (size_t i = 0; i < from.size(); ++i) std::memcpy(dst + i * size_t(step), src + from[i], size_t(step));
    lastRow = sy;
    lastDst = dst;
  }
}

// Where a desktop pixel takes its colour at a scale above 1: it covers at most two logical
// pixels along an axis, `first` and the next, the next by `next` 256ths (its share of the
// desktop pixel's area).
struct Ttap {
  int first = 0;
  int next = 0;
};
Ttap tapOf(int v, double s, int n) {
  const double a = v / s, b = (v + 1) / s;
  Ttap t;
  t.first = std::clamp(static_cast<int>(std::floor(a)), 0, std::max(n - 1, 0));
  const double spill = b - (t.first + 1);  // the part beyond the first logical pixel
  if (spill > 0 && t.first + 1 < n) t.next = std::clamp(static_cast<int>(std::lround(spill / (b - a) * 256)), 0, 256);
  return t;
}

uint8_t mix(uint8_t a, uint8_t b, int w) { return static_cast<uint8_t>((a * (256 - w) + b * w + 128) >> 8); }

// As enlargeNearest at a whole scale (pixel-exact). At any other scale each desktop pixel is the
// mean of the logical pixels it covers, weighted by their areas in it: a logical pixel keeps its
// ink wherever it falls (a one-pixel stem is one and a half desktop pixels wide at 150 % in any
// column, not one in some and two in others), and a plain area stays plain to its edge.
void enlarge(TSurface const& small, TSurface& big, TRect part, double s) {
  if (whole(s)) return enlargeNearest(small, big, part, s);
  part.intersect(big.bounds());
  if (part.isEmpty() || small.empty()) return;
  const size_t step = size_t(small.bitsPerPixel() / 8), width = size_t(part.width());
  std::vector<Ttap> cols(width);
  for (int x = part.Left; x < part.Right; ++x) cols[size_t(x - part.Left)] = tapOf(x, s, small.width());
  // Logical rows mixed across, for the desktop row's columns: the two last ones are kept.
  struct Tmixed {
    int row = -1;
    std::vector<uint8_t> px;
  } mixed[2];
  auto across = [&](int sy) -> const uint8_t* {
    for (Tmixed& m : mixed)
      if (m.row == sy) return m.px.data();
    Tmixed& m = mixed[0].row < mixed[1].row ? mixed[0] : mixed[1];  // the older of the two
    m.row = sy;
    m.px.resize(width * step);
    uint8_t const* src = small.row(sy);
    for (size_t i = 0; i < width; ++i) {
      uint8_t const* p = src + size_t(cols[i].first) * step;
      uint8_t const* q = cols[i].next > 0 ? p + step : p;
      for (size_t k = 0; k < step; ++k) m.px[i * step + k] = mix(p[k], q[k], cols[i].next);
    }
    return m.px.data();
  };
  for (int y = part.Top; y < part.Bottom; ++y) {
    const Ttap t = tapOf(y, s, small.height());
    uint8_t* dst = big.row(y) + size_t(part.Left) * step;
    const uint8_t* a = across(t.first);
    if (t.next == 0) {
      std::memcpy(dst, a, width * step);
      continue;
    }
    const uint8_t* b = across(t.first + 1);  // the other slot: a stays
    for (size_t i = 0; i < width * step; ++i) dst[i] = mix(a[i], b[i], t.next);
  }
}

// The desktop's pixels that show the program's pixels of `part` (each shows the program's
// pixel it lies in) copied from a form painted at the desktop's pixels.
void copyFine(TSurface const& fine, TSurface& big, TRect part, double s) {
  if (part.isEmpty() || fine.empty() || fine.bitsPerPixel() != big.bitsPerPixel()) return;
  TRect d = Rect(upCeil(part.Left, s), upCeil(part.Top, s), upCeil(part.Right, s), upCeil(part.Bottom, s));
  d.intersect(big.bounds());
  d.intersect(fine.bounds());
  if (d.isEmpty()) return;
  const size_t step = size_t(big.bitsPerPixel() / 8);
  for (int y = d.Top; y < d.Bottom; ++y)
    std::memcpy(big.row(y) + size_t(d.Left) * step, fine.row(y) + size_t(d.Left) * step, size_t(d.width()) * step);
}

// A form's copy at the desktop's size, remade when the form's size changes.
bool fit(TSurface& big, TSurface const& small, double s) {
  const int w = upCeil(small.width(), s), h = upCeil(small.height(), s);
  if (!big.empty() && big.width() == w && big.height() == h && big.bitsPerPixel() == small.bitsPerPixel()) return true;
  return big.create(w, h, small.bitsPerPixel());
}

class TscaledThreadView : public TthreadView {
 public:
  TscaledThreadView(std::unique_ptr<TthreadView> inner, double s) : finner(std::move(inner)), fs(s) {}
  void setBounds(TRect const& r) override { finner->setBounds(upRect(r, fs)); }
  void show(bool on) override { finner->show(on); }
  void present(TSurface const& pic) override {
    std::lock_guard<std::mutex> lock(fmu);  // the worker presents; only it uses the copy
    if (!fit(fbig, pic, fs)) return;
    enlarge(pic, fbig, fbig.bounds(), fs);
    finner->present(fbig);
  }

 private:
  std::unique_ptr<TthreadView> finner;
  double fs;
  std::mutex fmu;
  TSurface fbig;
};

class TscaledBackend : public TBackend {
 public:
  TscaledBackend(std::unique_ptr<TBackend> inner, double s) : finner(std::move(inner)), fs(s) { gscale = s; }
  ~TscaledBackend() override { gscale = 1; }

  uint32_t ticks() override { return finner->ticks(); }
  void wait(uint32_t ms, std::vector<TInputEvent>& out) override {
    const size_t first = out.size();
    finner->wait(ms, out);
    for (size_t i = first; i < out.size(); ++i) {
      TInputEvent& e = out[i];
      e.pos = {down(e.pos.X, fs), down(e.pos.Y, fs)};
      e.at = {down(e.at.X, fs), down(e.at.Y, fs)};
      e.size = {down(e.size.cx, fs), down(e.size.cy, fs)};
    }
  }
  bool createWindow(HWND h, TWindowDesc const& d) override {
    TWindowDesc big = d;
    big.bounds = upRect(d.bounds, fs);
    return finner->createWindow(h, big);
  }
  void destroyWindow(HWND h) override {
    fcopies.erase(h);
    finner->destroyWindow(h);
  }
  void setWindowBounds(HWND h, TRect const& r) override { finner->setWindowBounds(h, upRect(r, fs)); }
  void showWindow(HWND h, bool on) override { finner->showWindow(h, on); }
  void present(HWND h, TSurface const& buf, std::span<TRect const> dirty) override {
    presentEnlarged(h, buf, dirty, nullptr, nullptr);
  }
  double deviceScale() override { return fs; }
  void presentFine(HWND h, TSurface const& buf, std::span<TRect const> dirty, TSurface const& fine,
                   TRegion const& fineArea) override {
    presentEnlarged(h, buf, dirty, &fine, &fineArea);
  }
  void setCursor(Cursor c) override { finner->setCursor(c); }
  void defineCursor(Cursor c, TcursorImage const& im) override { finner->defineCursor(c, im); }
  std::string clipboardText() override { return finner->clipboardText(); }
  void setClipboardText(std::string const& s) override { finner->setClipboardText(s); }
  std::vector<TDisplay> displays() override {
    std::vector<TDisplay> d = finner->displays();
    for (TDisplay& x : d) {
      x.box = downRect(x.box, fs);
      x.workArea = downRect(x.workArea, fs);
    }
    return d;
  }
  // The program draws at 96 DPI whatever the desktop's setting: the scale stands for it.
  int logicalDpi() override { return 96; }
  unsigned long nativeId(HWND h) override { return finner->nativeId(h); }
  std::unique_ptr<TthreadView> createThreadView(HWND form) override {
    auto v = finner->createThreadView(form);
    if (!v) return nullptr;
    return std::make_unique<TscaledThreadView>(std::move(v), fs);
  }
  void wake() override { finner->wake(); }
  void setWindowIcon(HWND h, std::vector<uint32_t> const& argb, int w, int hgt) override {
    finner->setWindowIcon(h, argb, w, hgt);
  }
  void warpCursor(TPoint p) override { finner->warpCursor({upFloor(p.X, fs), upFloor(p.Y, fs)}); }
  void minimizeWindow(HWND h) override { finner->minimizeWindow(h); }
  void confinePointer(HWND h, TRect const* r) override {
    if (!r) return finner->confinePointer(h, nullptr);
    const TRect big = upRect(*r, fs);
    finner->confinePointer(h, &big);
  }
  bool isMinimized(HWND h) override { return finner->isMinimized(h); }
  bool isOutOfSight(HWND h) override { return finner->isOutOfSight(h); }
  void setModalFor(HWND modal, HWND owner) override { finner->setModalFor(modal, owner); }
  void passFocus(HWND from, HWND to) override { finner->passFocus(from, to); }
  void focusOnClick(HWND h) override { finner->focusOnClick(h); }

 private:
  // The dirty parts enlarged into the form's copy at the desktop's size, then the parts drawn at
  // the desktop's own pixels (fine) put over them.
  void presentEnlarged(HWND h, TSurface const& buf, std::span<TRect const> dirty, TSurface const* fine,
                       TRegion const* fineArea) {
    TSurface& big = fcopies[h];
    if (!fit(big, buf, fs)) return;
    std::vector<TRect> parts;
    parts.reserve(dirty.size());
    for (TRect r : dirty) {
      r.intersect(buf.bounds());
      if (r.isEmpty()) continue;
      const TRect p = upRect(r, fs);
      enlarge(buf, big, p, fs);
      if (fine) {
        // The desktop's pixels enlarged above reach one program pixel past r where the scale is
        // not whole: the fine parts there are shown again too.
        const TRect near = Rect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1);
        // A desktop pixel shared by a fine part and what lies left of it or above it is the
        // latter's alone (as the nearest pixel has it): the program's pixels under a fine part
        // were never painted, and must not be mixed in.
        if (!whole(fs))
          for (TRect const& f : fineArea->rects()) {
            const TRect g = f.intersected(near);
            if (g.isEmpty()) continue;
            const TRect b = upRect(g, fs);
            if (upFloor(g.Left, fs) != upCeil(g.Left, fs)) enlargeNearest(buf, big, Rect(b.Left, b.Top, b.Left + 1, b.Bottom).intersected(p), fs);
            if (upFloor(g.Top, fs) != upCeil(g.Top, fs)) enlargeNearest(buf, big, Rect(b.Left, b.Top, b.Right, b.Top + 1).intersected(p), fs);
          }
        for (TRect const& f : fineArea->rects()) copyFine(*fine, big, f.intersected(near), fs);
      }
      parts.push_back(p);
    }
    if (!parts.empty()) finner->present(h, big, parts);
  }

  std::unique_ptr<TBackend> finner;
  double fs;
  std::map<HWND, TSurface> fcopies;  // each form at the desktop's size
};

}  // namespace

double scaleForDpi(double dpi) {
  if (!std::isfinite(dpi) || dpi <= 0) return 1;
  return std::max(1.0, std::nearbyint(dpi / 96 * 4) / 4);
}

std::unique_ptr<TBackend> scaledBackend(std::unique_ptr<TBackend> inner, double scale) {
  if (!inner || scale <= 1) return inner;
  return std::make_unique<TscaledBackend>(std::move(inner), scale);
}

double presentationScale() { return gscale; }

}  // namespace platform
