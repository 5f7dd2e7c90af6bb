// Names the engine keeps apart though Unicode case folding joins them (Straße and STRASSE, ärger
// and ÄRGER, Maße and Masse, ä and Ä), and names it joins (Straße and STRAßE, Masse and MASSE):
// every member that moves, copies or renames tables, or swaps, reorders, deletes or copies
// columns, leaves both files as the command-line tool's own statements doing the same leave them,
// answering true exactly where the tool's statements succeed. No table or column is lost.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/storage/sqlite_fixture.h"

namespace case_names_test {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

struct CaseNames : SqliteFixture {
  // Every table and view of the file (internal tables aside) in name order, with its columns and
  // rows: what a user of the file sees of it.
  static std::string state(const std::string& file) {
    std::string script;
    for (const std::string& name : lines(cliQuery(
             file, "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%' ORDER BY name;"))) {
      if (name.empty()) continue;
      script += "SELECT '" + name + "', (SELECT group_concat(name, '|') FROM pragma_table_info('" + name +
                "')); SELECT * FROM " + quoted(name) + " ORDER BY 1;\n";
    }
    return script.empty() ? "" : cliQuery(file, script);
  }
  // The file's indices, triggers and views by name.
  static std::string objects(const std::string& file) {
    return cliQuery(file, "SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger', 'view') ORDER BY name;");
  }
  // The tool runs `script` on `file` with `other` attached as o, all in one transaction that a
  // failing statement leaves uncommitted; true when every statement succeeded.
  static bool toolDoes(const std::string& file, const std::string& other, const std::string& script) {
    return cli(file, ".bail on\n" + (other.empty() ? "" : "ATTACH '" + other + "' AS o;\n") + "BEGIN;\n" + script + "\nCOMMIT;\n");
  }
};

using Tcall = std::function<bool(TliteDB& db, const std::string& other)>;
struct Tcase {
  const char* id;
  const char* home;   // the file the member's database object opens
  const char* other;  // the file it imports from or exports to
  Tcall call;
  std::string tool;  // the same by the tool's statements, on home with other attached as o
};

TStringList listOf(std::initializer_list<const char*> names) {
  TStringList out;
  for (const char* n : names) out.add(n);
  return out;
}

// Each case on fresh copies twice, once by the member, once by the tool: the same answer, the same
// files. Where the member refused, the home file's indices, triggers and views are as they were;
// the file is sound either way.
void runCases(CaseNames& f, const std::vector<Tcase>& cases) {
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string home = f.freshPath("home.db"), other = f.freshPath("other.db");
    ASSERT_TRUE(f.cli(home, c.home));
    // An empty other file would not be made: it holds a table of its own.
    ASSERT_TRUE(f.cli(other, *c.other ? c.other : "CREATE TABLE kept(v); INSERT INTO kept VALUES ('other');"));
    const std::string toolHome = f.copyOf(home, "toolhome.db"), toolOther = f.copyOf(other, "toolother.db");
    const bool toolOk = f.toolDoes(toolHome, toolOther, c.tool);
    const std::string objectsBefore = f.objects(home);
    f.messages.clear();
    bool ok = false;
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(home));
      ok = c.call(*db, other);
    }
    EXPECT_EQ(ok, toolOk) << (f.messages.empty() ? "" : f.messages[0]);
    EXPECT_EQ(f.state(home), f.state(toolHome));
    EXPECT_EQ(f.state(other), f.state(toolOther));
    EXPECT_EQ(f.cliQuery(home, "PRAGMA integrity_check;"), "ok");
    if (!ok) {
      EXPECT_EQ(f.objects(home), objectsBefore);
    }
  }
}

