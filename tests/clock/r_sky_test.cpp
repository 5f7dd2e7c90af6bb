// The sky renderer on a tiny sky database at fixed instants over London: refused sizes, the
// daylight level, day, twilight and night pixels against PyEphem's sun and moon positions
// (tests/clock/sky_reference.txt, written by make_sky_reference.py), the ground, the caption,
// the night layers with good and bad data, and the night image across galactic longitude 180.
#include "clock/r_sky.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <tuple>

#include "astro/r_Sun.h"
#include "astro/r_SunLoc.h"
#include "core/os_scaling.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "platform/datetime.h"
#include "platform/imagecodec.h"
#include "platform/text.h"
#include "tests/clock/skydb.h"
#include "tests/support/headless_os.h"
#include "tests/support/sanitized.h"

namespace {
using namespace platform;

TDateTime at(int y, int m, int d, int hh, int mm) {
  TDateTime dt = 0, t = 0;
  tryEncodeDate(y, m, d, dt);
  tryEncodeTime(hh, mm, 0, 0, t);
  return dt + t;
}

// One reference row: an instant and PyEphem's topocentric azimuth and altitude of sun and moon.
struct Tref {
  TDateTime when = 0;
  double sunAz = 0, sunAlt = 0, moonAz = 0, moonAlt = 0;
};
std::map<std::string, Tref> references() {
  std::map<std::string, Tref> out;
  std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/tests/clock/sky_reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string id;
    int y, mo, d, h, mi;
    Tref r;
    ls >> id >> y >> mo >> d >> h >> mi >> r.sunAz >> r.sunAlt >> r.moonAz >> r.moonAlt;
    r.when = at(y, mo, d, h, mi);
    out[id] = r;
  }
  return out;
}

int red(TColor c) { return int(c & 0xFF); }
int green(TColor c) { return int((c >> 8) & 0xFF); }
int blue(TColor c) { return int((c >> 16) & 0xFF); }

void dump(TBitmap& bm, const std::string& name) {
  if (!std::getenv("KESTROVA_SKY_DUMP")) return;
  TrgbImage img;
  img.width = bm.Width();
  img.height = bm.Height();
  img.rgb.resize(size_t(img.width) * img.height * 3);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const TColor c = bm.Canvas().Pixels(x, y);
      uint8_t* p = img.pixel(x, y);
      p[0] = uint8_t(red(c));
      p[1] = uint8_t(green(c));
      p[2] = uint8_t(blue(c));
    }
  std::string error;
  encodePngFile(std::string(std::getenv("KESTROVA_SKY_DUMP")) + "/" + name + ".png", img, error);
}

class SkyTest : public testenv::HeadlessOsTest {
 protected:
  void SetUp() override {
    HeadlessOsTest::SetUp();
    locationsDir.clear();
    createDateman();
  }
  void TearDown() override {
    sky.reset();
    base.reset();
    setClockForTesting(0);
    HeadlessOsTest::TearDown();
  }
  // A renderer over London on a fresh database, the clock and the observer at the instant.
  void make(const std::string& name, const skytest::TskyDbSpec& spec, TDateTime when) {
    base = std::make_unique<TsunBase>(skytest::makeSkyDb(name, spec), 1920);
    setInstant(when);
    sky = std::make_unique<Tsky>(*base);
  }
  // A renderer at a place of its own, its sky holding a constellation name every step degrees of
  // ecliptic longitude and latitude up to edge degrees north and south.
  bool makeNamedSky(const std::string& id, const std::string& place, double lat, double lng, const std::string& zone,
                    const std::string& constellation, int step, int edge, TDateTime when) {
    skytest::TskyDbSpec spec;
    spec.locationsIni = "[settings]\r\nhome=" + place + "\r\n\r\n[location 1]\r\nname=" + place +
                        "\r\nlat=" + std::to_string(lat) + "\r\nlong=" + std::to_string(lng) + "\r\nwindows name=" + zone +
                        "\r\n\r\n";
    const std::string file = skytest::makeSkyDb(id, spec);
    std::vector<std::tuple<std::string, std::string, std::string>> names;
    for (int lon = 0; lon < 360; lon += step)
      for (int la = -edge; la <= edge; la += step)
        names.emplace_back(constellation + " " + std::to_string(lon) + " " + std::to_string(la), std::to_string(lon),
                           std::to_string(la));
    if (!skytest::addConstellations(file, names)) return false;
    sky.reset();
    base = std::make_unique<TsunBase>(file, 1920);
    setInstant(when);
    sky = std::make_unique<Tsky>(*base);
    return sky->built();
  }
  void setInstant(TDateTime when) {
    setClockForTesting(when);
    Tlocations& l = base->locations();
    l.getHome();
    base->observer().setlat(l.homeLat);
    base->observer().setlong(l.homeLong);
    base->observer().setDT(when);
  }
  // Draws at the size with the view towards the bearing at 40 degrees.
  void draw(int w, int h, double bearing) {
    bm.SetPixelFormat(pf24bit);
    bm.SetSize(w, h);
    sky->setView(bearing, 40);
    base->observer().setDT(dateman->getgmtDt());
    sky->Draw(bm.Canvas(), w, h);
  }
  TColor px(int x, int y) { return bm.Canvas().Pixels(x, y); }
  // The screen point of a sky direction in the current view; fails the test when out of view.
  TPoint screen(double bearing, double elevation) {
    TPoint p;
    EXPECT_TRUE(sky->inView(bearing, elevation, p.X, p.Y)) << bearing << " " << elevation;
    return p;
  }
  // The screen point of an ecliptic position for the observer's place and moment.
  bool eclipticOnScreen(double lon, double lat, TPoint& p) {
    double ra, dec, e, b;
    Tsun::EclipticToRADEC(lon * M_PI / 180, lat * M_PI / 180, ra, dec);
    base->sun().GetBearingElevation(ra, dec, e, b);
    return sky->inView(b * 180 / M_PI, e * 180 / M_PI, p.X, p.Y) && p.X >= 10 && p.Y >= 10 &&
           p.X < bm.Width() - 10 && p.Y < bm.Height() - 60;
  }
  // The middle of the pixels of one colour within r of a point; false when there are none.
  bool centreOf(TColor c, TPoint around, int r, double& cx, double& cy) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = around.Y - r; y <= around.Y + r; ++y)
      for (int x = around.X - r; x <= around.X + r; ++x)
        if (px(x, y) == c) sx += x, sy += y, ++n;
    if (n == 0) return false;
    cx = sx / n + 0.5;  // pixel centres
    cy = sy / n + 0.5;
    return true;
  }
  std::unique_ptr<TsunBase> base;
  std::unique_ptr<Tsky> sky;
  TBitmap bm;
};

bool logHas(const std::string& text) {
  if (!logObject || !logObject->lines()) return false;
  const TStringList& l = *logObject->lines();
  for (int i = 0; i < l.count(); ++i)
    if (l[i].find(text) != std::string::npos) return true;
  return false;
}

