// Tdbf's values: each field read as text or as a typed value, and written as its field holds it
// or refused with the reason, the field as it was; the code page of a table's texts.
// Invariants of what is written: (1) a text whole in the table's code page (the caller's, the
// .cpg's, the language driver's, else 850), cut only at a character's end; (2) a number field a
// plain decimal (a full stop, no exponent) with no more decimals than the field, right-aligned:
// the number the user's text says; (3) a logical field T, F, Y, N, ? or blank, a date field the
// eight digits of a real date or blanks; (4) the language driver byte names the code page the
// caller asked for once a text is written in it, unless a .cpg does, when neither changes; without
// the caller's word it stays as the table had it.
#include "storage/r_dbase.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "core/os_datatypes.h"
#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_dbase_shared.h"

using namespace dbf;

namespace {
// Blanks a locale groups digits with: a space, a no-break space, a narrow no-break space; and the
// apostrophes of the locales that group with one (typed plain or typographic alike).
constexpr std::string_view kGroupBlanks[] = {" ", "\u00A0", "\u202F"};
constexpr std::string_view kGroupApostrophes[] = {"'", "\u2019"};

template <size_t N>
size_t markAt(std::string_view s, size_t i, const std::string_view (&family)[N]) {
  for (std::string_view g : family)
    if (s.substr(i, g.size()) == g) return g.size();
  return 0;
}
template <size_t N>
bool inFamily(std::string_view mark, const std::string_view (&family)[N]) {
  return std::find(std::begin(family), std::end(family), mark) != std::end(family);
}

size_t groupSpaceAt(std::string_view s, size_t i) { return markAt(s, i, kGroupBlanks); }

// The length of the locale's grouping mark at s[i] (any of its family: every blank where it
// groups with one, either apostrophe where it groups with one), 0 for none.
size_t groupMarkAt(std::string_view s, size_t i, const std::string& grp) {
  if (inFamily(grp, kGroupBlanks)) return markAt(s, i, kGroupBlanks);
  if (inFamily(grp, kGroupApostrophes)) return markAt(s, i, kGroupApostrophes);
  return !grp.empty() && s.substr(i, grp.size()) == grp ? grp.size() : 0;
}

// `body` (no sign) as numbers are written with the decimal mark `dec` and the grouping mark `grp`:
// the grouping mark between threes of digits (blanks of any kind where it is one), the decimal
// mark once, digits after it. The plain decimal it says, or empty. With `zeroLed` a first group
// may be led by a zero, as a reader that takes every such mark for grouping reads it.
std::string groupedNumber(std::string_view body, const std::string& dec, const std::string& grp, bool zeroLed = false) {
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
    } else if (!point && (n = groupMarkAt(body, i, grp)) > 0) {
      groups.emplace_back();
      i += n;
    } else {
      return {};
    }
  }
  // Grouped, the first group holds one to three digits, not led by a zero ("0,001" may be a
  // decimal written the other way), and every later one three.
  if (groups.size() > 1 && (groups[0].empty() || groups[0].size() > 3 || (groups[0][0] == '0' && !zeroLed) ||
                            std::any_of(groups.begin() + 1, groups.end(), [](const std::string& g) { return g.size() != 3; })))
    return {};
  std::string whole;
  for (const std::string& g : groups) whole += g;
  if (whole.empty() && frac.empty()) return {};
  return point ? whole + "." + frac : whole;
}

// `body` as the user's locale writes numbers.
std::string localeNumber(std::string_view body, TnumberMarks& marks) { return groupedNumber(body, marks.decimal(), marks.group()); }

// A plain decimal without a plus sign, leading zeros, trailing decimal zeros or a bare point.
std::string shortestNumber(std::string_view n) {
  const bool negative = !n.empty() && n[0] == '-';
  if (!n.empty() && (n[0] == '-' || n[0] == '+')) n.remove_prefix(1);
  const size_t point = n.find('.');
  std::string_view whole = n.substr(0, point), frac = point == std::string_view::npos ? std::string_view() : n.substr(point + 1);
  while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
  while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
  std::string out = std::string(whole.empty() ? "0" : whole) + (frac.empty() ? "" : "." + std::string(frac));
  return negative && out.find_first_not_of("0.") != std::string::npos ? "-" + out : out;
}

