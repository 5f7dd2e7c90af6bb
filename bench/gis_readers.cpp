// The shapefile and GeoPackage readers. Aims: 100,000 points with 3 fields into a drawing ≤ 500 ms;
// a preview pass over a polygon shapefile of 1,000,000 vertices ≤ 200 ms; a box read of 1 % of
// 100,000 polygons through the bounds index ≤ 20 ms; readLayer of 100,000 GeoPackage points
// ≤ 500 ms; an R-tree box read of 1 % of 100,000 GeoPackage polygons ≤ 20 ms.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "core/r_base.h"
#include "drawing/r_Dra.h"
#include "drawing/r_GeoPackage.h"
#include "drawing/r_shp.h"
#include "platform/files.h"
#include "platform/windows.h"
#include "storage/r_sqlite.h"

namespace {
// kPoints and kPolygons are the row counts for both the shapefiles and the GeoPackages, and the
// benchmarks compare what a reader returns against them.
constexpr int kPoints = 100000;
constexpr int kPolygons = 100000;
// cell(i) puts square i in column i % 316 and row i / 316, so the 100,000 squares fill rows 0 to
// 316, the last row holding 144 of them.
constexpr int kGrid = 316;  // 316 x 316 cells hold the 100,000 squares
constexpr int kRings = 1000, kRingVertices = 1000;

// The folder is made once, on first call, and every file here is written to it and read back from
// it.
const std::string& folder() {
  static const std::string f = [] {
    std::string d = benchhome::path("gis/");
    std::filesystem::create_directories(d);
    return d;
  }();
  return f;
}

// ---------------------------------------------------------------- shapefiles written directly

struct Bytes {
  std::string s;
  // be32 writes the most significant byte first, le32 the least; char() keeps only the low 8 bits
  // of each shift.
  void be32(uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (24 - 8 * i));
  }
  void le32(uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
  }
  // The double's eight bytes are copied as the host holds them.
  void f64(double d) {
    char b[8];
    std::memcpy(b, &d, 8);
    s.append(b, 8);
  }
};

// The header comes to 100 bytes: a big-endian code word, five zero words, the big-endian file
// length, the little-endian version and type, then the x-y box and four zero doubles; the length
// is counted in 16-bit words, hence the halving.
void shpHeader(Bytes& b, int64_t length, int32_t type, double x1, double y1, double x2, double y2) {
  b.be32(9994);
  for (int i = 0; i < 5; ++i) b.be32(0);
  b.be32(uint32_t(length / 2));
  b.le32(1000);
  b.le32(uint32_t(type));
  for (double v : {x1, y1, x2, y2, 0.0, 0.0, 0.0, 0.0}) b.f64(v);
}

