// TQYini: the file layout as read and written, key lookup, typed values, tokens, change tracking,
// saves that fail or are killed half-way, and the program settings file.
#include "core/TQYini.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "core/os_files.h"
#include "core/r_LiteIni.h"
#include "core/r_base.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tests/core/ini_roundtrip.h"
#include "tests/support/testenv.h"

#include <cstdlib>
#include <filesystem>
#include <random>

namespace {
struct IniFixture : ::testing::Test {
  // The ini folder is made here because several tests only name a path in it, such as auto.ini or
  // place.ini, and expect a save to land there.
  void SetUp() override {
    createOs();
    testenv::writeFile("ini/.keep", "");  // the folder the tests' files go to
  }
  void TearDown() override { freeOs(); }
  std::string file(const std::string& rel, const std::string& bytes) { return testenv::writeFile(rel, bytes); }
};

// Section b has a header but no lines, so it counts when read yet is dropped on save; each kept
// section is written with CRLF endings and a blank line after it.
TEST_F(IniFixture, ReadsSectionsAndWritesOnlyThoseWithLines) {
  const std::string name = file("ini/a.ini", "[a]\r\nx=1\r\n\r\n[b]\r\n");
  {
    TQYini ini(name);
    EXPECT_TRUE(ini.valid);
    ASSERT_EQ(ini.sections().count(), 2);
    EXPECT_EQ(ini.valueCount("a"), 1);
    EXPECT_EQ(ini.valueCount("B"), 0);
    EXPECT_FALSE(ini.changed);
    // The block closes the object before the file is read back below.
    ASSERT_TRUE(ini.saveAs(name));
  }
  EXPECT_EQ(testenv::readFile(name), "[a]\r\nx=1\r\n\r\n");
}

// A settings file holding a save cut off part way that cannot be finished (its record gone, the
// file still marked with it) may mix two saves: both containers read it as it stands, say why,
// and never save what they read over it; a new file of the same name is theirs again.
TEST_F(IniFixture, AFileWithAnUnfinishedSaveIsReadButNotSavedOver) {
  const std::string text = "[a]\r\nx=1\r\n\r\n";
  const std::string name = file("ini/unfinished.ini", text);
  const std::string record = testenv::tempDir() + "ini/.unfinished.ini.~copy-abcdef";
  // The extended attribute names a copy record that does not exist, which marks the file as
  // holding a save cut off part way.
  ASSERT_EQ(::setxattr(name.c_str(), "user.kestrova.copy", record.data(), record.size(), 0), 0);
  {
    TQYini ini(name);
    EXPECT_EQ(ini.readString("a", "x", ""), "1");
    EXPECT_NE(ini.readOnlyWhy().find("missing"), std::string::npos) << ini.readOnlyWhy();
    ini.writestring("a", "x", "2");
    EXPECT_FALSE(ini.save());
    // The refused save reports the same text as readOnlyWhy.
    EXPECT_EQ(ini.saveError(), ini.readOnlyWhy());
    ASSERT_TRUE(ini.saveAs(testenv::tempDir() + "ini/elsewhere.ini"));  // another file is written
  }
  {
    // TiniLite, opened after the first object is gone, reads the same file and refuses UpdateFile
    // for the same reason.
    TiniLite lite(name);
    EXPECT_EQ(lite.readString("a", "x", ""), "1");
    EXPECT_NE(lite.readOnlyWhy().find("missing"), std::string::npos) << lite.readOnlyWhy();
    lite.writeString("a", "x", "3");
    EXPECT_FALSE(lite.UpdateFile());
  }
  // Neither object's end wrote over the marked file, though both held edits.
  EXPECT_EQ(testenv::readFile(name), text);
  EXPECT_EQ(testenv::readFile(testenv::tempDir() + "ini/elsewhere.ini"), "[a]\r\nx=2\r\n\r\n");
  // Removing the file drops its attribute, so a new file under the same name opens with no reason
  // to refuse saves.
  std::filesystem::remove(name);
  TQYini fresh(file("ini/unfinished.ini", text));
  EXPECT_EQ(fresh.readOnlyWhy(), "");
}

TEST_F(IniFixture, OddLinesFollowTheReadingRules) {
  TQYini ini(file("ini/odd.ini", "[s]\n  Key = 5 \nnoequals\n[abc] ; note\ny=2\n[\nz=3\n"));
  // Lookup ignores case in section and key names and trims the blanks round "Key" and "5".
  EXPECT_EQ(ini.readString("S", "key", "d"), "5");
  EXPECT_FALSE(ini.valueExists("s", "key"));  // the name lookup there is not trimmed
  // A line without '=' holds no value, so the default comes back.
  EXPECT_EQ(ini.readString("s", "noequals", "d"), "d");
  // A header keeps everything after its first character except the last one, wherever ']' is:
  // "[abc] ; note" gives the section "abc] ; not".
  EXPECT_TRUE(ini.sectionExists("abc] ; not"));
  EXPECT_EQ(ini.readString("abc] ; not", "y", ""), "2");
  EXPECT_EQ(ini.readString("", "z", ""), "3");  // a bare "[" opens a section with no name
}

TEST_F(IniFixture, FilesThatCannotBeUsedLeaveDefaultsAndAreReplacedOnSave) {
  // The binary case is built with an explicit length so its leading NUL byte is kept.
  struct Case { const char* id; std::string bytes; } cases[] = {
      {"no bracket first", "x=1\n[a]\ny=2\n"}, {"empty", ""}, {"binary", std::string("\0\1[a]", 5)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = file(std::string("ini/bad-") + c.id + ".ini", c.bytes);
    TQYini ini(name);
    // Even the [a] section further down the first case is not read once the first line is no
    // header.
    EXPECT_FALSE(ini.valid);
    EXPECT_EQ(ini.sections().count(), 0);
    EXPECT_EQ(ini.readInteger("a", "y", 7), 7);
    ini.writeInteger("a", "y", 3);
    // Saving writes a whole new file from memory; nothing of the unusable bytes survives.
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(testenv::readFile(name), "[a]\r\ny=3\r\n\r\n");
  }
  // A folder where the file should be: unreadable, defaults.
  testenv::writeFile("ini/isdir.ini/x", "");
  // Reading a folder in place of a file gives defaults rather than failing.
  TQYini dirIni(testenv::tempDir() + "ini/isdir.ini");
  EXPECT_EQ(dirIni.readString("a", "b", "def"), "def");
  // Cleared so the object's end makes no attempt to save over the folder.
  dirIni.changed = false;
}

TEST_F(IniFixture, NonAsciiNamesSurviveRepeatedSaves) {
  const std::string name = testenv::tempDir() + "ini/place.ini";
  {
    TQYini ini(name);
    // No save is called: the object's end at the close of the block writes the file, as the next
    // read shows.
    ini.writestring("Zürich", "東京", "Größe=1; 東京");
    ini.writeFilename("Zürich", "file", testenv::tempDir() + "ini/maps/Zürich.bmp");
  }
  for (int i = 0; i < 3; ++i) {
    TQYini ini(name);
    // Section lookup ignores case beyond ASCII too, and the '=' and ';' inside the value come back
    // as written.
    ASSERT_EQ(ini.readString("zürich", "東京", ""), "Größe=1; 東京") << i;
    ini.writeInteger("Zürich", "n", i);
  }
  const std::string bytes = testenv::readFile(name);
  // Nine bytes, since ü takes two in UTF-8: the file starts with the header itself, with no
  // byte-order mark before it.
  EXPECT_EQ(bytes.substr(0, 9), "[Zürich]");
  // The bitmap lies under the file's own folder, so its path is stored with the <root> token.
  EXPECT_NE(bytes.find("file=<root>maps/Zürich.bmp"), std::string::npos);
  TQYini ini(name);
  EXPECT_EQ(ini.readFilename("Zürich", "file", ""), testenv::tempDir() + "ini/maps/Zürich.bmp");

  // Other encodings are read: a byte-order mark, or Windows-1252 bytes.
  TQYini bom(file("ini/bom.ini", "\xEF\xBB\xBF[Z\xC3\xBCrich]\r\nk=v\r\n"));
  EXPECT_EQ(bom.readString("Zürich", "k", ""), "v");
  // The single byte after Z is read as Windows-1252, so the UTF-8 name finds the section.
  TQYini cp(file("ini/1252.ini", "[Z\xFCrich]\r\nk=v\r\n"));
  EXPECT_EQ(cp.readString("Zürich", "k", ""), "v");
}

TEST_F(IniFixture, TypedValues) {
  TQYini ini;
  ini.writestring("c", "rgb", "10,20");
  // Only red and green are given, so blue comes from the default: 10 + 20 × 256 + 255 × 65536.
  EXPECT_EQ(ini.readRGB("c", "rgb", 0xFF0000), 10 + 20 * 256 + 0xFF * 65536);
  ini.writeRGB("c", "rgb2", 0x123456);
  // Written red first: 0x56 is 86, 0x34 is 52, 0x12 is 18.
  EXPECT_EQ(ini.readString("c", "rgb2", ""), "86,52,18");
  // A component above 255 keeps its low byte: 300 becomes 44.
  EXPECT_EQ(TQYini::RGBstr("300,1,2"), 44 + 256 + 2 * 65536);
  ini.writeFloatUK("f", "half", 0.5);
  // Floats are written with a point and eight decimals.
  EXPECT_EQ(ini.readString("f", "half", ""), "0.50000000");
  ini.writestring("f", "grouped", "1,234.5");
  // The comma is taken as a thousands separator, so "1,234.5" reads as 1234.5.
  EXPECT_DOUBLE_EQ(ini.readFloatUK("f", "grouped", 0), 1234.5);
  EXPECT_DOUBLE_EQ(ini.readFloatUK("f", "missing", 2.25), 2.25);
  ini.writestring("f", "junk", "abc");
  // Text that is no number gives 0, not the default, for floats and integers alike; the default is
  // used when the key is missing.
  EXPECT_EQ(ini.readFloatUK("f", "junk", 1), 0);
  EXPECT_EQ(ini.readInteger("f", "junk", 1), 0);
  EXPECT_EQ(ini.readFloat("f", "half", 0), 0.5);
  // 4000000000 is above the signed 32-bit range yet reads back unchanged.
  ini.writeCardinal("n", "big", 4000000000u);
  EXPECT_EQ(ini.readCardinal("n", "big", 0), 4000000000u);
  std::vector<uint8_t> blob{0x00, 0xAB, 0x7F}, back;
  ini.writeBinaryStream("b", "blob", blob);
  // Each byte is stored as two upper-case hex digits; the read returns the byte count.
  EXPECT_EQ(ini.readString("b", "blob", ""), "00AB7F");
  EXPECT_EQ(ini.readBinaryStream("b", "blob", back), 3u);
  EXPECT_EQ(back, blob);
  // The two-argument form takes a whole "name=value" line, splits it at the first '=' and trims
  // both parts.
  ini.writestring("kv", " name = some=thing ");
  EXPECT_EQ(ini.readString("kv", "name", ""), "some=thing");
  // ClearBlanks::Yes with an empty value removes the key instead of storing it blank.
  ini.writestring("kv", "name", "", TQYini::ClearBlanks::Yes);
  EXPECT_FALSE(ini.valueExists("kv", "name"));
  EXPECT_EQ(ini.wd("Hello"), "Hello");
}

TEST_F(IniFixture, ReadOrCreateWritesOnlyIntoAMissingSection) {
  TQYini ini;
  // Section s is missing, so the default is both returned and written.
  EXPECT_EQ(ini.readOrCreateString("s", "k", "d"), "d");
  EXPECT_TRUE(ini.valueExists("s", "k"));
  // s now exists, so "other" is read with its default but not added.
  EXPECT_EQ(ini.readOrCreateInteger("s", "other", 4), 4);
  EXPECT_FALSE(ini.valueExists("s", "other"));
}

TEST_F(IniFixture, TokensFollowTheFilesFolder) {
  TQYini ini;
  ini.setname("/data/maps/set.ini");
  // The folder keeps its trailing slash; the parent is one level up.
  EXPECT_EQ(ini.dir(), "/data/maps/");
  EXPECT_EQ(ini.parentDir(), "/data/");
  struct Case { std::string path, stored; } cases[] = {
      {"/data/maps/a.bmp", "<root>a.bmp"}, {"/data/other/b.bmp", "<root parent>other/b.bmp"},
      {"/elsewhere/c.bmp", "/elsewhere/c.bmp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ini.enToken(c.path), c.stored);
    EXPECT_EQ(ini.detoken(c.stored), c.path);
  }
  // Backslashes after a token become slashes.
  EXPECT_EQ(ini.detoken("<root>sub\\d.bmp"), "/data/maps/sub/d.bmp");
  // The leading folder argument takes the place of the file's folder as <root>, so
  // "/elsewhere/c.bmp" is stored as "<root>c.bmp".
  ini.writeFilename("/elsewhere/", "s", "k", "/elsewhere/c.bmp");
  EXPECT_EQ(ini.readString("s", "k", ""), "<root>c.bmp");
  TQYini bare;
  bare.setname("x.ini");
  EXPECT_EQ(bare.dir(), "");
}

TEST_F(IniFixture, EveryKindOfEditMarksTheFileChanged) {
  const std::string name = file("ini/ch.ini", "[a]\nx=1\n[b]\ny=2\n");
  using Edit = void (*)(TQYini&);
  struct Case { const char* id; Edit edit; } cases[] = {
      {"writestring", [](TQYini& i) { i.writestring("a", "x", "2"); }},
      {"EraseValue", [](TQYini& i) { i.EraseValue("a", "x"); }},
      {"EraseSection", [](TQYini& i) { i.EraseSection("b"); }},
      {"EraseAll", [](TQYini& i) { i.EraseAll(); }},
      {"ClearSection", [](TQYini& i) { i.ClearSection("a"); }},
      {"insertSection", [](TQYini& i) { i.insertSection(0, "new"); }},
      {"WriteSection", [](TQYini& i) { TStringList l; l.add("q=1"); i.WriteSection("a", l); }},
      {"getSection edit", [](TQYini& i) { i.getSection("a")->add("z=9"); }},
      {"created section edit", [](TQYini& i) { i.getOrCreateSection("c"); i.changed = false; i.getSection("c")->add("w=1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case opens a fresh read-only object, so no edit reaches ch.ini: the check at the end
    // still finds x=1 there.
    TQYini ini(name, TQYini::ReadOnly::Yes);
    ASSERT_FALSE(ini.changed);
    c.edit(ini);
    EXPECT_TRUE(ini.changed);
  }
  TQYini same(name, TQYini::ReadOnly::Yes);
  // Writing the value already held, and erasing a key that does not exist, leave changed false.
  same.writestring("a", "x", "1");  // the same line again
  same.EraseValue("a", "nothing");
  EXPECT_FALSE(same.changed);
}

TEST_F(IniFixture, AutoUpdateSavesEachWriteOnce) {
  const std::string name = testenv::tempDir() + "ini/auto.ini";
  TQYini ini(name);
  // With autoUpdate each write is saved at once, which clears changed.
  ini.autoUpdate = true;
  ini.writestring("s", "k", "v");
  EXPECT_FALSE(ini.changed);
  EXPECT_EQ(testenv::readFile(name), "[s]\r\nk=v\r\n\r\n");
}

TEST_F(IniFixture, FailedSaveKeepsOldFileAndChangedFlag) {
  const std::string name = file("ini/keep.ini", "[a]\r\nx=1\r\n\r\n");
  {
    TQYini ini(name);
    ini.writestring("a", "x", "2");
    // The test hook makes the next replace of this file fail.
    platform::failNextReplaceForTesting(name);
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(ini.changed);
    EXPECT_EQ(testenv::readFile(name), "[a]\r\nx=1\r\n\r\n");
    // Only one entry starting with "keep" is in the folder afterwards: the failed save left no
    // other file beside it.
    EXPECT_EQ(platform::listFolder(testenv::tempDir() + "ini", "keep*", platform::Entries::All, true).size(), 1u);
    // Cleared so the object's end makes no second save attempt.
    ini.changed = false;
  }
  // A folder that cannot be created: below a regular file.
  TQYini lost(name + "/below.ini");
  lost.writestring("a", "x", "3");
  EXPECT_FALSE(lost.save());
  EXPECT_TRUE(lost.changed);
  EXPECT_EQ(lost.readString("a", "x", ""), "3");  // nothing lost in memory
  lost.changed = false;
}

// A save that fails is never taken for done, and its message says what the file holds: the old
// contents after a failed write, the new ones, not yet surely on disk, after a folder that cannot
// be flushed, where "unchanged" would be untrue.
TEST_F(IniFixture, AFailedSaveSaysWhatTheFileHolds) {
  // Each case arms one failure, then names the line expected on disk afterwards and text expected
  // in the logged message.
  struct Case {
    const char* name;
    void (*fail)(const std::string& file);
    const char* holds;
    const char* says;
  } cases[] = {
      {"a failed write", [](const std::string& f) { platform::failNextReplaceForTesting(f); }, "x=1",
       "simulated write failure); the file on disk is unchanged."},
      {"an unflushed folder", [](const std::string&) { platform::failNextFolderSyncForTesting(); }, "x=2",
       "holds the new contents, but they may not be on disk yet: its folder cannot be flushed (Input/output error))."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten for each case, so both start from x=1.
    const std::string name = file("ini/said.ini", "[a]\r\nx=1\r\n\r\n");
    TQYini ini(name);
    ini.writestring("a", "x", "2");
    c.fail(name);
    EXPECT_FALSE(ini.save());
    EXPECT_TRUE(ini.changed);
    EXPECT_EQ(testenv::readFile(name), std::string("[a]\r\n") + c.holds + "\r\n\r\n");
    ASSERT_TRUE(logObject);
    const std::string said = logObject->lines()->text();
    // rfind takes the last such message, so the first case's message cannot satisfy the second.
    const size_t at = said.rfind("** The settings file " + name + " could not be saved (");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_NE(said.find(c.says, at), std::string::npos) << said.substr(at);
    // "unchanged" appears in the message exactly when the file still holds the old x=1.
    EXPECT_EQ(said.find("unchanged", at) != std::string::npos, c.holds == std::string("x=1")) << said.substr(at);
    ini.changed = false;
  }
}

TEST_F(IniFixture, KilledSaveLeavesOldOrNewFileWhole) {
  const std::string name = testenv::tempDir() + "ini/killed.ini";
  // 200 sections of 50 keys give 10000 lines, so a save takes long enough for the kill to land
  // during it.
  auto content = [](int v) {
    TQYini ini;
    for (int s = 0; s < 200; ++s)
      for (int k = 0; k < 50; ++k) ini.writeInteger("Zürich " + std::to_string(s), "key" + std::to_string(k), v);
    return ini.asText();
  };
  const std::string a = content(1), b = content(2);
  ASSERT_TRUE(platform::replaceFileContents(name, a));
  // Each delay moves the kill to a different point in the child's loop of saves.
  for (int delayUs : {0, 500, 3000, 10000}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child never leaves its loop, alternating saves of a and b until it is killed.
    if (child == 0) {
      TQYini ini(name);
      for (int i = 0;; ++i) {
        ini.EraseAll();
        auto next = TQYini::fromText(i % 2 ? b : a);
        ini.assign(*next);
        ini.save();
      }
    }
    // The 20000 µs added to each delay give the child time to open the file and start saving.
    usleep(static_cast<useconds_t>(delayUs + 20000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    SCOPED_TRACE(delayUs);
    const std::string got = testenv::readFile(name);
    // The file must equal one of the two texts whole, never a mix or a cut-off part; only its size
    // is printed on failure.
    ASSERT_TRUE(got == a || got == b) << got.size();
  }
}

TEST_F(IniFixture, ProgramSettingsFileLivesInTheApplicationFolder) {
  std::string prog = platform::exeName();
  // The extension is cut at the last dot, but a dot in first place is kept, so a name like ".x"
  // stays whole.
  if (auto dot = prog.rfind('.'); dot != std::string::npos && dot > 0) prog = prog.substr(0, dot);
  EXPECT_EQ(settings().filename(), os->appDataDir() + prog + ".ini");
  int fired = 0;
  onChangedChanged = [&](TQYini*) { ++fired; };
  setChanged();
  os->setChanged(nullptr);
  // Of the two calls above, only one reached the hook.
  EXPECT_EQ(fired, 1);
  onChangedChanged = nullptr;
  const std::string name = settings().filename();
  // freeSettings writes the settings file, which now holds the entry setChanged made.
  freeSettings();
  EXPECT_EQ(testenv::readFile(name), "[settings]\r\nchanged=yes\r\n\r\n");
}

TEST(TQYiniNames, ProgramWithBlanksKeepsThemInItsSettingsFile) {
  // The path is set before createOs and put back at the end so later tests see the usual program.
  platform::setExePathForTesting("/opt/clock/My Clock.exe");
  createOs();
  EXPECT_EQ(TosFiles::ExtractFileName(settings().filename()), "My Clock.ini");
  freeOs();
  platform::setExePathForTesting(testenv::programPath());
}

// Hostile text for both settings readers: the encoding is decided once for the whole file, and a
// section line loses whole characters only.
TEST_F(IniFixture, HostileTextStaysWholeInBothReaders) {
  // The cut headers have no ']', so the dropped last character is the whole two- or four-byte
  // character, leaving "ab"; the bracketed header loses only its ']'.
  struct Case { const char* id; std::string bytes; const char* section; const char* value; } cases[] = {
      {"byte-order mark and a byte that is no UTF-8", "\xEF\xBB\xBF[Z\xC3\xBCrich]\r\nname=Z\xC3\xBCrich\r\nbad=\xFF\r\n",
       "Z\xC3\xBCrich", "Z\xC3\xBCrich"},
      {"header cut at a two-byte last character", "[ab\xC3\xBC\nname=x\n", "ab", "x"},
      {"header cut at a four-byte last character", "[ab\xF0\x9F\x8C\x8D\nname=y\n", "ab", "y"},
      {"header of a multi-byte character in brackets", "[\xE2\x82\xAC]\nname=z\n", "\xE2\x82\xAC", "z"},
      {"Windows-1252 file", "[Z\xFCrich]\nname=\xE9t\xE9\n", "Z\xC3\xBCrich", "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = file("ini/hostile.ini", c.bytes);
    {
      // Both readers must give the same value, and the whole text held in memory must be valid
      // UTF-8.
      TQYini ini(name, TQYini::ReadOnly::Yes);
      EXPECT_EQ(ini.readString(c.section, "name", "?"), c.value);
      EXPECT_TRUE(platform::isValidUtf8(ini.asText()));
    }
    {
      TiniLite lite(name);
      EXPECT_EQ(lite.readString(c.section, "name", "?"), c.value);
    }
    // An empty result means the bytes read, saved and read back the same.
    EXPECT_EQ(iniproperty::roundTripFault(c.bytes, testenv::tempDir() + "ini/"), "");
  }
  // The invalid byte is kept as a replacement character, not dropped or passed on.
  TQYini ini(file("ini/hostile.ini", cases[0].bytes), TQYini::ReadOnly::Yes);
  EXPECT_EQ(ini.readString("Z\xC3\xBCrich", "bad", ""), "\xEF\xBF\xBD");
}

// Any bytes at all: built from the pieces that matter to the readers, so that sections, keys,
// line ends, byte-order marks and broken UTF-8 sequences meet in every order.
TEST_F(IniFixture, RandomBytesReadSaveAndReadBackTheSame) {
  const std::vector<std::string> pieces = {
      "[", "]", "=", "\r", "\n", "\r\n", " ", "\t", "a", "Key", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF",
      "\xC3\xBC", "\xC3", "\xBC", "\xE2\x82\xAC", "\xE2\x82", "\xF0\x9F\x8C\x8D", "\xF0\x9F", "\xFF", "\x80",
      std::string(1, '\0'), "\x01", "\xED\xA0\x80", "\xC0\xAF"};
  // Saves are flushed to disk: a memory file system, where there is one, keeps the rounds quick.
  std::string folder = "/dev/shm/kestrova-ini-XXXXXX";
  // mkdtemp fills in the Xs in place and returns null on failure, when the test's own temp folder
  // is used instead.
  folder = mkdtemp(folder.data()) ? folder + "/" : testenv::tempDir() + "ini/";
  // A fixed seed makes any failing round repeat on every run.
  std::mt19937 rng(20261210);
  for (int round = 0; round < 500; ++round) {
    std::string bytes;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
      // About one piece in five is a random byte instead of a listed one.
      if (rng() % 5 == 0) bytes += static_cast<char>(rng() % 256);
      else bytes += pieces[rng() % pieces.size()];
    }
    // Half the inputs start with '[', so they are parsed as sections rather than set aside for a
    // first line that is no header.
    if (rng() % 2) bytes.insert(0, "[");
    const std::string fault = iniproperty::roundTripFault(bytes, folder);
    // The failing bytes are printed so the round can be rerun by hand.
    ASSERT_EQ(fault, "") << "bytes: " << testing::PrintToString(bytes);
  }
  // Only a folder made here is removed; the fallback is the shared test folder.
  if (folder.rfind("/dev/shm/", 0) == 0) std::filesystem::remove_all(folder);
}
}  // namespace
