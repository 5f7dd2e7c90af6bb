// The edit journal of dBase tables: an edit is journalled under the table it was made in, a
// journal is replayed only into the table it was written for and within its records, a read-only
// open writes nothing, a failed write on a full disk is reported by the call that makes it, and
// a writer that replaces a table leaves no journal of the old one to wreck the new.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/r_base.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/r_dbase.h"
#include "storage/r_dbase_shared.h"
#include "tests/platform/fullfs.h"
#include "tests/platform/savecases.h"
#include "tests/storage/dbf_kills.h"
#include "tests/storage/dbf_rows.h"
#include "tests/support/testenv.h"

namespace {

bool journalExists(const std::string& table) { return platform::isFile(Tdbf::journalName(table)); }

struct DbfJournal : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }

  // NAME C 20 and three rows "row 0" to "row 2".
  static std::string table(const std::string& name) {
    const std::string f = testenv::tempDir() + name;
    EXPECT_TRUE(dbfrows::makeRows(f, 3));
    return f;
  }
  // The journal an edit of row `row` leaves when it stops once the journal is written.
  static void stoppedEdit(const std::string& f, int row, const std::string& value) {
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.setStringValue(0, row, value));
    Tdbf::stopAfterJournalForTesting();
    EXPECT_FALSE(t.getString(0, (row + 1) % 3) == "never");  // the edit goes to the file here
    ASSERT_TRUE(journalExists(f));
  }
  static std::string nameAt(const std::string& f, int row) {
    Tdbf t;
    t.readonly = true;
    t.setfname(f);
    return t.getString(0, row);
  }
  static std::string dbfreadRows(const std::string& f) {
    return testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\n"
                               "t=dbfread.DBF(sys.argv[1],encoding='cp850')\n"
                               "print('|'.join(f.name+':'+f.type+':'+str(f.length) for f in t.fields))\n"
                               "for r in t: print('|'.join(str(v) for v in r.values()))\" '" + f + "'");
  }
};

// A journal as the table writes one: magic, the table's size, a sum of its header without the
// date, count and code page bytes, its record and header sizes, its size after the edit, the
// patches (each with the bytes the table held there, given in full), a check sum. Made here to
// build journals no edit would write.
uint64_t journalFnv(std::string_view b) {
  uint64_t h = 14695981039346656037ULL;
  for (char c : b) h = (h ^ uint8_t(c)) * 1099511628211ULL;
  return h;
}
std::string craftedJournal(const std::string& tableBytes, int64_t after, const std::vector<std::pair<int64_t, std::string>>& patches) {
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(tableBytes[at])) | uint32_t(uint8_t(tableBytes[at + 1])) << 8; };
  const uint32_t headerSize = u16(8), recordSize = u16(10);
  std::string header = tableBytes.substr(0, headerSize);
  std::fill(header.begin() + 1, header.begin() + 8, '\0');
  header[29] = '\0';
  std::string j = "KDBFJNL3";
  auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) j += char((v >> (8 * i)) & 0xFF);
  };
  put(tableBytes.size(), 8);
  put(journalFnv(header), 8);
  put(recordSize, 4);
  put(headerSize, 4);
  put(uint64_t(after), 8);
  put(patches.size(), 4);
  for (const auto& [address, bytes] : patches) {
    put(uint64_t(address), 8);
    put(bytes.size(), 4);
    j += bytes;
    const std::string old = size_t(address) < tableBytes.size() ? tableBytes.substr(size_t(address), bytes.size()) : "";
    put(old.size(), 4);
    put(old.size(), 4);
    j += old;
    put(0, 4);
  }
  put(journalFnv(j), 8);
  return j;
}

// A pending edit goes to its own table when the object opens another, or none.
TEST_F(DbfJournal, AnEditIsJournalledUnderTheTableItWasMadeIn) {
  const std::string a = table("a.dbf"), b = table("b.dbf");
  const std::string bBefore = testenv::readFile(b);
  {
    Tdbf t;
    t.setfname(a);
    ASSERT_TRUE(t.setStringValue(0, 2, "EDIT OF TABLE A"));
    Tdbf::stopAfterJournalForTesting();
    t.setfname(b);
    EXPECT_TRUE(journalExists(a));
    EXPECT_FALSE(journalExists(b));
    EXPECT_EQ(t.getString(0, 2), "row 2");
  }
  EXPECT_EQ(testenv::readFile(b), bBefore);
  EXPECT_EQ(nameAt(a, 2), "row 2");  // a reader leaves the journal to the next writer
  {
    Tdbf t;
    t.setfname(a);  // finishes the edit in its own table
    EXPECT_EQ(t.getString(0, 2), "EDIT OF TABLE A");
    EXPECT_EQ(t.err(), "");
  }
  EXPECT_FALSE(journalExists(a));

  // Closed by an empty name: the journal still stands beside the table, none in the working folder.
  const std::string cwd = std::filesystem::current_path();
  const std::string work = testenv::tempDir() + "work/";
  std::filesystem::create_directories(work);
  ASSERT_EQ(chdir(work.c_str()), 0);
  {
    Tdbf t;
    t.setfname(a);
    ASSERT_TRUE(t.setStringValue(0, 1, "closed, empty name"));
    Tdbf::stopAfterJournalForTesting();
    t.setfname("");
  }
  EXPECT_TRUE(std::filesystem::is_empty(work));
  EXPECT_TRUE(journalExists(a));
  {
    Tdbf t;
    t.setfname(a);
    ASSERT_TRUE(t.setStringValue(0, 0, "and flushed"));
    t.setfname("");
  }
  EXPECT_TRUE(std::filesystem::is_empty(work));
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  EXPECT_EQ(nameAt(a, 1), "closed, empty name");
  EXPECT_EQ(nameAt(a, 0), "and flushed");
}

