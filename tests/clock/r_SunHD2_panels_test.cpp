// The World map page's time query on the headless desktop: its keys on the days a zone's clocks
// change, checked against zdump's account of the zone (tzdata), and its close cross, a cross at
// every page size and desktop scale (checked by its pixels).
#include "clock/r_SunHD2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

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

// The zones of the key and drag tests: they change at different local hours, one by half an
// hour, and one at midnight (a day that starts at 01:00, and one whose last hour comes twice).
struct TqueryZone {
  const char* place;
  const char* windows;
  const char* iana;
};
constexpr TqueryZone kQueryZones[] = {{"London", "GMT Standard Time", "Europe/London"},
                                      {"New York", "Eastern Standard Time", "America/New_York"},
                                      {"Lord Howe Island", "Lord Howe Standard Time", "Australia/Lord_Howe"},
                                      {"Santiago", "Pacific SA Standard Time", "America/Santiago"}};

// A zone's clock around one change as zdump tells it, and the query checked against it.
struct TzdumpDay {
  Tchange c;
  int offsetAt(int64_t q) const { return double(q) / 96 < c.at - 1e-9 ? c.before : c.after; }
  double localAt(int64_t q) const { return double(q) / 96 + offsetAt(q) / 1440.0; }
  // The GMT quarters of an hour whose local date is `day`, in order.
  std::vector<int64_t> quartersOf(double day) const {
    std::vector<int64_t> out;
    for (int64_t q = int64_t(day - 1) * 96; q < int64_t(day + 2) * 96; ++q)
      if (std::floor(localAt(q) + 1e-9) == day) out.push_back(q);
    return out;
  }
  // The query stands at GMT quarter `at`: its local time and the heading's as zdump has them (the
  // offset written on a day the clocks change), and the map drawn for that moment, its labels'
  // day names with it.
  void check(TfixedTime& q, TsunLite& map, int64_t at, const std::string& what) const {
    SCOPED_TRACE(what);
    EXPECT_NEAR(q.gmt(), double(at) / 96, 1e-7);
    EXPECT_NEAR(q.local(), localAt(at), 1e-7);
    EXPECT_NEAR(map.ob->getDT(), double(at) / 96, 1e-7);
    const DateParts p = decodeDateTime(localAt(at) + 1e-7);
    const std::string hhmm =
        (p.hour < 10 ? "0" : "") + std::to_string(p.hour) + ":" + (p.minute < 10 ? "0" : "") + std::to_string(p.minute);
    const std::string h = q.heading();
    EXPECT_NE(h.find(hhmm), std::string::npos) << h;
    const bool changeDay = quartersOf(std::floor(localAt(at) + 1e-9)).size() != 96;
    EXPECT_EQ(h.find("(" + TfixedTime::utcOffsetText(offsetAt(at)) + ")") != std::string::npos, changeDay) << h;
  }
};

// Runs `check` for each of the 2027 clock changes of every zone of kQueryZones, with the home day:
// the local date right after the change.
void forEachQueryChange(const std::function<void(const TqueryZone&, const TzdumpDay&, double day)>& check) {
  for (const TqueryZone& z : kQueryZones) {
    const std::vector<Tchange> changes = zdumpChanges(z.iana, 2027);
    ASSERT_EQ(changes.size(), 2u) << "zdump -v " << z.iana << ": is tzdata installed?";
    for (const Tchange& c : changes) {
      SCOPED_TRACE(::testing::Message() << z.place << " " << (c.after > c.before ? "forward" : "back"));
      check(z, TzdumpDay{c}, std::floor(c.at + c.after / 1440.0 + 1e-9));
    }
  }
}

// On the days the clocks change, the keys step in real time through the home day as zdump
// counts it: Home to its first quarter, Right one quarter at a time to its last (where the
// clocks go forward the missing hour is stepped over, where they go back the repeated hour comes
// twice, each time labelled with its own offset), on into the next day and back, Left back again
// to the day before and back, and Up and Down an hour of real time across the change.
TEST_F(TimeQueryTest, KeysStepInRealTimeAcrossTheClockChangesAsZdumpTellsThem) {
  forEachQueryChange([&](const TqueryZone& z, const TzdumpDay& zd, double day) {
    const Tchange& c = zd.c;
    const std::vector<int64_t> quarters = zd.quartersOf(day);  // the day's quarters, GMT, as zdump has them
    ASSERT_EQ(quarters.size(), size_t(96 + (c.before - c.after) / 15));

    onDisplay(kW, kH, day + 0.5 - c.after / 1440.0);
    TfixedTime* q = openQuery(z.place, z.windows);
    ASSERT_NE(q, nullptr);
    TsunLite& map = *win->mapPage->sunLite;
    auto checkAt = [&](int64_t at, const std::string& what) { zd.check(*q, map, at, what); };
    auto check = [&](size_t i, const std::string& what) { checkAt(quarters[i], what + " " + std::to_string(i)); };
    key(VK_HOME);
    check(0, "Home");
    for (size_t i = 1; i < quarters.size(); ++i) {
      key(VK_RIGHT);
      check(i, "Right");
    }
    // Past the day's last quarter: the next day's first, and back.
    key(VK_RIGHT);
    checkAt(quarters.back() + 1, "Right past the day's end");
    EXPECT_EQ(std::floor(q->local() + 1e-9), day + 1);
    key(VK_LEFT);
    check(quarters.size() - 1, "Left back into the day");
    for (size_t i = quarters.size() - 1; i-- > 0;) {
      key(VK_LEFT);
      check(i, "Left");
    }
    key(VK_LEFT);
    checkAt(quarters.front() - 1, "Left past the day's start");
    EXPECT_EQ(std::floor(q->local() + 1e-9), day - 1);
    key(VK_RIGHT);
    check(0, "Right back into the day");
    // An hour up from the last quarter before the change, and down again.
    size_t last = 0;
    while (last + 1 < quarters.size() && double(quarters[last + 1]) / 96 < c.at - 1e-9) ++last;
    for (size_t i = 0; i < last; ++i) key(VK_RIGHT);
    check(last, "before the change");
    key(VK_UP);
    checkAt(quarters[last] + 4, "Up");
    key(VK_DOWN);
    check(last, "Down");
    key(VK_END);
    check(quarters.size() - 1, "End");
    key(VK_UP);
    checkAt(quarters.back() + 4, "Up past the day's end");
  });
  EXPECT_EQ(boxes, 0);
}

