// The Windows zone table built from ICU names and the system tzdata, and the TZI engine.
#include "platform/timezones.h"
#include "platform/text.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include <cstring>
#include <cstdio>

namespace {
using platform::SYSTEMTIME;
using platform::TIME_ZONE_INFORMATION;

SYSTEMTIME st(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  SYSTEMTIME t;
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(mo);
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  t.wSecond = static_cast<uint16_t>(s);
  return t;
}

platform::TDateTime dt(const SYSTEMTIME& s) {
  platform::TDateTime t = 0;
  EXPECT_TRUE(platform::systemTimeToDateTime(s, t));
  return t;
}

int currentYear() { return platform::decodeDateTime(platform::nowUTC()).year; }

// The names the world map's zone table uses; each must be in the table.
const char* const kMapZones[] = {
    "Afghanistan Standard Time", "Alaskan Standard Time", "Arab Standard Time", "Arabian Standard Time",
    "Arabic Standard Time", "Atlantic Standard Time", "AUS Central Standard Time", "AUS Eastern Standard Time",
    "Azerbaijan Standard Time", "Azores Standard Time", "Canada Central Standard Time", "Cape Verde Standard Time",
    "Cen. Australia Standard Time", "Central America Standard Time", "Central Asia Standard Time",
    "Central Europe Standard Time", "Central European Standard Time", "Central Pacific Standard Time",
    "Central Standard Time", "Central Standard Time (Mexico)", "China Standard Time", "Dateline Standard Time",
    "E. Africa Standard Time", "E. Australia Standard Time", "E. South America Standard Time",
    "Eastern Standard Time", "Egypt Standard Time", "Ekaterinburg Standard Time", "Fiji Standard Time",
    "FLE Standard Time", "GMT Standard Time", "Greenland Standard Time", "Greenwich Standard Time",
    "GTB Standard Time", "Hawaiian Standard Time", "India Standard Time", "Iran Standard Time",
    "Israel Standard Time", "Korea Standard Time", "Montevideo Standard Time", "Mountain Standard Time",
    "Mountain Standard Time (Mexico)", "Myanmar Standard Time", "N. Central Asia Standard Time",
    "Nepal Standard Time", "New Zealand Standard Time", "Newfoundland Standard Time",
    "North Asia East Standard Time", "North Asia Standard Time", "Pacific SA Standard Time",
    "Pacific Standard Time", "Pacific Standard Time (Mexico)", "Romance Standard Time", "Russian Standard Time",
    "SA Eastern Standard Time", "SA Pacific Standard Time", "SA Western Standard Time", "Samoa Standard Time",
    "SE Asia Standard Time", "Singapore Standard Time", "South Africa Standard Time", "Sri Lanka Standard Time",
    "Taipei Standard Time", "Tasmania Standard Time", "Tokyo Standard Time", "Tonga Standard Time",
    "US Eastern Standard Time", "US Mountain Standard Time", "Venezuela Standard Time",
    "Vladivostok Standard Time", "W. Australia Standard Time", "W. Central Africa Standard Time",
    "W. Europe Standard Time", "West Asia Standard Time", "West Pacific Standard Time", "Yakutsk Standard Time"};

TEST(Timezones, TableHoldsEveryMapZoneInNameOrder) {
  const auto table = platform::buildWindowsZoneTable(currentYear(), platform::nowUTC());
  ASSERT_GT(table.size(), 130u);
  for (const char* name : kMapZones) {
    SCOPED_TRACE(name);
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& z) { return z.keyName == name; });
    ASSERT_NE(it, table.end());
    EXPECT_EQ(it->display.rfind("(UTC", 0), 0u) << it->display;
  }
  for (size_t i = 1; i < table.size(); ++i)
    EXPECT_LT(platform::compareNoCase(table[i - 1].keyName, table[i].keyName), 0) << table[i].keyName;
}

