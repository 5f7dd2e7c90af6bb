// Tstretch on meshes of triangles sharing their edges, as the sky and the ground are laid: cells
// of every width from a fraction of a pixel to dozens, with fractional corners (rounded as the
// renderer rounds them), straddling every edge of the canvas. Judged pixel by pixel against the
// barycentric inverse map of the triangle under each pixel centre: no pixel inside the mesh is
// left unpainted (no gap along a shared edge or at the canvas's edge), every painted pixel shows
// the source near its inverse image, and nothing is painted far outside the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "clock/r_sky.h"
#include "tests/clock/stretch_reference.h"
#include "tests/support/bitmaps.h"

namespace {
using namespace platform;

constexpr int kMeshS = 200;
const TColor kMeshBack = RGB(1, 2, 250);

struct TmeshCase {
  const char* what;
  int w, h;                  // the canvas
  double x0, y0;             // the mesh's top left corner on the canvas
  std::vector<double> cols;  // the cells' widths, left to right
  std::vector<double> rows;  // the cells' heights, top to bottom
  double shear;              // each row shifted by shear times its top
  double srcW = 194, srcH = 194;  // the source the mesh is taken from (from 3,3), as wide and high
};

struct TmeshTri {
  double s[6], t[6];
  double l = 0, tp = 0, r = 0, b = 0;  // the target's box
  [[nodiscard]] bool near(double x, double y, double by) const { return x >= l - by && x <= r + by && y >= tp - by && y <= b + by; }
};

// Is (x, y) inside the integer-cornered triangle t, and how far inside (negative outside)?
double inside(const double t[6], double x, double y) {
  double u, v, d;
  const double s[6] = {0, 0, 1, 0, 0, 1};
  const double det = (t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]);
  if (det == 0) return -1e9;
  stretchtest::TbackMap(s, t).source(x, y, u, v, d);
  return d;
}