// Records of one type (contents given) into .shp and .shx, with a table of 3 fields.
void writeShapefile(const std::string& stem, int32_t type, const std::vector<std::string>& contents, double x2,
                    double y2) {
  Bytes shp, shx;
  // Each record is an 8-byte header plus its content, e.g. 100,000 points of 20 bytes give 100 +
  // 100,000 × 28 = 2,800,100 bytes, written as 1,400,050.
  int64_t length = 100;
  for (const std::string& c : contents) length += 8 + int64_t(c.size());
  shpHeader(shp, length, type, 0, 0, x2, y2);
  // The index is the same 100-byte header followed by 8 bytes per record.
  shpHeader(shx, 100 + 8 * int64_t(contents.size()), type, 0, 0, x2, y2);
  int64_t at = 100;
  for (size_t i = 0; i < contents.size(); ++i) {
    // Records are numbered from 1 and their content lengths are given in 16-bit words; the index
    // entry holds the record's offset, starting at 100 just past the header, also halved.
    shp.be32(uint32_t(i + 1));
    shp.be32(uint32_t(contents[i].size() / 2));
    shp.s += contents[i];
    shx.be32(uint32_t(at / 2));
    shx.be32(uint32_t(contents[i].size() / 2));
    at += 8 + int64_t(contents[i].size());
  }
  // dBase III: NAME C 20, COUNT N 10, VALUE N 16.3
  const int record = 1 + 20 + 10 + 16;
  Bytes dbf;
  dbf.s += char(3);
  dbf.s += std::string("\x7C\x01\x01", 3);
  dbf.le32(uint32_t(contents.size()));
  // The header length is 32 + 3 × 32 + 1 = 129: the fixed header, one 32-byte descriptor per field
  // and the 0x0D byte written after them.
  dbf.s += char((32 + 3 * 32 + 1) & 0xFF);
  dbf.s += char((32 + 3 * 32 + 1) >> 8);
  dbf.s += char(record & 0xFF);
  dbf.s += char(record >> 8);
  // 1 + 3 + 4 + 2 + 2 = 12 bytes are written so far, so 20 zeros complete the 32-byte header.
  dbf.s += std::string(20, '\0');
  struct F {
    const char* name;
    char type;
    int width, dec;
  } fields[] = {{"NAME", 'C', 20, 0}, {"COUNT", 'N', 10, 0}, {"VALUE", 'N', 16, 3}};
  for (const F& f : fields) {
    // Each descriptor holds the zero-padded name, with the type at offset 11, the width at 16 and
    // the decimals at 17.
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type;
    d[16] = char(f.width);
    d[17] = char(f.dec);
    dbf.s += d;
  }
  dbf.s += char(0x0D);
  char buf[64];
  for (size_t i = 0; i < contents.size(); ++i) {
    // The leading space is the record's deletion flag, and the widths keep every record at exactly
    // 47 bytes: "item 99999" fits 20, i % 977 is at most 976 and i × 0.25 at most 24999.75; append
    // copies those 47 bytes and leaves out the terminator.
    std::snprintf(buf, sizeof buf, " %-20.20s%10zu%16.3f", ("item " + std::to_string(i)).c_str(), i % 977, i * 0.25);
    dbf.s.append(buf, record);
  }
  dbf.s += char(0x1A);
  platform::replaceFileContents(folder() + stem + ".shp", shp.s, nullptr, platform::Flush::Later);
  platform::replaceFileContents(folder() + stem + ".shx", shx.s, nullptr, platform::Flush::Later);
  platform::replaceFileContents(folder() + stem + ".dbf", dbf.s, nullptr, platform::Flush::Later);
}

// A point record's content is 20 bytes: the type word followed by x and y.
std::string pointContent(double x, double y) {
  Bytes b;
  b.le32(1);
  b.f64(x);
  b.f64(y);
  return b.s;
}

// The box is taken from the ring itself; then come one part starting at vertex 0 and the vertices,
// e.g. 44 + 5 × 16 = 124 bytes for a cell.
std::string polygonContent(const Txyvalues& ring) {
  Bytes b;
  double x1 = ring[0].x, y1 = ring[0].y, x2 = x1, y2 = y1;
  for (const xyrec& p : ring) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
  b.le32(5);
  for (double v : {x1, y1, x2, y2}) b.f64(v);
  b.le32(1);
  b.le32(uint32_t(ring.size()));
  b.le32(0);
  for (const xyrec& p : ring) b.f64(p.x), b.f64(p.y);
  return b.s;
}

// A clockwise square of side 8 in cell i of the grid.
Txyvalues cell(int i) {
  // For example, i = 317 gives column 1, row 1 and the square from (10, 10) to (18, 18), traced
  // up, right and down.
  const double x = (i % kGrid) * 10.0, y = (i / kGrid) * 10.0;
  return {{x, y}, {x, y + 8}, {x + 8, y + 8}, {x + 8, y}, {x, y}};
}

// The angles fall from 0, so the ring runs clockwise with n − 1 distinct vertices and a closing
// copy, n in all.
Txyvalues circle(double cx, double cy, double r, int n) {
  Txyvalues ring;
  for (int k = 0; k < n - 1; ++k) ring.push_back({cx + r * std::cos(-2 * M_PI * k / (n - 1)), cy + r * std::sin(-2 * M_PI * k / (n - 1))});
  ring.push_back(ring.front());
  return ring;
}

