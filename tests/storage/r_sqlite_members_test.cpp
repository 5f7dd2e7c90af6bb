// Every table member over the kinds of table a shell user makes (indices of each kind, triggers,
// views, STRICT, WITHOUT ROWID, quoted names, DEFAULT expressions, CHECK, foreign keys with
// actions, AUTOINCREMENT, generated columns, composite keys). After each call the tool finds the
// file sound (integrity, foreign keys, every view) with every AUTOINCREMENT counter kept, or the
// call was refused with a message and the file is the same byte for byte. Column deletes are
// refused exactly where the tool's own DROP COLUMN refuses.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace members_test {

struct Tschema {
  const char* id;
  std::string sql;
  const char* table;
  const char* one;     // a condition choosing one row
  const char* change;  // a change that makes copied rows valid beside their originals
};

const char* const kRows = "INSERT INTO t(a, b, c) VALUES ('x', 1, 'Aa'), ('y', 2, 'Bb'), ('z', 3, 'Cc');";

const std::vector<Tschema>& schemas() {
  static const std::vector<Tschema> list = {
      {"indices",
       std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INTEGER, c TEXT, d REAL);"
                   "CREATE INDEX t_a ON t(a); CREATE UNIQUE INDEX t_b ON t(b); CREATE INDEX t_lc ON t(lower(c));"
                   "CREATE INDEX t_dp ON t(d) WHERE d > 0;") + kRows,
       "t", "id = 2", "b = b + 10"},
      {"triggers",
       std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INTEGER, c TEXT); CREATE TABLE log(what);"
                   "CREATE TRIGGER t_ins AFTER INSERT ON t BEGIN INSERT INTO log VALUES ('ins ' || new.a); END;"
                   "CREATE TRIGGER t_upd AFTER UPDATE OF b ON t BEGIN INSERT INTO log VALUES ('upd ' || new.b); END;"
                   "CREATE TRIGGER t_del BEFORE DELETE ON t BEGIN INSERT INTO log VALUES ('del ' || old.c); END;") + kRows,
       "t", "id = 2", "b = b + 10"},
      {"views",
       std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INTEGER, c TEXT);"
                   "CREATE VIEW base_v AS SELECT a, c FROM t; CREATE VIEW all_v AS SELECT * FROM t;"
                   "CREATE VIEW over_v AS SELECT a FROM base_v;"
                   "CREATE VIEW sum_v AS SELECT count(*) AS n, sum(b) AS s FROM t;") + kRows,
       "t", "id = 2", "b = b + 10"},
      {"strict",
       std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT NOT NULL DEFAULT 0, c ANY, d REAL, e BLOB) STRICT;") +
           kRows,
       "t", "id = 2", "b = b + 10"},
      {"without rowid, integer key",
       "CREATE TABLE t(k INTEGER PRIMARY KEY, a TEXT, b INT UNIQUE, c) WITHOUT ROWID;"
       "INSERT INTO t VALUES (1, 'x', 1, 'Aa'), (2, 'y', 2, 'Bb'), (3, 'z', 3, 'Cc');",
       "t", "k = 2", "b = b + 10"},
      {"without rowid, text key",
       "CREATE TABLE t(name TEXT PRIMARY KEY, a TEXT, b INT) WITHOUT ROWID;"
       "INSERT INTO t VALUES ('one', 'x', 1), ('two', 'y', 2), ('three', 'z', 3);",
       "t", "name = 'two'", "name = name || ' copy'"},
      {"quoted names",
       "CREATE TABLE \"my t\"(\"the id\" INTEGER PRIMARY KEY, [a b] TEXT, `c\"d` INT UNIQUE, 'e''f' REAL, \"g,h\" TEXT);"
       "CREATE INDEX \"my i\" ON \"my t\"('e''f'); CREATE VIEW \"my v\" AS SELECT [a b], \"g,h\" FROM \"my t\";"
       "INSERT INTO \"my t\"([a b], `c\"d`, 'e''f', \"g,h\") VALUES ('x', 1, 1.5, 'p,q'), ('y', 2, 2.5, NULL), ('z', 3, NULL, '');",
       "my t", "\"the id\" = 2", "`c\"d` = `c\"d` + 10"},
      {"default expressions",
       std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT DEFAULT (upper('x')), b INT DEFAULT (1 + 2), "
                   "c TEXT DEFAULT CURRENT_TIMESTAMP, d DEFAULT -1, e TEXT DEFAULT 'a,b', f DECIMAL(10,2) DEFAULT 0.5);") +
           kRows,
       "t", "id = 2", ""},
      {"checks",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT CHECK (a >= 0), b INT, c TEXT CHECK (length(c) < 10), CHECK (b > a));"
       "INSERT INTO t(a, b, c) VALUES (0, 1, 'Aa'), (1, 2, 'Bb'), (2, 3, 'Cc');",
       "t", "id = 2", ""},
      {"foreign keys, parent",
       "CREATE TABLE par(id INTEGER PRIMARY KEY, code TEXT UNIQUE, name TEXT, b INT);"
       "CREATE TABLE chi(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES par(id) ON DELETE CASCADE ON UPDATE CASCADE,"
       " pcode TEXT REFERENCES par(code) ON UPDATE SET NULL, note TEXT);"
       "INSERT INTO par(code, name, b) VALUES ('A', 'x', 1), ('B', 'y', 2), ('C', 'z', 3);"
       "INSERT INTO chi(pid, pcode, note) VALUES (1, 'A', 'n1'), (2, 'B', 'n2'), (2, NULL, 'n3');",
       "par", "id = 2", "code = code || '2'"},
      {"foreign keys, child",
       "CREATE TABLE par(id INTEGER PRIMARY KEY, code TEXT UNIQUE, name TEXT);"
       "CREATE TABLE chi(id INTEGER PRIMARY KEY, pid INTEGER REFERENCES par(id) ON DELETE CASCADE ON UPDATE CASCADE,"
       " pcode TEXT, note TEXT, FOREIGN KEY (pcode) REFERENCES par(code) ON UPDATE SET NULL);"
       "INSERT INTO par(code, name) VALUES ('A', 'x'), ('B', 'y'), ('C', 'z');"
       "INSERT INTO chi(pid, pcode, note) VALUES (1, 'A', 'n1'), (2, 'B', 'n2'), (2, NULL, 'n3');",
       "chi", "id = 2", ""},
      {"autoincrement",
       "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT, b INT, c TEXT);"
       "INSERT INTO t(a, b, c) VALUES ('x', 1, 'Aa'), ('y', 2, 'Bb'), ('z', 3, 'Cc'), ('v', 4, 'Dd'), ('w', 5, 'Ee');"
       "DELETE FROM t WHERE id > 3;",
       "t", "id = 2", ""},
      {"generated columns",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b INT, s INT AS (a + b) STORED, v AS (a * 2), c TEXT);"
       "INSERT INTO t(a, b, c) VALUES (1, 2, 'Aa'), (3, 4, 'Bb'), (5, 6, 'Cc');",
       "t", "id = 2", ""},
      {"a column named rowid",
       "CREATE TABLE t(rowid TEXT, a INT UNIQUE, b, oid INT); CREATE INDEX t_b ON t(b);"
       "INSERT INTO t VALUES ('r1', 1, 'x', 10), ('r2', 2, 'y', 20), ('r3', 3, 'z', 30);",
       "t", "a = 2", "a = a + 10"},
      {"composite keys",
       "CREATE TABLE t(a TEXT, b INT, c, d, PRIMARY KEY (a, b), UNIQUE (c, d));"
       "INSERT INTO t VALUES ('x', 1, 'p', 1), ('y', 2, 'q', 2), ('z', 3, 'r', 3);",
       "t", "a = 'y'", "b = b + 10, d = d + 10"},
  };
  return list;
}

