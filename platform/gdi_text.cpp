// Text on the device context: glyphs laid out along the escapement, placed by the alignment,
// mapped by the world transform, and either painted (coverage blended in the text colour over an
// optional opaque cell) or, inside a path bracket, added to the path as outlines.
// Glyph frame: x along the baseline, y downward; the escapement turns it counter-clockwise.
// The glyphs are the line's as layOutLine gives them: shaped and in visual order where needed.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "platform/gdi.h"
#include "platform/fonts_shape.h"
#include "platform/gdi_raster.h"
#include "platform/metafile.h"
#include "platform/text.h"

namespace platform {

// Stores the new font and returns the one that was selected before.
HFONT TDeviceContext::selectFont(HFONT f) { return std::exchange(fstate.font, std::move(f)); }

// With no font selected, a default-constructed TLogFont is realized, so every metric, extent and
// drawing call below still has a font.
std::shared_ptr<TRealizedFont const> TDeviceContext::realized() const {
  if (fstate.font) return realizeFont(*fstate.font);
  return realizeFont(TLogFont{});
}

unsigned TDeviceContext::setTextAlign(unsigned a) { return std::exchange(fstate.textAlign, a); }
// The extra spacing is passed to lineWidth and layOutLine on each measure and layout, so it
// changes both the extents and the drawn lines.
int TDeviceContext::setTextCharacterExtra(int e) { return std::exchange(fstate.charExtra, e); }

TTextMetric TDeviceContext::textMetrics() const { return realized()->metrics(); }
std::vector<TKerningPair> TDeviceContext::kerningPairs() const { return realized()->kerningPairs(); }
std::vector<TUnicodeRange> TDeviceContext::fontUnicodeRanges() const { return realized()->unicodeRanges(); }

TSize TDeviceContext::textExtent(std::string_view s) const {
  auto f = realized();
  // The width is summed in 64 bits and clamped into int range, so a long line with large extra
  // spacing reports INT32_MAX rather than wrapping.
  const int64_t w = lineWidth(*f, toUtf32(s), fstate.charExtra);
  return {int(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX)), f->metrics().height};
}

TTextLine TDeviceContext::textLine(std::string_view s) const {
  return layOutLine(*realized(), toUtf32(s), fstate.charExtra);
}

namespace {
// Blends one glyph's coverage in a colour into the visible rectangles.
void blendCoverage(TSurface& s, std::vector<TRect> const& clip, TGlyphCoverage const& g, int ox, int oy, TColor colour) {
  // The glyph's alpha bitmap placed at its offset; only its part inside each clip rectangle is
  // touched, and alpha rows are indexed from the box's top-left.
  TRect box = Bounds(ox + g.left, oy + g.top, g.width, g.height);
  int bpp = s.bitsPerPixel();
  uint8_t cr = GetRValue(colour), cg = GetGValue(colour), cb = GetBValue(colour);
  // Surfaces of 8 bits or fewer cannot blend, so the nearest palette index is found once and
  // written where coverage is at least 128; lower coverage leaves the pixel as it was.
  uint32_t index = bpp <= 8 ? uint32_t(s.nearestIndex(colour)) : 0;
  for (auto const& r : clip) {
    TRect in = box.intersected(r);
    for (int y = in.Top; y < in.Bottom; ++y) {
      uint8_t const* a = &g.alpha[size_t(y - box.Top) * size_t(g.width)];
      for (int x = in.Left; x < in.Right; ++x) {
        unsigned al = a[x - box.Left];
        if (al == 0) continue;
        if (bpp <= 8) {
          if (al >= 128) detail::writeDevice(s, x, y, index);
          continue;
        }
        uint8_t* p = s.row(y) + size_t(x) * size_t(bpp / 8);
        // Rounded linear mix: d = 0, c = 255, al = 128 gives (0 + 32640 + 127) / 255 = 128.
        auto mix = [al](uint8_t d, uint8_t c) { return uint8_t((d * (255 - al) + c * al + 127) / 255); };
        // Pixel bytes are blue, green, red; a 32-bit pixel's fourth byte is set to 0.
        p[0] = mix(p[0], cb);
        p[1] = mix(p[1], cg);
        p[2] = mix(p[2], cr);
        if (bpp == 32) p[3] = 0;
      }
    }
  }
}
}  // namespace

