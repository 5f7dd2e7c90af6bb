// The multi-line text field of the control set. Lines are kept as code points and laid out as the
// one-line field lays out its text (character widths from a cache of the memo's font, or the line
// shaped whole), each only when asked (caret, view or the horizontal bar), so an edit touches only
// the lines it changes.
#include "ui/r_edit2.h"
#include "ui/r_words.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/os_text.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_controlSet.h"
#include "ui/r_QYcontrols.h"

using namespace platform;
using namespace controlset;

namespace {
// Background of the selected text while the memo has the focus; Paint uses a second colour when it
// does not.
constexpr TColor kSelection = 0xD77800;
constexpr int kInset = 3;   // text starts this far from the left edge
// One shared 1×1 bitmap, sized on first use, gives a canvas to measure text on without any window.
// Every memo uses it, so each caller sets the font before it measures.
TCanvas& measureCanvas() {
  static TBitmap bm;
  if (bm.Width() == 0) bm.SetSize(1, 1);
  return bm.Canvas();
}
// Lines of a text: CR LF, CR and LF all break; other control characters are kept as blanks.
std::vector<std::u32string> splitLines(const std::string& s) {
  // The result starts with one empty line, so empty text still gives one line. A break at the end
  // adds a trailing empty line: "a\r\nb\n" gives "a", "b" and "".
  std::vector<std::u32string> out(1);
  const std::u32string t = toUtf32(s);
  for (size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    if (c == U'\r' || c == U'\n') {
      // CR LF counts as one break because the LF after a CR is skipped.
      if (c == U'\r' && i + 1 < t.size() && t[i + 1] == U'\n') ++i;
      out.emplace_back();
    } else {
      // Control characters become blanks, so each code point still takes one column.
      out.back() += c < 0x20 || c == 0x7F ? U' ' : c;
    }
  }
  return out;
}
}  // namespace

Tmemo::Tmemo(TWinControl* owner) : TQYcontrol(owner) {
  Color = clWhite;
  fcolour = static_cast<int32_t>(clWhite);
  SetCursor(Cursor::IBeam);
  TabStop = true;
  // ffontsize must be set before measureFont, which measures the line height at that size.
  ffontsize = fontSize();
  measureFont();
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState s, int x, int y) {
    // The focus is taken on any button, before the non-left buttons are turned away.
    if (hasDesktop() && HandleAllocated()) desktop().setFocus(Handle());
    if (b != mbLeft) return;
    const TPoint p = positionAt(x, y);
    // On a double click the word under x is selected, with the anchor at its start and the caret
    // at its end. No drag starts.
    if (fclicks.press(hasDesktop() ? desktop().now() : 0, x, y, (s & ssDouble) != 0)) {
      // x - kInset + fleft turns a client x into an x within the line's own layout.
      const auto [first, last] = laidOut(p.Y).wordAt(flines[static_cast<size_t>(p.Y)], x - kInset + fleft);
      moveCaret({p.Y, first}, false);
      moveCaret({p.Y, last}, true);
      return;
    }
    // With Shift held, the anchor stays and the selection grows from it.
    moveCaret({p.Y, p.X}, (s & ssShift) != 0);
    fdragging = true;
    // While dragging, the pointer is held inside the text area (in screen coordinates). The
    // mouse-up handler and the destructor let it go.
    if (hasDesktop() && HandleAllocated()) {
      const TRect t = textRect();
      const TPoint o = ClientToScreen(TPoint{t.Left, t.Top});
      const TRect r = Bounds(o.X, o.Y, t.width(), t.height());
      desktop().clipCursor(Handle(), &r);
    }
  };
  OnMouseMove = [this](TWinControl*, TShiftState, int x, int y) {
    if (!fdragging) return;
    const TPoint p = positionAt(x, y);
    moveCaret({p.Y, p.X}, true);
  };
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState, int, int) {
    // The clip is released only if a drag held it.
    if (fdragging && hasDesktop()) desktop().clipCursor(0, nullptr);
    fdragging = false;
  };
  OnKeyDown = [this](TWinControl*, int& key, TShiftState s) { keyDown(key, s); };
  // A resize can change both where the bars sit and how many lines fit, so both are redone.
  OnResize = [this](TWinControl*) {
    layoutBars();
    updateBars();
  };
}

