// Case-blind comparison: the ASCII shortcut orders as ICU's case folding does, and text beyond
// ASCII still folds through ICU.
#include <gtest/gtest.h>
#include <unicode/dcfmtsym.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/localenames.h"
#include "platform/text.h"

namespace {
int noCaseSign(int v) { return (v > 0) - (v < 0); }
}  // namespace

TEST(TextNoCase, CompareOrdersAsCaseFolding) {
  struct Case {
    const char* id;
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"same", "DejaVu Sans", "dejavu sans", 0},
      {"empty", "", "", 0},
      {"empty first", "", "a", -1},
      {"prefix shorter", "Liberation", "liberation Sans", -1},
      {"prefix longer", "Liberation Sans", "LIBERATION", 1},
      {"letter order", "Arial", "bitstream", -1},
      // Upper-case letters fold down: '_' (0x5F) lies between 'Z' and 'a' and sorts before them.
      {"folded before punctuation", "_x", "Ax", -1},
      {"digit before letter", "9", "a", -1},
      {"non-ASCII equal", "Ägypten", "äGYPTEN", 0},
      {"non-ASCII after ASCII prefix", "Straße", "STRASSE", 0},
      {"non-ASCII tail longer", "Caf", "Café", -1},
      {"ASCII difference before non-ASCII", "Zé", "aé", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(noCaseSign(platform::compareNoCase(c.a, c.b)), c.sign);
    EXPECT_EQ(noCaseSign(platform::compareNoCase(c.b, c.a)), -c.sign);
    EXPECT_EQ(platform::sameNoCase(c.a, c.b), c.sign == 0);
  }
}

// Lists people read put accented and lower-case letters beside their plain capitals, not after Z.
TEST(TextCompare, CollateOrdersWordsAsListsDo) {
  const struct {
    const char* id;
    const char* a;
    const char* b;
  } before[] = {
      {"accent after its letter", "Åland Islands", "Albania"},
      {"accent inside", "Côte d'Ivoire", "Croatia"},
      {"letters before case", "united", "United Kingdom"},
      {"lower case first", "united", "United"},
      {"letter by letter", "Czech Republic", "Germany"},
      {"non-Latin after Latin", "Zimbabwe", "Ελλάδα"},
  };
  for (const auto& c : before) {
    SCOPED_TRACE(c.id);
    EXPECT_LT(platform::collate(c.a, c.b), 0);
    EXPECT_GT(platform::collate(c.b, c.a), 0);
  }
  EXPECT_EQ(platform::collate("Oslo", "Oslo"), 0);
}

// The C locale and US English take their day and month names and number separators from our own
// tables: they must be what ICU gives for the same locale, whichever variable names it.
TEST(TextLocaleWords, EnglishShortcutMatchesIcu) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"}) {
    const char* s = std::getenv(v);
    saved.push_back({v, s ? std::optional<std::string>(s) : std::nullopt});
  }
  auto icuText = [](const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
  };
  const struct {
    const char* variable;
    const char* value;
    const char* icuLocale;
  } cases[] = {{"LANG", "C", "en_US_POSIX"},         {"LC_ALL", "POSIX", "en_US_POSIX"},
               {"LANG", "C.UTF-8", "en_US_POSIX"},   {"LANG", "en_US.UTF-8", "en_US"},
               {"LC_ALL", "en_US", "en_US"},         {"LANG", "de_DE.UTF-8", "de_DE"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    for (const Saved& s : saved) unsetenv(s.name);
    setenv(c.variable, c.value, 1);
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols dates(icu::Locale(c.icuLocale), status);
    icu::DecimalFormatSymbols numbers(icu::Locale(c.icuLocale), status);
    ASSERT_TRUE(U_SUCCESS(status));
    int32_t count = 0;
    const icu::UnicodeString* days = dates.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(platform::localeDayName(i), icuText(days[(i + 1) % 7 + 1])) << i;
    const icu::UnicodeString* months = dates.getMonths(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(platform::localeMonthName(i), icuText(months[i])) << i;
    EXPECT_EQ(platform::localeDecimalSeparator(),
              icuText(numbers.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol)));
    EXPECT_EQ(platform::localeThousandSeparator(),
              icuText(numbers.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)));
  }
  for (const Saved& s : saved) {
    if (s.value) setenv(s.name, s.value->c_str(), 1);
    else unsetenv(s.name);
  }
}

