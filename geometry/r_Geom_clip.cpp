// Tclipper: clipping points, lines and polygons to a loop, a box or the view, on the kernel's own
// operations: cuts found with TlinesIntersect (r_Geom_clipcuts.cpp), lines split there, the pieces
// inside kept by a point clear of the boundary (r_Geom_clippieces.cpp), and for polygons the
// region's boundary cut by the stitched pieces (MakeManifold), keeping the polygons whose seed
// point lies inside the object. A polygon clipped to a box goes its own way first
// (r_Geom_boxclip.cpp); polygons as regions, and cutting, are in r_Geom_clippoly.cpp.
// Invariants: (1) results holds what this call found and nothing else: emptied at the start, and
// nothing after clip_outside, clip_unknown or clip_surround; (2) a clip works in the frame the
// operation called decided (inFrame), and the answer is moved back from it; (3) the object's rings
// run the kernel's way (outer clockwise, holes anticlockwise) and meet exactly where they came
// within four tolerances before they are cut.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Tview.h"
#include "geometry/r_Geom.h"
#include "geometry/r_Geom_boxclip.h"
#include "geometry/r_Geom_clipparts.h"
#include "geometry/r_Geom_clipregion.h"
#include "geometry/r_Geom_cliprings.h"
#include "geometry/r_Geom_internal.h"
#include "geometry/r_Geom_overlay.h"

namespace {

constexpr int32_t kTextType = 20;  // a text clips like a point

void logFailure(const std::string& what) { createLineman().log("Tclipper " + what); }

}  // namespace

int32_t Tclipper::refuse(const char* operation) {
  logFailure(std::string(operation) + ": the inputs spread too far from their middle for the tolerance");
  results.clear();
  chains.clear();
  return clip_unknown;
}

// ---------------------------------------------------------------------------------------------
// Loops and boxes

