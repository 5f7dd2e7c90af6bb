// Custom symbols: elements (TelementRec), symbols with their one-line definition
// (TsymbolElements) and the table of definitions (TcustomSymbols) kept in "custom symbols.txt"
// or a settings section "symbols". A definition is "code=name[;insert,x,y][;element]...", parts
// split at ";" and fields at "," outside double quotes; quoted texts double their inner quotes.
// Numbers are written with 2 decimals and a full stop; fields that are not numbers read as 0.
#include <cctype>
#include <cstdint>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/TQYini.h"
#include "core/r_bitmapRaw.h"
#include "core/r_log.h"
#include "drawing/r_Dra.h"
#include "drawing/r_Dra_internal.h"
#include "platform/files.h"

namespace {
// Codes below this count as not yet given: checkCode replaces them. randomCode draws 0 to
// 1,999,999,999 and adds this, so every drawn code lies in the range noted on kCodeRange, below
// the int32 limit of 2,147,483,647.
constexpr int32_t kFirstCode = 1000000;
constexpr int32_t kCodeRange = 2000000000;  // codes from 1,000,000 to 2,000,999,999

// One generator is shared by every table. It is seeded from steady clock ticks on first use.
std::mt19937& generator() {
  static std::mt19937 gen(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return gen;
}
// Reseeds the shared generator from the wall clock. Each TcustomSymbols constructor calls it, and
// so does add(definition).
void reseed() { generator().seed(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count())); }
// A drawn code can repeat one already in use; newCode draws again until the code is free.
int32_t randomCode() {
  std::uniform_int_distribution<int32_t> d(0, kCodeRange - 1);
  return d(generator()) + kFirstCode;
}

std::string num(double v) { return os->DoubleToStrUK(v, 2); }
double real(const std::string& s) { return os->StrToDoubleUK(s); }
int32_t whole(const std::string& s) { return os->StrToInt(s); }

// Splits at sep outside double quotes.
std::vector<std::string> splitQuoted(const std::string& s, char sep) {
  // The result starts with one empty piece, so "" gives one part and "a,,b" gives three. Quote
  // characters stay in the pieces; fieldText removes them later.
  std::vector<std::string> out(1);
  bool inQuotes = false;
  for (char c : s) {
    // Each quote flips the state, so a doubled quote flips it twice. In "x""y" the reader is still
    // inside the quotes after the pair.
    if (c == '"') inQuotes = !inQuotes;
    if (c == sep && !inQuotes) out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// A field trimmed; a quoted one without its quotes, doubled inner quotes made single.
std::string fieldText(const std::string& f) {
  // Trimming comes first, so a quoted field may have blanks around it. A field that is not quoted
  // is returned trimmed but otherwise as it is.
  std::string t = TosText::Trim(f);
  if (t.empty() || t.front() != '"') return t;
  std::string v;
  // The loop starts after the opening quote. "a""b" reads as a"b. Text after the closing quote is
  // dropped, and a field with no closing quote keeps everything to its end.
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] == '"') {
      if (i + 1 < t.size() && t[i + 1] == '"') {
        v += '"';
        ++i;
        continue;
      }
      break;  // the closing quote
    }
    v += t[i];
  }
  return v;
}

// Does the reverse of fieldText: a"b becomes "a""b", which fieldText reads back as a"b.
std::string quotedField(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + '"';
}

// True only for an even count of hex digits. The empty string passes and gives no bytes.
bool isHexText(const std::string& s) {
  if (s.size() % 2 != 0) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::vector<uint8_t> hexBytes(const std::string& s) {
  std::vector<uint8_t> out(s.size() / 2);
  // Digit or letter value of one hex character. isHexText has already checked the characters, so
  // no other case occurs.
  auto v = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::toupper(c) - 'A' + 10); };
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(v(s[2 * i]) * 16 + v(s[2 * i + 1]));
  return out;
}

// The colour field "colour:fill"; without a colon the fill is the colour.
void readColours(const std::string& f, int32_t& colour, int32_t& fill) {
  // "255:65280" sets colour 255 and fill 65280. "255" sets both to 255. Parts that are not numbers
  // read as 0.
  auto colon = f.find(':');
  if (colon == std::string::npos) {
    colour = fill = whole(f);
    return;
  }
  colour = whole(f.substr(0, colon));
  fill = whole(f.substr(colon + 1));
}

// Both values are always written, even when they are equal, so reading the field back gives the
// same pair.
std::string colours(const TelementRec& e) { return std::to_string(e.colour) + ":" + std::to_string(e.fillColour); }

