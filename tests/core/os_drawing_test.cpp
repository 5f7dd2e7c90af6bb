// Colour fades, the bilinear sample, pixel writes, hatches, fills and marks, checked on small
// off-screen bitmaps at known pixels.
#include "core/os_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/r_Font.h"
#include "core/r_base.h"
#include "tests/support/bitmaps.h"

using platform::TBitmap;
using platform::TColor;
using platform::TRect;

namespace {
using testenv::at;
using testenv::make;
}  // namespace

TEST(TosDrawing, FadeColourClampsPercentAndRoundsHalvesToEven) {
  // Colours are 0x00BBGGRR. Taking "per channel" at 25 %: red 0xFF → 0 gives 255 × 0.75 = 191.25 →
  // 0xBF, and blue 0 → 0xFF gives 63.75 → 0x40, so the result is 0x4000BF. A target of -1 returns
  // -1, and the bytes above the low three are ignored.
  struct Case { const char* id; int32_t colour, target; double percent; int32_t want; } cases[] = {
      {"half way", 0x000000, 0xFFFFFF, 50, 0x808080},  // 127.5 → 128
      {"beyond 100", 0x000000, 0xFFFFFF, 150, 0xFFFFFF},
      {"below 0", 0x123456, 0xFFFFFF, -5, 0x123456},
      {"no target", 0x123456, -1, 50, -1},
      {"per channel", 0x0000FF, 0xFF0000, 25, 0x4000BF},
      {"high byte dropped", 0x7F000000 | 0x10, 0x10, 0, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(TosDrawing::FadeColour(c.colour, c.target, c.percent), c.want);
  }
  uint8_t r = 0, g = 0, b = 0;
  // The byte-output overload gives the same fade split into channels: red is the low byte of
  // 0x0000FF, so it fades to 0xBF.
  TosDrawing::FadeColour(0x0000FF, 0xFF0000, 25, r, g, b);
  EXPECT_EQ(r, 0xBF);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0x40);
  EXPECT_EQ(TosDrawing::fadeByte(0, 255, 50), 128);
  // fadeByte caps the percent at 100, so 300 % lands exactly on the target in either direction.
  EXPECT_EQ(TosDrawing::fadeByte(200, 255, 300), 255);
  EXPECT_EQ(TosDrawing::fadeByte(200, 0, 300), 0);
}

TEST(TosDrawing, LevelColourFadesFromTheLightPartner) {
  Tos t;
  // Level 0 is plain white, the light partner.
  EXPECT_EQ(t.levelcolour(0), 0xFFFFFF);
  // Level 33.3 maps to a 99.9 % fade from white toward 0xC40000, and level 40 is already the full
  // partner colour.
  EXPECT_EQ(t.levelcolour(33.3), TosDrawing::FadeColour(0xFFFFFF, 0xC40000, 99.9));
  EXPECT_EQ(t.levelcolour(40), 0xC40000);
}

TEST(TosDrawing, SmoothenColourSamplesBilinearlyAndWraps) {
  TBitmap bm;
  make(bm, 4, 4);
  bm.Canvas().SetPixels(2, 3, 0x102030);
  bm.Canvas().SetPixels(3, 1, 0x0000FF);  // last column
  bm.Canvas().SetPixels(0, 1, 0xFF0000);  // column 0
  // An integer coordinate samples its pixel exactly.
  EXPECT_EQ(TosDrawing::SmoothenColour(&bm, 2.0, 3.0, false), 0x102030);
  // Half way past the last column: with wrapping it meets column 0, without it itself.
  EXPECT_EQ(TosDrawing::SmoothenColour(&bm, 3.5, 1.0, true), 0x800080);
  EXPECT_EQ(TosDrawing::SmoothenColour(&bm, 3.5, 1.0, false), 0x0000FF);
  // Points outside [0, 4) on either axis return white even with wrapping, and so does a null
  // bitmap.
  for (auto [x, y] : {std::pair{-0.1, 1.0}, {4.0, 1.0}, {1.0, 4.0}, {1.0, -1.0}})
    EXPECT_EQ(TosDrawing::SmoothenColour(&bm, x, y, true), 0xFFFFFF);
  EXPECT_EQ(TosDrawing::SmoothenColour(nullptr, 1, 1, true), 0xFFFFFF);
}

