// The error trail, progress mapping and the services object's life.
#include "core/r_base.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "core/r_log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "tests/support/testenv.h"

namespace {
class Tworker : public TqyObject {};

// Each test gets a fresh os from createOs and loses it to freeOs, so the procedure stack, lasterr
// and the percent value never carry from one test to the next.
struct OsFixture : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
};

TEST_F(OsFixture, PercentIsMappedIntoSubRangeWithHalvesToEven) {
  // Worked numbers: 20..60 with 50 in maps to 20 + 50 × 40 / 100 = 40; 0..50 with 5 gives 2.5,
  // rounded to the even 2, and with 7 gives 3.5, rounded to the even 4; a finish of 0 reads as
  // 100, so 37 passes unchanged and finishPC becomes 100.
  struct Case { int start, finish, in, out; } cases[] = {
      {0, 0, 37, 37}, {20, 60, 50, 40}, {20, 60, 25, 30}, {0, 50, 5, 2}, {0, 50, 7, 4}};
  for (auto c : cases) {
    // A new worker for each case, so startPc and finishPC set by the case before do not stay.
    Tworker w;
    w.startPc = c.start;
    w.finishPC = c.finish;
    w.setpercent(c.in);
    EXPECT_EQ(w.percent(), c.out) << c.start << ".." << c.finish << " in " << c.in;
    EXPECT_EQ(w.finishPC, c.finish == 0 ? 100 : c.finish);
  }
}

TEST_F(OsFixture, ObjectWithoutEventRelaysToOs) {
  Tworker w;
  // Tworker sets no percent event of its own, so the value ends up in the os object.
  w.setpercent(42);
  EXPECT_EQ(os->percent(), 42);
}

TEST_F(OsFixture, ErrWithoutProcnameCarriesUnitAndClass) {
  Tworker w;
  // With no procedure open, the error text is stored with the unit and class name in front of it,
  // and it is copied into os->lasterr.
  w.seterr("a");
  EXPECT_EQ(w.err(), "r_base.Tworker.a");
  EXPECT_EQ(os->lasterr, "r_base.Tworker.a");
  // With a procedure open on w, the same error is kept bare.
  TprocScope p(w, "f");
  w.seterr("a");
  EXPECT_EQ(w.err(), "a");
}

TEST_F(OsFixture, StepMarkerUnwindsProceduresLeftOpen) {
  Tworker a, b;
  // Two objects open procedures one above the other; b's entry is never closed.
  a.setproc("f");
  b.setproc("g");  // never closed
  // The error on a unwinds the stack down to a's own entry, dropping b's entry above it, so only
  // "Tworker.f" is left.
  a.seterr("a2");
  ASSERT_EQ(os->procnames.size(), 1u);
  EXPECT_EQ(os->procnames.back().name, "Tworker.f");
  a.setproc("");
  EXPECT_TRUE(os->procnames.empty());
}

TEST_F(OsFixture, ClosedNestedProcedureLeavesOuterEntryToBeUnwound) {
  Tworker a, b;
  a.setproc("f");
  // Here b closes its own entry before a's error, and that error leaves no entries; the later
  // close of a meets an empty stack without harm.
  b.setproc("g");
  b.setproc("");
  a.seterr("x");
  EXPECT_TRUE(os->procnames.empty());
  a.setproc("");
  EXPECT_TRUE(os->procnames.empty());
}

TEST_F(OsFixture, TrailReadsEntriesBottomUp) {
  // Entries are read from the bottom and joined by ":"; each is its name, " [[", then the error
  // set under it, so g, with no error, ends in an empty bracket.
  EXPECT_EQ(os->trail(), "");
  Tworker a, b;
  a.setproc("f");
  a.seterr("a2");
  b.setproc("g");
  EXPECT_EQ(os->trail(), "Tworker.f [[a2]:Tworker.g [[]");
  // Closed in the reverse order of opening, so the stack is left empty.
  b.setproc("");
  a.setproc("");
}

