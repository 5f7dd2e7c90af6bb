// Polygons clipped to a box by the box's own clipper: against a committed table of Shapely (GEOS)
// answers made by tests/geometry/reference/make_shapely_boxclip_table.py, each row run as given,
// with its rings reversed and with their starts moved; against the general clipper on random
// polygons; and the answers' form (codes, ring directions, results kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/Tview.h"
#include "geometry/r_Geom.h"
#include "tests/geometry/geom_test_util.h"

namespace {

using geomtest::Reader;
using geomtest::Table;

const Table& boxclipTable() {
  static const Table t(std::string(KESTROVA_SOURCE_DIR) + "/tests/geometry/reference/shapely_boxclip_table.txt");
  return t;
}

// The clip's polygons: the object itself when the box surrounds it, none when it is outside.
TpolyPolyXYvalues piecesOf(int32_t code, const Tclipper& c, const TpolyXyValues& object) {
  if (code == clip_surround) return {object};
  if (code == clip_outside) return {};
  return c.results;
}

// Outer ring less holes, whichever way the rings run.
std::vector<double> unsignedAreas(const TpolyPolyXYvalues& polys) {
  std::vector<double> areas;
  for (const TpolyXyValues& p : polys) {
    double a = 0;
    for (size_t k = 0; k < p.size(); ++k) a += (k == 0 ? 1 : -1) * std::abs(createLineman().area(p[k]));
    areas.push_back(a);
  }
  std::sort(areas.begin(), areas.end());
  return areas;
}

void expectSameAreas(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9 * std::max(1.0, want[i])) << i;
}

// The ways one polygon can be given: as made, every ring reversed, every ring starting a third
// of the way round.
std::vector<TpolyXyValues> givenWays(const TpolyXyValues& poly) {
  TpolyXyValues reversed = poly, turned = poly;
  for (Txyvalues& ring : reversed) std::reverse(ring.begin(), ring.end());
  for (Txyvalues& ring : turned) {
    ring.pop_back();
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(ring.size() / 3), ring.end());
    ring.push_back(ring.front());
  }
  return {poly, reversed, turned};
}

TEST(TclipperBox, TableIsPresent) {
  ASSERT_GT(boxclipTable().rows.size(), 300u) << "run tests/geometry/reference/make_shapely_boxclip_table.py";
}

TEST(TclipperBox, AgreesWithShapely) {
  TlineMan& lm = createLineman();
  Tclipper c;
  for (const auto& row : boxclipTable().rows) {
    SCOPED_TRACE(row[0]);
    Reader r{row, 1};
    const double x1 = r.num(), y1 = r.num(), x2 = r.num(), y2 = r.num();
    const TpolyXyValues poly = r.poly();
    const double area = r.num();
    const std::vector<double> areas = r.nums();
    const char* const ways[] = {"as given", "reversed", "started elsewhere"};
    int way = 0;
    for (const TpolyXyValues& object : givenWays(poly)) {
      SCOPED_TRACE(ways[way++]);
      const int32_t code = c.clipToBox(x1, y1, x2, y2, object, o_polyGon);
      const TpolyPolyXYvalues got = piecesOf(code, c, object);
      expectSameAreas(unsignedAreas(got), areas);
      double total = 0;
      for (double a : unsignedAreas(got)) total += a;
      EXPECT_NEAR(total, area, 1e-9 * std::max(1.0, area));
      if (code != clip_cut) continue;
      // Closed rings within the box: outer rings clockwise, holes anticlockwise.
      for (const TpolyXyValues& p : got)
        for (size_t k = 0; k < p.size(); ++k) {
          ASSERT_GE(p[k].size(), 4u);
          EXPECT_TRUE(p[k].front() == p[k].back());
          EXPECT_EQ(lm.area(p[k]) > 0, k == 0) << "ring " << k;
          for (const xyrec& q : p[k]) EXPECT_TRUE(q.x >= x1 && q.x <= x2 && q.y >= y1 && q.y <= y2) << q.x << " " << q.y;
        }
    }
  }
}

