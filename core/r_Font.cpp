// TfontMan, the face table and measurement: face IDs, name fallbacks, the reference bitmap on
// which each face is measured once (glyph paths of "A" and "m" at 100 points), conversions
// between millimetres of cap height, points and pixels, and rotated font handles.
#include "core/r_Font.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/numbers.h"
#include "platform/text.h"

using namespace platform;

TfontMan* fontman = nullptr;

namespace {
std::unique_ptr<TfontMan> ownFontMan;
}

// Returns whatever manager `fontman` already points at, even one not made here; only when it is
// unset does it make one, which ownFontMan then owns.
TfontMan& createFontMan() {
  if (!fontman) {
    ownFontMan = std::make_unique<TfontMan>();
    fontman = ownFontMan.get();
  }
  return *fontman;
}

void freeFontMan() {
  // The global is cleared only when it points at the manager owned here; a manager set from
  // elsewhere stays in `fontman`, though ownFontMan is released either way.
  if (ownFontMan && fontman == ownFontMan.get()) fontman = nullptr;
  ownFontMan.reset();
}

// ---- the face table ------------------------------------------------------------------------------

int32_t TfontMan::computeID(std::string const& name) {
  // The name's bytes in the 8-bit code page the IDs were first computed in, at most 255.
  std::string b = toCodePage(name, "windows-1252");
  if (b.size() > 255) b.resize(255);
  if (b.empty()) return 0;
  uint32_t sum = 0;
  // Each byte is weighted by 7·(i+1) mod 37, so the weights repeat every 37 bytes; the running sum
  // stays below 65535. Example "Ab" (bytes 65, 98): 7·65 + 14·98 = 1827.
  for (size_t i = 0; i < b.size(); ++i) sum = (sum + uint32_t((7 * (i + 1)) % 37) * uint8_t(b[i])) % 65535u;
  // First byte in bits 0–7, last byte in bits 8–15, sum above them: for "Ab", 65 | 98<<8 |
  // 1827<<16. A sum of 32768 or more sets the top bit, so the ID is negative.
  uint32_t id = uint8_t(b.front()) | (uint32_t(uint8_t(b.back())) << 8) | (sum << 16);
  return int32_t(id);
}

TfontMan::TfontMan() { antiAlias = true; }

void TfontMan::listFaces() const {
  // Set before listing because the fallback lookups below call indexOfFace, which calls back into
  // listFaces; the flag makes that call return at once.
  if (flisted) return;
  flisted = true;
  // (1) the platform's faces, (2) without the vertical-writing ones, (3) sorted, (4) with IDs.
  for (auto const& f : screenFontFaces()) ffonts.add(f);
  // Walks backwards so that removing entry i does not shift entries that are still to be checked.
  for (int i = ffonts.count() - 1; i >= 0; --i)
    if (!ffonts[i].empty() && ffonts[i][0] == '@') ffonts.remove(i);
  sortFaces();
  // (5) the program's sans-serif face.
  if (indexOfFace("Open Sans") >= 0) fsans = "Open Sans";
  else if (indexOfFace("Lato") >= 0) fsans = "Lato";
  else fsans = "Tahoma";
}

TfontMan::~TfontMan() = default;

void TfontMan::sortFaces() const {
  fvisual.clear();  // a newly listed face may answer for a name measured before
  ffonts.sort();
  // ffontId is index-aligned with ffonts, so it is rebuilt after each sort; any face added later
  // must go through here.
  ffontId.assign(size_t(ffonts.count()), 0);
  arialID = 0;
  for (int i = 0; i < ffonts.count(); ++i) {
    ffontId[size_t(i)] = computeID(ffonts[i]);
    if (ffonts[i] == "Arial") arialID = ffontId[size_t(i)];
  }
}

int TfontMan::indexOfFace(std::string const& name) const {
  listFaces();
  return ffonts.indexOf(name);
}

int32_t TfontMan::fontID(std::string const& fontname) const {
  listFaces();
  // If Arial is not installed, arialID stays 0, and this and every unknown name below answer 0.
  if (fontname == "Arial") return arialID;
  int i = indexOfFace(fontname);
  return i < 0 ? arialID : ffontId[size_t(i)];
}

std::string TfontMan::fontnameFromId(int32_t id) const {
  listFaces();
  // When two faces share an ID, the first in sorted order is returned; an ID that matches no face
  // gives "Arial".
  if (id == arialID) return "Arial";
  for (size_t i = 0; i < ffontId.size(); ++i)
    if (ffontId[i] == id) return ffonts[int(i)];
  return "Arial";
}

bool TfontMan::addTTF(std::string const& filename, std::string const& name) {
  // An already-listed name succeeds without touching the file.
  if (indexOfFace(name) >= 0) return true;
  if (!isFile(filename)) return false;
  if (!addFontFile(filename)) return false;
  // The face is listed under the name given, not one read from the file; sortFaces then re-sorts
  // the list, recomputes the IDs and drops cached visual heights.
  ffonts.add(name);
  sortFaces();
  return true;
}

