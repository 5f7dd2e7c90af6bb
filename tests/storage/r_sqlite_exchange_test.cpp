// Row exchanges and inserts at a number over a table of the user's with triggers of every kind,
// foreign keys with actions, UNIQUE and CHECK: the other tables stay byte for byte, no trigger of
// the user's acts (a log trigger on every table stays empty), and the rows end exchanged or
// shifted; or the member is refused in words with the file unchanged. Where the rows' own UPDATEs,
// run by the command-line tool, succeed and change nothing else, the member gives the same file.
#include "tests/storage/sqlite_fixture.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace exchange_test {

// The exchanged table sv and its neighbours: children kept by hand (svc) and by foreign keys
// with actions (svk), each logging every change of its own into lg.
std::string neighbours(bool unique) {
  return std::string("CREATE TABLE sv(id INTEGER PRIMARY KEY, code TEXT") + (unique ? " UNIQUE" : "") +
         ", v INT CHECK (v > 0), stamp TEXT);"
         "CREATE TABLE svc(id INTEGER PRIMARY KEY, sv_id INT, x TEXT);"
         "CREATE TABLE svk(id INTEGER PRIMARY KEY, sv_id INT REFERENCES sv(id) ON DELETE CASCADE ON UPDATE CASCADE, sv_code TEXT" +
         (unique ? " REFERENCES sv(code) ON UPDATE CASCADE ON DELETE SET NULL" : "") +
         ");"
         "CREATE TABLE lg(what TEXT);"
         "INSERT INTO sv VALUES (1, 'a', 1, 's1'), (2, 'b', 2, 's2'), (3, 'c', 3, 's3');"
         "INSERT INTO svc VALUES (1, 1, 'c1'), (2, 2, 'c2');"
         "INSERT INTO svk VALUES (1, 1, 'a'), (2, 2, 'b');"
         "CREATE TRIGGER svc_i AFTER INSERT ON svc BEGIN INSERT INTO lg VALUES ('svc ins'); END;"
         "CREATE TRIGGER svc_u AFTER UPDATE ON svc BEGIN INSERT INTO lg VALUES ('svc upd'); END;"
         "CREATE TRIGGER svc_d AFTER DELETE ON svc BEGIN INSERT INTO lg VALUES ('svc del'); END;"
         "CREATE TRIGGER svk_i AFTER INSERT ON svk BEGIN INSERT INTO lg VALUES ('svk ins'); END;"
         "CREATE TRIGGER svk_u AFTER UPDATE ON svk BEGIN INSERT INTO lg VALUES ('svk upd'); END;"
         "CREATE TRIGGER svk_d AFTER DELETE ON svk BEGIN INSERT INTO lg VALUES ('svk del'); END;";
}

struct Tkind {
  const char* id;
  const char* triggers;  // on sv, made after the rows
  char swap;             // what an exchange of rows 1 and 2 must do: 'S' succeed, 'R' be refused, '?' either
};

const Tkind kKinds[] = {
    {"no trigger", "", 'S'},
    {"cascade by hand", "CREATE TRIGGER sv_cascade AFTER DELETE ON sv BEGIN DELETE FROM svc WHERE sv_id = old.id; END;", 'S'},
    {"key change passed on by hand",
     "CREATE TRIGGER sv_pass AFTER UPDATE OF code ON sv BEGIN UPDATE svc SET x = new.code WHERE sv_id = new.id; END;", 'S'},
    {"stamps",
     "CREATE TRIGGER sv_si AFTER INSERT ON sv BEGIN UPDATE sv SET stamp = 'ins' WHERE id = new.id; END;"
     "CREATE TRIGGER sv_su AFTER UPDATE ON sv WHEN new.stamp IS NOT 'upd' BEGIN UPDATE sv SET stamp = 'upd' WHERE id = new.id; END;",
     'S'},
    {"logs of every kind",
     "CREATE TRIGGER sv_bi BEFORE INSERT ON sv BEGIN INSERT INTO lg VALUES ('sv before ins'); END;"
     "CREATE TRIGGER sv_ai AFTER INSERT ON sv BEGIN INSERT INTO lg VALUES ('sv ins'); END;"
     "CREATE TRIGGER sv_bu BEFORE UPDATE ON sv BEGIN INSERT INTO lg VALUES ('sv before upd'); END;"
     "CREATE TRIGGER sv_au AFTER UPDATE ON sv BEGIN INSERT INTO lg VALUES ('sv upd'); END;"
     "CREATE TRIGGER sv_bd BEFORE DELETE ON sv BEGIN INSERT INTO lg VALUES ('sv before del'); END;"
     "CREATE TRIGGER sv_ad AFTER DELETE ON sv BEGIN INSERT INTO lg VALUES ('sv del'); END;",
     'S'},
    {"a guard the rows pass", "CREATE TRIGGER sv_neg BEFORE UPDATE ON sv WHEN new.v < 0 BEGIN SELECT RAISE(ABORT, 'negative'); END;",
     '?'},
    {"a guard refusing every change", "CREATE TRIGGER sv_frozen BEFORE UPDATE ON sv BEGIN SELECT RAISE(ABORT, 'frozen'); END;", 'R'},
    {"a guard ignoring a row", "CREATE TRIGGER sv_skip BEFORE UPDATE ON sv WHEN old.id = 2 BEGIN SELECT RAISE(IGNORE); END;", 'R'},
};

