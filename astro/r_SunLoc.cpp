// r_SunLoc: the locations model and the locations file. The file is an ini text: section
// "settings", then one section "location N" per location; numbers are written with a full stop
// and read with a full stop or a decimal comma.
#include "astro/r_SunLoc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ctime>
#include <exception>
#include <iterator>
#include <map>
#include <string_view>
#include <system_error>

#include "astro/r_sunLite.h"
#include "core/TQYini.h"
#include "core/r_LiteIni.h"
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

std::string lowerAscii(std::string s);

// A person's line: a note (";" or "#" first, as ini files have them), a blank one, or a line of
// text no reader reads (no key and no header). Kept as it stood: its indent, and its bytes
// whatever their encoding.
bool isLayout(const std::string& line) {
  const std::string t = TosText::Trim(line);
  return t.empty() || isIniNote(line) || (t[0] != '[' && t.find('=') == std::string::npos);
}
std::string keyOf(const std::string& line) { return lowerAscii(TosText::Trim(line.substr(0, line.find('=')))); }

// The key of a section's last lines of a person's: after its last line. No key holds a CR.
constexpr const char* kEnd = "\r";

// The file as its sections, a person's lines where they stood. The blank line the writer puts after
// each section is the first blank line after the section's last line: what stands before it ends
// the section, what stands after it goes with the section that follows (or the file's end).
struct Tsection {
  std::string name;                 // as its header names it
  std::vector<std::string> before;  // a person's lines between the previous section and the header
  std::vector<std::string> lines;   // its lines in order, as they stood
  std::vector<TkeyLine> keys;       // its key lines in order: their bytes beside what they read as
};
struct TlocationsText {
  std::vector<Tsection> sections;
  std::vector<std::string> end;  // a person's lines after the last section
  bool byteOrderMark = false;    // the file began with UTF-8's
  std::string lineEnd = "\r\n";   // the line end most of its lines have
};

TlocationsText parseLocations(const std::string& bytes) {
  TlocationsText f;
  std::vector<std::string> waiting;  // a person's lines not yet placed
  auto firstBlank = [&] {
    return std::find_if(waiting.begin(), waiting.end(), [](const std::string& l) { return TosText::Trim(l).empty(); });
  };
  f.byteOrderMark = bytes.starts_with("\xEF\xBB\xBF");
  const std::string text = decodeIniText(bytes, IniRead::settingsAndPlaces);
  // The lines' bytes beside their text, line for line as decoding keeps them (not so for UTF-16).
  const bool wide = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  const std::string_view raw = std::string_view(bytes).substr(f.byteOrderMark ? 3 : 0);
  size_t rawAt = 0;
  // Each line keeps its own end, which the writer then ends it with (a line without one, the last,
  // gets the end most lines have): so a line goes into another file, of other ends, as it stood.
  size_t crlf = 0, lf = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
    ++(at > 0 && text[at - 1] == '\r' ? crlf : lf);
  if (lf > crlf) f.lineEnd = "\n";
  for (size_t at = 0; at < text.size();) {
    size_t eol = text.find('\n', at);
    const bool ended = eol != std::string::npos;
    if (!ended) eol = text.size();
    std::string line = text.substr(at, (ended ? eol + 1 : eol) - at);
    at = eol + 1;
    std::string rawLine;
    if (!wide && rawAt <= raw.size()) {
      const size_t rawEol = std::min(raw.find('\n', rawAt), raw.size());
      rawLine = std::string(raw.substr(rawAt, (rawEol < raw.size() ? rawEol + 1 : rawEol) - rawAt));
      rawAt = rawEol + 1;
    }
    if (isLayout(line)) {
      // Text before any section, no note, is read by no one and kept by no one.
      if (f.sections.empty() && !TosText::Trim(line).empty() && !isIniNote(line)) continue;
      waiting.push_back(std::move(line));
      continue;
    }
    const std::string t = TosText::Trim(line);
    if (t[0] == '[') {
      Tsection s{TQYini::sectionNameOf(t), {}, {}, {}};
      if (f.sections.empty()) {
        s.before = std::move(waiting);
      } else {
        // No blank line between: they stood right above the header, and stay there.
        const auto blank = firstBlank();
        std::vector<std::string>& tail = f.sections.back().lines;
        if (blank != waiting.end()) tail.insert(tail.end(), waiting.begin(), blank);
        s.before.assign(blank == waiting.end() ? waiting.begin() : blank + 1, waiting.end());
      }
      waiting.clear();
      f.sections.push_back(std::move(s));
      continue;
    }
    if (f.sections.empty()) continue;  // text before any section is read by no one
    std::string bytesOf = wide ? line : rawLine;
    const size_t eq = t.find('=');
    f.sections.back().keys.push_back({keyOf(t), TosText::Trim(t.substr(eq + 1)), t, std::move(bytesOf)});
    std::vector<std::string>& lines = f.sections.back().lines;
    lines.insert(lines.end(), std::make_move_iterator(waiting.begin()), std::make_move_iterator(waiting.end()));
    waiting.clear();
    lines.push_back(std::move(line));
  }
  if (f.sections.empty()) {
    f.end = std::move(waiting);
  } else {
    const auto blank = firstBlank();
    std::vector<std::string>& tail = f.sections.back().lines;
    tail.insert(tail.end(), waiting.begin(), blank);
    if (blank != waiting.end()) f.end.assign(blank + 1, waiting.end());
  }
  return f;
}

