// Number, boolean and colour text: see os_numbertext.h.
// Real numbers are written with std::to_chars (exact value, the last decimal rounded half to even)
// and read with std::from_chars after our own syntax check, so the process locale never matters.
#include "core/os_numbertext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "core/os_text.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace {
// This also sizes fixedText's buffer: 320 characters hold the sign, the 309 integer digits of the
// largest double and the point.
constexpr int kMaxDecimals = 350;           // beyond this no double has further digits to show
// StrToInt(s, i) tests i against this value, so a text that reads as -99999999 also answers false.
constexpr int32_t kIntFailure = -99999999;  // what the integer reader answers for a non-number
// StrToCardinal(s, c) uses this as its failure mark. A text reading as this value is negative and
// would be refused anyway.
constexpr int64_t kCardinalFailure = -9999999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// NaN and the infinities get fixed words. Decimals are clamped, so a negative count means none;
// 2.5 at 0 places gives "2" and 3.5 gives "4".
std::string fixedText(double d, int n) {
  if (std::isnan(d)) return "NAN";
  if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
  n = std::clamp(n, 0, kMaxDecimals);
  char buf[320 + kMaxDecimals];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, n);
  std::string out(buf, r.ptr);
  // A negative value that rounds to zero is written without its sign.
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

// The run-time library's real syntax over the whole text: blanks, a sign, digits with an optional
// "." and fraction (at least one digit), an optional exponent. Overflow is not a number.
bool parseReal(std::string_view t, double& d) {
  // Only spaces may lead (not tabs), and nothing may trail, not even a blank: " 1.5" reads but
  // "1.5 " does not.
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  // The sign is taken here and applied at the end because std::from_chars accepts "-" but not "+".
  // From start onward it sees only the unsigned body.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const size_t start = i;
  size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  // Digits may sit on either side of the point, so ".5" and "5." read. ".", "e5", "inf" and "nan"
  // do not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  // "1e" and "1e+" already failed above. Anything still left over here fails.
  if (i != t.size()) return false;
  double v = 0;
  auto r = std::from_chars(t.data() + start, t.data() + t.size(), v, std::chars_format::general);
  // std::from_chars reports both overflow and underflow this way, so the decimal magnitude decides
  // which one it was.
  if (r.ec == std::errc::result_out_of_range) {
    // Tiny values read as zero; huge ones are not numbers.
    std::string_view body = t.substr(start);
    auto e = body.find_first_of("eE");
    long exp10 = 0;
    if (e != std::string_view::npos) {
      // Saturated far beyond any double's range, so no exponent text can overflow the sum below.
      constexpr long kExpCap = 100000;
      std::string_view es = body.substr(e + 1);
      const bool expNegative = !es.empty() && es[0] == '-';
      if (!es.empty() && (es[0] == '+' || es[0] == '-')) es.remove_prefix(1);
      // Each digit is added under the cap, so "1e999999999" stops at 100000.
      for (char c : es) exp10 = std::min(kExpCap, exp10 * 10 + (c - '0'));
      if (expNegative) exp10 = -exp10;
      body = body.substr(0, e);
    }
    // The value is 0.ddd x 10^(magnitude + exp10); leading zeros do not count.
    const auto dot = body.find('.');
    // For "123.4", the first nonzero digit is at 0 and the integer part ends at 3, giving 3
    // (0.1234 x 10^3). For "0.00012", it is at 5 after the point at 1, giving -(5-1-1) = -3 (0.12
    // x 10^-3).
    const auto firstNonZero = body.find_first_of("123456789");
    const size_t intEnd = dot == std::string_view::npos ? body.size() : dot;
    long magnitude = 0;
    if (firstNonZero != std::string_view::npos)
      magnitude = firstNonZero < intEnd ? static_cast<long>(intEnd - firstNonZero)
                                        : -static_cast<long>(firstNonZero - dot - 1);
    // "1e400" has 1 + 400 > 0 and is refused. "1e-400" has 1 - 400 and reads as 0, with the sign
    // applied below.
    if (magnitude + exp10 > 0) return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return false;
  }
  d = negative ? -v : v;
  return true;
}

