// Desktop scaling on the headless backend: the scale a DPI gives, and a form drawn at 96 DPI that
// reaches the desktop enlarged, with its displays, bounds and input in its own pixels.
#include "platform/scaling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows.h"

namespace {
using namespace platform;

TEST(DesktopScaling, ScaleIsTheDpiOver96InQuarterStepsAndAtLeastOne) {
  const struct {
    double dpi, scale;
  } cases[] = {{96, 1},    {100, 1},  {72, 1},     {0, 1},      {-5, 1},  {120, 1.25},
               {144, 1.5}, {192, 2},  {108, 1},    {110, 1.25}, {288, 3}, {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_DOUBLE_EQ(scaleForDpi(c.dpi), c.scale);
  }
}

// Two colours side by side, split at column `split` of the form's own pixels.
class Halves : public TWindowProc {
 public:
  LRESULT windowProc(TMsg& m) override {
    if (m.message == WM_LBUTTONDOWN) clicks.push_back({GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
    return 0;
  }
  void paintWindow(TDeviceContext& dc) override {
    dc.fillRect(Rect(0, 0, split, 1000), solidBrush(RGB(255, 0, 0)));
    dc.fillRect(Rect(split, 0, 1000, 1000), solidBrush(RGB(0, 0, 255)));
  }
  int split = 7;
  std::vector<TPoint> clicks;
};

TEST(DesktopScaling, AFormIsDrawnInItsOwnPixelsAndShownTwiceAsLarge) {
  auto inner = std::make_unique<THeadlessBackend>();
  THeadlessBackend* hb = inner.get();
  hb->setDisplays({TDisplay{"one", Rect(0, 0, 3840, 2160), Rect(0, 0, 3840, 2100), 3840, 2160, 600, 340, true}});
  hb->setLogicalDpi(192);
  {
    auto scaled = scaledBackend(std::move(inner), 2);
    EXPECT_DOUBLE_EQ(presentationScale(), 2);
    TDesktop& d = resetDesktop(std::move(scaled));
    // The program sees the desktop at 96 DPI and half its size.
    EXPECT_EQ(d.backend().logicalDpi(), 96);
    const std::vector<TDisplay> shown = d.backend().displays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].box, Rect(0, 0, 1920, 1080));
    EXPECT_EQ(shown[0].workArea, Rect(0, 0, 1920, 1050));

    Halves p;
    const HWND f = d.createWindow({0, Bounds(10, 20, 16, 5), WS_VISIBLE, "form", "", &p});
    d.processMessages();
    const TSurface* screen = hb->screen(f);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width(), 32);
    ASSERT_EQ(screen->height(), 10);
    // Every pixel of the form as a 2 × 2 block: the split falls between desktop columns 13 and 14.
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 32; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(screen->pixel(x, y), x < 14 ? RGB(255, 0, 0) : RGB(0, 0, 255));
      }
    // A press at desktop pixel (15, 3) is form pixel (7, 1): the blue half, as drawn there.
    TInputEvent e;
    e.kind = TInputEvent::ButtonDown;
    e.form = f;
    e.pos = {15, 3};
    hb->inject(e);
    d.processMessages();
    ASSERT_EQ(p.clicks.size(), 1u);
    EXPECT_EQ(p.clicks[0], (TPoint{7, 1}));
    // Only what changed goes out again, enlarged.
    p.split = 3;
    const int before = hb->presentCount();
    const TRect part = Rect(2, 0, 4, 5);
    d.invalidate(f, &part);
    d.processMessages();
    EXPECT_EQ(hb->presentCount(), before + 1);
    EXPECT_EQ(screen->pixel(5, 0), RGB(255, 0, 0));
    EXPECT_EQ(screen->pixel(6, 9), RGB(0, 0, 255));
    EXPECT_EQ(screen->pixel(13, 0), RGB(255, 0, 0)) << "outside the dirty part: as before";
    // Calls without pixels reach the desktop as they are: the keyboard focus handed on at a close.
    d.backend().passFocus(f, 0);
    ASSERT_FALSE(hb->passedFocus().empty());
    EXPECT_EQ(hb->passedFocus().back(), (std::pair<HWND, HWND>{f, 0}));
    d.destroyWindow(f);
    resetDesktop(std::make_unique<THeadlessBackend>());
  }
  EXPECT_DOUBLE_EQ(presentationScale(), 1);
}