TEST(TstretchMesh, MeshesOfThinAndWideCellsAcrossTheCanvasEdgesLeaveNoGapAndCopyTheRightPixels) {
  TBitmap src;
  stretchtest::uniqueSource(src, kMeshS);
  auto thin = [](double first, int n, double grow) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first * std::pow(grow, i));
    return v;
  };
  const TmeshCase cases[] = {
      {"thin columns over the left edge", 120, 90, -1.3, 5.2, thin(0.3, 14, 1.45), thin(7.7, 8, 1.1), 0.0},
      {"thin rows over the top edge", 120, 90, 4.6, -2.1, thin(6.1, 12, 1.2), thin(0.26, 16, 1.35), 0.13},
      {"thin columns over the right edge", 120, 90, 60.4, 3.3, thin(30.0, 12, 0.72), thin(9.3, 7, 1.0), -0.07},
      {"thin rows over the bottom edge", 120, 90, 2.2, 44.9, thin(11.0, 9, 1.05), thin(25.0, 14, 0.7), 0.21},
      {"a fine mesh over a corner", 64, 48, -3.7, -2.9, thin(0.45, 30, 1.12), thin(0.38, 30, 1.12), 0.31},
      {"slivers round a one-pixel canvas", 1, 1, -0.6, -0.45, thin(0.2, 9, 1.3), thin(0.2, 9, 1.3), 0.0},
      {"slivers round a 2 x 3 canvas", 2, 3, -0.7, -0.3, thin(0.35, 10, 1.2), thin(0.4, 10, 1.2), 0.5},
      {"a wide mesh reaching far past all edges", 1920, 1080, -5000.3, -3000.6, thin(900, 14, 1.05),
       thin(600, 12, 1.06), 0.04},
      // Cells whose source is under a pixel wide or high (as the night image's round the zenith).
      {"source columns under a pixel wide", 120, 90, 3.4, 2.7, thin(9.0, 12, 1.0), thin(8.0, 10, 1.0), 0.0, 5.0, 150},
      {"source rows under a pixel high", 120, 90, -4.4, 6.1, thin(11.0, 12, 1.0), thin(8.5, 10, 1.0), 0.1, 150, 4.0},
      {"a source a pixel square, enlarged", 1920, 1080, 100.5, 50.5, thin(140, 12, 1.0), thin(85, 12, 1.0), 0.0, 1.0, 1.0},
  };
  for (const TmeshCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap dst;
    testenv::make(dst, c.w, c.h);
    dst.Canvas().Brush.Color = kMeshBack;
    dst.Canvas().FillRect({0, 0, c.w, c.h});
    // Corners on the canvas (fractional) and in the source (spread over it).
    const size_t nx = c.cols.size() + 1, ny = c.rows.size() + 1;
    std::vector<double> tx(nx * ny), ty(nx * ny), sx(nx * ny), sy(nx * ny);
    double yy = c.y0;
    for (size_t j = 0; j < ny; ++j) {
      double xx = c.x0 + c.shear * (yy - c.y0);
      for (size_t i = 0; i < nx; ++i) {
        tx[j * nx + i] = xx, ty[j * nx + i] = yy;
        sx[j * nx + i] = 3.3 + c.srcW * double(i) / double(nx - 1);
        sy[j * nx + i] = 3.3 + c.srcH * double(j) / double(ny - 1);
        if (i < c.cols.size()) xx += c.cols[i];
      }
      if (j < c.rows.size()) yy += c.rows[j];
    }
    Tstretch st;
    std::vector<TmeshTri> tris;
    auto add = [&](size_t a, size_t b, size_t d) {
      TmeshTri t{{sx[a], sy[a], sx[b], sy[b], sx[d], sy[d]},
                 {std::nearbyint(tx[a]), std::nearbyint(ty[a]), std::nearbyint(tx[b]), std::nearbyint(ty[b]),
                  std::nearbyint(tx[d]), std::nearbyint(ty[d])}};
      // The reference map takes the source as triD takes it: rounded, unless rounding flattens it.
      double r[6];
      for (int k = 0; k < 6; ++k) r[k] = std::nearbyint(t.s[k]);
      if ((r[2] - r[0]) * (r[5] - r[1]) != (r[4] - r[0]) * (r[3] - r[1]))
        for (int k = 0; k < 6; ++k) t.s[k] = r[k];
      t.l = std::min({t.t[0], t.t[2], t.t[4]}), t.r = std::max({t.t[0], t.t[2], t.t[4]});
      t.tp = std::min({t.t[1], t.t[3], t.t[5]}), t.b = std::max({t.t[1], t.t[3], t.t[5]});
      tris.push_back(t);
      st.triD(src.Canvas(), dst.Canvas(), sx[a], sy[a], sx[b], sy[b], sx[d], sy[d], tx[a], ty[a], tx[b], ty[b], tx[d], ty[d]);
    };
    for (size_t j = 0; j + 1 < ny; ++j)
      for (size_t i = 0; i + 1 < nx; ++i) {
        const size_t p1 = j * nx + i, p2 = (j + 1) * nx + i, p3 = (j + 1) * nx + i + 1, p4 = j * nx + i + 1;
        add(p1, p2, p3);
        add(p1, p3, p4);
      }
    int gaps = 0, wrong = 0, stray = 0, checked = 0;
    std::string first;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const TColor got = testenv::at(dst, x, y);
        // The triangles whose closure holds the centre, and whether the centre is well inside the
        // mesh: inside some triangle, or on an edge shared by two (within a pixel of both).
        std::vector<const TmeshTri*> under;
        bool well = false;
        for (const TmeshTri& t : tris) {
          if (!t.near(cx, cy, 2)) continue;
          const double d = inside(t.t, cx, cy);
          if (d >= -1.0) under.push_back(&t);
          if (d >= 0.5) well = true;
        }
        if (!well && under.size() >= 2) {
          // On a shared edge: well inside the mesh when the pixel's square is covered by the triangles around it.
          int covered = 0;
          for (double ox : {-0.5, 0.5})
            for (double oy : {-0.5, 0.5})
              for (const TmeshTri* t : under)
                if (inside(t->t, cx + ox * 0.99, cy + oy * 0.99) >= 0) {
                  ++covered;
                  break;
                }
          well = covered == 4;
        }
        if (got == kMeshBack) {
          if (well) {
            ++gaps;
            if (first.empty() || gaps < 6) {
              double best = -1e9;
              const TmeshTri* bt = nullptr;
              for (const TmeshTri& t : tris)
                if (const double d = t.near(cx, cy, 2) ? inside(t.t, cx, cy) : -1e9; d > best) best = d, bt = &t;
              std::ostringstream o;
              o << " gap at (" << x << "," << y << ") " << best << " inside (" << bt->t[0] << "," << bt->t[1] << " " << bt->t[2]
                << "," << bt->t[3] << " " << bt->t[4] << "," << bt->t[5] << ") from (" << bt->s[0] << "," << bt->s[1] << " "
                << bt->s[2] << "," << bt->s[3] << " " << bt->s[4] << "," << bt->s[5] << ")";
              first += o.str();
            }
          }
          continue;
        }
        if (under.empty()) {
          // Painted with nothing within a pixel: stray unless within the widened band of an edge.
          bool nearAny = false;
          for (const TmeshTri& t : tris)
            nearAny |= t.near(cx, cy, 6) && inside(t.t, cx, cy) >= -double(Tstretch::kBand) - 1.5;
          if (!nearAny) {
            ++stray;
            if (first.empty()) first = "stray paint at (" + std::to_string(x) + "," + std::to_string(y) + ")";
          }
          continue;
        }
        ++checked;
        bool ok = false;
        for (const TmeshTri* t : under) {
          const stretchtest::TbackMap back(t->s, t->t);
          double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300, u, v, d;
          for (double ox : {-1.5, 1.5})
            for (double oy : {-1.5, 1.5}) {
              back.source(cx + ox, cy + oy, u, v, d);
              u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
            }
          const int a0 = std::clamp(int(std::floor(u0)), 0, kMeshS - 1), a1 = std::clamp(int(std::floor(u1)), 0, kMeshS - 1);
          const int b0 = std::clamp(int(std::floor(v0)), 0, kMeshS - 1), b1 = std::clamp(int(std::floor(v1)), 0, kMeshS - 1);
          if ((a1 - a0 + 1) * (b1 - b0 + 1) > 4000) ok = true;  // a sliver of the source: anything near goes
          for (int sy2 = b0; sy2 <= b1 && !ok; ++sy2)
            for (int sx2 = a0; sx2 <= a1 && !ok; ++sx2) ok = got == testenv::at(src, sx2, sy2);
          if (ok) break;
        }
        if (!ok) {
          ++wrong;
          if (first.empty()) {
            std::ostringstream o;
            o << "wrong pixel (" << x << "," << y << ") " << std::hex << got;
            first = o.str();
          }
        }
      }
    EXPECT_EQ(gaps + wrong + stray, 0) << c.what << " on " << c.w << "x" << c.h << ": " << gaps << " gaps, " << wrong
                                       << " wrong, " << stray << " stray of " << checked << " painted; first " << first;
    std::cout << "[ info ] " << c.what << ": " << tris.size() << " triangles, " << checked << " pixels checked, " << gaps
              << " gaps, " << wrong << " wrong, " << stray << " stray\n";
  }
}
}  // namespace

