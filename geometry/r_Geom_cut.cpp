// TCutLoop and TCutPoly: cutting a ring, or a polygon with holes, along a line whose ends lie on
// its boundary. Each piece is the ring walked from one end to the other and back along the line;
// the line's own ends stand at the cuts, so the pieces close exactly. A boundary cut by many chains
// (MakeManifold) is cut as runs of points (r_Geom_manifold.cpp) where it can; a polygon cut by many
// chains keeps its rings' areas, boxes and inner points from cut to cut, and each cut nests only
// the rings it makes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace {

// A ring walked from a position: its distinct vertices (the closing point not repeated), so a
// walk may wrap past the end. Positions (v, u) are as PointOnLine gives them on the ring.
struct RingWalk {
  const Txyvalues& ring;
  int32_t m;  // distinct vertices
  explicit RingWalk(const Txyvalues& r)
      : ring(r), m(count(r) - (r.size() > 1 && r.front() == r.back() ? 1 : 0)) {}
  // Appends the vertices strictly after position (v, u) and strictly before (w, t) going on round
  // the ring; the whole way round when the positions are equal.
  void between(Txyvalues& out, int32_t v, int32_t w, double t, bool wraps) const {
    const int32_t last = lastOf(w, t, wraps);
    for (int32_t k = v + 1; k <= last; ++k) geom::addPoint(out, ring[static_cast<size_t>(k % m)]);
  }
  // How many vertices between() appends at most.
  [[nodiscard]] size_t span(int32_t v, int32_t w, double t, bool wraps) const {
    return static_cast<size_t>(std::max(0, lastOf(w, t, wraps) - v));
  }
  [[nodiscard]] bool valid(int32_t v, double u) const { return m >= 2 && v >= 0 && v < m && u >= 0 && u < 1; }

 private:
  [[nodiscard]] int32_t lastOf(int32_t w, double t, bool wraps) const { return (t > 0 ? w : w - 1) + (wraps ? m : 0); }
};

// The ring turned to start and end at position (v, u), the point there set to p exactly.
bool turn(Txyvalues& ring, int32_t v, double u, const xyrec& p) {
  if (v == 0 && u == 0) return true;
  const RingWalk walk(ring);
  if (!walk.valid(v, u)) return false;
  Txyvalues turned{p};
  turned.reserve(ring.size() + 1);
  walk.between(turned, v, v, u, true);
  geom::addPoint(turned, p);
  ring = std::move(turned);
  return true;
}

bool sameEnds(const Txyvalues& xy) { return xy.size() < 2 || createLineman().equal(xy.front(), xy.back()); }

// The first point of a line past its start (fromEnd: past its end) that is not the end itself:
// where the line leaves the ring it is cut along.
xyrec leaving(const Txyvalues& xy, bool fromEnd) {
  const size_t n = xy.size();
  for (size_t k = 1; k < n; ++k) {
    const xyrec& p = xy[fromEnd ? n - 1 - k : k];
    if (!(p == xy[fromEnd ? n - 1 : 0])) return p;
  }
  return fromEnd ? xy.back() : xy.front();
}

// Whether direction o-t leaves vertex o into the inside where a ring's walk comes from p to o and
// goes on to n, the inside on its right (the rings of a polygon as the cutters orient them: outer
// ring clockwise, holes anticlockwise): strictly between the two edges, in the corner the inside
// takes there (more than a half turn where the walk turns left, or comes back on itself).
bool intoCorner(const xyrec& p, const xyrec& o, const xyrec& n, const xyrec& t) {
  const bool wide = geom::orientation(p, o, n) > 0 || geom::spikeAt(p, o, n);
  const bool rightOfNext = geom::orientation(o, n, t) < 0, leftOfPrev = geom::orientation(o, p, t) > 0;
  return wide ? rightOfNext || leftOfPrev : rightOfNext && leftOfPrev;
}

// A ring walks through vertex v more than once where rings joined along a cut touch there (a chain
// ending at a hole's corner that an earlier chain joined to another ring): the pass at which a
// line leaving the vertex towards t enters the inside, when the pass at v does not. Cut at
// another pass, the line would part off the loop beside it instead of the piece it bounds. The
// passes are found through tree when given.
// A chain may have joined the rings a rounding from the vertex (its end put on the foot of the
// next edge, which lies square to it): points so near stand for the vertex, and a pass runs from
// the point before them to the point after.
int32_t passInto(const Txyvalues& ring, int32_t v, const xyrec& t, const geom::TsegmentTree* tree) {
  const int32_t m = count(ring) - (ring.size() > 1 && ring.front() == ring.back() ? 1 : 0);
  const xyrec o = ring[static_cast<size_t>(v)];
  if (m < 3 || o == t) return v;
  const double r = 4 * std::numeric_limits<double>::epsilon() * std::max(std::abs(o.x), std::abs(o.y));
  auto at = [&](int32_t k) {
    const xyrec& q = ring[static_cast<size_t>(k)];
    return q == o || (std::abs(q.x - o.x) <= r && std::abs(q.y - o.y) <= r);
  };
  std::vector<int32_t> passes;
  auto pass = [&](int32_t k) {
    if (at(k) && !at((k + m - 1) % m)) passes.push_back(k);
  };
  if (tree) {
    tree->query(geom::Extent{o.x - r, o.y - r, o.x + r, o.y + r}, [&](int32_t k) {
      pass(k % m);
      pass((k + 1) % m);
      return false;
    });
    std::sort(passes.begin(), passes.end());
    passes.erase(std::unique(passes.begin(), passes.end()), passes.end());
  } else {
    for (int32_t k = 0; k < m; ++k) pass(k);
  }
  if (passes.size() < 2) return v;
  auto into = [&](int32_t k) {
    int32_t a = k, b = k;
    for (int32_t i = 0; i < m && at(a); ++i) a = (a + m - 1) % m;
    for (int32_t i = 0; i < m && at(b); ++i) b = (b + 1) % m;
    const xyrec &p = ring[static_cast<size_t>(a)], &n = ring[static_cast<size_t>(b)];
    return intoCorner(p, o, n, t);
  };
  if (into(v)) return v;
  for (const int32_t k : passes)
    if (k != v && into(k)) return k;
  return v;
}

// Where (x, y) lies on the ring within the tolerance, as PointOnLine gives it, but on the segment
// nearest the point (the first of equals) and d its distance. A line's end found where it crosses
// one segment near a sharp vertex may lie within the tolerance of the segment before it too; taken
// there, the ring would be cut on the wrong side of the vertex.
// With tree (built on ring), only the segments near the point are looked at, in the same order.
// Found at a vertex the ring passes more than once, the pass is the one a line leaving the point
// towards *towards enters the inside by (passInto). With towards, a point that is a vertex is
// found there, not on a segment before it that passes a rounding from it (where rings joined a
// rounding from the vertex touch): cut there, the line would part off the wrong side of the pinch.
bool nearestOnRing(TlineMan& lm, double x, double y, const Txyvalues& ring, int32_t& v, double& u, double& d,
                   const geom::TsegmentTree* tree = nullptr, const xyrec* towards = nullptr) {
  const double snap = createTrig().equality;
  const int32_t n = count(ring);
  const bool closed = n > 1 && ring[0] == ring[n - 1];
  const xyrec point{x, y};
  bool found = false, bestInto = false;
  auto segment = [&](int32_t i) {
    const xyrec &a = ring[i], &b = ring[i + 1];
    // PointOnLine's own first test, without the call, for the many segments far from the point.
    if (!(x >= std::min(a.x, b.x) - snap && x <= std::max(a.x, b.x) + snap && y >= std::min(a.y, b.y) - snap &&
          y <= std::max(a.y, b.y) + snap))
      return false;
    double su = 0;
    if (!lm.PointOnLine(x, y, a.x, a.y, b.x, b.y, snap, su)) return false;
    // Of two a rounding apart, the one whose inside the line enters (past the segment, or into the
    // corner at its end): a ring joined to a hole along a line there and back runs through the
    // point both ways, with the inside on either side. Then of equals, one ending at the point
    // itself, where the first passes a rounding from it.
    const bool ends = towards && (a == point || b == point);
    const bool atVertex = found && u == 0 && ring[v] == point;
    bool into = false;
    if (towards && !ends && su > 0 && su < 1) {
      into = geom::orientation(a, b, *towards) < 0;
    } else if (towards && closed && n > 3) {
      const int32_t m = n - 1, k = (b == point || (!(a == point) && su >= 1) ? i + 1 : i) % m;
      into = intoCorner(ring[(k + m - 1) % m], ring[k], ring[(k + 1) % m], *towards);
    }
    if (found) {
      if (towards && into != bestInto && std::abs(lm.vc() - d) <= geom::roundingSlack(x, y)) {
        if (!into) return false;
      } else if (!(lm.vc() < d) && !(ends && lm.vc() == d && !atVertex)) {
        return false;
      }
    }
    bestInto = into;
    found = true;
    d = lm.vc();
    v = i;
    u = ends ? (b == point ? 1 : 0) : su;
    if (u == 1) {
      v = i + 1;
      u = 0;
      if (v == n - 1 && closed) v = 0;
    }
    return false;
  };
  if (tree) {
    // Wide enough for every segment the first test takes, rounding included.
    const double s = std::max(snap, 0.0), r = s + 1e-12 * s + geom::roundingSlack(x, y);
    tree->query(geom::Extent{x - r, y - r, x + r, y + r}, segment);
  } else {
    for (int32_t i = 0; i + 1 < n; ++i) segment(i);
  }
  if (found && towards && u == 0) v = passInto(ring, v, *towards, tree);
  return found;
}

