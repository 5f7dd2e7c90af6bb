// A text field's line as drawn. Positions are code points; x in pixels from the line's left end.
#include "ui/r_fieldLine.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/text.h"

using namespace platform;

// Two layouts. Shaped text is laid out whole by the canvas, and each position's x is taken from
// its character's leading edge. Plain text sums per-character widths from the font's cache:
// fx[i+1] = fx[i] + width. Example: "ab" with widths 7 and 8 gives fx {0, 7, 15} and fwidth 15.
void TfieldLine::measure(TCanvas& cv, std::u32string_view text, Widths& widths) {
  const size_t n = text.size();
  fshaped = needsShaping(text);
  // fx holds one more entry than there are characters: the caret after the last character.
  fx.assign(n + 1, 0);
  if (fshaped) {
    const TTextLine line = cv.TextLine(fromUtf32(text));
    fplaces = line.chars;
    frtl = line.rightToLeft;
    fwidth = line.width;
    // A right-to-left character's leading edge is its right edge.
    for (size_t i = 0; i < n; ++i) fx[i] = fplaces[i].rightToLeft ? fplaces[i].right : fplaces[i].left;
    // The end-of-text caret stands at the last character's trailing edge.
    if (n > 0) fx[n] = fplaces[n - 1].rightToLeft ? fplaces[n - 1].left : fplaces[n - 1].right;
    return;
  }
  fplaces.clear();
  frtl = false;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    auto it = widths.find(c);
    // A character not seen before is measured once and cached in the map shared by the font's
    // lines.
    if (it == widths.end()) it = widths.emplace(c, cv.TextWidth(fromCodePoint(c))).first;
    fx[i + 1] = fx[i] + it->second;
  }
  fwidth = fx[n];
}

// Positions outside [0, size] clamp to the nearer end.
int TfieldLine::x(int pos) const { return fx[static_cast<size_t>(std::clamp(pos, 0, size()))]; }

bool TfieldLine::isStop(int pos) const {
  // Plain text takes a caret at every position. Shaped text takes one at both ends and, inside,
  // only where a grapheme starts.
  if (!fshaped || pos <= 0 || pos >= size()) return true;
  return fplaces[static_cast<size_t>(pos)].startsGrapheme;
}

int TfieldLine::positionAt(int want) const {
  if (fshaped) {
    int best = 0;
    // Shaped positions are not ordered by x, so every stop is scanned for the one nearest want. On
    // a tie, the earlier position is kept.
    for (int i = 1; i <= size(); ++i)
      if (isStop(i) && std::abs(x(i) - want) < std::abs(x(best) - want)) best = i;
    return best;
  }
  // Plain fx ascends, so a binary search finds the first x at or past want, and the nearer of it
  // and the one before wins. Example: fx {0, 7, 15} with want 10 finds index 2; 10 − 7 = 3 < 15 −
  // 10 = 5, so the result is 1.
  auto it = std::lower_bound(fx.begin(), fx.end(), want);
  if (it == fx.end()) return size();
  int i = static_cast<int>(it - fx.begin());
  if (i > 0 && want - fx[static_cast<size_t>(i - 1)] < fx[static_cast<size_t>(i)] - want) --i;
  return i;
}

int TfieldLine::step(int from, int dir) const {
  const int n = size();
  // Plain text steps one code point in the text's order, clamped to the line.
  if (!fshaped) return std::clamp(from + dir, 0, n);
  // The nearest caret place beyond this one on that side; of two at one place, the nearer in the
  // text.
  const int at = x(from);
  int best = -1;
  for (int i = 0; i <= n; ++i) {
    const int xi = x(i);
    // Skips non-stops and any place not strictly beyond the current x on the wanted side.
    if (!isStop(i) || (xi - at) * dir <= 0) continue;
    if (best < 0) {
      best = i;
      continue;
    }
    const int xb = x(best);
    // Keeps the candidate nearest on the screen; at equal x, the one nearer `from` in the text.
    if ((xi - xb) * dir < 0 || (xi == xb && std::abs(i - from) < std::abs(best - from))) best = i;
  }
  return best < 0 ? from : best;
}

