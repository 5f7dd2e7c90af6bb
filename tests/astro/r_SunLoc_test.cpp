// Locations model: the locations file read and written, its reading rules and mended faults
// (decimal commas, out-of-range places, London's zone), home, local times and the fixed time.
#include "astro/r_SunLoc.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/r_base.h"
#include "core/r_date.h"
#include "platform/timezones.h"
#include "storage/r_sqlite.h"
#include "tests/support/testenv.h"

namespace {
struct LocationsFixture : ::testing::Test {
  void SetUp() override {
    createOs();
    createDateman();
  }
  void TearDown() override { freeOs(); }
  static std::string file(const std::string& rel, const std::string& text) { return testenv::writeFile(rel, text); }
};

TdateMan& dm() { return *dateman; }

TEST_F(LocationsFixture, FileRoundTripKeepsNamesSettingsAndPlaces) {
  const std::string name = testenv::tempDir() + "loc/roundtrip.ini";
  testenv::writeFile("loc/.keep", "");
  {
    Tlocations l(1920);
    l.useAmPm = true;
    l.showLocations = false;
    l.centreLong = 12.345;
    l.labelMagnify = 1.5;
    l.homeplace = "Zürich";
    l.monitor = "Monitor 2";
    const char* names[] = {"Zürich", "São Paulo", "東京"};
    const char* zones[] = {"W. Europe Standard Time", "E. South America Standard Time", "Tokyo Standard Time"};
    const double lats[] = {47.37, -23.55, 35.6895};
    const double longs[] = {8.54, -46.633333, 139.69171};
    for (int i = 0; i < 3; ++i) {
      Tloc& loc = l.getLoc(l.add());
      loc.name = names[i];
      loc.tzIndex = dm().TimeZones().indexOf(zones[i]);
      loc.tzi = dm().getTzi(zones[i]);
      loc.lat = lats[i];
      loc.long_ = longs[i];
    }
    l.getLoc(1).hjustify = kJustifyRight;
    l.getLoc(1).vjustify = kJustifyBottom;
    l.getLoc(2).hjustify = kJustifyCentre;
    l.getLoc(2).vjustify = kJustifyCentre;
    l.getLoc(2).singleLine = true;
    ASSERT_TRUE(l.saveToFile(name));
  }
  const std::string text = testenv::readFile(name);
  EXPECT_NE(text.find("[settings]\r\n"), std::string::npos);
  EXPECT_NE(text.find("centre long=12.35\r\n"), std::string::npos);  // two decimals, halves to even
  EXPECT_NE(text.find("label magnify=150\r\n"), std::string::npos);
  EXPECT_NE(text.find("[location 2]\r\nname=São Paulo\r\n"), std::string::npos);
  EXPECT_NE(text.find("lat=-23.55000000\r\n"), std::string::npos);
  EXPECT_EQ(text.find("single line=1"), text.rfind("single line=1"));  // only the one that is set

  Tlocations back(1920);
  back.loadfromfile(name);
  EXPECT_TRUE(back.useAmPm);
  EXPECT_FALSE(back.showLocations);
  EXPECT_DOUBLE_EQ(back.centreLong, 12.35);
  EXPECT_DOUBLE_EQ(back.labelMagnify, 1.5);
  EXPECT_EQ(back.homeplace, "Zürich");
  EXPECT_EQ(back.monitor, "Monitor 2");
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(back.getLoc(2).name, "東京");
  EXPECT_EQ(dm().TimeZones()[back.getLoc(1).tzIndex], "E. South America Standard Time");
  EXPECT_DOUBLE_EQ(back.getLoc(1).long_, -46.633333);
  EXPECT_EQ(back.getLoc(1).hjustify, kJustifyRight);
  EXPECT_EQ(back.getLoc(1).vjustify, kJustifyBottom);
  EXPECT_EQ(back.getLoc(2).hjustify, kJustifyCentre);
  EXPECT_TRUE(back.getLoc(2).singleLine);
  EXPECT_FALSE(back.getLoc(0).singleLine);
  // Anchor: column rnd((8.54 + 180) / 360 × 1920), row rnd((90 − 47.37) / 360 × 1920).
  EXPECT_EQ(back.getLoc(0).xi, 1006);
  EXPECT_EQ(back.getLoc(0).yi, 227);
  EXPECT_EQ(back.getHome(), 0);
}

TEST_F(LocationsFixture, ReadingRulesForSectionsKeysAndNumbers) {
  const std::string name = file("loc/rules.ini",
                                "[Settings]\r\nlabel magnify=80\r\n\r\n"
                                "[Paris]\r\nwindows name=Romance Standard Time\r\nlat=48,85\r\nlong=2,35\r\n"
                                "HJUSTIFY=Centre\r\nvjustify=bottom\r\n\r\n"
                                "[too far north]\r\nlat=95\r\nlong=0\r\n\r\n"
                                "[too far east]\r\nlat=0\r\nlong=180.5\r\n\r\n"
                                "[location 4]\r\nname=  Edge  \r\nlat=-90\r\nlong=-180\r\nwindows name=Nowhere Time\r\n"
                                "single line=2\r\n\r\n"
                                "[garbage]\r\nlat=abc\r\n\r\n");
  Tlocations l(1920);
  l.loadfromfile(name);
  EXPECT_DOUBLE_EQ(l.labelMagnify, 0.8);
  ASSERT_EQ(l.count(), 2);  // the two out-of-range places and the one of no number are left out
  const Tloc& paris = l.getLoc(0);
  EXPECT_EQ(paris.name, "Paris");  // no name: the section's
  EXPECT_DOUBLE_EQ(paris.lat, 48.85);
  EXPECT_DOUBLE_EQ(paris.long_, 2.35);
  EXPECT_EQ(paris.hjustify, kJustifyLeft);  // "Centre" with a capital is not "centre"
  EXPECT_EQ(paris.vjustify, kJustifyBottom);
  const Tloc& edge = l.getLoc(1);
  EXPECT_EQ(edge.name, "Edge");
  EXPECT_EQ(edge.tzIndex, -1);
  EXPECT_EQ(edge.tzi.Bias, dm().getTzi("GMT Standard Time").Bias);
  EXPECT_FALSE(edge.singleLine);
  // Left out, said by line and why: read as 0 they would stand on the equator.
  const std::vector<TstrayLine>& out = l.leftOut();
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].section, "too far north");
  EXPECT_EQ(out[0].line, 12);
  EXPECT_EQ(out[0].why, "\"95\" is not a latitude (-90 to 90)");
  EXPECT_EQ(out[1].why, "\"180.5\" is not a longitude (-180 to 180)");
  EXPECT_EQ(out[2].section, "garbage");
  EXPECT_EQ(out[2].why, "\"abc\" is not a latitude (-90 to 90)");
}

