// Tclipper: points, lines and polygons clipped to boxes, loops, polygons and the view; polygons
// and lines cut by a cutter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "core/Tview.h"
#include "geometry/r_Geom.h"
#include "tests/geometry/geom_test_util.h"

namespace {

using geomtest::anti;
using geomtest::expectLine;
using geomtest::square;

double areaOf(const TpolyPolyXYvalues& polys) {
  double a = 0;
  for (const TpolyXyValues& p : polys) a += createLineman().area(p);
  return a;
}

TEST(Tclipper, SharedClipperComesWithTheFirstLineManager) {
  freeLineman();
  EXPECT_EQ(clipper, nullptr);
  createLineman();
  ASSERT_NE(clipper, nullptr);
  freeLineman();
  EXPECT_EQ(clipper, nullptr);
}

TEST(Tclipper, LinesAndPointsToABox) {
  Tclipper c;
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{-5, 5}, {15, 5}}}, o_line), clip_cut);
  ASSERT_EQ(c.results.size(), 1u);
  expectLine(c.results[0][0], {{0, 5}, {10, 5}});
  // In and out twice: the two pieces inside.
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{{-5, 2}, {15, 2}, {15, 8}, {-5, 8}}}, o_line), clip_cut);
  ASSERT_EQ(c.results.size(), 2u);
  expectLine(c.results[1][0], {{10, 8}, {0, 8}});

  struct {
    const char* id;
    TpolyXyValues xy;
    int32_t type, expect;
  } const cases[] = {
      {"line inside", {{{2, 2}, {8, 8}}}, o_line, clip_surround},
      {"line outside", {{{12, 2}, {18, 8}}}, o_line, clip_outside},
      {"boxes only touch", {{{10, 2}, {18, 8}}}, o_line, clip_outside},
      {"line around a corner, outside", {{{-1, 5}, {5, 11}, {12, 11}}}, o_line, clip_cut},
      {"point inside", {{{3, 3}}}, o_point, clip_surround},
      {"text inside", {{{3, 3}}}, 20, clip_surround},
      {"point outside", {{{13, 3}}}, o_point, clip_outside},
      {"other type", {{{3, 3}, {4, 4}}}, o_arrow, clip_unknown},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_EQ(c.clipToBox(0, 0, 10, 10, k.xy, k.type), k.expect);
    if (k.expect == clip_surround) {
      EXPECT_TRUE(c.results.empty());
    }
  }
}

