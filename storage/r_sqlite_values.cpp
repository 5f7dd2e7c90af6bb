// TliteDB: single values, aggregates, row counts and row ids, unique values and names, and
// updates of one or several columns. Conditions come as a TwhereClause; values are bound.
#include "storage/r_sqlite.h"

#include <algorithm>
#include <cctype>

#include "core/os_filetypes.h"
#include "core/os_shell.h"
#include "platform/text.h"
#include "storage/storage_text.h"

namespace {
// An SQL function name: letters, digits and underscores, not starting with a digit.
bool isFunctionName(const std::string& f) {
  // Rejects an empty name or one led by a digit, then requires every character to be a letter,
  // digit or underscore: "total" passes, "2x" and "sum(x)" fail.
  if (f.empty() || std::isdigit(static_cast<unsigned char>(f[0]))) return false;
  return std::all_of(f.begin(), f.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}
// Only the table goes through sqlIdent; "what" is spliced as given, so callers quote column names
// themselves, e.g. selectFrom("COUNT(*)", t) gives "SELECT COUNT(*) FROM " plus the quoted t.
std::string selectFrom(const std::string& what, const std::string& table) { return "SELECT " + what + " FROM " + sqlIdent(table); }
}  // namespace

// head + " WHERE " + condition (always, or only for a condition), with its parameters.
sqlite3_stmt* TliteDB::startWhere(const std::string& head, const TwhereClause& where, bool always) {
  // With always set, " WHERE " is appended even when the condition is empty, so the text then
  // depends on what an empty clause's sql() yields. The single-value readers pass true; aggregates
  // and lists pass false and read the whole table for an empty condition.
  if (always || !where.empty()) return start(head + " WHERE " + where.sql(), where.params());
  return start(head);
}

bool TliteDB::execWhere(const std::string& head, const TsqlParams& headParams, const TwhereClause& where,
                        bool doUpdate) {
  // Head parameters come first, then the condition's, matching the order of the "?" marks in the
  // text: in "SET c = ? WHERE k = ?" the value binds before the key.
  TsqlParams params = headParams;
  params.insert(params.end(), where.params().begin(), where.params().end());
  // An empty condition adds no WHERE, so an UPDATE then reaches every row of the table.
  return ExecParams(where.empty() ? head : head + " WHERE " + where.sql(), params, doUpdate);
}

// ---------------------------------------------------------------------------------------------
// Aggregates

int32_t TliteDB::getMaxI(const std::string& table, const std::string& column, const TwhereClause& where) {
  // -1 comes back when the statement cannot be prepared or yields no row; the same holds for
  // getMinI, getMaxD and getMinD below.
  sqlite3_stmt* s = startWhere(selectFrom("max(" + sqlIdent(column) + ")", table), where, false);
  int32_t out = s && getnext(s) ? getint(s, 0) : -1;
  finish(s);
  return out;
}

int32_t TliteDB::getMinI(const std::string& table, const std::string& column, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectFrom("min(" + sqlIdent(column) + ")", table), where, false);
  int32_t out = s && getnext(s) ? getint(s, 0) : -1;
  finish(s);
  return out;
}

double TliteDB::getMaxD(const std::string& table, const std::string& column, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectFrom("max(" + sqlIdent(column) + ")", table), where, false);
  double out = s && getnext(s) ? getdouble(s, 0) : -1;
  finish(s);
  return out;
}

double TliteDB::getMinD(const std::string& table, const std::string& column, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectFrom("min(" + sqlIdent(column) + ")", table), where, false);
  double out = s && getnext(s) ? getdouble(s, 0) : -1;
  finish(s);
  return out;
}

double TliteDB::getFunction(const std::string& func, const std::string& table, const std::string& colname,
                            const TwhereClause& where) {
  // func is written into the SQL text unquoted, so only names passing isFunctionName reach start;
  // any other raises an error and gives 0.
  if (!isFunctionName(func)) {
    RaiseError("Not an SQL function name: " + func, "");
    return 0;
  }
  sqlite3_stmt* s = startWhere("SELECT " + func + "(" + sqlIdent(colname) + ") from " + sqlIdent(table), where, false);
  if (!s) return 0;
  // fstate reads sql_reading while the row is taken and goes back to sql_none after finish; the
  // early return above leaves it as it was.
  fstate = sql_reading;
  double out = 0;
  if (getnext(s)) {
    // The result is converted by its storage class: an INTEGER through 64 bits (a sum of 3 and 4
    // gives 7.0), a FLOAT as is, TEXT parsed, and NULL or a blob give 0.
    switch (q->Sqlite3_ColumnType(s, 0)) {
      case SQLITE_INTEGER: out = static_cast<double>(q->Sqlite3_ColumnInt64(s, 0)); break;
      case SQLITE_FLOAT: out = getdouble(s, 0); break;
      case SQLITE_TEXT: out = storage_text::strToDouble(getstr(s, 0)); break;
      default: out = 0;
    }
  }
  finish(s);
  fstate = sql_none;
  return out;
}

