// Tables carried by the import, export and copy members, with a new name or their own, into files
// holding tables, indices and triggers of the same names: afterwards the command-line tool's
// INSERT, DELETE and UPDATE into every table and a RENAME succeed, unique values stay unique and
// the tool finds the file sound; or the member is refused with both files unchanged. Also copies
// of wanted columns and reorders the tool's integrity check would misread.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace carried_test {

// The other file's table y: a unique index, a trigger that names only y, one that names another
// table of that file and one that cascades by hand within y.
const char* const kTheirs =
    "CREATE TABLE y(id INTEGER PRIMARY KEY, code TEXT, n INT DEFAULT 0, parent INT REFERENCES y(id));"
    "CREATE UNIQUE INDEX code_u ON y(code); CREATE TABLE ylog(what);"
    "CREATE TRIGGER y_bump AFTER INSERT ON y BEGIN UPDATE y SET n = n + 1 WHERE id = new.id; END;"
    "CREATE TRIGGER y_log AFTER DELETE ON y BEGIN INSERT INTO ylog VALUES (old.code); END;"
    "CREATE TRIGGER y_tree AFTER DELETE ON y BEGIN DELETE FROM y WHERE parent = old.id; END;"
    "INSERT INTO y(id, code, parent) VALUES (1, 'a', NULL), (2, 'b', 1);";

// Files a table is carried into: nothing of the names, or the user's own unrelated y and ylog,
// and an index and a trigger of y's names on another table.
const std::pair<const char*, const char*> kHomes[] = {
    {"an empty file", "CREATE TABLE other(x); INSERT INTO other VALUES (1);"},
    {"a file of the same names",
     "CREATE TABLE y(id INTEGER PRIMARY KEY, v INT); INSERT INTO y VALUES (1, 333); CREATE TABLE ylog(what, at);"
     "CREATE TABLE w(c TEXT); CREATE INDEX code_u ON w(c); INSERT INTO w VALUES ('w1');"
     "CREATE TRIGGER y_bump AFTER INSERT ON w BEGIN UPDATE w SET c = upper(new.c) WHERE rowid = new.rowid; END;"},
};

