// The stateful random test of dBase tables. The bytes of an input choose a table (fields of every
// type, no memo file or one of the three memo formats, a single- or double-byte code page, rows
// another program wrote, numbers as other programs write them, an append a kill cut off, opened
// by its name or through a link from another folder) and then steps: values written as text, numbers, dates and logical
// values, rows added, inserted, deleted and swapped, columns inserted, amended, deleted, swapped
// and renamed, extracts, the table opened again. An in-memory model says what each step leaves,
// or that it is refused; after every step two outside readers (dbfread, and GDAL's OGR through
// its Python binding, the library ogrinfo runs on; tests/storage/dbf_oracle.py) must read what
// the model holds, and a refused step must say why and leave the file's bytes as they were.
// Shared by the fuzz target tests/fuzz/dbase_model_fuzz.cpp and the test that replays its corpus.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/os_datatypes.h"
#include "storage/r_dbase.h"
#include "storage/r_dbase_shared.h"

namespace dbfmodel {

// ---------------------------------------------------------------- the input

// The input's bytes as small numbers; zeros once it is used up.
class Input {
 public:
  // Only the pointer is kept and the bytes are not copied, so the caller's buffer must outlive the
  // Input.
  Input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
  // Each call gives the next byte (0 to 255) and moves on. Past the end it gives 0 without moving,
  // so a short input drives every later choice to its first option.
  int byte() { return at_ < n_ ? p_[at_++] : 0; }
  [[nodiscard]] bool done() const { return at_ >= n_; }
  // Gives a value in [0, k). When k is 0 or 1 it gives 0 and reads nothing. Up to 256 it reads one
  // byte modulo k; above that, two bytes with the high byte first. For example, k = 300 with bytes
  // 0x01 0x2D reads 301, which gives 1.
  int below(int k) { return k <= 1 ? 0 : k <= 256 ? byte() % k : (byte() << 8 | byte()) % k; }
  // When the input is used up, below gives 0, so any percent above zero comes out true. A byte of
  // 150 gives 50, which is false for chance(20).
  bool chance(int percent) { return below(100) < percent; }
  // The vector must not be empty: below(0) gives 0, and that index is read unchecked.
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[size_t(below(int(v.size())))]; }

 private:
  // The Input does not own the bytes; at_ is the read position, and it never passes n_.
  const uint8_t* p_;
  size_t n_, at_ = 0;
};

// ---------------------------------------------------------------- the outside readers

// One python3 process running dbf_oracle.py for the whole run.
class Oracle {
 public:
  // If the pipes cannot be made, the process is never started; the fields stay unset and every
  // read gives an empty answer.
  Oracle() { start(); }
  ~Oracle() { stop(); }
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  // Whether both readers answer: dbfread and GDAL's binding are installed.
  bool ready() {
    // The path cannot exist, so each reader must answer with an error line: the error tag and
    // separator followed by that reader's name. Two such lines, dbfread first, show that both
    // libraries loaded.
    const auto a = read("/nonexistent/none.dbf", "");
    return a.size() == 2 && a[0].rfind("E\x1f" "dbfread", 0) == 0 && a[1].rfind("E\x1f" "gdal", 0) == 0;
  }
  // The answer's lines (see dbf_oracle.py), without the closing "."; empty when the process is
  // gone even once started again.
  std::vector<std::string> read(const std::string& table, const std::string& gdalEncoding) {
    // An empty answer means the process is gone or answered nothing. It is restarted once and
    // asked again. A second empty answer is passed on, and compare turns it into a failure.
    std::vector<std::string> lines = ask(table, gdalEncoding);
    if (lines.empty()) {
      stop();
      start();
      lines = ask(table, gdalEncoding);
    }
    return lines;
  }

 private:
  void start() {
    // This is process-wide. Writing to a child that has died then fails with an error instead of
    // killing the test process.
    signal(SIGPIPE, SIG_IGN);
    int down[2], up[2];
    // O_CLOEXEC keeps these ends out of any later child. dup2 clears the flag on the new
    // descriptors 0 and 1, so the child still keeps its own stdin and stdout.
    if (pipe2(down, O_CLOEXEC) != 0 || pipe2(up, O_CLOEXEC) != 0) return;
    pid_ = fork();
    // In the child, stdin becomes the read end of the request pipe and stdout the write end of the
    // answer pipe. KESTROVA_SOURCE_DIR must be defined when this header is compiled.
    if (pid_ == 0) {
      dup2(down[0], 0);
      dup2(up[1], 1);
      const std::string script = std::string(KESTROVA_SOURCE_DIR) + "/tests/storage/dbf_oracle.py";
      execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit leaves without running the parent's exit handlers or
      // flushing its copied stdio buffers. The parent then reads end of file and gets an empty
      // answer.
      _exit(127);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = down[1];
    from_ = fdopen(up[0], "r");
  }
  void stop() {
    // The request pipe is closed before waiting, so the child sees end of input. Waiting first
    // would depend on the child leaving by itself.
    if (to_ >= 0) ::close(to_);
    if (from_) fclose(from_);
    // Reaps the child, so restarts leave no zombie processes behind.
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    to_ = -1;
    from_ = nullptr;
    pid_ = -1;
  }
  // One request is one line: the table path, a tab, and GDAL's encoding (possibly empty). The
  // answer is read line by line until a lone "." or end of file. An answer cut off by end of file
  // comes back as the lines read so far.
  std::vector<std::string> ask(const std::string& table, const std::string& gdalEncoding) {
    std::vector<std::string> lines;
    const std::string ask = table + "\t" + gdalEncoding + "\n";
    if (to_ < 0 || !from_ || write(to_, ask.data(), ask.size()) != ssize_t(ask.size())) return lines;
    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    // getline gives -1 at end of file or on error, which ends the loop. A line read always counts
    // at least one byte.
    while ((n = getline(&buf, &cap, from_)) > 0) {
      std::string line(buf, size_t(n));
      if (!line.empty() && line.back() == '\n') line.pop_back();
      if (line == ".") break;
      lines.push_back(line);
    }
    free(buf);
    return lines;
  }

  // -1 or null in these fields means no process is running; stop resets them to these values.
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

// ---------------------------------------------------------------- code pages

// A code page the tables are written in: its language driver byte, the encoding GDAL must be
// told where it reads the byte otherwise (0x57: ISO-8859-1 there, Windows-1252 elsewhere), and
// characters beyond ASCII with their bytes in it.
struct Glyph {
  const char* utf8;
  const char* bytes;
};
// The encoding field is the text handed to the oracle for GDAL. Every profile listed here leaves
// it empty.
struct Profile {
  const char* codepage;
  uint8_t driver;
  const char* gdalEncoding;
  std::vector<Glyph> glyphs;
};
inline const std::vector<Profile>& profiles() {
  // Built once, at the first call, and never changed afterwards, so Profile pointers into it stay
  // valid for the whole run.
  static const std::vector<Profile> p = {
      {"ibm-850", 0x02, "", {{"ä", "\x84"}, {"ß", "\xE1"}, {"É", "\x90"}, {"ø", "\x9B"}}},
      {"windows-1252", 0x03, "", {{"€", "\x80"}, {"„", "\x84"}, {"é", "\xE9"}, {"…", "\x85"}}},
      // GDAL reads 0x57 as ISO-8859-1: the table moves to 0x03 with the first euro or typographic
      // mark written into it, and another program's rows under 0x57 hold none.
      {"windows-1252", 0x57, "", {{"€", "\x80"}, {"„", "\x84"}, {"é", "\xE9"}, {"…", "\x85"}}},
      {"windows-936", 0x4D, "", {{"中", "\xD6\xD0"}, {"文", "\xCE\xC4"}, {"字", "\xD7\xD6"}}},
      {"windows-932", 0x13, "", {{"日", "\x93\xFA"}, {"本", "\x96\x7B"}, {"ｶ", "\xB6"}, {"ソ", "\x83\x5C"}, {"表", "\x95\x5C"}}},
      {"windows-1251", 0xC9, "", {{"Ж", "\xC6"}, {"я", "\xFF"}}},
      {"windows-949", 0x4E, "", {{"한", "\xC7\xD1"}, {"국", "\xB1\xB9"}, {"어", "\xBE\xEE"}}},
      {"windows-950", 0x4F, "", {{"中", "\xA4\xA4"}, {"許", "\xB3\x5C"}, {"功", "\xA5\x5C"}}},
  };
  return p;
}

// Whether a code page's bytes hold what GDAL loses under language driver 0x57.
inline bool hasMarks(const std::string& bytes) {
  // Bytes 0x80 to 0x9F are where Windows-1252 puts the euro sign and typographic marks, while
  // ISO-8859-1 puts control codes there. For example, "€" (0x80) counts as a mark and "é" (0xE9)
  // does not.
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) >= 0x80 && uint8_t(c) <= 0x9F; });
}

// A text as characters: each its UTF-8 and its bytes in the code page.
struct Char {
  // For ASCII, and for any character the profile lacks, both strings are the same UTF-8 bytes.
  std::string utf8, bytes;
};
using Text = std::vector<Char>;

