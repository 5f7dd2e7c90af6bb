// The screen changing its size under the running world clock (xrandr on our own Xvfb, whose one
// output takes the modes given to it), bare and under a window manager: on every page the main
// window fills the new screen again, its caption boxes on it, four changes a page; it goes there in
// one step and stays the active window; also when the change comes while a dialog is open or the
// window is minimised; at 200 % the keys stay on the Settings control that had them; the wall
// clock covers its monitor again too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iostream>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clock/Kestrova8main.h"
#include "clock/r_SunLocPage.h"
#include "core/Tyo.h"
#include "core/r_base.h"
#include "platform/folders.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "platform/x11.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/clock/settingsdata.h"
#include "tests/clock/shortpage.h"
#include "tests/support/xkeys.h"
#include "tests/ui/xvfb_screens.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_listBox.h"
#include "ui/r_pickLatLong.h"
#include "ui/r_recent2.h"
#include "ui/r_wait2.h"
#include "ui/r_scrollArea.h"
// Last: the X11 headers' macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {
namespace fs = std::filesystem;
using namespace platform;
using testenv::pollUntil;

// The largest screen the server takes, and the sizes it is changed to, in order.
constexpr const char* kLargest = "2560x1440x24";
const std::vector<TSize> kScreenSizes{{1366, 768}, {2560, 1440}, {1280, 720}, {1920, 1080}};
// Sizes a few tests go through besides those.
const std::vector<TSize> kOtherSizes{{1280, 800}, {1024, 768}};

// A window's place and size on the screen, as xwininfo reports it; empty when it cannot be read.
TRect screenBoxOf(const std::string& display, unsigned long window) {
  const std::string out =
      testenv::runCommand("DISPLAY=" + display + " xwininfo -id " + std::to_string(window) + " 2>/dev/null", nullptr);
  int x = 0, y = 0, w = 0, h = 0;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::sscanf(line.c_str(), "  Absolute upper-left X: %d", &x);
    std::sscanf(line.c_str(), "  Absolute upper-left Y: %d", &y);
    std::sscanf(line.c_str(), "  Width: %d", &w);
    std::sscanf(line.c_str(), "  Height: %d", &h);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return w > 0 && h > 0 ? Bounds(x, y, w, h) : TRect{};
}

// Gives the server's one output the sizes of kScreenSizes as modes, and shows `size`.
bool addModes(const std::string& display) {
  std::vector<TSize> sizes = kScreenSizes;
  sizes.insert(sizes.end(), kOtherSizes.begin(), kOtherSizes.end());
  for (const TSize s : sizes) {
    const std::string name = std::to_string(s.cx) + "x" + std::to_string(s.cy);
    testenv::run(display, "xrandr --newmode " + name + " 0 " + std::to_string(s.cx) + " 0 0 0 " + std::to_string(s.cy) +
                              " 0 0 0");
    testenv::run(display, "xrandr --addmode screen " + name);
  }
  return true;
}
bool showSize(const std::string& display, TSize s) {
  const std::string name = std::to_string(s.cx) + "x" + std::to_string(s.cy);
  return testenv::run(display, "xrandr --output screen --mode " + name + " --fb " + name) == 0;
}

// A maximised main window on a screen without panels: all of it but three rows at the bottom, so
// that a hidden panel can still be called up there.
TRect filled(TSize s) { return Bounds(0, 0, s.cx, s.cy - 3); }

