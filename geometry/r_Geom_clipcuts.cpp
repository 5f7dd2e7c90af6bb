// Tclipper's cuts: where an object's lines cross a cutter, each cut kept as its segment and the
// fraction along it; each run of the object's segments meets only the cutter segments its box
// reaches, through the cutter's segment trees.
// Invariants: (1) the cuts of a line are ascending, without duplicates, each with 0 <= fraction
// < 1 (a cut at a segment's end is the next segment's start); (2) a cut lies on the object's
// segment within the tolerance of the cutter's: a touch whose point is off the cutter by more is
// no cut; (3) segments on one line within the segment test's snap cut where the cutter's segment
// ends on the object's, where they cross strictly, or where the object's ends on the cutter's,
// never along their common stretch.
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clipparts.h"
#include "geometry/r_Geom_clipregion.h"

namespace {

// Whether a-b crosses c-d with a and b strictly on either side of c-d's line (decided exactly),
// and where along a-b.
bool crossesStrictly(const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d, double& t) {
  if (geom::orientation(c, d, a) * geom::orientation(c, d, b) >= 0 ||
      geom::orientation(a, b, c) * geom::orientation(a, b, d) > 0)
    return false;
  const double ex = d.x - c.x, ey = d.y - c.y;
  const double den = (b.x - a.x) * ey - (b.y - a.y) * ex;
  const double num = (c.x - a.x) * ey - (c.y - a.y) * ex;
  if (!(den != 0) || !std::isfinite(num / den)) return false;
  t = std::clamp(num / den, 0.0, 1.0);
  return true;
}

}  // namespace


bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
  std::vector<geom::TcutsAt> cuts;
  u.clear();
  if (!findCutsAt(x1, y1, x2, y2, x3, y3, x4, y4, xy, cutter, cuts)) return false;
  u.resize(cuts.size());
  for (size_t p = 0; p < cuts.size(); ++p)
    for (const geom::TcutAt& c : cuts[p]) geom::addAscending(u[p], c.position(), false);
  return true;
}