TEST(Timezones, RecordsCarryTodaysRulesNotOldOnes) {
  // Zones whose rules changed after 2022: no daylight time now in Mexico City, Asuncion keeps
  // UTC-3 all year, Nuuk is UTC-2 with daylight time.
  struct Case { const char* name; int bias; bool daylight; const char* display; } cases[] = {
      {"Central Standard Time (Mexico)", 360, false, "(UTC-06:00) Mexico City"},
      {"Paraguay Standard Time", 180, false, "(UTC-03:00) "},
      {"Greenland Standard Time", 120, true, "(UTC-02:00) "},
      {"W. Europe Standard Time", -60, true, "(UTC+01:00) Berlin"},
      {"India Standard Time", -330, false, "(UTC+05:30) "},
      {"Nepal Standard Time", -345, false, "(UTC+05:45) "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto z = platform::buildWindowsZone(c.name, 2025, 0);
    ASSERT_TRUE(z);
    EXPECT_EQ(z->tzi.Bias, c.bias);
    EXPECT_EQ(platform::hasDaylightRule(z->tzi), c.daylight);
    EXPECT_EQ(z->display.rfind(c.display, 0), 0u) << z->display;
    EXPECT_FALSE(z->irregular);
  }
  auto europe = platform::buildWindowsZone("W. Europe Standard Time", 2025, 0);
  // Last Sunday of March 02:00 on the standard clock, last Sunday of October 03:00 on the daylight clock.
  EXPECT_EQ(europe->tzi.DaylightDate, (SYSTEMTIME{0, 3, 0, 5, 2, 0, 0, 0}));
  EXPECT_EQ(europe->tzi.StandardDate, (SYSTEMTIME{0, 10, 0, 5, 3, 0, 0, 0}));
  EXPECT_EQ(europe->tzi.DaylightBias, -60);
  EXPECT_EQ(europe->daylightName, "W. Europe Daylight Time");
  EXPECT_FALSE(platform::buildWindowsZone("Atlantis Standard Time", 2025, 0));
}

TEST(Timezones, YearWithChangeOfStandardOffsetTakesTheRuleOfTheBuildDay) {
  // Almaty left UTC+6 for UTC+5 on 2024-03-01: no single record holds that year.
  struct Case { int month; int bias; } cases[] = {{1, -360}, {6, -300}};
  for (const auto& c : cases) {
    platform::TDateTime asOf = 0;
    ASSERT_TRUE(platform::tryEncodeDate(2024, c.month, 15, asOf));
    auto z = platform::buildWindowsZone("Central Asia Standard Time", 2024, asOf);
    ASSERT_TRUE(z);
    EXPECT_TRUE(z->irregular);
    EXPECT_EQ(z->tzi.Bias, c.bias) << c.month;
    EXPECT_FALSE(platform::hasDaylightRule(z->tzi));
  }
  EXPECT_FALSE(platform::buildWindowsZone("Central Asia Standard Time", 2025, 0)->irregular);
}

// zdump -v's account of a zone's changes over some years: each line an instant (UTC) and the
// offset east in force then, a second before and at each change.
struct TzdumpLine {
  platform::TDateTime ut = 0;
  int gmtoff = 0;  // seconds
  bool isdst = false;
};
std::vector<TzdumpLine> zdumpLines(const std::string& zone, int fromYear, int toYear) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::string cmd = "zdump -v -c " + std::to_string(fromYear) + "," + std::to_string(toYear) + " " + zone;
  std::vector<TzdumpLine> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) {
    char name[128], wday[8], mon[8], ut[8];
    int day = 0, y = 0, h = 0, mi = 0, se = 0;
    if (std::sscanf(buf, "%127s %7s %7s %d %d:%d:%d %d %7s", name, wday, mon, &day, &h, &mi, &se, &y, ut) != 9 ||
        std::string(ut) != "UT")
      continue;
    const char* off = std::strstr(buf, "gmtoff=");
    const char* dst = std::strstr(buf, "isdst=");
    if (!off || !dst) continue;
    int m = 0;
    while (m < 12 && std::string(mon) != months[m]) ++m;
    TzdumpLine l;
    l.ut = dt(st(y, m + 1, day, h, mi, se));
    l.gmtoff = std::atoi(off + 7);
    l.isdst = dst[6] == '1';
    out.push_back(l);
  }
  pclose(p);
  return out;
}