Tmemo::~Tmemo() {
  *falive = false;
  // falive is cleared first so that callbacks already holding it see the memo as gone. The blink
  // timer is then stopped, and the cursor clip is released if a drag was under way.
  caretTimer(false);
  if (fdragging && hasDesktop()) desktop().clipCursor(0, nullptr);
}

// ---- text ---------------------------------------------------------------------------------------

std::string Tmemo::text() const {
  // Lines are always joined with LF, so text given with CR LF comes back with LF.
  std::u32string s;
  for (size_t i = 0; i < flines.size(); ++i) {
    if (i > 0) s += U'\n';
    s += flines[i];
  }
  return fromUtf32(s);
}

void Tmemo::setText(const std::string& value) {
  // Programmatic text: onChange does not fire.
  flines = splitLines(value);
  // Old layouts are dropped and the slots refilled with nulls, so each line is measured again when
  // it is first needed. The caret, selection and scroll all go back to the start.
  flaid.clear();
  flaid.resize(flines.size());
  fline = faline = fcol = facol = 0;
  ftop = fleft = 0;
  updateBars();
  Invalidate();
}

std::string Tmemo::barText() const { return TosText::Bartext(text()); }
void Tmemo::setBarText(const std::string& value) { setText(TosText::deBarText(value)); }

std::string Tmemo::line(int i) const {
  // An index out of range gives an empty string.
  if (i < 0 || i >= lineCount()) return {};
  return fromUtf32(flines[static_cast<size_t>(i)]);
}

// ---- positions and selection --------------------------------------------------------------------

Tmemo::Pos Tmemo::selFrom() const {
  // The line is compared first and the column second, so whichever of caret and anchor comes first
  // is returned.
  return (fline < faline || (fline == faline && fcol < facol)) ? Pos{fline, fcol} : Pos{faline, facol};
}
Tmemo::Pos Tmemo::selTo() const {
  return (fline < faline || (fline == faline && fcol < facol)) ? Pos{faline, facol} : Pos{fline, fcol};
}

// Each line break counts as one character, as in text(). Example: lines "ab" and "c", Pos{1,1}
// gives 2+1+1 = 4.
int Tmemo::offsetOf(Pos p) const {
  int o = 0;
  for (int i = 0; i < p.line; ++i) o += static_cast<int>(flines[static_cast<size_t>(i)].size()) + 1;
  return o + p.col;
}

Tmemo::Pos Tmemo::posOf(int offset) const {
  // A negative offset counts as 0, and one past the end lands at the end of the last line. An
  // offset equal to a line's length stays at that line's end. Example: "ab" and "c" with offset 3
  // gives 3 > 2, so the offset becomes 0 and the result is {1,0}.
  offset = std::max(offset, 0);
  for (int i = 0; i < lineCount(); ++i) {
    const int n = static_cast<int>(flines[static_cast<size_t>(i)].size());
    if (offset <= n) return {i, offset};
    offset -= n + 1;
  }
  return {lineCount() - 1, static_cast<int>(flines.back().size())};
}

int Tmemo::selStart() const { return offsetOf(selFrom()); }
int Tmemo::selLength() const { return offsetOf(selTo()) - offsetOf(selFrom()); }

void Tmemo::setSel(int start, int length) {
  // The anchor goes to start and the caret to its end. A negative length counts as 0.
  const Pos a = posOf(start), c = posOf(start + std::max(length, 0));
  faline = a.line;
  facol = a.col;
  fline = c.line;
  fcol = c.col;
  scrollToCaret();
  Invalidate();
}

void Tmemo::setCaretPos(TPoint p) {
  // p.Y is the line and p.X the column. Both are clamped, and the selection collapses to the
  // caret.
  fline = faline = std::clamp(p.Y, 0, lineCount() - 1);
  fcol = facol = std::clamp(p.X, 0, static_cast<int>(flines[static_cast<size_t>(fline)].size()));
  scrollToCaret();
  Invalidate();
}

std::string Tmemo::selText() const {
  const Pos a = selFrom(), b = selTo();
  std::u32string s;
  for (int i = a.line; i <= b.line; ++i) {
    const std::u32string& l = flines[static_cast<size_t>(i)];
    const int from = i == a.line ? a.col : 0;
    const int to = i == b.line ? b.col : static_cast<int>(l.size());
    s += l.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    // Lines inside the selection are joined with LF.
    if (i < b.line) s += U'\n';
  }
  return fromUtf32(s);
}

