// Rows added, replaced, deleted, copied and swapped: values checked by the command-line tool
// (typeof and quote of every column), all-or-nothing under failures forced at each step.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace {
struct Rows : SqliteFixture {
  // File of the database under test, fresh for each test; values, dump and cliQuery read it
  // through the command-line tool rather than through db.
  std::string path;
  // Connection opened on path by SetUp; tests reset it to close the file before removing,
  // rebuilding or reading it byte for byte.
  std::unique_ptr<TliteDB> db;

  // The base fixture is set up first, then a fresh path and a new connection; the ASSERT stops the
  // test if the file can't be opened.
  void SetUp() override {
    SqliteFixture::SetUp();
    path = freshPath("rows.db");
    db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
  }
  // Every column of every row as the tool sees it: storage class and SQL literal.
  std::string values(const std::string& table, const std::string& columns) {
    // Worked example: columns "n,s" build "typeof(n) || ':' || quote(n) || ' ' || typeof(s) || ':'
    // || quote(s)", so a row reads as "1 integer:7 text:'d'". Names are split on commas with no
    // trimming, so the list must have no spaces.
    std::string select;
    std::string rest = columns;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string c = rest.substr(0, comma);
      select += (select.empty() ? "" : " || ' ' || ") + std::string("typeof(") + c + ") || ':' || quote(" + c + ")";
      // When no comma remains, find gave npos, the substr above took the whole rest, and rest
      // becomes empty, ending the loop.
      rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    return cliQuery(path, "SELECT ROWID || ' ' || " + select + " FROM " + table + " ORDER BY ROWID;");
  }
};

// Both empty forms take the column defaults (rows 1 and 2), a values string is run as SQL
// literals, and '?' is bound from one Tbytes, a vector of them, or typed TsqlParams.
TEST_F(Rows, SingleRowFormsRunTheCallersValuesOrBindThem) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(n INTEGER DEFAULT 7, s TEXT DEFAULT 'd', b BLOB)"));
  EXPECT_TRUE(db->addnewRow("t"));
  EXPECT_TRUE(db->addnewRow("t", ""));
  EXPECT_TRUE(db->addnewRow("t", "1, 'it''s', NULL"));
  Tbytes one = {0, 1}, two = {2};
  EXPECT_TRUE(db->addnewRow("t", "2, 'one', ?", &one));
  EXPECT_TRUE(db->ExecSQL("CREATE TABLE u(a BLOB, b BLOB)"));
  EXPECT_TRUE(db->addnewRow("u", "?, ?", std::vector<const Tbytes*>{&one, &two}));
  // 13 bytes with an embedded NUL plus 5000 'x' make 5013; quote in the expected output stops at
  // the NUL, while the length check below shows every byte was stored.
  const std::string hostile = std::string("a'b\"c`d]e;f\0g", 13) + std::string(5000, 'x');
  EXPECT_TRUE(db->addnewRow("t", TsqlParams{TsqlParam::ofInt(3), TsqlParam::ofText(hostile), TsqlParam::ofBytes(&one)}));
  EXPECT_EQ(values("t", "n,s,b"),
            "1 integer:7 text:'d' null:NULL\n2 integer:7 text:'d' null:NULL\n3 integer:1 text:'it''s' null:NULL\n"
            "4 integer:2 text:'one' blob:X'0001'\n5 integer:3 text:'a''b\"c`d]e;f' blob:X'0001'");
  EXPECT_EQ(cliQuery(path, "SELECT length(CAST(s AS BLOB)) FROM t WHERE n = 3;"), "5013");
  EXPECT_EQ(values("u", "a,b"), "1 blob:X'0001' blob:X'02'");
  // Cleared so the check below sees only the report of the missing table.
  messages.clear();
  EXPECT_FALSE(db->addnewRow("nosuch"));
  EXPECT_FALSE(messages.empty());
}

