// TshadowPage: tab 4. The panel's controls set the observer's place and zone and the diagram's
// option, gnomon and highlighted day; every change redraws, and a paint only replays the last
// metafile. Handlers never raise: what fails is logged.
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "astro/r_SunLoc.h"
#include "clock/r_Shadows.h"
#include "core/Tyo.h"
#include "core/os_filetypes.h"
#include "core/os_scaling.h"
#include "core/r_Font.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "imaging/r_print.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/printers.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_comboBox.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "ui/r_pick.h"
#include "ui/r_pickLatLong.h"
#include "ui/r_scrollArea.h"
#include "ui/r_slider.h"
#include "clock/r_pageCommon.h"
#include "ui/r_controlSet.h"

using namespace platform;
using clockpages::shadowsWord;
using controlset::gp;

const char* const TshadowPage::kHighlights[6] = {"none", "Summer solstice", "Winter solstice",
                                                 "Spring equinox", "Autumn equinox", "Today"};

namespace {
constexpr int kFirstMonth = 6;  // the month list's index of January
constexpr int kShortestList = 50;  // the month list's least height, some three rows
// The panel: the dialog colour half-way to black.
int32_t shadowsPanelColour() { return TosDrawing::FadeColour(dlgColour, 0, 50); }

// A control of the page as the page is drawn: its bounds in the pixels painted, for the captions
// beside it (what the font manager's caption routines ask of a control).
struct TdrawnControl {
  const TWinControl* c;
  const TWinControl* page;
  [[nodiscard]] TRect BoundsRect() const {
    const TPoint a = page->ToDevice(TPoint{c->Left(), c->Top()});
    const TPoint b = page->ToDevice(TPoint{c->Left() + c->Width(), c->Top() + c->Height()});
    return Rect(a.X, a.Y, b.X, b.Y);
  }
  [[nodiscard]] bool Visible() const { return c->Visible(); }
  [[nodiscard]] bool Enabled() const { return c->Enabled(); }
  [[nodiscard]] const TWinControl* Parent() const { return c->Parent(); }
};

// The cursor shows the hourglass for as long as it lives.
class TwaitCursor {
 public:
  explicit TwaitCursor(TWinControl& c) : fc(c), fwas(c.cursor()) { fc.SetCursor(Cursor::Wait); }
  ~TwaitCursor() { fc.SetCursor(fwas); }
  TwaitCursor(const TwaitCursor&) = delete;
  TwaitCursor& operator=(const TwaitCursor&) = delete;

 private:
  TWinControl& fc;
  Cursor fwas;
};
}  // namespace

