// The World map page's time query on the headless desktop: its keys on the days a zone's clocks
// change, checked against zdump's account of the zone (tzdata), and its close cross, a cross at
// every page size and desktop scale (checked by its pixels).
#include "clock/r_SunHD2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "clock/Kestrova8main.h"
#include "core/Tyo.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/numbers.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/settingsdata.h"

namespace panels_test {
using namespace platform;
namespace fs = std::filesystem;

TDateTime dayOf(int y, int m, int d) {
  TDateTime dt = 0;
  tryEncodeDate(y, m, d, dt);
  return dt;
}

// One clock change as zdump -v tells it: the instant (GMT) and the offsets east of GMT, in
// minutes, before and after it.
struct Tchange {
  TDateTime at = 0;
  int before = 0, after = 0;
};

// zdump prints two lines a change, the second before it and the second it happens:
// "Europe/London  Sun Mar 28 01:00:00 2027 UT = Sun Mar 28 02:00:00 2027 BST isdst=1 gmtoff=3600".
std::vector<Tchange> zdumpChanges(const std::string& zone, int year) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string cmd = "zdump -v -c " + std::to_string(year) + "," + std::to_string(year + 1) + " " + zone;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  struct Tline {
    TDateTime ut;
    int gmtoff;
  };
  std::vector<Tline> lines;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) {
    std::istringstream in(buf);
    std::string name, wday, mon, hms, ut;
    int day = 0, y = 0;
    if (!(in >> name >> wday >> mon >> day >> hms >> y >> ut) || ut != "UT") continue;
    const std::string rest(buf);
    const size_t off = rest.find("gmtoff=");
    if (off == std::string::npos) continue;
    int m = 0;
    while (m < 12 && mon != months[m]) ++m;
    TDateTime t = 0;
    tryEncodeTime(std::stoi(hms.substr(0, 2)), std::stoi(hms.substr(3, 2)), std::stoi(hms.substr(6, 2)), 0, t);
    lines.push_back({dayOf(y, m + 1, day) + t, std::stoi(rest.substr(off + 7))});
  }
  pclose(p);
  std::vector<Tchange> out;
  for (size_t i = 0; i + 1 < lines.size(); i += 2)
    out.push_back({lines[i + 1].ut, lines[i].gmtoff / 60, lines[i + 1].gmtoff / 60});
  return out;
}

class TimeQueryTest : public ::testing::Test {
 protected:
  // The keys and the clock are checked here, not the pixels (the close cross has its own screens):
  // every key repaints the map, whose cost goes with the screen's size.
  static constexpr int kW = 320, kH = 180;
  // A fresh desktop of one monitor, the program's clock at `clock`, shown at `scale`.
  void onDisplay(int w, int h, TDateTime clock, double scale = 1) {
    win.reset();
    if (os) freeOs();
    auto b = std::make_unique<THeadlessBackend>();
    b->setDisplays({settingstest::display("Test", 0, w, h, true)});
    b->setLogicalDpi(int(96 * scale));
    hb = b.get();
    resetDesktop(scaledBackend(std::move(b), scale));
    setClockForTesting(clock);
    createOs();
    yoRecorder = [this](Tyo&) { return ++boxes, 1; };
    const std::string docs = os->documents.empty() ? testenv::tempDir() : os->documents;
    const std::string cfg = configFolderFor(docs);
    fs::remove_all(cfg);
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       std::string("[settings]\r\nbase directory=") + clocktest::dataFolder() + "\r\n\r\n" +
                           std::string(clocktest::shippedLocations()).substr(13));
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
  }
  void TearDown() override {
    win.reset();
    yoRecorder = nullptr;
    locationsFile.clear();
    locationsDir.clear();
    freeOs();
    resetDesktop(std::make_unique<THeadlessBackend>());
    setClockForTesting(0);
  }
  void key(int vk) {
    TInputEvent e;
    e.kind = TInputEvent::KeyDown;
    e.form = win->Handle();
    e.key = vk;
    hb->inject(e);
    e.kind = TInputEvent::KeyUp;
    hb->inject(e);
    desktop().processMessages();
  }
  // The time query, opened by keys on the map for a home place of the zone.
  TfixedTime* openQuery(const std::string& place, const std::string& zone) {
    TsunHD2& page = *win->mapPage;
    page.homeplace = place;
    page.homeTz = zone;
    page.Repaint();
    desktop().setFocus(page.Handle());
    key(VK_RETURN);
    return page.fixedPanel();
  }
  THeadlessBackend* hb = nullptr;
  std::unique_ptr<TKestrova8Win> win;
  int boxes = 0;
};

