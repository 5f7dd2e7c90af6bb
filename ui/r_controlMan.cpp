// The caption manager and the done badge of the control set.
#include "ui/r_controlMan.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Tblend.h"
#include "core/Tunits.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "platform/x11.h"
#include "ui/r_controlSet.h"
#include "ui/r_edit.h"

using namespace platform;
using namespace controlset;

namespace {
// This colour draws the badge without the black outline; any other colour passed to doDone gets
// one.
constexpr int32_t kDoneGreen = 0x00B400;
constexpr uint32_t kFirstStepMs = 500;  // the badge stands still this long
constexpr uint32_t kStepMs = 50;
// Opacity falls 5 % a step, from 95 % at step 1 to 0 at step 20, and step 21 closes the badge: 500
// ms for step 1, then 19 steps of 50 ms, about 1450 ms in all.
constexpr int kSteps = 20;

// cmGuard is defined after theControlMan, so it is destroyed first, and cm is already null while
// the manager itself is torn down.
TcontrolMan theControlMan;
// Cleared before the manager goes at the end of the run.
struct TcmGuard {
  ~TcmGuard() { cm = nullptr; }
} cmGuard;
}  // namespace

TcontrolMan* cm = &theControlMan;

// ---- TcontrolMan --------------------------------------------------------------------------------

std::string TcontrolMan::unitText(const std::string& caption) {
  // Without a units object every caption is shown exactly as given.
  if (!units) return caption;
  // Only exact, whole matches are replaced: "Area unit" or "area unit:" are drawn as written.
  if (caption == "area unit") return units->shortUnitName(units->AreaUnits);
  if (caption == "area units") return units->LongUnitName(units->AreaUnits);
  if (caption == "linear unit") return units->LinearUnitStr();
  if (caption == "linear units") return units->LongUnitsName(units->LinearUnits);
  if (caption == "paper unit") return units->shortUnitName(units->PaperUnits);
  if (caption == "paper units") return units->LongUnitName(units->PaperUnits);
  return caption;
}

void TcontrolMan::paint(TWinControl* win, TCanvas& canvas) {
  if (!win || !fontman) return;
  // Only Tedit children carry captions, so other controls are skipped; each non-empty caption is
  // drawn by the font manager on the parent's canvas, the right one after unitText.
  for (TWinControl* c : win->Controls()) {
    auto* e = dynamic_cast<Tedit*>(c);
    if (!e) continue;
    if (!e->leftCaption.empty()) fontman->CaptionL(canvas, static_cast<TWinControl const*>(e), e->leftCaption);
    if (!e->rightCaption.empty()) fontman->CaptionR(canvas, static_cast<TWinControl const*>(e), unitText(e->rightCaption));
  }
}

int TcontrolMan::left(TWinControl* control) const {
  auto* e = dynamic_cast<Tedit*>(control);
  // A field without a left caption needs only the gap.
  if (!e || e->leftCaption.empty()) return gp(4);
  // The face is measured under the font manager's own name for it, so widths match what CaptionL
  // draws.
  const std::string face = fontman ? fontman->getFontName(programFace()) : programFace();
  int w = 0;
  if (fontman) {
    w = fontman->TextWidth(face, fontSize(), e->leftCaption);
  } else {
    // Without a font manager, a throwaway 1×1 bitmap's canvas measures the caption in the program
    // face and size.
    TBitmap bm;
    bm.SetSize(1, 1);
    bm.Canvas().Font.setName(face);
    bm.Canvas().Font.setSize(fontSize());
    w = bm.Canvas().TextWidth(e->leftCaption);
  }
  // There is a gap on both sides of the caption: with gp(4) = 4 unscaled and a 40-pixel caption
  // the result is 48.
  return gp(4) + w + gp(4);
}

// ---- the badge ----------------------------------------------------------------------------------

