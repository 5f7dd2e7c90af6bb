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
#include <functional>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace {

// Calls visit(a, b), a < b, for the rings whose boxes meet within eq, by a and then b, as the
// two loops over every pair would; with many rings the pairs come from an index of the boxes.
template <typename Visit>
void boxPairs(const std::vector<geom::Extent>& boxes, double eq, Visit&& visit) {
  const size_t n = boxes.size();
  constexpr size_t kIndexFrom = 16;
  if (n <= kIndexFrom) {
    for (size_t a = 0; a < n; ++a)
      for (size_t b = a + 1; b < n; ++b)
        if (geom::meets(boxes[a], boxes[b], eq)) visit(a, b);
    return;
  }
  geom::TboxIndex index;
  index.build(boxes);
  std::vector<size_t> near;
  for (size_t a = 0; a < n; ++a) {
    const geom::Extent& e = boxes[a];
    // Grown a little beyond eq, so rounding never hides a box the exact test takes.
    const double big = std::max({std::abs(e.x1), std::abs(e.y1), std::abs(e.x2), std::abs(e.y2)});
    const double w = eq + 1e-12 * ((std::isfinite(big) ? big : 0) + std::abs(eq) + 1);
    near.clear();
    index.query({e.x1 - w, e.y1 - w, e.x2 + w, e.y2 + w}, [&](int32_t b) {
      if (static_cast<size_t>(b) > a) near.push_back(static_cast<size_t>(b));
      return false;
    });
    std::sort(near.begin(), near.end());
    for (const size_t b : near)
      if (geom::meets(e, boxes[b], eq)) visit(a, b);
  }
}

bool before(const xyrec& a, const xyrec& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
// before as an object, which the sorts and searches can inline where a function's address cannot be.
constexpr auto xyOrder = [](const xyrec& a, const xyrec& b) { return before(a, b); };

Txyvalues closedCopy(const Txyvalues& open) {
  Txyvalues ring = open;
  if (!ring.empty()) ring.push_back(ring.front());
  return ring;
}

// The rings as open lists of distinct neighbouring points, outer ring clockwise and holes
// anticlockwise by their areas (or each as it runs, asGiven); false for a point that is not finite.
bool openRings(TlineMan& lm, const TpolyXyValues& poly, std::vector<Txyvalues>& rings, bool asGiven = false) {
  for (size_t r = 0; r < poly.size(); ++r) {
    Txyvalues ring;
    for (const xyrec& p : poly[r]) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
      geom::addPoint(ring, p);
    }
    while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) continue;
    const double a = asGiven ? 0 : lm.area(closedCopy(ring));
    if (!asGiven && (r == 0) != (a > 0)) std::reverse(ring.begin(), ring.end());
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
// vertex of a group takes the place of the group's first in ring order, or of its pair's second
// (equal points are grouped too, so a point that moves moves everywhere). Two nodes a hair apart
// would make an edge too short to have a direction.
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
  // A vertex snapped to a segment's end takes the end's place, not the end the vertex's: the end
  // may lie on a third ring's segment the vertex is a hair too far from.
  for (const auto& [a, b] : pairs) {
    const int32_t from = find(static_cast<int32_t>(offset[a.ring] + a.k));
    const int32_t to = find(static_cast<int32_t>(offset[b.ring] + b.k));
    if (from != to) root[from] = to;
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
// k of ring b, strictly between its ends (u along it), other than its own segments; found through
// the pairs of segments whose boxes come that near (a vertex may be reported more than once).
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
  // Vertex i of ring a (an end of one of its segments) against segment k of ring b.
  auto test = [&](size_t a, int32_t i, size_t b, int32_t k) {
    const auto m = static_cast<int32_t>(rings[a].size());
    i %= m;
    if (a == b && (k == i || k == (i + m - 1) % m)) return;
    const xyrec& v = rings[a][i];
    const xyrec &p = closed[b][k], &q = closed[b][k + 1];
    if (p == v || q == v) return;
    double u = 0, fx = 0, fy = 0;
    if (createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y, u, fx, fy) <= eq && u > 0 && u < 1) found(a, i, b, k, u);
  };
  auto both = [&](size_t a, int32_t i, size_t b, int32_t j) {
    test(a, i, b, j);
    test(a, i + 1, b, j);
    test(b, j, a, i);
    test(b, j + 1, a, i);
  };
  for (size_t a = 0; a < n; ++a) {
    trees[a].selfPairs(eq, [&](int32_t i, int32_t j) { both(a, i, a, j); });
    for (size_t b = a + 1; b < n; ++b)
      if (geom::meets(boxes[a], boxes[b], eq))
        geom::TsegmentTree::pairs(trees[a], trees[b], eq, [&](int32_t i, int32_t j) { both(a, i, b, j); });
  }
}

