// The control set's start-up colours and the owner-drawn push button.
#include "ui/r_QYcontrols.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/Tblend.h"
#include "core/Ttrans.h"
#include "core/Tyo.h"
#include "core/os_drawing.h"
#include "core/r_Font.h"
#include "platform/text.h"
#include "platform/numbers.h"
#include "platform/windows.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fade;
using controlset::fontSize;
using controlset::fontSizeOf;
using controlset::gp;
using controlset::focusFrame;
using controlset::holdsFocus;
using controlset::programFace;
using controlset::symbolFace;

// Check boxes whose owner is not a TQYcontrol take their background from dlgColour when they are
// built, so this must run before any such box is created.
void initControlSet() { dlgColour = TosDrawing::FadeColour(0x00EAC8AC, 0x00FFFFFF, 70); }

namespace {
// Every child gets its parent's topid. Only a caption other than "-" with a non-negative id is
// enabled: ("-", 5) and ("Open", -1) are disabled, while ("Open", 0) is enabled.
std::unique_ptr<TmenuItem3> menuChild(TmenuItem3* parent, const std::string& text, int itemId) {
  auto child = std::make_unique<TmenuItem3>();
  child->parent = parent;
  child->id = itemId;
  child->topid = parent->topid;
  child->caption = text;
  child->enabled = text != "-" && itemId >= 0;
  return child;
}
}  // namespace

// The returned pointer is owned by items. It stays valid while the child remains there, because
// growing the vector moves the unique_ptr and not the item it points to.
TmenuItem3* TmenuItem3::add(const std::string& text, int itemId) {
  if (!onPopulate) id = 0;
  items.push_back(menuChild(this, text, itemId));
  return items.back().get();
}

// The index is clamped, so -3 inserts first and 99 with two children appends. Unlike add, this
// item's id is reset even when onPopulate is set.
TmenuItem3* TmenuItem3::insert(int index, const std::string& text, int itemId) {
  id = 0;
  const auto at = items.begin() + std::clamp(index, 0, count());
  return items.insert(at, menuChild(this, text, itemId))->get();
}

// The destructor calls this. Each child's unique_ptr frees it, and through its own destructor its
// whole subtree.
void TmenuItem3::clear() {
  boolValue = nullptr;
  items.clear();
}

namespace {
std::string utf8(char32_t c) { return fromCodePoint(c); }
// Without os the size is only truncated, so 10.7 becomes 10.
int arialSize(double n) { return os ? os->ArialFontSize(n) : static_cast<int>(n); }
// Text centred on (x, y) by its painted outline.
void inkCentred(TCanvas& cv, const std::string& text, int x, int y) {
  // The fallback centres on the text extent: "+" measuring 8 by 14 at (20, 10) is drawn from (16,
  // 3).
  if (fontman) {
    fontman->drawVerticallyCentredText(cv, text, x, y, 6);
  } else {
    const TSize sz = cv.TextExtent(text);
    cv.TextOut(x - sz.cx / 2, y - sz.cy / 2, text);
  }
}
// Name, size and style are all set on every call, so a bold or size left by an earlier draw on the
// shared canvas does not carry over.
void setFont(TCanvas& cv, const std::string& face, int size, TFontStyles style = 0) {
  cv.Font.setName(face);
  cv.Font.setSize(size);
  cv.Font.setStyle(style);
}

// The pure glyphs drawn in Webdings by option, and the symbol glyphs drawn before a caption.
struct Glyph {
  int option;
  char32_t code;
};
// paintContent looks an option up here before its other branches. An option found in neither table
// falls through to them.
constexpr Glyph kWebGlyphs[] = {{3, 0x33},  {4, 0x34},  {5, 0x35},  {6, 0x36},  {9, 0x39}, {10, 0x3A},
                                {14, 0x69}, {21, 0x3B}, {24, 0x48}, {25, 0x72}, {29, 0x73}};
constexpr Glyph kSymbolGlyphs[] = {{7, 0xCA},  {8, 0xC3},  {19, 0x7E}, {22, 0xCA}, {23, 0x40}, {26, 0xF8},
                                   {27, 0xC4}, {28, 0xC7}, {30, 0xC7}, {31, 0xFD}, {33, 0x26}};
// The lookup is linear and the first match wins. A result of 0 means "not in the table".
template <size_t N>
char32_t glyphOf(const Glyph (&table)[N], int option) {
  for (const Glyph& g : table)
    if (g.option == option) return g.code;
  return 0;
}

// A function-local static: one bitmap is shared by every button paint and by the check boxes' text
// measuring. It is made on first use and lives until the program ends.
std::unique_ptr<TBitmap>& sharedBitmap() {
  static std::unique_ptr<TBitmap> bm;
  return bm;
}
}  // namespace

// The bitmap starts at 1 by 1 and Paint only ever grows it. Pixels outside the current button's
// size are left from earlier paints, and Paint copies only the client rectangle.
TBitmap& TQYbutton::offscreen() {
  auto& bm = sharedBitmap();
  if (!bm) {
    bm = std::make_unique<TBitmap>();
    bm->SetSize(1, 1);
  }
  return *bm;
}

