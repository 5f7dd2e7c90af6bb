// Tables and values: hostile names and values stay names and values, existence is exact,
// creation texts, the table builder, aggregates, unique values and updates.
#include "tests/storage/sqlite_fixture.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {
using Tables = SqliteFixture;

const char* const kHostileNames[] = {"O'Brien's places", "a`b", "x\"y", "semi; DROP TABLE t; --", "Zürich 東京",
                                     "with ] bracket", "select"};

// Each hostile string serves in turn as a table name, as the name of that table's first column,
// and as seven values in that column, so every table ends with 7 rows. Quoting must hold in DDL,
// inserts, lookups and the creation text alike.
TEST_F(Tables, HostileNamesAndValuesRoundTripAsNamesAndValues) {
  auto db = openNew("hostile.db");
  // Table t is the target named by the "semi; DROP TABLE t; --" entry; it still existing at the
  // end shows that no name or value ran as SQL.
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a)"));
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    db->startTable(name);
    db->addField(name, ftString);
    db->addField("n", ftInteger);
    // The builder needs startTable, then addField calls, then finishTable; a result below 0 means
    // no table was made.
    ASSERT_GE(db->finishTable(), 0);
    EXPECT_TRUE(db->tableExists(name));
    EXPECT_TRUE(db->columnExists(name, name));
    for (const char* value : kHostileNames) EXPECT_TRUE(db->addNewValue(name, name, value));
    EXPECT_EQ(db->GetRowCount(name), 7);
    for (const char* value : kHostileNames) {
      EXPECT_TRUE(db->exists(name, TwhereClause::equals(name, value)));
      EXPECT_EQ(db->getS(name, name, TwhereClause::equals(name, value)), value);
    }
    // columnNames hands back a reference to one shared list that each call refills, so it is read
    // here before the next table's call.
    TStringList& cols = db->columnNames(name);
    ASSERT_EQ(cols.count(), 2);
    EXPECT_EQ(cols[0], name);
    EXPECT_NE(db->TableCreationStr(name), "");
  }
  EXPECT_TRUE(db->tableExists("t"));
  // The tool sees the same rows.
  EXPECT_EQ(cliQuery(db->database(), "SELECT count(*) FROM \"O'Brien's places\" WHERE \"O'Brien's places\" = 'semi; DROP TABLE t; --';"), "1");
}

// Exact whole-name matching: "a_b" and "a%" would both match axb as LIKE patterns, yet they must
// not. Case alone is ignored, so AXB matches; the empty name finds nothing.
TEST_F(Tables, TableExistsComparesWholeNamesWithoutCase) {
  auto db = openNew("exists.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE axb(a)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE `it's`(a)"));
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"axb", true}, {"AXB", true}, {"a_b", false}, {"a%", false}, {"it's", true}, {"its", false}, {"", false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(db->tableExists(c.name), c.found);
  }
}

TEST_F(Tables, DeleteAndRenameReportWhatTheyDid) {
  auto db = openNew("drop.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a)"));
  // Fills the cached table list that tables() reads below, so the checks at 624 and 633 show that
  // delete and rename keep the cache in step.
  db->gettables();
  EXPECT_FALSE(db->deleteTable("missing"));
  // A backquoted name is accepted and refers to the same table t.
  EXPECT_TRUE(db->deleteTable("`t`"));
  EXPECT_FALSE(db->tableExists("t"));
  EXPECT_EQ(db->tables().indexOf("t"), -1);

  ASSERT_TRUE(db->ExecSQL("CREATE TABLE old(a)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE other(a)"));
  db->gettables();
  // Refused cases: an empty new name, a name another table already has, and a source table that
  // does not exist.
  EXPECT_FALSE(db->renameTable("old", ""));
  EXPECT_FALSE(db->renameTable("old", "other"));
  EXPECT_FALSE(db->renameTable("nothing", "new one"));
  EXPECT_TRUE(db->renameTable("old", "new one"));
  EXPECT_GE(db->tables().indexOf("new one"), 0);
  EXPECT_EQ(db->tables().indexOf("old"), -1);
  EXPECT_TRUE(db->tableExists("new one"));
}

