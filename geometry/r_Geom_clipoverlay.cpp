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
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_clipparts.h"
#include "geometry/r_Geom_clipregion.h"
#include "geometry/r_Geom_internal.h"
#include "geometry/r_Geom_overlay.h"

namespace geom {

namespace {

constexpr size_t kFewSegments = 8;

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

struct PointKey {
  uint64_t x, y;
  friend bool operator==(const PointKey&, const PointKey&) = default;
};
struct PointHash {
  size_t operator()(const PointKey& k) const { return std::hash<uint64_t>()(k.x * 0x9E3779B97F4A7C15ull ^ k.y); }
};
PointKey keyOf(const xyrec& p) {
  // -0 and 0 are one place.
  return {std::bit_cast<uint64_t>(p.x + 0.0), std::bit_cast<uint64_t>(p.y + 0.0)};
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

// Points to put into segment k of a ring, each with its place along it.
using Inserts = std::vector<std::vector<std::vector<std::pair<double, xyrec>>>>;

Inserts noInserts(const Rings& rings) {
  Inserts in(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) in[r].resize(rings[r].empty() ? 0 : rings[r].size() - 1);
  return in;
}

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
        in[ringTo][segTo].push_back({at, v});
      } else {
        moves[r].push_back({i, foot});
        in[ringTo][segTo].push_back({at, foot});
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
  for (size_t r = 0; r < rings.size(); ++r) {
    Txyvalues& ring = rings[r];
    if (ring.empty()) continue;
    Txyvalues out;
    out.reserve(ring.size());
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      out.push_back(ring[k]);
      auto& list = in[r][k];
      std::sort(list.begin(), list.end(), [](const auto& l, const auto& m) { return l.first < m.first; });
      for (const auto& p : list)
        if (!(out.back() == p.second) && !(p.second == ring[k + 1])) out.push_back(p.second);
    }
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
  Inserts ia = noInserts(a), ib = noInserts(b);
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
        if (end >= 2 || end < 0) ia[r][i].push_back({t, at});
        if (end < 2) ib[o][j].push_back({s, at});
      });
  }
  applyInserts(a, ia);
  applyInserts(b, ib);
}

class Nodes {
 public:
  int32_t id(const xyrec& p) {
    const auto [it, added] = ids.try_emplace(keyOf(p), static_cast<int32_t>(points.size()));
    if (added) points.push_back(p);
    return it->second;
  }
  [[nodiscard]] bool has(const xyrec& p) const { return ids.count(keyOf(p)) != 0; }
  std::vector<xyrec> points;

 private:
  std::unordered_map<PointKey, int32_t, PointHash> ids;
};

enum class Label : uint8_t { Outside, Inside, SharedSame, SharedOpposite };

struct Edge {
  int32_t from, to;
  bool used = false;
};

uint64_t pairKey(int32_t from, int32_t to) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) | static_cast<uint32_t>(to);
}

