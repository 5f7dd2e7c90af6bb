// The steps a clip or cut shares, by job: preparing the inputs (r_Geom_clipinputs.cpp) and judging
// and shaping the pieces of lines cut at the region's boundary (r_Geom_clippieces.cpp). The cuts
// are found in r_Geom_clipcuts.cpp, rings that meet no cut are judged in r_Geom_cliprings.cpp, and
// the clips themselves run in r_Geom_clip.cpp (loops, boxes, the view) and r_Geom_clippoly.cpp
// (polygons, cutting). Not part of the module's interface.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clipregion.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace geom {

// ---------------------------------------------------------------------------------------------
// Inputs

// The rounding step of coordinates as large as largest (a finite number).
inline double roundingStep(double largest) {
  return std::ldexp(1.0, std::ilogb(std::max(std::abs(largest), std::numeric_limits<double>::min())) -
                             std::numeric_limits<double>::digits + 1);
}

Extent boxOf(const Txyvalues& xy);
// From the first ring with a point: an empty ring before it lies nowhere, not at the origin.
Extent boxOf(const TpolyXyValues& xy);

inline bool hasPoint(const TpolyXyValues& xy) { return !xy.empty() && !xy[0].empty(); }
inline bool anyPoint(const Txyvalues& xy) { return !xy.empty(); }
inline bool anyPoint(const TpolyXyValues& xy) {
  return std::any_of(xy.begin(), xy.end(), [](const Txyvalues& ring) { return !ring.empty(); });
}

// A closed ring without points repeated side by side and without zero-width spikes (out along a
// line and back along it): neither bounds anything, and a spike would leave pieces whose ends
// meet running along one line, or cut what it runs through. False, with out untouched, when the
// ring has none; out is empty when fewer than three points are left, and for a ring of fewer
// than three points to begin with (which would cut as a line).
bool dropSpikes(const Txyvalues& ring, Txyvalues& out);

// The polygon's rings without repeated points and spikes, rings left with no points dropped (the
// first ring stays, empty, as what holds the others); the polygon itself when it needs nothing.
const TpolyXyValues& withoutSpikes(const TpolyXyValues& poly, TpolyXyValues& store);

// The lines with their points that lay at a vertex the region's rings moved to meet (within the
// tolerance) moved with it: an object or cutter drawn through where a hole nearly touched the
// outer ring goes through where they now touch. The lines themselves when none moves.
using Moves = std::vector<std::pair<xyrec, xyrec>>;
const TpolyXyValues& followMoves(const TpolyXyValues& lines, const Moves& moves, TpolyXyValues& store);

// The polygon with its outer ring clockwise and its holes anticlockwise, as the cutters join and
// split them; the polygon itself when it runs so, else a turned copy in store.
const TpolyXyValues& kernelOriented(const TpolyXyValues& poly, TpolyXyValues& store);

// Far from the origin a clip works about a local origin, the middle of its inputs' box, so that an
// offset costs nothing: about it the coordinates are as fine as near the origin, and the answer is
// moved back. Inputs near the origin, or about it, are worked on as given. Where they spread so far
// about where the clip works that a rounding step of their coordinates nears the tolerance, no
// answer could be trusted: the clip refuses (kWidestSpread). The decision is made once, by
// the operation called (Tclipper::inFrame): the operations it calls in turn work where it does.
struct Frame {
  double cx = 0, cy = 0;
  bool moves = false;
  bool tooWide = false;
};
Frame frameFor(const Extent& b);
Extent unionOf(const Extent& a, const Extent& b);
// Where two inputs lie, for their frame: one with no point (an empty ring) lies nowhere.
template <typename A, typename B>
Extent spanOf(const A& a, const B& b) {
  if (!anyPoint(a)) return boxOf(b);
  if (!anyPoint(b)) return boxOf(a);
  return unionOf(boxOf(a), boxOf(b));
}
// The inputs about the frame's origin, and the answer moved back from it.
Txyvalues moved(const Txyvalues& xy, const Frame& f);
TpolyXyValues moved(const TpolyXyValues& xy, const Frame& f);
void movedBack(TpolyPolyXYvalues& polys, const Frame& f);

// ---------------------------------------------------------------------------------------------
// Pieces

// Whether segment a-b has a stretch clear of the band about the rings, and a point of it. A segment
// may pass from the band about one ring into the band about another a few tolerances away (an
// object's edge from a hole's vertex past the tip of another hole): clear of both only for a short
// stretch, which lies between points where it crosses the bands' edges.
bool clearStretch(const Edges& edges, const xyrec& a, const xyrec& b, double band, xyrec& p);

