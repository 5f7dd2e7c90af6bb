// r_SunLoc: the locations model and the locations file. The file is an ini text: section
// "settings", then one section "location N" per location; numbers are written with a full stop
// and read with a full stop or a decimal comma. It is read as r_SunLoc_file reads it, and a save
// writes each line the model did not change as it stood.
#include "astro/r_SunLoc.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "astro/r_SunLoc_file.h"
#include "astro/r_sunLite.h"
#include "core/TQYini.h"
#include "core/os_files.h"
#include "core/os_numbertext.h"
#include "core/r_LiteIni.h"
#include "core/r_date.h"
#include "core/r_fileBase.h"
#include "core/r_log.h"
#include "platform/TStringList.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "storage/r_sqlite.h"

std::string locationsDir;

namespace {
constexpr const char* kSettings = "settings";
constexpr const char* kDefaultZone = "GMT Standard Time";
// The place an empty list gets, which no user gave.
constexpr const char* kStandInName = "London";
constexpr double kStandInLat = 51.5, kStandInLong = -0.116667;

TdateMan& calendar() { return createDateman(); }

int zoneIndexOf(const std::string& name) { return calendar().TimeZones().indexOf(name); }

std::string fixed(double v, int decimals) {
  static const TosNumberText plain;
  const TosNumberText& n = os ? static_cast<const TosNumberText&>(*os) : plain;
  return n.DoubleToStrUK(v, decimals);
}

std::string hText(int32_t code) { return code == kJustifyRight ? "right" : code == kJustifyCentre ? "centre" : "left"; }
std::string vText(int32_t code) { return code == kJustifyBottom ? "bottom" : code == kJustifyCentre ? "centre" : "top"; }
int32_t hCode(const std::string& s) { return s == "right" ? kJustifyRight : s == "centre" ? kJustifyCentre : kJustifyLeft; }
int32_t vCode(const std::string& s) { return s == "bottom" ? kJustifyBottom : s == "centre" ? kJustifyCentre : kJustifyTop; }

// unread, when given, receives why a file that is there could not be read; empty when it was.
std::string fileBytes(const std::string& filename, std::string* unread = nullptr) {
  std::string bytes, why;
  if (r_fileBase::FileExists(filename) && !platform::readWholeFile(filename, bytes)) {
    why = platform::lastErrorText();
    log("locations file " + filename + " cannot be read: " + why);
    bytes.clear();
  }
  if (unread) *unread = why;
  return bytes;
}

// One file by identity (a link, another spelling of its path), not by its name's letters.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(a, b, ec);
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
bool usersPlaceIn(const std::vector<std::unique_ptr<Tloc>>& a) {
  return std::any_of(a.begin(), a.end(), [](const auto& l) { return !Tlocations::isStandIn(*l); });
}
}  // namespace

// ---- Tlocations -----------------------------------------------------------------------------------

Tlocations::Tlocations(int32_t wid) : mapwidth(wid) {
  showLocations = true;
  monitor = settings().readString(kSettings, "monitor", "");
  labelMagnify = 1.0;
  setlingua("English");
  homeLat = 52.0;
  homeLong = 0.0;
  // The labels' face is chosen when they are first drawn: asking which faces are installed reads
  // the system's font configuration, which a start-up that shows no label yet does not need.
}

const std::string& Tlocations::labelFace() {
  if (!fontname.empty()) return fontname;
  TmapText& text = mapText();
  if (mapwidth > 1920 && text.faceInstalled("Gill Sans MT")) fontname = "Gill Sans MT";
  else if (text.faceInstalled("Open Sans")) fontname = "Open Sans";
  else fontname = text.sansFace();
  return fontname;
}

Tlocations::~Tlocations() { saveAtEnd(); }

bool Tlocations::saveAtEnd() {
  if (!changed) return true;
  // At the end no one is left to read where a version was kept: a change another program made is
  // taken in, and what the program changed since (a home chosen on the map) is written into it.
  try {
    if (unseenChange() && takeIn() && !editedSinceRead()) {
      changed = false;
      return true;
    }
  } catch (const std::exception& e) {
    log(std::string("locations file ") + fname + " not taken in at the end: " + e.what());
    return false;
  }
  if (!saveToFile(fname)) return false;
  changed = false;
  return true;
}

void Tlocations::clear() { a.clear(); }