TEST(Tclipper, PolygonsToABox) {
  Tclipper c;
  EXPECT_EQ(c.clipToBox(5, 5, 10, 10, {square(0, 0, 20)}, o_polyGon), clip_inside);
  ASSERT_EQ(c.results.size(), 1u);
  expectLine(c.results[0][0], square(5, 5, 5));

  EXPECT_EQ(c.clipToBox(5, 5, 15, 15, {square(0, 0, 10)}, o_polyGon), clip_cut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(areaOf(c.results), 25, 1e-9);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  createLineman().bounds(x1, y1, x2, y2, c.results[0]);
  EXPECT_EQ((std::vector<double>{x1, y1, x2, y2}), (std::vector<double>{5, 5, 10, 10}));

  // A polygon around the box, with holes inside it and beside it.
  const TpolyXyValues holed{square(0, 0, 20), anti(6, 6, 2), anti(14, 14, 2)};
  EXPECT_EQ(c.clipToBox(5, 5, 10, 10, holed, o_polyGon), clip_inside);
  ASSERT_EQ(c.results[0].size(), 2u);
  EXPECT_NEAR(areaOf(c.results), 21, 1e-9);
  // A box inside a hole is outside the polygon; a polygon inside the box is surrounded.
  EXPECT_EQ(c.clipToBox(14.5, 14.5, 15.5, 15.5, holed, o_polyGon), clip_outside);
  EXPECT_EQ(c.clipToBox(-1, -1, 21, 21, holed, o_polyGon), clip_surround);
  // A hole cut by the box.
  EXPECT_EQ(c.clipToBox(7, 7, 12, 12, holed, o_polyGon), clip_cut);
  EXPECT_NEAR(areaOf(c.results), 24, 1e-9);
  // The polygon's edges along the box's: the box is inside it.
  EXPECT_EQ(c.clipToBox(0, 0, 5, 5, {square(0, 0, 10)}, o_polyGon), clip_cut);
  EXPECT_NEAR(areaOf(c.results), 25, 1e-9);
  // Two lobes inside the box.
  const Txyvalues u{{0, 0}, {0, 10}, {3, 10}, {3, 2}, {7, 2}, {7, 10}, {10, 10}, {10, 0}, {0, 0}};
  EXPECT_EQ(c.clipToBox(-1, 5, 11, 12, {u}, o_polyGon), clip_cut);
  EXPECT_EQ(c.results.size(), 2u);
  EXPECT_NEAR(areaOf(c.results), 30, 1e-9);
}

TEST(Tclipper, LoopsAndPolygons) {
  Tclipper c;
  const Txyvalues diamond{{5, 0}, {0, 5}, {5, 10}, {10, 5}, {5, 0}};
  EXPECT_EQ(c.clipToLoop(diamond, {square(0, 0, 5)}, o_polyGon), clip_cut);
  EXPECT_NEAR(areaOf(c.results), 12.5, 1e-9);
  EXPECT_EQ(c.clipToLoop(diamond, {{{5, 5}}}, o_point), clip_surround);
  EXPECT_EQ(c.clipToLoop(diamond, {{{0.5, 0.5}}}, o_point), clip_outside);

  const TpolyXyValues holed{square(0, 0, 10), anti(4, 4, 2)};
  EXPECT_EQ(c.clipToPolygon(holed, {{{-1, 5}, {11, 5}}}, o_line), clip_cut);
  EXPECT_EQ(c.results.size(), 2u);
  EXPECT_EQ(c.clipToPolygon(holed, {square(3, 3, 4)}, o_polyGon), clip_cut);
  EXPECT_NEAR(areaOf(c.results), 12, 1e-9);
  EXPECT_EQ(c.clipToPolygon(holed, {square(1, 1, 1)}, o_polyGon), clip_surround);
  EXPECT_EQ(c.clipToPolygon(holed, {square(-5, -5, 30)}, o_polyGon), clip_inside);
  EXPECT_NEAR(areaOf(c.results), 96, 1e-9);
  EXPECT_EQ(c.clipToPolygon(holed, {square(20, 20, 1)}, o_polyGon), clip_outside);
  EXPECT_EQ(c.clipToPolygon(holed, {{{5, 5}}}, o_point), clip_outside);
  EXPECT_EQ(c.clipToPolygon(holed, {{{3, 5}}}, o_point), clip_surround);
  // An object with a hole of its own around the polygon's hole.
  EXPECT_EQ(c.clipToPolygon(holed, {square(-1, -1, 12), anti(3, 3, 4)}, o_polyGon), clip_cut);
  EXPECT_NEAR(areaOf(c.results), 84, 1e-9);
  // A strip along two holes that touch at a corner: its edges cut the outer ring into halves of
  // one area, and the hole below goes with the half that holds it (GEOS: two pieces of 4).
  const TpolyXyValues touching{square(0, 0, 10), anti(2, 2, 2), anti(4, 4, 2)};
  const double x1 = -0.9919509610779125, x2 = 10.347716670088452;
  EXPECT_EQ(c.clipToPolygon(touching, {{{x1, 5}, {x2, 5}, {x2, 4}, {x1, 4}, {x1, 5}}}, o_polyGon), clip_cut);
  EXPECT_EQ(c.results.size(), 2u);
  EXPECT_NEAR(areaOf(c.results), 8, 1e-9);
}


// A ring touching a side of the box, inside it, that turns back along the side by less than the
// tolerance before it leaves (a triangle's tip of two points a hair apart, as rounded outlines
// have): the box clipper joined the pieces round the whole box (142.75) where the loop and the
// polygon answer the triangle, as GEOS does (42.75).
TEST(Tclipper, RingTurningBackAlongABoxSideByAHairStaysItself) {
  const std::vector<Txyvalues> tips{{{5, 10 - 2.5e-8}, {5 - 1.5e-8, 10 - 5e-9}},
                                    {{5, 10 - 2.5e-8}, {5 - 2.6e-8, 10 - 1.9e-8}, {5 - 1.5e-8, 10 - 5e-9}},
                                    {{5, 10 - 5e-7}, {5 - 5e-7, 10 - 2e-7}, {5 - 3e-7, 10 - 5e-7}}};
  Tclipper c;
  for (const Txyvalues& tip : tips)
    for (size_t start = 0; start < tip.size() + 2; ++start) {
      SCOPED_TRACE(start);
      Txyvalues points{{0.5, 0.5}};
      points.insert(points.end(), tip.begin(), tip.end());
      points.push_back({9.5, 0.5});
      Txyvalues ring(points.begin() + static_cast<std::ptrdiff_t>(start), points.end());
      ring.insert(ring.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(start));
      ring.push_back(ring.front());
      const double want = createLineman().area(TpolyXyValues{ring});
      auto expectTriangle = [&](int32_t code) {
        ASSERT_TRUE(code == clip_cut || code == clip_surround) << code;
        EXPECT_NEAR(code == clip_surround ? want : areaOf(c.results), 42.75, 1e-5);
      };
      expectTriangle(c.clipToBox(0, 0, 10, 10, {ring}, o_polyGon));
      expectTriangle(c.clipToLoop(square(0, 0, 10), {ring}, o_polyGon));
      expectTriangle(c.clipToPolygon({square(0, 0, 10)}, {ring}, o_polyGon));
    }
}

// A ring starting inside a run of points closer than the tolerance (a corner rounded by a hair, as
// an outline grown with round joins has): its first and last pieces meet at its start as they were
// cut, so the half kept is the half, from wherever the ring starts (the region whole was answered).
TEST(Tclipper, RingStartingAmongNearPointsKeepsItsHalf) {
  const double r = 3e-6;  // eight segments of the arc, each about 0.6e-6 long
  Txyvalues points{{0, 0}};
  for (int i = 0; i <= 8; ++i) {
    const double t = std::numbers::pi * (1 - i / 16.0);
    points.push_back({r + r * std::cos(t), 10 - r + r * std::sin(t)});
  }
  points.push_back({10, 10});
  points.push_back({10, 0});
  const Txyvalues loop{{-1, -1}, {-1, 11}, {5, 11}, {5, -1}, {-1, -1}};
  Tclipper c;
  for (size_t start = 0; start < points.size(); ++start) {
    SCOPED_TRACE(start);
    Txyvalues ring(points.begin() + static_cast<std::ptrdiff_t>(start), points.end());
    ring.insert(ring.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(start));
    ring.push_back(ring.front());
    // GEOS: 49.999999999998; the arc's points merged within the tolerance may tilt the left side
    // by a hair.
    EXPECT_EQ(c.clipToLoop(loop, {ring}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), 50, 2e-5);
    EXPECT_EQ(c.clipToPolygon({loop}, {ring}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), 50, 2e-5);
    EXPECT_EQ(c.clipToBox(-1, -1, 5, 11, {ring}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), 50, 2e-5);
  }
}
TEST(Tclipper, CutPolygonsAndLines) {
  Tclipper c;
  const TpolyXyValues sq{square(0, 0, 10)};
  EXPECT_EQ(c.cutPolygon(sq, {{5, -1}, {5, 11}}), clip_cut);
  ASSERT_EQ(c.results.size(), 2u);
  EXPECT_NEAR(createLineman().area(c.results[0]), 50, 1e-9);
  EXPECT_NEAR(createLineman().area(c.results[1]), 50, 1e-9);

  EXPECT_EQ(c.cutPolygon(sq, square(2, 2, 2)), clip_surround);
  ASSERT_EQ(c.results.size(), 2u);
  ASSERT_EQ(c.results[0].size(), 2u);
  EXPECT_NEAR(createLineman().area(c.results[0]), 96, 1e-9);
  EXPECT_NEAR(createLineman().area(c.results[1]), 4, 1e-9);
  EXPECT_EQ(c.cutPolygon(sq, {{2, 2}, {4, 4}}), clip_invalid);
  EXPECT_EQ(c.cutPolygon(sq, {{12, 2}, {14, 4}}), clip_outside);

  // A polygon with a hole, cut through the hole.
  EXPECT_EQ(c.cutPolygon({square(0, 0, 10), anti(4, 4, 2)}, {{5, -1}, {5, 11}}), clip_cut);
  ASSERT_EQ(c.results.size(), 2u);
  EXPECT_NEAR(areaOf(c.results), 96, 1e-9);

  // An open line in a hole or along its edge holds nothing of the polygon, though a ray from the
  // polygon's first point crosses it; a ring around the polygon holds it.
  const TpolyXyValues holed{{{5, 0}, {0, 0}, {0, 10}, {10, 10}, {10, 0}, {5, 0}}, anti(4, 4, 2)};
  for (const Txyvalues& beside : {Txyvalues{{4.5, 5}, {5.5, 5}}, Txyvalues{{4.5, 4}, {5.5, 4}}}) {
    EXPECT_EQ(c.cutPolygon(holed, beside), clip_outside);
    EXPECT_EQ(c.clipToPolygon(holed, {beside}, o_line), clip_outside);
  }
  EXPECT_EQ(c.cutPolygon(holed, square(-1, -1, 12)), clip_inside);

  EXPECT_EQ(c.cutLine({{0, 0}, {10, 0}}, {{5, -1}, {5, 1}}), clip_cut);
  ASSERT_EQ(c.results.size(), 2u);
  expectLine(c.results[0][0], {{0, 0}, {5, 0}});
  expectLine(c.results[1][0], {{5, 0}, {10, 0}});
  EXPECT_EQ(c.cutLine({{0, 0}, {10, 0}}, {{5, 1}, {5, 2}}), clip_outside);
  EXPECT_TRUE(c.results.empty());
}

// Each answer's results are its own: a clip or cut that finds nothing leaves nothing from the call
// before it, near the origin and far out (where the clip works about a local origin).
TEST(Tclipper, AnAnswerWithoutPiecesLeavesNoneFromTheCallBefore) {
  for (const double off : {0.0, 1e9}) {
    SCOPED_TRACE(off);
    auto at = [&](Txyvalues xy) {
      for (xyrec& q : xy) q = {q.x + off, q.y + off};
      return xy;
    };
    const TpolyXyValues sq{at(square(0, 0, 10))}, far{at(square(20, 20, 5))};
    const TpolyXyValues holed{at(square(0, 0, 10)), at(anti(4, 4, 2))};
    Tview view;
    view.box = {0, 0, 100, 100};
    view.centrex = 200 + off;
    view.centrey = 200 + off;
    view.setmp(1);
    struct Case {
      const char* id;
      int32_t want;
      std::function<int32_t(Tclipper&)> call;
    };
    const Case cases[] = {
        {"box away", clip_outside, [&](Tclipper& c) { return c.clipToBox(20 + off, 20 + off, 30 + off, 30 + off, sq, o_polyGon); }},
        {"box away, object's box given", clip_outside,
         [&](Tclipper& c) { return c.clipToBox(20 + off, 20 + off, 30 + off, 30 + off, sq, off, off, 10 + off, 10 + off, o_polyGon); }},
        {"box around a line", clip_surround,
         [&](Tclipper& c) { return c.clipToBox(off - 1, off - 1, off + 11, off + 11, {at({{1, 1}, {9, 2}})}, o_line); }},
        {"loop away", clip_outside, [&](Tclipper& c) { return c.clipToLoop(far[0], sq, o_polyGon); }},
        {"empty loop", clip_outside, [&](Tclipper& c) { return c.clipToLoop({}, sq, o_polyGon); }},
        {"polygon away", clip_outside, [&](Tclipper& c) { return c.clipToPolygon(holed, far, o_polyGon); }},
        {"polygon with an empty ring", clip_outside, [&](Tclipper& c) { return c.clipToPolygon({{}}, sq, o_polyGon); }},
        {"line in a hole", clip_outside, [&](Tclipper& c) { return c.clipToPolygon(holed, {at({{4.5, 5}, {5.5, 5}})}, o_line); }},
        {"point outside", clip_outside, [&](Tclipper& c) { return c.clipToPolygon(holed, {at({{5, 5}})}, o_point); }},
        {"object surrounded", clip_surround, [&](Tclipper& c) { return c.clipToPolygon(holed, {at(square(1, 1, 2))}, o_polyGon); }},
        {"cutter away", clip_outside, [&](Tclipper& c) { return c.cutPolygon(sq, at({{12, 2}, {14, 4}})); }},
        {"open cutter inside", clip_invalid, [&](Tclipper& c) { return c.cutPolygon(sq, at({{2, 2}, {4, 4}})); }},
        {"line not cut", clip_outside, [&](Tclipper& c) { return c.cutLine(at({{0, 0}, {10, 0}}), at({{5, 1}, {5, 2}})); }},
        {"view away", clip_outside, [&](Tclipper& c) { return c.clip(view, sq, o_polyGon); }},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.id);
      Tclipper c;
      ASSERT_EQ(c.cutPolygon(sq, at({{5, -1}, {5, 11}})), clip_cut);
      ASSERT_EQ(c.results.size(), 2u);
      EXPECT_EQ(k.call(c), k.want);
      EXPECT_TRUE(c.results.empty()) << c.results.size();
    }
  }
}