// On the days the clocks change, the keys step in real time through the home day as zdump
// counts it: Home to its first quarter, Right one quarter at a time to its last (where the
// clocks go forward the missing hour is stepped over, where they go back the repeated hour comes
// twice, each time labelled with its own offset), Left back again, and Up and Down an hour of
// real time across the change. The zones change at different local hours, one by half an hour,
// and one at midnight (a day that starts at 01:00, and one whose last hour comes twice).
TEST_F(TimeQueryTest, KeysStepInRealTimeAcrossTheClockChangesAsZdumpTellsThem) {
  const int year = 2027;
  const struct {
    const char* place;
    const char* windows;
    const char* iana;
  } zones[] = {{"London", "GMT Standard Time", "Europe/London"},
               {"New York", "Eastern Standard Time", "America/New_York"},
               {"Lord Howe Island", "Lord Howe Standard Time", "Australia/Lord_Howe"},
               {"Santiago", "Pacific SA Standard Time", "America/Santiago"}};
  for (const auto& z : zones) {
    const std::vector<Tchange> changes = zdumpChanges(z.iana, year);
    ASSERT_EQ(changes.size(), 2u) << "zdump -v " << z.iana << ": is tzdata installed?";
    for (const Tchange& c : changes) {
      // The home day: the local date right after the change.
      const double day = std::floor(c.at + c.after / 1440.0 + 1e-9);
      SCOPED_TRACE(::testing::Message() << z.place << " " << (c.after > c.before ? "forward" : "back"));
      auto offsetAt = [&](int64_t q) { return double(q) / 96 < c.at - 1e-9 ? c.before : c.after; };
      auto localAt = [&](int64_t q) { return double(q) / 96 + offsetAt(q) / 1440.0; };
      std::vector<int64_t> quarters;  // the day's quarters of an hour, GMT, as zdump has them
      for (int64_t q = int64_t(day - 1) * 96; q < int64_t(day + 2) * 96; ++q)
        if (std::floor(localAt(q) + 1e-9) == day) quarters.push_back(q);
      ASSERT_EQ(quarters.size(), size_t(96 + (c.before - c.after) / 15));

      onDisplay(kW, kH, day + 0.5 - c.after / 1440.0);
      TfixedTime* q = openQuery(z.place, z.windows);
      ASSERT_NE(q, nullptr);
      auto check = [&](size_t i, const char* what) {
        SCOPED_TRACE(::testing::Message() << what << " " << i);
        const int64_t at = quarters[i];
        EXPECT_NEAR(q->gmt(), double(at) / 96, 1e-7);
        EXPECT_NEAR(q->local(), localAt(at), 1e-7);
        const DateParts p = decodeDateTime(localAt(at) + 1e-7);
        const std::string hhmm = (p.hour < 10 ? "0" : "") + std::to_string(p.hour) + ":" + (p.minute < 10 ? "0" : "") +
                                 std::to_string(p.minute);
        const std::string h = q->heading();
        EXPECT_NE(h.find(hhmm), std::string::npos) << h;
        EXPECT_NE(h.find("(" + TfixedTime::utcOffsetText(offsetAt(at)) + ")"), std::string::npos) << h;
      };
      key(VK_HOME);
      check(0, "Home");
      for (size_t i = 1; i < quarters.size(); ++i) {
        key(VK_RIGHT);
        check(i, "Right");
      }
      key(VK_RIGHT);
      check(quarters.size() - 1, "Right at the day's end");
      for (size_t i = quarters.size() - 1; i-- > 0;) {
        key(VK_LEFT);
        check(i, "Left");
      }
      key(VK_LEFT);
      check(0, "Left at the day's start");
      // An hour up from the last quarter before the change, and down again.
      size_t last = 0;
      while (last + 1 < quarters.size() && double(quarters[last + 1]) / 96 < c.at - 1e-9) ++last;
      for (size_t i = 0; i < last; ++i) key(VK_RIGHT);
      check(last, "before the change");
      key(VK_UP);
      check(std::min(last + 4, quarters.size() - 1), "Up");
      key(VK_DOWN);
      check(std::min(last + 4, quarters.size() - 1) - 4, "Down");
      key(VK_END);
      check(quarters.size() - 1, "End");
      key(VK_UP);
      check(quarters.size() - 1, "Up at the day's end");
    }
  }
  EXPECT_EQ(boxes, 0);
}

