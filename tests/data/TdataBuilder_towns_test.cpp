// The towns' zones: the newer list's zone of the same town, the zones tzdata split off since (a
// region taking its new zone, or the zone's own place where no town lies), and a Windows zone whose
// conversions keep each zone's offsets. Offsets are checked against python3's zoneinfo.
#include "data/TdataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <utility>

#include "platform/datetime.h"
#include "platform/timezones.h"
#include "tests/support/testenv.h"

namespace {
using kdata::Ttown;

Ttown town(const char* iso2, const char* name, const char* admin1, double lat, double lon, const char* iana) {
  return Ttown{iso2, name, admin1, lat, lon, 20000, iana, ""};
}

const Ttown* find(const std::vector<Ttown>& towns, const std::string& name) {
  for (const auto& t : towns)
    if (t.name == name) return &t;
  return nullptr;
}

platform::TDateTime at(int y, int m, int d) {
  platform::TDateTime t = 0;
  platform::tryEncodeDate(y, m, d, t);
  return t;
}

// The UTC offsets (minutes) of zones at UTC moments, as python3's zoneinfo gives them, in one run.
std::vector<int> pythonOffsets(const std::vector<std::pair<std::string, platform::TDateTime>>& asks) {
  std::string args;
  for (const auto& [iana, utc] : asks)
    args += " " + iana + " " + std::to_string(static_cast<long long>(platform::toUnixSeconds(utc)));
  int status = 0;
  const std::string said = testenv::runCommand(
      "/usr/bin/python3 -c 'import sys,zoneinfo,datetime as d\n"
      "a=sys.argv[1:]\n"
      "for z,t in zip(a[::2],a[1::2]):\n"
      " print(int(d.datetime.fromtimestamp(int(t),d.timezone.utc).astimezone(zoneinfo.ZoneInfo(z)).utcoffset().total_seconds()//60))'" +
          args,
      &status);
  EXPECT_EQ(status, 0) << said;
  std::vector<int> out;
  std::istringstream in(said);
  for (int m = 0; in >> m;) out.push_back(m);
  EXPECT_EQ(out.size(), asks.size()) << said;
  out.resize(asks.size());
  return out;
}
}  // namespace

TEST(TdataBuilderTowns, ZoneTabLinesGiveCountryPlaceAndZone) {
  const auto rows = kdata::parseZoneTab(
      "# comment\n"
      "RU\t+4621+04803\tEurope/Astrakhan\tMSK+01 - Astrakhan\n"
      "AQ\t-690022+0393524\tAntarctica/Syowa\tSyowa\r\n"
      "GL\t+7634-06847\tAmerica/Thule\n"
      "XX\tnorth\tBad/Place\n"
      "\n");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].iso2, "RU");
  EXPECT_EQ(rows[0].iana, "Europe/Astrakhan");
  EXPECT_NEAR(rows[0].lat, 46 + 21 / 60.0, 1e-9);
  EXPECT_NEAR(rows[0].lon, 48 + 3 / 60.0, 1e-9);
  EXPECT_NEAR(rows[1].lat, -(69 + 0 / 60.0 + 22 / 3600.0), 1e-9);
  EXPECT_NEAR(rows[1].lon, 39 + 35 / 60.0 + 24 / 3600.0, 1e-9);
  EXPECT_EQ(rows[1].iana, "Antarctica/Syowa");
  EXPECT_NEAR(rows[2].lon, -(68 + 47 / 60.0), 1e-9);
}

