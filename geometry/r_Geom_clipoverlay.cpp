// Clipping a polygon to a region whose rings come within the tolerance of its own: the two noded
// together, then every edge piece judged on its own. Where rings run along each other a rule about
// whole rings, or about points sampled along them, cannot tell a ring that follows the other all
// the way from one that leaves it between the points asked; pieces noded together can.
// Invariants: (1) a vertex of either within the tolerance of a vertex of the other is one with it,
// and one within the tolerance of the other's segment lies on it, the segment split there, both
// ways; of the two, the one inside the other polygon stays where it is (it bounds the answer
// there), and segments that cross strictly are split at the crossing, so the two share exactly
// the nodes they meet at; (2) a piece is shared when the other has a piece between the same two
// nodes, and otherwise lies wholly on one side of the other, judged at its own middle, exactly;
// (3) the answer's rings are traced from the kept pieces only, each face on its own where faces
// touch, but where the object's own ring touches itself, which the piece stays as the object is.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clipparts.h"
#include "geometry/r_Geom_clipregion.h"
#include "geometry/r_Geom_internal.h"
#include "geometry/r_Geom_overlay.h"

namespace geom {

namespace {

using Rings = std::vector<Txyvalues>;

Rings closedRings(const TpolyXyValues& poly) {
  Rings rings;
  for (const Txyvalues& ring : poly) {
    Txyvalues r;
    for (const xyrec& p : ring)
      if (r.empty() || !(r.back() == p)) r.push_back(p);
    if (r.size() >= 2 && r.front() == r.back()) r.pop_back();
    if (r.size() < 2) {
      rings.emplace_back();
      continue;
    }
    r.push_back(r.front());
    rings.push_back(std::move(r));
  }
  return rings;
}

// The box of all the rings' points (NaN where there is none).
Extent extentOf(const Rings& rings) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  Extent all{nan, nan, nan, nan};
  for (const Txyvalues& ring : rings)
    for (const xyrec& q : ring)
      if (std::isfinite(q.x) && std::isfinite(q.y))
        all = std::isnan(all.x1) ? Extent{q.x, q.y, q.x, q.y}
                                 : Extent{std::min(all.x1, q.x), std::min(all.y1, q.y), std::max(all.x2, q.x),
                                          std::max(all.y2, q.y)};
  return all;
}

// Whether p lies inside the rings (odd crossings of a ray towards +x), decided exactly.
bool insideRings(const Rings& rings, const RingTrees& trees, const xyrec& p) {
  const Extent ray{p.x, p.y, std::numeric_limits<double>::infinity(), p.y};
  bool in = false;
  for (const int32_t r : trees.near(ray)) {
    const Txyvalues& ring = rings[r];
    trees[r].query(ray, [&](int32_t k) {
      const xyrec &a = ring[k], &b = ring[k + 1];
      if ((a.y > p.y) == (b.y > p.y)) return false;
      const int side = orientation(a, b, p);
      if (b.y > a.y ? side > 0 : side < 0) in = !in;
      return false;
    });
  }
  return in;
}

// The same, by a ray leaving by the nearest side of the rings' box (all): towards +x along a long
// comb the ray meets every tooth, and the clip asks once for each piece. The ray towards +x
// answers for p what every ray answers for p moved right by a hair and up by a far smaller one,
// which lies on no segment: so a segment through p is counted where that point's ray crosses it,
// and a point on the rings gets the answer it always got.
bool insideRings(const Rings& rings, const RingTrees& trees, const Extent& all, const xyrec& p) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  enum { PlusX, MinusX, PlusY, MinusY } way = PlusX;
  double reach = all.x2 - p.x;
  if (p.x - all.x1 < reach) way = MinusX, reach = p.x - all.x1;
  if (all.y2 - p.y < reach) way = PlusY, reach = all.y2 - p.y;
  if (p.y - all.y1 < reach) way = MinusY;
  if (way == PlusX) return insideRings(rings, trees, p);
  const Extent ray = way == MinusX  ? Extent{-inf, p.y, p.x, p.y}
                     : way == PlusY ? Extent{p.x, p.y, p.x, inf}
                                    : Extent{p.x, -inf, p.x, p.y};
  bool in = false;
  for (const int32_t r : trees.near(ray)) {
    const Txyvalues& ring = rings[r];
    trees[r].query(ray, [&](int32_t k) {
      const xyrec &a = ring[k], &b = ring[k + 1];
      bool crosses = false;
      if (way == MinusX) {
        if ((a.y > p.y) == (b.y > p.y)) return false;
        // Left of p, or through it (the moved point is right of it).
        const int side = orientation(a, b, p);
        crosses = side == 0 || (b.y > a.y ? side < 0 : side > 0);
      } else {
        if ((a.x > p.x) == (b.x > p.x)) return false;
        const int side = orientation(a, b, p);
        // Through p, the segment passes above the moved point where it rises to the right.
        const bool above = side == 0 ? b.y != a.y && (b.y > a.y) == (b.x > a.x) : (b.x > a.x ? side < 0 : side > 0);
        crosses = way == PlusY ? above : !above;
      }
      if (crosses) in = !in;
      return false;
    });
  }
  return in;
}

