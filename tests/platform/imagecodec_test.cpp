// Image codecs: round trips through PNG and JPEG files, and damaged input refused.
#include "platform/imagecodec.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/testenv.h"

namespace {
platform::TrgbImage gradient(int w, int h) {
  platform::TrgbImage im;
  im.width = w;
  im.height = h;
  im.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.pixel(x, y);
      p[0] = uint8_t(x * 255 / (w - 1));
      p[1] = uint8_t(y * 255 / (h - 1));
      p[2] = 128;
    }
  return im;
}
}  // namespace

TEST(imagecodec, PngRoundTripIsExactAndTopRowFirst) {
  const auto im = gradient(7, 5);
  const std::string name = testenv::tempDir() + "g.png";
  std::string err;
  ASSERT_TRUE(platform::encodePngFile(name, im, err)) << err;
  platform::TrgbImage back;
  ASSERT_TRUE(platform::decodeImageFile(name, back, err)) << err;
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.rgb, im.rgb);
}

TEST(imagecodec, JpegRoundTripIsClose) {
  const auto im = gradient(32, 16);
  const std::string name = testenv::tempDir() + "g.jpg";
  std::string err;
  ASSERT_TRUE(platform::encodeJpegFile(name, im, 95, err)) << err;
  platform::TrgbImage back;
  ASSERT_TRUE(platform::decodeImageFile(name, back, err)) << err;
  ASSERT_EQ(back.width, 32);
  ASSERT_EQ(back.height, 16);
  for (size_t i = 0; i < im.rgb.size(); ++i) ASSERT_NEAR(back.rgb[i], im.rgb[i], 12) << "byte " << i;
}

TEST(imagecodec, DamagedInputIsRefusedAndLeavesNoImage) {
  const auto im = gradient(40, 30);
  std::string err;
  const std::string png = testenv::tempDir() + "t.png", jpg = testenv::tempDir() + "t.jpg";
  ASSERT_TRUE(platform::encodePngFile(png, im, err));
  ASSERT_TRUE(platform::encodeJpegFile(jpg, im, 90, err));
  struct Case {
    const char* id;
    std::string bytes;
  } cases[] = {
      {"png cut in half", testenv::readFile(png).substr(0, testenv::readFile(png).size() / 2)},
      {"jpeg cut in half", testenv::readFile(jpg).substr(0, testenv::readFile(jpg).size() / 2)},
      {"png signature only", testenv::readFile(png).substr(0, 8)},
      {"jpeg marker only", std::string("\xFF\xD8\xFF", 3)},
      {"text", "hello"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    platform::TrgbImage out = gradient(2, 2);
    err.clear();
    EXPECT_FALSE(platform::decodeImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out, err));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(out.rgb.empty());
    EXPECT_FALSE(err.empty());
  }
  platform::TrgbImage out;
  EXPECT_FALSE(platform::decodeImageFile(testenv::tempDir() + "missing.png", out, err));
  EXPECT_FALSE(platform::encodePngFile(testenv::tempDir() + "x.png", platform::TrgbImage{}, err));
}

namespace {
uint32_t crc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}
void putBig(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = char(v >> (8 * (bytes - 1 - i)));
}
// Our own small files with the size in their header made larger than their data.
std::string pngClaiming(uint32_t w, uint32_t h) {
  std::string err, name = testenv::tempDir() + "claim.png";
  EXPECT_TRUE(platform::encodePngFile(name, gradient(4, 4), err));
  std::string b = testenv::readFile(name);
  putBig(b, 16, w, 4);
  putBig(b, 20, h, 4);
  putBig(b, 29, crc32(b.substr(12, 17)), 4);  // libpng checks the header's checksum
  return b;
}
std::string jpegClaiming(uint16_t w, uint16_t h) {
  std::string err, name = testenv::tempDir() + "claim.jpg";
  EXPECT_TRUE(platform::encodeJpegFile(name, gradient(16, 16), 90, err));
  std::string b = testenv::readFile(name);
  const size_t sof = b.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  putBig(b, sof + 5, h, 2);
  putBig(b, sof + 7, w, 2);
  return b;
}
}  // namespace

