// One polygon per connected interior. Cutting and clipping build rings that may touch themselves
// or each other at a point: a hole that touches the outer ring, two holes with a common vertex
// joined along a cut, a piece pinched where a hole's vertex meets the clip edge. Such a polygon is
// rebuilt from its edges: every point where a vertex meets another ring (or another part of its
// own) within the tolerance becomes a node of both, and each face is walked with the interior on
// the right, turning at a node onto the first edge anticlockwise from the way back. A walk that
// comes through a node twice is split there into its loops, unless the two passes share an edge
// there and back (a ring joined to another along a line, which stays one ring). Loops running
// clockwise are outer rings, the others holes of the smallest larger outer ring that holds them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace {

bool before(const xyrec& a, const xyrec& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

Txyvalues closedCopy(const Txyvalues& open) {
  Txyvalues ring = open;
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

// The rings as open lists of distinct neighbouring points, outer ring clockwise and holes
// anticlockwise by their areas; false for a point that is not finite.
bool openRings(TlineMan& lm, const TpolyXyValues& poly, std::vector<Txyvalues>& rings) {
  for (size_t r = 0; r < poly.size(); ++r) {
    Txyvalues ring;
    for (const xyrec& p : poly[r]) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      geom::addPoint(ring, p);
    }
    while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) continue;
    const double a = lm.area(closedCopy(ring));
    if ((r == 0) != (a > 0)) std::reverse(ring.begin(), ring.end());
    rings.push_back(std::move(ring));
  }
  return !rings.empty();
}

void tidy(std::vector<Txyvalues>& rings);

// A vertex of a ring: the ring and the index in it.
struct Spot {
  size_t ring;
  int32_t k;
};

// Vertices within the tolerance of each other become one, and so do the pairs given: every
// vertex of a group takes the place of the group's first in ring order (equal points are grouped
// too, so a point that moves moves everywhere). Two nodes a hair apart would make an edge too
// short to have a direction.
void merge(std::vector<Txyvalues>& rings, double eq, const std::vector<std::pair<Spot, Spot>>& pairs = {}) {
  std::vector<size_t> offset(rings.size() + 1, 0);
  for (size_t r = 0; r < rings.size(); ++r) offset[r + 1] = offset[r] + rings[r].size();
  const size_t total = offset.back();
  std::vector<int32_t> root(total);
  for (size_t i = 0; i < total; ++i) root[i] = static_cast<int32_t>(i);
  auto find = [&](int32_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  bool any = false;
  // Ids follow ring order, so the smaller root is the first in ring order.
  auto join = [&](int32_t a, int32_t b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    root[b] = a;
  };
  auto point = [&](size_t id) {
    const size_t r = static_cast<size_t>(std::upper_bound(offset.begin(), offset.end(), id) - offset.begin()) - 1;
    return rings[r][id - offset[r]];
  };
  std::vector<int32_t> byX(total);
  for (size_t i = 0; i < total; ++i) byX[i] = static_cast<int32_t>(i);
  std::vector<xyrec> at(total);
  for (size_t i = 0; i < total; ++i) at[i] = point(i);
  std::sort(byX.begin(), byX.end(), [&](int32_t a, int32_t b) { return at[a].x < at[b].x; });
  for (size_t i = 0; i < total; ++i) {
    const xyrec& p = at[byX[i]];
    for (size_t j = i + 1; j < total && at[byX[j]].x - p.x <= eq; ++j) {
      const xyrec& q = at[byX[j]];
      if (!(std::hypot(p.x - q.x, p.y - q.y) <= eq)) continue;
      if (!(p == q)) any = true;
      join(byX[i], byX[j]);
    }
  }
  for (const auto& [a, b] : pairs) {
    join(static_cast<int32_t>(offset[a.ring] + a.k), static_cast<int32_t>(offset[b.ring] + b.k));
    any = true;
  }
  if (!any) return;
  for (size_t r = 0; r < rings.size(); ++r)
    for (size_t k = 0; k < rings[r].size(); ++k) rings[r][k] = at[find(static_cast<int32_t>(offset[r] + k))];
  tidy(rings);
}

// Drops repeated neighbours, the closing repeat and rings left with less than two points.
void tidy(std::vector<Txyvalues>& rings) {
  for (Txyvalues& ring : rings) {
    Txyvalues kept;
    for (const xyrec& p : ring) geom::addPoint(kept, p);
    while (kept.size() > 1 && kept.front() == kept.back()) kept.pop_back();
    ring = std::move(kept);
  }
  rings.erase(std::remove_if(rings.begin(), rings.end(), [](const Txyvalues& r) { return r.size() < 2; }), rings.end());
}

// Calls found(a, i, b, k, u) for every vertex i of ring a that lies within the tolerance of segment
// k of ring b, strictly between its ends (u along it), other than its own segments.
template <typename Found>
void verticesOnSegments(const std::vector<Txyvalues>& rings, double eq, Found found) {
  const size_t n = rings.size();
  std::vector<Txyvalues> closed(n);
  std::vector<geom::TsegmentTree> trees(n);
  std::vector<geom::Extent> boxes(n);
  for (size_t r = 0; r < n; ++r) {
    closed[r] = closedCopy(rings[r]);
    trees[r].build(closed[r]);
    boxes[r] = trees[r].pointsBox(0, static_cast<int32_t>(closed[r].size()) - 1);
  }
  for (size_t a = 0; a < n; ++a) {
    const auto m = static_cast<int32_t>(rings[a].size());
    for (int32_t i = 0; i < m; ++i) {
      const xyrec& v = rings[a][i];
      const double w = eq + geom::roundingSlack(v.x, v.y);
      const geom::Extent near{v.x - w, v.y - w, v.x + w, v.y + w};
      for (size_t b = 0; b < n; ++b) {
        if (!geom::meets(boxes[b], near)) continue;
        const Txyvalues& ring = closed[b];
        trees[b].query(near, [&](int32_t k) {
          if (a == b && (k == i || k == (i + m - 1) % m)) return false;
          const xyrec &p = ring[k], &q = ring[k + 1];
          if (p == v || q == v) return false;
          double u = 0, fx = 0, fy = 0;
          const double d = createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y, u, fx, fy);
          if (d <= eq && u > 0 && u < 1) found(a, i, b, k, u);
          return false;
        });
      }
    }
  }
}

