// The data builder's reader of the country polygons on any bytes: every area of the file is
// read, and its rings drawn onto a small map whose every pixel given must lie on it.
#include <cstdint>
#include <cstdlib>

#include "data/dcw.h"
#include "tests/fuzz/fuzz_env.h"

// The NetCDF library sizes its allocations from the header and handles their failure: beyond a
// gigabyte an allocation fails here, as on a small machine, instead of stopping the run (or
// taking the sanitizer half a minute to fill and free).
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}

FUZZ_START_WORLD

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = fuzzenv::putFile("polygons.nc", data, size);
  kdata::TdcwFile dcw;
  if (!dcw.open(name)) {
    if (dcw.error().empty()) std::abort();
    return 0;
  }
  constexpr int kWidth = 64;
  for (const auto& code : dcw.codes()) {
    TpolyXyValues rings{{{1, 2}}};
    if (!dcw.rings(code, rings) && !rings.empty()) std::abort();  // a refused area gives no rings
    kdata::rasterise(rings, kWidth, [](int col, int row) {
      if (col < 0 || col >= kWidth || row < 0 || row >= kWidth / 2) std::abort();
    });
  }
  return 0;
}