// Each vertex of a within eq of a vertex of b is one with the nearest such vertex: the one inside
// the other polygon stays where it is, as the answer is bounded by it there; the region's
// where neither or both are.
void snapVertices(Rings& a, Rings& b, double eq) {
  const RingTrees ta(ringsOf(a)), tb(ringsOf(b));
  const Extent ea = extentOf(a), eb = extentOf(b);
  std::vector<std::pair<xyrec*, xyrec>> moves;
  for (Txyvalues& ring : a) {
    if (ring.size() < 2) continue;
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      xyrec& v = ring[i];
      const double w = eq + roundingSlack(v.x, v.y);
      const Extent box{v.x - w, v.y - w, v.x + w, v.y + w};
      double best = eq;
      xyrec* to = nullptr;
      for (const int32_t r : tb.near(box))
        tb[r].query(box, [&](int32_t k) {
          // The ring's last point is its first.
          const size_t next = static_cast<size_t>(k) + 2 == b[r].size() ? 0 : static_cast<size_t>(k) + 1;
          for (xyrec* q : {&b[r][k], &b[r][next]}) {
            const double d = std::hypot(q->x - v.x, q->y - v.y);
            if (d <= best && !(*q == v)) {
              best = d;
              to = q;
            }
          }
          return false;
        });
      if (!to) continue;
      if (insideRings(b, tb, eb, v) && !insideRings(a, ta, ea, *to))
        moves.push_back({to, v});
      else
        moves.push_back({&v, *to});
    }
  }
  for (const auto& [at, to] : moves) *at = to;
  for (Rings* rings : {&a, &b})
    for (Txyvalues& ring : *rings) {
      if (ring.size() < 2) continue;
      // A ring's last point is its first; two vertices moved onto one are one.
      Txyvalues tidy;
      for (size_t i = 0; i + 1 < ring.size(); ++i)
        if (tidy.empty() || !(tidy.back() == ring[i])) tidy.push_back(ring[i]);
      while (tidy.size() > 1 && tidy.back() == tidy.front()) tidy.pop_back();
      if (tidy.size() < 3) {
        ring.clear();
        continue;
      }
      tidy.push_back(tidy.front());
      ring = std::move(tidy);
    }
}

// Points to put into the rings' segments, each with its ring, segment and place along it: one
// list, where a list for every segment cost an allocation for each that got a point.
struct Insert {
  size_t ring, segment;
  double u;
  xyrec p;
};
using Inserts = std::vector<Insert>;

// Each vertex of rings within eq of a segment of other, strictly between its ends, put on the
// nearest such segment (moves) at its foot, which is put into that segment (in).
void verticesOnto(const Rings& rings, const Rings& other, const RingTrees& trees, const Extent& otherAll, double eq,
                  std::vector<std::vector<std::pair<size_t, xyrec>>>& moves, Inserts& in) {
  const Ttrig& trig = createTrig();
  for (size_t r = 0; r < rings.size(); ++r) {
    const Txyvalues& ring = rings[r];
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
      const xyrec& v = ring[i];
      const double w = eq + roundingSlack(v.x, v.y);
      const Extent box{v.x - w, v.y - w, v.x + w, v.y + w};
      double best = eq, at = 0;
      int32_t ringTo = -1, segTo = -1;
      xyrec foot;
      for (const int32_t o : trees.near(box))
        trees[o].query(box, [&](int32_t k) {
          const xyrec &a = other[o][k], &b = other[o][k + 1];
          if (v == a || v == b) return false;
          double u = 0, fx = 0, fy = 0;
          const double d = trig.DistanceTo(v.x, v.y, a.x, a.y, b.x, b.y, u, fx, fy);
          if (d <= best && u > 0 && u < 1 && !(xyrec{fx, fy} == a) && !(xyrec{fx, fy} == b)) {
            best = d;
            at = u;
            ringTo = o;
            segTo = k;
            foot = {fx, fy};
          }
          return false;
        });
      if (ringTo < 0) continue;
      // A vertex inside the other polygon bounds the answer where it is: the other's segment is
      // taken to it. One outside goes onto the segment, which bounds the answer there.
      if (insideRings(other, trees, otherAll, v)) {
        in.push_back({static_cast<size_t>(ringTo), static_cast<size_t>(segTo), at, v});
      } else {
        moves[r].push_back({i, foot});
        in.push_back({static_cast<size_t>(ringTo), static_cast<size_t>(segTo), at, foot});
      }
    }
  }
}

