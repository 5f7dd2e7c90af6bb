// The one-line text field of the control set.
#include "ui/r_edit.h"
#include "ui/r_words.h"

#include <algorithm>
#include <utility>

#include "core/TDelayedEvent.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fontSize;
using controlset::gp;
using controlset::focusFrame;
using controlset::programFace;

namespace {
// Each tick toggles the caret, so it is on and off for 530 ms each.
constexpr uint32_t kCaretBlinkMs = 530;
constexpr TColor kSelection = 0xD77800;
// A one-line field keeps every character as text: line breaks and other control characters
// become spaces.
std::u32string oneLine(std::u32string s) {
  // For example, "a\nb" becomes "a b"; the text keeps its length.
  for (char32_t& c : s)
    if (c < 0x20 || c == 0x7F) c = U' ';
  return s;
}
TCanvas& measureCanvas() {
  // This single hidden bitmap, sized on first use, is shared by every field for measuring.
  static TBitmap bm;
  if (bm.Width() == 0) bm.SetSize(1, 1);
  return bm.Canvas();
}
}  // namespace

Tedit::Tedit(TWinControl* owner) : TQYcontrol(owner) {
  Color = clWhite;
  SetCursor(Cursor::IBeam);
  TabStop = true;
  SetHeight(gp(21));
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState s, int x, int y) {
    // A click of any button focuses the field; only the left button goes on to move the caret.
    if (hasDesktop() && HandleAllocated()) desktop().setFocus(Handle());
    if (b != mbLeft) return;
    // When fclicks.press accepts the press (given the time, the point and the double-click flag),
    // the word under the pointer is selected, anchor at its start and caret at its end. x - 3 +
    // fscroll turns a client x into a text x, matching the 3-pixel margin that Paint uses.
    if (fclicks.press(hasDesktop() ? desktop().now() : 0, x, y, (s & ssDouble) != 0)) {
      const auto [first, last] = laidOut().wordAt(ftext, x - 3 + fscroll);
      fanchor = first;
      moveCaret(last, true);
      return;
    }
    moveCaret(positionAt(x), (s & ssShift) != 0);
    fdragging = true;
    if (hasDesktop() && HandleAllocated()) {
      // A selection drag cannot leave the field.
      const TPoint o = ClientToScreen(TPoint{0, 0});
      const TRect r = Bounds(o.X, o.Y, Width(), Height());
      // The clip is released on mouse-up, and by the destructor if the field goes mid-drag.
      desktop().clipCursor(Handle(), &r);
    }
  };
  OnMouseMove = [this](TWinControl*, TShiftState, int x, int) {
    if (fdragging) moveCaret(positionAt(x), true);
  };
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState, int, int) {
    fdragging = false;
    if (hasDesktop()) desktop().clipCursor(0, nullptr);
  };
  OnKeyDown = [this](TWinControl*, int& key, TShiftState s) { keyDown(key, s); };
  OnKeyUp = [this](TWinControl*, int& key, TShiftState) { keyUp(key); };
}

Tedit::~Tedit() {
  *falive = false;
  caretTimer(false);
  // A field destroyed during a drag would otherwise leave the cursor confined.
  if (fdragging && hasDesktop()) desktop().clipCursor(0, nullptr);
}

std::string Tedit::text() const { return fromUtf32(ftext); }

void Tedit::setText(const std::string& value) {
  // Setting text from code does not run the change rule or set fchanged; the caret goes to the end
  // with nothing selected.
  ftext = oneLine(toUtf32(value));
  fcaret = fanchor = static_cast<int>(ftext.size());
  fmeasured = false;
  // A read-only field gets its grey again, in case the colour was changed since setReadOnly.
  if (freadOnly) Color = static_cast<TColor>(disabledColour);
  scrollToCaret();
  Invalidate();
}

// This reports a change as an edit would, through the same delay.
void Tedit::ForceChange() { changeRule(); }

void Tedit::firePendingChange() {
  if (!fdelay.pending()) return;
  // The wait is cancelled before onChange fires, so the change is reported once, now, and not
  // again when the delay ends.
  fdelay.cancel();
  if (onChange) onChange(this);
}

void TchangeDelay::change(int delayMs, std::function<void()> fire) {
  // With no delay the change fires at once, within the edit.
  if (delayMs <= 0) {
    fire();
    return;
  }
  // While an earlier event still waits, restarting it pushes the report back, so a burst of typing
  // gives one report after the last key.
  if (fserial != 0 && TDelayedEvent::restart(fserial)) return;
  std::weak_ptr<bool> alive = falive;
  const uint64_t generation = fgeneration;
  auto* d = new TDelayedEvent(static_cast<uint32_t>(delayMs), [this, alive, fire, generation](TtrailSource*) {
    // A cancel, or a newer generation, or a dead owner turns the event into nothing.
    if (auto a = alive.lock(); !a || !*a || generation != fgeneration) return;
    fserial = 0;
    fire();
  });
  fserial = d->serial();
}