bool Tclipper::findCutsAt(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                          const TpolyXyValues& xy, const TpolyXyValues& cutter, std::vector<geom::TcutsAt>& u,
                          const geom::TclipRegion* region) {
  u.clear();
  outside = false;
  if (!createTrig().BoxesIntersect(x1, y1, x2, y2, x3, y3, x4, y4)) {
    outside = true;
    return false;
  }
  TlineMan& lm = createLineman();
  const double eq = createTrig().equality;
  bool any = false;
  try {
    std::optional<geom::RingTrees> own;
    const geom::RingTrees& trees = region ? region->edges().ringTrees() : own.emplace(geom::ringsOf(cutter));
    double largest = 0;
    for (size_t c = 0; c < cutter.size(); ++c) largest = std::max(largest, trees[c].magnitude());
    u.assign(xy.size(), geom::TcutsAt{});
    // The cutter's segments near each run of the line's segments, found once for the run.
    struct Near {
      int32_t ring, k;
      geom::Extent box;
    };
    std::vector<Near> near;
    constexpr int32_t kRun = geom::TsegmentTree::kLeaf;
    for (size_t p = 0; p < xy.size(); ++p) {
      const Txyvalues& line = xy[p];
      if (p > 0) {
        const geom::Extent b = geom::boxOf(line);
        if (line.empty() || !createTrig().BoxesIntersect(b.x1, b.y1, b.x2, b.y2, x1, y1, x2, y2)) continue;
      }
      // A cut lies on the line's segment and within the tolerance of the cutter's: only segment
      // pairs that near can give one. Every cut is added once in order, so the pairs may come in
      // any order.
      double lineLargest = 0;
      for (const xyrec& q : line) {
        if (std::abs(q.x) > lineLargest && std::isfinite(q.x)) lineLargest = std::abs(q.x);
        if (std::abs(q.y) > lineLargest && std::isfinite(q.y)) lineLargest = std::abs(q.y);
      }
      const double margin = (eq > 0 ? 2 * eq : 0) + geom::roundingSlack(largest, lineLargest);
      const int32_t segments = count(line) - 1;
      for (int32_t first = 0; first < segments; first += kRun) {
        const int32_t last = std::min(first + kRun, segments);
        geom::Extent run = geom::segmentExtent(line[first], line[first + 1]);
        for (int32_t s = first + 1; s < last; ++s) geom::widen(run, geom::segmentExtent(line[s], line[s + 1]));
        run = {run.x1 - margin, run.y1 - margin, run.x2 + margin, run.y2 + margin};
        near.clear();
        for (const int32_t c : trees.near(run))
          trees[c].query(run, [&](int32_t k) {
            near.push_back({c, k, trees[c].segment(k)});
            return false;
          });
        if (near.empty()) continue;
        for (int32_t s = first; s < last; ++s) {
          const xyrec &a = line[s], &b = line[s + 1];
          if (std::max(a.x, b.x) < x1 || std::min(a.x, b.x) > x2 || std::max(a.y, b.y) < y1 || std::min(a.y, b.y) > y2)
            continue;
          const geom::Extent e = geom::segmentExtent(a, b);
          for (const Near& n : near) {
            if (!geom::meets(e, n.box, margin)) continue;
            const Txyvalues& ring = cutter[n.ring];
            const xyrec &c = ring[n.k], &d = ring[n.k + 1];
            li.setA(a.x, a.y, b.x, b.y);
            li.setB(c.x, c.y, d.x, d.y);
            const bool met = li.intersects();
            if (li.inSameLine()) {
              // On one line within the segment test's snap, which is far wider than the
              // tolerance: a short or nearly parallel segment may still cross the cutter, or end
              // on it, by more than the tolerance, and the clip must follow it.
              double at = 0;
              double fu = 0, fx = 0, fy = 0;
              bool right = false;
              // Where the cutter's segment ends on the segment, the segment leaves it.
              for (const xyrec& e : {c, d}) {
                double t = 0, ex = 0, ey = 0;
                if (createTrig().DistanceTo(e.x, e.y, a.x, a.y, b.x, b.y, t, ex, ey) > eq || !(t > 0 && t < 1))
                  continue;
                geom::addCut(u[p], s, t);
                any = true;
              }
              if (geom::distanceToInfiniteLine(a.x, a.y, c.x, c.y, d.x, d.y, fu, fx, fy, right) <= eq &&
                  geom::distanceToInfiniteLine(b.x, b.y, c.x, c.y, d.x, d.y, fu, fx, fy, right) <= eq)
                continue;
              if (crossesStrictly(a, b, c, d, at)) {
                geom::addCut(u[p], s, at);
                any = true;
                continue;
              }
              for (const double end : {0.0, 1.0}) {
                const xyrec& e = end == 0 ? a : b;
                if (createTrig().DistanceTo(e.x, e.y, c.x, c.y, d.x, d.y) > eq) continue;
                geom::addCut(u[p], s, end);
                any = true;
              }
              continue;
            }
            if (!met) continue;
            // A touch within the snap whose point is off the cutter by more than the tolerance
            // (an end beside the other segment, not on it) is no cut: a piece ending there could
            // not be joined to the cutter.
            const double off = createTrig().DistanceTo(li.x0(), li.y0(), c.x, c.y, d.x, d.y);
            double at = li.U1();
            // A crossing put on an end of the object's segment leaves the piece ending there,
            // off the cutter by up to the tolerance; the cutter's pieces are found again through
            // that end within the same tolerance, and rounding may take it just beyond. An end
            // more than half the tolerance away gives the crossing itself.
            if (off > eq / 2 && !crossesStrictly(a, b, c, d, at) && off > eq) {
              // A touch at an end of the cutter's segment measured along the object's: where
              // they meet at a slant, that end may lie within the tolerance of the object's
              // segment while the lines meet farther off. The touch is at the end's foot.
              const bool atEnd = li.U2() == 0 || li.U2() == 1;
              const xyrec& e = li.U2() == 0 ? c : d;
              double t = 0, ex = 0, ey = 0;
              if (!atEnd || createTrig().DistanceTo(e.x, e.y, a.x, a.y, b.x, b.y, t, ex, ey) > eq) continue;
              at = std::clamp(t, 0.0, 1.0);
            }
            geom::addCut(u[p], s, at);
            any = true;
          }
        }
      }
    }
  } catch (const std::exception& e) {
    lm.log(std::string("Tclipper find cuts: ") + e.what());
  }
  if (!any) u.clear();
  return any;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
  return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
  TpolyDlist all;
  if (!findCuts(x1, y1, x2, y2, x3, y3, x4, y4, TpolyXyValues{xy}, cutter, all)) return false;
  u = all[0];
  return true;
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                        const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
  return findCuts(x1, y1, x2, y2, x3, y3, x4, y4, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                        const TpolyXyValues& cutter, TpolyDlist& u) {
  const geom::Extent o = geom::boxOf(xy);
  return findCuts(x1, y1, x2, y2, o.x1, o.y1, o.x2, o.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, const Txyvalues& cutter,
                        TpolyDlist& u) {
  return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const TpolyXyValues& cutter,
                        Tdlist& u) {
  const geom::Extent o = geom::boxOf(xy);
  return findCuts(x1, y1, x2, y2, o.x1, o.y1, o.x2, o.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter,
                        Tdlist& u) {
  return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCutsAt(const TpolyXyValues& xy, const TpolyXyValues& cutter, std::vector<geom::TcutsAt>& u,
                          const geom::TclipRegion* region) {
  const geom::Extent c = geom::boxOf(cutter), o = geom::boxOf(xy);
  return findCutsAt(c.x1, c.y1, c.x2, c.y2, o.x1, o.y1, o.x2, o.y2, xy, cutter, u, region);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
  const geom::Extent c = geom::boxOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
  return findCuts(xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
  const geom::Extent c = geom::boxOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
  return findCuts(xy, TpolyXyValues{cutter}, u);
}