// Makes every point where a vertex meets another segment within the tolerance a node of both:
// vertices within the tolerance of each other become one; a vertex on a segment within twice
// the tolerance of one of its ends becomes that end (a node a hair from a vertex would make an
// edge too short to have a direction, and the vertex's own segments are moved less than the
// segment would be); any other is put into the segment.
void node(std::vector<Txyvalues>& rings, double eq) {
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
    double d;  // from the segment
  };
  std::vector<Insert> inserts;
  verticesOnSegments(rings, eq, [&](size_t a, int32_t i, size_t b, int32_t k, double u) {
    const xyrec &v = rings[a][i], &p = rings[b][k], &q = rings[b][(static_cast<size_t>(k) + 1) % rings[b].size()];
    inserts.push_back({b, k, u, v, createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y)});
  });
  // A vertex with an edge of its own to one of the segment's ends has that edge along the segment
  // already: put in, the two would lie on one another with each ring's inside on the other's
  // side, and no face could be walked.
  if (!inserts.empty()) {
    using Pair = std::pair<xyrec, xyrec>;
    auto ordered = [](const xyrec& p, const xyrec& q) { return before(p, q) ? Pair{p, q} : Pair{q, p}; };
    auto byPoints = [](const Pair& l, const Pair& r) {
      return before(l.first, r.first) || (l.first == r.first && before(l.second, r.second));
    };
    std::vector<Pair> joined;
    for (const Txyvalues& ring : rings)
      for (size_t k = 0; k < ring.size(); ++k) joined.push_back(ordered(ring[k], ring[(k + 1) % ring.size()]));
    std::sort(joined.begin(), joined.end(), byPoints);
    auto along = [&](const Insert& in) {
      const Txyvalues& ring = rings[in.ring];
      for (const xyrec& end : {ring[in.segment], ring[(static_cast<size_t>(in.segment) + 1) % ring.size()]})
        if (std::binary_search(joined.begin(), joined.end(), ordered(in.p, end), byPoints)) return true;
      return false;
    };
    inserts.erase(std::remove_if(inserts.begin(), inserts.end(), along), inserts.end());
    // Two vertices each within the tolerance of a segment running to the other (segments meeting
    // at an angle a few tolerances from where they cross) would both make an edge between them,
    // again lying on one another the wrong way round: only the nearer is put in.
    struct Reach {
      xyrec from, to;
      double d;
    };
    std::vector<Reach> reaches;
    for (const Insert& in : inserts) {
      const Txyvalues& ring = rings[in.ring];
      for (const xyrec& end : {ring[in.segment], ring[(static_cast<size_t>(in.segment) + 1) % ring.size()]})
        reaches.push_back({in.p, end, in.d});
    }
    auto byEnds = [](const Reach& l, const Reach& r) {
      return before(l.from, r.from) || (l.from == r.from && before(l.to, r.to));
    };
    std::sort(reaches.begin(), reaches.end(), byEnds);
    auto farther = [&](const Insert& in) {
      const Txyvalues& ring = rings[in.ring];
      for (const xyrec& end : {ring[in.segment], ring[(static_cast<size_t>(in.segment) + 1) % ring.size()]})
        for (auto r = std::lower_bound(reaches.begin(), reaches.end(), Reach{end, in.p, 0}, byEnds);
             r != reaches.end() && r->from == end && r->to == in.p; ++r)
          if (r->d < in.d) return true;
      return false;
    };
    inserts.erase(std::remove_if(inserts.begin(), inserts.end(), farther), inserts.end());
  }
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