// columnDefinition rewrites the type code passed by reference; only ftAutoInc changes here,
// becoming ftInteger. The cases show how defaults are normalised: "empty" and "null" become '' for
// text, a quoted literal is kept, a broken one is quoted whole with its quotes doubled, and a
// non-number default for a number is quoted.
TEST_F(Tables, TableBuilderWritesDefinitionsWithNormalisedDefaults) {
  struct Case {
    const char* id;
    int type;
    const char* deflt;
    int option;
    const char* def;
    int codeAfter;
  } cases[] = {
      {"int, no default", ftInteger, "", 0, "`count` INTEGER DEFAULT 0", ftInteger},
      {"datetime not null", ftDateTime, "", 3,
       "`count` DATETIME NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now'))", ftDateTime},
      {"text empty", ftString, "empty", 0, "`count` TEXT DEFAULT ''", ftString},
      {"text null", ftString, "null", 0, "`count` TEXT DEFAULT ''", ftString},
      {"text plain", ftString, "it's", 0, "`count` TEXT DEFAULT 'it''s'", ftString},
      {"text literal kept", ftString, "'ok'", 0, "`count` TEXT DEFAULT 'ok'", ftString},
      {"text broken literal quoted", ftString, "'x'); DROP TABLE t; --'", 0,
       "`count` TEXT DEFAULT '''x''); DROP TABLE t; --'''", ftString},
      {"number null", ftDouble, "null", 0, "`count` DOUBLE", ftDouble},
      {"number not a number", ftDouble, "1); DROP", 0, "`count` DOUBLE DEFAULT '1); DROP'", ftDouble},
      {"boolean", ftBoolean, "", 0, "`count` BOOLTEXT DEFAULT 'no'", ftBoolean},
      {"colour", ftColour, "", 0, "`count` COLOURTEXT DEFAULT 'black:40'", ftColour},
      {"area has no zero", ftArea, "", 0, "`count` AREADOUBLE", ftArea},
      {"autoinc", ftAutoInc, "", 0, "`count` INTEGER PRIMARY KEY AUTOINCREMENT", ftInteger},
      {"key option", ftInteger, "", 1, "`count` INTEGER PRIMARY KEY DEFAULT 0", ftInteger},
      {"date null quoted", ftDate, "null", 0, "`count` DATETEXT DEFAULT 'null'", ftDate},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    int code = c.type;
    // code is an in-out argument, so it is copied from the case before the call and checked
    // against codeAfter after it.
    EXPECT_EQ(TliteDB::columnDefinition("count", code, c.deflt, c.option), c.def);
    EXPECT_EQ(code, c.codeAfter);
  }

  auto db = openNew("builder.db");
  // With no startTable before it, finishTable returns -1.
  EXPECT_EQ(db->finishTable(), -1);
  db->startTable("t");
  db->addField("n", ftInteger);
  db->addField("s", ftString, "empty");
  db->addField("k", ftAutoInc);
  // newfields keeps each field's type code in its object pointer; k, added as ftAutoInc, is stored
  // as ftInteger.
  EXPECT_EQ(reinterpret_cast<intptr_t>(db->newfields.object(2)), ftInteger);
  EXPECT_GE(db->finishTable(), 0);
  EXPECT_EQ(db->TableCreationStr("t"),
            "CREATE TABLE `t` (`n` INTEGER DEFAULT 0, `s` TEXT DEFAULT '', `k` INTEGER PRIMARY KEY AUTOINCREMENT)");
  // Only k is given, so the row shows the builder's defaults: '' for s and 0 for n.
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t(k) VALUES (NULL)"));
  EXPECT_EQ(db->getS("t", "s", TwhereClause("k = 1")), "");
  EXPECT_EQ(db->getI("t", "n", TwhereClause("k = 1")), 0);

  // Adding columns to the existing table.
  db->startTable("t");
  // startTable on a table that already exists, followed by Addcolumns, adds the new field to that
  // table.
  db->addField("extra", ftLinear);
  EXPECT_TRUE(db->Addcolumns());
  EXPECT_EQ(db->ColumnType("t", "extra"), ftLinear);
  // A second call with no new field given returns false.
  EXPECT_FALSE(db->Addcolumns());

  db->createSettingsTable();
  EXPECT_EQ(db->TableCreationStr("settings"),
            "CREATE TABLE `settings` (`group` TEXT, `key` TEXT, `value` TEXT, `blob` BLOB)");
}

