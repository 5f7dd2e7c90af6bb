// The geometry kernel against GEOS (its C API) on scenes decoded from bytes: valid polygons of
// every configuration rings may take (holes touching the outer ring or each other at a point,
// holes sharing a vertex), objects whose edges run along the region's edges either way round,
// boxes and cutters through the polygons' vertices, nearly collinear segments and coordinates
// a hair either side of the tolerance, and outlines clipped by their own copies moved in, out or
// both ways by a hair (geometry_near_copy.h). Each scene is clipped to a box, a loop and a polygon, cut,
// and asked for points, segment distances and its centroid; total areas, piece counts and answers
// must agree; a box clip must also agree with the general clipper's answer for the box as a
// loop. Shared by the fuzz target and the replay of its corpus in the geometry tests.
//
// Where the kernel's absolute tolerance decides on purpose, the comparison says so and is
// skipped (counted in `Report::skipped` by reason): pieces narrower than the tolerance (slivers)
// are not counted on either side, and in scenes whose object was moved by about the tolerance
// (`Scene::nearTolerance`) only areas are compared, within the tolerance times the edges' length.
#pragma once
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/Ttrig.h"
#include "geometry/r_Geom.h"
#include "tests/fuzz/geometry_near_copy.h"

namespace geomfuzz {

// ---------------------------------------------------------------------------------------------
// GEOS

inline GEOSContextHandle_t geos() {
  static GEOSContextHandle_t h = [] {
    GEOSContextHandle_t c = GEOS_init_r();
    GEOSContext_setErrorMessageHandler_r(c, [](const char*, void*) {}, nullptr);
    return c;
  }();
  return h;
}

// An owned GEOS geometry.
class G {
 public:
  G() = default;
  explicit G(GEOSGeometry* g) : g_(g) {}
  G(const G&) = delete;
  G& operator=(const G&) = delete;
  G(G&& o) noexcept : g_(o.g_) { o.g_ = nullptr; }
  G& operator=(G&& o) noexcept {
    std::swap(g_, o.g_);
    return *this;
  }
  ~G() {
    if (g_) GEOSGeom_destroy_r(geos(), g_);
  }
  [[nodiscard]] GEOSGeometry* get() const { return g_; }
  GEOSGeometry* release() {
    GEOSGeometry* g = g_;
    g_ = nullptr;
    return g;
  }
  explicit operator bool() const { return g_ != nullptr; }

 private:
  GEOSGeometry* g_ = nullptr;
};

// Where GEOS works: the scene moved to a local origin, as far-off scenes need it to keep their
// digits (its overlay of polygons billions out loses what the same polygons keep near the origin).
// Areas, lengths and distances do not change by it; points and centroids are moved.
inline xyrec& geosOrigin() {
  static xyrec origin{0, 0};
  return origin;
}

inline GEOSCoordSequence* sequence(const Txyvalues& xy, bool close) {
  const xyrec o = geosOrigin();
  const bool add = close && !xy.empty() && !(xy.front() == xy.back());
  const auto n = static_cast<unsigned>(xy.size() + (add ? 1 : 0));
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos(), n, 2);
  for (unsigned i = 0; i < xy.size(); ++i) GEOSCoordSeq_setXY_r(geos(), s, i, xy[i].x - o.x, xy[i].y - o.y);
  if (add) GEOSCoordSeq_setXY_r(geos(), s, n - 1, xy[0].x - o.x, xy[0].y - o.y);
  return s;
}

inline G line(const Txyvalues& xy) { return G(GEOSGeom_createLineString_r(geos(), sequence(xy, false))); }

inline G polygon(const TpolyXyValues& rings) {
  if (rings.empty() || rings[0].size() < 4) return G(GEOSGeom_createEmptyPolygon_r(geos()));
  GEOSGeometry* shell = GEOSGeom_createLinearRing_r(geos(), sequence(rings[0], true));
  std::vector<GEOSGeometry*> holes;
  for (size_t r = 1; r < rings.size(); ++r)
    if (rings[r].size() >= 4) holes.push_back(GEOSGeom_createLinearRing_r(geos(), sequence(rings[r], true)));
  return G(GEOSGeom_createPolygon_r(geos(), shell, holes.data(), static_cast<unsigned>(holes.size())));
}

inline G multipolygon(const TpolyPolyXYvalues& polys) {
  std::vector<GEOSGeometry*> parts;
  for (const TpolyXyValues& p : polys)
    if (!p.empty() && p[0].size() >= 4) parts.push_back(polygon(p).release());
  return G(GEOSGeom_createCollection_r(geos(), GEOS_MULTIPOLYGON, parts.data(), static_cast<unsigned>(parts.size())));
}

inline bool valid(const G& g) { return g && GEOSisValid_r(geos(), g.get()) == 1; }

inline double area(const GEOSGeometry* g) {
  double a = 0;
  if (g) GEOSArea_r(geos(), g, &a);
  return a;
}

inline double length(const GEOSGeometry* g) {
  double l = 0;
  if (g) GEOSLength_r(geos(), g, &l);
  return l;
}

// A polygon with an inside whose every ring is a ring, valid as GEOS sees it.
inline bool validPolygon(const TpolyXyValues& poly) {
  if (poly.empty()) return false;
  for (const Txyvalues& ring : poly)
    if (ring.size() < 4) return false;
  const G g = polygon(poly);
  return valid(g) && area(g.get()) > 0;
}

// The polygons of a result, however nested, as (area, perimeter).
inline void polygonsOf(const GEOSGeometry* g, std::vector<std::pair<double, double>>& out) {
  if (!g) return;
  const int type = GEOSGeomTypeId_r(geos(), g);
  if (type == GEOS_POLYGON) {
    if (!GEOSisEmpty_r(geos(), g)) out.emplace_back(area(g), length(g));
    return;
  }
  if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION)
    for (int i = 0; i < GEOSGetNumGeometries_r(geos(), g); ++i) polygonsOf(GEOSGetGeometryN_r(geos(), g, i), out);
}

// ---------------------------------------------------------------------------------------------
// Scenes

// The bytes, read one at a time; zeros once they run out. Every read is a statement or an element
// of a braced list of its own, so that compilers read them in the same order.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : d(data), n(size) {}
  uint8_t byte() { return at < n ? d[at++] : 0; }
  int pick(int count) { return count > 0 ? byte() % count : 0; }
  int range(int lo, int hi) { return lo + pick(hi - lo + 1); }
  bool flag() { return (byte() & 1) != 0; }

 private:
  const uint8_t* d;
  size_t n;
  size_t at = 0;
};

struct Scene {
  TpolyXyValues region;  // a valid polygon, maybe with holes
  TpolyXyValues object;  // a valid polygon, maybe with holes
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  Txyvalues cutter;      // a simple line or ring
  Txyvalues path;        // a simple line clipped as a line
  Txyvalues points;      // asked whether inside the region
  bool nearTolerance = false;
  // What the kernel is given: region and object, or the same with rings that stand for nothing
  // (empty, of one or two points) and points repeated side by side, which GEOS is not given.
  TpolyXyValues kernelRegion, kernelObject;
  // The object with zero-width spikes, rings of no area or a ring touching itself: the box
  // clipper must answer as the general path does, and where it has only spikes (spikes true)
  // both as GEOS does for the object without them.
  TpolyXyValues invalidObject;
  bool spikes = false;
  // The region with a ring whose coordinates are not finite: every operation runs on it, and
  // only stays within its arrays.
  TpolyXyValues hostileRegion;
};

inline Txyvalues closedRing(Txyvalues r) {
  if (!r.empty() && !(r.front() == r.back())) r.push_back(r.front());
  return r;
}

inline Txyvalues reversedRing(Txyvalues r) {
  std::reverse(r.begin(), r.end());
  return r;
}