// A keyhole: the rectangle (0,0)-(10,20) with the hole (3,8)-(7,12) joined to it along x = 4,
// there and back, and a copy with the line's top end moved by about the tolerance (the copy's line
// then crosses the hole's edge by a hair). Each clipped by the other, as a loop and a polygon:
// GEOS, with each made valid, keeps 183.9999978..183.9999994 (the hole stays out), where the hole
// was lost (200).
TEST(Tclipper, KeyholeClippedByItsNearCopyKeepsItsHole) {
  const Txyvalues keyhole{{10, 20}, {0, 20}, {0, 0}, {4, 0}, {4, 8}, {3, 8}, {3, 12},
                          {7, 12}, {7, 8}, {4, 8}, {4, 0}, {10, 0}, {10, 20}};
  const Txyvalues copy{{10, 20}, {0, 20}, {0, 0}, {4, 0}, {4.0000014, 8}, {3, 8}, {3, 12},
                       {7, 12}, {7, 8}, {4.000001, 7.9999996}, {4, 0}, {10, 0}, {10, 20}};
  Tclipper c;
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "the copy clipped" : "the keyhole clipped");
    const Txyvalues &object = swapped ? copy : keyhole, &region = swapped ? keyhole : copy;
    EXPECT_EQ(c.clipToLoop(region, {object}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), 183.9999986, 1e-5);
    EXPECT_EQ(c.clipToPolygon({region}, {object}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), 183.9999986, 1e-5);
  }
}

