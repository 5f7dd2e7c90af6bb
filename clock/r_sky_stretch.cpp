// Tstretch: one affine triangle copy per piece. The map is solved once from the triangle as
// given (source corner k onto target corner k); each piece blits a source box around the part it
// needs onto that box's image under the map, clipped to the piece.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "clock/r_sky.h"
#include "platform/gdi.h"
#include "platform/numbers.h"

using namespace platform;

namespace {
int least(int a, int b, int c) { return std::min({a, b, c}); }
int greatest(int a, int b, int c) { return std::max({a, b, c}); }
int rnd(double v) {
  if (!std::isfinite(v)) return v > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int>(std::clamp(std::nearbyint(v), double(INT32_MIN), double(INT32_MAX)));
}

// The map carrying source triangle s onto target triangle t; false when either has no area (its
// corners on one line), which draws nothing.
bool affine(const double s[6], const double t[6], std::array<double, 6>& m) {
  const double a = s[2] - s[0], b = s[4] - s[0], c = s[3] - s[1], d = s[5] - s[1];
  const double det = a * d - b * c;
  const double p = t[2] - t[0], q = t[4] - t[0], r = t[3] - t[1], u = t[5] - t[1];
  if (det == 0 || p * u - q * r == 0) return false;
  // [p q; r u] = M [a b; c d].
  m[0] = (p * d - q * c) / det;
  m[1] = (q * a - p * b) / det;
  m[3] = (r * d - u * c) / det;
  m[4] = (u * a - r * b) / det;
  m[2] = t[0] - m[0] * s[0] - m[1] * s[1];
  m[5] = t[1] - m[3] * s[0] - m[4] * s[1];
  return true;
}
// The convex polygon where triangle t meets the box [l, r] x [tp, b], its corners in order, in
// continuous coordinates; empty when they do not meet.
std::vector<std::array<double, 2>> clipTriangle(const int64_t t[6], double l, double tp, double r, double b) {
  std::vector<std::array<double, 2>> p = {
      {double(t[0]), double(t[1])}, {double(t[2]), double(t[3])}, {double(t[4]), double(t[5])}};
  // Keeps the side of the line coordinate k = edge where sign * (coordinate - edge) >= 0.
  auto keep = [&p](int k, double edge, double sign) {
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < p.size(); ++i) {
      const auto& a = p[i];
      const auto& c = p[(i + 1) % p.size()];
      const bool inA = sign * (a[k] - edge) >= 0, inC = sign * (c[k] - edge) >= 0;
      if (inA) out.push_back(a);
      if (inA != inC) {
        std::array<double, 2> x;
        x[k] = edge;
        x[1 - k] = a[1 - k] + (c[1 - k] - a[1 - k]) * ((edge - a[k]) / (c[k] - a[k]));
        out.push_back(x);
      }
    }
    p = std::move(out);
  };
  keep(0, l, 1);
  keep(0, r, -1);
  keep(1, tp, 1);
  keep(1, b, -1);
  return p;
}
// One row's stretch of a rectangle, ordered by row, then left, then right.
struct Tstretch1 {
  int y, left, right;
  bool operator<(const Tstretch1& o) const {
    if (y != o.y) return y < o.y;
    if (left != o.left) return left < o.left;
    return right < o.right;
  }
};
// The union of the rectangles, as one run per row and stretch. The rows' stretches are gathered
// in one list (all, emptied first), not one per row: a triangle of the night sky is drawn
// thousands of times a picture. They are ordered by placing each in its row, then ordering each
// row's few: the order a sort of the whole list gives, at a fraction of its cost. The rows' starts
// are kept in a scratch list too.
TRegion joinRows(std::span<TRect const> rects, std::vector<Tstretch1>& all, std::vector<size_t>& starts) {
  all.clear();
  size_t rows = 0;
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (TRect const& r : rects)
    if (!r.isEmpty()) {
      rows += size_t(int64_t(r.Bottom) - r.Top);
      top = std::min<int64_t>(top, r.Top);
      bottom = std::max<int64_t>(bottom, r.Bottom);
    }
  if (rows == 0) return {};
  if (size_t(bottom - top) > 4 * rows) {
    // Rows far apart: counting them would cost more than the sort.
    all.reserve(rows);
    for (TRect const& r : rects)
      if (!r.isEmpty())
        for (int y = r.Top; y < r.Bottom; ++y) all.push_back({y, r.Left, r.Right});
    std::sort(all.begin(), all.end());
  } else {
    const size_t n = size_t(bottom - top);
    starts.assign(n + 1, 0);
    for (TRect const& r : rects)
      if (!r.isEmpty())
        for (int y = r.Top; y < r.Bottom; ++y) ++starts[size_t(y - top) + 1];
    for (size_t i = 0; i < n; ++i) starts[i + 1] += starts[i];
    all.resize(rows);
    for (TRect const& r : rects)
      if (!r.isEmpty())
        for (int y = r.Top; y < r.Bottom; ++y) all[starts[size_t(y - top)]++] = {y, r.Left, r.Right};
    // Placing moved each row's start to its end.
    for (size_t i = 0, from = 0; i < n; from = starts[i], ++i)
      if (starts[i] - from > 1) std::sort(all.begin() + ptrdiff_t(from), all.begin() + ptrdiff_t(starts[i]));
  }
  std::vector<TRect> runs;
  runs.reserve(all.size());
  for (size_t i = 0; i < all.size();) {
    const int y = all[i].y, a = all[i].left;
    int b = all[i].right;
    for (++i; i < all.size() && all[i].y == y && all[i].left <= b; ++i) b = std::max(b, all[i].right);
    runs.push_back({a, y, b, y + 1});
  }
  return TRegion::fromDisjoint(std::move(runs));
}
// The common part of two unions as joinRows gives them (one-pixel rows, top to bottom, each
// left to right), in one pass over both.
TRegion meetRows(std::span<TRect const> a, std::span<TRect const> b) {
  std::vector<TRect> runs;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    TRect const &p = a[i], &q = b[j];
    if (p.Top != q.Top) {
      (p.Top < q.Top ? i : j)++;
      continue;
    }
    const int l = std::max(p.Left, q.Left), r = std::min(p.Right, q.Right);
    if (l < r) runs.push_back({l, p.Top, r, p.Bottom});
    (p.Right < q.Right ? i : j)++;
  }
  return TRegion::fromDisjoint(std::move(runs));
}
}  // namespace

