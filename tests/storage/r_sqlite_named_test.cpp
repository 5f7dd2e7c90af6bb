// Members that attach another file, copy a table or take rows by key write only the table they
// name: a name this file lacks is refused with the reason and never reaches the attached file's
// table of that name; a structure copy onto its own table is refused; each row of the other table
// arrives once, its key compared as the key column compares; a name that begins with a quote is
// the table of that very name where there is one. Each call beside the command-line tool doing the
// same in SQL: the same answer and files, the other file byte for byte as it was unless the tool
// changes it, a refusal leaving this file byte for byte, and every file sound after a call.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace named_tables_test {

// A name as an SQL identifier and as a literal, for the tool's statements.
std::string id(const std::string& n) {
  std::string out = "\"";
  for (char c : n) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
std::string lit(const std::string& n) {
  std::string out = "'";
  for (char c : n) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

TStringList listOf(std::initializer_list<std::string> names) {
  TStringList out;
  for (const std::string& n : names) out.add(n);
  return out;
}

struct NamedTables : SqliteFixture {
  // What a user of a file sees of it, in one run of the tool: its tables with their columns, every
  // row of each (as the tool writes it out, each value with its type) in a set order, its
  // indices, triggers and views, and the tool's integrity and foreign-key checks.
  struct Tseen {
    std::string tables, objects, checks;
  };
  static Tseen seen(const std::string& file) {
    const std::vector<std::string> out = lines(cliQuery(
        file,
        "SELECT m.name, group_concat(p.name, '|') FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
        "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' GROUP BY m.name ORDER BY m.name;\n"
        "SELECT '--';\nSELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger', 'view') ORDER BY name;\n"
        "SELECT '--';\nPRAGMA integrity_check;\nPRAGMA foreign_key_check;\nSELECT '--';\n.dump\n"));
    Tseen s;
    std::vector<std::string> rows;
    int part = 0;
    for (const std::string& line : out) {
      if (line == "--" && part < 3) {
        ++part;
        continue;
      }
      if (part == 0) s.tables += line + "\n";
      else if (part == 1) s.objects += line + "\n";
      else if (part == 2) s.checks += line + "\n";
      else if (line.rfind("INSERT INTO ", 0) == 0 && line.rfind("INSERT INTO sqlite_", 0) != 0) rows.push_back(line);
    }
    std::sort(rows.begin(), rows.end());
    for (const std::string& r : rows) s.tables += r + "\n";
    return s;
  }
};

struct Tcase {
  std::string id;
  std::function<bool(TliteDB& db, const std::string& other)> call;
  // The same by the tool's statements, run on copies of the files in one transaction, the other
  // file attached as o; a failing statement leaves both as they were.
  std::string tool;
  // A part of the words of a refusal.
  std::string said;
};

// Each case on fresh copies of the files `home` and `other` make, once by the member, once by
// the tool.
void runCases(NamedTables& f, const std::string& home, const std::string& other, const std::vector<Tcase>& cases) {
  const std::string home0 = f.freshPath("home0.db"), other0 = f.freshPath("other0.db");
  ASSERT_TRUE(f.cli(home0, home));
  ASSERT_TRUE(f.cli(other0, other));
  const std::string mineBytes = testenv::readFile(home0), theirBytes = testenv::readFile(other0);
  const NamedTables::Tseen mine0 = f.seen(home0), theirs0 = f.seen(other0);
  // A file left byte for byte as it was is seen as it was.
  const auto seen = [&](const std::string& file) {
    const std::string bytes = testenv::readFile(file);
    return bytes == mineBytes ? mine0 : bytes == theirBytes ? theirs0 : f.seen(file);
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string mine = f.copyOf(home0, "home.db"), theirs = f.copyOf(other0, "other.db");
    const std::string toolMine = f.copyOf(home0, "toolhome.db"), toolTheirs = f.copyOf(other0, "toolother.db");
    const bool toolOk = f.cli(toolMine, ".bail on\nATTACH " + lit(toolTheirs) + " AS o;\nBEGIN;\n" + c.tool + "\nCOMMIT;\n");
    f.messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(mine));
      ok = c.call(*db, theirs);
    }
    const std::string said = f.messages.empty() ? "" : f.messages.front();
    EXPECT_EQ(ok, toolOk) << said;
    const NamedTables::Tseen ours = seen(mine), tools = seen(toolMine), oursThere = seen(theirs), toolsThere = seen(toolTheirs);
    EXPECT_EQ(ours.tables, tools.tables);
    EXPECT_EQ(ours.objects, tools.objects);
    EXPECT_EQ(oursThere.tables, toolsThere.tables);
    EXPECT_EQ(oursThere.objects, toolsThere.objects);
    if (testenv::readFile(toolTheirs) == theirBytes) {
      EXPECT_TRUE(testenv::readFile(theirs) == theirBytes);
    }
    if (ok) {
      EXPECT_EQ(ours.checks, "ok\n");
      EXPECT_EQ(oursThere.checks, "ok\n");
    } else {
      EXPECT_TRUE(testenv::readFile(mine) == mineBytes);
      EXPECT_FALSE(said.empty());
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
  }
}

const char* const kPeople =
    "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO people VALUES (1, 'Ann'), (2, 'Bob'), (3, 'Cy');"
    "CREATE TABLE log (what TEXT);"
    "CREATE TRIGGER people_in AFTER INSERT ON people BEGIN INSERT INTO log VALUES ('in ' || new.name); END;"
    "CREATE TRIGGER people_out AFTER DELETE ON people BEGIN INSERT INTO log VALUES ('out ' || old.name); END;";

// The other file's table of a name this file lacks is never written: the members name this file's
// tables with its schema, and refuse, saying so, where it has none.
TEST_F(NamedTables, RowsAreNeverAddedToTheOtherFilesTableOfANameThisFileLacks) {
  const std::string none = "no table people";
  const std::vector<Tcase> cases = {
      {"by key, overwriting", [](TliteDB& d, const std::string& o) { return d.AppendRecords("people", o, "people", "id", {}, true); },
       "DELETE FROM main.people WHERE id IN (SELECT id FROM o.people); INSERT INTO main.people SELECT * FROM o.people;", none},
      {"by key, new values only",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("people", o, "people", "id", {}, false); },
       "INSERT INTO main.people SELECT * FROM o.people WHERE id NOT IN (SELECT id FROM main.people);", none},
      {"by key, chosen rows",
       [](TliteDB& d, const std::string& o) {
         return d.AppendRecords("people", o, "people", "id", TwhereClause::equals("name", "Bob"), false);
       },
       "INSERT INTO main.people SELECT * FROM o.people WHERE name = 'Bob';", none},
      {"all rows", [](TliteDB& d, const std::string& o) { return d.AppendRecords("people", o, "people", {}); },
       "INSERT INTO main.people SELECT * FROM o.people;", none},
      {"all rows from this file", [](TliteDB& d, const std::string&) { return d.AppendRecords("people", "keep", {}); },
       "INSERT INTO main.people SELECT * FROM main.keep;", none},
      {"by key from this file", [](TliteDB& d, const std::string&) { return d.AppendRecords("people", "", "keep", "v", {}, true); },
       "INSERT INTO main.people SELECT * FROM main.keep;", none},
      // Where this file has the table, the rows arrive there and nowhere else.
      {"into this file's own table", [](TliteDB& d, const std::string& o) { return d.AppendRecords("keep", o, "log", {}); },
       "INSERT INTO main.keep SELECT * FROM o.log;", ""},
      // A table or key column missing on the other side is named in the refusal.
      {"from a table the other file lacks", [](TliteDB& d, const std::string& o) { return d.AppendRecords("keep", o, "nobody", {}); },
       "INSERT INTO main.keep SELECT * FROM o.nobody;", "no table nobody"},
      {"by key, from a table the other file lacks",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("keep", o, "nobody", "v", {}, false); },
       "INSERT INTO main.keep SELECT * FROM o.nobody;", "no table nobody"},
      {"by key, a column the other table lacks",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("keep", o, "log", "v", {}, false); },
       "INSERT INTO main.keep SELECT * FROM o.log WHERE v NOT IN (SELECT v FROM main.keep);", "no column v"},
      {"by the cursor, from a table the other file lacks",
       [](TliteDB& d, const std::string& o) { return TliteRead(&d, "keep").importtable(o, "nobody", "", ""); },
       "INSERT INTO main.keep SELECT * FROM o.nobody;", "has no table nobody"},
      {"by key, a column this table lacks",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("keep", o, "log", "what", {}, false); },
       "INSERT INTO main.keep SELECT * FROM o.log WHERE what NOT IN (SELECT keep.what FROM main.keep);", "no column what"},
  };
  runCases(*this, "CREATE TABLE keep (v TEXT); INSERT INTO keep VALUES ('mine');", kPeople, cases);
}

