// The database object: opening (new, read-only, refused, corrupt, truncated), transactions,
// executing with blobs, the statement cursor and the getters of a row.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "tests/platform/fullfs.h"
#include "tests/platform/savecases.h"
#include "tests/storage/sqlite_fixture.h"

namespace {
using Database = SqliteFixture;

bool fileExists(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0;
}

TEST_F(Database, NewNameGivesValidEmptyDatabase) {
  std::string path = freshPath("new.db");
  auto db = TliteDB::create();
  EXPECT_TRUE(db->setfile(path));
  EXPECT_TRUE(db->valid());
  EXPECT_FALSE(db->FailedToOpen());
  EXPECT_EQ(db->database(), path);
  EXPECT_EQ(db->tables().count(), 0);
  EXPECT_EQ(db->encoding, "UTF-8");
  EXPECT_TRUE(db->is8bit());
  EXPECT_FALSE(db->setfile(""));
  EXPECT_FALSE(db->valid());
  EXPECT_TRUE(db->database().empty());
}

TEST_F(Database, ReadOnlyOpenOfMissingFileFailsClearlyAndCreatesNothing) {
  std::string path = freshPath("absent.db");
  auto db = TliteDB::createReadOnly();
  EXPECT_FALSE(db->setfile(path));
  EXPECT_TRUE(db->FailedToOpen());
  EXPECT_FALSE(fileExists(path));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "database not found: " + path);
}

TEST_F(Database, DataFolderDatabasesOpenReadOnly) {
  std::string folder = testenv::tempDir() + "base/";
  os->setBaseDir(folder);
  std::string sky = testenv::writeFile("base/sky.db", "");
  std::remove(sky.c_str());
  ASSERT_TRUE(cli(sky, "CREATE TABLE ini(key TEXT, value TEXT); INSERT INTO ini VALUES ('home', 'Zürich');"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(sky));
  EXPECT_EQ(db->getS("ini", "value", TwhereClause::equals("key", "home")), "Zürich");
  EXPECT_FALSE(db->ExecSQL("INSERT INTO ini VALUES ('x', 'y')"));
  EXPECT_FALSE(db->setfile(folder + "words.db"));  // missing: not created
  EXPECT_FALSE(fileExists(folder + "words.db"));
  auto builder = TliteDB::createForWriting();
  ASSERT_TRUE(builder->setfile(folder + "words.db"));
  EXPECT_TRUE(builder->ExecSQL("CREATE TABLE words(w TEXT)"));
}

TEST_F(Database, FileThatIsNoDatabaseIsRefusedAndLeftUntouched) {
  struct Case {
    const char* id;
    std::string bytes;
  } cases[] = {
      {"text file", "this is not a database at all, just some words and more words to fill a page"},
      {"header only", std::string("SQLite format 3\0", 16) + std::string(84, '\x01')},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    messages.clear();
    std::string path = testenv::writeFile(std::string(c.id) + ".db", c.bytes);
    auto db = TliteDB::create();
    EXPECT_FALSE(db->setfile(path));
    EXPECT_FALSE(db->valid());
    EXPECT_TRUE(db->FailedToOpen());
    EXPECT_TRUE(db->database().empty());
    EXPECT_EQ(testenv::readFile(path), c.bytes);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("failed to prepare " + path), std::string::npos);
  }
}

TEST_F(Database, TruncatedOrDamagedFileGivesErrorsNotCrashes) {
  std::string whole = freshPath("whole.db");
  std::string sql = "CREATE TABLE big(a INTEGER, b TEXT);\nBEGIN;\n";
  for (int i = 0; i < 3000; ++i) sql += "INSERT INTO big VALUES (" + std::to_string(i) + ", 'row text padding " + std::to_string(i) + "');\n";
  sql += "COMMIT;\n";
  ASSERT_TRUE(cli(whole, sql));
  std::string bytes = testenv::readFile(whole);
  ASSERT_GT(bytes.size(), 20000u);

  // Cut in half: the schema still reads, the rows beyond the cut do not.
  std::string cut = testenv::writeFile("cut.db", bytes.substr(0, bytes.size() / 2));
  auto db = TliteDB::create();
  if (db->setfile(cut)) {
    sqlite3_stmt* s = db->start("SELECT a, b FROM big");
    int rows = 0;
    while (s && db->getnext(s)) ++rows;
    db->finish(s);
    EXPECT_LT(rows, 3000);
    EXPECT_NE(db->lastGetNext, SQLITE_DONE);
    EXPECT_NE(db->integrityCheck(), "ok");
  }
  EXPECT_FALSE(messages.empty());

  // Page 2 overwritten with noise.
  std::string noisy = bytes;
  for (size_t i = 4096; i < 8192 && i < noisy.size(); ++i) noisy[i] = static_cast<char>(i * 37);
  std::string bad = testenv::writeFile("noise.db", noisy);
  messages.clear();
  auto db2 = TliteDB::create();
  if (db2->setfile(bad)) {
    EXPECT_EQ(db2->GetRowCount("big"), 0);
    EXPECT_NE(db2->integrityCheck(), "ok");
  }
  EXPECT_FALSE(messages.empty());
  auto good = TliteDB::create();
  ASSERT_TRUE(good->setfile(whole));
  EXPECT_EQ(good->integrityCheck(), "ok");
}

