// TfontMan, text drawing: one line placed by the top, middle or baseline of its capitals (the
// visual height v), over an optional halo stroked from the text's outline, with per-character
// colours and styles; composite forms (multi-line, shadow, ink-centred, a glyph fitted to a box)
// and captions beside rectangles.
#include <algorithm>
#include <cmath>

#include "core/r_Font.h"
#include "platform/numbers.h"
#include "platform/text.h"

using namespace platform;

namespace {
// Text alignment of the canvas's context.
unsigned textAlignOf(TCanvas& c) { return c.Handle() ? c.Handle()->textAlign() : 0; }
// Each helper here skips the call when the canvas has no handle, and textAlignOf then reports 0.
void setTextAlignOf(TCanvas& c, unsigned a) {
  if (c.Handle()) c.Handle()->setTextAlign(a);
}
void setBk(TCanvas& c, bool opaque) {
  if (c.Handle()) c.Handle()->setBkMode(opaque ? BkMode::Opaque : BkMode::Transparent);
}
}  // namespace

// Per-character colours and styles come from charAtt, which needs one entry per code point; if the
// count differs, the text is drawn in one call with the canvas font and charAtt is kept.
void TfontMan::doText(TCanvas& canvas, int x, int y, std::string const& text) {
  std::u32string cps = toUtf32(text);
  // The count is in code points, not bytes: "é" is two UTF-8 bytes but needs one entry.
  if (charAtt.size() != cps.size()) {
    canvas.TextOut(x, y, text);
    return;
  }
  // Letters that join are drawn as one line: they cannot take a colour and style each.
  if (needsShaping(cps)) {
    canvas.TextOut(x, y, text);
    charAtt.clear();
    return;
  }
  TColor colour = canvas.Font.Color;
  TFontStyles style = canvas.Font.Style();
  unsigned a = textAlignOf(canvas);
  // With TA_UPDATECP each TextOut starts at the current position and moves it past what it drew,
  // so the (0, 0) below is ignored and the characters follow on from MoveTo(x, y).
  setTextAlignOf(canvas, a | TA_UPDATECP);
  canvas.MoveTo(x, y);
  for (size_t i = 0; i < cps.size(); ++i) {
    canvas.Font.Color = TColor(charAtt[i].colour);
    canvas.Font.setStyle(charAtt[i].style);
    canvas.TextOut(0, 0, fromCodePoint(cps[i]));
  }
  setTextAlignOf(canvas, a);
  canvas.Font.Color = colour;
  canvas.Font.setStyle(style);  // the caller's style, not the last character's
  charAtt.clear();
}

// The text is traced as a path instead of drawn, and only its outline is stroked; the callers then
// draw the text over it, which covers the inner half of the stroke and leaves a rim. The pen width
// goes back to 1, not to its earlier value.
void TfontMan::halo(TCanvas& canvas, int x, int yb, std::string const& s, int32_t colour, int width) {
  canvas.BeginPath();
  canvas.TextOut(x, yb, s);
  canvas.EndPath();
  TColor keep = canvas.Pen.Color;
  canvas.Pen.Color = TColor(colour);
  canvas.Pen.Width = width;
  canvas.StrokePath();
  canvas.Pen.Width = 1;
  canvas.Pen.Color = keep;
}

