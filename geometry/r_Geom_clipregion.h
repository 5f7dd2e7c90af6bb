// The indexes of a clip region's rings, built once for a clip and asked by each of its steps:
// segment trees of the rings under an index of their boxes (RingTrees), questions of distance to
// the rings' edges (Edges), and the point tests (TclipRegion). Not part of the module's interface.
// Invariants: (1) a question about a place asks only the rings whose boxes come within the
// distance asked (and the rounding of coordinates there) of it, in the rings' order, and answers
// as asking every ring would; (2) a ring with a coordinate that is not a number is always asked;
// (3) an index is built from the rings as they stand, which do not change while it lives.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace geom {

inline std::vector<const Txyvalues*> ringsOf(const TpolyXyValues& poly) {
  std::vector<const Txyvalues*> rings;
  for (const Txyvalues& ring : poly) rings.push_back(&ring);
  return rings;
}

// Segment trees of many rings, with an index of the rings' boxes: a question about a place asks
// only the trees of the rings near it, in the rings' order, where asking every ring's tree costs
// the rings' number each time. A ring with a coordinate that is not a number is always asked (its
// tree takes such a segment to meet everything).
class RingTrees {
 public:
  explicit RingTrees(const std::vector<const Txyvalues*>& rings) : trees(rings.size()) {
    std::vector<Extent> boxes(rings.size());
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t r = 0; r < rings.size(); ++r) {
      const Txyvalues& ring = *rings[r];
      trees[r].build(ring);
      Extent& b = boxes[r];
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
    Extent all{nan, nan, nan, nan};
    for (const Extent& b : boxes)
      if (!std::isnan(b.x1) && !std::isnan(b.y1) && !std::isnan(b.x2) && !std::isnan(b.y2))
        all = std::isnan(all.x1) ? b
                                 : Extent{std::min(all.x1, b.x1), std::min(all.y1, b.y1), std::max(all.x2, b.x2),
                                          std::max(all.y2, b.y2)};
    std::vector<int32_t> spanning;
    for (size_t r = 0; r < boxes.size() && boxes.size() > kWideFrom; ++r) {
      const Extent& b = boxes[r];
      if (4 * (b.x2 - b.x1) >= all.x2 - all.x1 || 4 * (b.y2 - b.y1) >= all.y2 - all.y1)
        spanning.push_back(static_cast<int32_t>(r));
    }
    if (spanning.size() <= kMaxWide)
      for (const int32_t r : spanning) {
        wide.push_back({r, boxes[r]});
        boxes[r] = {nan, nan, nan, nan};  // left out of the index
      }
    index.build(boxes);
  }
  [[nodiscard]] const TsegmentTree& operator[](size_t r) const { return trees[r]; }
  // The rings whose boxes meet box, in order.
  const std::vector<int32_t>& near(const Extent& box) const {
    found = always;
    for (const Wide& w : wide)
      if (meets(w.box, box)) found.push_back(w.ring);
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
    Extent box;
  };
  std::vector<TsegmentTree> trees;
  std::vector<int32_t> always;
  std::vector<Wide> wide;
  TboxIndex index;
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
  // The box about segment a-b that holds every point within a distance of it, with the slack its
  // coordinates' rounding needs.
  static Extent segmentBox(const xyrec& a, const xyrec& b, double within) {
    const double w =
        within + roundingSlack(std::max(std::abs(a.x), std::abs(b.x)), std::max(std::abs(a.y), std::abs(b.y)));
    return {std::min(a.x, b.x) - w, std::min(a.y, b.y) - w, std::max(a.x, b.x) + w, std::max(a.y, b.y) + w};
  }
  // Calls visit(v, u) for each vertex v of the rings within a distance of segment a-b, strictly
  // between its ends, u along it (a vertex may come more than once).
  template <typename Visit>
  void verticesNear(const xyrec& a, const xyrec& b, double within, Visit visit) const {
    const Extent box = segmentBox(a, b, within);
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
    const Extent box = segmentBox(a, b, within);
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
    const double w = std::max(within, eq) + roundingSlack(x, y);
    const Extent box{x - w, y - w, x + w, y + w};
    for (const int32_t r : trees.near(box)) {
      const Txyvalues& ring = *rings[r];
      if (trees[r].query(box, [&](int32_t k) {
            return createTrig().DistanceTo(x, y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y) <= within ||
                   rayStep(x, y, ring[k], ring[k + 1], eq) < 0;
          }) &&
          found(r))
        return true;
    }
    return false;
  }

  std::vector<const Txyvalues*> rings;
  RingTrees trees;
};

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