// What a member is given: the table, its columns in order, the numbers of its first two rows
// (row ids, or an integer key), the schema's conditions and another file for the moves.
struct Tctx {
  std::string table;
  std::vector<std::string> columns;
  int64_t first = 1, second = 2;
  std::string one, change, other;
};

TStringList listOf(const std::vector<std::string>& names) {
  TStringList out;
  for (const auto& n : names) out.add(n);
  return out;
}

struct Tmember {
  const char* id;
  std::function<bool(TliteDB&, const Tctx&)> call;
};

const std::vector<Tmember>& members() {
  static const std::vector<Tmember> list = {
      {"swapColumns first and last", [](TliteDB& d, const Tctx& c) { return d.swapColumns(c.table, c.columns.front(), c.columns.back()); }},
      {"swapColumns inner", [](TliteDB& d, const Tctx& c) { return d.swapColumns(c.table, c.columns[1], c.columns[2]); }},
      {"ReorderColumns reversed", [](TliteDB& d, const Tctx& c) {
         return d.ReorderColumns(c.table, listOf({c.columns.rbegin(), c.columns.rend()}));
       }},
      {"ReorderColumns leaving out the last", [](TliteDB& d, const Tctx& c) {
         return d.ReorderColumns(c.table, listOf({c.columns.begin(), c.columns.end() - 1}));
       }},
      {"insertField first", [](TliteDB& d, const Tctx& c) { return d.insertField(c.table, "added", ftInteger, 0, "", 0); }},
      {"insertField second", [](TliteDB& d, const Tctx& c) { return d.insertField(c.table, "added", ftString, 1, "x", 0); }},
      {"addField", [](TliteDB& d, const Tctx& c) { return d.addField(c.table, "added", ftString, "x"); }},
      {"addUniqueField", [](TliteDB& d, const Tctx& c) { return d.addUniqueField(c.table, "added", ftString, ""); }},
      {"addPrimaryKeyField", [](TliteDB& d, const Tctx& c) { return d.addPrimaryKeyField(c.table, "added", ftAutoInc, ""); }},
      {"renameColumn", [](TliteDB& d, const Tctx& c) { return d.renameColumn(c.table, c.columns[1], "renamed"); }},
      {"DeleteColumns", [](TliteDB& d, const Tctx& c) { return d.DeleteColumns(c.table, c.columns[1] + "|" + c.columns.back()); }},
      {"copyTable", [](TliteDB& d, const Tctx& c) { return d.copyTable(c.table, "copy"); }},
      {"copyTable of one row, columns reversed", [](TliteDB& d, const Tctx& c) {
         return d.copyTable(c.table, "copy", TwhereClause(c.one), listOf({c.columns.rbegin(), c.columns.rend()}));
       }},
      {"copyTable of the first two columns", [](TliteDB& d, const Tctx& c) {
         return d.copyTable(c.table, "copy", {}, listOf({c.columns.begin(), c.columns.begin() + 2}));
       }},
      {"copyTableStructure", [](TliteDB& d, const Tctx& c) { return d.copyTableStructure(c.table, "copy", listOf(c.columns)); }},
      {"swapRows", [](TliteDB& d, const Tctx& c) { return d.swapRows(c.table, c.first, c.second); }},
      {"copyRow", [](TliteDB& d, const Tctx& c) { return d.copyRow(c.table, c.first, c.second); }},
      {"swapRowids", [](TliteDB& d, const Tctx& c) { return d.swapRowids(c.table, c.first, c.second); }},
      {"addnewRow", [](TliteDB& d, const Tctx& c) { return d.addnewRow(c.table); }},
      {"Delete", [](TliteDB& d, const Tctx& c) { return d.Delete(c.table, TwhereClause(c.one)); }},
      {"cursor copyRows", [](TliteDB& d, const Tctx& c) { return TliteRead(&d, c.table).copyRows(c.one, ""); }},
      {"cursor copyRows with a change", [](TliteDB& d, const Tctx& c) { return TliteRead(&d, c.table).copyRows(c.one, c.change); }},
      {"cursor swapRows", [](TliteDB& d, const Tctx& c) { return TliteRead(&d, c.table).swapRows(c.first, c.second); }},
      {"cursor insertNewRow as a copy", [](TliteDB& d, const Tctx& c) { return TliteRead(&d, c.table).insertNewRow(c.second, true); }},
      {"cursor insertNewRow", [](TliteDB& d, const Tctx& c) { return TliteRead(&d, c.table).insertNewRow(c.first, false); }},
      {"cursor addNewRow", [](TliteDB& d, const Tctx& c) { return TliteRead(&d, c.table).addNewRow(); }},
      {"cursor Delete", [](TliteDB& d, const Tctx& c) {
         TliteRead r(&d, c.table);
         r.refreshIDs();
         return r.Delete(0);
       }},
      {"cursor setstr", [](TliteDB& d, const Tctx& c) {
         TliteRead r(&d, c.table);
         return r.setstr(r.indexOf(c.columns.back()), 1, "7");
       }},
      {"ImportTable whole", [](TliteDB& d, const Tctx& c) { return d.ImportTable(c.table, c.other, c.table); }},
      {"ImportTable of the first two columns", [](TliteDB& d, const Tctx& c) {
         const TStringList wanted = listOf({c.columns.begin(), c.columns.begin() + 2});
         return d.ImportTable("imported", c.other, c.table, {}, &wanted);
       }},
      {"ExportTable without the last column", [](TliteDB& d, const Tctx& c) {
         const TStringList wanted = listOf({c.columns.begin(), c.columns.end() - 1});
         return d.ExportTable(c.table, c.other, "exported", {}, &wanted);
       }},
  };
  return list;
}

