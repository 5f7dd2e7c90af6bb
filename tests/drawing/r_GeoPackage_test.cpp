// The GeoPackage reader against what GDAL's OGR and Shapely find in the same files (made by
// gis_fixtures.py with GDAL): layer lists and versions, one layer, the selected layers in a box
// with and without a spatial index, row by row, the maker's property columns, and files that are
// no GeoPackage or are damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Tyo.h"
#include "core/r_log.h"
#include "drawing/r_GeoPackage.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "storage/r_Data.h"
#include "storage/r_sqlite.h"
#include "tests/drawing/gisfixture.h"
#include "tests/support/testenv.h"

namespace {
namespace fs = std::filesystem;
using gisfix::byFirstColumn;
using gisfix::expectLikeOgr;

// Each test starts from a headless desktop and fresh OS state. Every message box goes through
// yoRecorder, which returns yo_first without recording anything, so no test here checks which
// boxes were shown.
struct GpkgTest : ::testing::Test {
  void SetUp() override {
    platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
    createOs();
    yoRecorder = [](Tyo&) { return yo_first; };
  }
  void TearDown() override {
    // The recorder is cleared before freeOs, undoing SetUp in reverse order.
    yoRecorder = nullptr;
    freeOs();
  }
  // The name is appended directly to gisfix::dir(), so that directory string has to end with a
  // separator.
  static std::string fixture(const std::string& name) { return gisfix::dir() + name; }
  // Tests that change a file work on this copy in the temp folder so the shared fixture stays
  // intact. overwrite_existing lets a later copy of the same name replace an earlier one.
  static std::string copyOf(const std::string& name) {
    const std::string target = testenv::tempDir() + name;
    fs::copy_file(fixture(name), target, fs::copy_options::overwrite_existing);
    return target;
  }
  // Opens the file with a TliteDB of its own for one statement. An ASSERT failing here returns
  // only from this helper, and gtest still marks the test failed.
  static void exec(const std::string& file, const std::string& sql) {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    ASSERT_TRUE(db->ExecSQL(sql)) << sql;
  }
  // Drops the triggers of the spatial indexes, which call functions plain SQLite lacks.
  static void dropTriggers(const std::string& file) {
    auto db = TliteDB::create();
    ASSERT_TRUE(db->setfile(file));
    std::vector<std::string> triggers;
    // Names are gathered and the statement finished before any DROP, so the read of sqlite_master
    // is closed before the schema changes under it.
    sqlite3_stmt* s = db->start("SELECT name FROM sqlite_master WHERE type = 'trigger'");
    while (s && db->getnext(s)) triggers.push_back(db->getstr(s, 0));
    db->finish(s);
    // sqlIdent quotes each trigger name so names with odd characters still form valid SQL.
    for (const std::string& t : triggers) ASSERT_TRUE(db->ExecSQL("DROP TRIGGER " + sqlIdent(t)));
  }
  // Takes one column from every object and sorts the values, so comparisons do not depend on the
  // order in which the reader returns rows.
  static std::vector<std::string> names(TgobArray& g, int32_t column) {
    std::vector<std::string> out;
    for (int i = 0; i < g.count(); ++i) out.push_back(g.slot(i)->rawValue(column));
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(GpkgTest, ListsLayersAndVersions) {
  GIS_FIXTURES_OR_SKIP();
  TStringList list;
  ASSERT_TRUE(gpkgLayers(fixture("plain.gpkg"), list));
  // The expected facts store lists joined by the byte 0x1f. Both lists are sorted before comparing
  // because OGR's layer order need not match the reader's.
  std::vector<std::string> ours = list.lines(), ogr = gisfix::split(gisfix::expected().facts.at("plain.gpkg:layers"), '\x1f');
  std::sort(ours.begin(), ours.end());
  std::sort(ogr.begin(), ogr.end());
  EXPECT_EQ(ours, ogr);
  EXPECT_EQ(list[4], "Bob's Text");  // gpkg_geometry_columns' own order

  struct Case {
    const char* file;
    int major, minor;
  } cases[] = {{"v10.gpkg", 1, 0}, {"v11.gpkg", 1, 1}, {"plain.gpkg", 1, 2}, {"v13.gpkg", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TreadGpKg r;
    r.setname(fixture(c.file));
    EXPECT_TRUE(r.valid());
    EXPECT_EQ(r.major, c.major);
    EXPECT_EQ(r.minor, c.minor);
  }
  TreadGpKg r;
  r.setname(fixture("plain.gpkg"));
  // TableCount and getTable follow the same order as gpkgLayers, so index i names the same layer
  // in both.
  ASSERT_EQ(r.TableCount(), 5);  // the order gpkgLayers gives
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.getTable(i)->name, list[i]);
  // The total is summed over all layers: 5 points, 2 lines, 2 polys, 5 multipolygon objects and 1
  // text, which is 15.
  EXPECT_EQ(r.RecordCound(), 5u + 2 + 2 + 5 + 1);
  EXPECT_EQ(r.getTable(0)->name, "points");
  EXPECT_EQ(r.getTable(0)->pkColumn, "fid");
  EXPECT_EQ(r.getTable(0)->geomColumn, "geom");
  EXPECT_EQ(r.getEpsg(0), 4326);
  // plain.gpkg carries a spatial index, which withRtree reports.
  EXPECT_TRUE(r.withRtree);
  // Layer 3 stores geometry type code 12, the code geomType gives for MULTIPOLYGON below, yet its
  // objects are o_polyGon.
  EXPECT_EQ(r.getTable(3)->rawObtype, 12);
  EXPECT_EQ(r.getTable(3)->obType, o_polyGon);
  EXPECT_EQ(r.getTable(4)->obType, o_text);
  // The lower-case name still finds layer 4, so findTable does not match by case.
  EXPECT_EQ(r.findTable("bob's text"), r.getTable(4));
  // Indexes past either end give nullptr rather than a table.
  EXPECT_EQ(r.getTable(5), nullptr);
  EXPECT_EQ(r.getTable(-1), nullptr);
  // minx and maxx span all layers of the file, here 0 to 25.
  EXPECT_DOUBLE_EQ(r.minx(), 0);
  EXPECT_DOUBLE_EQ(r.maxx(), 25);
  EXPECT_EQ(r.getTable(1)->columns->count(), 4);  // name, count, value, width: not fid, not geom
  // Only the upper-case spelling maps to a code here; "Polygon" gives 0.
  EXPECT_EQ(TreadGpKg::geomType("MULTIPOLYGON"), 12);
  EXPECT_EQ(TreadGpKg::geomType("Polygon"), 0);
}

// Five files must each be invalid, list no tables and read nothing: plain text, an SQLite database
// without the gpkg tables, a GeoPackage without gpkg_geometry_columns, one whose application_id
// was changed, and a path that does not exist.
TEST_F(GpkgTest, FilesThatAreNoGeoPackageAreNotValid) {
  GIS_FIXTURES_OR_SKIP();
  const std::string text = testenv::writeFile("not.gpkg", "just some text that is no database at all");
  const std::string plainDb = testenv::tempDir() + "plain.sqlite";
  exec(plainDb, "CREATE TABLE t (a INTEGER)");
  const std::string noColumns = copyOf("v10.gpkg");
  exec(noColumns, "DROP TABLE gpkg_geometry_columns");
  const std::string otherApp = copyOf("plain.gpkg");
  // Only the SQLite header's application_id changes here, so this case fails on that header check
  // alone.
  exec(otherApp, "PRAGMA application_id = 1234");
  for (const std::string& file : {text, plainDb, noColumns, otherApp, testenv::tempDir() + "missing.gpkg"}) {
    SCOPED_TRACE(file);
    TreadGpKg r;
    r.setname(file);
    EXPECT_FALSE(r.valid());
    EXPECT_EQ(r.TableCount(), 0);
    TgobArray g;
    int32_t epsg = 0;
    EXPECT_FALSE(r.readLayer(g, epsg, file, "pts"));
    EXPECT_FALSE(r.read(g));
  }
  // On a file that cannot be opened, gpkgLayers returns false and leaves the list as it was. On an
  // SQLite file with no layers, it returns true and clears the list to 0 entries.
  TStringList list;
  list.add("kept");
  EXPECT_FALSE(gpkgLayers(testenv::tempDir() + "missing.gpkg", list));
  EXPECT_EQ(list.count(), 1);
  EXPECT_TRUE(gpkgLayers(plainDb, list));
  EXPECT_EQ(list.count(), 0);
}

TEST_F(GpkgTest, LayersNamingMissingTablesOrColumnsArePassedOver) {
  GIS_FIXTURES_OR_SKIP();
  const std::string file = copyOf("v11.gpkg");
  // Registers a layer whose table does not exist.
  exec(file, "INSERT INTO gpkg_geometry_columns VALUES ('ghost', 'geom', 'POINT', 4326, 0, 0)");
  exec(file, "CREATE TABLE pts2 (fid INTEGER PRIMARY KEY, shape BLOB)");
  // Registers a real table under a geometry column it lacks. Both bogus rows are dropped, leaving
  // only the one real layer.
  exec(file, "INSERT INTO gpkg_geometry_columns VALUES ('pts2', 'nowhere', 'POINT', 4326, 0, 0)");
  TreadGpKg r;
  r.setname(file);
  ASSERT_TRUE(r.valid());
  ASSERT_EQ(r.TableCount(), 1);
  EXPECT_EQ(r.getTable(0)->geomColumn, "geom");
  TgobArray g;
  int32_t epsg = 0;
  // A layer that was passed over cannot be read by name, while read() still returns the one point
  // of the remaining layer.
  EXPECT_FALSE(r.readLayer(g, epsg, file, "ghost"));
  EXPECT_TRUE(r.read(g));
  EXPECT_EQ(g.count(), 1);
}

// Every layer through readLayer gives OGR's features: its first column is the id.
TEST_F(GpkgTest, ReadLayerGivesWhatOgrFinds) {
  GIS_FIXTURES_OR_SKIP();
  // Each case gives a layer, its object count, and the type every object must have. The zm.gpkg
  // layers carry Z and M values.
  struct Case {
    const char* file;
    const char* layer;
    int objects;
    int32_t type;
  } cases[] = {{"plain.gpkg", "points", 5, o_point},      {"plain.gpkg", "lines", 2, o_line},
               {"plain.gpkg", "polys", 2, o_polyGon},     {"plain.gpkg", "multipolys", 5, o_polyGon},
               {"plain.gpkg", "Bob's Text", 1, o_text},   {"noindex.gpkg", "grid", 100, o_polyGon},
               {"zm.gpkg", "pz", 1, o_point},             {"zm.gpkg", "lm", 1, o_line},
               {"zm.gpkg", "pzm", 1, o_polyGon},          {"zm.gpkg", "mlz", 2, o_line},
               {"zm.gpkg", "mpt", 3, o_point},            {"v10.gpkg", "pts", 1, o_point}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ":" + c.layer);
    TreadGpKg r;
    TgobArray g;
    int32_t epsg = 0;
    // readLayer opens the file itself, so no setname call comes before it.
    ASSERT_TRUE(r.readLayer(g, epsg, fixture(c.file), c.layer));
    EXPECT_EQ(epsg, 4326);
    ASSERT_EQ(g.count(), c.objects);
    for (int i = 0; i < g.count(); ++i) {
      EXPECT_EQ(g.slot(i)->obType(), c.type);
      // a point takes no block of its own but its values
      if (c.type == o_point) {
        EXPECT_TRUE(g.slot(i)->xy.isInPlace() && !g.slot(i)->hasDetail()) << i;
      }
    }
    const gisfix::Layer& want = gisfix::expected().layer(std::string(c.file) + ":" + c.layer);
    // The reader's column 0 has no counterpart among OGR's fields, so field k is compared with
    // column k+1.
    ASSERT_EQ(g.columnCount(), int32_t(want.fields.size()) + 1);
    for (size_t k = 0; k < want.fields.size(); ++k) EXPECT_EQ(g.column(int32_t(k) + 1)->name, want.fields[k]);
    if (c.type == o_text) {  // compared as the point it is
      EXPECT_EQ(g.slot(0)->rawValue(1), "Café, \"quoted\"");
      // The text is anchored at (7, 8).
      EXPECT_EQ(g.slot(0)->xy[0][0], (xyrec{7, 8}));
      continue;
    }
    // A tolerance of 0 requires exact coordinates, with features matched through the first column.
    expectLikeOgr(g, want, 0, byFirstColumn());
  }
}

// Without a selection, read takes every layer in an order of its own, not the file's order.
TEST_F(GpkgTest, ReadTakesTheSelectedLayersMultipolygonsFirst) {
  GIS_FIXTURES_OR_SKIP();
  TreadGpKg r;
  r.setname(fixture("plain.gpkg"));
  TgobArray g;
  ASSERT_TRUE(r.read(g));
  ASSERT_EQ(g.count(), 5 + 2 + 2 + 5 + 1);
  // groupId holds the layer index, so the first object comes from layer 3, the multipolygons.
  EXPECT_EQ(g.slot(0)->groupId, 3);  // the multipolygons come first, points last
  EXPECT_EQ(g.slot(g.count() - 1)->obType(), o_text);  // a point layer, read last
  const int32_t name = g.columnIndexOf("name");
  ASSERT_GE(name, 0);
  ASSERT_GE(g.columnIndexOf("width"), 0);
  // The multipolygon row "three" splits into three polygons, and each one carries the row's
  // values.
  EXPECT_EQ(g.slot(0)->rawValue(name), "three");
  EXPECT_EQ(g.slot(1)->rawValue(name), "three");  // every member keeps the row's values
  EXPECT_EQ(g.slot(2)->rawValue(name), "three");

  // With includeMultiObjects, read returns the five objects of layer 3 as three: the row "three"
  // becomes one o_multipolygon holding its three polygons.
  r.includeMultiObjects = true;
  ASSERT_TRUE(r.read(g, obSet({3})));
  ASSERT_EQ(g.count(), 3);  // "three" as one, "one", and the polygon in the layer
  EXPECT_EQ(g.slot(0)->obType(), o_multipolygon);
  EXPECT_EQ(g.slot(0)->polyxy().size(), 3u);
  // 6 is the right edge of the joined multipolygon.
  EXPECT_EQ(g.slot(0)->x2, 6);
  EXPECT_EQ(g.slot(2)->obType(), o_polyGon);

  // A new selection replaces the columns, not just the rows. With layer 1 alone, width sits at
  // index 3, after name, count and value.
  ASSERT_TRUE(r.read(g, obSet({1})));
  EXPECT_EQ(g.count(), 2);
  EXPECT_EQ(g.columnIndexOf("width"), 3);  // only the second layer's columns
  // Layer 4 has no width column, so after this read the index is -1.
  ASSERT_TRUE(r.read(g, obSet({4})));
  EXPECT_EQ(g.columnIndexOf("width"), -1);
  ASSERT_EQ(g.count(), 1);
  EXPECT_EQ(g.slot(0)->obType(), o_text);
}

// A box read gives the same rows through the spatial index as by the envelopes alone.
TEST_F(GpkgTest, BoxReadsGiveTheSameRowsWithAndWithoutAnIndex) {
  GIS_FIXTURES_OR_SKIP();
  // The cells are named by grid position. A box that only touches a cell's edge still returns it,
  // and a box lying in a gap between cells returns none.
  struct Case {
    const char* id;
    double x1, y1, x2, y2;
    std::vector<std::string> cells;
  } cases[] = {{"six cells", 5, 5, 25, 15, {"c0_0", "c0_1", "c1_0", "c1_1", "c2_0", "c2_1"}},
               {"touching an edge", 8, 0, 9, 1, {"c0_0"}},
               {"in a gap", 8.5, 8.5, 9.5, 9.5, {}},
               {"below everything", -5, -5, -1, -1, {}}};
  for (const char* file : {"noindex.gpkg", "indexed.gpkg"}) {
    TreadGpKg r;
    r.setname(fixture(file));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.id);
      TgobArray g;
      // read returns true only when the box met at least one row.
      EXPECT_EQ(r.read(g, c.x1, c.y1, c.x2, c.y2), !c.cells.empty());
      EXPECT_EQ(names(g, g.columnIndexOf("name")), c.cells);
      // Each read sets useRtree, and it comes out true only for the file that has an index.
      EXPECT_EQ(r.useRtree, std::string(file) == "indexed.gpkg");
    }
  }
  // A layer whose contents give no bounds may lie anywhere: it is read and its rows filtered.
  const std::string file = copyOf("noindex.gpkg");
  // Nulling the extent in gpkg_contents clears hasBounds. The box read still finds all six cells
  // by reading the layer and filtering its rows.
  exec(file, "UPDATE gpkg_contents SET min_x = NULL, max_x = NULL");
  TreadGpKg r;
  r.setname(file);
  EXPECT_FALSE(r.getTable(0)->hasBounds);
  TgobArray g;
  ASSERT_TRUE(r.read(g, 5, 5, 25, 15));
  EXPECT_EQ(g.count(), 6);
}

