// TliteDB: adding rows (a caller's SQL values, bound values, many rows at once), replacing a
// table's rows, deleting rows, and swapping or copying rows and row ids. Values move as stored:
// read with their storage class and bound back with it.
#include "storage/r_sqlite.h"

#include <algorithm>
#include <deque>

#include "platform/text.h"
#include "storage/r_sqlite_sqltext.h"

namespace {
std::string insertInto(const std::string& table) { return "INSERT INTO " + sqlIdent(table); }

// The values of the columns of one row (by its number in the `address` column), each bound back
// with its storage class; blobs are held in `store`. False when the row does not exist or
// cannot be read.
bool readStored(TliteDB& db, const std::string& table, const std::string& address,
                const std::vector<std::string>& columns, int64_t rowid, TsqlParams& out, std::deque<Tbytes>& store) {
  std::string list;
  for (const auto& c : columns) list += (list.empty() ? "" : ", ") + sqlIdent(c);
  sqlite3_stmt* s = db.start("SELECT " + list + " FROM " + sqlIdent(table) + " WHERE " + address + " = ?",
                             {TsqlParam::ofInt(rowid)});
  if (!s) return false;
  const bool row = db.getnext(s);
  out.clear();
  for (int i = 0; row && i < static_cast<int>(columns.size()); ++i) db.getValue(s, i, out.emplace_back(), store.emplace_back());
  db.finish(s);
  return row;
}

// "UPDATE table SET `a` = ?, `b` = ? WHERE address = ?" with the values and the row's number.
bool updateRow(TliteDB& db, const std::string& table, const std::string& address, const std::vector<std::string>& columns,
               TsqlParams values, int64_t rowid) {
  std::string set;
  for (const auto& c : columns) set += (set.empty() ? "" : ", ") + sqlIdent(c) + " = ?";
  values.push_back(TsqlParam::ofInt(rowid));
  return db.ExecParams("UPDATE " + sqlIdent(table) + " SET " + set + " WHERE " + address + " = ?", values) &&
         db.lastChanges == 1;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Adding rows

// A table without row ids numbered by its integer key gets the next number, as a row id would be.
bool TliteDB::addnewRow(const std::string& table) {
  std::string why;
  const std::string address = rowAddress(table, why);
  if (address.empty() || isRowid(address)) return ExecSQL(insertInto(table) + " DEFAULT VALUES;");
  return ExecSQL(insertInto(table) + " (" + address + ") SELECT coalesce(max(" + address + "), 0) + 1 FROM " +
                 sqlIdent(table));
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values) {
  if (values.empty()) return addnewRow(table);
  return ExecSQL(insertInto(table) + " VALUES (" + values + ");");
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values, const Tbytes* blob) {
  return ExecSQL(insertInto(table) + " VALUES (" + values + ");", std::vector<const Tbytes*>{blob});
}

bool TliteDB::addnewRow(const std::string& table, const std::string& values, const std::vector<const Tbytes*>& blobs) {
  return ExecSQL(insertInto(table) + " VALUES (" + values + ");", blobs);
}

bool TliteDB::addnewRow(const std::string& table, const TsqlParams& values) {
  if (values.empty()) return addnewRow(table);
  std::string marks;
  for (size_t i = 0; i < values.size(); ++i) marks += i == 0 ? "?" : ", ?";
  return ExecParams(insertInto(table) + " VALUES (" + marks + ");", values);
}

// One prepared statement stepped once per row, all in one change.
bool TliteDB::addnewRows(const std::string& table, const TStringList& columns, const TStringList& values) {
  TprocScope proc(*this, "addnewRows");
  if (columns.empty()) return false;
  const int width = columns.count();
  const int rows = values.count() / width;
  std::string names, marks;
  for (int i = 0; i < width; ++i) {
    names += (i == 0 ? "" : ", ") + sqlIdent(columns[i]);
    marks += i == 0 ? "?" : ", ?";
  }
  const std::string sql = insertInto(table) + " (" + names + ") VALUES (" + marks + ")";
  lastquery = sql;
  TliteChange change(*this);
  if (!change.begun()) return false;
  sqlite3_stmt* s = start(sql);
  if (!s) return false;
  bool ok = true;
  TsqlParams row(static_cast<size_t>(width));
  for (int r = 0; ok && r < rows; ++r) {
    for (int c = 0; c < width; ++c) {
      row[static_cast<size_t>(c)].kind = TsqlParam::Kind::Text;
      row[static_cast<size_t>(c)].text = values[r * width + c];
    }
    ok = bindParams(s, row, sql);
    const int rc = ok ? q->Sqlite3_Step(s) : SQLITE_MISUSE;
    if (ok && rc != SQLITE_DONE) {
      RaiseError("Error executing SQL statement\nError: " + errorMessage(rc) + "\nRow: " + std::to_string(r + 1) +
                     "\nFile: " + fname,
                 sql);
      ok = false;
    }
    q->SQLite3_Reset(s);
  }
  finish(s);
  return ok && change.commit();
}

bool TliteDB::setTable(const std::string& table, const TStringList& values) {
  const TStringList columns = columnNames(table);
  if (columns.empty()) return false;
  TliteKeys keys(*this);
  if (!keys.ok()) return false;
  TliteChange change(*this);
  return change.begun() && Delete(table, {}) && addnewRows(table, columns, values) && change.commit();
}

bool TliteDB::Delete(const std::string& table, const TwhereClause& where) {
  TliteKeys keys(*this);
  return keys.ok() && execWhere("DELETE FROM " + sqlIdent(table), {}, where, true);
}

// ---------------------------------------------------------------------------------------------
// Swapping and copying

// Through a number no row has, in one change.
bool TliteDB::swapRowids(const std::string& table, int64_t a, int64_t b) {
  TprocScope proc(*this, "swapRowids");
  std::string why;
  const std::string address = rowAddress(table, why);
  if (address.empty()) {
    tell(why + ": they cannot be exchanged.");
    return false;
  }
  TliteChange change(*this);
  if (!change.begun()) return false;
  const std::string t = sqlIdent(table);
  sqlite3_stmt* s = start("SELECT count(*), (SELECT max(" + address + ") FROM " + t + ") FROM " + t + " WHERE " + address +
                              " IN (?, ?)",
                          {TsqlParam::ofInt(a), TsqlParam::ofInt(b)});
  const bool read = s && getnext(s);
  const int64_t found = read ? q->Sqlite3_ColumnInt64(s, 0) : 0;
  const int64_t maxId = read ? q->Sqlite3_ColumnInt64(s, 1) : 0;
  finish(s);
  if (!read || found != (a == b ? 1 : 2)) {
    if (read) log("swapRowids: no row " + std::to_string(found == 0 ? a : (a == b ? a : b)) + " in " + table);
    return false;
  }
  if (a == b) return change.commit();
  if (maxId == INT64_MAX) return false;
  const int64_t spare = maxId + 1;
  auto move = [&](int64_t from, int64_t to) {
    return ExecParams("UPDATE " + t + " SET " + address + " = ? WHERE " + address + " = ?",
                      {TsqlParam::ofInt(to), TsqlParam::ofInt(from)}) &&
           lastChanges == 1;
  };
  return move(a, spare) && move(b, a) && move(spare, b) && change.commit();
}

namespace {
// A column's part in the exchange of two rows' contents.
struct TswapColumn {
  std::string name, type;
  bool notNull = false;
};

// For each unique index that the exchanged columns take part in, one of them and the value it
// holds while the rows pass their values (SQL: NULL where the column takes it, else a value the
// column holds in no row). The engine checks a unique index row by row, so without such a stand-in
// the first row written would repeat the second's value.
std::vector<std::pair<std::string, std::string>> standIns(TliteDB& db, const std::string& table,
                                                          const std::vector<TswapColumn>& exchanged, bool strict,
                                                          bool& ok) {
  ok = true;
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::pair<std::string, std::string>> indices;  // name, creation text (none for a constraint's)
  sqlite3_stmt* s = db.start("SELECT il.name, m.sql FROM pragma_index_list(?) AS il LEFT JOIN sqlite_master AS m "
                             "ON m.type = 'index' AND m.name = il.name WHERE il.\"unique\"",
                             {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) indices.emplace_back(db.getstr(s, 0), db.getstr(s, 1));
  ok = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  for (const auto& [index, indexSql] : indices) {
    if (!ok) break;
    // Its columns by name; an expression counts by the names it uses.
    std::vector<std::string> uses;
    s = db.start("SELECT cid, name FROM pragma_index_xinfo(?) WHERE key = 1", {TsqlParam::ofText(index)});
    bool expression = false;
    while (s && db.getnext(s)) {
      if (q->Sqlite3_ColumnInt64(s, 0) == -2) expression = true;
      else uses.push_back(db.getstr(s, 1));
    }
    ok = s && db.lastGetNext == SQLITE_DONE;
    db.finish(s);
    if (expression)
      for (const std::string& n : sqltext::namesBeyondHead(indexSql)) uses.push_back(n);
    const TswapColumn* pick = nullptr;
    for (const TswapColumn& c : exchanged)
      if (std::any_of(uses.begin(), uses.end(), [&](const std::string& u) { return platform::sameNoCase(u, c.name); }))
        if (!pick || (pick->notNull && !c.notNull)) pick = &c;
    if (!pick) continue;  // the index holds only columns that stay with their rows
    if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == pick->name; })) continue;
    const std::string col = sqlIdent(pick->name), type = platform::upperCase(pick->type);
    const bool numeric = type.find("INT") != std::string::npos || type.find("REAL") != std::string::npos ||
                         type.find("FLOA") != std::string::npos || type.find("DOUB") != std::string::npos ||
                         type.find("NUM") != std::string::npos || type.find("DEC") != std::string::npos;
    std::string value;
    if (!pick->notNull) value = "NULL";
    else if (numeric)
      value = "(SELECT coalesce(max(" + col + "), 0) + 1 FROM " + sqlIdent(table) + " WHERE typeof(" + col +
              ") IN ('integer', 'real'))";
    else if (strict && type == "BLOB") value = "randomblob(16)";
    else value = "'~' || hex(randomblob(16))";
    out.emplace_back(pick->name, value);
  }
  return out;
}

// Every column but the primary key's (which stay with their rows) and the computed ones, values
// as stored; in one change.
bool doSwapRows(TliteDB& db, const std::string& table, int64_t a, int64_t b, bool asCopy) {
  std::string why;
  const std::string address = db.rowAddress(table, why);
  if (address.empty()) {
    db.tell(why + ": they cannot be " + (asCopy ? "copied" : "exchanged") + " by number.");
    return false;
  }
  std::vector<TswapColumn> exchanged;
  sqlite3_stmt* s = db.start("SELECT name, type, \"notnull\" FROM pragma_table_xinfo(?) WHERE pk = 0 AND hidden = 0",
                             {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) exchanged.push_back({db.getstr(s, 0), db.getstr(s, 1), db.getint(s, 2) != 0});
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed || exchanged.empty()) return false;
  std::vector<std::string> columns;
  for (const auto& c : exchanged) columns.push_back(c.name);
  s = db.start("SELECT strict FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE",
               {TsqlParam::ofText(table)});
  const bool known = s && db.getnext(s);
  const bool strict = known && db.getint(s, 0) != 0;
  db.finish(s);
  if (!known) return false;
  TliteChange change(db);
  if (!change.begun()) return false;
  std::deque<Tbytes> store;
  TsqlParams rowA, rowB;
  if (!readStored(db, table, address, columns, a, rowA, store) || !readStored(db, table, address, columns, b, rowB, store)) {
    db.log("row " + std::to_string(a) + " or " + std::to_string(b) + " not found in " + table);
    return false;
  }
  if (!asCopy) {
    bool ok = true;
    const auto parked = standIns(db, table, exchanged, strict, ok);
    if (!ok) return false;
    if (!parked.empty()) {
      std::string set;
      for (const auto& [name, value] : parked) set += (set.empty() ? "" : ", ") + sqlIdent(name) + " = " + value;
      if (!db.ExecParams("UPDATE " + sqlIdent(table) + " SET " + set + " WHERE " + address + " = ?", {TsqlParam::ofInt(b)}))
        return false;
    }
    if (!updateRow(db, table, address, columns, rowB, a)) return false;
  }
  return updateRow(db, table, address, columns, rowA, b) && change.commit();
}
}  // namespace

bool TliteDB::swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb) {
  return doSwapRows(*this, table, rowIda, rowIdb, false);
}

bool TliteDB::copyRow(const std::string& table, int64_t sourceId, int64_t targetId) {
  return doSwapRows(*this, table, sourceId, targetId, true);
}