// The calls the kinds of table must allow (the others may be refused with a message).
const std::vector<std::pair<std::string, std::string>>& mustSucceed() {
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"autoincrement", "swapColumns first and last"}, {"autoincrement", "insertField second"},
      {"autoincrement", "addUniqueField"}, {"autoincrement", "ReorderColumns reversed"},
      {"autoincrement", "copyTable"}, {"autoincrement", "ImportTable whole"},
      {"indices", "swapRows"}, {"indices", "cursor swapRows"}, {"indices", "cursor insertNewRow"},
      {"indices", "cursor copyRows with a change"},
      {"without rowid, integer key", "swapColumns first and last"}, {"without rowid, integer key", "swapColumns inner"},
      {"without rowid, integer key", "DeleteColumns"}, {"without rowid, integer key", "cursor copyRows with a change"},
      {"without rowid, integer key", "cursor swapRows"}, {"without rowid, integer key", "cursor insertNewRow"},
      {"without rowid, integer key", "cursor Delete"}, {"without rowid, integer key", "cursor setstr"},
      {"foreign keys, parent", "Delete"}, {"foreign keys, parent", "cursor Delete"},
      {"without rowid, text key", "swapColumns first and last"}, {"without rowid, text key", "DeleteColumns"},
      {"without rowid, text key", "cursor copyRows with a change"},
      {"strict", "copyTable of the first two columns"}, {"composite keys", "copyTable of one row, columns reversed"},
      {"composite keys", "cursor swapRows"}, {"quoted names", "cursor swapRows"}, {"quoted names", "swapColumns inner"},
      {"foreign keys, parent", "swapColumns inner"}, {"foreign keys, parent", "cursor swapRows"},
      {"foreign keys, child", "copyTable of one row, columns reversed"}, {"generated columns", "cursor insertNewRow"},
      {"a column named rowid", "swapRows"}, {"a column named rowid", "cursor swapRows"},
      {"a column named rowid", "cursor insertNewRow"}, {"a column named rowid", "swapColumns inner"},
      {"views", "swapColumns first and last"}, {"views", "ImportTable whole"}, {"quoted names", "ImportTable whole"},
      {"without rowid, integer key", "addnewRow"}, {"without rowid, integer key", "cursor addNewRow"}, {"triggers", "insertField first"}, {"checks", "swapColumns inner"},
  };
  return list;
}

