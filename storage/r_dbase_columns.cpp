// Tdbf's column changes: swaps, inserts, deletes, amends and appended columns, each a rewrite of
// the whole table; renames in the header; extracts; edits listed in text files.
// Invariants: (1) a rewrite builds the new table whole from the fields as read (slack bytes after
// them dropped) and puts it in place by rename, or through the journal for a table of several
// names, so a failure or a kill leaves the old table or the new; (2) a converted value is the
// value its text says, or the change is refused, the table as it was; (3) no two columns share a
// name as readers compare them.
#include "storage/r_dbase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_dbase_journal.h"
#include "storage/r_dbase_shared.h"

using namespace dbf;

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
    fail(platform::writeFailure(target, why));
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
            v = userNumber(text, marks, why);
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

// ================================================================ extracts and listed edits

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
  // A table that names none (and whose caller named none) gives an extract that names none either:
  // a .cpg left there by another table would have readers take its rows in that table's page.
  std::string cpg;
  if (codePageFromFile() && !platform::readWholeFile(companionFile(fresolved, "cpg"), cpg)) platform::readWholeFile(companionFile(fname, "cpg"), cpg);
  const bool named = codePageFromFile() || !codepage.empty() || supressOEM || dbfLanguageDriverCodePage(fdriver);
  return placeTable(target, named ? textCodePage() : "", [&](std::string& w) { return platform::replaceFileContents(target, out, &w); }, why, cpg) ||
         fail(platform::writeFailure(target, why));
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