// Rows from a file that is missing are refused, saying so, and the file is not made.
TEST_F(NamedTables, RowsFromAMissingFileAreRefusedAndMakeNoFile) {
  const std::string home = freshPath("home.db"), missing = freshPath("missing.db");
  ASSERT_TRUE(cli(home, kPeople));
  const std::string bytes = testenv::readFile(home);
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(home));
    EXPECT_FALSE(TliteRead(db.get(), "people").importtable(missing, "people", "", ""));
  }
  EXPECT_NE(access(missing.c_str(), F_OK), 0);
  EXPECT_TRUE(testenv::readFile(home) == bytes);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Rows cannot be added to table people: " + missing + " is not a database. Nothing was changed.");
}

// A view of this file takes rows as the engine gives them to it, through its INSTEAD OF triggers.
TEST_F(NamedTables, AViewOfThisFileTakesRowsThroughItsTriggers) {
  const std::string home =
      "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO people VALUES (1, 'Mine'), (9, 'Nine');"
      "CREATE VIEW pv AS SELECT id, name FROM people;"
      "CREATE TRIGGER pv_in INSTEAD OF INSERT ON pv BEGIN INSERT INTO people VALUES (new.id, new.name); END;"
      "CREATE TRIGGER pv_out INSTEAD OF DELETE ON pv BEGIN DELETE FROM people WHERE id = old.id; END;";
  const std::vector<Tcase> cases = {
      {"all rows", [](TliteDB& d, const std::string& o) { return d.AppendRecords("pv", o, "people", TwhereClause("id > 1")); },
       "INSERT INTO main.pv SELECT * FROM o.people WHERE id > 1;", ""},
      {"by key, new values only", [](TliteDB& d, const std::string& o) { return d.AppendRecords("pv", o, "people", "id", {}, false); },
       "INSERT INTO main.pv SELECT * FROM o.people WHERE id NOT IN (SELECT id FROM main.pv);", ""},
      {"by key, overwriting", [](TliteDB& d, const std::string& o) { return d.AppendRecords("pv", o, "people", "id", {}, true); },
       "DELETE FROM main.pv WHERE id IN (SELECT id FROM o.people); INSERT INTO main.pv SELECT * FROM o.people;", ""},
      // The other file's view of a name this file lacks is not this file's.
      {"a view only the other file has", [](TliteDB& d, const std::string& o) { return d.AppendRecords("ov", o, "people", {}); },
       "INSERT INTO main.ov SELECT * FROM o.people;", "no table ov"},
  };
  runCases(*this, home,
           std::string(kPeople) + "CREATE VIEW ov AS SELECT * FROM people;"
                                  "CREATE TRIGGER ov_in INSTEAD OF INSERT ON ov BEGIN INSERT INTO people VALUES (new.id + 10, new.name); END;",
           cases);
}

