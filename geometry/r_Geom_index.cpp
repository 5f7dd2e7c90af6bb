// TsegmentTree: building the box levels in one pass over the line, and the box of a stretch of
// points from whole nodes and the segments at its ends. TrayIndex: the columns of segments by x,
// or segments ordered by the middle of their x-extents with the levels of spans above them.
#include "geometry/r_Geom_index.h"

#include <array>
#include <cstring>
#include <limits>

#include "geometry/r_Geom_internal.h"

namespace geom {

void sortValues(Tdlist& values) {
  constexpr size_t kRadixFrom = 1024;
  if (values.size() < kRadixFrom) {
    std::sort(values.begin(), values.end());
    return;
  }
  // Bits that order as the values do: negatives reversed, positives above them.
  std::vector<uint64_t> keys(values.size()), spare(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    keys[i] = bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
  }
  constexpr int kDigit = 11;
  constexpr uint64_t kMask = (uint64_t{1} << kDigit) - 1;
  std::array<size_t, kMask + 2> start{};
  for (int shift = 0; shift < 64; shift += kDigit) {
    start.fill(0);
    for (uint64_t k : keys) ++start[((k >> shift) & kMask) + 1];
    for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (uint64_t k : keys) spare[start[(k >> shift) & kMask]++] = k;
    keys.swap(spare);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const uint64_t bits = keys[i] >> 63 ? keys[i] & ~(uint64_t{1} << 63) : ~keys[i];
    std::memcpy(&values[i], &bits, sizeof bits);
  }
}

void TsegmentTree::build(const Txyvalues& line) {
  xy = &line;
  n = line.size() < 2 ? 0 : static_cast<int32_t>(line.size() - 1);
  boxes.clear();
  levelStart.clear();
  span.clear();
  largest = 0;
  if (n == 0) return;
  const int32_t leaves = (n + kLeaf - 1) / kLeaf;
  boxes.reserve(static_cast<size_t>(leaves) + static_cast<size_t>(leaves) / (kFan - 1) + 8);
  levelStart.push_back(0);
  span.push_back(kLeaf);
  // A leaf's box is the box of its segments' points; a NaN among them makes it everywhere.
  for (int32_t first = 0; first < n; first += kLeaf) {
    const int32_t last = std::min(first + kLeaf, n);
    Extent e{line[first].x, line[first].y, line[first].x, line[first].y};
    bool nan = false;
    for (int32_t k = first; k <= last; ++k) {
      const double x = line[k].x, y = line[k].y;
      nan |= std::isnan(x) || std::isnan(y);
      e.x1 = x < e.x1 ? x : e.x1;
      e.x2 = x > e.x2 ? x : e.x2;
      e.y1 = y < e.y1 ? y : e.y1;
      e.y2 = y > e.y2 ? y : e.y2;
    }
    if (nan) {
      e = everywhere();
      for (int32_t k = first; k <= last; ++k) {
        if (std::isfinite(line[k].x)) largest = std::max(largest, std::abs(line[k].x));
        if (std::isfinite(line[k].y)) largest = std::max(largest, std::abs(line[k].y));
      }
    } else {
      const double big = std::max(std::max(-e.x1, e.x2), std::max(-e.y1, e.y2));
      if (std::isfinite(big)) {
        largest = std::max(largest, big);
      } else {
        for (int32_t k = first; k <= last; ++k) {
          if (std::isfinite(line[k].x)) largest = std::max(largest, std::abs(line[k].x));
          if (std::isfinite(line[k].y)) largest = std::max(largest, std::abs(line[k].y));
        }
      }
    }
    boxes.push_back(e);
  }
  // Levels until one node holds the whole line.
  for (int32_t below = 0; count() - levelStart[below] > 1; ++below) {
    const int32_t from = levelStart[below], to = count();
    levelStart.push_back(to);
    span.push_back(span.back() * kFan);
    for (int32_t k = from; k < to; k += kFan) {
      Extent e = boxes[k];
      for (int32_t c = k + 1; c < std::min(k + kFan, to); ++c) widen(e, boxes[c]);
      boxes.push_back(e);
    }
  }
}

Extent TsegmentTree::pointsBox(int32_t first, int32_t last) const {
  const xyrec& p = (*xy)[first];
  if (first >= last) return segmentExtent(p, p);
  Extent e = segment(first);
  // Whole leaves between the ends come from the tree; the rest segment by segment.
  int32_t s = first + 1;
  while (s < last) {
    if (s % kLeaf == 0 && s + kLeaf <= last) {
      int32_t level = 0;
      while (level + 1 <= top() && s % span[level + 1] == 0 && s + span[level + 1] <= last) ++level;
      widen(e, box(level, static_cast<int32_t>(s / span[level])));
      s += static_cast<int32_t>(span[level]);
    } else {
      widen(e, segment(s));
      ++s;
    }
  }
  return e;
}

void TrayIndex::build(const Txyvalues& line, double margin) {
  xy = &line;
  always.clear();
  columnStart.clear();
  columns.clear();
  items.clear();
  spans.clear();
  levelStart.clear();
  // Two points, or one, enclose nothing: no segment is indexed, so no ray counts a crossing (as
  // TlineMan::inLoop answers such a ring).
  if (line.size() < 3) return;
  if (buildColumns(margin)) return;
  always.clear();
  const int32_t n = static_cast<int32_t>(line.size() - 1);
  std::vector<Item> made;
  made.reserve(static_cast<size_t>(n));
  for (int32_t s = 0; s < n; ++s) {
    const xyrec &p = line[s], &q = line[s + 1];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) {
      always.push_back(s);
      continue;
    }
    made.push_back({std::min(p.x, q.x), std::max(p.x, q.x), s});
  }
  if (!made.empty()) buildTree(made);
}

