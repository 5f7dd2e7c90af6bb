// Judging and shaping the pieces of the object's lines cut at the region's boundary: which pieces
// lie inside, the chains they are stitched into, and their ends put on the boundary, so that the
// chains cut the region into the answer's faces.
// Invariants: (1) a point within twice the tolerance of the region's boundary lies on it: a piece
// is judged at a point clear of that band, and a piece wholly within it is not inside (a line
// clipped is judged with the tolerance itself as the band); (2) once settled (settleEnds), an
// open chain's ends within twice the tolerance of the boundary lie within half of it, or at one of
// its vertices; (3) a ring kept whole stays a ring, never stitched to a chain that ends where it
// touches the region; (4) once cleared (clearFirstSegments), an open chain of more than one
// segment has first and last segments longer than twice the tolerance.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/r_Geom_clipparts.h"
#include "geometry/r_Geom_cliprings.h"

namespace geom {

bool clearStretch(const Edges& edges, const xyrec& a, const xyrec& b, double band, xyrec& p) {
  std::vector<double> cuts{0.0, 1.0};
  edges.bandCrossings(a, b, band, [&](double u) { cuts.push_back(u); });
  std::sort(cuts.begin(), cuts.end());
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    if (!(cuts[i + 1] > cuts[i])) continue;
    const double u = (cuts[i] + cuts[i + 1]) / 2;
    p = {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u};
    if (!edges.near(p.x, p.y, band)) return true;
  }
  return false;
}

bool betweenRings(const Edges& edges, const xyrec& a, const xyrec& b, double clear) {
  const std::vector<int32_t> from = edges.ringsNear(a.x, a.y, clear);
  if (from.empty()) return false;
  const std::vector<int32_t> to = edges.ringsNear(b.x, b.y, clear);
  std::vector<int32_t> both;
  std::set_intersection(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(both));
  return !to.empty() && both.empty();
}

bool gapStretch(const Edges& edges, const xyrec& a, const xyrec& b, double clear, xyrec& p) {
  const double largest = std::max({std::abs(a.x), std::abs(b.x), std::abs(a.y), std::abs(b.y)});
  if (!std::isfinite(largest)) return false;
  const double steps = 4 * roundingStep(largest);
  return steps < clear / 4 && clearStretch(edges, a, b, clear - steps, p);
}

bool pieceInside(const Txyvalues& piece, const Edges& edges, const std::function<bool(double, double)>& inside,
                 double bands) {
  const double clear = bands * createTrig().equality;
  // A segment's ends as they are: an end found clear must be found so where the chain's ends are
  // put on the boundary (settleEnds), or a piece beside it could be dropped as along the boundary
  // while the chain's end stays off it.
  auto at = [&](size_t k, double f) {
    if (f == 0) return piece[k];
    if (f == 1) return piece[k + 1];
    return xyrec{piece[k].x + (piece[k + 1].x - piece[k].x) * f, piece[k].y + (piece[k + 1].y - piece[k].y) * f};
  };
  // The segments' middles first, then their other points: a short piece may leave the boundary at
  // an angle, clear of it only towards one end.
  for (const double f : {0.5, 0.0, 0.25, 0.75, 1.0})
    for (size_t k = 0; k + 1 < piece.size(); ++k) {
      const xyrec p = at(k, f);
      if (!edges.near(p.x, p.y, clear)) return inside(p.x, p.y);
    }
  // A segment running along an edge may leave the boundary for a stretch between two of its
  // vertices (over a corner of the region, to the next edge): the middles between the feet of
  // the region's vertices beside the segment.
  std::vector<double> feet;
  for (size_t k = 0; k + 1 < piece.size(); ++k) {
    feet.assign({0.0, 1.0});
    edges.verticesNear(piece[k], piece[k + 1], clear, [&](const xyrec&, double u) { feet.push_back(u); });
    if (feet.size() == 2) continue;
    std::sort(feet.begin(), feet.end());
    for (size_t i = 0; i + 1 < feet.size(); ++i) {
      const xyrec p = at(k, (feet[i] + feet[i + 1]) / 2);
      if (!edges.near(p.x, p.y, clear)) return inside(p.x, p.y);
    }
  }
  xyrec p;
  for (size_t k = 0; k + 1 < piece.size(); ++k)
    if (clearStretch(edges, piece[k], piece[k + 1], clear, p)) return inside(p.x, p.y);
  // A piece from one ring to another that no ring near its start comes near at its end crosses
  // the gap between them, which lies inside (gapStretch).
  if (!(bands > 1) || piece.size() < 2 || !betweenRings(edges, piece.front(), piece.back(), clear)) return false;
  for (size_t k = 0; k + 1 < piece.size(); ++k)
    if (gapStretch(edges, piece[k], piece[k + 1], clear, p)) return inside(p.x, p.y);
  return false;
}