// Where an end lies at a vertex the ring passes more than once: at the first pass (a lone ring of
// either orientation), or at the pass the line enters the inside by (a polygon's outer ring, run
// the cutters' way).
enum class AtPinch { First, Into };

// TCutLoop::cut: the ends located on the loop, then the pieces.
bool cutLoop(TCutLoop& cl, const Txyvalues& loop, const Txyvalues& xy, AtPinch atPinch) {
  if (sameEnds(xy)) return false;
  TlineMan& lm = createLineman();
  cl.x1 = xy.front().x;
  cl.y1 = xy.front().y;
  cl.x2 = xy.back().x;
  cl.y2 = xy.back().y;
  const xyrec into1 = leaving(xy, false), into2 = leaving(xy, true);
  const bool into = atPinch == AtPinch::Into;
  int32_t w1 = 0, w2 = 0;
  double f1 = 0, f2 = 0, d = 0;
  if (!nearestOnRing(lm, cl.x1, cl.y1, loop, w1, f1, d, nullptr, into ? &into1 : nullptr) ||
      !nearestOnRing(lm, cl.x2, cl.y2, loop, w2, f2, d, nullptr, into ? &into2 : nullptr))
    return false;
  cl.v1 = w1;
  cl.u1 = f1;
  cl.v2 = w2;
  cl.u2 = f2;
  return cl.apply(loop, xy);
}

}  // namespace

bool TCutLoop::cut(const Txyvalues& loop, const Txyvalues& xy) { return cutLoop(*this, loop, xy, AtPinch::First); }

// Both pieces are walked straight off the ring: from the first end round to the second and on
// back to the first, each closed by the cut line (the ring is not turned first).
bool TCutLoop::apply(const Txyvalues& loop, const Txyvalues& xy) {
  if (sameEnds(xy)) return false;
  const RingWalk walk(loop);
  if (!walk.valid(v1, u1) || !walk.valid(v2, u2) || (v1 == v2 && u1 == u2)) return false;
  const bool forward = v2 + u2 > v1 + u1;
  // Each piece is made at its own size at once: a long ring cut again and again is copied once a
  // cut, and no piece keeps room for the whole ring (many pieces of one long ring would hold its
  // size squared).
  Txyvalues head, tail;
  head.reserve(walk.span(v1, v2, u2, !forward) + xy.size() + 2);
  tail.reserve(walk.span(v2, v1, u1, forward) + 2);
  head.push_back(xy.front());
  tail.push_back(xy.back());
  walk.between(head, v1, v2, u2, !forward);
  walk.between(tail, v2, v1, u1, forward);
  geom::addPoint(head, xy.back());
  geom::addPoint(tail, xy.front());
  a = std::move(head);
  geom::appendLine(a, xy, true);
  b.reserve(xy.size() + tail.size());
  b = xy;
  geom::appendLine(b, tail);
  return true;
}

namespace {
constexpr int32_t kNotGrouped = -2;
constexpr int32_t kOuterSplit = -3;  // the cut split the outer ring into the two fresh rings

// A ring's signed area and box, kept beside the rings of the polygons a manifold is cut into, so
// that a cut measures only the rings it makes.
struct RingFacts {
  double area = 0;
  geom::Extent box;
  std::optional<xyrec> inner;  // its interior point, once found
  // Its segments' tree, once a long ring is asked about a point: kept while the ring is unchanged.
  std::shared_ptr<geom::TsegmentTree> tree;
  // Where the ring stands among its polygon's rings: by key, then by place. A polygon cut again
  // and again leaves its rings where they are: the holes a cut puts in front take keys below all
  // others, and the rings that leave are marked gone, not taken out.
  int64_t key = 0;
  bool gone = false;
};

// Numbered boxes in square grids of cells, each grid's cells four times as wide as the last's: a
// box is listed in each cell it covers in the finest grid where it covers few, a box wider than the
// coarsest grid's one cell there, and one that is not a finite number is asked every time. A
// question stamps the numbers it takes, so that one listed in several cells comes once. Wide boxes
// (a ring joined to many holes) are so asked only near them, not by every question.
class BoxCells {
 public:
  // The grids over `all`, the extent of the finite boxes, for about n of them.
  void lay(const geom::Extent& all, int32_t n) {
    levels.clear();
    for (int32_t g = std::max(1, static_cast<int32_t>(std::sqrt(static_cast<double>(n))));; g /= 4) {
      Level& l = levels.emplace_back();
      l.g = std::max(1, g);
      l.w = (all.x2 - all.x1) / l.g;
      l.h = (all.y2 - all.y1) / l.g;
      if (!(l.w > 0) || !std::isfinite(l.w)) l.w = 1;
      if (!(l.h > 0) || !std::isfinite(l.h)) l.h = 1;
      l.cells.assign(static_cast<size_t>(l.g) * l.g, {});
      if (l.g == 1) break;
    }
    x0 = all.x1;
    y0 = all.y1;
    always.clear();
    stamp.clear();
  }
  void put(int32_t k, const geom::Extent& b, bool askAlways) {
    if (askAlways || !finite(b)) {
      always.push_back(k);
      return;
    }
    for (size_t at = 0; at < levels.size(); ++at) {
      Level& l = levels[at];
      const int32_t cx1 = l.cell(b.x1, x0, l.w), cx2 = l.cell(b.x2, x0, l.w), cy1 = l.cell(b.y1, y0, l.h),
                    cy2 = l.cell(b.y2, y0, l.h);
      if ((cx2 - cx1 + 1) * (cy2 - cy1 + 1) > kBig && at + 1 < levels.size()) continue;
      for (int32_t cy = cy1; cy <= cy2; ++cy)
        for (int32_t cx = cx1; cx <= cx2; ++cx) l.cells[static_cast<size_t>(cy) * l.g + cx].push_back(k);
      return;
    }
  }
  // The lists that may hold a box meeting q (a box of numbers), each handed to take, in a new
  // question over numbers below n.
  template <typename Take>
  void visit(geom::Extent q, int32_t n, Take take) {
    // Wide by more than any rounding of the callers' own tests of the boxes.
    const double reach = std::max({std::abs(q.x1), std::abs(q.y1), std::abs(q.x2), std::abs(q.y2)});
    const double pad = std::isfinite(reach) ? 1e-9 * (reach + 1) : 0;
    q = {q.x1 - pad, q.y1 - pad, q.x2 + pad, q.y2 + pad};
    if (++epoch == 0) {
      std::fill(stamp.begin(), stamp.end(), 0);
      epoch = 1;
    }
    if (stamp.size() < static_cast<size_t>(n)) stamp.resize(static_cast<size_t>(n), 0);
    take(always);
    for (Level& l : levels) {
      const int32_t cx1 = l.cell(q.x1, x0, l.w), cx2 = l.cell(q.x2, x0, l.w), cy1 = l.cell(q.y1, y0, l.h),
                    cy2 = l.cell(q.y2, y0, l.h);
      for (int32_t cy = cy1; cy <= cy2; ++cy)
        for (int32_t cx = cx1; cx <= cx2; ++cx) take(l.cells[static_cast<size_t>(cy) * l.g + cx]);
    }
  }
  // Whether number k is taken for the first time in this question.
  bool first(int32_t k) {
    if (stamp[static_cast<size_t>(k)] == epoch) return false;
    stamp[static_cast<size_t>(k)] = epoch;
    return true;
  }
  static bool finite(const geom::Extent& b) {
    return std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2);
  }

 private:
  struct Level {
    // The cell of a coordinate, those beyond the grid in its edge cells: rising with v.
    [[nodiscard]] int32_t cell(double v, double from, double size) const {
      const double t = (v - from) / size;
      if (!(t > 0)) return 0;
      if (t >= g) return g - 1;
      return static_cast<int32_t>(t);
    }
    int32_t g = 1;
    double w = 1, h = 1;
    std::vector<std::vector<int32_t>> cells;
  };
  static constexpr int32_t kBig = 16;  // cells a box may cover in a grid before it goes to a coarser
  std::vector<Level> levels;  // laid before the first box is put in
  double x0 = 0, y0 = 0;
  std::vector<int32_t> always;
  std::vector<uint32_t> stamp;
  uint32_t epoch = 0;
};

