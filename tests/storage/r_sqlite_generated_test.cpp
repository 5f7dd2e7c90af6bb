// Tables with generated columns (virtual and stored) through every path that writes whole rows:
// merges, imports, row copies, swaps, inserts at a position and a cursor's write of a row it read.
// Each result is compared with what the sqlite3 shell makes of the same change written by hand
// for the columns that are not generated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace {

constexpr const char* kGeneratedSchema =
    "(id INTEGER PRIMARY KEY, a INTEGER, b TEXT, v INTEGER AS (a * 2) VIRTUAL, s TEXT AS (b || '!') STORED, "
    "z BLOB)";
constexpr const char* kGeneratedRows =
    "INSERT INTO g (a, b, z) VALUES (1, 'one', X'00'), (2, NULL, NULL), (3, 'it''s', X''), (4, 'four', X'0102');";

struct GeneratedColumns : SqliteFixture {
  std::string file, other;

  void SetUp() override {
    SqliteFixture::SetUp();
    file = freshPath("gen.db");
    other = freshPath("gen_other.db");
    ASSERT_TRUE(cli(file, std::string("CREATE TABLE g ") + kGeneratedSchema + ";" + kGeneratedRows));
    ASSERT_TRUE(cli(other, std::string("CREATE TABLE g ") + kGeneratedSchema + ";" +
                               "INSERT INTO g (id, a, b, z) VALUES (10, 2, 'two', X'22'), (11, 5, 'five', NULL);" +
                               "CREATE TABLE plain (id INTEGER PRIMARY KEY, a INTEGER, b TEXT);"));
  }

  // Every cell with its storage class, in row-id order.
  static std::string rows(const std::string& f, const std::string& table = "g",
                          const std::string& cols = "id, a, b, v, s, z") {
    std::string select;
    size_t start = 0;
    for (;;) {
      size_t end = cols.find(", ", start);
      std::string c = cols.substr(start, end == std::string::npos ? std::string::npos : end - start);
      select += (select.empty() ? "" : " || ' ' || ") + ("quote(\"" + c + "\")");
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return cliQuery(f, "SELECT " + select + " FROM \"" + table + "\" ORDER BY ROWID;");
  }

  // Runs `op` on the file and the shell's `sql` on a copy made before: both tables must agree.
  void agrees(const char* id, const std::function<bool(TliteDB&)>& op, const std::string& sql) {
    SCOPED_TRACE(id);
    const std::string reference = copyOf(file, "reference.db");
    ASSERT_TRUE(cli(reference, sql));
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(file));
      messages.clear();
      EXPECT_TRUE(op(*db));
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
    EXPECT_EQ(rows(file), rows(reference));
    EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check;"), "ok");
  }
};

TEST_F(GeneratedColumns, CursorMarksThemFromTheTableInfo) {
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(file));
  TliteRead c(db.get(), "g");
  EXPECT_FALSE(c.getnamed("a").generated);
  EXPECT_TRUE(c.getnamed("v").generated);
  EXPECT_TRUE(c.getnamed("s").generated);
  // A table of an attached file is asked in its own schema.
  ASSERT_TRUE(db->ExecSQL("ATTACH DATABASE '" + other + "' AS newdb", std::vector<const Tbytes*>{}, false));
  {
    TliteRead attached(db.get(), "newdb.'g'");
    EXPECT_TRUE(attached.getnamed("s").generated);
    EXPECT_FALSE(attached.getnamed("b").generated);
  }
  db->ExecSQL("DETACH newdb", std::vector<const Tbytes*>{}, false);
}