// Each point adds ",x,y", so the result starts with a comma and follows straight after the count
// or colour field.
std::string points(const Txyvalues& xy) {
  std::string s;
  for (const auto& p : xy) s += "," + num(p.x) + "," + num(p.y);
  return s;
}

// "yes" before the line width marks a transparent shape.
std::string shapeEnd(const TelementRec& e) { return (e.transparent ? ",yes," : ",") + num(e.linewidth); }

// "symbol" maps to o_point. An unknown word gives 0, which readElement keeps as an empty element
// and elementText drops.
int32_t kindOf(const std::string& word) {
  static const std::pair<const char*, int32_t> kinds[] = {
      {"line", o_line},          {"circle", o_circle}, {"ellipse", o_ellipse}, {"rectangle", o_rectangle},
      {"text", o_text},          {"polygon", o_polyGon}, {"symbol", o_point}, {"bitmap", o_bitmap},
      {"metafile", o_metafile}};
  for (const auto& [w, k] : kinds)
    if (word == w) return k;
  return 0;
}

// The fields of one element after its kind word, read in turn; missing fields read as "".
class Fields {
 public:
  Fields(std::vector<std::string> f, std::string raw) : f_(std::move(f)), raw_(std::move(raw)) {}
  // Past the last field this gives "", which real() and whole() read as 0.
  std::string next() { return i_ < f_.size() ? fieldText(f_[i_++]) : std::string(); }
  [[nodiscard]] bool more() const { return i_ < f_.size(); }
  [[nodiscard]] size_t left() const { return f_.size() - i_; }
  // The raw text from the next field on (a picture, or a metafile's stand-in text).
  [[nodiscard]] std::string rest() const {
    size_t pos = 0;
    // Adds the length of each field already read plus one for its separator. This works because
    // splitQuoted keeps every character except the separators. In "bitmap,1,2,3,FFD8" after four
    // fields, pos = 7+2+2+2 = 13, which gives "FFD8".
    for (size_t k = 0; k < i_ && k < f_.size(); ++k) pos += f_[k].size() + 1;
    return pos < raw_.size() ? TosText::Trim(raw_.substr(pos)) : std::string();
  }

 private:
  std::vector<std::string> f_;
  std::string raw_;
  // Starts at 1, so the first next() gives the first field after the kind word.
  size_t i_ = 1;  // field 0 is the kind word
};

// n pairs of points; false (nothing read) when n is too small or fewer pairs are present.
bool readPoints(Fields& f, Txyvalues& xy, int32_t n, int32_t least) {
  // n pairs need 2n fields left; n = 3 needs 6. The test comes before xy is cleared, so a refused
  // read leaves xy as it was.
  if (n < least || static_cast<size_t>(n) > f.left() / 2) return false;
  xy.clear();
  xy.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // x is read in its own statement so it takes the earlier field.
    double x = real(f.next());
    xy.push_back({x, real(f.next())});
  }
  return true;
}

void readShapeEnd(Fields& f, TelementRec& e) {
  // ",yes,0.50" gives a transparent shape with width 0.5. ",0.50" gives an opaque shape with width
  // 0.5.
  std::string v = f.next();
  e.transparent = v == "yes";
  e.linewidth = real(e.transparent ? f.next() : v);
}

