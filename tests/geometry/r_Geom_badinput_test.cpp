// Bad input through kernel II: NaN and infinite coordinates, empty and one-point lines, repeated
// points, unclosed, collinear and self-crossing rings. Every operation answers and stays within its
// arrays (the sanitizer build checks the second).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "geometry/r_Geom.h"
#include "tests/geometry/geom_test_util.h"

namespace {

using geomtest::anti;
using geomtest::sortedAreas;
using geomtest::square;

// Infinite coordinate for the "infinite" case below; NAN serves the same way for the "NaN" case.
const double kInf = std::numeric_limits<double>::infinity();

// Each case pairs an id, shown through SCOPED_TRACE, with a line or ring given to every operation.
// The first three cases ("empty", "one point", "two equal points") have fewer than three points.
// The second test treats those as holes that are not there.
const struct {
  const char* id;
  Txyvalues xy;
} kBad[] = {
    {"empty", {}},
    {"one point", {{1, 1}}},
    {"two equal points", {{1, 1}, {1, 1}}},
    {"all equal", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}},
    {"collinear ring", {{0, 0}, {5, 5}, {10, 10}, {0, 0}}},
    {"unclosed", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
    {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}},
    {"NaN", {{0, 0}, {NAN, 5}, {5, 5}, {5, 0}, {0, 0}}},
    {"infinite", {{0, 0}, {kInf, 5}, {5, 5}, {0, 0}}},
    {"repeats", {{0, 0}, {0, 0}, {0, 10}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {0, 0}}},
};

// Runs each bad line through every TlineMan, TpolyIntersect, TCutPoly and Tclipper call. It checks
// results in only two places: ParentPolys must yield something, and clip codes must lie in range.
// Everything else only has to return.
TEST(KernelBadInput, EveryOperationAnswers) {
  TlineMan& lm = createLineman();
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.id);
    Txyvalues xy = c.xy;
    // Curve parameters chosen to be out of range or not finite: negative, past the end, huge and
    // NaN.
    Tdlist u{-1, 0.5, 1e300, NAN};
    TpolyXyValues pieces;
    lm.splitchain(xy, pieces, u);
    Txyvalues a = xy, b;
    lm.splitChain(a, b, 1, 0.5);
    lm.truncate(a, 0, 0.5, 99, 0.5);
    lm.extract(b, xy, -5, 0, 99, 0.5);
    Txyvalues r = xy;
    lm.resample(r, 1e-12, 0);
    lm.resampleWithoutloss(r, 1e-12);
    lm.removeShortSegments(r, 1);
    lm.eliminateSpikes(r);
    lm.eliminateSpikes(r, 0.5);
    lm.eliminateDuplicates(r);
    lm.selfCuts(xy);
    lm.selfcuts(xy, u);
    lm.selfCuts(xy, -1, 99);
    Tdlist ins{0.5, 2.5};
    Txyvalues withCuts = xy;
    lm.applySelfCuts(withCuts, ins);
    TpolyXyValues loops;
    lm.splitIntoLoops(xy, loops);
    // The bad ring comes first, with a valid unit square (1,1)-(2,2) after it as the second ring.
    TpolyXyValues poly{xy, square(1, 1, 1)};
    lm.CheckPolygon(poly);
    TpolyXyValues rings{xy, square(1, 1, 1)};
    TpolyPolyXYvalues polys;
    lm.ParentPolys(rings, polys, false);
    // The unit square is always among the rings, so every case expects at least one polygon back.
    EXPECT_FALSE(polys.empty());
    TpolyXyValues lines{xy, {{0, 0}, {1, 0}}, xy};
    lm.StitchLines(lines);
    lm.MakeManifold(0, 0, 10, 10, {xy}, polys);
    lm.MakeManifold(TpolyXyValues{square(0, 0, 10)}, {xy}, polys);

    TpolyIntersect pi;
    pi.intersects(xy, TpolyXyValues{xy, square(0, 0, 10)});
    pi.insertresults(a, b);
    pi.selfCuts(xy, pieces);
    TpolyXyValues spag{xy, {{-1, 5}, {11, 5}}};
    pi.spaghetti(spag, true);
    pi.polysIntersect({xy}, {{{-1, 5}, {11, 5}}}, pieces);

    TCutPoly cp;
    TpolyXyValues cutme{xy};
    cp.cut(cutme, {{0, 5}, {10, 5}});
    TpolyXyValues sq{square(0, 0, 10)};
    cp.cut(sq, xy);

    Tclipper cl;
    // The same ring is clipped as points, as a line and as a polygon. Each clipToBox code must
    // fall between clip_unknown and clip_invalid inclusive.
    for (int32_t type : {o_point, o_line, o_polyGon}) {
      const int32_t code = cl.clipToBox(2, 2, 8, 8, {xy}, type);
      EXPECT_TRUE(code >= clip_unknown && code <= clip_invalid);
      cl.clipToLoop(xy, {square(0, 0, 10)}, type);
      cl.clipToPolygon({square(0, 0, 10), xy}, {xy}, type);
    }
    cl.cutPolygon({square(0, 0, 10)}, xy);
    cl.cutLine(xy, {{5, -1}, {5, 11}});
  }
}