// sizeToCaption and TcheckBox::NaturalWidth/NaturalHeight measure text on this canvas, so
// measuring needs no window handle.
TCanvas& TQYbutton::backCanvas() { return offscreen().Canvas(); }

TQYbutton::TQYbutton(TWinControl* owner) : TQYcontrol(owner) { init(); }

// The button takes the panel's parent when the panel has one, else the owner. autoSize is turned
// off before setCaption below, so the button keeps the panel's width instead of sizing to the
// caption.
TQYbutton::TQYbutton(TWinControl* owner, TPanel* panel) : TQYcontrol(panel && panel->Parent() ? panel->Parent() : owner) {
  init();
  autoSize = false;
  downLineColour = 0xFFFFFF;
  boldEdgeColour = 0x808080;
  selectedColour = 0xFFFFFF;
  if (!panel) return;
  SetBounds(panel->Left(), panel->Top(), panel->Width(), panel->Height());
  if (panel->OnClick) {
    // The panel's handler is copied into the lambda. Changing panel->OnClick later does not affect
    // the button.
    auto click = panel->OnClick;
    onClick = [click](TQYbutton* b) { click(b); };
  }
  setCaption(panel->Caption);
  Anchors = panel->Anchors;
  TabStop = true;
  panel->Hide();
  // The panel keeps a pointer to the button in its tag, so code that still holds the hidden panel
  // can reach the button.
  panel->Tag = reinterpret_cast<intptr_t>(this);
}

void TQYbutton::init() {
  // disabledColour is derived from colour, so it must be computed after it. setBounds later
  // recomputes both from a TQYcontrol parent.
  colour = os ? os->levelcolour(1.8) : fade(0xFFFFFF, 0xC40000, 5.4);
  disabledColour = fade(colour, 0xDCDCDC, 70);
  TabStop = true;
  fsize = fontSize();
  SetHeight(gp(20));
  SetCursor(Cursor::Hand);
  // The mouse handlers only translate the platform events into the button-coordinate methods
  // below, passing the shift state.
  OnMouseMove = [this](TWinControl*, TShiftState s, int x, int y) { mouseMove(x, y, s); };
  OnMouseDown = [this](TWinControl*, TMouseButton, TShiftState s, int x, int y) { mouseDown(x, y, s); };
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState s, int x, int y) { mouseUp(x, y, s); };
  // A tint left behind by a pointer that moved off the button would stay until the next visit.
  OnMouseLeave = [this](TWinControl*) { setHover(false); };
}

TQYbutton::~TQYbutton() = default;

// With no parent, the button's own enabled flag decides alone.
bool TQYbutton::isActive() const {
  if (!fenabled) return false;
  const TWinControl* p = Parent();
  return !p || p->Enabled();
}

// Width is text + gp(12), plus gp(12) for option 32, gp(24) for 33, gp(18) for any other non-zero
// option, and gp(18) for an arrow, but never less than minwidth. For example, text 50, option 5
// and a down arrow (with gp as identity) give 98. Bold measures at 1.2 × fsize: 8 gives Round(9.6)
// = 10.
void TQYbutton::sizeToCaption() {
  TCanvas& cv = backCanvas();
  setFont(cv, programFace(), bold ? static_cast<int>(Round(1.2 * fsize)) : fsize, bold ? fsBold : 0);
  int w = cv.TextWidth(fcaption) + gp(12);
  if (option == 32) w += gp(12);
  else if (option == 33) w += gp(24);
  else if (option != 0) w += gp(18);
  if (hasrightarrow || hasDownArrow) w += gp(18);
  SetWidth(std::max(w, minwidth));
}

void TQYbutton::setCaption(const std::string& text) {
  fcaption = text;
  // Only autoSize buttons are resized and invalidated here.
  if (!autoSize) return;
  sizeToCaption();
  Invalidate();
}

void TQYbutton::setFontsize(int value) {
  fsize = value;
  Canvas().Font.setSize(value);
}

void TQYbutton::setEnabled(bool value) {
  // fenabled is set first so the repaint requested next already sees it. onEnable fires on every
  // call, even when the value does not change.
  fenabled = value;
  Invalidate();
  SetEnabled(value);
  SetCursor(value ? Cursor::Hand : Cursor::No);
  if (onEnable) onEnable(this);
}

void TQYbutton::setProhibit(bool value) {
  fprohibit = value;
  // A prohibited button is disabled, and lifting the prohibition enables it again. Paint hatches
  // it while fprohibit holds.
  setEnabled(!value);
}

// An inactive button ignores the value and only drops a mouse capture it still holds, so a
// disabled button cannot keep the mouse.
void TQYbutton::setState(int value) {
  if (!isActive()) {
    if (hasDesktop() && HandleAllocated() && desktop().capture() == Handle()) desktop().releaseCapture();
    return;
  }
  fstate = value;
  // A state button clears hover when it goes down. Other buttons capture the mouse so they still
  // see the release outside their rectangle. Going up releases the capture only when the pointer
  // is no longer over the button.
  if (value == but_down) {
    if (isStateBut) fhover = false;
    else if (hasDesktop()) desktop().setCapture(Handle());
  } else if (value == but_up && !fhover && hasDesktop() && desktop().capture() == Handle()) {
    desktop().releaseCapture();
  }
  Invalidate();
}

