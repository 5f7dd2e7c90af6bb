// The binding: quoting, result texts, the file test, the registry, the point-list blob and the
// unusable-binding path.
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/storage/sqlite_fixture.h"

namespace {
using Binding = SqliteFixture;

// q wraps a text in single quotes and doubles each quote inside it, and k doubles them without
// wrapping. dequote turns each doubled quote back into one, so a lone quote passes through
// unchanged. sqlIdent does the same doubling for backticks and wraps the name in them.
TEST_F(Binding, QuotingDoublesSingleQuotesAndDequoteUndoesOneLevel) {
  EXPECT_EQ(TsqlBase::q(""), "''");
  EXPECT_EQ(TsqlBase::q("it's"), "'it''s'");
  EXPECT_EQ(TsqlBase::k("it's"), "it''s");
  EXPECT_EQ(TsqlBase::dequote("it''s"), "it's");
  EXPECT_EQ(TsqlBase::dequote("it's"), "it's");
  EXPECT_EQ(sqlIdent("a`b"), "`a``b`");
}

// Codes with a known text map to that text, whether they are errors or not (0, 26, 101). Any other
// code, here 27 and 266, comes back as its number in double quotes after a fixed prefix.
TEST_F(Binding, ErrorMessagesNameKnownCodesAndQuoteUnknownOnes) {
  EXPECT_EQ(TsqlBase::errorMessage(0), "Successful result");
  EXPECT_EQ(TsqlBase::errorMessage(26), "File opened that is not a database file");
  EXPECT_EQ(TsqlBase::errorMessage(101), "sqlite3_step() has finished executing");
  EXPECT_EQ(TsqlBase::errorMessage(27), "Unknown SQLite Error Code \"27\"");
  EXPECT_EQ(TsqlBase::errorMessage(266), "Unknown SQLite Error Code \"266\"");
}

// Only the file made by the command-line tool passes. A file whose header is the same words in
// lower case fails, so the comparison is case-sensitive. A five-byte file and a path with no file
// also give false.
TEST_F(Binding, IsSQLiteReadsTheHeaderExactly) {
  std::string real = freshPath("real.db");
  ASSERT_TRUE(cli(real, "CREATE TABLE t(a);"));
  EXPECT_TRUE(TsqlBase::isSQLite(real));
  EXPECT_FALSE(TsqlBase::isSQLite(testenv::writeFile("lower.db", "sqlite format 3")));
  EXPECT_FALSE(TsqlBase::isSQLite(testenv::writeFile("short.db", "SQLit")));
  EXPECT_FALSE(TsqlBase::isSQLite(freshPath("missing.db")));
}

TEST_F(Binding, PointListBlobRoundTrips) {
  TpolyXyValues xy = {{{1.5, -2.25}, {3, 4}}, {}, {{1e300, -0.0}}};
  Tbytes mem;
  TsqlBase::XYtoMem(xy, mem);
  // There is an 8-byte head (point size, part count). Each part then adds a 4-byte point count
  // plus 16 bytes per point: 4+32 for two points, 4 for the empty part, and 4+16 for one point, 68
  // bytes in all.
  ASSERT_EQ(mem.size(), 8u + (4 + 32) + 4 + (4 + 16));
  int32_t head[2];
  std::memcpy(head, mem.data(), 8);
  EXPECT_EQ(head[0], 16);
  EXPECT_EQ(head[1], 3);
  TpolyXyValues back;
  EXPECT_TRUE(TsqlBase::MemToXY(&mem, back));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0][1].x, 3);
  EXPECT_EQ(back[0][0].y, -2.25);
  EXPECT_TRUE(back[1].empty());
  EXPECT_EQ(back[2][0].x, 1e300);

  // One part of two points is 44 bytes; a last part without points reads back but says false.
  TsqlBase::XYtoMem({{{0, 0}, {1, 1}}}, mem);
  // 8 bytes of head plus 4 bytes of count plus 2×16 bytes of points gives 44.
  EXPECT_EQ(mem.size(), 44u);
  TsqlBase::XYtoMem({{{0, 0}}, {}}, mem);
  // The two parts are still rebuilt in back, so callers must not read a false result as "back
  // untouched" in this case.
  EXPECT_FALSE(TsqlBase::MemToXY(&mem, back));
  EXPECT_EQ(back.size(), 2u);
}

