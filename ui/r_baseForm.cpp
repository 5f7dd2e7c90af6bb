// TbaseForm: the borderless main-window form, its caption bar, hit codes, self-made drag and
// edge resize, placement on a monitor and the application-wide failure handler.
#include "ui/r_baseForm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>
#include <utility>

#include "core/TQYini.h"
#include "core/Tyo.h"
#include "core/r_Monitors.h"
#include "core/r_log.h"
#include "core/os_drawing.h"
#include "core/os_numbertext.h"
#include "core/text_seams.h"
#include "platform/fonts.h"
#include "platform/numbers.h"
#include "platform/windows.h"
#include "ui/r_PopUpList.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fade;
using controlset::fontSizeOf;
using controlset::gp;
using controlset::programFace;

// The form registered by start(); the destructor clears it only while it still points at this
// form, so a form registered later keeps its registration.
TbaseForm* baseform = nullptr;

namespace {
// Longest gap, in desktop ticks, between a left release and the next left press for the press to
// count as a double click.
constexpr uint32_t kDoubleClickMs = 500;

// Splits "a,b,c" at commas.
std::vector<std::string> splitCommas(const std::string& s) {
  // Every comma closes a field and the rest always forms a last one, so "a,,b" gives three fields,
  // "a," gives "a" and "", and "" gives one empty field.
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}
// std::stoi skips leading blanks and stops at the first non-digit, so "12px" reads 12; an empty,
// non-numeric or out-of-range field throws and is read as 0.
int toInt(const std::string& s) {
  try {
    size_t used = 0;
    const int v = std::stoi(s, &used);
    return v;
  } catch (...) {
    return 0;  // non-numeric fields read as 0
  }
}
}  // namespace

TbaseForm::TbaseForm() { Caption = "OMBRANT"; }

TbaseForm::~TbaseForm() {
  if (baseform == this) baseform = nullptr;
}

// Order matters: the global is set and the handlers are wired before placement, and the caption
// height is set before the title is rendered and before the final doResize lays out the client.
void TbaseForm::start() {
  baseform = this;
  if (!os) createOs();
  OnMouseMove = [this](TWinControl*, TShiftState s, int x, int y) { doMouseMove(x, y, (s & ssLeft) != 0); };
  OnMouseDown = [this](TWinControl*, TMouseButton b, TShiftState, int x, int y) {
    if (b != mbLeft) return;
    // Double clicks are recognised here: the window layer reports single presses only.
    const uint32_t now = hasDesktop() ? desktop().now() : 0;
    // The gap is unsigned and measured from the last release, so a clock behind that release wraps
    // to a huge value and fails the test. Example: release at tick 1000 at (10,5), press at 1300
    // at (12,6): 300 < 500, and both offsets are under 4, so it is a double click.
    const bool dbl = now - lastUpTick < kDoubleClickMs && std::abs(x - lastUpX) < 4 && std::abs(y - lastUpY) < 4;
    // The release cleared `hit`; with no move since, the press itself says what it is over.
    if (dbl && hit == hit_none) classify(x, y);
    if (dbl && hit == hit_caption) {
      // Zeroing the release tick makes a third quick press count as a single press instead of a
      // second double click.
      lastUpTick = 0;
      doDblClick();
      return;
    }
    // Everything that is not a caption double click falls through to the plain press, which acts
    // on the current hit code.
    doMouseDown(x, y);
  };
  OnMouseUp = [this](TWinControl*, TMouseButton b, TShiftState, int x, int y) {
    if (b != mbLeft) return;
    // The tick is taken on release, so the double-click gap runs from release to press.
    lastUpTick = hasDesktop() ? desktop().now() : 0;
    lastUpX = x;
    lastUpY = y;
    doMouseUp(x, y);
  };
  OnMouseLeave = [this](TWinControl*) { doMouseLeave(); };
  OnResize = [this](TWinControl*) { doResize(); };

  // Placement at start: the monitor, the centred 1280 × 720 box and the stored box.
  TQYini& ini = settings();
  // A stored monitor name is looked up among the current monitors; with no stored name the first
  // monitor is chosen.
  if (os && os->monitors) {
    const std::string name = ini.readString("settings", "monitor", "");
    os->monitors->setIndex(name.empty() ? 0 : os->monitors->findFromFullName(name));
  }
  const TRect work = os ? os->workarea() : Rect(0, 0, 1920, 1080);
  // The default box is centred in the work area and kept relative to its origin, the same way
  // doResize records lastBox. Example: a 1920 × 1080 area gives Left 320 and Top 180.
  lastBox = Bounds((work.width() - 1280) / 2, (work.height() - 720) / 2, 1280, 720);
  const std::string last = ini.readString("settings", "last box", "");
  if (last.empty()) {
    // With no stored box, the form only moves to the centred position and keeps its present size.
    SetBounds(lastBox.Left, lastBox.Top, Width(), Height());
  } else {
    auto f = splitCommas(last);
    // Padding to five fields makes a short or damaged entry read its missing numbers as 0 instead
    // of indexing past the end.
    f.resize(5);
    // "no" marks a restored form stored as left, top, width, height; any other first field marks a
    // maximised one, whose numbers are lastBox's edges as closedown writes them.
    if (f[0] == "no") {
      setBoundsChecked(toInt(f[1]), toInt(f[2]), toInt(f[3]), toInt(f[4]));
    } else {
      // This keeps the next doResize from overwriting the lastBox just read with the bounds the
      // window has now.
      firstResize = true;
      lastBox = Rect(toInt(f[1]), toInt(f[2]), toInt(f[3]), toInt(f[4]));
      // Only with two or more monitors does the form take the whole box of the current monitor
      // here.
      if (os && os->monitors && os->monitors->count() >= 2) {
        const TRect r = os->monitors->box(os->monitors->currentIndex());
        SetBounds(r.Left, r.Top, r.width(), r.height());
      }
    }
  }

  setCapH(gp(22));
  leftx = gp(120);
  xBox = TRect{};
  fstatusRect = TRect{};
  colour = fade(0xEAC8AC, 0, 5);
  menuStr.clear();
  statusx = leftx;
  iconTransparentColour = 0x0000FF;
  // A hint window class set elsewhere is left in place.
  if (hasDesktop() && !Application().HintWindowClass)
    Application().HintWindowClass = [] { return std::make_unique<TQYhintWindow>(); };
  // A click must find the tabs where they will stand, even before the first paint shows them.
  if (textAfterFirstPaint && hasDesktop())
    desktop().beforeFirstPress = [this, alive = std::weak_ptr<bool>(fheldAlive)] {
      if (alive.lock()) layOutHeldTextNow();
    };
  setTitle("OMBRANT");
  doResize();
}

