// TlineMan relations of whole lines, rings and polygons: overlap classes, identity, shared edges
// (run in opposite directions, as between neighbouring rings of one orientation), joining
// neighbours by dropping their shared edges.
#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/r_Geom.h"
#include "geometry/r_Geom_internal.h"

namespace {

bool inList(const TiList& list, int32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Whether the boxes of a and b, each widened by the tolerance, meet.
template <typename L>
bool widenedBoxesMeet(const TlineMan& lm, const L& a, const L& b) {
  const double eq = createTrig().equality;
  double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  lm.bounds(ax1, ay1, ax2, ay2, a);
  lm.bounds(bx1, by1, bx2, by2, b);
  // Widening both boxes by eq lets boxes up to 2 * eq apart count as meeting, e.g. one box ending
  // at x = 10 and another starting at 10 + 1.5 * eq.
  return createTrig().BoxesIntersect(ax1 - eq, ay1 - eq, ax2 + eq, ay2 + eq, bx1 - eq, by1 - eq, bx2 + eq, by2 + eq);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Overlap and identity

int32_t TlineMan::Overlap(const Txyvalues& a, const Txyvalues& b) {
  // a needs a point and b a segment; any shorter input overlaps nothing.
  if (a.empty() || b.size() < 2) return overlap_none;
  // With assumeBounds set, the box test is skipped and the caller is taken to have checked the
  // boxes.
  if (!assumeBounds) {
    double ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0, bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    bounds(ax1, ay1, ax2, ay2, a);
    bounds(bx1, by1, bx2, by2, b);
    if (!createTrig().BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2)) return overlap_none;
  }
  // A single point is classed by inLoop alone, as inside b or as nothing.
  if (a.size() == 1) return inLoop(a[0].x, a[0].y, b) ? overlap_ainb : overlap_none;
  const bool aClosed = a.front() == a.back();
  auto midIn = [&](size_t j) { return inLoop((a[j].x + a[j + 1].x) / 2, (a[j].y + a[j + 1].y) / 2, b); };
  // Each segment of a is judged by its middle; once two middles fall on different sides of b, a is
  // cut whatever the crossings.
  const bool inside = midIn(0);
  for (size_t j = 1; j + 1 < a.size(); ++j)
    if (midIn(j) != inside) return overlap_cut;
  int32_t status = 0;
  // Middles all on one side can still pass through b, so a crossing for which linesCross sets both
  // flags 64 and 128 also makes a cut.
  for (size_t j = 0; j + 1 < a.size(); ++j)
    for (size_t k = 0; k + 1 < b.size(); ++k)
      if (linesCross(a[j].x, a[j].y, a[j + 1].x, a[j + 1].y, b[k].x, b[k].y, b[k + 1].x, b[k + 1].y, status) &&
          (status & (64 | 128)) == (64 | 128))
        return overlap_cut;
  if (inside) return overlap_ainb;
  // b can only lie inside a when a is closed; with no crossing found, b's first point stands for
  // all of b.
  if (aClosed && inLoop(b[0].x, b[0].y, a)) return overlap_bina;
  return overlap_none;
}

int32_t TlineMan::Overlap(const Txyvalues& a, const TpolyXyValues& b) {
  if (b.empty()) return overlap_none;
  // The first ring gives the class, and a later ring can only change it to overlap_cut.
  int32_t result = Overlap(a, b[0]);
  for (size_t i = 1; i < b.size() && result != overlap_cut; ++i)
    if (Overlap(a, b[i]) == overlap_cut) result = overlap_cut;
  return result;
}

int32_t TlineMan::Overlap(const TpolyXyValues& a, const TpolyXyValues& b) {
  if (a.empty()) return overlap_none;
  // a's rings follow the same rule: the first ring's class unless one of them is cut.
  int32_t result = Overlap(a[0], b);
  for (size_t i = 1; i < a.size() && result != overlap_cut; ++i)
    if (Overlap(a[i], b) == overlap_cut) result = overlap_cut;
  return result;
}

bool TlineMan::identical(const Txyvalues& a, const Txyvalues& b) const {
  if (a.size() != b.size() || a.empty()) return false;
  // The start is found by exact ==, and the remaining points are compared with equal; b must run
  // the same way as a.
  const auto found = std::find(b.begin(), b.end(), a[0]);
  if (found == b.end()) return false;
  size_t i = static_cast<size_t>(found - b.begin());
  const bool aClosed = closed(a);
  // An open line must match from b's first point.
  if (!aClosed && i != 0) return false;
  const size_t n = a.size() - (aClosed ? 1 : 0);
  // Example: for a = P,Q,R,P and b = Q,R,P,Q, P is b[2]; index 3 gives Q, index 4 wraps to 1 and
  // gives R, so the rings are identical.
  for (size_t j = 1; j < n; ++j) {
    if (++i >= b.size()) i = 1;  // a closed ring repeats point 0 at its end
    if (!equal(a[j], b[i])) return false;
  }
  return true;
}

bool TlineMan::identical(const TpolyXyValues& a, const TpolyXyValues& b) const {
  if (a.size() != b.size()) return false;
  if (a.size() == 1) return identical(a[0], b[0]);
  for (const Txyvalues& ring : a) {
    if (ring.empty()) return false;
    auto holds = [&](const Txyvalues& r) { return std::find(r.begin(), r.end(), ring[0]) != r.end(); };
    // Each ring of a is compared with the first ring of b that holds its start point exactly.
    const auto match = std::find_if(b.begin(), b.end(), holds);
    if (match == b.end() || !identical(ring, *match)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Adjacency

bool TlineMan::SelfAdjacent(Txyvalues& xy, TiList& links) const {
  links.clear();
  const int32_t n = count(xy);
  // A pair is segment i and a segment j at least two on that runs back along it; j is searched
  // from the end, and a linked segment joins no second pair. Ring A,B,C,B,A gives links 0 and 3;
  // its segments 1 and 2 are neighbours and are never paired.
  for (int32_t i = 0; i + 2 < n; ++i) {
    if (inList(links, i)) continue;
    for (int32_t j = n - 2; j >= i + 2; --j) {
      if (inList(links, j) || !equal(xy[i], xy[j + 1]) || !equal(xy[i + 1], xy[j])) continue;
      // The matched points are overwritten with exact copies, so later exact comparisons see the
      // pair's ends as one.
      xy[j + 1] = xy[i];
      xy[j] = xy[i + 1];
      links.push_back(i);
      links.push_back(j);
      break;
    }
  }
  return !links.empty();
}

bool TlineMan::SelfAdjacent(TpolyXyValues& xy, TpolyIlist& links) const {
  // Each ring gets its own link list; rings are not compared with each other.
  links.assign(xy.size(), TiList{});
  bool any = false;
  for (size_t r = 0; r < xy.size(); ++r) any = SelfAdjacent(xy[r], links[r]) || any;
  return any;
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b) const {
  TiList la, lb;
  return Adjacent(a, b, la, lb, false);
}

bool TlineMan::Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB,
                        bool checkBounds) const {
  linksA.clear();
  linksB.clear();
  if (a.size() < 2 || b.size() < 2) return false;
  const double eq = createTrig().equality;
  if (checkBounds && !widenedBoxesMeet(*this, a, b)) return false;
  double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
  bounds(bx1, by1, bx2, by2, b);
  const int32_t nb = count(b);
  // match[i] is the first point of b equal to a[i] within the tolerance, or -1; with checkBounds,
  // points of a outside b's box stay unmatched.
  TiList match(a.size(), -1);
  for (size_t i = 0; i < a.size(); ++i) {
    if (checkBounds && !createTrig().inBox(a[i].x, a[i].y, bx1, by1, bx2, by2)) continue;
    for (int32_t k = 0; k < nb; ++k)
      if (equal(a[i], b[k], eq)) {
        match[i] = k;
        break;
      }
  }
  // b's closing point is both its point 0 and its last point.
  const bool bClosed = equal(b.front(), b.back(), eq);
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    int32_t mi = match[i];
    // A match at point 0 of a closed b is read as b's last point, so b's closing segment can pair.
    if (mi == 0 && bClosed) mi = nb - 1;
    // Segment i of a is shared when a[i+1] matches the point just before a[i]'s match, so b runs
    // it the other way: a[i] at b[5] and a[i+1] at b[4] pair a's segment i with b's segment 4.
    if (mi > 0 && match[i + 1] == mi - 1) {
      linksA.push_back(static_cast<int32_t>(i));
      linksB.push_back(match[i + 1]);
    }
  }
  return !linksA.empty();
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA, Tpoints& linksB,
                        bool checkBounds) const {
  linksA.clear();
  linksB.clear();
  if (checkBounds && !widenedBoxesMeet(*this, a, b)) return false;
  for (int32_t i = 0; i < count(a); ++i)
    for (int32_t j = 0; j < count(b); ++j) {
      TiList la, lb;
      // Each ring pair is tested with bounds on, and links are kept as (ring, segment) pairs.
      if (!Adjacent(a[i], b[j], la, lb, true)) continue;
      for (size_t k = 0; k < la.size(); ++k) {
        linksA.push_back({i, la[k]});
        linksB.push_back({j, lb[k]});
      }
    }
  return !linksA.empty();
}

bool TlineMan::Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) const {
  // Answers true at the first segment of a ring of a that a ring of b runs backwards; no links are
  // kept.
  for (const Txyvalues& ra : a)
    for (const Txyvalues& rb : b)
      for (size_t k = 0; k + 1 < ra.size(); ++k)
        for (size_t i = 0; i + 1 < rb.size(); ++i)
          if (equal(ra[k], rb[i + 1]) && equal(ra[k + 1], rb[i])) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Joining

namespace {
// The runs of a ring's segments not in links, as lines; stitching joins a run that wraps round
// the ring's start.
void unsharedRuns(const Txyvalues& ring, const TiList& links, TpolyXyValues& pieces) {
  Txyvalues run;
  // A run breaks at each linked segment and ends with that segment's first point, so no shared
  // segment survives.
  for (int32_t i = 0; i + 1 < count(ring); ++i) {
    if (!inList(links, i)) {
      run.push_back(ring[i]);
      continue;
    }
    if (!run.empty()) {
      run.push_back(ring[i]);
      pieces.push_back(run);
      run.clear();
    }
  }
  // The last run goes on to the ring's closing point.
  if (!run.empty()) {
    run.push_back(ring.back());
    if (run.size() >= 2) pieces.push_back(run);
  }
}
}  // namespace

bool TlineMan::Join(Txyvalues& a, const Txyvalues& b, bool checkbounds) {
  TiList la, lb;
  if (!Adjacent(a, b, la, lb, checkbounds)) return false;
  // When all size - 1 segments of a are shared, a lies wholly along b and is emptied (for example
  // 5 points with 4 links); b is left as it is.
  if (la.size() + 1 >= a.size()) {
    a.clear();
    return true;
  }
  TpolyXyValues pieces;
  unsharedRuns(a, la, pieces);
  unsharedRuns(b, lb, pieces);
  // Stitching joins the runs of both rings into lines, and only the first line becomes a.
  StitchLines(pieces);
  if (pieces.empty()) {
    log("join error 1: nothing left to join");
    return false;
  }
  a = pieces[0];
  return true;
}

bool TlineMan::Join(TpolyXyValues& a, TpolyXyValues& b, bool checkbounds, bool allowseparated) {
  bool result = false;
  if (a.size() == 1 && b.size() == 1) {
    result = Join(a[0], b[0], checkbounds);
    // With allowseparated, rings that share no edge are kept side by side as two rings of a.
    if (!result && allowseparated) {
      a.push_back(b[0]);
      result = true;
    }
  } else {
    // The box test is skipped when separated rings are allowed.
    if (checkbounds && !allowseparated && !widenedBoxesMeet(*this, a, b)) return false;
    std::vector<bool> joined(b.size(), false);
    for (auto& ring : a)
      for (size_t j = 0; j < b.size(); ++j)
        if (!joined[j] && Join(ring, b[j], true)) {
          joined[j] = true;
          result = true;
        }
    // Rings emptied by a join are removed from the back, so the remaining indices stay valid.
    for (int32_t i = count(a) - 1; i >= 0; --i)
      if (a[i].empty()) a.erase(a.begin() + i);
    // Rings of b that joined nothing are appended to a.
    for (size_t j = 0; j < b.size(); ++j)
      if (!joined[j]) a.push_back(b[j]);
    if (allowseparated) result = true;
  }
  if (result)
    for (auto& ring : b) ring.clear();
  return result;
}

void TlineMan::SelfJoin(const Txyvalues& a, TpolyXyValues& xy, const TiList& list) {
  xy.clear();
  Txyvalues piece;
  // This is the split of unsharedRuns over point indices; a listed index reached with no piece
  // gathered is skipped.
  for (int32_t j = 0; j < count(a); ++j) {
    if (!inList(list, j)) {
      piece.push_back(a[j]);
      continue;
    }
    if (piece.empty()) continue;
    piece.push_back(a[j]);
    xy.push_back(piece);
    piece.clear();
  }
  // A trailing piece of a single point is dropped.
  if (piece.size() >= 2) xy.push_back(piece);
  StitchLines(xy);
}

bool TlineMan::SelfJoin(Txyvalues& a, TpolyXyValues& xy) {
  TiList links;
  // SelfAdjacent snaps a's paired points in place before the split.
  if (!SelfAdjacent(a, links)) return false;
  SelfJoin(a, xy, links);
  return true;
}

bool TlineMan::SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy) {
  // Works on a copy so the snapping leaves the input as given; rings without links are passed on
  // whole.
  TpolyXyValues work = a;
  TpolyIlist links;
  xy.clear();
  if (!SelfAdjacent(work, links)) return false;
  for (size_t r = 0; r < work.size(); ++r) {
    if (links[r].empty()) {
      xy.push_back(work[r]);
      continue;
    }
    TpolyXyValues pieces;
    SelfJoin(work[r], pieces, links[r]);
    for (auto& p : pieces) xy.push_back(std::move(p));
  }
  return true;
}