// A ring around (cx, cy) with 3..8 grid vertices in order of their angle (so it is simple).
inline Txyvalues star(Reader& in, double cx, double cy, int maxRadius) {
  const int k = in.range(3, 8);
  std::vector<std::pair<double, xyrec>> around;
  for (int i = 0; i < k; ++i) {
    const double t = 2 * std::numbers::pi * (i + in.byte() / 320.0) / k;
    const double r = in.range(1, std::max(1, maxRadius));
    const xyrec p{std::round(cx + r * std::cos(t)), std::round(cy + r * std::sin(t))};
    if (p.x == cx && p.y == cy) continue;
    around.push_back({std::atan2(p.y - cy, p.x - cx), p});
  }
  std::sort(around.begin(), around.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Txyvalues ring;
  for (size_t i = 0; i < around.size(); ++i)
    if (i == 0 || around[i].first != around[i - 1].first) ring.push_back(around[i].second);
  return closedRing(ring);
}

// A point of the ring: a vertex, or the middle of an edge.
inline xyrec pointOf(Reader& in, const Txyvalues& ring) {
  const int k = in.pick(static_cast<int>(ring.size()) - 1);
  const xyrec &p = ring[k], &q = ring[k + 1];
  return in.flag() ? p : xyrec{(p.x + q.x) / 2, (p.y + q.y) / 2};
}

// A triangle with a corner at p, its other corners a few grid steps away.
inline Txyvalues triangleAt(Reader& in, const xyrec& p) {
  const xyrec a{p.x + in.range(-3, 3), p.y + in.range(-3, 3)}, b{p.x + in.range(-3, 3), p.y + in.range(-3, 3)};
  return {p, a, b, p};
}

// Holes added one at a time, each kept only when the polygon stays valid: free, with a corner on
// the outer ring (a vertex or an edge's middle), on another hole's vertex or edge.
inline void addHoles(Reader& in, TpolyXyValues& poly, int most) {
  const int holes = in.pick(most + 1);
  for (int h = 0; h < holes; ++h) {
    Txyvalues hole;
    const int how = in.pick(4);
    if (how == 0 || poly.size() == 1) {
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      createLineman().bounds(x1, y1, x2, y2, poly[0]);
      if (how == 0) {
        const double cx = std::round(x1 + in.byte() / 255.0 * (x2 - x1));
        const double cy = std::round(y1 + in.byte() / 255.0 * (y2 - y1));
        hole = star(in, cx, cy, 2);
      } else {
        hole = triangleAt(in, pointOf(in, poly[0]));
      }
    } else if (how == 1) {
      hole = triangleAt(in, pointOf(in, poly[0]));
    } else {
      hole = triangleAt(in, pointOf(in, poly[1 + in.pick(static_cast<int>(poly.size()) - 1)]));
    }
    if (hole.size() < 4) continue;
    poly.push_back(hole);
    if (!validPolygon(poly)) poly.pop_back();
  }
}

// Each ring turned to run either way, as the bytes say.
inline void orient(Reader& in, TpolyXyValues& poly) {
  for (Txyvalues& ring : poly)
    if (in.flag()) ring = reversedRing(ring);
}

inline TpolyXyValues makeRegion(Reader& in) {
  TpolyXyValues poly;
  switch (in.pick(3)) {
    case 0:
      poly = {{{0, 0}, {0, 12}, {12, 12}, {12, 0}, {0, 0}}};
      break;
    case 1:
      poly = {star(in, 6, 6, 6)};
      break;
    default: {
      const double a = in.range(1, 5), c = in.range(6, 11), b = in.range(1, 8);
      poly = {{{0, 0}, {0, 12}, {12, 12}, {12, 0}, {c, 0}, {c, b}, {a, b}, {a, 0}, {0, 0}}};
    }
  }
  if (!validPolygon(poly)) poly = {{{0, 0}, {0, 12}, {12, 12}, {12, 0}, {0, 0}}};
  addHoles(in, poly, 3);
  return poly;
}

// The object: a ring anywhere, a box on grid lines, a region's ring moved along the grid (its
// edges then run along the region's), or a triangle on two of a ring's vertices.
inline TpolyXyValues makeObject(Reader& in, const TpolyXyValues& region) {
  TpolyXyValues poly;
  for (int attempt = 0; attempt < 3 && poly.empty(); ++attempt) {
    switch (in.pick(4)) {
      case 0:
      {
        const double cx = in.range(-2, 14), cy = in.range(-2, 14);
        poly = {star(in, cx, cy, 8)};
      }
        break;
      case 1: {
        const double x1 = in.range(-2, 12), y1 = in.range(-2, 12);
        const double x2 = x1 + in.range(1, 12), y2 = y1 + in.range(1, 12);
        poly = {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
        break;
      }
      case 2: {
        Txyvalues ring = region[in.pick(static_cast<int>(region.size()))];
        const double dx = in.range(-4, 4), dy = in.pick(2) ? 0 : in.range(-4, 4);
        for (xyrec& p : ring) p = {p.x + dx, p.y + dy};
        poly = {ring};
        break;
      }
      default: {
        const Txyvalues& ring = region[in.pick(static_cast<int>(region.size()))];
        const int k = in.pick(static_cast<int>(ring.size()) - 1);
        const xyrec p = ring[k], q = ring[k + 1];
        const xyrec r{std::round((p.x + q.x) / 2) + in.range(-6, 6), std::round((p.y + q.y) / 2) + in.range(-6, 6)};
        poly = {{p, q, r, p}};
      }
    }
    if (!validPolygon(poly)) poly.clear();
  }
  if (poly.empty()) poly = {{{3, 3}, {3, 9}, {9, 9}, {9, 3}, {3, 3}}};
  addHoles(in, poly, 1);
  return poly;
}

// A line through points of the region's rings and of the grid; simple, or a simple ring.
inline Txyvalues makeLine(Reader& in, const TpolyXyValues& region) {
  Txyvalues xy;
  const int n = in.range(2, 4);
  for (int i = 0; i < n; ++i) {
    xyrec p = in.pick(3) == 0 ? xyrec{static_cast<double>(in.range(-2, 14)), static_cast<double>(in.range(-2, 14))}
                              : pointOf(in, region[in.pick(static_cast<int>(region.size()))]);
    if (in.pick(4) == 0) p = {p.x + in.range(-2, 2) * 0.5, p.y + in.range(-2, 2) * 0.5};
    if (xy.empty() || !(xy.back() == p)) xy.push_back(p);
  }
  if (xy.size() >= 3 && in.pick(4) == 0) xy.push_back(xy.front());
  if (xy.size() < 2) xy = {{-1, 5}, {13, 5}};
  const G g = line(xy);
  if (!g || GEOSisSimple_r(geos(), g.get()) != 1) xy = {xy.front(), xy.back()};
  if (xy.front() == xy.back()) xy = {{-1, 5}, {13, 5}};
  return xy;
}

// Moves within the tolerance: a vertex of the object a hair either side of 1e-6 (or of the
// nearly collinear kind, by parts of a picometre), its copy at the ring's end moved with it. Read
// first, made once the object is placed.
struct Nudge {
  struct Move {
    int ring, k;
    double d;
    bool x;
  };
  std::vector<Move> moves;
  bool nearTolerance = false;
};

inline Nudge readNudge(Reader& in, const TpolyXyValues& poly) {
  static constexpr double kTolerance[] = {1e-6, -1e-6, 1e-6 + 1e-9, 1e-6 - 1e-9, 1.0000000000000002e-6, 5e-7,
                                          2e-6, 1e-7, -5e-7, 1.5e-6};
  static constexpr double kCollinear[] = {1e-12, -1e-12, 3e-13, 2e-11, -7e-14, 1e-10};
  Nudge n;
  const int mode = in.pick(5);
  if (mode >= 3) return n;
  const int moves = in.range(1, 3);
  for (int m = 0; m < moves; ++m) {
    Nudge::Move move{};
    move.ring = in.pick(static_cast<int>(poly.size()));
    move.k = in.pick(static_cast<int>(poly[move.ring].size()) - 1);
    move.d = mode == 2 ? kCollinear[in.pick(6)] : kTolerance[in.pick(10)];
    move.x = in.flag();
    n.moves.push_back(move);
  }
  n.nearTolerance = mode < 2;
  return n;
}

inline void applyNudge(const Nudge& n, TpolyXyValues& poly) {
  for (const Nudge::Move& m : n.moves) {
    Txyvalues& ring = poly[m.ring];
    (m.x ? ring[m.k].x : ring[m.k].y) += m.d;
    if (m.k == 0) ring.back() = ring.front();
  }
}

// Scaled, turned and moved: small and large drawings, turned ones (whose collinear edges become
// collinear only within rounding) and far-off map coordinates.
struct Placement {
  double scale = 1, angle = 0, dx = 0, dy = 0;
  [[nodiscard]] xyrec at(const xyrec& p) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {(p.x * c - p.y * s) * scale + dx, (p.x * s + p.y * c) * scale + dy};
  }
  // A step of the scene's grid, turned and scaled as the scene is.
  [[nodiscard]] xyrec step(double x, double y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {(x * c - y * s) * scale, (x * s + y * c) * scale};
  }
};

inline void place(const Placement& pl, Txyvalues& xy) {
  for (xyrec& p : xy) p = pl.at(p);
}

// ---------------------------------------------------------------------------------------------
// Families read after everything above, so that the inputs found before them still make the
// scenes they made.

inline bool onSegment(const xyrec& v, const xyrec& p, const xyrec& q) {
  const double cross = (q.x - p.x) * (v.y - p.y) - (q.y - p.y) * (v.x - p.x);
  return cross == 0 && std::min(p.x, q.x) <= v.x && v.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= v.y &&
         v.y <= std::max(p.y, q.y);
}

// The vertices where a hole touches the outer ring or another hole (grid coordinates: exact).
inline Txyvalues touchVertices(const TpolyXyValues& poly) {
  Txyvalues out;
  for (size_t r = 1; r < poly.size(); ++r)
    for (size_t k = 0; k + 1 < poly[r].size(); ++k) {
      const xyrec& v = poly[r][k];
      bool on = false;
      for (size_t o = 0; o < poly.size() && !on; ++o)
        for (size_t j = 0; o != r && j + 1 < poly[o].size() && !on; ++j) on = onSegment(v, poly[o][j], poly[o][j + 1]);
      if (on) out.push_back(v);
    }
  return out;
}

inline bool simpleLine(const Txyvalues& xy) {
  if (xy.size() < 2 || xy.front() == xy.back()) return false;
  for (size_t i = 0; i + 1 < xy.size(); ++i)
    if (xy[i] == xy[i + 1]) return false;
  const G g = line(xy);
  return g && GEOSisSimple_r(geos(), g.get()) == 1;
}

// A cutter through a vertex where a hole touches another ring (or, where none does, through a
// hole's vertex), from a grid point, a ring's point or a few steps off, stopping there or going
// on inside or out for a point or two.
inline Txyvalues cutterThroughTouch(Reader& in, const TpolyXyValues& region) {
  const Txyvalues touches = touchVertices(region);
  xyrec v;
  if (!touches.empty() && in.pick(4) != 0) {
    v = touches[in.pick(static_cast<int>(touches.size()))];
  } else {
    const Txyvalues& ring = region[in.pick(static_cast<int>(region.size()))];
    v = ring[in.pick(static_cast<int>(ring.size()) - 1)];
  }
  auto anyPoint = [&]() -> xyrec {
    switch (in.pick(3)) {
      case 0: return {static_cast<double>(in.range(-2, 14)), static_cast<double>(in.range(-2, 14))};
      case 1: return pointOf(in, region[in.pick(static_cast<int>(region.size()))]);
      default: {
        const double dx = in.range(-4, 4);
        const double dy = in.range(-4, 4);
        return {v.x + dx, v.y + dy};
      }
    }
  };
  Txyvalues xy{anyPoint(), v};
  const int more = in.pick(3);
  for (int i = 0; i < more; ++i) xy.push_back(anyPoint());
  Txyvalues kept;
  for (const xyrec& p : xy)
    if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
  while (kept.size() > 2 && !simpleLine(kept)) kept.pop_back();
  if (!simpleLine(kept)) kept = {{-1, 5}, {13, 5}};
  return kept;
}

// A hole whose vertex or edge lies 1e-12 .. 1e-5 inside an edge of the outer ring (or inside its
// corner), in the scene's own units; with it, maybe an object or a cutter on its near vertex and
// a vertex of the outer ring, as the region's and the hole's meet there.
inline void addNearHole(Reader& in, Scene& s, const Placement& pl) {
  static constexpr double kGap[] = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 3e-7, 1e-6, 2e-6, 1e-5};
  TlineMan& lm = createLineman();
  const Txyvalues& outer = s.region[0];
  const int k = in.pick(static_cast<int>(outer.size()) - 1);
  const xyrec p = outer[k], q = outer[k + 1];
  const double length = std::hypot(q.x - p.x, q.y - p.y);
  const double gap = kGap[in.pick(10)];
  const double t = 0.15 + 0.7 * in.byte() / 255.0;
  const int shape = in.pick(3);
  const xyrec across = pl.step(0, in.range(1, 3)), along = pl.step(in.range(1, 4) * 0.5, 0);
  const double h = std::hypot(across.x, across.y), w = std::hypot(along.x, along.y);
  const bool reverse = in.flag();
  const int extra = in.pick(3);
  const xyrec r = pl.at({static_cast<double>(in.range(0, 12)), static_cast<double>(in.range(0, 12))});
  if (!(length > 0)) return;
  const xyrec d{(q.x - p.x) / length, (q.y - p.y) / length};
  const double side = lm.area(outer) > 0 ? 1 : -1;  // inside lies right of a clockwise ring
  const xyrec n{d.y * side, -d.x * side};
  auto at = [&](const xyrec& o, double alongBy, double acrossBy) {
    return xyrec{o.x + d.x * alongBy + n.x * acrossBy, o.y + d.y * alongBy + n.y * acrossBy};
  };
  const xyrec foot{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
  xyrec nearVertex = at(foot, 0, gap);
  Txyvalues hole;
  switch (shape) {
    case 0:  // a vertex near the edge
      hole = {nearVertex, at(nearVertex, w, h), at(nearVertex, -w, h), nearVertex};
      break;
    case 1:  // an edge along it
      hole = {nearVertex, at(nearVertex, 2 * w, 0), at(nearVertex, w, h), nearVertex};
      break;
    default:  // a vertex inside the ring's corner at p
      nearVertex = at(p, gap, gap);
      hole = {nearVertex, at(nearVertex, 2 * w, h), at(nearVertex, w / 2, h), nearVertex};
  }
  if (reverse) hole = reversedRing(hole);
  s.region.push_back(hole);
  if (!validPolygon(s.region)) {
    s.region.pop_back();
    return;
  }
  if (extra == 1) {
    const TpolyXyValues object{{p, nearVertex, r, p}};
    if (validPolygon(object)) s.object = object;
  } else if (extra == 2) {
    const Txyvalues cutter{r, nearVertex, at(nearVertex, 0, -3 * h)};
    if (simpleLine(cutter)) s.cutter = cutter;
  }
  s.nearTolerance = true;
}

// Rings that stand for nothing, and points repeated side by side, in the kernel's copy of a
// polygon: an empty ring, a ring of one or two points (as holes), or vertices given twice.
inline void addEmptyRings(Reader& in, TpolyXyValues& poly) {
  const int what = in.pick(4);
  const Txyvalues& outer = poly[0];
  const xyrec a = outer[in.pick(static_cast<int>(outer.size()) - 1)];
  const xyrec b = outer[in.pick(static_cast<int>(outer.size()) - 1)];
  const int where = 1 + in.pick(static_cast<int>(poly.size()));
  const int repeats = in.range(1, 3);
  Txyvalues ring;
  switch (what) {
    case 0: break;
    case 1: ring = {a}; break;
    case 2: ring = {a, b}; break;
    default:
      for (int m = 0; m < repeats; ++m) {
        Txyvalues& r = poly[in.pick(static_cast<int>(poly.size()))];
        const int k = in.pick(static_cast<int>(r.size()));
        const xyrec again = r[k];
        r.insert(r.begin() + k, again);
      }
      return;
  }
  poly.insert(poly.begin() + std::min(where, static_cast<int>(poly.size())), ring);
}

// The object with a zero-width spike (out from a vertex or an edge's middle and back, maybe
// through the box's edge), a ring of no area as a hole, or its outer ring touching itself: a loop
// from a vertex back to it, inside the ring or outside.
inline void makeInvalid(Reader& in, Scene& s, const Placement& pl) {
  const int what = in.pick(4);
  TpolyXyValues poly = s.object;
  const int r = what == 3 ? 0 : in.pick(static_cast<int>(poly.size()));
  Txyvalues& ring = poly[r];
  const int k = in.pick(static_cast<int>(ring.size()) - 1);
  static constexpr double kWay[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {2, -1}, {-1, 3}, {1, -1}};
  const int way = in.pick(8);
  const double reach = in.range(1, 10);
  const xyrec out = pl.step(kWay[way][0] * reach, kWay[way][1] * reach);
  const xyrec base = ring[k];
  const xyrec middle{(ring[k].x + ring[k + 1].x) / 2, (ring[k].y + ring[k + 1].y) / 2};
  const xyrec side = pl.step(in.range(-3, 3), in.range(-3, 3));
  const bool longer = in.flag();
  const xyrec tip{base.x + out.x, base.y + out.y};
  // A spike meets the rest of the polygon only where it leaves it.
  auto alone = [&](const xyrec& from, const xyrec& to) {
    const G spike = line({from, to}), edges(GEOSBoundary_r(geos(), polygon(s.object).get()));
    if (!spike || !edges) return false;
    const G common(GEOSIntersection_r(geos(), spike.get(), edges.get()));
    double x = 0, y = 0;
    return common && GEOSGeomTypeId_r(geos(), common.get()) == GEOS_POINT && GEOSGeomGetX_r(geos(), common.get(), &x) &&
           GEOSGeomGetY_r(geos(), common.get(), &y) && x + geosOrigin().x == from.x && y + geosOrigin().y == from.y;
  };
  switch (what) {
    case 0:  // from a vertex
      if (!alone(base, tip)) return;
      ring.insert(ring.begin() + k + 1, {tip, base});
      s.spikes = true;
      break;
    case 1: {  // from an edge's middle
      const xyrec end{middle.x + out.x, middle.y + out.y};
      if (!alone(middle, end)) return;
      ring.insert(ring.begin() + k + 1, {middle, end, middle});
      s.spikes = true;
      break;
    }
    case 2:  // a ring of no area
      poly.push_back(longer ? Txyvalues{base, tip, base}
                            : Txyvalues{base, {(base.x + tip.x) / 2, (base.y + tip.y) / 2}, tip, base});
      break;
    default: {  // a loop touching the ring at a vertex, with no inside in common with it
      Txyvalues loop{base, tip, {tip.x + side.x, tip.y + side.y}, base};
      if (!validPolygon({loop})) return;
      TpolyXyValues withHole = s.object;
      withHole.push_back(loop);
      const G a = polygon({s.object[0]}), b = polygon({loop});
      const bool inside = validPolygon(withHole);
      if (!inside && !(a && b && GEOSTouches_r(geos(), a.get(), b.get()) == 1)) return;
      // Run so that the ring touches itself without crossing: a loop inside the other way round
      // from the ring (a hole), one outside the same way (a second lobe).
      TlineMan& lm = createLineman();
      if ((lm.area(loop) > 0) != (lm.area(ring) > 0) ? !inside : inside) loop = reversedRing(loop);
      ring.insert(ring.begin() + k + 1, loop.begin() + 1, loop.end());
    }
  }
  s.invalidObject = poly;
}

inline void makeHostile(Reader& in, Scene& s) {
  static constexpr double kBad[] = {NAN, INFINITY, -INFINITY, 1e308};
  const double bad = kBad[in.pick(4)];
  Txyvalues ring = s.region[0];
  ring[in.pick(static_cast<int>(ring.size()))].x = bad;
  s.hostileRegion = s.region;
  s.hostileRegion.insert(s.hostileRegion.begin() + in.pick(static_cast<int>(s.region.size()) + 1), ring);
}

// Far from the origin, turned: 1e6 .. 1e10 away, where a rounding step of the coordinates nears
// the tolerance and beyond.
inline void moveFar(Reader& in, Placement& pl) {
  static constexpr double kFar[] = {1e6, 3e6, 1e7, 1e8, 1e9, 2e9, 4e9, 1e10};
  static constexpr double kTurn[] = {0.3, 1, std::numbers::pi / 7, 2.5, -0.9};
  const double far = kFar[in.pick(8)] * (1 + in.byte() / 997.0);
  pl.angle = kTurn[in.pick(5)];
  pl.dx = in.flag() ? far : -far;
  pl.dy = in.flag() ? far / 3 : -far * 0.7;
}

inline double largest(const TpolyXyValues& a) {
  double m = 0;
  for (const Txyvalues& r : a)
    for (const xyrec& p : r) m = std::max({m, std::abs(p.x), std::abs(p.y)});
  return m;
}

// The middle of the polygons' box, on a grid of a power of two above their spread, so that every
// coordinate less it is exact.
inline xyrec localOrigin(const TpolyXyValues& a, const TpolyXyValues& b) {
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (const TpolyXyValues* p : {&a, &b})
    for (const Txyvalues& ring : *p)
      for (const xyrec& q : ring) {
        x1 = std::min(x1, q.x);
        y1 = std::min(y1, q.y);
        x2 = std::max(x2, q.x);
        y2 = std::max(y2, q.y);
      }
  if (!(x1 <= x2 && y1 <= y2) || !std::isfinite(x2 - x1) || !std::isfinite(y2 - y1)) return {0, 0};
  const double spread = std::max(x2 - x1, y2 - y1);
  const double grid = std::ldexp(1.0, std::ilogb(std::max(spread, 1e-300)) + 1);
  return {std::nearbyint((x1 / 2 + x2 / 2) / grid) * grid, std::nearbyint((y1 / 2 + y2 / 2) / grid) * grid};
}

// The object a near copy of the region: its outer ring turned a little about its middle and scaled
// by nearly 1, at extents up to the widest spread the kernel takes and beyond, maybe far out. The
// ring's edges but the last two are split into many short ones first (a coast closed by long
// edges, as real outlines clipped to a map's frame are): the cuts along the long edges then come
// far along the ring, where a cut position as one number keeps fewest digits.
inline void makeNearCopy(Reader& in, Scene& s) {
  static constexpr double kTurn[] = {1e-4, 1e-3, 3e-3, 0.01, -0.02, 0.05};
  static constexpr double kScale[] = {1, 1, 1.0001, 0.999, 1.003};
  static constexpr double kExtent[] = {10, 1e4, 3.4e7, 7e7, 1.3e8, 2.8e8, 5.5e8};
  static constexpr double kFar[] = {0, 0, 1e6, 1e8, 5e9};
  const double turn = kTurn[in.pick(6)], scale = kScale[in.pick(5)], extent = kExtent[in.pick(7)];
  const double far = kFar[in.pick(5)] * (in.flag() ? 1 : -1);
  const int pieces = in.range(1, 200);
  const bool both = in.flag();  // the region's ring split the same way, or left as it is
  // Everything the scene holds, made extent wide about (far, far / 3).
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (const xyrec& q : s.region[0]) {
    x1 = std::min(x1, q.x);
    y1 = std::min(y1, q.y);
    x2 = std::max(x2, q.x);
    y2 = std::max(y2, q.y);
  }
  const double size = std::max(x2 - x1, y2 - y1);
  if (!(size > 0)) return;
  const double k = extent / size, cx = x1 / 2 + x2 / 2, cy = y1 / 2 + y2 / 2;
  auto map = [&](const xyrec& q) { return xyrec{(q.x - cx) * k + far, (q.y - cy) * k + far / 3}; };
  Txyvalues coast;
  const Txyvalues& outer = s.region[0];
  for (size_t i = 0; i + 1 < outer.size(); ++i) {
    const int split = i + 3 < outer.size() ? pieces : 1;
    for (int j = 0; j < split; ++j)
      coast.push_back(map({outer[i].x + (outer[i + 1].x - outer[i].x) * j / split,
                           outer[i].y + (outer[i + 1].y - outer[i].y) * j / split}));
  }
  coast.push_back(coast.front());
  const double c = std::cos(turn), sn = std::sin(turn), mx = far, my = far / 3;
  Txyvalues copy;
  for (const xyrec& q : coast)
    copy.push_back({mx + ((q.x - mx) * c - (q.y - my) * sn) * scale, my + ((q.x - mx) * sn + (q.y - my) * c) * scale});
  copy.back() = copy.front();
  TpolyXyValues region = s.region;
  for (Txyvalues& ring : region)
    for (xyrec& q : ring) q = map(q);
  if (both) region[0] = coast;
  const TpolyXyValues object{copy};
  if (!validPolygon(region) || !validPolygon(object)) return;
  s.region = region;
  s.object = object;
  for (Txyvalues* line : {&s.cutter, &s.path, &s.points})
    for (xyrec& q : *line) q = map(q);
  const xyrec a = map({s.bx1, s.by1}), b = map({s.bx2, s.by2});
  s.bx1 = a.x;
  s.by1 = a.y;
  s.bx2 = b.x;
  s.by2 = b.y;
  geosOrigin() = localOrigin(s.region, s.object);
  const double largestCoordinate = std::max(largest(s.region), largest(s.object));
  if (std::nextafter(largestCoordinate, INFINITY) - largestCoordinate > createTrig().equality / 128) s.nearTolerance = true;
}

// An outline and its own copy with every side moved by a hair (geometry_near_copy.h): the shape,
// turned or not, extent wide and moved offset extents from the origin, its copy's sides moved by by
// in, out or either way; a small square hole well inside, in the shape and its copy (moved with
// them, so that the copy's material shrinks or grows as its outer ring does), kept in the region,
// the object, both or neither. The object is the shape and the region its copy, or, swapped, the
// other way round.
struct MovedCopy {
  Outline shape = Outline::Rectangle;
  double angle = 0, extent = 1, offset = 0, by = 1e-9;
  Way way = Way::In;
  bool swapped = false, regionHole = false, objectHole = false;
};

// The object and the region of the case; false where the copy is not a valid polygon (sides moved
// out across a notch narrower than the move).
inline bool makeMovedCopy(const MovedCopy& m, TpolyXyValues& object, TpolyXyValues& region) {
  const Txyvalues base = placed(outline(m.shape, m.angle), m.extent, m.offset * m.extent, m.offset * m.extent * 0.37);
  const uint32_t seed = static_cast<uint32_t>(m.shape) * 31 + static_cast<uint32_t>(m.way);
  const std::vector<double> moves = sideMoves(base.size() - 1, m.way, m.by, seed);
  TpolyXyValues shape{base}, copy{movedSides(base, moves)};
  if (m.regionHole || m.objectHole) {
    // A square about a point well inside the shape, a third as far from it as its boundary.
    const xyrec saved = geosOrigin();
    geosOrigin() = {0, 0};
    const G b = polygon(shape);
    const G at(GEOSPointOnSurface_r(geos(), b.get()));
    const G edges(GEOSBoundary_r(geos(), b.get()));
    geosOrigin() = saved;
    double x = 0, y = 0, d = 0;
    if (!at || !edges || !GEOSGeomGetX_r(geos(), at.get(), &x) || !GEOSGeomGetY_r(geos(), at.get(), &y) ||
        !GEOSDistance_r(geos(), at.get(), edges.get(), &d))
      return false;
    const double h = d / 3;
    const Txyvalues hole{{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}, {x - h, y - h}};
    std::vector<double> holeMoves = sideMoves(4, m.way, m.by, seed + 1);
    for (double& move : holeMoves) move = -move;  // the material shrinks where the hole grows
    shape.push_back(hole);
    copy.push_back(movedSides(hole, holeMoves));
  }
  object = m.swapped ? copy : shape;
  region = m.swapped ? shape : copy;
  if (!m.objectHole) object.resize(1);
  if (!m.regionHole) region.resize(1);
  return validPolygon(object) && validPolygon(region);
}

// The moved-copy family decoded from the input's last eight bytes, which end with kMovedCopy.
constexpr uint8_t kMovedCopy = 0xc5;
constexpr size_t kMovedCopyBytes = 8;
inline MovedCopy readMovedCopy(const uint8_t* trailer) {
  static constexpr double kAngle[] = {0, 0, 0.3, std::numbers::pi / 7, 1};
  static constexpr double kExtent[] = {1e-2, 0.1, 1, 13, 1e2, 1e4, 1e6};
  static constexpr double kOffset[] = {0, 0, 1, 37, 100, -100};
  static constexpr double kBy[] = {0, 1e-12, 1e-10, 1e-9, 1e-8, 1e-7, 5e-7, 1e-6, 1.5e-6, 2e-6, 3e-6, 4e-6};
  Reader in(trailer, kMovedCopyBytes - 1);
  MovedCopy m;
  m.shape = static_cast<Outline>(in.pick(static_cast<int>(Outline::Count)));
  m.angle = kAngle[in.pick(5)];
  m.extent = kExtent[in.pick(7)];
  m.offset = kOffset[in.pick(6)];
  m.by = kBy[in.pick(12)];
  m.way = static_cast<Way>(in.pick(3));
  const int flags = in.byte();
  m.swapped = flags & 1;
  m.regionHole = flags & 2;
  m.objectHole = flags & 4;
  return m;
}

// The scene made a moved-copy case: its box is the region's outer ring's box (the object's sides
// there a hair from the box's), and its cutter, path and points, made on the grid about the
// region, are moved onto the case's outline.
inline void useMovedCopy(const MovedCopy& m, Scene& s) {
  TpolyXyValues object, region;
  if (!makeMovedCopy(m, object, region)) return;
  s.object = object;
  s.region = region;
  createLineman().bounds(s.bx1, s.by1, s.bx2, s.by2, region[0]);
  const Placement onto{m.extent / 12, 0, m.offset * m.extent, m.offset * m.extent * 0.37};
  for (Txyvalues* line : {&s.cutter, &s.path, &s.points}) place(onto, *line);
  geosOrigin() = localOrigin(s.region, s.object);
  s.nearTolerance = true;
}

inline bool makeScene(const uint8_t* data, size_t size, Scene& s) {
  // The moved-copy family, where the input's last byte asks for it, from the bytes before it.
  const bool movedCopy = size > kMovedCopyBytes && data[size - 1] == kMovedCopy;
  if (movedCopy) size -= kMovedCopyBytes;
  Reader in(data, size);
  geosOrigin() = {0, 0};
  static constexpr double kScale[] = {1, 1, 0.37, 13, 1e-3, 250};
  static constexpr double kAngle[] = {0, 0, 0, 0.1, 0.6435011087932844, std::numbers::pi / 6};
  static constexpr double kOffset[] = {0, 0, 1234.5, -5e4, 1e6, 1e7};
  Placement pl;
  pl.scale = kScale[in.pick(6)];
  pl.angle = kAngle[in.pick(6)];
  pl.dx = kOffset[in.pick(6)];
  pl.dy = in.flag() ? pl.dx : -pl.dx / 3;
  s.region = makeRegion(in);
  s.object = makeObject(in, s.region);
  double x1 = in.range(-2, 12), y1 = in.range(-2, 12), x2 = x1 + in.range(1, 12), y2 = y1 + in.range(1, 12);
  if (in.pick(3) == 0) {  // the box on a vertex of the region or the object
    const TpolyXyValues& p = in.flag() ? s.region : s.object;
    const xyrec v = pointOf(in, p[in.pick(static_cast<int>(p.size()))]);
    (in.flag() ? x1 : x2) = v.x;
    (in.flag() ? y1 : y2) = v.y;
  }
  s.cutter = makeLine(in, s.region);
  s.path = makeLine(in, in.flag() ? s.region : s.object);
  for (int i = 0; i < 3; ++i) s.points.push_back({in.range(-1, 25) * 0.5, in.range(-1, 25) * 0.5});
  orient(in, s.region);
  orient(in, s.object);
  auto placeBox = [&] {
    const xyrec a = pl.at({x1, y1}), b = pl.at({x2, y2});
    s.bx1 = std::min(a.x, b.x);
    s.by1 = std::min(a.y, b.y);
    s.bx2 = std::max(a.x, b.x);
    s.by2 = std::max(a.y, b.y);
    return s.bx1 < s.bx2 && s.by1 < s.by2;
  };
  if (!placeBox()) return false;
  const Nudge nudge = readNudge(in, s.object);
  // The later families, one bit each.
  const int families = in.byte();
  if (families & 1) s.cutter = cutterThroughTouch(in, s.region);
  if (families & 2) moveFar(in, pl);
  if (!placeBox()) return false;
  for (TpolyXyValues* p : {&s.region, &s.object})
    for (Txyvalues& ring : *p) place(pl, ring);
  place(pl, s.cutter);
  place(pl, s.path);
  place(pl, s.points);
  geosOrigin() = localOrigin(s.region, s.object);
  applyNudge(nudge, s.object);
  s.nearTolerance = nudge.nearTolerance;
  // So far out that a rounding step of the coordinates is a sizeable part of the tolerance, every
  // exact meeting of the scene's grid is a meeting within rounding, which the tolerance decides.
  const double far = std::max(largest(s.region), largest(s.object));
  if (std::nextafter(far, INFINITY) - far > createTrig().equality / 128) s.nearTolerance = true;
  if (families & 4) addNearHole(in, s, pl);
  if (families & 64) makeNearCopy(in, s);
  if (movedCopy) useMovedCopy(readMovedCopy(data + size), s);
  s.kernelRegion = s.region;
  s.kernelObject = s.object;
  if (families & 8) addEmptyRings(in, in.flag() ? s.kernelRegion : s.kernelObject);
  if (families & 16) makeInvalid(in, s, pl);
  if (families & 32) makeHostile(in, s);
  // Rounding in the placement or a move may have spoilt a polygon: such scenes are left out.
  return validPolygon(s.region) && validPolygon(s.object);
}

// ---------------------------------------------------------------------------------------------
// Checks

struct Report {
  std::vector<std::string> faults;
  std::map<std::string, long> skipped;  // comparisons the tolerance decides, by reason
  long compared = 0;
  void fault(const char* op, const char* fmt, ...) __attribute__((format(printf, 3, 4))) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    faults.push_back(std::string(op) + ": " + text);
  }
};