// Reads an element's fields; false when it is to be dropped.
bool readElement(TelementRec& e, Fields& f) {
  // Each case reads the fields in the order elementText writes them for that kind.
  switch (e.obType) {
    case o_point:
      e.symbol = whole(f.next());
      e.cx = real(f.next());
      e.cy = real(f.next());
      e.radius = real(f.next());
      readColours(f.next(), e.colour, e.fillColour);
      e.linewidth = real(f.next());
      // A width that is missing or unreadable reads as 0 and becomes 4.
      if (e.linewidth == 0) e.linewidth = 4.0;
      return true;
    case o_line:
      e.linewidth = real(f.next());
      readColours(f.next(), e.colour, e.fillColour);
      // The point count comes before the points. Fewer than 2 points, or fewer pairs than counted,
      // drops the line.
      return readPoints(f, e.xy, whole(f.next()), 2);
    case o_polyGon:
      readColours(f.next(), e.colour, e.fillColour);
      // A polygon with fewer than 3 points is dropped before its shape end is read.
      if (!readPoints(f, e.xy, whole(f.next()), 3)) return false;
      readShapeEnd(f, e);
      return true;
    case o_text:
      e.cx = real(f.next());
      e.cy = real(f.next());
      e.linewidth = real(f.next());
      readColours(f.next(), e.colour, e.fillColour);
      e.textstr = f.next();
      e.fontname = f.next();
      // Bold and italic are optional, because elementText writes them only when one is set.
      if (f.more()) {
        e.bold = f.next() == "yes";
        e.italic = f.next() == "yes";
      }
      return true;
    case o_circle:
      e.cx = real(f.next());
      e.cy = real(f.next());
      e.radius = real(f.next());
      readColours(f.next(), e.colour, e.fillColour);
      readShapeEnd(f, e);
      return true;
    case o_rectangle: {
      readColours(f.next(), e.colour, e.fillColour);
      // The two corners of the rectangle are stored in xy, not as a centre and size.
      double ax = real(f.next()), ay = real(f.next()), bx = real(f.next()), by = real(f.next());
      e.xy = {{ax, ay}, {bx, by}};
      readShapeEnd(f, e);
      return true;
    }
    case o_ellipse:
      e.cx = real(f.next());
      e.cy = real(f.next());
      e.width = real(f.next());
      e.height = real(f.next());
      readColours(f.next(), e.colour, e.fillColour);
      readShapeEnd(f, e);
      return true;
    case o_bitmap:
    case o_metafile: {
      e.cx = real(f.next());
      e.cy = real(f.next());
      e.radius = real(f.next());
      // A zero or missing size becomes 100.
      if (e.radius == 0) e.radius = 100;
      std::string pic = f.rest();
      if (!isHexText(pic)) {
        // Not a picture: a metafile keeps it as its stand-in text; a bitmap has no picture.
        if (e.obType == o_metafile) e.emfDef = pic;
        return true;
      }
      std::vector<uint8_t> bytes = hexBytes(pic);
      if (e.obType == o_metafile) {
        e.emf = std::move(bytes);
      } else if (!bytes.empty()) {
        auto bm = std::make_unique<TrawBitmap24>();
        // The bitmap is kept only if its bytes load. Otherwise the element stays, with no picture.
        if (bm->loadfromMem(bytes)) e.bm = std::move(bm);
      }
      return true;
    }
    default: return true;  // an unknown kind stays as an empty element
  }
}

// Returns "" for lines with fewer than 2 points, polygons with fewer than 3, and unknown kinds;
// getdef leaves those out. It takes a non-const element because a rectangle may have its corners
// filled in here.
std::string elementText(TelementRec& e) {
  switch (e.obType) {
    case o_point:
      return "symbol," + std::to_string(e.symbol) + "," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," +
             colours(e) + "," + num(e.linewidth);
    case o_line:
      if (e.xy.size() < 2) return "";
      // A line writes only its colour. Read back, readColours sets the fill to that colour as
      // well.
      return "line," + num(e.linewidth) + "," + std::to_string(e.colour) + "," + std::to_string(e.xy.size()) +
             points(e.xy);
    case o_polyGon:
      if (e.xy.size() < 3) return "";
      return "polygon," + colours(e) + "," + std::to_string(e.xy.size()) + points(e.xy) + shapeEnd(e);
    case o_text: {
      std::string s = "text," + num(e.cx) + "," + num(e.cy) + "," + num(e.linewidth) + "," + colours(e) + "," +
                      quotedField(e.textstr) + "," + quotedField(e.fontname);
      if (e.bold || e.italic) s += "," + TosNumberText::BoolAsStr(e.bold) + "," + TosNumberText::BoolAsStr(e.italic);
      return s;
    }
    case o_circle:
      return "circle," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," + colours(e) + shapeEnd(e);
    case o_rectangle:
      // Corners are derived from the centre and size and kept in xy. cx 10, cy 5, width 4, height
      // 2 gives (8,4) and (12,6).
      if (e.xy.size() < 2)
        e.xy = {{e.cx - e.width / 2, e.cy - e.height / 2}, {e.cx + e.width / 2, e.cy + e.height / 2}};
      return "rectangle," + colours(e) + points({e.xy[0], e.xy[1]}) + shapeEnd(e);
    case o_ellipse:
      return "ellipse," + num(e.cx) + "," + num(e.cy) + "," + num(e.width) + "," + num(e.height) + "," +
             colours(e) + shapeEnd(e);
    case o_bitmap: {
      std::vector<uint8_t> bytes;
      if (e.bm) e.bm->saveToMem(bytes);
      // With no bitmap, saveToMem is not called, and the hex text is empty. Read back, that empty
      // text is not a picture, so the element stays with no bitmap.
      return "bitmap," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," + TosText::hexFromMem(bytes);
    }
    case o_metafile:
      return "metafile," + num(e.cx) + "," + num(e.cy) + "," + num(e.radius) + "," +
             (e.emfDef.empty() ? TosText::hexFromMem(e.emf) : e.emfDef);
    default: return "";
  }
}