// The loops of a closed walk of nodes, split where it passes a node twice (unless kept); a pass
// into a node and back out along the same edge is no split, and a loop there and back along one
// edge is dropped.
void splitWalk(const std::vector<int32_t>& walk, const std::vector<char>& kept, std::vector<std::vector<int32_t>>& loops) {
  const auto n = static_cast<int32_t>(walk.size());
  std::vector<int32_t> stack;
  for (int32_t i = 0; i <= n; ++i) {
    const int32_t v = walk[i % n];
    const auto seen = std::find(stack.rbegin(), stack.rend(), v);
    if (seen == stack.rend() || i == n || kept[static_cast<size_t>(v)]) {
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

// Whether a vertex of the polygon lies within the tolerance of a segment (or vertex) other than its
// own two: only then may a ring touch itself or another. Found through the pairs of segments
// whose boxes come that near, without copying the rings, as most polygons need nothing.
bool mayTouch(const TpolyXyValues& poly, double eq) {
  const size_t n = poly.size();
  std::vector<geom::TsegmentTree> trees(n);
  std::vector<geom::Extent> boxes(n);
  for (size_t r = 0; r < n; ++r) {
    trees[r].build(poly[r]);
    if (poly[r].size() >= 2) boxes[r] = trees[r].pointsBox(0, static_cast<int32_t>(poly[r].size()) - 1);
  }
  bool found = false;
  auto near = [&](const xyrec& v, const xyrec& p, const xyrec& q) {
    return createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y) <= eq;
  };
  auto pair = [&](const Txyvalues& a, int32_t i, const Txyvalues& b, int32_t j) {
    if (found) return;
    const xyrec &p = a[i], &q = a[i + 1], &r = b[j], &s = b[j + 1];
    found = near(p, r, s) || near(q, r, s) || near(r, p, q) || near(s, p, q);
  };
  for (size_t a = 0; a < n && !found; ++a) {
    const Txyvalues& ring = poly[a];
    const auto last = static_cast<int32_t>(ring.size()) - 2;
    const bool closed = ring.size() > 2 && ring.front() == ring.back();
    trees[a].selfPairs(eq, [&](int32_t i, int32_t j) {
      // Neighbours share a vertex, as the last and first segments of a closed ring do.
      if (j == i + 1 || (closed && i == 0 && j == last)) return;
      pair(ring, i, ring, j);
    });
  }
  if (!found)
    boxPairs(boxes, eq, [&](size_t a, size_t b) {
      if (!found && poly[a].size() >= 2 && poly[b].size() >= 2)
        geom::TsegmentTree::pairs(trees[a], trees[b], eq, [&](int32_t i, int32_t j) { pair(poly[a], i, poly[b], j); });
    });
  return found;
}

// Whether the polygon passes within the tolerance of one of the points twice (two segments that
// are not neighbours come that near it): only where rings touch may a polygon need rebuilding, and
// a caller that knows where they may touch asks there alone.
bool touchesAt(const TpolyXyValues& poly, const Txyvalues& points, double eq) {
  const size_t n = poly.size();
  std::vector<geom::TsegmentTree> trees(n);
  for (size_t r = 0; r < n; ++r) trees[r].build(poly[r]);
  struct Seg {
    size_t ring;
    int32_t k;
  };
  std::vector<Seg> near;
  // With many rings, only those whose boxes reach a point are asked (a ring with a coordinate that
  // is not a number always is: its tree takes such a segment to meet everything).
  constexpr size_t kIndexFrom = 8;
  geom::TboxIndex index;
  std::vector<size_t> always, asked;
  if (n > kIndexFrom) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<geom::Extent> boxes(n, {nan, nan, nan, nan});
    for (size_t r = 0; r < n; ++r) {
      const Txyvalues& ring = poly[r];
      if (ring.size() < 2) continue;  // no segment to find
      geom::Extent b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
      bool bad = false;
      for (const xyrec& q : ring) {
        bad = bad || std::isnan(q.x) || std::isnan(q.y);
        b = {std::min(b.x1, q.x), std::min(b.y1, q.y), std::max(b.x2, q.x), std::max(b.y2, q.y)};
      }
      if (bad)
        always.push_back(r);
      else
        boxes[r] = b;
    }
    index.build(boxes);
  }
  for (const xyrec& h : points) {
    const double w = eq + geom::roundingSlack(h.x, h.y);
    const geom::Extent box{h.x - w, h.y - w, h.x + w, h.y + w};
    near.clear();
    auto ask = [&](size_t r) {
      const Txyvalues& ring = poly[r];
      trees[r].query(box, [&](int32_t k) {
        if (createTrig().DistanceTo(h.x, h.y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y) <= eq) near.push_back({r, k});
        return false;
      });
    };
    if (n > kIndexFrom) {
      asked = always;
      index.query(box, [&](int32_t r) {
        asked.push_back(static_cast<size_t>(r));
        return false;
      });
      for (const size_t r : asked) ask(r);
    } else {
      for (size_t r = 0; r < n; ++r) ask(r);
    }
    for (size_t i = 0; i < near.size(); ++i)
      for (size_t j = i + 1; j < near.size(); ++j) {
        if (near[i].ring != near[j].ring) return true;
        const auto last = static_cast<int32_t>(poly[near[i].ring].size()) - 2;
        const int32_t a = std::min(near[i].k, near[j].k), b = std::max(near[i].k, near[j].k);
        if (b != a + 1 && !(a == 0 && b == last)) return true;
      }
  }
  return false;
}

// Whether a ring run along there and back is kept (a line joining two of a polygon's rings, where
// it was cut) or dropped (the polygon as the set of points it covers).
enum class Lines { Keep, Drop };

// The polygon's faces as polygons; false when it needs nothing, or when its edges do not make
// faces (rings that cross), and it is then kept as it is. With Lines::Drop, false also when no
// ring runs along itself there and back. strays, where given: the holes that fit in no outer ring
// (the answer otherwise false), and the rings taken each as it runs (a face whose ring runs round
// such a hole too, larger than the face, is no anticlockwise ring).
bool splitPolygon(TlineMan& lm, const TpolyXyValues& poly, const Txyvalues* hints,
                  const std::function<bool(const xyrec&)>& keep, TpolyPolyXYvalues& parts,
                  Lines lines = Lines::Keep, std::vector<Txyvalues>* strays = nullptr) {
  // Lines are dropped where a ring comes within four tolerances of itself, as a polygon's rings
  // are made to meet (ringsMeetingExactly): a slit narrower than that is one the clips would judge
  // each their own way.
  const double tolerance = (lines == Lines::Drop ? 4 : 1) * createTrig().equality;
  if (hints ? !touchesAt(poly, *hints, tolerance) : !mayTouch(poly, tolerance)) return false;
  std::vector<Txyvalues> rings;
  if (!openRings(lm, poly, rings, strays != nullptr)) return false;
  node(rings, tolerance);
  std::vector<xyrec> points;
  for (const Txyvalues& ring : rings) points.insert(points.end(), ring.begin(), ring.end());
  std::sort(points.begin(), points.end(), xyOrder);
  if (std::adjacent_find(points.begin(), points.end()) == points.end()) return false;  // no node met twice
  points.erase(std::unique(points.begin(), points.end()), points.end());
  auto nodeOf = [&](const xyrec& p) {
    return static_cast<int32_t>(std::lower_bound(points.begin(), points.end(), p, xyOrder) - points.begin());
  };

  struct Edge {
    int32_t from, to;
    double angle;
  };
  std::vector<Edge> edges;
  std::vector<int32_t> ringNext;  // the edge after each in its own ring
  std::vector<int32_t> ringOf;
  for (size_t r = 0; r < rings.size(); ++r) {
    const Txyvalues& ring = rings[r];
    const auto first = static_cast<int32_t>(edges.size());
    for (size_t k = 0; k < ring.size(); ++k) {
      const xyrec &p = ring[k], &q = ring[(k + 1) % ring.size()];
      const int32_t e = static_cast<int32_t>(edges.size());
      edges.push_back({nodeOf(p), nodeOf(q), std::atan2(q.y - p.y, q.x - p.x)});
      ringNext.push_back(k + 1 < ring.size() ? e + 1 : first);
      ringOf.push_back(static_cast<int32_t>(r));
    }
  }
  // An edge two rings run along either way bounds nothing: the polygon's inside would lie on both
  // sides of it by one ring and the other (a hole's edge on the outer ring, or on another hole's).
  // Both go, and the rings join there. (One ring there and back, joined to another along a line,
  // stays so, unless such lines are dropped.)
  std::vector<char> used(edges.size(), 0);
  bool dropped = false;
  {
    std::vector<int32_t> order(edges.size());
    for (size_t e = 0; e < edges.size(); ++e) order[e] = static_cast<int32_t>(e);
    auto key = [&](int32_t e, bool reversed) {
      const Edge& d = edges[static_cast<size_t>(e)];
      return reversed ? std::pair{d.to, d.from} : std::pair{d.from, d.to};
    };
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return key(a, false) < key(b, false); });
    for (size_t e = 0; e < edges.size(); ++e) {
      if (used[e]) continue;
      const auto want = key(static_cast<int32_t>(e), true);
      for (auto it = std::lower_bound(order.begin(), order.end(), want,
                                      [&](int32_t a, const std::pair<int32_t, int32_t>& w) { return key(a, false) < w; });
           it != order.end() && key(*it, false) == want; ++it)
        if (!used[static_cast<size_t>(*it)] &&
            (ringOf[static_cast<size_t>(*it)] != ringOf[e] || lines == Lines::Drop)) {
          dropped = dropped || ringOf[static_cast<size_t>(*it)] == ringOf[e];
          used[e] = used[static_cast<size_t>(*it)] = 1;
          break;
        }
    }
  }
  if (lines == Lines::Drop && !dropped) return false;
  std::vector<std::vector<int32_t>> out(points.size());
  for (size_t e = 0; e < edges.size(); ++e)
    if (!used[e]) out[edges[e].from].push_back(static_cast<int32_t>(e));
  // Nodes where the polygon is not to part: its rings run on through them as they are.
  std::vector<char> kept(points.size(), 0);
  if (keep)
    for (size_t v = 0; v < points.size(); ++v) kept[v] = out[v].size() >= 2 && keep(points[v]);
  constexpr double kTurn = 2 * std::numbers::pi;
  // The edge a face walk goes on by from e, from among those not walked yet (but the walk's first):
  // where nodes a tolerance apart make edges of no reliable direction, the turn alone could lead
  // back onto a face already walked.
  auto next = [&](int32_t e, int32_t start) {
    const Edge& in = edges[e];
    if (kept[static_cast<size_t>(in.to)]) return ringNext[static_cast<size_t>(e)];
    const xyrec &a = points[in.from], &b = points[in.to];
    const double back = std::atan2(a.y - b.y, a.x - b.x);
    int32_t best = -1;
    double bestTurn = 0;
    for (int32_t f : out[in.to]) {
      if (used[static_cast<size_t>(f)] && f != start) continue;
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

  std::vector<std::vector<int32_t>> loops;
  for (size_t start = 0; start < edges.size(); ++start) {
    if (used[start]) continue;
    std::vector<int32_t> walk;
    auto e = static_cast<int32_t>(start);
    while (true) {
      used[e] = 1;
      walk.push_back(edges[e].from);
      const int32_t f = next(e, static_cast<int32_t>(start));
      if (f == static_cast<int32_t>(start)) break;
      if (f < 0 || used[f]) return false;
      e = f;
    }
    splitWalk(walk, kept, loops);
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
  // One outer ring with as many holes as before: the polygon was whole (a hole touching its outer
  // ring comes apart again the same), and keeps its rings, unless lines were dropped from them.
  if (shells.empty() || (shells.size() == 1 && holes.size() + 1 == rings.size() && !dropped)) return false;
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
    if (holder < 0) {
      if (!strays) return false;
      strays->push_back(std::move(h.ring));
      continue;
    }
    polys[holder].push_back(std::move(h.ring));
  }
  parts = std::move(polys);
  return true;
}

}  // namespace