// This database's own file under any name of it (its path as it is or spelled otherwise, a hard
// or a symbolic link) is this database: rows are appended from its tables as from this
// database's, a table's own rows never by key in place of themselves, and the moves, which would
// attach the file to itself, are refused saying so, each with the file byte for byte as it was.
TEST_F(NamedTables, ThisDatabasesOwnFileUnderAnyNameIsThisDatabase) {
  const std::string home0 = freshPath("own0.db");
  ASSERT_TRUE(cli(home0, std::string(kPeople) + "CREATE TABLE p2 (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO p2 VALUES (3, 'Mine');"));
  const std::string bytes = testenv::readFile(home0);
  const struct {
    const char* id;
    std::function<bool(TliteDB& db, const std::string& own)> call;
    const char* tool;  // the same by the tool, on this file alone; none for a refusal
    const char* said;
  } cases[] = {
      {"all rows", [](TliteDB& d, const std::string& o) { return d.AppendRecords("p2", o, "people", TwhereClause("id < 3")); },
       "INSERT INTO p2 SELECT * FROM people WHERE id < 3;", ""},
      {"by key", [](TliteDB& d, const std::string& o) { return d.AppendRecords("p2", o, "people", "id", {}, false); },
       "INSERT INTO p2 SELECT * FROM people WHERE id <> 3;", ""},
      {"by the cursor", [](TliteDB& d, const std::string& o) { return TliteRead(&d, "p2").importtable(o, "people", "id < 3", ""); },
       "INSERT INTO p2 SELECT * FROM people WHERE id < 3;", ""},
      {"by key in place of its own rows",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("people", o, "PEOPLE", "id", {}, true); }, nullptr, "in place of its own"},
      {"by key in place of its own rows, from this database",
       [](TliteDB& d, const std::string&) { return d.AppendRecords("people", "", "people", "id", {}, true); }, nullptr, "in place of its own"},
      {"import", [](TliteDB& d, const std::string& o) { return d.ImportTable("p3", o, "people"); }, nullptr, "this database's own file"},
      {"import of the tables", [](TliteDB& d, const std::string& o) { return d.ImportTables(o, listOf({"people"})); }, nullptr,
       "this database's own file"},
      {"export", [](TliteDB& d, const std::string& o) { return d.ExportTable("people", o, "p4"); }, nullptr, "this database's own file"},
      {"replace", [](TliteDB& d, const std::string& o) { return d.Replace(o); }, nullptr, "this database's own file"},
  };
  for (const std::string spelling : {"as it is", "spelled otherwise", "hard link", "symbolic link"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(spelling + ": " + c.id);
      const std::string home = copyOf(home0, "own.db");
      const std::string dir = home.substr(0, home.rfind('/')), base = home.substr(home.rfind('/') + 1);
      std::string own = home;
      if (spelling == "spelled otherwise") own = dir + "/./" + base;
      if (spelling == "hard link") own = home + ".link";
      if (spelling == "symbolic link") own = home + ".symlink";
      ASSERT_EQ(spelling == "hard link"       ? link(home.c_str(), own.c_str())
                : spelling == "symbolic link" ? symlink(base.c_str(), own.c_str())
                                              : 0,
                0);
      messages.clear();
      bool ok = false;
      {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(home));
        ok = c.call(*db, own);
      }
      if (c.tool) {
        const std::string tool = copyOf(home0, "owntool.db");
        ASSERT_TRUE(cli(tool, c.tool));
        EXPECT_TRUE(ok) << (messages.empty() ? "" : messages[0]);
        EXPECT_EQ(seen(home).tables, seen(tool).tables);
        EXPECT_EQ(seen(home).checks, "ok\n");
      } else {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(testenv::readFile(home) == bytes);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_NE(messages.empty() ? std::string::npos : messages[0].find(c.said), std::string::npos)
            << (messages.empty() ? "" : messages[0]);
      }
    }
  }
}