// The table forms add a column to a table that has rows: the shell sees the constraint and the
// values; a column whose constraint the rows would break is refused and the table left whole.
TEST_F(Tables, FieldsAddedToAnExistingTableCarryTheirConstraint) {
  const std::string path = freshPath("added.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t (a TEXT); INSERT INTO t VALUES ('x'), ('y');"
                        "CREATE TABLE keyed (id INTEGER PRIMARY KEY, a TEXT); INSERT INTO keyed (a) VALUES ('x');"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  // n gets DEFAULT 0, u is unique text with no default (the two rows then hold NULL, which UNIQUE
  // allows), and k becomes the key, numbering the rows 1 and 2.
  EXPECT_TRUE(db->addField("t", "n", ftInteger, ""));
  EXPECT_TRUE(db->addUniqueField("t", "u", ftString, ""));
  EXPECT_TRUE(db->addPrimaryKeyField("t", "k", ftInteger, ""));
  // The schema after the three successes; every refusal below must leave it byte-for-byte the same
  // at 716.
  const std::string schema = dump(path);
  // Refused: the column is there already, two rows would share the unique default, a second key.
  EXPECT_FALSE(db->addField("t", "N", ftString, ""));
  EXPECT_FALSE(db->addUniqueField("t", "same", ftInteger, "7"));
  EXPECT_FALSE(db->addPrimaryKeyField("keyed", "other", ftString, ""));
  EXPECT_FALSE(db->addUniqueField("nosuch", "x", ftString, ""));
  // Closes the connection before the shell reads the file.
  db.reset();
  EXPECT_EQ(dump(path), schema);
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(name || ':' || type || ':' || pk || ':' || ifnull(dflt_value, '-'), ' ') "
                           "FROM pragma_table_info('t');"),
            "a:TEXT:0:- n:INTEGER:0:0 u:TEXT:0:- k:INTEGER:1:0");
  EXPECT_EQ(cliQuery(path, "SELECT a || n || ifnull(u, '-') || k FROM t ORDER BY k;"), "x0-1\ny0-2");
  // A UNIQUE column constraint shows up in the index list with origin 'u'.
  EXPECT_EQ(cliQuery(path, "SELECT count(*) FROM pragma_index_list('t') WHERE \"unique\" AND origin = 'u';"), "1");
  // Setting both rows to one value must fail, which shows the unique index is enforced and not
  // just declared.
  EXPECT_FALSE(cli(path, "UPDATE t SET u = 'same'; "));
}