class ScreenChangeOnXvfb : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!testenv::have("xdotool") || !testenv::have("Xvfb") || !testenv::have("xrandr") || !testenv::have("xwininfo"))
      GTEST_SKIP() << "xdotool, Xvfb, xrandr or xwininfo is missing";
    if (GetParam() && !testenv::have("openbox")) GTEST_SKIP() << "openbox is missing (scripts/setup.sh --tests)";
    screen = std::make_unique<testenv::TscreenWithManager>(GetParam(), kLargest);
    ASSERT_FALSE(screen->server().display().empty()) << "Xvfb did not start";
    if (GetParam()) {
      ASSERT_TRUE(screen->managed()) << "openbox did not start";
    }
    display = screen->server().display();
    addModes(display);
    ASSERT_TRUE(showSize(display, kScreenSizes.back())) << "the server takes no mode of its own";
    cfg = configFolderFor(documentsFolder());
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n" +
                           std::string(settingstest::twoLocations()).substr(12));
  }
  void TearDown() override {
    if (!std::exchange(fopen, false)) return;
    win.reset();
    waitShutDown();  // the busy window's thread view, on this test's server
    recentShutDown();
    freeOs();
    resetDesktop(std::make_unique<THeadlessBackend>());
  }

  // The desktop opened as the program opens it at a desktop scale of dpi / 96 (Xft.dpi), and the
  // main window on it, filling the screen.
  void openMainWindow(int dpi) {
    if (dpi != 96)
      testenv::run(display, "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" + std::to_string(dpi) + "'");
    setenv("DISPLAY", display.c_str(), 1);
    auto backend = makeSdlBackend();
    ASSERT_TRUE(backend) << "no display";
    resetDesktop(scaledBackend(std::move(backend), scaleForDpi(dpi)));
    fopen = true;
    fscale = dpi / 96;
    createOs();
    initControlSet();
    shortpage::writeTwoPlaces("screenchangedata");  // with the place tree's data
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    ASSERT_TRUE(fills(kScreenSizes.back())) << "at start: " << said(seen) << " width " << win->Width() << " status "
                                             << win->sizeStatus << " pending " << win->pendingResizes;
  }
  // The main window's X window fills the screen of size s (as a maximised window does, three rows
  // left at the bottom, in the program's pixels), its re-layout done.
  bool fills(TSize s) {
    const unsigned long id = desktop().backend().nativeId(win->Handle());
    const int k = fscale;
    return pollUntil(30000, [&] {
      seen = screenBoxOf(display, id);
      return seen == Bounds(0, 0, s.cx / k * k, (s.cy / k - 3) * k) && win->Width() == s.cx / k && win->pendingResizes == 0;
    });
  }
  // A window of ours lies inside the screen of size s.
  bool inside(HWND h, TSize s) {
    const TRect b = screenBoxOf(display, desktop().backend().nativeId(h));
    return !b.isEmpty() && b.intersected(Bounds(0, 0, s.cx, s.cy)) == b;
  }
  static std::string said(TRect r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.width()) + "x" + std::to_string(r.height());
  }
  // A point of the main window (its pixels) on the screen.
  TPoint onScreen(TPoint p) const {
    const TPoint s = win->ClientToScreen(p);
    return {s.X * fscale, s.Y * fscale};
  }
  TPoint middleOnScreen(TWinControl& c) const {
    const TPoint p = c.ClientToScreen(TPoint{c.Width() / 2, c.Height() / 2});
    return {p.X * fscale, p.Y * fscale};
  }
  // The keys are on a control inside c (our desktop's focus).
  static bool keysIn(TWinControl& c) {
    const HWND f = desktop().focus();
    return f != 0 && f != c.Handle() && desktop().within(f, c.Handle());
  }
  // The X server's keyboard focus is on the main window.
  bool serverKeysOnMain() const {
    int status = 0;
    const std::string out = testenv::runCommand("DISPLAY=" + display + " xdotool getwindowfocus -f 2>/dev/null", &status);
    return status == 0 && std::strtoul(out.c_str(), nullptr, 10) == desktop().backend().nativeId(win->Handle());
  }
  // What keeps `window` (a dialog of ours, the wall clock) from being the one the user sees and
  // types into over the main window, looked at until nothing does: empty when, as the server has
  // them, it stands above the main window (their frames, under a manager), is shown and has the keys.
  std::string notOverTheMainWindow(unsigned long window) {
    const unsigned long main = desktop().backend().nativeId(win->Handle());
    std::string wrong;
    pollUntil(10000, [&] {
      const testenv::Stacking stack = testenv::stacking(display);
      wrong.clear();
      if (!stack.above(testenv::topLevelOf(display, window), testenv::topLevelOf(display, main)))
        wrong += " under the main window;";
      const std::string info =
          testenv::runCommand("DISPLAY=" + display + " xwininfo -id " + std::to_string(window) + " 2>/dev/null", nullptr);
      if (info.find("IsViewable") == std::string::npos) wrong += " not shown;";
      if (stack.focus != window) wrong += " without the keys;";
      if (!wrong.empty()) wrong += " (" + stack.describe() + ")";
      return wrong.empty();
    });
    return wrong;
  }
  void xdotool(const std::string& command) { testenv::run(display, "xdotool " + command); }
  void clickAt(TPoint screenPoint, const std::string& clicks = "click 1") {
    xdotool("mousemove " + std::to_string(screenPoint.X) + " " + std::to_string(screenPoint.Y) + " " + clicks);
  }

  // At 200 % the screen changes between sizes where Settings has three columns and where it is
  // narrow, once with the keys on each control that Tab reaches: the keys stay on that control and
  // it stands in view; with againstFreshStart, the page with the keys on its lowest control then
  // looks as a fresh start with the keys there draws it.
  void changeWithTheKeysOnEachStop(bool againstFreshStart) {
    openMainWindow(192);
    if (HasFatalFailure()) return;
    testenv::TxKeys keys(display);
    ASSERT_TRUE(keys.open()) << "no X test extension";
    const TSize wide = kScreenSizes[1], narrow = kScreenSizes[0];
    auto settingsOpen = [&] {
      win->selectTab(4);
      TlocPage& page = *win->locPage;
      // The keys on the page's first stop, as Ctrl+Tab to the page leaves them.
      desktop().setFocus(firstTabStop(&page)->Handle());
      return pollUntil(10000, [&] { return keysIn(page) && page.Visible(); });
    };
    ASSERT_TRUE(showSize(display, wide));
    ASSERT_TRUE(fills(wide));
    ASSERT_TRUE(settingsOpen());
    const bool wideColumns = !win->locPage->twoColumnLayout();
    ASSERT_TRUE(showSize(display, narrow));
    ASSERT_TRUE(fills(narrow));
    ASSERT_NE(wideColumns, !win->locPage->twoColumnLayout()) << "the two sizes lay Settings out alike";
    // The page's pixels on the screen, once two looks in a row find them alike (what waits to be
    // painted is).
    auto pagePixels = [&] {
      TlocPage& page = *win->locPage;
      std::vector<uint32_t> px, was;
      pollUntil(20000, [&] {
        desktop().update(win->Handle());
        const testenv::Shot shot = testenv::grabScreen(display, "settings.xwd");
        const TPoint o = onScreen(win->ScreenToClient(page.ClientToScreen(TPoint{0, 0})));
        was = std::exchange(px, {});
        for (int y = o.Y; y < std::min(o.Y + page.Height() * fscale, shot.height); ++y)
          for (int x = o.X; x < std::min(o.X + page.Width() * fscale, shot.width); ++x) px.push_back(shot.at(x, y));
        // Whole and still: a window the manager has not placed yet shows none of the page, or part.
        return px.size() == size_t(page.Width() * fscale) * size_t(page.Height() * fscale) && px == was;
      });
      return px;
    };
    std::string moved;
    TSize now = narrow;
    std::vector<HWND> reached;
    // The lowest control of the page: the screen it was looked at on, its Tab stop, what showed,
    // where it stands on the page unscrolled.
    int lowestStop = -1;
    TSize lowestOn;
    std::vector<uint32_t> lowestShown;
    int lowestOffset = 0, lowestTop = 0;
    for (int stop = 0; stop < 40; ++stop) {
      TlocPage& page = *win->locPage;
      const HWND had = desktop().focus();
      if (std::find(reached.begin(), reached.end(), had) != reached.end()) break;  // round the page
      reached.push_back(had);
      TWinControl* c = FindControl(had);
      ASSERT_TRUE(c) << "the keys are on no control";
      const std::string name = c->frameworkClass() + " (stop " + std::to_string(stop) + ")";
      now = now.cx == narrow.cx ? wide : narrow;
      ASSERT_TRUE(showSize(display, now));
      ASSERT_TRUE(fills(now)) << said(seen);
      desktop().processMessages();
      if (desktop().focus() != had) {
        TWinControl* to = FindControl(desktop().focus());
        moved += " " + name + " to " + (to ? to->frameworkClass() : std::string("nothing")) + ";";
        desktop().setFocus(had);
      }
      const int top = shortpage::topOnPage(c, &page);
      if (top < 0 || top + std::min(c->Height(), 24) > page.Height())
        moved += " " + name + " out of view at " + std::to_string(top) + ";";
      EXPECT_TRUE(serverKeysOnMain()) << name << ": the desktop's keyboard is elsewhere";
      if (const int unscrolled = top + page.scroll->offset(); unscrolled >= lowestTop) {
        lowestTop = unscrolled;
        lowestStop = stop;
        lowestOn = now;
        lowestShown = pagePixels();
        lowestOffset = page.scroll->offset();
      }
      const HWND before = desktop().focus();
      ASSERT_TRUE(keys.tap("Tab"));
      pollUntil(5000, [&] { return desktop().focus() != before; });
    }
    EXPECT_GE(reached.size(), 15u) << "Tab went round too few controls";
    EXPECT_TRUE(moved.empty()) << moved;
    if (!againstFreshStart) return;
    // A fresh start on that screen with the keys on the lowest control, reached by Tab as before.
    std::string names;
    for (HWND h : reached) {
      TWinControl* c = FindControl(h);
      names += " " + (c ? c->frameworkClass() + "@" + std::to_string(shortpage::topOnPage(c, win->locPage.get())) : "?");
    }
    ASSERT_GE(lowestStop, 0) << names << moved;
    win.reset();
    ASSERT_TRUE(showSize(display, lowestOn));
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    ASSERT_TRUE(fills(lowestOn)) << said(seen);
    ASSERT_TRUE(settingsOpen());
    for (int i = 0; i < lowestStop; ++i) {
      const HWND before = desktop().focus();
      ASSERT_TRUE(keys.tap("Tab"));
      pollUntil(5000, [&] { return desktop().focus() != before; });
    }
    ASSERT_TRUE(pollUntil(5000, [&] {
      TWinControl* c = FindControl(desktop().focus());
      return c && shortpage::topOnPage(c, win->locPage.get()) + win->locPage->scroll->offset() == lowestTop;
    })) << "Tab went elsewhere on a fresh start";
    desktop().processMessages();
    EXPECT_EQ(win->locPage->scroll->offset(), lowestOffset);
    const std::vector<uint32_t> fresh = pagePixels();
    ASSERT_EQ(fresh.size(), lowestShown.size());
    size_t differ = 0, first = fresh.size();
    for (size_t i = 0; i < fresh.size(); ++i)
      if (fresh[i] != lowestShown[i]) differ += 1, first = std::min(first, i);
    const int w = win->locPage->Width() * fscale;
    if (differ != 0 && std::getenv("KESTROVA_KEEP_SHOTS")) {
      for (auto [name, px] : {std::pair{"after", &lowestShown}, std::pair{"fresh", const_cast<std::vector<uint32_t>*>(&fresh)}}) {
        std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(px->size() / w) + "\n255\n";
        for (uint32_t c : *px) ppm += {char(testenv::red(c)), char(testenv::green(c)), char(testenv::blue(c))};
        const std::string to = std::string(std::getenv("KESTROVA_KEEP_SHOTS")) + name + ".ppm";
        if (FILE* f = std::fopen(to.c_str(), "wb")) {
          std::fwrite(ppm.data(), 1, ppm.size(), f);
          std::fclose(f);
        }
        std::cout << "kept " << to << "\n";
      }
    }
    EXPECT_EQ(differ, 0u) << "pixels of the page after the change differ from a fresh start's, the first at "
                          << first % w << "," << first / w;
  }

  std::unique_ptr<testenv::TscreenWithManager> screen;
  std::string display, cfg;
  std::unique_ptr<TKestrova8Win> win;
  TRect seen;
  int fscale = 1;
  bool fopen = false;
};

