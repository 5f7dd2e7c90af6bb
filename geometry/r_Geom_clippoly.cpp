// Tclipper's polygons: clipping points, lines and polygons to a polygon with holes, and cutting
// polygons and lines by a cutter, on the steps the loop clip shares (r_Geom_clipparts.h).
// Invariants: (1) the region's rings are without spikes, meet exactly where they came within four
// tolerances, and run the kernel's way before the object is cut, and the object follows the
// vertices they moved; (2) holes joined across the region part it, and each part is clipped to on
// its own; (3) a cutter's pieces along the boundary cut nothing, and a piece of a cut is kept by
// a point inside it clear of its own rings.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clipparts.h"
#include "geometry/r_Geom_clipregion.h"
#include "geometry/r_Geom_cliprings.h"
#include "geometry/r_Geom_internal.h"
#include "geometry/r_Geom_overlay.h"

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

// Whether a cutter's pieces a and b, a ending where b starts (within the tolerance), cross a ring
// of the polygon there: strictly inside one of its segments, their neighbouring points lie on
// either side of it. Only a line of no width that a ring runs along there and back (a hole joined
// to its outer ring, as a cut leaves it), or a slit narrower than the tolerance, keeps the inside
// on both sides; stitched there, the cutter would cut across it.
bool crossRingAt(const Txyvalues& a, const Txyvalues& b, const TpolyXyValues& poly, const geom::Edges& edges) {
  if (a.size() < 2 || b.size() < 2 || !createLineman().equal(a.back(), b.front())) return false;
  const xyrec& m = a.back();
  xyrec before = m, after = b.front();
  for (size_t k = a.size() - 1; k-- > 0 && before == m;) before = a[k];
  for (size_t k = 1; k < b.size() && after == b.front(); ++k) after = b[k];
  if (before == m || after == b.front()) return false;
  const double eq = createTrig().equality;
  const geom::Extent box = geom::Edges::segmentBox(a.back(), b.front(), eq);
  const geom::RingTrees& trees = edges.ringTrees();
  bool crossed = false;
  for (const int32_t r : std::vector<int32_t>(trees.near(box))) {
    const Txyvalues& ring = poly[static_cast<size_t>(r)];
    trees[static_cast<size_t>(r)].query(box, [&](int32_t k) {
      const xyrec &p = ring[static_cast<size_t>(k)], &q = ring[static_cast<size_t>(k) + 1];
      for (const xyrec& at : {a.back(), b.front()}) {
        double u = 0, fx = 0, fy = 0;
        if (createTrig().DistanceTo(at.x, at.y, p.x, p.y, q.x, q.y, u, fx, fy) > eq || !(u > 0 && u < 1) ||
            createLineman().equal(at, p) || createLineman().equal(at, q))
          continue;
        crossed = geom::orientation(p, q, before) * geom::orientation(p, q, after) < 0;
        if (crossed) return true;
      }
      return false;
    });
    if (crossed) return true;
  }
  return false;
}

// Whether the region comes within four tolerances of itself (a slit that narrow) where the object
// reaches.
bool nearItselfAt(const TpolyXyValues& poly, const TpolyXyValues& object) {
  const geom::Extent o = geom::boxOf(object);
  return geom::ringNearItself(poly, o.x1, o.y1, o.x2, o.y2, 4 * createTrig().equality);
}

}  // namespace