TEST_F(SkyTest, SizesOutsideThreeHundredToFourThousandAreRefusedWithALogLine) {
  make("sizes", {}, at(2026, 6, 21, 11, 0));
  const struct {
    int w, h;
    bool drawn;
  } cases[] = {{299, 600, false}, {4001, 600, false}, {600, 299, false}, {300, 300, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    bm.SetPixelFormat(pf24bit);
    bm.SetSize(c.w, c.h);
    bm.Canvas().Brush.Color = 0x123456;
    bm.Canvas().FillRect({0, 0, c.w, c.h});
    sky->Draw(bm.Canvas(), c.w, c.h);
    EXPECT_EQ(px(c.w / 2, 10) != 0x123456, c.drawn);
    EXPECT_EQ(logHas("wrong size: " + std::to_string(c.w) + " " + std::to_string(c.h)), !c.drawn);
  }
}

TEST_F(SkyTest, DaylightLevelRunsFromNothingAtMinusFourToFullAtFour) {
  make("light", {}, at(2026, 6, 21, 11, 0));
  const struct {
    double e, light;
  } cases[] = {{-4.01, 0}, {-4, 0}, {-2, 25}, {0, 50}, {0.01, 50.125}, {4, 100}, {4.5, 100}, {NAN, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.e);
    EXPECT_DOUBLE_EQ(sky->lightFor(c.e), c.light);
  }
}

TEST_F(SkyTest, CaptionTakesThePlaceAfterTheBarAndTheLocalTimeAndDate) {
  make("caption", {}, at(2026, 6, 21, 11, 0));
  base->locations().homeplace = "Greater London|London";
  EXPECT_EQ(sky->captionLine(at(2026, 6, 21, 12, 5)),
            "The Sky from " + platform::isolated("London") + ",  12:05   Sunday, 21 June 2026");
  base->locations().useAmPm = true;
  EXPECT_EQ(sky->clockText(at(2026, 6, 22, 0, 7)), "12:07 am   Monday, 22 June 2026");
  EXPECT_EQ(sky->clockText(at(2026, 6, 22, 13, 7)), "1:07 pm   Monday, 22 June 2026");
}

// Noon in June: blue above, near white at the horizon, green ground, the yellow sun disc where
// PyEphem puts the sun, and the caption row.
TEST_F(SkyTest, DaySkyAtNoonShowsTheSunWherePyEphemPutsIt) {
  const Tref r = references().at("noon");
  make("noon", {}, r.when);
  draw(1200, 800, base->sun().getSunB());
  dump(bm, "noon");
  const TPoint zenith = screen(0, 90);
  const TColor z = px(zenith.X, zenith.Y + 3);
  EXPECT_GT(blue(z), red(z) + 40) << std::hex << z;
  const TPoint horizon = screen(r.sunAz + 9, 1.5);
  const TColor hz = px(horizon.X, horizon.Y);
  EXPECT_GE(std::min({red(hz), green(hz), blue(hz)}), 200) << std::hex << hz;
  const TColor ground = px(20, 780);
  EXPECT_GT(green(ground), red(ground) + 20) << std::hex << ground;
  EXPECT_GT(green(ground), blue(ground) + 20) << std::hex << ground;
  const TPoint expected = screen(r.sunAz, r.sunAlt);
  double cx, cy;
  ASSERT_TRUE(centreOf(0x00FFFF, expected, 12, cx, cy)) << "no sun disc near " << expected.X << "," << expected.Y;
  EXPECT_NEAR(cx, expected.X, 3);
  EXPECT_NEAR(cy, expected.Y, 3);
  int white = 0;
  for (int x = 600; x < 1200; ++x)
    for (int y = 765; y < 790; ++y) white += px(x, y) == 0xFFFFFF;
  EXPECT_GT(white, 50) << "caption row";
}

// A night with the moon up, the view turned towards it: a dark sky with white star squares and
// the moon's disc where PyEphem puts it.
TEST_F(SkyTest, NightSkyIsDarkWithStarsAndTheMoonWherePyEphemPutsIt) {
  const Tref r = references().at("night");
  skytest::TskyDbSpec spec;
  spec.stars.clear();
  for (int lon = 0; lon < 360; lon += 5)
    for (int lat : {-25, -10, 10, 25}) spec.stars.push_back({double(lon), double(lat), 20});
  make("night", spec, r.when);
  draw(1200, 800, r.moonAz);
  dump(bm, "night");
  EXPECT_LT(base->sun().getSunE(), -4);
  const TPoint expected = screen(r.moonAz, r.moonAlt);
  double cx, cy;
  int dark = 0, stars = 0;
  for (int y = 0; y < 600; y += 2)
    for (int x = 0; x < 1200; x += 2) {
      const TColor c = px(x, y);
      dark += red(c) + green(c) + blue(c) < 200;
      stars += c == 0xFFFFFF && std::hypot(x - expected.X, y - expected.Y) > 30;
    }
  EXPECT_GT(dark, 300 * 600 * 8 / 10);
  EXPECT_GT(stars, 4);
  ASSERT_TRUE(centreOf(0xFFFFFF, expected, 9, cx, cy));
  EXPECT_NEAR(cx, expected.X, 3);
  EXPECT_NEAR(cy, expected.Y, 3);
}

// At -2 degrees the day layer is blended over the night layer at 50 %.
TEST_F(SkyTest, TwilightBlendsTheDayLayerHalfOverTheNightLayer) {
  const Tref r = references().at("twilight");
  make("twilight", {}, r.when);
  draw(1200, 800, 200);
  dump(bm, "twilight");
  EXPECT_NEAR(sky->light, 25, 1);
  TBitmap day, night;
  for (TBitmap* b : {&day, &night}) {
    b->SetPixelFormat(pf24bit);
    b->SetSize(1200, 800);
  }
  sky->DrawDaySky(day.Canvas(), 6);
  night.Canvas().Brush.Color = 0;
  night.Canvas().FillRect({0, 0, 1200, 800});
  sky->DrawNightSky(night.Canvas(), 6);
  int checked = 0;
  for (int y = 100; y < 500; y += 37)
    for (int x = 50; x < 1150; x += 53) {
      const TColor t = px(x, y), d = day.Canvas().Pixels(x, y), n = night.Canvas().Pixels(x, y);
      const int tb = blue(t), db = blue(d), nb = blue(n);
      if (std::abs(db - nb) < 20) continue;  // lines and labels of one layer only
      ++checked;
      EXPECT_NEAR(tb, (db + nb) / 2.0, 3) << x << "," << y;
    }
  EXPECT_GT(checked, 20);
}

// Stars by magnitude code: white 4 x 4 squares below 30, light grey 2 x 2 to 49, grey 2 x 2 to
// 55, grey single pixels to 99, white single pixels from 100.
TEST_F(SkyTest, StarMarksFollowTheirMagnitudeCodes) {
  const Tref r = references().at("night");
  skytest::TskyDbSpec spec;
  spec.nightBlob = skytest::nightImage(360, {0, 0, 0}, {0, 0, 0});
  const struct {
    double lon;
    int code;
    TColor colour;
    int pixels;
  } cases[] = {{80, 29, 0xFFFFFF, 16}, {90, 30, 0xDCDCDC, 4}, {100, 55, 0x808080, 4}, {110, 56, 0x808080, 1},
               {120, 100, 0xFFFFFF, 1}};
  spec.stars.clear();
  for (const auto& c : cases) spec.stars.push_back({c.lon, 20, c.code});
  make("starcodes", spec, r.when);
  draw(1200, 800, r.moonAz);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    TPoint p;
    ASSERT_TRUE(eclipticOnScreen(c.lon, 20, p));
    int n = 0;
    for (int y = p.Y - 4; y <= p.Y + 4; ++y)
      for (int x = p.X - 4; x <= p.X + 4; ++x) n += px(x, y) == c.colour;
    EXPECT_EQ(n, c.pixels);
    EXPECT_EQ(px(p.X, p.Y), c.colour);
  }
}

// Mercury, Venus, Mars and Jupiter are white discs of radius 3 with a track; the others grey
// discs of radius 2 without one. Each planet up that night is drawn with the view turned to it.
TEST_F(SkyTest, PlanetsWithTracksAreWhiteAndTheOthersGrey) {
  const Tref r = references().at("night");
  skytest::TskyDbSpec spec;
  spec.nightBlob = skytest::nightImage(360, {0, 0, 0}, {0, 0, 0});
  spec.stars.clear();
  make("planets", spec, r.when);
  int seen = 0;
  for (const char* name : {"jupiter", "uranus", "saturn", "mars", "venus", "mercury", "neptune"}) {
    SCOPED_TRACE(name);
    double e = 0, b = 0;
    base->sun().NamedPlanet(e, b, name);
    if (e < 0.1) continue;
    draw(1200, 800, b * 180 / M_PI);
    TPoint p;
    ASSERT_TRUE(sky->inView(b * 180 / M_PI, e * 180 / M_PI, p.X, p.Y));
    ++seen;
    const std::string n = name;
    const bool tracked = n == "jupiter" || n == "mars" || n == "venus" || n == "mercury";
    const int rr = tracked ? 3 : 2;
    EXPECT_EQ(px(p.X, p.Y), tracked ? 0xFFFFFFu : 0x808080u);
    EXPECT_EQ(px(p.X - rr, p.Y), 0x0000FFu) << "the disc's edge";
    EXPECT_NE(px(p.X - rr - 1, p.Y), 0x0000FFu) << "nothing wider";
  }
  EXPECT_GE(seen, 2) << "Jupiter and Uranus are up that night";
}

// Bad data spoils only its own layer: the rest of the sky is drawn and the log says why.
TEST_F(SkyTest, BadSkyDataLeavesOutItsLayerWithALogLine) {
  const Tref r = references().at("night");
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'};
  struct Tcase {
    const char* id;
    skytest::TskyDbSpec spec;
    const char* logLine;
  };
  std::vector<Tcase> cases(6);
  cases[0] = {"notables", {}, "stars: no table"};
  cases[0].spec.withTables = false;
  cases[1] = {"nullimage", {}, "night sky: no usable image"};
  cases[1].spec.nightBlobNull = true;
  cases[2] = {"junkimage", {}, "night sky: no usable image"};
  cases[2].spec.nightBlob = junk;
  cases[3] = {"nullstar", {}, "stars: 1 rows without a usable position"};
  cases[3].spec.nullStarRow = true;
  cases[4] = {"extremestar", {}, "stars: 1 rows without a usable position"};
  cases[4].spec.extremeStarRow = true;
  cases[5] = {"lyingblob", {}, "constellations: 1 line blobs refused"};
  cases[5].spec.lyingBlob = true;
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.id);
    sky.reset();
    base.reset();
    make(c.id, c.spec, r.when);
    draw(1200, 800, r.moonAz);
    EXPECT_TRUE(logHas(c.logLine));
    int white = 0;
    for (int x = 600; x < 1200; ++x)
      for (int y = 765; y < 790; ++y) white += px(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 50) << "caption row";
    double cx, cy;
    EXPECT_TRUE(centreOf(0xFFFFFF, screen(r.moonAz, r.moonAlt), 9, cx, cy)) << "the moon";
  }
}

