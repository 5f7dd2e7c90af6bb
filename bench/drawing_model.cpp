// The drawing model on 100,000 polygons of 20 vertices with 5 columns. Aims: built ≤ 200 ms;
// insertColumn(0, ...) ≤ 100 ms; a point hit ≤ 10 ms; a box hit ≤ 20 ms; the CSV export ≤ 300 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "bench/bench_home.h"
#include "core/r_base.h"
#include "drawing/r_Dra.h"
#include "storage/r_Data.h"

namespace {
constexpr int kObjects = 100000;
constexpr int kSide = 316;  // objects on a grid of about 316 x 316 cells of 10 units

// A 20-vertex ring (19 corners and the closing point) inside grid cell i.
Txyvalues ring(int i) {
  const double cx = (i % kSide) * 10.0 + 5, cy = (i / kSide) * 10.0 + 5;
  Txyvalues xy;
  for (int k = 0; k < 19; ++k) {
    const double a = -2 * M_PI * k / 19;  // clockwise
    xy.push_back({cx + 4 * std::cos(a), cy + 4 * std::sin(a)});
  }
  xy.push_back(xy.front());
  return xy;
}

void build(TgobArray& d) {
  for (int c = 0; c < 5; ++c) d.addColumn("column " + std::to_string(c), "", c == 1 ? ftFloat : ftString);
  for (int i = 0; i < kObjects; ++i) {
    Tgob& g = *d.slot(d.add(-1, o_polyGon, TpolyXyValues{ring(i)}));
    g.setcol(0, "name " + std::to_string(i));
    g.setcol(1, std::to_string(i * 0.25));
    g.setcol(2, "a, b");
    g.setcol(3, "x");
    g.setcol(4, std::to_string(i % 7));
  }
}

struct World {
  World() { createOs(); }
  ~World() { freeOs(); }
};

// A first build outside the timing: on a virtual machine the process's first touch of fresh pages
// can cost more than the whole build, and it is not the model's work.
void Build100k(benchmark::State& state) {
  World w;
  {
    TgobArray warm;
    build(warm);
  }
  for (auto _ : state) {
    TgobArray d;
    build(d);
    benchmark::DoNotOptimize(d.count());
    state.PauseTiming();  // freeing is not part of the aim
    d.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(Build100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void InsertColumnAtFront(benchmark::State& state) {
  World w;
  TgobArray d;
  build(d);
  for (auto _ : state) d.insertColumn(0, "front", "f", ftString);
}
BENCHMARK(InsertColumnAtFront)->Unit(benchmark::kMillisecond)->Iterations(3);

void PointHit(benchmark::State& state) {
  World w;
  TgobArray d;
  build(d);
  for (auto _ : state) benchmark::DoNotOptimize(d.hit(1505, 1505, 0.5));
}
BENCHMARK(PointHit)->Unit(benchmark::kMillisecond)->Iterations(20);

void BoxHit(benchmark::State& state) {
  World w;
  TgobArray d;
  build(d);
  for (auto _ : state) benchmark::DoNotOptimize(d.BoxHit(1000, 1000, 1300, 1300));  // about 900 objects
}
BENCHMARK(BoxHit)->Unit(benchmark::kMillisecond)->Iterations(20);

void CsvExport(benchmark::State& state) {
  World w;
  TgobArray d;
  build(d);
  const std::string f = benchhome::path("bench.csv");
  for (auto _ : state) benchmark::DoNotOptimize(d.SaveAttributes(f, true, false));
  unlink(f.c_str());
}
BENCHMARK(CsvExport)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