struct Pieces {
  double area = 0;
  int count = 0;  // polygons at least the tolerance wide
  int slivers = 0;
};

// A piece whose mean width is within a few tolerances is a sliver: the kernel may keep or drop it,
// as the bands in which it takes points to lie on a boundary are twice the tolerance wide either
// side.
inline bool sliver(double area, double perimeter) {
  return !(2 * std::abs(area) > 4 * createTrig().equality * perimeter);
}

inline Pieces geosPieces(const GEOSGeometry* g) {
  std::vector<std::pair<double, double>> polys;
  polygonsOf(g, polys);
  Pieces p;
  for (const auto& [a, l] : polys) {
    p.area += a;
    if (sliver(a, l)) {
      ++p.slivers;
    } else {
      ++p.count;
    }
  }
  return p;
}

// A polygon's area whichever way its rings run: the outer ring's less the holes'.
inline double netArea(const TpolyXyValues& poly) {
  TlineMan& lm = createLineman();
  double a = 0;
  for (size_t r = 0; r < poly.size(); ++r) a += (r == 0 ? 1 : -1) * std::abs(lm.area(poly[r]));
  return a;
}

// The length of the rings' edges, an edge run there and back (a zero-width spike the answer keeps
// as the object had it) counted out: it bounds nothing, and would make a piece look narrow.
inline double edgeLength(const TpolyXyValues& poly) {
  double l = 0;
  for (const Txyvalues& ring : poly) {
    std::vector<xyrec> kept;
    for (const xyrec& q : ring) {
      if (!kept.empty() && kept.back() == q) continue;
      if (kept.size() >= 2 && kept[kept.size() - 2] == q) {
        kept.pop_back();
        continue;
      }
      kept.push_back(q);
    }
    for (size_t i = 0; i + 1 < kept.size(); ++i) l += std::hypot(kept[i + 1].x - kept[i].x, kept[i + 1].y - kept[i].y);
  }
  return l;
}