TEST_F(Database, ExecSQLIsTrueOnlyWhenTheStatementFinishes) {
  auto db = openNew("exec.db");
  EXPECT_TRUE(db->ExecSQL("CREATE TABLE t(a INTEGER, b BLOB)"));
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t(a) VALUES (1)"));
  messages.clear();
  EXPECT_FALSE(db->ExecSQL("SELECT a FROM t"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error executing SQL statement"), std::string::npos);
  EXPECT_NE(messages[0].find("sqlite3_step() has another row ready"), std::string::npos);
  messages.clear();
  EXPECT_EQ(db->start(""), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Could not prepare SQL statement"), std::string::npos);
}

TEST_F(Database, BlobsBindAsParametersAndAnUnboundBlobRunsNothing) {
  auto db = openNew("blobs.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a INTEGER, b BLOB)"));
  Tbytes five = {1, 2, 0, 4, 5};
  Tbytes empty;
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1, ?)", &five));
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (2, ?)", &empty));
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (3, ?)", static_cast<const Tbytes*>(nullptr)));
  messages.clear();
  EXPECT_FALSE(db->ExecSQL("INSERT INTO t VALUES (4, NULL)", &five));
  EXPECT_NE(messages.at(0).find("SQL must include a ? parameter"), std::string::npos);
  EXPECT_EQ(db->GetRowCount("t"), 3);
  EXPECT_EQ(db->getColumnValue("t", "b", TwhereClause("a = 1")), "5");
  EXPECT_EQ(db->getColumnValue("t", "b", TwhereClause("a = 2")), "0");
  sqlite3_stmt* s = db->start("SELECT b FROM t ORDER BY a");
  Tbytes got;
  ASSERT_TRUE(db->getnext(s));
  EXPECT_TRUE(db->getBlob(s, 0, got));
  EXPECT_EQ(got, five);
  EXPECT_TRUE(db->getvalid(s, 0));
  EXPECT_EQ(db->getAsStr(s, ftBlob, 0), "xxxx");
  ASSERT_TRUE(db->getnext(s));
  EXPECT_FALSE(db->getBlob(s, 0, got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(db->getvalid(s, 0));
  db->finish(s);
  EXPECT_EQ(s, nullptr);
}

TEST_F(Database, TransactionsCommitOnceAndAFailedCommitRollsBack) {
  std::string path = freshPath("trans.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a)"));
  ASSERT_TRUE(db->beginUpdate());
  EXPECT_EQ(db->state(), sql_intransaction);
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  EXPECT_EQ(cliQuery(path, "SELECT count(*) FROM t;"), "0");  // not committed yet
  messages.clear();
  EXPECT_FALSE(db->beginUpdate());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Transaction already open"), std::string::npos);
  EXPECT_NE(messages[0].find("Last query: INSERT INTO t VALUES (1)"), std::string::npos);
  EXPECT_TRUE(db->endUpdate());
  EXPECT_EQ(db->state(), sql_none);
  EXPECT_GT(db->lastUpdate, 40000.0);
  EXPECT_EQ(cliQuery(path, "SELECT count(*) FROM t;"), "1");

  // A deferred foreign key makes COMMIT fail: the transaction is rolled back and reported.
  ASSERT_TRUE(db->ExecSQL("PRAGMA foreign_keys = ON", {}, false));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE p(id INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE c(pid REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED)"));
  ASSERT_TRUE(db->beginUpdate());
  EXPECT_TRUE(db->ExecSQL("INSERT INTO c VALUES (99)"));
  messages.clear();
  EXPECT_FALSE(db->endUpdate());
  EXPECT_FALSE(db->inTransaction());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages[0].find("rolled back"), std::string::npos);
  EXPECT_EQ(db->GetRowCount("c"), 0);
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (2)"));  // the object goes on working
}

TEST_F(Database, BeginAndLockFailuresAreReportedNotTakenForSuccess) {
  std::string path = freshPath("locked.db");
  auto writer = TliteDB::create();
  ASSERT_TRUE(writer->setfile(path));
  ASSERT_TRUE(writer->ExecSQL("CREATE TABLE t(a)"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  ASSERT_TRUE(writer->beginUpdate());
  ASSERT_TRUE(writer->ExecSQL("INSERT INTO t VALUES (1)"));  // holds the write lock
  q->SQLite3_BusyTimeout(db->db(), 10);
  messages.clear();
  EXPECT_FALSE(db->ExecSQL("INSERT INTO t VALUES (2)"));
  EXPECT_FALSE(messages.empty());
  EXPECT_FALSE(db->inTransaction());
  EXPECT_TRUE(writer->endUpdate());
  EXPECT_TRUE(db->ExecSQL("INSERT INTO t VALUES (3)"));
  EXPECT_EQ(db->GetRowCount("t"), 2);

  // A transaction opened behind the object's back makes its own BEGIN fail: nothing runs.
  db->RawExecSQL("BEGIN");
  messages.clear();
  EXPECT_FALSE(db->ExecSQL("INSERT INTO t VALUES (4)"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Could not begin a transaction"), std::string::npos);
  db->RawExecSQL("ROLLBACK");
  EXPECT_EQ(db->GetRowCount("t"), 2);
}

// A lock held while the file opens: one message, naming the file and what holds it, however
// the caller goes on with the object; the file opens once the lock is gone.
TEST_F(Database, ALockAtOpeningGivesOneMessageNamingTheFileAndWhatHoldsIt) {
  struct Case {
    const char* id;
    const char* journal;
    bool tool;           // the command-line tool holds the lock, else a connection of ours
    const char* holder;  // in the message
  } cases[] = {
      {"the tool, rollback journal", "DELETE", true, "sqlite3 (process "},
      {"the tool, WAL", "WAL", true, "sqlite3 (process "},
      {"another connection of ours", "DELETE", false, "another connection of this program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string path = freshPath("held.db");
    ASSERT_TRUE(cli(path, std::string("PRAGMA journal_mode = ") + c.journal + "; CREATE TABLE t(a); INSERT INTO t VALUES (1);"));
    FILE* tool = nullptr;
    std::unique_ptr<TliteDB> holder;
    if (c.tool) {
      const std::string marker = freshPath("held.marker");
      tool = popen(("sqlite3 -batch '" + path + "' > /dev/null 2>&1").c_str(), "w");
      ASSERT_NE(tool, nullptr);
      const std::string script = "PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\nINSERT INTO t VALUES (2);\n"
                                 ".shell touch '" + marker + "'\n";
      std::fputs(script.c_str(), tool);
      std::fflush(tool);
      ASSERT_TRUE(testenv::waitUntil(10000, [&] { return fileExists(marker); }));
    } else {
      holder = TliteDB::create();
      ASSERT_TRUE(holder->setfile(path));
      ASSERT_TRUE(holder->ExecParams("BEGIN EXCLUSIVE", {}, false));
      ASSERT_TRUE(holder->ExecParams("INSERT INTO t VALUES (2)", {}, false));
    }
    messages.clear();
    auto db = TliteDB::create();
    EXPECT_FALSE(db->setfile(path));
    EXPECT_TRUE(db->FailedToOpen());
    EXPECT_EQ(db->start("SELECT 1"), nullptr);
    EXPECT_FALSE(db->ExecSQL("INSERT INTO t VALUES (3)"));
    EXPECT_EQ(db->GetRowCount("t"), 0);
    EXPECT_FALSE(db->beginUpdate());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Cannot open " + path + ": the file is locked by " + c.holder), std::string::npos)
        << messages[0];
    if (tool) {
      std::fputs("ROLLBACK;\n.quit\n", tool);
      pclose(tool);
    } else {
      holder->ExecParams("ROLLBACK", {}, false);
      holder.reset();
    }
    EXPECT_TRUE(db->setfile(path));
    EXPECT_EQ(db->GetRowCount("t"), 1);
  }
}

TEST_F(Database, GettersCutIntegersAndTurnNullIntoNeutralValues) {
  auto db = openNew("get.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(i INTEGER, d DOUBLE, s TEXT)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (4294967297, 2.5, NULL)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (NULL, NULL, '')"));
  sqlite3_stmt* s = db->start("SELECT i, d, s FROM t ORDER BY ROWID");
  ASSERT_TRUE(db->getnext(s));
  EXPECT_EQ(db->getint(s, 0), 1);
  EXPECT_EQ(db->getdouble(s, 1), 2.5);
  EXPECT_EQ(db->getstr(s, 2), "");
  EXPECT_FALSE(db->getvalid(s, 2));
  EXPECT_EQ(db->getAsStr(s, ftDouble, 1), "2.5");
  ASSERT_TRUE(db->getnext(s));
  EXPECT_EQ(db->getint(s, 0), 0);
  EXPECT_EQ(db->getdouble(s, 1), 0);
  EXPECT_FALSE(db->getvalid(s, 2));
  EXPECT_FALSE(db->getnext(s));
  EXPECT_EQ(db->lastGetNext, SQLITE_DONE);
  db->finish(s);
}

TEST_F(Database, CloseFinishesOpenStatementsAndTheirHandlesStayHarmless) {
  auto db = openNew("close.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO t VALUES (1)"));
  sqlite3_stmt* s = db->start("SELECT a FROM t");
  ASSERT_TRUE(db->getnext(s));
  db->close();
  EXPECT_EQ(db->db(), nullptr);
  EXPECT_FALSE(db->getnext(s));
  EXPECT_EQ(db->getint(s, 0), 0);
  db->finish(s);  // a second finalize would be a use after free
  EXPECT_EQ(s, nullptr);
}

TEST_F(Database, PointListBlobStoredInATableReadsBack) {
  auto db = openNew("xy.db");
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE shapes(id INTEGER, xy POLYXYBLOB)"));
  TpolyXyValues ring = {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}, {{2, 2}, {3, 2}, {2, 2}}};
  Tbytes mem;
  TsqlBase::XYtoMem(ring, mem);
  ASSERT_TRUE(db->ExecSQL("INSERT INTO shapes VALUES (1, ?)", &mem));
  Tbytes lying = mem;
  int32_t many = 1000;
  std::memcpy(lying.data() + 8, &many, 4);
  ASSERT_TRUE(db->ExecSQL("INSERT INTO shapes VALUES (2, ?)", &lying));
  Tbytes eight = {16, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(db->ExecSQL("INSERT INTO shapes VALUES (3, ?)", &eight));

  sqlite3_stmt* s = db->start("SELECT xy FROM shapes ORDER BY id");
  TpolyXyValues got;
  ASSERT_TRUE(db->getnext(s));
  EXPECT_TRUE(db->getXY(s, 0, got));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][2].y, 10);
  EXPECT_EQ(got[1].size(), 3u);
  ASSERT_TRUE(db->getnext(s));
  EXPECT_FALSE(db->getXY(s, 0, got));
  EXPECT_TRUE(got.empty());
  ASSERT_TRUE(db->getnext(s));
  EXPECT_FALSE(db->getXY(s, 0, got));
  db->finish(s);

  // The same bytes through an incremental-blob handle.
  sqlite3_blob* blob = nullptr;
  ASSERT_EQ(q->SQLite3_blob_open(db->db(), "main", "shapes", "xy", 1, 0, &blob), SQLITE_OK);
  TpolyXyValues viaHandle;
  EXPECT_TRUE(q->MemToXY(blob, viaHandle));
  EXPECT_EQ(viaHandle.size(), 2u);
  q->SQLite3_blob_close(blob);
}

TEST_F(Database, SaveAsCopiesAndReportsTheCopy) {
  std::string path = freshPath("orig.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE t(a)"));
  std::string upper = path;
  upper.replace(upper.size() - 7, 4, "ORIG");
  EXPECT_TRUE(db->saveAs(upper));  // the same name in other letters is another file
  EXPECT_EQ(cliQuery(upper, "SELECT name FROM sqlite_master;"), "t");
  EXPECT_TRUE(db->saveAs(testenv::tempDir() + "./" + path.substr(testenv::tempDir().size())));  // itself: only vacuums
  std::string copy = freshPath("copy.db");
  EXPECT_TRUE(db->saveAs(copy));
  EXPECT_EQ(cliQuery(copy, "SELECT name FROM sqlite_master;"), "t");
}
}  // namespace

// A database saved over one whose second name stands in another folder, the save killed part way
// through its copy into the file they share: the engine reads the file past our file services,
// so the opening finishes the save first, through either name, and the shell after ours finds the
// new database whole. With the save's record lost, ours opens it for reading only, says why and
// writes nothing. A database of ours open through the other name is opened again on the new one.
TEST_F(Database, ASaveKilledIntoADatabaseOfTwoNamesIsFinishedBeforeTheEngineOpensIt) {
  const std::string dir = testenv::tempDir() + "twonames/";
  std::filesystem::create_directories(dir + "a");
  std::filesystem::create_directories(dir + "b");
  const auto make = [](const std::string& f, const char* fill) {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(f));
    db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db->RawExecSQL(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) ") +
                   "INSERT INTO t SELECT i, '" + fill + "' || hex(zeroblob(400)) FROM n");
  };
  make(dir + "old.db", "old");
  make(dir + "new.db", "new");
  const std::string oldBytes = testenv::readFile(dir + "old.db");
  const std::string summary = "SELECT count(*) || '|' || min(substr(v, 1, 3)) || '|' || max(substr(v, 1, 3)) FROM t;";
  for (const bool recordLost : {false, true}) {
    SCOPED_TRACE(recordLost ? "record lost" : "record kept");
    const std::string name = dir + "a/t.db", other = dir + "b/other.db";
    std::filesystem::remove(name);
    std::filesystem::remove(other);
    savecases::put(name, oldBytes);
    ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
    ASSERT_TRUE(savecases::killedAtStep("copied", 1, [&] {
      auto db = TliteDB::create();
      if (db->setfile(dir + "new.db")) db->saveAs(name);
    }));
    if (recordLost)
      for (const auto& side : savecases::namesIn(dir + "a"))
        if (side[0] == '.') std::filesystem::remove(dir + "a/" + side);
    const std::string torn = testenv::readFile(other);
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(other));
    if (recordLost) {
      EXPECT_NE(db->readOnlyWhy().find("missing"), std::string::npos) << db->readOnlyWhy();
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_NE(messages[0].find("reading only"), std::string::npos) << messages[0];
      EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x'"));
      db->close();
      EXPECT_TRUE(testenv::readFile(other) == torn);
      messages.clear();
      continue;
    }
    EXPECT_EQ(db->readOnlyWhy(), "");
    EXPECT_EQ(db->integrityCheck(), "ok");
    EXPECT_EQ(db->getstr(summary), "4000|new|new");
    EXPECT_EQ(cliQuery(name, summary), "4000|new|new");
    EXPECT_TRUE(messages.empty());
    // Saved over again through the first name while ours holds the other open.
    auto source = TliteDB::create();
    ASSERT_TRUE(source->setfile(dir + "old.db"));
    ASSERT_TRUE(source->saveAs(name));
    EXPECT_TRUE(db->valid());
    EXPECT_EQ(db->getstr(summary), "4000|old|old");
  }
}

