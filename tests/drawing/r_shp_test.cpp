// The shapefile reader against what GDAL's OGR and Shapely find in the same files (made by
// gis_fixtures.py with pyshp): records into drawings and previews, ring grouping, units, the
// bounds index and box reads, and broken files that cost only the records that do not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Ttrig.h"
#include "core/Tyo.h"
#include "core/r_log.h"
#include "drawing/r_Dra.h"
#include "drawing/r_shp.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "storage/r_Data.h"
#include "tests/drawing/gisfixture.h"
#include "tests/support/testenv.h"

namespace {
namespace fs = std::filesystem;

// Each message box's caption is appended to boxes and the box gets yo_first, so tests can check
// which messages were shown, or that none were.
struct ShpTest : ::testing::Test {
  void SetUp() override {
    platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
    createOs();
    yoRecorder = [this](Tyo& box) {
      boxes.push_back(box.caption());
      return yo_first;
    };
  }
  void TearDown() override {
    yoRecorder = nullptr;
    freeOs();
  }
  // A copy of a fixture's files in this test's folder; the path of its .shp.
  static std::string copyOf(const std::string& stem, const std::string& as = "") {
    const std::string target = testenv::tempDir() + (as.empty() ? stem : as);
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
      if (fs::exists(gisfix::dir() + stem + ext)) fs::copy_file(gisfix::dir() + stem + ext, target + ext);
    return target + ".shp";
  }
  // Searches every line of logObject for the text, and returns false when there is no log object.
  static bool logged(const std::string& text) {
    const TStringList* l = logObject ? logObject->lines() : nullptr;
    for (int i = 0; l && i < l->count(); ++i)
      if ((*l)[i].find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> boxes;
};

using gisfix::expectLikeOgr;
using gisfix::expectPoints;
using gisfix::polygonArea;

TEST_F(ShpTest, ReadsEveryRecordAsOgrFindsIt) {
  GIS_FIXTURES_OR_SKIP();
  for (const char* file : {"points.shp", "polygons.shp", "lines.shp", "multipoints.shp", "pointz.shp", "linem.shp",
                           "polygonz.shp", "multipointm.shp", "CAPS.SHP", "feetus.shp", "many.shp"}) {
    SCOPED_TRACE(file);
    const gisfix::Layer& want = gisfix::expected().layer(file);
    TgobArray g;
    TReadShp r;
    ASSERT_TRUE(r.Read(g, gisfix::dir() + file));
    // Unlike the GeoPackage reader, Read adds no id column: the column count equals OGR's field
    // count exactly.
    ASSERT_EQ(g.columnCount(), int32_t(want.fields.size()));
    for (size_t c = 0; c < want.fields.size(); ++c) EXPECT_EQ(g.column(int32_t(c))->name, want.fields[c]);
    expectLikeOgr(g, want);  // Read keeps the file's units
    EXPECT_EQ(r.skipped, 0);
    for (int32_t i = 0; i < g.count(); ++i) {  // a point takes no block of its own but its values
      if (g.slot(i)->obType() == o_point) {
        EXPECT_TRUE(g.slot(i)->xy.isInPlace() && !g.slot(i)->hasDetail()) << i;
      }
    }
  }
  // No file in this list may raise a message box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ShpTest, TablesTextsFollowTheirCodePage) {
  GIS_FIXTURES_OR_SKIP();
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, gisfix::dir() + "points.shp"));
  // Table text is decoded by the code page given beside the table, and commas pass through inside
  // a value.
  EXPECT_EQ(g.slot(0)->rawValue(0), "Côte d'Ivoire");
  EXPECT_EQ(g.slot(1)->rawValue(0), "Comma, inside");
}

// Without a target every polygon of a record comes out on its own call; rings inside rings are
// holes, and an island in a hole is a polygon of its own.
TEST_F(ShpTest, PreviewHandsOutOnePolygonPerCall) {
  GIS_FIXTURES_OR_SKIP();
  TReadShp r;
  r.setname(gisfix::dir() + "polygons.shp");
  struct Out {
    int32_t record, type;
    size_t rings;
    double area;
  };
  // Each getnext call yields one polygon, with its record number in index. A record without rings
  // gives area 0.
  std::vector<Out> got;
  while (r.getnext()) got.push_back({r.index, r.obType, r.xy.size(), r.xy.empty() ? 0 : polygonArea(r.xy)});
  // Record 2 yields two polygons, record 3 a ringed polygon plus a separate one, record 4 type 0
  // with no rings, and record 6 three rings.
  const std::vector<Out> want = {{0, 6, 1, 100},  {1, 6, 2, 64},  {2, 6, 1, 25},  {2, 6, 1, 100}, {3, 6, 2, 144},
                                 {3, 6, 1, 100},  {4, 0, 0, 0},   {5, 6, 2, 64},  {6, 6, 3, 828}};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].record, want[i].record);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].rings, want[i].rings);
    EXPECT_DOUBLE_EQ(got[i].area, want[i].area);
  }
  // Once the records are used up, getnext stays false.
  EXPECT_FALSE(r.getnext());
}