void Tlocations::setWordsDb(std::unique_ptr<TliteDB> db) {
  fwdb = std::move(db);
  setlingua(flanguage);
}

void Tlocations::setlingua(const std::string& value) {
  flanguage = value;
  fIsLatin = fwdb && fwdb->valid() &&
             fwdb->getColumnValue("languages", "latin", TwhereClause::equals("name", value)) == "yes";
}

Tloc& Tlocations::getLoc(int index) {
  if (index < 0 || index >= getcount()) index = getHome();
  return *a[static_cast<size_t>(index)];
}

int Tlocations::getHome() {
  int home = -1;
  for (int i = 0; i < getcount() && home < 0; ++i)
    if (a[static_cast<size_t>(i)]->name == homeplace) home = i;
  if (home < 0 && !a.empty()) {
    home = 0;
    homeplace = a[0]->name;
  }
  if (home < 0) {
    home = add();
    Tloc& l = *a[static_cast<size_t>(home)];
    l.name = kStandInName;
    // London keeps British summer time, so it gets the zone with the UK's rules.
    l.tzi = calendar().getTzi(kDefaultZone);
    l.tzIndex = zoneIndexOf(kDefaultZone);
    l.lat = kStandInLat;
    l.long_ = kStandInLong;
    anchor(l);
    homeplace = l.name;
  }
  homeLat = a[static_cast<size_t>(home)]->lat;
  homeLong = a[static_cast<size_t>(home)]->long_;
  return home;
}

void Tlocations::setHome(int index) {
  if (index < 0 || index >= getcount()) index = getHome();
  const Tloc& l = *a[static_cast<size_t>(index)];
  homeplace = l.name;
  homeLat = l.lat;
  homeLong = l.long_;
}

void Tlocations::setTime(platform::TDateTime gmt) {
  if (ffix != 0) return;
  TdateMan& dm = calendar();
  const platform::SYSTEMTIME sys = dm.DateTimeToSysTime(gmt);
  const int home = a.empty() ? -1 : getHome();
  for (size_t i = 0; i < a.size(); ++i) {
    Tloc& l = *a[i];
    platform::SYSTEMTIME local;
    if (!platform::systemTimeToTzSpecificLocalTime(&l.tzi, sys, local)) continue;
    l.dt = dm.SysTimeToDateTime(local);
    l.isDaylight = platform::isDaylightAt(l.tzi, sys);
    if (static_cast<int>(i) == home) homeTZdiffDt = l.dt - gmt;
  }
}

void Tlocations::setFix(platform::TDateTime x) {
  ffix = 0;
  setTime(x != 0 ? x : calendar().getgmtDt());
  ffix = x;
}

void Tlocations::anchor(Tloc& l) const {
  const platform::TPoint p = mapAnchor(l.lat, l.long_, mapwidth);
  l.xi = p.X;
  l.yi = p.Y;
}

int Tlocations::add() {
  auto l = std::make_unique<Tloc>();
  l->name = "New location";
  l->tzi = calendar().getTzi("UTC");
  l->tzIndex = zoneIndexOf("UTC");
  anchor(*l);
  a.push_back(std::move(l));
  return getcount() - 1;
}

void Tlocations::remove(int index) {
  if (index < 0 || index >= getcount()) return;
  a.erase(a.begin() + index);
}

