// Table members over schemas a shell user makes, each checked against what the command-line tool
// finds or does: valid row exchanges, copies of wanted columns, and messages when the file is held.
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace schema_faults_test {

struct SchemaFaults : SqliteFixture {
  static bool raw(const std::string& m) {
    for (const char* w : {"Error raised", "no such column", "_rebuild", "x-", "newdb", "COMMIT", "engine refuses"})
      if (m.find(w) != std::string::npos) return true;
    return false;
  }
};

// Two rows whose values stay unique and valid once exchanged: the tool exchanges them in one
// transaction (row 2 taken out and put back), so the member must too.
TEST_F(SchemaFaults, SwapRowsExchangesEveryValidPair) {
  struct Case {
    const char* id;
    const char* sql;
    const char* column;
  } cases[] = {
      {"CHECK on the unique text",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE CHECK (length(code) = 1), m TEXT);"
       "INSERT INTO t(code, m) VALUES ('a', 'p'), ('b', 'q');", "code"},
      {"CHECK range on the unique integer",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER NOT NULL UNIQUE CHECK (n < 100), m TEXT);"
       "INSERT INTO t(n, m) VALUES (98, 'p'), (99, 'q');", "n"},
      {"CHECK forbidding NULL on a nullable unique column",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT UNIQUE CHECK (code IS NOT NULL), m TEXT);"
       "INSERT INTO t(code, m) VALUES ('a', 'p'), ('b', 'q');", "code"},
      {"unique index on a generated column",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT, g AS (lower(v))); CREATE UNIQUE INDEX tg ON t(g);"
       "INSERT INTO t(v) VALUES ('A'), ('B');", "v"},
      {"unique index on abs()",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, n INT NOT NULL, m TEXT); CREATE UNIQUE INDEX ta ON t(abs(n));"
       "INSERT INTO t(n, m) VALUES (1, 'a'), (2, 'b'), (-3, 'c');", "n"},
      {"unique real at 1e300",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, r REAL NOT NULL UNIQUE, m TEXT);"
       "INSERT INTO t(r, m) VALUES (1e300, 'a'), (2.0, 'b');", "r"},
      {"without rowid, CHECK on the unique text",
       "CREATE TABLE t(id INT PRIMARY KEY, code TEXT NOT NULL UNIQUE CHECK (code GLOB '[a-z]'), m) WITHOUT ROWID;"
       "INSERT INTO t VALUES (1, 'a', 'p'), (2, 'b', 'q');", "code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string path = freshPath("swap.db");
    ASSERT_TRUE(cli(path, c.sql));
    const std::string q = std::string("SELECT group_concat(quote(") + c.column + "), ',') FROM (SELECT " + c.column +
                          " FROM t WHERE id IN (1, 2) ORDER BY id);";
    const std::string before = cliQuery(path, q);
    messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(path));
      ok = db->swapRows("t", 1, 2);
    }
    EXPECT_TRUE(ok) << (messages.empty() ? "" : messages.front());
    const size_t comma = before.find(',');
    EXPECT_EQ(cliQuery(path, q), before.substr(comma + 1) + "," + before.substr(0, comma));
    EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
  }
}