void TbaseForm::setIcon(std::vector<int32_t> pixels) {
  icon = std::move(pixels);
  // The pixels are kept whatever their count, but only a 32 × 32 icon (1024 values) is sent to the
  // desktop.
  if (icon.size() != 32 * 32 || !hasDesktop()) return;
  std::vector<uint32_t> argb(icon.size());
  for (size_t i = 0; i < icon.size(); ++i) {
    const uint32_t c = static_cast<uint32_t>(icon[i]);
    // Red and blue are swapped and full alpha is added, while the transparent colour becomes 0.
    // Example: 0xFF0000 becomes 0xFF0000FF.
    argb[i] = icon[i] == iconTransparentColour ? 0 : 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  desktop().backend().setWindowIcon(Handle(), argb, 32, 32);
  Invalidate();
}

void TbaseForm::setCapH(int height) {
  // The caption is at least 4 pixels high. The title is rendered again because its bitmap height
  // is derived from the caption height.
  fcapH = std::max(4, height);
  if (!fTitle.empty()) setTitle(fTitle);
  setClient();
  Invalidate();
}

// Text waits while the first paint has not finished and the fonts are not yet set up.
bool TbaseForm::textHeld() const { return textAfterFirstPaint && !ffirstPainted && !fontsSetUp(); }

void TbaseForm::layOutHeldTextNow() {
  ffirstPainted = true;
  // std::exchange clears the owed flag and returns its old value, so text is laid out only if a
  // setter was deferred.
  if (!std::exchange(ftextOwed, false)) return;
  layOutHeldText();
  Invalidate();
}

void TbaseForm::layOutHeldText() {
  setTitle(fTitle);
  setStatus(fstatus);
}

void TbaseForm::setTitle(const std::string& text) {
  fTitle = text;
  // The window caption follows the title at once, even while its rendering waits.
  Caption = text;
  if (textHeld()) {
    ftextOwed = true;
    Invalidate();
    return;
  }
  // Two renderings are kept, one on the active caption colour and one on the inactive grey, and
  // Paint picks between them by `active`.
  renderTitle(titlebm, colour);
  renderTitle(titlebm2, 0xDCDCDC);
  Invalidate();
}

void TbaseForm::renderTitle(TBitmap& bm, int32_t background) const {
  const int c = fcapH;
  TCanvas& cv = bm.Canvas();
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSizeOf(16));
  cv.Font.setStyle(0);
  cv.Font.Color = clWhite;
  // Letter spacing is 16% of the font height, e.g. a height of 20 gives 3.2, rounded to 3 pixels.
  // It is set before measuring so the width includes it, and set again after the bitmap is
  // resized.
  const int extra = static_cast<int>(Round(std::abs(cv.Font.Height()) * 0.16));
  bm.dc().setTextCharacterExtra(extra);
  const int w = std::max(2, cv.TextWidth(fTitle) + 2);
  // The text is drawn at twice the final height so that halving it smooths the letters. Example: a
  // caption of 22 draws 42 pixels high and shrinks to 20.
  bm.SetSize(w, std::max(2, 2 * c - 2));
  cv.Brush.Color = static_cast<TColor>(background);
  cv.Brush.Style = bsSolid;
  cv.FillRect(Rect(0, 0, bm.Width(), bm.Height()));
  bm.dc().setBkMode(BkMode::Transparent);
  bm.dc().setTextCharacterExtra(extra);
  cv.TextOut(1, (bm.Height() - cv.TextHeight(fTitle)) / 2, fTitle);
  // Shrunk onto itself by area averaging, which smooths the letters.
  TBitmap big;
  // The full-size copy is the source for the shrink, because bm itself is resized below.
  big.SetSize(bm.Width(), bm.Height());
  big.Canvas().Draw(0, 0, bm);
  // The result is half as wide and as high as the caption less 2, and never below 1 × 1.
  bm.SetSize(std::max(1, bm.Width() / 2), std::max(1, c - 2));
  bm.dc().setStretchBltMode(StretchMode::Halftone);
  cv.StretchDraw(Rect(0, 0, bm.Width(), bm.Height()), big);
}

namespace {
// Measures status text in the size-8 face; it is used for layout and passed to the filename
// shortener as its measure.
int statusTextWidth(const std::string& s) { return textSeam::extent(programFace(), fontSizeOf(8), s).cx; }
}  // namespace

int TbaseForm::statusWidth() const {
  // An explicit status box wins; otherwise the room runs from statusx to the caption buttons,
  // three boxes or four with help. Example: width 1280, caption 22, no help, statusx 120 gives
  // 1280 − 66 − 120 − 2 = 1092.
  if (!fstatusRect.isEmpty()) return fstatusRect.width();
  return std::max(10, Width() - fcapH * (onHelp ? 4 : 3) - statusx - 2);
}