// A colour value of setProperty: an integer, or "c:p", a tint p percent of the way from white to c.
int32_t colourValue(const std::string& v) {
  // "255:50" fades from white toward colour 255 by 50. "255:100" returns 255 as it is. A value
  // without a colon is read as a plain integer.
  auto colon = v.find(':');
  if (colon == std::string::npos) return whole(v);
  int32_t c = whole(v.substr(0, colon));
  std::string p = v.substr(colon + 1);
  if (p == "100") return c;
  return TosDrawing::FadeColour(0xFFFFFF, c, whole(p));
}
}  // namespace

// ================================================================ TelementRec

TelementRec::TelementRec() = default;
TelementRec::~TelementRec() = default;

// Scalars and texts are always copied. xy and emf are copied only when the source has some, so an
// empty source leaves this element's own. The bitmap is copied through a save to bytes and a load,
// and dropped if either fails. When the source has no bitmap, this element's bitmap stays.
void TelementRec::assign(const TelementRec& s) {
  obType = s.obType;
  transparent = s.transparent;
  bold = s.bold;
  italic = s.italic;
  symbol = s.symbol;
  colour = s.colour;
  anchorx = s.anchorx;
  anchory = s.anchory;
  fillColour = s.fillColour;
  cx = s.cx;
  cy = s.cy;
  radius = s.radius;
  linewidth = s.linewidth;
  width = s.width;
  height = s.height;
  textstr = s.textstr;
  fontname = s.fontname;
  if (!s.xy.empty()) xy = s.xy;
  if (s.bm) {
    std::vector<uint8_t> bytes;
    bm = std::make_unique<TrawBitmap24>();
    if (!s.bm->saveToMem(bytes) || !bm->loadfromMem(bytes)) bm.reset();
  }
  if (!s.emf.empty()) emf = s.emf;
  emfDef = s.emfDef;
}

// Unknown keys are ignored. "type" accepts only kinds other than bitmap and metafile, and unknown
// words leave the type unchanged; only the key "metafile" makes a metafile.
void TelementRec::setProperty(const std::string& key, const std::string& value) {
  if (key == "type") {
    if (int32_t k = kindOf(value); k != 0 && k != o_bitmap && k != o_metafile) obType = k;
  } else if (key == "width") {
    width = real(value);
  } else if (key == "height") {
    height = real(value);
  } else if (key == "line width" || key == "font height") {
    linewidth = real(value);
  } else if (key == "radius") {
    radius = real(value);
  } else if (key == "cx") {
    cx = real(value);
  } else if (key == "cy") {
    cy = real(value);
  } else if (key == "transparent") {
    transparent = value == "yes";
  } else if (key == "bold") {
    bold = value == "yes";
  } else if (key == "italic") {
    italic = value == "yes";
  } else if (key == "xy") {
    // Adds to xy without clearing it. "1 2, 3 4" appends (1,2) and (3,4). A pair without a blank
    // gets y = 0.
    for (const auto& pair : splitQuoted(value, ',')) {
      std::string p = TosText::Trim(pair);
      auto blank = p.find(' ');
      if (p.empty()) continue;
      xy.push_back({real(p.substr(0, blank)), blank == std::string::npos ? 0.0 : real(TosText::Trim(p.substr(blank)))});
    }
  } else if (key == "colour" || key == "line colour") {
    // colourValue takes a plain integer or a "colour:percent" tint.
    colour = colourValue(value);
  } else if (key == "fill colour") {
    fillColour = colourValue(value);
  } else if (key == "text") {
    textstr = value;
  } else if (key == "font name") {
    fontname = value;
  } else if (key == "symbol") {
    symbol = whole(value);
  } else if (key == "metafile") {
    obType = o_metafile;
  }
}

// ================================================================ TsymbolElements

TsymbolElements::TsymbolElements() : code(randomCode()) {}
TsymbolElements::~TsymbolElements() = default;

// The code becomes 0, so a cleared symbol has no valid code until setdef reads one or a caller
// sets it.
void TsymbolElements::clear() {
  a.clear();
  name.clear();
  code = 0;
  insertx = inserty = 0;
}

