// File-type codes: the code table (extensions recognised, default extension, class, filter
// text) and the lookups on it. Each extension names exactly one code ("asc" is 154, "db" 222).
#include "core/os_filetypes.h"

#include <array>
#include <cstring>
#include <unordered_map>

#include "core/r_base.h"
#include "core/units_seams.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/text.h"
#include "platform/windows.h"

namespace {
// One row per code. Tables points a slot chosen by the code at each row and files every listed
// extension under that code, so the order of kRows matters only where two rows share a code or an
// extension.
struct TfileTypeRow {
  // Used without a check as an index into a 256-slot array, so it must lie in 0..255. Codes 134
  // and 151 have no row, and their slots stay empty.
  int code;
  // Split on commas with no trimming. An empty list files nothing, which is why row 84 leaves
  // "asc" to row 154. Names are lower-cased before lookup, so an entry holding a capital letter
  // could never be found.
  const char* extensions;  // comma list of the extensions that name this code
  // getEXT returns this as written, capitals included (QYdra). Both "*" and the empty text of row
  // 254 make getIcon answer 0.
  const char* ext;         // default extension; "*" when there is none
  // FileClass answers this. The reserved rows carry a class too, so code 90 answers 1.
  int fileClass;
  // When this is null, fileDescription builds "<EXT> file (*.<ext>)" from the default extension.
  const char* description;  // fixed filter text, or nullptr for the built form
};

// clang-format off
constexpr TfileTypeRow kRows[] = {
    {0, "", "*", 0, "Any file (*.*)"},
    {1, "dra,dr$", "dra", 1, "Ombrant Drawing file (*.dra)"},
    {2, "loc", "loc", 1, "Ombrant locations list (*.loc)"},
    {3, "bmp", "bmp", 2, "Windows bitmap (*.bmp)"},
    {4, "tiff,tif", "tif", 2, "Tagged Image File Format (*.tif)"},
    {5, "jpg,jpeg", "jpg", 2, "JPEG Image (*.jpg)"},
    {6, "shp", "shp", 1, "ArcView Shape file (*.shp)"},
    {7, "dxf", "dxf", 1, "Drawing exchange format (*.dxf)"},
    {8, "mif", "mif", 1, "MapInfo interchange format (*.mif)"},
    {9, "ntf", "ntf", 1, "National Transfer Format (*.ntf)"},
    {10, "htm", "htm", 5, "HTML document (*.htm)"},
    {11, "ter", "ter", 4, "Ombrant terrain (*.ter)"},
    {12, "rst", "rst", 2, "Idrisi raster image (*.rst)"},
    {13, "doq", "doq", 2, "Digital orthophoto quadrangle (*.doq)"},
    {14, "ecw,ncm", "ecw", 2, "ECW compressed image (*.ecw)"},
    {15, "dbf", "dbf", 3, "dBase/FoxPro data file (*.dbf)"},
    {16, "mdb", "mdb", 3, "Access database (*.mdb)"},
    {17, "geo", "geo", 0, nullptr},
    {18, "emf", "emf", 0, "Enhanced Metafile (*.emf)"},
    {19, "rtf", "rtf", 0, "Rich Text Format (*.rtf)"},
    {20, "txt", "txt", 0, "Text file (*.txt)"},
    {21, "mpk", "*", 0, nullptr},
    {22, "xy", "xy", 0, nullptr},
    {23, "stl", "stl", 0, nullptr},
    {24, "xls", "xls", 3, "Excel workbook (*.xls)"},
    {25, "zip", "zip", 0, "Compressed data (*.zip)"},
    {26, "pmf", "pmf", 0, nullptr},
    {27, "csv", "csv", 3, "Comma separated variables (*.csv)"},
    {28, "ntf_ll", "ntf", 1, nullptr},
    {29, "ntf_contours", "ntf", 0, nullptr},
    {30, "ntf_dtm", "ntf", 4, nullptr},
    {31, "adf,arcinfo", "adf", 0, "ArcInfo coverage (*.adf, arc.*)"},
    {32, "doc", "doc", 0, "Word document (*.doc)"},
    {33, "pdf", "pdf", 0, "Adobe Acrobat (*.pdf)"},
    {34, "wpt", "wpt", 0, nullptr},
    {35, "dll", "dll", 0, nullptr},
    {36, "elk", "elk", 0, nullptr},
    {37, "clp", "clp", 0, nullptr},
    {38, "rub", "rub", 0, nullptr},
    {39, "syb", "syb", 0, nullptr},
    {40, "qys", "qys", 0, nullptr},
    {41, "ntf_oscar", "ntf", 0, nullptr},
    {42, "log", "log", 0, "Log file (*.log)"},
    {43, "mtx", "mtx", 0, nullptr},
    {44, "grd", "grd", 4, "Surfer grid (*.grd)"},
    {45, "srf", "srf", 0, nullptr},
    {46, "ap_csv", "csv", 0, nullptr},
    {47, "exe", "exe", 0, nullptr},
    {48, "e00", "e00", 1, nullptr},
    {49, "dlg", "dlg", 1, nullptr},
    {50, "grs", "grs", 1, nullptr},
    {51, "ini", "ini", 0, "Settings file (*.ini)"},
    {52, "rt1", "rt1", 1, nullptr},
    {53, "vxp", "vxp", 1, nullptr},
    {54, "qye", "qye", 0, nullptr},
    {55, "gwb", "gwb", 0, nullptr},
    {56, "trk", "trk", 0, nullptr},
    {57, "mst", "mst", 0, nullptr},
    {58, "mtk", "mtk", 0, nullptr},
    {59, "tra", "tra", 0, nullptr},
    {60, "mas", "mas", 0, nullptr},
    {61, "xyz", "xyz", 4, nullptr},
    {62, "dem", "*", 4, "USGS DEM (*.*)"},
    {63, "ddf", "ddf", 0, nullptr},
    {64, "tri", "tri", 0, nullptr},
    {65, "smp", "smp", 0, nullptr},
    {66, "lin", "lin", 0, nullptr},
    {67, "map", "map", 0, nullptr},
    {68, "nes", "nes", 0, nullptr},
    {69, "ses", "ses", 0, nullptr},
    {70, "sws", "sws", 0, nullptr},
    {71, "nws", "nws", 0, nullptr},
    {72, "gpl", "gpl", 0, nullptr},
    {73, "gml", "gml", 1, "Geography Markup Language (*.gml)"},
    {74, "svg", "svg", 0, "Scalable Vector Graphics (*.svg)"},
    {75, "bna", "bna", 1, nullptr},
    {76, "dat", "dat", 0, nullptr},
    {77, "apr", "apr", 0, nullptr},
    {78, "img", "img", 0, nullptr},
    {79, "hgt", "hgt", 4, "SRTM height file (*.hgt)"},
    {80, "ptp", "ptp", 0, nullptr},
    {81, "mat", "mat", 0, nullptr},
    {82, "act", "act", 0, nullptr},
    {83, "sfb", "sfb", 0, nullptr},
    {84, "", "asc", 0, nullptr},
    {85, "xml", "xml", 0, "XML document (*.xml)"},
    {89, "sdf", "sdf", 0, nullptr},
    {91, "omp", "omp", 0, nullptr},
    {97, "mbk", "mbk", 0, nullptr},
    {98, "mpp", "mpp", 0, nullptr},
    {100, "jp2", "jp2", 2, "JPEG 2000 (*.jp2)"},
    {101, "qydra", "QYdra", 1, "Ombrant Drawing (*.QYdra)"},
    {104, "styles", "styles", 0, nullptr},
    {105, "projection", "projection", 0, nullptr},
    {106, "textpanel", "textpanel", 0, nullptr},
    {107, "scalebar", "scalebar", 0, nullptr},
    {108, "north", "north", 0, nullptr},
    {109, "title", "title", 0, nullptr},
    {110, "legend", "legend", 0, nullptr},
    {111, "word", "word", 0, nullptr},
    {112, "image", "image", 0, nullptr},
    {113, "page", "page", 0, nullptr},
    {114, "ps", "ps", 1, "PostScript (*.ps)"},
    {115, "eps", "eps", 1, "Encapsulated PostScript (*.eps)"},
    {116, "vector", "vector", 1, nullptr},
    {117, "layers", "layers", 0, nullptr},
    {118, "mapproject", "mapproject", 0, nullptr},
    {119, "multi", "multi", 0, nullptr},
    {120, "surface", "surface", 4, nullptr},
    {121, "palette", "palette", 0, nullptr},
    {122, "dsn", "dsn", 0, nullptr},
    {123, "datalink", "datalink", 0, nullptr},
    {124, "picklist", "picklist", 0, nullptr},
    {125, "kml", "kml", 1, "Keyhole Markup Language (*.kml)"},
    {126, "kmz", "kmz", 1, "Compressed KML (*.kmz)"},
    {127, "featurelist", "featurelist", 0, nullptr},
    {128, "symbol", "symbol", 0, nullptr},
    {129, "symbols", "symbols", 0, nullptr},
    {130, "qycolour", "QYcolour", 0, nullptr},
    {131, "sid", "sid", 2, nullptr},
    {132, "html", "html", 0, "HTML document (*.html)"},
    {133, "view", "view", 0, nullptr},
    {135, "topo", "topo", 0, nullptr},
    {136, "qyxml", "qyxml", 0, nullptr},
    {137, "mdf", "mdf", 3, "MS SQL Server"},
    {138, "myd", "myd", 3, "MYSQL Server"},
    {139, "oracle", "oracle", 3, "Oracle database"},
    {140, "png", "png", 2, "Portable Network Graphics (*.png)"},
    {141, "time", "time", 0, nullptr},
    {142, "avi", "avi", 5, "Video clip (*.avi)"},
    {143, "db3", "db", 3, "SQLite database (*.db)"},
    {144, "ado", "ado", 0, "ADO data connection"},
    {145, "qyform", "QYform", 0, nullptr},
    {146, "gpx", "gpx", 1, "GPS exchange format (*.gpx)"},
    {147, "qybits", "QYbits", 2, nullptr},
    {148, "qyter", "QYter", 4, nullptr},
    {149, "qystyle", "QYstyle", 0, nullptr},
    {150, "qytemplate", "QYtemplate", 0, nullptr},
    {152, "qylayer", "QYlayer", 5, nullptr},
    {153, "qysymbol", "QYsymbol", 0, nullptr},
    {154, "asc", "asc", 4, "ASCII grid (*.asc)"},
    {155, "qyrange", "QYrange", 0, nullptr},
    {156, "qynotes", "QYnotes", 0, "Ombrant notes (*.QYnotes)"},
    {157, "qydatum", "QYdatum", 0, nullptr},
    {158, "qyproj", "QYproj", 0, nullptr},
    {159, "qylist", "QYlist", 0, nullptr},
    {160, "docx", "docx", 0, "Word document (*.docx)"},
    {161, "gif", "gif", 0, "Graphics Interchange Format (*.gif)"},
    {162, "xlsx", "xlsx", 0, "Excel workbook (*.xlsx)"},
    {163, "accdb", "accdb", 0, nullptr},
    {164, "qyproject", "QYproject", 0, nullptr},
    {165, "vml", "vml", 1, nullptr},
    {166, "wms", "wms", 2, nullptr},
    {167, "mp3", "mp3", 5, "MP3 audio (*.mp3)"},
    {168, "mov", "mov", 5, nullptr},
    {169, "qt", "qt", 5, nullptr},
    {170, "qytokens", "QYtokens", 5, nullptr},
    {171, "qylingua", "QYlingua", 5, nullptr},
    {172, "qywebmap", "QYwebmap", 5, nullptr},
    {173, "qyprojection", "QYprojection", 5, nullptr},
    {174, "qysight", "QYsight", 5, nullptr},
    {175, "qybands", "QYbands", 5, nullptr},
    {176, "qycontext", "QYcontext", 5, nullptr},
    {177, "qynet", "QYnet", 5, nullptr},
    {178, "qynal", "QYnal", 5, nullptr},
    {179, "qywms", "QYwms", 2, nullptr},
    {180, "swf", "swf", 5, nullptr},
    {181, "qystyles", "QYstyles", 0, nullptr},
    {182, "osm", "osm", 1, "OpenStreetMap data (*.osm)"},
    {183, "qylegend", "qylegend", 5, nullptr},
    {184, "qycollar", "qycollar", 5, nullptr},
    {185, "qypage", "qypage", 5, nullptr},
    {186, "qyweb", "QYweb", 6, nullptr},
    {187, "tab", "tab", 1, nullptr},
    {188, "qyscript", "qyscript", 5, nullptr},
    {189, "qytri", "QYtri", 4, nullptr},
    {190, "wmf", "wmf", 0, "Windows Metafile (*.wmf)"},
    {191, "qytree", "QYtree", 5, nullptr},
    {193, "views", "Views", 5, nullptr},
    {194, "qyroad", "QYroad", 5, nullptr},
    {196, "camera", "camera", 5, nullptr},
    {197, "ukbase", "ukbase", 5, nullptr},
    {198, "landform", "landform", 5, nullptr},
    {199, "template", "template", 5, nullptr},
    {200, "tokens", "tokens", 5, nullptr},
    {201, "prj", "prj", 5, nullptr},
    {202, "basemap", "basemap", 5, nullptr},
    {203, "gaz", "gaz", 5, nullptr},
    {204, "obj", "obj", 4, nullptr},
    {205, "script", "script", 5, nullptr},
    {206, "colours", "colours", 5, nullptr},
    {207, "shortcuts", "shortcuts", 5, nullptr},
    {208, "criteria", "criteria", 5, "Ombrant selection criteria"},
    {209, "gz", "gz", 5, "g-Zipped file (*.gz)"},
    {210, "j2k", "j2k", 2, "JPEG 2000 (*.j2k)"},
    {211, "gpkg", "gpkg", 1, "GeoPackage (*.gpkg)"},
    {212, "analysis", "analysis", 5, nullptr},
    {213, "terstyle", "terstyle", 5, nullptr},
    {214, "geojson", "geojson", 1, "GeoJSON (*.geojson)"},
    {215, "qytiles", "QYtiles", 2, nullptr},
    {216, "locations", "locations", 5, "Ombrant locations (*.locations)"},
    {217, "wmts", "wmts", 5, nullptr},
    {218, "wkt", "wkt", 5, nullptr},
    {219, "trees", "trees", 1, nullptr},
    {221, "terdb", "terdb", 4, nullptr},
    {222, "db", "db", 3, "SQLite database (*.db)"},
    {223, "fmp", "fmp", 5, nullptr},
    {224, "fields", "fields", 5, nullptr},
    {225, "dradb", "dradb", 0, "Ombrant Drawing 2 (*.draDb)"},
    {86, "", "*", 0, nullptr},  // reserved
    {87, "", "*", 0, nullptr},  // reserved
    {88, "", "*", 0, nullptr},  // reserved
    {90, "", "*", 1, nullptr},  // reserved
    {92, "", "*", 0, nullptr},  // reserved
    {93, "", "*", 0, nullptr},  // reserved
    {94, "", "*", 0, nullptr},  // reserved
    {95, "", "*", 0, nullptr},  // reserved
    {96, "", "*", 0, nullptr},  // reserved
    {99, "", "*", 0, nullptr},  // reserved
    {102, "", "*", 4, nullptr},  // reserved
    {103, "", "*", 0, nullptr},  // reserved
    {192, "", "*", 5, nullptr},  // reserved
    {195, "", "*", 5, nullptr},  // reserved
    {220, "", "*", 5, nullptr},  // reserved
    {254, "\\", "", 0, "directory"},
    {255, "*", "*", 0, "Any file (*.*)"},
};
// clang-format on

struct Tables {
  // Value-initialised to null, so a code with no row comes back from rowOf as nullptr.
  std::array<const TfileTypeRow*, 256> byCode{};
  // emplace leaves an existing entry alone. If two rows listed the same extension, the earlier row
  // in kRows would keep it.
  std::unordered_map<std::string, int> byExtension;
  Tables() {
    for (const auto& r : kRows) {
      byCode[static_cast<size_t>(r.code)] = &r;
      std::string list = r.extensions;
      size_t start = 0;
      // For "tiff,tif", start 0 finds the comma at 4 and files "tiff". Start 5 finds no comma and
      // files "tif" up to the end. Start 9 then ends the loop.
      while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        byExtension.emplace(list.substr(start, comma - start), r.code);
        start = comma + 1;
      }
    }
  }
};

