// The kernel's self-crossings, nesting, stitching, noding, manifolds, cutting and clipping against
// committed tables of Shapely (GEOS) results, made by tests/geometry/reference/make_shapely_clip_table.py
// and, for large extents far from the origin, make_far_table.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "geometry/r_Geom.h"
#include "tests/geometry/geom_test_util.h"

namespace {

using geomtest::Reader;
using geomtest::Table;

const Table& clipTable() {
  static const Table t(std::string(KESTROVA_SOURCE_DIR) + "/tests/geometry/reference/shapely_clip_table.txt");
  return t;
}

// Clips at large extents: a coast of many short edges closed by long ones, 7e7 wide, clipped and
// cut by a copy of itself turned a little or by a triangle at its long edges; and a square
// clipping a triangle 1e8 to 1e10 from the origin.
const Table& farTable() {
  static const Table t(std::string(KESTROVA_SOURCE_DIR) + "/tests/geometry/reference/far_table.txt");
  return t;
}

// Shapes clipped by their own copies moved in, out or both ways by a hair, as loops, polygons and
// boxes, each both ways round (make_near_copy_table.py).
const Table& nearCopyTable() {
  static const Table t(std::string(KESTROVA_SOURCE_DIR) + "/tests/geometry/reference/near_copy_table.txt");
  return t;
}

// Polygons whose rings run along each other for some of the way and leave each other elsewhere: a
// bay inside a band open by a channel, a strip along a polygon's outer ring and one of its holes,
// a hole grown by a hair, outlines grown with round joins clipped by their box or by their copies
// (make_coincident_table.py).
const Table& coincidentTable() {
  static const Table t(std::string(KESTROVA_SOURCE_DIR) + "/tests/geometry/reference/coincident_table.txt");
  return t;
}

// Calls check(reader, row) for every row of the kind, with the row's id as trace; returns how many.
template <typename Check>
int forEach(const std::string& kind, Check check, const Table& table = clipTable()) {
  int n = 0;
  for (const auto& row : table.rows) {
    if (row[0] != kind) continue;
    SCOPED_TRACE(kind + " " + row[1]);
    Reader r{row, 2};
    check(r);
    ++n;
  }
  return n;
}

void expectSameValues(std::vector<double> got, const std::vector<double>& want, double rel) {
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], rel * std::max(1.0, std::abs(want[i]))) << i;
}

// Every point of a has one of b within tol, and the other way round.
void expectSamePoints(const Txyvalues& a, const Txyvalues& b, double tol) {
  auto covered = [&](const Txyvalues& from, const Txyvalues& by) {
    for (const xyrec& p : from) {
      const bool near = std::any_of(by.begin(), by.end(), [&](const xyrec& q) {
        return std::abs(p.x - q.x) <= tol && std::abs(p.y - q.y) <= tol;
      });
      EXPECT_TRUE(near) << p.x << " " << p.y;
    }
  };
  covered(a, b);
  covered(b, a);
}

std::vector<double> pieceAreas(const TpolyPolyXYvalues& polys) {
  std::vector<double> a;
  for (const TpolyXyValues& p : polys) a.push_back(createLineman().area(p));
  return a;
}

double total(const TpolyPolyXYvalues& polys) {
  double t = 0;
  for (double a : pieceAreas(polys)) t += a;
  return t;
}

TEST(ClipReference, TableIsPresent) {
  ASSERT_GT(clipTable().rows.size(), 300u) << "run tests/geometry/reference/make_shapely_clip_table.py";
  ASSERT_GT(farTable().rows.size(), 20u) << "run tests/geometry/reference/make_far_table.py";
  ASSERT_GT(nearCopyTable().rows.size(), 60u) << "run tests/geometry/reference/make_near_copy_table.py";
  ASSERT_GT(coincidentTable().rows.size(), 300u) << "run tests/geometry/reference/make_coincident_table.py";
}