inline Pieces kernelPieces(const TpolyPolyXYvalues& polys) {
  Pieces p;
  for (const TpolyXyValues& poly : polys) {
    const double a = netArea(poly);
    p.area += a;
    if (sliver(a, edgeLength(poly))) {
      ++p.slivers;
    } else {
      ++p.count;
    }
  }
  return p;
}


struct Tolerances {
  double area = 0;
  bool counts = true;
};

// Areas agree to 1e-9 of the inputs' areas, plus the rounding of coordinates this far out; where
// the object was moved by about the tolerance, to the tolerance times the edges' length.
inline Tolerances tolerances(const Scene& s, double inputArea, double edges) {
  TlineMan& lm = createLineman();
  const double far = std::max(largest(s.region), largest(s.object));
  Tolerances t;
  t.area = 1e-9 * inputArea + 1e-13 * far * edges;
  if (s.nearTolerance) {
    t.area += 4 * createTrig().equality * (lm.linelength(s.object) + lm.linelength(s.region) + edges);
    t.counts = false;
  }
  return t;
}

// The fewest and the most pieces GEOS's answer may stand for where the tolerance decides: parted
// at every neck narrower than twice it (each polygon buffered in by it: the kernel takes points
// within twice the tolerance of a boundary to lie on it), and, unless the pieces are faces sharing
// edges, joined where they come within that of each other (buffered out).
inline void countRange(const GEOSGeometry* g, bool faces, int count, int& least, int& most) {
  const double half = createTrig().equality;
  least = most = count;
  std::vector<const GEOSGeometry*> parts;
  const int type = GEOSGeomTypeId_r(geos(), g);
  if (type == GEOS_POLYGON) {
    parts.push_back(g);
  } else {
    for (int i = 0; i < GEOSGetNumGeometries_r(geos(), g); ++i) parts.push_back(GEOSGetGeometryN_r(geos(), g, i));
  }
  int parted = 0;
  for (const GEOSGeometry* part : parts) {
    const G in(GEOSBuffer_r(geos(), part, -half, 2));
    std::vector<std::pair<double, double>> polys;
    if (in) polygonsOf(in.get(), polys);
    parted += static_cast<int>(polys.size());
  }
  most = std::max(most, parted);
  if (faces) return;
  const G out(GEOSBuffer_r(geos(), g, half, 2));
  std::vector<std::pair<double, double>> polys;
  if (out) polygonsOf(out.get(), polys);
  int joined = 0;
  for (const auto& [a, l] : polys)
    if (!sliver(a, l)) ++joined;
  least = std::min(least, joined);
}