struct Carried : SqliteFixture {
  // Every table of the file: an INSERT, an UPDATE, a DELETE and a RENAME by the tool, taken back.
  static std::string everyTableWorks(const std::string& file) {
    std::string script = ".bail on\n";
    for (const std::string& name :
         lines(cliQuery(file, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%';"))) {
      const std::string t = "\"" + name + "\"";
      script += "BEGIN; INSERT INTO " + t + " DEFAULT VALUES; UPDATE " + t + " SET rowid = rowid;"
                "DELETE FROM " + t + " WHERE rowid = (SELECT min(rowid) FROM " + t + "); ALTER TABLE " + t +
                " RENAME TO kestrova_renamed; ROLLBACK;\n";
    }
    int status = -1;
    const std::string out = runTool(file, script, &status);
    return status == 0 ? "" : out;
  }
};

struct Tcarry {
  const char* id;
  bool exported;      // the home file is the other file of an export (else the importing file)
  const char* table;  // the name y takes in its home
  bool logAlong;      // ylog comes along too
  std::function<bool(TliteDB& local, const std::string& other)> call;
};

TEST_F(Carried, TriggersAndIndicesWorkInTheirNewHome) {
  const Tcarry carries[] = {
      {"ImportTable under a new name", false, "z", false,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("z", o, "y"); }},
      {"ImportTable under its own name", false, "y", false,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("y", o, "y"); }},
      {"ImportTables", false, "y", false,
       [](TliteDB& d, const std::string& o) {
         TStringList names;
         names.add("y");
         return d.ImportTables(o, names);
       }},
      {"Replace", false, "y", true, [](TliteDB& d, const std::string& o) { return d.Replace(o); }},
      {"ExportTable under a new name", true, "z", false,
       [](TliteDB& d, const std::string& o) { return d.ExportTable("y", o, "z"); }},
      {"ExportTable under its own name", true, "y", false,
       [](TliteDB& d, const std::string& o) { return d.ExportTable("y", o, "y"); }},
  };
  for (const auto& [homeId, homeSql] : kHomes) {
    for (const Tcarry& c : carries) {
      SCOPED_TRACE(std::string(homeId) + " / " + c.id);
      const std::string theirs = freshPath("theirs.db"), home = freshPath("home.db");
      ASSERT_TRUE(cli(theirs, kTheirs));
      ASSERT_TRUE(cli(home, homeSql));
      const std::string theirBytes = testenv::readFile(theirs);
      const bool userY = std::string(homeSql).find("333") != std::string::npos && std::string(c.table) != "y" && !c.logAlong;
      messages.clear();
      bool ok = false;
      {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(c.exported ? theirs : home));
        ok = c.call(*db, c.exported ? home : theirs);
      }
      ASSERT_TRUE(ok) << (messages.empty() ? "" : messages[0]);
      const std::string t = std::string("\"") + c.table + "\"";
      EXPECT_EQ(everyTableWorks(home), "");
      EXPECT_EQ(cliQuery(home, "PRAGMA integrity_check; PRAGMA foreign_key_check;"), "ok");
      // Its reference to itself names it by its new name, as the engine's RENAME writes it.
      EXPECT_EQ(cliQuery(home, std::string("SELECT \"table\" FROM pragma_foreign_key_list('") + c.table + "');"), c.table);
      // The carried triggers act on the carried table, the user's own y untouched.
      ASSERT_TRUE(cli(home, "INSERT INTO " + t + "(id, code, parent) VALUES (7, 'q', 2);"));
      EXPECT_EQ(cliQuery(home, "SELECT n FROM " + t + " WHERE id = 7;"), "1");
      ASSERT_TRUE(cli(home, "DELETE FROM " + t + " WHERE id = 1;"));
      EXPECT_EQ(cliQuery(home, "SELECT group_concat(id) FROM " + t + ";"), "7");  // 2 went by y_tree
      if (userY) {
        EXPECT_EQ(cliQuery(home, "SELECT v FROM y;"), "333");
      }
      // The unique index holds, under a free name where the home has its name.
      EXPECT_FALSE(cli(home, "INSERT INTO " + t + "(code) VALUES ('dup'); INSERT INTO " + t + "(code) VALUES ('dup');"));
      // y_log names ylog: carried only where ylog comes along, else left out and said.
      const std::string logTrigger =
          cliQuery(home, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND sql LIKE '%ylog%';");
      EXPECT_EQ(logTrigger, c.logAlong ? "1" : "0");
      if (c.logAlong) {
        EXPECT_TRUE(messages.empty()) << messages[0];
      } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("without the trigger y_log (it names table ylog, which does not come along)"),
                  std::string::npos)
            << messages[0];
      }
      EXPECT_TRUE(testenv::readFile(theirs) == theirBytes);
    }
  }
}

