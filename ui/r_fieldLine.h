// r_fieldLine: one line of the control set's text fields as it stands on the screen (the one-line
// field's text, each line of the memo): the x of every caret position, the caret's moves and hit
// tests in the order the characters are drawn, and the line drawn with its selection highlighted.
// Text of the scripts drawn character by character is measured from a cache of character widths
// and drawn only where in view; text that is shaped or reordered is laid out and drawn whole (a
// part of it would join and order differently), and a caret stands only where a grapheme begins.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/canvas.h"

// Tells a double click from two clicks: a second press soon after the first, where it was. The
// fields' windows are made before they could ask the desktop for double clicks.
class TdoubleClick {
 public:
  // Whether this press completes a double click (a third press starts afresh).
  bool press(uint32_t now, int x, int y, bool desktopSaysDouble) {
    const bool twice = desktopSaysDouble || (fpressed && now - fat <= kMs && std::abs(x - fx) <= kPx && std::abs(y - fy) <= kPx);
    fpressed = !twice;
    fat = now;
    fx = x;
    fy = y;
    return twice;
  }

 private:
  static constexpr uint32_t kMs = 500;
  static constexpr int kPx = 4;
  bool fpressed = false;
  uint32_t fat = 0;
  int fx = 0, fy = 0;
};

class TfieldLine {
 public:
  using Widths = std::unordered_map<char32_t, int>;  // character widths in one font

  // Lays the text out in the canvas's font; `widths` is that font's cache, shared by its lines.
  void measure(platform::TCanvas&, std::u32string_view, Widths&);
  [[nodiscard]] bool shaped() const { return fshaped; }
  // The paragraph runs right to left (its logical end is on the left).
  [[nodiscard]] bool rightToLeft() const { return frtl; }
  [[nodiscard]] int width() const { return fwidth; }
  [[nodiscard]] int size() const { return static_cast<int>(fx.size()) - 1; }

  // The caret's x at a position: the leading edge of the character after it (the right edge of a
  // right-to-left one), the end of the text after the last.
  [[nodiscard]] int x(int pos) const;
  // Whether a caret may stand at a position: not between a letter and its marks.
  [[nodiscard]] bool isStop(int pos) const;
  // The caret position nearest x.
  [[nodiscard]] int positionAt(int x) const;
  // One caret place left (−1) or right (+1) on the screen; `from` itself at that end of the line.
  [[nodiscard]] int step(int from, int dir) const;
  // The next caret place after (+1) or before (−1) a position in the text.
  [[nodiscard]] int next(int from, int dir) const;
  // Where Backspace at the caret deletes back to: the whole character before it (a letter with
  // its accents, a flag, an emoji sequence) in the alphabets typed letter by letter, one code point
  // in the scripts whose typists take back a mark or sign at a time.
  [[nodiscard]] int backspaceFrom(std::u32string_view, int caret) const;
  // Of a selection between positions a and b, the end on the screen's left (−1) or right (+1).
  [[nodiscard]] int selectionEnd(int a, int b, int dir) const;
  // What a double click at x selects, as positions [first, last): the word under it (a number
  // with its separators), else the blanks or the punctuation there; whole clusters.
  [[nodiscard]] std::pair<int, int> wordAt(std::u32string_view, int x) const;

  // Where the line is drawn: x0 is the field's x of the view's left edge, which stands at
  // `scrolled` pixels into the line; `room` pixels of the line are in view.
  struct View {
    int x0 = 0, scrolled = 0, room = 0;
    int y = 0, height = 0;
  };
  // A selection within the line: the characters [from, to) and, for a selected line break, `tail`
  // pixels more beyond the line's end; drawn white on `fill`.
  struct Selection {
    int from = 0, to = 0, tail = 0;
    platform::TColor fill = 0;
  };
  // Draws the text in the canvas's font and colour; with a selection, the selection over it.
  void paint(platform::TCanvas&, std::u32string_view, View const&, Selection const* = nullptr) const;

 private:
  void paintShaped(platform::TCanvas&, std::u32string_view, View const&, Selection const*) const;

  std::vector<int> fx{0};  // the caret's x at each position
  int fwidth = 0;
  bool fshaped = false, frtl = false;
  // Text drawn shaped or reordered: the characters' places; caret positions no longer grow
  // left to right, and not every position takes a caret.
  std::vector<platform::TCharPlace> fplaces;
};
