// Tdbf and TdbfMake. The file: a 32-byte header (version 3, date of change, record count,
// header size, record size), 32-byte field descriptors ended by 0x0D, then fixed-size records
// each led by a deletion flag (blank: live). All numbers little-endian.
// Invariants of an open table: (1) headersize >= 33 and every field lies inside recordsize;
// (2) ffileRows = (file size − headersize) div recordsize (opened for reading only: bytes past
// the count that begin no record left out), and actualrows = ffileRows + the added rows not
// written yet; (3) the header's count = ffileRows; (4) while an edit or added row is pending, the
// table's lock is held.
// An edit of records already in the file goes through a journal beside it (r_dbase_journal.cpp).
#include "storage/r_dbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "core/os_datatypes.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "storage/r_dbase_journal.h"
#include "storage/storage_text.h"

namespace {
constexpr int kDescriptor = 32;
constexpr int kMaxFields = (65535 - 33) / kDescriptor;  // what a 16-bit header size holds
constexpr const char* kOEM = "ibm-850";
constexpr const char* kANSI = "windows-1252";
constexpr int kDriverByte = 29;

// Language driver bytes and their code pages, as dBase and the GIS programs number them. The first
// byte of a code page is the one written for it: 0x03 for Windows-1252, which every reader takes
// for it (some take 0x57 for ISO-8859-1, which lacks the euro and the typographic quotes).
struct Tdriver {
  uint8_t id;
  const char* codepage;
};
constexpr Tdriver kDrivers[] = {
    {0x02, "ibm-850"},      {0x01, "ibm-437"},      {0x03, "windows-1252"}, {0x57, "windows-1252"},
    {0x58, "windows-1252"}, {0x59, "windows-1252"}, {0x04, "macintosh"},    {0x08, "ibm-865"},
    {0x09, "ibm-437"},      {0x0A, "ibm-850"},      {0x0B, "ibm-437"},      {0x0D, "ibm-437"},
    {0x0E, "ibm-850"},      {0x0F, "ibm-437"},      {0x10, "ibm-850"},      {0x11, "ibm-437"},
    {0x12, "ibm-850"},      {0x13, "windows-932"},  {0x14, "ibm-850"},      {0x15, "ibm-437"},
    {0x16, "ibm-850"},      {0x17, "ibm-865"},      {0x18, "ibm-437"},      {0x19, "ibm-437"},
    {0x1A, "ibm-850"},      {0x1B, "ibm-437"},      {0x1C, "ibm-863"},      {0x1D, "ibm-850"},
    {0x1F, "ibm-852"},      {0x22, "ibm-852"},      {0x23, "ibm-852"},      {0x24, "ibm-860"},
    {0x25, "ibm-850"},      {0x26, "ibm-866"},      {0x37, "ibm-850"},      {0x40, "ibm-852"},
    {0x4D, "windows-936"},  {0x4E, "windows-949"},  {0x4F, "windows-950"},  {0x50, "windows-874"},
    {0x64, "ibm-852"},      {0x65, "ibm-866"},      {0x66, "ibm-865"},      {0x67, "ibm-861"},
    {0x6A, "ibm-737"},      {0x6B, "ibm-857"},      {0x6C, "ibm-863"},      {0x78, "windows-950"},
    {0x79, "windows-949"},  {0x7A, "windows-936"},  {0x7B, "windows-932"},  {0x7C, "windows-874"},
    {0x7D, "windows-1255"}, {0x7E, "windows-1256"}, {0x86, "ibm-737"},      {0x87, "ibm-852"},
    {0x88, "ibm-857"},      {0x96, "x-mac-cyrillic"}, {0x97, "x-mac-centraleurroman"}, {0x98, "x-mac-greek"},
    {0xC8, "windows-1250"}, {0xC9, "windows-1251"}, {0xCA, "windows-1254"}, {0xCB, "windows-1253"},
    {0xCC, "windows-1257"},
};

uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t get32be(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
uint32_t get32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// Blanks, NULs and control characters off both ends.
std::string trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
std::string asciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// A field name as the writer stores it: first 11 code points, blanks to "_", upper case.
std::string fieldName(const std::string& name, bool allowLowerCase) {
  std::string n = name.substr(0, platform::codePointOffset(name, 11));
  std::replace(n.begin(), n.end(), ' ', '_');
  return allowLowerCase ? n : asciiUpper(n);
}

int dataTypeOf(char letter, int decplaces) {
  switch (letter) {
    case 'D': return ftDate;
    case 'L': return ftBoolean;
    case 'N': return decplaces > 0 ? ftDouble : ftInteger;
    default: return ftString;
  }
}

platform::TDateTime today() {
  platform::DateParts d = platform::decodeDateTime(platform::nowLocal());
  platform::TDateTime t = 0;
  platform::tryEncodeDate(d.year, d.month, d.day, t);
  return t;
}

std::string csvCell(const std::string& v) {
  std::string out;
  storage_text::appendCsvField(out, v);
  return out;
}

bool readLines(const std::string& file, std::vector<std::string>& lines) {
  std::string bytes;
  if (!platform::readWholeFile(file, bytes)) return false;
  std::string text = platform::decodeText(bytes);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::vector<std::string> splitCommas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(',', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// The first bytes of `bytes` that fit `width` without cutting a character in two: in a
// double-byte code page a lead byte goes with its trail byte, in UTF-8 a sequence stays whole.
std::string cutToWidth(std::string bytes, size_t width, std::string_view codepage) {
  if (bytes.size() <= width) return bytes;
  auto u = [&](size_t i) { return uint8_t(bytes[i]); };
  size_t end = width;
  if (platform::sameNoCase(codepage, "UTF-8")) {
    while (end > 0 && (u(end) & 0xC0) == 0x80) --end;
  } else if (const bool sjis = platform::sameNoCase(codepage, "windows-932");
             sjis || platform::sameNoCase(codepage, "windows-936") || platform::sameNoCase(codepage, "windows-949") ||
             platform::sameNoCase(codepage, "windows-950")) {
    end = 0;
    for (;;) {
      const uint8_t b = u(end);
      const bool lead = sjis ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) : b >= 0x81 && b <= 0xFE;
      const size_t next = end + (lead ? 2 : 1);
      if (next > width) break;
      end = next;
    }
  }
  bytes.resize(end);
  return bytes;
}

// A number as a numeric field holds it, as another program may have stored it: an optional sign,
// digits, at most one decimal point (a full stop, or a comma, which such programs write for it).
// Empty for any other text.
std::string numberText(std::string_view text) {
  std::string t = trimmed(text);
  size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') {
      digit = true;
    } else if ((t[i] == '.' || t[i] == ',') && !point) {
      point = true;
      t[i] = '.';
    } else {
      return {};
    }
  }
  return digit ? t : std::string();
}

// The decimal and grouping marks of the user's locale, looked up once and only when a text needs
// them.
class TnumberMarks {
 public:
  const std::string& decimal() { return load().fdecimal; }
  const std::string& group() { return load().fgroup; }

 private:
  TnumberMarks& load() {
    if (!floaded) {
      fdecimal = platform::localeDecimalSeparator();
      fgroup = platform::localeThousandSeparator();
      floaded = true;
    }
    return *this;
  }
  bool floaded = false;
  std::string fdecimal, fgroup;
};

// Blanks a locale groups digits with: a space, a no-break space, a narrow no-break space.
bool isGroupSpace(std::string_view s) { return s == " " || s == "\u00A0" || s == "\u202F"; }
size_t groupSpaceAt(std::string_view s, size_t i) {
  for (std::string_view g : {std::string_view(" "), std::string_view("\u00A0"), std::string_view("\u202F")})
    if (s.substr(i, g.size()) == g) return g.size();
  return 0;
}

// `body` (no sign) as the locale writes numbers: its grouping mark between threes of digits
// (blanks of any kind where it groups with one), its decimal mark once, digits after it. The plain
// decimal it says, or empty.
std::string localeNumber(std::string_view body, TnumberMarks& marks) {
  const std::string& dec = marks.decimal();
  const std::string& grp = marks.group();
  const bool spaces = isGroupSpace(grp);
  std::vector<std::string> groups(1);
  std::string frac;
  bool point = false;
  for (size_t i = 0; i < body.size();) {
    const char c = body[i];
    size_t n = 0;
    if (c >= '0' && c <= '9') {
      (point ? frac : groups.back()) += c;
      ++i;
    } else if (!point && !dec.empty() && body.substr(i, dec.size()) == dec) {
      point = true;
      i += dec.size();
    } else if (!point && (n = spaces ? groupSpaceAt(body, i) : !grp.empty() && body.substr(i, grp.size()) == grp ? grp.size() : 0) > 0) {
      groups.emplace_back();
      i += n;
    } else {
      return {};
    }
  }
  // Grouped, the first group holds one to three digits and every later one three.
  if (groups.size() > 1 && (groups[0].empty() || groups[0].size() > 3 ||
                            std::any_of(groups.begin() + 1, groups.end(), [](const std::string& g) { return g.size() != 3; })))
    return {};
  std::string whole;
  for (const std::string& g : groups) whole += g;
  if (whole.empty() && frac.empty()) return {};
  return point ? whole + "." + frac : whole;
}

// The number a user's text says, as a plain decimal (an optional sign, digits, at most one full
// stop), or empty with `why` saying why not. A full stop is the decimal point. A text with a
// comma or a blank between its digits is read as the user's locale writes numbers; failing that,
// a comma is the decimal mark where it can be nothing else (the only mark, not before a group of
// three). Any other such text is refused: it could be read as another number than the user meant.
std::string userNumber(std::string_view text, TnumberMarks& marks, std::string& why) {
  const std::string t = trimmed(text);
  const size_t from = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const std::string_view body = std::string_view(t).substr(from);
  bool marked = body.find(',') != std::string_view::npos;
  for (size_t i = 0; i < body.size() && !marked; ++i) marked = groupSpaceAt(body, i) > 0;
  if (!marked) {
    std::string n = numberText(t);
    if (n.empty()) why = "\"" + std::string(text) + "\" is no number";
    return n;
  }
  std::string n = localeNumber(body, marks);
  if (n.empty() && std::count(body.begin(), body.end(), ',') == 1 && body.find_first_not_of("0123456789,") == std::string_view::npos &&
      body.find_first_of("0123456789") != std::string_view::npos) {
    n = std::string(body);
    n[n.find(',')] = '.';
  }
  if (n.empty()) {
    why = "\"" + std::string(text) + "\" is no number as numbers are written here (decimal mark \"" + marks.decimal() +
          "\", grouping mark \"" + marks.group() + "\"): write it with a full stop for the decimal point and no grouping";
    return {};
  }
  return t.substr(0, from) + n;
}

// A plain decimal with at most `dec` decimals: zeros past them dropped; empty, `why` set, when a
// digit past them is not a zero, which the field would lose.
std::string withinDecimals(std::string n, int dec, const std::string& field, const std::string& shown, std::string& why) {
  const size_t point = n.find('.');
  if (point == std::string::npos || n.size() - point - 1 <= size_t(dec)) return n;
  if (n.find_first_not_of('0', point + 1 + size_t(dec)) != std::string::npos) {
    why = "\"" + shown + "\" has more decimals than " + field + " holds (" + std::to_string(dec) + "): it would be stored as another number";
    return {};
  }
  n.resize(point + 1 + size_t(dec));
  if (dec == 0) n.pop_back();
  return n;
}

// A number with an exponent, as other programs write them ("1.5E+03"), as a plain decimal text
// ("1500"), its digits moved rather than computed; any other text as it stands. A text whose
// exponent is beyond any number a field holds stays too.
std::string withoutExponent(std::string_view text) {
  const std::string t = trimmed(text);
  const size_t e = t.find_first_of("eE");
  if (e == std::string::npos) return t;
  const std::string mantissa = numberText(t.substr(0, e)), exp = t.substr(e + 1);
  const size_t digitsFrom = !exp.empty() && (exp[0] == '-' || exp[0] == '+') ? 1 : 0;
  if (mantissa.empty() || exp.size() <= digitsFrom || exp.size() - digitsFrom > 3 ||
      exp.find_first_not_of("0123456789", digitsFrom) != std::string::npos)
    return t;
  const int shift = std::atoi(exp.c_str());
  const bool negative = mantissa[0] == '-';
  const size_t from = mantissa[0] == '-' || mantissa[0] == '+' ? 1 : 0, point = mantissa.find('.');
  std::string digits = mantissa.substr(from, point == std::string::npos ? std::string::npos : point - from);
  const long intDigits = long(digits.size()) + shift;
  if (point != std::string::npos) digits += mantissa.substr(point + 1);
  std::string out;
  if (intDigits <= 0) out = "0." + std::string(size_t(-intDigits), '0') + digits;
  else if (size_t(intDigits) >= digits.size()) out = digits + std::string(size_t(intDigits) - digits.size(), '0');
  else out = digits.substr(0, size_t(intDigits)) + "." + digits.substr(size_t(intDigits));
  return (negative ? "-" : "") + out;
}

// A plain decimal text with `dec` decimals, rounded half away from zero by its own digits, so
// that none is lost to a double's precision; empty for a text that is no number.
std::string rescaledNumber(const std::string& text, int dec) {
  const std::string t = numberText(withoutExponent(text));
  if (t.empty()) return {};
  const bool negative = t[0] == '-';
  const size_t from = t[0] == '-' || t[0] == '+' ? 1 : 0, point = t.find('.');
  const std::string whole = t.substr(from, point == std::string::npos ? std::string::npos : point - from);
  const std::string frac = point == std::string::npos ? std::string() : t.substr(point + 1);
  const size_t d = size_t(std::clamp(dec, 0, 255));
  std::string digits = whole + frac.substr(0, std::min(frac.size(), d));
  digits.append(d - std::min(frac.size(), d), '0');
  if (frac.size() > d && frac[d] >= '5') {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) digits.insert(0, "1");
    else ++digits[k - 1];
  }
  std::string intPart = digits.substr(0, digits.size() - d);
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
  if (intPart.empty()) intPart = "0";
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  return (negative && !zero ? "-" : "") + intPart + (d ? "." + digits.substr(digits.size() - d) : "");
}

