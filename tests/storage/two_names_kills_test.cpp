// Writes into a file of three names, two in one folder and one in another, killed at each of their
// system calls as strace's fault injection kills them: dBase value, row and column edits, a SQLite
// database saved over one, a copy, a settings file. Whoever opens the file next, through any name,
// also once the names beside the record are removed, the record's folder renamed, or another
// program has written through the other folder's name, finds the old contents or the new, whole, or
// opens the file for reading only and says why; the sqlite3 shell after ours finds it whole. On the
// usual disk, a tmpfs, ext2 (which reserves no room ahead), a ramfs and an overlay; an ext2 or
// ramfs without user attributes refuses an edit through names in other folders, and says why.
// Two changes to a database, each cut off, through two or three names: never a mix read as whole.
// A save cut off in a file made while the clock stood ahead is finished.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/TQYini.h"
#include "core/r_base.h"
#include "platform/TStringList.h"
#include "platform/files.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "tests/platform/fullfs.h"
#include "tests/platform/savecases.h"
#include "tests/platform/strace_kills.h"
#include "tests/storage/dbf_kills.h"
#include "tests/support/testenv.h"

namespace {
namespace fs = std::filesystem;

// What a reader made of a file: why it opened it for reading only (empty: whole, writable), and
// what it read.
struct Tview {
  std::string why;
  std::string contents;
};
using Treader = std::function<Tview(const std::string& name)>;

// A writer under test: the old file it finds, its write (in the child strace kills), another
// program's write through a name, and the readers that open the file after it.
struct Twriter {
  const char* id;
  const char* ext;
  std::function<void(const std::string& file)> makeOld;
  std::function<void(const std::string& file)> write;
  std::function<void(const std::string& file)> otherProgram;
  std::vector<std::pair<const char*, Treader>> readers;
  // The shell's view of a database after ours (empty for other files).
  std::function<std::string(const std::string& file)> outsideView;
};

std::string sqliteShell(const std::string& file, const std::string& sql, int* status = nullptr) {
  std::string out = testenv::runProgram({"sqlite3", "-batch", "-readonly", file, sql}, status);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void pwriteThrough(const std::string& name, int64_t at, const std::string& bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
  ::close(fd);
}

// ---- dBase: ID N 6 and TEXT C 200, 40 rows "old <row>"; the edits write "new ..." texts.
void makeTable(const std::string& file) { ASSERT_TRUE(dbfkills::makeEditedTable(file, 40)); }
std::string cells(Tdbf& t) {
  std::string out = std::to_string(t.getcols()) + " columns:";
  for (int r = 0; r < t.records(); ++r)
    for (int c = 0; c < t.getcols(); ++c) out += t.getString(c, r) + "|";
  return out;
}
Tview tableForWriting(const std::string& name) {
  Tdbf t;
  t.setfname(name);
  return {!t.err().empty() ? t.err() : t.writable() ? std::string() : "read only, saying nothing", cells(t)};
}
Tview tableForReading(const std::string& name) {
  Tdbf t;
  t.readonly = true;
  t.setfname(name);
  return {t.err(), cells(t)};
}
// Another dBase program's edit of row 20's text, where the old table keeps it.
void otherTableEdit(const std::string& name) { pwriteThrough(name, 32 * 3 + 1 + 20 * 207 + 1 + 6, "OTHER"); }

// ---- SQLite: a table t(id, v) of 1,800 rows of 900 bytes, old or new (a database of 1.6 MiB,
// which a copy into it writes in two pieces).
void makeDatabase(const std::string& file, char fill) {
  auto db = TliteDB::create();
  db->suppressErrorMessages = true;
  ASSERT_TRUE(db->setfile(file));
  db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
  db->RawExecSQL(std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1800) ") +
                 "INSERT INTO t SELECT i, i || '" + fill + "' || replace(hex(zeroblob(450)), '0', '" + fill + "') FROM n");
}
const std::string kSummary = "SELECT count(*) || ' ' || sum(length(v)) || ' ' || group_concat(substr(v, 1, 6)) FROM (SELECT v FROM t ORDER BY id)";
Tview databaseView(const std::string& name) {
  auto db = TliteDB::create();
  db->suppressErrorMessages = true;
  if (!db->setfile(name)) return {"not opened: " + db->lastError, ""};
  return {db->readOnlyWhy(), db->integrityCheck() + " " + db->getstr(kSummary)};
}
std::string shellView(const std::string& name) { return sqliteShell(name, "PRAGMA integrity_check; " + kSummary + ";"); }

// ---- text files: a copy of 2.5 MiB of lines, a settings file of a few hundred keys.
std::string lines(const char* word, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(word) + " line " + std::to_string(i) + " of the copied file\r\n";
  return s;
}
Tview bytesView(const std::string& name) {
  Tview v;
  v.why = platform::finishInterruptedSave(name);
  platform::readWholeFile(name, v.contents);
  return v;
}
Tview listView(const std::string& name) {
  TStringList list;
  Tview v;
  list.loadFromFile(name, &v.why);
  v.contents = list.text();
  return v;
}
Tview settingsView(const std::string& name) {
  TQYini ini(name, TQYini::ReadOnly::Yes);
  return {ini.readOnlyWhy(), ini.asText()};
}
void writeSettings(const std::string& file, const char* value) {
  TQYini ini(file);
  for (int i = 0; i < 300; ++i) ini.writestring("section " + std::to_string(i % 7), "key " + std::to_string(i), std::string(value) + " " + std::to_string(i));
  ini.save();
}

std::vector<Twriter> writers() {
  const auto source = [](const std::string& file) { return fs::path(file).parent_path().parent_path().string() + "/source"; };
  return {
      {"dBase value", "dbf", makeTable,
       [](const std::string& f) {
         Tdbf t;
         t.setfname(f);
         t.setStringValue(1, 7, "new value of row 7, written over the old one");
         t.commit();
       },
       otherTableEdit, {{"table for writing", tableForWriting}, {"table for reading", tableForReading}}, nullptr},
      {"dBase row", "dbf", makeTable,
       [](const std::string& f) {
         Tdbf t;
         t.setfname(f);
         t.deleteRow(3);
         t.commit();
       },
       otherTableEdit, {{"table for writing", tableForWriting}, {"table for reading", tableForReading}}, nullptr},
      {"dBase column", "dbf", makeTable,
       [](const std::string& f) {
         Tdbf t;
         t.setfname(f);
         t.InsertColumn(1, ftInteger, 0, 0, "added");
       },
       otherTableEdit, {{"table for writing", tableForWriting}, {"table for reading", tableForReading}}, nullptr},
      {"SQLite save", "db", [](const std::string& f) { makeDatabase(f, 'a'); },
       [source](const std::string& f) {
         auto db = TliteDB::create();
         db->suppressErrorMessages = true;
         if (db->setfile(source(f) + ".db")) db->saveAs(f);
       },
       [](const std::string& f) { testenv::runProgram({"sqlite3", "-batch", f, "UPDATE t SET v = 'other' WHERE id = 3"}); },
       {{"database", databaseView}}, shellView},
      {"copy", "txt", [](const std::string& f) { savecases::put(f, lines("old", 40000)); },
       [source](const std::string& f) { platform::copyFileBytes(source(f) + ".txt", f); },
       [](const std::string& f) { pwriteThrough(f, 10, "another program"); },
       {{"bytes", bytesView}, {"lines", listView}}, nullptr},
      {"settings", "ini", [](const std::string& f) { writeSettings(f, "old"); },
       [](const std::string& f) { writeSettings(f, "new"); },
       [](const std::string& f) { pwriteThrough(f, 10, "another program"); },
       {{"settings", settingsView}, {"lines", listView}}, nullptr},
  };
}

// What the test may do to the names after the kill, before the file is opened.
enum class Then { OpenWritten, OpenOther, RemoveBeside, RemoveOther, RenameFolder, OtherProgram, kCount };
const char* thenText(Then t) {
  static const char* texts[] = {"opened through the name written", "opened through the other folder's name",
                                "opened once the names beside the record are removed",
                                "opened once the other folder's name is removed", "opened once the record's folder is renamed",
                                "opened once another program has written through the other folder's name"};
  return texts[int(t)];
}

class TwoNamesKills {
 public:
  TwoNamesKills(std::string root, const Twriter& w) : root_(std::move(root)), w_(w) {
    written_ = root_ + "a/t." + w.ext;
    beside_ = root_ + "a/twin." + w.ext;
    other_ = root_ + "b/other." + w.ext;
  }