// A change to a database whose second name stands in another folder, cut off by a kill once the
// engine has written part of it into the file: its journal stands beside the name it went through,
// where the engine alone would look. Opened through the other name, ours puts the change right
// first, and the shell after ours finds the old database whole; with the name beside the journal
// removed, ours opens it for reading only and says why. A database closed whole leaves no mark.
TEST_F(Database, AChangeKilledInADatabaseOfTwoNamesIsRolledBackThroughEitherName) {
  const std::string dir = testenv::tempDir() + "twonamesjournal/";
  std::filesystem::create_directories(dir + "a");
  std::filesystem::create_directories(dir + "b");
  const std::string name = dir + "a/t.db", other = dir + "b/other.db";
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(dir + "old.db"));
    db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db->RawExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) INSERT INTO t SELECT i, 'old' || hex(zeroblob(400)) FROM n");
  }
  const std::string oldBytes = testenv::readFile(dir + "old.db");
  const std::string summary = "SELECT count(*) || '|' || min(substr(v, 1, 3)) || '|' || max(substr(v, 1, 3)) FROM t;";
  for (const bool nameRemoved : {false, true}) {
    SCOPED_TRACE(nameRemoved ? "the name beside the journal removed" : "both names kept");
    std::filesystem::remove(name);
    std::filesystem::remove(other);
    savecases::put(name, oldBytes);
    ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(other));
    }
    EXPECT_EQ(savecases::attribute(name, "user.kestrova.copy"), "(none)");
    // A cache too small for the change spills its pages into the file before the commit.
    const pid_t child = ::fork();
    if (child == 0) {
      auto db = TliteDB::create();
      if (db->setfile(name)) {
        db->RawExecSQL("PRAGMA cache_size = 10");
        db->RawExecSQL("BEGIN");
        db->RawExecSQL("UPDATE t SET v = 'new' || hex(zeroblob(500))");
      }
      ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(platform::isFile(name + "-journal"));
    ASSERT_NE(testenv::readFile(other), oldBytes);
    if (nameRemoved) {
      std::filesystem::remove(name);
      const std::string torn = testenv::readFile(other);
      auto db = TliteDB::create();
      db->suppressErrorMessages = true;
      db->setfile(other);
      EXPECT_NE(db->readOnlyWhy().find("stands beside no name"), std::string::npos) << db->readOnlyWhy();
      EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x'"));
      db->close();
      EXPECT_TRUE(testenv::readFile(other) == torn);
      continue;
    }
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(other));
    EXPECT_EQ(db->readOnlyWhy(), "");
    EXPECT_EQ(db->integrityCheck(), "ok");
    EXPECT_EQ(db->getstr(summary), "4000|old|old");
    db->close();
    EXPECT_FALSE(platform::isFile(name + "-journal"));
    EXPECT_EQ(cliQuery(other, "PRAGMA integrity_check; " + summary), "ok\n4000|old|old");
    EXPECT_TRUE(messages.empty());
  }
}