// A cell across galactic longitude 180 takes its picture from both ends of the night image, never
// from the band in its middle (galactic longitudes -20 to 20, magenta here).
TEST_F(SkyTest, NightImageCellsAcrossLongitude180ReadFromTheImageEnds) {
  const Tref r = references().at("night");
  skytest::TskyDbSpec spec;
  spec.stars.clear();
  spec.nightBlob = skytest::nightImage(360, {60, 10, 10}, {200, 0, 200});
  make("anticentre", spec, r.when);
  double ra, dec, e, b;
  Tsun::GalacticToRADEC(M_PI, 0, ra, dec);
  base->sun().GetBearingElevation(ra, dec, e, b);
  ASSERT_GT(e, 0.3) << "the galactic anticentre is up that night";
  draw(1200, 800, b * 180 / M_PI);
  const TPoint a = screen(b * 180 / M_PI, e * 180 / M_PI);
  int band = 0, night = 0;
  for (int y = a.Y - 80; y <= a.Y + 80; y += 2)
    for (int x = a.X - 80; x <= a.X + 80; x += 2) {
      const TColor c = px(x, y);
      band += red(c) > 150 && blue(c) > 150 && green(c) < 60;
      night += blue(c) >= 50 && blue(c) <= 70 && red(c) < 20;
    }
  EXPECT_EQ(band, 0);
  dump(bm, "anticentre");
  EXPECT_GT(night, 81 * 81 / 2) << "the image's own colour shows there";
}

// Polar day has no sunrise or sunset: their marks are left out and the path is drawn all the same.
TEST_F(SkyTest, PolarDayDrawsThePathWithoutRiseAndSetMarks) {
  make("polar", {}, at(2026, 6, 21, 11, 0));
  draw(1200, 800, base->sun().getSunB());
  EXPECT_TRUE(sky->lastRiseSetFound) << "London has both";
  Tlocations& l = base->locations();
  const int svalbard = l.add();
  l.getLoc(svalbard).lat = 78.2;
  l.getLoc(svalbard).long_ = 15.6;
  l.setHome(svalbard);
  setInstant(at(2026, 6, 21, 11, 0));
  draw(1200, 800, base->sun().getSunB());
  EXPECT_FALSE(sky->lastRiseSetFound);
  EXPECT_GE(sky->lastCentreHour, 0);
  double cx, cy;
  EXPECT_TRUE(centreOf(0x00FFFF, screen(base->sun().getSunB(), base->sun().getSunE()), 9, cx, cy)) << "the sun";
}

// The sunrise and sunset captions stand clear of the sun's path, and their marks clear of the
// path's hour numbers, wherever it climbs from the horizon: steeply at the equator, slantwise in
// the middle latitudes, in both hemispheres, on the year's longest, shortest and middle days.
TEST_F(SkyTest, SunriseAndSunsetCaptionsKeepOffTheSunsPath) {
  // The points of a segment a pixel apart.
  auto along = [](const std::pair<TPoint, TPoint>& seg) {
    std::vector<TPoint> pts;
    const int n = std::max(std::abs(seg.second.X - seg.first.X), std::abs(seg.second.Y - seg.first.Y)) + 1;
    for (int i = 0; i <= n; ++i)
      pts.push_back(TPoint{int(seg.first.X + int64_t(seg.second.X - seg.first.X) * i / n),
                           int(seg.first.Y + int64_t(seg.second.Y - seg.first.Y) * i / n)});
    return pts;
  };
  const struct {
    const char* name;
    double lat, lng;
    const char* zone;
  } places[] = {{"London", 51.5, -0.1, "GMT Standard Time"},
                {"Quito", -0.2, -78.5, "SA Pacific Standard Time"},
                {"Sydney", -33.9, 151.2, "AUS Eastern Standard Time"}};
  for (const auto& place : places) {
    skytest::TskyDbSpec spec;
    spec.locationsIni = std::string("[settings]\r\nhome=") + place.name + "\r\n\r\n[location 1]\r\nname=" + place.name +
                        "\r\nlat=" + std::to_string(place.lat) + "\r\nlong=" + std::to_string(place.lng) +
                        "\r\nwindows name=" + place.zone + "\r\n\r\n";
    for (const int month : {3, 6, 12}) {
      SCOPED_TRACE(::testing::Message() << place.name << " month " << month);
      sky.reset();
      base.reset();
      make(std::string("rise") + place.name + std::to_string(month), spec, at(2026, month, 21, 12, 0));
      for (const bool rise : {true, false}) {
        double r = 0, s = 0, rb = 0, sb = 0;
        base->observer().setTZ(0);
        base->sun().sunRiseSetDT(r, s, rb, sb);
        setInstant(at(2026, month, 21, 12, 0));
        draw(1280, 800, rise ? rb : sb);
        ASSERT_TRUE(sky->lastRiseSetFound);
        ASSERT_FALSE(sky->lastRiseSetBoxes.empty());
        ASSERT_GT(sky->lastPath.size(), 10u);
        for (const TRect& box : sky->lastRiseSetBoxes)
          for (const auto& seg : sky->lastPath)
            for (const TPoint p : along(seg))
              ASSERT_FALSE(box.contains(p)) << "the path at " << p.X << "," << p.Y << " crosses a caption at " << box.Left
                                            << "," << box.Top << " - " << box.Right << "," << box.Bottom;
        ASSERT_FALSE(sky->lastMarks.empty());
        ASSERT_FALSE(sky->lastHourBoxes.empty());
        for (const TRect& box : sky->lastHourBoxes)
          for (const auto& mark : sky->lastMarks)
            for (const TPoint p : along(mark))
              ASSERT_FALSE(box.contains(p)) << "a mark at " << p.X << "," << p.Y << " crosses an hour number at "
                                            << box.Left << "," << box.Top << " - " << box.Right << "," << box.Bottom;
      }
    }
  }
}

// Two convex outlines share more than an edge unless a side of one parts them (a segment is an
// outline of two points).
bool skyOutlinesMeet(const std::vector<TPoint>& a, const std::vector<TPoint>& b) {
  auto parts = [&](const std::vector<TPoint>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      const TPoint u = p[i], v = p[(i + 1) % p.size()];
      const double nx = u.Y - v.Y, ny = v.X - u.X;
      if (nx == 0 && ny == 0) continue;
      double a0 = 1e300, a1 = -1e300, b0 = 1e300, b1 = -1e300;
      for (const TPoint q : a) a0 = std::min(a0, q.X * nx + q.Y * ny), a1 = std::max(a1, q.X * nx + q.Y * ny);
      for (const TPoint q : b) b0 = std::min(b0, q.X * nx + q.Y * ny), b1 = std::max(b1, q.X * nx + q.Y * ny);
      if (a1 <= b0 || b1 <= a0) return true;
    }
    return false;
  };
  return !parts(a) && !parts(b);
}