void TQYbutton::setHover(bool value) {
  // Re-applying the current state runs setState's capture rules and repaints with the new hover.
  if (!isActive() || value == fhover) return;
  fhover = value;
  setState(fstate);
}

// Each call recomputes both colours from a TQYcontrol parent, overriding those set by init. The
// return value chains placement: (10, 5, 80, 20) returns 90.
int TQYbutton::setBounds(int left, int top, int width, int height) {
  if (auto* p = dynamic_cast<TQYcontrol*>(Parent())) {
    colour = fade(p->colour, 0xFFFFFF, 40);
    disabledColour = fade(p->colour, 0xDCDCDC, 60);
  }
  SetBounds(left, top, width, height);
  Invalidate();
  return left + width;
}

// This form keeps the width and resets the height to gp(20).
int TQYbutton::setBounds(int left, int top) { return setBounds(left, top, Width(), gp(20)); }

// right 200 with width 80 places left at 120 and returns 120.
int TQYbutton::setBoundsR(int right, int top, int width, int height) {
  setBounds(right - width, top, width, height);
  return right - width;
}

int TQYbutton::setBoundsR(int right, int top) { return setBoundsR(right, top, Width(), gp(20)); }

// Hover follows the pointer on every move. Only while the button is down are the point and shift
// recorded and onMove fired, which makes it a drag report.
void TQYbutton::mouseMove(int x, int y, TShiftState s) {
  setHover(ClientRect().contains(TPoint{x, y}));
  if (fstate == but_down) {
    moveTp = {x, y};
    fshift = s;
    if (onMove) onMove(this);
  }
}

// Quick buttons take no mouse input at all. An inactive button only gives up a capture it holds.
void TQYbutton::mouseDown(int x, int y, TShiftState s) {
  if (isQuickBut) return;
  if (!isActive()) {
    if (hasDesktop() && desktop().capture() == Handle()) desktop().releaseCapture();
    return;
  }
  downTp = moveTp = {x, y};
  // This marks that the press began on this button. mouseUp clicks only when it is set.
  fpressedInside = true;
  // A state button toggles: a down state goes up; an up state goes down. Other buttons always go
  // down.
  setState(isStateBut && fstate == but_down ? but_up : but_down);
  fshift = s;
  if (hasDesktop()) desktop().setCapture(Handle());
  if (onDown) onDown(this);
}

void TQYbutton::mouseUp(int x, int y, TShiftState s) {
  if (isQuickBut) return;
  if (!isActive()) {
    if (hasDesktop() && desktop().capture() == Handle()) desktop().releaseCapture();
    return;
  }
  // A state button keeps the state its mouseDown gave it.
  if (!isStateBut) setState(but_up);
  moveTp = {x, y};
  if (hasDesktop() && desktop().capture() == Handle()) desktop().releaseCapture();
  // onMove and onUp fire for every release, including one outside the button that will not click.
  if (onMove) onMove(this);
  fshift = s;
  if (onUp) onUp(this);
  // A press taken back by moving off the button before the release is no click.
  const bool inside = ClientRect().contains(TPoint{x, y});
  const bool pressed = fpressedInside;
  // The flag is cleared before any early return, so a release without a fresh press never clicks.
  fpressedInside = false;
  if (!inside || !pressed) {
    fhover = false;
    Invalidate();
    return;
  }
  if (onClick) {
    fhover = false;
    onClick(this);
    // onClick runs first. onOption follows only when the release falls in the rightmost 12 pixels
    // and options are shown: with width 100, x = 92 lies in Rect(88, 0, 100, H).
    if (hasOptions && onOption && Rect(Width() - 12, 0, Width(), Height()).contains(TPoint{x, y})) onOption(this);
  } else if (modalResult != 0) {
    // The nearest enclosing form gets the modal result. With no form among the parents nothing
    // happens.
    for (TWinControl* p = Parent(); p; p = p->Parent())
      if (auto* f = dynamic_cast<TForm*>(p)) {
        f->ModalResult = modalResult;
        break;
      }
  }
}

// This is mouseUp's click tail without the options zone or the hover reset, for keyboard use.
// Quick and inactive buttons do nothing.
void TQYbutton::click() {
  if (isQuickBut || !isActive()) return;
  if (onClick) {
    onClick(this);
  } else if (modalResult != 0) {
    for (TWinControl* p = Parent(); p; p = p->Parent())
      if (auto* f = dynamic_cast<TForm*>(p)) {
        f->ModalResult = modalResult;
        break;
      }
  }
}