// The value of a logical field: 1 yes (T, t, Y, y), 0 no (F, f, N, n), -1 unset ("?" or blank),
// -2 for any other byte, which readers refuse.
int logicalValue(std::string_view field) {
  const std::string t = trimmed(field);
  if (t.empty() || t == "?") return -1;
  if (t.size() != 1) return -2;
  if (std::strchr("TtYy", t[0])) return 1;
  if (std::strchr("FfNn", t[0])) return 0;
  return -2;
}

// Year, month and day of a date text in one of the forms a date field takes: eight digits,
// year-month-day (a time may follow after a blank) or year, month name and day between blanks,
// as getString gives them. False for any other text; the date itself is not checked.
bool dateParts(const std::string& text, int& y, int& m, int& d) {
  const std::string t = trimmed(text);
  auto digits = [](const std::string& s, size_t most) {
    return !s.empty() && s.size() <= most && s.find_first_not_of("0123456789") == std::string::npos;
  };
  // The year has four digits in every form, so that a day and a month are never taken for one.
  auto year = [&](const std::string& s) { return s.size() == 4 && digits(s, 4); };
  if (t.size() == 8 && digits(t, 8)) {
    y = std::atoi(t.substr(0, 4).c_str());
    m = std::atoi(t.substr(4, 2).c_str());
    d = std::atoi(t.substr(6, 2).c_str());
    return true;
  }
  const std::string day = t.substr(0, t.find(' '));
  const size_t m1 = day.find('-'), m2 = m1 == std::string::npos ? m1 : day.find('-', m1 + 1);
  if (m2 != std::string::npos) {
    const std::string ys = day.substr(0, m1), ms = day.substr(m1 + 1, m2 - m1 - 1), ds = day.substr(m2 + 1);
    if (!year(ys) || !digits(ms, 2) || !digits(ds, 2)) return false;
    y = std::atoi(ys.c_str());
    m = std::atoi(ms.c_str());
    d = std::atoi(ds.c_str());
    return true;
  }
  const size_t a = t.find(' '), b = a == std::string::npos ? a : t.find(' ', a + 1);
  if (b == std::string::npos || t.find(' ', b + 1) != std::string::npos) return false;
  const std::string ys = t.substr(0, a), ds = t.substr(b + 1);
  const int month = TdateMan::MonthIndex(t.substr(a + 1, b - a - 1));
  if (!year(ys) || !digits(ds, 2) || month < 0) return false;
  y = std::atoi(ys.c_str());
  m = month + 1;
  d = std::atoi(ds.c_str());
  return true;
}

// A date a field holds as eight digits: years 1 to 9999, a day its month has.
bool realDate(int y, int m, int d) {
  platform::TDateTime t = 0;
  return platform::tryEncodeDate(y, m, d, t);
}

// Whether Windows-1252 bytes hold the euro or a typographic mark (0x80 to 0x9F), which GDAL loses
// in a table of language driver 0x57: it reads that byte as ISO-8859-1.
bool hasMarks(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 0x80 && uint8_t(c) <= 0x9F; });
}

// `utf8` in the code page, or false with `why` naming the first character the code page cannot
// hold: a "?" in its place would be written over the user's text.
bool encodeWhole(const std::string& utf8, const char* codepage, std::string& out, std::string& why) {
  out = platform::toCodePage(utf8, codepage);
  if (platform::fromCodePage(out, codepage) == utf8) return true;
  for (char32_t c : platform::toUtf32(utf8)) {
    const std::string one = platform::fromCodePoint(c);
    if (platform::fromCodePage(platform::toCodePage(one, codepage), codepage) == one) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
    why = "the character " + one + " (" + code + ") cannot be written in the table's code page " + codepage;
    return false;
  }
  why = "the text cannot be written in the table's code page " + std::string(codepage) + " as it stands";
  return false;
}

bool plainAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// A field name's bytes in the header: in the code page the header names, as readers decode
// them, cut to 11 bytes at a character's end.
std::string nameBytes(const std::string& name, const char* codepage) {
  std::string n = cutToWidth(platform::toCodePage(name, codepage), 11, codepage);
  while (!n.empty() && (n.back() == ' ' || n.back() == '\0')) n.pop_back();
  return n;
}

// A field name as the header stores it, for comparing names as readers do: without regard to
// case, cut to 11 bytes.
std::string storedName(const std::string& name, const char* codepage) { return asciiUpper(nameBytes(name, codepage)); }
}  // namespace

const char* dbfLanguageDriverCodePage(uint8_t driver) {
  for (const Tdriver& d : kDrivers)
    if (d.id == driver) return d.codepage;
  return nullptr;
}

uint8_t dbfLanguageDriverOf(const std::string& codepage) {
  for (const Tdriver& d : kDrivers)
    if (platform::sameNoCase(codepage, d.codepage)) return d.id;
  return 0;
}

std::string cpgCodePage(const std::string& cpgText) {
  std::string s;
  for (char c : platform::upperCase(trimmed(cpgText)))
    if (c != ' ' && c != '-' && c != '_') s += c;
  auto number = [](const std::string& t) -> int {
    if (t.empty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return -1;
    return std::stoi(t);
  };
  if (s == "UTF8" || s == "65001") return "UTF-8";
  if (s == "LATIN1") return "ISO-8859-1";
  std::string rest = s.rfind("ISO", 0) == 0 ? s.substr(3) : s;
  if (rest.rfind("8859", 0) == 0) {
    const int n = number(rest.substr(4));
    return n >= 1 && n <= 16 && n != 12 ? "ISO-8859-" + std::to_string(n) : "";
  }
  for (const char* prefix : {"WINDOWS", "ANSI", "CP", "OEM", "IBM"})
    if (s.rfind(prefix, 0) == 0) {
      s = s.substr(std::strlen(prefix));
      break;
    }
  const int n = number(s);
  if ((n >= 1250 && n <= 1258) || n == 874 || n == 932 || n == 936 || n == 949 || n == 950) return "windows-" + std::to_string(n);
  for (int oem : {437, 737, 775, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869})
    if (n == oem) return "ibm-" + std::to_string(n);
  return "";
}

std::string cpgTextOf(const std::string& codepage) {
  if (platform::sameNoCase(codepage, "UTF-8")) return "UTF-8";
  for (const char* prefix : {"windows-", "ibm-"})
    if (codepage.size() > std::strlen(prefix) && platform::sameNoCase(codepage.substr(0, std::strlen(prefix)), prefix)) {
      const std::string n = codepage.substr(std::strlen(prefix));
      return cpgCodePage(n).empty() ? "" : n;
    }
  if (codepage.size() > 9 && platform::sameNoCase(codepage.substr(0, 9), "ISO-8859-")) return "8859" + codepage.substr(9);
  return "";
}

std::string companionFile(const std::string& file, const std::string& ext) {
  const size_t slash = file.find_last_of('/');
  const size_t dot = file.find_last_of('.');
  const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? file : file.substr(0, dot);
  const std::string wanted = stem + "." + ext;
  if (platform::isFile(wanted)) return wanted;
  const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
  const std::string base = stem.substr(slash == std::string::npos ? 0 : slash + 1);
  for (const std::string& entry : platform::listFolder(folder, "*." + ext, platform::Entries::Files, true))
    if (platform::sameNoCase(entry, base + "." + ext)) return (slash == std::string::npos ? "" : folder + "/") + entry;
  return wanted;
}

char dbfTypeLetter(int ftType) {
  switch (ftType) {
    case ftString: return 'C';
    case ftBoolean: return 'L';
    case ftDate: case ftTime: case ftDateTime: return 'D';
    case ftMemo: return 'M';
    default: return 'N';
  }
}

// ================================================================ TdbfMake

int TdbfMake::add(const std::string& name, char dType, int width, int decplaces) {
  TprocScope proc(*this, "add");
  if (name.empty() || name.find(',') != std::string::npos) {
    log("** TdbfMake: field name refused (empty or holding a comma): \"" + name + "\"");
    return -1;
  }
  if (int(fields.size()) >= kMaxFields) {
    log("** TdbfMake: too many fields for a dBase header");
    return -1;
  }
  // A logical field is one byte wherever it is read: other readers refuse a wider one.
  int w = dType == 'L' ? 1 : std::clamp(width, 1, 255);
  if (w != width) log("TdbfMake: width " + std::to_string(width) + " of " + name + " clamped to " + std::to_string(w));
  int recordBytes = 1;
  for (auto const& f : fields) recordBytes += f.width;
  if (recordBytes + w > 65535) {
    log("** TdbfMake: the record would be longer than a dBase record size holds");
    return -1;
  }
  fields.push_back({fieldName(name, allowLowerCase), w, dType, std::clamp(decplaces, 0, 255)});
  return int(fields.size()) - 1;
}

int TdbfMake::add(Tcolumn& column) {
  int i = add(column.name, dbfTypeLetter(column.datatype()), column.width, column.decplaces);
  column.tag = i;
  return i;
}

void TdbfMake::add(const Tcolumns& columns) {
  for (int i = 0; i < columns.count(); ++i) {
    const Tcolumn& c = *columns.item(i);
    int dec = c.decplaces, width = c.dbfwidth;
    switch (c.datatype()) {
      case ftString: dec = 0; width = c.customWidth ? c.dbfwidth : 40; break;
      case ftInteger: dec = 0; width = 10; break;
      case ftBoolean: dec = 0; width = 1; break;
      case ftDouble: dec = 2; width = 16; break;
      case ftDate: dec = 0; width = 8; break;
      default: break;
    }
    add(c.name, dbfTypeLetter(c.datatype()), width, dec);
  }
}

namespace {
bool hasMemo(const std::vector<TdbfField>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const TdbfField& f) { return f.type == 'M'; });
}
// Visual FoxPro tables: 263 bytes naming their database follow the field list, the table's flags
// say whether it has a memo file, and memo fields hold block numbers in binary.
bool visualFoxPro(uint8_t version) { return version >= 0x30 && version <= 0x32; }
constexpr int kBacklink = 263;
constexpr int kFlagsByte = 28;
}  // namespace

// A table with a memo field says so in its version byte, which readers take to look for the memo
// file.
std::string TdbfMake::headerBytes() const {
  return headerFor(fields, dbfLanguageDriverOf(codepage), hasMemo(fields) ? 0x83 : 3, codepage.c_str());
}

bool TdbfMake::widen(int index, int width) {
  if (index < 0 || index >= count() || width > 255) return false;
  TdbfField& f = fields[size_t(index)];
  if (width <= f.width) return true;
  int recordBytes = 1;
  for (auto const& g : fields) recordBytes += g.width;
  if (recordBytes - f.width + width > 65535) return false;
  f.width = width;
  return true;
}

std::string TdbfMake::headerFor(const std::vector<TdbfField>& fields, uint8_t driver, uint8_t version, const char* codepage) {
  std::string out(size_t(kDescriptor) * (fields.size() + 1) + 1, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  platform::DateParts d = platform::decodeDateTime(platform::nowLocal());
  p[0] = version;
  p[1] = uint8_t(d.year - 1900);
  p[2] = uint8_t(d.month);
  p[3] = uint8_t(d.day);
  p[kDriverByte] = driver;
  uint32_t rec = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* f = p + kDescriptor * (i + 1);
    if (visualFoxPro(version)) put32(f + 12, rec);  // where the field starts in the record
    f[18] = fields[i].flags;
    const std::string name = nameBytes(fields[i].name, codepage);
    std::memcpy(f, name.data(), name.size());
    f[11] = uint8_t(fields[i].type);
    f[16] = uint8_t(fields[i].width);
    // A text field wider than 255 bytes keeps the high byte of its width where numbers keep decimals.
    f[17] = uint8_t(fields[i].type == 'C' && fields[i].width > 255 ? fields[i].width >> 8 : fields[i].decplaces);
    rec += uint32_t(fields[i].width);
  }
  p[kDescriptor * (fields.size() + 1)] = 0x0D;
  put16(p + 8, uint32_t(kDescriptor * fields.size() + 33));
  put16(p + 10, rec);
  return out;
}

