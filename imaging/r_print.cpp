// Tpapers and TPrint. The paper table's A sizes come from √2 (A0 has an area of one square
// metre); US sizes from the letter sides 215.9 × 279.4 mm. A printer's paper, margins and
// resolution come from the print server's defaults for the printer and its stored options.
#include "imaging/r_print.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "core/TQYini.h"
#include "core/os_filetypes.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "core/r_log.h"
#include "core/Tunits.h"
#include "imaging/r_PDF.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/metafile.h"
#include "platform/numbers.h"
#include "platform/printers.h"
#include "platform/text.h"

// The one process-wide TPrint; it is empty until something assigns it.
std::unique_ptr<TPrint> print;

namespace {
constexpr int kRows = 25;
// The resolution assumed while no printer is measured: 300 / 25.4 ≈ 11.81 dots per millimetre, so
// the A4 fallback page is 2480 x 3508 pixels.
constexpr double kNoPrinterDpi = 300;
// The default page-bitmap limit in megabytes: 200 × 1024 × 1024 = 209,715,200 bytes of 24-bit
// pixels.
constexpr uint32_t kDefaultBitmapMB = 200;
// The default cap on the resolution pages are drawn at: 600 dpi, about 23.62 dots per millimetre,
// even on a finer printer.
constexpr int kDefaultMaxDpi = 600;

std::string word(const std::string& group, const std::string& term) {
  // Without the global os object the term itself is the text shown, so labels still work before it
  // exists.
  return os ? os->wd(group, term) : term;
}
// Whole millimetres only; 215.9 shows as "216".
std::string mm(double v) { return std::to_string(platform::Round(v)); }
std::string sizePart(double w, double h) { return "  (" + mm(w) + " x " + mm(h) + "mm)"; }
// Rounds to a tenth: 209.97 × 10 = 2099.7, rounded to 2100, gives 210.0.
double tenth(double v) { return platform::Round(v * 10) / 10.0; }
// A side in millimetres to a tenth (a hundredth where the paper is cut so), without trailing
// zeros.
std::string side(double v, int decimals = 1) {
  char buf[32];
  // Any `decimals` other than 2 is printed to one place.
  const double scale = decimals == 2 ? 100 : 10;
  const auto end =
      std::to_chars(buf, buf + sizeof buf, platform::Round(v * scale) / scale, std::chars_format::fixed, decimals).ptr;
  std::string out(buf, end);
  while (out.size() > 1 && out.back() == '0' && out.find('.') != std::string::npos) out.pop_back();
  // After "210.00" is stripped to "210." the bare point goes too, giving "210".
  if (out.back() == '.') out.pop_back();
  return out;
}

// Windows paper codes of the sizes the table knows, by portrait sides.
struct PaperCode {
  uint16_t code;
  double w, h;
};
// Sides are portrait (shorter first), which is why codeForSize orders its sides before comparing;
// code 9 is the 210 x 297 entry used by the no-printer state.
constexpr PaperCode kPaperCodes[] = {
    {1, 215.9, 279.4},   {3, 279.4, 431.8},  {5, 215.9, 355.6},   {8, 297, 420},   {9, 210, 297},
    {11, 148, 210},      {13, 182, 257},     {20, 104.775, 241.3}, {24, 431.8, 558.8},
    {25, 558.8, 863.6},  {26, 863.6, 1117.6}, {66, 420, 594}};

// Sides within a tenth of a millimetre are one paper; the slack takes the server's hundredths.
constexpr double kSameSide = 0.1 + 0.005;

bool sameSides(double w, double h, double pw, double ph) {
  // Compares each side in the given order only; callers that accept either orientation try both
  // orders themselves.
  return std::fabs(w - pw) <= kSameSide && std::fabs(h - ph) <= kSameSide;
}

// The platform's code of a paper of these sides (either way round); 0 for any other size.
uint16_t codeForSize(double w, double h) {
  // The table holds portrait sides, so 297 x 210 becomes 210 x 297 and finds code 9.
  double a = std::min(w, h), b = std::max(w, h);
  for (auto const& p : kPaperCodes)
    if (sameSides(a, b, p.w, p.h)) return p.code;
  return 0;
}

// A paper's sides by its name where the name says them ("iso_a4_210x297mm" is 210 x 297 however
// the queue measures it), else as measured.
void nominalSides(const std::string& media, double& w, double& h) {
  double nw = 0, nh = 0;
  // When the name gives no sides, w and h keep the measured values the caller passed in.
  if (platform::sizeOfMedia(media, nw, nh)) w = nw, h = nh;
}
}  // namespace

// ---------------------------------------------------------------- the paper table

