// Tdrawer: a metafile page in millimetres. The metafile canvas records in hundredths of a
// millimetre, so every conversion is a multiplication by 100, rounded halves to even, and the
// recorded coordinates are the logical units themselves.
#include "clock/r_Shadows.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"
#include "platform/numbers.h"

using namespace platform;

// The page and origin are only stored here; no metafile exists until start, so emf() returns
// nullptr until then.
Tdrawer::Tdrawer(double acx, double acy, double width, double height)
    : pageHeightmm(height), pagewidthmm(width), cx(acx), cy(acy) {
  createLineman();
}

// The canvas is released before the metafile it records into, whatever order the members are
// declared in.
Tdrawer::~Tdrawer() { mc.reset(); }

void Tdrawer::start() {
  // The old canvas is released before its metafile is replaced, so the previous recording is
  // finished rather than orphaned.
  mc.reset();
  femf = std::make_unique<TMetafile>();
  // One logical unit is 0.01 mm: a reference of 100 units per millimetre.
  mc = std::make_unique<TMetafileCanvas>(*femf, Round32(pagewidthmm * 100), Round32(pageHeightmm * 100), 100.0);
  TCanvas& c = mc->canvas();
  // pv applies scale, so with scale 2 this pen is 0.1 mm, that is 10 logical units.
  c.Pen.Width = pv(0.2);
  c.Font.setName("Calibri");
  c.Font.setSize(pv(2.5));
}

void Tdrawer::finish() { mc.reset(); }

TCanvas& Tdrawer::getCanvas() {
  if (!mc) throw std::logic_error("Tdrawer: draw between start and finish");
  return mc->canvas();
}

int Tdrawer::pix(double mm) const { return Round32(mm * 100); }
int Tdrawer::pv(double mm) const { return Round32(scaled(mm) * 100); }
// With cx 10 and scale 1, px(5) gives (5 + 10) × 100 = 1500.
int Tdrawer::px(double mm) const { return Round32((scaled(mm) + cx) * 100); }
// The y axis is flipped against the page height: with a 420 mm page, cy 20 and scale 1, py(0)
// gives (420 − 20) × 100 = 40000.
int Tdrawer::py(double mm) const { return Round32((pageHeightmm - (scaled(mm) + cy)) * 100); }

void Tdrawer::doPolygon(std::span<const TPoint> points) { getCanvas().Polygon(points); }

namespace {
using Kind = TMetafile::Record::Kind;
// The clamp keeps the conversion to int in range, whatever a record holds.
int unit(double v) { return int(std::clamp(std::nearbyint(v), -2e9, 2e9)); }
}  // namespace

// Replays the records while tracking the state that shapes their extent: half the pen width, the
// font, the alignment, the character extra, the current point and a stack of clip rectangles.
TRect Tdrawer::drawnBounds() const {
  TRect all;
  if (!femf) return all;
  double halfPen = 0;
  TLogFont font;
  unsigned align = TA_LEFT | TA_TOP;
  double extra = 0;
  TFPoint at;
  std::optional<TRect> clip;
  std::vector<std::optional<TRect>> saved;
  auto add = [&](double l, double t, double r, double b) {
    // Right and bottom get one extra unit, so a zero-width line still adds a one-unit box.
    TRect box{unit(std::floor(l)), unit(std::floor(t)), unit(std::ceil(r)) + 1, unit(std::ceil(b)) + 1};
    if (clip) box.intersect(*clip);
    all.unite(box);
  };
  auto addPoints = [&](const std::vector<TFPoint>& pts, double grow) {
    if (pts.empty()) return;
    double l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (const TFPoint& p : pts) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
    add(l - grow, t - grow, r + grow, b + grow);
  };
  for (const auto& rp : femf->records()) {
    const TMetafile::Record& r = *rp;
    switch (r.kind) {
      // A null pen adds nothing; any other pen counts as at least 1 unit wide, so a 20-unit pen
      // grows every shape by 10.
      case Kind::Pen: halfPen = r.pen.style == PenStyle::Null ? 0 : std::max(1.0, r.size) / 2; break;
      case Kind::Font: font = r.font, font.height = unit(r.size); break;
      case Kind::TextAlign: align = r.value; break;
      case Kind::CharExtra: extra = r.size; break;
      case Kind::MoveTo: at = r.pts[0]; break;
      case Kind::LineTo:
        // A line runs from the current point, which then moves to the line's end.
        addPoints({at, r.pts[0]}, halfPen);
        at = r.pts[0];
        break;
      case Kind::Polyline: case Kind::Polygon: case Kind::PolyPolygon: case Kind::Rectangle: case Kind::Ellipse:
        addPoints(r.pts, halfPen);
        break;
      // A fill draws no outline, so no pen margin is added.
      case Kind::FillRect: addPoints(r.pts, 0); break;
      case Kind::Text: {
        const auto cell = textCell(font, align, extra, r.pts[0], r.text);
        addPoints({cell.begin(), cell.end()}, 0);
        break;
      }
      case Kind::ClipRect: {
        const TRect c{unit(r.pts[0].x), unit(r.pts[0].y), unit(r.pts[1].x), unit(r.pts[1].y)};
        // Nested clip rectangles narrow the clip; they never widen it.
        clip = clip ? clip->intersected(c) : c;
        break;
      }
      case Kind::SaveDC: saved.push_back(clip); break;
      case Kind::RestoreDC:
        // A value n restores the clip saved n levels back and drops those levels; zero or a value
        // beyond the stack leaves the clip unchanged.
        if (r.value > 0 && r.value <= saved.size()) {
          clip = saved[saved.size() - r.value];
          saved.resize(saved.size() - r.value);
        }
        break;
      default: break;
    }
  }
  return all;
}

