// TiniLite and the per-user store: the forgiving reading rules, saving, change tracking and
// failed writes.
#include "core/r_LiteIni.h"

#include <gtest/gtest.h>

#include "core/TQYini.h"
#include "core/r_base.h"
#include "core/r_paths.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "tests/support/testenv.h"

namespace {
struct LiteFixture : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
};

// Groups as text: "name:line|line;name:line".
std::string layout(const TiniLite& ini) {
  std::string out;
  for (int i = 0; i < ini.sections().count(); ++i) {
    if (i) out += ";";
    out += ini.sections()[i] + ":";
    const TStringList* g = ini.getSection(i);
    for (int j = 0; j < g->count(); ++j) out += (j ? "|" : "") + (*g)[j];
  }
  return out;
}

TEST_F(LiteFixture, ReadingRules) {
  struct Case { const char* id; std::string bytes, groups; } cases[] = {
      {"lines before the first group join it", "x=1\n[a]\ny=2\n", "a:x=1|y=2"},
      {"blank lines and blanks around lines", "[a]\r\n   \r\n\t k=v \r\n", "a:k=v"},
      {"a group without lines is dropped", "[b]\n[c]\nz=3\n", "c:z=3"},
      {"an empty name passes its lines on", "[a]\nx=1\n[]\ny=2\n[d]\nz=3", "a:x=1;d:y=2|z=3"},
      {"lines after no named group are dropped", "x=1\ny=2\n", ""},
      {"repeated group makes a second one", "[a]\nx=1\n[A]\nx=2\n", "a:x=1;A:x=2"},
      {"UTF-16 with its mark", std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\xFC\0", 16), "a:k=ü"},
      {"Windows-1252", "[Z\xFCrich]\nk=v\n", "Zürich:k=v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    TiniLite ini(testenv::writeFile("lite/read.ini", c.bytes));
    EXPECT_EQ(layout(ini), c.groups);
    EXPECT_FALSE(ini.changed);
  }
}

// The encoding is decided on the lines that are read: a note saved in another encoding by an older
// editor, above, between or inside groups, changes no name, and keeps its own bytes.
TEST_F(LiteFixture, ANoteInAnotherEncodingDecidesNothing) {
  const std::string latin1Note = "# m\xE9s places \xE0 moi";
  struct Case {
    const char* id;
    std::string bytes, text;
  } cases[] = {
      {"Latin-1 note above a UTF-8 file", latin1Note + "\r\n[T\xC5\x8Dky\xC5\x8D]\r\nname=T\xC5\x8Dky\xC5\x8D\r\n",
       latin1Note + "\r\n[Tōkyō]\r\nname=Tōkyō\r\n"},
      {"indented Latin-1 note inside a group", "[a]\n  ; caf\xE9\nname=Z\xC3\xBCrich\n", "[a]\n  ; caf\xE9\nname=Zürich\n"},
      {"UTF-8 note in a Windows-1252 file", "# T\xC5\x8Dky\xC5\x8D\n[a]\nname=Z\xFCrich\n", "# T\xC5\x8Dky\xC5\x8D\n[a]\nname=Zürich\n"},
      {"a byte-order mark", "\xEF\xBB\xBF; \xFF\n[a]\nk=v\n", "; \xFF\n[a]\nk=v\n"},
      {"a line outside notes in Windows-1252 is read so", "# \xC3\xBC\n[a]\nk=\xE9\n", "# \xC3\xBC\n[a]\nk=é\n"},
      // Line by line: one line in Latin-1 among UTF-8 lines changes no other.
      {"a Latin-1 line among UTF-8 ones", "[T\xC5\x8Dky\xC5\x8D]\nname=Z\xFCrich\nnext=T\xC5\x8Dky\xC5\x8D\nZ\xFCrich alone\n",
       "[Tōkyō]\nname=Zürich\nnext=Tōkyō\nZürich alone\n"},

  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(decodeIniText(c.bytes), c.text);
  }
  // Both readers read the names as written, and a save writes the notes back byte for byte.
  const std::string name = testenv::writeFile("lite/note.ini", cases[0].bytes);
  TiniLite lite(name);
  EXPECT_EQ(lite.readString("Tōkyō", "name", ""), "Tōkyō");
  lite.writeString("Tōkyō", "lat", "35.68");
  ASSERT_TRUE(lite.UpdateFile());
  EXPECT_EQ(testenv::readFile(name), latin1Note + "\r\n[Tōkyō]\r\nname=Tōkyō\r\nlat=35.68\r\n\r\n");
  EXPECT_EQ(TQYini::fromText(cases[0].bytes)->readString("Tōkyō", "name", ""), "Tōkyō");
}

// A locations file's own group (one that names no place) is read by no one: its bytes decide no
// encoding and are kept, in a UTF-8 file as in a Windows-1252 one; read as a plain ini file, every
// group counts as before.
TEST_F(LiteFixture, ALocationsFilesOwnGroupDecidesNothing) {
  const std::string utf8Names = "[settings]\r\nhome=T\xC5\x8Dky\xC5\x8D\r\n[location 1]\r\nname=T\xC5\x8Dky\xC5\x8D\r\n";
  const std::string latinNames = "[settings]\r\nhome=Z\xFCrich\r\n[location 1]\r\nname=Z\xFCrich\r\n";
  struct Case {
    const char* id;
    std::string bytes, places, everyGroup;  // the text read each way
  } cases[] = {
      {"a Latin-1 line of the person's own in a UTF-8 file", utf8Names + "[trips]\r\nnext=Z\xFCrich\r\n",
       utf8Names + "[trips]\r\nnext=Z\xFCrich\r\n", utf8Names + "[trips]\r\nnext=Z\xC3\xBCrich\r\n"},
      {"a UTF-8 line of the person's own in a Latin-1 file", latinNames + "[Trips]\r\nnext=T\xC5\x8Dky\xC5\x8D\r\n",
       "[settings]\r\nhome=Z\xC3\xBCrich\r\n[location 1]\r\nname=Z\xC3\xBCrich\r\n[Trips]\r\nnext=T\xC5\x8Dky\xC5\x8D\r\n",
       "[settings]\r\nhome=Z\xC3\xBCrich\r\n[location 1]\r\nname=Z\xC3\xBCrich\r\n[Trips]\r\nnext=T\xC5\x8Dky\xC5\x8D\r\n"},
      {"a group named anything that names a place is read", latinNames + "[trips]\r\nNAME = K\xF6ln\r\n",
       "[settings]\r\nhome=Z\xC3\xBCrich\r\n[location 1]\r\nname=Z\xC3\xBCrich\r\n[trips]\r\nNAME = K\xC3\xB6ln\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(decodeIniText(c.bytes, IniRead::settingsAndPlaces), c.places);
    if (!c.everyGroup.empty()) {
      EXPECT_EQ(decodeIniText(c.bytes), c.everyGroup);
    }
  }
  // The readers of the locations file (the first map's labels, the wall clock, the start) read the
  // names as written; a value set keeps the person's group as its bytes.
  const std::string name = testenv::writeFile("lite/trips.ini", cases[0].bytes);
  EXPECT_EQ(TiniLite(name, IniRead::settingsAndPlaces).readString("settings", "home", ""), "T\xC5\x8Dky\xC5\x8D");
  EXPECT_EQ(withIniValue(cases[0].bytes, "settings", "monitor", "1", IniRead::settingsAndPlaces),
            "[settings]\r\nhome=T\xC5\x8Dky\xC5\x8D\r\nmonitor=1\r\n[location 1]\r\nname=T\xC5\x8Dky\xC5\x8D\r\n"
            "[trips]\r\nnext=Z\xFCrich\r\n");
}

// One value set, every other byte as it stood: notes in any encoding, blank lines, indents, line
// ends and a byte-order mark; a missing key joins its group after the last key, a missing group
// goes above the first.
TEST_F(LiteFixture, OneValueSetKeepsEveryOtherLine) {
  struct Case {
    const char* id;
    std::string bytes, expected;
  } cases[] = {
      {"the key's line", "# n\xE9\r\n\r\n[settings]\r\n  Centre Long = 1.00\r\n\r\n  ; x\r\n[location 1]\r\nname=Oslo\r\n",
       "# n\xE9\r\n\r\n[settings]\r\n  Centre Long =2.50\r\n\r\n  ; x\r\n[location 1]\r\nname=Oslo\r\n"},
      {"a missing key after the last one", "[settings]\nhome=Oslo\n# end of settings\n\n[b]\nk=v\n",
       "[settings]\nhome=Oslo\ncentre long=2.50\n# end of settings\n\n[b]\nk=v\n"},
      {"a group without keys", "[settings]\n[b]\n", "[settings]\ncentre long=2.50\n[b]\n"},
      {"a missing group above the first", "; mine\n[b]\nk=v", "; mine\n[settings]\ncentre long=2.50\n\n[b]\nk=v"},
      {"no group at all", "; only a note", "; only a note\r\n[settings]\r\ncentre long=2.50\r\n\r\n"},
      {"an empty file", "", "[settings]\r\ncentre long=2.50\r\n\r\n"},
      {"the first of two groups of the name", "[Settings]\ncentre long=1\n[settings]\ncentre long=3\n",
       "[Settings]\ncentre long=2.50\n[settings]\ncentre long=3\n"},
      {"a byte-order mark", "\xEF\xBB\xBF[settings]\r\ncentre long=1\r\n", "\xEF\xBB\xBF[settings]\r\ncentre long=2.50\r\n"},
      {"a Windows-1252 file keeps its bytes", "# \xE9\r\n[settings]\r\nhome=Z\xFCrich\r\n",
       "# \xE9\r\n[settings]\r\nhome=Z\xFCrich\r\ncentre long=2.50\r\n"},
      // One line in another encoding among UTF-8 ones, at each place: as it stood, every other too.
      {"a Latin-1 name among UTF-8 ones", "[settings]\r\nhome=T\xC5\x8Dky\xC5\x8D\r\n[location 1]\r\nname=Z\xFCrich\r\n",
       "[settings]\r\nhome=T\xC5\x8Dky\xC5\x8D\r\ncentre long=2.50\r\n[location 1]\r\nname=Z\xFCrich\r\n"},
      {"the key's own line in Latin-1", "[settings]\r\ncentre long=1 \xB0\r\nhome=T\xC5\x8Dky\xC5\x8D\r\n",
       "[settings]\r\ncentre long=2.50\r\nhome=T\xC5\x8Dky\xC5\x8D\r\n"},
      // A line's own end stays, in a file of the other: an LF file's CR LF line, a CR LF file's LF one.
      {"a CR LF line in an LF file", "[settings]\nhome=Oslo\r\ncentre long=1\r\nlanguage=English\n[b]\n",
       "[settings]\nhome=Oslo\r\ncentre long=2.50\r\nlanguage=English\n[b]\n"},
      {"an LF line in a CR LF file, the key added after it", "[settings]\r\nhome=Oslo\n[b]\r\nk=v\r\n",
       "[settings]\r\nhome=Oslo\ncentre long=2.50\r\n[b]\r\nk=v\r\n"},
      {"the last line unended", "[settings]\nhome=Oslo", "[settings]\nhome=Oslo\ncentre long=2.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(withIniValue(c.bytes, "settings", "centre long", "2.50"), c.expected);
  }
}

TEST_F(LiteFixture, KeysMatchTheirWholeNamePartWithoutCase) {
  TiniLite ini(testenv::writeFile("lite/k.ini", "[Loc]\nname = Oslo\nCity=Bergen=west\nn=12x\nf=abc\n"));
  EXPECT_EQ(ini.readString("loc", "name", "none"), "none");
  EXPECT_EQ(ini.readString("loc", "name ", ""), " Oslo");
  EXPECT_EQ(ini.readString("LOC", "city", ""), "Bergen=west");
  EXPECT_TRUE(ini.ValueExists("loc", "CITY"));
  EXPECT_EQ(ini.readInteger("loc", "n", 5), 5);
  EXPECT_EQ(ini.readFloatUK("loc", "f", 1.5), 1.5);
  EXPECT_EQ(ini.readFloatUK("loc", "missing", 2.5), 2.5);
  ini.writeFloatUK("loc", "lat", -33.865);
  EXPECT_EQ(ini.readString("loc", "lat", ""), "-33.865000");
  EXPECT_DOUBLE_EQ(ini.readFloatUK("loc", "lat", 0), -33.865);
  ini.changed = false;
}

TEST_F(LiteFixture, SavesGroupsWithLinesAsUtf8) {
  const std::string name = testenv::writeFile("lite/s.ini", "[a]\nx=1\n[b]\ny=2\n");
  {
    TiniLite ini(name);
    ini.eraseGroup("A");
    ini.writeString("東京", "name", "Zürich");
    ASSERT_TRUE(ini.changed);
  }  // written when freed
  EXPECT_EQ(testenv::readFile(name), "[b]\r\ny=2\r\n\r\n[東京]\r\nname=Zürich\r\n\r\n");
  for (int i = 0; i < 3; ++i) {
    TiniLite ini(name);
    ASSERT_EQ(ini.readString("東京", "NAME", ""), "Zürich");
    ini.writeInteger("b", "y", i);
  }
  TiniLite emptied(name);
  TStringList none;
  emptied.writeSection("b", none);
  emptied.eraseGroup("東京");
  ASSERT_TRUE(emptied.UpdateFile());
  EXPECT_FALSE(emptied.changed);
  EXPECT_EQ(testenv::readFile(name), "");
}

TEST_F(LiteFixture, WriteSectionAndEraseAllMarkTheFileChanged) {
  const std::string name = testenv::writeFile("lite/c.ini", "[a]\nx=1\n");
  {
    TiniLite ini(name);
    TStringList l;
    l.add("y=2");
    ini.writeSection("a", l);
    EXPECT_TRUE(ini.changed);
  }
  EXPECT_EQ(testenv::readFile(name), "[a]\r\ny=2\r\n\r\n");
  {
    TiniLite ini(name);
    ini.eraseAll();
    EXPECT_TRUE(ini.changed);
  }
  EXPECT_EQ(testenv::readFile(name), "");
}

TEST_F(LiteFixture, FailedWriteKeepsOldFileAndChangedFlag) {
  const std::string name = testenv::writeFile("lite/f.ini", "[a]\r\nx=1\r\n\r\n");
  TiniLite ini(name);
  ini.writeString("a", "x", "2");
  platform::failNextReplaceForTesting(name);
  EXPECT_FALSE(ini.UpdateFile());
  EXPECT_TRUE(ini.changed);
  EXPECT_EQ(testenv::readFile(name), "[a]\r\nx=1\r\n\r\n");
  EXPECT_FALSE(ini.saveToFile(name + "/below.ini"));
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(testenv::readFile(name), "[a]\r\nx=2\r\n\r\n");
}

TEST_F(LiteFixture, PerUserStoreKeepsValuesByGroup) {
  const std::string store = platform::documentsFolder() + "Ombrant/configuration/paths.ini";
  EXPECT_EQ(paths().getpath("kestrova", "wall clock monitor"), "");
  paths().setPath("kestrova", "wall clock monitor", "2");
  ASSERT_TRUE(paths().updateFile());  // makes the maker's folder on a new machine
  EXPECT_EQ(testenv::readFile(store), "[kestrova]\r\nwall clock monitor=2\r\n\r\n");
  paths().setPath(Tpaths::GroupFromAppcode(88), "saver monitor", "1");
  freePaths();
  EXPECT_EQ(paths().getpath("KESTROVA", "saver monitor"), "1");
  EXPECT_EQ(Tpaths::GroupFromAppcode(80), "kestrova");
  EXPECT_EQ(Tpaths::GroupFromAppcode(7), "unknown");
}
}  // namespace