bool TdbfMake::save(const std::string& target) { return saveHeader(target, true); }

bool TdbfMake::saveHeader(const std::string& target, bool inPlace) {
  std::string why;
  {
    TprocScope proc(*this, "save");
    log("save " + std::to_string(fields.size()));
    if (fields.empty()) return false;
    reclength = 1;
    for (auto const& f : fields) reclength = uint16_t(reclength + f.width);
    const auto write = [&](std::string& w) { return platform::replaceFileContents(target, headerBytes(), &w); };
    if (namesHeld(why) && (!hasMemo(fields) || Tdbf::makeMemoFile(target, why, 0x83)) &&
        (inPlace ? Tdbf::placeTable(target, codepage, write, why) : write(why)))
      return true;
  }
  // Said once the procedure's scope has ended, which clears err.
  seterr("cannot write " + target + ": " + why);
  log("** TdbfMake: " + err());
  return false;
}

bool TdbfMake::namesHeld(std::string& why) const {
  std::string bytes;
  for (const TdbfField& f : fields)
    if (!encodeWhole(f.name, codepage.c_str(), bytes, why)) {
      why = "the field name " + f.name + ": " + why;
      return false;
    }
  return true;
}

bool TdbfMake::holds(const std::string& utf8) const {
  std::string bytes, why;
  return encodeWhole(utf8, codepage.c_str(), bytes, why);
}

void TdbfMake::takeText(const std::string& utf8) {
  if (!holds(utf8)) codepage = "UTF-8";
}

bool TdbfMake::saveFilled(const std::string& file, const std::function<bool(Tdbf&)>& rows) {
  if (!saveHeader(file, false)) return false;
  std::string why;
  {
    Tdbf t;
    t.codepage = codepage;  // no .cpg beside a table still in the making
    t.setfname(file);
    // Rows held for a batch go to the file here, not when the table closes, where a failure
    // would reach nobody.
    if (!t.writable()) why = t.err().empty() ? "cannot open " + file + " for writing" : t.err();
    else if (!rows(t) || !t.commit()) why = t.err().empty() ? "the rows of " + file + " are not all written" : t.err();
  }
  if (why.empty()) return true;
  seterr(why);
  log("** TdbfMake: " + why);
  return false;
}

// ================================================================ Tdbf: opening and reading

Tdbf::Tdbf() : flist(std::make_unique<TStringList>()), columns(std::make_unique<Tcolumns>()) {}

Tdbf::~Tdbf() { close(); }

bool Tdbf::mayWrite() {
  if (writable()) return true;
  // The caller's own wish to write nothing is kept quietly; a file that refuses says so by name.
  if (ffd >= 0 && !readonly)
    return fail("the table " + fname + " may not be written: " + (freadOnlyWhy.empty() ? "it is read-only, or was opened so" : freadOnlyWhy));
  return ffd >= 0 ? false : fail("no table open");
}

bool Tdbf::fail(const std::string& why) {
  seterr(why);
  log("** Tdbf " + fname + ": " + why);
  return false;
}

void Tdbf::close() {
  // Nothing holds the edit once the table is closed: the error says it is lost, not pending.
  if (fdirty || !fadded.empty()) flush(true);
  fdirty = false;
  fstuck = false;
  fcacheRow = -1;
  fblockRows = 0;
  fadded.clear();
  if (ffd >= 0) ::close(ffd);  // lets the lock go with it
  ffd = -1;
  flocked = fchanged = false;
  ffileReadOnly = true;
  fdeclared = false;
  fdriver = 0;
  fversion = 3;
  frestructureBlock.clear();
  freadOnlyWhy.clear();
  fcpg.clear();
  fcpgUnknown.clear();
  actualrows = fnumOfRecords = recordsize = headersize = ffileRows = 0;
  position.clear();
  fletters.clear();
  fflags.clear();
  columns->setcount(0);
}

// The file is let go without another write; the fields stay described (a caller may be reading
// one) until the next setfname.
void Tdbf::abandon() {
  fdirty = fstuck = false;
  fcacheRow = -1;
  fblockRows = 0;
  fadded.clear();
  actualrows = ffileRows;
  if (ffd >= 0) ::close(ffd);
  ffd = -1;
  flocked = false;
  ffileReadOnly = true;
}

int64_t Tdbf::getfilesize() const {
  struct stat st;
  return ffd >= 0 && fstat(ffd, &st) == 0 ? int64_t(st.st_size) : 0;
}

namespace {
// How long an edit, or a writable opening, waits for another program of ours to finish its edits
// of the table.
constexpr int kLockWaitMs = 2000;
}  // namespace

bool Tdbf::lockFile(int fd, int waitMs) {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  for (int waited = 0;; waited += 10) {
    if (fcntl(fd, F_OFD_SETLK, &lk) == 0) return true;
    // A file system without such locks has nobody to wait for.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return true;
    if ((errno != EAGAIN && errno != EACCES && errno != EINTR) || waited >= waitMs) return false;
    usleep(10000);
  }
}

void Tdbf::releaseIfIdle() {
  if (!flocked || fdirty || !fadded.empty() || ffd < 0) return;
  struct flock lk {};
  lk.l_type = F_UNLCK;
  lk.l_whence = SEEK_SET;
  fcntl(ffd, F_OFD_SETLK, &lk);
  flocked = false;
}

bool Tdbf::holdForEdit() {
  std::string why;
  if (fchanged) {
    unchangedSinceRead(why);
    return fail(why);
  }
  if (flocked) return true;
  if (!lockFile(ffd, kLockWaitMs))
    return fail("another program is editing the table and has not finished within " + std::to_string(kLockWaitMs / 1000) +
                " seconds: the edit is not made");
  flocked = true;
  // Held from here on, the lock keeps other programs of ours out; this check finds what one
  // wrote before, or what a program that takes no lock wrote.
  if (unchangedSinceRead(why)) return true;
  releaseIfIdle();
  return fail(why);
}

bool Tdbf::unchangedSinceRead(std::string& why) {
  struct stat st {}, named {};
  unsigned char count[4] = {0, 0, 0, 0};
  std::string what;
  if (fchanged) {
    what = "earlier, or a record this one was editing";
  } else if (fstat(ffd, &st) != 0 || pread(ffd, count, 4, 4) != 4) {
    what = "it cannot be read: " + platform::lastErrorText();
  } else if (stat(fresolved.c_str(), &named) != 0 || named.st_ino != st.st_ino || named.st_dev != st.st_dev) {
    what = "another file stands under its name now";
  } else if (int64_t(st.st_size) != fseen.size) {
    what = "its size";
  } else if (get32(count) != fseen.count) {
    what = "its record count";
  } else if (int64_t(st.st_mtim.tv_sec) != fseen.secs || int64_t(st.st_mtim.tv_nsec) != fseen.nsecs) {
    what = "its time of change";
  } else if (fieldBytes() != fseen.fields) {
    what = "its fields";
  }
  if (what.empty()) return true;
  fchanged = true;
  why = "the table was changed by another program since this one read it (" + what +
        "): nothing is written over it; open the table again to edit it";
  return false;
}

void Tdbf::noteOwnWrite() {
  struct stat st {};
  unsigned char count[4] = {0, 0, 0, 0};
  if (ffd < 0 || fstat(ffd, &st) != 0 || pread(ffd, count, 4, 4) != 4) return;
  fseen = {int64_t(st.st_dev), int64_t(st.st_ino), int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), get32(count),
           fieldBytes()};
}

std::string Tdbf::fieldBytes() const {
  std::string h(size_t(std::max(headersize, 32)), '\0');
  if (!readAt(0, h.data(), h.size())) return {};
  std::fill(h.begin() + 1, h.begin() + 8, '\0');
  h[kDriverByte] = '\0';
  return h;
}

bool Tdbf::loadRow(int row) {
  if (row == fcacheRow) return true;
  if (!validIndex(row) || row >= ffileRows || !forget()) return false;
  if (!fileWritable()) {
    // Nothing is written to a read-only table, so rows may be read ahead: one system call per
    // block instead of one per row for readers that go front to back.
    if (row < fblockFirst || row >= fblockFirst + fblockRows) {
      constexpr int kBlockBytes = 65536;
      const int rows = std::min(std::max(1, kBlockBytes / recordsize), actualrows - row);
      fblock.resize(size_t(rows) * size_t(recordsize));
      fblockRows = 0;
      if (!readAt(rowAddress(row), fblock.data(), fblock.size())) return false;
      fblockFirst = row;
      fblockRows = rows;
    }
    fcache.assign(fblock, size_t(row - fblockFirst) * size_t(recordsize), size_t(recordsize));
    fcacheRow = row;
    return true;
  }
  fcache.assign(size_t(recordsize), '\0');
  if (!readAt(rowAddress(row), fcache.data(), fcache.size())) return false;
  fcacheOld = fcache;  // what the journal says the table held
  fcacheRow = row;
  return true;
}

const char* Tdbf::rowBytes(int row) {
  if (row >= ffileRows && row < actualrows) return fadded.data() + size_t(row - ffileRows) * size_t(recordsize);
  if (row == fcacheRow || (!fstuck && loadRow(row))) return fcache.data();
  // An edit that cannot be written yet keeps the cache: other records are read apart, without
  // trying that write again for every read.
  if (!fdirty || !validIndex(row)) return nullptr;
  fscratch.resize(size_t(recordsize));
  return readAt(rowAddress(row), fscratch.data(), fscratch.size()) ? fscratch.data() : nullptr;
}

bool Tdbf::forget() {
  if (!flushRecord(false)) return false;
  fcacheRow = -1;
  return true;
}

bool Tdbf::flushRecord(bool closing) {
  if (!fdirty) return true;
  const int row = fcacheRow;
  // A record changes through the journal, so that a kill leaves it old or new, never part of each.
  std::string why;
  // Another program's write of this very record since the edit began is not written over.
  if (fileWritable() && !fchanged && unchangedSinceRead(why)) {
    std::string now(fcacheOld.size(), '\0');
    if (readAt(rowAddress(row), now.data(), now.size()) && now != fcacheOld) {
      fchanged = true;
      unchangedSinceRead(why);
    }
  }
  TdbfPatch p;
  p.address = rowAddress(row);
  p.bytes = fcache;
  p.oldPrefix = fcacheOld;
  p.oldLength = fcacheOld.size();
  if (!writeTogether({p}, why)) {
    fstuck = fdirty;
    return fail("the edit of row " + std::to_string(row) + " is not written: " + why +
                (closing || !fdirty ? "; the edit is lost" : "; it stays pending"));
  }
  fcacheOld = fcache;
  fdirty = fstuck = false;
  return true;
}

bool Tdbf::flush(bool closing) {
  const bool ok = flushRecord(closing) && writeAdded(closing);
  releaseIfIdle();
  return ok;
}

bool Tdbf::commit() {
  if (!isOpen()) return fail("no table open");
  return flush(false);
}

bool Tdbf::writeAdded(bool closing) {
  if (fadded.empty()) return true;
  const int rows = int(fadded.size() / size_t(recordsize));
  const int64_t at = rowAddress(ffileRows), size = getfilesize();
  // Bytes after the last whole record (an end-of-file byte another program left) are written
  // over, and written again should the rows not go in.
  std::string after(size_t(std::max<int64_t>(0, size - at)), '\0');
  std::string why;
  bool ok = fileWritable() && unchangedSinceRead(why) && readAt(at, after.data(), after.size());
  if (ok) {
    const std::string count = countBytes(ffileRows + rows);
    ok = writeAt(at, fadded.data(), fadded.size()) && writeAt(4, count.data(), 4);
    if (!ok) {
      why = platform::lastErrorText();
      // Cut back to the old length: no part of a record stays for readers to take for a row.
      const std::string old = countBytes(int(fseen.count));
      const bool back = ftruncate(ffd, off_t(size)) == 0 && writeAt(at, after.data(), after.size()) && writeAt(4, old.data(), 4);
      why += back ? "; the table is left as it was" : "; the table could not be cut back to its old length";
      noteOwnWrite();
    }
  } else if (why.empty()) {
    why = fileWritable() ? platform::lastErrorText() : "the table is not open for writing";
  }
  if (!ok)
    return fail(std::to_string(rows) + (rows == 1 ? " added row is" : " added rows are") + " not written: " + why +
                (closing || !fileWritable() ? "; they are lost" : "; they stay pending"));
  ffileRows += rows;
  fadded.clear();
  fnumOfRecords = actualrows;
  noteOwnWrite();
  return true;
}

