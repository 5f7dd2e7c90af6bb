// The running world clock walked with the keyboard alone (xdotool's real keys on our own Xvfb),
// on a bare server and under a window manager: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+Page Down and
// Ctrl+Page Up turn the pages round the end; Tab reaches the world map, whose arrows turn it and
// whose Enter opens the time query; the time query's arrows move its time and Escape closes it;
// on the Shadows page Tab and Space choose the other diagram. The page keys still turn the page
// after a window manager's Alt+F4 has closed a dialog, at 100 % and 200 %; without a manager
// Alt+F4 closes the dialog, then the main window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include "clock/Kestrova8main.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_screens.h"

namespace {
namespace fs = std::filesystem;
using testenv::Shot;

int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
bool near(uint32_t rgb, int r, int g, int b, int tol) {
  return std::abs(channel(rgb, 16) - r) <= tol && std::abs(channel(rgb, 8) - g) <= tol && std::abs(channel(rgb, 0) - b) <= tol;
}

// The caption bar's tabs along a row: (left, right, selected) for each.
struct Ttab {
  int left, right;
  bool selected;
};
std::vector<Ttab> tabsOf(const Shot& s, int y) {
  std::vector<Ttab> tabs;
  int start = -1;
  bool sel = false;
  for (int x = 0; x <= s.width; ++x) {
    const uint32_t c = x < s.width ? s.at(x, y) : 0;
    const bool plain = x < s.width && near(c, 0x3C, 0x50, 0x80, 6), chosen = x < s.width && near(c, 0x78, 0x8C, 0xA4, 6);
    if ((plain || chosen) && start < 0) start = x, sel = chosen;
    if (!plain && !chosen && start >= 0) {
      if (x - start > 20) tabs.push_back({start, x, sel});
      start = -1;
    }
  }
  return tabs;
}
int selectedTab(const Shot& s) {
  const std::vector<Ttab> tabs = tabsOf(s, 10);
  if (tabs.size() != 5) return -1;
  for (size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].selected) return int(i);
  return -1;
}

