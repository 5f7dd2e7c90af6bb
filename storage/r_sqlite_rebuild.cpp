// TliteDB: columns inserted at a position, reordered, swapped, renamed and deleted, and tables
// copied. The engine's own ALTER TABLE is used where it can do the change, and alone decides
// whether a column may go; otherwise the table is rebuilt: made anew under a fresh name, filled
// and counted against the old, the old dropped and the new renamed, its indices, triggers and
// AUTOINCREMENT counter made again, all in one change that any failing step undoes whole.
#include "storage/r_sqlite.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "core/os_text.h"
#include "platform/text.h"
#include "storage/r_sqlite_quiet.h"
#include "storage/r_sqlite_sqltext.h"

namespace {
// A definition with the column it defines (empty for a table constraint).
struct Tdef {
  std::string name;
  std::string text;
};

// Error reports held back while the engine is asked to try something that may be refused.
class Quiet {
 public:
  explicit Quiet(TliteDB& db) : db_(db), was_(db.suppressErrorMessages) { db.suppressErrorMessages = true; }
  ~Quiet() { db_.suppressErrorMessages = was_; }

 private:
  TliteDB& db_;
  bool was_;
};

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? separator : "") + parts[i];
  return out;
}

std::string identList(const std::vector<std::string>& names) {
  std::vector<std::string> idents;
  for (const auto& n : names) idents.push_back(sqlIdent(n));
  return joined(idents, ", ");
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& x) { return sameSqlName(x, name); });
}

// The table's creation text cut into definitions; false, logged, when there is none.
bool readDefinitions(TliteDB& db, const std::string& table, sqltext::TcreateText& parts, std::vector<Tdef>& defs) {
  defs.clear();
  const std::string text = db.TableCreationStr(table);
  if (text.empty() || !sqltext::splitCreate(text, parts)) {
    db.log("no creation text to edit for table " + table);
    return false;
  }
  for (const auto& d : parts.definitions) defs.push_back({sqltext::definitionName(d), d});
  return true;
}

std::vector<std::string> columnsOf(const std::vector<Tdef>& defs) {
  std::vector<std::string> out;
  for (const auto& d : defs)
    if (!d.name.empty()) out.push_back(d.name);
  return out;
}

// The column definitions of the wanted names, in the wanted order, each once.
std::vector<Tdef> wantedDefinitions(const std::vector<Tdef>& defs, const TStringList& wanted) {
  std::vector<Tdef> out;
  for (int i = 0; i < wanted.count(); ++i) {
    auto it = std::find_if(defs.begin(), defs.end(), [&](const Tdef& d) {
      return !d.name.empty() && sameSqlName(d.name, wanted[i]);
    });
    if (it != defs.end() && std::none_of(out.begin(), out.end(), [&](const Tdef& d) { return d.name == it->name; }))
      out.push_back(*it);
  }
  return out;
}

// A name nothing in the main database has yet; empty when the schema cannot be read.
std::string freshName(TliteDB& db, const std::string& base) {
  for (int n = 1;; ++n) {
    const std::string name = base + "_rebuild" + (n > 1 ? std::to_string(n) : "");
    const std::string used =
        db.getstr("SELECT count(*) FROM sqlite_master WHERE name = ? COLLATE NOCASE", {TsqlParam::ofText(name)});
    if (used != "1") return used == "0" ? name : "";
  }
}

// The connection's flag that lets a table be renamed without the engine checking views and
// triggers against the schema, set for the life of the object.
class LegacyRename {
 public:
  explicit LegacyRename(TliteDB& db) : db_(db) {
    was_ = db.getstr("PRAGMA legacy_alter_table");
    set_ = !was_.empty() && db.ExecParams("PRAGMA legacy_alter_table = ON", {}, false);
  }
  ~LegacyRename() {
    if (set_ && was_ != "1") db_.ExecParams("PRAGMA legacy_alter_table = OFF", {}, false);
  }
  [[nodiscard]] bool set() const { return set_; }

 private:
  TliteDB& db_;
  std::string was_;
  bool set_ = false;
};

