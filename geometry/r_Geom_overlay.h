// The clip of a polygon to a region whose rings come near its own, by the two noded together with
// the tolerance (r_Geom_clipoverlay.cpp). Not part of the module's interface.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clipregion.h"

namespace geom {

// Whether a vertex of either polygon lies within `within` of a segment of the other. Rings further
// apart than that everywhere meet only where they cross.
bool ringsNear(const TpolyXyValues& a, const TpolyXyValues& b, double within);
// The same with the trees of b's rings at hand.
bool ringsNear(const TpolyXyValues& a, const std::vector<const Txyvalues*>& b, const RingTrees& trees, double within);

// The object clipped to the region, both running the kernel's way (outer rings clockwise, holes
// anticlockwise): clip_outside, clip_surround (out empty), clip_inside or clip_cut (out the
// answer's polygons), or -1 where the noded pieces do not close into rings, or one of their holes
// fits in none of them.
int32_t overlayClip(const TpolyXyValues& object, const TpolyXyValues& region, TpolyPolyXYvalues& out);

}  // namespace geom