// Journals left beside a table that is not the one they were written for, or that finds another
// program's work where its edit goes, or crafted to reach outside its records, are never
// replayed: the table stays byte for byte, and a writable open sets the stale ones aside beside
// the table (saying where) and removes the others.
TEST_F(DbfJournal, OnlyTheTableAJournalWasWrittenForTakesItsEdit) {
  const std::string model = testenv::readFile(table("model.dbf"));
  const int64_t header = 32 * 2 + 1, record = 21, size = int64_t(model.size());
  const std::string aRecord = " " + std::string(20, 'Z');
  struct Case {
    const char* id;
    std::function<std::string(const std::string& f)> leave;  // puts the journal beside f; the table's bytes then
    bool fault;                                                // said in err (else only logged)
  } cases[] = {
      {"empty", [&](const std::string& f) { testenv::writeFile(f.substr(testenv::tempDir().size()) + "-journal", ""); return model; }, true},
      {"stale: a journal of the earlier form, without what its patches replace",
       [&](const std::string& f) {
         testenv::writeFile(f.substr(testenv::tempDir().size()) + "-journal", "KDBFJNL2" + std::string(60, '\1'));
         return model;
       },
       true},
      {"stale: another table under the name",
       [&](const std::string& f) {
         stoppedEdit(f, 1, "EDIT OF THE OLD TABLE");
         TdbfMake m;
         m.add("other", 'N', 8, 0);
         m.add("fields", 'C', 13, 0);
         std::string bytes = m.headerBytes() + std::string(22 * 3, ' ');
         bytes[4] = 3;  // counted, as another program writes it
         testenv::writeFile(f.substr(testenv::tempDir().size()), bytes);
         return bytes;
       },
       true},
      {"stale: the same fields, a record more",
       [&](const std::string& f) {
         stoppedEdit(f, 1, "EDIT OF THE OLD TABLE");
         std::string bytes = model + " " + std::string(20, 'n');
         ++bytes[4];
         testenv::writeFile(f.substr(testenv::tempDir().size()), bytes);
         return bytes;
       },
       true},
      {"stale: the row edited by another program",
       [&](const std::string& f) {
         stoppedEdit(f, 1, "EDIT OF THE OLD TABLE");
         std::string bytes = model;
         bytes.replace(size_t(header + record + 1), 13, "OTHER PROGRAM");
         testenv::writeFile(f.substr(testenv::tempDir().size()), bytes);
         return bytes;
       },
       true},
      {"far: a record a terabyte on", [&](const std::string&) { return craftedJournal(model, size, {{header + record * (int64_t(1) << 36), aRecord}}); }, true},
      {"far: grown to a terabyte", [&](const std::string&) { return craftedJournal(model, int64_t(1) << 40, {}); }, true},
      {"far: cut to nothing", [&](const std::string&) { return craftedJournal(model, 0, {}); }, true},
      {"far: over the field list", [&](const std::string&) { return craftedJournal(model, size, {{32, std::string(32, 'X')}}); }, true},
      {"far: half a record on", [&](const std::string&) { return craftedJournal(model, size, {{header + record / 2, aRecord}}); }, true},
      {"far: past the last record", [&](const std::string&) { return craftedJournal(model, size, {{size, aRecord}}); }, true},
      {"far: a count of a million rows", [&](const std::string&) { return craftedJournal(model, size, {{4, std::string("\x40\x42\x0f\x00", 4)}}); }, true},
      {"far: a count a row beyond a record added",
       [&](const std::string&) { return craftedJournal(model, size + record, {{size, aRecord}, {4, std::string("\x05\0\0\0", 4)}}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = testenv::writeFile("fixtures/table.dbf", model);
    std::string tableBytes = c.leave(f);
    if (c.id[0] == 'f') {  // a crafted journal beside the model table
      testenv::writeFile("fixtures/table.dbf-journal", tableBytes);
      tableBytes = model;
    }
    const std::string journal = testenv::readFile(Tdbf::journalName(f));
    // Read-only: nothing written, the journal left where it is.
    {
      Tdbf t;
      t.readonly = true;
      t.setfname(f);
      EXPECT_TRUE(t.isOpen());
    }
    EXPECT_EQ(testenv::readFile(f), tableBytes);
    EXPECT_EQ(testenv::readFile(Tdbf::journalName(f)), journal);
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.isOpen());
    EXPECT_EQ(t.err().empty(), !c.fault) << t.err();
    EXPECT_FALSE(journalExists(f));
    EXPECT_EQ(testenv::readFile(f), tableBytes);
    EXPECT_EQ(t.records(), int((tableBytes.size() - size_t(t.headerSize())) / size_t(t.recordSize())));
    // A stale edit is kept, and err names where.
    const std::string aside = Tdbf::journalName(f) + ".stale";
    const bool stale = std::string(c.id).rfind("stale", 0) == 0;
    EXPECT_EQ(platform::isFile(aside), stale);
    if (stale) {
      EXPECT_EQ(testenv::readFile(aside), journal);
      EXPECT_NE(t.err().find(aside), std::string::npos) << t.err();
      platform::removeFile(aside);
    }
  }
  // The same crafting, within the records and with a count that matches them, is applied: the
  // refusals above are for what the journals hold, not for how they are made.
  const std::string f = testenv::writeFile("fixtures/table.dbf", model);
  testenv::writeFile("fixtures/table.dbf-journal", craftedJournal(model, size + record, {{size, aRecord}, {4, std::string("\x04\0\0\0", 4)}}));
  Tdbf t;
  t.setfname(f);
  EXPECT_EQ(t.err(), "");
  EXPECT_EQ(t.records(), 4);
  EXPECT_EQ(t.getString(0, 3), std::string(20, 'Z'));
}

// The journal of an unfinished edit waits for a writer: a read-only open neither replays nor
// cuts, however the edit changed the table's size.
TEST_F(DbfJournal, AReadOnlyOpenWritesNothing) {
  const std::string f = table("ro.dbf");
  const std::string before = testenv::readFile(f);
  {
    Tdbf t;
    t.setfname(f);
    Tdbf::stopAfterJournalForTesting();
    EXPECT_FALSE(t.deleteRow(0));
  }
  const std::string journal = testenv::readFile(Tdbf::journalName(f));
  Tdbf r;
  r.readonly = true;
  r.setfname(f);
  EXPECT_EQ(r.records(), 3);
  EXPECT_NE(r.err().find("reading only"), std::string::npos) << r.err();
  EXPECT_EQ(testenv::readFile(f), before);
  EXPECT_EQ(testenv::readFile(Tdbf::journalName(f)), journal);
  r.readonly = false;
  r.setfname(f);
  EXPECT_EQ(r.records(), 2);
  EXPECT_EQ(r.getString(0, 0), "row 1");
  EXPECT_FALSE(journalExists(f));
}

// On a full disk the journal of an edit cannot be written: the call that wrote the edit out
// says so with the system's reason, and the edit waits in memory until it can be written.
TEST_F(DbfJournal, AnEditThatCannotBeWrittenOnAFullDiskIsReportedAndKept) {
  FULLFS_OR_SKIP(fs);
  const std::string f = fs.folder() + "full.dbf";
  ASSERT_TRUE(dbfrows::makeRows(f, 200));
  const std::string before = testenv::readFile(f);
  fs.fill();
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(0, 5, "EDITED"));
  EXPECT_FALSE(t.setStringValue(0, 150, "OTHER"));  // writes row 5 out first: its journal does not fit
  EXPECT_NE(t.err().find("row 5"), std::string::npos) << t.err();
  EXPECT_NE(t.err().find(std::strerror(ENOSPC)), std::string::npos) << t.err();
  EXPECT_EQ(testenv::readFile(f), before);
  EXPECT_EQ(t.getString(0, 5), "EDITED");  // still pending
  EXPECT_EQ(t.getString(0, 6), "row 6");   // other rows read on
  EXPECT_EQ(t.addrow(), -1);
  EXPECT_FALSE(t.deleteRow(7));
  EXPECT_EQ(t.records(), 200);
  EXPECT_EQ(fs.names(), std::vector<std::string>{"full.dbf"});
  // Room again: the next edit writes both.
  std::filesystem::remove(fs.folder() + "filler");
  EXPECT_TRUE(t.setStringValue(0, 150, "OTHER"));
  t.setfname("");
  EXPECT_EQ(nameAt(f, 5), "EDITED");
  EXPECT_EQ(nameAt(f, 150), "OTHER");
  EXPECT_EQ(fs.names(), std::vector<std::string>{"full.dbf"});
}

// Kills during edits leave a journal now and then; a new table written to the same name, with
// other fields or with the same ones, opens as written, without an error and without the old
// table's edits.
TEST_F(DbfJournal, ATableWrittenOverAKilledEditOpensAsWritten) {
  const bool dbfread = std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0;
  const std::string f = testenv::tempDir() + "killed.dbf";
  int left = 0;
  for (int round = 0; round < 40 && left < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(dbfkills::makeEditedTable(f, 40));
    left += dbfkills::killDuringEdits(f, round);
    const bool sameFields = round % 2 == 0;
    TdbfMake m;
    if (sameFields) {
      m.add("id", 'N', 6, 0);
      m.add("text", 'C', 200, 0);
    } else {
      m.add("day", 'D', 8, 0);
      m.add("note", 'C', 30, 0);
    }
    ASSERT_TRUE(m.save(f));
    EXPECT_FALSE(journalExists(f));
    {
      Tdbf t;
      t.setfname(f);
      for (int r = 0; r < 40; ++r) {
        ASSERT_EQ(t.addrow(), r);
        t.setStringValue(1, r, "new " + std::to_string(r));
      }
    }
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(t.err(), "");
    ASSERT_EQ(t.getcols(), 2);
    EXPECT_EQ(t.ColumnName(0), sameFields ? "ID" : "DAY");
    for (int r = 0; r < 40; ++r) ASSERT_EQ(t.getString(1, r), "new " + std::to_string(r)) << r;
    if (dbfread && round < 2) {
      const std::string read = dbfreadRows(f);
      EXPECT_EQ(read.substr(0, read.find('\n')), sameFields ? "ID:N:6|TEXT:C:200" : "DAY:D:8|NOTE:C:30") << read;
    }
  }
  EXPECT_GT(left, 0) << "no kill left a journal";
}

// On a disk with room for the journal but not for a record more, an inserted row and added rows
// are refused with the system's reason and cut back: the table keeps its old length, bytes and
// journal-free state, and stays open for edits, which go in once there is room.
TEST_F(DbfJournal, AnInsertOrAppendThatDoesNotFitLeavesTheTableAsItWas) {
  FULLFS_OR_SKIP(fs);
  // ID N 6, TEXT C 36: 93 records fill the table's first 4096 bytes, so a record more needs a
  // block of the disk's own.
  const std::string f = fs.folder() + "edge.dbf";
  {
    TdbfMake m;
    m.add("id", 'N', 6, 0);
    m.add("text", 'C', 36, 0);
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    for (int r = 0; r < 93; ++r) ASSERT_TRUE(t.setStringValue(1, t.addrow(), "old " + std::to_string(r)));
  }
  ASSERT_EQ(std::filesystem::file_size(f), 4096u);
  const std::string before = testenv::readFile(f);
  fs.fill();
  // Room for the journal only.
  const std::string filler = fs.folder() + "filler";
  std::filesystem::resize_file(filler, std::filesystem::file_size(filler) - 4096);
  Tdbf t;
  t.setfname(f);
  EXPECT_FALSE(t.insertRow(90));
  EXPECT_NE(t.err().find(std::strerror(ENOSPC)), std::string::npos) << t.err();
  EXPECT_NE(t.err().find("left as it was"), std::string::npos) << t.err();
  EXPECT_FALSE(journalExists(f));
  EXPECT_EQ(testenv::readFile(f), before);
  EXPECT_EQ(t.records(), 93);
  // Added rows wait in memory until written; written on a full disk, they are refused whole.
  fs.fill();
  for (int r = 0; r < 3; ++r) ASSERT_EQ(t.addrow(), 93 + r);
  ASSERT_TRUE(t.setStringValue(1, 95, "new 95"));
  EXPECT_FALSE(t.commit());
  EXPECT_NE(t.err().find("3 added rows are not written"), std::string::npos) << t.err();
  EXPECT_NE(t.err().find(std::strerror(ENOSPC)), std::string::npos) << t.err();
  EXPECT_EQ(testenv::readFile(f), before);
  EXPECT_EQ(fs.names(), std::vector<std::string>{"edge.dbf"});
  EXPECT_EQ(dbfreadRows(f).size(), dbfreadRows(testenv::writeFile("before.dbf", before)).size());
  // Room again: the rows still pending go in, and the insert can be made.
  std::filesystem::remove(filler);
  EXPECT_TRUE(t.commit()) << t.err();
  EXPECT_TRUE(t.insertRow(90)) << t.err();
  t.setfname("");
  Tdbf r;
  r.setfname(f);
  EXPECT_EQ(r.err(), "");
  ASSERT_EQ(r.records(), 97);
  EXPECT_EQ(r.getString(1, 89), "old 89");
  EXPECT_EQ(r.getString(1, 90), "");
  for (int row = 90; row < 93; ++row) EXPECT_EQ(r.getString(1, row + 1), "old " + std::to_string(row));
  EXPECT_EQ(r.getString(1, 96), "new 95");
}

// A column rewrite on a disk with room for less than the new table: each says so and leaves
// the table as it was, and the table stays open for edits. On a tmpfs, and on ext2, which
// reserves no room.
void columnRewritesThatDoNotFit(fullfs::FullFolder& fs) {
  const std::string f = fs.folder() + "wide.dbf";
  ASSERT_TRUE(dbfrows::makeRows(f, 3000, true));
  const std::string before = testenv::readFile(f);
  const std::string definition = testenv::writeFile("added.txt", "EXTRA,10,C,0\r\n");
  const struct {
    const char* id;
    std::function<bool(Tdbf&)> op;
  } cases[] = {
      {"inserted", [](Tdbf& t) { return t.InsertColumn(1, ftInteger, 0, 0, "added"); }},
      {"amended", [](Tdbf& t) { return t.AmendColumn(1, ftString, 6, 0, "num"); }},
      {"deleted", [](Tdbf& t) { return t.DeleteColumn(1); }},
      {"swapped", [](Tdbf& t) { return t.swapColumns(0, 1); }},
      {"appended", [&](Tdbf& t) { return t.appendcolumns(definition); }},
  };
  fs.fillLeaving(16 * 1024);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Tdbf t;
    t.setfname(f);
    EXPECT_FALSE(c.op(t));
    EXPECT_NE(t.err().find(std::strerror(ENOSPC)), std::string::npos) << t.err();
    EXPECT_TRUE(testenv::readFile(f) == before);
    EXPECT_EQ(fs.names(), std::vector<std::string>{"wide.dbf"});
    EXPECT_TRUE(t.setStringValue(0, 0, "row 0") && t.commit()) << t.err();
  }
}