// A key column written with a constraint: the key types carry their key in the type, so the
// constraint's PRIMARY KEY is not written a second time; the shell takes every definition.
TEST_F(Tables, KeyDefinitionsAreOnesTheEngineTakes) {
  // Option codes as the outputs show them: 0 adds nothing, 2 adds UNIQUE, 1 adds the key, and 4
  // adds NOT NULL along with the key; ftString with 4 gives NOT NULL PRIMARY KEY and is refused as
  // a second key at 789.
  struct Case {
    int type, option;
    const char* definition;
  } cases[] = {
      {ftAutoInc, 1, "`k` INTEGER PRIMARY KEY AUTOINCREMENT"},
      {ftAutoInc, 4, "`k` INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL"},
      {ftAutoInc, 0, "`k` INTEGER PRIMARY KEY AUTOINCREMENT"},
      {ftAutoInc, 2, "`k` INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE"},
      {ftPrimaryKey, 1, "`k` INTEGER PRIMARY KEY"},
      {ftPrimaryKey, 4, "`k` INTEGER PRIMARY KEY NOT NULL"},
      {ftInteger, 1, "`k` INTEGER PRIMARY KEY DEFAULT 0"},
      {ftString, 4, "`k` TEXT NOT NULL PRIMARY KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    int code = c.type;
    EXPECT_EQ(TliteDB::columnDefinition("k", code, "", c.option), c.definition);
    // A definition that wrote PRIMARY KEY twice would be rejected by the engine, so each one is
    // run by the shell in a fresh file.
    EXPECT_TRUE(cli(freshPath("key.db"), std::string("CREATE TABLE t (") + c.definition + ");"));
  }
}

// An AUTOINCREMENT key made by the table builder and added to a table with rows: the shell sees
// the key, and rows inserted after a delete get keys never used before. The rows already there
// keep their row ids as their keys.
TEST_F(Tables, AutoIncrementKeysAreNeverReused) {
  const std::string path = freshPath("autoinc.db");
  // After the delete r holds x at row id 1 and z at 3, with 2 free.
  ASSERT_TRUE(cli(path, "CREATE TABLE r (a TEXT); INSERT INTO r VALUES ('x'), ('y'), ('z'); DELETE FROM r WHERE a = 'y';"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  db->startTable("b");
  db->addPrimaryKeyField("id", ftAutoInc);
  db->addField("v", ftString);
  ASSERT_GE(db->finishTable(), 0);
  // The four-argument form changes a table that already has rows; the two-argument form at 758
  // only adds to the builder.
  EXPECT_TRUE(db->addPrimaryKeyField("r", "id", ftAutoInc, ""));
  EXPECT_TRUE(messages.empty()) << messages.front();
  db.reset();
  EXPECT_EQ(cliQuery(path, "SELECT sql FROM sqlite_master WHERE name = 'b';"),
            "CREATE TABLE `b` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `v` TEXT)");
  EXPECT_NE(cliQuery(path, "SELECT sql FROM sqlite_master WHERE name = 'r';").find("`id` INTEGER PRIMARY KEY AUTOINCREMENT"),
            std::string::npos);
  // The existing rows keep their row ids as keys: x 1, z 3.
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(id || a, ' ') FROM r;"), "1x 3z");
  // Under AUTOINCREMENT, b gives p 1, q 2 (deleted), then s 3, not 2 again. r continues past its
  // highest key 3: p 4, q 5 (deleted), s 6.
  ASSERT_TRUE(cli(path, "INSERT INTO b (v) VALUES ('p'), ('q'); DELETE FROM b WHERE v = 'q'; INSERT INTO b (v) VALUES ('s');"
                        "INSERT INTO r (a) VALUES ('p'), ('q'); DELETE FROM r WHERE a = 'q'; INSERT INTO r (a) VALUES ('s');"));
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(id || v, ' ') FROM b;"), "1p 3s");
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(id || a, ' ') FROM r;"), "1x 3z 4p 6s");
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(x, ' ') FROM (SELECT name || ':' || seq AS x FROM sqlite_sequence ORDER BY name);"), "b:3 r:6");
}

// A second key is refused with the reason, whether the table's key is a column's or the table's
// own constraint, and the file is left as it was.
TEST_F(Tables, ASecondKeyIsRefusedWithTheReason) {
  // keyed has a column key, pair a table-level composite key; both count as already keyed.
  const std::string path = freshPath("twokeys.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE keyed (id INTEGER PRIMARY KEY, a TEXT); INSERT INTO keyed (a) VALUES ('x');"
                        "CREATE TABLE pair (a TEXT, b TEXT, PRIMARY KEY (a, b));"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  const std::string before = dump(path);
  struct Case {
    const char* table;
    int type, option;
  } cases[] = {{"keyed", ftAutoInc, 1}, {"keyed", ftAutoInc, 0}, {"keyed", ftPrimaryKey, 0}, {"pair", ftAutoInc, 1},
               {"pair", ftString, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.type) + " " + std::to_string(c.option));
    messages.clear();
    // -1 places the column after the last one; each case has a key type or a key option, so each
    // is refused with exactly one message.
    EXPECT_FALSE(db->insertField(c.table, "k", c.type, -1, "", c.option));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Table " + std::string(c.table) + " already has a primary key"), std::string::npos)
        << messages[0];
  }
  db.reset();
  EXPECT_EQ(dump(path), before);
}

// The object pointer of each list entry holds a generic type code; the expected text shows 3 as
// INTEGER, 7 as TEXT, 15 as BLOB and 6 as REAL. An empty list makes no table.
TEST_F(Tables, CreateTableFromGenericTypes) {
  auto db = openNew("generic.db");
  TStringList fields;
  EXPECT_FALSE(db->createTable("t", fields));
  fields.add("a", reinterpret_cast<void*>(intptr_t{3}));
  fields.add("b", reinterpret_cast<void*>(intptr_t{7}));
  fields.add("c", reinterpret_cast<void*>(intptr_t{15}));
  fields.add("d", reinterpret_cast<void*>(intptr_t{6}));
  EXPECT_TRUE(db->createTable("t", fields));
  EXPECT_EQ(db->TableCreationStr("t"), "CREATE TABLE `t` (`a` INTEGER, `b` TEXT, `c` BLOB, `d` REAL)");
  Tcolumns cols;
  db->getColumns("t", cols);
  ASSERT_EQ(cols.count(), 4);
  EXPECT_EQ(cols.item(2)->datatype(), ftBlob);
  EXPECT_EQ(cols.getName(3), "d");
}

TEST_F(Tables, AggregatesCountsAndSingleValues) {
  auto db = openNew("values.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE gpkg_contents(min_x DOUBLE, n INTEGER, s TEXT, b BLOB)"));
  messages.clear();
  // On an empty table the aggregates return 0 with no message; on a missing table getMaxD returns
  // -1 and reports, while GetRowCount returns 0 without reporting.
  EXPECT_EQ(db->getMaxD("gpkg_contents", "min_x"), 0);
  EXPECT_EQ(db->getTotal("gpkg_contents", "min_x"), 0);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(db->getMaxD("nothing", "min_x"), -1);
  EXPECT_EQ(messages.size(), 1u);
  messages.clear();
  EXPECT_EQ(db->GetRowCount("nothing"), 0);
  EXPECT_TRUE(messages.empty());

  ASSERT_TRUE(db->ExecSQL("INSERT INTO gpkg_contents VALUES (1.5, 4294967297, '2.5', NULL)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO gpkg_contents VALUES (-3, 7, 'x', X'0102')"));
  // n holds 4294967297, which is 2^32 + 1, and getMaxI yields 1, its low 32 bits.
  EXPECT_EQ(db->getMaxI("gpkg_contents", "n"), 1);
  EXPECT_EQ(db->getMinI("gpkg_contents", "n", TwhereClause::equals("s", "x")), 7);
  EXPECT_EQ(db->getMinD("gpkg_contents", "min_x"), -3);
  // -1.5 is the sum 1.5 + -3.
  EXPECT_EQ(db->getTotal("gpkg_contents", "min_x"), -1.5);
  // Among texts 'x' sorts above '2.5', so max picks 'x', which is no number and reads as 0; min
  // picks '2.5', which reads as 2.5.
  EXPECT_EQ(db->getFunction("max", "gpkg_contents", "s", {}), 0);  // 'x' is no number
  EXPECT_EQ(db->getFunction("min", "gpkg_contents", "s", {}), 2.5);
  // A function name that carries SQL yields 0; it runs nothing.
  EXPECT_EQ(db->getFunction("max(1);--", "gpkg_contents", "s", {}), 0);
  EXPECT_EQ(db->getI("gpkg_contents", "n", TwhereClause::equals("s", "none")), -1);
  EXPECT_EQ(db->getD("gpkg_contents", "min_x", TwhereClause::equals("s", "x")), -3);
  // A blob read as text comes back as "data", and a NULL blob as "".
  EXPECT_EQ(db->getS("gpkg_contents", "b", TwhereClause::equals("s", "x")), "data");
  EXPECT_EQ(db->getS("gpkg_contents", "b", TwhereClause::equals("s", "2.5")), "");
  EXPECT_EQ(db->getColumnValue("gpkg_contents", "s", TwhereClause::equals("s", "none")), "");
  EXPECT_EQ(db->getColumnValue("gpkg_contents", "b", TwhereClause::equals("s", "none")), "0");
  EXPECT_EQ(db->getRowID("gpkg_contents", TwhereClause::equals("s", "x")), 2);
  EXPECT_EQ(db->getRowID("gpkg_contents", TwhereClause::equals("s", "none")), -1);
  // Both rows match, because 4294967297 and 7 are both above 5.
  EXPECT_EQ(db->GetRowCount("gpkg_contents", TwhereClause("n > 5")), 2);
  std::vector<int32_t> ids;
  db->getRowIDs("gpkg_contents", {}, ids);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  TStringList list;
  db->getColumnValues("gpkg_contents", "b", {}, list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list[1], "2");
  messages.clear();
  // An empty condition is refused with one message, so it never matches every row.
  EXPECT_FALSE(db->exists("gpkg_contents", TwhereClause("")));
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Tables, UniqueValuesAndNames) {
  auto db = openNew("unique.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(v TEXT)"));
  for (const char* v : {"b", "A", "a", "B", "Site", "Site (1)", "O'Hare"}) ASSERT_TRUE(db->addNewValue("t", "v", v));
  TStringList list;
  // The four one-letter values collapse to two when case is ignored; the list holds A, then b.
  db->UniqueValuesList("t", "v", TwhereClause("length(v) = 1"), list);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list[0], "A");
  EXPECT_EQ(list[1], "b");
  // Site and Site (1) are both taken, so the next free suffix is (2); a name that is not taken
  // comes back unchanged.
  EXPECT_EQ(db->uniqueName("t", "v", "Site"), "Site (2)");
  EXPECT_EQ(db->uniqueName("t", "v", "O'Hare"), "O'Hare (1)");
  EXPECT_EQ(db->uniqueName("t", "v", "Other"), "Other");
  EXPECT_EQ(db->uniqueName("t", "v", TwhereClause{}, "Site"), "Site (2)");
}

