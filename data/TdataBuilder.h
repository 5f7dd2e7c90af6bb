// TdataBuilder: makes the programs' data folder (map image containers, the sky, words, places
// and zones databases, bitmaps, fonts, a sound and a default locations file) from freely
// licensed data in Debian packages, fetched into a download cache outside the repository.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/r_base.h"
#include "platform/datetime.h"
#include "platform/imagecodec.h"

class TrawBitmap24;

namespace kdata {

// A Debian package the folder is made from, as recorded in the attribution file.
struct Tsource {
  std::string package;
  std::string version;  // "unknown" when the package was not fetched by this builder
  std::string licence;  // the licences named by the package's copyright file
  std::string use;      // what the folder takes from it
};

struct TbuildOptions {
  std::string target;         // the data folder, with a trailing "/"
  std::string cacheDir;       // download cache: "debs/" and the unpacked "root/" below it
  std::string sourceRoot;     // where the packages' files lie; empty: cacheDir + "root/"
  bool fetch = true;          // fetch and unpack the packages first (apt-get download, dpkg-deb -x)
  int mapWidth = 1920;        // frame width of the main container (height is half)
  bool with3840 = false;      // also the 3840 container
  int skyWidth = 1440;        // width of the night-sky image (height is half)
  std::string fontDir = "/usr/share/fonts/";
  // The tzdata the programs convert by: its zone.tab gives the zones split off since the town lists.
  std::string zoneDir = "/usr/share/zoneinfo/";
  platform::TDateTime asOf = 0;  // the moment (UTC) from which zones are compared; 0: the clock's
  std::function<void(const std::string&)> progress;  // one line per step
};

// The Debian packages of a full build, with what each one gives.
const std::vector<Tsource>& packageList();

// A town of the place list, or a zone's own place where no town has that zone.
struct Ttown {
  std::string iso2, name;
  std::string admin1;  // the list's code of its first-level region; empty for a zone's place
  double lat = 0, lon = 0;
  long long population = 0;
  std::string iana;  // tzdata zone
  std::string zone;  // Windows key name, the one its time is converted by
};
// A country of the place list (GeoNames' country table).
struct Tcountry {
  std::string iso3, name, capital;
};
// A line of tzdata's zone.tab: a zone with its country and principal place.
struct TzoneTabRow {
  std::string iso2;
  double lat = 0, lon = 0;
  std::string iana;
};

class TdataBuilder : public TqyObject {
 public:
  explicit TdataBuilder(TbuildOptions options);
  [[nodiscard]] const char* unitName() const override { return "TdataBuilder"; }

  // Everything, in order; false at the first failure (reason in lastError).
  bool build();

  // ---- the steps
  bool fetchSources();
  bool buildMaps(int width, const std::string& daySource);  // "<width>.bin"
  // Frames 13 and 14 of a container: country rows and zone rows (blue 255: none).
  bool buildIndexFrames(int width, platform::TrgbImage& country, platform::TrgbImage& zone);
  bool buildWords();                                          // "words.db"
  bool buildPlaces();                                         // "places.db" and "zones.db"
  // The towns with today's zones, read once for the places and the zone index.
  bool loadTowns();
  bool buildSky();                                            // "sky.db"
  bool buildFiles();  // "moon.bmp", "world 600.bmp", fonts, "sound_beep.wav", "locations.ini"
  bool buildPreview();  // "preview.bmp", rendered from "1920.bin" and "locations.ini"
  bool writeAttribution();                                    // "ATTRIBUTION.txt", "licences/"

  [[nodiscard]] const std::string& lastError() const { return ferror; }
  [[nodiscard]] std::string sourcePath(const std::string& relative) const { return froot + relative; }

 private:
  bool fail(const std::string& message);
  // The moment zones are compared from: the option's, else the clock's.
  [[nodiscard]] platform::TDateTime zoneMoment() const;
  void say(const std::string& line) const;
  bool loadImage(const std::string& relative, platform::TrgbImage& image);