std::vector<TPoint> cornersOf(const TRect& r) {
  return {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
}

// A caption laid along a curve is turned with it: its box among the captions is the upright box
// round its turned cell, and it is compared by that cell. Other captions are their boxes.
std::vector<TPoint> captionCell(const Tsky& sky, const TRect& r) {
  for (const auto& l : sky.lastLabels) {
    TRect b{l.cell[0].X, l.cell[0].Y, l.cell[0].X, l.cell[0].Y};
    for (const TPoint p : l.cell)
      b = TRect{std::min(b.Left, p.X), std::min(b.Top, p.Y), std::max(b.Right, p.X), std::max(b.Bottom, p.Y)};
    if (b == r) return std::vector<TPoint>(l.cell.begin(), l.cell.end());
  }
  return cornersOf(r);
}

// Hour numbers whose figures lie under a dot of the path (drawn over them, an hour later or
// earlier along a steep path). The figures fill about the middle half of their cell; a dot may
// touch the cell's leading and descent.
std::string hoursUnderDots(const Tsky& sky) {
  std::string out;
  for (const TRect& r : sky.lastHourBoxes) {
    const int h = r.Bottom - r.Top;
    const TRect ink{r.Left, r.Top + h / 4, r.Right, r.Bottom - h / 4};
    for (const TRect& d : sky.hourDots)
      if (!d.intersected(ink).isEmpty())
        out += " [an hour at " + std::to_string(r.Left) + "," + std::to_string(r.Top) + " under the dot at " +
               std::to_string(d.Left) + "," + std::to_string(d.Top) + "]";
  }
  return out;
}

bool listed(const std::vector<TRect>& v, const TRect& r) { return std::find(v.begin(), v.end(), r) != v.end(); }

std::string skyWhere(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

// A caption reaching into the picture: an hour number, a caption by a body or a curve (one turned
// along its curve compared by its turned cell) or a constellation's name.
struct TskyCaption {
  std::string what;
  TRect r;
  std::vector<TPoint> cell;
};
std::vector<TskyCaption> captionsIn(const Tsky& sky, const TRect& page) {
  std::vector<TskyCaption> captions;
  for (const TRect& r : sky.lastHourBoxes)
    if (!r.intersected(page).isEmpty()) captions.push_back({"an hour", r, cornersOf(r)});
  for (const TRect& r : sky.captionBoxes)
    if (!listed(sky.lastDiscs, r) && !listed(sky.hourDots, r) && !listed(sky.lastHourBoxes, r) &&
        !r.intersected(page).isEmpty())
      captions.push_back({listed(sky.lastPlanetBoxes, r) ? "a planet" : "a caption", r, captionCell(sky, r)});
  for (const auto& n : sky.lastNames) captions.push_back({n.name, n.box, cornersOf(n.box)});
  return captions;
}

// Each caption cut by the picture's edge, on a disc or on another caption. The line at the bottom
// has its fixed place and is drawn over the sky, a body low over the horizon included: it alone
// may stand on a disc.
std::string captionClashes(const Tsky& sky, const std::vector<TskyCaption>& captions, const TRect& page) {
  std::string out;
  for (size_t i = 0; i < captions.size(); ++i) {
    const auto& [what, r, cell] = captions[i];
    if (!(r.Left >= page.Left && r.Top >= page.Top && r.Right <= page.Right && r.Bottom <= page.Bottom))
      out += " [" + what + " cut at " + skyWhere(r) + "]";
    if (r != sky.lastClockBox)
      for (const TRect& d : sky.lastDiscs)
        if (skyOutlinesMeet(cell, cornersOf(d))) out += " [" + what + " at " + skyWhere(r) + " on a disc at " + skyWhere(d) + "]";
    for (size_t j = i + 1; j < captions.size(); ++j)
      if (skyOutlinesMeet(cell, captions[j].cell))
        out += " [" + what + " at " + skyWhere(r) + " on " + captions[j].what + " at " + skyWhere(captions[j].r) + "]";
  }
  return out;
}

// The curves' captions (the months, the solstices, the equinox) on small and large pictures and
// at the desktop's 200 %: inside the picture, clear of each other and of the sun path's hour
// numbers, every one written from a picture 960 wide up (smaller, a month whose curve lies close
// to another's may be left out, never a solstice or the equinox); and the sunrise and sunset
// captions that reach into the picture stand inside it whole.
TEST_F(SkyTest, CurveCaptionsStandApartInsideThePictureAtEverySize) {
  const struct {
    const char* id;
    TDateTime when;
    int w, h;
    double scale;
    int months;  // written at least
  } cases[] = {{"December, 960 x 540", at(2026, 12, 12, 13, 30), 960, 540, 1, 12},
               {"December, 1920 x 1080", at(2026, 12, 12, 13, 30), 1920, 1080, 1, 12},
               {"December, 1366 x 768 at 200 %", at(2026, 12, 12, 13, 30), 1366, 768, 2, 10},
               {"June, 960 x 540", at(2026, 6, 21, 11, 0), 960, 540, 1, 12},
               {"March morning, 1280 x 720", at(2026, 3, 20, 9, 0), 1280, 720, 1, 12}};
  make("apart", {}, cases[0].when);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    setInstant(c.when);
    {
      TdeviceScaleScope scale(os, c.scale);
      draw(c.w, c.h, base->sun().getSunB());
    }
    std::map<std::string, int> written;
    for (const auto& l : sky->lastLabels) ++written[l.caption];
    int months = 0;
    for (int m = 0; m < 12; ++m) {
      EXPECT_LE(written[dateman->MonthName(m)], 1) << dateman->MonthName(m);
      months += written[dateman->MonthName(m)];
    }
    EXPECT_GE(months, c.months);
    for (const char* s : {"Winter solstice", "Summer solstice", "Equinox"}) EXPECT_EQ(written[s], 1) << s;
    auto cell = [](const Tsky::TlabelRec& l) { return std::vector<TPoint>(l.cell.begin(), l.cell.end()); };
    auto box = [](const TRect& r) {
      return std::vector<TPoint>{{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
    };
    for (size_t i = 0; i < sky->lastLabels.size(); ++i) {
      const auto& l = sky->lastLabels[i];
      for (const TPoint p : l.cell)
        EXPECT_TRUE(p.X >= 0 && p.Y >= 0 && p.X <= c.w && p.Y <= c.h) << l.caption << " at " << p.X << "," << p.Y;
      for (size_t j = i + 1; j < sky->lastLabels.size(); ++j)
        EXPECT_FALSE(skyOutlinesMeet(cell(l), cell(sky->lastLabels[j]))) << l.caption << " on " << sky->lastLabels[j].caption;
      for (const TRect& hour : sky->lastHourBoxes)
        EXPECT_FALSE(skyOutlinesMeet(cell(l), box(hour))) << l.caption << " on an hour number at " << hour.Left;
      for (const TRect& mark : sky->lastRiseSetBoxes)
        EXPECT_FALSE(skyOutlinesMeet(cell(l), box(mark))) << l.caption << " on a sunrise or sunset caption";
    }
    for (const TRect& mark : sky->lastRiseSetBoxes) {
      if (!mark.intersected(Rect(0, 0, c.w, c.h)).isEmpty()) {
        EXPECT_TRUE(mark.Left >= 0 && mark.Top >= 0 && mark.Right <= c.w && mark.Bottom <= c.h)
          << "a sunrise or sunset caption at " << mark.Left << "," << mark.Top << " - " << mark.Right;
      }
    }
  }
}

// In the dawn a planet low by the sunrise (Mercury, London, December) has its name where the sun
// path's hour numbers and the sunrise mark leave room.
TEST_F(SkyTest, PlanetNamesKeepOffTheSunPathsCaptions) {
  skytest::TskyDbSpec spec;
  spec.locationsIni = "[settings]\r\nhome=London\r\n\r\n[location 1]\r\nname=London\r\nlat=51.5\r\nlong=-0.1167\r\n"
                      "windows name=GMT Standard Time\r\n\r\n";
  sky.reset();
  base.reset();
  make("planets", spec, at(2026, 12, 12, 7, 30));
  double r = 0, s = 0, rb = 0, sb = 0;
  base->observer().setTZ(0);
  base->sun().sunRiseSetDT(r, s, rb, sb);
  for (const int w : {1280, 1720, 2400}) {
    SCOPED_TRACE(w);
    setInstant(at(2026, 12, 12, 7, 30));
    draw(w, w * 7 / 16, rb + 20);
    ASSERT_FALSE(sky->lastPlanetBoxes.empty());
    ASSERT_FALSE(sky->lastHourBoxes.empty());
    for (const TRect& name : sky->lastPlanetBoxes) {
      for (const TRect& hour : sky->lastHourBoxes)
        EXPECT_TRUE(name.intersected(hour).isEmpty()) << "a planet's name at " << name.Left << "," << name.Top
                                                       << " meets an hour number at " << hour.Left << "," << hour.Top;
      for (const auto& m : sky->lastMarks)
        EXPECT_FALSE(m.first.X >= name.Left && m.first.X < name.Right && m.second.Y < name.Bottom && m.first.Y >= name.Top)
            << "a planet's name at " << name.Left << "," << name.Top << " on a mark at " << m.first.X;
    }
  }
}

// A label at either end of its line takes the direction of the one segment there.
TEST_F(SkyTest, LabelsAtTheEndsOfALineFollowItsEndSegments) {
  make("labels", {}, at(2026, 6, 21, 11, 0));
  for (int vertex : {0, 1}) {
    SCOPED_TRACE(vertex);
    bm.SetPixelFormat(pf24bit);
    bm.SetSize(400, 400);
    bm.Canvas().Brush.Color = clWhite;
    bm.Canvas().FillRect({0, 0, 400, 400});
    Txyvalues run = {{100, 300}, {300, 100}};
    sky->doLabel(bm.Canvas(), run, vertex, "Equinox", 0x0000FF, 70, false);
    EXPECT_TRUE(run.empty());
    // Along the rising diagonal through the vertex: red above it, nothing across it.
    const int x0 = vertex == 0 ? 100 : 300, y0 = vertex == 0 ? 300 : 100;
    int along = 0, across = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x) {
        const TColor c = bm.Canvas().Pixels(x, y);
        if (!(red(c) > 150 && green(c) < 140 && blue(c) < 140)) continue;
        const double u = ((x - x0) + (y0 - y)) / std::sqrt(2.0), v = ((x - x0) - (y0 - y)) / std::sqrt(2.0);
        (std::fabs(u) < 40 && v < 0 && v > -25 ? along : across)++;
      }
    EXPECT_GT(along, 30);
    EXPECT_EQ(across, 0);
  }
}

// A home place half an hour off the hour: the path's hour numbers stand where GMT reads :30.
TEST_F(SkyTest, HalfHourZoneOffsetsReachTheSunPath) {
  skytest::TskyDbSpec spec;
  spec.locationsIni = "[settings]\r\nhome=Delhi\r\n\r\n[location 1]\r\nname=Delhi\r\nlat=28.6\r\nlong=77.2\r\n"
                      "windows name=India Standard Time\r\n\r\n";
  make("delhi", spec, at(2026, 3, 10, 6, 0));
  draw(1200, 800, base->sun().getSunB());
  EXPECT_NEAR(sky->timediff, 5.5, 1e-6);
  EXPECT_EQ(sky->homeTzDiff, 330);
  EXPECT_EQ(sky->captionLine(base->locations().getLoc(0).dt).substr(0, 36),
            "The Sky from " + platform::isolated("Delhi") + ",  11:30   T");
}

// Solstice captions: above the line for the summer one, below for the winter one, the months
// changing places south of the equator.
TEST_F(SkyTest, SolsticeCaptionsSwapSouthOfTheEquator) {
  skytest::TskyDbSpec spec;
  spec.locationsIni = "[settings]\r\nhome=Sydney\r\n\r\n[location 1]\r\nname=Sydney\r\nlat=-33.9\r\n"
                      "long=151.2\r\nwindows name=AUS Eastern Standard Time\r\n\r\n";
  for (const bool south : {false, true}) {
    SCOPED_TRACE(south ? "Sydney" : "London");
    sky.reset();
    base.reset();
    make(south ? "sydney" : "london", south ? spec : skytest::TskyDbSpec{},
         south ? at(2026, 6, 21, 2, 0) : at(2026, 6, 21, 11, 0));
    draw(1200, 800, base->sun().getSunB());
    std::map<std::string, bool> below;
    for (const auto& l : sky->lastLabels) below[l.caption] = l.below;
    ASSERT_TRUE(below.count("Summer solstice") && below.count("Winter solstice"));
    EXPECT_FALSE(below["Summer solstice"]);
    EXPECT_TRUE(below["Winter solstice"]);
    // The December curve is captioned after the June one in the north, and the other way round.
    auto order = [&](const std::string& c) {
      for (size_t i = 0; i < sky->lastLabels.size(); ++i)
        if (sky->lastLabels[i].caption == c) return int(i);
      return -1;
    };
    EXPECT_EQ(order("Winter solstice") < order("Summer solstice"), !south);
  }
}

// A sky full of constellation names at night, looking round low over the horizon: the names
// keep clear of the captions (the sun's rise and set, the moon, the line at the bottom) as they
// keep clear of each other, and none is written twice.
TEST_F(SkyTest, ConstellationNamesKeepClearOfTheCaptions) {
  const std::string file = skytest::makeSkyDb("crowded");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  for (int lon = 0; lon < 360; lon += 12)
    for (int lat = -72; lat <= 72; lat += 12)
      skytest::exec(db, "INSERT INTO `constellations` VALUES (NULL, 'Capricornus " + std::to_string(lon) + " " +
                            std::to_string(lat) + "', " + std::to_string(lon) + ", " + std::to_string(lat) + ")");
  sqlite3_close(db);
  base = std::make_unique<TsunBase>(file, 1920);
  setInstant(references().at("night").when);
  sky = std::make_unique<Tsky>(*base);
  ASSERT_TRUE(sky->built());
  int captions = 0, names = 0;
  for (double bearing = 0; bearing < 360; bearing += 30) {
    SCOPED_TRACE(bearing);
    bm.SetPixelFormat(pf24bit);
    bm.SetSize(1280, 800);
    sky->setView(bearing, 15);
    base->observer().setDT(dateman->getgmtDt());
    sky->Draw(bm.Canvas(), 1280, 800);
    captions += int(sky->captionBoxes.size());
    names += int(sky->lastNames.size());
    for (const auto& n : sky->lastNames)
      for (const TRect& c : sky->captionBoxes)
        EXPECT_TRUE(n.box.intersected(c).isEmpty()) << n.name << " over a caption at " << c.Left << "," << c.Top;
    for (size_t i = 0; i < sky->lastNames.size(); ++i)
      for (size_t j = i + 1; j < sky->lastNames.size(); ++j)
        EXPECT_NE(sky->lastNames[i].name, sky->lastNames[j].name);
  }
  EXPECT_GT(captions, 12) << "the rise and set marks and the bottom line are among the captions";
  EXPECT_GT(names, 100);
}

// With full daylight the sky far from the sun runs to the zenith blue, and the sun's own
// direction takes the sun colour.
TEST_F(SkyTest, SkyColourRunsToTheZenithBlueAwayFromTheSun) {
  make("colours", {}, at(2026, 6, 21, 4, 30));
  Tsun& sun = base->sun();
  sun.sun();
  ASSERT_GT(sun.getSunE(), 4);
  sky->light = 100;
  sky->sunColour = 0xFFFFFF;
  EXPECT_EQ(sky->getcolour(0, 90), 0xFF6464);
  EXPECT_EQ(sky->getcolour(sun.getSunB() + 180, 0), TosDrawing::FadeColour(0xFFFFFF, 0xFF6464, 20));
  EXPECT_EQ(sky->getcolour(sun.getSunB(), sun.getSunE()), 0xFFFFFF);
}

}  // namespace

namespace {
// On the sky database of a built data folder (skipped when none is built): at night the names of
// the constellations stand apart, each drawn once, whichever way the view looks, also on a small
// picture where two of them would meet.
TEST_F(SkyTest, ConstellationNamesOfTheBuiltSkyNeverOverlap) {
  const char* env = std::getenv("KESTROVA_DATA_DIR");
  std::string dir = env && *env ? env : testenv::sourceDir() + "build/bin/";
  if (dir.back() != '/') dir += '/';
  if (!std::filesystem::exists(dir + "sky.db") || !std::filesystem::exists(dir + "ATTRIBUTION.txt"))
    GTEST_SKIP() << "no data folder built in " << dir;
  base = std::make_unique<TsunBase>(dir + "sky.db", 1920);
  setInstant(references().at("night").when);
  sky = std::make_unique<Tsky>(*base);
  ASSERT_TRUE(sky->built());
  for (auto [w, h] : {std::pair{1280, 800}, {640, 480}}) {
    int seen = 0;
    for (double bearing : {0.0, 90.0, 180.0, 270.0}) {
      SCOPED_TRACE(::testing::Message() << w << " x " << h << " towards " << bearing);
      draw(w, h, bearing);
      const auto& names = sky->lastNames;
      seen += int(names.size());
      for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j) {
          EXPECT_NE(names[i].name, names[j].name);
          EXPECT_TRUE(names[i].box.intersected(names[j].box).isEmpty()) << names[i].name << " and " << names[j].name;
        }
        // Nor on a caption: the sun's rise and set, its path's hour numbers and marks.
        for (const TRect& c : sky->captionBoxes)
          EXPECT_TRUE(names[i].box.intersected(c).isEmpty()) << names[i].name << " over a caption at " << c.Left << "," << c.Top;
      }
    }
    EXPECT_GT(seen, 20) << "names are drawn";
  }
}
}  // namespace