  // The old file and its two other names; a source beside them where the writer copies one.
  void prepare() {
    std::error_code ec;
    fs::remove_all(root_ + "a", ec);
    fs::remove_all(root_ + "a-renamed", ec);
    fs::remove_all(root_ + "b", ec);
    fs::create_directories(root_ + "a");
    fs::create_directories(root_ + "b");
    if (oldBytes_.empty()) {
      // Made once, by our own writers, then laid out byte for byte for every run.
      const std::string scratch = root_ + "scratch/";
      fs::create_directories(scratch);
      w_.makeOld(scratch + "old." + w_.ext);
      oldBytes_ = testenv::readFile(scratch + "old." + w_.ext);
      if (std::string(w_.ext) == "db") {
        makeDatabase(scratch + "source.db", 'b');
        sourceBytes_ = testenv::readFile(scratch + "source.db");
      }
      if (std::string(w_.ext) == "txt") sourceBytes_ = lines("new", 40000);
      if (!sourceBytes_.empty()) savecases::put(root_ + "source." + w_.ext, sourceBytes_);
      savecases::put(scratch + "new." + w_.ext, oldBytes_);
      w_.write(scratch + "new." + w_.ext);
      const std::string newBytes = testenv::readFile(scratch + "new." + w_.ext);
      ASSERT_NE(newBytes, oldBytes_) << "the writer wrote nothing";
      // Every view a reader may have of a whole file: old or new, and each with another program's
      // write over it.
      for (const auto& [bytes, edited] : {std::pair{oldBytes_, false}, {newBytes, false}, {oldBytes_, true}, {newBytes, true}}) {
        const std::string f = scratch + "view." + w_.ext;
        fs::remove(f);
        savecases::put(f, bytes);
        if (edited) w_.otherProgram(f);
        for (const auto& [id, read] : w_.readers) (edited ? withOther_ : whole_)[id].insert(read(f).contents);
        if (w_.outsideView) (edited ? outsideWithOther_ : outsideWhole_).insert(w_.outsideView(f));
      }
    }
    // The source as it was: a kill in a save's own work on it (a database's vacuum) leaves it changed.
    if (!sourceBytes_.empty()) {
      fs::remove(root_ + "source." + w_.ext + "-journal", ec);
      savecases::put(root_ + "source." + w_.ext, sourceBytes_);
    }
    savecases::put(written_, oldBytes_);
    ASSERT_EQ(::link(written_.c_str(), beside_.c_str()), 0);
    ASSERT_EQ(::link(written_.c_str(), other_.c_str()), 0);
  }