inline void compare(Report& r, const char* op, const Scene& s, const Pieces& k, const Pieces& g, double inputArea,
                    double edges, const GEOSGeometry* answer, bool faces) {
  ++r.compared;
  const Tolerances t = tolerances(s, inputArea, edges);
  if (!(std::abs(k.area - g.area) <= t.area)) {
    // What moving every edge of the object and the region by the tolerance can change.
    TlineMan& lm = createLineman();
    const double moved = 2 * createTrig().equality * (lm.linelength(s.object) + lm.linelength(s.region) + edges);
    if (std::abs(k.area - g.area) <= t.area + moved) {
      ++r.skipped["area within what moving the edges by the tolerance changes"];
    } else {
      r.fault(op, "area %.17g, GEOS %.17g (%d and %d pieces)", k.area, g.area, k.count, g.count);
    }
  }
  if (!t.counts) {
    ++r.skipped["piece count: object moved by about the tolerance"];
  } else if (k.count != g.count) {
    int least = g.count, most = g.count;
    if (answer) countRange(answer, faces, g.count, least, most);
    if (k.count >= least && k.count <= most) {
      ++r.skipped["piece count: parted or joined within the tolerance"];
    } else {
      r.fault(op, "%d pieces, GEOS %d (areas %.17g and %.17g)", k.count, g.count, k.area, g.area);
    }
  }
  if (k.slivers + g.slivers > 0) ++r.skipped["slivers narrower than the tolerance not counted"];
}

// The kernel's answer as the pieces it stands for.
inline bool answerPieces(int32_t code, const Tclipper& c, const TpolyXyValues& object, TpolyPolyXYvalues& out) {
  switch (code) {
    case clip_outside:
      out.clear();
      return true;
    case clip_surround:
      out = {object};
      return true;
    case clip_inside:
    case clip_cut:
      out = c.results;
      return true;
    default:
      return false;
  }
}

// Inputs spreading so far that the kernel refuses them (2^48 tolerances from their middle; a
// little less here, as the kernel measures from the middle of what one operation is given).
inline bool tooWide(const Scene& s) {
  const xyrec o = geosOrigin();
  double spread = std::max({std::abs(s.bx1 - o.x), std::abs(s.bx2 - o.x), std::abs(s.by1 - o.y), std::abs(s.by2 - o.y)});
  for (const TpolyXyValues* p : {&s.region, &s.object})
    for (const Txyvalues& ring : *p)
      for (const xyrec& q : ring) spread = std::max({spread, std::abs(q.x - o.x), std::abs(q.y - o.y)});
  for (const Txyvalues* line : {&s.cutter, &s.path})
    for (const xyrec& q : *line) spread = std::max({spread, std::abs(q.x - o.x), std::abs(q.y - o.y)});
  return spread > 0x1p47 * createTrig().equality;
}