TEST_F(DbfJournal, ColumnRewritesThatDoNotFitLeaveTheTableAsItWas) {
  FULLFS_OR_SKIP(fs);
  columnRewritesThatDoNotFit(fs);
}

TEST_F(DbfJournal, ColumnRewritesThatDoNotFitLeaveTheTableAsItWasOnExt2) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2, 1 << 20);
  columnRewritesThatDoNotFit(fs);
}

// A table reached through a link: the journal of an edit killed part way stands beside the table
// itself, so an opening by its own name finishes that edit, and a later opening through the link
// finds no journal to put back over a newer edit.
TEST_F(DbfJournal, AKillThroughALinkLeavesItsJournalBesideTheTable) {
  testenv::writeFile("real/.keep", "");
  testenv::writeFile("elsewhere/.keep", "");
  const std::string real = testenv::tempDir() + "real/t.dbf", link = testenv::tempDir() + "elsewhere/link.dbf";
  ASSERT_TRUE(dbfkills::makeEditedTable(real, 40));
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  EXPECT_EQ(Tdbf::journalName(link), Tdbf::journalName(real));
  int left = 0;
  for (int round = 1; round < 40 && left < 3; ++round) {
    SCOPED_TRACE(round);
    if (!dbfkills::killDuringEdits(link, round)) continue;
    ++left;
    EXPECT_FALSE(std::filesystem::exists(link + "-journal"));
    {
      Tdbf t;
      t.setfname(real);  // finishes the killed edit
      EXPECT_EQ(t.err(), "");
      EXPECT_FALSE(journalExists(real));
      ASSERT_TRUE(t.setStringValue(1, 0, "newer, by the table's own name " + std::to_string(round)));
    }
    Tdbf t;
    t.setfname(link);
    EXPECT_EQ(t.err(), "");
    EXPECT_EQ(t.getString(1, 0), "newer, by the table's own name " + std::to_string(round));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
  EXPECT_GT(left, 0) << "no kill left a journal";
}

// After a kill leaves a journal, another program (not ours: it knows nothing of the journal)
// edits the table. The next opening puts the killed edit in where the table still holds what
// the edit started from; where the other program wrote, its work stays and the killed edit is
// set aside beside the table, with a message naming it.
TEST_F(DbfJournal, AnotherProgramsEditAfterAKillIsKept) {
  const bool ogr = std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
  struct Case {
    const char* id;
    std::string command;  // the other program, run on the table's path
    bool sameRow;         // it writes the row the killed edit was for
  } cases[] = {
      {"a second process writes the row", "/usr/bin/python3 -c \"import sys\nf=open(sys.argv[1],'r+b')\nf.seek(97+2*25+1)\nf.write(b'OTHER PROGRAM'.ljust(20))\" ", true},
      {"ogrinfo updates the row", ogr ? "ogrinfo -dialect SQLite -sql \"UPDATE t SET NAME='OTHER PROGRAM' WHERE NUM=2\" " : "", true},
      {"a second process writes another row", "/usr/bin/python3 -c \"import sys\nf=open(sys.argv[1],'r+b')\nf.seek(97+3*25+1)\nf.write(b'OTHER PROGRAM'.ljust(20))\" ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    if (c.command.empty()) continue;  // ogrinfo is not installed
    testenv::writeFile("other/.keep", "");
    const std::string f = testenv::tempDir() + "other/t.dbf";
    ASSERT_TRUE(dbfrows::makeRows(f, 5, true));
    // Killed once the journal of its edit of row 2 stands.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Tdbf t;
      t.setfname(f);
      t.setStringValue(0, 2, "OUR KILLED EDIT");
      Tdbf::stopAfterJournalForTesting();
      (void)t.getString(0, 0);
      raise(SIGKILL);
      _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(journalExists(f));
    const std::string journal = testenv::readFile(Tdbf::journalName(f));
    testenv::runCommand(c.command + "'" + f + "'", &status);
    ASSERT_EQ(status, 0);
    Tdbf t;
    t.setfname(f);
    EXPECT_FALSE(journalExists(f));
    const std::string aside = Tdbf::journalName(f) + ".stale";
    if (c.sameRow) {
      EXPECT_EQ(t.getString(0, 2), "OTHER PROGRAM");
      EXPECT_NE(t.err().find("changed since"), std::string::npos) << t.err();
      EXPECT_NE(t.err().find(aside), std::string::npos) << t.err();
      EXPECT_EQ(testenv::readFile(aside), journal);
      EXPECT_TRUE(t.writable());
    } else {
      EXPECT_EQ(t.err(), "");
      EXPECT_EQ(t.getString(0, 2), "OUR KILLED EDIT");
      EXPECT_EQ(t.getString(0, 3), "OTHER PROGRAM");
      EXPECT_FALSE(platform::isFile(aside));
    }
    for (int r : {0, 1, 4}) EXPECT_EQ(t.getString(0, r), "row " + std::to_string(r));
    t.setfname("");
    std::filesystem::remove_all(testenv::tempDir() + "other");
  }
}

// A killed edit whose bytes another program's edit has mixed with its own, each byte the old or
// the new one: only a record torn where a write of ours can be cut off (at a page boundary) holds
// the edit part way, and is finished; any other mix is the other program's work, which stays,
// the edit set aside.
TEST_F(DbfJournal, AKilledEditIsFinishedOnlyOverItsOwnTear) {
  // DAY D 8 and NAME C 40: row 81 lies across the table's first page boundary, at byte 4,096.
  constexpr int kRow = 81;
  constexpr size_t kAt = 97 + 49 * kRow, kPage = 4096;
  std::string old;
  {
    TdbfMake m;
    m.add("day", 'D', 8, 0);
    m.add("name", 'C', 40, 0);
    const std::string f = testenv::tempDir() + "tear-model.dbf";
    ASSERT_TRUE(m.save(f));
    Tdbf t;
    t.setfname(f);
    for (int r = 0; r < 100; ++r) ASSERT_TRUE(t.setStringValue(0, t.addrow(), "20230120") && t.setStringValue(1, r, std::string(40, 'o')));
    ASSERT_TRUE(t.commit());
    t.setfname("");
    old = testenv::readFile(f);
  }
  const auto edit = [&](Tdbf& t) { return t.setStringValue(0, kRow, "20240220") && t.setStringValue(1, kRow, std::string(40, 'n')); };
  std::string done;
  {
    const std::string f = testenv::writeFile("tear/done.dbf", old);
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(edit(t) && t.commit());
    t.setfname("");
    done = testenv::readFile(f);
  }
  // `base` with the bytes from..to of `from`.
  const auto mixed = [](std::string base, size_t from, size_t to, const std::string& with) {
    return base.replace(from, to - from, with.substr(from, to - from));
  };
  const size_t day = kAt + 1;
  const bool ogr = std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
  const struct {
    const char* id;
    std::string table;
    bool finished;
    const char* sql = nullptr;  // another program's edit through GDAL after the kill
  } cases[] = {
      {"ogrinfo writes the old year and the new month", old, false, "UPDATE t SET DAY='2023-02-20' WHERE ROWID=81"},
      {"as it was", old, true},
      {"written whole", done, true},
      {"cut off at the page boundary", mixed(old, kAt, kPage, done), true},
      {"taken back as far as the page boundary", mixed(done, kAt, kPage, old), true},
      {"another program's date: the old year, the new month", mixed(old, day + 5, day + 6, done), false},
      {"another program's date over ours: the new year, the old month", mixed(done, day + 5, day + 6, old), false},
      {"cut off short of the page boundary", mixed(old, kAt, kPage - 10, done), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string f = testenv::writeFile("tear/t.dbf", old);
    {
      Tdbf t;
      t.setfname(f);
      ASSERT_TRUE(edit(t));
      Tdbf::stopAfterJournalForTesting();
      EXPECT_FALSE(t.commit());
    }
    ASSERT_TRUE(journalExists(f));
    const std::string journal = testenv::readFile(Tdbf::journalName(f));
    testenv::writeFile("tear/t.dbf", c.table);
    std::string table = c.table;
    if (c.sql) {
      if (!ogr) continue;
      int status = 0;
      const std::string said = testenv::runCommand("ogrinfo -dialect SQLite -sql \"" + std::string(c.sql) + "\" '" + f + "' 2>&1", &status);
      ASSERT_EQ(status, 0) << said;
      table = testenv::readFile(f);
      ASSERT_EQ(table.substr(day, 8), "20230220");
    }
    Tdbf t;
    t.setfname(f);
    const std::string aside = Tdbf::journalName(f) + ".stale";
    EXPECT_FALSE(journalExists(f));
    if (c.finished) {
      EXPECT_EQ(t.err(), "");
      EXPECT_TRUE(testenv::readFile(f) == done);
      EXPECT_FALSE(platform::isFile(aside));
    } else {
      EXPECT_NE(t.err().find("changed since"), std::string::npos) << t.err();
      EXPECT_TRUE(testenv::readFile(f) == table);
      EXPECT_EQ(testenv::readFile(aside), journal);
      platform::removeFile(aside);
    }
  }
}

// A table whose name leaves no room for the journal's suffix (248 to 255 bytes) is edited and
// rewritten all the same: its journal takes a shorter name of its own, apart from that of a table
// whose name begins alike, is found again after a kill, and is set aside under a name that fits.
TEST_F(DbfJournal, TablesOfTheLongestNamesAreEdited) {
  testenv::writeFile("long/.keep", "");
  const std::string dir = testenv::tempDir() + "long/";
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\u00e9";  // 250 bytes, cut between characters
  for (const std::string& name : {std::string(243, 'n') + ".dbf", std::string(244, 'n') + ".dbf", std::string(251, 'n') + ".dbf",
                                  accented + ".dbf"}) {
    SCOPED_TRACE(name.size());
    const std::string f = dir + name;
    ASSERT_TRUE(dbfrows::makeRows(f, 3));
    const std::string journal = Tdbf::journalName(f);
    EXPECT_LE(journal.size() - dir.size(), size_t(NAME_MAX));
    EXPECT_TRUE(platform::isValidUtf8(journal));
    {
      Tdbf t;
      t.setfname(f);
      ASSERT_TRUE(t.setStringValue(0, 1, "edited") && t.commit()) << t.err();
      ASSERT_TRUE(t.insertRow(0)) << t.err();
      ASSERT_TRUE(t.deleteRow(0)) << t.err();
      ASSERT_TRUE(t.InsertColumn(1, ftInteger, 0, 0, "num")) << t.err();
    }
    EXPECT_EQ(nameAt(f, 1), "edited");
    stoppedEdit(f, 2, "killed");
    {
      Tdbf t;
      t.setfname(f);
      EXPECT_EQ(t.err(), "");
      EXPECT_EQ(t.getString(0, 2), "killed");
    }
    // Overtaken by another program's write of its row: set aside beside the table.
    stoppedEdit(f, 0, "lost");
    std::string b = testenv::readFile(f);
    b.replace(97 + 1, 5, "OTHER");
    testenv::writeFile(f.substr(testenv::tempDir().size()), b);
    {
      Tdbf t;
      t.setfname(f);
      EXPECT_NE(t.err().find("changed since"), std::string::npos) << t.err();
      EXPECT_EQ(t.getString(0, 0), "OTHER");
    }
    const std::vector<std::string> names = platform::listFolder(dir, "*", platform::Entries::Files);
    EXPECT_EQ(names.size(), 2u);
    for (const std::string& n : names) std::filesystem::remove(dir + n);
  }
  EXPECT_NE(Tdbf::journalName(dir + std::string(251, 'n') + ".dbf"), Tdbf::journalName(dir + std::string(250, 'n') + "a.dbf"));
}

// A table closed (or another opened) while its pending edit cannot be written on a full disk:
// the edit cannot wait any longer, and the error says it is lost rather than pending.
TEST_F(DbfJournal, AnEditLostAtClosingIsSaidToBeLost) {
  FULLFS_OR_SKIP(fs);
  const std::string f = fs.folder() + "closing.dbf";
  ASSERT_TRUE(dbfrows::makeRows(f, 3));
  fs.fill();
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(0, 1, "EDITED"));
  t.setfname("");
  EXPECT_NE(t.err().find("row 1"), std::string::npos) << t.err();
  EXPECT_NE(t.err().find("lost"), std::string::npos) << t.err();
  EXPECT_EQ(t.err().find("pending"), std::string::npos) << t.err();
  EXPECT_EQ(nameAt(f, 1), "row 1");
}

// A journal whose folder cannot be flushed to disk may not be there after a crash: the edit is
// said to be lost, and no journal is left for the next opening to finish it after all.
TEST_F(DbfJournal, AJournalThatMayNotBeOnDiskFinishesNoEditLater) {
  const std::string f = table("unflushed.dbf");
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(0, 1, "EDITED"));
  platform::failNextFolderSyncForTesting();
  t.setfname("");
  EXPECT_NE(t.err().find("lost"), std::string::npos) << t.err();
  EXPECT_FALSE(journalExists(f));
  Tdbf again;
  again.setfname(f);
  EXPECT_EQ(again.getString(0, 1), "row 1");
}

// Added rows go to the file in batches, each batch's records before the count that covers them,
// the header's transaction byte set while they go: a kill between the two, or part way through the
// records, leaves our rows past the count, or part of a record. The next opening for writing
// counts the whole records and cuts off the part of one (an end-of-file byte stays), and an opening
// for reading writes nothing. Any other difference between the count and the file is another's:
// a copy cut short, rows another program removed by lowering the count, bytes after the records.
// The table then opens for reading only with the reason, no byte of it changed, the rows the count
// names read, and no add brings the removed rows back; so also where another program left dBase
// IV's flag of an unfinished transaction in that byte. Our mark left with a count that agrees (a
// kill before the records went, or after the count did) is cleared by the next writer, so that
// rows another program removes later are not taken for ours.
TEST_F(DbfJournal, OnlyRowsOurKilledAppendLeftPastTheCountAreCounted) {
  const bool ogr = std::system("command -v ogrinfo >/dev/null 2>&1") == 0;
  const std::string f = testenv::tempDir() + "appended.dbf";
  ASSERT_TRUE(dbfrows::makeRows(f, 5));
  const std::string whole = testenv::readFile(f);
  const int header = 65, record = 21;
  ASSERT_EQ(whole.size(), size_t(header + 5 * record));
  auto withCount = [](std::string b, int count, bool appending = false, uint8_t flag = 0) {
    b[4] = char(count);
    b[14] = char(appending ? dbf::kAppending : flag);
    return b;
  };
  constexpr uint8_t dBaseIV = 1;  // its flag of an unfinished transaction
  auto outside = [&](const std::string& file, const char* what) {
    const std::string read = dbfreadRows(file);
    std::string ogrCount;
    if (ogr) {
      const std::string info = testenv::runCommand("ogrinfo -ro -so -al '" + file + "' 2>&1");
      const size_t at = info.find("Feature Count: ");
      ogrCount = at == std::string::npos ? info : info.substr(at, info.find('\n', at) - at);
    }
    return std::string(what) + "\n" + read + ogrCount;
  };
  struct Case {
    const char* id;
    std::string bytes;
    int rows;            // read, by either opening
    bool writable;       // opened for writing, it may be written
    std::string opened;  // the file once opened for writing; empty: unchanged
  } cases[] = {
      {"ours: the kill before the count", withCount(whole, 3, true), 5, true, whole},
      {"ours: part of a record after the count", withCount(whole, 5, true) + " row 5 of", 5, true, whole},
      {"ours: both", withCount(whole, 4, true) + " r", 5, true, whole},
      {"ours: the count written, the byte not cleared", withCount(whole, 5, true), 5, true, whole},
      {"ours: killed before the records went", withCount(whole, 5, true) + "\x1a", 5, true, whole + "\x1a"},
      {"an end-of-file byte", whole + "\x1a", 5, true, ""},
      {"rows removed by another program, the file not cut", withCount(whole, 3), 3, false, ""},
      {"a count beyond the records", withCount(whole, 9), 5, false, ""},
      {"a count of none", withCount(whole, 0), 0, false, ""},
      {"zeros after the records", whole + std::string(record * 7 + 3, '\0'), 5, false, ""},
      {"an end-of-file byte and more", whole + "\x1a\x1a  ", 5, false, ""},
      {"dBase IV's flag, rows removed by another program", withCount(whole, 3, false, dBaseIV), 3, false, ""},
      {"dBase IV's flag, part of a record after the records", withCount(whole, 5, false, dBaseIV) + " r", 5, false, ""},
      {"dBase IV's flag, blanks after the records", withCount(whole, 5, false, dBaseIV) + std::string(record, ' '), 5, false, ""},
      {"dBase IV's flag and a count that agrees", withCount(whole, 5, false, dBaseIV), 5, true, ""},
      {"ours, but a record past the count flagged deleted",
       withCount(whole.substr(0, whole.size() - record), 4, true) + "*" + whole.substr(whole.size() - record + 1), 4, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    testenv::writeFile("appended.dbf", c.bytes);
    const std::string before = outside(f, "before");
    {
      Tdbf t;
      t.readonly = true;
      t.setfname(f);
      EXPECT_EQ(t.records(), c.rows);
    }
    EXPECT_EQ(testenv::readFile(f), c.bytes);
    {
      Tdbf t;
      t.setfname(f);
      EXPECT_EQ(t.records(), c.rows);
      EXPECT_EQ(t.numOfRecords(), c.rows);
      EXPECT_EQ(t.writable(), c.writable) << t.err();
      if (!c.writable) {
        EXPECT_NE(t.err().find("counts " + std::to_string(uint8_t(c.bytes[4])) + " records"), std::string::npos) << t.err();
        // No edit, and no add to bring rows another program removed back.
        EXPECT_LT(t.addrow(), 0);
        EXPECT_FALSE(t.setStringValue(0, 0, "changed"));
        EXPECT_NE(t.err().find("may not be written"), std::string::npos) << t.err();
      }
    }
    std::string now = testenv::readFile(f);
    if (c.opened.empty()) {
      EXPECT_EQ(now, c.bytes);
      EXPECT_EQ(outside(f, "before"), before);
    } else {
      EXPECT_EQ(now.replace(1, 3, c.opened.substr(1, 3)), c.opened);  // the date of change aside
      const std::string read = dbfreadRows(f);
      EXPECT_EQ(std::count(read.begin(), read.end(), '\n'), 6) << read;
      if (ogr) { EXPECT_NE(testenv::runCommand("ogrinfo -ro -so -al '" + f + "'").find("Feature Count: 5"), std::string::npos); }
    }
  }
}

// Killed at moments through appends of many batches: every opening afterwards finds the rows
// whole, counted by the next writer, and reads what dbfread and GDAL read of them.
TEST_F(DbfJournal, AppendsKilledAtAnyMomentAreCountedWhole) {
  const std::string f = testenv::tempDir() + "killed.dbf";
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(dbfrows::makeRows(f, 3));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Tdbf t;
      t.setfname(f);
      for (int r = 3; r < 400000; ++r) t.setStringValue(0, t.addrow(), "row " + std::to_string(r));
      t.setfname("");
      _exit(0);
    }
    usleep(useconds_t(20000 + round * 15000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string killed = testenv::readFile(f);
    int read = 0;
    {
      Tdbf t;
      t.readonly = true;
      t.setfname(f);
      read = t.records();
      EXPECT_TRUE(t.err().empty()) << t.err();
      EXPECT_EQ(t.getString(0, read - 1), "row " + std::to_string(read - 1));
    }
    EXPECT_TRUE(testenv::readFile(f) == killed);
    {
      Tdbf t;
      t.setfname(f);
      EXPECT_TRUE(t.writable()) << t.err();
      EXPECT_EQ(t.records(), read);
    }
    const std::string now = testenv::readFile(f);
    EXPECT_EQ(now.size(), size_t(65 + 21 * read));
    EXPECT_EQ(uint32_t(uint8_t(now[4]) | uint8_t(now[5]) << 8 | uint8_t(now[6]) << 16), uint32_t(read));
    EXPECT_EQ(now[14], 0);
  }
}

// A column rewrite of a table with a second name (a hard link) is copied into the one file both
// names share, which a kill may cut off part way: it goes through the journal, so that the next
// opening by the name it was made through finishes it, and both names show the new table whole.
TEST_F(DbfJournal, AColumnRewriteOfATableWithTwoNamesIsFinishedAfterAKill) {
  testenv::writeFile("twins/.keep", "");
  const std::string f = testenv::tempDir() + "twins/t.dbf", twin = testenv::tempDir() + "twins/twin.dbf";
  const auto fresh = [&] {
    std::filesystem::remove(twin);
    ASSERT_TRUE(dbfkills::makeEditedTable(f, 2000));
    std::filesystem::create_hard_link(f, twin);
  };
  // The rewrite stopped once its journal stands: the table as it was until the next opening.
  fresh();
  const std::string before = testenv::readFile(f);
  {
    Tdbf t;
    t.setfname(f);
    Tdbf::stopAfterJournalForTesting();
    EXPECT_FALSE(t.InsertColumn(1, ftInteger, 0, 0, "added"));
  }
  EXPECT_TRUE(journalExists(f));
  EXPECT_TRUE(testenv::readFile(twin) == before);
  {
    Tdbf t;
    t.setfname(f);
    EXPECT_EQ(t.err(), "");
    ASSERT_EQ(t.getcols(), 3);
    EXPECT_EQ(t.ColumnName(1), "ADDED");
    EXPECT_EQ(t.getString(2, 1999), "old 1999");
  }
  EXPECT_FALSE(journalExists(f));
  EXPECT_TRUE(testenv::readFile(twin) == testenv::readFile(f));
  // Killed at moments through the copy: the next opening finds the old table or the new one.
  int cut = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    fresh();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Tdbf t;
      t.setfname(f);
      t.InsertColumn(1, ftInteger, 0, 0, "added");
      _exit(0);
    }
    bool ended = false;
    if (round % 2 == 0) {
      usleep(useconds_t(round * 400 * testenv::slowFactor()));
    } else {
      // Once the journal stands, at moments through the copy; a child that finished before the
      // journal was seen (on a busy machine) ends the wait.
      for (int spin = 0; !journalExists(f); ++spin) {
        if (spin % 256 == 0 && waitpid(child, nullptr, WNOHANG) == child) {
          ended = true;
          break;
        }
      }
      usleep(useconds_t(round * 20));
    }
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    cut += journalExists(f);
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.writable()) << t.err();
    ASSERT_EQ(t.records(), 2000);
    const int text = t.getcols() - 1;
    ASSERT_TRUE(t.getcols() == 2 || (t.getcols() == 3 && t.ColumnName(1) == "ADDED"));
    for (int r : {0, 999, 1999}) EXPECT_EQ(t.getString(text, r), "old " + std::to_string(r));
    EXPECT_TRUE(testenv::readFile(twin) == testenv::readFile(f));
  }
  EXPECT_GT(cut, 0) << "no kill came while the journal stood";
}

