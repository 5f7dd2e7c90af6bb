// Small helpers shared by the r_Geom sources; not part of the module's interface.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/Tutil.h"

class TlineMan;

template <typename L>
[[nodiscard]] inline int32_t count(const L& list) {
  return static_cast<int32_t>(list.size());
}

namespace geom {

// Parameter of the foot of the perpendicular from (x, y); 0 on a segment of no length.
inline double footU(double x, double y, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double l2 = dx * dx + dy * dy;
  return l2 > 0 ? ((x - x1) * dx + (y - y1) * dy) / l2 : 0;
}

// Distance from the infinite line through (x1, y1)-(x2, y2), its foot (u, xc, yc) and the side
// (right of the direction, y up).
inline double distanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2, double& u,
                                     double& xc, double& yc, bool& rightofline) {
  u = footU(x, y, x1, y1, x2, y2);
  xc = x1 + u * (x2 - x1);
  yc = y1 + u * (y2 - y1);
  const double s = (y - y1) * (x2 - x1) - (x - x1) * (y2 - y1);
  rightofline = s < 0;
  // A point line has no side: measure to the point rather than call it on the line.
  if (s == 0 && (x1 != x2 || y1 != y2)) return 0;
  return std::hypot(x - xc, y - yc);
}

// The side of c from the line a -> b, exactly: 1 on the left (y up), -1 on the right, 0 on it.
int orientation(const xyrec& a, const xyrec& b, const xyrec& c);
// Whether a walk turns back on itself at b: a, b and c on one line and c back towards a.
bool spikeAt(const xyrec& a, const xyrec& b, const xyrec& c);
// Whether the segments p1-p2 and p3-p4 have a point in common, decided exactly.
bool segmentsMeet(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4);

// A point strictly inside the ring (the middle of its widest inside stretch at a height that
// meets no vertex), or, for a ring with no inside, a point on its first segment towards +x.
xyrec interiorPoint(const Txyvalues& ring);
// A point strictly inside the polygon (its holes left out) by the same rule; false for none.
bool interiorPoint(const TpolyXyValues& poly, double& x, double& y);
// The middle of an inside stretch of the polygon that clear takes, tried band by band between the
// vertices' heights, the tallest first; false for none.
bool clearInteriorPoint(const TpolyXyValues& poly, const std::function<bool(const xyrec&)>& clear, xyrec& at);

// Each polygon rebuilt with one polygon per connected interior: rings that touch, or a ring that
// touches itself, at a point are split there (a hole touching its outer ring stays a hole; two
// rings joined along a line there and back stay joined). Rings run as the kernel's do: outer
// rings clockwise, holes anticlockwise, y up. Polygons that need nothing keep their rings. With
// hints, only the polygons that pass one of those points twice are looked at: the points where
// the polygons may touch (the ends of the chains that cut them, and touchPoints of the rings they
// were made from), which saves searching every vertex of large polygons. Where keep answers true
// for a point, a polygon passing it twice is not parted there but runs on as its ring does (the
// object's own ring touching itself, which stays as given).
void separateFaces(TlineMan& lm, TpolyPolyXYvalues& polys, const Txyvalues* hints = nullptr,
                   const std::function<bool(const xyrec&)>& keep = {});
// The polygon as the points it covers, where a ring runs along itself there and back (a hole
// joined to its outer ring along a line of no width, as a cut leaves it, or by a slit narrower
// than the tolerance): rebuilt from its edges as separateFaces does, those lines dropped, into
// parts (one polygon per connected interior, outer rings clockwise, holes anticlockwise). False,
// parts empty, where no ring so runs, or its edges make no faces.
bool openLines(const TpolyXyValues& poly, TpolyPolyXYvalues& parts);
// The faces of a cut for which inside holds. A face holding a hole outside itself, joined to it
// along a line there and back (where the cut crossed a line that joined holes in turn), is opened
// as openLines opens a polygon first, and the hole goes to the smallest face kept that holds it;
// where one fits in none, the faces are judged as they came.
void keepFacesInside(TpolyPolyXYvalues& faces, const std::function<bool(const TpolyXyValues&)>& inside);
// Whether one of the polygon's rings comes within `within` of itself where the box (x1, y1)-(x2,
// y2) reaches: two of its segments that are not neighbours, one meeting the box, an end of either
// (not one they share) that near the other. A slit or sliver that narrow, crossed where the other
// polygon's rings are cut, has its two sides' cuts taken for one.
bool ringNearItself(const TpolyXyValues& poly, double x1, double y1, double x2, double y2, double within);
// The polygon with its rings meeting exactly where they come within four times the tolerance of
// each other (a hole a hair inside its outer ring, or beside another hole), the earlier ring kept
// as it is: a later ring's vertex that near one of its vertices takes that vertex's place, one
// that near its edge goes onto the edge at its foot (which the edge gets as a vertex), its vertex
// that near a later ring's edge is put into that edge, and rings then running along one edge
// either way are joined there. The clips judge a point within twice the tolerance of a ring to lie on it; rings nearer
// each other than twice that would be judged to meet, or not, by each test its own way. Deciding
// it once, here, they see rings that touch at points, as they handle them. The polygon itself
// (store untouched) when its rings meet nowhere so. moves, when given, gets each vertex moved, as
// where it was and where it went. apart, when given, gets the polygons its rings make when, joined,
// they part it (holes side by side from one side of the outer ring to the other).
const TpolyXyValues& ringsMeetingExactly(const TpolyXyValues& poly, TpolyXyValues& store,
                                         std::vector<std::pair<xyrec, xyrec>>* moves = nullptr,
                                         TpolyPolyXYvalues* apart = nullptr);