// Each page shown in turn while the screen changes four times: the window fills the new screen
// (the X window itself, as the server has it) and the caption's close box stands at its right
// end, its cross drawn there.
TEST_P(ScreenChangeOnXvfb, TheMainWindowFillsEachNewScreenOnEveryPage) {
  setenv("DISPLAY", display.c_str(), 1);
  auto backend = makeSdlBackend();
  ASSERT_TRUE(backend) << "no display";
  resetDesktop(std::move(backend));
  createOs();
  initControlSet();
  {
    auto win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    const unsigned long id = desktop().backend().nativeId(win->Handle());
    TRect seen;
    auto fills = [&](TSize s) {
      return pollUntil(30000, [&] {
        seen = screenBoxOf(display, id);
        return seen == filled(s) && win->Width() == s.cx;
      });
    };
    ASSERT_TRUE(fills(kScreenSizes.back())) << "at start: " << seen.Left << "," << seen.Top << " " << seen.width() << "x"
                                            << seen.height();
    for (int page = 0; page < 5; ++page) {
      win->selectTab(page);
      for (const TSize s : kScreenSizes) {
        SCOPED_TRACE(::testing::Message() << "page " << page << ", " << s.cx << "x" << s.cy);
        ASSERT_TRUE(showSize(display, s));
        EXPECT_TRUE(fills(s)) << seen.Left << "," << seen.Top << " " << seen.width() << "x" << seen.height();
        // The close box's cross: its two strokes meet at the box's middle, in the line colour.
        const int c = win->capH();
        desktop().update(win->Handle());
        const testenv::Shot shot = testenv::grabScreen(display, "screenchange.xwd");
        ASSERT_EQ(shot.width, s.cx);
        const int x = s.cx - c + c / 2 + 1, y = c / 2;
        EXPECT_NE(shot.at(x, y), shot.at(s.cx - c + 2, 2)) << "no cross in the close box at the screen's right end";
      }
    }
    win.reset();
  }
  freeOs();
  resetDesktop(std::make_unique<THeadlessBackend>());
}

