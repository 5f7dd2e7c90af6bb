// The dBase writers over the table a user already has: a new table, a value edit, a column
// rewrite and an extract go through links, reach every name of a file of two, keep owner, mode
// and attributes, and refuse a read-only file by name.
#include <gtest/gtest.h>

#include "core/os_datatypes.h"
#include "core/r_base.h"
#include "storage/r_dbase.h"
#include "tests/platform/savecases.h"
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

}  // namespace
