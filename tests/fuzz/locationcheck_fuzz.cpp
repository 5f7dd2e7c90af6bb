// The start's check of a locations file on any bytes: what it keeps of a file with stray bytes
// checks clean, and the locations model and the map's labels read what it accepts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "astro/r_SunLoc.h"
#include "astro/r_sunLite.h"
#include "clock/Kestrova8main.h"
#include "tests/fuzz/fuzz_env.h"

FUZZ_START_WORLD

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const TlocationsCheck check = checkLocations(bytes);
  if (check.damaged) return 0;
  if (check.strayBytes) {
    // The rest stands in for the file: it must need no second cleaning (a place that cannot be read
    // stays in it, and is left out again).
    const TlocationsCheck again = checkLocations(check.rest);
    if (again.damaged || again.strayBytes) std::abort();
  }
  if (!check.stray.empty()) (void)TlocationsStart{.stray = check.stray}.message("/c/");
  const std::string name = fuzzenv::putFile("locations.ini", check.strayBytes ? reinterpret_cast<const uint8_t*>(check.rest.data()) : data,
                                            check.strayBytes ? check.rest.size() : size);
  Tlocations model(1920);
  model.loadfromfile(name);
  TlocLite labels(name);
  // One reading: the model and the labels take the same places.
  if (static_cast<size_t>(model.count()) != labels.ini().places().size()) std::abort();
  TrawBitmap24 map;
  map.setsize(64, 32);
  labels.topbm = &map;
  labels.draw(64, 45000.5);
  return 0;
}
