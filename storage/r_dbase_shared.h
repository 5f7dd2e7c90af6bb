// What the files of the dBase module share: the format's constants and little-endian numbers, and
// the conversions each file defines for the others: names and code pages (r_dbase_format.cpp),
// numbers, dates and logical values (r_dbase_values.cpp), lines of text files (r_dbase.cpp).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/text.h"
#include "storage/r_dbase.h"

namespace dbf {

constexpr int kDescriptor = 32;
constexpr int kMaxFields = (65535 - 33) / kDescriptor;  // what a 16-bit header size holds
constexpr const char* kOEM = "ibm-850";
constexpr const char* kANSI = "windows-1252";
constexpr int kDriverByte = 29;
// Visual FoxPro tables: 263 bytes naming their database follow the field list, the table's flags
// say whether it has a memo file, and memo fields hold block numbers in binary.
constexpr int kBacklink = 263;
constexpr int kFlagsByte = 28;
// dBase IV's flag of an unfinished transaction: set while our rows are appended, so that rows a
// kill leaves past the count are known for ours. Our value is not dBase IV's 1, which another
// program may have left there with a count of its own.
constexpr int kTransactionByte = 14;
constexpr uint8_t kAppending = 0x4B;
inline bool visualFoxPro(uint8_t version) { return version >= 0x30 && version <= 0x32; }
inline bool hasMemo(const std::vector<TdbfField>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const TdbfField& f) { return f.type == 'M'; });
}

inline uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32be(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }
inline uint32_t get32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void put16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// Blanks, NULs and control characters off both ends.
inline std::string trimmed(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return std::string(s.substr(a, b - a));
}

inline std::string asciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}
inline std::string asciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// ---- names and code pages (r_dbase_format.cpp)
// A field name as the writer stores it: first 11 code points, blanks to "_", upper case.
std::string fieldName(const std::string& name, bool allowLowerCase);
// The column data type of a type letter and its decimals.
int dataTypeOf(char letter, int decplaces);
// Whether Windows-1252 bytes hold the euro or a typographic mark, which GDAL loses under 0x57.
bool hasMarks(std::string_view bytes);
// `utf8` in the code page, or false with `why` naming the first character it cannot hold.
bool encodeWhole(const std::string& utf8, const char* codepage, std::string& out, std::string& why);
bool plainAscii(std::string_view s);
// Whether a .cpg names UTF-16 or UTF-32 (or UCS-2, UCS-4), whose texts no dBase field holds.
bool wideUnicode(const std::string& cpgText);
// Whether a .cpg names, by a name or a number the converters know, a page whose letters, digits
// and blanks are other bytes than a dBase field's numbers and padding (EBCDIC).
bool otherLetters(const std::string& cpgText);
// A field name's bytes in the header, and as readers compare names (any case, 11 bytes).
std::string nameBytes(const std::string& name, const char* codepage);
std::string storedName(const std::string& name, const char* codepage);

// ---- values (r_dbase_values.cpp)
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

platform::TDateTime today();
// The first bytes of a text that fit a width without cutting a character in two.
std::string cutToWidth(std::string bytes, size_t width, std::string_view codepage);
// A number as another program stored it (a comma for its point), as a plain decimal; empty else.
std::string numberText(std::string_view text);
// The number a user's text says, as a plain decimal; empty, why set, for a text that says none.
std::string userNumber(std::string_view text, TnumberMarks& marks, std::string& why);
// A plain decimal with at most `dec` decimals (zeros past them dropped); empty, why set, else.
std::string withinDecimals(std::string n, int dec, const std::string& field, const std::string& shown, std::string& why);
// A number with an exponent as the plain decimal it is; any other text as it stands.
std::string withoutExponent(std::string_view text);
// A plain decimal rounded by its own digits to `dec` decimals; empty for a text that is no number.
std::string rescaledNumber(const std::string& text, int dec);
// A logical field's value: 1 yes, 0 no, -1 unset, -2 a byte readers refuse.
int logicalValue(std::string_view field);
// Year, month and day of a date text in one of the forms a date field takes.
bool dateParts(const std::string& text, int& y, int& m, int& d);
bool realDate(int y, int m, int d);

// ---- lines of text files (r_dbase.cpp)
std::string csvCell(const std::string& v);
bool readLines(const std::string& file, std::vector<std::string>& lines);
std::vector<std::string> splitCommas(const std::string& s);

}  // namespace dbf
