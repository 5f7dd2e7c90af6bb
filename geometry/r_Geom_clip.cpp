// Tclipper: clipping points, lines and polygons to a box, the view, a loop or a polygon, and cutting
// polygons and lines, on the kernel's own operations: cuts found with TlinesIntersect (each run of
// the object's segments meeting only the cutter segments its box reaches, through the cutter's
// segment tree), lines split there (each cut kept as its segment and the fraction along it), the
// pieces inside kept by their first segment's
// midpoint, and for polygons the region's boundary cut by the stitched pieces (MakeManifold),
// keeping the polygons whose seed point lies inside the object. A ring tested for many pieces is
// indexed once (geom::TringTests).
#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "core/Tview.h"
#include "geometry/r_Geom.h"
#include "geometry/r_Geom_boxclip.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace {

// Whether a closed loop is no wider than width anywhere: each vertex lies beside another part of
// the loop, or is where a line there and back turns. Its area alone would not tell a loop of some
// size with a long line there and back hanging from it.
bool thinLoop(const Txyvalues& loop, double width) {
  const size_t n = loop.size() - 1;
  if (n < 2) return true;
  const Ttrig& trig = createTrig();
  auto distanceToSegment = [&](const xyrec& p, const xyrec& a, const xyrec& b) {
    return trig.DistanceTo(p.x, p.y, a.x, a.y, b.x, b.y);
  };
  for (size_t i = 0; i < n; ++i) {
    const xyrec &p = loop[i], &prev = loop[(i + n - 1) % n], &next = loop[i + 1];
    bool thin = distanceToSegment(prev, p, next) <= width || distanceToSegment(next, prev, p) <= width;
    for (size_t j = 0; j < n && !thin; ++j)
      if (j != i && (j + 1) % n != i) thin = distanceToSegment(p, loop[j], loop[j + 1]) <= width;
    if (!thin) return false;
  }
  return true;
}

constexpr int32_t kTextType = 20;  // a text clips like a point

// The rounding step of coordinates as large as largest (a finite number).
double roundingStep(double largest) {
  return std::ldexp(1.0, std::ilogb(std::max(std::abs(largest), std::numeric_limits<double>::min())) -
                             std::numeric_limits<double>::digits + 1);
}

struct Box {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
Box boxOf(const Txyvalues& xy) {
  Box b;
  createLineman().bounds(b.x1, b.y1, b.x2, b.y2, xy);
  return b;
}
// From the first ring with a point: an empty ring before it lies nowhere, not at the origin.
Box boxOf(const TpolyXyValues& xy) {
  Box b;
  for (const Txyvalues& ring : xy)
    if (!ring.empty()) {
      b = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
      break;
    }
  createLineman().bounds(b.x1, b.y1, b.x2, b.y2, xy);
  return b;
}

bool hasPoint(const TpolyXyValues& xy) { return !xy.empty() && !xy[0].empty(); }
bool anyPoint(const Txyvalues& xy) { return !xy.empty(); }
bool anyPoint(const TpolyXyValues& xy) {
  return std::any_of(xy.begin(), xy.end(), [](const Txyvalues& ring) { return !ring.empty(); });
}

// Whether a-b crosses c-d with a and b strictly on either side of c-d's line (decided exactly),
// and where along a-b.
bool crossesStrictly(const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d, double& t) {
  if (geom::orientation(c, d, a) * geom::orientation(c, d, b) >= 0 || geom::orientation(a, b, c) * geom::orientation(a, b, d) > 0)
    return false;
  const double ex = d.x - c.x, ey = d.y - c.y;
  const double den = (b.x - a.x) * ey - (b.y - a.y) * ex;
  const double num = (c.x - a.x) * ey - (c.y - a.y) * ex;
  if (!(den != 0) || !std::isfinite(num / den)) return false;
  t = std::clamp(num / den, 0.0, 1.0);
  return true;
}

}  // namespace

// The indexes of a region's rings, named outside this file's own namespace so that a clip's steps
// can share them through the clipper (TclipRegion).
namespace geom {

// Segment trees of many rings, with an index of the rings' boxes: a question about a place asks
// only the trees of the rings near it, in the rings' order, where asking every ring's tree costs
// the rings' number each time. A ring with a coordinate that is not a number is always asked (its
// tree takes such a segment to meet everything).
class RingTrees {
 public:
  explicit RingTrees(const std::vector<const Txyvalues*>& rings) : trees(rings.size()) {
    std::vector<geom::Extent> boxes(rings.size());
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t r = 0; r < rings.size(); ++r) {
      const Txyvalues& ring = *rings[r];
      trees[r].build(ring);
      geom::Extent& b = boxes[r];
      b = {nan, nan, nan, nan};
      if (ring.size() < 2) continue;  // no segment to find
      bool bad = false;
      b = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
      for (const xyrec& q : ring) {
        bad = bad || std::isnan(q.x) || std::isnan(q.y);
        b = {std::min(b.x1, q.x), std::min(b.y1, q.y), std::max(b.x2, q.x), std::max(b.y2, q.y)};
      }
      if (bad) always.push_back(static_cast<int32_t>(r));
    }
    // A polygon's outer ring spans all its holes: in the index its box would widen one node on
    // every level to the whole, which each question then walks down. The few rings that span much
    // of the whole are met one by one instead.
    geom::Extent all{nan, nan, nan, nan};
    for (const geom::Extent& b : boxes)
      if (!std::isnan(b.x1) && !std::isnan(b.y1) && !std::isnan(b.x2) && !std::isnan(b.y2))
        all = std::isnan(all.x1) ? b : geom::Extent{std::min(all.x1, b.x1), std::min(all.y1, b.y1), std::max(all.x2, b.x2), std::max(all.y2, b.y2)};
    std::vector<int32_t> spanning;
    for (size_t r = 0; r < boxes.size() && boxes.size() > kWideFrom; ++r) {
      const geom::Extent& b = boxes[r];
      if (4 * (b.x2 - b.x1) >= all.x2 - all.x1 || 4 * (b.y2 - b.y1) >= all.y2 - all.y1) spanning.push_back(static_cast<int32_t>(r));
    }
    if (spanning.size() <= kMaxWide)
      for (const int32_t r : spanning) {
        wide.push_back({r, boxes[r]});
        boxes[r] = {nan, nan, nan, nan};  // left out of the index
      }
    index.build(boxes);
  }
  [[nodiscard]] const geom::TsegmentTree& operator[](size_t r) const { return trees[r]; }
  // The rings whose boxes meet box, in order.
  const std::vector<int32_t>& near(const geom::Extent& box) const {
    found = always;
    for (const Wide& w : wide)
      if (geom::meets(w.box, box)) found.push_back(w.ring);
    index.query(box, [&](int32_t r) {
      found.push_back(r);
      return false;
    });
    if (found.size() > 1) std::sort(found.begin(), found.end());
    return found;
  }

 private:
  static constexpr size_t kWideFrom = 64;  // fewer rings walk the index quickly enough
  static constexpr size_t kMaxWide = 8;
  struct Wide {
    int32_t ring;
    geom::Extent box;
  };
  std::vector<geom::TsegmentTree> trees;
  std::vector<int32_t> always;
  std::vector<Wide> wide;
  geom::TboxIndex index;
  mutable std::vector<int32_t> found;
};

