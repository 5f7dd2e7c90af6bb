// Short and portrait screens at a desktop scale, with and without a window manager: every way of
// turning to Settings and Shadows (Ctrl+Tab both ways, Ctrl+Page keys, a click on the tab) shows
// the page's top, and each control Tab then gives the keys to is brought into view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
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
#include "tests/support/xkeys.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_screens.h"
#include "tests/ui/xvfb_support.h"
#include "ui/r_listBox.h"
#include "ui/r_recent2.h"
#include "ui/r_scrollArea.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;
using testenv::pollUntil;

// Tab indices passed to selectTab and getTab; the map and astronomical-data tabs serve only as
// starting points for a turn, while Settings and Shadows are the pages turned to.
constexpr int kMapTab = 0, kAstroTab = 2, kShadowsTab = 3, kSettingsTab = 4;

// The parameter chooses whether openbox manages the Xvfb screen (true) or no window manager runs
// (false).
class ShortTurnsOnXvfb : public ::testing::TestWithParam<bool> {};

TEST_P(ShortTurnsOnXvfb, EveryTurnShowsThePageTopAndTabBringsEachControlIntoView) {
  const bool managed = GetParam();
  if (!testenv::have("xdotool") || !testenv::have("Xvfb") || !testenv::have("xprop"))
    GTEST_SKIP() << "xdotool, xprop or Xvfb is missing";
  if (managed && !testenv::have("openbox")) GTEST_SKIP() << "openbox is missing";
  const struct {
    const char* screen;
    int dpi;
  } screens[] = {{"1024x600x24", 144}, {"1366x768x24", 192}, {"768x1366x24", 144}, {"768x1366x24", 192}};
  for (const auto& s : screens) {
    SCOPED_TRACE(::testing::Message() << s.screen << " at " << s.dpi << " dpi" << (managed ? ", openbox" : ""));
    testenv::TscreenWithManager screen(managed, s.screen);
    ASSERT_FALSE(screen.server().display().empty()) << "Xvfb did not start";
    if (managed) {
      ASSERT_TRUE(screen.managed()) << "openbox did not start";
    }
    const std::string display = screen.server().display();
    ASSERT_TRUE(shortpage::openScaledDesktop(display, s.dpi)) << "no display";
    testenv::TxKeys keys(display);
    ASSERT_TRUE(keys.open()) << "no X test extension";
    shortpage::writeTwoPlaces("shortturnsdata");
    // Running the body in a lambda makes a failed ASSERT leave only the lambda, so the teardown
    // below still runs before the next screen.
    [&] {
      auto win = std::make_unique<TKestrova8Win>();
      win->FormCreate();
      // Waits up to 10 s for the window to show with some tab selected before any tab is changed
      // programmatically.
      ASSERT_TRUE(pollUntil(10000, [&] { return win->Visible() && win->selected() != nullptr; }));
      auto selected = [&] { return shortpage::selectedTab(*win); };
      // Each page is opened once so its scroll area is laid out; the waits' results are not
      // checked, because a page that fits is reported and skipped per turn below.
      win->selectTab(kSettingsTab);
      TlocPage& settings = *win->locPage;
      pollUntil(3000, [&] { return settings.scroll->scrolling(); });
      win->selectTab(kShadowsTab);
      TshadowPage& shadows = *win->shadowsPage;
      pollUntil(3000, [&] { return shadows.scroll->scrolling(); });
      struct Tturn {
        const char* id;
        int from, page;
        const char* keys;  // empty: a click on the tab
      };
      const Tturn turns[] = {{"Ctrl+Tab from Shadows to Settings", kShadowsTab, kSettingsTab, "ctrl+Tab"},
                             {"Ctrl+Shift+Tab from the map to Settings", kMapTab, kSettingsTab, "ctrl+shift+Tab"},
                             {"Ctrl+Page Up from the map to Settings", kMapTab, kSettingsTab, "ctrl+Prior"},
                             {"a click on Settings' tab", kMapTab, kSettingsTab, ""},
                             {"Ctrl+Tab from the astronomical data to Shadows", kAstroTab, kShadowsTab, "ctrl+Tab"},
                             {"Ctrl+Shift+Tab from Settings to Shadows", kSettingsTab, kShadowsTab, "ctrl+shift+Tab"},
                             {"Ctrl+Page Down from the astronomical data to Shadows", kAstroTab, kShadowsTab, "ctrl+Next"},
                             {"a click on Shadows' tab", kMapTab, kShadowsTab, ""}};
      for (const Tturn& t : turns) {
        SCOPED_TRACE(t.id);
        TscrollArea& scroll = t.page == kSettingsTab ? *settings.scroll : *shadows.scroll;
        TWinControl& page = t.page == kSettingsTab ? static_cast<TWinControl&>(settings) : shadows;
        // A page with nothing to scroll cannot show whether a turn resets the offset, so the turn
        // is logged as informational and skipped rather than failed.
        if (!scroll.scrolling()) {
          std::cout << "[ info ] " << s.screen << " @" << s.dpi << ": " << t.id << ": the page fits, not scrolled\n";
          continue;
        }
        // The target page is first left scrolled far down (1 << 20 is 1048576, beyond any page
        // height), so the offset check after the turn proves the turn itself brought the page back
        // to its top.
        win->selectTab(t.page);
        scroll.scrollTo(1 << 20);
        win->selectTab(t.from);
        ASSERT_TRUE(pollUntil(5000, [&] { return selected() == t.from; }));
        // The predicate is always false, so this is a fixed 200 ms pause letting the starting tab
        // settle before input is sent.
        pollUntil(200, [] { return false; });
        // An empty keys string stands for a mouse click on the target page's tab.
        if (*t.keys == 0) {
          TWinControl& tab = *win->getTab(t.page);
          const TPoint p = tab.ClientToScreen(TPoint{tab.Width() / 2, tab.Height() / 2});
          // Control coordinates are scaled by dpi/96 into X pixels; at 144 dpi a tab centre at
          // (400, 20) is clicked at (600, 30).
          testenv::run(display, "xdotool mousemove " + std::to_string(p.X * s.dpi / 96) + " " +
                                    std::to_string(p.Y * s.dpi / 96) + " click 1");
        } else {
          // Prior and Next are the X key names for Page Up and Page Down; --delay 60 spaces out
          // the key events.
          testenv::run(display, std::string("xdotool key --delay 60 ") + t.keys);
        }
        ASSERT_TRUE(pollUntil(10000, [&] { return selected() == t.page; })) << "the page did not turn";
        // A fixed 400 ms pause lets any scrolling triggered by the turn finish before the offset
        // is read.
        pollUntil(400, [] { return false; });
        EXPECT_EQ(scroll.offset(), 0) << "opened scrolled down";
        if (t.page == kSettingsTab) {
          // On Settings, the editor box must also not begin above the page's top edge.
          EXPECT_GE(settings.editorBox().Top, 0);
        }
        // Tab through the page: each control given the keys stands in view (its top, when taller).
        std::string out;
        // Thirty Tabs are enough to wrap through the page's controls; each Tab is checked
        // independently.
        for (int k = 0; k < 30; ++k) {
          // The keys move on at each Tab: the wait ends once they have (the whole wait only where
          // the page holds a single control). What the move sets off is served before the check.
          const auto before = desktop().focus();
          ASSERT_TRUE(keys.tap("Tab"));
          pollUntil(150, [&] { return desktop().focus() != before; });
          desktop().processMessages();
          TWinControl* f = FindControl(desktop().focus());
          if (!f) continue;
          const int top = shortpage::topOnPage(f, &page);
          if (top == -1 << 20) continue;  // not on the page
          const int view = page.Height();
          // Taller than the view: its top stands in view.
          const bool whole = top >= 0 && (top + f->Height() <= view || (f->Height() > view && top + 24 <= view));
          // With a 500-pixel view, a 40-pixel control at 480 fails (it ends at 520), while a
          // 700-pixel control at 0 passes because its first 24 pixels are visible.
          if (!whole)
            out += " [Tab " + std::to_string(k + 1) + ": " + desktop().className(f->Handle()) + " at " +
                   std::to_string(top) + ".." + std::to_string(top + f->Height()) + " of " + std::to_string(view) + "]";
        }
        // All out-of-view controls for one turn are gathered into a single failure message.
        EXPECT_TRUE(out.empty()) << "controls out of view:" << out;
      }
    }();
    // Teardown shuts down recent and the OS layer, then restores a headless desktop so the next
    // screen starts from a clean state.
    recentShutDown();
    freeOs();
    resetDesktop(std::make_unique<THeadlessBackend>());
  }
}

// Every screen is run once without and once with openbox; desktopName builds each instance's name
// from its parameter.
INSTANTIATE_TEST_SUITE_P(, ShortTurnsOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