// Built on first use. C++ runs a function-local static's initialisation once, even when several
// threads ask at the same time.
const Tables& tables() {
  static const Tables t;
  return t;
}

// Negative codes and codes above 255 are refused before the array is indexed. Unused slots also
// come back null, and each caller turns null into its own fallback.
const TfileTypeRow* rowOf(int code) {
  if (code < 0 || code > 255) return nullptr;
  return tables().byCode[static_cast<size_t>(code)];
}

// The extension by which a name is looked up: "\" for a folder, the whole name when it holds
// no full stop, "htm" for an address, else the text after the last full stop.
std::string extensionOf(const std::string& name) {
  // Lower case first, so "Map.TIF" and "map.tif" both look up "tif" and come to code 4.
  std::string s = platform::lowerCase(name);
  // A slash of either kind at the end marks a folder. "\" is the extension listed by row 254, so
  // folders come to code 254.
  if (!s.empty() && (s.back() == '\\' || s.back() == '/')) return "\\";
  auto dot = s.rfind('.');
  // With no full stop, the whole lowered name is the key: a bare "Oracle" comes to 139 and "ado"
  // to 144.
  if (dot == std::string::npos) return s;
  // This is reached only when a full stop is present, and it tests the first four letters alone.
  // Any dotted name starting with "http" comes to "htm", code 10, whatever follows.
  if (s.compare(0, 4, "http") == 0) return "htm";
  // Takes the text after the last full stop: "data.tar.gz" gives "gz", code 209. A name ending in
  // a full stop gives the empty text, which no row files, so def stands.
  return s.substr(dot + 1);
}

