// Tsun rise and set searches: found crossings lie on the threshold, the observer comes back to
// its starting moment, and polar day, polar night and circumpolar bodies report no event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "astro/r_Sun.h"
#include "platform/system.h"
#include "tests/astro/astro_test.h"

namespace {
using astrotest::kPi;
using astrotest::kSecond;
using astrotest::setMoment;
// The elevation, in degrees, that the date-time searches place their crossings on; the checks
// below test against it.
constexpr double kDateTimeHorizon = -0.8266666666666667;

// The sun's (or moon's) elevation at a GMT date-time, on a scratch observer at the same place.
double elevationAt(const Tobserver& place, TDateTime gmt, bool moon) {
  // A separate observer with only latitude and longitude copied lets setDT move freely without
  // touching the observer under test.
  Tobserver ob;
  ob.setlat(place.getlat());
  ob.setlong(place.getlong());
  Tsun s(ob);
  ob.setDT(gmt);
  return moon ? s.getMoonE() : s.getSunE();
}

// zone is in hours east of GMT, and gmt is the GMT hour of the starting moment on y-m-d.
struct Place {
  const char* id;
  double lat, lon, zone;
  int y, m, d;
  double gmt;
};
}  // namespace

TEST(TsunRiseSet, SunriseAndSunsetOfTheLocalDayLieOnTheThreshold) {
  Place places[] = {
      {"London midsummer", 51.5, -0.13, 1, 2024, 6, 21, 10},
      {"Sydney winter", -33.87, 151.21, 10, 2024, 6, 21, 2},
      {"Quito equinox", -0.18, -78.47, -5, 2024, 3, 20, 17},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.id);
    Tobserver ob;
    Tsun sun(ob);
    ob.setlat(p.lat);
    ob.setlong(p.lon);
    ob.setTZ(p.zone);
    setMoment(ob, p.y, p.m, p.d, p.gmt);
    const TDateTime before = ob.getDT();
    TDateTime rise = 0, set = 0;
    double riseB = 0, setB = 0;
    // The returned rise and set are local date-times; they are converted back to GMT below.
    ASSERT_TRUE(sun.sunRiseSetDT(rise, set, riseB, setB));
    // Truncating the local date-time gives local midnight, and half a day later is local noon.
    const double localNoon = std::trunc(before) + 0.5;
    EXPECT_LT(rise, localNoon);
    EXPECT_GT(set, localNoon);
    // Both events must fall within the same local day as the starting moment.
    EXPECT_GT(rise, localNoon - 0.5);
    EXPECT_LT(set, localNoon + 0.5);
    // Bearings are degrees clockwise from north, so below 180 lies east.
    EXPECT_LT(riseB, 180);  // rises in the east
    EXPECT_GT(setB, 180);
    // Within a second or two of the crossing (the observer is set in whole seconds).
    const double riseGmt = rise - p.zone / 24, setGmt = set - p.zone / 24;
    // Two seconds either side must bracket the threshold, with the elevation rising through it at
    // sunrise and falling at sunset.
    EXPECT_LT(elevationAt(ob, riseGmt - 2 * kSecond, false), kDateTimeHorizon);
    EXPECT_GT(elevationAt(ob, riseGmt + 2 * kSecond, false), kDateTimeHorizon);
    EXPECT_GT(elevationAt(ob, setGmt - 2 * kSecond, false), kDateTimeHorizon);
    EXPECT_LT(elevationAt(ob, setGmt + 2 * kSecond, false), kDateTimeHorizon);
    // The search must leave the observer at exactly its starting date-time.
    EXPECT_EQ(ob.getDT(), before);
    EXPECT_TRUE(sun.sunValid);

    // The classic scan in local hours agrees to within the difference of its horizon.
    double riseH = 0, setH = 0;
    ASSERT_TRUE(sun.sunRiseSetEx(riseH, setH, riseB, setB, true));
    // Compared as fractions of a day, a tolerance of 4 / 1440 is four minutes.
    EXPECT_NEAR(riseH / 24, rise - std::trunc(rise), 4.0 / 1440);
    EXPECT_NEAR(setH / 24, set - std::trunc(set), 4.0 / 1440);
    // The hour scan must also put the observer back at its starting GMT hour.
    EXPECT_EQ(ob.gmt(), p.gmt);
  }
}