Tpapers::Tpapers(TPrint* owner) : fowner(owner) {
  // w0 = √(1/√2) m ≈ 840.9 mm and h0 = √2 · w0 ≈ 1189.2 mm, so w0 · h0 = 1,000,000 mm²; each
  // halving swaps which side is divided.
  const double r = std::sqrt(2.0);
  const double w0 = std::sqrt(1 / r) * 1000;
  const double h0 = r * w0;
  // The order fixes the meaning of indexes: row 0 is the custom size and rows 1 and 2 are the
  // printer's paper upright and wide; getPaper and indexfromsize rely on it.
  add("Custom", 210, 297);
  // The sides -1 and 0 carry no label size; paperWidth and paperHeight read a non-positive side as
  // "ask the printer", with 0 meaning its larger side and any negative value its smaller one.
  add("Current printer paper", -1, 0);
  add("Current printer paper", 0, -1);
  struct { const char* name; double w, h; } iso[] = {{"A5", h0 / 8, w0 / 4}, {"A4", w0 / 4, h0 / 4},
                                                     {"A3", h0 / 4, w0 / 2}, {"A2", w0 / 2, h0 / 2},
                                                     {"A1", h0 / 2, w0},     {"A0", w0, h0}};
  // Each ISO size goes in both orientations; add labels a row landscape or portrait from which
  // side is larger, so the listed order of w and h needs no care.
  for (auto const& s : iso) {
    add(s.name, s.w, s.h);
    add(s.name, s.h, s.w);
  }
  // The US series starts from letter and doubles the shorter side each step: B is 279.4 x 431.8, C
  // is 431.8 x 558.8.
  const double a = 215.9, b = 279.4;
  struct { std::string name; double w, h; } us[] = {{"ANS1 A (US " + word("printing", "Letter") + ")", a, b},
                                                    {"ANS1 B (US " + word("printing", "Tabloid") + ")", b, 2 * a},
                                                    {"ANS1 C", 2 * a, 2 * b},
                                                    {"ANS1 D", 2 * b, 4 * a},
                                                    {"ANS1 E", 4 * a, 4 * b}};
  for (auto const& s : us) {
    // Exact sizes keep 215.9 mm instead of rounding to 216, so a printer's letter paper still
    // matches within the tenth-millimetre slack.
    add(s.name, s.w, s.h, true);
    add(s.name, s.h, s.w, true);
  }
}

void Tpapers::add(const std::string& name, double w, double h, bool exactSizes) {
  std::string l;
  if (name == "Custom") {
    l = word("printing", "Custom");
  } else {
    l = name;
    // A square paper gets neither word.
    if (h < w) l += " " + word("printing", "landscape");
    else if (h > w) l += " " + word("printing", "portrait");
  }
  if (w > 0 && h > 0) l += sizePart(w, h);
  auto p = std::make_unique<Tpaper>();
  // Rows are stored in metres; ISO sides are rounded to whole millimetres first, so A4's computed
  // 210.2 x 297.3 is kept as 0.210 x 0.297.
  p->width = (exactSizes ? w : double(platform::Round(w))) / 1000;
  p->Height = (exactSizes ? h : double(platform::Round(h))) / 1000;
  names.add(l);
  rows.push_back(std::move(p));
}

void Tpapers::setIndex(int value) {
  // Out-of-range values are ignored and leave the selection as it was.
  if (value < 0 || value >= count()) return;
  findex = value;
  fcustom = value == 0;
}

std::string Tpapers::line(int index) const {
  return index >= 0 && index < count() ? names[index] : std::string();
}

// With no owner the A4 sides stand in, so the table works on its own.
double Tpapers::printerRawWidth() const { return fowner ? fowner->rawPaperWidth() : 210; }
double Tpapers::printerRawHeight() const { return fowner ? fowner->rawPaperHeight() : 297; }
double Tpapers::printerSide(bool larger) const {
  // Uses the owner's oriented paper sides, so "larger" and "smaller" do not depend on how the
  // paper is fed.
  double w = fowner ? fowner->paperWidth() : 210, h = fowner ? fowner->paperHeight() : 297;
  return larger ? std::max(w, h) : std::min(w, h);
}

Tpaper* Tpapers::getPaper(int index) {
  if (index < 0 || index >= count()) return nullptr;
  Tpaper& p = *rows[size_t(index)];
  // Rows 0 to 2 are rebuilt on each call from the custom size or the printer's current raw paper,
  // so their sides and labels follow changes made since the table was built.
  if (index == 0) {
    p.width = customwidth / 1000;
    p.Height = customHeight / 1000;
    names[0] = (word("print", "Custom") + sizePart(customwidth, customHeight));
  } else if (index == 1 || index == 2) {
    double w = printerRawWidth(), h = printerRawHeight();
    // Row 2 is the same printer paper turned, so its sides are swapped.
    if (index == 2) std::swap(w, h);
    p.width = w / 1000;
    p.Height = h / 1000;
    names[index] = (word("print", index == 1 ? "Current printer paper - portrait"
                                                    : "Current printer paper - landscape") +
                               sizePart(w, h));
  }
  return &p;
}

double Tpapers::paperWidth() {
  double v = getPaper(findex)->width * 1000;
  // A positive side is used as stored; 0 takes the printer's larger side and a negative one its
  // smaller, as set up for rows 1 and 2.
  return v > 0 ? v : printerSide(v == 0);
}

double Tpapers::paperHeight() {
  double v = getPaper(findex)->Height * 1000;
  return v > 0 ? v : printerSide(v == 0);
}

int Tpapers::indexfromsize(double widthmm, double heightmm, bool excludecurrent) {
  // Rows 1 and 2 are brought up to date with the printer before matching, since they may still
  // hold old sides.
  rows[1]->width = printerRawWidth() / 1000;
  rows[1]->Height = printerRawHeight() / 1000;
  rows[2]->width = rows[1]->Height;
  rows[2]->Height = rows[1]->width;
  // Row 0 is never matched; excludecurrent also skips the printer's rows so only fixed table sizes
  // are found. Sides within 2 mm match, so 210.5 x 297 finds A4 portrait.
  for (int i = excludecurrent ? 3 : 1; i < count(); ++i)
    if (std::fabs(rows[size_t(i)]->width * 1000 - widthmm) <= 2 &&
        std::fabs(rows[size_t(i)]->Height * 1000 - heightmm) <= 2)
      return i;
  // With no match the size becomes the custom row and index 0 is returned.
  rows[0]->width = widthmm / 1000;
  rows[0]->Height = heightmm / 1000;
  return 0;
}

// ---------------------------------------------------------------- the printer

