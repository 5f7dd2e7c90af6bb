// TliteDB: tables and rows moved between this database and another file. The other file is
// attached as "newdb" with its name bound; every copy, drop and rename of one operation runs in
// one transaction, so a failed step leaves both files as they were.
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "storage/r_sqlite.h"
#include "storage/r_sqlite_quiet.h"
#include "storage/r_sqlite_sqltext.h"

namespace {
const char* const kAlias = "newdb";
const char* const kScratch = "kestrova_scratch";

// A table of the attached file in the form the table copies take, and as SQL.
std::string attachedName(const std::string& table) { return std::string(kAlias) + ".'" + table + "'"; }
std::string attachedRef(const std::string& table) { return sqlIdent(kAlias) + "." + sqlIdent(table); }
const std::string kAttachedMaster = std::string(kAlias) + ".sqlite_master";

bool internalTable(const std::string& name) { return name.size() >= 7 && sameSqlName(name.substr(0, 7), "sqlite_"); }

// The other file attached for the guard's life under `alias`. A file that must exist and does not
// hold a database is refused before ATTACH could make an empty one; a file whose schema cannot be
// read (not a database, locked) counts as not attached.
class Tattached {
 public:
  enum class Missing { Refuse, Create };
  Tattached(TliteDB& db, const std::string& file, Missing missing, const std::string& alias = kAlias)
      : db_(db), alias_(alias) {
    if (db.inTransaction()) {
      db.RaiseError("Cannot attach " + file + " inside a transaction", "");
      return;
    }
    // Attached to itself, the file would be locked against its own connection.
    if (alias == kAlias && db.ownFile(file)) {
      db.tell(file + " is this database's own file: no table is moved to or from it. Nothing was changed.");
      return;
    }
    if (missing == Missing::Refuse && !db.holdsDatabase(file)) {
      db.RaiseError("Not an SQLite database: " + file, "");
      return;
    }
    attached_ = db.ExecParams("ATTACH DATABASE ? AS " + sqlIdent(alias), {TsqlParam::ofText(file)}, false);
    ok_ = attached_ && !db.getstr("SELECT count(*) FROM " + sqlIdent(alias) + ".sqlite_master").empty();
    if (attached_ && !ok_) db.RaiseError("Cannot read the database " + file, "");
  }
  ~Tattached() {
    if (attached_) db_.ExecParams("DETACH " + sqlIdent(alias_), {}, false);
  }
  Tattached(const Tattached&) = delete;
  Tattached& operator=(const Tattached&) = delete;
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  TliteDB& db_;
  std::string alias_;
  bool attached_ = false;
  bool ok_ = false;
};

// Whether the engine finds a table (or, with `views`, a view) of that name in the schema of
// `master`. Its names match letter case aside in ASCII only: "Ÿü" is not "ÿÜ" to it, as it is to
// people.
bool engineHasTable(TliteDB& db, const std::string& master, const std::string& name, bool views = false) {
  const std::string n = db.getstr("SELECT count(*) FROM " + master + " WHERE type IN ('table'" + (views ? ", 'view'" : "") +
                                      ") AND name = ? COLLATE NOCASE",
                                  {TsqlParam::ofText(name)});
  return !n.empty() && n != "0";
}

// "x-" + base, numbered until nothing of the schema (a table, index, view or trigger) has the name,
// as the engine tells names apart; empty when the schema cannot be read.
std::string freshName(TliteDB& db, const std::string& schema, const std::string& base) {
  std::vector<std::string> taken;
  sqlite3_stmt* s = db.start("SELECT name FROM " + sqlIdent(schema) + ".sqlite_master");
  while (s && db.getnext(s)) taken.push_back(db.getstr(s, 0));
  const bool listed = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  if (!listed) return "";
  std::string name = "x-" + base;
  for (int n = 1; sqlNameIndex(taken, name) >= 0; ++n) name = "x-" + base + " (" + std::to_string(n) + ")";
  return name;
}

// The rows of a query of `width` columns as texts; false when it cannot be read whole.
bool readRows(TliteDB& db, const std::string& sql, const TsqlParams& params, int width,
              std::vector<std::vector<std::string>>& out) {
  out.clear();
  sqlite3_stmt* s = db.start(sql, params);
  while (s && db.getnext(s)) {
    out.emplace_back();
    for (int i = 0; i < width; ++i) out.back().push_back(db.getstr(s, i));
  }
  const bool whole = s && db.lastGetNext == SQLITE_DONE;
  db.finish(s);
  return whole;
}

// The text after `head` in an engine's message, with any schema's name taken off the name it
// begins with ("no such table: kestrova_scratch.log" gives "log").
std::string namedIn(const std::string& message, const std::string& head) {
  const size_t at = message.find(head);
  if (at == std::string::npos) return "";
  std::string name = message.substr(at + head.size());
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name = name.substr(dot + 1);
  return name;
}

// Why a trigger or index cannot come along, in words, from the engine's reason.
std::string companionReason(const std::string& engine) {
  if (const std::string t = namedIn(engine, "no such table: "); !t.empty())
    return "it names table " + t + ", which does not come along";
  if (const std::string c = namedIn(engine, "no such column: "); !c.empty())
    return "it uses column " + c + ", which the copy does not have";
  return "it would not work there (" + engine + ")";
}

// A name for an index or trigger that nothing in the schema has yet: its own, else with _2, _3…
std::string freeObjectName(TliteDB& db, const std::string& schema, const std::string& name) {
  for (int n = 1;; ++n) {
    const std::string candidate = n == 1 ? name : name + "_" + std::to_string(n);
    const std::string used = db.getstr("SELECT count(*) FROM " + sqlIdent(schema) + ".sqlite_master WHERE name = ? COLLATE NOCASE",
                                       {TsqlParam::ofText(candidate)});
    if (used != "1") return used == "0" ? candidate : "";
  }
}

// What a moved table becomes in its new home: its creation text, its references to the tables
// that come along renamed as theirs are, and its indices and triggers, the triggers' texts
// naming the tables by their new names.
struct Tcarried {
  std::string creation;
  std::vector<std::pair<std::string, std::string>> indices, triggers;  // name, text
};
struct Tplan {
  std::vector<Tcarried> tables;   // one for each move
  std::vector<std::string> left;  // what does not come along, and why, in words
};

// One table of the other file and the local name it takes.
struct Tmove {
  std::string other, local;
};

// The moves as their new home will have them, made in the scratch database under the tables' old
// names and renamed there by the engine, which rewrites every name of them in the triggers and
// the tables' references as its RENAME does; a trigger that would not work (it names a table
// that does not come along, a column left out) is taken out and said. `source(m)` names the
// table a move copies as the table copies take it. False, with the refusal in `why` when it is
// the user's, where the moves cannot be planned.
bool planMoves(TliteDB& db, const std::string& fromSchema, const std::vector<Tmove>& moves,
               const std::function<std::string(const Tmove&)>& source, const TStringList* wanted, Tplan& plan,
               std::string& why) {
  plan = {};
  why.clear();
  // A database of the connection's own in memory: there the moved tables' triggers are made on
  // them under their old names, and the engine's own RENAME gives them their new ones.
  Tattached scratch(db, ":memory:", Tattached::Missing::Create, kScratch);
  if (!scratch.ok()) return false;
  const std::string at = sqlIdent(kScratch) + ".";
  const auto exec = [&](const std::string& sql, std::string* engine) {
    const bool ok = q->SQLite3_Exec(db.db(), sql) == SQLITE_OK;
    if (!ok && engine) *engine = q->SQLite3_ErrMsg(db.db());
    return ok;
  };
  for (const Tmove& m : moves) {
    const std::string text = wanted ? db.wantedCreation(source(m), *wanted, why) : db.TableCreationStr(source(m));
    sqltext::TcreateText parts;
    if (text.empty() || !sqltext::splitCreate(text, parts)) return false;
    std::string engine;
    if (!exec("CREATE TABLE " + at + sqlIdent(m.other) + " (" + [&] {
          std::string defs;
          for (const auto& d : parts.definitions) defs += (defs.empty() ? "" : ", ") + d;
          return defs;
        }() + ")" + (parts.tail.empty() ? "" : " " + parts.tail),
              &engine)) {
      db.RaiseError("Cannot plan the move of " + m.other + ": " + engine, "");
      return false;
    }
    std::vector<std::vector<std::string>> rows;
    if (!readRows(db, "SELECT type, name, sql FROM " + sqlIdent(fromSchema) +
                          ".sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = ? COLLATE NOCASE "
                          "AND sql IS NOT NULL ORDER BY type, rowid",
                  {TsqlParam::ofText(m.other)}, 3, rows))
      return false;
    Tcarried carried;
    for (const auto& r : rows) {
      if (r[0] == "index") {
        carried.indices.emplace_back(r[1], r[2]);
      } else if (!exec(sqltext::retarget(r[2], kScratch, m.other), &engine)) {
        plan.left.push_back("the trigger " + r[1] + " (" + companionReason(engine) + ")");
      }
    }
    plan.tables.push_back(std::move(carried));
  }
  // Away to names of their own first, so that no table takes a name another still has; each
  // rename checks every trigger, and one that fails is taken out, said, and the rename tried again.
  const auto rename = [&](const std::string& from, const std::string& to) {
    for (;;) {
      std::string engine;
      if (exec("ALTER TABLE " + at + sqlIdent(from) + " RENAME TO " + sqlIdent(to), &engine)) return true;
      const std::string head = "error in trigger ";
      const size_t h = engine.find(head), colon = engine.find(": ", h == std::string::npos ? 0 : h);
      if (h == std::string::npos || colon == std::string::npos) {
        db.RaiseError("Cannot plan the move of " + from + ": " + engine, "");
        return false;
      }
      const std::string trigger = engine.substr(h + head.size(), colon - h - head.size());
      if (!exec("DROP TRIGGER " + at + sqlIdent(trigger), nullptr)) {
        // Not a moved table's: a trigger of the connection's own (TEMP) that fails already.
        why = "The tables cannot be moved: the trigger " + trigger + " of this connection does not work (" +
              engine.substr(colon + 2) + "), and every rename checks it. Nothing was changed.";
        return false;
      }
      plan.left.push_back("the trigger " + trigger + " (" + companionReason(engine.substr(colon + 2)) + ")");
    }
  };
  // The names passed through are taken by no table of the moves, before or after.
  std::vector<std::string> through;
  for (int n = 0; through.size() < moves.size(); ++n) {
    const std::string name = "kestrova_move_" + std::to_string(n);
    const auto takes = [&](const Tmove& m) { return sameSqlName(m.other, name) || sameSqlName(m.local, name); };
    if (std::none_of(moves.begin(), moves.end(), takes)) through.push_back(name);
  }
  for (size_t i = 0; i < moves.size(); ++i)
    if (!rename(moves[i].other, through[i])) return false;
  for (size_t i = 0; i < moves.size(); ++i)
    if (!rename(through[i], moves[i].local)) return false;
  for (size_t i = 0; i < moves.size(); ++i) {
    std::vector<std::vector<std::string>> rows;
    if (!readRows(db, "SELECT type, name, sql FROM " + at + "sqlite_master WHERE tbl_name = ? AND sql IS NOT NULL ORDER BY rowid",
                  {TsqlParam::ofText(moves[i].local)}, 3, rows))
      return false;
    for (const auto& r : rows) {
      if (r[0] == "table") plan.tables[i].creation = r[2];
      else if (r[0] == "trigger") plan.tables[i].triggers.emplace_back(r[1], r[2]);
    }
    if (plan.tables[i].creation.empty()) return false;
  }
  return true;
}

// The indices and triggers of a moved table made for it in its new home (`schema`, "main" or the
// alias), inside the caller's change, each under its own name or, where the schema has that
// already, a free one; one that cannot be made is left out and said in `left`.
void makeCompanions(TliteDB& db, const Tcarried& carried, const std::string& schema, const std::string& table,
                    std::vector<std::string>& left) {
  for (const auto* list : {&carried.indices, &carried.triggers}) {
    for (const auto& [name, text] : *list) {
      const bool was = db.suppressErrorMessages;
      db.suppressErrorMessages = true;
      const std::string free = freeObjectName(db, schema, name);
      TliteChange step(db);
      const bool made = !free.empty() && step.begun() &&
                        db.ExecSQL(sqltext::retarget(text, schema == "main" ? "" : schema, table, free)) && step.commit();
      const std::string engine = made ? "" : q->SQLite3_ErrMsg(db.db());
      db.suppressErrorMessages = was;
      const char* kind = list == &carried.indices ? "the index " : "the trigger ";
      if (!made) left.push_back(kind + name + " (" + companionReason(engine) + ")");
      else if (free != name) db.log(std::string(kind) + name + " of table " + table + " made as " + free + ": the name is taken");
    }
  }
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

// The words of a move's messages: "Table t cannot be imported", "Table t was imported".
struct Twords {
  std::string refused, done;
};

// A note of what a move left behind, for its message once made: empty when it left nothing.
std::string leftBehind(const Twords& words, const std::vector<std::string>& left) {
  if (left.empty()) return "";
  std::string out = words.done + " without ";
  for (size_t i = 0; i < left.size(); ++i) out += (i == 0 ? "" : "; ") + left[i];
  return out + ".";
}

// Copies the moves from the attached file under fresh names, drops the local tables they
// replace and those of `alsoDrop`, renames the copies and makes their indices and triggers, all
// in one transaction, kept only where the file's views, triggers and foreign keys all still hold.
// What did not come along is said in `note`.
bool importMoves(TliteDB& db, const std::vector<Tmove>& moves, const std::vector<std::string>& alsoDrop,
                 const TwhereClause& where, const TStringList* wanted, const Twords& words, std::string& note) {
  note.clear();
  for (const Tmove& m : moves)
    if (!db.tableExists(kAttachedMaster, m.other)) {
      db.RaiseError("No table " + m.other + " in the other database", "");
      return false;
    }
  Tplan plan;
  std::string why;
  if (!planMoves(db, kAlias, moves, [](const Tmove& m) { return attachedName(m.other); }, wanted, plan, why)) {
    if (!why.empty()) db.tell(why);
    return false;
  }
  storage_quiet::TsoundChange change(db, "main", "");
  if (!change.begun()) {
    if (!change.why().empty()) db.tell(words.refused + ": " + change.why() + ". Nothing was changed.");
    return false;
  }
  std::vector<std::pair<std::string, std::string>> renames;
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::string copy = freshName(db, "main", moves[i].local);
    if (copy.empty() || !db.copyTableAs(attachedName(moves[i].other), copy, where, wanted, plan.tables[i].creation)) return false;
    renames.emplace_back(copy, moves[i].local);
  }
  std::vector<std::string> drops = alsoDrop;
  for (const Tmove& m : moves) drops.push_back(m.local);
  // Named with their schema: a name this file lacks would reach the other file's table, and a
  // table of the connection's own (TEMP) of the name is another.
  for (const std::string& t : drops)
    if (engineHasTable(db, "main.sqlite_master", t) && !db.ExecSQL("DROP TABLE main." + sqlIdent(t))) return false;
  for (const auto& [copy, final] : renames)
    if (!db.renameReplacing(sqlIdent("main") + "." + sqlIdent(copy), final)) return false;
  for (size_t i = 0; i < moves.size(); ++i) makeCompanions(db, plan.tables[i], "main", moves[i].local, plan.left);
  if (!change.commit()) {
    if (!change.why().empty()) db.tell(words.refused + ": " + change.why() + ". Nothing was changed.");
    return false;
  }
  note = leftBehind(words, plan.left);
  return true;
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
    if (into[i].second && !from[i].second && !sameSqlName(into[i].first, from[i].first)) return plain;
  std::string targets, sources;
  for (size_t i = 0; i < into.size(); ++i) {
    if (into[i].second) continue;
    targets += (targets.empty() ? "" : ", ") + sqlIdent(into[i].first);
    sources += (sources.empty() ? "" : ", ") + sqlIdent(from[i].first);
  }
  return "INSERT INTO " + target.ref + " (" + targets + ") SELECT " + sources + " FROM " + source.ref;
}
// Named with their schema: while the other file is attached, a name this file lacks would reach
// the other file's table of that name.
TtableAt localTableAt(const std::string& t) { return {"main", t, sqlIdent("main") + "." + sqlIdent(t)}; }
TtableAt attachedTableAt(const std::string& t) { return {kAlias, t, attachedRef(t)}; }

// Rows are appended to a table of this database, or to a view of it (through its INSTEAD OF
// triggers, as the engine gives them); refused, said, where it has neither of the name.
bool appendRefusedHere(TliteDB& db, const std::string& localTable) {
  if (engineHasTable(db, "main.sqlite_master", localTable, true)) return false;
  db.tell("Rows cannot be added to table " + localTable + ": the database has no table " + localTable + ". Nothing was changed.");
  return true;
}

// Refused, said, where the table the rows come from is missing (`file`: where it is, empty for
// this database), or the key column is missing from it or from the local table; a row id's name
// is left to the engine.
bool appendRefusedThere(TliteDB& db, const TtableAt& into, const TtableAt& from, const std::string& file, const std::string& key) {
  std::string why;
  const auto hasColumn = [&](const TtableAt& t) {
    if (sameSqlName(key, "rowid") || sameSqlName(key, "oid") || sameSqlName(key, "_rowid_")) return true;
    const std::string n = db.getstr("SELECT count(*) FROM pragma_table_xinfo(?, ?) WHERE name = ? COLLATE NOCASE",
                                    {TsqlParam::ofText(t.table), TsqlParam::ofText(t.schema), TsqlParam::ofText(key)});
    return n != "0";
  };
  if (!engineHasTable(db, from.schema + ".sqlite_master", from.table, true))
    why = (file.empty() ? "the database" : file) + " has no table " + from.table;
  else if (!key.empty() && !hasColumn(from))
    why = "table " + from.table + (file.empty() ? "" : " of " + file) + " has no column " + key;
  else if (!key.empty() && !hasColumn(into))
    why = "it has no column " + key;
  if (why.empty()) return false;
  db.tell("Rows cannot be added to table " + into.table + ": " + why + ". Nothing was changed.");
  return true;
}

// Each table once, as the engine tells tables apart.
std::vector<Tmove> sameNames(const std::vector<std::string>& names) {
  std::vector<Tmove> out;
  std::vector<std::string> seen;
  for (const std::string& n : names) {
    if (n.empty() || sqlNameIndex(seen, n) >= 0) continue;
    seen.push_back(n);
    out.push_back({n, n});
  }
  return out;
}
}  // namespace