TEST_F(CaseNames, TablesAreMovedCopiedAndRenamedAsTheToolTellsTheirNamesApart) {
  const char* const straße =
      "CREATE TABLE \"Straße\"(v TEXT); INSERT INTO \"Straße\" VALUES ('mine');"
      "CREATE VIEW mine_v AS SELECT v || '!' AS seen FROM \"Straße\";";
  const char* const theirStraße = "CREATE TABLE \"straße\"(v TEXT); INSERT INTO \"straße\" VALUES ('theirs');";
  const char* const zürich = "CREATE TABLE \"Zürich\"(v TEXT); INSERT INTO \"Zürich\" VALUES ('mine');";
  const char* const theirZürich = "CREATE TABLE \"zürich\"(v TEXT); INSERT INTO \"zürich\" VALUES ('theirs');";
  const char* const ärger = "CREATE TABLE \"ärger\"(v TEXT); INSERT INTO \"ärger\" VALUES ('mine');";
  const char* const ÄRGER = "CREATE TABLE \"ÄRGER\"(v TEXT); INSERT INTO \"ÄRGER\" VALUES ('MINE');";
  const char* const theirÄrgers =
      "CREATE TABLE \"ÄRGER\"(v TEXT); INSERT INTO \"ÄRGER\" VALUES ('theirs upper');"
      "CREATE TABLE \"ärger\"(v TEXT); INSERT INTO \"ärger\" VALUES ('theirs lower');";
  const std::string both = std::string(ärger) + ÄRGER;
  const std::vector<Tcase> cases = {
      {"ImportTable STRASSE from straße, beside the user's Straße", straße, theirStraße,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("STRASSE", o, "straße"); },
       "DROP TABLE IF EXISTS main.\"STRASSE\"; CREATE TABLE main.\"STRASSE\" AS SELECT * FROM o.\"straße\";"},
      {"ImportTable straße over the user's Straße, one name to the engine", straße, theirStraße,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("straße", o, "straße"); },
       "DROP TABLE main.\"Straße\"; CREATE TABLE main.\"straße\" AS SELECT * FROM o.\"straße\";"},
      {"ImportTable ZÜRICH from zürich, beside the user's Zürich", zürich, theirZürich,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("ZÜRICH", o, "zürich"); },
       "CREATE TABLE main.\"ZÜRICH\" AS SELECT * FROM o.\"zürich\";"},
      {"ImportTable Zürich from zürich takes its spelling", zürich, theirZürich,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("Zürich", o, "zürich"); },
       "DROP TABLE main.\"Zürich\"; CREATE TABLE main.\"zürich\" AS SELECT * FROM o.\"zürich\";"},
      {"ImportTable ÄRGER from ärger replaces the user's ÄRGER", both.c_str(), theirÄrgers,
       [](TliteDB& d, const std::string& o) { return d.ImportTable("ÄRGER", o, "ärger"); },
       "DROP TABLE main.\"ÄRGER\"; CREATE TABLE main.\"ÄRGER\" AS SELECT * FROM o.\"ärger\";"},
      {"ImportTables ÄRGER and ärger", straße, theirÄrgers,
       [](TliteDB& d, const std::string& o) { return d.ImportTables(o, listOf({"ÄRGER", "ärger"})); },
       "CREATE TABLE main.\"ÄRGER\" AS SELECT * FROM o.\"ÄRGER\"; CREATE TABLE main.\"ärger\" AS SELECT * FROM o.\"ärger\";"},
      {"ImportTables ärger over the user's, leaving ÄRGER", both.c_str(), theirÄrgers,
       [](TliteDB& d, const std::string& o) { return d.ImportTables(o, listOf({"ärger"})); },
       "DROP TABLE main.\"ärger\"; CREATE TABLE main.\"ärger\" AS SELECT * FROM o.\"ärger\";"},
      {"Replace by a file of names Unicode folding joins", ärger,
       "CREATE TABLE \"ÄRGER\"(v); INSERT INTO \"ÄRGER\" VALUES (1); CREATE TABLE \"ärger\"(v); INSERT INTO \"ärger\" VALUES (2);"
       "CREATE TABLE \"Σ\"(v); INSERT INTO \"Σ\" VALUES (3); CREATE TABLE \"σ\"(v); INSERT INTO \"σ\" VALUES (4);"
       "CREATE TABLE \"ς\"(v); INSERT INTO \"ς\" VALUES (5); CREATE TABLE \"İl\"(v); INSERT INTO \"İl\" VALUES (6);"
       "CREATE TABLE il(v); INSERT INTO il VALUES (7); CREATE TABLE \"ıl\"(v); INSERT INTO \"ıl\" VALUES (8);",
       [](TliteDB& d, const std::string& o) { return d.Replace(o); },
       "DROP TABLE main.\"ärger\";"
       "CREATE TABLE main.\"ÄRGER\" AS SELECT * FROM o.\"ÄRGER\"; CREATE TABLE main.\"ärger\" AS SELECT * FROM o.\"ärger\";"
       "CREATE TABLE main.\"Σ\" AS SELECT * FROM o.\"Σ\"; CREATE TABLE main.\"σ\" AS SELECT * FROM o.\"σ\";"
       "CREATE TABLE main.\"ς\" AS SELECT * FROM o.\"ς\"; CREATE TABLE main.\"İl\" AS SELECT * FROM o.\"İl\";"
       "CREATE TABLE main.il AS SELECT * FROM o.il; CREATE TABLE main.\"ıl\" AS SELECT * FROM o.\"ıl\";"},
      {"ExportTable Straße as STRASSE, beside their straße", straße, theirStraße,
       [](TliteDB& d, const std::string& o) { return d.ExportTable("Straße", o, "STRASSE"); },
       "CREATE TABLE o.\"STRASSE\" AS SELECT * FROM main.\"Straße\";"},
      {"ExportTable Straße as STRAßE replaces their straße", straße, theirStraße,
       [](TliteDB& d, const std::string& o) { return d.ExportTable("Straße", o, "STRAßE"); },
       "DROP TABLE o.\"straße\"; CREATE TABLE o.\"Straße\" AS SELECT * FROM main.\"Straße\";"},
      {"ExportTable ärger into their ÄRGER adds the rows", ärger, theirÄrgers,
       [](TliteDB& d, const std::string& o) { return d.ExportTable("ärger", o, "ÄRGER"); },
       "INSERT INTO o.\"ÄRGER\" SELECT * FROM main.\"ärger\";"},
      {"renameTable Straße to STRASSE", straße, "",
       [](TliteDB& d, const std::string&) { return d.renameTable("Straße", "STRASSE"); },
       "ALTER TABLE \"Straße\" RENAME TO \"STRASSE\";"},
      {"renameTable Straße to STRAßE, its own name", straße, "",
       [](TliteDB& d, const std::string&) { return d.renameTable("Straße", "STRAßE"); },
       "ALTER TABLE \"Straße\" RENAME TO \"STRAßE\";"},
      {"renameTable ärger to ÄRGER", ärger, "",
       [](TliteDB& d, const std::string&) { return d.renameTable("ärger", "ÄRGER"); },
       "ALTER TABLE \"ärger\" RENAME TO \"ÄRGER\";"},
      {"copyTable Straße to STRASSE", straße, "",
       [](TliteDB& d, const std::string&) { return d.copyTable("Straße", "STRASSE"); },
       "CREATE TABLE \"STRASSE\" AS SELECT * FROM \"Straße\";"},
      {"copyTable Straße onto itself as STRAßE", straße, "",
       [](TliteDB& d, const std::string&) { return d.copyTable("Straße", "STRAßE"); },
       "CREATE TABLE \"STRAßE\" AS SELECT * FROM \"Straße\";"},
      {"copyTable ärger over the user's ÄRGER", both.c_str(), "",
       [](TliteDB& d, const std::string&) { return d.copyTable("ärger", "ÄRGER"); },
       "DROP TABLE \"ÄRGER\"; CREATE TABLE \"ÄRGER\" AS SELECT * FROM \"ärger\";"},
  };
  runCases(*this, cases);
}

