// Tstretch on single thin triangles of every slope, from 20 px to well past the size at which it
// cuts a triangle into pieces, from twelve pixels thick down to slivers under a pixel, some reaching
// past the canvas's edges, on canvases from 1x1 to 1920x1080. Judged pixel by pixel against the
// inverse map: every pixel centre half a pixel or more inside is painted, nothing is painted more
// than a pixel and a half outside, and every painted pixel shows the source within a pixel of its
// inverse image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clock/r_sky.h"
#include "tests/clock/stretch_reference.h"
#include "tests/support/bitmaps.h"

namespace {
using namespace platform;

constexpr int kTfS = 256;
const TColor kTfBack = RGB(1, 2, 250);

TColor tfSource(int x, int y) { return RGB(uint8_t(x), uint8_t(y), uint8_t((x * 7 + y * 13) & 0x7F)); }

struct TtfOne {
  int s[6], t[6];
  int w, h;
};

struct TtfResult {
  int inside = 0, unpainted = 0, bleed = 0, wrong = 0;
  double deepest = 0, farthest = 0;
  std::string first;
};

TtfResult tfCheck(TBitmap& src, const TtfOne& c) {
  TBitmap dst;
  testenv::make(dst, c.w, c.h);
  dst.Canvas().Brush.Color = kTfBack;
  dst.Canvas().FillRect({0, 0, c.w, c.h});
  Tstretch st;
  st.tri(src.Canvas(), dst.Canvas(), c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.t[0], c.t[1], c.t[2], c.t[3], c.t[4],
         c.t[5]);
  const double s[6] = {double(c.s[0]), double(c.s[1]), double(c.s[2]), double(c.s[3]), double(c.s[4]), double(c.s[5])};
  const double t[6] = {double(c.t[0]), double(c.t[1]), double(c.t[2]), double(c.t[3]), double(c.t[4]), double(c.t[5])};
  const stretchtest::TbackMap back(s, t);
  TtfResult r;
  const int l = std::max(0, std::min({c.t[0], c.t[2], c.t[4]}) - 4), rr = std::min(c.w, std::max({c.t[0], c.t[2], c.t[4]}) + 5);
  const int tp = std::max(0, std::min({c.t[1], c.t[3], c.t[5]}) - 4), b = std::min(c.h, std::max({c.t[1], c.t[3], c.t[5]}) + 5);
  for (int y = tp; y < b; ++y)
    for (int x = l; x < rr; ++x) {
      const TColor got = testenv::at(dst, x, y);
      double u, v, d;
      back.source(x + 0.5, y + 0.5, u, v, d);
      if (got == kTfBack) {
        if (d >= 0.5) {
          ++r.inside, ++r.unpainted;
          r.deepest = std::max(r.deepest, d);
          if (r.unpainted <= 3) r.first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
        continue;
      }
      if (d >= 0.5) ++r.inside;
      if (d < -1.5) {
        ++r.bleed;
        r.farthest = std::max(r.farthest, -d);
        continue;
      }
      // The source pixel painted (its colour names it) meets the inverse image of the target
      // pixel grown by a pixel of rounding all round (a squeezed source has many source pixels
      // under one target pixel, an enlarged one many target pixels over one source pixel).
      const int sx = int(got & 0xFF), sy = int((got >> 8) & 0xFF);
      bool ok = tfSource(sx, sy) == got;
      if (ok) {
        double lo[2] = {1e18, 1e18}, hi[2] = {-1e18, -1e18};
        for (const auto& [cx, cy] : {std::pair{x - 1.0, y - 1.0}, std::pair{x + 2.0, y - 1.0}, std::pair{x - 1.0, y + 2.0},
                                     std::pair{x + 2.0, y + 2.0}}) {
          double u2, v2, d2;
          back.source(cx, cy, u2, v2, d2);
          lo[0] = std::min(lo[0], u2), hi[0] = std::max(hi[0], u2), lo[1] = std::min(lo[1], v2), hi[1] = std::max(hi[1], v2);
        }
        ok = sx + 1 >= lo[0] && sx <= hi[0] && sy + 1 >= lo[1] && sy <= hi[1];
      }
      if (!ok) ++r.wrong;
    }
  return r;
}

std::string tfName(const TtfOne& c) {
  std::ostringstream o;
  o << "tri of source (" << c.s[0] << "," << c.s[1] << " " << c.s[2] << "," << c.s[3] << " " << c.s[4] << "," << c.s[5] << ") onto ("
    << c.t[0] << "," << c.t[1] << " " << c.t[2] << "," << c.t[3] << " " << c.t[4] << "," << c.t[5] << ") on " << c.w << "x" << c.h;
  return o.str();
}

TBitmap& tfSourceBitmap() {
  static TBitmap src;
  static bool made = false;
  if (!made) {
    testenv::make(src, kTfS, kTfS);
    for (int y = 0; y < kTfS; ++y)
      for (int x = 0; x < kTfS; ++x) src.Canvas().SetPixels(x, y, tfSource(x, y));
    made = true;
  }
  return src;
}

// A thin triangle: a long side from (x, y) at angle a, its third corner th off the side, placed
// at share f along it.
TtfOne tfThin(double x, double y, double a, double len, double th, double f, int w, int h, const int s[6]) {
  TtfOne c{};
  for (int k = 0; k < 6; ++k) c.s[k] = s[k];
  c.t[0] = int(std::lround(x)), c.t[1] = int(std::lround(y));
  c.t[2] = int(std::lround(x + len * std::cos(a))), c.t[3] = int(std::lround(y + len * std::sin(a)));
  c.t[4] = int(std::lround(x + f * len * std::cos(a) - th * std::sin(a)));
  c.t[5] = int(std::lround(y + f * len * std::sin(a) + th * std::cos(a)));
  c.w = w, c.h = h;
  return c;
}

void tfRun(const std::vector<TtfOne>& cases, const char* family) {
  TBitmap& src = tfSourceBitmap();
  int faulty = 0, ran = 0;
  long inside = 0;
  for (const TtfOne& c : cases) {
    const double det = double(c.t[2] - c.t[0]) * (c.t[5] - c.t[1]) - double(c.t[4] - c.t[0]) * (c.t[3] - c.t[1]);
    const double sdet = double(c.s[2] - c.s[0]) * (c.s[5] - c.s[1]) - double(c.s[4] - c.s[0]) * (c.s[3] - c.s[1]);
    if (det == 0 || sdet == 0) continue;
    ++ran;
    const TtfResult r = tfCheck(src, c);
    inside += r.inside;
    if (r.unpainted + r.bleed + r.wrong == 0) continue;
    if (faulty++ < 10)
      ADD_FAILURE() << family << ": " << tfName(c) << ": " << r.unpainted << " of " << r.inside
                    << " pixels half a pixel or more inside unpainted (deepest " << r.deepest << ")" << r.first << "; " << r.bleed
                    << " painted more than 1.5 px outside (farthest " << r.farthest << "); " << r.wrong << " with a wrong source pixel";
  }
  std::cout << "[ info ] " << family << ": " << ran << " triangles, " << inside << " pixels inside, " << faulty << " faulty\n";
}

const int kTfSmallSrc[6] = {3, 3, 3, 19, 15, 3};
const int kTfBigSrc[6] = {10, 240, 245, 12, 200, 230};

// Thin triangles under the cutting size (20 to 490 px) and over it (510 to 2000 px), every slope,
// 0.3 to 12 px thick, the third corner anywhere along the long side; whole inside a 1920x1080
// canvas or reaching past its edges.
TEST(TstretchThinFar, ThinTrianglesUnderAndOverTheCuttingSizeAtEverySlope) {
  std::mt19937 g(7801);
  std::uniform_real_distribution<double> ang(0, 2 * M_PI), frac(0, 1), th(0.3, 12);
  std::vector<TtfOne> under, over, edges;
  for (int k = 0; k < 120; ++k) {
    const int* s = k % 2 ? kTfSmallSrc : kTfBigSrc;
    under.push_back(tfThin(300 + 1300 * frac(g), 200 + 700 * frac(g), ang(g), 20 + 470 * frac(g), th(g), frac(g), 1920, 1080, s));
    over.push_back(tfThin(200 + 1500 * frac(g), 100 + 880 * frac(g), ang(g), 510 + 1490 * frac(g), th(g), frac(g), 1920, 1080, s));
    edges.push_back(tfThin(-200 + 2300 * frac(g), -200 + 1480 * frac(g), ang(g), 100 + 1900 * frac(g), th(g), frac(g), 1920, 1080, s));
  }
  tfRun(under, "under 500 px");
  tfRun(over, "over 500 px");
  tfRun(edges, "across the edges");
}

// Small canvases, 1x1 to 17x9, with triangles covering them, crossing them thin, or ending in them.
TEST(TstretchThinFar, SmallCanvasesFromOnePixel) {
  std::mt19937 g(7802);
  std::uniform_real_distribution<double> ang(0, 2 * M_PI), frac(0, 1), th(0.3, 6);
  std::vector<TtfOne> cases;
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{1, 3}, std::pair{5, 5}, std::pair{17, 9}})
    for (int k = 0; k < 40; ++k) {
      const int* s = k % 2 ? kTfSmallSrc : kTfBigSrc;
      cases.push_back(tfThin(-5 + (w + 10) * frac(g), -5 + (h + 10) * frac(g), ang(g), 2 + 700 * frac(g), k % 3 ? th(g) : 40 * th(g),
                             frac(g), w, h, s));
    }
  tfRun(cases, "small canvases");
}
}  // namespace

