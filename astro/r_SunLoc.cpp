// r_SunLoc: the locations model and the locations file. The file is an ini text: section
// "settings", then one section "location N" per location; numbers are written with a full stop
// and read with a full stop or a decimal comma.
#include "astro/r_SunLoc.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "astro/r_sunLite.h"
#include "core/TQYini.h"
#include "core/r_date.h"
#include "core/r_fileBase.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/text.h"
#include "storage/r_sqlite.h"

std::string locationsDir;

namespace {
constexpr const char* kSettings = "settings";
constexpr const char* kDefaultZone = "GMT Standard Time";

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

std::string fileBytes(const std::string& filename) {
  std::string bytes;
  if (r_fileBase::FileExists(filename) && !platform::readWholeFile(filename, bytes))
    log("locations file " + filename + " cannot be read: " + platform::lastErrorText());
  return bytes;
}

// The file's lines trimmed and without empty ones, as a person's hand may have indented them or
// left blanks after a header: read so, the model finds every place the map and the start's check find.
std::vector<std::string> trimmedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  auto take = [&] {
    line = TosText::Trim(line);
    if (!line.empty()) lines.push_back(line);
    line.clear();
  };
  for (const char c : platform::decodeText(bytes)) {
    if (c == '\n') take();
    else if (c != '\r') line += c;
  }
  take();
  return lines;
}

std::unique_ptr<TQYini> readTrimmedBytes(const std::string& bytes) {
  TStringList lines;
  for (const std::string& l : trimmedLines(bytes)) lines.add(l);
  return std::make_unique<TQYini>(lines);
}

std::string lowerAscii(std::string s);

// A person's comment line: ";" or "#" first, as ini files have them.
bool isNote(const std::string& line) { return !line.empty() && (line[0] == ';' || line[0] == '#'); }
std::string keyOf(const std::string& line) { return lowerAscii(TosText::Trim(line.substr(0, line.find('=')))); }

// The key of the notes that are all a section holds: no line's key, as no key holds a line end.
constexpr const char* kBody = "\n";

// The comment lines of a file, each with what follows it: the section (by position, as TQYini
// numbers them) and the key there, "" for its header. Those after the last line have section -1.
// A section of notes alone keeps them (key kBody): its header is what they stand under.
struct Tnote {
  int section = -1;
  std::string key;
  std::string line;
};
std::vector<Tnote> notesOf(const std::string& bytes) {
  std::vector<Tnote> notes;
  std::vector<std::string> waiting;
  int section = -1;
  bool keyed = false;  // the section has a line that is no note
  auto place = [&](int at, const std::string& key) {
    for (std::string& n : waiting) notes.push_back({at, key, std::move(n)});
    waiting.clear();
  };
  auto close = [&] {
    if (section >= 0 && !keyed) place(section, kBody);
  };
  for (const std::string& line : trimmedLines(bytes)) {
    if (isNote(line)) {
      waiting.push_back(line);
    } else if (line[0] == '[') {
      close();
      place(++section, "");
      keyed = false;
    } else if (section >= 0) {
      place(section, keyOf(line));
      keyed = true;
    }
  }
  close();
  place(-1, "");
  return notes;
}

// Puts notes into a section's lines before the key each stood before, and those before its
// header before that. Notes on a key no longer written stand first in the section: so they stay
// with it when the file is read again.
void putNotes(TQYini& ini, const std::string& section, const std::vector<std::pair<std::string, std::string>>& notes) {
  const TStringList* keys = ini.getSection(section);
  const std::vector<std::string> was = keys ? keys->lines() : std::vector<std::string>{};
  auto written = [&](const std::string& key) {
    return std::any_of(was.begin(), was.end(), [&](const std::string& l) { return !isNote(l) && keyOf(l) == key; });
  };
  std::vector<std::string> head;
  TStringList lines;
  for (const auto& [key, note] : notes) {
    if (key.empty()) head.push_back(note);
    else if (!written(key)) lines.add(note);
  }
  for (const std::string& line : was) {
    for (const auto& [key, note] : notes)
      if (!key.empty() && !isNote(line) && key == keyOf(line)) lines.add(note);
    lines.add(line);
  }
  if (!head.empty()) ini.notesBefore[section] = head;
  if (lines.count() > static_cast<int>(was.size())) ini.WriteSection(section, lines);
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
// A place's group: any but the settings that says where or what a place is. A group of the
// user's own ("[notes]", "[location ideas]") stood in the list at 0, 0, and the next save made it
// a place.
bool isPlace(const std::string& section, const TStringList& keys) {
  return lowerAscii(section) != kSettings && namesAPlace(keys);
}
}  // namespace