// The edges of a region's rings, for asking whether a point lies within a distance of one.
class Edges {
 public:
  explicit Edges(const std::vector<const Txyvalues*>& rings) : rings(rings), trees(rings) {}
  // Also where the point tests take the point as on an edge (within the tolerance of it straight
  // up or down, or in a box of the tolerance about a vertex): a point found clear here is one they
  // answer, never one taken as outside for lying on the boundary by a rounding the distance did
  // not see (a line beside an edge a hair beyond the tolerance, where both are a hair off).
  [[nodiscard]] bool near(double x, double y, double within) const {
    return nearRings(x, y, within, [](int32_t) { return true; });
  }
  // The rings a point lies near, as near has it, in order.
  [[nodiscard]] std::vector<int32_t> ringsNear(double x, double y, double within) const {
    std::vector<int32_t> found;
    nearRings(x, y, within, [&](int32_t r) {
      found.push_back(r);
      return false;
    });
    return found;
  }
  // Calls visit(v, u) for each vertex v of the rings within a distance of segment a-b, strictly
  // between its ends, u along it (a vertex may come more than once).
  template <typename Visit>
  void verticesNear(const xyrec& a, const xyrec& b, double within, Visit visit) const {
    const double w = within + geom::roundingSlack(std::max(std::abs(a.x), std::abs(b.x)), std::max(std::abs(a.y), std::abs(b.y)));
    const geom::Extent box{std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w, std::max(a.y, b.y) + w};
    for (const int32_t r : std::vector<int32_t>(trees.near(box))) {
      const Txyvalues& ring = *rings[r];
      trees[r].query(box, [&](int32_t k) {
        for (const xyrec& v : {ring[k], ring[k + 1]}) {
          double u = 0, fx = 0, fy = 0;
          if (createTrig().DistanceTo(v.x, v.y, a.x, a.y, b.x, b.y, u, fx, fy) <= within && u > 0 && u < 1) visit(v, u);
        }
        return false;
      });
    }
  }
  // Calls visit(u) for each point of segment a-b, strictly between its ends, where it crosses the
  // edge of the band a distance about the rings: where it is that far from an edge's line or from a
  // vertex. (Points where it is that far from an edge's line beyond the edge's ends come too.)
  template <typename Visit>
  void bandCrossings(const xyrec& a, const xyrec& b, double within, Visit visit) const {
    const double w = within + geom::roundingSlack(std::max(std::abs(a.x), std::abs(b.x)), std::max(std::abs(a.y), std::abs(b.y)));
    const geom::Extent box{std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w, std::max(a.y, b.y) + w};
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    if (!(l2 > 0)) return;
    auto at = [&](double u) {
      if (u > 0 && u < 1) visit(u);
    };
    for (const int32_t r : std::vector<int32_t>(trees.near(box))) {
      const Txyvalues& ring = *rings[r];
      trees[r].query(box, [&](int32_t k) {
        const xyrec &p = ring[k], &q = ring[k + 1];
        for (const xyrec& v : {p, q}) {
          // |a + u (b - a) - v| = within
          const double fx = a.x - v.x, fy = a.y - v.y;
          const double half = (fx * dx + fy * dy) / l2, c = (fx * fx + fy * fy - within * within) / l2;
          const double disc = half * half - c;
          if (disc < 0) continue;
          const double root = std::sqrt(disc);
          at(-half - root);
          at(-half + root);
        }
        const double ex = q.x - p.x, ey = q.y - p.y, len = std::hypot(ex, ey);
        if (!(len > 0)) return false;
        // Signed distances of a and b from the edge's line.
        const double sa = (ex * (a.y - p.y) - ey * (a.x - p.x)) / len, sb = (ex * (b.y - p.y) - ey * (b.x - p.x)) / len;
        if (sa != sb)
          for (const double side : {within, -within}) at((side - sa) / (sb - sa));
        return false;
      });
    }
  }
  [[nodiscard]] const RingTrees& ringTrees() const { return trees; }

 private:
  // Calls found(r) for each ring r the point lies near, in order, until it answers true.
  template <typename Found>
  bool nearRings(double x, double y, double within, Found found) const {
    const double eq = createTrig().equality;
    const double w = std::max(within, eq) + geom::roundingSlack(x, y);
    const geom::Extent box{x - w, y - w, x + w, y + w};
    for (const int32_t r : trees.near(box)) {
      const Txyvalues& ring = *rings[r];
      if (trees[r].query(box, [&](int32_t k) {
            return createTrig().DistanceTo(x, y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y) <= within ||
                   geom::rayStep(x, y, ring[k], ring[k + 1], eq) < 0;
          }) &&
          found(r))
        return true;
    }
    return false;
  }

  std::vector<const Txyvalues*> rings;
  RingTrees trees;
};

}  // namespace geom

namespace {

using geom::Edges;
using geom::RingTrees;

// Whether segment a-b has a stretch clear of the band about the rings, and a point of it. A segment
// may pass from the band about one ring into the band about another a few tolerances away (an
// object's edge from a hole's vertex past the tip of another hole): clear of both only for a short
// stretch, which lies between points where it crosses the bands' edges.
bool clearStretch(const Edges& edges, const xyrec& a, const xyrec& b, double band, xyrec& p) {
  std::vector<double> cuts{0.0, 1.0};
  edges.bandCrossings(a, b, band, [&](double u) { cuts.push_back(u); });
  std::sort(cuts.begin(), cuts.end());
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (!(cuts[i + 1] > cuts[i])) continue;
    const double u = (cuts[i] + cuts[i + 1]) / 2;
    p = {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
    if (!edges.near(p.x, p.y, band)) return true;
  }
  return false;
}

// Whether a stretch from a to b goes from one ring to another: some ring lies within clear of
// each end, and none of both.
bool betweenRings(const Edges& edges, const xyrec& a, const xyrec& b, double clear) {
  const std::vector<int32_t> from = edges.ringsNear(a.x, a.y, clear);
  if (from.empty()) return false;
  const std::vector<int32_t> to = edges.ringsNear(b.x, b.y, clear);
  std::vector<int32_t> both;
  std::set_intersection(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(both));
  return !to.empty() && both.empty();
}

// Whether segment a-b, part of a stretch from one ring to another (betweenRings), has a point in
// the gap between them, and which. Rings are made to meet within four times the tolerance
// (ringsMeetingExactly), so a gap left is wider and its middle clear of both by twice it, but a
// gap wider by less than a rounding step leaves no point found clear by that much: the point is
// one clear by twice the tolerance less a few rounding steps. (A line clipped is judged by the
// tolerance itself, which that middle clears.)
bool gapStretch(const Edges& edges, const xyrec& a, const xyrec& b, double clear, xyrec& p) {
  const double largest = std::max({std::abs(a.x), std::abs(b.x), std::abs(a.y), std::abs(b.y)});
  if (!std::isfinite(largest)) return false;
  const double steps = 4 * roundingStep(largest);
  return steps < clear / 4 && clearStretch(edges, a, b, clear - steps, p);
}

// Whether a piece of a polygon's ring (or of a cutter) between two of its cuts lies inside the
// region: judged at its first segment's middle, or, where that lies on the boundary within twice
// the tolerance (the piece running along an edge of the region, or its first segment a hair long
// beside it), at the first of its points clear of it. A piece wholly along the boundary
// is not inside: as an edge of the object it bounds nothing of the answer that the boundary does
// not (the object lies over a hole there, or the region's own edge bounds the answer), and as a
// cutter it cuts nothing. (A middle on a hole's edge counts inside to the point test.) A line
// clipped is judged with the tolerance itself as the band: only what runs within it of the
// boundary is the boundary's.
template <typename Inside>
bool pieceInside(const Txyvalues& piece, const Edges& edges, Inside inside, double bands = 2) {
  const double clear = bands * createTrig().equality;
  // A segment's ends as they are: an end found clear must be found so where the chain's ends are
  // put on the boundary (settleEnds), or a piece beside it could be dropped as along the boundary
  // while the chain's end stays off it.
  auto at = [&](size_t k, double f) {
    if (f == 0) return piece[k];
    if (f == 1) return piece[k + 1];
    return xyrec{piece[k].x + (piece[k + 1].x - piece[k].x) * f, piece[k].y + (piece[k + 1].y - piece[k].y) * f};
  };
  // The segments' middles first, then their other points: a short piece may leave the boundary at
  // an angle, clear of it only towards one end.
  for (const double f : {0.5, 0.0, 0.25, 0.75, 1.0})
    for (size_t k = 0; k + 1 < piece.size(); ++k) {
      const xyrec p = at(k, f);
      if (!edges.near(p.x, p.y, clear)) return inside(p.x, p.y);
    }
  // A segment running along an edge may leave the boundary for a stretch between two of its
  // vertices (over a corner of the region, to the next edge): the middles between the feet of
  // the region's vertices beside the segment.
  std::vector<double> feet;
  for (size_t k = 0; k + 1 < piece.size(); ++k) {
    feet.assign({0.0, 1.0});
    edges.verticesNear(piece[k], piece[k + 1], clear, [&](const xyrec&, double u) { feet.push_back(u); });
    if (feet.size() == 2) continue;
    std::sort(feet.begin(), feet.end());
    for (size_t i = 0; i + 1 < feet.size(); ++i) {
      const xyrec p = at(k, (feet[i] + feet[i + 1]) / 2);
      if (!edges.near(p.x, p.y, clear)) return inside(p.x, p.y);
    }
  }
  xyrec p;
  for (size_t k = 0; k + 1 < piece.size(); ++k)
    if (clearStretch(edges, piece[k], piece[k + 1], clear, p)) return inside(p.x, p.y);
  // A piece from one ring to another that no ring near its start comes near at its end crosses
  // the gap between them, which lies inside (gapStretch).
  if (!(bands > 1) || piece.size() < 2 || !betweenRings(edges, piece.front(), piece.back(), clear)) return false;
  for (size_t k = 0; k + 1 < piece.size(); ++k)
    if (gapStretch(edges, piece[k], piece[k + 1], clear, p)) return inside(p.x, p.y);
  return false;
}

// Whether a ring of the object passes a point twice (within the tolerance, by segments that are
// not neighbours) clear of the region's boundary: a ring touching itself there, whose pieces stay
// pinched there as the object is, where a box clip leaves them so too. The rings' trees are built
// on the first question, which most clips never ask.
class SelfTouches {
 public:
  SelfTouches(const TpolyXyValues& object, const Edges& region) : object(object), region(region) {}
  bool operator()(const xyrec& p) {
    const double eq = createTrig().equality;
    if (region.near(p.x, p.y, 2 * eq)) return false;
    if (!trees) {
      std::vector<const Txyvalues*> rings;
      for (const Txyvalues& ring : object) rings.push_back(&ring);
      trees = std::make_unique<RingTrees>(rings);
    }
    const double w = eq + geom::roundingSlack(p.x, p.y);
    const geom::Extent box{p.x - w, p.y - w, p.x + w, p.y + w};
    for (const int32_t r : trees->near(box)) {
      const Txyvalues& ring = object[r];
      const auto last = static_cast<int32_t>(ring.size()) - 2;
      int32_t first = -1;
      const bool twice = (*trees)[r].query(box, [&](int32_t k) {
        if (createTrig().DistanceTo(p.x, p.y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y) > eq) return false;
        if (first < 0) {
          first = k;
          return false;
        }
        // Ascending: a neighbour of the first, or the ring's last segment beside its first.
        return k != first + 1 && !(first == 0 && k == last);
      });
      if (twice) return true;
    }
    return false;
  }