void TchangeDelay::cancel() {
  // A new generation makes any event already under way do nothing when it fires.
  ++fgeneration;
  if (fserial != 0) TDelayedEvent::cancel(fserial);  // nothing is left waiting to be freed
  fserial = 0;  // the next change waits afresh
}

bool Tedit::wantsKey(int vk) const {
  if (keepsKey && keepsKey(vk)) return true;
  // The field takes Return only when it has a handler for it; otherwise the key stays free for the
  // window.
  return vk == VK_RETURN && (onReturn || onEnter);
}

void Tedit::changeRule() {
  if (!onChange) return;
  fdelay.change(delay, [this] {
    // onChange is checked again when the delay ends, because it may have been cleared in the
    // meantime.
    if (onChange) onChange(this);
  });
}

void Tedit::setValid(bool value) {
  // Nothing is repainted when the state does not change.
  if (value == fvalid) return;
  fvalid = value;
  Color = value ? clWhite : TColor(0xEBEBFF);
  Invalidate();
}

void Tedit::setVarious(bool value) {
  // The plain colours are saved only on the way into the various state, so a second
  // setVarious(true) does not save the various colours over them.
  if (value && !fvarious) {
    colour = static_cast<int32_t>(Color);
    fontcolour = static_cast<int32_t>(FontColor);
  }
  fvarious = value;
  if (value) {
    FontColor = 0x000080;
    Color = static_cast<TColor>(varColour);
  } else {
    FontColor = static_cast<TColor>(fontcolour);
    Color = static_cast<TColor>(colour);
  }
  Invalidate();
}

void Tedit::setEnabled(bool value) {
  SetEnabled(value);
  Color = value ? clWhite : static_cast<TColor>(disabledColour);
  Invalidate();
}

void Tedit::setMagnify(double value) {
  fmagnify = value;  // stored only: the field keeps the interface size
  fmeasured = false;
  Invalidate();
}

void Tedit::setReadOnly(bool value) {
  freadOnly = value;
  if (value) Color = static_cast<TColor>(disabledColour);
  Invalidate();
}

void Tedit::setSel(int start, int length) {
  const int n = static_cast<int>(ftext.size());
  // Both ends are clamped to the text: setSel(2, 3) on "hello" gives anchor 2 and caret 5, and
  // setSel(2, 10) gives caret 5 as well.
  fanchor = std::clamp(start, 0, n);
  fcaret = std::clamp(start + length, 0, n);
  scrollToCaret();
  Invalidate();
}

std::string Tedit::selText() const {
  return fromUtf32(ftext.substr(static_cast<size_t>(selStart()), static_cast<size_t>(selLength())));
}

void Tedit::copyToClipboard() {
  if (selLength() > 0 && hasDesktop()) desktop().backend().setClipboardText(selText());
}

void Tedit::cutToClipboard() {
  if (freadOnly || selLength() == 0) return;
  copyToClipboard();
  // The deletion goes through userEdit, so a cut reports a change like typing.
  userEdit(U"");
}

void Tedit::pasteFromClipboard() {
  if (freadOnly || !hasDesktop()) return;
  insertText(desktop().backend().clipboardText());
}

bool Tedit::accepts(int numeric, const std::u32string& text, int pos, char32_t c) {
  // Backspace (8) passes in every mode; mode 1 takes digits, 2 adds a leading minus, 3 and 4 take
  // decimals (only 3 takes a minus), and any other mode refuses only 13.
  if (c == 8) return true;
  const bool digit = c >= U'0' && c <= U'9';
  switch (numeric) {
    case 1: return digit;
    case 2: return digit || (c == U'-' && pos == 0);
    case 3:
    case 4: {
      if (digit) return true;
      if (c == U'-') return numeric == 3 && pos == 0;
      if (c != U'.') return false;
      if (text.find(U'.') != std::u32string::npos) return false;
      // At least one character, not counting a leading minus, must come before the dot: "-" with
      // pos 1 refuses it, and "-5" with pos 2 takes it.
      const int before = !text.empty() && text[0] == U'-' ? pos - 1 : pos;
      return before > 0;
    }
    default: return c != 13;
  }
}