TEST(ClipReference, SelfCrossings) {
  TlineMan lm;
  const int n = forEach("selfx", [&](Reader& r) {
    const Txyvalues line = r.line();
    const bool simple = r.num() != 0;
    const Txyvalues crossings = r.line();
    EXPECT_EQ(lm.selfCuts(line), !simple);
    Tdlist u;
    EXPECT_EQ(lm.selfcuts(line, u), !crossings.empty());
    Txyvalues at;
    for (double c : u) {
      double x = 0, y = 0;
      lm.getCut(line, c, x, y);
      at.push_back({x, y});
    }
    expectSamePoints(at, crossings, 1e-9);
    TpolyIntersect pi;
    EXPECT_EQ(pi.selfCuts(line), !crossings.empty());
    expectSamePoints(pi.resultsXY, crossings, 1e-9);
  });
  EXPECT_GT(n, 30);
}

TEST(ClipReference, NestingAgreesWithPolygonize) {
  TlineMan lm;
  forEach("nest", [&](Reader& r) {
    TpolyXyValues rings = r.poly();
    const std::vector<double> faces = r.nums();
    const double parity = r.num();
    TpolyPolyXYvalues polys;
    TpolyXyValues copy = rings;
    lm.ParentPolys(copy, polys, true);
    expectSameValues(pieceAreas(polys), faces, 1e-9);
    for (const TpolyXyValues& p : polys)
      for (size_t k = 0; k < p.size(); ++k) EXPECT_EQ(lm.area(p[k]) > 0, k == 0);
    lm.CheckPolygon(rings);
    EXPECT_NEAR(lm.area(rings), parity, 1e-9 * parity);
    EXPECT_GT(lm.area(rings[0]), 0);
  });
}

TEST(ClipReference, StitchingAgreesWithLinemerge) {
  TlineMan lm;
  forEach("stitch", [&](Reader& r) {
    TpolyXyValues lines = r.poly();
    const std::vector<double> lengths = r.nums();
    lm.StitchLines(lines);
    std::vector<double> got;
    for (const Txyvalues& l : lines) got.push_back(lm.linelength(l));
    expectSameValues(got, lengths, 1e-9);
  });
}

TEST(ClipReference, NodingAgreesWithUnion) {
  TpolyIntersect pi;
  forEach("spag", [&](Reader& r) {
    TpolyXyValues lines = r.poly();
    const Txyvalues ends = r.line();
    const bool withinSnap = r.at < r.row.size() && r.row[r.at] == "snap";
    pi.spaghetti(lines, true);
    Txyvalues got;
    for (const Txyvalues& l : lines) {
      got.push_back(l.front());
      got.push_back(l.back());
    }
    if (withinSnap) {
      // Lines that miss by less than the snap of the segment test meet there for the kernel (a
      // touch within the snap: the end is put on the other line), GEOS keeps them apart. Every
      // GEOS node is still one of ours, moved at most as far as the snap moved a line.
      for (const xyrec& e : ends)
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const xyrec& q) {
          return std::abs(e.x - q.x) <= 1e-3 && std::abs(e.y - q.y) <= 1e-3;
        })) << e.x << " " << e.y;
    } else {
      expectSamePoints(got, ends, 1e-9);
    }
  });
}

TEST(ClipReference, ManifoldsAgreeWithPolygonize) {
  TlineMan lm;
  forEach("manifold", [&](Reader& r) {
    const double x1 = r.num(), y1 = r.num(), x2 = r.num(), y2 = r.num();
    const TpolyXyValues chains = r.poly();
    const std::vector<double> faces = r.nums();
    TpolyPolyXYvalues polys;
    lm.MakeManifold(x1, y1, x2, y2, chains, polys);
    expectSameValues(pieceAreas(polys), faces, 1e-9);
  });
}

TEST(ClipReference, CutAlongALineAgreesWithSplit) {
  TCutPoly cp;
  forEach("split", [&](Reader& r) {
    TpolyXyValues poly = r.poly();
    const Txyvalues line = r.line();
    const std::vector<double> pieces = r.nums();
    ASSERT_TRUE(cp.cut(poly, line));
    expectSameValues(pieceAreas(cp.results), pieces, 1e-9);
  });
}

// Our pieces for a clip answer: the object itself when surrounded.
TpolyPolyXYvalues clipped(int32_t code, const Tclipper& c, const TpolyXyValues& object) {
  if (code == clip_surround) return {object};
  if (code == clip_outside) return {};
  return c.results;
}

