// The kernel beside GEOS's C API in one process, on the same inputs: a 100k-vertex polygon clipped
// to a box it crosses 5 and 500 times (GEOSClipByRect; the box as a loop, GEOSIntersection), a
// 100k-vertex ring clipped by its copy turned or moved by about the tolerance (GEOSIntersection),
// 1,000 points in a 100k-vertex polygon through the prepared forms (GEOSPreparedContains; the
// queries alone, and with the index built inside the timing), random segment pairs
// (GEOSSegmentIntersection), and a square with 256, 1,024 and 4,096 holes clipped by the same moved
// by 1 % (GEOSIntersection), where the time should grow as n log n. Each of our cases has a GEOS
// twin of the same name with Geos in front; bench/peers.py prints their ratios (aim: 1x).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "geometry/r_Geom.h"

namespace {

void dropNotice(const char*, ...) {}
void printError(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vfprintf(stderr, fmt, args);
  va_end(args);
  std::fputc('\n', stderr);
}

// One GEOS context for the program; its notices are dropped, its errors printed.
GEOSContextHandle_t geos() {
  static GEOSContextHandle_t handle = [] {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(h, dropNotice);
    GEOSContext_setErrorHandler_r(h, printError);
    return h;
  }();
  return handle;
}

// A GEOS geometry freed with the scope.
struct Geom {
  GEOSGeometry* g = nullptr;
  explicit Geom(GEOSGeometry* owned) : g(owned) {}
  ~Geom() {
    if (g) GEOSGeom_destroy_r(geos(), g);
  }
  Geom(const Geom&) = delete;
  Geom& operator=(const Geom&) = delete;
};

GEOSGeometry* geosRing(const Txyvalues& ring) {
  GEOSCoordSequence* seq = GEOSCoordSeq_create_r(geos(), static_cast<unsigned>(ring.size()), 2);
  for (size_t i = 0; i < ring.size(); ++i) GEOSCoordSeq_setXY_r(geos(), seq, static_cast<unsigned>(i), ring[i].x, ring[i].y);
  return GEOSGeom_createLinearRing_r(geos(), seq);
}

GEOSGeometry* geosPolygon(const TpolyXyValues& poly) {
  std::vector<GEOSGeometry*> holes;
  for (size_t r = 1; r < poly.size(); ++r) holes.push_back(geosRing(poly[r]));
  return GEOSGeom_createPolygon_r(geos(), geosRing(poly[0]), holes.data(), static_cast<unsigned>(holes.size()));
}

// The inputs of bench/geometry_clip.cpp and bench/geometry_lines.cpp.

// A polygon of n vertices whose top edge waves `periods` times between y 5 and 15 over x 0..1000.
// The box (-1, 0.5)-(1001, 12) cuts each wave twice and both sides once, leaving one piece; the
// box (-1, 12)-(1001, 20) cuts each wave twice and keeps its crest, one piece a wave.
TpolyXyValues wavyComb(int n, int periods) {
  Txyvalues ring{{0, 0}};
  for (int i = 0; i < n - 3; ++i) {
    const double x = 1000.0 * i / (n - 4);
    ring.push_back({x, 10 + 5 * std::sin(2 * M_PI * periods * x / 1000 - M_PI / 2)});
  }
  ring.push_back({1000, 0});
  ring.push_back({0, 0});
  return {ring};
}
constexpr double kBoxes[2][4] = {{-1, 0.5, 1001, 12}, {-1, 12, 1001, 20}};

// A wavy clockwise ring of n vertices around (cx, cy), closed.
Txyvalues wavyRing(double cx, double cy, double radius, int n) {
  Txyvalues ring;
  for (int i = 0; i < n; ++i) {
    const double a = -2 * M_PI * i / n;
    const double r = radius * (1 + 0.1 * std::sin(17 * a));
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  ring.push_back(ring[0]);
  return ring;
}

// 1,000 points on a 40 x 25 grid over the ring's box and a little beyond.
std::vector<xyrec> gridPoints() {
  std::vector<xyrec> points;
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 25; ++j) points.push_back({-1150 + 2300 * (i + 0.5) / 40, -1150 + 2300 * (j + 0.5) / 25});
  return points;
}

// Segment pairs with coordinates in 0..100, eight numbers a pair.
const std::vector<double>& segmentPairs() {
  static const std::vector<double> c = [] {
    std::mt19937 rnd(1);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<double> v(4096 * 8);
    for (double& d : v) d = u(rnd);
    return v;
  }();
  return c;
}

// ---------------------------------------------------------------------------------------------
// Clipping to a box

void BM_ClipToBox(benchmark::State& state) {
  createLineman();
  const TpolyXyValues poly = wavyComb(100000, static_cast<int>(state.range(0)));
  const double* box = kBoxes[state.range(1)];
  Tclipper c;
  int32_t code = 0;
  for (auto _ : state) code = c.clipToBox(box[0], box[1], box[2], box[3], poly, o_polyGon);
  benchmark::DoNotOptimize(code);
  double area = 0;
  for (const TpolyXyValues& p : c.results) area += createLineman().area(p);
  state.counters["pieces"] = static_cast<double>(c.results.size());
  state.counters["area"] = area;
}
BENCHMARK(BM_ClipToBox)->ArgsProduct({{5, 500}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_GeosClipToBox(benchmark::State& state) {
  const Geom poly(geosPolygon(wavyComb(100000, static_cast<int>(state.range(0)))));
  const double* box = kBoxes[state.range(1)];
  int pieces = 0;
  double area = 0;
  for (auto _ : state) {
    const Geom clipped(GEOSClipByRect_r(geos(), poly.g, box[0], box[1], box[2], box[3]));
    pieces = GEOSGetNumGeometries_r(geos(), clipped.g);
  }
  const Geom clipped(GEOSClipByRect_r(geos(), poly.g, box[0], box[1], box[2], box[3]));
  GEOSArea_r(geos(), clipped.g, &area);
  state.counters["pieces"] = pieces;
  state.counters["area"] = area;
}
BENCHMARK(BM_GeosClipToBox)->ArgsProduct({{5, 500}, {0, 1}})->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Many points in one polygon

void BM_PreparedQueries1000Points100k(benchmark::State& state) {
  TlineMan& lm = createLineman();
  const TpolyXyValues poly{wavyRing(0, 0, 1000, 100000)};
  const std::vector<xyrec> points = gridPoints();
  const TpreparedPolygon prepared(poly);
  int32_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const xyrec& p : points) inside += lm.inPolygon(p.x, p.y, prepared) ? 1 : 0;
  }
  state.counters["inside"] = inside;
}
BENCHMARK(BM_PreparedQueries1000Points100k)->Unit(benchmark::kMillisecond);

// GEOS builds its indexes during the first queries: one pass over the points before the timing,
// left out of the counts of bench/geos_callgrind.py by its name.
[[gnu::noinline]] void buildIndexAtFirstQuery(const GEOSPreparedGeometry* prepared,
                                              const std::vector<GEOSGeometry*>& points) {
  for (const GEOSGeometry* p : points) GEOSPreparedContains_r(geos(), prepared, p);
}

void BM_GeosPreparedQueries1000Points100k(benchmark::State& state) {
  const Geom poly(geosPolygon({wavyRing(0, 0, 1000, 100000)}));
  std::vector<GEOSGeometry*> points;
  for (const xyrec& p : gridPoints()) points.push_back(GEOSGeom_createPointFromXY_r(geos(), p.x, p.y));
  const GEOSPreparedGeometry* prepared = GEOSPrepare_r(geos(), poly.g);
  buildIndexAtFirstQuery(prepared, points);
  int inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (GEOSGeometry* p : points) inside += GEOSPreparedContains_r(geos(), prepared, p) == 1 ? 1 : 0;
  }
  state.counters["inside"] = inside;
  GEOSPreparedGeom_destroy_r(geos(), prepared);
  for (GEOSGeometry* p : points) GEOSGeom_destroy_r(geos(), p);
}
BENCHMARK(BM_GeosPreparedQueries1000Points100k)->Unit(benchmark::kMillisecond);