TPrint::TPrint() {
  log("create Tprint");
  // Debug mode is on only when the option reads "yes" in any case.
  if (os) debug = platform::sameNoCase(os->ReadS(&os->options(), "printer debug", "no"), "yes");
  // The paper table must exist before any printer is chosen, since it reads this object's paper
  // sides.
  fpapers = std::make_unique<Tpapers>(this);
  // Starts from the A4 no-printer state so every field is valid even if setting the printer below
  // finds nothing.
  noPrinterState();
  TQYini& s = settings();
  std::string chosen = s.readString("settings", "current printer", "");
  // A stored choice wins; with none the server's default printer is asked for.
  setPrinterName(chosen.empty() ? getPrinterName() : chosen);
  // A limit that does not fit 32 bits of bytes, or is not positive, keeps the default.
  int32_t mb = s.readInteger("settings", "max printer bitmap size", int32_t(kDefaultBitmapMB));
  // For example, 512 gives 536,870,912 bytes, while 4096 or 0 falls back to 200 MB.
  maxBMsize = (mb > 0 && mb < 4096 ? uint32_t(mb) : kDefaultBitmapMB) * 1024u * 1024u;
  int32_t maxdpi = s.readInteger("settings", "max printer dpi", kDefaultMaxDpi);
  // A zero or negative limit keeps 600 dpi.
  fmaxdpi = maxdpi > 0 ? maxdpi : kDefaultMaxDpi;
}

TPrint::~TPrint() = default;

// Returns false so callers can write `return fail(...)`; the reason stays in ferror until the next
// operation that clears it.
bool TPrint::fail(const std::string& why) {
  ferror = why;
  log("TPrint: " + why);
  return false;
}

// The A4 portrait state at 300 dpi with no margins; options and the missing-printer name are left
// as they are.
void TPrint::noPrinterState() {
  fname = "no printer";
  fdpi = int(kNoPrinterDpi);
  fdotsPerMM = kNoPrinterDpi / 25.4;
  fprintdpmm = fdotsPerMM;
  xmargin = ymargin = 0;
  fpaperwidth = 210;
  fpaperheight = 297;
  fpapername = "A4 portrait";
  fmedia = "iso_a4_210x297mm";
  fsizecode = 9;
  pixelwidth = int(platform::Round(210 * fdotsPerMM));
  pixelheight = int(platform::Round(297 * fdotsPerMM));
  flandscape = false;
  present = false;
}

void TPrint::refresh() {
  platform::TPrinterMetrics m;
  // Saved because noPrinterState resets the orientation, and the choice must survive a printer
  // that cannot be measured.
  bool landscape = flandscape;
  // The sentinel name "no printer" and an empty name are never measured; a failed measure is
  // treated the same way.
  if (fname.empty() || fname == "no printer" || !platform::measurePrinter(fname, foptions, m)) {
    std::string keep = fname;
    noPrinterState();
    if (!keep.empty() && keep != "no printer") {
      log("refresh: printer \"" + keep + "\" not found");
      // The lost name is kept so the setup can report it.
      fmissing = keep;
    }
    flandscape = landscape;
    return;
  }
  present = true;
  fdpi = m.dpi;
  // For example, 600 dpi gives 23.622 dots per millimetre, and a 4.2 mm left margin becomes 99
  // dots.
  fdotsPerMM = fdpi / 25.4;
  fprintdpmm = fdotsPerMM;
  xmargin = int(platform::Round(m.leftMM * fdotsPerMM));
  ymargin = int(platform::Round(m.topMM * fdotsPerMM));
  pixelwidth = int(platform::Round(m.paperWidthMM * fdotsPerMM));
  pixelheight = int(platform::Round(m.paperHeightMM * fdotsPerMM));
  // A printer that answers with no usable size still counts as present, but gets the A4 sides.
  if (pixelwidth <= 0 || pixelheight <= 0) {
    noPrinterState();
    present = true;
  }
  // Sides come back from the rounded pixel counts: 210 mm at 23.622 gives 4961 pixels, and 4961 /
  // 23.622 = 210.016, which rounds to 210.0.
  fpaperwidth = tenth(pixelwidth / fdotsPerMM);
  fpaperheight = tenth(pixelheight / fdotsPerMM);
  fmedia = m.media;
  // A paper the printer does not list (a custom one) reports its own sides, not the measured ones.
  if (!listsMedia(fmedia) && platform::sizeOfMedia(m.media, m.paperWidthMM, m.paperHeightMM)) {
    fpaperwidth = m.paperWidthMM;
    fpaperheight = m.paperHeightMM;
  }
  // The code of the paper's own sides: a custom paper a millimetre off A4 is no A4.
  double w = fpaperwidth, h = fpaperheight;
  nominalSides(fmedia, w, h);
  fsizecode = codeForSize(w, h);
  // Landscape if the server reports it or it was already chosen; callers that set it explicitly
  // assign it again after refresh.
  flandscape = m.landscape || landscape;
}

bool TPrint::listsMedia(const std::string& media) const {
  // An empty media name never matches, even if the list holds an empty entry.
  return !media.empty() && std::find(fownMedia.begin(), fownMedia.end(), media) != fownMedia.end();
}

std::string TPrint::GetDefaultPrinter() { return platform::defaultPrinterName(); }

std::string TPrint::getPrinterName() const {
  // The sentinel "no printer" counts as no name, and the server's default is returned instead.
  if (!fname.empty() && fname != "no printer") return fname;
  log("get default");
  return GetDefaultPrinter();
}

bool TPrint::printerExists(const std::string& name) { return platform::printerExists(name); }

