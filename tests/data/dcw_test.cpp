// TdcwFile on polygon files that ncgen makes from CDL text: the packed rings read back, and
// arrays of another shape, length or type, or attributes of more than one value, refused with a
// reason before anything is read into a buffer.
#include "data/dcw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include "tests/support/testenv.h"

namespace {

bool haveNcgen() { return std::system("command -v ncgen >/dev/null 2>&1") == 0; }

// A NetCDF-4 file of the given dimensions, variables and data sections.
std::string polygonFile(const std::string& name, const std::string& dimensions, const std::string& variables,
                        const std::string& data) {
  testenv::writeFile(name + ".cdl", "netcdf polygons {\ndimensions:\n" + dimensions + "variables:\n" + variables +
                                        "data:\n" + data + "}\n");
  return testenv::makeByCommand(name + ".nc", "ncgen -k nc4 -o '" + name + ".nc' '" + name + ".cdl'");
}

// An area XX of six points, a fill value first, as the Digital Chart packs them.
const std::string kSix = "  XX_length = 6 ;\n";
const std::string kPacked =
    "  ushort XX_lon(XX_length) ;\n    XX_lon:min = -10. ;\n    XX_lon:scale = 4369. ;\n"
    "  ushort XX_lat(XX_length) ;\n    XX_lat:min = 50. ;\n    XX_lat:scale = 6553.4 ;\n";
const std::string kSquare = "  XX_lon = _, 0, 65534, 65534, 0, 0 ;\n  XX_lat = _, 0, 0, 65534, 65534, 0 ;\n";

}  // namespace

TEST(TdcwFile, RingsUnpackBetweenFillValues) {
  if (!haveNcgen()) GTEST_SKIP() << "netcdf-bin is needed";
  const std::string file = polygonFile("two", "  XX_length = 9 ;\n", kPacked,
                                       "  XX_lon = _, 0, 4369, 0, 0, _, 65534, 65534, 65534 ;\n"
                                       "  XX_lat = _, 0, 0, 6553, 0, _, 0, 65534, 0 ;\n");
  kdata::TdcwFile dcw;
  ASSERT_TRUE(dcw.open(file)) << dcw.error();
  EXPECT_EQ(dcw.codes(), std::vector<std::string>{"XX"});
  TpolyXyValues rings;
  ASSERT_TRUE(dcw.rings("XX", rings)) << dcw.error();
  ASSERT_EQ(rings.size(), 2u);
  ASSERT_EQ(rings[0].size(), 4u);
  EXPECT_NEAR(rings[0][1].x, -9, 1e-9);
  EXPECT_NEAR(rings[0][2].y, 51, 1e-4);
  ASSERT_EQ(rings[1].size(), 3u);
  EXPECT_NEAR(rings[1][1].x, -10 + 65534 / 4369.0, 1e-9);
  EXPECT_NEAR(rings[1][1].y, 60, 1e-4);
  EXPECT_FALSE(dcw.rings("ZZ", rings));
  EXPECT_TRUE(dcw.error().empty()) << "an area the file lacks is no damage";
}