void TbaseForm::setStatus(const std::string& text) {
  if (textHeld()) {
    fstatus = text;
    ftextOwed = true;
    Invalidate();
    return;
  }
  try {
    const int bw = statusWidth();
    // Below 100 pixels the method returns before storing the new text or its marks.
    if (bw < 100) {
      Invalidate();  // too narrow to show: only the caption colour
      return;
    }
    captionW = statusTextWidth(text) + gp(16);
    fstatus = text;
    fshown = text;
    int avail = bw;
    // A right-hand status takes its width plus a gap of gp(8) away from the room for the main
    // text.
    if (!frStatus.empty()) avail -= statusTextWidth(frStatus) + gp(8);
    if (captionW > avail) {
      // A name that does not fit is shortened to the room less the padding, and its width is
      // measured again.
      fshown = TosNumberText::shortenedFilename(statusTextWidth, avail - gp(16), text);
      captionW = statusTextWidth(fshown) + gp(16);
    }
    // Marks are built only when a file name is set; without them drawStatus falls back to
    // splitting at a bracket.
    fmarks.clear();
    if (!fname.empty()) {
      fmarks.assign(fshown.size(), mark_plain);
      const auto bracket = fshown.find('[');
      if (bracket != std::string::npos)
        std::fill(fmarks.begin() + static_cast<std::ptrdiff_t>(bracket), fmarks.end(), mark_whiteBold);
      // Only a name with both a folder and an extension has a base name to pick out.
      const auto slash = fshown.rfind('/'), dot = fshown.rfind('.');
      // Example: "docs/plan.txt" has its slash at 4 and its dot at 9, so "plan" (indices 5 to 8)
      // turns white. Characters already bold after a bracket stay bold.
      if (slash != std::string::npos && dot != std::string::npos && slash < dot)
        for (size_t i = slash + 1; i < dot; ++i)
          if (fmarks[i] == mark_plain) fmarks[i] = mark_white;
    }
    // A failure while measuring or shortening is swallowed, and the fields keep what was set
    // before the throw.
    Invalidate();
  } catch (...) {
  }
}

void TbaseForm::setFname(const std::string& name) {
  // Setting the name first is what makes setStatus build the highlight marks.
  fname = name;
  setStatus(name);
}

void TbaseForm::setOnmenu(Event event) {
  fonMenu = std::move(event);
  // The menu box is as wide as the size-7 label plus gp(12), or gp(6) with no label.
  menuW = menuStr.empty() ? gp(6) : textSeam::extent(programFace(), fontSizeOf(7), menuStr).cx + gp(12);
  if (fonMenu) DrawMenuBox(false);
  Invalidate();
}

void TbaseForm::DrawMenuBox(bool pressed) {
  const int c = fcapH, p = pressed ? 1 : 0;
  menuPressed = pressed;
  menuW = menuStr.empty() ? gp(6) : textSeam::extent(programFace(), fontSizeOf(7), menuStr).cx + gp(12);
  // When pressed, the box shifts by one pixel right and down so that it looks pushed in.
  fmenuBox = Rect(p + 2, p + 2, c + menuW + p - gp(8), c + p - 2);
  TCanvas& cv = Canvas();
  // With no device context, the box is drawn when Paint calls DrawMenuBox with the stored pressed
  // state.
  if (!cv.Handle()) {
    Invalidate();  // drawn at the next paint
    return;
  }
  cv.Brush.Color = static_cast<TColor>(active ? colour : 0xDCDCDC);
  cv.Brush.Style = bsSolid;
  cv.FillRect(Rect(1, 1, c + menuW - gp(4), c - 1));
  cv.Pen.Color = clBlack;
  cv.Pen.Width = 1;
  cv.Brush.Style = bsClear;
  cv.Rectangle(fmenuBox.Left, fmenuBox.Top, fmenuBox.Right, fmenuBox.Bottom);
  cv.Brush.Style = bsSolid;
  // A white highlight on the left and top edges draws the box raised; a pressed box has none.
  if (!pressed) {
    cv.Pen.Color = clWhite;
    cv.MoveTo(fmenuBox.Left + 1, fmenuBox.Bottom - 2);
    cv.LineTo(fmenuBox.Left + 1, fmenuBox.Top + 1);
    cv.LineTo(fmenuBox.Right - 1, fmenuBox.Top + 1);
  }
  if (!menuStr.empty()) {
    cv.Font.setName(programFace());
    cv.Font.setSize(fontSizeOf(7));
    cv.Font.setStyle(0);
    cv.Font.Color = clBlack;
    cv.TextOut(c + p, p + (c - cv.TextHeight(menuStr)) / 2, menuStr);
  }
  // The icon sits inside the box with a side of c − 8, e.g. 14 pixels for a caption of 22.
  drawIcon(cv, p + 4, p + 4, c - 8);
}

void TbaseForm::drawIcon(TCanvas& cv, int left, int top, int side) {
  // Nearest-neighbour scaling: each target pixel takes source (y·32/side, x·32/side). Example:
  // with side 14, x 13 maps to column 29.
  if (icon.size() != 32 * 32 || side <= 0) return;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int32_t px = icon[static_cast<size_t>((y * 32 / side) * 32 + x * 32 / side)];
      if (px != iconTransparentColour) cv.SetPixels(left + x, top + y, static_cast<TColor>(px));
    }
}