// The square (0,0)-(10,10) with the hole (3,3)-(7,7) joined to it at x = 5 (cutPolygon's own
// answer for the square and hole cut from below), and the same with a slit 1e-9 to 1.5e-6 wide in
// place of the line, as regions and as objects: a box across the line keeps its part inside the
// square (8, less the slit), a box round the hole the box less the hole (48, less the slit), as
// GEOS does. As regions they answered nothing, and the keyhole and the box whole one over the other.
TEST(Tclipper, KeyholesAndSlitsAsRegionAndObject) {
  Tclipper c;
  TlineMan& lm = createLineman();
  ASSERT_EQ(c.cutPolygon({geomtest::kSquare, anti(3, 3, 4)}, {{5, -1}, {5, 4}}), clip_cut);
  ASSERT_EQ(c.results.size(), 1u);
  ASSERT_EQ(c.results[0].size(), 1u);
  const Txyvalues cut = c.results[0][0];
  EXPECT_NEAR(lm.area(cut), 84, 1e-9);
  for (const double w : {0.0, 1e-9, 1e-7, 1e-6, 1.5e-6}) {
    SCOPED_TRACE(w);
    const Txyvalues shape =
        w == 0 ? cut
               : Txyvalues{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5 + w / 2, 0}, {5 + w / 2, 3}, {7, 3},
                           {7, 7}, {3, 7}, {3, 3}, {5 - w / 2, 3}, {5 - w / 2, 0}, {0, 0}};
    struct {
      const char* id;
      double x1, y1, x2, y2, area;
    } const boxes[] = {{"across the line", 3, -1, 7, 2, 8 - 2 * w}, {"round the hole", 1, 1, 9, 9, 48 - 2 * w}};
    for (const auto& b : boxes) {
      SCOPED_TRACE(b.id);
      const Txyvalues box{{b.x1, b.y1}, {b.x1, b.y2}, {b.x2, b.y2}, {b.x2, b.y1}, {b.x1, b.y1}};
      const double band = 1e-5;
      EXPECT_EQ(c.clipToLoop(shape, {box}, o_polyGon), clip_cut);
      EXPECT_NEAR(areaOf(c.results), b.area, band);
      EXPECT_EQ(c.clipToPolygon({shape}, {box}, o_polyGon), clip_cut);
      EXPECT_NEAR(areaOf(c.results), b.area, band);
      EXPECT_EQ(c.clipToLoop(box, {shape}, o_polyGon), clip_cut);
      EXPECT_NEAR(areaOf(c.results), b.area, band);
      EXPECT_EQ(c.clipToBox(b.x1, b.y1, b.x2, b.y2, {shape}, o_polyGon), clip_cut);
      EXPECT_NEAR(areaOf(c.results), b.area, band);
    }
  }
}