TEST_F(Rows, AddnewRowsBindsEveryValueAndAddsAllRowsOrNone) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a, b INTEGER UNIQUE)"));
  TStringList columns, list;
  columns.add("a");
  columns.add("b");
  // Values are taken in pairs per column: (it's, 2) and (x"y, 4); the odd fifth value adds no row.
  // The text "2" reads back as integer through b's INTEGER affinity.
  for (const char* v : {"it's", "2", "x\"y", "4", "5"}) list.add(v);
  EXPECT_TRUE(db->addnewRows("t", columns, list));
  EXPECT_EQ(values("t", "a,b"), "1 text:'it''s' integer:2\n2 text:'x\"y' integer:4");

  // The third row breaks the unique column: none of the new rows stays.
  TStringList clash;
  // The third pair repeats b = 2, already stored; the rows for p and q go too, so the count stays
  // 2.
  for (const char* v : {"p", "10", "q", "11", "r", "2"}) clash.add(v);
  messages.clear();
  EXPECT_FALSE(db->addnewRows("t", columns, clash));
  EXPECT_FALSE(messages.empty());
  EXPECT_EQ(db->GetRowCount("t"), 2);

  // An empty column list is refused and adds nothing.
  EXPECT_FALSE(db->addnewRows("t", TStringList(), list));
  EXPECT_EQ(db->GetRowCount("t"), 2);

  // Inside the caller's transaction the rows join it.
  ASSERT_TRUE(db->beginUpdate());
  TStringList more;
  more.add("m");
  more.add("20");
  EXPECT_TRUE(db->addnewRows("t", columns, more));
  db->rollback();
  EXPECT_EQ(db->GetRowCount("t"), 2);
}

TEST_F(Rows, SetTableAndDeleteReplaceRowsWholeOrNotAtAll) {
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a TEXT, b INTEGER NOT NULL)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE other(x)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES ('old', 1), ('old2', 2)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO other VALUES (1)"));
  TStringList fresh;
  // Five values for two columns give two rows; the old rows 'old' and 'old2' are replaced and the
  // lone "n3" adds no row.
  for (const char* v : {"n1", "10", "n2", "20", "n3"}) fresh.add(v);
  EXPECT_TRUE(db->setTable("t", fresh));
  EXPECT_EQ(values("t", "a,b"), "1 text:'n1' integer:10\n2 text:'n2' integer:20");

  // A failing insert keeps the rows that were there.
  const std::string before = dump(path);
  TStringList bad;
  for (const char* v : {"x", "1", "y"}) bad.add(v);
  // The empty fourth value makes the second row's b equal '', which the trigger aborts after the
  // row for x went in.
  bad.add("");
  ASSERT_TRUE(db->ExecSQL("CREATE TRIGGER nob BEFORE INSERT ON t WHEN NEW.b = '' BEGIN SELECT RAISE(ABORT, 'no b'); END"));
  const std::string withTrigger = dump(path);
  EXPECT_FALSE(db->setTable("t", bad));
  EXPECT_EQ(dump(path), withTrigger);
  EXPECT_NE(before, withTrigger);

  // Only the row with a = 'n1' goes; 'n2' stays.
  EXPECT_TRUE(db->Delete("t", TwhereClause::equals("a", "n1")));
  EXPECT_EQ(db->GetRowCount("t"), 1);
  ASSERT_TRUE(db->beginUpdate());
  EXPECT_TRUE(db->Delete("t", {}));  // joins the open transaction
  EXPECT_TRUE(db->endUpdate());
  EXPECT_EQ(db->GetRowCount("t"), 0);
  // Deleting every row of t leaves the other table's row alone.
  EXPECT_EQ(db->GetRowCount("other"), 1);
  EXPECT_FALSE(db->Delete("nosuch", {}));
}

// A row of every storage class, and a key column that must stay.
const char* const kMixed =
    "CREATE TABLE m(id INTEGER PRIMARY KEY, t TEXT, i INTEGER, r REAL, b BLOB, n, d DOUBLE);"
    "INSERT INTO m VALUES (1, 'a,''b', 9007199254740993, 0.30000000000000004, X'00FF00', NULL, 1e300);"
    "INSERT INTO m VALUES (2, NULL, NULL, -0.1, X'', 'n', NULL);"
    "INSERT INTO m VALUES (3, 'c', 5, 2.5, NULL, 4.5, 7);";
