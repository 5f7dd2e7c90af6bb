// The geometry kernel against GEOS on scenes decoded from the input (geometry_differential.h):
// a disagreement aborts with what differed. With GEOMETRY_FUZZ_STATS set, the comparisons made
// and those the tolerance decided (skipped, by reason) are printed at exit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/fuzz/geometry_differential.h"

namespace {

struct Totals {
  long compared = 0;
  long scenes = 0;
  std::map<std::string, long> skipped;
  ~Totals() {
    if (!std::getenv("GEOMETRY_FUZZ_STATS")) return;
    std::fprintf(stderr, "geometry fuzz: %ld scenes, %ld comparisons\n", scenes, compared);
    for (const auto& [why, n] : skipped) std::fprintf(stderr, "  skipped %ld: %s\n", n, why.c_str());
  }
};
Totals totals;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const geomfuzz::Report r = geomfuzz::check(data, size);
  ++totals.scenes;
  totals.compared += r.compared;
  for (const auto& [why, n] : r.skipped) totals.skipped[why] += n;
  if (r.faults.empty()) return 0;
  for (const std::string& f : r.faults) std::fprintf(stderr, "%s\n", f.c_str());
  std::abort();
}
