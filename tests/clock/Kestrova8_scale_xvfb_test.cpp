// The running world clock's pages on our own Xvfb at 200 % (Xft.dpi 192) against the same pages at
// 100 % on a screen of half the width and height, compared by their pixels: each page at 200 % is
// the half-size screen's page enlarged, drawn at the screen's own pixels (no 2 × 2 block of
// enlarged pixels is everywhere alike, as an enlarged picture's are); and the astronomical data
// on a portrait screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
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

// How unlike the big screen's picture, shrunk s times (each s × s block averaged), is the small
// screen's: the share of the small one's pixels below `top` whose colour is off by more than 96 in
// some channel.
double unlikeShare(const Shot& small, const Shot& big, int s, int top) {
  int off = 0, n = 0;
  for (int y = top; y < small.height && (y + 1) * s <= big.height; ++y)
    for (int x = 0; x < small.width && (x + 1) * s <= big.width; ++x) {
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < s; ++dy)
        for (int dx = 0; dx < s; ++dx)
          for (int k = 0; k < 3; ++k) sum[k] += chan(big.at(x * s + dx, y * s + dy), 8 * k);
      bool far = false;
      for (int k = 0; k < 3; ++k) far = far || std::abs(sum[k] / (s * s) - chan(small.at(x, y), 8 * k)) > 96;
      off += far;
      ++n;
    }
  return n > 0 ? double(off) / n : 1;
}

