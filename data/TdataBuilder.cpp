// TdataBuilder: the source packages, the download cache, the attribution file and the order of
// the steps; image resampling and blending shared by the steps. See TdataBuilder.h.
#include "data/TdataBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>

#include <sys/wait.h>

#include "core/r_bitmapRaw.h"

namespace fs = std::filesystem;

namespace kdata {

const std::vector<Tsource>& packageList() {
  // The list is built once, on the first call. This file reads only two fields: the package name,
  // for download, unpack and attribution, and the use text, for ATTRIBUTION.txt.
  static const std::vector<Tsource> list = {
      {"gpredict", "", "", "NASA Blue Marble day images of January, March, May, July and August (2048 px)"},
      {"xplanet-images", "", "", "the night image of city lights (2048 px)"},
      {"xplanet", "", "", "the Yale Bright Star Catalogue (stars/BSC) and constellation figures (arcs/constellations)"},
      {"kstars-data", "", "", "constellation boundaries and names, the moon picture, the 5400 px day image"},
      {"libtimezonemap-data", "", "", "GeoNames cities of 15000 people or more (of 2012), and the country names"},
      {"libgeonames0", "", "", "the towns' time zones, from the GeoNames cities of March 2022 compiled into the library"},
      {"gmt-dcw", "", "", "country and state polygons of the Digital Chart of the World (the index images)"},
  };
  return list;
}

namespace {
std::string shellQuote(const std::string& s) {
  // Each single quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'
  // and the shell passes the text through unchanged.
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads standard output only and strips trailing line ends. The exit status is not looked at, and
// a command that cannot be started gives an empty string.
std::string runCapture(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Runs a command with its standard error joined to its output; its exit status (-1 when it could
// not be run) and the output in `out`.
int runWithOutput(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int status = pclose(p);
  // A command ended by a signal also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// apt's reason in its own words: its last error line (an update that could not fetch the lists
// says so in a warning), else its last line of any kind.
std::string lastAptError(const std::string& output) {
  std::istringstream in(output);
  std::string line, error, last;
  // Trailing CR and spaces are trimmed and blank lines skipped, so last ends as the last line with
  // text.
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    last = line;
    // The last matching line wins, so of several errors the final one is reported.
    if (line.rfind("E: ", 0) == 0 || line.rfind("W: Failed to fetch", 0) == 0) error = line;
  }
  return error.empty() ? last : error;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The licences a Debian copyright file names, in order of first mention.
std::string licencesOf(const std::string& copyright) {
  std::vector<std::string> seen;
  std::istringstream in(copyright);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("License:", 0) != 0) continue;
    // 8 is the length of "License:", so "License: GPL-2+" gives "GPL-2+" once the leading blanks
    // are cut.
    std::string name = line.substr(8);
    name.erase(0, name.find_first_not_of(" \t"));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    // A repeated name is kept once, at its first position.
    if (!name.empty() && std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
  }
  std::string out;
  for (const auto& s : seen) out += (out.empty() ? "" : ", ") + s;
  return out;
}

std::string withSlash(std::string dir) {
  // An empty path stays empty rather than becoming "/".
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}
}  // namespace

TdataBuilder::TdataBuilder(TbuildOptions options) : fopt(std::move(options)) {
  fopt.target = withSlash(fopt.target);
  fopt.cacheDir = withSlash(fopt.cacheDir);
  // Without a source root, the packages are unpacked below the cache folder, in root/.
  froot = withSlash(fopt.sourceRoot.empty() ? fopt.cacheDir + "root/" : fopt.sourceRoot);
  fopt.fontDir = withSlash(fopt.fontDir);
}

bool TdataBuilder::fail(const std::string& message) {
  // The current procedure name, when set, goes in front. ferror keeps the message, and false is
  // returned so that callers can write return fail(...).
  ferror = (procname().empty() ? "" : procname() + ": ") + message;
  seterr(ferror);
  log(ferror);
  return false;
}

void TdataBuilder::say(const std::string& line) const {
  if (fopt.progress) fopt.progress(line);
}

bool TdataBuilder::loadImage(const std::string& relative, platform::TrgbImage& image) {
  std::string err;
  // Image paths are relative to froot, where the packages were unpacked.
  if (!platform::decodeImageFile(froot + relative, image, err)) return fail(err);
  return true;
}

// Steps: a: folders, b: download, c: unpack.
bool TdataBuilder::fetchSources() {
  TprocScope proc(*this, "fetchSources");
  seterr("a");
  const std::string debs = fopt.cacheDir + "debs/";
  std::error_code ec;
  fs::create_directories(debs, ec);
  fs::create_directories(froot, ec);
  if (ec) return fail("cannot make the cache folder " + fopt.cacheDir);
  // apt-get update runs at most once per build, on the first failed download, and is not repeated
  // for later packages.
  bool updated = false;
  for (const auto& src : packageList()) {
    seterr("b");
    auto findDeb = [&]() -> std::string {
      // A match needs the package name followed by an underscore, as in name_version_arch.deb, so
      // xplanet does not pick up an xplanet-images file.
      for (const auto& e : fs::directory_iterator(debs, ec))
        if (e.path().filename().string().rfind(src.package + "_", 0) == 0 && e.path().extension() == ".deb")
          return e.path().string();
      return "";
    };
    std::string deb = findDeb();
    if (deb.empty()) {
      say("fetching " + src.package);
      const std::string cmd = "cd " + shellQuote(debs) + " && apt-get download -q " + shellQuote(src.package);
      std::string said, updateSaid;
      // The retry's output replaces said, so the error reported is from the attempt after the
      // update.
      if (runWithOutput(cmd, said) != 0 && !updated) {
        updated = true;
        runWithOutput("apt-get update -qq", updateSaid);
        runWithOutput(cmd, said);
      }
      deb = findDeb();
      if (deb.empty()) {
        // The update's reason is added only when it differs from the download's.
        const std::string why = lastAptError(said), updateWhy = lastAptError(updateSaid);
        std::string names;
        for (const auto& p : packageList()) names += " " + p.package;
        return fail("cannot download the Debian package " + src.package + ": apt-get said \"" +
                    (why.empty() ? std::string("nothing") : why) + "\"" +
                    (updateWhy.empty() || updateWhy == why ? std::string() : "; apt-get update said \"" + updateWhy + "\"") +
                    ".\n"
                    "Check apt's package sources (/etc/apt/sources.list and sources.list.d) and any proxy "
                    "it goes through (Acquire::http::Proxy, http_proxy), and that the package lists are "
                    "fresh (sudo apt-get update). Or fetch the packages on a machine that can (apt-get "
                    "download" + names + "), put the .deb files in a folder DIR/debs/ here and run the "
                    "builder with --cache DIR.");
      }
    }
    seterr("c");
    const std::string version = runCapture("dpkg-deb -f " + shellQuote(deb) + " Version");
    // The stamp carries the version, so a newer .deb in the cache is unpacked again while an
    // already unpacked version is skipped.
    const std::string stamp = froot + ".unpacked-" + src.package + "-" + version;
    if (!fs::exists(stamp)) {
      say("unpacking " + src.package + " " + version);
      if (std::system(("dpkg-deb -x " + shellQuote(deb) + " " + shellQuote(froot)).c_str()) != 0)
        return fail("cannot unpack " + deb);
      // The stamp is written only after a successful unpack, so an unpack that fails is tried
      // again on the next run.
      std::ofstream(stamp) << version << "\n";
    }
  }
  return true;
}

bool TdataBuilder::writeAttribution() {
  TprocScope proc(*this, "writeAttribution");
  std::error_code ec;
  fs::create_directories(fopt.target + "licences", ec);
  std::ostringstream out;
  out << "The data folder is made by the data builder from these Debian packages.\n"
         "Each package's copyright file, with the full licence texts, is in licences/.\n\n";
  for (const auto& src : packageList()) {
    std::string version = "unknown";
    const std::string prefix = ".unpacked-" + src.package + "-";
    for (const auto& e : fs::directory_iterator(froot, ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) version = name.substr(prefix.size());
    }
    const std::string copyright = froot + "usr/share/doc/" + src.package + "/copyright";
    const std::string text = readText(copyright);
    std::string licence = licencesOf(text);
    if (licence.empty()) licence = text.empty() ? "unknown (no copyright file)" : "see licences/" + src.package + ".copyright";
    if (!text.empty()) fs::copy_file(copyright, fopt.target + "licences/" + src.package + ".copyright",
                                     fs::copy_options::overwrite_existing, ec);
    out << "package: " << src.package << "\nversion: " << version << "\nlicence: " << licence
        << "\nused for: " << src.use << "\n\n";
  }
  out << "package: fonts-open-sans, fonts-cabin (installed)\nlicence: Apache-2.0 (Open Sans), OFL-1.1 (Cabin)\n"
         "used for: resources/ (Cabin stands in for the Railway face)\n";
  // The zones' own places and the offsets every zone is checked by come from the tzdata in use.
  std::string tzdata = runCapture("dpkg-query -W -f '${Version}' tzdata 2>/dev/null");
  if (tzdata.empty()) tzdata = "unknown";
  out << "\npackage: tzdata (installed)\nversion: " << tzdata << "\nlicence: public-domain\n"
         "used for: zone.tab (" << fopt.zoneDir << "): the zones split off since the town lists and the places of "
         "zones no town has; every zone's offsets\n";
  std::ofstream f(fopt.target + "ATTRIBUTION.txt", std::ios::binary);
  f << out.str();
  // A failed flush reports any write failure of the file, including an open that failed.
  if (!f.flush()) return fail("cannot write ATTRIBUTION.txt");
  return true;
}

bool TdataBuilder::build() {
  TprocScope proc(*this, "build");
  std::error_code ec;
  fs::create_directories(fopt.target, ec);
  if (ec) return fail("cannot make the data folder " + fopt.target);
  // The attribution file marks a finished folder: a build that stops half way leaves none.
  fs::remove(fopt.target + "ATTRIBUTION.txt", ec);
  // Without fetch, froot must already hold the unpacked packages.
  if (fopt.fetch && !fetchSources()) return false;
  say("map images " + std::to_string(fopt.mapWidth));
  // The first failing step ends the build, leaving no ATTRIBUTION.txt.
  if (!buildMaps(fopt.mapWidth, "months")) return false;
  if (fopt.with3840) {
    say("map images 3840");
    // The 3840 images are an extra set, made only when with3840 is set.
    if (!buildMaps(3840, "single")) return false;
  }
  say("words.db");
  if (!buildWords()) return false;
  say("places.db, zones.db");
  if (!buildPlaces()) return false;
  say("sky.db");
  if (!buildSky()) return false;
  say("bitmaps, fonts, sound, locations.ini");
  if (!buildFiles()) return false;
  say("preview.bmp");
  if (!buildPreview()) return false;
  // Written last: its time tells when the folder was completed.
  return writeAttribution();
}

// ---- images

platform::TrgbImage resizeImage(const platform::TrgbImage& src, int w, int h) {
  platform::TrgbImage out;
  // An empty source or a non-positive size gives an empty image.
  if (src.empty() || w <= 0 || h <= 0) return out;
  out.width = w;
  out.height = h;
  out.rgb.resize(size_t(w) * h * 3);
  // sx and sy are source pixels per target pixel. Area averaging runs only when both axes shrink
  // or keep their size; bilinear sampling runs otherwise, even when one axis shrinks.
  const double sx = double(src.width) / w, sy = double(src.height) / h;
  if (sx >= 1 && sy >= 1) {
    // Area average: each target pixel takes the source area it covers, edges weighted.
    for (int y = 0; y < h; ++y) {
      const double y0 = y * sy, y1 = (y + 1) * sy;
      for (int x = 0; x < w; ++x) {
        const double x0 = x * sx, x1 = (x + 1) * sx;
        double acc[3] = {0, 0, 0}, wsum = 0;
        // Example: 5 source pixels into 2 gives sx = 2.5. Target 0 spans 0 to 2.5, taking pixels 0
        // and 1 with weight 1 and pixel 2 with weight 0.5, so wsum is 2.5.
        for (int yy = int(y0); yy < std::min(int(std::ceil(y1)), src.height); ++yy) {
          const double wy = std::min(y1, yy + 1.0) - std::max(y0, double(yy));
          for (int xx = int(x0); xx < std::min(int(std::ceil(x1)), src.width); ++xx) {
            const double wgt = wy * (std::min(x1, xx + 1.0) - std::max(x0, double(xx)));
            const uint8_t* p = src.pixel(xx, yy);
            for (int c = 0; c < 3; ++c) acc[c] += p[c] * wgt;
            wsum += wgt;
          }
        }
        uint8_t* q = out.pixel(x, y);
        // Dividing by wsum, the covered area, keeps the average right where a span is cut off by
        // the image border.
        for (int c = 0; c < 3; ++c) q[c] = uint8_t(std::lround(acc[c] / wsum));
      }
    }
    return out;
  }
  // Bilinear between source pixel centres.
  for (int y = 0; y < h; ++y) {
    // Pixel centres are matched and clamped to the image. Doubling 2 pixels to 4 gives sx = 0.5:
    // target 0 maps to -0.25 and is held at pixel 0, and target 1 maps to 0.25, a quarter of the
    // way to pixel 1.
    const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, double(src.height - 1));
    // At the last row or column, both neighbours are the same pixel.
    const int y0 = int(fy), y1 = std::min(y0 + 1, src.height - 1);
    const double ty = fy - y0;
    for (int x = 0; x < w; ++x) {
      const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, double(src.width - 1));
      const int x0 = int(fx), x1 = std::min(x0 + 1, src.width - 1);
      const double tx = fx - x0;
      uint8_t* q = out.pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const double top = src.pixel(x0, y0)[c] * (1 - tx) + src.pixel(x1, y0)[c] * tx;
        const double bottom = src.pixel(x0, y1)[c] * (1 - tx) + src.pixel(x1, y1)[c] * tx;
        q[c] = uint8_t(std::lround(top * (1 - ty) + bottom * ty));
      }
    }
  }
  return out;
}

platform::TrgbImage blendImages(const platform::TrgbImage& a, const platform::TrgbImage& b, double t) {
  platform::TrgbImage out = a;
  // Images of different sizes give an unchanged copy of a.
  if (a.width != b.width || a.height != b.height) return out;
  // t = 0 gives a and t = 1 gives b. The difference is taken in int, so a b below a gives a
  // negative step rather than wrapping.
  for (size_t i = 0; i < out.rgb.size(); ++i) out.rgb[i] = uint8_t(std::lround(a.rgb[i] + (b.rgb[i] - a.rgb[i]) * t));
  return out;
}

void toBitmap24(const platform::TrgbImage& src, TrawBitmap24& rb) {
  rb.setsize(src.width, src.height);
  for (int y = 0; y < src.height; ++y) {
    uint8_t* row = rb.rowPt(y);
    // A missing row ends the copy, leaving the rest of the bitmap as setsize left it.
    if (!row) return;
    for (int x = 0; x < src.width; ++x) {
      const uint8_t* p = src.pixel(x, y);
      // The bitmap rows hold blue, green, red, the reverse of the source's RGB.
      row[3 * x] = p[2];
      row[3 * x + 1] = p[1];
      row[3 * x + 2] = p[0];
    }
  }
}

std::vector<platform::TrgbImage> interpolateMonths(const std::vector<std::pair<int, platform::TrgbImage>>& known) {
  std::vector<platform::TrgbImage> months(12);
  if (known.empty()) return months;
  std::map<int, const platform::TrgbImage*> byMonth;
  // Months are wrapped into 0 to 11, so -1 becomes 11 and 13 becomes 1. A later image for the same
  // month replaces an earlier one.
  for (const auto& [m, im] : known) byMonth[((m % 12) + 12) % 12] = &im;
  for (int m = 0; m < 12; ++m) {
    if (auto it = byMonth.find(m); it != byMonth.end()) {
      months[m] = *it->second;
      continue;
    }
    // back and ahead step to the nearest known month on each side, wrapping over the year end;
    // since at least one month is known, both loops stop. With months 7 and 0 known, month 10
    // finds 7 three back and 0 two ahead.
    int back = 1, ahead = 1;
    while (!byMonth.count((m - back + 12) % 12)) ++back;
    while (!byMonth.count((m + ahead) % 12)) ++ahead;
    // The weight back/(back + ahead) leans toward the nearer image. For month 10 above, t = 3/5 =
    // 0.6 of month 0's image.
    months[m] = blendImages(*byMonth[(m - back + 12) % 12], *byMonth[(m + ahead) % 12], double(back) / (back + ahead));
  }
  return months;
}

// ---- coordinates

namespace {
constexpr double kDeg = M_PI / 180.0;
constexpr double kObliquityJ2000 = 23.4392911;  // degrees, the mean obliquity at J2000.0
// The galactic pole and the galactic longitude of the celestial pole, J2000 (IAU 1958 system
// carried to J2000).
constexpr double kPoleRa = 192.85948, kPoleDec = 27.12825, kNcpLong = 122.93192;
double wrap360(double a) {
  a = std::fmod(a, 360.0);
  // fmod keeps the sign, so -30 becomes 330.
  return a < 0 ? a + 360.0 : a;
}
}  // namespace

void equatorialToEcliptic(double ra, double dec, double& lon, double& lat) {
  const double e = kObliquityJ2000 * kDeg, a = ra * kDeg, d = dec * kDeg;
  lat = std::asin(std::sin(d) * std::cos(e) - std::cos(d) * std::sin(e) * std::sin(a)) / kDeg;
  // atan2 keeps the longitude's quadrant, and wrap360 then puts the result in 0 to 360.
  lon = wrap360(std::atan2(std::sin(a) * std::cos(e) + std::tan(d) * std::sin(e), std::cos(a)) / kDeg);
}

void equatorialToGalactic(double ra, double dec, double& l, double& b) {
  const double a = ra * kDeg, d = dec * kDeg, ap = kPoleRa * kDeg, dp = kPoleDec * kDeg;
  const double sinb = std::sin(d) * std::sin(dp) + std::cos(d) * std::cos(dp) * std::cos(a - ap);
  // The clamp keeps rounding just past ±1 out of asin.
  b = std::asin(std::clamp(sinb, -1.0, 1.0)) / kDeg;
  const double y = std::cos(d) * std::sin(a - ap);
  const double x = std::sin(d) * std::cos(dp) - std::cos(d) * std::sin(dp) * std::cos(a - ap);
  // The longitude is measured from the celestial pole's galactic longitude, against the position
  // angle from the galactic pole.
  l = wrap360(kNcpLong - std::atan2(y, x) / kDeg);
}

}  // namespace kdata