  // After a save cut off that can be finished: every reader through every name finds the file
  // whole, old or new, and says nothing (it is writable); the shell after ours finds it whole.
  void expectFinished(const std::string& at) {
    SCOPED_TRACE(std::string(w_.id) + ", cut off at " + at);
    for (const auto& [id, read] : w_.readers)
      for (const std::string& name : {written_, beside_, other_}) {
        SCOPED_TRACE(std::string(id) + " through " + name);
        const Tview v = read(name);
        EXPECT_EQ(v.why, "");
        EXPECT_TRUE(whole_[id].count(v.contents) > 0) << "a mix read as whole: " << v.contents.substr(0, 300);
      }
    if (w_.outsideView) {
      EXPECT_TRUE(outsideWhole_.count(w_.outsideView(other_)) > 0);
    }
  }
  [[nodiscard]] const std::string& written() const { return written_; }

  // After a kill: `then` done to the names, then every reader through every name left, the first
  // in turn by `round`; the shell after ours.
  void check(Then then, int round, const std::string& at) {
    SCOPED_TRACE(std::string(w_.id) + ", killed at " + at + ", " + thenText(then));
    std::vector<std::string> names{written_, beside_, other_};
    switch (then) {
      case Then::OpenWritten: break;
      case Then::OpenOther: names = {other_, written_, beside_}; break;
      case Then::RemoveBeside:
        fs::remove(written_);
        fs::remove(beside_);
        names = {other_};
        break;
      case Then::RemoveOther:
        fs::remove(other_);
        names = {beside_, written_};
        break;
      case Then::RenameFolder:
        fs::rename(root_ + "a", root_ + "a-renamed");
        names = {other_, root_ + "a-renamed/t." + w_.ext};
        break;
      case Then::OtherProgram:
        w_.otherProgram(other_);
        names = {other_, written_, beside_};
        break;
      case Then::kCount: break;
    }
    const bool edited = then == Then::OtherProgram;
    bool whole = true;
    for (size_t k = 0; k < w_.readers.size(); ++k) {
      const auto& [id, read] = w_.readers[(k + size_t(round)) % w_.readers.size()];
      for (const std::string& name : names) {
        SCOPED_TRACE(std::string(id) + " through " + name);
        const Tview v = read(name);
        const bool known = whole_[id].count(v.contents) > 0 || (edited && withOther_[id].count(v.contents) > 0);
        // Read as whole, it is the old file or the new; anything else is read only, saying why.
        EXPECT_TRUE(known || !v.why.empty()) << "a mix read as whole: " << v.contents.substr(0, 300);
        whole = whole && v.why.empty();
      }
    }
    if (w_.outsideView && whole) {
      const std::string seen = w_.outsideView(names[0]);
      EXPECT_TRUE(outsideWhole_.count(seen) > 0 || (edited && outsideWithOther_.count(seen) > 0))
          << "the shell after ours: " << seen.substr(0, 300);
    }
  }

