// The data builder on a tiny source tree that the tests make themselves (no network, no apt):
// each file's contract (container header and frames, tables, columns, declared types, blob
// formats, the default files), the month interpolation and the coordinate conversions.
#include "data/TdataBuilder.h"
#include "data/dcw.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sqlite3.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "astro/r_sunLite.h"
#include "core/r_bitmapRaw.h"
#include "platform/imagecodec.h"
#include "storage/r_sqlite.h"
#include "tests/support/testenv.h"

namespace fs = std::filesystem;

namespace {
using Rgb = std::array<uint8_t, 3>;

// Builds a w by h picture of one colour, appending three bytes per pixel in row order, so rgb ends
// up holding w * h * 3 bytes; a 16 by 8 map becomes 384 bytes.
platform::TrgbImage solid(int w, int h, Rgb c) {
  platform::TrgbImage im;
  im.width = w;
  im.height = h;
  for (int i = 0; i < w * h; ++i) im.rgb.insert(im.rgb.end(), c.begin(), c.end());
  return im;
}

// PNG bytes under the packages' ".jpg" names: the decoder goes by content, and PNG is exact.
void writeImage(const std::string& path, const platform::TrgbImage& im) {
  // The parent folders are created first because the encoder writes only the file; every source
  // path below lies several folders deep under the root.
  fs::create_directories(fs::path(path).parent_path());
  std::string err;
  // ASSERT_* returns from this helper only, which gtest allows because it returns void; the
  // failure is still recorded against the running test.
  ASSERT_TRUE(platform::encodePngFile(path, im, err)) << err;
}

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // Written in binary mode so line ends reach the builder exactly as given, including the one CR
  // LF line in cnames.dat.
  std::ofstream(path, std::ios::binary) << text;
}

// A polygon file in the packed form: one rectangle (west, south, east, north) per area.
void writePolygons(const std::string& path, const std::vector<std::pair<std::string, std::array<double, 4>>>& areas) {
  fs::create_directories(fs::path(path).parent_path());
  int nc = -1;
  // NC_CLOBBER overwrites a file left by an earlier run, and NC_NETCDF4 selects the format the
  // builder reads.
  ASSERT_EQ(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &nc), NC_NOERR);
  std::vector<std::array<int, 2>> vars;
  for (const auto& [code, box] : areas) {
    int dim = -1;
    // Six values per area: one fill value followed by the five corners of a closed ring.
    ASSERT_EQ(nc_def_dim(nc, (code + "_length").c_str(), 6, &dim), NC_NOERR);
    std::array<int, 2> v{};
    ASSERT_EQ(nc_def_var(nc, (code + "_lon").c_str(), NC_USHORT, 1, &dim, &v[0]), NC_NOERR);
    ASSERT_EQ(nc_def_var(nc, (code + "_lat").c_str(), NC_USHORT, 1, &dim, &v[1]), NC_NOERR);
    // The scales are set so that the packed value 65534 lands on the east or north edge: for GB,
    // 65534 / (5 - -10) is about 4368.9, and 65534 divided by that, plus the minimum -10, gives 5.
    const double lonScale = 65534 / (box[2] - box[0]), latScale = 65534 / (box[3] - box[1]);
    nc_put_att_double(nc, v[0], "min", NC_DOUBLE, 1, &box[0]);
    nc_put_att_double(nc, v[0], "scale", NC_DOUBLE, 1, &lonScale);
    nc_put_att_double(nc, v[1], "min", NC_DOUBLE, 1, &box[1]);
    nc_put_att_double(nc, v[1], "scale", NC_DOUBLE, 1, &latScale);
    vars.push_back(v);
  }
  ASSERT_EQ(nc_enddef(nc), NC_NOERR);
  for (const auto& v : vars) {
    // A fill value first, then the closed ring west-south, east-south, east-north, west-north.
    const unsigned short lon[6] = {NC_FILL_USHORT, 0, 65534, 65534, 0, 0};
    const unsigned short lat[6] = {NC_FILL_USHORT, 0, 0, 65534, 65534, 0};
    nc_put_var_ushort(nc, v[0], lon);
    nc_put_var_ushort(nc, v[1], lat);
  }
  // Closing the file flushes the data; the builder opens it later by path.
  nc_close(nc);
}

// The month colours are picked so that the blends in the container test come out as whole numbers:
// halfway between kJan and kMar is exactly {50, 0, 100}.
const Rgb kJan{0, 0, 200}, kMar{100, 0, 0}, kMay{0, 100, 0}, kJul{200, 200, 0}, kAug{50, 150, 250}, kNight{7, 8, 9};

