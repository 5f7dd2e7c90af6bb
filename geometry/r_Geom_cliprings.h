// Judging a line or ring of the object, or a ring of the region, that meets no cut: whether it
// lies inside the other's rings, by a point clear of their boundary. Not part of the module's
// interface.
// Invariants: (1) a point within twice the tolerance of a ring lies on it, wider than the band in
// which the point tests take a point as on the boundary, so every point judged here is one they
// answer clearly; (2) a line is judged at its first point clear of the boundary, in the order of
// its points and then its segments' middles, and a line with none lies along the boundary, not
// inside. (A polygon whose rings come that near the region's is clipped by the two noded
// together, r_Geom_clipoverlay.cpp, and never judged here.)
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

// Where a line or ring that does not cross the region's boundary lies: judged at its first
// point, or, where that lies on the boundary within twice the tolerance (an object touching the
// region there), at the first of its points and segment middles that does not. A line with no
// such point lies along the boundary all the way.
enum class Lies { Inside, Outside, Along };
// onBoundary(p) answers whether p lies on the boundary as onRings has it.
template <typename OnBoundary, typename Inside>
Lies howLiesBy(const Txyvalues& line, OnBoundary onBoundary, Inside inside) {
  auto judged = [&](const xyrec& p) { return inside(p.x, p.y) ? Lies::Inside : Lies::Outside; };
  for (const xyrec& p : line)
    if (!onBoundary(p)) return judged(p);
  for (size_t k = 0; k + 1 < line.size(); ++k) {
    const xyrec mid{(line[k].x + line[k + 1].x) / 2, (line[k].y + line[k + 1].y) / 2};
    if (!onBoundary(mid)) return judged(mid);
  }
  return Lies::Along;
}
template <typename Inside>
Lies howLies(const Txyvalues& line, const std::vector<const Txyvalues*>& boundary, Inside inside) {
  return howLiesBy(line, [&](const xyrec& p) { return onRings(p, boundary); }, inside);
}
// Whether the line lies inside; one lying wholly along the boundary does not.
template <typename OnBoundary, typename Inside>
bool liesInsideBy(const Txyvalues& line, OnBoundary onBoundary, Inside inside) {
  return howLiesBy(line, onBoundary, inside) == Lies::Inside;
}
template <typename Inside>
bool liesInside(const Txyvalues& line, const std::vector<const Txyvalues*>& boundary, Inside inside) {
  return howLies(line, boundary, inside) == Lies::Inside;
}

}  // namespace geom