namespace {
// FoxPro tables keep their notes in ".fpt" files of blocks numbered from the file's start.
bool foxProMemo(uint8_t version) { return version == 0xF5 || version == 0xFB || (version >= 0x30 && version <= 0x32); }
}  // namespace

namespace {
// The memo file named after `table` (".dbt", ".fpt", in capitals beside ".DBF"): the one there, or
// empty; `named` the name one would have.
std::string memoBeside(const std::string& table, bool fox, std::string* named = nullptr) {
  const size_t slash = table.rfind('/'), dot = table.rfind('.');
  const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = ext ? table.substr(0, dot) : table;
  for (const char* e : {fox ? ".fpt" : ".dbt", fox ? ".FPT" : ".DBT"})
    if (platform::isFile(stem + e)) return stem + e;
  const bool upper = ext && table.compare(dot, std::string::npos, ".DBF") == 0;
  if (named) *named = stem + (fox ? (upper ? ".FPT" : ".fpt") : (upper ? ".DBT" : ".dbt"));
  return {};
}
}  // namespace

// The memo file belongs beside the table itself, which a link may lead to from another folder;
// one beside the link alone (as a reader that follows no link looks for it) is the next best.
std::string Tdbf::memoFileOf(const std::string& table, uint8_t version) {
  const bool fox = foxProMemo(version);
  std::string named;
  if (std::string there = memoBeside(platform::resolveLinks(table), fox, &named); !there.empty()) return there;
  if (std::string there = memoBeside(table, fox); !there.empty()) return there;
  return named;
}

// A block number pointing past the memo file, or into the middle of a note, makes readers refuse
// the table or read a part: only 0 (none) and where a note starts are taken. FoxPro and dBase IV
// notes begin with a mark; a dBase III note begins at block 1 or after the block the one before
// it ends in.
bool Tdbf::noteStartsAt(uint64_t block, std::string& why) const {
  if (block == 0) return true;
  const std::string memo = memoFileOf(fname, fversion);
  const int fd = ::open(memo.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  unsigned char h[512] = {};
  if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, h, sizeof h, 0) != ssize_t(sizeof h)) {
    why = "the memo file " + memo + " cannot be read: " + platform::lastErrorText();
    if (fd >= 0) ::close(fd);
    return false;
  }
  const bool fox = foxProMemo(fversion);
  const uint64_t size = uint64_t(st.st_size), blockSize = fox ? std::max(1u, (unsigned(h[6]) << 8 | h[7])) : 512;
  // Notes start after the file's 512-byte header.
  bool starts = block <= size / blockSize && block * blockSize >= 512 && block * blockSize + 8 <= size;
  unsigned char at[512] = {};
  if (starts && fox) {
    starts = pread(fd, at, 8, off_t(block * blockSize)) == 8 && at[0] == 0 && at[1] == 0 && at[2] == 0 && at[3] <= 2 &&
             block * blockSize + 8 + get32be(at + 4) <= size;
  } else if (starts && fversion != 0x83) {
    starts = pread(fd, at, 8, off_t(block * blockSize)) == 8 && at[0] == 0xFF && at[1] == 0xFF && at[2] == 0x08 && at[3] == 0x08;
  } else if (starts && block > 1) {
    starts = pread(fd, at, 512, off_t((block - 1) * blockSize)) == 512 && std::memchr(at, 0x1A, 512) != nullptr;
  }
  ::close(fd);
  if (!starts) why = "no note starts at block " + std::to_string(block) + " of the memo file";
  return starts;
}

// The .cpg goes first and the table after it, so that the new table is never read in the old
// table's code page; should the table not go in, the old .cpg comes back.
bool Tdbf::placeTable(const std::string& target, const std::string& codepage, const std::function<bool(std::string&)>& place,
                      std::string& why, const std::string& cpgText) {
  if (!discardJournal(target, why)) return false;
  const std::string cpg = companionFile(platform::resolveLinks(target), "cpg");
  std::string before;
  const bool had = platform::isFile(cpg) && platform::readWholeFile(cpg, before);
  // One there that names the code page stays; none is needed where the header's byte names it.
  const bool needed = !cpgText.empty() ? !had || before != cpgText
                      : had            ? !platform::sameNoCase(cpgCodePage(before), codepage)
                                       : dbfLanguageDriverOf(codepage) == 0;
  if (!needed) return place(why);
  const std::string text = cpgText.empty() ? cpgTextOf(codepage) : cpgText;
  if (text.empty() ? had && !platform::removeFile(cpg) : !platform::replaceFileContents(cpg, text, &why)) {
    why = "cannot write " + cpg + (why.empty() ? ": " + platform::lastErrorText() : ": " + why);
    return false;
  }
  if (place(why)) return true;
  if (had) platform::replaceFileContents(cpg, before);
  else platform::removeFile(cpg);
  return false;
}

bool Tdbf::makeMemoFile(const std::string& table, std::string& why, uint8_t version) {
  const std::string memo = memoFileOf(table, version);
  if (platform::isFile(memo)) return true;
  // A header block naming the next free block: big-endian after 64-byte blocks for FoxPro, so
  // block 8 follows the 512-byte header; little-endian block 1 of 512 bytes for dBase, whose
  // fourth version also gives the block size at byte 20.
  std::string block(512, '\0');
  if (foxProMemo(version)) {
    block[3] = 8;
    block[7] = 64;
  } else {
    block[0] = 1;
    if (version != 0x83) block[21] = 2;
  }
  return platform::replaceFileContents(memo, block, &why);
}

bool Tdbf::writeField(int col, int row, const std::string& bytes) {
  if (!mayWrite() || !holdForEdit()) return false;
  if (row >= ffileRows) {
    fadded.replace(size_t(row - ffileRows) * size_t(recordsize) + size_t(position[size_t(col)]), bytes.size(), bytes);
    return true;
  }
  // The first edit of a record starts from the record as the file holds it now, however long
  // ago it was read: a program that takes no lock may have written it within the same tick of
  // the clock, which the check of the table's time of change cannot see.
  if (!fdirty && row == fcacheRow) fcacheRow = -1;
  if (!loadRow(row)) {
    releaseIfIdle();
    return false;
  }
  fcache.replace(size_t(position[size_t(col)]), bytes.size(), bytes);
  fdirty = true;
  return true;
}

bool Tdbf::readAt(int64_t address, void* data, size_t size) const {
  if (ffd < 0 || address < 0) return false;
  return pread(ffd, data, size, off_t(address)) == ssize_t(size);
}

bool Tdbf::writeAt(int64_t address, const void* data, size_t size) {
  if (!fileWritable() || address < 0) {
    errno = EBADF;
    return false;
  }
  fblockRows = 0;  // rows read ahead may be stale now
  return dbfjournal::pwriteAll(ffd, static_cast<const char*>(data), size, address);
}

void Tdbf::setfname(const std::string& value) {
  // No procedure scope: its end would clear err, and err says what went wrong at the opening.
  seterr("");
  // A pending edit goes to the table it was made in, under that table's name.
  close();
  fname = value;
  if (value.empty()) return;
  struct stat st;
  if (stat(value.c_str(), &st) != 0) return;
  fresolved = platform::resolveLinks(value);
  if (codepage.empty()) readCodePageFile(value);
  // No write permission for anyone counts as read-only even for root, who could write anyway.
  const bool fileRO = (st.st_mode & 0222) == 0 || access(value.c_str(), W_OK) != 0;
  bool ro = readonly || fileRO;
  // A name every save of ours refuses to write through (a link another user planted in a shared
  // sticky folder, a name leading to no regular file) is not edited either: read only, err says why.
  std::string refused;
  if (std::string target; !ro && !platform::resolveSaveTarget(value, target, refused)) ro = true;
  else refused.clear();
  // A writer waits briefly for another program of ours to finish its edits, else it reads only.
  std::string busy;
  const auto openLocked = [&] {
    int fd = ::open(value.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && !lockFile(fd, kLockWaitMs)) {
      busy = "another program is editing the table and has not finished within " + std::to_string(kLockWaitMs / 1000) +
             " seconds: it is open for reading only";
      ::close(fd);
      fd = -1;
    }
    return fd;
  };
  int fd = ro ? -1 : openLocked();
  // The edits waited for may have been a rewrite, which put a new file under the name: that one
  // is the table now, and the file whose lock came free is no one's.
  for (int tries = 0; fd >= 0 && tries < 10; ++tries) {
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || stat(value.c_str(), &named) != 0 || (held.st_ino == named.st_ino && held.st_dev == named.st_dev))
      break;
    ::close(fd);
    fd = openLocked();
  }
  ro = ro || fd < 0;
  // An edit a killed program left half written is finished before anything is read; a reader
  // that asked to write nothing leaves it to the next writer.
  if (std::string why; !replayJournal(value, !ro, why)) fail(why);
  else if (!why.empty()) log("Tdbf " + value + ": " + why);
  if (!busy.empty()) fail(busy);
  if (!refused.empty()) fail(refused + "; the table is open for reading only");
  freadOnlyWhy = refused;
  // A journal still waiting holds an edit the table may hold only part of: nothing is written
  // until it is finished, lest a new edit's journal take its place.
  if (!ro && platform::isFile(journalName(value))) {
    ro = true;
    ::close(fd);
    fd = -1;
  }
  if (stat(value.c_str(), &st) != 0 || st.st_size == 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  if (fd < 0) fd = ::open(value.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    fail("cannot open: " + platform::lastErrorText());
    return;
  }
  ffd = fd;
  flocked = !ro;
  // A table that cannot be written answers false to edits instead of going to a copy; the
  // caller's `readonly` stays as the caller set it.
  ffileReadOnly = ro;
  if (!readheader()) {
    close();
    return;
  }
  // A table that cannot be made whole is not written: edits would move what is no record.
  if (!ro && !countWholeRecords()) ffileReadOnly = true;
  noteOwnWrite();
  releaseIfIdle();
}

// Added rows go to the file before the count that covers them, so a kill between the two leaves
// whole records past the count (which some readers read and others do not), and one part way
// through them part of a record (which some read as a row). The records are the user's rows, so
// they are counted; what follows them is cut off (part of a record, or the room a killed rewrite
// reserved), an end-of-file byte left as it stands.
bool Tdbf::countWholeRecords() {
  const int64_t end = rowAddress(ffileRows), size = getfilesize();
  unsigned char count[4] = {0, 0, 0, 0}, after = 0x1A;
  if (!readAt(4, count, 4) || (size > end && !readAt(end, &after, 1))) return fail("cannot read the table: " + platform::lastErrorText());
  const bool cut = size > end && after != 0x1A;
  if (!cut && get32(count) == uint32_t(ffileRows)) return true;
  const std::string whole = countBytes(ffileRows);
  if ((cut && ftruncate(ffd, off_t(end)) != 0) || !writeAt(4, whole.data(), 4) || fdatasync(ffd) != 0)
    return fail("cannot count the rows an unfinished append left: " + platform::lastErrorText());
  log("Tdbf " + fname + ": the header counted " + std::to_string(get32(count)) + " of " + std::to_string(ffileRows) + " records" +
      (cut ? ", and " + std::to_string(size - end) + " bytes that are no record followed them" : "") + ": counted whole");
  fnumOfRecords = ffileRows;
  return true;
}