// A keyhole as the object: the rectangle (0,0)-(20,16) with the hole (8,8)-(12,12) joined to it
// along the slanting line from (0,2) to (8,8), clipped by squares turned across that line. GEOS,
// the keyhole made valid, keeps the square's part inside the rectangle (the line bounds nothing);
// ours answered clip_cut with no piece at all.
TEST(Tclipper, KeyholeAsObjectOfATurnedSquareAcrossItsLine) {
  const TpolyXyValues keyhole{{{0, 2}, {0, 16}, {20, 16}, {20, 0}, {0, 0}, {0, 2}, {8, 8},
                               {12, 8}, {12, 12}, {8, 12}, {8, 8}, {0, 2}}};
  struct {
    Txyvalues loop;
    double area;
  } const cases[] = {
      {{{3, 2}, {1, 6}, {5, 8}, {7, 4}, {3, 2}}, 20},
      {{{4, 2}, {1, 5}, {4, 8}, {7, 5}, {4, 2}}, 18},
      {{{5, 3}, {2, 4}, {3, 7}, {6, 6}, {5, 3}}, 10},
  };
  Tclipper c;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.area);
    EXPECT_EQ(c.clipToLoop(k.loop, keyhole, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), k.area, 1e-9);
    EXPECT_EQ(c.clipToPolygon({k.loop}, keyhole, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), k.area, 1e-9);
  }
  // The same joined along the line from (0,7.393352), clipped by a turned square with a hole of its
  // own (the polygon clip's own cut path): GEOS 32.85872705198789.
  const TpolyXyValues other{{{0, 7.393352}, {0, 16}, {20, 16}, {20, 0}, {0, 0}, {0, 7.393352}, {8, 8},
                             {12, 8}, {12, 12}, {8, 12}, {8, 8}, {0, 7.393352}}};
  const TpolyXyValues region{
      {{7.231489, 4.458349}, {1.67246, 5.277822}, {2.526049, 11.068279}, {8.085078, 10.248806}, {7.231489, 4.458349}},
      {{5.134846, 9.500451}, {5.234846, 9.500451}, {5.134846, 9.600451}, {5.134846, 9.500451}}};
  EXPECT_EQ(c.clipToPolygon(region, other, o_polyGon), clip_cut);
  EXPECT_NEAR(areaOf(c.results), 32.85872705198789, 1e-9);
}

