// The framework's canvas and bitmap on our device context and surfaces.
#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

// Unknown Style values fall through the switch and leave the Solid default. psClear maps to the
// Null pen style, so nothing is stroked. Width and Color pass through unchanged.
TPenDesc TPen::desc() const {
  PenStyle s = PenStyle::Solid;
  switch (Style) {
    case psSolid: s = PenStyle::Solid; break;
    case psDash: s = PenStyle::Dash; break;
    case psDot: s = PenStyle::Dot; break;
    case psDashDot: s = PenStyle::DashDot; break;
    case psDashDotDot: s = PenStyle::DashDotDot; break;
    case psClear: s = PenStyle::Null; break;
    case psInsideFrame: s = PenStyle::InsideFrame; break;
  }
  return makePen(s, Width, Color);
}

// A Style outside the listed cases falls through the switch and gets a solid brush in Color.
TBrushDesc TBrush::desc() const {
  switch (Style) {
    case bsSolid: return solidBrush(Color);
    case bsClear: return clearBrush();
    case bsHorizontal: return hatchBrush(HatchStyle::Horizontal, Color);
    case bsVertical: return hatchBrush(HatchStyle::Vertical, Color);
    case bsFDiagonal: return hatchBrush(HatchStyle::FDiagonal, Color);
    case bsBDiagonal: return hatchBrush(HatchStyle::BDiagonal, Color);
    case bsCross: return hatchBrush(HatchStyle::Cross, Color);
    case bsDiagCross: return hatchBrush(HatchStyle::DiagCross, Color);
  }
  return solidBrush(Color);
}

namespace {
// This maps each framework pen mode to its ROP2 mix mode. A value outside the enum draws as a
// plain copy.
Rop2 rop2Of(TPenMode m) {
  switch (m) {
    case pmBlack: return Rop2::Black;
    case pmWhite: return Rop2::White;
    case pmNop: return Rop2::Nop;
    case pmNot: return Rop2::Not;
    case pmCopy: return Rop2::CopyPen;
    case pmNotCopy: return Rop2::NotCopyPen;
    case pmMergePenNot: return Rop2::MergePenNot;
    case pmMaskPenNot: return Rop2::MaskPenNot;
    case pmMergeNotPen: return Rop2::MergeNotPen;
    case pmMaskNotPen: return Rop2::MaskNotPen;
    case pmMerge: return Rop2::MergePen;
    case pmNotMerge: return Rop2::NotMergePen;
    case pmMask: return Rop2::MaskPen;
    case pmNotMask: return Rop2::NotMaskPen;
    case pmXor: return Rop2::XorPen;
    case pmNotXor: return Rop2::NotXorPen;
  }
  return Rop2::CopyPen;
}
}  // namespace

// ---- TFont ---------------------------------------------------------------------------------------

