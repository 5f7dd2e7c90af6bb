// Box hierarchies over a line's segments, kept in the line's own order: a leaf holds kLeaf
// consecutive segments and each node above kFan nodes of the level below. Consecutive segments of
// real lines and rings lie close together, so the boxes are tight without sorting and the build is
// one pass. Not part of the module's interface.
// A segment with a NaN coordinate gets a box that meets everything: the exact test a caller runs
// on every segment it is given decides about it, as it did before there was an index.
#pragma once
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/Tutil.h"
#include "geometry/r_Geom.h"

namespace geom {

struct Extent {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Boxes touching (or nearer than margin) meet.
inline bool meets(const Extent& a, const Extent& b, double margin) {
  return a.x1 <= b.x2 + margin && b.x1 <= a.x2 + margin && a.y1 <= b.y2 + margin && b.y1 <= a.y2 + margin;
}
// With no margin: the same answers (adding zero changes no comparison), in the fewest steps.
inline bool meets(const Extent& a, const Extent& b) { return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2; }

// How far from y a crossing's height may come out once rounded, among coordinates up to reach:
// the margin a column of edges above or below a point keeps.
inline double heightRounding(double y, double reach) { return 1e-9 * (reach + std::abs(y) + 1); }

inline Extent everywhere() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {-inf, -inf, inf, inf};
}

inline void widen(Extent& e, const Extent& by) {
  e.x1 = std::min(e.x1, by.x1);
  e.y1 = std::min(e.y1, by.y1);
  e.x2 = std::max(e.x2, by.x2);
  e.y2 = std::max(e.y2, by.y2);
}

inline Extent segmentExtent(const xyrec& p, const xyrec& q) {
  if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(q.x) || std::isnan(q.y)) return everywhere();
  return {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
}

// A margin that covers rounding at these magnitudes, so a query grown by a tolerance plus it never
// misses a segment the exact test would take.
inline double roundingSlack(double a, double b) {
  const double m = std::max(std::abs(a), std::abs(b));
  return std::isfinite(m) ? 1e-12 * (m + 1) : 0;
}

class TsegmentTree;
// TlineMan::inLoop's answer for the ring the tree was built on.
bool inLoop(const TsegmentTree& tree, double x, double y, double eq);

// The segments of a ring by their x-extents, for the upward ray's count: the segments whose
// extents reach within a margin of an x are found without looking at the others, wherever they
// lie in y. Two forms:
// - columns: the x-range cut into about as many columns as there are segments, each listing the
//   segments that reach within the margin of it; a query reads one column. Built when the lists
//   stay short in all (no few long segments crossing most columns, no crowding in a few);
// - otherwise a tree: segments ordered by the middle of their extents (bucketed in one pass) and
//   grouped kLeaf to a leaf, each level above holding kFan nodes of the one below; a node holds the
//   union of its segments' extents. Ordered so, the few segments a vertical line meets lie side by
//   side in one or two leaves.
// A segment with a NaN or infinite coordinate is listed for every x, as TsegmentTree has it.
class TrayIndex {
 public:
  static constexpr int32_t kLeaf = 8;
  static constexpr int32_t kFan = 8;

  // Borrows xy: it must stay alive and unchanged while the index is used. margin: the most a
  // query reaches beyond its x (a query reaching further is answered from the tree).
  void build(const Txyvalues& xy, double margin);
  [[nodiscard]] const Txyvalues& line() const { return *xy; }

  // Calls visit(s) for the segments s whose x-extents come within reach of x (and maybe a few
  // more), in no set order, until visit answers true; answers whether it stopped.
  template <typename Visit>
  bool query(double x, double reach, Visit&& visit) const {
    for (const int32_t s : always)
      if (visit(s)) return true;
    if (!columnStart.empty() && reach <= columnReach) {
      if (!(x >= first - columnReach && x <= last + columnReach)) return false;
      const double at = (x - first) * perColumn;
      const size_t c = at <= 0 ? 0 : std::min(static_cast<size_t>(at), columnStart.size() - 2);
      for (int32_t k = columnStart[c]; k < columnStart[c + 1]; ++k)
        if (visit(columns[static_cast<size_t>(k)])) return true;
      return false;
    }
    if (items.empty()) return false;
    return visitNode(static_cast<int32_t>(levelStart.size()) - 1, 0, x - reach, x + reach, visit);
  }