void Tedit::insertText(const std::string& utf8) {
  if (freadOnly) return;
  std::u32string in = toUtf32(utf8);
  if (numeric >= 1 && numeric <= 4) {
    // Only what the mode accepts, character by character as if typed.
    std::u32string t = ftext.substr(0, static_cast<size_t>(selStart())) + ftext.substr(static_cast<size_t>(selStart() + selLength()));
    // Each character is checked against the text with the selection removed and the earlier kept
    // characters in place; pasting "12a.5" into an empty mode-4 field keeps "12.5".
    int pos = selStart();
    std::u32string kept;
    for (char32_t c : in)
      if (c != 8 && accepts(numeric, t, pos, c)) {
        t.insert(static_cast<size_t>(pos), 1, c);
        kept += c;
        ++pos;
      }
    in = kept;
  } else {
    in = oneLine(in);
  }
  // An insert that keeps nothing still deletes a selection; with no selection there is nothing to
  // do.
  if (in.empty() && selLength() == 0) return;
  userEdit(in);
}

void Tedit::userEdit(std::u32string replacement) {
  const int s = selStart();
  ftext.replace(static_cast<size_t>(s), static_cast<size_t>(selLength()), replacement);
  // The caret ends just after the replacement, with nothing selected.
  fcaret = fanchor = s + static_cast<int>(replacement.size());
  fchanged = true;  // typed text, a paste or a cut, with or without a key-down before it
  fmeasured = false;
  scrollToCaret();
  Invalidate();
  changeRule();
}

void Tedit::typed(char32_t c) {
  if (freadOnly) return;
  // Numeric values other than 1 to 4 edit as free text.
  const int mode = numeric >= 1 && numeric <= 4 ? numeric : 0;
  if (!accepts(mode, ftext, fcaret, c)) return;
  // Backspace passes accepts, but its deletion happens in keyDown, so the WM_CHAR that follows it
  // does nothing.
  if (c == 8) return;  // backspace is an editing key (key-down)
  if (c < 0x20 || c == 0x7F) return;
  userEdit(std::u32string(1, c));
}

void Tedit::exitRule() {
  // onReturn runs at most once per run of edits, since fchanged is cleared first.
  if (onReturn && fchanged) {
    fchanged = false;
    onReturn(this);
  }
}

void Tedit::keyDown(int key, TShiftState s) {
  // A modifier on its way to a key changes nothing (Ctrl of Ctrl+Tab must not report the field).
  if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return;
  // Any other key counts as a change, arrows included, so leaving the field afterwards also runs
  // onReturn.
  fchanged = true;
  const bool shift = (s & ssShift) != 0, ctrl = (s & ssCtrl) != 0;
  const int n = static_cast<int>(ftext.size());
  switch (key) {
    case VK_RETURN:
      if (onReturn) {
        // Leaving the field runs the exit rule, which reports the typing; when the field did not
        // have the focus, Enter reports it here. Either way once.
        if (Parent() && Parent()->HandleAllocated() && hasDesktop()) desktop().setFocus(Parent()->Handle());
        exitRule();
      }
      if (onEnter) onEnter(this);
      return;
    case VK_LEFT:
    case VK_RIGHT: {
      const int dir = key == VK_LEFT ? -1 : 1;
      if (ctrl) {
        moveCaret(dir < 0 ? words::left(ftext, fcaret) : words::right(ftext, fcaret), shift);
        return;
      }
      TfieldLine const& l = laidOut();
      // A selection collapses toward the arrow's direction without moving further; otherwise the
      // caret takes one laid-out step.
      moveCaret(selLength() > 0 && !shift ? l.selectionEnd(fanchor, fcaret, dir) : l.step(fcaret, dir), shift);
      return;
    }
    case VK_HOME: moveCaret(0, shift); return;
    case VK_END: moveCaret(n, shift); return;
    case VK_BACK:
      if (freadOnly) return;
      // The anchor is put back by one unit, or by one word with Ctrl, so the deletion below takes
      // just that much; an existing selection is deleted whole.
      if (selLength() == 0 && fcaret > 0) fanchor = ctrl ? words::left(ftext, fcaret) : laidOut().backspaceFrom(ftext, fcaret);
      if (selLength() > 0) userEdit(U"");
      return;
    case VK_DELETE:
      if (freadOnly) return;
      if (shift) {
        cutToClipboard();
        return;
      }
      // A letter goes with its marks; with Ctrl the word.
      if (selLength() == 0 && fcaret < n) fanchor = ctrl ? words::right(ftext, fcaret) : laidOut().next(fcaret, 1);
      if (selLength() > 0) userEdit(U"");
      return;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      case 'A': selectAll(); break;
      case 'C': copyToClipboard(); break;
      case 'X': cutToClipboard(); break;
      case 'V': pasteFromClipboard(); break;
      default: break;
    }
  }
}

void Tedit::keyUp(int key) {
  // Up and Down act on key release, and only through the field's handlers.
  if (key == VK_UP && onUpArrow) onUpArrow(this);
  if (key == VK_DOWN && onDownArrow) onDownArrow(this);
}

