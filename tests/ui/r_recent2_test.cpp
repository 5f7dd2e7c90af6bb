// The recent-files and column-settings stores: where they lie, what a picker's picks write
// (read back by Python's own ini reader), groups newest first and at most twelve, the 180-day
// purge and the 30-day EPSG list on a pinned clock, column settings, default attributes, damaged
// store files, existence tests that answer within their limit, and the picked-files table
// (read back by the sqlite3 program).
#include "ui/r_recent2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/process.h"
#include "platform/windows.h"
#include "storage/r_Data.h"
#include "storage/r_sqlite.h"
#include "tests/support/testenv.h"

namespace {
using namespace platform;
namespace fs = std::filesystem;

// Adds the day number from tryEncodeDate to the day fraction from tryEncodeTime, so the result
// counts days and one hour is 1/24 of a unit.
TDateTime utc(int y, int mo, int d, int h, int mi = 0, int s = 0) {
  TDateTime day = 0, time = 0;
  tryEncodeDate(y, mo, d, day);
  tryEncodeTime(h, mi, s, 0, time);
  return day + time;
}

// Each test gets a headless desktop, a pinned clock and a fresh current folder under the temp
// directory, because the stores are looked for beside the program's prefix in the current folder.
class Stores : public ::testing::Test {
 protected:
  // The desktop backend and the OS objects are made first, since exePath and TosFiles::LocationOf
  // are asked only after createOs.
  void SetUp() override {
    resetDesktop(std::make_unique<THeadlessBackend>());
    createOs();
    setClockForTesting(utc(2024, 6, 30, 12));  // noon: the local and the GMT date agree
    // The starting folder is kept so TearDown can return to it; every test then runs with `here`
    // as its current folder.
    was = fs::current_path();
    here = testenv::tempDir() + "cwd/";
    fs::create_directories(here);
    fs::current_path(here);
    // prefix comes from the executable's path, so every store name is built as here + prefix + a
    // suffix.
    prefix = TosFiles::ExtractFilePrefix(exePath());
    // withSlash lets tests append file names straight to docs.
    docs = withSlash(TosFiles::LocationOf(5));
    fs::create_directories(docs);
  }
  // Runs the steps of SetUp in reverse: the store is shut down, and so written, before the folder
  // and clock are restored and freeOs undoes createOs.
  void TearDown() override {
    recentShutDown();
    fs::current_path(was);
    setClockForTesting(0);
    freeOs();
  }
  // A store file of the current folder, written before the store is made.
  void writeStore(const std::string& suffix, const std::string& text) {
    // Binary mode keeps the "\r\n" line ends byte for byte; the file must exist before
    // createRecent, which reads it at start.
    std::ofstream(here + prefix + suffix, std::ios::binary) << text;
  }
  // An empty string stays empty; "a" becomes "a/", and "a/" is returned as it is.
  static std::string withSlash(std::string s) { return s.empty() || s.back() == '/' ? s : s + "/"; }