// A database of 4,000 "old" rows at `name`, linked as `other`, whose change to "new" rows a kill
// cut off inside the commit through `name`, pages of it written into the file.
void oldRows(const std::string& name, const std::string& other) {
  const std::string made = name + ".made";
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(made));
    db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db->RawExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) INSERT INTO t SELECT i, 'old' || hex(zeroblob(400)) FROM n");
  }
  std::filesystem::rename(made, name);
  ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
}
// A change to "new" rows through `name` cut off by a kill inside its commit.
void killedChangeThrough(const std::string& name) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto db = TliteDB::create();
    if (db->setfile(name)) {
      db->RawExecSQL("PRAGMA cache_size = 10");
      db->RawExecSQL("BEGIN");
      db->RawExecSQL("UPDATE t SET v = 'new' || hex(zeroblob(500))");
    }
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(platform::isFile(name + "-journal"));
}
void killedChangeOfTwoNames(const std::string& name, const std::string& other) {
  oldRows(name, other);
  killedChangeThrough(name);
}

const char kSummary[] = "SELECT count(*) || '|' || min(substr(v, 1, 3)) || '|' || max(substr(v, 1, 3)) FROM t;";

// A copy taken with its attributes (cp -a) of a database of two names, while a change through one
// name was cut off or while it was only open (and changed afterwards): the copy carries the
// engine's mark but not its journal, so whether it is whole cannot be told. It is read only, saying so and how to use it,
// before and after the original is rolled back, and never writable as whole; the original is
// rolled back as if no copy were made; a plain copy of the copy is a database of its own.
TEST_F(Database, ACopyCarryingTheEnginesMarkIsNeverTakenForWhole) {
  const std::string dir = testenv::tempDir() + "enginecopy/";
  for (const char* sub : {"a", "b", "backup"}) std::filesystem::create_directories(dir + sub);
  const std::string name = dir + "a/t.db", other = dir + "b/other.db", copy = dir + "backup/t.db";
  killedChangeOfTwoNames(name, other);
  ASSERT_EQ(::system(("cp -a '" + name + "' '" + copy + "'").c_str()), 0);
  ASSERT_NE(savecases::attribute(copy, "user.kestrova.copy"), "(none)");
  const std::string torn = testenv::readFile(copy);
  auto copyRefused = [&] {
    auto db = TliteDB::create();
    db->suppressErrorMessages = true;
    db->setfile(copy);
    EXPECT_NE(db->readOnlyWhy().find("copy of another file"), std::string::npos) << db->readOnlyWhy();
    EXPECT_NE(db->readOnlyWhy().find("without its attributes"), std::string::npos) << db->readOnlyWhy();
    EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x'"));
    db->close();
    EXPECT_TRUE(testenv::readFile(copy) == torn);
  };
  copyRefused();
  EXPECT_TRUE(platform::isFile(name + "-journal"));
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(other));
    EXPECT_EQ(db->readOnlyWhy(), "");
    EXPECT_EQ(db->getstr(kSummary), "4000|old|old");
  }
  EXPECT_EQ(cliQuery(other, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|old|old");
  copyRefused();
  // A copy taken while the original is only open for writing, the original changed since, is
  // refused alike, and a copy of it without attributes opens as it is.
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(name));
    ASSERT_EQ(::system(("cp -a '" + name + "' '" + dir + "backup/open.db'").c_str()), 0);
    ASSERT_TRUE(db->ExecSQL("UPDATE t SET v = 'since' WHERE id = 2"));
  }
  auto db = TliteDB::create();
  db->suppressErrorMessages = true;
  db->setfile(dir + "backup/open.db");
  EXPECT_NE(db->readOnlyWhy().find("cannot be told"), std::string::npos) << db->readOnlyWhy();
  // No change was under way: the reason says what was so, and when a copy would be whole.
  EXPECT_NE(db->readOnlyWhy().find("while that file was open for changes"), std::string::npos) << db->readOnlyWhy();
  EXPECT_NE(db->readOnlyWhy().find("once no program has it open"), std::string::npos) << db->readOnlyWhy();
  db->close();
  ASSERT_EQ(::system(("cp '" + dir + "backup/open.db' '" + dir + "backup/plain.db'").c_str()), 0);
  ASSERT_TRUE(db->setfile(dir + "backup/plain.db"));
  EXPECT_EQ(db->readOnlyWhy(), "");
  EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mine' WHERE id = 1"));
  // Copied again with its attributes once closed, it is whole and writable.
  ASSERT_EQ(::system(("cp -a '" + name + "' '" + dir + "backup/again.db'").c_str()), 0);
  ASSERT_TRUE(db->setfile(dir + "backup/again.db"));
  EXPECT_EQ(db->readOnlyWhy(), "");
  EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mine' WHERE id = 1"));
}