// A plain colour, or where it paints at the desktop's pixels a checkerboard of them.
class Fill : public TWindowProc {
 public:
  explicit Fill(TColor c, bool fine = false) : colour(c), fine(fine) {}
  LRESULT windowProc(TMsg&) override { return 0; }
  bool paintsAtDevicePixels() const override { return fine; }
  void paintWindow(TDeviceContext& dc) override {
    scales.push_back(dc.deviceScale());
    dc.fillRect(Rect(0, 0, 1000, 1000), solidBrush(colour));
    if (!fine) return;
    for (int y = 0; y < 100; ++y)
      for (int x = (y & 1); x < 100; x += 2) dc.fillRect(Rect(x, y, x + 1, y + 1), solidBrush(RGB(255, 255, 255)));
  }
  TColor colour;
  bool fine;
  std::vector<double> scales;
};

// A window that paints at the desktop's own pixels is shown as painted there, pixel for pixel,
// while the windows round it and over it are enlarged; hidden, its place is enlarged again.
TEST(DesktopScaling, AWindowPaintingAtTheDesktopsPixelsIsShownUnenlarged) {
  for (const double s : {2.0, 1.5}) {
    SCOPED_TRACE(s);
    auto inner = std::make_unique<THeadlessBackend>();
    THeadlessBackend* hb = inner.get();
    TDesktop& d = resetDesktop(scaledBackend(std::move(inner), s));
    Fill form(RGB(0, 0, 255)), page(RGB(0, 128, 0), true), button(RGB(255, 0, 0));
    const HWND f = d.createWindow({0, Bounds(0, 0, 20, 12), WS_VISIBLE, "form", "", &form});
    const HWND pg = d.createWindow({f, Bounds(2, 2, 16, 8), WS_VISIBLE | WS_CHILD, "page", "", &page});
    const HWND b = d.createWindow({pg, Bounds(4, 2, 4, 2), WS_VISIBLE | WS_CHILD, "button", "", &button});
    d.processMessages();
    ASSERT_FALSE(page.scales.empty());
    EXPECT_DOUBLE_EQ(page.scales.back(), s);
    EXPECT_DOUBLE_EQ(button.scales.back(), 1);
    EXPECT_EQ(d.deviceClientRect(pg), Rect(0, 0, int(std::ceil(18 * s)) - int(std::ceil(2 * s)),
                                            int(std::ceil(10 * s)) - int(std::ceil(2 * s))));
    EXPECT_EQ(d.deviceScale(b), 1);
    const TSurface* screen = hb->screen(f);
    ASSERT_TRUE(screen);
    const int x0 = int(std::ceil(2 * s)), y0 = x0;
    int wrong = 0;
    for (int y = 0; y < screen->height(); ++y)
      for (int x = 0; x < screen->width(); ++x) {
        const int lx = int(std::floor(x / s)), ly = int(std::floor(y / s));  // the program's pixel shown
        TColor want = RGB(0, 0, 255);
        if (lx >= 6 && lx < 10 && ly >= 4 && ly < 6) want = RGB(255, 0, 0);
        else if (lx >= 2 && lx < 18 && ly >= 2 && ly < 10) want = ((x - x0 + y - y0) & 1) ? RGB(0, 128, 0) : RGB(255, 255, 255);
        if (screen->pixel(x, y) != want && wrong++ == 0) ADD_FAILURE() << "desktop pixel " << x << "," << y;
      }
    // A device point and back land on the program's pixel it shows.
    EXPECT_EQ(d.fromDevicePixels(pg, d.toDevicePixels(pg, TPoint{5, 3})), (TPoint{5, 3}));
    d.show(pg, false);
    d.processMessages();
    EXPECT_EQ(screen->pixel(x0 + 1, y0), RGB(0, 0, 255)) << "the page's place shows the form again";
    d.destroyWindow(f);
    resetDesktop(std::make_unique<THeadlessBackend>());
  }
}

// Black one-pixel stems every third column on white, over a red lower half.
class Stems : public TWindowProc {
 public:
  LRESULT windowProc(TMsg&) override { return 0; }
  void paintWindow(TDeviceContext& dc) override {
    dc.fillRect(Rect(0, 0, 1000, 1000), solidBrush(RGB(255, 255, 255)));
    dc.fillRect(Rect(0, 4, 1000, 1000), solidBrush(RGB(255, 0, 0)));
    for (int x = first; x < 1000; x += 3) dc.fillRect(Rect(x, 0, x + 1, 4), solidBrush(RGB(0, 0, 0)));
  }
  int first = 1;
};