bool TDeviceContext::textOut(int x, int y, std::string_view text) {
  // While recording outside a path bracket, the text is recorded and not drawn; the state is
  // synced first so the record carries the current font, colours and alignment. With TA_UPDATECP
  // the record is placed at the current position, which then moves on by the text's extent.
  if (frecorder && !pathOpen()) {
    frecorder->syncState(*this);
    const bool updateCp = (fstate.textAlign & TA_UPDATECP) != 0;
    const TPoint at = toDevice(updateCp ? fstate.current : TPoint{x, y});
    frecorder->textOut(at.X, at.Y, text);
    if (updateCp) fstate.current.X += textExtent(text).cx;
    return true;
  }
  auto f = realized();
  const std::u32string cps = toUtf32(text);
  // Drawing needs no character places: the common unshaped line is laid out without them.
  return drawLine(x, y, *f,
                  needsShaping(cps) ? layOutLine(*f, cps, fstate.charExtra)
                                    : fontsdetail::characterLine(*f, cps, fstate.charExtra, fontsdetail::Places::No));
}

// Draws code points first .. end − 1 of a line laid out whole, so shaping and placement see the
// surrounding text; end is clamped to the text, and an empty range succeeds without drawing.
bool TDeviceContext::textOutPart(int x, int y, std::string_view text, size_t first, size_t end) {
  const std::u32string cps = toUtf32(text);
  end = std::min(end, cps.size());
  if (first >= end) return true;
  // The recorder gets only the substring, so it is laid out there without its neighbours.
  if (frecorder && !pathOpen()) return textOut(x, y, fromUtf32(std::u32string_view(cps).substr(first, end - first)));
  auto f = realized();
  const TTextLine line = layOutLine(*f, cps, fstate.charExtra);
  // The span of the chosen characters becomes the part's width, and kept glyphs are shifted by its
  // left edge: characters spanning 30 .. 55 give width 25, and a glyph at x = 40 moves to 10.
  int left = INT32_MAX, right = INT32_MIN;
  for (size_t i = first; i < end; ++i) {
    left = std::min(left, line.chars[i].left);
    right = std::max(right, line.chars[i].right);
  }
  TTextLine part;
  part.width = right - left;
  for (TPlacedGlyph g : line.glyphs)
    if (g.cluster >= first && g.cluster < end) {
      g.x -= left;
      part.glyphs.push_back(g);
    }
  return drawLine(x, y, *f, part);
}