// The self check matters because clear() would otherwise empty the source before copying. The code
// is not copied: clear leaves it at 0, and callers such as add and copy set it afterwards.
// Elements are deep-copied, one new TelementRec each.
void TsymbolElements::assign(const TsymbolElements& source) {
  if (&source == this) return;
  clear();
  name = source.name;
  insertx = source.insertx;
  inserty = source.inserty;
  for (const auto& e : source.a) {
    auto c = std::make_unique<TelementRec>();
    c->assign(*e);
    a.push_back(std::move(c));
  }
}

// Replaces all elements with n new empty ones; n of zero or less leaves none.
void TsymbolElements::setCount(int32_t n) {
  a.clear();
  for (int32_t i = 0; i < n; ++i) a.push_back(std::make_unique<TelementRec>());
}

TelementRec* TsymbolElements::getitem(int32_t index) const {
  return index >= 0 && index < count() ? a[static_cast<size_t>(index)].get() : nullptr;
}

// Returns the index of the new, empty element.
int32_t TsymbolElements::add() {
  a.push_back(std::make_unique<TelementRec>());
  return count() - 1;
}

void TsymbolElements::Delete(int32_t index) {
  if (index >= 0 && index < count()) a.erase(a.begin() + index);
}

// Swaps the owning pointers only, so element addresses stay valid.
void TsymbolElements::swap(int32_t index1, int32_t index2) {
  if (getitem(index1) && getitem(index2)) std::swap(a[static_cast<size_t>(index1)], a[static_cast<size_t>(index2)]);
}

// Searches from the end and compares addresses; -1 when the element is not here.
int32_t TsymbolElements::indexof(const TelementRec* e) const {
  for (int32_t i = count() - 1; i >= 0; --i)
    if (a[static_cast<size_t>(i)].get() == e) return i;
  return -1;
}

// True for any line element and also for any element marked transparent.
bool TsymbolElements::hasLines() const {
  for (const auto& e : a)
    if (e->obType == o_line || e->transparent) return true;
  return false;
}

// Code 1234567, name A and insert point (1,2) give "1234567=A;insert,1.00,2.00". The insert part
// is left out when both values are 0.
std::string TsymbolElements::getdef() {
  std::string s = std::to_string(code) + "=" + name;
  if (insertx != 0 || inserty != 0) s += ";insert," + num(insertx) + "," + num(inserty);
  for (auto& e : a)
    if (std::string t = elementText(*e); !t.empty()) s += ";" + t;
  return s;
}

// clear() runs first, so a text without "=" leaves the code at 0 and takes the whole text as name
// and parts.
void TsymbolElements::setdef(const std::string& value) {
  clear();
  auto eq = value.find('=');
  if (eq != std::string::npos) code = whole(value.substr(0, eq));
  std::vector<std::string> parts = splitQuoted(eq == std::string::npos ? value : value.substr(eq + 1), ';');
  // splitQuoted always returns at least one part, so parts[0] exists even for "".
  name = TosText::Trim(parts[0]);
  for (size_t i = 1; i < parts.size(); ++i) {
    std::vector<std::string> f = splitQuoted(parts[i], ',');
    std::string kind = fieldText(f[0]);
    // A lone empty field, as in ";;", is skipped. An empty kind followed by other fields reaches
    // kindOf instead.
    if (kind.empty() && f.size() == 1) continue;  // an empty part
    if (kind == "insert") {
      // Missing insert fields read as 0.
      insertx = real(f.size() > 1 ? fieldText(f[1]) : "");
      inserty = real(f.size() > 2 ? fieldText(f[2]) : "");
      continue;
    }
    auto e = std::make_unique<TelementRec>();
    // An unknown kind word gives type 0. readElement keeps such an element empty, and getdef later
    // drops it.
    e->obType = kindOf(kind);
    Fields fields(std::move(f), parts[i]);
    if (readElement(*e, fields)) a.push_back(std::move(e));
  }
}

// ================================================================ TcustomSymbols

TcustomSymbols::TcustomSymbols() {
  // Loading goes through addLine, which sets changed, so changed is reset afterwards. The table
  // then starts unchanged and is written back only after a later edit.
  fname = os->configdir() + "custom symbols.txt";
  if (TosFiles::FileExists(fname)) loadFromTextFile(fname);
  changed = false;
  hook();
  reseed();
}