// The columns of m in declared order, for values().
const char* const kMixedColumns = "id,t,i,r,b,n,d";

TEST_F(Rows, CopiesAndSwapsKeepValuesAsStored) {
  ASSERT_TRUE(cli(path, kMixed));
  // 9007199254740993 is 2^53 + 1, which a double can't hold, so reading it back as integer shows
  // the value was not carried through a double. d's DOUBLE affinity turns the stored 7 into real
  // 7.0.
  const std::string row1 = "integer:9007199254740993 real:3.00000000000000044408e-01 blob:X'00FF00' null:NULL real:1.0e+300";
  const std::string row2 = "null:NULL real:-0.1 blob:X'' text:'n' null:NULL";
  const std::string row3 = "integer:5 real:2.5 null:NULL real:4.5 real:7.0";
  ASSERT_EQ(values("m", kMixedColumns), "1 integer:1 text:'a,''b' " + row1 + "\n2 integer:2 null:NULL " + row2 +
                                            "\n3 integer:3 text:'c' " + row3);
  // Every column but id is exchanged: row 1 now holds row 2's contents and the reverse.
  EXPECT_TRUE(db->swapRows("m", 1, 2));
  EXPECT_EQ(values("m", kMixedColumns),
            "1 integer:1 null:NULL " + row2 + "\n2 integer:2 text:'a,''b' " + row1 + "\n3 integer:3 text:'c' " + row3);
  // Row 2's contents are written over row 3, whose id stays 3.
  EXPECT_TRUE(db->copyRow("m", 2, 3));
  EXPECT_EQ(values("m", kMixedColumns),
            "1 integer:1 null:NULL " + row2 + "\n2 integer:2 text:'a,''b' " + row1 + "\n3 integer:3 text:'a,''b' " + row1);

  // A missing row changes nothing.
  const std::string before = dump(path);
  EXPECT_FALSE(db->copyRow("m", 99, 1));
  EXPECT_FALSE(db->copyRow("m", 1, 99));
  EXPECT_FALSE(db->swapRows("m", 1, 99));
  EXPECT_EQ(dump(path), before);
}