TEST_F(GpkgTest, TheMakersPropertiesComeFromItsColumns) {
  GIS_FIXTURES_OR_SKIP();
  TreadGpKg r;
  // maker.gpkg carries extra metadata read at setname: fversion 2.5 and three datasets.
  r.setname(fixture("maker.gpkg"));
  EXPECT_DOUBLE_EQ(r.fversion, 2.5);
  EXPECT_EQ(r.fdatasets, 3);
  TgobArray g;
  ASSERT_TRUE(r.read(g));
  ASSERT_EQ(g.count(), 1);
  Tgob& gob = *g.slot(0);
  // The metadata columns become object properties, so only "name" remains as an attribute.
  EXPECT_EQ(g.columnCount(), 1);  // "name" alone: the properties are no attributes
  EXPECT_EQ(gob.getcaption(), "North field");
  EXPECT_EQ(gob.styleNumber, 7);
  // x1 = -1 and y2 = 12 come from those columns, not from the geometry.
  EXPECT_EQ(gob.x1, -1);
  EXPECT_EQ(gob.y2, 12);

  TreadGpKg plain;  // without the maker's metadata: bounds from the points
  plain.setname(fixture("plain.gpkg"));
  // Without the metadata, fversion stays 0 and fdatasets is 1.
  EXPECT_EQ(plain.fversion, 0);
  EXPECT_EQ(plain.fdatasets, 1);
  ASSERT_TRUE(plain.read(g, obSet({2})));
  // Here x2 = 10 is computed from the points of layer 2.
  EXPECT_EQ(g.slot(0)->x2, 10);
}