// Adds the vertices of each ring that lie within the tolerance of another ring (where a hole
// touches the outer ring or another hole).
void touchPoints(const TpolyXyValues& rings, Txyvalues& points);

// Where coordinates are fine enough for the tolerance, as multiples of it: a clip works about a
// local origin once its inputs lie more than kFarFrom tolerances from the origin (a rounding step
// there is a thousandth of the tolerance) or reach further than kWidestSpread from it, and refuses
// inputs spreading more than kWidestSpread tolerances from where it works (a rounding step there
// is about a sixteenth of it, and the crossings and distances the clip compares with the
// tolerance lose a few of them).
constexpr double kFarFrom = 0x1p42;
constexpr double kWidestSpread = 0x1p48;

// A cut along a line as its segment and the fraction along that segment. As one number, segment
// plus fraction, a cut far along a line keeps fewer digits of its fraction: at segment 512 a step
// of the number is 1e-13 of the segment, on a segment 7e7 long several tolerances.
struct TcutAt {
  int32_t segment = 0;
  double fraction = 0;  // 0 <= fraction < 1
  [[nodiscard]] double position() const { return segment + fraction; }
  friend bool operator<(const TcutAt& a, const TcutAt& b) {
    return a.segment < b.segment || (a.segment == b.segment && a.fraction < b.fraction);
  }
  friend bool operator==(const TcutAt&, const TcutAt&) = default;
};
using TcutsAt = std::vector<TcutAt>;

// Adds the cut at fraction f (0..1) of segment s in order, without duplicates (the end of a segment
// is the start of the next).
inline void addCut(TcutsAt& cuts, int32_t s, double f) {
  TcutAt c{s, f};
  if (!(f < 1)) c = {s + 1, 0};
  auto at = std::upper_bound(cuts.begin(), cuts.end(), c);
  if (at != cuts.begin() && *(at - 1) == c) return;
  cuts.insert(at, c);
}

// The line split at its cuts (ascending) into pieces, as TlineMan::splitchain splits it at the
// same positions: each piece runs from a cut point to the next, the cut points taken from the
// segment and fraction themselves; a cut at either end of the line splits nothing.
void splitAtCuts(const TlineMan& lm, const Txyvalues& line, const TcutsAt& cuts, TpolyXyValues& pieces);
// Whether two of the cuts of the polygon's rings fall at one place on a line a ring runs along
// exactly there and back (a hole joined to its outer ring, as a cut leaves it): the cutter crosses
// both passes, and the pieces cut from them would meet across the line.
bool cutAcrossOwnLine(const TpolyXyValues& poly, const std::vector<TcutsAt>& cuts);

// Ascending insert; an equal value goes after the existing ones, or is refused without duplicates.
inline void addAscending(Tdlist& list, double value, bool allowDuplicates) {
  auto at = std::upper_bound(list.begin(), list.end(), value);
  if (!allowDuplicates && at != list.begin() && *(at - 1) == value) return;
  list.insert(at, value);
}

// Sorts finite and infinite values (no NaN) ascending: the order std::sort gives, by radix on
// the values' bits for long lists, where comparison sorts fall far behind.
void sortValues(Tdlist& values);