// A structure copy onto the table it copies, under any name the engine takes as that table's, is
// refused as the copy of its rows is, the table keeping its rows.
TEST_F(NamedTables, AStructureCopyOntoItsOwnTableIsRefused) {
  const char* const home = "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO people VALUES (1, 'Ann'), (2, 'Bob');";
  const std::string onto = "cannot be copied onto itself";
  // The tool's way: the new table dropped and made from the source, which is then gone.
  const std::string tool = "DROP TABLE people; CREATE TABLE people AS SELECT * FROM people WHERE 0;";
  const std::vector<Tcase> cases = {
      {"its own name", [](TliteDB& d, const std::string&) { return d.copyTableStructure("people", "people"); }, tool, onto},
      {"another letter case", [](TliteDB& d, const std::string&) { return d.copyTableStructure("people", "PEOPLE"); }, tool, onto},
      {"with the wanted columns",
       [](TliteDB& d, const std::string&) { return d.copyTableStructure("People", "pEOPLE", listOf({"id", "name"})); }, tool, onto},
      {"named with its schema", [](TliteDB& d, const std::string&) { return d.copyTableStructure("people", "MAIN.'people'"); },
       tool, onto},
      {"a quoted name of it", [](TliteDB& d, const std::string&) { return d.copyTableStructure("`people`", "people"); }, tool,
       onto},
      {"rows and all", [](TliteDB& d, const std::string&) { return d.copyTable("people", "People"); }, tool, onto},
      // A name of other letters is another table.
      {"a name in backticks is another table",
       [](TliteDB& d, const std::string&) { return d.copyTableStructure("people", "`people`"); },
       "CREATE TABLE \"`people`\" AS SELECT * FROM people WHERE 0;", ""},
      {"a missing source", [](TliteDB& d, const std::string&) { return d.copyTableStructure("persons", "people"); },
       "DROP TABLE people; CREATE TABLE people AS SELECT * FROM persons WHERE 0;", "no table persons"},
  };
  runCases(*this, home, "CREATE TABLE kept (v);", cases);
}

