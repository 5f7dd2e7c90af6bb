// Clips of a region whose holes stand a few tolerances apart (from each other and from the outer
// ring), by a strip or box whose edges run within about a tolerance of the holes' or the ring's.
// The expected areas are Shapely's (GEOS) intersection areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"

namespace {

constexpr double kE = 1e-6;  // the kernel's tolerance

// Rings given open, in the orientation the kernel wants: closed here.
TpolyXyValues closedRings(TpolyXyValues rings) {
  for (Txyvalues& r : rings) r.push_back(r.front());
  return rings;
}

// The areas of the pieces a cut parts the region into, smallest first.
std::vector<double> cutAreas(const TpolyXyValues& region, const Txyvalues& cutter, int32_t& code) {
  Tclipper c;
  code = c.cutPolygon(region, cutter);
  std::vector<double> areas;
  for (const TpolyXyValues& p : c.results) areas.push_back(std::abs(createLineman().area(p)));
  std::sort(areas.begin(), areas.end());
  return areas;
}

// The cut parts the region into two pieces of the areas given (GEOS's), to within twice the
// tolerance along the cutter.
void expectTwoPieces(const TpolyXyValues& region, const Txyvalues& cutter, double smaller, double larger) {
  int32_t code = 0;
  const std::vector<double> areas = cutAreas(region, cutter, code);
  EXPECT_EQ(code, clip_cut);
  ASSERT_EQ(areas.size(), 2U);
  const double tolerance = 2 * kE * createLineman().linelength(cutter);
  EXPECT_NEAR(areas[0], smaller, tolerance);
  EXPECT_NEAR(areas[1], larger, tolerance);
}

double clippedArea(const TpolyXyValues& region, const TpolyXyValues& object, int32_t& code) {
  Tclipper c;
  code = c.clipToPolygon(region, object, o_polyGon);
  double a = 0;
  for (const TpolyXyValues& p : c.results) a += createLineman().area(p);
  return a;
}

// The strip keeps all but two slivers of its part of the square. Its right edge lies 1e-6 and a
// hair right of the holes' left edges, and the holes stand a hair over 4e-6 apart, not made to
// meet: the edge's stretch across the gap between them is all the edge does there, and no point of
// it lies clear of both holes by twice the tolerance to a rounding. Left out, the gap joined the
// strip's face to the square's right, judged outside: no pieces.
TEST(ClipHoleGaps, AStripEndingAHairInsideTwoNearHolesKeepsItsPart) {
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

// The strip keeps 218,934.91 of the square. Its right edge runs midway through a 4e-6 gap between
// two columns of holes; the holes stand 2e-6 above the outer ring and 4e-6 from each other, so the
// lowest row becomes a bay of the outer ring and the columns meet where they are a rounding under
// 4e-6 apart. Between the bay and the right column's lowest hole, a hair over 4e-6 apart, the
// edge's crossing is what parts the strip from the square's right (it answered one sliver).
TEST(ClipHoleGaps, AStripEndingMidwayBetweenColumnsOfHolesKeepsItsPart) {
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

// A box within 1e-6 of the outer ring, reaching halfway up two holes a hair over 4e-6 apart, keeps
// 511,170.68 of the region. Its top's crossing of the gap between the holes is what parts the
// region below it from the region above (it answered the whole region, holes and all).
TEST(ClipHoleGaps, ABoxAHairInsideTheOuterRingAcrossTwoNearHolesKeepsOnlyItsPart) {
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

// The three layouts above swept: the gap between the holes (in tolerances, either side of the
// four within which rings are made to meet, and a few rounding steps over four) against where the
// object's edge stands. Areas by Shapely (GEOS), to within moving the object's edges by the
// tolerance.
struct Gap {
  double tolerances;
  int steps;  // rounding steps added
  [[nodiscard]] double after(double v) const {
    v += tolerances * kE;
    for (int k = 0; k < steps; ++k) v = std::nextafter(v, INFINITY);
    return v;
  }
};
Txyvalues holeRect(double x1, double y1, double x2, double y2) { return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}; }
const Txyvalues kOuterSquare{{0.0, 0.0}, {0.0, 1000.0}, {1000.0, 1000.0}, {1000.0, 0.0}};

// Hole A, hole B stacked on it g above; a strip whose right edge stands d right of their left edges.
void stacked(const Gap& g, double d, TpolyXyValues& region, TpolyXyValues& object) {
  const double x0 = 692.3076943076923, y0 = 384.6153866153846, w = 76.92307292307692, h = w;
  const double yb = g.after(y0 + h), x = x0 + d * kE;
  region = closedRings({kOuterSquare, holeRect(x0, y0, x0 + w, y0 + h), holeRect(x0, yb, x0 + w / 2, yb + h)});
  object = closedRings({{{615.3846178846154, -50.0}, {615.3846178846154, 1050.0}, {x, 1050.0}, {x, -50.0}}});
}

// Two columns of holes g apart, their lowest row 2e-6 above the outer ring and rows g apart; a
// strip whose right edge stands f of the gap right of the left column.
void columns(const Gap& g, double f, TpolyXyValues& region, TpolyXyValues& object) {
  const double xl = 615.3846173846154, w = 76.92307292307692, h = w;
  const double xr = g.after(xl + w);
  double rows[3] = {2e-06, 0, 0};
  for (int r = 1; r < 3; ++r) rows[r] = g.after(rows[r - 1] + h);
  region = {kOuterSquare, holeRect(xl, rows[0], xl + w, rows[0] + h), holeRect(xl, rows[2], xl + w, rows[2] + h)};
  for (const double y : rows) region.push_back(holeRect(xr, y, xr + w / 2, y + h));
  region = closedRings(region);
  const double x = (xl + w) + (f * g.tolerances) * kE;
  object = closedRings({{{461.53846253846154, -50.0}, {461.53846253846154, 1050.0}, {x, 1050.0}, {x, -50.0}}});
}

// Holes C and D side by side g apart; a box m inside the outer ring whose top crosses both.
void sideBySide(const Gap& g, double m, TpolyXyValues& region, TpolyXyValues& object) {
  const double x0 = 428.57143057142855, y0 = 476.1904781904762, w = 47.61904361904762;
  const double xd = g.after(x0 + w), lo = m * kE, hi = 1000.0 - m * kE, top = 514.8528061709457;
  region = closedRings({kOuterSquare, holeRect(x0, y0, x0 + w, y0 + w), holeRect(xd, y0, xd + w, y0 + w)});
  object = closedRings({{{lo, lo}, {lo, top}, {hi, top}, {hi, lo}}});
}

TEST(ClipHoleGaps, GapsAndEdgesSweptAboutTheToleranceAgreeWithGeos) {
  struct Sweep {
    void (*make)(const Gap&, double, TpolyXyValues&, TpolyXyValues&);
    std::vector<double> edges;                               // where the edge stands, as the layout takes it
    std::vector<std::pair<Gap, std::vector<double>>> areas;  // GEOS's, for each gap and edge
  };
  const std::vector<Sweep> sweeps{
      {stacked, {-1.0, 0.0, 1.0, 1.5, 2.0, 3.0}, {
           {{3.0, 0}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
           {{4.0, 0}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
           {{4.0, 1}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
           {{4.0, 2}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
           {{4.0, 3}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
           {{4.5, 0}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
           {{8.0, 0}, {76923.075423, 76923.076423, 76923.077269, 76923.077692, 76923.078115, 76923.078962}},
       }},
      {columns, {0.0, 0.25, 0.5, 0.75, 1.0}, {
           {{3.0, 0}, {218934.909473, 218934.910223, 218934.910973, 218934.911723, 218934.912473}},
           {{4.0, 0}, {218934.909473, 218934.910473, 218934.911473, 218934.912473, 218934.913473}},
           {{4.0, 1}, {218934.909473, 218934.910473, 218934.911473, 218934.912473, 218934.913473}},
           {{4.0, 2}, {218934.909473, 218934.910473, 218934.911473, 218934.912473, 218934.913473}},
           {{4.0, 3}, {218934.909473, 218934.910473, 218934.911473, 218934.912473, 218934.913473}},
           {{4.5, 0}, {218934.909473, 218934.910598, 218934.911723, 218934.912848, 218934.913973}},
           {{8.0, 0}, {218934.909473, 218934.911473, 218934.913473, 218934.915473, 218934.917473}},
       }},
      {sideBySide, {0.0, 0.5, 1.0, 2.0, 3.0}, {
           {{3.0, 0}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
           {{4.0, 0}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
           {{4.0, 1}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
           {{4.0, 2}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
           {{4.0, 3}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
           {{4.5, 0}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
           {{8.0, 0}, {511170.680006, 511170.678991, 511170.677976, 511170.675947, 511170.673917}},
       }},
  };
  TlineMan& lm = createLineman();
  for (const Sweep& sweep : sweeps)
    for (const auto& [gap, areas] : sweep.areas) {
      ASSERT_EQ(areas.size(), sweep.edges.size());
      for (size_t k = 0; k < areas.size(); ++k) {
        TpolyXyValues region, object;
        sweep.make(gap, sweep.edges[k], region, object);
        SCOPED_TRACE(testing::Message() << "layout " << (&sweep - sweeps.data()) << ", gap " << gap.tolerances << " + "
                                        << gap.steps << " steps, edge at " << sweep.edges[k]);
        int32_t code = 0;
        const double area = clippedArea(region, object, code);
        EXPECT_EQ(code, clip_cut);
        EXPECT_NEAR(area, areas[k], 2 * kE * lm.linelength(object[0]));
      }
    }
}

// A cutter along the strip's right edge parts the square in two across the gap between the stacked
// holes (it left one piece where the gap was a rounding step over four tolerances). Areas by
// Shapely: the region either side of the cutter's line.
TEST(ClipHoleGaps, ACutterAcrossTheGapBetweenStackedHolesPartsTheRegion) {
  struct Case {
    double edge;
    double left, right;
  };
  const Case cases[] = {{-1.0, 692307.693308, 298816.567970},
                        {0.0, 692307.694308, 298816.566970},
                        {1.0, 692307.695154, 298816.566124},
                        {2.0, 692307.696000, 298816.565278}};
  for (const Gap& gap : {Gap{4.0, 0}, Gap{4.0, 1}, Gap{4.0, 2}, Gap{4.5, 0}})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "gap " << gap.tolerances << " + " << gap.steps << " steps, edge at "
                                      << c.edge);
      TpolyXyValues region, strip;
      stacked(gap, c.edge, region, strip);
      expectTwoPieces(region, {strip[0][2], strip[0][3]}, c.right, c.left);
    }
}

// Two holes side by side, their bottoms on one line, the gap between them the first coordinate over
// four tolerances (600.0000040000001 - 600; 6000.000004 - 6000 and 6e7 + 4e-6 - 6e7 at 10 and 1e5
// times the size); an object below them, whose edge crosses the gap's mouth obliquely (a
// triangle's long edge) or runs along the holes' bottoms to the right hole's corner (a box), keeps
// its part below the holes, as GEOS has it. Its stretch across the mouth, clear of
// neither hole by twice the tolerance, was cut off its chain as running along the boundary, and
// the chain from one hole to the other bounded nothing: no pieces.
TEST(ClipHoleGaps, AnObjectAcrossTheMouthOfAGapAHairOverFourTolerancesKeepsItsPart) {
  struct Case {
    double scale;
    int steps;  // to the first coordinate over four tolerances from the left hole
    bool box;
    double area;
  };
  const Case cases[] = {{1, 1, false, 15000.0},
                        {1, 1, true, 10000.00040000001},
                        {10, 0, false, 1500000.0},
                        {10, 0, true, 1000000.0040000004},
                        {1e5, 0, false, 150000000000000.0},
                        {1e5, 0, true, 100000000000040.02}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.box ? ", box" : ", triangle"));
    const double s = c.scale, xa = 600 * s, y0 = 400 * s;
    const double xb = Gap{4.0, c.steps}.after(xa);
    const Txyvalues outer{{0, 0}, {0, 1000 * s}, {1000 * s, 1000 * s}, {1000 * s, 0}};
    const TpolyXyValues region =
        closedRings({outer, holeRect(400 * s, y0, xa, 600 * s), holeRect(xb, y0, 800 * s, 550 * s)});
    const TpolyXyValues object =
        c.box ? closedRings({{{xa - 100 * s, y0 - 100 * s}, {xa - 100 * s, y0}, {xb, y0}, {xb, y0 - 100 * s}}})
              : closedRings({{{xa - 100 * s, y0 + 100 * s + 3 * kE}, {xa + 100 * s, y0 - 100 * s + 3 * kE},
                              {xa - 100 * s, y0 - 100 * s}}});
    int32_t code = 0;
    const double area = clippedArea(region, object, code);
    EXPECT_EQ(code, clip_cut);
    EXPECT_NEAR(area, c.area, 1e-6 * c.area);
  }
}

// The region's two holes stand side by side, the gap between them the first coordinate over four
// tolerances; the object's three holes are the region's two and one stacked on the right one, the
// stack's gap the same, all turned by 1e-5 about the region's gap (as a turned copy of a lattice of
// holes has them), so the object's gap crosses the region's near its end. The answer leaves out
// every hole: 879,999.415 (it kept 919,999.604, the stacked hole's part of the region with it, its
// chain cut short of the region's gap as in the case above).
TEST(ClipHoleGaps, ATurnedCopyOfHolesAHairOverFourTolerancesApartLeavesOutEveryHole) {
  const TpolyXyValues region = closedRings({
      kOuterSquare,
      holeRect(200.0, 200.0, 400.0, 400.0),
      holeRect(400.00000400000005, 200.0, 600.000004, 400.0),
  });
  const TpolyXyValues object = closedRings({
      {{-10.0, 1010.0}, {1010.0, 1010.0}, {1010.0, -10.0}, {-10.0, -10.0}},
      {{200.00002001, 199.99800000020005}, {400.0, 200.0}, {399.9980000002, 399.99997999000004},
       {199.99802001020004, 399.99797999020007}},
      {{400.00000399999965, 200.00000000004}, {599.9999839899996, 200.00199999983997},
       {599.9979839901996, 400.00197998984}, {399.99800400019967, 399.99997999004006}},
      {{399.99800400015965, 399.9999839900396}, {599.9979839901596, 400.00198398983963},
       {599.9959839903597, 600.0019639798395}, {399.99600400035973, 599.9999639800396}},
  });
  int32_t code = 0;
  const double area = clippedArea(region, object, code);
  EXPECT_EQ(code, clip_cut);
  EXPECT_NEAR(area, 879999.4151776868, 1e-2);
}

// A hole the first coordinate over four tolerances from the outer ring's left edge, and a square
// turned about the hole's top left corner, reaching over the gap's mouth: it keeps the sliver of
// the region between the ring and the hole's top (its chain across the mouth was cut short as in
// the cases above: no pieces). Areas by GEOS.
TEST(ClipHoleGaps, AnObjectAcrossTheMouthOfAGapToTheOuterRingKeepsItsPart) {
  struct Case {
    double size;
    Txyvalues square;
    double area;
  };
  const Case cases[] = {
      {10.0,
       {{-2.0655154744235857, 3.067739846506968}, {-1.9322561534930318, 7.065519474423586},
        {0.06663366046527697, 6.998889813958309}, {-0.06662566046527696, 3.001110186041691}},
       0.06667467135014393},
      {1e7,
       {{-2189081.8184579764, 6791066.942377981}, {1791066.9423819808, 7189081.818461977},
        {1990074.3804239787, 5199007.438041998}, {-1990074.3804159786, 4800992.561958002}},
       3800000000008.042},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size);
    const double l = c.size, xa = Gap{4.0, 1}.after(0.0);
    const TpolyXyValues region =
        closedRings({{{0, 0}, {0, l}, {l, l}, {l, 0}}, holeRect(xa, 0.3 * l, 0.3 * l, 0.5 * l)});
    int32_t code = 0;
    const double area = clippedArea(region, closedRings({c.square}), code);
    EXPECT_EQ(code, clip_cut);
    EXPECT_NEAR(area, c.area, 1e-6 * c.area);
  }
}

// Two holes side by side, a hair over four tolerances apart (4.01e-6 at 7.5e7), cut by a box
// below them whose top runs a tolerance above their bottoms (inside them) and whose top right
// corner lies half a tolerance past the gap's mouth, under the right hole. GEOS parts the region
// into the box and the rest. The box's side ends at the right hole's corner, where its stretch
// across the mouth begins: once the side has joined the holes, the joined ring passes that corner
// twice, and the stretch cut from the pass beside the hole's bottom left the box with the right
// hole's area taken off it (5.73e14, given back to the rest).
TEST(ClipHoleGaps, ABoxWithItsCornerPastAGapMouthPartsOffItsOwnArea) {
  const TpolyXyValues region = {
      {{0, 2e8}, {2e8, 2e8}, {2e8, 0}, {0, 0}, {0, 2e8}},
      {{4e7, 6e7}, {75053208.41740014, 6e7}, {75053208.41740014, 95053208.41740014}, {4e7, 95053208.41740014},
       {4e7, 6e7}},
      {{75053208.41740415, 6e7}, {110106416.83480428, 6e7}, {110106416.83480428, 95053208.41740014},
       {75053208.41740415, 95053208.41740014}, {75053208.41740415, 6e7}}};
  const Txyvalues cutter{{32611751.400205396, 17558542.982801743}, {75053208.41740465, 17558542.982801743},
                         {75053208.41740465, 60000000.000001}, {32611751.400205396, 60000000.000001},
                         {32611751.400205396, 17558542.982801743}};
  expectTwoPieces(region, cutter, 1.801277273742737e15, 3.574126788554988e16);
}

// Two holes stacked 4.2e-6 apart at 1e8, cut by a loop that starts in the middle of the gap's
// mouth, runs down along the lower hole's left edge, out round the left and back: GEOS parts off
// the loop's 4.94e14. The loop's way back ends at the upper hole's corner, the stretch across the
// mouth starts there, and cut from the wrong pass of the joined rings it made the loop's part a
// hole with the upper hole: one piece of 8.69e15, nothing cut.
TEST(ClipHoleGaps, ALoopFromAGapMouthAlongAHolesEdgePartsOffItsArea) {
  const TpolyXyValues region = {
      {{-5e7, 5e7}, {5e7, 5e7}, {5e7, -5e7}, {-5e7, -5e7}, {-5e7, 5e7}},
      {{-2021185.5314929895, -3e7}, {-2021185.5314929895, -12021185.53149299}, {-2e7, -12021185.53149299},
       {-2e7, -3e7}, {-2021185.5314929895, -3e7}},
      {{-2021185.5314929895, -12021185.53148879}, {-2021185.5314929895, 5957628.937018221},
       {-2e7, 5957628.937018221}, {-2e7, -12021185.53148879}, {-2021185.5314929895, -12021185.53148879}}};
  const Txyvalues cutter{{-2e7, -12021185.53149039}, {-2e7, -21010592.765746497}, {-4e7, -21010592.765746497},
                         {-4e7, 5957628.937018221}, {-2.5e7, 5957628.937018221}, {-2e7, -12021185.53149039}};
  expectTwoPieces(region, cutter, 494417397884022.9, 8859107062729983.0);
}

// A hole a hair over four tolerances from the outer ring's left edge, cut by a box below it whose
// top runs a tolerance up inside the hole and whose left side stands a tolerance or so outside the
// outer ring, the box turned by 1e-6 about its corner: GEOS parts off the box's part. The box's
// way along the hole's bottom and across the gap's mouth has no point clear of the boundary and
// was placed by one on the hole's edge, which no longer counts inside once the box's side has
// joined the hole to the outer ring: it cut nothing.
TEST(ClipHoleGaps, ABoxJustOutsideTheOuterRingUnderAHoleBesideItPartsOffItsArea) {
  struct Case {
    const char* name;
    TpolyXyValues region;
    Txyvalues cutter;
    double box, rest;  // GEOS
  };
  auto square = [](double gap) {
    return TpolyXyValues{{{0, 0}, {0, 1e6}, {1e6, 1e6}, {1e6, 0}, {0, 0}},
                         {{gap, 3e5}, {3e5, 3e5}, {3e5, 5e5}, {gap, 5e5}, {gap, 3e5}}};
  };
  const Case cases[] = {
      {"gap 4.01e-6, side 1e-6 out", square(4.01e-6),
       {{-1e-6, 299999.99999899999},
        {0.099998999998983318, 200000.00000005},
        {150000.10000393502, 200000.15000005002},
        {150000.00000393501, 300000.14999900002},
        {-1e-6, 299999.99999899999}},
       14999988750.5, 925000011250.3},
      {"gap 4.01e-6, side 5e-7 out", square(4.01e-6),
       {{-5e-7, 299999.99999899999},
        {0.099999499998983318, 200000.00000005},
        {150000.10000393502, 200000.15000005002},
        {150000.00000393501, 300000.14999900002},
        {-5e-7, 299999.99999899999}},
       14999988750.450998, 925000011250.3511},
      {"gap 6e-6, side 1e-6 out", square(6e-6),
       {{-1e-6, 299999.99999899999},
        {0.099998999998983318, 200000.00000005},
        {150000.10000592499, 200000.15000005002},
        {150000.00000592499, 300000.14999900002},
        {-1e-6, 299999.99999899999}},
       14999988750.699995, 925000011250.5},
      {"at 1e8 turned by 0.3, gap 4.5e-6, side 5e-7 out",
       {{{17009185.876786679, -12542834.789347276},
         {-12542834.789347276, 82990814.123213321},
         {82990814.123213321, 112542834.78934728},
         {112542834.78934726, 17009185.876786679},
         {17009185.876786679, -12542834.789347276}},
        {{8143579.6769507909, 16117259.884422235},
         {36803674.350714669, 24982866.08426109},
         {30893270.217487879, 44089595.86677321},
         {2233175.5437240005, 35223989.666934356},
         {8143579.6769507909, 16117259.884422235}}},
       {{8143579.6769463103, 16117259.884419799},
        {11098791.296922822, 6563897.948371537},
        {25428834.201001421, 10996715.378338229},
        {22473622.581024908, 20550077.314386494},
        {8143579.6769463103, 16117259.884419799}},
       149999887500049.97, 9250000112500038.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectTwoPieces(c.region, c.cutter, c.box, c.rest);
  }
}

// Two holes 4.01e-6 apart, turned by 0.7, the second's bottom 0.05 above the first's, cut by a
// loop from just below the gap's mouth along the first hole's edge and back: GEOS parts off the
// loop's 2,000. The loop's first side leaves the hole's edge a hair from its corner, and the sliver
// between them is the tallest stretch of the ring that bounds the loop's part: nested by a point in
// that sliver, within the tolerance of its sides, the ring was found outside the ring around both
// holes that holds it, and taken for a hole of the region: one piece of 906,000.
TEST(ClipHoleGaps, ALoopFromBelowAStaggeredGapMouthPartsOffItsArea) {
  const TpolyXyValues region = {
      {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, {0, 0}},
      {{373.21122190264697, 262.46135946212837}, {526.17965935954476, 391.30489690966658},
       {397.33612191200649, 544.27333436656431}, {244.36768445510876, 415.4297969190261},
       {373.21122190264697, 262.46135946212837}},
      {{493.96877815668785, 429.5470089347034}, {685.17932181878223, 590.60142808331375},
       {556.33578437124402, 743.56986554021148}, {365.12524070914964, 582.51544639160102},
       {493.96877815668785, 429.5470089347034}}};
  const Txyvalues cutter{{526.17966190538505, 391.30489709280948}, {464.9922859562995, 339.76748326105752},
                         {413.4548709772842, 400.9548582438166},  {503.61873816043169, 542.27179889647778},
                         {555.15615313944704, 481.08442391371869}, {526.17966190538505, 391.30489709280948}};
  expectTwoPieces(region, cutter, 2000.0005020527, 908000.00038400723);
}

// A hole 4.02e-6 from the outer ring, turned by 0.3, cut by a closed triangle from within 4.4e-7
// of the hole's corner out across the gap and back: GEOS keeps the region with its hole (0.96) and
// a sliver of 3.2e-11. The triangle's start lies off the corner square to the hole's next edge:
// one chain's end there is put on the corner, the other's on its foot on that edge, a rounding
// from it, and the first chain cut joins the rings there. The second chain's end, the corner, was
// then found on the first chain's way in, which passes a rounding from it, and cut there it parted
// off the hole with the sliver: one piece of the outer ring's whole area, the hole lost.
TEST(ClipHoleGaps, ATriangleFromAHolesCornerOutAcrossTheGapKeepsTheHole) {
  const TpolyXyValues region = {
      {{0.1700918587678668, -0.1254283478934728}, {-0.1254283478934728, 0.8299081412321332},
       {0.8299081412321332, 1.1254283478934728}, {1.1254283478934728, 0.1700918587678668},
       {0.1700918587678668, -0.1254283478934728}},
      {{0.0814396372221512, 0.1611737868354398}, {0.2725069350472724, 0.2202778281677077},
       {0.2134028937150045, 0.4113451259928289}, {0.0223355958898833, 0.352241084660561},
       {0.0814396372221512, 0.1611737868354398}}};
  const Txyvalues cutter{{0.0814400805024612, 0.1611723538307062}, {-0.0736812011328334, 0.1550577823965294},
                         {-0.0070118141949908, 0.3117587487156056}, {0.0814400805024612, 0.1611723538307062}};
  TlineMan& lm = createLineman();
  int32_t code = 0;
  const std::vector<double> areas = cutAreas(region, cutter, code);
  ASSERT_FALSE(areas.empty());
  double total = 0;
  for (double a : areas) total += a;
  EXPECT_NEAR(areas.back(), 0.9599999999678138, 2 * kE * lm.linelength(cutter));
  EXPECT_NEAR(total, 0.96, 2 * kE * lm.linelength(cutter));
}

}  // namespace