// A table's texts, row by row, as a reader opening it for reading finds them; what it said.
std::string textsOf(const std::string& f, std::string* said = nullptr) {
  Tdbf t;
  t.readonly = true;
  t.setfname(f);
  if (said) *said = t.err();
  std::string out = std::to_string(t.getcols()) + ":";
  for (int r = 0; r < t.records(); ++r) out += t.getString(t.getcols() - 1, r) + "|";
  return out;
}

// An edit of a table with a second name in another folder, cut off inside its write (the first
// page of the new bytes in, the rest not): the table carries its journal's path, so an opening
// through the other folder's name finishes it, also once the name beside the journal is removed
// or its folder renamed. With the journal lost, every opening reads the table as it stands, for
// reading only, and says why; nothing is written over it. A journal marked where it no longer
// stands (written through a folder mounted elsewhere, since gone) is finished through the name
// it stands beside.
TEST_F(DbfJournal, AnEditCutOffInsideItsWriteIsFinishedThroughANameInAnotherFolder) {
  const struct {
    const char* id;
    std::function<bool(Tdbf&)> edit;
  } edits[] = {
      // Row 39 lies across the table's second page boundary, at byte 8,192.
      {"value", [](Tdbf& t) { return t.setStringValue(1, 39, std::string(150, 'v')) && t.commit(); }},
      {"row", [](Tdbf& t) { return t.deleteRow(2) && t.commit(); }},
      {"column", [](Tdbf& t) { return t.InsertColumn(1, ftInteger, 0, 0, "added"); }},
  };
  const char* thens[] = {"opened through the other name", "name beside the journal removed", "folder renamed", "journal lost",
                         "marked through a mount since gone"};
  int n = 0;
  for (const auto& e : edits) {
    // What the edit makes of the table, on a copy of one name.
    const std::string model = testenv::tempDir() + "model" + std::to_string(n) + ".dbf";
    ASSERT_TRUE(dbfkills::makeEditedTable(model, 60));
    const std::string old = testenv::readFile(model), oldTexts = textsOf(model);
    {
      Tdbf t;
      t.setfname(model);
      ASSERT_TRUE(e.edit(t));
    }
    const std::string fresh = testenv::readFile(model), newTexts = textsOf(model);
    for (const char* then : thens) {
      SCOPED_TRACE(std::string(e.id) + ", " + then);
      const std::string dir = testenv::tempDir() + "far" + std::to_string(++n) + "/";
      const std::string f = dir + "a/t.dbf", other = dir + "b/other.dbf";
      std::filesystem::create_directories(dir + "a");
      std::filesystem::create_directories(dir + "b");
      savecases::put(f, old);
      ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
      {
        Tdbf t;
        t.setfname(f);
        Tdbf::stopAfterJournalForTesting();
        EXPECT_FALSE(e.edit(t) && t.getString(0, 0) == "never");
      }
      ASSERT_TRUE(journalExists(f));
      EXPECT_TRUE(std::filesystem::equivalent(Tdbf::pendingJournal(other), Tdbf::journalName(f)));
      // The write cut off after its first page, where the edit writes the table at its start.
      const size_t page = std::min<size_t>(4096, fresh.size());
      const size_t from = std::mismatch(old.begin(), old.end(), fresh.begin()).first - old.begin();
      const size_t at = from / 4096 * 4096;
      {
        std::fstream w(other, std::ios::binary | std::ios::in | std::ios::out);
        w.seekp(std::streamoff(at));
        w.write(fresh.data() + at, std::streamsize(std::min(page, fresh.size() - at)));
      }
      const std::string torn = testenv::readFile(other);
      ASSERT_NE(torn, old);
      ASSERT_NE(torn, fresh);
      std::string through = other, journalFolder = dir + "a";
      const std::string what = then;
      if (what == "name beside the journal removed") {
        std::filesystem::remove(f);
      } else if (what == "folder renamed") {
        std::filesystem::rename(dir + "a", dir + "a-renamed");
        journalFolder = dir + "a-renamed";
      } else if (what == "journal lost") {
        std::filesystem::remove(Tdbf::journalName(f));
      } else if (what == "marked through a mount since gone") {
        std::filesystem::create_directories(dir + "m");
        const std::string mark = dir + "m/t.dbf-journal";
        ASSERT_EQ(::setxattr(f.c_str(), "user.kestrova.copy", mark.data(), mark.size(), 0), 0);
        through = f;
      }
      Tdbf t;
      t.setfname(through);
      if (what == "journal lost") {
        EXPECT_FALSE(t.writable());
        EXPECT_NE(t.err().find("missing"), std::string::npos) << t.err();
        EXPECT_FALSE(t.setStringValue(1, 0, "refused"));
        t.setfname("");
        EXPECT_EQ(testenv::readFile(other), torn);
        std::string said;
        textsOf(other, &said);
        EXPECT_NE(said.find("missing"), std::string::npos) << said;
        continue;
      }
      EXPECT_EQ(t.err(), "");
      EXPECT_TRUE(t.writable());
      t.setfname("");
      EXPECT_EQ(textsOf(other), newTexts);
      EXPECT_EQ(platform::unfinishedSave(other), "");
      EXPECT_FALSE(platform::isFile(journalFolder + "/t.dbf-journal"));
    }
  }
}