TEST_F(Tables, UpdatesStoreValuesUnchangedAndSayWhetherARowChanged) {
  auto db = openNew("update.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE files(name TEXT, `table` TEXT, datetime TEXT)"));
  ASSERT_TRUE(db->addNewValue("files", "name", "d'Arcy.shp"));
  TwhereClause row = TwhereClause::equals("name", "d'Arcy.shp");
  EXPECT_TRUE(db->setColumnValue("files", "datetime", row, "it's now"));
  EXPECT_EQ(db->getS("files", "datetime", row), "it's now");
  // False both when no row matches and when the column does not exist.
  EXPECT_FALSE(db->setColumnValue("files", "datetime", TwhereClause::equals("name", "none"), "x"));
  EXPECT_FALSE(db->setColumnValue("files", "nocolumn", row, "x"));

  // Update or insert by a key column.
  EXPECT_TRUE(db->setColumnValue("files", "datetime", "1", "name", "new'one"));
  // The first key-form call added the row new'one and returned true; this one finds that row and
  // sets 2 in it, yet returns false. The row count of 2 shows that no second row was inserted.
  EXPECT_FALSE(db->setColumnValue("files", "datetime", "2", "name", "new'one"));
  EXPECT_EQ(db->getS("files", "datetime", TwhereClause::equals("name", "new'one")), "2");
  EXPECT_EQ(db->GetRowCount("files"), 2);

  // andEquals narrows the row condition, here matching on both name and datetime.
  EXPECT_TRUE(db->setColumns("files", "`table` = 'x'", row.andEquals("datetime", "it's now")));
  EXPECT_EQ(db->getS("files", "table", row), "x");
  // The condition "0" matches no row, so the call returns false.
  EXPECT_FALSE(db->setColumnValues("files", "`table` = 'y'", TwhereClause("0")));

  // Inside the caller's transaction an update joins it and commits nothing by itself.
  ASSERT_TRUE(db->beginUpdate());
  EXPECT_TRUE(db->setColumnValue("files", "datetime", row, "later"));
  EXPECT_TRUE(db->inTransaction());
  EXPECT_TRUE(db->endUpdate());
}
}  // namespace

