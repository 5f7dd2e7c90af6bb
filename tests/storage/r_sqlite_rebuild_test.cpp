// Column editing and table copies. The tool checks every result (integrity, the columns with
// their types, defaults and constraints, indices, triggers, every value with its storage
// class), and every operation is run again with a failure forced at each of its steps.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/r_sqlite_sqltext.h"
#include "tests/storage/sqlite_fixture.h"
#include "tests/support/log_since.h"

namespace {
// Each case pairs a CREATE TABLE text with the definitions splitCreate should cut it into, the
// name definitionName gives each one, and the text after the closing parenthesis. Commas inside
// parentheses, inside names quoted in any of the four styles, inside string literals or inside
// comments must not end a definition.
TEST(SqlText, CutsDefinitionsOnlyAtTopLevelCommas) {
  // The definitions and names vectors run in parallel; an empty name marks a table constraint such
  // as CHECK, PRIMARY KEY, FOREIGN KEY or CONSTRAINT k UNIQUE. Names come back unquoted with
  // doubled quote characters undone, so `c,``3` gives c,`3 and 'd,''4' gives d,'4.
  struct Case {
    const char* sql;
    std::vector<std::string> definitions, names;
    const char* tail;
  } cases[] = {
      {"CREATE TABLE t(a TEXT, b DECIMAL(10,2), c DATETIME DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')))",
       {"a TEXT", "b DECIMAL(10,2)", "c DATETIME DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))"},
       {"a", "b", "c"},
       ""},
      {"CREATE TABLE \"t(\" (\"a,1\" TEXT, [b,2] INT, `c,``3` REAL, 'd,''4' BLOB, e TEXT DEFAULT 'x,y' -- note, here\n"
       ", CHECK (e <> 'a,)'), PRIMARY KEY (\"a,1\", [b,2]))",
       {"\"a,1\" TEXT", "[b,2] INT", "`c,``3` REAL", "'d,''4' BLOB", "e TEXT DEFAULT 'x,y'", "CHECK (e <> 'a,)')",
        "PRIMARY KEY (\"a,1\", [b,2])"},
       {"a,1", "b,2", "c,`3", "d,'4", "e", "", ""},
       ""},
      {"CREATE TABLE IF NOT EXISTS main.t (x /* a, b */ INTEGER, y) WITHOUT ROWID",
       {"x   INTEGER", "y"}, {"x", "y"}, "WITHOUT ROWID"},
      {"CREATE TEMP TABLE t(CONSTRAINT k UNIQUE (a), a, FOREIGN KEY (a) REFERENCES p(id))",
       {"CONSTRAINT k UNIQUE (a)", "a", "FOREIGN KEY (a) REFERENCES p(id)"}, {"", "a", ""}, ""},
  };
  // In the third case the block comment becomes a single space ("x   INTEGER"), a line comment is
  // dropped with its newline, and WITHOUT ROWID lands in tail. Every expectation streams the
  // case's SQL so a failure names its input.
  for (const Case& c : cases) {
    sqltext::TcreateText parts;
    ASSERT_TRUE(sqltext::splitCreate(c.sql, parts)) << c.sql;
    EXPECT_EQ(parts.definitions, c.definitions) << c.sql;
    EXPECT_EQ(parts.tail, c.tail) << c.sql;
    std::vector<std::string> names;
    for (const auto& d : parts.definitions) names.push_back(sqltext::definitionName(d));
    EXPECT_EQ(names, c.names) << c.sql;
  }
  // The same parts object is reused for every refused text, so a refusal is checked only through
  // the return value.
  sqltext::TcreateText parts;
  // None of these has a complete definition list to split: an empty text, an index, an unclosed
  // parenthesis, an empty definition after the last comma, and a table made from a SELECT.
  for (const char* bad : {"", "CREATE INDEX i ON t(a)", "CREATE TABLE t(a, b", "CREATE TABLE t(a,)", "CREATE TABLE t AS SELECT 1"})
    EXPECT_FALSE(sqltext::splitCreate(bad, parts)) << bad;
  // usesAny matches an identifier without regard to case, even when it is quoted ("Note" finds
  // note), but not a word inside a string literal and not the keyword KEY in PRIMARY KEY.
  EXPECT_TRUE(sqltext::usesAny("CREATE INDEX i ON t(\"Note\")", {"note"}));
  EXPECT_FALSE(sqltext::usesAny("CREATE INDEX i ON t(a) WHERE b <> 'note'", {"note"}));
  EXPECT_FALSE(sqltext::usesAny("PRIMARY KEY (a)", {"key"}));
}

// A table of the cases the issue names: a default with commas, DECIMAL(10,2), CHECK
// constraints, names quoted each way, a comment, indices, a trigger and a view; a table of our
// own builder's; and tables that must come out untouched.
const char* const kSchema =
    "CREATE TABLE other(x TEXT); INSERT INTO other VALUES ('keep');"
    "CREATE TABLE t1_backup(y); INSERT INTO t1_backup VALUES ('mine');"
    "CREATE TABLE t(\n"
    "  \"id\" INTEGER PRIMARY KEY,\n"
    "  [name, full] TEXT NOT NULL DEFAULT 'a,b',\n"
    "  `price` DECIMAL(10,2) CHECK (price >= 0),\n"
    "  'stamp' DATETIME DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),\n"
    "  note TEXT, -- a comment, with a comma\n"
    "  pic BLOB,\n"
    "  CHECK (length(\"name, full\") < 100)\n"
    ");\n"
    "CREATE INDEX t_price ON t(price);\n"
    "CREATE UNIQUE INDEX t_name ON t(\"name, full\", note);\n"
    "CREATE TRIGGER t_note AFTER UPDATE OF note ON t BEGIN UPDATE other SET x = x; END;\n"
    "CREATE VIEW v AS SELECT id FROM t;\n"
    "INSERT INTO t VALUES (1, 'Ann', 1.5, '2024-01-01', NULL, X'0001');\n"
    "INSERT INTO t VALUES (5, 'B,\"o\"', 10, '2024', '  spaced  ', NULL);\n"
    "INSERT INTO t VALUES (9, 'C', 0.1, NULL, '', X'');\n";

// Every test starts from a new file holding kSchema as the sqlite3 shell wrote it, plus the table
// own written through the tool's own builder, so each edit meets definitions written both ways.
struct Rebuild : SqliteFixture {
  std::string path;