// The symmetric difference of the two sets of polygons, sampled on a jittered grid over box.
int mismatches(const TpolyPolyXYvalues& a, const TpolyPolyXYvalues& b, double x1, double y1, double x2, double y2) {
  TlineMan& lm = createLineman();
  auto in = [&](const TpolyPolyXYvalues& set, double x, double y) {
    return std::any_of(set.begin(), set.end(), [&](const TpolyXyValues& p) { return lm.inPolygon(x, y, p); });
  };
  int bad = 0;
  constexpr int kSteps = 40;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const double x = x1 + (x2 - x1) * (i + 0.5 + 0.3 * std::sin(7.1 * i + j)) / kSteps;
      const double y = y1 + (y2 - y1) * (j + 0.5 + 0.3 * std::cos(3.7 * j + i)) / kSteps;
      if (in(a, x, y) != in(b, x, y)) ++bad;
    }
  return bad;
}

void expectClip(int32_t code, const Tclipper& c, const TpolyXyValues& object, Reader& r) {
  const double area = r.num();
  const TpolyPolyXYvalues want = r.polys();
  const TpolyPolyXYvalues got = clipped(code, c, object);
  EXPECT_NEAR(total(got), area, 1e-9 * std::max(1.0, area)) << "code " << code;
  EXPECT_EQ(got.size(), want.size()) << "code " << code;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  createLineman().bounds(x1, y1, x2, y2, object);
  EXPECT_EQ(mismatches(got, want, x1, y1, x2, y2), 0);
}

TEST(ClipReference, ClipToBoxAgreesWithIntersection) {
  Tclipper c;
  for (const Table* table : {&clipTable(), &farTable()}) {
    const int n = forEach("clipbox", [&](Reader& r) {
      const double x1 = r.num(), y1 = r.num(), x2 = r.num(), y2 = r.num();
      const TpolyXyValues object = r.poly();
      expectClip(c.clipToBox(x1, y1, x2, y2, object, o_polyGon), c, object, r);
    }, *table);
    EXPECT_GT(n, table == &clipTable() ? 60 : 4);
  }
}

TEST(ClipReference, ClipToLoopAgreesWithIntersection) {
  Tclipper c;
  for (const Table* table : {&clipTable(), &farTable()})
    forEach("cliploop", [&](Reader& r) {
      const Txyvalues loop = r.line();
      const TpolyXyValues object = r.poly();
      expectClip(c.clipToLoop(loop, object, o_polyGon), c, object, r);
    }, *table);
}

TEST(ClipReference, ClipToPolygonAgreesWithIntersection) {
  Tclipper c;
  for (const Table* table : {&clipTable(), &farTable()})
    forEach("clippoly", [&](Reader& r) {
      const TpolyXyValues region = r.poly();
      const TpolyXyValues object = r.poly();
      expectClip(c.clipToPolygon(region, object, o_polyGon), c, object, r);
    }, *table);
}

TEST(ClipReference, CutPolygonAgreesWithSplit) {
  Tclipper c;
  for (const Table* table : {&clipTable(), &farTable()})
    forEach("cutpoly", [&](Reader& r) {
      const TpolyXyValues poly = r.poly();
      const Txyvalues cutter = r.line();
      const std::vector<double> pieces = r.nums();
      const int32_t code = c.cutPolygon(poly, cutter);
      if (code == clip_cut) {
        expectSameValues(pieceAreas(c.results), pieces, 1e-9);
      } else {
        EXPECT_EQ(pieces.size(), 1u) << "code " << code;
      }
    }, *table);
}

// The random differential set: every object clipped to its group's box, loop and polygon with
// holes, every cutter cutting the polygon (or its outer ring alone); total area to 1e-9 and the
// number of pieces agree with GEOS.
struct Regions {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Txyvalues loop;
  TpolyXyValues poly;
};

std::map<std::string, Regions> regions() {
  std::map<std::string, Regions> all;
  forEach("dregion", [&](Reader& r) {
    Regions& g = all[r.row[1]];
    g.x1 = r.num();
    g.y1 = r.num();
    g.x2 = r.num();
    g.y2 = r.num();
    g.loop = r.line();
    g.poly = r.poly();
  });
  return all;
}

// Outer ring less holes, whichever way they run (a surrounded object comes back as it was given).
double unsignedTotal(const TpolyPolyXYvalues& polys) {
  double t = 0;
  for (const TpolyXyValues& p : polys)
    for (size_t k = 0; k < p.size(); ++k) t += (k == 0 ? 1 : -1) * std::abs(createLineman().area(p[k]));
  return t;
}