 private:
  const TpolyXyValues& object;
  const Edges& region;
  std::unique_ptr<RingTrees> trees;
};

// A chain running along the region's boundary (within twice the tolerance) at an end, before it
// leaves it, bounds nothing there that the boundary does not: that stretch is cut off where the
// chain leaves, at the region's vertex there (put into the chain first, at its foot). The chain
// then ends where it leaves the boundary, as it does where that vertex lies on it; a hair beyond
// the tolerance no cut was made there, and the chain's first middle lay on the boundary, where no
// piece holds it.
void trimAlongBoundary(TpolyXyValues& chains, const Edges& edges) {
  const double band = 2 * createTrig().equality;
  if (!(band > 0)) return;
  auto nearAlong = [&](const xyrec& p, const xyrec& q) {
    return edges.near(p.x, p.y, band) && edges.near(q.x, q.y, band) &&
           edges.near((p.x + q.x) / 2, (p.y + q.y) / 2, band);
  };
  // Along it all the way: a segment from the band about one ring into the band about another
  // leaves the boundary between them, as does one across the gap between two rings (the mouth of
  // a gap it bounds the answer across).
  auto along = [&](const xyrec& p, const xyrec& q) {
    xyrec clear;
    return nearAlong(p, q) && !clearStretch(edges, p, q, band, clear) &&
           !(betweenRings(edges, p, q, band) && gapStretch(edges, p, q, band, clear));
  };
  for (Txyvalues& chain : chains) {
    if (chain.size() < 2 || chain.front() == chain.back()) continue;
    // Only a chain with an end segment along the boundary and one that is not needs it.
    if (!nearAlong(chain[0], chain[1]) && !nearAlong(chain[chain.size() - 2], chain.back())) continue;
    Txyvalues noded;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
      geom::addPoint(noded, chain[k]);
      std::vector<std::pair<double, xyrec>> feet;
      const xyrec &a = chain[k], &b = chain[k + 1];
      edges.verticesNear(a, b, band, [&](const xyrec&, double u) {
        feet.push_back({u, {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u}});
      });
      std::sort(feet.begin(), feet.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
      for (const auto& f : feet) geom::addPoint(noded, f.second);
    }
    geom::addPoint(noded, chain.back());
    size_t first = 0, last = noded.size() - 1;
    while (last > first + 1 && along(noded[last - 1], noded[last])) --last;
    while (last > first + 1 && along(noded[first], noded[first + 1])) ++first;
    if (first == 0 && last == noded.size() - 1) continue;
    if (along(noded[first], noded[last]) && last == first + 1) continue;  // all along: left as it was
    chain.assign(noded.begin() + static_cast<std::ptrdiff_t>(first), noded.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
}

// Puts the open chains' ends that lie within twice the tolerance of the region's boundary, but
// not well within it or beside a vertex, on the boundary. A chain ends on the boundary where the
// object meets it, and the region is cut through those ends as they are found on a segment within
// the tolerance again. An end a hair beyond the tolerance (where the piece after it ran along the
// boundary within it, and was left out), or a rounding beyond a vertex (off both its segments'
// ends), would leave the chain cutting nothing; beside a vertex the end becomes the vertex.
void settleEnds(TpolyXyValues& chains, const std::vector<const Txyvalues*>& region, const RingTrees& trees) {
  const double eq = createTrig().equality;
  if (!(eq > 0)) return;
  auto settle = [&](xyrec& end) {
    const double w = 2 * eq + geom::roundingSlack(end.x, end.y);
    const geom::Extent near{end.x - w, end.y - w, end.x + w, end.y + w};
    double best = 2 * eq;
    xyrec foot = end;
    bool found = false, vertex = false;
    for (const int32_t r : trees.near(near)) {
      const Txyvalues& ring = *region[r];
      trees[r].query(near, [&](int32_t k) {
        double u = 0, fx = 0, fy = 0;
        const double d = createTrig().DistanceTo(end.x, end.y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y, u, fx, fy);
        if (d <= best) {
          best = d;
          foot = {fx, fy};
          vertex = !(u > 0 && u < 1);
          // Within the tolerance of the segment's end, the foot is taken to be that end: a foot a
          // rounding short of it may be a rounding beyond it to the tests that find the end again.
          for (const xyrec& e : {ring[k], ring[k + 1]})
            if (!vertex && std::hypot(end.x - e.x, end.y - e.y) <= eq) {
              foot = e;
              vertex = true;
            }
          found = true;
        }
        return false;
      });
    }
    if (found && (vertex || best > eq / 2)) end = foot;
  };
  for (Txyvalues& chain : chains) {
    if (chain.size() < 2 || chain.front() == chain.back()) continue;
    settle(chain.front());
    settle(chain.back());
  }
}

// Whether a point lies on one of the rings within twice the tolerance: wider than the band the
// point tests take as the boundary (a box of the tolerance about a vertex), so a point outside it
// is answered by them clearly.
bool onRings(const xyrec& p, const std::vector<const Txyvalues*>& rings) {
  const double eq = 2 * createTrig().equality;
  for (const Txyvalues* ring : rings)
    for (size_t k = 0; k + 1 < ring->size(); ++k) {
      const xyrec &a = (*ring)[k], &b = (*ring)[k + 1];
      if (p.x < std::min(a.x, b.x) - eq || p.x > std::max(a.x, b.x) + eq || p.y < std::min(a.y, b.y) - eq ||
          p.y > std::max(a.y, b.y) + eq)
        continue;
      if (createTrig().DistanceTo(p.x, p.y, a.x, a.y, b.x, b.y) <= eq) return true;
    }
  return false;
}

// onRings put only to the segments whose boxes come near the point, found through the rings'
// trees: the same answer without a pass over every segment. A point or tolerance that is not a
// finite number is put to every segment.
bool onRings(const xyrec& p, const std::vector<const Txyvalues*>& rings, const RingTrees& trees) {
  const double eq = 2 * createTrig().equality;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(eq >= 0) || !std::isfinite(eq)) return onRings(p, rings);
  // Wider than the boxes onRings grows by, rounding included.
  const double w = eq + geom::roundingSlack(p.x, p.y);
  const geom::Extent box{p.x - w, p.y - w, p.x + w, p.y + w};
  for (const int32_t r : trees.near(box)) {
    const Txyvalues& ring = *rings[static_cast<size_t>(r)];
    if (trees[static_cast<size_t>(r)].query(box, [&](int32_t k) {
          const xyrec &a = ring[static_cast<size_t>(k)], &b = ring[static_cast<size_t>(k) + 1];
          if (p.x < std::min(a.x, b.x) - eq || p.x > std::max(a.x, b.x) + eq || p.y < std::min(a.y, b.y) - eq ||
              p.y > std::max(a.y, b.y) + eq)
            return false;
          return createTrig().DistanceTo(p.x, p.y, a.x, a.y, b.x, b.y) <= eq;
        }))
      return true;
  }
  return false;
}

// Rings judged, and rings of the boundary, from which the boundary's trees are worth building.
constexpr size_t kTreesFrom = 16;

std::vector<const Txyvalues*> ringsOf(const TpolyXyValues& poly) {
  std::vector<const Txyvalues*> rings;
  for (const Txyvalues& ring : poly) rings.push_back(&ring);
  return rings;
}

// The cutters find the piece a chain cuts by its first segment's middle: a first segment no longer
// than twice the tolerance is folded into the next (its point dropped), the last likewise, and a
// chain whose first middle lies on the region's boundary within that while its last does not is
// turned round, so the middle tested lies clear inside.
void clearFirstSegments(TpolyXyValues& chains, const Edges& edges) {
  const double clear = 2 * createTrig().equality;
  auto length = [](const xyrec& p, const xyrec& q) { return std::hypot(q.x - p.x, q.y - p.y); };
  auto onEdge = [&](const xyrec& p, const xyrec& q) { return edges.near((p.x + q.x) / 2, (p.y + q.y) / 2, clear); };
  for (Txyvalues& chain : chains) {
    if (chain.size() < 3 || chain.front() == chain.back()) continue;
    while (chain.size() > 2 && length(chain[0], chain[1]) <= clear) chain.erase(chain.begin() + 1);
    while (chain.size() > 2 && length(chain[chain.size() - 2], chain.back()) <= clear) chain.erase(chain.end() - 2);
    if (onEdge(chain[0], chain[1]) && !onEdge(chain[chain.size() - 2], chain.back()))
      std::reverse(chain.begin(), chain.end());
  }
}

// A chain that goes on past a point where it meets a ring and ends inside cuts nothing with that
// stretch: it is taken back to the last such point (the first, from its start), so that it cuts
// where it meets the boundary. A chain meeting it nowhere but at one point is dropped.
void trimLooseEnds(TpolyXyValues& chains, const Edges& edges) {
  const double clear = 2 * createTrig().equality;
  auto on = [&](const xyrec& p) { return edges.near(p.x, p.y, clear); };
  for (size_t c = chains.size(); c-- > 0;) {
    Txyvalues& chain = chains[c];
    if (chain.size() < 2 || chain.front() == chain.back()) continue;
    if (!on(chain.back())) {
      size_t k = chain.size() - 1;
      while (k > 0 && !on(chain[k - 1])) --k;
      if (k > 0) chain.resize(k);
    }
    if (chain.size() >= 2 && !on(chain.front())) {
      size_t k = 0;
      while (k + 1 < chain.size() && !on(chain[k + 1])) ++k;
      if (k + 1 < chain.size()) chain.erase(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(k + 1));
    }
    if (chain.size() < 2) chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(c));
  }
}

// Whether a line or ring that does not cross the region's boundary lies inside the region: judged
// at its first point, or, where that lies on the boundary within the tolerance (an object touching
// the region there), at the first of its points and segment middles that does not. A line lying
// wholly on the boundary is not inside.
// onBoundary(p) answers whether p lies on the boundary as onRings has it.
template <typename OnBoundary, typename Inside>
bool liesInsideBy(const Txyvalues& line, OnBoundary onBoundary, Inside inside) {
  for (const xyrec& p : line)
    if (!onBoundary(p)) return inside(p.x, p.y);
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    const xyrec mid{(line[k].x + line[k + 1].x) / 2, (line[k].y + line[k + 1].y) / 2};
    if (!onBoundary(mid)) return inside(mid.x, mid.y);
  }
  return false;
}
template <typename Inside>
bool liesInside(const Txyvalues& line, const std::vector<const Txyvalues*>& boundary, Inside inside) {
  return liesInsideBy(line, [&](const xyrec& p) { return onRings(p, boundary); }, inside);
}