struct Tstretch::Tscratch {
  std::vector<TRect> parts, own;
  std::vector<Tstretch1> stretches;
  std::vector<size_t> starts;
};

Tstretch::Tstretch()
    : temp(std::make_unique<TBitmap>()), b(std::make_unique<Tblend>()), scratch(std::make_unique<Tscratch>()) {
  temp->SetPixelFormat(pf24bit);
}

Tstretch::~Tstretch() = default;

void Tstretch::triD(TCanvas& source, TCanvas& target, double sx1, double sy1, double sx2, double sy2, double sx3,
                    double sy3, double tx1, double ty1, double tx2, double ty2, double tx3, double ty3) {
  const int r[6] = {rnd(sx1), rnd(sy1), rnd(sx2), rnd(sy2), rnd(sx3), rnd(sy3)};
  // A source sliver under a pixel wide (near a pole of the image, or on a small image) can
  // collapse to a line when rounded, though its target is large: its map is then solved from
  // the corners as given, else the whole target triangle would be left unpainted.
  const bool collapsed = int64_t(r[2] - r[0]) * (r[5] - r[1]) == int64_t(r[4] - r[0]) * (r[3] - r[1]);
  const double s[6] = {collapsed ? sx1 : r[0], collapsed ? sy1 : r[1], collapsed ? sx2 : r[2],
                       collapsed ? sy2 : r[3], collapsed ? sx3 : r[4], collapsed ? sy3 : r[5]};
  copy(source, target, s, rnd(tx1), rnd(ty1), rnd(tx2), rnd(ty2), rnd(tx3), rnd(ty3));
}

void Tstretch::tri(TCanvas& source, TCanvas& target, int sx1, int sy1, int sx2, int sy2, int sx3, int sy3, int tx1,
                   int ty1, int tx2, int ty2, int tx3, int ty3) {
  const double s[6] = {double(sx1), double(sy1), double(sx2), double(sy2), double(sx3), double(sy3)};
  copy(source, target, s, tx1, ty1, tx2, ty2, tx3, ty3);
}