// The maximised main window goes from one filled screen to the next without a box in between: its
// top-left corner, where the caption's tabs are, stays at the screen's all the way, as the server
// reports every move and size of it (its frame under a manager). A box in between left the caption
// strip for a moment, and a click there then went to the desktop: a manager took the activation
// away, and keys typed afterwards reached no window. The window that was active stays so.
TEST_P(ScreenChangeOnXvfb, TheMainWindowGoesStraightToEachNewScreenAndStaysActive) {
  openMainWindow(96);
  if (HasFatalFailure()) return;
  const unsigned long main = desktop().backend().nativeId(win->Handle());
  const std::unique_ptr<Display, int (*)(Display*)> own(XOpenDisplay(display.c_str()), XCloseDisplay);
  ASSERT_NE(own, nullptr);
  Display* x = own.get();
  const Window root = DefaultRootWindow(x);
  // The window the manager says is active, 0 for none (always 0 without one).
  auto activeWindow = [&] {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long active = 0;
    if (XGetWindowProperty(x, root, XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
      active = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return active;
  };
  ASSERT_TRUE(pollUntil(10000, [&] { return serverKeysOnMain() && (!GetParam() || activeWindow() == main); }))
      << "the main window was not active at the start";
  const unsigned long top = testenv::topLevelOf(display, main);
  ASSERT_NE(top, 0u);
  XSelectInput(x, root, SubstructureNotifyMask);
  XSync(x, False);
  for (const TSize s : {kOtherSizes[0], kOtherSizes[1], kScreenSizes[0], kScreenSizes.back()}) {
    SCOPED_TRACE(::testing::Message() << s.cx << "x" << s.cy);
    ASSERT_TRUE(showSize(display, s));
    ASSERT_TRUE(fills(s)) << said(seen);
    XSync(x, False);
    std::string between;
    while (XPending(x) > 0) {
      XEvent e;
      XNextEvent(x, &e);
      const XConfigureEvent& c = e.xconfigure;
      if (e.type == ConfigureNotify && c.window == top && (c.x != 0 || c.y != 0))
        between += " " + said(Bounds(c.x, c.y, c.width, c.height));
    }
    EXPECT_TRUE(between.empty()) << "the window left the screen's corner on the way, for" << between;
    EXPECT_TRUE(pollUntil(5000, [&] { return serverKeysOnMain() && (!GetParam() || activeWindow() == main); }))
        << "the main window is no longer the active one";
  }
}

// A dialog open near the bottom right of the screen while the screen is made smaller: it comes
// back inside the new screen, its buttons where a click reaches them, and stays as large.
TEST_P(ScreenChangeOnXvfb, AnOpenDialogComesBackInsideASmallerScreen) {
  setenv("DISPLAY", display.c_str(), 1);
  auto backend = makeSdlBackend();
  ASSERT_TRUE(backend) << "no display";
  resetDesktop(std::move(backend));
  createOs();
  TRect seen;
  {
    TForm dialog;
    dialog.SetBounds(1200, 600, 600, 400);
    const TSize smaller = kScreenSizes.front();
    bool inside = false;
    testenv::when([&] { return dialog.modal() && desktop().isVisible(dialog.Handle()); }, [&] {
      showSize(display, smaller);
      const uint32_t from = desktop().now();
      testenv::when(
          [&, from] {
            seen = screenBoxOf(display, desktop().backend().nativeId(dialog.Handle()));
            inside = seen.width() == 600 && seen.height() == 400 &&
                     seen.intersected(Bounds(0, 0, smaller.cx, smaller.cy)) == seen;
            return inside || desktop().now() - from > 30000;
          },
          [&] { dialog.ModalResult = mrOk; });
    });
    dialog.ShowModal();
    EXPECT_TRUE(inside) << seen.Left << "," << seen.Top << " " << seen.width() << "x" << seen.height();
  }
  freeOs();
  resetDesktop(std::make_unique<THeadlessBackend>());
}

// A dialog of Settings open while the screen is made smaller and larger again: the main window
// under it follows each change as it comes (its caption's buttons on the screen), the dialog
// stays inside the screen, and the main window still fills the screen once the dialog is closed.
TEST_P(ScreenChangeOnXvfb, TheMainWindowFollowsChangesMadeWhileADialogIsOpen) {
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi");
    openMainWindow(dpi);
    if (HasFatalFailure()) return;
    win->selectTab(4);
    TlocPage& settings = *win->locPage;
    const struct {
      const char* id;
      TWinControl* opener;
    } dialogs[] = {{"export of the locations", settings.exportBut.get()}, {"the latitude's dialog", settings.latEdit.get()}};
    for (const auto& d : dialogs) {
      SCOPED_TRACE(d.id);
      std::string failed;
      bool done = false;
      // Inside the dialog's loop: each change in turn, the dialog and the main window looked at
      // after each; then the dialog is closed.
      auto dialogOpen = [&] {
        const HWND m = desktop().modalForm();
        return m != 0 && m != win->Handle() && desktop().isVisible(m);
      };
      testenv::when(dialogOpen, [&] {
        const HWND dialog = desktop().modalForm();
        for (const TSize s : {kScreenSizes[0], kScreenSizes[1]}) {
          showSize(display, s);
          if (!fills(s)) failed += " main window " + said(seen) + " on " + std::to_string(s.cx) + "x" + std::to_string(s.cy) + ";";
          if (!pollUntil(10000, [&] { return inside(dialog, s); }))
            failed += " the dialog at " + said(screenBoxOf(display, desktop().backend().nativeId(dialog))) + " on " +
                      std::to_string(s.cx) + "x" + std::to_string(s.cy) + ";";
        }
        if (auto* f = dynamic_cast<TForm*>(FindControl(dialog))) f->Close();
        done = true;
      });
      clickAt(middleOnScreen(*d.opener));
      ASSERT_TRUE(pollUntil(60000, [&] { return done && desktop().modalForm() == 0; })) << "the dialog did not open or close";
      EXPECT_TRUE(failed.empty()) << failed;
      EXPECT_TRUE(fills(kScreenSizes[1])) << "after the dialog closed: " << said(seen);
      // The next change with no dialog open, back to where the run began.
      ASSERT_TRUE(showSize(display, kScreenSizes.back()));
      EXPECT_TRUE(fills(kScreenSizes.back())) << said(seen);
    }
    TearDown();
  }
}

// The window minimised by its caption's own button when the screen changes: back from the task
// bar (a window manager's; without one the window stays where it is) it fills the new screen, and
// a double click on the caption restores it to a box inside that screen.
TEST_P(ScreenChangeOnXvfb, AChangeWhileMinimisedIsFollowedAndTheRestoredBoxFitsTheNewScreen) {
  openMainWindow(96);
  if (HasFatalFailure()) return;
  const unsigned long id = desktop().backend().nativeId(win->Handle());
  for (const TSize s : {kScreenSizes[0], kScreenSizes[1], TSize{1280, 720}}) {
    SCOPED_TRACE(::testing::Message() << s.cx << "x" << s.cy);
    const int c = win->capH();
    clickAt(onScreen(TPoint{win->Width() - 2 * c - c / 2, c / 2}));
    if (GetParam()) {
      ASSERT_TRUE(pollUntil(10000, [&] { return desktop().backend().isOutOfSight(win->Handle()); })) << "not minimised";
    }
    ASSERT_TRUE(showSize(display, s));
    pollUntil(1000, [] { return false; });  // the change comes while it is minimised
    if (GetParam()) xdotool("windowactivate " + std::to_string(id));
    EXPECT_TRUE(fills(s)) << said(seen);
    // A double click on the caption's free part restores the window.
    int x = win->Width() - 4 * c;
    auto free = [&](int at) {
      win->classify(at, c / 2);
      return win->hit == hit_caption && desktop().childFromPoint(win->Handle(), TPoint{at, c / 2}) == win->Handle();
    };
    while (x > 0 && !free(x)) --x;
    win->hit = hit_none;
    ASSERT_GT(x, 0) << "no free part of the caption";
    clickAt(onScreen(TPoint{x, c / 2}), "click --repeat 2 --delay 80 1");
    EXPECT_TRUE(pollUntil(10000, [&] { return !win->maximized() && win->pendingResizes == 0; })) << "not restored";
    const TRect b = screenBoxOf(display, id);
    EXPECT_EQ(b.intersected(Bounds(0, 0, s.cx, s.cy)), b) << "restored to " << said(b);
    EXPECT_FALSE(b.isEmpty());
    // Maximised again for the next round.
    win->doCommand(-1);
    ASSERT_TRUE(fills(s)) << said(seen);
  }
}

TEST_P(ScreenChangeOnXvfb, At200PercentTheKeysStayOnTheSettingsControlThatHadThem) { changeWithTheKeysOnEachStop(false); }

// The page after those changes against a fresh start: the locations list, its top and its lines
// above the page's, shows the fill under its lines whichever layouts came before.
TEST_P(ScreenChangeOnXvfb, At200PercentThePageAfterAChangeLooksAsAFreshStartsDoes) {
  changeWithTheKeysOnEachStop(true);
}

// The wall clock covers the monitor it stands on (the one screen) after each change.
TEST_P(ScreenChangeOnXvfb, TheWallClockCoversEachNewScreen) {
  const std::string errFile = testenv::tempDir() + "wall-stderr.txt";
  pid_t wall = clocktest::spawn({clocktest::programPath("Kestrova_Saver"), "wall"}, errFile, display);
  ASSERT_GT(wall, 0);
  clocktest::Reap reap{wall};
  TRect seen;
  auto covers = [&](TSize s) {
    return clocktest::waitFor(
        [&] {
          const unsigned long w = clocktest::windowOfClass(display, "qysaver");
          seen = w ? screenBoxOf(display, w) : TRect{};
          return seen == Bounds(0, 0, s.cx, s.cy);
        },
        30000);
  };
  ASSERT_TRUE(covers(kScreenSizes.back())) << testenv::readFile(errFile);
  for (const TSize s : kScreenSizes) {
    SCOPED_TRACE(::testing::Message() << s.cx << "x" << s.cy);
    ASSERT_TRUE(showSize(display, s));
    EXPECT_TRUE(covers(s)) << seen.Left << "," << seen.Top << " " << seen.width() << "x" << seen.height();
  }
  kill(wall, SIGTERM);
  int status = 0;
  double cpu = 0;
  clocktest::waitEnd(wall, 20000, status, cpu);
  wall = 0;
}

// Changes in a burst, none waited for, while a dialog of Settings or a message box is open, at
// 100 % and 200 %: the main window fills the last screen, the box lies inside it, and once the
// box is closed the keys are back on the control that had them, in view.
TEST_P(ScreenChangeOnXvfb, ABurstOfChangesWhileADialogOrAMessageIsOpenEndsOnTheLastScreen) {
  setenv("KESTROVA_CLOCK", "1765843200", 1);
  const std::vector<TSize> burst{kScreenSizes[0], kScreenSizes[1], kScreenSizes[2], kScreenSizes[0]};
  for (const int dpi : {96, 192}) {
    for (const bool message : {false, true}) {
      SCOPED_TRACE(::testing::Message() << dpi << " dpi, " << (message ? "a message box" : "the export dialog"));
      openMainWindow(dpi);
      if (HasFatalFailure()) return;
      win->selectTab(4);
      TlocPage& settings = *win->locPage;
      desktop().setFocus(settings.exportBut->Handle());
      ASSERT_TRUE(pollUntil(5000, [&] { return desktop().focus() == settings.exportBut->Handle(); }));
      std::string failed;
      bool done = false;
      testenv::when(
          [&] {
            const HWND m = desktop().modalForm();
            return m != 0 && m != win->Handle() && desktop().isVisible(m);
          },
          [&] {
            const HWND dialog = desktop().modalForm();
            for (const TSize s : burst) showSize(display, s);
            const TSize s = burst.back();
            if (!fills(s)) failed += " main window " + said(seen) + ";";
            if (!pollUntil(10000, [&] { return inside(dialog, s); }))
              failed += " the box at " + said(screenBoxOf(display, desktop().backend().nativeId(dialog))) + ";";
            if (!desktop().within(desktop().focus(), dialog)) failed += " the keys left the box;";
            if (auto* f = dynamic_cast<TForm*>(FindControl(dialog))) f->ModalResult = mrCancel;
            done = true;
          });
      if (message) yo("A message standing open while the screen changes");
      else clickAt(middleOnScreen(*settings.exportBut));
      ASSERT_TRUE(pollUntil(90000, [&] { return done && desktop().modalForm() == 0; })) << "the box did not open or close";
      EXPECT_TRUE(failed.empty()) << failed;
      EXPECT_TRUE(fills(burst.back())) << "after the box closed: " << said(seen);
      EXPECT_TRUE(pollUntil(5000, [&] { return desktop().focus() == settings.exportBut->Handle(); }))
          << "the keys went to " << (FindControl(desktop().focus()) ? FindControl(desktop().focus())->frameworkClass() : "nothing");
      const int top = shortpage::topOnPage(settings.exportBut.get(), &settings);
      EXPECT_TRUE(top >= 0 && top + settings.exportBut->Height() <= settings.Height()) << "out of view at " << top;
      {
        // As a fresh start at that size with the keys given to the same control.
        desktop().processMessages();
        const int after = settings.scroll->offset();
        auto pixels = [&] {
          std::vector<uint32_t> px, was;
          pollUntil(20000, [&] {
            TlocPage& page = *win->locPage;
            desktop().update(win->Handle());
            const testenv::Shot shot = testenv::grabScreen(display, "burst.xwd");
            const TPoint o = onScreen(win->ScreenToClient(page.ClientToScreen(TPoint{0, 0})));
            was = std::exchange(px, {});
            for (int y = o.Y; y < std::min(o.Y + page.Height() * fscale, shot.height); ++y)
              for (int x = o.X; x < std::min(o.X + page.Width() * fscale, shot.width); ++x) px.push_back(shot.at(x, y));
            return px == was;
          });
          return px;
        };
        const std::vector<uint32_t> shown = pixels();
        win.reset();
        win = std::make_unique<TKestrova8Win>();
        win->FormCreate();
        ASSERT_TRUE(fills(burst.back())) << said(seen);
        win->selectTab(4);
        desktop().setFocus(win->locPage->exportBut->Handle());
        ASSERT_TRUE(pollUntil(5000, [&] { return desktop().focus() == win->locPage->exportBut->Handle(); }));
        desktop().processMessages();
        EXPECT_EQ(win->locPage->scroll->offset(), after) << "the page scrolled otherwise than a fresh start";
        const std::vector<uint32_t> fresh = pixels();
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < std::min(fresh.size(), shown.size()); ++i)
          if (fresh[i] != shown[i] && differ++ == 0) first = i;
        EXPECT_EQ(fresh.size(), shown.size());
        EXPECT_EQ(differ, 0u) << "pixels differ from a fresh start's, the first at " << first % (win->locPage->Width() * fscale) << ","
                              << first / (win->locPage->Width() * fscale);
      }
      ASSERT_TRUE(showSize(display, kScreenSizes.back()));
      EXPECT_TRUE(fills(kScreenSizes.back())) << said(seen);
      TearDown();
    }
  }
}