TEST_F(OsFixture, TrailNeverReadsAFreedObject) {
  auto w = std::make_unique<Tworker>();
  w->setproc("f");
  w->seterr("a");
  // The entry outlives its object; the trail shows only the stored name, without the error
  // brackets, so it reads nothing from the freed object.
  w.reset();  // freed with its procedure still open
  EXPECT_EQ(os->trail(), "Tworker.f");
  // The owner is gone and can never close this entry, so it is cleared by hand.
  os->procnames.clear();
}

TEST_F(OsFixture, EmptyProcnameOnEmptyStackClearsLastError) {
  os->lasterr = "old";
  Tworker w;
  // Closing with nothing open also clears the last error.
  w.setproc("");
  EXPECT_TRUE(os->procnames.empty());
  EXPECT_EQ(os->lasterr, "");
}

TEST(Tos, BaseDirAndParent) {
  // A plain Tos, made without createOs. setBaseDir ends the folder with a slash, parentdir is one
  // level up (the root is its own parent), and addonDir is the parent plus "add-ons/".
  Tos o;
  struct Case { const char* in; const char* base; const char* parent; } cases[] = {
      {"/", "/", "/"}, {"/apps/clock", "/apps/clock/", "/apps/"}, {"/apps/clock/", "/apps/clock/", "/apps/"}};
  for (auto c : cases) {
    o.setBaseDir(c.in);
    EXPECT_EQ(o.basedir(), c.base);
    EXPECT_EQ(o.parentdir, c.parent);
    EXPECT_EQ(o.addonDir, std::string(c.parent) + "add-ons/");
  }
}

TEST_F(OsFixture, SettingConfigDirDeletesOnlyOnChange) {
  std::string a = testenv::tempDir() + "cfgA/", b = testenv::tempDir() + "cfgB/";
  os->setconfig(a);
  testenv::writeFile("cfgA/log.txt", "x");
  // Setting the same folder again keeps its log.txt.
  os->setconfig(a);
  EXPECT_TRUE(fileExists(a + "log.txt"));
  testenv::writeFile("cfgB/log.txt", "y");
  // A change of folder deletes log.txt in both the old folder and the new one.
  os->setconfig(b);
  EXPECT_FALSE(fileExists(a + "log.txt"));
  EXPECT_FALSE(fileExists(b + "log.txt"));
}

TEST(Tos, SettingsListIsWrittenSortedAtShutDown) {
  createOs();
  std::string cfg = testenv::tempDir() + "cfgS/";
  os->setconfig(cfg);
  os->fsettings.add("zeta=1");
  os->fsettings.add("Alpha=2");
  std::string file = cfg + os->appname() + ".settings";
  // freeOs writes the list, named after appname, sorted and with CRLF line ends; a new os reads it
  // back from the same folder.
  freeOs();
  EXPECT_EQ(testenv::readFile(file), "Alpha=2\r\nzeta=1\r\n");
  createOs();
  os->setconfig(cfg);
  EXPECT_EQ(os->fsettings.value("zeta"), "1");
  freeOs();
}

// A settings list holding a save cut off part way that cannot be finished may mix two saves: it is
// read as it stands and not written over at shut-down.
TEST(Tos, ASettingsListWithAnUnfinishedSaveIsNotWrittenOver) {
  createOs();
  const std::string cfg = testenv::tempDir() + "cfgU/";
  const std::string file = testenv::writeFile("cfgU/" + os->appname() + ".settings", "zeta=1\r\n");
  const std::string record = cfg + "." + os->appname() + ".settings.~copy-abcdef";
  // The extended attribute names a copy record file that was never written, so the save cannot be
  // finished; the test requires a file system with user attributes.
  ASSERT_EQ(::setxattr(file.c_str(), "user.kestrova.copy", record.data(), record.size(), 0), 0);
  os->setconfig(cfg);
  EXPECT_EQ(os->fsettings.value("zeta"), "1");
  // The reason the list is left read-only must mention that the record is missing.
  EXPECT_NE(os->fsettingsReadOnlyWhy.find("missing"), std::string::npos) << os->fsettingsReadOnlyWhy;
  // This addition is not written at shut-down: the file keeps its one line.
  os->fsettings.add("alpha=2");
  freeOs();
  EXPECT_EQ(testenv::readFile(file), "zeta=1\r\n");
}