  // The base SetUp runs first, as a gtest fixture that overrides SetUp must call it itself.
  void SetUp() override {
    SqliteFixture::SetUp();
    path = freshPath("rebuild.db");
    ASSERT_TRUE(cli(path, kSchema));
    auto db = TliteDB::create();  // a table as our own builder writes it: backticks, DATETIME default
    ASSERT_TRUE(db->setfile(path));
    db->startTable("own");
    db->addField("a", ftString);
    db->addField("b", ftInteger, "3");
    db->addField("c", ftDateTime);
    // finishTable signals failure with a negative result, so any value from zero up is taken as
    // success.
    ASSERT_GE(db->finishTable(), 0);
    // The first row stores b as an explicit NULL rather than its default 3, so a rebuild that
    // re-applied defaults would be caught by the value checks.
    ASSERT_TRUE(db->ExecSQL("INSERT INTO own(a, b, c) VALUES ('x', NULL, 'then'), (NULL, 2, NULL)"));
  }

  // What the tool sees of a table: integrity, columns (name, type, not null, default, key),
  // indices and triggers, the untouched tables, and every value with its storage class (or only
  // the class, for values made from the clock).
  static std::string state(const std::string& file, const std::string& table, bool exactValues = true) {
    // The query runs the integrity check, lists each column with type, not-null flag, default and
    // key position, lists the table's indices and triggers by name, and reads the untouched tables
    // and the view; one values line per column is appended below.
    std::string sql = "PRAGMA integrity_check;"
                      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "');"
                      "SELECT type, name FROM sqlite_master WHERE type IN ('index', 'trigger') AND tbl_name = '" +
                      table + "' ORDER BY name;"
                      "SELECT * FROM other; SELECT * FROM t1_backup; SELECT count(*) FROM v;";
    // Column names come from a separate shell query, one per line. The last name has no trailing
    // newline, so end falls back to the size; with "id\nname, full" the loop adds two queries and
    // then at = size + 1 ends it.
    std::string columns = cliQuery(file, "SELECT name FROM pragma_table_info('" + table + "');");
    for (size_t at = 0; at < columns.size();) {
      size_t end = columns.find('\n', at);
      if (end == std::string::npos) end = columns.size();
      sql += valuesQuery(table, columns.substr(at, end - at), exactValues);
      at = end + 1;
    }
    return cliQuery(file, sql);
  }
  // One line: the column's values, each with its row id and storage class.
  static std::string valuesQuery(const std::string& table, const std::string& column, bool exact) {
    // Wrapping the name in double quotes lets names holding a comma and a space, such as "name,
    // full", be used as one identifier.
    std::string c = "\"" + column + "\"";
    // With exact values row 1 of t's price column reads "1=real:1.5", so a value kept but turned
    // from real into text would not match; without them only "1=real" is compared, for columns
    // filled from the clock whose values differ from run to run.
    std::string what = exact ? "typeof(" + c + ") || ':' || quote(" + c + ")" : "typeof(" + c + ")";
    return "SELECT group_concat(v, ' ') FROM (SELECT ROWID || '=' || " + what + " AS v FROM \"" + table +
           "\" ORDER BY ROWID);";
  }
  // One line per column, used to compare a column after an edit with the same or renamed column in
  // the original file.
  static std::string values(const std::string& file, const std::string& table, const std::string& column) {
    return cliQuery(file, valuesQuery(table, column, true));
  }
  // The names are joined with commas, so "name, full" reads like two entries; the expected strings
  // are written the same way, e.g. "id,name, full,price,stamp,note,pic".
  static std::string columns(const std::string& file, const std::string& table) {
    return cliQuery(file, "SELECT group_concat(name, ',') FROM pragma_table_info('" + table + "');");
  }
  // Indices SQLite makes itself for UNIQUE and PRIMARY KEY constraints have no sql text and are
  // left out, so for t only t_name, t_note and t_price count, in name order.
  static std::string indices(const std::string& file, const std::string& table) {
    return cliQuery(file, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type IN "
                          "('index', 'trigger') AND tbl_name = '" + table + "' AND sql IS NOT NULL ORDER BY name);");
  }
};

// One column operation, the table it touches, and what must hold after it on a copy of the fixture
// file.
struct Edit {
  const char* name;
  std::function<bool(TliteDB&)> op;
  const char* table;
  // Comma-joined in the form columns() returns.
  const char* columns;  // afterwards, in order
  const char* indices;  // and triggers, by name
  // Each pair compares values() of the column after the edit with the column before it in the
  // original file, so a rename checks note against remark row by row.
  std::vector<std::pair<const char*, const char*>> kept;  // column before, column after: same values
  // False only where a new column takes a clock default, because the clean run and the later runs
  // fill it at different moments.
  bool exactValues = true;
};

// The list is built once on first call and shared by both tests that replay it. Positions read as
// 0 for first, -1 for last, 99 past the end also last, and 1 after the first column (own becomes
// a,m,b,c); column names match without regard to case, and DeleteColumns takes names separated by
// |, quoted or not.
const std::vector<Edit>& edits() {
  static const std::vector<Edit> list = {
      {"insert first", [](TliteDB& d) { return d.insertField("t", "extra", ftInteger, 0, "7", 0); }, "t",
       "extra,id,name, full,price,stamp,note,pic", "t_name,t_note,t_price",
       {{"id", "id"}, {"name, full", "name, full"}, {"price", "price"}, {"stamp", "stamp"}, {"note", "note"}, {"pic", "pic"}}},
      {"insert a clock default last", [](TliteDB& d) { return d.insertField("t", "made", ftDateTime, -1, "", 0); }, "t",
       "id,name, full,price,stamp,note,pic,made", "t_name,t_note,t_price", {{"note", "note"}, {"pic", "pic"}}, false},
      {"insert beyond the end", [](TliteDB& d) { return d.insertField("t", "tail", ftString, 99, "", 0); }, "t",
       "id,name, full,price,stamp,note,pic,tail", "t_name,t_note,t_price", {{"price", "price"}, {"note", "note"}}},
      {"swap", [](TliteDB& d) { return d.swapColumns("t", "PRICE", "note"); }, "t", "id,name, full,note,stamp,price,pic",
       "t_name,t_note,t_price", {{"price", "price"}, {"note", "note"}, {"stamp", "stamp"}, {"name, full", "name, full"}}},
      {"delete two", [](TliteDB& d) { return d.DeleteColumns("t", "stamp | \"pic\""); }, "t", "id,name, full,price,note",
       "t_name,t_note,t_price", {{"price", "price"}, {"name, full", "name, full"}, {"note", "note"}}},
      {"delete a plain column", [](TliteDB& d) { return d.DeleteColumn("t", "pic"); }, "t",
       "id,name, full,price,stamp,note", "t_name,t_note,t_price", {{"note", "note"}}},
      {"rename", [](TliteDB& d) { return d.renameColumn("t", "note", "remark"); }, "t",
       "id,name, full,price,stamp,remark,pic", "t_name,t_note,t_price", {{"note", "remark"}, {"price", "price"}}},
      {"reorder and drop", [](TliteDB& d) {
         // Names not in the table (nosuch) are skipped, case is ignored (ID, PRICE), and columns
         // not listed are dropped: stamp goes, giving pic,id,note,price,name, full.
         TStringList w;
         for (const char* c : {"pic", "nosuch", "ID", "note", "PRICE", "name, full"}) w.add(c);
         return d.ReorderColumns("t", w);
       }, "t", "pic,id,note,price,name, full", "t_name,t_note,t_price",
       {{"pic", "pic"}, {"id", "id"}, {"note", "note"}, {"price", "price"}}},
      {"own table: insert in the middle", [](TliteDB& d) { return d.insertField("own", "m", ftDouble, 1, "", 0); }, "own",
       "a,m,b,c", "", {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
      {"own table: swap", [](TliteDB& d) { return d.swapColumns("own", "a", "c"); }, "own", "c,b,a", "",
       {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
  };
  // Returned by reference to the function-local static, which lives for the whole run.
  return list;
}

// Each edit runs on a fresh copy of the original file, so edits never build on one another.
TEST_F(Rebuild, EditsKeepDefinitionsIndicesAndValues) {
  for (const Edit& e : edits()) {
    const std::string file = copyOf(path, "edit.db");
    {
      // The inner block ends the database object's life before the shell reads the file.
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(file));
      messages.clear();
      EXPECT_TRUE(e.op(*db)) << e.name;
      // A successful edit must report nothing; if it does, the first message is printed with the
      // edit's name.
      EXPECT_TRUE(messages.empty()) << e.name << ": " << (messages.empty() ? "" : messages[0]);
    }
    EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check;"), "ok") << e.name;
    EXPECT_EQ(columns(file, e.table), e.columns) << e.name;
    EXPECT_EQ(indices(file, e.table), e.indices) << e.name;
    // Because storage classes are compared too, price must stay "1=real:1.5 5=integer:10
    // 9=real:0.1" and not come back as text.
    for (const auto& [before, after] : e.kept) {
      EXPECT_EQ(values(file, e.table, after), values(path, e.table, before)) << e.name << ": " << before;
    }
    // The other tables keep their single rows and the view v still counts t's three rows, so the
    // rebuild touched nothing outside t or own.
    EXPECT_EQ(cliQuery(file, "SELECT * FROM other; SELECT * FROM t1_backup; SELECT count(*) FROM v;"), "keep\nmine\n3")
        << e.name;
  }
}

// After inserting a column into t and into own, each original definition, its quoting style
// included, must appear unchanged in the shell's .schema output.
TEST_F(Rebuild, DefinitionsSurviveAsWritten) {
  const std::string file = copyOf(path, "defs.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  ASSERT_TRUE(db->insertField("t", "extra", ftInteger, 1, "", 0));
  ASSERT_TRUE(db->insertField("own", "first", ftString, 0, "it's", 0));
  const std::string schema = cliQuery(file, ".schema t");
  for (const char* part : {"[name, full] TEXT NOT NULL DEFAULT 'a,b'", "`price` DECIMAL(10,2) CHECK (price >= 0)",
                           "'stamp' DATETIME DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))",
                           "CHECK (length(\"name, full\") < 100)", "CREATE INDEX t_price ON t(price);",
                           "CREATE UNIQUE INDEX t_name ON t(\"name, full\", note);", "CREATE TRIGGER t_note"})
    EXPECT_NE(schema.find(part), std::string::npos) << part << " not in\n" << schema;
  // The inserted column comes first with its literal default, a has none, b keeps 3, and c keeps
  // the clock default the builder gave its datetime column.
  EXPECT_EQ(cliQuery(file, "SELECT name, dflt_value FROM pragma_table_info('own');"),
            "first|'it''s'\na|\nb|3\nc|strftime('%Y-%m-%dT%H:%M:%fZ','now')");
  // The constraints still hold.
  messages.clear();
  // price -1 breaks CHECK (price >= 0), so the engine refuses the row.
  EXPECT_FALSE(db->ExecSQL("INSERT INTO t(id, \"name, full\", price) VALUES (20, 'D', -1)"));
  // Row 1 also has name Ann but a NULL note, and NULLs never collide in a unique index, so this
  // row is accepted.
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t(id, \"name, full\", note) VALUES (21, 'Ann', 'z')"));
  // Now (Ann, z) already exists, so the unique index t_name refuses the copy.
  EXPECT_FALSE(db->ExecSQL("INSERT INTO t(id, \"name, full\", note) VALUES (22, 'Ann', 'z')"));  // unique index
  // Inserted through the shell with price left out: it stays NULL, which a CHECK does not reject,
  // so the output is "E|".
  EXPECT_EQ(cliQuery(file, "INSERT INTO t(id, \"name, full\") VALUES (30, 'E'); SELECT \"name, full\", price FROM t WHERE id = 30;"),
            "E|");
}

// Each call below must return false, and the file's full dump afterwards must equal the one taken
// before.
TEST_F(Rebuild, RefusalsChangeNothing) {
  const std::string before = dump(path);
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  TStringList none;
  none.add("nosuch");
  // PIC already exists as pic, since names are compared without regard to case.
  EXPECT_FALSE(db->renameColumn("t", "note", "PIC"));
  EXPECT_FALSE(db->renameColumn("t", "nosuch", "x"));
  EXPECT_FALSE(db->renameColumn("nosuch", "a", "b"));
  // Neither x nor y exists, so nothing is deleted.
  EXPECT_FALSE(db->DeleteColumns("t", "x|y"));
  EXPECT_FALSE(db->DeleteColumn("t", "nosuch"));
  EXPECT_FALSE(db->DeleteColumns("own", "a|b|c"));  // a table keeps one column
  EXPECT_FALSE(db->DeleteColumn("t", "price"));      // indexed
  // Refusal is all or none: pic could go on its own, but note cannot, so the whole call is
  // refused.
  EXPECT_FALSE(db->DeleteColumns("t", "pic|note"));  // note is indexed: pic stays too
  TStringList leavingOutNote;
  for (const char* c : {"id", "name, full", "price", "stamp", "pic"}) leavingOutNote.add(c);
  // Leaving out note, which the index t_name uses, is refused, while the reorder edit above could
  // drop stamp, which no index uses.
  EXPECT_FALSE(db->ReorderColumns("t", leavingOutNote));
  EXPECT_FALSE(db->swapColumns("t", "note", "nosuch"));
  // A list holding only unknown names would leave no column, so it is refused.
  EXPECT_FALSE(db->ReorderColumns("t", none));
  EXPECT_FALSE(db->insertField("t", "NOTE", ftString, 0, "", 0));
  EXPECT_FALSE(db->insertField("nosuch", "x", ftString, 0, "", 0));
  // T names the source table itself once case is ignored.
  EXPECT_FALSE(db->copyTable("t", "T"));
  EXPECT_FALSE(db->copyTable("nosuch", "u"));
  // The database object is released before the second dump reads the file.
  db.reset();
  EXPECT_EQ(dump(path), before);
}

// For each edit a clean run first records the expected state; forEachFailingStep then replays the
// edit on the original file with a failure forced at each step and hands the callback the file,
// whether the edit reported success, and the step.
TEST_F(Rebuild, AFailureAtAnyStepUndoesTheWholeEdit) {
  const std::string before = dump(path);
  for (const Edit& e : edits()) {
    const std::string clean = copyOf(path, "clean.db");
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(clean));
      ASSERT_TRUE(e.op(*db)) << e.name;
    }
    // Taken with the edit's own exactValues, so clock-filled columns are compared by storage class
    // only.
    const std::string expected = state(clean, e.table, e.exactValues);
    // A run that still reports success must reach exactly the clean state; a run that reports
    // failure must leave the file identical to the untouched dump.
    const int failures = forEachFailingStep(path, e.op, [&](const std::string& file, bool ok, int step) {
      if (ok) EXPECT_EQ(state(file, e.table, e.exactValues), expected) << e.name << " failing at step " << step;
      else EXPECT_EQ(dump(file), before) << e.name << " failing at step " << step;
    });
    // The returned count must be above zero, so an edit that never reaches a forced failure fails
    // here instead of passing unchecked.
    EXPECT_GT(failures, 0) << e.name;
  }
}

// Inside the caller's transaction an edit is a savepoint: its failure undoes the edit only.
TEST_F(Rebuild, AnEditInTheCallersTransactionUndoesOnlyItself) {
  // The caller's own transaction holds a row insert, a failing edit and a working edit, and only
  // the failing edit may be undone.
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  ASSERT_TRUE(db->beginUpdate());
  ASSERT_TRUE(db->ExecSQL("INSERT INTO other VALUES ('mine too')"));
  // Step 12 of this insertField is, per the comment, after the old table is dropped, so undoing it
  // must bring that table back.
  StepFailure::arm(12);  // after the old table is dropped
  EXPECT_FALSE(db->insertField("t", "extra", ftInteger, 0, "", 0));
  // fired shows the forced failure was really reached rather than the edit failing for another
  // reason.
  EXPECT_TRUE(StepFailure::fired);
  StepFailure::disarm();
  // The failed edit must not end or roll back the caller's transaction.
  EXPECT_TRUE(db->inTransaction());
  EXPECT_TRUE(db->swapColumns("t", "note", "pic"));
  ASSERT_TRUE(db->endUpdate());
  // 'mine too' survives the commit, so only the edit's own savepoint was undone.
  EXPECT_EQ(cliQuery(path, "SELECT * FROM other;"), "keep\nmine too");
  // No extra column appears, and note and pic are swapped by the later edit.
  EXPECT_EQ(columns(path, "t"), "id,name, full,price,stamp,pic,note");
  EXPECT_EQ(cliQuery(path, "PRAGMA integrity_check;"), "ok");
}

// TableCreationStr keeps the wanted list's order, skips unknown names, matches case-insensitively
// (A finds "a") and keeps each definition as written, joined by a comma and a carriage return
// under a backtick-quoted table name.
TEST_F(Rebuild, CreationTextOfWantedColumns) {
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE q(\"a\" TEXT, \"b\" INTEGER, [c] REAL)"));
  TStringList wanted;
  wanted.add("c");
  wanted.add("nosuch");
  wanted.add("A");
  EXPECT_EQ(db->TableCreationStr("q", wanted), "CREATE TABLE `q` ([c] REAL,\r\"a\" TEXT)");
  TStringList none;
  none.add("x");
  // When no wanted name exists, the result is an empty string rather than a table with no columns.
  EXPECT_EQ(db->TableCreationStr("q", none), "");
}

// Copies of t: whole, with a condition, with chosen columns, structure only, and into an attached
// file.
TEST_F(Rebuild, TablesCopyWholeByConditionOrByColumns) {
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  EXPECT_TRUE(db->copyTable("t", "u"));
  EXPECT_EQ(cliQuery(path, "SELECT count(*) FROM u;"), "3");
  // Values compared with their storage classes, so pic's blobs, the empty X'' included, come
  // through as blobs.
  EXPECT_EQ(values(path, "u", "pic"), values(path, "t", "pic"));
  EXPECT_EQ(values(path, "u", "price"), values(path, "t", "price"));
  EXPECT_GE(db->tables().indexOf("u"), 0);
  // Copying onto an existing name replaces that table, leaving only rows 5 and 9.
  EXPECT_TRUE(db->copyTable("t", "u", TwhereClause("id > 4")));  // replaces u
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(id) FROM u;"), "5,9");
  TStringList wanted;
  wanted.add("note");
  wanted.add("ID");
  // Columns come in the wanted order, ID matched without regard to case, and only the row whose
  // "name, full" is Ann.
  EXPECT_TRUE(db->copyTable("t", "w", TwhereClause::equals("name, full", "Ann"), wanted));
  EXPECT_EQ(columns(path, "w"), "note,id");
  // That row's note is NULL, and it stays NULL rather than becoming empty text.
  EXPECT_EQ(cliQuery(path, "SELECT typeof(note), id FROM w;"), "null|1");
  // The structure copy has t's columns in t's order and no rows.
  EXPECT_TRUE(db->copyTableStructure("t", "empty"));
  EXPECT_EQ(cliQuery(path, "SELECT count(*) FROM empty;"), "0");
  EXPECT_EQ(columns(path, "empty"), columns(path, "t"));

  // Into an attached database.
  const std::string second = freshPath("second.db");
  // Attaching the second file makes the schema name newdb usable in the copy's target.
  ASSERT_TRUE(db->ExecSQL("ATTACH DATABASE '" + second + "' AS newdb", {}, false));
  // A schema-qualified target with a quoted table name puts the copy into the attached file as t.
  EXPECT_TRUE(db->copyTable("t", "newdb.'t'"));
  EXPECT_EQ(cliQuery(second, "SELECT count(*) FROM t;"), "3");
  EXPECT_EQ(values(second, "t", "pic"), values(path, "t", "pic"));
  // Tables of the main file that are not involved keep their rows.
  EXPECT_EQ(cliQuery(path, "SELECT * FROM other; SELECT * FROM t1_backup;"), "keep\nmine");
}

// A copy of wanted columns keeps each table constraint whose columns it all keeps, and the table's
// options (WITHOUT ROWID only with the whole key); the log says what was left out.
TEST_F(Rebuild, CopiesOfWantedColumnsKeepTheConstraintsOfThoseColumns) {
  // k has a composite key, a foreign key, column and table CHECKs, a UNIQUE pair and both table
  // options, so each rule of what a column copy keeps is met at least once.
  const std::string file = freshPath("constrained.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE par(code TEXT PRIMARY KEY);"
                        "INSERT INTO par VALUES ('p'), ('q');"
                        "CREATE TABLE k(a TEXT NOT NULL, b INT, c REAL CHECK (c > 0), d TEXT, PRIMARY KEY (a, b),"
                        " FOREIGN KEY (d) REFERENCES par(code) ON DELETE CASCADE, CHECK (b < 100), UNIQUE (c, d))"
                        " WITHOUT ROWID, STRICT;"
                        "INSERT INTO k VALUES ('x', 1, 1.5, 'p'), ('y', 2, 2.5, 'q');"));
  // Wanted names give the copy's column order; a table constraint stays only if all its columns
  // are wanted, WITHOUT ROWID only with the whole primary key, and STRICT in each case shown.
  struct Case {
    const char* id;
    std::vector<const char*> wanted;
    const char* sql;       // the copy's creation text
    const char* leftOut;   // the log's lines about it
  } cases[] = {
      {"every column", {"b", "a", "c", "d"},
       "CREATE TABLE `copy` (b INT, a TEXT NOT NULL, c REAL CHECK (c > 0), d TEXT, PRIMARY KEY (a, b), FOREIGN KEY (d) "
       "REFERENCES par(code) ON DELETE CASCADE, CHECK (b < 100), UNIQUE (c, d)) WITHOUT ROWID, STRICT",
       ""},
      {"the key and c", {"a", "b", "c"},
       "CREATE TABLE `copy` (a TEXT NOT NULL, b INT, c REAL CHECK (c > 0), PRIMARY KEY (a, b), CHECK (b < 100)) "
       "WITHOUT ROWID, STRICT",
       "FOREIGN KEY (d) REFERENCES par(code) ON DELETE CASCADE\nUNIQUE (c, d)\n"},
      {"part of the key", {"a", "c", "d"},
       "CREATE TABLE `copy` (a TEXT NOT NULL, c REAL CHECK (c > 0), d TEXT, FOREIGN KEY (d) REFERENCES par(code) ON DELETE "
       "CASCADE, UNIQUE (c, d)) STRICT",
       "PRIMARY KEY (a, b)\nCHECK (b < 100)\nWITHOUT ROWID\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string copy = copyOf(file, "wanted.db");
    TStringList wanted;
    for (const char* w : c.wanted) wanted.add(w);
    // The mark makes lines() return only what is logged after it, so each case sees the log of its
    // own copy.
    testenv::LogSince log;
    log.mark();
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(copy));
      EXPECT_TRUE(db->copyTable("k", "copy", {}, wanted));
    }
    std::string leftOut;
    const std::string lines = log.lines();
    // Each log line carrying this text contributes what follows it up to the newline, so the
    // second case collects the foreign key and the UNIQUE pair, in that order.
    const std::string mark = "left out with the columns not wanted of k: ";
    for (size_t at = lines.find(mark); at != std::string::npos; at = lines.find(mark, at + 1)) {
      const size_t from = at + mark.size();
      leftOut += lines.substr(from, lines.find('\n', from) - from) + "\n";
    }
    EXPECT_EQ(leftOut, c.leftOut);
    EXPECT_EQ(cliQuery(copy, "SELECT sql FROM sqlite_master WHERE name = 'copy';"), c.sql);
    // foreign_key_check prints nothing while every d finds a par code, so the output is only the
    // row count and "ok".
    EXPECT_EQ(cliQuery(copy, "SELECT count(*) FROM copy; PRAGMA integrity_check; PRAGMA foreign_key_check;"), "2\nok");
  }
  // Into another file too.
  const std::string theirs = freshPath("theirs.db");
  // The other file needs its own par with the same codes for the exported foreign key to check
  // out.
  ASSERT_TRUE(cli(theirs, "CREATE TABLE par(code TEXT PRIMARY KEY); INSERT INTO par VALUES ('p'), ('q');"));
  TStringList wanted;
  for (const char* w : {"a", "b", "d"}) wanted.add(w);
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    // Without c, the column CHECK on c and UNIQUE (c, d) go, while the whole key, the foreign key
    // on d and both options stay; the exported name is written in double quotes.
    EXPECT_TRUE(db->ExportTable("k", theirs, "k", {}, &wanted));
  }
  EXPECT_EQ(cliQuery(theirs, "SELECT sql FROM sqlite_master WHERE name = 'k';"),
            "CREATE TABLE \"k\" (a TEXT NOT NULL, b INT, d TEXT, PRIMARY KEY (a, b), FOREIGN KEY (d) REFERENCES par(code) ON "
            "DELETE CASCADE, CHECK (b < 100)) WITHOUT ROWID, STRICT");
  EXPECT_EQ(cliQuery(theirs, "SELECT count(*) FROM k; PRAGMA foreign_key_check;"), "2");
}

