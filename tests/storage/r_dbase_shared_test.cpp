// Two programs of ours on one dBase table: while one has edits pending the other waits briefly
// and then refuses (or opens the table for reading only), and an edit that finds the table
// changed since it was read is refused with the reason; no edit is lost with success reported.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "core/os_datatypes.h"
#include "core/r_base.h"
#include "platform/files.h"
#include "storage/r_dbase.h"
#include "tests/storage/dbf_rows.h"
#include "tests/support/testenv.h"

namespace {

// Another program of ours: a child process with a table object of its own, running the steps it
// is sent one at a time and answering each with its result and err.
class Peer {
 public:
  explicit Peer(const std::string& table) {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(down[1]);
      ::close(up[0]);
      serve(table, down[0], up[1]);
      _exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~Peer() {
    if (pid_ <= 0) return;
    ::close(to_);  // the child ends at the end of its input
    ::close(from_);
    waitpid(pid_, nullptr, 0);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  // "1 err" or "0 err" for a step (see serve), with what records() gives after it.
  std::string run(const std::string& step) {
    const std::string line = step + "\n";
    if (write(to_, line.data(), line.size()) != ssize_t(line.size())) return "no peer";
    std::string answer;
    char c;
    while (read(from_, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }

 private:
  static void serve(const std::string& table, int in, int out) {
    Tdbf t;
    std::string line;
    char c;
    while (read(in, &c, 1) == 1) {
      if (c != '\n') {
        line += c;
        continue;
      }
      std::istringstream words(line);
      std::string verb;
      int row = 0;
      words >> verb >> row;
      bool ok = true;
      if (verb == "open") t.setfname(table);
      else if (verb == "add") ok = t.setStringValue(0, t.addrow(), "added by the peer") && t.commit();
      else if (verb == "set") ok = t.setStringValue(0, row, "set by the peer");
      else if (verb == "delete") ok = t.deleteRow(row);
      else if (verb == "insertcolumn") ok = t.InsertColumn(1, ftInteger, 0, 0, "peer");
      else if (verb == "close") t.setfname("");
      const std::string answer = std::string(ok ? "1 " : "0 ") + std::to_string(t.records()) + " " + t.err() + "\n";
      if (write(out, answer.data(), answer.size()) != ssize_t(answer.size())) return;
      line.clear();
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

struct DbfShared : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
  // NAME C 20, 200 rows "row <n>".
  static std::string table() {
    const std::string f = testenv::tempDir() + "shared.dbf";
    EXPECT_TRUE(dbfrows::makeRows(f, 200));
    return f;
  }
  static int rowsRead(const std::string& f) {
    return std::atoi(testenv::runCommand("/usr/bin/python3 -c \"import dbfread,sys\n"
                                         "print(len(list(dbfread.DBF(sys.argv[1]))))\" '" + f + "'").c_str());
  }
};

bool refused(const std::string& answer, const std::string& why) {
  return answer.rfind("0 ", 0) == 0 && answer.find(why) != std::string::npos;
}

// Both add a row. The peer's row waits on ours while ours is pending, and is refused once ours
// is in (the table grew under the peer): never 201 rows with two successes.
TEST_F(DbfShared, TwoProgramsAddingRowsLoseNeither) {
  const std::string f = table();
  Peer peer(f);
  ASSERT_EQ(peer.run("open"), "1 200 ");
  Tdbf t;
  t.setfname(f);
  ASSERT_EQ(t.addrow(), 200);  // pending here, the table locked
  EXPECT_PRED2(refused, peer.run("add"), "another program is editing the table");
  ASSERT_TRUE(t.setStringValue(0, 200, "added by us"));
  ASSERT_TRUE(t.commit());
  EXPECT_PRED2(refused, peer.run("add"), "changed by another program");
  // Opened again, the peer sees our row and adds its own after it.
  EXPECT_EQ(peer.run("open"), "1 201 ");
  EXPECT_EQ(peer.run("add"), "1 202 ");
  EXPECT_PRED2(refused, std::to_string(t.setStringValue(0, 3, "x")) + " " + t.err(), "changed by another program");
  peer.run("close");
  t.setfname(f);
  ASSERT_EQ(t.records(), 202);
  EXPECT_EQ(t.getString(0, 200), "added by us");
  EXPECT_EQ(t.getString(0, 201), "added by the peer");
  EXPECT_EQ(t.getString(0, 3), "row 3");
  EXPECT_EQ(rowsRead(f), 202);
}

// A column inserted while another program has an edit pending: the insert waits and is
// refused; the pending edit goes in. The other way round, the edit finds another file under
// the table's name and is refused.
TEST_F(DbfShared, AColumnInsertedWhileAnEditIsPendingIsRefused) {
  const std::string f = table();
  Peer peer(f);
  ASSERT_EQ(peer.run("open"), "1 200 ");
  {
    Tdbf t;
    t.setfname(f);
    ASSERT_TRUE(t.setStringValue(0, 5, "ours, pending"));
    EXPECT_PRED2(refused, peer.run("insertcolumn"), "another program is editing the table");
  }
  EXPECT_EQ(peer.run("open"), "1 200 ");
  EXPECT_EQ(peer.run("insertcolumn"), "1 200 ");
  Tdbf t;
  t.readonly = true;
  t.setfname(f);
  EXPECT_EQ(t.getcols(), 2);
  EXPECT_EQ(t.getString(0, 5), "ours, pending");
  // Opened before the peer's next rewrite, ours is refused after it.
  Tdbf w;
  w.setfname(f);
  EXPECT_EQ(peer.run("close"), "1 0 ");
  EXPECT_EQ(peer.run("open"), "1 200 ");
  EXPECT_EQ(peer.run("insertcolumn").substr(0, 2), "0 ");  // a column "PEER" is there already
  {
    Tdbf again;
    again.setfname(f);
    ASSERT_TRUE(again.DeleteColumn(1));
  }
  EXPECT_FALSE(w.setStringValue(0, 7, "ours, after the rewrite"));
  EXPECT_NE(w.err().find("another file stands under its name"), std::string::npos) << w.err();
}

// A row deleted under another program's row numbers: its edit of "row 5", now row 4's place,
// is refused instead of landing on the wrong row.
TEST_F(DbfShared, ARowDeletedUnderAnotherProgramsRowNumbersRefusesItsEdit) {
  const std::string f = table();
  Peer peer(f);
  ASSERT_EQ(peer.run("open"), "1 200 ");
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.deleteRow(3));
  EXPECT_PRED2(refused, peer.run("set 5"), "changed by another program");
  peer.run("close");
  t.setfname(f);
  EXPECT_EQ(t.records(), 199);
  EXPECT_EQ(t.getString(0, 4), "row 5");
  EXPECT_EQ(rowsRead(f), 199);
}

// A second program opening for writing while the first has edits pending waits, then reads only
// and says so.
TEST_F(DbfShared, AnOpeningWhileAnotherEditsReadsOnly) {
  const std::string f = table();
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(0, 1, "ours, pending"));
  Peer peer(f);
  const std::string opened = peer.run("open");
  EXPECT_NE(opened.find("open for reading only"), std::string::npos) << opened;
  EXPECT_EQ(peer.run("set 2").substr(0, 2), "0 ");
  ASSERT_TRUE(t.commit());
  peer.run("close");
  t.setfname(f);
  EXPECT_EQ(t.getString(0, 1), "ours, pending");
  EXPECT_EQ(t.getString(0, 2), "row 2");
}

// Every change that moves records or rewrites the table holds the lock from its check of the
// table to its last write, a pending edit written first or not: another program of ours waits
// for it rather than editing records the change is about to replace.
TEST_F(DbfShared, RowAndColumnChangesHoldTheLockUntilTheyAreIn) {
  struct Case {
    const char* id;
    std::function<bool(Tdbf&)> change;
  } cases[] = {
      {"insertRow", [](Tdbf& t) { return t.insertRow(3); }},
      {"insertRowAsCopy", [](Tdbf& t) { return t.insertRowAsCopy(3); }},
      {"deleteRow", [](Tdbf& t) { return t.deleteRow(3); }},
      {"Swaprows", [](Tdbf& t) { return t.Swaprows(1, 2); }},
      {"InsertColumn", [](Tdbf& t) { return t.InsertColumn(0, ftInteger, 0, 0, "added"); }},
      {"AmendColumn", [](Tdbf& t) { return t.AmendColumn(0, ftString, 30, 0, "name"); }},
  };
  for (const bool pending : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.id) + (pending ? " after a pending edit" : ""));
      const std::string f = table();
      Tdbf t;
      t.setfname(f);
      if (pending) {
        ASSERT_TRUE(t.setStringValue(0, 7, "pending"));
      }
      bool probed = false, locked = false;
      Tdbf::beforeTableWriteForTesting([&] {
        probed = true;
        locked = platform::fileLockedByOther(f);
      });
      ASSERT_TRUE(c.change(t)) << t.err();
      Tdbf::beforeTableWriteForTesting(nullptr);
      EXPECT_TRUE(probed);
      EXPECT_TRUE(locked);
      EXPECT_FALSE(platform::fileLockedByOther(f));  // let go once it is in
    }
  }
  // Another program of ours setting a value while a column is inserted: refused after its wait,
  // not written into the table the insert replaces.
  const std::string f = table();
  Peer peer(f);
  ASSERT_EQ(peer.run("open"), "1 200 ");
  Tdbf t;
  t.setfname(f);
  std::string answer;
  Tdbf::beforeTableWriteForTesting([&] {
    answer = peer.run("set 5");
    peer.run("close");
  });
  ASSERT_TRUE(t.InsertColumn(1, ftInteger, 0, 0, "added")) << t.err();
  EXPECT_PRED2(refused, answer, "another program is editing the table");
  t.setfname(f);
  EXPECT_EQ(t.getString(0, 5), "row 5");
  EXPECT_EQ(t.ColumnName(1), "ADDED");
}

// An opening that waits while another program of ours rewrites the table opens the table the
// rewrite leaves, not the file it replaced.
TEST_F(DbfShared, AnOpeningThatWaitsOutARewriteOpensTheNewTable) {
  const std::string f = table();
  Tdbf first;
  first.setfname(f);
  ASSERT_TRUE(first.setStringValue(0, 1, "pending"));  // the table locked
  Tdbf second;
  std::thread opening([&] { second.setfname(f); });
  usleep(300000);  // the second opening waits for the lock meanwhile
  ASSERT_TRUE(first.InsertColumn(1, ftInteger, 0, 0, "added")) << first.err();
  first.setfname("");
  opening.join();
  ASSERT_TRUE(second.writable()) << second.err();
  EXPECT_EQ(second.getcols(), 2);
  EXPECT_EQ(second.getString(0, 1), "pending");
  EXPECT_TRUE(second.setStringValue(0, 2, "after the rewrite") && second.commit()) << second.err();
  second.setfname(f);
  EXPECT_EQ(second.getString(0, 2), "after the rewrite");
  EXPECT_EQ(second.ColumnName(1), "ADDED");
}

// A program that takes no lock writes a record and sets the time of change back, so that size,
// count and time all read as before: an edit starts from the record as the file holds it when
// the edit begins, and one whose record changed under it before it went in is refused.
TEST_F(DbfShared, ARecordChangedUnderAnEditIsNotWrittenOver) {
  const std::string f = testenv::tempDir() + "tick.dbf";
  ASSERT_TRUE(dbfrows::makeRows(f, 5, true));
  // Row 2's name written in place, the time of change as it was.
  const auto otherProgram = [&] {
    int status = 0;
    testenv::runCommand("/usr/bin/python3 -c \"import os,sys\n"
                        "st=os.stat(sys.argv[1])\n"
                        "f=open(sys.argv[1],'r+b'); f.seek(97+2*25+1); f.write(b'OTHER PROGRAM'.ljust(20)); f.close()\n"
                        "os.utime(sys.argv[1], ns=(st.st_atime_ns, st.st_mtime_ns))\" '" + f + "'",
                        &status);
    ASSERT_EQ(status, 0);
  };
  {
    Tdbf t;
    t.setfname(f);
    ASSERT_EQ(t.getString(0, 2), "row 2");  // the record read
    otherProgram();
    ASSERT_TRUE(t.setIntegerValue(1, 2, 42)) << t.err();
    ASSERT_TRUE(t.commit()) << t.err();
  }
  {
    Tdbf t;
    t.readonly = true;
    t.setfname(f);
    EXPECT_EQ(t.getString(0, 2), "OTHER PROGRAM");
    EXPECT_EQ(t.getString(1, 2), "42");
  }
  testenv::runCommand("/usr/bin/python3 -c \"import sys\n"
                      "f=open(sys.argv[1],'r+b'); f.seek(97+2*25+1); f.write(b'row 2'.ljust(20))\" '" + f + "'");
  Tdbf t;
  t.setfname(f);
  ASSERT_TRUE(t.setStringValue(0, 2, "ours"));  // pending
  otherProgram();
  EXPECT_FALSE(t.commit());
  EXPECT_NE(t.err().find("changed by another program"), std::string::npos) << t.err();
  EXPECT_FALSE(t.setStringValue(0, 3, "refused too"));
  t.setfname("");
  t.readonly = true;
  t.setfname(f);
  EXPECT_EQ(t.getString(0, 2), "OTHER PROGRAM");
  EXPECT_EQ(t.getString(0, 3), "row 3");
  // A column renamed in place the same way: a rewrite from the fields as read would name it back.
  t.readonly = false;
  t.setfname(f);
  ASSERT_TRUE(t.writable());
  int status = 0;
  testenv::runCommand("/usr/bin/python3 -c \"import os,sys\n"
                      "st=os.stat(sys.argv[1])\n"
                      "f=open(sys.argv[1],'r+b'); f.seek(32); f.write(b'RENAMED\\0'); f.close()\n"
                      "os.utime(sys.argv[1], ns=(st.st_atime_ns, st.st_mtime_ns))\" '" + f + "'",
                      &status);
  ASSERT_EQ(status, 0);
  EXPECT_FALSE(t.InsertColumn(2, ftInteger, 0, 0, "added"));
  EXPECT_NE(t.err().find("changed by another program"), std::string::npos) << t.err();
  t.setfname(f);
  EXPECT_EQ(t.ColumnName(0), "RENAMED");
  EXPECT_EQ(t.getcols(), 2);
}

}  // namespace