void applyMoves(Rings& rings, const std::vector<std::vector<std::pair<size_t, xyrec>>>& moves) {
  for (size_t r = 0; r < rings.size(); ++r) {
    if (moves[r].empty()) continue;
    Txyvalues& ring = rings[r];
    for (const auto& [i, to] : moves[r]) ring[i] = to;
    ring.back() = ring.front();
  }
}

void applyInserts(Rings& rings, Inserts& in) {
  std::stable_sort(in.begin(), in.end(), [](const Insert& l, const Insert& m) {
    return l.ring != m.ring ? l.ring < m.ring : (l.segment != m.segment ? l.segment < m.segment : l.u < m.u);
  });
  for (size_t at = 0; at < in.size();) {
    const size_t r = in[at].ring;
    Txyvalues& ring = rings[r];
    if (ring.size() < 2) {
      while (at < in.size() && in[at].ring == r) ++at;
      continue;
    }
    Txyvalues out;
    out.reserve(ring.size() + in.size() - at);
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      out.push_back(ring[k]);
      for (; at < in.size() && in[at].ring == r && in[at].segment == k; ++at)
        if (!(out.back() == in[at].p) && !(in[at].p == ring[k + 1])) out.push_back(in[at].p);
    }
    while (at < in.size() && in[at].ring == r) ++at;  // none beyond its segments
    out.push_back(ring.back());
    ring = std::move(out);
  }
}

// Where a-b and c-d cross with each end strictly on its own side of the other segment.
bool crossing(const xyrec& a, const xyrec& b, const xyrec& c, const xyrec& d, double& t, double& s) {
  if (orientation(c, d, a) * orientation(c, d, b) >= 0 || orientation(a, b, c) * orientation(a, b, d) >= 0)
    return false;
  const double rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  if (!(den != 0)) return false;
  t = std::clamp(((c.x - a.x) * sy - (c.y - a.y) * sx) / den, 0.0, 1.0);
  s = std::clamp(((c.x - a.x) * ry - (c.y - a.y) * rx) / den, 0.0, 1.0);
  return std::isfinite(t) && std::isfinite(s);
}