namespace {
// A condition and a value are different types: no call can swap them silently.
template <class... A>
concept CanSetColumnValue = requires(TliteDB& db, A... a) { db.setColumnValue(a...); };
// The four assertions pin the order table, column, condition, value: a condition and a value
// swapped does not compile, and a plain string never becomes a TwhereClause without being written
// out.
static_assert(CanSetColumnValue<std::string, std::string, TwhereClause, std::string>);
static_assert(!CanSetColumnValue<std::string, std::string, std::string, TwhereClause>);
static_assert(!CanSetColumnValue<std::string, std::string, std::string, std::string>);
static_assert(!std::is_convertible_v<std::string, TwhereClause>);

TEST_F(Tables, DottedTableNamesAreTablesUnlessAnAttachedDatabaseIsMeant) {
  auto db = openNew("dotted.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE `roads.shp`(a)"));
  std::string other = freshPath("other.db");
  ASSERT_TRUE(cli(other, "CREATE TABLE far(b);"));
  ASSERT_TRUE(db->ExecParams("ATTACH DATABASE ? AS aux", {TsqlParam::ofText(other)}, false));
  // A dotted name that is a table in the main file stays that table; aux.far reaches the attached
  // file because aux is attached. Either way the stored creation text comes back as written.
  EXPECT_EQ(db->TableCreationStr("roads.shp"), "CREATE TABLE `roads.shp`(a)");
  EXPECT_EQ(db->TableCreationStr("aux.far"), "CREATE TABLE far(b)");
  // The table part may itself be quoted after the database name.
  EXPECT_TRUE(db->deleteTable("aux.'far'"));
  EXPECT_EQ(cliQuery(other, "SELECT count(*) FROM sqlite_master;"), "0");
  EXPECT_TRUE(db->deleteTable("roads.shp"));
  EXPECT_FALSE(db->tableExists("roads.shp"));
  // After close the handle is invalid until reload opens the same file again.
  db->close();
  EXPECT_FALSE(db->valid());
  EXPECT_TRUE(db->reload());
  EXPECT_TRUE(db->valid());
}
}  // namespace

namespace {
TEST_F(Tables, TableListHoldsTablesOnlySortedAndColumnNamesIsOneList) {
  std::string path = freshPath("list.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE b(x); CREATE TABLE A(y, z); CREATE VIEW v AS SELECT x FROM b;"
                        "CREATE INDEX i ON b(x);"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  // The view v and the index i are left out; only the two tables remain, sorted.
  ASSERT_EQ(db->tables().count(), 2);
  EXPECT_EQ(db->tables()[0], "A");
  EXPECT_EQ(db->tables()[1], "b");
  TStringList* first = &db->columnNames("b");
  TStringList* second = &db->columnNames("A");
  // Both calls return the same list object, refilled for the table last asked, so first now holds
  // A's columns y and z.
  EXPECT_EQ(first, second);
  ASSERT_EQ(second->count(), 2);
  EXPECT_EQ((*second)[1], "z");
}
}  // namespace