std::string TfontMan::getFontName(std::string const& name) const {
  if (indexOfFace(name) >= 0) return name;
  for (char const* suffix : {" Regular", " Rg"})
    if (int i = indexOfFace(name + suffix); i >= 0) return ffonts[i];
  // The fallbacks run in order: exact name, name + " Regular", name + " Rg", the first face in
  // sorted order that begins with the name, Arial, the first face, and finally the literal
  // "Arial".
  for (int i = 0; i < ffonts.count(); ++i)
    if (!name.empty() && ffonts[i].compare(0, name.size(), name) == 0) return ffonts[i];
  if (int i = indexOfFace("Arial"); i >= 0) return ffonts[i];
  return ffonts.count() > 0 ? ffonts[0] : std::string("Arial");
}

// ---- measurement ---------------------------------------------------------------------------------

TCanvas& TfontMan::reference() {
  if (!refbm) {
    refbm = std::make_unique<TBitmap>();
    refbm->SetSize(64, 64);
  }
  return refbm->Canvas();
}

TCanvas& TfontMan::refCanvas(std::string const& fontname, int fontsize) {
  TCanvas& c = reference();
  c.Font.setSize(fontsize);
  c.Font.setName(fontname);
  return c;
}

TRect TfontMan::inkBox(TCanvas& canvas, int x, int y, std::string const& s) {
  // Returns the ink bounds of the glyph outlines rather than the character cell; the result is
  // empty when there is no device context or the path cannot become a region.
  TDeviceContext* dc = canvas.Handle();
  if (!dc) return {};
  canvas.BeginPath();
  canvas.TextOut(x, y, s);
  canvas.EndPath();
  TRegion rg;
  if (!dc->pathToRegion(rg)) return {};
  return rg.bounds();
}

double TfontMan::fontfactor(std::string const& fontname, double& topgap, double& baseline, double& pttomm,
                            double& pttommLower) {
  int i = indexOfFace(fontname);
  // Only listed faces keep a record; an unlisted name is measured again on every call.
  if (i >= 0 && ffonts.object(i)) {
    auto const* r = static_cast<TfontRec const*>(ffonts.object(i));
    topgap = r->top;
    baseline = r->baseline;
    pttomm = r->pttomm;
    pttommLower = r->pttommLower;
    return r->height;
  }
  TCanvas& c = reference();
  // The reference canvas may be the one being measured for (refCanvas): its font comes back.
  TFont keep;
  keep.Assign(c.Font);
  c.Pen.Width = 1;
  c.Font.setSize(100);
  c.Font.setName("Arial");
  c.Handle()->setTextAlign(TA_LEFT | TA_TOP);
  c.Handle()->setBkMode(BkMode::Transparent);
  // Arial's capital is measured first. If the face draws no "A", factor stays 1 and a and m keep
  // Arial's boxes.
  TRect a = inkBox(c, 0, 0, "A"), m = inkBox(c, 0, 0, "m");
  int capArial = a.height();
  double factor = 1;
  c.Font.setName(fontname);
  TRect fa = inkBox(c, 0, 0, "A");
  if (!fa.isEmpty()) {
    // Example: Arial's "A" is 95 px tall and the face's is 100 px, so factor = 0.95.
    factor = fa.height() == 0 ? 1.0 : double(capArial) / fa.height();
    a = fa;
    m = inkBox(c, 0, 0, "m");
  }
  c.Font.Assign(keep);
  topgap = a.Top / 100.0;
  baseline = a.Bottom / 100.0;
  // Stores the reference device's resolution in the public dpi, which VisualFontHeight reads back.
  dpi = c.Handle()->logPixelsY();
  double pxPerPoint100 = dpi * 100 / 25.4;
  // At 96 dpi, pxPerPoint100 = 377.95. A 95 px capital at 100 points gives 95 / 377.95 ≈ 0.251 mm
  // of cap height per point.
  pttomm = a.height() / pxPerPoint100;
  pttommLower = m.height() / pxPerPoint100;
  if (i >= 0) {
    auto r = std::make_unique<TfontRec>();
    *r = TfontRec{topgap, baseline, pttomm, pttommLower, factor};
    // ffonts holds a raw pointer and frecs owns the record.
    ffonts.setObject(i, r.get());
    frecs.push_back(std::move(r));
  }
  return factor;
}

double TfontMan::fontfactor(std::string const& fontname, double& topgap) {
  double b, p, l;
  return fontfactor(fontname, topgap, b, p, l);
}

double TfontMan::fontfactor(std::string const& fontname) {
  double t, b, p, l;
  return fontfactor(fontname, t, b, p, l);
}

void TfontMan::setFontRec(std::string const& fontname, TfontRec const& rec) {
  int i = indexOfFace(fontname);
  if (i < 0) return;
  // Cached visual heights were computed from the old record, so they are dropped.
  fvisual.clear();
  auto r = std::make_unique<TfontRec>(rec);
  ffonts.setObject(i, r.get());
  frecs.push_back(std::move(r));
}

namespace {
double pttommOf(TfontMan& fm, std::string const& fontname) {
  double t, b, p = 0, l;
  fm.fontfactor(fontname, t, b, p, l);
  return p;
}
}  // namespace