// The extent of the finite boxes among those `use` picks by number.
template <typename Use>
geom::Extent finiteExtent(int32_t from, int32_t n, Use use) {
  bool any = false;
  geom::Extent all{};
  for (int32_t k = from; k < n; ++k) {
    const geom::Extent* b = use(k);
    if (!b || !BoxCells::finite(*b)) continue;
    if (!any) all = *b;
    geom::widen(all, *b);
    any = true;
  }
  return all;
}

// The boxes of a polygon's rings but the outer one, in a grid over the holes' boxes when first
// asked: a question about a place finds the rings whose boxes may meet it without a pass over
// every ring. Rings added after are put in at the next question; rings gone are passed over.
class RingGrid {
 public:
  // With above (the point's height and the margin its tests take), q reaches up only to where a
  // ring wholly above the point stands: such a ring, closed, holds the point not, for an upward
  // ray crosses it an even number of times, each crossing above the point even as rounded (beyond
  // the pad). While a ring not closed, or of coordinates near overflowing, is among those put in,
  // q reaches on up.
  template <typename Facts>
  void near(const Facts& facts, const TpolyXyValues& poly, geom::Extent q, std::vector<int32_t>& out,
            const std::pair<double, double>* above = nullptr) {
    out.clear();
    const auto n = static_cast<int32_t>(facts.size());
    if (std::isnan(q.x1) || std::isnan(q.y1) || std::isnan(q.x2) || std::isnan(q.y2)) {
      for (int32_t r = 1; r < n; ++r)
        if (!facts[r].gone) out.push_back(r);
      return;
    }
    if (!built) {
      built = true;
      grid.lay(finiteExtent(1, n, [&](int32_t r) { return facts[r].gone ? nullptr : &facts[r].box; }), n);
      covered = 1;
    }
    for (int32_t r = covered; r < n; ++r) {
      const Txyvalues& ring = poly[r];
      const geom::Extent& b = facts[r].box;
      grid.put(r, b, ring.empty());
      if (ring.empty() || !BoxCells::finite(b)) continue;  // asked every time
      if (!(ring.front() == ring.back())) ++open;
      reach = std::max({reach, std::abs(b.x1), std::abs(b.y1), std::abs(b.x2), std::abs(b.y2)});
    }
    covered = n;
    if (above && open == 0 && reach < 1e300) {
      const double top = above->first + above->second + geom::heightRounding(above->first, reach);
      if (top < q.y2) q.y2 = top;
    }
    // Each list is rid of the rings gone as it is read, so that rings cut again and again leave
    // nothing behind.
    grid.visit(q, n, [&](std::vector<int32_t>& list) {
      size_t kept = 0;
      for (const int32_t r : list) {
        if (facts[r].gone) continue;
        list[kept++] = r;
        if (grid.first(r)) out.push_back(r);
      }
      list.resize(kept);
    });
    // In place order. Each ring comes once: many of them (a column of cells up to the top) are
    // put in order by marking them among all the rings, quicker than sorting.
    const size_t words = (static_cast<size_t>(n) + 63) / 64;
    if (out.size() < kMarkFrom || out.size() * 4 < words) {
      std::sort(out.begin(), out.end());
      return;
    }
    marks.resize(words, 0);
    for (const int32_t r : out) marks[static_cast<size_t>(r) / 64] |= uint64_t{1} << (r % 64);
    out.clear();
    for (size_t k = 0; k < words; ++k)
      for (uint64_t& m = marks[k]; m != 0; m &= m - 1)
        out.push_back(static_cast<int32_t>(k * 64 + static_cast<size_t>(std::countr_zero(m))));
  }

 private:
  static constexpr size_t kMarkFrom = 32;
  bool built = false;
  int32_t covered = 1;
  int32_t open = 0;   // rings put in whose ends differ
  double reach = 0;   // the largest size of the finite boxes put in
  BoxCells grid;
  std::vector<uint64_t> marks;  // all clear between questions
};

// Boxes by number in a grid, for the polygons a manifold is cut into, each box holding all the
// rings of its polygon: the polygons that may hold a point, or have a ring near it, are found
// without a pass over all of them. A number put in again (its box grown) is found once; a box
// that is not a finite number is found by every question.
class BoxGrid {
 public:
  void build(const std::vector<geom::Extent>& boxes) {
    const auto n = static_cast<int32_t>(boxes.size());
    grid.lay(finiteExtent(0, n, [&](int32_t k) { return &boxes[static_cast<size_t>(k)]; }), n);
    count = 0;
    for (int32_t k = 0; k < n; ++k) put(k, boxes[static_cast<size_t>(k)]);
  }
  // The boxes under the numbers beside them, in a grid laid for about `expected` boxes.
  void build(const std::vector<geom::Extent>& boxes, const std::vector<int32_t>& numbers, int32_t expected) {
    const auto n = static_cast<int32_t>(boxes.size());
    grid.lay(finiteExtent(0, n, [&](int32_t k) { return &boxes[static_cast<size_t>(k)]; }), std::max(n, expected));
    count = 0;
    for (int32_t k = 0; k < n; ++k) put(numbers[static_cast<size_t>(k)], boxes[static_cast<size_t>(k)]);
  }
  void put(int32_t k, const geom::Extent& b) {
    count = std::max(count, k + 1);
    grid.put(k, b, false);
  }
  // The numbers whose boxes may meet q, in no set order; every number put in for a q not a number.
  void near(geom::Extent q, std::vector<int32_t>& out) {
    out.clear();
    if (std::isnan(q.x1) || std::isnan(q.y1) || std::isnan(q.x2) || std::isnan(q.y2)) {
      for (int32_t k = 0; k < count; ++k) out.push_back(k);
      return;
    }
    grid.visit(q, count, [&](const std::vector<int32_t>& list) {
      for (const int32_t k : list)
        if (grid.first(k)) out.push_back(k);
    });
  }
  // near, the numbers `gone` names passed over and taken out of the lists for good.
  template <typename Gone>
  void nearKept(geom::Extent q, std::vector<int32_t>& out, Gone gone) {
    out.clear();
    if (std::isnan(q.x1) || std::isnan(q.y1) || std::isnan(q.x2) || std::isnan(q.y2)) {
      for (int32_t k = 0; k < count; ++k)
        if (!gone(k)) out.push_back(k);
      return;
    }
    grid.visit(q, count, [&](std::vector<int32_t>& list) {
      size_t kept = 0;
      for (const int32_t k : list) {
        if (gone(k)) continue;
        list[kept++] = k;
        if (grid.first(k)) out.push_back(k);
      }
      list.resize(kept);
    });
  }

 private:
  BoxCells grid;
  int32_t count = 0;  // one past the highest number put in
};

// The facts of a polygon's rings, with the grid of their boxes, the key of the next holes put in
// front and the number of rings gone.
struct PolyFacts : std::vector<RingFacts> {
  using std::vector<RingFacts>::vector;
  RingGrid grid;
  int64_t front = 0;
  size_t gone = 0;
  double largest = -1;  // no hole's area is larger, once known (below 0 until then)
};

// At least the largest area of poly's holes.
double largestHole(PolyFacts& facts) {
  if (facts.largest < 0) {
    facts.largest = 0;
    for (size_t r = 1; r < facts.size(); ++r)
      if (!facts[r].gone && std::abs(facts[r].area) > facts.largest) facts.largest = std::abs(facts[r].area);
  }
  return facts.largest;
}
constexpr size_t kGridFrom = 24;  // fewer rings are quicker looked through
constexpr size_t kSpansFrom = 16;  // fewer polygons are quicker looked through

bool hasNaN(const geom::Extent& b) { return std::isnan(b.x1) || std::isnan(b.y1) || std::isnan(b.x2) || std::isnan(b.y2); }
bool same(const geom::Extent& a, const geom::Extent& b) {
  return hasNaN(a) ? hasNaN(b) : !hasNaN(b) && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Box a grown by box b: not a number where either is not.
geom::Extent spanOf(geom::Extent a, const geom::Extent& b) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (hasNaN(a) || hasNaN(b)) return {nan, nan, nan, nan};
  geom::widen(a, b);
  return a;
}

// The box of all the rings of a polygon (its rings gone and empty left out): not a number where a
// ring's box is not, or where it has no ring.
geom::Extent spanOf(const TpolyXyValues& poly, const PolyFacts& facts) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  bool any = false;
  geom::Extent all{nan, nan, nan, nan};
  if (facts.size() != poly.size()) return all;
  for (size_t r = 0; r < poly.size(); ++r) {
    if (facts[r].gone || poly[r].empty()) continue;
    all = any ? spanOf(all, facts[r].box) : facts[r].box;
    if (hasNaN(all)) return all;
    any = true;
  }
  return all;
}

// The rings of poly but its outer one, not gone, whose boxes may meet q: in place order.
// With above, as RingGrid::near takes it, the rings wholly above the point that hold it not may be
// left out.
void ringsNear(PolyFacts& facts, const TpolyXyValues& poly, const geom::Extent& q, std::vector<int32_t>& out,
               const std::pair<double, double>* above = nullptr) {
  if (poly.size() < kGridFrom) {
    out.clear();
    for (int32_t r = 1; r < static_cast<int32_t>(poly.size()); ++r)
      if (!facts[r].gone) out.push_back(r);
    return;
  }
  facts.grid.near(facts, poly, q, out, above);
}