// The table's name as the schema spells it; empty when there is no such table.
std::string storedName(TliteDB& db, const std::string& table, const std::string& schema = "main") {
  return db.getstr("SELECT name FROM " + sqlIdent(schema) + ".sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                   {TsqlParam::ofText(table)});
}

// The engine's own integrity check of a table made as `creation` in a database of its own, in
// memory, holding one row with a value in every column it stores (CHECKs set aside, so any row
// will do): the check's findings, empty for "ok" or where no such table or row can be made. Some
// engines falsely report NULL values in a table without row ids for some orders of its columns
// (3.40: a key column last and a NOT NULL column besides); asked so, the engine in use answers
// for itself.
std::string layoutReport(const std::string& creation) {
  sqltext::TcreateText parts;
  if (!sqltext::splitCreate(creation, parts)) return "";
  std::vector<std::string> columns;
  for (const auto& d : parts.definitions)
    if (!sqltext::definitionName(d).empty()) columns.push_back(sqltext::definitionName(d));
  std::vector<std::string> defs;
  for (const auto& d : parts.definitions) {
    std::vector<std::string> removed;
    if (!sqltext::definitionName(d).empty()) defs.push_back(sqltext::withoutChecksNaming(d, columns, removed));
    else if (!sqltext::usesAny(d, {"CHECK"})) defs.push_back(d);
  }
  sqlite3* mem = nullptr;
  if (q->SQLite3_Open(":memory:", &mem, 0x06 /* read, write, create */) != SQLITE_OK || !mem) {
    if (mem) q->SQLite3_Close(mem);
    return "";
  }
  std::vector<std::string> found;
  const auto rows = [&](const std::string& sql, int width) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* st = nullptr;
    if (q->SQLite3_Prepare(mem, sql, &st) != SQLITE_OK || !st) return out;
    while (q->Sqlite3_Step(st) == SQLITE_ROW) {
      out.emplace_back();
      for (int i = 0; i < width; ++i) out.back().push_back(q->Sqlite3_ColumnText(st, i));
    }
    q->SQLite3_Finalize(st);
    return out;
  };
  if (q->SQLite3_Exec(mem, "CREATE TABLE probe (" + joined(defs, ", ") + ")" + (parts.tail.empty() ? "" : " " + parts.tail)) ==
      SQLITE_OK) {
    std::string names, values;
    for (const auto& c : rows("SELECT name, upper(type) FROM pragma_table_xinfo('probe') WHERE hidden = 0", 2)) {
      const auto has = [&](const char* part) { return c[1].find(part) != std::string::npos; };
      names += (names.empty() ? "" : ", ") + sqlIdent(c[0]);
      values += std::string(values.empty() ? "" : ", ") +
                (has("INT") ? "1" : has("CHAR") || has("CLOB") || has("TEXT") ? "'x'" : has("BLOB") ? "x'01'"
                              : has("REAL") || has("FLOA") || has("DOUB") ? "1.5" : "1");
    }
    if (!names.empty() && q->SQLite3_Exec(mem, "INSERT INTO probe (" + names + ") VALUES (" + values + ")") == SQLITE_OK)
      for (const auto& r : rows("PRAGMA integrity_check", 1))
        if (r[0] != "ok") found.push_back(r[0]);
  }
  q->SQLite3_Close(mem);
  return joined(found, "\n");
}

// Why a table made anew as `creation` in place of one made as `before` would be refused: laid out
// so that the engine's own integrity check reports it wrongly, where it did not before. Empty
// where it holds.
std::string layoutRefusal(const std::string& creation, const std::string& before) {
  sqltext::TcreateText parts;
  if (!sqltext::splitCreate(creation, parts) || !sqltext::usesAny(parts.tail, {"WITHOUT"})) return "";
  const std::string report = layoutReport(creation);
  if (report.empty() || !layoutReport(before).empty()) return "";
  std::vector<std::string> columns;
  const std::string head = "NULL value in probe.";
  for (size_t at = report.find(head); at != std::string::npos; at = report.find(head, at + 1)) {
    const size_t end = report.find('\n', at);
    const std::string column = report.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
    if (!contains(columns, column)) columns.push_back(column);
  }
  return "the table has no row ids, and in this order of its columns the database engine's own integrity check "
         "would report " +
         (columns.empty() ? std::string("faults in its rows that are not there")
                          : "column " + joined(columns, ", ") + " as holding NULL values, which it never holds") +
         ".";
}

// The AUTOINCREMENT counter of a table (its row of the schema's sqlite_sequence): false when it
// has none; `ok` false when the schema cannot be read.
bool counterOf(TliteDB& db, const std::string& schema, const std::string& table, int64_t& seq, bool& ok) {
  ok = true;
  const std::string has = db.getstr("SELECT count(*) FROM " + sqlIdent(schema) +
                                    ".sqlite_master WHERE type = 'table' AND name = 'sqlite_sequence'");
  if (has != "1") {
    ok = has == "0";
    return false;
  }
  sqlite3_stmt* s = db.start("SELECT seq FROM " + sqlIdent(schema) + ".sqlite_sequence WHERE name = ? AND seq IS NOT NULL",
                             {TsqlParam::ofText(table)});
  const bool found = s && db.getnext(s);
  if (found) seq = q->Sqlite3_ColumnInt64(s, 0);
  ok = s && (found || db.lastGetNext == SQLITE_DONE);
  db.finish(s);
  return found;
}

// A table made anew (rebuilt or copied) goes on counting from `seq`: its counter is set to at
// least that, so no id the old table handed out is handed out again. Nothing for a table
// without AUTOINCREMENT.
bool keepCounter(TliteDB& db, const std::string& schema, const std::string& table, int64_t seq) {
  const std::string sql = db.getstr("SELECT sql FROM " + sqlIdent(schema) + ".sqlite_master WHERE type = 'table' AND name = ?",
                                    {TsqlParam::ofText(table)});
  if (sql.empty()) return false;
  if (!sqltext::usesAny(sql, {"AUTOINCREMENT"})) return true;
  const std::string sequence = sqlIdent(schema) + ".sqlite_sequence";
  if (!db.ExecParams("UPDATE " + sequence + " SET seq = max(seq, ?) WHERE name = ?",
                     {TsqlParam::ofInt(seq), TsqlParam::ofText(table)}))
    return false;
  return db.lastChanges > 0 || db.ExecParams("INSERT INTO " + sequence + " (name, seq) VALUES (?, ?)",
                                             {TsqlParam::ofText(table), TsqlParam::ofInt(seq)});
}