int32_t Tclipper::doclipToLoop(const Txyvalues& loop, double x1, double y1, double x2, double y2, double x3,
                               double y3, double x4, double y4, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  chains.clear();
  TlineMan& lm = createLineman();
  if (!geom::hasPoint(xy)) return clip_unknown;
  Txyvalues cleanLoop;
  if (geom::dropSpikes(loop, cleanLoop)) {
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
      return geom::liesInside(xy[0], {&loop}, [&](double x, double y) { return lm.inLoop(x, y, loop); }) ? clip_surround
                                                                                                : clip_outside;
    TpolyXyValues pieces;
    geom::splitAtCuts(lm, xy[0], u[0], pieces);
    geom::TringTests region(loop);
    // Judged clear of the loop's edges: a piece setting out along an edge may leave it inside.
    const geom::Edges loopEdges({&loop});
    for (const Txyvalues& piece : pieces) {
      if (piece.size() < 2) continue;
      if (geom::pieceInside(piece, loopEdges, [&](double x, double y) { return region.inLoop(0, x, y); }, 1))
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
    const TpolyXyValues& joined = geom::ringsMeetingExactly(geom::withoutSpikes(xy, clean), meeting, nullptr, &apart);
    if (!apart.empty()) {
      // Holes joined side by side across the object part it: each part is clipped on its own.
      return clipEachPart(apart, [&](const TpolyXyValues& part) {
        return clipPolygonToLoop(loop, x1, y1, x2, y2, x3, y3, x4, y4, geom::kernelOriented(part, turned));
      });
    }
    return clipPolygonToLoop(loop, x1, y1, x2, y2, x3, y3, x4, y4, geom::kernelOriented(joined, turned));
  }
  return clip_unknown;
}

int32_t Tclipper::clipObjectParts(const TpolyPolyXYvalues& parts,
                                  const std::function<int32_t(const TpolyXyValues&)>& clipOne) {
  const geom::Restore<bool> once(objectOpened, true);
  return clipEachPart(parts, clipOne);
}

int32_t Tclipper::clipEachPart(const TpolyPolyXYvalues& parts,
                               const std::function<int32_t(const TpolyXyValues&)>& clipOne) {
  TpolyPolyXYvalues pieces;
  size_t outside = 0, surrounded = 0;
  for (const TpolyXyValues& part : parts) {
    results.clear();
    const int32_t code = clipOne(part);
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
  if (outside == parts.size()) return clip_outside;
  // Every part whole is the object whole, as it was given.
  if (surrounded == parts.size()) return clip_surround;
  // Otherwise the region met the object's rings (their lines there and back, at least).
  results = std::move(pieces);
  return clip_cut;
}

int32_t Tclipper::clipPolygonToLoop(const Txyvalues& loop, double x1, double y1, double x2, double y2, double x3,
                                    double y3, double x4, double y4, const TpolyXyValues& xy) {
  TlineMan& lm = createLineman();
  std::string marker = "a";
  try {
    // Rings that come within the tolerance of each other are decided piece by piece, noded
    // together; rings apart meet only where they cross.
    {
      const TpolyXyValues given{loop};
      TpolyXyValues turned;
      const TpolyXyValues& region = geom::kernelOriented(given, turned);
      // So is a loop that comes that near itself (a slit narrower than the tolerance) where it
      // meets the object: the cuts on its two sides would be taken for one.
      if (geom::ringsNear(xy, region, 2 * createTrig().equality) ||
          geom::ringNearItself(region, x3, y3, x4, y4, 4 * createTrig().equality)) {
        marker = "n";
        const int32_t code = geom::overlayClip(xy, region, results);
        if (code >= 0) return code;
        results.clear();
      }
    }
    std::vector<geom::TcutsAt> u;
    const bool cut = findCutsAt(x1, y1, x2, y2, x3, y3, x4, y4, xy, {loop}, u);
    // A loop across a line the object's ring runs along there and back (a hole joined to its outer
    // ring, as a cut leaves it): the object is clipped as the polygons it covers, where the pieces
    // cut from the line's two passes were stitched across each other and kept nothing.
    if (cut && !objectOpened && geom::cutAcrossOwnLine(xy, u)) {
      TpolyPolyXYvalues opened;
      if (geom::openLines(xy, opened)) {
        marker = "o";
        return clipObjectParts(opened, [&](const TpolyXyValues& part) {
          return doclipToLoop(loop, x1, y1, x2, y2, x3, y3, x4, y4, part, o_polyGon);
        });
      }
    }
    // The loop's point judged against the whole polygon: a loop in a hole is outside it.
    const geom::Lies loopLies =
        cut ? geom::Lies::Outside
            : geom::howLies(loop, geom::ringsOf(xy), [&](double x, double y) { return lm.inPolygon(x, y, xy); });
    geom::TringTests inRegion(loop);
    auto inLoop = [&](double x, double y) { return inRegion.inLoop(0, x, y); };
    if (!cut && loopLies != geom::Lies::Inside) {
      // Rings that meet nowhere and come nowhere near each other: one inside the other or apart.
      marker = "e";
      return geom::howLies(xy[0], {&loop}, inLoop) == geom::Lies::Inside ? clip_surround : clip_outside;
    }
    if (!cut) {
      marker = "b";
      TpolyXyValues region{loop};
      for (size_t r = 1; r < xy.size(); ++r)
        if (!xy[r].empty() && geom::liesInside(xy[r], {&loop}, inLoop)) region.push_back(xy[r]);
      results.push_back(std::move(region));
      return clip_inside;
    }
    marker = "c " + std::to_string(xy.size());
    const geom::Edges loopEdges({&loop});
    // Where the pieces may touch: the cuts, and where the object's rings touch each other.
    Txyvalues hints;
    geom::touchPoints(xy, hints);
    for (size_t r = 0; r < xy.size(); ++r) {
      const Txyvalues& ring = xy[r];
      if (ring.empty()) continue;
      if (u[r].empty()) {
        if (geom::liesInside(ring, {&loop}, inLoop)) chains.push_back(ring);
        continue;
      }
      marker = "c1 " + std::to_string(r) + " " + std::to_string(u[r].size());
      const size_t before = chains.size();
      geom::keptPieces(
          lm, ring, u[r], true, [&](const Txyvalues& piece) { return geom::pieceInside(piece, loopEdges, inLoop); },
          chains, hints);
      marker =
          "c2 " + std::to_string(r) + " " + std::to_string(u[r].size()) + " " + std::to_string(chains.size() - before);
    }
    marker = "c3";
    geom::stitchOpen(lm, chains);
    geom::trimAlongBoundary(chains, loopEdges);
    geom::settleEnds(chains, {&loop}, loopEdges.ringTrees());
    geom::clearFirstSegments(chains, loopEdges);
    geom::chainEnds(chains, hints);
    marker = "cc4";
    TpolyPolyXYvalues manifold;
    lm.MakeManifold(loop, chains, manifold);
    // A piece pinched where the object touches the loop is two pieces; one pinched where the
    // object's ring touches itself stays as the object is.
    geom::SelfTouches selfTouches(xy, loopEdges);
    geom::separateFaces(lm, manifold, &hints, [&](const xyrec& p) { return selfTouches(p); });
    marker = "c5";
    geom::TringTests inObject(xy);
    for (TpolyXyValues& p : manifold) {
      double sx = 0, sy = 0;
      if (geom::facePoint(lm, p, sx, sy) && inObject.inPolygon(lm, sx, sy)) results.push_back(std::move(p));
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
  const geom::Frame f =
      inFrame ? geom::Frame{} : geom::frameFor(geom::unionOf({x1, y1, x2, y2}, {minx, miny, maxx, maxy}));
  if (f.tooWide) return refuse("clipToBox");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = clipToBox(x1 - f.cx, y1 - f.cy, x2 - f.cx, y2 - f.cy, geom::moved(xy, f), minx - f.cx,
                                   miny - f.cy, maxx - f.cx, maxy - f.cy, obType);
    geom::movedBack(results, f);
    return code;
  }
  return doclipToBox(x1, y1, x2, y2, minx, miny, maxx, maxy, xy, obType);
}

int32_t Tclipper::clipToBox(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  // The box clipper finds the object's box only where the answer turns on it, or far out.
  const geom::Frame f = geom::frameFor({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
  if (f.moves || f.tooWide) {
    const geom::Extent o = geom::boxOf(xy);
    return clipToBox(x1, y1, x2, y2, xy, o.x1, o.y1, o.x2, o.y2, obType);
  }
  int32_t code = clip_unknown;
  if (obType == o_polyGon && geom::clipPolygonToBox(xy, x1, y1, x2, y2, true, results, code)) {
    chains.clear();
    return code;
  }
  const geom::Extent o = geom::boxOf(xy);
  return clipToBox(x1, y1, x2, y2, xy, o.x1, o.y1, o.x2, o.y2, obType);
}

int32_t Tclipper::clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy, int32_t obType) {
  results.clear();
  const geom::Extent l = geom::boxOf(loop), o = geom::boxOf(xy);
  if (!geom::hasPoint(xy) || loop.empty() ||
      !createTrig().BoxesOverlap(l.x1, l.y1, l.x2, l.y2, o.x1, o.y1, o.x2, o.y2))
    return clip_outside;
  const geom::Frame f = inFrame ? geom::Frame{} : geom::frameFor(geom::unionOf(l, o));
  if (f.tooWide) return refuse("clipToLoop");
  const geom::Restore<bool> once(inFrame, true);
  if (f.moves) {
    const int32_t code = clipToLoop(geom::moved(loop, f), geom::moved(xy, f), obType);
    geom::movedBack(results, f);
    return code;
  }
  // A loop that runs along itself there and back (a hole joined to its outer ring, as a cut leaves
  // a polygon) is the polygon it covers: its lines bound nothing, and pieces of the object cut at
  // them would have to meet across them.
  TpolyPolyXYvalues parts;
  if (geom::openLines({loop}, parts)) {
    if (parts.size() == 1) return doclipToPolygon(parts[0], xy, obType, false);
    return clipToParts(parts, xy, obType);
  }
  return doclipToLoop(loop, l.x1, l.y1, l.x2, l.y2, o.x1, o.y1, o.x2, o.y2, xy, obType);
}

// ---------------------------------------------------------------------------------------------
// The view

int32_t Tclipper::clip(const Tview& view, const TpolyXyValues& xy, double minx, double miny, double maxx, double maxy,
                       int32_t obType, int32_t marginPx) {
  results.clear();
  if (!geom::hasPoint(xy)) return clip_unknown;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  view.bounds(x1, y1, x2, y2);
  const double grow = marginPx * view.mp();
  x1 -= grow;
  y1 -= grow;
  x2 += grow;
  y2 += grow;
  if (minx > maxx) {
    const geom::Extent o = geom::boxOf(xy);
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
  const geom::Extent s = geom::boxOf(screen);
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