// By key, each row of the other table arrives once: a value is one with the others its key column
// takes as equal (its collation, its affinity), however many spellings or types it has there.
TEST_F(NamedTables, ByKeyEachRowOfTheOtherTableArrivesOnce) {
  const std::string other =
      "CREATE TABLE t (k TEXT COLLATE NOCASE, v); INSERT INTO t VALUES ('x', 1), ('X', 2), ('y', 3), ('Z', 4), ('x', 5);"
      "CREATE TABLE r (k TEXT COLLATE RTRIM, v); INSERT INTO r VALUES ('a', 1), ('a  ', 2), ('b', 3);"
      "CREATE TABLE u (k, v); INSERT INTO u VALUES (1, 'integer'), ('1', 'text'), (1.0, 'real'), (x'01', 'blob'), (NULL, 'none');"
      "CREATE TABLE b (k TEXT, v); INSERT INTO b VALUES ('x', 1), ('X', 2);";
  const std::string home =
      "CREATE TABLE t (k TEXT COLLATE NOCASE, v); INSERT INTO t VALUES ('z', 'mine');"
      "CREATE TABLE r (k TEXT COLLATE RTRIM, v); CREATE TABLE u (k, v); CREATE TABLE b (k TEXT, v);";
  // The rows of the other table whose key this table lacks (letter case aside); with overwriting,
  // every row, in place of those of this table that have its key.
  const auto fresh = [](const std::string& t, const std::string& where) {
    return "INSERT INTO main." + t + " SELECT * FROM o." + t + " AS n WHERE " + where +
           "NOT EXISTS (SELECT 1 FROM main." + t + " AS m WHERE m.k = n.k COLLATE NOCASE);";
  };
  const std::vector<Tcase> cases = {
      {"NOCASE, new values", [](TliteDB& d, const std::string& o) { return d.AppendRecords("t", o, "t", "k", {}, false); },
       fresh("t", ""), ""},
      {"NOCASE, overwriting", [](TliteDB& d, const std::string& o) { return d.AppendRecords("t", o, "t", "k", {}, true); },
       "DELETE FROM main.t WHERE EXISTS (SELECT 1 FROM o.t AS n WHERE main.t.k = n.k COLLATE NOCASE);"
       "INSERT INTO main.t SELECT * FROM o.t;",
       ""},
      {"NOCASE, chosen rows",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("t", o, "t", "k", TwhereClause("v <> 2"), false); },
       fresh("t", "v <> 2 AND "), ""},
      {"RTRIM", [](TliteDB& d, const std::string& o) { return d.AppendRecords("r", o, "r", "k", {}, false); }, fresh("r", ""), ""},
      {"no type: numbers, texts and blobs",
       [](TliteDB& d, const std::string& o) { return d.AppendRecords("u", o, "u", "k", {}, false); },
       "INSERT INTO main.u SELECT * FROM o.u WHERE k IS NOT NULL;", ""},
      {"BINARY", [](TliteDB& d, const std::string& o) { return d.AppendRecords("b", o, "b", "k", {}, false); },
       "INSERT INTO main.b SELECT * FROM o.b;", ""},
  };
  runCases(*this, home, other, cases);
}

