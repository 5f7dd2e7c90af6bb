// r_SunLoc: the main program's data root (TsunBase), the user's locations (Tlocations, Tloc)
// and the locations file "locations.ini" they are kept in. Latitudes and longitudes are degrees,
// north and east positive; date-times are days since 1899-12-30.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "astro/r_Sun.h"
#include "astro/r_SunLoc_file.h"
#include "core/r_base.h"
#include "core/Tbm24.h"
#include "core/r_bitmapRaw.h"
#include "platform/canvas.h"
#include "platform/datetime.h"
#include "platform/timezones.h"

class TliteDB;

// Label justification codes (the values of the platform's text-alignment flags).
constexpr int32_t kJustifyLeft = 0, kJustifyRight = 2, kJustifyCentre = 6;
constexpr int32_t kJustifyTop = 0, kJustifyBottom = 8;

class Tloc {
 public:
  std::string name;
  platform::TIME_ZONE_INFORMATION tzi;
  int32_t tzIndex = -1;  // in dateman's zone list
  platform::TDateTime dt = 0;  // local date-time at the last setTime
  double lat = 0;
  double long_ = 0;
  int32_t hjustify = kJustifyLeft;
  int32_t vjustify = kJustifyTop;
  bool isDaylight = false;
  bool singleLine = false;
  int32_t xi = 0, yi = 0;  // map anchor for `mapwidth`
  // Its group as the file it was read from held it (the person's lines above its header that go
  // with it, the header, its lines and the blank line after it), and that file's encoding: a save
  // writes each line as it stood but for a value the model changed, wherever the place moved.
  // Empty for a place made in the program.
  std::vector<TlocLine> fileLines;
  size_t fileHeader = 0;
  TlocEncoding fileEncoding = TlocEncoding::bytes;
};

// Key of section "settings" that a start without the data folder writes when it cannot copy the
// default locations: the first start that has them takes them while the file holds no place of the
// user's. A save keeps it until then.
constexpr const char* kDefaultsKey = "default locations";
constexpr const char* kDefaultsToCome = "to come";

// When set, TsunBase loads "locations.ini" from this folder.
extern std::string locationsDir;

class Tlocations {
 public:
  explicit Tlocations(int32_t wid);
  ~Tlocations();  // saveAtEnd
  Tlocations(const Tlocations&) = delete;
  Tlocations& operator=(const Tlocations&) = delete;

  void clear();
  void setlingua(const std::string& value);
  [[nodiscard]] const std::string& language() const { return flanguage; }
  [[nodiscard]] bool isLatin() const { return fIsLatin; }
  [[nodiscard]] TliteDB* wordsDb() const { return fwdb.get(); }
  void setWordsDb(std::unique_ptr<TliteDB> db);
  [[nodiscard]] int getcount() const { return static_cast<int>(a.size()); }
  [[nodiscard]] int count() const { return getcount(); }
  // An index outside the list gives the home location.
  Tloc& getLoc(int index);
  Tloc& item(int index) { return getLoc(index); }
  // Index of the home location; an empty list gets "London" first.
  int getHome();
  void setHome(int index);
  void setTime(platform::TDateTime gmt);
  [[nodiscard]] platform::TDateTime fixedTime() const { return ffix; }
  void setFix(platform::TDateTime x);
  int add();
  void remove(int index);  // the framework's `delete`
  void updatefile() { saveToFile(fname); }
  // why, when given, receives the reason of a failed write. Into its own file, a save writes over
  // no change it has not read: where the file changed on disk since the model read or wrote it
  // (other than the map's centre), and the model holds changes of its own, that version of the file
  // is first kept beside it (keptBeside names it); holding none, it writes nothing.
  bool saveToFile(const std::string& filename, std::string* why = nullptr);
  // Where the last save kept the file as another program left it; empty when it did not.
  [[nodiscard]] const std::string& keptBeside() const { return fkeptBeside; }
  // Whether the file on disk differs from what the model last read or wrote, other than by the
  // map's centre; a file that is gone has nothing to take in or write over.
  [[nodiscard]] bool unseenChange() const;
  // Whether the model holds what its file does not: a save would write other than it would have
  // right after the model last read or wrote the file.
  [[nodiscard]] bool editedSinceRead() const;
  // Reads its own file again; the settings the program changed since it last read or wrote the
  // file keep the program's values. False, the list as it was, where the file cannot be read or is
  // beyond use (an editor's half-written file, another kind of file).
  bool takeIn();
  // Whether its own file is there and beyond use as it now stands; why says why.
  [[nodiscard]] bool damagedOnDisk(std::string* why = nullptr) const;
  // The program's end, when the model changed: a change another program made meanwhile is taken
  // in and what the program changed since (a home chosen on the map) is written into it; where the
  // file cannot be taken in, the save keeps that version beside (keptBeside). False when the file
  // could not be written.
  bool saveAtEnd();
  // A monitor the program found for itself (the one stored is not there): written into the file
  // as it stands, that key alone, and taken as read, so no save counts it a change of the user's.
  // False where the file could not take it: the next save writes it.
  bool setOwnMonitor(const std::string& value);
  void loadfromfile(const std::string& filename);
  // What the last read of a file left out (places that cannot be read, lines of bytes that are no
  // text); a save keeps such a place in the file as it stood.
  [[nodiscard]] const std::vector<TstrayLine>& leftOut() const { return fleftOut; }
  [[nodiscard]] const std::string& filename() const { return fname; }
  // The place an empty list gets ("London", getHome), which no user gave.
  [[nodiscard]] static bool isStandIn(const Tloc& l);