int MulDiv(int a, int b, int c) {
  // A zero divisor answers -1 rather than dividing. Worked example: MulDiv(-11, 72, 96) gives p =
  // -792, and the signs differ, so q = -((792 + 48) / 96) = -8.
  if (c == 0) return -1;
  // The product is taken in 64 bits, so two large ints cannot overflow before the division.
  int64_t p = int64_t(a) * b;
  int64_t q = (p >= 0) == (c > 0) ? (std::abs(p) + std::abs(int64_t(c)) / 2) / std::abs(int64_t(c))
                                   : -((std::abs(p) + std::abs(int64_t(c)) / 2) / std::abs(int64_t(c)));
  // A quotient past the int range, possible when c is small, is clamped to INT32_MIN or INT32_MAX.
  return int(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

TFont::TFont() {
  flf.faceName = "Tahoma";
  flf.height = -11;  // 8 points at 96 pixels per inch
}

void TFont::setName(std::string n) {
  // An empty name is ignored. The same name keeps the cached handle.
  if (n.empty() || n == flf.faceName) return;
  flf.faceName = std::move(n);
  // Dropping the handle makes the next Handle() call create a font from flf again.
  fhandle.reset();
}

// Worked example: with height -11 at 96 pixels per inch, MulDiv gives -8, so Size() is 8.
int TFont::Size() const { return -MulDiv(flf.height, 72, PixelsPerInch); }

// Worked example: 8 points at 96 pixels per inch gives MulDiv(8, 96, 72) = (768 + 36) / 72 = 11,
// so the height becomes -11.
void TFont::setSize(int points) { setHeight(-MulDiv(points, PixelsPerInch, 72)); }

void TFont::setHeight(int pixels) {
  if (pixels == flf.height) return;
  flf.height = pixels;
  fhandle.reset();
}

// Any weight at or above FW_BOLD reads as bold, so heavier weights report fsBold too.
TFontStyles TFont::Style() const {
  return (flf.weight >= FW_BOLD ? fsBold : 0) | (flf.italic ? fsItalic : 0) | (flf.underline ? fsUnderline : 0) |
         (flf.strikeOut ? fsStrikeOut : 0);
}

void TFont::setStyle(TFontStyles st) {
  // An unchanged style returns early and keeps the handle. Any real change replaces the weight
  // with exactly FW_BOLD or FW_NORMAL, so a custom weight is lost.
  if (st == Style()) return;
  flf.weight = (st & fsBold) ? FW_BOLD : FW_NORMAL;
  flf.italic = (st & fsItalic) != 0;
  flf.underline = (st & fsUnderline) != 0;
  flf.strikeOut = (st & fsStrikeOut) != 0;
  fhandle.reset();
}

void TFont::setHandle(HFONT h) {
  // A null handle is ignored, so the font stays as it was.
  if (!h) return;
  // The whole logical font is taken from the handle, replacing the name, height, style and
  // escapement.
  flf = *h;
  fhandle = std::move(h);
}

// Creation is lazy. fhandle is mutable so this const getter can cache the font it creates.
HFONT TFont::Handle() const {
  if (!fhandle) fhandle = CreateFontIndirect(flf);
  return fhandle;
}

void TFont::Assign(TFont const& o) {
  flf = o.flf;
  // The handle is taken too, so both fonts select the same one until a property changes here.
  fhandle = o.fhandle;
  Color = o.Color;
  PixelsPerInch = o.PixelsPerInch;
}

// ---- TCanvas -------------------------------------------------------------------------------------

TCanvas::TCanvas(TDeviceContext* dc) : fdc(dc) {}

// The font is selected only when the context holds a different one. The text colour is set on
// every call.
void TCanvas::applyFont() {
  if (!fdc) return;
  if (fdc->font() != Font.Handle()) fdc->selectFont(Font.Handle());
  fdc->setTextColor(Font.Color);
}

void TCanvas::TextOut(int x, int y, std::string_view s) {
  if (!fdc) return;
  applyFont();
  fdc->textOut(x, y, s);
  // When the context does not advance the current position itself, the pen is moved to x plus the
  // text's width. For example, a 40-pixel-wide text drawn at (10, 5) leaves the pen at (50, 5).
  if (!(fdc->textAlign() & TA_UPDATECP)) fdc->moveTo(x + fdc->textExtent(s).cx, y);
}

void TCanvas::BeginPath() {
  if (fdc) fdc->beginPath();
}

void TCanvas::EndPath() {
  if (fdc) fdc->endPath();
}

bool TCanvas::StrokePath() {
  if (!fdc) return false;
  // Stroking needs Pen selected and its mix mode set first.
  applyPen();
  return fdc->strokePath();
}

bool TCanvas::FillPath() {
  if (!fdc) return false;
  applyBrush();
  return fdc->fillPath();
}

bool TCanvas::StrokeAndFillPath() {
  if (!fdc) return false;
  applyBoth();
  return fdc->strokeAndFillPath();
}

// This returns false without a context. Otherwise the answer is the context's.
bool TCanvas::FlattenPath() { return fdc && fdc->flattenPath(); }

bool TCanvas::GetPath(std::vector<TPoint>& points, std::vector<uint8_t>& kinds) const {
  // Without a context, both vectors are emptied, so a caller never reads points left over from an
  // earlier call.
  if (!fdc) {
    points.clear();
    kinds.clear();
    return false;
  }
  return fdc->getPath(points, kinds);
}

TSize TCanvas::TextExtent(std::string_view s) {
  if (!fdc) return {};
  applyFont();
  return fdc->textExtent(s);
}

void TCanvas::TextOutPart(int x, int y, std::string_view s, size_t first, size_t end) {
  if (!fdc) return;
  applyFont();
  fdc->textOutPart(x, y, s, first, end);
}

TTextLine TCanvas::TextLine(std::string_view s) {
  if (!fdc) return {};
  applyFont();
  return fdc->textLine(s);
}

void TCanvas::applyPen() {
  // The pen is reselected only when it differs from the one last applied. bind() empties
  // fpenApplied, so the first call on a new context always selects. A pen set on the context
  // directly stays until Pen itself changes.
  if (fpenApplied && *fpenApplied == Pen) return;
  fpenApplied = Pen;
  fdc->setPen(Pen.desc());
  fdc->setROP2(rop2Of(Pen.Mode));
}

void TCanvas::applyBrush() {
  // This is the same caching as applyPen, keyed on Brush.
  if (fbrushApplied && *fbrushApplied == Brush) return;
  fbrushApplied = Brush;
  fdc->setBrush(Brush.desc());
  // The framework's canvas: a solid brush sets an opaque background of its own colour; any other
  // brush draws transparent, so hatches show what lies under them.
  if (Brush.Style == bsSolid) {
    fdc->setBkColor(Brush.Color);
    fdc->setBkMode(BkMode::Opaque);
  } else {
    fdc->setBkMode(BkMode::Transparent);
  }
}

void TCanvas::applyBoth() {
  applyPen();
  applyBrush();
}

void TCanvas::MoveTo(int x, int y) {
  if (fdc) fdc->moveTo(x, y);
}

void TCanvas::LineTo(int x, int y) {
  if (!fdc) return;
  applyBoth();
  fdc->lineTo(x, y);
}

TPoint TCanvas::PenPos() const { return fdc ? fdc->currentPosition() : TPoint{}; }

void TCanvas::Polyline(std::span<TPoint const> pts) {
  if (!fdc) return;
  applyBoth();
  fdc->polyline(pts);
}

void TCanvas::Polygon(std::span<TPoint const> pts) {
  if (!fdc) return;
  applyBoth();
  fdc->polygon(pts);
}

void TCanvas::Rectangle(int l, int t, int r, int b) {
  if (!fdc) return;
  applyBoth();
  fdc->rectangle(l, t, r, b);
}

void TCanvas::Ellipse(int l, int t, int r, int b) {
  if (!fdc) return;
  applyBoth();
  fdc->ellipse(l, t, r, b);
}

void TCanvas::RoundRect(int l, int t, int r, int b, int cw, int ch) {
  if (!fdc) return;
  applyBoth();
  fdc->roundRect(l, t, r, b, cw, ch);
}

void TCanvas::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  if (!fdc) return;
  applyBoth();
  fdc->arc(l, t, r, b, x1, y1, x2, y2);
}

void TCanvas::Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  if (!fdc) return;
  applyBoth();
  fdc->pie(l, t, r, b, x1, y1, x2, y2);
}