// A kept column whose own CHECK or computation names a column left out: the copy keeps what
// still holds (the CHECK left out and logged), or is refused in words, never with the engine's
// "no such column" about a table the user never named.
TEST_F(SchemaFaults, WantedColumnCopiesOfColumnsNamingALeftOutOne) {
  struct Case {
    const char* id;
    const char* sql;
    std::vector<std::string> wanted;
  } cases[] = {
      {"column CHECK naming another column",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b INT CHECK (b > a), c TEXT); INSERT INTO t(a, b, c) VALUES (1, 2, 'x');",
       {"id", "b", "c"}},
      {"computed column of a left-out column",
       "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b INT, s AS (a + b) STORED, c TEXT);"
       "INSERT INTO t(a, b, c) VALUES (1, 2, 'x');",
       {"id", "a", "s", "c"}},
  };
  for (const Case& c : cases) {
    TStringList wanted;
    for (const auto& w : c.wanted) wanted.add(w);
    const std::string path = freshPath("copy.db");
    ASSERT_TRUE(cli(path, c.sql));
    const std::string other = copyOf(path, "other.db");
    const std::function<bool(TliteDB&)> calls[] = {
        [&](TliteDB& d) { return d.copyTable("t", "cp", {}, wanted); },
        [&](TliteDB& d) { return d.ImportTable("imp", other, "t", {}, &wanted); },
        [&](TliteDB& d) { return d.ExportTable("t", freshPath("exported.db"), "exp", {}, &wanted); },
    };
    int n = 0;
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(c.id) + " / call " + std::to_string(++n));
      const std::string file = copyOf(path, "member.db");
      messages.clear();
      bool ok = false;
      {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(file));
        ok = call(*db);
      }
      if (ok) {
        EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check;"), "ok");
      } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_FALSE(raw(messages[0])) << messages[0];
      }
    }
  }
}

// A CHECK all of whose columns are kept stays, also when a column bears a function's name.
TEST_F(SchemaFaults, WantedColumnCopyKeepsACheckUsingAFunctionNamedLikeAColumn) {
  const std::string path = freshPath("fn.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, length INT, c TEXT, CHECK (length(c) < 10));"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  TStringList wanted;
  wanted.add("id");
  wanted.add("c");
  EXPECT_NE(db->TableCreationStr("t", wanted).find("CHECK (length(c) < 10)"), std::string::npos)
      << db->TableCreationStr("t", wanted);
}

// A file held by another connection: one message at opening and none after it; a member that
// finds the file held mid-way says so in words, never silently.
TEST_F(SchemaFaults, HeldFileGivesOneMessageInWords) {
  const std::string path = freshPath("held.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT UNIQUE);"
                        "INSERT INTO t(a, b) VALUES ('x', 1), ('y', 2);"));
  {
    auto holder = TliteDB::create();
    ASSERT_TRUE(holder->setfile(path));
    ASSERT_TRUE(holder->ExecParams("BEGIN EXCLUSIVE", {}, false));
    messages.clear();
    auto db = TliteDB::create();
    EXPECT_FALSE(db->setfile(path));
    EXPECT_FALSE(db->swapRows("t", 1, 2));
    EXPECT_FALSE(db->copyRow("t", 1, 2));
    EXPECT_EQ(messages.size(), 1u) << (messages.size() > 1 ? messages[1] : "");
    holder->ExecParams("ROLLBACK", {}, false);
  }
  {
    auto reader = TliteDB::create();
    ASSERT_TRUE(reader->setfile(path));
    ASSERT_TRUE(reader->ExecParams("BEGIN", {}, false));
    ASSERT_EQ(reader->getstr("SELECT count(*) FROM t"), "2");  // a read lock until the end
    const std::string bytes = testenv::readFile(path);
    messages.clear();
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    EXPECT_FALSE(db->addField("t", "n", ftString, "x"));
    EXPECT_FALSE(db->DeleteColumn("t", "a"));
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) EXPECT_FALSE(raw(m)) << m;
    EXPECT_TRUE(testenv::readFile(path) == bytes);
    reader->ExecParams("ROLLBACK", {}, false);
  }
}

// Refusals of a column added by a rebuild are told without the rebuild's own table or SQL.
TEST_F(SchemaFaults, RefusedColumnAdditionsNameNoInternalTable) {
  const std::string path = freshPath("add.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, s AS (upper(a))); INSERT INTO t(a) VALUES ('x'), ('y');"));
  const std::string bytes = testenv::readFile(path);
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  messages.clear();
  EXPECT_FALSE(db->addUniqueField("t", "u", ftInteger, ""));      // every row would hold 0
  EXPECT_FALSE(db->addField("t", "s", ftString, "x"));            // a computed column's name
  EXPECT_FALSE(db->addPrimaryKeyField("t", "np", ftAutoInc, ""));  // a second key
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) EXPECT_FALSE(raw(m)) << m;
  db.reset();
  EXPECT_TRUE(testenv::readFile(path) == bytes);
}