// What the engine's refusal to drop or rename a column means, said the user's way. The engine
// names the first schema object the change would break; a break inside the table itself is
// traced to the definition that uses the column.
std::string columnRefusal(const std::string& engine, const std::string& table, const std::vector<Tdef>& defs,
                        const std::string& column) {
  const auto has = [&](const char* part) { return engine.find(part) != std::string::npos; };
  if (has("duplicate column name")) return "the table has a column of that name already";
  if (has("cannot drop PRIMARY KEY column")) return "it belongs to the table's primary key";
  if (has("cannot drop UNIQUE column")) return "its values are kept unique (UNIQUE)";
  if (has("no other columns exist")) return "a table keeps at least one column";
  static const char* const kKinds[] = {"view", "index", "trigger", "table"};
  for (const char* kind : kKinds) {
    const std::string head = std::string("error in ") + kind + " ";
    const size_t at = engine.find(head);
    const size_t after = engine.find(" after ", at == std::string::npos ? 0 : at);  // "after drop column", "after rename"
    if (at == std::string::npos || after == std::string::npos) continue;
    const std::string object = engine.substr(at + head.size(), after - at - head.size());
    if (std::string(kind) == "index") {
      if (object.rfind("sqlite_autoindex_", 0) == 0) return "a UNIQUE key of the table holds it";
      return "the index " + object + " uses it";
    }
    if (std::string(kind) != "table") return std::string("the ") + kind + " " + object + " uses it";
    if (!sameSqlName(object, table)) return "the table " + object + " uses it";
    for (const auto& d : defs) {
      if (!d.name.empty()) {
        if (sameSqlName(d.name, column)) continue;
        std::vector<std::string> used = sqltext::names(d.text);
        if (!used.empty()) used.erase(used.begin());  // the column's own name
        if (std::none_of(used.begin(), used.end(), [&](const std::string& w) { return sameSqlName(w, column); }))
          continue;
        const bool computed = std::any_of(used.begin(), used.end(), [](const std::string& w) {
          return sameSqlName(w, "AS") || sameSqlName(w, "GENERATED");
        });
        return (computed ? "the computed column " : "a constraint of the column ") + d.name + " uses it";
      }
      if (sqltext::constraintColumns(d.text, {column}).empty()) continue;
      const std::vector<std::string> words = sqltext::names(d.text);
      const auto first = [&](const char* w) {
        return std::any_of(words.begin(), words.end(), [&](const std::string& x) { return sameSqlName(x, w); });
      };
      if (first("FOREIGN")) return "a foreign key of the table uses it";
      if (first("CHECK")) return "a CHECK constraint of the table uses it";
      if (first("UNIQUE")) return "a UNIQUE key of the table holds it";
      return "a constraint of the table uses it";
    }
    return "the table's own definition uses it";
  }
  return "the database engine refuses: " + engine;
}

// The columns dropped one by one by the engine's own DROP COLUMN, inside the caller's change.
// At the first it refuses: false, with the reason in `why`; so too where the columns left are in
// an order the engine's own integrity check reads wrongly.
bool dropByEngine(TliteDB& db, const std::string& table, const std::vector<std::string>& names, std::string& why) {
  const std::string before = db.TableCreationStr(table);
  for (const auto& name : names) {
    const int rc = q->SQLite3_Exec(db.db(), "ALTER TABLE " + sqlIdent(table) + " DROP COLUMN " + sqlIdent(name));
    if (rc == SQLITE_OK) continue;
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
      why = db.heldText(db.database(), "Column " + name + " cannot be deleted from table " + table + " now");
      return false;
    }
    const std::string engine = q->SQLite3_ErrMsg(db.db());
    db.log("DROP COLUMN " + name + " of " + table + " refused: " + engine);
    sqltext::TcreateText parts;  // the failed statement changed nothing: the table as it stands
    std::vector<Tdef> defs;
    readDefinitions(db, table, parts, defs);
    why = "Column " + name + " cannot be deleted from table " + table + ": " + columnRefusal(engine, table, defs, name) +
          ". Nothing was changed.";
    return false;
  }
  const std::string laidOut = layoutRefusal(db.TableCreationStr(table), before);
  if (laidOut.empty()) return true;
  why = (names.size() == 1 ? "Column " + names[0] : "Columns " + joined(names, ", ")) + " cannot be deleted from table " + table +
        ": " + laidOut + " Nothing was changed.";
  return false;
}

// Rebuilds `table` with `defs`, copying the columns `copied` (and the row ids) and making its
// indices and triggers again; its AUTOINCREMENT counter goes on from where it was.
bool rebuild(TliteDB& db, const std::string& tableGiven, const sqltext::TcreateText& parts,
             const std::vector<std::string>& defs, const std::vector<std::string>& copied) {
  if (db.getstr("PRAGMA foreign_keys") != "0") {
    db.RaiseError("A table cannot be rebuilt while foreign keys are enforced", tableGiven);
    return false;
  }
  const std::string table = storedName(db, tableGiven);
  if (table.empty()) return false;
  TliteChange change(db);
  if (!change.begun()) return false;

  std::vector<std::string> others;  // the creation texts of its indices, then its triggers
  sqlite3_stmt* s = db.start(
      "SELECT sql FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? COLLATE NOCASE "
      "AND sql IS NOT NULL ORDER BY type, rowid",
      {TsqlParam::ofText(table)});
  while (s && db.getnext(s)) others.push_back(db.getstr(s, 0));
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed) return false;
  int64_t counter = 0;
  bool readable = true;
  const bool counted = counterOf(db, "main", table, counter, readable);
  if (!readable) return false;

  const std::string fresh = freshName(db, table);
  if (fresh.empty() || !db.ExecSQL("CREATE TABLE " + sqlIdent(fresh) + " (" + joined(defs, ", ") + ")" +
                     (parts.tail.empty() ? "" : " " + parts.tail)))
    return false;

  // The columns the new table computes itself take no values: they are made again from the others.
  std::vector<std::string> computed;
  if (!db.generatedColumns(fresh, computed)) return false;
  std::vector<std::string> written;
  for (const auto& c : copied)
    if (!contains(computed, c)) written.push_back(c);
  // Row ids are kept, under the first of their names that no column of either table has taken,
  // unless the table has none.
  std::vector<std::string> taken = copied;
  for (const auto& d : defs) taken.push_back(sqltext::definitionName(d));
  std::string rowid;
  for (const char* alias : {"ROWID", "OID", "_ROWID_"})
    if (rowid.empty() && !contains(taken, alias)) rowid = alias;
  if (sqltext::usesAny(parts.tail, {"WITHOUT"})) rowid.clear();
  std::string cols = identList(written);
  if (!rowid.empty()) cols = cols.empty() ? rowid : rowid + ", " + cols;
  if (!cols.empty() &&
      !db.ExecSQL("INSERT INTO " + sqlIdent(fresh) + " (" + cols + ") SELECT " + cols + " FROM " + sqlIdent(table)))
    return false;
  const std::string same = db.getstr("SELECT (SELECT count(*) FROM " + sqlIdent(fresh) + ") = (SELECT count(*) FROM " +
                                     sqlIdent(table) + ")");
  if (same != "1") {
    if (!same.empty()) db.RaiseError("The rebuilt table does not hold every row; nothing was changed", table);
    return false;
  }

  if (!db.ExecSQL("DROP TABLE " + sqlIdent(table))) return false;
  if (!db.renameReplacing(sqlIdent(fresh), table)) return false;
  for (const auto& sql : others)
    if (!db.ExecSQL(sql)) return false;
  if (counted && !keepCounter(db, "main", table, counter)) return false;
  return change.commit();
}