// Sizes are checked before anything is allocated for them: a few hundred bytes that claim
// gigabytes are refused with a message, not decoded into an allocation of that size.
TEST(imagecodec, SizesBeyondTheLimitOrTheFileAreRefusedFirst) {
  struct Case { const char* id; std::string bytes; const char* message; } cases[] = {
      {"jpeg of 60000 x 60000", jpegClaiming(60000, 60000), "beyond the limit of 256 megapixels"},
      {"jpeg of 5000 x 5000 in a small file", jpegClaiming(5000, 5000), "cannot hold 5000 x 5000 pixels"},
      {"png of a million squared", pngClaiming(1000000, 1000000), "beyond the limit of 256 megapixels"},
      {"png of 10000 x 10000 in a small file", pngClaiming(10000, 10000), "cannot hold 10000 x 10000 pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    platform::TrgbImage out;
    std::string err;
    EXPECT_FALSE(platform::decodeImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out, err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_TRUE(out.rgb.empty());
  }
  // What the file can hold still decodes (a flat image compresses far).
  platform::TrgbImage flat;
  flat.width = 2000;
  flat.height = 1500;
  flat.rgb.assign(size_t(2000) * 1500 * 3, 200);
  std::string err;
  for (const char* name : {"flat.png", "flat.jpg"}) {
    const std::string file = testenv::tempDir() + name;
    ASSERT_TRUE(name[5] == 'p' ? platform::encodePngFile(file, flat, err) : platform::encodeJpegFile(file, flat, 75, err));
    platform::TrgbImage back;
    EXPECT_TRUE(platform::decodeImageFile(file, back, err)) << name << ": " << err;
  }
}

// ---------------------------------------------------------------------------------------------
// TIFF, GIF, extracts and encoding, checked against ImageMagick and libtiff's own tools.

namespace {
bool haveTools() {
  return std::system("test -x /usr/bin/convert && command -v tiffinfo >/dev/null 2>&1 && "
                     "command -v cjpeg >/dev/null 2>&1") == 0;
}

std::string run(const std::string& cmd, int* status = nullptr) { return testenv::runCommand(cmd, status); }

// What a layout keeps of a pixel, as red, green, blue.
std::string kept(platform::PixelLayout layout, const uint8_t* rgb) {
  const uint8_t grey = uint8_t((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
  switch (layout) {
    case platform::PixelLayout::Grey8: return std::string(3, char(grey));
    case platform::PixelLayout::Mono1: return std::string(3, char(grey >= 128 ? 255 : 0));
    default: return std::string(reinterpret_cast<const char*>(rgb), 3);
  }
}

// A picture whose every pixel differs from its neighbours, so a shift or a swapped channel shows.
platform::TrgbImage pattern(int w, int h) {
  platform::TrgbImage im;
  im.width = w;
  im.height = h;
  im.rgb.resize(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.pixel(x, y);
      p[0] = uint8_t(x * 7 + y * 3);
      p[1] = uint8_t(x * y + 40);
      p[2] = uint8_t((x ^ y) * 5);
    }
  return im;
}

std::string writePpm(const platform::TrgbImage& im, const std::string& name) {
  const std::string head = "P6\n" + std::to_string(im.width) + " " + std::to_string(im.height) + "\n255\n";
  return testenv::writeFile(name, head + std::string(im.rgb.begin(), im.rgb.end()));
}

// ImageMagick's own decoding of the first image in a file, 8 bits a channel.
std::string magickRgb(const std::string& file) { return run("/usr/bin/convert '" + file + "[0]' -depth 8 rgb:-"); }

platform::TrgbImage decoded(const std::string& file) {
  platform::TrgbImage im;
  std::string err;
  EXPECT_TRUE(platform::decodeImageFile(file, im, err)) << err;
  return im;
}

int largestDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
  return most;
}

struct Fixture {
  const char* id;
  const char* file;
  const char* make;  // the command, with %s for the source PPM and %o for the file
  int tolerance;     // 0: lossless
};

// Fixtures made by outside tools from one pattern.
const Fixture kFixtures[] = {
    {"tiff strips lzw", "strips.tif", "/usr/bin/convert %s -compress lzw %o", 0},
    {"tiff tiled", "tiled.tif", "/usr/bin/convert %s -define tiff:tile-geometry=16x16 %o", 0},
    {"tiff big-endian", "msb.tif", "/usr/bin/convert %s -define tiff:endian=msb -compress zip %o", 0},
    {"tiff grey", "grey.tif", "/usr/bin/convert %s -colorspace gray -type grayscale %o", 0},
    {"tiff bilevel", "bilevel.tif", "/usr/bin/convert %s -type bilevel %o", 0},
    // 16-bit colour map entries: the two libraries take them to 8 bits each its own way.
    {"tiff palette", "palette.tif", "/usr/bin/convert %s -colors 50 -type palette %o", 1},
    {"tiff 16 bits", "deep.tif", "/usr/bin/convert %s -depth 16 %o", 1},
    {"tiff jpeg inside", "jpeg.tif", "/usr/bin/convert %s -compress jpeg %o", 8},
    {"gif", "plain.gif", "/usr/bin/convert %s %o", 0},
    {"gif interlaced", "inter.gif", "/usr/bin/convert %s -interlace GIF %o", 0},
    {"png interlaced", "inter.png", "/usr/bin/convert %s -interlace PNG %o", 0},
    {"png palette", "palette.png", "/usr/bin/convert %s -colors 40 PNG8:%o", 0},
    {"png grey 4 bits", "grey4.png", "/usr/bin/convert %s -colorspace gray -depth 4 %o", 0},
    {"jpeg baseline", "base.jpg", "/usr/bin/convert %s -quality 92 %o", 8},
    {"jpeg progressive", "prog.jpg", "/usr/bin/convert %s -interlace JPEG %o", 8},
    {"jpeg arithmetic", "arith.jpg", "cjpeg -arithmetic -outfile %o %s", 8},
    {"jpeg grey", "grey.jpg", "/usr/bin/convert %s -colorspace gray %o", 8},
    {"tiff fax g4", "g4.tif", "/usr/bin/convert %s -type bilevel -compress group4 %o", 0},
    {"tiff fax g3 2-d", "g3.tif",
     "f=%o; /usr/bin/convert %s -type bilevel -compress group4 $f.1.tif && tiffcp -c g3:2d $f.1.tif $f", 0},
    {"tiff fax g3 1-d", "mh.tif",
     "f=%o; /usr/bin/convert %s -type bilevel -compress group4 $f.1.tif && tiffcp -c g3:1d $f.1.tif $f", 0},
    // Grey in tiles cut at the right edge: 8 bits with alpha, and 16 bits.
    {"tiff grey and alpha in tiles", "greyalpha.tif",
     "/usr/bin/convert %s -colorspace gray -alpha set -define tiff:tile-geometry=16x16 %o", 0},
    {"tiff grey of 16 bits in tiles", "grey16.tif",
     "/usr/bin/convert %s -colorspace gray -depth 16 -define tiff:tile-geometry=16x16 %o", 1},
    // Codings whose streams state their own size; JBIG's codec decodes whole strips only.
    {"tiff jbig", "jbig.tif",
     "f=%o; /usr/bin/convert %s -type bilevel -compress group4 $f.1.tif && tiffcp -c jbig $f.1.tif $f", 0},
    {"tiff webp lossless", "webp.tif", "f=%o; /usr/bin/convert %s -compress none $f.1.tif && tiffcp -c webp:p100 -r 16 $f.1.tif $f", 0},
    {"tiff lerc in tiles", "lerc.tif",
     "f=%o; /usr/bin/convert %s -compress none $f.1.tif && tiffcp -c lerc -t -w 32 -l 32 $f.1.tif $f", 0},
};

std::string makeFixture(const Fixture& f, const std::string& ppm) {
  std::string cmd = f.make;
  const std::string out = testenv::tempDir() + f.file;
  cmd.replace(cmd.find("%s"), 2, "'" + ppm + "'");
  cmd.replace(cmd.find("%o"), 2, "'" + out + "'");
  int status = -1;
  const std::string said = run(cmd, &status);
  EXPECT_EQ(status, 0) << cmd << "\n" << said;
  return out;
}
}  // namespace

TEST(imagecodec, DecodesEveryFormatAsImageMagickDoes) {
  if (!haveTools()) GTEST_SKIP() << "imagemagick, libtiff-tools and libjpeg-turbo-progs are needed";
  const std::string ppm = writePpm(pattern(45, 31), "pattern.ppm");
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.id);
    const std::string file = makeFixture(f, ppm);
    const platform::TrgbImage im = decoded(file);
    EXPECT_EQ(im.width, 45);
    EXPECT_EQ(im.height, 31);
    const std::string ours(im.rgb.begin(), im.rgb.end());
    EXPECT_LE(largestDifference(ours, magickRgb(file)), f.tolerance);
  }
}

TEST(imagecodec, ExtractsEqualTheirPartOfTheWholeImageInEveryLayout) {
  if (!haveTools()) GTEST_SKIP() << "imagemagick, libtiff-tools and libjpeg-turbo-progs are needed";
  const std::string ppm = writePpm(pattern(70, 53), "pattern.ppm");
  struct Rect { int left, top, w, h; } rects[] = {{0, 0, 70, 53}, {17, 9, 30, 20}, {69, 52, 1, 1}, {3, 40, 67, 13}};
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.id);
    const std::string file = makeFixture(f, ppm);
    const platform::TrgbImage whole = decoded(file);
    std::string err;
    auto source = platform::openImageFile(file, err);
    ASSERT_TRUE(source) << err;
    EXPECT_EQ(source->width(), 70);
    EXPECT_EQ(source->height(), 53);
    for (const Rect& r : rects) {
      SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top));
      std::vector<uint8_t> rgb(size_t(r.w) * r.h * 3), bgr(rgb.size()), mono(size_t(r.h) * 12);
      ASSERT_TRUE(source->extract(r.left, r.top, r.w, r.h, platform::PixelLayout::Rgb24, rgb.data(), size_t(r.w) * 3, err)) << err;
      ASSERT_TRUE(source->extract(r.left, r.top, r.w, r.h, platform::PixelLayout::Bgr24, bgr.data(), size_t(r.w) * 3, err)) << err;
      ASSERT_TRUE(source->extract(r.left, r.top, r.w, r.h, platform::PixelLayout::Mono1, mono.data(), 12, err)) << err;
      for (int y = 0; y < r.h; ++y) {
        std::vector<uint8_t> bits(12);
        platform::rgbToLayout(rgb.data() + size_t(y) * r.w * 3, r.w, platform::PixelLayout::Mono1, bits.data());
        ASSERT_EQ(0, std::memcmp(bits.data(), mono.data() + size_t(y) * 12, (size_t(r.w) + 7) / 8)) << "row " << y;
        for (int x = 0; x < r.w; ++x) {
          const uint8_t* w = whole.pixel(r.left + x, r.top + y);
          const uint8_t* e = rgb.data() + (size_t(y) * r.w + x) * 3;
          const uint8_t* b = bgr.data() + (size_t(y) * r.w + x) * 3;
          ASSERT_TRUE(e[0] == b[2] && e[1] == b[1] && e[2] == b[0]);
          // Cropped JPEG rows are rebuilt from whole blocks around the extract: they may differ
          // from the whole image's by the smoothing of the colour planes at the crop's edges.
          for (int c = 0; c < 3; ++c) ASSERT_NEAR(e[c], w[c], f.tolerance ? 3 : 0) << x << "," << y;
        }
      }
    }
    std::vector<uint8_t> spare(200);
    EXPECT_FALSE(source->extract(60, 0, 11, 5, platform::PixelLayout::Rgb24, spare.data(), 33, err));
    EXPECT_NE(err.find("does not lie inside"), std::string::npos) << err;
  }
}