// The same torn copy put back where the database stood, once its names and journal are removed, on
// a file system that keeps no creation times (128-byte inodes): there the copy may take the
// removed file's inode (it is pointed at it here, as that reuse would leave it). Its mark then
// names its inode, but not its generation number, which the new file has of its own: it is still
// another file's mark, and the copy is read only, never its torn rows taken for whole.
TEST_F(Database, ATornCopyPutBackAtTheRemovedFilesInodeIsNotTakenForIt) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2SmallInodes, 32 << 20);
  const std::string dir = fs.folder();
  for (const char* sub : {"a", "b", "backup"}) std::filesystem::create_directories(dir + sub);
  const std::string name = dir + "a/t.db", other = dir + "b/other.db", copy = dir + "backup/t.db";
  killedChangeOfTwoNames(name, other);
  struct stat was {};
  ASSERT_EQ(::stat(name.c_str(), &was), 0);
  ASSERT_EQ(::system(("cp -a '" + name + "' '" + copy + "'").c_str()), 0);
  for (const std::string& gone : {name, other, name + "-journal"}) ASSERT_EQ(::unlink(gone.c_str()), 0);
  ASSERT_EQ(::system(("cp -a '" + copy + "' '" + name + "'").c_str()), 0);
  struct stat now {};
  ASSERT_EQ(::stat(name.c_str(), &now), 0);
  std::string mark = savecases::attribute(name, "user.kestrova.copy");
  const std::string head = "@" + std::to_string(was.st_ino) + ".0";
  ASSERT_EQ(mark.rfind(head, 0), 0u) << mark;
  mark.replace(0, head.size(), "@" + std::to_string(now.st_ino) + ".0");
  ASSERT_EQ(::setxattr(name.c_str(), "user.kestrova.copy", mark.data(), mark.size(), 0), 0);
  const std::string torn = testenv::readFile(name);
  auto db = TliteDB::create();
  db->suppressErrorMessages = true;
  db->setfile(name);
  EXPECT_NE(db->readOnlyWhy().find("copy of another file"), std::string::npos) << db->readOnlyWhy();
  EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x' WHERE id = 1"));
  db->close();
  EXPECT_TRUE(testenv::readFile(name) == torn);
}

// A backup taken with its attributes (cp -a) of a database of two names while ours has it open
// for changes carries the engine's mark: it is read only, saying how to use it. Every way the
// reason names works as written, with each tool: the backup removed and taken again once no
// program has the database open (cp -a, cp, rsync -aX), or copied without its attributes to a new
// name. Taken again over the backup without removing it, which cp leaves the mark on as it never
// removes an attribute its source lacks, it holds the closed database byte for byte and opens too.
// The database is changed after the first backup, which then holds none of it.
TEST_F(Database, EveryWayAnEngineMarkedCopyNamesWorksWithTheToolItNames) {
  const std::string dir = testenv::tempDir() + "enginecopyways/";
  for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
  const std::string name = dir + "a/t.db", other = dir + "b/other.db", backup = dir + "backup/t.db";
  oldRows(name, other);
  const struct {
    const char* way;
    const char* command;  // %s the original, %b the backup
    bool plain;           // opens the new copy, %b.plain, of the backup as it stands
  } ways[] = {
      {"removed, then taken again with cp -a", "rm '%b' && cp -a '%s' '%b'", false},
      {"removed, then taken again with cp", "rm '%b' && cp '%s' '%b'", false},
      {"removed, then taken again with rsync -aX", "rm '%b' && rsync -aX '%s' '%b'", false},
      {"taken again over it with cp -a", "cp -a '%s' '%b'", false},
      {"taken again over it with cp", "cp '%s' '%b'", false},
      {"copied without its attributes to a new name", "cp '%b' '%b.plain'", true},
  };
  int round = 0;
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    std::filesystem::remove_all(dir + "backup");
    std::filesystem::create_directories(dir + "backup");
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(name));
      ASSERT_TRUE(db->ExecSQL("UPDATE t SET v = 'r" + std::to_string(++round) + "' || v WHERE id = 1"));
      ASSERT_EQ(::system(("cp -a '" + name + "' '" + backup + "'").c_str()), 0);
    }
    ASSERT_NE(savecases::attribute(backup, "user.kestrova.copy"), "(none)");
    // Changed since, and closed.
    const char kRow2[] = "SELECT substr(v, 1, 40) FROM t WHERE id = 2";
    const std::string taken = cliQuery(name, kRow2);
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(other));
      ASSERT_TRUE(db->ExecSQL("UPDATE t SET v = 'since' || v WHERE id = 2"));
    }
    const std::string since = cliQuery(name, kRow2);
    {
      auto db = TliteDB::create();
      db->suppressErrorMessages = true;
      db->setfile(backup);
      EXPECT_NE(db->readOnlyWhy().find("remove this copy and copy that file again once no program has it open"), std::string::npos)
          << db->readOnlyWhy();
      EXPECT_NE(db->readOnlyWhy().find("copy it without its attributes (cp without -a or --preserve) to a new name and open that"),
                std::string::npos)
          << db->readOnlyWhy();
      EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x'"));
    }
    std::string command = w.command;
    for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, name);
    for (size_t at; (at = command.find("%b")) != std::string::npos;) command.replace(at, 2, backup);
    int status = 0;
    const std::string said = testenv::runCommand(command, &status);
    ASSERT_EQ(status, 0) << said;
    const bool plain = w.plain;
    const std::string opened = plain ? backup + ".plain" : backup;
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(opened));
    EXPECT_EQ(db->readOnlyWhy(), "");
    EXPECT_EQ(db->integrityCheck(), "ok");
    EXPECT_EQ(db->getstr(kRow2), plain ? taken : since);
    EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mine' WHERE id = 3"));
    db->close();
    EXPECT_EQ(savecases::attribute(opened, "user.kestrova.copy"), "(none)");
  }
}

