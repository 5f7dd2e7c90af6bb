// Monitors as the desktop reports them, under our own Xvfb: a screen 3840 × 1080 split by a
// client of ours into two monitors with RandR 1.5 (monitors last as long as the connection that
// set them, so the test keeps its own open). The list offers the two and never the screen-wide
// monitor of the server's output, the main window stands on one of them and the wall clock fills
// the one chosen for it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clock/Kestrova8main.h"
#include "core/TQYini.h"
#include "core/r_Monitors.h"
#include "platform/folders.h"
#include "platform/x11.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_support.h"
// Last: the X11 headers' macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {
namespace fs = std::filesystem;
using platform::Bounds;
using platform::TRect;

// A window's place and size on the screen, from xwininfo; empty for none.
TRect windowGeometry(const std::string& display, unsigned long window) {
  const std::string cmd = "xwininfo -display " + display + " -id " + std::to_string(window) + " 2>/dev/null";
  int x = 0, y = 0, w = 0, h = 0;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
      std::sscanf(line, "  Absolute upper-left X: %d", &x);
      std::sscanf(line, "  Absolute upper-left Y: %d", &y);
      std::sscanf(line, "  Width: %d", &w);
      std::sscanf(line, "  Height: %d", &h);
    }
    pclose(p);
  }
  return w > 0 && h > 0 ? Bounds(x, y, w, h) : TRect{};
}

// Sets a monitor on the connection: it lasts until the connection closes.
void setMonitor(Display* d, const char* name, int x, int y, int w, int h) {
  XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
  m->name = XInternAtom(d, name, False);
  m->x = x, m->y = y, m->width = w, m->height = h;
  m->mwidth = w * 254 / 960, m->mheight = h * 254 / 960;
  XRRSetMonitor(d, DefaultRootWindow(d), m);
  XFree(m);
  XSync(d, False);
}

// The program's own settings file, where the main window keeps its monitor.
std::string programSettingsFile() { return platform::localAppDataFolder() + "Ombrant/Kestrova8.ini"; }

// Starts the clock on the display; where its window stands once `placed` accepts it, or where it
// stood when it never did (an empty box when it never showed).
// The window is sized and moved in two steps: `placed` waits for the whole box, never its size alone.
TRect mainWindowWhen(const std::string& display, pid_t& pid, const std::function<bool(const TRect&)>& placed,
                     std::string& err) {
  const std::string errFile = testenv::tempDir() + "monitors-stderr.txt";
  pid = clocktest::spawn({clocktest::programPath("Kestrova8")}, errFile, display);
  TRect shown;
  if (pid > 0)
    clocktest::waitFor(
        [&] {
          const unsigned long w = clocktest::windowOfClass(display, "Kestrova8");
          shown = w ? windowGeometry(display, w) : TRect{};
          return placed(shown);
        },
        45000);
  err = testenv::readFile(errFile);
  return shown;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  double cpu = 0;
  clocktest::waitEnd(pid, 20000, status, cpu);
  pid = 0;
}