TEST(ClipReference, RandomClipsAgreeWithIntersection) {
  const std::map<std::string, Regions> groups = regions();
  Tclipper c;
  const int n = forEach("dclip", [&](Reader& r) {
    const Regions& g = groups.at(r.row[1]);
    SCOPED_TRACE(r.row[2]);
    r.at = 3;
    const TpolyXyValues object = r.poly();
    auto expect = [&](const char* region, int32_t code) {
      SCOPED_TRACE(region);
      const double area = r.num();
      const auto count = static_cast<size_t>(r.num());
      const TpolyPolyXYvalues got = clipped(code, c, object);
      EXPECT_NEAR(unsignedTotal(got), area, 1e-9 * std::max(1.0, area)) << "code " << code;
      EXPECT_EQ(got.size(), count) << "code " << code;
    };
    expect("box", c.clipToBox(g.x1, g.y1, g.x2, g.y2, object, o_polyGon));
    expect("loop", c.clipToLoop(g.loop, object, o_polyGon));
    expect("polygon", c.clipToPolygon(g.poly, object, o_polyGon));
  });
  EXPECT_GT(n, 1000);
}

TEST(ClipReference, RandomCutsAgreeWithSplit) {
  const std::map<std::string, Regions> groups = regions();
  Tclipper c;
  const int n = forEach("dcut", [&](Reader& r) {
    const Regions& g = groups.at(r.row[1]);
    SCOPED_TRACE(r.row[2]);
    r.at = 3;
    const bool whole = r.row[r.at++] == "poly";
    const Txyvalues cutter = r.line();
    const std::vector<double> pieces = r.nums();
    const TpolyXyValues poly = whole ? g.poly : TpolyXyValues{g.poly[0]};
    const int32_t code = c.cutPolygon(poly, cutter);
    if (code == clip_cut || code == clip_surround) {
      expectSameValues(pieceAreas(c.results), pieces, 1e-9);
    } else {
      EXPECT_EQ(pieces.size(), 1u) << "code " << code;
    }
  });
  EXPECT_GT(n, 1000);
}

TEST(ClipReference, CutLineAgreesWithSplit) {
  Tclipper c;
  forEach("cutline", [&](Reader& r) {
    const Txyvalues line = r.line();
    const Txyvalues cutter = r.line();
    const std::vector<double> lengths = r.nums();
    const int32_t code = c.cutLine(line, cutter);
    if (code != clip_cut) {
      EXPECT_EQ(lengths.size(), 1u) << "code " << code;
      return;
    }
    std::vector<double> got;
    for (const TpolyXyValues& p : c.results) got.push_back(createLineman().linelength(p[0]));
    expectSameValues(got, lengths, 1e-9);
  });
}

// A ring lying within the tolerance of the object's own outer ring all the way round, without
// crossing it, shares its edges once the two are noded together: the answer is within twice the
// tolerance of every edge of either of GEOS's, and never nothing (the square clipped by itself
// moved in by 1e-9 answered clip_outside). The loop, the polygon and the box clippers answer alike.
TEST(ClipReference, ShapesClippedByTheirOwnNearCopiesKeepWhatGeosKeeps) {
  TlineMan& lm = createLineman();
  const double eq = createTrig().equality;
  auto edges = [&](const TpolyXyValues& p) {
    double l = 0;
    for (const Txyvalues& ring : p) l += lm.linelength(ring);
    return l;
  };
  auto check = [&](int32_t code, const Tclipper& c, const TpolyXyValues& object, double regionEdges, double want) {
    ASSERT_TRUE(code == clip_inside || code == clip_cut || code == clip_surround) << "code " << code;
    const double got = code == clip_surround ? lm.area(object) : total(c.results);
    EXPECT_NEAR(got, want, 2 * eq * (edges(object) + regionEdges) + 1e-9 * want) << "code " << code;
  };
  Tclipper c;
  int n = forEach("nearloop", [&](Reader& r) {
    const Txyvalues loop = r.line();
    const TpolyXyValues object = r.poly();
    check(c.clipToLoop(loop, object, o_polyGon), c, object, lm.linelength(loop), r.num());
  }, nearCopyTable());
  n += forEach("nearpoly", [&](Reader& r) {
    const TpolyXyValues region = r.poly();
    const TpolyXyValues object = r.poly();
    check(c.clipToPolygon(region, object, o_polyGon), c, object, edges(region), r.num());
  }, nearCopyTable());
  n += forEach("nearbox", [&](Reader& r) {
    const double x1 = r.num(), y1 = r.num(), x2 = r.num(), y2 = r.num();
    const TpolyXyValues object = r.poly();
    check(c.clipToBox(x1, y1, x2, y2, object, o_polyGon), c, object, 2 * (x2 - x1 + y2 - y1), r.num());
  }, nearCopyTable());
  EXPECT_EQ(n, static_cast<int>(nearCopyTable().rows.size()));
}