TdoneBadge::TdoneBadge(bool success, int32_t colour) {
  StayOnTop = true;
  ShowInTaskBar = false;
  // Without os, the centre of a 1920×1040 area is used.
  const TRect work = os ? os->workarea() : Rect(0, 0, 1920, 1040);
  const int x = (work.Left + work.Right) / 2, y = (work.Top + work.Bottom) / 2;
  // The badge's top-left corner sits at the centre, so it lies below and to the right of it.
  SetBounds(x, y, kSize, kSize);
  fback.SetSize(kSize, kSize);
  TSurface grabbed;
  // The screen beneath, as it is now; a desktop without a display has none to read.
  if (hasDesktop() && !headless() && x11::grabScreen(BoundsRect(), grabbed) && grabbed.width() == kSize &&
      grabbed.height() == kSize) {
    // The grab is copied pixel by pixel into fback, the background each frame is blended over.
    for (int r = 0; r < kSize; ++r)
      for (int c = 0; c < kSize; ++c) fback.Canvas().SetPixels(c, r, grabbed.pixel(c, r));
  } else {
    // A failed grab, or one of the wrong size, leaves a plain fill of the dialog colour.
    fback.Canvas().Brush.Color = static_cast<TColor>(dlgColour);
    fback.Canvas().FillRect(Rect(0, 0, kSize, kSize));
  }
  compose(success, colour);
  // fframe is only sized here; nextStep draws every frame into it.
  fframe.SetSize(kSize, kSize);
}

TdoneBadge::~TdoneBadge() {
  // The timer lambdas capture this, so a badge destroyed before its fade ends must stop its timer.
  if (ftimer != 0 && hasDesktop()) desktop().killTimer(0, ftimer);
}

void TdoneBadge::compose(bool success, int32_t colour) {
  fbadge.SetSize(kSize, kSize);
  TCanvas& cv = fbadge.Canvas();
  cv.Draw(0, 0, fback);
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = static_cast<TColor>(colour);
  cv.Pen.Color = 0;
  cv.Pen.Width = 1;
  cv.Ellipse(0, 0, kSize, kSize);
  cv.Font.setName(programFace());
  cv.Font.Color = clWhite;
  cv.Font.setStyle(0);
  cv.Font.setSize(fontSizeOf(success ? 17 : 14));
  const std::string english = success ? "DONE" : "FAILED";
  const int p = cv.TextWidth(english);
  fword = os ? os->wd("general", english) : english;
  // The smallest width is 1, which guards the division; with p = 60 and a translation 90 wide the
  // word gets fontSizeOf(Round(10.0)).
  const int w = std::max(cv.TextWidth(fword), 1);
  // A longer translation gets a smaller font.
  fwordSize = fontSizeOf(Round(15.0 * p / w));
  cv.Font.setSize(fwordSize);
  cv.Handle()->setBkMode(BkMode::Transparent);
  const std::string symbol = fromCodePoint(success ? 252 : 251);
  const TRect symbolBox = Rect(35, 17, 105, 105);
  // Word and symbol; fitting the symbol leaves the canvas left-aligned, so the word sets its own
  // centred alignment each time.
  auto drawWordAndSymbol = [&](TCanvas& on) {
    const unsigned was = TfontMan::align(on, 6);
    fontman->TopTextOut(on, 70, 105, fword);
    fontman->drawCharInBox(on, symbol, symbolFace(), symbolBox);
    TfontMan::align(on, was);
  };
  // The lambda calls the font manager, so without one the badge is just the disc over the
  // background.
  if (!fontman) return;
  if (colour != kDoneGreen) outlineUnder(drawWordAndSymbol);
  // The word's size, colour and background mode are set again before the white glyphs go over the
  // darkened ring.
  cv.Font.setSize(fwordSize);
  cv.Font.Color = clWhite;
  cv.Handle()->setBkMode(BkMode::Transparent);
  drawWordAndSymbol(cv);
}

