// Judging a line or ring of the object, or a ring of the region, that meets no cut: whether it
// lies inside the other's rings, by a point clear of their boundary. Not part of the module's
// interface.
// Invariants: (1) a point within twice the tolerance of a ring lies on it, wider than the band in
// which the point tests take a point as on the boundary, so every point judged here is one they
// answer clearly; (2) a line is judged at its first point clear of the boundary, in the order of
// its points and then its segments' middles, and a line with none lies on the boundary, not
// inside.
#pragma once
#include <vector>

#include "geometry/r_Geom_clipregion.h"

namespace geom {

// Whether a point lies on one of the rings within twice the tolerance: wider than the band the
// point tests take as the boundary (a box of the tolerance about a vertex), so a point outside it
// is answered by them clearly.
bool onRings(const xyrec& p, const std::vector<const Txyvalues*>& rings);
// onRings put only to the segments whose boxes come near the point, found through the rings'
// trees: the same answer without a pass over every segment. A point or tolerance that is not a
// finite number is put to every segment.
bool onRings(const xyrec& p, const std::vector<const Txyvalues*>& rings, const RingTrees& trees);

// Rings judged, and rings of the boundary, from which the boundary's trees are worth building.
constexpr size_t kTreesFrom = 16;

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

}  // namespace geom
