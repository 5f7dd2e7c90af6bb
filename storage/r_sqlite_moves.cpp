// TliteDB: tables and rows moved between this database and another file. The other file is
// attached as "newdb" with its name bound; every copy, drop and rename of one operation runs in
// one transaction, so a failed step leaves both files as they were.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <unordered_set>

#include "platform/text.h"
#include "storage/r_sqlite.h"
#include "storage/r_sqlite_sqltext.h"

namespace {
const char* const kAlias = "newdb";

// A table of the attached file in the form the table copies take, and as SQL.
std::string attachedName(const std::string& table) { return std::string(kAlias) + ".'" + table + "'"; }
std::string attachedRef(const std::string& table) { return sqlIdent(kAlias) + "." + sqlIdent(table); }
const std::string kAttachedMaster = std::string(kAlias) + ".sqlite_master";

bool internalTable(const std::string& name) { return platform::lowerCase(name).rfind("sqlite_", 0) == 0; }

// Whether a file holds a database. A file this process has locked is open as one already, and its
// header is not read: closing a descriptor of the file would drop the locks of that connection.
bool databaseFile(const TliteDB& db, const std::string& file) {
  bool ours = false;
  db.lockSeen(file, &ours);
  std::error_code ec;
  return ours ? std::filesystem::is_regular_file(file, ec) : TsqlBase::isSQLite(file);
}

// The other file attached for the guard's life. A file that must exist and does not hold a
// database is refused before ATTACH could make an empty one; a file whose schema cannot be read
// (not a database, locked) counts as not attached.
class Tattached {
 public:
  enum class Missing { Refuse, Create };
  Tattached(TliteDB& db, const std::string& file, Missing missing) : db_(db) {
    if (db.inTransaction()) {
      db.RaiseError("Cannot attach " + file + " inside a transaction", "");
      return;
    }
    if (missing == Missing::Refuse && !databaseFile(db, file)) {
      db.RaiseError("Not an SQLite database: " + file, "");
      return;
    }
    attached_ = db.ExecParams("ATTACH DATABASE ? AS newdb", {TsqlParam::ofText(file)}, false);
    ok_ = attached_ && !db.getstr("SELECT count(*) FROM newdb.sqlite_master").empty();
    if (attached_ && !ok_) db.RaiseError("Cannot read the database " + file, "");
  }
  ~Tattached() {
    if (attached_) db_.ExecParams("DETACH newdb", {}, false);
  }
  Tattached(const Tattached&) = delete;
  Tattached& operator=(const Tattached&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  TliteDB& db_;
  bool attached_ = false;
  bool ok_ = false;
};

// "x-" + base, numbered until no table of the schema has the name.
std::string freshName(TliteDB& db, const std::string& master, const std::string& base) {
  std::string name = "x-" + base;
  for (int n = 1; db.tableExists(master, name); ++n) name = "x-" + base + " (" + std::to_string(n) + ")";
  return name;
}

// The indices and triggers of table `from` of one schema made again for table `to` of another
// ("main" or the alias), inside the caller's change. One that cannot be made (a column it uses
// left out, its name taken by another table's) is left out and logged.
bool makeCompanions(TliteDB& db, const std::string& fromSchema, const std::string& from, const std::string& toSchema,
                    const std::string& to) {
  std::vector<std::string> texts;
  sqlite3_stmt* s = db.start("SELECT sql FROM " + sqlIdent(fromSchema) +
                                 ".sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? COLLATE NOCASE "
                                 "AND sql IS NOT NULL ORDER BY type, rowid",
                             {TsqlParam::ofText(from)});
  while (s && db.getnext(s)) texts.push_back(db.getstr(s, 0));
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed) return false;
  for (const std::string& text : texts) {
    const bool was = db.suppressErrorMessages;
    db.suppressErrorMessages = true;
    TliteChange step(db);
    const bool made = step.begun() && db.ExecSQL(sqltext::retarget(text, toSchema == "main" ? "" : toSchema, to)) &&
                      step.commit();
    db.suppressErrorMessages = was;
    if (!made) db.log("left out of table " + to + ", which cannot take it: " + text);
  }
  return true;
}

// Runs a move with its errors held back, then tells a failure once: a file another connection
// holds by its name (the other file before this one), any other error as raised.
bool toldOnce(TliteDB& db, const std::string& other, const std::function<bool()>& move) {
  const bool was = db.suppressErrorMessages;
  db.suppressErrorMessages = true;
  db.lastError.clear();
  db.lastCode = 0;
  const bool heldBefore = db.lockSeen(other);
  const bool ok = move();
  db.suppressErrorMessages = was;
  if (ok) return true;
  if (db.lockRefused())
    db.tell(db.heldText(heldBefore || db.lockSeen(other) ? other : db.database(), "The table was not moved"));
  else if (!db.lastError.empty())
    db.tell(db.lastError);
  return false;
}

// One table of the other file and the local name it takes.
struct Tmove {
  std::string other, local;
};

// Copies the moves from the attached file under fresh names, drops the local tables they
// replace and those of `alsoDrop`, and renames the copies, all in one transaction.
bool importMoves(TliteDB& db, const std::vector<Tmove>& moves, const std::vector<std::string>& alsoDrop,
                 const TwhereClause& where, const TStringList* wanted) {
  for (const Tmove& m : moves)
    if (!db.tableExists(kAttachedMaster, m.other)) {
      db.RaiseError("No table " + m.other + " in the other database", "");
      return false;
    }
  TliteChange change(db);
  if (!change.begun()) return false;
  std::vector<std::pair<std::string, std::string>> renames;
  for (const Tmove& m : moves) {
    const std::string copy = freshName(db, "sqlite_master", m.local);
    if (!db.docopyTable(attachedName(m.other), copy, where, wanted, false)) return false;
    renames.emplace_back(copy, m.local);
  }
  std::vector<std::string> drops = alsoDrop;
  for (const Tmove& m : moves) drops.push_back(m.local);
  std::set<std::string> dropped;
  for (const std::string& t : drops) {
    if (!dropped.insert(platform::lowerCase(t)).second || !db.tableExists(t)) continue;
    if (!db.ExecSQL("DROP TABLE " + sqlIdent(t))) return false;
  }
  for (const auto& [copy, final] : renames)
    if (!db.renameReplacing(sqlIdent(copy), final)) return false;
  for (const Tmove& m : moves)
    if (!makeCompanions(db, kAlias, m.other, "main", m.local)) return false;
  return change.commit();
}

// "INSERT INTO target SELECT * FROM source", the columns paired by position as SELECT * pairs
// them; where the target computes some itself, those are left out by name (the engine takes no
// values for them). A source column passed over so must be the source's own computed one or
// bear that column's name (a view, a plain copy): other values would be lost, so the plain
// statement is left to the engine, which refuses them.
struct TtableAt {
  std::string schema, table, ref;  // "main" or the alias, the name, the name as SQL
};
std::string appendHead(TliteDB& db, const TtableAt& target, const TtableAt& source) {
  const std::string plain = "INSERT INTO " + target.ref + " SELECT * FROM " + source.ref;
  auto columns = [&](const TtableAt& t) {
    std::vector<std::pair<std::string, bool>> out;  // name, generated
    sqlite3_stmt* st = db.start("SELECT name, hidden FROM pragma_table_xinfo(?, ?) WHERE hidden <> 1",
                                {TsqlParam::ofText(t.table), TsqlParam::ofText(t.schema)});
    while (st && db.getnext(st)) out.emplace_back(db.getstr(st, 0), db.getint(st, 1) != 0);
    db.finish(st);
    return out;
  };
  const auto into = columns(target);
  const auto from = columns(source);
  const bool computes = std::any_of(into.begin(), into.end(), [](const auto& c) { return c.second; });
  if (!computes || into.size() != from.size()) return plain;
  for (size_t i = 0; i < into.size(); ++i)
    if (into[i].second && !from[i].second && !platform::sameNoCase(into[i].first, from[i].first)) return plain;
  std::string targets, sources;
  for (size_t i = 0; i < into.size(); ++i) {
    if (into[i].second) continue;
    targets += (targets.empty() ? "" : ", ") + sqlIdent(into[i].first);
    sources += (sources.empty() ? "" : ", ") + sqlIdent(from[i].first);
  }
  return "INSERT INTO " + target.ref + " (" + targets + ") SELECT " + sources + " FROM " + source.ref;
}
TtableAt localTableAt(const std::string& t) { return {"main", t, sqlIdent(t)}; }
TtableAt attachedTableAt(const std::string& t) { return {kAlias, t, attachedRef(t)}; }

std::vector<Tmove> sameNames(const std::vector<std::string>& names) {
  std::vector<Tmove> out;
  std::set<std::string> seen;
  for (const std::string& n : names)
    if (!n.empty() && seen.insert(platform::lowerCase(n)).second) out.push_back({n, n});
  return out;
}
}  // namespace

