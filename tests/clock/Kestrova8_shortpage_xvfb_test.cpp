// The main window on short screens at a desktop scale (our own Xvfb with Xft.dpi set, real keys
// and clicks by xdotool): turned to by page keys or a click on its tab, a page that scrolls
// opens at its top with the control given the keys in view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "clock/Kestrova8main.h"
#include "clock/r_Shadows.h"
#include "clock/r_SunLocPage.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/folders.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/settingsdata.h"
#include "tests/clock/shortpage.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_support.h"
#include "ui/r_listBox.h"
#include "ui/r_recent2.h"
#include "ui/r_scrollArea.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;
using testenv::pollUntil;

constexpr int kShortMap = 0, kShortAstro = 2, kShortShadows = 3, kShortSettings = 4;

TEST(ShortScreenOnXvfb, APageTurnedToOpensAtItsTopWithTheFocusInView) {
  if (!testenv::have("xdotool") || !testenv::have("Xvfb") || !testenv::have("xprop"))
    GTEST_SKIP() << "xdotool, xprop or Xvfb is missing";
  const struct {
    const char* screen;
    int dpi;
  } screens[] = {{"1024x600x24", 144}, {"1366x768x24", 192}};
  for (const auto& s : screens) {
    SCOPED_TRACE(::testing::Message() << s.screen << " at " << s.dpi << " dpi");
    testenv::Xvfb server(s.screen, {"-noreset"});
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string display = server.display();
    ASSERT_TRUE(shortpage::openScaledDesktop(display, s.dpi)) << "no display";
    shortpage::writeTwoPlaces("shortpagedata");
    [&] {
      auto win = std::make_unique<TKestrova8Win>();
      win->FormCreate();
      ASSERT_TRUE(pollUntil(10000, [&] { return win->Visible() && win->selected() != nullptr; }));
      auto selected = [&] { return shortpage::selectedTab(*win); };
      auto keys = [&](const std::string& k) { testenv::run(display, "xdotool key --delay 60 " + k); };
      // The page scrolled to its end first, so that opening it again has to bring its top back.
      win->selectTab(kShortSettings);
      TlocPage& settings = *win->locPage;
      pollUntil(3000, [&] { return settings.scroll->scrolling(); });
      ASSERT_TRUE(settings.scroll->scrolling()) << "the page fits: the case is not made (" << settings.Width() << " x "
                                                << settings.Height() << ", window " << win->Width() << " x " << win->Height() << ", dpi " << desktop().backend().logicalDpi() << ")";
      win->selectTab(kShortShadows);
      TshadowPage& shadows = *win->shadowsPage;
      struct Tturn {
        const char* id;
        int page;
        std::string keys;  // empty: a click on the page's tab
      };
      const Tturn turns[] = {{"Settings by Ctrl+Page Up from the map", kShortSettings, "ctrl+Prior"},
                             {"Settings by a click on its tab", kShortSettings, ""},
                             {"Shadows by Ctrl+Page Down from the astronomical data", kShortShadows, "ctrl+Next"}};
      for (const Tturn& t : turns) {
        SCOPED_TRACE(t.id);
        TscrollArea& scroll = t.page == kShortSettings ? *settings.scroll : *shadows.scroll;
        TWinControl& page = t.page == kShortSettings ? static_cast<TWinControl&>(settings) : shadows;
        win->selectTab(t.page);
        scroll.scrollTo(1 << 20);
        win->selectTab(t.page == kShortShadows ? kShortAstro : kShortMap);
        ASSERT_TRUE(pollUntil(5000, [&] { return selected() == (t.page == kShortShadows ? kShortAstro : kShortMap); }));
        if (t.keys.empty()) {
          TWinControl& tab = *win->getTab(t.page);
          // The program's pixels, enlarged by the desktop's scale on the screen.
          const TPoint p = tab.ClientToScreen(TPoint{tab.Width() / 2, tab.Height() / 2});
          testenv::run(display, "xdotool mousemove " + std::to_string(p.X * s.dpi / 96) + " " + std::to_string(p.Y * s.dpi / 96) +
                                    " click 1");
        } else {
          keys(t.keys);
        }
        ASSERT_TRUE(pollUntil(10000, [&] { return selected() == t.page; })) << "the page did not turn";
        pollUntil(300, [] { return false; });  // what the page change sets off has run
        EXPECT_EQ(scroll.offset(), 0) << "the page opened scrolled down";
        if (t.page == kShortSettings) {
          EXPECT_GE(settings.editorBox().Top, 0);
          EXPECT_GE(settings.listBox2->Top(), 0);
        }
        // The control with the keys shows at least its first line.
        if (TWinControl* f = FindControl(desktop().focus()); f && !t.keys.empty()) {
          const int top = shortpage::topOnPage(f, &page);
          EXPECT_GE(top, 0) << desktop().className(f->Handle());
          EXPECT_LT(top + std::min(f->Height(), 20), page.Height()) << desktop().className(f->Handle());
        }
      }
    }();
    recentShutDown();
    freeOs();
    resetDesktop(std::make_unique<THeadlessBackend>());
  }
}

}  // namespace