// Makes every point where a vertex meets another segment within the tolerance a node of both:
// vertices within the tolerance of each other become one; a vertex on a segment within twice
// the tolerance of one of its ends becomes that end (a node a hair from a vertex would make an
// edge too short to have a direction, and the vertex's own segments are moved less than the
// segment would be); any other is put into the segment.
void node(std::vector<Txyvalues>& rings) {
  const double eq = createTrig().equality;
  merge(rings, eq);
  std::vector<std::pair<Spot, Spot>> snaps;
  verticesOnSegments(rings, eq, [&](size_t a, int32_t i, size_t b, int32_t k, double) {
    const Txyvalues& ring = rings[b];
    const xyrec& v = rings[a][i];
    const auto next = static_cast<int32_t>((static_cast<size_t>(k) + 1) % ring.size());
    const xyrec &p = ring[k], &q = ring[next];
    const double dp = std::hypot(v.x - p.x, v.y - p.y), dq = std::hypot(v.x - q.x, v.y - q.y);
    if (std::min(dp, dq) <= 2 * eq) snaps.push_back({{a, i}, {b, dp <= dq ? k : next}});
  });
  if (!snaps.empty()) merge(rings, eq, snaps);
  struct Insert {
    size_t ring;
    int32_t segment;
    double u;
    xyrec p;
  };
  std::vector<Insert> inserts;
  verticesOnSegments(rings, eq, [&](size_t a, int32_t i, size_t b, int32_t k, double u) {
    inserts.push_back({b, k, u, rings[a][i]});
  });
  if (inserts.empty()) return;
  std::sort(inserts.begin(), inserts.end(), [](const Insert& l, const Insert& r) {
    return l.ring != r.ring ? l.ring < r.ring : (l.segment != r.segment ? l.segment < r.segment : l.u < r.u);
  });
  size_t at = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    if (at == inserts.size() || inserts[at].ring != r) continue;
    Txyvalues out;
    const auto m = static_cast<int32_t>(rings[r].size());
    for (int32_t k = 0; k < m; ++k) {
      geom::addPoint(out, rings[r][k]);
      for (; at < inserts.size() && inserts[at].ring == r && inserts[at].segment == k; ++at)
        if (!(inserts[at].p == rings[r][(k + 1) % m])) geom::addPoint(out, inserts[at].p);
    }
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
    rings[r] = std::move(out);
  }
}

// The loops of a closed walk of nodes, split where it passes a node twice; a pass into a node and
// back out along the same edge is no split, and a loop there and back along one edge is dropped.
void splitWalk(const std::vector<int32_t>& walk, std::vector<std::vector<int32_t>>& loops) {
  const auto n = static_cast<int32_t>(walk.size());
  std::vector<int32_t> stack;
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t v = walk[i % n];
    const auto seen = std::find(stack.rbegin(), stack.rend(), v);
    if (seen == stack.rend() || i == n) {
      stack.push_back(v);
      continue;
    }
    const auto p = static_cast<int32_t>(stack.rend() - seen) - 1;
    const auto size = static_cast<int32_t>(stack.size()) - p;  // the loop's nodes, v once
    if (size == 2) {
      stack.pop_back();  // v, w, v: a spike
      continue;
    }
    const int32_t entered = p > 0 ? stack[p - 1] : walk[n - 1];
    const int32_t leaves = walk[(i + 1) % n];
    if (stack[p + 1] == stack.back() || entered == leaves) {
      stack.push_back(v);
      continue;
    }
    loops.emplace_back(stack.begin() + p, stack.end());
    stack.resize(p + 1);
  }
  stack.pop_back();  // the closing node
  if (stack.size() >= 3) loops.push_back(std::move(stack));
}