// Every local day that a clock change of the zone touches (the day before and after the instant,
// as seen before and after it), for zones changing at midnight, late in the evening, by half an
// hour and south of the equator: Home to End by Right must visit exactly the GMT quarters whose
// local date is that day, as zdump's offsets give them.
TEST_F(TimeQueryTest, EveryDayAClockChangeTouchesStepsAsZdumpTellsIt) {
  const struct {
    const char* windows;
    const char* iana;
  } zones[] = {{"AUS Eastern Standard Time", "Australia/Sydney"},
               {"Lord Howe Standard Time", "Australia/Lord_Howe"},
               {"Middle East Standard Time", "Asia/Beirut"},
               {"Pacific SA Standard Time", "America/Santiago"},
               {"Egypt Standard Time", "Africa/Cairo"},
               {"Cuba Standard Time", "America/Havana"},
               {"Azores Standard Time", "Atlantic/Azores"},
               {"Greenland Standard Time", "America/Nuuk"},
               {"Chatham Islands Standard Time", "Pacific/Chatham"},
               {"Easter Island Standard Time", "Pacific/Easter"},
               {"Morocco Standard Time", "Africa/Casablanca"},
               {"GMT Standard Time", "Europe/London"}};
  for (int year : {2026, 2027}) {
    for (const auto& z : zones) {
      const std::vector<Tchange> changes = zdumpChanges(z.iana, year);
      for (const Tchange& c : changes) {
        if (c.at < dayOf(year, 1, 1) || c.at >= dayOf(year + 1, 1, 1)) continue;
        auto offsetAt = [&](int64_t q) { return double(q) / 96 < c.at - 1e-9 ? c.before : c.after; };
        auto localAt = [&](int64_t q) { return double(q) / 96 + offsetAt(q) / 1440.0; };
        for (double day : {std::floor(c.at + c.before / 1440.0 - 1e-9), std::floor(c.at + c.after / 1440.0 + 1e-9)}) {
          SCOPED_TRACE(::testing::Message() << z.iana << " " << year << " change " << decodeDateTime(c.at).month << "/"
                                            << decodeDateTime(c.at).day << " day " << decodeDateTime(day).month << "/"
                                            << decodeDateTime(day).day);
          std::vector<int64_t> quarters;
          for (int64_t q = int64_t(day - 1) * 96; q < int64_t(day + 2) * 96; ++q)
            if (std::floor(localAt(q) + 1e-9) == day) quarters.push_back(q);
          // Noon of that day, GMT, as zdump's offsets give it.
          int64_t noon = quarters[quarters.size() / 2];
          onDisplay(kW, kH, double(noon) / 96);
          TfixedTime* q = openQuery("Home", z.windows);
          ASSERT_NE(q, nullptr);
          std::vector<int64_t> seen;
          key(VK_HOME);
          seen.push_back(std::llround(q->gmt() * 96));
          for (size_t i = 0; i < quarters.size() + 8; ++i) {
            key(VK_RIGHT);
            const int64_t g = std::llround(q->gmt() * 96);
            if (g == seen.back()) break;
            seen.push_back(g);
          }
          EXPECT_EQ(seen, quarters);
          key(VK_END);
          EXPECT_EQ(std::llround(q->gmt() * 96), quarters.back());
          const bool changes = quarters.size() != 96;
          const std::string h = q->heading();
          EXPECT_EQ(h.find("(UTC") != std::string::npos, changes) << h;
        }
      }
    }
  }
  EXPECT_EQ(boxes, 0);
}

// The home place's clock through a year, every five days at 12:00 GMT, against zdump's offsets.
TEST_F(TimeQueryTest, TheHomeClockThroughTheYearAsZdumpTellsIt) {
  const struct {
    const char* windows;
    const char* iana;
  } zones[] = {{"Morocco Standard Time", "Africa/Casablanca"}, {"GMT Standard Time", "Europe/London"},
               {"Egypt Standard Time", "Africa/Cairo"}, {"Lord Howe Standard Time", "Australia/Lord_Howe"}};
  const int year = 2026;
  for (const auto& z : zones) {
    const std::vector<Tchange> changes = zdumpChanges(z.iana, year);
    ASSERT_FALSE(changes.empty());
    for (int d = 0; d < 365; d += 5) {
      const TDateTime g = dayOf(year, 1, 1) + d + 0.5;
      int off = changes.front().before;
      for (const Tchange& c : changes)
        if (g >= c.at) off = c.after;
      onDisplay(kW, kH, g);
      TfixedTime* q = openQuery("Home", z.windows);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(std::lround((q->local() - q->gmt()) * 1440), off) << z.iana << " day " << d;
    }
  }
}

