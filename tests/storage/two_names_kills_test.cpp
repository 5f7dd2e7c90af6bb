// Writes into a file of three names, two in one folder and one in another, killed at each of their
// system calls as strace's fault injection kills them: dBase value, row and column edits, a SQLite
// database saved over one, a copy, a settings file. Whoever opens the file next, through any name,
// also once the names beside the record are removed, the record's folder renamed, or another
// program has written through the other folder's name, finds the old contents or the new, whole, or
// opens the file for reading only and says why; the sqlite3 shell after ours finds it whole. On the
// usual disk, a tmpfs, ext2 (which reserves no room ahead) and a ramfs; an ext2 or ramfs without
// user attributes refuses an edit through names in other folders, and says why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A file system that keeps no user attributes: a write through names in other folders is refused
// with the reason, one through names in its own folder finished through any of them.
TEST_F(TwoNamesKilled, EveryWriterKilledAtEachCallLeavesTheFileWholeOrSaysWhyOnRamfs) {
  FULLFS_OR_SKIP(fs, fullfs::Kind::Ramfs);
  sweepEveryWriter(fs.folder());
}