namespace {
// Two triangles sharing one edge: every pixel whose centre lies on the shared edge or within half a
// pixel of it, well inside the pair's outline, is painted by one of the two. Small source
// triangles enlarged many times (as the ground's cells near the camera are) and copied at their
// own size, steep and shallow shared edges, inside the canvas and reaching past it.
TEST(TstretchMesh, TwoTrianglesSharingAnEdgeLeaveNoCrackAlongIt) {
  TBitmap src;
  stretchtest::uniqueSource(src, kMeshS);
  const struct {
    int w, h;
    int s1[6], t1[6], s2[6], t2[6];
  } cases[] = {
      // As the wide mesh met it: a 14 x 16 source cell enlarged about 80 times.
      {1920, 1080, {72, 68, 86, 84, 86, 68}, {78, -376, 1257, 382, 1226, -376}, {86, 68, 86, 84, 100, 84}, {1226, -376, 1257, 382, 2463, 382}},
      {1920, 1080, {72, 68, 86, 84, 86, 68}, {78, -376, 1257, 382, 1226, -376}, {86, 68, 86, 84, 100, 84}, {1226, -376, 1257, 382, 2405, 382}},
      {1920, 1080, {10, 10, 20, 30, 20, 10}, {300, 50, 931, 900, 900, 50}, {20, 10, 20, 30, 30, 30}, {900, 50, 931, 900, 1500, 900}},
      {1920, 1080, {0, 0, 100, 190, 100, 0}, {-1000, -376, 1257, 382, 1226, -376}, {100, 0, 100, 190, 190, 190}, {1226, -376, 1257, 382, 2463, 382}},
      {400, 300, {50, 50, 53, 58, 53, 50}, {-100, -200, 61, 500, 50, -200}, {53, 50, 53, 58, 56, 58}, {50, -200, 61, 500, 300, 500}},
      {400, 300, {50, 50, 53, 58, 53, 50}, {0, 0, 201, 299, 200, 0}, {53, 50, 53, 58, 56, 58}, {200, 0, 201, 299, 399, 299}},
  };
  for (const auto& c : cases) {
    std::ostringstream o;
    o << "(" << c.t1[0] << "," << c.t1[1] << " " << c.t1[2] << "," << c.t1[3] << " " << c.t1[4] << "," << c.t1[5] << ") and ("
      << c.t2[0] << "," << c.t2[1] << " " << c.t2[2] << "," << c.t2[3] << " " << c.t2[4] << "," << c.t2[5] << ") on " << c.w
      << "x" << c.h;
    SCOPED_TRACE(o.str());
    TBitmap dst;
    testenv::make(dst, c.w, c.h);
    dst.Canvas().Brush.Color = kMeshBack;
    dst.Canvas().FillRect({0, 0, c.w, c.h});
    Tstretch st;
    st.tri(src.Canvas(), dst.Canvas(), c.s1[0], c.s1[1], c.s1[2], c.s1[3], c.s1[4], c.s1[5], c.t1[0], c.t1[1], c.t1[2],
           c.t1[3], c.t1[4], c.t1[5]);
    st.tri(src.Canvas(), dst.Canvas(), c.s2[0], c.s2[1], c.s2[2], c.s2[3], c.s2[4], c.s2[5], c.t2[0], c.t2[1], c.t2[2],
           c.t2[3], c.t2[4], c.t2[5]);
    double t1[6], t2[6];
    for (int k = 0; k < 6; ++k) t1[k] = c.t1[k], t2[k] = c.t2[k];
    int cracks = 0, near = 0;
    std::string first;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const double d1 = inside(t1, x + 0.5, y + 0.5), d2 = inside(t2, x + 0.5, y + 0.5);
        if (!(std::max(d1, d2) > -0.5 && std::min(d1, d2) > -1.5)) continue;
        bool wellIn = true;
        for (double ox : {-1.5, 1.5})
          for (double oy : {-1.5, 1.5})
            wellIn &= std::max(inside(t1, x + 0.5 + ox, y + 0.5 + oy), inside(t2, x + 0.5 + ox, y + 0.5 + oy)) >= 0;
        if (!wellIn) continue;
        ++near;
        if (testenv::at(dst, x, y) == kMeshBack && cracks++ < 3) first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    EXPECT_EQ(cracks, 0) << cracks << " of the " << near << " pixels along the shared edge unpainted, first at" << first;
  }
}
}  // namespace