// A table of two names whose edit was cut off (after its journal, the copy then whole as it was,
// or inside its write, the copy torn), copied with its attributes by the usual tools, alone or with
// its folder: the copy never finishes from, removes or stands in for the original's journal, also
// when a new table is saved over it; a whole copy opens as it is and writable, a torn one read only
// saying why and how to use it; the original is then finished as if no copy had been made.
TEST_F(DbfJournal, ACopyTakenWithItsAttributesLeavesTheOriginalsJournalToIt) {
  const struct {
    const char* id;
    std::function<bool(Tdbf&)> edit;
  } edits[] = {
      // Row 39 lies across the table's second page boundary, at byte 8,192.
      {"value", [](Tdbf& t) { return t.setStringValue(1, 39, std::string(150, 'v')) && t.commit(); }},
      {"column", [](Tdbf& t) { return t.InsertColumn(1, ftInteger, 0, 0, "added"); }},
  };
  // How each tool copies a/t.dbf to backup/t.dbf, from the test's folder.
  const struct {
    const char* id;
    const char* command;
  } copies[] = {
      {"cp -a", "cp -a a/t.dbf backup/t.dbf"},
      {"cp --preserve=all", "cp --preserve=all a/t.dbf backup/t.dbf"},
      {"tar --xattrs", "tar --xattrs -C a -cf - t.dbf | tar --xattrs -C backup -xf -"},
      {"folder by cp -a", "rmdir backup && cp -a a backup"},
  };
  int n = 0;
  for (const auto& e : edits) {
    const std::string model = testenv::tempDir() + "copymodel" + std::to_string(n) + ".dbf";
    ASSERT_TRUE(dbfkills::makeEditedTable(model, 60));
    const std::string old = testenv::readFile(model), oldTexts = textsOf(model);
    {
      Tdbf t;
      t.setfname(model);
      ASSERT_TRUE(e.edit(t));
    }
    const std::string fresh = testenv::readFile(model), newTexts = textsOf(model);
    for (const bool torn : {false, true}) {
      for (const auto& c : copies) {
        SCOPED_TRACE(std::string(e.id) + (torn ? ", cut inside its write, " : ", cut after its journal, ") + c.id);
        const std::string dir = testenv::tempDir() + "copied" + std::to_string(++n) + "/";
        const std::string f = dir + "a/t.dbf", other = dir + "b/other.dbf", copy = dir + "backup/t.dbf";
        for (const char* sub : {"a", "b", "backup"}) std::filesystem::create_directories(dir + sub);
        savecases::put(f, old);
        ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
        {
          Tdbf t;
          t.setfname(f);
          Tdbf::stopAfterJournalForTesting();
          EXPECT_FALSE(e.edit(t) && t.getString(0, 0) == "never");
        }
        ASSERT_TRUE(journalExists(f));
        if (torn) {
          // The write cut off after its first page.
          const size_t from = std::mismatch(old.begin(), old.end(), fresh.begin()).first - old.begin(), at = from / 4096 * 4096;
          std::fstream w(other, std::ios::binary | std::ios::in | std::ios::out);
          w.seekp(std::streamoff(at));
          w.write(fresh.data() + at, std::streamsize(std::min<size_t>(4096, fresh.size() - at)));
        }
        const std::string held = testenv::readFile(f), journal = testenv::readFile(Tdbf::journalName(f));
        ASSERT_EQ(held != old, torn);
        int status = 0;
        testenv::runCommand("cd '" + dir + "' && " + c.command, &status);
        ASSERT_EQ(status, 0);
        ASSERT_NE(savecases::attribute(copy, "user.kestrova.copy"), "(none)");  // the tool took the mark along
        ASSERT_EQ(::system(("cp -a '" + copy + "' '" + dir + "backup/second.dbf'").c_str()), 0);
        // The copy opened, then a new table saved over a second copy.
        {
          Tdbf t;
          t.setfname(copy);
          EXPECT_EQ(t.writable(), !torn) << t.err();
          if (torn) {
            EXPECT_NE(t.err().find("copy"), std::string::npos) << t.err();
            EXPECT_FALSE(t.setStringValue(1, 0, "refused"));
          } else {
            EXPECT_TRUE(t.setStringValue(1, 0, "the copy's own"));
            EXPECT_TRUE(t.commit());
          }
        }
        EXPECT_TRUE(dbfrows::makeRows(dir + "backup/second.dbf", 2));
        EXPECT_EQ(testenv::readFile(Tdbf::journalName(f)), journal);
        EXPECT_EQ(testenv::readFile(f), held);
        if (torn) {
          std::string said;
          EXPECT_EQ(testenv::readFile(copy), held);
          textsOf(copy, &said);
          EXPECT_NE(said.find("without its attributes"), std::string::npos) << said;
        } else {
          std::string said;
          EXPECT_TRUE(textsOf(copy, &said).starts_with(oldTexts.substr(0, oldTexts.find(':') + 1) + "the copy's own|")) << said;
          EXPECT_EQ(said, "");
        }
        // The original, through either name, finished as if no copy were made.
        {
          Tdbf t;
          t.setfname(other);
          EXPECT_EQ(t.err(), "");
          EXPECT_TRUE(t.writable());
        }
        EXPECT_EQ(textsOf(f), newTexts);
        if (torn) {
          EXPECT_EQ(dbfreadRows(other), dbfreadRows(model));
        }
        EXPECT_FALSE(journalExists(f));
        EXPECT_EQ(platform::unfinishedSave(other), "");
        // The copy judged as before the original was put right; one whose folder came with it has
        // the journal copied beside it, all that is left of the edit now: it is finished from that.
        const bool withJournal = std::string_view(c.id) == "folder by cp -a";
        {
          Tdbf t;
          t.setfname(copy);
          EXPECT_EQ(t.writable(), !torn || withJournal) << t.err();
        }
        if (torn && withJournal) {
          EXPECT_EQ(textsOf(copy), newTexts);
          EXPECT_EQ(dbfreadRows(copy), dbfreadRows(model));
        }
      }
    }
  }
}