// A database of two names in two folders on a full disk, where its mark finds no room: it opens for
// reading only, the reason naming the ways to change it, and the first of them, room made on the
// disk, works as written.
TEST_F(Database, ADatabaseOfTwoNamesOnAFullDiskSaysHowToChangeIt) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext4, 8 << 20);
  for (const char* sub : {"a-folder-with-a-long-name-for-its-mark", "b"}) std::filesystem::create_directories(fs.folder() + sub);
  const std::string name = fs.folder() + "a-folder-with-a-long-name-for-its-mark/t.db", other = fs.folder() + "b/other.db";
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(name));
    db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db->RawExecSQL("INSERT INTO t VALUES (1, 'old')");
  }
  ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
  const std::string before = testenv::readFile(name);
  fs.fill();
  {
    auto db = TliteDB::create();
    db->suppressErrorMessages = true;
    ASSERT_TRUE(db->setfile(other));
    EXPECT_NE(db->readOnlyWhy().find("make room on its disk"), std::string::npos) << db->readOnlyWhy();
    EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x'"));
  }
  EXPECT_TRUE(testenv::readFile(name) == before);
  ASSERT_EQ(::unlink((fs.folder() + "filler").c_str()), 0);
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(other));
  EXPECT_EQ(db->readOnlyWhy(), "");
  EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'new'"));
  db->close();
  EXPECT_EQ(cliQuery(name, "SELECT v FROM t"), "new");
}