// Every strict crossing of a segment of a with one of b put into both, at one point: an end of
// either within eq of it where there is one.
void splitAtCrossings(Rings& a, Rings& b, double eq) {
  Inserts ia, ib;
  const RingTrees ta(ringsOf(a)), tb(ringsOf(b));
  for (size_t r = 0; r < a.size(); ++r) {
    if (a[r].size() < 2) continue;
    const Extent box = ta[r].pointsBox(0, ta[r].segments());
    for (const int32_t o : tb.near(box))
      TsegmentTree::pairs(ta[r], tb[o], 0, [&](int32_t i, int32_t j) {
        const xyrec &p = a[r][i], &q = a[r][i + 1], &c = b[o][j], &d = b[o][j + 1];
        double t = 0, s = 0;
        if (!crossing(p, q, c, d, t, s)) return;
        xyrec at{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
        double best = eq;
        int end = -1;
        const xyrec* ends[] = {&p, &q, &c, &d};
        for (int e = 0; e < 4; ++e) {
          const double dist = std::hypot(ends[e]->x - at.x, ends[e]->y - at.y);
          if (dist <= best) {
            best = dist;
            end = e;
          }
        }
        if (end >= 0) at = *ends[end];
        if (end >= 2 || end < 0) ia.push_back({r, static_cast<size_t>(i), t, at});
        if (end < 2) ib.push_back({static_cast<size_t>(o), static_cast<size_t>(j), s, at});
      });
  }
  applyInserts(a, ia);
  applyInserts(b, ib);
}

// The nodes of the noded rings: every vertex of both, equal points one node, numbered as they
// first come, through a table of their own open to the points (a hash map of points was asked a
// dozen times a vertex, each asking a list of its own). ids[w][r][k] is the node of vertex k of
// ring r of the object (w 0) or the region (w 1), the closing point as the first.
struct Nodes {
  std::vector<xyrec> points;
  std::vector<std::vector<int32_t>> ids[2];
  std::vector<char> in[2];  // whether a node is a vertex of the object's, or the region's, rings
  Nodes(const Rings& a, const Rings& b) {
    size_t total = 0;
    for (const Rings* rings : {&a, &b})
      for (const Txyvalues& ring : *rings) total += ring.size();
    size_t size = 16;
    while (size < 2 * total) size *= 2;
    std::vector<int32_t> table(size, -1);
    points.reserve(total);
    auto id = [&](xyrec p) {
      p = {p.x + 0.0, p.y + 0.0};  // -0 and 0 are one place
      const uint64_t bx = std::bit_cast<uint64_t>(p.x), by = std::bit_cast<uint64_t>(p.y);
      uint64_t h = bx * 0x9E3779B97F4A7C15ull ^ by;
      h ^= h >> 31;
      h *= 0xBF58476D1CE4E5B9ull;
      h ^= h >> 29;
      for (size_t at = h & (size - 1);; at = (at + 1) & (size - 1)) {
        int32_t& slot = table[at];
        if (slot < 0) {
          slot = static_cast<int32_t>(points.size());
          points.push_back(p);
          return slot;
        }
        const xyrec& q = points[static_cast<size_t>(slot)];
        if (std::bit_cast<uint64_t>(q.x) == bx && std::bit_cast<uint64_t>(q.y) == by) return slot;
      }
    };
    for (int32_t w = 0; w < 2; ++w) {
      const Rings& rings = w == 0 ? a : b;
      ids[w].resize(rings.size());
      for (size_t r = 0; r < rings.size(); ++r) {
        std::vector<int32_t>& ring = ids[w][r];
        ring.resize(rings[r].size());
        for (size_t k = 0; k + 1 < rings[r].size(); ++k) ring[k] = id(rings[r][k]);
        if (ring.size() >= 2) ring.back() = ring.front();
      }
    }
    for (int32_t w = 0; w < 2; ++w) {
      in[w].assign(points.size(), 0);
      for (const std::vector<int32_t>& ring : ids[w])
        for (const int32_t n : ring) in[w][static_cast<size_t>(n)] = 1;
    }
  }
};

// The edges of one side's rings by the node they leave, for asking whether it has an edge between
// two nodes.
class EdgeSet {
 public:
  EdgeSet(const std::vector<std::vector<int32_t>>& ids, size_t nodes) : first(nodes + 1, 0) {
    for (const std::vector<int32_t>& ring : ids)
      for (size_t k = 0; k + 1 < ring.size(); ++k) ++first[static_cast<size_t>(ring[k]) + 1];
    for (size_t n = 0; n < nodes; ++n) first[n + 1] += first[n];
    to.resize(first[nodes]);
    std::vector<int32_t> at(first.begin(), first.end() - 1);
    for (const std::vector<int32_t>& ring : ids)
      for (size_t k = 0; k + 1 < ring.size(); ++k)
        to[static_cast<size_t>(at[static_cast<size_t>(ring[k])]++)] = ring[k + 1];
  }
  [[nodiscard]] bool has(int32_t from, int32_t dest) const {
    for (int32_t e = first[static_cast<size_t>(from)]; e < first[static_cast<size_t>(from) + 1]; ++e)
      if (to[static_cast<size_t>(e)] == dest) return true;
    return false;
  }

 private:
  std::vector<int32_t> first, to;
};

enum class Label : uint8_t { Outside, Inside, SharedSame, SharedOpposite };

struct Edge {
  int32_t from, to;
  bool used = false;
};

// Each segment of rings labelled against the other's rings: shared (the other has a segment
// between the same nodes, either way) or inside or outside them at its middle. A run of segments
// between nodes the other does not have keeps one side: it meets the other nowhere.
std::vector<std::vector<Label>> labels(const Rings& rings, const std::vector<std::vector<int32_t>>& ids,
                                       const Rings& other, const RingTrees& otherTrees, const Extent& otherAll,
                                       const EdgeSet& otherEdges, const std::vector<char>& otherNodes) {
  std::vector<std::vector<Label>> out(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    const Txyvalues& ring = rings[r];
    if (ring.size() < 2) continue;
    out[r].resize(ring.size() - 1);
    bool known = false;
    Label side = Label::Outside;
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      const xyrec &a = ring[k], &b = ring[k + 1];
      const int32_t from = ids[r][k], to = ids[r][k + 1];
      if (otherEdges.has(from, to)) {
        out[r][k] = Label::SharedSame;
        known = false;
        continue;
      }
      if (otherEdges.has(to, from)) {
        out[r][k] = Label::SharedOpposite;
        known = false;
        continue;
      }
      if (!known || otherNodes[static_cast<size_t>(from)]) {
        const xyrec middle{(a.x + b.x) / 2, (a.y + b.y) / 2};
        side = insideRings(other, otherTrees, otherAll, middle) ? Label::Inside : Label::Outside;
        known = true;
      }
      out[r][k] = side;
    }
  }
  return out;
}