// Minimised by the caption's button, the screen changed twice: back by the task switch (a window
// manager's activation), the window fills the last screen, and a double click on its caption
// restores it to a box inside that screen; at 100 % and 200 %.
TEST_P(ScreenChangeOnXvfb, TwoChangesWhileMinimisedAndBackByTheTaskSwitch) {
  if (!GetParam()) GTEST_SKIP() << "without a window manager nothing minimises";
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi");
    openMainWindow(dpi);
    if (HasFatalFailure()) return;
    const unsigned long id = desktop().backend().nativeId(win->Handle());
    for (const auto& [a, b] : {std::pair{kScreenSizes[2], kScreenSizes[1]}, std::pair{kScreenSizes[1], kScreenSizes[0]}}) {
      SCOPED_TRACE(::testing::Message() << a.cx << "x" << a.cy << " then " << b.cx << "x" << b.cy);
      const int c = win->capH();
      clickAt(onScreen(TPoint{win->Width() - 2 * c - c / 2, c / 2}));
      // As the server has it: the window manager took it off the screen.
      ASSERT_TRUE(pollUntil(10000, [&] {
        return testenv::runCommand("DISPLAY=" + display + " xwininfo -id " + std::to_string(id) + " 2>/dev/null", nullptr)
                   .find("IsUnMapped") != std::string::npos;
      })) << "not minimised";
      // Our desktop sees it minimised too (at any scale), so that the changes wait for it.
      EXPECT_TRUE(pollUntil(5000, [&] { return desktop().backend().isOutOfSight(win->Handle()); }));
      ASSERT_TRUE(showSize(display, a));
      pollUntil(700, [] { return false; });
      ASSERT_TRUE(showSize(display, b));
      pollUntil(700, [] { return false; });
      xdotool("windowactivate " + std::to_string(id));
      EXPECT_TRUE(fills(b)) << said(seen);
      // Restored by a double click on the caption's free part: a box inside that screen.
      int x = win->Width() - 4 * c;
      auto free = [&](int at) {
        win->classify(at, c / 2);
        return win->hit == hit_caption && desktop().childFromPoint(win->Handle(), TPoint{at, c / 2}) == win->Handle();
      };
      while (x > 0 && !free(x)) --x;
      win->hit = hit_none;
      ASSERT_GT(x, 0) << "no free part of the caption";
      clickAt(onScreen(TPoint{x, c / 2}), "click --repeat 2 --delay 80 1");
      EXPECT_TRUE(pollUntil(10000, [&] { return !win->maximized() && win->pendingResizes == 0; })) << "not restored";
      const TRect r = screenBoxOf(display, id);
      EXPECT_FALSE(r.isEmpty());
      EXPECT_EQ(r.intersected(Bounds(0, 0, b.cx, b.cy)), r) << "restored to " << said(r);
      win->doCommand(-1);
      ASSERT_TRUE(fills(b)) << said(seen);
    }
    ASSERT_TRUE(showSize(display, kScreenSizes.back()));
    TearDown();
  }
}