TEST_F(Binding, PointListBlobThatLiesIsRefusedAndLeavesTheList) {
  // Builds a blob from int32 values in native byte order, then adds extraBytes zero bytes. This
  // lets each case claim more than the blob holds.
  auto blob = [](std::vector<int32_t> ints, size_t extraBytes) {
    Tbytes m(ints.size() * 4 + extraBytes, 0);
    std::memcpy(m.data(), ints.data(), ints.size() * 4);
    return m;
  };
  struct Case {
    const char* id;
    Tbytes mem;
  } cases[] = {
      {"empty list is 8 bytes", blob({16, 0}, 0)},
      {"part count beyond the end", blob({16, 5, 1}, 16)},
      {"point count beyond the end", blob({16, 1, 1000000}, 16)},
      {"negative point count", blob({16, 1, -1}, 16)},
      {"negative part count", blob({16, -3}, 16)},
      {"point size not 16", blob({24, 1, 1}, 24)},
      {"huge count that overflows", blob({16, 1, 0x7fffffff}, 32)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.id);
    TpolyXyValues xy = {{{7, 7}}};
    // Every refused blob must leave the caller's list exactly as it was: one part holding the
    // point (7,7).
    EXPECT_FALSE(TsqlBase::MemToXY(&c.mem, xy));
    ASSERT_EQ(xy.size(), 1u);
    EXPECT_EQ(xy[0][0].x, 7);
  }
  TpolyXyValues xy;
  // A null blob pointer is refused rather than read.
  EXPECT_FALSE(TsqlBase::MemToXY(static_cast<const Tbytes*>(nullptr), xy));
}

// A.db and a.db are two files; a link is another name of the same one.
TEST_F(Binding, RegistryAndCopyTellFilesByIdentityNotByLetterCase) {
  std::string path = freshPath("Reg.db");
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  EXPECT_EQ(q->find(path), db.get());
  // A path with a "./" segment inside still finds the same object, so find resolves paths rather
  // than comparing the text.
  EXPECT_EQ(q->find(testenv::tempDir() + "./" + path.substr(testenv::tempDir().size())), db.get());
  const std::string linked = freshPath("linked.db");
  ASSERT_EQ(::symlink(path.c_str(), linked.c_str()), 0);
  EXPECT_EQ(q->find(linked), db.get());
  // Swaps the trailing "Reg.db" for "reg.db", giving a name that differs only in letter case.
  const std::string lower = path.substr(0, path.size() - 6) + "reg.db";
  EXPECT_EQ(q->find(lower), nullptr);  // no such file
  ASSERT_TRUE(cli(lower, "CREATE TABLE other(a);"));
  EXPECT_EQ(q->find(lower), nullptr);  // another file
  EXPECT_FALSE(q->inUse(lower));

  // Copied, and saved as, between the two: the copy is made.
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE mine(a)"));
  EXPECT_TRUE(q->copyfile(path, lower));
  EXPECT_EQ(cliQuery(lower, "SELECT group_concat(name) FROM sqlite_master;"), "mine");
  ASSERT_TRUE(cli(lower, "DROP TABLE mine; CREATE TABLE third(a);"));
  // saveAs overwrites the other file: the table third is gone and only mine remains.
  EXPECT_TRUE(db->saveAs(lower));
  EXPECT_EQ(cliQuery(lower, "SELECT group_concat(name) FROM sqlite_master;"), "mine");
  EXPECT_TRUE(db->saveAs(linked));  // itself by another name: nothing to copy
  EXPECT_TRUE(db->valid());

  TliteDB* raw = db.get();
  db.reset();
  // Destroying the object removes it from the registry list, so no dangling pointer stays in q->a.
  EXPECT_EQ(std::find(q->a.begin(), q->a.end(), raw), q->a.end());
}

TEST_F(Binding, CopyfileReopensEveryObjectOnTheTarget) {
  std::string source = freshPath("src.db");
  std::string target = freshPath("dst.db");
  ASSERT_TRUE(cli(source, "CREATE TABLE fresh(a); INSERT INTO fresh VALUES (1);"));
  ASSERT_TRUE(cli(target, "CREATE TABLE stale(a);"));
  auto one = TliteDB::create();
  auto two = TliteDB::create();
  ASSERT_TRUE(one->setfile(target));
  ASSERT_TRUE(two->setfile(target));
  EXPECT_TRUE(q->copyfile(source, target));
  // Both objects opened on the target see the copied table fresh and no longer stale. copyfile
  // reopens every registered object on that file, not just one.
  for (TliteDB* db : {one.get(), two.get()}) {
    EXPECT_TRUE(db->valid());
    EXPECT_TRUE(db->tableExists("fresh"));
    EXPECT_FALSE(db->tableExists("stale"));
  }
}