TEST(TdataBuilderTowns, EachTownTakesTheNewerListsZoneOfTheSameTown) {
  std::vector<Ttown> towns = {
      town("RU", "Astrakhan", "07", 46.3497, 48.0408, "Europe/Volgograd"),
      town("RU", "Akhtubinsk", "07", 48.2785, 46.1722, "Europe/Volgograd"),   // spelt alike, 3 km off
      town("RU", "Kharabali", "07", 47.4089, 47.2525, "Europe/Volgograd"),    // not in the newer list
      town("RU", "Volgograd", "84", 48.7194, 44.5018, "Europe/Volgograd"),
      town("RU", "Kamyshin", "84", 50.0983, 45.4161, "Europe/Volgograd"),     // not in the newer list
      town("CN", "Zhanjiang", "30", 21.2814, 110.3428, "Asia/Urumqi"),        // the old list's slip
      town("AU", "Wagga Wagga", "02", -35.1082, 147.3598, "Australia/Sydney"),  // not in the newer list
      town("FR", "Paris", "11", 48.8534, 2.3488, "Europe/Paris"),              // no newer towns there
  };
  const std::vector<Ttown> newer = {
      town("RU", "Astrakhan", "", 46.3497, 48.0408, "Europe/Astrakhan"),
      town("RU", "Akhtubinsk", "", 48.27955, 46.17217, "Europe/Astrakhan"),
      town("RU", "Volgograd", "", 48.7194, 44.5018, "Europe/Volgograd"),
      town("CN", "Zhanjiang", "", 21.2100, 110.3800, "Asia/Shanghai"),   // same name, 9 km off
      town("AU", "Wodonga", "", -36.1218, 146.8881, "Australia/Melbourne"),
  };
  kdata::takeNewerZones(towns, newer);
  struct Case {
    const char* name;
    const char* zone;
  } cases[] = {
      {"Astrakhan", "Europe/Astrakhan"},
      {"Akhtubinsk", "Europe/Astrakhan"},
      {"Kharabali", "Europe/Astrakhan"},  // its nearest newer town moved as Astrakhan did
      {"Volgograd", "Europe/Volgograd"},
      {"Kamyshin", "Europe/Volgograd"},   // its nearest newer town is Volgograd's, which kept its zone
      {"Zhanjiang", "Asia/Shanghai"},
      {"Wagga Wagga", "Australia/Sydney"},  // across a border from its nearest newer town: no such move
      {"Paris", "Europe/Paris"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ttown* t = find(towns, c.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->iana, c.zone);
  }
}

TEST(TdataBuilderTowns, ZonesSplitOffSinceTakeTheirRegionOrStandAtTheirOwnPlace) {
  const std::string zoneTab =
      "CL\t-3327-07040\tAmerica/Santiago\tmost of Chile\n"
      "CL\t-5309-07055\tAmerica/Punta_Arenas\tRegion of Magallanes\n"
      "CL\t-4534-07204\tAmerica/Coyhaique\tAysen Region\n"
      "MX\t+2838-10605\tAmerica/Chihuahua\tChihuahua (most areas)\n"
      "MX\t+3144-10629\tAmerica/Ciudad_Juarez\tChihuahua (US border - west)\n"
      "MX\t+2934-10425\tAmerica/Ojinaga\tChihuahua (US border - east)\n"
      "GL\t+6411-05144\tAmerica/Nuuk\tmost of Greenland\n"
      "GL\t+7634-06847\tAmerica/Thule\tThule/Pituffik\n"
      "DE\t+5230+01322\tEurope/Berlin\tmost of Germany\n"
      "DE\t+4742+00841\tEurope/Busingen\tBusingen\n"
      "NO\t+5955+01045\tEurope/Oslo\n";
  std::vector<Ttown> towns = {
      town("CL", "Santiago", "12", -33.4569, -70.6483, "America/Santiago"),
      town("CL", "Coyhaique", "02", -45.5752, -72.0662, "America/Santiago"),
      town("CL", "Puerto Aysen", "02", -45.4027, -72.6920, "America/Santiago"),
      town("CL", "Puerto Montt", "10", -41.4717, -72.9369, "America/Santiago"),
      town("MX", "Chihuahua", "06", 28.6353, -106.0889, "America/Chihuahua"),
      town("MX", "Ciudad Juarez", "06", 31.7202, -106.4608, "America/Ojinaga"),
      town("MX", "Ojinaga", "06", 29.5646, -104.4165, "America/Ojinaga"),
      town("GL", "Nuuk", "03", 64.1835, -51.7216, "America/Nuuk"),
      town("DE", "Berlin", "16", 52.5244, 13.4105, "Europe/Berlin"),
      town("DE", "Singen", "01", 47.7595, 8.8403, "Europe/Berlin"),  // Busingen keeps its clocks
  };
  const int added = kdata::addSplitZones(towns, kdata::parseZoneTab(zoneTab), {"CL", "MX", "GL", "DE"}, at(2026, 1, 15));
  struct Case {
    const char* name;
    const char* zone;
  } cases[] = {
      {"Santiago", "America/Santiago"},
      {"Coyhaique", "America/Coyhaique"},
      {"Puerto Aysen", "America/Coyhaique"},  // the whole region: Santiago lies outside it
      {"Puerto Montt", "America/Santiago"},   // nearer Coyhaique than Santiago, but of another region
      {"Ciudad Juarez", "America/Ciudad_Juarez"},
      {"Ojinaga", "America/Ojinaga"},  // the old zone's own town, in the same region: the nearer place
      {"Chihuahua", "America/Chihuahua"},
      {"Singen", "Europe/Berlin"},
      {"Punta Arenas", "America/Punta_Arenas"},  // no town within 25 km: its own place
      {"Thule", "America/Thule"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ttown* t = find(towns, c.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->iana, c.zone);
  }
  EXPECT_EQ(added, 2) << "Punta Arenas and Thule; Busingen keeps Berlin's offsets, Norway is not asked for";
  const Ttown* thule = find(towns, "Thule");
  EXPECT_EQ(thule->iso2, "GL");
  EXPECT_NEAR(thule->lat, 76 + 34 / 60.0, 1e-9);
  EXPECT_EQ(find(towns, "Busingen"), nullptr);
  EXPECT_EQ(find(towns, "Oslo"), nullptr);
}

// Whatever ICU's age, each town's Windows zone converts by a zone with the town's offsets: ICU's
// own where it does, else one of the country's zones that does.
TEST(TdataBuilderTowns, EachTownGetsAWindowsZoneThatKeepsItsOffsets) {
  const platform::TDateTime from = at(2026, 1, 15);
  const std::string zoneTab =
      "GB\t+513030-0000731\tEurope/London\n"
      "MX\t+2313-10625\tAmerica/Mazatlan\tBaja California Sur, Nayarit (most areas), Sinaloa\n"
      "MX\t+2904-11058\tAmerica/Hermosillo\tSonora\n"
      "MX\t+3144-10629\tAmerica/Ciudad_Juarez\n"
      "KG\t+4254+07436\tAsia/Bishkek\n"
      "KZ\t+4315+07657\tAsia/Almaty\n"
      "RU\t+4658+14242\tAsia/Sakhalin\n"
      "CL\t-4534-07204\tAmerica/Coyhaique\n"
      "CL\t-5309-07055\tAmerica/Punta_Arenas\n";
  std::vector<Ttown> towns = {
      town("GB", "London", "", 51.5, -0.12, "Europe/London"),
      town("MX", "Culiacan", "", 24.8, -107.39, "America/Mazatlan"),
      town("MX", "Ciudad Juarez", "", 31.72, -106.46, "America/Ciudad_Juarez"),
      town("KG", "Bishkek", "", 42.87, 74.59, "Asia/Bishkek"),
      town("KZ", "Almaty", "", 43.25, 76.92, "Asia/Almaty"),
      town("RU", "Yuzhno-Sakhalinsk", "", 46.95, 142.74, "Asia/Sakhalin"),
      town("CL", "Coyhaique", "", -45.58, -72.07, "America/Coyhaique"),
      town("XX", "Nowhere", "", 0, 0, "Mars/Olympus_Mons"),
  };
  kdata::giveWindowsZones(towns, kdata::parseZoneTab(zoneTab), from);
  EXPECT_EQ(find(towns, "Nowhere"), nullptr) << "a zone no Windows zone keeps gives no place";
  EXPECT_EQ(find(towns, "London")->zone, "GMT Standard Time");
  EXPECT_EQ(find(towns, "Yuzhno-Sakhalinsk")->zone, "Sakhalin Standard Time");
  const platform::TDateTime moments[] = {from, at(2026, 7, 15)};  // winter and summer
  std::vector<std::pair<std::string, platform::TDateTime>> asks;
  for (const auto& t : towns)
    for (const auto m : moments) asks.emplace_back(t.iana, m);
  const std::vector<int> zoneinfo = pythonOffsets(asks);
  size_t ask = 0;
  for (const auto& t : towns) {
    SCOPED_TRACE(t.name + " " + t.iana + " as " + t.zone);
    const auto ids = platform::ianaZonesOfWindowsZone(t.zone);
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE(platform::ianaZonesAgree(ids.front(), t.iana, from, from + 366));
    const std::string icu = platform::windowsZoneOfIana(t.iana);
    const auto icuIds = platform::ianaZonesOfWindowsZone(icu);
    if (!icuIds.empty() && platform::ianaZonesAgree(icuIds.front(), t.iana, from, from + 366)) {
      EXPECT_EQ(t.zone, icu) << "ICU's own zone where it keeps the offsets";
    }
    // The offsets of the zone it converts by, as zoneinfo gives the town's.
    for (const auto m : moments) EXPECT_EQ(platform::ianaOffsetMinutes(ids.front(), m).value_or(-9999), zoneinfo[ask++]);
  }
  // Troll's clock (+00 in the northern winter, +02 in the summer, changing when Europe's do) is no
  // Windows zone's: it takes one that keeps today's offset until its next change, where it was left
  // out and its stretch of Antarctica showed a neighbour station's, 3 hours off.
  for (const platform::TDateTime when : {from, at(2026, 7, 15)}) {
    SCOPED_TRACE(when);
    std::vector<Ttown> troll = {town("AQ", "Troll", "", -72.01, 2.54, "Antarctica/Troll")};
    kdata::giveWindowsZones(troll, kdata::parseZoneTab("AQ\t-720041+0023206\tAntarctica/Troll\n"), when);
    ASSERT_EQ(troll.size(), 1u) << "left out";
    const auto ids = platform::ianaZonesOfWindowsZone(troll[0].zone);
    ASSERT_FALSE(ids.empty());
    const platform::TDateTime nextChange = when < at(2026, 3, 29) ? at(2026, 3, 29) : at(2026, 10, 25);
    EXPECT_TRUE(platform::ianaZonesAgree(ids.front(), "Antarctica/Troll", when, nextChange)) << troll[0].zone;
  }
  // Coyhaique's clock is Magallanes': one of Chile's own Windows zones before any other's.
  const auto coyhaique = platform::ianaZonesOfWindowsZone(find(towns, "Coyhaique")->zone);
  EXPECT_TRUE(std::find(coyhaique.begin(), coyhaique.end(), "America/Punta_Arenas") != coyhaique.end() ||
              std::find(coyhaique.begin(), coyhaique.end(), "America/Coyhaique") != coyhaique.end())
      << find(towns, "Coyhaique")->zone;
}
