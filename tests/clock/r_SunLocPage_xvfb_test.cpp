// The Settings tab of the running program under our own Xvfb, used as a new user would, at 100 %
// and 200 %: rename the home location, press "Launch wall clock", and the wall clock appears with
// the new name on its label; rename it again, bring the main window back and press again: the old
// wall clock goes, exactly one is left, and its label has changed with the name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "astro/r_SunLoc.h"
#include "clock/Kestrova8main.h"
#include "clock/r_SunLocPage.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/clock/settingsdata.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_support.h"
#include "platform/x11.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_listBox.h"

namespace {
namespace fs = std::filesystem;
using clocktest::waitFor;
using testenv::Shot;

int xdotool(const std::string& display, const std::string& args) {
  return std::system(("DISPLAY=" + display + " xdotool " + args + " >/dev/null 2>&1").c_str());
}
void click(const std::string& display, int x, int y) {
  xdotool(display, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}
// The process of each visible top-level window of the wall clock's class (not the window: the
// server hands a new client the ids of one that has gone, so a new wall clock's window may have
// the id of the one before it).
std::vector<long> wallClocks(const std::string& display) {
  std::vector<long> pids;
  const std::string cmd = "DISPLAY=" + display + " xdotool search --onlyvisible --class qysaver getwindowpid %@ 2>/dev/null";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return pids;
  char line[64];
  while (std::fgets(line, sizeof line, p)) pids.push_back(std::strtol(line, nullptr, 10));
  pclose(p);
  return pids;
}
bool white(uint32_t c) { return testenv::red(c) > 200 && testenv::green(c) > 200 && testenv::blue(c) > 200; }

// The top row of the map on a wall clock's screen: as wide as the screen, half as high, standing
// on the black bar below it, with another black bar above its strip; -1 when no map is seen there
// (the main window, say, still in front: a wall clock's window is shown a moment before it paints,
// and the main window's first and last rows are black as well).
int mapTop(const Shot& s) {
  if (s.width == 0 || s.at(s.width / 2, 0) != 0 || s.at(s.width / 2, s.height - 1) != 0) return -1;
  int bottom = -1;
  for (int y = s.height - 1; y > 0 && bottom < 0; --y)
    if (s.at(s.width / 2, y) != 0 || s.at(s.width / 3, y) != 0) bottom = y;
  const int top = bottom - s.width / 2 + 1;
  if (top <= 0 || bottom >= s.height - 1 || s.at(s.width / 2, (top + bottom) / 2) == 0) return -1;
  for (int x = 0; x < s.width; x += std::max(1, s.width / 16))
    if (s.at(x, top / 4) != 0) return -1;
  return top;
}

// A line of a label on the screen: its rows, and the columns its ink spans.
struct Tline {
  int top = 0, bottom = 0, left = 0, right = 0;
  [[nodiscard]] int width() const { return right - left + 1; }
};

// The lines of the label that stands right of and below the place (lat, lng), top-down, as the
// map starting at row `top` of a wall clock's screen shows it. Every line begins at the label's
// left edge, a few map pixels right of the place, and its letters are shaded from white at their
// tops and feet to grey between: the white of a digit 1 is its flag and its foot, far apart. So a
// line starts at the first row with white ink there, and takes in all white rows as far down as
// the first line (a name of capitals and w's, white throughout) is high; its ink runs right from
// there across gaps no wider than the space between two 1s. Only the label's texts are white
// there (the map's lines and marks are coloured, and the moon's white disc is darkened wherever
// the label's box covers it).
std::vector<Tline> labelLines(const Shot& s, int top, double lat, double lng) {
  const int W = s.width, H = W / 2;
  const double mapPx = double(W) / clocktest::kW;  // screen pixels of one pixel of the tiny map
  const int x = int(std::lround((lng + 180) / 360 * W)), y = top + int(std::lround((90 - lat) / 180 * H));
  const int lead0 = x + int(5 * mapPx), lead1 = x + int(16 * mapPx), gap = int(10 * mapPx);
  auto inkIn = [&](int row, int x0, int x1) {
    for (int c = std::max(x0, 0); c < std::min(x1, W); ++c)
      if (white(s.at(c, row))) return true;
    return false;
  };
  std::vector<Tline> lines;
  for (int row = y, last = -1; row < std::min(y + int(100 * mapPx), top + H); ++row) {
    if (!inkIn(row, lead0, lead1)) continue;
    const bool sameLine = last >= 0 && (row - last <= int(mapPx) + 1 ||
                                        row - lines.back().top < lines.front().bottom - lines.front().top + 1);
    if (sameLine) lines.back().bottom = row;
    else lines.push_back(Tline{row, row, lead0, lead0});
    last = row;
  }
  for (Tline& l : lines) {
    auto ink = [&](int c) {
      for (int row = l.top; row <= l.bottom; ++row)
        if (white(s.at(c, row))) return true;
      return false;
    };
    l.left = lead0;
    while (l.left < lead1 - 1 && !ink(l.left)) ++l.left;
    l.right = l.left;
    for (int c = l.left + 1, blank = 0; c < W && blank <= gap; ++c) {
      blank = ink(c) ? 0 : blank + 1;
      if (blank == 0) l.right = c;
    }
  }
  return lines;
}
constexpr double kOsloLat = 59.9, kOsloLong = 10.75;

// At 100 % and at 200 % (Xft.dpi 192, on a screen twice as wide and high): the page's layout in
// its own pixels, the wall clock at the screen's.
class SettingsWallClockOnXvfb : public ::testing::TestWithParam<int> {};

TEST_P(SettingsWallClockOnXvfb, ARenamedLocationReachesTheWallClockAndASecondLaunchLeavesOne) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xprop >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb, xdotool or xprop missing";
  const int sc = GetParam();
  const std::string program = clocktest::programPath("Kestrova8");
  ASSERT_TRUE(fs::exists(program)) << program;
  ASSERT_TRUE(fs::exists(clocktest::programPath("Kestrova_Saver")));
  testenv::Xvfb server(std::to_string(1280 * sc) + "x" + std::to_string(800 * sc) + "x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::string& display = server.display();
  testenv::run(display, "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" + std::to_string(96 * sc) + "'");

  // A new user's file: the shipped locations, Oslo at home.
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n" +
                         std::string(clocktest::shippedLocations()).substr(12));
  const std::string errFile = testenv::tempDir() + "settings-stderr.txt";
  pid_t pid = clocktest::spawn({program}, errFile, display);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  // Whatever happens, no wall clock outlives the test's display.
  struct CloseClocks {
    const std::string& display;
    int bottom;
    ~CloseClocks() {
      for (int i = 0; i < 3 && !wallClocks(display).empty(); ++i) click(display, 5, bottom);
    }
  } closeClocks{display, 800 * sc - 5};

  // KESTROVA_SETTINGS_DUMP names a folder that receives the screenshots, also of a failed run.
  struct Dump {
    ~Dump() {
      if (const char* dump = std::getenv("KESTROVA_SETTINGS_DUMP"))
        for (const char* f : {"settings0.xwd", "settings1.xwd", "wall1.xwd", "raised.xwd", "wall2.xwd"})
          if (fs::exists(testenv::tempDir() + f))
            fs::copy_file(testenv::tempDir() + f, std::string(dump) + "/" + f, fs::copy_options::overwrite_existing);
    }
  } dump;

  Shot shot;
  int tabLeft = -1, tabRight = -1;
  ASSERT_TRUE(waitFor(
      [&] {
        shot = testenv::grabScreen(display, "settings0.xwd");
        return shot.width == 1280 * sc && clocktest::unselectedTab(shot, 4, tabLeft, tabRight, 20 * sc);
      },
      45000))
      << "no window with its tabs; stderr: " << testenv::readFile(errFile);
  // Read again once the window holds still: at 200 % a first grab may show the tabs where they
  // stood before the window took its scaled size.
  ASSERT_TRUE(clocktest::waitStill(display, "settings0.xwd", shot, 20000) &&
              clocktest::unselectedTab(shot, 4, tabLeft, tabRight, 20 * sc));
  click(display, (tabLeft + tabRight) / 2, 12 * sc);

  const int top = clocktest::settledPageTop(display, "settings1.xwd", shot, 20000);
  ASSERT_GT(top, 0) << "the page did not appear and settle";
  const uint32_t settingsTab = shot.at(tabLeft + 3, 20 * sc);
  ASSERT_TRUE(std::abs(testenv::red(settingsTab) - 0x78) + std::abs(testenv::green(settingsTab) - 0x8C) +
                  std::abs(testenv::blue(settingsTab) - 0xA4) < 18)
      << "the Settings tab is not the one selected";
  // With one monitor the page's layout puts the name field at (324, 40) and the launch button at
  // (16, 492), page pixels, both 20 high (the page is taller than 682 pixels: the lower panels
  // start 34 below the 430-pixel list).
  ASSERT_GT(shot.height - top, 682 * sc);
  auto rename = [&](const std::string& name) {
    click(display, 420 * sc, top + 50 * sc);
    xdotool(display, "key ctrl+a");
    xdotool(display, "type --delay 20 '" + name + "'");
  };
  auto launch = [&] { click(display, 30 * sc, top + 502 * sc); };

  // The wall clock in front, other than the process `gone`, once it shows Oslo's label whole (its
  // name, time and day lines) and holds still: the labels come at the paint after the first map's,
  // and a minute's turn paints the map again. Its process and its lines; what was seen instead in
  // `seen`.
  std::string seen;
  auto labelShown = [&](long gone, const char* file, long& clock, std::vector<Tline>& lines) {
    return waitFor(
        [&] {
          const std::vector<long> clocks = wallClocks(display);
          const bool oldOne = clocks.size() == 1 && clocks[0] == gone;
          seen = oldOne ? "only the first wall clock" : std::to_string(clocks.size()) + " wall clocks";
          if (clocks.size() != 1 || oldOne) return false;
          const Shot s = testenv::grabScreen(display, file);
          const int mapAt = mapTop(s);
          seen = "no map";
          if (mapAt < 0) return false;
          lines = labelLines(s, mapAt, kOsloLat, kOsloLong);
          seen = std::to_string(lines.size()) + " lines in Oslo's label";
          if (lines.size() < 3) return false;
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
          seen = "a screen still changing";
          if (testenv::grabScreen(display, file).px != s.px) return false;
          clock = clocks[0];
          return true;
        },
        60000);
  };
  auto widths = [](const std::vector<Tline>& l) {
    std::string w;
    for (const Tline& line : l) w += " " + std::to_string(line.width());
    return w;
  };

  // A name much wider than the time below it reaches the first wall clock.
  rename("Wwwwwwwwwwwwwwwwwwwwwww");
  launch();
  long first = 0;
  std::vector<Tline> lines;
  ASSERT_TRUE(labelShown(0, "wall1.xwd", first, lines)) << "no wall clock with Oslo's label: " << seen
                                                        << "; stderr: " << testenv::readFile(errFile);
  EXPECT_GT(lines[0].width(), 2 * lines[1].width()) << "the label's line widths:" << widths(lines);

  // Back to the main window, which the wall clock covers, for a name far narrower than the time and
  // a second press: the first clock goes and a second comes with the new name on Oslo's label.
  const unsigned long main = clocktest::windowOfClass(display, "Kestrova8");
  ASSERT_NE(main, 0ul);
  // No window manager here: the window is raised and given the keyboard by hand.
  xdotool(display, "windowraise " + std::to_string(main));
  xdotool(display, "windowfocus " + std::to_string(main));
  rename("H");
  testenv::grabScreen(display, "raised.xwd");
  launch();
  long second = 0;
  ASSERT_TRUE(labelShown(first, "wall2.xwd", second, lines))
      << "no second wall clock with Oslo's label in place of the first: " << seen << "; stderr: " << testenv::readFile(errFile);
  EXPECT_LT(2 * lines[0].width(), lines[1].width())
      << "the label did not change with the name; its line widths:" << widths(lines);
  EXPECT_EQ(wallClocks(display).size(), 1u);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program lives on: " << testenv::readFile(errFile);
}

INSTANTIATE_TEST_SUITE_P(, SettingsWallClockOnXvfb, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return "At" + std::to_string(100 * p.param) + "Percent"; });