  TbuildOptions fopt;
  std::string froot;
  std::string ferror;
  bool townsLoaded = false;
  std::vector<Ttown> ftowns;
  std::map<std::string, Tcountry> fcountries;  // by ISO alpha-2
};

// ---- pieces the steps are made of (exposed for the tests)

// Resampled to w x h: area-averaged when shrinking, bilinear when enlarging.
platform::TrgbImage resizeImage(const platform::TrgbImage& src, int w, int h);
// a + (b - a) * t per channel, rounded.
platform::TrgbImage blendImages(const platform::TrgbImage& a, const platform::TrgbImage& b, double t);
// Copies RGB pixels (top row first) into a 24-bit buffer of the same size.
void toBitmap24(const platform::TrgbImage& src, TrawBitmap24& rb);

// The twelve monthly day images from those of some months (index 0 = January): a month without
// an image lies between its nearest neighbours with one, going round the year.
std::vector<platform::TrgbImage> interpolateMonths(const std::vector<std::pair<int, platform::TrgbImage>>& known);

// The towns' zones. Each step is given the moment from which zones are compared over a year.
double townDistanceKm(double lat1, double lon1, double lat2, double lon2);
// Whether two tzdata zones keep the same offsets through the year from `from` (UTC).
bool sameOffsetsForAYear(const std::string& a, const std::string& b, platform::TDateTime from);
std::vector<TzoneTabRow> parseZoneTab(const std::string& text);
// Each town takes the zone of the same town in a newer list: of the same name within 25 km, else
// the nearest within 5 km. A town the newer list lacks takes the zone of its nearest newer town
// only where towns of its country moved from its zone to that one.
void takeNewerZones(std::vector<Ttown>& towns, const std::vector<Ttown>& newer);
// The zones of zone.tab (of `countries`) that no town has. Where a town lies within 25 km of the
// zone's principal place and keeps other offsets, the towns of its region with its zone take the
// new one (those nearer the new zone's place than the old one's, where the old zone's place is of
// that region too); where none lies that near, the zone's own place is added as a town named by
// ICU's exemplar city. Returns the places added.
int addSplitZones(std::vector<Ttown>& towns, const std::vector<TzoneTabRow>& zoneTab,
                  const std::set<std::string>& countries, platform::TDateTime from);
// The Windows zone of each town: ICU's where the zone its conversions follow keeps the town's
// offsets over the coming year, else the first that does (one of the country's zones first), else
// (a clock no Windows zone keeps, Troll's) the one that keeps today's offset longest. A town whose
// zone ICU maps to none, and none keeps today, is left out.
void giveWindowsZones(std::vector<Ttown>& towns, const std::vector<TzoneTabRow>& zoneTab, platform::TDateTime from);
// The towns compiled into libgeonames, through its calls; false with the reason.
bool readNewerTowns(const std::string& library, std::vector<Ttown>& out, std::string& error);

// "URSA MAJOR" as "Ursa Major": a capital at the start and after a blank only.
std::string titleCase(const std::string& upper);

// Equatorial (J2000, degrees) to ecliptic and to galactic coordinates, degrees, longitude 0..360.
void equatorialToEcliptic(double ra, double dec, double& lon, double& lat);
void equatorialToGalactic(double ra, double dec, double& l, double& b);

// A 16-bit mono PCM wave file of a short tone that fades in and out.
std::vector<uint8_t> beepWave(double hertz, double seconds, int sampleRate);

// The tool cursor pictures, "<folder><resource in lower case>.png" for every cursor resource:
// TosFonts::toolCursorSize square, magenta where transparent, pointing at TosFonts::toolCursorHot.
bool writeToolCursors(const std::string& folder, std::string& error);

// The default "locations.ini": CR LF lines, a settings section and a dozen cities.
std::string defaultLocationsIni();

}  // namespace kdata