inline Text textOf(const std::string& utf8, const Profile& cp) {
  // Splits the text by the length its lead byte gives, then swaps in the profile's bytes where a
  // glyph matches. For example, "aä" under ibm-850 gives {a,a} and {ä,0x84}. Under windows-1251,
  // "ä" keeps its two UTF-8 bytes.
  Text t;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    // A stray continuation byte (0x80 to 0xBF) counts as a 2-byte lead. substr clamps at the end,
    // so a cut-off sequence yields a shorter character.
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    Char c{utf8.substr(i, len), utf8.substr(i, len)};
    for (const Glyph& g : cp.glyphs)
      if (c.utf8 == g.utf8) c.bytes = g.bytes;
    t.push_back(c);
    i += len;
  }
  return t;
}
inline std::string utf8Of(const Text& t) {
  std::string s;
  for (const Char& c : t) s += c.utf8;
  return s;
}
inline std::string bytesOf(const Text& t) {
  std::string s;
  for (const Char& c : t) s += c.bytes;
  return s;
}
// The characters that fit `width` bytes, none cut.
inline Text cut(const Text& t, size_t width) {
  // Stops at the first character that would overflow, even if a later, narrower one would fit. For
  // example, at width 3, "中a" under windows-936 keeps "中a" (3 bytes), while "中中" keeps only one
  // "中".
  Text out;
  size_t used = 0;
  for (const Char& c : t) {
    if (used + c.bytes.size() > width) break;
    used += c.bytes.size();
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- the model

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Only blanks are removed here, unlike trim.
  return s;
}
inline std::string trim(const std::string& s) {
  // Drops every byte up to 0x20 at both ends, which covers control characters as well as blanks.
  size_t a = 0, b = s.size();
  while (a < b && uint8_t(s[a]) <= ' ') ++a;
  while (b > a && uint8_t(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}
inline std::string upper(std::string s) {
  // Only ASCII letters change, so UTF-8 sequences pass through untouched.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}
inline std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Gregorian rule: leap(100) is false and leap(400) is true.
inline bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
inline bool realDate(int y, int m, int d) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years 1 to 9999. February gains its 29th day only in leap years, so day 29 of month 2 fails
  // for year 100.
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days[m - 1] + (m == 2 && leap(y));
}
inline std::string digits8(int y, int m, int d) {
  // Callers pass values already checked by realDate or drawn in range. A five-digit year would
  // give nine digits, and the buffer also holds larger ints.
  char b[48];
  std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
  return b;
}
inline bool allDigits(const std::string& s, size_t least, size_t most) {
  // With least 0, an empty string passes; userNumberOf relies on this for a missing fraction.
  return s.size() >= least && s.size() <= most && s.find_first_not_of("0123456789") == std::string::npos;
}
// The date forms a date field takes; false for any other text.
inline bool dateOf(const std::string& text, int& y, int& m, int& d) {
  // Three forms are accepted: eight digits (the calendar is checked later by realDate); "YYYY-M-D"
  // with one or two digits each, anything after the first blank ignored; and "YYYY month D", where
  // month is a number or a word whose first three letters name a month.
  static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string t = trim(text);
  if (allDigits(t, 8, 8)) {
    // Eight digits are split as 4, 2 and 2 without further checks, so "00001301" gives month 13,
    // which realDate refuses.
    y = std::atoi(t.substr(0, 4).c_str()), m = std::atoi(t.substr(4, 2).c_str()), d = std::atoi(t.substr(6, 2).c_str());
    return true;
  }
  // The part before the first blank; a time such as " 10:00" after it is ignored. For example,
  // "0042-3-5 10:00" gives 42, 3, 5.
  const std::string day = t.substr(0, t.find(' '));
  const size_t a = day.find('-'), b = a == std::string::npos ? a : day.find('-', a + 1);
  // Two dashes are needed. With one dash, the text falls through to the blank-separated form and
  // fails there.
  if (b != std::string::npos) {
    const std::string ys = day.substr(0, a), ms = day.substr(a + 1, b - a - 1), ds = day.substr(b + 1);
    if (!allDigits(ys, 4, 4) || !allDigits(ms, 1, 2) || !allDigits(ds, 1, 2)) return false;
    y = std::atoi(ys.c_str()), m = std::atoi(ms.c_str()), d = std::atoi(ds.c_str());
    return true;
  }
  const size_t p = t.find(' '), q = p == std::string::npos ? p : t.find(' ', p + 1);
  // The text needs exactly two blanks, so "0042 mar 5 x" is refused.
  if (q == std::string::npos || t.find(' ', q + 1) != std::string::npos) return false;
  const std::string ys = t.substr(0, p), mn = lower(t.substr(p + 1, q - p - 1)), ds = t.substr(q + 1);
  if (!allDigits(ys, 4, 4) || !allDigits(ds, 1, 2)) return false;
  int month = -1;
  if (allDigits(mn, 1, 2)) month = std::atoi(mn.c_str());
  // Only the first three letters are compared: "Juli" gives 7 and "MARCH" gives 3. A word shorter
  // than three letters that is not a number leaves month at -1 and is refused.
  for (int i = 0; i < 12 && mn.size() >= 3; ++i)
    if (mn.compare(0, 3, months[i]) == 0) month = i + 1;
  if (month < 0) return false;
  y = std::atoi(ys.c_str()), m = month, d = std::atoi(ds.c_str());
  return true;
}
// A plain decimal, a comma taken for the point; empty for any other text.
inline std::string numberOf(const std::string& text) {
  // Keeps the sign and form as written: "5." stays "5.", ".5" stays ".5", "+5" stays "+5", and
  // "3,25" becomes "3.25". "-", "1.2.3" and "12abc" give empty. Only one point or comma may
  // appear.
  std::string t = trim(text);
  size_t i = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  bool digit = false, point = false;
  for (; i < t.size(); ++i) {
    if (t[i] >= '0' && t[i] <= '9') digit = true;
    else if ((t[i] == '.' || t[i] == ',') && !point) point = true, t[i] = '.';
    else return {};
  }
  return digit ? t : std::string();
}
// A number written with an exponent ("-2.5e-02") as the plain decimal it is ("-0.025"); any other
// text as it stands.
inline std::string expanded(const std::string& text) {
  // Worked through "-2.5e-02": the mantissa is 2.5 and the point moves from 1 to -1. Its digits
  // "25" become "0025" with the point after the first digit, so "0.025". A mantissa without a
  // point gets one first, so "1e5" gives "100000".
  const std::string t = trim(text);
  const size_t e = t.find_first_of("eE");
  if (e == std::string::npos) return t;
  std::string m = numberOf(t.substr(0, e));
  const std::string x = t.substr(e + 1);
  const size_t sign = !x.empty() && (x[0] == '+' || x[0] == '-') ? 1 : 0;
  // The exponent must have one to three digits after an optional sign; otherwise the text is
  // returned trimmed and unchanged.
  if (m.empty() || !allDigits(x.substr(sign), 1, 3)) return t;
  const bool negative = m[0] == '-';
  if (m[0] == '-' || m[0] == '+') m.erase(0, 1);
  if (m.find('.') == std::string::npos) m += '.';
  // atoi reads the exponent's sign itself, so "+05" and "-02" both work.
  int point = int(m.find('.')) + std::atoi(x.c_str());
  m.erase(m.find('.'), 1);
  while (point < 1) m.insert(0, "0"), ++point;
  while (point > int(m.size())) m += '0';
  return (negative ? "-" : "") + m.substr(0, size_t(point)) + (size_t(point) < m.size() ? "." + m.substr(size_t(point)) : "");
}
// Other programs fill a number that does not fit its field with asterisks. The readers then see no
// value.
inline bool asterisks(const std::string& t) { return !t.empty() && t.find_first_not_of('*') == std::string::npos; }

// A user's number as the locale of the tests (C: a full stop the point, commas grouping threes)
// reads it: a comma groups where the digits stand in threes, else it is the point where it is
// the only mark; empty for any other text.
inline std::string userNumberOf(const std::string& text) {
  // Without a comma, this is numberOf. The empty text returns there, before t[0] is read.
  const std::string t = trim(text);
  if (t.find(',') == std::string::npos) return numberOf(t);
  const size_t from = t[0] == '-' || t[0] == '+' ? 1 : 0;
  // body is the text after the sign, whole is the part before the first point, and frac is the
  // part after it.
  const std::string body = t.substr(from), whole = body.substr(0, body.find('.'));
  const std::string frac = whole.size() < body.size() ? body.substr(whole.size() + 1) : "";
  std::vector<std::string> groups(1);
  for (char c : whole) {
    if (c == ',') groups.emplace_back();
    else groups.back().push_back(c);
  }
  // Reading the comma as grouping needs 1 to 3 leading digits, then groups of exactly three. For
  // example, "1,234.5" gives "1234.5" and "12,345" gives "12345": the comma is not the point.
  bool grouped = allDigits(groups[0], 1, 3) && allDigits(frac, 0, 999);
  for (size_t i = 1; i < groups.size(); ++i) grouped = grouped && allDigits(groups[i], 3, 3);
  if (grouped) {
    std::string digits;
    for (const std::string& g : groups) digits += g;
    return t.substr(0, from) + digits + (whole.size() < body.size() ? "." + frac : "");
  }
  // Otherwise a single comma among digits alone is the point: "3,25" gives "3.25" and "-1,5" gives
  // "-1.5". "1,2.5" has a point as well, so it gives empty.
  if (std::count(body.begin(), body.end(), ',') == 1 && body.find_first_not_of("0123456789,") == std::string::npos &&
      body.find_first_of("0123456789") != std::string::npos) {
    std::string n = t;
    n[n.find(',')] = '.';
    return n;
  }
  return {};
}
// A plain decimal with at most `dec` decimals, zeros past them dropped; empty when a digit past
// them is not a zero.
inline std::string withinDecimals(std::string n, int dec) {
  const size_t point = n.find('.');
  // Fewer decimals than dec are left as they are, not padded. For example, "2.5" with dec 3 stays
  // "2.5".
  if (point == std::string::npos || n.size() - point - 1 <= size_t(dec)) return n;
  // Extra decimals may be cut only if all of them are zeros. "2.500" with dec 1 gives "2.5";
  // "2.55" with dec 1 gives empty.
  if (n.find_first_not_of('0', point + 1 + size_t(dec)) != std::string::npos) return {};
  n.resize(point + 1 + size_t(dec));
  // With dec 0, the resize leaves a trailing point, as in "7." from "7.0"; dropping it gives "7".
  if (dec == 0) n.pop_back();
  return n;
}

// A number's text with `dec` decimals, rounded half away from zero digit by digit.
inline std::string rounded(const std::string& text, int dec) {
  // The text goes through expanded and numberOf first, so exponents and a comma as the point are
  // accepted. Anything else gives empty.
  const std::string t = numberOf(expanded(text));
  if (t.empty()) return {};
  const bool negative = t[0] == '-';
  const size_t from = t[0] == '-' || t[0] == '+' ? 1 : 0, point = t.find('.');
  std::string whole = t.substr(from, point == std::string::npos ? std::string::npos : point - from);
  std::string frac = point == std::string::npos ? "" : t.substr(point + 1);
  // Only the first dropped digit decides: "0.45" with dec 1 rounds up to "0.5". Both signs round
  // away from zero.
  const bool up = frac.size() > size_t(dec) && frac[size_t(dec)] >= '5';
  frac.resize(size_t(dec), '0');
  std::string all = whole + frac;
  // Carries through nines. For example, "9.96" with dec 1 gives all "99", which becomes "00" and
  // then "100", read as "10.0".
  if (up) {
    size_t k = all.size();
    while (k > 0 && all[k - 1] == '9') all[--k] = '0';
    if (k == 0) all.insert(0, "1");
    else ++all[k - 1];
  }
  whole = all.substr(0, all.size() - size_t(dec));
  // Leading zeros are stripped; min guards the all-zero case, where find gives npos, and "0" is
  // put back below.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  // A result that is all zeros drops the minus, so "-0.04" with dec 1 gives "0.0".
  const bool zero = all.find_first_not_of('0') == std::string::npos;
  return (negative && !zero ? "-" : "") + whole + (dec ? "." + all.substr(all.size() - size_t(dec)) : "");
}
// -1 unset, 0 no, 1 yes, -2 what no logical field holds.
inline int logical(const std::string& t) {
  // No trimming is done here, so " Y " gives -2. expectText trims before calling this.
  if (t.empty() || t == "?") return -1;
  if (t.size() != 1) return -2;
  if (std::strchr("TtYy", t[0])) return 1;
  if (std::strchr("FfNn", t[0])) return 0;
  return -2;
}

// dec matters for N and F fields; the other types keep 0.
struct Field {
  std::string name;
  char type;
  int width, dec;
};
// A field's decimals as numbers are written with.
inline int decimalsOf(const Field& f) { return f.dec > 0 ? std::min(f.dec, 15) : 0; }

// Each cell as the field holds it: a text (its characters, trailing blanks left off), a number's
// stored text, a logical field's letter, a date's eight digits or a memo's block number; empty
// for blanks.
struct Model {
  // Every row holds exactly one cell per field; each step that changes fields changes every row in
  // step. version is the header's first byte; 3 means no memo file.
  std::vector<Field> fields;
  std::vector<std::vector<Text>> rows;
  uint8_t version = 3;
  uint8_t driver = 0;  // the language driver byte
};

// A field name as the table stores it from the name given: 11 characters, blanks as "_", capitals.
inline std::string fieldName(const std::string& name) {
  // The cut to 11 bytes comes before blanks and capitals, so "longer name a" and "longer name b"
  // both become "LONGER_NAME". That clash is what taken() catches.
  std::string n = name.substr(0, 11);
  std::replace(n.begin(), n.end(), ' ', '_');
  return upper(n);
}

// block is the block number in the memo file where the note starts; text is its UTF-8, which
// dbfread must give for a memo cell holding that number.
struct Note {
  int block;
  std::string text;
};

// ---------------------------------------------------------------- a run

class Run {
 public:
  // The Input and the Oracle are held by reference and must outlive the Run. folder_ is joined to
  // file names without a separator, so it must end with one.
  Run(Input& in, Oracle& oracle, const std::string& folder) : in_(in), oracle_(oracle), folder_(folder) {}

  // The first disagreement, with the steps before it; empty when there is none.
  std::string go() {
    // When the files cannot be written, problem_ is already set and the report holds the single
    // "made" step.
    make();
    if (!problem_.empty()) return report();
    Tdbf t;
    t.setfname(opened_);
    if (!t.writable()) return "the table does not open for writing: " + t.err();
    // The table is checked before any step, so a fault in opening, such as a cut-off append, shows
    // up under its own name.
    check(t, "the table as made");
    // At most 40 steps. The loop stops at the first disagreement, or once the input is used up, so
    // no trailing run of zero-byte choices is played.
    for (int step = 0; step < 40 && problem_.empty() && !in_.done(); ++step) one(t);
    t.setfname("");
    return problem_.empty() ? std::string() : report();
  }

 private:
  // ---- the table
  void make() {
    // What else the table meets: a link it is opened through, numbers as other programs write
    // them, an append a kill cut off.
    const int family = in_.byte();
    // Bits 0 and 1 zero choose the link, bits 2 and 3 zero choose the cut-off append, and bit 4
    // chooses other programs' numbers. For example, family 0x10 sets all three, and 0xFF sets
    // none.
    const bool throughLink = (family & 3) == 0, tornAppend = (family >> 2 & 3) == 0;
    othersNumbers_ = (family >> 4 & 1) != 0;
    cp_ = &profiles()[size_t(in_.below(int(profiles().size())))];
    m_.driver = cp_->driver;
    // 3 writes no memo file. 0xF5 writes a .fpt; 0x83 and 0x8B write a .dbt, each in its own
    // layout in makeNotes.
    static const uint8_t memoVersions[] = {3, 0x83, 0x8B, 0xF5};
    m_.version = memoVersions[in_.below(4)];
    // One to five fields, named by type letter and position ("C0", "N1"), so they never clash with
    // each other or with NOTE.
    const int n = 1 + in_.below(5);
    for (int i = 0; i < n; ++i) {
      Field f{"", "CNFLD"[in_.below(5)], 0, 0};
      f.name = std::string(1, f.type) + std::to_string(i);
      switch (f.type) {
        case 'C': f.width = 1 + in_.below(in_.chance(10) ? 254 : 24); break;
        case 'N': case 'F':
          // N is 1 to 18 wide and F is 3 to 20. Decimals leave at least two places for the point
          // and a digit: width 5 allows 0 to 3.
          f.width = (f.type == 'F' ? 3 : 1) + in_.below(18);
          f.dec = f.width > 2 ? in_.below(std::min(f.width - 2, 6) + 1) : 0;
          break;
        case 'L': f.width = 1; break;
        default: f.width = 8;
      }
      m_.fields.push_back(f);
    }
    // A table with a memo file gets one NOTE field at a random position. Since the number of
    // fields is never allowed to drop to zero, every later step has at least one column.
    if (m_.version != 3) m_.fields.insert(m_.fields.begin() + in_.below(n + 1), Field{"NOTE", 'M', 10, 0});
    // The notes come before the rows because initialValue picks memo cells from the notes' blocks.
    makeNotes();
    const int rows = in_.below(7);
    for (int r = 0; r < rows; ++r) {
      std::vector<Text> row;
      for (const Field& f : m_.fields) row.push_back(initialValue(f));
      m_.rows.push_back(row);
    }
    // path_ is always the real file, and the readers and byte checks use it; opened_ is what the
    // table is opened by.
    path_ = folder_ + "model.dbf";
    std::string bytes = tableBytes(m_, cp_->driver);
    std::string torn;
    if (tornAppend && rows > 0) {
      // Our append killed between its records and its count, or part way through a record (the
      // header's transaction byte still set, as the append leaves it while it runs): the next
      // opening for writing counts the whole records and cuts the part off.
      const int counted = in_.below(rows + 1);
      // The count is written little-endian into bytes 4 and 5; fewer than seven rows means the
      // high byte is zero. The model keeps every row, so the first check requires each whole
      // record to be counted, whatever the header says.
      bytes[4] = char(counted), bytes[5] = 0;
      bytes[14] = char(dbf::kAppending);
      // The bytes after the header over the rows give one record's length, since tableBytes adds
      // nothing after the records. So part is shorter than a whole record: for 3 rows of 20 bytes,
      // 0 to 19.
      const size_t part = size_t(in_.below(int(bytes.size() - headerSize(m_)) / rows));
      // A partial record starts like a live one, with a blank in its deletion flag, followed by
      // filler.
      bytes += std::string(part ? " " : "") + std::string(part ? part - 1 : 0, 'x');
      torn = ", killed part way through an append (counted " + std::to_string(counted) + ", " + std::to_string(part) + " bytes of a record more)";
    }
    if (!writeFile(path_, bytes)) problem_ = "cannot write " + path_;
    if (m_.version != 3 && !writeFile(folder_ + (m_.version == 0xF5 ? "model.fpt" : "model.dbt"), memo_))
      problem_ = "cannot write the memo";
    opened_ = path_;
    // Only the table is linked. The memo file lies only beside model.dbf, and the link points
    // there relative to via/.
    if (throughLink) {
      opened_ = folder_ + "via/model.dbf";
      std::filesystem::create_directories(folder_ + "via");
      // create_symlink throws when the name already exists, so a link left by an earlier run is
      // removed first.
      std::filesystem::remove(opened_);
      std::filesystem::create_symlink("../model.dbf", opened_);
    }
    log("made: code page " + std::string(cp_->codepage) + " (byte " + std::to_string(cp_->driver) + "), version " +
        std::to_string(m_.version) + ", " + describeFields() + ", " + std::to_string(rows) + " rows" + torn +
        (throughLink ? ", opened through a link" : ""));
  }
  // 32 bytes of file header, 32 per field descriptor, and one terminating byte. Three fields give
  // 129.
  static size_t headerSize(const Model& m) { return 32 * m.fields.size() + 33; }

  // Notes in the memo file in the table's format: three, the second over several blocks.
  void makeNotes() {
    // Cleared first, so a table without a memo file has no notes and memo cells stay blank.
    notes_.clear();
    memo_.clear();
    if (m_.version == 3) return;
    const bool fox = m_.version == 0xF5;
    // The first 512 bytes are the memo file's header, so the first note starts at block 1 with
    // 512-byte blocks, or at block 8 with 64-byte blocks.
    const size_t block = fox ? 64 : 512;
    memo_.assign(512, '\0');
    // The second note is over 700 bytes, so it spans two 512-byte blocks or twelve 64-byte ones.
    // The third carries the code page's first glyph, so memo text beyond ASCII is read too.
    const std::string texts[] = {"first note", std::string(700, 'x') + " long", "third " + std::string(cp_->glyphs[0].utf8)};
    for (const std::string& utf8 : texts) {
      const std::string text = bytesOf(textOf(utf8, *cp_));
      // Worked for 0x83 and 0x8B: notes at blocks 1, 2 and 4, next free 5. For 0xF5: blocks 8, 9
      // and 21, next free 22.
      notes_.push_back({int(memo_.size() / block), utf8});
      auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
      auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
      // 0xF5 puts a big-endian type and length before the text. 0x83 ends the text with two 0x1A
      // bytes. 0x8B writes a marker and a little-endian length that counts its own 8 bytes, then
      // the text and two 0x1F bytes.
      std::string b = fox ? be32(1) + be32(uint32_t(text.size())) + text
                    : m_.version == 0x83 ? text + "\x1a\x1a"
                                         : std::string("\xff\xff\x08\x08") + le32(uint32_t(text.size() + 8)) + text + "\x1f\x1f";
      // Each note is padded with zeros to whole blocks, so the next note starts on a block
      // boundary and memo_.size() / block is its number.
      b.resize((b.size() + block - 1) / block * block, '\0');
      memo_ += b;
    }
    const uint32_t next = uint32_t(memo_.size() / block);
    // The next free block goes in the first four bytes: big-endian for 0xF5, little-endian
    // otherwise.
    for (int i = 0; i < 4; ++i) memo_[size_t(fox ? i : i)] = fox ? char(next >> (8 * (3 - i))) : char(next >> (8 * i));
    // The 0xF5 header holds the block size in bytes 6 and 7; byte 6 stays zero for 64.
    if (fox) memo_[7] = char(block);
  }

  Text initialValue(const Field& f) {
    // One cell in five starts blank.
    if (in_.chance(20)) return {};
    switch (f.type) {
      // Under 0x57 the text has no marks, as another program's rows hold none. It is cut to the
      // width in code-page bytes, then trailing blanks are dropped to match how the model holds
      // text.
      case 'C': return textOf(rtrim(utf8Of(cut(textOf(randomText(m_.driver == 0x57), *cp_), size_t(f.width)))), *cp_);
      case 'N': case 'F': {
        if (othersNumbers_ && in_.chance(30)) {
          // As other programs write them: an exponent (in fields with decimals, which GDAL reads
          // as reals; it reads a whole number's field by its leading digits), or asterisks for a
          // number too wide.
          if (decimalsOf(f) == 0) return textOf(std::string(size_t(f.width), '*'), *cp_);
          if (in_.chance(30)) return textOf(std::string(size_t(f.width), '*'), *cp_);
          char b[64];
          // Precision 0 to 3 and a value that scales down by up to 10^7. For example, -12.345 with
          // "%.2e" gives "-1.23e+01", nine characters.
          std::snprintf(b, sizeof b, in_.chance(50) ? "%.*E" : "%.*e", in_.below(4), (in_.below(200000) - 100000) / std::pow(10.0, in_.below(8)));
          // A text longer than the field leaves the cell blank rather than cut.
          return std::strlen(b) <= size_t(f.width) ? textOf(b, *cp_) : Text{};
        }
        // The fraction is not zero-padded (".7" for 7), and the value is rounded to the field's
        // decimals. For example, "1234.56" with dec 1 gives "1234.6", which is blank in a field 5
        // wide.
        std::string v = rounded(std::to_string(in_.below(100000) - 500) + "." + std::to_string(in_.below(1000)), decimalsOf(f));
        return v.size() <= size_t(f.width) ? textOf(v, *cp_) : Text{};
      }
      // Any of the nine letters, including "?", the unset mark.
      case 'L': return textOf(std::string(1, "TtYyFfNn?"[in_.below(9)]), *cp_);
      // Days stop at 28, so every month and year drawn is a real date.
      case 'D': return textOf(digits8(1 + in_.below(9999), 1 + in_.below(12), 1 + in_.below(28)), *cp_);
      // A real note's block, so dbfread must give that note's text.
      default: return notes_.empty() ? Text{} : textOf(std::to_string(in_.pick(notes_).block), *cp_);
    }
  }

  // The table's bytes as another program writes them: the header, the fields, the records.
  std::string tableBytes(const Model& m, uint8_t driver) const {
    // The header's first byte is the version. Byte 29 is the driver, taken from the argument
    // rather than from the model.
    std::string h(32, '\0');
    h[0] = char(m.version);
    h[1] = 124, h[2] = 1, h[3] = 2;
    auto put16 = [&](size_t at, uint32_t v) { h[at] = char(v), h[at + 1] = char(v >> 8); };
    // The row count, little-endian; only the low 16 bits are written.
    h[4] = char(m.rows.size()), h[5] = char(m.rows.size() >> 8);
    // One byte per record for the deletion flag, plus each field's width.
    size_t rec = 1;
    for (const Field& f : m.fields) rec += size_t(f.width);
    put16(8, uint32_t(headerSize(m)));
    put16(10, uint32_t(rec));
    h[29] = char(driver);
    // Each descriptor holds the name in bytes 0 to 10, the type at 11, the width at 16 and the
    // decimals at 17; the rest are zeros.
    for (const Field& f : m.fields) {
      std::string d(32, '\0');
      d.replace(0, f.name.size(), f.name);
      d[11] = f.type;
      d[16] = char(f.width);
      d[17] = char(f.dec);
      h += d;
    }
    h += '\x0D';
    for (const auto& row : m.rows) {
      // A blank deletion flag marks each record as live. No end-of-file byte follows the last
      // record.
      h += ' ';
      for (size_t c = 0; c < m.fields.size(); ++c) h += padded(m.fields[c], bytesOf(row[c]));
    }
    return h;
  }
  static std::string padded(const Field& f, std::string v) {
    const size_t w = size_t(f.width);
    // Numbers and memo block numbers sit at the right, and everything else at the left. For
    // example, N width 6 with "-1.5" gives "  -1.5".
    const bool right = f.type == 'N' || f.type == 'F' || f.type == 'M';
    // A value longer than the field is cut to its width.
    v.insert(right ? 0 : v.size(), w - std::min(w, v.size()), ' ');
    return v.substr(0, w);
  }

  // ---- values to write
  // `noMarks`: none of the characters GDAL loses under 0x57, as another program writing that byte.
  std::string randomText(bool noMarks = false) {
    static const char* ascii[] = {"a", "b", "Z", "0", "7", " ", "-", "'", ".", "x y"};
    // One text in five starts with a blank, which C fields keep and the number and date paths
    // trim.
    std::string s = in_.chance(20) ? " " : "";
    const int n = in_.below(14);
    for (int i = 0; i < n; ++i) {
      const Glyph& g = in_.pick(cp_->glyphs);
      // A glyph is picked whether or not it is used, so the input is read the same way in both
      // cases. Under noMarks, a glyph with bytes from 0x80 to 0x9F gives way to an ASCII piece.
      s += in_.chance(30) && !(noMarks && hasMarks(g.bytes)) ? g.utf8 : ascii[in_.below(10)];
    }
    return s;
  }
  // A text or a name written into a table of 0x57 moves it to 0x03 when it holds a mark.
  static void wrote(Model& next, const std::string& bytes) {
    // Only 0x57 moves, and it moves to 0x03, the other Windows-1252 profile, so the readers decode
    // the marks the same way.
    if (next.driver == 0x57 && hasMarks(bytes)) next.driver = 0x03;
  }
  std::string numberText() {
    static const std::vector<std::string> odd = {"12abc", "1e5", "--1", "1.2.3", "", " ", "+5", "5.", ".5", "-0", "3,25", " 42 ", "-"};
    // Fixed texts that test parsing edges: exponents, doubled signs, two points, blanks, a lone
    // sign and a comma as the point.
    if (in_.chance(30)) return in_.pick(odd);
    // Up to 65535, or one time in five multiplied by 100003 (up to about 6.55e9), so widths and
    // 32-bit limits are crossed.
    std::string s = (in_.chance(30) ? "-" : "") + std::to_string(int64_t(in_.below(1 << 16)) * (in_.chance(20) ? 100003 : 1));
    if (in_.chance(50)) s += "." + std::to_string(in_.below(100000));
    return s;
  }
  std::string logicalText() {
    // Mixes what a logical field takes, including words that expectText maps to Y and N, with
    // words it refuses, such as "maybe", "x" and "TT".
    static const std::vector<std::string> v = {"T", "t", "Y", "y", "F", "f", "N", "n", "?", "", "yes", "No", "TRUE", "false", "maybe", "x", "TT", " Y "};
    return in_.pick(v);
  }
  void randomDate(int& y, int& m, int& d) {
    // Years 0, 10000 and 12345, month 0 or 13, and day 0 or 31 in short months make realDate
    // refuse.
    static const int years[] = {1, 999, 1000, 1999, 2023, 2024, 9999, 0, 10000, 12345};
    y = years[in_.below(10)];
    m = in_.chance(90) ? 1 + in_.below(12) : in_.chance(50) ? 0 : 13;
    d = in_.chance(90) ? 1 + in_.below(31) : 0;
  }
  std::string dateText() {
    static const char* names[] = {"January", "feb", "MARCH", "Dec", "june", "Juli"};
    int y, m, d;
    randomDate(y, m, d);
    char b[64];
    switch (in_.below(5)) {
      // A five-digit year makes this nine digits. For example, year 12345 gives "123450101", which
      // has no dash or blank, so dateOf refuses it.
      case 0: std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d); break;
      case 1: std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d); break;
      // Unpadded month and day with a time after a blank; dateOf reads only the part before the
      // blank.
      case 2: std::snprintf(b, sizeof b, "%04d-%d-%d 10:00", y, m, d); break;
      case 3: std::snprintf(b, sizeof b, "%04d %s %d", y, names[in_.below(6)], d); break;
      // The empty text blanks a date field; "tomorrow" is refused.
      default: return in_.chance(50) ? "" : "tomorrow";
    }
    return b;
  }
  std::string memoText() {
    // "" and "0" clear a memo cell; "abc" and "12x" are refused. With no notes, only these are
    // tried.
    if (notes_.empty() || in_.chance(25)) return in_.pick(std::vector<std::string>{"", "0", "abc", "12x"});
    return std::to_string(in_.pick(notes_).block);
  }
  std::string valueFor(const Field& f) {
    // One value in ten is text whatever the field's type, so refusals of text in number, date and
    // logical fields are exercised.
    if (in_.chance(10)) return randomText();  // a text whatever the field
    switch (f.type) {
      case 'C': return randomText();
      case 'N': case 'F': return numberText();
      case 'L': return logicalText();
      case 'D': return dateText();
      default: return memoText();
    }
  }

  // What setStringValue leaves in a field: false when it is refused.
  bool expectText(const Field& f, const std::string& value, Text& cell) const {
    // value is trimmed for every type except C, whose cell keeps leading blanks and loses only the
    // trailing ones past the cut.
    const std::string t = trim(value);
    switch (f.type) {
      case 'C': cell = textOf(rtrim(utf8Of(cut(textOf(value, *cp_), size_t(f.width)))), *cp_); return true;
      case 'N': case 'F': {
        if (t.empty()) return cell = {}, true;
        // The number the text says with every decimal, or refused; an exponent says a number too.
        std::string n = withinDecimals(userNumberOf(value.find(',') == std::string::npos ? expanded(value) : value), decimalsOf(f));
        if (n.empty()) return false;
        if (n.size() > size_t(f.width)) return false;
        cell = textOf(n, *cp_);
        return true;
      }
      case 'L': {
        const std::string l = lower(t);
        // "yes" and "true" become Y, and "no" and "false" become N, in any case. The empty text
        // gives -1 and blanks the cell; "?" is kept as it is.
        const std::string v = l == "yes" || l == "true" ? "Y" : l == "no" || l == "false" ? "N" : t;
        if (logical(v) == -2) return false;
        cell = textOf(v, *cp_);
        return true;
      }
      case 'D': {
        if (t.empty()) return cell = {}, true;
        int y, m, d;
        // The untrimmed value goes to dateOf, which trims it; realDate then refuses dates such as
        // day 31 of month 4.
        if (!dateOf(value, y, m, d) || !realDate(y, m, d)) return false;
        cell = textOf(digits8(y, m, d), *cp_);
        return true;
      }
      default:  // 'M': nothing, 0, or where a note starts
        // Digits only, no wider than the field.
        if (t.find_first_not_of("0123456789") != std::string::npos || t.size() > size_t(f.width)) return false;
        // A non-zero number must, after its leading zeros, be a block where a note starts. For
        // example, "0004" with a note at block 4 is accepted and held as "0004". "0" and "000"
        // clear the cell.
        if (!t.empty() && std::strtoull(t.c_str(), nullptr, 10) != 0 &&
            std::none_of(notes_.begin(), notes_.end(), [&](const Note& n) { return std::to_string(n.block) == t.substr(t.find_first_not_of('0')); }))
          return false;
        cell = textOf(t, *cp_);
        return true;
    }
  }
  // Called only with finite values. 400 bytes fit any finite double written with %f.
  static std::string numberAsStored(double v, int dec) {
    char b[400];
    std::snprintf(b, sizeof b, "%.*f", dec, v);
    std::string s = b;
    // A value that rounds to zero loses its minus sign, so -0.004 with two decimals is held as
    // "0.00".
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);
    return s;
  }

  // ---- one step
  void one(Tdbf& t) {
    // The fields never drop to zero (DeleteColumn refuses the last one), so nf is at least 1,
    // while nr may be 0.
    const int nf = int(m_.fields.size()), nr = int(m_.rows.size());
    // Each index is one past the end in about one step in twenty, so refusals of columns and rows
    // out of range are exercised.
    const int col = in_.below(nf + (in_.chance(5) ? 1 : 0)), row = in_.below(nr + (in_.chance(5) ? 1 : 0));
    const bool validCell = col < nf && row < nr;
    // The file's bytes before the step, so a refused step can be shown to leave them exactly as
    // they were.
    const std::string before = readFile(path_);
    Model next = m_;
    // expect is whether the model takes the step; mustSay is whether a refusal must come with an
    // error text.
    bool expect = true, mustSay = true;
    std::string what;
    bool got = false;
    // Draws 0 to 18; 17 has no case of its own and goes to the default.
    switch (in_.below(19)) {
      case 0: case 1: case 2: {
        // Out of range, the field is value-initialised and never read, since validCell is false
        // and the && in expect stops before expectText.
        const Field f = col < nf ? m_.fields[size_t(col)] : Field{};
        const std::string v = col < nf ? valueFor(f) : "x";
        what = "setStringValue(" + std::to_string(col) + ", " + std::to_string(row) + ", \"" + v + "\")";
        Text cell;
        expect = validCell && expectText(f, v, cell);
        mustSay = validCell;
        if (expect) next.rows[size_t(row)][size_t(col)] = cell;
        // Only text fields can carry marks into the file, so only they can move a 0x57 table to
        // 0x03.
        if (expect && f.type == 'C') wrote(next, bytesOf(cell));
        got = t.setStringValue(col, row, v);
        break;
      }
      case 3: {
        // Small values from -1000 to 999, or large ones from byte × 2^40 − 2^45. Byte 0 gives
        // −35184372088832 (fifteen characters with its sign), and byte 32 gives 0.
        const int64_t v = in_.chance(50) ? int64_t(in_.below(2000)) - 1000 : (int64_t(in_.byte()) << 40) - (int64_t(1) << 45);
        what = "setIntegerValue(" + std::to_string(col) + ", " + std::to_string(row) + ", " + std::to_string(v) + ")";
        mustSay = validCell;
        if (validCell) {
          const Field& f = m_.fields[size_t(col)];
          const int dec = decimalsOf(f);
          // A number field gets the integer and dec zeros, checked only against the width. For
          // example, dec 2 and -7 give "-7.00". Other types get the same text through expectText.
          const std::string s = std::to_string(v) + (dec ? "." + std::string(size_t(dec), '0') : "");
          Text cell;
          if (f.type == 'N' || f.type == 'F') expect = s.size() <= size_t(f.width), cell = textOf(s, *cp_);
          else expect = expectText(f, s, cell);
          if (expect) next.rows[size_t(row)][size_t(col)] = cell;
        } else {
          expect = false;
        }
        got = t.setIntegerValue(col, row, v);
        break;
      }
      case 4: {
        static const double odd[] = {0.125, -0.004, 1e15, 2.5, NAN, INFINITY, -1234.5678};
        const double v = in_.chance(40) ? odd[in_.below(7)] : (in_.below(1 << 20) - (1 << 19)) / 64.0;
        what = "setDoubleValue(" + std::to_string(col) + ", " + std::to_string(row) + ", " + std::to_string(v) + ")";
        mustSay = validCell;
        if (validCell) {
          const Field& f = m_.fields[size_t(col)];
          // NaN and infinity give no text, and any field must refuse them.
          const std::string s = std::isfinite(v) ? numberAsStored(v, decimalsOf(f)) : "";
          Text cell;
          if (s.empty()) expect = false;
          else if (f.type == 'N' || f.type == 'F') expect = s.size() <= size_t(f.width), cell = textOf(s, *cp_);
          else expect = expectText(f, s, cell);
          if (expect) next.rows[size_t(row)][size_t(col)] = cell;
        } else {
          expect = false;
        }
        got = t.setDoubleValue(col, row, v);
        break;
      }
      case 5: {
        const bool v = in_.chance(50);
        what = "setBooleanValue(" + std::to_string(col) + ", " + std::to_string(row) + ", " + (v ? "true" : "false") + ")";
        Text cell;
        // The logical value goes to non-logical fields as the letter Y or N, so a number or date
        // field refuses it, and a text field stores the letter.
        expect = validCell && expectText(m_.fields[size_t(col)], v ? "Y" : "N", cell);
        mustSay = validCell;
        if (expect) next.rows[size_t(row)][size_t(col)] = cell;
        got = t.setBooleanValue(col, row, v);
        break;
      }
      case 6: {
        int y, m, d;
        randomDate(y, m, d);
        what = "setDateValue(" + std::to_string(col) + ", " + std::to_string(row) + ", " + std::to_string(y) + ", " +
               std::to_string(m) + ", " + std::to_string(d) + ")";
        Text cell;
        mustSay = validCell;
        // A date that is not real is refused whatever the field. Otherwise non-date fields get the
        // eight digits through the text path.
        expect = validCell && realDate(y, m, d);
        if (expect) {
          const Field& f = m_.fields[size_t(col)];
          if (f.type == 'D') cell = textOf(digits8(y, m, d), *cp_);
          else expect = expectText(f, digits8(y, m, d), cell);
        }
        if (expect) next.rows[size_t(row)][size_t(col)] = cell;
        got = t.setDateValue(col, row, y, m, d);
        break;
      }
      case 7: {
        // Rows added and filled in one go, none written before the last.
        const int n = 1 + (in_.chance(20) ? in_.below(60) : 0);
        what = "addrow x" + std::to_string(n);
        got = true;
        for (int i = 0; i < n && got; ++i) {
          const int r = t.addrow();
          // Each new row must get the next index. Each model row is added even on a mismatch, but
          // a mismatch fails the run before next is adopted.
          got = r == int(next.rows.size());
          next.rows.emplace_back(m_.fields.size());
          if (got && !m_.fields.empty()) {
            const int c = in_.below(nf);
            const std::string v = valueFor(m_.fields[size_t(c)]);
            Text cell;
            // Only values the model takes are written, so every setStringValue here must succeed.
            // expect stays true throughout.
            if (expectText(m_.fields[size_t(c)], v, cell)) {
              next.rows.back()[size_t(c)] = cell;
              if (m_.fields[size_t(c)].type == 'C') wrote(next, bytesOf(cell));
              got = t.setStringValue(c, r, v);
              what += " [" + std::to_string(c) + "]=\"" + v + "\"";
            }
          }
        }
        break;
      }
      case 8: {
        const bool copy = in_.chance(50);
        what = std::string(copy ? "insertRowAsCopy(" : "insertRow(") + std::to_string(row) + ")";
        // Only an existing row is a valid place, so inserting at the row count, or into an empty
        // table, must be refused. Such a refusal need not give a reason.
        expect = row < nr;
        mustSay = false;
        if (expect) next.rows.insert(next.rows.begin() + row, copy ? m_.rows[size_t(row)] : std::vector<Text>(m_.fields.size()));
        got = copy ? t.insertRowAsCopy(row) : t.insertRow(row);
        break;
      }
      case 9: {
        what = "deleteRow(" + std::to_string(row) + ")";
        expect = row < nr;
        mustSay = false;
        if (expect) next.rows.erase(next.rows.begin() + row);
        got = t.deleteRow(row);
        break;
      }
      case 10: {
        const int other = in_.below(nr + 1);
        what = "Swaprows(" + std::to_string(row) + ", " + std::to_string(other) + ")";
        // Both rows must exist; swapping a row with itself is taken and changes nothing.
        expect = row < nr && other < nr;
        mustSay = false;
        if (expect) std::swap(next.rows[size_t(row)], next.rows[size_t(other)]);
        got = t.Swaprows(row, other);
        break;
      }
      case 11: insertColumn(t, next, expect, what, got); break;
      case 12: case 13: amendColumn(t, next, expect, what, got); break;
      case 14: {
        what = "DeleteColumn(" + std::to_string(col) + ")";
        // The last column is never deleted. An index out of range must come with a reason, while
        // refusing the last column need not.
        expect = col < nf && nf > 1;
        mustSay = col < nf;
        if (expect) {
          next.fields.erase(next.fields.begin() + col);
          for (auto& r : next.rows) r.erase(r.begin() + col);
          // Deleting the only memo field leaves the model at version 3.
          rewritten(next);
        }
        got = t.DeleteColumn(col);
        break;
      }
      case 15: {
        // other is always a valid column, since nf is at least 1.
        const int other = in_.below(nf);
        what = "swapColumns(" + std::to_string(col) + ", " + std::to_string(other) + ")";
        expect = col < nf;
        mustSay = false;
        if (expect && col != other) {
          std::swap(next.fields[size_t(col)], next.fields[size_t(other)]);
          for (auto& r : next.rows) std::swap(r[size_t(col)], r[size_t(other)]);
          rewritten(next);
        }
        got = t.swapColumns(col, other);
        break;
      }
      case 16: {
        static const std::vector<std::string> names = {"name", "N1", "c0", "x y", "longer name a", "longer name b", "a,b", ""};
        const std::string name = in_.chance(10) ? glyphName() : in_.pick(names);
        what = "renameColumn(" + std::to_string(col) + ", \"" + name + "\")";
        // Names that become the same after fieldName clash. For example, renaming another column
        // to "longer name b" when one is already LONGER_NAME is refused. Renaming a column to its
        // own name is taken.
        const std::string n = fieldName(name);
        mustSay = col < nf;
        // Empty names and names with a comma are refused; the comma test is on the name as given.
        expect = mustSay && !name.empty() && name.find(',') == std::string::npos && !taken(n, col);
        // The stored name's bytes can move a 0x57 table to 0x03, as written text does.
        if (expect) next.fields[size_t(col)].name = n, wrote(next, bytesOf(textOf(n, *cp_)));
        got = t.renameColumn(col, name);
        break;
      }
      case 18: {
        // Edits of several records before they are written: each record goes to the file, through
        // the journal, when the next is wanted; the last at the commit or the closing.
        const int n = 2 + in_.below(6);
        what = "edits";
        got = true;
        for (int i = 0; i < n && got && nf > 0 && nr > 0; ++i) {
          const int c = in_.below(nf), r = in_.below(nr);
          const std::string v = valueFor(m_.fields[size_t(c)]);
          Text cell;
          const bool ok = expectText(m_.fields[size_t(c)], v, cell);
          if (ok) next.rows[size_t(r)][size_t(c)] = cell;
          if (ok && m_.fields[size_t(c)].type == 'C') wrote(next, bytesOf(cell));
          what += " [" + std::to_string(r) + "," + std::to_string(c) + "]=\"" + v + "\"";
          // Each answer must match the model's. On the first mismatch the loop stops, and the
          // answer is added to the log.
          got = t.setStringValue(c, r, v) == ok;
          if (!got) what += " (answered " + std::string(ok ? "false: " + t.err() : "true") + ")";
        }
        if (got && in_.chance(30)) {
          what += ", opened again";
          t.setfname(opened_);
          // Opening again mid-edit makes the pending record go to the file before the reopened
          // table is checked.
          got = t.writable();
        }
        break;
      }
      default: {
        if (in_.chance(50)) {
          what = "opened again";
          t.setfname(opened_);
          got = t.writable();
        } else {
          // An extract does its own logging and checking and commits nothing, so it returns before
          // the steps below.
          extract(t);
          return;
        }
      }
    }
    // Logged before any check, so the failing step is the report's last line.
    log(what + (got ? " -> true" : " -> false: " + t.err()));
    // Every step is committed. A failing commit counts only while the table is still open.
    if (!t.commit() && t.isOpen()) return fail("commit after " + what + ": " + t.err());
    if (got != expect) return fail(what + (got ? " was taken, the model refuses it" : " was refused, the model takes it: " + t.err()));
    if (!got) {
      // A refusal that must be explained needs a non-empty error. Either way the file's bytes must
      // be unchanged, and the readers must still see the old model.
      if (mustSay && t.err().empty()) return fail(what + " was refused without a reason");
      if (readFile(path_) != before) return fail(what + " was refused, but the table changed");
      return check(t, what);
    }
    // next replaces the model only when the step was taken; a refused or mismatched step leaves m_
    // as it was.
    m_ = next;
    check(t, what);
  }

  bool taken(const std::string& n, int except) const {
    for (size_t c = 0; c < m_.fields.size(); ++c)
      if (int(c) != except && upper(m_.fields[c].name) == upper(n.substr(0, 11))) return true;
    return false;
  }
  void rewritten(Model& m) const {
    const bool memo = std::any_of(m.fields.begin(), m.fields.end(), [](const Field& f) { return f.type == 'M'; });
    // Without a memo field the version becomes 3. A memo field added to a version-3 table gives
    // 0x83; otherwise the memo format is kept.
    m.version = !memo ? 3 : m.version == 3 ? 0x83 : m.version;
  }
  static Field definitionFor(int dType, int width, int dplaces, const std::string& name) {
    switch (dType) {
      // Whole numbers of any size become N 12.0. A double becomes N with 0 to 15 decimals, 12
      // wider than its decimals: 3 places give N 15.3.
      case ftSmallint: case ftInteger: case ftWord: return {name, 'N', 12, 0};
      case ftBoolean: return {name, 'L', 1, 0};
      case ftDouble: return {name, 'N', std::clamp(dplaces, 0, 15) + 12, std::clamp(dplaces, 0, 15)};
      case ftDate: return {name, 'D', 8, 0};
      // Everything else, string and memo included, becomes text 1 to 255 wide: width 0 gives C1.
      // Time and date-time are changed to D by insertColumn.
      default: return {name, 'C', std::clamp(width, 1, 255), 0};
    }
  }
  static std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Local time, matching the date that an inserted date column is filled with.
    localtime_r(&now, &tm);
    return digits8(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  }
  static const std::vector<int>& types() {
    // Nine types.
    static const std::vector<int> t = {ftString, ftInteger, ftSmallint, ftBoolean, ftDouble, ftDate, ftTime, ftDateTime, ftMemo};
    return t;
  }
  std::string columnName() {
    // Includes "added" and "Added", which clash, and the refused "a,b" and "".
    static const std::vector<std::string> names = {"added", "a2", "N1", "c0", "x y", "longer name a", "longer name b", "a,b", "", "Added"};
    return in_.chance(10) ? glyphName() : in_.pick(names);
  }
  // A name of characters beyond ASCII, in the table's code page as readers decode names.
  std::string glyphName() { return "g" + std::string(cp_->glyphs[0].utf8) + cp_->glyphs[1 % cp_->glyphs.size()].utf8; }

  void insertColumn(Tdbf& t, Model& next, bool& expect, std::string& what, bool& got) {
    const int nf = int(m_.fields.size());
    // col runs from -1 to nf + 1; anything outside 0 to nf is modelled as appending. For example,
    // with nf = 3, 5 and -1 both append at 3.
    int col = in_.below(nf + 2) - (in_.chance(10) ? 1 : 0);
    const int dType = in_.pick(types()), width = in_.below(40), dplaces = in_.below(5);
    const std::string name = columnName();
    what = "InsertColumn(" + std::to_string(col) + ", " + std::to_string(dType) + ", " + std::to_string(width) + ", " +
           std::to_string(dplaces) + ", \"" + name + "\")";
    if (col < 0 || col > nf) col = nf;
    Field f = definitionFor(dType, width, dplaces, fieldName(name));
    if (dType == ftTime || dType == ftDateTime) f = {f.name, 'D', 8, 0};
    // Refusal follows the name as given (empty, or with a comma) and any clash with an existing
    // column after fieldName.
    expect = !name.empty() && name.find(',') == std::string::npos && !taken(f.name, -1);
    if (expect) {
      std::string deflt;
      // Rows gain a default: zero with the field's decimals for numbers, "N" for logical, the
      // local date for ftDate, and blank for time, date-time and text.
      if (f.type == 'N') deflt = f.dec ? "0." + std::string(size_t(f.dec), '0') : "0";
      else if (f.type == 'L') deflt = "N";
      else if (f.type == 'D' && dType == ftDate) deflt = today();
      next.fields.insert(next.fields.begin() + col, f);
      wrote(next, bytesOf(textOf(f.name, *cp_)));
      for (auto& r : next.rows) r.insert(r.begin() + col, textOf(deflt, *cp_));
      rewritten(next);
    }
    // An append is sometimes asked for as -1, which the model treats as the same place.
    got = t.InsertColumn(col == nf && in_.chance(30) ? -1 : col, dType, width, dplaces, name);
  }

  void amendColumn(Tdbf& t, Model& next, bool& expect, std::string& what, bool& got) {
    const int nf = int(m_.fields.size());
    // col is always a valid column; amendColumn never asks for one out of range.
    const int col = in_.below(nf);
    const int dType = in_.pick(types()), dplaces = in_.below(5);
    const int width = in_.chance(40) ? m_.fields[size_t(col)].width : in_.below(30);
    const std::string name = in_.chance(50) ? "" : columnName();
    what = "AmendColumn(" + std::to_string(col) + ", " + std::to_string(dType) + ", " + std::to_string(width) + ", " +
           std::to_string(dplaces) + ", \"" + name + "\")";
    // The table is asked before the model decides, so every return below leaves expect false and
    // must match a refusal.
    got = t.AmendColumn(col, dType, width, dplaces, name);
    const Field old = m_.fields[size_t(col)];
    const std::string n = fieldName(name.empty() ? old.name : name);
    expect = false;
    // A comma can survive fieldName, so it is tested on the final name.
    if (n.find(',') != std::string::npos || taken(n, col)) return;
    if (old.type == 'M') {
      // A memo column takes only string or memo and changes only its name; width and decimals are
      // not applied.
      if (dType != ftString && dType != ftMemo) return;
      expect = true;
      next.fields[size_t(col)].name = n;
      wrote(next, bytesOf(textOf(n, *cp_)));
      return;
    }
    Field want = definitionFor(dType, width, dplaces, n);
    // With the same width and type, only the decimals can differ. F never takes this path, since
    // definitionFor gives N.
    if (width == old.width && want.type == old.type) {
      want = {n, old.type, old.width, old.type == 'N' ? std::min(dplaces, 15) : 0};
      // If the decimals also match, only the header changes and no cell is rewritten.
      if (want.dec == old.dec) {  // the header alone
        expect = true;
        next.fields[size_t(col)] = want;
        wrote(next, bytesOf(textOf(n, *cp_)));
        return;
      }
    }
    // F is converted like N. to is one of C, L, N or D, which are the only types definitionFor
    // gives.
    const char from = old.type == 'F' ? 'N' : old.type, to = want.type;
    const size_t w = size_t(want.width);
    // Every row is converted in next. A refusal returns part way through, and those rows are
    // dropped because next is adopted only when the step is taken.
    for (auto& r : next.rows) {
      const std::string cell = utf8Of(r[size_t(col)]), tt = trim(cell);
      std::string v;
      Text text;
      switch (to) {
        case 'C':
          // A logical value becomes "Yes" or "No", and unset becomes blank. Text keeps its leading
          // blanks; other types are trimmed. The result is cut to the new width.
          if (from == 'L') v = logical(tt) == 1 ? "Yes" : logical(tt) == 0 ? "No" : "";
          else if (from == 'C') v = cell;
          else v = tt;
          text = textOf(rtrim(utf8Of(cut(textOf(v, *cp_), w))), *cp_);
          break;
        case 'L':
          // Text beginning with T, t, Y or y is Y; anything else, blank included, is N. A number
          // is Y when any digit is not zero.
          if (from == 'C') v = !tt.empty() && std::strchr("TtYy", tt[0]) ? "Y" : "N";
          else if (from == 'N') v = numberOf(expanded(tt)).find_first_of("123456789") == std::string::npos ? "N" : "Y";
          else if (from == 'L') v = tt;
          else if (!tt.empty()) return;  // a date is no logical value: refused
          text = textOf(v, *cp_);
          break;
        case 'N':
          // Logical values become 1 or 0 with the new decimals. Dates keep their eight digits as a
          // number, and a blank stays blank.
          if (from == 'L') v = logical(tt) < 0 ? "" : rounded(logical(tt) == 1 ? "1" : "0", want.dec);
          else if (from == 'D' || (from == 'N' && tt.empty())) v = tt;
          else if (from == 'N' && asterisks(tt)) v = "";  // read as none
          else if (from == 'C' && tt.empty()) v = "";
          else if (from == 'C' && (v = withinDecimals(userNumberOf(tt.find(',') == std::string::npos ? expanded(tt) : tt), want.dec)).empty())
            return;  // refused: a text that says no number the field holds
          else if (from == 'C') v = rounded(v, want.dec);
          else if ((v = rounded(tt, want.dec)).empty()) v = rounded("0", want.dec);
          if (v.size() > w) return;  // refused: too wide
          text = textOf(v, *cp_);
          break;
        default: {
          int y, m, d;
          // Dates and blanks stay. Other values must parse as a real date, or the whole step is
          // refused.
          if (from == 'D' || tt.empty()) v = tt;
          else if (dateOf(tt, y, m, d) && realDate(y, m, d)) v = digits8(y, m, d);
          else return;  // refused: no date
          text = textOf(v, *cp_);
        }
      }
      r[size_t(col)] = text;
    }
    expect = true;
    next.fields[size_t(col)] = want;
    wrote(next, bytesOf(textOf(n, *cp_)));
    rewritten(next);
  }

  void extract(Tdbf& t) {
    std::vector<int> rows;
    const int n = in_.below(5);
    // Zero to four row numbers, each possibly past the end and possibly repeated.
    for (int i = 0; i < n; ++i) rows.push_back(in_.below(int(m_.rows.size()) + 2));
    std::string what = "makeExtractFromRowNumbers(";
    Model picked = m_;
    picked.rows.clear();
    for (int r : rows) {
      what += std::to_string(r) + " ";
      // Numbers past the end leave no row in the model, while duplicates give one row each. The
      // extract must keep the table's version and driver.
      if (r < int(m_.rows.size())) picked.rows.push_back(m_.rows[size_t(r)]);
    }
    what += ")";
    const std::string target = folder_ + "extract.dbf";
    const bool got = t.makeExtractFromRowNumbers(target, rows);
    log(what + (got ? " -> true" : " -> false: " + t.err()));
    // An extract is never expected to be refused.
    if (!got) return fail(what + " was refused: " + t.err());
    compare(picked, target, what + ", the extract");
    // The extract's files are removed, so the next extract starts from nothing and runInput's
    // clean-up finds nothing left.
    std::remove(target.c_str());
    std::remove((folder_ + "extract.dbt").c_str());
    std::remove((folder_ + "extract.fpt").c_str());
    check(t, what);
  }

  // ---- checks
  void check(Tdbf& t, const std::string& after) {
    (void)t;
    // The comparison reads the real file at path_, not the link.
    compare(m_, path_, after);
  }

  static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    // Skips the tag letter and the separator after it, then splits on each separator. An empty
    // last piece is kept, so trailing empty cells still count.
    size_t from = 2;
    for (;;) {
      const size_t at = line.find('\x1f', from);
      out.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (at == std::string::npos) return out;
      from = at + 1;
    }
  }

  // What each reader should give for a cell: dbfread's form, and GDAL's.
  std::string dbfreadForm(const Field& f, const Text& cell) const {
    const std::string v = utf8Of(cell);
    // The marker both readers' answers use for no value.
    const std::string none = "\x1e";
    switch (f.type) {
      case 'C': return v;
      // Unset, or "?", gives the no-value marker, and any other letter gives T or F.
      case 'L': return logical(v) == 1 ? "T" : logical(v) == 0 ? "F" : none;
      case 'M': {
        // A blank or zero block means no note. A block where no note starts yields a text no
        // reader gives, so the comparison fails.
        if (v.empty() || std::atoi(v.c_str()) == 0) return none;
        for (const Note& n : notes_)
          if (n.block == std::atoi(v.c_str())) return n.text;
        return "block " + v + " is no note";
      }
      // Numbers and dates are given as held, and blanks as the marker.
      default: return v.empty() ? none : v;
    }
  }
  bool gdalAgrees(const Field& f, const Text& cell, const std::string& g) const {
    const std::string v = utf8Of(cell);
    const bool none = g == "\x1e";
    switch (f.type) {
      // GDAL must give the text trimmed at both ends.
      case 'C': return (none ? std::string() : g) == trim(v);
      case 'N': case 'F': {
        // A blank or all asterisks must read as no value, and no value must come only from these.
        if (v.empty() || asterisks(v) || none) return (v.empty() || asterisks(v)) && none;
        // GDAL gives a number with its field's decimals, a stored exponent's digits rounded to them.
        const double a = std::strtod(v.c_str(), nullptr), b = std::strtod(g.c_str(), nullptr);
        // When the field holds an exponent, GDAL's rounding to the field's decimals is allowed
        // half a unit. For example, "-1.25E+00" with dec 1 may read as -1.3. Otherwise only a
        // relative error of 1e-9 is allowed.
        const double rounding = v.find_first_of("eE") == std::string::npos ? 0 : 0.5 * std::pow(10.0, -f.dec);
        return std::fabs(a - b) <= rounding + 1e-9 * std::max(1.0, std::fabs(a));
      }
      // A date must read as year/month/day.
      case 'D': return v.empty() ? none : g == v.substr(0, 4) + "/" + v.substr(4, 2) + "/" + v.substr(6, 2);
      // Logical and memo cells must match the held text exactly, or be the marker when blank.
      default: return v.empty() ? none : g == v;
    }
  }

  void compare(const Model& m, const std::string& file, const std::string& after) {
    // Only the first disagreement is kept, so later comparisons are skipped.
    if (!problem_.empty()) return;
    const auto lines = oracle_.read(file, cp_->gdalEncoding);
    if (lines.empty()) return fail("after " + after + ": the outside readers gave no answer");
    std::vector<std::vector<std::string>> fields, rows, features;
    std::string header;
    for (const std::string& l : lines) {
      // Any error line from either reader fails the run with that reader's text.
      if (l.rfind("E\x1f", 0) == 0) return fail("after " + after + ": " + l.substr(2));
      if (l[0] == 'H') header = l;
      else if (l[0] == 'F') fields.push_back(split(l));
      else if (l[0] == 'R') rows.push_back(split(l));
      else if (l[0] == 'G') features.push_back(split(l));
    }
    // The header line gives version, driver and row count in decimal.
    const std::string want = "H " + std::to_string(m.version) + " " + std::to_string(m.driver) + " " + std::to_string(m.rows.size());
    if (header != want) return fail("after " + after + ": dbfread reads the header " + header + ", the model " + want);
    if (fields.size() != m.fields.size()) return fail("after " + after + ": dbfread reads " + std::to_string(fields.size()) + " fields");
    for (size_t c = 0; c < fields.size(); ++c) {
      const Field& f = m.fields[c];
      // Name, type letter, width and decimals must match the model for each field, in order.
      const std::vector<std::string> wantField = {f.name, std::string(1, f.type), std::to_string(f.width), std::to_string(f.dec)};
      if (fields[c] != wantField)
        return fail("after " + after + ": field " + std::to_string(c) + " reads " + fields[c][0] + " " + fields[c][1] + " " +
                    fields[c][2] + "." + fields[c][3] + ", the model " + f.name + " " + f.type + " " + wantField[2] + "." + wantField[3]);
    }
    // Both readers must give exactly the model's number of rows.
    if (rows.size() != m.rows.size() || features.size() != m.rows.size())
      return fail("after " + after + ": dbfread reads " + std::to_string(rows.size()) + " rows, GDAL " + std::to_string(features.size()) +
                  ", the model holds " + std::to_string(m.rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < m.fields.size(); ++c) {
        const Field& f = m.fields[c];
        const std::string d = dbfreadForm(f, m.rows[r][c]);
        if (c >= rows[r].size() || rows[r][c] != d)
          return fail("after " + after + ": row " + std::to_string(r) + " field " + f.name + ": dbfread reads \"" +
                      (c < rows[r].size() ? rows[r][c] : "?") + "\", the model \"" + d + "\"");
        if (c >= features[r].size() || !gdalAgrees(f, m.rows[r][c], features[r][c]))
          return fail("after " + after + ": row " + std::to_string(r) + " field " + f.name + ": GDAL reads \"" +
                      (c < features[r].size() ? features[r][c] : "?") + "\", the model \"" + utf8Of(m.rows[r][c]) + "\"");
      }
  }

  // ---- the record of a run
  void log(const std::string& s) { steps_.push_back(s); }
  void fail(const std::string& s) {
    // Only the first failure is kept; later calls leave it.
    if (problem_.empty()) problem_ = s;
  }
  std::string report() const {
    // The steps follow the problem, one per line, each indented by two blanks.
    std::string out = problem_ + "\nsteps:\n";
    for (const std::string& s : steps_) out += "  " + s + "\n";
    return out;
  }
  std::string describeFields() const {
    std::string s;
    // Written as "C0 C12.0 " for each field, with a trailing blank.
    for (const Field& f : m_.fields) s += f.name + " " + f.type + std::to_string(f.width) + "." + std::to_string(f.dec) + " ";
    return s;
  }
  static bool writeFile(const std::string& path, const std::string& bytes) {
    // Truncates, so a shorter table leaves no old bytes behind.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    return bool(f.write(bytes.data(), std::streamsize(bytes.size())));
  }
  static std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as empty.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  Input& in_;
  Oracle& oracle_;
  // folder_ is the run's prefix, path_ the real table, opened_ the name it is opened by (possibly
  // a link), memo_ the memo file as made, and problem_ the first disagreement.
  std::string folder_, path_, opened_, memo_, problem_;
  bool othersNumbers_ = false;
  // cp_ points into the static profiles() list and stays valid for the whole run.
  const Profile* cp_ = nullptr;
  Model m_;
  // notes_ stays empty when the table has no memo file.
  std::vector<Note> notes_;
  std::vector<std::string> steps_;
};

// Runs one input in `folder` (emptied of the run's files first): the first disagreement, or empty.
inline std::string runInput(const uint8_t* data, size_t size, Oracle& oracle, const std::string& folder) {
  // The files of an earlier input are removed first, so each run starts from nothing. std::remove
  // on via/model.dbf removes the link itself.
  for (const char* name : {"model.dbf", "model.dbt", "model.fpt", "model.dbf-journal", "extract.dbf", "extract.dbt", "extract.fpt", "via/model.dbf"})
    std::remove((folder + name).c_str());
  Input in(data, size);
  // The run keeps references to in and oracle, which live past run.go().
  Run run(in, oracle, folder);
  return run.go();
}

}  // namespace dbfmodel