void Tedit::moveCaret(int pos, bool extend) {
  fcaret = std::clamp(pos, 0, static_cast<int>(ftext.size()));
  if (!extend) fanchor = fcaret;
  // The caret is shown after each move, so it never sits hidden where it has just gone.
  fblink.show();
  scrollToCaret();
  Invalidate();
}

void Tedit::measure() {
  // The layout is cached until text, magnification or scale marks it stale.
  if (fmeasured) return;
  TCanvas& cv = measureCanvas();
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  // The width cache holds one font size; a new interface size empties it before the text is
  // measured.
  if (fwidthSize != fontSize()) {
    fwidths.clear();
    fwidthSize = fontSize();
  }
  flaid.measure(cv, ftext, fwidths);
  fmeasured = true;
}

TfieldLine const& Tedit::laidOut() {
  measure();
  return flaid;
}

int Tedit::xOf(int pos) { return laidOut().x(pos); }

int Tedit::positionAt(int x) { return laidOut().positionAt(x - 3 + fscroll); }

void Tedit::scrollToCaret() {
  // 6 leaves the 3-pixel margin on each side. With Width 106 the room is 100; a caret at 250 with
  // fscroll 100 scrolls to 150, and a caret at 40 with fscroll 150 scrolls to 40 - 33 = 7, keeping
  // a third of the room to its left.
  const int room = std::max(Width() - 6, 1);
  const int cx = xOf(fcaret);
  if (cx - fscroll > room) fscroll = cx - room;
  if (cx < fscroll) fscroll = std::max(0, cx - room / 3);
}

TcaretBlink::~TcaretBlink() {
  *falive = false;
  set(false, nullptr);
}

void TcaretBlink::set(bool on, std::function<void()> repaint) {
  // Any running timer is stopped first, so a second call never leaves two timers toggling the same
  // caret.
  if (ftimer != 0 && hasDesktop()) desktop().killTimer(0, ftimer);
  ftimer = 0;
  fshown = on;
  if (!on || !hasDesktop()) return;
  std::weak_ptr<bool> alive = falive;
  ftimer = desktop().setTimer(kCaretBlinkMs, [this, alive, repaint = std::move(repaint)] {
    // The weak flag stops a tick from touching a blink that has been destroyed.
    if (auto a = alive.lock(); !a || !*a) return;
    fshown = !fshown;
    if (repaint) repaint();
  });
}

void Tedit::caretTimer(bool on) {
  fblink.set(on, [this] { Invalidate(); });
}

LRESULT Tedit::WndProc(TMsg& m) {
  switch (m.message) {
    case WM_CHAR:
      typed(static_cast<char32_t>(m.wParam));
      return 0;
    case WM_SETFOCUS:
      // The caret blinks only while the field has the focus.
      caretTimer(true);
      Invalidate();
      break;
    case WM_KILLFOCUS:
      caretTimer(false);
      Invalidate();
      // The change is reported before onExit, so onExit sees it already handled.
      exitRule();
      if (onExit) onExit(this);
      break;
    case wm_rescale:
      // A rescale changes widths, so the layout is measured again on the next use.
      fmeasured = false;
      Invalidate();
      return 0;
    default: break;
  }
  return TQYcontrol::WndProc(m);
}

void Tedit::Paint() {
  TCanvas& cv = Canvas();
  const int W = Width(), H = Height();
  if (!cv.Handle() || W <= 0 || H <= 0) return;
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = Color;
  cv.Pen.Color = 0xA0A0A0;
  cv.Pen.Width = 1;
  cv.Rectangle(0, 0, W, H);
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  cv.Handle()->setBkMode(BkMode::Transparent);
  measure();
  // "Ay" gives a height that covers both ascender and descender, so the text is centred
  // vertically.
  const int th = cv.TextHeight("Ay");
  const int y = (H - th) / 2;
  cv.Font.Color = Enabled() ? FontColor : TColor(0x808080);
  const bool focused = HandleAllocated() && hasDesktop() && desktop().focus() == Handle();
  // The selection is drawn only while the field has the focus.
  const TfieldLine::Selection sel{selStart(), selStart() + selLength(), 0, kSelection};
  flaid.paint(cv, ftext, {3, fscroll, W, y, th}, focused ? &sel : nullptr);
  if (focused && fblink.shown()) {
    // The caret's x is the text position plus the 3-pixel margin, minus the scroll.
    const int cx = 3 + xOf(fcaret) - fscroll;
    cv.Pen.Color = FontColor;
    cv.MoveTo(cx, y);
    cv.LineTo(cx, y + th);
  }
  // The caret blinks: the frame says where the keys go while it is off.
  if (focused) focusFrame(cv, W, H);
}