 private:
  struct Span {
    double lo, hi;
  };
  struct Item {
    double lo, hi;
    int32_t segment;
  };
  [[nodiscard]] int32_t nodes(int32_t level) const {
    return (level + 1 < static_cast<int32_t>(levelStart.size()) ? levelStart[level + 1]
                                                                  : static_cast<int32_t>(spans.size())) -
           levelStart[level];
  }
  template <typename Visit>
  bool visitNode(int32_t level, int32_t k, double lo, double hi, Visit& visit) const {
    const Span& s = spans[static_cast<size_t>(levelStart[level] + k)];
    if (!(s.lo <= hi && s.hi >= lo)) return false;
    if (level == 0) {
      const size_t from = static_cast<size_t>(k) * kLeaf, to = std::min(from + kLeaf, items.size());
      for (size_t i = from; i < to; ++i)
        if (items[i].lo <= hi && items[i].hi >= lo && visit(items[i].segment)) return true;
      return false;
    }
    const int32_t c1 = std::min((k + 1) * kFan, nodes(level - 1));
    for (int32_t c = k * kFan; c < c1; ++c)
      if (visitNode(level - 1, c, lo, hi, visit)) return true;
    return false;
  }
  void buildTree(std::vector<Item>& made);
  bool buildColumns(double margin);

  const Txyvalues* xy = nullptr;
  std::vector<int32_t> always;      // segments not finite: in every answer
  // Columns: column c covers x from first + c / perColumn; its segments are
  // columns[columnStart[c] .. columnStart[c + 1]).
  double first = 0, last = 0, perColumn = 0, columnReach = 0;
  std::vector<int32_t> columnStart, columns;
  // Tree.
  std::vector<Item> items;          // by the middle of their extents
  std::vector<Span> spans;          // every level, leaves first
  std::vector<int32_t> levelStart;  // where each level begins in spans
};
// TlineMan::inLoop's answer for the ring the index was built on.
bool inLoop(const TrayIndex& index, double x, double y, double eq);

class TsegmentTree {
 public:
  static constexpr int32_t kLeaf = 16;
  static constexpr int32_t kFan = 8;

  // Borrows xy: it must stay alive and unchanged while the tree is used.
  void build(const Txyvalues& xy);
  // The same points, moved into another vector.
  void rebind(const Txyvalues& same) { xy = &same; }
  [[nodiscard]] int32_t segments() const { return n; }
  // The largest finite coordinate's size, for rounding slack.
  [[nodiscard]] double magnitude() const { return largest; }
  [[nodiscard]] const Txyvalues& line() const { return *xy; }
  [[nodiscard]] Extent segment(int32_t s) const { return segmentExtent((*xy)[s], (*xy)[s + 1]); }
  // The box of points first..last (inclusive; NaN makes it everywhere).
  [[nodiscard]] Extent pointsBox(int32_t first, int32_t last) const;

  // Calls visit(s) for the segments s in [lo, hi) whose boxes meet q, ascending (descending with
  // reverse), until visit answers true; answers whether it stopped.
  template <typename Visit>
  bool query(const Extent& q, int32_t lo, int32_t hi, bool reverse, Visit&& visit) const {
    if (n == 0 || lo >= hi) return false;
    return reaches(top(), 0, q, lo, hi) && visitNode(top(), 0, q, lo, hi, reverse, visit);
  }
  template <typename Visit>
  bool query(const Extent& q, Visit&& visit) const {
    return query(q, 0, n, false, visit);
  }