void TCanvas::Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
  if (!fdc) return;
  applyBoth();
  fdc->chord(l, t, r, b, x1, y1, x2, y2);
}

// The brush is applied to set the background colour and mode. The fill itself receives
// Brush.desc() explicitly.
void TCanvas::FillRect(TRect const& r) {
  if (!fdc) return;
  applyBrush();
  fdc->fillRect(r, Brush.desc());
}

void TCanvas::FrameRect(TRect const& r) {
  if (!fdc) return;
  applyBrush();
  fdc->frameRect(r, Brush.desc());
}

// Without a context, this answers CLR_INVALID rather than a colour.
TColor TCanvas::Pixels(int x, int y) const { return fdc ? fdc->getPixel(x, y) : CLR_INVALID; }

void TCanvas::SetPixels(int x, int y, TColor c) {
  if (fdc) fdc->setPixel(x, y, c);
}

namespace {
// A one-bit bitmap shows as black and white, whatever the canvas's colours are meanwhile.
class MonoColours {
 public:
  // The colours are changed only for a one-bit bitmap. The setters' return values are kept as the
  // previous colours, and the destructor puts them back when Draw or StretchDraw returns.
  MonoColours(TDeviceContext& dc, TBitmap const& bm) : fdc(dc), fon(bm.Monochrome()) {
    if (!fon) return;
    ftext = fdc.setTextColor(clBlack);
    fbk = fdc.setBkColor(clWhite);
  }
  ~MonoColours() {
    if (!fon) return;
    fdc.setTextColor(ftext);
    fdc.setBkColor(fbk);
  }
  MonoColours(MonoColours const&) = delete;
  MonoColours& operator=(MonoColours const&) = delete;

 private:
  TDeviceContext& fdc;
  bool fon;
  TColor ftext = 0, fbk = 0;
};
}  // namespace

void TCanvas::Draw(int x, int y, TBitmap const& bm) {
  // An empty bitmap draws nothing.
  if (!fdc || bm.Width() == 0 || bm.Height() == 0) return;
  // Brush is selected before the blit, so a CopyMode that uses the brush pattern sees the canvas's
  // Brush.
  applyBrush();
  MonoColours mono(*fdc, bm);
  BitBlt(*fdc, x, y, bm.Width(), bm.Height(), &bm.dc(), 0, 0, CopyMode);
}