// ---------------------------------------------------------------- GeoPackages through SQLite

std::string gpkgBlob(const Txyvalues& ring) {
  Bytes b;
  // The header is "GP", a zero byte, a flags byte and the little-endian srs id; points carry no
  // envelope, so their header is only 8 bytes.
  b.s = std::string("GP\0", 3);
  const bool point = ring.size() == 1;
  b.s += char(point ? 0x01 : 0x03);
  b.le32(4326);
  if (!point) {
    double x1 = ring[0].x, y1 = ring[0].y, x2 = x1, y2 = y1;
    for (const xyrec& p : ring) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
    // The envelope runs x1, x2, y1, y2, unlike the shapefile box's x1, y1, x2, y2.
    for (double v : {x1, x2, y1, y2}) b.f64(v);
  }
  // The well-known binary follows in little-endian order: a point, or a polygon with one ring,
  // e.g. 8 + 21 = 29 bytes per point and 8 + 32 + 93 = 133 per cell.
  b.s += char(1);
  if (point) {
    b.le32(1);
    b.f64(ring[0].x);
    b.f64(ring[0].y);
  } else {
    b.le32(3);
    b.le32(1);
    b.le32(uint32_t(ring.size()));
    for (const xyrec& p : ring) b.f64(p.x), b.f64(p.y);
  }
  return b.s;
}

void writeGeoPackage(const std::string& file, const std::string& layer, const char* type, int rows, bool rtree) {
  // Only the two metadata tables the layer needs are created, besides the layer table itself.
  auto db = TliteDB::createForWriting();
  db->setfile(file);
  db->RawExecSQL("PRAGMA application_id = 1196444487");
  db->RawExecSQL("PRAGMA user_version = 10200");
  db->RawExecSQL("CREATE TABLE gpkg_contents (table_name TEXT PRIMARY KEY, data_type TEXT, min_x DOUBLE, min_y DOUBLE, max_x DOUBLE, max_y DOUBLE)");
  db->RawExecSQL("CREATE TABLE gpkg_geometry_columns (table_name TEXT, column_name TEXT, geometry_type_name TEXT, srs_id INTEGER, z TINYINT, m TINYINT)");
  db->RawExecSQL("CREATE TABLE " + sqlIdent(layer) + " (fid INTEGER PRIMARY KEY AUTOINCREMENT, geom " + type + ", name TEXT, count INTEGER, value DOUBLE)");
  db->ExecParams("INSERT INTO gpkg_geometry_columns VALUES (?, 'geom', ?, 4326, 0, 0)", {TsqlParam::ofText(layer), TsqlParam::ofText(type)});
  // Both layers get the grid's extent, 0 to 3160, as written here, the point layer included.
  db->ExecParams("INSERT INTO gpkg_contents VALUES (?, 'features', 0, 0, ?, ?)",
                 {TsqlParam::ofText(layer), TsqlParam::ofReal(kGrid * 10.0), TsqlParam::ofReal(kGrid * 10.0)});
  if (rtree) db->RawExecSQL("CREATE VIRTUAL TABLE " + sqlIdent("rtree_" + layer + "_geom") + " USING rtree(id, minx, maxx, miny, maxy)");
  db->beginUpdate();
  // The blob is declared outside the loop because ofBlob takes its address; it is reassigned for
  // each row.
  Tbytes blob;
  for (int i = 0; i < rows; ++i) {
    const Txyvalues shape = std::string(type) == "POINT" ? Txyvalues{{i * 0.01, i * 0.02}} : cell(i);
    const std::string b = gpkgBlob(shape);
    blob.assign(b.begin(), b.end());
    db->ExecParams("INSERT INTO " + sqlIdent(layer) + " (fid, geom, name, count, value) VALUES (?, ?, ?, ?, ?)",
                   {TsqlParam::ofInt(i + 1), TsqlParam::ofBlob(&blob), TsqlParam::ofText("item " + std::to_string(i)),
                    TsqlParam::ofInt(i % 977), TsqlParam::ofReal(i * 0.25)});
    // The R-tree row shares the feature's fid, and its box is the first vertex plus 8, which is
    // the whole square only because the R-tree layer holds cells.
    if (rtree)
      db->ExecParams("INSERT INTO " + sqlIdent("rtree_" + layer + "_geom") + " VALUES (?, ?, ?, ?, ?)",
                     {TsqlParam::ofInt(i + 1), TsqlParam::ofReal(shape[0].x), TsqlParam::ofReal(shape[0].x + 8),
                      TsqlParam::ofReal(shape[0].y), TsqlParam::ofReal(shape[0].y + 8)});
  }
  db->endUpdate();
}