TshadowPage::TshadowPage(TWinControl* owner, TsunBase& base) : TQYcontrol(owner), sunbase(base) {
  // The panel's captions and the diagram are drawn at the desktop's own pixels where it shows
  // the program enlarged; the controls stand on the page as everywhere.
  PaintsAtDevicePixels = true;
  xdivide = gp(300);
  setHome();
  shadows = std::make_unique<Tshadows>(sunbase);
  const int32_t P = shadowsPanelColour();
  const Tobserver& ob = sunbase.observer();
  auto radio = [&](const char* caption, bool checked) {
    auto b = std::make_unique<TcheckBox>(this);
    b->asRadio = true;
    b->setChecked(checked);
    b->fontsize = os ? os->fontsize(10) : 10;
    b->setCaption(shadowsWord(caption));
    b->fontcolour = b->selectedFontColour = 0xFFFFFF;
    b->setColour(P);
    b->onClick = [this](TcheckBox* s) { doclick(s); };
    return b;
  };
  pathBox = radio("Sun path", true);
  shadowBox = radio("Shadow diagram", false);
  // The place is edited in place, in degrees, minutes and seconds.
  auto place = [&](bool latitude, double angle) {
    auto e = std::make_unique<TPickLatLong>(this);
    e->setNorthSouth(latitude);
    e->withDlg = false;
    e->doResize();  // shows its edits
    e->setangle(angle);
    e->onChange = [this](TPickLatLong* s) { doclick(s); };
    return e;
  };
  latEdit = place(true, ob.getlat());
  longEdit = place(false, ob.getlong());
  tzEdit = std::make_unique<Tedit>(this);
  tzEdit->setText(os ? os->DoubleToStr(ob.timeZone(), 2) : "0");
  tzEdit->delay = 400;  // typing redraws once it pauses
  tzEdit->onChange = [this](Tedit* s) { doclick(s); };
  monthBox = std::make_unique<TlistBox>(this);
  monthBox->fontsize = os ? os->fontsize(10) : 10;
  monthBox->onClick = [this](TlistBox* s) { doclick(s); };
  dayBox = std::make_unique<TcomboBox>(this);
  dayBox->onClick = [this](TcomboBox* s) { doclick(s); };
  dayBox->setEnabled(false);
  gnomonBox = std::make_unique<TsliderLite>(this);
  gnomonBox->backColour = P;
  gnomonBox->fontColour = 0xFFFFFF;
  gnomonBox->min = 10;
  gnomonBox->max = 100;
  gnomonBox->setStep(5);
  gnomonBox->setPosition(shadows->gnomon);
  gnomonBox->setEnabled(false);
  gnomonBox->onChange = [this](TsliderLite* c) { doclick(c); };
  saveBut = std::make_unique<TQYbutton>(this);
  saveBut->setCaption(shadowsWord("Export as an image"));
  printBut = std::make_unique<TQYbutton>(this);
  printBut->bold = true;
  printBut->setCaption(shadowsWord("Print "));
  printerBut = std::make_unique<TQYbutton>(this);
  printerBut->setCaption(shadowsWord("Printer..."));
  for (TQYbutton* b : {saveBut.get(), printBut.get(), printerBut.get()}) b->onClick = [this](TQYbutton* s) { doclick(s); };
  scroll = std::make_unique<TscrollArea>(*this);
  scroll->onShift = [this](int) { Invalidate(); };
  // The wheel over the panel scrolls it, where it scrolls.
  OnMouseWheel = [this](TWinControl*, TShiftState, int delta, TPoint at) {
    return ScreenToClient(at).X < xdivide && scroll->wheel(delta);
  };
  OnResize = [this](TWinControl*) { doResize(); };
  onReenter = [this](TQYcontrol*) {
    scroll->opened();
    reenterPage();
  };
}

TshadowPage::~TshadowPage() = default;

void TshadowPage::setHome() {
  Tlocations& l = sunbase.locations();
  const int home = l.getHome();
  Tobserver& ob = sunbase.observer();
  ob.setlat(l.homeLat);
  ob.setlong(l.homeLong);
  ob.setTZ(home >= 0 && home < l.count() ? -l.getLoc(home).tzi.Bias / 60.0 : 0);
}

void TshadowPage::reenterPage() {
  try {
    setHome();
    // The place controls show the place the diagram is drawn for.
    const Tobserver& ob = sunbase.observer();
    latEdit->setangle(ob.getlat());
    longEdit->setangle(ob.getlong());
    tzEdit->setText(os ? os->DoubleToStr(ob.timeZone(), 2) : "0");
    tzEdit->setValid(true);
    doResize();
  } catch (const std::exception& e) {
    ::log(std::string("TshadowPage.reenter: ") + e.what());
  }
}

void TshadowPage::redraw() {
  ++redraws;
  shadows->record();
  Invalidate();
}

void TshadowPage::fillMonths() {
  for (int i = 0; i < kFirstMonth; ++i) monthBox->add(shadowsWord(kHighlights[i]), i);
  TdateMan& dm = createDateman();
  for (int m = 0; m < 12; ++m) monthBox->add(dm.MonthName(m), kFirstMonth + m);
  monthBox->setItemIndex(0);
}

