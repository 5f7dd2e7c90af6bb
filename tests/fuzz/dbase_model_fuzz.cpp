// The stateful random test of dBase tables (tests/storage/dbf_model.h): each input chooses a
// table and the steps it goes through; after every step dbfread and GDAL must read what the
// model holds, or the step must have been refused with a reason, the table unchanged. A
// disagreement prints the steps and stops the run. Its corpus, tests/fuzz/corpus/dbase_model, is
// replayed by test_storage.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/fuzz/fuzz_env.h"
#include "tests/storage/dbf_model.h"

FUZZ_START_WORLD

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dbfmodel::Oracle oracle;
  static const bool ready = oracle.ready();
  if (!ready) {
    std::fprintf(stderr, "python3-dbfread or python3-gdal missing: nothing to compare with\n");
    std::abort();
  }
  static const std::string folder = [] {
    std::filesystem::create_directories(fuzzenv::folder() + "model");
    return fuzzenv::folder() + "model/";
  }();
  const std::string problem = dbfmodel::runInput(data, size, oracle, folder);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s", problem.c_str());
    std::abort();
  }
  return 0;
}
