// Keyholes and slits clipped as object and as region. A keyhole is a hole joined to its outer ring
// by a line of no width, there and back, as a cut of the kernel leaves a polygon: made by hand, by
// cutPolygon itself, and two holes joined in turn by two cuts; a slit is a valid polygon's notch
// 1e-9 to 1e-6 wide from its outer ring into a hole or into the polygon. Each shape is clipped by a
// near copy of itself (the line's end moved by about the tolerance, every vertex moved, or the
// whole moved), by boxes across the line and round the hole, and by random boxes and triangles,
// each way round, as a loop, a polygon and a box; cut by a random line; and the kernel's answers
// are clipped again. Areas are compared with GEOS's for the shapes made valid (GEOSMakeValid, as
// Shapely's make_valid), within the band of every edge moved by twice the tolerance.
#pragma once
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/r_Geom.h"
#include "tests/fuzz/geometry_differential.h"

namespace geomfuzz {

enum class KeyholeKind : int { ByHand, ByCut, TwoHoles, SlitToHole, Slit, Count };
enum class Partner : int { NearCopy, BoxAcross, BoxRound, Box, Triangle, Count };

// A small generator of its own, so that a seed makes the same scene everywhere.
class Draw {
 public:
  explicit Draw(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  double uniform() {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(s >> 11) * 0x1p-53;
  }
  double between(double a, double b) { return a + (b - a) * uniform(); }
  int pick(int n) { return static_cast<int>(uniform() * n) % n; }

 private:
  uint64_t s;
};

struct KeyholeScene {
  KeyholeKind kind = KeyholeKind::ByHand;
  Partner partner = Partner::NearCopy;
  TpolyXyValues shape;    // one ring: the keyhole or slit
  TpolyXyValues other;    // the partner, one ring
  Txyvalues cutter;       // a line across the shape
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;  // a box for clipping answers again
  bool otherIsBox = false;
};

inline Txyvalues boxRing(double x1, double y1, double x2, double y2) {
  return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
}

// GEOS's polygon for a ring as given (a keyhole ring is invalid to it), made valid.
inline G madeValid(const TpolyXyValues& poly) {
  const G g = polygon(poly);
  if (!g) return G();
  return G(GEOSMakeValid_r(geos(), g.get()));
}

// What a piece of an answer covers: its outer ring made valid less its holes made valid, each
// read alone (a hole may touch the outer ring along a line of no width, which GEOS's polygon would
// not take).
inline G covers(const TpolyXyValues& piece) {
  if (piece.size() < 2) return madeValid(piece);
  G out = madeValid({piece[0]});
  for (size_t r = 1; r < piece.size() && out; ++r) {
    const G hole = madeValid({reversedRing(piece[r])});
    if (hole) out = G(GEOSDifference_r(geos(), out.get(), hole.get()));
  }
  return out;
}

// The scene of a seed. False where the kernel's own cut did not make the keyhole asked for (it is
// then no case of this family).
inline bool makeKeyholeScene(uint64_t seed, KeyholeScene& k) {
  Draw d(seed);
  k.kind = static_cast<KeyholeKind>(d.pick(static_cast<int>(KeyholeKind::Count)));
  k.partner = static_cast<Partner>(d.pick(static_cast<int>(Partner::Count)));
  static constexpr double kScales[] = {1, 1, 0.05, 40, 1000};
  static constexpr double kOffsets[] = {0, 0, 0, 1000, -2.5e5};
  static constexpr double kSlits[] = {1e-9, 1e-8, 1e-7, 5e-7, 1e-6};
  const double s = kScales[d.pick(5)], off = kOffsets[d.pick(5)] * s;
  const double angle = d.pick(3) == 0 ? d.between(0, 6.283) : 0;
  const double w = std::round(d.between(8, 20)), h = std::round(d.between(8, 20));
  // The hole, well inside; a second one beside it for two holes joined in turn.
  const double hx1 = std::round(d.between(1, w / 2 - 3)), hy1 = std::round(d.between(2, h / 2 - 2));
  const double hx2 = hx1 + std::round(d.between(2, w / 2 - 2)), hy2 = hy1 + std::round(d.between(2, h / 2));
  const double gx1 = hx2 + 1, gx2 = std::min(w - 1, gx1 + 2);
  // Where the line leaves the bottom side, strictly within the hole's width.
  const double lx = hx1 + (hx2 - hx1) * (d.pick(2) ? 0.5 : d.between(0.1, 0.9));
  const double slit = kSlits[d.pick(5)];
  Txyvalues ring;
  TlineMan& lm = createLineman();
  Tclipper c;
  switch (k.kind) {
    case KeyholeKind::ByHand:
      ring = {{0, 0}, {0, h}, {w, h}, {w, 0}, {lx, 0}, {lx, hy1}, {hx2, hy1}, {hx2, hy2},
              {hx1, hy2}, {hx1, hy1}, {lx, hy1}, {lx, 0}, {0, 0}};
      break;
    case KeyholeKind::ByCut:
    case KeyholeKind::TwoHoles: {
      TpolyXyValues poly{boxRing(0, 0, w, h), reversedRing(boxRing(hx1, hy1, hx2, hy2))};
      if (k.kind == KeyholeKind::TwoHoles) poly.push_back(reversedRing(boxRing(gx1, hy1, gx2, hy2)));
      if (c.cutPolygon(poly, Txyvalues{{lx, -1}, {lx, (hy1 + hy2) / 2}}) != clip_cut || c.results.size() != 1 ||
          c.results[0].size() != poly.size() - 1)
        return false;
      poly = c.results[0];
      if (k.kind == KeyholeKind::TwoHoles) {
        const double y = hy1 + (hy2 - hy1) * d.between(0.2, 0.8);
        if (c.cutPolygon(poly, Txyvalues{{(hx1 + hx2) / 2, y}, {(gx1 + gx2) / 2, y}}) != clip_cut ||
            c.results.size() != 1 || c.results[0].size() != 1)
          return false;
        poly = c.results[0];
      }
      ring = poly[0];
      break;
    }
    case KeyholeKind::SlitToHole:
      ring = {{0, 0}, {0, h}, {w, h}, {w, 0}, {lx + slit / 2, 0}, {lx + slit / 2, hy1}, {hx2, hy1}, {hx2, hy2},
              {hx1, hy2}, {hx1, hy1}, {lx - slit / 2, hy1}, {lx - slit / 2, 0}, {0, 0}};
      break;
    default:
      ring = {{0, 0}, {0, h}, {w, h}, {w, 0}, {lx + slit / 2, 0}, {lx + slit / 2, hy2}, {lx - slit / 2, hy2},
              {lx - slit / 2, 0}, {0, 0}};
      break;
  }
  // Scaled, turned and moved; every coordinate then as it stands.
  const double co = std::cos(angle), si = std::sin(angle);
  auto place = [&](double x, double y) {
    return xyrec{off + s * (x * co - y * si), off * 0.37 + s * (x * si + y * co)};
  };
  for (xyrec& p : ring) p = place(p.x, p.y);
  k.shape = {ring};
  const double eq = createTrig().equality;
  auto nudge = [&](const xyrec& p, double by) {
    const double a = d.between(0, 6.283);
    return xyrec{p.x + by * std::cos(a), p.y + by * std::sin(a)};
  };
  switch (k.partner) {
    case Partner::NearCopy: {
      Txyvalues copy = ring;
      const int how = d.pick(3);
      if (how == 0) {
        // The vertices beside the line's inner end, where it meets the hole (or the slit's top).
        for (size_t i = 1; i + 1 < copy.size(); ++i) {
          const xyrec& p = ring[i];
          const xyrec top = place(lx, k.kind == KeyholeKind::Slit ? hy2 : hy1);
          if (std::hypot(p.x - top.x, p.y - top.y) < 1e-5) copy[i] = nudge(p, eq * d.between(0.5, 1.5));
        }
      } else if (how == 1) {
        for (size_t i = 0; i + 1 < copy.size(); ++i) copy[i] = nudge(copy[i], eq * d.between(0, 1.5));
      } else {
        const xyrec by = nudge({0, 0}, eq * d.between(0, 2));
        for (xyrec& p : copy) p = {p.x + by.x, p.y + by.y};
      }
      copy.back() = copy.front();
      k.other = {copy};
      break;
    }
    case Partner::BoxAcross:
    case Partner::BoxRound:
    case Partner::Box: {
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (k.partner == Partner::BoxAcross) {
        x1 = lx - d.between(0.2, 3), x2 = lx + d.between(0.2, 3);
        y1 = d.between(-2, 0.5), y2 = d.between(0.7, hy1 - 0.2);
      } else if (k.partner == Partner::BoxRound) {
        x1 = hx1 - d.between(0.3, 1), x2 = hx2 + d.between(0.3, 1), y1 = hy1 - d.between(0.3, 1.5);
        y2 = hy2 + d.between(0.3, 1);
      } else {
        x1 = d.between(-2, w), y1 = d.between(-2, h), x2 = x1 + d.between(0.5, w), y2 = y1 + d.between(0.5, h);
      }
      if (angle == 0) {
        const xyrec a = place(x1, y1), b = place(x2, y2);
        k.other = {boxRing(a.x, a.y, b.x, b.y)};
        k.otherIsBox = true;
      } else {
        k.other = {{place(x1, y1), place(x1, y2), place(x2, y2), place(x2, y1), place(x1, y1)}};
      }
      break;
    }
    default: {
      Txyvalues t{place(d.between(-2, w + 2), d.between(-2, h + 2)), place(d.between(-2, w + 2), d.between(-2, h + 2)),
                  place(d.between(-2, w + 2), d.between(-2, h + 2))};
      t.push_back(t.front());
      if (lm.area(t) < 0) std::reverse(t.begin(), t.end());
      if (std::abs(lm.area(t)) < s * s) return false;
      k.other = {t};
      break;
    }
  }
  // A cutter across the shape, through the line at times; a box for the answers.
  const double cy = d.pick(2) ? d.between(0.2, hy1 - 0.2) : d.between(-1, h + 1);
  k.cutter = {place(-1, cy), place(w + 1, cy + d.between(-2, 2))};
  const double qx = d.between(-1, w), qy = d.between(-1, h);
  const xyrec qa = place(qx, qy), qb = place(qx + d.between(1, w), qy + d.between(1, h));
  k.bx1 = std::min(qa.x, qb.x), k.by1 = std::min(qa.y, qb.y);
  k.bx2 = std::max(qa.x, qb.x), k.by2 = std::max(qa.y, qb.y);
  return true;
}

// One clip against GEOS's intersection of the two made valid: an answer (never clip_unknown), its
// area within the band of GEOS's, and pieces that do not overlap (their areas add up to what they
// cover). The answer's pieces into got.
inline void keyholeClip(Report& r, const std::string& op, int32_t code, const Tclipper& c,
                        const TpolyXyValues& object, const TpolyXyValues& region, const GEOSGeometry* want,
                        TpolyPolyXYvalues& got) {
  ++r.compared;
  if (!answerPieces(code, c, object, got)) {
    r.fault(op.c_str(), "answered %d", code);
    return;
  }
  if (!want) {
    ++r.skipped["GEOS failed"];
    return;
  }
  double sum = 0;
  std::vector<GEOSGeometry*> parts;
  for (const TpolyXyValues& p : got) {
    sum += netArea(p);
    G v = covers(p);
    if (v) parts.push_back(v.release());
  }
  const double wa = area(want), band = movedCopyBand(object, region);
  if (code == clip_outside && wa > band) {
    r.fault(op.c_str(), "outside, yet GEOS keeps %.17g", wa);
    return;
  }
  if (!(std::abs(sum - wa) <= band)) {
    r.fault(op.c_str(), "area %.17g, GEOS %.17g (answer %d, %zu pieces, band %.3g)", sum, wa, code, got.size(), band);
    for (GEOSGeometry* g : parts) GEOSGeom_destroy_r(geos(), g);
    return;
  }
  const G all(GEOSGeom_createCollection_r(geos(), GEOS_GEOMETRYCOLLECTION, parts.data(),
                                          static_cast<unsigned>(parts.size())));
  const G covered(all ? GEOSUnaryUnion_r(geos(), all.get()) : nullptr);
  if (covered && !(std::abs(sum - area(covered.get())) <= band))
    r.fault(op.c_str(), "pieces overlap: %.17g in all, %.17g covered", sum, area(covered.get()));
}

inline G intersectionOf(const GEOSGeometry* a, const GEOSGeometry* b) {
  if (!a || !b) return G();
  return G(GEOSIntersection_r(geos(), a, b));
}

// Every comparison of the scene of a seed.
inline Report checkKeyholes(uint64_t seed) {
  Report r;
  KeyholeScene k;
  if (!makeKeyholeScene(seed, k)) {
    ++r.skipped["no keyhole made"];
    return r;
  }
  geosOrigin() = localOrigin(k.shape, k.other);
  const G shape = madeValid(k.shape), other = madeValid(k.other);
  if (!shape || !other) {
    ++r.skipped["GEOS could not make the shapes valid"];
    return r;
  }
  const G want = intersectionOf(shape.get(), other.get());
  Tclipper c;
  TpolyPolyXYvalues got, first;
  for (const bool swapped : {false, true}) {
    const TpolyXyValues &object = swapped ? k.other : k.shape, &region = swapped ? k.shape : k.other;
    const std::string way = swapped ? " (shape as region)" : " (shape as object)";
    keyholeClip(r, "clipToLoop" + way, c.clipToLoop(region[0], object, o_polyGon), c, object, region, want.get(), got);
    keyholeClip(r, "clipToPolygon" + way, c.clipToPolygon(region, object, o_polyGon), c, object, region, want.get(),
                got);
    if (!swapped) first = got;
    if (k.otherIsBox && !swapped)
      keyholeClip(r, "clipToBox", c.clipToBox(region[0][0].x, region[0][0].y, region[0][2].x, region[0][2].y, object,
                                              o_polyGon),
                  c, object, region, want.get(), got);
  }
  // The shape cut: pieces that cover it once.
  ++r.compared;
  const int32_t cut = c.cutPolygon(k.shape, k.cutter);
  if (cut == clip_cut) {
    TpolyPolyXYvalues pieces = c.results;
    keyholeClip(r, "cutPolygon", clip_cut, c, k.shape, k.shape, shape.get(), pieces);
  } else if (cut != clip_outside && cut != clip_invalid) {
    r.fault("cutPolygon", "answered %d", cut);
  }
  // The first answer's pieces clipped again, as objects and as regions, by the box.
  const TpolyXyValues box{boxRing(k.bx1, k.by1, k.bx2, k.by2)};
  const G boxG = madeValid(box);
  for (const TpolyXyValues& piece : first) {
    const G p = madeValid(piece);
    const G again = intersectionOf(p.get(), boxG.get());
    keyholeClip(r, "clipToLoop (an answer by the box)", c.clipToLoop(box[0], piece, o_polyGon), c, piece, box,
                again.get(), got);
    keyholeClip(r, "clipToBox (an answer)", c.clipToBox(k.bx1, k.by1, k.bx2, k.by2, piece, o_polyGon), c, piece, box,
                again.get(), got);
    keyholeClip(r, "clipToPolygon (the box by an answer)", c.clipToPolygon(piece, box, o_polyGon), c, box, piece,
                again.get(), got);
  }
  return r;
}

}  // namespace geomfuzz
