// Tstretch on slivers, needles, nearly flat triangles, corners on the canvas's edge, covering and
// mirrored triangles, at canvases from one pixel to a full screen: every pixel clearly inside
// must come from its source point under the barycentric inverse map (nearest sampling, a pixel of
// slack), and a triangle's copies must not grow with its length past the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <random>
#include <ratio>
#include <sstream>
#include <string>

#include "clock/r_sky.h"
#include "tests/clock/stretch_reference.h"
#include "tests/support/bitmaps.h"

namespace slivers {
using namespace platform;

constexpr int kS = 200;
const TColor kBack = RGB(1, 2, 250);


struct Tresult {
  int inside = 0, wrong = 0, unpainted = 0;
  std::string first;
};

// s, t: source and target corners; pixels nearer than 2 px to an edge are not checked.
Tresult check(TBitmap const& src, TBitmap const& dst, int w, int h, const double s[6], const double t[6]) {
  Tresult r;
  const stretchtest::TbackMap back(s, t);
  auto has = [&](TColor got, double cx, double cy) {
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300, u, v, d;
    for (double ox : {-1.0, 1.0})
      for (double oy : {-1.0, 1.0}) {
        back.source(cx + ox, cy + oy, u, v, d);
        u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
      }
    const int x0 = std::clamp(int(std::floor(u0)), 0, kS - 1), x1 = std::clamp(int(std::floor(u1)), 0, kS - 1);
    const int y0 = std::clamp(int(std::floor(v0)), 0, kS - 1), y1 = std::clamp(int(std::floor(v1)), 0, kS - 1);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > 4000) return true;  // a flat source: anything goes
    for (int sy = y0; sy <= y1; ++sy)
      for (int sx = x0; sx <= x1; ++sx)
        if (got == testenv::at(src, sx, sy)) return true;
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double u, v, d;
      back.source(x + 0.5, y + 0.5, u, v, d);
      if (d < 2) continue;
      ++r.inside;
      const TColor got = testenv::at(dst, x, y);
      r.unpainted += got == kBack;
      if (!has(got, x + 0.5, y + 0.5) && r.wrong++ == 0) {
        std::ostringstream o;
        o << "pixel (" << x << "," << y << ") source point (" << u << "," << v << ") got " << std::hex << got;
        r.first = o.str();
      }
    }
  return r;
}

enum class Tshape { sliver, needle, flat, onEdge, covering };

struct Tcase {
  Tshape shape;
  double length;
};

// A target triangle of the shape near a w × h canvas, with integer corners.
void makeTarget(Tshape shape, double L, int w, int h, std::mt19937& rng, int t[6]) {
  std::uniform_real_distribution<double> unit(0, 1), angle(0, 2 * std::numbers::pi);
  const double cx = -0.2 * w + unit(rng) * 1.4 * w, cy = -0.2 * h + unit(rng) * 1.4 * h;
  const double a = angle(rng), ex = std::cos(a), ey = std::sin(a);
  double d[6];
  switch (shape) {
    case Tshape::sliver: {  // through a point near the canvas, 3 to 30 px wide
      const double along = unit(rng), wd = 3 + 27 * unit(rng), m = unit(rng);
      d[0] = cx - ex * L * along, d[1] = cy - ey * L * along;
      d[2] = cx + ex * L * (1 - along), d[3] = cy + ey * L * (1 - along);
      d[4] = d[0] + (d[2] - d[0]) * m - ey * wd, d[5] = d[1] + (d[3] - d[1]) * m + ex * wd;
      break;
    }
    case Tshape::needle: {  // a point near the canvas, the far end L away and 1 to 40 px wide
      const double wd = 1 + 39 * unit(rng);
      d[0] = cx, d[1] = cy;
      d[2] = cx + ex * L + ey * wd / 2, d[3] = cy + ey * L - ex * wd / 2;
      d[4] = cx + ex * L - ey * wd / 2, d[5] = cy + ey * L + ex * wd / 2;
      break;
    }
    case Tshape::flat: {  // nearly on a line: the third corner a pixel or two off it
      const double along = unit(rng), off = 1 + unit(rng);
      d[0] = cx - ex * L * along, d[1] = cy - ey * L * along;
      d[2] = cx + ex * L * (1 - along), d[3] = cy + ey * L * (1 - along);
      d[4] = (d[0] + d[2]) / 2 - ey * off, d[5] = (d[1] + d[3]) / 2 + ex * off;
      break;
    }
    case Tshape::onEdge: {  // a corner exactly on a canvas corner or edge, the others up to L away
      const int pick = int(unit(rng) * 6);
      const double px[6] = {0, double(w), double(w), 0, std::round(unit(rng) * w), 0};
      const double py[6] = {0, 0, double(h), double(h), 0, std::round(unit(rng) * h)};
      d[0] = px[pick], d[1] = py[pick];
      for (int k = 2; k < 6; ++k) d[k] = (k % 2 ? d[1] : d[0]) + (unit(rng) - 0.5) * 2 * L;
      break;
    }
    case Tshape::covering: {
      for (int k = 0; k < 3; ++k) {
        const double b = a + k * 2 * std::numbers::pi / 3 + (unit(rng) - 0.5) * 0.6;
        d[2 * k] = w / 2.0 + L * std::cos(b), d[2 * k + 1] = h / 2.0 + L * std::sin(b);
      }
      break;
    }
  }
  for (int k = 0; k < 6; ++k) t[k] = int(std::lround(d[k]));
}