namespace {
const std::vector<std::string> kSettingsKeys = {"base directory", "12 hour clock", "show locations", "centre long",
                                                "label magnify", "home", "language", "monitor", kDefaultsKey};
const std::vector<std::string> kPlaceKeys = {"name", "windows name", "lat", "long", "hjustify", "vjustify", "single line"};

// The value of the settings' "centre long" as the file holds it; empty when it holds none.
std::string centreIn(const std::string& bytes) {
  return readLocationsFile(bytes).readString(kSettings, "centre long", "");
}

// A free name beside the file for the version of it another program left: "locations (as changed
// 2026-12-15 22.41.07).ini".
std::string besideName(const std::string& filename) {
  const std::string folder = r_fileBase::ExtractFilePath(filename);
  std::string stem = filename.substr(folder.size()), ext;
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) {
    ext = stem.substr(dot);
    stem.resize(dot);
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H.%M.%S", &local);
  std::string name = folder + stem + " (as changed " + when + ")" + ext;
  for (int n = 2; r_fileBase::FileExists(name); ++n) name = folder + stem + " (as changed " + when + " " + std::to_string(n) + ")" + ext;
  return name;
}

// A value the model writes, and whether a value the file holds reads as it: "59.9" is the latitude
// 59.90000000 and stays as written, "Centre" reads as left and is no centre.
struct Tvalue {
  std::string key, text;
  std::function<bool(const std::string&)> alike;
  bool needed = true;  // a missing key is added: the readers would take another value
};
Tvalue textValue(const std::string& key, const std::string& text) {
  return {key, text, [text](const std::string& v) { return v == text; }};
}
// A key the readers take a default for: a group that lacks it gets it only where the model's value
// is another, so a place added by hand with its name, lat and long alone stays so.
Tvalue orDefault(Tvalue v, const std::string& missingReads) {
  v.needed = !v.alike(missingReads);
  return v;
}

// The text a save writes: lines appended as they stand, with the line end most lines of the file
// have for the lines written anew.
class Tout {
 public:
  explicit Tout(std::string end) : fend(std::move(end)) {}
  const std::string& end() const { return fend; }
  const std::string& text() const { return ftext; }
  // A line with its own end: the line before it gets one where it had none (the file's last).
  void line(std::string_view bytes) {
    if (!ftext.empty() && ftext.back() != '\n' && ftext.back() != '\r') ftext += fend;
    // A blank line of a line feed after one ended by a lone carriage return would end that one.
    if (!ftext.empty() && ftext.back() == '\r' && bytes.starts_with('\n')) ftext += '\n';
    ftext += bytes;
    const std::string_view content = bytes.substr(0, bytes.size() - iniLineEnd(bytes).size());
    const size_t first = content.find_first_not_of(" \t");
    fnote = isIniNote(content);
    fapart = first == std::string_view::npos || fnote;
    fgrouped = fgrouped || (first != std::string_view::npos && content[first] == '[');
  }
  void newLine(const std::string& text) { line(text + fend); }
  // A group written anew stands apart from the group before it; a note above it stays there.
  void apart() {
    if (!ftext.empty() && !fapart) line(fend);
    else groupFollows();
  }
  // A note that ended a group (the file's last line) would be read as the note of a group written
  // right after it: a blank line keeps it in its own. Notes above the first group stay there.
  void groupFollows() {
    if (fnote && fgrouped) line(fend);
  }

 private:
  std::string fend, ftext;
  bool fapart = true;     // the last line is blank or a note
  bool fnote = false;     // the last line is a note
  bool fgrouped = false;  // a group header has been written
};

// A group's lines as they stood, each value the model writes in place of a line that reads
// otherwise, the keys no reader of ours knows where they stood, the values it lacks after its last
// key. A header or key line whose bytes a file of the target's encoding reads otherwise is written
// as the text the model read. A key the model knows and does not write (a single line unset), and
// a key given twice, is left out.
void writeGroup(Tout& out, const std::vector<TlocLine>& lines, size_t header, TlocEncoding from, TlocEncoding to,
                const std::string& name, const std::vector<Tvalue>& values, const std::vector<std::string>& known) {
  auto kept = [&](const TlocLine& l) {
    if (readLineAs(l.bytes, from) == readLineAs(l.bytes, to)) out.line(l.bytes);
    else out.line(l.text + std::string(iniLineEnd(l.bytes)));
  };
  size_t lastKey = header;
  for (size_t i = header + 1; i < lines.size(); ++i)
    if (lines[i].kind == TlocLine::Kind::key) lastKey = i;
  std::vector<bool> done(values.size(), false);
  for (size_t i = 0; i < lines.size(); ++i) {
    const TlocLine& l = lines[i];
    if (i == header) {
      if (l.key == name) kept(l);
      else out.line("[" + name + "]" + std::string(iniLineEnd(l.bytes)));
    } else if (i > header && l.kind == TlocLine::Kind::key) {
      const auto v = std::find_if(values.begin(), values.end(), [&](const Tvalue& x) { return x.key == l.key; });
      const size_t at = static_cast<size_t>(v - values.begin());
      if (v != values.end() && !done[at]) {
        done[at] = true;
        if (v->alike(l.value)) kept(l);
        else out.line(v->key + "=" + v->text + std::string(iniLineEnd(l.bytes)));
      } else if (v == values.end() && std::find(known.begin(), known.end(), l.key) == known.end()) {
        kept(l);
      }
    } else {
      out.line(l.bytes);
    }
    if (i == lastKey)
      for (size_t k = 0; k < values.size(); ++k)
        if (!done[k] && values[k].needed) out.newLine(values[k].key + "=" + values[k].text);
  }
}
void writeNewGroup(Tout& out, const std::string& name, const std::vector<Tvalue>& values) {
  out.apart();
  out.newLine("[" + name + "]");
  for (const Tvalue& v : values) out.newLine(v.key + "=" + v.text);
  out.line(out.end());
}
}  // namespace