// A name that begins with a quote is the table of that very name where there is one; the quotes
// come off a name between two of them only where there is none; a refusal says why.
TEST_F(NamedTables, ANameBeginningWithAQuoteIsTheTableOfThatName) {
  const std::string home =
      "CREATE TABLE \"`ab`\" (q1, q2); INSERT INTO \"`ab`\" VALUES (1, 2);"
      "CREATE TABLE ab (p); INSERT INTO ab VALUES ('plain');"
      "CREATE TABLE a (v); INSERT INTO a VALUES ('a');"
      "CREATE TABLE \"'s-Hertogenbosch\" (a, b); INSERT INTO \"'s-Hertogenbosch\" VALUES (1, 'x'), (2, 'y');";
  const std::string den = id("'s-Hertogenbosch");
  const std::string exchanged = "CREATE TABLE n AS SELECT b, a FROM " + den + "; DROP TABLE " + den + "; ALTER TABLE n RENAME TO " + den + ";";
  const std::vector<Tcase> cases = {
      {"delete `ab`", [](TliteDB& d, const std::string&) { return d.deleteTable("`ab`"); }, "DROP TABLE \"`ab`\";", ""},
      {"copy `ab`", [](TliteDB& d, const std::string&) { return d.copyTable("`ab`", "c"); },
       "CREATE TABLE c AS SELECT * FROM \"`ab`\";", ""},
      {"structure of `ab`", [](TliteDB& d, const std::string&) { return d.copyTableStructure("`ab`", "c"); },
       "CREATE TABLE c AS SELECT * FROM \"`ab`\" WHERE 0;", ""},
      {"delete 's-Hertogenbosch", [](TliteDB& d, const std::string&) { return d.deleteTable("'s-Hertogenbosch"); },
       "DROP TABLE " + den + ";", ""},
      {"copy 's-Hertogenbosch", [](TliteDB& d, const std::string&) { return d.copyTable("'s-Hertogenbosch", "c"); },
       "CREATE TABLE c AS SELECT * FROM " + den + ";", ""},
      {"structure of 's-Hertogenbosch",
       [](TliteDB& d, const std::string&) { return d.copyTableStructure("'s-Hertogenbosch", "c", listOf({"b"})); },
       "CREATE TABLE c AS SELECT b FROM " + den + " WHERE 0;", ""},
      {"swap in 's-Hertogenbosch", [](TliteDB& d, const std::string&) { return d.swapColumns("'s-Hertogenbosch", "a", "B"); },
       exchanged, ""},
      {"reorder 's-Hertogenbosch",
       [](TliteDB& d, const std::string&) { return d.ReorderColumns("'s-Hertogenbosch", listOf({"b", "a"})); }, exchanged, ""},
      {"export 's-Hertogenbosch",
       [](TliteDB& d, const std::string& o) { return d.ExportTable("'s-Hertogenbosch", o, "'s-Hertogenbosch"); },
       "CREATE TABLE o." + den + " AS SELECT * FROM main." + den + ";", ""},
      {"copy 's-Hertogenbosch onto itself",
       [](TliteDB& d, const std::string&) { return d.copyTable("'s-Hertogenbosch", "'S-HERTOGENBOSCH"); },
       "DROP TABLE " + den + "; CREATE TABLE " + den + " AS SELECT * FROM " + den + ";", "onto itself"},
      // No table of the name as given: between two quotes, the name inside them.
      {"delete \"ab\"", [](TliteDB& d, const std::string&) { return d.deleteTable("\"ab\""); }, "DROP TABLE ab;", ""},
      {"copy 'ab'", [](TliteDB& d, const std::string&) { return d.copyTable("'ab'", "c"); }, "CREATE TABLE c AS SELECT * FROM ab;",
       ""},
      // Neither: refused, saying so; a name that only begins with a quote is not cut to another.
      {"delete `zz`", [](TliteDB& d, const std::string&) { return d.deleteTable("`zz`"); }, "DROP TABLE \"`zz`\";",
       "no table `zz`"},
      {"delete 'ab", [](TliteDB& d, const std::string&) { return d.deleteTable("'ab"); }, "DROP TABLE \"'ab\";", "no table 'ab"},
      {"copy 'ab", [](TliteDB& d, const std::string&) { return d.copyTable("'ab", "c"); }, "CREATE TABLE c AS SELECT * FROM \"'ab\";",
       "no table 'ab"},
      {"swap in `zz`", [](TliteDB& d, const std::string&) { return d.swapColumns("`zz`", "a", "b"); },
       "CREATE TABLE n AS SELECT b, a FROM \"`zz`\";", "no table `zz`"},
      {"swap a column it lacks", [](TliteDB& d, const std::string&) { return d.swapColumns("'s-Hertogenbosch", "a", "c"); },
       "CREATE TABLE n AS SELECT c, a FROM " + den + ";", "no column c"},
      {"reorder 'ab", [](TliteDB& d, const std::string&) { return d.ReorderColumns("'ab", listOf({"p"})); },
       "CREATE TABLE n AS SELECT p FROM \"'ab\";", "no table 'ab"},
      {"export `zz`", [](TliteDB& d, const std::string& o) { return d.ExportTable("`zz`", o, "zz"); },
       "CREATE TABLE o.zz AS SELECT * FROM main.\"`zz`\";", "no table `zz`"},
  };
  runCases(*this, home, "CREATE TABLE kept (v);", cases);
}