// Two holes joined in turn at one vertex: the square (0,0)-(20,20) joined from (4,20) to the
// corner (10,10) of the hole (10,10)-(7,7)-(13,7), and that corner joined on to the hole
// (14,11)-(16,13). A cut at x = 8 across the first line parts off the triangle between the cut, the
// line and the first hole (16/3), which took the second hole with it (outside it, joined along the
// line on to it), so that the piece right of the cut had no hole: every piece is a polygon whose
// holes lie inside it, and clipped again each keeps what it covers.
TEST(Tclipper, CutOfHolesJoinedInTurnKeepsEachHoleInItsPiece) {
  const TpolyXyValues chained{{{4, 20}, {20, 20}, {20, 0}, {0, 0}, {0, 20}, {4, 20}, {10, 10}, {14, 11}, {16, 11},
                               {16, 13}, {14, 13}, {14, 11}, {10, 10}, {7, 7}, {13, 7}, {10, 10}, {4, 20}}};
  TlineMan& lm = createLineman();
  Tclipper c;
  for (const double x : {8.0, 9.5}) {
    SCOPED_TRACE(x);
    ASSERT_EQ(c.cutPolygon(chained, {{x, -1}, {x, 21}}), clip_cut);
    const TpolyPolyXYvalues pieces = c.results;
    double total = 0;
    for (const TpolyXyValues& piece : pieces) {
      total += lm.area(piece);
      // The box (13,10)-(17,14) round the second hole keeps 16 less the hole (12) of the piece that
      // holds it, and nothing of the others.
      const Txyvalues box{{13, 10}, {13, 14}, {17, 14}, {17, 10}, {13, 10}};
      const int32_t code = c.clipToLoop(box, piece, o_polyGon);
      const double kept = code == clip_surround ? lm.area(piece) : code == clip_outside ? 0 : areaOf(c.results);
      EXPECT_TRUE(kept < 1e-9 || std::abs(kept - 12) < 1e-9) << kept;
    }
    EXPECT_NEAR(total, 387, 1e-9);
  }
}

// Slits narrower than the tolerance only in part, as regions: the square (0,0)-(20,20) with a slit
// from its bottom side up to the hole (8,8)-(12,12), narrowing or widening through four tolerances
// along its length, and a slit that meets both sides slanting (1e-6 wide, its ends 7e-6 apart along
// them) from the bottom of a 40 x 20 rectangle to the hole (28,2)-(32,6). A box across the slit where
// it is narrow kept nothing, and a box round the hole kept the whole box; GEOS keeps the box less the
// slit (and the hole). Clipped as a polygon with a hole of its own far from the box, the same.
TEST(Tclipper, SlitsNarrowerThanTheToleranceInPartAsRegions) {
  auto slit = [](double bottom, double top) {
    return Txyvalues{{0, 0},   {0, 20},  {20, 20}, {20, 0},  {10 + bottom / 2, 0}, {10 + top / 2, 8},      {12, 8},
                     {12, 12}, {8, 12},  {8, 8},   {10 - top / 2, 8}, {10 - bottom / 2, 0}, {0, 0}};
  };
  struct {
    const char* id;
    Txyvalues region;
    double x1, y1, x2, y2, area;
  } const cases[] = {
      {"narrow at the bottom, box across it", slit(1e-10, 6e-6), 9, 1, 11, 3, 3.999996999850005},
      {"1e-6 to 4.1e-6, box across the narrow end", slit(1e-6, 4.1e-6), 9, 1, 11, 3, 3.9999964499999976},
      {"4.1e-6 to 1e-6, box across the narrow end", slit(4.1e-6, 1e-6), 9, 5, 11, 7, 3.9999964499999976},
      {"narrow at the hole, box round it", slit(6e-6, 1e-10), 7, 6, 13, 13, 25.999998499825004},
      {"slanting, box round the hole",
       {{0, 0}, {0, 20}, {40, 20}, {40, 0}, {16.0000035, 0}, {30.0000035, 2}, {32, 2}, {32, 6}, {28, 6}, {28, 2},
        {29.9999965, 2}, {15.9999965, 0}, {0, 0}},
       27, 1, 33, 7, 19.999997},
  };
  Tclipper c;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    const Txyvalues box{{k.x1, k.y1}, {k.x1, k.y2}, {k.x2, k.y2}, {k.x2, k.y1}, {k.x1, k.y1}};
    EXPECT_EQ(c.clipToLoop(k.region, {box}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), k.area, 1e-9);
    const TpolyXyValues withHole{k.region, anti(1, 15, 2)};
    EXPECT_EQ(c.clipToPolygon(withHole, {box}, o_polyGon), clip_cut);
    EXPECT_NEAR(areaOf(c.results), k.area, 1e-9);
  }
}