// Hostile names and values through every operation; a second table comes out untouched.
TEST_F(Rebuild, HostileNamesReachNothingElse) {
  // Names and values carry every quote character, a semicolon and SQL text, and the value a NUL
  // byte, so any place that builds SQL from text instead of quoting or binding it would show up.
  const std::string file = freshPath("hostile.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE other(x)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO other VALUES ('keep')"));
  const std::string table = "t`]\"'; DROP TABLE other;--";
  const std::string col = "c`o\"l]'; x";
  // The length 27 keeps the embedded NUL and the text after it; 5000 more bytes make a long value.
  const std::string value = std::string("v'\"`]; DROP TABLE other;\0--", 27) + std::string(5000, 'z');
  TStringList fields;
  // Each column's type rides in the list entry's object pointer as an integer.
  fields.add(col, reinterpret_cast<void*>(static_cast<intptr_t>(ftString)));
  fields.add("n", reinterpret_cast<void*>(static_cast<intptr_t>(ftInteger)));
  ASSERT_TRUE(db->createTable(table, fields));
  TStringList cols, vals;
  cols.add(col);
  cols.add("n");
  vals.add(value);
  vals.add("1");
  EXPECT_TRUE(db->addnewRows(table, cols, vals));
  EXPECT_TRUE(db->addnewRow(table, TsqlParams{TsqlParam::ofText(value), TsqlParam::ofInt(2)}));
  // Compared with == on std::string, so all bytes must come back, the NUL and the 5000 z's
  // included.
  EXPECT_TRUE(db->getColumnValue(table, col, TwhereClause::equals("n", 2)) == value);
  EXPECT_TRUE(db->swapRows(table, 1, 2));
  EXPECT_TRUE(db->insertField(table, col + "2", ftString, 0, "d'\"`]; x", 0));
  EXPECT_TRUE(db->swapColumns(table, col, "n"));
  EXPECT_TRUE(db->renameColumn(table, col + "2", col + "3"));
  // The CSV export filters on the column with the long value holding the NUL.
  EXPECT_TRUE(db->SaveAsCSV(freshPath("hostile.csv"), table, TwhereClause::equals(col, value)));
  EXPECT_TRUE(db->copyTable(table, table + "copy"));
  EXPECT_TRUE(db->DeleteColumn(table, col));
  EXPECT_TRUE(db->Delete(table, TwhereClause::equals("n", 1)));
  EXPECT_TRUE(db->getColumnValue(table, col + "3", TwhereClause::equals("n", 2)) == "d'\"`]; x");
  // The copy was made before row n = 1 was deleted, so it still has both rows.
  EXPECT_EQ(db->GetRowCount(table + "copy"), 2);

  // A name holding NUL cannot reach the engine whole: every operation refuses it.
  const std::string nul("other\0; DROP TABLE other", 24);
  messages.clear();
  EXPECT_FALSE(db->createTable(nul, fields));
  EXPECT_FALSE(db->addnewRows(nul, cols, vals));
  EXPECT_FALSE(db->insertField(nul, "x", ftString, 0, "", 0));
  EXPECT_FALSE(db->renameColumn(table, "n", nul));
  EXPECT_FALSE(db->copyTable(table, nul));
  EXPECT_FALSE(db->Delete(nul, {}));
  // Every refusal must be reported to the user.
  EXPECT_FALSE(messages.empty());
  db.reset();
  // other must still exist with its row, and the file must pass the integrity check.
  EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check; SELECT * FROM other;"), "ok\nkeep");
}
// A table with AUTOINCREMENT whose last ids were deleted: after every change that makes it anew,
// and in its copies, the tool's next row still gets the next id, not one handed out before.
TEST_F(Rebuild, EveryRebuildAndCopyGoesOnCounting) {
  // After five rows, ids 4 and 5 are deleted; sqlite_sequence still records 5, so the next id is
  // 6, while max(id) is 3 and the next id without that record would be 4.
  const std::string file = freshPath("counted.db");
  ASSERT_TRUE(cli(file, "CREATE TABLE ai(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT, w INT);"
                        "INSERT INTO ai(v, w) VALUES ('1', 1), ('2', 2), ('3', 3), ('4', 4), ('5', 5);"
                        "DELETE FROM ai WHERE id > 3;"));
  // Run on a copy through the shell alone, this confirms the file starts where the cases expect,
  // with 6 as the next id.
  ASSERT_EQ(cliQuery(copyOf(file, "tool.db"), "INSERT INTO ai(v) VALUES ('new'); SELECT max(id) FROM ai;"), "6");
  // A separate copy serves as the source file for ImportTable.
  const std::string other = copyOf(file, "other.db");
  struct Case {
    const char* id;
    std::function<bool(TliteDB&)> op;
    // The name differs from ai for the copies and the import, whose new table must go on counting
    // too.
    const char* table;  // whose next id is asked
  } cases[] = {
      {"swapColumns", [](TliteDB& d) { return d.swapColumns("ai", "v", "w"); }, "ai"},
      {"swapColumns named in other letters", [](TliteDB& d) { return d.swapColumns("AI", "v", "w"); }, "ai"},
      {"insertField at a position", [](TliteDB& d) { return d.insertField("ai", "x", ftString, 1, "", 0); }, "ai"},
      {"addUniqueField", [](TliteDB& d) { return d.addUniqueField("ai", "x", ftString, ""); }, "ai"},
      {"addField of a clock default", [](TliteDB& d) { return d.addField("ai", "x", ftDateTime, ""); }, "ai"},
      {"ReorderColumns", [](TliteDB& d) {
         TStringList order;
         for (const char* c : {"w", "id", "v"}) order.add(c);
         return d.ReorderColumns("ai", order);
       }, "ai"},
      {"ReorderColumns leaving one out", [](TliteDB& d) {
         TStringList order;
         for (const char* c : {"v", "id"}) order.add(c);
         // w is left out, so the rebuild drops a column and still keeps the counter.
         return d.ReorderColumns("ai", order);
       }, "ai"},
      {"copyTable", [](TliteDB& d) { return d.copyTable("ai", "copied"); }, "copied"},
      {"copyTable of wanted columns", [](TliteDB& d) {
         TStringList wanted;
         for (const char* c : {"v", "id"}) wanted.add(c);
         return d.copyTable("ai", "copied", TwhereClause("id < 3"), wanted);
       }, "copied"},
      {"ImportTable", [&](TliteDB& d) { return d.ImportTable("copied", other, "ai"); }, "copied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string copy = copyOf(file, "counting.db");
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(copy));
      messages.clear();
      EXPECT_TRUE(c.op(*db));
      // Any message counts as a failure; the first one is printed.
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
    EXPECT_EQ(cliQuery(copy, "PRAGMA integrity_check;"), "ok");
    // 6 means the counter survived; 4 would mean the rebuilt or copied table started counting
    // again from its own rows.
    EXPECT_EQ(cliQuery(copy, std::string("INSERT INTO ") + c.table + "(v) VALUES ('new'); SELECT max(id) FROM " + c.table + ";"),
              "6");
  }
}