TEST(TstretchSlivers, EveryShapeLengthAndCanvasCopiesTheRightPixelsInFewPieces) {
  const struct {
    int w, h, trials;
  } canvases[] = {{1, 1, 12}, {2, 3, 12}, {120, 90, 12}, {1920, 1080, 2}};
  const struct {
    Tshape shape;
    const char* id;
  } shapes[] = {{Tshape::sliver, "sliver"}, {Tshape::needle, "needle"}, {Tshape::flat, "flat"},
                {Tshape::onEdge, "corner on the edge"}, {Tshape::covering, "covering"}};
  const double lengths[] = {1e2, 1e3, 1e4, 1e5, 1e6, 7e6};
  // More trials on request (a longer sweep by hand); the pixels are then checked on the first few.
  const int more = std::getenv("KESTROVA_SLIVER_TRIALS") ? std::atoi(std::getenv("KESTROVA_SLIVER_TRIALS")) : 0;
  TBitmap src;
  stretchtest::uniqueSource(src, kS);
  std::mt19937 rng(20261212);
  std::uniform_real_distribution<double> in(0, kS);
  for (const auto& cv : canvases)
    for (const auto& sh : shapes)
      for (const double L : lengths) {
        if (sh.shape == Tshape::covering && L < std::max(cv.w, cv.h)) continue;
        std::ostringstream idw;
        idw << cv.w << "x" << cv.h << " " << sh.id << " " << L;
        const std::string id = idw.str();
        SCOPED_TRACE(id);
        int64_t maxCopies = 0;
        double maxMs = 0;
        std::string slowest;
        int bad = 0, tried = 0;
        for (int trial = 0; trial < cv.trials + more; ++trial) {
          double s[6];
          do
            for (double& v : s) v = std::round(in(rng));
          while (std::abs((s[2] - s[0]) * (s[5] - s[1]) - (s[4] - s[0]) * (s[3] - s[1])) < 400);
          int ti[6];
          makeTarget(sh.shape, L, cv.w, cv.h, rng, ti);
          for (const bool mirrored : {false, true}) {
            int tt[6];
            double ss[6];
            std::copy(ti, ti + 6, tt);
            std::copy(s, s + 6, ss);
            if (mirrored) {  // the same triangle with its corners in the other turn
              std::swap(tt[2], tt[4]), std::swap(tt[3], tt[5]);
              std::swap(ss[2], ss[4]), std::swap(ss[3], ss[5]);
            }
            const double t[6] = {double(tt[0]), double(tt[1]), double(tt[2]), double(tt[3]), double(tt[4]), double(tt[5])};
            if (std::abs((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])) < 4) continue;
            TBitmap dst;
            testenv::make(dst, cv.w, cv.h);
            dst.Canvas().Brush.Color = kBack;
            dst.Canvas().FillRect(Rect(0, 0, cv.w, cv.h));
            Tstretch st;
            const auto t0 = std::chrono::steady_clock::now();
            st.tri(src.Canvas(), dst.Canvas(), int(ss[0]), int(ss[1]), int(ss[2]), int(ss[3]), int(ss[4]), int(ss[5]),
                   tt[0], tt[1], tt[2], tt[3], tt[4], tt[5]);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (ms > maxMs) {
              std::ostringstream o;
              o << " (" << tt[0] << "," << tt[1] << ") (" << tt[2] << "," << tt[3] << ") (" << tt[4] << "," << tt[5]
                << ") from (" << ss[0] << "," << ss[1] << ") (" << ss[2] << "," << ss[3] << ") (" << ss[4] << ","
                << ss[5] << "), " << st.copies << " copies, " << st.steps << " strips";
              slowest = o.str();
            }
            maxMs = std::max(maxMs, ms);
            maxCopies = std::max(maxCopies, st.copies);
            ++tried;
            const Tresult r = trial < cv.trials ? check(src, dst, cv.w, cv.h, ss, t) : Tresult{};
            // Few pieces: about what the canvas itself would be cut into, whatever the length.
            const int64_t few = 64 + 4 * int64_t((cv.w / 300 + 3) * (cv.h / 300 + 3));
            if (r.wrong == 0 && st.copies <= few) continue;
            ++bad;
            ADD_FAILURE() << id << (mirrored ? " mirrored" : "") << ": source (" << ss[0] << "," << ss[1] << ") ("
                          << ss[2] << "," << ss[3] << ") (" << ss[4] << "," << ss[5] << ") target (" << tt[0] << ","
                          << tt[1] << ") (" << tt[2] << "," << tt[3] << ") (" << tt[4] << "," << tt[5]
                          << "): " << r.wrong << " of " << r.inside << " wrong, " << r.unpainted << " unpainted, "
                          << st.copies << " copies, " << st.steps << " strips; first " << r.first;
          }
        }
        std::cout << "[ info ] " << id << ": " << tried << " tried, " << bad << " bad, most copies " << maxCopies
                  << ", slowest " << maxMs << " ms" << slowest << "\n";
      }
}
}  // namespace slivers

