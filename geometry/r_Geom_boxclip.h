// A polygon clipped to an upright box in one walk of each ring; not part of the module's interface.
#pragma once
#include <cstdint>

#include "core/Tutil.h"

namespace geom {

// Tclipper::clipToBox's answer for a polygon (outer ring first, then holes, either orientation)
// and the box (x1, y1)-(x2, y2): the result code into code and the pieces into results (outer
// rings clockwise, holes anticlockwise). False, with results untouched, for input it leaves to the
// general clipper: rings that are not closed or hold too few points, coordinates that are not
// finite, rings of no area, a box no wider or taller than a few times trig's equality, and pieces
// that will not join into rings. With testBoxes, an object whose box does not overlap the box is
// outside and the results are left as they were, as clipToBox answers without an object's box.
bool clipPolygonToBox(const TpolyXyValues& xy, double x1, double y1, double x2, double y2, bool testBoxes,
                      TpolyPolyXYvalues& results, int32_t& code);

}  // namespace geom