// The point by which a piece of a clip or cut is judged: its seed point, or, where that falls on
// the piece's own boundary (a seed line along an edge or through a vertex), the middle of its
// widest inside stretch.
bool facePoint(TlineMan& lm, const TpolyXyValues& piece, double& x, double& y) {
  const std::vector<const Txyvalues*> rings = ringsOf(piece);
  if (lm.seedPoint(x, y, piece) && !onRings({x, y}, rings)) return true;
  if (!geom::interiorPoint(piece, x, y)) return false;
  // A face pinched where the object's ring touches itself may have a part narrower than the
  // tolerance beside its wide one, and its widest band may be there: a point clear of the rings
  // answers for the face.
  xyrec clear;
  if (onRings({x, y}, rings) && geom::clearInteriorPoint(piece, [&](const xyrec& p) { return !onRings(p, rings); }, clear)) {
    x = clear.x;
    y = clear.y;
  }
  return true;
}

// The pieces of a line split at its cuts that keep takes (the pieces' ends go to ends). For a
// polygon's ring, kept pieces that follow each other are one chain through the point where the
// ring touches the region, its last and first pieces too (stitching could not join them where
// rings touch and ends meet in fours), and a piece no longer than twice the tolerance between
// two kept ones is kept with them: it has no side of its own.
template <typename Keep>
void keptPieces(TlineMan& lm, const Txyvalues& line, const geom::TcutsAt& cuts, bool polygon, Keep keep,
                TpolyXyValues& out, Txyvalues& ends) {
  TpolyXyValues pieces;
  geom::splitAtCuts(lm, line, cuts, pieces);
  const size_t n = pieces.size();
  for (const Txyvalues& piece : pieces)
    if (!piece.empty()) {
      ends.push_back(piece.front());
      ends.push_back(piece.back());
    }
  std::vector<char> kept(n, 0);
  for (size_t k = 0; k < n; ++k) kept[k] = pieces[k].size() >= 2 && keep(pieces[k]);
  if (!polygon) {
    for (size_t k = 0; k < n; ++k)
      if (kept[k]) out.push_back(std::move(pieces[k]));
    return;
  }
  const bool ring = line.size() >= 4 && line.front() == line.back();
  const double eq = createTrig().equality;
  // A piece collapsed to a point (cuts within the tolerance of each other) is no piece: it
  // neither parts the pieces beside it nor joins them.
  auto neighbour = [&](size_t k, bool forward, size_t& to) {
    for (size_t j = k, i = 0; i + 1 < n; ++i) {
      if (forward ? j + 1 == n : j == 0) {
        if (!ring) return false;
        j = forward ? 0 : n - 1;
      } else {
        j = forward ? j + 1 : j - 1;
      }
      if (pieces[j].size() >= 2) {
        to = j;
        return true;
      }
    }
    return false;
  };
  std::vector<char> between(n, 0);
  for (size_t k = 0; k < n; ++k) {
    if (kept[k] || pieces[k].size() < 2 || !(lm.linelength(pieces[k]) <= 2 * eq)) continue;
    size_t prev = 0, next = 0;
    if (!neighbour(k, false, prev) || !neighbour(k, true, next) || !kept[prev] || !kept[next]) continue;
    // One piece on both sides across a collapsed one: kept, the ring would close on the gap.
    if (prev == next && !(prev == (k + n - 1) % n && next == (k + 1) % n)) continue;
    between[k] = 1;
  }
  for (size_t k = 0; k < n; ++k) kept[k] = kept[k] || between[k];
  TpolyXyValues runs;
  bool open = false, firstRun = false, first = true;
  size_t last = 0;
  for (size_t k = 0; k < n; ++k) {
    if (pieces[k].size() < 2) continue;
    last = k;
    const bool atStart = std::exchange(first, false);
    if (!kept[k]) {
      open = false;
      continue;
    }
    if (open && runs.back().back() == pieces[k].front()) {
      geom::appendLine(runs.back(), pieces[k]);
    } else {
      if (atStart) firstRun = true;
      runs.push_back(std::move(pieces[k]));
      open = true;
    }
  }
  // The run through the ring's end goes on into the run from its start across the collapsed
  // pieces between them, each within the tolerance of the last: several cuts about the ring's
  // start may leave its ends further apart than that. A ring kept all round (touching the region
  // only there) closes on itself and stays a ring, not a chain to be stitched to another's end.
  auto bridged = [&] {
    xyrec at = runs.back().back();
    for (size_t i = 0; i < n; ++i) {
      const Txyvalues& p = pieces[(last + 1 + i) % n];
      if (p.size() >= 2) break;
      if (p.empty()) continue;
      if (!lm.equal(at, p.front())) return false;
      at = p.front();
    }
    return lm.equal(at, runs.front().front());
  };
  if (ring && open && firstRun && bridged()) {
    runs.back().back() = runs.front().front();
    if (runs.size() >= 2) {
      geom::appendLine(runs.back(), runs.front());
      runs.erase(runs.begin());
    }
  }
  for (Txyvalues& r : runs) out.push_back(std::move(r));
}

// Adds the ends of the chains, where the pieces they cut may touch.
void chainEnds(const TpolyXyValues& chains, Txyvalues& points) {
  for (const Txyvalues& chain : chains)
    if (!chain.empty()) {
      points.push_back(chain.front());
      points.push_back(chain.back());
    }
}

