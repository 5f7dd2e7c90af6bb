// Display scaling of `os`: pixel and font sizes through the factors, halves to even, the DPI
// measured once from the primary monitor, the edge hit test and the work area.
#include "core/os_scaling.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/r_base.h"
#include "platform/windows.h"

namespace {
using namespace platform;

// A primary display of the given physical DPI (from its millimetres).
void useDisplay(int dpi) {
  // One primary 1920 by 1080 display, whose DPI shows only through its millimetres.
  auto b = std::make_unique<THeadlessBackend>();
  TDisplay d;
  d.name = "Test";
  d.box = Bounds(0, 0, 1920, 1080);
  d.workArea = Bounds(0, 0, 1920, 1040);
  // Rounds to whole millimetres. At 144 DPI, 1920 × 25.4 / 144 = 338.67 gives 339, and a DPI of 0
  // leaves both sizes at 0.
  d.mmWidth = dpi ? static_cast<int>(1920 * 25.4 / dpi + 0.5) : 0;
  d.mmHeight = dpi ? static_cast<int>(1080 * 25.4 / dpi + 0.5) : 0;
  d.primary = true;
  b->setDisplays({d});
  resetDesktop(std::move(b));
}

// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
TEST(Scaling, UnitFactorsLeaveSizesAndRoundHalvesToEven) {
  TosScaling s;
  EXPECT_EQ(s.gp(7), 7);
  EXPECT_EQ(s.gp(-3), -3);
  EXPECT_EQ(s.gp(2.5), 2);
  EXPECT_EQ(s.gp(3.5), 4);
}

TEST(Scaling, ProgramMagnificationScalesPixelsAndTruncatesFonts) {
  TosScaling s;
  s.setMagnify(1.5);
  s.ffontname = "Open Sans";
  EXPECT_EQ(s.gp(10), 15);
  EXPECT_EQ(s.fontsize(8.0), 12);
  EXPECT_EQ(s.fontsize(8.3), 12);  // 12.45 truncated
  EXPECT_EQ(s.shrinkPixels(15), 10);
  s.setMagnify(0.1);
  EXPECT_EQ(s.fontsize(), 5);  // never below 5
  // The auto factor enters pixels but not fonts.
  s.setMagnify(1);
  // The auto factor acts by its size: 8 × 1.25 = 10 pixels. ArialFontSize takes it too, though
  // fontsize does not.
  s.fauto = -1.25;
  EXPECT_EQ(s.gp(8), 10);
  EXPECT_EQ(s.fontsize(8.0), 8);
  EXPECT_EQ(s.ArialFontSize(8), 10);
}

TEST(Scaling, TahomaAndLatoGetFivePercentByExactName) {
  TosScaling s;
  // Only the exact names get the bump: Tahoma gives 20 × 1.05 = 21 and Lato 40 × 1.05 = 42, while
  // lowercase tahoma stays 20.
  s.fontTypeFactor = 1;
  s.ffontname = "Tahoma";
  EXPECT_EQ(s.fontsize(20.0), 21);
  s.ffontname = "tahoma";
  EXPECT_EQ(s.fontsize(20.0), 20);
  s.ffontname = "Lato";
  EXPECT_EQ(s.fontsize(40.0), 42);
}

TEST(Scaling, FontsizeForANameLeavesTheProgramFont) {
  useDisplay(96);
  TosScaling s;
  s.setfontname("Carlito");
  EXPECT_EQ(s.fontsize("Tahoma", 20), 21);
  EXPECT_EQ(s.fontname(), "Carlito");
}

TEST(Scaling, PositiveMillimetresNeverVanish) {
  TosScaling s;
  // About 3.78 pixels per millimetre: 10 mm is 37.8, rounded to 38. A length of 0.01 mm is raised
  // to one pixel, and zero and negative lengths give 0.
  s.fppmm = 96 / 25.4;
  EXPECT_EQ(s.pixels(0.01), 1);
  EXPECT_EQ(s.pixels(0), 0);
  EXPECT_EQ(s.pixels(-0.01), 0);
  EXPECT_EQ(s.pixels(10), 38);
}

TEST(Scaling, ScreenDpiIsMeasuredOnceAndNeverBelow96) {
  // 72 DPI is lifted to 96, 144 DPI magnifies by 144 / 96 = 1.5, and a display without millimetres
  // counts as 96.
  struct Case {
    int dpi;
    double expectDpi, expectMagnification;
  } cases[] = {{72, 96, 1.0}, {144, 144, 1.5}, {0, 96, 1.0}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.dpi);
    useDisplay(c.dpi);
    TosScaling s;
    EXPECT_NEAR(s.screenDPI(), c.expectDpi, 0.5);
    EXPECT_NEAR(s.fffontMagnification, c.expectMagnification, 0.01);
    s.setMagnify(1);
    s.screenDPI();  // measured already: the magnification stays as set
    EXPECT_EQ(s.fffontMagnification, 1);
  }
  TosScaling forced;
  forced.forceDpi = 1;
  forced.fcorrect = 2;
  EXPECT_EQ(forced.screenDPI(), 96);
  EXPECT_EQ(forced.fcorrect, 1);
}