std::string Tlocations::written(const TlocationsFile& was, const std::string& centre, bool own) const {
  Tout out(was.lines.empty() ? std::string("\r\n") : was.usualEnd);
  const TlocEncoding target = was.encoding;
  // The person's notes and blank lines above the first group stay there; text there is no one's.
  for (size_t i = 0; i < was.headEnd(); ++i)
    if (was.lines[i].kind == TlocLine::Kind::blank || was.lines[i].kind == TlocLine::Kind::note) out.line(was.lines[i].bytes);

  const int magnify = static_cast<int>(platform::Round(labelMagnify * 100));
  std::vector<Tvalue> settingValues = {
      textValue("base directory", os ? os->basedir() : ""),
      orDefault({"12 hour clock", useAmPm ? "yes" : "no", [this](const std::string& v) { return (v == "yes") == useAmPm; }}, "no"),
      orDefault({"show locations", showLocations ? "yes" : "no",
                 [this](const std::string& v) { return (v != "no") == showLocations; }},
                "yes"),
      orDefault({"centre long", centre,
                 [centre](const std::string& v) {
                   double c = 0;
                   return v == centre || (!centre.empty() && readDegrees(v, 360, c) && fixed(c, 2) == centre);
                 }},
                "0"),
      orDefault({"label magnify", std::to_string(magnify),
                 [magnify](const std::string& v) { return TosNumberText::StrToInt(v) == magnify; }},
                "100"),
      orDefault(textValue("home", homeplace), ""),
      orDefault(textValue("language", flanguage), "English"),
      orDefault(textValue("monitor", monitor), "")};
  // The default locations a start without the data folder could not copy stay owed until the
  // list holds a place of the user's; an export owes nothing.
  if (defaultsToCome && !usersPlaceIn(a) && own) settingValues.push_back(textValue(kDefaultsKey, kDefaultsToCome));

  // What the file holds besides the places the model took from it stays where it stood: the
  // settings, groups of the user's own ("[notes]", "[location ideas]") and places no reader takes
  // (a latitude beyond the pole), each after as many places as stood before it. The places are
  // written in the model's order, numbered anew past the names those groups hold, so an old
  // "[location 5]" is not one of them.
  std::vector<std::pair<const TlocGroup*, size_t>> kept;
  std::set<std::string> names;
  size_t takenBefore = 0;
  for (const TlocGroup& g : was.groups) {
    if (g.taken()) {
      ++takenBefore;
      continue;
    }
    kept.emplace_back(&g, takenBefore);
    names.insert(lowerAscii(g.name));
  }
  int number = 0;
  auto placeName = [&] {
    std::string name;
    do name = "location " + std::to_string(++number);
    while (names.contains(name));
    return name;
  };
  const TStringList& zones = calendar().TimeZones();
  auto writePlace = [&](const Tloc& l) {
    const std::string name = placeName();
    std::vector<Tvalue> values = {
        // Without a name a place takes its group's, which numbering anew may change.
        orDefault(textValue("name", l.name), name),
        // An unknown zone was read as the default zone's rules; its name stays as the person wrote it.
        orDefault({"windows name", l.tzIndex >= 0 && l.tzIndex < zones.count() ? zones[l.tzIndex] : std::string(kDefaultZone),
                   [&l](const std::string& v) { return zoneIndexOf(v) == l.tzIndex; }},
                  kDefaultZone),
        {"lat", fixed(l.lat, 8), [&l](const std::string& v) {
           double d = 0;
           return placeDegrees(v, 90, d) && d == l.lat;
         }},
        {"long", fixed(l.long_, 8), [&l](const std::string& v) {
           double d = 0;
           return placeDegrees(v, 180, d) && d == l.long_;
         }},
        orDefault({"hjustify", hText(l.hjustify), [&l](const std::string& v) { return hCode(v) == l.hjustify; }}, "left"),
        orDefault({"vjustify", vText(l.vjustify), [&l](const std::string& v) { return vCode(v) == l.vjustify; }}, "top")};
    if (l.singleLine) values.push_back({"single line", "1", [](const std::string& v) { return TosNumberText::StrToInt(v) == 1; }});
    if (l.fileLines.empty()) {
      writeNewGroup(out, name, values);
    } else {
      out.groupFollows();
      writeGroup(out, l.fileLines, l.fileHeader, l.fileEncoding, target, name, values, kPlaceKeys);
    }
  };
  size_t placesWritten = 0;
  auto placesUpTo = [&](size_t n) {
    for (; placesWritten < std::min(n, a.size()); ++placesWritten) writePlace(*a[placesWritten]);
  };
  const TlocGroup* settingsGroup = was.settings();
  if (!settingsGroup) writeNewGroup(out, kSettings, settingValues);
  for (const auto& [g, after] : kept) {
    placesUpTo(after);
    out.groupFollows();
    if (g == settingsGroup) {
      const std::vector<TlocLine> lines(was.lines.begin() + static_cast<std::ptrdiff_t>(g->from),
                                        was.lines.begin() + static_cast<std::ptrdiff_t>(g->to));
      writeGroup(out, lines, g->header - g->from, target, target, g->name, settingValues, kSettingsKeys);
      continue;
    }
    for (size_t i = g->from; i < g->to; ++i) out.line(was.lines[i].bytes);
  }
  placesUpTo(a.size());
  for (size_t i = was.tailFrom(); i < was.lines.size(); ++i) out.line(was.lines[i].bytes);
  // A place no reader takes for a missing lat or long, left last by the places deleted after it,
  // would read as a file cut inside it: a blank line ends it whole, as the next group's header did.
  if (was.damaged.empty() && !readLocationsFile(out.text()).damaged.empty()) out.line(out.end());
  return encodeLocations(out.text(), target);
}