// The polygon's faces as polygons; false when it needs nothing, or when its edges do not make
// faces (rings that cross), and it is then kept as it is.
bool splitPolygon(TlineMan& lm, const TpolyXyValues& poly, TpolyPolyXYvalues& parts) {
  std::vector<Txyvalues> rings;
  if (!openRings(lm, poly, rings)) return false;
  node(rings);
  std::vector<xyrec> points;
  for (const Txyvalues& ring : rings) points.insert(points.end(), ring.begin(), ring.end());
  std::sort(points.begin(), points.end(), before);
  if (std::adjacent_find(points.begin(), points.end()) == points.end()) return false;  // no node met twice
  points.erase(std::unique(points.begin(), points.end()), points.end());
  auto nodeOf = [&](const xyrec& p) {
    return static_cast<int32_t>(std::lower_bound(points.begin(), points.end(), p, before) - points.begin());
  };

  struct Edge {
    int32_t from, to;
    double angle;
  };
  std::vector<Edge> edges;
  std::vector<std::vector<int32_t>> out(points.size());
  for (const Txyvalues& ring : rings)
    for (size_t k = 0; k < ring.size(); ++k) {
      const xyrec &p = ring[k], &q = ring[(k + 1) % ring.size()];
      const int32_t e = static_cast<int32_t>(edges.size());
      edges.push_back({nodeOf(p), nodeOf(q), std::atan2(q.y - p.y, q.x - p.x)});
      out[edges.back().from].push_back(e);
    }
  constexpr double kTurn = 2 * std::numbers::pi;
  auto next = [&](int32_t e) {
    const Edge& in = edges[e];
    const xyrec &a = points[in.from], &b = points[in.to];
    const double back = std::atan2(a.y - b.y, a.x - b.x);
    int32_t best = -1;
    double bestTurn = 0;
    for (int32_t f : out[in.to]) {
      double turn = edges[f].angle - back;
      while (turn <= 0) turn += kTurn;
      while (turn > kTurn) turn -= kTurn;
      if (best < 0 || turn < bestTurn) {
        best = f;
        bestTurn = turn;
      }
    }
    return best;
  };

  std::vector<char> used(edges.size(), 0);
  std::vector<std::vector<int32_t>> loops;
  for (size_t start = 0; start < edges.size(); ++start) {
    if (used[start]) continue;
    std::vector<int32_t> walk;
    auto e = static_cast<int32_t>(start);
    while (true) {
      used[e] = 1;
      walk.push_back(edges[e].from);
      const int32_t f = next(e);
      if (f == static_cast<int32_t>(start)) break;
      if (f < 0 || used[f]) return false;
      e = f;
    }
    splitWalk(walk, loops);
  }

  const double eq = createTrig().equality;
  struct Loop {
    Txyvalues ring;
    double area;
    geom::Extent box;
  };
  std::vector<Loop> shells, holes;
  for (const auto& loop : loops) {
    Txyvalues ring;
    for (int32_t v : loop) ring.push_back(points[v]);
    ring.push_back(ring.front());
    const double a = lm.area(ring);
    // Nothing inside: a there-and-back line, or a sliver narrower than the tolerance.
    if (!(2 * std::abs(a) > eq * lm.linelength(ring))) continue;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    lm.bounds(x1, y1, x2, y2, ring);
    (a > 0 ? shells : holes).push_back({std::move(ring), a, {x1, y1, x2, y2}});
  }
  if (shells.size() + holes.size() == rings.size() || shells.empty()) return false;
  std::vector<TpolyXyValues> polys(shells.size());
  for (size_t s = 0; s < shells.size(); ++s) polys[s].push_back(std::move(shells[s].ring));
  for (Loop& h : holes) {
    const xyrec t = geom::interiorPoint(h.ring);
    int32_t holder = -1;
    for (size_t s = 0; s < shells.size(); ++s) {
      const geom::Extent& b = shells[s].box;
      // A hole lies in a larger outer ring: a smaller one that holds the hole's point lies
      // inside the hole itself.
      if (!(shells[s].area > -h.area) || t.x < b.x1 || t.x > b.x2 || t.y < b.y1 || t.y > b.y2) continue;
      if (holder >= 0 && !(shells[s].area < shells[holder].area)) continue;
      if (lm.inLoop(t.x, t.y, polys[s][0])) holder = static_cast<int32_t>(s);
    }
    if (holder < 0) return false;
    polys[holder].push_back(std::move(h.ring));
  }
  parts = std::move(polys);
  return true;
}

}  // namespace

namespace geom {

void separateFaces(TlineMan& lm, TpolyPolyXYvalues& polys) {
  TpolyPolyXYvalues rebuilt;
  for (TpolyXyValues& poly : polys) {
    TpolyPolyXYvalues parts;
    if (splitPolygon(lm, poly, parts)) {
      for (TpolyXyValues& p : parts) rebuilt.push_back(std::move(p));
    } else {
      rebuilt.push_back(std::move(poly));
    }
  }
  polys = std::move(rebuilt);
}

}  // namespace geom
