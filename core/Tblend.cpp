// Tblend: the blending core with its column strips, the percent blends and the tints.
// Masks are one-bit bitmaps; a one-bit source copied into colour shows its 0 bits in the
// target's text colour and its 1 bits in the target's background colour, so every mask
// operation first sets those to black and white.
#include "core/Tblend.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/os_drawing.h"

using platform::TBitmap;
using platform::TCanvas;
using platform::TDeviceContext;
using platform::TRect;

namespace {
constexpr platform::TRop kDestAndNotSource = 0x00220326;
constexpr platform::TRop kSourceWhereBlack = 0xCCAA0029;  // destination where the mask is white
constexpr platform::TRop kSourceWhereWhite = 0xAACC0020;  // destination where the mask is black

// Replaces any earlier bitmap with an empty one of the format.
void makeBitmap(std::unique_ptr<TBitmap>& bm, platform::TPixelFormat format) {
  bm = std::make_unique<TBitmap>();
  bm->SetPixelFormat(format);
}

// Text black, background white, so that a one-bit source copies as black and white; the previous
// colours are put back when the scope ends.
class MonoColours {
 public:
  explicit MonoColours(TDeviceContext& dc)
      : fdc(dc), ftext(dc.setTextColor(platform::clBlack)), fbk(dc.setBkColor(platform::clWhite)) {}
  ~MonoColours() {
    fdc.setTextColor(ftext);
    fdc.setBkColor(fbk);
  }
  MonoColours(MonoColours const&) = delete;
  MonoColours& operator=(MonoColours const&) = delete;

 private:
  TDeviceContext& fdc;
  platform::TColor ftext, fbk;
};
}  // namespace

Tblend::Tblend()
    : alphaBlendEntry([](TDeviceContext& t, int x, int y, int w, int h, TDeviceContext const& s, int sx, int sy, int sw,
                         int sh, platform::TBlendFunction bf) { return platform::AlphaBlend(t, x, y, w, h, s, sx, sy, sw, sh, bf); }) {
  makeBitmap(tiny, platform::pf24bit);  // its pixels are made at the first tint that needs them
  makeBitmap(temp, platform::pf24bit);
  makeBitmap(tempGray, platform::pf8bit);
  makeBitmap(tempmask, platform::pf1bit);
}

Tblend::~Tblend() = default;

uint8_t Tblend::opacityOf(double percent) {
  double p = std::fabs(percent);
  // `!(p <= 100)` catches both NaN, which gives 0, and anything over 100, which gives 100. A
  // negative percent counts as its size. 50 gives 127.5, which rounds to even as 128; -40 gives
  // 102.
  if (!(p <= 100)) p = std::isnan(percent) ? 0 : 100;
  return static_cast<uint8_t>(std::nearbyint(p * 255 / 100));
}

void Tblend::grow(TBitmap& bm, int width, int height) {
  // Never shrinks, so temporaries keep their largest size and only the top-left w×h is used.
  if (bm.Width() < width || bm.Height() < height) bm.SetSize(std::max(bm.Width(), width), std::max(bm.Height(), height));
}

// ---- the blending core --------------------------------------------------------------------------

bool Tblend::AlphaBlend(TDeviceContext& tdc, int tleft, int ttop, int twidth, int theight, TDeviceContext const& sdc,
                        int sleft, int stop, int swidth, int sheight, platform::TBlendFunction bf) {
  if (!alphaBlendEntry) return false;
  // A zero width draws nothing and succeeds; a negative width or a height of zero or less fails.
  if (twidth == 0) return true;
  if (theight <= 0 || twidth < 0) return false;  // no strip can be cut from it
  // At least one column per strip, so that a very tall copy still advances.
  const int n = int(std::min<int64_t>(twidth, std::max<int64_t>(1, int64_t(maxsize) / theight)));
  const double f = double(swidth) / twidth;
  bool ok = true;
  // The loop stops at the first strip that fails and returns false.
  for (int o = 0; ok && o < twidth;) {
    const int m = std::min(n, twidth - o);
    // Source columns come from truncated scaled offsets, so adjacent strips share their borders.
    // With twidth 10, swidth 15 and n 4, the strips read source columns 0–6, 6–12 and 12–15.
    const int s0 = int(std::trunc(o * f)), s1 = int(std::trunc((o + m) * f));
    ok = alphaBlendEntry(tdc, tleft + o, ttop, m, theight, sdc, sleft + s0, stop, s1 - s0, sheight, bf);
    o += m;
  }
  return ok;
}