TEST_F(LocationsFixture, AFileWithoutSettingsKeepsThePreviousOnes) {
  const std::string with = file("loc/with.ini", "[settings]\r\n12 hour clock=yes\r\nlanguage=English\r\n\r\n");
  const std::string without = file("loc/without.ini", "[a]\r\nlat=1\r\nlong=1\r\n\r\n[b]\r\nlat=2\r\nlong=2\r\n\r\n");
  Tlocations l(1920);
  l.loadfromfile(with);
  EXPECT_TRUE(l.useAmPm);
  l.loadfromfile(without);
  EXPECT_TRUE(l.useAmPm);
  EXPECT_EQ(l.count(), 2);
  Tlocations none(1920);
  none.loadfromfile(testenv::tempDir() + "loc/missing.ini");
  EXPECT_EQ(none.count(), 0);
}

TEST_F(LocationsFixture, EmptyListGetsLondonWithBritishSummerTime) {
  Tlocations l(1920);
  EXPECT_EQ(l.getHome(), 0);
  ASSERT_EQ(l.count(), 1);
  const Tloc& london = l.getLoc(-1);
  EXPECT_EQ(london.name, "London");
  EXPECT_EQ(dm().TimeZones()[london.tzIndex], "GMT Standard Time");
  EXPECT_TRUE(platform::hasDaylightRule(london.tzi));
  EXPECT_DOUBLE_EQ(l.homeLat, 51.5);
  EXPECT_DOUBLE_EQ(l.homeLong, -0.116667);

  const double july = 45853.5;  // 2025-07-15 12:00 GMT
  l.setTime(july);
  EXPECT_NEAR(l.getLoc(0).dt - july, 1.0 / 24, 1e-9);
  EXPECT_TRUE(l.getLoc(0).isDaylight);
  EXPECT_NEAR(l.homeTZdiffDt, 1.0 / 24, 1e-9);
  const int utc = l.add();  // "New location" in UTC: no daylight time ever
  l.setTime(july);
  EXPECT_FALSE(l.getLoc(utc).isDaylight);
  EXPECT_NEAR(l.getLoc(utc).dt, july, 1e-9);
}