bool TliteDB::ImportTables(const std::string& database, const TStringList& tables) {
  TprocScope proc(*this, "ImportTables");
  seterr("a");  // a: attach the other file
  Tattached other(*this, database, Tattached::Missing::Refuse);
  if (!other.ok()) return false;
  seterr("b");  // b: copy, drop, rename
  const bool ok = importMoves(*this, sameNames(tables.lines()), {}, {}, nullptr);
  gettables();
  return ok;
}

bool TliteDB::Replace(const std::string& filename) {
  TprocScope proc(*this, "Replace");
  seterr("a");  // a: the other file's tables
  std::vector<std::string> theirs;
  {
    auto other = TliteDB::createReadOnly();
    if (!databaseFile(*this, filename) || !other->setfile(filename)) {
      RaiseError("Cannot replace the tables by those of " + filename + ": it does not open", "");
      return false;
    }
    for (const std::string& t : other->tables().lines())
      if (!internalTable(t)) theirs.push_back(t);
  }
  gettables();
  std::vector<std::string> mine;
  for (const std::string& t : ftables.lines())
    if (!internalTable(t)) mine.push_back(t);
  seterr("b");  // b: attach
  Tattached other(*this, filename, Tattached::Missing::Refuse);
  if (!other.ok()) return false;
  seterr("c");  // c: copy, drop, rename
  const bool ok = importMoves(*this, sameNames(theirs), mine, {}, nullptr);
  gettables();
  return ok;
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const TwhereClause& where, const TStringList* columnswanted) {
  TprocScope proc(*this, "ImportTable");
  const bool ok = toldOnce(*this, database, [&] {
    seterr("a");
    Tattached other(*this, database, Tattached::Missing::Refuse);
    if (!other.ok()) return false;
    seterr("b");
    // With the same name the local table takes the other's spelling.
    const std::string final = platform::sameNoCase(localTable, table) ? table : localTable;
    std::vector<std::string> drops;
    if (!platform::sameNoCase(localTable, final)) drops.push_back(localTable);
    return importMoves(*this, {{table, final}}, drops, where, columnswanted);
  });
  gettables();
  return ok;
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const TwhereClause& where, const TStringList* columnswanted) {
  TprocScope proc(*this, "ExportTable");
  if (!tableExists(localTable)) {
    RaiseError("No table " + localTable + " to export", "");
    return false;
  }
  return toldOnce(*this, database, [&] { return exportTo(localTable, database, table, where, columnswanted); });
}