LRESULT TQYbutton::WndProc(TMsg& m) {
  switch (m.message) {
    case WM_KEYDOWN:
      // A focused button: Enter presses it, Space when it comes up, as the platform's buttons do
      // (pressed on the way down, the blank Space types would go to a dialog the press opens).
      if (m.wParam == static_cast<WPARAM>(VK_RETURN)) {
        click();
        return 0;
      }
      if (m.wParam == static_cast<WPARAM>(VK_SPACE)) {
        fspaceDown = true;
        return 0;
      }
      break;
    case WM_KEYUP:
      // std::exchange clears the flag and reports whether it was set. A Space release without a
      // Space press on this focused button does not click.
      if (m.wParam == static_cast<WPARAM>(VK_SPACE) && std::exchange(fspaceDown, false)) {
        click();
        return 0;
      }
      break;
    case wm_rescale:
      // The control set's font size is read again after a magnification change, and setCaption
      // resizes autoSize buttons to it.
      fsize = fontSize();
      setCaption(fcaption);
      Invalidate();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Losing or gaining focus disarms Space, so a key pressed before the focus moved cannot
      // click on its release.
      fspaceDown = false;
      Invalidate();  // the focus frame
      break;
    default:
      break;
  }
  return TQYcontrol::WndProc(m);
}

// p is the press offset that shifts all content: gp(2) when down, 0 for quick buttons or when up.
void TQYbutton::paintFace(TCanvas& cv, int W, int H, int& p, bool act) {
  if (fstate == but_down) {
    cv.Brush.Color = static_cast<TColor>(isStateBut || isQuickBut ? selectedColour : 0xEAEAEA);
    cv.Pen.Color = 0x808080;
    cv.Rectangle(0, 0, W, H);
    // The bottom and right edges are redrawn in downLineColour over the grey frame.
    cv.Pen.Color = static_cast<TColor>(downLineColour);
    cv.MoveTo(0, H - 1);
    cv.LineTo(W - 1, H - 1);
    cv.LineTo(W - 1, 0);
    p = isQuickBut ? 0 : gp(2);
    return;
  }
  // The face colour is chosen in this order: hover on an active button uses hovercolour, or colour
  // faded when hovercolour is 0; then colour when active; then disabledColour.
  const int32_t face = fhover && act ? (hovercolour ? hovercolour : fade(colour, 0xFFFFFF, 50))
                       : act         ? colour
                                     : disabledColour;
  cv.Brush.Color = static_cast<TColor>(face);
  cv.Pen.Color = static_cast<TColor>(boldEdgeColour);
  cv.Rectangle(0, 0, W, H);
  // A light line across the top and down the left side, drawn over the frame.
  cv.Pen.Color = 0xDCDCDC;
  cv.MoveTo(0, H);
  cv.LineTo(0, 0);
  cv.LineTo(W, 0);
  if (fhover && act && os && os->blend) os->blend->Tint(cv, Rect(0, 0, W, H), 0x0000FF, 3);
}

void TQYbutton::paintCaption(TCanvas& cv, int W, int H, int p, bool act, int x) {
  (void)W;
  // y is the vertical centre moved by the press offset. The fallback centres the caption's extent
  // on it.
  const int y = H / 2 + p;
  auto out = [&](int dx) {
    // With a non-zero texttop and fontman, the caption is placed from that fixed top instead of
    // being centred.
    if (texttop != 0 && fontman) {
      fontman->TopTextOut(cv, x + dx, texttop + p + dx, fcaption);
    } else {
      const TSize sz = cv.TextExtent(fcaption);
      cv.TextOut(x + dx, y - sz.cy / 2 + dx, fcaption);
    }
  };
  // An inactive caption gets a white copy one pixel down and right, with the normal colour drawn
  // over it. The font colour is restored in between.
  if (!act) {
    const TColor keep = cv.Font.Color;
    cv.Font.Color = clWhite;
    out(1);
    cv.Font.Color = keep;
  }
  out(0);
}

