// Word wrap: letter by letter, or by the clusters of shaped paragraphs.
#include "ui/r_wordWrap.h"

#include <algorithm>
#include <cmath>

#include "core/r_Font.h"
#include "platform/text.h"
#include "platform/fonts.h"
#include "platform/numbers.h"

using namespace platform;

namespace {
constexpr char32_t kBreak = 13;
bool noWidth(char32_t c) { return c == 13 || c == 10; }
bool hebrewLetter(char32_t c) { return (c >= 0x05D0 && c <= 0x05F2) || (c >= 0xFB1D && c <= 0xFB4F); }
// The capital height of the canvas font; from the font's pixel size without a font manager.
double visualHeight(TCanvas& cv) {
  if (fontman) return fontman->VisualFontHeight(cv);
  return std::abs(cv.Font.Height()) * 0.7;
}
}  // namespace

std::string TwordWrapLite::value() const {
  std::u32string s;
  for (const charRec& r : a) {
    if (r.ch == kBreak) s += U"||";
    else s += r.ch;
  }
  return fromUtf32(s);
}

void TwordWrapLite::setValue(const std::string& text) {
  a.clear();
  flines.clear();
  fshaped = false;
  fheight = factualwid = 0;
  issmall = false;
  if (!canvas) {
    for (char32_t c : toUtf32(text)) a.push_back({c, 0, 0, 0});
    return;
  }
  // Tiny fonts measure too coarsely: the layout is made ten times larger and scaled back.
  const int keepHeight = canvas->Font.Height();
  if (std::abs(keepHeight) < 6) {
    issmall = true;
    canvas->Font.setHeight((keepHeight == 0 ? 1 : keepHeight) * 10);
    fwidth *= 10;
  }
  for (char32_t c : toUtf32(text)) {
    if (c == U'|' && !a.empty() && a.back().ch == U'|') {
      a.back() = {kBreak, 0, 0, 0};
      continue;
    }
    a.push_back({c, 0, 0, 0});
  }
  std::vector<bool> cutBefore, rightToLeft;
  measure(cutBefore, rightToLeft);
  layout(cutBefore, rightToLeft);
  if (issmall) {
    fwidth /= 10;
    canvas->Font.setHeight(keepHeight);
    fheight /= 10;
    factualwid /= 10;
    for (charRec& r : a) {
      r.x /= 10;
      r.y /= 10;
      r.w /= 10;
    }
    for (Line& l : flines) {
      l.x /= 10;
      l.y /= 10;
      l.width /= 10;
    }
  }
}

void TwordWrapLite::measure(std::vector<bool>& cutBefore, std::vector<bool>& rightToLeft) {
  const size_t n = a.size();
  cutBefore.assign(n, true);
  rightToLeft.assign(n, false);
  std::u32string all;
  all.reserve(n);
  for (const charRec& r : a) all += r.ch;
  fshaped = needsShaping(all);
  if (!fshaped) {
    for (charRec& r : a) r.w = noWidth(r.ch) ? 0 : canvas->TextWidth(fromCodePoint(r.ch));
    return;
  }
  // Each paragraph shaped whole (its line feeds left out): a character's width is its share of
  // its cluster there, and the paragraph's direction is its lines'.
  for (size_t p = 0; p < n;) {
    size_t end = p;
    while (end < n && a[end].ch != kBreak) ++end;
    std::vector<size_t> at;
    std::u32string para;
    for (size_t k = p; k < end; ++k)
      if (a[k].ch != 10) {
        at.push_back(k);
        para += a[k].ch;
      }
    if (!at.empty()) {
      const TTextLine line = canvas->TextLine(fromUtf32(para));
      for (size_t j = 0; j < at.size(); ++j) {
        a[at[j]].w = line.chars[j].right - line.chars[j].left;
        cutBefore[at[j]] = canCutBefore(line, j);
        rightToLeft[at[j]] = line.rightToLeft;
      }
    }
    p = end + 1;
  }
}