double TfontMan::fontsize(std::string const& fontname, double mms) {
  double p = pttommOf(*this, fontname);
  // Example: 0.25 mm per point and a 5 mm cap height give 20 points.
  return p > 0 ? mms / p : 0;  // a face without capitals has no size for a cap height
}

int TfontMan::fontsizePx(std::string const& fontname, double mms) { return int(Round32(fontsize(fontname, mms))); }

double TfontMan::fontsizemm(std::string const& fontname, double points) { return points * pttommOf(*this, fontname); }

double TfontMan::MMtoPoints(std::string const& fontname) { return fontsize(fontname, 1); }

double TfontMan::ppmm(TCanvas& canvas) {
  // Falls back to 96 pixels per inch when the canvas has no device context.
  return (canvas.Handle() ? canvas.Handle()->logPixelsY() : 96) / 25.4;
}

int TfontMan::fontHeight(TCanvas& canvas, std::string const& fontname, double mms) {
  // The height is negative, which requests character height rather than cell height. Example: 96
  // pixels per inch and 20 points give −Round32(26.67) = −27.
  return -Round32(canvas.Font.PixelsPerInch * fontsize(fontname, mms) / 72);
}

int TfontMan::fontHeight(TCanvas&, std::string const& fontname, double ppmmValue, double mms) {
  // ppmmValue · 25.4 turns pixels per millimetre into pixels per inch.
  return -Round32(fontsize(fontname, mms) * ppmmValue * 25.4 / 72);
}

int TfontMan::fontHeight(TCanvas& canvas, double visualHeight) {
  double p = ppmm(canvas);
  // Converts the pixel height to millimetres of cap height before choosing the size.
  return -Round32(canvas.Font.PixelsPerInch * fontsize(canvas.Font.Name(), p > 0 ? visualHeight / p : 0) / 72);
}

double TfontMan::VisualFontHeight(TCanvas& canvas) {
  int lpy = canvas.Handle() ? canvas.Handle()->logPixelsY() : 96;
  // dpi and includeLowerHt are part of the key because the value computed below depends on both.
  VisualKey key{canvas.Font.Name(), canvas.Font.Size(), lpy, dpi, includeLowerHt};
  if (auto it = fvisual.find(key); it != fvisual.end()) return it->second;
  double t, base, p, l;
  fontfactor(key.face, t, base, p, l);
  // Size · mm per point · pixels per mm gives the cap height in pixels, which is then scaled by
  // the reference dpi over the canvas's resolution.
  double v = std::abs(key.size * p * ppmm(canvas)) * dpi / lpy;
  if (includeLowerHt) v *= base;
  // Measuring an unlisted face sets dpi; file the value under what it was computed with.
  key.dpi = dpi;
  fvisual.emplace(std::move(key), v);
  return v;
}

void TfontMan::fontSpace(TCanvas& canvas, double percent) {
  if (!canvas.Handle()) return;
  // The extra spacing is a percentage of the absolute font height. Example: height −20 at 10% adds
  // 2 pixels per character.
  canvas.Handle()->setTextCharacterExtra(Round32(percent * std::abs(canvas.Font.Height()) / 100));
}

// ---- font handles --------------------------------------------------------------------------------

HFONT TfontMan::anglefont(int height, int angle10, bool bold, bool italic, std::string font) {
  // "Face [remark]": the face is the text before the blank and the bracket.
  if (auto b = font.find('['); b != std::string::npos) font = font.substr(0, b >= 1 ? b - 1 : 0);
  TLogFont lf;
  // A positive height argument becomes a negative LOGFONT height, meaning character height.
  lf.height = -height;
  lf.width = 0;
  // The angle is in tenths of a degree. It is negated because GDI escapement turns
  // counter-clockwise.
  lf.escapement = lf.orientation = -angle10;
  lf.weight = bold ? FW_BOLD : FW_NORMAL;
  lf.italic = italic;
  lf.charSet = DEFAULT_CHARSET;
  lf.clipPrecision = CLIP_LH_ANGLES;
  lf.quality = PROOF_QUALITY;
  lf.pitchAndFamily = 4;
  lf.faceName = font;
  return CreateFontIndirect(lf);
}

int TfontMan::CharactersInFont(TCanvas& canvas) {
  // Cleared first so that no list from an earlier font survives a canvas without a device context.
  charsInFont.clear();
  if (!canvas.Handle()) return 0;
  canvas.applyFont();
  // Counting starts at 33 to skip controls and the space. The c ≥ low test stops the loop if c
  // wraps past the top of char32_t. Only characters with nonzero width are counted.
  for (auto const& r : canvas.Handle()->fontUnicodeRanges())
    for (char32_t c = std::max<char32_t>(r.low, 33); c <= r.high && c >= r.low; ++c)
      if (canvas.TextWidth(fromCodePoint(c)) > 0) charsInFont.push_back(int32_t(c));
  return int(charsInFont.size());
}

void TfontMan::DisableAntiAliasing(TFont& font) {
  TLogFont lf = font.logFont();
  // A new handle is built from the font's own settings, with only the quality changed.
  lf.quality = NONANTIALIASED_QUALITY;
  font.setHandle(CreateFontIndirect(lf));
}