TEST_F(LocationsFixture, FixedTimeFreezesLocalTimesUntilReleased) {
  Tlocations l(1920);
  l.getHome();
  const double winter = 45672.25;  // 2025-01-15 06:00 GMT
  l.setFix(winter);
  EXPECT_NEAR(l.getLoc(0).dt, winter, 1e-9);
  l.setTime(winter + 100);
  EXPECT_NEAR(l.getLoc(0).dt, winter, 1e-9);
  platform::setClockForTesting(45853.5);
  l.setFix(0);
  platform::setClockForTesting(0);
  EXPECT_NEAR(l.getLoc(0).dt, 45853.5 + 1.0 / 24, 1e-6);
  l.setTime(winter);
  EXPECT_NEAR(l.getLoc(0).dt, winter, 1e-9);
}

TEST_F(LocationsFixture, DataFolderFileIsCopiedOnceAndChangesGoToTheCopy) {
  const std::string base = testenv::tempDir() + "loc-base/";
  const std::string config = testenv::tempDir() + "loc-config/";
  file("loc-base/locations.ini", "[settings]\r\nhome=Oslo\r\n\r\n[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n");
  os->setBaseDir(base);
  os->setconfig(config);
  {
    Tlocations l(1920);
    l.loadfromfile(base + "locations.ini");
    EXPECT_EQ(l.filename(), config + "locations.ini");
    ASSERT_EQ(l.count(), 1);
    l.getLoc(0).name = "Bergen";
    l.changed = true;
  }
  EXPECT_NE(testenv::readFile(config + "locations.ini").find("name=Bergen"), std::string::npos);
  EXPECT_NE(testenv::readFile(base + "locations.ini").find("name=Oslo"), std::string::npos);
  Tlocations again(1920);
  again.loadfromfile(base + "locations.ini");  // the copy exists: it is read, not replaced
  EXPECT_EQ(again.getLoc(0).name, "Bergen");
}

TEST_F(LocationsFixture, DataRootReadsHomeAndLanguageFromItsDatabases) {
  const std::string dir = testenv::tempDir() + "root/";
  testenv::writeFile("root/.keep", "");
  {
    auto sky = TliteDB::createForWriting();
    ASSERT_TRUE(sky->setfile(dir + "sky.db"));
    ASSERT_TRUE(sky->ExecSQL("CREATE TABLE ini (key TEXT, value TEXT)"));
    ASSERT_TRUE(sky->ExecSQL("INSERT INTO ini VALUES ('home', 'Paris')"));
    auto words = TliteDB::createForWriting();
    ASSERT_TRUE(words->setfile(dir + "words.db"));
    ASSERT_TRUE(words->ExecSQL("CREATE TABLE languages (name TEXT, latin TEXT)"));
    ASSERT_TRUE(words->ExecSQL("INSERT INTO languages VALUES ('French', 'yes'), ('Greek', 'no')"));
  }
  locationsDir = testenv::tempDir() + "root-none/";  // no locations file there
  {
    TsunBase base(dir + "sky.db", 1920);
    EXPECT_EQ(base.dataDir(), dir);
    EXPECT_EQ(base.width(), 1920);
    Tlocations& l = base.locations();
    EXPECT_EQ(l.homeplace, "Paris");
    EXPECT_EQ(l.filename(), locationsDir + "locations.ini");
    l.setlingua("French");
    EXPECT_TRUE(l.isLatin());
    l.setlingua("Greek");
    EXPECT_FALSE(l.isLatin());
    EXPECT_EQ(l.getHome(), 0);  // no locations: London
    EXPECT_EQ(l.homeplace, "London");
  }
  locationsDir.clear();
}