// Compared without its terminating zero, so the read below takes exactly the 21 characters of
// text.
constexpr char kDoqHeader[] = "BEGIN_USGS_DOQ_HEADER";

// Folders and missing names answer false before any open.
bool startsWithDoqHeader(const std::string& name) {
  if (!platform::isFile(name)) return false;
  int fd = platform::openRead(name);
  if (fd == platform::kNoFile) return false;
  char head[sizeof kDoqHeader - 1];
  // A file shorter than the header returns fewer bytes and fails the size test before any
  // comparison. The handle is closed first, so it is released on both outcomes.
  int64_t got = platform::readFile(fd, head, sizeof head);
  platform::closeFile(fd);
  return got == static_cast<int64_t>(sizeof head) && std::memcmp(head, kDoqHeader, sizeof head) == 0;
}
}  // namespace

// Name lookup comes first and content second. An extension in the table gives its code; otherwise
// def stands. Only when the result is still file_unknown and the name holds a full stop is the
// file opened. A DOQ file under an unknown extension is still found, while one named *.doq never
// touches the disk.
int TosFileTypes::getFileTypeEx(const std::string& name, int def) {
  if (name.empty()) return file_unknown;
  int result = def;
  const auto& map = tables().byExtension;
  if (auto it = map.find(extensionOf(name)); it != map.end()) result = it->second;
  // The cheap tests come first, so the file is opened only for dotted names the table did not
  // settle.
  if (result == file_unknown && name.find('.') != std::string::npos && startsWithDoqHeader(name)) result = file_doq;
  return result;
}