// ---- Tlocations -----------------------------------------------------------------------------------

Tlocations::Tlocations(int32_t wid) : mapwidth(wid) {
  showLocations = true;
  monitor = settings().readString(kSettings, "monitor", "");
  bm = std::make_unique<Tbm24>();
  bm->setsize(500, 200);
  dc = &bm->dc();
  labelMagnify = 1.0;
  setlingua("English");
  homeLat = 52.0;
  homeLong = 0.0;
  TmapText& text = mapText();
  if (mapwidth > 1920 && text.faceInstalled("Gill Sans MT")) fontname = "Gill Sans MT";
  else if (text.faceInstalled("Open Sans")) fontname = "Open Sans";
  else fontname = text.sansFace();
}

Tlocations::~Tlocations() {
  if (changed) saveToFile(fname);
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
    l.name = "London";
    // London keeps British summer time, so it gets the zone with the UK's rules.
    l.tzi = calendar().getTzi(kDefaultZone);
    l.tzIndex = zoneIndexOf(kDefaultZone);
    l.lat = 51.5;
    l.long_ = -0.116667;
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
    const int64_t minutes = platform::Round((l.dt - gmt) * 24 * 60);
    // A zone without a daylight rule is never in daylight time, whatever its biases add up to.
    l.isDaylight = platform::hasDaylightRule(l.tzi) && l.tzi.Bias + l.tzi.DaylightBias == -minutes;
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

bool Tlocations::saveToFile(const std::string& filename, std::string* why) {
  if (filename.empty()) {
    if (why) *why = "no file name was given";
    return false;
  }
  TQYini ini;
  ini.setname(filename);
  ini.writestring(kSettings, "base directory", os ? os->basedir() : "");
  ini.writestring(kSettings, "12 hour clock", useAmPm ? "yes" : "no");
  ini.writestring(kSettings, "show locations", showLocations ? "yes" : "no");
  ini.writestring(kSettings, "centre long", fixed(centreLong, 2));
  ini.writestring(kSettings, "label magnify", std::to_string(platform::Round(labelMagnify * 100)));
  ini.writestring(kSettings, "home", homeplace);
  ini.writestring(kSettings, "language", flanguage);
  ini.writestring(kSettings, "monitor", monitor);
  settings().writestring(kSettings, "monitor", monitor);
  // Groups of the user's own ("[notes]", "[location ideas]") are no places: each is written as it
  // stands, after as many places as stood before it. The places are numbered anew past the names
  // the groups hold, so an old "[location 5]" is not one of them. A person's comment lines stay
  // where they stood: those of the settings and of the groups as the file has them now, a place's
  // with the place (read with it).
  const std::string bytes = fileBytes(filename);
  const std::unique_ptr<TQYini> was = readTrimmedBytes(bytes);
  const TStringList& secs = was->sections();
  // The notes of each section of the file, by its position; -1: after the last line.
  std::map<int, std::vector<std::pair<std::string, std::string>>> notes;
  for (Tnote& n : notesOf(bytes)) notes[n.section < secs.count() ? n.section : -1].emplace_back(n.key, std::move(n.line));
  struct Tgroup {
    std::string name;
    std::vector<std::string> head;  // the notes before its header
    TStringList lines;
    size_t after = 0;  // the places before it
  };
  std::vector<Tgroup> groups;
  std::map<std::string, size_t> byName;  // lower case: its group
  size_t places = 0;
  for (int i = 0; i < secs.count(); ++i) {
    const TStringList& keys = *was->getSection(i);
    if (lowerAscii(secs[i]) == kSettings) continue;
    if (isPlace(secs[i], keys)) {
      ++places;
      continue;
    }
    // Its lines as they stand, its notes among them, but for those after its last key: they stood
    // before the next group's header and go there with notesOf. A group of notes alone keeps them.
    const std::vector<std::string>& lines = keys.lines();
    size_t end = lines.size();
    while (end > 0 && isNote(lines[end - 1])) --end;
    if (end == 0) end = lines.size();
    std::vector<std::string> head;
    for (const auto& [key, note] : notes[i])
      if (key.empty()) head.push_back(note);
    // A name given twice is one group, the second's lines (after its notes) following the first's.
    const auto [at, first] = byName.emplace(lowerAscii(secs[i]), groups.size());
    if (first) groups.push_back({secs[i], std::move(head), {}, places});
    Tgroup& g = groups[at->second];
    if (!first)
      for (const std::string& note : head) g.lines.add(note);
    for (size_t k = 0; k < end; ++k) g.lines.add(lines[k]);
  }
  for (auto& [key, line] : notes[-1]) ini.notesAtEnd.push_back(std::move(line));
  for (int i = 0; i < secs.count(); ++i)
    if (lowerAscii(secs[i]) == kSettings) putNotes(ini, kSettings, notes[i]);
  size_t written = 0;
  auto writeGroups = [&](size_t placesWritten) {
    for (; written < groups.size() && groups[written].after <= placesWritten; ++written) {
      const Tgroup& g = groups[written];
      if (!g.head.empty()) ini.notesBefore[g.name] = g.head;
      if (g.lines.count() == 0) ini.keptEmpty.insert(g.name);
      ini.WriteSection(g.name, g.lines);
    }
  };
  int number = 0;
  auto placeName = [&] {
    std::string name;
    do name = "location " + std::to_string(++number);
    while (byName.contains(name));
    return name;
  };
  writeGroups(0);
  const TStringList& zones = calendar().TimeZones();
  for (size_t i = 0; i < a.size(); ++i) {
    const Tloc& l = *a[i];
    const std::string sec = placeName();
    ini.writestring(sec, "name", l.name);
    // An unknown zone was read as the default zone, so that is what it is saved as.
    ini.writestring(sec, "windows name",
                    l.tzIndex >= 0 && l.tzIndex < zones.count() ? zones[l.tzIndex] : std::string(kDefaultZone));
    ini.writestring(sec, "lat", fixed(l.lat, 8));
    ini.writestring(sec, "long", fixed(l.long_, 8));
    ini.writestring(sec, "hjustify", hText(l.hjustify));
    ini.writestring(sec, "vjustify", vText(l.vjustify));
    if (l.singleLine) ini.writestring(sec, "single line", "1");
    if (!l.notes.empty()) putNotes(ini, sec, l.notes);
    writeGroups(i + 1);
  }
  writeGroups(places);  // those that stood after more places than are left
  const bool saved = ini.save();
  if (!saved && why) *why = ini.saveError();
  ini.changed = false;  // a failed save was reported; the destructor must not try again
  return saved;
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
  const std::unique_ptr<TQYini> file = readTrimmedBytes(bytes);
  TQYini& ini = *file;
  if (ini.sectionExists(kSettings)) {
    useAmPm = ini.readString(kSettings, "12 hour clock", "no") == "yes";
    showLocations = ini.readString(kSettings, "show locations", "yes") != "no";
    double centre = 0;
    centreLong = readDegrees(ini.readString(kSettings, "centre long", "0"), 360, centre) ? centre : 0;
    labelMagnify = ini.readInteger(kSettings, "label magnify", 100) / 100.0;
    homeplace = ini.readString(kSettings, "home", "");
    setlingua(ini.readString(kSettings, "language", "English"));
    monitor = ini.readString(kSettings, "monitor", monitor);
  }
  // By position: two sections of one name (a place copied and not renumbered) are two places.
  const TStringList& secs = ini.sections();
  const std::vector<Tnote> notes = notesOf(bytes);
  for (int i = 0; i < secs.count(); ++i) {
    if (!isPlace(secs[i], *ini.getSection(i))) continue;
    const size_t before = a.size();
    readLocation(*ini.getSection(i), secs[i]);
    if (a.size() == before) continue;
    for (const Tnote& n : notes)
      if (n.section == i) a.back()->notes.emplace_back(n.key, n.line);
  }
}

void Tlocations::readLocation(const TStringList& keys, const std::string& section) {
  auto read = [&](const char* key, const std::string& def) { return TosNumberText::ReadS(&keys, key, def); };
  auto l = std::make_unique<Tloc>();
  l->name = read("name", "");
  if (l->name.empty()) l->name = section;
  const std::string zone = read("windows name", kDefaultZone);
  l->tzi = calendar().getTzi(zone);
  l->tzIndex = zoneIndexOf(zone);
  if (!readDegrees(read("lat", "0"), 90, l->lat) || !readDegrees(read("long", "0"), 180, l->long_)) {
    log("locations file " + fname + ": [" + section + "] skipped, its latitude or longitude is out of range");
    return;
  }
  l->hjustify = hCode(read("hjustify", "left"));
  l->vjustify = vCode(read("vjustify", "top"));
  l->singleLine = TosNumberText::StrToInt(read("single line", "0")) == 1;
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