TEST(TsunRiseSet, PolarDayAndPolarNightReportNoEvent) {
  Place places[] = {
      {"midnight sun at 70 N", 70, 20, 1, 2024, 6, 21, 12},
      {"polar night at 75 N", 75, 20, 1, 2024, 12, 21, 12},
      {"polar night at 70 S", -70, 0, 0, 2024, 6, 21, 12},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.id);
    Tobserver ob;
    Tsun sun(ob);
    ob.setlat(p.lat);
    ob.setlong(p.lon);
    ob.setTZ(p.zone);
    setMoment(ob, p.y, p.m, p.d, p.gmt);
    const double jd = ob.getJDate();
    TDateTime rise = 0, set = 0;
    double riseB = 0, setB = 0, riseH = 0, setH = 0, riseJ = 0, setJ = 0;
    // The date-time, hour and Julian searches all report no event when the sun stays up or stays
    // down.
    EXPECT_FALSE(sun.sunRiseSetDT(rise, set, riseB, setB));
    EXPECT_FALSE(sun.sunRiseSetEx(riseH, setH, riseB, setB, false));
    EXPECT_FALSE(sun.SunRiseSet(riseH, setH, riseB, setB));
    EXPECT_FALSE(sun.sunRiseSetEx2(riseJ, setJ, riseB, setB, false));
    // The observer must come back to its Julian date even when no event is found.
    EXPECT_NEAR(ob.getJDate(), jd, 1e-9);
  }
}