TEST(TosDrawing, SetPixel24WritesBlendsAndIgnoresOutside) {
  TBitmap bm;
  make(bm, 3, 2);
  // Without a percent the colour is written in full.
  TosDrawing::setPixel24(bm, 0, 0, 10, 20, 30);
  EXPECT_EQ(at(bm, 0, 0), platform::RGB(10, 20, 30));
  // The last argument is the opacity: 100 replaces the pixel, 0 leaves it white, and 50 mixes
  // black into white to give 0x808080.
  TosDrawing::setPixel24(bm, 1, 0, 0, 0, 0, 100);
  EXPECT_EQ(at(bm, 1, 0), 0u);
  TosDrawing::setPixel24(bm, 2, 0, 0, 0, 0, 0);
  EXPECT_EQ(at(bm, 2, 0), 0xFFFFFFu);
  TosDrawing::setPixel24(bm, 2, 1, 0, 0, 0, 50);
  EXPECT_EQ(at(bm, 2, 1), 0x808080u);
  // The raw form: bottom-up rows of the bitmap's own memory.
  TosDrawing::setPixel24(bm, bm.surface().bits(), bm.surface().stride(), 0, 1, 255, 0, 0, 100);
  EXPECT_EQ(at(bm, 0, 1), 0x0000FFu);
  // Out-of-range coordinates in both the canvas and the raw form are ignored. The pixel set
  // earlier at (2, 0) stays white.
  for (auto [x, y] : {std::pair{3, 0}, {-1, 0}, {0, 2}}) {
    TosDrawing::setPixel24(bm, x, y, 1, 2, 3);
    TosDrawing::setPixel24(bm, bm.surface().bits(), bm.surface().stride(), x, y, 1, 2, 3, 100);
  }
  EXPECT_EQ(at(bm, 2, 0), 0xFFFFFFu);
}

TEST(TosDrawing, PensCarryTheirPatterns) {
  auto dotted = TosDrawing::dottedpen(0x112233);
  EXPECT_EQ(dotted.style, platform::PenStyle::Alternate);
  EXPECT_EQ(dotted.type, platform::PenType::Cosmetic);
  auto dashDot = TosDrawing::dashDotPen(0, 3, 6, 1, 2);
  // With a dash of 6 and a dot of 1, each is followed by the gap of 2, giving the pattern dash,
  // gap, dot, gap.
  EXPECT_EQ(dashDot.dashes, (std::vector<int>{6, 2, 1, 2}));
  EXPECT_EQ(dashDot.cap, platform::PenEndCap::Flat);
  // The sparse dotted pen is 1 pixel on and 5 off.
  EXPECT_EQ(TosDrawing::dottedpensparse(0, 5).dashes, (std::vector<int>{1, 5}));
  EXPECT_EQ(TosDrawing::solidpen(0, 4).cap, platform::PenEndCap::Round);
  EXPECT_EQ(TosDrawing::solidpenSquare(0, 4).cap, platform::PenEndCap::Flat);
}

TEST(TosDrawing, DrawHatchAlignsLinesToMultiplesOfTheStep) {
  TBitmap bm;
  make(bm, 40, 20);
  // Style 5 draws vertical lines only at x multiples of 10 inside [3, 35). That puts lines at 10,
  // 20 and 30, not at 3.
  TosDrawing::drawHatch(bm.Canvas(), {3, 0, 35, 20}, 5, 10);
  std::string row;
  for (int x = 0; x < 40; ++x) row += at(bm, x, 5) == 0 ? '|' : '.';
  EXPECT_EQ(row, "..........|.........|.........|.........");
  // Diagonals step round(√2 × 10) = 14: the first line starts at 14 × ((3 − 20) div 14 + 1) = 0.
  make(bm, 40, 20);
  TosDrawing::drawHatch(bm.Canvas(), {3, 0, 35, 20}, 2, 10);
  EXPECT_EQ(at(bm, 0, 0), 0u);
  EXPECT_EQ(at(bm, 14, 0), 0u);
  EXPECT_EQ(at(bm, 24, 10), 0u);
  // x = 7 lies between the diagonals through 0 and 14, so it stays white.
  EXPECT_EQ(at(bm, 7, 0), 0xFFFFFFu);
  make(bm, 40, 20);
  // Style 9, and style 5 with a step of 0, both leave row 5 untouched.
  TosDrawing::drawHatch(bm.Canvas(), {3, 0, 35, 20}, 9, 10);
  TosDrawing::drawHatch(bm.Canvas(), {3, 0, 35, 20}, 5, 0);
  for (int x = 0; x < 40; ++x) EXPECT_EQ(at(bm, x, 5), 0xFFFFFFu);
}