TEST_F(ShpTest, TwoOuterRingsGiveTwoObjectsWithTheSameValues) {
  GIS_FIXTURES_OR_SKIP();
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, gisfix::dir() + "polygons.shp"));
  std::vector<Tgob*> two;
  // fid holds the record number as text, so "2" selects both objects of the record with two outer
  // rings.
  for (int i = 0; i < g.count(); ++i)
    if (g.slot(i)->fid == "2") two.push_back(g.slot(i));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0]->getDataList().text(), two[1]->getDataList().text());
  EXPECT_EQ(two[0]->rawValue(0), "two outer rings");
}

TEST_F(ShpTest, MultipointRecordsBecomePointObjects) {
  GIS_FIXTURES_OR_SKIP();
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, gisfix::dir() + "multipoints.shp"));
  // The five-point record gives five point objects, each with the record's value. Two more objects
  // come from the other records.
  ASSERT_EQ(g.count(), 7);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(g.slot(i)->obType(), o_point);
    EXPECT_EQ(g.slot(i)->rawValue(0), "five");
  }
  TReadShp preview;  // one part per point
  preview.setname(gisfix::dir() + "multipoints.shp");
  // In the preview, the same record arrives in one call as five parts of type o_point.
  ASSERT_TRUE(preview.getnext());
  EXPECT_EQ(preview.obType, o_point);
  EXPECT_EQ(preview.xy.size(), 5u);
}

// The preview turns feet into metres; Read keeps the file's own units.
TEST_F(ShpTest, UnitsComeFromTheProjectionText) {
  GIS_FIXTURES_OR_SKIP();
  // A US survey foot is 1200/3937 metres.
  const double usFoot = 1200.0 / 3937.0;
  struct Case {
    const char* file;
    bool feetSetting;
    double factor;
  } cases[] = {{"feet", false, 0.3048},     {"feetus", false, usFoot}, {"surveyfeet", false, usFoot},
               {"metres", false, 1},        {"noprj", false, 1},       {"noprj", true, usFoot},
               {"metres", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.feetSetting ? " with feet setting" : ""));
    os->shapefilesinfeet = c.feetSetting;
    const std::string file = gisfix::dir() + c.file + ".shp";
    TReadShp preview;
    preview.setname(file);
    // setname already scales minx by the factor; the file's first coordinate is (1000, 2000) in
    // its own units.
    EXPECT_DOUBLE_EQ(preview.originalMultiply, c.factor);
    EXPECT_DOUBLE_EQ(preview.minx, 1000 * c.factor);
    ASSERT_TRUE(preview.getnext());
    EXPECT_NEAR(preview.xy[0][0].x, 1000 * c.factor, 1e-9);
    EXPECT_NEAR(preview.xy[0][0].y, 2000 * c.factor, 1e-9);
    double x1, y1, x2, y2;
    ASSERT_TRUE(preview.getbounds(file, x1, y1, x2, y2));
    EXPECT_NEAR(x2, 1100 * c.factor, 1e-9);
    TgobArray g;
    TReadShp r;
    ASSERT_TRUE(r.Read(g, file));
    // Read leaves coordinates in file units: multiply is 1 and x1 stays 1000.
    EXPECT_DOUBLE_EQ(r.multiply, 1);
    EXPECT_DOUBLE_EQ(g.slot(0)->x1, 1000);
  }
}