namespace {
// At dusk in London on the day the picture was found wrong, on the page sizes and scales it was
// seen at, with a constellation name every 12 degrees of the sky: every caption (hour numbers,
// sunset, sun, moon, planets, constellations) that reaches into the picture stands inside it,
// apart from every other and off every disc; the constellation names keep a pixel clear of the
// other captions.
TEST_F(SkyTest, EveryCaptionStandsInsideThePictureApartFromTheOthersAndTheDiscs) {
  const std::string file = skytest::makeSkyDb("dusk");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  for (int lon = 0; lon < 360; lon += 12)
    for (int lat = -72; lat <= 72; lat += 12)
      skytest::exec(db, "INSERT INTO `constellations` VALUES (NULL, 'Ophiuchus " + std::to_string(lon) + " " +
                            std::to_string(lat) + "', " + std::to_string(lon) + ", " + std::to_string(lat) + ")");
  sqlite3_close(db);
  base = std::make_unique<TsunBase>(file, 1920);
  setInstant(at(2026, 12, 12, 16, 31));
  sky = std::make_unique<Tsky>(*base);
  ASSERT_TRUE(sky->built());
  const struct {
    int w, h;
    double scale;
  } sizes[] = {{960, 540, 1}, {1366, 768, 2}, {1920, 1080, 1}};
  int planets = 0;
  // Towards the sun, and left of it, where the planets stand in the picture.
  for (const auto& size : sizes)
    for (const int minute : {31, 36, 40, 44})
      for (const double turn : {0.0, -40.0}) {
        SCOPED_TRACE(::testing::Message() << size.w << " x " << size.h << " at " << size.scale << ", 16:" << minute << ", turned " << turn);
        setInstant(at(2026, 12, 12, 16, minute));
        base->sun().sun();
        {
          TdeviceScaleScope scale(os, size.scale);
          draw(size.w, size.h, base->sun().getSunB() + turn);
        }
        std::vector<std::pair<std::string, TRect>> captions;
        // Captions of the path beyond the picture's edge are not drawn on it: those reaching into it are.
        // Captions turned along curves are compared by their turned cells (captionCell).
        for (const TRect& r : sky->captionBoxes)
          if (!listed(sky->lastDiscs, r) && !listed(sky->hourDots, r) && !r.intersected(Rect(0, 0, size.w, size.h)).isEmpty())
            captions.push_back({"a caption", r});
        const size_t names = captions.size();
        for (const auto& n : sky->lastNames) captions.push_back({n.name, n.box});
        planets += int(sky->lastPlanetBoxes.size());
        ASSERT_FALSE(sky->lastDiscs.empty());
        ASSERT_FALSE(sky->lastHourBoxes.empty());
        auto at = [](const TRect& r) {
          return std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) + "," + std::to_string(r.Bottom);
        };
        for (size_t i = 0; i < captions.size(); ++i) {
          const auto& [what, r] = captions[i];
          EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= size.w && r.Bottom <= size.h) << what << " at " << at(r);
          const std::vector<TPoint> cell = captionCell(*sky, r);
          for (const TRect& d : sky->lastDiscs) EXPECT_FALSE(skyOutlinesMeet(cell, cornersOf(d))) << what << " at " << at(r) << " on a disc at " << at(d);
          for (size_t j = i + 1; j < captions.size(); ++j) {
            // A constellation name stands a pixel clear of the other captions.
            const int gap = i < names && j >= names ? 1 : 0;
            const TRect q = captions[j].second;
            const TRect wide{q.Left - gap, q.Top - gap, q.Right + gap, q.Bottom + gap};
            const std::vector<TPoint> other = gap ? cornersOf(wide) : captionCell(*sky, q);
            EXPECT_FALSE(skyOutlinesMeet(cell, other)) << what << " at " << at(r) << " and " << captions[j].first << " at " << at(q);
          }
        }
      }
  EXPECT_GT(planets, 0) << "the planets over London's dusk have names";
}
}  // namespace