void TshadowPage::doResize() {
  try {
    if (monthBox->count() == 0) fillMonths();
    // The panel from its top, unscrolled; the bottom of what it holds.
    auto layout = [&](int right) {
      const int x = gp(110), m = gp(8), w = std::max(gp(40), right - x - m);
      pathBox->SetBounds(x, gp(8), w, gp(18));
      shadowBox->SetBounds(x, pathBox->Top() + gp(20), w, gp(18));
      latEdit->setbounds(x, shadowBox->Top() + gp(40), w, latEdit->Height());
      longEdit->setbounds(x, latEdit->Top() + latEdit->Height() + gp(8), w, longEdit->Height());
      const int t = longEdit->Top() + longEdit->Height() + gp(8);
      tzEdit->SetBounds(x, t, gp(70), gp(20));
      gnomonBox->SetBounds(x, t + gp(24), w, gp(16));
      const int monthTop = t + gp(48);
      // The list keeps room below it for the day list and the buttons and scrolls when it must,
      // down to a few rows; below that the panel scrolls.
      const int room = std::max(gp(kShortestList), Height() - monthTop - gp(88));
      monthBox->setbounds(x, monthTop, w, std::min(monthBox->NaturalHeight(), room));
      dayBox->SetBounds(x, monthBox->Top() + monthBox->Height() + gp(8), gp(60), gp(20));
      saveBut->SetBounds(x, dayBox->Top() + gp(35), saveBut->Width(), gp(20));
      printBut->SetBounds(gp(8), dayBox->Top() + gp(35), printBut->Width(), gp(20));
      printerBut->SetBounds(gp(8), printBut->Top() + gp(24), printerBut->Width(), gp(20));
      return printerBut->Top() + printerBut->Height() + m;
    };
    int content = layout(xdivide);
    // A panel taller than the page leaves room at its right edge for its scroll bar.
    if (content > Height()) content = layout(xdivide - TscrollArea::barWidth());
    scroll->laidOut(content, xdivide - TscrollArea::barWidth());
    emfBox = {xdivide, 0, std::max(xdivide, Width()), Height()};
    redraw();
  } catch (const std::exception& e) {
    ::log(std::string("TshadowPage.doResize: ") + e.what());
  }
}

LRESULT TshadowPage::WndProc(TMsg& m) {
  // The control the keys reach comes into view.
  if (m.message == CM_FOCUSCHANGED) scroll->show(FindControl(static_cast<HWND>(m.lParam)));
  return TQYcontrol::WndProc(m);
}

bool TshadowPage::chooseExportName(std::string& name) {
  // A fresh picker for each question, opened at the button, remembering the folder of its group.
  Tpick picker(this);
  if (!picker.Save(saveBut.get(), TfileTypes{file_bmp, file_tif, file_jpeg, file_emf})) return false;
  name = picker.getFname();
  return !name.empty();
}

void TshadowPage::fillDays(int month) {
  const int days = TdateMan::DaysInMonth(Tshadows::kYear, month);
  if (dayBox->count() != days) {
    const int kept = dayBox->itemIndex();
    dayBox->Items.clear();
    for (int d = 1; d <= days; ++d) dayBox->add(std::to_string(d), d);
    dayBox->setItemIndex(kept >= 0 && kept < days ? kept : 0);
  }
  if (dayBox->itemIndex() < 0) dayBox->setItemIndex(0);
}