// The name a move works under is free of every object of the schema it is made in.
TEST_F(NamedTables, AMovesWorkingNameIsFreeOfEveryObject) {
  const std::string taken =
      "CREATE TABLE places (v); INSERT INTO places VALUES ('%s');"
      "CREATE TABLE keep (v); CREATE TABLE log (w); CREATE INDEX \"x-places\" ON keep (v);"
      "CREATE VIEW \"X-PLACES (1)\" AS SELECT 1 AS one;"
      "CREATE TRIGGER \"x-places (2)\" AFTER INSERT ON keep BEGIN INSERT INTO log VALUES (new.v); END;";
  const auto with = [&](const char* value) {
    std::string s = taken;
    s.replace(s.find("%s"), 2, value);
    return s;
  };
  const std::vector<Tcase> imports = {
      {"import", [](TliteDB& d, const std::string& o) { return d.ImportTable("places", o, "places"); },
       "DROP TABLE main.places; CREATE TABLE main.places AS SELECT * FROM o.places;", ""},
      {"import of the tables", [](TliteDB& d, const std::string& o) { return d.ImportTables(o, listOf({"places"})); },
       "DROP TABLE main.places; CREATE TABLE main.places AS SELECT * FROM o.places;", ""},
      // A table of the connection's own (TEMP) of the working name is another table.
      {"import beside a table of the connection's own",
       [](TliteDB& d, const std::string& o) {
         return d.ExecSQL("CREATE TEMP TABLE \"x-places (3)\" (t)", {}, false) && d.ImportTable("places", o, "places");
       },
       "CREATE TEMP TABLE \"x-places (3)\" (t); DROP TABLE main.places; CREATE TABLE main.places AS SELECT * FROM o.places;", ""},
  };
  runCases(*this, with("mine"), "CREATE TABLE places (v); INSERT INTO places VALUES ('theirs');", imports);
  const std::vector<Tcase> exports = {
      {"export", [](TliteDB& d, const std::string& o) { return d.ExportTable("places", o, "places"); },
       "DROP TABLE o.places; CREATE TABLE o.places AS SELECT * FROM main.places;", ""},
  };
  runCases(*this, "CREATE TABLE places (v); INSERT INTO places VALUES ('mine');", with("theirs"), exports);
}