bool TliteDB::ImportTables(const std::string& database, const TStringList& tables) {
  TprocScope proc(*this, "ImportTables");
  seterr("a");  // a: attach the other file
  Tattached other(*this, database, Tattached::Missing::Refuse);
  if (!other.ok()) return false;
  seterr("b");  // b: copy, drop, rename
  std::string note;
  const bool ok = importMoves(*this, sameNames(tables.lines()), {}, {}, nullptr,
                              {"The tables cannot be imported", "The tables were imported"}, note);
  gettables();
  if (!note.empty()) tell(note);
  return ok;
}

bool TliteDB::Replace(const std::string& filename) {
  TprocScope proc(*this, "Replace");
  seterr("a");  // a: the other file's tables
  std::vector<std::string> theirs;
  {
    auto other = TliteDB::createReadOnly();
    if (!holdsDatabase(filename) || !other->setfile(filename)) {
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
  std::string note;
  const bool ok = importMoves(*this, sameNames(theirs), mine, {}, nullptr,
                              {"The tables cannot be replaced", "The tables were replaced"}, note);
  gettables();
  if (!note.empty()) tell(note);
  return ok;
}

bool TliteDB::ImportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const TwhereClause& where, const TStringList* columnswanted) {
  TprocScope proc(*this, "ImportTable");
  // With the same name the local table takes the other's spelling.
  const std::string final = sameSqlName(localTable, table) ? table : localTable;
  std::string note;
  const bool ok = toldOnce(*this, database, [&] {
    seterr("a");
    Tattached other(*this, database, Tattached::Missing::Refuse);
    if (!other.ok()) return false;
    seterr("b");
    std::vector<std::string> drops;
    if (!sameSqlName(localTable, final)) drops.push_back(localTable);
    return importMoves(*this, {{table, final}}, drops, where, columnswanted,
                       {"Table " + table + " cannot be imported",
                        "Table " + table + " was imported" + (final == table ? "" : " as " + final)},
                       note);
  });
  gettables();
  if (!note.empty()) tell(note);
  return ok;
}

bool TliteDB::ExportTable(const std::string& localTable, const std::string& database, const std::string& table,
                          const TwhereClause& where, const TStringList* columnswanted) {
  TprocScope proc(*this, "ExportTable");
  const std::string named = localTableNamed(localTable, "Table " + localTable + " cannot be exported");
  if (named.empty()) return false;
  std::string note;
  const bool ok = toldOnce(*this, database, [&] { return exportTo(named, database, table, where, columnswanted, note); });
  if (!note.empty()) tell(note);
  return ok;
}

bool TliteDB::exportTo(const std::string& localTable, const std::string& database, const std::string& table,
                       const TwhereClause& where, const TStringList* columnswanted, std::string& note) {
  seterr("a");
  Tattached other(*this, database, Tattached::Missing::Create);
  if (!other.ok()) return false;
  seterr("b");
  const bool same = sameSqlName(localTable, table);
  const bool present = engineHasTable(*this, kAttachedMaster, table);
  if (present && !same) {
    // Another table of that name in the other file is given the rows.
    TliteChange change(*this);
    if (!change.begun()) return false;
    std::string head = appendHead(*this, attachedTableAt(table), localTableAt(localTable));
    if (columnswanted) {
      std::string cols;
      for (const std::string& n : columnswanted->lines()) cols += (cols.empty() ? "" : ", ") + sqlIdent(n);
      head = "INSERT INTO " + attachedRef(table) + " (" + cols + ") SELECT " + cols + " FROM " + localTableAt(localTable).ref;
    }
    if (!execWhere(head, {}, where, false)) return false;
    return change.commit();
  }
  // The table as the other file will have it, planned before anything there changes.
  seterr("c");
  const std::string final = same ? localTable : table;
  const Twords words{"Table " + localTable + " cannot be exported",
                     "Table " + localTable + " was exported" + (final == localTable ? "" : " as " + final)};
  Tplan plan;
  std::string why;
  if (!planMoves(*this, "main", {{localTable, final}}, [](const Tmove& m) { return m.other; }, columnswanted, plan, why)) {
    if (!why.empty()) tell(why);
    return false;
  }
  seterr("d");
  storage_quiet::TsoundChange change(*this, kAlias, "");
  if (!change.begun()) {
    if (!change.why().empty()) tell(words.refused + ": " + change.why() + ". Nothing was changed.");
    return false;
  }
  const std::string copy = freshName(*this, kAlias, table);
  if (copy.empty() || !copyTableAs(localTable, attachedName(copy), where, columnswanted, plan.tables[0].creation)) return false;
  if (present && !ExecSQL("DROP TABLE " + attachedRef(table))) return false;
  if (!renameReplacing(attachedRef(copy), final)) return false;
  makeCompanions(*this, plan.tables[0], kAlias, final, plan.left);
  if (!change.commit()) {
    if (!change.why().empty()) tell(words.refused + ": " + change.why() + ". Nothing was changed.");
    return false;
  }
  note = leftBehind(words, plan.left);
  return true;
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& table, const TwhereClause& where) {
  return AppendRecords(localTable, fname, table, where);
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                            const TwhereClause& where) {
  TprocScope proc(*this, "AppendRecords");
  if (appendRefusedHere(*this, localTable)) return false;
  const TtableAt into = localTableAt(localTable);
  if (database.empty() || ownFile(database)) {
    const TtableAt from = localTableAt(table);
    return !appendRefusedThere(*this, into, from, "", "") && execWhere(appendHead(*this, into, from), {}, where, true);
  }
  seterr("a");
  Tattached other(*this, database, Tattached::Missing::Refuse);
  if (!other.ok()) return false;
  seterr("b");
  const TtableAt from = attachedTableAt(table);
  return !appendRefusedThere(*this, into, from, database, "") && execWhere(appendHead(*this, into, from), {}, where, true);
}

bool TliteDB::AppendRecords(const std::string& localTable, const std::string& database, const std::string& table,
                            const std::string& indexcol, const TwhereClause& where, bool overwriteExistingOfSameName) {
  TprocScope proc(*this, "AppendRecords");
  if (appendRefusedHere(*this, localTable)) return false;
  const bool local = database.empty() || ownFile(database);
  // Its own rows, each deleted before it is added, would be gone.
  if (local && overwriteExistingOfSameName && sameSqlName(localTable, table)) {
    tell("Rows cannot be added to table " + localTable + " by key " + indexcol +
         " from itself in place of its own: each would be deleted and none added again. Nothing was changed.");
    return false;
  }
  seterr("a");  // a: attach
  std::unique_ptr<Tattached> other;
  if (!local) {
    other = std::make_unique<Tattached>(*this, database, Tattached::Missing::Refuse);
    if (!other->ok()) return false;
  }
  const TtableAt into = localTableAt(localTable), from = local ? localTableAt(table) : attachedTableAt(table);
  if (appendRefusedThere(*this, into, from, local ? "" : database, indexcol)) return false;
  const std::string key = sqlIdent(indexcol);

  seterr("b");  // b: the key values of the other table, and which of them are here already
  // Each value of the other table once, with its stored type, in the order of its first row: one
  // value as the key column tells values apart (its collation: under NOCASE "x" and "X" are one),
  // as the insert of a value takes every row the column finds equal to it. So each row of the
  // other table is taken by one value.
  std::vector<TsqlParam> values;
  std::deque<Tbytes> stored;
  sqlite3_stmt* s = start("SELECT kestrova_key FROM (SELECT kestrova_key, kestrova_n, row_number() OVER "
                          "(PARTITION BY kestrova_key ORDER BY kestrova_n) AS kestrova_first FROM (SELECT " + key +
                              " AS kestrova_key, row_number() OVER () AS kestrova_n FROM " + from.ref +
                              (where.empty() ? "" : " WHERE " + where.sql()) +
                              ")) WHERE kestrova_first = 1 AND kestrova_key IS NOT NULL ORDER BY kestrova_n",
                          where.params());
  if (!s) return false;
  while (getnext(s)) {
    values.emplace_back();
    getValue(s, 0, values.back(), stored.emplace_back());
  }
  const bool complete = lastGetNext == SQLITE_DONE;
  finish(s);
  if (!complete) return false;

  // A value is here already where the statement that replaces it would delete a row: the engine
  // decides, by the same comparison (its NOCASE folds ASCII letters only, so "ÄRGER" is not
  // "ärger"), and before any row is added.
  const std::string matches = " FROM " + into.ref + " WHERE " + key + " = ? COLLATE NOCASE";
  std::vector<bool> known;
  for (const TsqlParam& value : values) {
    s = start("SELECT EXISTS (SELECT 1" + matches + ")", {value});
    if (!s || !getnext(s)) {
      finish(s);
      return false;
    }
    known.push_back(q->Sqlite3_ColumnInt64(s, 0) != 0);
    finish(s);
  }

  seterr("c");  // c: delete and insert by key
  TliteChange change(*this);
  if (!change.begun()) return false;
  // Every replaced row goes first: a delete after an insert would take rows just added under a
  // value of the other table that the engine takes as this one.
  for (size_t i = 0; i < values.size(); ++i)
    if (known[i] && overwriteExistingOfSameName && !ExecParams("DELETE" + matches, {values[i]}, false)) return false;
  int added = 0;
  const std::string insert =
      appendHead(*this, into, from) + " WHERE " + key + " = ?" + (where.empty() ? "" : " AND (" + where.sql() + ")");
  // The engine counts no row given to a view: there, what its INSTEAD OF triggers wrote.
  const bool view = !engineHasTable(*this, "main.sqlite_master", localTable);
  for (size_t i = 0; i < values.size(); ++i) {
    if (known[i] && !overwriteExistingOfSameName) continue;
    TsqlParams params = {values[i]};
    params.insert(params.end(), where.params().begin(), where.params().end());
    const int before = q->SQLite3_TotalChanges(db());
    if (!ExecParams(insert, params, false)) return false;
    added += view ? q->SQLite3_TotalChanges(db()) - before : lastChanges;
  }
  return change.commit() && added > 0;
}

bool TliteDB::mergeTables(const std::string& localTable, const std::string& database, const std::string& table,
                          const TStringList& indexcols, const std::string& wherestr) {
  TprocScope proc(*this, "mergeTables");
  if (!tableExists(localTable)) return false;
  seterr("a");  // a: open the other file
  if (!holdsDatabase(database)) {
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
      if (!target.primary || (!present && sqlNameIndex(indexcols.lines(), source.name) >= 0)) target.assign(source);
    }
    if (!(present ? mine.update(keyCondition) : mine.insertNew())) {
      theirs.finishRead();
      return false;
    }
  }
  if (!theirs.validRead) return false;
  return change.commit();
}