  // A one-line label's text: the place's name, then its time.
  [[nodiscard]] static std::string labelLine(const std::string& name, const std::string& time);
  // Label drawer: every location onto a canvas for a map `width` wide, or one onto an image.
  void Draw(platform::TCanvas& canvas, int width);
  void Draw(Tbm24& rb, int index);
  void DrawRaw(TrawBitmap& rb, int index);

  // The box of the last label drawn, in map pixels: corner, size, margin and half margin.
  struct TlabelBox {
    int x = 0, y = 0, L = 0, U = 0, m = 0, k = 0;
  };
  TlabelBox lastBox;

  platform::TDeviceContext* dc = nullptr;  // context of the last drawing
  std::unique_ptr<Tbm24> bm;  // 500 × 200 label image, made when a label is first drawn into an image
  bool changed = false;
  std::vector<std::unique_ptr<Tloc>> a;
  bool useAmPm = false;
  bool showLocations = true;
  std::string monitor;
  int32_t mapwidth = 0;
  std::string fontname;  // the labels' face; empty until labelFace chooses it
  // The labels' face: fontname, chosen from the installed faces when it is empty.
  const std::string& labelFace();
  std::string username;
  int32_t userNum = 0;
  double localTime = 0;
  double homeTZdiffDt = 0;
  double centreLong = 0;
  double labelMagnify = 1.0;
  std::string homeplace;
  double homeLat = 52.0, homeLong = 0.0;
  bool defaultsToCome = false;  // the file owes the default locations (kDefaultsKey)

 private:
  void take(const TlocationsFile& file);
  void readLocation(const TlocationsFile& file, const TlocGroup& g);
  // The bytes a save writes over a file read as was, its centre written as centre; own: the
  // model's own file.
  [[nodiscard]] std::string written(const TlocationsFile& was, const std::string& centre, bool own) const;
  void knowFile(const std::string& bytes);
  struct Tsettings {
    bool useAmPm = false, showLocations = true;
    double labelMagnify = 1.0;
    std::string homeplace, language, monitor;
  };
  struct Tplace {
    std::string name;
    int32_t tzIndex;
    double lat, long_;
    int32_t hjustify, vjustify;
    bool singleLine;
    bool operator==(const Tplace&) const = default;
  };
  [[nodiscard]] Tsettings settingsNow() const;
  [[nodiscard]] std::vector<Tplace> placesNow() const;
  // What the model held when it last read or wrote its file.
  Tsettings fsettingsKnown;
  std::vector<Tplace> fplacesKnown;
  bool fdefaultsKnown = false;
  std::vector<TstrayLine> fleftOut;
  void anchor(Tloc& l) const;
  void doDraw(platform::TCanvas* canvas, int width, int index, Tbm24* tbm, TrawBitmap* raw);

  platform::TDateTime ffix = 0;
  std::string fname;
  std::string fknown;     // the file as the model last read or wrote it
  std::string fcentreKnown;  // the centre then, as written
  std::string fkeptBeside;
  std::string flanguage;
  bool fIsLatin = false;
  std::unique_ptr<TliteDB> fwdb;
};

class TsunBase : public TqyObject {
 public:
  // `database`: the path of "sky.db"; `width`: the map width the pages draw for.
  TsunBase(const std::string& database, int32_t width);
  ~TsunBase() override;
  [[nodiscard]] const char* unitName() const override { return "r_SunLoc"; }

  [[nodiscard]] const std::string& dataDir() const { return fdir; }
  [[nodiscard]] int32_t width() const { return fwidth; }
  [[nodiscard]] TliteDB* db() const { return fdb.get(); }
  [[nodiscard]] Tlocations& locations() { return *flocations; }
  [[nodiscard]] Tsun& sun() { return *fsun; }
  [[nodiscard]] Tobserver& observer() { return *ob; }

 private:
  int32_t fwidth = 0;
  std::unique_ptr<Tobserver> ob;
  std::unique_ptr<Tsun> fsun;
  std::unique_ptr<TliteDB> fdb;
  std::unique_ptr<Tlocations> flocations;  // freed first: it saves and closes the words database
  std::string fdir;
};
