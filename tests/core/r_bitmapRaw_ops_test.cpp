// TrawBitmap24 pixel operations: fills, lines, tone, blends and drawing into another buffer.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/r_bitmapRaw.h"
#include "tests/support/bitmaps.h"

namespace {
using testenv::picture;
using testenv::px;

// Seeding makes the picture repeat: two buffers filled with seed 1 start byte for byte the same.
void randomFill(TrawBitmap24& b, unsigned seed) {
  std::mt19937 rng(seed);
  for (int row = 0; row < b.height(); ++row)
    for (int col = 0; col < b.width(); ++col)
      b.setPixel(col, row, Tbgr{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
}

const Tbgr kRed{0, 0, 255};
const Tbgr kWhite{255, 255, 255};
}  // namespace

TEST(TrawBitmap24Ops, FillRectReachesLastRowAndColumn) {
  TrawBitmap24 b;
  b.setsize(10, 10);
  // The rectangle's right and bottom edges are exclusive, yet with 10 they still cover column 9
  // and row 9.
  b.fillRect(platform::TRect{0, 0, 10, 10}, kRed, 100);
  EXPECT_EQ(px(b, 9, 9), kRed);
  EXPECT_EQ(px(b, 0, 0), kRed);
  b.fillBlack();
  // The rectangle is clipped to columns 0 to 2 and rows 8 to 9. Each picture() row is 11
  // characters (10 pixels and a newline), so substr(77) keeps rows 7 to 9.
  b.fillRect(platform::TRect{-5, 8, 3, 50}, kRed, 100);
  EXPECT_EQ(picture(b, kRed).substr(11 * 7),
            "..........\n"
            "###.......\n"
            "###.......\n");
  // A rectangle wholly outside the buffer must change nothing and must not fault.
  b.fillRect(platform::TRect{20, 20, 30, 30}, kWhite, 100);  // outside: nothing
}

TEST(TrawBitmap24Ops, FillRectBlendsWithConstantOpacity) {
  // White over black: 50 % of 255 is 127.5, which becomes 128; 25 % of 255 is 63.75, which becomes
  // 64; 99 % of 255 is 252.45, which becomes 252. A negative percent acts like its absolute value.
  struct Case { int percent; uint8_t expect; } cases[] = {{50, 128}, {0, 0}, {-50, 128}, {25, 64}, {99, 252}};
  for (auto c : cases) {
    SCOPED_TRACE(c.percent);
    TrawBitmap24 b;
    b.setsize(3, 3);
    b.fillBlack();
    b.fillRect(platform::TRect{0, 0, 3, 3}, kWhite, c.percent);
    EXPECT_EQ(px(b, 2, 2), (Tbgr{c.expect, c.expect, c.expect}));
  }
}

TEST(TrawBitmap24Ops, FillAllAndFillWhiteCoverEveryPixel) {
  TrawBitmap24 b;
  b.setsize(5, 3);
  b.fillAll(kRed);
  // picture() marks with '#' each pixel equal to the given colour, one text row per pixel row.
  EXPECT_EQ(picture(b, kRed), "#####\n#####\n#####\n");
  b.fillWhite();
  EXPECT_EQ(picture(b, kWhite), "#####\n#####\n#####\n");
}

TEST(TrawBitmap24Ops, SetLineWalksTheLongerAxisAndRoundsHalvesToEven) {
  struct Case { const char* id; int x1, y1, x2, y2; const char* expect; } cases[] = {
      {"point", 2, 2, 2, 2, ".....\n.....\n..#..\n"},
      {"shallow", 0, 0, 4, 2, "##...\n..#..\n...##\n"},
      {"reversed", 4, 2, 0, 0, "##...\n..#..\n...##\n"},
      {"steep", 1, 0, 2, 2, ".#...\n..#..\n..#..\n"},  // x = 1.5 at row 1 rounds to 2
      {"clipped", -100, 1, 100, 1, ".....\n#####\n.....\n"},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.id);
    TrawBitmap24 b;
    b.setsize(5, 3);
    b.fillBlack();
    // Swapping the end points must draw the same pixels, and a line running far past both sides
    // sets only the five columns inside the buffer.
    b.setLine(c.x1, c.y1, c.x2, c.y2, kRed);
    EXPECT_EQ(picture(b, kRed), c.expect);
  }
}

TEST(TrawBitmap24Ops, DarkenLightenAndGrey) {
  TrawBitmap24 b;
  b.setsize(2, 1);
  struct Case { const char* id; double percent; uint8_t expect; } cases[] = {
      {"zero", 0, 200}, {"negative", -5, 200}, {"half", 50, 100}, {"all", 100, 0}, {"beyond all", 150, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.id);
    b.setPixel(0, 0, Tbgr{200, 200, 200});
    b.darken(0, 0, c.percent);
    EXPECT_EQ(px(b, 0, 0), (Tbgr{c.expect, c.expect, c.expect}));
  }
  b.fillAll(Tbgr{10, 20, 30});
  b.darken(100.0);
  EXPECT_EQ(px(b, 1, 0), (Tbgr{0, 0, 0}));
  // Lightening black by 50 % moves it halfway to white: 127.5 becomes 128.
  b.lighten(50.0);
  EXPECT_EQ(px(b, 1, 0), (Tbgr{128, 128, 128}));
  b.setPixel(0, 0, Tbgr{1, 2, 6});
  b.makeGrey();
  // Grey is the mean of the three channels: (1 + 2 + 6) / 3 = 3.
  EXPECT_EQ(px(b, 0, 0), (Tbgr{3, 3, 3}));
}

TEST(TrawBitmap24Ops, MakeMonochromeTintsTowardTheColour) {
  TrawBitmap24 b;
  b.setsize(3, 1);
  b.setPixel(0, 0, kWhite);
  b.setPixel(1, 0, Tbgr{0, 0, 0});
  b.setPixel(2, 0, Tbgr{128, 128, 128});
  // Black takes the colour itself, white stays white, and mid grey 128 keeps its 128 in the other
  // channels while the tinted channel goes to 255.
  b.makeMonochrome(0xFF0000);
  EXPECT_EQ(px(b, 0, 0), kWhite);
  EXPECT_EQ(px(b, 1, 0), (Tbgr{255, 0, 0}));
  EXPECT_EQ(px(b, 2, 0), (Tbgr{255, 128, 128}));
}

TEST(TrawBitmap24Ops, BlendMatchesTheMixingWriteOnEveryByte) {
  // The percents include both ends, a non-round value, and 120, which lies above full.
  for (double percent : {0.0, 13.3, 50.0, 86.7, 100.0, 120.0}) {
    SCOPED_TRACE(percent);
    TrawBitmap24 day, night, expect;
    for (auto* b : {&day, &night, &expect}) b->setsize(37, 11);
    randomFill(day, 1);
    // expect starts as a copy of day. Applying the per-pixel mixing write with the same percent
    // must give the same bytes as blend does for the whole buffer.
    randomFill(expect, 1);
    randomFill(night, 2);
    day.blend(night, percent);
    for (int row = 0; row < 11; ++row)
      for (int col = 0; col < 37; ++col) {
        Tbgr n = px(night, col, row);
        expect.setPixel(col, row, percent, n.red, n.green, n.blue);
        ASSERT_EQ(px(day, col, row), px(expect, col, row)) << col << "," << row;
      }
  }
}

TEST(TrawBitmap24Ops, BlendNeedsTheSameSizeAndSkipsTransparentPixels) {
  TrawBitmap24 a, src;
  a.setsize(10, 11);
  a.fillBlack();
  src.setsize(10, 10);
  src.fillWhite();
  // The heights differ (11 against 10), so blend changes nothing.
  a.blend(src, 100.0);
  EXPECT_EQ(px(a, 0, 0), (Tbgr{0, 0, 0}));

  TrawBitmap24 t, s;
  t.setsize(3, 1);
  t.fillBlack();
  s.setsize(3, 1);
  s.fillWhite();
  s.setPixel(1, 0, kRed);
  // With the flag set, white source pixels are skipped. The offset of 1 moves the red source pixel
  // to column 2; source column 0 lands on column 1 but is skipped, and source column 2 falls past
  // the end.
  t.blend(s, 100.0, true, 1, 0);  // white skipped; shifted right by one, the last column falls off
  EXPECT_EQ(picture(t, kRed), "..#\n");
  t.fillBlack();
  // Here the transparent colour is red and there is no offset: the red pixel is skipped and the
  // two whites are copied.
  t.blend(s, 100.0, colouri(kRed), 0, 0);
  EXPECT_EQ(picture(t, kWhite), "#.#\n");
}

TEST(TrawBitmap24Ops, DrawAtIntegerOffsetClipsToTarget) {
  TrawBitmap24 src, t;
  src.setsize(4, 1);
  for (int c = 0; c < 4; ++c) src.setPixel(c, 0, Tbgr{uint8_t(c), 0, 0});
  t.setsize(4, 1);
  t.fillWhite();
  // At x = -2, source columns 2 and 3 land on columns 0 and 1, and columns 2 and 3 of the target
  // keep their white. The first Tbgr field, blue, carries the column number.
  src.Draw(t, -2, 0, 100);
  EXPECT_EQ(px(t, 0, 0).blue, 2);
  EXPECT_EQ(px(t, 1, 0).blue, 3);
  EXPECT_EQ(px(t, 2, 0), kWhite);
  // The source pixel equal to the transparent colour (column 1) is skipped, so target column 1
  // keeps the 3 written by the previous draw.
  src.Draw(t, 0, 0, 100, colouri(Tbgr{1, 0, 0}));  // transparent colour skipped
  EXPECT_EQ(px(t, 1, 0).blue, 3);
}

TEST(TrawBitmap24Ops, FractionalDrawKeepsTheRequestedOpacity) {
  TrawBitmap24 src;
  src.setsize(2, 2);
  src.fillAll(kWhite);
  for (double x : {1.0, 1.5}) {
    SCOPED_TRACE(x);
    TrawBitmap24 a, b;
    a.setsize(5, 4);
    b.setsize(5, 4);
    a.fillBlack();
    b.fillBlack();
    // Both positions use the same 50 % opacity. At x = 1.0 the result must equal the integer Draw;
    // at x = 1.5 each source column is split over two target columns.
    src.DrawD(a, x, 1.0, 50, -1);
    if (x == 1.0) {
      src.Draw(b, 1, 1, 50);  // a whole-number offset draws as the integer form does
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col) EXPECT_EQ(px(a, col, row), px(b, col, row)) << col << "," << row;
    } else {
      EXPECT_EQ(px(a, 1, 1).red, 64);   // half covered: (255 / 2) truncated to 127, at 50 % -> 64 (63.5)
      EXPECT_EQ(px(a, 2, 1).red, 128);  // fully covered at 50 %
      EXPECT_EQ(px(a, 3, 1).red, 64);
      EXPECT_EQ(px(a, 4, 1).red, 0);
    }
  }
}

