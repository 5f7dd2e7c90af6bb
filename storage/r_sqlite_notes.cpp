// Tnotes: the notes store, one table "notes" of texts, stored files and links in a database
// file of its own; and the notes values of the database object, the column and the cursor. A
// working file is checked whole (header sizes, then the engine's integrity check) before use.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/r_base.h"
#include "storage/r_sqlite.h"
#include "storage/storage_text.h"

namespace {
// Both readers of a notes column return false before LoadFromMem when the blob is shorter than
// this, so the Tnotes they were given is left as it was.
constexpr size_t kFewestNotesBytes = 2000;  // a smaller blob holds no notes database
const char* const kTable = "notes";

// An empty file yields empty bytes and true; only a file that cannot be opened or a read that goes
// bad gives false.
bool readWholeFile(const std::string& file, Tbytes& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Truncates any existing file; an open or write failure shows up in fail() after close, so a
// partial write returns false.
bool writeWholeFile(const std::string& file, const Tbytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  return !out.fail();
}

// Reads n bytes most significant first, as the SQLite header stores them: bytes 0x10 0x00 with n =
// 2 give 4096.
uint32_t bigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Why the file cannot be a database as its header describes it; empty when it can (an empty
// file is a new database).
std::string headerFault(const std::string& file) {
  Tbytes head;
  // Opened at the end so tellg gives the file size without reading it.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return "cannot be read";
  const auto size = uint64_t(in.tellg());
  if (size == 0) return {};
  if (size < 100) return "is too short for a database";
  in.seekg(0);
  head.resize(100);
  in.read(reinterpret_cast<char*>(head.data()), 100);
  // The 16-byte magic includes its terminating NUL; a file whose first 100 bytes cannot be read
  // also lands here.
  if (!in || std::string(head.begin(), head.begin() + 16) != std::string("SQLite format 3\0", 16))
    return "is not an SQLite database";
  uint32_t page = bigEndian(&head[16], 2);
  // In the SQLite header the page size at offset 16 stores the value 1 to mean 65536, since that
  // does not fit in two bytes.
  if (page == 1) page = 65536;
  // page & (page - 1) is zero only for a power of two: 4096 passes, 3000 is refused.
  if (page < 512 || page > 65536 || (page & (page - 1)) != 0) return "has a damaged header";
  const uint32_t pages = bigEndian(&head[28], 4);
  // The page count at offset 28 is used only when the change counter at 24 equals the
  // version-valid-for number at 92, as the SQLite format requires.
  const bool countValid = bigEndian(&head[24], 4) == bigEndian(&head[92], 4);
  // With 4096-byte pages and a count of 3, the file needs at least 12288 bytes, so 8192 is cut
  // short; any size not a whole number of pages is cut short as well.
  if (size % page != 0 || (countValid && pages != 0 && size < uint64_t(pages) * page)) return "is cut short";
  return {};
}

// A file type made an extension only when it is letters and digits, never a path.
std::string safeExtension(const std::string& type) {
  // Anything with a dot, slash or other non-alphanumeric character becomes "bin": "pdf" stays,
  // "tar.gz" and "../x" do not.
  if (type.empty() || type.size() > 16) return "bin";
  for (char c : type)
    if (!std::isalnum(static_cast<unsigned char>(c))) return "bin";
  return type;
}
}  // namespace

Tnotes::Tnotes() : fdb(TliteDB::create()) {}

Tnotes::~Tnotes() { clear(); }

// The connection is closed before the file is removed; a message is given only when removal failed
// and the file is still there, and never when preserveFile keeps it.
void Tnotes::clear() {
  fdb->close();
  if (!fdatabase.empty() && !preserveFile && std::remove(fdatabase.c_str()) != 0 && TosFiles::FileExists(fdatabase))
    storageMessage("Tnotes clear: a2 (" + fdatabase + ")");
  fdatabase.clear();
  // Deletes the copies written out by filename(), so they do not outlive the store.
  dropWrittenOut();
  fusernames.clear();
  fsysnames.clear();
  fchanged = false;
}

void Tnotes::dropWrittenOut() {
  for (const auto& [key, file] : tempnames) std::remove(file.c_str());  // a failure is ignored
  tempnames.clear();
}

// clear() runs first, so a refused file leaves the store with no database; an empty value yields
// an empty store and true.
bool Tnotes::setdata(const std::string& value) {
  clear();
  if (value.empty()) return true;
  // The header is checked before the engine opens the file, so a non-database is never handed to
  // it.
  if (std::string why = headerFault(value); !why.empty()) {
    storageMessage("Tnotes: the notes file " + value + " " + why);
    return false;
  }
  if (!fdb->setfile(value)) return false;
  if (std::string check = fdb->integrityCheck(); check != "ok") {
    fdb->close();
    storageMessage("Tnotes: the notes file " + value + " is damaged" + (check.empty() ? "" : ": " + check));
    return false;
  }
  if (!fdb->tableExists(kTable)) {
    fdb->startTable(kTable);
    // These columns are made as strings, with "file" as the one blob column.
    for (const char* c : {"name", "date", "is system", "type", "text", "filename"}) fdb->addField(c, ftString);
    fdb->addField("file", ftBlob);
    if (fdb->finishTable() < 0) {
      fdb->close();
      return false;
    }
  }
  // fdatabase is set only once the file is accepted; before that, exists, field and ensureFile see
  // no database.
  fdatabase = value;
  sqlite3_stmt* s = fdb->start("SELECT name, `is system` FROM notes");
  while (s && fdb->getnext(s)) addKey(fdb->getstr(s, 1) == "yes" ? fsysnames : fusernames, fdb->getstr(s, 0));
  fdb->finish(s);
  return true;
}

// The blob is written to a working file and opened from there, because the engine works on a file.
bool Tnotes::LoadFromMem(const Tbytes& mem) {
  const std::string file = os ? os->tempfilename("Qynotes") : std::string();
  if (file.empty() || !writeWholeFile(file, mem)) {
    storageMessage("Tnotes: cannot write a working file for the notes");
    if (!file.empty()) std::remove(file.c_str());
    clear();
    return false;
  }
  if (setdata(file)) return true;
  // setdata did not record the file on failure, so clear() will not remove it; it is removed here.
  std::remove(file.c_str());
  return false;
}

// Without a database, a fresh working file named by os is opened through setdata, so the later
// writes have a table to go into.
bool Tnotes::ensureFile() {
  if (!fdatabase.empty()) return true;
  const std::string file = os ? os->tempfilename("notes") : std::string();
  return !file.empty() && setdata(file);
}

void Tnotes::addKey(TStringList& list, const std::string& name) {
  // A duplicate is ignored; the list is sorted again after each add.
  if (list.indexOf(name) >= 0) return;
  list.add(name);
  list.sort();
}

bool Tnotes::removeKey(TStringList& list, const std::string& name) {
  const int i = list.indexOf(name);
  if (i >= 0) list.remove(i);
  return i >= 0;
}

bool Tnotes::exists(const std::string& name) {
  return !fdatabase.empty() && fdb->exists(kTable, TwhereClause::equals("name", name));
}

// The last row's value when several carry the key.
std::string Tnotes::field(const std::string& name, const char* column) {
  if (fdatabase.empty()) return {};
  // The column cannot be bound as a parameter, so it is quoted through sqlIdent while the name is
  // bound.
  return fdb->getstr(std::string("SELECT ") + sqlIdent(column) + " FROM notes WHERE name = ? ORDER BY ROWID DESC LIMIT 1",
                     {TsqlParam::ofText(name)});
}

// For an existing name, only `values` are set, on every row with that name, and `fresh` is
// ignored; a new name gets one row with values then fresh. For example, settext on a new "x"
// builds INSERT INTO notes (name, text, is system) with three placeholders, while on an existing
// "x" it builds UPDATE notes SET text = ? WHERE name = ?.
bool Tnotes::write(const std::string& name, const std::vector<std::pair<const char*, TsqlParam>>& values,
                   const std::vector<std::pair<const char*, TsqlParam>>& fresh) {
  TsqlParams params;
  std::string sql;
  if (exists(name)) {
    for (const auto& [column, v] : values) {
      sql += (sql.empty() ? "UPDATE notes SET " : ", ") + sqlIdent(column) + " = ?";
      params.push_back(v);
    }
    sql += " WHERE name = ?";
    params.push_back(TsqlParam::ofText(name));
  } else {
    std::string columns = "name", marks = "?";
    params.push_back(TsqlParam::ofText(name));
    for (const auto* list : {&values, &fresh})
      for (const auto& [column, v] : *list) {
        columns += ", " + sqlIdent(column);
        marks += ", ?";
        params.push_back(v);
      }
    sql = "INSERT INTO notes (" + columns + ") VALUES (" + marks + ")";
  }
  const bool ok = fdb->ExecParams(sql, params);
  if (ok) fchanged = true;
  return ok;
}

bool Tnotes::addSystemKey(const std::string& name) {
  if (!ensureFile()) return false;
  // Whether the name is new is taken before the write, since the row exists afterwards.
  const bool fresh = !exists(name);
  if (!write(name, {{"is system", TsqlParam::ofText("yes")}}, {})) return false;
  if (fresh) addKey(fsysnames, name);
  return true;
}

std::string Tnotes::text(const std::string& name) { return field(name, "text"); }

bool Tnotes::settext(const std::string& name, const std::string& value) {
  if (!ensureFile()) return false;
  const bool fresh = !exists(name);
  // A new key is marked as a system key; an existing row keeps its own "is system" value.
  if (!write(name, {{"text", TsqlParam::ofText(value)}}, {{"is system", TsqlParam::ofText("yes")}})) return false;
  if (fresh) addKey(fsysnames, name);
  return true;
}

std::string Tnotes::filename(const std::string& name) {
  // A copy written out earlier is returned as it is, without reading the database again.
  for (const auto& [key, file] : tempnames)
    if (key == name) return file;
  if (fdatabase.empty() || !os) return {};
  std::string out;
  sqlite3_stmt* s = fdb->start("SELECT file, type FROM notes WHERE name = ? ORDER BY ROWID", {TsqlParam::ofText(name)});
  Tbytes bytes;
  while (s && fdb->getnext(s)) {
    // Rows without file bytes are skipped; when several rows carry bytes, each earlier copy is
    // removed so that only the last one remains.
    if (!fdb->getBlob(s, 0, bytes) || bytes.empty()) continue;
    const std::string file = os->tempfilename(safeExtension(fdb->getstr(s, 1)));
    if (file.empty() || !writeWholeFile(file, bytes)) {
      storageMessage("Tnotes: cannot write out the file of " + name);
      if (!file.empty()) std::remove(file.c_str());
      continue;
    }
    if (!out.empty()) std::remove(out.c_str());
    out = file;
  }
  fdb->finish(s);
  // Recorded so that dropWrittenOut removes the copy later.
  if (!out.empty()) tempnames.emplace_back(name, out);
  return out;
}

bool Tnotes::setfname(const std::string& name, const std::string& file) {
  Tbytes bytes;
  // The source is read whole before ensureFile, so an unreadable file creates no working database.
  if (!TosFiles::FileExists(file) || !readWholeFile(file, bytes)) return false;
  if (!ensureFile()) return false;
  const std::string type = TosFileTypes::getEXT(TosFileTypes::getFileType(file));
  return write(name,
               {{"type", TsqlParam::ofText(safeExtension(type))},
                {"date", TsqlParam::ofText(storage_text::sqlTimeStamp())},
                {"file", TsqlParam::ofBytes(&bytes)},
                {"filename", TsqlParam::ofText(file)}},
               {});
}

bool Tnotes::add(const std::string& file) {
  // The key is the file's name part, so two paths with the same name share one key.
  const std::string key = TosFiles::ExtractFileName(file);
  const bool stored = setfname(key, file);
  // The key goes to the user list unless it is already a system key, whatever setfname returned.
  if (fsysnames.indexOf(key) < 0) addKey(fusernames, key);
  return stored;
}

bool Tnotes::addAsLink(const std::string& file) {
  const std::string key = TosFiles::ExtractFileName(file);
  const bool stored = setLink(key, file);
  if (fsysnames.indexOf(key) < 0) addKey(fusernames, key);
  return stored;
}

std::string Tnotes::link(const std::string& name) { return isLink(name) ? field(name, "filename") : std::string(); }

bool Tnotes::setLink(const std::string& name, const std::string& file) {
  // Only the path is stored, with the type set to "link"; the target must exist at the time of the
  // call.
  if (!TosFiles::FileExists(file) || !ensureFile()) return false;
  return write(name, {{"type", TsqlParam::ofText("link")}, {"filename", TsqlParam::ofText(file)}}, {});
}

std::string Tnotes::originalFilename(const std::string& name) { return field(name, "filename"); }

bool Tnotes::isLink(const std::string& name) { return field(name, "type") == "link"; }

bool Tnotes::deleteKey(const std::string& name) {
  if (fdatabase.empty()) return false;
  const bool found = exists(name);
  // The lists change only when the delete succeeded; the return value tells whether the name was
  // present.
  if (found && fdb->Delete(kTable, TwhereClause::equals("name", name))) {
    removeKey(fusernames, name);
    removeKey(fsysnames, name);
  }
  fchanged = true;
  return found;
}

void Tnotes::deleteAll() {
  if (fdatabase.empty()) return;
  fdb->Delete(kTable, TwhereClause());
  fusernames.clear();
  fsysnames.clear();
  dropWrittenOut();
  fchanged = true;
}

bool Tnotes::rename(const std::string& oldname, const std::string& newname) {
  // Refused for an empty new name, a missing old name, or a new name already in use.
  if (newname.empty() || fdatabase.empty() || !exists(oldname) || exists(newname)) return false;
  if (!fdb->ExecParams("UPDATE notes SET name = ? WHERE name = ?", {TsqlParam::ofText(newname), TsqlParam::ofText(oldname)}))
    return false;
  // removeKey both tests and removes from the user list; when the name is not there it must be a
  // system key, and the next line removes it from that list.
  TStringList& list = removeKey(fusernames, oldname) ? fusernames : fsysnames;
  removeKey(list, oldname);
  addKey(list, newname);
  // Written-out copies are rekeyed, so filename(newname) still finds them.
  for (auto& [key, file] : tempnames)
    if (key == oldname) key = newname;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Notes values

bool TliteDB::getColumnNotes(const std::string& table, const std::string& colName, const TwhereClause& where,
                             Tnotes& notes) {
  Tbytes mem;
  if (!getColumnBlob(table, colName, where, mem) || mem.size() < kFewestNotesBytes) return false;
  return notes.LoadFromMem(mem);
}

bool TliteDB::setColumnNotes(const std::string& table, const std::string& colName, const TwhereClause& where,
                             Tnotes& notes) {
  if (notes.database().empty()) return false;
  // VACUUM rebuilds the file first, so the bytes read below are the whole current database without
  // free pages.
  notes.db().vacuum();
  Tbytes mem;
  if (!readWholeFile(notes.database(), mem)) {
    RaiseError("cannot read the notes file " + notes.database(), "");
    return false;
  }
  return setColumnBlob(table, colName, where, &mem);
}

bool TLiteColumn::readNotes(Tnotes& value) {
  // Any earlier database is dropped before the column's file is opened.
  value.clear();
  std::string file;
  if (!openFile(file, "Qynotes")) return false;
  if (value.setdata(file)) return true;
  std::remove(file.c_str());
  return false;
}

void TLiteColumn::writeNotes(Tnotes& value) {
  // A store with no database or no keys is written as NULL by setting ftoNull and used.
  if (!value.database().empty() && value.count() > 0) {
    storeFile(value.database());
  } else {
    ftoNull = true;
    used = true;
  }
}

bool TliteRead::getColumnNotes(const std::string& colname, const std::string& wherestr, Tnotes& notes) {
  const Tbytes* mem = getColumnMem(colname, wherestr);
  return mem && mem->size() >= kFewestNotesBytes && notes.LoadFromMem(*mem);
}