bool TliteDB::exportTo(const std::string& localTable, const std::string& database, const std::string& table,
                       const TwhereClause& where, const TStringList* columnswanted) {
  seterr("a");
  Tattached other(*this, database, Tattached::Missing::Create);
  if (!other.ok()) return false;
  seterr("b");
  const bool same = platform::sameNoCase(localTable, table);
  const bool present = tableExists(kAttachedMaster, table);
  TliteChange change(*this);
  if (!change.begun()) return false;
  if (present && !same) {
    // Another table of that name in the other file is given the rows.
    std::string head = appendHead(*this, attachedTableAt(table), localTableAt(localTable));
    if (columnswanted) {
      std::string cols;
      for (const std::string& n : columnswanted->lines()) cols += (cols.empty() ? "" : ", ") + sqlIdent(n);
      head = "INSERT INTO " + attachedRef(table) + " (" + cols + ") SELECT " + cols + " FROM " + sqlIdent(localTable);
    }
    if (!execWhere(head, {}, where, false)) return false;
    return change.commit();
  }
  const std::string copy = freshName(*this, kAttachedMaster, table);
  if (!docopyTable(localTable, attachedName(copy), where, columnswanted, false)) return false;
  if (present && !ExecSQL("DROP TABLE " + attachedRef(table))) return false;
  if (!renameReplacing(attachedRef(copy), same ? localTable : table)) return false;
  if (!makeCompanions(*this, "main", localTable, kAlias, same ? localTable : table)) return false;
  return change.commit();
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& table, const TwhereClause& where) {
  return AppendRecords(localTable, fname, table, where);
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                            const TwhereClause& where) {
  TprocScope proc(*this, "AppendRecords");
  if (database.empty() || database == fname)
    return execWhere(appendHead(*this, localTableAt(localTable), localTableAt(table)), {}, where, true);
  seterr("a");
  Tattached other(*this, database, Tattached::Missing::Refuse);
  if (!other.ok()) return false;
  seterr("b");
  return execWhere(appendHead(*this, localTableAt(localTable), attachedTableAt(table)), {}, where, true);
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                            const std::string& indexcol, const TwhereClause& where, bool overwriteExistingOfSameName) {
  TprocScope proc(*this, "AppendRecords");
  const bool local = database.empty() || database == fname;
  seterr("a");  // a: attach
  std::unique_ptr<Tattached> other;
  if (!local) {
    other = std::make_unique<Tattached>(*this, database, Tattached::Missing::Refuse);
    if (!other->ok()) return false;
  }
  const std::string source = local ? sqlIdent(table) : attachedRef(table);
  const std::string key = sqlIdent(indexcol);

  seterr("b");  // b: the key values of both tables
  std::unordered_set<std::string> mine;
  sqlite3_stmt* s = start("SELECT " + key + " FROM " + sqlIdent(localTable));
  if (!s) return false;
  while (getnext(s)) mine.insert(platform::lowerCase(getstr(s, 0)));
  finish(s);
  // Each value of the other table once, in row order, with its stored type.
  std::vector<std::pair<TsqlParam, std::string>> values;
  std::set<std::pair<int, std::string>> seen;
  s = startWhere("SELECT " + key + " FROM " + source, where, false);
  if (!s) return false;
  while (getnext(s)) {
    const int type = q->Sqlite3_ColumnType(s, 0);
    const std::string text = getstr(s, 0);
    if (type == SQLITE_NULL || !seen.insert({type, text}).second) continue;
    TsqlParam p = type == SQLITE_INTEGER ? TsqlParam::ofInt(q->Sqlite3_ColumnInt64(s, 0))
                  : type == SQLITE_FLOAT ? TsqlParam::ofReal(q->Sqlite3_ColumnDouble(s, 0))
                                         : TsqlParam::ofText(text);
    values.emplace_back(std::move(p), text);
  }
  const bool complete = lastGetNext == SQLITE_DONE;
  finish(s);
  if (!complete) return false;

  seterr("c");  // c: delete and insert by key
  TliteChange change(*this);
  if (!change.begun()) return false;
  int added = 0;
  const std::string insert = appendHead(*this, localTableAt(localTable), local ? localTableAt(table) : attachedTableAt(table)) +
                             " WHERE " + key +
                             " = ?" + (where.empty() ? "" : " AND (" + where.sql() + ")");
  for (const auto& [value, text] : values) {
    const bool known = mine.count(platform::lowerCase(text)) > 0;
    if (known && !overwriteExistingOfSameName) continue;
    if (known && !ExecParams("DELETE FROM " + sqlIdent(localTable) + " WHERE " + key + " = ? COLLATE NOCASE", {value}, false))
      return false;
    TsqlParams params = {value};
    params.insert(params.end(), where.params().begin(), where.params().end());
    if (!ExecParams(insert, params, false)) return false;
    added += lastChanges;
  }
  return change.commit() && added > 0;
}

