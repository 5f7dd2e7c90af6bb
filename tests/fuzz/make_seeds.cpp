// Writes the harnesses' seed files with the system's own writers: fuzz_seeds <folder> makes
// <folder>/<harness>/ for each harness.
#include <netcdf.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "astro/r_SunLoc.h"
#include "core/TQYini.h"
#include "core/Tzip.h"
#include "core/r_LiteIni.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "platform/imagecodec.h"
#include "storage/r_dbase.h"
#include "storage/r_sqlite.h"
#include "tests/fuzz/fuzz_env.h"

namespace {
// Absolute seed folder with a trailing slash, set once in main before any file is placed.
std::string out;

// Each call creates the harness folder if it is missing, so callers can write into a harness's
// folder without preparing it first.
std::string place(const std::string& harness, const std::string& name) {
  std::filesystem::create_directories(out + harness);
  return out + harness + "/" + name;
}

// Binary mode keeps the text's bytes as given, so CR LF pairs and NUL bytes reach the seed
// unchanged.
void putText(const std::string& harness, const std::string& name, const std::string& text) {
  std::ofstream(place(harness, name), std::ios::binary) << text;
}

// Country polygons packed as the data builder reads them: a country of two rings and a state of
// fill values only, in a file of the given format (16-bit values as `type`).
void putPolygons(const std::string& name, int format, nc_type type) {
  // If the file cannot be created, no seed is written and nothing is reported; later define and
  // put calls ignore their return codes.
  int nc = -1;
  if (nc_create(place("dcw", name).c_str(), NC_CLOBBER | format, &nc) != NC_NOERR) return;
  // Fill values split the coordinate runs into rings. An NC_USHORT variable takes netCDF's own
  // default fill; an NC_SHORT one gets 32767, the largest value a short holds.
  const unsigned short fill = type == NC_USHORT ? NC_FILL_USHORT : 32767;
  // Fill at 0, 6 and 11 splits the country into two closed rings: five points
  // (0,0),(30000,0),(30000,30000),(0,30000),(0,0) and four points
  // (31000,100),(32000,100),(31500,9000),(31000,100). No value exceeds 32767, so each one also
  // fits an NC_SHORT variable.
  const unsigned short lon[12] = {fill, 0, 30000, 30000, 0, 0, fill, 31000, 32000, 31500, 31000, fill};
  const unsigned short lat[12] = {fill, 0, 0, 30000, 30000, 0, fill, 100, 100, 9000, 100, fill};
  const unsigned short none[3] = {fill, fill, fill};
  int dims[2] = {-1, -1}, vars[4] = {-1, -1, -1, -1};
  nc_def_dim(nc, "FR_length", 12, &dims[0]);
  nc_def_dim(nc, "USAK_length", 3, &dims[1]);
  nc_def_var(nc, "FR_lon", type, 1, &dims[0], &vars[0]);
  nc_def_var(nc, "FR_lat", type, 1, &dims[0], &vars[1]);
  nc_def_var(nc, "USAK_lon", type, 1, &dims[1], &vars[2]);
  nc_def_var(nc, "USAK_lat", type, 1, &dims[1], &vars[3]);
  // Every variable gets min and scale attributes; odd indices (the _lat variables) take the
  // latitude pair.
  const double lonMin = -5, lonScale = 4000, latMin = 41, latScale = 3500;
  for (int v = 0; v < 4; ++v) {
    nc_put_att_double(nc, vars[v], "min", NC_DOUBLE, 1, v % 2 ? &latMin : &lonMin);
    nc_put_att_double(nc, vars[v], "scale", NC_DOUBLE, 1, v % 2 ? &latScale : &lonScale);
    // Only the short variables name their fill value explicitly; the ushort ones use the library
    // default.
    if (type != NC_USHORT) nc_put_att_ushort(nc, vars[v], "_FillValue", type, 1, &fill);
  }
  // netCDF needs define mode closed before variable data can be written.
  nc_enddef(nc);
  nc_put_var_ushort(nc, vars[0], lon);
  nc_put_var_ushort(nc, vars[1], lat);
  nc_put_var_ushort(nc, vars[2], none);
  nc_put_var_ushort(nc, vars[3], none);
  nc_close(nc);
}

platform::TrgbImage gradient(int w, int h) {
  platform::TrgbImage im;
  im.width = w;
  im.height = h;
  im.rgb.resize(size_t(w) * h * 3);
  // Each byte is its index times 37, kept to its low eight bits: index 7 gives 259, stored as 3.
  for (size_t i = 0; i < im.rgb.size(); ++i) im.rgb[i] = uint8_t(i * 37);
  return im;
}
}  // namespace