  // Calls visit(i, j) for every segment i of a and j of b whose boxes meet within margin.
  template <typename Visit>
  static void pairs(const TsegmentTree& a, const TsegmentTree& b, double margin, Visit&& visit) {
    if (a.n == 0 || b.n == 0) return;
    cross(a, a.top(), 0, b, b.top(), 0, margin, visit);
  }
  // Calls visit(i, j), i < j, for every two segments of the tree whose boxes meet within margin.
  template <typename Visit>
  void selfPairs(double margin, Visit&& visit) const {
    if (n > 0) self(top(), 0, margin, visit);
  }

 private:
  [[nodiscard]] int32_t top() const { return static_cast<int32_t>(levelStart.size()) - 1; }
  [[nodiscard]] int32_t nodes(int32_t level) const {
    return (level + 1 < static_cast<int32_t>(levelStart.size()) ? levelStart[level + 1] : count()) - levelStart[level];
  }
  [[nodiscard]] int32_t count() const { return static_cast<int32_t>(boxes.size()); }
  [[nodiscard]] const Extent& box(int32_t level, int32_t k) const { return boxes[levelStart[level] + k]; }
  // Segments under node k of a level: [first, last).
  [[nodiscard]] int32_t firstSegment(int32_t level, int32_t k) const {
    return static_cast<int32_t>(std::min<int64_t>(k * span[level], n));
  }
  [[nodiscard]] int32_t lastSegment(int32_t level, int32_t k) const {
    return static_cast<int32_t>(std::min<int64_t>((k + 1) * span[level], n));
  }

  // Whether node k of a level holds segments in [lo, hi) and its box meets q.
  [[nodiscard, gnu::always_inline]] bool reaches(int32_t level, int32_t k, const Extent& q, int32_t lo, int32_t hi) const {
    return meets(box(level, k), q) && lastSegment(level, k) > lo && firstSegment(level, k) < hi;
  }
  // Node k of a level, which reaches q: its children are tested here, before a call for each.
  template <typename Visit>
  bool visitNode(int32_t level, int32_t k, const Extent& q, int32_t lo, int32_t hi, bool reverse, Visit& visit) const {
    const int32_t first = firstSegment(level, k), last = lastSegment(level, k);
    if (level == 0) {
      const int32_t from = std::max(first, lo), to = std::min(last, hi);
      if (!reverse) {
        for (int32_t s = from; s < to; ++s)
          if (meets(segment(s), q) && visit(s)) return true;
      } else {
        for (int32_t s = to - 1; s >= from; --s)
          if (meets(segment(s), q) && visit(s)) return true;
      }
      return false;
    }
    const int32_t c0 = k * kFan, c1 = std::min((k + 1) * kFan, nodes(level - 1));
    if (!reverse) {
      for (int32_t c = c0; c < c1; ++c)
        if (reaches(level - 1, c, q, lo, hi) && visitNode(level - 1, c, q, lo, hi, reverse, visit)) return true;
    } else {
      for (int32_t c = c1 - 1; c >= c0; --c)
        if (reaches(level - 1, c, q, lo, hi) && visitNode(level - 1, c, q, lo, hi, reverse, visit)) return true;
    }
    return false;
  }

  template <typename Visit>
  static void cross(const TsegmentTree& a, int32_t la, int32_t ka, const TsegmentTree& b, int32_t lb, int32_t kb,
                    double margin, Visit& visit) {
    if (!meets(a.box(la, ka), b.box(lb, kb), margin)) return;
    // Against a leaf the other side goes on with that leaf's segments one by one, so a node that
    // lies between them (inside a box cutter, say) drops out at once.
    if (lb == 0) {
      Near near;
      for (int32_t j = b.firstSegment(0, kb); j < b.lastSegment(0, kb); ++j) near.add(j, b.segment(j));
      acrossLeaf(a, la, ka, near, margin, [&](int32_t i, int32_t j) { visit(i, j); });
      return;
    }
    if (la == 0) {
      Near near;
      for (int32_t i = a.firstSegment(0, ka); i < a.lastSegment(0, ka); ++i) near.add(i, a.segment(i));
      acrossLeaf(b, lb, kb, near, margin, [&](int32_t j, int32_t i) { visit(i, j); });
      return;
    }
    // The higher node goes down a level first, so both sides shrink together.
    if (la >= lb) {
      for (int32_t c = ka * kFan; c < std::min((ka + 1) * kFan, a.nodes(la - 1)); ++c)
        cross(a, la - 1, c, b, lb, kb, margin, visit);
    } else {
      for (int32_t c = kb * kFan; c < std::min((kb + 1) * kFan, b.nodes(lb - 1)); ++c)
        cross(a, la, ka, b, lb - 1, c, margin, visit);
    }
  }

