// Checks of a built data folder (skipped when none is built): build/bin/ of the source tree,
// or the folder named by KESTROVA_DATA_DIR. Places are looked up as the renderer does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "astro/r_sunLite.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/numbers.h"
#include "tests/support/testenv.h"

namespace {
std::string dataDir() {
  const char* env = std::getenv("KESTROVA_DATA_DIR");
  std::string dir = env && *env ? env : testenv::sourceDir() + "build/bin/";
  if (dir.back() != '/') dir += '/';
  return dir;
}

struct Folder : testing::Test {
  TbitmapBin bin;
  void SetUp() override {
    const std::string dir = dataDir();
    if (!std::filesystem::exists(dir + "ATTRIBUTION.txt") || !std::filesystem::exists(dir + "1920.bin"))
      GTEST_SKIP() << "no data folder built in " << dir;
    // A folder the builder beside it has outgrown is made again by scripts/run.sh, not judged.
    const std::string builder = dir + "kestrova_data";
    std::error_code e1, e2;
    if (std::filesystem::last_write_time(builder, e1) > std::filesystem::last_write_time(dir + "ATTRIBUTION.txt", e2) &&
        !e1 && !e2)
      GTEST_SKIP() << "the data folder " << dir << " is older than its builder: run " << builder;
    ASSERT_TRUE(bin.open(dir + "1920.bin"));
    ASSERT_EQ(bin.width(), 1920);
    ASSERT_EQ(bin.height(), 960);
    ASSERT_EQ(bin.count(), 15);
  }
  // Index pixel at a place: row = red + 256 green + 65536 blue; -1 for blue 255.
  int indexAt(int frame, double lat, double lon) {
    const int x = int(platform::Round((lon + 180) / 360 * 1920));
    const int y = int(platform::Round((90 - lat) / 360 * 1920));
    uint8_t r = 0, g = 0, b = 0;
    bin.getcolour24(frame, x, 959 - y, r, g, b);  // stored rows run bottom-up
    return b == 255 ? -1 : r + 256 * g + 65536 * b;
  }
  double lightAt(int frame, double lat, double lon) {
    double sum = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const int x = int((lon + 180) / 360 * 1920) + dx, y = int((90 - lat) / 360 * 1920) + dy;
        uint8_t r = 0, g = 0, b = 0;
        bin.getcolour24(frame, x, 959 - y, r, g, b);
        sum += r + g + b;
      }
    return sum / 49 / 3;
  }
};

