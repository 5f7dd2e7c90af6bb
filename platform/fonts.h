// Fonts: the process's font list and name matching (fontconfig), logical fonts as the system's
// code creates them, and faces realised at a pixel size for measuring and drawing (FreeType).
// Heights: negative = em height in pixels, positive = cell height (ascent + descent), 0 = default.
// Implemented: [x] font list with the packaged stand-ins for missing faces [x] per-process font
//              files [x] metrics, advances, kerning pairs ('kern' table), Unicode ranges
//              [x] glyph outlines [x] glyph coverage under any 2 × 2 transform, antialiased or not
//              [x] synthetic bold and italic [x] symbol-font codes mapped to Unicode symbols
//              [x] fallback faces for characters a face lacks (fontconfig), one by one
//              [x] lines shaped (HarfBuzz) and put in visual order (FriBidi) where a script needs it
//              [ ] lfWidth (condensed or widened fonts) [ ] GPOS kerning of scripts drawn unshaped
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Quality values of a logical font.
constexpr uint8_t DEFAULT_QUALITY = 0;
constexpr uint8_t DRAFT_QUALITY = 1;
constexpr uint8_t PROOF_QUALITY = 2;
constexpr uint8_t NONANTIALIASED_QUALITY = 3;
constexpr uint8_t ANTIALIASED_QUALITY = 4;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t CLIP_LH_ANGLES = 16;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct TLogFont {
  int height = 0;      // see the file's opening lines
  int width = 0;       // 0: the face's own proportions
  int escapement = 0;  // tenths of a degree, counter-clockwise on the screen
  int orientation = 0;
  int weight = FW_NORMAL;  // 0 counts as normal
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charSet = DEFAULT_CHARSET;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = DEFAULT_QUALITY;
  uint8_t pitchAndFamily = 0;
  std::string faceName;
  friend bool operator==(TLogFont const&, TLogFont const&) = default;
};

// A font handle: a logical font shared by whoever holds it; null is "no font".
using HFONT = std::shared_ptr<TLogFont const>;
// Null for an empty face name longer than the platform allows (31 characters are kept).
HFONT CreateFontIndirect(TLogFont const&);

// ---- the font list -------------------------------------------------------------------------------

// Every face name the process can ask for: the families fontconfig knows, each once, plus the
// names of missing faces that map to a packaged stand-in (Arial, Calibri, Times New Roman,
// Tahoma, Segoe UI, Railway, Wingdings, Webdings) when that stand-in is present. Unsorted.
[[nodiscard]] std::vector<std::string> screenFontFaces();
// Adds a font file for this process only. False when the file is missing or holds no font.
bool addFontFile(std::string const& path);
// Whether a face of that family and style (as fontconfig names them, without case) is known.
[[nodiscard]] bool isFaceInstalled(std::string const& family, std::string const& style);
// Work to do once the font list is first wanted, before any font is listed, matched or realised
// (the program's own font files added): the system's font configuration, hundreds of files, is
// read only then, and never by a program that draws no text. At once when fonts are in use.
void whenFontsFirstUsed(std::function<void()> setup);
// Whether that has happened: a font was listed, matched or realised.
[[nodiscard]] bool fontsSetUp();
// The family that a wanted face name is drawn with (the stand-in for a missing face, or
// fontconfig's best match for a name nobody knows).
[[nodiscard]] std::string resolvedFamily(std::string const& faceName);
// Whether a face name is known to the font list (case-insensitive), stand-ins included.
[[nodiscard]] bool isFaceListed(std::string const& faceName);

// ---- realised fonts ------------------------------------------------------------------------------

struct TTextMetric {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;  // height − em height
  int externalLeading = 0;
  int aveCharWidth = 0;
  int maxCharWidth = 0;
  int weight = FW_NORMAL;
  bool italic = false;
  int emHeight = 0;   // pixels per em
  int capHeight = 0;  // from the OS/2 table, else the ink of "H"
};

struct TKerningPair {
  char32_t first = 0;
  char32_t second = 0;
  int amount = 0;  // pixels at the font's size
};

struct TUnicodeRange {
  char32_t low = 0;
  char32_t high = 0;  // inclusive
};

struct TGlyphPoint {
  double x = 0;
  double y = 0;
};
// Closed contours of one glyph in pixels, y downward, origin on the baseline at the pen position.
using TGlyphOutline = std::vector<std::vector<TGlyphPoint>>;

// Coverage of one glyph: 0..255 per pixel, rows top-down; (left, top) is the top-left pixel
// relative to the integer device point the glyph was placed from.
struct TGlyphCoverage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> alpha;
};

class TRealizedFont;