// A database of two names in an overlay's lower layer, as containers and live systems ship files,
// the upper layer on a tmpfs; the overlay keeps a file's names together when it copies one up
// (index=on) or parts them (index=off). One change through the first name, every row rewritten and
// committed, leaves no mark: ours opens the file writable through both names after it, and a
// further change goes in. A change cut off there is rolled back, through either name.
TEST_F(Database, AChangeThroughAnOverlaysLowerLayerLeavesTheFileWritableThroughBothNames) {
  for (const bool index : {true, false}) {
    SCOPED_TRACE(index ? "index=on" : "index=off");
    fullfs::Overlay overlay(index);
    if (!overlay.ready()) GTEST_SKIP() << overlay.why();
    const auto layOut = [&] {
      std::error_code ec;
      overlay.unmount();
      for (const char* sub : {"a", "b"}) {
        std::filesystem::remove_all(overlay.lower() + sub, ec);
        std::filesystem::create_directories(overlay.lower() + sub);
      }
      oldRows(overlay.lower() + "a/data.sqlite", overlay.lower() + "b/data.sqlite");
      return overlay.mount();
    };
    if (!layOut()) GTEST_SKIP() << overlay.why();
    const std::string a = overlay.folder() + "a/data.sqlite", b = overlay.folder() + "b/data.sqlite";
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(a));
      EXPECT_EQ(db->readOnlyWhy(), "");
      EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'new' || hex(zeroblob(400))"));
    }
    for (const std::string& name : {b, a}) {
      SCOPED_TRACE("through " + name);
      EXPECT_EQ(savecases::attribute(name, "user.kestrova.copy"), "(none)");
      // Parted by the copy up, the second name keeps the lower layer's file as it was.
      const std::string holds = index || name == a ? "4000|new|new" : "4000|old|old";
      for (int opening = 0; opening < 2; ++opening) {
        auto db = TliteDB::create();
        ASSERT_TRUE(db->setfile(name));
        EXPECT_EQ(db->readOnlyWhy(), "");
        EXPECT_EQ(db->getstr(kSummary), holds);
        EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = v WHERE id = 1"));
      }
      EXPECT_EQ(savecases::attribute(name, "user.kestrova.copy"), "(none)");
      EXPECT_EQ(cliQuery(name, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n" + holds);
    }
    ASSERT_TRUE(layOut()) << overlay.why();
    killedChangeThrough(a);
    for (const std::string& name : {b, a}) {
      SCOPED_TRACE("after a change cut off, through " + name);
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(name));
      EXPECT_EQ(db->readOnlyWhy(), "");
      EXPECT_EQ(db->integrityCheck(), "ok");
      EXPECT_EQ(db->getstr(kSummary), "4000|old|old");
    }
    EXPECT_EQ(cliQuery(b, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|old|old");
  }
}

// A connection of ours open through one name while another, through the second name, changes the
// database and closes: the first connection's journal stays named, so its change, cut off inside
// the commit afterwards, is rolled back through the second name.
TEST_F(Database, AConnectionOpenThroughAnotherNameKeepsItsJournalNamed) {
  const std::string dir = testenv::tempDir() + "twoconnections/";
  for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
  const std::string name = dir + "a/t.db", other = dir + "b/other.db";
  oldRows(name, other);
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto db = TliteDB::create();
    char c = 0;
    if (db->setfile(name) && ::write(ready[1], "r", 1) == 1 && ::read(go[0], &c, 1) == 1) {
      db->RawExecSQL("PRAGMA cache_size = 10");
      db->RawExecSQL("BEGIN");
      db->RawExecSQL("UPDATE t SET v = 'new' || hex(zeroblob(500))");
    }
    ::raise(SIGKILL);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(other));
    EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mid' || substr(v, 4) WHERE id = 1"));
  }
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {go[0], go[1], ready[0], ready[1]}) ::close(fd);
  ASSERT_TRUE(platform::isFile(name + "-journal"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(other));
  EXPECT_EQ(db->readOnlyWhy(), "");
  EXPECT_EQ(db->integrityCheck(), "ok");
  EXPECT_EQ(db->getstr(kSummary), "4000|mid|old");
  db->close();
  EXPECT_EQ(cliQuery(name, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|mid|old");
}

// The same in a container sharing the folders: a connection in another pid namespace, whose
// process number means nothing here, stays named while it is open, so its change cut off afterwards
// is rolled back through the other name.
TEST_F(Database, AConnectionInAnotherPidNamespaceKeepsItsJournalNamed) {
  const std::string dir = testenv::tempDir() + "otherpids/";
  for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
  const std::string name = dir + "a/t.db", other = dir + "b/other.db";
  oldRows(name, other);
  int go[2], ready[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(2);
    // The namespace's first process sees its own /proc; the connection runs in the second, as the
    // first ignores a kill it sends itself.
    const pid_t first = ::fork();
    if (first == 0) {
      if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || ::mount("proc", "/proc", "proc", 0, nullptr) != 0)
        ::_exit(3);
      if (::fork() == 0) {
        auto db = TliteDB::create();
        char c = 0;
        if (db->setfile(name) && ::write(ready[1], "r", 1) == 1 && ::read(go[0], &c, 1) == 1) {
          db->RawExecSQL("PRAGMA cache_size = 10");
          db->RawExecSQL("BEGIN");
          db->RawExecSQL("UPDATE t SET v = 'new' || hex(zeroblob(500))");
        }
        ::raise(SIGKILL);
      }
      int status = 0;
      ::wait(&status);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(first, &status, 0);
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  if (::read(ready[0], &c, 1) != 1) {
    ::waitpid(child, nullptr, 0);
    GTEST_SKIP() << "no pid namespaces here";
  }
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(other));
    EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mid' || substr(v, 4) WHERE id = 1"));
  }
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  for (int fd : {go[0], go[1], ready[0]}) ::close(fd);
  ASSERT_TRUE(platform::isFile(name + "-journal"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(other));
  EXPECT_EQ(db->readOnlyWhy(), "");
  EXPECT_EQ(db->integrityCheck(), "ok");
  EXPECT_EQ(db->getstr(kSummary), "4000|mid|old");
  db->close();
  EXPECT_EQ(cliQuery(name, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|mid|old");
}

// Programs killed one after another while open through a name where a connection stays open:
// whether any of them is still open cannot be told past the one that is, and the mark names that
// journal once for them all rather than once each, so it never outgrows the room a file system
// gives it, and an opening through the other name is writable.
TEST_F(Database, ConnectionsKilledBesideOneThatStaysOpenAreNamedOnce) {
  const std::string dir = testenv::tempDir() + "manykilled/";
  for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
  const std::string name = dir + "a/t.db", other = dir + "b/other.db";
  oldRows(name, other);
  auto open = TliteDB::create();
  ASSERT_TRUE(open->setfile(name));
  for (int i = 0; i < 100; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      auto db = TliteDB::create();
      db->setfile(name);
      ::raise(SIGKILL);
    }
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  }
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(other));
  EXPECT_EQ(db->readOnlyWhy(), "");
  EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mid' || substr(v, 4) WHERE id = 1"));
}

// The same database's folder copied with its attributes while the change stood cut off, the
// engine's journal with it (cp -a, tar --xattrs, rsync -aX): the copy is rolled back through the
// journal beside it, as the engine puts right any database of its name, and is whole and writable
// for ours and the sqlite3 shell; the original's journal is left to the original, which is rolled
// back as if no copy were made.
TEST_F(Database, AFolderCopiedWithTheEnginesJournalIsRolledBackThroughIt) {
  const struct {
    const char* id;
    const char* command;  // from the test's folder, a/ to backup/
  } copies[] = {
      {"cp -a", "cp -a a backup"},
      {"tar --xattrs", "mkdir backup && tar --xattrs -C a -cf - . | tar --xattrs -C backup -xf -"},
      {"rsync -aX", "rsync -aX a/ backup"},
  };
  int n = 0;
  for (const auto& c : copies) {
    SCOPED_TRACE(c.id);
    const std::string dir = testenv::tempDir() + "enginefolder" + std::to_string(++n) + "/";
    for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
    const std::string name = dir + "a/t.db", other = dir + "b/other.db", copy = dir + "backup/t.db";
    killedChangeOfTwoNames(name, other);
    const std::string journal = testenv::readFile(name + "-journal");
    int status = 0;
    const std::string said = testenv::runCommand("cd '" + dir + "' && " + c.command, &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_NE(savecases::attribute(copy, "user.kestrova.copy"), "(none)");
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(copy)) << db->readOnlyWhy();
      EXPECT_EQ(db->readOnlyWhy(), "");
      EXPECT_EQ(db->integrityCheck(), "ok");
      EXPECT_EQ(db->getstr(kSummary), "4000|old|old");
      EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'mine' || v WHERE id = 1"));
    }
    EXPECT_FALSE(platform::isFile(copy + "-journal"));
    EXPECT_EQ(savecases::attribute(copy, "user.kestrova.copy"), "(none)");
    EXPECT_EQ(cliQuery(copy, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|min|old");
    EXPECT_TRUE(testenv::readFile(name + "-journal") == journal);
    {
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(other));
      EXPECT_EQ(db->readOnlyWhy(), "");
      EXPECT_EQ(db->getstr(kSummary), "4000|old|old");
    }
    EXPECT_EQ(cliQuery(other, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|old|old");
  }
}

// A file system that keeps no user attributes cannot mark a database with its journal: one with a
// name in another folder is opened for reading only, saying why, and nothing is written; where
// its names share a folder, a change killed inside the commit through one is rolled back through
// the other, by ours and by the sqlite3 shell.
TEST_F(Database, WithoutAttributesADatabaseOfTwoNamesIsNeverReadTorn) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ramfs);
  for (const bool oneFolder : {true, false}) {
    SCOPED_TRACE(oneFolder ? "names in one folder" : "names in two folders");
    const std::string dir = fs.folder() + (oneFolder ? "one/" : "two/");
    for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
    const std::string name = dir + "a/t.db", other = dir + (oneFolder ? "a/other.db" : "b/other.db");
    if (!oneFolder) {
      oldRows(name, other);
      const std::string before = testenv::readFile(name);
      for (const std::string& through : {name, other}) {
        auto db = TliteDB::create();
        db->suppressErrorMessages = true;
        db->setfile(through);
        EXPECT_NE(db->readOnlyWhy().find("names in other folders"), std::string::npos) << db->readOnlyWhy();
        EXPECT_NE(db->readOnlyWhy().find("keep all its names in one folder"), std::string::npos) << db->readOnlyWhy();
        EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'x'"));
      }
      EXPECT_TRUE(testenv::readFile(name) == before);
      // The way the reason names: its names brought into one folder, it is written.
      ASSERT_EQ(::rename(other.c_str(), (dir + "a/other.db").c_str()), 0);
      auto db = TliteDB::create();
      ASSERT_TRUE(db->setfile(name));
      EXPECT_EQ(db->readOnlyWhy(), "");
      EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = 'x' WHERE id = 1"));
      continue;
    }
    killedChangeOfTwoNames(name, other);
    ASSERT_NE(testenv::readFile(other).find("new"), std::string::npos);
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(other));
    EXPECT_EQ(db->readOnlyWhy(), "");
    EXPECT_EQ(db->integrityCheck(), "ok");
    EXPECT_EQ(db->getstr(kSummary), "4000|old|old");
    db->close();
    EXPECT_FALSE(platform::isFile(name + "-journal"));
    EXPECT_EQ(cliQuery(other, std::string("PRAGMA integrity_check; ") + kSummary), "ok\n4000|old|old");
  }
}

// The same through a database file mounted over a name in another folder (a bind mount, made
// where the tests may make one): the journal stands beside the mounted name, and an opening
// through the file's own name rolls the change back first.
TEST_F(Database, AChangeKilledThroughADatabaseMountedOverAnotherNameIsRolledBackThroughItsOwn) {
  const std::string dir = testenv::tempDir() + "mountedjournal/", said = dir + "said";
  std::filesystem::create_directories(dir + "a");
  std::filesystem::create_directories(dir + "c");
  const std::string name = dir + "a/t.db", mounted = dir + "c/t.db";
  const std::string summary = "SELECT count(*) || '|' || min(substr(v, 1, 3)) || '|' || max(substr(v, 1, 3)) FROM t;";
  {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(name));
    db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db->RawExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<4000) INSERT INTO t SELECT i, 'old' || hex(zeroblob(400)) FROM n");
  }
  savecases::put(mounted, "");
  // The mount lives in a child's namespace of its own, with the kill and the opening after it.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(name.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
      ::_exit(77);
    const pid_t writer = ::fork();
    if (writer == 0) {
      auto db = TliteDB::create();
      if (db->setfile(mounted)) {
        db->RawExecSQL("PRAGMA cache_size = 10");
        db->RawExecSQL("BEGIN");
        db->RawExecSQL("UPDATE t SET v = 'new' || hex(zeroblob(500))");
      }
      ::raise(SIGKILL);
    }
    ::waitpid(writer, nullptr, 0);
    std::string out = platform::isFile(mounted + "-journal") ? "journal left|" : "no journal|";
    auto db = TliteDB::create();
    db->suppressErrorMessages = true;
    if (db->setfile(name)) out += db->readOnlyWhy() + "|" + db->integrityCheck() + "|" + db->getstr(summary);
    savecases::put(said, out);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(testenv::readFile(said), "journal left||ok|4000|old|old");
  EXPECT_EQ(cliQuery(name, "PRAGMA integrity_check; " + summary), "ok\n4000|old|old");
}