inline void clipCase(Report& r, const char* op, const Scene& s, int32_t code, const Tclipper& c,
                     const TpolyXyValues& object, const GEOSGeometry* region, double regionArea) {
  TpolyPolyXYvalues got;
  if (code == clip_unknown && tooWide(s)) {
    ++r.skipped["refused: inputs spread too far for the tolerance"];
    return;
  }
  if (!answerPieces(code, c, object, got)) {
    r.fault(op, "answered %d", code);
    return;
  }
  const G o = polygon(object);
  const G want(GEOSIntersection_r(geos(), o.get(), region));
  if (!want) {
    ++r.skipped["GEOS failed"];
    return;
  }
  // Rounding in GEOS's own overlay, where rings touch a hair from a vertex, may give a polygon
  // whose holes outweigh it: no answer to compare with.
  if (!valid(want)) {
    ++r.skipped["GEOS answer not valid"];
    return;
  }
  // Where edges lie on one another within rounding, GEOS's overlay may answer the object within
  // the region otherwise than the region within the object: no answer to compare with.
  const G other(GEOSIntersection_r(geos(), region, o.get()));
  if (!other || !(std::abs(area(other.get()) - area(want.get())) <= tolerances(s, std::max(netArea(object), regionArea), 0).area)) {
    ++r.skipped["GEOS answers otherwise with its arguments swapped"];
    return;
  }
  TlineMan& lm = createLineman();
  compare(r, op, s, kernelPieces(got), geosPieces(want.get()), std::max(netArea(object), regionArea),
          lm.linelength(object), want.get(), false);
  // The answer's code says how they lie.
  const double oa = netArea(object), wa = area(want.get());
  const double tol = tolerances(s, std::max(oa, regionArea), lm.linelength(object)).area;
  if (code == clip_surround && !(std::abs(wa - oa) <= tol)) r.fault(op, "surround, yet GEOS keeps %.17g of %.17g", wa, oa);
  if (code == clip_outside && !(wa <= tol)) r.fault(op, "outside, yet GEOS keeps %.17g", wa);
}

// clipToBox takes a polygon through a clipper of its own for boxes; the general clipper, given the
// box as a loop, must answer the same pieces.
inline void boxTwinCase(Report& r, const char* op, const Scene& s, const TpolyXyValues& object, double boxArea) {
  Tclipper box, general;
  const Txyvalues loop{{s.bx1, s.by1}, {s.bx1, s.by2}, {s.bx2, s.by2}, {s.bx2, s.by1}, {s.bx1, s.by1}};
  TpolyPolyXYvalues a, b;
  // An answer that is no answer is the GEOS comparison's fault already.
  if (!answerPieces(box.clipToBox(s.bx1, s.by1, s.bx2, s.by2, object, o_polyGon), box, object, a) ||
      !answerPieces(general.clipToLoop(loop, object, o_polyGon), general, object, b))
    return;
  ++r.compared;
  const Pieces k = kernelPieces(a), g = kernelPieces(b);
  TlineMan& lm = createLineman();
  const Tolerances t = tolerances(s, std::max(netArea(object), boxArea), lm.linelength(object));
  // Each clipper decides by the tolerance its own way at a hair from a side: what moving the
  // edges by it changes may differ.
  const double moved = 2 * createTrig().equality * (lm.linelength(object) + lm.linelength(loop));
  if (!(std::abs(k.area - g.area) <= t.area)) {
    if (std::abs(k.area - g.area) <= t.area + moved) {
      ++r.skipped["area within what moving the edges by the tolerance changes"];
    } else {
      r.fault(op, "area %.17g, general path %.17g (%d and %d pieces)", k.area, g.area, k.count, g.count);
    }
  }
  if (t.counts && k.count != g.count) {
    // Pieces parted or joined within the tolerance, one clipper's way or the other's.
    int least = k.count, most = k.count;
    const G pieces = multipolygon(a);
    if (pieces) countRange(pieces.get(), false, k.count, least, most);
    if (g.count >= least && g.count <= most) {
      ++r.skipped["piece count: parted or joined within the tolerance"];
    } else {
      r.fault(op, "%d pieces, general path %d (areas %.17g and %.17g)", k.count, g.count, k.area, g.area);
    }
  }
}

// The length of path within band of the rings' edges, by distances: the points of a segment that
// near an edge make one stretch of it (the band about an edge is convex), found as where the
// segment meets the band's discs about the edge's ends and its strip along the edge, and joined
// over the edges. A buffer of the boundary would do it, but GEOS's collapses at coordinates of
// 1e5 and more, where a band of a few 1e-6 is a few rounding steps wide.
inline double lengthNear(const Txyvalues& path, const TpolyXyValues& rings, double band) {
  double total = 0;
  std::vector<std::pair<double, double>> spans;
  for (size_t k = 0; k + 1 < path.size(); ++k) {
    const xyrec &a = path[k], &b = path[k + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
    if (!(dd > 0)) continue;
    spans.clear();
    for (const Txyvalues& ring : rings)
      for (size_t e = 0; e + 1 < ring.size(); ++e) {
        const xyrec &p = ring[e], &q = ring[e + 1];
        if (std::max(a.x, b.x) < std::min(p.x, q.x) - band || std::min(a.x, b.x) > std::max(p.x, q.x) + band ||
            std::max(a.y, b.y) < std::min(p.y, q.y) - band || std::min(a.y, b.y) > std::max(p.y, q.y) + band)
          continue;
        double lo = 2, hi = -1;
        auto take = [&](double t0, double t1) {
          t0 = std::max(t0, 0.0);
          t1 = std::min(t1, 1.0);
          if (t0 <= t1) lo = std::min(lo, t0), hi = std::max(hi, t1);
        };
        for (const xyrec& v : {p, q}) {  // |a - v + t (b - a)| <= band
          const double fx = a.x - v.x, fy = a.y - v.y, half = (fx * dx + fy * dy) / dd;
          const double disc = half * half - (fx * fx + fy * fy - band * band) / dd;
          if (disc >= 0) take(-half - std::sqrt(disc), -half + std::sqrt(disc));
        }
        const double ex = q.x - p.x, ey = q.y - p.y, len = std::hypot(ex, ey);
        if (len > 0) {  // 0 <= along <= len and |across| <= band, in the edge's own axes
          const double ux = ex / len, uy = ey / len;
          const double au = (a.x - p.x) * ux + (a.y - p.y) * uy, an = (a.y - p.y) * ux - (a.x - p.x) * uy;
          const double du = dx * ux + dy * uy, dn = dy * ux - dx * uy;
          double t0 = 0, t1 = 1;
          auto slab = [&](double start, double step, double low, double high) {
            if (step == 0) {
              if (start < low || start > high) t0 = 2;
              return;
            }
            const double s0 = (low - start) / step, s1 = (high - start) / step;
            t0 = std::max(t0, std::min(s0, s1));
            t1 = std::min(t1, std::max(s0, s1));
          };
          slab(au, du, 0, len);
          slab(an, dn, -band, band);
          take(t0, t1);
        }
        if (lo <= hi) spans.push_back({lo, hi});
      }
    std::sort(spans.begin(), spans.end());
    double covered = 0, reach = -1;
    for (const auto& [t0, t1] : spans) {
      if (t1 <= reach) continue;
      covered += t1 - std::max(t0, reach);
      reach = t1;
    }
    total += covered * std::sqrt(dd);
  }
  return total;
}

inline void lineCase(Report& r, const char* op, const Scene& s, int32_t code, const Tclipper& c, const Txyvalues& path,
                     const GEOSGeometry* region, const TpolyXyValues& rings) {
  TlineMan& lm = createLineman();
  double got = 0;
  if (code == clip_surround) {
    got = lm.linelength(path);
  } else if (code == clip_cut) {
    for (const TpolyXyValues& p : c.results) got += lm.linelength(p);
  } else if (code == clip_unknown && tooWide(s)) {
    ++r.skipped["refused: inputs spread too far for the tolerance"];
    return;
  } else if (code != clip_outside) {
    r.fault(op, "line answered %d", code);
    return;
  }
  const G l = line(path);
  const G in(GEOSIntersection_r(geos(), l.get(), region));
  const G edge(GEOSBoundary_r(geos(), region));
  if (!in || !edge) {
    ++r.skipped["GEOS failed"];
    return;
  }
  // Along edges lying on one line within rounding (turned), GEOS's overlay may take in a stretch
  // twice, or one that lies outside, across a notch's mouth: what it keeps must be no longer than
  // the line, and each stretch must lie in the region at its middle.
  if (length(in.get()) > length(l.get()) * (1 + 1e-9) + 2 * createTrig().equality) {
    ++r.skipped["GEOS's overlay keeps a stretch twice"];
    return;
  }
  for (int i = 0; i < std::max(1, GEOSGetNumGeometries_r(geos(), in.get())); ++i) {
    const GEOSGeometry* part = GEOSGetNumGeometries_r(geos(), in.get()) > 0 ? GEOSGetGeometryN_r(geos(), in.get(), i) : in.get();
    if (GEOSGeomTypeId_r(geos(), part) != GEOS_LINESTRING || GEOSisEmpty_r(geos(), part)) continue;
    const G middle(GEOSInterpolateNormalized_r(geos(), part, 0.5));
    double d = 0;
    if (middle && GEOSDistance_r(geos(), middle.get(), region, &d) && d > 2 * createTrig().equality) {
      ++r.skipped["GEOS's overlay keeps a stretch outside"];
      return;
    }
    const G inside(middle ? GEOSBuffer_r(geos(), middle.get(), 2 * createTrig().equality, 2) : nullptr);
    if (inside && GEOSIntersects_r(geos(), inside.get(), region) == 1 && GEOSWithin_r(geos(), middle.get(), region) != 1 &&
        GEOSDistance_r(geos(), middle.get(), edge.get(), &d) && d > 2 * createTrig().equality) {
      ++r.skipped["GEOS's overlay keeps a stretch outside"];
      return;
    }
  }
  ++r.compared;
  // Pieces along the region's edges (within twice the tolerance) are the boundary's, kept or not: both
  // answers stand (GEOS itself may find them a rounding inside or outside).
  const double along = lengthNear(path, rings, 2 * createTrig().equality);
  const double least = length(in.get()) - along, most = length(in.get()) + along;
  const double tol = 1e-9 * lm.linelength(path) + 1e-13 * largest({path}) * 16 +
                     (s.nearTolerance ? 8 * createTrig().equality * 16 : 0);
  if (!(got >= least - tol && got <= most + tol)) r.fault(op, "line length %.17g, GEOS %.17g .. %.17g", got, least, most);
}

// Whether a point inside face f lies inside poly and clear of its boundary by more than twice
// the tolerance.
inline bool clearlyInside(const GEOSGeometry* poly, const GEOSGeometry* f) {
  const G point(GEOSPointOnSurface_r(geos(), f));
  const G edges(GEOSBoundary_r(geos(), poly));
  double d = 0;
  return point && edges && GEOSContains_r(geos(), poly, point.get()) == 1 &&
         GEOSDistance_r(geos(), point.get(), edges.get(), &d) == 1 && d > 2 * createTrig().equality;
}

// The faces of the polygon and the cutter, as GEOS makes them.
inline G geosCut(const GEOSGeometry* poly, const Txyvalues& cutter) {
  const G edges(GEOSBoundary_r(geos(), poly));
  const G cut = line(cutter);
  if (!edges || !cut) return {};
  const G noded(GEOSUnion_r(geos(), edges.get(), cut.get()));
  if (!noded) return {};
  const GEOSGeometry* parts[] = {noded.get()};
  G faces(GEOSPolygonize_r(geos(), parts, 1));
  if (!faces) return {};
  std::vector<GEOSGeometry*> inside;
  for (int i = 0; i < GEOSGetNumGeometries_r(geos(), faces.get()); ++i) {
    // A face inside the polygon, judged by how much of it lies there: noding a cutter that
    // passes a vertex within rounding can leave a face's own point a rounding outside.
    // A thin face far out is judged by a point well inside it: the overlay may snap such a face
    // to nothing when it intersects it with the polygon.
    const GEOSGeometry* f = GEOSGetGeometryN_r(geos(), faces.get(), i);
    const G common(GEOSIntersection_r(geos(), f, poly));
    if ((common && area(common.get()) > area(f) / 2) || clearlyInside(poly, f))
      inside.push_back(GEOSGeom_clone_r(geos(), f));
  }
  return G(GEOSGeom_createCollection_r(geos(), GEOS_MULTIPOLYGON, inside.data(), static_cast<unsigned>(inside.size())));
}

// Puts v into the nearest edge of the polygon's rings (other than ring skip) when it lies within
// the tolerance of it, or in place of the vertex it lies beside: the kernel takes it to meet the
// boundary there, and GEOS nodes only where lines cross or meet exactly (an edge's middle, placed,
// lies a rounding off it; so does a hole's vertex on another ring, turned).
inline void putOnRings(TpolyXyValues& poly, const xyrec& v, size_t skip, double reach) {
  size_t ring = 0, at = 0;
  double best = 0, bestU = 0;
  bool found = false;
  for (size_t r = 0; r < poly.size(); ++r)
    for (size_t k = 0; r != skip && k + 1 < poly[r].size(); ++k) {
      double u = 0, fx = 0, fy = 0;
      const xyrec &p = poly[r][k], &q = poly[r][k + 1];
      const double d = createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y, u, fx, fy);
      if (!found || d < best) {
        found = true;
        best = d;
        bestU = u;
        ring = r;
        at = k;
      }
    }
  if (!found || !(best <= reach)) return;
  Txyvalues& rr = poly[ring];
  if (rr[at] == v || rr[at + 1] == v) return;
  const double d0 = std::hypot(v.x - rr[at].x, v.y - rr[at].y), d1 = std::hypot(v.x - rr[at + 1].x, v.y - rr[at + 1].y);
  if (std::min(d0, d1) <= reach) {
    const size_t k = d0 <= d1 ? at : at + 1;
    rr[k] = v;
    if (k == 0) rr.back() = v;
    if (k + 1 == rr.size()) rr.front() = v;
  } else if (bestU > 0 && bestU < 1) {
    rr.insert(rr.begin() + static_cast<std::ptrdiff_t>(at) + 1, v);
  }
}