// A table imported beside one whose name Unicode folding joins to its own: its index and trigger
// come along on it, the trigger's body naming it by its new name; the user's table keeps its own.
TEST_F(CaseNames, AnImportedTableTakesItsIndexAndTriggerAndLeavesTheUsersTableTheirs) {
  const std::string home = freshPath("home.db"), other = freshPath("other.db");
  ASSERT_TRUE(cli(home, "CREATE TABLE \"Straße\"(v TEXT); INSERT INTO \"Straße\" VALUES ('mine'); CREATE TABLE log(x);"
                        "CREATE TRIGGER mine_t AFTER INSERT ON \"Straße\" BEGIN INSERT INTO log VALUES (new.v); END;"));
  ASSERT_TRUE(cli(other, "CREATE TABLE \"straße\"(v TEXT, n INT DEFAULT 0); INSERT INTO \"straße\"(v) VALUES ('theirs');"
                         "CREATE INDEX \"straße_v\" ON \"straße\"(v);"
                         "CREATE TRIGGER \"straße_bump\" AFTER INSERT ON \"STRAßE\" BEGIN "
                         "UPDATE \"STRAßE\" SET n = n + 1 WHERE rowid = new.rowid; END;"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(home));
    EXPECT_TRUE(db->ImportTable("STRASSE", other, "straße")) << (messages.empty() ? "" : messages[0]);
  }
  EXPECT_EQ(cliQuery(home, "INSERT INTO \"STRASSE\"(v) VALUES ('new'); INSERT INTO \"Straße\" VALUES ('mine too');"
                           "SELECT v, n FROM \"STRASSE\" ORDER BY rowid; SELECT v FROM \"Straße\" ORDER BY rowid; SELECT x FROM log;"
                           "SELECT name, tbl_name FROM sqlite_master WHERE type IN ('index', 'trigger') ORDER BY name;"),
            "theirs|0\nnew|1\nmine\nmine too\nmine too\nmine_t|Straße\nstraße_bump|STRASSE\nstraße_v|STRASSE");
  EXPECT_EQ(cliQuery(home, "PRAGMA integrity_check;"), "ok");
}

