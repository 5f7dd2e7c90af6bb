// The latitude and longitude entry of the control set.
#include "ui/r_pickLatLong.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Tunits.h"
#include "core/Tyo.h"
#include "core/r_Font.h"
#include "core/r_base.h"
#include "platform/numbers.h"
#include "platform/windows.h"
#include "ui/r_controlSet.h"
#include "ui/r_modal.h"

using namespace platform;
using namespace controlset;

namespace {
std::string num(double v, int dec) { return os ? os->DoubleToStr(v, dec) : std::to_string(v); }
bool readNumber(const std::string& t, double& d) { return os && !t.empty() && os->StrToDouble(t, d) && std::isfinite(d); }
}  // namespace

TPickLatLong::TPickLatLong(TWinControl* owner) : TCustomControl(owner) {
  SetCursor(Cursor::Hand);
  Color = clWhite;
  SetBounds(Left(), Top(), Width(), gp(114));
  OnClick = [this](TWinControl*) { doClick(this); };
  degEdit = std::make_unique<Tedit>(this);
  degEdit->delay = 500;
  minedit = std::make_unique<Tedit>(this);
  secEdit = std::make_unique<Tedit>(this);
  for (Tedit* e : {degEdit.get(), minedit.get(), secEdit.get()}) e->onChange = [this](Tedit* x) { doClick(x); };
  minusBox = std::make_unique<TcheckBox>(this);
  minusBox->setColour(fcolour);
  minusBox->onClick = [this](TcheckBox* b) { doClick(b); };
  OnResize = [this](TWinControl*) { doResize(); };
  doResize();
  setangle(0);
}

TPickLatLong::~TPickLatLong() = default;

int TPickLatLong::sz(int n) const { return static_cast<int>(Round(gp(n) * magnify)); }

void TPickLatLong::setangle(double x) {
  // Not an angle: shown as 0, the hemisphere following the sign as for any other value.
  fpositive = !(x < 0) || std::isnan(x);
  if (!std::isfinite(x) || std::abs(x) > 360) x = fpositive ? 0.0 : -0.0;
  fdecdegrees = x;
  const int64_t ms = static_cast<int64_t>(Round(std::abs(x) * 3600000.0));
  fseconds = static_cast<double>(ms % 60000) / 1000.0;
  fdecMinutes = static_cast<double>(ms % 3600000) / 60000.0;
  fminutes = static_cast<int>((ms / 60000) % 60);
  fdegrees = static_cast<int>(ms / 3600000);
  fillEdits(true, true, true);
  minusBox->setChecked(!fpositive);
  Invalidate();
}

namespace {
// A part (decimal minutes, seconds) as its edit shows it with `decimals`: where the exact part
// differs from the text's rounding (`shown` decimals) only in its last decimal, that digit is the
// rounding of the angle's own last decimal (0.116667 gives 7.00002' and 0.001"), and the text's
// rounding stands in for it; a whole 60 never shows.
double editPart(double exact, int shown, int decimals) {
  auto at = [](double v, int d) {
    const double scale = std::pow(10.0, d);
    return std::round(v * scale) / scale;
  };
  const double text = at(exact, shown);
  return shown < decimals && text < 60 && at(exact, decimals - 1) == at(text, decimals - 1) ? text : exact;
}
}  // namespace

void TPickLatLong::fillEdits(bool deg, bool min, bool sec) {
  const bool byFormat = decplaces < 1;
  if (deg) degEdit->setText(num(std::abs(fdecdegrees), byFormat ? 6 : decplaces + 1));
  if (min)
    minedit->setText(byFormat ? num(editPart(fdecMinutes, angleTextDecimals(fdecdegrees, u_degreesmin), 5), 5)
                              : num(fdecMinutes, decplaces));
  if (sec)
    secEdit->setText(byFormat ? num(editPart(fseconds, angleTextDecimals(fdecdegrees, u_degreesminsec), 3), 3)
                              : num(fseconds, decplaces));
}