void TbaseForm::drawStatus(TCanvas& cv) {
  const int bw = statusWidth(), c = fcapH;
  // No status text is drawn while text is held or when the room is under 100 pixels.
  if (bw < 100 || textHeld()) return;
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSizeOf(8));
  cv.Font.setStyle(0);
  // The right-hand text appears, right-aligned, only when it does not reach the main text's
  // measured width.
  if (!frStatus.empty() && captionW < bw - cv.TextWidth(frStatus) - gp(8)) {
    cv.Font.Color = static_cast<TColor>(active ? 0x800000 : 0x808080);
    cv.TextOut(statusx + bw - cv.TextWidth(frStatus) - gp(8), 1 + (c - 2 - cv.TextHeight(frStatus)) / 2, frStatus);
  }
  if (fshown.empty()) return;
  // Inactive, the text is grey whatever its marks.
  const TColor ink = static_cast<TColor>(active ? statusFontColour : 0x808080);
  int x = statusx + gp(8);
  const int y = (c - cv.TextHeight(fshown)) / 2;
  // Each run advances x by its own width, so the pieces follow on without gaps.
  auto run = [&](const std::string& s, uint8_t mark) {
    cv.Font.setStyle(mark == mark_whiteBold ? fsBold : 0);
    cv.Font.Color = mark == mark_plain ? ink : clWhite;
    cv.TextOut(x, y, s);
    x += cv.TextWidth(s);
  };
  if (!fmarks.empty()) {
    // Runs change only at ASCII marks ("[", "/", "."), so no character is split.
    size_t from = 0;
    // A run is emitted wherever the mark changes and at the end. Example: "a/bc.d" marked plain,
    // plain, white, white, plain, plain gives "a/", "bc" and ".d".
    for (size_t i = 1; i <= fshown.size(); ++i)
      if (i == fshown.size() || fmarks[i] != fmarks[from]) {
        run(fshown.substr(from, i - from), fmarks[from]);
        from = i;
      }
  } else if (const auto bracket = fshown.find('['); bracket != std::string::npos && active) {
    run(fshown.substr(0, bracket), mark_plain);
    // The tail loses its brackets: "[" here and the closing character at the end.
    const std::string tail = fshown.substr(bracket + 1);
    // An empty tail stays empty, so there is no substr of a negative length.
    run(tail.empty() ? tail : tail.substr(0, tail.size() - 1), mark_whiteBold);
  } else {
    run(fshown, mark_plain);
  }
  // The style is reset so later drawing on this canvas is not bold.
  cv.Font.setStyle(0);
}

void TbaseForm::log(const std::string& text) const {
  // Nothing is logged unless the global logging flag is set; lines carry a unit.class prefix.
  if (::logging) ::log(std::string(unitName()) + "." + className() + "." + text);
}

namespace {
// The failure's type as a reader knows it: demangled, without its namespaces.
std::string plainTypeName(const std::type_info& t) {
  int status = 0;
  // The demangled buffer is released with std::free when the unique_ptr goes out of scope; a
  // failed demangle reads "unknown failure".
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && d ? d.get() : "unknown failure";
  const auto angle = name.find('<');
  // Only namespaces before the first '<' are cut, so template arguments keep theirs: "ns::Err"
  // gives "Err" and "std::vector<ns::X>" gives "vector<ns::X>".
  const auto colon = name.rfind("::", angle);
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}
std::string windowClass(HWND h) {
  // Only a live window that belongs to a control yields a name; a trail source gives its own class
  // name, and any other control its framework class.
  TWinControl* c = h && hasDesktop() && desktop().isWindow(h) ? FindControl(h) : nullptr;
  if (!c) return "";
  if (auto* t = dynamic_cast<TtrailSource*>(c)) return t->className();
  return c->frameworkClass();
}
}  // namespace

void TbaseForm::MyExceptionHandler(TtrailSource* sender, const std::exception& e) {
  std::string context = os ? os->trail() : std::string();
  // The last error is appended to the trail with a dot, or stands alone if there is no trail.
  if (os && !os->lasterr.empty()) context = context.empty() ? os->lasterr : context + "." + os->lasterr;
  const uint32_t last = os ? os->lastWindowsMessage : 0;
  const std::string msgName = messageName(last);
  // Without a sender, the form itself is reported as the source.
  const TtrailSource* src = sender ? sender : this;
  std::string source = src->className();
  // An object with an id is shown as "id (Class)".
  if (auto* q = dynamic_cast<const TqyObject*>(src); q && !q->id.empty()) source = q->id + " (" + source + ")";
  source = std::string(src->unitName()) + "." + source;
  const std::string window = hasDesktop() ? windowClass(desktop().lastTarget()) : std::string();
  const std::string cls = plainTypeName(typeid(e));
  std::string line = "ERROR MESSAGE: " + cls + " | " + e.what() + " | Source: " + source +
                     " | Last windows message: " + msgName;
  if (!window.empty()) line += "|Window: " + window;
  if (!context.empty()) line += " | " + context;
  ::log(line);
  ::log(std::string(63, '-'));
  std::string box = "Error: " + cls + "\rSource: " + source + "\rLast windows message: " + msgName;
  if (!context.empty()) box += "\rContext: " + context;
  if (!window.empty()) box += "\rWindow: " + window;
  // The error handler runs before any message box.
  if (onError) onError(this);
  // No box is shown while the last message is a mouse move, and a box whose text and message were
  // shown before is skipped, since insert reports false for a duplicate.
  if (last != WM_MOUSEMOVE && shownErrors.insert(box + "|" + e.what()).second) errmsg(box);
  if (os) os->procnames.clear();
}

// ---- hit codes and the mouse ------------------------------------------------------------------

