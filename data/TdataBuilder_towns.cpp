// TdataBuilder: the towns of the place list and of the zone index, each with today's zone. The
// towns are the GeoNames list of libtimezonemap-data (2012); their zones come from the newer
// GeoNames list compiled into libgeonames (2022), then from the system tzdata's zone.tab for zones
// split off since, and each zone's Windows name is one whose conversions keep the zone's offsets.
// Distances are in km on a sphere of 6371 km, by the equirectangular formula (towns lie close).
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

#include "data/TdataBuilder.h"
#include "platform/datetime.h"
#include "platform/library_calls.h"
#include "platform/timezones.h"

namespace fs = std::filesystem;

namespace kdata {
namespace {
constexpr const char* kCities = "usr/share/libtimezonemap/ui/cities15000.txt";
constexpr const char* kCountries = "usr/share/libtimezonemap/ui/countryInfo.txt";
constexpr const char* kNewerTownsLibrary = "libgeonames.so.0";
// A town of the newer list within this distance and of the same name is the same town; one of
// another name is taken as the same town only much closer (lists of other years place and spell
// towns a little differently).
constexpr double kSameNameKm = 25, kSameTownKm = 5;
// A zone of zone.tab whose principal place lies this close to a town is that town's zone.
constexpr double kZonePlaceKm = 25;
constexpr double kEarthKm = 6371.0;
// Zones are compared over the coming year: each zone's changes of the year and its offsets now.
constexpr double kAgreeDays = 366;

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (!out.empty() && !out.back().empty() && out.back().back() == '\r') out.back().pop_back();
  return out;
}

// zone.tab's "+DDMM[SS]" / "+DDDMM[SS]" in degrees; false for a malformed one.
bool parseIsoAngle(const std::string& s, int degreeDigits, double& out) {
  const size_t n = s.size();
  if ((n != size_t(1 + degreeDigits + 2) && n != size_t(1 + degreeDigits + 4)) || (s[0] != '+' && s[0] != '-')) return false;
  for (size_t i = 1; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  const double deg = std::stoi(s.substr(1, size_t(degreeDigits)));
  const double min = std::stoi(s.substr(1 + size_t(degreeDigits), 2));
  const double sec = n > size_t(1 + degreeDigits + 2) ? std::stoi(s.substr(3 + size_t(degreeDigits), 2)) : 0;
  out = (s[0] == '-' ? -1 : 1) * (deg + min / 60 + sec / 3600);
  return true;
}

// "America/Port_of_Spain" -> "Port of Spain": a zone ICU has no city name for.
std::string cityOfZoneId(const std::string& iana) {
  std::string city = iana.substr(iana.find_last_of('/') + 1);
  std::replace(city.begin(), city.end(), '_', ' ');
  return city;
}

// How long, in days from `from`, two zones keep the same offsets (to an hour): 0 where they differ
// at `from`, kAgreeDays where they agree throughout.
double daysAgreeing(const std::string& a, const std::string& b, platform::TDateTime from) {
  if (!platform::ianaZonesAgree(a, b, from, from + 1.0 / 24)) return 0;
  double lo = 1.0 / 24, hi = kAgreeDays;
  if (platform::ianaZonesAgree(a, b, from, from + hi)) return hi;
  while (hi - lo > 1.0 / 24) {
    const double mid = (lo + hi) / 2;
    (platform::ianaZonesAgree(a, b, from, from + mid) ? lo : hi) = mid;
  }
  return lo;
}

// A zone whose clock no Windows zone keeps through the year (Antarctica's Troll: +00 and +02):
// the one that keeps today's offset longest, ICU's first among equals; empty where none keeps it
// today.
std::string longestKeeping(const std::string& iana, const std::string& icu, const std::vector<std::string>& keys,
                           const std::map<std::string, std::string>& referenceOf, platform::TDateTime from) {
  std::string best;
  double bestDays = 0;
  auto consider = [&](const std::string& k) {
    const auto r = referenceOf.find(k);
    if (r == referenceOf.end()) return;
    if (const double days = daysAgreeing(r->second, iana, from); days > bestDays) bestDays = days, best = k;
  };
  if (!icu.empty()) consider(icu);
  for (const auto& k : keys) consider(k);
  return best;
}
}  // namespace

bool sameOffsetsForAYear(const std::string& a, const std::string& b, platform::TDateTime from) {
  return a == b || platform::ianaZonesAgree(a, b, from, from + kAgreeDays);
}

double townDistanceKm(double lat1, double lon1, double lat2, double lon2) {
  double dlon = std::fabs(lon1 - lon2);
  if (dlon > 180) dlon = 360 - dlon;
  const double x = dlon * std::cos((lat1 + lat2) / 2 * M_PI / 180), y = lat1 - lat2;
  return std::sqrt(x * x + y * y) * M_PI / 180 * kEarthKm;
}

std::vector<TzoneTabRow> parseZoneTab(const std::string& text) {
  std::vector<TzoneTabRow> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = splitTabs(line);
    if (f.size() < 3 || f[0].size() != 2 || f[2].empty()) continue;
    // The coordinates: latitude and longitude run together, the longitude from its sign on.
    const size_t split = f[1].find_first_of("+-", 1);
    if (split == std::string::npos) continue;
    TzoneTabRow r{f[0], 0, 0, f[2]};
    if (!parseIsoAngle(f[1].substr(0, split), 2, r.lat) || !parseIsoAngle(f[1].substr(split), 3, r.lon)) continue;
    out.push_back(std::move(r));
  }
  return out;
}

