// The screen changing its size under the running world clock (xrandr on our own Xvfb, whose one
// output takes the modes given to it), bare and under a window manager: on every page the main
// window fills the new screen again, its caption boxes on it, four changes a page; the wall clock
// covers its monitor again too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clock/Kestrova8main.h"
#include "core/r_base.h"
#include "platform/folders.h"
#include "platform/windows.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/clock/settingsdata.h"
#include "tests/ui/xvfb_screens.h"
#include "ui/r_QYcontrols.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;
using testenv::pollUntil;

// The largest screen the server takes, and the sizes it is changed to, in order.
constexpr const char* kLargest = "2560x1440x24";
const std::vector<TSize> kScreenSizes{{1366, 768}, {2560, 1440}, {1280, 720}, {1920, 1080}};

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
  for (const TSize s : kScreenSizes) {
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
  std::unique_ptr<testenv::TscreenWithManager> screen;
  std::string display, cfg;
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

INSTANTIATE_TEST_SUITE_P(, ScreenChangeOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