TEST(TsunRiseSet, JulianScanFindsTheRiseBeforeWhenUpAndTheComingRiseAtNight) {
  struct Case {
    const char* id;
    double gmt;
    bool riseBefore;
  } cases[] = {{"started at noon", 12, true}, {"started at night", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Tobserver ob;
    Tsun sun(ob);
    ob.setlat(51.5);
    ob.setlong(-0.13);
    setMoment(ob, 2024, 6, 21, c.gmt);
    const double start = ob.getJDate();
    double riseJ = 0, setJ = 0, riseB = 0, setB = 0;
    ASSERT_TRUE(sun.sunRiseSetEx2(riseJ, setJ, riseB, setB, true));
    // From noon the day's rise is already past, so it lies before the start; from 01:00 the scan
    // finds the rise still to come.
    EXPECT_EQ(riseJ < start, c.riseBefore);
    // A tolerance of 0.03 days is about 43 minutes.
    EXPECT_NEAR(riseJ, Tobserver::getJulianDate(21, 6, 2024, 3.75), 0.03);  // 03:43 GMT
    EXPECT_NEAR(setJ, Tobserver::getJulianDate(21, 6, 2024, 20.35), 0.03);  // 20:21 GMT
    EXPECT_NEAR(ob.getJDate(), start, 1e-9);
  }
}

TEST(TsunRiseSet, MoonriseAndMoonsetOfTheLocalDay) {
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(51.5);
  ob.setlong(-0.13);
  setMoment(ob, 2024, 1, 20, 9);
  const TDateTime before = ob.getDT();
  TDateTime rise = 0, set = 0;
  double riseB = 0, setB = 0;
  // The last argument lets the search take a rise from the evening before, so the rise may lie up
  // to half a day before local midnight.
  ASSERT_TRUE(sun.moonRiseSetDT(rise, set, riseB, setB, true));
  EXPECT_GE(rise, std::trunc(before) - 0.5);
  EXPECT_LT(rise, std::trunc(before) + 1);
  EXPECT_GT(set, rise);
  EXPECT_LT(elevationAt(ob, rise - 2 * kSecond, true), kDateTimeHorizon);
  EXPECT_GT(elevationAt(ob, rise + 2 * kSecond, true), kDateTimeHorizon);
  // At the set only the moment after the crossing is checked.
  EXPECT_LT(elevationAt(ob, set + 2 * kSecond, true), kDateTimeHorizon);
  EXPECT_EQ(ob.getDT(), before);

  TDateTime next = 0;
  double bearing = 0;
  ASSERT_TRUE(sun.NextMoonRiseDT(next, bearing));
  EXPECT_GT(next, before);
  // The next moonrise must come within 1.1 days of the start.
  EXPECT_LT(next, before + 1.1);
  ASSERT_TRUE(sun.NextMoonSetDT(next, bearing));
  EXPECT_GT(next, before);
  EXPECT_EQ(ob.getDT(), before);
}

TEST(TsunRiseSet, JulianMoonScanStepsHalfHoursEvenWhenPrecise) {
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(51.5);
  ob.setlong(-0.13);
  setMoment(ob, 2024, 1, 20, 9);
  const double start = ob.getJDate();
  double riseJ = 0, setJ = 0, riseB = 0, setB = 0;
  ASSERT_TRUE(sun.moonRiseSetEx2(riseJ, setJ, riseB, setB, true));
  // Multiplying days by 48 counts half hours; a whole number shows the found rise sits on the
  // half-hour grid from the start even with precise set to true.
  const double halfHours = (riseJ - start) * 48;
  EXPECT_NEAR(halfHours, std::round(halfHours), 1e-6);
  EXPECT_NEAR((setJ - riseJ) * 48, std::round((setJ - riseJ) * 48), 1e-6);
  EXPECT_NEAR(ob.getJDate(), start, 1e-9);
}

TEST(TsunRiseSet, CircumpolarMoonReportsNoEventAndSounds) {
  // At 80 N in mid-December 2024 the moon (declination about +27) never sets for days.
  Tobserver ob;
  Tsun sun(ob);
  int beeps = 0;
  // Replacing beep with a counter records the sound in the test instead of playing it.
  sun.beep = [&] { ++beeps; };
  ob.setlat(80);
  ob.setlong(0);
  setMoment(ob, 2024, 12, 16, 0);
  const TDateTime before = ob.getDT();
  // The moon starts well above the horizon, so no search that day can find a crossing.
  ASSERT_GT(sun.getMoonE(), 5);
  TDateTime rise = 0, set = 0;
  double riseB = 0, setB = 0, riseJ = 0, setJ = 0;
  EXPECT_FALSE(sun.moonRiseSetDT(rise, set, riseB, setB, true));
  EXPECT_FALSE(sun.NextMoonRiseDT(rise, riseB));
  EXPECT_FALSE(sun.NextMoonSetDT(set, setB));
  EXPECT_FALSE(sun.moonRiseSetEx2(riseJ, setJ, riseB, setB, false));
  // Across the four failed searches the beep sounds exactly once.
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(ob.getDT(), before);

  // The horizon-event walk looks further ahead and finds the set days later.
  int32_t d = 0, m = 0, y = 0;
  double hours = 0;
  bool isRise = true;
  // This walk searches further ahead than the day searches and still finds an event.
  ASSERT_TRUE(sun.GetNextMoonRiseSet(d, m, y, hours, isRise));
  EXPECT_FALSE(isRise);
  // Year times 100 plus month combines both into one check, 202412.
  EXPECT_EQ(y * 100 + m, 202412);
  EXPECT_GT(d, 17);
  EXPECT_LT(d, 24);
  EXPECT_EQ(ob.getDT(), before);
}

TEST(TsunRiseSet, MissedMoonriseSoundsTheProgramsBeepUnlessReplaced) {
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(80);
  ob.setlong(0);
  setMoment(ob, 2024, 12, 16, 0);
  platform::recorded().clear();
  double riseJ = 0, setJ = 0, riseB = 0, setB = 0;
  // With beep left unreplaced, the failed search records the program's own beep through the
  // platform layer.
  EXPECT_FALSE(sun.moonRiseSetEx2(riseJ, setJ, riseB, setB, false));
  EXPECT_EQ(platform::recorded(), std::vector<std::string>{"beep"});
}

TEST(TsunRiseSet, NextHorizonEventRollsOverMidnightIntoTheNextDay) {
  // Find a longitude where, seen from 23:50 GMT, the moon rises in the first 40 minutes of the
  // next GMT day, then check the event's date, hours and elevation.
  bool seen = false;
  // Longitudes are tried in 2-degree steps until one gives a rise early on the next GMT day.
  for (double lon = -180; lon < 180 && !seen; lon += 2) {
    Tobserver ob;
    Tsun sun(ob);
    ob.setlat(40);
    ob.setlong(lon);
    setMoment(ob, 2024, 3, 27, 23 + 50 / 60.0);
    int32_t d = 0, m = 0, y = 0;
    double hours = 0;
    bool rise = false;
    ASSERT_TRUE(sun.GetNextMoonRiseSet(d, m, y, hours, rise));
    // The walk must leave the observer's day and hour where they were.
    EXPECT_EQ(ob.day(), 27);
    EXPECT_NEAR(ob.gmt(), 23 + 50 / 60.0, 1e-12);
    // Every other longitude is skipped: a set, a different day, or a rise after 00:40.
    if (!rise || d != 28 || hours > 40 / 60.0) continue;
    seen = true;
    SCOPED_TRACE(::testing::Message() << "longitude " << lon);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 2024);
    EXPECT_GE(hours, 0);
    Tobserver at;
    at.setlat(40);
    at.setlong(lon);
    Tsun check(at);
    setMoment(at, 2024, 3, 28, hours);
    // Steps of 0.01 hours at 15 degrees per hour allow 0.15 degrees of elevation, widened by 10
    // percent to 0.165.
    EXPECT_NEAR(check.getMoonE(), 0, 0.01 * 15 * 1.1);  // the last walk stepped 0.01 hours

    // Looking back from just after it finds the same rise.
    setMoment(ob, 2024, 3, 28, hours + 0.2);
    int32_t d2 = 0, m2 = 0, y2 = 0;
    double hours2 = 0;
    bool rise2 = false;
    ASSERT_TRUE(sun.GetLastMoonRiseSet(d2, m2, y2, hours2, rise2));
    EXPECT_TRUE(rise2);
    EXPECT_EQ(d2, 28);
    // A tolerance of 0.02 hours is 72 seconds.
    EXPECT_NEAR(hours2, hours, 0.02);
  }
  EXPECT_TRUE(seen);
}