void Tmemo::selectAll() {
  // Unlike setSel, this does not scroll to the caret.
  faline = facol = 0;
  fline = lineCount() - 1;
  fcol = static_cast<int>(flines.back().size());
  Invalidate();
}

void Tmemo::copyToClipboard() {
  // Nothing is copied when the selection is empty or there is no desktop.
  if (hasSelection() && hasDesktop()) desktop().backend().setClipboardText(selText());
}

void Tmemo::cutToClipboard() {
  if (freadOnly || !hasSelection()) return;
  copyToClipboard();
  // Removing the text goes through the change rule, so onChange fires.
  replaceSelection(U"", true);
}

void Tmemo::pasteFromClipboard() {
  if (freadOnly || !hasDesktop()) return;
  // onPostPaste is called after the insert even if the clipboard held nothing.
  insertText(desktop().backend().clipboardText());
  if (onPostPaste) onPostPaste(this);
}

void Tmemo::insertText(const std::string& utf8) {
  if (freadOnly) return;
  // Every kind of break becomes LF, because replaceSelection splits only on LF. Control characters
  // become blanks.
  const auto parts = splitLines(utf8);
  std::u32string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += U'\n';
    joined += parts[i];
  }
  replaceSelection(joined, true);
}

void Tmemo::replaceSelection(const std::u32string& with, bool user) {
  const Pos a = selFrom(), b = selTo();
  // The new text sits between the head of the first line and the tail of the last. Example: lines
  // "abc" and "def", selection {0,1}-{1,2}, with "X\nY": "aX" is pushed, cur becomes "Y" with
  // caretCol 1, and the tail makes "Yf". The caret ends at {1,1}.
  const std::u32string tail = flines[static_cast<size_t>(b.line)].substr(static_cast<size_t>(b.col));
  std::u32string head = flines[static_cast<size_t>(a.line)].substr(0, static_cast<size_t>(a.col));
  // The new lines in place of a.line..b.line.
  std::vector<std::u32string> mid;
  std::u32string cur = head;
  for (char32_t c : with) {
    if (c == U'\n') {
      mid.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  const int caretCol = static_cast<int>(cur.size());
  cur += tail;
  mid.push_back(std::move(cur));
  const auto first = flines.begin() + a.line;
  flines.erase(first, flines.begin() + b.line + 1);
  flines.insert(flines.begin() + a.line, mid.begin(), mid.end());
  // flaid stays parallel to flines. Changed lines get null slots and are measured when first
  // needed, while the other lines keep their layout.
  flaid.erase(flaid.begin() + a.line, flaid.begin() + b.line + 1);
  std::vector<std::unique_ptr<TfieldLine>> fresh(mid.size());
  flaid.insert(flaid.begin() + a.line, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  // The caret collapses to just after the inserted text.
  fline = faline = a.line + static_cast<int>(mid.size()) - 1;
  fcol = facol = caretCol;
  fblink.show();
  // The bars are redone only when the line count can change. A line that only widened is handled
  // by scrollToCaret.
  if (b.line != a.line || mid.size() > 1) updateBars();
  scrollToCaret();
  Invalidate();
  // Only user edits fire onChange, and every caller here passes true.
  if (user && onChange) onChange(this);
}

Tmemo::Pos Tmemo::wordStep(int dir) const {
  const std::u32string& l = flines[static_cast<size_t>(fline)];
  // A line's end and the next line's start are a step apart, as a line feed between two words.
  if (dir < 0) {
    // At a line's start, a step left goes to the last word start of the line before. On the first
    // line it stays at {0,0}.
    if (fcol == 0) return fline > 0 ? Pos{fline - 1, words::left(flines[static_cast<size_t>(fline - 1)], static_cast<int>(flines[static_cast<size_t>(fline - 1)].size()))} : Pos{0, 0};
    return {fline, words::left(l, fcol)};
  }
  const int to = words::right(l, fcol);
  // When no step right is left on the line, the caret moves on to the next line's start.
  if (to == fcol && fline + 1 < lineCount()) return {fline + 1, 0};
  return {fline, to};
}

void Tmemo::moveCaret(Pos p, bool extend) {
  // The target is clamped to the text. Without extend, the anchor follows the caret and the
  // selection collapses.
  fline = std::clamp(p.line, 0, lineCount() - 1);
  fcol = std::clamp(p.col, 0, static_cast<int>(flines[static_cast<size_t>(fline)].size()));
  if (!extend) {
    faline = fline;
    facol = fcol;
  }
  fblink.show();
  scrollToCaret();
  Invalidate();
}

// ---- keys ---------------------------------------------------------------------------------------

void Tmemo::keyDown(int key, TShiftState s) {
  const bool shift = (s & ssShift) != 0, ctrl = (s & ssCtrl) != 0;
  const int n = static_cast<int>(flines[static_cast<size_t>(fline)].size());
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
      if (ctrl) moveCaret(wordStep(key == VK_LEFT ? -1 : 1), shift);
      else stepCaret(key == VK_LEFT ? -1 : 1, shift);
      return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
      // Page Up and Page Down move by the number of lines that fit, but always by at least one.
      const int step = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -std::max(VisibleLines(), 1) : std::max(VisibleLines(), 1);
      const int target = std::clamp(fline + step, 0, lineCount() - 1);
      // The caret keeps its x as near as the new line allows.
      moveCaret({target, colAt(target, xOf(fline, fcol))}, shift);
      return;
    }
    // Ctrl+Home goes to the start of the text, and Home alone to the start of the line.
    case VK_HOME: moveCaret(ctrl ? Pos{0, 0} : Pos{fline, 0}, shift); return;
    case VK_END:
      moveCaret(ctrl ? Pos{lineCount() - 1, static_cast<int>(flines.back().size())} : Pos{fline, n}, shift);
      return;
    case VK_RETURN:
      if (!freadOnly) replaceSelection(U"\n", true);
      return;
    case VK_BACK:
      if (freadOnly) return;
      if (!hasSelection()) {
        // Only the anchor moves; replaceSelection below then removes the span between anchor and
        // caret.
        if (ctrl && fcol > 0) {
          facol = wordStep(-1).col;  // the word before the caret; at a line's start the line feed
        } else if (fcol > 0) {
          facol = laidOut(fline).backspaceFrom(flines[static_cast<size_t>(fline)], fcol);
        } else if (fline > 0) {
          // At column 0 the span reaches back to the end of the line before, so the two lines are
          // joined.
          faline = fline - 1;
          facol = static_cast<int>(flines[static_cast<size_t>(faline)].size());
        }
      }
      // At the very start of the text nothing gets selected, so nothing is removed.
      if (hasSelection()) replaceSelection(U"", true);
      return;
    case VK_DELETE:
      if (freadOnly) return;
      // Shift+Delete cuts rather than deletes.
      if (shift) {
        cutToClipboard();
        return;
      }
      if (!hasSelection()) {
        if (ctrl) {
          const Pos p = wordStep(1);
          faline = p.line, facol = p.col;
        } else if (fcol < n) {
          facol = laidOut(fline).next(fcol, 1);  // a letter goes with its marks
        } else if (fline + 1 < lineCount()) {
          faline = fline + 1;
          facol = 0;
        }
      }
      if (hasSelection()) replaceSelection(U"", true);
      return;
    default: break;
  }
  // Ctrl letter shortcuts are checked only after no navigation or editing key has matched.
  if (!ctrl) return;
  switch (key) {
    case 'A': selectAll(); break;
    case 'C': copyToClipboard(); break;
    case 'X': cutToClipboard(); break;
    case 'V': pasteFromClipboard(); break;
    default: break;
  }
}

void Tmemo::typed(char32_t c) {
  // Control characters are ignored here; Enter, Backspace and Delete come through keyDown.
  if (freadOnly || c < 0x20 || c == 0x7F) return;  // editing keys come as key-downs
  replaceSelection(std::u32string(1, c), true);
}

// ---- measuring ----------------------------------------------------------------------------------

void Tmemo::measureFont() {
  TCanvas& cv = measureCanvas();
  cv.Font.setName(programFace());
  cv.Font.setSize(ffontsize);
  cv.Font.setStyle(0);
  // At least 1, because several places divide by the line height.
  flineheight = std::max(cv.TextHeight("Ay"), 1);
  // Widths depend on the font, so the width cache and every line's layout are dropped.
  fcharW.clear();
  for (auto& l : flaid) l.reset();
}

TfieldLine const& Tmemo::laidOut(int line) {
  std::unique_ptr<TfieldLine>& l = flaid[static_cast<size_t>(line)];
  // Lines are measured only when first asked for. The font is set every time because the canvas is
  // shared by all memos.
  if (!l) {
    TCanvas& cv = measureCanvas();
    cv.Font.setName(programFace());
    cv.Font.setSize(ffontsize);
    cv.Font.setStyle(0);
    l = std::make_unique<TfieldLine>();
    l->measure(cv, flines[static_cast<size_t>(line)], fcharW);
  }
  return *l;
}

void Tmemo::stepCaret(int dir, bool extend) {
  TfieldLine const& l = laidOut(fline);
  if (hasSelection() && !extend) {
    // To the selection's end on that side: on the screen when it lies within one line.
    if (fline == faline) moveCaret({fline, l.selectionEnd(facol, fcol, dir)}, false);
    else moveCaret(dir < 0 ? selFrom() : selTo(), false);
    return;
  }
  const int to = l.step(fcol, dir);
  if (to != fcol) {
    moveCaret({fline, to}, extend);
    return;
  }
  // Past the line's end on the screen: back to the line before when that end is the line's start
  // in the text, else on to the next.
  const bool back = (dir < 0) != l.rightToLeft();
  if (back && fline > 0) moveCaret({fline - 1, static_cast<int>(flines[static_cast<size_t>(fline - 1)].size())}, extend);
  else if (!back && fline + 1 < lineCount()) moveCaret({fline + 1, 0}, extend);
}

TPoint Tmemo::positionAt(int x, int y) {
  const TRect t = textRect();
  // Division truncates toward zero, so a y above the text area would still give ftop. The extra −1
  // moves it up a line: y = −5 with height 16 gives 0 − 1, then the clamp.
  const int line = std::clamp(ftop + (y - t.Top) / std::max(flineheight, 1) - (y < t.Top ? 1 : 0), 0, lineCount() - 1);
  return {colAt(line, x - kInset + fleft), line};
}

// ---- view and bars ------------------------------------------------------------------------------

TRect Tmemo::textRect() const {
  // The text area leaves out whichever bars exist.
  return Rect(0, 0, Width() - (fvbar ? kScrollBar : 0), Height() - (fhbar ? kScrollBar : 0));
}

// This counts on the full height, bar included, unlike maxTopLine.
int Tmemo::VisibleLines() const { return Height() / std::max(flineheight, 1); }

int Tmemo::LastLine() const { return std::min(ftop + VisibleLines() - 1, lineCount() - 1); }

TRect Tmemo::lineRect(int i) const {
  // y is measured from the top line, so lines above the view get a negative y.
  const int y = (i - ftop) * flineheight;
  return Rect(0, y, Width(), y + flineheight);
}

// One line more than the text holds, plus the bar and the border. Example: 3 lines of 16 px with
// no bar give 4·16 + 4 + 2 = 70.
int Tmemo::NaturalHeight() const { return (lineCount() + 1) * flineheight + (fhbar ? kScrollBar : 0) + 2 * 2 + 2; }

int Tmemo::maxTopLine() const {
  // Example: 10 lines with 4 whole lines fitting give 6 as the highest top line.
  const int fit = std::max(textRect().height() / std::max(flineheight, 1), 1);
  return std::max(0, lineCount() - fit);
}

void Tmemo::setTopLine(int v) {
  v = std::clamp(v, 0, maxTopLine());
  // Returning early means onScroll fires only on a real change.
  if (v == ftop) return;
  ftop = v;
  if (fvbar) fvbar->SetPosition(ftop);
  Invalidate();
  if (onScroll) onScroll(this);
}

void Tmemo::ScrollToTop() {
  if (ftop > 0) setTopLine(0);
}

void Tmemo::setHorizontalScroll(bool v) {
  fhorz = v;
  layoutBars();
  updateBars();
}

void Tmemo::setVerticalScroll(bool v) {
  fvert = v;
  layoutBars();
  updateBars();
}

void Tmemo::layoutBars() {
  // Bars are made or dropped to match the flags. Their OnChange handlers then drive the top line
  // or the left scroll.
  if (fvert && !fvbar) {
    fvbar = std::make_unique<TScrollBar>(this, TScrollBar::Kind::Vertical);
    fvbar->OnChange = [this](TScrollBar* b) { setTopLine(b->Position()); };
  } else if (!fvert && fvbar) {
    fvbar.reset();
  }
  if (fhorz && !fhbar) {
    fhbar = std::make_unique<TScrollBar>(this, TScrollBar::Kind::Horizontal);
    fhbar->SmallChange = 8;
    fhbar->OnChange = [this](TScrollBar* b) {
      fleft = b->Position();
      Invalidate();
    };
  } else if (!fhorz && fhbar) {
    fhbar.reset();
  }
  const int W = Width(), H = Height();
  // The vertical bar is shortened by the horizontal bar and barBottomGap, but never below 1 pixel.
  if (fvbar) fvbar->SetBounds(W - kScrollBar, 0, kScrollBar, std::max(H - (fhbar ? kScrollBar : 0) - barBottomGap, 1));
  if (fhbar) fhbar->SetBounds(0, H - kScrollBar, W - (fvbar ? kScrollBar : 0), kScrollBar);
}

void Tmemo::updateBars() {
  if (fvbar) {
    const int fit = std::max(textRect().height() / std::max(flineheight, 1), 1);
    // The range is one step per line, and the page is the number of lines that fit.
    fvbar->SetParams(0, std::max(lineCount() - 1, 0), fit);
    fvbar->LargeChange = fit;
    fvbar->SetPosition(ftop);
  }
  if (fhbar) {
    // Only the lines' widths known so far and the caret's line: measuring every line of a long
    // text on each key would cost more than the bar is worth.
    int widest = 0;
    for (auto const& l : flaid)
      if (l) widest = std::max(widest, l->width());
    // The caret's line is measured even if it was never drawn.
    widest = std::max(widest, lineWidth(fline));
    const int room = std::max(textRect().width() - 2 * kInset, 1);
    fhbar->SetParams(0, std::max(widest + kInset, 0), room);
    fhbar->LargeChange = room;
    fhbar->SetPosition(fleft);
  }
}

void Tmemo::scrollToCaret() {
  const TRect t = textRect();
  const int fit = std::max(t.height() / std::max(flineheight, 1), 1);
  int top = ftop;
  // The caret's line is brought into view, at the top or the bottom edge.
  if (fline < top) top = fline;
  if (fline >= top + fit) top = fline - fit + 1;
  // The top is clamped to the last line, not to maxTopLine.
  top = std::clamp(top, 0, std::max(0, lineCount() - 1));
  const int room = std::max(t.width() - 2 * kInset, 1);
  const int cx = xOf(fline, fcol);
  // Past the right edge, the caret goes to the right edge. Before the left edge, it goes a third
  // of the room in: room 300, cx 50, fleft 120 gives max(0, 50−100) = 0.
  if (cx - fleft > room) fleft = cx - room;
  if (cx < fleft) fleft = std::max(0, cx - room / 3);
  const bool scrolled = top != ftop;
  ftop = top;
  if (fvbar) fvbar->SetPosition(ftop);
  if (fhbar) {
    const int w = lineWidth(fline);
    // If the caret's line has grown wider than the bar reaches, the bar's range is redone.
    if (w + kInset > fhbar->Max()) updateBars();
    fhbar->SetPosition(fleft);
  }
  // onScroll reports only vertical scrolling.
  if (scrolled && onScroll) onScroll(this);
}

void Tmemo::caretTimer(bool on) {
  // Only the caret's line is painted again at each blink.
  fblink.set(on, [this] {
    const TRect r = lineRect(fline);
    // Nothing is invalidated before the window exists.
    if (HandleAllocated()) desktop().invalidate(Handle(), &r);
  });
}

// ---- looks --------------------------------------------------------------------------------------

void Tmemo::setReadOnly(bool v) {
  freadOnly = v;
  Invalidate();
}

void Tmemo::setVarious(bool v) {
  // The colour is saved only on entering the various look. A second true would otherwise save
  // varColour in its place.
  if (v && !fvarious) fcolour = static_cast<int32_t>(Color);
  fvarious = v;
  Color = v ? static_cast<TColor>(varColour) : static_cast<TColor>(fcolour);
  Invalidate();
}

void Tmemo::setEnabled(bool v) {
  SetEnabled(v);
  // Enabling always paints the background white, whatever colour was set before.
  Color = v ? clWhite : TColor(0xDCDCDC);
  Invalidate();
}

void Tmemo::setMagnify(double v) {
  fmagnify = v;
  // Scaling starts from fontSize(), not the current size, so repeated calls do not compound.
  setFontsize(static_cast<int>(Round(fontSize() * v)));
}

void Tmemo::setFontsize(int v) {
  ffontsize = std::max(v, 1);
  measureFont();
  updateBars();
  Invalidate();
}

LRESULT Tmemo::WndProc(TMsg& m) {
  switch (m.message) {
    case WM_CHAR:
      // Characters are handled here and returned without going to the base class.
      typed(static_cast<char32_t>(m.wParam));
      return 0;
    case WM_SETFOCUS:
      caretTimer(true);
      Invalidate();
      break;
    case WM_KILLFOCUS:
      caretTimer(false);
      Invalidate();
      // onExit fires after the caret has stopped.
      if (onExit) onExit(this);
      break;
    case WM_MOUSEWHEEL:
      // When an OnMouseWheel handler is set, the wheel goes on to the base class instead.
      if (OnMouseWheel) break;
      // Each full notch scrolls three lines, with an upward notch scrolling up. Deltas smaller
      // than WHEEL_DELTA divide to 0 and scroll nothing.
      setTopLine(ftop - GET_WHEEL_DELTA_WPARAM(m.wParam) / WHEEL_DELTA * 3);
      return 1;
    case wm_rescale:
      // The size is taken from fontSize() again, and all lines are re-measured at it.
      ffontsize = fontSize();
      measureFont();
      Invalidate();
      return 0;
    default: break;
  }
  return TQYcontrol::WndProc(m);
}

void Tmemo::Paint() {
  TCanvas& cv = Canvas();
  // Without a canvas handle nothing is painted, not even the onDraw hook.
  if (!cv.Handle()) return;
  if (onDraw) onDraw(this);
  const TRect t = textRect();
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = Color;
  cv.FillRect(t);
  cv.Font.setName(programFace());
  cv.Font.setSize(ffontsize);
  cv.Font.setStyle(0);
  cv.Handle()->setBkMode(BkMode::Transparent);
  const bool focused = HandleAllocated() && hasDesktop() && desktop().focus() == Handle();
  const Pos a = selFrom(), b = selTo();
  const TRect clip = cv.Handle()->clipBox();
  // One line more than fits whole is painted, so a partly visible last line shows.
  const int last = std::min(lineCount() - 1, ftop + t.height() / std::max(flineheight, 1));
  for (int i = ftop; i <= last; ++i) {
    const TRect r = lineRect(i);
    // Lines outside the clip box are skipped, as on a blink that invalidates only the caret's
    // line.
    if (r.Bottom <= clip.Top || r.Top >= clip.Bottom) continue;
    const std::u32string& l = flines[static_cast<size_t>(i)];
    TfieldLine const& laid = laidOut(i);
    cv.Font.Color = Enabled() ? FontColor : TColor(0x808080);
    const TfieldLine::View view{kInset, fleft, t.width(), r.Top, flineheight};
    if (hasSelection() && i >= a.line && i <= b.line) {
      const TfieldLine::Selection sel{i == a.line ? a.col : 0, i == b.line ? b.col : static_cast<int>(l.size()),
                                      i < b.line ? 4 : 0, focused ? kSelection : TColor(0xC0C0C0)};
      laid.paint(cv, l, view, &sel);
    } else {
      laid.paint(cv, l, view);
    }
    if (focused && fblink.shown() && i == fline) {
      // The caret x uses the line's own layout minus the left scroll, the same as positionAt.
      const int cx = kInset + laid.x(fcol) - fleft;
      cv.Pen.Color = FontColor;
      cv.Pen.Width = 1;
      cv.MoveTo(cx, r.Top);
      cv.LineTo(cx, r.Bottom);
    }
  }
  if (fvbar && fhbar) {
    // Where the two bars meet no bar paints: the dialog colour, as the platform's corner.
    cv.Brush.Color = static_cast<TColor>(dlgColour);
    cv.FillRect(Rect(Width() - kScrollBar, Height() - kScrollBar, Width(), Height()));
  }
  // A clear brush draws the border as an outline without filling over the text.
  cv.Brush.Style = bsClear;
  cv.Pen.Color = 0xA0A0A0;
  cv.Rectangle(0, 0, Width(), Height());
  cv.Brush.Style = bsSolid;
  // onPostDraw runs last, over the border.
  if (onPostDraw) onPostDraw(this);
}
