// The time query's keys on every day a clock change touches, for more zones, against zdump.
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

namespace clockday_test {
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

class TimeQueryDayTest : public ::testing::Test {
 protected:
  // A fresh desktop of one monitor, the program's clock at `clock`, shown at `scale`.
  void onDisplay(int w, int h, TDateTime clock, double scale = 1) {
    win.reset();
    if (os) freeOs();
    auto b = std::make_unique<THeadlessBackend>();
    TDisplay d;
    d.name = "Test";
    d.box = Rect(0, 0, w, h);
    d.workArea = Rect(0, 0, w, h);
    d.modeWidth = w;
    d.modeHeight = h;
    d.primary = true;
    b->setDisplays({d});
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


// Every local day that a clock change of the zone touches (the day before and after the instant,
// as seen before and after it), for zones changing at midnight, late in the evening, by half an
// hour and south of the equator: Home to End by Right must visit exactly the GMT quarters whose
// local date is that day, as zdump's offsets give them.
TEST_F(TimeQueryDayTest, EveryDayAClockChangeTouchesStepsAsZdumpTellsIt) {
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
          onDisplay(1280, 800, double(noon) / 96);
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
TEST_F(TimeQueryDayTest, TheHomeClockThroughTheYearAsZdumpTellsIt) {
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
      onDisplay(1280, 800, g);
      TfixedTime* q = openQuery("Home", z.windows);
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(std::lround((q->local() - q->gmt()) * 1440), off) << z.iana << " day " << d;
    }
  }
}

// The home clock hour by hour around Morocco's spring changes, against zdump.
TEST_F(TimeQueryDayTest, MoroccoHourByHourAroundItsChanges) {
  const std::vector<Tchange> changes = zdumpChanges("Africa/Casablanca", 2026);
  ASSERT_EQ(changes.size(), 2u);
  for (const Tchange& c : changes) {
    for (int h = -30; h <= 30; ++h) {
      const TDateTime g = c.at + h / 24.0;
      const int off = g >= c.at - 1e-9 ? c.after : c.before;
      onDisplay(1280, 800, g);
      TfixedTime* q = openQuery("Home", "Morocco Standard Time");
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(std::lround((q->local() - q->gmt()) * 1440), off) << "GMT " << decodeDateTime(g).month << "/"
                                                                   << decodeDateTime(g).day << " " << decodeDateTime(g + 1e-7).hour << ":00";
    }
  }
}

}  // namespace clockday_test