// Stitches the open pieces end to end; a ring kept whole (split only at its own ends, where it
// touches the region) stays a ring, not a loop hung on a piece that ends where it touches. So does
// a ring kept all but a hair about where it touches the region (its ends within the tolerance of
// each other), which is closed there: stitching would take it, by both its ends, as the one
// partner of another piece ending at the touch.
void stitchOpen(TlineMan& lm, TpolyXyValues& pieces) {
  TpolyXyValues rings;
  for (Txyvalues& piece : pieces)
    if (piece.size() >= 4 && !(piece.front() == piece.back()) && lm.equal(piece.front(), piece.back()))
      piece.back() = piece.front();
  for (size_t k = pieces.size(); k-- > 0;)
    if (pieces[k].size() >= 4 && pieces[k].front() == pieces[k].back()) {
      rings.insert(rings.begin(), std::move(pieces[k]));
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
    }
  lm.StitchLines(pieces);
  for (Txyvalues& ring : rings) pieces.push_back(std::move(ring));
}

// A closed ring without points repeated side by side and without zero-width spikes (out along a
// line and back along it): neither bounds anything, and a spike would leave pieces whose ends
// meet running along one line, or cut what it runs through. False, with out untouched, when the
// ring has none; out is empty when fewer than three points are left, and for a ring of fewer
// than three points to begin with (which would cut as a line).
bool dropSpikes(const Txyvalues& ring, Txyvalues& out) {
  const size_t n = ring.size();
  if (n < 4 || !(ring.front() == ring.back())) {
    // Fewer than three points, once a closing point is left out, bound nothing either.
    const size_t distinct = n - (n > 1 && ring.front() == ring.back() ? 1 : 0);
    if (distinct >= 3) return false;
    out.clear();
    return true;
  }
  bool any = false;
  for (size_t i = 0; i + 1 < n && !any; ++i) {
    const xyrec &b = ring[i], &c = ring[i + 1];
    any = b == c || geom::spikeAt(ring[i == 0 ? n - 2 : i - 1], b, c);
  }
  if (!any) return false;
  Txyvalues kept;
  kept.reserve(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    kept.push_back(ring[i]);
    for (;;) {
      const size_t m = kept.size();
      if (m >= 2 && kept[m - 1] == kept[m - 2]) {
        kept.pop_back();
      } else if (m >= 3 && geom::spikeAt(kept[m - 3], kept[m - 2], kept[m - 1])) {
        kept.erase(kept.end() - 2);
      } else {
        break;
      }
    }
  }
  // Across the ring's start.
  for (bool changed = true; changed && kept.size() >= 2;) {
    const size_t m = kept.size();
    changed = true;
    if (kept[m - 1] == kept[0]) {
      kept.pop_back();
    } else if (m >= 3 && geom::spikeAt(kept[m - 2], kept[m - 1], kept[0])) {
      kept.pop_back();
    } else if (m >= 3 && geom::spikeAt(kept[m - 1], kept[0], kept[1])) {
      kept.erase(kept.begin());
    } else {
      changed = false;
    }
  }
  out.clear();
  if (kept.size() < 3) return true;
  out = std::move(kept);
  out.push_back(out.front());
  return true;
}

// The polygon's rings without repeated points and spikes, rings left with no points dropped (the
// first ring stays, empty, as what holds the others); the polygon itself when it needs nothing.
const TpolyXyValues& withoutSpikes(const TpolyXyValues& poly, TpolyXyValues& store) {
  size_t r = 0;
  Txyvalues clean;
  while (r < poly.size() && !dropSpikes(poly[r], clean)) ++r;
  if (r == poly.size()) return poly;
  store.assign(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(r));
  for (; r < poly.size(); ++r) {
    if (!dropSpikes(poly[r], clean)) {
      store.push_back(poly[r]);
    } else if (!clean.empty() || r == 0) {
      store.push_back(std::move(clean));
    }
  }
  return store;
}

// The lines with their points that lay at a vertex the region's rings moved to meet (within the
// tolerance) moved with it: an object or cutter drawn through where a hole nearly touched the
// outer ring goes through where they now touch. The lines themselves when none moves.
using Moves = std::vector<std::pair<xyrec, xyrec>>;
const TpolyXyValues& followMoves(const TpolyXyValues& lines, const Moves& moves, TpolyXyValues& store) {
  if (moves.empty()) return lines;
  const double eq = createTrig().equality;
  bool any = false;
  for (const Txyvalues& line : lines) {
    for (const xyrec& p : line) {
      for (const auto& [from, to] : moves)
        if (std::abs(p.x - from.x) <= eq && std::abs(p.y - from.y) <= eq && !(p == to)) {
          any = true;
          break;
        }
      if (any) break;
    }
    if (any) break;
  }
  if (!any) return lines;
  store = lines;
  for (Txyvalues& line : store)
    for (xyrec& p : line)
      for (const auto& [from, to] : moves)
        if (std::abs(p.x - from.x) <= eq && std::abs(p.y - from.y) <= eq) {
          p = to;
          break;
        }
  return store;
}

// The polygon with its outer ring clockwise and its holes anticlockwise, as the cutters join and
// split them; the polygon itself when it runs so, else a turned copy in store.
const TpolyXyValues& kernelOriented(const TpolyXyValues& poly, TpolyXyValues& store) {
  TlineMan& lm = createLineman();
  std::vector<size_t> turn;
  for (size_t r = 0; r < poly.size(); ++r) {
    const double a = lm.area(poly[r]);
    if ((r == 0 && a < 0) || (r > 0 && a > 0)) turn.push_back(r);
  }
  if (turn.empty()) return poly;
  store = poly;
  for (size_t r : turn) std::reverse(store[r].begin(), store[r].end());
  return store;
}

void logFailure(const std::string& what) { createLineman().log("Tclipper " + what); }

// Far from the origin a clip works about a local origin, the middle of its inputs' box, so that an
// offset costs nothing: about it the coordinates are as fine as near the origin, and the answer is
// moved back. Inputs near the origin, or about it, are worked on as given. Where they spread so far
// about where the clip works that a rounding step of their coordinates nears the tolerance, no
// answer could be trusted: the clip refuses (geom::kWidestSpread). The decision is made once, by
// the operation called (Tclipper::inFrame): the operations it calls in turn work where it does.
struct Frame {
  double cx = 0, cy = 0;
  bool moves = false;
  bool tooWide = false;
};

Frame frameFor(const Box& b) {
  Frame f;
  const double eq = createTrig().equality;
  if (!(eq > 0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) || !std::isfinite(b.x2) || !std::isfinite(b.y2) ||
      b.x1 > b.x2 || b.y1 > b.y2)
    return f;
  const double mx = b.x1 / 2 + b.x2 / 2, my = b.y1 / 2 + b.y2 / 2;
  const double spread = std::max(b.x2 / 2 - b.x1 / 2, b.y2 / 2 - b.y1 / 2);
  const double far = std::max(std::abs(mx), std::abs(my));
  const double limit = eq * geom::kWidestSpread;
  // Inputs about the origin are moved only where they would not fit about it: near the origin
  // too, so that only their spread is refused.
  f.moves = (far > eq * geom::kFarFrom && far > spread) || far + spread > limit;
  if (!f.moves) return f;
  // The middle to the inputs' own rounding step (that of their largest coordinate): a coordinate
  // less it is exact wherever the inputs lie well off the origin, and the inputs then lie about the
  // local origin as far as they spread, not a step more.
  auto onGrid = [](double m, double lo, double hi) {
    const double step = roundingStep(std::max(std::abs(lo), std::abs(hi)));
    return std::nearbyint(m / step) * step;
  };
  f.cx = onGrid(mx, b.x1, b.x2);
  f.cy = onGrid(my, b.y1, b.y2);
  f.tooWide = spread + std::max(std::abs(mx - f.cx), std::abs(my - f.cy)) > limit;
  return f;
}

Box unionOf(const Box& a, const Box& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// Where two inputs lie, for their frame: one with no point (an empty ring) lies nowhere.
template <typename A, typename B>
Box spanOf(const A& a, const B& b) {
  if (!anyPoint(a)) return boxOf(b);
  if (!anyPoint(b)) return boxOf(a);
  return unionOf(boxOf(a), boxOf(b));
}

Txyvalues moved(const Txyvalues& xy, const Frame& f) {
  Txyvalues out = xy;
  for (xyrec& p : out) p = {p.x - f.cx, p.y - f.cy};
  return out;
}

TpolyXyValues moved(const TpolyXyValues& xy, const Frame& f) {
  TpolyXyValues out;
  out.reserve(xy.size());
  for (const Txyvalues& ring : xy) out.push_back(moved(ring, f));
  return out;
}

void movedBack(TpolyPolyXYvalues& polys, const Frame& f) {
  for (TpolyXyValues& p : polys)
    for (Txyvalues& ring : p)
      for (xyrec& q : ring) q = {q.x + f.cx, q.y + f.cy};
}

}  // namespace