Cursor TbaseForm::classify(int x, int y) {
  // Tests run in priority order: the menu box, then a 4-pixel edge band (restored only), then the
  // caption.
  const int W = Width(), H = Height(), c = fcapH;
  rightEdge = false;
  topedge = false;
  // Moving off a pressed menu box redraws it raised.
  if (menuPressed && fonMenu) DrawMenuBox(false);
  int code = hit_none;
  Cursor cur = Cursor::Arrow;
  if (fonMenu && fmenuBox.contains(TPoint{x, y})) {
    code = hit_menu;
    cur = Cursor::Hand;
  } else if (!fmaximized && (x < 4 || x > W - 4 || y > H - 4 || y < 4)) {
    code = hit_edge;
    if (x > W - 4) {
      rightEdge = true;
      // Only the bottom-right corner sizes diagonally; the right edge's top corner sizes width
      // only.
      cur = y > H - 4 ? Cursor::SizeNWSE : Cursor::SizeWE;
    } else if (x < 4) {
      cur = y > H - 4 ? Cursor::SizeNESW : Cursor::SizeWE;
    } else {
      topedge = y < 4;
      cur = Cursor::SizeNS;
    }
    // The edge cursor is kept so that applyEdge knows which sides follow the mouse.
    edgeCursor = cur;
  } else if (y < c) {
    code = hit_caption;
    cur = fmaximized ? Cursor::Arrow : Cursor::SizeAll;
    // Later tests override earlier ones. Example: width 1280, caption 22: x over 1258 is close,
    // over 1236 maximise, over 1214 minimise, and over 1192 help when it is on.
    if (onHelp && x > W - 4 * c) code = hit_help, cur = Cursor::Hand;
    if (x > W - 3 * c) code = hit_minimise, cur = Cursor::Hand;
    if (x > W - 2 * c) code = hit_maximise;
    if (x > W - c) code = hit_close;
    // The divider and status boxes take precedence over the buttons beneath them.
    if (!xBox.isEmpty() && xBox.contains(TPoint{x, y})) code = hit_divider, cur = Cursor::SizeWE;
    if (onOverStatus && fstatusRect.contains(TPoint{x, y})) code = hit_status, cur = Cursor::SizeAll;
  }
  const int prior = hit;
  hit = code;
  // Entering the status reports this form and leaving it reports nullptr. A leave to hit_none is
  // reported by doMouseLeave instead.
  if (code == hit_status && prior != hit_status && onOverStatus) onOverStatus(this);
  if (prior == hit_status && code != hit_status && code != hit_none && onOverStatus) onOverStatus(nullptr);
  if (code == hit_help && !helpHint.empty()) {
    Hint = helpHint;
    ShowHint = true;
    // Shown on entering the box only, so that moving within it does not restart the hint.
    if (prior != hit_help && hasDesktop()) Application().ActivateHint(ClientToScreen(TPoint{x, y}));
  } else {
    clearHint();
  }
  return cur;
}

void TbaseForm::doMouseMove(int x, int y, bool leftDown) {
  if (!leftDown) {
    // With no button down, hovering only reclassifies and sets the cursor; a drag keeps the hit
    // code from the press.
    SetCursor(classify(x, y));
    return;
  }
  switch (hit) {
    case hit_caption:
    case hit_status:
      // x and y are client coordinates, so the window moves by the offset from the press point,
      // keeping that point under the mouse. Example: press at (50,10), move to (60,12), and the
      // window moves by (10,2).
      if (!fmaximized) setBoundsChecked(Left() + x - x0, Top() + y - y0, Width(), Height());
      break;
    case hit_edge:
      // Marking the drag keeps doResize from fitting the main control on every step.
      sizeStatus = size_edgeDrag;
      applyEdge(x, y);
      if (onSizeChanged) onSizeChanged(this);
      break;
    case hit_divider:
      mouseX = x;
      if (onMoveX) onMoveX(this);
      break;
    default:
      break;
  }
}

// Right and bottom edges take the mouse position as the new size; left and top edges move the
// origin by it and shrink by the same amount. Example: Left 100, Width 800, mouse at x −20 gives
// Left 80 and Width 820.
void TbaseForm::applyEdge(int x, int y) {
  int l = Left(), t = Top(), w = Width(), h = Height();
  switch (edgeCursor) {
    case Cursor::SizeWE:
      if (rightEdge) w = x;
      else l += x, w -= x;
      break;
    case Cursor::SizeNWSE:
      w = x, h = y;
      break;
    case Cursor::SizeNS:
      if (topedge) t += y, h -= y;
      else h = y;
      break;
    case Cursor::SizeNESW:
      l += x, w -= x, h = y;
      break;
    default:
      return;
  }
  // Sizes stay at least three caption boxes plus 20 wide and one caption plus 20 high, and then no
  // smaller than the minimums.
  setBoundsChecked(l, t, std::max(w, 3 * fcapH + 20), std::max(h, fcapH + 20));
}

void TbaseForm::doMouseDown(int x, int y) {
  // The press point is kept as the anchor for caption drags.
  x0 = x;
  y0 = y;
  sizeStatus = size_none;
  switch (hit) {
    case hit_minimise:
      sizeStatus = size_restored;
      doCommand(-2);
      break;
    case hit_maximise:
      doCommand(fmaximized ? -3 : -1);
      break;
    case hit_close:
      Close();
      break;
    case hit_menu:
      DrawMenuBox(true);
      // The new code lets the release redraw the box raised.
      hit = hit_menuDown;
      // The screen point under the box's lower-left corner, for the menu to open at.
      menuXY = ClientToScreen(TPoint{fmenuBox.Left, fmenuBox.Bottom});
      if (fonMenu) {
        // The menu's loop: the active form hears of its start and end, `win` of its closing.
        TmenuLoop loop;
        fonMenu(this);
      }
      break;
    case hit_help:
      if (onHelp) onHelp(this);
      break;
    default:
      break;
  }
}

void TbaseForm::doMouseUp(int x, int y) {
  x0 = x;
  y0 = y;
  if (hit == hit_edge) {
    sizeStatus = size_edgeDone;
    applyEdge(x, y);
    // The main control is fitted only once, on release, since doResize skipped it during the drag.
    if (main) main->SetBounds(fclient.Left, fclient.Top, fclient.width(), fclient.height());
    if (onInternalSizeChanged) onInternalSizeChanged(this);
    if (onSizeChanged) onSizeChanged(this);
    SetCursor(Cursor::Arrow);
  } else if (hit == hit_divider) {
    // nullptr marks the end of the divider drag.
    if (onMoveX) onMoveX(nullptr);
  } else if (hit == hit_menuDown) {
    DrawMenuBox(false);
  }
  // Clearing hit here is why a second press must classify again before it can be a caption double
  // click.
  hit = hit_none;
}