// Row by row: the same objects as readLayer, members of multi-geometries one by one.
// Two columns the engine keeps apart though Unicode case folding joins them: each its own values.
TEST_F(GpkgTest, ColumnsTheEngineKeepsApartAreReadApart) {
  GIS_FIXTURES_OR_SKIP();
  const std::string file = copyOf("plain.gpkg");
  // The UPDATE below may fire the index triggers, so they are dropped first.
  dropTriggers(file);
  exec(file, "ALTER TABLE points ADD COLUMN \"\xc3\x84rger\" TEXT");
  exec(file, "ALTER TABLE points ADD COLUMN \"\xc3\xa4rger\" TEXT");
  exec(file, "UPDATE points SET \"\xc3\x84rger\" = 'upper', \"\xc3\xa4rger\" = 'lower'");
  TreadGpKg r;
  r.setname(file);
  Tcolumns columns;
  // startRead fills the column list that getNext writes values into. The two new columns are then
  // located by their exact byte strings.
  r.startRead(&columns);
  int upper = -1, lower = -1;
  for (int i = 0; i < columns.count(); ++i) {
    if (columns.getName(i) == "\xc3\x84rger") upper = i;
    if (columns.getName(i) == "\xc3\xa4rger") lower = i;
  }
  ASSERT_GE(upper, 0);
  ASSERT_GE(lower, 0);
  Tgob gob;
  int points = 0;
  while (r.getNext(gob)) {
    // Only rows of points have the new columns; objects from other layers leave them empty.
    if (gob.rawValue(upper).empty()) continue;  // another layer's object
    ++points;
    EXPECT_EQ(gob.rawValue(upper), "upper");
    EXPECT_EQ(gob.rawValue(lower), "lower");
  }
  EXPECT_EQ(points, 5);
}