// A carried or copied table whose new home would break the user's own view or trigger there (it
// names the table replaced, or a column the new one lacks), or leave rows referring to nothing:
// refused in words, both files as they were.
TEST_F(Carried, AMoveThatWouldBreakTheUsersSchemaIsRefused) {
  struct Case {
    const char* id;
    const char* home;
  } cases[] = {
      {"a view of the replaced table's column", "CREATE TABLE y(id INTEGER PRIMARY KEY, v INT); CREATE VIEW yv AS SELECT v FROM y;"},
      {"a trigger writing the replaced table's column",
       "CREATE TABLE y(id INTEGER PRIMARY KEY, v INT); CREATE TABLE w(c);"
       "CREATE TRIGGER w_i AFTER INSERT ON w BEGIN INSERT INTO y(v) VALUES (new.c); END;"},
      {"children of the replaced rows",
       "CREATE TABLE y(id INTEGER PRIMARY KEY, v INT); INSERT INTO y VALUES (5, 1);"
       "CREATE TABLE ch(yid REFERENCES y(id)); INSERT INTO ch VALUES (5);"},
  };
  const std::pair<const char*, std::function<bool(const std::string& home, const std::string& theirs)>> members[] = {
      {"Table y cannot be imported: ",
       [](const std::string& home, const std::string& theirs) {
         auto db = TliteDB::create();
         return db->setfile(home) && db->ImportTable("y", theirs, "y");
       }},
      {"Table y cannot be exported: ",
       [](const std::string& home, const std::string& theirs) {
         auto db = TliteDB::create();
         return db->setfile(theirs) && db->ExportTable("y", home, "y");
       }},
      {"Table ysrc cannot be copied to y: ",
       [](const std::string& home, const std::string&) {
         auto db = TliteDB::create();
         return db->setfile(home) && db->copyTable("ysrc", "y");
       }},
  };
  for (const Case& c : cases) {
    for (const auto& [refusal, member] : members) {
      SCOPED_TRACE(std::string(c.id) + " / " + refusal);
      const std::string theirs = freshPath("theirs.db"), home = freshPath("home.db");
      ASSERT_TRUE(cli(theirs, kTheirs));
      ASSERT_TRUE(cli(home, std::string(c.home) + "CREATE TABLE ysrc(id INTEGER PRIMARY KEY, code TEXT);"));
      const std::string theirBytes = testenv::readFile(theirs);
      const std::string homeBefore = dump(home);
      messages.clear();
      EXPECT_FALSE(member(home, theirs));
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].find(refusal), 0u) << messages[0];
      EXPECT_EQ(dump(home), homeBefore);
      EXPECT_TRUE(testenv::readFile(theirs) == theirBytes);
    }
  }
}

// A wanted computed column whose source column is left out: every copy member refuses in words,
// the files unchanged; with its source wanted too it is computed as the tool computes it.
TEST_F(Carried, AWantedComputedColumnIsNeverLeftOut) {
  const std::string source = freshPath("g.db");
  ASSERT_TRUE(cli(source, "CREATE TABLE g(id INTEGER PRIMARY KEY, v INT, dbl AS (v * 2)); INSERT INTO g(v) VALUES (3), (4);"));
  const std::function<bool(TliteDB&, const TStringList&, const std::string&)> calls[] = {
      [](TliteDB& d, const TStringList& w, const std::string&) { return d.copyTable("g", "gx", {}, w); },
      [](TliteDB& d, const TStringList& w, const std::string& o) { return d.ImportTable("gx", o, "g", {}, &w); },
      [](TliteDB& d, const TStringList& w, const std::string& o) { return d.ExportTable("g", o, "gx", {}, &w); },
  };
  for (const bool withSource : {false, true}) {
    TStringList wanted;
    for (const char* n : withSource ? std::vector<const char*>{"id", "v", "dbl"} : std::vector<const char*>{"id", "dbl"})
      wanted.add(n);
    int n = 0;
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(withSource ? "with v" : "without v") + " / call " + std::to_string(++n));
      const std::string file = copyOf(source, "g.db"), other = copyOf(source, "other.db");
      const std::string bytes = testenv::readFile(file), otherBytes = testenv::readFile(other);
      messages.clear();
      bool ok = false;
      {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(file));
        ok = call(*db, wanted, other);
      }
      if (withSource) {
        ASSERT_TRUE(ok) << (messages.empty() ? "" : messages[0]);
        const std::string home = n == 3 ? other : file;
        EXPECT_EQ(cliQuery(home, "SELECT group_concat(dbl) FROM gx; SELECT count(*) FROM pragma_table_xinfo('gx') WHERE hidden = 2;"),
                  "6,8\n1");
      } else {
        EXPECT_FALSE(ok);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("the computed column dbl is made from v, which is not among them"), std::string::npos)
            << messages[0];
        EXPECT_TRUE(testenv::readFile(file) == bytes);
        EXPECT_TRUE(testenv::readFile(other) == otherBytes);
      }
    }
  }
}