int main(int argc, char** argv) {
  // A wrong argument count prints usage and exits with 2 before anything is written.
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
    return 2;
  }
  out = std::filesystem::absolute(argv[1]).string() + "/";
  fuzzenv::start();
  std::string error;

  TQYini ini;
  // A multi-byte UTF-8 section name and value, for the settings readers' handling of non-ASCII
  // text.
  ini.writestring("Z\xC3\xBCrich", "name", "Z\xC3\xBCrich");
  ini.writeFloatUK("Z\xC3\xBCrich", "lat", 47.37);
  ini.writeRGB("colours", "sea", 0x00FF8040);
  ini.saveAs(place("settings", "settings.ini"));
  TiniLite lite;
  lite.writeString("kestrova", "monitor", "1");
  lite.writeFloatUK("kestrova", "magnify", 1.25);
  lite.saveToFile(place("settings", "paths.ini"));

  {
    Tlocations model(1920);
    model.add();
    model.getLoc(0).name = "Oslo";
    // The second location keeps whatever add gives it, so the seed holds one named place and one
    // default place.
    model.add();
    model.saveToFile(place("locations", "locations.ini"));
  }

  TrawBitmap24 colour;
  colour.setsize(5, 3);
  colour.fillAll(Tbgr{10, 200, 30});
  colour.savetofile(place("bmp", "colour.bmp"));
  TbitmapMono mono;
  mono.setSize(9, 2);
  mono.fillWhite();
  mono.savetofile(place("bmp", "mono.bmp"));
  TrawBitmap raw;
  raw.init(3, 3, 8);
  raw.saveToFile(place("bmp", "palette.bmp"));

  platform::encodeJpegFile(place("jpeg", "small.jpg"), gradient(16, 8), 80, error);
  platform::encodePngFile(place("png", "small.png"), gradient(5, 4), error);
  {
    const platform::TrgbImage im = gradient(9, 7);
    const platform::TpixelRows rgb{im.width, im.height, platform::PixelLayout::Rgb24, im.rgb.data(), size_t(im.width) * 3};
    // A 9-pixel one-bit row needs two bytes (nine bits rounded up to whole bytes), hence a stride
    // of 2 and 14 bytes for seven rows.
    std::vector<uint8_t> bits(2 * 7, 0xA5);
    const platform::TpixelRows mono{9, 7, platform::PixelLayout::Mono1, bits.data(), 2};
    platform::encodeImageFile(place("tiff", "rgb.tif"), platform::ImageKind::Tiff, rgb, error);
    platform::encodeImageFile(place("tiff", "mono.tif"), platform::ImageKind::Tiff, mono, error);
    platform::encodeImageFile(place("imagefiles", "rgb.tif"), platform::ImageKind::Tiff, rgb, error);
    platform::encodeImageFile(place("imagefiles", "small.png"), platform::ImageKind::Png, rgb, error);
    platform::encodeImageFile(place("imagefiles", "small.jpg"), platform::ImageKind::Jpeg, rgb, error);
    colour.savetofile(place("imagefiles", "colour.bmp"));
    // A 2 x 2 GIF of a four-colour table, as the tools write it (there is no GIF writer here).
    putText("gif", "small.gif",
            std::string("\x47\x49\x46\x38\x37\x61\x02\x00\x02\x00\x81\x00\x00\x00\x00\x00\xff\x00\x00\x00\xff"
                        "\x00\x00\x00\xff\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x08\x07\x00\x01\x04\x10\x30"
                        "\x20\x20\x00\x3b", 46));
    std::filesystem::copy_file(place("gif", "small.gif"), place("imagefiles", "small.gif"));
    // A bottom-up grey TIFF of 4 x 20 in five strips, as other programs write them.
    std::string t("II*\0\x08\0\0\0", 8);
    auto put = [&](uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) t += char(v >> (8 * i));
    };
    // The directory starts at byte 8 and takes 2 + 10×12 + 4 bytes, so dirEnd is 134. Five 4-byte
    // strip offsets sit at 134, five 4-byte counts at 154, and pixels start at 174.
    const uint32_t dirEnd = 8 + 2 + 10 * 12 + 4, offsets = dirEnd, counts = dirEnd + 20, pixels = dirEnd + 40;
    put(10, 2);
    for (auto [tag, type, count, value] : std::initializer_list<std::array<uint32_t, 4>>{
             {256, 3, 1, 4}, {257, 3, 1, 20}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
             {273, 4, 5, offsets}, {274, 3, 1, 4}, {277, 3, 1, 1}, {278, 3, 1, 4}, {279, 4, 5, counts}}) {
      put(tag, 2);
      put(type, 2);
      put(count, 4);
      put(value, 4);
    }
    put(0, 4);
    // Five strips of 16 bytes make 80 bytes, one byte for each of the 4×20 pixels written below.
    for (uint32_t i = 0; i < 5; ++i) put(pixels + 16 * i, 4);
    for (int i = 0; i < 5; ++i) put(16, 4);
    for (int i = 0; i < 80; ++i) t += char(i * 3);
    putText("tiff", "bottomup.tif", t);
    // Run-length coded and 16-bit BMPs, as other programs write them.
    auto bmp = [](int w, int h, int bits, int compression, const std::string& extra, const std::string& body) {
      std::string b = "BM";
      auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b += char(v >> (8 * i)); };
      // Pixel data starts after the 14-byte file header, the 40-byte info header and `extra`;
      // rle8.bmp's 1024 extra bytes give an offset of 1078 and a file size of 1098.
      const uint32_t offset = 54 + uint32_t(extra.size());
      put32(offset + uint32_t(body.size()));
      put32(0);
      put32(offset);
      put32(40);
      put32(uint32_t(w));
      put32(uint32_t(h));
      // Planes (1) and bits per pixel, each as a little-endian 16-bit field.
      b += std::string("\x01\0", 2) + char(bits) + '\0';
      put32(uint32_t(compression));
      for (int i = 0; i < 5; ++i) put32(0);
      return b + extra + body;
    };
    putText("imagefiles", "rle8.bmp",
            bmp(6, 3, 8, 1, std::string(1024, '\x40'),
                std::string("\x03\x01\x00\x03\x04\x05\x06\x00\x00\x00\x00\x02\x01\x01\x02\x07\x00\x00\x00\x01", 20)));
    // Three 2-byte pixels make 6 bytes, padded to 8 per row, so two rows take 16 bytes. The 12
    // extra bytes sit between the headers and the pixels.
    putText("imagefiles", "rgb565.bmp",
            bmp(3, 2, 16, 3, std::string("\x00\xF8\0\0\xE0\x07\0\0\x1F\0\0\0", 12), std::string(16, '\x5A')));
  }

  int n = 0;
  // Numbers with commas and dollar signs, colour triples, yes-words, dates in several forms and
  // plain text go to files t1 to t11.
  for (const char* t : {"1.5e3", "-2,5", "$FF", "-$80000000", "255,128,0", "yes", "2010-12-01 06:00:00",
                        "-44-03-15 10:00:00", "20240229", "2024 March 1", "forever"})
    putText("texts", "t" + std::to_string(++n), t);

  putText("zip", "inside.txt", "a line\r\n");
  Tzip zip;
  zip.zipFile(place("zip", "inside.txt"), place("zip", "archive.zip"));
  // Only the archive stays as a seed; the plain file was needed just to fill it.
  std::filesystem::remove(place("zip", "inside.txt"));

  // gzopen gives null when the file cannot be opened, and then no gzip seed is written.
  if (gzFile gz = gzopen(place("gzip", "text.gz").c_str(), "wb")) {
    gzputs(gz, "name,lat,long\r\nOslo,59.9,10.7\r\n");
    gzclose(gz);
  }

  {
    auto db = TliteDB::createForWriting();
    db->setfile(place("sqlite", "small.db"));
    // The table covers integer, text, double, blob and timestamp columns, so each column type gets
    // a value.
    db->ExecSQL("CREATE TABLE places(id INTEGER PRIMARY KEY, name TEXT, lat DOUBLE, shape BLOB, at TIMESTAMP)");
    db->ExecSQL("INSERT INTO places VALUES (1, 'Oslo', 59.9, X'0A0B', '2010-12-01 06:00:00')");
    db->close();
  }

  // A named blob: "QYBLOB", the name's length in UTF-16 units, the name, then the bytes.
  const std::u16string name = u"map.png";
  std::string blob = "QYBLOB";
  // The name length goes in as four little-endian bytes: 7 units give 07 00 00 00. Each UTF-16
  // unit follows, low byte first, and then four bytes of content.
  for (int i = 0; i < 4; ++i) blob += char(name.size() >> (8 * i));
  for (char16_t c : name) blob += {char(c & 0xFF), char(c >> 8)};
  blob += "\x89PNG";
  putText("blobs", "named", blob);
  std::filesystem::copy_file(place("png", "small.png"), place("blobs", "small.png"));
  {
    TdbfMake m;
    // Character, numeric (width 8, two decimals), logical and date fields, one of each kind.
    m.add("name", 'C', 12, 0);
    m.add("count", 'N', 8, 2);
    m.add("ok", 'L', 1, 0);
    m.add("day", 'D', 8, 0);
    m.save(place("dbase", "small.dbf"));
    Tdbf t;
    t.setfname(place("dbase", "small.dbf"));
    for (int r = 0; r < 3; ++r) {
      t.addrow();
      t.setStringValue(0, r, "Zürich");
      // Rows hold 0, 1.5 and 3.0, alternate false, true, false, and share the leap day 2024-02-29.
      t.setDoubleValue(1, r, r * 1.5);
      t.setBooleanValue(2, r, r % 2);
      t.setDateValue(3, r, 2024, 2, 29);
    }
  }
  {
    // The column rewrites' seeds: four bytes choosing the changes, then the table.
    const std::string table = [&] {
      std::ifstream in(place("dbase", "small.dbf"), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // The dbase_columns seeds repeat the dBase table just written, each preceded by four choosing
    // bytes.
    putText("dbase_columns", "each.dbf", std::string("\x00\x0b\x12\x1d", 4) + table);
    putText("dbase_columns", "more.dbf", std::string("\x24\x33\x05\x0c", 4) + table);
  }
  putPolygons("netcdf4.nc", NC_NETCDF4, NC_USHORT);
  putPolygons("cdf5.nc", NC_64BIT_DATA, NC_USHORT);
  // The classic format has no unsigned short type, so its variables are NC_SHORT.
  putPolygons("classic.nc", 0, NC_SHORT);
  putText("xml", "document.xml",
          "<?xml version=\"1.0\"?>\r\n<!-- note > -->\n<a k=\"1\" t='x y'><b>text &amp; more</b>tail<c/>"
          "<![CDATA[raw < data]]></a>\n");
  putText("sheet", "sheet.xml",
          std::string("<sst><si><t>name</t></si><si><r><rPr><b/></rPr><t>ri</t></r><r><t>ch</t></r></si></sst>") + '\0' +
              "<worksheet><sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\">"
              "<is><t>x</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
              "<c r=\"AB2\"><v>2.5</v></c></row></sheetData></worksheet>");
  return 0;
}