bool TrayIndex::buildColumns(double margin) {
  constexpr size_t kMostEntries = 4;  // a segment, on the whole
  constexpr int32_t kLongest = 128;  // segments in one column
  constexpr size_t kSegmentsPerColumn = 2;
  const Txyvalues& line = *xy;
  // A ring of fewer than three points bounds nothing for a ray to count: the tree, empty or
  // nearly, takes it.
  if (line.size() < 3) return false;
  const size_t n = line.size() - 1;
  // The x-range of the finite segments; the others are in every answer.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (size_t s = 0; s < n; ++s) {
    const xyrec &p = line[s], &q = line[s + 1];
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) {
      always.push_back(static_cast<int32_t>(s));
      continue;
    }
    lo = std::min(lo, p.x);
    hi = std::max(hi, p.x);
  }
  if (!always.empty()) return false;  // rare: the tree takes them
  lo = std::min(lo, line[n].x);
  hi = std::max(hi, line[n].x);
  // Every x within the margin of a segment falls in one of its columns.
  const double reach = margin + roundingSlack(lo, hi);
  const double width = hi - lo;
  if (!(width > 0) || !std::isfinite(width) || !std::isfinite(reach)) return false;
  const size_t m = std::max<size_t>(1, n / kSegmentsPerColumn);
  const double per = static_cast<double>(m) / width;
  auto column = [&](double x) {
    const double at = (x - lo) * per;
    return at <= 0 ? int32_t{0} : static_cast<int32_t>(std::min(at, static_cast<double>(m - 1)));
  };
  auto spread = [&](size_t s, int32_t& c0, int32_t& c1) {
    const double a = line[s].x, b = line[s + 1].x;
    c0 = column(std::min(a, b) - reach);
    c1 = column(std::max(a, b) + reach);
  };
  // How many segments each column holds, as differences, then summed into where each column
  // ends; the segments are put in from the ends down, which leaves where each begins. (Fresh
  // memory costs more than the arithmetic, so the columns are worked out twice.)
  columnStart.assign(m + 1, 0);
  size_t entries = 0;
  for (size_t s = 0; s < n; ++s) {
    int32_t c0 = 0, c1 = 0;
    spread(s, c0, c1);
    entries += static_cast<size_t>(c1 - c0 + 1);
    ++columnStart[static_cast<size_t>(c0)];
    --columnStart[static_cast<size_t>(c1) + 1];
  }
  if (entries > kMostEntries * n) {
    columnStart.clear();
    return false;
  }
  int32_t size = 0, end = 0;
  for (size_t c = 0; c < m; ++c) {
    size += columnStart[c];
    if (size > kLongest) {
      columnStart.clear();
      return false;
    }
    end += size;
    columnStart[c] = end;
  }
  columnStart[m] = end;
  columns.resize(entries);
  for (size_t s = 0; s < n; ++s) {
    int32_t c0 = 0, c1 = 0;
    spread(s, c0, c1);
    for (int32_t c = c0; c <= c1; ++c) columns[static_cast<size_t>(--columnStart[static_cast<size_t>(c)])] = static_cast<int32_t>(s);
  }
  first = lo;
  last = hi;
  perColumn = per;
  columnReach = reach;
  return true;
}