// The same with the index built inside the timing.
void BM_PreparedInPolygon1000Points100k(benchmark::State& state) {
  TlineMan& lm = createLineman();
  const TpolyXyValues poly{wavyRing(0, 0, 1000, 100000)};
  const std::vector<xyrec> points = gridPoints();
  int32_t inside = 0;
  for (auto _ : state) {
    const TpreparedPolygon prepared(poly);
    inside = 0;
    for (const xyrec& p : points) inside += lm.inPolygon(p.x, p.y, prepared) ? 1 : 0;
  }
  state.counters["inside"] = inside;
}
BENCHMARK(BM_PreparedInPolygon1000Points100k)->Unit(benchmark::kMillisecond);

void BM_GeosPreparedInPolygon1000Points100k(benchmark::State& state) {
  const Geom poly(geosPolygon({wavyRing(0, 0, 1000, 100000)}));
  std::vector<GEOSGeometry*> points;
  for (const xyrec& p : gridPoints()) points.push_back(GEOSGeom_createPointFromXY_r(geos(), p.x, p.y));
  int inside = 0;
  for (auto _ : state) {
    const GEOSPreparedGeometry* prepared = GEOSPrepare_r(geos(), poly.g);
    inside = 0;
    for (GEOSGeometry* p : points) inside += GEOSPreparedContains_r(geos(), prepared, p) == 1 ? 1 : 0;
    GEOSPreparedGeom_destroy_r(geos(), prepared);
  }
  state.counters["inside"] = inside;
  for (GEOSGeometry* p : points) GEOSGeom_destroy_r(geos(), p);
}
BENCHMARK(BM_GeosPreparedInPolygon1000Points100k)->Unit(benchmark::kMillisecond);