void TPrint::setPrinterName(const std::string& value) {
  log("setPrinterName " + value);
  // Only a printer the server knows replaces the current one; otherwise the current printer is
  // simply measured again.
  const bool there = !value.empty() && platform::printerExists(value);
  if (there) {
    if (value != fname) {
      fname = value;
      // Options belong to one printer, so they are cleared before that printer's stored options
      // are read.
      foptions.clear();
      getStoredPrinter();
    }
    settings().writestring("settings", "current printer", value);
  }
  log("printer papers");
  // The three paper lists run in parallel and are emptied together, then rebuilt after refresh has
  // set `present`.
  fPaperNames.clear();
  fownPapers.clear();
  fownMedia.clear();
  log("refresh");
  refresh();
  log("refresh end");
  // A printer asked for that has gone is kept, while no other is in use, so that the setup can
  // say which one it was rather than silently offer another.
  if (present) fmissing.clear();
  else if (!there && !value.empty() && value != "no printer") fmissing = value;
  loadOwnPapers();
}

// Fills fPaperNames, fownMedia and fownPapers in step, so index i means the same paper in all
// three; selectPaper and getCurrentPaperName depend on that.
void TPrint::loadOwnPapers() {
  if (!present) return;
  for (auto const& p : platform::printerPapers(fname)) {
    auto paper = std::make_unique<Tpaper>();
    double w = p.widthMM, h = p.heightMM;
    nominalSides(p.media, w, h);
    // The code comes from the sides the name states, while the stored sides stay as measured, in
    // metres.
    paper->windowsCode = codeForSize(w, h);
    paper->width = p.widthMM / 1000;
    paper->Height = p.heightMM / 1000;
    // Margins stay in millimetres, unlike the sides.
    paper->marginLeft = p.leftMM;
    paper->marginTop = p.topMM;
    paper->marginRight = p.rightMM;
    paper->marginBottom = p.bottomMM;
    fPaperNames.add(p.name, paper.get());
    fownMedia.push_back(p.media);
    fownPapers.push_back(std::move(paper));
  }
}

std::string TPrint::currentPrinterPaperName(int index) const {
  return index >= 0 && index < fPaperNames.count() ? fPaperNames[index] : std::string();
}

Tpaper* TPrint::getPaper(int index) const {
  return index >= 0 && size_t(index) < fownPapers.size() ? fownPapers[size_t(index)].get() : nullptr;
}

double TPrint::getPaperW(int index) const {
  const Tpaper* p = getPaper(index);
  // Sides are in metres, swapped when landscape; an unknown index gives 0.
  return p ? (flandscape ? p->Height : p->width) : 0;
}

double TPrint::getPaperH(int index) const {
  const Tpaper* p = getPaper(index);
  return p ? (flandscape ? p->width : p->Height) : 0;
}

std::unique_ptr<platform::TDeviceContext> TPrint::refdc() const {
  // A fresh context at the printer's resolution for measuring; the caller owns it.
  auto dc = std::make_unique<platform::TDeviceContext>();
  dc->setLogPixels(fdpi);
  dc->setTechnology(platform::TDeviceContext::Technology::RasterPrinter);
  return dc;
}

bool TPrint::setUp() {
  // Cancel gives no reason: one left by an earlier failure must not pass for it.
  ferror.clear();
  if (!setUpDialog) {
    log("TPrint.setUp: no printer dialog is installed");
    return false;
  }
  TprinterChoice choice;
  // A chosen printer that has gone is given to the dialog, which says so and offers the others.
  choice.printer = present ? fname : !fmissing.empty() ? fmissing : getPrinterName();
  choice.media = present ? fmedia : std::string();
  choice.landscape = flandscape;
  // Cancel gives back all the dialog changed: the printer, its options and orientation, and what
  // the printers' own settings dialogs stored on the way.
  const std::string printerBefore = present ? fname : std::string(), optionsBefore = foptions;
  const bool landscapeBefore = flandscape;
  // The printers section is copied before the dialog, because the printer's own settings dialogs
  // may write stored options while it is open.
  const TStringList* section = settings().getSection("printers");
  const bool hadStored = section != nullptr;
  TStringList storedBefore;
  if (section) storedBefore = *section;
  if (!setUpDialog(*this, choice)) {
    const TStringList* now = settings().getSection("printers");
    // Restores only on a real change: the section appeared or vanished (the negations compare
    // existence), or its lines differ.
    if (!now != !hadStored || (now && now->lines() != storedBefore.lines())) {
      if (hadStored) settings().WriteSection("printers", storedBefore);
      else settings().EraseSection("printers");
    }
    // The printer is restored first, because setPrinterName reloads its stored options, which were
    // put back just above.
    if (!printerBefore.empty() && fname != printerBefore) setPrinterName(printerBefore);
    if (foptions != optionsBefore || flandscape != landscapeBefore) {
      foptions = optionsBefore;
      flandscape = landscapeBefore;
      refresh();
      // Set again because refresh ORs in the server's landscape flag.
      flandscape = landscapeBefore;
    }
    return false;
  }
  setPrinterName(choice.printer);
  // A printer gone from the server meanwhile leaves the one before selected: what was chosen
  // for it is not given to that one.
  if (!present || fname != choice.printer) return fail("the printer " + choice.printer + " is not there");
  // A paper the new printer rejects ends the setup with selectMedia's reason, leaving the printer
  // changed but not stored.
  if (!choice.media.empty() && choice.media != fmedia && !selectMedia(choice.media)) return false;
  setlandscape(choice.landscape);
  // Kept with the printer's other settings: the paper and the orientation chosen come back after
  // a restart, as the settings chosen through Properties do.
  storePrinter();
  return true;
}

bool TPrint::setUpCurrentPrinter() {
  ferror.clear();
  if (!printerSettingsDialog) {
    log("TPrint.setUpCurrentPrinter: no settings dialog is installed");
    return false;
  }
  if (!present) return fail("no printer to set up");
  // The dialog edits a copy, so a cancel leaves the current options untouched.
  std::string options = foptions;
  if (!printerSettingsDialog(fname, options)) return false;
  // Filters the options through the printer and re-measures before they are stored.
  setOptions(options);
  storePrinter();
  return true;
}