void TQYbutton::paintContent(TCanvas& cv, int W, int H, int p, bool act) {
  const TColor ink = cv.Font.Color;
  const int bodySize = bold ? static_cast<int>(Round(1.2 * fsize)) : fsize;
  const TFontStyles bodyStyle = bold ? fsBold : 0;
  // A set ch overrides every option. Its size scales fontSize by widthLimit / 0.8, so fontSize 10
  // with widthLimit 0.8 gives 10.
  if (ch != 0) {
    setFont(cv, programFace(), static_cast<int>(Round(fontSize() * widthLimit / 0.8)));
    inkCentred(cv, utf8(ch), W / 2, H / 2 + p);
    return;
  }
  const int o = option;
  if (o == 1 || o == 12) {
    setFont(cv, "Arial", arialSize(14), fsBold);
    inkCentred(cv, o == 1 ? "+" : "-", W / 2 + p, H / 2 + p);
  } else if (o == 2) {
    TRect box = Rect(H / 8, H / 8, W - H / 8, H - H / 8);
    box.offset(p, p);
    if (fontman) fontman->drawCharInBox(cv, utf8(0xB0), symbolFace("Wingdings"), box);
  } else if (char32_t g = glyphOf(kWebGlyphs, o); g != 0) {
    // When widthLimit is set the glyph is capped by the width: arialSize 11, W 20 and widthLimit
    // 0.4 give min(11, 8) = 8.
    int size = arialSize(11);
    if (widthLimit > 0) size = std::min(size, static_cast<int>(Round(W * widthLimit)));
    if (o == 25) size = static_cast<int>(Round(size * 0.8));
    setFont(cv, symbolFace("Webdings"), size);
    if (rotation != 0) {
      // trans is made on first rotated paint and kept. It is cleared after the glyph so later
      // drawing on the shared canvas is not rotated.
      if (!trans) trans = std::make_unique<Ttrans>();
      trans->move(cv, 0, H, rotation);
      inkCentred(cv, utf8(g), W / 2 + p, H / 2 + p);
      trans->clear();
    } else {
      inkCentred(cv, utf8(g), W / 2 + p, H / 2 + p);
    }
  } else if (char32_t sg = glyphOf(kSymbolGlyphs, o); sg != 0) {
    const bool web = o == 19 || o == 22 || o == 23;
    // Symbol glyphs scale with this button's fsize relative to the set's size, with max(1, ...)
    // guarding a zero size. For example, 13 with fsize 8 and fontSize 10 gives Round(10.4) = 10.
    const int size = static_cast<int>(Round(arialSize(13) * static_cast<double>(fsize) / std::max(1, fontSize())));
    setFont(cv, symbolFace(web ? "Webdings" : "Wingdings"), size);
    if (act) cv.Font.Color = o == 31 ? TColor(0x0000FF) : clBlue;
    // Only option 23 is shifted by extraMargin.
    const int m = o == 23 ? extraMargin : 0;
    const std::string gs = utf8(sg);
    cv.TextOut(5 + p + m, 1 + p + m, gs);
    // The ink is restored before the caption, which would otherwise take the glyph's colour.
    cv.Font.Color = ink;
    setFont(cv, programFace(), bodySize, bodyStyle);
    // The caption starts past the glyph. p sits inside gp here, unlike in the other branches.
    paintCaption(cv, W, H, p, act, gp(p + (o == 33 ? 31 : 25)));
  } else if (o == 11 || o == 13) {
    setFont(cv, symbolFace("Wingdings"), arialSize(10));
    cv.Font.Color = clBlue;
    inkCentred(cv, utf8(o == 11 ? 0xC5 : 0x30), W / 2 + p, H / 2 + p);
  } else if (o == 15) {
    setFont(cv, "Arial", arialSize(11));
    const std::string dot = "\u25CF";
    cv.TextOut(W / 2 + fixx - cv.TextWidth(dot) / 2, p + fixy, dot);
  } else if (o == 17) {
    setFont(cv, "Times New Roman", arialSize(7));
    inkCentred(cv, "1:1", W / 2 + p, H / 2 + p);
  } else if (o == 18 || o == 20) {
    setFont(cv, symbolFace(o == 18 ? "Wingdings" : "Webdings"), arialSize(o == 18 ? 11 : 10));
    inkCentred(cv, o == 18 ? utf8(0x33) : "q", W / 2 + p, (p + H + p) / 2);
  } else if (o == 32) {
    // Option 32 is a bold caption with a down triangle gp(13) from the right edge, which is the
    // extra gp(12) that sizeToCaption adds.
    setFont(cv, programFace(), bodySize, fsBold);
    paintCaption(cv, W, H, p, act, gp(p + 7));
    setFont(cv, "Arial", static_cast<int>(Round(0.9 * bodySize)));
    cv.TextOut(W - gp(13) + p, gp(4) + p, "\u25BC");
  } else if (o == 34) {
    cv.Pen.Color = fenabled ? TColor(0) : TColor(0x808080);
    cv.Pen.Width = 1;
    // The centre is (x, y), each arm is a long, each arrowhead is h. With W = H = 24 and p = 0: x
    // = y = 11, a = 8 and h = 2, so the horizontal line runs from 3 to 19.
    const int x = W / 2 + p - 1, y = H / 2 + p - 1, a = W / 3, h = a / 3;
    auto line = [&](std::initializer_list<TPoint> pts) {
      auto it = pts.begin();
      cv.MoveTo(it->X, it->Y);
      for (++it; it != pts.end(); ++it) cv.LineTo(it->X, it->Y);
    };
    line({{x - a, y}, {x + a, y}});
    line({{x - a + h, y + h}, {x - a, y}, {x - a + h + 1, y - h - 1}});
    line({{x + a - h, y + h}, {x + a, y}, {x + a - h - 1, y - h - 1}});
    line({{x, y - a}, {x, y + a}});
    line({{x - h, y - a + h}, {x, y - a}, {x + h + 1, y - a + h + 1}});
    line({{x - h, y + a - h}, {x, y + a}, {x + h + 1, y + a - h - 1}});
  } else {
    // The caption face (options 0, 16 and any value above 34).
    setFont(cv, programFace(), bodySize, bodyStyle);
    const int tw = cv.TextWidth(fcaption);
    // A tool icon reserves 34 pixels before the caption.
    int x = gp(6) + p + fixx + (toolicon ? 34 : 0);
    // align 2 right-aligns the caption, clear of the options zone. align 6 centres it without the
    // press offset: W 100 and text 40 give x = 30.
    if (align == 2) x = W - tw - gp(6) - (hasOptions ? 12 : 0);
    else if (align == 6) x = (W - tw) / 2;
    paintCaption(cv, W, H, p, act, x);
    if (toolicon && toolbm) {
      // The icon is first drawn into the 32 by 32 toolbm, which Paint filled with the face's brush
      // colour, and is then stretched into a gp(22) square.
      toolbm->Canvas().Draw(0, 0, *toolicon);
      cv.StretchDraw(Rect(p + 3, p + 2, p + 3 + gp(22), p + 2 + gp(22)), *toolbm);
      if (fstate == but_down) {
        cv.Pen.Color = static_cast<TColor>(downLineColour);
        cv.MoveTo(0, H - 1);
        cv.LineTo(W - 1, H - 1);
        cv.LineTo(W - 1, 0);
      }
    }
    // The divider sits 12 pixels from the right, matching the onOption hit area in mouseUp.
    if (hasOptions) {
      cv.Pen.Color = 0x808080;
      cv.MoveTo(W - 12 + p, p);
      cv.LineTo(W - 12 + p, H);
      cv.Pen.Color = clWhite;
      cv.MoveTo(W - 11 + p, p);
      cv.LineTo(W - 11 + p, H - 2);
      setFont(cv, "Arial", bodySize);
      if (fontman) fontman->BaseTextOut(cv, W - 11 + p, H - 4 + p, "\u25BA");
      else cv.TextOut(W - 11 + p, H - 4 + p - cv.TextHeight("\u25BA"), "\u25BA");
    }
  }
  // Arrows are drawn after every branch except ch, which returned earlier. They take the gp(18)
  // that sizeToCaption reserves.
  if (hasrightarrow || hasDownArrow) {
    setFont(cv, "Arial", fontSizeOf(7));
    const std::string arrow = hasrightarrow ? "\u25BA" : "\u25BC";
    const TSize sz = cv.TextExtent(arrow);
    cv.TextOut(W - 13 + p, (H - sz.cy) / 2, arrow);
  }
}