TEST_F(ShpTest, ToleranceFollowsTheExtentAndIsRestored) {
  GIS_FIXTURES_OR_SKIP();
  // The shared tolerance is set to 0.125 so the test can see it restored afterwards.
  createTrig().equality = 0.125;
  TReadShp small;
  small.setname(gisfix::dir() + "small.shp");
  // For small.shp the preview reader's own tolerance is 0.
  EXPECT_EQ(small.equality, 0);
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, gisfix::dir() + "polygons.shp"));
  // Read uses one millionth of 150 as its tolerance, and the shared trig value is back at 0.125
  // afterwards.
  EXPECT_DOUBLE_EQ(r.equality, 150.0 / 1000000);
  EXPECT_EQ(trig->equality, 0.125);
}

TEST_F(ShpTest, FilesWithoutRecordsYieldNothing) {
  GIS_FIXTURES_OR_SKIP();
  TReadShp r;
  r.setname(gisfix::dir() + "empty.shp");
  // With no records, getnext is false at once, while Read still succeeds with zero objects and
  // raises no box.
  EXPECT_EQ(r.records, 0);
  EXPECT_FALSE(r.getnext());
  TgobArray g;
  EXPECT_TRUE(TReadShp().Read(g, gisfix::dir() + "empty.shp"));
  EXPECT_EQ(g.count(), 0);
  EXPECT_TRUE(boxes.empty());
}

// A coordinate beyond 1e12 costs its record only.
TEST_F(ShpTest, AFarPointIsSkippedAndReadingGoesOn) {
  GIS_FIXTURES_OR_SKIP();
  TgobArray g;
  TReadShp r;
  ASSERT_TRUE(r.Read(g, gisfix::dir() + "farpoint.shp"));
  // Records 0 and 2 survive, and the fid keeps their original numbers.
  ASSERT_EQ(g.count(), 2);
  EXPECT_EQ(g.slot(0)->fid, "0");
  EXPECT_EQ(g.slot(1)->fid, "2");
  EXPECT_EQ(r.skipped, 1);
  // The log names the skipped record and the reason.
  EXPECT_TRUE(logged("shp record 1 skipped: point out of range"));
}

TEST_F(ShpTest, MissingCompanionsAndWrongFileCodesAreShown) {
  GIS_FIXTURES_OR_SKIP();
  const std::string noTable = copyOf("lines", "notable");
  // Without its .dbf, getnext fails, and a single box names the missing file with its path in
  // quotes.
  fs::remove(testenv::tempDir() + "notable.dbf");
  TReadShp a;
  a.setname(noTable);
  EXPECT_FALSE(a.getnext());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "File missing: \"" + testenv::tempDir() + "notable.dbf\"");

  const std::string wrongCode = copyOf("lines", "wrongcode");
  {
    // Overwrites byte 2 of the .shp header with zero. Read then fails, and the box caption is
    // checked verbatim.
    std::fstream f(wrongCode, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2);
    f.put('\0');
  }
  TgobArray g;
  TReadShp b;
  EXPECT_FALSE(b.Read(g, wrongCode));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "shape file error: a1-a3");
}

// ---------------------------------------------------------------- box reads and the index