// A family of table names, key columns and key collations through every member that attaches
// another file, into a file that has the table and into one that lacks it.
TEST_F(NamedTables, EveryMemberThatAttachesAFileAgreesWithTheToolOnAFamilyOfNames) {
  const std::vector<std::string> tables = {"people", "O'Brien's", "a`b", "q\"x", "roads.shp", "`ab`", "'s-Hertogenbosch",
                                           "x-people", "main", "newdb", "Stra\xc3\x9f" "e", "trailing "};
  const std::vector<std::string> keys = {"k", "the key", "K\"q", "\xc3\xa4", "Rowid"};
  const std::vector<std::string> collations = {"BINARY", "NOCASE", "RTRIM"};
  for (size_t i = 0; i < tables.size(); ++i) {
    const std::string t = tables[i], k = keys[i % keys.size()], collation = collations[i % collations.size()];
    SCOPED_TRACE(t + " / " + k + " " + collation);
    const std::string make = "CREATE TABLE " + id(t) + " (" + id(k) + " TEXT COLLATE " + collation + ", v);";
    const std::string other = make + "INSERT INTO " + id(t) +
                              " VALUES ('A', 'o1'), ('b', 'o2'), ('c', 'o3'), ('C', 'o4'), ('c ', 'o5'), (NULL, 'o6');";
    const std::string T = id(t), K = id(k);
    const std::string newKeys = "INSERT INTO main." + T + " SELECT * FROM o." + T + " AS n WHERE n." + K +
                                " IS NOT NULL AND NOT EXISTS (SELECT 1 FROM main." + T + " AS m WHERE m." + K + " = n." + K +
                                " COLLATE NOCASE);";
    const std::string none = "no table " + t;
    const std::vector<Tcase> members = {
        {"AppendRecords", [&](TliteDB& d, const std::string& o) { return d.AppendRecords(t, o, t, {}); },
         "INSERT INTO main." + T + " SELECT * FROM o." + T + ";", none},
        {"AppendRecords by key", [&](TliteDB& d, const std::string& o) { return d.AppendRecords(t, o, t, k, {}, false); }, newKeys,
         none},
        {"AppendRecords by key, overwriting",
         [&](TliteDB& d, const std::string& o) { return d.AppendRecords(t, o, t, k, {}, true); },
         "DELETE FROM main." + T + " WHERE EXISTS (SELECT 1 FROM o." + T + " AS n WHERE main." + T + "." + K + " = n." + K +
             " COLLATE NOCASE); INSERT INTO main." + T + " SELECT * FROM o." + T + " WHERE " + K + " IS NOT NULL;",
         none},
        {"cursor importtable", [&](TliteDB& d, const std::string& o) { return TliteRead(&d, t).importtable(o, t, "", ""); },
         "INSERT INTO main." + T + " (" + K + ", v) SELECT " + K + ", v FROM o." + T + ";", ""},
        {"ImportTable", [&](TliteDB& d, const std::string& o) { return d.ImportTable(t, o, t); },
         "DROP TABLE IF EXISTS main." + T + "; CREATE TABLE main." + T + " AS SELECT * FROM o." + T + ";", ""},
        {"ImportTables", [&](TliteDB& d, const std::string& o) { return d.ImportTables(o, listOf({t})); },
         "DROP TABLE IF EXISTS main." + T + "; CREATE TABLE main." + T + " AS SELECT * FROM o." + T + ";", ""},
        {"ExportTable", [&](TliteDB& d, const std::string& o) { return d.ExportTable(t, o, t); },
         "DROP TABLE o." + T + "; CREATE TABLE o." + T + " AS SELECT * FROM main." + T + ";", none},
        {"ExportTable under a new name", [&](TliteDB& d, const std::string& o) { return d.ExportTable(t, o, t + " 2"); },
         "CREATE TABLE o." + id(t + " 2") + " AS SELECT * FROM main." + T + ";", none},
    };
    {
      SCOPED_TRACE("this file has the table");
      runCases(*this, make + "INSERT INTO " + T + " VALUES ('a', 'home'), ('B', 'home');", other, members);
    }
    {
      SCOPED_TRACE("this file lacks it");
      runCases(*this, "CREATE TABLE keep (v); INSERT INTO keep VALUES ('mine');", other, members);
    }
  }
}

}  // namespace named_tables_test