// The page's own children that have ended and not been collected.
int defunctChildren() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string stat = testenv::readFile(e.path().string() + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid) == 2 && ppid == getpid() && state == 'Z') ++n;
  }
  return n;
}

// A wall clock started from the page that ends (here a stand-in saver that ends at once) is
// collected while the page lives on: no defunct process stays behind, launch after launch. On our
// own Xvfb, where programs are really started.
TEST(SettingsOnXvfb, AWallClockThatEndsLeavesNoDefunctProcess) {
  if (!testenv::have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  testenv::Xvfb server("800x600x24", {"-noreset"});
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  testenv::DesktopOnXvfb desk(server);
  ASSERT_TRUE(desk.open());
  createOs();
  struct Free {
    ~Free() {
      locationsDir.clear();
      freeOs();
    }
  } freeing;
  initControlSet();
  const std::string data = settingstest::dataFolder("reapdata");
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", settingstest::twoLocations());
  locationsDir = cfg;
  TsunBase base(data + "sky.db", 1920);
  platform::TForm form;
  form.SetBounds(0, 0, 800, 600);
  form.Show();
  TlocPage page(&form, base);
  page.wall.find = [] { return 0ul; };
  page.wall.program = testenv::writeFile("reapbin/Kestrova_Saver", "#!/bin/sh\nexit 0\n");
  chmod(page.wall.program.c_str(), 0755);
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE(launch);
    ASSERT_TRUE(page.launchWallClock());
    const int pid = page.wallClockPid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(testenv::pollUntil(10000, [&] { return !fs::exists("/proc/" + std::to_string(pid)); }))
        << "still there: " << testenv::readFile("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_EQ(page.wallClockPid, 0);
    EXPECT_EQ(defunctChildren(), 0);
  }
}

// Deleting a location on the screen: the list shows what it holds, and nothing of the line that
// went or of where the list used to end (the list as deleted reads the same on the screen as the
// list drawn afresh), for the last line, a middle one and the only one left.
TEST(SettingsOnXvfb, DeletingALocationLeavesNoGhostOfTheLastLine) {
  if (!testenv::have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  testenv::Xvfb server("1280x800x24", {"-noreset"});
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  testenv::DesktopOnXvfb desk(server);
  ASSERT_TRUE(desk.open());
  createOs();
  struct Free {
    ~Free() {
      locationsDir.clear();
      freeOs();
    }
  } freeing;
  initControlSet();
  const std::string data = settingstest::dataFolder("ghostdata");
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     std::string(settingstest::twoLocations()) +
                         "[location 3]\r\nname=Beijing\r\nlat=39.9\r\nlong=116.4\r\nwindows name=China Standard Time\r\n\r\n"
                         "[location 4]\r\nname=Sydney\r\nlat=-33.9\r\nlong=151.2\r\nwindows name=AUS Eastern Standard Time\r\n\r\n");
  locationsDir = cfg;
  TsunBase base(data + "sky.db", 1920);
  platform::TForm form;
  form.SetBounds(0, 0, 1280, 760);
  form.Show();
  TlocPage page(&form, base);
  page.wall.find = [] { return 0ul; };
  page.SetBounds(0, 0, 1280, 740);
  page.doResize();
  TlistBox& list = *page.listBox2;
  ASSERT_EQ(list.count(), 4);
  // The list's pixels on the screen, once the program has drawn what it was asked to.
  auto listOnScreen = [&] {
    testenv::pollUntil(300, [] { return false; });
    const platform::TPoint at = list.ClientToScreen(platform::TPoint{0, 0});
    platform::TSurface s;
    EXPECT_TRUE(platform::x11::grabScreen(platform::Bounds(at.X, at.Y, list.Width(), list.Height()), s));
    return s;
  };
  auto sameSurface = [](const platform::TSurface& a, const platform::TSurface& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.width() == 0) return false;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
  };
  listOnScreen();
  for (const int line : {3, 1, 0, 0}) {
    SCOPED_TRACE(line);
    list.setItemIndex(line);
    page.doClick(&list);
    listOnScreen();
    page.doClick(page.delBut.get());
    const platform::TSurface deleted = listOnScreen();
    list.Invalidate();
    EXPECT_TRUE(sameSurface(deleted, listOnScreen())) << "the list shows lines it no longer holds";
  }
  EXPECT_EQ(list.count(), 0);
}

}  // namespace