namespace geom {

void separateFaces(TlineMan& lm, TpolyPolyXYvalues& polys, const Txyvalues* hints,
                   const std::function<bool(const xyrec&)>& keep) {
  // Each polygon is asked only about the points within its box: the pieces of a clip lie apart.
  Txyvalues sorted;
  if (hints) {
    sorted = *hints;
    std::sort(sorted.begin(), sorted.end(), xyOrder);
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  }
  const double eq = createTrig().equality;
  TpolyPolyXYvalues rebuilt;
  Txyvalues local;
  for (TpolyXyValues& poly : polys) {
    if (hints) {
      double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      lm.bounds(x1, y1, x2, y2, poly);
      const double w = eq + geom::roundingSlack(std::max(std::abs(x1), std::abs(x2)), std::max(std::abs(y1), std::abs(y2)));
      local.clear();
      for (auto at = std::lower_bound(sorted.begin(), sorted.end(), xyrec{x1 - w, -std::numeric_limits<double>::infinity()}, xyOrder);
           at != sorted.end() && at->x <= x2 + w; ++at)
        if (at->y >= y1 - w && at->y <= y2 + w) local.push_back(*at);
    }
    TpolyPolyXYvalues parts;
    if ((!hints || !local.empty()) && splitPolygon(lm, poly, hints ? &local : nullptr, keep, parts)) {
      for (TpolyXyValues& p : parts) rebuilt.push_back(std::move(p));
    } else {
      rebuilt.push_back(std::move(poly));
    }
  }
  polys = std::move(rebuilt);
}

// Whether two vertices of one ring that are not neighbours lie within `within` of each other: a
// line a ring runs along there and back, or a slit that narrow, has such a pair at each of its
// ends. One sort of a ring's vertices by x answers it, where the pairs of its segments that come
// near each other cost many times that for a long ring that has none.
bool nearOwnVertices(const TpolyXyValues& poly, double within) {
  std::vector<std::pair<double, int32_t>> order;  // x and place, sorted by x
  for (const Txyvalues& ring : poly) {
    const auto n = static_cast<int32_t>(ring.size()) - (ring.size() > 1 && ring.front() == ring.back() ? 1 : 0);
    // A coordinate that is not a number has no order to sort by (nor a line to open).
    auto finite = [](const xyrec& q) { return std::isfinite(q.x) && std::isfinite(q.y); };
    if (n < 4 || !std::all_of(ring.begin(), ring.end(), finite)) continue;
    order.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = {ring[static_cast<size_t>(i)].x, i};
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i) {
      const xyrec& p = ring[static_cast<size_t>(order[i].second)];
      for (size_t j = i + 1; j < order.size() && order[j].first - p.x <= within; ++j) {
        const xyrec& q = ring[static_cast<size_t>(order[j].second)];
        const int32_t gap = std::abs(order[i].second - order[j].second);
        if (gap == 1 || gap == n - 1 || !(std::abs(q.y - p.y) <= within)) continue;
        if (std::hypot(q.x - p.x, q.y - p.y) <= within) return true;
      }
    }
  }
  return false;
}