// Codes without a row answer "*", the same text the rows use for "no default extension". Row 254
// answers the empty text.
std::string TosFileTypes::getEXT(int ftype) {
  const TfileTypeRow* r = rowOf(ftype);
  return r ? r->ext : "*";
}

// Uses the row's fixed text when it has one. Otherwise the text is built from the default
// extension: code 17 gives "GEO file (*.geo)", and a code without a row gives "* file (*.*)".
// Either text is then handed to unitsSeam::wd with "file types".
std::string TosFileTypes::fileDescription(int ftype) {
  std::string text;
  if (const TfileTypeRow* r = rowOf(ftype); r && r->description) {
    text = r->description;
  } else {
    std::string ext = getEXT(ftype);
    text = platform::upperCase(ext) + " file (*." + ext + ")";
  }
  return unitsSeam::wd("file types", text);
}

// Codes without a row answer file_class_unknown. All others answer their row's class, reserved
// rows included.
int TosFileTypes::FileClass(int fType) {
  const TfileTypeRow* r = rowOf(fType);
  return r ? r->fileClass : file_class_unknown;
}

// Only three classes have names. Every other value, file_class_unknown included, gives the empty
// text.
std::string TosFileTypes::fileclassName(int value) {
  switch (value) {
    case file_class_vector: return "vector";
    case file_class_bitmap: return "bitmap";
    case file_class_dem: return "terrain";
    default: return "";
  }
}