// At 200 % the keys on the lowest control of Settings while the screen goes between the narrow
// layout and three columns and back, each change waited for and then three at once: the keys
// stay on that control and it stands in view.
TEST_P(ScreenChangeOnXvfb, At200PercentTheKeysFarDownStayThroughChangesUpAndDownAndBack) {
  openMainWindow(192);
  if (HasFatalFailure()) return;
  testenv::TxKeys keys(display);
  ASSERT_TRUE(keys.open()) << "no X test extension";
  const TSize wide = kScreenSizes[1], narrow = kScreenSizes[0];
  ASSERT_TRUE(showSize(display, narrow));
  ASSERT_TRUE(fills(narrow));
  win->selectTab(4);
  TlocPage& page = *win->locPage;
  desktop().setFocus(firstTabStop(&page)->Handle());
  ASSERT_TRUE(pollUntil(10000, [&] { return keysIn(page) && page.Visible(); }));
  std::vector<HWND> reached;
  HWND lowest = 0;
  int lowestTop = -1;
  for (int stop = 0; stop < 40; ++stop) {
    const HWND had = desktop().focus();
    if (std::find(reached.begin(), reached.end(), had) != reached.end()) break;
    reached.push_back(had);
    if (TWinControl* c = FindControl(had)) {
      const int t = shortpage::topOnPage(c, &page) + page.scroll->offset();
      if (t >= lowestTop) lowestTop = t, lowest = had;
    }
    ASSERT_TRUE(keys.tap("Tab"));
    pollUntil(5000, [&] { return desktop().focus() != had; });
  }
  ASSERT_NE(lowest, HWND(0));
  desktop().setFocus(lowest);
  ASSERT_TRUE(pollUntil(5000, [&] { return desktop().focus() == lowest; }));
  TWinControl* c = FindControl(lowest);
  const std::string name = c->frameworkClass();
  auto check = [&](const std::string& when) {
    desktop().processMessages();
    EXPECT_EQ(desktop().focus(), lowest) << when << ": the keys left " << name << " for "
                                         << (FindControl(desktop().focus()) ? FindControl(desktop().focus())->frameworkClass() : "nothing");
    const int top = shortpage::topOnPage(c, &page);
    EXPECT_TRUE(top >= 0 && top + std::min(c->Height(), 24) <= page.Height()) << when << ": " << name << " out of view at " << top;
    EXPECT_TRUE(serverKeysOnMain()) << when;
  };
  for (const TSize s : {wide, narrow, wide, narrow}) {
    ASSERT_TRUE(showSize(display, s));
    ASSERT_TRUE(fills(s)) << said(seen);
    check(std::to_string(s.cx) + "x" + std::to_string(s.cy));
  }
  for (const TSize s : {wide, narrow, wide}) showSize(display, s);
  ASSERT_TRUE(fills(wide)) << said(seen);
  check("after a burst");
}