// y is the top of the capitals: with baseline alignment the text is drawn at y + v. A negative
// highLightColour means no halo.
void TfontMan::TopTextOut(TCanvas& canvas, int x, int y, std::string const& s, int32_t highLightColour,
                          int highlightWidth) {
  if (s.empty()) return;
  unsigned old = textAlignOf(canvas);
  // The vertical bits are replaced by baseline and the horizontal ones kept.
  setTextAlignOf(canvas, (old & ~TA_BOTTOM) | TA_BASELINE);
  double v = VisualFontHeight(canvas);
  if (v <= 2) {
    // Too small to read: a line as long as the text would be.
    int size = canvas.Font.Size();
    canvas.Font.setSize(20);
    int w20 = canvas.TextWidth(s);
    canvas.Font.setSize(size);
    int length = Round32(size * double(w20) / 20);
    canvas.Pen.Color = canvas.Font.Color;
    canvas.MoveTo(x, y + 1);
    canvas.LineTo(x + length, y + 1);
    setTextAlignOf(canvas, old);
    return;
  }
  setBk(canvas, opaque);
  int yb = y + Round32(v);
  if (highLightColour >= 0) halo(canvas, x, yb, s, highLightColour, topHaloWidth(v, highlightWidth));
  // Without antiAlias the text's path is filled and stroked in the font colour, and charAtt is not
  // used.
  if (antiAlias) {
    doText(canvas, x, yb, s);
  } else {
    canvas.BeginPath();
    canvas.TextOut(x, yb, s);
    canvas.EndPath();
    canvas.Brush.Color = canvas.Font.Color;
    canvas.Pen.Color = canvas.Font.Color;
    canvas.StrokeAndFillPath();
  }
  setTextAlignOf(canvas, old);
}

// A positive width is used as given; 0 gives v/6 and a negative one v/4, raised to even. With v =
// 20 that is 3.33 → 3 → 4, or 5 → 6.
int TfontMan::topHaloWidth(double v, int highlightWidth) {
  if (highlightWidth > 0) return highlightWidth;
  // Even widths keep the rim the same on both sides of the stroke.
  int w = Round32(highlightWidth == 0 ? v / 6 : v / 4);
  // Only small v rounds to 0: v = 2.5 with width 0 gives 0.42 → 0, then 2.
  if (w == 0) w = 2;
  if (w % 2) ++w;
  return w;
}

// At least 2, and may be odd: v = 30 gives 5.
int TfontMan::haloWidth(double v) { return std::max(2, Round32(v / 6)); }

// y is the baseline itself. Unlike TopTextOut, text with v of 2 or less draws nothing.
void TfontMan::BaseTextOut(TCanvas& canvas, int x, int y, std::string const& s, int32_t highLightColour) {
  if (s.empty()) return;
  unsigned old = textAlignOf(canvas);
  setTextAlignOf(canvas, (old & ~TA_BOTTOM) | TA_BASELINE);
  double v = VisualFontHeight(canvas);
  setBk(canvas, opaque);
  if (v > 2) {
    if (highLightColour >= 0) halo(canvas, x, y, s, highLightColour, haloWidth(v));
    doText(canvas, x, y, s);
  }
  setTextAlignOf(canvas, old);
}

// y is the middle of the capitals: y = 100 and v = 12 put the baseline at 106.
void TfontMan::VCentredText(TCanvas& canvas, int x, int y, std::string const& text, int32_t highlightcolour) {
  if (text.empty()) return;
  unsigned old = textAlignOf(canvas);
  setTextAlignOf(canvas, (old & ~TA_BOTTOM) | TA_BASELINE);
  double v = VisualFontHeight(canvas);
  if (v > 2) {
    setBk(canvas, opaque);
    int yb = y + Round32(v / 2);
    if (highlightcolour >= 0) halo(canvas, x, yb, text, highlightcolour, haloWidth(v));
    doText(canvas, x, yb, text);
  }
  setTextAlignOf(canvas, old);
}

void TfontMan::VCentredText(TCanvas& canvas, int x, int y1, int y2, std::string const& text) {
  // The midpoint uses integer division, so (3 + 6) / 2 is 4.
  VCentredText(canvas, x, (y1 + y2) / 2, text);
}

// '|' separates lines, each drawn 1.4v below the last. The result runs from the first top to the
// last baseline: v = 10 and "a|b|c" give step 14 and 10 + 2 * 14 = 38. An empty string draws
// nothing and returns v.
int TfontMan::TopMultiTextOut(TCanvas& canvas, int x, int y, std::string const& bartext) {
  double v = VisualFontHeight(canvas);
  int step = Round32(1.4 * v);
  int result = Round32(v);
  std::string s = bartext;
  bool more = !s.empty();
  while (more) {
    std::string line;
    if (auto bar = s.find('|'); bar != std::string::npos) {
      line = s.substr(0, bar);
      s = s.substr(bar + 1);
    } else {
      line = s;
      s.clear();
    }
    TopTextOut(canvas, x, y, line);
    y += step;
    // A trailing '|' adds no line; "a||b" draws nothing for the middle line but still moves down a
    // step.
    more = !s.empty();
    if (more) result += step;
  }
  return result;
}

