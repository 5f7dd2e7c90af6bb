// The running world clock's pages on our own Xvfb at 100 % and at 200 % (Xft.dpi 192) on the
// same 1920 × 1080 screen, compared by their pixels: at 200 % each page is drawn at the screen's
// own pixels (no 2 × 2 block of enlarged pixels is everywhere alike, as an enlarged picture's
// are), its strip, texts and time query larger; and the astronomical data on a portrait screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "clock/Kestrova8main.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_support.h"

namespace {
namespace fs = std::filesystem;
using testenv::Shot;

int chan(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
bool close(uint32_t rgb, int r, int g, int b, int tol) {
  return std::abs(chan(rgb, 16) - r) <= tol && std::abs(chan(rgb, 8) - g) <= tol && std::abs(chan(rgb, 0) - b) <= tol;
}
bool white(uint32_t c) { return chan(c, 16) > 200 && chan(c, 8) > 200 && chan(c, 0) > 200; }

// The tabs' middles along a row of the caption bar (the five of them, else empty).
std::vector<int> tabMiddles(const Shot& s, int y) {
  std::vector<int> mid;
  for (int x = 0, start = -1; x <= s.width; ++x) {
    const uint32_t c = x < s.width ? s.at(x, y) : 0;
    const bool tab = x < s.width && (close(c, 0x3C, 0x50, 0x80, 6) || close(c, 0x78, 0x8C, 0xA4, 6));
    if (tab && start < 0) start = x;
    if (!tab && start >= 0) {
      if (x - start > 20) mid.push_back((start + x) / 2);
      start = -1;
    }
  }
  return mid.size() == 5 ? mid : std::vector<int>{};
}

// 2 × 2 blocks of the screen's pixels (from even rows and columns) within a box that are not all
// alike: none in a picture enlarged twice from the program's pixels.
int unevenBlocks(const Shot& s, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top & ~1; y + 1 < bottom; y += 2)
    for (int x = left & ~1; x + 1 < right; x += 2) {
      const uint32_t c = s.at(x, y);
      n += s.at(x + 1, y) != c || s.at(x, y + 1) != c || s.at(x + 1, y + 1) != c;
    }
  return n;
}

// The tallest run of rows holding white pixels within the columns [left, right) below a row.
int tallestWhiteBand(const Shot& s, int left, int right, int top) {
  int best = 0, run = 0;
  for (int y = top; y < s.height; ++y) {
    bool any = false;
    for (int x = left; x < right && !any; ++x) any = white(s.at(x, y));
    run = any ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

// The world map's strip: from the page's top to its grey bottom line (most of a row 0xC8C8C8).
int stripHeight(const Shot& s, int pageTop) {
  for (int y = pageTop; y < s.height / 2; ++y) {
    int grey = 0;
    for (int x = 0; x < s.width; ++x) grey += s.at(x, y) == 0xC8C8C8;
    if (grey > s.width / 2) return y + 1 - pageTop;
  }
  return -1;
}

// The time query's footer: the white text under its white time line, at the screen's middle.
int footerHeight(const Shot& s) {
  int lineBottom = -1;
  for (int y = s.height / 2; y < s.height; ++y)
    if (s.at(s.width / 2, y) == 0xFFFFFF) lineBottom = y;
  if (lineBottom < 0) return 0;
  int best = 0, run = 0;
  for (int y = lineBottom + 2; y < std::min(s.height, lineBottom + 200); ++y) {
    bool any = false;
    for (int x = s.width / 8; x < s.width / 2 && !any; ++x) any = white(s.at(x, y));
    run = any ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

struct Tmeasure {
  int strip = 0, astroText = 0, skyText = 0, queryText = 0;
  int uneven[4] = {0, 0, 0, 0};  // world map, sky, astronomical data, shadows
};

class Clock {
 public:
  Clock(const std::string& size, int dpi) : fserver(size, {"-noreset"}) {
    if (fserver.display().empty()) return;
    testenv::run(fserver.display(), "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" +
                                        std::to_string(dpi) + "'");
    const std::string cfg = configFolderFor(platform::documentsFolder());
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nshow locations=no\r\n" +
                           std::string(clocktest::shippedLocations()).substr(12));
    ferr = testenv::tempDir() + "scale-stderr.txt";
    fpid = clocktest::spawn({clocktest::programPath("Kestrova8")}, ferr, fserver.display());
  }
  ~Clock() {
    if (fpid > 0) {
      kill(fpid, SIGTERM);
      int status = 0;
      double cpu = 0;
      if (!clocktest::waitEnd(fpid, 20000, status, cpu)) kill(fpid, SIGKILL), waitpid(fpid, nullptr, 0);
    }
  }
  [[nodiscard]] bool started() const { return fpid > 0; }
  [[nodiscard]] const std::string& display() const { return fserver.display(); }
  [[nodiscard]] std::string err() const { return testenv::readFile(ferr); }
  Shot grab() { return testenv::grabScreen(fserver.display(), "scale.xwd"); }
  // Polls screenshots until ok() holds of one; that one stays in `shot`.
  bool until(const std::function<bool(const Shot&)>& ok, Shot& shot) {
    return clocktest::waitFor([&] { return (shot = grab()).width > 0 && ok(shot); }, 30000);
  }
  void click(int x, int y) {
    testenv::run(fserver.display(), "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  void keys(const std::string& k) { testenv::run(fserver.display(), "xdotool key --delay 80 " + k); }

 private:
  testenv::Xvfb fserver;
  pid_t fpid = 0;
  std::string ferr;
};

// Visits the four drawn pages and the time query, measuring each.
Tmeasure measure(int dpi) {
  Tmeasure m;
  Clock clock("1920x1080x24", dpi);
  EXPECT_TRUE(clock.started());
  if (!clock.started()) return m;
  const double s = dpi / 96.0;
  const int row = int(5 * s), pageTop = int(std::ceil(22 * s)) + 2;
  Shot shot;
  std::vector<int> tabs;
  if (!clock.until([&](const Shot& sh) { return !(tabs = tabMiddles(sh, row)).empty() && stripHeight(sh, pageTop) > 0; }, shot)) {
    ADD_FAILURE() << "no world map at " << dpi << " dpi: " << clock.err();
    return m;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  shot = clock.grab();
  m.strip = stripHeight(shot, pageTop);
  m.uneven[0] = unevenBlocks(shot, 0, pageTop, shot.width, shot.height);
  // The time query, opened from the keyboard: its heading is the tallest white text low on the map.
  clock.keys("Tab Return");
  clock.until([&](const Shot& sh) { return tallestWhiteBand(sh, sh.width / 4, sh.width * 3 / 4, sh.height / 2) > 5; }, shot);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  shot = clock.grab();
  m.queryText = footerHeight(shot);
  clock.keys("Escape");
  // Sky view, astronomical data and shadows, by their tabs.
  const int pages[] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    clock.click(tabs[size_t(pages[i])], row + 2);
    clock.until([&](const Shot& sh) { return !tabMiddles(sh, row).empty() && close(sh.at(tabs[size_t(pages[i])], row), 0x78, 0x8C, 0xA4, 6); },
                shot);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    shot = clock.grab();
    m.uneven[i + 1] = unevenBlocks(shot, 0, pageTop, shot.width, shot.height);
    if (pages[i] == 1) m.skyText = tallestWhiteBand(shot, 0, shot.width, pageTop);
    if (pages[i] == 2) m.astroText = tallestWhiteBand(shot, shot.width * 6 / 10, shot.width, pageTop);
  }
  return m;
}

TEST(ClockScaleOnXvfb, At200PercentThePagesAreDrawnAtTheScreensPixelsAndLarger) {
  if (!testenv::have("Xvfb") || !testenv::have("xwd") || !testenv::have("xprop") || !testenv::have("xdotool"))
    GTEST_SKIP() << "Xvfb, xwd, xprop or xdotool missing";
  const Tmeasure a = measure(96), b = measure(192);
  const char* pages[] = {"world map", "sky view", "astronomical data", "shadows"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(pages[i]);
    EXPECT_GT(b.uneven[i], 500) << "drawn enlarged, not at the screen's pixels";
  }
  EXPECT_GT(a.strip, 10);
  EXPECT_NEAR(b.strip, 2 * a.strip, 2) << a.strip << " and " << b.strip << " rows";
  // Texts: the map's and the sky's twice as high; the time query's heading nearly, as wide as the
  // page allows; the astronomical data as large as the page's height allows, more than at 100 %.
  EXPECT_GE(b.skyText, 2 * a.skyText - 1) << a.skyText << " and " << b.skyText;
  EXPECT_GE(b.queryText, 2 * a.queryText * 9 / 10) << a.queryText << " and " << b.queryText;
  EXPECT_GE(b.astroText * 4, a.astroText * 5) << a.astroText << " and " << b.astroText;
}

// On a portrait screen the astronomical data page has its ring clock above the panel, and no
// text line reaches the page's sides.
TEST(ClockScaleOnXvfb, OnAPortraitScreenTheClockStandsAboveTheWholePanel) {
  if (!testenv::have("Xvfb") || !testenv::have("xwd") || !testenv::have("xdotool")) GTEST_SKIP() << "Xvfb, xwd or xdotool missing";
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    Clock clock("1080x1920x24", dpi);
    ASSERT_TRUE(clock.started());
    const int row = 5 * dpi / 96;
    Shot shot;
    std::vector<int> tabs;
    ASSERT_TRUE(clock.until([&](const Shot& sh) { return !(tabs = tabMiddles(sh, row)).empty(); }, shot)) << clock.err();
    clock.click(tabs[2], row + 2);
    // The clock's pale blue rings above the middle, white text lines below it.
    const auto ringsAbove = [](const Shot& sh) {
      int ring = 0;
      for (int y = 60; y < sh.height / 2; y += 3)
        for (int x = 0; x < sh.width; x += 3) ring += chan(sh.at(x, y), 0) > 180 && chan(sh.at(x, y), 16) > 150;
      return ring;
    };
    ASSERT_TRUE(clock.until([&](const Shot& sh) { return ringsAbove(sh) > 2000 && tallestWhiteBand(sh, 0, sh.width, sh.height / 2) > 8; },
                            shot))
        << ringsAbove(shot);
    for (int y = shot.height / 2; y < shot.height; ++y)
      for (int x : {0, 1, 2, shot.width - 3, shot.width - 2, shot.width - 1})
        ASSERT_FALSE(white(shot.at(x, y))) << "a line reaches the side at " << x << "," << y;
  }
}

}  // namespace
