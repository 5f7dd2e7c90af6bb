// UTF-8 helpers and code pages: see text.h.
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/icu_calls.h"

namespace platform {
namespace {
// Length of the UTF-8 sequence at s[i], 0 when it is not a valid one.
size_t seqLen(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n;
  char32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) { n = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { n = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

const UChar* units(const std::u16string& u) { return reinterpret_cast<const UChar*>(u.data()); }
int32_t length(const std::u16string& u) { return static_cast<int32_t>(u.size()); }

// Full case mapping of the locale (the root's by default); the text as it stands when ICU cannot
// be opened.
using TcaseMap = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);
std::string mapCase(std::string_view s, TcaseMap map, const char* locale = "") {
  if (!icuapi::calls().loaded) return std::string(s);
  const std::u16string u = icuapi::toUtf16(s);
  std::u16string out(u.size() * 3 + 1, u'\0');  // no character maps to more than three
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = map(reinterpret_cast<UChar*>(out.data()), length(out), units(u), length(u), locale, &status);
  if (U_FAILURE(status)) return std::string(s);
  out.resize(static_cast<size_t>(n));
  return icuapi::toUtf8(out);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { icuapi::calls().ucnv_close(c); }
};
}  // namespace

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = seqLen(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

size_t codePointCount(std::string_view s) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    size_t n = seqLen(s, i);
    i += n ? n : 1;
  }
  return count;
}

size_t codePointOffset(std::string_view s, size_t n) {
  size_t i = 0;
  while (n > 0 && i < s.size()) {
    size_t k = seqLen(s, i);
    i += k ? k : 1;
    --n;
  }
  return i;
}

std::u32string toUtf32(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    size_t n = seqLen(s, i);
    if (n == 0) {
      out += static_cast<char32_t>(0xFFFD);
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::string fromCodePoint(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string isolated(std::string_view s) {
  if (s.empty()) return {};
  // The name's own isolates must balance inside ours: a closer that opened nothing would end ours
  // early, an opener left open would take our closer, and the words after the name would move.
  std::string out = "\u2068";
  int open = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool mark = i + 2 < s.size() && uint8_t(s[i]) == 0xE2 && uint8_t(s[i + 1]) == 0x81 &&
                      uint8_t(s[i + 2]) >= 0xA6 && uint8_t(s[i + 2]) <= 0xA9;
    if (mark && uint8_t(s[i + 2]) == 0xA9 && open == 0) {
      i += 2;  // a stray closer
      continue;
    }
    if (mark) open += uint8_t(s[i + 2]) == 0xA9 ? -1 : 1;
    out += s[i];
  }
  for (; open > 0; --open) out += "\u2069";
  return out + "\u2069";
}

std::string fromUtf32(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) out += fromCodePoint(c);
  return out;
}

std::string lowerCase(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  return mapCase(s, icuapi::calls().u_strToLower);
}

std::string upperCase(std::string_view s) {
  bool ascii = true;
  for (char c : s) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  // Greek written in capitals drops its accents (ΠΡΩΙ, not ΠΡΩΊ): Greek's own rule, which
  // touches Greek letters only.
  const std::u32string u = toUtf32(s);
  const bool greek =
      std::any_of(u.begin(), u.end(), [](char32_t c) { return (c >= 0x370 && c < 0x400) || (c >= 0x1F00 && c < 0x2000); });
  return mapCase(s, icuapi::calls().u_strToUpper, greek ? "el" : "");
}

int compareNoCase(std::string_view a, std::string_view b) {
  // ASCII folds to its lower case: sorting and deduplicating font and key lists stays off ICU,
  // whose conversions cost more than the comparison.
  const size_t n = std::min(a.size(), b.size());
  bool ascii = true;
  for (size_t i = 0; i < n && ascii; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    ascii = ca < 0x80 && cb < 0x80;
    const int la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca, lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
    if (ascii && la != lb) return la < lb ? -1 : 1;
  }
  if (ascii) {
    // Equal up to the shorter: only the longer's remaining bytes decide, and any byte makes it
    // the greater, as a non-ASCII one would (a UTF-8 lead byte folds to no empty string).
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
  }
  const auto& icu = icuapi::calls();
  if (!icu.loaded) return a == b ? 0 : a < b ? -1 : 1;
  const std::u16string ua = icuapi::toUtf16(a), ub = icuapi::toUtf16(b);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t order = icu.u_strCaseCompare(units(ua), length(ua), units(ub), length(ub), U_FOLD_CASE_DEFAULT, &status);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool sameNoCase(std::string_view a, std::string_view b) { return compareNoCase(a, b) == 0; }

int collate(std::string_view a, std::string_view b) {
  const auto& icu = icuapi::calls();
  // One collator per thread, opened at the first comparison: opening costs far more than comparing.
  struct Tcollator {
    UCollator* c = nullptr;
    ~Tcollator() {
      if (c) icuapi::calls().ucol_close(c);
    }
  };
  thread_local Tcollator root;
  if (icu.loaded && !root.c) {
    UErrorCode status = U_ZERO_ERROR;
    root.c = icu.ucol_open("", &status);
    if (U_FAILURE(status)) root.c = nullptr;
  }
  if (root.c) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = icu.ucol_strcollUTF8(root.c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                    static_cast<int32_t>(b.size()), &status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  }
  return a == b ? 0 : a < b ? -1 : 1;
}

namespace {
// Case folded, then decomposed (NFD); nullopt where ICU cannot.
std::optional<std::u16string> foldedDecomposed(std::string_view s) {
  const auto& icu = icuapi::calls();
  if (!icu.loaded) return std::nullopt;
  const std::u16string in = icuapi::toUtf16(s);
  UErrorCode status = U_ZERO_ERROR;
  // Folding grows a text at most threefold, decomposing a folded one at most fourfold.
  std::u16string folded(in.size() * 3 + 1, u'\0');
  const int32_t nf = icu.u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), in.data(),
                                       static_cast<int32_t>(in.size()), U_FOLD_CASE_DEFAULT, &status);
  const UNormalizer2* nfd = icu.unorm2_getNFDInstance(&status);
  if (U_FAILURE(status) || !nfd) return std::nullopt;
  std::u16string out(static_cast<size_t>(nf) * 4 + 1, u'\0');
  const int32_t n = icu.unorm2_normalize(nfd, folded.data(), nf, out.data(), static_cast<int32_t>(out.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(n));
  return out;
}
}  // namespace

bool beginsWithLetters(std::string_view text, std::string_view key) {
  const auto t = foldedDecomposed(text), k = foldedDecomposed(key);
  if (t && k) {
    // An accent the key leaves out is passed over ("ist" finds "İstanbul"); one it has must be there.
    const auto& icu = icuapi::calls();
    size_t i = 0;
    for (const char16_t c : *k) {
      while (i < t->size() && (*t)[i] != c && icu.u_getCombiningClass((*t)[i]) != 0) ++i;
      if (i == t->size() || (*t)[i] != c) return false;
      ++i;
    }
    return true;
  }
  return sameNoCase(text.substr(0, codePointOffset(text, codePointCount(key))), key);
}

namespace {
// An open converter and whether its page is one of the PC pages whose ICU tables rotate three
// control bytes (0x1A reads U+001C, 0x1C reads U+007F, 0x7F reads U+001A, as the pages' first
// data tables had it). Every other reader, and the ASCII shortcut below, takes those bytes as themselves, so
// the rotation is undone on the way in and out: one reading for every byte.
// The US and Nordic PC pages' tables also read 0xE6 as the Greek mu where every other reader has
// the micro sign; on those pages nothing else reads as either.
// ICU's table of PC page 852 leaves 0xAA unassigned where the page's own chart, glibc and the
// dBase readers have the not sign; that one byte is read and written by hand.
struct Tconverter {
  std::unique_ptr<UConverter, ConverterCloser> conv;
  bool rotatesControls = false;
  bool muForMicro = false;
  bool notSignGap = false;
};

// One converter per code page and thread, made on first use: opening one costs more than most
// conversions it serves.
Tconverter* converter(const char* codepage) {
  const auto& icu = icuapi::calls();
  if (!icu.loaded) return nullptr;
  thread_local std::map<std::string, Tconverter> cache;
  auto it = cache.find(codepage);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    Tconverter c;
    c.conv.reset(icu.ucnv_open(codepage, &status));
    if (U_FAILURE(status) || !c.conv) return nullptr;
    UChar probe[2] = {0, 0};
    status = U_ZERO_ERROR;
    const int32_t n = icu.ucnv_toUChars(c.conv.get(), probe, 2, "\x1A", 1, &status);
    c.rotatesControls = U_SUCCESS(status) && n == 1 && probe[0] == 0x1C;
    status = U_ZERO_ERROR;
    const int32_t m = icu.ucnv_toUChars(c.conv.get(), probe, 2, "\xE6", 1, &status);
    c.muForMicro = c.rotatesControls && U_SUCCESS(status) && m == 1 && probe[0] == 0x03BC;
    if (compareNoCase(codepage, "ibm-852") == 0 || compareNoCase(codepage, "cp852") == 0 ||
        compareNoCase(codepage, "IBM852") == 0) {
      status = U_ZERO_ERROR;
      const int32_t k = icu.ucnv_toUChars(c.conv.get(), probe, 2, "\xAA", 1, &status);
      c.notSignGap = U_SUCCESS(status) && k == 1 && probe[0] != 0x00AC;
    }
    it = cache.emplace(codepage, std::move(c)).first;
  }
  icu.ucnv_reset(it->second.conv.get());
  return &it->second;
}

// The bytes as their code points in a page that reads 0x1A as U+001C (and back): the undoing of
// the rotation above, on UTF-16 read from such a page or about to be written to it.
void unrotate(std::u16string& u, bool micro) {
  for (char16_t& c : u) {
    c = c == 0x1C ? 0x1A : c == 0x7F ? 0x1C : c == 0x1A ? 0x7F : c;
    if (micro && c == 0x03BC) c = 0x00B5;
  }
}
void rotate(std::u16string& u, bool micro) {
  for (char16_t& c : u) {
    c = c == 0x1A ? 0x1C : c == 0x1C ? 0x7F : c == 0x7F ? 0x1A : c;
    if (micro && c == 0x00B5) c = 0x03BC;
  }
}

// The single-byte code pages we meet read the 128 ASCII bytes as ASCII (with the rotation
// undone), so ASCII-only text needs no converter.
bool asciiPassesThrough(std::string_view s, const char* codepage) {
  if (std::string_view(codepage).substr(0, 3) == "UTF" || std::string_view(codepage).substr(0, 3) == "utf") return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

// A page the converters do not know (or no ICU) leaves the bytes as they are, made valid UTF-8:
// no caller is handed bytes that are not text.
namespace {
// UTF-16 of bytes of a single-byte page; false when the converter fails.
bool decodeRun(Tconverter* c, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return true;
  const auto& icu = icuapi::calls();
  const auto size = static_cast<int32_t>(bytes.size());
  UErrorCode status = U_ZERO_ERROR;
  icu.ucnv_reset(c->conv.get());
  const int32_t need = icu.ucnv_toUChars(c->conv.get(), nullptr, 0, bytes.data(), size, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::u16string u(static_cast<size_t>(need), u'\0');
  status = U_ZERO_ERROR;
  icu.ucnv_reset(c->conv.get());
  icu.ucnv_toUChars(c->conv.get(), reinterpret_cast<UChar*>(u.data()), need, bytes.data(), size, &status);
  if (U_FAILURE(status)) return false;
  out += u;
  return true;
}

std::string encodeRun(Tconverter* c, std::u16string_view u) {
  if (u.empty()) return {};
  const auto& icu = icuapi::calls();
  UErrorCode status = U_ZERO_ERROR;
  icu.ucnv_reset(c->conv.get());
  const auto len = static_cast<int32_t>(u.size());
  const auto* data = reinterpret_cast<const UChar*>(u.data());
  const int32_t need = icu.ucnv_fromUChars(c->conv.get(), nullptr, 0, data, len, &status);
  status = U_ZERO_ERROR;
  std::string out(static_cast<size_t>(need), '\0');
  icu.ucnv_reset(c->conv.get());
  icu.ucnv_fromUChars(c->conv.get(), out.data(), need, data, len, &status);
  return out;
}
}  // namespace

// A page the converters do not know (or no ICU) leaves the bytes as they are, made valid UTF-8:
// no caller is handed bytes that are not text.
std::string fromCodePage(std::string_view bytes, const char* codepage) {
  if (asciiPassesThrough(bytes, codepage)) return std::string(bytes);
  Tconverter* c = converter(codepage);
  if (!c) return validUtf8(bytes);
  std::u16string u;
  if (c->notSignGap) {
    size_t from = 0;
    for (size_t at; (at = bytes.find('\xAA', from)) != std::string_view::npos; from = at + 1) {
      if (!decodeRun(c, bytes.substr(from, at - from), u)) return validUtf8(bytes);
      u += char16_t(0x00AC);
    }
    if (!decodeRun(c, bytes.substr(from), u)) return validUtf8(bytes);
  } else if (!decodeRun(c, bytes, u)) {
    return validUtf8(bytes);
  }
  if (c->rotatesControls) unrotate(u, c->muForMicro);
  return icuapi::toUtf8(u);
}

bool knownCodePage(const char* codepage) { return *codepage != '\0' && converter(codepage) != nullptr; }

bool asciiAsItself(const char* codepage) {
  Tconverter* c = *codepage != '\0' ? converter(codepage) : nullptr;
  if (!c) return false;
  const auto& icu = icuapi::calls();
  constexpr std::string_view kProbe = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,-";
  const std::u16string u(kProbe.begin(), kProbe.end());
  char bytes[4 * kProbe.size()];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = icu.ucnv_fromUChars(c->conv.get(), bytes, int32_t(sizeof bytes), reinterpret_cast<const UChar*>(u.data()), length(u), &status);
  if (U_FAILURE(status) || std::string_view(bytes, size_t(n)) != kProbe) return false;
  icu.ucnv_reset(c->conv.get());
  std::u16string back(kProbe.size() * 2, u'\0');
  const int32_t m = icu.ucnv_toUChars(c->conv.get(), reinterpret_cast<UChar*>(back.data()), length(back), kProbe.data(), int32_t(kProbe.size()), &status);
  icu.ucnv_reset(c->conv.get());
  return U_SUCCESS(status) && back.substr(0, size_t(m)) == u;
}

std::string toCodePage(std::string_view utf8, const char* codepage) {
  if (asciiPassesThrough(utf8, codepage)) return std::string(utf8);
  Tconverter* c = converter(codepage);
  if (!c) return std::string(utf8);
  const auto& icu = icuapi::calls();
  UErrorCode status = U_ZERO_ERROR;
  // A character the code page lacks becomes "?", never the page's control-character filler.
  icu.ucnv_setSubstChars(c->conv.get(), "?", 1, &status);
  std::u16string u = icuapi::toUtf16(utf8);
  if (c->rotatesControls) rotate(u, c->muForMicro);
  if (!c->notSignGap) return encodeRun(c, u);
  std::string out;
  const std::u16string_view v(u);
  size_t from = 0;
  for (size_t at; (at = v.find(char16_t(0x00AC), from)) != std::u16string_view::npos; from = at + 1) {
    out += encodeRun(c, v.substr(from, at - from));
    out += '\xAA';
  }
  return out + encodeRun(c, v.substr(from));
}

std::string validUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size();) {
    size_t n = seqLen(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for each byte that begins no valid sequence
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

// The encoding is decided once for the whole text; bytes it cannot decode become U+FFFD, so
// what is made of the text and saved is UTF-8 and reads back the same.
std::string decodeText(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return validUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return validUtf8(fromCodePage(bytes.substr(2), "UTF-16LE"));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return validUtf8(fromCodePage(bytes.substr(2), "UTF-16BE"));
  if (isValidUtf8(bytes)) return std::string(bytes);
  return validUtf8(fromCodePage(bytes, "windows-1252"));
}

std::string localeNameOf(const char* category) {
  for (const char* v : {"LC_ALL", category, "LANG"}) {
    const char* s = std::getenv(v);
    if (s && *s) {
      std::string name = s;
      name = name.substr(0, name.find_first_of(".@"));
      if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
      return name;
    }
  }
  return "en_US_POSIX";
}

std::string userLocaleName() { return localeNameOf("LC_NUMERIC"); }

bool isUsEnglishLocale(const std::string& locale) { return locale == "en_US_POSIX" || locale == "en_US"; }

namespace {
std::string symbol(UNumberFormatSymbol which, const char* fallback) {
  const std::string locale = userLocaleName();
  if (isUsEnglishLocale(locale)) return fallback;
  const auto& icu = icuapi::calls();
  if (!icu.loaded) return fallback;
  UErrorCode status = U_ZERO_ERROR;
  UNumberFormat* format = icu.unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status);
  std::u16string s(16, u'\0');
  int32_t n = 0;
  if (U_SUCCESS(status)) n = icu.unum_getSymbol(format, which, reinterpret_cast<UChar*>(s.data()), length(s), &status);
  if (format) icu.unum_close(format);
  if (U_FAILURE(status) || n <= 0 || n > length(s)) return fallback;
  s.resize(static_cast<size_t>(n));
  const std::string out = icuapi::toUtf8(s);
  return out.empty() ? fallback : out;
}
}  // namespace

std::string localeDecimalSeparator() { return symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL, "."); }
std::string localeThousandSeparator() { return symbol(UNUM_GROUPING_SEPARATOR_SYMBOL, ","); }

std::string localeStrictNumber(std::string_view text) {
  const auto& icu = icuapi::calls();
  if (!icu.loaded || text.empty()) return {};
  // One format a thread, kept while the locale stays: a column of texts is read row by row.
  struct Tformat {
    std::string locale;
    UNumberFormat* format = nullptr;
    ~Tformat() {
      if (format) icuapi::calls().unum_close(format);
    }
  };
  thread_local Tformat cached;
  const std::string locale = userLocaleName();
  if (!cached.format || cached.locale != locale) {
    if (cached.format) icu.unum_close(cached.format);
    UErrorCode status = U_ZERO_ERROR;
    cached.format = icu.unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status);
    if (U_FAILURE(status)) {
      if (cached.format) icu.unum_close(cached.format);
      cached.format = nullptr;
      return {};
    }
    // Strict: grouping marks only where the locale's grouping sizes put them, no stray marks.
    icu.unum_setAttribute(cached.format, UNUM_LENIENT_PARSE, 0);
    cached.locale = locale;
  }
  const std::u16string u = icuapi::toUtf16(text);
  if (u.empty()) return {};
  int32_t pos = 0;
  UErrorCode status = U_ZERO_ERROR;
  char out[512];
  const int32_t n = icu.unum_parseDecimal(cached.format, reinterpret_cast<const UChar*>(u.data()), length(u), &pos, out,
                                          int32_t(sizeof out), &status);
  if (U_FAILURE(status) || pos != length(u) || n <= 0 || n >= int32_t(sizeof out)) return {};
  return std::string(out, size_t(n));
}

std::string asciiDigits(std::string_view text) {
  // A plain ASCII text, as most are, leaves ICU unloaded.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return std::string(text);
  const auto& icu = icuapi::calls();
  if (!icu.loaded) return std::string(text);
  std::u32string u = toUtf32(text);
  for (char32_t& c : u)
    if (c >= 0x80) {
      const int32_t v = icu.u_charDigitValue(UChar32(c));
      if (v >= 0 && v <= 9) c = U'0' + char32_t(v);
    }
  return fromUtf32(u);
}

std::vector<int> wordBoundaries(std::u32string_view s) {
  const auto& icu = icuapi::calls();
  if (!icu.loaded || s.empty()) return {};
  // UTF-16 for ICU, with the code point each unit belongs to.
  std::u16string u;
  std::vector<int> point;
  u.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c >= 0x10000) {
      u.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      u.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
      point.insert(point.end(), 2, int(i));
    } else {
      u.push_back(char16_t(c));
      point.push_back(int(i));
    }
  }
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it = icu.ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar*>(u.data()), int32_t(u.size()), &status);
  if (U_FAILURE(status) || !it) return {};
  std::vector<int> cuts;
  icu.ubrk_first(it);
  for (int32_t at = icu.ubrk_next(it); at != UBRK_DONE && at < int32_t(u.size()); at = icu.ubrk_next(it))
    cuts.push_back(point[size_t(at)]);
  icu.ubrk_close(it);
  return cuts;
}

}  // namespace platform