// A table of one name whose edit was cut off (after its journal, or inside its write, torn),
// moved with its folder to where it becomes another file (another file system: mv copies and
// removes; or a copy by the usual tools, the original then removed): the journal moved with it is
// all that is left of the edit, so it finishes the table there, as it would have finished the
// original, for our reader and dbfread alike. While the original stands with its own journal, a
// copy is left as it is (read only where torn), and finished from its journal once the original
// is gone.
TEST_F(DbfJournal, ATableMovedWithItsJournalIsFinishedWhereItWasMoved) {
  const std::string model = testenv::tempDir() + "movedmodel.dbf";
  ASSERT_TRUE(dbfkills::makeEditedTable(model, 60));
  const std::string old = testenv::readFile(model);
  {
    Tdbf t;
    t.setfname(model);
    ASSERT_TRUE(t.setStringValue(1, 39, std::string(150, 'v')) && t.commit());
  }
  const std::string fresh = testenv::readFile(model), newTexts = textsOf(model);
  const struct {
    const char* id;
    const char* command;  // from the test's folder, a/ to moved/
  } moves[] = {
      {"cp -a, then removed", "cp -a a moved && rm -r a"},
      {"tar --xattrs, then removed", "mkdir moved && tar --xattrs -C a -cf - . | tar --xattrs -C moved -xf - && rm -r a"},
      {"rsync -aX, then removed", "rsync -aX a/ moved && rm -r a"},
      {"cp -a, opened while the original stands, then the original removed", "cp -a a moved"},
  };
  int n = 0;
  for (const auto& [torn, shared] : {std::pair{false, false}, {false, true}, {true, false}, {true, true}}) {
    for (const auto& m : moves) {
      SCOPED_TRACE(std::string(torn ? "cut inside its write, " : "cut after its journal, ") +
                   (shared ? "a second name outside the folder, " : "") + m.id);
      const std::string dir = testenv::tempDir() + "moved" + std::to_string(++n) + "/";
      const std::string f = dir + "a/t.dbf", there = dir + "moved/t.dbf";
      std::filesystem::create_directories(dir + "a");
      std::filesystem::create_directories(dir + "b");
      savecases::put(f, old);
      // The second name keeps the original file when its folder goes; it is then left to itself.
      if (shared) {
        ASSERT_EQ(::link(f.c_str(), (dir + "b/other.dbf").c_str()), 0);
      }
      {
        Tdbf t;
        t.setfname(f);
        Tdbf::stopAfterJournalForTesting();
        EXPECT_FALSE(t.setStringValue(1, 39, std::string(150, 'v')) && t.commit());
      }
      ASSERT_TRUE(journalExists(f));
      if (torn) {
        const size_t from = std::mismatch(old.begin(), old.end(), fresh.begin()).first - old.begin(), at = from / 4096 * 4096;
        std::fstream w(f, std::ios::binary | std::ios::in | std::ios::out);
        w.seekp(std::streamoff(at));
        w.write(fresh.data() + at, std::streamsize(std::min<size_t>(4096, fresh.size() - at)));
      }
      const std::string held = testenv::readFile(f);
      int status = 0;
      const std::string said = testenv::runCommand("cd '" + dir + "' && " + m.command, &status);
      ASSERT_EQ(status, 0) << said;
      if (platform::isFile(f)) {
        // The original stands: the copy is left as it is (whole, its journal set aside), and the
        // original finishes from its own.
        {
          Tdbf t;
          t.setfname(there);
          EXPECT_EQ(t.writable(), !torn) << t.err();
        }
        EXPECT_TRUE(journalExists(f));
        EXPECT_TRUE(testenv::readFile(there) == held);
        {
          Tdbf t;
          t.setfname(f);
          EXPECT_TRUE(t.writable()) << t.err();
        }
        EXPECT_EQ(textsOf(f), newTexts);
        EXPECT_FALSE(journalExists(f));
        std::filesystem::remove_all(dir + "a");
        if (!torn) continue;
      }
      {
        Tdbf t;
        t.setfname(there);
        EXPECT_TRUE(t.writable()) << t.err();
      }
      EXPECT_EQ(textsOf(there), newTexts);
      EXPECT_TRUE(testenv::readFile(there) == fresh);
      EXPECT_EQ(dbfreadRows(there), dbfreadRows(model));
      EXPECT_EQ(savecases::namesIn(dir + "moved"), std::vector<std::string>{"t.dbf"});
    }
  }
}