int TfieldLine::next(int from, int dir) const {
  // Steps past positions inside a grapheme in the direction given.
  int i = std::clamp(from + dir, 0, size());
  while (!isStop(i)) i += dir;
  return i;
}

namespace {
bool deletedWhole(char32_t c) {
  return c <= 0x024F || (c >= 0x1E00 && c <= 0x1EFF) ||                     // Latin
         (c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF) ||    // Greek
         (c >= 0x0400 && c <= 0x052F) ||                                     // Cyrillic
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0xAC00 && c <= 0xD7A3) ||    // kana, Hangul
         (c >= 0x2300 && c <= 0x27BF) || (c >= 0x1F000 && c <= 0x1FAFF);    // symbols, emoji
}
}  // namespace

int TfieldLine::backspaceFrom(std::u32string_view text, int caret) const {
  if (caret <= 0) return 0;
  // start is the grapheme's first position. The whole grapheme goes only when it spans more than
  // one code point and begins with a character of the listed ranges. Example: "e" plus a combining
  // accent, caret 2: start 0 < 1 and 'e' is in the Latin range, so the result is 0.
  const int start = next(caret, -1);
  if (start < caret - 1 && start >= 0 && static_cast<size_t>(start) < text.size() &&
      deletedWhole(text[static_cast<size_t>(start)]))
    return start;
  return caret - 1;
}

int TfieldLine::selectionEnd(int a, int b, int dir) const {
  if (!fshaped) return dir < 0 ? std::min(a, b) : std::max(a, b);
  // Shaped text compares screen x, with ties broken by text order. The result is a when the side
  // wanted matches a's place, else b.
  const bool aFirst = x(a) < x(b) || (x(a) == x(b) && a <= b);
  return (dir < 0) == aFirst ? a : b;
}