// Random polygons with holes, in general position, and boxes over, around, inside and away from
// them: the box's clipper answers as the general one does with the box as a loop.
TEST(TclipperBox, AgreesWithTheGeneralClipper) {
  std::mt19937 rnd(20260115);
  std::uniform_real_distribution<double> unit(0, 1);
  auto star = [&](double cx, double cy, double r0, double r1, int n, bool clockwise) {
    // One vertex in each of n equal sectors: no edge cuts far into the ring.
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * (i + 0.8 * unit(rnd)) / n;
      const double r = r0 + (r1 - r0) * unit(rnd);
      ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    if (clockwise) std::reverse(ring.begin(), ring.end());
    ring.push_back(ring.front());
    return ring;
  };
  Tclipper c;
  int cut = 0;
  for (int k = 0; k < 1500; ++k) {
    SCOPED_TRACE(k);
    // Holes apart from each other, well inside the outer ring.
    TpolyXyValues poly{star(0, 0, 20, 40, 8 + static_cast<int>(rnd() % 40), k % 2 == 0)};
    const int holes = static_cast<int>(rnd() % 4);
    for (int h = 0; h < holes; ++h) {
      const double a = 2 * M_PI * (h + 0.5 * unit(rnd)) / 4;
      poly.push_back(star(10 * std::cos(a), 10 * std::sin(a), 1, 3, 3 + static_cast<int>(rnd() % 8), k % 3 == 0));
    }
    const double x1 = -50 + 80 * unit(rnd), y1 = -50 + 80 * unit(rnd);
    const double x2 = x1 + 0.5 + 60 * unit(rnd) * unit(rnd), y2 = y1 + 0.5 + 60 * unit(rnd) * unit(rnd);
    const Txyvalues loop{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    const int32_t general = c.clipToLoop(loop, poly, o_polyGon);
    const std::vector<double> want = unsignedAreas(piecesOf(general, c, poly));
    const int32_t code = c.clipToBox(x1, y1, x2, y2, poly, o_polyGon);
    EXPECT_EQ(code, general);
    expectSameAreas(unsignedAreas(piecesOf(code, c, poly)), want);
    cut += code == clip_cut ? 1 : 0;
  }
  EXPECT_GT(cut, 500);  // most boxes cut the polygon
}

// A thin triangle whose tip touches a triangle hanging from it (a ring touching itself), small:
// inside the box the thin one is narrower than the tolerance and the face pinched at the touch has
// its tallest band there. Both clippers keep the face by its wide part; GEOS gives the two
// triangles clipped on their own 6.3619047619047792e-07 and 1.2798720127988079e-09.
TEST(TclipperBox, FacePinchedBesideASliverIsKeptByItsWidePart) {
  const xyrec a{-0.0071999999999999998, 0.0096000000000000009}, touch{0.0048000000000000013, 0.013599999999999999};
  const TpolyXyValues object{{a, {-0.0071972, 0.0095996000000000015}, touch,
                              {0.0062000000000000015, 0.013399999999999999}, {0.0080000000000000019, 0.016}, touch, a}};
  const double x1 = -0.00079999999999999895, y1 = 0.012, x2 = 0.0060000000000000019, y2 = 0.014400000000000003;
  const Txyvalues loop{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
  Tclipper c;
  ASSERT_EQ(c.clipToLoop(loop, object, o_polyGon), clip_cut);
  expectSameAreas(unsignedAreas(c.results), {6.3619047619047792e-07 + 1.2798720127988079e-09});
  ASSERT_EQ(c.clipToBox(x1, y1, x2, y2, object, o_polyGon), clip_cut);
  expectSameAreas(unsignedAreas(c.results), {6.3619047619047792e-07 + 1.2798720127988079e-09});
}

TEST(TclipperBox, AnswersInTheGeneralClippersForms) {
  Tclipper c;
  // The box inside: the box itself, with the holes inside it as they were given.
  const Txyvalues hole = geomtest::square(6, 6, 2);  // clockwise, as given
  EXPECT_EQ(c.clipToBox(5, 5, 10, 10, {geomtest::square(0, 0, 20), hole}, o_polyGon), clip_inside);
  ASSERT_EQ(c.results.size(), 1u);
  ASSERT_EQ(c.results[0].size(), 2u);
  geomtest::expectLine(c.results[0][0], {{5, 5}, {5, 10}, {10, 10}, {10, 5}, {5, 5}});
  geomtest::expectLine(c.results[0][1], hole);
  // Surrounded: no results.
  EXPECT_EQ(c.clipToBox(-1, -1, 30, 30, {geomtest::square(0, 0, 20)}, o_polyGon), clip_surround);
  EXPECT_TRUE(c.results.empty());
  // Touching from outside (the object's box overlapping the box): cut, with nothing inside.
  const Txyvalues hook{{10, 5}, {12, 3}, {20, 3}, {20, 20}, {-5, 20}, {-5, 12}, {12, 12}, {12, 7}, {10, 5}};
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {hook}, o_polyGon), clip_cut);
  EXPECT_TRUE(c.results.empty());
  // A box in a hole is outside, as is one beside the polygon; so is an object whose box does not
  // overlap the box's, with nothing left of the last clip.
  EXPECT_EQ(c.clipToBox(5, 5, 15, 15, {geomtest::square(0, 0, 10)}, o_polyGon), clip_cut);
  EXPECT_EQ(c.clipToBox(6.5, 6.5, 7.5, 7.5, {geomtest::square(0, 0, 20), hole}, o_polyGon), clip_outside);
  EXPECT_TRUE(c.results.empty());
  EXPECT_EQ(c.clipToBox(5, 5, 15, 15, {geomtest::square(0, 0, 10)}, o_polyGon), clip_cut);
  EXPECT_EQ(c.clipToBox(0, 0, 10, 10, {geomtest::square(10, 0, 5)}, o_polyGon), clip_outside);
  EXPECT_TRUE(c.results.empty());
  // The same polygon to the view's box.
  Tview view;
  view.box = {0, 0, 100, 100};
  view.centrex = 50;
  view.centrey = 50;
  view.setmp(1);
  EXPECT_EQ(c.clip(view, {geomtest::square(-50, -50, 100)}, o_polyGon), clip_cut);
  ASSERT_EQ(c.results.size(), 1u);
  EXPECT_NEAR(createLineman().area(c.results[0]), 2500, 1e-9);
}

}  // namespace