TEST(Tlog, FirstLineWritesThreeLinesAndPurgeKeepsTail) {
  createOs();
  os->setconfig(testenv::tempDir() + "logs/");
  // The first line logged comes with two lines before it; index 2 holds the text.
  log("x");
  ASSERT_TRUE(logObject);
  EXPECT_EQ(logObject->lineCount(), 3);
  EXPECT_NE((*logObject->lines())[2].find(" x"), std::string::npos);
  logObject->saveEachTime = false;  // the purge does not depend on the file
  // 3 lines plus 998 more reach 1001, and the purge cuts the list to 204 lines with "purged" at
  // index 2.
  for (int i = 4; i <= 1001; ++i) log("line " + std::to_string(i));
  EXPECT_EQ(logObject->lineCount(), 204);
  EXPECT_EQ((*logObject->lines())[2], "purged");
  // 204 + 797 reaches 1001 again; find and rfind agreeing shows a single "purged" line is left.
  for (int i = 0; i < 797; ++i) log("more");  // a second purge drops the first "purged" line
  EXPECT_EQ(logObject->lineCount(), 204);
  EXPECT_EQ(logObject->lines()->text().find("purged"), logObject->lines()->text().rfind("purged"));
  freeOs();
  // freeOs frees the log object as well.
  EXPECT_FALSE(logObject);
}

// The log file follows the list without being rewritten: a line is appended to the file as it is
// logged (the file stays the same file, its earlier bytes as they were), lines logged together go
// in one write at the end of the bracket, a file someone else emptied or removed meanwhile gets
// the whole list again, and after a purge the file is the purged list.
TEST(Tlog, LinesAreAppendedAndAPurgeOrAChangedFileWritesTheListWhole) {
  createOs();
  const std::string dir = testenv::tempDir() + "appended/";
  os->setconfig(dir);
  const std::string file = dir + "log.txt";
  // Returns 0 when the file is missing; an unchanged inode means the file was appended to and not
  // made anew.
  auto inode = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  log("first");
  ASSERT_TRUE(logObject);
  EXPECT_EQ(testenv::readFile(file), logObject->lines()->text());  // in the file before any end
  const auto made = inode();
  const std::string before = testenv::readFile(file);
  log("second");
  EXPECT_EQ(inode(), made);
  EXPECT_EQ(testenv::readFile(file).substr(0, before.size()), before);
  EXPECT_EQ(testenv::readFile(file), logObject->lines()->text());
  {
    // Brackets nest; only the outermost end writes the lines logged inside.
    TlogLinesTogether together;
    log("third");
    {
      TlogLinesTogether inner;
      log("fourth");
    }
    EXPECT_EQ(testenv::readFile(file).find(" third"), std::string::npos);  // waits for the outer end
  }
  EXPECT_EQ(testenv::readFile(file), logObject->lines()->text());
  EXPECT_EQ(inode(), made);

  // Each change is seen at the next line logged, and the whole list is written again.
  struct Case { const char* what; std::function<void()> change; } cases[] = {
      {"emptied", [&] { testenv::writeFile("appended/log.txt", ""); }},
      {"removed", [&] { std::filesystem::remove(file); }},
      {"written over", [&] { testenv::writeFile("appended/log.txt", "someone else's line\r\n"); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    log(std::string("after being ") + c.what);
    EXPECT_EQ(testenv::readFile(file), logObject->lines()->text());
  }
  // Filling to 1001 lines triggers a purge down to 204, yet the file keeps all 1001 lines until
  // something else is logged.
  for (int i = logObject->lineCount(); i < 1001; ++i) log("filler");
  EXPECT_EQ(logObject->lineCount(), 204);
  const std::string full = testenv::readFile(file);
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 1001);  // the lines before the purge, until the next
  log("after the purge");
  EXPECT_EQ(testenv::readFile(file), logObject->lines()->text());
  // A purge that leaves as many lines as the file held still writes the purged list.
  logObject->saveEachTime = false;
  // With saving off, logging until a purge drops below the held count and then back up to it
  // leaves a list as long as the file but different from it, and save must still write it whole.
  const int held = logObject->lineCount();
  while (logObject->lineCount() >= held) log("unsaved");
  while (logObject->lineCount() < held) log("unsaved");
  logObject->save();
  EXPECT_EQ(testenv::readFile(file), logObject->lines()->text());
  freeOs();
}
}  // namespace