// One glyph of a line laid out for drawing.
struct TPlacedGlyph {
  // The face that draws `glyph` as a glyph index (the font itself or one of its fallbacks, alive
  // while the font is); nullptr: `glyph` is a character, drawn as the line's font draws it.
  TRealizedFont const* face = nullptr;
  uint32_t glyph = 0;
  int x = 0;           // pen position along the baseline from the line's left end, pixels
  int dx = 0, dy = 0;  // the glyph's offset from its pen position (y downward): marks
  uint32_t cluster = 0;  // the first character (code point) of the characters it draws
};

// Where one character of a line stands: its share of the cluster it belongs to, left to right.
// A cluster of several graphemes (a ligature of two letters) is shared equally among them, then
// each grapheme among its characters.
struct TCharPlace {
  int left = 0;
  int right = 0;
  bool rightToLeft = false;  // the character runs right to left (its caret stands at `right`)
  uint32_t cluster = 0;      // the first character of its cluster
  // A caret may stand before it: no mark, joiner or joined sequence binds it to the one before.
  bool startsGrapheme = true;
};

// A line of text as drawn: glyphs left to right, and the places of its characters (code points,
// in the text's order). Text of the scripts drawn character by character is one glyph per
// character at the advances `advance` gives; text that needs shaping (joining and mark-placing
// scripts, combining marks) or reordering (right-to-left characters) is shaped in runs of one
// direction, script and face, and the runs stand in the order the bidirectional algorithm gives,
// the paragraph's direction taken from its first strong character.
struct TTextLine {
  std::vector<TPlacedGlyph> glyphs;
  std::vector<TCharPlace> chars;
  int width = 0;
  bool rightToLeft = false;  // the paragraph's direction
};

// Whether a line is drawn other than character by character at its advances.
[[nodiscard]] bool needsShaping(std::u32string_view);

class TRealizedFont {
 public:
  virtual ~TRealizedFont() = default;
  [[nodiscard]] virtual TTextMetric const& metrics() const = 0;
  // The advance of a character in whole pixels. A character the face lacks is measured, outlined
  // and drawn in a fallback face that has it; one that no face has advances as the face's own
  // missing glyph.
  [[nodiscard]] virtual int advance(char32_t) const = 0;
  // Whether the face itself (not a fallback) holds the character.
  [[nodiscard]] virtual bool hasGlyph(char32_t) const = 0;
  [[nodiscard]] virtual TGlyphOutline outline(char32_t) const = 0;
  // The glyph under the matrix (m11, m12, m21, m22 map glyph x right / y down into device x, y),
  // its origin at (integer device point + fx, fy) with 0 ≤ fx, fy < 1.
  [[nodiscard]] virtual TGlyphCoverage coverage(char32_t, double const m[4], double fx, double fy,
                                                bool antialias) const = 0;
  // A glyph of this face by its index (a TPlacedGlyph with this face), as `outline` and `coverage`.
  [[nodiscard]] virtual TGlyphOutline glyphOutline(uint32_t glyph) const = 0;
  [[nodiscard]] virtual TGlyphCoverage glyphCoverage(uint32_t glyph, double const m[4], double fx, double fy,
                                                     bool antialias) const = 0;
  // The line shaped and ordered (see TTextLine), without character extra; kept for the lines the
  // font draws again. Text that needs no shaping is laid out character by character.
  [[nodiscard]] virtual std::shared_ptr<TTextLine const> shapedLine(std::u32string_view) const = 0;
  [[nodiscard]] virtual std::vector<TKerningPair> kerningPairs() const = 0;
  [[nodiscard]] virtual std::vector<TUnicodeRange> unicodeRanges() const = 0;
  // Underline and strike-out: offset below (positive) or above the baseline and thickness.
  [[nodiscard]] virtual int underlinePosition() const = 0;
  [[nodiscard]] virtual int strikeOutPosition() const = 0;
  [[nodiscard]] virtual int lineThickness() const = 0;
  // The file the face came from (for tests and error reports).
  [[nodiscard]] virtual std::string const& file() const = 0;
};

// The logical font realised for a device of logPixelsY; never null (a failing face falls back to
// the default face, and the last resort is an empty font that draws and measures nothing).
[[nodiscard]] std::shared_ptr<TRealizedFont const> realizeFont(TLogFont const&);

// The line with `extra` pixels after every character (a cluster of several characters widens by
// as many): character by character for text that needs no shaping, else the font's shaped line.
[[nodiscard]] TTextLine layOutLine(TRealizedFont const&, std::u32string_view, int extra);
// The line's width as layOutLine gives it, without laying out text that needs no shaping.
[[nodiscard]] int64_t lineWidth(TRealizedFont const&, std::u32string_view, int extra);

// Whether the line may be cut before its character i (the line's two ends included): a cluster
// and a grapheme begin there, so no letter is parted from its marks nor a ligature split.
[[nodiscard]] bool canCutBefore(TTextLine const&, size_t i);
// The last place at or before i where the line may be cut other than its start; else the first
// after i (the end at most).
[[nodiscard]] size_t cutPlace(TTextLine const&, size_t i);

}  // namespace platform