void TbaseForm::doMouseLeave() {
  if (hit == hit_status && onOverStatus) onOverStatus(nullptr);
  hit = hit_none;
  clearHint();
}

void TbaseForm::clearHint() {
  ShowHint = false;
  // CancelHint is reached only when a hint was set, so repeated calls cost nothing.
  if (Hint.empty()) return;
  Hint.clear();
  if (hasDesktop()) Application().CancelHint();
}

void TbaseForm::doDblClick() {
  // With hit cleared, a move straight after the double click drags nothing.
  hit = hit_none;
  doCommand(fmaximized ? -3 : -1);
}

void TbaseForm::setClient() {
  const int W = Width(), H = Height(), c = fcapH;
  // Restored, a 3-pixel frame on the left, right and bottom is left for edge grabs; maximised, the
  // client fills everything below the caption.
  fclient = fmaximized ? Rect(0, c, W, H) : Rect(3, c, W - 3, H - 3);
}

bool TbaseForm::minimised() {
  return hasDesktop() && HandleAllocated() && desktop().backend().isMinimized(Handle());
}

void TbaseForm::doResize() {
  if (minimised()) return;
  setClient();
  // lastBox is kept relative to the work area's origin; it is skipped while maximised and on the
  // first resize after start restored it.
  if (!fmaximized && !firstResize) {
    const TRect w = workArea();
    lastBox = Bounds(Left() - w.Left, Top() - w.Top, Width(), Height());
  }
  firstResize = false;
  setStatus(fstatus);  // the room for it may have changed
  // During an edge drag the main control and listeners wait for the release.
  if (sizeStatus != size_edgeDrag) {
    if (main) main->SetBounds(fclient.Left, fclient.Top, fclient.width(), fclient.height());
    if (onSizeChanged) onSizeChanged(this);
  }
  Invalidate();
}

// ---- placement ----------------------------------------------------------------------------------

void TbaseForm::setBoundsChecked(int left, int top, int width, int height) {
  SetBounds(left, top, std::max(width, minwidth), std::max(height, minheight));
}

// The box around every display's work area; without displays it falls back to the work area from
// os, or 1920 × 1080.
TRect TbaseForm::workArea() {
  if (hasDesktop()) {
    auto displays = desktop().backend().displays();
    if (!displays.empty()) {
      TRect r = displays.front().workArea;
      for (auto const& d : displays) r = Rect(std::min(r.Left, d.workArea.Left), std::min(r.Top, d.workArea.Top),
                                               std::max(r.Right, d.workArea.Right), std::max(r.Bottom, d.workArea.Bottom));
      return r;
    }
  }
  return os ? os->workarea() : Rect(0, 0, 1920, 1080);
}

TRect TbaseForm::monitorBox(int index) {
  TRect b = Rect(0, 0, 1920, 1080), area = b;
  if (os && os->monitors) {
    os->monitors->refresh();
    if (index < 0 || index >= os->monitors->count()) index = 0;
    os->monitors->setIndex(index);
    b = os->monitors->box(index);
    area = os->monitors->workArea(index);
  }
  // A monitor larger than 1920 × 1080 gets two-thirds of its size, otherwise 1280 × 720. Example:
  // 2560 × 1440 gives 1707 × 960.
  int w = b.width() > 1920 ? static_cast<int>(Round(b.width() * 2.0 / 3.0)) : 1280;
  int h = b.height() > 1080 ? static_cast<int>(Round(b.height() * 2.0 / 3.0)) : 720;
  // A monitor smaller than the box gets a box inside its work area: a restore must not put the
  // caption's buttons and the window's edges where no click reaches them.
  if (!area.isEmpty()) {
    w = std::min(w, area.width());
    h = std::min(h, area.height());
  }
  int left = (b.Left + b.Right - w) / 2, top = (b.Top + b.Bottom - h) / 2;
  if (!area.isEmpty()) {
    // The clamp needs area.Right − w ≥ area.Left, which the earlier min guarantees.
    left = std::clamp(left, area.Left, area.Right - w);
    top = std::clamp(top, area.Top, area.Bottom - h);
  }
  // The minimums are applied last, so they may make the box larger than the work area.
  return Bounds(left, top, std::max(w, minwidth), std::max(h, minheight));
}

void TbaseForm::setMonitor(int index) {
  const TRect r = monitorBox(index);
  SetBounds(r.Left, r.Top, r.width(), r.height());
}

int TbaseForm::findMonitor(TPoint p) {
  if (!os || !os->monitors) return 0;
  TmyMonitors& m = *os->monitors;
  m.refresh();
  // Monitors may overlap (one spanning others, Xinerama's heads at one origin): the monitor the
  // window was placed on keeps it while it holds the point; else the last that holds it.
  const int current = m.currentIndex();
  int found = 0;
  if (current >= 0 && current < m.count() && m.item(current).box.contains(p)) {
    found = current;
  } else {
    // When the current monitor lacks the point, the last monitor holding it wins; if none holds
    // it, the first is chosen.
    for (int i = 0; i < m.count(); ++i)
      if (m.item(i).box.contains(p)) found = i;
  }
  m.setIndex(found);
  // A stored monitor that is not there now stays stored, the user's choice for when it is back.
  const std::string stored = settings().readString("settings", "monitor", "");
  // The name is written only with two or more monitors, and only when nothing is stored or the
  // stored monitor is present now.
  if (m.count() >= 2 && (stored.empty() || m.indexOfStored(stored) >= 0))
    settings().writestring("settings", "monitor", m.fullname(found));
  return found;
}