namespace geom {
// A region's rings with the indexes that the steps of one clip to it ask, each built at its first
// question and kept for the next step, where each step built its own.
class TclipRegion {
 public:
  explicit TclipRegion(const TpolyXyValues& poly) : ringList(ringsOf(poly)), tests(poly) {}
  [[nodiscard]] const std::vector<const Txyvalues*>& rings() const { return ringList; }
  [[nodiscard]] const Edges& edges() const {
    if (!edgeIndex) edgeIndex.emplace(ringList);
    return *edgeIndex;
  }
  TringTests& inside() { return tests; }

 private:
  std::vector<const Txyvalues*> ringList;
  mutable std::optional<Edges> edgeIndex;
  TringTests tests;
};
}  // namespace geom

int32_t Tclipper::refuse(const char* operation) {
  logFailure(std::string(operation) + ": the inputs spread too far from their middle for the tolerance");
  results.clear();
  chains.clear();
  return clip_unknown;
}

// ---------------------------------------------------------------------------------------------
// Cuts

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
    std::optional<RingTrees> own;
    const RingTrees& trees = region ? region->edges().ringTrees() : own.emplace(ringsOf(cutter));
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
        const Box b = boxOf(line);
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
                if (createTrig().DistanceTo(e.x, e.y, a.x, a.y, b.x, b.y, t, ex, ey) > eq || !(t > 0 && t < 1)) continue;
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
  const Box o = boxOf(xy);
  return findCuts(x1, y1, x2, y2, o.x1, o.y1, o.x2, o.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, const Txyvalues& cutter,
                        TpolyDlist& u) {
  return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const TpolyXyValues& cutter,
                        Tdlist& u) {
  const Box o = boxOf(xy);
  return findCuts(x1, y1, x2, y2, o.x1, o.y1, o.x2, o.y2, xy, cutter, u);
}

bool Tclipper::findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy, const Txyvalues& cutter,
                        Tdlist& u) {
  return findCuts(x1, y1, x2, y2, xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCutsAt(const TpolyXyValues& xy, const TpolyXyValues& cutter, std::vector<geom::TcutsAt>& u,
                          const geom::TclipRegion* region) {
  const Box c = boxOf(cutter), o = boxOf(xy);
  return findCutsAt(c.x1, c.y1, c.x2, c.y2, o.x1, o.y1, o.x2, o.y2, xy, cutter, u, region);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u) {
  const Box c = boxOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u) {
  return findCuts(xy, TpolyXyValues{cutter}, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u) {
  const Box c = boxOf(cutter);
  return findCuts(c.x1, c.y1, c.x2, c.y2, xy, cutter, u);
}

bool Tclipper::findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u) {
  return findCuts(xy, TpolyXyValues{cutter}, u);
}

// ---------------------------------------------------------------------------------------------
// Loops and boxes

int32_t Tclipper::doclipToLoop(const Txyvalues& loop, double x1, double y1, double x2, double y2, double x3,
                               double y3, double x4, double y4, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  chains.clear();
  TlineMan& lm = createLineman();
  if (!hasPoint(xy)) return clip_unknown;
  Txyvalues cleanLoop;
  if (dropSpikes(loop, cleanLoop)) {
    // A loop of no area (a box of no width, a line there and back) holds nothing: nothing of any
    // object lies inside it.
    if (cleanLoop.empty())
      return obType == o_point || obType == kTextType || obType == o_line || obType == o_polyGon ? clip_outside
                                                                                                 : clip_unknown;
    return doclipToLoop(cleanLoop, x1, y1, x2, y2, x3, y3, x4, y4, xy, obType);
  }
  if (loop.size() < 4) return clip_unknown;
  if (obType == o_point || obType == kTextType)
    return lm.inLoop(xy[0][0].x, xy[0][0].y, loop) ? clip_surround : clip_outside;
  if (obType == o_line) {
    std::vector<geom::TcutsAt> u;
    if (!findCutsAt(x1, y1, x2, y2, x3, y3, x4, y4, xy, {loop}, u))
      return liesInside(xy[0], {&loop}, [&](double x, double y) { return lm.inLoop(x, y, loop); }) ? clip_surround
                                                                                                : clip_outside;
    TpolyXyValues pieces;
    geom::splitAtCuts(lm, xy[0], u[0], pieces);
    geom::TringTests region(loop);
    // Judged clear of the loop's edges: a piece setting out along an edge may leave it inside.
    const Edges loopEdges({&loop});
    for (const Txyvalues& piece : pieces) {
      if (piece.size() < 2) continue;
      if (pieceInside(piece, loopEdges, [&](double x, double y) { return region.inLoop(0, x, y); }, 1))
        results.push_back({piece});
    }
    return clip_cut;
  }
  if (obType == o_polyGon) {
    // A hole running its outer ring's way would be stitched to it where both meet the loop within
    // the tolerance: turned to the cutters' way first.
    TpolyXyValues clean, turned;
    TpolyXyValues meeting;
    TpolyPolyXYvalues apart;
    const TpolyXyValues& joined = geom::ringsMeetingExactly(withoutSpikes(xy, clean), meeting, nullptr, &apart);
    if (!apart.empty()) {
      // Holes joined side by side across the object part it: each part is clipped on its own.
      TpolyPolyXYvalues pieces;
      size_t outside = 0, surrounded = 0;
      for (const TpolyXyValues& part : apart) {
        results.clear();
        const int32_t code = clipPolygonToLoop(loop, x1, y1, x2, y2, x3, y3, x4, y4, kernelOriented(part, turned));
        if (code == clip_outside) {
          ++outside;
        } else if (code == clip_surround) {
          ++surrounded;
          pieces.push_back(part);
        } else if (code == clip_cut || code == clip_inside) {
          for (TpolyXyValues& p : results) pieces.push_back(std::move(p));
        } else {
          results.clear();
          return code;
        }
      }
      results.clear();
      if (outside == apart.size()) return clip_outside;
      if (surrounded == apart.size()) return clip_surround;
      results = std::move(pieces);
      return clip_cut;
    }
    return clipPolygonToLoop(loop, x1, y1, x2, y2, x3, y3, x4, y4, kernelOriented(joined, turned));
  }
  return clip_unknown;
}

int32_t Tclipper::clipPolygonToLoop(const Txyvalues& loop, double x1, double y1, double x2, double y2, double x3,
                                    double y3, double x4, double y4, const TpolyXyValues& xy) {
  TlineMan& lm = createLineman();
  std::string marker = "a";
  try {
    std::vector<geom::TcutsAt> u;
    const bool cut = findCutsAt(x1, y1, x2, y2, x3, y3, x4, y4, xy, {loop}, u);
    // The loop's point judged against the whole polygon: a loop in a hole is outside it.
    const bool loopInside =
        !cut && liesInside(loop, ringsOf(xy), [&](double x, double y) { return lm.inPolygon(x, y, xy); });
    geom::TringTests inRegion(loop);
    auto inLoop = [&](double x, double y) { return inRegion.inLoop(0, x, y); };
    if (!cut && !loopInside) {
      marker = "e";
      return liesInside(xy[0], {&loop}, inLoop) ? clip_surround : clip_outside;
    }
    if (!cut) {
      marker = "b";
      TpolyXyValues region{loop};
      for (size_t r = 1; r < xy.size(); ++r)
        if (!xy[r].empty() && liesInside(xy[r], {&loop}, inLoop)) region.push_back(xy[r]);
      results.push_back(std::move(region));
      return clip_inside;
    }
    marker = "c " + std::to_string(xy.size());
    const Edges loopEdges({&loop});
    // Where the pieces may touch: the cuts, and where the object's rings touch each other.
    Txyvalues hints;
    geom::touchPoints(xy, hints);
    for (size_t r = 0; r < xy.size(); ++r) {
      const Txyvalues& ring = xy[r];
      if (ring.empty()) continue;
      if (u[r].empty()) {
        if (liesInside(ring, {&loop}, inLoop)) chains.push_back(ring);
        continue;
      }
      marker = "c1 " + std::to_string(r) + " " + std::to_string(u[r].size());
      const size_t before = chains.size();
      keptPieces(lm, ring, u[r], true, [&](const Txyvalues& piece) { return pieceInside(piece, loopEdges, inLoop); },
                 chains, hints);
      marker = "c2 " + std::to_string(r) + " " + std::to_string(u[r].size()) + " " + std::to_string(chains.size() - before);
    }
    marker = "c3";
    stitchOpen(lm, chains);
    trimAlongBoundary(chains, loopEdges);
    settleEnds(chains, {&loop}, loopEdges.ringTrees());
    clearFirstSegments(chains, loopEdges);
    chainEnds(chains, hints);
    marker = "cc4";
    TpolyPolyXYvalues manifold;
    lm.MakeManifold(loop, chains, manifold);
    // A piece pinched where the object touches the loop is two pieces; one pinched where the
    // object's ring touches itself stays as the object is.
    SelfTouches selfTouches(xy, loopEdges);
    geom::separateFaces(lm, manifold, &hints, [&](const xyrec& p) { return selfTouches(p); });
    marker = "c5";
    geom::TringTests inObject(xy);
    for (TpolyXyValues& p : manifold) {
      double sx = 0, sy = 0;
      if (facePoint(lm, p, sx, sy) && inObject.inPolygon(lm, sx, sy)) results.push_back(std::move(p));
    }
    chains.clear();
    marker = "d";
    return clip_cut;
  } catch (const std::exception& e) {
    logFailure("clipToLoop: " + marker + " " + e.what());
    chains.clear();
    return clip_unknown;
  }
}

int32_t Tclipper::doclipToBox(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                              const TpolyXyValues& xy, int32_t obType) {
  // A polygon has a clipper of its own for a box; what it leaves goes the general way.
  int32_t code = clip_unknown;
  if (obType == o_polyGon && geom::clipPolygonToBox(xy, x1, y1, x2, y2, false, results, code)) {
    chains.clear();
    return code;
  }
  const Txyvalues loop{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  return doclipToLoop(loop, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), x3, y3, x4, y4, xy,
                      obType);
}

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, double minx,
                            double miny, double maxx, double maxy, int32_t obType) {
  results.clear();
  createTrig().order(x1, x2);
  createTrig().order(y1, y2);
  if (!createTrig().BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy)) return clip_outside;
  const Frame f = inFrame ? Frame{} : frameFor(unionOf({x1, y1, x2, y2}, {minx, miny, maxx, maxy}));
  if (f.tooWide) return refuse("clipToBox");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = clipToBox(x1 - f.cx, y1 - f.cy, x2 - f.cx, y2 - f.cy, moved(xy, f), minx - f.cx, miny - f.cy,
                                   maxx - f.cx, maxy - f.cy, obType);
    movedBack(results, f);
    return code;
  }
  return doclipToBox(x1, y1, x2, y2, minx, miny, maxx, maxy, xy, obType);
}

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  // The box clipper finds the object's box only where the answer turns on it, or far out.
  const Frame f = frameFor({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  if (f.moves || f.tooWide) {
    const Box o = boxOf(xy);
    return clipToBox(x1, y1, x2, y2, xy, o.x1, o.y1, o.x2, o.y2, obType);
  }
  int32_t code = clip_unknown;
  if (obType == o_polyGon && geom::clipPolygonToBox(xy, x1, y1, x2, y2, true, results, code)) {
    chains.clear();
    return code;
  }
  const Box o = boxOf(xy);
  return clipToBox(x1, y1, x2, y2, xy, o.x1, o.y1, o.x2, o.y2, obType);
}

int32_t Tclipper::clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  const Box l = boxOf(loop), o = boxOf(xy);
  if (!hasPoint(xy) || loop.empty() ||
      !createTrig().BoxesOverlap(l.x1, l.y1, l.x2, l.y2, o.x1, o.y1, o.x2, o.y2))
    return clip_outside;
  const Frame f = inFrame ? Frame{} : frameFor(unionOf(l, o));
  if (f.tooWide) return refuse("clipToLoop");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = clipToLoop(moved(loop, f), moved(xy, f), obType);
    movedBack(results, f);
    return code;
  }
  return doclipToLoop(loop, l.x1, l.y1, l.x2, l.y2, o.x1, o.y1, o.x2, o.y2, xy, obType);
}