void takeNewerZones(std::vector<Ttown>& towns, const std::vector<Ttown>& newer) {
  std::map<std::string, std::vector<const Ttown*>> byCountry;
  for (const auto& t : newer) byCountry[t.iso2].push_back(&t);
  std::set<std::tuple<std::string, std::string, std::string>> moves;  // country, zone then, zone now
  std::vector<std::pair<Ttown*, const Ttown*>> unmatched;              // with the nearest newer town
  for (auto& t : towns) {
    const auto c = byCountry.find(t.iso2);
    if (c == byCountry.end()) continue;
    const Ttown* nearest = nullptr;
    const Ttown* named = nullptr;
    double dNearest = 1e300, dNamed = 1e300;
    for (const Ttown* n : c->second) {
      const double d = townDistanceKm(t.lat, t.lon, n->lat, n->lon);
      if (d < dNearest) dNearest = d, nearest = n;
      if (n->name == t.name && d < dNamed) dNamed = d, named = n;
    }
    const Ttown* same = named && dNamed <= kSameNameKm ? named : dNearest <= kSameTownKm ? nearest : nullptr;
    if (!same) {
      unmatched.emplace_back(&t, nearest);
      continue;
    }
    if (same->iana != t.iana) moves.emplace(t.iso2, t.iana, same->iana);
    t.iana = same->iana;
  }
  // A town the newer list lacks moves only as towns of its country with its zone moved: near a
  // border its nearest newer town may lie across it.
  for (auto& [t, nearest] : unmatched)
    if (nearest && nearest->iana != t->iana && moves.count({t->iso2, t->iana, nearest->iana})) t->iana = nearest->iana;
}

int addSplitZones(std::vector<Ttown>& towns, const std::vector<TzoneTabRow>& zoneTab,
                  const std::set<std::string>& countries, platform::TDateTime from) {
  std::map<std::string, const TzoneTabRow*> placeOf;  // a zone's principal place
  for (const auto& r : zoneTab) placeOf.emplace(r.iana, &r);
  int added = 0;
  for (const auto& r : zoneTab) {
    if (!countries.count(r.iso2)) continue;
    std::vector<size_t> own;  // the towns of the zone's country
    bool carried = false;
    for (size_t i = 0; i < towns.size(); ++i)
      if (towns[i].iso2 == r.iso2) {
        own.push_back(i);
        carried = carried || towns[i].iana == r.iana;
      }
    if (carried) continue;
    auto nearestTo = [&](double lat, double lon, double& km) -> Ttown* {
      Ttown* best = nullptr;
      km = 1e300;
      for (size_t i : own)
        if (const double d = townDistanceKm(lat, lon, towns[i].lat, towns[i].lon); d < km) km = d, best = &towns[i];
      return best;
    };
    double km = 0;
    Ttown* at = nearestTo(r.lat, r.lon, km);
    if (at && km <= kZonePlaceKm) {
      // The zone's own town lies in the list under the zone it split from: the towns of its region
      // that had that zone take it, all of them unless the old zone's own town is of that region too,
      // in which case the region's towns go with the nearer of the two places.
      if (sameOffsetsForAYear(r.iana, at->iana, from)) continue;
      const std::string old = at->iana, region = at->admin1;
      const TzoneTabRow* oldPlace = placeOf.count(old) ? placeOf[old] : nullptr;
      bool shared = false;
      if (oldPlace && !region.empty()) {
        double oldKm = 0;
        const Ttown* oldTown = nearestTo(oldPlace->lat, oldPlace->lon, oldKm);
        shared = oldTown && oldKm <= kZonePlaceKm && oldTown->admin1 == region;
      }
      for (size_t i : own) {
        Ttown& t = towns[i];
        if (t.iana != old || (region.empty() ? &t != at : t.admin1 != region)) continue;
        if (shared && townDistanceKm(t.lat, t.lon, r.lat, r.lon) >= townDistanceKm(t.lat, t.lon, oldPlace->lat, oldPlace->lon))
          continue;
        t.iana = r.iana;
      }
      continue;
    }
    // No town there (Thule, Labrador, Chukotka): the zone's own place stands for it.
    std::string name = platform::exemplarCityOfIana(r.iana);
    if (name.empty()) name = cityOfZoneId(r.iana);
    towns.push_back(Ttown{r.iso2, name, "", r.lat, r.lon, 0, r.iana, ""});
    ++added;
  }
  return added;
}