  fs::path was;
  std::string here, prefix, docs;
};

// Two layouts: without a folder named like the prefix the stores sit beside it as
// "-recent.ini"/"-columns.ini"; with that folder they go inside it.
TEST_F(Stores, StoresLieBesideEachOtherAndStayWhereTheyWereWhenTheFolderChanges) {
  struct Case {
    const char* id;
    bool folderP;
    const char *recentName, *columnsName;
  } cases[] = {{"no folder P", false, "-recent.ini", "-columns.ini"},
               {"folder P", true, "/recent.ini", "/columns.ini"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Only the second case makes the folder, so the first case must run first to see the layout
    // without it.
    if (c.folderP) fs::create_directories(here + prefix);
    createRecent();
    EXPECT_EQ(recent->recentFileName(), here + prefix + c.recentName);
    EXPECT_EQ(recent->columnsFileName(), here + prefix + c.columnsName);
    // The folder changes during the run: the stores are written where they were read.
    const std::string elsewhere = testenv::tempDir() + "elsewhere/";
    fs::create_directories(elsewhere);
    fs::current_path(elsewhere);
    // Both stores are changed so that shutdown has something to write to each.
    recent->add("maps", docs + "a.dra");
    recent->updateCol("towns.dbf", "name", ftString, 150, true);
    recentShutDown();
    EXPECT_TRUE(fs::exists(here + prefix + c.recentName));
    EXPECT_TRUE(fs::exists(here + prefix + c.columnsName));
    // Changing the current folder must not move the writes: nothing lands in the new folder.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Back to here, so the next case's createRecent resolves its names in the same folder.
    fs::current_path(here);
  }
}

// The program names its configuration folder: the stores go there, not where it was started.
TEST_F(Stores, AFolderNamedByTheProgramTakesTheStores) {
  const std::string cfg = testenv::tempDir() + "config/";
  fs::create_directories(cfg);
  // The folder is given without its trailing slash, yet the file lands at cfg + prefix, so the
  // store adds the separator itself.
  setRecentStoreFolder(cfg.substr(0, cfg.size() - 1));
  createRecent();
  recent->add("maps", docs + "a.dra");
  recentShutDown();
  // Clearing the folder makes the next createRecent fall back to the current folder, which the
  // final check confirms.
  setRecentStoreFolder("");
  EXPECT_TRUE(fs::exists(cfg + prefix + "-recent.ini"));
  EXPECT_FALSE(fs::exists(here + prefix + "-recent.ini"));
  createRecent();
  EXPECT_EQ(recent->recentFileName(), here + prefix + "-recent.ini");
}

TEST_F(Stores, PickerFlowWritesDocumentTokensTheGroupFolderAndKeepsTheTwelveNewest) {
  createRecent();
  EXPECT_EQ(recent->MyDocuments(), docs);
  fs::create_directories(docs + "maps");
  // What the picker does after each confirmed open: the folder, then the file.
  for (int i = 0; i < 15; ++i) {
    // Each pick is one minute later, so the times order the entries strictly: pick 14 is the
    // newest, written as 13:14 local.
    setClockForTesting(utc(2024, 6, 30, 12, i));
    // The picker remembers the group's folder before adding the file, the same order as after a
    // real confirmed open.
    recent->setRecent("locations", docs + "maps/");
    recent->add("locations", docs + "maps/a" + std::to_string(i) + ".dra");
  }
  EXPECT_EQ(recent->getrecent("locations"), docs + "maps/");
  recentShutDown();

  // An outside reader of ini files sees the token forms and the times.
  const std::string file = here + prefix + "-recent.ini";
  // Only '=' separates keys from values, interpolation is off so no character in a value is
  // expanded, and optionxform=str keeps keys in their stored case.
  const std::string py =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(delimiters=('=',),interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-8')\n"
      "print(c['groups']['locations'])\n"
      "print(len(c['locations']))\n"
      "print(c['locations']['<mydocs>maps/a14.dra'])\n";
  testenv::writeFile("read.py", py);
  int status = -1;
  const std::string out =
      testenv::runCommand("/usr/bin/python3 " + testenv::tempDir() + "read.py '" + file + "'", &status);
  ASSERT_EQ(status, 0) << out;
  // All 15 values are in the file at this point; the twelve-entry limit is applied when the store
  // is read back below.
  EXPECT_EQ(out, "<mydocs>maps/\n15\n2024-06-30 13:14:00\n");  // local time: London is an hour ahead

  // Reading the store again trims the group to its twelve newest entries and drops the rest from
  // the ini too.
  createRecent();
  TStringList& l = recent->getGroup("locations");
  ASSERT_EQ(l.count(), 12);
  // Entry k is pick 14 - k: the first is a14 and the twelfth is a3.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(l[k], docs + "maps/a" + std::to_string(14 - k) + ".dra");
  EXPECT_GT(recent->timeOf(0), recent->timeOf(11));
  EXPECT_EQ(recent->ini->valueCount("locations"), 12) << "the three oldest are forgotten";
}

TEST_F(Stores, GroupQueriesReadWhatTheyCanAndFilterByType) {
  // The group's folder token points to a folder that does not exist; the line with "yesterday" and
  // the line with an empty key cannot be read; the last key holds one folder and two picked names
  // separated by '|'.
  writeStore("-recent.ini",
             "[groups]\r\nmaps=<root>nowhere\r\n\r\n"
             "[maps]\r\n"
             "/data/old.dra=2023-01-01 10:00:00\r\n"
             "/data/roads.gpkg[roads]=2024-05-01 10:00:00\r\n"
             "/data/new.dra=2024-06-01 10:00:00\r\n"
             "/data/same1.dra=2024-04-01 10:00:00\r\n"
             "/data/same2.dra=2024-04-01 10:00:00\r\n"
             "/data/bad.dra=yesterday\r\n"
             "=2024-01-01 10:00:00\r\n"
             "/data/dir/|a.dra|b.dra=2024-03-01 10:00:00\r\n");
  createRecent();
  TStringList& all = recent->getGroup("maps");
  const std::vector<std::string> want{"/data/new.dra",   "/data/roads.gpkg[roads]", "/data/same2.dra",
                                      "/data/same1.dra", "/data/dir/|a.dra|b.dra",  "/data/old.dra"};
  // same2 and same1 carry the same stamp, so the later line, same2, is listed first.
  EXPECT_EQ(all.lines(), want) << "newest first; of equal times the later line first; unreadable lines dropped";
  // Only the six readable lines remain in the ini: the unreadable ones are removed from the store,
  // not merely skipped.
  EXPECT_EQ(recent->ini->valueCount("maps"), 6);
  // Five of the six match the .dra type: roads.gpkg does not, and the '|' line counts because its
  // picks are drawings.
  TStringList& dra = recent->recentFilesOfType("maps", TosFileTypes::getFileType("x.dra"));
  EXPECT_EQ(dra.count(), 5) << "the multiple pick is of drawings too";
  // A remembered folder that is gone: the current folder.
  EXPECT_EQ(recent->getrecent("maps"), here);
  EXPECT_EQ(recent->getrecent("never"), here);
  // Once defaultdir is set it replaces the current folder as the answer for a group that has no
  // folder of its own.
  recent->defaultdir = docs;
  EXPECT_EQ(recent->getrecent("never"), docs);

  // With existence checks, entries of files that are gone are forgotten; a table's file counts.
  fs::create_directories(here + "d");
  std::ofstream(here + "d/t.gpkg") << "x";
  recent->add("live", here + "d/t.gpkg[roads]");
  recent->add("live", here + "d/gone.dra");
  // The existence check is switched on after both adds, so it is getGroup that removes gone.dra,
  // from both the list and the ini.
  recent->checkExist = true;
  EXPECT_EQ(recent->getGroup("live").lines(), std::vector<std::string>{here + "d/t.gpkg[roads]"});
  EXPECT_EQ(recent->ini->valueCount("live"), 1);
}

TEST_F(Stores, ColumnSettingsNotViewedFor180DaysArePurgedAtStart) {
  // The cases are: a section with only a date is dropped; 181 days old is dropped while exactly
  // 180 is kept; a date that cannot be read is dropped; a section without a date gets today's; and
  // "data options" holds defaults rather than per-file settings.
  writeStore("-columns.ini",
             "[only date]\r\nlast viewed=2024-06-01\r\n\r\n"
             "[181 days]\r\nname=no,80\r\nlast viewed=2024-01-01\r\n\r\n"
             "[180 days]\r\nname=no,80\r\nlast viewed=2024-01-02\r\n\r\n"
             "[not a date]\r\nname=no,80\r\nlast viewed=2024-13-45\r\n\r\n"
             "[never viewed]\r\nname=no,80\r\nsize=yes,120\r\n\r\n"
             "[data options]\r\nQY:datafirst=yes\r\n\r\n");
  createRecent();
  TQYini& d = recent->dataSettings();
  EXPECT_FALSE(d.sectionExists("only date"));
  EXPECT_FALSE(d.sectionExists("181 days"));
  EXPECT_TRUE(d.sectionExists("180 days"));
  EXPECT_FALSE(d.sectionExists("not a date"));
  // The section without a date is stamped with the pinned day instead of being purged.
  EXPECT_EQ(d.readString("never viewed", "last viewed", ""), "2024-06-30");
  EXPECT_EQ(d.readString("data options", "QY:datafirst", ""), "yes") << "defaults are no per-file settings";

  // Viewed during the run: its date is renewed when the store is written.
  Tcolumns cols;
  cols.Add(ftString, "name");
  // getcolumns applies "no,80", hiding the column, and records the section as viewed, which renews
  // its date at shutdown.
  recent->getcolumns("180 days", cols);
  EXPECT_TRUE(cols.item(0)->hidden);
  recentShutDown();
  const std::string text = testenv::readFile(here + prefix + "-columns.ini");
  // The date is rewritten in place after the existing column key, in the same "\r\n" layout.
  EXPECT_NE(text.find("[180 days]\r\nname=no,80\r\nlast viewed=2024-06-30\r\n"), std::string::npos) << text;
}

TEST_F(Stores, ColumnSettingsWrittenAndApplied) {
  createRecent();
  Tcolumns cols;
  cols.setname = "towns.dbf";
  Tcolumn* name = cols.Add(ftString, "name");
  Tcolumn* pop = cols.Add(ftInteger, "population");

  // A value is written as "yes" or "no", then the width, then the pick list if there is one; when
  // all three match the defaults (shown, 200 wide for ftString, no list) the key is removed.
  struct UpdateCase {
    const char* id;
    bool hidden;
    int width;
    const char* pick;
    const char* stored;  // "" when the key is removed
  } updates[] = {
      {"default: removed", false, 200, "", ""},
      {"wider", false, 150, "", "yes,150"},
      {"hidden", true, 200, "", "no,200"},
      {"pick list", false, 200, "towns", "yes,200,towns"},
  };
  for (const UpdateCase& u : updates) {
    SCOPED_TRACE(u.id);
    name->hidden = u.hidden;
    name->width = u.width;
    name->pickListName = u.pick;
    recent->updateCol(*name);
    EXPECT_EQ(recent->dataSettings().readString("towns.dbf", "name", ""), u.stored);
  }

  struct ValueCase {
    const char* id;
    const char* file;
    const char* column;
    int type, width;
    bool visible;
    const char* stored;
  } values[] = {
      {"as by default", "roads.shp", "kind", ftString, 200, true, ""},
      {"hidden", "roads.shp", "kind", ftString, 200, false, "no,200"},
      {"width 0 takes the type's", "roads.shp", "lanes", ftInteger, 0, false, "no,80"},
      {"no file: live", "", "kind", ftBoolean, 70, true, "yes,70"},
      {"hidden by default", "roads.shp", "QY:datafirst", ftString, 200, false, ""},
  };
  for (const ValueCase& v : values) {
    SCOPED_TRACE(v.id);
    recent->updateCol(v.file, v.column, v.type, v.width, v.visible);
    EXPECT_EQ(recent->dataSettings().readString(*v.file ? v.file : "live", v.column, ""), v.stored);
  }
  // lanes was stored as "no,80" just above; a column that was never stored counts as visible.
  EXPECT_FALSE(recent->ColVisible("roads.shp", "lanes"));
  EXPECT_TRUE(recent->ColVisible("roads.shp", "unknown"));
  // "QY:" columns start hidden and become visible only through "data options", as the write below
  // shows.
  EXPECT_FALSE(recent->ColVisible("roads.shp", "QY:stylename"));
  recent->dataSettings().writestring("data options", "QY:stylename", "yes");
  EXPECT_TRUE(recent->ColVisible("roads.shp", "QY:stylename"));

  // Applying: the stored value sets visibility, width and pick list; a bad width keeps the column's.
  recent->dataSettings().writestring("towns.dbf", "name", "no,120,towns");
  recent->dataSettings().writestring("towns.dbf", "population", "yes,wide");
  pop->width = 80;
  recent->getcolumns("towns.dbf", cols);
  EXPECT_TRUE(name->hidden);
  EXPECT_EQ(name->width, 120);
  EXPECT_EQ(name->pickListName, "towns");
  // customWidth is set only when a stored width was read and applied.
  EXPECT_TRUE(name->customWidth);
  EXPECT_FALSE(pop->hidden);
  EXPECT_EQ(pop->width, 80);
  // getcolumns lists the file in viewed; that list decides whose last-viewed date is renewed at
  // shutdown.
  EXPECT_GE(recent->viewed.indexOf("towns.dbf"), 0);

  // With a list the store is not touched and nothing counts as viewed.
  TStringList lines;
  // The list form writes a bare "column=value" line, ignores the file name and leaves both the
  // store and viewed untouched.
  recent->updateCol(&lines, "ignored", "kind", ftString, 90, true);
  EXPECT_EQ(lines.lines(), std::vector<std::string>{"kind=yes,90"});
  EXPECT_TRUE(recent->ColVisible(&lines, "other.shp", "nothing"));
  EXPECT_LT(recent->viewed.indexOf("other.shp"), 0);
}

TEST_F(Stores, DefaultAttributesRoundTripAndVisibleFields) {
  createRecent();
  TQYini ini;
  Tcolumns cols;
  cols.Add(ftInteger, "lanes")->width = 60;
  Tcolumn* note = cols.Add(ftString, "note");
  note->hidden = true;
  note->deflt = "a, b";
  TStringList options;
  options.add("datafirst=yes");
  ini.writestring("drawing", "other", "kept");
  // field:gone names no column in cols, so saving removes it, while keys without the "field:"
  // prefix are kept.
  ini.writestring("drawing", "field:gone", "string,yes,10,");
  recent->saveDefaultAttributes(ini, "drawing", &cols, &options);
  EXPECT_EQ(ini.readString("drawing", "other", ""), "kept");
  EXPECT_EQ(ini.readString("drawing", "field:gone", "none"), "none");
  // The value is type, visibility, width and then the default, taken whole after the third comma,
  // so "a, b" keeps its own comma.
  EXPECT_EQ(ini.readString("drawing", "field:note", ""), "string,no,200,a, b");

  Tcolumns back;
  TStringList opts;
  // The columns come back in the order they were saved, with their types, widths, hidden flags and
  // defaults.
  recent->getDefaultAttributes(ini, "drawing", &back, &opts);
  ASSERT_EQ(back.count(), 2);
  EXPECT_EQ(back.item(0)->datatype(), ftInteger);
  EXPECT_EQ(back.item(0)->width, 60);
  EXPECT_TRUE(back.item(1)->hidden);
  EXPECT_EQ(back.item(1)->deflt, "a, b");
  EXPECT_EQ(opts.lines(), std::vector<std::string>{"datafirst=yes"});

  // Existing columns only: known names change, nothing is added.
  Tcolumns mine;
  // "NOTE" matches the stored "note", so names are compared without regard to case; no second
  // column is added.
  mine.Add(ftString, "NOTE");
  recent->getExistingDefaultAttributes(ini, "drawing", &mine, &opts);
  ASSERT_EQ(mine.count(), 1);
  EXPECT_TRUE(mine.item(0)->hidden);
  recent->getDefaultAttributes(ini, "drawing", nullptr, &opts);  // no list: nothing happens

  struct FieldsCase {
    const char* id;
    std::vector<std::string> lines;
    std::vector<int> want;
  } cases[] = {
      {"none stored", {}, {-3, -4, -10, -2, -16, -5, -8, -6}},
      {"two", {"QY:3=yes", "QY:12=yes"}, {-3, -12}},
      {"long keys and words skipped", {"QY:123=yes", "QY:ab=yes", "QY:5=yes"}, {-5}},
  };
  for (const FieldsCase& c : cases) {
    SCOPED_TRACE(c.id);
    TQYini f;
    // writestring with a single "key=value" line adds that line to the section.
    for (const std::string& l : c.lines) f.writestring("default attributes", l);
    std::vector<int> fields;
    Trecent::getVisibleFields(f, "", fields);
    EXPECT_EQ(fields, c.want);
  }
}

TEST_F(Stores, EpsgCodesOfTheLast30DaysAndFonts) {
  // Measured from the pinned noon, 32633 is 31 days old and dropped, and 27700 has no readable
  // stamp; both are also removed from the ini.
  writeStore("-recent.ini",
             "[epsg]\r\n4326=2024-06-20 10:00:00\r\n32633=2024-05-30 11:00:00\r\n2056=2024-06-29 10:00:00\r\n"
             "27700=garbage\r\n3857=2024-06-10 10:00:00\r\n\r\n"
             "[fonts]\r\nArial=0\r\nCabin=1\r\n\r\n");
  createRecent();
  EXPECT_EQ(recent->fonts.lines(), (std::vector<std::string>{"Arial", "Cabin"}));
  TStringList& codes = recent->recentEPSG();
  // The returned order is not the order of the stamps: 3857 is the oldest of the three and 2056
  // the newest.
  EXPECT_EQ(codes.lines(), (std::vector<std::string>{"4326", "3857", "2056"})) << "31 days and garbage dropped";
  EXPECT_FALSE(recent->ini->valueExists("epsg", "32633"));
  EXPECT_FALSE(recent->ini->valueExists("epsg", "27700"));
  // With a limit of 2, the oldest stamp, 3857, is dropped and the other two keep their order.
  EXPECT_EQ(recent->recentEPSG(2).lines(), (std::vector<std::string>{"4326", "2056"})) << "the least recent goes";

  recent->addEPSG("25832");
  // The stamp is written in local time: the pinned 12:00 is stored as 13:00.
  EXPECT_EQ(recent->ini->readString("epsg", "25832", ""), "2024-06-30 13:00:00");
  // The font list holds six, newest first: A to E push out Cabin, then re-adding Cabin moves it to
  // the front and pushes out Arial, giving no duplicate.
  for (const char* f : {"A", "B", "C", "D", "E", "Cabin"}) recent->addfont(f);
  EXPECT_EQ(recent->fonts.lines(), (std::vector<std::string>{"Cabin", "E", "D", "C", "B", "A"}));
  recentShutDown();
  createRecent();
  EXPECT_EQ(recent->fonts.lines(), (std::vector<std::string>{"Cabin", "E", "D", "C", "B", "A"}));
  // The documents folder is written as the token "Documents/" and turned back into the full path;
  // a path that no mapping covers comes back as it was.
  EXPECT_EQ(recent->MyDocPath(docs + "x.dra"), "Documents/x.dra");
  EXPECT_EQ(recent->UnMyDocPath("Documents/x.dra"), docs + "x.dra");
  EXPECT_EQ(recent->MappedPath("/srv/share/x.dra"), "/srv/share/x.dra");
}

TEST_F(Stores, DamagedStoreFilesAreReadAsFarAsSensible) {
  std::string many = "[groups]\r\n";
  // 10,000 groups, each naming a folder in [groups] and holding a one-entry section.
  for (int i = 0; i < 10000; ++i) many += "g" + std::to_string(i) + "=/data/\r\n";
  for (int i = 0; i < 10000; ++i) many += "[g" + std::to_string(i) + "]\r\n/data/f.dra=2024-01-01 00:00:00\r\n";
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131) & 0xFF);
  struct Case {
    const char* id;
    std::string recentText, columnsText;
  } cases[] = {
      {"empty", "", ""},
      {"binary", binary, "[x]\r\n" + binary},
      {"10,000 groups", many, ""},
      {"100 KB key", "[maps]\r\n/" + std::string(100000, 'k') + ".dra=2024-06-01 10:00:00\r\n", ""},
      {"no equals signs", "[maps]\r\nrubbish\r\n[epsg]\r\nzz\r\n=\r\n", "[t.dbf]\r\nname\r\nlast viewed\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    writeStore("-recent.ini", c.recentText);
    writeStore("-columns.ini", c.columnsText);
    // Each case must load, answer queries, accept a new entry and be written and read again
    // without failing.
    createRecent();
    TStringList& l = recent->getGroup("maps");
    // No damaged input can yield more than one readable entry in "maps".
    EXPECT_LE(l.count(), 1);
    (void)recent->getGroup("g9999");
    (void)recent->recentEPSG();
    Tcolumns cols;
    cols.Add(ftString, "name");
    recent->getcolumns("t.dbf", cols);
    recent->add("maps", "/data/ok.dra");
    recentShutDown();
    createRecent();
    EXPECT_GE(recent->getGroup("maps").indexOf("/data/ok.dra"), 0) << "the store is written again in order";
    recentShutDown();
  }
  // Names that would read back as other keys are not stored.
  createRecent();
  // A key containing '=' or a line break would read back split or as another key, so neither is
  // added; the one value left is ok.dra from the loop.
  recent->add("maps", "/data/a=b.dra");
  recent->add("maps", "/data/line\nbreak.dra");
  EXPECT_EQ(recent->ini->valueCount("maps"), 1);
}

TEST_F(Stores, StampsAreReadStrictly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"2024-06-30", true},       {"2024-06-30 13:14:15", true}, {"2024-02-30", false},
               {"2024-06-30 25:00:00", false}, {"2024-06", false},        {"yesterday", false},
               {"", false},                {"2024-06-30 13:14", false},   {"2024-06-30x", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double jd = 0;
    EXPECT_EQ(stampToJulian(c.text, jd), c.ok);
  }
  double a = 0, b = 0;
  ASSERT_TRUE(stampToJulian("2024-06-30", a));
  ASSERT_TRUE(stampToJulian("2024-06-30 12:00:00", b));
  // Noon lies half a day after the date alone, so the two Julian values differ by 0.5.
  EXPECT_DOUBLE_EQ(b - a, 0.5);
}

// ---------------------------------------------------------------------------------------------
// Existence tests

class Existence : public ::testing::Test {
 protected:
  // Clears the test hook, then waits up to 500 × 10 ms = 5 s for workers a test left behind, so
  // that none is still running when the next test starts.
  void TearDown() override {
    existenceCheck = nullptr;
    // Workers left behind by a test finish before the next one.
    for (int i = 0; i < 500 && existWorkersRunning() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
};

TEST_F(Existence, FilesAndFolders) {
  const std::string dir = testenv::tempDir();
  const std::string file = testenv::writeFile("here.txt", "x");
  struct Case {
    const char* id;
    std::string name;
    bool file, folder;
  } cases[] = {
      {"file", file, true, false},
      {"folder", dir, false, true},
      {"folder without slash", dir.substr(0, dir.size() - 1), false, true},
      {"missing", dir + "missing", false, false},
      {"empty", "", false, false},
      {"root", "/", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // fileExistsEx is false for folders and DirectoryExistsEx is false for files; an empty name is
    // neither, and "/" is a folder.
    EXPECT_EQ(fileExistsEx(c.name), c.file);
    EXPECT_EQ(DirectoryExistsEx(c.name, 200), c.folder);
  }
  // One trailing separator is dropped before the test.
  std::string asked;
  // The hook replaces the real test and receives the name and the limit, so the name actually
  // tested can be seen.
  existenceCheck = [&asked](const std::string& n, int) {
    asked = n;
    return true;
  };
  EXPECT_TRUE(DirectoryExistsEx("/data/", 1000));
  EXPECT_EQ(asked, "/data");
}

TEST_F(Existence, AHungTestAnswersMissingAtTheLimitAndTheLoopGoesOn) {
  // The stand-in for a dead network mount: blocks until released (at most 5 s).
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
  };
  // The worker's copy of the shared pointer keeps Gate alive after this test returns, while a hung
  // worker may still be waiting on it.
  auto gate = std::make_shared<Gate>();
  existenceCheck = [gate](const std::string&, int) {
    std::unique_lock<std::mutex> lock(gate->m);
    gate->cv.wait_for(lock, std::chrono::seconds(5), [&] { return gate->open; });
    return true;
  };
  // This fixture does not set up a desktop, and the timer and idle calls below need one.
  resetDesktop(std::make_unique<THeadlessBackend>());
  int ticks = 0;
  // A 10 ms timer counts ticks, showing whether the interface thread's loop runs again once the
  // call has returned.
  desktop().setTimer(10, [&ticks] { ++ticks; });
  for (int limit : {100, 300}) {
    SCOPED_TRACE(limit);
    const auto t0 = std::chrono::steady_clock::now();
    // The hook cannot answer before the gate opens, so each call gives up at its limit and reports
    // the folder missing.
    EXPECT_FALSE(DirectoryExistsEx("/mnt/dead/share", limit));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(ms, limit - 5);
    // Answered at the limit, not when the mount gives up after 5 s; a busy machine may add a
    // second before this thread runs again.
    EXPECT_LE(ms, limit + 1500);
    // The interface thread is free again: its timers tick.
    const int before = ticks;
    // Five rounds of a 20 ms idle give about 100 ms, room for several 10 ms ticks.
    for (int i = 0; i < 5; ++i) {
      desktop().idle(20);
      desktop().processMessages();
    }
    EXPECT_GT(ticks, before);
  }
  // Each timed-out call left one worker blocked on the gate: two limits, two workers.
  EXPECT_EQ(existWorkersRunning(), 2) << "both workers still wait on the mount";
  {
    // open is set under the lock and then every waiter is woken, so the blocked workers return and
    // TearDown's wait ends early.
    std::lock_guard<std::mutex> lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Picked-files table

TEST_F(Stores, PickedFilesTableUpdatesOneRowPerFileAndTable) {
  const std::string path = testenv::tempDir() + "picks.db";
  auto db = TliteDB::create();
  ASSERT_TRUE(db->setfile(path));
  // The test makes the table itself; Trecent2 writes into an existing "files" table.
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE files (name TEXT, `table` TEXT, type INTEGER, datetime REAL)"));
  // Trecent2 takes ownership of the database handle.
  recent2 = std::make_unique<Trecent2>(std::move(db));
  // The name must come back byte for byte and the table must still exist, so quotes and SQL text
  // in a name are stored as plain text.
  const std::string odd = "/data/o'neil \"x\"; DROP TABLE files; --.shp";
  setClockForTesting(utc(2024, 6, 30, 10));
  recent2->add("/data/a.gpkg");
  recent2->add("/data/a.gpkg", "roads");
  recent2->add(odd);
  setClockForTesting(utc(2024, 6, 30, 11));
  // Same file, no table: the existing row is updated, so rows are keyed by file name and table
  // together.
  recent2->add("/data/a.gpkg");  // again: the same row, a later time
  // Destroying recent2 releases the database before the sqlite3 program reads the file.
  recent2.reset();

  int status = -1;
  // type > 0 prints as 1, and printf fixes the time to six decimals so it can be compared as text.
  const std::string out = testenv::runCommand(
      "sqlite3 -separator '|' '" + path + "' 'SELECT name, `table`, type > 0, printf(\"%.6f\", datetime) FROM files ORDER BY rowid'",
      &status);
  ASSERT_EQ(status, 0) << out;
  // 45473 + 11/24 = 45473.458333 and 45473 + 12/24 = 45473.5, in days.
  const std::string t10 = "45473.458333", t11 = "45473.500000";  // 2024-06-30 11:00 and 12:00 local
  // The first row keeps its rowid but now has the later time; the row with table "roads" and the
  // odd name keep the earlier one.
  EXPECT_EQ(out, "/data/a.gpkg||1|" + t11 + "\n/data/a.gpkg|roads|1|" + t10 + "\n" + odd + "||1|" + t10 + "\n");
}

}  // namespace