// ---------------------------------------------------------------------------------------------
// The view

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy,
                       int32_t obType, int32_t marginPx) {
  results.clear();
  if (!hasPoint(xy)) return clip_unknown;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  view.bounds(x1, y1, x2, y2);
  const double grow = marginPx * view.mp();
  x1 -= grow;
  y1 -= grow;
  x2 += grow;
  y2 += grow;
  if (minx > maxx) {
    const Box o = boxOf(xy);
    minx = o.x1;
    miny = o.y1;
    maxx = o.x2;
    maxy = o.y2;
  }
  if (!createTrig().BoxesOverlap(x1, y1, x2, y2, minx, miny, maxx, maxy)) return clip_outside;
  if (view.rotation == 0) return clipToBox(x1, y1, x2, y2, xy, minx, miny, maxx, maxy, obType);
  // Turned: clipped in pixels, where the view is a box.
  TpolyXyValues screen(xy.size());
  for (size_t r = 0; r < xy.size(); ++r) view.screenXYd(xy[r], screen[r]);
  const Box s = boxOf(screen);
  const int32_t result = doclipToBox(view.box.Left - marginPx, view.box.Top - marginPx, view.box.Right + marginPx,
                                     view.box.Bottom + marginPx, s.x1, s.y1, s.x2, s.y2, screen, obType);
  if (result == clip_inside || result == clip_cut)
    for (TpolyXyValues& p : results)
      for (Txyvalues& ring : p)
        for (xyrec& pt : ring) view.worldXY(pt.x, pt.y, pt.x, pt.y);
  return result;
}

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, int32_t obType, int32_t marginPx) {
  return clip(view, xy, 1, 0, 0, 0, obType, marginPx);
}

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, int32_t obType) { return clip(view, xy, obType, 0); }

// ---------------------------------------------------------------------------------------------
// Polygons

int32_t Tclipper::clipLinesToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, bool isPolygon,
                                     bool clearOfBoundary, TpolyXyValues& kept, Txyvalues& hints,
                                     geom::TclipRegion& region) {
  TlineMan& lm = createLineman();
  std::vector<geom::TcutsAt> u;
  std::vector<bool> inside(xy.size(), false);
  const bool cut = findCutsAt(xy, poly, u, &region);
  int32_t result = clip_cut;
  const std::vector<const Txyvalues*>& boundary = region.rings();
  auto inPoly = [&](double x, double y) { return region.inside().inPolygon(lm, x, y); };
  if (cut) {
    const Edges& edges = region.edges();
    auto keep = [&](const Txyvalues& piece) { return pieceInside(piece, edges, inPoly, clearOfBoundary ? 2 : 1); };
    auto onBoundary = [&](const xyrec& p) { return onRings(p, boundary, edges.ringTrees()); };
    for (size_t r = 0; r < xy.size(); ++r) {
      if (xy[r].empty()) continue;
      if (u[r].empty()) {
        inside[r] = liesInsideBy(xy[r], onBoundary, inPoly);
        continue;
      }
      keptPieces(lm, xy[r], u[r], isPolygon, keep, kept, hints);
    }
    if (isPolygon) {
      stitchOpen(lm, kept);
      trimAlongBoundary(kept, edges);
      settleEnds(kept, boundary, edges.ringTrees());
      clearFirstSegments(kept, edges);
      chainEnds(kept, hints);
    }
  } else if (outside) {
    return clip_outside;
  } else {
    // Many rings judged against many: the boundary's segments are found through trees.
    const RingTrees* trees =
        xy.size() >= kTreesFrom && boundary.size() >= kTreesFrom ? &region.edges().ringTrees() : nullptr;
    auto onBoundary = [&](const xyrec& p) { return trees ? onRings(p, boundary, *trees) : onRings(p, boundary); };
    for (size_t r = 0; r < xy.size(); ++r)
      inside[r] = !xy[r].empty() && liesInsideBy(xy[r], onBoundary, inPoly);
    if (xy.size() > 1) {
      result = clip_unknown;
    } else if (inside[0]) {
      return clip_surround;
    } else {
      // Only a ring can hold the region: an open line beside it holds nothing, whatever a ray
      // from the region's point crosses of it.
      const bool ring = isPolygon || lm.closed(xy[0]);
      return ring && liesInside(poly[0], {&xy[0]}, [&](double x, double y) { return lm.inLoop(x, y, xy[0]); })
                 ? clip_inside
                 : clip_outside;
    }
  }
  for (size_t r = 0; r < xy.size(); ++r)
    if (inside[r]) kept.push_back(xy[r]);
  return result;
}

int32_t Tclipper::clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  const Frame f = inFrame ? Frame{} : frameFor(spanOf(poly, xy));
  if (f.tooWide) return refuse("clipToPolygon");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = doclipToPolygon(moved(poly, f), moved(xy, f), obType, false);
    movedBack(results, f);
    return code;
  }
  return doclipToPolygon(poly, xy, obType, false);
}