namespace {
// Places south and far north, two seasons, every four hours of the day, the three page sizes at
// 100 %, 150 % and 200 %, looking towards the sun and towards the moon: every caption reaching
// into the picture stands inside it, apart from the other captions and off every disc; a planet's
// name is drawn whole inside the picture.
TEST_F(SkyTest, CaptionsKeepInsideAndApartAcrossPlacesTimesSizesAndScales) {
  const struct {
    const char* name;
    double lat, lng;
    const char* zone;
  } places[] = {{"London", 51.5, -0.1, "GMT Standard Time"},
                {"Sydney", -33.9, 151.2, "AUS Eastern Standard Time"},
                {"Ushuaia", -54.8, -68.3, "Argentina Standard Time"},
                {"Tromso", 69.65, 18.96, "W. Europe Standard Time"}};
  const struct {
    int w, h;
    double scale;
  } sizes[] = {{960, 540, 1}, {960, 540, 1.5}, {960, 540, 2}, {1366, 768, 1}, {1366, 768, 1.5},
               {1366, 768, 2}, {1920, 1080, 1}, {1920, 1080, 1.5}, {1920, 1080, 2}};
  int drawn = 0, faulty = 0, planets = 0;
  for (const auto& place : places) {
    ASSERT_TRUE(makeNamedSky(std::string("capt") + place.name, place.name, place.lat, place.lng, place.zone, "Ophiuchus",
                             15, 75, at(2026, 12, 12, 12, 0)));
    // Size by size: a picture the size of the one before keeps the target's and the renderer's
    // bitmaps, where a new size makes them afresh.
    for (const auto& size : sizes)
      for (const int month : {6, 12})
        for (int hour = 0; hour < 24; hour += 4)
          for (const bool towardsMoon : {false, true}) {
            if (towardsMoon && size.w != 960) continue;
            const std::string id = std::string(place.name) + " 2026-" + std::to_string(month) + "-12 " +
                                   std::to_string(hour) + ":37 UTC, " + std::to_string(size.w) + "x" +
                                   std::to_string(size.h) + " at " + std::to_string(int(size.scale * 100)) + "%" +
                                   (towardsMoon ? " towards the moon" : "");
            setInstant(at(2026, month, 12, hour, 37));
            base->sun().sun();
            base->sun().Moon();
            const double bearing = towardsMoon ? base->sun().getMoonB() : base->sun().getSunB();
            {
              TdeviceScaleScope scale(os, size.scale);
              draw(size.w, size.h, bearing);
            }
            ++drawn;
            const TRect page = Rect(0, 0, size.w, size.h);
            std::string out = hoursUnderDots(*sky);
            for (const TRect& r : sky->lastPlanetBoxes) {
              ++planets;
              if (!(r.Left >= 0 && r.Top >= 0 && r.Right <= size.w && r.Bottom <= size.h))
                out += " [planet's name cut at " + skyWhere(r) + "]";
            }
            out += captionClashes(*sky, captionsIn(*sky, page), page);
            if (std::getenv("KESTROVA_SKY_DUMP")) {
              std::string name = id;
              for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
              dump(bm, name);
            }
            if (!out.empty()) {
              ++faulty;
              ADD_FAILURE() << id << ":" << out;
            }
          }
  }
  std::cout << "[ info ] " << drawn << " pictures drawn, " << faulty << " with a fault, " << planets
            << " planet names\n";
}
}  // namespace

namespace {
// Captions at places, moments, page sizes and scales of a second sweep: the equator, high
// latitudes north and south and the poles in their summer and winter, at sunrise, sunset and
// twilight and when the moon passes a planet. Besides the placements the page reports, each
// disc well inside the picture and not hidden by the ground must have a caption near it.
// KESTROVA_SKY_SIZES sets how many sizes each moment is drawn at (3, 1 under the sanitizers);
// KESTROVA_SKY_ONLY draws only the pictures whose description holds the given text.
TEST_F(SkyTest, CaptionsKeepApartAtTheEquatorThePolesInTwilightAndAtConjunctions) {
  const struct {
    const char* name;
    double lat, lng;
    const char* zone;
    int y, mo, d, hh, mm;
  } moments[] = {
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,6,21,11,12},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,6,21,23,19},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,6,21,10,50},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,6,21,23,41},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,6,21,10,23},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,12,21,11,8},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,12,21,23,16},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,12,21,10,45},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,12,21,23,38},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,12,21,10,19},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,2,19,11,24},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,2,19,23,31},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,2,19,11,3},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,2,19,23,52},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,2,19,10,38},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,9,14,11,6},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,9,14,23,12},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,9,14,10,45},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,9,14,23,33},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,9,14,10,21},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,11,3,10,53},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,11,3,23,1},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,11,3,10,32},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,11,3,23,22},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2026,11,3,10,7},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2027,12,29,11,11},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2027,12,29,23,20},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2027,12,29,10,49},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2027,12,29,23,42},
{"Quito",-0.22,-78.5,"SA Pacific Standard Time",2027,12,29,10,23},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,6,21,23,0},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,6,21,11,12},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,6,21,22,38},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,6,21,11,35},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,6,21,22,11},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,12,21,23,1},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,12,21,11,4},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,12,21,22,39},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,12,21,11,26},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,12,21,22,13},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,2,19,23,16},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,2,19,11,20},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,2,19,22,55},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,2,19,11,41},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,2,19,22,30},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,9,14,22,56},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,9,14,11,4},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,9,14,22,35},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,9,14,11,24},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,9,14,22,11},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,11,3,22,46},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,11,3,10,50},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,11,3,22,24},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,11,3,11,11},
{"Singapore",1.35,103.8,"Singapore Standard Time",2026,11,3,22,0},
{"Singapore",1.35,103.8,"Singapore Standard Time",2027,12,29,23,5},
{"Singapore",1.35,103.8,"Singapore Standard Time",2027,12,29,11,7},
{"Singapore",1.35,103.8,"Singapore Standard Time",2027,12,29,22,43},
{"Singapore",1.35,103.8,"Singapore Standard Time",2027,12,29,11,30},
{"Singapore",1.35,103.8,"Singapore Standard Time",2027,12,29,22,16},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,6,21,4,53},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,6,21,2,3},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,6,21,21,23},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,12,21,13,21},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,12,21,17,27},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,12,21,12,2},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,12,21,18,47},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,12,21,10,53},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,2,19,11,8},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,2,19,20,13},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,2,19,10,18},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,2,19,21,4},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,2,19,9,22},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,9,14,8,46},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,9,14,21,55},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,9,14,7,57},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,9,14,22,44},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,9,14,6,54},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,11,3,11,16},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,11,3,19,2},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,11,3,10,22},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,11,3,19,56},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2026,11,3,9,25},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2027,12,29,13,21},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2027,12,29,17,36},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2027,12,29,12,3},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2027,12,29,18,54},
{"Nuuk",64.18,-51.7,"Greenland Standard Time",2027,12,29,10,54},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,6,21,16,46},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,6,21,6,0},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,6,21,18,0},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,12,21,9,56},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,12,21,11,54},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,12,21,20,37},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,2,19,9,16},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,2,19,13,8},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,2,19,6,53},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,2,19,15,31},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,2,19,4,52},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,9,14,3,29},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,9,14,18,12},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,9,14,1,20},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,9,14,20,16},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,9,14,13,21},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,11,3,7,59},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,11,3,13,20},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,11,3,5,35},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,11,3,15,43},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2026,11,3,6,10},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2027,12,29,9,45},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2027,12,29,12,13},
{"Longyearbyen",78.2,15.6,"W. Europe Standard Time",2027,12,29,12,19},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,6,21,13,49},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,6,21,19,18},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,6,21,12,23},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,6,21,20,45},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,6,21,22,31},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,12,21,1,26},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,12,21,6,0},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,12,21,18,0},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,2,19,8,40},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,2,19,0,53},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,2,19,7,27},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,2,19,2,5},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,2,19,18,28},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,9,14,10,51},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,9,14,22,6},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,9,14,9,57},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,9,14,23,0},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,9,14,8,52},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,11,3,7,20},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,11,3,1,10},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,11,3,5,37},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,11,3,2,53},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2026,11,3,11,56},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2027,12,29,18,5},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2027,12,29,6,0},
{"Rothera",-67.6,-68.1,"Greenwich Standard Time",2027,12,29,18,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,6,21,17,50},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,6,21,6,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,6,21,18,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,12,21,21,42},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,12,21,6,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,12,21,18,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,2,19,13,47},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,2,19,6,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,2,19,18,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,9,14,14,26},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,9,14,6,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,9,14,18,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,11,3,7,15},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,11,3,6,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2026,11,3,18,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2027,12,29,13,24},
{"NorthPole",89.9,0,"Greenwich Standard Time",2027,12,29,6,0},
{"NorthPole",89.9,0,"Greenwich Standard Time",2027,12,29,18,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,6,21,17,50},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,6,21,6,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,6,21,18,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,12,21,21,42},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,12,21,6,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,12,21,18,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,2,19,13,47},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,2,19,6,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,2,19,18,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,9,14,14,26},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,9,14,6,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,9,14,18,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,11,3,7,15},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,11,3,6,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2026,11,3,18,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2027,12,29,13,24},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2027,12,29,6,0},
{"SouthPole",-89.9,0,"Greenwich Standard Time",2027,12,29,18,0},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,6,21,15,34},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,6,21,6,0},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,6,21,18,0},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,12,21,7,22},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,12,21,12,9},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,12,21,5,44},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,12,21,13,46},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,12,21,19,24},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,2,19,5,55},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,2,19,14,9},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,2,19,4,52},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,2,19,15,11},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,2,19,3,45},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,9,14,2,58},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,9,14,16,26},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,9,14,1,56},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,9,14,17,26},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,9,14,0,33},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,11,3,6,16},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,11,3,12,45},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,11,3,5,5},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,11,3,13,55},
{"Murmansk",68.97,33.08,"Russian Standard Time",2026,11,3,3,54},
{"Murmansk",68.97,33.08,"Russian Standard Time",2027,12,29,7,21},
{"Murmansk",68.97,33.08,"Russian Standard Time",2027,12,29,12,17},
{"Murmansk",68.97,33.08,"Russian Standard Time",2027,12,29,5,45},
{"Murmansk",68.97,33.08,"Russian Standard Time",2027,12,29,13,53},
{"Murmansk",68.97,33.08,"Russian Standard Time",2027,12,29,11,7},
  };
  const struct {
    int w, h;
    double scale;
  } sizes[] = {{800, 600, 1},     {800, 600, 1.25},   {800, 600, 1.5},    {800, 600, 1.75},   {800, 600, 2},
               {1024, 600, 1},    {1024, 600, 1.25},  {1024, 600, 1.5},   {1024, 600, 1.75},  {1024, 600, 2},
               {768, 1366, 1},    {768, 1366, 1.25},  {768, 1366, 1.5},   {768, 1366, 1.75},  {768, 1366, 2},
               {2560, 1440, 1},   {2560, 1440, 1.25}, {2560, 1440, 1.5},  {2560, 1440, 1.75}, {2560, 1440, 2},
               {3840, 2160, 1},   {3840, 2160, 1.25}, {3840, 2160, 1.5},  {3840, 2160, 1.75}, {3840, 2160, 2}};
  // Under the sanitizers, one size a moment still draws every moment and every size in turn: the
  // memory checks need each path once, the layout checks every picture of the normal build.
