// What the table members keep of a user's schema beyond the cases the tool's own checks catch:
// row exchanges that leave other tables' rows alone, moves that keep a table's indices and
// triggers, copies of wanted columns that keep what still holds, and refusals in words.
#include "tests/storage/sqlite_fixture.h"

#include <string>
#include <vector>

namespace schema_kept_test {

struct SchemaKept : SqliteFixture {};

// Exchanging two parent rows while foreign keys are enforced: their children keep pointing at
// the same numbers and none is deleted by an ON DELETE action.
TEST_F(SchemaKept, SwapOfParentRowsLeavesTheirChildren) {
  const std::string path = freshPath("fk.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE p(id INTEGER PRIMARY KEY, name TEXT UNIQUE);"
                        "CREATE TABLE c(pid REFERENCES p(id) ON DELETE CASCADE, v);"
                        "CREATE TABLE lg(x); CREATE TRIGGER pu AFTER INSERT ON p BEGIN INSERT INTO lg VALUES (new.name); END;"
                        "INSERT INTO p(name) VALUES ('a'), ('b'); INSERT INTO c VALUES (1, 'one'), (2, 'two');"
                        "DELETE FROM lg;"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    ASSERT_TRUE(db->ExecSQL("PRAGMA foreign_keys = ON", {}, false));
    EXPECT_TRUE(db->swapRows("p", 1, 2));
    EXPECT_EQ(db->getstr("PRAGMA foreign_keys"), "1");  // enforced again after the exchange
    // Inside a transaction the keys cannot be set aside: refused in words, nothing changed.
    ASSERT_TRUE(db->beginUpdate());
    messages.clear();
    EXPECT_FALSE(db->swapRows("p", 1, 2));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("foreign keys are enforced"), std::string::npos) << messages[0];
    db->rollback();
  }
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(id || name, ' ') FROM p;"), "1b 2a");
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(pid || v, ' ') FROM c;"), "1one 2two");
  EXPECT_EQ(cliQuery(path, "PRAGMA foreign_key_check;"), "");
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
}

// Rows of a table without a key, and of a table keyed by text: the row numbers stay, the
// contents move (the text key with its row's number, as it does not move).
TEST_F(SchemaKept, SwapKeepsRowNumbersAndTextKeys) {
  const std::string path = freshPath("keys.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE n(v UNIQUE, w); INSERT INTO n VALUES ('a', 1), ('b', 2);"
                        "CREATE TABLE k(code TEXT PRIMARY KEY, v UNIQUE); INSERT INTO k VALUES ('x', 1), ('y', 2);"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    EXPECT_TRUE(db->swapRows("n", 1, 2));
    EXPECT_TRUE(db->swapRows("k", 1, 2));
    EXPECT_TRUE(db->swapRows("k", 2, 2));
    EXPECT_FALSE(db->swapRows("k", 1, 9));
  }
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(rowid || v || w, ' ') FROM n;"), "1b2 2a1");
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(rowid || code || v, ' ') FROM k ORDER BY rowid;"), "1x2 2y1");
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
}

// A table sent to another file keeps its indices there, under a free name where the file has
// the name already; one whose column was left out of a wanted-column move is left out, and so is
// a trigger naming a table that does not come along.
TEST_F(SchemaKept, MovesKeepIndicesAndTriggers) {
  const std::string path = freshPath("moves.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, c INT, d TEXT); CREATE UNIQUE INDEX tu ON t(c);"
                        "CREATE INDEX td ON t(d) WHERE d IS NOT NULL; CREATE TABLE lg(x);"
                        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO lg VALUES (new.c); END;"
                        "INSERT INTO t(c, d) VALUES (1, 'p'), (2, 'q');"));
  const std::string other = freshPath("other.db");
  const std::string named = copyOf(path, "named.db");
  TStringList wanted;
  wanted.add("id");
  wanted.add("c");
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    ASSERT_TRUE(db->ExportTable("t", other, "t2"));
    ASSERT_TRUE(db->ImportTable("t3", named, "t", {}, &wanted));
  }
  EXPECT_EQ(cliQuery(other, "SELECT type || ' ' || name || ' ' || tbl_name FROM sqlite_master WHERE type <> 'table' ORDER BY name;"),
            "index td t2\nindex tu t2");
  EXPECT_EQ(cliQuery(path, "SELECT name FROM sqlite_master WHERE tbl_name = 't3' AND type <> 'table' ORDER BY name;"), "tu_2");
  EXPECT_EQ(cliQuery(other, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
}

// Wanted-column creation texts: what still holds is kept, what names a column left out goes.
TEST_F(SchemaKept, WantedColumnTextsKeepWhatStillHolds) {
  const std::string path = freshPath("wanted.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, a INT, b INT CONSTRAINT ba CHECK (b > a) CHECK (b < 9), "
                        "s AS (a + b), u AS (s * 2), c TEXT CHECK (length(c) < 5) REFERENCES p(a));"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  struct Case {
    std::vector<std::string> wanted;
    const char* text;
  } cases[] = {
      {{"id", "b", "s", "u", "c"},
       "CREATE TABLE `t` (id INTEGER PRIMARY KEY,\rb INT CHECK (b < 9),\rc TEXT CHECK (length(c) < 5) REFERENCES p(a))"},
      {{"a", "b", "s"}, "CREATE TABLE `t` (a INT,\rb INT CONSTRAINT ba CHECK (b > a) CHECK (b < 9),\rs AS (a + b))"},
  };
  for (const Case& c : cases) {
    TStringList wanted;
    for (const auto& w : c.wanted) wanted.add(w);
    EXPECT_EQ(db->TableCreationStr("t", wanted), c.text);
  }
}

// Refusals told in words, with the file left as it was: a reorder the tool's integrity check
// would flag, a rename onto a name taken.
TEST_F(SchemaKept, RefusalsInWords) {
  const std::string path = freshPath("refuse.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE w(k INTEGER PRIMARY KEY, v TEXT, g AS (upper(v))) WITHOUT ROWID;"
                        "INSERT INTO w(k, v) VALUES (1, 'a');"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    messages.clear();
    EXPECT_FALSE(db->swapColumns("w", "v", "g"));
    EXPECT_FALSE(db->renameColumn("w", "v", "G"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("computed column g must come after v"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("has a column of that name already"), std::string::npos) << messages[1];
    EXPECT_TRUE(db->swapColumns("w", "k", "v"));  // g still after v
  }
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(name) FROM pragma_table_xinfo('w');"), "v,k,g");
}

// An integer key that also holds text and reals: new rows, copies and inserted rows are
// numbered past the highest number, never onto a number a row has.
TEST_F(SchemaKept, IntegerKeyHoldingTextAndRealsNumbersNewRows) {
  const std::string path = freshPath("mixed.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE w(k INT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
                        "INSERT INTO w VALUES (1, 'a'), (2.5, 'b'), ('x', 'c');"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    TliteRead w(db.get(), "w");
    EXPECT_TRUE(w.copyRows("k = 1", ""));
    EXPECT_TRUE(w.insertNewRow(1, false));
  }
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(quote(k) || ifnull(v, '-'), ' ') FROM (SELECT k, v FROM w ORDER BY k);"),
            "1- 2.5b 3a 4a 'x'c");
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
}

}  // namespace schema_kept_test