struct Exchange : SqliteFixture {
  // Every table but sv, as the tool writes it out.
  static std::string others(const std::string& file) {
    return cliQuery(file, "SELECT 'svc', * FROM svc; SELECT 'svk', * FROM svk; SELECT 'lg', * FROM lg;");
  }
  // The rows of sv in order of number, each its number and the quoted contents.
  static std::vector<std::string> rowsOf(const std::string& file) {
    return lines(cliQuery(file, "SELECT id, quote(code) || ' ' || quote(v) || ' ' || quote(stamp) FROM sv ORDER BY id;"));
  }
  static std::string contents(const std::string& row) { return row.substr(row.find('|') + 1); }
  static std::string numbered(int64_t id, const std::string& contents) { return std::to_string(id) + "|" + contents; }
};

struct Tmember {
  const char* id;
  std::function<bool(TliteDB&)> call;
  // The rows of sv expected after the member, from those before.
  std::function<std::vector<std::string>(const std::vector<std::string>&)> expected;
};

TEST_F(Exchange, NoTriggerOfTheUsersActsAndNoOtherTableChanges) {
  const auto exchanged = [](const std::vector<std::string>& r) {
    return std::vector<std::string>{Exchange::numbered(1, Exchange::contents(r[1])),
                                    Exchange::numbered(2, Exchange::contents(r[0])), r[2]};
  };
  const Tmember members[] = {
      {"swapRows", [](TliteDB& d) { return d.swapRows("sv", 1, 2); }, exchanged},
      {"cursor swapRows", [](TliteDB& d) { return TliteRead(&d, "sv").swapRows(1, 2); }, exchanged},
      {"cursor insertNewRow", [](TliteDB& d) { return TliteRead(&d, "sv").insertNewRow(1, false); },
       [](const std::vector<std::string>& r) {
         return std::vector<std::string>{"1|NULL NULL NULL", Exchange::numbered(2, Exchange::contents(r[0])),
                                         Exchange::numbered(3, Exchange::contents(r[1])),
                                         Exchange::numbered(4, Exchange::contents(r[2]))};
       }},
      {"cursor insertNewRow as a copy", [](TliteDB& d) { return TliteRead(&d, "sv").insertNewRow(2, true); },
       [](const std::vector<std::string>& r) {
         return std::vector<std::string>{r[0], Exchange::numbered(2, Exchange::contents(r[1])),
                                         Exchange::numbered(3, Exchange::contents(r[1])),
                                         Exchange::numbered(4, Exchange::contents(r[2]))};
       }},
  };
  for (const bool unique : {false, true}) {
    for (const Tkind& kind : kKinds) {
      const std::string made = freshPath("sv.db");
      ASSERT_TRUE(cli(made, neighbours(unique) + kind.triggers));
      const std::string othersBefore = others(made);
      const std::vector<std::string> rowsBefore = rowsOf(made);
      // The rows' own UPDATEs as the tool runs them: where they succeed and change nothing else,
      // the exchange must give the same file.
      const std::string tool = copyOf(made, "tool.db");
      const bool toolDone = cli(tool, ".bail on\nPRAGMA foreign_keys = ON; BEGIN;"
                                      "CREATE TEMP TABLE s AS SELECT id AS r, code, v, stamp FROM sv WHERE id IN (1, 2);"
                                      "UPDATE sv SET (code, v, stamp) = (SELECT code, v, stamp FROM s WHERE r = 2) WHERE id = 1;"
                                      "UPDATE sv SET (code, v, stamp) = (SELECT code, v, stamp FROM s WHERE r = 1) WHERE id = 2;"
                                      "COMMIT;");
      const bool toolSound = toolDone && others(tool) == othersBefore && rowsOf(tool) == exchanged(rowsBefore);
      for (const Tmember& m : members) {
        SCOPED_TRACE(std::string(unique ? "unique code / " : "plain code / ") + kind.id + " / " + m.id);
        const std::string file = copyOf(made, "member.db");
        const std::string bytes = testenv::readFile(file);
        messages.clear();
        bool ok = false;
        {
          auto db = TliteDB::create();
          ASSERT_TRUE(db->setfile(file));
          ASSERT_TRUE(db->ExecSQL("PRAGMA foreign_keys = ON", {}, false));
          ok = m.call(*db);
          EXPECT_EQ(db->getstr("PRAGMA foreign_keys"), "1");  // the connection's setting back
        }
        if (std::string(m.id).find("swapRows") != std::string::npos && kind.swap != '?') {
          EXPECT_EQ(ok, kind.swap == 'S') << (messages.empty() ? "" : messages[0]);
        }
        if (ok) {
          EXPECT_TRUE(messages.empty()) << messages[0];
          EXPECT_EQ(others(file), othersBefore);
          EXPECT_EQ(rowsOf(file), m.expected(rowsBefore));
          EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check; PRAGMA foreign_key_check;"), "ok");
          if (std::string(m.id) == "swapRows" && toolSound) {
            EXPECT_EQ(dump(file), dump(tool));
          }
        } else {
          EXPECT_EQ(messages.size(), 1u);
          EXPECT_TRUE(testenv::readFile(file) == bytes);
        }
      }
    }
  }
}