// Each benchmark makes one World before makeFiles, outside the timed loop: a headless desktop,
// createOs and logging off, undone by freeOs when it goes.
struct World {
  World() {
    platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
    createOs();
    logging = false;
  }
  ~World() { freeOs(); }
};

// The files are made once, on first use.
void makeFiles() {
  // The static is initialised once per process, so every benchmark after the first reuses the
  // files; the grid's index is built only after grid.shp is written.
  static bool made = [] {
    std::vector<std::string> contents;
    for (int i = 0; i < kPoints; ++i) contents.push_back(pointContent(i * 0.01, i * 0.02));
    writeShapefile("points", 1, contents, kPoints * 0.01, kPoints * 0.02);
    contents.clear();
    // 32 rings a row, 10 apart with radius 4, give 32 rows inside the 320 × 320 box.
    for (int i = 0; i < kRings; ++i) contents.push_back(polygonContent(circle((i % 32) * 10.0, (i / 32) * 10.0, 4, kRingVertices)));
    writeShapefile("rings", 5, contents, 320, 320);
    contents.clear();
    for (int i = 0; i < kPolygons; ++i) contents.push_back(polygonContent(cell(i)));
    writeShapefile("grid", 5, contents, kGrid * 10.0, kGrid * 10.0);
    TReadShp().makeIndex(folder() + "grid.shp");
    writeGeoPackage(folder() + "points.gpkg", "points", "POINT", kPoints, false);
    writeGeoPackage(folder() + "grid.gpkg", "grid", "POLYGON", kPolygons, true);
    return true;
  }();
  (void)made;
}

// A box over 1 % of the grid: 31 x 32 cells.
constexpr double kBoxX1 = 1000, kBoxY1 = 1000, kBoxX2 = 1305, kBoxY2 = 1315;

void ShapefilePointsIntoDrawing(benchmark::State& state) {
  World w;
  makeFiles();
  // A fresh drawing and reader each pass, so the timing covers opening, parsing and building the
  // objects.
  for (auto _ : state) {
    TgobArray g;
    TReadShp r;
    r.logging = false;
    r.Read(g, folder() + "points.shp");
    if (g.count() != kPoints) state.SkipWithError("points missing");
  }
}
// A first pass into a fresh heap can take several times a later one; two seconds average it out.
BENCHMARK(ShapefilePointsIntoDrawing)->Unit(benchmark::kMillisecond)->MinTime(2);

void ShapefilePreviewOfAMillionVertices(benchmark::State& state) {
  World w;
  makeFiles();
  for (auto _ : state) {
    TReadShp r;
    r.logging = false;
    r.setname(folder() + "rings.shp");
    int64_t vertices = 0;
    while (r.getnext())
      for (const Txyvalues& ring : r.xy) vertices += int64_t(ring.size());
    // The floor of 999,000 lets a reader drop each ring's closing vertex.
    if (vertices < int64_t(kRings) * (kRingVertices - 1)) state.SkipWithError("vertices missing");
  }
}
BENCHMARK(ShapefilePreviewOfAMillionVertices)->Unit(benchmark::kMillisecond);

