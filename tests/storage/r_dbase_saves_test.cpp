// The dBase writers over the table a user already has: a new table, a value edit, a column
// rewrite and an extract go through links, reach every name of a file of two, keep owner, mode
// and attributes, and refuse a read-only file by name; no edit goes through a link another user
// planted in a shared folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/os_datatypes.h"
#include "core/r_base.h"
#include "platform/files.h"
#include "storage/r_dbase.h"
#include "tests/platform/savecases.h"
#include "tests/storage/dbf_rows.h"
#include "tests/support/testenv.h"

namespace {

struct DbfSaves : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
};

TEST_F(DbfSaves, EveryDbaseWriterKeepsTheUsersFile) {
  // A table of two rows: the file the editing writers find, and the source of the extract.
  const std::string source = testenv::tempDir() + "source.dbf";
  {
    TdbfMake m;
    m.add("name", 'C', 12, 0);
    m.add("num", 'N', 4, 0);
    ASSERT_TRUE(m.save(source));
    Tdbf t;
    t.setfname(source);
    for (const char* name : {"Bergen", "Tromso"}) {
      const int row = t.addrow();
      ASSERT_TRUE(t.setStringValue(0, row, name));
      ASSERT_TRUE(t.setIntegerValue(1, row, row + 1));
    }
  }
  const std::string table = testenv::readFile(source);
  std::string said;
  auto note = [&](const TqyObject& o, bool ok) {
    said = o.err();
    return ok;
  };
  savecases::Writer made{"made.dbf", [&](const std::string& f) {
                           TdbfMake m;
                           m.add("name", 'C', 12, 0);
                           return note(m, m.save(f));
                         }};
  savecases::Writer edited{"edited.dbf", [&](const std::string& f) {
                             Tdbf t;
                             t.setfname(f);
                             return note(t, t.setStringValue(0, 1, "edited") && t.commit());
                           }};
  edited.old = table;
  edited.edits = true;
  savecases::Writer rewritten{"rewritten.dbf", [&](const std::string& f) {
                                Tdbf t;
                                t.setfname(f);
                                return note(t, t.InsertColumn(1, ftInteger, 0, 0, "added"));
                              }};
  rewritten.old = table;
  rewritten.edits = true;
  savecases::Writer extract{"extract.dbf", [&](const std::string& f) {
                              Tdbf t;
                              t.setfname(source);
                              return note(t, t.makeExtractFromRowNumbers(f, {1}));
                            }};
  savecases::expectEveryWriterKeepsTheUsersFile({made, edited, rewritten, extract}, [&] { return said; }, [&] { said.clear(); });
}

// A link another user planted in a shared sticky folder is followed by no writer of ours: the
// table it leads to opens for reading only, and a value edit through it is refused, naming the
// link. One of our own there is followed.
TEST_F(DbfSaves, ALinkPlantedInASharedFolderIsNotEditedThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  namespace fs = std::filesystem;
  const std::string dir = testenv::tempDir() + "shared/";
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  ASSERT_EQ(::chown(dir.c_str(), 4000, 4000), 0);
  const std::string victim = testenv::tempDir() + "victim.dbf";
  ASSERT_TRUE(dbfrows::makeRows(victim, 2));
  const std::string before = testenv::readFile(victim);
  fs::create_symlink(victim, dir + "planted.dbf");
  ASSERT_EQ(::lchown((dir + "planted.dbf").c_str(), 4001, 4001), 0);
  {
    Tdbf t;
    t.setfname(dir + "planted.dbf");
    EXPECT_NE(t.err().find("another user"), std::string::npos) << t.err();
    EXPECT_EQ(t.getString(0, 1), "row 1");
    EXPECT_FALSE(t.setStringValue(0, 1, "planted"));
    EXPECT_NE(t.err().find("another user"), std::string::npos) << t.err();
    EXPECT_EQ(t.addrow(), -1);
  }
  EXPECT_EQ(testenv::readFile(victim), before);
  fs::create_symlink(victim, dir + "ours.dbf");
  Tdbf t;
  t.setfname(dir + "ours.dbf");
  EXPECT_EQ(t.err(), "");
  EXPECT_TRUE(t.setStringValue(0, 1, "ours") && t.commit()) << t.err();
}

// A rewrite of a table of two names that a kill cut off part way is finished when the table is
// next opened, through either name, before a row is read: the rows are the new table's, whole.
TEST_F(DbfSaves, ARewriteOfTwoNamesCutOffIsFinishedAtTheNextOpening) {
  const std::string dir = testenv::tempDir() + "twonames/";
  std::filesystem::create_directories(dir);
  const std::string name = dir + "places.dbf", twin = dir + "twin.dbf", fresh = dir + "fresh.dbf";
  ASSERT_TRUE(dbfrows::makeRows(name, 10));
  ASSERT_TRUE(dbfrows::makeRows(fresh, 60000));
  ASSERT_EQ(::link(name.c_str(), twin.c_str()), 0);
  const std::string rewritten = testenv::readFile(fresh);
  for (const char* opened : {"places.dbf", "twin.dbf"}) {
    SCOPED_TRACE(opened);
    ASSERT_TRUE(savecases::killedAtStep("copied", 1, [&] { platform::replaceFileContents(name, rewritten); }))
        << "the rewrite was not cut off";
    ASSERT_TRUE(testenv::readFile(twin) != rewritten);
    Tdbf t;
    t.setfname(dir + opened);
    EXPECT_EQ(t.records(), 60000) << t.err();
    EXPECT_EQ(t.getString(0, 59999), "row 59999");
    EXPECT_TRUE(testenv::readFile(name) == rewritten) << "the rewrite is not finished";
    ASSERT_TRUE(dbfrows::makeRows(name, 10));  // the old table again, for the next name
  }
}

}  // namespace