bool ringNearItself(const TpolyXyValues& poly, double x1, double y1, double x2, double y2, double within) {
  struct Seg {
    double left;
    size_t ring;
    size_t k;
  };
  const Extent where{x1 - within, y1 - within, x2 + within, y2 + within};
  std::vector<Seg> segs;
  for (size_t r = 0; r < poly.size(); ++r) {
    const Txyvalues& ring = poly[r];
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      const Extent e = segmentExtent(ring[k], ring[k + 1]);
      if (meets(e, where)) segs.push_back({e.x1, r, k});
    }
  }
  if (segs.size() < 2) return false;
  // Each ring's segments by their left ends: rings apart are made to meet exactly beforehand.
  std::sort(segs.begin(), segs.end(),
            [](const Seg& a, const Seg& b) { return a.ring != b.ring ? a.ring < b.ring : a.left < b.left; });
  const Ttrig& trig = createTrig();
  // How near the ends of one segment come to the other, but for an end the two share.
  auto nearest = [&](const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d) {
    double least = std::numeric_limits<double>::infinity();
    for (const xyrec* p : {&a, &b})
      if (!(*p == c) && !(*p == d)) least = std::min(least, trig.DistanceTo(p->x, p->y, c.x, c.y, d.x, d.y));
    for (const xyrec* p : {&c, &d})
      if (!(*p == a) && !(*p == b)) least = std::min(least, trig.DistanceTo(p->x, p->y, a.x, a.y, b.x, b.y));
    return least;
  };
  for (size_t i = 0; i < segs.size(); ++i) {
    const Txyvalues& ri = poly[segs[i].ring];
    const xyrec &a = ri[segs[i].k], &b = ri[segs[i].k + 1];
    const Extent ei = segmentExtent(a, b);
    for (size_t j = i + 1; j < segs.size() && segs[j].ring == segs[i].ring && segs[j].left <= ei.x2 + within; ++j) {
      // A ring's neighbouring segments meet anyway.
      const size_t n = ri.size() - 1, ki = segs[i].k, kj = segs[j].k;
      const bool closed = ri.front() == ri.back();
      if (ki + 1 == kj || kj + 1 == ki || (closed && ((ki == 0 && kj + 1 == n) || (kj == 0 && ki + 1 == n)))) continue;
      const xyrec &c = ri[kj], &d = ri[kj + 1];
      if (!meets(ei, segmentExtent(c, d), within)) continue;
      if (nearest(a, b, c, d) <= within) return true;
    }
  }
  return false;
}