void TshadowPage::chooseHighlight(int index) {
  index = std::clamp(index, 0, kHighlightCount - 1);
  if (monthBox->itemIndex() != index) monthBox->setItemIndex(index);
  TdateMan& dm = createDateman();
  const bool north = sunbase.observer().getlat() > 0;
  shadows->highlightName.clear();
  auto at = [&](int month, int day) { return dm.EncodeDateTime(Tshadows::kYear, month, day, 12.0); };
  auto named = [&](int month, int day) { return std::to_string(day) + " " + dm.MonthName(month - 1); };
  switch (index) {
    case 0: shadows->date = 0; break;
    case 1:
    case 2:
    case 3:
    case 4: {
      // The solstices and equinoxes of the observer's hemisphere.
      static const struct {
        int north, south;
        const char* name;
      } seasons[] = {{6, 12, "Summer solstice"}, {12, 6, "winter solstice"}, {3, 9, "Vernal equinox"},
                     {9, 3, "Autumnal equinox"}};
      auto const& s = seasons[index - 1];
      shadows->date = at(north ? s.north : s.south, 21);
      shadows->highlightName = shadowsWord(s.name);
      break;
    }
    case 5: {
      // Today's day and month at the observer's place, in the diagrams' year.
      int y = 0, mo = 1, d = 1, h = 0, mi = 0, s = 0;
      dm.DecodeDateTime(dm.getgmtDt() + sunbase.observer().timeZone() / 24, y, mo, d, h, mi, s);
      if (mo == 2 && d == 29) d = 28;  // 2021 has no leap day
      shadows->date = dm.EncodeDateTime(Tshadows::kYear, mo, d, 0.0);
      shadows->highlightName = named(mo, d);
      break;
    }
    default: {
      const int month = index - kFirstMonth + 1;
      fillDays(month);
      const int day = dayBox->itemIndex() + 1;
      shadows->date = at(month, day);
      shadows->highlightName = named(month, day);
      break;
    }
  }
  dayBox->setEnabled(index >= kFirstMonth);
  TfontMan::refreshL(this, dayBox.get());
  redraw();
}

void TshadowPage::chooseDay(int index) {
  const int month = monthBox->itemIndex() - kFirstMonth + 1;
  if (month < 1 || dayBox->count() <= 0) return;
  index = std::clamp(index, 0, dayBox->count() - 1);
  if (dayBox->itemIndex() != index) dayBox->setItemIndex(index);
  TdateMan& dm = createDateman();
  shadows->highlightName = std::to_string(index + 1) + " " + dm.MonthName(month - 1);
  shadows->date = dm.EncodeDateTime(Tshadows::kYear, month, index + 1, 12.0);
  redraw();
}

void TshadowPage::doclick(void* sender) {
  // a: the sender's change, b: export, c: print, d: printer setup
  try {
    seterr("a");
    Tobserver& ob = sunbase.observer();
    if (sender == pathBox.get() || sender == shadowBox.get()) {
      const bool path = sender == pathBox.get();
      pathBox->setChecked(path);
      shadowBox->setChecked(!path);
      gnomonBox->setEnabled(!path);
      TfontMan::refreshL(this, gnomonBox.get());
      shadows->option = path ? 1 : 2;
      redraw();
    } else if (sender == latEdit.get()) {
      // The entry takes only angles within range.
      ob.setlat(latEdit->angle());
      redraw();
    } else if (sender == longEdit.get()) {
      ob.setlong(longEdit->angle());
      redraw();
    } else if (sender == tzEdit.get()) {
      // A text that reads as a zone sets it; anything else waits.
      double v = 0;
      const bool ok = os && os->StrToDouble(tzEdit->text(), v) && std::isfinite(v) && std::abs(v) <= 24;
      tzEdit->setValid(ok);
      if (ok) ob.setTZ(v), redraw();
    } else if (sender == gnomonBox.get()) {
      shadows->gnomon = gnomonBox->position();
      redraw();
    } else if (sender == monthBox.get()) {
      chooseHighlight(monthBox->itemIndex());
    } else if (sender == dayBox.get()) {
      chooseDay(dayBox->itemIndex());
    } else if (sender == saveBut.get()) {
      seterr("b");
      std::string name;
      // The badge says FAILED only for a moment: the reason stays on the screen until read.
      if (chooseExportName(name)) {
        const bool earlier = isFile(name);
        if (!shadows->saveAs(name))
          yo(shadowsWord("The diagram was not exported to") + " \"" + name + "\": " + shadows->lastWhy + "." +
             (earlier && !platform::lastFailedSaveReplaced() ? " " + shadowsWord("An earlier file of that name is kept.")
                                                             : std::string()));
      }
    } else if (sender == printBut.get()) {
      seterr("c");
      TwaitCursor wait(*this);
      const TMetafile* m = shadows->metafile();
      if (!m || m->empty()) {
        yo(shadowsWord("There is no diagram to print yet."));
        return;
      }
      if (!print) print = std::make_unique<TPrint>();
      // The printer in use may have left the server since it was measured.
      if (print->isPresent() && !TPrint::printerExists(print->getPrinterName())) print->refresh();
      if (!print->isPresent()) {
        if (platform::printerNames().empty()) {
          yo(shadowsWord("No printer is set up: the diagram was not printed."));
          return;
        }
        // The chosen printer has gone while others remain: the setup says which and offers them.
        if (!print->setUp()) {
          if (!print->lastError().empty()) yo(print->lastError());
          return;
        }
      }
      print->setlandscape(true);
      if (!print->printEMF(*m, 0, 0, 10, true))
        yo(shadowsWord("The diagram could not be printed") + (print->lastError().empty() ? "." : ": " + print->lastError()));
    } else if (sender == printerBut.get()) {
      seterr("d");
      if (!print) print = std::make_unique<TPrint>();
      if (!print->setUp() && !print->lastError().empty()) yo(print->lastError());
    }
  } catch (const std::exception& e) {
    ::log(std::string("TshadowPage.doclick ") + err() + ": " + e.what());
  }
}