class Clock {
 public:
  // `name`: a documents folder of the clock's own (two clocks at once are two users' copies).
  Clock(const std::string& size, int dpi, const std::string& name = "") : fserver(size, {"-noreset"}) {
    if (fserver.display().empty()) return;
    testenv::run(fserver.display(), "xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi:\t" +
                                        std::to_string(dpi) + "'");
    if (!name.empty()) setenv("XDG_DOCUMENTS_DIR", (testenv::tempDir() + name + "/Documents").c_str(), 1);
    const std::string cfg = configFolderFor(platform::documentsFolder());
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\nshow locations=no\r\n" +
                           std::string(clocktest::shippedLocations()).substr(12));
    ferr = testenv::tempDir() + "scale-stderr" + name + ".txt";
    fshot = "scale" + name + ".xwd";
    // The clock pinned: two clocks compared page by page show the same moment, and a page holds
    // still once drawn (no second ring ticking, no minute's turn redrawing the map).
    fpid = clocktest::spawn({clocktest::programPath("Kestrova8")}, ferr, fserver.display(), {clocktest::kPinnedClock});
    unsetenv("XDG_DOCUMENTS_DIR");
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
  Shot grab() { return testenv::grabScreen(fserver.display(), fshot); }
  // Polls screenshots until ok() holds of one; that one stays in `shot`.
  bool until(const std::function<bool(const Shot&)>& ok, Shot& shot) {
    return clocktest::waitFor([&] { return (shot = grab()).width > 0 && ok(shot); }, 30000);
  }
  // The screen once the page holds still (with the clock pinned every page comes to rest): the
  // first grab alike to the one before it, else the last one taken.
  Shot settled() {
    Shot shot;
    clocktest::waitStill(fserver.display(), fshot.c_str(), shot, 15000);
    return shot;
  }
  void click(int x, int y) {
    testenv::run(fserver.display(), "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  void keys(const std::string& k) { testenv::run(fserver.display(), "xdotool key --delay 80 " + k); }

 private:
  testenv::Xvfb fserver;
  pid_t fpid = 0;
  std::string ferr, fshot = "scale.xwd";
};

// A small screen at 100 % and one twice its size at 200 %, their clocks started together and
// taken through the pages together: the big one's every page must be the small one's, enlarged
// (its picture shrunk back is alike), and drawn at the screen's own pixels (sharp).
TEST(ClockScaleOnXvfb, At200PercentEveryPageIsThePageOfAHalfSizeScreenDrawnSharp) {
  if (!testenv::have("Xvfb") || !testenv::have("xprop") || !testenv::have("xdotool"))
    GTEST_SKIP() << "Xvfb, xprop or xdotool missing";
  for (const auto& [small, big] : {std::pair{"960x540x24", "1920x1080x24"}, std::pair{"1280x720x24", "2560x1440x24"}}) {
    SCOPED_TRACE(big);
    Clock a(small, 96, "small"), b(big, 192, "big");
    ASSERT_TRUE(a.started() && b.started());
    Shot sa, sb;
    std::vector<int> ta, tb;
    const int pageTop = 23;  // in the small screen's pixels
    auto bothShow = [&](const std::function<bool(const Shot&, int)>& ok) {
      const bool shown = a.until([&](const Shot& sh) { return ok(sh, 1); }, sa) && b.until([&](const Shot& sh) { return ok(sh, 2); }, sb);
      sa = a.settled();
      sb = b.settled();
      return shown;
    };
    ASSERT_TRUE(bothShow([](const Shot& sh, int s) { return !tabMiddles(sh, 5 * s).empty(); })) << a.err() << b.err();
    ta = tabMiddles(sa, 5);
    tb = tabMiddles(sb, 10);
    ASSERT_FALSE(ta.empty() || tb.empty());
    // The map's strip is 24 rows of a 1920-pixel wide map, below the 22 rows of the caption bar.
    if (sb.width == 1920) {
      EXPECT_NEAR(stripHeight(sb, 2 * 22), 24, 1) << "the map's strip";
    }
    struct Tpage {
      const char* name;
      std::function<void(Clock&, const std::vector<int>&, int)> open;
      bool drawn;
    };
    const Tpage pages[] = {
        {"world map", [](Clock&, const std::vector<int>&, int) {}, true},
        {"time query", [](Clock& c, const std::vector<int>&, int) { c.keys("Tab Return"); }, true},
        {"sky view", [](Clock& c, const std::vector<int>& t, int s) { c.keys("Escape"), c.click(t[1], 7 * s); }, true},
        {"astronomical data", [](Clock& c, const std::vector<int>& t, int s) { c.click(t[2], 7 * s); }, true},
        {"shadows", [](Clock& c, const std::vector<int>& t, int s) { c.click(t[3], 7 * s); }, true},
        {"settings", [](Clock& c, const std::vector<int>& t, int s) { c.click(t[4], 7 * s); }, false}};
    for (size_t i = 0; i < std::size(pages); ++i) {
      const Tpage& p = pages[i];
      SCOPED_TRACE(p.name);
      p.open(a, ta, 1);
      p.open(b, tb, 2);
      const int tab = i < 2 ? 0 : int(i) - 1;
      ASSERT_TRUE(bothShow([&](const Shot& sh, int s) {
        const std::vector<int>& t = s == 1 ? ta : tb;
        return close(sh.at(t[size_t(tab)], 5 * s), 0x78, 0x8C, 0xA4, 6) &&
               (i != 1 || tallestWhiteBand(sh, sh.width / 4, sh.width * 3 / 4, sh.height / 2) > 5);
      }));
      const double unlike = unlikeShare(sa, sb, 2, pageTop);
      EXPECT_LT(unlike, 0.08) << "not the half-size screen's page enlarged";
      if (p.drawn) {
        EXPECT_GT(unevenBlocks(sb, 0, 2 * pageTop, sb.width, sb.height), 500) << "drawn enlarged, not at the screen's pixels";
      }
    }
  }
}

// The tabs along a row of the caption bar, each as its columns [first, second).
std::vector<std::pair<int, int>> tabSpans(const Shot& s, int y) {
  std::vector<std::pair<int, int>> spans;
  for (int x = 0, start = -1; x <= s.width; ++x) {
    const uint32_t c = x < s.width ? s.at(x, y) : 0;
    const bool tab = x < s.width && (close(c, 0x3C, 0x50, 0x80, 6) || close(c, 0x78, 0x8C, 0xA4, 6));
    if (tab && start < 0) start = x;
    if (!tab && start >= 0) {
      if (x - start > 20) spans.emplace_back(start, x);
      start = -1;
    }
  }
  return spans;
}

double luminance(uint32_t c) { return 0.299 * chan(c, 16) + 0.587 * chan(c, 8) + 0.114 * chan(c, 0); }

// At 125 % and 150 % the tabs' captions are the half-size screen's captions enlarged with every
// glyph keeping its ink: each glyph of the 96-DPI screen (a run of inked columns of a tab) has,
// on the scaled screen, its ink times the scale squared. A picture enlarged by repeating pixels
// gives a stem one desktop column in some places and two in others, so glyphs of one caption
// come out thin and bold by where they fall ("Lond on").
TEST(ClockScaleOnXvfb, AtFractionalScalesEveryGlyphOfTheTabsKeepsItsInk) {
  if (!testenv::have("Xvfb") || !testenv::have("xprop")) GTEST_SKIP() << "Xvfb or xprop missing";
  for (const auto& [dpi, small] : {std::pair{120, "1536x864x24"}, std::pair{144, "1280x720x24"}}) {
    SCOPED_TRACE(dpi);
    const double sc = dpi / 96.0;
    Clock a(small, 96, "small"), b("1920x1080x24", dpi, "big");
    ASSERT_TRUE(a.started() && b.started());
    Shot sa, sb;
    ASSERT_TRUE(a.until([](const Shot& sh) { return tabSpans(sh, 6).size() == 5; }, sa) &&
                b.until([&](const Shot& sh) { return tabSpans(sh, int(6 * sc)).size() == 5; }, sb))
        << a.err() << b.err();
    sa = a.settled();
    sb = b.settled();
    const std::vector<std::pair<int, int>> tabs = tabSpans(sa, 6);
    ASSERT_EQ(tabs.size(), 5u);
    // Rows 5 to 20 hold a tab's caption, between its outline's top and bottom lines.
    constexpr int kTop = 5, kBottom = 21;
    int glyphs = 0;
    for (const auto& [left, right] : tabs) {
      const double backA = luminance(sa.at(left + 2, kTop + 1)), backB = luminance(sb.at(int((left + 2) * sc), int((kTop + 1) * sc)));
      auto ink = [](uint32_t c, double back) { return std::max(0.0, luminance(c) - back) / (255 - back); };
      std::vector<double> column(size_t(right - left), 0);
      for (int x = left + 1; x < right - 1; ++x)
        for (int y = kTop; y < kBottom; ++y) column[size_t(x - left)] += ink(sa.at(x, y), backA);
      for (int x = left + 1; x < right - 1;) {
        if (column[size_t(x - left)] < 0.05) {
          ++x;
          continue;
        }
        const int first = x;
        double small = 0;
        for (; x < right - 1 && column[size_t(x - left)] >= 0.05; ++x) small += column[size_t(x - left)];
        if (small < 2) continue;  // a speck of a glyph's smoothing
        double big = 0;
        for (int X = int(std::floor(first * sc)); X < int(std::ceil(x * sc)); ++X)
          for (int Y = int(std::ceil(kTop * sc)); Y < int(std::floor(kBottom * sc)); ++Y) big += ink(sb.at(X, Y), backB);
        ++glyphs;
        EXPECT_NEAR(big / (small * sc * sc), 1.0, 0.1) << "the glyph at column " << first << " of the 96-DPI screen";
      }
    }
    EXPECT_GE(glyphs, 10) << "the captions' glyphs were not found";
  }
}

// On a portrait screen the astronomical data page has its ring clock above the panel, and no
// text line reaches the page's sides.
TEST(ClockScaleOnXvfb, OnAPortraitScreenTheClockStandsAboveTheWholePanel) {
  if (!testenv::have("Xvfb") || !testenv::have("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    Clock clock("1080x1920x24", dpi);
    ASSERT_TRUE(clock.started());
    const int row = 5 * dpi / 96;
    Shot shot;
    std::vector<int> tabs;
    // The clock's pale blue rings above the middle, white text lines below it.
    const auto ringsAbove = [](const Shot& sh) {
      int ring = 0;
      for (int y = 60; y < sh.height / 2; y += 3)
        for (int x = 0; x < sh.width; x += 3) ring += chan(sh.at(x, y), 0) > 180 && chan(sh.at(x, y), 16) > 150;
      return ring;
    };
    // The tabs are read once the screen holds still: a grab taken sooner can show them where they
    // stood before the window took its scaled size, and a click there misses, leaving the wait
    // for the page to run to its end. Should one miss all the same, the tab is found and clicked
    // again until the page turns.
    bool shown = false;
    for (int click = 0; click < 3 && !shown; ++click) {
      ASSERT_TRUE(clock.until([&](const Shot& sh) { return !(tabs = tabMiddles(sh, row)).empty(); }, shot)) << clock.err();
      if (const auto still = tabMiddles(clock.settled(), row); still.size() > 2) tabs = still;
      ASSERT_GT(tabs.size(), 2u);
      clock.click(tabs[2], row + 2);
      shown = clock.until([&](const Shot& sh) { return ringsAbove(sh) > 2000 && tallestWhiteBand(sh, 0, sh.width, sh.height / 2) > 8; },
                          shot);
    }
    ASSERT_TRUE(shown) << ringsAbove(shot);
    // The sides are judged on the page as it stands: under load a grab can fall between the
    // page's paints, so a line must stay at the side until the wait ends to count.
    std::string reaches;
    const auto sidesClear = [&](const Shot& sh) {
      for (int y = sh.height / 2; y < sh.height; ++y)
        for (int x : {0, 1, 2, sh.width - 3, sh.width - 2, sh.width - 1})
          if (white(sh.at(x, y))) {
            reaches = std::to_string(x) + "," + std::to_string(y);
            return false;
          }
      return true;
    };
    EXPECT_TRUE(clock.until(sidesClear, shot)) << "a line reaches the side at " << reaches;
  }
}

}  // namespace