// The keyhole cut again: the line it was joined along stays where it was cut, so a line across
// it parts the strip below the hole on either side of it (5, 5 and the rest, 74), and a second
// line from the bottom to the hole parts off the strip between the two (3 and 81). Both answered
// nothing where the cutter crossed the first line. Every piece clipped again by a box keeps its part.
TEST(Tclipper, KeyholeCutAgain) {
  Tclipper c;
  TlineMan& lm = createLineman();
  ASSERT_EQ(c.cutPolygon({geomtest::kSquare, anti(3, 3, 4)}, {{5, -1}, {5, 4}}), clip_cut);
  const TpolyXyValues keyhole = c.results.at(0);
  for (const double w : {0.0, 1e-7}) {
    SCOPED_TRACE(w);
    const TpolyXyValues shape =
        w == 0 ? keyhole
               : TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {5 + w / 2, 0}, {5 + w / 2, 3}, {7, 3},
                                {7, 7}, {3, 7}, {3, 3}, {5 - w / 2, 3}, {5 - w / 2, 0}, {0, 0}}};
    struct {
      const char* id;
      Txyvalues cutter;
      std::vector<double> areas;
    } const cases[] = {
        {"across the line", {{-1, 1}, {11, 1}}, {5 - w / 2, 5 - w / 2, 74 - 2 * w}},
        {"a second line to the hole", {{4, -1}, {4, 3.5}}, {3 - 3 * w / 2, 81 - 3 * w / 2}},
        {"across the hole", {{-1, 5}, {11, 5}}, {21 - 3 * w / 2, 21 - 3 * w / 2, 42}},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.id);
      ASSERT_EQ(c.cutPolygon(shape, k.cutter), clip_cut);
      const TpolyPolyXYvalues pieces = c.results;
      const std::vector<double> areas = geomtest::sortedAreas(lm, pieces);
      ASSERT_EQ(areas.size(), k.areas.size());
      for (size_t i = 0; i < areas.size(); ++i) EXPECT_NEAR(areas[i], k.areas[i], 1e-9);
      double kept = 0;
      for (const TpolyXyValues& piece : pieces) {
        const int32_t code = c.clipToLoop({{2, 0.5}, {2, 6}, {8, 6}, {8, 0.5}, {2, 0.5}}, piece, o_polyGon);
        EXPECT_TRUE(code == clip_cut || code == clip_surround || code == clip_outside) << code;
        kept += code == clip_surround ? lm.area(piece) : areaOf(c.results);
      }
      // The box (2,0.5)-(8,6) less the hole's part in it (4 x 3), less the slit's.
      EXPECT_NEAR(kept, 33 - 12 - 2.5 * w, 1e-6);
    }
  }
}