// Holes joined side by side across the region part it: each part is clipped to on its own and the
// answers put together as one.
int32_t Tclipper::clipToParts(const TpolyPolyXYvalues& parts, const TpolyXyValues& object, int32_t obType) {
  TpolyPolyXYvalues pieces;
  int32_t answer = clip_outside;
  size_t reached = 0;
  for (const TpolyXyValues& part : parts) {
    const int32_t code = doclipToPolygon(part, object, obType, false);
    if (code == clip_outside) continue;
    if (code != clip_inside && code != clip_cut && code != clip_surround) {
      results.clear();
      return code;
    }
    ++reached;
    answer = code;
    if (code == clip_surround)
      pieces.push_back(object);
    else
      for (TpolyXyValues& p : results) pieces.push_back(std::move(p));
  }
  results.clear();
  if (answer == clip_outside) return clip_outside;
  if (reached == 1 && answer == clip_surround) return clip_surround;
  // The region inside the object is only some of its parts: those parts are the answer.
  if (obType == o_line)
    for (TpolyXyValues& p : pieces) p.resize(1);
  results = std::move(pieces);
  return clip_cut;
}

int32_t Tclipper::doclipToPolygon(const TpolyXyValues& given, const TpolyXyValues& givenObject, int32_t obType,
                                  bool forCut) {
  if (given.size() == 1) return clipToLoop(given[0], givenObject, obType);
  TpolyXyValues clean, meeting, turned, followed, cleanObject, meetingObject, turnedObject;
  Moves moves;
  TpolyPolyXYvalues apart;
  const TpolyXyValues& poly = kernelOriented(
      geom::ringsMeetingExactly(withoutSpikes(given, clean), meeting, &moves, forCut ? nullptr : &apart), turned);
  const TpolyXyValues& object = followMoves(givenObject, moves, followed);
  // An object's hole running its outer ring's way would be stitched to it where both meet the
  // region within the tolerance: turned to the cutters' way, as the region is.
  const TpolyXyValues& xy =
      obType == o_polyGon
          ? kernelOriented(geom::ringsMeetingExactly(withoutSpikes(object, cleanObject), meetingObject), turnedObject)
          : object;
  results.clear();
  TlineMan& lm = createLineman();
  if (!hasPoint(givenObject) || given.empty()) return clip_unknown;
  // A ring that was all spikes and repeats, or that had no point, has no inside.
  if (!hasPoint(xy) || !hasPoint(poly)) return clip_outside;
  if (obType == o_point) return lm.inPolygon(xy[0][0].x, xy[0][0].y, poly) ? clip_surround : clip_outside;
  if (obType != o_line && obType != o_polyGon) return clip_unknown;
  if (!apart.empty()) return clipToParts(apart, object, obType);
  TpolyXyValues kept;
  Txyvalues hints;
  geom::TclipRegion region(poly);
  int32_t step =
      clipLinesToPolygon(poly, xy, obType == o_polyGon, obType == o_polyGon || forCut, kept, hints, region);
  // A ring inside the polygon that holds one of its holes is not surrounded: the hole is cut out.
  auto holdsHole = [&] {
    for (size_t r = 1; r < poly.size(); ++r)
      if (!poly[r].empty() && liesInside(poly[r], {&xy[0]}, [&](double x, double y) { return lm.inLoop(x, y, xy[0]); }))
        return true;
    return false;
  };
  if (obType == o_polyGon && step == clip_surround && holdsHole()) {
    kept = {xy[0]};
    step = clip_unknown;
  }
  if (obType == o_line) {
    if (step == clip_cut)
      for (Txyvalues& piece : kept) results.push_back({std::move(piece)});
    return step;
  }
  if (step == clip_inside) {
    results.push_back(poly);  // the region itself, as the answer says
    return step;
  }
  if (step != clip_unknown && step != clip_cut) return step;
  TpolyPolyXYvalues manifold;
  lm.MakeManifold(poly, kept, manifold);
  geom::touchPoints(poly, hints);
  geom::touchPoints(xy, hints);
  chainEnds(kept, hints);
  SelfTouches selfTouches(xy, region.edges());
  geom::separateFaces(lm, manifold, &hints, [&](const xyrec& p) { return selfTouches(p); });
  geom::TringTests inObject(xy);
  for (TpolyXyValues& p : manifold) {
    double sx = 0, sy = 0;
    if (facePoint(lm, p, sx, sy) && inObject.inPolygon(lm, sx, sy) && region.inside().inPolygon(lm, sx, sy))
      results.push_back(std::move(p));
  }
  return clip_cut;
}

int32_t Tclipper::cutPolygon(const TpolyXyValues& given, const Txyvalues& givenCutter) {
  results.clear();
  const Frame f = inFrame ? Frame{} : frameFor(spanOf(given, givenCutter));
  if (f.tooWide) return refuse("cutPolygon");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = cutPolygon(moved(given, f), moved(givenCutter, f));
    movedBack(results, f);
    return code;
  }
  TlineMan& lm = createLineman();
  TpolyXyValues clean, meeting, turned, followed;
  Moves moves;
  const TpolyXyValues& poly =
      kernelOriented(geom::ringsMeetingExactly(withoutSpikes(given, clean), meeting, &moves), turned);
  const TpolyXyValues cutters{givenCutter};
  const Txyvalues& cutter = followMoves(cutters, moves, followed)[0];
  const int32_t result = doclipToPolygon(poly, TpolyXyValues{cutter}, o_line, true);
  if (result == clip_cut) {
    TpolyXyValues pieces;
    for (TpolyXyValues& p : results) pieces.push_back(std::move(p[0]));
    // A closed cutter that starts inside is one chain through its start: its last piece and its
    // first piece are joined there, or neither would reach the boundary at both ends.
    if (pieces.size() >= 2 && lm.closed(cutter) && lm.inPolygon(cutter[0].x, cutter[0].y, poly) &&
        lm.equal(pieces.front().front(), cutter.front()) && lm.equal(pieces.back().back(), cutter.back())) {
      pieces.back().back() = pieces.front().front();
      geom::appendLine(pieces.back(), pieces.front());
      pieces.front() = std::move(pieces.back());
      pieces.pop_back();
    }
    // Where the pieces met, the faces may be pinched: the cutter through a vertex of a ring.
    Txyvalues hints;
    chainEnds(pieces, hints);
    // Pieces that meet inside the polygon, where the cutter touches a hole's vertex or edge
    // without entering it, cut as one line through the touch.
    stitchOpen(lm, pieces);
    const std::vector<const Txyvalues*> rings = ringsOf(poly);
    const Edges edges(rings);
    trimLooseEnds(pieces, edges);
    settleEnds(pieces, rings, edges.ringTrees());
    clearFirstSegments(pieces, edges);
    lm.MakeManifold(poly, pieces, results);
    geom::touchPoints(poly, hints);
    chainEnds(pieces, hints);
    geom::separateFaces(lm, results, &hints);
    geom::TringTests inRegion(poly);
    for (int32_t k = count(results) - 1; k >= 0; --k) {
      double sx = 0, sy = 0;
      if (!facePoint(lm, results[k], sx, sy) || !inRegion.inPolygon(lm, sx, sy)) results.erase(results.begin() + k);
    }
    return clip_cut;
  }
  if (result != clip_surround) return result;
  if (!lm.closed(cutter)) return clip_invalid;
  // A loop no wider than the tolerance anywhere (a line there and back) encloses nothing: it
  // cuts as an open line inside does, not at all.
  const double area = lm.area(cutter);
  const double eq = createTrig().equality;
  if (std::abs(area) <= eq * lm.linelength(cutter) && thinLoop(cutter, 2 * eq)) return clip_invalid;
  const bool clockwise = area >= 0;
  TpolyXyValues withHole = poly;
  withHole.push_back(clockwise ? geom::reversed(cutter) : cutter);
  results = {withHole, {clockwise ? cutter : geom::reversed(cutter)}};
  return clip_surround;
}

int32_t Tclipper::cutLine(double x1, double y1, double x2, double y2, const Txyvalues& line, const Txyvalues& cutter) {
  results.clear();
  const Box c = boxOf(cutter);
  const Frame f = inFrame ? Frame{} : frameFor(unionOf(c, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}));
  if (f.tooWide) return refuse("cutLine");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = cutLine(x1 - f.cx, y1 - f.cy, x2 - f.cx, y2 - f.cy, moved(line, f), moved(cutter, f));
    if (code == clip_cut) movedBack(results, f);
    return code;
  }
  std::vector<geom::TcutsAt> u;
  if (!findCutsAt(c.x1, c.y1, c.x2, c.y2, x1, y1, x2, y2, {line}, {cutter}, u)) return clip_outside;
  TpolyXyValues pieces;
  geom::splitAtCuts(createLineman(), line, u[0], pieces);
  results.clear();
  for (Txyvalues& piece : pieces) results.push_back({std::move(piece)});
  return clip_cut;
}

int32_t Tclipper::cutLine(const Txyvalues& line, const Txyvalues& cutter) {
  const Box l = boxOf(line);
  return cutLine(l.x1, l.y1, l.x2, l.y2, line, cutter);
}