bool cutAcrossOwnLine(const TpolyXyValues& poly, const std::vector<TcutsAt>& cuts) {
  struct Cut {
    xyrec at;
    size_t ring;
    int32_t segment;
    bool atVertex;
  };
  std::vector<Cut> all;
  for (size_t r = 0; r < cuts.size() && r < poly.size(); ++r)
    for (const TcutAt& c : cuts[r]) {
      const Txyvalues& ring = poly[r];
      const auto s = static_cast<size_t>(c.segment);
      if (s + 1 >= ring.size()) continue;
      const xyrec &a = ring[s], &b = ring[s + 1];
      all.push_back({{a.x + c.fraction * (b.x - a.x), a.y + c.fraction * (b.y - a.y)}, r, c.segment, c.fraction == 0});
    }
  if (all.size() < 2) return false;
  std::sort(all.begin(), all.end(), [](const Cut& l, const Cut& m) { return l.at.x < m.at.x; });
  const double eq = createTrig().equality;
  // The segments a cut lies on: its own, and the one before where it is at a vertex.
  auto segments = [&](const Cut& c, std::pair<xyrec, xyrec> out[2]) {
    const Txyvalues& ring = poly[c.ring];
    const auto s = static_cast<size_t>(c.segment);
    int n = 0;
    out[n++] = {ring[s], ring[s + 1]};
    if (c.atVertex) {
      const bool closed = ring.size() > 2 && ring.front() == ring.back();
      if (s > 0) {
        out[n++] = {ring[s - 1], ring[s]};
      } else if (closed) {
        out[n++] = {ring[ring.size() - 2], ring[0]};
      }
    }
    return n;
  };
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size() && all[j].at.x - all[i].at.x <= eq; ++j) {
      if (!(std::abs(all[j].at.y - all[i].at.y) <= eq)) continue;
      std::pair<xyrec, xyrec> si[2], sj[2];
      const int ni = segments(all[i], si), nj = segments(all[j], sj);
      for (int a = 0; a < ni; ++a)
        for (int b = 0; b < nj; ++b)
          if (si[a].first == sj[b].second && si[a].second == sj[b].first) return true;
    }
  return false;
}

