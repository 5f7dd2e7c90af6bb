// A table exported to CSV as a whole process, for bench/peers_csv_pdf.py, which times it beside
// the sqlite3 shell's -csv of the same table: the program starts, makes its services object,
// opens the database KESTROVA_CSV_DB names, writes its table t to CSV once and ends, as a program
// of the storage layer would; no benchmark library runs inside it, so that what is timed is the
// program alone. "-" or no database opens nothing, to give the start and end alone. The CSV goes
// to the file KESTROVA_CSV_OUT names, for the script to set beside the shell's, else into the
// program's own folder. The program's folders (home, documents, data, its log) are below
// KESTROVA_CSV_HOME, a folder the script keeps from run to run as a user's home is kept, else
// below a fresh folder of its own removed at its end. Arguments are ignored, as the tests start
// every benchmark program with those of the benchmark library. Linked with the storage layer
// only and the C++ runtime linked in, so that it starts as lean as the shell it is set beside.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_home.h"
#include "core/r_base.h"
#include "platform/windows.h"
#include "storage/r_sqlite.h"

int main() {
  const char* home = std::getenv("KESTROVA_CSV_HOME");
  if (home && *home) benchhome::setUpIn(home);
  else benchhome::setUp();
  const char* db = std::getenv("KESTROVA_CSV_DB");
  const std::string file = db ? db : "-";
  const char* out = std::getenv("KESTROVA_CSV_OUT");
  const std::string target = out && *out ? out : benchhome::path("table.csv");
  platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
  createOs();
  bool exported = true;
  if (file != "-") {
    auto table = TliteDB::create();
    exported = table->setfile(file) && table->SaveAsCSV(target, "t", {});
  }
  freeOs();
  benchhome::tearDown();
  if (exported) return 0;
  std::fprintf(stderr, "csv_export: the table t of %s could not be exported to %s\n", file.c_str(), target.c_str());
  return 1;
}