// A person's comment lines stay where they stood through a save: before the section or the key
// that followed them (a key no reader of ours knows kept with them), a place's going with the place
// when another is deleted before it and the rest renumbered, and those of the settings, of a group
// of the person's own and after the last line where they were. The readers still find every place
// and setting.
TEST_F(LocationsFixture, ASaveKeepsAPersonsCommentLinesWhereTheyStood) {
  testenv::writeFile("loc/.keep", "");
  const std::string name = file("loc/notes.ini",
                                "; my places\r\n"
                                "[settings]\r\n"
                                "12 hour clock=yes\r\n"
                                "# the map's middle\r\n"
                                "centre long=10.00\r\n"
                                "\r\n"
                                "[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n"
                                "  ; Rome, where we met\r\n"
                                "[location 2]\r\nname=Rome\r\n# note: the old town\r\n# two lines of it\r\nlat=41.9\r\n"
                                "long=12.5\r\n; unknown key below\r\nvisited=2019\r\n\r\n"
                                "; a group of mine\r\n"
                                "[trips]\r\n; inside it\r\nnext=Lima\r\n\r\n"
                                "; the end\r\n");
  Tlocations l(1920);
  l.loadfromfile(name);
  ASSERT_EQ(l.count(), 2);
  l.remove(0);  // Rome becomes location 1
  l.getLoc(0).name = "Roma";
  ASSERT_TRUE(l.saveToFile(name));
  const std::string text = testenv::readFile(name);
  for (const char* kept : {"; my places\r\n[settings]\r\n", "# the map's middle\r\ncentre long=10.00\r\n",
                           "\r\n  ; Rome, where we met\r\n[location 1]\r\n",
                           // A value the save keeps is written as the person wrote it.
                           "# note: the old town\r\n# two lines of it\r\nlat=41.9\r\n",
                           // A key of the person's own stays after the key it followed, its note with
                           // it; no key is added that would read as its default.
                           "long=12.5\r\n; unknown key below\r\nvisited=2019\r\n\r\n",
                           "; a group of mine\r\n[trips]\r\n; inside it\r\nnext=Lima\r\n\r\n",
                           "\r\n; the end\r\n"}) {
    SCOPED_TRACE(kept);
    EXPECT_NE(text.find(kept), std::string::npos) << text;
  }
  EXPECT_EQ(text.find("Oslo"), std::string::npos);
  for (const char* once : {"; the end", "; Rome, where we met", "; a group of mine"})
    EXPECT_EQ(text.find(once), text.rfind(once)) << once << " twice in " << text;
  // Each once: a second save neither loses nor doubles them.
  Tlocations again(1920);
  again.loadfromfile(name);
  ASSERT_EQ(again.count(), 1);
  EXPECT_EQ(again.getLoc(0).name, "Roma");
  EXPECT_DOUBLE_EQ(again.getLoc(0).lat, 41.9);
  EXPECT_TRUE(again.useAmPm);
  EXPECT_DOUBLE_EQ(again.centreLong, 10.0);
  ASSERT_TRUE(again.saveToFile(name));
  EXPECT_EQ(testenv::readFile(name), text);
}

// The settings as a save writes them, for files that a save must give back byte for byte.
std::string settingsAsWritten(const std::string& home) {
  return "base directory=" + os->basedir() + "\r\n12 hour clock=no\r\nshow locations=yes\r\ncentre long=0.00\r\n"
         "label magnify=100\r\nhome=" + home + "\r\nlanguage=English\r\nmonitor=\r\n";
}
std::string placeAsWritten(const std::string& name, const char* zone, const char* lat, const char* lng) {
  return "name=" + name + "\r\nwindows name=" + zone + "\r\nlat=" + lat + "\r\nlong=" + lng +
         "\r\nhjustify=left\r\nvjustify=top\r\n";
}