bool Tblend::PercentBlend(TDeviceContext& tdc, int tLeft, int tTop, int twidth, int theight, TDeviceContext const& sdc,
                          int sleft, int sTop, int swidth, int sheight, double percent) {
  // One constant opacity for every pixel.
  const platform::TBlendFunction bf{platform::AC_SRC_OVER, 0, opacityOf(percent), 0};
  return AlphaBlend(tdc, tLeft, tTop, twidth, theight, sdc, sleft, sTop, swidth, sheight, bf);
}

bool Tblend::Blend32(TDeviceContext& tdc, int tLeft, int tTop, int twidth, int theight, TDeviceContext const& sdc,
                     int sleft, int sTop, int swidth, int sheight) {
  // Full constant opacity, with the source's own per-pixel alpha.
  const platform::TBlendFunction bf{platform::AC_SRC_OVER, 0, 255, platform::AC_SRC_ALPHA};
  return AlphaBlend(tdc, tLeft, tTop, twidth, theight, sdc, sleft, sTop, swidth, sheight, bf);
}

bool Tblend::PercentBlend(TCanvas& target, TCanvas const& source, int width, int height, double percent) {
  return PercentBlend(target, source, TRect{0, 0, width, height}, percent);
}

bool Tblend::PercentBlend(TCanvas& target, TCanvas const& source, TRect box, double percent) {
  if (!target.Handle() || !source.Handle()) return false;
  // The same box is used in both canvases.
  return PercentBlend(*target.Handle(), box.Left, box.Top, box.width(), box.height(), *source.Handle(), box.Left,
                      box.Top, box.width(), box.height(), percent);
}

bool Tblend::PercentBlend(TCanvas& target, TBitmap const& source, int x, int y, double percent) {
  return PercentBlend(target, source, x, y, source.Width(), source.Height(), percent);
}

bool Tblend::PercentBlend(TCanvas& target, TBitmap const& source, int x, int y, int width, int height, double percent) {
  if (!target.Handle()) return false;
  // The source is read from its own (0, 0), so width and height may cut a part of it.
  return PercentBlend(*target.Handle(), x, y, width, height, source.dc(), 0, 0, width, height, percent);
}

void Tblend::PercentBlend(TCanvas& target, TBitmap const& source, int x, int y, double percent, TBitmap const* mask,
                          bool invertMask) {
  PercentBlend(target, source.Canvas(), TRect{x, y, x + source.Width(), y + source.Height()}, percent, mask,
               invertMask);
}