// A source tree with the packages' file layout and a few rows of each file.
std::string makeSources(const std::string& root) {
  // Every file is written under the same relative paths as the installed packages, so the builder
  // finds them beneath sourceRoot with no download.
  const std::string maps = root + "usr/share/pixmaps/gpredict/maps/";
  writeImage(maps + "nasa-bmng-01_2048.jpg", solid(16, 8, kJan));
  writeImage(maps + "nasa-bmng-03_2048.jpg", solid(16, 8, kMar));
  writeImage(maps + "nasa-bmng-05_2048.jpg", solid(16, 8, kMay));
  writeImage(maps + "nasa-bmng-07_2048.jpg", solid(16, 8, kJul));
  writeImage(maps + "nasa-bmng-08_2048.jpg", solid(16, 8, kAug));
  writeImage(root + "usr/share/xplanet/images/night.jpg", solid(16, 8, kNight));
  writeImage(root + "usr/share/kstars/textures/moon00.png", solid(4, 4, {10, 10, 10}));
  writeImage(root + "usr/share/kstars/textures/moon01.png", solid(4, 4, {240, 240, 240}));
  // Star lines give declination, right ascension and magnitude; star B sits at RA 6h on the
  // ecliptic's northern turn and star C at RA 12h, which the sky test checks as longitudes 90 and
  // 180.
  writeText(root + "usr/share/xplanet/stars/BSC",
            "# Dec RA Mag\n"
            "  0.0000  0.0000  1.04 \"  star A\"\n"
            " 23.4392911  6.0000  -1.46 \"  star B\"\n"
            "  0.0000 12.0000  5.6 \"  star C\"\n");
  // Two segments share Mirach, so the first two lines should join into one three-point polyline;
  // the Canis Major line stands apart as a second figure.
  writeText(root + "usr/share/xplanet/arcs/constellations",
            "# figures\n\n"
            "  0.0000  0.0000  10.0000  1.0000 # And One,Mirach\n"
            " 10.0000  1.0000  20.0000  2.0000 # Mirach,Alpheratz\n"
            "-20.0000  5.0000 -30.0000  5.5000 # CMa Four,Five\n");
  // The Western culture once, then other cultures and a second copy of the Western names.
  writeText(root + "usr/share/kstars/cnames.dat",
            "C Western\n"
            "012000+410000And ANDROMEDA\n"
            "060000-300000CMa CANIS MAJOR\n"
            "154000+080000SCp SERPENS CAPUT\r\n"
            "180000-053000SCd SERPENS CAUDA\n"
            "C Chinese\n"
            "110000+520000    WOMAN'S BED\n"
            "C Western (sternenkarten.com)\n"
            "012000+410000And ANDROMEDA\n"
            "C Asterisms\n"
            "053000+000000    ORION'S BELT\n");
  // Andromeda is one closed box of four corners, while Serpens appears as two separate blocks,
  // Cauda and Caput, each three corners; the sky test expects them merged into one row with two
  // parts.
  writeText(root + "usr/share/kstars/cbounds.dat",
            ":Andromeda\n 0.0 20.0 1\n 1.0 20.0 1\n 1.0 30.0 1\n 0.0 30.0 1\n"
            ":Serpens Cauda\n 18.0 -5.0 1\n 18.5 -5.0 1\n 18.5 0.0 1\n"
            ":Serpens Caput\n 15.0 5.0 1\n 16.0 5.0 1\n 16.0 10.0 1\n");
  const std::string tzmap = root + "usr/share/libtimezonemap/ui/";
  // Tab-separated like the real file. Åland has an empty fips column, and the United Arab Emirates
  // sit between France and Germany in code order but not in name order.
  writeText(tzmap + "countryInfo.txt",
            "#ISO\tISO3\tISO-Numeric\tfips\tCountry\tCapital\n"
            "GB\tGBR\t826\tUK\tUnited Kingdom\tLondon\n"
            "US\tUSA\t840\tUS\tUnited States\tWashington\n"
            "FR\tFRA\t250\tFR\tFrance\tParis\n"
            "AE\tARE\t784\tAE\tUnited Arab Emirates\tAbu Dhabi\n"
            "DE\tDEU\t276\tGM\tGermany\tBerlin\n"
            "AX\tALA\t248\t\t\u00C5land Islands\tMariehamn\n");
  // Writes one tab-separated town line: name twice, coordinates with five decimals, a
  // populated-place class, the country code, the population and the zone. Empty tabs keep each
  // field in its usual column.
  auto city = [](const char* name, double lat, double lon, const char* cc, long pop, const char* tz) {
    char buf[512];
    // 512 bytes comfortably holds the longest line built here; snprintf would truncate rather than
    // overrun.
    std::snprintf(buf, sizeof buf, "1\t%s\t%s\t\t%.5f\t%.5f\tP\tPPL\t%s\t\t\t\t\t\t%ld\t\t1\t%s\t2020-01-01\n", name,
                  name, lat, lon, cc, pop, tz);
    return std::string(buf);
  };
  writeText(tzmap + "cities15000.txt",
            city("New York City", 40.71427, -74.00597, "US", 8000000, "America/New_York") +
                city("Los Angeles", 34.05223, -118.24368, "US", 3900000, "America/Los_Angeles") +
                city("Boston", 42.35843, -71.05977, "US", 600000, "America/New_York") +
                city("London", 51.50853, -0.12574, "GB", 8900000, "Europe/London") +
                city("Leeds", 53.79648, -1.54785, "GB", 450000, "Europe/London") +
                city("Paris", 48.85341, 2.3488, "FR", 2100000, "Europe/Paris") +
                city("Dubai", 25.07725, 55.30927, "AE", 3400000, "Asia/Dubai") +
                city("Berlin", 52.52437, 13.41053, "DE", 3400000, "Europe/Berlin") +
                city("Mariehamn", 60.09726, 19.93481, "AX", 11000, "Europe/Mariehamn"));
  // The tzdata's zones of those countries (every one a town has: no zone's own place is added).
  writeText(root + "usr/share/zoneinfo/zone.tab",
            "# tzdata\n"
            "GB\t+513030-0000731\tEurope/London\n"
            "FR\t+4852+00220\tEurope/Paris\n"
            "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
            "US\t+340308-1181434\tAmerica/Los_Angeles\tPacific\n"
            "AE\t+2518+05518\tAsia/Dubai\n"
            "DE\t+5230+01322\tEurope/Berlin\n"
            "AX\t+6006+01957\tEurope/Mariehamn\n");
  // Four areas packed by writePolygons. USAK overlaps no other box, so its pixels are expected to
  // name Alaska even though it lies beyond the USA's rectangle.
  writePolygons(root + "usr/share/gmt-dcw/dcw-gmt.nc", {{"GB", {-10, 50, 5, 60}},
                                                       {"FR", {0, 40, 10, 50}},
                                                       {"US", {-125, 30, -70, 45}},
                                                       {"USAK", {-170, 55, -140, 70}}});
  // GPL-2+ is listed twice so the attribution test can check that licences are given once each.
  writeText(root + "usr/share/doc/xplanet/copyright", "License: GPL-2+\nLicense: NASA-not-copyrighted\nLicense: GPL-2+\n");
  return root;
}

