// Tstretch on random triangulations of quad grids: jittered fractional corners, each cell cut
// along one diagonal or the other at random (so shared edges run at every slope), cells from a
// fifth of a pixel to well over the size at which the warper cuts a triangle into pieces, a
// perspective grid like the ground's, meshes reaching past every edge of the canvas. Judged pixel
// by pixel against the inverse map of the triangles under each pixel: no pixel well inside the
// mesh is left unpainted, and every painted pixel shows the source near its inverse image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "clock/r_sky.h"
#include "platform/imagecodec.h"
#include "tests/clock/stretch_reference.h"
#include "tests/support/bitmaps.h"

namespace {
using namespace platform;

constexpr int kRmS = 200;
const TColor kRmBack = RGB(1, 2, 250);

double rmInside(const double t[6], double x, double y) {
  const double det = (t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]);
  if (det == 0) return -1e9;
  const double s[6] = {0, 0, 1, 0, 0, 1};
  double u, v, d;
  stretchtest::TbackMap(s, t).source(x, y, u, v, d);
  return d;
}

struct TrmCase {
  const char* what;
  int w, h;
  unsigned seed;
  std::vector<double> xs, ys;  // the grid's column and row lines before jitter
  double jitter;               // each corner moved by up to this share of its smaller neighbouring cell
  double perspective;          // > 0: rows spread from the canvas's middle column, wider further down
};

std::vector<double> rmLines(double from, std::vector<double> cells) {
  std::vector<double> v{from};
  for (double c : cells) v.push_back(v.back() + c);
  return v;
}

