// Tstretch against a per-pixel inverse map: every canvas pixel clearly inside the target
// triangle is taken back through the barycentric map to a source point and must show the source
// pixel there (nearest sampling), give or take a pixel of rounding on the canvas. Pixels on the
// triangle's edges are the edge adjustment's and are not checked. Triangles near, enlarged, far,
// covering the canvas and thin, with random source triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "clock/r_sky.h"
#include "tests/clock/stretch_reference.h"
#include "tests/support/bitmaps.h"

namespace {
using namespace platform;

constexpr int kS = 200;             // the source's side: every pixel a colour of its own
constexpr int kW = 120, kH = 90;    // the canvas
const TColor kBackground = RGB(1, 2, 250);


struct Tcheck {
  int inside = 0, wrong = 0, unpainted = 0, wrongTight = 0;
  std::string first;
};

// s, t: source and target corners (x, y) × 3; source corner k goes to target corner k.
Tcheck inverse(TBitmap const& src, TBitmap const& dst, const double s[6], const double t[6]) {
  Tcheck r;
  const stretchtest::TbackMap back(s, t);
  auto has = [&](TColor got, double cx, double cy, double reach) {
    // Any source pixel under the source image of the square of half-side `reach` about (cx, cy).
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300, u, v, d;
    for (double ox : {-reach, reach})
      for (double oy : {-reach, reach}) {
        back.source(cx + ox, cy + oy, u, v, d);
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
      }
    const int x0 = std::clamp(int(std::floor(u0)), 0, kS - 1), x1 = std::clamp(int(std::floor(u1)), 0, kS - 1);
    const int y0 = std::clamp(int(std::floor(v0)), 0, kS - 1), y1 = std::clamp(int(std::floor(v1)), 0, kS - 1);
    for (int sy = y0; sy <= y1; ++sy)
      for (int sx = x0; sx <= x1; ++sx)
        if (got == testenv::at(src, sx, sy)) return true;
    return false;
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double u, v, d;
      back.source(x + 0.5, y + 0.5, u, v, d);
      if (d < 2) continue;  // on or near an edge
      ++r.inside;
      const TColor got = testenv::at(dst, x, y);
      r.unpainted += got == kBackground;
      // A pixel of slack on the canvas: the copy's corners are whole pixels.
      if (!has(got, x + 0.5, y + 0.5, 1.0)) {
        if (r.wrong++ == 0) {
          std::ostringstream o;
          o << "pixel (" << x << "," << y << ") source point (" << u << "," << v << ") expected "
            << std::hex << testenv::at(src, std::clamp(int(u), 0, kS - 1), std::clamp(int(v), 0, kS - 1)) << " got "
            << got;
          r.first = o.str();
        }
      }
      r.wrongTight += !has(got, x + 0.5, y + 0.5, 0.5);
    }
  return r;
}

enum class Tkind { near, enlarged, far, covering, thin };

// A random target triangle of the kind, and a random source triangle with some area.
void randomCase(Tkind kind, double scale, std::mt19937& rng, double s[6], int t[6]) {
  std::uniform_real_distribution<double> in(0, kS), unit(0, 1), angle(0, 2 * std::numbers::pi);
  auto area = [](const double* p) {
    return std::abs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1]));
  };
  do
    for (int k = 0; k < 6; ++k) s[k] = std::round(in(rng));
  while (area(s) < 400);
  const double cx = -30 + unit(rng) * (kW + 60), cy = -30 + unit(rng) * (kH + 60);
  double d[6];
  switch (kind) {
    case Tkind::near:
      for (int k = 0; k < 6; k += 2) d[k] = -50 + unit(rng) * (kW + 100), d[k + 1] = -50 + unit(rng) * (kH + 100);
      break;
    case Tkind::enlarged: {
      // The source triangle turned and enlarged `scale` times about a point near the canvas.
      const double a = angle(rng), c = std::cos(a) * scale, sn = std::sin(a) * scale;
      const double mx = (s[0] + s[2] + s[4]) / 3 + (unit(rng) - 0.5) * 20, my = (s[1] + s[3] + s[5]) / 3 + (unit(rng) - 0.5) * 20;
      for (int k = 0; k < 6; k += 2) {
        const double u = s[k] - mx, v = s[k + 1] - my;
        d[k] = cx + c * u - sn * v, d[k + 1] = cy + sn * u + c * v;
      }
      break;
    }
    case Tkind::far: {
      // One corner near the canvas, two anywhere within `scale`.
      std::uniform_real_distribution<double> far(-scale, scale);
      d[0] = cx, d[1] = cy;
      for (int k = 2; k < 6; ++k) d[k] = far(rng);
      break;
    }
    case Tkind::covering: {
      // Corners about a point near the canvas's middle at `scale`, a third of a turn apart give
      // or take a little: the canvas lies inside once `scale` is a few times its size.
      const double a = angle(rng);
      for (int k = 0; k < 3; ++k) {
        const double b = a + k * 2 * std::numbers::pi / 3 + (unit(rng) - 0.5) * 0.6;
        const double r = scale * (0.7 + 0.3 * unit(rng));
        d[2 * k] = kW / 2.0 + (unit(rng) - 0.5) * 40 + r * std::cos(b);
        d[2 * k + 1] = kH / 2.0 + (unit(rng) - 0.5) * 40 + r * std::sin(b);
      }
      break;
    }
    case Tkind::thin: {
      // A sliver `scale` long through a point near the canvas, its third corner 6 to 30 pixels off
      // the long side.
      const double a = angle(rng), w = 6 + 24 * unit(rng), along = unit(rng);
      const double ex = std::cos(a), ey = std::sin(a);
      d[0] = cx - ex * scale * along, d[1] = cy - ey * scale * along;
      d[2] = cx + ex * scale * (1 - along), d[3] = cy + ey * scale * (1 - along);
      const double m = unit(rng);
      d[4] = d[0] + (d[2] - d[0]) * m - ey * w, d[5] = d[1] + (d[3] - d[1]) * m + ex * w;
      break;
    }
  }
  for (int k = 0; k < 6; ++k) t[k] = int(std::lround(d[k]));
}