namespace {
class Tbad {
 public:
  // The destructor throws, to drive unassign down its failing path.
  ~Tbad() noexcept(false) { throw std::runtime_error("cannot let go"); }
};

// Gives an empty text when there is no log object.
std::string logText() { return logObject ? logObject->lines()->text() : std::string(); }

TEST_F(OsFixture, UnassignFreesClearsAndReports) {
  std::unique_ptr<Tworker> none;
  // An empty pointer counts as a success.
  EXPECT_TRUE(os->unassign(none));

  auto list = std::make_unique<TStringList>();
  list->add("a");
  int changes = 0;
  list->onChange = [&] { ++changes; };
  EXPECT_TRUE(os->unassign(list));
  EXPECT_FALSE(list);
  EXPECT_EQ(changes, 0);  // the change event goes before the list is emptied
  // lastUnassign keeps the class name followed by a blank.
  EXPECT_EQ(lastUnassign, "TStringList ");

  auto w = std::make_unique<Tworker>();
  EXPECT_TRUE(os->unassign(w, "closing"));
  EXPECT_EQ(lastUnassign, "Tworker ");

  auto bad = std::make_unique<Tbad>();
  // The throw makes the result false, but the pointer is still reset; the log then shows the
  // context, the class, and the name from the unassign before it.
  EXPECT_FALSE(os->unassign(bad, "closing"));  // a quoted context, not a showerror flag
  EXPECT_FALSE(bad);
  const std::string text = logText();
  EXPECT_NE(text.find("context: closing\runassign: Tbad |"), std::string::npos) << text;
  EXPECT_NE(text.find("previous: Tworker "), std::string::npos);
}

TEST_F(OsFixture, TempDirKeepsItsTextAndJoinsTheMarker) {
  const std::string a = testenv::tempDir() + "tmpA", b = testenv::tempDir() + "tmpB/";
  // The folder is kept as given, without a slash added, while the marker log.txt holding the
  // executable's path is written inside it with a "/" joined on.
  os->setTempDir(a);
  EXPECT_EQ(os->tempdir(), a);
  EXPECT_EQ(testenv::readFile(a + "/log.txt"), platform::exePath() + "\r\n");
  EXPECT_FALSE(fileExists(a + "log.txt"));
  // Moving the temp folder deletes the old marker and writes a new one.
  os->setTempDir(b);
  EXPECT_FALSE(fileExists(a + "/log.txt"));
  EXPECT_TRUE(fileExists(b + "log.txt"));
}

TEST(Tos, EachProgramKeepsItsOwnLog) {
  const std::string cfg = testenv::tempDir() + "shared/";
  testenv::writeFile("shared/log.txt", "main program's log");
  testenv::writeFile("shared/saverlog.txt", "old saver log");
  // Set before createOs, so this os logs to saverlog.txt; setconfig deletes the old saverlog.txt
  // and leaves the main log.txt as it was.
  logname = kSaverLogName;
  createOs();
  os->setconfig(cfg);
  EXPECT_FALSE(fileExists(cfg + "saverlog.txt"));
  log("tick");
  freeOs();
  // Put back so later tests log under the usual name.
  logname = "log";
  EXPECT_EQ(testenv::readFile(cfg + "log.txt"), "main program's log");
  const std::string saver = testenv::readFile(cfg + "saverlog.txt");
  EXPECT_NE(saver.find(" tick\r\n"), std::string::npos);
  EXPECT_NE(saver.find(" r_base.Tos.destroyed Tos\r\n"), std::string::npos);
}

TEST(Tos, ProgramNameComesFromTheExecutable) {
  // "My Clock.exe" gives the name "My_Clock", with the blank made an underscore and the extension
  // dropped; basedir is the executable's folder.
  platform::setExePathForTesting(testenv::tempDir() + "apps/My Clock.exe");
  createOs();
  EXPECT_EQ(os->appname(), "My_Clock");
  EXPECT_EQ(os->basedir(), testenv::tempDir() + "apps/");
  os->fsettings.add("k=v");
  const std::string cfg = os->configdir();
  freeOs();
  // The real path is put back before the check, and the settings file made under the old name
  // stays behind.
  platform::setExePathForTesting(testenv::programPath());
  EXPECT_TRUE(fileExists(cfg + "My_Clock.settings"));
}

TEST(Tos, VersionCodesAndLocaleItems) {
  struct Case { int major, minor; bool nt; int32_t id; bool asks64; } cases[] = {
      {4, 0, false, win_95, false}, {4, 0, true, win_nt, false}, {5, 1, true, win_XP, true},
      {6, 2, true, win_8, true},    {6, 3, true, win_unknown, true}, {10, 0, true, win_unknown, false}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
    EXPECT_EQ(Tos::winIDFromVersion(c.major, c.minor, c.nt), c.id);
    EXPECT_EQ(Tos::asks64bit(c.major, c.minor), c.asks64);
  }
  Tos o;
  // An item it does not know gives back the default.
  EXPECT_EQ(o.GetLocaleChar(0x7777, "?"), "?");
  EXPECT_EQ(o.GetLocaleChar(LOCALE_SDECIMAL, "?"), ".");
}

// Locale texts come from the user's locale (LC_ALL, LC_TIME, LANG); C reads as US English.
TEST(Tos, LocaleTextsOfTheUsersLocale) {
  // The day names start on Monday (SDAYNAME1 + 6 is Sunday); SABBREVMONTHNAME1 + 12 lies past
  // December and gives the default.
  struct Case { int32_t item; const char* c; const char* de; } cases[] = {
      {LOCALE_SDAYNAME1, "Monday", "Montag"},           {LOCALE_SDAYNAME1 + 6, "Sunday", "Sonntag"},
      {LOCALE_SABBREVDAYNAME1 + 6, "Sun", "So."},       {LOCALE_SMONTHNAME1 + 11, "December", "Dezember"},
      {LOCALE_SABBREVMONTHNAME1 + 2, "Mar", "März"},    {LOCALE_S1159, "AM", "AM"},
      {LOCALE_S2359, "PM", "PM"},                       {LOCALE_SENGLANGUAGE, "English", "German"},
      {LOCALE_SLANGUAGE, "English", "Deutsch"},         {LOCALE_SENGCOUNTRY, "United States", "Germany"},
      {LOCALE_SNATIVECTRYNAME, "United States", "Deutschland"}, {LOCALE_SISO639LANGNAME, "en", "de"},
      {LOCALE_SISO3166CTRYNAME, "US", "DE"},            {LOCALE_SDECIMAL, ".", ","},
      {LOCALE_SABBREVMONTHNAME1 + 12, "?", "?"},        {0x7777, "?", "?"},
  };
  Tos o;
  // Kept so it can be put back at the end; an LC_ALL that was unset comes back as an empty one.
  const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
    setenv("LC_ALL", locale, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(locale) + " item " + std::to_string(c.item));
      EXPECT_EQ(o.GetLocaleStr(c.item, "?"), locale[0] == 'C' ? c.c : c.de);
    }
  }
  setenv("LC_ALL", saved.c_str(), 1);
}

