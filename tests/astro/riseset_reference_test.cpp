// Sunrise and sunset of a local day against PyEphem (tests/astro/riseset_reference.txt, written by
// make_riseset_reference.py): days around the edges of polar night and midnight sun at 68 to 80
// degrees north and south, and places whose zone lies far from GMT.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astro/r_Sun.h"
#include "tests/support/testenv.h"

namespace {
constexpr double kMinute = 1.0 / 1440;
constexpr double kHorizon = -0.8266666666666667;

struct RiseSetRow {
  int year, month, day, hour, minute, second;
  double lat, lon, zone;
  int found;
  double rise, set, margin;
};

std::vector<RiseSetRow> readTable() {
  std::vector<RiseSetRow> rows;
  std::ifstream in(testenv::sourceDir() + "tests/astro/riseset_reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    RiseSetRow r{};
    s >> r.year >> r.month >> r.day >> r.hour >> r.minute >> r.second >> r.lat >> r.lon >> r.zone >> r.found >>
        r.rise >> r.set >> r.margin;
    if (s) rows.push_back(r);
  }
  return rows;
}

void place(Tobserver& ob, const RiseSetRow& r) {
  ob.setlat(r.lat);
  ob.setlong(r.lon);
  ob.setTZ(r.zone);
  ob.setYear(r.year);
  ob.setMonth(r.month);
  ob.setDay(r.day);
  ob.setTime(r.hour + r.minute / 60.0 + r.second / 3600.0);
}

// The sun's elevation at a local date-time of the row's place, on a scratch observer.
double elevationAt(const RiseSetRow& r, TDateTime local) {
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(r.lat);
  ob.setlong(r.lon);
  ob.setDT(local - r.zone / 24);
  return sun.getSunE();
}

// Degrees per minute the sun's elevation changes there.
double elevationRate(const RiseSetRow& r, TDateTime local) {
  return std::fabs(elevationAt(r, local + kMinute) - elevationAt(r, local - kMinute)) / 2;
}
}  // namespace

TEST(TsunRiseSetReference, LocalDaysNearThePolesAndFarFromGmtAgreeWithPyEphem) {
  const std::vector<RiseSetRow> rows = readTable();
  ASSERT_GE(rows.size(), 150u) << "riseset_reference.txt is missing or cut";
  // The model's sun is within a few hundredths of a degree; a day closer to the edge than that
  // may fall either way.
  constexpr double kModelDegrees = 0.03;
  int shortDays = 0;
  for (const RiseSetRow& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute
                                      << " GMT at " << r.lat << ", " << r.lon << " zone " << r.zone);
    Tobserver ob;
    Tsun sun(ob);
    place(ob, r);
    const TDateTime before = ob.getDT();
    TDateTime rise = 0, set = 0;
    double riseB = 0, setB = 0;
    const bool found = sun.sunRiseSetDT(rise, set, riseB, setB);
    EXPECT_EQ(ob.getDT(), before);
    if (r.margin > kModelDegrees) {
      EXPECT_EQ(found, r.found == 1);
    }
    if (!found) continue;
    EXPECT_LT(rise, set);
    EXPECT_LT(riseB, 180);  // rises in the east, sets in the west
    EXPECT_GT(setB, 180);
    if (r.found != 1) continue;
    if (r.set - r.rise < 3000.0 / 86400) ++shortDays;
    // A slow crossing moves with the model's small error: allow that error's time as well.
    EXPECT_NEAR(rise, r.rise, 2 * kMinute + kModelDegrees / elevationRate(r, r.rise) * kMinute);
    EXPECT_NEAR(set, r.set, 2 * kMinute + kModelDegrees / elevationRate(r, r.set) * kMinute);
  }
  EXPECT_GT(shortDays, 0) << "the table should hold days shorter than the old coarse step";
}

// The observer at 20:00 GMT at longitude +150, zone +10, is at 06:00 of the next local day: the
// searches answer for that day, for the sun and for the moon.
TEST(TsunRiseSetReference, FarEastZoneAnswersForTheLocalNotTheGmtDay) {
  Tobserver ob;
  Tsun sun(ob);
  ob.setlat(-33.87);
  ob.setlong(150);
  ob.setTZ(10);
  ob.setYear(2025);
  ob.setMonth(3);
  ob.setDay(10);
  ob.setTime(20);
  const double localDay = std::floor(ob.getDT() + 10.0 / 24);  // 11 March
  TDateTime rise = 0, set = 0;
  double riseB = 0, setB = 0;
  ASSERT_TRUE(sun.sunRiseSetDT(rise, set, riseB, setB));
  EXPECT_EQ(std::floor(rise), localDay);
  EXPECT_EQ(std::floor(set), localDay);
  ASSERT_TRUE(sun.moonRiseSetDT(rise, set, riseB, setB, false));
  EXPECT_GE(rise, localDay);
  EXPECT_LT(rise, localDay + 1);

  // West of GMT the other way round: 05:00 GMT at zone -10 is 19:00 of the day before.
  ob.setlong(-150);
  ob.setTZ(-10);
  ob.setTime(5);
  ASSERT_TRUE(sun.sunRiseSetDT(rise, set, riseB, setB));
  EXPECT_EQ(std::floor(rise), localDay - 2);
  EXPECT_EQ(std::floor(set), localDay - 2);
}

// Near the edge of polar night the sun may rise above the threshold for minutes only: the crossing
// lies within the coarse step and the horizon is seen from the near side.
TEST(TsunRiseSetReference, ShortestDaysLieOnTheThreshold) {
  for (const RiseSetRow& r : readTable()) {
    if (r.found != 1 || r.set - r.rise > 3000.0 / 86400) continue;
    if (r.margin <= 0.03) continue;  // on the very edge the model may see no day at all
    SCOPED_TRACE(::testing::Message() << r.year << "-" << r.month << "-" << r.day << " at " << r.lat << ", " << r.lon);
    Tobserver ob;
    Tsun sun(ob);
    place(ob, r);
    TDateTime rise = 0, set = 0;
    double riseB = 0, setB = 0;
    ASSERT_TRUE(sun.sunRiseSetDT(rise, set, riseB, setB));
    auto at = [&](TDateTime local) { return elevationAt(r, local); };
    const double second = 1.0 / 86400;
    EXPECT_LT(at(rise), kHorizon);
    EXPECT_GE(at(rise + 2 * second), kHorizon);
    EXPECT_GE(at(set - 2 * second), kHorizon);
    EXPECT_LT(at(set), kHorizon);
  }
}