TEST_F(ShpTest, BoxReadsTakeTheRecordsTheyMeet) {
  GIS_FIXTURES_OR_SKIP();
  const std::string file = copyOf("polygons");
  struct Case {
    const char* id;
    double x1, y1, x2, y2;
    std::vector<std::string> records;
  } cases[] = {{"first square", 1, 1, 2, 2, {"0"}},
               {"touching its edge", 10, 5, 15, 6, {"0"}},
               {"between", 11, 1, 19, 2, {}},
               {"two records", 5, 5, 25, 6, {"0", "1"}},
               {"both outer rings", 44, 1, 51, 2, {"2", "2"}},
               {"island in hole", 80, 10, 81, 11, {"3", "3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TgobArray g;
    TReadShp r;
    ASSERT_TRUE(r.Read(g, file, c.x1, c.y1, c.x2, c.y2));
    std::vector<std::string> got;
    for (int i = 0; i < g.count(); ++i) got.push_back(g.slot(i)->fid);
    EXPECT_EQ(got, c.records);
  }
  // Open keeps the drawing, and each Refresh replaces its contents rather than adding to them: 1
  // object, then 8.
  TReadShp r;  // Open, then refresh the same drawing with other boxes
  ASSERT_TRUE(r.Open(file));
  ASSERT_TRUE(r.Refresh(1, 1, 2, 2));
  EXPECT_EQ(r.drawing()->count(), 1);
  ASSERT_TRUE(r.Refresh(-1000, -1000, 1000, 1000));
  EXPECT_EQ(r.drawing()->count(), 8);  // the null record gives none, two records two each
  EXPECT_EQ(r.drawing()->slot(0)->rawValue(0), "square");
}

// The index keeps the file's units: a preview reader in metres multiplies them as it reads.
TEST_F(ShpTest, TheIndexKeepsFileUnitsAndIsRebuiltWhenItDoesNotFit) {
  GIS_FIXTURES_OR_SKIP();
  const std::string file = copyOf("feet");
  // indexName gives the path of the bounds index that belongs to a .shp.
  const std::string index = TReadShp::indexName(file);
  TReadShp maker;
  ASSERT_TRUE(maker.makeIndex(file));
  std::string bytes;
  ASSERT_TRUE(platform::readWholeFile(index, bytes));
  // feet.shp has one record, and each record takes four doubles, 32 bytes, in the file's own
  // units.
  ASSERT_EQ(bytes.size(), 32u);
  double stored[4];
  std::memcpy(stored, bytes.data(), 32);
  EXPECT_EQ(stored[0], 1000);
  EXPECT_EQ(stored[3], 2100);

  TgobArray g;
  // This reader fills g and converts to metres at setname, so its boxes are in metres: (1000,
  // 2000) ft is about (304.8, 609.6) m.
  TReadShp metres(&g);
  metres.setname(file);
  ASSERT_TRUE(metres.Refresh(304, 609, 306, 611));  // metres around the corner (1000, 2000) ft
  EXPECT_EQ(g.count(), 1);
  ASSERT_TRUE(metres.Refresh(999, 1999, 1001, 2001));  // the same numbers in feet miss it
  EXPECT_EQ(g.count(), 0);

  // 48 bytes do not fit the 32 bytes one record needs. The box read still finds the point, logs
  // the mismatch, and makeIndex writes 32 bytes again.
  ASSERT_TRUE(platform::replaceFileContents(index, std::string(48, '\0')));  // not 32 per record
  TgobArray h;
  ASSERT_TRUE(TReadShp().Read(h, file, 1000, 2000, 1001, 2001));
  EXPECT_EQ(h.count(), 1);
  EXPECT_TRUE(logged("does not match"));
  ASSERT_TRUE(maker.makeIndex(file));
  EXPECT_EQ(fs::file_size(index), 32u);
}

TEST_F(ShpTest, AnIndexThatCannotBeWrittenCostsALogLine) {
  GIS_FIXTURES_OR_SKIP();
  const std::string file = copyOf("polygons");
  // The next replace of the index path is made to fail, so makeIndex returns false and leaves no
  // index file behind.
  platform::failNextReplaceForTesting(TReadShp::indexName(file));
  TReadShp r;
  EXPECT_FALSE(r.makeIndex(file));
  EXPECT_FALSE(fs::exists(TReadShp::indexName(file)));
  EXPECT_TRUE(logged("bounds index not written"));
  TgobArray g;
  ASSERT_TRUE(TReadShp().Read(g, file, 1, 1, 2, 2));  // box reads go on without it
  EXPECT_EQ(g.count(), 1);
  EXPECT_TRUE(boxes.empty());
}

// ---------------------------------------------------------------- broken files

void put32(std::string& s, size_t at, uint32_t v, bool big) {
  // Writes v at offset at, most significant byte first when big, least significant first
  // otherwise. The shapefile format mixes both orders, as the cases below do.
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(big ? v >> (24 - 8 * i) : v >> (8 * i));
}

// Records that lie about themselves are skipped; the others are read.
TEST_F(ShpTest, RecordsThatDoNotFitAreSkipped) {
  GIS_FIXTURES_OR_SKIP();
  // lines.shp: record 0 at 100 (one part of 3 points), record 1 two parts, record 2 null.
  const size_t rec1 = 100 + 8 + 4 + 32 + 4 + 4 + 4 + 48;  // the second record's header
  // Record 1's content starts at 212. From there: +36 part count, +40 point count, +44 and +48 the
  // two part starts, +52 the first point's x.
  const size_t content = rec1 + 8;
  struct Case {
    const char* id;
    // The .shx entries for record 1 sit at 108 (offset) and 112 (length), both big-endian. The
    // .shp values are little-endian.
    std::function<void(std::string& shp, std::string& shx)> damage;
  } cases[] = {
      {"shx address past the file", [](std::string&, std::string& shx) { put32(shx, 108, 0x7FFFFFF0, true); }},
      {"shx size past the file", [](std::string&, std::string& shx) { put32(shx, 112, 0x7FFFFFF0, true); }},
      {"negative shx address", [](std::string&, std::string& shx) { put32(shx, 108, 0x80000000, true); }},
      {"part count near 2^31", [&](std::string& shp, std::string&) { put32(shp, content + 36, 0x7FFFFFFF, false); }},
      {"point count near 2^31", [&](std::string& shp, std::string&) { put32(shp, content + 40, 0x7FFFFFFE, false); }},
      {"negative part count", [&](std::string& shp, std::string&) { put32(shp, content + 36, 0xFFFFFFFF, false); }},
      {"part starts backwards", [&](std::string& shp, std::string&) { put32(shp, content + 48, 0xFFFFFFFF, false); }},
      {"part start past the points", [&](std::string& shp, std::string&) { put32(shp, content + 48, 9, false); }},
      {"unknown shape type", [&](std::string& shp, std::string&) { put32(shp, content, 31, false); }},
      {"NaN coordinate", [&](std::string& shp, std::string&) {
         const double nan = std::nan("");
         std::memcpy(&shp[content + 52], &nan, 8);
       }},
  };
  // Every case damages record 1 alone, so Read must still succeed, skip exactly one record and
  // keep record 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string file = copyOf("lines", c.id);
    const std::string shxName = testenv::tempDir() + c.id + ".shx";
    std::string shp, shx;
    ASSERT_TRUE(platform::readWholeFile(file, shp));
    ASSERT_TRUE(platform::readWholeFile(shxName, shx));
    c.damage(shp, shx);
    ASSERT_TRUE(platform::replaceFileContents(file, shp));
    ASSERT_TRUE(platform::replaceFileContents(shxName, shx));
    TgobArray g;
    TReadShp r;
    ASSERT_TRUE(r.Read(g, file));
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(g.count(), 1);  // record 0; record 2 is null
    EXPECT_EQ(g.slot(0)->fid, "0");
    EXPECT_TRUE(logged("shp record 1 skipped"));
  }
  EXPECT_TRUE(boxes.empty());
}

// Cut and flipped files, seeded: nothing may crash, hang or read outside what it holds (the
// sanitizer build runs the same).
TEST_F(ShpTest, DamagedFilesNeverCrash) {
  GIS_FIXTURES_OR_SKIP();
  // The fixed seed makes the damage the same on every run.
  std::mt19937 rnd(20240611);
  for (const char* stem : {"polygons", "lines", "multipoints", "polygonz", "points"}) {
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
      std::string good;
      ASSERT_TRUE(platform::readWholeFile(gisfix::dir() + stem + ext, good));
      for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(std::string(stem) + ext + " round " + std::to_string(round));
        std::string bad = good;
        if (round % 2 == 0) {
          // The length is drawn from 0 to the full size, so an empty file is among the cases.
          bad.resize(rnd() % (good.size() + 1));
        } else {
          // Four random bytes are XORed with a value from 1 to 255, so each one changes.
          for (int k = 0; k < 4; ++k) bad[rnd() % bad.size()] ^= char(1 + rnd() % 255);
        }
        // The extension without its dot goes into the name, so each damaged file gets its own set
        // of companions.
        const std::string name = std::string(stem) + "-" + std::to_string(round) + "-" + (ext + 1);
        const std::string file = copyOf(stem, name);
        // Only the file of this extension is replaced; its companions stay whole.
        ASSERT_TRUE(platform::replaceFileContents(testenv::tempDir() + name + ext, bad, nullptr, platform::Flush::Later));
        TgobArray g;
        TReadShp r;
        r.logging = false;  // the log is rewritten per line: thousands of lines would cost seconds
        r.Read(g, file);
        TReadShp preview;
        preview.logging = false;
        preview.setname(file);
        // Preview calls are capped at 100000, and reaching the cap fails the test instead of
        // hanging it.
        int calls = 0;
        while (preview.getnext() && calls < 100000) ++calls;
        EXPECT_LT(calls, 100000);
        TgobArray h;
        TReadShp box;
        box.logging = false;
        // Box reads with a very large box go through the index path too.
        box.Read(h, file, -1e9, -1e9, 1e9, 1e9);
      }
    }
  }
}