TcustomSymbols::TcustomSymbols(const std::string& filename) {
  fname = filename;
  if (TosFiles::FileExists(filename)) {
    // Settings files go through TQYini. If one does not read as valid settings, it is read as
    // plain lines, and the cleared name keeps the destructor from writing it.
    int type = TosFileTypes::getFileType(filename);
    if (type == file_geo || type == file_styles || type == file_symbols) {
      TQYini ini(filename, TQYini::ReadOnly::Yes);
      if (ini.valid) {
        addfromini(ini);
      } else {
        loadFromTextFile(filename);
        fname.clear();  // not a settings text of ours: never written back
      }
    } else {
      // Other files are read as plain lines. The name stays, so a changed table is written back to
      // this file as a "symbols" section.
      loadFromTextFile(filename);
    }
  }
  changed = false;
  hook();
  reseed();
}

// No file name is set, so the destructor never writes this table.
TcustomSymbols::TcustomSymbols(Empty) {
  hook();
  reseed();
}

// Step markers: a gather the lines, b save.
TcustomSymbols::~TcustomSymbols() {
  // The hook is removed first, so nothing done during destruction reaches the lambda that captured
  // this.
  list.onChange = nullptr;
  // Writes only when changed, named and not marked readonly by a failed read.
  if (!changed || fname.empty() || readonly) return;
  TQYini ini(fname);
  TStringList lines;
  // A "filename" entry of the old section is carried over ahead of the definitions.
  if (const TStringList* old = ini.getSection("symbols"); old && old->indexOfName("filename") >= 0)
    lines.add((*old)[old->indexOfName("filename")]);
  for (const auto& line : list.lines())
    if (!TosText::Trim(TStringList::valueOf(line)).empty()) lines.add(line);
  ini.WriteSection("symbols", lines);
  if (!ini.save()) log("TcustomSymbols: cannot write " + fname);
}

// Any change made through list itself marks the table as changed.
void TcustomSymbols::hook() {
  list.onChange = [this]() { changed = true; };
}

// parsed owns the symbols that list points to. se is cleared with them so it cannot point to a
// freed symbol; changed is not reset.
void TcustomSymbols::clear() {
  list.clear();
  names.clear();
  parsed.clear();
  se = nullptr;
}

// names holds each line's code as text at the same index as list.
int32_t TcustomSymbols::indexOfCode(int32_t code) const { return names.indexOf(std::to_string(code)); }

bool TcustomSymbols::exists(int32_t uid) const { return indexOfCode(uid) >= 0; }

// Draws until the code is not in the table. Codes are not reserved, so two calls without an
// addLine between them may give the same code.
int32_t TcustomSymbols::newCode() const {
  int32_t c = randomCode();
  while (exists(c)) c = randomCode();
  return c;
}

// 42, 0 or a non-number read as 0 is replaced by a fresh code and gives false. 1,000,000 or more
// is kept and gives true.
bool TcustomSymbols::checkCode(int32_t& code) const {
  if (code >= kFirstCode) return true;
  code = newCode();
  return false;
}

// An index out of range appends. list and names get the same index so they stay parallel.
void TcustomSymbols::addLine(const std::string& line, int32_t code, int32_t at) {
  if (at < 0 || at > list.count()) at = list.count();
  list.insert(at, line);
  names.insert(at, std::to_string(code));
  changed = true;
}

