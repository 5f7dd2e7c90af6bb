// A polygon clipped to an upright box: each ring is walked once and cut where it crosses the box's
// sides into pieces that run through the box, and the pieces are joined along the box's boundary,
// clockwise, into the outer rings of the result. Rings are walked with the polygon on their right
// (outer rings clockwise, holes anticlockwise, y up), so the boundary from a piece's end to the
// next piece's start is always inside the polygon. Crossings are computed exactly on the sides,
// the same from either end of the segment.
// Tolerance as the general clipper has it: a stretch of a ring that never gets further than trig's
// equality from the sides runs along them and is left out, so slivers narrower than that fall
// away; a ring that comes that near a side without reaching it stays whole there. Where a ring
// reaches a side and turns back, or rings touch each other in the box, the result is parted so
// that each polygon is one connected interior.
#include "geometry/r_Geom_boxclip.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_index.h"
#include "geometry/r_Geom_internal.h"

namespace geom {
namespace {

// Twice the signed area the kernel's way: positive for a clockwise ring (y up).
double twiceArea(const Txyvalues& ring) {
  double a = 0;
  const xyrec& o = ring[0];
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    a += (ring[i + 1].x - ring[i].x) * ((ring[i].y - o.y) + (ring[i + 1].y - o.y));
  return a;
}

// Where a point lies: outside the closed box, inside within the tolerance of a side, or deeper.
enum Where : uint8_t { kOutside, kBand, kDeep };

// A place on the box's boundary: the side (0 left, walked up; 1 top, walked right; 2 right,
// walked down; 3 bottom, walked left) and the distance along it from its first corner. A corner
// belongs to the side that starts there. Places compare in the clockwise order of the boundary.
struct Place {
  int32_t side = 0;
  double t = 0;
};
bool before(const Place& a, const Place& b) { return a.side < b.side || (a.side == b.side && a.t < b.t); }
bool same(const Place& a, const Place& b) { return a.side == b.side && a.t == b.t; }

// A stretch of a ring through the box, from one place on the boundary to another: its start
// point, count vertices of the ring (from walk position from on) and its end point. A ring walked
// against the way the polygon needs is turned round when the pieces are joined (backward). The
// angles say which way it leaves its start and arrives at its end, measured clockwise from the
// boundary's own direction there (0 along it, pi back against it on a side).
struct Piece {
  const Txyvalues* ring = nullptr;
  int32_t from = 0, count = 0;
  bool backward = false;
  xyrec start, end;
  xyrec afterStart, beforeEnd;  // the nearest points of the piece unlike its ends
  Place startPlace, endPlace;
  double startAngle = 0, endAngle = 0;
};

class BoxClipper {
 public:
  BoxClipper(double x1, double y1, double x2, double y2, double eq)
      : x1(x1), y1(y1), x2(x2), y2(y2), eq(eq), ix1(x1 + eq), iy1(y1 + eq), ix2(x2 - eq), iy2(y2 - eq),
        gx1(x1 - eq), gy1(y1 - eq), gx2(x2 + eq), gy2(y2 + eq), mx(x1 / 2 + x2 / 2), my(y1 / 2 + y2 / 2),
        reach(eq * kWidestSpread) {}

  // Walks ring and adds its pieces, turned when backward; twice its signed area into area. False
  // when it lies wholly more than the tolerance inside the box and so makes no piece.
  bool walk(const Txyvalues& ring, double& area);
  // The pieces of the last ring walked are to be run the other way.
  void turnLast(size_t fromPiece) {
    for (size_t i = fromPiece; i < pieces.size(); ++i) pieces[i].backward = true;
  }
  [[nodiscard]] size_t pieceCount() const { return pieces.size(); }
  [[nodiscard]] bool holdsPieces(const Txyvalues* of) const {
    return std::any_of(pieces.begin(), pieces.end(), [&](const Piece& p) { return p.ring == of; });
  }
  // Joins the pieces into clockwise rings; false when they do not join up.
  bool join(TpolyXyValues& shells);
  // Whether two ends meet the boundary at one place running along one line (a zero-width spike
  // through a side or onto it, edges lying on one another): the boundary there may or may not lie
  // inside the polygon, which no turn at that place can tell, and the general clipper decides.
  // Kept out of join, whose walk of the points it would slow.
  [[gnu::noinline]] bool endsAlongOneLine(const std::vector<int32_t>& starts) const;

  [[nodiscard]] bool touched() const { return contact; }
  // A segment crossing the box runs out so far that its crossings are not fine enough for the
  // tolerance: the general clipper, which refuses such input, decides.
  [[nodiscard]] bool reachedTooFar() const { return tooFar; }
  [[nodiscard]] Txyvalues loop() const { return {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}; }
  [[nodiscard]] xyrec centre() const { return {(x1 + x2) / 2, (y1 + y2) / 2}; }