// A line's bytes (its end aside) as the readers decode them in a file with or without UTF-8's
// byte-order mark.
std::string readAs(std::string_view bytes, bool byteOrderMark) {
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.remove_suffix(1);
  return byteOrderMark || platform::isValidUtf8(bytes) ? platform::validUtf8(bytes)
                                                       : platform::validUtf8(platform::fromCodePage(bytes, "windows-1252"));
}

// A section's key lines: the values in the writer's order, each as the file held it where its value
// is the same and its bytes read so in the file written (an export without the byte-order mark reads
// a line otherwise); then the keys no reader of ours knows (not in known), each after the line it
// followed, so a setting another program reads stays.
void writeKeys(TQYini& ini, const std::string& section, const std::vector<std::pair<std::string, std::string>>& values,
               const std::vector<TkeyLine>& was, const std::vector<std::string>& known, bool byteOrderMark) {
  auto readsSo = [&](const TkeyLine& k) { return TosText::Trim(readAs(k.bytes, byteOrderMark)) == k.text; };
  struct Tline {
    size_t from;  // its line in was; was.size() for none
    std::string text;
  };
  std::vector<Tline> out;
  for (const auto& [key, value] : values) {
    // The first line of a key is the one the readers read.
    const auto it = std::find_if(was.begin(), was.end(), [&](const TkeyLine& k) { return k.key == key; });
    const size_t from = static_cast<size_t>(it - was.begin());
    out.push_back(Tline{from, it != was.end() && it->value == value && readsSo(*it) ? it->bytes : key + "=" + value});
  }
  for (size_t j = 0; j < was.size(); ++j) {
    const TkeyLine& k = was[j];
    if (std::find(known.begin(), known.end(), k.key) != known.end()) continue;
    size_t at = 0;
    for (size_t i = j; i-- > 0;) {
      const auto p = std::find_if(out.begin(), out.end(), [&](const Tline& o) { return o.from == i; });
      if (p == out.end()) continue;
      at = static_cast<size_t>(p - out.begin()) + 1;
      break;
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), Tline{j, readsSo(k) ? k.bytes : k.text});
  }
  TStringList lines;
  for (const Tline& l : out) lines.add(l.text);
  ini.WriteSection(section, lines);
}

// The lines the readers read of a section: its keys.
TStringList keysOf(const Tsection& s) {
  TStringList keys;
  for (const std::string& l : s.lines)
    if (!isLayout(l)) keys.add(TosText::Trim(l));
  return keys;
}

// The file's sections with their keys, as the readers have them.
std::unique_ptr<TQYini> readSections(const TlocationsText& f) {
  TStringList lines;
  for (const Tsection& s : f.sections) {
    lines.add("[" + s.name + "]");
    for (const std::string& l : s.lines)
      if (!isLayout(l)) lines.add(TosText::Trim(l));
  }
  return std::make_unique<TQYini>(lines);
}

// A section's lines of a person's, each with the key (lower case) of the line it stood before:
// "" for the header, kEnd after its last line.
std::vector<std::pair<std::string, std::string>> notesOf(const Tsection& s) {
  std::vector<std::pair<std::string, std::string>> notes;
  for (const std::string& l : s.before) notes.emplace_back("", l);
  std::vector<std::string> waiting;
  for (const std::string& l : s.lines) {
    if (isLayout(l)) {
      waiting.push_back(l);
      continue;
    }
    for (std::string& n : waiting) notes.emplace_back(keyOf(l), std::move(n));
    waiting.clear();
  }
  for (std::string& n : waiting) notes.emplace_back(kEnd, std::move(n));
  return notes;
}

