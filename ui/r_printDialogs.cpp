// The printer dialogs of the control set: a panel of lists and buttons shown in a TQYdlg. Papers
// are known by the print server's names for them; a paper the printer does not list (a custom
// size) is shown by its sides.
#include "ui/r_printDialogs.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/Tyo.h"
#include "core/r_Font.h"
#include "imaging/r_print.h"
#include "platform/printers.h"
#include "platform/windows.h"
#include "ui/r_comboBox.h"
#include "ui/r_controlSet.h"
#include "ui/r_modal.h"

using namespace platform;
using namespace controlset;

namespace {
// Rows of label and control: the labels in a column of their own, the controls beside them.
constexpr int kLabelX = 8, kControlX = 100, kControlW = 230, kRowH = 20, kRowStep = 28, kTop = 8;

int rowTop(int row) { return gp(kTop + row * kRowStep); }

std::string printingWord(const char* term) { return word("printing", term); }

// A printer that has left the server since the list was read has no settings to show.
bool stillThere(const std::string& printer) {
  if (TPrint::printerExists(printer)) return true;
  yo(printingWord("The printer is no longer there:") + " " + printer);
  return false;
}

// A paper the printer does not list, named by its upright sides as the printer object names it.
std::string customPaperName(const std::string& media) {
  double w = 0, h = 0;
  if (!sizeOfMedia(media, w, h)) return media;
  return printingWord("Custom") + " " + millimetreText(std::min(w, h)) + " x " + millimetreText(std::max(w, h)) + " mm";
}

void paintLabels(::TCustomControl& c, const std::vector<std::string>& labels) {
  TCanvas& cv = c.Canvas();
  cv.Brush.Style = bsSolid;
  cv.Brush.Color = static_cast<TColor>(dlgColour);
  cv.FillRect(c.ClientRect());
  cv.Font.setName(programFace());
  cv.Font.setSize(fontSize());
  cv.Font.setStyle(0);
  cv.Font.Color = 0;
  cv.Handle()->setBkMode(BkMode::Transparent);
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i].empty()) continue;
    const int y = rowTop(int(i));
    if (fontman) fontman->VCentredText(cv, gp(kLabelX), y, y + gp(kRowH), labels[i]);
    else cv.TextOut(gp(kLabelX), y + gp(4), labels[i]);
  }
}

// The keyboard goes to the dialog's first control, as a desktop's dialogs have it (the dialog
// itself takes no keys but Return and Escape); a control of its own that has it keeps it, as when
// the dialog comes back after the program was away.
void giveKeys(TQYdlg& d, TWinControl* first) {
  if (!first || !first->Visible() || !d.HandleAllocated() || !first->HandleAllocated()) return;
  const HWND now = desktop().focus();
  const bool kept = desktop().topLevel(now) == d.Handle() && now != d.Handle() && (!d.fwin || now != d.fwin->Handle());
  if (!kept) desktop().setFocus(first->Handle());
}

// As the dialog shows.
void firstControlTakesTheKeys(TQYdlg& d, TWinControl* first) {
  const auto shown = d.OnShow;
  d.OnShow = [&d, first, shown](TForm* f) {
    if (shown) shown(f);
    giveKeys(d, first);
  };
}

std::unique_ptr<TcomboBox> makeList(TWinControl* owner, int row) {
  auto b = std::make_unique<TcomboBox>(owner);
  b->SetBounds(gp(kControlX), rowTop(row), gp(kControlW), gp(kRowH));
  return b;
}
}  // namespace

void installPrinterDialogs() {
  TPrint::setUpDialog = printerSetupDialog;
  TPrint::printerSettingsDialog = printerSettingsDialog;
}

// ---- printer setup ------------------------------------------------------------------------------