bool TDeviceContext::drawLine(int x, int y, TRealizedFont const& font, TTextLine const& line) {
  TRealizedFont const* f = &font;
  TTextMetric const& tm = f->metrics();
  unsigned align = fstate.textAlign;
  bool updateCp = (align & TA_UPDATECP) != 0;
  TPoint start = updateCp ? fstate.current : TPoint{x, y};

  // Escapement is in tenths of a degree: 900 gives π/2, so u = (0, −1) and the baseline runs up
  // the screen, v = (1, 0).
  double esc = (fstate.font ? fstate.font->escapement : 0) / 10.0 * std::numbers::pi / 180.0;
  double ux = std::cos(esc), uy = -std::sin(esc);  // along the baseline
  double vx = std::sin(esc), vy = std::cos(esc);   // downward in the glyph frame
  if (esc == 0) ux = 1, uy = 0, vx = 0, vy = 1;

  const int64_t width = line.width;
  double dx = 0, dy = 0;
  // TA_CENTER is tested as a whole mask because it shares its bit with TA_RIGHT, as TA_BASELINE
  // does with TA_BOTTOM. Width 25 centred gives dx = −12; top alignment moves the origin down by
  // the ascent.
  if ((align & TA_CENTER) == TA_CENTER) dx = -double(width / 2);
  else if (align & TA_RIGHT) dx = -double(width);
  if ((align & TA_BASELINE) == TA_BASELINE) dy = 0;
  else if (align & TA_BOTTOM) dy = -tm.descent;
  else dy = tm.ascent;
  double ox = start.X + dx * ux + dy * vx, oy = start.Y + dx * uy + dy * vy;

  if (updateCp) {
    // Left alignment advances the current position by the width, right alignment moves it back by
    // it, and centring leaves it; the result is rounded to whole units.
    double move = (align & TA_CENTER) == TA_CENTER ? 0.0 : (align & TA_RIGHT) ? -double(width) : double(width);
    fstate.current = {int(std::nearbyint(start.X + move * ux)), int(std::nearbyint(start.Y + move * uy))};
  }

  // The glyph frame's axes on the device.
  XFORM const& w = fstate.xform;
  // The images of the glyph frame's unit axes under the transform's linear part: m[0], m[1] for
  // one unit along, m[2], m[3] for one unit down. Outline points are mapped by it, and coverage is
  // rendered with it.
  double m[4] = {ux * w.eM11 + uy * w.eM21, ux * w.eM12 + uy * w.eM22, vx * w.eM11 + vy * w.eM21,
                 vx * w.eM12 + vy * w.eM22};
  // Maps a point given along and down from the origin to the device; devQuad turns a frame-aligned
  // rectangle into four corners, a parallelogram once rotated or sheared.
  auto dev = [&](double along, double down) { return toDeviceF(ox + along * ux + down * vx, oy + along * uy + down * vy); };
  auto devQuad = [&](double a0, double d0, double a1, double d1) {
    return std::vector<TFPoint>{dev(a0, d0), dev(a1, d0), dev(a1, d1), dev(a0, d1)};
  };

  if (pathOpen()) {
    double reach = std::max({std::abs(m[0]), std::abs(m[1]), std::abs(m[2]), std::abs(m[3])}) * tm.height;
    for (TPlacedGlyph const& gl : line.glyphs) {
      TFPoint o = dev(gl.x + gl.dx, gl.dy);
      // Outlines thrown beyond any sensible plane are left out rather than overflow the filler.
      if (!std::isfinite(o.x) || !std::isfinite(o.y) || std::abs(o.x) > 1e8 || std::abs(o.y) > 1e8 || !(reach < 1e7)) continue;
      for (auto const& ring : gl.face ? gl.face->glyphOutline(gl.glyph) : f->outline(char32_t(gl.glyph))) {
        std::vector<TFPoint> pts;
        pts.reserve(ring.size());
        for (auto const& q : ring) pts.push_back({o.x + q.x * m[0] + q.y * m[2], o.y + q.x * m[1] + q.y * m[3]});
        pathAddFigure(pts, true);
      }
    }
    return true;
  }

  detail::Painter painter(*this);
  // With no ready painter, returns whether a surface exists, without drawing.
  if (!painter.ready()) return fsurface != nullptr;
  painter.setRop(Rop2::CopyPen);
  auto fillQuad = [&](std::vector<TFPoint> const& q, TColor c) {
    std::vector<TFPoint> const rings[1] = {q};
    uint32_t v = painter.value(c);
    TRect cb = painter.clipBounds();
    detail::scanPolygon(rings, PolyFillMode::Winding, cb.Top, cb.Bottom, [&](int yy, int a, int b) { painter.span(yy, a, b, v); });
  };
  // The opaque cell spans ascent above to descent below the baseline across the line's width, and
  // is filled before the glyphs so they land over it.
  if (fstate.bkMode == BkMode::Opaque && width > 0) fillQuad(devQuad(0, -tm.ascent, double(width), tm.descent), fstate.bkColor);

  // Anti-aliased unless the selected font asks for NONANTIALIASED_QUALITY; with no font selected
  // it is on.
  bool antialias = !fstate.font || fstate.font->quality != NONANTIALIASED_QUALITY;
  std::vector<TRect> clip = detail::clipRects(*this);
  for (TPlacedGlyph const& gl : line.glyphs) {
    TFPoint o = dev(gl.x + gl.dx, gl.dy);
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || std::abs(o.x) > 1e8 || std::abs(o.y) > 1e8) continue;
    // The origin is split into a whole pixel and a fraction rendered into the coverage: o.x = 12.7
    // gives pixel 12 and offset 0.7.
    double fx = std::floor(o.x), fy = std::floor(o.y);
    TGlyphCoverage g = gl.face ? gl.face->glyphCoverage(gl.glyph, m, o.x - fx, o.y - fy, antialias)
                               : f->coverage(char32_t(gl.glyph), m, o.x - fx, o.y - fy, antialias);
    if (g.width > 0 && g.height > 0) blendCoverage(*fsurface, clip, g, int(fx), int(fy), fstate.textColor);
  }
  // Underline and strike-out are filled after the glyphs, each as a band of the font's line
  // thickness across the whole width.
  if (fstate.font && (fstate.font->underline || fstate.font->strikeOut) && width > 0) {
    int t = f->lineThickness();
    if (fstate.font->underline) fillQuad(devQuad(0, f->underlinePosition(), double(width), f->underlinePosition() + t), fstate.textColor);
    if (fstate.font->strikeOut) fillQuad(devQuad(0, f->strikeOutPosition(), double(width), f->strikeOutPosition() + t), fstate.textColor);
  }
  return true;
}

}  // namespace platform