TEST(MonitorsOnXvfb, TwoMonitorsSetOnOneScreenAreOfferedAndUsedNeverTheOneSpanningThem) {
  if (!testenv::have("Xvfb") || !testenv::have("xwininfo")) GTEST_SKIP() << "Xvfb or xwininfo missing";
  testenv::Xvfb server("3840x1080x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::string& display = server.display();
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  struct Close {
    Display* d;
    ~Close() { XCloseDisplay(d); }
  } closeAtEnd{d};
  int major = 0, minor = 0;
  if (!XRRQueryVersion(d, &major, &minor) || (major == 1 && minor < 5)) GTEST_SKIP() << "no RandR 1.5 on the server";
  setMonitor(d, "LEFT", 0, 0, 1920, 1080);
  setMonitor(d, "RIGHT", 1920, 0, 1920, 1080);

  // The server reports its output's own monitor beside them, spanning both: it is not offered.
  const std::vector<platform::TDisplay> list = platform::x11::monitors(d);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "LEFT");
  EXPECT_EQ(list[0].box, Bounds(0, 0, 1920, 1080));
  EXPECT_EQ(list[1].name, "RIGHT");
  EXPECT_EQ(list[1].box, Bounds(1920, 0, 1920, 1080));
  EXPECT_EQ(list[1].workArea, list[1].box);
  EXPECT_EQ(list[1].mmWidth, 508);
  // The server names no primary output: the first monitor stands for it.
  EXPECT_TRUE(list[0].primary);
  EXPECT_FALSE(list[1].primary);

  // The program's monitor list, whose full names Settings offers and stores.
  std::string right;
  {
    testenv::DesktopOnXvfb desk(server);
    ASSERT_TRUE(desk.open());
    TmyMonitors monitors;
    ASSERT_EQ(monitors.count(), 2);
    EXPECT_EQ(monitors.fullname(0), "1 LEFT  (1920 x 1080)");
    right = monitors.fullname(1);
    EXPECT_EQ(right, "2 RIGHT  (1920 x 1080)");
  }

  // The main window stands on the first monitor, not across both; the wall clock fills the one
  // chosen for it.
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nmonitor=" + right +
                         "\r\nshow locations=no\r\n\r\n");
  const std::string errFile = testenv::tempDir() + "monitors-stderr.txt";
  pid_t main = clocktest::spawn({clocktest::programPath("Kestrova8")}, errFile, display);
  ASSERT_GT(main, 0);
  clocktest::Reap reapMain{main};
  // Waits for the window of the class to stand where `placed` accepts; shown: where it stood.
  TRect shown;
  auto standsWhere = [&](const char* windowClass, auto placed) {
    return clocktest::waitFor(
        [&] {
          const unsigned long w = clocktest::windowOfClass(display, windowClass);
          shown = w ? windowGeometry(display, w) : TRect{};
          return placed(shown);
        },
        45000);
  };
  auto where = [&] {
    return std::to_string(shown.Left) + "," + std::to_string(shown.Top) + " " + std::to_string(shown.width()) +
           " x " + std::to_string(shown.height()) + "; " + testenv::readFile(errFile);
  };
  auto onTheRight = [](const TRect& r) { return r == Bounds(1920, 0, 1920, 1080); };
  EXPECT_TRUE(standsWhere("Kestrova8", [](const TRect& r) { return r.width() == 1920; }))
      << "the main window stands at " << where();
  EXPECT_EQ(shown.Left, 0);
  stop(main);

  pid_t wall = clocktest::spawn({clocktest::programPath("Kestrova_Saver"), "wall"}, errFile, display);
  ASSERT_GT(wall, 0);
  clocktest::Reap reapWall{wall};
  EXPECT_TRUE(standsWhere("qysaver", onTheRight)) << "the wall clock stands at " << where();
  stop(wall);

  // At 200 % the main program counts the monitors' pixels at the desktop's scale and stores the
  // choice so ("2 RIGHT  (960 x 540)"): the wall clock still finds the monitor by its name.
  testenv::run(display, "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t192'");
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() +
                         "\r\nmonitor=2 RIGHT  (960 x 540)\r\nshow locations=no\r\n\r\n");
  wall = clocktest::spawn({clocktest::programPath("Kestrova_Saver"), "wall"}, errFile, display);
  ASSERT_GT(wall, 0);
  EXPECT_TRUE(standsWhere("qysaver", onTheRight)) << "at 200 % the wall clock stands at " << where();
  stop(wall);
}

// A monitor stored for the main window that has gone (B, set beside A on one screen) while the
// server still reports its output's own monitor across the whole screen, over A: the window falls
// back to monitor 0 (A), not to the wide monitor over it, and the stored choice stays for when B
// is back.
TEST(MonitorsOnXvfb, AStoredMonitorThatHasGoneGivesMonitorZeroAndStaysStored) {
  if (!testenv::have("Xvfb") || !testenv::have("xwininfo")) GTEST_SKIP() << "Xvfb or xwininfo missing";
  testenv::Xvfb server("3840x1080x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::string& display = server.display();
  Display* d = XOpenDisplay(display.c_str());
  ASSERT_NE(d, nullptr);
  struct Close {
    Display* d;
    ~Close() { XCloseDisplay(d); }
  } closeAtEnd{d};
  int major = 0, minor = 0;
  if (!XRRQueryVersion(d, &major, &minor) || (major == 1 && minor < 5)) GTEST_SKIP() << "no RandR 1.5 on the server";
  setMonitor(d, "A", 0, 0, 1920, 1080);
  setMonitor(d, "B", 1920, 0, 1920, 1080);
  XRRDeleteMonitor(d, DefaultRootWindow(d), XInternAtom(d, "B", False));
  XSync(d, False);
  const std::vector<platform::TDisplay> list = platform::x11::monitors(d);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].box, Bounds(0, 0, 1920, 1080));
  EXPECT_EQ(list[1].box, Bounds(0, 0, 3840, 1080)) << "the output's own monitor, over A";

  const std::string stored = "2 B  (1920 x 1080)";
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nmonitor=" + stored +
                         "\r\nshow locations=no\r\n\r\n");
  fs::create_directories(fs::path(programSettingsFile()).parent_path());
  testenv::writeFile(programSettingsFile().substr(testenv::tempDir().size()), "[settings]\r\nmonitor=" + stored + "\r\n\r\n");
  pid_t main = 0;
  std::string err;
  const TRect shown = mainWindowWhen(display, main, [](const TRect& r) { return r == Bounds(0, 0, 1920, 1077); }, err);
  clocktest::Reap reap{main};
  EXPECT_EQ(shown, Bounds(0, 0, 1920, 1077)) << "the main window stands at " << shown.Left << "," << shown.Top << " "
                                             << shown.width() << " x " << shown.height() << "; " << err;
  stop(main);
  TQYini ini(programSettingsFile(), TQYini::ReadOnly::Yes);
  EXPECT_EQ(ini.readString("settings", "monitor", ""), stored);
}