// ---------------------------------------------------------------------------------------------
// Changes that replace tables, kept only where the rest of the user's schema still holds

namespace storage_quiet {

// What the engine finds wrong with a schema, each in words: the first view or trigger that no
// longer works by the check an ALTER TABLE RENAME makes of them all (asked by a rename taken back
// at once), every view that no longer reads, every table into which rows can no longer be added,
// changed or deleted (its triggers and foreign keys compiled as the statements are prepared, never
// run); and the rows whose foreign keys point at nothing, or why those cannot be checked. Asked
// inside the caller's change; `asked` false where the questions could not be put or the rename
// could not be taken back, and the change must then be undone.

// A fault the rename check names ("error in trigger t: no such table: main.x"), in words.
std::string renameFault(const std::string& engine) {
  for (const char* kind : {"view", "trigger"}) {
    const std::string head = std::string("error in ") + kind + " ";
    const size_t h = engine.find(head), colon = engine.find(": ", h == std::string::npos ? 0 : h);
    if (h == std::string::npos || colon == std::string::npos) continue;
    const std::string reason = engine.substr(colon + 2);
    const std::string table = namedIn(reason, "no such table: "), column = namedIn(reason, "no such column: ");
    return std::string("the ") + kind + " " + engine.substr(h + head.size(), colon - h - head.size()) +
           " of this file would no longer work: " +
           (!table.empty()    ? "it names table " + table + ", which would no longer be there"
            : !column.empty() ? "it uses column " + column + ", which would no longer be there"
                              : "the database engine finds " + reason);
  }
  return "the file's schema would no longer hold (" + engine + ")";
}

Tsoundness soundness(TliteDB& db, const std::string& schema) {
  Tsoundness out;
  if (!db.inTransaction()) return out;
  const std::string at = sqlIdent(schema) + ".";
  std::vector<std::vector<std::string>> objects;
  if (!readRows(db,
                "SELECT type, name FROM " + at +
                    "sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                    "AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY rowid",
                {}, 2, objects))
    return out;
  // Prepared as a connection enforcing foreign keys prepares them (ours does, to delete rows):
  // there a key naming a table the file does not have refuses every change of the table's rows.
  const int enforced = q->SQLite3_ForeignKeys(db.db(), -1);
  const auto prepared = [&](const std::string& sql) {
    if (enforced == 0) q->SQLite3_ForeignKeys(db.db(), 1);
    sqlite3_stmt* st = nullptr;
    const int rc = q->SQLite3_Prepare(db.db(), sql, &st);
    const std::string engine = rc == SQLITE_OK ? "" : q->SQLite3_ErrMsg(db.db());
    if (st) q->SQLite3_Finalize(st);
    if (enforced == 0) q->SQLite3_ForeignKeys(db.db(), 0);
    return engine;
  };
  for (const auto& o : objects) {
    const std::string name = at + sqlIdent(o[1]);
    if (o[0] == "view") {
      if (const std::string e = prepared("SELECT * FROM " + name); !e.empty())
        out.faults.push_back("the view " + o[1] + " of this file would no longer work (" + e + ")");
      continue;
    }
    std::vector<std::vector<std::string>> columns;
    if (!readRows(db, "SELECT name FROM pragma_table_xinfo(?, ?) WHERE hidden = 0", {TsqlParam::ofText(o[1]), TsqlParam::ofText(schema)},
                  1, columns))
      return out;
    std::string set;
    for (const auto& c : columns) set += (set.empty() ? "" : ", ") + sqlIdent(c[0]) + " = " + sqlIdent(c[0]);
    const std::pair<const char*, std::string> statements[] = {{"added", "INSERT INTO " + name + " DEFAULT VALUES"},
                                                              {"changed", set.empty() ? "" : "UPDATE " + name + " SET " + set},
                                                              {"deleted", "DELETE FROM " + name}};
    for (const auto& [verb, sql] : statements) {
      const std::string e = sql.empty() ? "" : prepared(sql), missing = namedIn(e, "no such table: ");
      if (!e.empty())
        out.faults.push_back("rows of table " + o[1] + " could no longer be " + verb + " (" +
                             (missing.empty() ? e : "table " + missing + " would not be there") + ")");
    }
  }
  const bool was = db.suppressErrorMessages;
  db.suppressErrorMessages = true;
  bool back = true;
  if (std::any_of(objects.begin(), objects.end(), [](const auto& o) { return o[0] == "table"; })) {
    const auto table = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o[0] == "table"; });
    const std::string fresh = freeObjectName(db, schema, "kestrova_probe");
    back = !fresh.empty() && db.savepoint("kestrova_probe");
    if (back && q->SQLite3_Exec(db.db(), "ALTER TABLE " + at + sqlIdent((*table)[1]) + " RENAME TO " + sqlIdent(fresh)) != SQLITE_OK)
      out.faults.insert(out.faults.begin(), renameFault(q->SQLite3_ErrMsg(db.db())));
    back = back && db.rollbackTo("kestrova_probe");
  }
  sqlite3_stmt* s = db.start("PRAGMA " + at + "foreign_key_check");
  while (s && db.getnext(s)) {
    ++out.orphans;
    if (out.keys.empty()) out.keys = db.getstr(s, 0);
  }
  // A foreign key naming columns its parent keeps no unique index on is refused by the check.
  const std::string engine = s && db.lastGetNext == SQLITE_DONE ? "" : q->SQLite3_ErrMsg(db.db());
  db.finish(s);
  db.suppressErrorMessages = was;
  if (!engine.empty()) {
    if (engine.find("foreign key mismatch") == std::string::npos) return out;
    out.orphans = -1;
    out.keys = engine;
  }
  out.asked = back;
  return out;
}