// A table of strict types takes a new column of every type, under one of the type names it
// knows, as the tool's ADD COLUMN does.
TEST_F(SchemaFaults, StrictTableTakesColumnsOfEveryType) {
  const std::string path = freshPath("strict.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE s(k INTEGER PRIMARY KEY, a TEXT) STRICT; INSERT INTO s(a) VALUES ('x');"));
  struct Case {
    int type;
    int at;  // -1: after the last column (ADD COLUMN), 1: by a rebuild
    const char* name;
    const char* declared;
  } cases[] = {{ftDouble, -1, "d", "REAL"}, {ftDateTime, -1, "w", "TEXT"}, {ftInteger, 1, "n", "INTEGER"},
               {ftBoolean, 1, "b", "TEXT"}, {ftGraphic, -1, "g", "BLOB"}, {ftPercent, -1, "p", "INTEGER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(path));
      EXPECT_TRUE(db->insertField("s", c.name, c.type, c.at, "", 0)) << (messages.empty() ? "" : messages.front());
    }
    EXPECT_EQ(cliQuery(path, std::string("SELECT type FROM pragma_table_info('s') WHERE name = '") + c.name + "';"), c.declared);
    EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
  }
}

// Columns reordered in a table without row ids that computes a column: the tool still finds the
// file sound.
TEST_F(SchemaFaults, ReorderedTableWithoutRowidsPassesTheIntegrityCheck) {
  const std::string path = freshPath("wr.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE w(k INTEGER PRIMARY KEY, v TEXT NOT NULL, g AS (upper(v))) WITHOUT ROWID;"
                        "INSERT INTO w(k, v) VALUES (1, 'a'), (2, 'b');"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    if (!db->swapColumns("w", "k", "g")) return;  // a refusal in words would do as well
  }
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
}

// A table replaced by the other file's keeps that table's unique index and the trigger that
// names only it; a trigger naming a table that does not come along is left out, and said.
TEST_F(SchemaFaults, ImportedTableKeepsItsIndicesAndTriggers) {
  const std::string path = freshPath("imp.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, c INT); CREATE UNIQUE INDEX tu ON t(c);"
                        "CREATE TABLE lg(x); CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO lg VALUES (new.c); END;"
                        "CREATE TRIGGER tn BEFORE UPDATE ON t WHEN new.c < 0 BEGIN SELECT RAISE(ABORT, 'negative'); END;"
                        "INSERT INTO t(c) VALUES (1), (2);"));
  const std::string other = copyOf(path, "other.db");
  messages.clear();
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    ASSERT_TRUE(db->ImportTable("t", other, "t"));
  }
  EXPECT_EQ(cliQuery(path, "SELECT name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name;"), "tn\ntu");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("without the trigger tr (it names table lg, which does not come along)"), std::string::npos)
      << messages[0];
}

// Column renames as the tool's RENAME COLUMN: done where it does them, else one message with the
// real reason.
TEST_F(SchemaFaults, RenameColumnAsTheTool) {
  struct Case {
    const char* from;
    const char* to;
    bool toolRenames;
  } cases[] = {
      {"s", "total", true},   // a computed column
      {"id", "Id", true},     // only the letter case
      {"b", "v", false},      // v is a computed column already
      {"a", "rowid", false},  // a column of that name exists
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const std::string path = freshPath("rename.db");
    ASSERT_TRUE(cli(path, "CREATE TABLE g(id INTEGER PRIMARY KEY, a INT, b INT, \"rowid\" TEXT, s AS (a + b) STORED, v AS (a * 2));"
                          "INSERT INTO g(a, b) VALUES (1, 2);"));
    const std::string theirs = copyOf(path, "tool.db");
    EXPECT_EQ(cli(theirs, std::string("ALTER TABLE g RENAME COLUMN \"") + c.from + "\" TO \"" + c.to + "\";"), c.toolRenames);
    messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(path));
      ok = db->renameColumn("g", c.from, c.to);
    }
    EXPECT_EQ(ok, c.toolRenames);
    if (c.toolRenames) {
      EXPECT_EQ(dump(path), dump(theirs));
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].find("uses it"), std::string::npos) << messages[0];
    }
  }
}