// At 125 % and 150 % a pixel of the program is shown by the desktop's pixels it covers, each by
// its share: every stem has the same ink wherever it falls (replicated pixels would make it one
// desktop pixel wide in some columns and two in others), plain areas stay plain, and a part
// shown again alone comes out as the whole shown at once.
TEST(DesktopScaling, AtAScaleNotWholeEveryPixelKeepsItsShareWhereverItFalls) {
  for (const double s : {1.25, 1.5}) {
    SCOPED_TRACE(s);
    auto inner = std::make_unique<THeadlessBackend>();
    THeadlessBackend* hb = inner.get();
    TDesktop& d = resetDesktop(scaledBackend(std::move(inner), s));
    Stems stems;
    const HWND f = d.createWindow({0, Bounds(0, 0, 40, 8), WS_VISIBLE, "form", "", &stems});
    d.processMessages();
    const TSurface* screen = hb->screen(f);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->width(), int(std::ceil(40 * s)));
    auto ink = [&](int x, int y) { return (255 - GetRValue(screen->pixel(x, y))) / 255.0; };
    // Each stem's ink, row by row, between the white columns either side of it.
    for (int y = 0; y < int(std::floor(4 * s)); ++y)
      for (int k = 0; k + 1 < 40 / 3; ++k) {
        double sum = 0;
        for (int x = int(std::floor(3 * k * s)); x < int(std::floor(3 * (k + 1) * s)); ++x) sum += ink(x, y);
        ASSERT_NEAR(sum, s, 0.02) << "stem " << k << " on desktop row " << y;
      }
    // Below the band where the two halves meet, red and nothing else.
    for (int y = int(std::ceil(4 * s)); y < screen->height(); ++y)
      for (int x = 0; x < screen->width(); ++x) ASSERT_EQ(screen->pixel(x, y), RGB(255, 0, 0)) << x << "," << y;
    // The stems move one column on; only the band they stand in is shown again.
    stems.first = 2;
    const TRect band = Rect(0, 0, 40, 4);
    d.invalidate(f, &band);
    d.processMessages();
    std::vector<TColor> inParts;
    for (int y = 0; y < screen->height(); ++y)
      for (int x = 0; x < screen->width(); ++x) inParts.push_back(screen->pixel(x, y));
    d.destroyWindow(f);
    auto inner2 = std::make_unique<THeadlessBackend>();
    THeadlessBackend* whole = inner2.get();
    TDesktop& d2 = resetDesktop(scaledBackend(std::move(inner2), s));
    const HWND f2 = d2.createWindow({0, Bounds(0, 0, 40, 8), WS_VISIBLE, "form", "", &stems});
    d2.processMessages();
    const TSurface* once = whole->screen(f2);
    ASSERT_TRUE(once);
    ASSERT_EQ(size_t(once->width() * once->height()), inParts.size());
    int differ = 0;
    for (int y = 0; y < once->height(); ++y)
      for (int x = 0; x < once->width(); ++x) differ += once->pixel(x, y) != inParts[size_t(y * once->width() + x)];
    EXPECT_EQ(differ, 0) << "shown in parts unlike shown whole";
    d2.destroyWindow(f2);
    resetDesktop(std::make_unique<THeadlessBackend>());
  }
}

// At 150 % a window painting at the desktop's pixels from an odd column of the program's starts
// half way through a desktop pixel: that pixel is the form's beside it, not a mix with what the
// program never painted under the window.
TEST(DesktopScaling, AtAScaleNotWholeTheDesktopPixelBesideAFinePartIsTheNeighboursAlone) {
  auto inner = std::make_unique<THeadlessBackend>();
  THeadlessBackend* hb = inner.get();
  TDesktop& d = resetDesktop(scaledBackend(std::move(inner), 1.5));
  Fill form(RGB(0, 0, 255)), page(RGB(0, 128, 0), true);
  const HWND f = d.createWindow({0, Bounds(0, 0, 20, 12), WS_VISIBLE, "form", "", &form});
  d.createWindow({f, Bounds(3, 3, 10, 6), WS_VISIBLE | WS_CHILD, "page", "", &page});
  d.processMessages();
  const TSurface* screen = hb->screen(f);
  ASSERT_TRUE(screen);
  // Logical column and row 3 start at desktop 4.5: desktop column and row 4 are the form's.
  for (int y = 4; y < 13; ++y) EXPECT_EQ(screen->pixel(4, y), RGB(0, 0, 255)) << "row " << y;
  for (int x = 4; x < 19; ++x) EXPECT_EQ(screen->pixel(x, 4), RGB(0, 0, 255)) << "column " << x;
  // From desktop 5 on, the page as it painted itself.
  const TColor c = screen->pixel(5, 5);
  EXPECT_TRUE(c == RGB(0, 128, 0) || c == RGB(255, 255, 255));
  d.destroyWindow(f);
  resetDesktop(std::make_unique<THeadlessBackend>());
}

TEST(DesktopScaling, AScaleOfOneLeavesTheBackendAsItIs) {
  auto inner = std::make_unique<THeadlessBackend>();
  TBackend* raw = inner.get();
  EXPECT_EQ(scaledBackend(std::move(inner), 1).get(), raw);
  EXPECT_DOUBLE_EQ(presentationScale(), 1);
}

}  // namespace