// An extract reads only what it needs: the top of a file whose end is cut off still decodes,
// while the whole image is refused as truncated.
TEST(imagecodec, ExtractsNeedOnlyTheirPartOfTheFile) {
  if (!haveTools()) GTEST_SKIP() << "imagemagick, libtiff-tools and libjpeg-turbo-progs are needed";
  // Tall enough that the PNG's data comes in several chunks.
  const std::string ppm = writePpm(pattern(64, 1024), "tall.ppm");
  const Fixture cases[] = {
      {"tiff strips", "cut_strips.tif", "/usr/bin/convert %s -compress zip -define tiff:rows-per-strip=8 %o", 0},
      {"tiff tiles", "cut_tiles.tif", "/usr/bin/convert %s -compress zip -define tiff:tile-geometry=16x16 %o", 0},
      {"png", "cut.png", "/usr/bin/convert %s %o", 0},
      {"jpeg", "cut.jpg", "/usr/bin/convert %s -quality 95 %o", 0},
      {"gif", "cut.gif", "/usr/bin/convert %s %o", 0},
  };
  for (const Fixture& f : cases) {
    SCOPED_TRACE(f.id);
    const std::string file = makeFixture(f, ppm);
    const platform::TrgbImage whole = decoded(file);
    std::string cut = testenv::readFile(file);
    const bool tiff = std::string(f.file).ends_with(".tif");
    if (tiff) {
      // The directory follows the pixels: the later strips or tiles are damaged instead.
      const size_t ifd = size_t(uint8_t(cut[4])) | size_t(uint8_t(cut[5])) << 8 | size_t(uint8_t(cut[6])) << 16;
      ASSERT_GT(ifd, cut.size() / 2);
      std::memset(cut.data() + ifd * 6 / 10, 0xA5, ifd - ifd * 6 / 10);
    } else {
      cut.resize(cut.size() * 6 / 10);
    }
    std::string err;
    auto source = platform::openImage(std::vector<uint8_t>(cut.begin(), cut.end()), err);
    ASSERT_TRUE(source) << err;
    std::vector<uint8_t> top(64 * 32 * 3);
    ASSERT_TRUE(source->extract(0, 0, 64, 32, platform::PixelLayout::Rgb24, top.data(), 64 * 3, err)) << err;
    EXPECT_EQ(0, std::memcmp(top.data(), whole.rgb.data(), top.size()));
    platform::TrgbImage all;
    EXPECT_FALSE(platform::decodeImage(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), all, err));
  }
}