void TwordWrapLite::layout(std::vector<bool> const& cutBefore, std::vector<bool> const& rightToLeft) {
  fheight = factualwid = 0;
  flines.clear();
  if (!canvas || fwidth <= 20) return;
  const int L = Round32(visualHeight(*canvas) * fspace * 1.4);
  // What is placed at once: a character, or in shaped text the characters up to the next place a
  // line may break (a letter with its marks, a ligature).
  struct Unit {
    size_t first = 0, end = 0;
    int w = 0;
  };
  std::vector<Unit> u;
  u.reserve(a.size());
  for (size_t k = 0; k < a.size(); ++k) {
    if (u.empty() || cutBefore[k] || noWidth(a[k].ch) || noWidth(a[k - 1].ch)) u.push_back({k, k, 0});
    u.back().end = k + 1;
    u.back().w += a[k].w;
  }
  auto ch = [&](int i) { return a[u[static_cast<size_t>(i)].first].ch; };
  std::vector<bool> noRoom(a.size(), false);
  const int n = static_cast<int>(u.size());
  // `resume`: the unit the next line starts from when this one must wrap (after a hyphen, at a
  // blank); -1 while the line has no such place.
  int x = 0, y = 0, resume = -1, placed = 0, start = 0;
  // The line from `start` to `end` (exclusive), ending at endX.
  auto closeLine = [&](int end, int endX) {
    const size_t last = end < n ? u[static_cast<size_t>(end)].first : a.size();
    const size_t first = u[static_cast<size_t>(start)].first;
    flines.push_back({first, last, {}, a[first].x, y, endX - a[first].x});
  };
  int i = 0;
  while (i < n) {
    const Unit& r = u[static_cast<size_t>(i)];
    for (size_t k = r.first; k < r.end; ++k) {
      a[k].x = x;
      a[k].y = y;
    }
    ++placed;
    const bool para = ch(i) == kBreak;  // held "||" and a carriage return alike
    if (para || x + r.w >= fwidth) {
      // Close the line; a wrap after a hyphen or before a blank takes the scan back there.
      int next = i + 1;
      if (!para && resume > start) next = resume;
      closeLine(next, next <= i ? a[u[static_cast<size_t>(next)].first].x : x + r.w);
      resume = -1;
      factualwid = std::max(factualwid, x);
      x = para ? Indent : hangingIndent;
      y += L + (para ? paraSpace : 0);
      placed = 0;
      i = start = next;
      continue;
    }
    if (!(ch(i) == U' ' && x == 0)) x += r.w;
    else noRoom[r.first] = true;
    // Not after a Hebrew letter's hyphen: there it binds a prefix to its word ("מ-Tel Aviv").
    const bool hyphen = ch(i) == U'-' && !(i > 0 && hebrewLetter(ch(i - 1)));
    if (hyphen || (i + 1 < n && ch(i + 1) == U' ')) resume = i + 1;
    ++i;
  }
  if (placed > 0) {
    closeLine(n, x);
    factualwid = std::max(factualwid, x);
    x = hangingIndent;
    y += L;
  }
  factualwid = std::max(factualwid, x);
  fheight = L / 3 + y;
  if (!fshaped) return;

  // Each line shaped as it is drawn, in its paragraph's direction (a mark of that direction first
  // where its own first letter would say otherwise); a letter at a line's end takes the form it
  // has there, so the widest line is measured again.
  factualwid = 0;
  for (Line& l : flines) {
    std::vector<size_t> drawn;
    std::u32string text;
    for (size_t k = l.first; k < l.end; ++k)
      if (!noWidth(a[k].ch) && !noRoom[k]) {
        drawn.push_back(k);
        text += a[k].ch;
      }
    if (drawn.empty()) continue;
    const bool rtl = rightToLeft[drawn[0]];
    l.text = fromUtf32(text);
    TTextLine line = canvas->TextLine(l.text);
    size_t mark = 0;
    if (line.rightToLeft != rtl) {
      l.text = fromCodePoint(rtl ? 0x200F : 0x200E) + l.text;
      line = canvas->TextLine(l.text);
      mark = 1;
    }
    factualwid = std::max(factualwid, l.x + line.width);
    l.width = line.width;
    if (rtl) l.x = fwidth - l.x - line.width;
    // What is not drawn takes no room, at the line's start.
    for (size_t k = l.first; k < l.end; ++k) a[k] = {a[k].ch, rtl ? l.x + l.width : l.x, a[k].y, 0};
    for (size_t j = 0; j < drawn.size(); ++j) {
      const TCharPlace& p = line.chars[j + mark];
      a[drawn[j]].x = l.x + p.left;
      a[drawn[j]].w = p.right - p.left;
    }
  }
}

std::vector<TwordWrapLite::LineSpan> TwordWrapLite::lines() const {
  std::vector<LineSpan> out;
  for (const Line& l : flines) out.push_back({l.first, l.end - l.first, l.x, l.y, l.width});
  return out;
}

void TwordWrapLite::draw(int x, int y) {
  if (!canvas || !canvas->Handle()) return;
  TDeviceContext& dc = *canvas->Handle();
  dc.setTextCharacterExtra(0);
  dc.setTextAlign(TA_LEFT | TA_TOP);
  dc.setBkMode(BkMode::Transparent);
  canvas->Font.Color = static_cast<TColor>(fontColour);
  const bool dots = std::abs(canvas->Font.Height()) <= 3;
  if (fshaped && !dots) {
    // Whole lines: a shaped line cut into characters would lose its joins and its order.
    for (const Line& l : flines)
      if (!l.text.empty()) canvas->TextOut(x + l.x, y + l.y, l.text);
    return;
  }
  for (const charRec& r : a) {
    if (noWidth(r.ch)) continue;
    if (dots) canvas->SetPixels(x + r.x, y + r.y, static_cast<TColor>(fontColour));
    else canvas->TextOut(x + r.x, y + r.y, fromCodePoint(r.ch));
  }
}
