// The geometry kernel against GEOS (its C API) on scenes decoded from bytes: valid polygons of
// every configuration rings may take (holes touching the outer ring or each other at a point,
// holes sharing a vertex), objects whose edges run along the region's edges either way round,
// boxes and cutters through the polygons' vertices, nearly collinear segments and coordinates
// a hair either side of the tolerance. Each scene is clipped to a box, a loop and a polygon, cut,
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
#include <vector>

#include "core/Ttrig.h"
#include "geometry/r_Geom.h"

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

inline GEOSCoordSequence* sequence(const Txyvalues& xy, bool close) {
  const bool add = close && !xy.empty() && !(xy.front() == xy.back());
  const auto n = static_cast<unsigned>(xy.size() + (add ? 1 : 0));
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos(), n, 2);
  for (unsigned i = 0; i < xy.size(); ++i) GEOSCoordSeq_setXY_r(geos(), s, i, xy[i].x, xy[i].y);
  if (add) GEOSCoordSeq_setXY_r(geos(), s, n - 1, xy[0].x, xy[0].y);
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
// nearly collinear kind, by parts of a picometre), its copy at the ring's end moved with it.
inline bool nudge(Reader& in, TpolyXyValues& poly) {
  static constexpr double kTolerance[] = {1e-6, -1e-6, 1e-6 + 1e-9, 1e-6 - 1e-9, 1.0000000000000002e-6, 5e-7,
                                          2e-6, 1e-7, -5e-7, 1.5e-6};
  static constexpr double kCollinear[] = {1e-12, -1e-12, 3e-13, 2e-11, -7e-14, 1e-10};
  const int mode = in.pick(5);
  if (mode >= 3) return false;
  const int moves = in.range(1, 3);
  for (int m = 0; m < moves; ++m) {
    Txyvalues& ring = poly[in.pick(static_cast<int>(poly.size()))];
    const int k = in.pick(static_cast<int>(ring.size()) - 1);
    const double d = mode == 2 ? kCollinear[in.pick(6)] : kTolerance[in.pick(10)];
    (in.flag() ? ring[k].x : ring[k].y) += d;
    if (k == 0) ring.back() = ring.front();
  }
  return mode < 2;
}

// Scaled, turned and moved: small and large drawings, turned ones (whose collinear edges become
// collinear only within rounding) and far-off map coordinates.
struct Placement {
  double scale = 1, angle = 0, dx = 0, dy = 0;
  [[nodiscard]] xyrec at(const xyrec& p) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return {(p.x * c - p.y * s) * scale + dx, (p.x * s + p.y * c) * scale + dy};
  }
};

inline void place(const Placement& pl, Txyvalues& xy) {
  for (xyrec& p : xy) p = pl.at(p);
}