// Strips damaged inside, read two ways: an extract of a strip's rows, from its top or from inside
// it, gives the rows the whole image gives or is refused as the whole image is; the other strips'
// extracts stay right. libtiff's own copy, which decodes every strip whole, reports damage
// exactly where the whole image is refused.
TEST(imagecodec, DamagedTiffStripsReadAlikeWholeOrInPart) {
  if (!haveTools()) GTEST_SKIP() << "imagemagick, libtiff-tools and libjpeg-turbo-progs are needed";
  constexpr int kSide = 64, kRows = 16;
  const std::string ppm = writePpm(pattern(kSide, kSide), "strips.ppm");
  const Fixture fixtures[] = {
      {"deflate", "deflated.tif", "/usr/bin/convert %s -compress zip -define tiff:rows-per-strip=16 %o", 0},
      {"g4", "fax.tif", "f=%o; /usr/bin/convert %s -type bilevel -compress group4 $f.1.tif && tiffcp -c g4 -r 16 $f.1.tif $f", 0},
  };
  for (const Fixture& f : fixtures) {
    const std::string file = makeFixture(f, ppm);
    const std::string bytes = testenv::readFile(file);
    const platform::TrgbImage sound = decoded(file);
    // Each strip's place in the file, as tiffinfo lists them: "  n: [offset, bytes]".
    std::vector<std::pair<size_t, size_t>> strips;
    const std::string info = run("tiffinfo -s '" + file + "'");
    for (size_t at = info.find(": ["); at != std::string::npos; at = info.find(": [", at + 1))
      strips.emplace_back(std::stoul(info.substr(at + 3)), std::stoul(info.substr(info.find(',', at) + 1)));
    ASSERT_EQ(strips.size(), size_t(kSide / kRows)) << info;
    int refused = 0;
    for (size_t s = 0; s < strips.size(); ++s)
      for (int eighth : {1, 3, 5, 7}) {
        const std::string id = std::string(f.id) + " strip " + std::to_string(s) + " at " + std::to_string(eighth) + "/8";
        SCOPED_TRACE(id);
        std::string bad = bytes;
        const size_t at = strips[s].first + strips[s].second * size_t(eighth) / 8;
        // A run of zero bits: no code of either coding, so the decoder meets it wherever it lands.
        for (size_t i = at; i < at + 12 && i < strips[s].first + strips[s].second; ++i) bad[i] = 0;
        const std::string badFile = testenv::writeFile("damaged.tif", bad);
        platform::TrgbImage whole;
        std::string err;
        const bool wholeOk = platform::decodeImage(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), whole, err);
        refused += !wholeOk;
        int status = 0;
        const std::string copied = run("tiffcp -c none '" + badFile + "' '" + badFile + ".copy.tif'", &status);
        EXPECT_EQ(!wholeOk, status != 0 || copied.find("Decode") != std::string::npos) << err << "\n" << copied;
        auto source = platform::openImage(std::vector<uint8_t>(bad.begin(), bad.end()), err);
        ASSERT_TRUE(source) << err;
        for (int top = 0; top < kSide; top += kRows / 2) {
          SCOPED_TRACE("rows from " + std::to_string(top));
          std::vector<uint8_t> rows(size_t(kSide) * (kRows / 2) * 3);
          const bool ok = source->extract(0, top, kSide, kRows / 2, platform::PixelLayout::Rgb24, rows.data(), kSide * 3, err);
          const bool damagedStrip = size_t(top / kRows) == s;
          EXPECT_EQ(ok, wholeOk || !damagedStrip) << err;
          if (!ok || (damagedStrip && !wholeOk)) continue;
          const platform::TrgbImage& expected = damagedStrip ? whole : sound;
          EXPECT_EQ(0, std::memcmp(rows.data(), expected.rgb.data() + size_t(top) * kSide * 3, rows.size()));
        }
      }
    EXPECT_GT(refused, 0) << "no damage was seen at all";
  }
}

TEST(imagecodec, EncodedFilesAreReadBackByOutsideTools) {
  if (!haveTools()) GTEST_SKIP() << "imagemagick, libtiff-tools and libjpeg-turbo-progs are needed";
  // A smooth picture: JPEG's colour subsampling keeps it within a few levels.
  platform::TrgbImage src = pattern(23, 17);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 23; ++x) {
      uint8_t* p = src.pixel(x, y);
      p[0] = uint8_t(x * 10);
      p[1] = uint8_t(y * 14);
      p[2] = uint8_t((x + y) * 5);
    }
  // The same picture in every layout, and what each layout keeps of it.
  std::vector<uint8_t> rows[5];
  const platform::PixelLayout layouts[5] = {platform::PixelLayout::Rgb24, platform::PixelLayout::Bgr24,
                                            platform::PixelLayout::Grey8, platform::PixelLayout::Rgba32,
                                            platform::PixelLayout::Mono1};
  const char* names[5] = {"rgb", "bgr", "grey", "rgba", "mono"};
  for (int i = 0; i < 5; ++i) {
    const size_t stride = platform::rowBytesOf(layouts[i], 23) + 3;  // padded rows
    rows[i].assign(stride * 17, 0);
    for (int y = 0; y < 17; ++y) platform::rgbToLayout(src.pixel(0, y), 23, layouts[i], rows[i].data() + stride * y);
  }
  for (int i = 0; i < 5; ++i)
    for (platform::ImageKind kind : {platform::ImageKind::Tiff, platform::ImageKind::Png, platform::ImageKind::Jpeg}) {
      const char* ext = kind == platform::ImageKind::Tiff ? "tif" : kind == platform::ImageKind::Png ? "png" : "jpg";
      SCOPED_TRACE(std::string(names[i]) + "." + ext);
      const std::string file = testenv::tempDir() + names[i] + "." + ext;
      const size_t stride = platform::rowBytesOf(layouts[i], 23) + 3;
      platform::TpixelRows pr{23, 17, layouts[i], rows[i].data(), stride};
      std::string err;
      ASSERT_TRUE(platform::encodeImageFile(file, kind, pr, err, 95)) << err;
      EXPECT_EQ(run("identify -format '%w %h' '" + file + "'"), "23 17");
      if (kind == platform::ImageKind::Tiff) {
        int status = -1;
        const std::string info = run("tiffinfo '" + file + "'", &status);
        EXPECT_EQ(status, 0) << info;
      }
      std::string expected;
      for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) expected.append(kept(layouts[i], src.pixel(x, y)));
      EXPECT_LE(largestDifference(magickRgb(file), expected), kind == platform::ImageKind::Jpeg ? 12 : 0);
    }
}