// Every order of the columns of a table without row ids, by a reorder and by a copy of wanted
// columns: made where the tool's own integrity check reads a table made in that order as sound,
// refused in words (the file unchanged) where it misreads it.
TEST_F(Carried, OrdersTheIntegrityCheckMisreadsAreRefused) {
  const char* const kinds[] = {"STRICT, WITHOUT ROWID", "WITHOUT ROWID"};
  for (const char* kind : kinds) {
    std::vector<std::string> order = {"a", "k", "v"};
    const std::map<std::string, std::string> defs = {{"k", "k INTEGER PRIMARY KEY"}, {"a", "a TEXT"}, {"v", "v TEXT NOT NULL"}};
    do {
      std::string columns, made;
      for (const auto& c : order) {
        columns += (columns.empty() ? "" : ",") + c;
        made += (made.empty() ? "" : ", ") + defs.at(c);
      }
      SCOPED_TRACE(std::string(kind) + " / " + columns);
      const std::string rows = "INSERT INTO sw(k, a, v) VALUES (1, 'x', 'y'), (2, NULL, 'z');";
      const std::string tool = freshPath("tool.db");
      ASSERT_TRUE(cli(tool, "CREATE TABLE sw(" + made + ") " + kind + ";" + rows));
      const bool sound = cliQuery(tool, "PRAGMA integrity_check;") == "ok";
      const std::string source = freshPath("sw.db");
      ASSERT_TRUE(cli(source, std::string("CREATE TABLE sw(k INTEGER PRIMARY KEY, a TEXT, v TEXT NOT NULL) ") + kind + ";" + rows));
      TStringList wanted;
      for (const auto& c : order) wanted.add(c);
      const std::function<bool(TliteDB&)> calls[] = {
          [&](TliteDB& d) { return d.ReorderColumns("sw", wanted); },
          [&](TliteDB& d) { return d.copyTable("sw", "sw2", {}, wanted); },
      };
      for (const auto& call : calls) {
        const std::string file = copyOf(source, "member.db");
        const std::string bytes = testenv::readFile(file);
        messages.clear();
        bool ok = false;
        {
          auto db = TliteDB::create();
          ASSERT_TRUE(db->setfile(file));
          ok = call(*db);
        }
        EXPECT_EQ(ok, sound) << (messages.empty() ? "" : messages[0]);
        if (ok) {
          EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check;"), "ok");
        } else {
          ASSERT_EQ(messages.size(), 1u);
          EXPECT_NE(messages[0].find("integrity check would report column v as holding NULL values"), std::string::npos)
              << messages[0];
          EXPECT_TRUE(testenv::readFile(file) == bytes);
        }
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Tables carried together whatever their names, also those the move passes the tables through on
// the way: each keeps its name and the trigger and key that name the other.
TEST_F(Carried, TablesOfEveryNameAreCarriedTogether) {
  const std::string other = freshPath("other.db");
  ASSERT_TRUE(cli(other, "CREATE TABLE kestrova_move_1(id INTEGER PRIMARY KEY, v INT);"
                         "CREATE TABLE a(id INTEGER PRIMARY KEY, r INT REFERENCES kestrova_move_1(id));"
                         "CREATE TRIGGER a_v AFTER INSERT ON a BEGIN INSERT INTO kestrova_move_1(v) VALUES (new.id); END;"
                         "INSERT INTO kestrova_move_1 VALUES (1, 1); INSERT INTO a VALUES (1, 1);"));
  const std::function<bool(TliteDB&)> calls[] = {
      [&](TliteDB& d) {
        TStringList names;
        names.add("kestrova_move_1");
        names.add("a");
        return d.ImportTables(other, names);
      },
      [&](TliteDB& d) { return d.Replace(other); },
  };
  for (const auto& call : calls) {
    const std::string file = freshPath("home.db");
    ASSERT_TRUE(cli(file, "CREATE TABLE w(x);"));
    messages.clear();
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(file));
      EXPECT_TRUE(call(*db)) << (messages.empty() ? "" : messages[0]);
    }
    EXPECT_EQ(cliQuery(file, "SELECT name FROM sqlite_master WHERE tbl_name IN ('a', 'kestrova_move_1') ORDER BY name;"),
              "a\na_v\nkestrova_move_1");
    EXPECT_EQ(cliQuery(file, "INSERT INTO a VALUES (2, 1); SELECT count(*) FROM kestrova_move_1; PRAGMA foreign_key_check;"), "3");
    EXPECT_EQ(everyTableWorks(file), "");
  }
}

// Columns deleted from a table without row ids by the engine's own DROP COLUMN: where the columns
// left stand in an order the tool's integrity check misreads, refused in words, the file unchanged;
// elsewhere the tool's DROP COLUMN gives the same file.
TEST_F(Carried, DeletionsLeavingAnOrderTheIntegrityCheckMisreadsAreRefused) {
  for (const char* kind : {"STRICT, WITHOUT ROWID", "WITHOUT ROWID"}) {
    const std::string source = freshPath("sw.db");
    ASSERT_TRUE(cli(source, std::string("CREATE TABLE sw(a INTEGER NOT NULL, b INTEGER, x INTEGER, PRIMARY KEY (b)) ") + kind +
                                ";INSERT INTO sw VALUES (1, 2, 3), (4, 5, NULL);"));
    for (const char* column : {"a", "x"}) {
      SCOPED_TRACE(std::string(kind) + " / " + column);
      const std::string tool = copyOf(source, "tool.db");
      ASSERT_TRUE(cli(tool, std::string("ALTER TABLE sw DROP COLUMN ") + column + ";"));
      const bool sound = cliQuery(tool, "PRAGMA integrity_check;") == "ok";
      const std::function<bool(TliteDB&)> calls[] = {
          [&](TliteDB& d) { return d.DeleteColumn("sw", column); },
          [&](TliteDB& d) { return d.DeleteColumns("sw", column); },
      };
      for (const auto& call : calls) {
        const std::string file = copyOf(source, "member.db");
        const std::string bytes = testenv::readFile(file);
        messages.clear();
        bool ok = false;
        {
          auto db = TliteDB::create();
          ASSERT_TRUE(db->setfile(file));
          ok = call(*db);
        }
        EXPECT_EQ(ok, sound) << (messages.empty() ? "" : messages[0]);
        if (ok) {
          EXPECT_EQ(dump(file), dump(tool));
        } else {
          ASSERT_EQ(messages.size(), 1u);
          EXPECT_NE(messages[0].find("integrity check would report column a as holding NULL values"), std::string::npos)
              << messages[0];
          EXPECT_TRUE(testenv::readFile(file) == bytes);
        }
      }
    }
  }
}

// A table whose foreign key names a table that does not come along, none of its rows referring
// (the key check finds nothing): where keys are enforced, as the tool enforces them, no row could
// be added to it, so every move is refused in words, both files unchanged; with its parent it is carried.
TEST_F(Carried, ATableWhoseKeyNamesATableLeftBehindIsRefused) {
  const std::string source = freshPath("kid.db");
  ASSERT_TRUE(cli(source, "CREATE TABLE parent(id INTEGER PRIMARY KEY);"
                          "CREATE TABLE kid(id INTEGER PRIMARY KEY, p INT REFERENCES parent(id), v TEXT);"
                          "INSERT INTO kid VALUES (1, NULL, 'x');"));
  const std::function<bool(TliteDB&, const std::string&)> calls[] = {
      [](TliteDB& d, const std::string& o) { return d.ImportTable("kid", o, "kid"); },
      [](TliteDB& d, const std::string& o) { return d.ImportTable("k2", o, "kid"); },
      [](TliteDB& d, const std::string& o) { return d.ExportTable("kid", o, "k2"); },
  };
  int n = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE("call " + std::to_string(++n));
    const std::string home = freshPath("home.db"), other = copyOf(source, "other.db");
    ASSERT_TRUE(cli(home, "CREATE TABLE w(x); INSERT INTO w VALUES (1);"));
    // An export goes from the file holding the table into the one without its parent.
    const bool exported = n == 3;
    const std::string opened = exported ? other : home, target = exported ? home : other;
    const std::string bytes = testenv::readFile(home), otherBytes = testenv::readFile(other);
    messages.clear();
    bool ok = true;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(opened));
      ok = call(*db, target);
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("(table parent would not be there)"), std::string::npos) << messages[0];
    EXPECT_TRUE(testenv::readFile(home) == bytes);
    EXPECT_TRUE(testenv::readFile(other) == otherBytes);
  }
  const std::string home = freshPath("home.db");
  ASSERT_TRUE(cli(home, "CREATE TABLE w(x);"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(home));
    TStringList names;
    names.add("parent");
    names.add("kid");
    EXPECT_TRUE(db->ImportTables(source, names)) << (messages.empty() ? "" : messages[0]);
  }
  EXPECT_EQ(cliQuery(home, "PRAGMA foreign_keys = ON; INSERT INTO parent VALUES (7); INSERT INTO kid VALUES (2, 7, 'y');"
                           "SELECT count(*) FROM kid;"),
            "2");
}

