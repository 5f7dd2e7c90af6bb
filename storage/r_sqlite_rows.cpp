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

// The number after the highest of a table's integer key, as SQL. The key's column may also hold
// text or reals (its type only prefers integers): text keys are passed over, a real counts up
// to the next whole number above it.
std::string TliteDB::nextNumber(const std::string& address, const std::string& tableSql) {
  return "SELECT coalesce(CAST(max(" + address + ") AS INTEGER), 0) + 1 FROM " + tableSql + " WHERE typeof(" +
         address + ") IN ('integer', 'real')";
}

// A table without row ids numbered by its integer key gets the next number, as a row id would be.
bool TliteDB::addnewRow(const std::string& table) {
  std::string why;
  const std::string address = rowAddress(table, why);
  if (address.empty() || TliteDB::isRowid(address)) return ExecSQL(insertInto(table) + " DEFAULT VALUES;");
  return ExecSQL(insertInto(table) + " (" + address + ") " + nextNumber(address, sqlIdent(table)));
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
// Whether a table of the main database is the parent of a foreign key.
bool referenced(TliteDB& db, const std::string& table, bool& ok) {
  const std::string n = db.getstr(
      "SELECT count(*) FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
      "WHERE m.type = 'table' AND f.\"table\" = ? COLLATE NOCASE",
      {TsqlParam::ofText(table)});
  ok = !n.empty();
  return n != "0";
}

// Foreign keys not enforced for the guard's life, where `needed` (outside a transaction).
class KeysOff {
 public:
  KeysOff(TliteDB& db, bool needed) : db_(db) {
    if (!needed) return;
    ok_ = db.ExecParams("PRAGMA foreign_keys = OFF", {}, false) && q->SQLite3_ForeignKeys(db.db(), -1) == 0;
    set_ = ok_;
  }
  ~KeysOff() {
    if (set_) q->SQLite3_ForeignKeys(db_.db(), 1);
  }
  KeysOff(const KeysOff&) = delete;
  KeysOff& operator=(const KeysOff&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  TliteDB& db_;
  bool set_ = false;
  bool ok_ = true;
};

// Row contents exchanged by taking both rows out and putting each back at its own number with
// the other's contents, in one change: no value is ever held twice nor replaced by a stand-in,
// so unique keys, CHECKs and triggers see only the rows as they end. A copy writes the source's
// contents over the target's. The key columns stay with their rows; computed columns follow.
bool doSwapRows(TliteDB& db, const std::string& table, int64_t a, int64_t b, bool asCopy) {
  if (!db.db()) {  // a failed opening was told once
    db.log("not open: rows of " + table + " not " + (asCopy ? "copied" : "exchanged"));
    return false;
  }
  std::string why;
  const std::string address = db.rowAddress(table, why);
  if (address.empty()) {
    db.tell(why + ": they cannot be " + (asCopy ? "copied" : "exchanged") + " by number.");
    return false;
  }
  std::vector<std::string> keys, exchanged;
  sqlite3_stmt* s = db.start("SELECT name, pk FROM pragma_table_xinfo(?) WHERE hidden = 0", {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) (db.getint(s, 1) > 0 ? keys : exchanged).push_back(db.getstr(s, 0));
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed || exchanged.empty()) return false;
  if (asCopy) {
    TliteChange change(db);
    std::deque<Tbytes> store;
    TsqlParams source;
    if (!change.begun()) return false;
    if (!readStored(db, table, address, exchanged, a, source, store)) {
      db.log("row " + std::to_string(a) + " not found in " + table);
      return false;
    }
    return updateRow(db, table, address, exchanged, source, b) && change.commit();
  }
  // Taking a parent row out would set off its children's ON DELETE actions: the keys are set
  // aside for the exchange where the connection allows it, else it is refused.
  const std::string enforced = db.getstr("PRAGMA foreign_keys");
  bool readable = !enforced.empty();
  const bool parent = enforced == "1" && referenced(db, table, readable);
  if (!readable) return false;
  if (parent && db.inTransaction()) {
    db.tell("Rows " + std::to_string(a) + " and " + std::to_string(b) + " of table " + table +
            " cannot be exchanged inside a transaction while foreign keys are enforced: other tables' rows refer "
            "to them. Nothing was changed.");
    return false;
  }
  KeysOff keysOff(db, parent);
  if (!keysOff.ok()) return false;
  TliteChange change(db);
  if (!change.begun()) return false;
  // Each row whole: its number, its key columns, then the contents that move.
  std::vector<std::string> all;
  if (TliteDB::isRowid(address)) all.push_back(address);
  all.insert(all.end(), keys.begin(), keys.end());
  const size_t held = all.size();
  all.insert(all.end(), exchanged.begin(), exchanged.end());
  std::deque<Tbytes> store;
  TsqlParams rowA, rowB;
  if (!readStored(db, table, address, all, a, rowA, store) || !readStored(db, table, address, all, b, rowB, store)) {
    db.log("row " + std::to_string(a) + " or " + std::to_string(b) + " not found in " + table);
    return false;
  }
  if (a == b) return change.commit();
  std::string list, marks;
  for (const auto& c : all) {
    list += (list.empty() ? "" : ", ") + sqlIdent(c);
    marks += marks.empty() ? "?" : ", ?";
  }
  if (TliteDB::isRowid(address)) list.replace(0, sqlIdent(address).size(), address);  // the row id by its own name
  const std::string insert = insertInto(table) + " (" + list + ") VALUES (" + marks + ")";
  auto putBack = [&](const TsqlParams& own, const TsqlParams& other) {
    TsqlParams row(own.begin(), own.begin() + static_cast<long>(held));
    row.insert(row.end(), other.begin() + static_cast<long>(held), other.end());
    return db.ExecParams(insert, row);
  };
  bool done = false;
  std::string engine;
  {
    const bool was = db.suppressErrorMessages;
    db.suppressErrorMessages = true;
    db.lastCode = 0;
    done = db.ExecParams("DELETE FROM " + sqlIdent(table) + " WHERE " + address + " IN (?, ?)",
                              {TsqlParam::ofInt(a), TsqlParam::ofInt(b)}) &&
                db.lastChanges == 2 && putBack(rowA, rowB) && putBack(rowB, rowA);
    if (!done && db.lastCode != 0) engine = q->SQLite3_ErrMsg(db.db());
    db.suppressErrorMessages = was;
  }
  if (done) return change.commit();
  change.rollback();
  const std::string rows = "Rows " + std::to_string(a) + " and " + std::to_string(b) + " of table " + table;
  if (db.lockRefused()) db.tell(db.heldText(db.database(), rows + " were not exchanged"));
  else if (!engine.empty())
    db.tell(rows + " cannot be exchanged: the table refuses them so (" + engine + "). Nothing was changed.");
  return false;
}
}  // namespace

bool TliteDB::swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb) {
  return doSwapRows(*this, table, rowIda, rowIdb, false);
}

bool TliteDB::copyRow(const std::string& table, int64_t sourceId, int64_t targetId) {
  return doSwapRows(*this, table, sourceId, targetId, true);
}