// Whether a stretch from a to b goes from one ring to another: some ring lies within clear of
// each end, and none of both.
bool betweenRings(const Edges& edges, const xyrec& a, const xyrec& b, double clear);

// Whether segment a-b, part of a stretch from one ring to another (betweenRings), has a point in
// the gap between them, and which. Rings are made to meet within four times the tolerance
// (ringsMeetingExactly), so a gap left is wider and its middle clear of both by twice it, but a
// gap wider by less than a rounding step leaves no point found clear by that much: the point is
// one clear by twice the tolerance less a few rounding steps. (A line clipped is judged by the
// tolerance itself, which that middle clears.)
bool gapStretch(const Edges& edges, const xyrec& a, const xyrec& b, double clear, xyrec& p);

// Whether a piece of a polygon's ring (or of a cutter) between two of its cuts lies inside the
// region: judged at its first segment's middle, or, where that lies on the boundary within twice
// the tolerance (the piece running along an edge of the region, or its first segment a hair long
// beside it), at the first of its points clear of it. A piece wholly along the boundary
// is not inside: as an edge of the object it bounds nothing of the answer that the boundary does
// not (the object lies over a hole there, or the region's own edge bounds the answer), and as a
// cutter it cuts nothing. (A middle on a hole's edge counts inside to the point test.) A line
// clipped is judged with the tolerance itself as the band: only what runs within it of the
// boundary is the boundary's.
bool pieceInside(const Txyvalues& piece, const Edges& edges, const std::function<bool(double, double)>& inside,
                 double bands = 2);

// Whether a ring of the object passes a point twice (within the tolerance, by segments that are
// not neighbours) clear of the region's boundary: a ring touching itself there, whose pieces stay
// pinched there as the object is, where a box clip leaves them so too. The rings' trees are built
// on the first question, which most clips never ask.
class SelfTouches {
 public:
  SelfTouches(const TpolyXyValues& object, const Edges& region) : object(object), region(region) {}
  bool operator()(const xyrec& p);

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
void trimAlongBoundary(TpolyXyValues& chains, const Edges& edges);

// Puts the open chains' ends that lie within twice the tolerance of the region's boundary, but
// not well within it or beside a vertex, on the boundary. A chain ends on the boundary where the
// object meets it, and the region is cut through those ends as they are found on a segment within
// the tolerance again. An end a hair beyond the tolerance (where the piece after it ran along the
// boundary within it, and was left out), or a rounding beyond a vertex (off both its segments'
// ends), would leave the chain cutting nothing; beside a vertex the end becomes the vertex.
void settleEnds(TpolyXyValues& chains, const std::vector<const Txyvalues*>& region, const RingTrees& trees);

// The cutters find the piece a chain cuts by its first segment's middle: a first segment no longer
// than twice the tolerance is folded into the next (its point dropped), the last likewise, and a
// chain whose first middle lies on the region's boundary within that while its last does not is
// turned round, so the middle tested lies clear inside.
void clearFirstSegments(TpolyXyValues& chains, const Edges& edges);

// A chain that goes on past a point where it meets a ring and ends inside cuts nothing with that
// stretch: it is taken back to the last such point (the first, from its start), so that it cuts
// where it meets the boundary. A chain meeting it nowhere but at one point is dropped.
void trimLooseEnds(TpolyXyValues& chains, const Edges& edges);

// The point by which a piece of a clip or cut is judged: its seed point, or, where that falls on
// the piece's own boundary (a seed line along an edge or through a vertex), the middle of its
// widest inside stretch.
bool facePoint(TlineMan& lm, const TpolyXyValues& piece, double& x, double& y);

// The pieces of a line split at its cuts that keep takes (the pieces' ends go to ends). For a
// polygon's ring, kept pieces that follow each other are one chain through the point where the
// ring touches the region, its last and first pieces too (stitching could not join them where
// rings touch and ends meet in fours), and a piece no longer than twice the tolerance between
// two kept ones is kept with them: it has no side of its own.
void keptPieces(TlineMan& lm, const Txyvalues& line, const TcutsAt& cuts, bool polygon,
                const std::function<bool(const Txyvalues&)>& keep, TpolyXyValues& out, Txyvalues& ends);

// Adds the ends of the chains, where the pieces they cut may touch.
void chainEnds(const TpolyXyValues& chains, Txyvalues& points);

// Stitches the open pieces end to end; a ring kept whole (split only at its own ends, where it
// touches the region) stays a ring, not a loop hung on a piece that ends where it touches. So does
// a ring kept all but a hair about where it touches the region (its ends within the tolerance of
// each other), which is closed there: stitching would take it, by both its ends, as the one
// partner of another piece ending at the touch.
void stitchOpen(TlineMan& lm, TpolyXyValues& pieces);

}  // namespace geom