double TliteDB::getTotal(const std::string& table, const std::string& colname, const TwhereClause& where) {
  // SQLite's total() yields a float and gives 0.0 when no row matches, so no NULL reaches the
  // conversion for an empty selection.
  return getFunction("total", table, colname, where);
}

// ---------------------------------------------------------------------------------------------
// Single values

int32_t TliteDB::getI(const std::string& table, const std::string& column, const TwhereClause& where) {
  // Only the first matching row is read; -1 when none matches or the statement fails, as in getD.
  sqlite3_stmt* s = startWhere(selectFrom(sqlIdent(column), table), where, true);
  int32_t out = s && getnext(s) ? getint(s, 0) : -1;
  finish(s);
  return out;
}

double TliteDB::getD(const std::string& table, const std::string& column, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectFrom(sqlIdent(column), table), where, true);
  double out = s && getnext(s) ? getdouble(s, 0) : -1;
  finish(s);
  return out;
}

std::string TliteDB::getS(const std::string& table, const std::string& column, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectFrom(sqlIdent(column), table), where, true);
  std::string out;
  if (s && getnext(s)) {
    // A blob column gives the word "data" when its bytes can be read, otherwise an empty string,
    // never the bytes themselves.
    if (genericDataType(ColumnType(s, 0)) == ftBlob) {
      int size = 0;
      const void* pt = nullptr;
      out = getBlob(s, 0, size, pt) ? "data" : "";
    } else {
      out = getstr(s, 0);
    }
  }
  finish(s);
  return out;
}

std::string TliteDB::getColumnValue(const std::string& table, const std::string& colName, const TwhereClause& where) {
  sqlite3_stmt* s = startWhere(selectFrom(sqlIdent(colName), table), where, true);
  if (!s) return "";
  // The row is stepped before the column check; without a row a blob column still reports "0"
  // while a text column gives "".
  const bool row = getnext(s);
  std::string out;
  if (ColumnCount(s) > 0) {
    if (isBlob(s, 0)) {
      // The size; above 10 bytes the file type's extension, or the file name a named blob holds.
      int size = 0;
      const void* pt = nullptr;
      if (row) getBlob(s, 0, size, pt);
      // The size stands unless larger than 10: a 4-byte blob gives "4", while a 2000-byte one
      // gives the extension for blobFormat's code, or the name blobFormat found inside it.
      out = std::to_string(size);
      if (size > 10) {
        std::string name;
        const int code = TosShell::blobFormat(pt, static_cast<size_t>(size), name);
        out = name.empty() ? TosFileTypes::getEXT(code) : name;
      }
    } else if (row) {
      out = getstr(s, 0);
    }
  }
  finish(s);
  return out;
}

// The number of a row: its row id, or its integer key in a table without row ids.
int TliteDB::getRowID(const std::string& table, const TwhereClause& where) {
  std::string why;
  // rowAddress yields the expression that selects the row number, or an empty string with the
  // reason in why, which is reported with a full stop added.
  const std::string address = rowAddress(table, why);
  if (address.empty()) {
    tell(why + ".");
    return -1;
  }
  sqlite3_stmt* s = startWhere(selectFrom(address, table), where, true);
  int out = s && getnext(s) ? getint(s, 0) : -1;
  finish(s);
  return out;
}

void TliteDB::getRowIDs(const std::string& table, const TwhereClause& where, std::vector<int32_t>& list) {
  list.clear();
  std::string why;
  const std::string address = rowAddress(table, why);
  if (address.empty()) {
    tell(why + ".");
    return;
  }
  // With always false an empty condition lists every row; the list was cleared first, so a missing
  // row address or failed statement leaves it empty.
  sqlite3_stmt* s = startWhere(selectFrom(address, table), where, false);
  while (s && getnext(s)) list.push_back(getint(s, 0));
  finish(s);
}

void TliteDB::getColumnValues(const std::string& table, const std::string& colName, const TwhereClause& where,
                              TStringList& list) {
  list.clear();
  sqlite3_stmt* s = startWhere(selectFrom(sqlIdent(colName), table), where, false);
  if (s && ColumnCount(s) > 0) {
    // The blob check is made once on the statement; blob columns then list their byte counts
    // instead of their contents.
    const bool blob = isBlob(s, 0);
    while (getnext(s)) list.add(blob ? std::to_string(q->Sqlite3_ColumnBytes(s, 0)) : getstr(s, 0));
  }
  finish(s);
}

int TliteDB::GetRowCount(const std::string& table, const TwhereClause& where) {
  // A missing table gives 0 without preparing anything; a failed statement gives 0 as well.
  if (!tableExists(table)) return 0;
  sqlite3_stmt* s = startWhere(selectFrom("COUNT(*)", table), where, false);
  int out = s && getnext(s) ? getint(s, 0) : 0;
  finish(s);
  return out;
}