void keepFacesInside(TpolyPolyXYvalues& faces, const std::function<bool(const TpolyXyValues&)>& inside) {
  auto keepInside = [&](TpolyPolyXYvalues& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const TpolyXyValues& p) { return !inside(p); }), list.end());
  };
  TlineMan& lm = createLineman();
  const double eq = createTrig().equality;
  TpolyPolyXYvalues opened;
  std::vector<Txyvalues> strays;
  for (const TpolyXyValues& face : faces) {
    TpolyPolyXYvalues parts;
    std::vector<Txyvalues> found;
    if (nearOwnVertices(face, 4 * eq) && splitPolygon(lm, face, nullptr, {}, parts, Lines::Drop, &found) &&
        !found.empty()) {
      for (TpolyXyValues& p : parts) opened.push_back(std::move(p));
      for (Txyvalues& h : found) strays.push_back(std::move(h));
    } else {
      opened.push_back(face);
    }
  }
  if (strays.empty()) {
    keepInside(faces);
    return;
  }
  keepInside(opened);
  // Each hole to the smallest face kept that holds its point; where one fits in none, the faces
  // are kept as they came.
  std::vector<std::pair<size_t, Txyvalues>> homes;
  for (Txyvalues& h : strays) {
    const xyrec t = interiorPoint(h);
    int32_t best = -1;
    double bestArea = 0;
    for (size_t k = 0; k < opened.size(); ++k) {
      if (!lm.inPolygon(t.x, t.y, opened[k])) continue;
      const double a = std::abs(lm.area(opened[k][0]));
      if (best < 0 || a < bestArea) {
        best = static_cast<int32_t>(k);
        bestArea = a;
      }
    }
    if (best < 0) {
      keepInside(faces);
      return;
    }
    homes.emplace_back(static_cast<size_t>(best), std::move(h));
  }
  for (auto& [k, h] : homes) opened[k].push_back(std::move(h));
  faces = std::move(opened);
}

bool openLines(const TpolyXyValues& poly, TpolyPolyXYvalues& parts) {
  parts.clear();
  if (!nearOwnVertices(poly, 4 * createTrig().equality)) return false;
  if (splitPolygon(createLineman(), poly, nullptr, {}, parts, Lines::Drop)) return true;
  parts.clear();
  return false;
}

