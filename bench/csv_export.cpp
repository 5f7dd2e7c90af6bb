// A table exported to CSV as a whole process, for bench/peers_csv_pdf.py, which times it beside
// the sqlite3 shell's -csv of the same table: the program starts, makes its services object,
// opens the database KESTROVA_CSV_DB names, writes its table t to CSV once and ends. "-" opens
// nothing, to give the start and end alone. The CSV goes to the file KESTROVA_CSV_OUT names, for
// the script to set beside the shell's, else into the program's own folder. Linked with the
// storage layer only, so that it starts as lean as the shell it is set beside.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_home.h"
#include "core/r_base.h"
#include "platform/windows.h"
#include "storage/r_sqlite.h"

namespace {

void ExportNamedTable(benchmark::State& state) {
  const std::string file = std::getenv("KESTROVA_CSV_DB");
  const char* out = std::getenv("KESTROVA_CSV_OUT");
  const std::string target = out && *out ? out : benchhome::path("table.csv");
  platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
  createOs();
  for (auto _ : state) {
    if (file == "-") continue;
    auto db = TliteDB::create();
    if (!db->setfile(file) || !db->SaveAsCSV(target, "t", {}))
      state.SkipWithError("the table could not be exported");
  }
  freeOs();
}
const bool namedTableRegistered = [] {
  if (std::getenv("KESTROVA_CSV_DB"))
    benchmark::RegisterBenchmark("ExportNamedTable", ExportNamedTable)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
