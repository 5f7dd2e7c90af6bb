// The warper tests' reference: a target triangle mapped back to its source triangle point by
// point, independently of the warper's own pieces and rounding.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tests/support/bitmaps.h"

namespace stretchtest {

// A source of side n whose pixels all differ (x in red, y in green), so that a copied pixel names
// the source pixel it came from.
inline void uniqueSource(platform::TBitmap& bm, int n) {
  testenv::make(bm, n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) bm.Canvas().SetPixels(x, y, platform::RGB(uint8_t(x), uint8_t(y), 77));
}

// s, t: source and target corners (x, y) × 3; source corner k goes to target corner k.
class TbackMap {
 public:
  TbackMap(const double s[6], const double t[6])
      : s_(s), t_(t), det_((t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1])), area_(std::abs(det_)),
        len_{std::hypot(t[2] - t[0], t[3] - t[1]), std::hypot(t[4] - t[2], t[5] - t[3]),
             std::hypot(t[0] - t[4], t[1] - t[5])} {}
  // The source point (u, v) of the target point (x, y), and d, its distance inside the target
  // triangle's nearest edge (negative outside).
  void source(double x, double y, double& u, double& v, double& d) const {
    const double* s = s_;
    const double* t = t_;
    const double b1 = ((x - t[0]) * (t[5] - t[1]) - (y - t[1]) * (t[4] - t[0])) / det_;
    const double b2 = ((y - t[1]) * (t[2] - t[0]) - (x - t[0]) * (t[3] - t[1])) / det_;
    u = s[0] + b1 * (s[2] - s[0]) + b2 * (s[4] - s[0]);
    v = s[1] + b1 * (s[3] - s[1]) + b2 * (s[5] - s[1]);
    d = std::min({b2 * area_ / len_[0], (1 - b1 - b2) * area_ / len_[1], b1 * area_ / len_[2]});
  }

 private:
  const double* s_;
  const double* t_;
  double det_, area_, len_[3];
};

}  // namespace stretchtest