void giveWindowsZones(std::vector<Ttown>& towns, const std::vector<TzoneTabRow>& zoneTab, platform::TDateTime from) {
  std::map<std::string, std::set<std::string>> zonesOf;  // country -> its zone.tab zones
  for (const auto& r : zoneTab) zonesOf[r.iso2].insert(r.iana);
  const std::vector<std::string> keys = platform::windowsZoneKeys();
  std::map<std::string, std::string> referenceOf;
  for (const auto& k : keys) {
    const auto ids = platform::ianaZonesOfWindowsZone(k);
    if (!ids.empty()) referenceOf[k] = ids.front();
  }
  std::map<std::pair<std::string, std::string>, std::string> chosen;  // (zone, country) -> Windows
  for (auto& t : towns) {
    auto it = chosen.find({t.iana, t.iso2});
    if (it == chosen.end()) {
      // ICU's Windows zone when the zone its conversions follow keeps this one's offsets (its table
      // may be older than the tzdata); else one that does, of this country's zones where one is.
      std::string pick = platform::windowsZoneOfIana(t.iana);
      const auto ref = referenceOf.find(pick);
      if (pick.empty() || ref == referenceOf.end() || !sameOffsetsForAYear(ref->second, t.iana, from)) {
        std::string any, ofCountry;
        for (const auto& k : keys) {
          const auto r = referenceOf.find(k);
          if (r == referenceOf.end() || !sameOffsetsForAYear(r->second, t.iana, from)) continue;
          if (any.empty()) any = k;
          const auto& own = zonesOf[t.iso2];
          for (const auto& id : platform::ianaZonesOfWindowsZone(k))
            if (own.count(id)) {
              ofCountry = k;
              break;
            }
          if (!ofCountry.empty()) break;
        }
        if (!ofCountry.empty()) pick = ofCountry;
        else if (!any.empty()) pick = any;
        else if (std::string k = longestKeeping(t.iana, pick, keys, referenceOf, from); !k.empty()) pick = k;
      }
      it = chosen.emplace(std::pair{t.iana, t.iso2}, pick).first;
    }
    t.zone = it->second;
  }
  // A zone Windows has nothing for gives no code: such towns are left out.
  towns.erase(std::remove_if(towns.begin(), towns.end(), [](const Ttown& t) { return t.zone.empty(); }), towns.end());
}

