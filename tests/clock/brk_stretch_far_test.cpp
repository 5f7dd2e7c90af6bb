// Tstretch: target triangles far larger than the canvas, in every orientation, crossing it in
// part or whole, checked pixel by pixel against the affine map of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "clock/r_sky.h"
#include "tests/support/bitmaps.h"

namespace farstretch_test {
using namespace platform;

void farPattern(TBitmap& bm, int w, int h) {
  testenv::make(bm, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bm.Canvas().SetPixels(x, y, RGB(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x * y)));
}

TEST(TstretchFar, EveryPixelWellInsideAFarTriangleComesFromItsSourcePoint) {
  const int S = 100, N = 100;
  std::mt19937 rng(78);
  int tried = 0, bad = 0;
  for (int scale : {150, 300, 5000, 200000, 4000000}) {
    std::uniform_int_distribution<int> far(-scale, scale), near(-50, 150);
    for (int trial = 0; trial < 60; ++trial) {
      // One vertex near the canvas, two far, so the triangle crosses it in part or whole.
      int t[6] = {near(rng), near(rng), far(rng), far(rng), far(rng), far(rng)};
      const int s[6] = {0, 0, S, 0, 0, S};
      const double det = double(t[2] - t[0]) * (t[5] - t[1]) - double(t[4] - t[0]) * (t[3] - t[1]);
      if (std::abs(det) < 1e3) continue;
      TBitmap src, dst;
      farPattern(src, S, S);
      testenv::make(dst, N, N);
      dst.Canvas().Brush.Color = RGB(1, 2, 3);
      dst.Canvas().FillRect(Rect(0, 0, N, N));
      Tstretch st;
      st.tri(src.Canvas(), dst.Canvas(), s[0], s[1], s[2], s[3], s[4], s[5], t[0], t[1], t[2], t[3], t[4], t[5]);
      ++tried;
      int wrong = 0, inside = 0, unpainted = 0;
      for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
          // Barycentric coordinates of the pixel's centre.
          const double px = x + 0.5 - t[0], py = y + 0.5 - t[1];
          const double u = (px * (t[5] - t[1]) - py * (t[4] - t[0])) / det;
          const double v = (py * (t[2] - t[0]) - px * (t[3] - t[1])) / det;
          // Keep three pixels clear of every edge, in target pixels.
          const double e1 = double(t[2] - t[0]), e2 = double(t[4] - t[0]);
          const double len1 = std::hypot(e1, double(t[3] - t[1])), len2 = std::hypot(e2, double(t[5] - t[1]));
          const double len3 = std::hypot(double(t[4] - t[2]), double(t[5] - t[3]));
          const double area2 = std::abs(det);
          if (v * area2 / len1 < 3 || u * area2 / len2 < 3 || (1 - u - v) * area2 / len3 < 3) continue;
          ++inside;
          unpainted += testenv::at(dst, x, y) == testenv::at(dst, x, y) && dst.Canvas().Pixels(x, y) == RGB(1, 2, 3);
          const int sx = std::clamp(int(u * S), 0, S - 1), sy = std::clamp(int(v * S), 0, S - 1);
          bool ok = false;
          for (int dy = -1; dy <= 1 && !ok; ++dy)
            for (int dx = -1; dx <= 1 && !ok; ++dx)
              ok = testenv::at(dst, x, y) ==
                   testenv::at(src, std::clamp(sx + dx, 0, S - 1), std::clamp(sy + dy, 0, S - 1));
          wrong += !ok;
        }
      if (wrong > 0) {
        ++bad;
        ADD_FAILURE() << "scale " << scale << " target (" << t[0] << "," << t[1] << ") (" << t[2] << "," << t[3]
                      << ") (" << t[4] << "," << t[5] << "): " << wrong << " of " << inside << " pixels wrong, " << unpainted << " left unpainted";
      }
    }
  }
  EXPECT_EQ(bad, 0) << "of " << tried;
}

// The canvas's corner of one right triangle that covers the whole canvas, the source enlarged
// k times: every canvas pixel is painted.
TEST(TstretchFar, ACoveringTriangleEnlargedManyTimesPaintsTheWholeCanvas) {
  for (int k : {3, 9, 30, 100, 300, 1000, 3000}) {
    SCOPED_TRACE(::testing::Message() << "enlarged " << k << " times");
    TBitmap src, dst;
    farPattern(src, 100, 100);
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
  }
}

}  // namespace farstretch_test