bool Tdbf::readheader() {
  unsigned char h[32];
  int64_t size = getfilesize();
  if (size < 33 || !readAt(0, h, sizeof h)) return fail("not a dBase table: shorter than its header");
  headersize = get16(h + 8);
  recordsize = get16(h + 10);
  if (headersize < 33) return fail("not a dBase table: header size " + std::to_string(headersize));
  if (recordsize < 1) return fail("not a dBase table: record size 0");
  if (headersize > size) return fail("the header is longer than the file");
  std::string desc(size_t(headersize) - 32, '\0');
  if (!readAt(32, desc.data(), desc.size())) return fail("cannot read the field descriptors");
  int pos = 1;
  fdriver = h[kDriverByte];  // names the code page of the field names
  // Text fields wider than 255 bytes keep the width's high byte in the decimals byte (FoxPro,
  // Clipper): taken where the fields so fill the record exactly and do not without it.
  int64_t low = 1, high = 1;
  for (size_t at = 0; at + kDescriptor <= desc.size() && desc[at] != 0x0D; at += kDescriptor) {
    auto* d = reinterpret_cast<const unsigned char*>(desc.data() + at);
    low += d[16];
    high += d[16] + (d[11] == 'C' ? 256 * d[17] : 0);
  }
  const bool wideText = high != low && high == recordsize;
  // Descriptors run to the 0x0D terminator or the header's end, whichever comes first.
  for (size_t at = 0; at + kDescriptor <= desc.size() && desc[at] != 0x0D; at += kDescriptor) {
    auto* d = reinterpret_cast<const unsigned char*>(desc.data() + at);
    size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    const bool wide = wideText && d[11] == 'C';
    int width = d[16] + (wide ? 256 * d[17] : 0);
    if (pos + width > recordsize) return fail("field " + std::to_string(columns->count()) + " lies outside the record");
    Tcolumn* c = columns->Add(dataTypeOf(char(d[11]), d[17]),
                              trimmed(platform::fromCodePage(std::string_view(reinterpret_cast<const char*>(d), n), nameCodePage())));
    if (!c) return fail("too many fields");
    // Readable, but a rewrite could not name the field again: said now, not at the first edit.
    if (frestructureBlock.empty() && (c->name.empty() || c->name.find(',') != std::string::npos)) {
      frestructureBlock = "field " + std::to_string(columns->count()) + (c->name.empty() ? " has no name" : " has a comma in its name \"" + c->name + "\"") +
                          ": the table can be read and its values edited, but its columns cannot be changed";
      log("Tdbf " + fname + ": " + frestructureBlock);
    }
    c->decplaces = wide ? 0 : d[17];
    c->dbfwidth = width;
    c->width = 8 * width;
    position.push_back(pos);
    fletters.push_back(char(d[11]));
    fflags.push_back(d[18]);
    pos += width;
  }
  fversion = h[0];
  fdriver = h[kDriverByte];
  uint32_t count = get32(h + 4);
  actualrows = int(std::min<int64_t>((size - headersize) / recordsize, INT32_MAX));
  // Past the count, the records an append wrote before a kill took its count (each begins with
  // a live or deleted flag), not the room a killed rewrite reserved (zeros).
  std::string block;
  for (int r = int(std::min<int64_t>(count, actualrows)); r < actualrows;) {
    const int n = std::min(actualrows - r, std::max(1, 65536 / recordsize));
    block.resize(size_t(n) * size_t(recordsize));
    int whole = 0;
    if (readAt(rowAddress(r), block.data(), block.size()))
      while (whole < n && (block[size_t(whole) * size_t(recordsize)] == ' ' || block[size_t(whole) * size_t(recordsize)] == '*')) ++whole;
    if (whole < n) actualrows = r + whole;
    r += n;
  }
  fnumOfRecords = int(std::min<int64_t>(count, actualrows));
  ffileRows = actualrows;
  fpos = 0;
  return true;
}

int Tdbf::ColumnType(int col) const { return validCol(col) ? columns->item(col)->datatype() : 0; }
int Tdbf::ColumnWidth(int col) const { return validCol(col) ? columns->item(col)->dbfwidth : 0; }
int Tdbf::ColumnDecPlaces(int col) const { return validCol(col) ? columns->item(col)->decplaces : 0; }
std::string Tdbf::ColumnName(int col) const { return validCol(col) ? columns->item(col)->name : std::string(); }
int Tdbf::ColumnFromName(const std::string& name) const { return columns->indexOf(name); }

std::string Tdbf::rawField(int col, int row) {
  const char* rec = validCol(col) ? rowBytes(row) : nullptr;
  return rec ? std::string(rec + position[size_t(col)], size_t(ColumnWidth(col))) : std::string();
}

std::string Tdbf::fieldText(int col, int row, bool rowForm) {
  std::string raw = trimmed(rawField(col, row));
  const Tcolumn* c = columns->item(col);
  if (raw.empty()) {
    switch (c->datatype()) {
      case ftInteger: return "0";
      case ftBoolean: return rowForm ? "" : "N";
      case ftDouble: return os ? os->DoubleToStr(0, c->decplaces) : NumberAsDBFstring(0, c->decplaces);
      default: return {};
    }
  }
  switch (c->datatype()) {
    case ftString:
      return platform::fromCodePage(raw, textCodePage());
    case ftBoolean: {
      if (!rowForm) return raw;
      const int v = logicalValue(raw);
      return v == 1 ? "yes" : v == 0 ? "no" : "";
    }
    case ftDate:
      if (raw.size() == 8 && !wantRawDate) {
        int m = std::atoi(raw.substr(4, 2).c_str());
        std::string month = m >= 1 && m <= 12 && dateman ? dateman->MonthName(m - 1) : raw.substr(4, 2);
        return raw.substr(0, 4) + " " + month + " " + raw.substr(6, 2);
      }
      return raw;
    default:
      return platform::fromCodePage(raw, kANSI);
  }
}

std::string Tdbf::getString(int col, int row) {
  validValue = true;
  if (row == kCurrentRow) row = currentRow();
  if (!validCol(col) || !validIndex(row)) return {};
  return fieldText(col, row, false);
}

int32_t Tdbf::getInteger(int col, int row) {
  std::string s = trimmed(getString(col, row));
  int32_t v = 0;
  validValue = !s.empty() && TosNumberText::StrToInt(s, v);
  return validValue ? v : 0;
}

double Tdbf::getDouble(int col, int row) {
  std::string s = trimmed(getString(col, row));
  double v = 0;
  // Our own files hold a full stop; a table from a program that wrote the user's comma reads too.
  validValue = !s.empty() && os && (os->StrToDoubleUK(s, v) || os->StrToDouble(s, v));
  return validValue ? v : 0;
}

bool Tdbf::getBoolean(int col, int row) {
  std::string s = asciiUpper(getString(col, row));
  if (s.empty()) s = "N";
  validValue = std::strchr("FNTY", s[0]) != nullptr;
  return s[0] == 'T' || s[0] == 'Y';
}

platform::TDateTime Tdbf::getDate(int col, int row) {
  bool raw = wantRawDate;
  wantRawDate = true;
  std::string s = getString(col, row);
  wantRawDate = raw;
  return Str2Date(s);
}

platform::TDateTime Tdbf::Str2Date(const std::string& s) {
  validValue = false;
  if (s.size() < 8) return today();
  auto number = [&](size_t from, size_t len) {
    int32_t v = -1;
    return TosNumberText::StrToInt(s.substr(from, len), v) ? v : -1;
  };
  int y = number(0, 4), m = number(4, 2), d = number(6, 7);
  platform::TDateTime t = 0;
  if (platform::tryEncodeDate(y, m, d, t)) {
    validValue = true;
    return t;
  }
  return today();
}

TStringList& Tdbf::getRow(int row) {
  flist->clear();
  if (validIndex(row))
    for (int c = 0; c < getcols(); ++c) flist->add(fieldText(c, row, true));
  return *flist;
}

bool Tdbf::gotorow(int row) {
  if (row < 0 || row >= actualrows) return false;
  fpos = rowAddress(row);
  return true;
}

int Tdbf::currentRow() const { return recordsize > 0 ? int((fpos - headersize) / recordsize) : 0; }

int Tdbf::GoToNextRow() {
  if (validIndex(currentRow() + 1)) gotorow(currentRow() + 1);
  return currentRow();
}

bool Tdbf::validRow(int row) {
  const char* rec = rowBytes(row);
  return rec && rec[0] == ' ';
}

int Tdbf::findRowFromValue(int col, const std::string& value) {
  std::string v = asciiLower(value);
  for (int r = 0; r < actualrows; ++r)
    if (validRow(r) && asciiLower(getString(col, r)) == v) return r;
  return -1;
}

bool Tdbf::saveAsCSV(const std::string& target, bool includeheader, const std::vector<int>& rows) {
  TprocScope proc(*this, "saveAsCSV");
  std::string out;
  if (includeheader) {
    for (int c = 0; c < getcols(); ++c) out += (c ? "," : "") + csvCell(ColumnName(c));
    out += "\r\n";
  }
  for (int r = 0; r < actualrows; ++r) {
    if (!rows.empty() && std::find(rows.begin(), rows.end(), r) == rows.end()) continue;
    for (int c = 0; c < getcols(); ++c) out += (c ? "," : "") + csvCell(getString(c, r));
    out += "\r\n";
  }
  std::string why;
  return platform::replaceFileContents(target, out, &why) || fail("cannot write " + target + ": " + why);
}

bool Tdbf::listValues(const std::string& IDlist, const std::string& IDcol, const std::string& target,
                      const std::string& columnNames) {
  std::vector<int> cols;
  for (auto const& n : splitCommas(columnNames))
    if (int c = ColumnFromName(trimmed(n)); c >= 0) cols.push_back(c);
  if (cols.empty())
    for (int c = 0; c < getcols(); ++c) cols.push_back(c);
  std::vector<int> rows;
  if (!IDlist.empty()) {
    std::vector<std::string> ids;
    if (!readLines(IDlist, ids)) return fail("cannot read " + IDlist);
    int idcol = ColumnFromName(IDcol);
    for (auto const& id : ids)
      if (int r = findRowFromValue(idcol, id); r >= 0) rows.push_back(r);
  } else {
    for (int r = 0; r < actualrows; ++r)
      if (validRow(r)) rows.push_back(r);
  }
  std::string out;
  for (int r : rows) {
    for (size_t i = 0; i < cols.size(); ++i) out += (i ? "," : "") + csvCell(getString(cols[i], r));
    out += "\r\n";
  }
  std::string why;
  return platform::replaceFileContents(target, out, &why) || fail("cannot write " + target + ": " + why);
}

// ================================================================ rows and values

std::string Tdbf::record(int row) {
  const char* rec = rowBytes(row);
  return rec ? std::string(rec, size_t(recordsize)) : std::string();
}

namespace {
// How many bytes of added rows gather before they go to the file together.
constexpr size_t kAddedBatch = size_t(1) << 20;
}  // namespace

int Tdbf::addrowWithData(const std::string& data) {
  // An edit that cannot be written yet holds up the next: rows are added in order.
  if (!mayWrite() || !forget() || !holdForEdit()) return -1;
  // Fields never set hold blanks, as every dBase writer leaves them: readers refuse NUL bytes
  // in a number or a date.
  std::string r = data.substr(0, size_t(recordsize));
  r += blankRecord().substr(r.size());
  r[0] = ' ';
  if (fadded.size() + r.size() > kAddedBatch && !writeAdded(false)) return -1;
  if (fadded.empty()) fadded.reserve(kAddedBatch + r.size());
  fadded += r;
  ++actualrows;
  fnumOfRecords = actualrows;
  fpos = rowAddress(actualrows - 1);
  return actualrows - 1;
}

int Tdbf::addrow() { return addrowWithData(std::string()); }

// Fields kept in binary (Visual FoxPro's integers, doubles, currency and date-times, a memo's
// four-byte block number, the null flags) are blank as zeros: spaces would read as a number, or
// as a memo block far past the memo file's end.
std::string Tdbf::blankRecord() const {
  std::string r(size_t(recordsize), ' ');
  for (size_t c = 0; c < fletters.size(); ++c) {
    const char l = fletters[c];
    const int width = ColumnWidth(int(c));
    const bool binary = std::strchr("IYT0@+O", l) != nullptr || (l == 'B' && visualFoxPro(fversion)) ||
                        (std::strchr("MGPW", l) != nullptr && width == 4);
    if (binary && position[c] + width <= recordsize) r.replace(size_t(position[c]), size_t(width), size_t(width), '\0');
  }
  return r;
}

std::string Tdbf::countBytes(int rows) {
  std::string c(4, '\0');
  put32(reinterpret_cast<unsigned char*>(c.data()), uint32_t(rows));
  return c;
}

// Edits that move records: the lock taken, every pending edit and added row written first. The
// lock stays held for the change itself, which lets it go once it is in.
bool Tdbf::startLayoutChange() {
  if (!holdForEdit()) return false;
  if (!flushRecord(false) || !writeAdded(false)) {
    releaseIfIdle();
    return false;
  }
  fcacheRow = -1;
  return true;
}

// The records from the row on move one place later, a blank record (or a copy of the row)
// before them, and the count grows: all through the journal.
bool Tdbf::insertRow(int row) { return insertRecord(row, false); }
bool Tdbf::insertRowAsCopy(int row) { return insertRecord(row, true); }

bool Tdbf::insertRecord(int row, bool asCopy) {
  if (!mayWrite() || !validIndex(row) || !startLayoutChange()) return false;
  const int64_t at = rowAddress(row), end = rowAddress(actualrows), size = getfilesize();
  // What follows, bytes after the last whole record included (an end-of-file byte).
  std::string tail(size_t(std::max(end, size) - at), '\0');
  if (!readAt(at, tail.data(), tail.size())) {
    releaseIfIdle();
    return fail("cannot read the table: " + platform::lastErrorText());
  }
  // A new record is blanks, as addrow makes it.
  TdbfPatch records;
  records.address = at;
  records.bytes = (asCopy ? tail.substr(0, size_t(recordsize)) : blankRecord()) + tail.substr(0, size_t(end - at));
  records.oldLength = tail.size();
  if (size > end) records.oldPrefix = tail;  // the bytes after the records are no moved record
  else records.oldShift = size_t(recordsize);
  TdbfPatch count{4, countBytes(actualrows + 1), countBytes(int(fseen.count)), 4, 0};
  std::string why;
  const bool ok = writeTogether({records, count}, why);
  if (ok) {
    ++actualrows;
    ffileRows = fnumOfRecords = actualrows;
    fpos = at;
  }
  releaseIfIdle();
  return ok || fail("cannot insert a row: " + why);
}

