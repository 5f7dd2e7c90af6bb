// Check boxes on our own Xvfb at 100 % and 200 %: a checked and an unchecked box are drawn at one
// size on the screen, a box about as tall as the caption's capitals beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_support.h"
#include "ui/r_QYcontrols.h"

namespace {
using namespace platform;

// The ink of a colour in a rectangle of the screen: the smallest box round its pixels.
TRect inkOf(const testenv::Shot& s, TRect r, bool (*is)(uint32_t)) {
  TRect box = Rect(r.Right, r.Bottom, r.Left, r.Top);
  for (int y = std::max(0, int(r.Top)); y < std::min(s.height, int(r.Bottom)); ++y)
    for (int x = std::max(0, int(r.Left)); x < std::min(s.width, int(r.Right)); ++x)
      if (is(s.at(x, y)))
        box = Rect(std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1));
  return box;
}
using testenv::red;
using testenv::green;
using testenv::blue;
// The unchecked mark is dark red, the checked one green, the caption black, on white.
bool uncheckedInk(uint32_t c) { return red(c) > green(c) + 40 && red(c) > blue(c) + 40; }
bool checkedInk(uint32_t c) { return green(c) > red(c) + 40 && green(c) > blue(c) + 40; }
// Any grey the caption's smoothed edges leave counts: the caption's whole height.
bool captionInk(uint32_t c) { return red(c) < 200 && std::abs(red(c) - green(c)) < 30 && std::abs(green(c) - blue(c)) < 30; }

TEST(CheckBoxOnXvfb, CheckedAndUncheckedBoxesHaveOneSizeAt100And200Percent) {
  if (!testenv::have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  testenv::Xvfb server("1024x768x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const char* had = std::getenv("DISPLAY");
  const std::string before = had ? had : "";
  setenv("DISPLAY", server.display().c_str(), 1);
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    auto backend = makeSdlBackend();
    ASSERT_TRUE(backend);
    resetDesktop(scaledBackend(std::move(backend), scale));
    createOs();
    {
      TForm form;
      form.Color = clWhite;
      form.SetBounds(0, 0, 400, 200);
      TcheckBox checked(&form), unchecked(&form);
      for (TcheckBox* b : {&checked, &unchecked}) {
        b->setColour(0xFFFFFF);
        b->setCaption("Hide locations on the map");
      }
      checked.SetBounds(20, 40, 300, os->gp(18));
      unchecked.SetBounds(20, 100, 300, os->gp(18));
      checked.setChecked(true);
      unchecked.setChecked(false);
      form.Show();
      testenv::Shot shot;
      TRect on, off;
      const int s = static_cast<int>(scale);
      // Each box's band of the screen, in the desktop's pixels.
      const TRect onBand = Rect(0, 30 * s, 400 * s, 70 * s), offBand = Rect(0, 90 * s, 400 * s, 130 * s);
      ASSERT_TRUE(testenv::pollUntil(10000, [&] {
        shot = testenv::grabScreen(server.display(), "boxes.xwd");
        on = inkOf(shot, onBand, checkedInk);
        off = inkOf(shot, offBand, uncheckedInk);
        return shot.width > 0 && !on.isEmpty() && !off.isEmpty();
      }));
      const TRect caption = inkOf(shot, Rect(on.Right + 2 * s, onBand.Top, onBand.Right, onBand.Bottom), captionInk);
      ASSERT_FALSE(caption.isEmpty());
      // One size: a pixel apart at most for each time the window is enlarged.
      EXPECT_NEAR(on.width(), off.width(), s) << "checked " << on.width() << " x " << on.height() << ", unchecked "
                                              << off.width() << " x " << off.height();
      EXPECT_NEAR(on.height(), off.height(), s);
      // Following the text: about the caption's height, from its ascenders to its descenders.
      EXPECT_GE(off.height() * 4, caption.height() * 3) << off.height() << " against the caption's " << caption.height();
      EXPECT_LE(off.height() * 2, caption.height() * 3) << off.height() << " against the caption's " << caption.height();
    }
    freeOs();
  }
  resetDesktop(std::make_unique<THeadlessBackend>());
  if (before.empty()) unsetenv("DISPLAY");
  else setenv("DISPLAY", before.c_str(), 1);
}
}  // namespace