const TpolyXyValues& ringsMeetingExactly(const TpolyXyValues& poly, TpolyXyValues& store,
                                         std::vector<std::pair<xyrec, xyrec>>* moves, TpolyPolyXYvalues* apart) {
  const double eq = 4 * createTrig().equality;
  const size_t n = poly.size();
  if (n < 2 || !(eq > 0)) return poly;
  // The earlier ring stays as it is (the outer ring first of all): a vertex of a later ring beside
  // one of its vertices takes that vertex's place, one beside its edge goes onto the edge, at its
  // foot there, which the edge gets as a vertex; a vertex of the earlier ring beside a later ring's
  // edge is put into that edge.
  struct Snap {
    size_t ring = 0;
    int32_t k = -1;  // the vertex moved, or -1
    xyrec to;
    size_t into = 0;
    int32_t segment = -1;  // the segment given a vertex, or -1
    double u = 0;
    xyrec p;
  };
  const TpolyXyValues* rings = &poly;
  // Rings running along one edge either way as given (holes sharing an edge) are joined as those
  // made to meet are.
  bool sharedEdge = false;
  for (int pass = 0; pass < 3; ++pass) {
    const TpolyXyValues& xy = *rings;
    std::vector<TsegmentTree> trees(n);
    std::vector<Extent> boxes(n);
    for (size_t r = 0; r < n; ++r) {
      trees[r].build(xy[r]);
      if (xy[r].size() >= 2) boxes[r] = trees[r].pointsBox(0, count(xy[r]) - 1);
    }
    std::vector<Snap> snaps;
    // Vertex k of ring r against segment s of ring t.
    auto test = [&](size_t r, int32_t k, size_t t, int32_t s) {
      const xyrec& v = xy[r][k];
      const xyrec &p = xy[t][s], &q = xy[t][s + 1];
      if (v == p || v == q) return;
      double u = 0, fx = 0, fy = 0;
      if (!(createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y, u, fx, fy) <= eq)) return;
      const double dp = std::hypot(v.x - p.x, v.y - p.y), dq = std::hypot(v.x - q.x, v.y - q.y);
      Snap snap;
      if (std::min(dp, dq) <= eq) {
        const int32_t w = dp <= dq ? s : s + 1;
        snap.ring = r > t ? r : t;
        snap.k = r > t ? k : w;
        snap.to = r > t ? xy[t][w] : v;
      } else if (!(u > 0 && u < 1)) {
        return;
      } else if (r > t) {
        snap.ring = r;
        snap.k = k;
        snap.to = {fx, fy};
        snap.into = t;
        snap.segment = s;
        snap.u = u;
        snap.p = snap.to;
      } else {
        snap.into = t;
        snap.segment = s;
        snap.u = u;
        snap.p = v;
      }
      snaps.push_back(snap);
    };
    boxPairs(boxes, eq, [&](size_t a, size_t b) {
      if (xy[a].size() < 2 || xy[b].size() < 2) return;
      TsegmentTree::pairs(trees[a], trees[b], eq, [&](int32_t i, int32_t j) {
        const xyrec &p = xy[a][i], &q = xy[a][i + 1], &v = xy[b][j], &w = xy[b][j + 1];
        sharedEdge = sharedEdge || (!(p == q) && ((p == w && q == v) || (p == v && q == w)));
        test(a, i, b, j);
        test(a, i + 1, b, j);
        test(b, j, a, i);
        test(b, j + 1, a, i);
      });
    });
    if (snaps.empty()) break;
    TpolyXyValues next = xy;
    std::vector<std::vector<char>> moved(n);
    for (size_t r = 0; r < n; ++r) moved[r].assign(xy[r].size(), 0);
    struct Insert {
      size_t ring;
      int32_t segment;
      double u;
      xyrec p;
    };
    std::vector<Insert> inserts;
    for (const Snap& snap : snaps) {
      if (snap.k >= 0) {
        // A vertex moves once; a ring's closing point with its first.
        Txyvalues& ring = next[snap.ring];
        const auto last = static_cast<int32_t>(ring.size()) - 1;
        const int32_t k = snap.k == last && ring.size() > 1 && ring.front() == ring.back() ? 0 : snap.k;
        if (moved[snap.ring][static_cast<size_t>(k)]) continue;
        moved[snap.ring][static_cast<size_t>(k)] = 1;
        if (moves) moves->push_back({ring[static_cast<size_t>(k)], snap.to});
        ring[static_cast<size_t>(k)] = snap.to;
        if (k == 0 && ring.size() > 1 && xy[snap.ring].front() == xy[snap.ring].back()) ring.back() = snap.to;
      }
      if (snap.segment >= 0) inserts.push_back({snap.into, snap.segment, snap.u, snap.p});
    }
    std::sort(inserts.begin(), inserts.end(), [](const Insert& l, const Insert& r) {
      return l.ring != r.ring ? l.ring < r.ring : (l.segment != r.segment ? l.segment < r.segment : l.u < r.u);
    });
    size_t at = 0;
    for (size_t r = 0; r < n && at < inserts.size(); ++r) {
      if (inserts[at].ring != r) continue;
      Txyvalues out;
      const Txyvalues& ring = next[r];
      for (int32_t k = 0; k < count(ring); ++k) {
        addPoint(out, ring[static_cast<size_t>(k)]);
        for (; at < inserts.size() && inserts[at].ring == r && inserts[at].segment == k; ++at)
          addPoint(out, inserts[at].p);
      }
      next[r] = std::move(out);
    }
    store = std::move(next);
    rings = &store;
  }
  if (rings != &store) {
    if (!sharedEdge) return poly;
    store = poly;
  }
  // Rings now meeting along an edge (a hole's edge a hair inside the outer ring's, now on it) are
  // joined there: the polygon is rebuilt from its edges, the edge there and back dropped, when it
  // stays one polygon. Its rings run the kernel's way for it, whichever way they were given.
  TlineMan& lm = createLineman();
  for (size_t r = 0; r < store.size(); ++r)
    if ((r == 0) != (lm.area(store[r]) > 0)) std::reverse(store[r].begin(), store[r].end());
  TpolyPolyXYvalues faces{store};
  separateFaces(lm, faces);
  if (faces.size() == 1) store = std::move(faces[0]);
  else if (apart && faces.size() > 1) *apart = std::move(faces);
  return store;
}

void touchPoints(const TpolyXyValues& rings, Txyvalues& points) {
  const double eq = createTrig().equality;
  const size_t n = rings.size();
  if (n < 2) return;
  std::vector<geom::TsegmentTree> trees(n);
  std::vector<geom::Extent> boxes(n);
  for (size_t r = 0; r < n; ++r) {
    trees[r].build(rings[r]);
    if (rings[r].size() >= 2) boxes[r] = trees[r].pointsBox(0, static_cast<int32_t>(rings[r].size()) - 1);
  }
  auto add = [&](const xyrec& v, const xyrec& p, const xyrec& q) {
    if (createTrig().DistanceTo(v.x, v.y, p.x, p.y, q.x, q.y) <= eq) points.push_back(v);
  };
  boxPairs(boxes, eq, [&](size_t a, size_t b) {
    const Txyvalues &ra = rings[a], &rb = rings[b];
    if (ra.size() < 2 || rb.size() < 2) return;
    geom::TsegmentTree::pairs(trees[a], trees[b], eq, [&](int32_t i, int32_t j) {
      add(ra[i], rb[j], rb[j + 1]);
      add(ra[i + 1], rb[j], rb[j + 1]);
      add(rb[j], ra[i], ra[i + 1]);
      add(rb[j + 1], ra[i], ra[i + 1]);
    });
  });
}

}  // namespace geom