void Tblend::PercentBlend(TCanvas& target, TCanvas const& source, TRect box, double percent, int maskOffsetX,
                          int maskOffsetY, TBitmap const* mask, bool invertMask, bool grayscale) {
  TDeviceContext* tdc = target.Handle();
  TDeviceContext const* sdc = source.Handle();
  const int w = box.width(), h = box.height();
  // A missing handle or an empty box does nothing.
  if (!tdc || !sdc || w <= 0 || h <= 0) return;
  if (!mask) {
    if (grayscale) {
      // The source through the grey palette, from its (0, 0), then blended at percent.
      grow(*tempGray, w, h);
      tempGray->surface().setPalette(graypalette());
      // The grey path reads the source from (0, 0), while the plain path below reads it at the
      // box's own position. Copying into the paletted 8-bit bitmap turns the pixels grey.
      platform::BitBlt(tempGray->dc(), 0, 0, w, h, sdc, 0, 0, platform::SRCCOPY);
      PercentBlend(*tdc, box.Left, box.Top, w, h, tempGray->dc(), 0, 0, w, h, percent);
      return;
    }
    PercentBlend(*tdc, box.Left, box.Top, w, h, *sdc, box.Left, box.Top, w, h, percent);
    return;
  }
  grow(*temp, w, h);
  TDeviceContext& work = temp->dc();
  // Below 100, `work` is the target blended with the source. At 100 or more it is the source
  // alone. The source is read at the mask offsets.
  if (percent < 100) {
    platform::BitBlt(work, 0, 0, w, h, tdc, box.Left, box.Top, platform::SRCCOPY);
    PercentBlend(work, 0, 0, w, h, *sdc, maskOffsetX, maskOffsetY, w, h, percent);
  } else {
    platform::BitBlt(work, 0, 0, w, h, sdc, maskOffsetX, maskOffsetY, platform::SRCCOPY);
  }
  if (grayscale) {
    grow(*tempGray, w, h);
    tempGray->surface().setPalette(graypalette());
    // Copied into the grey bitmap and back, so `work` stays 24-bit but grey.
    platform::BitBlt(tempGray->dc(), 0, 0, w, h, &work, 0, 0, platform::SRCCOPY);
    platform::BitBlt(work, 0, 0, w, h, &tempGray->dc(), 0, 0, platform::SRCCOPY);
  }
  // Both contexts must have black text and a white background before the mono mask is copied into
  // them (see the file header). They are restored only when the function returns, after the final
  // OR.
  MonoColours keepWork(work), keepTarget(*tdc);
  TDeviceContext const* m = &mask->dc();
  // Without inversion, AND keeps `work` where the mask is white and blackens it elsewhere;
  // kDestAndNotSource blackens the target where the mask is white. The OR then shows `work` there
  // and the target elsewhere. Inversion swaps the two roles.
  if (!invertMask) {
    platform::BitBlt(work, 0, 0, w, h, m, maskOffsetX, maskOffsetY, platform::SRCAND);
    platform::BitBlt(*tdc, box.Left, box.Top, w, h, m, maskOffsetX, maskOffsetY, kDestAndNotSource);
  } else {
    platform::BitBlt(*tdc, box.Left, box.Top, w, h, m, maskOffsetX, maskOffsetY, platform::SRCAND);
    platform::BitBlt(work, 0, 0, w, h, m, maskOffsetX, maskOffsetY, kDestAndNotSource);
  }
  platform::BitBlt(*tdc, box.Left, box.Top, w, h, &work, 0, 0, platform::SRCPAINT);
}

void Tblend::PercentBlend(TCanvas& target, int width, int height, int percent,
                          std::function<void(TCanvas&)> const& onDraw) {
  if (!target.Handle() || width <= 0 || height <= 0) return;
  // Sized exactly, not grown, so the onDraw callback sees a canvas of the target's size.
  temp->SetSize(width, height);
  platform::BitBlt(temp->dc(), 0, 0, width, height, target.Handle(), 0, 0, platform::SRCCOPY);
  if (onDraw) onDraw(temp->Canvas());
  // The callback's drawing shows at `percent` over the untouched target.
  PercentBlend(*target.Handle(), 0, 0, width, height, temp->dc(), 0, 0, width, height, percent);
}

// ---- tints --------------------------------------------------------------------------------------

void Tblend::greyTint(TCanvas& canvas, TRect box, int percent) {
  // Exactly the box: its right column and bottom row stay as they are.
  for (int y = box.Top; y < box.Bottom; ++y)
    for (int x = box.Left; x < box.Right; ++x) {
      const platform::TColor c = canvas.Pixels(x, y);
      if (c == platform::CLR_INVALID) continue;
      int grey = (platform::GetRValue(c) + platform::GetGValue(c) + platform::GetBValue(c)) / 3;
      // Each pixel is moved towards white by `percent` of its gap: (90,120,150) gives grey 120,
      // and 50% adds round(67.5)=68, giving 188. A negative percent darkens, and the clamp keeps
      // the result within 0–255.
      if (grey < 255) grey += int(std::nearbyint(percent * (255.0 - grey) / 100));
      grey = std::clamp(grey, 0, 255);
      canvas.SetPixels(x, y, platform::RGB(uint8_t(grey), uint8_t(grey), uint8_t(grey)));
    }
}