// Whether ring a of a polygon comes before ring b: the outer ring first, then by key and place.
bool standsBefore(const PolyFacts& facts, int32_t a, int32_t b) {
  if (a == 0 || b == 0) return a == 0 && b != 0;
  return facts[a].key < facts[b].key || (facts[a].key == facts[b].key && a < b);
}

// The polygon's rings in their order, without those gone: as it is given out.
void compact(TpolyXyValues& poly, PolyFacts& facts) {
  if (facts.gone == 0 && facts.front == 0) return;
  std::vector<int32_t> order;
  for (int32_t r = 0; r < static_cast<int32_t>(poly.size()); ++r)
    if (!facts[r].gone) order.push_back(r);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return standsBefore(facts, a, b); });
  TpolyXyValues rings;
  PolyFacts kept;
  rings.reserve(order.size());
  kept.reserve(order.size());
  for (const int32_t r : order) {
    rings.push_back(std::move(poly[r]));
    kept.push_back(std::move(facts[r]));
    kept.back().key = 0;
  }
  poly = std::move(rings);
  facts = std::move(kept);
}

// The tree of a ring long enough to be worth one, built at the first question; rings move between
// vectors, so the tree is pointed at the ring's vector each time.
const geom::TsegmentTree* treeOf(RingFacts& f, const Txyvalues& ring) {
  constexpr size_t kTreeFrom = 64;
  if (ring.size() < kTreeFrom) return nullptr;
  if (!f.tree || f.tree->segments() != static_cast<int32_t>(ring.size()) - 1) {
    f.tree = std::make_shared<geom::TsegmentTree>();
    f.tree->build(ring);
  } else {
    f.tree->rebind(ring);
  }
  return f.tree.get();
}

// TlineMan::inLoop, through the ring's tree where it has one.
bool inRing(TlineMan& lm, double x, double y, const Txyvalues& ring, RingFacts& f) {
  if (const geom::TsegmentTree* tree = treeOf(f, ring)) return geom::inLoop(*tree, x, y, createTrig().equality);
  return lm.inLoop(x, y, ring);
}

RingFacts factsOf(TlineMan& lm, const Txyvalues& ring) {
  RingFacts f;
  f.area = lm.area(ring);
  lm.bounds(f.box.x1, f.box.y1, f.box.x2, f.box.y2, ring);
  return f;
}

PolyFacts factsOf(TlineMan& lm, const TpolyXyValues& poly) {
  PolyFacts f;
  f.reserve(poly.size());
  for (const Txyvalues& ring : poly) f.push_back(factsOf(lm, ring));
  return f;
}

// Whether (x, y) lies clearly beyond the ring's box, where no segment of it is within snap of the
// point and an upward ray from it crosses none (beside, or above): no test on the ring can answer
// otherwise. A box that is not a number rules nothing out.
bool beyond(const geom::Extent& b, double x, double y, double snap) {
  return x < b.x1 - snap || x > b.x2 + snap || y > b.y2 + snap || (y < b.y1 - snap && (x < b.x1 || x > b.x2));
}

// Whether (x, y) lies farther than snap outside the ring's box, where no segment of it is within
// snap of the point. A box that is not a number rules nothing out.
bool clearOf(const geom::Extent& b, double x, double y, double snap) {
  return x < b.x1 - snap || x > b.x2 + snap || y < b.y1 - snap || y > b.y2 + snap;
}

// The box of a ring all of whose coordinates are finite numbers; false else.
bool finiteBox(const Txyvalues& ring, geom::Extent& box) {
  if (ring.empty()) return false;
  box = {ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const xyrec& q : ring) {
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    box = {std::min(box.x1, q.x), std::min(box.y1, q.y), std::max(box.x2, q.x), std::max(box.y2, q.y)};
  }
  return true;
}

// The largest size of a box's coordinates.
double size(const geom::Extent& e) { return std::max({std::abs(e.x1), std::abs(e.y1), std::abs(e.x2), std::abs(e.y2)}); }

// The pieces of a cut polygon: every ring becomes a polygon with the rings directly inside it as
// holes (ParentPolys, keeping inner islands); a ring inside an odd number of others is a hole, not
// a polygon of its own. The rings from the first `fresh` on are the rings of a polygon that was not
// cut. Where that polygon was itself grouped so (outer: where its outer ring is in rings, -1 when
// the cut went through it; kNotGrouped otherwise), each of its holes was found inside that outer
// ring and in no smaller ring of it: its parent stays that ring unless a fresh ring, ahead of it
// by size, holds its point. Only the fresh rings and the rings their boxes reach are then tested,
// and the answer is the one ParentPolys gives, where nesting every ring again at every cut of a
// polygon with many holes costs the rings' number squared.
// known, when given, holds the facts of the rings from `fresh` on; facts, when given, gets those of
// the polygons made.
void nestPieces(TlineMan& lm, TpolyXyValues& rings, size_t fresh, int32_t outer, TpolyPolyXYvalues& results,
                const PolyFacts* known = nullptr, std::vector<PolyFacts>* facts = nullptr) {
  if (outer == kNotGrouped) {
    TiList parents;
    TpolyPolyXYvalues grouped;
    geom::parentPolys(lm, rings, grouped, true, parents, true);
    for (size_t i = 0; i < grouped.size(); ++i)
      if (geom::nestingDepth(parents, static_cast<int32_t>(i)) % 2 == 0) {
        if (facts) facts->push_back(factsOf(lm, grouped[i]));
        results.push_back(std::move(grouped[i]));
      }
    return;
  }
  const size_t n = rings.size();
  for (size_t i = 0; i < fresh; ++i) lm.closeLoop(rings[i]);
  std::vector<double> areas(n);
  std::vector<geom::Extent> boxes(n);
  std::vector<std::optional<xyrec>> inner(n);
  for (size_t i = 0; i < n; ++i) {
    const RingFacts f = known && i >= fresh ? (*known)[i - fresh] : factsOf(lm, rings[i]);
    areas[i] = f.area;
    boxes[i] = f.box;
    inner[i] = f.inner;
  }
  if (outer == kOuterSplit) outer = fresh == 2 && std::abs(areas[1]) >= std::abs(areas[0]) ? 1 : 0;
  auto meets = [&](size_t a, size_t b) {
    return createTrig().BoxesIntersect(boxes[a].x1, boxes[a].y1, boxes[a].x2, boxes[a].y2, boxes[b].x1, boxes[b].y1,
                                       boxes[b].x2, boxes[b].y2);
  };
  // Ahead as a parent: smaller, then earlier.
  auto ahead = [&](int32_t p, int32_t q) {
    const double ap = std::abs(areas[p]), aq = std::abs(areas[q]);
    return ap < aq || (ap == aq && p < q);
  };
  geom::TringTests tests(rings);
  TiList parents(n, -1), candidates;
  auto nest = [&](size_t j, size_t from, size_t to, int32_t known) {
    candidates.clear();
    const double a = std::abs(areas[j]);
    for (size_t l = from; l < to; ++l)
      if (l != j && std::abs(areas[l]) > a && meets(l, j) && (known < 0 || ahead(static_cast<int32_t>(l), known)))
        candidates.push_back(static_cast<int32_t>(l));
    parents[j] = known;
    if (candidates.empty()) return;
    std::sort(candidates.begin(), candidates.end(), ahead);
    if (!inner[j]) inner[j] = geom::interiorPoint(rings[j]);
    const xyrec t = *inner[j];
    for (int32_t l : candidates) {
      if (tests.inLoop(static_cast<size_t>(l), t.x, t.y)) {
        parents[j] = l;
        return;
      }
    }
  };
  for (size_t j = 0; j < n; ++j) {
    if (rings[j].empty()) continue;
    if (j < fresh)
      nest(j, 0, n, -1);
    else
      nest(j, 0, fresh, outer >= 0 && j != static_cast<size_t>(outer) ? outer : -1);
  }
  std::vector<TiList> holes(n);
  for (size_t j = 0; j < n; ++j)
    if (parents[j] >= 0) holes[parents[j]].push_back(static_cast<int32_t>(j));
  // A ring kept as a polygon lies at an even depth and its holes at an odd one: each ring goes into
  // one polygon at most.
  for (size_t j = 0; j < n; ++j) {
    if (geom::nestingDepth(parents, static_cast<int32_t>(j)) % 2 != 0) continue;
    TpolyXyValues poly;
    PolyFacts pf;
    poly.push_back(std::move(rings[j]));
    // A ring turned round is judged afresh: one with no inside is judged by a point along its first
    // segment.
    auto kept = [&](size_t i, bool turned) { return turned ? std::nullopt : inner[i]; };
    pf.push_back({std::abs(areas[j]), boxes[j], kept(j, areas[j] < 0), nullptr});
    if (areas[j] < 0) std::reverse(poly[0].begin(), poly[0].end());
    for (int32_t i : holes[j]) {
      poly.push_back(std::move(rings[i]));
      pf.push_back({-std::abs(areas[i]), boxes[i], kept(i, areas[i] > 0), nullptr});
      if (areas[i] > 0) std::reverse(poly.back().begin(), poly.back().end());
    }
    results.push_back(std::move(poly));
    if (facts) facts->push_back(std::move(pf));
  }
}