void TPickLatLong::doResize() {
  int y = title.empty() ? sz(20) : sz(36);
  degEdit->SetBounds(sz(4), y, sz(60), sz(20));
  y += sz(24);
  minedit->SetBounds(sz(29), y, sz(60), sz(20));
  y += sz(24);
  secEdit->SetBounds(sz(54), y, sz(60), sz(20));
  y += sz(24);
  minusBox->setCaption(fNS ? word("projection", "South") : word("projection", "West"));
  minusBox->SetBounds(sz(4), y, std::max(Width() - sz(8), 1), sz(18));
  fh = y + sz(20);
  for (Tedit* e : {degEdit.get(), minedit.get(), secEdit.get()}) e->setValid(true);
  fillEdits(true, true, true);
  secEdit->SetVisible(fformat == u_degreesminsec);
  // The edits belong to the dialog; the compact field only shows the text, unless it has no
  // dialog and is edited in place.
  const bool open = dlg != nullptr || !withDlg;
  // A keyboard user reaches the compact field; in the dialog and in place the edits are the stops.
  TabStop = !open;
  for (TWinControl* c : {static_cast<TWinControl*>(degEdit.get()), static_cast<TWinControl*>(minedit.get()),
                         static_cast<TWinControl*>(minusBox.get())})
    c->SetVisible(open);
  secEdit->SetVisible(open && fformat == u_degreesminsec);
}

int angleTextDecimals(double angle, int format) {
  const int most = format == u_degrees ? 6 : format == u_degreesmin ? 5 : 3;
  const double a = std::abs(angle);
  if (!std::isfinite(a)) return most;
  // How precisely the angle was given: the fewest decimals that hold it, as far as the file keeps
  // them (8), allowing for the last bits a trip through radians leaves; a value worked out from
  // minutes or seconds has more, and so counts as given in full.
  int given = 8;
  for (int g = 0; g < 8; ++g) {
    const double scale = std::pow(10.0, g);
    if (std::abs(std::round(a * scale) / scale - a) <= 1e-12 * std::max(1.0, a)) {
      given = g;
      break;
    }
  }
  const double within = 0.5 * std::pow(10.0, -given) * (1 + 1e-9);
  // The last unit shown, as the text works it out, and its size in degrees.
  double last = a, unit = 1;
  if (format == u_degreesmin) {
    last = (a - std::trunc(a)) * 60;
    unit = 60;
  } else if (format != u_degrees) {
    const double minutes = (a - std::trunc(a)) * 60;
    last = (minutes - std::trunc(minutes)) * 60;
    unit = 3600;
  }
  for (int d = 1; d < most; ++d) {
    const double scale = std::pow(10.0, d);
    if (std::abs(std::round(last * scale) / scale - last) / unit <= within) return d;
  }
  return most;
}

std::string TPickLatLong::angleText() const {
  if (!units) return num(fdecdegrees, 6);
  const int dec = decplaces != 0 ? decplaces : angleTextDecimals(fdecdegrees, fformat);
  return fNS ? units->NorthSouthStr(fdecdegrees, fformat, dec, Tunits::Compass::Long)
             : units->EastWestStr(fdecdegrees, fformat, dec, Tunits::Compass::Long);
}

void TPickLatLong::changed() {
  Invalidate();
  if (onChange) onChange(this);
}

void TPickLatLong::editChanged(Tedit* e) {
  const int caret = e->caret();
  double v = 0;
  const bool read = readNumber(e->text(), v);
  const double sign = fpositive ? 1.0 : -1.0;
  if (e == degEdit.get()) {
    const bool ok = read && std::abs(v) <= (fNS ? 90.0 : 180.0);
    e->setValid(ok);
    if (!ok) return;
    const std::string keep = e->text();
    setangle(std::abs(v) * sign);
    e->setText(keep);  // the typing stays as typed
    changed();
  } else if (e == minedit.get()) {
    const bool ok = read && v >= 0 && v < 60;
    e->setValid(ok);
    if (!ok) return;
    const std::string keep = e->text();
    // Below the whole minute the angle's milliseconds of arc would round up to: the degree beside
    // the edit stays as it reads.
    setangle((fdegrees + std::min(v, 59.99999) / 60.0) * sign);
    e->setText(keep);
    changed();
  } else if (e == secEdit.get()) {
    const bool ok = read && v >= 0 && v < 60;
    e->setValid(ok);
    if (!ok) return;
    const std::string keep = e->text();
    setangle((fdegrees + fminutes / 60.0 + std::min(v, 59.999) / 3600.0) * sign);
    e->setText(keep);
    changed();
  }
  e->setSel(caret, 0);
}