// The wanted columns in the wanted order: those left out are dropped by the engine first (or
// the whole change refused), then the rest put in order by a rebuild when it is not already.
bool reorder(TliteDB& db, const std::string& table, const TStringList& wanted) {
  sqltext::TcreateText parts;
  std::vector<Tdef> defs;
  if (!readDefinitions(db, table, parts, defs)) return false;
  std::vector<std::string> kept;
  for (const auto& d : wantedDefinitions(defs, wanted)) kept.push_back(d.name);
  if (kept.empty()) {
    db.log("none of the wanted columns is in table " + table);
    return false;
  }
  // The engine's integrity check reads a table without row ids in column order, so a computed
  // column there comes after every column it reads.
  if (sqltext::usesAny(parts.tail, {"WITHOUT"})) {
    const std::vector<std::string> all = columnsOf(defs);
    const std::vector<Tdef> order = wantedDefinitions(defs, wanted);
    for (size_t i = 0; i < order.size(); ++i) {
      if (!sqltext::computedDefinition(order[i].text)) continue;
      for (const auto& read : sqltext::expressionColumns(order[i].text, all)) {
        const auto at = std::find_if(order.begin(), order.end(), [&](const Tdef& d) { return sameSqlName(d.name, read); });
        if (at == order.end() || static_cast<size_t>(at - order.begin()) < i) continue;
        db.tell("The columns of table " + table + " cannot be put in this order: it has no row ids, and there the "
                "computed column " + order[i].name + " must come after " + at->name + ", which it reads. Nothing was changed.");
        return false;
      }
    }
  }
  if (sqltext::usesAny(parts.tail, {"WITHOUT"})) {
    std::vector<std::string> texts;
    for (const auto& d : wantedDefinitions(defs, wanted)) texts.push_back(d.text);
    for (const auto& d : defs)
      if (d.name.empty()) texts.push_back(d.text);
    const std::string refused =
        layoutRefusal(parts.head + " (" + joined(texts, ", ") + ") " + parts.tail, db.TableCreationStr(table));
    if (!refused.empty()) {
      db.tell("The columns of table " + table + " cannot be put in this order: " + refused + " Nothing was changed.");
      return false;
    }
  }
  std::vector<std::string> deleted;
  for (const auto& c : columnsOf(defs))
    if (!contains(kept, c)) deleted.push_back(c);
  TliteChange change(db);
  if (!change.begun()) return false;
  if (!deleted.empty()) {
    std::string why;
    if (!dropByEngine(db, table, deleted, why)) {
      change.rollback();
      db.tell(why);
      return false;
    }
    if (!readDefinitions(db, table, parts, defs)) return false;
  }
  if (columnsOf(defs) == kept) return change.commit();
  std::vector<std::string> texts;
  for (const auto& d : wantedDefinitions(defs, wanted)) texts.push_back(d.text);
  for (const auto& d : defs)
    if (d.name.empty()) texts.push_back(d.text);
  return rebuild(db, table, parts, texts, kept) && change.commit();
}

// "alias.'table'" of an attached database as alias.table identifiers, any other name as one.
bool isAttachedName(const std::string& name) { return name.find(".'") != std::string::npos; }

// The schema ("main" or the alias) and the table of such a name.
void splitAttached(const std::string& name, std::string& schema, std::string& table) {
  const size_t dot = name.find(".'");
  if (dot == std::string::npos) {
    schema = "main";
    table = name;
    return;
  }
  schema = name.substr(0, dot);
  table = name.substr(dot + 1);
  if (table.size() >= 2 && table.front() == '\'' && table.back() == '\'') table = table.substr(1, table.size() - 2);
  table = TsqlBase::dequote(table);
}

// Named with its schema always: while another file is attached, a name this database lacks would
// otherwise reach that file's table of the name.
std::string tableRef(const std::string& name) {
  if (!isAttachedName(name)) return sqlIdent("main") + "." + sqlIdent(name);
  std::string schema, table;
  splitAttached(name, schema, table);
  return sqlIdent(schema) + "." + sqlIdent(table);
}