void Tblend::Tint(TCanvas& canvas, TRect box, int32_t colour, int percent) {
  box = box.normalized();
  if (box.width() < 1 || box.height() < 1 || !canvas.Handle()) return;
  // A negative colour means a grey tint, not a colour.
  if (colour < 0) {
    greyTint(canvas, box, percent);
    return;
  }
  // Set only by the polygon Tint while it runs; its bitmap then replaces the plain colour as the
  // source.
  if (customBM) {
    PercentBlend(*canvas.Handle(), box.Left, box.Top, box.width(), box.height(), customBM->dc(), 0, 0, box.width(),
                 box.height(), percent);
    return;
  }
  // One solid bitmap of 200×200 is made on first use, refilled on each call and stretched over the
  // box by AlphaBlend.
  if (tiny->Width() == 0) tiny->SetSize(200, 200);
  tiny->Canvas().Brush.Color = platform::TColor(colour);
  tiny->Canvas().Brush.Style = platform::bsSolid;
  tiny->Canvas().FillRect({0, 0, tiny->Width(), tiny->Height()});
  PercentBlend(*canvas.Handle(), box.Left, box.Top, box.width(), box.height(), tiny->dc(), 0, 0, tiny->Width(),
               tiny->Height(), percent);
}

void Tblend::maskedTint(TCanvas& canvas, TRect box, int32_t colour, int percent, TBitmap const& mask, int maskx,
                        int masky, platform::TRop rop) {
  const int w = box.width(), h = box.height();
  if (w <= 0 || h <= 0 || !canvas.Handle()) return;
  grow(*temp, w, h);
  // At full strength with a real colour, a plain fill gives the result without blending.
  if (percent == 100 && colour >= 0) {
    temp->Canvas().Brush.Color = platform::TColor(colour);
    temp->Canvas().Brush.Style = platform::bsSolid;
    temp->Canvas().FillRect({0, 0, w, h});
  } else {
    platform::BitBlt(temp->dc(), 0, 0, w, h, canvas.Handle(), box.Left, box.Top, platform::SRCCOPY);
    Tint(temp->Canvas(), TRect{0, 0, w, h}, colour, percent);
  }
  // `temp` holds the tinted pixels at (0, 0), and the raster operation picks them or the canvas
  // pixel by the mask at (maskx, masky).
  platform::MaskBlt(*canvas.Handle(), box.Left, box.Top, w, h, &temp->dc(), 0, 0, &mask.surface(), maskx, masky, rop);
}

void Tblend::Tint(TCanvas& canvas, int width, int height, int32_t colour, int percent, TBitmap const& mask,
                  bool invertmask) {
  // The percent is capped at 100 and the mask is read from its (0, 0). Here invertmask selects
  // kSourceWhereBlack, while the overload below selects kSourceWhereWhite for it.
  maskedTint(canvas, TRect{0, 0, width, height}, colour, std::min(percent, 100), mask, 0, 0,
             invertmask ? kSourceWhereBlack : kSourceWhereWhite);
}

void Tblend::Tint(TCanvas& canvas, TRect box, int32_t colour, int percent, TBitmap const* mask, bool invertmask,
                  TRect const* maskBox) {
  if (!mask) {
    Tint(canvas, box, colour, percent);
    return;
  }
  // The mask's origin is the top-left of maskBox when given, else the top-left of the box, so the
  // mask shares the canvas's coordinates.
  const TRect& from = maskBox ? *maskBox : box;
  maskedTint(canvas, box, colour, percent, *mask, from.Left, from.Top,
             invertmask ? kSourceWhereWhite : kSourceWhereBlack);
}

void Tblend::Tint(TCanvas& canvas, TRect box, std::span<const platform::TPoint> a, std::span<const int> polys,
                  int32_t colour, int percent) {
  Tint(canvas, box, a, polys, colour, colour, 0, false, percent);
}

void Tblend::polygonMask(int width, int height, std::span<const platform::TPoint> a, std::span<const int> polys) {
  // Negative sizes become an empty mask. The mask is white, with the polygons filled black and no
  // outline.
  tempmask->SetSize(std::max(width, 0), std::max(height, 0));
  TDeviceContext& m = tempmask->dc();
  m.resetClip();
  m.fillRect({0, 0, width, height}, platform::solidBrush(platform::clWhite));
  m.setPen(platform::makePen(platform::PenStyle::Null, 1, 0));
  m.setBrush(platform::solidBrush(platform::clBlack));
  if (polys.size() > 1) m.polyPolygon(a, polys);
  else m.polygon(a);
}