TprinterSetupPanel::TprinterSetupPanel(TWinControl* owner, TPrint& print, const TprinterChoice& choice)
    : TCustomControl(owner), fprint(print) {
  colour = dlgColour;
  Color = static_cast<TColor>(dlgColour);
  SetBounds(0, 0, gp(kControlX + kControlW + kLabelX), rowTop(4));
  printerBox = makeList(this, 0);
  const std::vector<std::string> names = printerNames();
  for (size_t i = 0; i < names.size(); ++i) printerBox->add(names[i], int32_t(i));
  // A printer that has gone: the server's default is offered in its place, else the first.
  const bool there = std::find(names.begin(), names.end(), choice.printer) != names.end();
  printerBox->setText(there ? choice.printer : defaultPrinterName());
  if (printerBox->itemIndex() < 0 && printerBox->count() > 0) printerBox->setItemIndex(0);
  printerBox->onClick = [this](TcomboBox* s) { doClick(s); };
  propertiesBut = std::make_unique<Tbutton>(this);
  propertiesBut->setCaption(printingWord("Properties..."));
  propertiesBut->setBounds(gp(kControlX), rowTop(1), propertiesBut->Width(), gp(kRowH));
  propertiesBut->onClick = [this](TQYbutton* s) { doClick(s); };
  paperBox = makeList(this, 2);
  fillPapers(printerBox->text(), printerBox->text() == choice.printer ? choice.media : std::string());
  portraitBox = std::make_unique<TcheckBox>(this);
  landscapeBox = std::make_unique<TcheckBox>(this);
  int x = gp(kControlX);
  for (TcheckBox* b : {portraitBox.get(), landscapeBox.get()}) {
    b->asRadio = true;
    b->setColour(dlgColour);
    b->setCaption(printingWord(b == portraitBox.get() ? "Portrait" : "Landscape"));
    b->SetBounds(x, rowTop(3) + gp(1), gp(110), gp(18));
    b->onClick = [this](TcheckBox* s) { doClick(s); };
    x += gp(115);
  }
  setLandscape(choice.landscape);
}

TprinterSetupPanel::~TprinterSetupPanel() {
  if (shown == this) shown = nullptr;
}

void TprinterSetupPanel::fillPapers(const std::string& printer, const std::string& media) {
  std::string want = media;
  if (want.empty()) {
    // Another printer's paper: the one its stored options (else the server) give it.
    TPrinterMetrics m;
    if (measurePrinter(printer, TPrint::storedOptions(printer), m)) want = m.media;
  }
  paperBox->Items.clear();
  fmedia.clear();
  for (const TPrinterPaper& p : printerPapers(printer)) {
    paperBox->add(p.name, int32_t(fmedia.size()));
    fmedia.push_back(p.media);
  }
  if (!want.empty() && std::find(fmedia.begin(), fmedia.end(), want) == fmedia.end()) {
    paperBox->add(customPaperName(want), int32_t(fmedia.size()));
    fmedia.push_back(want);
  }
  const auto at = std::find(fmedia.begin(), fmedia.end(), want);
  paperBox->setItemIndex(at == fmedia.end() ? (fmedia.empty() ? -1 : 0) : int(at - fmedia.begin()));
  Invalidate();
}

void TprinterSetupPanel::setLandscape(bool value) {
  portraitBox->setChecked(!value);
  landscapeBox->setChecked(value);
}

void TprinterSetupPanel::readChoice(TprinterChoice& choice) const {
  choice.printer = printerBox->text();
  const int i = paperBox->itemIndex();
  choice.media = i >= 0 && size_t(i) < fmedia.size() ? fmedia[size_t(i)] : std::string();
  choice.landscape = landscapeBox->checked();
}

void TprinterSetupPanel::doClick(void* sender) {
  if (sender == printerBox.get()) {
    fillPapers(printerBox->text(), {});
  } else if (sender == portraitBox.get() || sender == landscapeBox.get()) {
    // A radio pair: the item clicked is the one chosen, also when it was already.
    setLandscape(sender == landscapeBox.get());
  } else if (sender == propertiesBut.get()) {
    const std::string chosen = printerBox->text();
    if (chosen.empty() || !stillThere(chosen)) return;
    if (!fprint.isPresent() || fprint.getPrinterName() != chosen) fprint.setPrinterName(chosen);
    // The settings start from what this dialog shows: its paper, not the one the printer had.
    // (Cancel in this dialog gives the printer object's options back.)
    TprinterChoice shown;
    readChoice(shown);
    if (!shown.media.empty() && shown.media != fprint.media())
      fprint.setOptions(setOption(fprint.options(), "media", shown.media));
    // The settings show the paper too: the one chosen there is the paper here; the orientation
    // chosen here stays.
    if (fprint.setUpCurrentPrinter()) fillPapers(chosen, fprint.media());
    // Back from the settings the keys are in the dialog again (Return still its OK).
    if (dlg) giveKeys(*dlg, printerBox.get());
  }
}

void TprinterSetupPanel::Paint() {
  paintLabels(*this, {printingWord("Printer"), "", printingWord("Paper"), printingWord("Orientation")});
}

