// TdateMan: the clock, the Windows zone table and conversions by zone key name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/r_base.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "tests/support/testenv.h"
#include "tests/support/dateman.h"

namespace {
struct ZonesTest : testenv::DateManSuite {
  // When the whole suite ends, the base suite is torn down first and the test clock is then set
  // back to 0, the value the other tests also use to end a pin.
  static void TearDownTestSuite() {
    DateManSuite::TearDownTestSuite();
    platform::setClockForTesting(0);
  }
};

// The helper takes hour precision, with minutes defaulting to 0 and seconds fixed at 0. text gives
// the SQL stamp so cases compare as strings.
TDateTime at(int y, int mo, int d, int h, int mi = 0) { return ZonesTest::dm->EncodeDateTime(y, mo, d, h, mi, 0); }
std::string text(TDateTime t) { return ZonesTest::dm->SQLtimestampDT(t); }

TEST_F(ZonesTest, LocalTimesByZoneName) {
  // Central Europe is GMT+1 in winter and +2 in summer. For Eastern on 2024-03-10, 06:59 GMT is
  // 01:59 at -5 but 07:00 GMT is 03:00 at -4, so local 02:xx is never produced. India adds 5:30
  // and crosses the year: 20:00 + 5:30 = 01:30 on 1 January. New Zealand in January is +13 and
  // Line Islands is +14.
  struct Case { const char* zone; TDateTime gmt; const char* local; } cases[] = {
      {"Central Europe Standard Time", at(2024, 7, 1, 12), "2024-07-01 14:00:00"},
      {"Central Europe Standard Time", at(2024, 1, 15, 12), "2024-01-15 13:00:00"},
      {"central europe standard time", at(2024, 7, 1, 12), "2024-07-01 14:00:00"},  // case does not matter
      {"Atlantis Standard Time", at(2024, 7, 1, 12), "2024-07-01 13:00:00"},        // unknown: GMT Standard Time
      {"Atlantis Standard Time", at(2024, 1, 15, 12), "2024-01-15 12:00:00"},
      {"Eastern Standard Time", at(2024, 3, 10, 6, 59), "2024-03-10 01:59:00"},
      {"Eastern Standard Time", at(2024, 3, 10, 7), "2024-03-10 03:00:00"},
      {"India Standard Time", at(2024, 12, 31, 20), "2025-01-01 01:30:00"},
      {"New Zealand Standard Time", at(2024, 1, 15, 12), "2024-01-16 01:00:00"},
      {"Line Islands Standard Time", at(2024, 6, 1, 0), "2024-06-01 14:00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + text(c.gmt));
    EXPECT_EQ(text(dm->localtimeFromName(c.zone, c.gmt)), c.local);
    // The Julian-day variant takes the same instant as a Julian day and must return the same
    // TDateTime.
    EXPECT_EQ(text(dm->localtimeFromNameJulian(c.zone, dm->DateTimeToJulian(c.gmt))), c.local);
  }
}

TEST_F(ZonesTest, UnknownZoneIsLoggedOncePerName) {
  // Counts log lines that contain the zone name. With no log object the count is 0.
  auto countLines = [](const std::string& needle) {
    int n = 0;
    if (logObject)
      for (const auto& l : logObject->lines()->lines()) n += l.find(needle) != std::string::npos;
    return n;
  };
  dm->localtimeFromName("Nowhere Standard Time", at(2024, 7, 1, 12));
  dm->localtimeFromName("Nowhere Standard Time", at(2024, 7, 1, 13));
  // Two conversions and a daylight query with one unknown name give one log line. A second unknown
  // name gets its own single line.
  dm->isDaylightSaving("Nowhere Standard Time");
  EXPECT_EQ(countLines("Nowhere Standard Time"), 1);
  dm->localtimeFromName("Elsewhere Standard Time", at(2024, 7, 1, 12));
  EXPECT_EQ(countLines("Elsewhere Standard Time"), 1);
}

TEST_F(ZonesTest, GmtFromLocalTimeRoundTripsOutsideTheChangeHours) {
  const char* zones[] = {"W. Europe Standard Time", "AUS Eastern Standard Time", "Pacific Standard Time",
                         "Morocco Standard Time", "Tokyo Standard Time"};
  for (const char* z : zones) {
    SCOPED_TRACE(z);
    // One sample is taken every 5 days at 09:00 GMT through 2024. The tolerance of 1e-9 day is
    // under a tenth of a millisecond.
    for (int day = 0; day < 366; day += 5) {
      const TDateTime gmt = at(2024, 1, 1, 9) + day;
      EXPECT_NEAR(dm->GMTfromLocalTime(z, dm->localtimeFromName(z, gmt)), gmt, 1e-9) << text(gmt);
    }
  }
  // The hour a daylight change skips has no GMT of its own; it still converts without failing.
  const TDateTime skipped = dm->GMTfromLocalTime("W. Europe Standard Time", at(2024, 3, 31, 2, 30));
  // On 31 March 2024 W. Europe clocks jump from 02:00 to 03:00. So 02:30 can be read with the
  // standard +1 (01:30 GMT) or the daylight +2 (00:30 GMT), and either answer passes.
  EXPECT_TRUE(text(skipped) == "2024-03-31 00:30:00" || text(skipped) == "2024-03-31 01:30:00") << text(skipped);
}

TEST_F(ZonesTest, IsDaylightSaving) {
  // hours is the full offset from GMT, including any daylight hour. bias is DaylightBias in
  // minutes: -60 where daylight adds an hour, 0 for zones without daylight time. AUS Eastern is in
  // daylight time in January, the southern summer.
  struct Case { const char* zone; TDateTime gmt; bool dst; double hours; int bias; } cases[] = {
      {"Central Europe Standard Time", at(2024, 7, 1, 12), true, 2, -60},
      {"Central Europe Standard Time", at(2024, 1, 15, 12), false, 1, -60},
      {"AUS Eastern Standard Time", at(2024, 1, 15, 12), true, 11, -60},
      {"AUS Eastern Standard Time", at(2024, 7, 1, 12), false, 10, -60},
      // Zones without daylight time are never in it, summer or winter.
      {"Tokyo Standard Time", at(2024, 7, 1, 12), false, 9, 0},
      {"Tokyo Standard Time", at(2024, 1, 15, 12), false, 9, 0},
      {"UTC", at(2024, 7, 1, 12), false, 0, 0},
      {"India Standard Time", at(2024, 7, 1, 12), false, 5.5, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + text(c.gmt));
    double hours = -99;
    // hours and lastDaylightBias are preset to values no zone gives, so each check shows that the
    // call wrote both, for zones without daylight time too.
    dm->lastDaylightBias = 12345;
    EXPECT_EQ(dm->isDaylightSaving(c.zone, dm->DateTimeToSysTime(c.gmt), hours), c.dst);
    EXPECT_DOUBLE_EQ(hours, c.hours);
    EXPECT_EQ(dm->lastDaylightBias, c.bias);
  }
}

TEST_F(ZonesTest, ConversionsNeverFailInsideTheTick) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN, infinity and ±1e9 days lie outside any calendar date.
  const TDateTime bad[] = {nan, std::numeric_limits<double>::infinity(), -1e9, 1e9};
  for (TDateTime b : bad) {
    // Converting GMT to local by name falls back to defaultdate. The other three conversions only
    // have to give a finite result.
    EXPECT_DOUBLE_EQ(dm->localtimeFromName("GMT Standard Time", b), dm->defaultdate);
    EXPECT_TRUE(std::isfinite(dm->localtimeFromNameJulian("GMT Standard Time", b)));
    EXPECT_TRUE(std::isfinite(dm->GMTfromLocalTime("GMT Standard Time", b)));
    EXPECT_TRUE(std::isfinite(dm->LocalTimeFromGMT(b)));
  }
  // The aggregate follows SYSTEMTIME order: year 2023, month 2, day of week 0, day 30. That makes
  // 30 February, a date that does not exist.
  SYSTEMTIME invalid{2023, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(dm->LocalTimeFromIndex(0, invalid), dm->defaultdate);
  // A negative zone index gives back the input time unchanged: 12:00 in, 12:00 out.
  EXPECT_DOUBLE_EQ(dm->LocalTimeFromIndex(-5, dm->DateTimeToSysTime(at(2024, 7, 1, 12))), at(2024, 7, 1, 12));
  EXPECT_DOUBLE_EQ(dm->SysTimeToDateTime(invalid), dm->defaultdate);
  double hours = 0;
  // An invalid time is not reported as daylight time.
  EXPECT_FALSE(dm->isDaylightSaving("GMT Standard Time", invalid, hours));
}

TEST_F(ZonesTest, TableEntriesAndRecords) {
  // The zone list maps key names to Ttz objects, and each object's index field matches its own
  // place in the list.
  const TStringList& zones = dm->TimeZones();
  const int gmt = zones.indexOf("GMT Standard Time");
  ASSERT_GE(gmt, 0);
  auto* tz = static_cast<Ttz*>(zones.object(gmt));
  EXPECT_EQ(tz->index, gmt);
  // rfind at position 0 tests that the display text begins with the prefix.
  EXPECT_EQ(tz->zone().rfind("(UTC+00:00) London", 0), 0u) << tz->zone();
  const TIME_ZONE_INFORMATION cet = dm->Tzi("Central Europe Standard Time");
  // Bias and DaylightBias are in minutes with the Windows sign, so -60 means local time is an hour
  // ahead. Daylight time starts in March and ends in October.
  EXPECT_EQ(cet.Bias, -60);
  EXPECT_EQ(cet.DaylightBias, -60);
  EXPECT_EQ(cet.DaylightDate.wMonth, 3);
  EXPECT_EQ(cet.StandardDate.wMonth, 10);
  EXPECT_EQ(dm->Tzi("Atlantis").Bias, 0);  // GMT Standard Time
}

TEST_F(ZonesTest, ClockReadsAreGmtInWholeSeconds) {
  // 12.345 / 86400 adds 12 seconds and 345 ms to the pinned time.
  const TDateTime pinned = at(2024, 7, 1, 12, 30) + 12.345 / 86400;
  platform::setClockForTesting(pinned);
  // GMT() drops the 345 ms from its result but stores them in fmilli. While the clock is pinned,
  // two reads give the same value.
  EXPECT_EQ(text(dm->GMT()), "2024-07-01 12:30:12");
  EXPECT_DOUBLE_EQ(dm->GMT(), dm->GMT());
  EXPECT_EQ(dm->fmilli, 345);
  EXPECT_EQ(dm->thisYear(), 2024);
  // NowJD equals the whole-second GMT expressed as a Julian day.
  EXPECT_NEAR(dm->NowJD(), dm->DateTimeToJulian(at(2024, 7, 1, 12, 30) + 12.0 / 86400), 1e-9);
  // The tests run with TZ=Europe/London
  EXPECT_EQ(text(dm->LocalTime()), "2024-07-01 13:30:12");
  EXPECT_EQ(dm->fhour, 13);
  EXPECT_EQ(text(dm->LocalTimeFromGMT(at(2024, 1, 15, 12))), "2024-01-15 12:00:00");
  // localNow returns the same pointer on every call. Callers should not delete it, and a later
  // call changes what an earlier pointer shows.
  TlongTime* local = dm->localNow();
  EXPECT_EQ(local->timestamp(), "2024-07-01 13:30:12");
  EXPECT_EQ(local, dm->localNow());  // owned by the manager, refilled
  // setgmtDt fills the f fields from a given time: 2023*10000 + 2*100 + 3 = 20230203.
  dm->setgmtDt(at(2023, 2, 3, 4, 5));
  EXPECT_EQ(dm->fyear * 10000 + dm->fmonth * 100 + dm->fday, 20230203);
  platform::setClockForTesting(0);
}

TEST_F(ZonesTest, MachineZoneAndItsDaylightName) {
  // The London machine zone maps to the Windows key GMT Standard Time, with the daylight name
  // British Summer Time.
  EXPECT_EQ(dm->TimeZone(), "GMT Standard Time");
  EXPECT_EQ(dm->DaylightName(), "British Summer Time");
  const std::string saved = std::getenv("TZ");
  setenv("TZ", "Europe/Paris", 1);
  // The zone is read when the manager is built, so TZ can be restored at once and paris still
  // reports the Paris Windows names.
  TdateMan paris(2024, 0);
  setenv("TZ", saved.c_str(), 1);
  EXPECT_EQ(paris.TimeZone(), "Romance Standard Time");
  EXPECT_EQ(paris.DaylightName(), "Romance Daylight Time");
}

TEST(DateManGlobal, CreatedWithOsAndFreedByItsModule) {
  // freeDateman runs first so that createOs is seen creating the calendar rather than finding one.
  freeDateman();
  createOs();
  ASSERT_TRUE(dateman);
  TdateMan* first = dateman.get();
  freeOs();
  EXPECT_EQ(dateman.get(), first);  // os does not own the calendar
  // createDateman returns the existing manager instead of building a second one. freeDateman then
  // empties the global pointer.
  EXPECT_EQ(&createDateman(), first);
  freeDateman();
  EXPECT_FALSE(dateman);
}
}  // namespace
