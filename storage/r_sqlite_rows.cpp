// TliteDB: adding rows (a caller's SQL values, bound values, many rows at once), replacing a
// table's rows, deleting rows, and swapping or copying rows and row ids. Values move as stored:
// read with their storage class and bound back with it.
#include "storage/r_sqlite.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "platform/text.h"
#include "storage/r_sqlite_quiet.h"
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
// The triggers of the table (in the file or the connection's own) that an UPDATE of the exchanged
// columns fires and that may refuse it (RAISE): their names. `ok` false when the schema cannot be
// read.
std::vector<std::string> guardsOfUpdate(TliteDB& db, const std::string& table, const std::vector<std::string>& exchanged,
                                        bool& ok) {
  std::vector<std::string> out;
  sqlite3_stmt* s = db.start(
      "SELECT name, sql FROM (SELECT name, sql, tbl_name, type FROM sqlite_master UNION ALL "
      "SELECT name, sql, tbl_name, type FROM sqlite_temp_master) WHERE type = 'trigger' AND tbl_name = ? COLLATE NOCASE",
      {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) {
    const std::string sql = db.getstr(s, 1);
    const sqltext::TtriggerHead head = sqltext::triggerHead(sql);
    if (!sameSqlName(head.event, "UPDATE") || !sqltext::usesAny(sql, {"RAISE"})) continue;
    const bool fires = head.columns.empty() || std::any_of(head.columns.begin(), head.columns.end(), [&](const std::string& c) {
                         return std::any_of(exchanged.begin(), exchanged.end(),
                                            [&](const std::string& e) { return sameSqlName(c, e); });
                       });
    if (fires) out.push_back(db.getstr(s, 0));
  }
  ok = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  return out;
}

// Why an exchange of the rows a and b of `table` would change rows of the file beyond them, where a
// foreign key's ON UPDATE action would: the first key, enforced, with such an action, that refers
// to an exchanged column from rows that refer to either row, in words; empty where there is none.
std::string keyActionOfExchange(TliteDB& db, const std::string& table, const std::string& address,
                                const std::vector<std::string>& exchanged, int64_t a, int64_t b) {
  if (db.getstr("PRAGMA foreign_keys") != "1") return "";
  struct Tkey {
    std::string child, action;
    std::vector<std::string> from, to;
  };
  std::vector<Tkey> keys;
  std::string last;
  sqlite3_stmt* s = db.start(
      "SELECT m.name, f.id, f.\"from\", f.\"to\", upper(f.on_update) FROM main.sqlite_master AS m, "
      "pragma_foreign_key_list(m.name, 'main') AS f WHERE m.type = 'table' AND f.\"table\" = ? COLLATE NOCASE "
      "AND upper(f.on_update) IN ('CASCADE', 'SET NULL', 'SET DEFAULT') ORDER BY m.rowid, f.id, f.seq",
      {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) {
    const std::string id = db.getstr(s, 0) + "\n" + db.getstr(s, 1);
    if (keys.empty() || id != last) keys.push_back({db.getstr(s, 0), db.getstr(s, 4), {}, {}});
    last = id;
    keys.back().from.push_back(db.getstr(s, 2));
    keys.back().to.push_back(db.getstr(s, 3));  // empty: the parent's primary key, which stays
  }
  db.finish(s);
  const auto exchangedColumn = [&](const std::string& c) {
    return std::any_of(exchanged.begin(), exchanged.end(), [&](const std::string& e) { return sameSqlName(c, e); });
  };
  const auto joinedNames = [](const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
  };
  for (const Tkey& k : keys) {
    if (std::none_of(k.to.begin(), k.to.end(), exchangedColumn)) continue;
    std::string pairs;
    for (size_t i = 0; i < k.from.size(); ++i)
      pairs += " AND c." + sqlIdent(k.from[i]) + " = p." + sqlIdent(k.to[i]);
    const std::string refer = db.getstr("SELECT EXISTS (SELECT 1 FROM main." + sqlIdent(k.child) + " AS c, main." + sqlIdent(table) +
                                            " AS p WHERE p." + address + " IN (?, ?)" + pairs + ")",
                                        {TsqlParam::ofInt(a), TsqlParam::ofInt(b)});
    if (refer != "1") continue;
    const std::string does = k.action == "CASCADE"    ? "change those rows along with them"
                             : k.action == "SET NULL" ? "set their " + joinedNames(k.from) + " to NULL"
                                                      : "set their " + joinedNames(k.from) + " to the default";
    return "rows of table " + k.child + " refer to them by " + joinedNames(k.to) + ", and their foreign key would " + does +
           " (ON UPDATE " + k.action + ")";
  }
  return "";
}

// "UPDATE OR ABORT table SET `a` = ?, … WHERE address = ?" with the values and the row's number.
// A value kept unique meets its twin as a refusal, whatever the table's own conflict clause: one
// resolved by REPLACE would take a row of the table away, one by IGNORE leave the rows half done.
storage_quiet::Tstep updateStep(const std::string& table, const std::string& address,
                                const std::vector<std::string>& columns, TsqlParams values, int64_t rowid) {
  std::string set;
  for (const auto& c : columns) set += (set.empty() ? "" : ", ") + sqlIdent(c) + " = ?";
  values.push_back(TsqlParam::ofInt(rowid));
  return {"UPDATE OR ABORT " + sqlIdent(table) + " SET " + set + " WHERE " + address + " = ?", std::move(values), 1};
}

// The AUTOINCREMENT counter of a table as the user has it (its row of sqlite_sequence, or none),
// read before rows are put back at their own numbers and set back after, as the engine raises or
// makes it for them.
struct Tcounter {
  bool read = false, kept = false, counted = false;
  TsqlParam seq;
  Tbytes bytes;

  bool readOf(TliteDB& db, const std::string& table) {
    const std::string has = db.getstr("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
    if (has.empty()) return false;
    read = true;
    kept = has == "1";
    if (!kept) return true;
    sqlite3_stmt* s = db.start("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE", {TsqlParam::ofText(table)});
    if (!s) return false;
    counted = db.getnext(s);
    if (counted) db.getValue(s, 0, seq, bytes);
    const bool whole = counted || db.lastGetNext == SQLITE_DONE;
    db.finish(s);
    return whole;
  }
  bool restore(TliteDB& db, const std::string& table) const {
    if (!read || !kept) return true;
    if (!counted) return db.ExecParams("DELETE FROM sqlite_sequence WHERE name = ? COLLATE NOCASE", {TsqlParam::ofText(table)});
    return db.ExecParams("UPDATE sqlite_sequence SET seq = ? WHERE name = ? COLLATE NOCASE AND seq IS NOT ?",
                         {seq, TsqlParam::ofText(table), seq});
  }
};

// A copy writes the source's contents over the target's, as an edit of the target: its triggers fire.
bool copyRowContents(TliteDB& db, const std::string& table, const std::string& address,
                     const std::vector<std::string>& exchanged, int64_t a, int64_t b) {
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

}  // namespace

// Row contents exchanged while each row keeps its number and key; nothing else of the file
// changes and no trigger of the user's acts.
//  1. As the rows' own UPDATEs, in a change of their own: kept where they change the two rows and
//     nothing else; refused where the table refuses them (a CHECK, a trigger's RAISE).
//  2. Where a trigger or key action wrote beyond the two rows, the same UPDATEs with the file's
//     triggers quiet.
//  3. Where a value kept unique must pass between the rows, both rows taken out and put back at
//     their numbers with each other's contents, triggers quiet, so no value is held twice nor
//     replaced by a stand-in; the foreign keys set aside for a table other tables refer to, so
//     their ON DELETE actions stay still, and the AUTOINCREMENT counter left as it was. Refused
//     where an UPDATE trigger could refuse the change (it cannot be asked without firing it).
// A unique value meeting another row's is never resolved by the table's own conflict clause
// (REPLACE would take that row away, IGNORE leave the exchange half made): it is refused there,
// or passed as in 3.
bool storage_quiet::exchange(TliteDB& db, const std::string& table, int64_t a, int64_t b, const std::string& what) {
  using storage_quiet::Tran;
  std::string why;
  const std::string address = db.rowAddress(table, why);
  if (address.empty()) {
    db.tell(why + ": they cannot be exchanged by number.");
    return false;
  }
  std::vector<std::string> keys, exchanged;
  sqlite3_stmt* s = db.start("SELECT name, pk FROM pragma_table_xinfo(?) WHERE hidden = 0", {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) (db.getint(s, 1) > 0 ? keys : exchanged).push_back(db.getstr(s, 0));
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed || exchanged.empty()) return false;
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
  if (a == b) return true;
  const auto contents = [&](const TsqlParams& row) { return TsqlParams(row.begin() + static_cast<long>(held), row.end()); };
  const std::vector<storage_quiet::Tstep> updates = {updateStep(table, address, exchanged, contents(rowB), a),
                                                      updateStep(table, address, exchanged, contents(rowA), b)};
  std::string engine;
  Tran how = Tran::Refused;
  {
    TliteChange change(db);
    if (!change.begun()) return false;
    how = storage_quiet::run(db, updates, engine);
    if (how == Tran::Clean) return change.commit();
  }
  if (how != Tran::Wider && how != Tran::Unique) {
    db.tell(storage_quiet::refusal(db, what, how, engine));
    return false;
  }
  bool parent = false;
  if (how == Tran::Unique) {
    bool readable = true;
    const std::vector<std::string> guards = guardsOfUpdate(db, table, exchanged, readable);
    if (!readable) return false;
    if (!guards.empty()) {
      db.tell(what + ": a value kept unique would pass from row to row, and the trigger " + guards.front() +
              " could refuse that, which it cannot be asked without firing it. Nothing was changed.");
      return false;
    }
    // Taking a parent row out would set off its children's ON DELETE actions.
    const std::string enforced = db.getstr("PRAGMA foreign_keys");
    readable = !enforced.empty();
    parent = enforced == "1" && storage_quiet::referenced(db, table, readable);
    if (!readable) return false;
    if (parent && db.inTransaction()) {
      db.tell(what + " inside a transaction while foreign keys are enforced: other tables' rows refer to its rows, "
              "and a value kept unique would pass from row to row. Nothing was changed.");
      return false;
    }
  }
  storage_quiet::TsettingOff keysOff(db, storage_quiet::TsettingOff::Kind::ForeignKeys, parent);
  if (!keysOff.ok()) return false;
  storage_quiet::TsettingOff quiet(db, storage_quiet::TsettingOff::Kind::Triggers);
  if (!quiet.ok()) {
    db.tell(what + ": the table's triggers could not be kept from acting. Nothing was changed.");
    return false;
  }
  std::vector<storage_quiet::Tstep> steps = updates;
  if (how == Tran::Unique) {
    std::string list, marks;
    for (const auto& c : all) {
      list += (list.empty() ? "" : ", ") + sqlIdent(c);
      marks += marks.empty() ? "?" : ", ?";
    }
    if (TliteDB::isRowid(address)) list.replace(0, sqlIdent(address).size(), address);  // the row id by its own name
    const std::string insert = "INSERT OR ABORT INTO " + sqlIdent(table) + " (" + list + ") VALUES (" + marks + ")";
    auto putBack = [&](const TsqlParams& own, const TsqlParams& other) {
      TsqlParams row(own.begin(), own.begin() + static_cast<long>(held));
      row.insert(row.end(), other.begin() + static_cast<long>(held), other.end());
      return storage_quiet::Tstep{insert, row, 1};
    };
    steps = {{"DELETE FROM " + sqlIdent(table) + " WHERE " + address + " IN (?, ?)",
              {TsqlParam::ofInt(a), TsqlParam::ofInt(b)}, 2},
             putBack(rowA, rowB), putBack(rowB, rowA)};
  }
  TliteChange change(db);
  if (!change.begun()) return false;
  // Rows put back at their own numbers leave the AUTOINCREMENT counter as the user has it.
  Tcounter counter;
  if (how == Tran::Unique && !counter.readOf(db, table)) return false;
  how = storage_quiet::run(db, steps, engine);
  if (how == Tran::Clean && counter.restore(db, table)) return change.commit();
  change.rollback();
  if (how == Tran::Clean) return false;  // the counter could not be set back: told on the way
  // With the file's triggers quiet, what still writes beyond the rows is a foreign key's action
  // (the engine runs those whatever the triggers), or a trigger of the connection's own.
  const std::string action = how == Tran::Wider ? keyActionOfExchange(db, table, address, exchanged, a, b) : "";
  db.tell(action.empty() ? storage_quiet::refusal(db, what, how, engine) : what + ": " + action + ". Nothing was changed.");
  return false;
}

// ---------------------------------------------------------------------------------------------
// Moves that change nothing but their own rows

namespace storage_quiet {

bool referenced(TliteDB& db, const std::string& table, bool& ok) {
  const std::string n = db.getstr(
      "SELECT count(*) FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
      "WHERE m.type = 'table' AND f.\"table\" = ? COLLATE NOCASE",
      {TsqlParam::ofText(table)});
  ok = !n.empty();
  return n != "0";
}

TsettingOff::TsettingOff(TliteDB& db, Kind kind, bool needed) : db_(db), kind_(kind) {
  if (!needed) return;
  const int now = set(-1);
  if (now == 1) set_ = set(0) == 0;
  ok_ = now == 0 || set_;
}

TsettingOff::~TsettingOff() {
  if (set_) set(1);
}

int TsettingOff::set(int onOff) const {
  if (kind_ == Kind::Triggers) return q->SQLite3_Triggers(db_.db(), onOff);
  // Off by the statement, which the engine ignores inside any transaction, one begun behind the
  // object's back included; on again through the connection's settings, which cannot fail.
  if (onOff == 0 && !db_.ExecParams("PRAGMA foreign_keys = OFF", {}, false)) return -1;
  return q->SQLite3_ForeignKeys(db_.db(), onOff == 0 ? -1 : onOff);
}

Tran run(TliteDB& db, const std::vector<Tstep>& steps, std::string& engine) {
  const bool was = db.suppressErrorMessages;
  db.suppressErrorMessages = true;
  db.lastCode = 0;
  engine.clear();
  const int before = q->SQLite3_TotalChanges(db.db());
  int own = 0;
  Tran how = Tran::Clean;
  for (const Tstep& step : steps) {
    if (!db.ExecParams(step.sql, step.params)) {
      engine = db.lastCode != 0 ? q->SQLite3_ErrMsg(db.db()) : "";
      how = db.lastCode == SQLITE_CONSTRAINT && engine.rfind("UNIQUE constraint failed", 0) == 0 ? Tran::Unique
                                                                                                  : Tran::Refused;
      break;
    }
    if (db.lastChanges < step.rows) {
      how = Tran::Fewer;
      break;
    }
    own += step.rows;
  }
  if (how == Tran::Clean && q->SQLite3_TotalChanges(db.db()) - before != own) how = Tran::Wider;
  db.suppressErrorMessages = was;
  return how;
}

std::string refusal(TliteDB& db, const std::string& what, Tran how, const std::string& engine) {
  if (db.lockRefused()) return db.heldText(db.database(), what + " now");
  switch (how) {
    case Tran::Fewer: return what + ": a trigger of the table keeps a row from changing. Nothing was changed.";
    case Tran::Wider:
      return what + " without changing other rows of the file (a trigger of this connection writes). Nothing was changed.";
    default:
      return engine.empty() ? what + ". Nothing was changed."
                            : what + ": the table refuses it (" + engine + "). Nothing was changed.";
  }
}

bool moveQuietly(TliteDB& db, const std::vector<Tstep>& steps, const std::string& what) {
  std::string engine;
  Tran how = Tran::Refused;
  {
    TliteChange change(db);
    if (!change.begun()) return false;
    how = run(db, steps, engine);
    if (how == Tran::Clean) return change.commit();
  }
  if (how == Tran::Wider) {
    TsettingOff quiet(db, TsettingOff::Kind::Triggers);
    if (!quiet.ok()) {
      db.tell(what + ": the table's triggers could not be kept from acting. Nothing was changed.");
      return false;
    }
    TliteChange change(db);
    if (!change.begun()) return false;
    how = run(db, steps, engine);
    if (how == Tran::Clean) return change.commit();
  }
  db.tell(refusal(db, what, how, engine));
  return false;
}

}  // namespace storage_quiet

namespace {
// Contents of two rows exchanged (asCopy false), or of one written over the other's (asCopy true).
bool doSwapRows(TliteDB& db, const std::string& table, int64_t a, int64_t b, bool asCopy) {
  if (!db.db()) {  // a failed opening was told once
    db.log("not open: rows of " + table + " not " + (asCopy ? "copied" : "exchanged"));
    return false;
  }
  if (!asCopy)
    return storage_quiet::exchange(db, table, a, b,
                                   "Rows " + std::to_string(a) + " and " + std::to_string(b) + " of table " + table +
                                       " cannot be exchanged");
  std::string why;
  const std::string address = db.rowAddress(table, why);
  if (address.empty()) {
    db.tell(why + ": they cannot be copied by number.");
    return false;
  }
  std::vector<std::string> copied;
  sqlite3_stmt* s = db.start("SELECT name FROM pragma_table_xinfo(?) WHERE hidden = 0 AND pk = 0", {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) copied.push_back(db.getstr(s, 0));
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed || copied.empty()) return false;
  return copyRowContents(db, table, address, copied, a, b);
}
}  // namespace

bool TliteDB::swapRows(const std::string& table, int64_t rowIda, int64_t rowIdb) {
  TprocScope proc(*this, "swapRows");
  return doSwapRows(*this, table, rowIda, rowIdb, false);
}

bool TliteDB::copyRow(const std::string& table, int64_t sourceId, int64_t targetId) {
  TprocScope proc(*this, "copyRow");
  return doSwapRows(*this, table, sourceId, targetId, true);
}