// A table whose column names pair off under Unicode folding but not to the engine, with an index,
// a view and a trigger naming one of each pair.
const char* const kAddr =
    "CREATE TABLE addr(id INTEGER PRIMARY KEY, \"Strasse\" TEXT, \"Straße\" TEXT, \"Maße\" TEXT, \"Masse\" TEXT,"
    " \"Ä\" TEXT, \"ä\" TEXT, Ort TEXT);"
    "INSERT INTO addr VALUES (1, 'ss1', 'sz1', 'mz1', 'ms1', 'AE1', 'ae1', 'o1'), (2, 'ss2', 'sz2', 'mz2', 'ms2', 'AE2', 'ae2', 'o2');"
    "CREATE INDEX addr_sz ON addr(\"Straße\"); CREATE VIEW addr_v AS SELECT \"Strasse\", \"ä\" FROM addr;"
    "CREATE TABLE log(what); CREATE TRIGGER addr_mz AFTER UPDATE OF \"Maße\" ON addr BEGIN INSERT INTO log VALUES (new.\"Maße\"); END;";

// The tool's rebuild of addr with the columns `kept` in that order, after its own DROP COLUMN of
// `dropped`.
std::string toolReorder(const std::string& dropped, const std::string& kept) {
  return dropped + "PRAGMA legacy_alter_table = ON; CREATE TABLE kestrova_n AS SELECT " + kept +
         " FROM addr; DROP TABLE addr; ALTER TABLE kestrova_n RENAME TO addr;";
}