// The library writes as many values as the file declares: each case once overflowed a buffer,
// converted infinity to an int, or is of that family.
TEST(TdcwFile, AreasOfAnotherShapeAreRefusedWithAReason) {
  if (!haveNcgen()) GTEST_SKIP() << "netcdf-bin is needed";
  struct Case {
    const char* id;
    std::string dimensions, variables, data;
    const char* reason;  // nullptr: read
    size_t rings;
  } cases[] = {
      {"the packed square", kSix, kPacked, kSquare, nullptr, 1},
      {"fill values only", kSix, kPacked, "  XX_lon = _, _, _, _, _, _ ;\n  XX_lat = _, _, _, _, _, _ ;\n", nullptr, 0},
      {"a longitude of two dimensions", "  XX_length = 6 ;\n  XX_pair = 2 ;\n",
       "  ushort XX_lon(XX_length, XX_pair) ;\n  ushort XX_lat(XX_length) ;\n", "  XX_lat = 0, 0, 0, 0, 0, 0 ;\n",
       "XX_lon has 2 dimensions", 0},
      {"a latitude of none", kSix, "  ushort XX_lon(XX_length) ;\n  ushort XX_lat ;\n", "  XX_lat = 7 ;\n",
       "XX_lat has 0 dimensions", 0},
      {"a latitude longer than the longitude", "  XX_length = 6 ;\n  XX_more = 600 ;\n",
       "  ushort XX_lon(XX_length) ;\n  ushort XX_lat(XX_more) ;\n", "", "XX_lon has 6 points and XX_lat 600", 0},
      {"a longitude as text", kSix, "  char XX_lon(XX_length) ;\n  ushort XX_lat(XX_length) ;\n",
       "  XX_lon = \"abcdef\" ;\n", "XX_lon is not numeric", 0},
      {"a fill value given", kSix, kPacked + "    XX_lon:_FillValue = 65535US ;\n", kSquare, nullptr, 1},
      {"a min of two values", kSix,
       "  ushort XX_lon(XX_length) ;\n    XX_lon:min = -10., 12. ;\n  ushort XX_lat(XX_length) ;\n", kSquare,
       "XX_lon: its min, scale or _FillValue is not one number", 0},
      {"a scale of three values", kSix,
       "  ushort XX_lon(XX_length) ;\n  ushort XX_lat(XX_length) ;\n    XX_lat:scale = 1., 2., 3. ;\n", "",
       "XX_lat: its min, scale or _FillValue is not one number", 0},
      {"a scale as text", kSix, "  ushort XX_lon(XX_length) ;\n    XX_lon:scale = \"4369\" ;\n  ushort XX_lat(XX_length) ;\n",
       kSquare, "not one number", 0},
      {"a scale of nought", kSix, "  ushort XX_lon(XX_length) ;\n    XX_lon:scale = 0. ;\n  ushort XX_lat(XX_length) ;\n",
       kSquare, "give no finite degrees", 0},
      {"a scale below what a degree can be divided by", kSix,
       "  ushort XX_lon(XX_length) ;\n  ushort XX_lat(XX_length) ;\n    XX_lat:scale = 1e-320 ;\n", kSquare,
       "give no finite degrees", 0},
      {"a min of infinity", kSix, "  ushort XX_lon(XX_length) ;\n    XX_lon:min = Infinity ;\n  ushort XX_lat(XX_length) ;\n",
       kSquare, "give no finite degrees", 0},
      {"values beyond 16 bits", kSix, "  ushort XX_lon(XX_length) ;\n  double XX_lat(XX_length) ;\n",
       "  XX_lon = 1, 2, 3, 4, 5, 6 ;\n  XX_lat = 1, 2, 70000, 4, 5, 6 ;\n", "cannot be read as unsigned 16-bit", 0},
      {"more points than any area has (in a file of a few kilobytes)", "  XX_length = 33554432 ;\n",
       "  ushort XX_lon(XX_length) ;\n    XX_lon:_Storage = \"chunked\" ;\n    XX_lon:_ChunkSizes = 65536 ;\n"
       "  ushort XX_lat(XX_length) ;\n    XX_lat:_Storage = \"chunked\" ;\n    XX_lat:_ChunkSizes = 65536 ;\n",
       "", "XX_lon has 33554432 points, more than 16777216", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string file = polygonFile("case" + std::to_string(n++), c.dimensions, c.variables, c.data);
    kdata::TdcwFile dcw;
    ASSERT_TRUE(dcw.open(file)) << dcw.error();
    TpolyXyValues rings{{{1, 2}}};
    const bool read = dcw.rings("XX", rings);
    EXPECT_EQ(read, !c.reason) << dcw.error();
    EXPECT_EQ(rings.size(), c.rings);
    if (!c.reason) continue;
    EXPECT_NE(dcw.error().find(c.reason), std::string::npos) << dcw.error();
    EXPECT_NE(dcw.error().find(file), std::string::npos) << dcw.error();
  }
}

// A classic file's header leads each list and name with a count the library allocates for
// before it reads the items, and the library divides by the size of each variable's type: a
// count beyond the bytes left, or a type the format has not, is refused before the library sees
// it (400 bytes that claimed 16 million dimensions once held it for half a minute; a variable of
// strings stopped it by a division by zero).
TEST(TdcwFile, ClassicHeadersClaimingMoreThanTheirBytesAreRefused) {
  if (!haveNcgen()) GTEST_SKIP() << "netcdf-bin is needed";
  auto make = [](const std::string& name, const char* kind, const char* type, const char* fill) {
    const std::string cdl = std::string("netcdf c {\ndimensions:\n") + kSix + "variables:\n  " + type +
                            " XX_lon(XX_length) ;\n    XX_lon:min = -10. ;\n    XX_lon:_FillValue = " + fill +
                            " ;\n  " + type + " XX_lat(XX_length) ;\n    XX_lat:_FillValue = " + fill +
                            " ;\ndata:\n  XX_lon = _, 0, 30000, 30000, 0, 0 ;\n  XX_lat = _, 0, 0, 80, 80, 0 ;\n}\n";
    testenv::writeFile(name + ".cdl", cdl);
    return testenv::readFile(
        testenv::makeByCommand(name + ".nc", std::string("ncgen -k ") + kind + " -o " + name + ".nc " + name + ".cdl"));
  };
  const std::string cdf1 = make("cdf1", "classic", "short", "32767s"), cdf5 = make("cdf5", "cdf5", "ushort", "65535US");
  const std::string cdf2 = make("cdf2", "64-bit-offset", "short", "32767s");
  // The count at `at` (big-endian, `bytes` wide) set to `value`.
  auto claiming = [](std::string file, size_t at, int bytes, uint64_t value) {
    for (int i = 0; i < bytes; ++i) file[at + size_t(i)] = char(value >> (8 * (bytes - 1 - i)));
    return file;
  };
  const size_t min = cdf1.find("min");
  // The latitudes' type follows their one attribute: its padded name, type, count and value.
  const size_t latType = cdf1.find("_FillValue", cdf1.find("XX_lat")) + 12 + 4 + 4 + 4;
  ASSERT_NE(min, std::string::npos);
  ASSERT_LT(latType, cdf1.size());
  struct Case {
    const char* id;
    std::string bytes;
    const char* reason;  // nullptr: read
  } cases[] = {
      {"CDF-1 as written", cdf1, nullptr},
      {"CDF-2 as written", cdf2, nullptr},
      {"CDF-5 as written", cdf5, nullptr},
      {"CDF-1 whose latitudes are strings", claiming(cdf1, latType, 4, 12), "variable 2 is of no type"},
      {"CDF-5 claiming 16776960 dimensions", claiming(cdf5, 16, 8, 0xFFFF00), "claims 16776960 dimensions"},
      {"CDF-1 claiming 2^31 - 1 dimensions", claiming(cdf1, 12, 4, 0x7FFFFFFF), "claims 2147483647 dimensions"},
      {"CDF-1 whose first name claims 60000 bytes", claiming(cdf1, 16, 4, 60000), "claims 60000 name bytes"},
      {"CDF-1 whose min claims 2^24 values", claiming(cdf1, min + 8, 4, 1 << 24), "claims 16777216 attribute values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string file = testenv::writeFile("classic.nc", c.bytes);
    kdata::TdcwFile dcw;
    TpolyXyValues rings;
    EXPECT_EQ(dcw.open(file), !c.reason) << dcw.error();
    if (c.reason) {
      EXPECT_NE(dcw.error().find(c.reason), std::string::npos) << dcw.error();
      continue;
    }
    ASSERT_TRUE(dcw.rings("XX", rings)) << dcw.error();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].size(), 5u);
  }
}