bool SelfTouches::operator()(const xyrec& p) {
  const double eq = createTrig().equality;
  if (region.near(p.x, p.y, 2 * eq)) return false;
  if (!trees) {
    std::vector<const Txyvalues*> rings;
    for (const Txyvalues& ring : object) rings.push_back(&ring);
    trees = std::make_unique<RingTrees>(rings);
  }
  const double w = eq + roundingSlack(p.x, p.y);
  const Extent box{p.x - w, p.y - w, p.x + w, p.y + w};
  for (const int32_t r : trees->near(box)) {
    const Txyvalues& ring = object[r];
    const auto last = static_cast<int32_t>(ring.size()) - 2;
    int32_t first = -1;
    const bool twice = (*trees)[r].query(box, [&](int32_t k) {
      if (createTrig().DistanceTo(p.x, p.y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y) > eq) return false;
      if (first < 0) {
        first = k;
        return false;
      }
      // Ascending: a neighbour of the first, or the ring's last segment beside its first.
      return k != first + 1 && !(first == 0 && k == last);
    });
    if (twice) return true;
  }
  return false;
}

void trimAlongBoundary(TpolyXyValues& chains, const Edges& edges) {
  const double band = 2 * createTrig().equality;
  if (!(band > 0)) return;
  auto nearAlong = [&](const xyrec& p, const xyrec& q) {
    return edges.near(p.x, p.y, band) && edges.near(q.x, q.y, band) &&
           edges.near((p.x + q.x) / 2, (p.y + q.y) / 2, band);
  };
  // Along it all the way: a segment from the band about one ring into the band about another
  // leaves the boundary between them, as does one across the gap between two rings (the mouth of
  // a gap it bounds the answer across).
  auto along = [&](const xyrec& p, const xyrec& q) {
    xyrec clear;
    return nearAlong(p, q) && !clearStretch(edges, p, q, band, clear) &&
           !(betweenRings(edges, p, q, band) && gapStretch(edges, p, q, band, clear));
  };
  for (Txyvalues& chain : chains) {
    if (chain.size() < 2 || chain.front() == chain.back()) continue;
    // Only a chain with an end segment along the boundary and one that is not needs it.
    if (!nearAlong(chain[0], chain[1]) && !nearAlong(chain[chain.size() - 2], chain.back())) continue;
    Txyvalues noded;
    for (size_t k = 0; k + 1 < chain.size(); ++k) {
      addPoint(noded, chain[k]);
      std::vector<std::pair<double, xyrec>> feet;
      const xyrec &a = chain[k], &b = chain[k + 1];
      edges.verticesNear(a, b, band, [&](const xyrec&, double u) {
        feet.push_back({u, {a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u}});
      });
      std::sort(feet.begin(), feet.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
      for (const auto& f : feet) addPoint(noded, f.second);
    }
    addPoint(noded, chain.back());
    size_t first = 0, last = noded.size() - 1;
    while (last > first + 1 && along(noded[last - 1], noded[last])) --last;
    while (last > first + 1 && along(noded[first], noded[first + 1])) ++first;
    if (first == 0 && last == noded.size() - 1) continue;
    if (along(noded[first], noded[last]) && last == first + 1) continue;  // all along: left as it was
    chain.assign(noded.begin() + static_cast<std::ptrdiff_t>(first),
                 noded.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  }
}

void settleEnds(TpolyXyValues& chains, const std::vector<const Txyvalues*>& region, const RingTrees& trees) {
  const double eq = createTrig().equality;
  if (!(eq > 0)) return;
  auto settle = [&](xyrec& end) {
    const double w = 2 * eq + roundingSlack(end.x, end.y);
    const Extent near{end.x - w, end.y - w, end.x + w, end.y + w};
    double best = 2 * eq;
    xyrec foot = end;
    bool found = false, vertex = false;
    for (const int32_t r : trees.near(near)) {
      const Txyvalues& ring = *region[r];
      trees[r].query(near, [&](int32_t k) {
        double u = 0, fx = 0, fy = 0;
        const double d =
            createTrig().DistanceTo(end.x, end.y, ring[k].x, ring[k].y, ring[k + 1].x, ring[k + 1].y, u, fx, fy);
        if (d <= best) {
          best = d;
          foot = {fx, fy};
          vertex = !(u > 0 && u < 1);
          // Within the tolerance of the segment's end, the foot is taken to be that end: a foot a
          // rounding short of it may be a rounding beyond it to the tests that find the end again.
          for (const xyrec& e : {ring[k], ring[k + 1]})
            if (!vertex && std::hypot(end.x - e.x, end.y - e.y) <= eq) {
              foot = e;
              vertex = true;
            }
          found = true;
        }
        return false;
      });
    }
    if (found && (vertex || best > eq / 2)) end = foot;
  };
  for (Txyvalues& chain : chains) {
    if (chain.size() < 2 || chain.front() == chain.back()) continue;
    settle(chain.front());
    settle(chain.back());
  }
}

void clearFirstSegments(TpolyXyValues& chains, const Edges& edges) {
  const double clear = 2 * createTrig().equality;
  auto length = [](const xyrec& p, const xyrec& q) { return std::hypot(q.x - p.x, q.y - p.y); };
  auto onEdge = [&](const xyrec& p, const xyrec& q) { return edges.near((p.x + q.x) / 2, (p.y + q.y) / 2, clear); };
  for (Txyvalues& chain : chains) {
    if (chain.size() < 3 || chain.front() == chain.back()) continue;
    while (chain.size() > 2 && length(chain[0], chain[1]) <= clear) chain.erase(chain.begin() + 1);
    while (chain.size() > 2 && length(chain[chain.size() - 2], chain.back()) <= clear) chain.erase(chain.end() - 2);
    if (onEdge(chain[0], chain[1]) && !onEdge(chain[chain.size() - 2], chain.back()))
      std::reverse(chain.begin(), chain.end());
  }
}

void trimLooseEnds(TpolyXyValues& chains, const Edges& edges) {
  const double clear = 2 * createTrig().equality;
  auto on = [&](const xyrec& p) { return edges.near(p.x, p.y, clear); };
  for (size_t c = chains.size(); c-- > 0;) {
    Txyvalues& chain = chains[c];
    if (chain.size() < 2 || chain.front() == chain.back()) continue;
    if (!on(chain.back())) {
      size_t k = chain.size() - 1;
      while (k > 0 && !on(chain[k - 1])) --k;
      if (k > 0) chain.resize(k);
    }
    if (chain.size() >= 2 && !on(chain.front())) {
      size_t k = 0;
      while (k + 1 < chain.size() && !on(chain[k + 1])) ++k;
      if (k + 1 < chain.size()) chain.erase(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(k + 1));
    }
    if (chain.size() < 2) chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(c));
  }
}

bool facePoint(TlineMan& lm, const TpolyXyValues& piece, double& x, double& y) {
  const std::vector<const Txyvalues*> rings = ringsOf(piece);
  if (lm.seedPoint(x, y, piece) && !onRings({x, y}, rings)) return true;
  if (!interiorPoint(piece, x, y)) return false;
  // A face pinched where the object's ring touches itself may have a part narrower than the
  // tolerance beside its wide one, and its widest band may be there: a point clear of the rings
  // answers for the face.
  xyrec clear;
  if (onRings({x, y}, rings) && clearInteriorPoint(piece, [&](const xyrec& p) { return !onRings(p, rings); }, clear)) {
    x = clear.x;
    y = clear.y;
  }
  return true;
}

void keptPieces(TlineMan& lm, const Txyvalues& line, const TcutsAt& cuts, bool polygon,
                const std::function<bool(const Txyvalues&)>& keep, TpolyXyValues& out, Txyvalues& ends) {
  TpolyXyValues pieces;
  splitAtCuts(lm, line, cuts, pieces);
  const size_t n = pieces.size();
  for (const Txyvalues& piece : pieces)
    if (!piece.empty()) {
      ends.push_back(piece.front());
      ends.push_back(piece.back());
    }
  std::vector<char> kept(n, 0);
  for (size_t k = 0; k < n; ++k) kept[k] = pieces[k].size() >= 2 && keep(pieces[k]);
  if (!polygon) {
    for (size_t k = 0; k < n; ++k)
      if (kept[k]) out.push_back(std::move(pieces[k]));
    return;
  }
  const bool ring = line.size() >= 4 && line.front() == line.back();
  const double eq = createTrig().equality;
  // A piece collapsed to a point (cuts within the tolerance of each other) is no piece: it
  // neither parts the pieces beside it nor joins them.
  auto neighbour = [&](size_t k, bool forward, size_t& to) {
    for (size_t j = k, i = 0; i + 1 < n; ++i) {
      if (forward ? j + 1 == n : j == 0) {
        if (!ring) return false;
        j = forward ? 0 : n - 1;
      } else {
        j = forward ? j + 1 : j - 1;
      }
      if (pieces[j].size() >= 2) {
        to = j;
        return true;
      }
    }
    return false;
  };
  std::vector<char> between(n, 0);
  for (size_t k = 0; k < n; ++k) {
    if (kept[k] || pieces[k].size() < 2 || !(lm.linelength(pieces[k]) <= 2 * eq)) continue;
    size_t prev = 0, next = 0;
    if (!neighbour(k, false, prev) || !neighbour(k, true, next) || !kept[prev] || !kept[next]) continue;
    // One piece on both sides across a collapsed one: kept, the ring would close on the gap.
    if (prev == next && !(prev == (k + n - 1) % n && next == (k + 1) % n)) continue;
    between[k] = 1;
  }
  for (size_t k = 0; k < n; ++k) kept[k] = kept[k] || between[k];
  TpolyXyValues runs;
  bool open = false, firstRun = false, first = true;
  size_t last = 0;
  for (size_t k = 0; k < n; ++k) {
    if (pieces[k].size() < 2) continue;
    last = k;
    const bool atStart = std::exchange(first, false);
    if (!kept[k]) {
      open = false;
      continue;
    }
    if (open && runs.back().back() == pieces[k].front()) {
      appendLine(runs.back(), pieces[k]);
    } else {
      if (atStart) firstRun = true;
      runs.push_back(std::move(pieces[k]));
      open = true;
    }
  }
  // The run through the ring's end goes on into the run from its start across the collapsed
  // pieces between them, each within the tolerance of the last: several cuts about the ring's
  // start may leave its ends further apart than that. A ring kept all round (touching the region
  // only there) closes on itself and stays a ring, not a chain to be stitched to another's end.
  auto bridged = [&] {
    xyrec at = runs.back().back();
    for (size_t i = 0; i < n; ++i) {
      const Txyvalues& p = pieces[(last + 1 + i) % n];
      if (p.size() >= 2) break;
      if (p.empty()) continue;
      if (!lm.equal(at, p.front())) return false;
      at = p.front();
    }
    return lm.equal(at, runs.front().front());
  };
  if (ring && open && firstRun && bridged()) {
    runs.back().back() = runs.front().front();
    if (runs.size() >= 2) {
      appendLine(runs.back(), runs.front());
      runs.erase(runs.begin());
    }
  }
  for (Txyvalues& r : runs) out.push_back(std::move(r));
}

void chainEnds(const TpolyXyValues& chains, Txyvalues& points) {
  for (const Txyvalues& chain : chains)
    if (!chain.empty()) {
      points.push_back(chain.front());
      points.push_back(chain.back());
    }
}

void stitchOpen(TlineMan& lm, TpolyXyValues& pieces) {
  TpolyXyValues rings;
  for (Txyvalues& piece : pieces)
    if (piece.size() >= 4 && !(piece.front() == piece.back()) && lm.equal(piece.front(), piece.back()))
      piece.back() = piece.front();
  for (size_t k = pieces.size(); k-- > 0;)
    if (pieces[k].size() >= 4 && pieces[k].front() == pieces[k].back()) {
      rings.insert(rings.begin(), std::move(pieces[k]));
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
    }
  lm.StitchLines(pieces);
  for (Txyvalues& ring : rings) pieces.push_back(std::move(ring));
}

}  // namespace geom
