// r_bmSmooth: TmaskBase treats pixels, TbmSmooth draws. The per-pixel arithmetic is done on
// integers: every value is an exact fraction, rounded to the nearest with halves to even.
// Step markers of doDraw: "a" equal widths ("a1" masked, "a2" a buffer), "f2a"/"f2 ..." the
// choice, "b" HALFTONE ("b1" masked, "b2" straight), "g" resampler ("g0" row table, "g1" rows,
// "g2" the copy to the canvas).
#include "imaging/r_bmSmooth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Tbm24.h"
#include "platform/canvas.h"
#include "platform/gdi.h"

namespace {

// num / den to the nearest integer, halves to even; den > 0.
inline int divEven(int64_t num, int64_t den) {
  // C++ division truncates toward zero. Moving a negative remainder into 0..den-1 turns q into the
  // floor.
  int64_t q = num / den, r = num % den;
  if (r < 0) {
    r += den;
    --q;
  }
  // The remainder is compared with half of den. For example, 250 / 100 gives 2 and 350 / 100 gives
  // 4, and -150 / 100 becomes q -2, r 50, which stays -2.
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return int(q);
}

inline uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// toward + (c - toward) x keep / 100, the whole value rounded.
inline uint8_t mix(int toward, int c, int keep) {
  // For example, mix(255, 0, 40) = (25500 - 10200) / 100 = 153.
  return clampByte(divEven(int64_t(toward) * 100 + int64_t(c - toward) * keep, 100));
}

// Rounds a value of at least 0 to the nearest integer, halves to even.
inline int roundEven(double v) {
  // The cast truncates, so f is the fraction part. For example, 2.5 gives 2, 3.5 gives 4 and 2.7
  // gives 3.
  const int i = int(v);
  const double f = v - i;
  return i + (int(f > 0.5) | (int(f == 0.5) & (i & 1)));  // without branches: the pixels decide
}

// A colour of 0 or below means no tint, and all three parts become -1. Red is in the low byte.
void split(int32_t colour, int& r, int& g, int& b) {
  if (colour > 0) {
    r = colour & 0xFF;
    g = (colour >> 8) & 0xFF;
    b = (colour >> 16) & 0xFF;
  } else {
    r = g = b = -1;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TmaskBase

void TmaskBase::clear(maskRec& m) {
  // Resets every mask setting except isVector, which describes the drawing rather than the mask.
  const bool isVector = m.isVector;
  m = maskRec{};
  m.isVector = isVector;
}

void TmaskBase::clear() {
  clear(m);
  // Dropping pt0 makes isWhite find the mask bits again on its next call.
  pt0 = nullptr;
}

bool TmaskBase::maskUsed() const {
  // Any of these settings means each pixel must go through ProcessPixel; otherwise a plain copy
  // gives the same picture.
  return fmono || onPixel || m.grey || m.whiteIsTransparent || m.opacity < 100 || m.intensity < 100 ||
         m.monoColour > 0;
}

void TmaskBase::start() {
  // Must run before ProcessPixel, because the tints use the unpacked mr..mob.
  split(m.monoColour, mr, mg, mb);
  split(m.outMonoColour, mor, mog, mob);
}

void TmaskBase::setMono(platform::TBitmap* value) {
  fmono = value;
  pt0 = nullptr;
  rowL = 0;
  // Only a non-empty monochrome mask is read bit by bit; any other mask leaves pt0 null and
  // isWhite reads its pixels through the canvas.
  if (fmono && fmono->Monochrome() && !fmono->surface().empty()) {
    pt0 = fmono->surface().bits();
    rowL = fmono->surface().stride();
  }
}

bool TmaskBase::isWhite(int col, int row) {
  // When a callback is set, it decides alone: it reads pendingCol and pendingRow and sets
  // pendingWhite.
  if (onPixel) {
    pendingCol = col;
    pendingRow = row;
    onPixel(this);
    return pendingWhite;
  }
  if (!fmono) return true;
  // Without a mask everything is inside. Positions outside the mask count as not white, so they
  // get the outer settings.
  if (col < 0 || row < 0 || col >= fmono->Width() || row >= fmono->Height()) return false;
  if (!pt0) setMono(fmono);
  if (!pt0) return fmono->Canvas().Pixels(col, row) == platform::clWhite;  // a mask of another depth
  // The rows are stored bottom-up, eight pixels to a byte, with the leftmost pixel in the top bit.
  // Column 10 is byte 1 with bit 0x20, and a set bit means white.
  const uint8_t byte = pt0[size_t(fmono->Height() - row - 1) * size_t(rowL) + size_t(col / 8)];
  return byte & (0x80 >> (col % 8));
}

const uint8_t* TmaskBase::fadeTable(int slot, int keep) {
  // Slot 0 serves inside pixels and slot 1 outside ones. Each slot rebuilds its 256 × 256 table
  // only when keep changes, and entry [t × 256 + c] is mix(t, c, keep).
  if (ffadeKey[slot] != keep) {
    ffade[slot].resize(256 * 256);
    for (int t = 0; t < 256; ++t)
      for (int c = 0; c < 256; ++c) ffade[slot][size_t(t) * 256 + size_t(c)] = mix(t, c, keep);
    ffadeKey[slot] = keep;
  }
  return ffade[slot].data();
}

const uint8_t* TmaskBase::lightTable(int slot, int keep) {
  if (flightKey[slot] != keep) {
    flight[slot].resize(256);
    // mix toward 255 lightens: with keep 0 every value becomes white.
    for (int c = 0; c < 256; ++c) flight[slot][size_t(c)] = mix(255, c, keep);
    flightKey[slot] = keep;
  }
  return flight[slot].data();
}

// Black becomes the tint, white stays white.
const uint8_t* TmaskBase::tintTable(int slot, int r, int g, int b) {
  // The key packs the tint the same way split unpacked it, so a table is rebuilt only when the
  // colour changes. It has one 256-entry plane each for red, green and blue.
  const int key = r | g << 8 | b << 16;
  if (ftintKey[slot] != key) {
    ftint[slot].resize(3 * 256);
    const int tint[3] = {r, g, b};
    for (int k = 0; k < 3; ++k)
      for (int v = 0; v < 256; ++v)
        ftint[slot][size_t(k) * 256 + size_t(v)] =
            clampByte(divEven(int64_t(tint[k]) * 255 + int64_t(255 - tint[k]) * v, 255));
    ftintKey[slot] = key;
  }
  return ftint[slot].data();
}

// current* is the colour beneath and r, g, b are changed in place. The steps run in order: white
// transparency, grey and tint, lightening, then opacity blended over the colour beneath.
void TmaskBase::ProcessPixel(int col, int row, uint8_t currentR, uint8_t currentG, uint8_t currentB, uint8_t& r,
                             uint8_t& g, uint8_t& b) {
  // Near-white pixels show whatever lies beneath unchanged, and no other setting touches them.
  if (m.whiteIsTransparent && r >= m.whiteLimit && g >= m.whiteLimit && b >= m.whiteLimit) {
    r = currentR;
    g = currentG;
    b = currentB;
    return;
  }
  // Pixels count as outside only when a mask or a callback reports them not white.
  const bool outside = (fmono || onPixel) && !isWhite(col, row);
  const int slot = outside ? 1 : 0;
  const bool grey = outside ? m.outergrey : (m.grey || m.monoColour > 0);
  if (grey) {
    // Integer division drops the remainder of the average.
    const uint8_t v = uint8_t((r + g + b) / 3);
    r = g = b = v;
    const int tr = outside ? mor : mr;
    // The -1 from split marks no tint. All three parts are set together, so red alone is enough to
    // test.
    if (tr >= 0) {
      const uint8_t* t = outside ? tintTable(1, mor, mog, mob) : tintTable(0, mr, mg, mb);
      r = t[v];
      g = t[256 + v];
      b = t[512 + v];
    }
  }
  // Unmasked vector drawings keep their colour; inside a mask they are lightened too.
  const int intensity = outside ? m.outerIntensity : m.intensity;
  // An unmasked vector drawing inside keeps its intensity; everything else is lightened.
  if (intensity < 100 && (outside || fmono || onPixel || !m.isVector)) {
    const uint8_t* t = lightTable(slot, intensity);
    r = t[r];
    g = t[g];
    b = t[b];
  }
  const int opacity = outside ? m.outerOpacity : m.opacity;
  if (opacity < 100) {
    const uint8_t* t = fadeTable(slot, opacity);
    // The fade table is indexed [beneath × 256 + new]. At opacity 40, black over white gives 153.
    r = t[size_t(currentR) * 256 + r];
    g = t[size_t(currentG) * 256 + g];
    b = t[size_t(currentB) * 256 + b];
  }
}

// ---------------------------------------------------------------------------------------------
// TbmSmooth

// The canvas to draw on, and the target's own rows when it is a 24-bit bitmap.
struct TbmSmooth::Ttarget {
  // When bm or bm24 is set, pixels are written straight into the target's rows; otherwise
  // everything goes through the canvas.
  platform::TCanvas* canvas = nullptr;
  platform::TBitmap* bm = nullptr;
  Tbm24* bm24 = nullptr;
  [[nodiscard]] bool hasRows() const { return bm || bm24; }
  [[nodiscard]] int width() const { return bm ? bm->Width() : bm24 ? bm24->width() : 0; }
  [[nodiscard]] int height() const { return bm ? bm->Height() : bm24 ? bm24->height() : 0; }
  // Pixel (x, y) of the target bitmap, nullptr outside.
  uint8_t* at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return nullptr;
    // Rows are read as blue, green, red; a missing row gives nullptr like a pixel outside.
    uint8_t* row = bm ? bm->ScanLine(y) : bm24->rowPt(y);
    return row ? row + 3 * size_t(x) : nullptr;
  }
};

// A bitmap, or rows of 24-bit pixels top row first.
struct TbmSmooth::Tsource {
  // When buf is set, rows are rowL bytes apart from buf; otherwise they come from the bitmap's
  // ScanLine.
  const platform::TBitmap* bm = nullptr;
  const uint8_t* buf = nullptr;
  int rowL = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool is24() const { return buf || (bm && bm->PixelFormat() == platform::pf24bit); }
  [[nodiscard]] const uint8_t* row(int y) const { return buf ? buf + size_t(y) * size_t(rowL) : bm->ScanLine(y); }
};

TbmSmooth::TbmSmooth()
    : fmask(std::make_unique<TmaskBase>()),
      temp2(std::make_unique<platform::TBitmap>()),
      ftemp(std::make_unique<platform::TBitmap>()) {
  // The work bitmaps are 24-bit so their rows can be read as three bytes a pixel.
  temp2->SetPixelFormat(platform::pf24bit);
  ftemp->SetPixelFormat(platform::pf24bit);
}

TbmSmooth::~TbmSmooth() = default;

platform::TBitmap& TbmSmooth::grownTemp2(int w, int h) {
  // The bitmap only grows, never shrinks. Callers use its top-left wid × hei corner and ignore
  // what lies beyond.
  if (temp2->Width() < w || temp2->Height() < h) temp2->SetSize(std::max(w, temp2->Width()), std::max(h, temp2->Height()));
  return *temp2;
}

namespace {
// A buffer as a bitmap of its own size, for the platform's stretch.
void stage(platform::TBitmap& bm, const uint8_t* buf, int rowL, int w, int h) {
  // Copies the buffer rows into a 24-bit bitmap of exactly w × h, so the stretch blit has a device
  // context to read from.
  bm.SetPixelFormat(platform::pf24bit);
  bm.SetSize(w, h);
  for (int y = 0; y < h; ++y) std::memcpy(bm.ScanLine(y), buf + size_t(y) * size_t(rowL), size_t(w) * 3);
}

void halftone(platform::TDeviceContext& dc, int x, int y, int w, int h, const platform::TBitmap& src, int sw, int sh) {
  // GDI needs the brush origin reset after choosing halftone stretching.
  dc.setStretchBltMode(platform::StretchMode::Halftone);
  dc.setBrushOrg({0, 0});
  platform::StretchBlt(dc, x, y, w, h, &src.dc(), 0, 0, sw, sh, platform::SRCCOPY);
}
}  // namespace

void TbmSmooth::Draw(platform::TCanvas& canvas, const platform::TRect& target, const platform::TBitmap& source,
                     int sourceWidth, int sourceHeight) {
  // Only a canvas and no rows, so masked pixels are blended over white.
  Ttarget out{&canvas};
  doDraw(out, target, Tsource{&source, nullptr, 0, sourceWidth, sourceHeight});
}

void TbmSmooth::Draw(platform::TBitmap& bm24, const platform::TRect& target, const platform::TBitmap& source,
                     int sourceWidth, int sourceHeight) {
  // A supplied canvas takes priority and leaves the target's rows unset, so all output goes
  // through that canvas.
  Ttarget out{suppliedCanvas ? suppliedCanvas : &bm24.Canvas()};
  // Direct row writes are used only for a 24-bit bitmap.
  if (!suppliedCanvas && bm24.PixelFormat() == platform::pf24bit) out.bm = &bm24;
  doDraw(out, target, Tsource{&source, nullptr, 0, sourceWidth, sourceHeight});
}

void TbmSmooth::Draw(platform::TBitmap& bm24, const platform::TRect& target, const uint8_t* sourceBuf, int sourceRowL,
                     int sourceWidth, int sourceHeight) {
  Ttarget out{suppliedCanvas ? suppliedCanvas : &bm24.Canvas()};
  if (!suppliedCanvas && bm24.PixelFormat() == platform::pf24bit) out.bm = &bm24;
  doDraw(out, target, Tsource{nullptr, sourceBuf, sourceRowL, sourceWidth, sourceHeight});
}

void TbmSmooth::Draw(Tbm24& bm2424, const platform::TRect& target, const uint8_t* sourceBuf, int sourceRowL,
                     int sourceWidth, int sourceHeight) {
  Ttarget out{suppliedCanvas ? suppliedCanvas : &bm2424.canvas()};
  if (!suppliedCanvas) out.bm24 = &bm2424;
  doDraw(out, target, Tsource{nullptr, sourceBuf, sourceRowL, sourceWidth, sourceHeight});
}

void TbmSmooth::doDraw(Ttarget& out, const platform::TRect& target, const Tsource& src) {
  const int wid = target.width(), hei = target.height();
  log("doDraw");
  if (src.width == 0) {
    log("source width is zero");
    return;
  }
  // These cases return without a message.
  if (wid <= 0 || hei <= 0 || src.width < 0 || src.height <= 0 || (!src.bm && !src.buf) || !out.canvas ||
      !out.canvas->Handle())
    return;
  // A source bitmap must hold at least the size given, because its rows are read directly.
  if (src.bm && (src.width > src.bm->Width() || src.height > src.bm->Height())) {
    log("doDraw: the source bitmap is smaller than the size given");
    return;
  }
  TprocScope proc(*this, "doDraw");
  log("doDraw aa");
  // The mask colours are unpacked before any pixel is processed.
  fmask->start();
  fmask->target = target;
  const bool usingMask = fmask->maskUsed();
  log("doDraw a");
  platform::TDeviceContext& dc = *out.canvas->Handle();
  if (wid == src.width) {
    seterr("a");
    // Equal widths are copied without scaling, and the height is not stretched: with hei 300 and a
    // source of 200 rows, 200 rows are drawn and the rest is left untouched.
    const int rows = std::min(hei, src.height);  // no more rows than the source holds
    if (usingMask) {
      seterr("a1");
      platform::TBitmap& t = grownTemp2(wid, rows);
      // The source is copied into the work bitmap first so applyMask can treat it in place.
      if (src.bm) platform::BitBlt(t.dc(), 0, 0, wid, rows, &src.bm->dc(), 0, 0, platform::SRCCOPY);
      else
        for (int y = 0; y < rows; ++y) std::memcpy(t.ScanLine(y), src.row(y), size_t(wid) * 3);
      applyMask(out, target, wid, rows);
      return;
    }
    log("doDraw b");
    if (src.bm) {
      platform::BitBlt(dc, target.Left, target.Top, wid, rows, &src.bm->dc(), 0, 0, platform::SRCCOPY);
      return;
    }
    seterr("a2");
    log("doDraw c");
    if (out.hasRows()) {
      // Straight into the target's rows, clipped to the bitmap.
      const int x0 = std::max(0, target.Left), x1 = std::min(out.width(), target.Left + wid);
      for (int y = 0; y < rows && x1 > x0; ++y)
        if (uint8_t* p = out.at(x0, target.Top + y))
          std::memcpy(p, src.row(y) + 3 * size_t(x0 - target.Left), size_t(x1 - x0) * 3);
      return;
    }
    // A buffer cannot be blitted directly, so it is staged in the work bitmap.
    platform::TBitmap& t = grownTemp2(wid, rows);
    for (int y = 0; y < rows; ++y) std::memcpy(t.ScanLine(y), src.row(y), size_t(wid) * 3);
    platform::BitBlt(dc, target.Left, target.Top, wid, rows, &t.dc(), 0, 0, platform::SRCCOPY);
    return;
  }
  seterr("f2a");
  seterr("f2 " + std::to_string(wid) + " " + std::to_string(src.width) + " " + std::to_string(multiplyLimit) + " " +
         (src.bm ? "yes" : "no"));
  // With a limit of 2, a 100-pixel source drawn 300 wide (ratio 3) goes to the bilinear resampler.
  // A source that is not 24-bit is always stretched by the platform.
  if (double(wid) / src.width <= multiplyLimit || !src.is24()) {
    seterr("b");
    std::unique_ptr<platform::TBitmap> staged;
    if (!src.bm) {
      // Buffers are copied into a bitmap of their own for the stretch.
      staged = std::make_unique<platform::TBitmap>();
      stage(*staged, src.buf, src.rowL, src.width, src.height);
    }
    const platform::TBitmap& from = src.bm ? *src.bm : *staged;
    if (usingMask) {
      seterr("b1");
      platform::TBitmap& t = grownTemp2(wid, hei);
      halftone(t.dc(), 0, 0, wid, hei, from, src.width, src.height);
      applyMask(out, target, wid, hei);
    } else {
      seterr("b2");
      halftone(dc, target.Left, target.Top, wid, hei, from, src.width, src.height);
    }
    return;
  }
  seterr("g");
  resample(out, target, src, usingMask);
}

// The work bitmap's wid x hei pixels treated over what lies beneath, into the target bitmap or
// back into the work bitmap and then onto the canvas.
void TbmSmooth::applyMask(Ttarget& out, const platform::TRect& target, int wid, int hei) {
  // Treats the work bitmap's pixels with the mask and writes them into the target's rows, or back
  // into the work bitmap when there are none.
  TmaskBase& mk = *fmask;
  for (int i = 0; i < hei; ++i) {
    uint8_t* row = temp2->ScanLine(i);
    for (int j = 0; j < wid; ++j) {
      uint8_t* p = row + 3 * size_t(j);
      uint8_t* under = out.hasRows() ? out.at(target.Left + j, target.Top + i) : nullptr;
      // With target rows, pixels falling outside the bitmap are skipped.
      if (out.hasRows() && !under) continue;  // outside the target bitmap
      uint8_t b = p[0], g = p[1], r = p[2];
      // The mask is addressed relative to its viewBox, and with no target rows the colour beneath
      // is taken as white.
      mk.ProcessPixel(target.Left + j - mk.viewBox.Left, target.Top + i - mk.viewBox.Top, under ? under[2] : 255,
                      under ? under[1] : 255, under ? under[0] : 255, r, g, b);
      uint8_t* dst = under ? under : p;
      dst[0] = b;
      dst[1] = g;
      dst[2] = r;
    }
  }
  // Without target rows, the treated work bitmap is copied to the canvas in one blit.
  if (!out.hasRows())
    platform::BitBlt(*out.canvas->Handle(), target.Left, target.Top, wid, hei, &temp2->dc(), 0, 0, platform::SRCCOPY);
}

// Bilinear magnification: target (x, y) samples the source at (x / wid x sw, y / hei x sh);
// neighbours outside the source are left out and the weights of the rest renormalised.
void TbmSmooth::resample(Ttarget& out, const platform::TRect& target, const Tsource& src, bool usingMask) {
  const int wid = target.width(), hei = target.height(), sw = src.width, sh = src.height;
  platform::TBitmap& t = grownTemp2(wid, hei);
  seterr("g0");
  // A table of source row pointers is built once so the loop does not call ScanLine for each
  // pixel.
  std::vector<const uint8_t*> rows(static_cast<size_t>(sh));
  for (int y = 0; y < sh; ++y) rows[size_t(y)] = src.row(y);
  struct Tap {
    int col;
    double f;
    bool next;  // the neighbour at col + 1 lies inside
  };
  std::vector<Tap> across(static_cast<size_t>(wid));
  for (int x = 0; x < wid; ++x) {
    const double sx = double(x) / wid * sw;
    const int col = int(sx);
    // With wid 4 and sw 2, x 3 samples at 1.5: column 1 with fraction 0.5. Column 2 lies outside,
    // so next is false.
    across[size_t(x)] = {col, sx - col, col + 1 < sw};
  }
  seterr("g1");
  TmaskBase& mk = *fmask;
  // The colour beneath is only updated where the target pixel can be read, so elsewhere the last
  // colour read stays, starting at white.
  uint8_t underR = 255, underG = 255, underB = 255;  // the colour beneath starts white
  for (int y = 0; y < hei; ++y) {
    const double sy = double(y) / hei * sh;
    const int row = int(sy);
    const double fy = sy - row;
    const bool below = row + 1 < sh;
    const uint8_t* r0 = rows[size_t(row)];
    const uint8_t* r1 = below ? rows[size_t(row) + 1] : r0;
    uint8_t* dst = t.ScanLine(y);
    for (int x = 0; x < wid; ++x, dst += 3) {
      const Tap& a = across[size_t(x)];
      const double w00 = (1 - a.f) * (1 - fy), w10 = a.next ? a.f * (1 - fy) : 0;
      // Weights of neighbours outside the source are 0; at the right edge of the example only w00
      // = 0.5 is left.
      const double w01 = below ? (1 - a.f) * fy : 0, w11 = a.next && below ? a.f * fy : 0;
      const double sum = w00 + w10 + w01 + w11;
      const uint8_t* p00 = r0 + 3 * size_t(a.col);
      const uint8_t* p10 = a.next ? p00 + 3 : p00;
      const uint8_t* p01 = r1 + 3 * size_t(a.col);
      const uint8_t* p11 = a.next ? p01 + 3 : p01;
      uint8_t c[3];
      for (int k = 0; k < 3; ++k) {
        double v = w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k];
        // Dividing by the remaining weight restores full brightness at the edges; in the example,
        // v = 0.5 × p / 0.5 = p.
        if (sum != 1.0) v /= sum;
        // Rounds halves to even and caps at 255 against floating-point excess.
        c[k] = uint8_t(std::min(255, roundEven(v)));
      }
      if (usingMask) {
        if (const uint8_t* u = out.hasRows() ? out.at(target.Left + x, target.Top + y) : nullptr) {
          underB = u[0];
          underG = u[1];
          underR = u[2];
        }
        uint8_t b = c[0], g = c[1], r = c[2];
        mk.ProcessPixel(target.Left + x - mk.viewBox.Left, target.Top + y - mk.viewBox.Top, underR, underG, underB, r,
                        g, b);
        c[0] = b;
        c[1] = g;
        c[2] = r;
      }
      std::memcpy(dst, c, 3);
    }
  }
  seterr("g2");
  // The result always reaches the target through the canvas, even when the colour beneath was read
  // from its rows.
  platform::BitBlt(*out.canvas->Handle(), target.Left, target.Top, wid, hei, &t.dc(), 0, 0, platform::SRCCOPY);
}

void TbmSmooth::Draw(platform::TBitmap& baseBm, const platform::TBitmap& bm, int left, int top) {
  // Without mask settings, the bitmap is drawn with a plain canvas draw.
  if (!fmask->maskUsed()) {
    baseBm.Canvas().Draw(left, top, bm);
    return;
  }
  if (baseBm.PixelFormat() != platform::pf24bit || bm.PixelFormat() != platform::pf24bit) {
    log("Draw: both bitmaps must be 24 bits a pixel");
    return;
  }
  fmask->start();
  for (int y = 0; y < bm.Height(); ++y) {
    const int by = top + y;
    // Rows and columns outside the base bitmap are skipped.
    if (by < 0 || by >= baseBm.Height()) continue;
    const uint8_t* s = bm.ScanLine(y);
    uint8_t* d = baseBm.ScanLine(by);
    for (int x = 0; x < bm.Width(); ++x) {
      const int bx = left + x;
      if (bx < 0 || bx >= baseBm.Width()) continue;
      uint8_t* u = d + 3 * size_t(bx);
      uint8_t b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
      // The mask is addressed in bm's own coordinates, not shifted by left and top.
      fmask->ProcessPixel(x, y, u[2], u[1], u[0], r, g, b);
      u[0] = b;
      u[1] = g;
      u[2] = r;
    }
  }
}

void TbmSmooth::FadeRect(platform::TBitmap& basebm, const platform::TRect& box, int32_t colour, double percent) {
  if (basebm.PixelFormat() != platform::pf24bit) {
    log("FadeRect: the bitmap must be 24 bits a pixel");
    return;
  }
  // percent is the share of the way toward the colour: 0 keeps the pixel and 100 replaces it.
  const double f = percent / 100;
  const int k[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};  // blue, green, red
  // Right and Bottom are inclusive, and the box is clipped to the bitmap.
  for (int y = std::max(0, box.Top); y <= std::min(box.Bottom, basebm.Height() - 1); ++y) {
    uint8_t* row = basebm.ScanLine(y);
    for (int x = std::max(0, box.Left); x <= std::min(box.Right, basebm.Width() - 1); ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = row[3 * size_t(x) + size_t(c)];
        // With value 100, colour part 200 and 25 percent: 100 + 100 × 0.25 = 125. nearbyint rounds
        // halves to even in the default rounding mode.
        v = clampByte(int(std::nearbyint(v + (k[c] - v) * f)));
      }
  }
}
