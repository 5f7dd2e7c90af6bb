// The locations file as the user and other programs leave it: every line end and encoding an editor
// leaves is read alike by the model, the map's labels and the start's check as configparser reads
// it, a change made on disk since the model read the file is never written over unseen, a save
// writes every line it did not change as it stood (a place that cannot be read with its note), an
// export reads back as its source, and the map's centre adds no group that takes in the lines
// standing before the first group.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "astro/r_SunLoc.h"
#include "astro/r_SunLoc_file.h"
#include "astro/r_sunLite.h"
#include "core/r_LiteIni.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/astro/locations_reading.h"
#include "tests/support/ini_reference.h"
#include "tests/support/testenv.h"

namespace {
namespace fs = std::filesystem;

struct LocationsHandEdit : ::testing::Test {
  void SetUp() override {
    createOs();
    createDateman();
  }
  void TearDown() override {
    locationsFile.clear();
    freeOs();
  }
  static std::string file(const std::string& name, const std::string& text) {
    return testenv::writeFile("handedit/" + name, text);
  }
  // Files beside the locations file other than itself.
  static std::vector<std::string> beside(const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(name).parent_path()))
      if (e.path() != fs::path(name) && e.path().filename().string().starts_with("locations (")) out.push_back(e.path().string());
    return out;
  }
};

const char* kWritten =
    "[settings]\r\n12 hour clock=no\r\ncentre long=0.00\r\nhome=Oslo\r\n\r\n"
    "[location 1]\r\nname=Oslo\r\nwindows name=W. Europe Standard Time\r\nlat=59.90000000\r\nlong=10.75000000\r\n\r\n";
const char* kHandEdit =
    "# Oma's cabin, added by hand while the clock runs\r\n[location 13]\r\nname=Oma's H\xC3\xBCtte\r\nlat=61.2\r\nlong=-149.9\r\n"
    "windows name=Alaskan Standard Time\r\n";

// A place and a note appended while the program runs: a save with nothing of the model's own
// writes nothing; one with an edit writes it and keeps the other version beside the file, byte for
// byte; the map's own centre write is no outside change; the model's end writes nothing over it.
TEST_F(LocationsHandEdit, ASaveIntoItsOwnFileWritesOverNoChangeItHasNotRead) {
  struct Case {
    const char* what;
    bool edit;         // the model holds a change of its own
    bool centreFirst;  // the map wrote its centre before the hand edit
  };
  for (const Case c : {Case{"no edit", false, false}, Case{"an added place", true, false},
                       Case{"an added place after a centre turn", true, true}}) {
    SCOPED_TRACE(c.what);
    const std::string name = file("locations.ini", kWritten);
    for (const std::string& b : beside(name)) fs::remove(b);
    Tlocations model(1920);
    model.loadfromfile(name);
    ASSERT_EQ(model.count(), 1);
    EXPECT_FALSE(model.unseenChange());
    if (c.centreFirst) {
      TlocLite labels(name);
      labels.setCentre(33.5);
      model.centreLong = 33.5;
      ASSERT_TRUE(labels.flushCentre());
      EXPECT_FALSE(model.unseenChange()) << "the map's centre is the program's own";
      // The same key set by hand to another value is not.
      const std::string turned = testenv::readFile(name);
      testenv::writeFile("handedit/locations.ini", withIniValue(turned, "settings", "centre long", "50.00"));
      EXPECT_TRUE(model.unseenChange());
      testenv::writeFile("handedit/locations.ini", turned);
    }
    std::string edited = testenv::readFile(name) + kHandEdit;
    testenv::writeFile("handedit/locations.ini", edited);
    EXPECT_TRUE(model.unseenChange());
    if (c.edit) model.getLoc(model.add()).name = "Vancouver";
    EXPECT_EQ(model.editedSinceRead(), c.edit);
    ASSERT_TRUE(model.saveToFile(name));
    if (!c.edit) {
      EXPECT_EQ(testenv::readFile(name), edited);
      EXPECT_TRUE(model.keptBeside().empty());
      EXPECT_TRUE(beside(name).empty());
      continue;
    }
    ASSERT_FALSE(model.keptBeside().empty());
    EXPECT_EQ(testenv::readFile(model.keptBeside()), edited);
    EXPECT_EQ(beside(name), std::vector<std::string>{model.keptBeside()});
    Tlocations fresh(1920);
    fresh.loadfromfile(name);
    ASSERT_EQ(fresh.count(), 2);
    EXPECT_EQ(fresh.getLoc(1).name, "Vancouver");
    EXPECT_DOUBLE_EQ(fresh.centreLong, c.centreFirst ? 33.5 : 0);
    // Written: the next save knows the file again.
    EXPECT_FALSE(model.unseenChange());
    ASSERT_TRUE(model.saveToFile(name));
    EXPECT_TRUE(model.keptBeside().empty());
  }
  // The model's end with its flag set writes nothing over a hand edit when it has nothing else.
  const std::string name = file("locations.ini", kWritten);
  std::string edited;
  {
    Tlocations model(1920);
    model.loadfromfile(name);
    model.changed = true;
    edited = testenv::readFile(name) + kHandEdit;
    testenv::writeFile("handedit/locations.ini", edited);
  }
  EXPECT_EQ(testenv::readFile(name), edited);
  // A file removed while the program runs is no change to take in: the model's list is written anew.
  Tlocations model(1920);
  model.loadfromfile(name);
  fs::remove(name);
  EXPECT_FALSE(model.unseenChange());
  ASSERT_TRUE(model.saveToFile(name));
  EXPECT_TRUE(model.keptBeside().empty());
  Tlocations fresh(1920);
  fresh.loadfromfile(name);
  EXPECT_EQ(fresh.count(), 2);
}