 private:
  std::string root_, written_, beside_, other_, oldBytes_, sourceBytes_;
  const Twriter& w_;
  std::map<std::string, std::set<std::string>> whole_, withOther_;
  std::set<std::string> outsideWhole_, outsideWithOther_;
};

// Every writer killed before each of its calls that may change a file in the file's folders, what
// follows each kill taken in turn; with KESTROVA_KILL_SWEEP=full, all of it after each kill, and
// with KESTROVA_KILL_SWEEP=every, that after a kill at every one of its calls (hours for the
// SQLite save, whose vacuum makes thousands).
// KESTROVA_KILL_WRITER names the writers to kill (part of their names), KESTROVA_KILL_CALLS=1 lists
// their calls.
void sweepEveryWriter(const std::string& folder) {
  const std::string log = folder + "trace.log";
  if (const std::string why = stracekills::unusable(log); !why.empty()) GTEST_SKIP() << why;
  const std::string sweep = std::getenv("KESTROVA_KILL_SWEEP") ? std::getenv("KESTROVA_KILL_SWEEP") : "";
  const bool everyCall = sweep == "every", full = everyCall || sweep == "full";
  const char* only = std::getenv("KESTROVA_KILL_WRITER");
  int n = 0;
  for (const Twriter& w : writers()) {
    if (only && std::string(w.id).find(only) == std::string::npos) continue;
    SCOPED_TRACE(w.id);
    const auto start = std::chrono::steady_clock::now();
    TwoNamesKills k(folder + "w" + std::to_string(++n) + "/", w);
    const auto all = stracekills::pointsOf(log, [&] { k.prepare(); }, [&] { w.write(folder + "w" + std::to_string(n) + "/a/t." + w.ext); });
    ASSERT_FALSE(all.empty()) << "the write did not run under strace";
    // The writes into the file's folders: the file, its temporaries, its records.
    const std::string root = folder + "w" + std::to_string(n) + "/", real = fs::canonical(root).string() + "/";
    const auto points = everyCall ? all : stracekills::beforeChanges(all, {root + "a/", root + "b/", real + "a/", real + "b/"});
    if (std::getenv("KESTROVA_KILL_CALLS"))
      for (const auto& p : all) std::printf("%s: %s\n", w.id, p.text().c_str());
    int round = 0;
    for (const auto& p : points) {
      for (int t = 0; t < int(Then::kCount); ++t) {
        const Then then = Then((size_t(t) + p.index) % size_t(Then::kCount));
        ASSERT_TRUE(stracekills::killedAt(p, [&] { k.prepare(); }, [&] { w.write(folder + "w" + std::to_string(n) + "/a/t." + w.ext); }))
            << "no kill at " << p.text() << ": the write's calls differ from run to run";
        k.check(then, round++, p.text());
        if (!full) break;
      }
    }
    std::printf("%s: killed at %zu of its %zu calls, %d openings after them, %.1f s\n", w.id, points.size(), all.size(), round,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::fflush(stdout);
  }
}
}  // namespace

struct TwoNamesKilled : ::testing::Test {
  void SetUp() override {
    createOs();
    storageMessageBox = [](const std::string&) {};
  }
  void TearDown() override {
    storageMessageBox = nullptr;
    freeOs();
  }
};

TEST_F(TwoNamesKilled, EveryWriterKilledAtEachCallLeavesTheFileWholeOrSaysWhyOnTheUsualDisk) {
  sweepEveryWriter(testenv::tempDir());
}

TEST_F(TwoNamesKilled, EveryWriterKilledAtEachCallLeavesTheFileWholeOrSaysWhyOnTmpfs) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Tmpfs, 256 << 20);
  sweepEveryWriter(fs.folder());
}