void ShapefileBoxReadThroughTheIndex(benchmark::State& state) {
  World w;
  makeFiles();
  for (auto _ : state) {
    TgobArray g;
    TReadShp r;
    r.logging = false;
    r.Read(g, folder() + "grid.shp", kBoxX1, kBoxY1, kBoxX2, kBoxY2);
    // 31 × 32 = 992 squares meet the box, so 900 leaves some margin.
    if (g.count() < 900) state.SkipWithError("polygons missing");
  }
}
BENCHMARK(ShapefileBoxReadThroughTheIndex)->Unit(benchmark::kMillisecond);

void GeoPackagePointLayer(benchmark::State& state) {
  World w;
  makeFiles();
  for (auto _ : state) {
    TgobArray g;
    TreadGpKg r;
    r.logging = false;
    int32_t epsg = 0;
    r.readLayer(g, epsg, folder() + "points.gpkg", "points");
    if (g.count() != kPoints) state.SkipWithError("points missing");
  }
}
BENCHMARK(GeoPackagePointLayer)->Unit(benchmark::kMillisecond)->MinTime(2);

void GeoPackageRtreeBoxRead(benchmark::State& state) {
  World w;
  makeFiles();
  // The reader is opened once outside the loop, so only the box reads are timed; a read that
  // doesn't use the R-tree is reported as an error.
  TreadGpKg r;
  r.logging = false;
  r.setname(folder() + "grid.gpkg");
  for (auto _ : state) {
    TgobArray g;
    r.read(g, kBoxX1, kBoxY1, kBoxX2, kBoxY2);
    if (g.count() < 900 || !r.useRtree) state.SkipWithError("polygons missing");
  }
}
BENCHMARK(GeoPackageRtreeBoxRead)->Unit(benchmark::kMillisecond);

// One read of the file that KESTROVA_GIS_FILE names (a .shp, or a .gpkg whose layer is
// KESTROVA_GIS_LAYER, by default the file's stem), for bench/gis_peers.py, which times the whole
// process beside ogr2ogr; "-" reads nothing, to give the process's own footprint. Counters: the
// objects and points read, and the heap the drawing holds per point.
void ReadNamedFile(benchmark::State& state) {
  World w;
  // The benchmark is registered only when this variable is set, so getenv doesn't return null
  // here.
  const std::string file = std::getenv("KESTROVA_GIS_FILE");
  for (auto _ : state) {
    // The heap in use is read before the drawing is built and again while g still holds it, e.g.
    // 12 MB more for 100,000 points gives 120 bytes a point.
    const size_t before = mallinfo2().uordblks;
    TgobArray g;
    if (file != "-") {
      // The suffix test is case-sensitive, so anything not ending in ".gpkg" goes to the shapefile
      // reader.
      if (file.size() > 5 && file.substr(file.size() - 5) == ".gpkg") {
        const char* layer = std::getenv("KESTROVA_GIS_LAYER");
        TreadGpKg r;
        r.logging = false;
        int32_t epsg = 0;
        // An unset or empty layer falls back to the stem, e.g. "roads" for "roads.gpkg".
        r.readLayer(g, epsg, file, layer && *layer ? layer : std::filesystem::path(file).stem().string());
      } else {
        TReadShp r;
        r.logging = false;
        r.Read(g, file);
      }
    }
    int64_t points = 0;
    for (int32_t i = 0; i < g.count(); ++i)
      if (const Tgob* gob = g.slot(i)) points += gob->pointCount();
    state.counters["objects"] = g.count();
    state.counters["points"] = double(points);
    state.counters["heap_per_point"] = points ? double(mallinfo2().uordblks - before) / double(points) : 0;
    if (file != "-" && points == 0) state.SkipWithError("nothing read");
  }
}
// Runs during static initialisation, before the benchmarks are listed, with a single iteration
// since the peer script times the whole process.
const bool namedFileRegistered = [] {
  if (std::getenv("KESTROVA_GIS_FILE"))
    benchmark::RegisterBenchmark("ReadNamedFile", ReadNamedFile)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