// Answers 0 for codes whose default extension is "*" or empty, such as 62 and 254. Otherwise the
// lowered extension is asked for at 16 or 32 pixels, so code 101 asks for "qydra".
int TosFileTypes::getIcon(int fType, bool small) {
  std::string ext = getEXT(fType);
  if (ext.empty() || ext == "*") return 0;
  return platform::loadFileIcon(platform::lowerCase(ext), small ? 16 : 32);
}

// Draws a tool cursor's picture onto a 32-pixel-square, 24-bit bitmap over red. The picture comes
// from the file that toolCursorFiles lists for that number. A missing entry, an empty file name or
// an unreadable picture resets im; without os, im stays as built. Either way the square then shows
// red wherever im has no pixels.
std::unique_ptr<platform::TBitmap> TosFileTypes::CursorToBitmap(int32_t cursor) {
  constexpr int kSize = 32;
  auto bm = std::make_unique<platform::TBitmap>();
  bm->SetPixelFormat(platform::pf24bit);
  bm->SetSize(kSize, kSize);
  platform::TcursorImage im;
  if (os) {
    const auto& files = os->toolCursorFiles();
    auto it = files.find(cursor);
    std::string error;
    // The hot spot is left empty here; only the pixels are used below.
    if (it == files.end() || it->second.empty() || !platform::cursorFromPng(it->second, {}, im, error))
      im = {};
  }
  for (int y = 0; y < kSize; ++y) {
    uint8_t* row = bm->ScanLine(y);
    for (int x = 0; x < kSize; ++x) {
      // Pixels beyond the picture's width or height count as 0, which is clear.
      uint32_t argb = x < im.width && y < im.height ? im.argb[size_t(y) * im.width + x] : 0;
      // Only alpha 0 counts as clear. 0x00123456 turns red, while 0x80FFFFFF keeps its white, with
      // no blending against the ground.
      if (!(argb >> 24)) argb = 0xFF0000;  // the picture's clear pixels show the red ground
      row[3 * x] = argb & 0xFF;  // blue, green, red in memory
      // For 0xFF336699, the row gets 0x99, 0x66 and 0x33 at 3x, 3x+1 and 3x+2.
      row[3 * x + 1] = (argb >> 8) & 0xFF;
      row[3 * x + 2] = (argb >> 16) & 0xFF;
    }
  }
  return bm;
}