// The rings traced from the kept edges: at a node, the edge leaving next round from the way back
// (anticlockwise), which keeps to the face on the right; a ring passing a node twice is parted
// there.
std::vector<std::vector<int32_t>> trace(const std::vector<xyrec>& points, std::vector<Edge>& edges) {
  std::vector<std::vector<int32_t>> out(points.size());
  for (size_t e = 0; e < edges.size(); ++e) out[edges[e].from].push_back(static_cast<int32_t>(e));
  std::vector<std::vector<int32_t>> rings;
  std::vector<int32_t> at(points.size(), -1);  // place on the path being traced
  auto angle = [&](int32_t from, int32_t to) {
    return std::atan2(points[to].y - points[from].y, points[to].x - points[from].x);
  };
  constexpr double turn = 2 * std::numbers::pi;
  for (size_t start = 0; start < edges.size(); ++start) {
    if (edges[start].used) continue;
    std::vector<int32_t> path{edges[start].from};
    at[path[0]] = 0;
    auto e = static_cast<int32_t>(start);
    while (true) {
      edges[e].used = true;
      const int32_t w = edges[e].to;
      if (at[w] >= 0) {
        // Back at a node of the path: the stretch since is a ring of its own.
        const auto from = static_cast<size_t>(at[w]);
        std::vector<int32_t> ring(path.begin() + static_cast<std::ptrdiff_t>(from), path.end());
        ring.push_back(w);
        for (size_t i = from + 1; i < path.size(); ++i) at[path[i]] = -1;
        rings.push_back(std::move(ring));
        path.resize(from + 1);
      } else {
        at[w] = static_cast<int32_t>(path.size());
        path.push_back(w);
      }
      if (path.size() == 1) break;
      const int32_t v = path.back(), u = path[path.size() - 2];
      const double back = angle(v, u);
      int32_t next = -1;
      double best = 0;
      for (const int32_t k : out[v]) {
        if (edges[k].used) continue;
        double a = std::fmod(angle(v, edges[k].to) - back + 2 * turn, turn);
        if (!(a > 0)) a = turn;
        if (next < 0 || a < best) {
          best = a;
          next = k;
        }
      }
      if (next < 0) break;  // the pieces do not close: left open
      e = next;
    }
    for (const int32_t n : path) at[n] = -1;
  }
  return rings;
}

bool inRing(const Txyvalues& ring, const xyrec& p) {
  bool in = false;
  for (size_t k = 0; k + 1 < ring.size(); ++k) {
    const xyrec &a = ring[k], &b = ring[k + 1];
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const int side = orientation(a, b, p);
    if (b.y > a.y ? side > 0 : side < 0) in = !in;
  }
  return in;
}

}  // namespace

