// r_sunLite shared pieces: the globals of the unit, the small number and anchor rules, and the
// text service of the map (the device context's own text in the platform's fonts).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

#include "astro/r_sunLite.h"
#include "platform/numbers.h"
#include "core/os_numbertext.h"
#include "core/r_Font.h"
#include "platform/canvas.h"
#include "platform/fonts.h"
#include "platform/text.h"

// Holds the unit's globals, a replaceable text service that draws and measures map text on a
// device context, a degree reader and the rule that places a latitude and longitude on the map.
// textService keeps one service for the process, made on first use as the context kind; mapText
// hands it out and setMapText swaps it. Each text call selects a font made from the map font,
// changes the context's settings and puts them back before returning.
double lastSunLong = 0;
std::string locationsFile;

namespace {
// Text on the device context in a logical font of the face and size (points at 96 pixels an
// inch), transparent, with the alignment and letter spacing asked for; the context's own text
// settings are put back afterwards.
class TcontextText final : public TmapText {
 public:
  // Every setting changed here is saved first and restored in reverse order after drawing, so the
  // caller's context comes back as it was.
  void textOut(platform::TDeviceContext& dc, int x, int y, unsigned align, int charExtra, const TmapFont& f,
               std::string_view s) override {
    platform::TFont font = fontOf(f);
    const platform::HFONT old = dc.selectFont(font.Handle());
    const platform::TColor oldColour = dc.setTextColor(f.colour);
    const platform::BkMode oldMode = dc.setBkMode(platform::BkMode::Transparent);
    const unsigned oldAlign = dc.setTextAlign(align);
    const int oldExtra = dc.setTextCharacterExtra(charExtra);
    dc.textOut(x, y, s);
    dc.setTextCharacterExtra(oldExtra);
    dc.setTextAlign(oldAlign);
    dc.setBkMode(oldMode);
    dc.setTextColor(oldColour);
    dc.selectFont(old);
  }
  platform::TSize textExtent(platform::TDeviceContext& dc, const TmapFont& f, std::string_view s) override {
    platform::TFont font = fontOf(f);
    const platform::HFONT old = dc.selectFont(font.Handle());
    // Letter spacing is set to zero while measuring, so the extent leaves out any spacing a caller
    // left selected.
    const int oldExtra = dc.setTextCharacterExtra(0);
    const platform::TSize size = dc.textExtent(s);
    dc.setTextCharacterExtra(oldExtra);
    dc.selectFont(old);
    return size;
  }
  TlineRows lineRows(platform::TDeviceContext& dc, const TmapFont& f, std::string_view s) override {
    platform::TFont font = fontOf(f);
    const platform::HFONT old = dc.selectFont(font.Handle());
    const std::shared_ptr<platform::TRealizedFont const> own = dc.realized();
    const platform::TTextMetric& m = own->metrics();
    // The line and ink rows start from the selected font's ascent and descent, and each glyph
    // below can only widen them.
    TlineRows rows{m.ascent, m.descent, 0, 0, m.ascent, m.descent};
    static constexpr double kUpright[4] = {1, 0, 0, 1};
    for (const platform::TPlacedGlyph& g : dc.textLine(s).glyphs) {
      // A glyph with no face of its own is in the selected font: its ink is looked up by code
      // point, a fallback face's by glyph index.
      const platform::TRealizedFont& face = g.face ? *g.face : *own;
      const platform::TTextMetric& fm = face.metrics();
      // A glyph raised by dy widens the rows: ascent 20 with dy -3 gives 23.
      rows.ascent = std::max(rows.ascent, fm.ascent - g.dy);
      rows.descent = std::max(rows.descent, fm.descent + g.dy);
      const platform::TGlyphCoverage ink = g.face ? face.glyphCoverage(g.glyph, kUpright, 0, 0, true)
                                                  : face.coverage(static_cast<char32_t>(g.glyph), kUpright, 0, 0, true);
      // Glyphs with no ink, such as spaces, leave the ink rows alone.
      if (ink.width <= 0 || ink.height <= 0) continue;
      rows.inkAscent = std::max(rows.inkAscent, -(ink.top + g.dy));
      rows.inkDescent = std::max(rows.inkDescent, ink.top + ink.height + g.dy);
    }
    dc.selectFont(old);
    return rows;
  }
  bool faceInstalled(const std::string& face) override { return platform::isFaceListed(face); }
  std::string sansFace() override { return fontman ? fontman->SansSerif() : std::string("Open Sans"); }

 private:
  static platform::TFont fontOf(const TmapFont& f) {
    platform::TFont font;
    font.setName(f.face);
    font.setSize(static_cast<int>(platform::Round(f.points)));
    font.Color = f.colour;
    return font;
  }
};

std::unique_ptr<TmapText>& textService() {
  static std::unique_ptr<TmapText> service = std::make_unique<TcontextText>();
  return service;
}
}  // namespace

// The base rule has no metrics to split, so the whole extent height counts as ascent, with no
// descent.
TmapText::TlineRows TmapText::lineRows(platform::TDeviceContext& dc, const TmapFont& f, std::string_view s) {
  const int h = textExtent(dc, f, s).cy;
  return {h, 0, h, 0, h, 0};
}

TmapText& mapText() { return *textService(); }

void setMapText(std::unique_ptr<TmapText> service) {
  // A null service puts the context kind back, so mapText always has one.
  textService() = service ? std::move(service) : std::make_unique<TcontextText>();
}

bool readDegrees(const std::string& text, double limit, double& degrees) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t') s += c == ',' ? '.' : c;
  // from_chars reads no leading '+', so it is dropped; after the blank and comma rules " +12,5"
  // reads as 12.5.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Text that is no number reads as 0, as the file's other numbers do.
  degrees = ec == std::errc() && end == s.data() + s.size() ? v : 0;
  // False for infinities, NaN or magnitudes above limit, such as 91 against 90.
  return std::isfinite(degrees) && std::fabs(degrees) <= limit;
}


// The map's height is half its width, so both axes use width / 360: at width 1920, lat 51.5 and
// lng -0.12 give x = round(959.36) = 959 and y = round(205.33) = 205.
platform::TPoint mapAnchor(double lat, double lng, int width) {
  return {static_cast<int>(platform::Round((lng + 180) / 360 * width)),
          static_cast<int>(platform::Round((90 - lat) / 360 * width))};
}
