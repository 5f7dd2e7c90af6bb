// The slider: value and x both ways (linear and logarithmic), the degenerate ranges that must not
// divide by zero, steps, step boxes, the right-click popup, values above the range, and its pixels.
#include "ui/r_slider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/os_drawing.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/windows.h"

namespace {
using namespace platform;

// Each test gets a fresh headless desktop and os, and a 400 by 300 form holding one slider with a
// 40 px right margin and bounds that give a known track.
class SliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetDesktop(std::make_unique<THeadlessBackend>());
    createOs();
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 400, 300);
    s = std::make_unique<TsliderLite>(form.get());
    s->rightMargin = 40;
    s->SetBounds(10, 10, 248, 20);  // track 8..200: b = 184
  }
  // Teardown runs in reverse order of creation: the slider, then the form that owns it, then the
  // os.
  void TearDown() override {
    s.reset();
    form.reset();
    freeOs();
  }
  std::unique_ptr<TForm> form;
  std::unique_ptr<TsliderLite> s;
};

TEST_F(SliderTest, ValueAndXBothWays) {
  // The box is checked first, so a layout change fails here once rather than in every case below.
  ASSERT_EQ(s->box, Rect(8, 1, 200, 19));
  // The thumb's left edge travels b = 184 px, from x 8 at the minimum to x 192 at the maximum;
  // value 50 maps to 8 + 92 = 100.
  const int b = 200 - 8 - 8;
  struct Case {
    bool log;
    double v;
    int x;
  };
  // Worked log case: value 1 gives 8 + 184 × ln 1.99 / ln 100 ≈ 8 + 27.49 = 35.49, which lround
  // makes 35.
  const Case cases[] = {
      {false, 0, 8},
      {false, 50, static_cast<int>(std::lround(b * 0.5 + 8))},
      {false, 100, b + 8},
      {true, 0, 8},
      {true, 100, b + 8},
      {true, 1, static_cast<int>(std::lround(8 + b * std::log(0.01 * 99 + 1) / std::log(100.0)))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.v) + (k.log ? " log" : " linear"));
    s->logarithmic = k.log;
    EXPECT_EQ(s->valueToX(k.v), k.x);
  }
  s->logarithmic = false;
  // The pointer over the thumb's middle gives the thumb's value.
  EXPECT_NEAR(s->xToValue(s->valueToX(40) + 4), 40, 100.0 / b);
  s->logarithmic = true;
  EXPECT_NEAR(s->xToValue(s->valueToX(40)), 40, 2.0);
  // Pointers left or right of the track clamp to the range's ends, 0 and 100.
  EXPECT_EQ(s->xToValue(-50), 0);
  EXPECT_EQ(s->xToValue(5000), 100);
}

