// The sun and moon model against outside reference values (tests/astro/reference.txt, written
// by make_reference.py): sub-solar point, the moon's geocentric position, sunrise and sunset.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "astro/r_Sun.h"
#include "tests/support/testenv.h"

namespace {
// One line of reference.txt, with fields in file order. Zone is in hours, as the later r.zone / 24
// shows. Sub-solar latitude and longitude and the moon's RA and Dec are in degrees. Rise and set
// are GMT date-time values counted in days.
struct RefRow {
  int year, month, day, hour, minute, second;
  double lat, lon, zone;
  double sunlat, sunlong, moonra, moondec, rise, set;
};

// Skips blank lines and lines starting with '#'. A line that fails to yield all 15 fields is
// dropped without notice. A missing file gives an empty vector, which TableIsPresent catches.
std::vector<RefRow> readReference() {
  std::vector<RefRow> rows;
  std::ifstream in(testenv::sourceDir() + "tests/astro/reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    RefRow r{};
    s >> r.year >> r.month >> r.day >> r.hour >> r.minute >> r.second >> r.lat >> r.lon >> r.zone >> r.sunlat >>
        r.sunlong >> r.moonra >> r.moondec >> r.rise >> r.set;
    if (s) rows.push_back(r);
  }
  return rows;
}

// std::remainder brings an angle into -180 to 180: 350 gives -10. This way longitudes either side
// of the date line compare by their true difference.
double wrap180(double a) { return std::remainder(a, 360.0); }

// Great-circle separation in degrees.
double separation(double ra1, double dec1, double ra2, double dec2) {
  const double k = M_PI / 180;
  double c =
      std::sin(dec1 * k) * std::sin(dec2 * k) + std::cos(dec1 * k) * std::cos(dec2 * k) * std::cos((ra1 - ra2) * k);
  // Clamping at 1 keeps rounding from pushing c just above 1 for identical points, where acos
  // would return NaN.
  return std::acos(std::min(1.0, c)) / k;
}

// Time is passed as fractional hours: 6:30:36 gives 6 + 0.5 + 0.01 = 6.51.
void setInstant(Tobserver& ob, const RefRow& r) {
  ob.setYear(r.year);
  ob.setMonth(r.month);
  ob.setDay(r.day);
  ob.setTime(r.hour + r.minute / 60.0 + r.second / 3600.0);
}
}  // namespace

// At least 50 rows, so an absent or truncated file fails here instead of letting the loops below
// pass with nothing checked.
TEST(TsunReference, TableIsPresent) { EXPECT_GE(readReference().size(), 50u); }

TEST(TsunReference, SubSolarPointWithinFiveHundredthsOfADegree) {
  for (const RefRow& r : readReference()) {
    SCOPED_TRACE(::testing::Message() << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute);
    Tobserver ob;
    Tsun sun(ob);
    // At latitude and longitude 0, the sun's declination is the sub-solar latitude.
    ob.setlat(0);
    ob.setlong(0);
    setInstant(ob, r);
    sun.sun();
    double lat = sun.SunDec * 180 / M_PI;
    // The sun's hour angle at longitude 0, negated, is the longitude it stands over. An hour angle
    // of +30 degrees places it at -30.
    double lon = wrap180(-sun.sunHourA * 180 / M_PI);
    EXPECT_NEAR(lat, r.sunlat, 0.05);
    // Compares the wrapped difference, so 179.99 and -179.99 differ by 0.02, not 359.98.
    EXPECT_NEAR(wrap180(lon - r.sunlong), 0, 0.05);
  }
}

TEST(TsunReference, GeocentricMoonWithinThreeTenthsOfADegree) {
  for (const RefRow& r : readReference()) {
    SCOPED_TRACE(::testing::Message() << r.year << "-" << r.month << "-" << r.day << " " << r.hour << ":" << r.minute);
    Tobserver ob;
    Tsun sun(ob);
    ob.setlat(r.lat);
    ob.setlong(r.lon);
    setInstant(ob, r);
    sun.Moon();
    double ra = 0, dec = 0;
    // Moon() fills sun.uncorrectedGM and sun.UncorrectedBM. GetRADEC turns them into ra and dec in
    // radians, converted to degrees below.
    sun.GetRADEC(ra, dec, sun.uncorrectedGM, sun.UncorrectedBM);
    EXPECT_LT(separation(ra * 180 / M_PI, dec * 180 / M_PI, r.moonra, r.moondec), 0.3);
  }
}

TEST(TsunReference, SunriseAndSunsetWithinTwoMinutes) {
  // TDateTime counts days, so two minutes is 2/1440, about 0.00139.
  const double twoMinutes = 2.0 / 1440;
  for (const RefRow& r : readReference()) {
    SCOPED_TRACE(::testing::Message() << r.year << "-" << r.month << "-" << r.day << " at " << r.lat << ", " << r.lon);
    Tobserver ob;
    Tsun sun(ob);
    ob.setlat(r.lat);
    ob.setlong(r.lon);
    ob.setTZ(r.zone);
    setInstant(ob, r);
    TDateTime rise = 0, set = 0;
    double riseB = 0, setB = 0;
    // Every reference row has a sunrise and a sunset, so a false return stops this test.
    ASSERT_TRUE(sun.sunRiseSetDT(rise, set, riseB, setB));
    // The results are local date-time values; the table holds GMT.
    EXPECT_NEAR(rise - r.zone / 24, r.rise, twoMinutes);
    // With zone +10, 10/24 day (about 0.4167) is taken off the local value to compare with the GMT
    // value.
    EXPECT_NEAR(set - r.zone / 24, r.set, twoMinutes);
  }
}