namespace {
// The bytes as glibc's iconv reads them, or nothing when it refuses them (a byte the page lacks).
std::optional<std::string> iconvRead(std::string_view bytes, const char* page) {
  iconv_t cd = iconv_open("UTF-8", page);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes), out(bytes.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}
}  // namespace

// Every byte of the pages dBase tables, ZIP names and old texts use reads as glibc reads it, alone
// and beside a byte beyond ASCII (the ASCII shortcut and the converter once read the PC pages'
// 0x1A, 0x1C and 0x7F two ways), and writes back to the same byte.
TEST(TextCodePages, EveryByteReadsAsIconvAndRoundTrips) {
  struct Page {
    const char* ours;
    const char* glibc;
  };
  for (const Page& p : {Page{"ibm-437", "IBM437"}, Page{"ibm-850", "IBM850"}, Page{"ibm-852", "IBM852"},
                        Page{"ibm-866", "IBM866"}, Page{"windows-1252", "CP1252"}, Page{"windows-1251", "CP1251"}}) {
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(std::string(p.ours) + " byte " + std::to_string(b));
      const std::string alone(1, char(b));
      const auto expected = iconvRead(alone, p.glibc);
      if (!expected) continue;
      EXPECT_EQ(platform::fromCodePage(alone, p.ours), *expected);
      const std::string mixed = alone + "\xE9" + alone;  // a letter beyond ASCII in every page here
      const auto expectedMixed = iconvRead(mixed, p.glibc);
      ASSERT_TRUE(expectedMixed);
      EXPECT_EQ(platform::fromCodePage(mixed, p.ours), *expectedMixed);
      EXPECT_EQ(platform::toCodePage(*expected, p.ours), alone);
      EXPECT_EQ(platform::toCodePage(*expectedMixed, p.ours), mixed);
    }
  }
}

// A page no converter knows gives text, never the raw bytes.
TEST(TextCodePages, UnknownPageStillGivesValidText) {
  const std::string s = platform::fromCodePage("caf\xE9", "no-such-page");
  EXPECT_TRUE(platform::isValidUtf8(s));
  EXPECT_EQ(s.substr(0, 3), "caf");
}

// Capitals: Greek drops its accents as Greek capitals are written (the hours strip's words and
// day names are upper-cased), while other scripts keep theirs.
TEST(TextCase, GreekCapitalsDropTheirAccentsOthersKeepTheirs) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Πρωί", "ΠΡΩΙ"},
      {"Σάββατο 12", "ΣΑΒΒΑΤΟ 12"},
      {"Μεσημέρι", "ΜΕΣΗΜΕΡΙ"},
      {"Après-midi", "APRÈS-MIDI"},
      {"Południe", "POŁUDNIE"},
      {"Утро", "УТРО"},
      {"Noon", "NOON"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::upperCase(c.in), c.out) << c.in;
}

// A name's own isolates balance inside the one round it, so nothing after the name moves into it.
TEST(TextIsolated, TheNamesOwnMarksNeverCloseOrKeepOpenTheIsolateRoundIt) {
  const struct {
    const char* name;
    const char* in;
    const char* out;
  } cases[] = {
      {"plain", "Paris", "\u2068Paris\u2069"},
      {"empty", "", ""},
      {"a stray closer first", "\u2069ירושלים", "\u2068ירושלים\u2069"},
      {"an opener left open", "a\u2067b", "\u2068a\u2067b\u2069\u2069"},
      {"balanced marks kept", "x\u2066y\u2069z", "\u2068x\u2066y\u2069z\u2069"},
      {"closers past the balance", "\u2066a\u2069\u2069b", "\u2068\u2066a\u2069b\u2069"},
      {"a cut mark's bytes kept", "a\xE2\x81", "\u2068a\xE2\x81\u2069"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::isolated(c.in), c.out);
  }
}