TEST_F(CaseNames, ColumnsAreSwappedReorderedDeletedAndCopiedAsTheToolTellsTheirNamesApart) {
  const std::vector<Tcase> cases = {
      {"swapColumns id and Ort", kAddr, "", [](TliteDB& d, const std::string&) { return d.swapColumns("addr", "id", "Ort"); },
       toolReorder("", "Ort, \"Strasse\", \"Straße\", \"Maße\", \"Masse\", \"Ä\", \"ä\", id")},
      {"swapColumns Strasse and Masse", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.swapColumns("addr", "Strasse", "Masse"); },
       toolReorder("", "id, \"Masse\", \"Straße\", \"Maße\", \"Strasse\", \"Ä\", \"ä\", Ort")},
      {"swapColumns ä and MASSE", kAddr, "", [](TliteDB& d, const std::string&) { return d.swapColumns("addr", "ä", "MASSE"); },
       toolReorder("", "id, \"Strasse\", \"Straße\", \"Maße\", \"ä\", \"Ä\", \"Masse\", Ort")},
      {"ReorderColumns leaving out Masse and Ä", kAddr, "",
       [](TliteDB& d, const std::string&) {
         return d.ReorderColumns("addr", listOf({"Ort", "Straße", "Strasse", "ä", "Maße", "id"}));
       },
       toolReorder("ALTER TABLE addr DROP COLUMN \"Masse\"; ALTER TABLE addr DROP COLUMN \"Ä\";",
                   "Ort, \"Straße\", \"Strasse\", \"ä\", \"Maße\", id")},
      {"DeleteColumn Masse", kAddr, "", [](TliteDB& d, const std::string&) { return d.DeleteColumn("addr", "Masse"); },
       "ALTER TABLE addr DROP COLUMN \"Masse\";"},
      {"DeleteColumn ä, which the view reads", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.DeleteColumn("addr", "ä"); }, "ALTER TABLE addr DROP COLUMN \"ä\";"},
      {"DeleteColumn Ä", kAddr, "", [](TliteDB& d, const std::string&) { return d.DeleteColumn("addr", "Ä"); },
       "ALTER TABLE addr DROP COLUMN \"Ä\";"},
      {"DeleteColumn STRAßE, which the index holds", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.DeleteColumn("addr", "STRAßE"); },
       "ALTER TABLE addr DROP COLUMN \"STRAßE\";"},
      {"DeleteColumn Ü, no column", kAddr, "", [](TliteDB& d, const std::string&) { return d.DeleteColumn("addr", "Ü"); },
       "ALTER TABLE addr DROP COLUMN \"Ü\";"},
      {"DeleteColumns MASSE and Ä", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.DeleteColumns("addr", "MASSE|Ä"); },
       "ALTER TABLE addr DROP COLUMN \"MASSE\"; ALTER TABLE addr DROP COLUMN \"Ä\";"},
      {"DeleteColumns of names with a trailing space and a quote, beside the same trimmed",
       "CREATE TABLE s(\"a b\", \"a b \", \"x\"\"y\", \"x\"); INSERT INTO s VALUES (1, 2, 3, 4);", "",
       [](TliteDB& d, const std::string&) { return d.DeleteColumns("s", "a b |x\"y"); },
       "ALTER TABLE s DROP COLUMN \"a b \"; ALTER TABLE s DROP COLUMN \"x\"\"y\";"},
      {"addField MAẞE beside Maße and Masse", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.addField("addr", "MAẞE", ftString, "empty"); },
       "ALTER TABLE addr ADD COLUMN \"MAẞE\" TEXT DEFAULT '';"},
      {"addField STRAßE, a column's own name", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.addField("addr", "STRAßE", ftString, "empty"); },
       "ALTER TABLE addr ADD COLUMN \"STRAßE\" TEXT DEFAULT '';"},
      {"copyTable with the wanted columns Strasse, Ä, Maße, id", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.copyTable("addr", "c2", {}, listOf({"Strasse", "Ä", "Maße", "id"})); },
       "CREATE TABLE c2 AS SELECT \"Strasse\", \"Ä\", \"Maße\", id FROM addr;"},
      {"copyTable with the wanted columns STRASSE and ä", kAddr, "",
       [](TliteDB& d, const std::string&) { return d.copyTable("addr", "c3", {}, listOf({"STRASSE", "ä"})); },
       "CREATE TABLE c3 AS SELECT \"Strasse\", \"ä\" FROM addr;"},
      {"ImportTable with the wanted columns Masse and ä", "CREATE TABLE keep(v); INSERT INTO keep VALUES (1);", kAddr,
       [](TliteDB& d, const std::string& o) {
         const TStringList wanted = listOf({"Masse", "ä"});
         return d.ImportTable("w", o, "addr", {}, &wanted);
       },
       "CREATE TABLE main.w AS SELECT \"Masse\", \"ä\" FROM o.addr;"},
      {"ExportTable with the wanted columns Maße and Ä", kAddr, "",
       [](TliteDB& d, const std::string& o) {
         const TStringList wanted = listOf({"Maße", "Ä"});
         return d.ExportTable("addr", o, "w", {}, &wanted);
       },
       "CREATE TABLE o.w AS SELECT \"Maße\", \"Ä\" FROM main.addr;"},
  };
  runCases(*this, cases);

  // Where a swap rebuilt the table, its index, view and trigger are made again on the same columns.
  const std::string file = freshPath("addr.db");
  ASSERT_TRUE(cli(file, kAddr));
  const std::string before = objects(file);
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    ASSERT_TRUE(db->swapColumns("addr", "Straße", "Masse"));
  }
  EXPECT_EQ(objects(file), before);
  EXPECT_EQ(cliQuery(file, "SELECT name FROM pragma_index_info('addr_sz'); SELECT * FROM addr_v ORDER BY 1;"
                           "UPDATE addr SET \"Maße\" = 'mz9' WHERE id = 1; SELECT what FROM log;"),
            "Straße\nss1|ae1\nss2|ae2\nmz9");
}

}  // namespace case_names_test
