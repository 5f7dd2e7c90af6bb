// Preparing a clip's inputs: their boxes, rings without spikes and repeated points, polygons
// turned the kernel's way, lines following the vertices their region's rings moved to meet, and
// the frame a clip works in far from the origin.
// Invariants: (1) a step that changes nothing hands back its input itself, and one that changes
// something a copy in the caller's store: no input is altered; (2) a frame's origin lies on the
// rounding grid of the inputs' largest coordinate, so the inputs less it are exact and the answer
// moved back lies where the clip found it; (3) inputs spreading further than kWidestSpread
// tolerances from the frame's origin are refused, never clipped.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/r_Geom_clipparts.h"

namespace geom {

Extent boxOf(const Txyvalues& xy) {
  Extent b;
  createLineman().bounds(b.x1, b.y1, b.x2, b.y2, xy);
  return b;
}
Extent boxOf(const TpolyXyValues& xy) {
  Extent b;
  for (const Txyvalues& ring : xy)
    if (!ring.empty()) {
      b = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
      break;
    }
  createLineman().bounds(b.x1, b.y1, b.x2, b.y2, xy);
  return b;
}

bool dropSpikes(const Txyvalues& ring, Txyvalues& out) {
  const size_t n = ring.size();
  if (n < 4 || !(ring.front() == ring.back())) {
    // Fewer than three points, once a closing point is left out, bound nothing either.
    const size_t distinct = n - (n > 1 && ring.front() == ring.back() ? 1 : 0);
    if (distinct >= 3) return false;
    out.clear();
    return true;
  }
  bool any = false;
  for (size_t i = 0; i + 1 < n && !any; ++i) {
    const xyrec &b = ring[i], &c = ring[i + 1];
    any = b == c || geom::spikeAt(ring[i == 0 ? n - 2 : i - 1], b, c);
  }
  if (!any) return false;
  Txyvalues kept;
  kept.reserve(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    kept.push_back(ring[i]);
    for (;;) {
      const size_t m = kept.size();
      if (m >= 2 && kept[m - 1] == kept[m - 2]) {
        kept.pop_back();
      } else if (m >= 3 && geom::spikeAt(kept[m - 3], kept[m - 2], kept[m - 1])) {
        kept.erase(kept.end() - 2);
      } else {
        break;
      }
    }
  }
  // Across the ring's start.
  for (bool changed = true; changed && kept.size() >= 2;) {
    const size_t m = kept.size();
    changed = true;
    if (kept[m - 1] == kept[0]) {
      kept.pop_back();
    } else if (m >= 3 && geom::spikeAt(kept[m - 2], kept[m - 1], kept[0])) {
      kept.pop_back();
    } else if (m >= 3 && geom::spikeAt(kept[m - 1], kept[0], kept[1])) {
      kept.erase(kept.begin());
    } else {
      changed = false;
    }
  }
  out.clear();
  if (kept.size() < 3) return true;
  out = std::move(kept);
  out.push_back(out.front());
  return true;
}

const TpolyXyValues& withoutSpikes(const TpolyXyValues& poly, TpolyXyValues& store) {
  size_t r = 0;
  Txyvalues clean;
  while (r < poly.size() && !dropSpikes(poly[r], clean)) ++r;
  if (r == poly.size()) return poly;
  store.assign(poly.begin(), poly.begin() + static_cast<std::ptrdiff_t>(r));
  for (; r < poly.size(); ++r) {
    if (!dropSpikes(poly[r], clean)) {
      store.push_back(poly[r]);
    } else if (!clean.empty() || r == 0) {
      store.push_back(std::move(clean));
    }
  }
  return store;
}

const TpolyXyValues& followMoves(const TpolyXyValues& lines, const Moves& moves, TpolyXyValues& store) {
  if (moves.empty()) return lines;
  const double eq = createTrig().equality;
  bool any = false;
  for (const Txyvalues& line : lines) {
    for (const xyrec& p : line) {
      for (const auto& [from, to] : moves)
        if (std::abs(p.x - from.x) <= eq && std::abs(p.y - from.y) <= eq && !(p == to)) {
          any = true;
          break;
        }
      if (any) break;
    }
    if (any) break;
  }
  if (!any) return lines;
  store = lines;
  for (Txyvalues& line : store)
    for (xyrec& p : line)
      for (const auto& [from, to] : moves)
        if (std::abs(p.x - from.x) <= eq && std::abs(p.y - from.y) <= eq) {
          p = to;
          break;
        }
  return store;
}

const TpolyXyValues& kernelOriented(const TpolyXyValues& poly, TpolyXyValues& store) {
  TlineMan& lm = createLineman();
  std::vector<size_t> turn;
  for (size_t r = 0; r < poly.size(); ++r) {
    const double a = lm.area(poly[r]);
    if ((r == 0 && a < 0) || (r > 0 && a > 0)) turn.push_back(r);
  }
  if (turn.empty()) return poly;
  store = poly;
  for (size_t r : turn) std::reverse(store[r].begin(), store[r].end());
  return store;
}

Frame frameFor(const Extent& b) {
  Frame f;
  const double eq = createTrig().equality;
  if (!(eq > 0) || !std::isfinite(b.x1) || !std::isfinite(b.y1) || !std::isfinite(b.x2) || !std::isfinite(b.y2) ||
      b.x1 > b.x2 || b.y1 > b.y2)
    return f;
  const double mx = b.x1 / 2 + b.x2 / 2, my = b.y1 / 2 + b.y2 / 2;
  const double spread = std::max(b.x2 / 2 - b.x1 / 2, b.y2 / 2 - b.y1 / 2);
  const double far = std::max(std::abs(mx), std::abs(my));
  const double limit = eq * kWidestSpread;
  // Inputs about the origin are moved only where they would not fit about it: near the origin
  // too, so that only their spread is refused.
  f.moves = (far > eq * kFarFrom && far > spread) || far + spread > limit;
  if (!f.moves) return f;
  // The middle to the inputs' own rounding step (that of their largest coordinate): a coordinate
  // less it is exact wherever the inputs lie well off the origin, and the inputs then lie about the
  // local origin as far as they spread, not a step more.
  auto onGrid = [](double m, double lo, double hi) {
    const double step = roundingStep(std::max(std::abs(lo), std::abs(hi)));
    return std::nearbyint(m / step) * step;
  };
  f.cx = onGrid(mx, b.x1, b.x2);
  f.cy = onGrid(my, b.y1, b.y2);
  f.tooWide = spread + std::max(std::abs(mx - f.cx), std::abs(my - f.cy)) > limit;
  return f;
}

Extent unionOf(const Extent& a, const Extent& b) {
  return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

Txyvalues moved(const Txyvalues& xy, const Frame& f) {
  Txyvalues out = xy;
  for (xyrec& p : out) p = {p.x - f.cx, p.y - f.cy};
  return out;
}

TpolyXyValues moved(const TpolyXyValues& xy, const Frame& f) {
  TpolyXyValues out;
  out.reserve(xy.size());
  for (const Txyvalues& ring : xy) out.push_back(moved(ring, f));
  return out;
}

void movedBack(TpolyPolyXYvalues& polys, const Frame& f) {
  for (TpolyXyValues& p : polys)
    for (Txyvalues& ring : p)
      for (xyrec& q : ring) q = {q.x + f.cx, q.y + f.cy};
}

}  // namespace geom