TEST_F(TwoNamesKilled, EveryWriterKilledAtEachCallLeavesTheFileWholeOrSaysWhyOnExt2) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext2, 128 << 20);
  sweepEveryWriter(fs.folder());
}

// An overlay, as containers and live systems have, its upper layer on a tmpfs.
TEST_F(TwoNamesKilled, EveryWriterKilledAtEachCallLeavesTheFileWholeOrSaysWhyOnAnOverlay) {
  fullfs::Overlay overlay(true);
  if (!overlay.ready() || !overlay.mount()) GTEST_SKIP() << overlay.why();
  sweepEveryWriter(overlay.folder());
}

// A file system that keeps no user attributes: a write through names in other folders is refused
// with the reason, one through names in its own folder finished through any of them.
TEST_F(TwoNamesKilled, EveryWriterKilledAtEachCallLeavesTheFileWholeOrSaysWhyOnRamfs) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ramfs);
  sweepEveryWriter(fs.folder());
}

// A file made while the clock stood ahead (a clock kept in local time set back, a virtual
// machine's clock reset, a time server stepping back: here its creation time set six hours ahead
// on an ext4 image), then a save into it cut off before its first write and after it: the next
// opening, through any name, finishes the save, and the file is whole and writable through each.
TEST_F(TwoNamesKilled, ASaveCutOffInAFileMadeWhileTheClockStoodAheadIsFinished) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ext4, 96 << 20);
  const std::vector<Twriter> all = writers();
  int n = 0;
  for (const Twriter& w : all) {
    if (std::string(w.ext) == "dbf") continue;  // an edit in place keeps a journal, not a save's record
    TwoNamesKills k(fs.folder() + "w" + std::to_string(++n) + "/", w);
    for (const auto& [step, nth] : {std::pair{"reserved", 1}, std::pair{"copied", 1}}) {
      k.prepare();
      ASSERT_TRUE(fs.setCreationTime(k.written().substr(fs.folder().size()), std::time(nullptr) + 6 * 3600)) << fs.why();
      ASSERT_TRUE(savecases::killedAtStep(step, nth, [&] { w.write(k.written()); })) << w.id << " at " << step;
      k.expectFinished(step);
    }
  }
}