// While a second connection holds the write lock, the handler is asked again and again (the
// count of earlier asks each time) until it gives up or the lock is gone.
TEST_F(Binding, BusyHandlerIsAskedWhileAnotherConnectionHoldsTheLock) {
  const std::string path = freshPath("busy.db");
  ASSERT_TRUE(cli(path, "CREATE TABLE t (a);"));
  auto holder = TliteDB::create();
  auto db = TliteDB::create();
  ASSERT_TRUE(holder->setfile(path));
  ASSERT_TRUE(db->setfile(path));
  struct Asks {
    std::vector<int> counts;
    TliteDB* holder = nullptr;
    int releaseAt = -1;  // the ask at which the holder commits; -1: the handler gives up at once
  };
  // The handler returns 0 to give up, which makes the step answer busy, or 1 to ask again. When
  // count reaches releaseAt, it commits the holder's transaction so the next retry can take the
  // lock.
  auto handler = [](void* sender, int count) -> int {
    auto& asks = *static_cast<Asks*>(sender);
    asks.counts.push_back(count);
    if (asks.releaseAt < 0) return 0;
    if (count == asks.releaseAt) asks.holder->endUpdate();
    return 1;
  };
  auto insert = [&](int value) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(q->SQLite3_Prepare(db->db(), "INSERT INTO t VALUES (" + std::to_string(value) + ")", &s), SQLITE_OK);
    const int rc = q->Sqlite3_Step(s);
    q->SQLite3_Finalize(s);
    return rc;
  };
  // With -1 the handler gives up at the first ask. With 0 the lock is freed at the first ask, and
  // with 3 at the fourth, giving counts {0} and {0,1,2,3}.
  for (int releaseAt : {-1, 0, 3}) {
    SCOPED_TRACE(releaseAt);
    Asks asks{{}, holder.get(), releaseAt};
    // beginUpdate plus the insert leave the holder with an open write transaction until endUpdate,
    // so db cannot write meanwhile.
    ASSERT_TRUE(holder->beginUpdate());
    ASSERT_TRUE(holder->ExecSQL("INSERT INTO t VALUES (0)"));
    ASSERT_EQ(q->SQLite3_BusyHandler(db->db(), handler, &asks), SQLITE_OK);
    const std::vector<int> once = {0}, four = {0, 1, 2, 3};
    if (releaseAt < 0) {
      EXPECT_EQ(insert(1), SQLITE_BUSY);
      EXPECT_EQ(asks.counts, once);
      ASSERT_TRUE(holder->endUpdate());
    } else {
      EXPECT_EQ(insert(2), SQLITE_DONE);
      EXPECT_EQ(asks.counts, releaseAt == 0 ? once : four);
    }
  }
  // Without a handler (nor a timeout) a locked file answers busy at once.
  ASSERT_EQ(q->SQLite3_BusyHandler(db->db(), nullptr, nullptr), SQLITE_OK);
  ASSERT_TRUE(holder->beginUpdate());
  ASSERT_TRUE(holder->ExecSQL("INSERT INTO t VALUES (0)"));
  EXPECT_EQ(insert(3), SQLITE_BUSY);
  ASSERT_TRUE(holder->endUpdate());
  holder.reset();
  db.reset();
  // Each round commits the holder's 0. Only the two released rounds add their 2, and the busy
  // inserts add nothing. The rounds therefore give 0, then 0 2, then 0 2, then the last 0.
  EXPECT_EQ(cliQuery(path, "SELECT group_concat(a, ' ') FROM (SELECT a FROM t ORDER BY ROWID);"), "0 0 2 0 2 0");
}

// Emptying the entry table makes the binding unusable. Each call must then return its failure
// value (null, false, empty text, 0, -1) and must create no file. Binding the linked library again
// makes the same object open the path.
TEST_F(Binding, UnusableBindingFailsEveryPathWithoutTouchingFiles) {
  auto db = TliteDB::create();
  q->e = TsqliteEntries{};
  ASSERT_FALSE(q->usable());
  std::string path = freshPath("never.db");
  EXPECT_FALSE(db->setfile(path));
  EXPECT_FALSE(db->valid());
  EXPECT_TRUE(db->FailedToOpen());
  EXPECT_TRUE(db->database().empty());
  EXPECT_FALSE(std::ifstream(path).good());
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("unusable"), std::string::npos);
  EXPECT_EQ(db->start("SELECT 1"), nullptr);
  EXPECT_FALSE(db->ExecSQL("CREATE TABLE t(a)"));
  EXPECT_EQ(db->getS("t", "a", TwhereClause("1")), "");
  EXPECT_EQ(db->GetRowCount("t"), 0);
  EXPECT_EQ(db->getMaxD("t", "a"), -1);
  EXPECT_FALSE(db->tableExists("t"));
  q->bindLinkedLibrary();
  EXPECT_TRUE(q->usable());
  EXPECT_TRUE(db->setfile(path));
}
}  // namespace