// A bad ring in a polygon, as a hole or as its first ring, through every entry point that takes a
// polygon. A hole of no points, one or two answers as if it were not there.
TEST(KernelBadInput, BadRingsInPolygons) {
  // plain is the square (0,0)-(10,10) with the anticlockwise hole (2,2)-(4,4). The box x 5..15, y
  // -5..15 keeps the right half, and the hole lies wholly left of x = 5. So half is {50}, that is
  // 5 by 10.
  TlineMan& lm = createLineman();
  const TpolyXyValues plain{square(0, 0, 10), anti(2, 2, 2)};
  Tclipper expect;
  ASSERT_EQ(expect.clipToBox(5, -5, 15, 15, plain, o_polyGon), clip_cut);
  const std::vector<double> half = sortedAreas(lm, expect.results);
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.id);
    // True only for "empty", "one point" and "two equal points".
    const bool stands = c.xy.size() < 3;  // stands for nothing as a hole
    for (const bool first : {false, true}) {
      SCOPED_TRACE(first ? "first ring" : "hole");
      // When first is false, the bad ring sits as a hole between the outer square and the hole
      // (2,2)-(4,4). When first is true, it becomes the outer ring.
      TpolyXyValues poly = first ? TpolyXyValues{c.xy, square(0, 0, 10)} : TpolyXyValues{square(0, 0, 10), c.xy, anti(2, 2, 2)};
      TpreparedPolygon prepared(poly);
      // The points are (5,5), inside; (3,3), inside the hole (2,2)-(4,4); (1,1), inside but
      // outside the hole; and a NaN point.
      for (const xyrec& p : {xyrec{5, 5}, xyrec{3, 3}, xyrec{1, 1}, xyrec{NAN, 5}}) {
        const bool plainAnswer = lm.inPolygon(p.x, p.y, poly);
        EXPECT_EQ(prepared.inPolygon(p.x, p.y), plainAnswer);
        // Ring indices run from one below the first ring to one past the last, so inLoop is also
        // given indices that name no ring.
        for (int32_t r = -1; r <= static_cast<int32_t>(poly.size()); ++r) (void)prepared.inLoop(p.x, p.y, r);
        if (stands && !first) {
          // A hole of fewer than three points must change no answer, so the result has to match
          // plain, which lacks that hole.
          EXPECT_EQ(plainAnswer, lm.inPolygon(p.x, p.y, plain));
        }
        lm.inLoops(p.x, p.y, poly);
        lm.inOrOnPolygon(p.x, p.y, 1e-6, poly);
        lm.inWhichLoop(p.x, p.y, poly);
        lm.inOrOnWhichLoop(p.x, p.y, 1e-6, poly);
        lm.inHole(p.x, p.y, poly);
        lm.closestToWhichLoop(p.x, p.y, poly);
        lm.DistanceTo(p.x, p.y, poly);
        lm.PointHit(poly, o_polyGon, 0, 0, 0, 0, p.x, p.y, 0.5);
        lm.CircleHit(poly, o_polyGon, 0, 0, 0, 0, p.x, p.y, 0.5);
        lm.BoxHit(poly, o_polyGon, 0, 0, 0, 0, p.x, p.y, p.x + 1, p.y + 1);
      }
      double x = 0, y = 0, x2 = 0, y2 = 0;
      lm.seedPoint(x, y, poly);
      lm.Centroid(poly, x, y);
      lm.area(poly);
      lm.bounds(x, y, x2, y2, poly);
      lm.PolyHit(poly, o_polyGon, 0, 0, 0, 0, {square(4, 4, 3)});
      lm.LineHit(poly, o_polyGon, 0, 0, 0, 0, {{-1, 5}, {11, 5}}, 0.5);
      lm.selfCuts(poly);
      TpolyDlist cuts;
      lm.selfcuts(poly, cuts);
      lm.Overlap(poly, {square(4, 4, 3)});
      lm.Adjacent(poly, {square(10, 0, 10)});
      TpolyXyValues squared = poly;
      lm.MakeSquare(squared);
      Tbox box;
      box.minx = 2;
      box.miny = 2;
      box.maxx = 8;
      box.maxy = 8;
      box.PolygonIntersects(poly, false);
      TpolyXyValues coarse = poly;
      box.clipPolygon(coarse, 0, 0, 10, 10);

      Tclipper cl;
      // Only for the absent-hole cases must this clip match plain's: code clip_cut and the areas
      // in half.
      const int32_t boxed = cl.clipToBox(5, -5, 15, 15, poly, o_polyGon);
      if (stands && !first) {
        EXPECT_EQ(boxed, clip_cut);
        EXPECT_EQ(sortedAreas(lm, cl.results), half);
      }
      cl.clipToBox(5, -5, 15, 15, poly, o_line);
      // The square (5,-5)-(15,5) overlaps (0,0)-(10,10) in (5,0)-(10,5). The hole is outside that
      // overlap, so the expected area is 5 by 5, which is 25.
      const int32_t clipped = cl.clipToPolygon(poly, {square(5, -5, 10)}, o_polyGon);
      if (stands && !first) {
        EXPECT_EQ(clipped, clip_cut);
        EXPECT_EQ(sortedAreas(lm, cl.results), std::vector<double>{25});
      }
      cl.clipToPolygon({square(5, -5, 10)}, poly, o_polyGon);
      cl.clipToPolygon(poly, {{{-1, 5}, {11, 5}}}, o_line);
      cl.clipToLoop(poly[0], {square(5, -5, 10)}, o_polyGon);
      // The vertical cutter at x = 5 crosses the whole square, so the absent-hole cases expect
      // exactly two pieces.
      const int32_t cut = cl.cutPolygon(poly, {{5, -1}, {5, 11}});
      if (stands && !first) {
        EXPECT_EQ(cut, clip_cut);
        EXPECT_EQ(cl.results.size(), 2u);
      }
      TpolyPolyXYvalues made;
      lm.MakeManifold(poly, {{{5, -1}, {5, 11}}}, made);
      TpolyXyValues checked = poly;
      lm.CheckPolygon(checked);
      TpolyXyValues grouped = poly;
      lm.ParentPolys(grouped, made, true);
    }
  }
}

}  // namespace