// A burst of changes under the wall clock: it covers the last screen.
TEST_P(ScreenChangeOnXvfb, TheWallClockCoversTheLastScreenOfABurst) {
  const std::string errFile = testenv::tempDir() + "wall-stderr.txt";
  pid_t wall = clocktest::spawn({clocktest::programPath("Kestrova_Saver"), "wall"}, errFile, display);
  ASSERT_GT(wall, 0);
  clocktest::Reap reap{wall};
  TRect seen;
  auto covers = [&](TSize s) {
    return clocktest::waitFor(
        [&] {
          const unsigned long w = clocktest::windowOfClass(display, "qysaver");
          seen = w ? screenBoxOf(display, w) : TRect{};
          return seen == Bounds(0, 0, s.cx, s.cy);
        },
        30000);
  };
  ASSERT_TRUE(covers(kScreenSizes.back())) << testenv::readFile(errFile);
  for (const TSize s : {kScreenSizes[0], kScreenSizes[1], kScreenSizes[2]}) showSize(display, s);
  EXPECT_TRUE(covers(kScreenSizes[2])) << said(seen);
  for (const TSize s : {kScreenSizes[1], kScreenSizes[0], kScreenSizes[3]}) showSize(display, s);
  EXPECT_TRUE(covers(kScreenSizes[3])) << said(seen);
  kill(wall, SIGTERM);
  int status = 0;
  double cpu = 0;
  clocktest::waitEnd(wall, 20000, status, cpu);
  wall = 0;
}