// nestPieces for a grouped polygon cut by a chain (outer as nestPieces takes it, or kOuterSplit),
// with the same answer, worked on poly in place: the list nestPieces would be given is the fresh
// rings, then poly's rings but l1 and l2 in their order. Only the rings whose boxes meet a fresh
// ring's are asked about; the others keep outer as their parent, and the polygon of outer is poly
// itself: the rings that leave it are marked gone and the fresh holes it holds are put in front by
// their keys. A cut then costs the rings near it, where building the list and the polygons anew,
// or closing poly up over the rings that leave, costs every ring at every cut of a polygon with
// many holes. False, with nothing moved, where outer would not stay a polygon: nestPieces is asked
// then.
bool nestGrouped(TlineMan& lm, TpolyXyValues& poly, PolyFacts& facts, int32_t l1, int32_t l2,
                 TpolyXyValues& freshRings, int32_t& outer, TpolyPolyXYvalues& results, std::vector<PolyFacts>& made) {
  const size_t fresh = freshRings.size();
  const auto rings = static_cast<int32_t>(poly.size());
  PolyFacts freshFacts;
  for (Txyvalues& ring : freshRings) {
    lm.closeLoop(ring);
    freshFacts.push_back(factsOf(lm, ring));
  }
  if (outer == kOuterSplit) outer = fresh == 2 && std::abs(freshFacts[1].area) >= std::abs(freshFacts[0].area) ? 1 : 0;
  // A ring is a fresh ring (r < 0: fresh ring -1 - r) or a ring r of poly; in the list the fresh
  // rings come first, in order, then poly's rings in theirs.
  auto before = [&](int32_t a, int32_t b) {
    if ((a < 0) != (b < 0)) return a < 0;
    if (a < 0) return a > b;
    return standsBefore(facts, a, b);
  };
  auto factsAt = [&](int32_t r) -> RingFacts& { return r < 0 ? freshFacts[-1 - r] : facts[r]; };
  auto ringAt = [&](int32_t r) -> Txyvalues& { return r < 0 ? freshRings[-1 - r] : poly[r]; };
  // Ahead as a parent: smaller, then earlier in the list.
  auto ahead = [&](int32_t p, int32_t q) {
    const double ap = std::abs(factsAt(p).area), aq = std::abs(factsAt(q).area);
    return ap < aq || (ap == aq && before(p, q));
  };
  // outer is a place in the list: a fresh ring, or the first of poly's that stay (its outer ring).
  const int32_t outerRing = outer < static_cast<int32_t>(fresh) ? -1 - outer : 0;
  // The rings of poly near a fresh ring and smaller (their parents may change), and for each fresh
  // ring the rings larger than it that its box meets. A ring near only the fresh ring that is outer
  // keeps outer as its parent whatever it is asked, so it is left out: else a cut joining the outer
  // ring to a hole would ask every hole again.
  std::vector<int32_t> near;
  std::vector<TiList> larger(fresh);
  // The fresh rings' boxes together (those that are numbers): a ring whose box misses it meets none.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  geom::Extent all{nan, nan, nan, nan};
  for (const RingFacts& f : freshFacts) {
    const geom::Extent& b = f.box;
    if (std::isnan(b.x1) || std::isnan(b.y1) || std::isnan(b.x2) || std::isnan(b.y2)) continue;
    if (std::isnan(all.x1))
      all = b;
    else
      geom::widen(all, b);
  }
  // The fresh ring that is outer meets most rings, and is a parent to none of them: where no ring
  // is larger, its box is left out of the question.
  geom::Extent asked{nan, nan, nan, nan};
  for (size_t k = 0; k < fresh; ++k) {
    const geom::Extent& b = freshFacts[k].box;
    if (std::isnan(b.x1) || std::isnan(b.y1) || std::isnan(b.x2) || std::isnan(b.y2)) continue;
    if (-1 - static_cast<int32_t>(k) == outerRing && !(largestHole(facts) > std::abs(freshFacts[k].area))) continue;
    if (std::isnan(asked.x1))
      asked = b;
    else
      geom::widen(asked, b);
  }
  auto consider = [&](int32_t r) {
    if (r == l1 || r == l2 || facts[r].gone) return;
    const RingFacts& f = facts[r];
    bool asked = poly[r].empty();
    if (!geom::meets(f.box, all)) {
      if (asked) near.push_back(r);
      return;
    }
    for (size_t k = 0; k < fresh; ++k) {
      if (!geom::meets(f.box, freshFacts[k].box)) continue;
      const double ar = std::abs(f.area), ak = std::abs(freshFacts[k].area);
      if (ar > ak) larger[k].push_back(r);
      if (ak > ar && -1 - static_cast<int32_t>(k) != outerRing) asked = true;
    }
    if (asked) near.push_back(r);
  };
  // The grid gives every ring that may meet the box (all of them where it is not a number), and
  // the empty ones.
  std::vector<int32_t> found;
  if (!std::isnan(asked.x1) || std::isnan(all.x1)) {
    ringsNear(facts, poly, asked, found);
  } else {  // only the fresh ring that is outer: only the empty rings are asked about
    constexpr double inf = std::numeric_limits<double>::infinity();
    ringsNear(facts, poly, geom::Extent{inf, inf, inf, inf}, found);
  }
  if (rings > 0) consider(0);
  for (const int32_t r : found) consider(r);
  // A fresh ring's tree, where it gets one, goes with it into its polygon.
  auto holds = [&](int32_t l, const xyrec& t) { return inRing(lm, t.x, t.y, ringAt(l), factsAt(l)); };
  // The first candidate holding the ring's inner point, or known.
  TiList candidates;
  auto parentOf = [&](int32_t j, int32_t known) {
    if (candidates.empty()) return known;
    std::sort(candidates.begin(), candidates.end(), ahead);
    RingFacts& fj = factsAt(j);
    if (!fj.inner) fj.inner = geom::interiorPoint(ringAt(j));
    const xyrec t = *fj.inner;
    for (const int32_t l : candidates)
      if (holds(l, t)) return l;
    return known;
  };
  // Parents as rings (fresh ones below 0), -1 - fresh for none.
  constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
  std::vector<int32_t> freshParent(fresh, kNone), nearParent(near.size(), kNone);
  for (size_t k = 0; k < fresh; ++k) {
    const int32_t j = -1 - static_cast<int32_t>(k);
    if (freshRings[k].empty()) continue;
    candidates = larger[k];
    const double a = std::abs(freshFacts[k].area);
    for (size_t o = 0; o < fresh; ++o)
      if (o != k && std::abs(freshFacts[o].area) > a && geom::meets(freshFacts[o].box, freshFacts[k].box))
        candidates.push_back(-1 - static_cast<int32_t>(o));
    const int32_t p = parentOf(j, kNone);
    freshParent[k] = p;
  }
  for (size_t q = 0; q < near.size(); ++q) {
    const int32_t r = near[q];
    if (poly[r].empty()) continue;
    const int32_t known = r != outerRing ? outerRing : kNone;
    candidates.clear();
    const double a = std::abs(facts[r].area);
    for (size_t k = 0; k < fresh; ++k) {
      const int32_t l = -1 - static_cast<int32_t>(k);
      if (std::abs(freshFacts[k].area) > a && geom::meets(freshFacts[k].box, facts[r].box) &&
          (known == kNone || ahead(l, known)))
        candidates.push_back(l);
    }
    nearParent[q] = parentOf(r, known);
  }
  auto parent = [&](int32_t r) {
    if (r < 0) return freshParent[-1 - r];
    const auto at = std::lower_bound(near.begin(), near.end(), r);
    if (at != near.end() && *at == r) return nearParent[at - near.begin()];
    return poly[r].empty() ? kNone : r != outerRing ? outerRing : kNone;
  };
  auto depth = [&](int32_t r) {
    int32_t d = 0;
    for (int32_t p = parent(r); p != kNone && d <= rings + static_cast<int32_t>(fresh); p = parent(p)) ++d;
    return d;
  };
  const bool stays = depth(outerRing) % 2 == 0 && (outerRing == 0 || (outerRing < 0 && (l1 == 0 || l2 == 0)));
  if (!stays) return false;
  // The polygons: the rings at an even depth in list order, each with the rings whose parent it is.
  std::vector<int32_t> outers;
  std::vector<std::pair<int32_t, int32_t>> holesOf;  // (parent, hole)
  std::vector<int32_t> freshHoles;                  // fresh rings that are holes of outer's polygon
  auto classify = [&](int32_t r) {
    if (r == outerRing) return;
    const int32_t p = parent(r);
    if (depth(r) % 2 == 0)
      outers.push_back(r);
    else if (p == outerRing && r < 0)
      freshHoles.push_back(r);
    else if (p != outerRing)
      holesOf.emplace_back(p, r);
  };
  for (size_t k = 0; k < fresh; ++k) classify(-1 - static_cast<int32_t>(k));
  for (const int32_t r : near) classify(r);
  outers.push_back(outerRing);
  std::sort(outers.begin(), outers.end(), before);
  std::sort(holesOf.begin(), holesOf.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? before(a.first, b.first) : before(a.second, b.second);
  });
  // A ring kept as a polygon lies at an even depth and its holes at an odd one. A ring turned round
  // is judged afresh: one with no inside is judged by a point along its first segment.
  auto place = [&](int32_t r, bool asOuter, Txyvalues& ring, RingFacts& f) {
    const RingFacts& given = factsAt(r);
    const bool turned = asOuter ? given.area < 0 : given.area > 0;
    RingFacts placed{asOuter ? std::abs(given.area) : -std::abs(given.area), given.box,
                     turned ? std::nullopt : given.inner, turned ? nullptr : given.tree};
    Txyvalues& from = ringAt(r);
    if (&from != &ring) ring = std::move(from);
    if (turned) std::reverse(ring.begin(), ring.end());
    f = std::move(placed);
  };
  // A ring of poly that leaves it, but its outer ring, is marked gone.
  auto leaves = [&](int32_t r) {
    if (r <= 0 || facts[r].gone) return;
    facts[r] = RingFacts{};
    facts[r].gone = true;
    ++facts.gone;
    Txyvalues().swap(poly[r]);
  };
  size_t slot = 0;
  for (const int32_t r : outers) {
    if (r == outerRing) {
      slot = results.size();
      results.emplace_back();
      made.emplace_back();
      continue;
    }
    TpolyXyValues p(1);
    PolyFacts pf(1);
    place(r, true, p[0], pf[0]);
    leaves(r);
    auto it = std::lower_bound(holesOf.begin(), holesOf.end(), r,
                               [&](const std::pair<int32_t, int32_t>& h, int32_t e) { return before(h.first, e); });
    for (; it != holesOf.end() && it->first == r; ++it) {
      const int32_t h = it->second;
      p.emplace_back();
      pf.emplace_back();
      place(h, false, p.back(), pf.back());
      leaves(h);
    }
    results.push_back(std::move(p));
    made.push_back(std::move(pf));
  }
  leaves(l1);
  leaves(l2);
  // outer's polygon in poly: outer, the fresh rings it holds in front by their keys, then the rings
  // that stay.
  place(outerRing, true, poly[0], facts[0]);
  const auto inFront = static_cast<int64_t>(freshHoles.size());
  for (int64_t k = 0; k < inFront; ++k) {
    poly.emplace_back();
    facts.emplace_back();
    place(freshHoles[static_cast<size_t>(k)], false, poly.back(), facts.back());
    facts.back().key = facts.front - inFront + k;
    if (facts.largest >= 0) facts.largest = std::max(facts.largest, std::abs(facts.back().area));
  }
  facts.front -= inFront;
  results[slot] = std::move(poly);
  made[slot] = std::move(facts);
  return true;
}