// Rows put in at a number of a table other tables refer to move a unique value down the rows with
// the foreign keys set aside: the new row's own reference is checked before it is kept.
TEST_F(Exchange, ANewRowReferringToNothingIsRefused) {
  for (const char* deflt : {"NULL", "9"}) {
    SCOPED_TRACE(deflt);
    const std::string file = freshPath("ref.db");
    ASSERT_TRUE(cli(file, std::string("CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                      "CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT UNIQUE, pid INT DEFAULT ") +
                              deflt +
                              " REFERENCES p(id));"
                              "CREATE TABLE c(tid REFERENCES t(id) ON DELETE CASCADE);"
                              "INSERT INTO p VALUES (1); INSERT INTO t VALUES (1, 'a', 1), (2, 'b', 1); INSERT INTO c VALUES (1), (2);"));
    const std::string bytes = testenv::readFile(file);
    messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(file));
      ASSERT_TRUE(db->ExecSQL("PRAGMA foreign_keys = ON", {}, false));
      ok = TliteRead(db.get(), "t").insertNewRow(1, false);
      EXPECT_EQ(db->getstr("PRAGMA foreign_keys"), "1");
    }
    if (std::string(deflt) == "NULL") {
      EXPECT_TRUE(ok) << (messages.empty() ? "" : messages[0]);
      EXPECT_EQ(cliQuery(file, "SELECT group_concat(id || quote(code), ' ') FROM t; SELECT group_concat(tid) FROM c;"),
                "1NULL 2'a' 3'b'\n1,2");
      EXPECT_EQ(cliQuery(file, "PRAGMA foreign_key_check; PRAGMA integrity_check;"), "ok");
    } else {
      EXPECT_FALSE(ok);
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("the new row would refer to rows that are not there"), std::string::npos) << messages[0];
      EXPECT_TRUE(testenv::readFile(file) == bytes);
    }
  }
}