TEST(TstretchInverse, EveryPixelClearlyInsideComesFromItsSourcePoint) {
  const struct {
    Tkind kind;
    const char* id;
    double scale;
  } cases[] = {{Tkind::near, "near", 0},
               {Tkind::enlarged, "enlarged 3x", 3},
               {Tkind::enlarged, "enlarged 40x", 40},
               {Tkind::enlarged, "enlarged 400x", 400},
               {Tkind::enlarged, "enlarged 3000x", 3000},
               {Tkind::enlarged, "enlarged 40000x", 40000},
               {Tkind::far, "far 200,000", 2e5},
               {Tkind::far, "far 4,000,000", 4e6},
               {Tkind::far, "far 16,000,000", 1.6e7},
               {Tkind::covering, "covering 300", 300},
               {Tkind::covering, "covering 20,000", 2e4},
               {Tkind::covering, "covering 1,000,000", 1e6},
               {Tkind::covering, "covering 9,000,000", 9e6},
               {Tkind::thin, "thin 400", 400},
               {Tkind::thin, "thin 50,000", 5e4},
               {Tkind::thin, "thin 200,000", 2e5}};
  std::mt19937 rng(7821);
  TBitmap src;
  stretchtest::uniqueSource(src, kS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    int tried = 0, withInside = 0, bad = 0, tight = 0;
    for (int trial = 0; trial < 40; ++trial) {
      double s[6];
      int ti[6];
      randomCase(c.kind, c.scale, rng, s, ti);
      const double t[6] = {double(ti[0]), double(ti[1]), double(ti[2]), double(ti[3]), double(ti[4]), double(ti[5])};
      if (std::abs((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) < 1e3) continue;
      TBitmap dst;
      testenv::make(dst, kW, kH);
      dst.Canvas().Brush.Color = kBackground;
      dst.Canvas().FillRect(Rect(0, 0, kW, kH));
      Tstretch st;
      st.tri(src.Canvas(), dst.Canvas(), int(s[0]), int(s[1]), int(s[2]), int(s[3]), int(s[4]), int(s[5]), ti[0],
             ti[1], ti[2], ti[3], ti[4], ti[5]);
      ++tried;
      const Tcheck r = inverse(src, dst, s, t);
      withInside += r.inside > 0;
      tight += r.wrongTight > 0;
      if (r.wrong == 0) continue;
      ++bad;
      ADD_FAILURE() << c.id << ": source (" << s[0] << "," << s[1] << ") (" << s[2] << "," << s[3] << ") (" << s[4]
                    << "," << s[5] << ") target (" << ti[0] << "," << ti[1] << ") (" << ti[2] << "," << ti[3] << ") ("
                    << ti[4] << "," << ti[5] << "): " << r.wrong << " of " << r.inside << " wrong, " << r.unpainted
                    << " unpainted; first " << r.first;
    }
    EXPECT_EQ(bad, 0) << "of " << tried;
    std::cout << "[ info ] " << c.id << ": " << tried << " triangles, " << withInside << " with pixels inside, "
              << bad << " wrong at a pixel's slack, " << tight << " off by more than half a pixel\n";
  }
}

}  // namespace

namespace {
// A sliver a few pixels wide and far longer than the page, crossing it: only the pieces near the
// page are copied, as for a triangle that covers it, not one for every strip along its length.
TEST(TstretchInverse, ALongSliverAcrossThePageIsCopiedInAFewPieces) {
  const struct {
    const char* id;
    int t[6];
  } cases[] = {{"50,000 long, level", {-25000, 40, 25000, 50, 3000, 70}},
               {"3,000,000 long, level", {-1500000, 40, 1500000, 50, 200000, 70}},
               {"3,000,000 long, steep", {-300000, -2500000, 80000, 460000, 60000, 320000}}};
  TBitmap src;
  stretchtest::uniqueSource(src, kS);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TBitmap dst;
    testenv::make(dst, kW, kH);
    dst.Canvas().Brush.Color = kBackground;
    dst.Canvas().FillRect(Rect(0, 0, kW, kH));
    Tstretch st;
    st.tri(src.Canvas(), dst.Canvas(), 10, 10, 190, 20, 100, 30, c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5]);
    const double s[6] = {10, 10, 190, 20, 100, 30};
    const double t[6] = {double(c.t[0]), double(c.t[1]), double(c.t[2]), double(c.t[3]), double(c.t[4]), double(c.t[5])};
    const Tcheck r = inverse(src, dst, s, t);
    EXPECT_EQ(r.wrong, 0) << r.first;
    EXPECT_LE(st.copies, 64) << "pieces copied, " << st.steps << " strips, " << r.inside << " pixels inside";
  }
}
}  // namespace
