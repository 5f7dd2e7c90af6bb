// Metafile records and their playback: every coordinate and size is kept in 0.01 mm as a double
// and mapped into the play box at play time, rounded to the nearest pixel (halves to even).
#include "platform/metafile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/text.h"

namespace platform {

// A negative size becomes 0, which PlayEnhMetaFile and enhMetaFileBytes both treat as an empty
// frame and refuse.
void TMetafile::setMMSize(int width, int height) {
  fmmWidth = std::max(0, width);
  fmmHeight = std::max(0, height);
}

// ---- recording ----------------------------------------------------------------------------------

TMetafileRecorder::TMetafileRecorder(TMetafile& m, int width, int height, double ppmm)
    : fmeta(m), funit(ppmm > 0 ? 100.0 / ppmm : 100.0 / (96.0 / 25.4)) {
  // The frame is the reference pixels in 0.01 mm. At the default 96/25.4 pixels per millimetre,
  // funit is about 26.46, so 800 × 600 pixels becomes 21167 × 15875. A ppmm of zero or less falls
  // back to that default unit.
  fmeta.setMMSize(int(std::nearbyint(width * funit)), int(std::nearbyint(height * funit)));
}

// Each record is moved into a shared pointer to const, so copies of the list share records instead
// of duplicating them.
void TMetafileRecorder::add(TMetafile::Record&& r) {
  fmeta.frecords.push_back(std::make_shared<TMetafile::Record const>(std::move(r)));
}

namespace {
using Kind = TMetafile::Record::Kind;
}

void TMetafileRecorder::setPen(TPenDesc const& p) {
  TMetafile::Record r;
  r.kind = Kind::Pen;
  r.pen = p;
  // Width and dash lengths go into frame units in size and dashes. The copied pen keeps its pixel
  // values, and playback reads only size and dashes for geometric pens.
  r.size = p.width * funit;
  for (int d : p.dashes) r.dashes.push_back(d * funit);
  add(std::move(r));
}

void TMetafileRecorder::setBrush(TBrushDesc const& b) {
  TMetafile::Record r;
  r.kind = Kind::Brush;
  r.brush = b;
  add(std::move(r));
}

void TMetafileRecorder::setTextColor(TColor c) {
  TMetafile::Record r;
  r.kind = Kind::TextColor;
  r.colour = c;
  add(std::move(r));
}

void TMetafileRecorder::setBkColor(TColor c) {
  TMetafile::Record r;
  r.kind = Kind::BkColor;
  r.colour = c;
  add(std::move(r));
}

void TMetafileRecorder::setBkMode(BkMode m) {
  TMetafile::Record r;
  r.kind = Kind::BkMode;
  r.value = unsigned(m);
  add(std::move(r));
}

void TMetafileRecorder::setTextAlign(unsigned a) {
  TMetafile::Record r;
  r.kind = Kind::TextAlign;
  r.value = a;
  add(std::move(r));
}

void TMetafileRecorder::selectFont(TLogFont const& f) {
  TMetafile::Record r;
  r.kind = Kind::Font;
  r.font = f;
  // The height keeps the font's sign. Playback tests the stored font's height for zero, so a zero
  // height is never scaled.
  r.size = f.height * funit;
  add(std::move(r));
}

namespace {
// Only kind and points are filled here; every other field stays at its default until the caller
// sets it.
TMetafile::Record shape(Kind k, std::span<TPoint const> pts, double unit) {
  TMetafile::Record r;
  r.kind = k;
  for (auto const& p : pts) r.pts.push_back({p.X * unit, p.Y * unit});
  return r;
}
}  // namespace

void TMetafileRecorder::moveTo(int x, int y) {
  TPoint p[] = {{x, y}};
  add(shape(Kind::MoveTo, p, funit));
}
void TMetafileRecorder::lineTo(int x, int y) {
  TPoint p[] = {{x, y}};
  add(shape(Kind::LineTo, p, funit));
}
void TMetafileRecorder::polyline(std::span<TPoint const> pts) { add(shape(Kind::Polyline, pts, funit)); }
void TMetafileRecorder::polygon(std::span<TPoint const> pts) { add(shape(Kind::Polygon, pts, funit)); }
void TMetafileRecorder::polyPolygon(std::span<TPoint const> pts, std::span<int const> counts) {
  auto r = shape(Kind::PolyPolygon, pts, funit);
  // Counts are copied unchecked: playback passes them on as they are, while the EMF writer drops
  // counts that run past the points.
  r.counts.assign(counts.begin(), counts.end());
  add(std::move(r));
}
void TMetafileRecorder::rectangle(int l, int t, int rr, int b) {
  TPoint p[] = {{l, t}, {rr, b}};
  add(shape(Kind::Rectangle, p, funit));
}
void TMetafileRecorder::ellipse(int l, int t, int rr, int b) {
  TPoint p[] = {{l, t}, {rr, b}};
  add(shape(Kind::Ellipse, p, funit));
}
void TMetafileRecorder::fillRect(TRect const& box, TBrushDesc const& b) {
  TPoint p[] = {{box.Left, box.Top}, {box.Right, box.Bottom}};
  auto r = shape(Kind::FillRect, p, funit);
  r.brush = b;
  add(std::move(r));
}
void TMetafileRecorder::textOut(int x, int y, std::string_view s) {
  TPoint p[] = {{x, y}};
  auto r = shape(Kind::Text, p, funit);
  r.text = s;
  add(std::move(r));
}
void TMetafileRecorder::setTextCharacterExtra(int extra) {
  TMetafile::Record r;
  r.kind = Kind::CharExtra;
  r.size = extra * funit;
  add(std::move(r));
}
void TMetafileRecorder::intersectClipRect(int l, int t, int rr, int b) {
  TPoint p[] = {{l, t}, {rr, b}};
  add(shape(Kind::ClipRect, p, funit));
}
void TMetafileRecorder::saveDC() {
  TMetafile::Record r;
  r.kind = Kind::SaveDC;
  add(std::move(r));
  // The sync state is saved after the SaveDC record, so a later restore returns the recorder to
  // what the player's context held at that save.
  fsaved.emplace_back(fsynced, flast);
}
void TMetafileRecorder::restoreDC(int levels) {
  // A non-positive count, or one beyond the recorded saves, records nothing. After two saveDC
  // calls, restoreDC(3) is ignored entirely.
  if (levels <= 0 || size_t(levels) > fsaved.size()) return;
  TMetafile::Record r;
  r.kind = Kind::RestoreDC;
  r.value = unsigned(levels);
  add(std::move(r));
  // With three saves and levels 2, at is 1: the state from the second save comes back, and one
  // saved level remains.
  const size_t at = fsaved.size() - size_t(levels);
  fsynced = fsaved[at].first;
  flast = std::move(fsaved[at].second);
  fsaved.resize(at);
}

void TMetafileRecorder::stretchBits(int x, int y, int width, int height, std::shared_ptr<TSurface> bits, TRop rop,
                                    StretchMode mode) {
  // A zero size records nothing, while a negative one is kept, so its corners come out mirrored.
  if (!bits || bits->empty() || width == 0 || height == 0) return;
  TPoint p[] = {{x, y}, {x + width, y + height}};
  auto r = shape(Kind::StretchBits, p, funit);
  r.bits = std::move(bits);
  r.value = rop;
  r.stretch = mode;
  add(std::move(r));
}

namespace {
bool samePen(TPenDesc const& a, TPenDesc const& b) {
  return a.style == b.style && a.width == b.width && a.color == b.color && a.type == b.type && a.cap == b.cap &&
         a.join == b.join && a.dashes == b.dashes;
}
bool sameBrush(TBrushDesc const& a, TBrushDesc const& b) {
  return a.style == b.style && a.color == b.color && a.hatch == b.hatch;
}
}  // namespace

void TMetafileRecorder::syncState(TDeviceContext const& dc) {
  // The first sync after construction records every state, because nothing recorded yet can be
  // compared.
  const bool all = !fsynced;
  if (all || !samePen(flast.pen, dc.pen())) setPen(dc.pen());
  if (all || !sameBrush(flast.brush, dc.brush())) setBrush(dc.brush());
  if (all || flast.textColor != dc.textColor()) setTextColor(dc.textColor());
  if (all || flast.bkColor != dc.bkColor()) setBkColor(dc.bkColor());
  if (all || flast.bkMode != dc.bkMode()) setBkMode(dc.bkMode());
  // Text is recorded where it lands, so playback never follows a current position.
  if (all || flast.textAlign != dc.textAlign()) setTextAlign(dc.textAlign() & ~TA_UPDATECP);
  // A context without a font compares as a default TLogFont, so moving between no font and a
  // default font records nothing.
  const TLogFont now = dc.font() ? *dc.font() : TLogFont{};
  const TLogFont was = flast.font ? *flast.font : TLogFont{};
  if (all || !(now == was)) selectFont(now);
  if (all || flast.charExtra != dc.textCharacterExtra()) setTextCharacterExtra(dc.textCharacterExtra());
  flast.pen = dc.pen();
  flast.brush = dc.brush();
  flast.textColor = dc.textColor();
  flast.bkColor = dc.bkColor();
  flast.bkMode = dc.bkMode();
  // The alignment is kept unmasked, as the context reports it, so the next comparison is like for
  // like and does not record it again.
  flast.textAlign = dc.textAlign();
  flast.font = dc.font();
  flast.charExtra = dc.textCharacterExtra();
  fsynced = true;
}

// Members initialise in declaration order (recorder, context, canvas), so fdc exists when its
// address reaches the canvas.
TMetafileCanvas::TMetafileCanvas(TMetafile& m, int width, int height, double ppmm)
    : frecorder(m, width, height, ppmm), fcanvas(std::make_unique<TCanvas>(&fdc)) {
  fdc.setTechnology(TDeviceContext::Technology::Metafile);
  // Pixels per millimetre × 25.4 gives pixels per inch: 96 at the default.
  fdc.setLogPixels(int(std::nearbyint(ppmm * 25.4)));
  fdc.setRecorder(&frecorder);
}

// The context stops pointing at the recorder before any member is destroyed; the canvas goes
// first, then the context.
TMetafileCanvas::~TMetafileCanvas() { fdc.setRecorder(nullptr); }

std::array<TFPoint, 4> textCell(TLogFont const& font, unsigned align, double charExtra, TFPoint at, std::string_view text) {
  auto f = realizeFont(font);
  TTextMetric const& tm = f->metrics();
  // Escapement is in tenths of a degree: 900 gives π/2, where the baseline points up the page and
  // "down" in the glyph frame points right.
  const double esc = font.escapement / 10.0 * std::numbers::pi / 180.0;
  double ux = std::cos(esc), uy = -std::sin(esc);  // along the baseline
  double vx = std::sin(esc), vy = std::cos(esc);   // downward in the glyph frame
  // At zero the axes are set exactly, so cos and sin rounding cannot tilt upright text.
  if (font.escapement == 0) ux = 1, uy = 0, vx = 0, vy = 1;
  const double width = double(lineWidth(*f, toUtf32(text), int(std::nearbyint(charExtra))));
  double dx = 0, dy = 0;
  // Centring is tested against its whole mask and before the right flag, so a value holding both
  // reads as centred; baseline is handled the same way ahead of bottom.
  if ((align & TA_CENTER) == TA_CENTER) dx = -width / 2;
  else if (align & TA_RIGHT) dx = -width;
  if ((align & TA_BASELINE) == TA_BASELINE) dy = 0;
  else if (align & TA_BOTTOM) dy = -tm.descent;
  else dy = tm.ascent;
  const double ox = at.x + dx * ux + dy * vx, oy = at.y + dx * uy + dy * vy;
  auto corner = [&](double along, double down) {
    return TFPoint{ox + along * ux + down * vx, oy + along * uy + down * vy};
  };
  // The corners run top-left, top-right, bottom-right, bottom-left in the glyph frame.
  return {corner(0, -tm.ascent), corner(width, -tm.ascent), corner(width, tm.descent), corner(0, tm.descent)};
}

// ---- playback -----------------------------------------------------------------------------------

bool PlayEnhMetaFile(TDeviceContext& dc, TMetafile const& m, TRect const& box, TplayScale const& extra) {
  // Refusing here leaves the context untouched.
  if (m.MMWidth() <= 0 || m.MMHeight() <= 0 || box.isEmpty()) return false;
  // Frame 21167 × 15875 into an 800 × 600 box gives sx ≈ sy ≈ 0.0378 device pixels per 0.01 mm.
  const double sx = double(box.width()) / m.MMWidth(), sy = double(box.height()) / m.MMHeight();
  const double s = (sx + sy) / 2;  // for sizes that have no direction
  // Clamping before the cast keeps absurd coordinates from overflowing int.
  auto px = [](double v) { return int(std::clamp(std::nearbyint(v), -1e9, 1e9)); };
  auto map = [&](TFPoint const& p) { return TPoint{px(box.Left + p.x * sx), px(box.Top + p.y * sy)}; };
  auto mapped = [&](std::vector<TFPoint> const& pts) {
    std::vector<TPoint> out;
    out.reserve(pts.size());
    for (auto const& p : pts) out.push_back(map(p));
    return out;
  };
  // A width in the device's pixels as the program's pixels round it, enlarged.
  const bool fine = extra.pixel > 1;
  // With pixel 2 and a 5-pixel width: 5/2 = 2.5 rounds to 2 (halves to even), giving 4. Without
  // enlargement, no width falls below one pixel.
  auto enlarged = [&](double v) { return fine ? px(std::max(1, px(v / extra.pixel)) * extra.pixel) : std::max(1, px(v)); };
  double raised = 1;  // how much the last font was raised to the least text height
  // The caller's state is saved first and restored at the end, which also discards any levels the
  // metafile leaves unrestored.
  const int saved = dc.saveDC();
  int depth = 0;  // the metafile's own saved levels: it never restores past them
  for (auto const& rp : m.frecords) {
    TMetafile::Record const& r = *rp;
    switch (r.kind) {
      case Kind::Pen: {
        TPenDesc p = r.pen;
        if (p.type == PenType::Geometric) {
          p.width = enlarged(r.size * s);
          p.dashes.clear();
          for (double d : r.dashes) p.dashes.push_back(enlarged(d * s));
        } else if (fine && p.style != PenStyle::Null) {
          std::vector<int> dashes = cosmeticPattern(p);
          for (int& d : dashes) d = px(d * extra.pixel);
          p = makeExtPen(PenType::Geometric, dashes.empty() ? PenStyle::Solid : PenStyle::UserStyle, px(extra.pixel),
                         p.color, dashes.empty() ? PenEndCap::Round : PenEndCap::Flat, PenJoin::Round, dashes);
        }
        dc.setPen(p);
        break;
      }
      case Kind::Brush: dc.setBrush(r.brush); break;
      case Kind::TextColor: dc.setTextColor(r.colour); break;
      case Kind::BkColor: dc.setBkColor(r.colour); break;
      case Kind::BkMode: dc.setBkMode(BkMode(r.value)); break;
      case Kind::TextAlign: dc.setTextAlign(r.value); break;
      case Kind::Font: {
        TLogFont f = r.font;
        // Each font record clears the raise of the one before it.
        raised = 1;
        if (f.height != 0) {
          // Font height follows the vertical scale only. A height that rounds to 0 becomes ±1, so
          // it never turns into "default size".
          f.height = px(r.size * sy);
          if (f.height == 0) f.height = r.size > 0 ? 1 : -1;
          // With minText 12: height 5 goes to min(12, 10) = 10 (raised 2), and height 8 goes to 12
          // (raised 1.5).
          if (const int h = std::abs(f.height); h < extra.minText) {
            // Twice its size at most: texts set close together in the picture stay apart.
            const int to = std::min(extra.minText, 2 * h);
            raised = double(to) / h;
            f.height = f.height < 0 ? -to : to;
          }
        }
        dc.selectFont(CreateFontIndirect(f));
        break;
      }
      case Kind::MoveTo: {
        TPoint p = map(r.pts[0]);
        dc.moveTo(p.X, p.Y);
        break;
      }
      case Kind::LineTo: {
        TPoint p = map(r.pts[0]);
        dc.lineTo(p.X, p.Y);
        break;
      }
      case Kind::Polyline: dc.polyline(mapped(r.pts)); break;
      case Kind::Polygon: dc.polygon(mapped(r.pts)); break;
      case Kind::PolyPolygon: dc.polyPolygon(mapped(r.pts), r.counts); break;
      case Kind::Rectangle:
      case Kind::Ellipse:
      case Kind::FillRect: {
        // Each corner is mapped on its own, so a flipped box reaches the context flipped.
        TPoint a = map(r.pts[0]), b = map(r.pts[1]);
        if (r.kind == Kind::Rectangle) dc.rectangle(a.X, a.Y, b.X, b.Y);
        else if (r.kind == Kind::Ellipse) dc.ellipse(a.X, a.Y, b.X, b.Y);
        else dc.fillRect({a.X, a.Y, b.X, b.Y}, r.brush);
        break;
      }
      case Kind::Text: {
        TPoint p = map(r.pts[0]);
        dc.textOut(p.X, p.Y, r.text);
        break;
      }
      // The extra is scaled horizontally and by the raise of the font last played. syncState
      // records the font before the extra, so a change to both follows the new font.
      case Kind::CharExtra: dc.setTextCharacterExtra(px(r.size * sx * raised)); break;
      case Kind::ClipRect: {
        TPoint a = map(r.pts[0]), b = map(r.pts[1]);
        dc.intersectClipRect(a.X, a.Y, b.X, b.Y);
        break;
      }
      case Kind::StretchBits: {
        TPoint a = map(r.pts[0]), b = map(r.pts[1]);
        // A context over the recorded bits serves as the copy's source.
        TDeviceContext source(r.bits.get());
        dc.setStretchBltMode(r.stretch);
        // The target size is the mapped corners' difference, so a negative recorded size still
        // mirrors.
        StretchBlt(dc, a.X, a.Y, b.X - a.X, b.Y - a.Y, &source, 0, 0, r.bits->width(), r.bits->height(), r.value);
        break;
      }
      case Kind::SaveDC:
        // Only saves the context accepted count toward depth.
        if (dc.saveDC() > 0) ++depth;
        break;
      case Kind::RestoreDC: {
        // Clamping to depth keeps the metafile from popping the caller's levels or the save made
        // at the start.
        const int levels = std::min(int(r.value), depth);
        if (levels > 0 && dc.restoreDC(-levels)) depth -= levels;
        break;
      }
    }
  }
  if (saved > 0) dc.restoreDC(saved);
  return true;
}

}  // namespace platform