// Lines kept by a full save: in an LF, a CR LF and a mixed file, every key line whose value the save
// keeps comes back with its own bytes and line end, a key no reader of ours knows ("magnify", which
// the map reads, and a place's "visited") where it stood; only the renamed place's name line is new.
TEST_F(LocationsHandEdit, AFullSaveKeepsEachKeptKeyLineAsItStood) {
  struct Case {
    const char* what;
    const char* text;  // the file: headers and blank lines with the line end most lines have
    const char* from;  // the name line that changes
    const char* to;
  };
  const std::string settings = "base directory=" + os->basedir();
  const std::vector<Case> cases = {
      {"LF with CR LF keys",
       "[settings]\n@\n12 hour clock=no\r\nshow locations=yes\ncentre long=0.00\nmagnify=1.2\r\nlabel magnify=100\n"
       "home=London\r\nlanguage=English\nmonitor=\n\n[location 1]\nname=London\r\nwindows name=GMT Standard Time\n"
       "lat=51.50000000\r\nlong=-0.11666700\nvisited=2019\r\nhjustify=left\nvjustify=top\n\n"
       "[location 2]\nname=Oslo\nwindows name=W. Europe Standard Time\nlat=59.90000000\nlong=10.75000000\nhjustify=left\n"
       "vjustify=top\n\n",
       "name=Oslo\n", "name=Ås\n"},
      {"CR LF with LF keys",
       "[settings]\r\n@\r\n12 hour clock=no\nshow locations=yes\r\ncentre long=0.00\r\nmagnify=1.2\nlabel magnify=100\r\n"
       "home=London\nlanguage=English\r\nmonitor=\r\n\r\n[location 1]\r\nname=London\nwindows name=GMT Standard Time\r\n"
       "lat=51.50000000\nlong=-0.11666700\r\nvisited=2019\nhjustify=left\r\nvjustify=top\r\n\r\n"
       "[location 2]\r\nname=Oslo\r\nwindows name=W. Europe Standard Time\r\nlat=59.90000000\r\nlong=10.75000000\r\n"
       "hjustify=left\r\nvjustify=top\r\n\r\n",
       "name=Oslo\r\n", "name=Ås\r\n"},
      {"indented, spaced and Latin-1 keys",
       "[settings]\r\n@\r\n  12 hour clock = no\r\nshow locations=yes\r\ncentre long=0.00\r\nlabel magnify=100\r\n"
       "home=Z\xFCrich\nlanguage=English\r\nmonitor=\r\n\r\n[location 1]\r\nname=Z\xFCrich\nwindows name=GMT Standard Time\r\n"
       "\tlat=51.50000000\r\nlong=-0.11666700\nhjustify=left\r\nvjustify=top\r\n\r\n"
       "[location 2]\r\nname=Oslo\r\nwindows name=W. Europe Standard Time\r\nlat=59.90000000\r\nlong=10.75000000\r\n"
       "hjustify=left\r\nvjustify=top\r\n\r\n",
       "name=Oslo\r\n", "name=Ås\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    text.replace(text.find('@'), 1, settings);
    const std::string name = file("keys.ini", text);
    Tlocations model(1920);
    model.loadfromfile(name);
    ASSERT_EQ(model.count(), 2);
    model.getLoc(1).name = "Ås";
    ASSERT_TRUE(model.saveToFile(name));
    std::string expected = text;
    expected.replace(expected.find(c.from), std::string(c.from).size(), c.to);
    EXPECT_EQ(testenv::readFile(name), expected);
    Tlocations fresh(1920);
    fresh.loadfromfile(name);
    EXPECT_EQ(fresh.getLoc(1).name, "Ås");
    EXPECT_EQ(fresh.getLoc(0).name, model.getLoc(0).name);
  }
}

// An export reads back as its source, name for name, whatever the two files' byte-order marks: a
// note that is not whole UTF-8 under the mark, a UTF-8 name of a file with it exported over a file
// without it, a Latin-1 name of a file without it exported over a file with it, and a Latin-1 name
// kept as its bytes where the two agree.
TEST_F(LocationsHandEdit, AnExportReadsBackAsItsSource) {
  struct Case {
    const char* what;
    std::string source, target;  // target: what the export's file held before, "" for none
  };
  const std::string place = "\r\nlat=47.37\r\nlong=8.54\r\n\r\n";
  const std::vector<Case> cases = {
      {"a stray byte under the mark in a note, to a new file",
       "\xEF\xBB\xBF[B]\nname=Z\xC3\xBCrich\n; note \xE6\nlat=47.37\nlong=8.54\n", ""},
      {"UTF-8 under the mark, over a file without it",
       "\xEF\xBB\xBF[settings]\r\nhome=Z\xC3\xBCrich\r\n\r\n[B]\r\nname=Z\xC3\xBCrich" + place,
       "[settings]\r\nhome=x\r\n\r\n"},
      {"Latin-1 without the mark, over a file with it", "[B]\r\nname=Z\xFCrich" + place,
       "\xEF\xBB\xBF[settings]\r\nhome=x\r\n\r\n"},
      {"Latin-1 without the mark, to a new file", "[B]\r\nname=Z\xFCrich" + place, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = file("source.ini", c.source);
    const std::string target = testenv::tempDir() + "handedit/export.ini";
    fs::remove(target);
    if (!c.target.empty()) file("export.ini", c.target);
    Tlocations model(1920);
    model.loadfromfile(source);
    ASSERT_EQ(model.count(), 1);
    ASSERT_TRUE(model.saveToFile(target));
    EXPECT_EQ(model.filename(), source);
    Tlocations back(1920);
    back.loadfromfile(target);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.getLoc(0).name, model.getLoc(0).name);
    EXPECT_EQ(back.homeplace, model.homeplace);
  }
}

// An export into a file of the other line end: the place's lines go with their own ends, none gains
// a second carriage return, and the lines written anew take the file's.
TEST_F(LocationsHandEdit, AnExportKeepsEachPlaceLinesOwnEnd) {
  struct Case {
    const char* what;
    std::string source, target, kept;
  };
  const std::vector<Case> cases = {
      {"LF with CR LF lines, over CR LF",
       "[location 1]\n; mine\r\nname=Oslo\r\nwindows name=W. Europe Standard Time\nlat=59.90000000\nlong=10.75000000\n\n",
       "[settings]\r\nhome=x\r\n\r\n",
       "[location 1]\n; mine\r\nname=Oslo\r\nwindows name=W. Europe Standard Time\nlat=59.90000000\nlong=10.75000000\n"
       "hjustify=right\r\n\n"},
      {"CR LF with LF lines, over LF",
       "[location 1]\r\n; mine\nname=Oslo\nwindows name=W. Europe Standard Time\r\nlat=59.90000000\r\n"
       "long=10.75000000\r\n\r\n",
       "[settings]\nhome=x\n\n",
       "[location 1]\r\n; mine\nname=Oslo\nwindows name=W. Europe Standard Time\r\nlat=59.90000000\r\nlong=10.75000000\r\n"
       "hjustify=right\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = file("ends.ini", c.source);
    const std::string target = file("ends-export.ini", c.target);
    Tlocations model(1920);
    model.loadfromfile(source);
    ASSERT_EQ(model.count(), 1);
    model.getLoc(0).hjustify = kJustifyRight;
    ASSERT_TRUE(model.saveToFile(target));
    const std::string text = testenv::readFile(target);
    EXPECT_NE(text.find(c.kept), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\r"), std::string::npos) << text;
  }
}

// The map's centre into a file without settings: a line standing before the first group stays in
// the group a reader gives it (the first), the new group going to the end; with only notes before
// the first group it goes above it; a file of keys and no group at all is left as it was and the
// centre is not kept. LF and CR LF alike, every other line byte for byte.
TEST_F(LocationsHandEdit, TheMapsCentreMovesNoOtherLineIntoItsGroup) {
  struct Case {
    const char* what;
    std::string text, expected;  // expected "" for a file left as it was
  };
  const std::vector<Case> cases = {
      {"a stray key, LF", "label magnify=250\n[Oslo]\nname=Oslo\n",
       "label magnify=250\n[Oslo]\nname=Oslo\n[settings]\ncentre long=12.50\n\n"},
      {"a stray key, CR LF, no last line end", "label magnify=250\r\n\r\n[Oslo]\r\nname=Oslo",
       "label magnify=250\r\n\r\n[Oslo]\r\nname=Oslo\r\n[settings]\r\ncentre long=12.50\r\n\r\n"},
      {"notes only, CR LF", "; mine\r\n[Oslo]\r\nname=Oslo\r\n",
       "; mine\r\n[settings]\r\ncentre long=12.50\r\n\r\n[Oslo]\r\nname=Oslo\r\n"},
      {"keys and no group", "label magnify=250\nhome=Oslo\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = file("centre.ini", c.text);
    {
      TlocLite labels(name);
      labels.setCentre(12.5);
      EXPECT_EQ(labels.flushCentre(), !c.expected.empty());
    }
    EXPECT_EQ(testenv::readFile(name), c.expected.empty() ? c.text : c.expected);
    TiniLite ini(name, IniRead::settingsAndPlaces);
    if (c.expected.empty()) continue;
    EXPECT_EQ(ini.readString("settings", "label magnify", "none"), "none");
    EXPECT_EQ(ini.readString("settings", "centre long", ""), "12.50");
  }
}

// A file as an editor leaves it: its lines joined with the ends of a form, the last one with its
// end or without, in the form's encoding.
struct TeditorForm {
  const char* what;
  std::function<std::string(size_t)> end;  // the end of line i
  bool lastEnded;
  TlocEncoding encoding;
};
std::string editorFile(const std::vector<std::string>& lines, const TeditorForm& f) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || f.lastEnded ? f.end(i) : "");
  return encodeLocations(text, f.encoding);
}
std::vector<TeditorForm> editorForms() {
  auto all = [](const char* e) { return [e](size_t) { return std::string(e); }; };
  return {
      {"CR LF", all("\r\n"), true, TlocEncoding::bytes},
      {"LF", all("\n"), true, TlocEncoding::bytes},
      {"lone CR, as old Mac editors write", all("\r"), true, TlocEncoding::bytes},
      {"CR LF, the last line without its end", all("\r\n"), false, TlocEncoding::bytes},
      {"LF, the last line without its end", all("\n"), false, TlocEncoding::bytes},
      {"lone CR, the last line without its end", all("\r"), false, TlocEncoding::bytes},
      {"CR LF, LF and CR by turns", [](size_t i) { return std::string(i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r"); }, false,
       TlocEncoding::bytes},
      {"UTF-8's byte-order mark, the last line without its end", all("\r\n"), false, TlocEncoding::utf8Marked},
      {"UTF-16 LE", all("\r\n"), true, TlocEncoding::utf16le},
      {"UTF-16 BE, LF, the last line without its end", all("\n"), false, TlocEncoding::utf16be},
  };
}

// Each form a person's editor leaves: the model, the map's labels and the start's check take the
// same places, as configparser reads the file; a change on the page saved, and the map's centre
// written, change that one line alone, every other byte as it stood (the last line's missing end
// with it), and configparser reads what was written as the program does.
TEST_F(LocationsHandEdit, EveryLineEndAndEncodingIsReadAlikeAndSavedLineForLine) {
  const std::vector<std::string> lines = {
      "; my places", "[settings]", "base directory=" + os->basedir(), "12 hour clock=no", "show locations=yes",
      "centre long=0.00", "label magnify=100", "home=Oslo", "language=English", "monitor=", "",
      "[location 1]", "name=Oslo", "windows name=W. Europe Standard Time", "lat=59.9", "long=10.75", "",
      "# Bergen, added by hand", "[location 2]", "name=Bergen", "lat=60.39", "long=5.32",
      "windows name=W. Europe Standard Time"};
  auto with = [&](const std::string& from, const std::string& to) {
    std::vector<std::string> l = lines;
    for (std::string& x : l)
      if (x == from) x = to;
    return l;
  };
  for (const TeditorForm& form : editorForms()) {
    SCOPED_TRACE(form.what);
    const std::string bytes = editorFile(lines, form);
    const std::string name = file("forms.ini", bytes);
    const TlocationsCheck check = checkLocations(bytes);
    EXPECT_FALSE(check.damaged) << check.why;
    EXPECT_TRUE(check.stray.empty());
    EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
    Tlocations model(1920);
    model.loadfromfile(name);
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.getLoc(1).name, "Bergen");
    EXPECT_DOUBLE_EQ(model.getLoc(1).long_, 5.32);
    EXPECT_EQ(model.homeplace, "Oslo");
    {
      TlocLite labels(name);
      const std::vector<const TlocGroup*> places = labels.ini().places();
      ASSERT_EQ(places.size(), 2u);
      EXPECT_EQ(labels.ini().value(*places[1], "name", ""), "Bergen");
      // The map's centre: its own line alone.
      labels.setCentre(12.5);
      ASSERT_TRUE(labels.flushCentre());
      EXPECT_EQ(testenv::readFile(name), editorFile(with("centre long=0.00", "centre long=12.50"), form));
      EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
    }
    file("forms.ini", bytes);
    // A change on the page: its line alone.
    model.useAmPm = true;
    ASSERT_TRUE(model.saveToFile(name));
    EXPECT_EQ(testenv::readFile(name), editorFile(with("12 hour clock=no", "12 hour clock=yes"), form));
    EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
    // A save with nothing changed writes every byte back.
    file("forms.ini", bytes);
    Tlocations again(1920);
    again.loadfromfile(name);
    ASSERT_TRUE(again.saveToFile(name));
    EXPECT_EQ(testenv::readFile(name), bytes);
  }
}

// A place added by hand that no reader can take (a typo in its latitude or longitude), with a note
// above it: the model and the map leave it out and say why, a save of a change on the page keeps
// its lines and note byte for byte where they stood and writes the places after it past its name,
// and configparser reads the file as the program does. A value the readers take (a decimal comma)
// makes a place as any other.
TEST_F(LocationsHandEdit, APlaceThatCannotBeReadIsLeftOutByEveryReaderAndKeptWithItsNote) {
  struct Case {
    const char* line;
    const char* why;  // empty: taken
  };
  const Case cases[] = {
      {"lat=95.3", "\"95.3\" is not a latitude (-90 to 90)"},
      {"lat=5930", "\"5930\" is not a latitude (-90 to 90)"},
      {"lat=-91", "\"-91\" is not a latitude (-90 to 90)"},
      {"long=181", "\"181\" is not a longitude (-180 to 180)"},
      {"lat=59.9N", "\"59.9N\" is not a latitude (-90 to 90)"},
      {"lat=59\xC2\xB0" "54'", "\"59\xC2\xB0" "54'\" is not a latitude (-90 to 90)"},
      {"lat=", "\"\" is not a latitude (-90 to 90)"},
      {"lat=59,9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
    const std::string bergen = "# Bergen, added by hand\r\n[location 2]\r\nname=Bergen\r\n" +
                               std::string(key == "lat" ? c.line : "lat=60.39") + "\r\n" +
                               std::string(key == "long" ? c.line : "long=5.3") + "\r\n";
    const std::string name = file("typo.ini", std::string(kWritten) + bergen);
    Tlocations model(1920);
    model.loadfromfile(name);
    TlocLite labels(name);
    const bool taken = *c.why == 0;
    ASSERT_EQ(model.count(), taken ? 2 : 1);
    EXPECT_EQ(labels.ini().places().size(), taken ? 2u : 1u);
    if (!taken) {
      ASSERT_EQ(model.leftOut().size(), 1u);
      EXPECT_EQ(model.leftOut()[0].name, "Bergen");
      EXPECT_EQ(model.leftOut()[0].section, "location 2");
      EXPECT_EQ(model.leftOut()[0].why, c.why);
      EXPECT_EQ(checkLocations(testenv::readFile(name)).stray.size(), 1u);
    }
    // One change on the page, and a place added there.
    model.useAmPm = true;
    model.getLoc(model.add()).name = "Vancouver";
    ASSERT_TRUE(model.saveToFile(name));
    const std::string text = testenv::readFile(name);
    if (!taken) {
      EXPECT_NE(text.find("\r\n\r\n" + bergen), std::string::npos) << text;
      EXPECT_NE(text.find("[location 3]\r\nname=Vancouver\r\n"), std::string::npos) << text;
    }
    EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
    Tlocations fresh(1920);
    fresh.loadfromfile(name);
    EXPECT_EQ(fresh.count(), taken ? 3 : 2);
    EXPECT_EQ(fresh.leftOut().size(), taken ? 0u : 1u);
    if (taken) {
      EXPECT_DOUBLE_EQ(fresh.getLoc(1).lat, 59.9);
    }
  }
}

// The monitor the program finds for itself (the file names none, or one gone) is written into the
// file as it stands, that key alone, and is no change of the user's: a place added by hand after
// it is taken in and kept, nothing kept beside; a change of the user's is still one. A file half
// written by an editor is not written into, nor taken in: the list stays.
TEST_F(LocationsHandEdit, AMonitorTheProgramFindsIsNoChangeOfTheUsers) {
  const std::string name = file("locations.ini", kWritten);
  for (const std::string& b : beside(name)) fs::remove(b);
  Tlocations model(1920);
  model.loadfromfile(name);
  ASSERT_TRUE(model.setOwnMonitor("1 Main (1920 x 1080)"));
  EXPECT_EQ(testenv::readFile(name), withIniValue(kWritten, "settings", "monitor", "1 Main (1920 x 1080)"));
  EXPECT_FALSE(model.editedSinceRead());
  EXPECT_FALSE(model.unseenChange());
  const std::string edited = testenv::readFile(name) + kHandEdit;
  testenv::writeFile("handedit/locations.ini", edited);
  EXPECT_TRUE(model.unseenChange());
  EXPECT_FALSE(model.editedSinceRead());
  ASSERT_TRUE(model.saveToFile(name));
  EXPECT_EQ(testenv::readFile(name), edited);
  EXPECT_TRUE(model.keptBeside().empty());
  ASSERT_TRUE(model.takeIn());
  EXPECT_EQ(model.count(), 2);
  EXPECT_EQ(model.monitor, "1 Main (1920 x 1080)");
  model.useAmPm = true;
  EXPECT_TRUE(model.editedSinceRead());
  // Half written: nothing is written into it, nothing taken in.
  testenv::writeFile("handedit/locations.ini", "");
  EXPECT_FALSE(model.setOwnMonitor("2 Side (1280 x 1024)"));
  EXPECT_EQ(testenv::readFile(name), "");
  EXPECT_TRUE(model.unseenChange());
  std::string why;
  EXPECT_TRUE(model.damagedOnDisk(&why));
  EXPECT_EQ(why, "it holds no text");
  EXPECT_FALSE(model.takeIn());
  EXPECT_EQ(model.count(), 2);
  TlocLite labels(name);
  EXPECT_TRUE(labels.ini().places().empty());
  testenv::writeFile("handedit/locations.ini", edited);
  labels.reload();
  EXPECT_EQ(labels.ini().places().size(), 2u);
  testenv::writeFile("handedit/locations.ini", std::string(kWritten).substr(0, std::string(kWritten).find("lat=")));
  labels.reload();
  EXPECT_EQ(labels.ini().places().size(), 2u) << "the labels of a file half written stay as they were";
}

// A note above the first place of a file without settings, the map's centre written into it, the
// file taken in and saved and saved again at the end: every line once, where it stood.
TEST_F(LocationsHandEdit, ANoteAboveTheFirstPlaceIsWrittenOnce) {
  const std::string name = file("locations.ini", kWritten);
  Tlocations model(1920);
  model.loadfromfile(name);
  const std::string places = std::string(kWritten).substr(std::string(kWritten).find("[location 1]"));
  testenv::writeFile("handedit/locations.ini", "; my places, no settings group\r\n" + places);
  {
    TlocLite labels(name);
    labels.setCentre(20);
    model.centreLong = 20;
    model.changed = true;
  }
  EXPECT_TRUE(model.unseenChange());
  ASSERT_TRUE(model.takeIn());
  model.useAmPm = true;
  ASSERT_TRUE(model.saveToFile(name));
  model.setHome(0);
  ASSERT_TRUE(model.saveAtEnd());
  const std::string text = testenv::readFile(name);
  EXPECT_TRUE(text.starts_with("; my places, no settings group\r\n[settings]\r\n")) << text;
  EXPECT_EQ(text.find("; my places"), text.rfind("; my places")) << text;
  EXPECT_EQ(text.find("[settings]"), text.rfind("[settings]")) << text;
  EXPECT_NE(text.find("centre long=20.00"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n\r\n" + places), std::string::npos) << text;
  EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
}

// A place that cannot be read for a missing longitude stands between two places, without blank
// lines; the places after it deleted on the page, a save leaves it last: the file is still read
// whole (it was not cut), the place kept and said, by a start as by the running program.
TEST_F(LocationsHandEdit, APlaceWithoutItsLongitudeLeftLastByASaveIsNoCut) {
  for (const char* after : {"", "\r\n; the end"}) {
    SCOPED_TRACE(after);
    const std::string name = file("locations.ini", "[settings]\r\nhome=Oslo\r\n\r\n[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n"
                                                    "[location 2]\r\nname=Half\r\nlat=5\r\n[location 3]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n" +
                                                    std::string(after));
    Tlocations model(1920);
    model.loadfromfile(name);
    ASSERT_EQ(model.count(), 2);
    model.remove(1);
    ASSERT_TRUE(model.saveToFile(name));
    const std::string text = testenv::readFile(name);
    const TlocationsCheck check = checkLocations(text);
    EXPECT_FALSE(check.damaged) << check.why << "\n" << text;
    ASSERT_EQ(check.stray.size(), 1u) << text;
    EXPECT_EQ(check.stray[0].name, "Half");
    EXPECT_NE(text.find("[location 2]\r\nname=Half\r\nlat=5\r\n"), std::string::npos) << text;
    EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
  }
}

// A note that ends the file, in a group of the user's own or under the last place: a place added on
// the page and saved, and a change saved again, leave it where it stood, once, in its own group (a
// place written after it does not take it for its note on the next reading).
TEST_F(LocationsHandEdit, ANoteEndingTheFileStaysWithItsGroupWhenPlacesFollowIt) {
  for (const std::string last : {"[notes]\r\n; mine", "[notes]\r\n; mine\r\n", "[location 2]\r\nname=Bergen\r\nlat=60.39\r\nlong=5.32\r\n; mine"}) {
    SCOPED_TRACE(last);
    const std::string name = file("locations.ini", std::string(kWritten) + last);
    Tlocations model(1920);
    model.loadfromfile(name);
    const int before = model.count();
    model.getLoc(model.add()).name = "Vancouver";
    ASSERT_TRUE(model.saveToFile(name));
    model.useAmPm = true;
    ASSERT_TRUE(model.saveToFile(name));
    const std::string text = testenv::readFile(name);
    EXPECT_EQ(text.find("; mine"), text.rfind("; mine")) << text;
    ASSERT_NE(text.find("; mine"), std::string::npos) << text;
    const TlocationsFile read = readLocationsFile(text);
    const std::vector<const TlocGroup*> places = read.places();
    ASSERT_EQ(places.size(), static_cast<size_t>(before + 1));
    // The note stands in the group it ended, not above the place written after it.
    const TlocGroup& vancouver = *places.back();
    EXPECT_EQ(read.value(vancouver, "name", ""), "Vancouver");
    EXPECT_FALSE(read.lines[vancouver.from].bytes.starts_with("; mine")) << text;
    EXPECT_NE(text.find("; mine\r\n\r\n"), std::string::npos) << text;
    EXPECT_EQ(locreading::programReading(name), inireference::configparserReading(name));
  }
}

// Root reads every file: for the length of a test its thread gives up that power, so a file of mode
// 000 is one it cannot read, as for any user.
class TnoReadOverride {
 public:
  TnoReadOverride() {
    if (geteuid() != 0) return;
    if (::syscall(SYS_capget, &fhead, fwas) != 0) return;
    __user_cap_data_struct now[2] = {fwas[0], fwas[1]};
    now[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    fdropped = ::syscall(SYS_capset, &fhead, now) == 0;
  }
  ~TnoReadOverride() {
    if (fdropped) ::syscall(SYS_capset, &fhead, fwas);
  }
  TnoReadOverride(const TnoReadOverride&) = delete;
  TnoReadOverride& operator=(const TnoReadOverride&) = delete;

 private:
  __user_cap_header_struct fhead{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct fwas[2]{};
  bool fdropped = false;
};

// The file a save would write over, reached otherwise than by the name the model read it by (a
// link, another spelling of its path) or made unreadable after a hand edit: the hand edit is never
// lost. Through another name it is the model's own file still, the other version kept beside it;
// one that cannot be read is not written at all, and the model shows no empty list for it.
TEST_F(LocationsHandEdit, AHandEditIsKeptWhateverNameOrAccessTheFileIsReachedBy) {
  struct Case {
    const char* what;
    int how;  // 0: a link to the file, 1: its folder spelt with "/./", 2: the file made unreadable
  };
  for (const Case c : {Case{"a link", 0}, Case{"another spelling", 1}, Case{"unreadable", 2}}) {
    SCOPED_TRACE(c.what);
    const std::string name = file("locations.ini", kWritten);
    for (const std::string& b : beside(name)) fs::remove(b);
    const std::string folder = fs::path(name).parent_path().string();
    Tlocations model(1920);
    model.loadfromfile(name);
    const std::string edited = testenv::readFile(name) + kHandEdit;
    testenv::writeFile("handedit/locations.ini", edited);
    model.getLoc(model.add()).name = "Vancouver";
    std::string target = name, why;
    if (c.how == 0) {
      target = folder + "/link.ini";
      fs::remove(target);
      fs::create_symlink(name, target);
    }
    if (c.how == 1) target = folder + "/./locations.ini";
    if (c.how == 2) {
      ASSERT_EQ(chmod(name.c_str(), 0), 0);
      TnoReadOverride noOverride;
      std::string probe;
      if (platform::readWholeFile(name, probe)) {
        chmod(name.c_str(), 0644);
        GTEST_SKIP() << "this process reads a file of mode 000";
      }
      EXPECT_FALSE(model.unseenChange()) << "nothing readable to take in";
      EXPECT_FALSE(model.saveToFile(name, &why));
      EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
      ASSERT_EQ(model.count(), 2) << "the list stays the model's";
    }
    if (c.how == 2) {
      ASSERT_EQ(chmod(name.c_str(), 0644), 0);
      EXPECT_EQ(testenv::readFile(name), edited) << "written over while unreadable";
      EXPECT_TRUE(beside(name).empty());
      continue;
    }
    ASSERT_TRUE(model.saveToFile(target, &why)) << why;
    EXPECT_FALSE(model.keptBeside().empty()) << "the hand edit was written over unseen";
    if (!model.keptBeside().empty()) {
      EXPECT_EQ(testenv::readFile(model.keptBeside()), edited);
    }
    EXPECT_NE(testenv::readFile(name).find("name=Vancouver"), std::string::npos);
    if (c.how == 0) {
      EXPECT_TRUE(fs::is_symlink(target));
      fs::remove(target);
    }
  }
}

// A home chosen on the map, then a place added by hand, then the program's end (not on Settings):
// the end keeps both in the file, where it kept the hand edit beside the file with no one told.
TEST_F(LocationsHandEdit, TheEndTakesInAHandEditAndWritesTheHomeChosenOnTheMap) {
  const std::string name = file("locations.ini", kWritten);
  for (const std::string& b : beside(name)) fs::remove(b);
  {
    Tlocations model(1920);
    model.loadfromfile(name);
    model.getLoc(model.add()).name = "Bergen";
    ASSERT_TRUE(model.saveToFile(name));
    model.setHome(1);
    model.changed = true;
    testenv::writeFile("handedit/locations.ini", testenv::readFile(name) + kHandEdit);
  }
  EXPECT_TRUE(beside(name).empty());
  Tlocations fresh(1920);
  fresh.loadfromfile(name);
  EXPECT_EQ(fresh.homeplace, "Bergen");
  ASSERT_EQ(fresh.count(), 3);
  EXPECT_EQ(fresh.getLoc(2).name, "Oma's H\xC3\xBCtte");
  EXPECT_NE(testenv::readFile(name).find("# Oma's cabin, added by hand while the clock runs"), std::string::npos);
}

// The version another program left cannot be kept beside the file (a full disk): nothing is written
// over it. Saves in quick succession, each over another hand edit, keep each version under a name of
// its own, none written over by the next (names of one second).
TEST_F(LocationsHandEdit, AVersionKeptBesideIsNeverLostNorReplaced) {
  const std::string name = file("locations.ini", kWritten);
  for (const std::string& b : beside(name)) fs::remove(b);
  Tlocations model(1920);
  model.loadfromfile(name);
  model.getLoc(model.add()).name = "Vancouver";
  std::string edited = testenv::readFile(name) + kHandEdit, why;
  testenv::writeFile("handedit/locations.ini", edited);
  platform::failNextReplaceForTesting();
  EXPECT_FALSE(model.saveToFile(name, &why));
  EXPECT_NE(why.find("could not be kept beside"), std::string::npos) << why;
  EXPECT_EQ(testenv::readFile(name), edited);
  EXPECT_TRUE(beside(name).empty());
  std::map<std::string, std::string> kept;
  for (int i = 0; i < 3; ++i) {
    edited = testenv::readFile(name) + "[location " + std::to_string(30 + i) + "]\nname=Hut " + std::to_string(i) + "\nlat=1\nlong=2\n";
    testenv::writeFile("handedit/locations.ini", edited);
    model.getLoc(0).name = "Oslo " + std::to_string(i);
    ASSERT_TRUE(model.saveToFile(name, &why)) << why;
    ASSERT_FALSE(model.keptBeside().empty());
    EXPECT_EQ(kept.count(model.keptBeside()), 0u) << "a kept version written over: " << model.keptBeside();
    kept[model.keptBeside()] = edited;
  }
  for (const auto& [k, bytes] : kept) EXPECT_EQ(testenv::readFile(k), bytes) << k;
  EXPECT_EQ(beside(name).size(), kept.size());
}

}  // namespace