// The other file of a move held by another connection: the message names that file, not ours.
TEST_F(SchemaFaults, MoveFromOrToAHeldFileNamesThatFile) {
  const std::string path = freshPath("local.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT); INSERT INTO t(a) VALUES ('x');"));
  const std::string other = copyOf(path, "other.db");
  auto holder = TliteDB::create();
  ASSERT_TRUE(holder->setfile(other));
  ASSERT_TRUE(holder->ExecParams("BEGIN EXCLUSIVE", {}, false));
  const std::function<bool(TliteDB&)> calls[] = {
      [&](TliteDB& d) { return d.ImportTable("t2", other, "t"); },
      [&](TliteDB& d) { return d.ExportTable("t", other, "t"); },
  };
  for (const auto& call : calls) {
    messages.clear();
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    EXPECT_FALSE(call(*db));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(other), std::string::npos) << messages[0];
    EXPECT_FALSE(raw(messages[0])) << messages[0];
  }
  holder->ExecParams("ROLLBACK", {}, false);
}

// A write lock another connection gives up well within the wait for a locked file: the members
// wait for it as DeleteColumn and addField do, instead of failing at once.
TEST_F(SchemaFaults, MembersWaitForABriefWriteLock) {
  const std::function<bool(TliteDB&)> calls[] = {
      [](TliteDB& d) { return d.swapColumns("t", "a", "c"); },
      [](TliteDB& d) { return d.swapRows("t", 1, 2); },
      [](TliteDB& d) { return d.insertField("t", "n", ftString, 0, "x", 0); },
      [](TliteDB& d) { TStringList w; w.add("a"); return d.copyTable("t", "cp", {}, w); },
  };
  int n = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE("call " + std::to_string(++n));
    const std::string path = freshPath("brief.db");
    ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b INT UNIQUE, c);"
                          "INSERT INTO t(a, b, c) VALUES ('x', 1, 'p'), ('y', 2, 'q');"));
    auto holder = TliteDB::create();
    ASSERT_TRUE(holder->setfile(path));
    ASSERT_TRUE(holder->ExecParams("BEGIN IMMEDIATE", {}, false));
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      holder->ExecParams("ROLLBACK", {}, false);
    });
    messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      EXPECT_TRUE(db->setfile(path));
      ok = call(*db);
    }
    release.join();
    EXPECT_TRUE(ok) << (messages.empty() ? "" : messages.front());
  }
}

// A table without row ids numbered by an integer-typed key that also holds a text key (the
// engine takes one): a new row still gets the next number, not one a row has.
TEST_F(SchemaFaults, NewRowOfAnIntegerKeyHoldingTextGetsAFreeNumber) {
  const std::string path = freshPath("mixed.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE w(k INT PRIMARY KEY, v TEXT) WITHOUT ROWID; INSERT INTO w VALUES (1, 'a'), ('x', 'd');"));
  messages.clear();
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    EXPECT_TRUE(TliteRead(db.get(), "w").addNewRow()) << (messages.empty() ? "" : messages.front());
    EXPECT_TRUE(db->addnewRow("w")) << (messages.empty() ? "" : messages.front());
  }
  EXPECT_EQ(cliQuery(path, "SELECT count(*) FROM w;"), "4");
}

}  // namespace schema_faults_test
