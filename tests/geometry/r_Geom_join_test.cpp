// Overlap classes, identity, shared edges (the closing point included) and joining neighbours.
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/r_Geom.h"
#include "tests/geometry/geom_test_util.h"

namespace {

using geomtest::square;  // clockwise with y up, closed

// Each case expects one overlap class for ring a against ring b. In the "boxes meet, rings apart"
// case, the triangle's box (0..10) encloses square(6,1,2), but the whole square lies below the
// triangle's edge y = x. So the expected none shows the class follows the rings, not their boxes.
// An empty a also gives none.
TEST(TlineManJoin, OverlapClasses) {
  TlineMan lm;
  struct {
    const char* id;
    Txyvalues a, b;
    int32_t expect;
  } const cases[] = {
      {"inside", square(2, 2, 2), square(0, 0, 10), overlap_ainb},
      {"around", square(0, 0, 10), square(2, 2, 2), overlap_bina},
      {"corner", square(0, 0, 10), square(8, 8, 5), overlap_cut},
      {"disjoint", square(0, 0, 1), square(5, 5, 1), overlap_none},
      {"boxes meet, rings apart", Txyvalues{{0, 0}, {0, 10}, {10, 10}, {0, 0}}, square(6, 1, 2), overlap_none},
      {"point inside", Txyvalues{{5, 5}}, square(0, 0, 10), overlap_ainb},
      {"empty", Txyvalues{}, square(0, 0, 10), overlap_none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(lm.Overlap(c.a, c.b), c.expect);
  }
  // Ring a (1..9) lies inside the polygon's first ring but partly covers its second ring (7..11),
  // and the polygon form reports that as a cut.
  EXPECT_EQ(lm.Overlap(square(1, 1, 8), TpolyXyValues{square(0, 0, 10), square(7, 7, 4)}), overlap_cut);
  EXPECT_EQ(lm.Overlap(TpolyXyValues{square(1, 1, 2)}, TpolyXyValues{square(0, 0, 10)}), overlap_ainb);
}

// The same ring started at another vertex is identical, but one run the other way is not. A
// reversed open line is not identical either. Polygons match whatever the order of their rings,
// and no polygon matches an empty one.
TEST(TlineManJoin, Identity) {
  TlineMan lm;
  const Txyvalues ring = square(0, 0, 1);
  const Txyvalues shifted{{0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}};
  Txyvalues back = ring;
  std::reverse(back.begin(), back.end());
  EXPECT_TRUE(lm.identical(ring, shifted));
  EXPECT_FALSE(lm.identical(ring, back));
  EXPECT_FALSE(lm.identical(Txyvalues{{0, 0}, {1, 1}}, Txyvalues{{1, 1}, {0, 0}}));
  EXPECT_TRUE(lm.identical(TpolyXyValues{ring, square(5, 5, 1)}, TpolyXyValues{square(5, 5, 1), shifted}));
  EXPECT_FALSE(lm.identical(TpolyXyValues{ring}, TpolyXyValues{}));
}

TEST(TlineManJoin, AdjacentSquaresJoinIntoOneRing) {
  TlineMan lm;
  Txyvalues a = square(0, 0, 1);
  const Txyvalues b = square(1, 0, 1);
  TiList la, lb;
  // The shared edge is a[2]-a[3], (1,1) to (1,0), and b[0]-b[1], (1,0) to (1,1). It runs opposite
  // ways in the two rings, and la and lb receive each edge's first index.
  ASSERT_TRUE(lm.Adjacent(a, b, la, lb, true));
  EXPECT_EQ(la, TiList{2});
  EXPECT_EQ(lb, TiList{0});
  // The shared edge ends at b's closing point: matched through it as b's last point.
  const Txyvalues bFromCorner{{1, 1}, {2, 1}, {2, 0}, {1, 0}, {1, 1}};
  // Here the shared edge is b[3]-b[4]. It ends at the closing point, and it is still found and
  // reported from index 3.
  ASSERT_TRUE(lm.Adjacent(a, bFromCorner, la, lb, false));
  EXPECT_EQ(lb, TiList{3});
  EXPECT_FALSE(lm.Adjacent(a, square(5, 5, 1)));

  // a ends up starting at b's corner (1,1) and walking b round to (1,0), then continuing through
  // a's (0,0), (0,1) back to the start. The clockwise result has area 2.
  ASSERT_TRUE(lm.Join(a, b, true));
  EXPECT_EQ(a, (Txyvalues{{1, 1}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}}));
  EXPECT_DOUBLE_EQ(lm.area(a), 2);

  // Polygons: b is emptied on success, a gains the joined ring.
  TpolyXyValues pa{square(0, 0, 1)}, pb{square(1, 0, 1)};
  ASSERT_TRUE(lm.Join(pa, pb, true, false));
  EXPECT_DOUBLE_EQ(lm.area(pa), 2);
  ASSERT_EQ(pb.size(), 1u);
  EXPECT_TRUE(pb[0].empty());
  TpolyXyValues pc{square(0, 0, 1)}, pd{square(5, 5, 1)};
  // Disjoint polygons fail to join when the last flag is false. With true, pd's ring is added to
  // pc.
  EXPECT_FALSE(lm.Join(pc, pd, true, false));
  EXPECT_TRUE(lm.Join(pc, pd, true, true));  // kept as a separate ring
  EXPECT_EQ(pc.size(), 2u);
  Tpoints pla, plb;
  // plb expects the pair {1,0}, which matches b's second ring and the start index 0 found for the
  // shared edge in the single-ring case.
  EXPECT_TRUE(lm.Adjacent(TpolyXyValues{square(0, 0, 1)}, TpolyXyValues{square(9, 9, 1), square(1, 0, 1)}, pla, plb,
                          true));
  EXPECT_EQ(plb, (Tpoints{{1, 0}}));
  EXPECT_TRUE(lm.Adjacent(TpolyXyValues{square(0, 0, 1)}, TpolyXyValues{square(1, 0, 1)}));
}

TEST(TlineManJoin, SelfAdjacentAndSelfJoin) {
  TlineMan lm;
  // A square and its hole joined by a bridge (0,0)-(1,1) run out and back.
  Txyvalues bridged{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}, {1, 1},        {2, 1},
                    {2, 2}, {1, 2}, {1, 1.0000001}, {0, 0}};
  TiList links;
  // Edge 4-5, (0,0) to (1,1), and edge 9-10, (1,1.0000001) to (0,0), are the same bridge run back.
  // links holds their start indices.
  ASSERT_TRUE(lm.SelfAdjacent(bridged, links));
  EXPECT_EQ(links, (TiList{4, 9}));
  EXPECT_EQ(bridged[9], (xyrec{1, 1}));  // snapped in the caller's ring
  TpolyXyValues out;
  // Removing the bridge splits the ring into the outer square (area 16, clockwise) and the hole
  // (area -1).
  ASSERT_TRUE(lm.SelfJoin(bridged, out));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_DOUBLE_EQ(lm.area(out[0]), 16);
  EXPECT_DOUBLE_EQ(lm.area(out[1]), -1);  // the hole, anticlockwise
  TpolyXyValues none;
  // A polygon with no bridge returns false and leaves out untouched.
  EXPECT_FALSE(lm.SelfJoin(TpolyXyValues{square(0, 0, 1)}, none));
  EXPECT_TRUE(none.empty());
}

}  // namespace
