// The modal popup and the dialog host on the headless desktop: placement against the main window
// and the work area, the close cross, the wheel handler put back, the dialog's sizing and button
// row, the content moved in and back, and hiding while another program is active.
#include "ui/r_modal.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/r_base.h"
#include "platform/windows.h"
#include "tests/support/headless_os.h"
#include "tests/ui/modal_support.h"
#include "ui/r_baseForm.h"
#include "ui/r_edit.h"

namespace {
using namespace platform;
using testenv::click;
using testenv::inModal;

class ModalTest : public testenv::HeadlessOsTest {
 protected:
  // Pumps the headless desktop for ms of its time. The remaining time is read as a signed
  // difference, so a clock wrapping past 2^32 still ends the loop: with now at 0xFFFFFF00 and ms
  // 300, end wraps to 0x2C and end minus now still reads 300. When the queue is empty it idles for
  // the time left, and the last processMessages handles whatever arrived at the deadline.
  void runFor(uint32_t ms) {
    const uint32_t end = desktop().now() + ms;
    while (static_cast<int32_t>(end - desktop().now()) > 0)
      if (!desktop().processOne()) desktop().idle(end - desktop().now());
    desktop().processMessages();
  }
};

TEST_F(ModalTest, PopupNearTheMainWindowsCornerEndsInsideIt) {
  TbaseForm main;
  baseform = &main;
  main.SetBounds(100, 100, 800, 600);  // right 900, bottom 700
  (void)main.Handle();
  struct Case {
    const char* id;
    TPoint at;
    TPoint expect;
  };
  // In "lower right corner" the point is moved so that a 300 by 60 popup ends 24 pixels inside the
  // main window: 576 = 900 - 300 - 24 and 616 = 700 - 60 - 24. In "right only" just X moves; Y 300
  // stays.
  const Case cases[] = {
      {"inside", {200, 200}, {200, 200}},
      {"lower right corner", {880, 690}, {900 - 300 - 24, 700 - 60 - 24}},
      {"right only", {850, 300}, {576, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TmodalControl p;
    TRect seen;
    // Bounds are read before showing, and inModal is given the step that sets ModalResult, so that
    // execute's loop can end.
    p.onPreShow = [&](TmodalControl* m) {
      seen = m->BoundsRect();
      inModal([m] { m->ModalResult = mrCancel; });
    };
    EXPECT_EQ(p.execute(c.at.X, c.at.Y), mrCancel);
    EXPECT_EQ(seen.Left, c.expect.X);
    EXPECT_EQ(seen.Top, c.expect.Y);
  }
  // Below a box near the right edge: 4 pixels inside first, then the corner rule.
  TmodalControl p;
  TRect seen;
  p.onPreShow = [&](TmodalControl* m) {
    seen = m->BoundsRect();
    inModal([m] { m->ModalResult = mrOk; });
  };
  int oks = 0;
  p.onOk = [&](TmodalControl*) { ++oks; };
  // Given a box rather than a point, execute reports OK as true and fires onOk once. Left 596 is
  // the 4-pixel inset from the right edge 900, and top 220 is the box's bottom.
  EXPECT_TRUE(p.execute(Rect(800, 200, 890, 220)));
  EXPECT_EQ(seen.Left, 900 - 300 - 4);
  EXPECT_EQ(seen.Top, 220);
  EXPECT_EQ(oks, 1);
  // main is local to this test, so the global pointer to it is cleared before main is destroyed.
  baseform = nullptr;
}

TEST_F(ModalTest, ButtonsEndTheLoopAndTheCloseCrossCancelsWithTheWheelHandlerPutBack) {
  TmodalControl p;
  p.withClose = true;
  int wheels = 0;
  // The services object's own handler sets -1, while the popup's handler counts up from 0. This
  // tells which of the two a wheel event reached.
  os->onMouseWheel = [&](void*) { wheels = -1; };
  p.onMouseWheel2 = [&](void*) { ++wheels; };
  bool replaced = false;
  p.onPreShow = [&](TmodalControl*) {
    replaced = true;
    // While the popup is showing, the services' wheel hook reaches onMouseWheel2, which takes
    // wheels to 1.
    os->onMouseWheel(nullptr);
    inModal([&] { click(p, *p.okbut); });
  };
  EXPECT_EQ(p.execute(300, 300), mrOk);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(wheels, 1);
  os->onMouseWheel(nullptr);
  EXPECT_EQ(wheels, -1);  // the services object's own handler again
  // The button pair ends 4 pixels from the right edge, Cancel left of OK.
  EXPECT_EQ(p.okbut->Left() + p.okbut->Width(), p.Width() - os->gp(4));
  EXPECT_EQ(p.cancelBut->Left() + p.cancelBut->Width() + os->gp(4), p.okbut->Left());
  p.onPreShow = [&](TmodalControl*) {
    inModal([&] {
      TInputEvent e;
      e.form = p.Handle();
      // A point 3 pixels into the close box; processMessages lets the move set hit and the cursor
      // before they are checked.
      e.pos = {p.closeBox.Left + 3, p.closeBox.Top + 3};
      e.kind = TInputEvent::MouseMove;
      hb->inject(e);
      desktop().processMessages();
      EXPECT_EQ(p.hit, 1);
      EXPECT_EQ(hb->cursor(), Cursor::Hand);
      e.kind = TInputEvent::ButtonDown;
      hb->inject(e);
      e.kind = TInputEvent::ButtonUp;
      hb->inject(e);
    });
  };
  EXPECT_EQ(p.execute(300, 300), mrCancel);
}

TEST_F(ModalTest, DialogSizesToItsContentAndLaysOutItsButtonRow) {
  TForm home;
  home.SetBounds(0, 0, 500, 400);
  home.Show();
  Tedit content(&home);
  content.SetBounds(5, 5, 60, 22);
  content.setText("kept");
  TQYdlg dlg(&home);
  dlg.noBut->setCaption("No");
  // The expected left 50 and top 80 place the dialog under the box's bottom edge, at the box's
  // left.
  TRect box = Rect(50, 60, 150, 80);
  dlg.onPreShow = [&](TQYdlg* d) {
    // state is expected to be 1 before the loop runs and 2 inside it.
    EXPECT_EQ(d->state, 1);
    inModal([&] {
      EXPECT_EQ(dlg.state, 2);
      EXPECT_EQ(content.Parent(), &dlg);
      // The 60-pixel edit is widened to 100, and the client width of 102 and the top of gp(20) + 1
      // leave one pixel around it.
      EXPECT_EQ(dlg.ClientRect().width(), 102);  // narrower content is widened to 100
      EXPECT_EQ(content.Width(), 100);
      EXPECT_EQ(content.Top(), os->gp(20) + 1);
      EXPECT_EQ(dlg.Top(), 80);
      EXPECT_EQ(dlg.Left(), 50);
      EXPECT_TRUE(dlg.noBut->Visible());
      EXPECT_EQ(dlg.noBut->Left(), os->gp(4));
      EXPECT_FALSE(dlg.yesBut->Visible());
      EXPECT_EQ(dlg.okbut->Left() + dlg.okbut->Width(), dlg.Width() - os->gp(4));
      click(dlg, *dlg.noBut);
    });
  };
  std::vector<std::string> events;
  dlg.onFinish = [&](TWinControl*) { events.push_back("finish"); };
  dlg.onResult = [&](TWinControl*) { events.push_back("result"); };
  // No fires onFinish but not onResult, and the content goes back to home with its text.
  EXPECT_EQ(dlg.showModal(box, &content), mrNo);
  EXPECT_EQ(events, std::vector<std::string>{"finish"});
  EXPECT_EQ(content.Parent(), &home);  // given back, its state kept
  EXPECT_EQ(content.text(), "kept");
  EXPECT_EQ(dlg.fwin, nullptr);
  // OK runs onPreResult, then the result; kept in the dialog without releaseWindow.
  dlg.releaseWindow = false;
  dlg.onPreShow = [&](TQYdlg*) { inModal([&] { click(dlg, *dlg.okbut); }); };
  int pre = 0;
  dlg.onPreResult = [&](TQYdlg*) { ++pre; };
  events.clear();
  EXPECT_EQ(dlg.showModal(box, &content), mrOk);
  EXPECT_EQ(pre, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"finish", "result"}));
  EXPECT_EQ(content.Parent(), &dlg);
}

TEST_F(ModalTest, DialogNearTheWorkAreasEdgeIsPulledIn) {
  TForm home;
  home.SetBounds(0, 0, 500, 400);
  Tedit content(&home);
  content.SetBounds(0, 0, 300, 200);
  TQYdlg dlg(&home);
  TRect seen;
  dlg.onPreShow = [&](TQYdlg*) {
    inModal([&] {
      seen = dlg.BoundsRect();
      dlg.cancel();
    });
  };
  // The expected edges put the dialog 24 pixels inside a 1920 by 1040 work area.
  EXPECT_EQ(dlg.showModal(Rect(1800, 1000, 1850, 1010), &content), mrCancel);
  EXPECT_EQ(seen.Right, 1920 - 24);
  EXPECT_EQ(seen.Bottom, 1040 - 24);
}

TEST_F(ModalTest, DialogHidesWhileAnotherProgramIsActiveAndComesBackInPlace) {
  TForm home;
  home.SetBounds(0, 0, 500, 400);
  home.Show();
  Tedit content(&home);
  TQYdlg dlg(&home);
  auto focusEvent = [&](HWND f, TInputEvent::Kind k) {
    TInputEvent e;
    e.kind = k;
    e.form = f;
    hb->inject(e);
  };
  // home is activated first, so the program counts as active before the dialog opens.
  focusEvent(home.Handle(), TInputEvent::Activated);
  desktop().processMessages();
  TRect before;
  dlg.onPreShow = [&](TQYdlg*) {
    inModal([&] {
      before = dlg.BoundsRect();
      // After the dialog is deactivated, the 300 ms wait lets it hide while its loop still runs.
      // Activating it again brings it back within 50 ms at the same bounds.
      focusEvent(dlg.Handle(), TInputEvent::Activated);
      focusEvent(dlg.Handle(), TInputEvent::Deactivated);
      runFor(300);
      EXPECT_TRUE(dlg.hiddenForDeactivation());
      EXPECT_EQ(dlg.state, 2);  // still in its loop
      focusEvent(dlg.Handle(), TInputEvent::Activated);
      runFor(50);
      EXPECT_FALSE(dlg.hiddenForDeactivation());
      EXPECT_EQ(dlg.BoundsRect(), before);
      dlg.cancel();
    });
  };
  EXPECT_EQ(dlg.showModal(Rect(100, 100, 100, 100), &content), mrCancel);
}

}  // namespace