bool Tdbf::deleteRow(int row) {
  if (!mayWrite() || !validIndex(row) || !startLayoutChange()) return false;
  const int64_t at = rowAddress(row), end = getfilesize();
  std::string tail(size_t(std::max<int64_t>(0, end - at - recordsize)), '\0'), gone(size_t(recordsize), '\0');
  if (!readAt(at + recordsize, tail.data(), tail.size()) || !readAt(at, gone.data(), gone.size())) {
    releaseIfIdle();
    return fail("cannot read the table: " + platform::lastErrorText());
  }
  std::vector<TdbfPatch> patches = {{4, countBytes(actualrows - 1), countBytes(int(fseen.count)), 4, 0}};
  // The records after it move a record earlier: what stood there was the row and them.
  if (!tail.empty()) patches.push_back({at, tail, gone, tail.size(), 0});
  std::string why;
  const bool ok = writeTogether(patches, why, end - recordsize);
  if (ok) {
    --actualrows;
    ffileRows = fnumOfRecords = actualrows;
    fpos = at;
  }
  releaseIfIdle();
  return ok || fail("cannot delete a row: " + why);
}

bool Tdbf::Swaprows(int a, int b) {
  if (!mayWrite() || !validIndex(a) || !validIndex(b)) return false;
  if (a == b) return true;
  if (!startLayoutChange()) return false;
  const std::string ra = record(a), rb = record(b);
  fcacheRow = -1;
  std::string why;
  const bool ok = !ra.empty() && !rb.empty() &&
                  writeTogether({{rowAddress(a), rb, ra, ra.size(), 0}, {rowAddress(b), ra, rb, rb.size(), 0}}, why);
  releaseIfIdle();
  return ok || fail("cannot swap rows: " + (why.empty() ? platform::lastErrorText() : why));
}

bool Tdbf::encodeText(const std::string& utf8, const char* cp, std::string& out, std::string& why) const {
  // A .cpg that names a code page we do not know: only what every code page writes alike.
  if (codepage.empty() && !fcpgUnknown.empty() && !plainAscii(utf8)) {
    why = "the table's .cpg names a code page this program does not know (\"" + fcpgUnknown + "\"): only plain ASCII is written";
    return false;
  }
  return encodeWhole(utf8, cp, out, why);
}

void Tdbf::readCodePageFile(const std::string& table) {
  // Beside the table itself, as its memo file; beside a link to it, as a reader that follows no
  // link looks for it.
  for (const std::string& at : {fresolved, table}) {
    const std::string cpg = companionFile(at, "cpg");
    std::string text;
    if (!platform::isFile(cpg) || !platform::readWholeFile(cpg, text)) continue;
    fcpg = cpgCodePage(text);
    if (fcpg.empty()) {
      fcpgUnknown = trimmed(text).substr(0, 40);
      if (fcpgUnknown.empty()) fcpgUnknown = " ";
      log("Tdbf " + table + ": its .cpg names a code page this program does not know: \"" + fcpgUnknown + "\"");
    }
    return;
  }
}

bool Tdbf::codePageFromFile() const { return codepage.empty() && (!fcpg.empty() || !fcpgUnknown.empty()); }

const char* Tdbf::nameCodePage() const {
  if (!codepage.empty()) return codepage.c_str();
  if (!fcpg.empty()) return fcpg.c_str();
  if (const char* named = dbfLanguageDriverCodePage(fdriver)) return named;
  return textCodePage();
}

const char* Tdbf::textCodePage() const {
  if (!codepage.empty()) return codepage.c_str();
  if (!fcpg.empty()) return fcpg.c_str();
  if (supressOEM) return kANSI;
  if (const char* named = dbfLanguageDriverCodePage(fdriver)) return named;
  return os ? kOEM : kANSI;
}

// The first text written names its code page in the header, so other readers decode it alike;
// a byte of the table's own that names that code page already stays (but see 0x57 below).
void Tdbf::declareCodePage(const std::string& written) {
  // A .cpg names the code page: the byte stays as the table's writer left it, as does the .cpg.
  if (codePageFromFile()) return;
  // GDAL, which writes 0x57 by default, reads it as ISO-8859-1: the euro and the typographic
  // marks (0x80 to 0x9F in Windows-1252) need the byte every reader takes for Windows-1252, in
  // which the table's other bytes mean what they meant.
  const bool marks = fdriver == 0x57 && platform::sameNoCase(textCodePage(), kANSI) && hasMarks(written);
  if (fdeclared && !marks) return;
  fdeclared = true;
  const char* named = dbfLanguageDriverCodePage(fdriver);
  if (!marks && named && platform::sameNoCase(named, textCodePage())) return;
  const uint8_t driver = marks ? 0x03 : dbfLanguageDriverOf(textCodePage());
  std::string why;
  if (driver == 0 || driver == fdriver || !holdForEdit()) return;
  if (!unchangedSinceRead(why)) return;
  // The field names go along to the code page the header names now, as readers decode them.
  const char* before = nameCodePage();
  std::vector<std::string> names;
  for (int c = 0; c < getcols(); ++c) names.push_back(nameBytes(ColumnName(c), before));
  if (writeAt(kDriverByte, &driver, 1)) fdriver = driver;
  for (int c = 0; c < getcols() && !platform::sameNoCase(before, nameCodePage()); ++c) {
    std::string bytes = nameBytes(ColumnName(c), nameCodePage());
    if (bytes == names[size_t(c)]) continue;
    bytes.resize(11, '\0');
    if (!writeAt(32 + int64_t(c) * kDescriptor, bytes.data(), bytes.size())) break;
  }
  noteOwnWrite();
}

// A value goes in only as its field's kind holds it: a number, a logical value, a date or a
// memo's block number, else it is refused with the reason, since readers refuse a whole table
// for one field they cannot read. A text is cut at a character's end.
bool Tdbf::setStringValue(int col, int row, const std::string& value) {
  if (!mayWrite() || !validCol(col) || !validIndex(row)) return false;
  const size_t width = size_t(ColumnWidth(col));
  const std::string blank(width, ' ');
  const std::string field = "the field " + ColumnName(col);
  const bool empty = trimmed(value).empty();
  switch (fletters[size_t(col)]) {
    case 'C': {
      std::string bytes, why;
      if (!encodeText(value, textCodePage(), bytes, why)) return fail(why + "; " + field + " is left as it was");
      bytes = cutToWidth(bytes, width, textCodePage());
      bytes.resize(width, ' ');
      if (!writeField(col, row, bytes)) return false;
      if (!value.empty()) declareCodePage(bytes);
      return true;
    }
    case 'M': {
      // The block its note starts at in the memo file (stored in binary by some versions, which
      // this program does not write); blank for none.
      const std::string n = trimmed(value);
      if (fversion >= 0x30 && fversion <= 0x32) return fail(field + " holds its notes' block numbers in binary, which this program does not write");
      if (n.find_first_not_of("0123456789") != std::string::npos)
        return fail(field + " holds the block number of its note in the memo file, not \"" + n + "\"");
      if (n.size() > width) return fail("the block number " + n + " does not fit " + field);
      if (std::string why; !n.empty() && !noteStartsAt(std::strtoull(n.c_str(), nullptr, 10), why)) return fail(field + ": " + why);
      return writeField(col, row, blank.substr(n.size()) + n);
    }
    case 'N': case 'F': {
      if (empty) return writeField(col, row, blank);
      // The number the text says, or nothing: a decimal more than the field holds would be lost
      // (or kept by one reader and not by another), a comma read the wrong way would be another
      // number.
      TnumberMarks marks;
      std::string why;
      std::string n = userNumber(value, marks, why);
      if (!n.empty()) n = withinDecimals(n, numberDecimals(col), field, value, why);
      if (n.empty()) return fail(why + (why.find("decimals") == std::string::npos ? ", which " + field + " holds" : ""));
      return writeNumber(col, row, n, [&] { return value; });
    }
    case 'L': {
      const std::string t = asciiLower(trimmed(value));
      std::string v = t == "yes" || t == "true" ? "Y" : t == "no" || t == "false" ? "N" : trimmed(value);
      if (logicalValue(v) == -2) return fail("\"" + value + "\" is no logical value (T, Y, F, N or ?), which " + field + " holds");
      v.resize(width, ' ');
      return writeField(col, row, v);
    }
    case 'D': {
      if (empty) return writeField(col, row, blank);
      int y = 0, m = 0, d = 0;
      if (!dateParts(value, y, m, d))
        return fail("\"" + value + "\" is no date (eight digits, year-month-day, or year, month and day), which " + field + " holds");
      return setDateValue(col, row, y, m, d);
    }
    default:
      return fail(field + " is of type " + std::string(1, fletters[size_t(col)]) + ", whose values this program does not write");
  }
}

std::string Tdbf::NumberAsDBFstring(double value, int decplaces) {
  // As printf's "%.*f" gives it, without its cost (a table of numbers is mostly this).
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(decplaces, 0, 15));
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos)) s.erase(0, 1);
  return s;
}

int Tdbf::numberDecimals(int col) const {
  return ColumnType(col) == ftDouble || ColumnDecPlaces(col) > 0 ? std::clamp(ColumnDecPlaces(col), 0, 15) : 0;
}

bool Tdbf::setIntegerValue(int col, int row, int64_t value) {
  if (!mayWrite() || !validCol(col) || !validIndex(row)) return false;
  // The integer's own digits: through a double, one beyond 2^53 would lose its last ones.
  const int dec = numberDecimals(col);
  const std::string s = std::to_string(value) + (dec > 0 ? "." + std::string(size_t(dec), '0') : "");
  if (fletters[size_t(col)] != 'N' && fletters[size_t(col)] != 'F') return setStringValue(col, row, s);
  return writeNumber(col, row, s, [&] { return std::to_string(value); });
}

bool Tdbf::setDoubleValue(int col, int row, double value) {
  if (!mayWrite() || !validCol(col) || !validIndex(row)) return false;
  const std::string s = std::isfinite(value) ? NumberAsDBFstring(value, numberDecimals(col)) : std::string();
  if (!s.empty() && fletters[size_t(col)] != 'N' && fletters[size_t(col)] != 'F') return setStringValue(col, row, s);
  return writeNumber(col, row, s, [&] { return std::to_string(value); });
}

bool Tdbf::writeNumber(int col, int row, std::string s, const std::function<std::string()>& shown) {
  const int width = ColumnWidth(col);
  // A number that does not fit would lose digits, and asterisks read as null: the field keeps
  // what it held.
  if (s.empty()) return fail(shown() + " is no number");
  if (int(s.size()) > width) return fail("the number " + shown() + " does not fit its field " + ColumnName(col));
  s.insert(0, size_t(width) - s.size(), ' ');
  return writeField(col, row, s);
}

bool Tdbf::setBooleanValue(int col, int row, bool value) { return setStringValue(col, row, value ? "Y" : "N"); }

std::string Tdbf::DateAsDBFstring(int year, int month, int day) {
  if (!realDate(year, month, day)) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  return buf;
}

bool Tdbf::setDateValue(int col, int row, platform::TDateTime value) {
  platform::DateParts d = platform::decodeDateTime(value);
  return setDateValue(col, row, d.year, d.month, d.day);
}

bool Tdbf::setDateValue(int col, int row, int year, int month, int day) {
  if (!mayWrite() || !validCol(col) || !validIndex(row)) return false;
  const std::string digits = DateAsDBFstring(year, month, day);
  if (digits.empty())
    return fail(std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day) +
                " is no date a dBase table holds (years 1 to 9999, days their months have)");
  if (fletters[size_t(col)] != 'D') return setStringValue(col, row, digits);
  return writeField(col, row, digits + std::string(size_t(ColumnWidth(col)) - std::min<size_t>(8, size_t(ColumnWidth(col))), ' '));
}

bool Tdbf::setdefault(int col, int row) {
  switch (ColumnType(col)) {
    case ftString: return setStringValue(col, row, "");
    case ftInteger: return setIntegerValue(col, row, 0);
    case ftBoolean: return setBooleanValue(col, row, false);
    case ftDouble: return setDoubleValue(col, row, 0);
    case ftDate: return setDateValue(col, row, today());
    default: return false;
  }
}

// ================================================================ column changes

