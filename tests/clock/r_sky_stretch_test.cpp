// Tstretch: the target's edge adjustment, when large targets are cut and into how many pieces,
// degenerate sources, an exact copy onto the same triangle, translucent copies, targets reaching
// far past the canvas, and targets at the projection's far sentinels; random triangles near and
// far against a reference that maps every target pixel back into the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ios>
#include <random>
#include <string>

#include "clock/r_sky.h"
#include "tests/support/bitmaps.h"

namespace {
using namespace platform;

// A source whose every pixel differs from its neighbours.
void pattern(TBitmap& bm, int w, int h) {
  testenv::make(bm, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bm.Canvas().SetPixels(x, y, RGB(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x * y)));
}

TEST(Tstretch, TargetMovesUpAndLeftOnePixelAtItsTopAndLeftEdges) {
  TBitmap src, dst;
  pattern(src, 120, 80);
  testenv::make(dst, 200, 200);
  Tstretch s;
  s.tri(src.Canvas(), dst.Canvas(), 10, 10, 110, 10, 10, 60, 10, 10, 110, 10, 10, 60);
  EXPECT_EQ(s.xi, 0) << "a direct copy leaves its offset at 0";
  s.percent = 50;
  s.tri(src.Canvas(), dst.Canvas(), 10, 10, 110, 10, 10, 60, 10, 10, 110, 10, 10, 60);
  EXPECT_EQ(s.xi, 9);
  EXPECT_EQ(s.yi, 9);
  EXPECT_EQ(s.wi, 101);
  EXPECT_EQ(s.hi, 51);
}

TEST(Tstretch, LargeTargetsAreCutIntoPiecesUnderThreeHundredPixels) {
  TBitmap src, dst;
  pattern(src, 100, 100);
  testenv::make(dst, 1400, 1400);
  const struct {
    int span, steps;
    int64_t copies;
  } cases[] = {{600, 0, 9}, {499, 0, 1}, {500, 0, 4}, {600, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.span);
    Tstretch s;
    s.steps = c.steps;
    s.tri(src.Canvas(), dst.Canvas(), 0, 0, 99, 0, 0, 99, 100, 100, 100 + c.span, 100, 100, 300);
    EXPECT_EQ(s.copies, c.copies);
  }
}

TEST(Tstretch, SourceWithoutAreaDrawsNothing) {
  TBitmap src, dst;
  pattern(src, 100, 100);
  testenv::make(dst, 100, 100);
  Tstretch s;
  s.tri(src.Canvas(), dst.Canvas(), 5, 20, 50, 20, 90, 20, 5, 5, 90, 5, 5, 90);
  for (int y = 0; y < 100; y += 3)
    for (int x = 0; x < 100; x += 3) ASSERT_EQ(testenv::at(dst, x, y), 0xFFFFFFu) << x << "," << y;
}

TEST(Tstretch, SameTriangleCopiesThePixelsWithinTheEdgeAdjustment) {
  TBitmap src, dst;
  pattern(src, 120, 120);
  testenv::make(dst, 120, 120);
  Tstretch s;
  s.tri(src.Canvas(), dst.Canvas(), 10, 10, 110, 20, 30, 100, 10, 10, 110, 20, 30, 100);
  int inside = 0, same = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      // Well inside the triangle: at least two pixels from every edge.
      auto side = [&](double ax, double ay, double bx, double by) {
        return ((bx - ax) * (y + 0.5 - ay) - (by - ay) * (x + 0.5 - ax)) / std::hypot(bx - ax, by - ay);
      };
      if (side(10, 10, 110, 20) < 2 || side(110, 20, 30, 100) < 2 || side(30, 100, 10, 10) < 2) continue;
      ++inside;
      // The top and left vertices moved out one pixel: the copy may run one pixel off.
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = testenv::at(dst, x, y) == testenv::at(src, x + dx, y + dy);
      same += near;
    }
  EXPECT_GT(inside, 2000);
  EXPECT_EQ(same, inside);
  EXPECT_EQ(testenv::at(dst, 100, 100), 0xFFFFFFu) << "outside the triangle";
}