Tlocations::Tsettings Tlocations::settingsNow() const {
  return {useAmPm, showLocations, labelMagnify, homeplace, flanguage, monitor};
}

std::vector<Tlocations::Tplace> Tlocations::placesNow() const {
  std::vector<Tplace> out;
  for (const auto& l : a) out.push_back({l->name, l->tzIndex, l->lat, l->long_, l->hjustify, l->vjustify, l->singleLine});
  return out;
}

bool Tlocations::takeIn() {
  std::string unread;
  const std::string bytes = fileBytes(fname, &unread);
  if (!unread.empty()) return false;
  const TlocationsFile file = readLocationsFile(bytes);
  if (!file.damaged.empty()) {
    // Half written by an editor, or another kind of file: the list stays what the program read.
    log("locations file " + fname + " is not taken in: " + file.damaged);
    return false;
  }
  const Tsettings now = settingsNow(), was = fsettingsKnown;
  take(file);
  knowFile(bytes);
  // A setting the program changed since it read the file (a home chosen on the map) stays the
  // program's: the file takes it at the next save.
  if (now.useAmPm != was.useAmPm) useAmPm = now.useAmPm;
  if (now.showLocations != was.showLocations) showLocations = now.showLocations;
  if (now.labelMagnify != was.labelMagnify) labelMagnify = now.labelMagnify;
  if (now.homeplace != was.homeplace) homeplace = now.homeplace;
  if (now.language != was.language) setlingua(now.language);
  if (now.monitor != was.monitor) monitor = now.monitor;
  return true;
}

bool Tlocations::damagedOnDisk(std::string* why) const {
  if (fname.empty() || !r_fileBase::FileExists(fname)) return false;
  std::string unread;
  const std::string bytes = fileBytes(fname, &unread);
  if (!unread.empty()) return false;
  const std::string damaged = readLocationsFile(bytes).damaged;
  if (why) *why = damaged;
  return !damaged.empty();
}

bool Tlocations::setOwnMonitor(const std::string& value) {
  monitor = value;
  settings().writestring(kSettings, "monitor", value);
  if (fname.empty() || !r_fileBase::FileExists(fname)) return false;
  std::string unread, why;
  const std::string bytes = fileBytes(fname, &unread);
  // A file half written by an editor is not written into.
  if (!unread.empty() || !readLocationsFile(bytes).damaged.empty()) return false;
  const std::string now = withIniValue(bytes, kSettings, "monitor", value, IniRead::settingsAndPlaces, &why);
  if (!why.empty()) return false;
  if (now != bytes && !platform::replaceFileContents(fname, now, &why)) {
    log("locations file " + fname + ": the monitor is not written (" + why + "); the next save writes it");
    return false;
  }
  // Taken as read: the model holds no change of its own in it, and another program's is still one.
  fknown = withIniValue(fknown, kSettings, "monitor", value, IniRead::settingsAndPlaces);
  fsettingsKnown.monitor = value;
  return true;
}