// Every zone the program offers, over four years, with the table of one year: each change lands
// at the second zdump gives (a second before it the old offset, at it the new), daylight time as
// zdump flags it, and away from the changes local time converts back to the same instant. Zones
// whose changes move from year to year (Morocco's with Ramadan) keep each year's own dates.
TEST(Timezones, EveryZoneAgreesWithZdumpOverFourYears) {
  const auto table = platform::buildWindowsZoneTable(2026, dt(st(2026, 6, 1, 0)), platform::ZoneText::None);
  ASSERT_GT(table.size(), 130u);
  size_t checked = 0;
  for (const auto& z : table) {
    SCOPED_TRACE(z.keyName + " " + z.iana);
    const std::vector<TzdumpLine> lines = zdumpLines(z.iana, 2025, 2029);
    int failures = 0;
    auto check = [&](platform::TDateTime t, int gmtoff, bool isdst, bool roundTrip) {
      SYSTEMTIME utc, local, back;
      ASSERT_TRUE(platform::dateTimeToSystemTime(t + 1e-9, utc));
      utc.wMilliseconds = 0;
      ASSERT_TRUE(platform::systemTimeToTzSpecificLocalTime(&z.tzi, utc, local));
      const long got = std::lround((dt(local) - dt(utc)) * 86400);
      if (got != gmtoff || platform::isDaylightAt(z.tzi, utc) != isdst) {
        if (++failures <= 3)
          ADD_FAILURE() << "at " << utc.wYear << "-" << utc.wMonth << "-" << utc.wDay << " " << utc.wHour << ":"
                        << utc.wMinute << ":" << utc.wSecond << " UTC offset " << got << " s, zdump " << gmtoff;
        return;
      }
      ++checked;
      if (!roundTrip) return;
      ASSERT_TRUE(platform::tzSpecificLocalTimeToSystemTime(&z.tzi, local, back));
      if (!(back == utc) && ++failures <= 3)
        ADD_FAILURE() << "round trip at " << utc.wYear << "-" << utc.wMonth << "-" << utc.wDay << " " << utc.wHour << " UTC";
    };
    for (size_t i = 0; i < lines.size(); ++i) {
      check(lines[i].ut, lines[i].gmtoff, lines[i].isdst, false);
      // Half-way to the next change.
      if (i % 2 == 1 && i + 1 < lines.size())
        check((lines[i].ut + lines[i + 1].ut) / 2, lines[i].gmtoff, lines[i].isdst, true);
    }
    if (lines.empty()) {
      // No change in those years: the offset zdump gives for today, throughout.
      const int now = *platform::ianaOffsetMinutes(z.iana, dt(st(2026, 6, 1, 0))) * 60;
      for (int y = 2025; y < 2029; ++y) check(dt(st(y, 2, 1, 12)), now, false, true);
    }
  }
  EXPECT_GT(checked, 1000u);
}

TEST(Timezones, SouthernRuleWrapsTheYearEnd) {
  // Daylight time from the first Sunday of October to the first Sunday of April (Sydney).
  TIME_ZONE_INFORMATION t;
  t.Bias = -600;
  t.DaylightBias = -60;
  t.DaylightDate = {0, 10, 0, 1, 2, 0, 0, 0};
  t.StandardDate = {0, 4, 0, 1, 3, 0, 0, 0};
  struct Case { SYSTEMTIME utc; int hours; } cases[] = {
      {st(2025, 1, 15, 0), 11}, {st(2025, 6, 15, 0), 10}, {st(2025, 12, 31, 13), 11},
      // 2025-04-06 03:00 daylight clock = 16:00 UTC the day before
      {st(2025, 4, 5, 15, 59), 11}, {st(2025, 4, 5, 16, 0), 10},
      // 2025-10-05 02:00 standard clock = 16:00 UTC the day before
      {st(2025, 10, 4, 15, 59), 10}, {st(2025, 10, 4, 16, 0), 11}};
  for (const auto& c : cases) {
    SYSTEMTIME local;
    ASSERT_TRUE(platform::systemTimeToTzSpecificLocalTime(&t, c.utc, local));
    EXPECT_NEAR((dt(local) - dt(c.utc)) * 24, c.hours, 1e-9) << c.utc.wMonth << "-" << c.utc.wDay << " " << c.utc.wHour;
  }
}

TEST(Timezones, InvalidTimesAreRefusedNotConverted) {
  TIME_ZONE_INFORMATION t;
  SYSTEMTIME out = st(2000, 1, 1, 0);
  const SYSTEMTIME bad[] = {st(2023, 2, 29, 0), st(2023, 13, 1, 0), st(2023, 1, 1, 24), st(0, 1, 1, 0)};
  for (const auto& b : bad) {
    EXPECT_FALSE(platform::systemTimeToTzSpecificLocalTime(&t, b, out));
    EXPECT_FALSE(platform::tzSpecificLocalTimeToSystemTime(&t, b, out));
  }
  EXPECT_EQ(out, st(2000, 1, 1, 0));
  // A local time that would leave the years 1..9999
  t.Bias = -600;
  EXPECT_FALSE(platform::systemTimeToTzSpecificLocalTime(&t, st(9999, 12, 31, 20), out));
}

