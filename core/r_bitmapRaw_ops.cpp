// TrawBitmap24: whole-image pixel operations and drawing into another buffer.
// All arithmetic follows the pixel access rules: plain writes drop pixels outside, reads clamp,
// the mixing write takes round(old + (new - old) * p / 100) per channel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/r_bitmapRaw.h"
#include "platform/numbers.h"

using platform::Round;
using platform::TRect;

// Builds a 256×256 lookup where entry old*256+new holds the mixed byte, so mixing a byte later
// costs one read. For example, at 25 percent an old 100 and a new 200 give 125. The & 0xFF keeps
// only the low byte when a percent outside 0..100 drives the value past 0..255.
TpercentMix::TpercentMix(double percent) {
  for (int o = 0; o < 256; ++o)
    for (int n = 0; n < 256; ++n) t[o * 256 + n] = static_cast<uint8_t>(Round(o + (n - o) * percent / 100.0) & 0xFF);
}

namespace {
// Box clipped to (0, 0, width, height), right and bottom exclusive; empty when nothing is left.
TRect clipTo(const TRect& box, int width, int height) {
  // Example: box (-5, 2, 300, 50) in a 200×100 buffer becomes (0, 2, 200, 50).
  TRect r{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, width), std::min(box.Bottom, height)};
  // An inverted box or one wholly outside the buffer returns the zero rect. Because its Right <=
  // Left, callers can test emptiness on the horizontal axis alone.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{0, 0, 0, 0};
  return r;
}

// Compares the packed integer of the pixel with the caller's value, so the caller must pass a
// colour in the same packing that colouri produces.
bool sameColour(const Tbgr& c, int32_t colour) { return colouri(c) == colour; }
}  // namespace