TEST(TrawBitmap24Ops, ScaledDrawCoversTheScaledArea) {
  TrawBitmap24 src, t;
  src.setsize(2, 2);
  src.fillAll(kRed);
  t.setsize(8, 8);
  t.fillBlack();
  // Scale 2 makes the 2 × 2 source cover a 4 × 4 area starting at (0, 0).
  src.DrawD(t, 0.0, 0.0, 2.0, 100);
  EXPECT_EQ(px(t, 2, 2), kRed);        // source position (1, 1)
  EXPECT_EQ(px(t, 3, 2).red, 127);     // halfway to what lies beyond the source
  EXPECT_EQ(px(t, 4, 4), (Tbgr{0, 0, 0}));
  // A scale of 0 and far-out positions with a huge scale must return without drawing, faulting or
  // overflowing.
  src.DrawD(t, 0.0, 0.0, 0.0, 100);  // no scale: nothing, no division by zero
  src.DrawD(t, 1e12, -1e12, 1e9, 100);
}

TEST(TrawBitmap24Ops, StretchIntoABoxSamplesTheWholeSource) {
  TrawBitmap24 src, t;
  src.setsize(2, 2);
  src.fillAll(kRed);
  t.setsize(6, 6);
  t.fillBlack();
  // The 2 × 2 source fills the box 1..5 as a 4 × 4 block; the box's right and bottom edges are
  // exclusive.
  src.Draw(t, platform::TRect{1, 1, 5, 5}, 100);
  EXPECT_EQ(picture(t, kRed),
            "......\n"
            ".####.\n"
            ".####.\n"
            ".####.\n"
            ".####.\n"
            "......\n");
  src.Draw(t, platform::TRect{0, 0, 6, 6}, 50);
  // 50 % of red over the black corner gives red 127.5, which becomes 128.
  EXPECT_EQ(px(t, 0, 0), (Tbgr{0, 0, 128}));
}