// The display form in file form: the locale's decimal separator becomes ".", its thousands
// separator is dropped where it groups the integer digits and makes the text fail elsewhere.
bool displayToFileForm(std::string_view s, const std::string& dec, const std::string& thou, std::string& out) {
  // With "," as decimal and "." as thousands, "1.234.567,5" becomes "1234567.5" with marks at 1
  // and 4.
  std::vector<size_t> groupMarks;  // positions in out where a thousands separator stood
  out.clear();
  for (size_t i = 0; i < s.size();) {
    // The decimal separator is tried first. When both separators are the same text, each one
    // becomes "." and no grouping is ever checked.
    if (!dec.empty() && s.substr(i, dec.size()) == dec) {
      out += '.';
      i += dec.size();
    } else if (!thou.empty() && s.substr(i, thou.size()) == thou) {
      groupMarks.push_back(out.size());
      i += thou.size();
    } else {
      out += s[i++];
    }
  }
  // Without thousands separators, the text is left for parseReal to judge.
  if (groupMarks.empty()) return true;
  size_t intStart = 0;
  while (intStart < out.size() && out[intStart] == ' ') ++intStart;
  if (intStart < out.size() && (out[intStart] == '+' || out[intStart] == '-')) ++intStart;
  size_t intEnd = intStart;
  while (intEnd < out.size() && isDigit(out[intEnd])) ++intEnd;
  // Groups: the first of 1 to 3 digits, middle ones of 2 or 3 (as some locales group), the last of 3.
  size_t prev = intStart;
  for (size_t k = 0; k < groupMarks.size(); ++k) {
    size_t p = groupMarks[k];
    // A mark before the first integer digit, or at or after the end of the integer digits (in the
    // fraction, say), fails.
    if (p <= intStart || p >= intEnd) return false;
    size_t len = p - prev;
    // In "1234567.5" with marks at 1 and 4, the groups are 1 and then 3. "12,34,567" with "," as
    // thousands gives 2, then 2, then a last 3.
    if (k == 0 ? (len < 1 || len > 3) : (len < 2 || len > 3)) return false;
    prev = p;
  }
  // The last group must have 3 digits. "12.34" with "." as thousands fails, since 34 has only 2.
  return intEnd - prev == 3;
}

// Reads a whole number in decimal or hex: "$1F", "0x1F" and "x1F" all give 31. The value is held
// to 32 bits unless wide. Blanks may only lead, and a sign must come before any hex mark.
bool parseInteger(std::string_view s, bool wide, int64_t& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    base = 16, ++i;
  }
  // A bare mark such as "$" or "0x", or blank text, has no digits and fails.
  if (i >= s.size()) return false;
  uint64_t v = 0;
  auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
  // std::from_chars on an unsigned type takes no sign, so "--5" fails. Text beyond 64 bits reports
  // out of range and also fails.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  if (base == 16) {
    // Hex digits fill the whole width: $FFFFFFFF is -1.
    if (!wide && v > std::numeric_limits<uint32_t>::max()) return false;
    int64_t sv = wide ? static_cast<int64_t>(v) : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)));
    // Negation is done in unsigned arithmetic, so no signed overflow can occur: "-$1" gives -1.
    out = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(sv)) : sv;
    return true;
  }
  const uint64_t limit = wide ? static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                              : static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  // A negative may reach one further: "-2147483648" reads, but "2147483648" does not.
  if (v > limit + (negative ? 1 : 0)) return false;
  out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

std::string lowerTrimmed(const std::string& s) { return platform::lowerCase(TosText::Trim(s)); }