// An edit of a table of two names cut off by the earlier version, whose mark and journal name no
// file: a copy taken with the mark along finds the journal beside no name of its own, so it
// neither takes it nor removes it; it is read only, saying why and how to use it, and the way it
// names works. The original is then finished through either name.
TEST_F(DbfJournal, ACopyOfATableMarkedByTheEarlierVersionLeavesTheJournalToTheOriginal) {
  const std::string dir = testenv::tempDir() + "earliermark/";
  for (const char* sub : {"a", "b", "backup"}) std::filesystem::create_directories(dir + sub);
  const std::string f = dir + "a/t.dbf", other = dir + "b/other.dbf", copy = dir + "backup/t.dbf";
  ASSERT_TRUE(dbfkills::makeEditedTable(f, 60));
  ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
  {
    Tdbf t;
    t.setfname(f);
    Tdbf::stopAfterJournalForTesting();
    EXPECT_FALSE(t.setStringValue(1, 39, std::string(150, 'v')) && t.commit());
  }
  // The journal and the mark as the earlier version wrote them: without the file's id, the
  // journal's own path and the mark's checks.
  {
    const std::string j = testenv::readFile(Tdbf::journalName(f));
    ASSERT_EQ(j.compare(0, 8, "KDBFJNL5"), 0);
    const uint32_t length = uint32_t(uint8_t(j[60])) | uint32_t(uint8_t(j[61])) << 8 | uint32_t(uint8_t(j[62])) << 16 |
                            uint32_t(uint8_t(j[63])) << 24;
    std::string earlier = "KDBFJNL3" + j.substr(8, 24) + j.substr(64 + length, j.size() - 8 - 64 - length);
    const uint64_t sum = journalFnv(earlier);
    for (int i = 0; i < 8; ++i) earlier += char(sum >> (8 * i));
    savecases::put(Tdbf::journalName(f), earlier);
    const std::string mark = savecases::attribute(f, "user.kestrova.copy");
    ASSERT_EQ(mark[0], '@');
    const std::string path = mark.substr(mark.find(' ') + 1);
    ASSERT_EQ(::setxattr(f.c_str(), "user.kestrova.copy", path.data(), path.size(), 0), 0);
  }
  const std::string journal = testenv::readFile(Tdbf::journalName(f)), held = testenv::readFile(f);
  ASSERT_EQ(::system(("cp -a '" + f + "' '" + copy + "'").c_str()), 0);
  {
    Tdbf t;
    t.setfname(copy);
    EXPECT_FALSE(t.writable());
    EXPECT_NE(t.err().find("stands beside no name of it"), std::string::npos) << t.err();
    EXPECT_NE(t.err().find("cp without -a"), std::string::npos) << t.err();
  }
  EXPECT_TRUE(testenv::readFile(copy) == held);
  EXPECT_TRUE(testenv::readFile(Tdbf::journalName(f)) == journal);
  ASSERT_EQ(::system(("cp '" + copy + "' '" + dir + "backup/plain.dbf'").c_str()), 0);
  {
    Tdbf t;
    t.setfname(dir + "backup/plain.dbf");
    EXPECT_TRUE(t.writable()) << t.err();
  }
  {
    Tdbf t;
    t.setfname(other);
    EXPECT_TRUE(t.writable()) << t.err();
    EXPECT_EQ(t.getString(1, 39), std::string(150, 'v'));
  }
  EXPECT_FALSE(journalExists(f));
}