// TCutPoly::cut. With facts (the facts of poly's rings; MakeManifold's own polygons), the rings are
// found through their boxes, the rings the cut leaves are moved into the pieces (poly is spent when
// the cut succeeds) and piecesFacts gets the pieces' facts.
bool cutPoly(TCutPoly& self, TpolyXyValues& poly, const Txyvalues& xy, bool grouped, PolyFacts* facts = nullptr,
             std::vector<PolyFacts>* piecesFacts = nullptr) {
  self.results.clear();
  if (poly.empty() || sameEnds(xy)) return false;
  if (facts && poly.size() - facts->gone == 1) compact(poly, *facts);
  if (poly.size() == 1) {
    if (!cutLoop(self.cl, poly[0], xy, AtPinch::Into)) return false;
    self.results = {{self.cl.left()}, {self.cl.right()}};
    if (piecesFacts)
      for (const TpolyXyValues& piece : self.results) piecesFacts->push_back(factsOf(createLineman(), piece));
    return true;
  }
  TlineMan& lm = createLineman();
  self.cl.x1 = xy.front().x;
  self.cl.y1 = xy.front().y;
  self.cl.x2 = xy.back().x;
  self.cl.y2 = xy.back().y;
  // On the ring nearest the end (the first of equals: where rings touch, the end lies on both).
  // The rings near each end, found in one pass over the boxes.
  const double eq = createTrig().equality;
  TiList near1, near2;
  if (facts) {
    std::vector<int32_t> found;
    auto nearEnd = [&](double x, double y, TiList& near) {
      const double m = std::abs(eq);
      ringsNear(*facts, poly, {x - m, y - m, x + m, y + m}, found);
      if (!clearOf((*facts)[0].box, x, y, eq)) near.push_back(0);
      for (const int32_t r : found)
        if (!clearOf((*facts)[r].box, x, y, eq)) near.push_back(r);
      std::sort(near.begin(), near.end(), [&](int32_t a, int32_t b) { return standsBefore(*facts, a, b); });
    };
    nearEnd(self.cl.x1, self.cl.y1, near1);
    nearEnd(self.cl.x2, self.cl.y2, near2);
  } else {
    for (int32_t r = 0; r < count(poly); ++r) {
      near1.push_back(r);
      near2.push_back(r);
    }
  }
  auto locate = [&](double x, double y, const xyrec& towards, const TiList& near, int32_t& v, double& u) {
    int32_t found = -1;
    double best = 0;
    for (const int32_t r : near) {
      int32_t rv = 0;
      double ru = 0, d = 0;
      const geom::TsegmentTree* tree = facts ? treeOf((*facts)[r], poly[r]) : nullptr;
      if (nearestOnRing(lm, x, y, poly[r], rv, ru, d, tree, &towards) && (found < 0 || d < best)) {
        found = r;
        best = d;
        v = rv;
        u = ru;
      }
    }
    return found;
  };
  int32_t v1 = 0, v2 = 0;
  double u1 = 0, u2 = 0;
  const int32_t l1 = locate(self.cl.x1, self.cl.y1, leaving(xy, false), near1, v1, u1);
  if (l1 < 0) return false;
  const int32_t l2 = locate(self.cl.x2, self.cl.y2, leaving(xy, true), near2, v2, u2);
  if (l2 < 0) return false;
  self.cl.v1 = v1;
  self.cl.u1 = u1;
  self.cl.v2 = v2;
  self.cl.u2 = u2;
  // With facts the rings cut are spent (marked gone, or left behind): they are moved, not copied.
  TpolyXyValues list;
  if (l1 == l2) {
    if (!self.cl.apply(poly[l1], xy)) return false;
    if (facts) {
      list.push_back(std::move(self.cl.a));
      list.push_back(std::move(self.cl.b));
    } else {
      list = {self.cl.left(), self.cl.right()};
    }
  } else {
    Txyvalues r1 = poly[l1], r2 = poly[l2];
    if (!turn(r1, v1, u1, xy.front()) || !turn(r2, v2, u2, xy.back())) return false;
    // The larger ring takes in the other along the line, there and back.
    Txyvalues joined;
    if (std::abs(lm.area(r1)) > std::abs(lm.area(r2))) {
      joined = facts ? std::move(r1) : r1;
      geom::appendLine(joined, xy);
      geom::appendLine(joined, r2);
      geom::appendLine(joined, xy, true);
      if (!facts) {
        poly[l1] = joined;
        poly[l2] = r2;
      }
    } else {
      joined = facts ? std::move(r2) : r2;
      geom::appendLine(joined, xy, true);
      geom::appendLine(joined, r1);
      geom::appendLine(joined, xy);
      if (!facts) {
        poly[l1] = r1;
        poly[l2] = joined;
      }
    }
    list.push_back(std::move(joined));
  }
  const size_t fresh = list.size();
  // Where the cut joined the outer ring to a hole, the joined ring bounds all the outer ring did
  // but that hole: the other holes stay directly inside it. Where it split the outer ring in two,
  // each of the other holes lies in one of the two: in the one ahead (the smaller, or the first of
  // two alike) if that holds its point, else in the other.
  const bool joinedOuter = l1 != l2 && (l1 == 0 || l2 == 0);
  const int32_t outer = joinedOuter ? 0 : l1 == 0 && l2 == 0 ? kOuterSplit : static_cast<int32_t>(fresh);
  int32_t nestAs = outer;
  if (grouped && facts && piecesFacts && nestGrouped(lm, poly, *facts, l1, l2, list, nestAs, self.results, *piecesFacts))
    return true;
  PolyFacts known;
  if (facts) known.reserve(poly.size());
  list.reserve(poly.size());
  std::vector<int32_t> order;
  for (int32_t r = 0; r < count(poly); ++r)
    if (r != l1 && r != l2 && !(facts && (*facts)[r].gone)) order.push_back(r);
  if (facts) std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return standsBefore(*facts, a, b); });
  for (const int32_t r : order) {
    if (facts) {
      list.push_back(std::move(poly[r]));
      known.push_back((*facts)[r]);
    } else {
      list.push_back(poly[r]);
    }
  }
  nestPieces(lm, list, fresh, grouped ? outer : kNotGrouped, self.results, facts ? &known : nullptr, piecesFacts);
  return true;
}
}  // namespace

