// TdataBuilder: "places.db" (countries and their towns of 15000 people or more, from GeoNames, with
// the own places of zones no town has) and "zones.db" (the Windows zone of each place code). A code is the country's ISO 3166
// alpha-3 code for the zone most of its towns' people live in, with 1, 2, ... added for each
// further zone; the first row of a code names the country (and that zone, when it has several).
// Rows come in the order the place tree shows them: countries, then towns, by name as lists of
// words are sorted (accents beside their letters).
#include <algorithm>
#include <map>
#include <utility>

#include "data/TdataBuilder.h"
#include "data/dbwrite.h"
#include "platform/text.h"

namespace kdata {
namespace {
struct Tgroup {
  std::string zone;  // Windows key name
  long long population = 0;
  std::vector<const Ttown*> cities;
};
}  // namespace

// Steps: a: countries and towns, c: tables.
bool TdataBuilder::buildPlaces() {
  TprocScope proc(*this, "buildPlaces");
  seterr("a");
  if (!loadTowns()) return false;
  std::map<std::string, std::map<std::string, Tgroup>> zonesOf;  // country -> zone -> towns
  for (const auto& t : ftowns) {
    Tgroup& g = zonesOf[t.iso2][t.zone];
    g.zone = t.zone;
    g.population += t.population;
    g.cities.push_back(&t);
  }

  seterr("c");
  struct Trow {
    std::string code, name;
    double lon, lat;
  };
  // One code's rows: the country's own row (its title) first, then its towns.
  struct Tblock {
    std::string code;
    std::vector<Trow> rows;
  };
  auto byName = [](const std::string& a, const std::string& b) {
    const int c = platform::collate(a, b);
    return c != 0 ? c < 0 : a < b;
  };
  std::vector<std::pair<std::string, std::string>> codes;  // code, zone
  std::vector<Tblock> blocks;
  for (auto& [iso2, zones] : zonesOf) {
    const Tcountry& country = fcountries.at(iso2);
    std::vector<Tgroup*> groups;
    for (auto& [zone, g] : zones) groups.push_back(&g);
    std::sort(groups.begin(), groups.end(), [](const Tgroup* a, const Tgroup* b) {
      return a->population != b->population ? a->population > b->population : a->zone < b->zone;
    });
    for (size_t i = 0; i < groups.size(); ++i) {
      Tgroup& g = *groups[i];
      const std::string code = country.iso3 + (i == 0 ? "" : std::to_string(i));
      std::sort(g.cities.begin(), g.cities.end(), [&](const Ttown* a, const Ttown* b) { return byName(a->name, b->name); });
      // The country's row stands at its capital, else at its largest town.
      const Ttown* at = *std::max_element(g.cities.begin(), g.cities.end(),
                                          [](const Ttown* a, const Ttown* b) { return a->population < b->population; });
      for (const Ttown* c : g.cities)
        if (c->name == country.capital) at = c;
      const std::string title = groups.size() > 1 ? country.name + " (" + g.zone + ")" : country.name;
      Tblock& b = blocks.emplace_back(Tblock{code, {}});
      b.rows.push_back({code, title, at->lon, at->lat});
      for (const Ttown* c : g.cities) b.rows.push_back({code, c->name, c->lon, c->lat});
      codes.emplace_back(code, g.zone);
    }
  }
  // The place tree lists the rows as the table holds them: countries in the order of the names it
  // shows, each country's row first with its towns after it.
  std::stable_sort(blocks.begin(), blocks.end(), [&](const Tblock& a, const Tblock& b) {
    return a.rows.front().name != b.rows.front().name ? byName(a.rows.front().name, b.rows.front().name)
                                                      : a.code < b.code;
  });
  std::sort(codes.begin(), codes.end());
  std::vector<Trow> rows;
  for (auto& b : blocks)
    for (auto& r : b.rows) rows.push_back(std::move(r));

  TdbWrite places;
  if (!places.create(fopt.target + "places.db") ||
      !places.exec("CREATE TABLE `places` (`code` TEXT, `name` TEXT, `long` DOUBLE, `lat` DOUBLE)"))
    return fail(places.error());
  for (const auto& r : rows)
    if (!places.insert("places", {r.code, r.name, r.lon, r.lat})) return fail(places.error());
  if (!places.finish()) return fail(places.error());

  TdbWrite zones;
  if (!zones.create(fopt.target + "zones.db") || !zones.exec("CREATE TABLE `timezones` (`code` TEXT, `tz` TEXT)"))
    return fail(zones.error());
  for (const auto& [code, zone] : codes)
    if (!zones.insert("timezones", {code, zone})) return fail(zones.error());
  if (!zones.exec("CREATE INDEX `timezones by code` ON `timezones` (`code`)") || !zones.finish())
    return fail(zones.error());
  return true;
}

}  // namespace kdata