// A unique value meeting another row's is refused or passed between the two rows whatever the
// table's own conflict clause: REPLACE takes no third row (nor the row copied) away, IGNORE
// leaves no exchange half made; rows put back leave the AUTOINCREMENT counter as the user has it.
TEST_F(Exchange, ATablesConflictClauseTakesNoRowAwayAndTheCounterStays) {
  const auto swap = [](int64_t a, int64_t b) { return [=](TliteDB& d) { return d.swapRows("t", a, b); }; };
  struct Tcase {
    const char* id;
    std::string made;
    std::function<bool(TliteDB&)> call;
    const char* after;  // the rows of t afterwards; nullptr: refused
  };
  const std::string numbered = "CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT UNIQUE ON CONFLICT ";
  const std::string counted =
      "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE, v INT);"
      "INSERT INTO t VALUES (1, 'a', 1), (2, 'b', 2), (5, 'c', 3);";
  const Tcase cases[] = {
      {"REPLACE of a third row's value",
       "CREATE TABLE t(k1 INT NOT NULL, k2 INT NOT NULL, x INT, y TEXT, PRIMARY KEY (k1, k2), UNIQUE (k1, x) ON CONFLICT REPLACE);"
       "INSERT INTO t VALUES (1, 1, 5, 'A'), (2, 1, 6, 'B'), (1, 2, 6, 'C');",
       swap(1, 2), nullptr},
      {"REPLACE of a third row's value as the rows are put back",
       "CREATE TABLE t(k1 INT NOT NULL, k2 INT NOT NULL, x INT UNIQUE, y TEXT, PRIMARY KEY (k1, k2), UNIQUE (k1, y) ON CONFLICT REPLACE);"
       "INSERT INTO t VALUES (1, 1, 1, '5'), (2, 1, 2, '6'), (1, 2, 3, '6');",
       swap(1, 2), nullptr},
      {"IGNORE", numbered + "IGNORE, v INT); INSERT INTO t VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);", swap(1, 2),
       "1|b|2\n2|a|1\n3|c|3"},
      {"no counter", counted + "DELETE FROM sqlite_sequence;", swap(1, 5), "1|c|3\n2|b|2\n5|a|1"},
      {"a counter set low", counted + "UPDATE sqlite_sequence SET seq = 1;", swap(1, 5), "1|c|3\n2|b|2\n5|a|1"},
      {"REPLACE of the row copied", numbered + "REPLACE, v INT); INSERT INTO t VALUES (1, 'a', 1), (2, 'b', 2), (3, 'c', 3);",
       [](TliteDB& d) { return TliteRead(&d, "t").insertNewRow(2, true); }, nullptr},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string file = freshPath("conflict.db");
    ASSERT_TRUE(cli(file, c.made));
    const std::string bytes = testenv::readFile(file);
    const std::string counter = cliQuery(file, "SELECT * FROM sqlite_sequence;");
    messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(file));
      ok = c.call(*db);
    }
    EXPECT_EQ(ok, c.after != nullptr) << (messages.empty() ? "" : messages[0]);
    if (ok) {
      EXPECT_TRUE(messages.empty()) << messages[0];
      EXPECT_EQ(cliQuery(file, "SELECT * FROM t ORDER BY rowid;"), c.after ? c.after : "(refused)");
      EXPECT_EQ(cliQuery(file, "SELECT * FROM sqlite_sequence;"), counter);
      EXPECT_EQ(cliQuery(file, "PRAGMA integrity_check;"), "ok");
    } else {
      EXPECT_TRUE(testenv::readFile(file) == bytes);
      EXPECT_EQ(messages.size(), 1u);
      const std::string told = messages.empty() ? "" : messages[0];
      EXPECT_NE(told.find("UNIQUE constraint failed"), std::string::npos) << told;
    }
  }
}

// An exchange a foreign key's ON UPDATE action would pass on to the rows referring to the two is
// refused naming that key and its action (the engine runs the actions with the triggers quiet);
// one a trigger of the connection's own writes beyond says so.
TEST_F(Exchange, AnExchangeAKeysActionWouldPassOnIsRefusedNamingTheAction) {
  const struct {
    const char* action;
    const char* temp;      // a trigger of the connection's own, made before the exchange
    const char* children;  // the codes the rows of svk refer to
    const char* said;
  } cases[] = {
      {"CASCADE", "", "('a'), ('d')", "rows of table svk refer to them by code, and their foreign key would change those rows along with them "
                      "(ON UPDATE CASCADE)"},
      {"SET NULL", "", "('a'), ('d')", "rows of table svk refer to them by code, and their foreign key would set their sv_code to NULL "
                       "(ON UPDATE SET NULL)"},
      {"SET DEFAULT", "", "('a'), ('d')", "their foreign key would set their sv_code to the default (ON UPDATE SET DEFAULT)"},
      {"CASCADE", "CREATE TEMP TRIGGER mine AFTER UPDATE ON sv BEGIN UPDATE svk SET note = 'seen'; END;", "('d')",
       "(a trigger of this connection writes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + c.temp);
    const std::string file = freshPath("actions.db");
    ASSERT_TRUE(cli(file, std::string("CREATE TABLE sv(id INTEGER PRIMARY KEY, code TEXT UNIQUE, v INT);"
                                      "CREATE TABLE svk(id INTEGER PRIMARY KEY, sv_code TEXT DEFAULT 'd' REFERENCES sv(code) ON UPDATE ") +
                              c.action +
                              ", note TEXT);"
                              "INSERT INTO sv VALUES (1, 'a', 1), (2, NULL, 2), (3, 'd', 3); INSERT INTO svk(sv_code) VALUES " +
                              c.children + ";"));
    const std::string bytes = testenv::readFile(file);
    messages.clear();
    bool ok = true;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(file));
      ASSERT_TRUE(db->ExecSQL("PRAGMA foreign_keys = ON", {}, false));
      if (*c.temp) {
        ASSERT_TRUE(db->ExecSQL(c.temp, {}, false));
      }
      ok = db->swapRows("sv", 1, 2);
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Rows 1 and 2 of table sv cannot be exchanged", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find(c.said), std::string::npos) << messages[0];
    EXPECT_TRUE(testenv::readFile(file) == bytes);
  }
}

}  // namespace exchange_test