// Finite degrees far beyond the map (a tiny scale unpacks to 1e300) are held near the map:
// every pixel given lies on it.
TEST(TdcwFile, FarOffDegreesRasteriseOntoTheMap) {
  if (!haveNcgen()) GTEST_SKIP() << "netcdf-bin is needed";
  const std::string file = polygonFile(
      "far", kSix, "  ushort XX_lon(XX_length) ;\n    XX_lon:min = -1e300 ;\n    XX_lon:scale = 3e-296 ;\n"
                   "  ushort XX_lat(XX_length) ;\n    XX_lat:min = -1e300 ;\n    XX_lat:scale = 3e-296 ;\n",
      kSquare);
  kdata::TdcwFile dcw;
  ASSERT_TRUE(dcw.open(file)) << dcw.error();
  TpolyXyValues rings;
  ASSERT_TRUE(dcw.rings("XX", rings)) << dcw.error();
  ASSERT_EQ(rings.size(), 1u);
  std::set<std::pair<int, int>> got;
  kdata::rasterise(rings, 36, [&](int col, int row) {
    ASSERT_TRUE(col >= 0 && col < 36 && row >= 0 && row < 18) << col << "," << row;
    got.insert({col, row});
  });
  EXPECT_EQ(got.size(), 36u * 18u) << "the ring spans the whole map";
}
