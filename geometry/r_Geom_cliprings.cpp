// Judging lines and rings that meet no cut (r_Geom_cliprings.h): where a point lies on the rings.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/r_Geom_cliprings.h"

namespace geom {

bool onRings(const xyrec& p, const std::vector<const Txyvalues*>& rings) {
  // With an equality of 0.001, eq is 0.002, so a point 0.0015 from a segment counts as on the
  // rings.
  const double eq = 2 * createTrig().equality;
  for (const Txyvalues* ring : rings)
    for (size_t k = 0; k + 1 < ring->size(); ++k) {
      const xyrec &a = (*ring)[k], &b = (*ring)[k + 1];
      // A segment whose box, grown by eq, misses the point cannot lie within eq of it, so the
      // distance is skipped.
      if (p.x < std::min(a.x, b.x) - eq || p.x > std::max(a.x, b.x) + eq || p.y < std::min(a.y, b.y) - eq ||
          p.y > std::max(a.y, b.y) + eq)
        continue;
      if (createTrig().DistanceTo(p.x, p.y, a.x, a.y, b.x, b.y) <= eq) return true;
    }
  return false;
}

bool onRings(const xyrec& p, const std::vector<const Txyvalues*>& rings, const RingTrees& trees) {
  const double eq = 2 * createTrig().equality;
  // A box built from a coordinate that is not a finite number cannot be trusted to find the
  // segments, so such input takes the full pass.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(eq >= 0) || !std::isfinite(eq)) return onRings(p, rings);
  // Wider than the boxes onRings grows by, rounding included.
  const double w = eq + roundingSlack(p.x, p.y);
  const Extent box{p.x - w, p.y - w, p.x + w, p.y + w};
  for (const int32_t r : trees.near(box)) {
    const Txyvalues& ring = *rings[static_cast<size_t>(r)];
    // The query ends as soon as a segment answers true, so the first one found settles the point.
    if (trees[static_cast<size_t>(r)].query(box, [&](int32_t k) {
          const xyrec &a = ring[static_cast<size_t>(k)], &b = ring[static_cast<size_t>(k) + 1];
          // The same grown-box test as the plain pass, because the tree's box is wider by the
          // rounding slack and must admit no segment that pass would skip.
          if (p.x < std::min(a.x, b.x) - eq || p.x > std::max(a.x, b.x) + eq || p.y < std::min(a.y, b.y) - eq ||
              p.y > std::max(a.y, b.y) + eq)
            return false;
          return createTrig().DistanceTo(p.x, p.y, a.x, a.y, b.x, b.y) <= eq;
        }))
      return true;
  }
  return false;
}

}  // namespace geom