TEST(TstretchRandomMesh, RandomTriangulationsOfQuadGridsLeaveNoCrackAndCopyTheRightPixels) {
  TBitmap src;
  stretchtest::uniqueSource(src, kRmS);
  std::vector<TrmCase> cases;
  {
    std::mt19937 g(7);
    auto cells = [&](int n, double lo, double hi) {
      std::vector<double> v;
      std::uniform_real_distribution<double> d(std::log(lo), std::log(hi));
      for (int i = 0; i < n; ++i) v.push_back(std::exp(d(g)));
      return v;
    };
    for (unsigned seed : {1u, 2u, 3u})
      cases.push_back({"large cells past every edge of a full screen", 1920, 1080, seed,
                       rmLines(-700.3 - 50 * seed, cells(7, 150, 1400)), rmLines(-420.6 - 30 * seed, cells(6, 120, 900)), 0.3, 0});
    for (unsigned seed : {4u, 5u})
      cases.push_back({"thin and wide cells mixed on the least page", 640, 300, seed, rmLines(-13.7, cells(22, 0.2, 700)),
                       rmLines(-9.2, cells(16, 0.2, 400)), 0.25, 0});
    cases.push_back({"sub-pixel cells over a small canvas's corner", 64, 48, 6, rmLines(-2.6, cells(60, 0.2, 1.6)),
                     rmLines(-3.1, cells(50, 0.2, 1.6)), 0.3, 0});
    for (unsigned seed : {8u, 9u})
      cases.push_back({"a perspective grid like the ground's", 1366, 768, seed, rmLines(-1.5, std::vector<double>(16, 0.1875)),
                       rmLines(300.4, cells(12, 2, 700)), 0.1, 1});
  }
  for (const TrmCase& c : cases) {
    std::ostringstream idStream;
    idStream << c.what << " (seed " << c.seed << ") on " << c.w << "x" << c.h;
    const std::string id = idStream.str();
    SCOPED_TRACE(id);
    std::mt19937 g(c.seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::bernoulli_distribution coin(0.5);
    const size_t nx = c.xs.size(), ny = c.ys.size();
    std::vector<double> tx(nx * ny), ty(nx * ny), sx(nx * ny), sy(nx * ny);
    for (size_t j = 0; j < ny; ++j)
      for (size_t i = 0; i < nx; ++i) {
        auto room = [](const std::vector<double>& v, size_t k) {
          double r = 1e9;
          if (k > 0) r = std::min(r, v[k] - v[k - 1]);
          if (k + 1 < v.size()) r = std::min(r, v[k + 1] - v[k]);
          return r;
        };
        double x = c.xs[i] + unit(g) * c.jitter * room(c.xs, i), y = c.ys[j] + unit(g) * c.jitter * room(c.ys, j);
        if (c.perspective > 0) {  // x in -1.5 .. 1.5 spread by the row's depth
          const double depth = y - c.ys.front() + 40;
          x = c.w / 2.0 + x * depth * 1.7;
        }
        tx[j * nx + i] = x, ty[j * nx + i] = y;
        sx[j * nx + i] = 3.3 + 193.0 * double(i) / double(nx - 1);
        sy[j * nx + i] = 3.3 + 193.0 * double(j) / double(ny - 1);
      }
    struct Ttri {
      double s[6], t[6];
    };
    std::vector<Ttri> tris;
    TBitmap dst;
    testenv::make(dst, c.w, c.h);
    dst.Canvas().Brush.Color = kRmBack;
    dst.Canvas().FillRect({0, 0, c.w, c.h});
    Tstretch st;
    auto add = [&](size_t a, size_t b, size_t d) {
      Ttri t{{sx[a], sy[a], sx[b], sy[b], sx[d], sy[d]},
             {std::nearbyint(tx[a]), std::nearbyint(ty[a]), std::nearbyint(tx[b]), std::nearbyint(ty[b]),
              std::nearbyint(tx[d]), std::nearbyint(ty[d])}};
      double r[6];
      for (int k = 0; k < 6; ++k) r[k] = std::nearbyint(t.s[k]);
      if ((r[2] - r[0]) * (r[5] - r[1]) != (r[4] - r[0]) * (r[3] - r[1]))
        for (int k = 0; k < 6; ++k) t.s[k] = r[k];
      tris.push_back(t);
      st.triD(src.Canvas(), dst.Canvas(), sx[a], sy[a], sx[b], sy[b], sx[d], sy[d], tx[a], ty[a], tx[b], ty[b], tx[d], ty[d]);
    };
    for (size_t j = 0; j + 1 < ny; ++j)
      for (size_t i = 0; i + 1 < nx; ++i) {
        const size_t p1 = j * nx + i, p2 = (j + 1) * nx + i, p3 = (j + 1) * nx + i + 1, p4 = j * nx + i + 1;
        if (coin(g)) add(p1, p2, p3), add(p1, p3, p4);
        else add(p1, p2, p4), add(p2, p3, p4);
      }
    // Per pixel: the deepest the centre lies in any triangle (and which two triangles hold it
    // deepest), and whether each corner of its square (just inside) lies in some triangle.
    const size_t n = size_t(c.w) * c.h;
    std::vector<double> best(n, -1e9), second(n, -1e9);
    std::vector<int> bestT(n, -1), secondT(n, -1);
    std::vector<uint8_t> corners(n, 0);
    for (size_t k = 0; k < tris.size(); ++k) {
      const double* t = tris[k].t;
      const int l = std::max(0, int(std::floor(std::min({t[0], t[2], t[4]}))) - 2);
      const int r = std::min(c.w - 1, int(std::ceil(std::max({t[0], t[2], t[4]}))) + 2);
      const int tp = std::max(0, int(std::floor(std::min({t[1], t[3], t[5]}))) - 2);
      const int b = std::min(c.h - 1, int(std::ceil(std::max({t[1], t[3], t[5]}))) + 2);
      for (int y = tp; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
          const size_t p = size_t(y) * c.w + x;
          const double d = rmInside(t, x + 0.5, y + 0.5);
          if (d > best[p]) second[p] = best[p], secondT[p] = bestT[p], best[p] = d, bestT[p] = int(k);
          else if (d > second[p]) second[p] = d, secondT[p] = int(k);
          int bit = 0;
          for (double ox : {-0.495, 0.495})
            for (double oy : {-0.495, 0.495}) {
              if (rmInside(t, x + 0.5 + ox, y + 0.5 + oy) >= 0) corners[p] |= uint8_t(1 << bit);
              ++bit;
            }
        }
    }
    int gaps = 0, wrong = 0, checked = 0;
    std::string first;
    TRect gapBox{c.w, c.h, -1, -1};
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const size_t p = size_t(y) * c.w + x;
        const TColor got = testenv::at(dst, x, y);
        const bool well = best[p] >= 0.5 || corners[p] == 15;
        if (got == kRmBack) {
          if (well) {
            if (gaps++ < 4) {
              const double* t = tris[size_t(bestT[p])].t;
              std::ostringstream o;
              const double* sv = tris[size_t(bestT[p])].s;
              o << " (" << x << "," << y << ") " << best[p] << " inside (" << t[0] << "," << t[1] << " " << t[2] << "," << t[3]
                << " " << t[4] << "," << t[5] << ") from (" << sv[0] << "," << sv[1] << " " << sv[2] << "," << sv[3] << " "
                << sv[4] << "," << sv[5] << ")";
              if (gaps == 1) {  // the same triangle alone on a blank canvas
                TBitmap one;
                testenv::make(one, c.w, c.h);
                one.Canvas().Brush.Color = kRmBack;
                one.Canvas().FillRect({0, 0, c.w, c.h});
                Tstretch alone;
                alone.tri(src.Canvas(), one.Canvas(), int(sv[0]), int(sv[1]), int(sv[2]), int(sv[3]), int(sv[4]), int(sv[5]),
                          int(t[0]), int(t[1]), int(t[2]), int(t[3]), int(t[4]), int(t[5]));
                o << (testenv::at(one, x, y) == kRmBack ? " [alone: unpainted too]" : " [alone: painted]");
              }
              first += o.str();
            }
            gapBox = TRect{std::min(gapBox.Left, x), std::min(gapBox.Top, y), std::max(gapBox.Right, x + 1),
                           std::max(gapBox.Bottom, y + 1)};
          }
          continue;
        }
        if (best[p] < -1) continue;  // edge band: any nearby paint goes
        ++checked;
        // Any triangle whose closure is within a pixel of the centre may have painted it (the
        // deepest two first, then all).
        auto fits = [&](size_t k) {
          bool ok = false;
          const stretchtest::TbackMap back(tris[k].s, tris[k].t);
          double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300, u, v, d;
          for (double ox : {-1.5, 1.5})
            for (double oy : {-1.5, 1.5}) {
              back.source(x + 0.5 + ox, y + 0.5 + oy, u, v, d);
              u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
            }
          const int a0 = std::clamp(int(std::floor(u0)), 0, kRmS - 1), a1 = std::clamp(int(std::floor(u1)), 0, kRmS - 1);
          const int b0 = std::clamp(int(std::floor(v0)), 0, kRmS - 1), b1 = std::clamp(int(std::floor(v1)), 0, kRmS - 1);
          if ((a1 - a0 + 1) * (b1 - b0 + 1) > 4000) ok = true;
          for (int yy = b0; yy <= b1 && !ok; ++yy)
            for (int xx = a0; xx <= a1 && !ok; ++xx) ok = got == testenv::at(src, xx, yy);
          return ok;
        };
        bool ok = fits(size_t(bestT[p])) || (secondT[p] >= 0 && second[p] >= -1 && fits(size_t(secondT[p])));
        for (size_t k = 0; k < tris.size() && !ok; ++k) ok = rmInside(tris[k].t, x + 0.5, y + 0.5) >= -1 && fits(k);
        if (!ok && wrong++ < 3) {
          std::ostringstream o;
          o << " wrong (" << x << "," << y << ") " << std::hex << got << std::dec;
          first += o.str();
        }
      }
    EXPECT_EQ(gaps + wrong, 0) << gaps << " gaps within " << gapBox.Left << "," << gapBox.Top << " - " << gapBox.Right << ","
                               << gapBox.Bottom << ", " << wrong << " wrong of " << checked << " painted; first" << first;
    std::cout << "[ info ] " << id << ": " << tris.size() << " triangles, " << checked << " pixels checked, " << gaps
              << " gaps, " << wrong << " wrong\n";
  }
}
}  // namespace