// Hour by hour around Morocco's spring changes (which move with Ramadan, to other dates each
// year): the query opens on the home place's day at that hour, at its noon, and shows noon's
// offset as zdump gives it.
TEST_F(TimeQueryTest, MoroccoHourByHourAroundItsChanges) {
  for (int year : {2026, 2027}) {
    const std::vector<Tchange> changes = zdumpChanges("Africa/Casablanca", year);
    ASSERT_EQ(changes.size(), 2u);
    auto offsetAt = [&](TDateTime g) {
      int off = changes.front().before;
      for (const Tchange& c : changes)
        if (g >= c.at - 1e-9) off = c.after;
      return off;
    };
    for (const Tchange& c : changes) {
      for (int h = -30; h <= 30; ++h) {
        const TDateTime g = c.at + h / 24.0;
        SCOPED_TRACE(::testing::Message() << "GMT " << decodeDateTime(g + 1e-7).month << "/"
                                          << decodeDateTime(g + 1e-7).day << " " << decodeDateTime(g + 1e-7).hour << ":00");
        onDisplay(kW, kH, g);
        TfixedTime* q = openQuery("Home", "Morocco Standard Time");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(std::floor(q->local()), std::floor(g + offsetAt(g) / 1440.0 + 1e-9));
        EXPECT_NEAR(q->local() - std::floor(q->local()), 0.5, 1e-6);
        EXPECT_EQ(std::lround((q->local() - q->gmt()) * 1440), offsetAt(q->gmt()));
      }
    }
  }
}

// The close cross on the panel as painted: two crossing strokes with open sides between them,
// whatever the page's width and the desktop's scale (a thick pen on a small cross made a blob).
TEST_F(TimeQueryTest, TheCloseCrossIsACrossAtEverySize) {
  const struct {
    int w, h;
    double scale;
  } screens[] = {{1920, 1080, 1}, {960, 540, 1}, {1366, 768, 1}, {1920, 1080, 2}, {2560, 1440, 2}, {3840, 2160, 2}};
  for (const auto& sc : screens) {
    SCOPED_TRACE(::testing::Message() << sc.w << "x" << sc.h << " @" << sc.scale);
    onDisplay(sc.w, sc.h, dayOf(2026, 6, 21) + 0.5, sc.scale);
    TfixedTime* q = openQuery("Oslo", "W. Europe Standard Time");
    ASSERT_NE(q, nullptr);
    desktop().processMessages();
    const TSurface* screen = hb->screen(win->Handle());
    ASSERT_NE(screen, nullptr);
    // The cross's box on the desktop's pixels, a pixel more all round.
    const TPoint a = q->ClientToScreen(TPoint{0, 0}), o = win->ClientToScreen(TPoint{0, 0});
    const TRect cross = q->closeRect();
    auto dev = [&](int v) { return int(std::floor(v * sc.scale)); };
    const TRect area = Rect(dev(a.X - o.X + cross.Left) - 1, dev(a.Y - o.Y + cross.Top) - 1,
                            dev(a.X - o.X + cross.Right) + 1, dev(a.Y - o.Y + cross.Bottom) + 1);
    ASSERT_LE(area.Right, screen->width());
    auto white = [&](int x, int y) { return screen->pixel(x, y) == RGB(255, 255, 255); };
    TRect ink = Rect(area.Right, area.Bottom, area.Left, area.Top);
    int count = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x)
        if (white(x, y)) {
          ++count;
          ink = Rect(std::min(ink.Left, x), std::min(ink.Top, y), std::max(ink.Right, x + 1), std::max(ink.Bottom, y + 1));
        }
    ASSERT_GT(count, 0);
    const int w = ink.width(), h = ink.height(), cx = (ink.Left + ink.Right) / 2, cy = (ink.Top + ink.Bottom) / 2;
    EXPECT_GE(w, 7);
    EXPECT_LE(std::abs(w - h), 1);
    EXPECT_LT(count, w * h * 6 / 10) << "filled like a blob";
    EXPECT_TRUE(white(cx, cy)) << "the strokes cross in the middle";
    for (const TPoint corner : {TPoint{ink.Left, ink.Top}, TPoint{ink.Right - 1, ink.Top},
                                TPoint{ink.Left, ink.Bottom - 1}, TPoint{ink.Right - 1, ink.Bottom - 1}}) {
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || (ink.contains(TPoint{corner.X + dx, corner.Y + dy}) &&
                                                         white(corner.X + dx, corner.Y + dy));
      EXPECT_TRUE(near) << "an arm reaches the corner " << corner.X << "," << corner.Y;
    }
    for (const TPoint side : {TPoint{cx, ink.Top}, TPoint{cx, ink.Bottom - 1}, TPoint{ink.Left, cy}, TPoint{ink.Right - 1, cy}})
      EXPECT_FALSE(white(side.X, side.Y)) << "open between the arms at " << side.X << "," << side.Y;
  }
}

}  // namespace panels_test