// A save over a database another program is in the middle of changing, through its second name:
// the copy into the file they share would mix its pages with the change's. It is refused, saying
// why, the file as it was, and the other program's change goes in whole.
TEST_F(Database, ASaveOverADatabaseAnotherProgramIsChangingIsRefused) {
  const std::string dir = testenv::tempDir() + "savebusy/";
  std::filesystem::create_directories(dir + "a");
  std::filesystem::create_directories(dir + "b");
  const std::string name = dir + "a/t.db", other = dir + "b/other.db";
  for (const auto& [file, fill] : {std::pair{name, "old"}, {dir + "new.db", "new"}}) {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    db->RawExecSQL(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<2000) INSERT INTO t SELECT i, '") +
                   fill + "' || hex(zeroblob(400)) FROM n");
  }
  ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(go[1]);  // the test's end lets it go on, whatever the test found
    auto db = TliteDB::create();
    char c = 0;
    if (db->setfile(other)) {
      db->RawExecSQL("BEGIN");
      db->RawExecSQL("UPDATE t SET v = 'theirs' WHERE id = 5");
      (void)!::write(ready[1], "r", 1);
      (void)!::read(go[0], &c, 1);
      db->RawExecSQL("COMMIT");
    }
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const std::string before = testenv::readFile(name);
  {
    auto source = TliteDB::create();
    ASSERT_TRUE(source->setfile(dir + "new.db"));
    EXPECT_FALSE(source->saveAs(name));
  }
  EXPECT_TRUE(testenv::readFile(name) == before);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("another program is changing the database"), std::string::npos) << messages[0];
  messages.clear();
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_EQ(cliQuery(name, "PRAGMA integrity_check; SELECT count(*), sum(v LIKE 'old%'), (SELECT v FROM t WHERE id = 5) FROM t;"),
            "ok\n2000|1999|theirs");
}

namespace {
TEST_F(Database, WrongTypesAndMissingNamesGiveNeutralResultsAndReports) {
  std::string path = freshPath("wrong.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE w(n INTEGER, xy POLYXYBLOB, d DOUBLE);"
                        "INSERT INTO w VALUES ('not a number', 'text, not a blob', X'00FF');"));
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  sqlite3_stmt* s = db->start("SELECT n, xy, d FROM w");
  ASSERT_TRUE(db->getnext(s));
  EXPECT_EQ(db->getint(s, 0), 0);
  TpolyXyValues xy = {{{1, 1}}};
  EXPECT_FALSE(db->getXY(s, 1, xy));
  EXPECT_TRUE(xy.empty());
  EXPECT_EQ(db->getdouble(s, 2), 0);
  db->finish(s);

  struct Case {
    const char* id;
    std::function<bool()> neutral;
  } cases[] = {
      {"getS of a missing column", [&] { return db->getS("w", "nope", TwhereClause("1")).empty(); }},
      {"getI of a missing table", [&] { return db->getI("nope", "n", TwhereClause("1")) == -1; }},
      {"getMaxI of a missing column", [&] { return db->getMaxI("w", "nope") == -1; }},
      {"getTotal of a missing table", [&] { return db->getTotal("nope", "n") == 0; }},
      {"setColumnValue of a missing column", [&] { return !db->setColumnValue("w", "nope", TwhereClause("1"), "v"); }},
      {"columnNames of a missing table", [&] { return db->columnNames("nope").count() == 0; }},
      {"ColumnType of a missing column", [&] { return db->ColumnType("w", "nope") == 0; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    messages.clear();
    EXPECT_TRUE(c.neutral());
    EXPECT_EQ(messages.size(), 1u);
  }
  messages.clear();
  EXPECT_FALSE(db->columnExists("w", "nope"));
  EXPECT_FALSE(db->columnExists("nope", "n"));
  EXPECT_TRUE(db->columnExists("w", "XY"));
  EXPECT_TRUE(messages.empty());  // the existence test never reports
}
}  // namespace