// A copy that replaces the table `newtable` where there is one: made in a change of its own, kept
// only where every other view, trigger and foreign key of that schema still holds, else refused
// in words.
bool soundCopy(TliteDB& db, const std::string& source, const std::string& newtable, const std::function<bool()>& make) {
  std::string schema, target, fromSchema, from;
  splitAttached(newtable, schema, target);
  splitAttached(source, fromSchema, from);
  const std::string what = "Table " + from + " cannot be copied to " + target;
  storage_quiet::TsoundChange change(db, schema, target);
  if (change.begun() && make() && change.commit()) return true;
  change.rollback();
  if (!change.why().empty()) db.tell(what + ": " + change.why() + ". Nothing was changed.");
  return false;
}

// Why a copy of the source table (its schema and name as resolved) to `newtable` is refused: the
// source missing, or the copy the very table it copies, as the engine takes names (schemas and
// tables alike letter case aside: "PEOPLE" is "people", "main.'people'" too). Told; false where
// the copy may go on.
bool copyRefused(TliteDB& db, const std::string& source, const std::string& alias, const std::string& bare,
                 const std::string& newtable) {
  const std::string fromSchema = alias.empty() ? "main" : alias;
  if (!db.tableExists(alias.empty() ? "sqlite_master" : alias + ".sqlite_master", bare)) {
    db.tell("Table " + source + " cannot be copied: the database has no table " + source + ". Nothing was changed.");
    return true;
  }
  std::string schema, target;
  splitAttached(newtable, schema, target);
  if (!sameSqlName(schema, fromSchema) || !sameSqlName(target, bare)) return false;
  db.tell("Table " + source + " cannot be copied onto itself (" + newtable + " is that table). Nothing was changed.");
  return true;
}
}  // namespace

bool TliteDB::renameReplacing(const std::string& from, const std::string& to) {
  LegacyRename legacy(*this);
  return legacy.set() && ExecSQL("ALTER TABLE " + from + " RENAME TO " + sqlIdent(to));
}

// ---------------------------------------------------------------------------------------------
// Creation texts and reordering

std::string TliteDB::TableCreationStr(const std::string& tablename, const TStringList& columnswanted) {
  std::vector<std::pair<std::string, std::string>> unmade;
  return restrictedCreation(tablename, columnswanted, unmade);
}

std::string TliteDB::restrictedCreation(const std::string& tablename, const TStringList& columnswanted,
                                        std::vector<std::pair<std::string, std::string>>& unmade) {
  unmade.clear();
  sqltext::TcreateText parts;
  std::vector<Tdef> defs;
  if (!readDefinitions(*this, tablename, parts, defs)) return "";
  const std::vector<std::string> all = columnsOf(defs);
  std::vector<Tdef> chosen = wantedDefinitions(defs, columnswanted);
  std::vector<std::string> kept;
  const auto allKept = [&](const std::vector<std::string>& cols) {
    return std::all_of(cols.begin(), cols.end(), [&](const std::string& c) { return contains(kept, c); });
  };
  // A computed column whose computation reads a column left out goes too, and so on in turn.
  for (bool dropped = true; dropped;) {
    dropped = false;
    kept.clear();
    for (const auto& d : chosen) kept.push_back(d.name);
    for (auto it = chosen.begin(); it != chosen.end(); ++it) {
      if (!sqltext::computedDefinition(it->text)) continue;
      const std::vector<std::string> read = sqltext::expressionColumns(it->text, all);
      const auto missing = std::find_if(read.begin(), read.end(), [&](const std::string& c) { return !contains(kept, c); });
      if (missing == read.end()) continue;
      log("left out with the columns not wanted of " + tablename + ": " + it->text);
      unmade.emplace_back(it->name, *missing);
      chosen.erase(it);
      dropped = true;
      break;
    }
  }
  if (chosen.empty()) return "";
  // A column's own CHECK that names a column left out goes, the column stays.
  std::vector<std::string> leftOut, texts;
  for (const auto& c : all)
    if (!contains(kept, c)) leftOut.push_back(c);
  for (const auto& d : chosen) {
    std::vector<std::string> removed;
    texts.push_back(leftOut.empty() ? d.text : sqltext::withoutChecksNaming(d.text, leftOut, removed));
    for (const auto& r : removed) log("left out with the columns not wanted of " + tablename + ": " + d.name + " " + r);
  }
  for (const auto& d : defs) {
    if (!d.name.empty()) continue;
    if (allKept(sqltext::constraintColumns(d.text, all))) texts.push_back(d.text);
    else log("left out with the columns not wanted of " + tablename + ": " + d.text);
  }
  // A table without row ids is one only with its whole primary key.
  std::string alias, bare;
  resolveTable(tablename, alias, bare);
  std::vector<std::string> keys;
  sqlite3_stmt* s = start("SELECT name FROM pragma_table_info(?, ?) WHERE pk > 0",
                          {TsqlParam::ofText(bare), TsqlParam::ofText(alias.empty() ? "main" : alias)});
  while (s && getnext(s)) keys.push_back(getstr(s, 0));
  const bool listed = s && lastGetNext == SQLITE_DONE;
  finish(s);
  if (!listed) return "";
  std::vector<std::string> options;
  for (const auto& o : sqltext::tableOptions(parts.tail)) {
    if (sqltext::usesAny(o, {"ROWID"}) && (keys.empty() || !allKept(keys))) {
      log("left out with the columns not wanted of " + tablename + ": " + o);
      continue;
    }
    options.push_back(o);
  }
  return "CREATE TABLE " + sqlIdent(tablename) + " (" + joined(texts, ",\r") + ")" +
         (options.empty() ? "" : " " + joined(options, ", "));
}