// Frees a parsed symbol owned here and clears se if it pointed to it. A symbol not found in parsed
// is left alone.
void TcustomSymbols::dropParsed(const TsymbolElements* sy) {
  if (se == sy) se = nullptr;
  for (size_t i = 0; i < parsed.size(); ++i)
    if (parsed[i].get() == sy) {
      parsed.erase(parsed.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

void TcustomSymbols::removeLine(int32_t index) {
  // The line's symbol is freed while its pointer can still be read from list.
  dropParsed(static_cast<TsymbolElements*>(list.object(index)));
  list.remove(index);
  names.remove(index);
  changed = true;
}

// A line is parsed on first use and cached. The pointer stays valid until the line is removed or
// the table cleared; a parsed symbol without a name gets the program's word for unnamed.
TsymbolElements* TcustomSymbols::parsedAt(int32_t index) {
  if (auto* sy = static_cast<TsymbolElements*>(list.object(index))) return sy;
  auto sy = std::make_unique<TsymbolElements>();
  sy->setdef(list[index]);
  if (sy->name.empty()) sy->name = os->wd("general", "unnamed");
  list.setObject(index, sy.get());
  parsed.push_back(std::move(sy));
  return parsed.back().get();
}

// Reads "symbols", or else "custom symbols". Lines without "=" are skipped, codes below kFirstCode
// are replaced, and a code already present is skipped, so the first line with that code wins.
void TcustomSymbols::addfromini(const TQYini& ini) {
  const TStringList* sec = ini.getSection("symbols");
  if (!sec) sec = ini.getSection("custom symbols");
  if (!sec) return;
  for (const auto& line : sec->lines()) {
    if (line.find('=') == std::string::npos) continue;
    int32_t code = whole(TStringList::nameOf(line));
    checkCode(code);
    if (!exists(code)) addLine(std::to_string(code) + "=" + TStringList::valueOf(line), code);
  }
}

// addfromini only appends, so clearing first makes this a replacement.
void TcustomSymbols::loadfromini(const TQYini& ini) {
  clear();
  addfromini(ini);
}

void TcustomSymbols::loadFromFile(const std::string& filename) {
  clear();
  if (!TosFiles::FileExists(filename)) return;
  TQYini ini(filename, TQYini::ReadOnly::Yes);
  addfromini(ini);
}

// clear() comes before the read, so a file that fails to load leaves an empty table.
void TcustomSymbols::loadFromTextFile(const std::string& filename) {
  clear();
  if (!TosFiles::FileExists(filename)) return;
  TStringList lines;
  if (!lines.loadFromFile(filename)) {
    readonly = true;  // what could not be read is never written over
    log("TcustomSymbols: cannot read " + filename + "; it will not be written back");
    return;
  }
  bool replaced = false;
  for (int32_t i = 0; i < lines.count(); ++i) {
    const std::string& line = lines[i];
    // Only a first line starting with "[" is taken as a section heading and skipped.
    if (i == 0 && !line.empty() && line[0] == '[') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;  // no code=definition: a stray line
    // A code may be written in quotes; they are stripped before the number is read.
    std::string codeText = TosText::strip(TosText::Trim(line.substr(0, eq)), "\"");
    int32_t code = whole(codeText);
    // A code that is too small already got a fresh one from checkCode. A duplicate gets one here.
    // Either way the file is rewritten afterwards so the new codes persist.
    if (!checkCode(code) || exists(code)) {
      if (exists(code)) code = newCode();
      replaced = true;
    }
    addLine(std::to_string(code) + "=" + TosText::Trim(line.substr(eq + 1)), code);
  }
  if (replaced && !list.saveToFile(filename)) log("TcustomSymbols: cannot write " + filename);
}

void TcustomSymbols::saveToFile(const std::string& filename) {
  TQYini ini(filename);
  savetoIni(ini);
  if (!ini.save()) log("TcustomSymbols: cannot write " + filename);
}

// The old section is cleared first, so an empty table removes the section. Codes below kFirstCode
// are replaced in list, names and any parsed symbol, so the table and the file agree.
void TcustomSymbols::savetoIni(TQYini& ini) {
  if (ini.sectionExists("symbols")) ini.ClearSection("symbols");
  if (count() == 0) return;
  TStringList lines;
  for (int32_t i = 0; i < count(); ++i) {
    int32_t code = whole(names[i]);
    if (!checkCode(code)) {
      // The table takes the new code too, so that it and the file agree.
      list[i] = std::to_string(code) + "=" + TStringList::valueOf(list[i]);
      names[i] = std::to_string(code);
      if (auto* sy = static_cast<TsymbolElements*>(list.object(i))) sy->code = code;
      changed = true;
    }
    lines.add(list[i]);
  }
  ini.WriteSection("symbols", lines);
}

// The name is read as a code: "abc" reads as 0 and gets a fresh code. Returns false only when the
// code is already present.
bool TcustomSymbols::add(const std::string& name, const std::string& definition) {
  int32_t code = whole(name);
  checkCode(code);
  if (exists(code)) return false;
  addLine(std::to_string(code) + "=" + definition, code);
  return true;
}

// Reseeds, then returns the new line's index; insert returns the code instead.
int32_t TcustomSymbols::add(const std::string& definition) {
  reseed();
  int32_t code = newCode();
  addLine(std::to_string(code) + "=" + definition, code);
  return count() - 1;
}

int32_t TcustomSymbols::insert(int32_t index, const std::string& definition) {
  int32_t code = newCode();
  addLine(std::to_string(code) + "=" + definition, code, index);
  return code;
}

// The copy keeps the source's code exactly as it is, without checkCode or a test for a duplicate.
// The new line is written from the copy's definition.
void TcustomSymbols::add(const TsymbolElements& sy) {
  auto c = std::make_unique<TsymbolElements>();
  c->assign(sy);
  c->code = sy.code;
  addLine(c->getdef(), c->code);
  list.setObject(count() - 1, c.get());
  parsed.push_back(std::move(c));
}

// Each symbol of the other table is parsed there through getItem, which also moves that table's
// se.
void TcustomSymbols::append(TcustomSymbols& symbols) {
  for (int32_t i = 0; i < symbols.count(); ++i)
    if (TsymbolElements* sy = symbols.getItem(i)) add(*sy);
}

TsymbolElements* TcustomSymbols::find(int32_t uid) {
  int32_t i = indexOfCode(uid);
  return i < 0 ? nullptr : parsedAt(i);
}

// A missing code gets an empty symbol whose line is "uid=", with no name.
TsymbolElements* TcustomSymbols::FindOrAdd(int32_t uid) {
  if (TsymbolElements* sy = find(uid)) return sy;
  auto sy = std::make_unique<TsymbolElements>();
  sy->code = uid;
  addLine(sy->getdef(), uid);
  list.setObject(count() - 1, sy.get());
  parsed.push_back(std::move(sy));
  return parsed.back().get();
}

// Returns the index in this table, or -1 when the source lacks the code. The line is rewritten
// from the copied symbol, whose code is set to uid.
int32_t TcustomSymbols::copy(TcustomSymbols& source, int32_t uid) {
  TsymbolElements* from = source.find(uid);
  if (!from) return -1;
  TsymbolElements* to = FindOrAdd(uid);
  to->assign(*from);
  to->code = uid;
  int32_t i = indexOfCode(uid);
  list[i] = to->getdef();
  changed = true;
  return i;
}

// se records the last symbol handed out this way.
TsymbolElements* TcustomSymbols::getItem(int32_t index) {
  if (index < 0 || index >= count()) return nullptr;
  se = parsedAt(index);
  return se;
}

// Compares list objects, so an unparsed line never matches.
int32_t TcustomSymbols::indexOf(const TsymbolElements* sy) const {
  for (int32_t i = 0; i < count(); ++i)
    if (list.object(i) == sy) return i;
  return -1;
}

// Only a parsed line can differ from its symbol; any other line is already current.
void TcustomSymbols::update(int32_t uid) {
  int32_t i = indexOfCode(uid);
  if (i < 0) return;
  if (auto* sy = static_cast<TsymbolElements*>(list.object(i))) {
    list[i] = sy->getdef();
    changed = true;
  }
}

void TcustomSymbols::update(const TsymbolElements* sy) {
  int32_t i = indexOf(sy);
  if (i < 0 || !sy) return;
  list[i] = const_cast<TsymbolElements*>(sy)->getdef();
  changed = true;
}

// Every line is parsed and rewritten. This brings numbers to two decimals and drops elements with
// too few points or of unknown kind.
void TcustomSymbols::update() {
  for (int32_t i = 0; i < count(); ++i) {
    TsymbolElements* sy = parsedAt(i);
    log("get def");
    std::string def = sy->getdef();
    log(def);
    list[i] = def;
    log("got");
  }
  changed = true;
  log("update end");
}

TsymbolElements* TcustomSymbols::New() {
  auto sy = std::make_unique<TsymbolElements>();
  sy->code = newCode();
  addLine(sy->getdef(), sy->code);
  list.setObject(count() - 1, sy.get());
  parsed.push_back(std::move(sy));
  return parsed.back().get();
}

void TcustomSymbols::Delete(int32_t index) {
  if (index >= 0 && index < count()) removeLine(index);
}

// Line text, parsed symbol and code move together, so list and names stay parallel.
void TcustomSymbols::swap(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= count() || b >= count()) return;
  std::string la = list[a];
  void* oa = list.object(a);
  list[a] = list[b];
  list.setObject(a, list.object(b));
  list[b] = la;
  list.setObject(b, oa);
  std::swap(names[a], names[b]);
  changed = true;
}

// ================================================================ the program's table

TcustomSymbols* customSymbols = nullptr;
// TwriteDra gives this projection to a drawing that has none.
std::string defaultProjectionDef;

namespace {
// Owns the table only when createCustomSymbols made it.
std::unique_ptr<TcustomSymbols> ownSymbols;
}

// Creates the default table on first call. A table set in customSymbols elsewhere is returned
// without taking ownership.
TcustomSymbols& createCustomSymbols() {
  if (!customSymbols) {
    ownSymbols = std::make_unique<TcustomSymbols>();
    customSymbols = ownSymbols.get();
  }
  return *customSymbols;
}

// The pointer is cleared before the table goes. The table's destructor may then write its file.
void freeCustomSymbols() {
  customSymbols = nullptr;
  ownSymbols.reset();
}