// Each operation leaves the generated columns to the table and writes the others as the shell's
// own statements over the same columns do.
TEST_F(GeneratedColumns, RowsAreWrittenWithoutThem) {
  agrees("copyRows", [](TliteDB& db) { return TliteRead(&db, "g").copyRows("a > 2", "b = b || '+'"); },
         "INSERT INTO g (a, b, z) SELECT a, b, z FROM g WHERE a > 2; UPDATE g SET b = b || '+' WHERE ROWID > 4;");
  agrees("swapRows", [](TliteDB& db) { return TliteRead(&db, "g").swapRows(1, 3); },
         "CREATE TEMP TABLE k AS SELECT * FROM g;"
         "UPDATE g SET (a, b, z) = (SELECT a, b, z FROM k WHERE id = 3) WHERE id = 1;"
         "UPDATE g SET (a, b, z) = (SELECT a, b, z FROM k WHERE id = 1) WHERE id = 3;");
  // Rows 1-6 now: the new row takes the place of row 2, the rows from there on move one later.
  agrees("insertNewRow copy", [](TliteDB& db) { return TliteRead(&db, "g").insertNewRow(2, true); },
         "CREATE TEMP TABLE k AS SELECT * FROM g; INSERT INTO g (id) VALUES (7);"
         "UPDATE g SET (a, b, z) = (SELECT a, b, z FROM k WHERE k.id = g.id - 1) WHERE id BETWEEN 3 AND 7;");
  agrees("insertNewRow empty", [](TliteDB& db) { return TliteRead(&db, "g").insertNewRow(1, false); },
         "CREATE TEMP TABLE k AS SELECT * FROM g; INSERT INTO g (id) VALUES (8);"
         "UPDATE g SET (a, b, z) = (SELECT a, b, z FROM k WHERE k.id = g.id - 1) WHERE id BETWEEN 2 AND 8;"
         "UPDATE g SET a = NULL, b = NULL, z = NULL WHERE id = 1;");
  // A row read whole, generated values included, goes back and in as a new row.
  agrees("read and write back",
         [](TliteDB& db) {
           TliteRead c(&db, "g");
           c.refreshIDs();
           if (!c.getRow(3, true)) return false;  // every column read, the generated ones too
           c.getnamed("b").sets("new");
           if (!c.update("id = 4")) return false;
           c.getnamed("a").seti(9);
           c.getnamed("s").sets("set by hand");
           return c.insertNew();
         },
         "UPDATE g SET b = 'new' WHERE id = 4; INSERT INTO g (a) VALUES (9);");
}

TEST_F(GeneratedColumns, ImportsAndMergesLeaveThemToTheTable) {
  TStringList key;
  key.add("a");
  agrees("mergeTables by key", [&](TliteDB& db) { return db.mergeTables("g", other, "g", key); },
         "ATTACH '" + other + "' AS o; UPDATE g SET (b, z) = (SELECT b, z FROM o.g WHERE o.g.a = g.a) WHERE a = 2;"
         "INSERT INTO g (a, b, z) SELECT a, b, z FROM o.g WHERE a = 5;");
  agrees("importtable from another file",
         [&](TliteDB& db) { return TliteRead(&db, "g").importtable(other, "g", "", "b = upper(b)"); },
         "ATTACH '" + other + "' AS o; INSERT INTO g (id, a, b, z) SELECT id, a, b, z FROM o.g;"
         "UPDATE g SET b = upper(b) WHERE ROWID > 5;");
  // Whole tables copied in, within and out keep their generated columns computing.
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    ASSERT_TRUE(db->ImportTable("imported", other, "g"));
    ASSERT_TRUE(db->copyTable("g", "copied", TwhereClause("a > 1")));
    ASSERT_TRUE(db->ExportTable("g", other, "exported", TwhereClause("b IS NOT NULL")));
  }
  EXPECT_EQ(rows(file, "imported"), rows(other, "g"));
  EXPECT_EQ(rows(file, "copied"), cliQuery(file, "SELECT quote(id) || ' ' || quote(a) || ' ' || quote(b) || ' ' || "
                                                 "quote(v) || ' ' || quote(s) || ' ' || quote(z) FROM g WHERE a > 1;"));
  EXPECT_EQ(rows(other, "exported"), cliQuery(file, "SELECT quote(id) || ' ' || quote(a) || ' ' || quote(b) || ' ' || "
                                                    "quote(v) || ' ' || quote(s) || ' ' || quote(z) FROM g WHERE b IS NOT NULL;"));
  for (const auto& [f, t] : {std::pair{file, "imported"}, std::pair{file, "copied"}, std::pair{other, "exported"}})
    EXPECT_EQ(cliQuery(f, std::string("SELECT group_concat(name || hidden, ' ') FROM pragma_table_xinfo('") + t + "');"),
              "id0 a0 b0 v2 s3 z0")
        << t;
  // Into a table that does not compute them, they are values like any other: new plain columns
  // take what the other table holds.
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(other));
  TliteRead plain(db.get(), "plain");
  ASSERT_TRUE(plain.importtable("g", "", ""));
  db.reset();
  EXPECT_EQ(rows(other, "plain"), rows(other, "g"));
  EXPECT_EQ(cliQuery(other, "SELECT count(*) FROM pragma_table_xinfo('plain') WHERE hidden <> 0;"), "0");
}