// Names the engine tells apart though people read them as one ("Ÿü" and "ÿÜ": its letter case
// is ASCII's): a move into a file holding the other name makes its table beside it, and the file
// moved from keeps its table.
TEST_F(Carried, ANameDifferingOnlyInLettersBeyondAsciiIsAnotherTable) {
  const std::string source = freshPath("uml.db");
  ASSERT_TRUE(cli(source, "CREATE TABLE \"Ÿü\"(id INTEGER PRIMARY KEY, v TEXT); INSERT INTO \"Ÿü\" VALUES (1, 'theirs');"));
  const std::function<bool(TliteDB&, const std::string&)> calls[] = {
      [](TliteDB& d, const std::string& o) { return d.ImportTable("Ÿü", o, "Ÿü"); },
      [](TliteDB& d, const std::string& o) {
        TStringList names;
        names.add("Ÿü");
        return d.ImportTables(o, names);
      },
      [](TliteDB& d, const std::string& o) { return d.ExportTable("Ÿü", o, "Ÿü"); },
  };
  int n = 0;
  for (const auto& call : calls) {
    SCOPED_TRACE("call " + std::to_string(++n));
    const std::string home = freshPath("home.db"), other = copyOf(source, "other.db");
    ASSERT_TRUE(cli(home, "CREATE TABLE \"ÿÜ\"(x); INSERT INTO \"ÿÜ\" VALUES ('mine');"));
    const bool exported = n == 3;
    const std::string otherDump = dump(other);
    messages.clear();
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(exported ? other : home));
      EXPECT_TRUE(call(*db, exported ? home : other)) << (messages.empty() ? "" : messages[0]);
    }
    EXPECT_EQ(dump(other), otherDump);
    EXPECT_EQ(cliQuery(home, "SELECT x FROM \"ÿÜ\"; SELECT v FROM \"Ÿü\";"), "mine\ntheirs");
    EXPECT_EQ(cliQuery(home, "PRAGMA integrity_check;"), "ok");
  }
}

// A trigger of the connection's own (TEMP) that already fails: every rename the move plans checks
// it, so the move is refused in words, both files unchanged.
TEST_F(Carried, AFailingTriggerOfTheConnectionRefusesTheMoveInWords) {
  const std::string home = freshPath("home.db"), other = freshPath("other.db");
  ASSERT_TRUE(cli(home, "CREATE TABLE w(c TEXT); INSERT INTO w VALUES ('w1');"));
  ASSERT_TRUE(cli(other, "CREATE TABLE q(id INTEGER PRIMARY KEY, code TEXT); INSERT INTO q VALUES (1, 'a');"));
  const std::string bytes = testenv::readFile(home), otherBytes = testenv::readFile(other);
  messages.clear();
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(home));
    ASSERT_TRUE(db->ExecSQL("CREATE TEMP TRIGGER tt AFTER INSERT ON main.w BEGIN DELETE FROM gone; END"));
    EXPECT_FALSE(db->ImportTable("z", other, "q"));
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("the trigger tt of this connection does not work (no such table: gone)"), std::string::npos)
      << messages[0];
  EXPECT_TRUE(testenv::readFile(home) == bytes);
  EXPECT_TRUE(testenv::readFile(other) == otherBytes);
}

}  // namespace carried_test