TEST_F(Folder, PlacesLieInTheirCountriesAndZones) {
  struct Case {
    const char* id;
    double lat, lon;
    const char* country;
    const char* zone;
  } cases[] = {
      {"London", 51.5, -0.12, "United Kingdom", "GBR=GMT Standard Time"},
      {"Paris", 48.86, 2.35, "France", "FRA=Romance Standard Time"},
      {"New York", 40.71, -74.0, "USA", "USA=Eastern Standard Time"},
      {"Sydney", -33.87, 151.0, "Australia", "AUS1=AUS Eastern Standard Time"},
      {"Chicago", 41.88, -87.8, "USA", "USA3=Central Standard Time"},
      {"Moscow", 55.75, 37.62, "Russia", nullptr},
      {"Tokyo", 35.68, 139.7, "Japan", "JPN=Tokyo Standard Time"},
      {"Anchorage", 61.2, -149.9, "Alaska", "USA7=Alaskan Standard Time"},
      {"Honolulu", 21.35, -157.9, "Hawaii", "USA8=Hawaiian Standard Time"},
      {"Tenerife", 28.3, -16.6, "Canary Islands", "xCNI=GMT Standard Time"},
      {"Sao Miguel, Azores", 37.8, -25.5, "Azores", "xAZS=Azores Standard Time"},
      {"Corsica", 42.1, 9.1, "Corsica", "FRA=Romance Standard Time"},
      {"Sardinia", 40.1, 9.0, "Sardinia", "ITA=W. Europe Standard Time"},
      {"Crete", 35.2, 24.9, "Crete", nullptr},
      {"Shetland", 60.3, -1.3, "Shetland Isles", "GBR=GMT Standard Time"},
      {"Edmonton", 53.55, -113.5, "Canada", nullptr},
      {"Sao Paulo", -23.55, -46.6, "Brazil", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const int country = indexAt(13, c.lat, c.lon);
    ASSERT_GE(country, 0);
    ASSERT_LT(country, int(countriesConst.size()));
    EXPECT_EQ(countriesConst[size_t(country)], c.country);
    const int zone = indexAt(14, c.lat, c.lon);
    ASSERT_GE(zone, 0);
    ASSERT_FALSE(zoneTableRow(zone).empty());
    if (c.zone) {
      EXPECT_EQ(zoneTableRow(zone), c.zone);
    }
  }
  EXPECT_EQ(indexAt(14, 51.5, -0.12), 88);
  EXPECT_EQ(indexAt(14, 0, -160), -1) << "mid-Pacific is sea";
  EXPECT_EQ(indexAt(14, -30, -20), -1) << "the South Atlantic is sea";
}

TEST_F(Folder, JanuaryAndJulyDifferWhereSnowComesAndGoes) {
  // Snow lies on the Canadian and Russian plains in January, not in July.
  for (auto [lat, lon] : {std::pair{55.0, -100.0}, std::pair{57.0, 60.0}}) {
    SCOPED_TRACE(lon);
    EXPECT_GT(lightAt(0, lat, lon), lightAt(6, lat, lon) + 40);
  }
  // The Sahara barely changes.
  EXPECT_NEAR(lightAt(0, 23, 10), lightAt(6, 23, 10), 25);
}

TEST_F(Folder, BitmapsAreTwentyFourBitFiles) {
  for (const char* name : {"preview.bmp", "moon.bmp", "world 600.bmp"}) {
    SCOPED_TRACE(name);
    TrawBitmap24 rb;
    EXPECT_TRUE(rb.loadfromFile(dataDir() + name)) << rb.loadError();
  }
}

// The sky database as the sqlite3 shell reads it: the 88 constellations of the Western sky culture,
// each named once and bounded once, names in title case.
TEST_F(Folder, SkyHoldsTheEightyEightWesternConstellationsOnce) {
  if (std::system("command -v sqlite3 >/dev/null") != 0) GTEST_SKIP() << "sqlite3 missing";
  const std::string db = dataDir() + "sky.db";
  auto ask = [&](const std::string& sql) {
    int status = 0;
    std::string said = testenv::runCommand("sqlite3 '" + db + "' \"" + sql + "\"", &status);
    EXPECT_EQ(status, 0) << sql;
    while (!said.empty() && said.back() == '\n') said.pop_back();
    return said;
  };
  EXPECT_EQ(ask("SELECT count(*), count(DISTINCT name) FROM constellations WHERE name <> ''"), "88|88");
  EXPECT_EQ(ask("SELECT count(*) FROM \\`constellation boundaries\\`"), "88");
  EXPECT_EQ(ask("SELECT count(*) FROM constellations WHERE name IN ('Ursa Major', 'Canes Venatici', 'Serpens', "
                "'Coma Berenices', 'Piscis Austrinus', 'Andromeda')"),
            "6");
  EXPECT_EQ(ask("SELECT count(*) FROM constellations WHERE name GLOB '*[A-Z][A-Z]*' OR name GLOB '*''[A-Z]*'"), "0");
}

// The countries of the place tree, as the sqlite3 shell reads the table (the tree reads it in
// that order): by the names shown, not by their codes.
TEST_F(Folder, PlacesListTheCountriesInTheOrderOfTheirNames) {
  if (std::system("command -v sqlite3 >/dev/null") != 0) GTEST_SKIP() << "sqlite3 missing";
  int status = 0;
  const std::string rows =
      testenv::runCommand("sqlite3 -separator '|' '" + dataDir() + "places.db' 'SELECT code, name FROM places'", &status);
  ASSERT_EQ(status, 0);
  std::vector<std::string> countries;  // the first row of each run of one code
  std::string previous;
  size_t at = 0;
  while (at < rows.size()) {
    const size_t end = rows.find('\n', at), bar = rows.find('|', at);
    const std::string code = rows.substr(at, bar - at), name = rows.substr(bar + 1, end - bar - 1);
    if (code != previous) countries.push_back(name);
    previous = code;
    at = end == std::string::npos ? rows.size() : end + 1;
  }
  auto index = [&](const std::string& n) {
    const auto it = std::find(countries.begin(), countries.end(), n);
    EXPECT_NE(it, countries.end()) << n;
    return it - countries.begin();
  };
  const char* before[][2] = {{"Argentina", "United Arab Emirates"}, {"Uganda", "United Arab Emirates"},
                             {"United Arab Emirates", "United Kingdom"}, {"Georgia", "Germany"},
                             {"Germany", "Ghana"}, {"Albania", "Algeria"}, {"Algeria", "Andorra"}};
  for (const auto& b : before) EXPECT_LT(index(b[0]), index(b[1])) << b[0] << " before " << b[1];
}

// The places of the place tree and the zones the tree gives them, as the sqlite3 library reads them.
struct Tplace {
  std::string code, name;
  double lon = 0, lat = 0;
};
struct PlaceList {
  std::vector<Tplace> places;
  std::map<std::string, std::string> zoneOf;  // code -> Windows zone
  explicit PlaceList(const std::string& dir) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dir + "places.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT code, name, long, lat FROM places", -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW)
        places.push_back({text(st, 0), text(st, 1), sqlite3_column_double(st, 2), sqlite3_column_double(st, 3)});
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    db = nullptr;
    if (sqlite3_open_v2((dir + "zones.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT code, tz FROM timezones", -1, &st, nullptr);
      while (st && sqlite3_step(st) == SQLITE_ROW) zoneOf[text(st, 0)] = text(st, 1);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
  }
  static std::string text(sqlite3_stmt* st, int i) {
    const auto* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  // A place of that name in the country of that alpha-3 code (its codes are the code and the code
  // with digits after it).
  const Tplace* find(const std::string& name, const std::string& iso3) const {
    for (const auto& p : places)
      if (p.name == name && p.code.rfind(iso3, 0) == 0 &&
          p.code.find_first_not_of("0123456789", iso3.size()) == std::string::npos)
        return &p;
    return nullptr;
  }
};

// The renderer of the world map on the built folder, as the world-map page makes it for its hover
// panel, and the calendar its times are converted by.
struct HoverPanel : Folder {
  std::unique_ptr<TsunLite> map;
  void SetUp() override {
    Folder::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    createOs();
    createDateman();
    os->setconfig(testenv::tempDir() + "hover config/");
    testenv::writeFile("hover config/locations.ini", "[settings]\r\nshow locations=no\r\n\r\n");
    map = std::make_unique<TsunLite>(dataDir(), WithTimezones::Yes, 1920, 1.0);
  }
  void TearDown() override {
    map.reset();
    freeOs();
  }
  // The zone the panel shows with the pointer on a point: its pixel of the map, or the pixel its
  // position rounds to.
  std::string zoneAt(double lat, double lon, bool rounded = false) {
    const double x = (lon + 180) / 360 * 1920, y = (90 - lat) / 360 * 1920;
    std::string country, zone;
    map->timeZone(int(rounded ? platform::Round(x) : std::floor(x)) % 1920,
                  std::min(959, int(rounded ? platform::Round(y) : std::floor(y))), country, zone);
    return zone;
  }
  // Minutes east of UTC by a Windows zone at a moment, as the panel and a place convert.
  static int offsetOf(const std::string& zone, platform::TDateTime gmt) {
    return int(platform::Round((dateman->localtimeFromName(zone, gmt) - gmt) * 1440));
  }
};

// Pointing at any town of the place tree shows the zone a place made of that town gets. A map
// pixel is 20 km across: where towns of two zones share one (border twins such as Cúcuta and San
// Antonio del Táchira, Israel and the West Bank) it can show only one of them; those are few.
TEST_F(HoverPanel, EveryTownOfThePlaceTreeShowsTheZoneItsPlaceGets) {
  const PlaceList list(dataDir());
  ASSERT_GT(list.places.size(), 20000u);
  // The pixels of a town: the one it lies in and the one its position rounds to; a town claims
  // those and the two between them.
  auto pixels = [](const Tplace& p, bool between) {
    const double x = (p.lon + 180) / 360 * 1920, y = (90 - p.lat) / 360 * 1920;
    const int x0 = int(std::floor(x)) % 1920, x1 = int(std::floor(x + 0.5)) % 1920;
    const int y0 = std::min(959, int(std::floor(y))), y1 = std::min(959, int(std::floor(y + 0.5)));
    std::vector<std::pair<int, int>> out{{x0, y0}, {x1, y1}};
    if (between) out.insert(out.end(), {{x0, y1}, {x1, y0}});
    return out;
  };
  std::map<std::pair<int, int>, std::set<std::string>> zonesOfPixel;
  for (const auto& p : list.places)
    for (const auto& px : pixels(p, true)) zonesOfPixel[px].insert(list.zoneOf.at(p.code));
  int wrong = 0, shared = 0;
  for (const auto& p : list.places) {
    const std::string& want = list.zoneOf.at(p.code);
    bool sharedHere = false;
    for (const auto& [x, y] : pixels(p, false)) {
      std::string country, shown;
      map->timeZone(x, y, country, shown);
      if (shown == want) continue;
      if (zonesOfPixel[{x, y}].size() > 1) {
        sharedHere = true;
        continue;
      }
      if (++wrong <= 20)
        ADD_FAILURE() << p.name << " (" << p.code << ", " << p.lat << ", " << p.lon << ") at pixel " << x << ", " << y
                      << ": the panel shows \"" << shown << "\", the place gets \"" << want << "\"";
    }
    shared += sharedHere;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(shared, int(list.places.size() / 100)) << "towns sharing a pixel with a town of another zone";
}

// The places the users found wrong, and the towns of zones split off since the town list.
TEST_F(HoverPanel, PlacesWhoseTownsHaveAnotherZoneThanTheirCountry) {
  struct Case {
    const char *name, *iso3, *zone;
  } cases[] = {
      {"Yuzhno-Sakhalinsk", "RUS", "Sakhalin Standard Time"}, {"Omsk", "RUS", "Omsk Standard Time"},
      {"Whitehorse", "CAN", "Yukon Standard Time"},          {"Cancún", "MEX", "Eastern Standard Time (Mexico)"},
      {"Hermosillo", "MEX", "US Mountain Standard Time"},     {"Khovd", "MNG", "W. Mongolia Standard Time"},
      {"Arawa", "PNG", "Bougainville Standard Time"},         {"Astrakhan’", "RUS", "Astrakhan Standard Time"},
      {"Saratov", "RUS", "Saratov Standard Time"},            {"Ulyanovsk", "RUS", "Astrakhan Standard Time"},
      {"Barnaul", "RUS", "Altai Standard Time"},              {"Gorno-Altaysk", "RUS", "Altai Standard Time"},
      {"Tomsk", "RUS", "Tomsk Standard Time"},                {"Chita", "RUS", "Transbaikal Standard Time"},
      {"Anadyr", "RUS", "Russia Time Zone 11"},               {"Thule", "GRL", "Atlantic Standard Time"},
      {"Goose Bay", "CAN", "Atlantic Standard Time"},         {"Punta Arenas", "CHL", "Magallanes Standard Time"},
  };
  const PlaceList list(dataDir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tplace* p = list.find(c.name, c.iso3);
    ASSERT_NE(p, nullptr) << "not in the place tree";
    EXPECT_EQ(list.zoneOf.at(p->code), c.zone) << "the place tree";
    EXPECT_EQ(zoneAt(p->lat, p->lon), c.zone) << "the hover panel";
  }
}

// Towns of countries whose zones changed since the town list (2012), through the place tree and
// the hover panel, against python3's zoneinfo over the system tzdata, in January and July.
TEST_F(HoverPanel, TownsGiveTodaysOffsetsAsZoneinfoDoes) {
  struct Case {
    const char *name, *iso3, *iana;
  } cases[] = {
      {"Kaliningrad", "RUS", "Europe/Kaliningrad"}, {"Moscow", "RUS", "Europe/Moscow"},
      {"Volgograd", "RUS", "Europe/Volgograd"},     {"Astrakhan’", "RUS", "Europe/Astrakhan"},
      {"Saratov", "RUS", "Europe/Saratov"},         {"Ulyanovsk", "RUS", "Europe/Ulyanovsk"},
      {"Kirov", "RUS", "Europe/Kirov"},             {"Samara", "RUS", "Europe/Samara"},
      {"Yekaterinburg", "RUS", "Asia/Yekaterinburg"}, {"Omsk", "RUS", "Asia/Omsk"},
      {"Novosibirsk", "RUS", "Asia/Novosibirsk"},   {"Barnaul", "RUS", "Asia/Barnaul"},
      {"Tomsk", "RUS", "Asia/Tomsk"},               {"Novokuznetsk", "RUS", "Asia/Novokuznetsk"},
      {"Krasnoyarsk", "RUS", "Asia/Krasnoyarsk"},   {"Irkutsk", "RUS", "Asia/Irkutsk"},
      {"Chita", "RUS", "Asia/Chita"},               {"Yakutsk", "RUS", "Asia/Yakutsk"},
      {"Vladivostok", "RUS", "Asia/Vladivostok"},   {"Yuzhno-Sakhalinsk", "RUS", "Asia/Sakhalin"},
      {"Magadan", "RUS", "Asia/Magadan"},           {"Petropavlovsk-Kamchatsky", "RUS", "Asia/Kamchatka"},
      {"Anadyr", "RUS", "Asia/Anadyr"},
      {"Almaty", "KAZ", "Asia/Almaty"},             {"Oral", "KAZ", "Asia/Oral"},
      {"Aqtöbe", "KAZ", "Asia/Aqtobe"},             {"Kostanay", "KAZ", "Asia/Qostanay"},
      {"Kyzylorda", "KAZ", "Asia/Qyzylorda"},       {"Atyrau", "KAZ", "Asia/Atyrau"},
      {"Mexico City", "MEX", "America/Mexico_City"}, {"Cancún", "MEX", "America/Cancun"},
      {"Hermosillo", "MEX", "America/Hermosillo"},  {"Culiacán", "MEX", "America/Mazatlan"},
      {"Tijuana", "MEX", "America/Tijuana"},        {"Chihuahua", "MEX", "America/Chihuahua"},
      {"Ciudad Juárez", "MEX", "America/Ciudad_Juarez"}, {"Ojinaga", "MEX", "America/Ojinaga"},
      {"Heroica Matamoros", "MEX", "America/Matamoros"},    {"Monterrey", "MEX", "America/Monterrey"},
      {"Santiago", "CHL", "America/Santiago"},      {"Punta Arenas", "CHL", "America/Punta_Arenas"},
      {"Coihaique", "CHL", "America/Coyhaique"},
      {"Cairo", "EGY", "Africa/Cairo"},             {"Juba", "SSD", "Africa/Juba"},
      {"Khartoum", "SDN", "Africa/Khartoum"},
      {"Nuuk", "GRL", "America/Nuuk"},              {"Thule", "GRL", "America/Thule"},
      {"Whitehorse", "CAN", "America/Whitehorse"},  {"Fort St. John", "CAN", "America/Dawson_Creek"},
      {"Bishkek", "KGZ", "Asia/Bishkek"},           {"Khovd", "MNG", "Asia/Hovd"},
      {"Arawa", "PNG", "Pacific/Bougainville"},     {"Pyongyang", "PRK", "Asia/Pyongyang"},
      {"Caracas", "VEN", "America/Caracas"},        {"İstanbul", "TUR", "Europe/Istanbul"},
      {"Tehrān", "IRN", "Asia/Tehran"},             {"Amman", "JOR", "Asia/Amman"},
      {"Damascus", "SYR", "Asia/Damascus"},         {"Apia", "WSM", "Pacific/Apia"},
  };
  const PlaceList list(dataDir());
  const platform::TDateTime now = platform::nowUTC();
  const platform::TDateTime moments[] = {now, now + 182};
  // zoneinfo's offsets, all in one run: "zone unix-seconds" per line in, minutes per line out.
  std::string ask;
  for (const auto& c : cases)
    for (const auto m : moments) ask += std::string(c.iana) + " " + std::to_string((long long)platform::toUnixSeconds(m)) + "\n";
  const std::string in = testenv::writeFile("zoneinfo asks.txt", ask);
  int status = 0;
  const std::string said = testenv::runCommand(
      "/usr/bin/python3 -c 'import sys,zoneinfo,datetime\n"
      "for l in open(sys.argv[1]):\n"
      " z,t=l.split()\n"
      " print(int(datetime.datetime.fromtimestamp(int(t),datetime.timezone.utc).astimezone(zoneinfo.ZoneInfo(z)).utcoffset().total_seconds()//60))' '" +
          in + "'",
      &status);
  ASSERT_EQ(status, 0) << said;
  std::istringstream answers(said);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.iana);
    const Tplace* p = list.find(c.name, c.iso3);
    EXPECT_NE(p, nullptr) << "not in the place tree";
    for (const auto m : moments) {
      int zoneinfo = 0;
      answers >> zoneinfo;
      if (!p) continue;
      EXPECT_EQ(offsetOf(list.zoneOf.at(p->code), m), zoneinfo) << "the place tree's " << list.zoneOf.at(p->code);
      const std::string shown = zoneAt(p->lat, p->lon);
      EXPECT_EQ(offsetOf(shown, m), zoneinfo) << "the hover panel's " << shown;
    }
  }
}

}  // namespace