struct Members : SqliteFixture {
  // One run of the tool: integrity, foreign keys, a count from every view (members make no views
  // and drop none), then, where the file counts ids, each counter as "seq name=value".
  static std::vector<std::string> findings(const std::string& file, const std::vector<std::string>& views, bool counted) {
    std::string sql = "PRAGMA integrity_check;\nPRAGMA foreign_key_check;\n";
    for (const std::string& v : views) sql += "SELECT 'view " + v + "', count(*) FROM (SELECT * FROM \"" + v + "\");\n";
    if (counted) sql += "SELECT 'seq ' || name || '=' || seq FROM sqlite_sequence;\n";
    return lines(cliQuery(file, sql));
  }
  // Integrity "ok", and no foreign-key violation and no error: only the views' counts and the
  // counters, each of those before still there and at least as high.
  static void expectSound(const std::vector<std::string>& found, const std::vector<std::string>& countersBefore) {
    EXPECT_EQ(std::count(found.begin(), found.end(), "ok"), 1);
    for (const std::string& f : found)
      EXPECT_TRUE(f == "ok" || f.rfind("view ", 0) == 0 || f.rfind("seq ", 0) == 0) << f;
    for (const std::string& before : countersBefore) {
      const std::string name = before.substr(0, before.find('=') + 1);
      const auto after = std::find_if(found.begin(), found.end(), [&](const std::string& f) { return f.rfind(name, 0) == 0; });
      ASSERT_NE(after, found.end()) << before << " is gone";
      EXPECT_GE(std::stoll(after->substr(name.size())), std::stoll(before.substr(name.size()))) << *after;
    }
  }

  Tctx context(const std::string& file, const Tschema& s) {
    Tctx c;
    c.table = s.table;
    c.one = s.one;
    c.change = s.change;
    c.columns = lines(cliQuery(file, std::string("SELECT name FROM pragma_table_info('") + s.table + "');"));
    auto db = TliteDB::create();
    if (db->setfile(file)) {
      std::string why;
      const std::string address = db->rowAddress(s.table, why);
      if (!address.empty()) {
        sqlite3_stmt* st = db->start("SELECT " + address + " FROM " + sqlIdent(s.table) + " ORDER BY " + address + " LIMIT 2");
        if (st && db->getnext(st)) c.first = q->Sqlite3_ColumnInt64(st, 0);
        if (st && db->getnext(st)) c.second = q->Sqlite3_ColumnInt64(st, 0);
        db->finish(st);
      }
    }
    return c;
  }
};