// A point of this buffer is visible unless a clip region selected into its context leaves it out.
bool TrawBitmap24::visibleInDc(int col, int row) {
  // With no context, or a context without a clip region, every point counts as visible.
  if (!fdc || !fdc->hasClip()) return true;
  // Turns the buffer point into a device point by removing the window origin and adding the
  // viewport origin, the space the clip rectangles are in.
  const platform::TPoint d{col - fdc->windowOrg().X + fdc->viewportOrg().X,
                           row - fdc->windowOrg().Y + fdc->viewportOrg().Y};
  // The point is visible as soon as any one rectangle of the region holds it.
  for (const TRect& r : fdc->clipRegion().rects())
    if (r.contains(d)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Fills and lines

void TrawBitmap24::fillWhite() { fillRect(fboxPlus, Tbgr{255, 255, 255}, 100); }
// Both fills go through fillRect, so they respect the context's clip region.
void TrawBitmap24::fillBlack() { fillRect(fboxPlus, Tbgr{0, 0, 0}, 100); }

// Unlike fillRect, this ignores any clip region and writes every pixel.
void TrawBitmap24::fillAll(Tbgr colour) {
  // If no pixels can be made, the buffer is left untouched.
  if (!createPixels()) return;
  uint8_t* top = rowPt(0);
  // The first three bytes of the Tbgr are copied as one pixel, so its layout must be blue, green,
  // red like the buffer's.
  for (int col = 0; col < fwidth; ++col) std::memcpy(top + 3 * col, &colour, 3);
  // Each later row is a copy of the finished first row, one memcpy per row instead of a loop per
  // pixel.
  for (int row = 1; row < fheight; ++row) std::memcpy(rowPt(row), top, size_t(fwidth) * 3);
}

// The box is clipped to the whole buffer, so the last row and column can be filled too.
void TrawBitmap24::fillRect(const TRect& box, Tbgr colour, int percent) { fillRectWhere(box, colour, percent, {}); }

void TrawBitmap24::fillRectWhere(const TRect& box, Tbgr colour, int percent,
                                 const std::function<bool(int, int)>& inside) {
  const TRect r = clipTo(box, fwidth, fheight);
  // An empty clipped box, or a failure to make pixels, writes nothing.
  if (r.Right <= r.Left || !createPixels()) return;
  const bool clipped = fdc && fdc->hasClip();
  // A pixel is written only if the context's clip keeps it and, when a predicate is given, that
  // predicate accepts its buffer coordinates (col, row).
  auto wanted = [&](int col, int row) {
    return (!clipped || visibleInDc(col, row)) && (!inside || inside(col, row));
  };
  // At 100 percent or more, each kept pixel is a plain write of the colour.
  if (percent >= 100) {
    for (int row = r.Top; row < r.Bottom; ++row)
      for (int col = r.Left; col < r.Right; ++col)
        if (wanted(col, row)) setPixel(col, row, colour);
    return;
  }
  // Constant opacity round(|percent| * 255 / 100) of 255, source over destination.
  const int64_t alpha = Round(std::abs(double(percent)) * 255.0 / 100.0);
  // Example: percent 40 gives alpha 102, so a black destination byte under a white source becomes
  // round(255 * 102 / 255) = 102.
  auto over = [alpha](uint8_t dst, uint8_t src) {
    return uint8_t(Round((src * alpha + dst * (255 - alpha)) / 255.0));
  };
  for (int row = r.Top; row < r.Bottom; ++row)
    for (int col = r.Left; col < r.Right; ++col) {
      if (!wanted(col, row)) continue;
      uint8_t* p = pixelAt(col, row);
      // Buffer bytes are in blue, green, red order, hence the channel mapping.
      p[0] = over(p[0], colour.blue);
      p[1] = over(p[1], colour.green);
      p[2] = over(p[2], colour.red);
    }
}

// Walks along the longer axis so each step on it gets exactly one pixel, leaving no gaps in steep
// lines. The other coordinate is interpolated and rounded.
void TrawBitmap24::setLine(int x1, int y1, int x2, int y2, Tbgr c) {
  // The differences are taken in 64 bits so extreme int endpoints cannot overflow.
  const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
  if (std::llabs(dy) > std::llabs(dx)) {
    // By rows; only rows inside the buffer can change anything.
    const int64_t lo = std::max<int64_t>(std::min(y1, y2), 0), hi = std::min<int64_t>(std::max(y1, y2), fheight - 1);
    for (int64_t y = lo; y <= hi; ++y) {
      // Example: from (0, 0) to (2, 6) the rows 0..6 are walked, and row 3 lands on column round(2
      // * 3 / 6) = 1.
      const int64_t x = Round(x1 + double(dx) * double(y - y1) / double(dy));
      if (x >= 0 && x < fwidth) setPixel(int(x), int(y), c);
    }
  } else if (dx == 0) {
    setPixel(x1, y1, c);
  } else {
    // Columns are limited to the buffer first, so a line mostly outside costs no wasted steps.
    const int64_t lo = std::max<int64_t>(std::min(x1, x2), 0), hi = std::min<int64_t>(std::max(x1, x2), fwidth - 1);
    for (int64_t x = lo; x <= hi; ++x) {
      const int64_t y = Round(y1 + double(dy) * double(x - x1) / double(dx));
      if (y >= 0 && y < fheight) setPixel(int(x), int(y), c);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Tone

// Above 100 the pixel is as dark as it gets: black, never a wrapped byte.
void TrawBitmap24::darken(int col, int row, double percent) {
  // Zero, negative and NaN percents leave the pixel as it is.
  if (!(percent > 0)) return;
  uint8_t* p = pixelAt(col, row);
  // A point outside the buffer, or a buffer without pixels, changes nothing.
  if (!p) return;
  // Example: 25 percent keeps 0.75, so a channel of 200 becomes 150.
  const double keep = 1 - std::min(percent, 100.0) / 100.0;
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(Round(p[i] * keep) & 0xFF);
}

// Mixes every pixel toward black through the mixing write, rather than scaling channels as the
// single-pixel version does.
void TrawBitmap24::darken(double percent) {
  for (int row = 0; row < fheight; ++row)
    for (int col = 0; col < fwidth; ++col) setPixel(col, row, percent, 0, 0, 0);
}

// Lightening is the mixing write toward white at the given percent.
void TrawBitmap24::lighten(int col, int row, double percent) { setPixel(col, row, percent, 255, 255, 255); }

void TrawBitmap24::lighten(double percent) {
  for (int row = 0; row < fheight; ++row)
    for (int col = 0; col < fwidth; ++col) setPixel(col, row, percent, 255, 255, 255);
}

void TrawBitmap24::makeGrey(int col, int row) {
  if (uint8_t* p = pixelAt(col, row)) {
    // The integer mean truncates, so (1, 1, 2) gives 1.
    const auto grey = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    p[0] = p[1] = p[2] = grey;
  }
}

void TrawBitmap24::makeGrey() {
  for (int row = 0; row < fheight; ++row)
    for (int col = 0; col < fwidth; ++col) makeGrey(col, row);
}

// A colour of 0 falls back to plain grey instead of tinting.
void TrawBitmap24::makeMonochrome(int32_t colour) {
  if (colour == 0) {
    makeGrey();
    return;
  }
  const Tbgr tint = bgr(colour), white{255, 255, 255};
  for (int row = 0; row < fheight; ++row)
    for (int col = 0; col < fwidth; ++col) {
      uint8_t* p = pixelAt(col, row);
      // A null pixel stops the whole loop, since the buffer then has no pixels to read.
      if (!p) return;
      const int grey = (p[0] + p[1] + p[2]) / 3;
      Tbgr c;
      // The grey level sets the percent FadeColour gets with white and the tint: grey 255 gives 0
      // and grey 0 gives 100.
      FadeColour(white, tint, (255 - grey) / 255.0 * 100.0, c);
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
    }
}

// ---------------------------------------------------------------------------------------------
// Blending a buffer of the same size in

void TrawBitmap24::blend(TrawBitmap24& source, double percent) {
  // The sizes must match. A zero, negative or NaN percent does nothing.
  if (source.fwidth != fwidth || source.fheight != fheight || !(percent > 0)) return;
  if (!createPixels() || !source.createPixels()) return;
  const size_t rowBytes = size_t(fwidth) * 3;
  // At 100 percent or more, the source's rows are copied over whole.
  if (percent >= 100) {
    for (int row = 0; row < fheight; ++row) std::memcpy(rowPt(row), source.rowPt(row), rowBytes);
    return;
  }
  // The table is built once per call. Every byte of a row, whatever its channel, goes through it
  // with the destination as old and the source as new.
  const TpercentMix mix(percent);
  for (int row = 0; row < fheight; ++row) {
    uint8_t* d = rowPt(row);
    const uint8_t* s = source.rowPt(row);
    for (size_t i = 0; i < rowBytes; ++i) d[i] = mix(d[i], s[i]);
  }
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent, bool whiteIsTransparent, int left, int top) {
  // -1 turns transparency off, because colours are only tested when the value is 0 or above; true
  // makes white source pixels skipped.
  blend(source, percent, whiteIsTransparent ? 0xFFFFFF : -1, left, top);
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent, int32_t transparentColour, int left, int top) {
  // Even with an offset the sizes must match, so a shifted source loses whatever falls off the
  // edge.
  if (source.fwidth != fwidth || source.fheight != fheight) return;
  for (int row = 0; row < source.fheight; ++row)
    for (int col = 0; col < source.fwidth; ++col) {
      // Computed in 64 bits so left + col cannot overflow.
      const int64_t x = int64_t(left) + col, y = int64_t(top) + row;
      if (x < 0 || y < 0 || x >= fwidth || y >= fheight) continue;
      Tbgr c;
      source.getPixel(col, row, c);
      if (transparentColour >= 0 && sameColour(c, transparentColour)) continue;
      // This is the mixing write at percent; note the argument order red, green, blue.
      setPixel(int(x), int(y), percent, c.red, c.green, c.blue);
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing into another buffer

void TrawBitmap24::Draw(TrawBitmap24& target, int x, int y, int percent, int32_t transparentColour) {
  // Copies this buffer to target at (x, y). It skips pixels off the target, pixels hidden by the
  // target's clip region, and pixels equal to transparentColour when that is 0 or above.
  for (int row = 0; row < fheight; ++row) {
    const int64_t ty = int64_t(y) + row;
    // Rows outside the target are skipped whole, before any column work.
    if (ty < 0 || ty >= target.fheight) continue;
    for (int col = 0; col < fwidth; ++col) {
      const int64_t tx = int64_t(x) + col;
      if (tx < 0 || tx >= target.fwidth || !target.visibleInDc(int(tx), int(ty))) continue;
      Tbgr c;
      getPixel(col, row, c);
      if (transparentColour >= 0 && sameColour(c, transparentColour)) continue;
      // The percent is passed on to the target's write, which mixes below 100.
      target.setPixel(int(tx), int(ty), c, percent);
    }
  }
}

namespace {
// NaN becomes 0 and other values are clamped to the int32 range, so Trunc and the later int casts
// of target coordinates stay representable.
double tameOffset(double v) { return std::isnan(v) ? 0 : std::clamp(v, -2147483648.0, 2147483647.0); }
}  // namespace

// The sample at a fractional position is blended with what the target shows (its pixel is the
// initial colour), so the edges fade in; the result is written at the requested opacity
// whatever the number of samples the read took.
void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, int percent, int32_t transparentColour) {
  x = tameOffset(x);
  y = tameOffset(y);
  // Splits the offset into whole and fractional parts. For example, x = 3.25 puts source column
  // col on target column 3 + col, sampled at col - 0.25.
  const int64_t xi = platform::Trunc(x), yi = platform::Trunc(y);
  const double fx = platform::Frac(x), fy = platform::Frac(y);
  // The lower bounds keep target coordinates at 0 or more; the upper bounds keep them at the last
  // row or column or less.
  const int64_t rowLo = std::max<int64_t>(0, -yi), rowHi = std::min<int64_t>(fheight, target.fheight - 1 - yi);
  const int64_t colLo = std::max<int64_t>(0, -xi), colHi = std::min<int64_t>(fwidth, target.fwidth - 1 - xi);
  for (int64_t row = rowLo; row <= rowHi; ++row)
    for (int64_t col = colLo; col <= colHi; ++col) {
      const int tx = int(xi + col), ty = int(yi + row);
      if (!target.visibleInDc(tx, ty)) continue;
      Tbgr c;
      target.getPixel(tx, ty, c);
      getPixelD(double(col) - fx, double(row) - fy, c.red, c.green, c.blue, true);
      if (transparentColour >= 0 && sameColour(c, transparentColour)) continue;
      target.setPixel(tx, ty, c, percent);
    }
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, double multiply, int percent) {
  // A non-positive, NaN or infinite scale draws nothing.
  if (!(multiply > 0) || !std::isfinite(multiply)) return;
  x = tameOffset(x);
  y = tameOffset(y);
  const int64_t xi = platform::Trunc(x), yi = platform::Trunc(y);
  const double fx = platform::Frac(x), fy = platform::Frac(y);
  // Output size is the source size times the scale. For example, 2 turns width 10 into 20 target
  // columns, where column 7 samples source column 3.5 minus fx.
  const int64_t rows = Round(fheight * multiply), cols = Round(fwidth * multiply);
  const int64_t rowLo = std::max<int64_t>(0, -yi), rowHi = std::min<int64_t>(rows, target.fheight - 1 - yi);
  const int64_t colLo = std::max<int64_t>(0, -xi), colHi = std::min<int64_t>(cols, target.fwidth - 1 - xi);
  for (int64_t row = rowLo; row <= rowHi; ++row)
    for (int64_t col = colLo; col <= colHi; ++col) {
      const int tx = int(xi + col), ty = int(yi + row);
      if (!target.visibleInDc(tx, ty)) continue;
      Tbgr c;
      target.getPixel(tx, ty, c);
      getPixelD(double(col) / multiply - fx, double(row) / multiply - fy, c.red, c.green, c.blue, true);
      // This variant has no transparent colour, so every visible sample is written.
      target.setPixel(tx, ty, c, percent);
    }
}

// Stretches the whole source over box in the target, writing only the part of the box inside the
// target.
void TrawBitmap24::Draw(TrawBitmap24& target, const TRect& box, int percent) {
  const TRect r = clipTo(box, target.fwidth, target.fheight);
  if (r.Right <= r.Left) return;
  // The scale comes from the unclipped box, so a clipped part still maps to its own source
  // position. Reaching here means the box is non-empty on both axes, so neither divisor is 0.
  // Example: a box 200 wide at Left 0 with a source 100 wide reads source column 25 for target
  // column 50.
  const double bw = double(box.Right) - box.Left, bh = double(box.Bottom) - box.Top;
  for (int row = r.Top; row < r.Bottom; ++row)
    for (int col = r.Left; col < r.Right; ++col) {
      Tbgr s;
      getPixelD((col - box.Left) / bw * fwidth, (row - box.Top) / bh * fheight, s);
      if (percent < 100) {
        Tbgr t;
        target.getPixel(col, row, t);
        // Below 100 percent the sample is faded from the target's colour before a plain write.
        FadeColour(t, s, percent, s);
      }
      target.setPixel(col, row, s);
    }
}