// Rings along each other are decided piece by piece: a ring that follows the other's outline at its
// vertices but leaves it between them (across a channel's mouth) is not taken as that ring, a
// region along the outer ring and a hole keeps what lies between, and rings a little over the
// tolerance apart keep the sliver between them. The answer is GEOS's within the tolerance about
// every edge, and empty exactly where GEOS's is wherever the rings that part lie further apart
// than the tolerance. No piece is narrower than the tolerance all along. The loop, polygon and box
// clippers answer alike.
TEST(ClipReference, RingsAlongEachOtherAreDecidedPieceByPiece) {
  TlineMan& lm = createLineman();
  const double eq = createTrig().equality;
  auto edges = [&](const TpolyXyValues& p) {
    double l = 0;
    for (const Txyvalues& ring : p) l += lm.linelength(ring);
    return l;
  };
  auto check = [&](int32_t code, const Tclipper& c, const TpolyXyValues& object, double regionEdges, Reader& r) {
    const double want = r.num();
    const bool apart = r.num() != 0;
    ASSERT_TRUE(code == clip_inside || code == clip_cut || code == clip_surround || code == clip_outside)
        << "code " << code;
    const double got = code == clip_surround ? lm.area(object) : code == clip_outside ? 0 : total(c.results);
    EXPECT_NEAR(got, want, eq * (edges(object) + regionEdges) + 1e-9 * want) << "code " << code;
    if (apart) {
      EXPECT_EQ(got > 0, want > 0) << "code " << code << " area " << got;
    }
    // No piece is a crumb within the tolerance across, pinched off where the rings were noded.
    if (code == clip_cut || code == clip_inside)
      for (const TpolyXyValues& piece : c.results) {
        double x1 = piece[0][0].x, x2 = x1, y1 = piece[0][0].y, y2 = y1;
        for (const xyrec& p : piece[0]) {
          x1 = std::min(x1, p.x), x2 = std::max(x2, p.x);
          y1 = std::min(y1, p.y), y2 = std::max(y2, p.y);
        }
        EXPECT_TRUE(x2 - x1 > eq || y2 - y1 > eq) << "a crumb at " << x1 << " " << y1;
        // Nor a needle, far narrower than the tolerance all along (the slivers the rows keep are
        // about as wide as it), left between an edge and the other's vertices it passes within
        // the tolerance of.
        EXPECT_GT(std::abs(lm.area(piece[0])), 1e-3 * eq * lm.linelength(piece[0]) / 2)
            << "a needle at " << x1 << " " << y1;
      }
  };
  Tclipper c;
  int n = forEach("coinloop", [&](Reader& r) {
    const Txyvalues loop = r.line();
    const TpolyXyValues object = r.poly();
    check(c.clipToLoop(loop, object, o_polyGon), c, object, lm.linelength(loop), r);
  }, coincidentTable());
  n += forEach("coinpoly", [&](Reader& r) {
    const TpolyXyValues region = r.poly();
    const TpolyXyValues object = r.poly();
    check(c.clipToPolygon(region, object, o_polyGon), c, object, edges(region), r);
  }, coincidentTable());
  n += forEach("coinbox", [&](Reader& r) {
    const double x1 = r.num(), y1 = r.num(), x2 = r.num(), y2 = r.num();
    const TpolyXyValues object = r.poly();
    check(c.clipToBox(x1, y1, x2, y2, object, o_polyGon), c, object, 2 * (x2 - x1 + y2 - y1), r);
  }, coincidentTable());
  EXPECT_EQ(n, static_cast<int>(coincidentTable().rows.size()));
}

}  // namespace