// The polygon as GEOS is to see it for a cut: where its rings come within four times the tolerance
// (the kernel makes such rings meet before it cuts), and where the line's vertices lie on them
// within twice the tolerance, they meet exactly.
inline TpolyXyValues meetingExactly(const TpolyXyValues& poly, const Txyvalues& xy) {
  const double eq = createTrig().equality;
  TpolyXyValues out = poly;
  for (size_t r = 0; r < poly.size(); ++r)
    for (const xyrec& v : poly[r]) putOnRings(out, v, r, 4 * eq);
  for (const xyrec& v : xy) putOnRings(out, v, poly.size(), 2 * eq);
  return out;
}

// The line with each vertex of the polygon that lies within the tolerance of one of its segments
// put into it: the kernel takes the line to pass through the vertex there.
inline Txyvalues throughVertices(const Txyvalues& xy, const TpolyXyValues& poly) {
  const double eq = createTrig().equality;
  Txyvalues out;
  for (size_t k = 0; k + 1 < xy.size(); ++k) {
    out.push_back(xy[k]);
    std::vector<std::pair<double, xyrec>> on;
    for (const Txyvalues& ring : poly)
      for (const xyrec& v : ring) {
        double u = 0, fx = 0, fy = 0;
        const xyrec &a = xy[k], &b = xy[k + 1];
        if (createTrig().DistanceTo(v.x, v.y, a.x, a.y, b.x, b.y, u, fx, fy) <= 2 * eq && u > 0 && u < 1 &&
            !(v == a) && !(v == b))
          on.push_back({u, v});
      }
    std::sort(on.begin(), on.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& [u, v] : on)
      if (!(out.back() == v)) out.push_back(v);
  }
  if (!xy.empty() && !(out.empty() ? false : out.back() == xy.back())) out.push_back(xy.back());
  return out;
}

inline void cutCase(Report& r, const Scene& s, const GEOSGeometry* given, double regionArea) {
  const Txyvalues through = throughVertices(s.cutter, s.region);
  const G snapped = polygon(meetingExactly(s.region, through));
  const GEOSGeometry* region = snapped ? snapped.get() : given;
  Tclipper c;
  const int32_t code = c.cutPolygon(s.kernelRegion, s.cutter);
  TpolyPolyXYvalues got;
  if (code == clip_cut || code == clip_surround) {
    got = c.results;
  } else if (code == clip_outside || code == clip_invalid ||
             (code == clip_inside && createLineman().closed(s.cutter))) {  // a ring around it cuts nothing
    got = {s.region};
  } else if (code == clip_unknown && tooWide(s)) {
    ++r.skipped["refused: inputs spread too far for the tolerance"];
    return;
  } else {
    r.fault("cutPolygon", "answered %d", code);
    return;
  }
  const G want = geosCut(region, through);
  if (!want) {
    ++r.skipped["GEOS failed"];
    return;
  }
  // GEOS's own noding of a cutter through a vertex within rounding may leave a ring open, and
  // its faces then do not cover the polygon: no answer to compare with.
  if (!(std::abs(area(want.get()) - regionArea) <= tolerances(s, regionArea, 0).area)) {
    ++r.skipped["GEOS faces do not cover the polygon"];
    return;
  }
  compare(r, "cutPolygon", s, kernelPieces(got), geosPieces(want.get()), regionArea,
          createLineman().linelength(s.cutter), want.get(), true);
}

inline void pointCases(Report& r, const Scene& s, const GEOSGeometry* region) {
  TlineMan& lm = createLineman();
  const TpreparedPolygon prepared(s.kernelRegion);
  const G edge(GEOSBoundary_r(geos(), region));
  for (const xyrec& p : s.points) {
    const G pt(GEOSGeom_createPointFromXY_r(geos(), p.x - geosOrigin().x, p.y - geosOrigin().y));
    double d = 0;
    if (!edge || !GEOSDistance_r(geos(), pt.get(), edge.get(), &d)) continue;
    // On the boundary, within the tolerance, the kernel answers by its own rule (a hole's edge
    // inside, the outer ring's outside).
    if (d <= 2 * createTrig().equality + 1e-13 * largest(s.region)) {
      ++r.skipped["point within the tolerance of the boundary"];
      continue;
    }
    ++r.compared;
    const bool want = GEOSContains_r(geos(), region, pt.get()) == 1;
    if (lm.inPolygon(p.x, p.y, s.kernelRegion) != want) r.fault("inPolygon", "(%.17g %.17g): GEOS says %d", p.x, p.y, want);
    if (prepared.inPolygon(p.x, p.y) != want)
      r.fault("TpreparedPolygon", "(%.17g %.17g): GEOS says %d", p.x, p.y, want);
  }
}

inline void distanceCases(Report& r, const Scene& s) {
  // Segments of the object against segments of the region (many collinear or nearly so, apart or
  // overlapping), and the rings' lines against each other.
  const Txyvalues &a = s.object[0], &b = s.region[s.region.size() - 1];
  const double far = std::max(largest(s.region), largest(s.object));
  const double tol = 1e-9 + 1e-14 * far;
  TlinesIntersect li;
  for (size_t i = 0; i + 1 < a.size() && i < 6; ++i)
    for (size_t j = 0; j + 1 < b.size() && j < 6; ++j) {
      li.setA(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y);
      li.setB(b[j].x, b[j].y, b[j + 1].x, b[j + 1].y);
      const double got = li.Distance();
      const G la = line({a[i], a[i + 1]}), lb = line({b[j], b[j + 1]});
      double want = 0;
      if (!GEOSDistance_r(geos(), la.get(), lb.get(), &want)) continue;
      ++r.compared;
      if (!(std::abs(got - want) <= tol))
        r.fault("Distance", "(%.17g %.17g)-(%.17g %.17g) to (%.17g %.17g)-(%.17g %.17g): %.17g, GEOS %.17g", a[i].x, a[i].y,
                a[i + 1].x, a[i + 1].y, b[j].x, b[j].y, b[j + 1].x, b[j + 1].y, got, want);
    }
  double ua = 0, xa = 0, ya = 0, ub = 0, xb = 0, yb = 0;
  const double got = createLineman().DistanceTo(a, b, ua, xa, ya, ub, xb, yb);
  const G la = line(a), lb = line(b);
  double want = 0;
  if (GEOSDistance_r(geos(), la.get(), lb.get(), &want)) {
    // The line manager's crossing test takes segments as meeting within the tolerance of their
    // parameters: lines that far apart are at 0 on purpose.
    double longest = 0;
    for (const Txyvalues* l : {&a, &b})
      for (size_t i = 0; i + 1 < l->size(); ++i)
        longest = std::max(longest, std::hypot((*l)[i + 1].x - (*l)[i].x, (*l)[i + 1].y - (*l)[i].y));
    if (got == 0 && want > tol && want <= createTrig().equality * (longest + 1)) {
      ++r.skipped["lines within the crossing test's tolerance"];
    } else {
      ++r.compared;
      if (!(std::abs(got - want) <= tol)) r.fault("DistanceTo", "lines: %.17g, GEOS %.17g", got, want);
    }
  }
}