// The first pass is recorded between BeginPath and EndPath and stroked 4 wide in colour 0; the
// second draws the text over that outline. The pen keeps colour 0.
void TfontMan::ShadowTopTextOut(TCanvas& canvas, int x, int y, std::string const& s) {
  canvas.BeginPath();
  TopTextOut(canvas, x, y, s);
  canvas.EndPath();
  canvas.Pen.Color = 0;
  canvas.Pen.Width = 4;
  canvas.StrokePath();
  canvas.Pen.Width = 1;
  TopTextOut(canvas, x, y, s);
}

void TfontMan::drawCentredText(TCanvas& canvas, std::string const& text, int x, int y) {
  // 6 is the centring code, as in getJustify: 0 left, 2 right, 6 centre.
  drawVerticallyCentredText(canvas, text, x, y, 6);
}

// The inked box is measured on the reference canvas in the same font, at left-top alignment, and y
// becomes the middle of the ink. With box (1, 5)–(41, 25), x = 100, y = 50 and centring: y0 = 40,
// px = 100 - 20 - 1 = 79, and text at y 35 puts ink over 80..120 and 40..60. Any other hAlign
// draws nothing.
void TfontMan::drawVerticallyCentredText(TCanvas& canvas, std::string const& text, int x, int y, int hAlign) {
  if (text.empty()) return;
  TCanvas& ref = reference();
  ref.Font.Assign(canvas.Font);
  ref.Pen.Width = 1;
  ref.Handle()->setTextAlign(TA_LEFT | TA_TOP);
  ref.Handle()->setBkMode(BkMode::Transparent);
  TRect b = inkBox(ref, 0, 0, text);
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
  setBk(canvas, opaque);
  int y0 = y - b.height() / 2;
  int px;
  switch (hAlign) {
    case 0: px = x; break;
    case 2: px = x - b.width(); break;
    case 6: px = x - b.width() / 2 - b.Left; break;
    default: return;
  }
  doText(canvas, px, y0 - b.Top, text);
}

// The glyph is measured at size 100 and scaled by c so its ink fits box in both directions, then
// centred. An unknown face falls back to Arial; empty ink returns before the canvas is touched.
void TfontMan::drawCharInBox(TCanvas& canvas, std::string const& ch, std::string fontname, TRect const& box,
                             double degrees) {
  bool bold = canvas.Font.Style() & fsBold, italic = canvas.Font.Style() & fsItalic;
  if (indexOfFace(fontname) < 0) fontname = "Arial";
  // Angles go to anglefont in tenths of a degree.
  int angle10 = Round32(degrees * 10);
  TCanvas& ref = reference();
  ref.Font.setName(fontname);
  ref.Pen.Width = 1;
  ref.Font.setHandle(anglefont(100, angle10, bold, italic, fontname));
  ref.Handle()->setTextAlign(TA_LEFT | TA_TOP);
  ref.Handle()->setBkMode(BkMode::Transparent);
  TRect ink = inkBox(ref, 0, 0, ch);
  if (ink.width() <= 0 || ink.height() <= 0) return;
  // A 60-wide, 40-high box with 30 × 80 ink gives c = min(0.5, 2) = 0.5.
  double c = std::min(double(box.height()) / ink.height(), double(box.width()) / ink.width());
  int px = Round32((box.Left + box.Right) / 2 - c * ink.width() / 2 - c * ink.Left);
  int py = Round32((box.Top + box.Bottom) / 2 - c * ink.height() / 2 - c * ink.Top);
  std::string face = canvas.Font.Name();
  int size = canvas.Font.Size();
  canvas.Font.setName(fontname);
  // The ink was measured in reference pixels and the box is in canvas pixels, so the size is
  // scaled by their pixels per millimetre: c = 0.5, reference 4, canvas 8 gives 25.
  canvas.Font.setHandle(anglefont(Round32(c * 100 * ppmm(ref) / ppmm(canvas)), angle10, bold, italic, fontname));
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
  setBk(canvas, false);
  canvas.TextOut(px, py, ch);
  // An unrotated font is put back before the caller's face and size, and bold and italic stay.
  canvas.Font.setHandle(anglefont(Round32(c * 100), 0, bold, italic, fontname));
  canvas.Font.setName(face);
  canvas.Font.setSize(size);
}