// Each field as stored: its own letter, so that a memo field (read as text) stays one.
std::vector<TdbfField> Tdbf::currentFields() const {
  std::vector<TdbfField> f;
  for (int c = 0; c < getcols(); ++c) {
    const Tcolumn* col = columns->item(c);
    f.push_back({col->name, col->dbfwidth, fletters[size_t(c)], col->decplaces, fflags[size_t(c)]});
  }
  return f;
}

// The version byte names the memo file beside the table: it stays while a memo field does. A
// Visual FoxPro table says so in its flags instead, and stays one.
uint8_t Tdbf::versionFor(const std::vector<TdbfField>& fields) const {
  if (visualFoxPro(fversion)) return fversion;
  if (!hasMemo(fields)) return 3;
  return fversion == 3 ? 0x83 : fversion;
}

int Tdbf::dataEnd() const { return position.empty() ? 1 : position.back() + ColumnWidth(getcols() - 1); }

namespace {
// The definition of a new or amended column by its data type; the name as the writer stores it.
TdbfField definitionFor(int dType, int width, int dplaces, const std::string& name) {
  const std::string n = fieldName(name, false);
  switch (dType) {
    case ftSmallint: case ftInteger: case ftWord: return {n, 12, 'N', 0};
    case ftBoolean: return {n, 1, 'L', 0};
    case ftDouble: {
      const int dec = std::clamp(dplaces, 0, 15);
      return {n, dec + 12, 'N', dec};
    }
    case ftDate: return {n, 8, 'D', 0};
    default: return {n, std::clamp(width, 1, 255), 'C', 0};
  }
}

// The text of a field that a new column starts with: its type's zero, or today for a date.
std::string defaultBytes(const TdbfField& f, const std::function<std::string(double, int)>& number) {
  std::string v;
  switch (dataTypeOf(f.type, f.decplaces)) {
    case ftInteger: case ftDouble: v = number(0, f.decplaces); break;
    case ftBoolean: v = "N"; break;
    case ftDate: {
      platform::DateParts d = platform::decodeDateTime(today());
      v = Tdbf::DateAsDBFstring(d.year, d.month, d.day);
      break;
    }
    default: break;
  }
  v = v.substr(0, size_t(f.width));
  // Numbers stand right-aligned, as the setters write them.
  v.insert(f.type == 'N' ? 0 : v.size(), size_t(f.width) - v.size(), ' ');
  return v;
}
}  // namespace

bool Tdbf::rewrite(const std::vector<TdbfField>& fields, const Tremake& make) {
  if (!mayWrite()) return false;
  if (!frestructureBlock.empty()) return fail(frestructureBlock);
  if (fields.empty()) return fail("a table needs at least one field");
  // Under the lock all through, so that no other program of ours edits the table meanwhile.
  if (!startLayoutChange()) return false;
  const bool ok = rewriteLocked(fields, make);
  releaseIfIdle();
  return ok;
}

bool Tdbf::rewriteLocked(const std::vector<TdbfField>& fields, const Tremake& make) {
  size_t newSize = 1;
  for (auto const& f : fields) {
    if (f.name.empty() || f.name.find(',') != std::string::npos) return fail("a column name may be neither empty nor hold a comma");
    newSize += size_t(f.width);
  }
  if (fields.size() > size_t(kMaxFields) || newSize > 65535) return fail("too many or too wide fields for a dBase table");
  // Each record is built from the fields as read; slack bytes after the last field are no field.
  uint8_t driver = fdriver;
  for (const TdbfField& f : fields)
    if (driver == 0x57 && !codePageFromFile() && platform::sameNoCase(nameCodePage(), kANSI) && hasMarks(nameBytes(f.name, nameCodePage())))
      driver = 0x03;
  std::string out = TdbfMake::headerFor(fields, driver, versionFor(fields), nameCodePage());
  if (visualFoxPro(versionFor(fields))) {
    std::string old(size_t(headersize), '\0');
    if (!readAt(0, old.data(), old.size())) return fail("cannot read the header: " + platform::lastErrorText());
    const size_t link = size_t(kDescriptor) * size_t(getcols() + 1) + 1;
    std::string backlink = link < old.size() ? old.substr(link, kBacklink) : std::string();
    backlink.resize(kBacklink, '\0');
    out += backlink;
    put16(reinterpret_cast<unsigned char*>(out.data()) + 8, uint32_t(out.size()));
    out[kFlagsByte] = char((uint8_t(old[kFlagsByte]) & ~0x02) | (hasMemo(fields) ? 0x02 : 0));
  }
  const size_t headerEnd = out.size();
  out.reserve(out.size() + size_t(actualrows) * newSize);
  std::string rec;
  for (int r = 0; r < actualrows; ++r) {
    const std::string old = record(r);
    // A record that cannot be read is not left out: the table stays as it was.
    if (old.empty()) return fail("cannot read row " + std::to_string(r) + ": " + platform::lastErrorText() + "; the table is left as it was");
    rec.clear();
    if (!make(r, old, rec)) return false;
    rec.resize(newSize, ' ');
    out += rec;
  }
  put32(reinterpret_cast<unsigned char*>(out.data()) + 4, uint32_t(actualrows));
  // Texts with the euro or a typographic mark, whoever wrote them, need the byte every reader
  // takes for Windows-1252 in a table rewritten whole.
  if (driver == 0x57 && !codePageFromFile() && platform::sameNoCase(textCodePage(), kANSI)) {
    for (size_t r = 0; r < size_t(actualrows) && out[kDriverByte] == char(0x57); ++r) {
      size_t at = headerEnd + r * newSize + 1;
      for (const TdbfField& f : fields) {
        if (f.type == 'C' && hasMarks(std::string_view(out).substr(at, size_t(f.width)))) {
          out[kDriverByte] = 0x03;
          break;
        }
        at += size_t(f.width);
      }
    }
  }
  std::string why, name = fname;
  // A memo field new to the table needs a memo file for readers to open it.
  if (hasMemo(fields) && !hasMemo(currentFields()) && !makeMemoFile(name, why, versionFor(fields))) return fail("cannot write the memo file: " + why);
  if (!unchangedSinceRead(why)) return fail(why);
  dbfjournal::beforeTableWrite();
  // A table of several names (hard links) is rewritten in the one file they share, where a kill
  // part way would leave it torn: through the journal, old and new, as any edit of its records.
  struct stat st {};
  if (fstat(ffd, &st) == 0 && st.st_nlink > 1) {
    std::string old(size_t(getfilesize()), '\0');
    if (!readAt(0, old.data(), old.size())) return fail("cannot read the table: " + platform::lastErrorText());
    TdbfPatch whole;
    whole.bytes = std::move(out);
    whole.oldLength = old.size();
    whole.oldPrefix = std::move(old);
    const int64_t size = int64_t(whole.bytes.size());
    if (!writeTogether({whole}, why, size)) return fail("cannot rewrite the table: " + why);
  } else if (!discardJournal(name, why) || !platform::replaceFileContents(name, out, &why)) {
    return fail("cannot rewrite the table: " + why);
  }
  setfname(name);
  return isOpen();
}

int Tdbf::columnNamed(const std::string& name, int except) const {
  const std::string n = storedName(name, nameCodePage());
  for (int c = 0; c < getcols(); ++c)
    if (c != except && storedName(ColumnName(c), nameCodePage()) == n) return c;
  return -1;
}

bool Tdbf::refuseTakenName(const std::string& name, int except) {
  if (std::string bytes, why; !encodeText(name, nameCodePage(), bytes, why)) return fail("the column name " + name + ": " + why);
  if (columnNamed(name, except) < 0) return true;
  const std::string taken = platform::fromCodePage(storedName(name, nameCodePage()), nameCodePage());
  return fail("the table has a column " + taken + " already: readers would lose one of two columns of a name");
}