// Pixels of a band of rows that differ between two shots.
int changed(const Shot& a, const Shot& b, int top, int bottom) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = top; y < bottom && y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}
int count(const Shot& s, int top, uint32_t rgb) {
  int n = 0;
  for (int y = top; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) n += s.at(x, y) == rgb;
  return n;
}
// The mean column of the time query's red marker (-1 when none is seen).
int markerX(const Shot& s, int top) {
  long sum = 0, n = 0;
  for (int y = top; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (s.at(x, y) == 0xFF0000) sum += x, ++n;
  return n > 0 ? int(sum / n) : -1;
}

class ClockKeysOnXvfb : public ::testing::TestWithParam<bool> {};

TEST_P(ClockKeysOnXvfb, EveryPageIsReachedAndWorkedByKeysAlone) {
  if (!testenv::have("Xvfb") || !testenv::have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  if (GetParam() && !testenv::have("openbox")) GTEST_SKIP() << "openbox is missing (scripts/setup.sh --tests)";
  testenv::TscreenWithManager screen(GetParam());
  const std::string& display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  if (GetParam()) {
    ASSERT_TRUE(screen.managed()) << "openbox did not start";
  }
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nshow locations=no\r\ncentre long=0\r\n\r\n");
  const std::string errFile = testenv::tempDir() + "keys-stderr.txt";
  // The clock pinned: a minute's turn moves day and night across the whole map, as a turn by the
  // keys does.
  pid_t pid = clocktest::spawn({clocktest::programPath("Kestrova8")}, errFile, display, {clocktest::kPinnedClock});
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  Shot shot;
  auto grab = [&] { return shot = testenv::grabScreen(display, "keys.xwd"); };
  auto keys = [&](const std::string& k) { testenv::run(display, "xdotool key --delay 80 " + k); };
  auto waitFor = [&](const std::function<bool()>& ok) { return clocktest::waitFor([&] { return grab().width > 0 && ok(); }, 20000); };
  ASSERT_TRUE(waitFor([&] { return selectedTab(shot) == 0; })) << "no window with the world map; " << testenv::readFile(errFile);
  const int pageTop = 30;

  // Tab gives the map the keys: a light blue frame round the page.
  keys("Tab");
  EXPECT_TRUE(waitFor([&] { return shot.at(1, shot.height / 2) == 0x80C0FF; })) << std::hex << shot.at(1, shot.height / 2);
  // Right turns the map: day and night move across the page.
  const Shot before = shot;
  keys("Right Right");
  EXPECT_TRUE(waitFor([&] { return changed(before, shot, pageTop, shot.height) > shot.width * 20; }));
  // Enter opens the time query: its white time line, its red marker; Right moves the marker a
  // quarter of an hour on, and Escape closes it.
  keys("Return");
  ASSERT_TRUE(waitFor([&] { return count(shot, pageTop, 0xFFFFFF) > 5000 && markerX(shot, pageTop) > 0; }))
      << "no time query";
  const int noon = markerX(shot, pageTop);
  keys("Right Right");
  EXPECT_TRUE(waitFor([&] { return markerX(shot, pageTop) >= noon + 8; })) << noon << " " << markerX(shot, pageTop);
  keys("Escape");
  EXPECT_TRUE(waitFor([&] { return count(shot, pageTop, 0xFFFFFF) < 1000; })) << "the time query stays";

  // The page keys, round both ends.
  const struct {
    const char* keys;
    int page;
  } turns[] = {{"ctrl+Tab", 1}, {"ctrl+Next", 2}, {"ctrl+Next", 3}, {"ctrl+Tab", 4}, {"ctrl+Tab", 0},
               {"ctrl+shift+Tab", 4}, {"ctrl+Prior", 3}};
  for (const auto& t : turns) {
    SCOPED_TRACE(t.keys);
    keys(t.keys);
    EXPECT_TRUE(waitFor([&] { return selectedTab(shot) == t.page; })) << selectedTab(shot);
  }
  // On Shadows the keys start at its first control, the sun path's choice: Tab and Space choose
  // the shadow diagram, which is drawn instead.
  const Shot sunPath = grab();
  keys("Tab space");
  EXPECT_TRUE(waitFor([&] { return changed(sunPath, shot, pageTop, shot.height) > 5000; }))
      << "the diagram did not change";
  kill(pid, SIGTERM);
  int status = 0;
  double cpu = 0;
  clocktest::waitEnd(pid, 20000, status, cpu);
  pid = 0;
  // The program ran at the pinned moment (its log's first line says when it started, in London).
  EXPECT_NE(testenv::readFile(cfg + "log.txt").find("  2026-06-21 13-00-00"), std::string::npos)
      << testenv::readFile(cfg + "log.txt");
}

INSTANTIATE_TEST_SUITE_P(, ClockKeysOnXvfb, ::testing::Values(false, true), testenv::desktopName);

// The window that has the keyboard (0 when none can be told).
unsigned long keyboardWindow(const std::string& display) {
  int status = 0;
  const std::string out = testenv::runCommand("DISPLAY=" + display + " xdotool getwindowfocus -f 2>/dev/null", &status);
  return status == 0 ? std::strtoul(out.c_str(), nullptr, 10) : 0;
}

// The white fields crossed by a column of the screen between two rows: their top and bottom rows.
std::vector<std::pair<int, int>> whiteFields(const Shot& s, int x, int top, int bottom, int least) {
  std::vector<std::pair<int, int>> fields;
  for (int y = top, start = -1; y <= bottom; ++y) {
    const bool white = y < bottom && s.at(x, y) == 0xFFFFFF;
    if (white && start < 0) start = y;
    if (!white && start >= 0) {
      if (y - start >= least) fields.emplace_back(start, y);
      start = -1;
    }
  }
  return fields;
}

class AltF4OnXvfb : public ::testing::TestWithParam<int> {};

// Under a window manager, Settings, a click on the latitude (its angle dialog), Alt+F4: the
// manager closes the dialog on F4, and Alt is let go, as often as not, before the manager has
// given the keyboard back to the main window, so the program never hears it. Ctrl+Page Up and
// Ctrl+Page Down turn the page every time; then Ctrl+Tab turns to the map (it does not move the
// focus as Tab does), whose arrows turn it and whose Enter opens the time query.
TEST_P(AltF4OnXvfb, AfterAltF4HasClosedADialogThePageKeysTurnThePage) {
  if (!testenv::have("Xvfb") || !testenv::have("xdotool") || !testenv::have("xprop"))
    GTEST_SKIP() << "Xvfb, xdotool or xprop missing";
  if (!testenv::have("openbox")) GTEST_SKIP() << "openbox is missing (scripts/setup.sh --tests)";
  const int sc = GetParam();
  testenv::TscreenWithManager screen(true, std::to_string(1024 * sc) + "x" + std::to_string(768 * sc) + "x24");
  const std::string& display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  ASSERT_TRUE(screen.managed()) << "openbox did not start";
  testenv::run(display, "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" + std::to_string(96 * sc) + "'");
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nshow locations=no\r\n" +
                         std::string(clocktest::shippedLocations()).substr(12));
  const std::string errFile = testenv::tempDir() + "altf4-stderr.txt";
  // The clock pinned, for the map's turn below.
  pid_t pid = clocktest::spawn({clocktest::programPath("Kestrova8")}, errFile, display, {clocktest::kPinnedClock});
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  Shot shot;
  auto grab = [&] { return shot = testenv::grabScreen(display, "altf4.xwd"); };
  auto keys = [&](const std::string& k) { testenv::run(display, "xdotool key --delay 80 " + k); };
  auto waitFor = [&](const std::function<bool()>& ok, int ms = 20000) {
    return clocktest::waitFor([&] { return grab().width > 0 && ok(); }, ms);
  };
  // Along the tabs' row above their captions.
  auto page = [&] {
    const std::vector<Ttab> tabs = tabsOf(shot, 5 * sc);
    if (tabs.size() != 5) return -1;
    for (size_t i = 0; i < tabs.size(); ++i)
      if (tabs[i].selected) return int(i);
    return -1;
  };
  ASSERT_TRUE(waitFor([&] { return page() == 0; })) << "no window with the world map; " << testenv::readFile(errFile);
  const unsigned long mainWindow = keyboardWindow(display);
  ASSERT_NE(mainWindow, 0u);
  keys("ctrl+Prior");
  ASSERT_TRUE(waitFor([&] { return page() == 4; })) << "no Settings";
  // The latitude: the second white field down the editors' column (below the place's name).
  std::vector<std::pair<int, int>> fields;
  ASSERT_TRUE(waitFor([&] { return (fields = whiteFields(shot, 480 * sc, 30 * sc, 300 * sc, 14 * sc)).size() >= 3; }));
  const std::string latitude = std::to_string(480 * sc) + " " + std::to_string((fields[1].first + fields[1].second) / 2);
  auto altF4OnTheAngleDialog = [&] {
    testenv::run(display, "xdotool mousemove " + latitude + " click 1");
    const bool opened = clocktest::waitFor([&] {
      const unsigned long w = keyboardWindow(display);
      return w != 0 && w != mainWindow;
    }, 10000);
    if (!opened) return false;
    testenv::run(display, "xdotool key alt+F4");
    return clocktest::waitFor([&] { return keyboardWindow(display) == mainWindow; }, 10000);
  };
  int stayed = 0;
  for (int trial = 1; trial <= 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_TRUE(altF4OnTheAngleDialog()) << "Alt+F4 did not close the angle dialog";
    keys("ctrl+Prior");
    const bool turned = waitFor([&] { return page() == 3; }, 5000);
    stayed += !turned;
    if (turned) keys("ctrl+Next");
    else keys("alt ctrl+Prior");  // as a user would: Alt alone, then again
    ASSERT_TRUE(waitFor([&] { return page() == (turned ? 4 : 3); })) << page();
    if (!turned) {
      keys("ctrl+Next");
      ASSERT_TRUE(waitFor([&] { return page() == 4; }));
    }
  }
  EXPECT_EQ(stayed, 0) << "Ctrl+Page Up left the page in " << stayed << " of 10 trials";
  ASSERT_TRUE(altF4OnTheAngleDialog());
  keys("ctrl+Tab");
  ASSERT_TRUE(waitFor([&] { return page() == 0; })) << "Ctrl+Tab did not turn to the map";
  const int pageTop = 30 * sc;
  const Shot before = grab();
  keys("Right Right");
  EXPECT_TRUE(waitFor([&] { return changed(before, shot, pageTop, shot.height) > shot.width * 20; })) << "the map did not turn";
  keys("Return");
  EXPECT_TRUE(waitFor([&] { return count(shot, pageTop, 0xFFFFFF) > 5000 && markerX(shot, pageTop) > 0; }))
      << "Enter opened no time query";
  kill(pid, SIGTERM);
  int status = 0;
  double cpu = 0;
  clocktest::waitEnd(pid, 20000, status, cpu);
  pid = 0;
}

INSTANTIATE_TEST_SUITE_P(, AltF4OnXvfb, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& p) { return "At" + std::to_string(100 * p.param) + "Percent"; });