bool TCutPoly::cut(TpolyXyValues& poly, const Txyvalues& xy) { return cutPoly(*this, poly, xy, false); }


// ---------------------------------------------------------------------------------------------
// Manifolds: a boundary or a polygon cut by chains

namespace {
// A chain closed within the tolerance, as a ring whose last point is its first: areas are summed
// from the points, and a gap of a hair far from the origin weighs as much as the distance out.
Txyvalues closedExactly(const Txyvalues& chain) {
  Txyvalues ring = chain;
  if (ring.size() > 1) ring.back() = ring.front();
  return ring;
}
}  // namespace

void TlineMan::MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
  TprocScope proc(*this, "MakeManifold");
  seterr("a1");
  results.clear();
  TpolyXyValues pieces{edge};
  closeLoop(pieces[0]);
  seterr("a");
  TpolyXyValues rings;
  for (const Txyvalues& chain : chains)
    if (chain.size() >= 2 && closed(chain)) rings.push_back(closedExactly(chain));
  // The pieces as runs of the edge and the chains where it can; the same cuts on arrays else.
  const Txyvalues whole = pieces[0];
  if (!geom::cutByChains(*this, whole, chains, pieces)) {
    TCutLoop cutter;
    const double band = 2 * createTrig().equality;
    auto onBoundary = [&](const xyrec& q) {
      for (const Txyvalues& piece : pieces)
        for (size_t k = 0; k + 1 < piece.size(); ++k)
          if (createTrig().DistanceTo(q.x, q.y, piece[k].x, piece[k].y, piece[k + 1].x, piece[k + 1].y) <= band)
            return true;
      return false;
    };
    for (const Txyvalues& chain : chains) {
      if (chain.size() < 2 || closed(chain)) continue;
      geom::placeChain(
          chain,
          [&](const xyrec& mid) {
            for (Txyvalues& piece : pieces) {
              if (!inLoop(mid.x, mid.y, piece)) continue;
              // A chain that does not reach the piece's boundary at both ends leaves it whole.
              if (cutter.cut(piece, chain)) {
                piece = std::move(cutter.a);
                pieces.push_back(std::move(cutter.b));
              }
              return true;
            }
            return false;
          },
          onBoundary);
    }
  }
  seterr("b");
  pieces.insert(pieces.end(), rings.begin(), rings.end());
  seterr("c");
  // The boundary cut by nothing is one polygon.
  TiList parents;
  geom::parentPolys(*this, pieces, results, true, parents, true);
  seterr("d");
}

void TlineMan::MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
  MakeManifold(Txyvalues{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}, chains, results);
}

void TlineMan::MakeManifold(double centrex, double centreY, double xRadius, double yRadius, int32_t ellipseSteps,
                            const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
  results.clear();
  if (ellipseSteps < 3 || ellipseSteps > kMaxNewPoints) {
    log("MakeManifold: an ellipse of " + std::to_string(ellipseSteps) + " steps");
    return;
  }
  Txyvalues edge;
  for (int32_t k = 0; k <= ellipseSteps; ++k) {
    const double t = k * 360.0 / ellipseSteps * 0.0174532925199433;
    edge.push_back({centrex + xRadius * std::sin(t), centreY + yRadius * std::cos(t)});
  }
  edge.back() = edge.front();
  MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains, TpolyPolyXYvalues& results) {
  TprocScope proc(*this, "MakeManifold (polys)");
  std::vector<const Txyvalues*> order;
  order.reserve(chains.size());
  for (const Txyvalues& chain : chains) order.push_back(&chain);
  std::vector<ChainFate> fates;
  cutInOrder(poly, order, results, fates);
  // An open chain with no point clear of the boundary (along a hole's edge, then across a gap's
  // mouth) is placed by a point on the hole's edge, which counts inside only while the hole is
  // one: after a chain that joined the hole to the outer ring it is placed nowhere. Such chains go
  // first in a second cut, whose pieces stand where one of them then parts something and every
  // other chain is still placed.
  std::vector<const Txyvalues*> again;
  for (size_t c = 0; c < order.size(); ++c)
    if (fates[c] == ChainFate::nowhere) again.push_back(order[c]);
  if (again.empty()) return;
  const auto moved = static_cast<std::ptrdiff_t>(again.size());
  for (size_t c = 0; c < order.size(); ++c)
    if (fates[c] != ChainFate::nowhere) again.push_back(order[c]);
  TpolyPolyXYvalues redone;
  cutInOrder(poly, again, redone, fates);
  const auto split = fates.begin() + moved;
  if (std::find(fates.begin(), split, ChainFate::parted) != split &&
      std::find(split, fates.end(), ChainFate::nowhere) == fates.end())
    results = std::move(redone);
}