bool Tdbf::swapColumns(int a, int b) {
  if (!validCol(a) || !validCol(b)) return false;
  if (a == b) return true;
  auto fields = currentFields();
  std::vector<int> order(fields.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::swap(order[size_t(a)], order[size_t(b)]);
  std::swap(fields[size_t(a)], fields[size_t(b)]);
  std::vector<int> pos = position;
  return rewrite(fields, [&](int, const std::string& old, std::string& rec) {
    rec = old.substr(0, 1);
    for (int c : order) rec += old.substr(size_t(pos[size_t(c)]), size_t(ColumnWidth(c)));
    return true;
  });
}

bool Tdbf::MoveColumnLeft(int col) {
  if (col <= 0 || col >= getcols()) return false;
  return swapColumns(col, col - 1);
}

bool Tdbf::InsertColumn(int col, int dType, int width, int dplaces, const std::string& name) {
  if (!mayWrite()) return false;
  if (col < 0 || col > getcols()) col = getcols();
  if (name.empty() || name.find(',') != std::string::npos) return fail("a column name may be neither empty nor hold a comma");
  TdbfField f = definitionFor(dType, width, dplaces, name);
  if (!refuseTakenName(f.name, -1)) return false;
  // Times and date-times are stored as their dates here, unlike an amended column.
  if (dType == ftTime || dType == ftDateTime) f = {f.name, 8, 'D', 0};
  std::string deflt = dType == ftTime || dType == ftDateTime ? std::string(8, ' ')
                                                             : defaultBytes(f, [&](double v, int d) { return NumberAsDBFstring(v, d); });
  auto fields = currentFields();
  fields.insert(fields.begin() + col, f);
  const int at = col < getcols() ? position[size_t(col)] : dataEnd(), end = dataEnd();
  return rewrite(fields, [&](int, const std::string& old, std::string& rec) {
    rec = old.substr(0, size_t(at)) + deflt + old.substr(size_t(at), size_t(end - at));
    return true;
  });
}

bool Tdbf::DeleteColumns(const std::vector<int>& cols) {
  if (!mayWrite()) return false;
  std::vector<int> keep;
  for (int c = 0; c < getcols(); ++c)
    if (std::find(cols.begin(), cols.end(), c) == cols.end()) keep.push_back(c);
  if (keep.size() == size_t(getcols())) return true;
  auto all = currentFields();
  std::vector<TdbfField> fields;
  for (int c : keep) fields.push_back(all[size_t(c)]);
  std::vector<int> pos = position;
  // The kept fields' bytes are copied as they are: no trip through text forms.
  return rewrite(fields, [&](int, const std::string& old, std::string& rec) {
    rec = old.substr(0, 1);
    for (int c : keep) rec += old.substr(size_t(pos[size_t(c)]), size_t(ColumnWidth(c)));
    return true;
  });
}

bool Tdbf::DeleteColumn(int col) {
  if (!validCol(col)) return false;
  return DeleteColumns({col});
}

bool Tdbf::renameColumn(int col, const std::string& newname) {
  if (!validCol(col)) return false;
  if (newname.empty() || newname.find(',') != std::string::npos) return fail("a column name may be neither empty nor hold a comma");
  std::string n = fieldName(newname, false);
  if (!refuseTakenName(n, col)) return false;
  std::string bytes = nameBytes(n, nameCodePage());
  const std::string stored = platform::fromCodePage(bytes, nameCodePage());
  bytes.resize(11, '\0');
  if (!writeHeaderBytes(32 + int64_t(col) * kDescriptor, bytes)) return false;
  columns->item(col)->name = stored;
  declareCodePage(bytes);
  return true;
}

bool Tdbf::writeHeaderBytes(int64_t address, const std::string& bytes) {
  if (!mayWrite() || !holdForEdit()) return false;
  std::string why;
  const bool ok = unchangedSinceRead(why) && writeAt(address, bytes.data(), bytes.size());
  if (ok) noteOwnWrite();
  releaseIfIdle();
  return ok || fail(why.empty() ? "cannot write the header: " + platform::lastErrorText() : why);
}

bool Tdbf::changedFields(int col, int dType, int width, int dplaces, const std::string& name,
                         std::vector<TdbfField>& fields, TdbfField& added) {
  fields = currentFields();
  added = {};
  if (dType == -1) {
    if (col == -1) return true;
    if (!validCol(col)) return false;
    fields.erase(fields.begin() + col);
    return true;
  }
  if (name.empty() || name.find(',') != std::string::npos) return false;
  added = definitionFor(dType, width, dplaces, name);
  if (col >= 10000) {
    if (!validCol(col % 10000)) return false;
    fields[size_t(col % 10000)] = added;
  } else {
    if (col < 0 || col > getcols()) return false;
    fields.insert(fields.begin() + col, added);
  }
  return true;
}

int Tdbf::generateDefinition(const std::string& target, int col, int dType, int width, int dplaces, const std::string& name) {
  TprocScope proc(*this, "generateDefinition");
  std::vector<TdbfField> fields;
  TdbfField added;
  if (!frestructureBlock.empty() || !changedFields(col, dType, width, dplaces, name, fields, added)) {
    fail(!frestructureBlock.empty() ? frestructureBlock : "no such column, or a name that is empty or holds a comma");
    return -1;
  }
  std::string text;
  for (const TdbfField& f : fields)
    text += f.name + "," + std::to_string(f.width) + "," + std::string(1, f.type) + "," + std::to_string(f.decplaces) + "\r\n";
  std::string why;
  if (!platform::replaceFileContents(target, text, &why)) {
    fail("cannot write " + target + ": " + why);
    return -1;
  }
  return added.width;
}

bool Tdbf::AmendColumn(int col, int dType, int width, int dplaces, const std::string& name) {
  if (!mayWrite() || !validCol(col)) return false;
  const std::string n = fieldName(name.empty() ? ColumnName(col) : name, false);
  if (n.find(',') != std::string::npos) return fail("a column name may not hold a comma");
  if (!refuseTakenName(n, col)) return false;
  const char stored = fletters[size_t(col)];
  if (stored == 'M') {
    // The texts are in the memo file and the field holds their block numbers: a memo stays a
    // memo, and only its name may change.
    if (dType != ftString && dType != ftMemo) return fail("the memo field " + ColumnName(col) + " cannot become another type");
    return renameColumn(col, n);
  }
  if (!std::strchr("CNFLD", stored))
    return fail("the field " + ColumnName(col) + " is of type " + std::string(1, stored) + ", whose values this program does not convert");
  const TdbfField wanted = definitionFor(dType, width, dplaces, n);
  const char letter = wanted.type;
  // Only the header changes while the letter stays: values of another type left in place (a
  // text in a number field, a logical field eight bytes wide) make readers refuse the table, so
  // a new letter rebuilds the table with its values converted.
  // A number field of its own width but other decimals has its values rounded to them in a
  // rebuild: left as they stand, readers of the field's decimals would read them otherwise.
  const bool numeric = letter == 'N' || letter == 'F';
  const bool redecimal = numeric && std::clamp(dplaces, 0, 15) != ColumnDecPlaces(col);
  if (width == ColumnWidth(col) && letter == stored && !redecimal) {
    unsigned char d[kDescriptor];
    if (!readAt(32 + int64_t(col) * kDescriptor, d, sizeof d)) return false;
    const std::string bytes = nameBytes(n, nameCodePage());
    std::memset(d, 0, 11);
    std::memcpy(d, bytes.data(), bytes.size());
    d[11] = uint8_t(letter);
    d[16] = uint8_t(width);
    // Decimals belong to numbers: readers take the byte of a text field for its width's high byte.
    d[17] = uint8_t(numeric ? std::clamp(dplaces, 0, 15) : letter == 'C' ? width >> 8 : 0);
    if (!writeHeaderBytes(32 + int64_t(col) * kDescriptor, std::string(reinterpret_cast<const char*>(d), sizeof d))) return false;
    Tcolumn* c = columns->item(col);
    c->name = platform::fromCodePage(bytes, nameCodePage());
    c->decplaces = numeric ? d[17] : 0;
    c->settype(dataTypeOf(letter, c->decplaces));
    fletters[size_t(col)] = letter;
    declareCodePage(bytes);
    return true;
  }
  std::vector<TdbfField> fields;
  TdbfField f;
  if (!changedFields(10000 + col, dType, width, dplaces, n, fields, f)) return fail("the column cannot be amended so");
  if (width == ColumnWidth(col) && letter == stored) fields[size_t(col)] = f = {n, width, stored, std::clamp(dplaces, 0, 15)};
  // A text field already wider than 255 bytes (its readers read such widths) takes the width
  // asked beyond 255 too, rather than losing every byte past 255.
  else if (letter == 'C' && stored == 'C' && ColumnWidth(col) > 255 && width > 255) fields[size_t(col)].width = f.width = width;
  const char old = stored == 'F' ? 'N' : stored;
  const int at = position[size_t(col)], oldWidth = ColumnWidth(col), end = dataEnd();
  const size_t w = size_t(f.width);
  const char* cp = textCodePage();
  TnumberMarks marks;
  return rewrite(fields, [&](int r, const std::string& rec, std::string& out) {
    const std::string raw = rec.substr(size_t(at), size_t(oldWidth)), t = trimmed(raw);
    const auto shown = [&] { return "row " + std::to_string(r) + " holds \"" + platform::fromCodePage(t, old == 'C' ? cp : kANSI) + "\", "; };
    std::string v;
    switch (letter) {
      case 'C':
        if (old == 'L') {
          const int b = logicalValue(raw);
          v = b == 1 ? "Yes" : b == 0 ? "No" : "";
        } else if (old == 'C') {
          v = raw;
          while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.pop_back();
        } else {
          // A number or a date cut short would be another number or no date at all.
          v = t;
          if (v.size() > w) return fail(shown() + "too wide for a text field of " + std::to_string(w) + "; the column is left as it was");
        }
        v = cutToWidth(v, w, cp);
        break;
      case 'L':
        if (old == 'C') v = !t.empty() && std::strchr("TtYy", t[0]) ? "Y" : "N";
        else if (old == 'N') v = numberText(withoutExponent(t)).find_first_of("123456789") == std::string::npos ? "N" : "Y";
        else if (old == 'L') v = t;
        else if (!t.empty()) return fail(shown() + "a date, which no logical value holds; the column is left as it was");
        break;
      case 'N':
        if (old == 'L') {
          const int b = logicalValue(raw);
          v = b < 0 ? "" : rescaledNumber(b == 1 ? "1" : "0", f.decplaces);
        } else if (old == 'D') {
          v = t;
        } else if (old == 'N' && t.find_first_not_of('*') == std::string::npos) {
          v = "";  // none, or asterisks: a number too wide, which readers read as none
        } else if (old == 'C') {
          // A text becomes the number it says (none for no text), or the change is refused: a
          // number it does not say would stand in the user's place.
          const std::string text = platform::fromCodePage(t, cp);
          std::string why;
          if (!text.empty()) {
            v = userNumber(text.find(',') == std::string::npos ? withoutExponent(text) : text, marks, why);
            if (!v.empty()) v = withinDecimals(v, f.decplaces, "the new field", text, why);
            if (!v.empty()) v = rescaledNumber(v, f.decplaces);  // as wide in decimals as the field, as numbers stand there
            if (v.empty()) return fail("row " + std::to_string(r) + ": " + why + "; the column is left as it was");
          }
        } else {
          // The digits themselves, rescaled as text: through a double a long number loses its last.
          v = rescaledNumber(t, f.decplaces);
          if (v.empty()) v = rescaledNumber("0", f.decplaces);
        }
        if (v.size() > w) return fail(shown() + "too wide for a number field of " + std::to_string(w) + "; the column is left as it was");
        break;
      default: {  // 'D'
        int y = 0, m = 0, d = 0;
        if (old == 'D' || t.empty()) v = t;
        else if (dateParts(t, y, m, d) && realDate(y, m, d)) v = DateAsDBFstring(y, m, d);
        else return fail(shown() + "which is no date (years 1 to 9999); the column is left as it was");
      }
    }
    v = v.substr(0, w);
    v.insert(letter == 'N' ? 0 : v.size(), w - v.size(), ' ');
    out = rec.substr(0, size_t(at)) + v + rec.substr(size_t(at + oldWidth), size_t(end - at - oldWidth));
    return true;
  });
}

bool Tdbf::appendcolumns(const std::string& definitionFile) {
  if (!mayWrite()) return false;
  std::vector<std::string> lines;
  if (!readLines(definitionFile, lines)) return fail("cannot read " + definitionFile);
  auto fields = currentFields();
  size_t before = fields.size();
  for (auto const& l : lines) {
    auto v = splitCommas(l);
    if (v.size() < 4 || v[0].empty()) continue;
    // A name the table has, in any case, is skipped: readers would lose one of the two.
    bool exists = false;
    for (auto const& f : fields) exists = exists || storedName(f.name, nameCodePage()) == storedName(v[0], nameCodePage());
    if (exists) continue;
    if (std::string bytes, why; !encodeText(v[0], nameCodePage(), bytes, why)) return fail("the column name " + v[0] + ": " + why);
    // Each field as readers take it: a letter dBase knows, a logical one byte, a date eight, a
    // memo's block number ten; decimals inside a number's width. Another letter would make
    // readers refuse the whole table, a cut date every record.
    TdbfField f{v[0], std::clamp(std::atoi(v[1].c_str()), 1, 255), v[2].empty() ? 'C' : char(std::toupper(uint8_t(v[2][0]))),
                std::clamp(std::atoi(v[3].c_str()), 0, 255)};
    switch (f.type) {
      case 'L': f.width = 1; break;
      case 'D': f.width = 8; break;
      case 'M':
        if (visualFoxPro(fversion))
          return fail("the memo field " + v[0] +
                      " would hold its block numbers in binary in this Visual FoxPro table, which this program does not write");
        f.width = 10;
        break;
      case 'N': case 'F': break;
      case 'C': break;
      default: return fail("the definition of " + v[0] + " has the type letter " + v[2] + ", which dBase tables do not know");
    }
    f.decplaces = f.type == 'N' || f.type == 'F' ? std::min({f.decplaces, 15, std::max(0, f.width - 2)}) : 0;
    fields.push_back(f);
  }
  if (fields.size() == before) return true;
  // The new fields start with their defaults, written with the records in one go.
  std::string added;
  for (size_t i = before; i < fields.size(); ++i)
    added += defaultBytes(fields[i], [&](double v, int d) { return NumberAsDBFstring(v, d); });
  const int end = dataEnd();
  return rewrite(fields, [&](int, const std::string& old, std::string& rec) {
    rec = old.substr(0, size_t(end)) + added;
    return true;
  });
}

bool Tdbf::makeExtractFromRowNumbers(const std::string& target, const std::vector<int>& rows) {
  if (ffd < 0) return fail("no table open");
  if (!flush()) return false;
  std::string out(size_t(headersize), '\0');
  if (!readAt(0, out.data(), out.size())) return fail("cannot read the header");
  uint32_t n = 0;
  for (int r : rows) {
    std::string rec = record(r);
    if (rec.empty()) continue;  // a row outside the table is left out
    out += rec;
    ++n;
  }
  put32(reinterpret_cast<unsigned char*>(out.data()) + 4, n);
  std::string why, memo;
  // The records keep the block numbers of their notes: the memo file goes beside the extract.
  // in the memo file's own format, named as readers of the table's version look for it.
  if (std::find(fletters.begin(), fletters.end(), 'M') != fletters.end() && platform::readWholeFile(memoFileOf(fname, fversion), memo) &&
      !platform::replaceFileContents(memoFileOf(target, fversion), memo, &why))
    return fail("cannot write the memo file of " + target + ": " + why);
  // The records' texts are in this table's code page: a .cpg that names it goes beside the extract.
  std::string cpg;
  if (codePageFromFile() && !platform::readWholeFile(companionFile(fresolved, "cpg"), cpg)) platform::readWholeFile(companionFile(fname, "cpg"), cpg);
  return placeTable(target, textCodePage(), [&](std::string& w) { return platform::replaceFileContents(target, out, &w); }, why, cpg) ||
         fail("cannot write " + target + ": " + why);
}

bool Tdbf::makeExtract(const std::string& target, const TStringList& IDlist, int idcol) {
  if (IDlist.empty()) return false;
  std::vector<int> rows;
  for (int i = 0; i < IDlist.count(); ++i)
    if (int r = findRowFromValue(idcol, IDlist[i]); r >= 0) rows.push_back(r);
  return makeExtractFromRowNumbers(target, rows);
}

bool Tdbf::makeExtract(const std::string& target, const std::string& IDlistFile, int idcol) {
  std::vector<std::string> lines;
  if (!readLines(IDlistFile, lines)) return fail("cannot read " + IDlistFile);
  TStringList l;
  for (auto const& s : lines) l.add(s);
  return makeExtract(target, l, idcol);
}

bool Tdbf::updateData(const std::string& IDList, const std::string& columnNames, int idcol) {
  std::vector<std::string> lines;
  if (!readLines(IDList, lines)) return fail("cannot read " + IDList);
  std::vector<int> cols;
  for (auto const& n : splitCommas(columnNames))
    if (int c = ColumnFromName(trimmed(n)); c >= 0) cols.push_back(c);
  bool ok = true;
  for (auto const& l : lines) {
    auto v = splitCommas(l);
    int r = findRowFromValue(idcol, v[0]);
    if (r < 0) continue;
    for (size_t i = 0; i < cols.size() && i + 1 < v.size(); ++i) ok = setStringValue(cols[i], r, v[i + 1]) && ok;
  }
  // The last edit is written now: a failure at closing would reach no one.
  return commit() && ok;
}

bool Tdbf::deleteData(const std::string& IDList, int idcol) {
  std::vector<std::string> lines;
  if (!readLines(IDList, lines)) return fail("cannot read " + IDList);
  bool ok = true;
  for (auto const& l : lines)
    if (int r = findRowFromValue(idcol, l); r >= 0) ok = deleteRow(r) && ok;
  return ok;
}