// Without a window manager Alt+F4 is the program's own: on Settings it closes the latitude's
// angle dialog (the keys go back to the main window), then the main window, and the program ends
// as it does by its close box.
TEST(AltF4Bare, ClosesTheAngleDialogThenTheMainWindow) {
  if (!testenv::have("Xvfb") || !testenv::have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  testenv::TscreenWithManager screen(false);
  const std::string& display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nshow locations=no\r\n" +
                         std::string(clocktest::shippedLocations()).substr(12));
  const std::string errFile = testenv::tempDir() + "altf4-bare-stderr.txt";
  pid_t pid = clocktest::spawn({clocktest::programPath("Kestrova8")}, errFile, display);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  Shot shot;
  auto waitFor = [&](const std::function<bool()>& ok, int ms = 20000) {
    return clocktest::waitFor([&] { return (shot = testenv::grabScreen(display, "altf4-bare.xwd")).width > 0 && ok(); }, ms);
  };
  ASSERT_TRUE(waitFor([&] { return selectedTab(shot) == 0; })) << "no window with the world map; " << testenv::readFile(errFile);
  const unsigned long mainWindow = keyboardWindow(display);
  ASSERT_NE(mainWindow, 0u);
  testenv::run(display, "xdotool key --delay 80 ctrl+Prior");
  ASSERT_TRUE(waitFor([&] { return selectedTab(shot) == 4; })) << "no Settings";
  std::vector<std::pair<int, int>> fields;
  ASSERT_TRUE(waitFor([&] { return (fields = whiteFields(shot, 480, 30, 300, 14)).size() >= 3; }));
  testenv::run(display, "xdotool mousemove 480 " + std::to_string((fields[1].first + fields[1].second) / 2) + " click 1");
  ASSERT_TRUE(clocktest::waitFor([&] {
    const unsigned long w = keyboardWindow(display);
    return w != 0 && w != mainWindow;
  }, 10000)) << "no angle dialog with the keys";
  testenv::run(display, "xdotool key alt+F4");
  EXPECT_TRUE(clocktest::waitFor([&] { return keyboardWindow(display) == mainWindow; }, 10000)) << "the dialog stayed";
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program ended with its dialog";
  testenv::run(display, "xdotool key alt+F4");
  int status = -1;
  double cpu = 0;
  ASSERT_TRUE(clocktest::waitEnd(pid, 20000, status, cpu)) << "Alt+F4 left the main window open";
  pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testenv::readFile(errFile);
}

}  // namespace