// The screen grows, shrinks and changes in a burst while a dialog of Settings (the export and
// import pickers, the latitude's dialog) or a message box is open, at 100 % and 200 %: after each
// change the box stands above the main window that filled the new screen, shown, with the keys,
// as a window manager keeps them and, without one, the program; the keys then typed reach it.
TEST_P(ScreenChangeOnXvfb, AnOpenDialogStaysAboveTheMainWindowWithTheKeysThroughEachChange) {
  const TSize from = kScreenSizes.back();
  const std::vector<std::vector<TSize>> changes{{kScreenSizes[1]},
                                                {kScreenSizes[0]},
                                                {kOtherSizes[1]},
                                                {from},
                                                {kScreenSizes[2], kScreenSizes[1], kScreenSizes[0], kScreenSizes[1]}};
  for (const int dpi : {96, 192}) {
    openMainWindow(dpi);
    if (HasFatalFailure()) return;
    win->selectTab(4);
    TlocPage& settings = *win->locPage;
    enum class Box { exportPicker, importPicker, latitude, message };
    for (const Box box : {Box::exportPicker, Box::importPicker, Box::latitude, Box::message}) {
      const char* const names[] = {"the export picker", "the import picker", "the latitude's dialog", "a message box"};
      SCOPED_TRACE(::testing::Message() << dpi << " dpi, " << names[int(box)]);
      std::string failed;
      bool typed = false;
      uint32_t typedAt = 0;
      HWND dialog = 0;
      auto ready = [&] {
        const HWND m = desktop().modalForm();
        if (m == 0 || m == win->Handle() || !desktop().isVisible(m)) return false;
        return box != Box::latitude || desktop().focus() == settings.latEdit->degEdit->Handle();
      };
      testenv::when(ready, [&] {
        dialog = desktop().modalForm();
        const unsigned long id = desktop().backend().nativeId(dialog);
        for (const std::vector<TSize>& change : changes) {
          for (const TSize s : change) showSize(display, s);
          const TSize s = change.back();
          const std::string on = " on " + std::to_string(s.cx) + "x" + std::to_string(s.cy) + (change.size() > 1 ? " (a burst)" : "") + ":";
          if (!fills(s)) failed += on + " main window " + said(seen) + ";";
          if (!pollUntil(10000, [&] { return inside(dialog, s); })) failed += on + " the box outside the screen;";
          if (const std::string wrong = notOverTheMainWindow(id); !wrong.empty()) failed += on + wrong;
          // The latitude's field, which the page lays out too, stays what the dialog shows.
          TWinControl* const form = FindControl(dialog);
          TPickLatLong& field = *settings.latEdit;
          if (box == Box::latitude && !pollUntil(5000, [&] {
                return form && field.Parent() == form && field.BoundsRect().intersected(form->ClientRect()) == field.BoundsRect();
              }))
            failed += on + " the latitude's field out of its dialog at " + said(field.BoundsRect()) + ";";
        }
        // Typed as the user types into what they see: the latitude over the degrees the dialog
        // opened with selected and Return, Return on the message, Escape on a picker.
        xdotool(box == Box::latitude ? "key --delay 60 1 2 Return" : box == Box::message ? "key Return" : "key Escape");
        typed = true;
        typedAt = desktop().now();
      });
      // A box the keys did not reach is closed after a while, so that the test goes on.
      const uintptr_t watchdog = desktop().setTimer(500, [&] {
        if (!typed || desktop().modalForm() != dialog || desktop().now() - typedAt < 20000) return;
        failed += " the keys typed did not reach the box;";
        if (auto* f = dynamic_cast<TForm*>(FindControl(dialog))) f->ModalResult = mrCancel;
      });
      switch (box) {
        case Box::exportPicker: clickAt(middleOnScreen(*settings.exportBut)); break;
        case Box::importPicker: clickAt(middleOnScreen(*settings.importBut)); break;
        case Box::latitude: clickAt(middleOnScreen(*settings.latEdit)); break;
        case Box::message: yo("A message standing open while the screen changes"); break;
      }
      ASSERT_TRUE(pollUntil(180000, [&] { return typed && desktop().modalForm() == 0; })) << "the box did not open or close";
      desktop().killTimer(0, watchdog);
      EXPECT_TRUE(failed.empty()) << failed;
      if (box == Box::latitude) {
        EXPECT_DOUBLE_EQ(settings.latEdit->angle(), 12);
        // Back on the page where its last layout put it, scrolled as far as the longitude under it.
        const TPickLatLong &lat = *settings.latEdit, &lon = *settings.longEdit;
        EXPECT_TRUE(lat.Left() == lon.Left() && lat.Width() == lon.Width() &&
                    lon.Top() - lat.Top() == lon.bounds().Top - lat.bounds().Top)
            << "the field came back at " << said(lat.BoundsRect()) << " over the longitude at " << said(lon.BoundsRect());
      }
      ASSERT_TRUE(showSize(display, from));
      ASSERT_TRUE(fills(from)) << said(seen);
    }
    TearDown();
  }
}

// The wall clock launched from Settings, then the screen changed to other sizes one at a time and
// in a burst, at 100 % and 200 %: after each change the wall clock covers the new screen above the
// main window (which filled it too) with the keys, as a window manager keeps them and, without one,
// the programs; nothing typed reaches the page hidden under it.
TEST_P(ScreenChangeOnXvfb, TheWallClockStaysAboveTheMainWindowThroughEachChange) {
  const std::vector<std::vector<TSize>> changes{{kScreenSizes[0]},
                                                {kScreenSizes[1]},
                                                {kOtherSizes[0]},
                                                {kScreenSizes[2], kScreenSizes[1], kScreenSizes[0], kScreenSizes[3]}};
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(::testing::Message() << dpi << " dpi");
    openMainWindow(dpi);
    if (HasFatalFailure()) return;
    win->selectTab(4);
    TlocPage& settings = *win->locPage;
    settings.wall.program = clocktest::programPath("Kestrova_Saver");
    desktop().setFocus(settings.nameEdit->Handle());
    const std::string name = settings.nameEdit->text();
    // The saver opens real windows: the tests' headless switch stays behind.
    unsetenv("KESTROVA_HEADLESS");
    const bool launched = settings.launchWallClock();
    setenv("KESTROVA_HEADLESS", "1", 1);
    ASSERT_TRUE(launched);
    unsigned long clock = 0;
    TRect box;
    auto covers = [&](TSize s) {
      return pollUntil(30000, [&] {
        clock = clocktest::windowOfClass(display, kWallClockClass);
        box = clock ? screenBoxOf(display, clock) : TRect{};
        return box == Bounds(0, 0, s.cx, s.cy);
      });
    };
    ASSERT_TRUE(covers(kScreenSizes.back())) << "no wall clock over the screen: " << said(box);
    ASSERT_EQ(notOverTheMainWindow(clock), "") << "as it opened";
    for (const std::vector<TSize>& change : changes) {
      for (const TSize s : change) showSize(display, s);
      const TSize s = change.back();
      SCOPED_TRACE(::testing::Message() << s.cx << "x" << s.cy << (change.size() > 1 ? " (a burst)" : ""));
      EXPECT_TRUE(fills(s)) << "main window " << said(seen);
      EXPECT_TRUE(covers(s)) << "wall clock " << said(box);
      EXPECT_EQ(notOverTheMainWindow(clock), "");
      xdotool("key --delay 60 q x");
    }
    x11::closeWindow(clock);
    ASSERT_TRUE(pollUntil(20000, [&] { return clocktest::windowOfClass(display, kWallClockClass) == 0; }));
    // Back in the page's name, a key typed now comes after any that reached it before: only it is there.
    ASSERT_TRUE(pollUntil(10000, [&] { return serverKeysOnMain() && desktop().focus() == settings.nameEdit->Handle(); }))
        << "the keys did not come back to the page";
    xdotool("key 7");
    EXPECT_TRUE(pollUntil(10000, [&] { return settings.nameEdit->text().size() > name.size(); }));
    EXPECT_EQ(settings.nameEdit->text().size(), name.size() + 1)
        << "keys typed over the wall clock reached the page: '" << settings.nameEdit->text() << "'";
    ASSERT_TRUE(showSize(display, kScreenSizes.back()));
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(, ScreenChangeOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