// Each case sets range, step, mode and width, then checks the stored position, where the thumb is
// drawn and that xToValue stays finite.
TEST_F(SliderTest, DegenerateRangesDrawTheThumbAtTheStart) {
  struct Case {
    const char* what;
    double min, max, step;
    int width;
    bool log;
    double set, kept;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // "log with max below min" reads the set value 10 back as 1, and the NaN and infinity cases read
  // back as min 2.
  const Case cases[] = {
      {"max equal to min", 5, 5, 1, 248, false, 5, 5},
      {"track no wider than the thumb", 0, 100, 1, 56, false, 30, 30},
      {"step 0", 0, 10, 0, 248, false, 3.3, 3.3},
      {"log with max below min draws linearly", 10, 1, 1, 248, true, 10, 1},
      {"NaN takes min", 2, 9, 1, 248, false, nan, 2},
      {"infinity takes min", 2, 9, 1, 248, false, inf, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    s->min = k.min;
    s->max = k.max;
    s->setStep(k.step);
    s->logarithmic = k.log;
    s->SetBounds(10, 10, k.width, 20);
    s->setPosition(k.set);
    EXPECT_EQ(s->position(), k.kept);
    // Only an empty or inverted range, or the 56 px width, puts the thumb at the start, with its
    // Left at thumbW - 1.
    if (!(k.max > k.min) || k.width < 60) {
      EXPECT_EQ(s->thumb.Left, s->thumbW - 1);
    }
    // This checks the division-by-zero guard: any of these ranges must still map an x to a finite
    // value.
    EXPECT_TRUE(std::isfinite(s->xToValue(30)));
  }
}

TEST_F(SliderTest, StepsUnitsAndValuesAboveTheRange) {
  s->setPosition(10);
  EXPECT_EQ(s->units, "%");
  s->setDecplaces(2);
  // With two decimal places, 3.14159 is stored as 3.14.
  s->setPosition(3.14159);
  EXPECT_DOUBLE_EQ(s->position(), 3.14);
  s->setDecplaces(0);
  s->setStep(1);
  // With allowHigher, 250 is kept above the maximum of 100, the thumb is drawn at 100's place, and
  // a disable and enable cycle leaves the value alone.
  s->allowHigher = true;
  s->setPosition(250);
  EXPECT_EQ(s->position(), 250);
  EXPECT_EQ(s->thumb.Left, s->valueToX(100) - 1) << "drawn at the right end";
  s->setEnabled(false);
  s->setEnabled(true);
  EXPECT_EQ(s->position(), 250);
  s->allowHigher = false;

  int changes = 0;
  s->onChange = [&](TsliderLite*) { ++changes; };
  s->setPosition(0);
  // The press at min leaves the value at 0 but still reports one change.
  s->mouseUp(mbLeft, 3, 10);  // the down box at min
  EXPECT_EQ(s->position(), 0);
  EXPECT_EQ(changes, 1);
  // The up box adds one step of 1.
  s->mouseUp(mbLeft, s->upBox.Left + 2, 10);
  EXPECT_EQ(s->position(), 1);
  EXPECT_EQ(changes, 2);

  int popups = 0;
  // The popup writes 42 into v and returns true; the slider takes that as its new position and
  // reports a change.
  s->valuePopup = [&](TsliderLite*, TPoint, double& v) {
    ++popups;
    v = 42;
    return true;
  };
  s->mouseDown(mbRight, 100, 10);
  s->mouseUp(mbRight, 100, 10);
  EXPECT_EQ(popups, 1);
  EXPECT_FALSE(s->tracking()) << "a right click starts no drag";
  EXPECT_EQ(s->position(), 42);
  EXPECT_EQ(changes, 3);

  // A drag: tracked while moving, reported once at the release, the pointer kept in the track.
  int tracks = 0;
  s->onTrack = [&](TsliderLite*) { ++tracks; };
  s->mouseDown(mbLeft, 50, 10);
  EXPECT_TRUE(s->tracking());
  // A left press confines the pointer to the form; the release clears the confinement, which then
  // reads 0.
  EXPECT_EQ(headless()->confined().first, form->Handle());
  s->mouseMove(120, 10);
  s->mouseUp(mbLeft, 120, 10);
  // One move during the drag gives one track event; the release gives the single change.
  EXPECT_EQ(tracks, 1);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(headless()->confined().first, 0u);
}

TEST_F(SliderTest, FilledPartAndThumbPixels) {
  s->setPosition(50);
  // px is a reference to the slider's bitmap, so the reads after setEnabled(false) see its
  // repaint.
  const TSurface& px = s->bitmap().surface();
  const int x = s->valueToX(50);
  EXPECT_EQ(px.pixel(x / 2, 10), TColor(TosDrawing::FadeColour(0xEAC8AC, 0xFFFFFF, 70))) << "filled up to the thumb";
  EXPECT_EQ(px.pixel(x + 3, 10), TColor(0xEAC8AC)) << "the thumb";
  EXPECT_EQ(px.pixel(x - 1, 10), TColor(0)) << "its frame";
  // The point midway between the thumb's right end, x + 8, and the track's end at 200 is on the
  // empty track.
  EXPECT_EQ(px.pixel((x + 8 + 200) / 2, 10), clWhite) << "the empty track";
  s->setEnabled(false);
  EXPECT_EQ(px.pixel(x / 2, 10), TColor(0xDCDCDC));
  EXPECT_EQ(px.pixel(x + 3, 10), TColor(0xC0C0C0));
}

}  // namespace

namespace {

TEST(SplitterTest, DragReportsTheDistanceConfinesThePointerAndEndsOnce) {
  resetDesktop(std::make_unique<THeadlessBackend>());
  createOs();
  {
    TForm form;
    form.SetBounds(0, 0, 400, 300);
    form.Show();
    TVsplit v(&form);
    // By default the splitter is os->gp(4) wide and as tall as the form's 300 px.
    EXPECT_EQ(v.Width(), os->gp(4));
    EXPECT_EQ(v.Height(), 300);
    v.SetBounds(100, 0, 6, 300);
    const TRect range = Rect(50, 0, 350, 300);
    v.range = &range;
    std::vector<std::string> seen;
    v.onDrag = [&](TVsplit* s) { seen.push_back("drag " + std::to_string(s->dx())); };
    v.onDragged = [&](TVsplit* s) { seen.push_back("dragged " + std::to_string(s->dx())); };
    // Pressing at x 2 and moving to -28 gives dx -30; the press reports drag 0, the move and the
    // release report -30, and the release adds dragged.
    v.Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 10));
    v.Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-28, 10));
    EXPECT_EQ(headless()->confined().first, form.Handle());
    EXPECT_EQ(headless()->confined().second, range);
    v.Perform(WM_LBUTTONUP, 0, MAKELPARAM(-28, 10));
    v.Perform(WM_LBUTTONUP, 0, MAKELPARAM(-28, 10));  // no second end
    EXPECT_EQ(seen, (std::vector<std::string>{"drag 0", "drag -30", "drag -30", "dragged -30"}));
    EXPECT_EQ(headless()->confined().first, 0u);
    // Painted: the face, the three darker lines at the right edge and the bottom row.
    desktop().update(form.Handle());
    const TSurface* scr = headless()->screen(form.Handle());
    ASSERT_NE(scr, nullptr);
    auto rgb = [](int32_t c) { return static_cast<TColor>(c); };
    // x 102 is inside the 100..106 splitter, on its face; x 105 is its rightmost column, and row
    // 299 is its bottom row.
    EXPECT_EQ(scr->pixel(102, 10), rgb(0xDCDCDC));
    EXPECT_EQ(scr->pixel(105, 10), rgb(TosDrawing::FadeColour(0xDCDCDC, 0, 25)));
    EXPECT_EQ(scr->pixel(101, 299), rgb(TosDrawing::FadeColour(0xDCDCDC, 0, 25)));
  }
  freeOs();
}

}  // namespace