void TrayIndex::buildTree(std::vector<Item>& made) {
  const size_t n = made.size();
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<double> middle(n);
  double low = inf, high = -inf;
  for (size_t i = 0; i < n; ++i) {
    middle[i] = made[i].lo / 2 + made[i].hi / 2;
    low = std::min(low, middle[i]);
    high = std::max(high, middle[i]);
  }
  // One bucket a segment across the middles' range; a crowded bucket (middles bunched) is sorted.
  const double scale = high > low ? static_cast<double>(n - 1) / (high - low) : 0;
  auto bucketOf = [&](double m) { return std::min(static_cast<size_t>((m - low) * scale), n - 1); };
  std::vector<int32_t> start(n + 1, 0);
  for (size_t i = 0; i < n; ++i) ++start[bucketOf(middle[i]) + 1];
  for (size_t b = 1; b <= n; ++b) start[b] += start[b - 1];
  items.resize(n);
  std::vector<double> sortedMiddle(n);
  std::vector<int32_t> at(start.begin(), start.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(at[bucketOf(middle[i])]++);
    items[k] = made[i];
    sortedMiddle[k] = middle[i];
  }
  constexpr int32_t kCrowded = 32;
  for (size_t b = 0; b < n; ++b)
    if (start[b + 1] - start[b] > kCrowded) {
      std::vector<size_t> order(static_cast<size_t>(start[b + 1] - start[b]));
      for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<size_t>(start[b]) + k;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t c) { return sortedMiddle[a] < sortedMiddle[c]; });
      std::vector<Item> run;
      for (size_t k : order) run.push_back(items[k]);
      std::copy(run.begin(), run.end(), items.begin() + start[b]);
    }
  // Leaves, then levels until one node holds them all.
  levelStart.push_back(0);
  for (size_t from = 0; from < n; from += kLeaf) {
    Span span{inf, -inf};
    for (size_t i = from; i < std::min(from + kLeaf, n); ++i) {
      span.lo = std::min(span.lo, items[i].lo);
      span.hi = std::max(span.hi, items[i].hi);
    }
    spans.push_back(span);
  }
  for (size_t below = 0; spans.size() - static_cast<size_t>(levelStart[below]) > 1; ++below) {
    const size_t from = static_cast<size_t>(levelStart[below]), to = spans.size();
    levelStart.push_back(static_cast<int32_t>(to));
    for (size_t k = from; k < to; k += kFan) {
      Span span = spans[k];
      for (size_t c = k + 1; c < std::min(k + kFan, to); ++c) {
        span.lo = std::min(span.lo, spans[c].lo);
        span.hi = std::max(span.hi, spans[c].hi);
      }
      spans.push_back(span);
    }
  }
}

void TboxIndex::build(const std::vector<Extent>& given) {
  order.clear();
  boxes.clear();
  levels.clear();
  for (size_t i = 0; i < given.size(); ++i) {
    const Extent& b = given[i];
    if (!std::isnan(b.x1) && !std::isnan(b.y1) && !std::isnan(b.x2) && !std::isnan(b.y2))
      order.push_back(static_cast<int32_t>(i));
  }
  if (order.empty()) return;
  // The middle of a box, 0 where it is not a number (a box reaching both infinities).
  auto middle = [](double lo, double hi) {
    const double m = lo / 2 + hi / 2;
    return std::isnan(m) ? 0.0 : m;
  };
  // Measured once, not at every comparison of the sorts.
  std::vector<double> mx(given.size()), my(given.size());
  for (const int32_t i : order) {
    mx[i] = middle(given[i].x1, given[i].x2);
    my[i] = middle(given[i].y1, given[i].y2);
  }
  auto byX = [&](int32_t a, int32_t b) { return mx[a] < mx[b]; };
  auto byY = [&](int32_t a, int32_t b) { return my[a] < my[b]; };
  // Each node's boxes lie side by side in order: the boxes under a node are cut into slices across
  // x of about sqrt(children) children each, each slice ordered in y and cut into the children.
  // Slices hold whole children, so every node but the last of its level is full and a node's
  // children are the kFan that follow one another a level down.
  const size_t n = order.size();
  size_t top = kFan;  // boxes under one child of the root
  while (top * kFan < n) top *= kFan;
  auto pack = [&](auto& self, size_t first, size_t last, size_t under) -> void {
    if (under < kFan || last - first <= kFan) return;
    const auto begin = order.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = order.begin() + static_cast<std::ptrdiff_t>(last);
    const size_t children = (last - first + under - 1) / under;
    const auto slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(children))));
    const size_t perSlice = ((children + slices - 1) / slices) * under;
    std::sort(begin, end, byX);
    for (size_t s = first; s < last; s += perSlice)
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(s),
                order.begin() + static_cast<std::ptrdiff_t>(std::min(last, s + perSlice)), byY);
    for (size_t c = first; c < last; c += under) self(self, c, std::min(last, c + under), under / kFan);
  };
  pack(pack, 0, n, top);
  for (int32_t i : order) boxes.push_back(given[i]);
  // Each level's nodes over kFan of the level below, up to one root.
  auto group = [](const std::vector<Extent>& below) {
    std::vector<Extent> up;
    for (size_t first = 0; first < below.size(); first += kFan) {
      Extent e = below[first];
      for (size_t i = first + 1; i < std::min(below.size(), first + kFan); ++i) widen(e, below[i]);
      up.push_back(e);
    }
    return up;
  };
  levels.push_back(group(boxes));
  while (levels.back().size() > 1) levels.push_back(group(levels.back()));
}

}  // namespace geom