void Tlocations::knowFile(const std::string& bytes) {
  fsettingsKnown = settingsNow();
  fplacesKnown = placesNow();
  fdefaultsKnown = defaultsToCome;
  fknown = bytes;
  fcentreKnown = fixed(centreLong, 2);
}

bool Tlocations::unseenChange() const {
  // A file gone holds nothing to write over, and nothing to show in place of the model's list.
  if (fname.empty() || !r_fileBase::FileExists(fname)) return false;
  std::string unread;
  const std::string now = fileBytes(fname, &unread);
  // One that cannot be read shows nothing to take in; a save refuses to write over it.
  if (!unread.empty() || now == fknown) return false;
  // The map writes its centre into the file itself, that key alone, as the model holds it (the
  // map's turns reach it): a centre the file holds otherwise is another program's.
  const std::string centre = fixed(centreLong, 2);
  return centreIn(now) != centre ||
         withIniValue(fknown, kSettings, "centre long", centre, IniRead::settingsAndPlaces) != now;
}

bool Tlocations::editedSinceRead() const {
  const Tsettings now = settingsNow();
  if (now.useAmPm != fsettingsKnown.useAmPm || now.showLocations != fsettingsKnown.showLocations ||
      now.labelMagnify != fsettingsKnown.labelMagnify || now.homeplace != fsettingsKnown.homeplace ||
      now.language != fsettingsKnown.language || now.monitor != fsettingsKnown.monitor)
    return true;
  if (defaultsToCome != fdefaultsKnown || placesNow() != fplacesKnown) return true;
  // A centre the map turned to is in the file already: the map writes it.
  const std::string centre = fixed(centreLong, 2);
  return centre != fcentreKnown && centre != centreIn(fileBytes(fname));
}

bool Tlocations::saveToFile(const std::string& filename, std::string* why) {
  fkeptBeside.clear();
  if (filename.empty()) {
    if (why) *why = "no file name was given";
    return false;
  }
  std::string unread;
  const std::string bytes = fileBytes(filename, &unread);
  if (!unread.empty()) {
    // What it holds now (another program's edit, the notes a save keeps) would be lost unseen.
    if (why) *why = "it cannot be read (" + unread + "), so it is not written over";
    return false;
  }
  const bool own = sameFile(filename, fname);
  if (own && unseenChange()) {
    if (!editedSinceRead()) {
      log("locations file " + filename + " changed since it was read and holds all the model would write: not written over");
      return true;
    }
    // The other program's version stays, beside the file: the model's changes go into the file.
    const std::string beside = besideName(filename);
    std::string failed;
    if (!platform::replaceFileContents(beside, bytes, &failed)) {
      if (why) *why = "it changed since it was read, and that version could not be kept beside it (" + failed + ")";
      log("locations file " + filename + " not written: " + (why ? *why : failed));
      return false;
    }
    fkeptBeside = beside;
    log("locations file " + filename + " changed since it was read: that version is kept as " + beside);
  }
  const std::string text = written(readLocationsFile(bytes), fixed(centreLong, 2), own && sameFile(filename, fname));
  if (usersPlaceIn(a)) defaultsToCome = false;
  settings().writestring(kSettings, "monitor", monitor);
  std::string failed;
  if (!platform::replaceFileContents(filename, text, &failed)) {
    if (why) *why = failed;
    reportWriteFailure("The settings file " + filename + " could not be saved (" + failed + ")" + unchangedOnDisk() + ".");
    return false;
  }
  if (own) knowFile(text);
  return true;
}

void Tlocations::loadfromfile(const std::string& filenameIn) {
  clear();
  std::string filename = filenameIn;
  if (os && !os->basedir().empty() && r_fileBase::ExtractFilePath(filename) == os->basedir() &&
      !os->configdir().empty()) {
    // The data folder's file is a default: copied once to the configuration folder, never written.
    r_fileBase::MakeDirectory(os->configdir());
    const std::string copy = os->configdir() + filename.substr(os->basedir().size());
    if (!r_fileBase::FileExists(copy) && r_fileBase::FileExists(filename)) r_fileBase::CopyFileSafely(filename, copy);
    filename = copy;
  }
  fname = filename;
  const std::string bytes = fileBytes(filename);
  take(readLocationsFile(bytes));
  knowFile(bytes);
}

