// The dBase file: a 32-byte header (version, date of change, record count, header size, record
// size, language driver byte at 29), 32-byte field descriptors ended by 0x0D, then fixed-size
// records each led by a deletion flag (blank: live); all numbers little-endian. Type letters,
// language driver bytes and .cpg code pages, memo files beside a table, TdbfMake (a new table)
// and a new table put in place of an old one.
// Invariants of a header written here: (1) header size = 32 × fields + 33 (+ 263 for Visual
// FoxPro) and record size = 1 + the fields' widths, at most 65535; (2) each name is in the code
// page the header (or a .cpg) names, at most 11 bytes, cut at a character's end; (3) a table of a
// code page no language driver byte names stands with a .cpg naming it once in place.
#include "storage/r_dbase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_dbase_shared.h"

using namespace dbf;

namespace {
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

// FoxPro tables keep their notes in ".fpt" files of blocks numbered from the file's start.
bool foxProMemo(uint8_t version) { return version == 0xF5 || version == 0xFB || (version >= 0x30 && version <= 0x32); }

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

namespace dbf {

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

}  // namespace dbf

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
  // A byte-order mark some programs write before the name says nothing of the table.
  const std::string named = trimmed(cpgText.rfind("\xEF\xBB\xBF", 0) == 0 ? cpgText.substr(3) : cpgText);
  std::string s;
  for (char c : platform::upperCase(named))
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
  // Any other name the converters know, as GIS programs write them: "GBK", "Big5", "KOI8-R".
  const bool plainName = !named.empty() && named.size() <= 40 && std::all_of(named.begin(), named.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
  });
  if (plainName && n < 0 && platform::knownCodePage(named.c_str())) return named;
  return "";
}

bool dbf::wideUnicode(const std::string& cpgText) {
  const std::string named = trimmed(cpgText.rfind("\xEF\xBB\xBF", 0) == 0 ? cpgText.substr(3) : cpgText);
  std::string s;
  for (char c : platform::upperCase(named))
    if (c != ' ' && c != '-' && c != '_') s += c;
  for (const char* prefix : {"WINDOWS", "CP"})
    if (s.rfind(prefix, 0) == 0 && s.size() > std::strlen(prefix) && std::isdigit(uint8_t(s[std::strlen(prefix)]))) s.erase(0, std::strlen(prefix));
  for (const char* wide : {"UTF16", "UTF32", "UCS2", "UCS4"})
    if (s.rfind(wide, 0) == 0) return true;
  // Their code page numbers: UTF-16 little- and big-endian, UTF-32 likewise.
  return s == "1200" || s == "1201" || s == "12000" || s == "12001";
}

bool dbf::otherLetters(const std::string& cpgText) {
  const std::string named = trimmed(cpgText.rfind("\xEF\xBB\xBF", 0) == 0 ? cpgText.substr(3) : cpgText);
  const auto plain = [](const std::string& n) {
    return !n.empty() && n.size() <= 40 && std::all_of(n.begin(), n.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
    });
  };
  std::vector<std::string> names;
  if (plain(named)) names.push_back(named);
  // A page named by its number, as cpgCodePage reads numbers ("IBM037", "cp 500", "ibm-1047",
  // "IBM01140"), under the converters' own name of that number.
  std::string s;
  for (char c : platform::upperCase(named))
    if (c != ' ' && c != '-' && c != '_') s += c;
  for (const char* prefix : {"IBM", "CP", "CCSID"})
    if (s.rfind(prefix, 0) == 0) {
      s = s.substr(std::strlen(prefix));
      break;
    }
  if (!s.empty() && s.size() <= 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    names.push_back("ibm-" + std::to_string(std::stoi(s)));
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& n) { return platform::knownCodePage(n.c_str()) && !platform::asciiAsItself(n.c_str()); });
}

std::string cpgTextOf(const std::string& codepage) {
  if (platform::sameNoCase(codepage, "UTF-8")) return "UTF-8";
  for (const char* prefix : {"windows-", "ibm-"})
    if (codepage.size() > std::strlen(prefix) && platform::sameNoCase(codepage.substr(0, std::strlen(prefix)), prefix)) {
      const std::string n = codepage.substr(std::strlen(prefix));
      return cpgCodePage(n).empty() ? "" : n;
    }
  if (codepage.size() > 9 && platform::sameNoCase(codepage.substr(0, 9), "ISO-8859-")) return "8859" + codepage.substr(9);
  // A code page known by its name ("GBK") is named so, as it was read.
  return !codepage.empty() && cpgCodePage(codepage) == codepage ? codepage : "";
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
    // A field width of the column's own (a table's field read into it) stays, and a number's
    // decimals with it: 0.96761 of an N 18.5 field is not 0.97.
    const bool own = c.customWidth && c.dbfwidth > 0;
    switch (c.datatype()) {
      case ftString: dec = 0; width = own ? c.dbfwidth : 40; break;
      case ftInteger: dec = 0; width = own ? c.dbfwidth : 10; break;
      case ftBoolean: dec = 0; width = 1; break;
      case ftDouble: dec = own ? c.decplaces : 2; width = own ? c.dbfwidth : 16; break;
      case ftDate: dec = 0; width = 8; break;
      default: break;
    }
    add(c.name, dbfTypeLetter(c.datatype()), width, dec);
  }
}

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
  seterr(platform::writeFailure(target, why));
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

// ================================================================ memo files, new tables put in place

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
  // A table put in place whose folder could not be flushed to disk keeps the code page it is in.
  if (platform::lastFailedSaveReplaced()) return false;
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