bool readNewerTowns(const std::string& library, std::vector<Ttown>& out, std::string& error) {
  using Tcity = void;
  struct {
    int (*count)() = nullptr;
    Tcity* (*city)(int) = nullptr;
    void (*free)(Tcity*) = nullptr;
    const char* (*name)(Tcity*) = nullptr;
    const char* (*country)(Tcity*) = nullptr;
    const char* (*zone)(Tcity*) = nullptr;
    double (*lat)(Tcity*) = nullptr;
    double (*lon)(Tcity*) = nullptr;
    unsigned (*population)(Tcity*) = nullptr;
  } api;
  void* h = platform::openLibrary(library.c_str());
  if (!h) {
    const char* why = dlerror();
    error = "cannot load " + library + ": " + (why ? why : "unknown reason");
    return false;
  }
  using platform::bindCall;
  if (!bindCall(h, "geonames_get_n_cities", api.count) || !bindCall(h, "geonames_get_city", api.city) ||
      !bindCall(h, "geonames_city_free", api.free) || !bindCall(h, "geonames_city_get_name", api.name) ||
      !bindCall(h, "geonames_city_get_country_code", api.country) ||
      !bindCall(h, "geonames_city_get_timezone", api.zone) || !bindCall(h, "geonames_city_get_latitude", api.lat) ||
      !bindCall(h, "geonames_city_get_longitude", api.lon) ||
      !bindCall(h, "geonames_city_get_population", api.population)) {
    error = library + " lacks the calls that list its towns";
    return false;
  }
  const int n = api.count();
  for (int i = 0; i < n; ++i) {
    Tcity* c = api.city(i);
    if (!c) continue;
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    Ttown t{text(api.country(c)), text(api.name(c)), "", api.lat(c), api.lon(c), api.population(c), text(api.zone(c)), ""};
    api.free(c);
    if (t.iso2.size() == 2 && !t.iana.empty() && std::isfinite(t.lat) && std::isfinite(t.lon)) out.push_back(std::move(t));
  }
  if (out.empty()) {
    error = library + " lists no towns";
    return false;
  }
  return true;
}

platform::TDateTime TdataBuilder::zoneMoment() const { return fopt.asOf != 0 ? fopt.asOf : platform::nowUTC(); }

// Steps: a: countries, b: towns, c: newer zones, d: zone.tab, e: Windows zones.
bool TdataBuilder::loadTowns() {
  if (townsLoaded) return true;
  TprocScope proc(*this, "loadTowns");
  seterr("a");
  fcountries.clear();
  ftowns.clear();
  {
    std::ifstream in(froot + kCountries);
    if (!in) return fail("cannot read " + froot + kCountries);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto f = splitTabs(line);
      if (f.size() < 6 || f[0].size() != 2 || f[1].size() != 3) continue;
      fcountries[f[0]] = Tcountry{f[1], f[4], f[5]};
    }
  }
  if (fcountries.empty()) return fail("no countries in " + froot + kCountries);

  seterr("b");
  {
    std::ifstream in(froot + kCities);
    if (!in) return fail("cannot read " + froot + kCities);
    std::string line;
    while (std::getline(in, line)) {
      const auto f = splitTabs(line);
      if (f.size() < 18 || !fcountries.count(f[8])) continue;
      ftowns.push_back(Ttown{f[8], f[1], f[10], std::atof(f[4].c_str()), std::atof(f[5].c_str()),
                             std::atoll(f[14].c_str()), f[17], ""});
    }
  }

  seterr("c");
  std::string library;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(froot + "usr/lib", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename() == kNewerTownsLibrary) library = it->path().string();
  if (!library.empty()) {
    std::vector<Ttown> newer;
    std::string why;
    if (!readNewerTowns(library, newer, why)) return fail(why);
    takeNewerZones(ftowns, newer);
  } else {
    say("towns keep the zones of " + std::string(kCities) + ": no " + kNewerTownsLibrary + " among the sources");
  }

  seterr("d");
  const std::string zoneTabPath = fopt.zoneDir + "zone.tab";
  std::ifstream zin(zoneTabPath, std::ios::binary);
  if (!zin) return fail("cannot read " + zoneTabPath);
  std::stringstream zs;
  zs << zin.rdbuf();
  const auto zoneTab = parseZoneTab(zs.str());
  if (zoneTab.empty()) return fail("no zones in " + zoneTabPath);
  std::set<std::string> known;
  for (const auto& [iso2, c] : fcountries) known.insert(iso2);
  const platform::TDateTime now = zoneMoment();
  const int places = addSplitZones(ftowns, zoneTab, known, now);
  if (places > 0) say(std::to_string(places) + " zones without a town stand at their own places");

  seterr("e");
  giveWindowsZones(ftowns, zoneTab, now);
  if (ftowns.empty()) return fail("no towns with a Windows zone in " + froot + kCities);
  townsLoaded = true;
  return true;
}

}  // namespace kdata