inline void centroidCase(Report& r, const Scene& s, const GEOSGeometry* region, double regionArea) {
  double x = 0, y = 0;
  createLineman().Centroid(s.kernelRegion, x, y);
  const G c(GEOSGetCentroid_r(geos(), region));
  double wx = 0, wy = 0;
  if (!c || !GEOSGeomGetX_r(geos(), c.get(), &wx) || !GEOSGeomGetY_r(geos(), c.get(), &wy)) return;
  wx += geosOrigin().x;
  wy += geosOrigin().y;
  ++r.compared;
  const double size = std::sqrt(regionArea);
  const double tol = 1e-9 * size + 1e-13 * largest(s.region);
  if (!(std::abs(x - wx) <= tol && std::abs(y - wy) <= tol))
    r.fault("Centroid", "(%.17g %.17g), GEOS (%.17g %.17g)", x, y, wx, wy);
}

// Every comparison on the scene the bytes make; a scene that cannot be made is no case.
// Every operation on a region with a ring that is not finite, the answers aside: each must only
// stay within its arrays (the fuzz target runs under the address sanitizer).
inline void hostileCase(Report& r, const Scene& s) {
  const TpolyXyValues& bad = s.hostileRegion;
  TlineMan& lm = createLineman();
  Tclipper c;
  c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, bad, o_polyGon);
  c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, {bad[0]}, o_line);
  c.clipToLoop(bad[0], s.object, o_polyGon);
  c.clipToLoop(s.object[0], bad, o_polyGon);
  c.clipToPolygon(bad, s.object, o_polyGon);
  c.clipToPolygon(s.object, bad, o_polyGon);
  c.clipToPolygon(bad, {s.path}, o_line);
  c.cutPolygon(bad, s.cutter);
  c.cutLine(bad[0], s.cutter);
  const TpreparedPolygon prepared(bad);
  for (const xyrec& p : s.points) {
    (void)prepared.inPolygon(p.x, p.y);
    lm.inPolygon(p.x, p.y, bad);
    lm.inOrOnPolygon(p.x, p.y, 1e-6, bad);
  }
  double x = 0, y = 0;
  lm.Centroid(bad, x, y);
  lm.seedPoint(x, y, bad);
  ++r.skipped["hostile input: run, not compared"];
}

// Every comparison on a scene: kernelRegion and kernelObject are what the kernel is given.
inline Report checkScene(const Scene& s) {
  Report r;
  const G region = polygon(s.region);
  const double regionArea = area(region.get());
  const G object = polygon(s.object);
  const double objectArea = area(object.get());
  const TpolyXyValues &kRegion = s.kernelRegion, &kObject = s.kernelObject;
  Tclipper c;
  {
    const TpolyXyValues box{{{s.bx1, s.by1}, {s.bx1, s.by2}, {s.bx2, s.by2}, {s.bx2, s.by1}, {s.bx1, s.by1}}};
    const G boxPoly = polygon(box);
    const double boxArea = area(boxPoly.get());
    clipCase(r, "clipToBox", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, kObject, o_polyGon), c, s.object,
             boxPoly.get(), boxArea);
    clipCase(r, "clipToBox (region)", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, kRegion, o_polyGon), c, s.region,
             boxPoly.get(), boxArea);
    boxTwinCase(r, "clipToBox (general path)", s, kObject, boxArea);
    boxTwinCase(r, "clipToBox (region, general path)", s, kRegion, boxArea);
    lineCase(r, "clipToBox (line)", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, {s.path}, o_line), c, s.path,
             boxPoly.get(), box);
    if (!s.invalidObject.empty()) {
      boxTwinCase(r, "clipToBox (invalid object, general path)", s, s.invalidObject, boxArea);
      if (s.spikes)
        clipCase(r, "clipToBox (spikes)", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, s.invalidObject, o_polyGon), c,
                 s.object, boxPoly.get(), boxArea);
    }
  }
  {
    const TpolyXyValues outer{s.region[0]};
    const G loop = polygon(outer);
    const double loopArea = area(loop.get());
    clipCase(r, "clipToLoop", s, c.clipToLoop(kRegion[0], kObject, o_polyGon), c, s.object, loop.get(), loopArea);
    lineCase(r, "clipToLoop (line)", s, c.clipToLoop(kRegion[0], {s.path}, o_line), c, s.path, loop.get(), outer);
    if (s.spikes)
      clipCase(r, "clipToLoop (spikes)", s, c.clipToLoop(kRegion[0], s.invalidObject, o_polyGon), c, s.object,
               loop.get(), loopArea);
  }
  clipCase(r, "clipToPolygon", s, c.clipToPolygon(kRegion, kObject, o_polyGon), c, s.object, region.get(), regionArea);
  clipCase(r, "clipToPolygon (swapped)", s, c.clipToPolygon(kObject, kRegion, o_polyGon), c, s.region, object.get(),
           objectArea);
  lineCase(r, "clipToPolygon (line)", s, c.clipToPolygon(kRegion, {s.path}, o_line), c, s.path, region.get(), s.region);
  cutCase(r, s, region.get(), regionArea);
  pointCases(r, s, region.get());
  distanceCases(r, s);
  centroidCase(r, s, region.get(), regionArea);
  if (!s.hostileRegion.empty()) hostileCase(r, s);
  return r;
}

// The band within which an answer may stand from GEOS's where the rings lie within a few
// tolerances of each other: every edge of both moved by twice the tolerance, and the rounding of
// coordinates this far out.
inline double movedCopyBand(const TpolyXyValues& object, const TpolyXyValues& region) {
  TlineMan& lm = createLineman();
  double edges = 0;
  for (const TpolyXyValues* p : {&object, &region})
    for (const Txyvalues& ring : *p) edges += lm.linelength(ring);
  const double far = std::max(largest(object), largest(region));
  return 2 * createTrig().equality * edges + 1e-9 * std::max(netArea(object), netArea(region)) +
         16 * (std::nextafter(far, INFINITY) - far) * edges;
}

// One clip of a moved-copy case against GEOS's intersection: an answer (never clip_unknown), its
// area within the band of GEOS's, and never nothing where GEOS keeps more than the band. The
// answer's area into got.
inline void movedCopyClip(Report& r, const std::string& op, int32_t code, const Tclipper& c,
                          const TpolyXyValues& object, const TpolyXyValues& region, double& got) {
  ++r.compared;
  TpolyPolyXYvalues pieces;
  if (!answerPieces(code, c, object, pieces)) {
    r.fault(op.c_str(), "answered %d", code);
    return;
  }
  got = 0;
  for (const TpolyXyValues& p : pieces) got += netArea(p);
  geosOrigin() = localOrigin(region, object);
  const G o = polygon(object), g = polygon(region);
  const G want(GEOSIntersection_r(geos(), o.get(), g.get()));
  if (!want) {
    ++r.skipped["GEOS failed"];
    return;
  }
  const double wa = area(want.get()), band = movedCopyBand(object, region);
  if (code == clip_outside && wa > band) {
    r.fault(op.c_str(), "outside, yet GEOS keeps %.17g", wa);
  } else if (!(std::abs(got - wa) <= band)) {
    r.fault(op.c_str(), "area %.17g, GEOS %.17g (answer %d, band %.3g)", got, wa, code, band);
  }
}

// Every clip of a moved-copy case: to the region's outer ring as a loop and as a polygon of one
// ring, to the region with its hole, and to the outer ring's box as a box, a loop and a polygon of
// one ring, which must agree within the band. A case whose copy is no valid polygon is none.
inline Report checkMovedCopy(const MovedCopy& m) {
  Report r;
  TpolyXyValues object, region;
  if (!makeMovedCopy(m, object, region)) {
    ++r.skipped["copy not a valid polygon"];
    return r;
  }
  Tclipper c;
  double got = 0;
  const TpolyXyValues outer{region[0]};
  movedCopyClip(r, "clipToLoop", c.clipToLoop(region[0], object, o_polyGon), c, object, outer, got);
  movedCopyClip(r, "clipToPolygon (one ring)", c.clipToPolygon(outer, object, o_polyGon), c, object, outer, got);
  if (region.size() > 1)
    movedCopyClip(r, "clipToPolygon", c.clipToPolygon(region, object, o_polyGon), c, object, region, got);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  createLineman().bounds(x1, y1, x2, y2, region[0]);
  const TpolyXyValues box{{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
  double asBox = 0, asLoop = 0, asPolygon = 0;
  movedCopyClip(r, "clipToBox", c.clipToBox(x1, y1, x2, y2, object, o_polyGon), c, object, box, asBox);
  movedCopyClip(r, "clipToLoop (box)", c.clipToLoop(box[0], object, o_polyGon), c, object, box, asLoop);
  movedCopyClip(r, "clipToPolygon (box)", c.clipToPolygon(box, object, o_polyGon), c, object, box, asPolygon);
  const double band = movedCopyBand(object, box);
  if (!(std::abs(asBox - asLoop) <= band) || !(std::abs(asBox - asPolygon) <= band))
    r.fault("clipToBox", "areas %.17g as a box, %.17g as a loop, %.17g as a polygon", asBox, asLoop, asPolygon);
  return r;
}

// Every comparison on the scene the bytes make; a scene that cannot be made is no case.
inline Report check(const uint8_t* data, size_t size) {
  Scene s;
  if (!makeScene(data, size, s)) {
    Report r;
    ++r.skipped["no valid scene"];
    return r;
  }
  return checkScene(s);
}

}  // namespace geomfuzz