TEST(Tstretch, TranslucentCopyBlendsAtItsPercent) {
  TBitmap src, dst;
  testenv::make(src, 50, 50);
  src.Canvas().Brush.Color = 0x000000;
  src.Canvas().FillRect({0, 0, 50, 50});
  testenv::make(dst, 50, 50);
  Tstretch s;
  s.percent = 40;
  s.tri(src.Canvas(), dst.Canvas(), 0, 0, 49, 0, 0, 49, 0, 0, 49, 0, 0, 49);
  const TColor c = testenv::at(dst, 10, 10);
  EXPECT_NEAR(int(c & 0xFF), 153, 2) << std::hex << c;  // white at 60 %
  EXPECT_EQ(testenv::at(dst, 45, 45), 0xFFFFFFu);
}

// A target triangle reaching far past the canvas on every side but covering it whole paints
// every pixel of it, each from the source pixel the affine map takes there, with only the pieces
// near the canvas copied.
TEST(Tstretch, TargetsReachingFarPastTheCanvasAreCutAndCoverIt) {
  const struct {
    const char* id;
    int source;     // the source square's side
    int corner, k;  // target = corner + k × source, on both axes
    bool cut;
    int64_t maxCopies;
  } cases[] = {{"three times the canvas, in one piece", 100, -40, 3, false, 1},
               {"nine times, cut into 4 x 4", 100, -300, 9, true, 8},
               {"eight hundred times, cut into 267 x 267", 1000, -20000, 80, true, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TBitmap src, dst;
    pattern(src, c.source, c.source);
    testenv::make(dst, 100, 100);
    Tstretch s;
    const int far = c.corner + c.k * c.source;
    s.tri(src.Canvas(), dst.Canvas(), 0, 0, c.source, 0, 0, c.source, c.corner, c.corner, far, c.corner, c.corner, far);
    EXPECT_EQ(s.steps > 1, c.cut);
    EXPECT_GE(s.copies, 1);
    EXPECT_LE(s.copies, c.maxCopies);
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        // Inside the triangle: the hypotenuse lies beyond the canvas's far corner in every case.
        const double u = (x + 0.5 - c.corner) / c.k, v = (y + 0.5 - c.corner) / c.k;
        ASSERT_LT(u + v, c.source);
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
          for (int dx = -1; dx <= 1 && !near; ++dx)
            near = testenv::at(dst, x, y) == testenv::at(src, std::clamp(int(u) + dx, 0, c.source - 1),
                                                           std::clamp(int(v) + dy, 0, c.source - 1));
        wrong += !near;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Tstretch, TargetsFarOutsideAreSkippedWithoutCutting) {
  TBitmap src, dst;
  pattern(src, 100, 100);
  testenv::make(dst, 300, 300);
  Tstretch s;
  s.triD(src.Canvas(), dst.Canvas(), 0, 0, 99, 0, 0, 99, 10, 10, 2147483647.0, -2147483647.0, 10, 200);
  EXPECT_EQ(s.copies, 0);
  EXPECT_EQ(s.steps, 0);
  s.tri(src.Canvas(), dst.Canvas(), 0, 0, 99, 0, 0, 99, -700, 10, -650, 10, -700, 60);
  EXPECT_EQ(s.copies, 0) << "more than the target's width left of it";
  s.tri(src.Canvas(), dst.Canvas(), 0, 0, 99, 0, 0, 99, -200, 10, 50, 10, -200, 60);
  EXPECT_EQ(s.copies, 1) << "partly in the target";
}

// The reference: the affine map taking target triangle t onto source triangle s, applied to every
// target pixel whose centre lies at least one pixel inside each edge. Such a pixel must show one
// of the source pixels under its own square (the copy's corners are whole pixels, so its map may
// stray up to half a pixel from the exact one). Pixels nearer the edges are the clip's, which may
// reach out a pixel and a half (the edge adjustment and the bands where pieces meet); beyond
// that nothing is painted.
struct TwarpCheck {
  int inside = 0, wrong = 0, unpainted = 0, spilled = 0;
  std::string first;  // the first wrong pixel, for the failure text
};

TwarpCheck checkWarp(TBitmap const& src, TBitmap const& dst, const double s[6], const double t[6], TColor background) {
  TwarpCheck r;
  const int S = src.Width(), H = src.Height();
  const double det = (t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]);
  const double edge[3] = {std::hypot(t[2] - t[0], t[3] - t[1]), std::hypot(t[4] - t[2], t[5] - t[3]),
                          std::hypot(t[0] - t[4], t[1] - t[5])};
  // Barycentric weights of the target point (x, y): b1 of t2, b2 of t3.
  auto bary = [&](double x, double y, double& b1, double& b2) {
    b1 = ((x - t[0]) * (t[5] - t[1]) - (y - t[1]) * (t[4] - t[0])) / det;
    b2 = ((y - t[1]) * (t[2] - t[0]) - (x - t[0]) * (t[3] - t[1])) / det;
  };
  for (int y = 0; y < dst.Height(); ++y)
    for (int x = 0; x < dst.Width(); ++x) {
      double b1, b2;
      bary(x + 0.5, y + 0.5, b1, b2);
      // Distances to the edges t1t2, t2t3, t3t1, in target pixels, negative outside.
      const double area = std::abs(det);
      const double nearest = std::min({b2 * area / edge[0], (1 - b1 - b2) * area / edge[1], b1 * area / edge[2]});
      if (nearest <= -2.5) r.spilled += testenv::at(dst, x, y) != background;
      if (nearest < 1) continue;
      ++r.inside;
      double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
      for (double cx : {0.0, 1.0})
        for (double cy : {0.0, 1.0}) {
          bary(x + cx, y + cy, b1, b2);
          const double u = s[0] + b1 * (s[2] - s[0]) + b2 * (s[4] - s[0]),
                       v = s[1] + b1 * (s[3] - s[1]) + b2 * (s[5] - s[1]);
          u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
        }
      const TColor got = testenv::at(dst, x, y);
      r.unpainted += got == background;
      bool ok = false;
      for (int sy = std::clamp(int(std::floor(v0)), 0, H - 1); sy <= std::clamp(int(std::floor(v1)), 0, H - 1) && !ok; ++sy)
        for (int sx = std::clamp(int(std::floor(u0)), 0, S - 1); sx <= std::clamp(int(std::floor(u1)), 0, S - 1) && !ok; ++sx)
          ok = got == testenv::at(src, sx, sy);
      if (!ok && r.wrong++ == 0)
        r.first = "(" + std::to_string(x) + "," + std::to_string(y) + ") source (" + std::to_string(u0) + "," +
                  std::to_string(v0) + ")";
    }
  return r;
}

// Random triangles, one corner near the canvas and two anywhere within a span: small ones that
// shrink or enlarge the source, and ones whose source pixels each cover thousands of canvas pixels.
TEST(Tstretch, RandomTrianglesNearAndFarMatchTheAffineMapPixelByPixel) {
  const int S = 100, N = 100;
  const TColor background = RGB(1, 2, 3);
  std::mt19937 rng(78);
  for (int span : {150, 300, 5000, 200000, 4000000}) {
    std::uniform_int_distribution<int> far(-span, span), near(-50, 150);
    int bad = 0, tried = 0;
    for (int trial = 0; trial < 60; ++trial) {
      const int ti[6] = {near(rng), near(rng), far(rng), far(rng), far(rng), far(rng)};
      const double t[6] = {double(ti[0]), double(ti[1]), double(ti[2]), double(ti[3]), double(ti[4]), double(ti[5])};
      const double s[6] = {0, 0, double(S), 0, 0, double(S)};
      if (std::abs((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) < 1e3) continue;
      TBitmap src, dst;
      pattern(src, S, S);
      testenv::make(dst, N, N);
      dst.Canvas().Brush.Color = background;
      dst.Canvas().FillRect(Rect(0, 0, N, N));
      Tstretch st;
      st.tri(src.Canvas(), dst.Canvas(), 0, 0, S, 0, 0, S, ti[0], ti[1], ti[2], ti[3], ti[4], ti[5]);
      ++tried;
      const TwarpCheck c = checkWarp(src, dst, s, t, background);
      if (c.wrong == 0 && c.spilled == 0) continue;
      ++bad;
      ADD_FAILURE() << "span " << span << " target (" << ti[0] << "," << ti[1] << ") (" << ti[2] << "," << ti[3]
                    << ") (" << ti[4] << "," << ti[5] << "): " << c.wrong << " of " << c.inside << " wrong, "
                    << c.unpainted << " unpainted, " << c.spilled << " painted outside; first " << c.first;
    }
    EXPECT_EQ(bad, 0) << "span " << span << ": of " << tried;
  }
}

// One right triangle covering the whole canvas, its source enlarged k times, from three times
// (one piece) to three thousand (a source pixel covering the canvas many times over).
TEST(Tstretch, ACoveringTriangleEnlargedManyTimesPaintsEveryPixelFromItsSourcePoint) {
  for (int k : {3, 9, 30, 100, 300, 1000, 3000, 100000}) {
    SCOPED_TRACE(::testing::Message() << "enlarged " << k << " times");
    TBitmap src, dst;
    pattern(src, 100, 100);
    testenv::make(dst, 100, 100);
    dst.Canvas().Brush.Color = RGB(1, 2, 3);
    dst.Canvas().FillRect(Rect(0, 0, 100, 100));
    Tstretch st;
    const int far = -40 + 100 * k;
    st.tri(src.Canvas(), dst.Canvas(), 0, 0, 100, 0, 0, 100, -40, -40, far, -40, -40, far);
    int unpainted = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) unpainted += dst.Canvas().Pixels(x, y) == RGB(1, 2, 3);
    EXPECT_EQ(unpainted, 0);
    const double s[6] = {0, 0, 100, 0, 0, 100}, t[6] = {-40, -40, double(far), -40, -40, double(far)};
    const TwarpCheck c = checkWarp(src, dst, s, t, RGB(1, 2, 3));
    EXPECT_EQ(c.wrong, 0) << c.first;
    EXPECT_EQ(c.spilled, 0);
  }
}

}  // namespace