// A person's blank lines and indents stay where they stood: the blank after the first note, blank
// lines between keys and between groups, an indented note before a header and inside a place,
// notes at the end of a group, indented keys of the person's own group. A save that changes
// nothing gives the file back byte for byte; a place deleted takes its own lines with it.
TEST_F(LocationsFixture, ASaveKeepsBlankLinesAndIndentsWhereTheyStood) {
  testenv::writeFile("loc/.keep", "");
  const std::string settings = settingsAsWritten("Oslo");
  const std::string head = "# my places\r\n\r\n[settings]\r\n" + settings.substr(0, settings.find("show")) + "\r\n" +
                           settings.substr(settings.find("show")) + "  # the end of the settings\r\n\r\n";
  const std::string oslo = "\r\n    ; about Oslo\r\n[location 1]\r\n" +
                           placeAsWritten("Oslo", "W. Europe Standard Time", "59.90000000", "10.75000000") + "\r\n";
  std::string tokyo = placeAsWritten("T\xC5\x8Dky\xC5\x8D", "Tokyo Standard Time", "35.68950000", "139.69171000");
  tokyo.insert(tokyo.find("windows"), "   # inside it\r\n");
  tokyo += "# the end of it\r\n\r\n";
  const std::string rest = "[trips]\r\n  next=Lima\r\n\r\nnext=Quito\r\n\r\n\r\n; the very end\r\n";
  const std::string text = head + oslo + "[location 2]\r\n" + tokyo + rest;
  const std::string name = file("loc/layout.ini", text);
  Tlocations l(1920);
  l.loadfromfile(name);
  ASSERT_EQ(l.count(), 2);
  ASSERT_TRUE(l.saveToFile(name));
  EXPECT_EQ(testenv::readFile(name), text);
  l.remove(0);
  l.homeplace = "T\xC5\x8Dky\xC5\x8D";
  ASSERT_TRUE(l.saveToFile(name));
  std::string without = head + "[location 1]\r\n" + tokyo + rest;
  without.replace(without.find("home=Oslo"), 9, "home=T\xC5\x8Dky\xC5\x8D");
  EXPECT_EQ(testenv::readFile(name), without);
}

// A note in another encoding (Latin-1, from an older editor) above, between and inside groups, a
// place's own among them, changes no name and leaves out no place; a save writes each note byte for
// byte and every name once as UTF-8, save after save. A Windows-1252 file with a UTF-8 note reads
// its names in Windows-1252.
TEST_F(LocationsFixture, NotesInAnotherEncodingChangeNoNameAndAreKeptByteForByte) {
  testenv::writeFile("loc/.keep", "");
  const std::string tokyo = "T\xC5\x8Dky\xC5\x8D", sao = "S\xC3\xA3o Paulo";
  std::string place2 = placeAsWritten(sao, "E. South America Standard Time", "-23.55000000", "-46.63333300");
  place2.insert(place2.find("lat="), "; \xE0 voir\r\n");
  const std::string text = "# m\xE9s places \xE0 moi\r\n[settings]\r\n" + settingsAsWritten(tokyo) +
                           "\r\n; caf\xE9s\r\n[location 1]\r\n" +
                           placeAsWritten(tokyo, "Tokyo Standard Time", "35.68950000", "139.69171000") +
                           "\r\n[location 2]\r\n" + place2 + "# fin \xE9t\xE9\r\n\r\n[trips]\r\nnext=Z\xC3\xBCrich\r\n; \xFC\r\n\r\n";
  const std::string name = file("loc/latin1-notes.ini", text);
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    Tlocations l(1920);
    l.loadfromfile(name);
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.getLoc(0).name, tokyo);
    EXPECT_EQ(l.getLoc(1).name, sao);
    EXPECT_EQ(l.homeplace, tokyo);
    ASSERT_TRUE(l.saveToFile(name));
    EXPECT_EQ(testenv::readFile(name), text);
  }
  // Windows-1252 throughout but a UTF-8 note: the names are the file's, the note is kept, and a
  // name the save leaves as it was keeps its bytes; one it changes is written in UTF-8.
  const std::string cp1252 = file("loc/cp1252.ini", "# T\xC5\x8Dky\xC5\x8D\r\n[location 1]\r\nname=Z\xFCrich\r\nlat=47.4\r\nlong=8.5\r\n\r\n");
  Tlocations l(1920);
  l.loadfromfile(cp1252);
  ASSERT_EQ(l.count(), 1);
  EXPECT_EQ(l.getLoc(0).name, "Z\xC3\xBCrich");
  ASSERT_TRUE(l.saveToFile(cp1252));
  const std::string saved = testenv::readFile(cp1252);
  EXPECT_TRUE(saved.starts_with("# T\xC5\x8Dky\xC5\x8D\r\n[settings]\r\n")) << saved;
  EXPECT_NE(saved.find("\r\n[location 1]\r\nname=Z\xFCrich\r\n"), std::string::npos) << saved;
  l.getLoc(0).name = "Z\xC3\xBCrich am See";
  ASSERT_TRUE(l.saveToFile(cp1252));
  EXPECT_NE(testenv::readFile(cp1252).find("\r\nname=Z\xC3\xBCrich am See\r\n"), std::string::npos);
}