void TCanvas::StretchDraw(TRect const& r, TBitmap const& bm) {
  if (!fdc || bm.Width() == 0 || bm.Height() == 0) return;
  applyBrush();
  MonoColours mono(*fdc, bm);
  StretchBlt(*fdc, r.Left, r.Top, r.width(), r.height(), &bm.dc(), 0, 0, bm.Width(), bm.Height(), CopyMode);
}

void TCanvas::CopyRect(TRect const& dest, TCanvas const& source, TRect const& src) {
  if (!fdc || !source.fdc) return;
  applyBrush();
  // The source rectangle is stretched to the destination's size. No monochrome colour setup is
  // done here.
  StretchBlt(*fdc, dest.Left, dest.Top, dest.width(), dest.height(), source.fdc, src.Left, src.Top,
             src.width(), src.height(), CopyMode);
}

TRect TCanvas::ClipRect() const { return fdc ? fdc->clipBox() : TRect{}; }

// ---- TBitmap -------------------------------------------------------------------------------------

namespace {
// pfDevice and pf24bit both count as 24 bits. Switching between them therefore only retags the
// bitmap.
int bitsOf(TPixelFormat f) {
  switch (f) {
    case pf1bit: return 1;
    case pf8bit: return 8;
    case pf32bit: return 32;
    default: return 24;
  }
}
}  // namespace

// The canvas borrows fdc. Members are destroyed in reverse order, so the canvas goes before the
// context it points at.
TBitmap::TBitmap()
    : fsurface(std::make_unique<TSurface>()), fdc(std::make_unique<TDeviceContext>()),
      fcanvas(std::make_unique<TCanvas>(fdc.get())) {}

TBitmap::~TBitmap() = default;

void TBitmap::SetWidth(int w) { SetSize(w, fheight); }
void TBitmap::SetHeight(int h) { SetSize(fwidth, h); }

void TBitmap::SetSize(int w, int h) {
  w = std::max(0, w);
  h = std::max(0, h);
  // A non-empty surface of the same size returns early. An empty surface is always rebuilt.
  if (w == fwidth && h == fheight && !fsurface->empty()) return;
  rebuild(w, h, fformat);
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
  if (f == fformat) return;
  if (bitsOf(f) == bitsOf(fformat)) {
    fformat = f;
    return;
  }
  rebuild(fwidth, fheight, f);
}

void TBitmap::rebuild(int w, int h, TPixelFormat f) {
  auto next = std::make_unique<TSurface>();
  // If the surface of the asked size cannot be made, an empty one is used, and the bitmap becomes
  // 0 by 0.
  if (!next->create(w, h, bitsOf(f))) next->create(0, 0, bitsOf(f));
  // New pixels are white; the old ones that still fit are carried over, converted.
  const bool keep = !fsurface->empty() && fwidth > 0 && fheight > 0 && next->width() > 0 && next->height() > 0;
  // Worked example: a 100×50 bitmap resized to 80×120 keeps an 80×50 corner. Rows 50 to 119 and
  // the columns beyond 80 become white.
  const int keptW = std::min(next->width(), fwidth), keptH = std::min(next->height(), fheight);
  if (keep && bitsOf(f) == 24 && fsurface->bitsPerPixel() == 24) {
    // Same depth: each byte is written once, the kept ones copied and only the rest whitened (a
    // large surface is fresh memory, so every byte written twice is paid twice).
    const size_t kept = size_t(keptW) * 3, stride = size_t(next->stride());
    for (int y = 0; y < next->height(); ++y) {
      uint8_t* row = next->row(y);
      const size_t copied = y < keptH ? kept : 0;
      if (copied > 0) std::memcpy(row, fsurface->row(y), copied);
      std::memset(row + copied, 0xFF, stride - copied);
    }
  } else {
    next->fillBytes(0xFF);
    if (keep) {
      // fdc is still bound to the old surface here, so it serves as the blit's source. The blit
      // must run before fdc is rebound below.
      TDeviceContext to(next.get());
      BitBlt(to, 0, 0, keptW, keptH, fdc.get(), 0, 0, SRCCOPY);
    }
  }
  fsurface = std::move(next);
  fdc->bind(fsurface.get());
  // The size is read back from the surface, so a failed creation leaves fwidth and fheight at 0.
  fwidth = fsurface->width();
  fheight = fsurface->height();
  fformat = f;
}

uint8_t* TBitmap::ScanLine(int y) {
  // Rows outside 0 to fheight - 1, or any row of an empty surface, give nullptr.
  if (fsurface->empty() || y < 0 || y >= fheight) return nullptr;
  return fsurface->row(y);
}

uint8_t const* TBitmap::ScanLine(int y) const {
  if (fsurface->empty() || y < 0 || y >= fheight) return nullptr;
  return fsurface->row(y);
}

}  // namespace platform