// Finds the first line whose part before (or after) the first "=" matches. The line's part is
// trimmed and lower-cased, but the wanted text is only lower-cased. A line with no "=" has an
// empty part, so empty text finds it. A null list answers -1.
int indexOfPart(const TStringList* list, const std::string& text, bool names) {
  if (!list) return -1;
  const std::string want = platform::lowerCase(text);
  for (int i = 0; i < list->count(); ++i) {
    const std::string& line = (*list)[i];
    auto eq = line.find('=');
    std::string part = names ? (eq == std::string::npos ? std::string() : line.substr(0, eq))
                             : (eq == std::string::npos ? std::string() : line.substr(eq + 1));
    if (lowerTrimmed(part) == want) return i;
  }
  return -1;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Reals as text

std::string TosNumberText::DoubleToStr(double d, int decplaces, const std::string& separator) const {
  std::string t = fixedText(d, decplaces);
  // to_chars writes no point at 0 places. With ",", 1234.5 at 2 places gives "1234,50"; no
  // thousands separators are ever written.
  if (decplaces > 0) {
    auto dot = t.find('.');
    if (dot != std::string::npos) t.replace(dot, 1, separator);
  }
  return t;
}

std::string TosNumberText::DoubleToStr(double d, int decplaces) const {
  // With UKformatDecimals set, the display separator is never used.
  if (UKformatDecimals) return DoubleToStrUK(d, decplaces);
  return DoubleToStr(d, decplaces, decimalseparator);
}

std::string TosNumberText::DoubleToStrUK(double d, int decplaces) const { return DoubleToStr(d, decplaces, "."); }

int TosNumberText::getdecplaces(double d, int max) const {
  // Whole numbers, and a max of 0 or less, need no decimals.
  if (max <= 0 || platform::Frac(d) == 0.0) return 0;
  int n = std::min(max, kMaxDecimals);
  // Written at max places, then trailing zeros are counted off. 2.5 with max 4 is "2.5000", giving
  // 1; 1.00001 with max 2 is "1.00", giving 0.
  std::string t = DoubleToStr(d, n);
  // The loop stops at the separator, since it is not a zero.
  for (size_t i = t.size(); i > 0 && n > 0 && t[i - 1] == '0'; --i) --n;
  return n;
}

std::string TosNumberText::DoubleToString(double d, int maxdecplaces, const std::string& separator) const {
  return DoubleToStr(d, getdecplaces(d, maxdecplaces), separator);
}

std::string TosNumberText::DoubleToString(double d, int maxdecplaces) const {
  return DoubleToStr(d, getdecplaces(d, maxdecplaces));
}

std::string TosNumberText::DoubleToStringUK(double d, int maxdecplaces) const {
  return DoubleToStrUK(d, getdecplaces(d, maxdecplaces));
}

// ---------------------------------------------------------------------------------------------
// Text as reals

bool TosNumberText::StrToDouble(std::string_view s, double& d) const {
  if (UKformatDecimals) return StrToDoubleUK(s, d);
  // Empty text fails without touching d. Other failures set d to 0.
  if (s.empty()) return false;
  std::string work;
  // With "," as decimal and "." as thousands, "1.234,5" reads as 1234.5.
  if (displayToFileForm(s, decimalseparator, thousandseparator, work) && parseReal(work, d)) return true;
  d = 0;
  return false;
}

double TosNumberText::StrToDouble(std::string_view s) const {
  double d = 0;
  return StrToDouble(s, d) ? d : 0.0;
}

bool TosNumberText::StrToDoubleUK(std::string_view s, double& d) const {
  if (s.empty()) return false;
  // Any comma fails, so "1,234.5" is refused: this form has no thousands separators.
  if (s.find(',') == std::string_view::npos && parseReal(s, d)) return true;
  d = 0;
  return false;
}

double TosNumberText::StrToDoubleUK(std::string_view s) const {
  double d = 0;
  return StrToDoubleUK(s, d) ? d : 0.0;
}

bool TosNumberText::IsNumeric(std::string_view s) const {
  double d = 0;
  return StrToDouble(s, d);
}

// ---------------------------------------------------------------------------------------------
// Whole numbers

int32_t TosNumberText::StrToInt(std::string_view s) {
  // A non-number gives 0, the same answer as "0".
  int64_t v = 0;
  return parseInteger(s, false, v) ? static_cast<int32_t>(v) : 0;
}

bool TosNumberText::StrToInt(std::string_view s, int32_t& i) {
  int64_t v = 0;
  i = parseInteger(s, false, v) ? static_cast<int32_t>(v) : kIntFailure;
  return i != kIntFailure;
}

std::string TosNumberText::CardinalToStr(uint32_t c) { return std::to_string(c); }

// Read at 64 bits and cut to 32: "-1" gives 4294967295 and "4294967296" gives 0. A non-number
// throws EConvertError.
uint32_t TosNumberText::StrToCardinal(std::string_view s) {
  int64_t v = 0;
  if (!parseInteger(s, true, v)) throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
  return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

bool TosNumberText::StrToCardinal(std::string_view s, uint32_t& c) {
  int64_t v = 0;
  if (!parseInteger(s, true, v)) v = kCardinalFailure;
  // Negatives are refused here, unlike in the throwing form. Values beyond 32 bits are still cut.
  if (v == kCardinalFailure || v < 0) return false;
  c = static_cast<uint32_t>(static_cast<uint64_t>(v));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Colours and booleans

int32_t TosNumberText::strToRGB(std::string s) {
  // Fields in red, green, blue order go to the low, middle and high byte, so "255,128,0" gives
  // 0x0080FF. Each field is masked to 8 bits, so 256 gives 0. An empty field or a non-number gives
  // 0.
  int32_t rgb = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    std::string field = TosText::GetnextEx(s, ',');
    int32_t v = field.empty() ? 0 : StrToInt(field);
    rgb |= (v & 0xFF) << shift;
  }
  return rgb;
}

bool TosNumberText::StrAsBool(std::string_view value) {
  std::string v = platform::lowerCase(value);
  // Compared lower-cased but untrimmed, so " yes" is false.
  return v == "yes" || v == "true" || v == "1" || v == "y" || v == "t";
}

std::string TosNumberText::fuzzyBoolAsStr(uint8_t value) {
  switch (value) {
    case fuzFalse: return "no";
    case fuzTrue: return "yes";
    case fuzNone: return "unknown";
    case fuzMaybe: return "maybe";
    default: return "";
  }
}

uint8_t TosNumberText::StrAsFuzzyBool(std::string_view value) {
  std::string v = platform::lowerCase(value);
  // Anything that is neither true, false nor "maybe", the empty text included, is fuzNone.
  if (StrAsBool(v)) return fuzTrue;
  if (v == "no" || v == "false" || v == "0" || v == "n" || v == "f") return fuzFalse;
  if (v == "maybe") return fuzMaybe;
  return fuzNone;
}

bool TosNumberText::isEqual(double a, double b, double snap) {
  // A NaN on either side counts as equal. Otherwise the gap must be strictly under snap, so a snap
  // of 0 matches only NaN.
  if (std::isnan(a) || std::isnan(b)) return true;
  return std::fabs(a - b) < snap;
}

// ---------------------------------------------------------------------------------------------
// name=value access

int TosNumberText::IndexOfKey(const TStringList* list, const std::string& key) { return indexOfPart(list, key, true); }

int TosNumberText::IndexOfValue(const TStringList* list, const std::string& value) {
  return indexOfPart(list, value, false);
}

// Only the first matching line is removed. A null list finds nothing and is left alone.
void TosNumberText::clearKey(TStringList* list, const std::string& key) {
  int i = IndexOfKey(list, key);
  if (i >= 0) list->remove(i);
}

std::string TosNumberText::ReadS(const TStringList* list, const std::string& key, const std::string& def) {
  // The stored value is trimmed; def comes back as given.
  int i = IndexOfKey(list, key);
  return i < 0 ? def : TosText::Trim(TStringList::valueOf((*list)[i]));
}

std::string TosNumberText::ReadS(const std::string& text, const std::string& key, const std::string& def) {
  TStringList l;
  l.setText(text);
  return ReadS(&l, key, def);
}

// A missing key still goes through text, so def is written and read back in the display form. A
// stored value that does not parse gives 0, not def.
double TosNumberText::ReadD(const TStringList* list, const std::string& key, double def) const {
  return StrToDouble(ReadS(list, key, DoubleToStr(def)));
}

double TosNumberText::ReadDUK(const TStringList* list, const std::string& key, double def) const {
  return StrToDoubleUK(ReadS(list, key, DoubleToStrUK(def)));
}

// An unparsable stored value gives 0, not def.
int32_t TosNumberText::ReadI(const TStringList* list, const std::string& key, int32_t def) {
  return StrToInt(ReadS(list, key, std::to_string(def)));
}

// An unparsable stored value throws EConvertError.
uint32_t TosNumberText::ReadC(const TStringList* list, const std::string& key, uint32_t def) {
  return StrToCardinal(ReadS(list, key, CardinalToStr(def)));
}

// An empty field takes the matching byte of def: with def 0x112233, "10" gives 0x11220A.
int32_t TosNumberText::readRGB(const TStringList* list, const std::string& key, int32_t def) {
  std::string s = ReadS(list, key, "");
  int32_t rgb = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    std::string field = TosText::GetnextEx(s, ',');
    int32_t v = field.empty() ? (def >> shift) : StrToInt(field);
    rgb |= (v & 0xFF) << shift;
  }
  return rgb;
}

// A null list is ignored. The first matching line is replaced by key=value, with the key as
// passed; otherwise the pair is added at the end.
void TosNumberText::WriteS(TStringList* list, const std::string& key, const std::string& value) {
  if (!list) return;
  int i = IndexOfKey(list, key);
  if (i < 0) {
    list->add(key + "=" + value);
  } else {
    (*list)[i] = key + "=" + value;
    if (list->onChange) list->onChange();  // one notification, as for an add
  }
}

// Makes a round trip through a TStringList, so the text comes back in that list's own form.
void TosNumberText::WriteS(std::string& text, const std::string& key, const std::string& value) {
  TStringList l;
  l.setText(text);
  WriteS(&l, key, value);
  text = l.text();
}

void TosNumberText::WriteI(TStringList* list, const std::string& key, int32_t value) {
  WriteS(list, key, std::to_string(value));
}

void TosNumberText::WriteDUK(TStringList* list, const std::string& key, double value) const {
  WriteS(list, key, DoubleToStrUK(value));
}

// ---------------------------------------------------------------------------------------------
// Sorting and shortening

void TosNumberText::numberSort(TStringList* list, bool alphaSort) const {
  // Numeric lines come first, ascending, then the rest in their original order or
  // case-insensitively stable-sorted. Numbers are rewritten: if any has a fraction, all go out
  // through DoubleToString at up to 12 places; otherwise they go out as rounded whole numbers, so
  // "007" becomes "7".
  if (!list || list->count() < 2) return;
  std::vector<double> numbers;
  std::vector<std::string> others;
  bool fractional = false;
  for (const auto& line : list->lines()) {
    double d = 0;
    if (StrToDouble(line, d)) {
      // After the numbers already collected that are equal or smaller.
      numbers.insert(std::upper_bound(numbers.begin(), numbers.end(), d), d);
      if (platform::Frac(d) != 0.0) fractional = true;
    } else {
      others.push_back(line);
    }
  }
  if (alphaSort)
    std::stable_sort(others.begin(), others.end(),
                     [](const std::string& a, const std::string& b) { return platform::compareNoCase(a, b) < 0; });
  // Notification is held back during clear and the adds, then given once.
  auto onChange = std::move(list->onChange);
  list->onChange = nullptr;
  list->clear();
  for (double d : numbers) list->add(fractional ? DoubleToString(d, 12) : std::to_string(platform::Round(d)));
  for (const auto& o : others) list->add(o);
  list->onChange = std::move(onChange);
  if (list->onChange) list->onChange();
}

std::string TosNumberText::shortenedText(const std::function<bool(const std::string&)>& fits,
                                         const std::string& text) {
  // Text that fits comes back unchanged.
  if (fits(text)) return text;
  std::string shown = text;
  while (!shown.empty()) {
    // Whole characters off the end, then any blank left before the ellipsis.
    while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) shown.pop_back();
    if (!shown.empty()) shown.pop_back();
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    // "Hello world" tries "Hello worl…" and so on down to "Hello…", with the blank before the
    // ellipsis dropped. If nothing fits, the result is the empty text.
    if (!shown.empty() && fits(shown + "\u2026")) return shown + "\u2026";
  }
  return {};
}