// Each segment of rings labelled against the other's rings: shared (the other has a segment
// between the same nodes, either way) or inside or outside them at its middle. A run of segments
// between nodes the other does not have keeps one side: it meets the other nowhere.
std::vector<std::vector<Label>> labels(const Rings& rings, const Rings& other, const RingTrees& otherTrees,
                                       const Extent& otherAll,
                                       Nodes& nodes, const std::unordered_map<uint64_t, int32_t>& otherEdges,
                                       const Nodes& otherNodes) {
  std::vector<std::vector<Label>> out(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    const Txyvalues& ring = rings[r];
    if (ring.size() < 2) continue;
    out[r].resize(ring.size() - 1);
    bool known = false;
    Label side = Label::Outside;
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      const xyrec &a = ring[k], &b = ring[k + 1];
      const int32_t from = nodes.id(a), to = nodes.id(b);
      if (otherEdges.count(pairKey(from, to))) {
        out[r][k] = Label::SharedSame;
        known = false;
        continue;
      }
      if (otherEdges.count(pairKey(to, from))) {
        out[r][k] = Label::SharedOpposite;
        known = false;
        continue;
      }
      if (!known || otherNodes.has(a)) {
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
std::vector<Txyvalues> trace(const std::vector<xyrec>& points, std::vector<Edge>& edges) {
  std::vector<std::vector<int32_t>> out(points.size());
  for (size_t e = 0; e < edges.size(); ++e) out[edges[e].from].push_back(static_cast<int32_t>(e));
  std::vector<Txyvalues> rings;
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
        Txyvalues ring;
        for (size_t i = from; i < path.size(); ++i) ring.push_back(points[path[i]]);
        ring.push_back(points[w]);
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
  auto nearSegment = [&](const xyrec& p, const xyrec& q, const Extent& box, int32_t o) {
    const Txyvalues& other = *b[o];
    return trees[o].query(box, [&](int32_t j) {
      const xyrec &c = other[j], &d = other[j + 1];
      return near2(p, c, d) || near2(c, p, q);
    });
  };
  for (const Txyvalues& ring : a) {
    if (ring.size() < 2) continue;
    // A small ring asks the index once for the rings near it all, a long one for each segment.
    const bool few = ring.size() <= kFewSegments;
    if (few) {
      Extent box = Edges::segmentBox(ring[0], ring[1], reach);
      for (size_t k = 1; k + 1 < ring.size(); ++k) widen(box, Edges::segmentBox(ring[k], ring[k + 1], reach));
      for (const int32_t o : trees.near(box))
        for (size_t k = 0; k + 1 < ring.size(); ++k)
          if (nearSegment(ring[k], ring[k + 1], Edges::segmentBox(ring[k], ring[k + 1], reach), o)) return true;
      continue;
    }
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      const Extent box = Edges::segmentBox(ring[k], ring[k + 1], reach);
      for (const int32_t o : trees.near(box))
        if (nearSegment(ring[k], ring[k + 1], box, o)) return true;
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
    Inserts ia = noInserts(a), ib = noInserts(b);
    std::vector<std::vector<std::pair<size_t, xyrec>>> ma(a.size()), mb(b.size());
    verticesOnto(a, b, tb, extentOf(b), eq, ma, ib);
    verticesOnto(b, a, ta, extentOf(a), eq, mb, ia);
    applyMoves(a, ma);
    applyMoves(b, mb);
    applyInserts(a, ia);
    applyInserts(b, ib);
  }
  splitAtCrossings(a, b, eq);

  Nodes nodes, nodesA, nodesB;
  std::unordered_map<uint64_t, int32_t> edgesA, edgesB;
  for (const Txyvalues& ring : a)
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      nodesA.id(ring[k]);
      edgesA[pairKey(nodes.id(ring[k]), nodes.id(ring[k + 1]))]++;
    }
  for (const Txyvalues& ring : b)
    for (size_t k = 0; k + 1 < ring.size(); ++k) {
      nodesB.id(ring[k]);
      edgesB[pairKey(nodes.id(ring[k]), nodes.id(ring[k + 1]))]++;
    }
  const RingTrees ta(ringsOf(a)), tb(ringsOf(b));
  const std::vector<std::vector<Label>> la = labels(a, b, tb, extentOf(b), nodes, edgesB, nodesB);
  const std::vector<std::vector<Label>> lb = labels(b, a, ta, extentOf(a), nodes, edgesA, nodesA);

  std::vector<Edge> kept;
  // The object or the region answered as it is only where the other's rings do not touch it:
  // where they do, the answer is the object's pieces, as where its lines are cut.
  bool objectWhole = true, regionWhole = true, regionKept = false, touches = false;
  for (size_t r = 0; r < a.size(); ++r)
    for (size_t k = 0; k < la[r].size(); ++k) {
      const Label l = la[r][k];
      const bool keep = l == Label::Inside || l == Label::SharedSame;
      objectWhole = objectWhole && keep;
      touches = touches || l == Label::SharedSame || l == Label::SharedOpposite || nodesB.has(a[r][k]);
      if (keep) kept.push_back({nodes.id(a[r][k]), nodes.id(a[r][k + 1])});
      // The object's outer ring kept where it is not the region's own bounds more than the region.
      if (l == Label::Inside && r == 0) regionWhole = false;
    }
  for (size_t r = 0; r < b.size(); ++r)
    for (size_t k = 0; k < lb[r].size(); ++k) {
      const Label l = lb[r][k];
      if (l == Label::Inside) {
        kept.push_back({nodes.id(b[r][k]), nodes.id(b[r][k + 1])});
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
  std::vector<double> shellAreas;
  // Where a ring of the object passes a node twice.
  std::vector<char> pinched(nodes.points.size(), 0);
  {
    std::vector<int32_t> seen(nodes.points.size(), -1);
    for (size_t r = 0; r < a.size(); ++r)
      for (size_t k = 0; k + 1 < a[r].size(); ++k) {
        const int32_t n = nodes.id(a[r][k]);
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
  auto sliver = [&](const Txyvalues& ring) {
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
      const uint64_t key = pairKey(nodes.id(ring[i]), nodes.id(ring[i + 1]));
      const bool inA = edgesA.count(key) != 0, inB = edgesB.count(key) != 0;
      ownA = ownA || (inA && !inB);
      ownB = ownB || (inB && !inA);
    }
    return ownA && ownB;
  };
  std::vector<Txyvalues> slivers;
  std::vector<double> sliverAreas;
  for (Txyvalues& ring : trace(nodes.points, kept)) {
    if (ring.size() < 4) continue;
    if (crumbs) {
      const Extent e = boxOf(ring);
      if (e.x2 - e.x1 <= eq && e.y2 - e.y1 <= eq) continue;
    }
    const double area = lm.area(ring);
    if (area > 0 && crumbs && sliver(ring)) {
      slivers.push_back(std::move(ring));
      sliverAreas.push_back(area);
    } else if (area > 0) {
      shells.push_back(std::move(ring));
      shellAreas.push_back(area);
    } else if (area < 0) {
      holes.push_back(std::move(ring));
    }
  }
  // A sliver that is all the answer is the answer (the rings' overlap is that thin).
  if (shells.empty()) shells = std::move(slivers), shellAreas = std::move(sliverAreas);
  if (shells.empty()) return clip_outside;
  // Faces that meet where a ring of the object touches itself are one piece, pinched there as the
  // object is.
  for (size_t s = 0; s < shells.size(); ++s)
    for (size_t i = 0; i + 1 < shells[s].size(); ++i) {
      const int32_t n = nodes.id(shells[s][i]);
      if (!pinched[n]) continue;
      for (size_t t = s + 1; t < shells.size(); ++t) {
        Txyvalues& other = shells[t];
        const auto at = std::find(other.begin(), other.end() - 1, shells[s][i]);
        if (at == other.end() - 1) continue;
        // The other ring from that point round to it again, put in at the point.
        Txyvalues loop(at, other.end() - 1);
        loop.insert(loop.end(), other.begin(), at);
        shells[s].insert(shells[s].begin() + static_cast<std::ptrdiff_t>(i), loop.begin(), loop.end());
        shellAreas[s] += shellAreas[t];
        shells.erase(shells.begin() + static_cast<std::ptrdiff_t>(t));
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