// A number field keeps its width and decimals from the file through the drawing to every export
// (0.96761 of an N 18.5 field stays 0.96761, not 0.97), a text field its width, and a field
// without a value stays without one: dbfread, pyshp and GDAL find in each export the fields and
// values of the table read.
TEST_F(ShpTest, FieldsKeepTheirWidthsDecimalsAndValuesThroughEveryExport) {
  GIS_FIXTURES_OR_SKIP();
  const std::string own = testenv::tempDir() + "areas";
  int status = 0;
  // The script writes four points with numeric, text, logical and date fields, including null
  // values. Its status must be 0.
  const std::string made = testenv::runProgram(
      {"/usr/bin/python3", "-c",
       "import shapefile,sys,datetime\n"
       "w=shapefile.Writer(sys.argv[1],shapeType=shapefile.POINT)\n"
       "w.field('AREA','N',size=18,decimal=5); w.field('BIG','N',size=20,decimal=0); w.field('NAME','C',size=80)\n"
       "w.field('OK','L'); w.field('DAY','D'); w.field('TINY','N',size=10,decimal=7)\n"
       "rows=[(0.96761,12345678901234567,'a name longer than forty characters, for a start',True,datetime.date(2023,6,13),0.0000001),"
       "(0.0001,0,'',False,None,0.5),(None,None,'null numbers',None,None,None),(-12345.5,-1,'negative',True,datetime.date(1999,12,31),-0.25)]\n"
       "for i,r in enumerate(rows):\n  w.point(i,i); w.record(*r)\n"
       "w.close()\n",
       own},
      &status);
  ASSERT_EQ(status, 0) << made;
  struct File {
    std::string shp, encoding;
    bool onePerRecord;  // one object per record: the selective export (every object) lines up too
  };
  std::vector<File> files = {{own + ".shp", "cpg", true},
                             {gisfix::dir() + "points.shp", "cpg", true},
                             {gisfix::dir() + "many.shp", "cpg", true}};
  // These data files have records of several polygons, so only the full export is checked for
  // them.
  for (const std::string& real : gisfix::split(gisfix::expected().facts.at("real"), '\x1f')) files.push_back({gisfix::dir() + real, "cpg", false});
  const std::string script = testenv::sourceDir() + "tests/drawing/check_dbf_export.py";
  int n = 0;
  for (const File& file : files) {
    SCOPED_TRACE(file.shp);
    TgobArray g;
    ASSERT_TRUE(TReadShp().Read(g, file.shp));
    // One object per record, its first: the others of a record of several polygons stand after
    // the records' own.
    TiList first, all;
    std::set<uint32_t> seen;
    for (int32_t i = 0; i < g.count(); ++i)
      if (seen.insert(g.slot(i)->uid).second) first.push_back(i);
    for (int32_t c = 0; c < g.columnCount(); ++c) all.push_back(c);
    const std::string full = testenv::tempDir() + "full" + std::to_string(++n) + ".dbf";
    const std::string chosen = testenv::tempDir() + "chosen" + std::to_string(n) + ".dbf";
    // The full export writes the listed objects' rows. The script gets the original .dbf, the
    // encoding, and the exported files.
    ASSERT_TRUE(g.SaveAttributes(full, false, false, false, &first)) << g.err();
    std::vector<std::string> args = {"/usr/bin/python3", script, file.shp.substr(0, file.shp.size() - 3) + "dbf", file.encoding, full};
    if (file.onePerRecord) {
      ASSERT_TRUE(g.SaveAttributes(chosen, all)) << g.err();
      args.push_back(chosen);
    }
    // The script's empty output and zero status mean every export matched the original table.
    EXPECT_EQ(testenv::runProgram(args, &status), "");
    EXPECT_EQ(status, 0);
    // A copy of the drawing keeps its columns' widths too.
    TgobArray copy;
    // inheritColumns has to carry each column's dbfwidth and decplaces.
    copy.inheritColumns(g);
    for (int32_t c = 0; c < g.columnCount(); ++c) {
      EXPECT_EQ(copy.column(c)->dbfwidth, g.column(c)->dbfwidth);
      EXPECT_EQ(copy.column(c)->decplaces, g.column(c)->decplaces);
    }
  }
}