// Restores a value when the scope ends, whatever the exit.
template <typename T>
class Restore {
 public:
  Restore(T& ref, T value) : ref_(ref), saved_(ref) { ref_ = value; }
  ~Restore() { ref_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& ref_;
  T saved_;
};

// Adds p unless it repeats the last point exactly.
inline void addPoint(Txyvalues& line, const xyrec& p) {
  if (line.empty() || !(line.back() == p)) line.push_back(p);
}

// Appends source (from its end when reverse) without repeating a shared end point exactly.
inline void appendLine(Txyvalues& line, const Txyvalues& source, bool reverse = false) {
  if (source.empty()) return;
  if (!reverse) {
    auto from = source.begin();
    if (!line.empty() && line.back() == *from) ++from;
    line.insert(line.end(), from, source.end());
  } else {
    auto from = source.rbegin();
    if (!line.empty() && line.back() == *from) ++from;
    line.insert(line.end(), from, source.rend());
  }
}

inline Txyvalues reversed(Txyvalues line) {
  std::reverse(line.begin(), line.end());
  return line;
}

// The point at fraction u along segment vertex (the point itself when u is 0).
inline xyrec pointAt(const Txyvalues& line, int32_t vertex, double u) {
  const xyrec& p = line[static_cast<size_t>(vertex)];
  if (u == 0) return p;
  const xyrec& q = line[static_cast<size_t>(vertex) + 1];
  return {p.x + (q.x - p.x) * u, p.y + (q.y - p.y) * u};
}

// Holds the position vertex + u to a line of n points: a position before or beyond it goes to
// the nearer end, a fraction outside 0..1 to its own segment. False for NaN or no points.
inline bool holdPosition(int32_t n, int32_t& vertex, double& u) {
  if (n <= 0 || std::isnan(u)) return false;
  if (u >= 0 && u < 1 && vertex >= 0 && vertex < n - 1) return true;
  const double p = std::clamp(static_cast<double>(vertex) + u, 0.0, static_cast<double>(n - 1));
  vertex = static_cast<int32_t>(p);
  u = p - vertex;
  if (vertex >= n - 1) {
    vertex = n - 1;
    u = 0;
  }
  return true;
}

// How many rings hold ring i, following parents (-1 for none); a ring outside the list is at 0.
inline int32_t nestingDepth(const TiList& parents, int32_t i) {
  int32_t depth = 0;
  // Holders are strictly larger, so the chain ends; the bound only guards a list made elsewhere.
  for (int32_t p = i >= 0 && i < count(parents) ? parents[i] : -1; p >= 0 && p < count(parents) && depth <= count(parents);
       p = parents[p])
    ++depth;
  return depth;
}

// One segment of a ring against the upward ray from (x, y): 1 when it crosses above, 0 when it
// takes no part, -1 when the point lies on the boundary (on the segment's first point, on it when
// vertical, or within eq of the crossing's height). A segment takes part when x lies from its
// lower x (included) to its upper x (excluded).
inline int32_t rayStep(double x, double y, const xyrec& p, const xyrec& q, double eq) {
  // Most segments lie wholly to one side of x, beyond the tolerance: none of the tests below can
  // hold for them.
  const double dp = x - p.x, dq = x - q.x, e = eq > 0 ? eq : 0;
  if ((dp > e && dq > e) || (dp < -e && dq < -e)) return 0;
  if (std::abs(dp) <= eq && std::abs(y - p.y) <= eq) return -1;
  if (p.x == q.x) return x == p.x && std::min(p.y, q.y) <= y && y < std::max(p.y, q.y) ? -1 : 0;
  if (!((p.x <= x && x < q.x) || (q.x <= x && x < p.x))) return 0;
  const double yc = p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x);
  if (yc > y + eq) return 1;
  return yc >= y - eq ? -1 : 0;
}

// Places an open chain among the pieces a boundary is cut into: by its first segment's middle, or,
// where that lies in no piece but on a piece's boundary (onBoundary), by the first of its other
// segments' middles, then of their quarter points, that lies in one. A chain may set out along an
// edge a hair beyond the band the clips leave to the boundary: its first middle, a hair beyond
// half that, is on the edge to the point tests, which see the distance rounded, and the chain
// would cut nothing. Chains do not cross the pieces' boundaries, so any of its points found
// inside a piece names the piece. place(q) answers whether a piece holds q (and cuts it by the
// chain); the answer is whether one did.
template <typename Place, typename OnBoundary>
bool placeChain(const Txyvalues& chain, Place&& place, OnBoundary&& onBoundary) {
  auto at = [&](size_t k, double f) {
    return xyrec{chain[k].x + (chain[k + 1].x - chain[k].x) * f, chain[k].y + (chain[k + 1].y - chain[k].y) * f};
  };
  if (chain.size() < 2) return false;
  const xyrec first{(chain[0].x + chain[1].x) / 2, (chain[0].y + chain[1].y) / 2};
  if (place(first)) return true;
  if (!onBoundary(first)) return false;
  for (size_t k = 1; k + 1 < chain.size(); ++k)
    if (place(xyrec{(chain[k].x + chain[k + 1].x) / 2, (chain[k].y + chain[k + 1].y) / 2})) return true;
  for (const double f : {0.25, 0.75})
    for (size_t k = 0; k + 1 < chain.size(); ++k)
      if (place(at(k, f))) return true;
  return false;
}

// The pairs (i, j), i < j - 1, of segments of xy whose extents meet when one is grown by margin,
// ordered by i and then j; found through a segment tree, so long lines need not pair every segment.
std::vector<std::pair<int32_t, int32_t>> segmentPairs(const Txyvalues& xy, double margin);
// The pairs (i, j) of a segment i of a and a segment j of b whose extents meet within margin,
// ordered by i and then j.
std::vector<std::pair<int32_t, int32_t>> segmentPairs(const Txyvalues& a, const Txyvalues& b, double margin);

}  // namespace geom