// Monitors set by hand outlast a screen made smaller under them, and a window manager counting
// them (or one that has quit) leaves a work area as large: a monitor's work area is what the
// screen still shows of it, a panel's share kept off as before.
TEST(MonitorsOnXvfb, AMonitorLargerThanTheScreenWorksOnlyOnWhatTheScreenShows) {
  if (!testenv::have("Xvfb")) GTEST_SKIP() << "Xvfb missing";
  testenv::Xvfb server("1920x1080x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  struct Close {
    Display* d;
    ~Close() { XCloseDisplay(d); }
  } closeAtEnd{d};
  int major = 0, minor = 0;
  if (!XRRQueryVersion(d, &major, &minor) || (major == 1 && minor < 5)) GTEST_SKIP() << "no RandR 1.5 on the server";
  setMonitor(d, "TALL", 0, 0, 1280, 1440);
  setMonitor(d, "WIDE", 1280, 0, 1280, 1440);
  auto workArea = [&](long x, long y, long w, long h) {
    const long area[4] = {x, y, w, h};
    const Atom a = XInternAtom(d, "_NET_WORKAREA", False);
    XChangeProperty(d, DefaultRootWindow(d), a, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(d, False);
  };
  struct Case {
    long area[4];
    TRect tall, wide;
  };
  for (const Case& c : {Case{{0, 0, 2560, 1440}, Bounds(0, 0, 1280, 1080), Bounds(1280, 0, 640, 1080)},
                        Case{{0, 0, 1920, 1040}, Bounds(0, 0, 1280, 1040), Bounds(1280, 0, 640, 1040)}}) {
    SCOPED_TRACE(::testing::Message() << "work area " << c.area[2] << "x" << c.area[3]);
    workArea(c.area[0], c.area[1], c.area[2], c.area[3]);
    // The server's output keeps a monitor of its own beside them: it is not what is judged.
    std::map<std::string, platform::TDisplay> byName;
    for (const platform::TDisplay& m : platform::x11::monitors(d)) byName[m.name] = m;
    ASSERT_EQ(byName.count("TALL") + byName.count("WIDE"), 2u);
    EXPECT_EQ(byName["TALL"].box, Bounds(0, 0, 1280, 1440));
    EXPECT_EQ(byName["TALL"].workArea, c.tall);
    EXPECT_EQ(byName["WIDE"].workArea, c.wide);
  }
}

// A server that reports its heads through Xinerama alone, both at the origin (Xvfb's two screens
// joined): with no monitor stored the main window fills head 0's work area, the monitor that
// Settings offers first and the one stored for it.
TEST(MonitorsOnXvfb, OnAXineramaOnlyServerTheWindowTakesTheMonitorSettingsShows) {
  if (!testenv::have("Xvfb") || !testenv::have("xwininfo")) GTEST_SKIP() << "Xvfb or xwininfo missing";
  testenv::Xvfb server("1920x1080x24", {"-screen", "1", "1280x1024x24", "+xinerama", "-extension", "RANDR"});
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  const std::string& display = server.display();
  {
    Display* d = XOpenDisplay(display.c_str());
    ASSERT_NE(d, nullptr);
    const std::vector<platform::TDisplay> list = platform::x11::monitors(d);
    XCloseDisplay(d);
    ASSERT_EQ(list.size(), 2u) << "not two Xinerama heads";
    EXPECT_EQ(list[0].box, Bounds(0, 0, 1920, 1080));
    EXPECT_EQ(list[1].box, Bounds(0, 0, 1280, 1024));
  }
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nshow locations=no\r\n\r\n");
  fs::remove(programSettingsFile());
  pid_t main = 0;
  std::string err;
  const TRect shown = mainWindowWhen(display, main, [](const TRect& r) { return r == Bounds(0, 0, 1920, 1077); }, err);
  clocktest::Reap reap{main};
  EXPECT_EQ(shown, Bounds(0, 0, 1920, 1077)) << "the main window stands at " << shown.Left << "," << shown.Top << " "
                                             << shown.width() << " x " << shown.height() << "; " << err;
  stop(main);
  TQYini ini(programSettingsFile(), TQYini::ReadOnly::Yes);
  EXPECT_EQ(ini.readString("settings", "monitor", ""), "1 screen 0  (1920 x 1080)");
}

}  // namespace