void TQYbutton::Paint() {
  TCanvas& own = Canvas();
  const int W = Width(), H = Height();
  // There is no canvas handle or an empty size: nothing is painted, including the prohibit hatch.
  if (!own.Handle() || W <= 0 || H <= 0) return;
  try {
    TBitmap& bm = offscreen();
    // The shared bitmap only grows, to the largest size of any button painted so far.
    if (bm.Width() < W || bm.Height() < H) bm.SetSize(std::max(bm.Width(), W), std::max(bm.Height(), H));
    TCanvas& cv = bm.Canvas();
    const bool act = isActive();
    int p = 0;
    cv.Pen.Width = 1;
    cv.Pen.Style = psSolid;
    cv.Brush.Style = bsSolid;
    // paintFace must run first: it sets p for all later drawing and leaves the brush colour that
    // toolbm is filled with.
    paintFace(cv, W, H, p, act);
    if (toolicon && !toolbm) {
      toolbm = std::make_unique<TBitmap>();
      toolbm->SetSize(32, 32);
    }
    if (toolbm) {
      toolbm->Canvas().Brush.Color = cv.Brush.Color;
      toolbm->Canvas().FillRect(Rect(0, 0, 32, 32));
    }
    // An inactive button's text is grey whatever its colours. The hover colour applies only when
    // active.
    cv.Font.Color = !act ? TColor(0x808080) : static_cast<TColor>(fhover ? fontHoverColour : fontcolour);
    cv.Font.setSize(fontSize());
    cv.Handle()->setBkMode(BkMode::Transparent);
    paintContent(cv, W, H, p, act);
    TRect box = ClientRect();
    box.offset(p, p);
    const bool down = fstate == but_down;
    // onDrawing can still draw into the off-screen image before it is copied. onDraw then draws on
    // the screen canvas after the copy, and the focus frame goes on top of both.
    if (onDrawing) onDrawing(this, 0, down, box);
    own.CopyRect(ClientRect(), cv, ClientRect());
    if (onDraw) onDraw(this, 0, down, box);
    if (holdsFocus(*this) && !isQuickBut) focusFrame(own, W, H);
  } catch (const std::exception&) {
    // A failed paint is only logged with its size. The window keeps whatever was copied before the
    // failure.
    YoNumbers("TQYbutton paint: ", {static_cast<double>(W), static_cast<double>(H)});
  }
  // The hatch is drawn outside the try block, on the screen canvas, so it appears even after a
  // failed paint.
  if (fprohibit) {
    own.Pen.Color = 0xA0A0FF;
    own.Pen.Width = 1;
    for (int yy = 0; yy < H; yy += 3) {
      own.MoveTo(0, yy);
      // Every third row draws a diagonal from (0, yy) to (H - 1 - yy, H - 1). With H = 20, yy = 0
      // reaches (19, 19) and yy = 18 reaches (1, 19).
      own.LineTo(H - 1 - yy, H - 1);
    }
  }
}

// ---- TcheckBox ----------------------------------------------------------------------------------