TEST(Timezones, MachineZoneComesFromTZ) {
  const std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
  struct Case { const char* tz; const char* windows; } cases[] = {
      {"Europe/London", "GMT Standard Time"},
      {":America/New_York", "Eastern Standard Time"},
      {"/usr/share/zoneinfo/Asia/Tokyo", "Tokyo Standard Time"},
      {"Europe/Berlin", "W. Europe Standard Time"},
      // The zone data's other trees hold the same zones (without or with leap seconds).
      {"posix/Europe/Berlin", "W. Europe Standard Time"},
      {"/usr/share/zoneinfo/right/Asia/Tokyo", "Tokyo Standard Time"}};
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    EXPECT_EQ(platform::machineWindowsZone(), c.windows) << c.tz;
  }
  // Files of the zone data that are no place's zone, and names of none: the machine's own zone
  // (/etc/localtime, else UTC) as without TZ, never none.
  unsetenv("TZ");
  const std::string machine = platform::machineWindowsZone();
  EXPECT_FALSE(machine.empty());
  for (const char* tz : {"posixrules", "Factory", ":Factory", "posix/Factory", "/usr/share/zoneinfo/posixrules",
                         "Nowhere/Atlantis", "localtime"}) {
    setenv("TZ", tz, 1);
    EXPECT_EQ(platform::machineWindowsZone(), machine) << tz;
  }
  setenv("TZ", saved.c_str(), 1);
}
// Two zones agree over a span when every instant of it has one offset in both, as python3's
// zoneinfo tells hour by hour (and at the quarter hours around Havana's changes at midnight).
TEST(Timezones, ZonesAgreeOnlyWhereEveryOffsetOfTheSpanIsTheSame) {
  platform::TDateTime from = 0;
  ASSERT_TRUE(platform::tryEncodeDate(2026, 1, 1, from));
  const platform::TDateTime to = from + 366;
  struct Case {
    const char *a, *b;
    bool agree;
  } cases[] = {
      {"Europe/Berlin", "Europe/Busingen", true},
      {"Europe/London", "Europe/Lisbon", true},
      {"America/New_York", "America/Toronto", true},
      {"Africa/Lagos", "Europe/Paris", false},            // the same in winter only
      {"America/Chicago", "America/Mexico_City", false},  // Mexico keeps no summer time
      {"America/New_York", "America/Havana", false},      // the same days, other hours of the change
  };
  const long long start = static_cast<long long>(platform::toUnixSeconds(from));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(platform::ianaZonesAgree(c.a, c.b, from, to), c.agree);
    int status = 0;
    const std::string said = testenv::runCommand(
        std::string("/usr/bin/python3 -c 'import zoneinfo,datetime as d\n"
                    "a,b=zoneinfo.ZoneInfo(\"") + c.a + "\"),zoneinfo.ZoneInfo(\"" + c.b + "\")\n"
        "t0=d.datetime.fromtimestamp(" + std::to_string(start) + ",d.timezone.utc)\n"
        "print(all((t0+d.timedelta(minutes=15*i)).astimezone(a).utcoffset()==(t0+d.timedelta(minutes=15*i)).astimezone(b).utcoffset() for i in range(366*96)))'",
        &status);
    ASSERT_EQ(status, 0) << said;
    EXPECT_EQ(said.rfind(c.agree ? "True" : "False", 0), 0u) << "zoneinfo says " << said;
  }
  EXPECT_TRUE(platform::ianaZonesAgree("Africa/Lagos", "Europe/Paris", from, from + 30)) << "January alone";
  EXPECT_FALSE(platform::ianaZonesAgree("Europe/London", "Mars/Olympus_Mons", from, to)) << "a zone the tzdata lacks";
}

// The names ICU gives: a Windows zone's IANA zones, the one its conversions follow first, and the
// English name of a zone's city.
TEST(Timezones, WindowsZonesNameTheirZonesAndZonesTheirCities) {
  const auto gmt = platform::ianaZonesOfWindowsZone("GMT Standard Time");
  ASSERT_FALSE(gmt.empty());
  EXPECT_EQ(gmt.front(), "Europe/London");
  EXPECT_NE(std::find(gmt.begin(), gmt.end(), "Europe/Lisbon"), gmt.end());
  EXPECT_EQ(platform::ianaZonesOfWindowsZone("gmt standard time"), gmt) << "key names compare without case";
  EXPECT_TRUE(platform::ianaZonesOfWindowsZone("Martian Standard Time").empty());
  EXPECT_EQ(platform::exemplarCityOfIana("America/Thule"), "Thule");
  EXPECT_EQ(platform::exemplarCityOfIana("Asia/Anadyr"), "Anadyr");
  EXPECT_EQ(platform::exemplarCityOfIana("Mars/Olympus_Mons"), "");
}
}  // namespace