// A column goes only where the engine itself would drop it; otherwise the user is told what
// keeps it, in words, and the file stays as it was.
TEST_F(Rebuild, DeleteColumnSaysWhatKeepsAColumn) {
  // Each column of par is held by a different kind of use, so each refusal message can be checked
  // on its own.
  const std::string file = freshPath("kept.db");
  ASSERT_TRUE(cli(file,
                  "CREATE TABLE other(x TEXT UNIQUE);"
                  "CREATE TABLE par(id INTEGER PRIMARY KEY, code TEXT UNIQUE, a, b, c, d, e, f, g AS (f * 2), h, k, m, n,"
                  " CHECK (b > 0), UNIQUE (h, k), FOREIGN KEY (m) REFERENCES other(x));"
                  "CREATE TABLE pair(p, r, s, PRIMARY KEY (p, r));"
                  "CREATE TABLE one(only_one);"
                  "CREATE VIEW par_v AS SELECT a FROM par; CREATE VIEW par_w AS SELECT a FROM par_v;"
                  "CREATE INDEX par_c ON par(c);"
                  "CREATE INDEX par_d ON par(id) WHERE d > 0;"
                  "CREATE INDEX par_e ON par(lower(e));"
                  "CREATE TRIGGER par_n AFTER INSERT ON par BEGIN INSERT INTO other VALUES (new.n); END;"
                  "INSERT INTO par (code, b) VALUES ('A', 1);"));
  // g is a computed column over f; par_d is a partial index whose condition uses d; par_e indexes
  // an expression on e.
  struct Case {
    const char* table;
    const char* column;
    const char* reason;
  } cases[] = {
      {"par", "id", "it belongs to the table's primary key"},
      {"pair", "r", "it belongs to the table's primary key"},
      {"par", "code", "its values are kept unique (UNIQUE)"},
      {"par", "a", "the view par_v uses it"},
      {"par", "b", "a CHECK constraint of the table uses it"},
      {"par", "c", "the index par_c uses it"},
      {"par", "d", "the index par_d uses it"},
      {"par", "e", "the index par_e uses it"},
      {"par", "f", "the computed column g uses it"},
      {"par", "h", "a UNIQUE key of the table holds it"},
      {"par", "m", "a foreign key of the table uses it"},
      {"par", "n", "the trigger par_n uses it"},
      {"one", "only_one", "a table keeps at least one column"},
  };
  // The file's bytes are taken before any call, to show at the end that no refusal wrote anything.
  const std::string bytes = testenv::readFile(file);
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    messages.clear();
    EXPECT_FALSE(db->DeleteColumn(c.table, c.column));
    // Exactly one message per refusal, in the form "Column <c> cannot be deleted from table <t>:
    // <reason>. Nothing was changed."
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::string("Column ") + c.column + " cannot be deleted from table " + c.table + ": " +
                               c.reason + ". Nothing was changed.");
  }
  // All or none: the computed column g could go, the indexed c cannot, so g stays too.
  messages.clear();
  // g alone could go, but c is indexed, so neither goes and a single message is given.
  EXPECT_FALSE(db->DeleteColumns("par", "g|c"));
  EXPECT_EQ(messages.size(), 1u);
  // A new name is refused where the engine refuses it: par_v would take it, par_w still asks for a.
  messages.clear();
  // Renaming a would rewrite par_v, but par_w selects a from par_v and would break, so the rename
  // is refused.
  EXPECT_FALSE(db->renameColumn("par", "a", "a2"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Column a cannot be renamed to a2 in table par: the view par_w uses it. Nothing was changed.");
  db.reset();
  // The file must be byte for byte what it was before the first call.
  EXPECT_TRUE(testenv::readFile(file) == bytes);
}

}  // namespace