bool ringsNear(const TpolyXyValues& a, const std::vector<const Txyvalues*>& b, const RingTrees& trees, double within) {
  // Squared distances, a hair wider than the distance asked: a pair the kernel's own measure puts
  // within it is never missed (one a rounding beyond it only costs the noding).
  const double reach = within * (1 + 1e-9), reach2 = reach * reach;
  auto near2 = [&](const xyrec& p, const xyrec& c, const xyrec& d) {
    const double dx = d.x - c.x, dy = d.y - c.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - c.x) * dx + (p.y - c.y) * dy) / l2, 0.0, 1.0) : 0.0;
    const double ex = c.x + t * dx - p.x, ey = c.y + t * dy - p.y;
    return ex * ex + ey * ey <= reach2;
  };
  std::vector<int32_t> close;
  std::vector<Extent> runs;
  for (const Txyvalues& ring : a) {
    if (ring.size() < 2) continue;
    // The rings whose boxes come near the whole ring, in one question: where none does, the ring
    // costs nothing more. Then one question for each run of its segments, as the cuts are found:
    // a long ring beside a region it nears nowhere asks the region's trees a few times, not once
    // for every segment.
    const auto segments = static_cast<int32_t>(ring.size()) - 1;
    // The boxes of the runs' points, grown as Edges::segmentBox grows a segment's, and the whole's.
    constexpr int32_t kRun = TsegmentTree::kLeaf;
    runs.clear();
    Extent whole{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (int32_t first = 0; first < segments; first += kRun) {
      const int32_t last = std::min(first + kRun, segments);
      Extent e{ring[static_cast<size_t>(first)].x, ring[static_cast<size_t>(first)].y,
               ring[static_cast<size_t>(first)].x, ring[static_cast<size_t>(first)].y};
      for (int32_t k = first + 1; k <= last; ++k) {
        const xyrec& q = ring[static_cast<size_t>(k)];
        e = {std::min(e.x1, q.x), std::min(e.y1, q.y), std::max(e.x2, q.x), std::max(e.y2, q.y)};
      }
      widen(whole, e);
      runs.push_back(e);
    }
    auto grown = [&](const Extent& e) {
      const double w = reach + roundingSlack(std::max(std::abs(e.x1), std::abs(e.x2)),
                                             std::max(std::abs(e.y1), std::abs(e.y2)));
      return Extent{e.x1 - w, e.y1 - w, e.x2 + w, e.y2 + w};
    };
    close = trees.near(grown(whole));
    if (close.empty()) continue;
    for (int32_t first = 0; first < segments; first += kRun) {
      const int32_t last = std::min(first + kRun, segments);
      const Extent run = grown(runs[static_cast<size_t>(first / kRun)]);
      for (const int32_t o : close) {
        const Txyvalues& other = *b[static_cast<size_t>(o)];
        if (trees[static_cast<size_t>(o)].query(run, [&](int32_t j) {
              const xyrec &c = other[static_cast<size_t>(j)], &d = other[static_cast<size_t>(j) + 1];
              const Extent e = Edges::segmentBox(c, d, reach);
              for (int32_t k = first; k < last; ++k) {
                const xyrec &p = ring[static_cast<size_t>(k)], &q = ring[static_cast<size_t>(k) + 1];
                if (meets(e, segmentExtent(p, q)) && (near2(p, c, d) || near2(c, p, q))) return true;
              }
              return false;
            }))
          return true;
      }
    }
  }
  return false;
}

bool ringsNear(const TpolyXyValues& a, const TpolyXyValues& b, double within) {
  const std::vector<const Txyvalues*> rings = ringsOf(b);
  return ringsNear(a, rings, RingTrees(rings), within);
}