// The same polygon clipped to the same boxes given as loops: the general clipper, which first asks
// whether the two outlines come within the tolerance of each other anywhere (they do not).
void BM_ClipToLoopBox(benchmark::State& state) {
  createLineman();
  const TpolyXyValues poly = wavyComb(100000, static_cast<int>(state.range(0)));
  const double* b = kBoxes[state.range(1)];
  const Txyvalues loop{{b[0], b[1]}, {b[0], b[3]}, {b[2], b[3]}, {b[2], b[1]}, {b[0], b[1]}};
  Tclipper c;
  int32_t code = 0;
  for (auto _ : state) code = c.clipToLoop(loop, poly, o_polyGon);
  benchmark::DoNotOptimize(code);
  double area = 0;
  for (const TpolyXyValues& p : c.results) area += createLineman().area(p);
  state.counters["pieces"] = static_cast<double>(c.results.size());
  state.counters["area"] = area;
}
BENCHMARK(BM_ClipToLoopBox)->ArgsProduct({{5, 500}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_GeosClipToLoopBox(benchmark::State& state) {
  const double* b = kBoxes[state.range(1)];
  const Geom poly(geosPolygon(wavyComb(100000, static_cast<int>(state.range(0)))));
  const Geom box(geosPolygon({{{b[0], b[1]}, {b[0], b[3]}, {b[2], b[3]}, {b[2], b[1]}, {b[0], b[1]}}}));
  int pieces = 0;
  for (auto _ : state) {
    const Geom clipped(GEOSIntersection_r(geos(), poly.g, box.g));
    pieces = GEOSGetNumGeometries_r(geos(), clipped.g);
  }
  state.counters["pieces"] = pieces;
}
BENCHMARK(BM_GeosClipToLoopBox)->ArgsProduct({{5, 500}, {0, 1}})->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Near copies

// A wavy ring of 100k vertices 1,000 across and its copy about a tolerance off: turned by 1e-9 rad
// about the middle (0; its vertices move up to 1.1e-6), moved by half the tolerance (1), or the
// second and every tenth vertex moved out by 1.5 tolerances (2). The two are noded together.
TpolyXyValues nearCopy(int how) {
  const Txyvalues ring = wavyRing(0, 0, 1000, 100000);
  Txyvalues copy = ring;
  const double turn = 1e-9, c = std::cos(turn), s = std::sin(turn);
  for (size_t i = 0; i < copy.size(); ++i) {
    xyrec& p = copy[i];
    if (how == 0) p = {p.x * c - p.y * s, p.x * s + p.y * c};
    if (how == 1) p = {p.x + 5e-7, p.y + 5e-7};
    if (how == 2 && i % 10 == 1) {
      const double r = std::hypot(p.x, p.y);
      p = {p.x * (1 + 1.5e-6 / r), p.y * (1 + 1.5e-6 / r)};
    }
  }
  copy.back() = copy.front();
  return {copy};
}

void BM_ClipNearCopy(benchmark::State& state) {
  createLineman();
  const TpolyXyValues object{wavyRing(0, 0, 1000, 100000)}, region = nearCopy(static_cast<int>(state.range(0)));
  Tclipper c;
  int32_t code = 0;
  for (auto _ : state) code = c.clipToPolygon(region, object, o_polyGon);
  benchmark::DoNotOptimize(code);
  double area = 0;
  for (const TpolyXyValues& p : c.results) area += createLineman().area(p);
  state.counters["pieces"] = static_cast<double>(c.results.size());
  state.counters["area"] = area;
}
BENCHMARK(BM_ClipNearCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_GeosClipNearCopy(benchmark::State& state) {
  const Geom object(geosPolygon({wavyRing(0, 0, 1000, 100000)})),
      region(geosPolygon(nearCopy(static_cast<int>(state.range(0)))));
  int pieces = 0;
  double area = 0;
  for (auto _ : state) {
    const Geom clipped(GEOSIntersection_r(geos(), region.g, object.g));
    pieces = GEOSGetNumGeometries_r(geos(), clipped.g);
  }
  const Geom clipped(GEOSIntersection_r(geos(), region.g, object.g));
  GEOSArea_r(geos(), clipped.g, &area);
  state.counters["pieces"] = pieces;
  state.counters["area"] = area;
}
BENCHMARK(BM_GeosClipNearCopy)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Polygons with many holes

// A square 1,000 wide at (dx, dy) with n square holes, one to a cell of a grid, each jittered in
// its cell (the same jitter for the same n).
TpolyXyValues holedSquare(int n, double dx, double dy) {
  const int k = static_cast<int>(std::ceil(std::sqrt(n)));
  const double size = 1000, cell = size / k, h = cell * 0.3;
  std::mt19937 rnd(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> jitter(-0.15, 0.15);
  TpolyXyValues p{{{dx, dy}, {dx, dy + size}, {dx + size, dy + size}, {dx + size, dy}, {dx, dy}}};
  for (int i = 0; i < n; ++i) {
    const double cx = dx + (i % k + 0.5 + jitter(rnd)) * cell, cy = dy + (i / k + 0.5 + jitter(rnd)) * cell;
    p.push_back({{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}, {cx - h, cy - h}});
  }
  return p;
}

void BM_ClipManyHoles(benchmark::State& state) {
  createLineman();
  const int n = static_cast<int>(state.range(0));
  const TpolyXyValues region = holedSquare(n, 0, 0), object = holedSquare(n, 10, 10);
  Tclipper c;
  int32_t code = 0;
  for (auto _ : state) code = c.clipToPolygon(region, object, o_polyGon);
  benchmark::DoNotOptimize(code);
  double area = 0;
  for (const TpolyXyValues& p : c.results) area += createLineman().area(p);
  state.counters["pieces"] = static_cast<double>(c.results.size());
  state.counters["area"] = area;
}
BENCHMARK(BM_ClipManyHoles)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_GeosClipManyHoles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Geom region(geosPolygon(holedSquare(n, 0, 0))), object(geosPolygon(holedSquare(n, 10, 10)));
  int pieces = 0;
  double area = 0;
  for (auto _ : state) {
    const Geom clipped(GEOSIntersection_r(geos(), region.g, object.g));
    pieces = GEOSGetNumGeometries_r(geos(), clipped.g);
  }
  const Geom clipped(GEOSIntersection_r(geos(), region.g, object.g));
  GEOSArea_r(geos(), clipped.g, &area);
  state.counters["pieces"] = pieces;
  state.counters["area"] = area;
}
BENCHMARK(BM_GeosClipManyHoles)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Segment pairs

void BM_SegmentIntersects(benchmark::State& state) {
  const std::vector<double>& c = segmentPairs();
  TlinesIntersect li;
  size_t i = 0;
  int32_t met = 0;
  for (auto _ : state) {
    const double* p = &c[i];
    li.setA(p[0], p[1], p[2], p[3]);
    li.setB(p[4], p[5], p[6], p[7]);
    met += li.intersects() ? 1 : 0;
    i = (i + 8) % c.size();
  }
  benchmark::DoNotOptimize(met);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SegmentIntersects);

void BM_GeosSegmentIntersects(benchmark::State& state) {
  const std::vector<double>& c = segmentPairs();
  GEOSContextHandle_t h = geos();
  size_t i = 0;
  int32_t met = 0;
  for (auto _ : state) {
    const double* p = &c[i];
    double x = 0, y = 0;
    met += GEOSSegmentIntersection_r(h, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], &x, &y) == 1 ? 1 : 0;
    i = (i + 8) % c.size();
  }
  benchmark::DoNotOptimize(met);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GeosSegmentIntersects);

}  // namespace