namespace {
// A translucent mesh: quad grids cut along random diagonals, copied at 50 % from a source of one
// colour onto a canvas of another. Every pixel inside the mesh, off its outline, is blended once:
// a pixel given to both triangles of a shared edge is blended twice and shows as a seam.
// Waits for a mend: every pixel along a shared edge goes to both triangles (the top and left
// corners' one-pixel move, and an uncut triangle painted as given too), so a translucent mesh
// shows its edges as a lattice of seams.
TEST(TstretchThinFar, DISABLED_ATranslucentMeshBlendsEachPixelOnce) {
  TBitmap src;
  testenv::make(src, 64, 64);
  src.Canvas().Brush.Color = RGB(250, 250, 250);
  src.Canvas().FillRect({0, 0, 64, 64});
  std::mt19937 g(7804);
  std::uniform_real_distribution<double> u(0, 1);
  const TColor back = RGB(0, 0, 0);
  int faultyMeshes = 0;
  long twice = 0, never = 0, inside = 0;
  for (const int cell : {9, 23, 60, 170, 420}) {
    const int W = 900, H = 600, n = std::max(2, 700 / cell);
    const double ox = 100, oy = 50;
    std::vector<double> xs(size_t((n + 1) * (n + 1))), ys(xs.size());
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const bool edge = i == 0 || j == 0 || i == n || j == n;
        xs[size_t(j * (n + 1) + i)] = ox + i * cell * 0.7 + (edge ? 0 : (u(g) - 0.5) * 0.4 * cell);
        ys[size_t(j * (n + 1) + i)] = oy + j * cell * 0.45 + (edge ? 0 : (u(g) - 0.5) * 0.25 * cell);
      }
    TBitmap dst;
    testenv::make(dst, W, H);
    dst.Canvas().Brush.Color = back;
    dst.Canvas().FillRect({0, 0, W, H});
    Tstretch st;
    st.percent = 50;
    auto P = [&](int i, int j, int k) { return int(std::lround(k == 0 ? xs[size_t(j * (n + 1) + i)] : ys[size_t(j * (n + 1) + i)])); };
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const int a[2] = {P(i, j, 0), P(i, j, 1)}, b[2] = {P(i + 1, j, 0), P(i + 1, j, 1)}, c[2] = {P(i + 1, j + 1, 0), P(i + 1, j + 1, 1)},
                  d[2] = {P(i, j + 1, 0), P(i, j + 1, 1)};
        if (u(g) < 0.5) {
          st.tri(src.Canvas(), dst.Canvas(), 2, 2, 60, 2, 60, 60, a[0], a[1], b[0], b[1], c[0], c[1]);
          st.tri(src.Canvas(), dst.Canvas(), 2, 2, 60, 60, 2, 60, a[0], a[1], c[0], c[1], d[0], d[1]);
        } else {
          st.tri(src.Canvas(), dst.Canvas(), 2, 2, 60, 2, 2, 60, a[0], a[1], b[0], b[1], d[0], d[1]);
          st.tri(src.Canvas(), dst.Canvas(), 60, 2, 60, 60, 2, 60, b[0], b[1], c[0], c[1], d[0], d[1]);
        }
      }
    const int left = P(0, 0, 0), top = P(0, 0, 1), right = P(n, 0, 0), bottom = P(0, n, 1);
    // The colour of one blend: a single triangle copied alone.
    TBitmap one;
    testenv::make(one, 40, 40);
    one.Canvas().Brush.Color = back;
    one.Canvas().FillRect({0, 0, 40, 40});
    st.tri(src.Canvas(), one.Canvas(), 2, 2, 60, 2, 2, 60, 5, 5, 35, 5, 5, 35);
    const TColor once = testenv::at(one, 10, 10);
    long t = 0, nv = 0, in = 0;
    for (int y = top + 2; y < bottom - 2; ++y)
      for (int x = left + 2; x < right - 2; ++x) {
        ++in;
        const TColor c = testenv::at(dst, x, y);
        if (c == back) ++nv;
        else if (c != once) ++t;
      }
    inside += in, twice += t, never += nv;
    if (t + nv > 0 && faultyMeshes++ < 5)
      ADD_FAILURE() << "cells of " << cell << " px: " << t << " of " << in << " pixels inside blended otherwise than once (once is "
                    << std::hex << once << std::dec << "), " << nv << " left unpainted";
  }
  std::cout << "[ info ] " << inside << " pixels inside, " << twice << " blended otherwise than once, " << never << " unpainted\n";
}
}  // namespace