inline bool makeScene(const uint8_t* data, size_t size, Scene& s) {
  Reader in(data, size);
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
  for (TpolyXyValues* p : {&s.region, &s.object})
    for (Txyvalues& ring : *p) place(pl, ring);
  place(pl, s.cutter);
  place(pl, s.path);
  place(pl, s.points);
  const xyrec a = pl.at({x1, y1}), b = pl.at({x2, y2});
  s.bx1 = std::min(a.x, b.x);
  s.by1 = std::min(a.y, b.y);
  s.bx2 = std::max(a.x, b.x);
  s.by2 = std::max(a.y, b.y);
  if (!(s.bx1 < s.bx2 && s.by1 < s.by2)) return false;
  s.nearTolerance = nudge(in, s.object);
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

// A piece whose mean width is below the tolerance is a sliver: the kernel may keep or drop it.
inline bool sliver(double area, double perimeter) {
  return !(2 * std::abs(area) > createTrig().equality * perimeter);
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

inline Pieces kernelPieces(const TpolyPolyXYvalues& polys) {
  TlineMan& lm = createLineman();
  Pieces p;
  for (const TpolyXyValues& poly : polys) {
    const double a = netArea(poly);
    p.area += a;
    if (sliver(a, lm.linelength(poly))) {
      ++p.slivers;
    } else {
      ++p.count;
    }
  }
  return p;
}

inline double largest(const TpolyXyValues& a) {
  double m = 0;
  for (const Txyvalues& r : a)
    for (const xyrec& p : r) m = std::max({m, std::abs(p.x), std::abs(p.y)});
  return m;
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

inline void compare(Report& r, const char* op, const Scene& s, const Pieces& k, const Pieces& g, double inputArea,
                    double edges) {
  ++r.compared;
  const Tolerances t = tolerances(s, inputArea, edges);
  if (!(std::abs(k.area - g.area) <= t.area))
    r.fault(op, "area %.17g, GEOS %.17g (%d and %d pieces)", k.area, g.area, k.count, g.count);
  if (!t.counts) {
    ++r.skipped["piece count: object moved by about the tolerance"];
  } else if (k.count != g.count) {
    r.fault(op, "%d pieces, GEOS %d (areas %.17g and %.17g)", k.count, g.count, k.area, g.area);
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

inline void clipCase(Report& r, const char* op, const Scene& s, int32_t code, const Tclipper& c,
                     const TpolyXyValues& object, const GEOSGeometry* region, double regionArea) {
  TpolyPolyXYvalues got;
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
  TlineMan& lm = createLineman();
  compare(r, op, s, kernelPieces(got), geosPieces(want.get()), std::max(netArea(object), regionArea),
          lm.linelength(object));
  // The answer's code says how they lie.
  const double oa = netArea(object), wa = area(want.get());
  const double tol = tolerances(s, std::max(oa, regionArea), 0).area;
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
  const Tolerances t = tolerances(s, std::max(netArea(object), boxArea), createLineman().linelength(object));
  if (!(std::abs(k.area - g.area) <= t.area))
    r.fault(op, "area %.17g, general path %.17g (%d and %d pieces)", k.area, g.area, k.count, g.count);
  if (t.counts && k.count != g.count)
    r.fault(op, "%d pieces, general path %d (areas %.17g and %.17g)", k.count, g.count, k.area, g.area);
}

inline void lineCase(Report& r, const char* op, const Scene& s, int32_t code, const Tclipper& c, const Txyvalues& path,
                     const GEOSGeometry* region) {
  TlineMan& lm = createLineman();
  double got = 0;
  if (code == clip_surround) {
    got = lm.linelength(path);
  } else if (code == clip_cut) {
    for (const TpolyXyValues& p : c.results) got += lm.linelength(p);
  } else if (code != clip_outside) {
    r.fault(op, "line answered %d", code);
    return;
  }
  const G l = line(path);
  const G in(GEOSIntersection_r(geos(), l.get(), region));
  const G edge(GEOSBoundary_r(geos(), region));
  const G near(edge ? GEOSBuffer_r(geos(), edge.get(), 2 * createTrig().equality, 2) : nullptr);
  const G along(near ? GEOSIntersection_r(geos(), l.get(), near.get()) : nullptr);
  if (!in || !along) {
    ++r.skipped["GEOS failed"];
    return;
  }
  ++r.compared;
  // Pieces along the region's edges (within the tolerance) are the boundary's, kept or not: both
  // answers stand (GEOS itself may find them a rounding inside or outside).
  const double least = length(in.get()) - length(along.get()), most = length(in.get()) + length(along.get());
  const double tol = 1e-9 * lm.linelength(path) + 1e-13 * largest({path}) * 16 +
                     (s.nearTolerance ? 8 * createTrig().equality * 16 : 0);
  if (!(got >= least - tol && got <= most + tol)) r.fault(op, "line length %.17g, GEOS %.17g .. %.17g", got, least, most);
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
    const GEOSGeometry* f = GEOSGetGeometryN_r(geos(), faces.get(), i);
    const G common(GEOSIntersection_r(geos(), f, poly));
    if (common && area(common.get()) > area(f) / 2) inside.push_back(GEOSGeom_clone_r(geos(), f));
  }
  return G(GEOSGeom_createCollection_r(geos(), GEOS_MULTIPOLYGON, inside.data(), static_cast<unsigned>(inside.size())));
}

inline void cutCase(Report& r, const Scene& s, const GEOSGeometry* region, double regionArea) {
  Tclipper c;
  TpolyXyValues poly = s.region;
  const int32_t code = c.cutPolygon(poly, s.cutter);
  TpolyPolyXYvalues got;
  if (code == clip_cut || code == clip_surround) {
    got = c.results;
  } else if (code == clip_outside || code == clip_invalid ||
             (code == clip_inside && createLineman().closed(s.cutter))) {  // a ring around it cuts nothing
    got = {s.region};
  } else {
    r.fault("cutPolygon", "answered %d", code);
    return;
  }
  const G want = geosCut(region, s.cutter);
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
          createLineman().linelength(s.cutter));
}

inline void pointCases(Report& r, const Scene& s, const GEOSGeometry* region) {
  TlineMan& lm = createLineman();
  const G edge(GEOSBoundary_r(geos(), region));
  for (const xyrec& p : s.points) {
    const G pt(GEOSGeom_createPointFromXY_r(geos(), p.x, p.y));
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
    if (lm.inPolygon(p.x, p.y, s.region) != want) r.fault("inPolygon", "(%.17g %.17g): GEOS says %d", p.x, p.y, want);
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
  createLineman().Centroid(s.region, x, y);
  const G c(GEOSGetCentroid_r(geos(), region));
  double wx = 0, wy = 0;
  if (!c || !GEOSGeomGetX_r(geos(), c.get(), &wx) || !GEOSGeomGetY_r(geos(), c.get(), &wy)) return;
  ++r.compared;
  const double size = std::sqrt(regionArea);
  const double tol = 1e-9 * size + 1e-13 * largest(s.region);
  if (!(std::abs(x - wx) <= tol && std::abs(y - wy) <= tol))
    r.fault("Centroid", "(%.17g %.17g), GEOS (%.17g %.17g)", x, y, wx, wy);
}

// Every comparison on the scene the bytes make; a scene that cannot be made is no case.
inline Report check(const uint8_t* data, size_t size) {
  Report r;
  Scene s;
  if (!makeScene(data, size, s)) {
    ++r.skipped["no valid scene"];
    return r;
  }
  const G region = polygon(s.region);
  const double regionArea = area(region.get());
  const G object = polygon(s.object);
  const double objectArea = area(object.get());
  Tclipper c;
  {
    const TpolyXyValues box{{{s.bx1, s.by1}, {s.bx1, s.by2}, {s.bx2, s.by2}, {s.bx2, s.by1}, {s.bx1, s.by1}}};
    const G boxPoly = polygon(box);
    const double boxArea = area(boxPoly.get());
    clipCase(r, "clipToBox", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, s.object, o_polyGon), c, s.object,
             boxPoly.get(), boxArea);
    clipCase(r, "clipToBox (region)", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, s.region, o_polyGon), c, s.region,
             boxPoly.get(), boxArea);
    boxTwinCase(r, "clipToBox (general path)", s, s.object, boxArea);
    boxTwinCase(r, "clipToBox (region, general path)", s, s.region, boxArea);
    lineCase(r, "clipToBox (line)", s, c.clipToBox(s.bx1, s.by1, s.bx2, s.by2, {s.path}, o_line), c, s.path,
             boxPoly.get());
  }
  {
    const TpolyXyValues outer{s.region[0]};
    const G loop = polygon(outer);
    const double loopArea = area(loop.get());
    clipCase(r, "clipToLoop", s, c.clipToLoop(s.region[0], s.object, o_polyGon), c, s.object, loop.get(), loopArea);
    lineCase(r, "clipToLoop (line)", s, c.clipToLoop(s.region[0], {s.path}, o_line), c, s.path, loop.get());
  }
  clipCase(r, "clipToPolygon", s, c.clipToPolygon(s.region, s.object, o_polyGon), c, s.object, region.get(), regionArea);
  clipCase(r, "clipToPolygon (swapped)", s, c.clipToPolygon(s.object, s.region, o_polyGon), c, s.region, object.get(),
           objectArea);
  lineCase(r, "clipToPolygon (line)", s, c.clipToPolygon(s.region, {s.path}, o_line), c, s.path, region.get());
  cutCase(r, s, region.get(), regionArea);
  pointCases(r, s, region.get());
  distanceCases(r, s);
  centroidCase(r, s, region.get(), regionArea);
  return r;
}

}  // namespace geomfuzz