// A person's own groups are written as they stand, also with a key given twice (a note before it
// was put before each line of that key, twice as many at every save), under a name given twice
// (the second group replaced the first, its lines and notes lost), of notes alone (its header was
// lost, its notes went to the group before), empty, or named "location" without naming a place
// (dropped whole): every line and note once, between the places they stood between, saves after
// saves. The place is numbered past a group's name.
TEST_F(LocationsFixture, APersonsGroupsKeepEveryLineAndNoteOnceThroughSaves) {
  testenv::writeFile("loc/.keep", "");
  const std::string name = file("loc/groups.ini",
                                "[settings]\r\nhome=Oslo\r\n\r\n"
                                "[trips]\r\n; next ones\r\nnext=Lima\r\nnext=Quito\r\n\r\n"
                                "; first list\r\n[notes]\r\na=1\r\n\r\n"
                                "; second list\r\n[notes]\r\n; b's\r\nb=2\r\n\r\n"
                                "[location 1]\r\n; moved to Rome\r\n\r\n"
                                "[empty]\r\n\r\n"
                                "[location 2]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n"
                                "[location ideas]\r\nnext=Nuuk\r\n\r\n"
                                "; to see\r\n[wishes]\r\n; Lima\r\n# Quito\r\n\r\n");
  std::string first;
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    Tlocations l(1920);
    l.loadfromfile(name);
    ASSERT_EQ(l.count(), 1);
    EXPECT_EQ(l.getLoc(0).name, "Oslo");
    const std::vector<TlocLine>& lines = l.getLoc(0).fileLines;
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const TlocLine& x) { return x.kind == TlocLine::Kind::note; }))
        << "another group's note went with the place";
    ASSERT_TRUE(l.saveToFile(name));
    const std::string text = testenv::readFile(name);
    for (const char* once : {"; next ones\r\nnext=Lima\r\nnext=Quito\r\n", "; first list\r\n", "a=1\r\n",
                             "; second list\r\n", "; b's\r\nb=2\r\n",
                             "\r\n[location 1]\r\n; moved to Rome\r\n\r\n[empty]\r\n\r\n[location 2]\r\nname=Oslo\r\n",
                             "\r\n\r\n[location ideas]\r\nnext=Nuuk\r\n\r\n; to see\r\n[wishes]\r\n; Lima\r\n# Quito\r\n\r\n"}) {
      EXPECT_NE(text.find(once), std::string::npos) << once << " is not in " << text;
      EXPECT_EQ(text.find(once), text.rfind(once)) << once << " twice in " << text;
    }
    EXPECT_TRUE(text.ends_with("# Quito\r\n\r\n")) << text;
    if (save == 0) first = text;
    else EXPECT_EQ(text, first);
  }
}

}  // namespace