int32_t overlayClip(const TpolyXyValues& object, const TpolyXyValues& region, TpolyPolyXYvalues& out) {
  out.clear();
  // An object whose rings run along themselves there and back (a keyhole, or a slit narrower than
  // the tolerance) is clipped as the polygons it covers: noded with the region, the line's two
  // sides would take the region's edges between them each its own way.
  {
    TpolyPolyXYvalues parts;
    if (openLines(object, parts)) {
      int32_t answered = 0, code = clip_outside;
      TpolyPolyXYvalues part;
      for (const TpolyXyValues& p : parts) {
        const int32_t c = overlayClip(p, region, part);
        if (c < 0) {
          out.clear();
          return c;
        }
        if (c == clip_outside) continue;
        ++answered;
        code = c;
        if (c == clip_surround) out.push_back(p);
        for (TpolyXyValues& q : part) out.push_back(std::move(q));
      }
      if (answered == 0) return clip_outside;
      return answered == 1 && code == clip_inside ? clip_inside : clip_cut;
    }
  }
  const double eq = std::isfinite(createTrig().equality) ? std::max(createTrig().equality, 0.0) : 0.0;
  Rings a = closedRings(object), b = closedRings(region);
  // Vertices near the other's vertices first, then near its segments, then crossings.
  snapVertices(a, b, eq);
  {
    const RingTrees ta(ringsOf(a)), tb(ringsOf(b));
    Inserts ia, ib;
    std::vector<std::vector<std::pair<size_t, xyrec>>> ma(a.size()), mb(b.size());
    verticesOnto(a, b, tb, extentOf(b), eq, ma, ib);
    verticesOnto(b, a, ta, extentOf(a), eq, mb, ia);
    applyMoves(a, ma);
    applyMoves(b, mb);
    applyInserts(a, ia);
    applyInserts(b, ib);
  }
  splitAtCrossings(a, b, eq);

  const Nodes nodes(a, b);
  const std::vector<std::vector<int32_t>>& idsA = nodes.ids[0];
  const std::vector<std::vector<int32_t>>& idsB = nodes.ids[1];
  const std::vector<char>& nodesA = nodes.in[0];
  const std::vector<char>& nodesB = nodes.in[1];
  const EdgeSet edgesA(idsA, nodes.points.size()), edgesB(idsB, nodes.points.size());
  const RingTrees ta(ringsOf(a)), tb(ringsOf(b));
  const std::vector<std::vector<Label>> la = labels(a, idsA, b, tb, extentOf(b), edgesB, nodesB);
  const std::vector<std::vector<Label>> lb = labels(b, idsB, a, ta, extentOf(a), edgesA, nodesA);

  std::vector<Edge> kept;
  // The object or the region answered as it is only where the other's rings do not touch it:
  // where they do, the answer is the object's pieces, as where its lines are cut.
  bool objectWhole = true, regionWhole = true, regionKept = false, touches = false;
  for (size_t r = 0; r < a.size(); ++r)
    for (size_t k = 0; k < la[r].size(); ++k) {
      const Label l = la[r][k];
      const bool keep = l == Label::Inside || l == Label::SharedSame;
      objectWhole = objectWhole && keep;
      touches = touches || l == Label::SharedSame || l == Label::SharedOpposite ||
                nodesB[static_cast<size_t>(idsA[r][k])];
      if (keep) kept.push_back({idsA[r][k], idsA[r][k + 1]});
      // The object's outer ring kept where it is not the region's own bounds more than the region.
      if (l == Label::Inside && r == 0) regionWhole = false;
    }
  for (size_t r = 0; r < b.size(); ++r)
    for (size_t k = 0; k < lb[r].size(); ++k) {
      const Label l = lb[r][k];
      if (l == Label::Inside) {
        kept.push_back({idsB[r][k], idsB[r][k + 1]});
        regionKept = true;
      }
      if (l == Label::Outside || l == Label::SharedOpposite) regionWhole = false;
    }
  if (kept.empty()) return clip_outside;
  if (objectWhole && !regionKept && !touches) return clip_surround;

  // Every node is left as often as it is reached, or the pieces do not close: not answered here.
  std::vector<int32_t> balance(nodes.points.size(), 0);
  for (const Edge& e : kept) {
    ++balance[e.from];
    --balance[e.to];
  }
  if (std::any_of(balance.begin(), balance.end(), [](int32_t v) { return v != 0; })) return -1;

  TlineMan& lm = createLineman();
  std::vector<Txyvalues> shells, holes;
  std::vector<std::vector<int32_t>> shellIds;
  std::vector<double> shellAreas;
  // Where a ring of the object passes a node twice.
  std::vector<char> pinched(nodes.points.size(), 0);
  {
    std::vector<int32_t> seen(nodes.points.size(), -1);
    for (size_t r = 0; r < a.size(); ++r)
      for (size_t k = 0; k + 1 < a[r].size(); ++k) {
        const int32_t n = idsA[r][k];
        if (seen[n] == static_cast<int32_t>(r)) pinched[n] = 1;
        seen[n] = static_cast<int32_t>(r);
      }
  }
  // A ring no wider nor taller than the tolerance is a point to the kernel: where rings noded
  // together pinch off a crumb between a corner and the other's edge it is not a piece of the
  // answer. An object that small itself keeps its answer.
  const Extent objectBox = boxOf(object);
  const bool crumbs = objectBox.x2 - objectBox.x1 > eq || objectBox.y2 - objectBox.y1 > eq;
  // Nor is a sliver beside the answer that both rings bound, each by an edge of its own, every
  // vertex of it within the tolerance of its longest edge: where an edge made by noding passes a
  // vertex of the other that was asked before it was made, the two run along each other there.
  auto sliver = [&](const Txyvalues& ring, const std::vector<int32_t>& ids) {
    const size_t n = ring.size() - 1;
    size_t longest = 0;
    double most = -1;
    for (size_t i = 0; i < n; ++i) {
      const double l = std::hypot(ring[i + 1].x - ring[i].x, ring[i + 1].y - ring[i].y);
      if (l > most) most = l, longest = i;
    }
    const xyrec &p = ring[longest], &q = ring[longest + 1];
    const Ttrig& trig = createTrig();
    for (size_t i = 0; i < n; ++i) {
      double u = 0, fx = 0, fy = 0;
      if (trig.DistanceTo(ring[i].x, ring[i].y, p.x, p.y, q.x, q.y, u, fx, fy) > eq) return false;
    }
    bool ownA = false, ownB = false;
    for (size_t i = 0; i < n; ++i) {
      const bool inA = edgesA.has(ids[i], ids[i + 1]), inB = edgesB.has(ids[i], ids[i + 1]);
      ownA = ownA || (inA && !inB);
      ownB = ownB || (inB && !inA);
    }
    return ownA && ownB;
  };
  std::vector<Txyvalues> slivers;
  std::vector<std::vector<int32_t>> sliverIds;
  std::vector<double> sliverAreas;
  for (std::vector<int32_t>& ids : trace(nodes.points, kept)) {
    if (ids.size() < 4) continue;
    Txyvalues ring;
    ring.reserve(ids.size());
    for (const int32_t n : ids) ring.push_back(nodes.points[static_cast<size_t>(n)]);
    if (crumbs) {
      const Extent e = boxOf(ring);
      if (e.x2 - e.x1 <= eq && e.y2 - e.y1 <= eq) continue;
    }
    const double area = lm.area(ring);
    if (area > 0 && crumbs && sliver(ring, ids)) {
      slivers.push_back(std::move(ring));
      sliverIds.push_back(std::move(ids));
      sliverAreas.push_back(area);
    } else if (area > 0) {
      shells.push_back(std::move(ring));
      shellIds.push_back(std::move(ids));
      shellAreas.push_back(area);
    } else if (area < 0) {
      holes.push_back(std::move(ring));
    }
  }
  // A sliver that is all the answer is the answer (the rings' overlap is that thin).
  if (shells.empty()) {
    shells = std::move(slivers);
    shellIds = std::move(sliverIds);
    shellAreas = std::move(sliverAreas);
  }
  if (shells.empty()) return clip_outside;
  // Faces that meet where a ring of the object touches itself are one piece, pinched there as the
  // object is.
  for (size_t s = 0; s < shells.size(); ++s)
    for (size_t i = 0; i + 1 < shells[s].size(); ++i) {
      const int32_t n = shellIds[s][i];
      if (!pinched[n]) continue;
      for (size_t t = s + 1; t < shells.size(); ++t) {
        std::vector<int32_t>& other = shellIds[t];
        const auto at = std::find(other.begin(), other.end() - 1, n);
        if (at == other.end() - 1) continue;
        // The other ring from that point round to it again, put in at the point.
        std::vector<int32_t> loop(at, other.end() - 1);
        loop.insert(loop.end(), other.begin(), at);
        shellIds[s].insert(shellIds[s].begin() + static_cast<std::ptrdiff_t>(i), loop.begin(), loop.end());
        Txyvalues points;
        for (const int32_t m : loop) points.push_back(nodes.points[static_cast<size_t>(m)]);
        shells[s].insert(shells[s].begin() + static_cast<std::ptrdiff_t>(i), points.begin(), points.end());
        shellAreas[s] += shellAreas[t];
        shells.erase(shells.begin() + static_cast<std::ptrdiff_t>(t));
        shellIds.erase(shellIds.begin() + static_cast<std::ptrdiff_t>(t));
        shellAreas.erase(shellAreas.begin() + static_cast<std::ptrdiff_t>(t));
        --t;
      }
    }
  std::vector<Extent> boxes;
  for (const Txyvalues& s : shells) boxes.push_back(boxOf(s));
  for (const Txyvalues& s : shells) out.push_back({s});
  for (Txyvalues& h : holes) {
    const xyrec p{(h[0].x + h[1].x) / 2, (h[0].y + h[1].y) / 2};
    int32_t best = -1;
    for (size_t s = 0; s < shells.size(); ++s) {
      const Extent& e = boxes[s];
      if (p.x < e.x1 || p.x > e.x2 || p.y < e.y1 || p.y > e.y2) continue;
      if ((best < 0 || shellAreas[s] < shellAreas[best]) && inRing(shells[s], p)) best = static_cast<int32_t>(s);
    }
    // A hole that fits no ring is no answer to drop it from: the noded pieces are not answered here.
    if (best < 0) {
      out.clear();
      return -1;
    }
    out[best].push_back(std::move(h));
  }
  return regionWhole && !touches ? clip_inside : clip_cut;
}

}  // namespace geom