TEST(Tos, InitDirectoriesMakesTheLogAndItsArchive) {
  createOs();
  // The log is freed first so initDirectories has to make it again.
  freeLog();
  os->initDirectories("Planner", true, true);
  const std::string f = os->documents + "Ombrant/Planner/";
  EXPECT_EQ(os->configdir(), f);
  EXPECT_EQ(os->appDataDir(), f);
  EXPECT_EQ(os->epsgDir, os->documents + "Ombrant/common data/epsg/");
  EXPECT_TRUE(std::filesystem::is_directory(f + "log/archive"));
  ASSERT_TRUE(logObject);
  EXPECT_EQ(logObject->userDir(), f + "log/archive/");
  log("x");
  EXPECT_TRUE(fileExists(f + "log/log.txt"));
  // The archive copy is named by the user name, a blank and the start time.
  EXPECT_TRUE(fileExists(f + "log/archive/" + logObject->userName + " " + logObject->startTime + ".txt"));
  freeOs();
}

TEST(Tlog, FileModeAppendsLinesAndArchiveDropsOldFiles) {
  const std::string dir = testenv::tempDir() + "tlog/";
  forceFolder(dir);
  {
    Tlog l(dir);
    l.log("a");
    l.setFilename(dir + "direct.txt");
    l.log("b");
    // Once a file name is set, lines go straight to the file and the list stays empty.
    EXPECT_EQ(l.lineCount(), 0);
  }
  const std::string direct = testenv::readFile(dir + "direct.txt");
  EXPECT_NE(direct.find(" a\r\n"), std::string::npos);
  EXPECT_NE(direct.find(" b\r\n"), std::string::npos);
  EXPECT_NE(direct.find(" finishing log\r\n"), std::string::npos);
  EXPECT_EQ(testenv::readFile(dir + "log.txt"), direct);  // copied over the log file when done

  const std::string old = testenv::writeFile("tlog/archive/old.txt", "x");
  const std::string young = testenv::writeFile("tlog/archive/new.txt", "x");
  testenv::writeFile("tlog/archive/old.dat", "x");
  // Both old files are given a last write 31 days back.
  const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31);
  std::filesystem::last_write_time(old, longAgo);
  std::filesystem::last_write_time(dir + "archive/old.dat", longAgo);
  platform::TDateTime born = 0, read = 0, written = 0;
  ASSERT_TRUE(platform::fileTimes(old, born, read, written));
  // Times count in days: a birth more than a day after that last write shows the file system keeps
  // birth times.
  const bool keepsBirth = born - written > 1;
  Tlog l(dir);
  // Setting the archive folder drops .txt files born before the limit; old.dat is never touched.
  l.setUserDir(dir + "archive");
  // Born just now: kept where the file system says so, however long ago it was last written.
  EXPECT_EQ(fileExists(old), keepsBirth);
  EXPECT_TRUE(fileExists(young));
  EXPECT_TRUE(fileExists(dir + "archive/old.dat"));

  // A log born before the limit goes even though its program wrote it a moment ago.
  l.limit = 0.3 / 86400;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  testenv::writeFile("tlog/archive/new.txt", "y");
  l.setUserDir(dir + "archive");
  EXPECT_EQ(fileExists(young), !keepsBirth);
  if (!keepsBirth) GTEST_SKIP() << "the file system keeps no birth times: logs age by their last write";
}

TEST(Tlog, EmptyFolderMeansTheDocumentsFolder) {
  // An empty folder means the documents folder plus "Ombrant/".
  Tlog l("");
  EXPECT_EQ(l.logdir, platform::documentsFolder() + "Ombrant/");
}
}  // namespace