void Tstretch::copy(TCanvas& source, TCanvas& target, const double s[6], int tx1, int ty1, int tx2, int ty2, int tx3,
                    int ty3) {
  // Points at the camera project without bound, to the integer range's ends: no affine copy of
  // a triangle through them means anything.
  for (const int v : {tx1, ty1, tx2, ty2, tx3, ty3})
    if (std::abs(int64_t(v)) >= kUnbounded) return;
  const double t[6] = {double(tx1), double(ty1), double(tx2), double(ty2), double(tx3), double(ty3)};
  Tmap m;
  if (!affine(s, t, m)) return;
  const int64_t c[6] = {tx1, ty1, tx2, ty2, tx3, ty3};
  cover(source, target, m, c, nullptr);
}

void Tstretch::cover(TCanvas& source, TCanvas& target, Tmap const& m, const int64_t c[6], const int64_t* whole) {
  // Edge adjustment: the top and left vertices move out one pixel, so neighbouring triangles
  // meet. Only the clip moves: the map stays the whole triangle's. A piece of a cut is not moved
  // again (that would pull the triangle's own sides in by another pixel): its clip takes in a
  // band along its edges, and its box the band's reach.
  const bool mayCut = whole == nullptr;
  int64_t t[6] = {c[0], c[1], c[2], c[3], c[4], c[5]};
  int64_t x0 = std::min({t[0], t[2], t[4]}), y0 = std::min({t[1], t[3], t[5]});
  int64_t w = 0, h = 0;
  if (mayCut) {
    for (int k = 1; k < 6; k += 2)
      if (t[k] == y0) --t[k];
    --y0;
    for (int k = 0; k < 6; k += 2)
      if (t[k] == x0) --t[k];
    --x0;
    w = std::max({t[0], t[2], t[4]}) - x0;
    h = std::max({t[1], t[3], t[5]}) - y0;
  } else {
    x0 -= kBand;
    y0 -= kBand;
    w = std::max({t[0], t[2], t[4]}) + kBand - x0;
    h = std::max({t[1], t[3], t[5]}) + kBand - y0;
  }
  xi = int(x0);
  yi = int(y0);
  wi = int(w);
  hi = int(h);
  if (box && (box->Right < xi || box->Bottom < yi || xi + wi < box->Left || yi + hi < box->Top)) return;
  // What can be painted: the target's pixels (and the box, when set). A triangle beyond them
  // paints nothing; one that reaches far past them is cut, and only its pieces near them are
  // copied.
  TRect reach{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
  bool bounded = false;
  if (TDeviceContext* dc = target.Handle(); dc && dc->surface()) {
    reach = TRect{0, 0, dc->surface()->width(), dc->surface()->height()};
    bounded = true;
  }
  if (box) {
    reach = bounded ? reach.intersected(*box) : *box;
    bounded = true;
  }
  if (bounded && (x0 + w < reach.Left - kBand || y0 + h < reach.Top - kBand || x0 >= reach.Right + kBand ||
                  y0 >= reach.Bottom + kBand))
    return;

  if (mayCut && steps != 1 && (wi > 500 || hi > 500)) {
    steps = std::max(wi, hi) / 300 + 1;
    // What the pieces are kept to: the triangle as adjusted, as an uncut one paints it, and as
    // given, so that a side it shares with a neighbour is covered from one of the two.
    const int64_t own[12] = {t[0], t[1], t[2], t[3], t[4], t[5], c[0], c[1], c[2], c[3], c[4], c[5]};
    // Of a triangle reaching far past what can be painted, only the part near it is cut when the
    // whole one's pieces would be many: pieces of the whole are like it, so a long thin triangle
    // would become as many thin ones across the canvas as it is long. Otherwise the whole
    // triangle's pieces are kept, and the picture with them.
    const int64_t gl = int64_t(reach.Left) - kMargin, gt = int64_t(reach.Top) - kMargin,
                  gr = int64_t(reach.Right) + kMargin, gb = int64_t(reach.Bottom) + kMargin;
    int64_t all = 0;
    if (bounded && (x0 < gl || y0 < gt || x0 + w > gr || y0 + h > gb) &&
        (all = cut(source, target, m, t, own, reach, bounded, false)) > kFewPieces) {
      const auto q = clipTriangle(t, double(gl), double(gt), double(gr), double(gb));
      std::vector<std::array<int64_t, 2>> v;
      for (auto const& p : q) {
        const std::array<int64_t, 2> r = {int64_t(std::llround(p[0])), int64_t(std::llround(p[1]))};
        if (v.empty() || v.back() != r) v.push_back(r);
      }
      while (v.size() > 1 && v.back() == v.front()) v.pop_back();
      // A fan from the first corner. Its rounded corners leave its sides up to a pixel off the
      // triangle's: like every piece's, its clip is banded and then kept to the triangle's own.
      struct Tfan {
        int64_t c[6];
      };
      std::vector<Tfan> fan;
      for (size_t k = 1; k + 1 < v.size(); ++k) {
        Tfan f{{v[0][0], v[0][1], v[k][0], v[k][1], v[k + 1][0], v[k + 1][1]}};
        if ((f.c[2] - f.c[0]) * (f.c[5] - f.c[1]) != (f.c[4] - f.c[0]) * (f.c[3] - f.c[1])) fan.push_back(f);
      }
      // A sliver under a pixel thick rounds to a line near the canvas: that line is kept as one
      // piece whose edge band paints the pixels along it, as the whole sliver's pieces would.
      if (fan.empty() && v.size() >= 2) {
        size_t a = 0, b = 1;
        for (size_t i = 0; i < v.size(); ++i)
          for (size_t j = i + 1; j < v.size(); ++j)
            if (std::hypot(double(v[i][0] - v[j][0]), double(v[i][1] - v[j][1])) >
                std::hypot(double(v[a][0] - v[b][0]), double(v[a][1] - v[b][1])))
              a = i, b = j;
        fan.push_back({{v[a][0], v[a][1], v[b][0], v[b][1], v[a][0], v[a][1]}});
      }
      int64_t part = 0;
      for (auto const& f : fan) part += cut(source, target, m, f.c, own, reach, bounded, false);
      if (2 * part < all) {
        for (auto const& f : fan) cut(source, target, m, f.c, own, reach, bounded, true);
        return;
      }
    }
    cut(source, target, m, t, own, reach, bounded, true);
    return;
  }
  const int a[6] = {int(t[0]), int(t[1]), int(t[2]), int(t[3]), int(t[4]), int(t[5])};
  std::vector<std::array<TPoint, 2>> bands;
  if (whole)
    for (int k = 0; k < 3; ++k)
      bands.push_back({TPoint{int(c[2 * k]), int(c[2 * k + 1])}, TPoint{int(c[(2 * k + 2) % 6]), int(c[(2 * k + 3) % 6])}});
  // A piece that rounds to a line (of a sliver under a pixel thick) is painted by its bands alone.
  int w12[12] = {};
  const bool flat = (t[2] - t[0]) * (t[5] - t[1]) == (t[4] - t[0]) * (t[3] - t[1]);
  if (whole)
    for (int k = 0; k < 12; ++k) w12[k] = int(whole[k]);
  const int* within = whole && !flat ? w12 : nullptr;
  // Moving a top or left corner out turns its two sides about their other ends, and a side
  // facing down or right then comes in, by up to a pixel at that corner: across a thin triangle
  // that is most of it. The triangle as given is painted too, so no centre inside it is missed.
  const int g6[6] = {int(c[0]), int(c[1]), int(c[2]), int(c[3]), int(c[4]), int(c[5])};
  const int* given = whole ? nullptr : g6;
  if (percent >= 100) {
    dotri(source, target, m, a[0], a[1], a[2], a[3], a[4], a[5], bands, given, within, true);
    return;
  }
  temp->SetSize(std::max(1, wi), std::max(1, hi));
  temp->Canvas().FillRect({0, 0, wi, hi});
  try {
    dotri(source, target, m, a[0], a[1], a[2], a[3], a[4], a[5], bands, given, within, false);
  } catch (...) {
    // A translucent copy that fails leaves the target as it was.
  }
}

int64_t Tstretch::cut(TCanvas& source, TCanvas& target, Tmap const& m, const int64_t t[6], const int64_t whole[6],
                      TRect const& reach, bool bounded, bool copy) {
  const int64_t span = std::max(std::max({t[0], t[2], t[4]}) - std::min({t[0], t[2], t[4]}),
                                std::max({t[1], t[3], t[5]}) - std::min({t[1], t[3], t[5]}));
  const int n = span > 500 ? int(span / 300 + 1) : 1;
  // P(i, j) = c1 + (c2 - c1) i / n + (c3 - c2) j / n, for a coordinate k (0: x, 1: y).
  auto P = [n, t](int i, int j, int k) {
    return int64_t(rnd(double(t[k]) + double(t[2 + k] - t[k]) * i / n + double(t[4 + k] - t[2 + k]) * j / n));
  };
  int64_t pieces = 0;
  for (int i = 0; i < n; ++i) {
    int jFrom = 0, jTo = i;
    if (bounded) {
      // Along a strip the pieces step by (c3 - c2) / n: those whose corners (A + cj plus 0, d,
      // c or c + d, give or take the rounding and edge adjustment) can meet the reach.
      for (int k = 0; k < 2 && jFrom <= jTo; ++k) {
        const double A = double(t[k]) + double(t[2 + k] - t[k]) * i / n, d = double(t[2 + k] - t[k]) / n,
                     cj = double(t[4 + k] - t[2 + k]) / n;
        const double lo = (k == 0 ? reach.Left : reach.Top) - kBand - 3.0,
                     hi = (k == 0 ? reach.Right : reach.Bottom) + kBand + 3.0;
        const double mn = std::min({0.0, d, cj, cj + d}), mx = std::max({0.0, d, cj, cj + d});
        // Pieces j with A + cj * j + mx >= lo and A + cj * j + mn <= hi.
        if (cj == 0) {
          if (A + mx < lo || A + mn > hi) jTo = -1;
          continue;
        }
        double a = (lo - A - mx) / cj, b = (hi - A - mn) / cj;
        if (cj < 0) std::swap(a, b);
        jFrom = std::max(jFrom, int(std::clamp(std::ceil(a), -1.0, double(n))));
        jTo = std::min(jTo, int(std::clamp(std::floor(b), -1.0, double(n))));
      }
    }
    if (jFrom > jTo) continue;
    // Pieces j = jFrom..jTo, and a second one for each j < i.
    pieces += jTo - jFrom + 1 + std::max(0, std::min(jTo, i - 1) - jFrom + 1);
    if (!copy) continue;
    for (int j = jFrom; j <= jTo; ++j) {
      const int64_t p1[6] = {P(i, j, 0), P(i, j, 1), P(i + 1, j, 0), P(i + 1, j, 1), P(i + 1, j + 1, 0),
                             P(i + 1, j + 1, 1)};
      cover(source, target, m, p1, whole);
      if (j < i) {
        const int64_t p2[6] = {P(i, j, 0), P(i, j, 1), P(i + 1, j + 1, 0), P(i + 1, j + 1, 1), P(i, j + 1, 0),
                               P(i, j + 1, 1)};
        cover(source, target, m, p2, whole);
      }
    }
  }
  return pieces;
}

void Tstretch::dotri(TCanvas& source, TCanvas& target, Tmap const& m, int tx1, int ty1, int tx2, int ty2, int tx3,
                     int ty3, std::span<const std::array<TPoint, 2>> bands, const int* given, const int* whole,
                     bool direct) {
  ++copies;
  TDeviceContext* dc = target.Handle();
  TDeviceContext* sdc = source.Handle();
  if (!dc || !sdc || !sdc->surface()) return;
  // The source box the clip can reach: the target box, widened by the edge band and a pixel,
  // taken back through the map, kept to the source's pixels and one beyond.
  const double det = m[0] * m[4] - m[1] * m[3];
  const double i0 = m[4] / det, i1 = -m[1] / det, i3 = -m[3] / det, i4 = m[0] / det;
  const double bx0 = least(tx1, tx2, tx3) - kBand - 1.0, bx1 = greatest(tx1, tx2, tx3) + kBand + 1.0;
  const double by0 = least(ty1, ty2, ty3) - kBand - 1.0, by1 = greatest(ty1, ty2, ty3) + kBand + 1.0;
  double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
  for (double X : {bx0, bx1})
    for (double Y : {by0, by1}) {
      const double dx = X - m[2], dy = Y - m[5];
      const double u = i0 * dx + i1 * dy, v = i3 * dx + i4 * dy;
      u0 = std::min(u0, u), u1 = std::max(u1, u), v0 = std::min(v0, v), v1 = std::max(v1, v);
    }
  const int W = sdc->surface()->width(), H = sdc->surface()->height();
  const int sx0 = int(std::max(std::floor(u0), -1.0)), sx1 = int(std::min(std::ceil(u1), W + 1.0));
  const int sy0 = int(std::max(std::floor(v0), -1.0)), sy1 = int(std::min(std::ceil(v1), H + 1.0));
  if (sx0 >= sx1 || sy0 >= sy1) return;
  const int sw = sx1 - sx0, sh = sy1 - sy0;
  // The blit runs from the box's bottom-right corner over twice its size: the part used then lies
  // in the half next to the three corners given, where their rounding moves the map by at most
  // half a pixel.
  int ox = 0, oy = 0;
  if (direct) xi = yi = 0;
  else ox = xi, oy = yi;
  auto image = [&](double x, double y) {
    return TPoint{rnd(m[0] * x + m[1] * y + m[2]) - ox, rnd(m[3] * x + m[4] * y + m[5]) - oy};
  };
  const std::array<TPoint, 3> pg = {image(sx1, sy1), image(sx1 - 2.0 * sw, sy1), image(sx1, sy1 - 2.0 * sh)};

  // A triangle's outline as the canvas's path, and the rows it covers (within top..bottom) as runs.
  auto outline = [&](int x1, int y1, int x2, int y2, int x3, int y3) {
    target.BeginPath();
    target.MoveTo(x1, y1);
    target.LineTo(x2, y2);
    target.LineTo(x3, y3);
    target.LineTo(x1, y1);
    target.EndPath();
  };
  auto runsOf = [&](const int* w, int top, int bottom, std::vector<TRect>& into) {
    outline(w[0], w[1], w[2], w[3], w[4], w[5]);
    TRegion r;
    dc->pathToRegion(r, top, bottom);
    into.insert(into.end(), r.rects().begin(), r.rects().end());
  };
  outline(tx1, ty1, tx2, ty2, tx3, ty3);
  if (bands.empty() && !widen && !given) {
    dc->selectClipPath(RGN_COPY);
  } else {
    // The triangle and its bands are joined row by row in one pass: joining each band's region to
    // the clip in turn costs the product of their rows, many times the copy itself.
    TRegion piece;
    dc->pathToRegion(piece);
    std::vector<TRect>& parts = scratch->parts;
    parts.assign(piece.rects().begin(), piece.rects().end());
    auto band = [&](std::initializer_list<TPoint> pts) {
      target.Pen.Width = 3;
      target.BeginPath();
      bool first = true;
      for (TPoint p : pts) {
        if (first) target.MoveTo(p.X, p.Y);
        else target.LineTo(p.X, p.Y);
        first = false;
      }
      target.EndPath();
      dc->widenPath();
      TRegion r;
      dc->pathToRegion(r);
      parts.insert(parts.end(), r.rects().begin(), r.rects().end());
      target.Pen.Width = 1;
    };
    for (auto const& e : bands) band({e[0], e[1]});
    if (given) runsOf(given, INT32_MIN, INT32_MAX, parts);
    if (widen) {
      band({{tx1, ty1}, {tx2, ty2}, {tx3, ty3}});
      band({{tx1, ty1}, {tx3, ty3}});
    }
    TRegion clip = joinRows(parts, scratch->stretches, scratch->starts);
    if (whole && !widen && !clip.isEmpty()) {
      // A piece's own corners are rounded, so its sides along the triangle's are up to a pixel
      // off them, either way: its bands reach over them, and the triangle's own outline, scanned
      // as an uncut one is, decides. A pixel on a side shared with a neighbouring triangle then
      // goes to the same one of the two, however either was cut.
      const TRect rows = clip.bounds();
      std::vector<TRect>& own = scratch->own;
      own.clear();
      for (const int* w : {whole, whole + 6}) runsOf(w, rows.Top, rows.Bottom, own);
      clip = meetRows(clip.rects(), joinRows(own, scratch->stretches, scratch->starts).rects());
    }
    dc->selectClipRegion(&clip);
  }
  if (direct) {
    b->PlgBlt(target, pg, source, sx1, sy1, -2 * sw, -2 * sh, nullptr, 0, 0);
  } else {
    temp->SetSize(std::max(1, wi), std::max(1, hi));
    temp->Canvas().Brush.Color = clWhite;
    temp->Canvas().FillRect({0, 0, wi, hi});
    b->PlgBlt(temp->Canvas(), pg, source, sx1, sy1, -2 * sw, -2 * sh, nullptr, 0, 0);
    b->PercentBlend(target, *temp, xi, yi, wi, hi, percent);
  }
  dc->selectClipRegion(nullptr);
}