bool TliteDB::ReorderColumns(const std::string& table, const TStringList& columnswanted) {
  TprocScope proc(*this, "ReorderColumns");
  const std::string named = localTableNamed(table, "The columns of table " + table + " cannot be put in order");
  return !named.empty() && reorder(*this, named, columnswanted);
}

bool TliteDB::swapColumns(const std::string& table, const std::string& colnameA, const std::string& colnameB) {
  TprocScope proc(*this, "swapColumns");
  const std::string refused = "Columns " + colnameA + " and " + colnameB + " of table " + table + " cannot be exchanged";
  const std::string named = localTableNamed(table, refused);
  if (named.empty()) return false;
  TStringList names = columnNames(named);
  const int a = sqlNameIndex(names.lines(), colnameA), b = sqlNameIndex(names.lines(), colnameB);
  if (a < 0 || b < 0) {
    tell(refused + ": the table has no column " + (a < 0 ? colnameA : colnameB) + ". Nothing was changed.");
    return false;
  }
  std::swap(names[a], names[b]);
  return ReorderColumns(named, names);
}

// ---------------------------------------------------------------------------------------------
// Renaming, deleting and inserting columns

bool TliteDB::renameColumn(const std::string& given, const std::string& oldname, const std::string& newname) {
  TprocScope proc(*this, "renameColumn");
  const std::string table = localTableNamed(given, "Column " + oldname + " cannot be renamed in table " + given);
  // A name taken already is left to the engine, which alone knows its rules (letter case, row
  // id names) and gives the reason.
  if (newname.empty() || table.empty() || !columnExists(table, oldname)) {
    log("renameColumn: cannot rename " + oldname + " to " + newname + " in " + given);
    return false;
  }
  TliteChange change(*this);
  if (!change.begun()) return false;
  const int rc = q->SQLite3_Exec(fDB, "ALTER TABLE " + sqlIdent(table) + " RENAME COLUMN " + sqlIdent(oldname) +
                                          " TO " + sqlIdent(newname));
  if (rc != SQLITE_OK) {
    // The engine refuses what the new name would break (a view of a view naming the column).
    const std::string engine = q->SQLite3_ErrMsg(fDB);
    change.rollback();
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
      tell(heldText(fname, "Column " + oldname + " cannot be renamed in table " + table + " now"));
      return false;
    }
    log("RENAME COLUMN " + oldname + " of " + table + " refused: " + engine);
    sqltext::TcreateText parts;
    std::vector<Tdef> defs;
    readDefinitions(*this, table, parts, defs);
    tell("Column " + oldname + " cannot be renamed to " + newname + " in table " + table + ": " +
         columnRefusal(engine, table, defs, oldname) + ". Nothing was changed.");
    return false;
  }
  return change.commit();
}

namespace {
// One of the type names a table of strict types takes, for a declared type of ours.
std::string strictType(const std::string& declared) {
  const std::string u = platform::upperCase(declared);
  const auto has = [&](const char* part) { return u.find(part) != std::string::npos; };
  if (u.rfind("INTEGER", 0) == 0) return declared;  // with its key, when it makes one
  if (has("BLOB")) return "BLOB";
  if (has("INT")) return "INTEGER";
  if (has("REAL") || has("FLOA") || has("DOUB")) return "REAL";
  if (has("TEXT") || has("CHAR") || has("CLOB") || has("DATE") || has("TIME")) return "TEXT";  // dates are written as text
  return "ANY";
}

// Why the rows could not take a new column, from the error the rebuild raised.
std::string additionRefusal(const std::string& error) {
  const auto has = [&](const char* part) { return error.find(part) != std::string::npos; };
  if (has("UNIQUE constraint failed")) return "its values must be unique, and the rows would all take the same value";
  if (has("NOT NULL constraint failed")) return "it needs a value, and the rows would have none";
  if (has("CHECK constraint failed")) return "the rows would break a CHECK constraint of the table";
  if (has("FOREIGN KEY constraint failed")) return "the rows would break a foreign key of the table";
  if (has("duplicate column name")) return "the table has a column of that name already";
  if (has("unknown datatype")) return "the table takes no such type";
  if (has("while foreign keys are enforced")) return "the table would be made anew, which cannot be done while foreign keys are enforced";
  return "the table cannot take it";
}

// All by the engine's own DROP COLUMN, or none.
bool deleteColumns(TliteDB& db, const std::string& table, const std::vector<std::string>& names) {
  TliteChange change(db);
  if (!change.begun()) return false;
  std::string why;
  if (!dropByEngine(db, table, names, why)) {
    change.rollback();
    db.tell(why);
    return false;
  }
  return change.commit();
}
}  // namespace

bool TliteDB::DeleteColumn(const std::string& given, const std::string& name) {
  TprocScope proc(*this, "DeleteColumn");
  const std::string table = localTableNamed(given, "Column " + name + " cannot be deleted from table " + given);
  if (table.empty()) return false;
  const TStringList& names = columnNames(table);
  const int i = sqlNameIndex(names.lines(), name);
  if (i < 0) return false;
  return deleteColumns(*this, table, {names[i]});
}