std::string TosNumberText::shortenedFilename(const std::function<int(const std::string&)>& textWidth, int maxwidth,
                                             const std::string& filename) {
  // Only "/" separates folders, and a drive is any text whose second character is ":".
  if (filename.empty()) return "";
  std::string drive;
  if (filename.size() >= 2 && filename[1] == ':') drive = filename.substr(0, 2);
  auto slash = filename.rfind('/');
  std::string name = slash == std::string::npos ? filename.substr(drive.size()) : filename.substr(slash + 1);
  std::string dir = slash == std::string::npos ? std::string() : filename.substr(drive.size(), slash + 1 - drive.size());
  std::string result = filename;
  // Only the folder part is cut, never the name, so the result may still be wider than maxwidth.
  while ((!dir.empty() || !drive.empty()) && textWidth(result) > maxwidth) {
    // C:/data/maps/a.tif steps to C:/.../maps/a.tif, then C:/.../a.tif, .../a.tif and a.tif,
    // stopping at the first that fits.
    if (dir == "/.../") {
      drive.clear();
      dir = ".../";
    } else if (dir.empty()) {
      drive.clear();
    } else if (dir == "/") {
      dir.clear();
    } else {
      // The first folder gives way to "...": /a/b/ becomes /.../b/, then /.../, then .../
      bool root = dir[0] == '/';
      std::string rest = root ? dir.substr(1) : dir;
      if (rest.compare(0, 4, ".../") == 0) rest.erase(0, 4);
      auto p = rest.find('/');
      rest = p == std::string::npos ? std::string() : ".../" + rest.substr(p + 1);
      dir = root ? "/" + rest : rest;
    }
    result = drive + dir + name;
  }
  return result;
}