TcheckBox::TcheckBox(TWinControl* owner) : TCustomControl(owner) {
  // The background comes from a TQYcontrol owner, else from dlgColour set by initControlSet.
  if (auto* q = dynamic_cast<TQYcontrol*>(owner)) fcolour = q->colour;
  else fcolour = dlgColour;
  colour = fcolour;
  Color = static_cast<TColor>(fcolour);
  fontsize = fontSize();
  SetBounds(Left(), Top(), gp(100), gp(16));
  SetCursor(Cursor::Hand);
  TabStop = true;
  OnResize = [this](TWinControl*) { layout(); };
  // Any mouse release on the box toggles it, whichever button was used and wherever the pointer
  // is.
  OnMouseUp = [this](TWinControl*, TMouseButton, TShiftState, int, int) { click(); };
  // layout sizes the bitmap and draws it for the first time.
  layout();
}

// Delayed onClick calls that click() has already queued check this flag and the weak_ptr, and do
// nothing once the box is gone.
TcheckBox::~TcheckBox() { *falive = false; }

void TcheckBox::setCaption(const std::string& text) {
  fcaption = text;
  layout();
}

void TcheckBox::setChecked(bool value) {
  fchecked = value;
  redrawBitmap();
}

void TcheckBox::setVarious(bool value) {
  fvarious = value;
  redrawBitmap();
}

void TcheckBox::setEnabled(bool value) {
  fenabled = value;
  SetEnabled(value);
  redrawBitmap();
}

void TcheckBox::setProhibit(bool value) {
  fprohibit = value;
  setEnabled(!value);
}

// The bitmap is not redrawn here, so the new colour shows at the next redrawBitmap.
void TcheckBox::setColour(int32_t value) {
  fcolour = value;
  colour = value;
  Color = static_cast<TColor>(value);
}

void TcheckBox::setAutosize(bool value) {
  fauto = value;
  layout();
}

// Width is the caption (or gp(150) when empty) plus 2.5 × fontsize for the mark, plus 4. Text 60
// with fontsize 8 gives 84. Radio captions are measured bold, since a checked radio caption is
// drawn bold.
int TcheckBox::NaturalWidth() {
  int w = Width();
  try {
    TCanvas& cv = TQYbutton::backCanvas();
    setFont(cv, programFace(), fontsize, asRadio ? fsBold : 0);
    const int text = fcaption.empty() ? gp(150) : cv.TextWidth(fcaption);
    w = text + static_cast<int>(Round(2.5 * fontsize)) + 4;
  } catch (const std::exception&) {
    // the current width stands
  }
  return std::max(w, gp(18));
}

int TcheckBox::NaturalHeight() {
  // An autosized box is a single line. Otherwise the caption is word-wrapped to the width minus
  // gp(18), with gp(8) added, and without fontman the height is just gp(18).
  if (fauto) return gp(18);
  int h = 0;
  if (fontman) {
    TCanvas& cv = TQYbutton::backCanvas();
    setFont(cv, programFace(), fontSize());
    h = fontman->WordWrap(cv, 0, 0, Width() - gp(18), fcaption, false);
  }
  return std::max(h + gp(8), gp(18));
}

char32_t TcheckBox::markChar() const {
  // Precedence is various, then checked, then unchecked. negative changes only a checked check
  // box.
  if (asRadio) return fvarious ? 0xA5 : fchecked ? 0xA4 : 0xA1;
  return fvarious ? 0x6E : fchecked ? (negative ? 0xFD : 0xFE) : 0xA8;
}

int32_t TcheckBox::markColour() const {
  // Checks are made in this order: a white caption gives -1, so the mark takes the caption colour;
  // then disabled; then various; then unchecked; then checked, where negative selects its own
  // colour.
  if (fontcolour == 0xFFFFFF) return -1;
  if (!fenabled) return 0xC0C0C0;
  if (fvarious) return varColour;
  if (!fchecked) return 0x0000A0;
  return negative ? 0x000080 : 0x008000;
}

void TcheckBox::layout() {
  if (fauto && !fcaption.empty()) {
    const int w = NaturalWidth();
    if (w != Width()) {
      // OnResize is detached while resizing, because SetBounds would otherwise call layout again
      // from inside itself.
      auto keep = std::move(OnResize);  // the new width would lay out again
      OnResize = nullptr;
      const int right = Left() + Width();
      // A right-aligned box keeps its right edge: left 100, width 80 and a new width 60 give left
      // 120.
      SetBounds(rightaligned ? right - w : Left(), Top(), w, Height());
      OnResize = std::move(keep);
    }
  }
  // The bitmap follows the control's size, never below 1 by 1.
  if (bm.Width() != Width() || bm.Height() != Height()) bm.SetSize(std::max(Width(), 1), std::max(Height(), 1));
  redrawBitmap();
}