TEST(Tclipper, ToTheView) {
  Tclipper c;
  Tview view;
  view.box = {0, 0, 100, 100};
  view.centrex = 50;
  view.centrey = 50;
  view.setmp(1);
  const TpolyXyValues line{{{-50, 50}, {150, 50}}};
  EXPECT_EQ(c.clip(view, line, o_line), clip_cut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(createLineman().linelength(c.results[0][0]), 100, 1e-9);
  EXPECT_EQ(c.clip(view, line, o_line, 10), clip_cut);
  EXPECT_NEAR(createLineman().linelength(c.results[0][0]), 120, 1e-9);
  EXPECT_EQ(c.clip(view, {{{500, 500}}}, o_point), clip_outside);
  // Turned a quarter: clipped in pixels, the pieces given back in world coordinates.
  view.rotation = 90;
  EXPECT_EQ(c.clip(view, line, o_line), clip_cut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(createLineman().linelength(c.results[0][0]), 100, 1e-6);
  EXPECT_NEAR(c.results[0][0][0].y, 50, 1e-6);
}

// A box or loop of no area holds nothing: every object lies outside it, as it does a box it does
// not reach, and the previous answer's pieces are gone where its box reaches the object's.
TEST(Tclipper, RegionsOfNoAreaHoldNothing) {
  const TpolyXyValues square10{square(0, 0, 10)};
  const TpolyXyValues line{{{0, 3}, {10, 7}}};
  const TpolyXyValues point{{{5, 5}}};
  struct {
    const char* id;
    Txyvalues region;  // a box given by its corners, or a loop
    bool box;
  } const cases[] = {
      {"box of no width across the square", {{5, -1}, {5, 20}}, true},
      {"box of no height across the square", {{-1, 5}, {20, 5}}, true},
      {"box of no width inside the square", {{5, 2}, {5, 8}}, true},
      {"box of one point inside the square", {{5, 5}, {5, 5}}, true},
      {"loop along a line across the square", {{-1, -1}, {5, 5}, {15, 15}, {-1, -1}}, false},
      {"loop along a line inside the square", {{1, 1}, {5, 5}, {9, 9}, {1, 1}}, false},
      {"loop there and back", {{2, 2}, {8, 3}, {2, 2}}, false},
  };
  Tclipper c;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    for (const TpolyXyValues* object : {&square10, &line, &point}) {
      const int32_t type = object == &square10 ? o_polyGon : object == &line ? o_line : o_point;
      SCOPED_TRACE(type);
      c.results = {square10};
      const int32_t got = k.box ? c.clipToBox(k.region[0].x, k.region[0].y, k.region[1].x, k.region[1].y, *object, type)
                                : c.clipToLoop(k.region, *object, type);
      EXPECT_EQ(got, clip_outside);
      if (type == o_polyGon) {
        EXPECT_TRUE(c.results.empty());
      }
      if (!k.box) {
        EXPECT_EQ(c.clipToPolygon({k.region}, *object, type), clip_outside);
      }
    }
  }
  // Only the types the clipper knows are answered.
  EXPECT_EQ(c.clipToBox(5, -1, 5, 20, square10, o_arrow), clip_unknown);
}

TEST(Tclipper, BadInputGivesDefinedAnswers) {
  Tclipper c;
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {}, o_polyGon), clip_outside);
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {{}}, o_line), clip_outside);
  const TpolyXyValues nan{{{0, 0}, {NAN, 5}, {5, 5}, {0, 0}}};
  const int32_t r = c.clipToBox(1, 1, 4, 4, nan, o_polyGon);
  EXPECT_TRUE(r >= clip_unknown && r <= clip_invalid);
  // A self-crossing bow tie and a ring of one repeated point.
  c.clipToBox(1, 1, 3, 3, {{{0, 0}, {4, 4}, {4, 0}, {0, 4}, {0, 0}}}, o_polyGon);
  c.clipToBox(1, 1, 3, 3, {{{2, 2}, {2, 2}, {2, 2}, {2, 2}}}, o_polyGon);
  EXPECT_EQ(c.cutPolygon({square(0, 0, 10)}, {{5, 5}}), clip_invalid);
}

// Polygons with many holes where no ring crosses another: each hole of one lies clear inside the
// other, or around a hole of it. The answer is the region less every hole, whichever polygon
// clips which; holes swallowed by a larger hole go.
TEST(Tclipper, ManyHolesClearOfEachOther) {
  struct Case {
    const char* name;
    int g;          // cells a side, 10 wide; the region has a hole of 4 in each
    bool wrapping;  // the object's holes of 6 wrap the region's in every other cell; else they
                    // lie at the cells' corners
  };
  const Case cases[] = {{"between", 7, false}, {"wrapping", 7, true}, {"few", 3, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double w = 10.0 * k.g;
    TpolyXyValues region{square(0, 0, w)}, object{square(-1, -1, w + 2)};
    double area = w * w;
    size_t holes = 0;
    for (int i = 0; i < k.g; ++i)
      for (int j = 0; j < k.g; ++j) {
        const double x = 10.0 * i, y = 10.0 * j;
        region.push_back(anti(x + 3, y + 3, 4));
        const bool wrapped = k.wrapping && (i + j) % 2 == 0;
        if (wrapped) object.push_back(anti(x + 2, y + 2, 6));
        if (!k.wrapping && i > 0 && j > 0) object.push_back(anti(x - 2, y - 2, 4));
        area -= wrapped ? 36 : 16;
        ++holes;
      }
    if (!k.wrapping) {
      area -= 16.0 * (k.g - 1) * (k.g - 1);
      holes += static_cast<size_t>((k.g - 1) * (k.g - 1));
    }
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "object clipped to the region" : "region clipped to the object");
      Tclipper c;
      const int32_t code = swapped ? c.clipToPolygon(object, region, o_polyGon) : c.clipToPolygon(region, object, o_polyGon);
      EXPECT_TRUE(code == clip_cut || code == clip_unknown || code == clip_inside) << code;
      ASSERT_EQ(c.results.size(), 1u);
      EXPECT_EQ(c.results[0].size(), holes + 1);
      EXPECT_NEAR(areaOf(c.results), area, 1e-6);
    }
  }
}

}  // namespace