void TbaseForm::setMaximized(bool value) {
  sizeStatus = size_none;
  if (fmaximized == value) return;
  // The resize handler is held aside during the change and called once at the end, so the layout
  // runs a single time on the final bounds.
  auto resize = std::move(OnResize);
  OnResize = nullptr;
  const TRect a = workArea();
  // The restored box is stored relative to the work area, and a restore adds the origin back.
  if (!fmaximized) lastBox = Bounds(Left() - a.Left, Top() - a.Top, Width(), Height());
  fmaximized = value;
  if (value) {
    fillMonitorUnder(BoundsRect());
  } else {
    sizeStatus = size_restored;
    SetBounds(lastBox.Left + a.Left, lastBox.Top + a.Top, lastBox.width(), lastBox.height());
  }
  OnResize = std::move(resize);
  if (OnResize) OnResize(this);
}

void TbaseForm::SimulateMagnification(double factor) {
  if (os) os->setMagnify(factor);
  setCapH(gp(22));
}

void TbaseForm::fillMonitorUnder(TRect box) {
  sizeStatus = size_maximised;
  // The work area of that monitor, not the box around all monitors.
  TRect w = workArea(), screen = w;
  if (os && os->monitors) {
    const int k = findMonitor(TPoint{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2});
    // The index is checked against the count before item is used.
    if (k < os->monitors->count()) {
      w = os->monitors->item(k).workArea;
      screen = os->monitors->item(k).box;
    }
  }
  // No panel above or below: 3 pixels stay free, so that a hidden task bar can still be called up.
  if (w.height() == screen.height()) w.Bottom -= 3;
  // The client has no frame here and starts below the caption.
  fclient = Rect(0, fcapH, w.width(), w.height());
  SetBounds(w.Left, w.Top, w.width(), w.height());
  if (onInternalSizeChanged) onInternalSizeChanged(this);
  if (onMaximized) onMaximized(nullptr);
}

bool TbaseForm::outOfSight() {
  return hasDesktop() && HandleAllocated() && desktop().isVisible(Handle()) && desktop().backend().isOutOfSight(Handle());
}

void TbaseForm::wm_displaychange() {
  // Minimised, the form is placed once it is back: the desktop may keep a minimised window's
  // size, and its layout waits for it anyway.
  if (outOfSight()) {
    // The flag makes WndProc place the form on the next WM_SIZE that finds it in sight.
    fdisplayOwed = true;
    return;
  }
  fdisplayOwed = false;
  const int index = os && os->monitors ? os->monitors->currentIndex() : 0;
  // A restored form keeps its state on the new layout.
  if (!fmaximized) {
    sizeStatus = size_none;
    // A restored form moves to the default box of the current monitor, losing its previous size.
    setMonitor(index);
    return;
  }
  // A maximised one goes from the old work area to the new in one step, the box a restore gives
  // it kept for later. Placed in that box on the way, the window left the top of the screen for a
  // moment: a click on its caption then went to the desktop, and a window manager took the
  // activation away from it.
  auto resize = std::move(OnResize);
  OnResize = nullptr;
  const TRect box = monitorBox(index), a = workArea();
  // The restore box is stored relative to the work area, as in setMaximized.
  lastBox = Bounds(box.Left - a.Left, box.Top - a.Top, box.width(), box.height());
  fillMonitorUnder(box);
  OnResize = std::move(resize);
  if (OnResize) OnResize(this);
}

void TbaseForm::closedown() {
  TQYini& ini = settings();
  std::string v;
  // Maximised, lastBox's four edges are written; restored, the position and size. Example:
  // "no,320,180,1280,720". start() reads both forms back.
  if (fmaximized)
    v = "yes," + std::to_string(lastBox.Left) + "," + std::to_string(lastBox.Top) + "," + std::to_string(lastBox.Right) +
        "," + std::to_string(lastBox.Bottom);
  else
    v = "no," + std::to_string(Left()) + "," + std::to_string(Top()) + "," + std::to_string(Width()) + "," +
        std::to_string(Height());
  ini.writestring("settings", "last box", v);
  ::setChanged();
}

void TbaseForm::ResetMonitor() {
  fmaximized = false;
  // A fixed restored box that leaves maximising.
  setBoundsChecked(100, 100, 1000, 720);
}

// -1 maximises, -3 restores, -2 minimises, -4 closes; other codes do nothing.
void TbaseForm::doCommand(int code) {
  switch (code) {
    case -1:
    case -3: {
      const bool was = fmaximized;
      // Internal listeners hear the old state before the change and the new state after it.
      sizeStatus = was ? size_maximised : size_restoredByBox;
      if (onInternalSizeChanged) onInternalSizeChanged(this);
      setMaximized(code == -1);
      sizeStatus = fmaximized ? size_maximised : size_restoredByBox;
      if (onInternalSizeChanged) onInternalSizeChanged(this);
      if (onMaximized) onMaximized(this);
      Invalidate();
      break;
    }
    case -2:
      if (hasDesktop() && HandleAllocated()) {
        desktop().backend().minimizeWindow(Handle());
        // The handler runs after minimising, and doResize returns early for a minimised form.
        if (OnResize) OnResize(this);
      }
      break;
    case -4:
      Close();
      break;
    default:
      break;
  }
}