// ---------------------------------------------------------------- real open data

TEST_F(ShpTest, NaturalEarthAndTheBoroughsReadAsOgrReadsThem) {
  GIS_FIXTURES_OR_SKIP();
  const auto real = gisfix::split(gisfix::expected().facts.at("real"), '\x1f');
  if (real.empty()) GTEST_SKIP() << "python3-geopandas's data files are not installed";
  for (const std::string& file : real) {
    SCOPED_TRACE(file);
    const gisfix::Layer& want = gisfix::expected().layer(file);
    TgobArray g;
    TReadShp r;
    ASSERT_TRUE(r.Read(g, gisfix::dir() + file));
    EXPECT_EQ(r.skipped, 0);
    // The comparison allows the reader's own tolerance.
    expectLikeOgr(g, want, r.equality);
  }
  if (std::find(real.begin(), real.end(), "naturalearth_lowres.shp") != real.end()) {
    TgobArray g;
    TReadShp().Read(g, gisfix::dir() + "naturalearth_lowres.shp");
    const int name = g.columnIndexOf("name");
    bool found = false;
    // Checks that a name with accented letters survives the code page.
    for (int i = 0; i < g.count(); ++i) found = found || g.slot(i)->rawValue(name) == "Côte d'Ivoire";
    EXPECT_TRUE(found);
  }
  if (std::find(real.begin(), real.end(), "nybb.shp") != real.end()) {
    // US survey feet: the preview gives metres.
    const gisfix::Layer& want = gisfix::expected().layer("nybb.shp");
    TReadShp preview;
    preview.setname(gisfix::dir() + "nybb.shp");
    EXPECT_DOUBLE_EQ(preview.originalMultiply, 1200.0 / 3937.0);
    // The preview returns metres, so the summed area in square feet is scaled by the factor
    // squared, within a relative 1e-6.
    double area = 0, wantArea = 0;
    while (preview.getnext()) area += polygonArea(preview.xy);
    for (const auto& [fid, ft] : want.features)
      for (double a : ft.areas) wantArea += a;
    EXPECT_NEAR(area, wantArea * (1200.0 / 3937.0) * (1200.0 / 3937.0), 1e-6 * area);
  }
}

}  // namespace
