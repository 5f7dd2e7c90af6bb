// Tnorthdata and Tnorth: rose 9's shades, styles that draw nothing, blank-padded compass letters,
// the settings lines both ways, pictures of style 15 and the empty frame of a style without one.
#include "clock/r_furniture.h"

#include <gtest/gtest.h>

#include <ios>
#include <set>

#include "platform/imagecodec.h"
#include "tests/support/bitmaps.h"
#include "tests/support/headless_os.h"
#include "tests/support/testenv.h"

namespace {
using namespace platform;

// Fixture run on the headless OS; its helpers read a bitmap back pixel by pixel, so every check
// below judges what was drawn.
class NorthTest : public testenv::HeadlessOsTest {
 protected:
  // Distinct colours only: a colour counts once however many pixels carry it.
  std::set<TColor> colours(TBitmap& bm) {
    std::set<TColor> out;
    for (int y = 0; y < bm.Height(); ++y)
      for (int x = 0; x < bm.Width(); ++x) out.insert(testenv::at(bm, x, y));
    return out;
  }
  // True only when white is the one colour present; the tests rely on a freshly made bitmap being
  // all white, so this means nothing was drawn.
  bool allWhite(TBitmap& bm) { return colours(bm) == std::set<TColor>{0xFFFFFF}; }
};

TEST_F(NorthTest, BlackRoseNineUsesItsThreeGreyShadesAndBlack) {
  Tnorth n;
  n.colour = 0;
  TBitmap bm;
  testenv::make(bm, 400, 400);
  // 96 / 25.4 ≈ 3.78, 96 per inch expressed per millimetre; the other tests pass 4.
  n.Draw(bm.Canvas(), n_rose4, {0, 0, 400, 400}, 96 / 25.4);
  EXPECT_EQ(n.colour1, 0x737373);
  EXPECT_EQ(n.colour2, 0xB2B2B2);  // 178.5 rounds to even
  const auto c = colours(bm);
  // Only presence is checked, so antialiased in-between shades do not fail it; 0xC7C7C7 is neither
  // colour1 nor colour2, yet must appear.
  for (TColor want : {0x737373u, 0xC7C7C7u, 0x999999u, 0x000000u}) EXPECT_TRUE(c.count(want)) << std::hex << want;
}

TEST_F(NorthTest, StylesWithoutADrawingLeaveTheBoxAlone) {
  // A fresh Tnorth and bitmap per style, so nothing drawn for one style shows in the next.
  for (int style : {13, 21, -1}) {
    SCOPED_TRACE(style);
    Tnorth n;
    TBitmap bm;
    testenv::make(bm, 100, 100);
    n.Draw(bm.Canvas(), style, {0, 0, 100, 100}, 4);
    EXPECT_TRUE(allWhite(bm));
  }
}

TEST_F(NorthTest, ShortCompassLettersArePaddedWithBlanks) {
  for (int style : {n_rose0, n_old3, n_arrow4}) {
    SCOPED_TRACE(style);
    Tnorth n;
    n.NESWstring = "N";
    TBitmap bm;
    testenv::make(bm, 300, 300);
    n.Draw(bm.Canvas(), style, {0, 0, 300, 300}, 4);
    // For n_arrow4 only the drawing is checked here; its padding is checked with the empty string
    // below.
    if (style != n_arrow4) {
      EXPECT_EQ(n.NESWstring, "N   ");
    }
    EXPECT_FALSE(allWhite(bm));
  }
  // An empty string is padded as well, to four blanks.
  Tnorth empty;
  empty.NESWstring.clear();
  TBitmap bm;
  testenv::make(bm, 300, 300);
  empty.Draw(bm.Canvas(), n_arrow4, {0, 0, 300, 300}, 4);
  EXPECT_EQ(empty.NESWstring, "    ");
}

TEST_F(NorthTest, SettingsLinesLoadAndSaveOnlyWhatDiffersFromTheDefaults) {
  Tnorthdata d;
  d.colour = 255;
  d.bold = true;
  d.trueNorth = 5;
  TStringList seven;
  seven.add("north type=7");
  // Loading "north type=7" resets trueNorth but leaves colour and bold as they were, so loading
  // does not reset every field.
  d.loadFromList(seven);
  EXPECT_EQ(d.option, 7);
  EXPECT_EQ(d.trueNorth, 0) << "cleared";
  EXPECT_EQ(d.colour, 255) << "kept";
  EXPECT_TRUE(d.bold) << "kept";

  // Only option differs from the defaults, so exactly one line is written.
  Tnorthdata cleared;
  cleared.option = 3;
  TStringList one;
  cleared.saveToList(one);
  ASSERT_EQ(one.count(), 1);
  EXPECT_EQ(one[0], "north type=3");

  Tnorthdata full;
  full.option = n_font;
  full.symbolfont = "Webdings";
  full.ch = 90;
  full.italic = true;
  full.colour = 0x00FF00;
  full.trueNorth = -2.5;
  full.showTrueNorth = true;
  TStringList lines;
  full.saveToList(lines);
  Tnorthdata back;
  back.loadFromList(lines);
  EXPECT_EQ(back.option, n_font);
  EXPECT_EQ(back.symbolfont, "Webdings");
  EXPECT_EQ(back.ch, 90);
  EXPECT_TRUE(back.italic);
  EXPECT_EQ(back.colour, 0x00FF00);
  EXPECT_DOUBLE_EQ(back.trueNorth, -2.5);
  EXPECT_TRUE(back.showTrueNorth);

  // With version 3 the older key "north choice" decides, even though "north type=5" appears in the
  // same list.
  Tnorthdata older;
  older.version = 3;
  TStringList v3;
  v3.add("north choice=18");
  v3.add("north type=5");
  older.loadFromList(v3);
  EXPECT_EQ(older.option, 18) << "the older key set";
}

TEST_F(NorthTest, PictureStylesDrawTheLoadedPictureOrAnEmptyFrame) {
  Tnorth n;
  n.option = 2;
  n.loadImage(testenv::tempDir() + "missing.png");
  EXPECT_EQ(n.option, 2) << "a missing file leaves the style";
  TBitmap bm;
  testenv::make(bm, 60, 60);
  // No picture is loaded, so n_emf draws a frame (0xC0C0C0 at the edge pixel 0,30) around a white
  // inside.
  n.Draw(bm.Canvas(), n_emf, {0, 0, 60, 60}, 4);
  EXPECT_EQ(testenv::at(bm, 0, 30), 0xC0C0C0u) << "the frame";
  EXPECT_EQ(testenv::at(bm, 30, 30), 0xFFFFFFu);

  TrgbImage red;
  red.width = red.height = 10;
  red.rgb.assign(300, 0);
  // The first byte of each RGB triple is set to 255, which makes the image pure red.
  for (int i = 0; i < 100; ++i) red.rgb[size_t(i) * 3] = 255;
  std::string error;
  const std::string png = testenv::tempDir() + "north.png";
  ASSERT_TRUE(encodePngFile(png, red, error)) << error;
  n.loadImage(png);
  EXPECT_EQ(n.option, n_bmp);
  ASSERT_TRUE(n.fbm);
  testenv::make(bm, 60, 60);
  n.Draw(bm.Canvas(), n_bmp, {0, 0, 60, 60}, 4);
  // TColor keeps red in its low byte, so the red picture reads back as 0x0000FF.
  EXPECT_EQ(testenv::at(bm, 30, 30), 0x0000FFu);
}

}  // namespace