LRESULT TbaseForm::WndProc(TMsg& m) {
  // Erasing is skipped because Paint fills the whole window.
  if (m.message == WM_ERASEBKGND) return 1;
  if (m.message == WM_NCACTIVATE) {
    // A wParam of 1 means active; the status is laid out again and the caption redrawn in the
    // matching colours.
    active = m.wParam == 1;
    setStatus(fstatus);
    Invalidate();
    if (onActivate) onActivate(this);
    return 1;
  }
  if (m.message == WM_DISPLAYCHANGE) {
    wm_displaychange();
    return 0;
  }
  // Back from the task bar after the screen changed: placed on the screen as it is now.
  if (m.message == WM_SIZE && fdisplayOwed && !outOfSight()) {
    wm_displaychange();
    return 0;
  }
  if (m.message == WM_ACTIVATE) {
    // A restore from the task bar comes back as an activation.
    const bool act = LOWORD(m.wParam) != 0;
    // Listeners and repaints fire only when the state actually changes.
    if (act != active) {
      active = act;
      Invalidate();
      if (onActivate) onActivate(this);
    }
    return 0;
  }
  return TForm::WndProc(m);
}

// ---- paint --------------------------------------------------------------------------------------

void TbaseForm::Paint() {
  TCanvas& cv = Canvas();
  TDeviceContext* dc = cv.Handle();
  if (!dc) return;
  // Painted again: the first paint, children and all, is on the screen.
  if (fpaintedOnce) ffirstPainted = true;
  // Text deferred by setTitle or setStatus is laid out here once it may be shown.
  if (ftextOwed && !textHeld()) {
    ftextOwed = false;
    layOutHeldText();
  }
  const int W = Width(), H = Height(), c = fcapH;
  dc->setBkMode(BkMode::Transparent);
  cv.Brush.Color = clWhite;
  cv.Brush.Style = bsSolid;
  cv.Pen.Color = clBlack;
  cv.Pen.Width = 1;
  // The white body with its black outline starts at the caption's bottom line, which it shares.
  cv.Rectangle(0, c - 1, W, H);
  cv.Pen.Color = 0xC0C0C0;
  // A grey line one pixel outside the client area.
  cv.Rectangle(fclient.Left - 1, fclient.Top - 1, fclient.Right + 1, fclient.Bottom + 1);
  cv.Brush.Color = 0xF0F0F0;
  cv.FillRect(fclient);

  // Caption bar.
  cv.Brush.Color = static_cast<TColor>(active ? colour : 0xDCDCDC);
  cv.Pen.Color = clBlack;
  cv.Rectangle(0, 0, W, c);
  const TColor sep = static_cast<TColor>(active ? linecolour : 0x808080);
  // Example: a caption of 22 gives q 5 and m 11.
  const int q = c / 4, m = c / 2;
  const int boxes = onHelp ? 4 : 3;
  // From the right, box 1 draws the close cross, 2 maximise or restore, 3 minimise and 4 the help
  // "?".
  for (int i = 1; i <= boxes; ++i) {
    // xi is the left edge of box i and x its centre plus one. Example: W 1280, c 22, i 1 gives xi
    // 1258 and x 1270.
    const int xi = W - i * c, x = xi + m + 1;
    cv.Pen.Color = sep;
    cv.Pen.Width = 1;
    cv.MoveTo(xi, 1);
    cv.LineTo(xi, c - 1);
    cv.Brush.Style = bsClear;
    switch (i) {
      case 1:
        cv.Pen.Width = 2;
        cv.MoveTo(x - (q - 2), m - (q - 2));
        cv.LineTo(x + q - 2, m + q - 2);
        cv.MoveTo(x + q - 2, m - (q - 2));
        cv.LineTo(x - (q - 2), m + q - 2);
        break;
      case 2:
        if (!fmaximized) {
          cv.Rectangle(x - q, m - q, x + q, m + q);
          cv.MoveTo(x - q, m + q - 2);
          cv.LineTo(x + q, m + q - 2);
        } else {
          // Two offset rectangles draw the restore symbol.
          cv.Rectangle(x - q, m - 2, x + q - 1, m + q);
          cv.Rectangle(x - q + 2, m - 4, x + q + 1, m + q - 2);
        }
        break;
      case 3:
        cv.Rectangle(x - q, m, x + q, m + q);
        cv.MoveTo(x - q, m + q - 2);
        cv.LineTo(x + q, m + q - 2);
        break;
      default:
        if (textHeld()) break;
        cv.Font.setName(programFace());
        cv.Font.setHeight(-static_cast<int>(Round(c * 0.5)));
        cv.Font.setStyle(fsBold);
        cv.Font.Color = clWhite;
        cv.TextOut(x - cv.TextWidth("?") / 2, m - cv.TextHeight("?") / 2, "?");
        break;
    }
    cv.Brush.Style = bsSolid;
  }
  cv.Pen.Width = 1;

  if (!xBox.isEmpty()) {
    cv.Brush.Color = static_cast<TColor>(fade(colour, 0xFFFFFF, 40));
    cv.FillRect(xBox);
    // A dotted red line, one pixel every two rows.
    for (int y = xBox.Top; y < xBox.Bottom; y += 2) cv.SetPixels(xBox.Left + 2, y, clRed);
  }

  // Title, rendered at twice the size and shrunk (setTitle).
  const int tx = c + q + menuW - 4;
  cv.Draw(tx, 1, active ? titlebm : titlebm2);
  const int titleRight = tx + titlebm.Width() + 8;
  // statusx only grows, so the status never overlaps the title, even after the title gets shorter.
  if (statusx < titleRight) statusx = titleRight;

  // Icon.
  if (fonMenu) DrawMenuBox(menuPressed);
  else drawIcon(cv, 4, 4, c - 8);

  drawStatus(cv);
  if (onInternalPaint) onInternalPaint(this);
  if (onPostPaint) onPostPaint(this);
  // std::exchange returns false only on the first paint; that forces a second paint, which sets
  // ffirstPainted and lets held text appear.
  if (textAfterFirstPaint && !std::exchange(fpaintedOnce, true)) Invalidate();  // the text comes next
}