namespace {
// Slivers under a pixel thick where they cross the canvas, reaching far past it (a thousand to a
// million pixels): each pixel whose centre the sliver covers is painted, with the source under its
// inverse image, and nothing is painted far from the sliver. Along and across the rows, at 45
// degrees, on canvases from 2 x 3 pixels to a full screen.
TEST(TstretchMesh, SliversUnderAPixelReachingFarPastTheCanvasPaintThePixelsTheyCover) {
  TBitmap src;
  stretchtest::uniqueSource(src, kMeshS);
  struct Tsliver {
    int w, h;
    int64_t t[6];
  };
  std::vector<Tsliver> cases;
  for (const int64_t L : {1000, 30000, 1000000}) {
    for (const auto& [w, h] : {std::pair{120, 90}, std::pair{1920, 1080}, std::pair{2, 3}}) {
      const int64_t my = h / 2, mx = w / 2;
      // Along the rows: the canvas three quarters of the way along, where the sliver is 0.75 px
      // thick and covers the centres of row my.
      cases.push_back({w, h, {-3 * L, my, L, my, L, my + 1}});
      // Across the rows, the same in columns.
      cases.push_back({w, h, {mx, -3 * L, mx, L, mx + 1, L}});
      // Mirrored: the wide end before the canvas.
      cases.push_back({w, h, {3 * L, my, -L, my, -L, my + 1}});
      // At 45 degrees through the canvas's middle, 0.75 of a diagonal step thick.
      cases.push_back({w, h, {mx - 3 * L, my - 3 * L, mx + L, my + L, mx + L + 1, my + L}});
    }
  }
  for (const Tsliver& c : cases) {
    std::ostringstream o;
    o << "(" << c.t[0] << "," << c.t[1] << " " << c.t[2] << "," << c.t[3] << " " << c.t[4] << "," << c.t[5] << ") on " << c.w
      << "x" << c.h;
    SCOPED_TRACE(o.str());
    TBitmap dst;
    testenv::make(dst, c.w, c.h);
    dst.Canvas().Brush.Color = kMeshBack;
    dst.Canvas().FillRect({0, 0, c.w, c.h});
    Tstretch st;
    const double s[6] = {20, 20, 180, 100, 20, 180};
    st.tri(src.Canvas(), dst.Canvas(), 20, 20, 180, 100, 20, 180, int(c.t[0]), int(c.t[1]), int(c.t[2]), int(c.t[3]),
           int(c.t[4]), int(c.t[5]));
    double t[6];
    for (int k = 0; k < 6; ++k) t[k] = double(c.t[k]);
    const stretchtest::TbackMap back(s, t);
    int covered = 0, unpainted = 0, wrong = 0, stray = 0;
    std::string first;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        double u, v, d;
        back.source(x + 0.5, y + 0.5, u, v, d);
        const TColor got = testenv::at(dst, x, y);
        if (d > 0.05) {
          ++covered;
          if (got == kMeshBack) {
            if (unpainted++ == 0) first += " unpainted (" + std::to_string(x) + "," + std::to_string(y) + ")";
            continue;
          }
          // The source under the inverse image of the pixel's square grown by a pixel (across a
          // sliver that is most of the source: then any source pixel goes).
          double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300, uu, vv, dd;
          for (double ox : {-1.0, 1.0})
            for (double oy : {-1.0, 1.0}) {
              back.source(x + 0.5 + ox, y + 0.5 + oy, uu, vv, dd);
              u0 = std::min(u0, uu), u1 = std::max(u1, uu), v0 = std::min(v0, vv), v1 = std::max(v1, vv);
            }
          const int a0 = std::clamp(int(std::floor(u0)), 0, kMeshS - 1), a1 = std::clamp(int(std::floor(u1)), 0, kMeshS - 1);
          const int b0 = std::clamp(int(std::floor(v0)), 0, kMeshS - 1), b1 = std::clamp(int(std::floor(v1)), 0, kMeshS - 1);
          bool ok = (a1 - a0 + 1) * (b1 - b0 + 1) > 4000;
          for (int sy = b0; sy <= b1 && !ok; ++sy)
            for (int sx = a0; sx <= a1 && !ok; ++sx) ok = got == testenv::at(src, sx, sy);
          if (!ok && wrong++ == 0) first += " wrong (" + std::to_string(x) + "," + std::to_string(y) + ")";
        } else if (got != kMeshBack && d < -double(Tstretch::kBand) - 2) {
          if (stray++ == 0) first += " stray (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
      }
    EXPECT_EQ(unpainted + wrong + stray, 0) << covered << " pixel centres covered: " << unpainted << " unpainted, " << wrong
                                            << " wrong; " << stray << " painted far off;" << first;
  }
}
}  // namespace