std::string makeFonts(const std::string& dir) {
  // These files only carry their own names as text; the builder copies bytes, so no real font data
  // is needed.
  for (const char* f : {"OpenSans-Regular.ttf", "OpenSans-Italic.ttf", "OpenSans-Bold.ttf", "OpenSans-BoldItalic.ttf",
                        "OpenSans-Semibold.ttf", "OpenSans-SemiboldItalic.ttf", "OpenSans-Light.ttf",
                        "OpenSans-LightItalic.ttf", "OpenSans-ExtraBold.ttf", "OpenSans-ExtraBoldItalic.ttf"})
    writeText(dir + "truetype/open-sans/" + f, std::string("font ") + f);
  // Its content is the word "cabin", so the small-files test can tell that resources/Railway.otf
  // was copied from this file.
  writeText(dir + "opentype/cabin/Cabin-Regular.otf", "cabin");
  return dir;
}

// Each call gets its own folder under tempDir, so tests that build their own trees never touch the
// shared tiny folder or one another.
kdata::TbuildOptions tinyOptions(const std::string& name) {
  kdata::TbuildOptions o;
  const std::string base = testenv::tempDir() + name + "/";
  o.target = base + "data/";
  o.cacheDir = base + "cache/";
  o.sourceRoot = base + "src/";
  o.fontDir = base + "fonts/";
  o.zoneDir = o.sourceRoot + "usr/share/zoneinfo/";
  // With fetch off, the builder has to use sourceRoot as it is and must not reach apt.
  o.fetch = false;
  o.mapWidth = 36;  // pixels of 10 degrees
  o.skyWidth = 16;
  return o;
}

// The tiny folder, built once for all contract tests.
const kdata::TbuildOptions& tinyFolder() {
  // A function-local static is built once, on the first call, so the contract tests share a single
  // build and a full build runs once per process.
  static const kdata::TbuildOptions opt = [] {
    kdata::TbuildOptions o = tinyOptions("tiny");
    makeSources(o.sourceRoot);
    makeFonts(o.fontDir);
    kdata::TdataBuilder b(o);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a lambda that returns a value. A
    // failed build is reported here, and the tests that read its files then fail on their own
    // checks.
    EXPECT_TRUE(b.build()) << b.lastError();
    return o;
  }();
  return opt;
}

// Opens a database read-only, so the checks cannot change the built files; db stays null if
// opening fails, and prepare then reports that.
struct Db {
  sqlite3* db = nullptr;
  explicit Db(const std::string& file) { sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); }
  ~Db() { sqlite3_close(db); }
  // Every row as text cells; blobs as their byte count.
  std::vector<std::vector<std::string>> rows(const std::string& sql) const {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* st = nullptr;
    // A bad query is recorded as a test failure and gives no rows, so the comparison that follows
    // fails too, instead of crashing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> r;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* t = sqlite3_column_text(st, i);
        // sqlite3_column_text gives null for an SQL NULL; turning that into the text "NULL" keeps
        // it distinct from an empty string such as the unnamed figure rows.
        r.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
      }
      out.push_back(r);
    }
    sqlite3_finalize(st);
    return out;
  }
  // "name TYPE, name TYPE" of a table.
  std::string columns(const std::string& table) const {
    std::string s;
    // table_info returns one row per column with the name in cell 1 and the declared type in cell
    // 2; joining them lets a whole schema be compared as one string.
    for (const auto& r : rows("PRAGMA table_info(`" + table + "`)")) s += (s.empty() ? "" : ", ") + r[1] + " " + r[2];
    return s;
  }
  // Returns the first column of the first row as bytes. A failed prepare leaves st null, and a
  // query with no row gives an empty Tbytes.
  Tbytes blob(const std::string& sql) const {
    Tbytes out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    if (st && sqlite3_step(st) == SQLITE_ROW) {
      const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(st, 0));
      out.assign(p, p + sqlite3_column_bytes(st, 0));
    }
    sqlite3_finalize(st);
    return out;
  }
};

// Opens the container afresh for every pixel read. It relies on getcolour24 filling r, g, bl; they
// start at zero.
Rgb framePixel(const std::string& bin, int frame, int col, int row) {
  TbitmapBin b;
  b.open(bin);
  uint8_t r = 0, g = 0, bl = 0;
  b.getcolour24(frame, col, row, r, g, bl);
  return {r, g, bl};
}
}  // namespace

// The first build reads map size 36 from mapWidth, 18 rows being half of it, and 15 frames: twelve
// months, the night picture and the two index frames.
TEST(TdataBuilder, ContainerHasFifteenFramesOfMonthsNightAndEmptyIndexes) {
  const auto& o = tinyFolder();
  const std::string bin = o.target + "36.bin";
  const std::string bytes = testenv::readFile(bin);
  // The file is a 24-byte header followed by 15 frames of 108 bytes a row by 18 rows: 24 + 15 *
  // 1944 = 29184 bytes.
  ASSERT_EQ(bytes.size(), 24u + 15u * 108u * 18u);
  int32_t head[6];
  std::memcpy(head, bytes.data(), sizeof head);
  // The header numbers agree with each other: 36 pixels times 3 bytes is the 108-byte row, and 108
  // times 18 rows is the 1944-byte frame.
  EXPECT_EQ((std::vector<int32_t>(head, head + 6)), (std::vector<int32_t>{36, 18, 24, 108, 1944, 15}));
  struct Case {
    const char* id;
    int frame;
    Rgb want;
  } cases[] = {
      {"January as shipped", 0, kJan},
      {"February halfway from January to March", 1, {50, 0, 100}},
      {"June halfway from May to July", 5, {100, 150, 0}},
      {"August as shipped", 7, kAug},
      {"September a fifth of the way from August to January", 8, {40, 120, 240}},
      {"December four fifths of the way", 11, {10, 30, 210}},
      {"night", 12, kNight},
  };
  // Frame numbers count months from January as 0. From August (frame 7) the next shipped picture
  // is January, five months on, so September takes a fifth of the way: 50 - 10 = 40, 150 - 30 =
  // 120, 250 - 10 = 240.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The two corners and one inner pixel all carry the same colour, because every source picture
    // is solid and the blend works pixel by pixel.
    for (auto [col, row] : {std::pair{0, 0}, std::pair{35, 17}, std::pair{20, 9}})
      EXPECT_EQ(framePixel(bin, c.frame, col, row), c.want);
  }
}