#ifdef KESTROVA_SANITIZED
  constexpr int kSizesPerMoment = 1;
#else
  constexpr int kSizesPerMoment = 3;
#endif
  const int perMoment = std::getenv("KESTROVA_SKY_SIZES") ? std::atoi(std::getenv("KESTROVA_SKY_SIZES")) : kSizesPerMoment;
  int drawn = 0, faulty = 0, next = 0;
  std::string built;
  for (size_t mi = 0; mi < std::size(moments); ++mi) {
    const auto& m = moments[mi];
    if (built != m.name) {
      ASSERT_TRUE(makeNamedSky(std::string("capt2") + m.name, m.name, m.lat, m.lng, m.zone, "Cassiopeia", 20, 80,
                               at(m.y, m.mo, m.d, m.hh, m.mm)));
      built = m.name;
    }
    for (int k = 0; k < perMoment; ++k) {
      const auto& size = sizes[next++ % std::size(sizes)];
      for (const int towards : {0, 1}) {
        char when[64];
        std::snprintf(when, sizeof when, " %04d-%02d-%02d %02d:%02d UTC, ", m.y, m.mo, m.d, m.hh, m.mm);
        const std::string id = std::string(m.name) + when + std::to_string(size.w) + "x" + std::to_string(size.h) +
                               " at " + std::to_string(int(size.scale * 100)) + "%" + (towards ? " towards the moon" : "");
        if (const char* only = std::getenv("KESTROVA_SKY_ONLY"); only && id.find(only) == std::string::npos) continue;
        setInstant(at(m.y, m.mo, m.d, m.hh, m.mm));
        base->sun().sun();
        base->sun().Moon();
        const double bearing = towards ? base->sun().getMoonB() : base->sun().getSunB();
        {
          TdeviceScaleScope scale(os, size.scale);
          draw(size.w, size.h, bearing);
        }
        ++drawn;
        const TRect page = Rect(0, 0, size.w, size.h);
        const std::vector<TskyCaption> captions = captionsIn(*sky, page);
        std::string out = hoursUnderDots(*sky);
        for (const TRect& r : sky->lastPlanetBoxes)
          if (!r.intersected(page).isEmpty() && !(r.Left >= 0 && r.Top >= 0 && r.Right <= size.w && r.Bottom <= size.h))
            out += " [planet's name cut at " + skyWhere(r) + "]";
        out += captionClashes(*sky, captions, page);
        // The ground is drawn after the sky: a caption placed below the horizon is hidden under it.
        std::vector<std::pair<TPoint, TPoint>> horizon;
        for (int b = 0; b < 360; b += 10) {
          TPoint p, q;
          if (sky->inView(b, 0, p.X, p.Y) && sky->inView(b + 10, 0, q.X, q.Y)) horizon.push_back({p, q});
        }
        auto horizonAt = [&](int x) {
          for (const auto& [p, q] : horizon)
            if (p.X != q.X && std::min(p.X, q.X) <= x && x <= std::max(p.X, q.X))
              return p.Y + double(x - p.X) * (q.Y - p.Y) / (q.X - p.X);
          return 1e9;
        };
        // A name across the horizon is cut by the ground; a caption of a disc seen above the
        // horizon must not stand under it. (Hour numbers and curve captions go under the ground
        // with their curves.)
        for (const auto& n : sky->lastNames) {
          const double hy = horizonAt((n.box.Left + n.box.Right) / 2);
          if (n.box.Top + 2 < hy && n.box.Bottom > hy + 2) out += " [" + n.name + " at " + skyWhere(n.box) + " cut by the ground]";
        }
        for (const TRect& d : sky->lastDiscs) {
          const int cx = (d.Left + d.Right) / 2;
          if (d.Top + 2 > horizonAt(cx) || cx < 0 || cx > size.w) continue;
          for (const auto& [what, r, cell] : captions) {
            if (what != "a caption" && what != "a planet") continue;
            const bool byIt = r.Left <= d.Right + 16 && r.Right >= d.Left - 16 && r.Top <= d.Bottom + 16 && r.Bottom >= d.Top - 16;
            if (byIt && !(r.Bottom < horizonAt((r.Left + r.Right) / 2) + 2))
              out += " [" + what + " at " + skyWhere(r) + " of the disc at " + skyWhere(d) + " under the ground]";
          }
        }
        // A disc with room all round it (a fifth of the picture's smaller side) has a caption by it,
        // unless the ground hides it.
        const int room = std::min(size.w, size.h) / 5;
        for (const TRect& d : sky->lastDiscs) {
          const int cx = (d.Left + d.Right) / 2, cy = (d.Top + d.Bottom) / 2, rad = (d.Right - d.Left) / 2;
          if (cx < room || cy < room || cx > size.w - room || cy > size.h - room) continue;
          if (d.Top + 2 > horizonAt(cx)) continue;
          bool crowded = false, captioned = false;
          for (const TRect& o : sky->lastDiscs)
            if (o != d && std::abs((o.Left + o.Right) / 2 - cx) < room && std::abs((o.Top + o.Bottom) / 2 - cy) < room)
              crowded = true;
          if (sky->lastClockBox.Top - cy < room) crowded = true;
          const int reach = rad + room / 2;
          for (const TRect& c : sky->captionBoxes)
            if (!listed(sky->lastDiscs, c) && !listed(sky->hourDots, c) && !listed(sky->lastHourBoxes, c) &&
                c.Left < cx + reach && c.Right > cx - reach && c.Top < cy + reach && c.Bottom > cy - reach)
              captioned = true;
          if (!captioned && !crowded) out += " [no caption by the disc at " + skyWhere(d) + "]";
        }
        if (std::getenv("KESTROVA_SKY_DUMP")) {
          std::string name = id;
          for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
          dump(bm, name);
        }
        if (!out.empty()) {
          ++faulty;
          ADD_FAILURE() << id << ":" << out;
        }
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures drawn, " << faulty << " with a fault\n";
}
}  // namespace

namespace {
// The line at the bottom is a caption too: on a narrow picture, or with a long place name, it
// must stay whole inside the picture (smaller, shortened or left out) rather than run off its
// left edge.
TEST_F(SkyTest, TheBottomLineStaysWholeOnNarrowPicturesAndWithLongNames) {
  const struct {
    const char* name;
    double lat, lng;
    const char* zone;
    int w, h;
    double scale;
  } cases[] = {{"Quito", -0.22, -78.5, "SA Pacific Standard Time", 800, 600, 2},
               {"Singapore", 1.35, 103.8, "Singapore Standard Time", 768, 1366, 2},
               {"Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch", 53.22, -4.2, "GMT Standard Time", 1366,
                768, 2},
               {"Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch", 53.22, -4.2, "GMT Standard Time", 960,
                540, 1.5}};
  for (const auto& c : cases) {
    const std::string id = std::string(c.name) + " 2027-12-29 23:20 UTC, " + std::to_string(c.w) + "x" +
                           std::to_string(c.h) + " at " + std::to_string(int(c.scale * 100)) + "%";
    SCOPED_TRACE(id);
    skytest::TskyDbSpec spec;
    spec.locationsIni = std::string("[settings]\r\nhome=") + c.name + "\r\n\r\n[location 1]\r\nname=" + c.name +
                        "\r\nlat=" + std::to_string(c.lat) + "\r\nlong=" + std::to_string(c.lng) +
                        "\r\nwindows name=" + c.zone + "\r\n\r\n";
    sky.reset();
    base = std::make_unique<TsunBase>(skytest::makeSkyDb(std::string("bottom") + std::to_string(c.w), spec), 1920);
    setInstant(at(2027, 12, 29, 23, 20));
    sky = std::make_unique<Tsky>(*base);
    ASSERT_TRUE(sky->built());
    base->sun().sun();
    {
      TdeviceScaleScope scale(os, c.scale);
      draw(c.w, c.h, base->sun().getSunB());
    }
    const TRect r = sky->lastClockBox;
    EXPECT_TRUE(r.Left >= 0 && r.Right <= c.w && r.Top >= 0 && r.Bottom <= c.h)
        << "the bottom line at " << r.Left << "," << r.Top << " - " << r.Right << "," << r.Bottom;
  }
}
}  // namespace

namespace {
// An hour number whose dot has a disc beside it on an upright path stands further out, clear of
// the path's line, rather than on the line over its dot.
TEST_F(SkyTest, AnHourNumberBesideADiscOnAnUprightPathStandsClearOfTheLine) {
  skytest::TskyDbSpec spec;
  spec.locationsIni =
      "[settings]\r\nhome=Equator\r\n\r\n[location 1]\r\nname=Equator\r\nlat=0\r\nlong=36.8\r\n"
      "windows name=Greenwich Standard Time\r\n\r\n";
  make("hourbydisc", spec, at(2027, 3, 20, 12, 20));
  ASSERT_TRUE(sky->built());
  const struct {
    int hh, w, h;
  } cases[] = {{12, 1280, 600}, {13, 1366, 680}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hh << ":20 UTC, " << c.w << "x" << c.h << " at 200%");
    setInstant(at(2027, 3, 20, c.hh, 20));
    base->sun().sun();
    {
      TdeviceScaleScope scale(os, 2);
      draw(c.w, c.h, base->sun().getSunB());
    }
    ASSERT_FALSE(sky->lastHourBoxes.empty());
    for (const TRect& r : sky->lastHourBoxes) {
      const int h = r.Bottom - r.Top;
      const TRect ink{r.Left, r.Top + h / 4, r.Right, r.Bottom - h / 4};
      for (const auto& [a, b] : sky->lastPath)
        for (int k = 0; k <= 32; ++k) {
          const int x = a.X + (b.X - a.X) * k / 32, y = a.Y + (b.Y - a.Y) * k / 32;
          EXPECT_FALSE(x >= ink.Left && x < ink.Right && y >= ink.Top && y < ink.Bottom)
              << "the number at " << r.Left << "," << r.Top << " is crossed by the path at " << x << "," << y;
        }
    }
    EXPECT_EQ(hoursUnderDots(*sky), "");
  }
}
}  // namespace