void TlineMan::cutInOrder(const TpolyXyValues& poly, const std::vector<const Txyvalues*>& chains,
                          TpolyPolyXYvalues& results, std::vector<ChainFate>& fates) {
  fates.assign(chains.size(), ChainFate::placed);
  results = {poly};
  // Which polygons of results are as the nesting of a cut grouped them (not the one given, nor one
  // a closed chain was put into): their next cut nests only the rings it makes.
  std::vector<char> grouped{0};
  std::vector<PolyFacts> facts{factsOf(*this, poly)};
  // inPolygon, the rings whose boxes rule the point out passed over (only those reaching up past
  // it, beside it, are asked).
  std::vector<int32_t> found;
  auto inside = [&](double x, double y, size_t k) {
    const TpolyXyValues& p = results[k];
    const double margin = 2 * std::max(createTrig().equality, 0.0) + geom::roundingSlack(x, y);
    auto in = [&](size_t r) {
      return !beyond(facts[k][r].box, x, y, margin) && inRing(*this, x, y, p[r], facts[k][r]);
    };
    if (p.empty() || !in(0)) return false;
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> above{y, 2 * margin};
    ringsNear(facts[k], p, {x - 2 * margin, y - 2 * margin, x + 2 * margin, inf}, found, &above);
    for (const int32_t r : found)
      if (in(static_cast<size_t>(r))) return false;
    hit().hittype = 1;
    return true;
  };
  TCutPoly cutter;
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const geom::Extent noBox{nan, nan, nan, nan};
  std::vector<geom::Extent> outerBoxes;  // facts[k][0].box, made again after a closed chain
  // Each polygon's number for good, rising in the order of results (a cut takes its polygon out and
  // adds the pieces at the end), and, with many polygons, their outer rings' boxes in a grid by
  // that number: an open chain looks only at the polygons whose boxes reach up past its point.
  std::vector<int32_t> numbers{0};
  int32_t nextNumber = 1;
  std::vector<char> cutAway{0};  // by number
  BoxGrid outerGrid;
  bool outerGridLaid = false;
  std::vector<int32_t> nearOuters;
  // With many polygons, the boxes of each one's rings (spanOf) in a grid, kept while only closed
  // chains are put in; empty while not kept.
  std::vector<geom::Extent> spans;
  BoxGrid spanGrid;
  std::vector<int32_t> nearPolys;
  // Whether a point lies within twice the tolerance of a ring of the polygons.
  const double clear = 2 * createTrig().equality;
  auto onBoundary = [&](const xyrec& q) {
    // A ring whose box lies farther off than that has no segment so near.
    const double reach = std::max(clear, 0.0) * (1 + 1e-9) + geom::roundingSlack(q.x, q.y);
    auto on = [&](size_t i, size_t r) {
      if (clearOf(facts[i][r].box, q.x, q.y, reach)) return false;
      const Txyvalues& ring = results[i][r];
      for (size_t k = 0; k + 1 < ring.size(); ++k)
        if (createTrig().DistanceTo(q.x, q.y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y) <= clear)
          return true;
      return false;
    };
    std::vector<int32_t> close;
    const geom::Extent around{q.x - 2 * reach, q.y - 2 * reach, q.x + 2 * reach, q.y + 2 * reach};
    auto onPoly = [&](size_t i) {
      const TpolyXyValues& p = results[i];
      if (p.empty()) return false;
      if (on(i, 0)) return true;
      ringsNear(facts[i], p, around, close);
      for (const int32_t r : close)
        if (on(i, static_cast<size_t>(r))) return true;
      return false;
    };
    if (!spans.empty()) {
      // Only a polygon whose rings' box comes that near has a ring so near.
      spanGrid.near(around, nearPolys);
      for (const int32_t i : nearPolys)
        if (onPoly(static_cast<size_t>(i))) return true;
      return false;
    }
    for (size_t i = 0; i < results.size(); ++i)
      if (onPoly(i)) return true;
    return false;
  };
  for (size_t c = 0; c < chains.size(); ++c) {
    const Txyvalues& given = *chains[c];
    seterr("a");
    if (given.size() < 2) continue;
    if (closed(given)) {
      seterr("b");
      const Txyvalues chain = closedExactly(given);
      // Found by its first point, or, where that lies on a polygon's boundary (the chain touching
      // it; a point on a hole's edge counts inside), by the first of its points and segment
      // middles clear of every boundary.
      if (spans.empty() && results.size() >= kSpansFrom) {
        for (size_t k = 0; k < results.size(); ++k) spans.push_back(spanOf(results[k], facts[k]));
        spanGrid.build(spans);
      }
      auto holder = results.end();
      auto judge = [&](const xyrec& q) {
        if (onBoundary(q)) return false;
        holder = results.begin();
        if (!spans.empty()) {
          // A polygon holding the point has its outer ring's box, within its rings' box, reach
          // up past the point beside it (beyond rules out the others).
          const double margin = 2 * std::max(createTrig().equality, 0.0) + geom::roundingSlack(q.x, q.y);
          constexpr double inf = std::numeric_limits<double>::infinity();
          spanGrid.near({q.x - 2 * margin, q.y - 2 * margin, q.x + 2 * margin, inf}, nearPolys);
          // The first that holds it: the test marks nothing but that a polygon held the point, so
          // those after the first found need not be passed over in order.
          auto first = static_cast<int32_t>(results.size());
          for (const int32_t k : nearPolys)
            if (k < first && inside(q.x, q.y, static_cast<size_t>(k))) first = k;
          holder = results.begin() + first;
          return true;
        }
        while (holder != results.end() && !inside(q.x, q.y, static_cast<size_t>(holder - results.begin()))) ++holder;
        return true;
      };
      bool judged = false;
      for (size_t k = 0; k < chain.size() && !judged; ++k) judged = judge(chain[k]);
      for (size_t k = 0; k + 1 < chain.size() && !judged; ++k)
        judged = judge({(chain[k].x + chain[k + 1].x) / 2, (chain[k].y + chain[k + 1].y) / 2});
      if (holder == results.end()) continue;
      const auto at = static_cast<size_t>(holder - results.begin());
      // The chain is a hole of the polygon holding it and encloses a polygon of its own, which
      // takes over the holes that lie inside the chain; the caller keeps the faces it wants. The
      // holes that move are marked gone where they were, so that the holder's other rings keep
      // their facts and their grid.
      const bool clockwise = area(chain) >= 0;
      TpolyXyValues& outer = *holder;
      PolyFacts& held = facts[at];
      // A hole lies inside the chain when a point inside the hole does (its first point may be
      // where the chain touches it).
      // A hole whose box lies clear of the chain's has its point outside the chain, which is
      // closed: both boxes of finite points only.
      geom::Extent chainBox;
      const bool chainBoxed = finiteBox(chain, chainBox);
      std::vector<int32_t> near;
      if (chainBoxed) {
        // A hole inside the chain has its box meeting the chain's; the pad covers a point within
        // the tolerance of the chain.
        const double pad = 2 * std::max(createTrig().equality, 0.0) + 1e-9 * (size(chainBox) + 1);
        ringsNear(held, outer, {chainBox.x1 - pad, chainBox.y1 - pad, chainBox.x2 + pad, chainBox.y2 + pad}, near);
      } else {
        for (int32_t r = 1; r < static_cast<int32_t>(outer.size()); ++r)
          if (!held[r].gone) near.push_back(r);
      }
      std::vector<int32_t> moving;
      for (const int32_t r : near) {
        if (outer[r].empty()) continue;
        geom::Extent hb;
        if (chainBoxed && finiteBox(outer[r], hb)) {
          const double apart = 2 * std::max(createTrig().equality, 0.0) + 1e-12 * (size(hb) + size(chainBox) + 1);
          if (!geom::meets(hb, chainBox, apart)) continue;
        }
        const xyrec inside = geom::interiorPoint(outer[r]);
        if (inLoop(inside.x, inside.y, chain)) moving.push_back(r);
      }
      // The inner polygon's holes in the order they stood in the holder.
      std::sort(moving.begin(), moving.end(), [&](int32_t a, int32_t b) { return standsBefore(held, a, b); });
      TpolyXyValues inner{clockwise ? chain : geom::reversed(chain)};
      PolyFacts innerFacts{factsOf(*this, inner[0])};
      for (const int32_t r : moving) {
        inner.push_back(std::move(outer[r]));
        innerFacts.push_back(std::move(held[r]));
        innerFacts.back().key = 0;
        held[r] = RingFacts{};
        held[r].gone = true;
        ++held.gone;
        Txyvalues().swap(outer[r]);
      }
      // The chain itself stands after every ring the holder keeps.
      outer.push_back(clockwise ? geom::reversed(chain) : chain);
      held.push_back(factsOf(*this, outer.back()));
      if (held.largest >= 0) held.largest = std::max(held.largest, std::abs(held.back().area));
      grouped[at] = 0;
      facts.push_back(std::move(innerFacts));
      results.push_back(std::move(inner));
      grouped.push_back(0);
      numbers.push_back(nextNumber++);
      cutAway.push_back(0);
      if (outerGridLaid) outerGrid.put(numbers.back(), facts.back().empty() ? noBox : facts.back()[0].box);
      if (!spans.empty()) {
        // The holder's box grows by the chain's; the new polygon's rings come from both.
        geom::Extent& span = spans[at];
        const geom::Extent grown = spanOf(span, facts[at].back().box);
        if (!same(grown, span)) {
          span = grown;
          spanGrid.put(static_cast<int32_t>(at), span);
        }
        spans.push_back(spanOf(results.back(), facts.back()));
        spanGrid.put(static_cast<int32_t>(results.size() - 1), spans.back());
      }
      continue;
    }
    seterr("c");
    const Txyvalues& chain = given;
    // The outer rings' boxes side by side rule out most polygons at a glance.
    if (outerBoxes.size() != results.size()) {
      outerBoxes.clear();
      for (const PolyFacts& f : facts) outerBoxes.push_back(f.empty() ? noBox : f[0].box);
    }
    if (!outerGridLaid && results.size() >= kSpansFrom) {
      outerGridLaid = true;
      outerGrid.build(outerBoxes, numbers, static_cast<int32_t>(chains.size()));
    }
    auto place = [&](const xyrec& mid) {
      const double margin = 2 * std::max(createTrig().equality, 0.0) + geom::roundingSlack(mid.x, mid.y);
      const geom::Extent* boxes = outerBoxes.data();
      // The first polygon in order that holds the point: beyond rules out those whose boxes the
      // grid leaves out.
      auto holds = [&](size_t k) { return !beyond(boxes[k], mid.x, mid.y, margin) && inside(mid.x, mid.y, k); };
      auto cut = [&](size_t k) {
        std::vector<PolyFacts> made;
        spans.clear();  // the polygons are numbered afresh
        if (cutPoly(cutter, results[k], chain, grouped[k] != 0, &facts[k], &made)) {
          fates[c] = ChainFate::parted;
          results.erase(results.begin() + static_cast<std::ptrdiff_t>(k));
          grouped.erase(grouped.begin() + static_cast<std::ptrdiff_t>(k));
          facts.erase(facts.begin() + static_cast<std::ptrdiff_t>(k));
          outerBoxes.erase(outerBoxes.begin() + static_cast<std::ptrdiff_t>(k));
          cutAway[static_cast<size_t>(numbers[k])] = 1;
          numbers.erase(numbers.begin() + static_cast<std::ptrdiff_t>(k));
          for (TpolyXyValues& piece : cutter.results) results.push_back(std::move(piece));
          for (PolyFacts& f : made) {
            outerBoxes.push_back(f.empty() ? noBox : f[0].box);
            facts.push_back(std::move(f));
            numbers.push_back(nextNumber++);
            cutAway.push_back(0);
            if (outerGridLaid) outerGrid.put(numbers.back(), outerBoxes.back());
          }
          grouped.resize(results.size(), 1);
        }
        return true;
      };
      // Nothing changes while the polygons are looked through: the search ends where one is cut.
      if (outerGridLaid) {
        constexpr double inf = std::numeric_limits<double>::infinity();
        auto gone = [&](int32_t number) { return cutAway[static_cast<size_t>(number)] != 0; };
        outerGrid.nearKept({mid.x - margin, mid.y - margin, mid.x + margin, inf}, nearOuters, gone);
        std::sort(nearOuters.begin(), nearOuters.end());
        for (const int32_t number : nearOuters) {
          const auto k = static_cast<size_t>(std::lower_bound(numbers.begin(), numbers.end(), number) - numbers.begin());
          if (holds(k)) return cut(k);
        }
        return false;
      }
      for (size_t k = 0; k < results.size(); ++k)
        if (holds(k)) return cut(k);
      return false;
    };
    if (!geom::placeChain(chain, place, onBoundary)) fates[c] = ChainFate::nowhere;
  }
  for (size_t k = 0; k < results.size(); ++k) compact(results[k], facts[k]);
  seterr("");
}
