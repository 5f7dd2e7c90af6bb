// r_wordWrap: TwordWrapLite lays a text out into a width on a canvas, with line spacing, paragraph
// space, an indent after paragraph breaks and a hanging indent after wraps, and keeps every placed
// character, so that height and widest line are known before it is drawn. "||" in the text is a
// paragraph break. Text of the scripts drawn character by character is measured letter by letter;
// text that needs shaping is measured from its shaped paragraphs and broken only where a cluster
// and a grapheme begin (a letter keeps its marks, a ligature stays whole), each line then shaped
// on its own, in its paragraph's direction; a right-to-left paragraph's lines stand flush with
// the right edge of the width, the indents taken from there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/canvas.h"

struct charRec {
  char32_t ch = 0;
  int x = 0, y = 0;  // relative to the text's top-left
  int w = 0;         // advance width (its share of its cluster in shaped text)
};

class TwordWrapLite {
 public:
  // Held paragraph breaks read back as "||".
  [[nodiscard]] std::string value() const;
  // Builds the characters and lays them out on the canvas in its current font.
  void setValue(const std::string& text);
  void draw(int x, int y);

  [[nodiscard]] int width() const { return fwidth; }
  void setWidth(int v) { fwidth = v; }
  [[nodiscard]] int height() const { return fheight; }
  [[nodiscard]] int actualWidth() const { return factualwid; }
  [[nodiscard]] double linespacing() const { return fspace; }
  void setLinespacing(double v) { fspace = v; }
  [[nodiscard]] const std::vector<charRec>& chars() const { return a; }
  // The laid-out lines: the first character of each, how many are on the line, and where its text
  // stands (left end, top, width as drawn).
  struct LineSpan {
    size_t first = 0, count = 0;
    int x = 0, y = 0, width = 0;
  };
  [[nodiscard]] std::vector<LineSpan> lines() const;

  bool issmall = false;
  platform::TCanvas* canvas = nullptr;  // borrowed; set by the caller
  int hangingIndent = 0;
  int paraSpace = 0;
  int Indent = 0;
  int32_t fontColour = 0;

 private:
  // One laid-out line: the characters [first, end) of `a`, and the text drawn for them (without
  // breaks, line feeds and blanks that take no room) with its left end at (x, y).
  struct Line {
    size_t first = 0, end = 0;
    std::string text;
    int x = 0, y = 0, width = 0;
  };
  // Widths, where lines may break and each character's paragraph direction.
  void measure(std::vector<bool>& cutBefore, std::vector<bool>& rightToLeft);
  void layout(std::vector<bool> const& cutBefore, std::vector<bool> const& rightToLeft);
  std::vector<charRec> a;
  std::vector<Line> flines;
  bool fshaped = false;
  int fwidth = 0;
  int fheight = 0;
  int factualwid = 0;
  double fspace = 1.0;
};