TEST_F(GpkgTest, RowByRowGivesEveryObject) {
  GIS_FIXTURES_OR_SKIP();
  TreadGpKg r;
  r.setname(fixture("plain.gpkg"));
  Tcolumns columns;
  r.startRead(&columns);
  EXPECT_EQ(columns.count(), 4);  // name, count, value, width
  // Each entry pairs the type name with column 0, which is name, so the multipolygon members show
  // up one by one.
  std::vector<std::string> got;
  Tgob gob;
  while (r.getNext(gob)) got.push_back(ObTypeStr(gob.obType()) + " " + gob.rawValue(0));
  EXPECT_EQ(got.size(), 15u);
  EXPECT_EQ(std::count(got.begin(), got.end(), "polygon three"), 3);
  // The text layer comes last; its name holds a comma and quotes.
  EXPECT_EQ(got.back(), ObTypeStr(o_text) + " Café, \"quoted\"");

  // Restarts with a set holding o_line, and exactly two line objects come through.
  r.startRead(0, 0, 0, 0, obSet({o_line}), &columns);
  int lines = 0;
  while (r.getNext(gob)) lines += gob.obType() == o_line;
  EXPECT_EQ(lines, 2);

  // 13 rows against 15 objects: the multipolygon layer's three rows count once each, so the row
  // "three" is counted once, not three times.
  int rows = 0;  // geometry alone: every row with a geometry, then false once, then again
  while (r.getNext()) ++rows;
  EXPECT_EQ(rows, 5 + 2 + 2 + 3 + 1);
  EXPECT_TRUE(r.getNext());
  // After getNext has returned false, the next call gives a row again, holding one part.
  EXPECT_EQ(r.xy.size(), 1u);
}