TEST(TdataBuilder, IndexFramesNameCountriesAndZonesAndLeaveTheSeaEmpty) {
  const std::string bin = tinyFolder().target + "36.bin";
  // An index pixel encodes a table row as red + 256 * green + 65536 * blue; a blue byte of 255
  // marks no row, the sea.
  auto row = [](const Rgb& p) { return p[2] == 255 ? -1 : p[0] + 256 * p[1] + 65536 * p[2]; };
  auto country = [&](double lat, double lon) {
    // Column is degrees east of 180 W in 10-degree steps; the row is flipped with 17 - ... so row
    // 17 holds the northernmost stripe. Britain at 55 N, 5 W gives column 17, row 17 - 3 = 14.
    const int r = row(framePixel(bin, 13, int((lon + 180) / 10), 17 - int((90 - lat) / 10)));
    return r < 0 ? std::string("none") : std::string(countriesConst.at(size_t(r)));
  };
  auto zone = [&](double lat, double lon) {
    const int r = row(framePixel(bin, 14, int((lon + 180) / 10), 17 - int((90 - lat) / 10)));
    // Frame 14 holds rows of the zone table, read back through zoneTableRow as a code and a zone
    // name.
    return r < 0 ? std::string("none") : std::string(zoneTableRow(r));
  };
  struct Case {
    const char* id;
    double lat, lon;
    const char *country, *zone;
  } cases[] = {
      {"Britain", 55, -5, "United Kingdom", "GBR=GMT Standard Time"},
      {"France", 45, 5, "France", "FRA=Romance Standard Time"},
      {"east of the USA, nearest New York", 35, -85, "USA", "USA=Eastern Standard Time"},
      {"west of the USA, nearest Los Angeles", 35, -115, "USA", "USA6=Pacific Standard Time"},
      {"a state painted over its country", 65, -155, "Alaska", "USA6=Pacific Standard Time"},
      {"sea", -45, -125, "none", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(country(c.lat, c.lon), c.country);
    EXPECT_EQ(zone(c.lat, c.lon), c.zone);
  }
}

// Everything here comes from the shared tiny folder's sky.db; the column types, including
// POLYXYBLOB, are checked as declared text.
TEST(TdataBuilder, SkyTablesHoldEclipticStarsFiguresNamesAndBoundaries) {
  const Db db(tinyFolder().target + "sky.db");
  EXPECT_EQ(db.columns("ini"), "key TEXT, value TEXT, blob BLOB");
  EXPECT_EQ(db.columns("stars"), "long INTEGER, lat INTEGER, mag INTEGER");
  EXPECT_EQ(db.columns("constellations"), "lines POLYXYBLOB, name TEXT, long DOUBLE, lat DOUBLE");
  EXPECT_EQ(db.columns("constellation boundaries"), "lines POLYXYBLOB");
  // The home row names London, the first town in the ini's locations.
  EXPECT_EQ(db.rows("SELECT value FROM ini WHERE key = 'home'"), (std::vector<std::vector<std::string>>{{"London"}}));

  // The night sky: a 24-bit BMP twice as wide as high.
  TrawBitmap24 sky;
  // The night sky blob is a BMP loaded from memory; its size matches skyWidth 16 and half that in
  // height.
  ASSERT_TRUE(sky.loadfromMem(db.blob("SELECT blob FROM ini WHERE key = 'night sky'"))) << sky.loadError();
  EXPECT_EQ(sky.width(), 16);
  EXPECT_EQ(sky.height(), 8);

  // Stars: RA 0 Dec 0 is the equinox; RA 6h on the ecliptic's northern turn is longitude 90.
  EXPECT_EQ(db.rows("SELECT * FROM stars"),
            (std::vector<std::vector<std::string>>{{"0", "0", "10"}, {"9000", "0", "-15"}, {"18000", "0", "56"}}));

  // Figures, one row per constellation: joined segments make one polyline (a segment between two
  // stars with proper names goes with the one before it); x = 360 - ecliptic longitude.
  const auto figures = db.rows("SELECT name FROM constellations WHERE name = ''");
  // Two unnamed figure rows: the Andromeda pair of joined segments and the Canis Major segment.
  ASSERT_EQ(figures.size(), 2u);
  TpolyXyValues xy;
  const Tbytes first = db.blob("SELECT lines FROM constellations WHERE name = '' LIMIT 1");
  ASSERT_TRUE(TsqlBase::MemToXY(&first, xy));
  ASSERT_EQ(xy.size(), 1u);
  ASSERT_EQ(xy[0].size(), 3u);
  // The first point is RA 0 Dec 0, the equinox, longitude 0, so x = 360 - 0 = 360 and y = 0.
  EXPECT_NEAR(xy[0][0].x, 360.0, 1e-9);
  EXPECT_NEAR(xy[0][0].y, 0.0, 1e-9);

  // Names of the Western culture only, each once; Serpens once, where its head is.
  EXPECT_EQ(db.rows("SELECT name FROM constellations WHERE name <> '' ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"Andromeda"}, {"Canis Major"}, {"Serpens"}}));
  double lon = 0, lat = 0;
  // Serpens Caput is listed at 15h40m, +8°: 15 * (15 + 40/60) = 235 degrees of right ascension.
  // The name row must sit at that point's ecliptic position with x flipped as 360 - lon.
  kdata::equatorialToEcliptic(15 * (15 + 40 / 60.0), 8, lon, lat);
  const auto serpens = db.rows("SELECT long, lat FROM constellations WHERE name = 'Serpens'");
  ASSERT_EQ(serpens.size(), 1u);
  EXPECT_NEAR(std::stod(serpens[0][0]), 360 - lon, 1e-6);
  EXPECT_NEAR(std::stod(serpens[0][1]), lat, 1e-6);

  // Boundaries, one row per constellation: Serpens holds both its parts.
  const auto bounds = db.rows("SELECT rowid FROM `constellation boundaries`");
  // One row for Andromeda and one for both parts of Serpens, because the boundary blocks are
  // grouped by constellation rather than one row per block.
  ASSERT_EQ(bounds.size(), 2u);
  // Andromeda's four corners plus the repeated first point give 5; each Serpens part has three
  // corners plus the closing point, 4. Every part must end where it starts.
  const size_t parts[] = {1, 2}, points[] = {5, 4};
  for (size_t i = 0; i < 2; ++i) {
    const Tbytes bound = db.blob("SELECT lines FROM `constellation boundaries` WHERE rowid = " + bounds[i][0]);
    xy.clear();
    ASSERT_TRUE(TsqlBase::MemToXY(&bound, xy));
    ASSERT_EQ(xy.size(), parts[i]);
    for (const auto& part : xy) {
      EXPECT_EQ(part.size(), points[i]);
      EXPECT_EQ(part.front(), part.back());
    }
  }
}

TEST(TdataBuilder, NamesTakeACapitalAtTheStartAndAfterABlankOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"URSA MAJOR", "Ursa Major"}, {"WOMAN'S BED", "Woman's Bed"}, {"CANES VENATICI", "Canes Venatici"},
      {"COMA BERENICES", "Coma Berenices"}, {"TUPI-GUARANI", "Tupi-guarani"}, {"", ""}};
  // A capital follows only the start or a blank, so the hyphen in TUPI-GUARANI leaves "guarani"
  // lower-case; the empty name stays empty.
  for (const auto& [in, out] : cases) EXPECT_EQ(kdata::titleCase(in), out) << in;
}

TEST(TdataBuilder, WordsHoldEveryLanguageAndTheStripWords) {
  const Db db(tinyFolder().target + "words.db");
  EXPECT_EQ(db.columns("languages"), "name TEXT, latin TEXT");
  EXPECT_EQ(db.columns("words"), "language TEXT, english TEXT, word TEXT");
  const auto langs = db.rows("SELECT name, latin FROM languages");
  // The languages come from the builder itself, not from the tiny source tree, so at least fifteen
  // are expected whatever the sources hold.
  EXPECT_GE(langs.size(), 15u);
  std::map<std::string, std::string> latin;
  for (const auto& r : langs) latin[r[0]] = r[1];
  EXPECT_EQ(latin["German"], "yes");
  EXPECT_EQ(latin["Russian"], "no");
  EXPECT_EQ(latin["Japanese"], "no");
  EXPECT_EQ(latin.count("English"), 0u) << "the settings page adds English itself";
  struct Case {
    const char *language, *english, *word;
  } cases[] = {
      {"English", "Noon", "Noon"},         {"English", "Afternoon", "Afternoon"}, {"English", "Morning", "Morning"},
      {"German", "Monday", "Montag"},      {"German", "Afternoon", "Nachmittag"}, {"French", "January", "Janvier"},
      {"French", "Noon", "Midi"},          {"Spanish", "Sunday", "Domingo"},      {"Russian", "Monday", "Понедельник"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.english);
    EXPECT_EQ(db.rows("SELECT word FROM words WHERE language = '" + std::string(c.language) + "' AND english = '" +
                      c.english + "'"),
              (std::vector<std::vector<std::string>>{{c.word}}));
  }
  // Every language has all seven days and twelve months.
  for (const auto& r : db.rows("SELECT language, count(*) FROM words WHERE english IN ('Monday','Tuesday',"
                               "'Wednesday','Thursday','Friday','Saturday','Sunday','January','February','March',"
                               "'April','May','June','July','August','September','October','November','December') "
                               "GROUP BY language")) {
    SCOPED_TRACE(r[0]);
    // 19 is seven day names plus twelve month names, for every language that has any of them.
    EXPECT_EQ(r[1], "19");
  }
  // And the hours strip's words: a language without a noon of its own says the hour.
  for (const auto& r : db.rows("SELECT language, count(*) FROM words WHERE english IN ('Morning','Noon','Afternoon') "
                               "GROUP BY language")) {
    SCOPED_TRACE(r[0]);
    // Each language has exactly its three strip words, even where a word for noon has to fall back
    // to the hour.
    EXPECT_EQ(r[1], "3");
  }
  // English has words but no languages row, so the count of languages with a Noon is one more than
  // the table's rows.
  EXPECT_EQ(db.rows("SELECT count(DISTINCT language) FROM words WHERE english = 'Noon'"),
            (std::vector<std::vector<std::string>>{{std::to_string(langs.size() + 1)}}));
}

// The place tree shows the rows as the table holds them: countries in the order of their names
// (not of their codes: the United Arab Emirates are not between Andorra and Argentina, and an
// accented letter sorts beside its plain one), each with its towns after it.
TEST(TdataBuilder, PlacesRunByCodeWithTheCountryFirstInTheOrderOfTheNamesShown) {
  const auto& o = tinyFolder();
  const Db places(o.target + "places.db");
  // Places are checked in the table's own order, because no ORDER BY is given: countries by the
  // names shown and towns by name under each.
  EXPECT_EQ(places.columns("places"), "code TEXT, name TEXT, long DOUBLE, lat DOUBLE");
  // The United States is split by zone into USA and USA1, each with its own name carrying the zone
  // and its own towns; Åland sorts first beside A.
  EXPECT_EQ(places.rows("SELECT code, name FROM places"),
            (std::vector<std::vector<std::string>>{{"ALA", "\u00C5land Islands"},
                                                   {"ALA", "Mariehamn"},
                                                   {"FRA", "France"},
                                                   {"FRA", "Paris"},
                                                   {"DEU", "Germany"},
                                                   {"DEU", "Berlin"},
                                                   {"ARE", "United Arab Emirates"},
                                                   {"ARE", "Dubai"},
                                                   {"GBR", "United Kingdom"},
                                                   {"GBR", "Leeds"},
                                                   {"GBR", "London"},
                                                   {"USA", "United States (Eastern Standard Time)"},
                                                   {"USA", "Boston"},
                                                   {"USA", "New York City"},
                                                   {"USA1", "United States (Pacific Standard Time)"},
                                                   {"USA1", "Los Angeles"}}));
  // The country row stands at the capital when the capital is listed.
  EXPECT_EQ(places.rows("SELECT long, lat FROM places WHERE name = 'United Kingdom'"),
            (std::vector<std::vector<std::string>>{{"-0.12574", "51.50853"}}));
  // Each code has one Windows zone name, so the split USA codes get Eastern and Pacific.
  const Db zones(o.target + "zones.db");
  EXPECT_EQ(zones.columns("timezones"), "code TEXT, tz TEXT");
  EXPECT_EQ(zones.rows("SELECT code, tz FROM timezones"),
            (std::vector<std::vector<std::string>>{{"ALA", "FLE Standard Time"},
                                                   {"ARE", "Arabian Standard Time"},
                                                   {"DEU", "W. Europe Standard Time"},
                                                   {"FRA", "Romance Standard Time"},
                                                   {"GBR", "GMT Standard Time"},
                                                   {"USA", "Eastern Standard Time"},
                                                   {"USA1", "Pacific Standard Time"}}));
}

TEST(TdataBuilder, SmallFilesKeepTheirForms) {
  const auto& o = tinyFolder();
  // locations.ini: CR LF lines, the settings section first, twelve location sections.
  const std::string ini = testenv::readFile(o.target + "locations.ini");
  // rfind at 0 tests only that the file begins with the settings section.
  EXPECT_EQ(ini.rfind("[settings]\r\n", 0), 0u);
  // Each match moves pos forward by one so the next search starts past this header; without that
  // the loop would find the same one forever.
  size_t sections = 0, pos = 0;
  while ((pos = ini.find("\r\n[location ", pos)) != std::string::npos) ++sections, ++pos;
  EXPECT_EQ(sections, 12u);
  // Every line feed must follow a CR; i - 1 is safe because the file starts with "[settings]", not
  // a line feed.
  for (size_t i = 0; i < ini.size(); ++i)
    if (ini[i] == '\n') {
      ASSERT_EQ(ini[i - 1], '\r') << "bare line feed at " << i;
    }
  EXPECT_NE(ini.find("[location 1]\r\nname=London\r\nwindows name=GMT Standard Time\r\nlat=51.50000000\r\n"),
            std::string::npos);

  TrawBitmap24 world, moon;
  // The world picture is written at the fixed 600 by 300 size, whatever mapWidth the build used.
  ASSERT_TRUE(world.loadfromFile(o.target + "world 600.bmp"));
  EXPECT_EQ(world.width(), 600);
  EXPECT_EQ(world.height(), 300);
  ASSERT_TRUE(moon.loadfromFile(o.target + "moon.bmp"));
  uint8_t r, g, b;
  // moon00 is 10 grey and moon01 is 240, so a red of 240 shows the builder took the brighter of
  // the two.
  moon.getPixel(1, 1, r, g, b);
  EXPECT_EQ(r, 240) << "the brightest phase picture is the full moon";

  // Fonts, the renamed Cabin and the generated beep all end up in resources.
  for (const char* f : {"OpenSans-Regular.ttf", "OpenSans-ExtraBoldItalic.ttf", "Railway.otf", "sound_beep.wav"})
    EXPECT_TRUE(fs::exists(o.target + "resources/" + f)) << f;
  EXPECT_EQ(testenv::readFile(o.target + "resources/Railway.otf"), "cabin");

  const std::string att = testenv::readFile(o.target + "ATTRIBUTION.txt");
  EXPECT_NE(att.find("package: xplanet\nversion: unknown\nlicence: GPL-2+, NASA-not-copyrighted\n"), std::string::npos) << att;
  EXPECT_TRUE(fs::exists(o.target + "licences/xplanet.copyright"));
  // The .work folder must be gone after a successful build.
  EXPECT_FALSE(fs::exists(o.target + ".work"));
}

TEST(TdataBuilder, MissingSourceFailsNamingTheFile) {
  struct Case {
    const char* id;
    const char* removed;
  } cases[] = {
      {"day image", "usr/share/pixmaps/gpredict/maps/nasa-bmng-05_2048.jpg"},
      {"stars", "usr/share/xplanet/stars/BSC"},
      {"towns", "usr/share/libtimezonemap/ui/cities15000.txt"},
      {"zones of the tzdata", "usr/share/zoneinfo/zone.tab"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A fresh tree per case, named missing0, missing1 and so on, so removing one file never
    // affects another case.
    auto o = tinyOptions("missing" + std::to_string(n++));
    makeSources(o.sourceRoot);
    makeFonts(o.fontDir);
    // One source is deleted after the tree is complete, so the build fails on that file alone.
    fs::remove(o.sourceRoot + c.removed);
    kdata::TdataBuilder b(o);
    EXPECT_FALSE(b.build());
    // The error text must contain the file's name, for example "BSC" or "zone.tab", not its whole
    // path.
    EXPECT_NE(b.lastError().find(fs::path(c.removed).filename().string()), std::string::npos) << b.lastError();
    EXPECT_FALSE(fs::exists(o.target + "ATTRIBUTION.txt")) << "an unfinished folder must not look complete";
    EXPECT_FALSE(fs::exists(o.target + ".work")) << "no frame files are left behind";
  }
}

// The country polygons as ncgen writes them from CDL: France's area as the case gives it, the
// other three as packed rectangles. A damaged area stops the build, naming the file and the
// array; an area of fill values only gives no pixels and builds.
TEST(TdataBuilder, DamagedCountryPolygonsStopTheBuildNamingTheArray) {
  // ncgen turns the CDL text into a netCDF file, so without it the case files cannot be made.
  if (std::system("command -v ncgen >/dev/null 2>&1") != 0) GTEST_SKIP() << "netcdf-bin is needed";
  struct Case {
    const char* id;
    const char* dimensions;
    const char* variables;
    const char* data;
    const char* reason;  // nullptr: it builds
  } cases[] = {
      {"France of fill values only", "FR_length = 3 ;", "ushort FR_lon(FR_length) ; ushort FR_lat(FR_length) ;",
       "FR_lon = _, _, _ ; FR_lat = _, _, _ ;", nullptr},
      {"France's longitudes in two dimensions", "FR_length = 3 ; FR_two = 2 ;",
       "ushort FR_lon(FR_length, FR_two) ; ushort FR_lat(FR_length) ;", "", "FR_lon has 2 dimensions"},
      {"France's latitudes longer than its longitudes", "FR_length = 3 ; FR_more = 300 ;",
       "ushort FR_lon(FR_length) ; ushort FR_lat(FR_more) ;", "", "FR_lon has 3 points and FR_lat 300"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto o = tinyOptions("polygons" + std::to_string(n++));
    makeSources(o.sourceRoot);
    makeFonts(o.fontDir);
    // Each case gives France's declarations; the other three areas are appended so the file holds
    // four areas.
    std::string dims = c.dimensions, vars = c.variables, data = c.data;
    for (const char* code : {"GB", "US", "USAK"}) {
      const std::string a = code;
      dims += " " + a + "_length = 5 ;";
      // min -10 and scale 4369 give longitudes -10 to 65534 / 4369 + -10 = 5; min 50 and scale
      // 6553.4 give latitudes 50 to 60: every appended area is GB's box.
      vars += " ushort " + a + "_lon(" + a + "_length) ; " + a + "_lon:min = -10. ; " + a + "_lon:scale = 4369. ;";
      vars += " ushort " + a + "_lat(" + a + "_length) ; " + a + "_lat:min = 50. ; " + a + "_lat:scale = 6553.4 ;";
      data += " " + a + "_lon = 0, 65534, 65534, 0, 0 ; " + a + "_lat = 0, 0, 65534, 65534, 0 ;";
    }
    const std::string polygons = o.sourceRoot + "usr/share/gmt-dcw/dcw-gmt.nc";
    // A CDL text with dimensions, variables and data sections; "_" in the data stands for the fill
    // value.
    writeText(polygons + ".cdl", "netcdf dcw {\ndimensions: " + dims + "\nvariables: " + vars + "\ndata: " + data + "\n}\n");
    int status = -1;
    // The paths are quoted for the shell, since tempDir could contain blanks; status carries
    // ncgen's exit code.
    const std::string said = testenv::runCommand("ncgen -k nc4 -o '" + polygons + "' '" + polygons + ".cdl'", &status);
    ASSERT_EQ(status, 0) << said;
    kdata::TdataBuilder b(o);
    // A case with no reason must build and the others must fail, so !c.reason gives the expected
    // result.
    EXPECT_EQ(b.build(), !c.reason) << b.lastError();
    if (!c.reason) continue;
    EXPECT_NE(b.lastError().find(c.reason), std::string::npos) << b.lastError();
    EXPECT_NE(b.lastError().find("dcw-gmt.nc"), std::string::npos) << b.lastError();
    EXPECT_FALSE(fs::exists(o.target + "ATTRIBUTION.txt")) << "an unfinished folder must not look complete";
  }
}

// Offline (apt goes through a proxy that is not there, set by APT_CONFIG for apt alone: nothing
// leaves this machine and the system's package lists and caches are not touched), the builder
// gives apt's own reason and the ways out: the sources, a proxy, or packages fetched elsewhere.
TEST(TdataBuilder, AFailedDownloadGivesAptsReasonAndWhatToDo) {
  // Without apt-get the builder cannot try a download, so the test has nothing to check.
  if (std::system("command -v apt-get >/dev/null 2>&1") != 0) GTEST_SKIP() << "apt-get is missing";
  const std::string apt = testenv::tempDir() + "apt/";
  for (const char* d : {"lists/partial", "cache/archives/partial"}) fs::create_directories(apt + d);
  // The machine's lists, read where they are (when it has any): apt knows the packages.
  bool lists = false;
  // With an error_code the iterator does not throw: a machine with no /var/lib/apt/lists just
  // gives no entries.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/var/lib/apt/lists", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find("_Packages") == std::string::npos && name.find("Release") == std::string::npos) continue;
    // Only Packages and Release files are linked, and a failed link is ignored through ec; lists
    // becomes true once one Packages file is present.
    fs::create_symlink(e.path(), apt + "lists/" + name, ec);
    lists = lists || name.find("_Packages") != std::string::npos;
  }
  // Proxies for both schemes point at the same local address, with no retries; the lists and cache
  // folders are the test's own, and List-Cleanup off keeps apt from tidying the linked lists.
  writeText(apt + "apt.conf",
            "Acquire::http::Proxy \"http://127.0.0.1:9/\";\nAcquire::https::Proxy \"http://127.0.0.1:9/\";\n"
            "Acquire::Retries \"0\";\nAPT::Get::List-Cleanup \"false\";\nDir::State::Lists \"" + apt + "lists/\";\nDir::Cache \"" + apt + "cache/\";\n");
  // The last argument 1 overwrites any APT_CONFIG already set for the process.
  setenv("APT_CONFIG", (apt + "apt.conf").c_str(), 1);
  kdata::TbuildOptions o;
  o.target = testenv::tempDir() + "offline/";
  o.cacheDir = testenv::tempDir() + "offline-cache/";
  kdata::TdataBuilder b(o);
  const bool fetched = b.fetchSources();
  // Unset straight after the fetch and before the ASSERT, which would return early and leave the
  // setting for later tests.
  unsetenv("APT_CONFIG");
  ASSERT_FALSE(fetched);
  const std::string said = b.lastError();
  // The message must quote apt's own error line, starting with apt's "E: ".
  EXPECT_NE(said.find("cannot download the Debian package gpredict: apt-get said \"E: "), std::string::npos) << said;
  // Only when apt knows the packages does it try the network and so name the proxy; without lists
  // it fails earlier with another reason.
  if (lists) {
    EXPECT_NE(said.find("127.0.0.1:9"), std::string::npos) << said;
  }
  for (const char* hint : {"package sources", "proxy", "apt-get download gpredict xplanet-images", "--cache DIR"})
    EXPECT_NE(said.find(hint), std::string::npos) << hint << " in " << said;
}

TEST(TdataBuilderPieces, ResizeAveragesWhenShrinkingAndKeepsEdgesWhenEnlarging) {
  // A 4 by 2 black image whose top row has red values 0, 40, 80 and 120.
  platform::TrgbImage im = solid(4, 2, {0, 0, 0});
  for (int x = 0; x < 4; ++x) im.pixel(x, 0)[0] = uint8_t(x * 40);  // 0 40 80 120 on the top row
  // Shrinking by two each way averages each 2 by 2 block: (0 + 40 + 0 + 0) / 4 = 10 and (80 + 120
  // + 0 + 0) / 4 = 50.
  const auto small = kdata::resizeImage(im, 2, 1);
  ASSERT_EQ(small.width, 2);
  EXPECT_EQ(small.pixel(0, 0)[0], 10);  // (0 + 40 + 0 + 0) / 4
  EXPECT_EQ(small.pixel(1, 0)[0], 50);  // (80 + 120) / 4
  // Enlarging keeps the end pixels: the left edge stays 0 and the right edge 120.
  const auto big = kdata::resizeImage(im, 8, 4);
  EXPECT_EQ(big.pixel(0, 0)[0], 0);
  EXPECT_EQ(big.pixel(7, 0)[0], 120);
}

TEST(TdataBuilderPieces, CoordinatesOfKnownPoints) {
  struct Case {
    const char* id;
    bool galactic;
    double ra, dec, lon, lat;
  } cases[] = {
      {"equinox", false, 0, 0, 0, 0},
      {"summer solstice point", false, 90, 23.4392911, 90, 0},
      {"north ecliptic pole", false, 270, 66.5607089, 0, 90},
      {"galactic centre", true, 266.40499, -28.93617, 0, 0},
      {"north galactic pole", true, 192.85948, 27.12825, 0, 90},
      {"galactic anticentre", true, 86.40499, 28.93617, 180, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    double lon = 0, lat = 0;
    if (c.galactic) kdata::equatorialToGalactic(c.ra, c.dec, lon, lat);
    else kdata::equatorialToEcliptic(c.ra, c.dec, lon, lat);
    EXPECT_NEAR(lat, c.lat, 1e-3);
    // Longitude is only compared away from the poles, where it has no fixed value; fmod(lon +
    // 360.5, 360) - 0.5 maps a result just below 360 to just below 0, so it matches 0.
    if (std::fabs(c.lat) < 89) {
      EXPECT_NEAR(std::fmod(lon + 360.5, 360.0) - 0.5, c.lon, 1e-3);
    }
  }
}

TEST(TdataBuilderPieces, BeepIsAWaveFileWhoseSizesAgree) {
  // 880 Hz for 0.1 s at 8000 samples a second is 800 samples, 1600 bytes at two bytes each.
  const auto w = kdata::beepWave(880, 0.1, 8000);
  ASSERT_EQ(w.size(), 44u + 1600u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  // Reads a little-endian 32-bit field, as WAVE headers store them.
  auto u32 = [&](size_t at) { return uint32_t(w[at]) | uint32_t(w[at + 1]) << 8 | uint32_t(w[at + 2]) << 16 | uint32_t(w[at + 3]) << 24; };
  // The RIFF size at byte 4 counts everything after the first 8 bytes, and the data chunk size at
  // byte 40 counts the samples after the 44-byte header.
  EXPECT_EQ(u32(4), w.size() - 8);
  EXPECT_EQ(u32(40), 1600u);
  EXPECT_EQ(w[44], 0);  // faded in: the first sample is silent
  EXPECT_EQ(w[45], 0);
}

TEST(TdataBuilderPieces, RasteriseFillsPixelCentresEvenOddAndKeepsTinyIslands) {
  // A closed rectangle of five points from west-south round to west-south again.
  auto ring = [](double w, double s, double e, double n) {
    return Txyvalues{{w, s}, {e, s}, {e, n}, {w, n}, {w, s}};
  };
  struct Case {
    const char* id;
    TpolyXyValues rings;
    std::set<std::pair<int, int>> want;  // (column, row) at 10 degrees a pixel
  } cases[] = {
      {"two pixel centres", {ring(0, 0, 20, 10)}, {{18, 8}, {19, 8}}},
      {"a hole leaves its pixel", {ring(0, 0, 30, 10), ring(12, 1, 18, 9)}, {{18, 8}, {20, 8}}},
      {"a tiny island takes the pixel it lies in", {ring(12, 3, 12.1, 3.1)}, {{19, 8}}},
      {"across the date line the columns wrap", {ring(170, -10, 190, 0)}, {{35, 9}, {0, 9}}},
      {"no rings: an area of fill values only", {}, {}},
      {"an empty ring beside two pixel centres", {Txyvalues{}, ring(0, 0, 20, 10)}, {{18, 8}, {19, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::set<std::pair<int, int>> got;
    // Rows count from the north here at 10 degrees each: latitudes 0 to 10 have their centre 5 in
    // row (90 - 5) / 10 = 8, and longitudes 0 to 20 have centres 5 and 15 in columns 18 and 19.
    // The hole covers centre 15, so column 19 is left out.
    kdata::rasterise(c.rings, 36, [&](int col, int row) { got.insert({col, row}); });
    EXPECT_EQ(got, c.want);
  }
}