// Whether two plain decimals (an exponent allowed) say the same number.
bool sameNumber(const std::string& a, const std::string& b) {
  constexpr int kEvery = 255;  // as many decimals as any text here holds
  return rescaledNumber(a, kEvery) == rescaledNumber(b, kEvery);
}
}  // namespace

namespace dbf {

platform::TDateTime today() {
  platform::DateParts d = platform::decodeDateTime(platform::nowLocal());
  platform::TDateTime t = 0;
  platform::tryEncodeDate(d.year, d.month, d.day, t);
  return t;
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
  } else if (!codepage.empty() && !platform::sameNoCase(codepage.substr(0, std::min<size_t>(codepage.size(), 4)), "ibm-") &&
             !platform::sameNoCase(codepage.substr(0, std::min<size_t>(codepage.size(), 9)), "ISO-8859-")) {
    // Any other code page may hold characters of several bytes: the cut is where the bytes before
    // it read as the start of the whole text (a character cut in two reads as something else).
    const std::string cp(codepage);
    const std::string whole = platform::fromCodePage(bytes, cp.c_str());
    while (end > 0 && end + 4 > width) {
      const std::string head = platform::fromCodePage(std::string_view(bytes).substr(0, end), cp.c_str());
      if (whole.compare(0, head.size(), head) == 0) break;
      --end;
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

// The number a user's text surely says by the marks it holds, as a plain decimal (an optional
// sign, digits, at most one full stop), or empty with `why` saying why not and `twoReadings` set
// where it says two numbers. A full stop is the decimal point, as numbers are written in files
// and read back, and an exponent ("1.5E-07", as other programs write numbers) says where it
// stands; but where the user's locale may group thousands with a full stop (its decimal mark is
// another), one before exactly three digits says a thousand to the user and one to the file
// ("1.000", "0.500"): such a text is refused, and one that says a number only as the locale
// groups ("1.000.000") is read so. A text with a comma, a blank or an apostrophe between its
// digits is read as the user's locale writes numbers; failing that, a comma is the decimal mark
// where it can be nothing else (the only mark, not before a group of three).
static std::string sureNumber(std::string_view text, TnumberMarks& marks, std::string& why, bool& twoReadings) {
  const std::string t = trimmed(text);
  const size_t from = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const std::string_view body = std::string_view(t).substr(from);
  bool marked = body.find(',') != std::string_view::npos;
  for (size_t i = 0; i < body.size() && !marked; ++i) marked = groupSpaceAt(body, i) > 0 || markAt(body, i, kGroupApostrophes) > 0;
  if (!marked) {
    std::string n = numberText(withoutExponent(t));
    // Where the decimal mark is not a full stop, a full stop may group thousands: so the locale
    // writes them where it groups with one, and so its people read it where it groups with a blank
    // ("1.000" is a thousand to ICU under fr_FR or ru_RU as under de_DE).
    if (body.find('.') != std::string_view::npos && (marks.group() == "." || marks.decimal() != ".")) {
      const std::string_view mantissa = body.substr(0, body.find_first_of("eE"));
      const std::string grouped = groupedNumber(mantissa, marks.decimal(), ".");
      if (!grouped.empty() && n.empty() && mantissa.size() == body.size()) return t.substr(0, from) + grouped;
      // A first group led by a zero ("0.500") is grouping to such a reader too, as "0,500" is
      // where a comma groups.
      const std::string anyGrouped = groupedNumber(mantissa, marks.decimal(), ".", true);
      const std::string thousands =
          anyGrouped.empty() ? std::string() : numberText(withoutExponent(t.substr(0, from) + anyGrouped + std::string(body.substr(mantissa.size()))));
      if (!thousands.empty() && !n.empty() && !sameNumber(thousands, n)) {
        twoReadings = true;
        why = "\"" + std::string(text) + "\" is ambiguous as numbers are written here, where a full stop may group thousands: it may say " +
              thousands + " or " + n + "; write it without grouping, or with the decimal mark \"" + marks.decimal() + "\"";
        return {};
      }
    }
    if (n.empty()) why = "\"" + std::string(text) + "\" is no number";
    return n;
  }
  std::string n = localeNumber(body, marks);
  // Before exactly three digits the comma may as well group thousands: no reading is sure.
  if (n.empty() && std::count(body.begin(), body.end(), ',') == 1 && body.find_first_not_of("0123456789,") == std::string_view::npos &&
      body.find_first_of("0123456789") != std::string_view::npos && body.size() - body.find(',') - 1 != 3) {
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

// Its digits without the zeros that lead or trail them, which no reading changes.
static std::string significantDigits(std::string_view s) {
  std::string d;
  for (char c : s)
    if (c >= '0' && c <= '9') d += c;
  d.erase(0, std::min(d.find_first_not_of('0'), d.size()));
  while (!d.empty() && d.back() == '0') d.pop_back();
  return d;
}

// The text in the characters the rules here know, saying the same number: digits of any script as
// their ASCII digits, the minus sign many locales write (U+2212) as a hyphen, and without the
// invisible marks that set a number's direction in right-to-left text. "١٬٠٠٠٫٥" under ar_EG is
// "1٬000٫5", "−1 000,25" under sv_SE "-1 000,25".
static std::string plainNumberForm(std::string_view text) {
  std::string s = platform::asciiDigits(text);
  for (std::string_view mark : {"\u200E", "\u200F", "\u061C"})
    for (size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, mark.size());
  s = trimmed(s);
  if (s.rfind("\u2212", 0) == 0) s.replace(0, 3, "-");
  return s;
}

// The number a user's text says, as a plain decimal, or empty with `why` saying why not: as the
// rule above reads it; failing that, as the user's locale reads it strictly (ICU), where that is
// the text's only reading ("1.000,5" under fr_FR, where a blank groups thousands but people write
// a full stop for it too; the lakh grouping "12,34,567" under hi_IN). A text that also reads as
// another number where numbers are written otherwise ("0,500": a half, or five hundred) is refused.
// Digits of other scripts read as their ASCII twins do.
static std::string plainUserNumber(std::string_view text, TnumberMarks& marks, std::string& why);

std::string userNumber(std::string_view text, TnumberMarks& marks, std::string& why) {
  const std::string plain = plainNumberForm(text);
  std::string n = plainUserNumber(plain, marks, why);
  // The reason names the text as the user wrote it.
  const std::string quoted = "\"" + plain + "\"";
  if (plain != text && why.rfind(quoted, 0) == 0) why.replace(0, quoted.size(), "\"" + std::string(text) + "\"");
  return n;
}

static std::string plainUserNumber(std::string_view text, TnumberMarks& marks, std::string& why) {
  bool twoReadings = false;
  std::string n = sureNumber(text, marks, why, twoReadings);
  if (!n.empty() || twoReadings) return n;
  const std::string t = trimmed(text);
  const size_t from = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  const std::string_view body = std::string_view(t).substr(from);
  // Digits and the marks numbers are written with only: no exponent, currency or other sign.
  for (size_t i = 0; i < body.size();) {
    size_t k = body[i] == '.' || body[i] == ',' || (body[i] >= '0' && body[i] <= '9') ? 1 : 0;
    if (!k) k = groupSpaceAt(body, i);
    if (!k) k = markAt(body, i, kGroupApostrophes);
    // The locale's own marks, where they are none of those ("٫" and "٬" under ar_EG).
    for (const std::string& own : {marks.decimal(), marks.group()})
      if (!k && !own.empty() && body.substr(i, own.size()) == own) k = own.size();
    if (!k) return {};
    i += k;
  }
  const std::string read = numberText(withoutExponent(platform::localeStrictNumber(body)));
  // ICU's reading holds the text's digits, in order: none dropped or added.
  if (read.empty() || read[0] == '-' || read[0] == '+' || significantDigits(read) != significantDigits(body)) return {};
  // The text's readings as numbers are written elsewhere: one mark its point (a comma as other
  // programs store it too), or a full stop or a comma the decimal mark and another grouping.
  std::vector<std::string> others = {numberText(body)};
  for (const char* grp : {",", " ", "'"}) others.push_back(groupedNumber(body, ".", grp, true));
  for (const char* grp : {".", " ", "'"}) others.push_back(groupedNumber(body, ",", grp, true));
  for (const std::string& other : others) {
    if (!other.empty() && !sameNumber(other, read)) {
      why = "\"" + std::string(text) + "\" is ambiguous: as numbers are written here it says " + t.substr(0, from) + shortestNumber(read) +
            ", as they are written elsewhere " + t.substr(0, from) + shortestNumber(other) + "; write it without grouping, with the decimal mark \"" +
            marks.decimal() + "\"";
      return {};
    }
  }
  why.clear();
  return t.substr(0, from) + read;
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

}  // namespace dbf

// ================================================================ code pages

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
    const std::string named = cpgCodePage(text);
    // As the .cpg names it in messages, without the byte-order mark some programs write first.
    const std::string shown = trimmed(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text).substr(0, 40);
    if (wideUnicode(text) || (!named.empty() && !platform::asciiAsItself(named.c_str())) || (named.empty() && otherLetters(text))) {
      // Its texts would hold NUL bytes, which end a field for readers, or its letters and blanks
      // other bytes than every field's numbers and padding (EBCDIC, any other name of UTF-16):
      // they are read in the code page the header names, and nothing is written (setfname).
      fcpgWide = shown;
      log("Tdbf " + table + ": its .cpg names \"" + fcpgWide + "\", which no dBase field holds");
      return;
    }
    fcpg = named;
    if (fcpg.empty()) {
      fcpgUnknown = shown;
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

// The first text written in a code page the caller asked for (`codepage`, supressOEM) names it
// in the header, so other readers decode it alike; a byte of the table's own that names that code
// page already stays (but see 0x57 below). Without the caller's word the byte stays as the table
// had it: a table that names no code page (0, as many programs write them in UTF-8) is read by
// other readers as its writer meant, and naming one would change how they read every row.
void Tdbf::declareCodePage(const std::string& written) {
  // A .cpg names the code page: the byte stays as the table's writer left it, as does the .cpg.
  if (codePageFromFile()) return;
  // GDAL, which writes 0x57 by default, reads it as ISO-8859-1: the euro and the typographic
  // marks (0x80 to 0x9F in Windows-1252) need the byte every reader takes for Windows-1252, in
  // which the table's other bytes mean what they meant.
  const bool marks = fdriver == 0x57 && platform::sameNoCase(textCodePage(), kANSI) && hasMarks(written);
  if (!marks && codepage.empty() && !supressOEM) return;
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

// ================================================================ reading values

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

bool Tdbf::isNull(int col, int row) {
  if (row == kCurrentRow) row = currentRow();
  if (!validCol(col) || !validIndex(row)) return false;
  const std::string t = trimmed(rawField(col, row));
  const char letter = fletters[size_t(col)];
  return t.empty() || (letter == 'L' && logicalValue(t) == -1) ||
         ((letter == 'N' || letter == 'F') && t.find_first_not_of('*') == std::string::npos);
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

// ================================================================ writing values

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
      // (or kept by one reader and not by another), a comma or a full stop read the wrong way
      // would be another number.
      TnumberMarks marks;
      std::string why;
      const std::string n = userNumber(value, marks, why);
      return writePlainNumber(col, row, n, value, why);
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

bool Tdbf::setNumberText(int col, int row, const std::string& text) {
  if (!mayWrite() || !validCol(col) || !validIndex(row)) return false;
  if (fletters[size_t(col)] != 'N' && fletters[size_t(col)] != 'F') return setStringValue(col, row, text);
  if (trimmed(text).empty()) return writeField(col, row, std::string(size_t(ColumnWidth(col)), ' '));
  return writePlainNumber(col, row, numberText(withoutExponent(text)), trimmed(text), "\"" + trimmed(text) + "\" is no number");
}

bool Tdbf::writePlainNumber(int col, int row, std::string n, const std::string& shown, std::string why) {
  const std::string field = "the field " + ColumnName(col);
  if (!n.empty()) n = withinDecimals(n, numberDecimals(col), field, shown, why);
  if (n.empty()) {
    const bool said = why.find("decimals") != std::string::npos || why.find("ambiguous") != std::string::npos;
    return fail(why + (said ? "" : ", which " + field + " holds"));
  }
  // Written as typed where it fits; else in its shortest form ("+1.50" as "1.5", "007" as "7"),
  // which says the same number, rather than refused as too wide.
  if (int(n.size()) > ColumnWidth(col)) n = shortestNumber(n);
  return writeNumber(col, row, n, [&] { return shown; });
}

std::string Tdbf::NumberAsDBFstring(double value, int decplaces) {
  // As printf's "%.*f" gives it, without its cost (a table of numbers is mostly this).
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, std::clamp(decplaces, 0, 15));
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  if (s == "-0" || (s.rfind("-0.", 0) == 0 && s.find_first_not_of("-0.") == std::string::npos)) s.erase(0, 1);
  return s;
}

std::string Tdbf::NumberTextAsDBFstring(const std::string& text, int decplaces) { return rescaledNumber(text, decplaces); }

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
