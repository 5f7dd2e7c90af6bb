// UTF-8 text helpers and code-page conversion. Strings are UTF-8 std::string throughout;
// Windows-1252 and the OEM code page appear only where a file format demands them.
// Implemented: [x] UTF-8 checks and code points [x] case mapping [x] code pages through ICU
//              [x] text-file decoding (BOM, UTF-8, else Windows-1252) [x] locale separators
//              [x] root collation
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace platform {
bool isValidUtf8(std::string_view s);
// Number of code points (invalid bytes count one each).
size_t codePointCount(std::string_view s);
// Byte offset of the n-th code point (s.size() when n is past the end).
size_t codePointOffset(std::string_view s, size_t n);
// The code points of s, and back.
std::u32string toUtf32(std::string_view s);
std::string fromUtf32(std::u32string_view s);
std::string fromCodePoint(char32_t c);
// A name put into a sentence as one unit of its own direction (first-strong isolate): a right-to-
// left name leaves the words and numbers round it in their order, and a left-to-right name in a
// right-to-left sentence does the same. The marks take no room and draw nothing.
std::string isolated(std::string_view s);
// Where Unicode's word rules part a text (code point indices, ascending, inside the text): with the
// dictionaries of the scripts written without blanks, so the words of Thai, Khmer or Lao are parted
// too. Empty where ICU is missing.
std::vector<int> wordBoundaries(std::u32string_view s);

// Unicode case mapping (root locale).
std::string lowerCase(std::string_view s);
std::string upperCase(std::string_view s);
// Case-insensitive comparison: <0, 0, >0.
int compareNoCase(std::string_view a, std::string_view b);
bool sameNoCase(std::string_view a, std::string_view b);
// The order of words in a list people read (ICU's root collation: accents and case after the
// letters, "Åland" before "Albania"): <0, 0, >0. Byte order where ICU is missing.
int collate(std::string_view a, std::string_view b);
// Whether `text` begins with `key` to someone typing it: both case folded whole and their accents
// taken apart, so "s" finds "Şanlıurfa" and "ist" "İstanbul", while "å" finds "Åland" only.
// Without ICU, a case-insensitive comparison of as many characters.
bool beginsWithLetters(std::string_view text, std::string_view key);

// Conversions to and from a named code page ("windows-1252", "ibm-850", ...); characters the
// code page lacks become "?".
std::string fromCodePage(std::string_view bytes, const char* codepage);
std::string toCodePage(std::string_view utf8, const char* codepage);
// Whether the converters know a code page of this name (its own name or an alias: "GBK", "Big5").
bool knownCodePage(const char* codepage);
// Whether a code page writes the space, the digits, the Latin letters and ".,-" as those very
// bytes, one each, and reads them back so, as a file of single-byte text fields needs (not
// UTF-16 or UTF-32 under any of their names, nor EBCDIC); false for a page the converters do not know.
bool asciiAsItself(const char* codepage);
// The text with every byte that begins no valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view s);
// The bytes of a text file as valid UTF-8: a byte-order mark (UTF-8, UTF-16 LE/BE) decides;
// otherwise valid UTF-8 is kept; otherwise the bytes are Windows-1252.
std::string decodeText(std::string_view bytes);

// The locale a category follows (LC_ALL, then the category's variable, then LANG) as ICU names
// it, without touching the process locale: "de_DE.UTF-8@euro" gives "de_DE"; C, POSIX, an empty
// name and none give "en_US_POSIX".
std::string localeNameOf(const char* category);
// The user's locale for numbers: localeNameOf("LC_NUMERIC").
std::string userLocaleName();
// Whether the locale's day and month names and separators are US English's, which the platform
// gives without ICU (its data stays unmapped).
bool isUsEnglishLocale(const std::string& locale);
// The user's locale's decimal and grouping separators ("." and "," when the locale gives none).
std::string localeDecimalSeparator();
std::string localeThousandSeparator();
// The number the whole of `text` says to ICU's strict reading under the user's locale for
// numbers, as a decimal text ("1000.5", or "1.0000025E+6" for large magnitudes); empty when it
// says none, or when ICU is missing.
std::string localeStrictNumber(std::string_view text);
// `text` with every decimal digit of another script (Arabic-Indic, Devanagari...) as its ASCII
// digit; as it stands when ICU is missing.
std::string asciiDigits(std::string_view text);
}  // namespace platform