TEST(TsunRiseSet, HorizonEventsOfPlanetsAndUnknownNames) {
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(51.5);
  ob.setlong(0);
  setMoment(ob, 2024, 5, 10, 23.9);
  int32_t d = 0, m = 0, y = 0;
  // The -1 sentinel shows an unknown name leaves hours unwritten.
  double hours = -1;
  bool rise = false;
  EXPECT_FALSE(sun.GetHorizonEvent(true, "vulcan", d, m, y, hours, rise));
  EXPECT_EQ(hours, -1);
  ASSERT_TRUE(sun.GetHorizonEvent(true, "MARS", d, m, y, hours, rise));
  EXPECT_GE(hours, 0);
  EXPECT_LT(hours, 24);
  // The observer's date and hours come back, also after the planet moved its date.
  EXPECT_EQ(ob.year() * 10000 + ob.month() * 100 + ob.day(), 20240510);
  EXPECT_NEAR(ob.gmt(), 23.9, 1e-12);

  // Neptune (declination about -2) never rises at 89 N: the walk ends with no event.
  ob.setlat(89);
  // At latitude 89 the walk ends without an event, and the observer's date is still restored.
  EXPECT_FALSE(sun.GetHorizonEvent(true, "neptune", d, m, y, hours, rise));
  EXPECT_EQ(ob.year() * 10000 + ob.month() * 100 + ob.day(), 20240510);
}

TEST(TsunRiseSet, RiseSetOfTheCelestialEquator) {
  Tobserver ob;
  Tsun sun(ob);
  for (double lat : {0.0, 35.0, -50.0}) {
    SCOPED_TRACE(lat);
    ob.setlat(lat);
    double riseB = 0, setB = 0;
    // For declination 0 the rise and set bearings are due east and due west at every latitude
    // tested.
    EXPECT_NEAR(sun.riseSet(0, riseB, setB), 3 * kPi / 2, 1e-12);
    EXPECT_NEAR(riseB, 90, 1e-12);
    EXPECT_NEAR(setB, 270, 1e-12);
  }
}

TEST(TsunRiseSet, DayWithoutMoonriseMayTakeThePreviousEveningsRise) {
  // Moonrise comes about 50 minutes later each day, so once a month a local day has none.
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(51.5);
  ob.setlong(-0.13);
  bool seen = false;
  // Days are scanned until the first one whose moonrise search fails when the previous evening is
  // not allowed.
  for (int day = 1; day <= 31 && !seen; ++day) {
    setMoment(ob, 2024, 1, day, 12);
    TDateTime rise = 0, set = 0;
    double riseB = 0, setB = 0;
    if (sun.moonRiseSetDT(rise, set, riseB, setB, false)) continue;
    seen = true;
    SCOPED_TRACE(::testing::Message() << "January " << day);
    // Truncating the observer's date-time gives that day's midnight, from which the borrowed rise
    // is measured.
    const TDateTime midnight = std::trunc(ob.getDT());
    // Allowing the previous evening, the search succeeds with a rise within half a day before
    // midnight and a set after it.
    ASSERT_TRUE(sun.moonRiseSetDT(rise, set, riseB, setB, true));
    EXPECT_LT(rise, midnight);
    EXPECT_GT(rise, midnight - 0.5);
    EXPECT_GT(set, midnight);
  }
  EXPECT_TRUE(seen);
}