// Why a move that made the schema `after` from `before` is refused: a view or trigger of the
// user's that no longer works, a table whose rows can no longer be written, or rows whose foreign
// keys point at nothing. Empty where it holds.
std::string unsoundness(const Tsoundness& before, const Tsoundness& after) {
  if (!before.asked || !after.asked) return "its result could not be checked";
  for (const std::string& f : after.faults)
    if (std::find(before.faults.begin(), before.faults.end(), f) == before.faults.end()) return f;
  if (after.orphans < 0 && before.orphans >= 0)
    return "the foreign keys of the file could no longer be checked (" + after.keys + ")";
  if (after.orphans > before.orphans && before.orphans >= 0)
    return "rows of table " + after.keys + " would refer to rows that are not there";
  return "";
}


TsoundChange::TsoundChange(TliteDB& db, const std::string& schema, const std::string& replaced) : db_(db), schema_(schema) {
  const int enforced = q->SQLite3_ForeignKeys(db.db(), -1);
  if (enforced == 1 && db.inTransaction()) {
    // A table dropped while its children's keys are enforced takes their ON DELETE actions along.
    bool readable = true;
    const bool parent = !replaced.empty() && db.tableExists(sqlIdent(schema) + ".sqlite_master", replaced) &&
                        schema == "main" && referenced(db, replaced, readable);
    if (!readable) return;
    if (parent) {
      why_ = "it would replace table " + replaced +
             ", which other tables' rows refer to, inside a transaction while foreign keys are enforced";
      return;
    }
  }
  keys_ = std::make_unique<TsettingOff>(db, TsettingOff::Kind::ForeignKeys, enforced == 1 && !db.inTransaction());
  if (!keys_->ok() || enforced < 0) return;
  change_ = std::make_unique<TliteChange>(db);
  if (!change_->begun()) return;
  before_ = soundness(db, schema);
  begun_ = true;
}

TsoundChange::~TsoundChange() = default;

bool TsoundChange::commit() {
  if (!begun_) return false;
  why_ = unsoundness(before_, soundness(db_, schema_));
  if (!why_.empty()) {
    change_->rollback();
    return false;
  }
  return change_->commit();
}

void TsoundChange::rollback() {
  if (change_) change_->rollback();
}

}  // namespace storage_quiet
