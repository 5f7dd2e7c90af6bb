// Clips of a region whose holes stand a few tolerances apart (from each other and from the outer
// ring), by a strip or box whose edges run within about a tolerance of the holes' or the ring's.
// The expected areas are Shapely's (GEOS) intersection areas.
#include <gtest/gtest.h>

#include "geometry/r_Geom.h"

namespace {

// Rings given open, in the orientation the kernel wants: closed here.
TpolyXyValues closedRings(TpolyXyValues rings) {
  for (Txyvalues& r : rings) r.push_back(r.front());
  return rings;
}

double clippedArea(const TpolyXyValues& region, const TpolyXyValues& object, int32_t& code) {
  Tclipper c;
  code = c.clipToPolygon(region, object, o_polyGon);
  double a = 0;
  for (const TpolyXyValues& p : c.results) a += createLineman().area(p);
  return a;
}

// Wrong: answers clip_cut with no pieces, where the strip keeps all but two slivers of its part
// of the square. The strip's right edge lies 1e-6 and a hair right of the holes' left edges,
// and the two holes are 4e-6 apart; with either hole alone the answer is right.
TEST(ClipHoleGaps, DISABLED_AStripEndingAHairInsideTwoNearHolesKeepsItsPart) {
  const TpolyXyValues region = closedRings({
      {{0.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}, {1000.0, 0.0}},
      {{692.3076943076923, 384.6153866153846}, {769.2307672307692, 384.6153866153846},
       {769.2307672307692, 461.5384595384615}, {692.3076943076923, 461.5384595384615}},
      {{692.3076943076923, 461.53846353846154}, {730.7692327692307, 461.53846353846154},
       {730.7692327692307, 538.4615364615385}, {692.3076943076923, 538.4615364615385}},
  });
  const TpolyXyValues strip = closedRings({
      {{615.3846178846154, -50.0}, {615.3846178846154, 1050.0}, {692.3076953076924, 1050.0}, {692.3076953076924, -50.0}},
  });
  int32_t code = 0;
  const double area = clippedArea(region, strip, code);
  EXPECT_EQ(code, clip_cut);
  EXPECT_NEAR(area, 76923.0772692308, 1e-2);
}

// Wrong: answers one sliver of area 1.5e-4 (reaching 2e-6 beyond the strip), where the strip
// keeps 218,934.91 of the square. The strip's right edge runs midway through a 4e-6 gap between
// two columns of holes; the holes stand 2e-6 above the outer ring and 4e-6 from each other.
TEST(ClipHoleGaps, DISABLED_AStripEndingMidwayBetweenColumnsOfHolesKeepsItsPart) {
  const TpolyXyValues region = closedRings({
      {{0.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}, {1000.0, 0.0}},
      {{615.3846173846154, 2e-06}, {692.3076903076923, 2e-06}, {692.3076903076923, 76.92307492307691},
       {615.3846173846154, 76.92307492307691}},
      {{692.3076943076923, 2e-06}, {730.7692327692307, 2e-06}, {730.7692327692307, 76.92307492307691},
       {692.3076943076923, 76.92307492307691}},
      {{692.3076943076923, 76.92307892307691}, {730.7692327692307, 76.92307892307691},
       {730.7692327692307, 153.84615184615384}, {692.3076943076923, 153.84615184615384}},
      {{692.3076943076923, 153.84615584615383}, {730.7692327692307, 153.84615584615383},
       {730.7692327692307, 230.76922876923078}, {692.3076943076923, 230.76922876923078}},
      {{692.3076943076923, 230.76923276923077}, {769.2307672307692, 230.76923276923077},
       {769.2307672307692, 307.6923056923077}, {692.3076943076923, 307.6923056923077}},
      {{615.3846173846154, 307.6923096923077}, {692.3076903076923, 307.6923096923077},
       {692.3076903076923, 384.6153826153846}, {615.3846173846154, 384.6153826153846}},
      {{692.3076943076923, 307.6923096923077}, {769.2307672307692, 307.6923096923077},
       {769.2307672307692, 384.6153826153846}, {692.3076943076923, 384.6153826153846}},
  });
  const TpolyXyValues strip = closedRings({
      {{461.53846253846154, -50.0}, {461.53846253846154, 1050.0}, {692.3076923076923, 1050.0}, {692.3076923076923, -50.0}},
  });
  int32_t code = 0;
  const double area = clippedArea(region, strip, code);
  EXPECT_EQ(code, clip_cut);
  EXPECT_NEAR(area, 218934.9114733727, 1e-2);
}

// Wrong: answers the whole region, holes and all (area 995,464.85), where a box within 1e-6 of
// the outer ring, reaching halfway up two holes 4e-6 apart, keeps 511,170.68 of it.
TEST(ClipHoleGaps, DISABLED_ABoxAHairInsideTheOuterRingAcrossTwoNearHolesKeepsOnlyItsPart) {
  const TpolyXyValues region = closedRings({
      {{0.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}, {1000.0, 0.0}},
      {{428.57143057142855, 476.1904781904762}, {476.19047419047615, 476.1904781904762},
       {476.19047419047615, 523.8095218095239}, {428.57143057142855, 523.8095218095239}},
      {{476.1904781904762, 476.1904781904762}, {523.8095218095239, 476.1904781904762},
       {523.8095218095239, 523.8095218095239}, {476.1904781904762, 523.8095218095239}},
  });
  const TpolyXyValues box = closedRings({
      {{1e-06, 1e-06}, {1e-06, 514.8528061709457}, {999.999999, 514.8528061709457}, {999.999999, 1e-06}},
  });
  int32_t code = 0;
  const double area = clippedArea(region, box, code);
  EXPECT_EQ(code, clip_cut);
  EXPECT_NEAR(area, 511170.6779762083, 1e-2);
}

}  // namespace