// A black outline round the glyphs so that they stand out on any colour. It lies outside them
// only: their ink grown by a pixel all round goes under them in black, and the glyphs drawn over
// it keep their stems white however thin.
void TdoneBadge::outlineUnder(const std::function<void(TCanvas&)>& drawGlyphs) {
  // This is a mask of white glyphs on black, so each pixel's red channel is its coverage, from 0
  // to 255.
  TBitmap ink;
  ink.SetSize(kSize, kSize);
  TCanvas& ic = ink.Canvas();
  ic.Brush.Style = bsSolid;
  ic.Brush.Color = clBlack;
  ic.FillRect(Rect(0, 0, kSize, kSize));
  ic.Font.setName(programFace());
  ic.Font.setStyle(0);
  ic.Font.setSize(fwordSize);
  ic.Font.Color = clWhite;
  ic.Handle()->setBkMode(BkMode::Transparent);
  drawGlyphs(ic);
  std::vector<uint8_t> cover(static_cast<size_t>(kSize) * kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) cover[static_cast<size_t>(y) * kSize + x] = GetRValue(ic.Pixels(x, y));
  TCanvas& cv = fbadge.Canvas();
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // a is the strongest coverage in the 3×3 block around the pixel: the ink grown by one pixel.
      int a = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < kSize && v < kSize) a = std::max<int>(a, cover[static_cast<size_t>(v) * kSize + u]);
        }
      if (a == 0) continue;
      const TColor c = cv.Pixels(x, y);
      // Each channel darkens by the coverage: a = 255 gives black, and a = 128 turns a channel of
      // 200 into 200 * 127 / 255 = 99.
      const auto keep = [&](int channel) { return static_cast<uint8_t>(channel * (255 - a) / 255); };
      cv.SetPixels(x, y, RGB(keep(GetRValue(c)), keep(GetGValue(c)), keep(GetBValue(c))));
    }
}

void TdoneBadge::CreateParams(TCreateParams& p) {
  TForm::CreateParams(p);
  // Round with a window manager too: none frames it, and it takes no focus.
  p.style |= WS_EX_NOACTIVATE;
}

// Painting only copies the frame that nextStep composed last.
void TdoneBadge::Paint() { Canvas().Draw(0, 0, fframe); }

void TdoneBadge::finish() {
  // Setting ffinished ends the loop in run, and it keeps WM_CANCELMODE from finishing twice.
  ffinished = true;
  if (ftimer != 0) desktop().killTimer(0, ftimer);
  ftimer = 0;
  Hide();  // the windows below simply show again
}

LRESULT TdoneBadge::WndProc(TMsg& m) {
  if (m.message == WM_CANCELMODE && !ffinished) {
    finish();
    return 0;
  }
  return TForm::WndProc(m);
}

void TdoneBadge::nextStep() {
  ++fstep;
  if (fstep > kSteps) {
    finish();
    return;
  }
  fframe.Canvas().Draw(0, 0, fback);
  // The badge is weighted 95 at step 1, 50 at step 10 and 0 at step 20; without a blend object
  // each frame is the bare background.
  if (os && os->blend) os->blend->PercentBlend(fframe.Canvas(), fbadge, 0, 0, 100 - 5 * fstep);
  Invalidate();
  // Only step 1 arms the 500 ms still timer. When it fires, it swaps itself for the 50 ms timer
  // and takes step 2 at once; every later step comes from that timer.
  if (fstep == 1) {
    if (ftimer != 0) desktop().killTimer(0, ftimer);
    ftimer = desktop().setTimer(kFirstStepMs, [this] {
      desktop().killTimer(0, ftimer);
      ftimer = desktop().setTimer(kStepMs, [this] { nextStep(); });
      nextStep();
    });
  }
}

void TdoneBadge::run() {
  // Round: only the disc is the window's.
  std::vector<TRect> spans;
  // The disc is cut into one span per row; at the top row (y = 0, r = 70) half is about 8.35, so
  // the span runs from 62 up to 78.
  const double r = kSize / 2.0;
  for (int y = 0; y < kSize; ++y) {
    const double dy = y + 0.5 - r;
    const double half = std::sqrt(std::max(0.0, r * r - dy * dy));
    const int x0 = static_cast<int>(std::ceil(r - half - 0.5)), x1 = static_cast<int>(std::floor(r + half - 0.5)) + 1;
    if (x1 > x0) spans.push_back(Rect(x0, y, x1, y + 1));
  }
  (void)Handle();
  if (const unsigned long id = desktop().backend().nativeId(Handle())) x11::shapeWindow(id, spans);
  // Step 1 composes the first frame before the window shows, so it never appears blank.
  nextStep();
  Show();
  BringToFront();
  // The badge runs its own event loop until the fade ends or the desktop shuts down, idling when
  // no event waits.
  while (!ffinished && !desktop().terminated())
    if (!desktop().processOne()) desktop().idle();
}

void doDone(bool success, int32_t colour) {
  // The badge lives on the stack; run blocks, so the destructor runs only after the fade.
  TdoneBadge b(success, colour);
  b.run();
}

void done() { doDone(true, kDoneGreen); }