bool TPickLatLong::acceptable() {
  const int limit = fNS ? 90 : 180;
  double v = 0;
  auto outside = [&](Tedit& e, double top, bool whole) {
    return !readNumber(e.text(), v) || (whole ? std::abs(v) > top : v < 0 || v >= top);
  };
  Tedit* bad = nullptr;
  std::string why;
  if (outside(*degEdit, limit, true)) {
    bad = degEdit.get();
    why = std::string(fNS ? "A latitude" : "A longitude") + " goes from 0 to " + std::to_string(limit) + " degrees " +
          (fNS ? "north or south" : "east or west") + ", so \"" + degEdit->text() + "\" cannot be taken.";
  } else if (outside(*minedit, 60, false)) {
    bad = minedit.get();
    why = "Minutes go from 0 up to 60 (60 not included), so \"" + minedit->text() + "\" cannot be taken.";
  } else if (fformat == u_degreesminsec && outside(*secEdit, 60, false)) {
    bad = secEdit.get();
    why = "Seconds go from 0 up to 60 (60 not included), so \"" + secEdit->text() + "\" cannot be taken.";
  }
  if (!bad) return true;
  bad->setValid(false);
  yo(word("units", why.c_str()));
  return false;
}

void TPickLatLong::doClick(void* sender) {
  if (sender == this) {
    if (dlg || !fenabled || !withDlg) return;
    const TPoint at = ClientToScreen(TPoint{0, 0});
    TWinControl* home = Parent();
    // What the dialog opens with: Cancel puts all of it back.
    const bool hadFocus = hasDesktop() && desktop().focus() == Handle();
    const double keepAngle = fdecdegrees;
    const std::string keepDeg = degEdit->text(), keepMin = minedit->text(), keepSec = secEdit->text();
    TQYdlg d(this);
    dlg = &d;
    fhomeBox = BoundsRect();
    faway = true;
    SetBounds(Left(), Top(), gp(300), fh);
    minusBox->setColour(0xEAC8AC);
    d.Caption = fNS ? word("units", "Latitude") : word("units", "Longitude");
    d.canAccept = [this](TQYdlg*) { return acceptable(); };
    d.onPreShow = [this](TQYdlg*) {
      minusBox->setColour(dlgColour);
      minusBox->redrawBitmap();
      doResize();
      Invalidate();
    };
    const int r = d.showModal(Rect(at.X, at.Y, at.X, at.Y), this);
    dlg = nullptr;
    // OK takes what was typed, also the part still waiting for the typing to pause.
    if (r == mrOk)
      for (Tedit* e : {degEdit.get(), minedit.get(), secEdit.get()}) e->firePendingChange();
    if (r == mrCancel) {
      // Typing still waiting for its pause must not change the angle after the Cancel.
      for (Tedit* e : {degEdit.get(), minedit.get(), secEdit.get()}) e->dropPendingChange();
      setangle(keepAngle);
      degEdit->setText(keepDeg);
      minedit->setText(keepMin);
      secEdit->setText(keepSec);
      if (onChange) onChange(this);  // the page shows the restored value
    }
    if (home && Parent() != home) SetParent(home);
    faway = false;
    Show();
    // Where its page has it now: laid out anew, scrolled (the screen changed, or the keys went
    // back to a control out of view), or as it was.
    SetBounds(fhomeBox.Left, fhomeBox.Top, fhomeBox.width(), gp(static_cast<int>(Round(18 * magnify))));
    doResize();
    // Opened from the keyboard, the keys come back to the field (it travelled with the dialog,
    // so the dialog's going cannot return them).
    if (hadFocus && hasDesktop()) desktop().setFocus(Handle());
    if (onResult) onResult(this);
    return;
  }
  if (sender == minusBox.get()) {
    fpositive = !minusBox->checked();
    fdecdegrees = fpositive ? std::abs(fdecdegrees) : -std::abs(fdecdegrees);
    changed();
    return;
  }
  if (auto* e = static_cast<Tedit*>(sender); e == degEdit.get() || e == minedit.get() || e == secEdit.get()) editChanged(e);
}