void Tlocations::take(const TlocationsFile& file) {
  clear();
  defaultsToCome = false;
  if (const TlocGroup* s = file.settings()) {
    auto read = [&](const char* key, const std::string& def) { return file.value(*s, key, def); };
    useAmPm = read("12 hour clock", "no") == "yes";
    showLocations = read("show locations", "yes") != "no";
    double centre = 0;
    centreLong = readDegrees(read("centre long", "0"), 360, centre) ? centre : 0;
    labelMagnify = TosNumberText::StrToInt(read("label magnify", "100")) / 100.0;
    homeplace = read("home", "");
    setlingua(read("language", "English"));
    monitor = read("monitor", monitor);
    defaultsToCome = read(kDefaultsKey, "") == kDefaultsToCome;
  }
  // By position: two groups of one name (a place copied and not renumbered) are two places.
  for (const TlocGroup* g : file.places()) readLocation(file, *g);
  fleftOut = file.leftOut();
  for (const TstrayLine& l : fleftOut)
    log("locations file " + fname + ": [" + l.section + "] left out at line " + std::to_string(l.line) + ": " +
        (l.why.empty() ? std::string("bytes that are no text") : l.why));
}

bool Tlocations::isStandIn(const Tloc& l) {
  // As written to the file: eight decimals.
  return l.name == kStandInName && std::fabs(l.lat - kStandInLat) < 1e-7 && std::fabs(l.long_ - kStandInLong) < 1e-7 &&
         l.tzIndex == zoneIndexOf(kDefaultZone) && l.hjustify == kJustifyLeft && l.vjustify == kJustifyTop && !l.singleLine;
}

void Tlocations::readLocation(const TlocationsFile& file, const TlocGroup& g) {
  auto read = [&](const char* key, const std::string& def) { return file.value(g, key, def); };
  auto l = std::make_unique<Tloc>();
  l->name = read("name", "");
  if (l->name.empty()) l->name = g.name;
  const std::string zone = read("windows name", kDefaultZone);
  l->tzi = calendar().getTzi(zone);
  l->tzIndex = zoneIndexOf(zone);
  // A place taken is whole: both read.
  if (!placeDegrees(read("lat", ""), 90, l->lat) || !placeDegrees(read("long", ""), 180, l->long_)) return;
  l->hjustify = hCode(read("hjustify", "left"));
  l->vjustify = vCode(read("vjustify", "top"));
  l->singleLine = TosNumberText::StrToInt(read("single line", "0")) == 1;
  l->fileLines.assign(file.lines.begin() + static_cast<std::ptrdiff_t>(g.from), file.lines.begin() + static_cast<std::ptrdiff_t>(g.to));
  l->fileHeader = g.header - g.from;
  l->fileEncoding = file.encoding;
  anchor(*l);
  a.push_back(std::move(l));
}
// ---- TsunBase -------------------------------------------------------------------------------------

TsunBase::TsunBase(const std::string& database, int32_t width) : fwidth(width) {
  TprocScope proc(*this, "create");
  fdir = r_fileBase::ExtractFilePath(database);
  seterr("a");  // a: sky database
  fdb = TliteDB::createReadOnly();
  fdb->suppressErrorMessages = true;
  fdb->setfile(database);
  ob = std::make_unique<Tobserver>();
  fsun = std::make_unique<Tsun>(*ob);
  flocations = std::make_unique<Tlocations>(width);
  seterr("b");  // b: words database
  auto words = TliteDB::createReadOnly();
  words->suppressErrorMessages = true;
  words->setfile(fdir + "words.db");
  flocations->setWordsDb(std::move(words));
  seterr("c");  // c: home place and the locations file
  if (fdb->valid()) flocations->homeplace = fdb->getS("ini", "value", TwhereClause::equals("key", "home"));
  flocations->mapwidth = width;
  std::string folder = locationsDir.empty() ? fdir : locationsDir;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  flocations->loadfromfile(folder + "locations.ini");
}

TsunBase::~TsunBase() = default;