 private:
  [[nodiscard]] bool deep(const xyrec& p) const { return p.x > ix1 && p.x < ix2 && p.y > iy1 && p.y < iy2; }
  [[nodiscard]] Where where(const xyrec& p) const {
    if (!(p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2)) return kOutside;
    return deep(p) ? kDeep : kBand;
  }
  // Which sides of the box grown by the tolerance a point lies beyond, one bit a side: a segment
  // whose ends share a bit passes nowhere near the box.
  [[nodiscard]] uint32_t beyond(const xyrec& p) const {
    return static_cast<uint32_t>(p.x < gx1) | static_cast<uint32_t>(p.x > gx2) << 1 |
           static_cast<uint32_t>(p.y < gy1) << 2 | static_cast<uint32_t>(p.y > gy2) << 3;
  }
  // Segments first..last - 1 of the ring being walked (segment j from vertex j to j + 1); a
  // piece begun at segment j starts its vertices at position j + 1 + offset.
  void run(const xyrec* v, int32_t first, int32_t last, int32_t offset, Where& wp, double& twice, double oy);
  // One segment from p, not deep, to q: where a piece begins or ends.
  void step(const xyrec& p, Where wp, const xyrec& q, Where wq, int32_t next);
  [[nodiscard]] Place placeOf(const xyrec& p) const;
  [[nodiscard]] xyrec corner(int32_t side) const {
    switch (side & 3) {
      case 0: return {x1, y1};
      case 1: return {x1, y2};
      case 2: return {x2, y2};
      default: return {x2, y1};
    }
  }
  // The part of segment p-q in the closed box grown by grow on every side: false when it
  // misses; else where it enters and leaves, on the sides where it crosses them (an end inside
  // is itself).
  bool cross(const xyrec& p, const xyrec& q, double grow, xyrec& in, xyrec& out) const;
  // A segment whose ends both lie outside: a touch within the tolerance, or a piece.
  void passing(const xyrec& p, const xyrec& q, int32_t next);
  [[nodiscard]] bool onSide(const xyrec& p) const { return p.x == x1 || p.x == x2 || p.y == y1 || p.y == y2; }
  // Ends the open piece at vertex q, at walk position at.
  void endAt(const xyrec& q, int32_t at) {
    end(q);
    bandEnd = onSide(q) ? -1 : at;
    inBandSinceEnd = true;
  }
  void begin(const xyrec& p, int32_t next) {
    bandEnd = -1;
    Piece piece;
    piece.ring = ring;
    piece.from = next;
    piece.start = p;
    pieces.push_back(piece);
  }
  void end(const xyrec& p) { pieces.back().end = p; }
  // Point i of a piece in the order it is joined: 0 the start, count + 1 the end.
  [[nodiscard]] const xyrec& point(const Piece& piece, int32_t i) const;