  // Up to one leaf's segments of the other tree, with their boxes.
  struct Near {
    int32_t count = 0;
    int32_t index[kLeaf];
    Extent box[kLeaf];
    void add(int32_t i, const Extent& e) {
      index[count] = i;
      box[count++] = e;
    }
  };

  // Node k of a level of t against the segments of near: visit(segment of t, segment of near).
  template <typename Visit>
  static void acrossLeaf(const TsegmentTree& t, int32_t level, int32_t k, const Near& near, double margin,
                         Visit&& visit) {
    Near kept;
    const Extent& nodeBox = t.box(level, k);
    for (int32_t m = 0; m < near.count; ++m)
      if (meets(nodeBox, near.box[m], margin)) kept.add(near.index[m], near.box[m]);
    if (kept.count == 0) return;
    if (level == 0) {
      for (int32_t i = t.firstSegment(0, k); i < t.lastSegment(0, k); ++i) {
        const Extent ei = t.segment(i);
        for (int32_t m = 0; m < kept.count; ++m)
          if (meets(ei, kept.box[m], margin)) visit(i, kept.index[m]);
      }
      return;
    }
    for (int32_t c = k * kFan; c < std::min((k + 1) * kFan, t.nodes(level - 1)); ++c)
      acrossLeaf(t, level - 1, c, kept, margin, visit);
  }

  template <typename Visit>
  void self(int32_t level, int32_t k, double margin, Visit& visit) const {
    if (level == 0) {
      const int32_t first = firstSegment(0, k), last = lastSegment(0, k);
      Extent e[kLeaf];
      for (int32_t i = first; i < last; ++i) e[i - first] = segment(i);
      // Where x runs one way through the leaf, a later segment starts no nearer than an earlier
      // one: the first that lies beyond the margin ends the search.
      bool up = true, down = true;
      for (int32_t i = first; i < last; ++i) {
        up = up && (*xy)[i].x <= (*xy)[i + 1].x;
        down = down && (*xy)[i].x >= (*xy)[i + 1].x;
      }
      const int32_t m = last - first;
      for (int32_t i = 0; i < m; ++i)
        for (int32_t j = i + 1; j < m; ++j) {
          if ((up && e[j].x1 > e[i].x2 + margin) || (down && e[j].x2 + margin < e[i].x1)) break;
          if (meets(e[i], e[j], margin)) visit(first + i, first + j);
        }
      return;
    }
    const int32_t c0 = k * kFan, c1 = std::min((k + 1) * kFan, nodes(level - 1));
    for (int32_t c = c0; c < c1; ++c) {
      self(level - 1, c, margin, visit);
      for (int32_t d = c + 1; d < c1; ++d) cross(*this, level - 1, c, *this, level - 1, d, margin, visit);
    }
  }

  // A value for each level, held in place: a tree is built for every ring of a clip, most of them
  // of one level, and two lists on the heap for each cost more than the rest of the build. Lines
  // of up to 2^31 segments need 10 levels.
  static constexpr int32_t kMaxLevels = 12;
  template <typename T>
  struct PerLevel {
    std::array<T, kMaxLevels> at{};
    int32_t used = 0;
    void clear() { used = 0; }
    void push_back(T v) {
      assert(used < kMaxLevels && "PerLevel: more levels than a line of int32_t segments needs");
      at[static_cast<size_t>(used++)] = v;
    }
    [[nodiscard]] size_t size() const { return static_cast<size_t>(used); }
    [[nodiscard]] T back() const { return at[static_cast<size_t>(used - 1)]; }
    T operator[](int32_t level) const { return at[static_cast<size_t>(level)]; }
  };