TEST(TosDrawing, NullFillHatchesOverTheBackgroundColour) {
  TBitmap bm;
  make(bm, 16, 16);
  // NullFill paints only rows 0–7 with a background colour and a hatch colour, and every pixel
  // there is one of the two.
  TosDrawing::NullFill(bm.Canvas(), {0, 0, 16, 8});
  int hatch = 0, ground = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      hatch += at(bm, x, y) == 0xFFF0E1;
      ground += at(bm, x, y) == 0xFFFAF0;
    }
  EXPECT_GT(hatch, 0);
  EXPECT_GT(ground, hatch);
  EXPECT_EQ(hatch + ground, 16 * 8);
  // Row 8 lies outside the rectangle and stays white.
  EXPECT_EQ(at(bm, 0, 8), 0xFFFFFFu);
  // The brush style is back to solid afterwards, while the background colour is left set to the
  // fill's background.
  EXPECT_EQ(bm.Canvas().Brush.Style, platform::bsSolid);
  EXPECT_EQ(bm.dc().bkColor(), 0xFFFAF0u);
}

TEST(TosDrawing, DotBoxDrawsEveryOtherPixel) {
  TBitmap bm;
  make(bm, 10, 6);
  // The outline alternates pixels: (0, 0) and (2, 0) match while (1, 0) differs.
  TosDrawing::dotBox(bm.Canvas(), 0, {0, 0, 10, 6});
  EXPECT_NE(at(bm, 0, 0), at(bm, 1, 0));
  EXPECT_EQ(at(bm, 0, 0), at(bm, 2, 0));
  EXPECT_EQ(at(bm, 4, 3), 0xFFFFFFu);  // inside left alone
  EXPECT_EQ(bm.Canvas().Brush.Style, platform::bsSolid);
}

TEST(TosDrawing, PageSitsWhiteOnItsShadow) {
  TBitmap bm;
  make(bm, 80, 80);
  TosDrawing::drawPage(bm.Canvas(), {0, 0, 80, 80}, {10, 10, 50, 50});
  // The page rectangle is white up to its last inner pixel, (49, 49).
  EXPECT_EQ(at(bm, 30, 30), 0xFFFFFFu);
  EXPECT_EQ(at(bm, 49, 49), 0xFFFFFFu);
  // The shadow just right of the page differs from both the page and the ground beyond it.
  const TColor shadow = at(bm, 52, 40), ground = at(bm, 75, 5);
  EXPECT_NE(shadow, 0xFFFFFFu);
  EXPECT_NE(shadow, ground);
}