// The previous alignment is returned. Asking for TA_BOTTOM keeps the low three bits (a % 8) and
// sets bottom; any other value replaces the whole alignment.
unsigned TfontMan::align(TCanvas& canvas, unsigned value) {
  unsigned a = textAlignOf(canvas);
  setTextAlignOf(canvas, value == TA_BOTTOM ? (a % 8) | TA_BOTTOM : value);
  return a;
}

void TfontMan::getJustify(TCanvas& canvas, int& hjustify, int& vjustify) {
  unsigned a = textAlignOf(canvas);
  // Centre is tested as a whole before right, and baseline before bottom, since 6 contains the bit
  // of 2 and 24 that of 8.
  hjustify = (a & TA_CENTER) == TA_CENTER ? 6 : (a & TA_RIGHT) ? 2 : 0;
  vjustify = (a & TA_BASELINE) == TA_BASELINE ? 24 : (a & TA_BOTTOM) ? 8 : 0;
}

// ---- captions beside a rectangle -----------------------------------------------------------------

void TfontMan::CaptionL(TCanvas& canvas, TRect const& box, std::string const& caption, int32_t colour) {
  // A negative colour keeps the font's colour. The caption ends half a font size left of the box,
  // centred on its height, and the alignment is left at left-top.
  if (colour >= 0) canvas.Font.Color = TColor(colour);
  setBk(canvas, opaque);
  setTextAlignOf(canvas, TA_RIGHT);
  VCentredText(canvas, box.Left - canvas.Font.Size() / 2, (box.Top + box.Bottom) / 2, caption);
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
}

void TfontMan::CaptionR(TCanvas& canvas, TRect const& box, std::string const& caption) {
  setBk(canvas, opaque);
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
  // The caption starts a quarter font size right of the box.
  VCentredText(canvas, box.Right + canvas.Font.Size() / 4, (box.Top + box.Bottom) / 2, caption);
}

void TfontMan::CaptionT(TCanvas& canvas, TRect const& box, std::string const& caption) {
  setBk(canvas, opaque);
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
  // The baseline sits half the capital height above the box.
  BaseTextOut(canvas, box.Left, box.Top - Round32(VisualFontHeight(canvas) * 0.5), caption);
}

void TfontMan::CaptionB(TCanvas& canvas, TRect const& box, std::string const& caption) {
  setBk(canvas, opaque);
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
  // The top of the capitals sits half their height below the box.
  TopTextOut(canvas, box.Left, box.Bottom + Round32(VisualFontHeight(canvas) / 2), caption);
}

void TfontMan::captionLT(TCanvas& canvas, TRect const& b, std::string const& caption, std::string const& caption2) {
  setTextAlignOf(canvas, TA_RIGHT);
  setBk(canvas, opaque);
  int f = canvas.Font.Size();
  // The first caption is centred in a band 2f high from the box top: with f = 10 its middle is 10
  // below b.Top. The second caption's top starts where the band ends.
  VCentredText(canvas, b.Left - f / 2, b.Top, b.Top + 2 * f, caption);
  if (!caption2.empty()) TopTextOut(canvas, b.Left - f / 2, b.Top + 2 * f, caption2);
  setTextAlignOf(canvas, TA_LEFT | TA_TOP);
}

void TfontMan::invalidateIn(platform::TWinControl* win, platform::TRect const& r) {
  // Nothing is invalidated for a null window, one with no handle, or a rectangle with no area.
  if (win == nullptr || !win->HandleAllocated() || r.width() <= 0 || r.height() <= 0) return;
  platform::desktop().invalidate(win->handleIfAllocated(), &r);
}