// A table of two names whose mark (of the earlier form, or naming the table itself) names a file
// that is no journal, beside it: another table, a text, a damaged journal of another table. The
// file named is never removed nor changed; the table opens read only, saying how to use it as it
// stands, and the way it names works.
TEST_F(DbfJournal, AMarkNamingAFileThatIsNoJournalLeavesThatFileAlone) {
  const std::string dir = testenv::tempDir() + "markelsewhere/";
  for (const char* sub : {"a", "b"}) std::filesystem::create_directories(dir + sub);
  const std::string f = dir + "a/t.dbf", other = dir + "b/other.dbf";
  ASSERT_TRUE(dbfrows::makeRows(f, 3));
  ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
  ASSERT_TRUE(dbfrows::makeRows(dir + "a/u.dbf", 2));
  savecases::put(dir + "a/notes.txt", "the user's notes");
  savecases::put(dir + "a/v.dbf-journal", "KDBFJNL4 cut short");
  struct statx sx {};
  ASSERT_EQ(::statx(AT_FDCWD, f.c_str(), 0, STATX_INO | STATX_BTIME, &sx), 0);
  const std::string id = "@" + std::to_string(sx.stx_ino) + "." +
                         std::to_string((sx.stx_mask & STATX_BTIME) ? uint64_t(sx.stx_btime.tv_sec) * 1000000000ULL + sx.stx_btime.tv_nsec : 0);
  int n = 0;
  for (const char* named : {"u.dbf", "notes.txt", "v.dbf-journal"}) {
    for (const bool earlier : {true, false}) {
      SCOPED_TRACE(std::string(named) + (earlier ? ", a mark of the earlier form" : ", a mark naming the table"));
      const std::string target = dir + "a/" + named, before = testenv::readFile(target);
      const std::string mark = (earlier ? std::string() : id + " ") + target;
      ASSERT_EQ(::setxattr(f.c_str(), "user.kestrova.copy", mark.data(), mark.size(), 0), 0);
      const std::string plain = dir + "plain" + std::to_string(++n) + ".dbf";
      for (const std::string& through : {f, other}) {
        Tdbf t;
        t.setfname(through);
        EXPECT_FALSE(t.writable());
        EXPECT_NE(t.err().find("cp without -a"), std::string::npos) << t.err();
        EXPECT_EQ(t.getString(0, 2), "row 2");
      }
      EXPECT_TRUE(testenv::readFile(target) == before);
      ASSERT_EQ(::system(("cp '" + f + "' '" + plain + "'").c_str()), 0);
      Tdbf t;
      t.setfname(plain);
      EXPECT_TRUE(t.writable()) << t.err();
    }
  }
}

// A file system that keeps no user attributes cannot mark a table with its journal: an edit of
// a table with a name in another folder is refused, saying why, and leaves the table as it was;
// one whose names share a folder is edited, and an edit cut off there is finished through either.
TEST_F(DbfJournal, WithoutAttributesATableWithANameInAnotherFolderIsNotEdited) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ramfs);
  const std::string f = fs.folder() + "a/t.dbf", twin = fs.folder() + "a/twin.dbf", other = fs.folder() + "b/other.dbf";
  std::filesystem::create_directories(fs.folder() + "a");
  std::filesystem::create_directories(fs.folder() + "b");
  ASSERT_TRUE(dbfkills::makeEditedTable(f, 10));
  ASSERT_EQ(::link(f.c_str(), twin.c_str()), 0);
  ASSERT_EQ(::link(f.c_str(), other.c_str()), 0);
  const std::string before = testenv::readFile(f);
  {
    Tdbf t;
    t.setfname(f);
    EXPECT_FALSE(t.setStringValue(1, 3, "never") && t.commit());
    EXPECT_NE(t.err().find("names in other folders"), std::string::npos) << t.err();
  }
  EXPECT_EQ(testenv::readFile(other), before);
  EXPECT_FALSE(journalExists(f));
  // One folder for all its names: the journal beside the name written through is found by the other.
  ASSERT_EQ(::unlink(other.c_str()), 0);
  {
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.setStringValue(1, 3, "edited"));
    Tdbf::stopAfterJournalForTesting();
    EXPECT_FALSE(t.getString(1, 0) == "never");
  }
  ASSERT_TRUE(journalExists(f));
  Tdbf t;
  t.setfname(twin);
  EXPECT_EQ(t.err(), "");
  EXPECT_EQ(t.getString(1, 3), "edited");
  EXPECT_FALSE(journalExists(f));
}

// On a file system that keeps no creation times (ext2 with 128-byte inodes) a table whose edit a
// kill cut off is removed, and another program makes a table again at its path, which takes the
// freed inode, holding what the removed one held before the edit (restored from a backup): the
// journal's checks of the table's layout and bytes all fit it, and only the file tells it is not
// the journal's. The inode's generation number tells: ours opens the new table as it is, writable,
// the journal set aside and named, and dbfread reads it as it was made.
TEST_F(DbfJournal, ATableMadeAgainAtAFreedInodeTakesNothingOfTheRemovedTablesEdit) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2SmallInodes, 8 << 20);
  const std::string f = fs.folder() + "t.dbf";
  ASSERT_TRUE(dbfkills::makeEditedTable(f, 100));
  const std::string restored = testenv::readFile(f), rows = dbfreadRows(f);
  struct stat was {};
  ASSERT_EQ(::stat(f.c_str(), &was), 0);
  {
    Tdbf t;
    t.setfname(f);
    Tdbf::stopAfterJournalForTesting();
    EXPECT_FALSE(t.setStringValue(1, 78, "the removed table's edit") && t.commit());
  }
  ASSERT_TRUE(journalExists(f));
  ASSERT_EQ(::unlink(f.c_str()), 0);
  std::ofstream(f, std::ios::binary) << restored;
  struct stat now {};
  ASSERT_EQ(::stat(f.c_str(), &now), 0);
  ASSERT_EQ(now.st_ino, was.st_ino) << "the file system gave the new table another inode";
  {
    Tdbf t;
    t.setfname(f);
    EXPECT_TRUE(t.writable()) << t.err();
    EXPECT_EQ(t.getString(1, 78), "old 78");
    EXPECT_NE(t.err().find("written for another file"), std::string::npos) << t.err();
    EXPECT_NE(t.err().find(Tdbf::journalName(f) + ".stale"), std::string::npos) << t.err();
  }
  EXPECT_FALSE(journalExists(f));
  EXPECT_TRUE(testenv::readFile(f) == restored);
  EXPECT_EQ(dbfreadRows(f), rows);
}

}  // namespace