bool TliteDB::mergeTables(const std::string& localTable, const std::string& database, const std::string& table,
                          const TStringList& indexcols, const std::string& wherestr) {
  TprocScope proc(*this, "mergeTables");
  if (!tableExists(localTable)) return false;
  seterr("a");  // a: open the other file
  if (!databaseFile(*this, database)) {
    RaiseError("Not an SQLite database: " + database, "");
    return false;
  }
  auto otherDb = TliteDB::createReadOnly();
  if (!otherDb->setfile(database) || !otherDb->tableExists(table)) return false;
  TliteRead mine(this, localTable);
  TliteRead theirs(otherDb.get(), table);
  // A table whose columns cannot be read would be merged as rows of defaults.
  if (!mine.tableexists || !theirs.tableexists) return false;
  // The new columns and the rows are one change: a failed row takes the columns back too.
  TliteChange change(*this);
  if (!change.begun()) return false;
  seterr("b");  // b: the other table's columns added here
  for (int i = 0; i < theirs.columnCount(); ++i) {
    const TLiteColumn& c = theirs.getItem(i);
    if (mine.FindOrAddCol(c.name, c) < 0) return false;
  }
  seterr("c");  // c: rows updated or inserted
  if (!theirs.StartRead(wherestr)) return false;
  while (theirs.nextRow()) {
    // The key as stored; a NULL key equals nothing, so its row is added, never merged.
    std::string keyCondition;
    for (const std::string& name : indexcols.lines()) {
      TLiteColumn& key = theirs.getnamed(name);
      key.readValue();
      keyCondition += (keyCondition.empty() ? "" : " AND ") + sqlIdent(name) + " = " +
                      (key.exact ? sqlLiteral(key.exactParam()) : TsqlBase::q(key.gets()));
    }
    const bool present = !keyCondition.empty() && exists(localTable, TwhereClause(keyCondition));
    for (int i = 0; i < theirs.columnCount(); ++i) {
      TLiteColumn& source = theirs.getItem(i);
      TLiteColumn& target = mine.getnamed(source.name);
      // A new row keeps its key also where the key is the local table's row id.
      if (target.generated) continue;  // computed here from the copied columns
      if (!target.primary || (!present && indexcols.indexOf(source.name) >= 0)) target.assign(source);
    }
    if (!(present ? mine.update(keyCondition) : mine.insertNew())) {
      theirs.finishRead();
      return false;
    }
  }
  if (!theirs.validRead) return false;
  return change.commit();
}