namespace {
// One thin triangle, under the size at which it would be cut, copied alone onto a blank canvas:
// every pixel whose centre lies half a pixel or more inside it is painted. Moving its top and
// left corners out turns a side facing down or right inwards, by most of its thickness. Three
// found by hand and by the random perspective grid (also copied translucently), then thin
// triangles of random slopes and lengths.
TEST(TstretchRandomMesh, AThinTriangleAloneLeavesNoPixelWellInsideItUnpainted) {
  TBitmap src;
  stretchtest::uniqueSource(src, kRmS);
  struct Tone {
    int s[6], t[6];
    int percent = 100;
  };
  std::vector<Tone> cases;
  for (int percent : {100, 60}) {
    cases.push_back({{3, 3, 3, 19, 15, 3}, {584, 335, 253, 409, 549, 335}, percent});
    cases.push_back({{3, 3, 3, 19, 15, 3}, {593, 295, 333, 397, 580, 307}, percent});
    cases.push_back({{184, 3, 184, 19, 196, 3}, {762, 296, 983, 397, 793, 303}, percent});
  }
  std::mt19937 g(11);
  std::uniform_real_distribution<double> ang(0, 2 * M_PI), len(40, 480), thick(2, 12), pos(200, 1100);
  for (int k = 0; k < 200; ++k) {
    const double a = ang(g), l = len(g), th = thick(g), x = pos(g), y = pos(g) * 0.6;
    const int x1 = int(x), y1 = int(y), x2 = int(x + l * std::cos(a)), y2 = int(y + l * std::sin(a));
    const int x3 = int(x + th * -std::sin(a) + 0.1 * l * std::cos(a)), y3 = int(y + th * std::cos(a) + 0.1 * l * std::sin(a));
    cases.push_back({{3, 3, 3, 19, 15, 3}, {x1, y1, x2, y2, x3, y3}, 100});
  }
  int faulty = 0;
  for (const Tone& c : cases) {
    const double t[6] = {double(c.t[0]), double(c.t[1]), double(c.t[2]), double(c.t[3]), double(c.t[4]), double(c.t[5])};
    if ((t[2] - t[0]) * (t[5] - t[1]) == (t[4] - t[0]) * (t[3] - t[1])) continue;
    TBitmap dst;
    testenv::make(dst, 1366, 768);
    dst.Canvas().Brush.Color = kRmBack;
    dst.Canvas().FillRect({0, 0, 1366, 768});
    Tstretch st;
    st.percent = c.percent;
    st.tri(src.Canvas(), dst.Canvas(), c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.t[0], c.t[1], c.t[2], c.t[3], c.t[4],
           c.t[5]);
    int inside = 0, unpainted = 0;
    double deepest = 0;
    std::string first;
    for (int y = 0; y < 768; ++y)
      for (int x = 0; x < 1366; ++x)
        if (const double d = rmInside(t, x + 0.5, y + 0.5); d >= 0.5) {
          ++inside;
          if (testenv::at(dst, x, y) != kRmBack) continue;
          deepest = std::max(deepest, d);
          if (unpainted++ < 3) first += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    if (const char* dir = std::getenv("KESTROVA_SKY_DUMP"); dir && unpainted > 0 && faulty < 3) {
      // The triangle's box, unpainted pixels well inside it marked red.
      const int l = std::max(0, std::min({c.t[0], c.t[2], c.t[4]}) - 3), r = std::min(1366, std::max({c.t[0], c.t[2], c.t[4]}) + 4);
      const int tp = std::max(0, std::min({c.t[1], c.t[3], c.t[5]}) - 3), b = std::min(768, std::max({c.t[1], c.t[3], c.t[5]}) + 4);
      platform::TrgbImage img;
      img.width = r - l, img.height = b - tp;
      img.rgb.resize(size_t(img.width) * img.height * 3);
      for (int y = tp; y < b; ++y)
        for (int x = l; x < r; ++x) {
          const TColor col = testenv::at(dst, x, y);
          uint8_t* q = img.pixel(x - l, y - tp);
          const bool miss = col == kRmBack && rmInside(t, x + 0.5, y + 0.5) >= 0.5;
          q[0] = miss ? 255 : uint8_t(col & 0xFF), q[1] = miss ? 0 : uint8_t((col >> 8) & 0xFF), q[2] = miss ? 0 : uint8_t((col >> 16) & 0xFF);
        }
      std::string error;
      platform::encodePngFile(std::string(dir) + "/thin_" + std::to_string(faulty) + ".png", img, error);
    }
    if (unpainted > 0 && faulty++ < 8) {
      std::ostringstream o;
      o << "tri of source (" << c.s[0] << "," << c.s[1] << " " << c.s[2] << "," << c.s[3] << " " << c.s[4] << "," << c.s[5]
        << ") onto (" << c.t[0] << "," << c.t[1] << " " << c.t[2] << "," << c.t[3] << " " << c.t[4] << "," << c.t[5] << ") at "
        << c.percent << " % on 1366x768: "
        << unpainted << " of " << inside << " pixels half a pixel or more inside left unpainted (the deepest " << deepest
        << " px inside), first at" << first;
      ADD_FAILURE() << o.str();
    }
  }
  std::cout << "[ info ] " << cases.size() << " triangles, " << faulty << " leaving pixels inside unpainted\n";
}
}  // namespace