int32_t Tclipper::clipLinesToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy, bool isPolygon,
                                     bool clearOfBoundary, TpolyXyValues& kept, Txyvalues& hints,
                                     geom::TclipRegion& region, TpolyPolyXYvalues* opened) {
  TlineMan& lm = createLineman();
  std::vector<geom::TcutsAt> u;
  std::vector<bool> inside(xy.size(), false);
  const bool cut = findCutsAt(xy, poly, u, &region);
  // Cut across a line the object's ring runs along there and back: the polygons it covers are
  // clipped instead, as for a loop.
  if (cut && opened && geom::cutAcrossOwnLine(xy, u) && geom::openLines(xy, *opened)) return clip_unknown;
  int32_t result = clip_cut;
  const std::vector<const Txyvalues*>& boundary = region.rings();
  auto inPoly = [&](double x, double y) { return region.inside().inPolygon(lm, x, y); };
  if (cut) {
    const geom::Edges& edges = region.edges();
    auto keep = [&](const Txyvalues& piece) {
      return geom::pieceInside(piece, edges, inPoly, clearOfBoundary ? 2 : 1);
    };
    auto onBoundary = [&](const xyrec& p) { return geom::onRings(p, boundary, edges.ringTrees()); };
    for (size_t r = 0; r < xy.size(); ++r) {
      if (xy[r].empty()) continue;
      if (u[r].empty()) {
        inside[r] = geom::liesInsideBy(xy[r], onBoundary, inPoly);
        continue;
      }
      geom::keptPieces(lm, xy[r], u[r], isPolygon, keep, kept, hints);
    }
    if (isPolygon) {
      geom::stitchOpen(lm, kept);
      geom::trimAlongBoundary(kept, edges);
      geom::settleEnds(kept, boundary, edges.ringTrees());
      geom::clearFirstSegments(kept, edges);
      geom::chainEnds(kept, hints);
    }
  } else if (outside) {
    return clip_outside;
  } else {
    // Many rings judged against many: the boundary's segments are found through trees.
    const geom::RingTrees* trees =
        xy.size() >= geom::kTreesFrom && boundary.size() >= geom::kTreesFrom ? &region.edges().ringTrees() : nullptr;
    auto onBoundary = [&](const xyrec& p) {
      return trees ? geom::onRings(p, boundary, *trees) : geom::onRings(p, boundary);
    };
    for (size_t r = 0; r < xy.size(); ++r)
      inside[r] = !xy[r].empty() && geom::liesInsideBy(xy[r], onBoundary, inPoly);
    if (xy.size() > 1) {
      result = clip_unknown;
    } else if (inside[0]) {
      return clip_surround;
    } else {
      // Only a ring can hold the region: an open line beside it holds nothing, whatever a ray
      // from the region's point crosses of it.
      const bool ring = isPolygon || lm.closed(xy[0]);
      if (!ring) return clip_outside;
      return geom::liesInside(poly[0], {&xy[0]}, [&](double x, double y) { return lm.inLoop(x, y, xy[0]); })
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
  const geom::Frame f = inFrame ? geom::Frame{} : geom::frameFor(geom::spanOf(poly, xy));
  if (f.tooWide) return refuse("clipToPolygon");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = doclipToPolygon(geom::moved(poly, f), geom::moved(xy, f), obType, false);
    geom::movedBack(results, f);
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
  if (given.size() == 1) {
    if (!forCut) return clipToLoop(given[0], givenObject, obType);
    // A cutter meets the polygon's lines there and back as its other edges: they are where it was
    // cut before.
    results.clear();
    const geom::Extent l = geom::boxOf(given[0]), o = geom::boxOf(givenObject);
    if (!geom::hasPoint(givenObject) || given[0].empty() ||
        !createTrig().BoxesOverlap(l.x1, l.y1, l.x2, l.y2, o.x1, o.y1, o.x2, o.y2))
      return clip_outside;
    return doclipToLoop(given[0], l.x1, l.y1, l.x2, l.y2, o.x1, o.y1, o.x2, o.y2, givenObject, obType);
  }
  TpolyXyValues clean, meeting, turned, followed, cleanObject, meetingObject, turnedObject;
  // A polygon whose rings run along themselves there and back is the polygon it covers.
  if (!forCut) {
    TpolyPolyXYvalues parts;
    if (geom::openLines(geom::withoutSpikes(given, clean), parts)) {
      if (parts.size() == 1) return doclipToPolygon(parts[0], givenObject, obType, false);
      return clipToParts(parts, givenObject, obType);
    }
  }
  geom::Moves moves;
  TpolyPolyXYvalues apart;
  const TpolyXyValues& poly = geom::kernelOriented(
      geom::ringsMeetingExactly(geom::withoutSpikes(given, clean), meeting, &moves, forCut ? nullptr : &apart), turned);
  const TpolyXyValues& object = geom::followMoves(givenObject, moves, followed);
  // An object's hole running its outer ring's way would be stitched to it where both meet the
  // region within the tolerance: turned to the cutters' way, as the region is.
  const TpolyXyValues& xy =
      obType == o_polyGon
          ? geom::kernelOriented(geom::ringsMeetingExactly(geom::withoutSpikes(object, cleanObject), meetingObject),
                                 turnedObject)
          : object;
  results.clear();
  TlineMan& lm = createLineman();
  if (!geom::hasPoint(givenObject) || given.empty()) return clip_unknown;
  // A ring that was all spikes and repeats, or that had no point, has no inside.
  if (!geom::hasPoint(xy) || !geom::hasPoint(poly)) return clip_outside;
  if (obType == o_point) return lm.inPolygon(xy[0][0].x, xy[0][0].y, poly) ? clip_surround : clip_outside;
  if (obType != o_line && obType != o_polyGon) return clip_unknown;
  if (!apart.empty()) return clipToParts(apart, object, obType);
  geom::TclipRegion region(poly);
  // Rings that come within the tolerance of each other are decided piece by piece, noded
  // together; rings apart meet only where they cross.
  if (obType == o_polyGon &&
      (geom::ringsNear(xy, region.rings(), region.edges().ringTrees(), 2 * createTrig().equality) ||
       nearItselfAt(poly, xy))) {
    const int32_t code = geom::overlayClip(xy, poly, results);
    if (code >= 0) return code;
    results.clear();
  }
  TpolyXyValues kept;
  Txyvalues hints;
  TpolyPolyXYvalues opened;
  int32_t step = clipLinesToPolygon(poly, xy, obType == o_polyGon, obType == o_polyGon || forCut, kept, hints, region,
                                    obType == o_polyGon && !objectOpened ? &opened : nullptr);
  if (!opened.empty())
    return clipObjectParts(opened, [&](const TpolyXyValues& part) { return doclipToPolygon(given, part, obType, forCut); });
  // A ring inside the polygon that holds one of its holes is not surrounded: the hole is cut out.
  auto holdsHole = [&] {
    for (size_t r = 1; r < poly.size(); ++r)
      if (!poly[r].empty() &&
          geom::liesInside(poly[r], {&xy[0]}, [&](double x, double y) { return lm.inLoop(x, y, xy[0]); }))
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
  geom::chainEnds(kept, hints);
  geom::SelfTouches selfTouches(xy, region.edges());
  geom::separateFaces(lm, manifold, &hints, [&](const xyrec& p) { return selfTouches(p); });
  geom::TringTests inObject(xy);
  for (TpolyXyValues& p : manifold) {
    double sx = 0, sy = 0;
    if (geom::facePoint(lm, p, sx, sy) && inObject.inPolygon(lm, sx, sy) && region.inside().inPolygon(lm, sx, sy))
      results.push_back(std::move(p));
  }
  return clip_cut;
}

int32_t Tclipper::cutPolygon(const TpolyXyValues& given, const Txyvalues& givenCutter) {
  results.clear();
  const geom::Frame f = inFrame ? geom::Frame{} : geom::frameFor(geom::spanOf(given, givenCutter));
  if (f.tooWide) return refuse("cutPolygon");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = cutPolygon(geom::moved(given, f), geom::moved(givenCutter, f));
    geom::movedBack(results, f);
    return code;
  }
  TlineMan& lm = createLineman();
  TpolyXyValues clean, meeting, turned, followed;
  geom::Moves moves;
  const TpolyXyValues& poly =
      geom::kernelOriented(geom::ringsMeetingExactly(geom::withoutSpikes(given, clean), meeting, &moves), turned);
  const TpolyXyValues cutters{givenCutter};
  const Txyvalues& cutter = geom::followMoves(cutters, moves, followed)[0];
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
    geom::chainEnds(pieces, hints);
    // Pieces that meet inside the polygon, where the cutter touches a hole's vertex or edge
    // without entering it, cut as one line through the touch; pieces that meet where the cutter
    // crosses a line a ring runs along there and back are stitched on either side of it alone.
    const std::vector<const Txyvalues*> rings = geom::ringsOf(poly);
    const geom::Edges edges(rings);
    {
      TpolyXyValues stitched, run;
      for (size_t k = 0; k < pieces.size(); ++k) {
        run.push_back(std::move(pieces[k]));
        if (k + 1 < pieces.size() && crossRingAt(run.back(), pieces[k + 1], poly, edges)) {
          geom::stitchOpen(lm, run);
          for (Txyvalues& p : run) stitched.push_back(std::move(p));
          run.clear();
        }
      }
      geom::stitchOpen(lm, run);
      for (Txyvalues& p : run) stitched.push_back(std::move(p));
      pieces = std::move(stitched);
    }
    geom::trimLooseEnds(pieces, edges);
    geom::settleEnds(pieces, rings, edges.ringTrees());
    geom::clearFirstSegments(pieces, edges);
    lm.MakeManifold(poly, pieces, results);
    geom::touchPoints(poly, hints);
    geom::chainEnds(pieces, hints);
    geom::separateFaces(lm, results, &hints);
    geom::TringTests inRegion(poly);
    // A hole joined in turn along a line the cut crossed can come out joined to the face beside
    // the one that holds it.
    geom::keepFacesInside(results, [&](const TpolyXyValues& p) {
      double sx = 0, sy = 0;
      return geom::facePoint(lm, p, sx, sy) && inRegion.inPolygon(lm, sx, sy);
    });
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
  const geom::Extent c = geom::boxOf(cutter);
  const geom::Frame f =
      inFrame
          ? geom::Frame{}
          : geom::frameFor(geom::unionOf(c, {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}));
  if (f.tooWide) return refuse("cutLine");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code =
        cutLine(x1 - f.cx, y1 - f.cy, x2 - f.cx, y2 - f.cy, geom::moved(line, f), geom::moved(cutter, f));
    if (code == clip_cut) geom::movedBack(results, f);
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
  const geom::Extent l = geom::boxOf(line);
  return cutLine(l.x1, l.y1, l.x2, l.y2, line, cutter);
}