TEST(Scaling, HitboxCodesAndCursors) {
  const TRect box = Rect(10, 10, 110, 60);
  struct Case {
    int x, y, code;
    Cursor cursor;
  } cases[] = {
      {10, 10, 515, Cursor::SizeNWSE}, {60, 35, 512, Cursor::SizeAll}, {113, 35, 0, Cursor::Default},
      {112, 35, 8, Cursor::SizeWE},    {60, 8, 1, Cursor::SizeNS},     {109, 11, 521, Cursor::SizeNESW},
      {60, 62, 4, Cursor::SizeNS},     {7, 7, 3, Cursor::SizeNWSE},
  };
  // Codes add up: inside is 512, top 1, bottom 4, right 8 and top-left 3, so 521 = 512 + 1 + 8 is
  // an inside top-right hit. With margin 3 the right band stops at 112.
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    Cursor cur = Cursor::Arrow;
    EXPECT_EQ(TosScaling::hitbox(box, c.x, c.y, 3, cur), c.code);
    EXPECT_EQ(cur, c.cursor);
  }
}

TEST(Scaling, WorkAreaOfTheFirstOrAllMonitors) {
  auto b = std::make_unique<THeadlessBackend>();
  TDisplay one, two;
  one.box = Bounds(0, 0, 1920, 1080);
  one.workArea = Bounds(0, 0, 1920, 1040);
  one.primary = true;
  // This monitor sits 100 rows above the first, so the joined work areas run from y −100 to the
  // first's bottom at 1040, and from x 0 to 1920 + 1280 = 3200.
  two.box = Bounds(1920, -100, 1280, 1024);
  two.workArea = Bounds(1920, -100, 1280, 1000);
  b->setDisplays({one, two});
  resetDesktop(std::move(b));
  TosScaling s;
  EXPECT_EQ(s.workarea(), one.workArea);
  s.useAllMonitors = true;
  EXPECT_EQ(s.workarea(), Rect(0, -100, 3200, 1040));
  s.setdesignWidth(800);
  EXPECT_DOUBLE_EQ(s.fauto, 1.0);
  s.setdesignWidth(0);
  EXPECT_EQ(s.fauto, 0);
}

TEST(Scaling, DesktopFontScalingComesFromTheLogicalDpi) {
  auto b = std::make_unique<THeadlessBackend>();
  // 120 / 96 = 1.25 is stored negated as the auto factor, so gp(8) gives 10.
  b->setLogicalDpi(120);
  resetDesktop(std::move(b));
  TosScaling s;
  s.UseWindowsfontScaling();
  EXPECT_DOUBLE_EQ(s.fauto, -1.25);
  EXPECT_EQ(s.gp(8), 10);
}

TEST(Scaling, ScreenInfoOfADisplayWithoutMillimetresIs96Dpi) {
  useDisplay(0);
  TscreenInfo2 si;
  // Without millimetres the density falls back to 96 DPI, and the pixel width is the display
  // box's.
  EXPECT_NEAR(si.ppmm, 96 / 25.4, 1e-9);
  EXPECT_EQ(si.px(0.01), 1);
  EXPECT_EQ(si.pixwidth, 1920);
}

}  // namespace