void Tblend::Tint(TCanvas& canvas, TRect box, std::span<const platform::TPoint> a, std::span<const int> polys,
                  int32_t colour, int32_t edgecolour, int edgewidth, bool graded, int percent) {
  if (a.size() < 4 || polys.empty() || !canvas.Handle()) return;
  // Only whole rings that the points hold.
  std::vector<int> rings;
  size_t total = 0;
  for (int n : polys) {
    // Rings are kept until the first that is negative or runs past the points. With polys {4,4,5}
    // and 10 points, the rings are {4,4} and 8 points are used.
    if (n < 0 || total + size_t(n) > a.size()) break;
    rings.push_back(n);
    total += size_t(n);
  }
  if (total == 0) return;
  const auto pts = a.first(total);
  TRect ibox{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
  for (auto const& p : pts) {
    ibox.Left = std::min(ibox.Left, p.X);
    ibox.Top = std::min(ibox.Top, p.Y);
    ibox.Right = std::max(ibox.Right, p.X);
    ibox.Bottom = std::max(ibox.Bottom, p.Y);
  }
  ibox.intersect(box);
  if (ibox.isEmpty()) return;
  // The mask reaches from the canvas origin to the box's far corner, so its pixels line up with
  // canvas pixels and the Tint calls below can read it at ibox's own corner.
  polygonMask(box.Right, box.Bottom, pts, rings);
  // Pens are drawn 2×edgewidth wide and centred on the ring, and the mask keeps only the inside
  // half. An odd width loses one: 5 becomes a pen of 4.
  edgewidth /= 2;
  if (colour == edgecolour || edgewidth < 1) {
    Tint(canvas, ibox, colour, percent, tempmask.get(), false);
    return;
  }
  if (!polybm) makeBitmap(polybm, platform::pf24bit);
  polybm->SetSize(ibox.width(), ibox.height());
  TDeviceContext& pdc = polybm->dc();
  pdc.fillRect({0, 0, ibox.width(), ibox.height()}, platform::solidBrush(platform::TColor(colour)));
  // Shifting the origin draws canvas-coordinate points into polybm, whose (0, 0) is ibox's corner.
  const platform::TPoint oldOrg = pdc.setWindowOrg({ibox.Left, ibox.Top});
  auto strokeRings = [&](int width, int32_t c) {
    pdc.setPen(platform::makePen(platform::PenStyle::Solid, width, platform::TColor(c)));
    if (rings.size() > 1) {
      size_t at = 0;
      for (int n : rings) {
        pdc.polyline(pts.subspan(at, size_t(n)));
        at += size_t(n);
      }
    } else {
      pdc.polyline(pts);
    }
  };
  // The widest pen goes first and narrower ones over it, each faded by (w-1)/edgewidth×100; with
  // edgewidth 3 the amounts are 66.7, 33.3 and 0.
  if (graded)
    for (int w = edgewidth; w >= 1; --w)
      strokeRings(2 * w, TosDrawing::FadeColour(edgecolour, colour, double(w - 1) / edgewidth * 100));
  else
    strokeRings(2 * edgewidth, edgecolour);
  pdc.setWindowOrg(oldOrg);
  // Percent 100 is passed as 101 so that maskedTint skips its solid fill and blends through Tint,
  // where customBM supplies polybm; opacityOf treats 101 as full.
  customBM = polybm.get();
  Tint(canvas, ibox, colour, percent == 100 ? 101 : percent, tempmask.get(), false);
  customBM = nullptr;
}

void Tblend::MonoAsColour(TCanvas& canvas, TRect box, int32_t colour, TBitmap const& mono) {
  TDeviceContext* dc = canvas.Handle();
  if (!dc) return;
  canvas.Brush.Color = platform::TColor(colour);
  canvas.Brush.Style = platform::bsSolid;
  const platform::TBrushDesc old = dc->setBrush(platform::solidBrush(platform::TColor(colour)));
  // Brush and source are set on both the canvas and its context. There is no source bitmap, and
  // the mono bitmap is read at the box's own position as the mask; the old brush is restored
  // afterwards.
  platform::MaskBlt(*dc, box.Left, box.Top, box.width(), box.height(), nullptr, 0, 0, &mono.surface(), box.Left, box.Top, 0xF0AA0029);
  dc->setBrush(old);
}