LRESULT TPickLatLong::WndProc(TMsg& m) {
  switch (m.message) {
    case WM_KEYDOWN:
      if (TabStop && m.wParam == static_cast<WPARAM>(VK_RETURN)) {
        doClick(this);
        return 0;
      }
      // Space opens on its release, as a button's press does: opened on the press, the blank it
      // types would land in the dialog's degrees and replace them.
      if (TabStop && m.wParam == static_cast<WPARAM>(VK_SPACE)) {
        fspaceDown = true;
        return 0;
      }
      break;
    case WM_KEYUP:
      if (m.wParam == static_cast<WPARAM>(VK_SPACE) && std::exchange(fspaceDown, false)) {
        if (TabStop) doClick(this);
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      fspaceDown = false;
      Invalidate();  // the focus frame
      break;
    default:
      break;
  }
  return TCustomControl::WndProc(m);
}

void TPickLatLong::setColour(int32_t c) {
  fcolour = c;
  minusBox->setColour(c);
  Invalidate();
}

void TPickLatLong::setEnabled(bool v) {
  fenabled = v;
  SetEnabled(v);
  Invalidate();
}

void TPickLatLong::setbounds(int left, int top, int width, int height) {
  // Open in its dialog, the field is the dialog's: a new layout of its page (after a change of the
  // screen) took it out of the dialog, which showed blank, and refilled its edits over what was
  // typed and selected there.
  if (faway) {
    fbounds = Bounds(left, top, std::max(width, 0), std::max(height, 0));
    fhomeBox = fbounds;
    return;
  }
  SetBounds(left, top, width, height);
  fbounds = BoundsRect();
}

void TPickLatLong::pageScrolled(int dy) {
  if (faway) fhomeBox.offset(0, dy);
}

void TPickLatLong::Paint() {
  try {
    TQYcontrol::Paint();
    TCanvas& cv = Canvas();
    cv.Font.setName(programFace());
    cv.Font.setSize(static_cast<int>(Round(fontSize() * magnify)));
    cv.Brush.Color = static_cast<TColor>(fcolour);
    cv.Brush.Style = bsSolid;
    cv.Font.Color = fenabled ? TColor(0) : TColor(0xC0C0C0);
    cv.Handle()->setBkMode(BkMode::Transparent);
    const bool open = dlg != nullptr;
    if (!open) {
      cv.Pen.Color = 0xA0A0A0;
      cv.Rectangle(0, 0, Width(), Height());
      if (HandleAllocated() && hasDesktop() && desktop().focus() == Handle()) {
        // The focus: a dotted frame inside the field's own, as the check boxes show it.
        cv.Brush.Style = bsClear;
        cv.Pen.Style = psDot;
        cv.Pen.Color = 0;
        cv.Rectangle(1, 1, Width() - 1, Height() - 1);
        cv.Pen.Style = psSolid;
        cv.Brush.Style = bsSolid;
      }
    } else {
      cv.Brush.Color = static_cast<TColor>(dlgColour);
      cv.FillRect(ClientRect());
    }
    int y = gp(4);
    if (!title.empty() && fontman) {
      cv.Font.setStyle(fsBold);
      fontman->TopTextOut(cv, gp(4), y, title);
      cv.Font.setStyle(0);
      y += gp(16);
    }
    if (!fontman) return;
    if (open) {
      cv.Font.setStyle(fsBold);
      cv.Font.Color = 0x800000;
      fontman->TopTextOut(cv, gp(6), gp(5), angleText());
      cv.Font.setStyle(0);
      cv.Font.Color = 0;
      fontman->CaptionR(cv, static_cast<TWinControl const*>(degEdit.get()), word("units", "degrees"));
      fontman->CaptionR(cv, static_cast<TWinControl const*>(minedit.get()), word("units", "minutes"));
      fontman->CaptionR(cv, static_cast<TWinControl const*>(secEdit.get()), word("units", "seconds"));
      const std::string deg = std::to_string(fdegrees) + "\xC2\xB0";
      fontman->CaptionL(cv, static_cast<TWinControl const*>(minedit.get()), deg);
      const std::string mm = (fminutes < 10 ? "0" : "") + std::to_string(fminutes) + "'";
      fontman->CaptionL(cv, static_cast<TWinControl const*>(secEdit.get()), deg + " " + mm);
    } else {
      fontman->TopTextOut(cv, gp(4), y, angleText());
    }
  } catch (...) {
    // painting errors are not shown
  }
}