namespace {
// ---- Two changes to a database of several names, each cut off: a table t(id, v) of 1,000 rows of
// 300 characters; the first change, through the first name, rewrites every row ("first ") and
// commits; the second, through the second name, rewrites them again ("second") with a cache too
// small to hold it, so its pages spill into the file before the commit it never reaches.
constexpr int kRows = 1000;
void makeRows(const std::string& file) {
  auto db = TliteDB::create();
  db->suppressErrorMessages = true;
  ASSERT_TRUE(db->setfile(file));
  db->RawExecSQL("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
  db->RawExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + std::to_string(kRows) +
                 ") INSERT INTO t SELECT i, 'old   ' || hex(zeroblob(147)) FROM n");
}
void changeRows(const std::string& name, const char* word, bool cutOff) {
  auto db = TliteDB::create();
  db->suppressErrorMessages = true;
  if (!db->setfile(name) || !db->readOnlyWhy().empty()) return;
  if (cutOff) db->RawExecSQL("PRAGMA cache_size = 10");
  db->RawExecSQL("BEGIN");
  db->RawExecSQL(std::string("UPDATE t SET v = '") + word + "' || substr(v, 7)");
  if (cutOff) ::raise(SIGKILL);
  db->RawExecSQL("COMMIT");
}
// The rows but the first, as a whole database holds them: all old, or all the first change's.
const char kRest[] = "SELECT count(*) || '|' || min(substr(v, 1, 6)) || '|' || max(substr(v, 1, 6)) FROM t WHERE id > 1";
const std::set<std::string> kWholeRest{std::to_string(kRows - 1) + "|old   |old   ", std::to_string(kRows - 1) + "|first |first "};

// The database under `names` (the first change goes through the first, the second through the
// second), laid out afresh by `layOut`; opened after both through each name, the last first.
struct TtwoChanges {
  std::vector<std::string> names;
  std::function<void()> layOut;
};

// Ours through every name reads a whole database, old or with the first change, and writable, or
// says why it is read only and writes nothing; a change ours commits through one name stays, for
// every name and for the shell after ours.
void expectNeverAMix(const TtwoChanges& c, const std::string& at) {
  SCOPED_TRACE("first change killed at " + at);
  std::vector<std::string> order(c.names.rbegin(), c.names.rend());
  std::string seen, mine;
  bool whole = true;
  int written = 0;
  for (const std::string& name : order) {
    SCOPED_TRACE("opened through " + name);
    auto db = TliteDB::create();
    db->suppressErrorMessages = true;
    if (!db->setfile(name)) {
      whole = false;
      continue;
    }
    if (!db->readOnlyWhy().empty()) {
      whole = false;
      EXPECT_FALSE(db->ExecSQL("UPDATE t SET v = 'never ' || substr(v, 7) WHERE id = 2"));
      continue;
    }
    EXPECT_EQ(db->integrityCheck(), "ok");
    const std::string rest = db->getstr(kRest);
    EXPECT_TRUE(kWholeRest.count(rest) > 0) << "a mix read as whole: " << rest;
    if (seen.empty()) seen = rest;
    EXPECT_EQ(rest, seen) << "another name reads another database";
    if (!mine.empty()) {
      EXPECT_EQ(db->getstr("SELECT substr(v, 1, 6) FROM t WHERE id = 1"), mine) << "a change committed is lost";
    }
    mine = "mine" + std::to_string(++written);
    mine.resize(6, ' ');
    EXPECT_TRUE(db->ExecSQL("UPDATE t SET v = '" + mine + "' || substr(v, 7) WHERE id = 1"));
  }
  if (!whole || mine.empty()) return;
  for (const std::string& name : c.names)
    EXPECT_EQ(sqliteShell(name, std::string("PRAGMA integrity_check; ") + kRest + "; SELECT substr(v, 1, 6) FROM t WHERE id = 1;"),
              "ok\n" + seen + "\n" + mine)
        << "the shell after ours through " << name;
}

// The first change killed before each of its calls that changes a file in the names' folders (or
// a sample of them: the first and last of each kind on each file, and every seventh; all of them
// with KESTROVA_KILL_SWEEP=full, every call with =every), the second cut off in its commit, then
// the openings.
void sweepTwoChanges(const std::string& scratch, const TtwoChanges& c) {
  const std::string log = scratch + "trace.log";
  if (const std::string why = stracekills::unusable(log); !why.empty()) GTEST_SKIP() << why;
  const std::string sweep = std::getenv("KESTROVA_KILL_SWEEP") ? std::getenv("KESTROVA_KILL_SWEEP") : "";
  const auto first = [&] { changeRows(c.names[0], "first ", false); };
  const auto all = stracekills::pointsOf(log, c.layOut, first);
  ASSERT_FALSE(all.empty()) << "the change did not run under strace";
  std::vector<std::string> folders;
  for (const std::string& name : c.names) {
    folders.push_back(fs::path(name).parent_path().string() + "/");
    folders.push_back(fs::canonical(fs::path(name).parent_path()).string() + "/");
  }
  std::vector<stracekills::Tpoint> points = sweep == "every" ? all : stracekills::beforeChanges(all, folders);
  if (sweep.empty()) {
    // The file a call names, as strace -y gives it.
    const auto key = [](const stracekills::Tpoint& p) {
      const size_t open = p.line.find('<'), close = p.line.find('>', open);
      return p.call + (open == std::string::npos || close == std::string::npos ? std::string() : p.line.substr(open, close - open));
    };
    std::map<std::string, size_t> last;
    for (size_t i = 0; i < points.size(); ++i) last[key(points[i])] = i;
    std::set<std::string> met;
    std::vector<stracekills::Tpoint> sample;
    for (size_t i = 0; i < points.size(); ++i)
      if (met.insert(key(points[i])).second || last[key(points[i])] == i || i % 7 == 0) sample.push_back(points[i]);
    points = sample;
  }
  for (const auto& p : points) {
    ASSERT_TRUE(stracekills::killedAt(p, c.layOut, first)) << "no kill at " << p.text() << ": the change's calls differ from run to run";
    const pid_t second = ::fork();
    if (second == 0) {
      changeRows(c.names[1], "second", true);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    expectNeverAMix(c, p.text());
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::printf("two changes through %zu names: the first killed at %zu of its %zu calls\n", c.names.size(), points.size(), all.size());
}

// The database's names: two in two folders, or three in three, under `root`.
std::vector<std::string> namesUnder(const std::string& root, size_t count) {
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) names.push_back(root + char('a' + i) + "/data.sqlite");
  return names;
}
void layOutNames(const std::string& made, const std::vector<std::string>& names) {
  std::error_code ec;
  for (const std::string& name : names) {
    fs::remove_all(fs::path(name).parent_path(), ec);
    fs::create_directories(fs::path(name).parent_path());
  }
  fs::copy_file(made, names[0]);
  for (size_t i = 1; i < names.size(); ++i) ASSERT_EQ(::link(names[0].c_str(), names[i].c_str()), 0);
}
}  // namespace

// Two changes, each cut off, through two names and through three: the first at each of its calls
// (an empty journal left beside its name when killed at the journal's first write), the second in
// its commit through another name. Ours never reads a mix of the two as whole, through any name,
// and a change it commits through one name is never rolled back through another; the shell after
// ours agrees. On the usual disk, a tmpfs, and an overlay whose lower layer holds the names.
TEST_F(TwoNamesKilled, TwoChangesCutOffThroughTwoNamesAreNeverReadAsOneWhole) {
  const std::string made = testenv::tempDir() + "twochanges.sqlite";
  fs::remove(made);
  makeRows(made);
  for (const size_t count : {size_t(2), size_t(3)}) {
    SCOPED_TRACE(std::to_string(count) + " names on the usual disk");
    const std::string root = testenv::tempDir() + "twochanges" + std::to_string(count) + "/";
    const TtwoChanges c{namesUnder(root, count), [&] { layOutNames(made, namesUnder(root, count)); }};
    fs::create_directories(root);
    sweepTwoChanges(root, c);
  }
}

TEST_F(TwoNamesKilled, TwoChangesCutOffThroughTwoNamesAreNeverReadAsOneWholeOnTmpfs) {
  FULLFS_OR_SKIP(tmp, fullfs::Kind::Tmpfs, 64 << 20);
  const std::string made = tmp.folder() + "made.sqlite";
  makeRows(made);
  const TtwoChanges c{namesUnder(tmp.folder(), 2), [&] { layOutNames(made, namesUnder(tmp.folder(), 2)); }};
  sweepTwoChanges(tmp.folder(), c);
}

TEST_F(TwoNamesKilled, TwoChangesCutOffThroughTwoNamesAreNeverReadAsOneWholeOnAnOverlay) {
  fullfs::Overlay overlay(true);
  if (!overlay.ready()) GTEST_SKIP() << overlay.why();
  const std::string made = testenv::tempDir() + "twochanges-overlay.sqlite";
  fs::remove(made);
  makeRows(made);
  if (!overlay.mount()) GTEST_SKIP() << overlay.why();
  const TtwoChanges c{namesUnder(overlay.folder(), 2), [&] {
                        overlay.unmount();
                        layOutNames(made, namesUnder(overlay.lower(), 2));
                        ASSERT_TRUE(overlay.mount()) << overlay.why();
                      }};
  sweepTwoChanges(testenv::tempDir(), c);
}
