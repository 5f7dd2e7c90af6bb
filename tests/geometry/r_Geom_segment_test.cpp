// TlinesIntersect: meetings within the snap (crossings, touches at ends, the same segment either
// way), tee junctions, distances and directions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geometry/r_Geom.h"

namespace {

// A runs from (x1,y1) to (x2,y2), and B from (x3,y3) to (x4,y4).
struct Seg {
  double x1, y1, x2, y2, x3, y3, x4, y4;
};

void set(TlinesIntersect& li, const Seg& s) {
  li.setA(s.x1, s.y1, s.x2, s.y2);
  li.setB(s.x3, s.y3, s.x4, s.y4);
}

TEST(TlinesIntersect, MeetingsAndFlags) {
  struct {
    const char* id;
    Seg s;
    bool meets;
    double ua, ub, x0, y0;
    // ua and ub are fractions along A and B, and (x0,y0) is the meeting point; these are checked
    // only for meetings.
    bool endtoend, congruent, overlaps, sameLine;
  } const cases[] = {
      {"cross", {0, 0, 10, 0, 5, -5, 5, 5}, true, 0.5, 0.5, 5, 0, false, false, false, false},
      {"B starts on A", {0, 0, 10, 0, 5, 0, 5, 5}, true, 0.5, 0, 5, 0, true, false, false, false},
      {"touch within snap", {0, 0, 10, 0, 10.00005, -1, 10.00005, 1}, true, 1, 0.5, 10, 0, true, false, false, false},
      {"beyond the snap", {0, 0, 10, 0, 10.001, -1, 10.001, 1}, false, 0, 0, 0, 0, false, false, false, false},
      {"end of B within snap", {5, -5, 5, 5, 0, 0, 4.99995, 0}, true, 0.5, 1, 5, 0, true, false, false, false},
      {"same segment", {0, 0, 10, 0, 0, 0, 10, 0}, true, 0, 1, 0, 0, true, true, true, true},
      {"reversed", {0, 0, 10, 0, 10, 0, 0, 0}, true, 1, 0, 0, 0, true, false, true, true},
      {"B inside A", {0, 0, 10, 0, 2, 0, 4, 0}, false, 0, 0, 0, 0, false, false, true, true},
      {"partial overlap", {0, 0, 10, 0, 5, 0, 15, 0}, false, 0, 0, 0, 0, false, false, false, true},
      {"collinear apart", {0, 0, 10, 0, 20, 0, 30, 0}, false, 0, 0, 0, 0, false, false, false, true},
      {"parallel", {0, 0, 10, 0, 0, 1, 10, 1}, false, 0, 0, 0, 0, false, false, false, false},
      {"B a point on A", {0, 0, 10, 0, 5, 0, 5, 0}, false, 0, 0, 0, 0, false, false, true, true},
      {"A a point", {5, 0, 5, 0, 0, 0, 10, 0}, false, 0, 0, 0, 0, false, false, false, true},
      {"NaN", {0, 0, NAN, 0, 5, -5, 5, 5}, false, 0, 0, 0, 0, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TlinesIntersect li;
    set(li, c.s);
    EXPECT_EQ(li.intersects(), c.meets);
    EXPECT_EQ(li.endtoend(), c.endtoend);
    EXPECT_EQ(li.congruent(), c.congruent);
    EXPECT_EQ(li.overlaps(), c.overlaps);
    EXPECT_EQ(li.inSameLine(), c.sameLine);
    // After a miss the parameters and the point are not compared.
    if (!c.meets) continue;
    EXPECT_NEAR(li.U1(), c.ua, 1e-12);
    EXPECT_NEAR(li.U2(), c.ub, 1e-12);
    EXPECT_NEAR(li.x0(), c.x0, 1e-12);
    EXPECT_NEAR(li.y0(), c.y0, 1e-12);
  }
}

TEST(TlinesIntersect, SnappedEndsAreExactAndFlagged) {
  TlinesIntersect li;
  set(li, {0, 0, 10, 0, 10.00005, -1, 10.00005, 1});
  ASSERT_TRUE(li.intersects());
  // Snapped values are exact, hence EXPECT_EQ. end2 marks A's second end, and end4 B's second end.
  EXPECT_EQ(li.U1(), 1.0);
  EXPECT_TRUE(li.end2);
  EXPECT_EQ(li.x0(), 10.0);
  set(li, {5, -5, 5, 5, 0, 0, 4.99995, 0});
  ASSERT_TRUE(li.intersects());
  EXPECT_EQ(li.U2(), 1.0);
  EXPECT_TRUE(li.end4);
  EXPECT_FALSE(li.end3);
}

// An end of A just inside or just beyond the snap of B's line, both ends on one side, at small and
// map-sized coordinates and with B slanted: inside, a touch at that end; beyond, no meeting, with
// the feet along B left in U1 and U2 as the distances gave them.
TEST(TlinesIntersect, EndsNearTheSnapOfTheLine) {
  TlinesIntersect li;
  for (const double shift : {0.0, 1e3, 1e6}) {
    for (const bool slanted : {false, true}) {
      // B along (1, 0) or (0.6, 0.8) from (shift, shift); A leaves B's line at its middle along
      // the normal, from distance d to distance 1.
      const double bx = slanted ? 0.6 : 1, by = slanted ? 0.8 : 0, nx = -by, ny = bx;
      for (const double d : {0.99e-4, 1.01e-4}) {
        SCOPED_TRACE(std::to_string(shift) + (slanted ? " slanted " : " level ") + std::to_string(d));
        // A starts from B's midpoint, so U2 stays 0.5 whether A touches or not.
        const double mx = shift + 5 * bx, my = shift + 5 * by;
        set(li, {mx + d * nx, my + d * ny, mx + nx, my + ny, shift, shift, shift + 10 * bx, shift + 10 * by});
        const bool touches = d < 1e-4;
        EXPECT_EQ(li.intersects(), touches);
        EXPECT_NEAR(li.U2(), 0.5, 1e-9);
        if (touches) {
          EXPECT_EQ(li.U1(), 0.0);
          EXPECT_TRUE(li.end1);
        } else {
          EXPECT_NEAR(li.U1(), 0.5, 1e-9);
        }
      }
    }
  }
}

TEST(TlinesIntersect, OverlapExtents) {
  TlinesIntersect li;
  double a = 0, b = 0, c = 0, d = 0;
  set(li, {0, 0, 10, 0, 2, 0, 4, 0});
  li.intersects();
  // For B inside A, a and b are B's ends along A, 0.2 and 0.4. c and d are A's ends along B: (0 -
  // 2)/2 = -1 and (10 - 2)/2 = 4.
  li.getOverlap(a, b, c, d);
  EXPECT_DOUBLE_EQ(a, 0.2);
  EXPECT_DOUBLE_EQ(b, 0.4);
  EXPECT_DOUBLE_EQ(c, -1);
  EXPECT_DOUBLE_EQ(d, 4);
  set(li, {0, 0, 10, 0, 10, 0, 0, 0});
  li.intersects();
  li.getOverlap(a, b, c, d);
  EXPECT_EQ((std::vector<double>{a, b, c, d}), (std::vector<double>{0, 1, 1, 0}));
}

TEST(TlinesIntersect, TeeJunction) {
  TlinesIntersect li;
  set(li, {0, 0, 10, 0, 5, 0, 5, 5});
  // An end of one segment on the interior of the other makes a tee, in either order.
  EXPECT_TRUE(li.TeeJunction());
  set(li, {5, 0, 5, 5, 0, 0, 10, 0});
  EXPECT_TRUE(li.TeeJunction());
  set(li, {0, 0, 10, 0, 5, 0.001, 5, 5});
  // At 0.001, ten times the snap, B's end is off A, so there is no tee.
  EXPECT_FALSE(li.TeeJunction());
}

TEST(TlinesIntersect, Distance) {
  struct {
    const char* id;
    Seg s;
    double d, xa, ya, xb, yb;
  } const cases[] = {
      {"foot on A", {0, 0, 10, 0, 3, 2, 7, 5}, 2, 3, 0, 3, 2},
      {"ends only", {0, 0, 1, 0, 3, 1, 4, 1}, std::sqrt(5.0), 1, 0, 3, 1},
      {"crossing", {0, 0, 10, 10, 0, 10, 10, 0}, 0, 5, 5, 5, 5},
      {"touch", {0, 0, 10, 0, 5, 0, 5, 5}, 0, 5, 0, 5, 0},
      {"points", {0, 0, 0, 0, 3, 4, 3, 4}, 5, 0, 0, 3, 4},
      {"point and segment", {5, 3, 5, 3, 0, 0, 10, 0}, 3, 5, 3, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TlinesIntersect li;
    set(li, c.s);
    EXPECT_NEAR(li.Distance(), c.d, 1e-12);
    EXPECT_NEAR(li.closestXa, c.xa, 1e-12);
    EXPECT_NEAR(li.closestYa, c.ya, 1e-12);
    EXPECT_NEAR(li.closestXb, c.xb, 1e-12);
    EXPECT_NEAR(li.closestYb, c.yb, 1e-12);
  }
}

TEST(TlinesIntersect, AnglesAreBearingsCachedUntilMoved) {
  TlinesIntersect li;
  // Angles are bearings from +y, clockwise positive: (0,5) gives 0, (5,0) gives pi/2, (-5,0) gives
  // -pi/2 and (0,-5) gives pi.
  li.setA(0, 0, 0, 5);
  EXPECT_EQ(li.angle1(), 0);
  // Moving an end with setx2/sety2 changes the angle that is returned.
  li.setx2(5);
  li.sety2(0);
  EXPECT_DOUBLE_EQ(li.angle1(), M_PI / 2);
  li.setx2(-5);
  EXPECT_DOUBLE_EQ(li.angle1(), -M_PI / 2);
  li.setA(0, 0, 0, -5);
  EXPECT_DOUBLE_EQ(li.angle1(), M_PI);
  // A zero-length B gives pi/2.
  li.setB(0, 0, 0, 0);
  EXPECT_DOUBLE_EQ(li.angle2(), M_PI / 2);
}

}  // namespace