  double x1, y1, x2, y2, eq;
  double ix1, iy1, ix2, iy2;  // deeper than the tolerance inside
  double gx1, gy1, gx2, gy2;  // the box grown by the tolerance
  double mx, my, reach;       // the box's middle, and how far from it crossings are fine enough
  mutable bool tooFar = false;
  bool contact = false;
  // The walk position of the vertex, within the tolerance of a side but not on it, where the
  // last piece ended; -1 when it ended elsewhere. A piece leaving from there carries it on: the
  // ring only comes near the side, as two pieces joined end to end would. So does one leaving
  // from a vertex within the tolerance of it, reached without leaving the band (a ring turning
  // back along the side by less than the tolerance, which the boundary would otherwise join all
  // the way round the box).
  int32_t bandEnd = -1;
  bool inBandSinceEnd = false;
  [[nodiscard]] bool nearBandEnd(const xyrec& p, int32_t at) const;
  const Txyvalues* ring = nullptr;
  std::vector<Piece> pieces;
};

bool BoxClipper::nearBandEnd(const xyrec& p, int32_t at) const {
  if (bandEnd < 0 || !inBandSinceEnd || at <= bandEnd) return false;
  const xyrec& e = (*ring)[static_cast<size_t>(bandEnd % (count(*ring) - 1))];
  return std::hypot(p.x - e.x, p.y - e.y) <= eq;
}

Place BoxClipper::placeOf(const xyrec& p) const {
  // A point within the tolerance of a side is placed on it.
  const double x = p.x <= ix1 ? x1 : (p.x >= ix2 ? x2 : p.x);
  const double y = p.y <= iy1 ? y1 : (p.y >= iy2 ? y2 : p.y);
  if (x == x1 && y < y2) return {0, y - y1};
  if (y == y2 && x < x2) return {1, x - x1};
  if (x == x2 && y > y1) return {2, y2 - y};
  return {3, x2 - x};
}

bool BoxClipper::cross(const xyrec& p, const xyrec& q, double grow, xyrec& in, xyrec& out) const {
  if (std::abs(p.x - mx) > reach || std::abs(p.y - my) > reach || std::abs(q.x - mx) > reach ||
      std::abs(q.y - my) > reach)
    tooFar = true;
  const double bx1 = x1 - grow, by1 = y1 - grow, bx2 = x2 + grow, by2 = y2 + grow;
  const double dx = q.x - p.x, dy = q.y - p.y;
  double t0 = 0, t1 = 1;
  int32_t s0 = -1, s1 = -1;
  // One side's half-plane: pk the rate at which the segment leaves it, qk how far p lies inside.
  auto clipSide = [&](double pk, double qk, int32_t side) {
    if (pk == 0) return qk >= 0;
    const double r = qk / pk;
    if (pk < 0) {
      if (r > t1) return false;
      if (r > t0) {
        t0 = r;
        s0 = side;
      }
    } else {
      if (r < t0) return false;
      if (r < t1) {
        t1 = r;
        s1 = side;
      }
    }
    return true;
  };
  if (!clipSide(-dx, p.x - bx1, 0) || !clipSide(dy, by2 - p.y, 1) || !clipSide(dx, bx2 - p.x, 2) ||
      !clipSide(-dy, p.y - by1, 3))
    return false;
  // The point on a side from the segment's ends taken in one order, so that the same segment
  // walked either way meets the side at the same point.
  const bool forward = p.x < q.x || (p.x == q.x && p.y <= q.y);
  const xyrec &a = forward ? p : q, &b = forward ? q : p;
  auto onSide = [&](int32_t side) -> xyrec {
    if (side == 0 || side == 2) {
      const double x = side == 0 ? bx1 : bx2;
      const double y = a.y + (b.y - a.y) * ((x - a.x) / (b.x - a.x));
      return {x, std::clamp(y, by1, by2)};
    }
    const double y = side == 3 ? by1 : by2;
    const double x = a.x + (b.x - a.x) * ((y - a.y) / (b.y - a.y));
    return {std::clamp(x, bx1, bx2), y};
  };
  // An end the sides did not cut off lies in the box, or beyond it only by a rounding of the
  // parameters: it is held to the box.
  in = s0 >= 0 ? onSide(s0) : xyrec{std::clamp(p.x, bx1, bx2), std::clamp(p.y, by1, by2)};
  out = s1 >= 0 ? onSide(s1) : xyrec{std::clamp(q.x, bx1, bx2), std::clamp(q.y, by1, by2)};
  return true;
}

void BoxClipper::passing(const xyrec& p, const xyrec& q, int32_t next) {
  xyrec in, out;
  if (!cross(p, q, 0, in, out)) {
    if (!contact && cross(p, q, eq, in, out)) contact = true;
    return;
  }
  contact = true;
  // Through the box: a piece when its middle lies deeper than the tolerance.
  if (!deep({(in.x + out.x) / 2, (in.y + out.y) / 2})) return;
  begin(in, next);
  end(out);
}

bool BoxClipper::walk(const Txyvalues& xy, double& area) {
  ring = &xy;
  const int32_t n = count(xy) - 1;  // the ring is closed: point n is point 0
  const xyrec* v = xy.data();
  // Start where no piece can be open: at a vertex outside or touching a side. Positions run from
  // k0 to k0 + n; position k is vertex k, or k - n past the end.
  int32_t k0 = -1;
  for (int32_t k = 0; k < n; ++k)
    if (!deep(v[k])) {
      k0 = k;
      break;
    }
  if (k0 < 0) return false;
  double twice = 0;
  const size_t firstPiece = pieces.size();
  bandEnd = -1;
  Where wp = where(v[k0]);
  run(v, k0, n, 0, wp, twice, v[0].y);
  run(v, 0, k0, n, wp, twice, v[0].y);
  area = twice;
  // A piece that ends where the first one left, near a side but not on it, carries on into it, as
  // it does where the first one left a vertex within the tolerance of its end, the ring between in
  // the band.
  auto carriesOn = [&](const Piece& first) {
    const int32_t s = first.from - 1;
    if (bandEnd < 0 || s < k0 || s >= n || !(first.start == v[s])) return false;
    if (s == k0 && bandEnd == k0 + n) return true;
    if (bandEnd != k0 + n && !inBandSinceEnd) return false;
    for (int32_t k = k0; k <= s; ++k)
      if (where(v[k]) != kBand) return false;
    return nearBandEnd(v[s], s + n);
  };
  if (pieces.size() > firstPiece && carriesOn(pieces[firstPiece])) {
    if (pieces.size() == firstPiece + 1) {
      pieces.pop_back();  // the ring never reaches a side: whole
      return false;
    }
    Piece& last = pieces.back();
    const Piece& first = pieces[firstPiece];
    last.count += first.from + n - bandEnd + first.count;
    last.end = first.end;
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(firstPiece));
  }
  return true;
}

void BoxClipper::run(const xyrec* v, int32_t first, int32_t last, int32_t offset, Where& wp, double& twice,
                     double oy) {
  // A piece is open exactly while the walk stands on a deep vertex.
  int32_t j = first;
  while (j < last) {
    if (wp == kDeep) {
      // Through the box: vertices go to the open piece until one is not deep.
      int32_t added = 0;
      for (; j < last; ++j) {
        const xyrec &p = v[j], &q = v[j + 1];
        twice += (q.x - p.x) * ((p.y - oy) + (q.y - oy));
        if (!deep(q)) break;
        ++added;
      }
      pieces.back().count += added;
      if (j == last) return;
      const xyrec &p = v[j], &q = v[j + 1];
      wp = where(q);
      if (wp == kBand) {
        endAt(q, j + 1 + offset);
      } else {
        xyrec in, out = q;
        cross(p, q, 0, in, out);
        end(out);
      }
      ++j;
      continue;
    }
    if (wp == kOutside) {
      // Past the box: segments whose ends lie beyond one side of it go by.
      uint32_t bp = beyond(v[j]);
      for (; j < last; ++j) {
        const xyrec &p = v[j], &q = v[j + 1];
        twice += (q.x - p.x) * ((p.y - oy) + (q.y - oy));
        const uint32_t bq = beyond(q);
        if (!(bp & bq)) break;
        bp = bq;
      }
      if (j == last) return;
    } else {
      const xyrec &p = v[j], &q = v[j + 1];
      twice += (q.x - p.x) * ((p.y - oy) + (q.y - oy));
    }
    const xyrec &p = v[j], &q = v[j + 1];
    const Where wq = where(q);
    step(p, wp, q, wq, j + 1 + offset);
    wp = wq;
    ++j;
  }
}

void BoxClipper::step(const xyrec& p, Where wp, const xyrec& q, Where wq, int32_t next) {
  if (wp == kOutside || wq == kOutside) inBandSinceEnd = false;
  if (wp == kOutside && wq == kOutside) {
    passing(p, q, next);
    return;
  }
  contact = true;
  // From a side or from outside: the segment's part in the box, [from, to].
  xyrec from = p, to = q;
  if (wp == kOutside || wq == kOutside) {
    xyrec in = p, out = q;
    if (cross(p, q, 0, in, out)) {
      if (wp == kOutside) from = in;
      if (wq == kOutside) to = out;
    } else if (wq == kOutside) {
      to = p;  // only by rounding: p lies on the box
    } else {
      from = q;
    }
  }
  // A piece starts when it leads deeper than the tolerance.
  if (wq == kDeep || deep({(from.x + to.x) / 2, (from.y + to.y) / 2})) {
    if (wp == kBand && (bandEnd == next - 1 || nearBandEnd(p, next - 1))) {
      pieces.back().count += next - bandEnd;  // p and the band's vertices before it, now inside
    } else {
      begin(from, next);
    }
    if (wq == kDeep) {
      ++pieces.back().count;
      bandEnd = -1;
    } else if (wq == kBand) {
      endAt(to, next);
    } else {
      end(to);
      bandEnd = -1;
    }
  }
}

const xyrec& BoxClipper::point(const Piece& piece, int32_t i) const {
  if (piece.backward) i = piece.count + 1 - i;
  if (i == 0) return piece.start;
  if (i > piece.count) return piece.end;
  const int32_t n = count(*piece.ring) - 1;
  return (*piece.ring)[(piece.from + i - 1) % n];
}

bool BoxClipper::endsAlongOneLine(const std::vector<int32_t>& starts) const {
  const Ttrig& trig = createTrig();
  auto alongOne = [&](const xyrec& a, const xyrec& towardA, const xyrec& b, const xyrec& towardB) {
    if (!(std::abs(a.x - b.x) <= eq && std::abs(a.y - b.y) <= eq)) return false;
    return trig.DistanceTo(towardA.x, towardA.y, b.x, b.y, towardB.x, towardB.y) <= eq ||
           trig.DistanceTo(towardB.x, towardB.y, a.x, a.y, towardA.x, towardA.y) <= eq;
  };
  const size_t n = starts.size();
  auto startAt = [&](size_t k) -> const Piece& { return pieces[starts[k % n]]; };
  // Starts beside each other on the boundary, and each end against the starts either side of it.
  for (size_t k = 0; n > 1 && k < n; ++k) {
    const Piece &a = startAt(k), &b = startAt(k + 1);
    if (alongOne(point(a, 0), a.afterStart, point(b, 0), b.afterStart)) return true;
  }
  for (const Piece& from : pieces) {
    const size_t at = static_cast<size_t>(
        std::partition_point(starts.begin(), starts.end(),
                             [&](int32_t s) { return before(pieces[s].startPlace, from.endPlace); }) -
        starts.begin());
    for (const size_t k : {at, at + 1, at + n - 1}) {
      const Piece& p = startAt(k);
      if (alongOne(point(from, from.count + 1), from.beforeEnd, point(p, 0), p.afterStart)) return true;
    }
  }
  return false;
}

bool BoxClipper::join(TpolyXyValues& shells) {
  // Each piece's ends are placed on the boundary, with the way it leaves and arrives.
  static constexpr double kAlong[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  auto angle = [](const Place& at, const xyrec& from, const xyrec& to) {
    const double fx = kAlong[at.side][0], fy = kAlong[at.side][1];
    const double dx = to.x - from.x, dy = to.y - from.y;
    return std::atan2(-(fx * dy - fy * dx), fx * dx + fy * dy);
  };
  // Each end's direction is taken to the nearest point of its piece that is not the end itself
  // (points repeated side by side give none).
  for (Piece& piece : pieces) {
    const xyrec &s = point(piece, 0), &e = point(piece, piece.count + 1);
    int32_t first = 1, last = piece.count;
    while (first <= piece.count && point(piece, first) == s) ++first;
    while (last >= 1 && point(piece, last) == e) --last;
    piece.afterStart = point(piece, first);
    piece.beforeEnd = point(piece, last);
    if (piece.afterStart == s || piece.beforeEnd == e) return false;
    piece.startPlace = placeOf(s);
    piece.endPlace = placeOf(e);
    piece.startAngle = angle(piece.startPlace, s, piece.afterStart);
    piece.endAngle = angle(piece.endPlace, e, piece.beforeEnd);
  }
  // The starts in clockwise order; at one place, the one turning least from the boundary's
  // backward direction first.
  std::vector<int32_t> starts(pieces.size());
  for (size_t i = 0; i < starts.size(); ++i) starts[i] = static_cast<int32_t>(i);
  std::sort(starts.begin(), starts.end(), [&](int32_t a, int32_t b) {
    const Piece &pa = pieces[a], &pb = pieces[b];
    if (!same(pa.startPlace, pb.startPlace)) return before(pa.startPlace, pb.startPlace);
    return pa.startAngle > pb.startAngle;
  });
  // The piece that follows one along the boundary: at the place where it ends, the start that
  // is next when turning from it towards the boundary (so that the interior stays in one wedge,
  // and rings pinched there part); otherwise the first start further on, clockwise.
  if (endsAlongOneLine(starts)) return false;
  std::vector<int32_t> following(pieces.size());
  std::vector<bool> wrapped(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& from = pieces[i];
    const auto it = std::partition_point(starts.begin(), starts.end(), [&](int32_t s) {
      const Piece& p = pieces[s];
      if (!same(p.startPlace, from.endPlace)) return before(p.startPlace, from.endPlace);
      return p.startAngle >= from.endAngle;
    });
    wrapped[i] = it == starts.end();
    following[i] = wrapped[i] ? starts.front() : *it;
  }
  std::vector<bool> used(pieces.size(), false);
  std::vector<int32_t> chain;
  for (size_t first = 0; first < pieces.size(); ++first) {
    if (used[first]) continue;
    // The pieces of one ring in order, then their points with the corners passed between them.
    chain.clear();
    size_t size = 1;
    for (int32_t at = static_cast<int32_t>(first);;) {
      if (used[at]) return false;
      used[at] = true;
      chain.push_back(at);
      size += static_cast<size_t>(pieces[at].count) + 6;
      at = following[at];
      if (at == static_cast<int32_t>(first)) break;
    }
    Txyvalues ring;
    ring.reserve(size);
    for (const int32_t at : chain) {
      const Piece& piece = pieces[at];
      addPoint(ring, point(piece, 0));
      if (!piece.backward) {
        const int32_t n = count(*piece.ring) - 1;
        const xyrec* v = piece.ring->data();
        // The ring's own points, each unless it repeats the last (the ring holds the start).
        for (int32_t i = 0, k = piece.from % n; i < piece.count; ++i) {
          if (!(ring.back() == v[k])) ring.push_back(v[k]);
          if (++k == n) k = 0;
        }
      } else {
        for (int32_t i = 1; i <= piece.count; ++i) addPoint(ring, point(piece, i));
      }
      addPoint(ring, point(piece, piece.count + 1));
      // The corners passed on the way to the next piece, clockwise.
      const Piece& next = pieces[following[at]];
      const int32_t lastSide = next.startPlace.side + (wrapped[at] ? 4 : 0);
      for (int32_t side = piece.endPlace.side + 1; side <= lastSide; ++side) addPoint(ring, corner(side));
    }
    addPoint(ring, ring.front());
    if (ring.size() >= 4) shells.push_back(std::move(ring));
  }
  return true;
}

// Where two of the rings touch within the tolerance and inside the box grown by it: a vertex of
// one near a segment of the other.
Txyvalues touchesBetween(const std::vector<const Txyvalues*>& rings, const Extent& box, double eq) {
  Txyvalues touches;
  std::vector<TsegmentTree> trees(rings.size());
  std::vector<Extent> boxes(rings.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    trees[r].build(*rings[r]);
    boxes[r] = trees[r].pointsBox(0, count(*rings[r]) - 1);
  }
  const Ttrig& trig = createTrig();
  auto near = [&](const xyrec& v, const xyrec& a, const xyrec& b) {
    return meets(Extent{v.x, v.y, v.x, v.y}, box) && trig.DistanceTo(v.x, v.y, a.x, a.y, b.x, b.y) <= eq;
  };
  for (size_t a = 0; a < rings.size(); ++a)
    for (size_t b = a + 1; b < rings.size(); ++b) {
      if (!meets(boxes[a], boxes[b], eq) || !meets(boxes[a], box) || !meets(boxes[b], box)) continue;
      const xyrec *va = rings[a]->data(), *vb = rings[b]->data();
      TsegmentTree::pairs(trees[a], trees[b], eq, [&](int32_t i, int32_t j) {
        for (const xyrec& v : {va[i], va[i + 1]})
          if (near(v, vb[j], vb[j + 1])) touches.push_back(v);
        for (const xyrec& v : {vb[j], vb[j + 1]})
          if (near(v, va[i], va[i + 1])) touches.push_back(v);
      });
    }
  std::sort(touches.begin(), touches.end(), [](const xyrec& p, const xyrec& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
  touches.erase(std::unique(touches.begin(), touches.end()), touches.end());
  return touches;
}

// Rings (each with the polygon on its right) that touch at the given points, linked again there
// so that each ring traced bounds one connected interior: at a touching point the way on is the
// first leaving turned to anticlockwise from the way it came. The clockwise rings traced are
// outer rings and the others holes. False when the links do not pair up.
bool relink(const TpolyXyValues& rings, const Txyvalues& touches, double eq, TpolyXyValues& shells,
            TpolyXyValues& holes) {
  // Every ring with the touching points put on it: a vertex within the tolerance of one becomes
  // it, a segment passing within the tolerance gets it as a vertex.
  Txyvalues points;
  std::vector<int32_t> ringStart;
  const Ttrig& trig = createTrig();
  for (const Txyvalues& ring : rings) {
    TsegmentTree tree;
    tree.build(ring);
    struct Insert {
      int32_t segment;
      double u;
      xyrec at;
    };
    std::vector<Insert> inserts;
    Txyvalues xy(ring.begin(), ring.end() - 1);
    const int32_t n = count(xy);
    for (const xyrec& t : touches) {
      const double w = eq + roundingSlack(t.x, t.y);
      tree.query(Extent{t.x - w, t.y - w, t.x + w, t.y + w}, [&](int32_t s) {
        const xyrec &a = ring[s], &b = ring[s + 1];
        double u = 0, cx = 0, cy = 0;
        if (trig.DistanceTo(t.x, t.y, a.x, a.y, b.x, b.y, u, cx, cy) > eq) return false;
        if (std::hypot(a.x - t.x, a.y - t.y) <= eq) {
          xy[s] = t;
        } else if (std::hypot(b.x - t.x, b.y - t.y) <= eq) {
          xy[s + 1 == n ? 0 : s + 1] = t;
        } else {
          inserts.push_back({s, u, t});
        }
        return false;
      });
    }
    std::sort(inserts.begin(), inserts.end(), [](const Insert& a, const Insert& b) {
      return a.segment < b.segment || (a.segment == b.segment && a.u < b.u);
    });
    const size_t first = points.size();
    size_t next = 0;
    for (int32_t k = 0; k < n; ++k) {
      if (points.size() == first || !(points.back() == xy[k])) points.push_back(xy[k]);
      for (; next < inserts.size() && inserts[next].segment == k; ++next)
        if (!(points.back() == inserts[next].at)) points.push_back(inserts[next].at);
    }
    while (points.size() > first + 1 && points.back() == points[first]) points.pop_back();
    if (points.size() - first < 3) {
      points.resize(first);
      continue;
    }
    ringStart.push_back(static_cast<int32_t>(first));
  }
  ringStart.push_back(count(points));
  // Edge k runs from point k to the next point of its ring; by default it is followed by the
  // next edge of its ring.
  const int32_t edges = count(points);
  std::vector<int32_t> follow(static_cast<size_t>(edges)), target(static_cast<size_t>(edges));
  for (size_t r = 0; r + 1 < ringStart.size(); ++r)
    for (int32_t k = ringStart[r]; k < ringStart[r + 1]; ++k) {
      const int32_t k1 = k + 1 < ringStart[r + 1] ? k + 1 : ringStart[r];
      target[k] = k1;
      follow[k] = k1;
    }
  // At each touching point: the edges arriving and leaving there, linked by angle.
  auto touchAt = [&](const xyrec& p) {
    const auto it = std::lower_bound(touches.begin(), touches.end(), p, [](const xyrec& a, const xyrec& b) {
      return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    return it != touches.end() && *it == p ? static_cast<size_t>(it - touches.begin()) : touches.size();
  };
  std::vector<std::vector<int32_t>> arriving(touches.size()), leaving(touches.size());
  for (int32_t k = 0; k < edges; ++k) {
    const size_t a = touchAt(points[target[k]]), l = touchAt(points[k]);
    if (a < touches.size()) arriving[a].push_back(k);
    if (l < touches.size()) leaving[l].push_back(k);
  }
  for (size_t ti = 0; ti < touches.size(); ++ti) {
    const xyrec& t = touches[ti];
    const std::vector<int32_t>&in = arriving[ti], &out = leaving[ti];
    if (in.size() != out.size()) return false;
    if (in.size() < 2) continue;
    std::vector<bool> taken(out.size(), false);
    for (const int32_t e : in) {
      const xyrec& from = points[e];
      const double bx = from.x - t.x, by = from.y - t.y;
      size_t best = out.size();
      double bestTurn = 0;
      for (size_t o = 0; o < out.size(); ++o) {
        const xyrec& to = points[target[out[o]]];
        const double ox = to.x - t.x, oy = to.y - t.y;
        double turn = std::atan2(bx * oy - by * ox, bx * ox + by * oy);
        if (turn <= 0) turn += 2 * M_PI;
        if (best == out.size() || turn < bestTurn) {
          best = o;
          bestTurn = turn;
        }
      }
      if (taken[best]) return false;
      taken[best] = true;
      follow[e] = out[best];
    }
  }
  std::vector<bool> used(static_cast<size_t>(edges), false);
  for (int32_t e0 = 0; e0 < edges; ++e0) {
    if (used[e0]) continue;
    Txyvalues ring;
    for (int32_t e = e0; !used[e]; e = follow[e]) {
      used[e] = true;
      ring.push_back(points[e]);
    }
    ring.push_back(ring.front());
    if (ring.size() < 4) continue;
    const double a = twiceArea(ring);
    if (a > 0) shells.push_back(std::move(ring));
    if (a < 0) holes.push_back(std::move(ring));
  }
  return true;
}

// Strictly inside the ring by the ray count; false on its boundary.
bool inside(const xyrec& p, const Txyvalues& ring, double eq) {
  int32_t crossings = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const int32_t step = rayStep(p.x, p.y, ring[i], ring[i + 1], eq);
    if (step < 0) return false;
    crossings += step;
  }
  return crossings % 2 == 1;
}

}  // namespace

bool clipPolygonToBox(const TpolyXyValues& given, double x1, double y1, double x2, double y2, bool testBoxes,
                      TpolyPolyXYvalues& results, int32_t& code) {
  const double eq = std::max(createTrig().equality, 0.0);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (!std::isfinite(eq) || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
      !(x2 - x1 > 4 * eq) || !(y2 - y1 > 4 * eq) || given.empty())
    return false;
  for (const Txyvalues& ring : given)
    if (ring.size() < 4 || !(ring.front() == ring.back())) return false;
  // Rings a hair apart meet exactly, as the general clipper has them.
  TpolyXyValues meeting;
  const TpolyXyValues& xy = given.size() > 1 ? ringsMeetingExactly(given, meeting) : given;
  for (const Txyvalues& ring : xy)
    if (ring.size() < 4 || !(ring.front() == ring.back())) return false;
  // Each ring is walked as it runs and its pieces turned where the polygon is not on its right
  // (outer rings clockwise, holes anticlockwise): the pieces come out the same either way.
  BoxClipper box(x1, y1, x2, y2, eq);
  std::vector<size_t> inner;  // rings wholly inside, away from the sides
  std::vector<bool> turned(xy.size(), false);
  for (size_t r = 0; r < xy.size(); ++r) {
    const size_t firstPiece = box.pieceCount();
    double area = 0;
    if (!box.walk(xy[r], area)) {
      inner.push_back(r);
      area = twiceArea(xy[r]);
    }
    // A coordinate that is not finite makes the area so too.
    if (area == 0 || !std::isfinite(area)) return false;
    turned[r] = (r == 0) != (area > 0);
    if (turned[r]) box.turnLast(firstPiece);
  }
  if (box.reachedTooFar()) return false;
  const bool outerInside = !inner.empty() && inner.front() == 0;
  if (outerInside) {
    if (box.pieceCount() > 0) return false;  // a hole reaching beyond its outer ring
    results.clear();
    code = clip_surround;
    if (box.touched()) {
      // Near a side without crossing it: the polygon itself, cut nowhere.
      TpolyXyValues whole;
      for (size_t r = 0; r < xy.size(); ++r) {
        whole.push_back(xy[r]);
        if (turned[r]) std::reverse(whole.back().begin(), whole.back().end());
      }
      results.push_back(std::move(whole));
      code = clip_cut;
    }
    return true;
  }

  TpolyXyValues shells, holes;
  bool boxInside = false;
  if (box.pieceCount() > 0) {
    if (!box.join(shells)) return false;
  } else {
    // No ring runs through the box: its boundary lies inside the polygon throughout, or outside.
    const xyrec c = box.centre();
    for (size_t r = 0, k = 0; r < xy.size(); ++r) {
      if (k < inner.size() && inner[k] == r) {
        ++k;
        continue;
      }
      boxInside = boxInside != inside(c, xy[r], eq);
    }
    if (boxInside) shells.push_back(box.loop());
  }
  for (size_t r : inner) {
    holes.push_back(xy[r]);
    if (turned[r]) std::reverse(holes.back().begin(), holes.back().end());
  }
  // Where the polygon's rings touch inside the box, the rings made may touch themselves or each
  // other, and a hole touching twice parts a piece in two: each polygon is one connected
  // interior.
  if (xy.size() > 1 && box.touched()) {
    std::vector<const Txyvalues*> material;
    for (size_t r = 0; r < xy.size(); ++r)
      if (box.holdsPieces(&xy[r]) || std::find(inner.begin(), inner.end(), r) != inner.end())
        material.push_back(&xy[r]);
    const Txyvalues touches =
        material.size() > 1 ? touchesBetween(material, Extent{x1 - eq, y1 - eq, x2 + eq, y2 + eq}, eq) : Txyvalues{};
    if (!touches.empty()) {
      TpolyXyValues rings;
      for (Txyvalues& shell : shells) rings.push_back(std::move(shell));
      for (Txyvalues& hole : holes) rings.push_back(std::move(hole));
      shells.clear();
      holes.clear();
      if (!relink(rings, touches, eq, shells, holes)) return false;
    }
  }
  // Holes go to the piece holding them.
  TpolyPolyXYvalues polys;
  for (Txyvalues& shell : shells)
    if (twiceArea(shell) > 0) polys.push_back({std::move(shell)});
  if (!box.touched() && boxInside) {
    // As the general clipper answers: the box with the holes inside it as given.
    for (size_t r : inner) polys[0].push_back(xy[r]);
    results = std::move(polys);
    code = clip_inside;
    return true;
  }
  std::vector<Extent> extents;
  for (const TpolyXyValues& p : polys) {
    if (holes.empty() || polys.size() == 1) break;
    Extent e{p[0][0].x, p[0][0].y, p[0][0].x, p[0][0].y};
    for (const xyrec& q : p[0]) widen(e, Extent{q.x, q.y, q.x, q.y});
    extents.push_back(e);
  }
  for (Txyvalues& hole : holes) {
    size_t holder = polys.size();
    if (polys.size() == 1) {
      holder = 0;
    } else {
      // A vertex of the hole not on a piece's boundary decides.
      for (const xyrec& p : hole) {
        for (size_t k = 0; k < polys.size() && holder == polys.size(); ++k)
          if (meets(extents[k], Extent{p.x, p.y, p.x, p.y}) && inside(p, polys[k][0], eq)) holder = k;
        if (holder < polys.size()) break;
      }
    }
    if (holder == polys.size()) return false;
    polys[holder].push_back(std::move(hole));
  }
  code = box.touched() ? clip_cut : clip_outside;
  if (polys.empty() && testBoxes) {
    // An object whose box does not overlap the box's is outside, with the last results kept.
    double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
    createLineman().bounds(ox1, oy1, ox2, oy2, xy);
    if (!createTrig().BoxesOverlap(x1, y1, x2, y2, ox1, oy1, ox2, oy2)) {
      code = clip_outside;
      return true;
    }
  }
  results = std::move(polys);
  return true;
}

}  // namespace geom