TEST(imagecodec, DamagedTiffAndGifAreRefusedWithAReason) {
  if (!haveTools()) GTEST_SKIP() << "imagemagick, libtiff-tools and libjpeg-turbo-progs are needed";
  const std::string ppm = writePpm(pattern(40, 30), "pattern.ppm");
  const std::string tif = testenv::readFile(makeFixture(kFixtures[0], ppm));
  const std::string gif = testenv::readFile(makeFixture(kFixtures[8], ppm));
  std::string ifdBeyond = tif;
  ifdBeyond[4] = ifdBeyond[5] = ifdBeyond[6] = '\x7F';  // the first directory past the end
  struct Case { const char* id; std::string bytes; } cases[] = {
      {"tiff cut in half", tif.substr(0, tif.size() / 2)},
      {"tiff header only", tif.substr(0, 8)},
      {"tiff directory beyond the file", ifdBeyond},
      {"gif cut in half", gif.substr(0, gif.size() / 2)},
      {"gif header only", gif.substr(0, 13)},
      {"gif without an image", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x3B", 14)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    platform::TrgbImage out;
    std::string err;
    EXPECT_FALSE(platform::decodeImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out, err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(out.rgb.empty());
  }
}

namespace {
// A hand-made TIFF: the header, one directory of (tag, type, count, value) entries, then
// `length` bytes in all, filled with `fill`.
struct Tentry {
  uint16_t tag, type;
  uint32_t count, value;
};
template <class Entries>
std::string handTiff(const Entries& entries, size_t length, char fill = '\x80') {
  std::string t("II*\0\x08\0\0\0", 8);
  auto put16 = [&](uint16_t v) { t += char(v & 0xFF); t += char(v >> 8); };
  auto put32 = [&](uint32_t v) { put16(uint16_t(v & 0xFFFF)); put16(uint16_t(v >> 16)); };
  put16(uint16_t(entries.size()));
  for (const Tentry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(e.count);
    put32(e.value);
  }
  put32(0);
  t.resize(std::max(length, t.size()), fill);
  return t;
}
std::string handTiff(std::initializer_list<Tentry> entries, size_t length, char fill = '\x80') {
  return handTiff<std::initializer_list<Tentry>>(entries, length, fill);
}
}  // namespace

// A fax-coded TIFF of 20000 x 20000 (a bit a row may code it) opens for its size; an extract
// beyond the pixel limit is refused before anything is allocated.
TEST(imagecodec, ExtractsBeyondThePixelLimitAreRefused) {
  const std::string t = handTiff({{256, 4, 1, 20000}, {257, 4, 1, 20000}, {258, 3, 1, 1}, {259, 3, 1, 4},
                                  {262, 3, 1, 0}, {273, 4, 1, 200}, {278, 4, 1, 20000}, {279, 4, 1, 2500}},
                                 2700);
  std::string err;
  auto source = platform::openImage(std::vector<uint8_t>(t.begin(), t.end()), err);
  ASSERT_TRUE(source) << err;
  EXPECT_EQ(source->width(), 20000);
  EXPECT_EQ(source->height(), 20000);
  std::vector<uint8_t> small(16 * 16 * 3);
  EXPECT_FALSE(source->extract(0, 0, 20000, 20000, platform::PixelLayout::Rgb24, small.data(), 60000, err));
  EXPECT_NE(err.find("beyond the limit of 256 megapixels"), std::string::npos) << err;
}

// A deflated strip whose stream runs on past the strip's rows reads as zlib reads it, the
// stream's first bytes, and one cut short is refused, whether the image is read whole or in part;
// the strips around it read as they are. The long stream is a run of repeats whose match crosses
// the strip's end: libdeflate alone leaves the strip's tail as its buffer held it.
TEST(imagecodec, DeflatedStripsRunningPastOrShortOfTheirRowsReadAlikeWholeOrInPart) {
  constexpr int kW = 32, kH = 24, kRows = 8;  // grey, three strips of 256 bytes
  constexpr size_t kStrip = size_t(kW) * kRows;
  const auto rows = [](size_t n, int phase) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = "\x10\x80\xF0\x33\xC7"[(i + size_t(phase)) % 5];
    return s;
  };
  const auto deflated = [](const std::string& data) {
    std::string out(compressBound(uLong(data.size())), '\0');
    uLongf size = uLongf(out.size());
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                        uLong(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
  };
  struct Case {
    const char* id;
    std::string middle;  // the middle strip's stream
    bool readable;
  } cases[] = {
      {"runs past its rows", deflated(rows(kStrip + 600, 1)), true},
      {"cut short", deflated(rows(kStrip, 1)).substr(0, deflated(rows(kStrip, 1)).size() / 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string streams[] = {deflated(rows(kStrip, 0)), c.middle, deflated(rows(kStrip, 2))};
    // Header and directory, then the strips' offsets and byte counts (three each), then the streams.
    constexpr uint32_t kOffsets = 112, kCounts = kOffsets + 12, kFirst = kCounts + 12;
    std::string t = handTiff({{256, 4, 1, kW}, {257, 4, 1, kH}, {258, 3, 1, 8}, {259, 3, 1, 8}, {262, 3, 1, 1},
                              {273, 4, 3, kOffsets}, {278, 4, 1, kRows}, {279, 4, 3, kCounts}},
                             kFirst);
    uint32_t at = kFirst;
    for (int s = 0; s < 3; ++s) {
      const uint32_t size = uint32_t(streams[s].size());
      std::memcpy(&t[kOffsets + 4 * s], &at, 4);
      std::memcpy(&t[kCounts + 4 * s], &size, 4);
      t += streams[s];
      at += size;
    }
    // The grey of each row as the strips' rows hold it: the middle strip's its stream's first bytes.
    std::string expected = rows(kStrip, 0) + rows(kStrip, 1) + rows(kStrip, 2);
    platform::TrgbImage whole;
    std::string err;
    const bool wholeOk = platform::decodeImage(reinterpret_cast<const uint8_t*>(t.data()), t.size(), whole, err);
    EXPECT_EQ(wholeOk, c.readable) << err;
    for (size_t i = 0; wholeOk && i < expected.size(); ++i)
      ASSERT_EQ(whole.rgb[i * 3], uint8_t(expected[i])) << "pixel " << i;
    auto source = platform::openImage(std::vector<uint8_t>(t.begin(), t.end()), err);
    ASSERT_TRUE(source) << err;
    for (int top : {0, 4, 8, 10, 13, 16, 20}) {  // from a strip's top and from inside it, across strips
      SCOPED_TRACE("rows from " + std::to_string(top));
      const int n = std::min(4, kH - top);
      std::vector<uint8_t> grey(size_t(kW) * n);
      const bool ok = source->extract(0, top, kW, n, platform::PixelLayout::Grey8, grey.data(), kW, err);
      const bool middle = top + n > kRows && top < 2 * kRows;
      EXPECT_EQ(ok, c.readable || !middle) << err;
      if (ok) {
        EXPECT_EQ(std::string(grey.begin(), grey.end()), expected.substr(size_t(top) * kW, grey.size()));
      }
    }
  }
}

// A TIFF's header may claim any size: one whose strips lie outside the file, or whose strips
// could not code their pixels by their compression, is refused when the file is opened, before
// any buffer (a 126-byte file once claimed 16384 x 16384 and had 805 MB zero-filled; a 234-byte
// fax file claimed 57351 x 1371 and had 236 MB; a WebP strip of 64 x 42 pixels in a 16000 x 16000
// image had 2.5 GB before the codec found it out). What the strips can hold still opens.
TEST(imagecodec, TiffSizedBeyondItsStripsIsRefusedWhenOpened) {
  auto rgb = [](uint32_t w, uint32_t h, uint16_t compression, uint32_t stripBytes, size_t length) {
    return handTiff({{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, compression}, {262, 3, 1, 2},
                     {273, 4, 1, 122}, {277, 3, 1, 3}, {278, 4, 1, h}, {279, 4, 1, stripBytes}},
                    length);
  };
  // One strip at 122 of a bilevel fax code; g3 options 1 asks for 2-D rows.
  auto fax = [](uint32_t w, uint32_t h, uint16_t compression, uint32_t options, uint32_t stripBytes, size_t length) {
    return handTiff({{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 1}, {259, 3, 1, compression}, {262, 3, 1, 0},
                     {273, 4, 1, 122}, {278, 4, 1, h}, {279, 4, 1, stripBytes}, {292, 4, 1, options}},
                    length);
  };
  // Two strips of 4 x 2 grey, each one's offset and byte count given (two shorts fit in place).
  auto twoStrips = [](uint16_t firstAt, uint16_t firstBytes, uint16_t secondAt, uint16_t secondBytes) {
    return handTiff({{256, 4, 1, 4}, {257, 4, 1, 4}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                     {273, 3, 2, uint32_t(firstAt) | uint32_t(secondAt) << 16}, {278, 4, 1, 2},
                     {279, 3, 2, uint32_t(firstBytes) | uint32_t(secondBytes) << 16}},
                    130);
  };
  // A strip at 122 that begins with a coded stream's own header.
  auto coded = [](std::string t, const std::string& head) { return t.replace(122, head.size(), head); };
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto webp = [&](uint32_t w, uint32_t h) {  // a lossless stream's header
    return "RIFF" + le32(100) + "WEBPVP8L" + le32(88) + '\x2F' + le32((w - 1) | (h - 1) << 14);
  };
  const std::string lerc = "Lerc2 " + le32(3) + le32(0) + le32(42) + le32(64) + le32(0);
  // JBIG's header (one plane), which the library keeps bit-reversed in a file of the default fill order.
  auto jbig = [](uint32_t w, uint32_t h) {
    std::string t = std::string("\0\0\x01\0", 4) + char(w >> 24) + char(w >> 16) + char(w >> 8) + char(w) +
                    char(h >> 24) + char(h >> 16) + char(h >> 8) + char(h) + std::string("\0\0\0\x80\0\0\0\0", 8);
    for (char& c : t) {
      uint8_t r = 0;
      for (int k = 0; k < 8; ++k) r = uint8_t(r << 1 | (uint8_t(c) >> k & 1));
      c = char(r);
    }
    return t;
  };
  const char* outside = "does not lie inside the file";
  struct Case {
    const char* id;
    std::string bytes;
    const char* refusal;  // nullptr: it opens
  } cases[] = {
      {"16384 x 16384, one 4-byte strip", rgb(16384, 16384, 1, 4, 126), outside},
      {"the same, LZW", rgb(16384, 16384, 5, 4, 126), "cannot hold"},
      {"the same, deflate", rgb(16384, 16384, 8, 4, 126), "cannot hold"},
      {"the same, PackBits", rgb(16384, 16384, 32773, 4, 126), "cannot hold"},
      {"G4 of 57351 x 1371 whose strip runs past the end", fax(57351, 1371, 4, 0, 9829000, 234), outside},
      {"G4 of 57351 x 1371: 1371 rows in 112 bytes", fax(57351, 1371, 4, 0, 112, 234), "cannot hold"},
      {"G3 2-D rows: the same", fax(57351, 1371, 3, 1, 112, 234), "cannot hold"},
      {"G3 1-D rows of 57351 pixels: 30 rows in 112 bytes", fax(57351, 30, 3, 0, 112, 234), "cannot hold"},
      {"MH rows of 57351 pixels: the same", fax(57351, 30, 2, 0, 112, 234), "cannot hold"},
      {"WebP of 16000 x 16000 whose strip codes 64 x 42", coded(rgb(16000, 16000, 50001, 28, 150), webp(64, 42)), "holds 64 x 42 pixels"},
      {"LERC: the same", coded(rgb(16000, 16000, 34887, 28, 150), lerc), "holds 64 x 42 pixels"},
      {"JBIG of 16000 x 16000 whose strip codes 64 x 64", coded(fax(16000, 16000, 34661, 0, 28, 150), jbig(64, 64)), "holds 64 x 64 pixels"},
      // Its decoder made room for the rows its stream states: 6.5 GB for these.
      {"JBIG of 70 x 49 whose stream states 720 million rows", coded(fax(70, 49, 34661, 0, 28, 150), jbig(70, 0x2AFFFFFF)),
       "holds 70 x 721420287 pixels"},
      {"a strip that starts past the end", twoStrips(122, 8, 4000, 8), outside},
      {"a strip of no bytes", twoStrips(122, 8, 122, 0), outside},
      {"1 x 1 in 126 bytes", rgb(1, 1, 1, 3, 126), nullptr},
      {"deflate of 40 x 40 in a strip of 8 bytes", rgb(40, 40, 8, 8, 130), nullptr},
      {"G4: 896 rows of 57351 pixels in 112 bytes", fax(57351, 896, 4, 0, 112, 234), nullptr},
      {"G3 1-D: 4 rows of 57351 pixels in 112 bytes", fax(57351, 4, 3, 0, 112, 234), nullptr},
      {"two strips sharing their bytes", twoStrips(122, 8, 122, 8), nullptr},
      {"WebP of 16000 x 16000 whose strip says so", coded(rgb(16000, 16000, 50001, 28, 150), webp(16000, 16000)), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_LT(c.bytes.size(), 250u);
    std::string err;
    auto source = platform::openImage(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()), err);
    EXPECT_EQ(source != nullptr, !c.refusal) << err;
    if (!c.refusal) continue;
    EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    platform::TrgbImage whole;
    EXPECT_FALSE(platform::decodeImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), whole, err));
    EXPECT_TRUE(whole.rgb.empty());
    // The file form reads a TIFF as it goes: the same refusal.
    const std::string file = testenv::writeFile("claims.tif", c.bytes);
    EXPECT_FALSE(platform::openImageFile(file, err));
    EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
  }
}

namespace {
// libtiff's own decoding of a file's samples (tiffinfo prints each decoded row as hex bytes).
std::string libtiffSamples(const std::string& file) {
  std::string out;
  const std::string said = run("tiffinfo -d '" + file + "' 2>/dev/null");
  size_t at = said.find("\nStrip 0:\n");
  if (at == std::string::npos) return out;
  for (size_t end; at < said.size(); at = end + 1) {
    end = std::min(said.find('\n', at), said.size());
    const std::string line = said.substr(at, end - at);
    if (line.empty() || line[0] != ' ') continue;
    for (size_t i = 1; i + 1 < line.size(); i += 3) out += char(std::stoi(line.substr(i, 2), nullptr, 16));
  }
  return out;
}

// libtiff's own picture of a file (tiff2rgba turns it upright), as red, green, blue.
std::string libtiffRgb(const std::string& file) {
  const std::string rgba = file + ".rgba.tif";
  int status = -1;
  run("tiff2rgba -c none '" + file + "' '" + rgba + "'", &status);
  const std::string samples = status == 0 ? libtiffSamples(rgba) : std::string();
  std::string rgb;
  for (size_t i = 0; i + 3 < samples.size(); i += 4) rgb += samples.substr(i, 3);
  return rgb;
}
}  // namespace

// A column of one pixel compresses far below a bit a row: such files, GDAL's and our own, open
// and decode as libtiff decodes them (they were once refused as larger than their files).
TEST(imagecodec, NarrowTiffsCompressedBelowABitARowDecode) {
  if (!haveTools() || std::system("command -v gdal_translate >/dev/null 2>&1") != 0 ||
      std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "libtiff-tools, gdal-bin and python3-pil are needed";
  const int rows = 65536;
  std::string column;
  for (int y = 0; y < rows; ++y) column += char((y >> 9) * 7);
  const std::string pgm = testenv::writeFile("column.pgm", "P5\n1 " + std::to_string(rows) + "\n255\n" + column);
  for (const char* compression : {"DEFLATE", "LZW", "PACKBITS", "LZMA", "ZSTD", "NONE"}) {
    SCOPED_TRACE(compression);
    const std::string file = testenv::tempDir() + "gdal_" + compression + ".tif";
    int status = -1;
    const std::string said =
        run(std::string("gdal_translate -q -co COMPRESS=") + compression + " '" + pgm + "' '" + file + "'", &status);
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(libtiffSamples(file), column);
    const platform::TrgbImage im = decoded(file);
    ASSERT_EQ(im.width, 1);
    ASSERT_EQ(im.height, rows);
    for (int y = 0; y < rows; ++y) ASSERT_EQ(im.pixel(0, y)[1], uint8_t(column[size_t(y)])) << "row " << y;
  }

  // A GIF of 1 x 65285 (Pillow writes it), decoded and written by us as TIFF, read back.
  const std::string gif = testenv::tempDir() + "column.gif";
  int status = -1;
  std::string said = run("/usr/bin/python3 -c \"from PIL import Image\n"
                         "im = Image.new('P', (1, 65285))\n"
                         "im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 200, 200])\n"
                         "im.putdata([(y // 1000) % 5 for y in range(65285)])\n"
                         "im.save('" + gif + "')\"",
                         &status);
  ASSERT_EQ(status, 0) << said;
  const std::string pillow = run("/usr/bin/python3 -c \"from PIL import Image; import sys\n"
                                 "sys.stdout.buffer.write(Image.open('" + gif + "').convert('RGB').tobytes())\"");
  const platform::TrgbImage fromGif = decoded(gif);
  ASSERT_EQ(std::string(fromGif.rgb.begin(), fromGif.rgb.end()), pillow);
  const platform::TpixelRows rowsOf{1, 65285, platform::PixelLayout::Rgb24, fromGif.rgb.data(), 3};
  const std::string tif = testenv::tempDir() + "column.tif";
  std::string err;
  ASSERT_TRUE(platform::encodeImageFile(tif, platform::ImageKind::Tiff, rowsOf, err)) << err;
  EXPECT_LT(testenv::readFile(tif).size(), 8000u);
  EXPECT_EQ(libtiffSamples(tif), pillow);
  const platform::TrgbImage back = decoded(tif);
  EXPECT_EQ(std::string(back.rgb.begin(), back.rgb.end()), pillow);
}

// Colour subsampled 2 x 2 is stored in blocks of two rows: every extract, whichever row it starts
// on, equals its part of libtiff's decoding of the whole image (one starting on an odd row once
// took the second row of a block for the first of the next).
TEST(imagecodec, SubsampledColourExtractsEqualTheirPartOfTheWhole) {
  if (!haveTools()) GTEST_SKIP() << "libtiff-tools are needed";
  const int w = 7, h = 5;
  // Blocks of four lumas, then blue and red difference, over 4 x 3 blocks (16 x 16 for a tile).
  auto blocks = [](int across, int down) {
    std::string b;
    for (int by = 0; by < down; ++by)
      for (int bx = 0; bx < across; ++bx) {
        for (int i = 0; i < 4; ++i) b += char(20 + 9 * (by * 2 + i / 2) + 23 * (bx * 2 + i % 2));
        b += char(128 + 30 * bx - 20 * by);
        b += char(100 + 40 * by - 10 * bx);
      }
    return b;
  };
  auto ycbcr = [&](std::initializer_list<Tentry> layout, const std::string& data, uint16_t orientation) {
    std::vector<Tentry> e = {{256, 4, 1, uint32_t(w)}, {257, 4, 1, uint32_t(h)}, {258, 3, 1, 8}, {259, 3, 1, 1},
                             {262, 3, 1, 6}, {274, 3, 1, orientation}, {277, 3, 1, 3}, {284, 3, 1, 1},
                             {530, 3, 2, 2 | 2 << 16}};
    e.insert(e.end(), layout);
    std::sort(e.begin(), e.end(), [](const Tentry& a, const Tentry& b) { return a.tag < b.tag; });
    // The data follow the directory: offsets are given from there (two shorts when two strips).
    const uint32_t end = uint32_t(8 + 2 + 12 * e.size() + 4);
    for (Tentry& x : e)
      if (x.tag == 273 || x.tag == 324) x.value += x.count == 2 ? end | end << 16 : end;
    return handTiff(e, end) + data;
  };
  struct Layout {
    const char* id;
    std::string bytes;
  } layouts[] = {
      {"one strip", ycbcr({{273, 4, 1, 0}, {278, 4, 1, 5}, {279, 4, 1, 72}}, blocks(4, 3), 1)},
      {"strips of four rows", ycbcr({{273, 3, 2, 48 << 16}, {278, 4, 1, 4}, {279, 3, 2, 48 | 24 << 16}}, blocks(4, 3), 1)},
      {"bottom-up", ycbcr({{273, 4, 1, 0}, {278, 4, 1, 5}, {279, 4, 1, 72}}, blocks(4, 3), 4)},
      {"a tile of 16 x 16", ycbcr({{322, 4, 1, 16}, {323, 4, 1, 16}, {324, 4, 1, 0}, {325, 4, 1, 384}},
                                  blocks(8, 8), 1)},
  };
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.id);
    const std::string file = testenv::writeFile("ycbcr.tif", l.bytes);
    const std::string reference = libtiffRgb(file);
    ASSERT_EQ(reference.size(), size_t(w) * h * 3);
    const platform::TrgbImage whole = decoded(file);
    ASSERT_EQ(std::string(whole.rgb.begin(), whole.rgb.end()), reference);
    std::string err;
    auto source = platform::openImageFile(file, err);
    ASSERT_TRUE(source) << err;
    for (int top = 0; top < h; ++top)
      for (int rows = 1; top + rows <= h; ++rows)
        for (int left : {0, 1, 4}) {
          SCOPED_TRACE("rows " + std::to_string(top) + " to " + std::to_string(top + rows - 1) + ", from column " +
                       std::to_string(left));
          const int cols = w - left;
          std::string got(size_t(cols) * rows * 3, '\0'), want;
          ASSERT_TRUE(source->extract(left, top, cols, rows, platform::PixelLayout::Rgb24,
                                      reinterpret_cast<uint8_t*>(got.data()), size_t(cols) * 3, err))
              << err;
          for (int y = top; y < top + rows; ++y) want += reference.substr((size_t(y) * w + left) * 3, size_t(cols) * 3);
          EXPECT_EQ(got, want);
        }
  }
}

// A GIF's logical screen is pixels to give even where no frame covers it: a 35-byte file with a
// 1 x 1 frame on a 16384 x 16384 screen is refused when opened. A screen the file's codes could
// fill still opens, black where the frame leaves it.
TEST(imagecodec, GifScreenBeyondWhatItsFileCouldFillIsRefused) {
  auto gif = [](uint16_t sw, uint16_t sh, uint16_t left, uint16_t top) {
    std::string g = "GIF89a";
    auto put16 = [&](uint16_t v) { g += char(v & 0xFF); g += char(v >> 8); };
    put16(sw);
    put16(sh);
    g += std::string("\x80\x00\x00", 3);             // a global table of two colours
    g += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);  // black, white
    g += ',';
    put16(left);
    put16(top);
    put16(1);
    put16(1);
    g += '\0';
    g += std::string("\x02\x02\x4C\x01\x00", 5);  // one pixel of colour 1, LZW with 2-bit codes
    g += ';';
    return g;
  };
  const std::string hostile = gif(16384, 16384, 0, 0);
  EXPECT_LE(hostile.size(), 35u);
  std::string err;
  EXPECT_FALSE(platform::openImage(std::vector<uint8_t>(hostile.begin(), hostile.end()), err));
  EXPECT_NE(err.find("cannot hold"), std::string::npos) << err;
  platform::TrgbImage im;
  EXPECT_FALSE(platform::decodeImage(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size(), im, err));
  EXPECT_TRUE(im.rgb.empty());

  const std::string small = gif(3, 2, 1, 1);
  ASSERT_TRUE(platform::decodeImage(reinterpret_cast<const uint8_t*>(small.data()), small.size(), im, err)) << err;
  ASSERT_EQ(im.width, 3);
  ASSERT_EQ(im.height, 2);
  std::string expected(18, '\0');
  expected.replace(12, 3, "\xFF\xFF\xFF");  // the frame's one white pixel at (1, 1)
  EXPECT_EQ(std::string(im.rgb.begin(), im.rgb.end()), expected);
}