bool TliteDB::DeleteColumns(const std::string& given, const std::string& barList) {
  TprocScope proc(*this, "DeleteColumns");
  const std::string table = localTableNamed(given, "Columns " + barList + " cannot be deleted from table " + given);
  if (table.empty()) return false;
  const TStringList names = columnNames(table);
  // A name is read as the list spells it where a column has that name: spaces and quotes are
  // part of a name ("a b " is not "a b", x"y is x"y); otherwise trimmed and unquoted.
  std::vector<std::string> parsed, raw;
  std::string rest = barList;
  while (!rest.empty()) parsed.push_back(TosText::GetnextEx(rest, '|'));
  for (size_t from = 0;;) {
    const size_t bar = barList.find('|', from);
    raw.push_back(barList.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  std::vector<std::string> found;
  for (size_t k = 0; k < parsed.size(); ++k) {
    int i = raw.size() == parsed.size() ? sqlNameIndex(names.lines(), raw[k]) : -1;
    if (i < 0) i = sqlNameIndex(names.lines(), parsed[k]);
    if (i >= 0 && !contains(found, names[i])) found.push_back(names[i]);
  }
  if (found.empty()) return false;
  if (static_cast<int>(found.size()) == names.count()) {
    log("DeleteColumns: a table keeps at least one column: " + table);
    return false;
  }
  return deleteColumns(*this, table, found);
}

// A table name: the new column at position `index` of the columns, or after the last for an
// index outside them, by the engine's ADD COLUMN where it can, else by a rebuild.
bool TliteDB::insertField(const std::string& given, const std::string& fieldname, int ftType, int index,
                          const std::string& deflt, int option) {
  int code = ftType;
  const std::string definition = columnDefinition(fieldname, code, deflt, option);
  if (given.empty()) {
    newfields.add(definition, reinterpret_cast<void*>(static_cast<intptr_t>(code)));
    return true;
  }
  TprocScope proc(*this, "insertField");
  const std::string tablename = localTableNamed(given, "Column " + fieldname + " cannot be added to table " + given);
  sqltext::TcreateText parts;
  std::vector<Tdef> defs;
  if (fieldname.empty() || tablename.empty() || !readDefinitions(*this, tablename, parts, defs)) {
    log("insertField: cannot add " + fieldname + " to " + tablename);
    return false;
  }
  const std::string refused = "Column " + fieldname + " cannot be added to table " + tablename + ": ";
  if (columnExists(tablename, fieldname)) {
    tell(refused + "the table has a column of that name already. Nothing was changed.");
    return false;
  }
  const bool makesKey = ftType == ftAutoInc || ftType == ftPrimaryKey || option == 1 || option == 4;
  const std::string keys =
      makesKey ? getstr("SELECT count(*) FROM pragma_table_info(?) WHERE pk > 0", {TsqlParam::ofText(tablename)}) : "0";
  if (keys.empty()) return false;
  if (keys != "0") {
    tell("Table " + tablename + " already has a primary key; column " + fieldname +
         " cannot be a second one. Nothing was changed.");
    return false;
  }
  const std::string strict = getstr("SELECT strict FROM pragma_table_list WHERE schema = 'main' AND name = ? COLLATE NOCASE",
                                    {TsqlParam::ofText(tablename)});
  if (strict.empty()) return false;
  std::string def = definition;
  if (strict == "1") {
    // A table of strict types takes only its own few type names.
    const std::string declared = TsqlBase::TypeName(ftType);
    def = sqlIdent(fieldname) + " " + strictType(declared) + definition.substr(sqlIdent(fieldname).size() + 1 + declared.size());
  }
  const std::vector<std::string> columns = columnsOf(defs);
  const bool append = index < 0 || index >= static_cast<int>(columns.size());
  TliteChange change(*this);
  if (!change.begun()) return false;
  if (append) {
    bool added = false;
    {
      TliteChange step(*this);
      Quiet quiet(*this);
      added = step.begun() && ExecSQL("ALTER TABLE " + sqlIdent(tablename) + " ADD COLUMN " + def) && step.commit();
    }
    if (added) return change.commit();
  }
  // The definitions with the new one before the column at `index`, or after the last column.
  std::vector<std::string> texts;
  int column = 0;
  bool placed = false;
  for (const auto& d : defs) {
    const bool before = !placed && (d.name.empty() || (!append && column == index));
    if (before) {
      texts.push_back(def);
      placed = true;
    }
    if (!d.name.empty()) ++column;
    texts.push_back(d.text);
  }
  if (!placed) texts.push_back(def);
  const std::string laidOut = layoutRefusal(parts.head + " (" + joined(texts, ", ") + ") " + parts.tail, TableCreationStr(tablename));
  if (!laidOut.empty()) {
    change.rollback();
    tell(refused + laidOut + " Nothing was changed.");
    return false;
  }
  bool rebuilt = false;
  {
    Quiet quiet(*this);
    lastCode = 0;
    lastError.clear();
    rebuilt = rebuild(*this, tablename, parts, texts, columns);
  }
  if (rebuilt) return change.commit();
  change.rollback();
  if (lockRefused()) tell(heldText(fname, "Column " + fieldname + " could not be added to table " + tablename));
  else tell(refused + additionRefusal(lastError) + ". Nothing was changed.");
  return false;
}

// ---------------------------------------------------------------------------------------------
// Table copies

bool TliteDB::copyTableStructure(const std::string& source, const std::string& newtable) {
  TprocScope proc(*this, "copyTableStructure");
  std::string alias, bare;
  resolveTable(source, alias, bare);
  if (copyRefused(*this, source, alias, bare, newtable)) return false;
  return soundCopy(*this, source, newtable, [&] { return makeStructure(source, newtable, nullptr, ""); });
}

bool TliteDB::copyTableStructure(const std::string& source, const std::string& newtable, const TStringList& wanted) {
  TprocScope proc(*this, "copyTableStructure");
  std::string alias, bare;
  resolveTable(source, alias, bare);
  if (copyRefused(*this, source, alias, bare, newtable)) return false;
  return soundCopy(*this, source, newtable, [&] { return makeStructure(source, newtable, &wanted, ""); });
}

bool TliteDB::makeStructure(const std::string& source, const std::string& newtable, const TStringList* wanted,
                            const std::string& creation) {
  std::string text = creation;
  if (text.empty() && wanted) {
    std::string why;
    text = wantedCreation(source, *wanted, why);
    if (!why.empty()) tell(why);
  } else if (text.empty()) {
    text = TableCreationStr(source);
  }
  sqltext::TcreateText parts;
  return !text.empty() && sqltext::splitCreate(text, parts) && makeTableLike(newtable, parts.definitions, parts.tail);
}

std::string TliteDB::wantedCreation(const std::string& source, const TStringList& wanted, std::string& why) {
  why.clear();
  std::vector<std::pair<std::string, std::string>> unmade;
  const std::string text = restrictedCreation(source, wanted, unmade);
  std::string alias, bare;
  resolveTable(source, alias, bare);
  const std::string refused = "Table " + bare + " cannot be copied with the wanted columns: ";
  // A wanted column the copy could not compute would be lost, the copy answering as made.
  if (!unmade.empty()) {
    why = refused + "the computed column " + unmade.front().first + " is made from " + unmade.front().second +
          ", which is not among them. Nothing was changed.";
    return "";
  }
  if (text.empty()) return "";
  const std::string reported = layoutRefusal(text, TableCreationStr(source));
  if (!reported.empty()) {
    why = refused + reported + " Nothing was changed.";
    return "";
  }
  return text;
}

// Replaces a table of this database of that name; never the source itself.
bool TliteDB::makeTableLike(const std::string& newtable, const std::vector<std::string>& defs, const std::string& tail) {
  const bool attached = isAttachedName(newtable);
  TliteChange change(*this);
  if (!change.begun()) return false;
  if (!attached && tableExists(newtable) && !ExecSQL("DROP TABLE " + tableRef(newtable))) return false;
  if (!ExecSQL("CREATE TABLE " + tableRef(newtable) + " (" + joined(defs, ", ") + ")" + (tail.empty() ? "" : " " + tail)))
    return false;
  if (!change.commit()) return false;
  if (!attached && sqlNameIndex(ftables.lines(), newtable) < 0) ftables.add(newtable);
  return true;
}

bool TliteDB::copyTable(const std::string& source, const std::string& newtable, const TwhereClause& where) {
  return docopyTable(source, newtable, where, nullptr, true);
}

bool TliteDB::copyTable(const std::string& source, const std::string& newtable, const TwhereClause& where,
                        const TStringList& wanted) {
  return docopyTable(source, newtable, where, &wanted, true);
}

bool TliteDB::docopyTable(const std::string& source, const std::string& newtable, const TwhereClause& where,
                          const TStringList* wanted, bool addnewtable) {
  TprocScope proc(*this, "docopyTable");
  if (!soundCopy(*this, source, newtable, [&] { return copyTableAs(source, newtable, where, wanted, ""); })) return false;
  if (addnewtable && sqlNameIndex(ftables.lines(), newtable) < 0) ftables.add(newtable);
  return true;
}

bool TliteDB::copyTableAs(const std::string& source, const std::string& newtable, const TwhereClause& where,
                          const TStringList* wanted, const std::string& creation) {
  std::string alias, bare;
  resolveTable(source, alias, bare);
  if (copyRefused(*this, source, alias, bare, newtable)) return false;
  // Generated columns are computed by the copy from the others: they are left out of the rows
  // written (the engine takes them only when it copies a whole table as it stands).
  std::vector<std::string> generated;
  if (!generatedColumns(bare, generated, alias.empty() ? "main" : alias)) return false;
  const bool named = wanted || !generated.empty();
  std::string cols = "*";
  if (named) {
    sqltext::TcreateText parts;
    std::vector<Tdef> defs;
    if (!readDefinitions(*this, source, parts, defs)) return false;
    std::vector<std::string> names;
    for (const auto& d : wanted ? wantedDefinitions(defs, *wanted) : defs)
      if (!d.name.empty() && std::find(generated.begin(), generated.end(), d.name) == generated.end())
        names.push_back(d.name);
    cols = identList(names);
  }
  // The copy goes on counting where the source counts, so it hands out none of its ids again.
  const std::string sourceSchema = alias.empty() ? "main" : alias;
  int64_t counter = 0;
  bool readable = true;
  const bool counted = counterOf(*this, sourceSchema, storedName(*this, bare, sourceSchema), counter, readable);
  if (!readable) return false;
  std::string targetSchema, target;
  splitAttached(newtable, targetSchema, target);
  TliteChange change(*this);
  const bool ok = change.begun() && makeStructure(source, newtable, wanted, creation) &&
                  execWhere("INSERT INTO " + tableRef(newtable) + (named ? " (" + cols + ")" : "") + " SELECT " + cols +
                                " FROM " + sqlIdent(sourceSchema) + "." + sqlIdent(bare),
                            {}, where, true) &&
                  (!counted || keepCounter(*this, targetSchema, target, counter)) && change.commit();
  if (!ok) gettables();  // a table listed by the structure step may have been undone
  return ok;
}