// The words a user must never be shown.
bool internalWords(const std::vector<std::string>& messages) {
  for (const auto& m : messages)
    if (m.find("no such column: ROWID") != std::string::npos || m.find("Library used incorrectly") != std::string::npos)
      return true;
  return false;
}

TEST_F(Members, EveryMemberKeepsTheFileSoundOrRefusesWithoutChangingIt) {
  for (const Tschema& s : schemas()) {
    const std::string made = freshPath("schema.db");
    ASSERT_TRUE(cli(made, s.sql)) << s.id;
    const std::vector<std::string> views =
        lines(cliQuery(made, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name;"));
    const bool counted = cliQuery(made, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence';") == "1";
    std::vector<std::string> counters;
    for (const std::string& f : findings(made, views, counted))
      if (f.rfind("seq ", 0) == 0) counters.push_back(f);
    {
      SCOPED_TRACE(s.id);
      expectSound(findings(made, views, counted), {});
    }
    Tctx ctx = context(made, s);
    for (const Tmember& m : members()) {
      const std::string what = std::string(s.id) + " / " + m.id;
      SCOPED_TRACE(what);
      const std::string file = copyOf(made, "member.db");
      ctx.other = copyOf(made, "other.db");
      const std::string bytes = testenv::readFile(file), otherBytes = testenv::readFile(ctx.other);
      messages.clear();
      bool ok = false;
      {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(file));
        ok = m.call(*db, ctx);
      }
      EXPECT_FALSE(internalWords(messages)) << messages.front();
      const bool required = std::find(mustSucceed().begin(), mustSucceed().end(),
                                      std::make_pair(std::string(s.id), std::string(m.id))) != mustSucceed().end();
      if (required) {
        EXPECT_TRUE(ok) << (messages.empty() ? "" : messages.front());
      }
      if (ok) {
        // A move says what did not come along (a trigger naming another table, an index on a
        // column left out); nothing else is said of a member that succeeded.
        for (const std::string& said : messages) EXPECT_NE(said.find(" without the "), std::string::npos) << said;
        expectSound(findings(file, views, counted), counters);
        if (testenv::readFile(ctx.other) != otherBytes) expectSound(findings(ctx.other, views, counted), counters);
      } else {
        EXPECT_FALSE(messages.empty());
        EXPECT_TRUE(testenv::readFile(file) == bytes);
        EXPECT_TRUE(testenv::readFile(ctx.other) == otherBytes);
      }
    }
  }
}

// Each column of each kind of table deleted: refused (with the reason, the file unchanged)
// exactly where the tool's own DROP COLUMN refuses, else the same table as the tool's.
TEST_F(Members, DeleteColumnRefusesWhereTheToolRefuses) {
  for (const Tschema& s : schemas()) {
    const std::string made = freshPath("schema.db");
    ASSERT_TRUE(cli(made, s.sql)) << s.id;
    for (const std::string& column : context(made, s).columns) {
      const std::string what = std::string(s.id) + " / " + column;
      SCOPED_TRACE(what);
      const std::string theirs = copyOf(made, "tool.db"), mine = copyOf(made, "ours.db");
      std::string quoted;
      for (char ch : column) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      std::string table;
      for (char ch : std::string(s.table)) table += ch == '"' ? std::string("\"\"") : std::string(1, ch);
      const bool toolDrops = cli(theirs, "ALTER TABLE \"" + table + "\" DROP COLUMN \"" + quoted + "\";");
      const std::string bytes = testenv::readFile(mine);
      messages.clear();
      bool ok = false;
      {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(mine));
        ok = TliteRead(db.get(), s.table).DeleteColumn(column);
      }
      EXPECT_EQ(ok, toolDrops);
      if (ok) {
        EXPECT_EQ(dump(mine), dump(theirs));
        EXPECT_TRUE(messages.empty());
      } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("Column " + column + " cannot be deleted from table " + s.table + ": "), std::string::npos)
            << messages[0];
        EXPECT_EQ(messages[0].find("the database engine refuses"), std::string::npos) << messages[0];
        EXPECT_TRUE(testenv::readFile(mine) == bytes);
      }
    }
  }
}

}  // namespace members_test
