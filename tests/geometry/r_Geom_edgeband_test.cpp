// Clips and cuts at the edge of the tolerance band: a line running along a side of the region a
// rounding above the tolerance away from it, which the kernel may take as on the side or inside,
// regions whose only ring stands for nothing, near the origin and far from it, and inputs at the
// edge of the widest spread a little off the origin. The expected
// values are GEOS's (Shapely 1.8.5 over GEOS 3.11.1), as each table says.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "geometry/r_Geom.h"

namespace {

// The box (1.37, b)-(3.22, 1.0733...); the line comes in from the left along its bottom side
// 1.0000000000287557e-6 above it, then turns up and leaves through the top.
constexpr double kBandBottom = 0.70333333333333337;
constexpr double kBandTop = 1.0733333333333333;
constexpr double kBandRun = 0.70333433333333339;

Txyvalues bandLoop() {
  return {{1.37, kBandBottom}, {1.37, kBandTop}, {3.22, kBandTop}, {3.22, kBandBottom}, {1.37, kBandBottom}};
}

Txyvalues bandLine() { return {{1.06, kBandRun}, {2.17, kBandRun}, {1.13, 3.8513333333333333}}; }

double bandLength(const Tclipper& c, int32_t code, const Txyvalues& line) {
  TlineMan& lm = createLineman();
  if (code == clip_surround) return lm.linelength(line);
  double l = 0;
  for (const TpolyXyValues& p : c.results) l += lm.linelength(p);
  return l;
}

// GEOS keeps 1.189667693907118 of the line (shapely: LineString(...).intersection(box(...)).length):
// 0.7999999999999998 along the bottom, which lies within the tolerance of the side and may be
// dropped, and 0.3896676939071182 clear inside, which must be kept. A gap a hair smaller or larger
// is answered so; at this one every clipper lost the whole line.
TEST(ClipAtTheToleranceBand, LineAlongASideKeepsTheStretchClearInside) {
  const Txyvalues line = bandLine(), loop = bandLoop();
  struct Case {
    const char* name;
    int32_t (*clip)(Tclipper&, const Txyvalues&, const Txyvalues&);
  };
  const Case cases[] = {
      {"clipToBox",
       [](Tclipper& c, const Txyvalues&, const Txyvalues& l) {
         return c.clipToBox(1.37, kBandBottom, 3.22, kBandTop, {l}, o_line);
       }},
      {"clipToLoop", [](Tclipper& c, const Txyvalues& r, const Txyvalues& l) { return c.clipToLoop(r, {l}, o_line); }},
      {"clipToPolygon",
       [](Tclipper& c, const Txyvalues& r, const Txyvalues& l) { return c.clipToPolygon({r}, {l}, o_line); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Tclipper c;
    const int32_t code = k.clip(c, loop, line);
    EXPECT_TRUE(code == clip_cut || code == clip_surround) << code;
    const double got = bandLength(c, code, line);
    EXPECT_GE(got, 0.3896676939071182 - 1e-9);
    EXPECT_LE(got, 1.189667693907118 + 1e-9);
  }
}

// The same line as a cutter parts the box in two; GEOS's faces of the box's boundary and the line
// (shapely.ops.polygonize over unary_union) have areas 0.41111440794603815 and 0.27338559205396173.
// The kernel answered clip_cut with the box whole.
TEST(ClipAtTheToleranceBand, CutterAlongASideThenAcrossPartsTheBox) {
  Tclipper c;
  ASSERT_EQ(c.cutPolygon({bandLoop()}, bandLine()), clip_cut);
  ASSERT_EQ(c.results.size(), 2u);
  TlineMan& lm = createLineman();
  double small = std::abs(lm.area(c.results[0][0])), large = std::abs(lm.area(c.results[1][0]));
  if (small > large) std::swap(small, large);
  EXPECT_NEAR(small, 0.27338559205396173, 2e-6);
  EXPECT_NEAR(large, 0.41111440794603815, 2e-6);
}

// The same shape off the origin, where a rounding step is a larger share of the gap: 1e6 out,
// 117 of these 801 gaps about the tolerance lost the line whole and left the box uncut. GEOS's
// answers move with the gap by less than the bounds' slack.
TEST(ClipAtTheToleranceBand, GapsAboutTheToleranceOffTheOriginKeepTheStretchClearInside) {
  TlineMan& lm = createLineman();
  for (const double off : {1e6, -50000.0, 16666.7}) {
    SCOPED_TRACE(off);
    int lost = 0, uncut = 0;
    for (int k = -400; k <= 400; ++k) {
      const double bottom = kBandBottom + off, top = kBandTop + off, run = bottom + 1e-6 + k * 1e-12;
      const Txyvalues line{{1.06 + off, run}, {2.17 + off, run}, {1.13 + off, 3.8513333333333333 + off}};
      const Txyvalues loop{{1.37 + off, bottom}, {1.37 + off, top}, {3.22 + off, top}, {3.22 + off, bottom},
                           {1.37 + off, bottom}};
      Tclipper c;
      const int32_t code = c.clipToBox(1.37 + off, bottom, 3.22 + off, top, {line}, o_line);
      const double got = code == clip_cut ? bandLength(c, code, line) : -1;
      if (!(got >= 0.3896676939071182 - 1e-6 && got <= 1.189667693907118 + 1e-6)) ++lost;
      if (c.cutPolygon({loop}, line) != clip_cut || c.results.size() != 2) {
        ++uncut;
        continue;
      }
      double small = std::abs(lm.area(c.results[0][0])), large = std::abs(lm.area(c.results[1][0]));
      if (small > large) std::swap(small, large);
      if (std::abs(small - 0.27338559205396173) > 2e-6 || std::abs(large - 0.41111440794603815) > 2e-6) ++uncut;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(uncut, 0);
  }
}

// A region whose ring stands for nothing holds nothing (GEOS: the intersection with an empty
// polygon is empty), wherever the object lies: at the origin it answered clip_outside, 1e9 out
// the empty ring's box counted as reaching to the origin and the clip was refused as spreading
// too far. An empty outer ring before a sound ring was refused even at the origin (GEOS has no
// such polygon; a ring of one point in its place answers clip_outside): an answer, not a refusal.
TEST(ClipAtTheToleranceBand, RegionOfAnEmptyRingHoldsNothingWhereverItLies) {
  const Txyvalues square{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
  for (double far : {0.0, 1e9, -3.7e12}) {
    SCOPED_TRACE(far);
    Txyvalues object = square;
    for (xyrec& q : object) q.x += far;
    const Txyvalues line{{far - 5, 5}, {far + 15, 5.5}};
    Tclipper c;
    EXPECT_EQ(c.clipToPolygon({{}}, {object}, o_polyGon), clip_outside);
    EXPECT_TRUE(c.results.empty());
    EXPECT_EQ(c.clipToPolygon({{}}, {line}, o_line), clip_outside);
    EXPECT_TRUE(c.results.empty());
    EXPECT_NE(c.clipToPolygon({{}, object}, {object}, o_polyGon), clip_unknown);
    EXPECT_NE(c.clipToPolygon({{}, object}, {line}, o_line), clip_unknown);
  }
}

// Inputs spreading 2.8e8 from their middle, under the widest spread the header gives (2^48
// tolerances, 2.8147e8): GEOS gives the triangle whole, area 2.8616e16, at every offset. The clip
// answered at offsets 0, 1e6 and 4.5e6 and beyond, and was refused at 3e6 and 4.3e6, where the
// inputs are not moved to a local origin and their distance from the origin was counted as spread.
TEST(ClipAtTheToleranceBand, AnOffsetBelowTheMoveCostsNothingAtTheWidestSpread) {
  const double h = 2.8e8;
  for (double off : {0.0, 3e6, 4.3e6, 1e9}) {
    SCOPED_TRACE(off);
    const Txyvalues square{{-h + off, -h}, {-h + off, h}, {h + off, h}, {h + off, -h}, {-h + off, -h}};
    const TpolyXyValues triangle{
        {{-0.5 * h + off, -0.4 * h}, {0.2 * h + off, 0.4 * h}, {0.5 * h + off, -0.3 * h}, {-0.5 * h + off, -0.4 * h}}};
    TlineMan& lm = createLineman();
    Tclipper c;
    EXPECT_EQ(c.clipToPolygon({square}, triangle, o_polyGon), clip_surround);
    EXPECT_EQ(c.clipToLoop(square, triangle, o_polyGon), clip_surround);
    EXPECT_EQ(c.clipToBox(-h + off, -h, h + off, h, triangle, o_polyGon), clip_surround);
    EXPECT_NEAR(std::abs(lm.area(triangle[0])), 2.8616e16, 1e6);
  }
}

// A region with a notch up from its bottom side (x 2..10, y 0..3) clipped by an object with a wider
// notch (x -2..6) whose top edge rises from the region's notch top to 2e-6 above it: the two tops
// meet within the band at one end and part at twice the tolerance at the other. The region's left
// leg (x 0..2, y 0..3) lies in the object's notch, a unit and more from its boundary, so it is
// outside the object. GEOS gives one polygon of area 71.99999249999999 (at 0), 71.99999249998655
// (at -50000) and 71.99999249994289 (at 1e6). At the origin the kernel agrees; moved off it,
// clipToPolygon and clipToLoop keep the leg too: area 78.
TEST(ClipAtTheToleranceBand, NotchEdgeRisingToTwiceTheToleranceKeepsNothingOutsideTheObject) {
  TlineMan& lm = createLineman();
  const struct {
    double off, geosArea;
  } cases[] = {{0, 71.99999249999999}, {-50000, 71.99999249998655}, {1e6, 71.99999249994289}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.off);
    auto at = [&](double x, double y) { return xyrec{x + k.off, y + k.off}; };
    const TpolyXyValues region{
        {at(0, 0), at(2, 0), at(2, 3), at(10, 3), at(10, 0), at(12, 0), at(12, 12), at(0, 12), at(0, 0)}};
    const TpolyXyValues object{
        {at(-4, 0), at(-2, 0), at(-2, 3), at(6, 3 + 2e-6), at(6, 0), at(8, 0), at(8, 12), at(-4, 12), at(-4, 0)}};
    auto area = [&](const Tclipper& c) {
      double a = 0;
      for (const TpolyXyValues& p : c.results)
        for (size_t r = 0; r < p.size(); ++r) a += (r ? -1 : 1) * std::abs(lm.area(p[r]));
      return a;
    };
    Tclipper c;
    ASSERT_EQ(c.clipToPolygon(region, object, o_polyGon), clip_cut);
    EXPECT_EQ(c.results.size(), 1u);
    EXPECT_NEAR(area(c), k.geosArea, 1e-4);
    ASSERT_EQ(c.clipToLoop(region[0], object, o_polyGon), clip_cut);
    EXPECT_NEAR(area(c), k.geosArea, 1e-4);
    ASSERT_EQ(c.clipToPolygon(object, region, o_polyGon), clip_cut);
    EXPECT_NEAR(area(c), k.geosArea, 1e-4);
  }
}

}  // namespace