bool printerSetupDialog(TPrint& print, TprinterChoice& choice) {
  // Nothing to choose from: the user is told so instead of being shown empty lists.
  if (printerNames().empty()) {
    yo(printingWord("No printer is set up."));
    return false;
  }
  // The printer chosen before has left the server: the user is told which, and the dialog offers
  // the others.
  if (!choice.printer.empty()) {
    const std::vector<std::string> names = printerNames();
    if (std::find(names.begin(), names.end(), choice.printer) == names.end())
      yo(printingWord("The printer is no longer there:") + " " + choice.printer + ". " +
         printingWord("Choose another printer."));
  }
  TQYdlg d;
  d.Caption = printingWord("Printer setup");
  TprinterSetupPanel panel(&d, print, choice);
  panel.dlg = &d;
  firstControlTakesTheKeys(d, panel.printerBox.get());
  TprinterSetupPanel::shown = &panel;
  const int r = d.showModal(&panel);
  TprinterSetupPanel::shown = nullptr;
  panel.dlg = nullptr;
  // On Cancel the printer object gives back what the dialog changed (the printer Properties
  // made its own, the settings stored).
  if (r != mrOk) return false;
  panel.readChoice(choice);
  return !choice.printer.empty();
}

// ---- a printer's settings -----------------------------------------------------------------------

TprinterSettingsPanel::TprinterSettingsPanel(TWinControl* owner, const std::string& printer, const std::string& options)
    : TCustomControl(owner), foptions(options) {
  colour = dlgColour;
  Color = static_cast<TColor>(dlgColour);
  settings = printerOptions(printer);
  for (size_t i = 0; i < settings.size(); ++i) {
    TPrinterOption& s = settings[i];
    auto b = makeList(this, int(i));
    std::string want = optionValue(options, s.name);
    if (s.name == "media") want = paperSizeName(want);  // a variant stored before is its size
    // A paper the printer does not list is kept as the custom size it is.
    if (s.name == "media" && !want.empty() && std::find(s.values.begin(), s.values.end(), want) == s.values.end()) {
      s.values.push_back(want);
      s.labels.push_back(customPaperName(want));
    }
    for (size_t k = 0; k < s.values.size(); ++k) b->add(s.labels[k], int32_t(k));
    auto at = std::find(s.values.begin(), s.values.end(), want);
    if (at == s.values.end()) at = std::find(s.values.begin(), s.values.end(), s.defaultValue);
    b->setItemIndex(at == s.values.end() ? 0 : int(at - s.values.begin()));
    fshownAt.push_back(b->itemIndex());
    boxes.push_back(std::move(b));
  }
  SetBounds(0, 0, gp(kControlX + kControlW + kLabelX), rowTop(std::max<int>(int(settings.size()), 1)));
}

TprinterSettingsPanel::~TprinterSettingsPanel() {
  if (shown == this) shown = nullptr;
}

std::string TprinterSettingsPanel::options() const {
  // Only what the user changed: a setting left as shown keeps the options given (a paper the
  // dialog was opened with stays, a default stays the server's to choose).
  std::string out = foptions;
  for (size_t i = 0; i < settings.size(); ++i) {
    const int k = boxes[i]->itemIndex();
    if (k == fshownAt[i]) continue;
    if (k >= 0 && size_t(k) < settings[i].values.size()) out = setOption(out, settings[i].name, settings[i].values[size_t(k)]);
  }
  return out;
}

TcomboBox* TprinterSettingsPanel::box(const std::string& setting) const {
  for (size_t i = 0; i < settings.size(); ++i)
    if (settings[i].name == setting) return boxes[i].get();
  return nullptr;
}

void TprinterSettingsPanel::Paint() {
  std::vector<std::string> labels;
  for (const TPrinterOption& s : settings)
    labels.push_back(printingWord(s.name == "media"              ? "Paper"
                                  : s.name == "sides"            ? "Sides"
                                  : s.name == "print-color-mode" ? "Colour"
                                                                 : "Resolution"));
  if (labels.empty()) labels.push_back(printingWord("The printer offers no settings."));
  paintLabels(*this, labels);
}

bool printerSettingsDialog(const std::string& printer, std::string& options) {
  if (!stillThere(printer)) return false;
  TQYdlg d;
  d.Caption = printer + " - " + printingWord("Printer settings");
  TprinterSettingsPanel panel(&d, printer, options);
  panel.dlg = &d;
  firstControlTakesTheKeys(d, panel.boxes.empty() ? nullptr : panel.boxes.front().get());
  TprinterSettingsPanel::shown = &panel;
  const int r = d.showModal(&panel);
  TprinterSettingsPanel::shown = nullptr;
  panel.dlg = nullptr;
  if (r != mrOk) return false;
  options = panel.options();
  return true;
}