  const Txyvalues* xy = nullptr;
  int32_t n = 0;
  double largest = 0;
  std::vector<Extent> boxes;       // every level, leaves first
  PerLevel<int32_t> levelStart;     // where each level begins in boxes
  PerLevel<int64_t> span;           // segments under one node of each level
};

// Boxes of any number of things (the rings of a polygon) for asking which meet a box: packed
// sort-tile-recursive, leaves of kFan boxes near each other and kFan nodes a level up, so a query
// looks at the boxes near it in about log n steps. A box with a NaN coordinate meets nothing, as
// Ttrig::BoxesIntersect has it.
class TboxIndex {
 public:
  static constexpr int32_t kFan = 8;

  void build(const std::vector<Extent>& boxes);
  // Calls visit(i) for each box i meeting box (touching counts), in no particular order; stops
  // when visit answers true, and then answers true.
  template <typename Visit>
  bool query(const Extent& box, Visit visit) const {
    if (levels.empty() || std::isnan(box.x1) || std::isnan(box.y1) || std::isnan(box.x2) || std::isnan(box.y2))
      return false;
    const auto top = static_cast<int32_t>(levels.size()) - 1;
    return meets(levels[top][0], box) && visitNode(top, 0, box, visit);
  }

 private:
  // Node k of a level, whose box meets box: its children are tested here, before a call for each.
  template <typename Visit>
  bool visitNode(int32_t level, int32_t k, const Extent& box, Visit& visit) const {
    if (level == 0) {
      const auto first = static_cast<size_t>(k) * kFan, last = std::min(order.size(), first + kFan);
      for (size_t i = first; i < last; ++i)
        if (meets(boxes[i], box) && visit(order[i])) return true;
      return false;
    }
    const std::vector<Extent>& below = levels[level - 1];
    const int32_t first = k * kFan, last = std::min(first + kFan, static_cast<int32_t>(below.size()));
    for (int32_t c = first; c < last; ++c)
      if (meets(below[c], box) && visitNode(level - 1, c, box, visit)) return true;
    return false;
  }

  std::vector<int32_t> order;               // the boxes' numbers in leaf order
  std::vector<Extent> boxes;                // their boxes in that order
  std::vector<std::vector<Extent>> levels;  // the nodes' boxes, leaves first
};

// TlineMan::MakeManifold's pieces of the closed edge cut by the open chains in order (closed chains
// left out), found without copying the pieces at every cut; false, with nothing done, for input
// it leaves to the array cutter (points repeated side by side, an open edge, corner snapping).
bool cutByChains(TlineMan& lm, const Txyvalues& edge, const TpolyXyValues& chains, TpolyXyValues& pieces);

// TlineMan::ParentPolys; with take the rings are moved into polys where they are last used,
// for a caller that drops its list after.
void parentPolys(TlineMan& lm, TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands, TiList& parents,
                 bool take);

// Point tests against rings asked about again and again (each piece of a clip against the object,
// each ring of a nesting against the larger rings): a ring is indexed once it has been asked
// kIndexAfter times, after which a test looks only at the edges beside the point. The answers are
// the line manager's. The rings are borrowed.
class TringTests {
 public:
  static constexpr int32_t kIndexAfter = 2;
  static constexpr size_t kIndexFrom = 16;  // smaller rings are quicker tested whole