// Column changes that rebuild the table (a key or unique column added, a column inserted at a
// position, columns reordered or swapped): the generated columns are made again by
// their definitions and compute what they did; every other value stays as the shell reads it.
TEST_F(GeneratedColumns, TablesRebuiltAroundThem) {
  ASSERT_TRUE(cli(file, "CREATE INDEX gz ON g (z); CREATE TABLE h (a INTEGER, v INTEGER AS (a * 2) STORED, b TEXT);"
                        "INSERT INTO h (a, b) VALUES (1, 'x'), (2, NULL);"));
  struct Case {
    const char* id;
    std::function<bool(TliteDB&)> op;
    const char* table;
    const char* columns;  // name and hidden flag of each column after the change
  };
  const Case cases[] = {
      {"addUniqueField", [](TliteDB& db) { return db.addUniqueField("g", "u", ftString, ""); }, "g", "id0 a0 b0 v2 s3 z0 u0"},
      {"addPrimaryKeyField", [](TliteDB& db) { return db.addPrimaryKeyField("h", "k", ftInteger, ""); }, "h", "a0 v3 b0 k0"},
      {"insertField at a position", [](TliteDB& db) { return db.insertField("g", "n", ftInteger, 3, ""); }, "g",
       "id0 a0 b0 n0 v2 s3 z0"},
      {"ReorderColumns",
       [](TliteDB& db) {
         TStringList order;
         for (const char* c : {"z", "s", "b", "v", "a", "id"}) order.add(c);
         return db.ReorderColumns("g", order);
       },
       "g", "z0 s3 b0 v2 a0 id0"},
      {"swapColumns", [](TliteDB& db) { return db.swapColumns("g", "a", "z"); }, "g", "id0 z0 b0 v2 s3 a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string copy = copyOf(file, "rebuilt.db");
    const std::string cols = std::string(c.table) == "g" ? "id, a, b, v, s" : "a, v, b";
    const std::string before = rows(copy, c.table, cols);
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(copy));
      messages.clear();
      EXPECT_TRUE(c.op(*db));
      EXPECT_TRUE(messages.empty()) << messages.front();
    }
    EXPECT_EQ(cliQuery(copy, std::string("SELECT group_concat(name || hidden, ' ') FROM pragma_table_xinfo('") + c.table + "');"),
              c.columns);
    EXPECT_EQ(rows(copy, c.table, cols), before);
    EXPECT_EQ(cliQuery(copy, "PRAGMA integrity_check;"), "ok");
  }
}

// Rows appended from another table are paired with the columns by position, as SELECT * pairs
// them; the columns this table computes take none.
TEST_F(GeneratedColumns, AppendsLeaveThemToTheTable) {
  agrees("AppendRecords", [&](TliteDB& db) { return db.AppendRecords("g", other, "g", TwhereClause("a > 2")); },
         "ATTACH '" + other + "' AS o; INSERT INTO g (id, a, b, z) SELECT id, a, b, z FROM o.g WHERE a > 2;");
  agrees("AppendRecords by key",
         [&](TliteDB& db) { return db.AppendRecords("g", other, "g", "a", TwhereClause("id = 10"), true); },
         "ATTACH '" + other + "' AS o; DELETE FROM g WHERE a = 2;"
         "INSERT INTO g (id, a, b, z) SELECT id, a, b, z FROM o.g WHERE id = 10;");
  // Out into a table of the other file that is there already.
  ASSERT_TRUE(cli(other, std::string("CREATE TABLE more ") + kGeneratedSchema + ";"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    EXPECT_TRUE(db->ExportTable("g", other, "more", TwhereClause("a > 2")));
  }
  EXPECT_EQ(rows(other, "more"), cliQuery(file, "SELECT quote(id) || ' ' || quote(a) || ' ' || quote(b) || ' ' || "
                                                "quote(v) || ' ' || quote(s) || ' ' || quote(z) FROM g WHERE a > 2;"));
  // A column passed over must be the source's own computed one or its values under that name
  // (a view, a plain copy): six plain columns of other values are refused, as the shell refuses
  // them, where two of them were dropped and the rest answered true.
  ASSERT_TRUE(cli(file, "CREATE TABLE six (p1, p2, p3, p4, p5, p6); INSERT INTO six VALUES (20, 7, 'p3', 'p4', 'p5', X'66');"
                        "CREATE VIEW gv AS SELECT id + 100 AS id, a, b, v, s, z FROM g;"));
  EXPECT_FALSE(cli(copyOf(file, "shell.db"), "INSERT INTO g SELECT * FROM six;"));
  const std::string before = rows(file);
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    EXPECT_FALSE(db->AppendRecords("g", "six", TwhereClause()));
  }
  EXPECT_EQ(rows(file), before);
  agrees("AppendRecords from a view", [&](TliteDB& db) { return db.AppendRecords("g", "gv", TwhereClause("a = 1")); },
         "INSERT INTO g (id, a, b, z) SELECT id + 100, a, b, z FROM g WHERE a = 1;");
}

}  // namespace