namespace slivers {
// A triangle with a corner on the canvas's edge and its other corners far off: as it grows, the
// canvas sees ever the same wedge, so its copies should stay about as many.
TEST(TstretchSlivers, AWedgeFromACanvasEdgeIsCopiedInAboutAsManyPiecesWhateverItsReach) {
  TBitmap src;
  stretchtest::uniqueSource(src, kS);
  const double far[4] = {2140490, 4796689 - 668, 1706221, -4149759 - 668};
  int64_t least = -1;
  for (const double k : {0.001, 0.01, 0.1, 1.0}) {
    TBitmap dst;
    testenv::make(dst, 1920, 1080);
    Tstretch st;
    const int t[6] = {0, 668, int(far[0] * k), 668 + int(far[1] * k), int(far[2] * k), 668 + int(far[3] * k)};
    st.tri(src.Canvas(), dst.Canvas(), 101, 39, 168, 95, 26, 29, t[0], t[1], t[2], t[3], t[4], t[5]);
    std::cout << "[ info ] reach x" << k << ": " << st.copies << " copies, " << st.steps << " strips\n";
    if (least < 0) least = st.copies;
    EXPECT_LE(st.copies, 2 * least + 16) << "at " << k << " of the reach";
  }
}
}  // namespace slivers

namespace slivers {
// A sliver under a pixel thick crossing the canvas and reaching far past it: its part near the
// canvas rounds to a line, yet the pixels along it are painted as the whole sliver's copy paints
// them, each from a source point near its own.
TEST(TstretchSlivers, ASliverThinnerThanAPixelAcrossTheCanvasKeepsItsPixels) {
  TBitmap src;
  stretchtest::uniqueSource(src, kS);
  const struct {
    int t[6];
  } cases[] = {{{-1000000, 50, 200000, 50, -1000000, 51}}, {{60, -1000000, 60, 200000, 61, -1000000}},
               {{200000, 30, -1000000, 31, 200000, 31}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "target (" << c.t[0] << "," << c.t[1] << ") (" << c.t[2] << "," << c.t[3]
                                      << ") (" << c.t[4] << "," << c.t[5] << ")");
    TBitmap dst;
    testenv::make(dst, 120, 90);
    dst.Canvas().Brush.Color = kBack;
    dst.Canvas().FillRect(Rect(0, 0, 120, 90));
    Tstretch st;
    st.tri(src.Canvas(), dst.Canvas(), 0, 0, 199, 0, 0, 199, c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5]);
    const double s[6] = {0, 0, 199, 0, 0, 199};
    const double t[6] = {double(c.t[0]), double(c.t[1]), double(c.t[2]), double(c.t[3]), double(c.t[4]), double(c.t[5])};
    const stretchtest::TbackMap back(s, t);
    int painted = 0, far = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        if (testenv::at(dst, x, y) == kBack) continue;
        ++painted;
        double u, v, d;
        back.source(x + 0.5, y + 0.5, u, v, d);
        far += d < -3;  // painted well off the sliver
      }
    EXPECT_GT(painted, 60) << "the pixels along the sliver";
    EXPECT_EQ(far, 0);
  }
}
}  // namespace slivers
