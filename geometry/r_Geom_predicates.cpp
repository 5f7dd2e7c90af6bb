// Exact signs for the kernel's decisions that rounding must not turn: which side of a line a point
// lies on, and whether two segments meet. The sign is taken from the rounded determinant when its
// error bound allows, and otherwise from the determinant summed without error (products split by
// fma, the twelve terms added into a non-overlapping expansion), as far as the doubles reach.
#include <algorithm>
#include <cmath>

#include "geometry/r_Geom_internal.h"

namespace {

// a + b = s + e exactly.
inline void twoSum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bv = s - a;
  const double av = s - bv;
  e = (a - av) + (b - bv);
}

// Adds b to the expansion e[0..n) (non-overlapping, increasing magnitude), dropping zeros.
int grow(double* e, int n, double b) {
  double q = b;
  int k = 0;
  for (int i = 0; i < n; ++i) {
    double s = 0, h = 0;
    twoSum(q, e[i], s, h);
    q = s;
    if (h != 0) e[k++] = h;
  }
  if (q != 0 || k == 0) e[k++] = q;
  return k;
}

int signOf(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

namespace geom {

int orientation(const xyrec& a, const xyrec& b, const xyrec& c) {
  const double l = (b.x - a.x) * (c.y - a.y);
  const double r = (b.y - a.y) * (c.x - a.x);
  const double det = l - r;
  // The bound of the rounded determinant's error (three roundings and the differences').
  constexpr double kBound = (3.0 + 16.0 * 1.1102230246251565e-16) * 1.1102230246251565e-16;
  const double sum = std::abs(l) + std::abs(r);
  if (!std::isfinite(det) || std::abs(det) > kBound * sum) return signOf(det);
  // Where the differences are exact (each pair of coordinates within a factor of two, as points
  // near each other are), the determinant is the two products less their roundings: four terms.
  double s = 0, e1 = 0, e2 = 0, e3 = 0, e4 = 0;
  twoSum(b.x, -a.x, s, e1);
  twoSum(c.y, -a.y, s, e2);
  twoSum(b.y, -a.y, s, e3);
  twoSum(c.x, -a.x, s, e4);
  if (e1 == 0 && e2 == 0 && e3 == 0 && e4 == 0) {
    double e[4];
    int n = 0;
    n = grow(e, n, std::fma(b.x - a.x, c.y - a.y, -l));
    n = grow(e, n, l);
    n = grow(e, n, -std::fma(b.y - a.y, c.x - a.x, -r));
    n = grow(e, n, -r);
    for (int i = n - 1; i >= 0; --i)
      if (e[i] != 0) return signOf(e[i]);
    return 0;
  }
  // bx cy - bx ay - ax cy - by cx + by ax + ay cx, each product exact as two doubles.
  const double terms[6][2] = {{b.x, c.y}, {-b.x, a.y}, {-a.x, c.y}, {-b.y, c.x}, {b.y, a.x}, {a.y, c.x}};
  double e[13];
  int n = 0;
  for (const auto& t : terms) {
    const double p = t[0] * t[1];
    const double err = std::fma(t[0], t[1], -p);
    n = grow(e, n, err);
    n = grow(e, n, p);
  }
  for (int i = n - 1; i >= 0; --i)
    if (e[i] != 0) return signOf(e[i]);
  return 0;
}

bool spikeAt(const xyrec& a, const xyrec& b, const xyrec& c) {
  return (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0 && orientation(a, b, c) == 0;
}

bool segmentsMeet(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4) {
  auto inBox = [](const xyrec& p, const xyrec& a, const xyrec& b) {
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
  };
  const bool aPoint = p1 == p2, bPoint = p3 == p4;
  if (aPoint && bPoint) return p1 == p3;
  if (aPoint) return orientation(p3, p4, p1) == 0 && inBox(p1, p3, p4);
  if (bPoint) return orientation(p1, p2, p3) == 0 && inBox(p3, p1, p2);
  const int o1 = orientation(p1, p2, p3), o2 = orientation(p1, p2, p4);
  if (o1 == 0 && o2 == 0) {
    // On one line: they meet where their extents do.
    return std::max(std::min(p1.x, p2.x), std::min(p3.x, p4.x)) <= std::min(std::max(p1.x, p2.x), std::max(p3.x, p4.x)) &&
           std::max(std::min(p1.y, p2.y), std::min(p3.y, p4.y)) <= std::min(std::max(p1.y, p2.y), std::max(p3.y, p4.y));
  }
  if (o1 * o2 > 0) return false;
  const int o3 = orientation(p3, p4, p1), o4 = orientation(p3, p4, p2);
  return o3 * o4 <= 0;
}

}  // namespace geom