// Every orientation against ImageMagick's own turning of the file, for whole images and for
// extracts that cut strips and tiles (a bottom-up file once decoded each band turned over on
// its own). The picture keeps the file's width and height: the quarter-turned orientations 5 to
// 8 give the picture mirrored about its diagonal.
TEST(imagecodec, TiffOrientationsAsImageMagickTurnsThem) {
  if (!haveTools() || std::system("command -v tiffset >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "imagemagick and libtiff-tools are needed";
  const int w = 37, h = 200;
  const std::string ppm = writePpm(pattern(w, h), "tall.ppm");
  struct Layout {
    const char* id;
    const char* options;
  } layouts[] = {{"25 strips", "-define tiff:rows-per-strip=8 -compress lzw"},
                 {"tiles", "-define tiff:tile-geometry=16x16 -compress zip"}};
  struct Rect { int left, top, w, h; } rects[] = {{0, 0, w, h}, {1, 3, 3, 3}, {5, 63, 30, 1}, {17, 150, 20, 50}};
  for (const Layout& l : layouts)
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(std::string(l.id) + ", orientation " + std::to_string(orientation));
      const std::string file = testenv::tempDir() + "turned.tif";
      int status = -1;
      run("/usr/bin/convert '" + ppm + "' " + l.options + " '" + file + "' && tiffset -s 274 " +
              std::to_string(orientation) + " '" + file + "'",
          &status);
      ASSERT_EQ(status, 0);
      const std::string reference = run("/usr/bin/convert '" + file + "' -auto-orient" +
                                        (orientation >= 5 ? " -transpose" : "") + " -depth 8 rgb:-");
      ASSERT_EQ(reference.size(), size_t(w) * h * 3);
      std::string err;
      auto source = platform::openImageFile(file, err);
      ASSERT_TRUE(source) << err;
      ASSERT_EQ(source->width(), w);
      ASSERT_EQ(source->height(), h);
      for (const Rect& r : rects) {
        SCOPED_TRACE(std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.w) + "x" +
                     std::to_string(r.h));
        std::string got(size_t(r.w) * r.h * 3, '\0'), want;
        ASSERT_TRUE(source->extract(r.left, r.top, r.w, r.h, platform::PixelLayout::Rgb24,
                                    reinterpret_cast<uint8_t*>(got.data()), size_t(r.w) * 3, err))
            << err;
        for (int y = r.top; y < r.top + r.h; ++y) want += reference.substr((size_t(y) * w + r.left) * 3, size_t(r.w) * 3);
        EXPECT_EQ(got, want);
      }
    }
}