// Opened on the day before a clock change: a drag past the time line's right end makes the query
// the next day's midnight (its first quarter where the clocks skip midnight), however long the
// pointer stays past the end, and the release keeps it; further drags count from that date, past
// the end again into the day after and back; the keys go on across midnight the same way. Every
// moment against zdump, with the map drawn for it.
TEST_F(TimeQueryTest, ADragPastTheLineEndReachesTheNextDayAsZdumpTellsIt) {
  forEachQueryChange([&](const TqueryZone& z, const TzdumpDay& zd, double day) {
    const std::vector<int64_t> before = zd.quartersOf(day - 1), changeDay = zd.quartersOf(day),
                               after = zd.quartersOf(day + 1);
    onDisplay(kW, kH, double(before[before.size() / 2]) / 96);
    TfixedTime* q = openQuery(z.place, z.windows);
    ASSERT_NE(q, nullptr);
    TsunLite& map = *win->mapPage->sunLite;
    ASSERT_EQ(std::floor(q->local() + 1e-9), day - 1);
    const TRect line = q->timeBox();
    const int y = (line.Top + line.Bottom) / 2;
    // The first x of the line that stands for local quarter k (96: its right end).
    auto xOf = [&](int k) {
      for (int x = line.Left; x <= line.Right; ++x)
        if (std::nearbyint(double(x - line.Left) / (line.Right - line.Left) * 96) >= k) return x;
      return line.Right;
    };
    // The GMT quarter of a local moment of `quarters`' day.
    auto at = [&](const std::vector<int64_t>& quarters, double local) {
      for (const int64_t g : quarters)
        if (std::fabs(zd.localAt(g) - local) < 1e-7) return g;
      ADD_FAILURE() << "no quarter at " << local;
      return quarters.front();
    };

    q->mouseDown(xOf(48), y);
    q->mouseMove(xOf(90), y, true);
    EXPECT_NEAR(q->local(), day - 1 + 90 / 96.0, 1e-7);
    q->mouseMove(line.Right + 40, y, true);
    EXPECT_NEAR(q->local(), day, 1e-7);
    q->mouseMove(line.Right + 80, y, true);
    EXPECT_NEAR(q->local(), day, 1e-7) << "the date moved on again while the pointer stayed past the end";
    q->mouseUp(line.Right + 80, y);
    zd.check(*q, map, changeDay.front(), "released past the end");

    // The line is the change's day now: noon of it.
    q->mouseDown(xOf(0), y);
    q->mouseMove(xOf(48), y, true);
    q->mouseUp(xOf(48), y);
    zd.check(*q, map, at(changeDay, day + 0.5), "noon of the next day");

    // Past the end again and back: 03:00 of the day after.
    q->mouseDown(xOf(48), y);
    q->mouseMove(line.Right, y, true);
    EXPECT_NEAR(q->local(), day + 1, 1e-7);
    q->mouseMove(xOf(12), y, true);
    EXPECT_NEAR(q->local(), day + 1 + 12 / 96.0, 1e-7);
    q->mouseUp(xOf(12), y);
    zd.check(*q, map, at(after, day + 1 + 12 / 96.0), "past the end and back");

    // The keys: Home, then Left over midnight into the change's day and back.
    key(VK_HOME);
    zd.check(*q, map, after.front(), "Home");
    key(VK_LEFT);
    zd.check(*q, map, changeDay.back(), "Left past midnight");
    key(VK_RIGHT);
    zd.check(*q, map, after.front(), "Right back");
  });
  EXPECT_EQ(boxes, 0);
}

// Every local day that a clock change of the zone touches (the day before and after the instant,
// as seen before and after it), for zones changing at midnight, late in the evening, by half an
// hour and south of the equator: Home to End by Right must visit exactly the GMT quarters whose
// local date is that day, as zdump's offsets give them, and the next Right the next quarter, of
// the next day.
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
            if (std::floor(q->local() + 1e-9) != day) break;  // on into the next day
            seen.push_back(std::llround(q->gmt() * 96));
          }
          EXPECT_EQ(seen, quarters);
          EXPECT_EQ(std::llround(q->gmt() * 96), quarters.back() + 1) << "the next day does not follow the day's end";
          key(VK_LEFT);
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

// Hour by hour around Morocco's changes (which moved with Ramadan, to other dates each year, and
// which a tzdata update may add or end): the query opens on the home place's day at that hour, at
// its noon, and shows noon's offset as zdump gives it, for every change the installed tzdata has.
TEST_F(TimeQueryTest, MoroccoHourByHourAroundItsChanges) {
  size_t seen = 0;
  for (int year : {2025, 2026, 2027}) {
    const std::vector<Tchange> changes = zdumpChanges("Africa/Casablanca", year);
    seen += changes.size();
    if (changes.empty()) continue;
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
  EXPECT_GE(seen, 2u) << "zdump -v Africa/Casablanca: is tzdata installed?";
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