void Tdrawer::fitPage(double marginMm) {
  // Works only on a finished recording; while a canvas is open, or before any start, nothing
  // changes.
  if (!femf || mc) return;
  // The page itself is part of the need, so the page never shrinks.
  TRect need{0, 0, pix(pagewidthmm), pix(pageHeightmm)};
  need.unite(drawnBounds());
  const int m = pix(marginMm);
  // The shift puts the need's corner at the margin: with Left −500 and a 10 mm margin (1000), dx
  // is 1500.
  const int dx = m - need.Left, dy = m - need.Top;
  const int width = need.width() + 2 * m, height = need.height() + 2 * m;
  // The records again, moved by (dx, dy) onto the larger page.
  auto moved = std::make_unique<TMetafile>();
  {
    // The recorder's scope closes before the new metafile replaces the old one.
    TMetafileRecorder rec(*moved, width, height, 100.0);
    auto pts = [&](const TMetafile::Record& r) {
      std::vector<TPoint> out;
      out.reserve(r.pts.size());
      // Points are rounded to whole units before the shift.
      for (const TFPoint& p : r.pts) out.push_back({unit(p.x) + dx, unit(p.y) + dy});
      return out;
    };
    for (const auto& rp : femf->records()) {
      const TMetafile::Record& r = *rp;
      switch (r.kind) {
        case Kind::Pen: rec.setPen(r.pen); break;
        case Kind::Brush: rec.setBrush(r.brush); break;
        case Kind::TextColor: rec.setTextColor(r.colour); break;
        case Kind::BkColor: rec.setBkColor(r.colour); break;
        case Kind::BkMode: rec.setBkMode(BkMode(r.value)); break;
        case Kind::TextAlign: rec.setTextAlign(r.value); break;
        case Kind::Font: rec.selectFont(r.font); break;
        case Kind::CharExtra: rec.setTextCharacterExtra(unit(r.size)); break;
        case Kind::MoveTo: rec.moveTo(pts(r)[0].X, pts(r)[0].Y); break;
        case Kind::LineTo: rec.lineTo(pts(r)[0].X, pts(r)[0].Y); break;
        case Kind::Polyline: rec.polyline(pts(r)); break;
        case Kind::Polygon: rec.polygon(pts(r)); break;
        case Kind::PolyPolygon: rec.polyPolygon(pts(r), r.counts); break;
        case Kind::Rectangle: { const auto p = pts(r); rec.rectangle(p[0].X, p[0].Y, p[1].X, p[1].Y); break; }
        case Kind::Ellipse: { const auto p = pts(r); rec.ellipse(p[0].X, p[0].Y, p[1].X, p[1].Y); break; }
        case Kind::FillRect: { const auto p = pts(r); rec.fillRect({p[0].X, p[0].Y, p[1].X, p[1].Y}, r.brush); break; }
        case Kind::Text: rec.textOut(pts(r)[0].X, pts(r)[0].Y, r.text); break;
        case Kind::ClipRect: { const auto p = pts(r); rec.intersectClipRect(p[0].X, p[0].Y, p[1].X, p[1].Y); break; }
        case Kind::SaveDC: rec.saveDC(); break;
        case Kind::RestoreDC: rec.restoreDC(int(r.value)); break;
        case Kind::StretchBits: {
          const auto p = pts(r);
          rec.stretchBits(p[0].X, p[0].Y, p[1].X - p[0].X, p[1].Y - p[0].Y, r.bits, TRop(r.value), r.stretch);
          break;
        }
      }
    }
  }
  // The old height is needed for the origin's y after the page height changes.
  const double oldHeight = pageHeightmm;
  femf = std::move(moved);
  pagewidthmm = width / 100.0;
  pageHeightmm = height / 100.0;
  // px now gives old px + dx: px′(x) = (x + cx + dx/100) × 100.
  cx += dx / 100.0;
  // py must grow by dy: with heights 420 → 440 mm and dy 1000, cy gains 20 − 10 = 10, so py(0)
  // goes from 40000 to 41000.
  cy += pageHeightmm - oldHeight - dy / 100.0;
}
