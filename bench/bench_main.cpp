// The benchmarks' main: the program's own folders are set before anything reads them, so before
// the services object exists; then the benchmarks run as Google Benchmark's own main runs them,
// and the folders go at the end.
#include <benchmark/benchmark.h>

#include "bench/bench_home.h"
#include "core/r_base.h"

int main(int argc, char** argv) {
  benchhome::setUp();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The core's end, as the programs reach it: the settings files are saved while the log and the
  // services object still exist, not by the destructors of static objects in whatever order.
  freeOs();
  benchhome::tearDown();
  return 0;
}