TEST_F(GpkgTest, NaturalEarthAndTheBoroughsReadAsOgrReadsThem) {
  GIS_FIXTURES_OR_SKIP();
  const auto real = gisfix::split(gisfix::expected().facts.at("real"), '\x1f');
  if (real.empty()) GTEST_SKIP() << "python3-geopandas's data files are not installed";
  for (const std::string& shp : real) {
    // Dropping the four characters of ".shp" gives the stem, which names both the .gpkg file and
    // its layer.
    const std::string stem = shp.substr(0, shp.size() - 4);
    SCOPED_TRACE(stem);
    TreadGpKg r;
    TgobArray g;
    int32_t epsg = 0;
    ASSERT_TRUE(r.readLayer(g, epsg, fixture(stem + ".gpkg"), stem));
    expectLikeOgr(g, gisfix::expected().layer(stem + ".gpkg:" + stem), 0, byFirstColumn());
  }
}

// Cut and flipped files, seeded: nothing may crash or hang (the sanitizer build runs the same).
TEST_F(GpkgTest, DamagedFilesNeverCrash) {
  GIS_FIXTURES_OR_SKIP();
  // The fixed seed makes each round's damage the same on every run.
  std::mt19937 rnd(7031);
  std::string good;
  ASSERT_TRUE(platform::readWholeFile(fixture("plain.gpkg"), good));
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::string bad = good;
    // Even rounds cut the file at a random length below its size. Odd rounds XOR 40 random bytes
    // with a value from 1 to 255, so every flip changes its byte.
    if (round % 2 == 0)
      bad.resize(rnd() % good.size());
    else
      for (int k = 0; k < 40; ++k) bad[rnd() % bad.size()] ^= char(1 + rnd() % 255);
    const std::string file = testenv::tempDir() + "bad" + std::to_string(round) + ".gpkg";
    ASSERT_TRUE(platform::replaceFileContents(file, bad, nullptr, platform::Flush::Later));
    TreadGpKg r;
    r.setname(file);
    TgobArray g;
    // Return values are ignored: only crashes, sanitizer reports and hangs count.
    r.read(g);
    r.read(g, 0, 0, 5, 5);
    int32_t epsg = 0;
    r.readLayer(g, epsg, file, "multipolys");
    Tgob gob;
    r.startRead(nullptr);
    // The loop stops after 1000 objects, so a reader that never reports the end cannot hang the
    // test.
    for (int n = 0; n < 1000 && r.getNext(gob);) ++n;
  }
  // Blobs that lie, written into a sound file.
  const std::string file = copyOf("plain.gpkg");
  dropTriggers(file);
  // Row 1 keeps only its first 40 bytes, row 2 gets a blob of eight bytes, and every polys row
  // becomes 100 zero bytes.
  exec(file, "UPDATE multipolys SET geom = substr(geom, 1, 40) WHERE fid = 1");
  exec(file, "UPDATE multipolys SET geom = X'4750000100000000' WHERE fid = 2");
  exec(file, "UPDATE polys SET geom = zeroblob(100)");
  TreadGpKg r;
  TgobArray g;
  int32_t epsg = 0;
  EXPECT_TRUE(r.readLayer(g, epsg, file, "multipolys"));
  // Of the five multipolygon objects, only the single polygon row survives.
  EXPECT_EQ(g.count(), 1);  // the polygon in the layer
  // With no readable row, readLayer on polys reports failure.
  EXPECT_FALSE(r.readLayer(g, epsg, file, "polys"));
}

}  // namespace