TEST(TosDrawing, MarksAtTheRightEndOfABox) {
  TBitmap bm;
  make(bm, 100, 20);
  bm.Canvas().Font.Color = 0x0000FF;
  // The cross box is 12 × 12, ending 4 px before the right edge and centred vertically: x from 100
  // − 4 − 12 = 84 to 96, y from 4 to 16. The strokes use the font colour, and the pen is left at
  // width 1 in that colour.
  EXPECT_EQ(TosDrawing::drawCloseCross(bm.Canvas(), {0, 0, 100, 20}), (TRect{84, 4, 96, 16}));
  EXPECT_EQ(at(bm, 90, 10), 0x0000FFu);
  EXPECT_EQ(at(bm, 87, 7), 0x0000FFu);
  EXPECT_EQ(at(bm, 80, 10), 0xFFFFFFu);
  EXPECT_EQ(bm.Canvas().Pen.Width, 1);
  EXPECT_EQ(bm.Canvas().Pen.Color, 0x0000FFu);
  make(bm, 100, 20);
  // The tick box is 8 wide and 12 high, also ending at 96. The right arrow claims the last 16 px
  // at the full box height.
  EXPECT_EQ(TosDrawing::tick(bm.Canvas(), TRect{0, 0, 100, 20}), (TRect{88, 4, 96, 16}));
  const TRect arrow = TosDrawing::drawRightArrow(bm.Canvas(), {0, 0, 100, 20}, TosDrawing::Open::No);
  EXPECT_EQ(arrow, (TRect{84, 0, 100, 20}));
  // Through the font manager the pointer's ink sits around the middle line, right of x = 84.
  createFontMan();
  for (auto open : {TosDrawing::Open::No, TosDrawing::Open::Yes}) {
    make(bm, 100, 20);
    // A known alignment is set first, so the check after the draw shows that drawDownArrow leaves
    // it as it was.
    const unsigned align = bm.dc().setTextAlign(platform::TA_LEFT | platform::TA_TOP);
    TosDrawing::drawDownArrow(bm.Canvas(), {0, 0, 100, 20}, open);
    EXPECT_EQ(bm.dc().textAlign(), platform::TA_LEFT | platform::TA_TOP);
    bm.dc().setTextAlign(align);
    int inked = 0, top = 20, bottom = -1;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 100; ++x)
        if (at(bm, x, y) != 0xFFFFFF) {
          ++inked;
          EXPECT_GE(x, 84);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    EXPECT_GT(inked, 0);
    // The vertical middle of the ink must lie within 2 px of row 10, the middle of the box.
    EXPECT_LE(std::abs((top + bottom) / 2 - 10), 2);
  }
  freeFontMan();
}

TEST(TosDrawing, ScaleBarLabelsAndLength) {
  // Metre values from 1000 up are shown in km. The true flag formats the value in degrees with a °
  // sign.
  EXPECT_EQ(TosDrawing::MiniScaleBarLabel(2000, false), "2km");
  EXPECT_EQ(TosDrawing::MiniScaleBarLabel(500, false), "500m");
  EXPECT_EQ(TosDrawing::MiniScaleBarLabel(0.5, true), "0.5\u00B0");
  Tos t;
  TBitmap bm;
  make(bm, 200, 40);
  // 1 : 10000 at 96 DPI: a pixel is 2.6458 m of ground.
  const int L = t.DrawMiniScaleBar(bm.Canvas(), 10, 30, 150, 10000);
  EXPECT_GT(L, 0);
  EXPECT_LE(L, 150);
  EXPECT_EQ(at(bm, 10 + L / 2, 30), 0u);
  EXPECT_EQ(at(bm, 10, 24), 0u);
  EXPECT_EQ(bm.dc().textAlign(), platform::TA_LEFT | platform::TA_TOP);
}

TEST(TosDrawing, BracketTextWidthsAndAlignment) {
  TBitmap bm;
  make(bm, 200, 30);
  platform::TCanvas& cv = bm.Canvas();
  // An empty bracket adds no width. A non-empty one adds the width of two spaces and the bracketed
  // text.
  EXPECT_EQ(TosDrawing::TextWidthBracket(cv, "ab", ""), cv.TextWidth("ab"));
  EXPECT_EQ(TosDrawing::TextWidthBracket(cv, "ab", "x"), cv.TextWidth("ab") + cv.TextWidth("  [x]"));
  bm.dc().setTextAlign(platform::TA_CENTER | platform::TA_BASELINE);
  // Both forms restore the text alignment they found, and the font colour is black afterwards.
  TosDrawing::TextOutBracket(cv, 100, 20, "ab", "");
  EXPECT_EQ(bm.dc().textAlign(), platform::TA_CENTER | platform::TA_BASELINE);
  TosDrawing::TextOutBracket(cv, 100, 20, "ab", "cd");
  EXPECT_EQ(bm.dc().textAlign(), platform::TA_CENTER | platform::TA_BASELINE);
  EXPECT_EQ(cv.Font.Color, platform::clBlack);
  bool blue = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x) blue = blue || at(bm, x, y) == 0xFF0000;
  EXPECT_TRUE(blue);
}