namespace {
bool isDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9); }
bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}
bool isPunctuation(char32_t c) {
  // In ASCII, every printable character that is not a letter, a digit or the underscore counts as
  // punctuation; the underscore joins words.
  if (c < 0x80) return (c > 0x20 && c < U'0') || (c > U'9' && c < U'A') || (c > U'Z' && c < U'a' && c != U'_') || (c > U'z' && c < 0x7F);
  return (c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7 ||
         (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || c == 0x060C || c == 0x061B || c == 0x061F ||
         c == 0x066A || c == 0x066D || c == 0x06D4 || c == 0x05BE || c == 0x05C0 || c == 0x05C3 || c == 0x05C6 ||
         (c >= 0x3001 && c <= 0x3011) || (c >= 0xFF01 && c <= 0xFF0F);
}
// 0: blanks, 1: punctuation, 2: a word's letters, digits and marks; a separator between digits
// belongs to its number.
int wordClass(std::u32string_view t, size_t i) {
  const char32_t c = t[i];
  if (isBlank(c)) return 0;
  const bool separator = c == U'.' || c == U',' || c == 0x066B || c == 0x066C;
  // Example: in "3.14" the '.' has a digit on each side, so it is class 2 and a double click takes
  // the whole number.
  if (separator && i > 0 && i + 1 < t.size() && isDigit(t[i - 1]) && isDigit(t[i + 1])) return 2;
  return isPunctuation(c) ? 1 : 2;
}
}  // namespace

std::pair<int, int> TfieldLine::wordAt(std::u32string_view text, int want) const {
  // Positions are bounded by both the text and the layout.
  const int n = std::min(size(), static_cast<int>(text.size()));
  if (n <= 0) return {0, 0};
  // The character drawn under x; past the ends, the one nearest.
  int at = -1;
  if (fshaped) {
    for (int i = 0; i < n && at < 0; ++i) {
      platform::TCharPlace const& p = fplaces[static_cast<size_t>(i)];
      if (p.left <= want && want < p.right) at = i;
    }
    if (at < 0) at = std::min(positionAt(want), n - 1);
  } else {
    // The last position whose x is not past want is the character under want. Example: fx {0, 7,
    // 15} with want 10: upper_bound finds index 2, minus 1 gives character 1.
    at = static_cast<int>(std::upper_bound(fx.begin(), fx.begin() + n, want) - fx.begin()) - 1;
  }
  at = std::clamp(at, 0, n - 1);
  const int cls = wordClass(text, static_cast<size_t>(at));
  // Grows both ways over neighbours of the same class, then widens each end to a caret stop.
  int a = at, b = at + 1;
  while (a > 0 && wordClass(text, static_cast<size_t>(a - 1)) == cls) --a;
  while (b < n && wordClass(text, static_cast<size_t>(b)) == cls) ++b;
  while (!isStop(a)) --a;
  while (!isStop(b)) ++b;
  return {a, b};
}

void TfieldLine::paint(TCanvas& cv, std::u32string_view text, View const& v, Selection const* sel) const {
  if (fshaped) {
    paintShaped(cv, text, v, sel);
    return;
  }
  // Only the characters in view are drawn: a line may be very long.
  const int n = size();
  // first is the character holding the view's left edge. last is the first position whose x
  // reaches `room` pixels past it. Example: fx {0, 7, 15, 22}, scrolled 10, room 8: first is 1;
  // last passes 1 (−3) and 2 (5) and stops at 3 (12); characters 1 and 2 are drawn from x0 − 3.
  const int first = std::max(0, static_cast<int>(std::upper_bound(fx.begin(), fx.end(), v.scrolled) - fx.begin()) - 1);
  int last = first;
  while (last < n && fx[static_cast<size_t>(last)] - v.scrolled < v.room) ++last;
  auto part = [&](int a, int b) { return fromUtf32(text.substr(static_cast<size_t>(a), static_cast<size_t>(b - a))); };
  cv.TextOut(v.x0 + fx[static_cast<size_t>(first)] - v.scrolled, v.y, part(first, last));
  if (!sel) return;
  const int s0 = std::max(sel->from, first), s1 = std::min(sel->to, last);
  // Draws the selection when it covers characters in view, or when it selects the line break and
  // reaches the line's end.
  if (s1 > s0 || (sel->tail > 0 && s1 == n)) {
    const int x0 = v.x0 + fx[static_cast<size_t>(s0)] - v.scrolled, x1 = v.x0 + fx[static_cast<size_t>(s1)] - v.scrolled;
    cv.Brush.Color = sel->fill;
    cv.FillRect(Rect(x0, v.y, x1 + sel->tail, v.y + v.height));
    cv.Font.Color = clWhite;
    cv.TextOut(x0, v.y, part(s0, s1));
  }
}

// The selected characters may stand apart on the line: each stretch is highlighted and the whole
// line drawn over it in white through a clip of its own.
void TfieldLine::paintShaped(TCanvas& cv, std::u32string_view text, View const& v, Selection const* sel) const {
  const std::string all = fromUtf32(text);
  const int x0 = v.x0 - v.scrolled;
  cv.TextOut(x0, v.y, all);
  if (!sel) return;
  std::vector<std::pair<int, int>> spans;
  // One span per selected character at its screen place; in reordered text these spans may stand
  // apart.
  for (int i = std::max(sel->from, 0); i < std::min(sel->to, size()); ++i)
    spans.emplace_back(fplaces[static_cast<size_t>(i)].left, fplaces[static_cast<size_t>(i)].right);
  // A selected line break stands after the line's logical end.
  if (sel->tail > 0) spans.push_back(frtl ? std::pair{-sel->tail, 0} : std::pair{fwidth, fwidth + sel->tail});
  // Spans are sorted by left edge and merged when they touch or overlap, so each region is filled
  // and clipped once.
  std::sort(spans.begin(), spans.end());
  std::vector<std::pair<int, int>> merged;
  for (auto const& sp : spans) {
    if (!merged.empty() && sp.first <= merged.back().second) merged.back().second = std::max(merged.back().second, sp.second);
    else merged.push_back(sp);
  }
  for (auto const& [l, r] : merged) {
    const TRect box = Rect(x0 + l, v.y, x0 + r, v.y + v.height);
    cv.Brush.Color = sel->fill;
    cv.FillRect(box);
    // The clip is confined to this box between saveDC and restoreDC. The whole line is redrawn in
    // white, so only the selected part turns white.
    const int saved = cv.Handle()->saveDC();
    cv.Handle()->intersectClipRect(box.Left, box.Top, box.Right, box.Bottom);
    cv.Font.Color = clWhite;
    cv.TextOut(x0, v.y, all);
    cv.Handle()->restoreDC(saved);
  }
}