  explicit TringTests(const TpolyXyValues& polygon) {
    for (const Txyvalues& ring : polygon) rings.push_back(&ring);
    trees.resize(rings.size());
    asked.assign(rings.size(), 0);
  }
  explicit TringTests(const Txyvalues& ring) : rings{&ring}, trees(1), asked(1, 0) {}
  bool inLoop(size_t ring, double x, double y) {
    const Txyvalues& xy = *rings[ring];
    // Clearly beside or above the ring's box, an upward ray meets none of its segments (a box
    // that is not a number rules nothing out). Measured when the ring is first asked about.
    if (boxes.empty()) boxes.resize(rings.size());
    if (!boxes[ring]) boxes[ring] = measure(xy);
    const Extent& b = *boxes[ring];
    const double margin = 2 * std::max(createTrig().equality, 0.0) + roundingSlack(x, y);
    if (x < b.x1 - margin || x > b.x2 + margin || y > b.y2 + margin) return false;
    if (xy.size() >= kIndexFrom && ++asked[ring] >= kIndexAfter) {
      if (!trees[ring]) {
        trees[ring] = std::make_unique<TsegmentTree>();
        trees[ring]->build(xy);
      }
      return geom::inLoop(*trees[ring], x, y, createTrig().equality);
    }
    return createLineman().inLoop(x, y, xy);
  }
  // TlineMan::inPolygon's answer, hit record included, for the polygon the rings make.
  bool inPolygon(TlineMan& lm, double x, double y) {
    if (rings.empty()) return false;
    bool inside = inLoop(0, x, y);
    if (inside && rings.size() > kIndexFrom) {
      // Many holes: only those whose boxes the point does not rule out are asked.
      if (!holes) indexHoles();
      const double m = 2 * (2 * std::max(createTrig().equality, 0.0) + roundingSlack(x, y));
      for (const size_t i : unmeasurable)
        if (inside) inside = !inLoop(i, x, y);
      for (const size_t i : open)
        if (inside) inside = !inLoop(i, x, y);
      // A closed ring wholly above the point holds it not: the ray crosses it an even number of
      // times, each crossing above the point even as rounded (beyond the pad). So the column stops
      // there; rings not closed are asked above.
      constexpr double inf = std::numeric_limits<double>::infinity();
      double top = inf;
      if (reach < 1e300) top = y + m + heightRounding(y, reach);
      if (!(top < inf)) top = inf;
      if (inside)
        holes->query({x - m, y - m, x + m, top}, [&](int32_t i) {
          inside = !inLoop(static_cast<size_t>(i) + 1, x, y);
          return !inside;
        });
    } else {
      for (size_t i = 1; inside && i < rings.size(); ++i) inside = !inLoop(i, x, y);
    }
    if (inside) lm.hit().hittype = 1;
    return inside;
  }

 private:
  static Extent measure(const Txyvalues& ring) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (ring.empty()) return {nan, nan, nan, nan};
    Extent b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
    for (const xyrec& q : ring) {
      if (std::isnan(q.x) || std::isnan(q.y)) return {nan, nan, nan, nan};
      b = {std::min(b.x1, q.x), std::min(b.y1, q.y), std::max(b.x2, q.x), std::max(b.y2, q.y)};
    }
    return b;
  }

  void indexHoles() {
    if (boxes.empty()) boxes.resize(rings.size());
    std::vector<Extent> holeBoxes(rings.size() - 1);
    for (size_t i = 1; i < rings.size(); ++i) {
      if (!boxes[i]) boxes[i] = measure(*rings[i]);
      const Extent& b = holeBoxes[i - 1] = *boxes[i];
      if (std::isnan(b.x1)) {
        unmeasurable.push_back(i);
        continue;
      }
      const Txyvalues& ring = *rings[i];
      if (!(ring.front() == ring.back())) open.push_back(i);
      reach = std::max({reach, std::abs(b.x1), std::abs(b.y1), std::abs(b.x2), std::abs(b.y2)});
    }
    holes = std::make_unique<TboxIndex>();
    holes->build(holeBoxes);
  }

  std::vector<const Txyvalues*> rings;
  std::vector<std::unique_ptr<TsegmentTree>> trees;
  std::vector<int32_t> asked;
  std::vector<std::optional<Extent>> boxes;  // NaN where a coordinate is not a number
  std::unique_ptr<TboxIndex> holes;          // the boxes of rings 1 on, once many are asked
  std::vector<size_t> unmeasurable;          // rings whose boxes are not numbers: always asked
  std::vector<size_t> open;                  // rings whose ends differ: asked above the point too
  double reach = 0;                          // the largest size of the holes' coordinates
};

}  // namespace geom