namespace {
// The ground is drawn after every caption: a body seen just above the horizon must not have its
// caption put below it, where the ground hides it.
TEST_F(SkyTest, ACaptionOfABodyAboveTheHorizonIsNotHiddenUnderTheGround) {
  skytest::TskyDbSpec spec;
  spec.locationsIni =
      "[settings]\r\nhome=Longyearbyen\r\n\r\n[location 1]\r\nname=Longyearbyen\r\nlat=78.2\r\nlong=15.6\r\n"
      "windows name=W. Europe Standard Time\r\n\r\n";
  make("groundcaption", spec, at(2026, 2, 19, 9, 16));
  ASSERT_TRUE(sky->built());
  base->sun().sun();
  {
    TdeviceScaleScope scale(os, 2);
    draw(1024, 600, base->sun().getSunB());
  }
  auto horizonAt = [&](int x) {
    for (int b = 0; b < 360; b += 10) {
      TPoint p, q;
      if (sky->inView(b, 0, p.X, p.Y) && sky->inView(b + 10, 0, q.X, q.Y) && p.X != q.X &&
          std::min(p.X, q.X) <= x && x <= std::max(p.X, q.X))
        return p.Y + double(x - p.X) * (q.Y - p.Y) / (q.X - p.X);
    }
    return 1e9;
  };
  int seen = 0;
  for (const TRect& d : sky->lastDiscs) {
    const int cx = (d.Left + d.Right) / 2;
    if (d.Top + 2 > horizonAt(cx) || cx < 0 || cx > 1024) continue;  // hidden itself
    ++seen;
    for (const TRect& c : sky->captionBoxes) {
      if (listed(sky->lastDiscs, c) || listed(sky->hourDots, c) || listed(sky->lastHourBoxes, c) || c == sky->lastClockBox)
        continue;
      const bool byIt = c.Left <= d.Right + 16 && c.Right >= d.Left - 16 && c.Top <= d.Bottom + 16 && c.Bottom >= d.Top - 16;
      if (byIt) {
        EXPECT_LT(c.Bottom, horizonAt((c.Left + c.Right) / 2) + 2)
            << "the caption at " << c.Left << "," << c.Top << " - " << c.Right << "," << c.Bottom
            << " of the disc at " << d.Left << "," << d.Top << " - " << d.Right << "," << d.Bottom << " is under the ground";
      }
    }
  }
  EXPECT_GT(seen, 0);
}
}  // namespace

namespace {
// Near the zenith the night image's cells come from slivers of its source under a pixel wide:
// each must still be painted, or dark spikes radiate from the zenith (London in June twilight,
// when the image's galactic pole region stands overhead).
TEST_F(SkyTest, TheNightImageLeavesNoDarkSpikesAroundTheZenith) {
  make("zenith", {}, at(2026, 6, 12, 20, 37));
  for (const double bearing : {0.0, 90.0, 180.0, 270.0}) {
    SCOPED_TRACE(::testing::Message() << "towards " << bearing);
    draw(1920, 1080, bearing);
    const TPoint z = screen(0, 90);
    int dark = 0, seen = 0;
    TPoint first{-1, -1};
    for (int y = std::max(0, z.Y - 150); y < std::min(1080, z.Y + 150); ++y)
      for (int x = z.X - 150; x < z.X + 150; ++x) {
        if (x < 0 || x >= 1920 || std::hypot(x - z.X, y - z.Y) > 150) continue;
        ++seen;
        // The night image's dark blue (10, 10, 60) blended with the twilight day layer; an unpainted
        // cell shows the black under it.
        const TColor c = px(x, y);
        if (red(c) + green(c) + blue(c) < 40 && dark++ == 0) first = {x, y};
      }
    EXPECT_GT(seen, 10000);
    EXPECT_EQ(dark, 0) << "first at " << first.X << "," << first.Y;
  }
}
}  // namespace

namespace {
// The sky view keeps its bitmap from paint to paint: a picture drawn over an earlier one (another
// moment, another size, then a loud fill) must be the picture a fresh bitmap gets, with every pixel
// painted and nothing carried over from the earlier drawing, its pixels or the target's settings.
// Night and twilight, where the night image is stretched onto the target.
TEST_F(SkyTest, APictureOverAnEarlierOneIsThePictureAFreshBitmapGets) {
  make("overdrawn", {}, at(2026, 6, 12, 12, 37));
  const struct {
    int hour;
    bool towardsMoon;
    int w, h;
    double scale;
  } cases[] = {{0, false, 960, 540, 1}, {20, false, 1366, 768, 1}, {2, true, 960, 540, 1.5}};
  auto drawAt = [&](TBitmap& b, int hour, bool towardsMoon, int w, int h, double scale) {
    setInstant(at(2026, 6, 12, hour, 37));
    base->sun().sun();
    base->sun().Moon();
    const double bearing = towardsMoon ? base->sun().getMoonB() : base->sun().getSunB();
    TdeviceScaleScope scope(os, scale);
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    sky->setView(bearing, 40);
    base->observer().setDT(dateman->getgmtDt());
    sky->Draw(b.Canvas(), w, h);
  };
  constexpr TColor loud = 0xFF00FF;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hour << ":37 " << c.w << "x" << c.h << " at " << c.scale * 100 << "%"
                                      << (c.towardsMoon ? " towards the moon" : ""));
    TBitmap fresh, kept;
    drawAt(kept, 12, false, c.w + 40, c.h - 20, 1);
    drawAt(fresh, c.hour, c.towardsMoon, c.w, c.h, c.scale);
    kept.SetSize(c.w, c.h);
    kept.Canvas().Brush.Color = loud;
    kept.Canvas().FillRect({0, 0, c.w, c.h});
    drawAt(kept, c.hour, c.towardsMoon, c.w, c.h, c.scale);
    int differ = 0, unpainted = 0;
    TPoint first{-1, -1};
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        if (const TColor k = kept.Canvas().Pixels(x, y); k != fresh.Canvas().Pixels(x, y)) {
          if (differ++ == 0) first = {x, y};
          unpainted += k == loud;
        }
    EXPECT_EQ(differ, 0) << "first at " << first.X << "," << first.Y << "; " << unpainted << " left unpainted";
  }
}
}  // namespace