void TcheckBox::redrawBitmap() {
  const int W = bm.Width(), H = bm.Height();
  // A 1-pixel bitmap means the box has not been sized yet. Nothing is drawn or invalidated.
  if (W <= 1) return;
  try {
    TCanvas& cv = bm.Canvas();
    // An fcolour of 0 counts as unset. It is taken from the parent once and then kept.
    if (fcolour == 0 && Parent()) {
      if (auto* q = dynamic_cast<TQYcontrol*>(Parent())) fcolour = q->colour;
      else fcolour = static_cast<int32_t>(Parent()->Color);
    }
    cv.Brush.Style = bsSolid;
    cv.Brush.Color = static_cast<TColor>(fcolour);
    cv.FillRect(Rect(0, 0, W, H));
    cv.Handle()->setBkMode(BkMode::Transparent);
    const bool boldCaption = fchecked && asRadio;
    setFont(cv, programFace(), fontsize, boldCaption ? fsBold : 0);
    const TColor capColour = !fenabled ? TColor(0xC0C0C0) : static_cast<TColor>(fchecked ? selectedFontColour : fontcolour);
    cv.Font.Color = capColour;
    const int x0 = static_cast<int>(Round(2.5 * fontsize));
    if (rightaligned) {
      const TSize sz = cv.TextExtent(fcaption);
      cv.TextOut(W - x0 - sz.cx, (H - sz.cy) / 2, fcaption);
    } else if (fauto) {
      const auto bracket = fcaption.find('[');
      // When enabled, the part from the first '[' onward is drawn in blue after the head: "Size
      // [mm]" gives "Size " and then "[mm]". A disabled caption is drawn whole in one colour.
      const std::string head = fenabled && bracket != std::string::npos ? fcaption.substr(0, bracket) : fcaption;
      // An empty caption is measured as "A" so the line height still centres the text.
      const TSize sz = cv.TextExtent(fcaption.empty() ? std::string("A") : fcaption);
      const int y = (H - sz.cy) / 2;
      cv.TextOut(x0, y, head);
      if (head.size() < fcaption.size()) {
        cv.Font.Color = clBlue;
        cv.TextOut(x0 + cv.TextWidth(head), y, fcaption.substr(head.size()));
        cv.Font.Color = capColour;
      }
    } else if (fontman) {
      fontman->WordWrap(cv, x0, gp(4), W - gp(18), fcaption, true);
    }
    const int32_t mc = markColour();
    // The mark scales with this box's fontsize relative to the set's size, with a zero size
    // guarded.
    setFont(cv, symbolFace("Wingdings"), arialSize(Round(9.0 * fontsize / std::max(1, fontSize()))));
    cv.Font.Color = mc < 0 ? capColour : static_cast<TColor>(mc);
    const std::string mark = utf8(markChar());
    const TSize ms = cv.TextExtent(mark);
    int m = 0;
    if (rightaligned) {
      // m moves the hatch to the mark square at the right end.
      m = W - H;
      cv.TextOut(W - ms.cx, (H - ms.cy) / 2, mark);
    } else if (fauto || !fontman) {
      cv.TextOut(0, (H - ms.cy) / 2, mark);
    } else {
      // A word-wrapped caption's mark is placed from the top so it lines up with the first line.
      fontman->TopTextOut(cv, 0, gp(3), mark);
    }
    if (fprohibit) {
      cv.Pen.Color = 0xA0A0FF;
      cv.Pen.Width = 1;
      for (int y = 0; y < H; y += 3) {
        cv.MoveTo(m, y);
        cv.LineTo(m + H - y, H);
      }
    }
    // The canvas font is reset to the set's default after drawing.
    setFont(cv, programFace(), fontSize());
  } catch (const std::exception&) {
    // the bitmap stays as far as it was drawn
  }
  // The bitmap is only shown through Paint, so every redraw, even a partial one, requests a
  // repaint.
  Invalidate();
}

void TcheckBox::Paint() {
  TQYcontrol::Paint();
  TCanvas& cv = Canvas();
  cv.Draw(0, 0, bm);
  // The frame is shown only while the desktop's focus is this window handle.
  if (HandleAllocated() && hasDesktop() && desktop().focus() == Handle()) {
    // The focus: a dotted frame round the whole box, as the platform's check boxes show it.
    cv.Brush.Style = bsClear;
    cv.Pen.Style = psDot;
    cv.Pen.Color = 0;
    cv.Rectangle(0, 0, Width(), Height());
    cv.Pen.Style = psSolid;
    cv.Brush.Style = bsSolid;
  }
}

LRESULT TcheckBox::WndProc(TMsg& m) {
  switch (m.message) {
    case wm_rescale:
      // The check box ignores magnification changes and keeps its size.
      return 0;
    case WM_KEYDOWN:
      if (m.wParam == static_cast<WPARAM>(VK_SPACE)) {
        // Space clicks when the key goes down, unlike the button. Disabled or prohibited boxes
        // swallow it.
        if (fenabled && !fprohibit) click();
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    default:
      break;
  }
  return TQYcontrol::WndProc(m);
}

void TcheckBox::click() {
  // The state toggles at once. The report follows only when both onClick and os exist.
  setChecked(!fchecked);
  if (!onClick || !os) return;
  std::weak_ptr<bool> alive = falive;
  os->delay(25, [this, alive](TtrailSource*) {
    // At firing time the box must still exist, flagged alive, and must still have an onClick,
    // since the handler may have been removed during the 25 ms.
    if (auto a = alive.lock(); a && *a && onClick) onClick(this);
  });
}