// Puts notes into a section's lines before the key each stood before, those of its end after its
// last line, and those before its header before that. Notes on a key no longer written stand first
// in the section: so they stay with it when the file is read again.
void putNotes(TQYini& ini, const std::string& section, const std::vector<std::pair<std::string, std::string>>& notes) {
  const TStringList* keys = ini.getSection(section);
  const std::vector<std::string> was = keys ? keys->lines() : std::vector<std::string>{};
  auto written = [&](const std::string& key) {
    return std::any_of(was.begin(), was.end(), [&](const std::string& l) { return !isLayout(l) && keyOf(l) == key; });
  };
  std::vector<std::string> head;
  TStringList lines;
  for (const auto& [key, note] : notes) {
    if (key.empty()) head.push_back(note);
    else if (key != kEnd && !written(key)) lines.add(note);
  }
  for (const std::string& line : was) {
    for (const auto& [key, note] : notes)
      if (!key.empty() && !isLayout(line) && key == keyOf(line)) lines.add(note);
    lines.add(line);
  }
  for (const auto& [key, note] : notes)
    if (key == kEnd) lines.add(note);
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

Tlocations::~Tlocations() {
  if (!changed) return;
  // At the end no one is left to read where a version was kept: a change another program made is
  // taken in, and what the program changed since (a home chosen on the map) is written into it.
  try {
    if (unseenChange()) {
      takeIn();
      if (!editedSinceRead()) return;
    }
  } catch (const std::exception& e) {
    log(std::string("locations file ") + fname + " not taken in at the end: " + e.what());
    return;
  }
  saveToFile(fname);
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
  const TlocationsText text = parseLocations(bytes);
  for (const Tsection& sec : text.sections)
    if (lowerAscii(sec.name) == kSettings)
      for (const TkeyLine& k : sec.keys)
        if (k.key == "centre long") return k.value;
  return "";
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
}  // namespace

std::unique_ptr<TQYini> Tlocations::saved(const std::string& filename, const std::string& bytes,
                                          const std::string& centre) const {
  const TlocationsText was = parseLocations(bytes);
  auto ini = std::make_unique<TQYini>();
  ini->setname(filename);
  ini->byteOrderMark = was.byteOrderMark;
  ini->lineEnd = was.lineEnd;
  std::vector<std::pair<std::string, std::string>> settingValues = {
      {"base directory", os ? os->basedir() : ""},
      {"12 hour clock", useAmPm ? "yes" : "no"},
      {"show locations", showLocations ? "yes" : "no"},
      {"centre long", centre},
      {"label magnify", std::to_string(platform::Round(labelMagnify * 100))},
      {"home", homeplace},
      {"language", flanguage},
      {"monitor", monitor}};
  // The default locations a start without the data folder could not copy stay owed until the
  // list holds a place of the user's; an export owes nothing.
  const bool usersPlace = std::any_of(a.begin(), a.end(), [](const auto& l) { return !isStandIn(*l); });
  if (defaultsToCome && !usersPlace && sameFile(filename, fname)) settingValues.emplace_back(kDefaultsKey, kDefaultsToCome);
  const auto settingsAt = std::find_if(was.sections.begin(), was.sections.end(),
                                       [](const Tsection& sec) { return lowerAscii(sec.name) == kSettings; });
  writeKeys(*ini, kSettings, settingValues, settingsAt == was.sections.end() ? std::vector<TkeyLine>{} : settingsAt->keys,
            kSettingsKeys, was.byteOrderMark);
  // Groups of the user's own ("[notes]", "[location ideas]") are no places: each is written as it
  // stands, after as many places as stood before it. The places are numbered anew past the names
  // the groups hold, so an old "[location 5]" is not one of them. A person's lines (notes, blank
  // lines) stay where they stood: those of the settings and of the groups as the file has them now,
  // a place's with the place (read with it).
  ini->keepBlankLines = true;
  struct Tgroup {
    std::string name;
    std::vector<std::string> head;  // a person's lines before its header
    TStringList lines;
    size_t after = 0;  // the places before it
  };
  std::vector<Tgroup> groups;
  std::map<std::string, size_t> byName;  // lower case: its group
  size_t places = 0;
  for (const Tsection& sec : was.sections) {
    if (lowerAscii(sec.name) == kSettings) {
      putNotes(*ini, kSettings, notesOf(sec));
      continue;
    }
    if (isPlace(sec.name, keysOf(sec))) {
      ++places;
      continue;
    }
    // A name given twice is one group, the second's lines (after its notes) following the first's.
    const auto [at, first] = byName.emplace(lowerAscii(sec.name), groups.size());
    if (first) groups.push_back({sec.name, sec.before, {}, places});
    Tgroup& g = groups[at->second];
    if (!first)
      for (const std::string& note : sec.before) g.lines.add(note);
    for (const std::string& line : sec.lines) g.lines.add(line);
  }
  ini->notesAtEnd = was.end;
  size_t written = 0;
  auto writeGroups = [&](size_t placesWritten) {
    for (; written < groups.size() && groups[written].after <= placesWritten; ++written) {
      const Tgroup& g = groups[written];
      if (!g.head.empty()) ini->notesBefore[g.name] = g.head;
      if (g.lines.count() == 0) ini->keptEmpty.insert(g.name);
      ini->WriteSection(g.name, g.lines);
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
    std::vector<std::pair<std::string, std::string>> values = {
        {"name", l.name},
        // An unknown zone was read as the default zone, so that is what it is saved as.
        {"windows name", l.tzIndex >= 0 && l.tzIndex < zones.count() ? zones[l.tzIndex] : std::string(kDefaultZone)},
        {"lat", fixed(l.lat, 8)},
        {"long", fixed(l.long_, 8)},
        {"hjustify", hText(l.hjustify)},
        {"vjustify", vText(l.vjustify)}};
    if (l.singleLine) values.emplace_back("single line", "1");
    writeKeys(*ini, sec, values, l.keys, kPlaceKeys, was.byteOrderMark);
    if (!l.notes.empty()) putNotes(*ini, sec, l.notes);
    writeGroups(i + 1);
  }
  writeGroups(places);  // those that stood after more places than are left
  ini->changed = false;  // written by its owner alone
  return ini;
}

Tlocations::Tsettings Tlocations::settingsNow() const {
  return {useAmPm, showLocations, labelMagnify, homeplace, flanguage, monitor};
}

void Tlocations::takeIn() {
  const Tsettings now = settingsNow(), was = fsettingsKnown;
  loadfromfile(fname);
  // A setting the program changed since it read the file (a home chosen on the map, the monitor
  // the page found) stays the program's: the file takes it at the next save.
  if (now.useAmPm != was.useAmPm) useAmPm = now.useAmPm;
  if (now.showLocations != was.showLocations) showLocations = now.showLocations;
  if (now.labelMagnify != was.labelMagnify) labelMagnify = now.labelMagnify;
  if (now.homeplace != was.homeplace) homeplace = now.homeplace;
  if (now.language != was.language) setlingua(now.language);
  if (now.monitor != was.monitor) monitor = now.monitor;
}

void Tlocations::knowFile(const std::string& bytes) {
  fsettingsKnown = settingsNow();
  fknown = bytes;
  fsnapshot = saved(fname, fknown, "")->asText();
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
  if (saved(fname, fknown, "")->asText() != fsnapshot) return true;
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
  const std::unique_ptr<TQYini> ini = saved(filename, bytes, fixed(centreLong, 2));
  if (usersPlaceIn(a)) defaultsToCome = false;
  settings().writestring(kSettings, "monitor", monitor);
  const bool ok = ini->save();
  if (!ok && why) *why = ini->saveError();
  ini->changed = false;  // a failed save was reported; the destructor must not try again
  if (ok && own) knowFile(ini->asText());
  return ok;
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
  const TlocationsText text = parseLocations(bytes);
  const std::unique_ptr<TQYini> file = readSections(text);
  TQYini& ini = *file;
  defaultsToCome = false;
  if (ini.sectionExists(kSettings)) {
    useAmPm = ini.readString(kSettings, "12 hour clock", "no") == "yes";
    showLocations = ini.readString(kSettings, "show locations", "yes") != "no";
    double centre = 0;
    centreLong = readDegrees(ini.readString(kSettings, "centre long", "0"), 360, centre) ? centre : 0;
    labelMagnify = ini.readInteger(kSettings, "label magnify", 100) / 100.0;
    homeplace = ini.readString(kSettings, "home", "");
    setlingua(ini.readString(kSettings, "language", "English"));
    monitor = ini.readString(kSettings, "monitor", monitor);
    defaultsToCome = ini.readString(kSettings, kDefaultsKey, "") == kDefaultsToCome;
  }
  // By position: two sections of one name (a place copied and not renumbered) are two places.
  const TStringList& secs = ini.sections();
  for (int i = 0; i < secs.count(); ++i) {
    if (!isPlace(secs[i], *ini.getSection(i))) continue;
    const size_t before = a.size();
    readLocation(*ini.getSection(i), secs[i]);
    if (a.size() != before) {
      a.back()->notes = notesOf(text.sections[static_cast<size_t>(i)]);
      a.back()->keys = text.sections[static_cast<size_t>(i)].keys;
    }
  }
  knowFile(bytes);
}

bool Tlocations::isStandIn(const Tloc& l) {
  // As written to the file: eight decimals.
  return l.name == kStandInName && std::fabs(l.lat - kStandInLat) < 1e-7 && std::fabs(l.long_ - kStandInLong) < 1e-7 &&
         l.tzIndex == zoneIndexOf(kDefaultZone) && l.hjustify == kJustifyLeft && l.vjustify == kJustifyTop && !l.singleLine;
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
