// TlocLite: settings read at creation, which sections are drawn, anchors and the hit test, the
// label box's place and tint, translation with its English fallback, and the centre longitude
// written without touching the locations model's keys; one-line labels with names written right
// to left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "astro/r_SunLoc.h"
#include "astro/r_sunLite.h"
#include "core/r_base.h"
#include "core/r_LiteIni.h"
#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/imagecodec.h"
#include "storage/r_sqlite.h"
#include "tests/astro/astro_test.h"
#include "tests/support/reference_text.h"
#include "tests/support/testenv.h"

namespace {
using astrotest::at;
using astrotest::pixel;
struct LabelsFixture : ::testing::Test {
  void SetUp() override {
    createOs();
    createDateman();
  }
  void TearDown() override {
    locationsFile.clear();
    freeOs();
  }
  static std::string file(const std::string& name, const std::string& text) {
    return testenv::writeFile("labels/" + name, text);
  }
};

// The label box the drawer makes for a three-line (or one-line) label, from the same measures.
platform::TSize boxOf(TlocLite& l, const std::string& name, const std::string& time, const std::string& day,
                      bool single) {
  TrawBitmap24 scratch;
  scratch.setsize(4, 4);
  const TmapFont font{"Calibri", static_cast<double>(l.px(3.5)), 0xFFFFFF};
  TmapText& t = mapText();
  const int T = single ? t.textExtent(scratch.dc(), font, name + "  " + time).cx
                       : std::max({t.textExtent(scratch.dc(), font, name).cx, t.textExtent(scratch.dc(), font, time).cx,
                                   t.textExtent(scratch.dc(), font, day).cx});
  const int E = l.px(1), L = l.px(4);
  return {2 * E + T, single ? 2 * E + L : 2 * E + 3 * L};
}

TEST_F(LabelsFixture, SettingsReadAtCreation) {
  struct Case {
    const char* id;
    const char* settings;
    double magnify, centre;
    const char* language;
  } cases[] = {
      {"defaults", "", 1.0, 0, "English"},
      {"70 means 100 %", "label magnify=70\r\n", 1.0, 0, "English"},
      {"71 is 71 %", "label magnify=71\r\n", 0.71, 0, "English"},
      {"centre with a comma", "centre long=12,5\r\nlanguage=French\r\n", 1.0, 12.5, "French"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TlocLite l(file("settings.ini", std::string("[settings]\r\nx=1\r\n") + c.settings + "\r\n"));
    EXPECT_DOUBLE_EQ(l.labelmagnify, c.magnify);
    EXPECT_DOUBLE_EQ(l.centreLong(), c.centre);
    EXPECT_EQ(l.language, c.language);
  }
  locationsFile = file("override.ini", "[settings]\r\nlabel magnify=150\r\n\r\n");
  TlocLite other(file("ignored.ini", ""));
  EXPECT_EQ(other.filename(), locationsFile);
  EXPECT_DOUBLE_EQ(other.labelmagnify, 1.5);
  EXPECT_EQ(other.px(1), 6);  // rnd(1 × 3.78 × 1.5)
}

TEST_F(LabelsFixture, OnlyLocationSectionsAreDrawnAndHitTested) {
  TlocLite l(file("sections.ini",
                  "[settings]\r\n12 hour clock=no\r\n\r\n"
                  "[locations]\r\nname=Zero\r\nlat=0\r\nlong=0\r\n\r\n"
                  "[Location 1]\r\nname=Capital\r\nlat=10\r\nlong=10\r\n\r\n"
                  "[location 2]\r\nname=West\r\nlat=45\r\nlong=-90\r\n\r\n"));
  TrawBitmap24 map;
  map.setsize(400, 200);
  l.topbm = &map;
  l.draw(400, at(2025, 1, 14, 9, 0));
  // Section names are read without case, as the locations model reads them.
  ASSERT_EQ(l.pt.size(), 3u);
  EXPECT_EQ(l.pt[0], (platform::TPoint{200, 100}));
  EXPECT_EQ(l.pt[1], (platform::TPoint{211, 89}));
  EXPECT_EQ(l.pt[2], (platform::TPoint{100, 50}));
  struct Case {
    int x, y, hit;
  } cases[] = {{200, 100, 0}, {203, 102, 0}, {198, 98, 0}, {197, 100, -1}, {204, 100, -1}, {101, 49, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(l.hit(c.x, c.y), c.hit);
  }
  l.width = 1920;
  l.pt = {{1915, 10}};
  EXPECT_EQ(l.hit(-5, 10), 0);  // wraps once round the map
  l.centreOffset = 15;
  EXPECT_EQ(l.hit(10, 10), 0);  // the painted roll is undone first

  TlocLite hidden(file("hidden.ini", "[settings]\r\nshow locations=no\r\n\r\n[location 1]\r\nlat=0\r\n\r\n"));
  hidden.topbm = &map;
  hidden.draw(400, at(2025, 1, 14, 9, 0));
  EXPECT_TRUE(hidden.pt.empty());
  EXPECT_EQ(hidden.hit(200, 100), -1);
}

TEST_F(LabelsFixture, LabelBoxStandsBesideItsPointerTintedByTheTimeOfDay) {
  struct Case {
    const char* id;
    const char* justify;
    int hour;
    bool single;
    Tbgr tint;
  } cases[] = {
      {"left top, morning: darkened", "", 9, false, Tbgr{60, 60, 60}},
      {"left top, noon is afternoon: dark red", "", 12, false, Tbgr{60, 60, 98}},
      {"right bottom, one line", "hjustify=right\r\nvjustify=bottom\r\nsingle line=1\r\n", 15, true, Tbgr{60, 60, 98}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TlocLite l(file("box.ini", std::string("[location 1]\r\nname=Here\r\nwindows name=GMT Standard Time\r\n"
                                           "lat=0\r\nlong=0\r\n") + c.justify + "\r\n"));
    TrawBitmap24 map;
    map.setsize(400, 200);
    map.fillAll(Tbgr{100, 100, 100});
    l.topbm = &map;
    l.draw(400, at(2025, 1, 14, c.hour, 0));  // a Tuesday in winter: local time is GMT
    const int x = 200, y = 100, Q = l.px(1);
    const std::string time = std::to_string(c.hour) + ":00";
    const platform::TSize b = boxOf(l, "Here", c.hour < 10 ? "0" + time : time, "Tuesday 14", c.single);
    const bool right = c.single;
    const int bx = right ? x - b.cx - Q : x + Q, by = right ? y - b.cy - Q : y + Q;
    EXPECT_EQ(pixel(map, bx, by + b.cy - 1), c.tint);              // the box's margin
    EXPECT_EQ(pixel(map, bx + b.cx - 1, by + b.cy - 1), c.tint);
    EXPECT_EQ(pixel(map, bx, by + b.cy), (Tbgr{100, 100, 100}));  // just below it
    EXPECT_EQ(pixel(map, bx + b.cx, by), (Tbgr{100, 100, 100}));  // just right of it
    int text = 0;
    for (int r = by; r < by + b.cy; ++r)
      for (int col = bx; col < bx + b.cx; ++col) text += pixel(map, col, r).blue > 150;
    EXPECT_GT(text, 10);  // white text written over the tint
    const int d = right ? -1 : 1;
    EXPECT_EQ(pixel(map, x + d, y + d), (Tbgr{0, 255, 255}));  // the yellow pointer at the anchor
  }
}

TEST_F(LabelsFixture, TranslationFallsBackToTheEnglishWord) {
  TlocLite l(file("words.ini", ""));
  EXPECT_EQ(l.translate("Monday"), "Monday");  // English: no database needed
  const std::string dbName = testenv::tempDir() + "labels/words.db";
  auto db = TliteDB::createForWriting();
  ASSERT_TRUE(db->setfile(dbName));
  ASSERT_TRUE(db->ExecSQL("CREATE TABLE words (language TEXT, english TEXT, word TEXT)"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO words VALUES ('French', 'Monday', 'Lundi')"));
  ASSERT_TRUE(db->ExecSQL("INSERT INTO words VALUES ('English', 'Monday', 'Moonday')"));
  l.wordsDb = db.get();
  EXPECT_EQ(l.translate("Monday"), "Monday");
  l.language = "French";
  EXPECT_EQ(l.translate("Monday"), "Lundi");
  EXPECT_EQ(l.translate("Tuesday"), "Tuesday");
  EXPECT_EQ(l.translate("it's noon' OR '1'='1"), "it's noon' OR '1'='1");  // a value, never SQL
  l.wordsDb = nullptr;
  EXPECT_EQ(l.translate("Monday"), "Monday");
}

// A person's notes stay where they stood, also those above the first group (they went into it).
TEST_F(LabelsFixture, CentreLongitudeIsWrittenAloneOverTheModelsFile) {
  const std::string name = file("shared.ini", "; my places\r\n[settings]\r\ncentre long=0.00\r\nhome=A\r\n\r\n"
                                              "[location 1]\r\nname=A\r\nlat=1\r\nlong=2\r\n\r\n");
  {
    TlocLite labels(name);
    int fired = 0;
    labels.onChangeCentre = [&](TlocLite*) { ++fired; };
    {
      Tlocations model(1920);
      model.loadfromfile(name);
      model.homeplace = "B";
      model.getLoc(model.add()).name = "B";
      ASSERT_TRUE(model.saveToFile(name));
    }
    labels.setCentre(45.5);
    EXPECT_EQ(fired, 1);
    labels.reload();
    const std::string text = testenv::readFile(name);
    EXPECT_NE(text.find("centre long=45.50"), std::string::npos);
    EXPECT_NE(text.find("home=B"), std::string::npos);
    EXPECT_NE(text.find("name=B"), std::string::npos);
    EXPECT_EQ(text.rfind("; my places\r\n[settings]\r\n", 0), 0u) << text;
    labels.setCentre(-10);
  }
  const std::string text = testenv::readFile(name);
  EXPECT_NE(text.find("centre long=-10.00"), std::string::npos);
  EXPECT_NE(text.find("home=B"), std::string::npos);
  Tlocations model(1920);
  model.loadfromfile(name);
  ASSERT_TRUE(model.saveToFile(name));
  EXPECT_EQ(testenv::readFile(name).rfind("; my places\r\n[settings]\r\n", 0), 0u) << testenv::readFile(name);
}

// A file written by hand, in the ways a person writes one: the model (the Settings list) and the
// labels (the map) read the same places at the same points, so a label clicked is the place made
// home and nothing the map shows is lost when Settings writes the file.
TEST_F(LabelsFixture, HandWrittenFilesGiveTheModelAndTheMapTheSamePlaces) {
  struct Place {
    const char* name;
    double lat, lng;
  };
  const std::vector<Place> osloRome = {{"Oslo", 59.9, 10.75}, {"Rome", 41.9, 12.5}};
  const std::string rome = "[location 2]\r\nname=Rome\r\nlat=41.9\r\nlong=12.5\r\n\r\n";
  struct Case {
    const char* id;
    std::string text;
    std::vector<Place> places;
  };
  const Case cases[] = {
      {"blanks around the equals signs", "[location 1]\r\nname = Oslo\r\nlat = 59.9\r\nlong\t= 10.75\r\n\r\n" + rome, osloRome},
      {"a header in capitals", "[Location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n" + rome, osloRome},
      {"a blank line first", "\r\n[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n" + rome, osloRome},
      {"indented headers and keys", "  [location 1]\r\n  name=Oslo\r\n  lat=59.9\r\n  long=10.75\r\n\r\n  " + rome, osloRome},
      {"blanks after a header", "[settings] \r\nhome=Rome\r\n\r\n[location 1]\t\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n" + rome,
       osloRome},
      {"a place copied and not renumbered",
       "[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n[location 1]\r\nname=Rome\r\nlat=41.9\r\nlong=12.5\r\n\r\n",
       osloRome},
  };
  TrawBitmap24 map;
  map.setsize(400, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string name = file("hand.ini", c.text);
    Tlocations model(400);
    model.loadfromfile(name);
    TlocLite labels(name);
    labels.topbm = &map;
    labels.draw(400, at(2025, 1, 14, 9, 0));
    ASSERT_EQ(model.count(), static_cast<int>(c.places.size()));
    ASSERT_EQ(labels.pt.size(), c.places.size());
    for (size_t i = 0; i < c.places.size(); ++i) {
      const Tloc& l = model.getLoc(static_cast<int>(i));
      EXPECT_EQ(l.name, c.places[i].name);
      EXPECT_DOUBLE_EQ(l.lat, c.places[i].lat);
      EXPECT_DOUBLE_EQ(l.long_, c.places[i].lng);
      EXPECT_EQ(labels.pt[i], mapAnchor(c.places[i].lat, c.places[i].lng, 400)) << c.places[i].name;
    }
  }
}

// A group of the user's own ("[notes]") is no place for the model, as for the map: it stood in the
// Settings list at 0, 0, and the next save wrote it as a place. Nor is a "location" group that
// names no place, which the map drew at 0, 0 by its group's name. A save keeps them as they were.
TEST_F(LabelsFixture, AGroupOfTheUsersOwnIsNoPlaceAndOutlivesASave) {
  const std::string name = file("notes.ini",
                                "[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n"
                                "[notes]\r\nseen=Rome in May\r\n; by hand\r\n\r\n"
                                "[location ideas]\r\n; Nuuk in June\r\n\r\n"
                                "[location 2]\r\nname=Rome\r\nlat=41.9\r\nlong=12.5\r\n\r\n");
  Tlocations model(400);
  model.loadfromfile(name);
  ASSERT_EQ(model.count(), 2);
  EXPECT_EQ(model.getLoc(1).name, "Rome");
  model.getLoc(0).name = "Bergen";
  ASSERT_TRUE(model.saveToFile(name));
  TlocLite labels(name);
  EXPECT_EQ(labels.ini().readString("notes", "seen", ""), "Rome in May");
  EXPECT_NE(testenv::readFile(name).find("[location ideas]\r\n; Nuuk in June\r\n"), std::string::npos);
  TrawBitmap24 map;
  map.setsize(400, 200);
  labels.topbm = &map;
  labels.draw(400, at(2025, 1, 14, 9, 0));
  ASSERT_EQ(labels.pt.size(), 2u);  // one per place, as the model lists them: a click picks the right one
  EXPECT_EQ(labels.pt[1], mapAnchor(41.9, 12.5, 400));
  Tlocations again(400);
  again.loadfromfile(name);
  ASSERT_EQ(again.count(), 2);
  EXPECT_EQ(again.getLoc(0).name, "Bergen");
}

// A place whose name is empty is shown by its group's name on the map, as in the Settings list,
// where the map drew a label with the time alone.
TEST_F(LabelsFixture, AnEmptyNameIsShownByTheGroupsNameAsInSettings) {
  TrawBitmap24 map;
  map.setsize(400, 200);
  std::vector<platform::TRect> boxes;
  for (const char* named : {"", "location 1"}) {
    TlocLite l(file("empty.ini", std::string("[location 1]\r\nname=") + named + "\r\nlat=10\r\nlong=10\r\nsingle line=1\r\n\r\n"));
    l.topbm = &map;
    l.draw(400, at(2025, 1, 14, 9, 0));
    ASSERT_EQ(l.boxes.size(), 1u);
    boxes.push_back(l.boxes[0]);
  }
  EXPECT_EQ(boxes[0], boxes[1]);
  Tlocations model(400);
  model.loadfromfile(file("empty.ini", "[location 1]\r\nname=\r\nlat=10\r\nlong=10\r\n\r\n"));
  EXPECT_EQ(model.getLoc(0).name, "location 1");
}

// A line in a script the map's face lacks, whose letters reach further below and above, takes the
// rows an outside shaper gives it (pango-view's picture of a line is as high as its logical
// rectangle: the fallback face's ascent and descent); a Latin line takes the face's own.
TEST_F(LabelsFixture, ALineTakesTheRowsOfTheFacesItIsDrawnIn) {
  if (!reftext::present()) GTEST_SKIP() << reftext::missing();
  TrawBitmap24 scratch;
  scratch.setsize(4, 4);
  const TmapFont font{"Carlito", 17, 0xFFFFFF};  // 17 points: 23 pixels at 96 an inch
  const TmapText::TlineRows latin = mapText().lineRows(scratch.dc(), font, "London");
  EXPECT_EQ(latin.ascent, latin.fontAscent);
  EXPECT_EQ(latin.descent, latin.fontDescent);
  const std::string khmer = "\u1796\u17D2\u179A\u17C7\u179F\u17B8\u17A0\u1793\u17BB";
  const TmapText::TlineRows r = mapText().lineRows(scratch.dc(), font, khmer);
  const std::string png = testenv::tempDir() + "rows.png";
  reftext::layout("Carlito", 23, khmer, 0, png);
  // The picture's height, and the rows its ink (black on white) spans.
  int status = 0;
  const std::string said = testenv::runCommand(
      "/usr/bin/python3 -c \"from PIL import Image\n"
      "im = Image.open('" + png + "').convert('L')\n"
      "rows = [y for y in range(im.size[1]) if min(im.getpixel((x, y)) for x in range(im.size[0])) < 128]\n"
      "print(im.size[1], rows[-1] - rows[0] + 1)\"",
      &status);
  ASSERT_EQ(status, 0) << said;
  int height = 0, ink = 0;
  ASSERT_EQ(std::sscanf(said.c_str(), "%d %d", &height, &ink), 2) << said;
  EXPECT_NEAR(r.ascent + r.descent, height, 2);
  EXPECT_NEAR(r.inkAscent + r.inkDescent, ink, 2);
  EXPECT_GT(r.inkDescent, r.fontDescent) << "the subscripts reach below the map face's own rows";
}

// A Khmer name's subscript consonants stay clear of the time below it: the label's text lies in
// three bands of rows (a mark standing clear above its letter counts with them) with empty rows
// between them, as it does with a Latin name.
TEST_F(LabelsFixture, ALabelsLinesStayApartWhateverTheScript) {
  for (const char* name : {"Phnom Penh", "\u1797\u17D2\u1793\u17C6\u1796\u17C1\u1789", "\u179F\u17D2\u1791\u17B9\u1784\u178F\u17D2\u179A\u17C2\u1784"}) {
    SCOPED_TRACE(name);
    TlocLite l(file("khmer.ini", std::string("[settings]\r\n12 hour clock=no\r\n\r\n[location 1]\r\nname=") + name +
                                     "\r\nlat=11.5\r\nlong=104.9\r\nwindows name=SE Asia Standard Time\r\n\r\n"));
    TrawBitmap24 map;
    map.setsize(1920, 960);
    l.topbm = &map;
    l.draw(1920, at(2025, 1, 14, 9, 0));
    ASSERT_EQ(l.boxes.size(), 1u);
    const platform::TRect box = l.boxes[0];
    std::vector<int> bands;  // the heights of the runs of rows with letters in them
    bool inBand = false;
    for (int y = box.Top; y < box.Bottom; ++y) {
      bool ink = false;
      for (int x = box.Left; x < box.Right && !ink; ++x) {
        const Tbgr p = pixel(map, x, y);
        ink = p.red > 160 && p.green > 160 && p.blue > 160;  // the white letters, not the tinted box
      }
      if (ink && !inBand) bands.push_back(0);
      if (ink) ++bands.back();
      inBand = ink;
    }
    const int lines = int(std::count_if(bands.begin(), bands.end(), [](int h) { return h >= 6; }));
    EXPECT_EQ(lines, 3);
  }
}

// One-line labels with place names written right to left: the time stands after the name, on its
// right, as it does after a name written left to right. Judged by the drawn pixels: the label drawn
// at 08:00 and at 09:00 differs only where the time's hour is written; the line's ink begins well
// left of that and ends with the minutes right after it.
platform::TDateTime rtlAt(int hh) {
  platform::TDateTime dt = 0, t = 0;
  platform::tryEncodeDate(2025, 1, 14, dt);
  platform::tryEncodeTime(hh, 0, 0, 0, t);
  return dt + t;
}

bool white(const Tbgr& p) { return p.red > 160 && p.green > 160 && p.blue > 160; }

TEST_F(LabelsFixture, AOneLineLabelKeepsTheTimeOnTheRightOfAnyName) {
  const char* names[] = {"Jerusalem",           "ירושלים",          "الرباط",          "تهران",
                         "کراچی",               "ירושלים 2",        "(القدس)",         "ירושלים.",
                         "Tel Aviv תל אביב",    "القاهرة Cairo"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string ini = std::string("[settings]\r\n12 hour clock=no\r\n\r\n[location 1]\r\nname=") + name +
                            "\r\nlat=31.8\r\nlong=35.2\r\nwindows name=GMT Standard Time\r\nsingle line=1\r\n\r\n";
    TrawBitmap24 map[2];
    platform::TRect box[2];
    int minutes = 0;  // the width of ":00", the time's end after its hour
    for (const int k : {0, 1}) {
      TlocLite l(testenv::writeFile("rtl/labels.ini", ini));
      TrawBitmap24 scratch;
      scratch.setsize(4, 4);
      minutes = mapText().textExtent(scratch.dc(), TmapFont{"Calibri", static_cast<double>(l.px(3.5)), 0xFFFFFF}, ":00").cx;
      map[k].setsize(1200, 600);
      map[k].fillAll(Tbgr{100, 100, 100});
      l.topbm = &map[k];
      l.draw(1200, rtlAt(8 + k));
      ASSERT_EQ(l.boxes.size(), 1u);
      box[k] = l.boxes[0];
    }
    ASSERT_EQ(box[0], box[1]) << "the two times take different widths";
    const platform::TRect b = box[0];
    int timeLeft = INT32_MAX, timeRight = INT32_MIN, inkRight = INT32_MIN, inkLeft = INT32_MAX;
    for (int x = b.Left; x < b.Right; ++x)
      for (int y = b.Top; y < b.Bottom; ++y) {
        Tbgr p, q;
        map[0].getPixel(x, y, p);
        map[1].getPixel(x, y, q);
        if (!(p == q)) timeLeft = std::min(timeLeft, x), timeRight = std::max(timeRight, x);
        if (white(p)) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
      }
    ASSERT_NE(timeLeft, INT32_MAX);
    if (const char* dir = std::getenv("KESTROVA_SKY_DUMP")) {  // the label at 08:00, as PNG
      platform::TrgbImage img;
      img.width = b.Right - b.Left;
      img.height = b.Bottom - b.Top;
      img.rgb.resize(size_t(img.width) * img.height * 3);
      for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
          Tbgr p;
          map[0].getPixel(b.Left + x, b.Top + y, p);
          uint8_t* q = img.pixel(x, y);
          q[0] = p.red, q[1] = p.green, q[2] = p.blue;
        }
      std::string error, file = name;
      for (char& ch : file)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      platform::encodePngFile(std::string(dir) + "/label_" + file + ".png", img, error);
    }
    // The hour's digit is the time's second character: the line's ink begins with the name, well
    // left of it, and ends with the time's minutes, right after it.
    EXPECT_GT(timeLeft - inkLeft, (timeRight - timeLeft + 1) * 2)
        << "the time's hour at columns " << timeLeft << " - " << timeRight << " of the line's ink " << inkLeft << " - "
        << inkRight << ": the time stands before the name";
    EXPECT_LE(inkRight - timeRight, minutes + 2)
        << "the time's hour at columns " << timeLeft << " - " << timeRight << " of the line's ink " << inkLeft << " - "
        << inkRight << ": more than the minutes (" << minutes << " px) follow the time";
  }
}

}  // namespace