namespace {
// A source sliver under a pixel wide, which rounding would flatten to a line, copied onto a large
// target (near a pole of the night image): the target is painted from the sliver's pixels.
TEST(Tstretch, ASourceSliverThatRoundingFlattensStillPaintsItsTarget) {
  const struct {
    double s[6], t[6];
  } cases[] = {{{20.4, 31.1, 30.4, 27.7, 19.7, 30.6}, {95, 60, 5, 70, 95, 40}},
               {{41.1, 25.7, 28.4, 27.7, 41.4, 26.4}, {20, 80, 95, 10, 28, 95}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "source (" << c.s[0] << "," << c.s[1] << ") (" << c.s[2] << "," << c.s[3]
                                      << ") (" << c.s[4] << "," << c.s[5] << ")");
    TBitmap src, dst;
    pattern(src, 100, 100);
    testenv::make(dst, 100, 100);
    dst.Canvas().Brush.Color = RGB(1, 2, 3);
    dst.Canvas().FillRect(Rect(0, 0, 100, 100));
    Tstretch st;
    st.triD(src.Canvas(), dst.Canvas(), c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.t[0], c.t[1], c.t[2],
            c.t[3], c.t[4], c.t[5]);
    const TwarpCheck r = checkWarp(src, dst, c.s, c.t, RGB(1, 2, 3));
    EXPECT_GT(r.inside, 500);
    EXPECT_EQ(r.unpainted, 0);
    EXPECT_EQ(r.wrong, 0) << r.first;
    EXPECT_EQ(r.spilled, 0);
  }
}
}  // namespace