bool TliteDB::exists(const std::string& table, const TwhereClause& where) {
  // Only the presence of a row is asked for, so the first matching row settles the answer.
  sqlite3_stmt* s = startWhere(selectFrom("1", table), where, true);  // a table without row ids too
  bool out = s && getnext(s);
  finish(s);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Unique values

void TliteDB::UniqueValuesList(const std::string& table, const std::string& colname, const TwhereClause& where,
                               TStringList& list) {
  std::vector<std::string> values;
  // DISTINCT drops exact duplicates; the loop then also drops values equal ignoring case, keeping
  // the spelling met first, so of "Red" and "red" only the earlier row's survives.
  sqlite3_stmt* s = startWhere(selectFrom("DISTINCT " + sqlIdent(colname), table), where, false);
  while (s && getnext(s)) {
    std::string v = getstr(s, 0);
    if (std::none_of(values.begin(), values.end(), [&](const std::string& x) { return platform::sameNoCase(x, v); }))
      values.push_back(v);
  }
  finish(s);
  // The sort ignores case and is stable, so the list comes out in case-insensitive order whatever
  // order the rows arrived in.
  std::stable_sort(values.begin(), values.end(),
                   [](const std::string& a, const std::string& b) { return platform::compareNoCase(a, b) < 0; });
  list.clear();
  for (const auto& v : values) list.add(v);
}

std::string TliteDB::uniqueName(const std::string& table, const std::string& colname, const std::string& basename) {
  // One exists query per try: basename, then "basename (1)", "basename (2)", and so on; with
  // "Plan" and "Plan (1)" taken the result is "Plan (2)".
  if (!exists(table, TwhereClause::equals(colname, basename))) return basename;
  for (int n = 1;; ++n) {
    std::string name = basename + " (" + std::to_string(n) + ")";
    if (!exists(table, TwhereClause::equals(colname, name))) return name;
  }
}

std::string TliteDB::uniqueName(const std::string& table, const std::string& colname, const TwhereClause& where,
                                const std::string& basename) {
  TStringList list;
  UniqueValuesList(table, colname, where, list);
  // Unlike the form above, all distinct values under the condition are read once and the numbered
  // names are then tried against that list in memory.
  if (list.indexOf(basename) < 0) return basename;
  for (int n = 1;; ++n) {
    std::string name = basename + " (" + std::to_string(n) + ")";
    if (list.indexOf(name) < 0) return name;
  }
}

// ---------------------------------------------------------------------------------------------
// Updates: true only when a row changed. Inside a caller's transaction they join it; otherwise
// each runs in its own, rolled back when it fails.

bool TliteDB::setColumnValue(const std::string& table, const std::string& colName, const TwhereClause& where,
                             const std::string& value, bool doUpdate) {
  (void)doUpdate;  // both forms run in a transaction of their own unless the caller has one
  // keys is held until the return; when its ok() is false no statement runs and false comes back.
  TliteKeys keys(*this);
  bool ok = keys.ok() && execWhere("UPDATE " + sqlIdent(table) + " SET " + sqlIdent(colName) + " = ?",
                      {TsqlParam::ofText(value)}, where, true);
  // A statement that runs but matches no row still gives false, since lastChanges must be
  // positive.
  return ok && lastChanges > 0;
}

bool TliteDB::setColumnValue(const std::string& table, const std::string& colName, const std::string& value,
                             const std::string& wherecol, const std::string& wherevalue) {
  TwhereClause condition = TwhereClause::equals(wherecol, wherevalue);
  // When a row matches, it is updated and false comes back whatever the update did; true means a
  // new row was inserted.
  if (exists(table, condition)) {
    setColumnValue(table, colName, condition, value);
    return false;
  }
  // The new row gets both the value and the key column, so a later call with the same key finds
  // it.
  return ExecParams("INSERT INTO " + sqlIdent(table) + " ( " + sqlIdent(colName) + ", " + sqlIdent(wherecol) +
                        " ) VALUES ( ?, ? )",
                    {TsqlParam::ofText(value), TsqlParam::ofText(wherevalue)}, true);
}

bool TliteDB::setColumnValues(const std::string& table, const std::string& keyValues, const TwhereClause& where) {
  return setColumns(table, keyValues, where, true);
}

bool TliteDB::setColumns(const std::string& table, const std::string& keysValues, const TwhereClause& where,
                         bool doUpdate) {
  (void)doUpdate;
  TliteKeys keys(*this);
  // keysValues is spliced after SET exactly as given, e.g. "a = 1, b = 'x'", and binds nothing;
  // only the condition's parameters are bound.
  bool ok = keys.ok() && execWhere("UPDATE " + sqlIdent(table) + " SET " + keysValues, {}, where, true);
  return ok && lastChanges > 0;
}

bool TliteDB::addNewValue(const std::string& table, const std::string& colName, const std::string& value) {
  // Only colName is filled; the other columns of the new row take their defaults.
  return ExecParams("INSERT INTO " + sqlIdent(table) + " ( " + sqlIdent(colName) + " ) VALUES ( ? )",
                    {TsqlParam::ofText(value)}, true);
}
