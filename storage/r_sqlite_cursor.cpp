// TliteRead: the table cursor. Standing conditions and the caller's condition are each put in
// parentheses before they are joined with AND, so an OR in either cannot change the other.
// Row numbers index `idList` (the ROWIDs in cursor order, or in a table without row ids the values
// of its integer key); a number outside it reads nothing.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/r_log.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_sqlite.h"
#include "storage/r_sqlite_quiet.h"
#include "storage/storage_text.h"

namespace {
// Strips spaces, tabs, CR and LF from both ends; an all-blank text gives an empty string.
std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// The whole trimmed text must be an integer. "12x", a blank text or a number beyond 64 bits (stoll
// throws) all give 0.
int64_t toInt64(const std::string& s) {
  try {
    size_t used = 0;
    long long v = std::stoll(trimmed(s), &used);
    return used == trimmed(s).size() ? int64_t(v) : 0;
  } catch (...) {
    return 0;
  }
}

// A real as text that reads back to the same number.
std::string fullDouble(double v) {
  char buf[64];
  // 17 significant digits let any double read back unchanged, e.g. 0.1 becomes
  // "0.10000000000000001".
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Only ASCII letters are lowered, so name lookups ignore case for ASCII alone.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// A name from a column list without its enclosing backquotes, then single quotes.
std::string bareName(std::string n) {
  n = trimmed(n);
  // Backquotes are stripped first, then single quotes, each pair repeatedly: "`'x'`" becomes "x".
  for (char q : {'`', '\''})
    while (n.size() >= 2 && n.front() == q && n.back() == q) n = n.substr(1, n.size() - 2);
  return n;
}

// Items are not trimmed and empty ones are kept: "a,,b" gives "a", "", "b", and "" gives one empty
// item.
std::vector<std::string> splitList(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = s.find(',', start);
    out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

// "LIKE ''" reads as "= ''", ignoring case, as the cursor's callers write empty tests.
std::string likeEmpty(std::string s) {
  std::string lower = lowerAscii(s);
  // The search runs on a lowered copy. The replacement has the same seven characters, so positions
  // in both strings stay aligned: "name LIKE ''" becomes "name =    ''".
  for (size_t at = lower.find("like ''"); at != std::string::npos; at = lower.find("like ''", at + 4)) {
    s.replace(at, 7, "=    ''");
    lower.replace(at, 7, "=    ''");
  }
  return s;
}
}  // namespace

// dummycol is returned for any index out of range. It is bound to no cursor (lr null, startIndex
// -1), so its reads give 0, empty text or nullptr.
TliteRead::TliteRead(TliteDB* database, const std::string& tablename) : dummycol(std::make_unique<TLiteColumn>()) {
  db = database;
  dummycol->lr = nullptr;
  dummycol->startIndex = -1;
  refresh(tablename);
}

TliteRead::~TliteRead() { finishRead(); }

// A table taken from an attached database is held as schema.'table'. That form becomes both parts
// quoted by sqlIdent and joined by a dot, e.g. newdb.'t' becomes sqlIdent("newdb") + "." +
// sqlIdent("t").
std::string TliteRead::table() const {
  size_t dot = fname.find(".'");
  if (dot == std::string::npos) return sqlIdent(fname);
  std::string t = fname.substr(dot + 1);
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') t = t.substr(1, t.size() - 2);
  return sqlIdent(fname.substr(0, dot)) + "." + sqlIdent(t);
}

// Rebuilds all column objects, so any TLiteColumn reference or pointer taken earlier does not
// survive a refresh. The row number list and any open read are dropped too.
void TliteRead::refresh(const std::string& tablename) {
  finishRead();
  fcols.clear();
  fstartcols.clear();
  idList.clear();
  tableexists = false;
  fname = tablename;
  fkey.clear();
  fnoKey.clear();
  if (!db || tablename.empty()) return;
  bool attached = tablename.find(".'") != std::string::npos;
  if (!attached && !db->tableExists(tablename)) return;
  // No row is read: a table without row ids has its columns too.
  sqlite3_stmt* s = db->start("SELECT * FROM " + table() + " LIMIT 0");
  if (!s) return;
  const int n = db->ColumnCount(s);
  for (int i = 0; i < n; ++i) {
    auto c = std::make_unique<TLiteColumn>();
    c->lr = this;
    c->colnameIndex = i;
    c->startIndex = -1;
    // index is the column's place in a full read. With the row id, result column 0 holds the key,
    // so every column moves one place on.
    c->index = fwithrowid ? i + 1 : i;
    c->name = db->ColumnName(s, i);
    c->ftType = db->ColumnType(s, i);
    c->declType = q->Sqlite3_ColumnDeclType(s, i);
    fcols.push_back(std::move(c));
  }
  db->finish(s);
  {
    std::string schema = "main", bare = tablename;
    if (size_t dot = tablename.find(".'"); dot != std::string::npos) {
      schema = tablename.substr(0, dot);
      bare = tablename.substr(dot + 2);
      if (!bare.empty() && bare.back() == '\'') bare.pop_back();
    }
    // A cursor that cannot tell which columns the table computes writes nothing.
    std::vector<std::string> generated;
    // Clearing the columns leaves tableexists false, so the cursor refuses writes.
    if (!db->generatedColumns(bare, generated, schema)) {
      fcols.clear();
      return;
    }
    for (const std::string& g : generated)
      if (int i = indexOf(g); i >= 0) fcols[size_t(i)]->generated = true;
    // fkey is the expression that addresses single rows; when it is empty, fnoKey holds the reason
    // shown to the user.
    fkey = db->rowAddress(bare, fnoKey, schema);
  }
  // The integer primary key is the one key column declared INTEGER, whatever its quoting, of a
  // table with row ids; in a table without them it is a column like the others, its values
  // written and merged with the rest, though it numbers the rows (fkey) that are copied,
  // exchanged and put in at a number.
  if (!attached) {
    sqlite3_stmt* k = db->start("SELECT name, upper(type) FROM pragma_table_info(?1) WHERE pk > 0 AND NOT EXISTS "
                                "(SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE AND wr)",
                                {TsqlParam::ofText(tablename)});
    std::vector<std::pair<std::string, std::string>> keys;
    while (k && db->getnext(k)) keys.emplace_back(db->getstr(k, 0), db->getstr(k, 1));
    db->finish(k);
    // Only a single key column whose type reads exactly INTEGER counts: a composite key or a type
    // such as INT marks no column as primary.
    if (keys.size() == 1 && keys[0].second == "INTEGER")
      if (int i = indexOf(keys[0].first); i >= 0) fcols[size_t(i)]->primary = true;
  }
  tableexists = !fcols.empty();
}

// Moves every column's result index with the key column that a row-id read puts first.
void TliteRead::setWithRowID(bool value) {
  if (value == fwithrowid) return;
  fwithrowid = value;
  for (auto& c : fcols) c->index += value ? 1 : -1;
}

int TliteRead::indexOf(const std::string& name) const {
  std::string n = lowerAscii(name);
  for (size_t i = 0; i < fcols.size(); ++i)
    if (lowerAscii(fcols[i]->name) == n) return int(i);
  return -1;
}

// Sets startIndex to the column's place in the current result. In a partial read that is its place
// in the selected list, or -1 when it was not selected. In a full read with row id, column 2 sits
// at result index 3.
TLiteColumn& TliteRead::getItem(int index) {
  if (index < 0 || index >= columnCount()) return *dummycol;
  TLiteColumn& c = *fcols[size_t(index)];
  if (fpartial) {
    auto it = std::find(fstartcols.begin(), fstartcols.end(), &c);
    c.startIndex = it == fstartcols.end() ? -1 : int(it - fstartcols.begin());
  } else {
    c.startIndex = c.index;
  }
  return c;
}

// Indexes the columns in the order the partial read selected them, not the table's order.
TLiteColumn& TliteRead::getrawItem(int index) {
  if (index < 0 || index >= int(fstartcols.size())) return *dummycol;
  fstartcols[size_t(index)]->startIndex = index;
  return *fstartcols[size_t(index)];
}

TLiteColumn& TliteRead::getnamed(const std::string& name) { return getItem(indexOf(name)); }

// Returns the existing index, or adds the column by ALTER TABLE, refreshes and returns its new
// index. It gives -1 on any failure.
int TliteRead::FindOrAddCol(const std::string& name, int ftType, const std::string& Default) {
  if (int i = indexOf(name); i >= 0) return i;
  if (!db || fname.empty()) return -1;
  std::string def = TliteDB::columnDefinition(name, ftType, Default, 0);
  if (!db->ExecSQL("ALTER TABLE " + table() + " ADD COLUMN " + def)) return -1;
  // A copy is passed because refresh assigns fname from its argument.
  refresh(std::string(fname));
  return indexOf(name);
}

int TliteRead::FindOrAddCol(const std::string& name, const TLiteColumn& like) {
  if (int i = indexOf(name); i >= 0) return i;
  if (!db || fname.empty()) return -1;
  int ftType = like.ftType;
  std::string def = TliteDB::columnDefinition(name, ftType, "", 0);
  // The type is put in as declared: bare when it is a plain type name (words, a size in
  // parentheses), else quoted, which the engine takes as that same name ("DATE/TIME" keeps its
  // numeric affinity instead of becoming a real column).
  const std::string head = sqlIdent(name) + " " + TsqlBase::TypeName(like.ftType);
  // A declared type such as DATE/TIME holds a slash, so it is written as "DATE/TIME", with inner
  // double quotes doubled.
  const bool plain = like.declType.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_ (),+-.") == std::string::npos;
  std::string declared = like.declType;
  if (!plain) {
    declared = "\"";
    for (char c : like.declType) declared += c == '"' ? std::string("\"\"") : std::string(1, c);
    declared += "\"";
  }
  // The "name TYPE" head that columnDefinition made is replaced with the declared type, keeping
  // the rest of the definition. When the definition does not start with that head it is used as
  // made.
  if (def.compare(0, head.size(), head) == 0)
    def = sqlIdent(name) + (declared.empty() ? "" : " " + declared) + def.substr(head.size());
  if (!db->ExecSQL("ALTER TABLE " + table() + " ADD COLUMN " + def)) return -1;
  refresh(std::string(fname));
  return indexOf(name);
}

bool TliteRead::DeleteColumn(const std::string& name) {
  if (indexOf(name) < 0 || !db) return false;
  // Passes the stored spelling of the name, which may differ in case from the argument.
  bool ok = db->DeleteColumn(fname, fcols[size_t(indexOf(name))]->name);
  refresh(std::string(fname));
  return ok;
}

// Joins the standing conditions, each in parentheses: "a" and "b OR c" give "(a) AND (b OR c)".
std::string TliteRead::getwherestr() const {
  std::string out;
  for (auto const& w : whereList) out += (out.empty() ? "" : " AND ") + ("(" + w + ")");
  return out;
}

// One condition per line; blank lines are dropped and each line is trimmed.
void TliteRead::setwherestr(const std::string& value) {
  whereList.clear();
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('\n', start);
    std::string line = trimmed(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!line.empty()) whereList.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

std::string TliteRead::condition(const std::string& wherestr) const {
  std::string standing = getwherestr();
  std::string w = trimmed(wherestr);
  if (standing.empty()) return w;
  if (w.empty()) return standing;
  return standing + " AND (" + w + ")";
}

// ---------------------------------------------------------------- reading

bool TliteRead::StartPartialRead(const std::string& columns, const std::string& wherestr, const std::string& orderby) {
  finishRead();
  fstartcols.clear();
  // Any '*' makes a full read, with columns at their index places. Otherwise each name is
  // resolved, and one unknown name refuses the whole read.
  fpartial = columns.find('*') == std::string::npos;
  std::string list = columns;
  if (fpartial) {
    list.clear();
    for (auto const& n : splitList(columns)) {
      std::string bare = bareName(n);
      int i = indexOf(bare);
      if (i < 0) {
        log("TliteRead " + fname + ": no column " + bare);
        return false;
      }
      fstartcols.push_back(fcols[size_t(i)].get());
      list += (list.empty() ? "" : ",") + (lowerAscii(bare) == "rowid" ? std::string("ROWID") : sqlIdent(fcols[size_t(i)]->name));
    }
  }
  std::string sql = "SELECT " + list + " FROM " + table();
  std::string cond = condition(wherestr);
  if (!cond.empty()) sql += " WHERE " + cond;
  std::string order = trimmed(orderby);
  if (!order.empty()) {
    std::string upper = order;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // With no explicit direction, a leading '-' means descending and case is ignored: "-name"
    // becomes "name COLLATE NOCASE DESC".
    if (upper.find(" DESC") == std::string::npos && upper.find(" ASC") == std::string::npos) {
      bool desc = order[0] == '-';
      if (desc) order.erase(0, 1);
      order += " COLLATE NOCASE";
      if (desc) order += " DESC";
    }
    sql += " ORDER BY " + order;
  }
  // frow starts at -1 so the first nextRow makes it 0.
  frow = -1;
  frowcount = 0;
  stmt = db ? db->start(sql) : nullptr;
  if (!stmt) return false;
  // The reading state lasts until finishRead.
  db->setState(sql_reading);
  return true;
}

bool TliteRead::StartRead(const std::string& wherestr, const std::string& orderby) {
  // With row id, result column 0 is the key (NULL when there is none) followed by all columns,
  // which is the shift that setWithRowID applies.
  return StartPartialRead(fwithrowid ? (fkey.empty() ? "NULL" : fkey) + ",*" : "*", wherestr, orderby);
}

// The one-argument form also rewrites LIKE '' tests and reads unordered.
bool TliteRead::StartRead(const std::string& wherestr) { return StartRead(likeEmpty(wherestr), ""); }

bool TliteRead::nextRow() {
  if (!stmt || !db) return false;
  if (!db->getnext(stmt)) {
    // validRead is true only when the rows ran out normally, not on a read error; SaveAsCSV relies
    // on this to keep the old file.
    validRead = db->lastGetNext == SQLITE_DONE;
    finishRead();
    return false;
  }
  clearvalues();
  // Only a full read has the key in column 0.
  if (fwithrowid && !fpartial) frowid = db->getint(stmt, 0);
  ++frow;
  // Counts the highest row number seen plus one.
  frowcount = std::max(frowcount, frow + 1);
  if (onNextRow) onNextRow(this);
  return true;
}

void TliteRead::finishRead() {
  if (stmt && db) {
    db->finish(stmt);
    db->setState(sql_none);
  }
  stmt = nullptr;
}

// Drops every cached value and set flag, so reads come from the new row and a later write sends
// only the columns set after this.
void TliteRead::clearvalues() {
  for (auto& c : fcols) {
    c->used = false;
    c->directMem = nullptr;
    c->fmem.reset();
    c->ftoNull = false;
    c->exact = false;
  }
}

void TliteRead::getvalues(bool withblobs) {
  for (int i = 0; i < columnCount(); ++i) {
    TLiteColumn& c = getItem(i);
    if (genericDataType(c.ftType) == ftBlob && !withblobs) continue;
    // used is reset so readValue reads the statement, not a stale cache.
    c.used = false;
    c.readValue();
    c.used = true;
  }
}

// Fills the row number list in key order. The condition is used as given, without the standing
// conditions. A table without a key logs why and counts no rows.
void TliteRead::refreshIDs(const std::string& wherestr, const std::string& orderstr) {
  idList.clear();
  if (!db || !tableexists) return;
  if (fkey.empty()) {
    log("TliteRead " + fname + ": " + fnoKey);
    frowcount = 0;
    return;
  }
  std::string sql = "SELECT " + fkey + " FROM " + table();
  if (!trimmed(wherestr).empty()) sql += " WHERE " + wherestr;
  if (!trimmed(orderstr).empty()) sql += " ORDER BY " + orderstr;
  sqlite3_stmt* s = db->start(sql);
  while (s && db->getnext(s)) idList.push_back(q->Sqlite3_ColumnInt64(s, 0));
  db->finish(s);
  frowcount = int(idList.size());
}

// The list is fetched lazily, so an empty table queries again on each call.
bool TliteRead::rowIdOf(int row, int64_t& id) {
  if (noNumbers()) return false;
  if (idList.empty()) refreshIDs();
  if (row < 0 || row >= int(idList.size())) return false;
  id = idList[size_t(row)];
  return true;
}

bool TliteRead::gotorow(int row) {
  int64_t id = 0;
  // The id is a number, inlined into the condition; the read also keeps the standing conditions.
  if (!rowIdOf(row, id) || !StartRead(fkey + " = " + std::to_string(id), "")) return false;
  nextRow();
  return true;
}

bool TliteRead::gotoLastRow() {
  // The last row is the one with the highest key value.
  if (fkey.empty() || !StartRead(fkey + " = (SELECT max(" + fkey + ") FROM " + table() + ")", "")) return false;
  nextRow();
  return true;
}

bool TliteRead::gotoLastRow(const std::string& wherestr) {
  // The order " DESC LIMIT 1" already holds " DESC", so StartPartialRead adds no collation, and
  // the LIMIT follows the ORDER BY.
  if (fkey.empty() || !StartRead(wherestr, fkey + " DESC LIMIT 1")) return false;
  nextRow();
  return true;
}

int64_t TliteRead::getLastRowID() {
  if (!db || fkey.empty()) return -1;
  // Text keys are passed over: they have no number.
  sqlite3_stmt* s = db->start("SELECT max(" + fkey + ") FROM " + table() + " WHERE typeof(" + fkey + ") IN ('integer', 'real')");
  if (!s) return -1;
  int64_t id = db->getnext(s) ? q->Sqlite3_ColumnInt64(s, 0) : -1;
  db->finish(s);
  return id;
}

// The statement stays open on the cursor, so the returned pointer is valid only until the next
// read or finishRead.
const void* TliteRead::gotocolrow(int col, int row, int* size) {
  if (size) *size = 0;
  int64_t id = 0;
  if (col < 0 || col >= columnCount() || !rowIdOf(row, id)) return nullptr;
  finishRead();
  stmt = db->start("SELECT " + sqlIdent(fcols[size_t(col)]->name) + " FROM " + table() + " WHERE " + fkey + " = ?",
                   {TsqlParam::ofInt(id)});
  if (!stmt) return nullptr;
  db->setState(sql_reading);
  if (!db->getnext(stmt)) return nullptr;
  // Bytes as stored: a UTF-16 byte count would turn the blob into text.
  int n = q->Sqlite3_ColumnBytes(stmt, 0);
  if (size) *size = n;
  return n > 0 ? q->Sqlite3_ColumnBlob(stmt, 0) : nullptr;
}

// Reads one row, caches its values in the columns and closes the statement; the values stay cached
// for later gets.
bool TliteRead::getRow(const std::string& wherestr, bool withBlobs) {
  clearvalues();
  if (!StartRead(wherestr)) return false;
  bool got = nextRow();
  if (got) getvalues(withBlobs);
  finishRead();
  return got;
}

// Uses idList as it stands, without fetching it as rowIdOf does, so the row numbers must already
// be loaded.
bool TliteRead::getRow(int row, bool withBlobs) {
  int64_t id = 0;
  if (row < 0 || row >= int(idList.size())) return false;
  id = idList[size_t(row)];
  bool got = getRow(fkey + " = " + std::to_string(id), withBlobs);
  frow = row;
  return got;
}

// The value is bound as the column's type (text, integer via toInt64, else real), so it compares
// like the stored values.
bool TliteRead::getRow(const std::string& idcol, const std::string& value) {
  int i = indexOf(idcol);
  if (i < 0 || fkey.empty()) return false;
  // The value is bound: read the row id first, then the row by its id.
  sqlite3_stmt* s = db->start("SELECT " + fkey + " FROM " + table() + " WHERE " + sqlIdent(fcols[size_t(i)]->name) +
                                  " = ? LIMIT 1",
                              {genericDataType(fcols[size_t(i)]->ftType) == ftString
                                   ? TsqlParam::ofText(value)
                                   : (genericDataType(fcols[size_t(i)]->ftType) == ftInteger
                                          ? TsqlParam::ofInt(toInt64(value))
                                          : TsqlParam::ofReal(storage_text::strToDouble(value)))});
  bool found = s && db->getnext(s);
  int64_t id = found ? q->Sqlite3_ColumnInt64(s, 0) : 0;
  db->finish(s);
  return found && getRow(fkey + " = " + std::to_string(id), true);
}

// Counts the matching rows without reading them. Every value is bound as text, and the standing
// conditions are added with AND.
int TliteRead::getRows(const std::string& idcol, const TStringList& values) {
  int i = indexOf(idcol);
  if (i < 0 || values.empty()) return 0;
  std::string marks;
  TsqlParams params;
  for (int k = 0; k < values.count(); ++k) {
    marks += k ? ",?" : "?";
    params.push_back(TsqlParam::ofText(values[k]));
  }
  std::string sql = "SELECT count(*) FROM " + table() + " WHERE " + sqlIdent(fcols[size_t(i)]->name) + " IN (" + marks + ")";
  std::string cond = getwherestr();
  if (!cond.empty()) sql += " AND " + cond;
  sqlite3_stmt* s = db->start(sql, params);
  int n = s && db->getnext(s) ? db->getint(s, 0) : 0;
  db->finish(s);
  return n;
}

// One cell, rendered as text according to the column's type.
std::string TliteRead::getstr(int col, int row) {
  int64_t id = 0;
  if (col < 0 || col >= columnCount() || !rowIdOf(row, id)) return {};
  sqlite3_stmt* s = db->start("SELECT " + sqlIdent(fcols[size_t(col)]->name) + " FROM " + table() + " WHERE " + fkey + " = ?",
                              {TsqlParam::ofInt(id)});
  std::string out = s && db->getnext(s) ? db->getAsStr(s, fcols[size_t(col)]->ftType, 0) : "";
  db->finish(s);
  return out;
}

// An out-of-range column or row reads as NULL.
bool TliteRead::getNull(int col, int row) {
  int64_t id = 0;
  if (col < 0 || col >= columnCount() || !rowIdOf(row, id)) return true;
  return db->isColumnNull(fname, fcols[size_t(col)]->name, TwhereClause(fkey + " = " + std::to_string(id)));
}

// Only setting NULL is supported; false as the value changes nothing and returns false.
bool TliteRead::setNull(int col, int row, bool value) {
  int64_t id = 0;
  if (!value || col < 0 || col >= columnCount() || !rowIdOf(row, id)) return false;
  return db->setColumnNull(fname, fcols[size_t(col)]->name, TwhereClause(fkey + " = " + std::to_string(id)));
}

// The shared member buffer is reused, so the returned pointer holds only until the next getmem or
// getColumnMem. An empty blob returns nullptr.
const Tbytes* TliteRead::getmem(int col, int row) {
  int64_t id = 0;
  if (col < 0 || col >= columnCount() || !rowIdOf(row, id)) return nullptr;
  sqlite3_stmt* s = db->start("SELECT " + sqlIdent(fcols[size_t(col)]->name) + " FROM " + table() + " WHERE " + fkey + " = ?",
                              {TsqlParam::ofInt(id)});
  fmem.clear();
  bool got = s && db->getnext(s) && db->getBlob(s, 0, fmem) && !fmem.empty();
  db->finish(s);
  return got ? &fmem : nullptr;
}

// The condition gets the LIKE '' rewrite but no standing conditions.
bool TliteRead::exists(const std::string& wherestr) {
  if (!db) return false;
  std::string cond = likeEmpty(wherestr);
  sqlite3_stmt* s = db->start("SELECT 1 FROM " + table() + (trimmed(cond).empty() ? "" : " WHERE " + cond) + " LIMIT 1");
  bool found = s && db->getnext(s);
  db->finish(s);
  return found;
}

// A failed count (-1) reads as 0.
int TliteRead::GetRowCount(const std::string& wherestr) {
  int n = count(wherestr);
  return n < 0 ? 0 : n;
}

// Returns -1 when the table is missing or the query fails. The condition is used without the
// standing conditions.
int TliteRead::count(const std::string& wherestr) {
  if (!db || !tableexists) return -1;
  std::string sql = "SELECT count(*) FROM " + table();
  if (!trimmed(wherestr).empty()) sql += " WHERE " + wherestr;
  sqlite3_stmt* s = db->start(sql);
  int n = s && db->getnext(s) ? db->getint(s, 0) : -1;
  db->finish(s);
  return n;
}

std::string TliteRead::getColumnValue(const std::string& colName, const std::string& wherestr) {
  if (indexOf(colName) < 0) return {};
  return db->getColumnValue(fname, colName, TwhereClause(wherestr));
}

bool TliteRead::setColumnValue(const std::string& colName, const std::string& wherestr, const std::string& value) {
  if (indexOf(colName) < 0) return false;
  return db->setColumnValue(fname, colName, TwhereClause(wherestr), value);
}

int TliteRead::getRowID(const std::string& wherestr) { return db ? db->getRowID(fname, TwhereClause(wherestr)) : -1; }

const Tbytes* TliteRead::getColumnMem(const std::string& colName, const std::string& wherestr) {
  if (indexOf(colName) < 0) return nullptr;
  fmem.clear();
  bool got = db->getColumnBlob(fname, colName, TwhereClause(wherestr), fmem) && !fmem.empty();
  return got ? &fmem : nullptr;
}

// Adds to the list without clearing it; a column named rowid in any case selects ROWID.
void TliteRead::getColumnValues(const std::string& column, const std::string& wherestr, TStringList& list) {
  if (!db) return;
  std::string sql = "SELECT " + (lowerAscii(column) == "rowid" ? std::string("ROWID") : sqlIdent(column)) + " FROM " + table();
  if (!trimmed(wherestr).empty()) sql += " WHERE " + wherestr;
  sqlite3_stmt* s = db->start(sql);
  while (s && db->getnext(s)) list.add(db->getstr(s, 0));
  db->finish(s);
}

// A negative column selects the key and renders it as an integer, so a NULL key gives "0". Values
// are joined by CR LF with no trailing break.
std::string TliteRead::getColumnValues(int col, const std::string& wherestr) {
  if (!db || col >= columnCount()) return {};
  bool rowid = col < 0;
  std::string sql = "SELECT " + (rowid ? (fkey.empty() ? std::string("NULL") : fkey) : sqlIdent(fcols[size_t(col)]->name)) + " FROM " + table();
  if (!trimmed(wherestr).empty()) sql += " WHERE " + wherestr;
  sqlite3_stmt* s = db->start(sql);
  std::string out;
  bool first = true;
  while (s && db->getnext(s)) {
    out += (first ? "" : "\r\n") + (rowid ? std::to_string(q->Sqlite3_ColumnInt64(s, 0)) : db->getAsStr(s, fcols[size_t(col)]->ftType, 0));
    first = false;
  }
  db->finish(s);
  return out;
}

// Opens a read-only incremental blob handle (flags 0) on the main schema; the caller closes it
// with CloseBlobPtr.
sqlite3_blob* TliteRead::BlobPtr(const std::string& colname, int64_t rowid) {
  if (!db || !db->db()) return nullptr;
  sqlite3_blob* b = nullptr;
  if (q->SQLite3_blob_open(db->db(), "main", fname, colname, rowid, 0, &b) != SQLITE_OK) return nullptr;
  return b;
}

int TliteRead::BlobSize(sqlite3_blob* blobPtr) { return blobPtr ? q->SQLite3_blob_bytes(blobPtr) : 0; }

// Nulled so a second close does nothing.
void TliteRead::CloseBlobPtr(sqlite3_blob*& blobPtr) {
  if (blobPtr) q->SQLite3_blob_close(blobPtr);
  blobPtr = nullptr;
}

// ---------------------------------------------------------------- writing

bool TliteRead::doUpdate(const std::string& wherestr, bool clear) {
  if (!db || !tableexists) return false;
  const bool updating = !trimmed(wherestr).empty();
  std::string targets, marks;
  TsqlParams params;
  for (auto& c : fcols) {
    // A generated column's value is the table's to compute: setting it would fail the write.
    if (c->generated || !(c->used || c->directMem || c->ftoNull)) continue;
    targets += (targets.empty() ? "" : ", ") + sqlIdent(c->name) + (updating ? " = ?" : "");
    marks += marks.empty() ? "?" : ", ?";
    // Bytes given directly win over a raw value taken from the row.
    const bool direct = c->directMem && genericDataType(c->ftType) == ftBlob;
    if (c->ftoNull) {
      params.push_back(TsqlParam::null());
    } else if (c->exact && !direct) {
      params.push_back(c->exactParam());
    } else {
      switch (genericDataType(c->ftType)) {
        case ftInteger: params.push_back(TsqlParam::ofInt(c->fi)); break;
        case ftDouble: params.push_back(TsqlParam::ofReal(c->fd)); break;
        case ftBlob: params.push_back(TsqlParam::ofBytes(c->directMem ? c->directMem : c->fmem.get())); break;
        default: params.push_back(TsqlParam::ofText(c->fs));
      }
    }
  }
  std::string sql;
  // With nothing to write, an update succeeds untouched and an insert adds a row of defaults.
  if (targets.empty()) {
    if (updating) return true;
    sql = "INSERT INTO " + table() + " DEFAULT VALUES";
  } else if (updating) {
    sql = "UPDATE " + table() + " SET " + targets + " WHERE " + wherestr;
  } else {
    sql = "INSERT INTO " + table() + " ( " + targets + " ) VALUES ( " + marks + " )";
  }
  if (debug) storageMessage(sql);
  TliteKeys keys(*db);
  bool ok = keys.ok() && db->ExecParams(sql, params);
  // The caches are cleared even after a failed write.
  if (clear) clearvalues();
  return ok;
}

// An empty condition would update every row, so it is refused.
bool TliteRead::update(const std::string& wherestr, bool clear) {
  if (trimmed(wherestr).empty()) return false;
  return doUpdate(wherestr, clear);
}

// No changed row means no match: the same cached values, kept because clear was false, are then
// inserted.
bool TliteRead::updateOrAdd(const std::string& wherestr) {
  if (!doUpdate(wherestr, false)) return false;
  if (db->lastChanges > 0) {
    clearvalues();
    return true;
  }
  return insertNew(true);
}

bool TliteRead::insertNew(bool clear) { return doUpdate("", clear); }

// Adds a row of defaults; a table without row ids numbered by an integer key also gets its key.
// frowcount grows by one.
bool TliteRead::addNewRow() {
  if (!db || !tableexists) return false;
  // A table without row ids numbered by its integer key gets the next number, as a row id would be.
  const bool numbered = withoutRowids() && !fkey.empty();
  if (!db->ExecSQL("INSERT INTO " + table() +
                   (numbered ? " (" + fkey + ") " + TliteDB::nextNumber(fkey, table()) : " DEFAULT VALUES")))
    return false;
  ++frowcount;
  return true;
}

// An empty condition deletes every row; otherwise the delete runs only when a row matches. The row
// numbers are fetched again afterwards.
bool TliteRead::Delete(const std::string& where) {
  if (!db || !db->tableExists(fname)) return false;
  TliteKeys keys(*db);
  if (!keys.ok()) return false;
  bool ok = true;
  if (trimmed(where).empty()) ok = db->ExecSQL("DELETE FROM " + table());
  else if (exists(where)) ok = db->ExecSQL("DELETE FROM " + table() + " WHERE " + where);
  refreshIDs();
  return ok;
}

// True only for an existing table without a key, after telling the user why.
bool TliteRead::noNumbers() {
  if (!fkey.empty() || !tableexists || !db) return false;
  db->tell(fnoKey + ": rows cannot be reached by number.");
  return true;
}

bool TliteRead::Delete(int row) {
  if (noNumbers() || row < 0 || row >= int(idList.size())) return false;
  return Delete(fkey + " = " + std::to_string(idList[size_t(row)]));
}

// One row number out of range refuses the whole delete. Rows {0, 2} with ids {5, 7, 9} delete
// "fkey IN (5,9)".
bool TliteRead::Delete(const std::vector<int>& rows) {
  if (rows.empty() || noNumbers()) return false;
  std::string ids;
  for (int r : rows) {
    if (r < 0 || r >= int(idList.size())) return false;
    ids += (ids.empty() ? "" : ",") + std::to_string(idList[size_t(r)]);
  }
  return Delete(fkey + " IN (" + ids + ")");
}

// The text is converted to the column's type: "12" into an integer column is 12, "abc" is 0.
bool TliteRead::setstr(int col, int row, const std::string& value) {
  int64_t id = 0;
  if (col < 0 || col >= columnCount() || !rowIdOf(row, id)) return false;
  const TLiteColumn& c = *fcols[size_t(col)];
  TsqlParam v;
  switch (genericDataType(c.ftType)) {
    case ftInteger: v = TsqlParam::ofInt(toInt64(value)); break;
    case ftDouble: v = TsqlParam::ofReal(storage_text::strToDouble(value)); break;
    default: v = TsqlParam::ofText(value);
  }
  return setValue(col, id, v);
}

// Does not check col; its callers do.
bool TliteRead::setValue(int col, int64_t id, const TsqlParam& value) {
  TliteKeys keys(*db);
  return keys.ok() && db->ExecParams("UPDATE " + table() + " SET " + sqlIdent(fcols[size_t(col)]->name) + " = ? WHERE " + fkey + " = ?",
                        {value, TsqlParam::ofInt(id)});
}

bool TliteRead::setmem(int col, int row, const Tbytes* value) {
  int64_t id = 0;
  if (col < 0 || col >= columnCount() || !rowIdOf(row, id)) return false;
  TliteKeys keys(*db);
  return keys.ok() && db->ExecParams("UPDATE " + table() + " SET " + sqlIdent(fcols[size_t(col)]->name) + " = ? WHERE " +
                                         fkey + " = ?",
                                     {TsqlParam::ofBytes(value), TsqlParam::ofInt(id)});
}

// Sets every row that matches the standing conditions, or every row when there are none.
bool TliteRead::setcolumnValues(int col, const std::string& value) {
  if (col < 0 || col >= columnCount()) return false;
  const TLiteColumn& c = *fcols[size_t(col)];
  TsqlParam v = genericDataType(c.ftType) == ftInteger ? TsqlParam::ofInt(toInt64(value))
                : genericDataType(c.ftType) == ftDouble ? TsqlParam::ofReal(storage_text::strToDouble(value))
                                                        : TsqlParam::ofText(value);
  std::string sql = "UPDATE " + table() + " SET " + sqlIdent(c.name) + " = ?";
  if (!whereList.empty()) sql += " WHERE " + getwherestr();
  TliteKeys keys(*db);
  return keys.ok() && db->ExecParams(sql, {v});
}

bool TliteRead::SetItem(const std::string& colname, int ftType, int row, const std::string& value) {
  return setstr(FindOrAddCol(colname, ftType), row, value);
}
bool TliteRead::SetItem(const std::string& colname, int ftType, int row, int32_t value) {
  return setstr(FindOrAddCol(colname, ftType), row, std::to_string(value));
}
bool TliteRead::SetItem(const std::string& colname, int ftType, int row, double value) {
  const int col = FindOrAddCol(colname, ftType);
  // A real column takes the number itself: a text of it would not carry an infinity.
  int64_t id = 0;
  // A real column is passed the double itself, so infinity is written as a number.
  if (col >= 0 && genericDataType(fcols[size_t(col)]->ftType) == ftDouble)
    return rowIdOf(row, id) && setValue(col, id, TsqlParam::ofReal(value));
  // Other columns get the 17-digit text.
  return setstr(col, row, fullDouble(value));
}
bool TliteRead::SetItem(const std::string& colname, int ftType, int row, const Tbytes* value) {
  return setmem(FindOrAddCol(colname, ftType), row, value);
}

// Leaves out the integer primary key and generated columns, so copies get new row ids and computed
// values.
std::string TliteRead::copiedColumns() const {
  std::string list;
  for (auto const& c : fcols)
    if (!c->primary && !c->generated) list += (list.empty() ? "" : ", ") + sqlIdent(c->name);
  return list;
}

// True when the key is not the row id form, or when there is no key and a reason was recorded.
bool TliteRead::withoutRowids() const { return !fkey.empty() ? !TliteDB::isRowid(fkey) : !fnoKey.empty(); }

// Also leaves out the key column, which the caller numbers itself.
std::string TliteRead::keylessColumns() const {
  std::string out;
  for (auto const& c : fcols)
    if (!c->primary && !c->generated && sqlIdent(c->name) != fkey) out += (out.empty() ? "" : ", ") + sqlIdent(c->name);
  return out;
}

// Any failed step rolls back the whole change; a change that never began fails without running.
bool TliteRead::checkedRun(TliteChange& change, const std::string& sql, const TsqlParams& params) {
  if (!change.begun()) return false;
  if (db->ExecParams(sql, params)) return true;
  change.rollback();
  return false;
}

// Copies made whole before they join the table: staged in a temporary table, numbered after `top`
// there when `renumber` (the integer key of a table without row ids), changed there, and only
// then added. So a change that gives the copies new unique values or keys makes them valid, and
// a copy that would repeat one is refused whole.
bool TliteRead::stagedInsert(TliteChange& change, const std::string& list, const std::string& select,
                             const std::string& changestr, bool renumber, int64_t top) {
  // The serial gives each staging table a new name within the process; it lives in the temp schema
  // and is dropped at the end.
  static int serial = 0;
  const std::string stage = "temp." + sqlIdent("kestrova_rows_" + std::to_string(++serial));
  // A fresh staging table numbers its rows 1, 2, … in insert order, so with top 10 three copies
  // get keys 11, 12 and 13.
  return checkedRun(change, "CREATE TABLE " + stage + " AS " + select) &&
         (!renumber || checkedRun(change, "UPDATE " + stage + " SET " + fkey + " = ? + _ROWID_", {TsqlParam::ofInt(top)})) &&
         (trimmed(changestr).empty() || checkedRun(change, "UPDATE " + stage + " SET " + changestr)) &&
         checkedRun(change, "INSERT INTO " + table() + " (" + list + ") SELECT " + list + " FROM " + stage) &&
         checkedRun(change, "DROP TABLE " + stage);
}

bool TliteRead::copyRows(const std::string& wherestr, const std::string& changestr) {
  if (!db || !tableexists || trimmed(wherestr).empty()) return false;
  std::string list = copiedColumns();
  if (list.empty()) return false;
  TliteChange change(*db);
  // Staging is needed when keys must be renumbered or values changed; otherwise the rows are
  // copied in one statement.
  if (withoutRowids() || !trimmed(changestr).empty()) {
    // The copies of an integer key are numbered after the highest, as row ids would be; any
    // other key has to be given new values by the change.
    const bool renumber = withoutRowids() && !fkey.empty();
    const int64_t top = renumber ? getLastRowID() : 0;
    return stagedInsert(change, list,
                        "SELECT " + list + " FROM " + table() + " WHERE " + wherestr +
                            (fkey.empty() ? "" : " ORDER BY " + fkey),
                        changestr, renumber, top) &&
           change.commit();
  }
  if (!checkedRun(change, "INSERT INTO " + table() + " (" + list + ") SELECT " + list + " FROM " + table() + " WHERE " + wherestr))
    return false;
  return change.commit();
}

bool TliteRead::swapRows(int64_t rowidA, int64_t rowidB) {
  if (!db || !tableexists) return false;
  if (fkey.empty()) {
    db->tell(fnoKey + ": they cannot be exchanged by number.");
    return false;
  }
  // A row exchanged with itself only has to exist.
  if (rowidA == rowidB) return exists(fkey + " = " + std::to_string(rowidA));
  // Contents exchanged as stored (NULLs, reals, blobs); the key stays with its row.
  return db->swapRows(fname, rowidA, rowidB);
}

// Adds a row at the end, then walks the keys from the insertion point to the new row, exchanging
// contents from the end back. With keys 1:A, 2:B, 3:C, inserting at 2 adds 4:N; 4↔3 then 3↔2 gives
// 1:A, 2:N, 3:B, 4:C.
bool TliteRead::insertNewRow(int64_t rowIdAtInsertionPoint, bool asCopy) {
  if (!db || !tableexists) return false;
  if (fkey.empty()) {
    db->tell(fnoKey + ": no row can be put in at a number.");
    return false;
  }
  std::vector<int64_t> ids;
  {
    sqlite3_stmt* s = db->start("SELECT " + fkey + " FROM " + table() + " WHERE typeof(" + fkey + ") = 'integer' ORDER BY " + fkey);
    while (s && db->getnext(s)) ids.push_back(q->Sqlite3_ColumnInt64(s, 0));
    db->finish(s);
  }
  auto at = std::find(ids.begin(), ids.end(), rowIdAtInsertionPoint);
  // A copy needs its source row. A plain insert at a missing number is simply appended, since
  // there is no chain to shift.
  if (asCopy && at == ids.end()) return false;
  const std::string what = "No row can be put in at number " + std::to_string(rowIdAtInsertionPoint) + " of table " + fname;
  // A unique value moving down the rows takes rows out and puts them back: where other tables
  // refer to this one, its foreign keys are set aside for the whole change (they can be only
  // outside a transaction), and the new row's own references are checked before it is kept.
  bool readable = true;
  // Foreign keys are set aside only outside a transaction, when they are enabled and other tables
  // refer to this one.
  const bool aside = !db->inTransaction() && q->SQLite3_ForeignKeys(db->db(), -1) == 1 &&
                     storage_quiet::referenced(*db, fname, readable);
  if (!readable) return false;
  storage_quiet::TsettingOff keys(*db, storage_quiet::TsettingOff::Kind::ForeignKeys, aside);
  if (!keys.ok()) return false;
  // Counts this table's foreign key violations, compared before and after the change.
  const auto orphans = [&] {
    return db->getstr("SELECT count(*) FROM pragma_foreign_key_check(?)", {TsqlParam::ofText(fname)});
  };
  const std::string orphansBefore = aside ? orphans() : "";
  TliteChange change(*db);
  if (!change.begun()) return false;
  // getLastRowID also counts real keys, so the new key lies above every numeric key.
  int64_t top = std::max<int64_t>(ids.empty() ? 0 : ids.back(), getLastRowID());
  // The new row is added as any row is; where a trigger of the file or a key action would write
  // beyond it, it is added with the triggers quiet, as the rows' moves are made. A copy meeting a
  // value kept unique is refused, whatever the table's conflict clause (REPLACE would take the
  // row copied away).
  storage_quiet::Tstep add;
  if (!withoutRowids()) {
    std::string list = copiedColumns();
    add = asCopy ? storage_quiet::Tstep{"INSERT OR ABORT INTO " + table() + " (" + list + ") SELECT " + list + " FROM " + table() +
                                            " WHERE " + fkey + " = ?",
                                        {TsqlParam::ofInt(rowIdAtInsertionPoint)}, 1}
                 : storage_quiet::Tstep{"INSERT OR ABORT INTO " + table() + " DEFAULT VALUES", {}, 1};
  } else {
    // The new row's key is the next number; the rest is copied or left to the defaults.
    if (top == INT64_MAX) return false;
    const std::string rest = keylessColumns();
    add = asCopy && !rest.empty()
              ? storage_quiet::Tstep{"INSERT OR ABORT INTO " + table() + " (" + fkey + ", " + rest + ") SELECT ?, " + rest +
                                         " FROM " + table() + " WHERE " + fkey + " = ?",
                                     {TsqlParam::ofInt(top + 1), TsqlParam::ofInt(rowIdAtInsertionPoint)}, 1}
              : storage_quiet::Tstep{"INSERT OR ABORT INTO " + table() + " (" + fkey + ") VALUES (?)", {TsqlParam::ofInt(top + 1)}, 1};
  }
  if (!storage_quiet::moveQuietly(*db, {add}, what)) return false;
  int64_t fresh = getLastRowID();
  // The new row must carry a key above top; otherwise it was not added where the chain expects it.
  if (fresh <= top) return false;
  // Shift the rows from the insertion point on one place later, the new contents into place:
  // each row takes its predecessor's contents, from the end back.
  if (at != ids.end()) {
    std::vector<int64_t> chain(at, ids.end());
    chain.push_back(fresh);
    for (size_t k = chain.size() - 1; k > 0; --k)
      if (!storage_quiet::exchange(*db, fname, chain[k], chain[k - 1], what)) return false;
  }
  if (aside && orphans() != orphansBefore) {
    change.rollback();
    db->tell(what + ": the new row would refer to rows that are not there. Nothing was changed.");
    return false;
  }
  refreshIDs();
  return change.commit();
}

bool TliteRead::importtable(const std::string& tablename, const std::string& wherestr, const std::string& changestr) {
  if (!db) return false;
  if (!tableexists) {
    db->tell("Rows cannot be added to table " + fname + ": the database has no table " + fname + ". Nothing was changed.");
    return false;
  }
  TliteRead source(db, tablename);
  if (!source.tableexists) {
    db->tell("Rows cannot be added to table " + fname + ": there is no table " + tablename + " to take them from. Nothing was changed.");
    return false;
  }
  // The new columns and the rows are one change: a failed insert takes the columns back too.
  TliteChange change(*db);
  if (!change.begun()) return false;
  const auto undo = [&] {
    change.rollback();
    refresh(std::string(fname));
    return false;
  };
  std::string targets, sources, aliased;
  for (int i = 0; i < source.columnCount(); ++i) {
    const TLiteColumn& sc = *source.fcols[size_t(i)];
    // A column named qy_rowid in the source is not copied.
    if (lowerAscii(sc.name) == "qy_rowid") continue;
    int k = indexOf(sc.name);
    // Where this table computes the column itself, it keeps its own values; a generated column
    // of the other table is copied as the values it holds.
    if (k >= 0 && fcols[size_t(k)]->generated) continue;
    std::string target = sc.name;
    if (k >= 0 && genericDataType(fcols[size_t(k)]->ftType) != genericDataType(sc.ftType)) {
      // A name clash with a different type takes the first free "name (n)": an integer "size"
      // meeting a text "size" adds "size (1)", or "size (2)" if that is taken.
      for (int n = 1;; ++n) {
        target = sc.name + " (" + std::to_string(n) + ")";
        if (indexOf(target) < 0) break;
      }
      k = -1;
    }
    // FindOrAddCol refreshes this cursor, so its column objects are rebuilt here.
    if (k < 0 && FindOrAddCol(target, sc) < 0) return undo();
    targets += (targets.empty() ? "" : ", ") + sqlIdent(target);
    sources += (sources.empty() ? "" : ", ") + sqlIdent(sc.name);
    aliased += (aliased.empty() ? "" : ", ") + sqlIdent(sc.name) + " AS " + sqlIdent(target);
  }
  // With no column to copy, the change is taken back and false returned.
  if (targets.empty()) return undo();
  const std::string where = trimmed(wherestr).empty() ? "" : " WHERE " + wherestr;
  // Rows that are to be changed, or that bring their own keys, are changed before they are added.
  const bool added =
      withoutRowids() || !trimmed(changestr).empty()
          ? stagedInsert(change, targets, "SELECT " + aliased + " FROM " + source.table() + where, changestr, false, 0)
          : checkedRun(change, "INSERT INTO " + table() + " (" + targets + ") SELECT " + sources + " FROM " + source.table() + where);
  if (!added) return undo();
  // After a failed commit the columns are read again, since those added may be gone.
  if (change.commit()) return true;
  refresh(std::string(fname));
  return false;
}

bool TliteRead::importtable(const std::string& database, const std::string& tablename, const std::string& wherestr,
                            const std::string& changestr) {
  // SQLite cannot ATTACH inside a transaction.
  if (!db || db->inTransaction()) return false;
  if (!tableexists) {
    db->tell("Rows cannot be added to table " + fname + ": the database has no table " + fname + ". Nothing was changed.");
    return false;
  }
  // This database's own file (under any name of it) is this database: attached to itself, it
  // would be locked against its own connection.
  if (db->ownFile(database)) return importtable(tablename, wherestr, changestr);
  const std::string refused = "Rows cannot be added to table " + fname + ": ";
  // ATTACH would make an empty database of a file that is missing.
  if (!db->holdsDatabase(database)) {
    db->tell(refused + database + " is not a database. Nothing was changed.");
    return false;
  }
  if (!db->ExecParams("ATTACH DATABASE ? AS newdb", {TsqlParam::ofText(database)}, false)) return false;
  // An empty result means the query failed: nothing is imported and no message is given.
  const std::string there = db->getstr("SELECT count(*) FROM newdb.sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE",
                                       {TsqlParam::ofText(tablename)});
  bool ok = false;
  if (there == "0") db->tell(refused + database + " has no table " + tablename + ". Nothing was changed.");
  else if (!there.empty()) ok = importtable("newdb.'" + tablename + "'", wherestr, changestr);
  // Detached on every path once attached.
  db->ExecSQL("DETACH newdb", std::vector<const Tbytes*>{}, false);
  return ok;
}

// Non-blob columns are kept, filtered by the wanted names compared case-insensitively for ASCII.
// StartRead makes a full read, so each column's startIndex from getItem is its place in the
// result.
bool TliteRead::SaveAsCSV(const std::string& filename, const std::string& wherestr, const TStringList* columnsWanted) {
  if (!db || !tableexists) return false;
  std::vector<int> cols;
  for (int i = 0; i < columnCount(); ++i) {
    if (genericDataType(fcols[size_t(i)]->ftType) == ftBlob) continue;
    if (columnsWanted) {
      bool wanted = false;
      for (int k = 0; k < columnsWanted->count(); ++k) wanted = wanted || lowerAscii((*columnsWanted)[k]) == lowerAscii(fcols[size_t(i)]->name);
      if (!wanted) continue;
    }
    cols.push_back(i);
  }
  std::string header;
  for (size_t k = 0; k < cols.size(); ++k) {
    if (k) header += ",";
    storage_text::appendCsvField(header, fcols[size_t(cols[k])]->name, true);
  }
  header += "\r\n";
  if (!StartRead(wherestr)) return false;
  // Rows stream into the file beside the target; a read that fails part way leaves the old file.
  bool readFailed = false;
  std::string why;
  const bool written = platform::replaceFileStreamed(
      filename,
      [&](platform::TfileSink& out) {
        out.append(header);
        while (!out.failed() && nextRow()) {
          for (size_t k = 0; k < cols.size(); ++k) {
            TLiteColumn& c = getItem(cols[k]);
            if (k) out.append(',');
            db->appendCsvValue(out, stmt, c.startIndex, genericDataType(c.ftType) == ftString);
          }
          out.append("\r\n");
        }
        readFailed = !out.failed() && !validRead;
        return !readFailed;
      },
      &why);
  // Closes any statement that a failed write left open.
  finishRead();  // the rows a failed write left unread
  if (written || readFailed) return written;
  log("TliteRead.SaveAsCSV: cannot write " + filename + ": " + why);
  return false;
}