bool TPrint::selectMedia(const std::string& media) {
  // The printer is measured with the new media on trial; foptions changes only if the server
  // reports that same media back.
  const std::string options = platform::setOption(foptions, "media", media);
  platform::TPrinterMetrics m;
  if (!platform::measurePrinter(fname, options, m) || m.media != media)
    return fail("the printer " + fname + " does not take the paper " + media);
  foptions = options;
  refresh();
  return true;
}

std::string TPrint::storedOptions(const std::string& printer) {
  // An empty printer name never reads a stored entry.
  return printer.empty() ? std::string() : settings().readString("printers", printer, "");
}

void TPrint::storePrinter() {
  if (!present) return;
  settings().writestring("printers", fname, foptions);
}

bool TPrint::getStoredPrinter() {
  // A printer that is not present but has a real name may still load its options.
  if (!present && (fname.empty() || fname == "no printer")) return false;
  std::string stored = settings().readString("printers", fname, "");
  log(std::string("getStoredPrinter ") + (stored.empty() ? "no" : "yes"));
  if (stored.empty()) return false;
  // An options text has name=value words only; anything else is not ours.
  for (size_t start = 0; start < stored.size();) {
    size_t end = stored.find(' ', start);
    std::string w = stored.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!w.empty() && (w.find('=') == std::string::npos || w.front() == '=')) {
      log("getStoredPrinter: stored options do not parse: " + stored);
      return false;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Only options the printer supports are kept, and only "4" reads as landscape here.
  foptions = platform::supportedOptions(fname, stored);
  flandscape = platform::optionValue(foptions, "orientation-requested") == "4";
  log("getStoredPrinter end");
  return true;
}

void TPrint::setOptions(const std::string& options) {
  // With no printer the options cannot be checked and are kept as given.
  foptions = present ? platform::supportedOptions(fname, options) : options;
  const std::string turn = platform::optionValue(foptions, "orientation-requested");
  // Without an orientation option the current orientation stands; both "4" and "5" read as
  // landscape.
  if (!turn.empty()) flandscape = turn == "4" || turn == "5";
  refresh();
}

void TPrint::setlandscape(bool value) {
  flandscape = value;
  // Writes "4" or "3" so the stored options carry the orientation; the flag is set again after
  // refresh so the server's own report cannot override it.
  foptions = platform::setOption(foptions, "orientation-requested", value ? "4" : "3");
  refresh();
  flandscape = value;
}

bool TPrint::setPaperSize(uint16_t windowsCode) {
  for (auto const& p : kPaperCodes)
    if (p.code == windowsCode) return selectPaper(p.w, p.h, PaperTurn::Keep);
  return fail("no paper has the code " + std::to_string(windowsCode));
}

// The orientation follows the sides asked for: 297 x 210 is a wide page.
bool TPrint::setCustomPaperSize(double width, double height) { return selectPaper(width, height, PaperTurn::FromSides); }

// The printer's own paper when one has these sides (within a tenth of a millimetre, either way
// round), else a custom paper of them within the printer's custom range; nothing else, or the
// job would be laid out for one paper and sent for another. With the sides as asked the page is
// `width` across: a wide page on a paper fed upright is landscape.
bool TPrint::selectPaper(double width, double height, PaperTurn turn) {
  // The negations also reject NaN; an empty custom name means the platform cannot express these
  // sides.
  if (!(width > 0) || !(height > 0) || platform::customMediaName(width, height).empty())
    return fail("not a paper size: its sides must be positive millimetres");
  if (!present) return fail("no printer to take a paper of " + side(width, 2) + " x " + side(height, 2) + " mm");
  // a is the shorter side and b the longer, so matching does not depend on how the sides were
  // asked.
  const double a = std::min(width, height), b = std::max(width, height);
  std::string media;
  bool fedWide = false;  // the paper goes in with its longer side across
  // The first own paper that matches wins, compared by both its measured and its nominal sides.
  for (size_t i = 0; i < fownPapers.size() && media.empty(); ++i) {
    const double pw = fownPapers[i]->width * 1000, ph = fownPapers[i]->Height * 1000;
    double nw = pw, nh = ph;
    nominalSides(fownMedia[i], nw, nh);
    for (bool turned : {false, true}) {
      // Unturned tries the short side across; turned tries the long side across, which matches a
      // paper the printer lists wider than tall, for example 297 x 210.
      const double x = turned ? b : a, y = turned ? a : b;
      if (media.empty() && (sameSides(x, y, pw, ph) || sameSides(x, y, nw, nh))) {
        media = fownMedia[i];
        // A square paper is never counted as fed wide.
        fedWide = turned && a != b;
      }
    }
  }
  platform::TPrinterCustomRange range;
  const bool custom = platform::printerCustomRange(fname, range);
  if (media.empty() && custom) {
    // Short side across is tried first, so a size the range takes either way goes in upright.
    if (range.takes(a, b)) {
      media = platform::customMediaName(a, b);
    } else if (range.takes(b, a)) {
      media = platform::customMediaName(b, a);
      fedWide = a != b;
    }
  }
  if (media.empty()) {
    // Sides and limits to a hundredth, as the server keeps them: to a tenth, a size a hair outside
    // the range was named as one inside it.
    std::string why = "the printer " + fname + " has no paper of " + side(width, 2) + " x " + side(height, 2) + " mm";
    if (custom)
      why += "; it takes custom sizes from " + side(range.minWidthMM, 2) + " x " + side(range.minHeightMM, 2) + " to " +
             side(range.maxWidthMM, 2) + " x " + side(range.maxHeightMM, 2) + " mm";
    else
      why += " and takes no custom sizes";
    return fail(why);
  }
  // Keep: the page stays as it lies now, upright or wide, also where the new paper goes in wide.
  const double nowW = paperWidth(), nowH = paperHeight();
  // A square page keeps the current flag, since its sides cannot tell.
  const bool pageWide = nowW == nowH ? flandscape : nowW > nowH;
  // Keep: an upright page on a paper fed wide turns to landscape (false != true). Otherwise 297 x
  // 210 on a paper fed upright gives landscape, and a square request keeps the current
  // orientation.
  const bool landscape = turn == PaperTurn::Keep ? pageWide != fedWide
                         : width == height       ? flandscape
                                                 : (width > height) != fedWide;
  std::string options = platform::setOption(foptions, "media", media);
  options = platform::setOption(options, "orientation-requested", landscape ? "4" : "3");
  platform::TPrinterMetrics m;
  // Both options are tried together and committed only if the server reports the chosen media.
  if (!platform::measurePrinter(fname, options, m) || m.media != media)
    return fail("the printer " + fname + " does not take its paper " + media);
  foptions = options;
  ferror.clear();
  flandscape = landscape;
  refresh();
  // Set again after refresh, which would otherwise OR in the server's own landscape flag.
  flandscape = landscape;
  return true;
}

// Sides in millimetres as the page lies: landscape swaps the stored upright sides.
double TPrint::paperWidth() const { return flandscape ? fpaperheight : fpaperwidth; }
double TPrint::paperHeight() const { return flandscape ? fpaperwidth : fpaperheight; }
double TPrint::leftmargin() const {
  // Zero while a metafile canvas is open or the resolution is unknown; otherwise the printer's
  // margin in millimetres, with x and y swapped for landscape.
  if (mc || fdotsPerMM <= 0) return 0;
  return (flandscape ? ymargin : xmargin) / fdotsPerMM;
}
double TPrint::topmargin() const {
  if (mc || fdotsPerMM <= 0) return 0;
  return (flandscape ? xmargin : ymargin) / fdotsPerMM;
}
// For example, 210 mm at 23.622 dots per millimetre gives 4961.
int TPrint::px(double mm) const { return int(platform::Round(mm * fdotsPerMM)); }

// The paper in use is known by the server's name for it; the platform's paper code only where that
// name is not among the printer's papers, and never the code 0 of every size the table lacks.
std::string TPrint::getCurrentPaperName() const {
  // The server's media name is tried first, then a nonzero size code, then a custom label built
  // from the sides; a printer that is not present gives an empty name.
  for (size_t i = 0; i < fownMedia.size(); ++i)
    if (!fmedia.empty() && fownMedia[i] == fmedia) return fPaperNames[int(i)];
  for (size_t i = 0; i < fownPapers.size(); ++i)
    if (fsizecode != 0 && fownPapers[i]->windowsCode == fsizecode) return fPaperNames[int(i)];
  // A paper of the printer's custom range: named by its sides, upright.
  if (present && !fmedia.empty())
    return word("printing", "Custom") + " " + side(fpaperwidth, 2) + " x " + side(fpaperheight, 2) + " mm";
  return {};
}

std::string TPrint::getPaperName() const {
  return getCurrentPaperName() + " (" + word("publish", flandscape ? "landscape" : "portrait") + ")";
}

std::string TPrint::getSizeString() const {
  // Without units, whole millimetres, such as "210 x 297".
  if (!units) return mm(paperWidth()) + " x " + mm(paperHeight());
  return units->PaperDim(paperWidth() / 1000) + units->PaperUnitStr() + " x " +
         units->PaperDim(paperHeight() / 1000) + units->PaperUnitStr();
}

// ---- jobs

platform::TCanvas* TPrint::beginPage(double dpmm, double scale, double originXmm, double originYmm) {
  ferror.clear();
  // A job still open is dropped without being sent before a new page starts.
  if (fprinting) abort();
  // A PDF target needs no printer.
  if (!present && targetPDFfile.empty()) {
    fail("no printer");
    return nullptr;
  }
  double w = paperWidth(), h = paperHeight();
  if (!(dpmm > 0) || !std::isfinite(dpmm) || !(w > 0) || !(h > 0)) {
    fail("no page: size or resolution not positive");
    return nullptr;
  }
  // PageBitmap may lower the resolution to fit the size limit, and records the one it used in
  // fprintdpmm.
  fjob = PageBitmap(dpmm);
  if (!fjob || !fjob->imageData()) {
    fjob.reset();
    fail("no memory for the page bitmap");
    return nullptr;
  }
  platform::TDeviceContext& dc = fjob->dc();
  dc.setLogPixels(int(platform::Round(dpmm * 25.4)));
  dc.setTechnology(platform::TDeviceContext::Technology::RasterPrinter);
  if (scale != 1.0) {
    dc.setGraphicsMode(platform::GraphicsMode::Advanced);
    platform::XFORM x{};
    x.eM11 = float(scale);
    x.eM22 = float(scale);
    dc.setWorldTransform(x);
  }
  // The origin moves by the offset in pixels: 10 mm at 11.81 dots per millimetre shifts the
  // drawing 118 pixels up or left.
  dc.setViewportOrg({int(platform::Round(-originXmm * dpmm)), int(platform::Round(-originYmm * dpmm))});
  // The canvas is owned by fjobCanvas; fcanvas is only the pointer handed out.
  fjobCanvas = std::make_unique<platform::TCanvas>(&dc);
  fcanvas = fjobCanvas.get();
  fprinting = true;
  return fcanvas;
}

platform::TCanvas* TPrint::start() { return start(0, 0); }

platform::TCanvas* TPrint::start(double offsetXmm, double offsetYmm) {
  // A 1200 dpi printer (47.24 dots per millimetre) is drawn at the 600 dpi cap, 23.62.
  double dpmm = std::min(fdotsPerMM, fmaxdpi / 25.4);
  platform::TCanvas* c = beginPage(dpmm, 1.0, offsetXmm, offsetYmm);
  // From here fdotsPerMM is the page bitmap's resolution, so px and the margins match the bitmap
  // until the next refresh.
  if (c) fdotsPerMM = fprintdpmm;
  return c;
}

platform::TCanvas* TPrint::startEX(double dpmm) { return startEX(dpmm, paperWidth(), paperHeight(), 0, 0); }
platform::TCanvas* TPrint::startEX(double dpmm, double widmm, double heimm) {
  return startEX(dpmm, widmm, heimm, 0, 0);
}

platform::TCanvas* TPrint::startEX(double dpmm, double widmm, double heimm, double offsetXmm, double offsetYmm) {
  // Kept for callers that need the units and page height of the job.
  fuserdpmm = dpmm;
  fuserheight = heimm;
  if (!(dpmm > 0) || !std::isfinite(dpmm)) {
    fail("startEX: units per millimetre not positive");
    return nullptr;
  }
  if (meta) {
    if (!(widmm > 0) || !(heimm > 0)) {
      fail("startEX: an empty page");
      return nullptr;
    }
    meta->clear();
    // With a metafile set, the page is recorded in logical units: widmm × dpmm across, with no
    // bitmap.
    mc = std::make_unique<platform::TMetafileCanvas>(*meta, int(platform::Round(widmm * dpmm)),
                                                     int(platform::Round(heimm * dpmm)), dpmm);
    fcanvas = &mc->canvas();
    fprinting = true;
    return fcanvas;
  }
  // The page bitmap has the printer's resolution (within the limits); the world transform makes
  // one logical unit 1/dpmm millimetre on it.
  double device = std::min(fdotsPerMM, fmaxdpi / 25.4);
  platform::TCanvas* c = beginPage(device, 1.0, 0, 0);
  if (!c) return nullptr;
  // For example, with 10 units per millimetre on a bitmap at 23.62, the scale is 2.362, so one
  // unit is 0.1 mm.
  double scale = fprintdpmm / dpmm;
  platform::TDeviceContext& dc = fjob->dc();
  dc.setGraphicsMode(platform::GraphicsMode::Advanced);
  platform::XFORM x{};
  x.eM11 = float(scale);
  x.eM22 = float(scale);
  // Offsets are in millimetres, converted at the bitmap's own resolution.
  x.eDx = float(-offsetXmm * fprintdpmm);
  x.eDy = float(-offsetYmm * fprintdpmm);
  dc.setWorldTransform(x);
  return c;
}

void TPrint::abort() {
  // The canvases go before the bitmap they draw on; the standalone page bitmap pbm is not touched.
  mc.reset();
  fjobCanvas.reset();
  fjob.reset();
  fcanvas = nullptr;
  fprinting = false;
}

bool TPrint::sendPage() {
  // With a PDF target set, the page goes to that file and not to the printer.
  if (!targetPDFfile.empty()) {
    TPDF pdf;
    pdf.TITLE = "Ombrant";
    if (!pdf.BMtoPDF(*fjob, paperWidth(), targetPDFfile)) return fail("cannot write " + targetPDFfile + ": " + pdf.lastError());
    return true;
  }
  if (!present) return fail("no printer");
  std::string tmp = os ? os->tempfilename("pdf") : std::string();
  // A temporary PDF carries the page; it is removed whether or not printing succeeds.
  if (tmp.empty()) return fail("no temporary file for the print job");
  TPDF pdf;
  pdf.TITLE = "Ombrant";
  bool ok = pdf.BMtoPDF(*fjob, paperWidth(), tmp);
  std::string why;
  // The page is already laid out in its orientation: asking for landscape too would turn it twice.
  std::string options = platform::setOption(foptions, "orientation-requested", "3");
  // Printing is skipped if the PDF could not be written, and the PDF writer's reason is reported
  // instead.
  if (ok) ok = platform::printPdfFile(fname, tmp, "Ombrant", copies, options, &why);
  else why = pdf.lastError();
  platform::removeFile(tmp);
  return ok ? true : fail("printing on " + fname + " failed: " + why);
}

bool TPrint::finish() {
  // Nothing is sent without an open job.
  if (!fprinting) return fail("finish: no job");
  bool ok = true;
  if (mc) {
    // A metafile job just ends its canvas; nothing goes to the printer.
    mc.reset();
  } else if (!aborted && fjob) {
    // The canvas is dropped before the bitmap is sent; an aborted job is never sent.
    fjobCanvas.reset();
    ok = sendPage();
  }
  // Cleans up whatever the job held, in every case.
  abort();
  return ok;
}

// ---- the page bitmap

std::unique_ptr<TrawBitmap24> TPrint::PageBitmap(double dpmm) {
  double w = paperWidth(), h = paperHeight();
  if (!(dpmm > 0) || !std::isfinite(dpmm) || !(w > 0) || !(h > 0)) return nullptr;
  // The bitmap limit lowers the resolution rather than refusing the page.
  if (w * dpmm * h * dpmm * 3 > double(maxBMsize)) dpmm = std::sqrt(double(maxBMsize) / (w * h * 3));
  auto bm = std::make_unique<TrawBitmap24>();
  bm->setsize(int(platform::Round(w * dpmm)), int(platform::Round(h * dpmm)));
  // Allocation failure gives null, and fprintdpmm is left unchanged.
  if (!bm->imageData()) return nullptr;
  bm->fillWhite();
  fprintdpmm = dpmm;
  return bm;
}

platform::TCanvas* TPrint::StartBM() { return StartBM(paperWidth(), paperHeight()); }

platform::TCanvas* TPrint::StartBM(double widthmm, double heightmm) {
  // The product also catches sides whose area overflows to infinity.
  if (!(widthmm > 0) || !(heightmm > 0) || !std::isfinite(widthmm * heightmm)) {
    fail("StartBM: an empty page");
    return nullptr;
  }
  double dpmm = std::min(fdotsPerMM, fmaxdpi / 25.4);
  if (widthmm * dpmm * heightmm * dpmm * 3 > double(maxBMsize))
    dpmm = std::sqrt(double(maxBMsize) / (heightmm * widthmm * 3));
  // The standalone bitmap is reused across calls and resized each time; it is separate from any
  // print job.
  if (!pbm) pbm = std::make_unique<TrawBitmap24>();
  pbm->setsize(int(platform::Round(widthmm * dpmm)), int(platform::Round(heightmm * dpmm)));
  if (!pbm->imageData()) {
    fail("StartBM: no memory for the page bitmap");
    return nullptr;
  }
  pbm->fillWhite();
  fprintdpmm = dpmm;
  fpbmCanvas = std::make_unique<platform::TCanvas>(&pbm->dc());
  if (debug) {
    // Debug mode frames the bitmap's edge with an unfilled rectangle.
    fpbmCanvas->Brush.Style = platform::bsClear;
    fpbmCanvas->Rectangle(0, 0, pbm->width(), pbm->height());
  }
  return fpbmCanvas.get();
}

bool TPrint::displayBM() {
  if (!pbm || !os) return false;
  // The bitmap is written to the temporary folder and opened in the viewer.
  std::string name = os->getTempDir() + "print.bmp";
  return pbm->savetofile(name) && os->ViewFile(name);
}

bool TPrint::PrintBM() {
  // In debug mode the page is shown instead of printed.
  if (debug) return displayBM();
  if (aborted || !pbm) return false;
  // The page is drawn onto a new print job through startEX, then sent by finish.
  if (!startEX(fprintdpmm)) return false;
  PrintPageBitmap(*pbm);
  return finish();
}

bool TPrint::PrintBMtoFile(const std::string& filename) {
  if (!pbm || !pbm->hasPixels()) return fail("no page bitmap");
  // The format is chosen from the file name; any other type fails.
  switch (TosFileTypes::getFileType(filename)) {
    case file_bmp:
      return pbm->savetofile(filename) || fail("cannot write " + filename);
    case file_pdf: {
      TPDF pdf;
      // The PDF page width in millimetres is the pixel width divided by the bitmap's resolution.
      return pdf.BMtoPDF(*pbm, pbm->width() / fprintdpmm, filename) || fail("cannot write " + filename);
    }
    default:
      return fail("not a BMP or PDF name: " + filename);
  }
}

void TPrint::PrintBitmap(platform::TRect const& destRect, TrawBitmap24& bitmap) {
  // Does nothing without an open canvas or a bitmap that has pixels.
  if (!fcanvas || !fcanvas->Handle() || !bitmap.hasPixels()) return;
  platform::TDeviceContext& dc = *fcanvas->Handle();
  // The whole bitmap is stretched into destRect, and the canvas's stretch mode is put back
  // afterwards.
  platform::StretchMode old = dc.setStretchBltMode(platform::StretchMode::ColorOnColor);
  platform::StretchBlt(dc, destRect.Left, destRect.Top, destRect.Right - destRect.Left,
                       destRect.Bottom - destRect.Top, &bitmap.dc(), 0, 0, bitmap.width(), bitmap.height(),
                       platform::SRCCOPY);
  dc.setStretchBltMode(old);
}

void TPrint::PrintPageBitmap(TrawBitmap24& bitmap) {
  // Fills the whole page at the current dot pitch.
  PrintBitmap({0, 0, px(paperWidth()), px(paperHeight())}, bitmap);
}

void TPrint::PrintPageBitmap(TrawBitmap24& bitmap, double widthmm, double heightmm) {
  PrintPageBitmap(bitmap, fdotsPerMM, widthmm, heightmm);
}

void TPrint::PrintPageBitmap(TrawBitmap24& bitmap, double ppmm, double widthmm, double heightmm) {
  // Xstretch and Ystretch scale the target rectangle, not the bitmap.
  PrintBitmap({0, 0, int(platform::Round(widthmm * ppmm * Xstretch)), int(platform::Round(heightmm * ppmm * Ystretch))},
              bitmap);
}

// ---- metafiles

bool TPrint::printEMF(const platform::TMetafile& emf, double dxmm, double dymm) {
  // Plays with no margin and without keeping the aspect ratio.
  return printEMF(emf, dxmm, dymm, 0, false);
}

bool TPrint::printEMF(const platform::TMetafile& emf, double factor, double dxmm, double dymm) {
  // Both stretches take the factor only for this one call, and their old values are restored
  // afterwards.
  double x = Xstretch, y = Ystretch;
  Xstretch = Ystretch = factor;
  bool ok = printEMF(emf, dxmm, dymm, 0, false);
  Xstretch = x;
  Ystretch = y;
  return ok;
}

bool TPrint::printEMF(const platform::TMetafile& emf, double, double, double marginMM, bool maintainAspect) {
  // Each call is a complete job: it starts a page, plays the metafile and sends the page.
  platform::TCanvas* c = start();
  if (!c) return false;
  int W = int(platform::Round(paperWidth() * fdotsPerMM * Xstretch));
  int H = int(platform::Round(paperHeight() * fdotsPerMM * Ystretch));
  // For example, a 5 mm margin at 23.62 dots per millimetre insets the box by 118 pixels on each
  // side.
  int m = int(platform::Round(marginMM * fdotsPerMM));
  platform::TRect box{m, m, W - m, H - m};
  // Keeping the aspect ratio needs the global os object; without it the metafile is stretched to
  // the box.
  if (maintainAspect && os) os->MetafileToBox(*c, emf, box, true);
  else platform::PlayEnhMetaFile(*c->Handle(), emf, box);
  return finish();
}