void TshadowPage::Paint() {
  try {
    TQYcontrol::Paint();
    TCanvas& c = Canvas();
    TfontMan& fm = createFontMan();
    // At the desktop's pixels where it is drawn at them: sizes through gp and fontsize scaled.
    const double ds = c.Handle() ? c.Handle()->deviceScale() : 1;
    TdeviceScaleScope scale(os, ds);
    const TRect page = ds > 1 ? DeviceClientRect() : ClientRect();
    const int divide = ToDevice(TPoint{xdivide, 0}).X;
    c.Font.setSize(os ? os->fontsize(10) : 10);
    c.Brush.Style = bsSolid;
    c.Brush.Color = TColor(shadowsPanelColour());
    c.FillRect({0, 0, divide, page.Bottom});
    c.Brush.Color = clWhite;
    c.FillRect({divide, 0, std::max(divide, page.Right), page.Bottom});
    c.Handle()->setBkMode(BkMode::Transparent);
    const int32_t white = 0xFFFFFF;
    auto drawn = [this](const TWinControl* w) { return TdrawnControl{w, this}; };
    const TdrawnControl lat = drawn(latEdit.get()), lng = drawn(longEdit.get()), gnomon = drawn(gnomonBox.get()),
                        zone = drawn(tzEdit.get()), month = drawn(monthBox.get()), day = drawn(dayBox.get());
    fm.CaptionLT(c, &lat, shadowsWord("Latitude"), "", white);
    fm.CaptionLT(c, &lng, shadowsWord("Longitude"), "", white);
    fm.CaptionL(c, &gnomon, shadowsWord("Gnomon height"), white);
    fm.CaptionL(c, &zone, shadowsWord("Time zone +"), white);
    fm.CaptionR(c, &zone, shadowsWord("hours"), white);
    fm.CaptionLT(c, &month, shadowsWord("Highlight"), shadowsWord("date"), white);
    fm.CaptionL(c, &day, shadowsWord("Day"), dayBox->enabled() ? white : 0xC0C0C0);
    if (const TMetafile* m = shadows->metafile(); m && !m->empty() && os && !emfBox.isEmpty()) {
      const TRect box{divide, 0, std::max(divide, page.Right), page.Bottom};
      // The diagram as at the program's size, enlarged where the desktop's pixels are finer: its
      // lines as wide, and its texts (sized for paper) no smaller than the interface's own.
      TplayScale extra;
      extra.pixel = ds;
      extra.minText = int(Round((os ? os->fontsize() : 8) * 96 / 72.0 * 0.6));
      os->MetafileToBox(c, *m, box, false, extra);
    }
  } catch (const std::exception& e) {
    ::log(std::string("TshadowPage.Paint: ") + e.what());
  }
}