// Contents exchanged where a unique index holds an exchanged column, all in one change: valid
// whenever the rows as they end are. Where the table's own check refuses a row so exchanged, the
// exchange is refused whole.
TEST_F(Rows, SwapRowsExchangesUniqueValues) {
  struct Case {
    const char* id;
    const char* schema;  // a table t, rows added in the order given
    const char* rows;
    const char* read;  // what the tool reads of t after rows 1 and 2 are exchanged; empty: refused
    // Column the output is sorted by; "n" for the case whose text key stays with its row while id
    // and u move.
    const char* order = "id";
  } cases[] = {
      {"unique text that takes NULL", "CREATE TABLE t(id INTEGER PRIMARY KEY, u TEXT UNIQUE, n)",
       "(1, 'a', 10), (2, 'b', 20), (3, 'c', 30)", "1|'b'|20\n2|'a'|10\n3|'c'|30"},
      {"unique integer, NOT NULL", "CREATE TABLE t(id INTEGER PRIMARY KEY, u INTEGER NOT NULL UNIQUE, n)",
       "(1, 5, 'x'), (2, 6, 'y'), (3, 7, 'z')", "1|6|'y'\n2|5|'x'\n3|7|'z'"},
      {"unique text, NOT NULL, STRICT", "CREATE TABLE t(id INTEGER PRIMARY KEY, u TEXT NOT NULL UNIQUE, n ANY) STRICT",
       "(1, 'a', 1), (2, 'b', 2.5), (3, 'c', X'00')", "1|'b'|2.5\n2|'a'|1\n3|'c'|X'00'"},
      {"unique blob, NOT NULL, STRICT", "CREATE TABLE t(id INTEGER PRIMARY KEY, u BLOB NOT NULL UNIQUE, n INT) STRICT",
       "(1, X'01', 1), (2, X'02', 2)", "1|X'02'|2\n2|X'01'|1"},
      {"unique pair", "CREATE TABLE t(id INTEGER PRIMARY KEY, u TEXT NOT NULL, n INT NOT NULL, UNIQUE (u, n))",
       "(1, 'a', 1), (2, 'a', 2), (3, 'b', 1)", "1|'a'|2\n2|'a'|1\n3|'b'|1"},
      {"unique expression", "CREATE TABLE t(id INTEGER PRIMARY KEY, u TEXT NOT NULL, n); CREATE UNIQUE INDEX tu ON t(lower(u))",
       "(1, 'A', 1), (2, 'b', 2)", "1|'b'|2\n2|'A'|1"},
      {"a text key stays with its row", "CREATE TABLE t(id INT NOT NULL, u INT UNIQUE NOT NULL, n TEXT PRIMARY KEY)",
       "(1, 1, 'p'), (2, 2, 'q')", "2|2|'p'\n1|1|'q'", "n"},
      {"without row ids, integer key", "CREATE TABLE t(id INTEGER PRIMARY KEY, u TEXT UNIQUE NOT NULL, n) WITHOUT ROWID",
       "(1, 'a', 1), (2, 'b', 2)", "1|'b'|2\n2|'a'|1"},
      {"a check on the unique column", "CREATE TABLE t(id INTEGER PRIMARY KEY, u INT NOT NULL UNIQUE CHECK (u < 10), n)",
       "(1, 8, 'x'), (2, 9, 'y')", "1|9|'y'\n2|8|'x'"},
      {"a row that would break the check", "CREATE TABLE t(id INTEGER PRIMARY KEY, u INT NOT NULL UNIQUE, n, CHECK (id < u))",
       "(1, 2, 'x'), (2, 5, 'y')", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case starts from a new file built by the tool; its bytes are saved before any
    // connection opens it.
    db.reset();
    std::remove(path.c_str());
    ASSERT_TRUE(cli(path, std::string(c.schema) + "; INSERT INTO t VALUES " + c.rows + ";"));
    const std::string before = testenv::readFile(path);
    db = TliteDB::create();
    ASSERT_TRUE(db->setfile(path));
    messages.clear();
    const bool ok = db->swapRows("t", 1, 2);
    // Closes the connection before the tool reads the table and the file is compared.
    db.reset();
    const std::string read = cliQuery(path, std::string("SELECT group_concat(id || '|' || quote(u) || '|' || quote(n), "
                                                        "char(10)) FROM (SELECT * FROM t ORDER BY ") +
                                                c.order + ");");
    // An empty read string marks a case whose swap must be refused.
    if (*c.read) {
      EXPECT_TRUE(ok) << (messages.empty() ? "" : messages[0]);
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(read, c.read);
      EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(messages.size(), 1u);
      // Byte-for-byte comparison of the whole file, stricter than the dumps used elsewhere.
      EXPECT_TRUE(testenv::readFile(path) == before);
    }
  }
}

// Deleting and changing rows lets the foreign keys act as the schema declares them: a cascade
// takes the children along, a reference without an action refuses the change. The connection's
// own setting is back afterwards.
TEST_F(Rows, DeletesAndChangesLetForeignKeysActAsDeclared) {
  // chi.pid cascades on delete; chi.pcode references par.code with no action.
  ASSERT_TRUE(cli(path, "CREATE TABLE par(id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
                        "CREATE TABLE chi(id INTEGER PRIMARY KEY, pid REFERENCES par(id) ON DELETE CASCADE,"
                        " pcode REFERENCES par(code));"
                        "INSERT INTO par VALUES (1, 'A'), (2, 'B'), (3, 'C');"
                        "INSERT INTO chi VALUES (1, 1, NULL), (2, 2, NULL), (3, NULL, 'C');"));
  const auto children = [&] { return cliQuery(path, "SELECT group_concat(id) FROM chi;"); };
  messages.clear();
  // Deleting parent 2 cascades to child 2, leaving children 1 and 3.
  EXPECT_TRUE(db->Delete("par", TwhereClause::equals("id", 2)));
  EXPECT_EQ(children(), "1,3");
  EXPECT_TRUE(messages.empty());
  const std::string before = testenv::readFile(path);
  // Parent 3 is still referenced by child 3 through pcode = 'C' with no action, so both this
  // delete and the change of its code below are refused, one message each.
  EXPECT_FALSE(db->Delete("par", TwhereClause::equals("id", 3)));
  TliteRead par(db.get(), "par");
  EXPECT_FALSE(par.setstr(par.indexOf("code"), 1, "Z"));  // the second row, 'C'
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_TRUE(testenv::readFile(path) == before);
  // Checked on db's own handle, because the foreign-key setting belongs to the connection, not to
  // the file.
  EXPECT_EQ(q->SQLite3_ForeignKeys(db->db(), -1), 0);
  EXPECT_EQ(cliQuery(path, "PRAGMA foreign_key_check; PRAGMA integrity_check;"), "ok");
}

TEST_F(Rows, SwapRowidsUsesAnUnusedIdAndNeedsBothRows) {
  ASSERT_TRUE(cli(path, "CREATE TABLE t(s TEXT); INSERT INTO t(ROWID, s) VALUES (1, 'a'), (2, 'b'), (999999, 'z');"));
  // Rows 1 and 999999 exchange their contents' rowids: 'a' moves to 999999 and 'z' to 1.
  EXPECT_TRUE(db->swapRowids("t", 1, 999999));
  EXPECT_EQ(cliQuery(path, "SELECT ROWID, s FROM t ORDER BY ROWID;"), "1|z\n2|b\n999999|a");
  const std::string before = dump(path);
  // Rowid 5 does not exist, so the exchange is refused and the file is unchanged.
  EXPECT_FALSE(db->swapRowids("t", 2, 5));
  EXPECT_FALSE(db->swapRowids("nosuch", 1, 2));
  EXPECT_EQ(dump(path), before);
}

// Each operation with a failure forced at each of its steps in turn: a failed operation leaves
// the database as it was, a successful one as the clean run does.
TEST_F(Rows, AFailureAtAnyStepLeavesTheDatabaseAsItWas) {
  ASSERT_TRUE(cli(path, std::string(kMixed) + "CREATE TABLE other(x); INSERT INTO other VALUES ('keep');"));
  // Every run below opens its own connection, so the test's connection is closed first.
  db.reset();
  using Op = std::function<bool(TliteDB&)>;
  TStringList columns, list;
  columns.add("t");
  columns.add("i");
  for (const char* v : {"p", "1", "q", "2"}) list.add(v);
  const std::vector<std::pair<const char*, Op>> ops = {
      {"swapRows", [](TliteDB& d) { return d.swapRows("m", 1, 3); }},
      {"copyRow", [](TliteDB& d) { return d.copyRow("m", 1, 2); }},
      {"swapRowids", [](TliteDB& d) { return d.swapRowids("m", 1, 3); }},
      {"addnewRows", [&](TliteDB& d) { return d.addnewRows("m", columns, list); }},
      {"setTable", [&](TliteDB& d) { return d.setTable("other", list); }},
  };
  for (const auto& [label, op] : ops) {
    const char* name = label;  // a structured binding is not captured by a lambda before clang 16
    // A copy run once with no failure gives the expected dump of a successful run.
    const std::string clean = copyOf(path, "clean.db");
    {
      auto d = TliteDB::create();
      ASSERT_TRUE(d->setfile(clean));
      ASSERT_TRUE(op(*d)) << name;
    }
    const std::string expected = dump(clean);
    const std::string before = dump(path);
    // The callback gets the file after a run with the given step failing and whether the operation
    // reported success.
    forEachFailingStep(path, op, [&](const std::string& file, bool ok, int step) {
      EXPECT_EQ(dump(file), ok ? expected : before) << name << " failing at step " << step;
      // A run that reports success must not be one in which its forced failure fired.
      EXPECT_TRUE(!ok || !StepFailure::fired) << name << " succeeded with step " << step << " failing";
    });
  }
}
}  // namespace
