// TKestrova8Win: start-up, the five tabs and their pages, the one-second tick, home and centre
// changes from the map, and the shut-down that keeps the locations file.
#include "clock/Kestrova8main.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "astro/r_sunLite.h"
#include "core/TQYini.h"
#include "core/Tyo.h"
#include "core/r_LiteIni.h"
#include "core/r_Monitors.h"
#include "core/r_bitmapRaw.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "core/r_fileBase.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "ui/r_recent2.h"

using namespace platform;
namespace fs = std::filesystem;

TKestrova8Win* Kestrova8Win = nullptr;

namespace {
// A data folder holds the usual map container, the large one, or both, and one of them reads (a
// copy broken off leaves a container the map cannot use).
bool hasMapContainer(const std::string& folder) {
  TbitmapBin bin;
  return bin.open(withSlash(folder) + "1920.bin") || bin.open(withSlash(folder) + "3840.bin");
}

// Whether a file can be made in the folder (a folder mode says nothing to root, a read-only
// mount says nothing to the mode).
bool folderWritable(const std::string& folder, std::string& why) {
  const std::string probe = withSlash(folder) + ".kestrova-probe";
  platform::removeFile(probe);
  if (!platform::createExclusive(probe)) {
    why = platform::lastErrorText();
    return false;
  }
  platform::removeFile(probe);
  return true;
}
// Makes what is missing of a folder's path; the first folder that cannot be made (with "/"), and
// why, or empty when the folder is there. A read-only home said "No such file or directory" of the
// configuration folder, naming neither the folder at fault nor the reason.
std::string firstFolderNotMade(const std::string& folder, std::string& why) {
  for (;;) {
    std::string at = folder, missing;
    while (at.size() > 1 && at.back() == '/') at.pop_back();
    while (at.size() > 1 && !platform::isFolder(at)) {
      missing = at;
      const size_t slash = at.rfind('/');
      if (slash == std::string::npos || slash == 0) break;
      at.resize(slash);
    }
    if (missing.empty()) return {};
    if (!platform::makeFolder(missing)) {
      why = platform::lastErrorText();
      return withSlash(missing);
    }
  }
}
// Names in the file are compared without case and without the blanks around them.
std::string lowerKey(std::string k) {
  while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
  for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}
// Moves a damaged file aside to the first free name of "<file>.bad", "<file>.bad2", ...
std::string keepAside(const std::string& file) {
  for (int n = 1; n < 100; ++n) {
    const std::string name = file + ".bad" + (n > 1 ? std::to_string(n) : std::string());
    if (platform::renameNoReplace(file, name)) return name;
    if (!isFile(name)) break;  // not taken, so the move itself failed
  }
  return {};
}
}  // namespace

namespace {
// Bytes no line of text holds, whatever its code page.
constexpr const char* kPlaceKeys[] = {"name", "lat", "long"};

bool strayByte(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r') || c == 0x7F || c >= 0xFE; }

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  const size_t lead = s.find_first_not_of(" \t");
  return lead == std::string::npos ? std::string() : s.substr(lead);
}

// A stray line's text for a message: stray bytes as "?", the rest as the file's text reads, cut
// to a length a message box shows (a 10 MB line made a 10 MB message).
std::string shown(const std::string& text) {
  constexpr size_t kLongest = 60;
  std::string s = text.substr(0, 4 * kLongest);
  if (s.size() < text.size())
    while (!s.empty() && (static_cast<unsigned char>(text[s.size()]) & 0xC0) == 0x80) s.pop_back();
  for (char& c : s)
    if (strayByte(static_cast<unsigned char>(c))) c = '?';
  s = platform::decodeText(s);
  if (platform::codePointCount(s) > kLongest || text.size() > 4 * kLongest)
    s = s.substr(0, platform::codePointOffset(s, kLongest)) + "\u2026";
  return s;
}
}  // namespace

TlocationsCheck checkLocations(const std::string& bytes) {
  TlocationsCheck r;
  const size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  struct Line {
    size_t from, to;  // the line's bytes, without its line feed
    bool stray = false;
    bool note = false;
  };
  std::vector<Line> lines;
  bool text = false;
  for (size_t at = start; at < bytes.size();) {
    size_t eol = bytes.find('\n', at);
    if (eol == std::string::npos) eol = bytes.size();
    Line l{at, eol};
    const std::string_view v(bytes.data() + at, eol - at);
    for (const char ch : v) {
      const auto c = static_cast<unsigned char>(ch);
      l.stray = l.stray || strayByte(c);
      text = text || c > ' ';
    }
    // A person's note is read by no one: its bytes, whatever their encoding, are kept and decide
    // nothing.
    l.note = isIniNote(v);
    if (l.note) l.stray = false;
    lines.push_back(l);
    at = eol + 1;
  }
  r.damaged = true;
  if (!text) return r;  // empty
  // The writer ends every line: a file that stops inside one was cut.
  if (!lines.empty() && lines.back().to == bytes.size() &&
      !trimmed(bytes.substr(lines.back().from, lines.back().to - lines.back().from)).empty())
    return r;

  struct Section {
    std::string name;       // lower case, as compared
    std::string header;     // as written
    size_t first = 0, end = 0;  // its lines, the header first
    bool unclosed = false;  // "[location 5" typed without its bracket
  };
  std::vector<Section> sections;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = trimmed(bytes.substr(lines[i].from, lines[i].to - lines[i].from));
    if (line.empty()) continue;
    if (lines[i].note) continue;  // a person's note, read by no one
    if (line[0] == '[') {
      // A header without its bracket on a line of its own is a slip of the hand, not a cut (the
      // file ends inside a line then): its section is left out, said by line.
      const size_t close = line.find(']');
      const std::string header = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      if (!sections.empty()) sections.back().end = i;
      sections.push_back({lowerKey(header), header, i, lines.size(), close == std::string::npos});
      continue;
    }
    // Text before any section is not read at all: 10 MB of it would be replaced unread.
    if (sections.empty()) return r;
  }
  auto isLocation = [](const Section& s) { return s.name.rfind("location", 0) == 0; };
  auto keyOf = [&](size_t i) {
    const std::string line = trimmed(bytes.substr(lines[i].from, lines[i].to - lines[i].from));
    return lowerKey(line.substr(0, line.find('=')));
  };
  auto lineOf = [&](const Section& s, const std::string& key) {
    for (size_t i = s.first + 1; i < s.end; ++i)
      if (keyOf(i) == key) return i;
    return lines.size();
  };
  auto valueOf = [&](size_t i) {
    const std::string line = trimmed(bytes.substr(lines[i].from, lines[i].to - lines[i].from));
    const size_t eq = line.find('=');
    return eq == std::string::npos ? std::string() : trimmed(line.substr(eq + 1));
  };
  // A "location" group that names no place (notes, keys of the user's own) is the user's own
  // group, as it is for the readers and the save.
  auto namesAPlace = [&](const Section& s) {
    return std::any_of(std::begin(kPlaceKeys), std::end(kPlaceKeys), [&](const char* k) { return lineOf(s, k) != lines.size(); });
  };
  auto isPlace = [&](const Section& s) { return isLocation(s) && (s.unclosed || namesAPlace(s)); };
  // The lines the program reads: the settings' and those of a group that names a place. A group of
  // the person's own is written back as it stands: its bytes are kept and hold no stray byte. A line
  // read is UTF-8 where it is whole UTF-8 and Windows-1252 where it is not, line by line as the
  // readers decode it (decodeIniText): one line an editor saved in Latin-1 is read as written. After
  // UTF-8's byte-order mark every line is UTF-8, and one that is not holds stray bytes.
  for (const Section& s : sections) {
    const bool read = s.name == "settings" || isPlace(s) || namesAPlace(s);
    for (size_t i = s.first; i < s.end; ++i)
      lines[i].stray = read && (lines[i].stray || (start == 3 && !lines[i].note &&
                                                   !platform::isValidUtf8(std::string_view(bytes.data() + lines[i].from, lines[i].to - lines[i].from))));
  }
  // The keys a person adding a place by hand writes: a last place without them was cut, as was a
  // last location header with nothing under it.
  if (!sections.empty() && isLocation(sections.back())) {
    const Section& s = sections.back();
    bool bare = true;
    for (size_t i = s.first + 1; i < s.end && bare; ++i)
      bare = trimmed(bytes.substr(lines[i].from, lines[i].to - lines[i].from)).empty();
    if (bare || isPlace(s))
      for (const char* k : kPlaceKeys)
        if (lineOf(s, k) == lines.size()) return r;
  }
  // Why a place cannot be read (no name, no latitude or longitude, or one beyond the world), and
  // the line that says so; empty when it can. The readers would skip it, or stand it at 0, 0, and
  // the next save would lose what the person wrote. Left out, it leaves no place in the rest that
  // the next start would take for a cut.
  auto unreadable = [&](const Section& s, size_t& at) -> std::string {
    if (s.unclosed) {
      at = s.first;
      return "its header has no \"]\"";
    }
    if (lineOf(s, "name") == lines.size()) {
      at = s.first;
      return "it has no name";
    }
    for (const auto& [key, limit, what] : {std::tuple{"lat", 90.0, "a latitude"}, std::tuple{"long", 180.0, "a longitude"}}) {
      at = lineOf(s, key);
      if (at == lines.size()) {
        at = s.first;
        return std::string("it has no ") + key;
      }
      // The readers take text that is no number for 0: a place typed "4O.5" would move to the
      // equator without a word, and the next save would write it there.
      std::string number;
      for (const char c : valueOf(at))
        if (c != ' ' && c != '\t') number += c == ',' ? '.' : c;
      if (!number.empty() && number[0] == '+') number.erase(0, 1);
      double v = 0;
      const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
      if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !readDegrees(number, limit, v))
        return "\"" + shown(valueOf(at)) + "\" is not " + what + " (-" + std::to_string(static_cast<int>(limit)) + " to " +
               std::to_string(static_cast<int>(limit)) + ")";
    }
    return {};
  };

  std::vector<bool> dropped(lines.size(), false);
  bool known = false, placesKept = false, placesDropped = false;
  for (const Section& s : sections) {
    size_t firstStray = lines.size();
    for (size_t i = s.first; i < s.end && firstStray == lines.size(); ++i)
      if (lines[i].stray) firstStray = i;
    if (!isPlace(s)) {
      // A header that does not read leaves its lines to no section: they go with it.
      const bool whole = lines[s.first].stray || s.unclosed;
      known = known || (s.name == "settings" && !whole);
      // A place whose header holds the stray byte is named by its name line, as any other.
      std::string name;
      for (size_t i = s.first + 1; whole && i < s.end && name.empty(); ++i)
        if (!lines[i].stray && keyOf(i) == "name") name = shown(valueOf(i));
      for (size_t i = s.first; i < s.end; ++i)
        if (whole ? i == s.first : lines[i].stray)
          r.stray.push_back({static_cast<int>(i) + 1, shown(s.header), name, !name.empty(),
                             s.unclosed && !lines[s.first].stray ? "its header has no \"]\"" : ""});
      for (size_t i = s.first; i < s.end; ++i)
        if (whole || lines[i].stray) dropped[i] = true;
      continue;
    }
    std::string name;
    for (size_t i = s.first + 1; i < s.end && name.empty(); ++i)
      if (keyOf(i) == "name") name = shown(valueOf(i));
    if (firstStray == lines.size()) {
      size_t at = 0;
      const std::string why = unreadable(s, at);
      if (why.empty()) {
        known = placesKept = true;
        continue;
      }
      r.stray.push_back({static_cast<int>(at) + 1, shown(s.header), name, true, why});
    } else {
      placesDropped = true;
      r.stray.push_back({static_cast<int>(firstStray) + 1, shown(s.header), name, true, {}});
    }
    for (size_t i = s.first; i < s.end; ++i) dropped[i] = true;
  }
  // Every place unreadable is not a stray byte but a file of another kind.
  if (!known || (placesDropped && !placesKept)) return r;
  r.damaged = false;
  if (r.stray.empty()) return r;
  r.rest = bytes.substr(0, start);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!dropped[i]) r.rest += bytes.substr(lines[i].from, lines[i].to - lines[i].from) + "\n";
  return r;
}

bool locationsDamaged(const std::string& bytes) { return checkLocations(bytes).damaged; }

std::string TlocationsStart::message(const std::string& cfg) const {
  std::string m;
  if (damaged && !kept.empty())
    m = "The locations file was damaged: it is kept as \"" + kept + "\" and the default locations are shown.";
  else if (damaged)
    m = "The locations file \"" + cfg + "locations.ini\" is damaged: the default locations are shown.";
  if (!stray.empty()) {
    m.clear();
    // The first few by line and place; a file full of them says how many more.
    constexpr size_t kNamed = 3;
    auto list = [&](bool bytes, const char* one, const char* many) {
      std::vector<const TstrayLine*> of;
      for (const TstrayLine& l : stray)
        if (l.why.empty() == bytes) of.push_back(&l);
      if (of.empty()) return;
      m += of.size() == 1 ? one : many;
      for (size_t i = 0; i < of.size() && i < kNamed; ++i) {
        const TstrayLine& l = *of[i];
        m += (i > 0 ? "; " : "") + std::string("line ") + std::to_string(l.line) + ", in [" + l.section + "]" +
             (l.name.empty() ? std::string() : " \"" + l.name + "\"") + (l.why.empty() ? std::string() : ": " + l.why);
      }
      if (of.size() > kNamed) m += "; and " + std::to_string(of.size() - kNamed) + " more";
      m += ". ";
    };
    list(true, "A line of the locations file holds bytes that are no text: ",
         "Lines of the locations file hold bytes that are no text: ");
    list(false, "A place of the locations file cannot be read: ", "Places of the locations file cannot be read: ");
    const bool places = std::any_of(stray.begin(), stray.end(), [](const TstrayLine& l) { return l.place; });
    m += places ? "Those places are left out and the others kept" : "Those lines are left out and the rest kept";
    m += kept.empty() ? "." : "; the file as it was is kept as \"" + kept + "\".";
  }
  if (readOnly) {
    if (!m.empty()) m += "\n";
    m += "T" + cannotWrite(cfg).substr(1) + ": changes to the locations cannot be saved.";
  }
  return m;
}

std::string TlocationsStart::cannotWrite(const std::string& cfg) const {
  if (!unfinished.empty()) return "the locations file in \"" + cfg + "\" is not written over (" + unfinished + ")";
  const std::string why = whyReadOnly.empty() ? std::string() : " (" + whyReadOnly + ")";
  if (!notMade.empty() && notMade != cfg)
    return "the configuration folder \"" + cfg + "\" cannot be made: the folder \"" + notMade + "\" cannot be created" + why;
  if (!notMade.empty()) return "the configuration folder \"" + cfg + "\" cannot be created" + why;
  return "the configuration folder \"" + cfg + "\" cannot be written" + why;
}

std::string TlocationsStart::editsNotKept(const std::string& cfg) const {
  if (!readOnly) return {};
  return "Your changes to the locations are shown while the program runs, but they cannot be saved: " + cannotWrite(cfg) +
         ". The wall clock shows the locations as last saved.";
}

std::string configFolderFor(const std::string& documents) {
  std::string d = documents;
  if (!d.empty() && d.back() != '/') d += '/';
  return d + "Ombrant/Kestrova/version 8/";
}

bool moveOldLocations(const std::string& documents, const std::string& cfg) {
  const std::string old = withSlash(documents) + "Ombrant/configuration/Kestrova8/locations.ini";
  const std::string now = cfg + "locations.ini";
  if (!isFile(old) || isFile(now)) return false;
  if (!r_fileBase::CopyFileSafely(old, now)) return false;
  platform::removeFile(old);
  return true;
}

namespace {
// What a first start without the data folder wrote before the default locations were owed, the
// base directory alone, byte for byte: no save of the program's writes it so, nor leaves it cut.
bool firstStartFile(const std::string& file) {
  std::string bytes;
  constexpr std::string_view head = "[settings]\r\nbase directory=", tail = "\r\n\r\n";
  if (!platform::readWholeFile(file, bytes) || !bytes.starts_with(head) || !bytes.ends_with(tail)) return false;
  return bytes.find_first_of("\r\n", head.size()) == bytes.size() - tail.size();
}
}  // namespace

// In order: a damaged file kept aside, the default copied in, the base directory read, the default
// locations taken where a start without them left them owed.
TlocationsStart readBaseDirectory(const std::string& cfg) {
  TlocationsStart r;
  r.file = cfg + "locations.ini";
  const std::string program = os ? os->basedir() : std::string();
  const std::string shipped = program + "locations.ini";
  r.notMade = firstFolderNotMade(cfg, r.whyReadOnly);
  r.readOnly = !r.notMade.empty() || !folderWritable(cfg, r.whyReadOnly);
  // A save into the file cut off part way that cannot be finished: what it holds may mix two
  // saves, so this run keeps its edits in a copy of its own and leaves the file as it stands.
  if (isFile(r.file)) r.unfinished = platform::finishInterruptedSave(r.file);
  if (!r.unfinished.empty()) {
    ::log("locations file " + r.file + " is not written over: " + r.unfinished);
    r.readOnly = true;
  }
  const std::string privateCopy = (os ? os->getTempDir() : platform::tempFolder()) + "locations.ini";
  std::string bytes;
  TlocationsCheck check;
  if (isFile(r.file) && platform::readWholeFile(r.file, bytes)) check = checkLocations(bytes);
  if (check.damaged) {
    r.damaged = true;
    if (!r.readOnly) r.kept = keepAside(r.file);
    ::log("locations file damaged: " + r.file + (r.kept.empty() ? std::string() : ", kept as " + r.kept));
  } else if (!check.stray.empty()) {
    // The places that read are kept; the file as it was stays beside for the rest.
    r.stray = check.stray;
    if (!r.readOnly) r.kept = keepAside(r.file);
    std::string why;
    if (r.kept.empty()) {
      r.file = privateCopy;
    } else if (!platform::replaceFileContents(r.file, check.rest, &why)) {
      // A full disk: the user's file goes back as it was, and this run has the rest to itself.
      ::log("locations file " + r.file + " could not be written: " + why);
      if (platform::renameNoReplace(r.kept, r.file)) r.kept.clear();
      r.readOnly = true;
      r.whyReadOnly = why;
      r.file = privateCopy;
    }
    if (r.file == privateCopy && !platform::replaceFileContents(r.file, check.rest, &why))
      ::log("locations file " + r.file + " could not be written: " + why);
    // The first few: a file of thousands took a minute to log them one by one.
    constexpr size_t kLogged = 10;
    for (size_t i = 0; i < r.stray.size() && i < kLogged; ++i)
      ::log("locations file: line " + std::to_string(r.stray[i].line) + " in [" + r.stray[i].section + "] left out" +
            (r.kept.empty() ? std::string() : ", kept as " + r.kept));
    if (r.stray.size() > kLogged)
      ::log("locations file: " + std::to_string(r.stray.size() - kLogged) + " more lines left out");
  } else if (r.readOnly && isFile(r.file)) {
    // Edits must still reach the map, which reads the file: this run has a copy of its own.
    platform::removeFile(privateCopy);
    r_fileBase::CopyFileSafely(r.file, privateCopy);
    r.file = privateCopy;
  }
  if (!isFile(r.file) || r.damaged) {
    if (r.readOnly || (r.damaged && r.kept.empty())) {
      // Nothing can be written beside it: this run reads and writes a private copy of the default.
      r.file = privateCopy;
      platform::removeFile(r.file);
    }
    // The shipped default first, so that a first start shows the default locations.
    std::string defaults, why;
    if (isFile(shipped) && platform::readWholeFile(shipped, defaults) &&
        !platform::replaceFileContents(r.file, defaults, &why) && r.file != privateCopy) {
      // A full disk takes no copy: the defaults are shown from this run's own, and said not kept.
      ::log("locations file " + r.file + " could not be written: " + why);
      r.readOnly = true;
      r.whyReadOnly = why;
      r.file = privateCopy;
      platform::replaceFileContents(r.file, defaults);
    }
  }
  std::string base = TiniLite(r.file, IniRead::settingsAndPlaces).readString("settings", "base directory", "");
  std::error_code ec;
  if (!base.empty() && !fs::is_directory(base, ec)) {
    // A folder that is gone (the program was moved) would leave the map empty for good.
    ::log("base directory " + base + " is missing; the program's folder is used");
    base.clear();
  } else if (!base.empty() && !hasMapContainer(base) && !program.empty() && hasMapContainer(program)) {
    ::log("base directory " + base + " has no map images; the program's folder is used");
    base.clear();
  }
  if (!base.empty()) {
    if (os) os->setBaseDir(base);
  } else if (os) {
    // The one key, every other line as the person left it.
    std::string was, why;
    const bool made = !isFile(r.file);
    if (!made && !platform::readWholeFile(r.file, was)) ::log("locations file " + r.file + " cannot be read: " + platform::lastErrorText());
    std::string now = withIniValue(was, "settings", "base directory", os->basedir(), IniRead::settingsAndPlaces);
    // No default was there to copy: the first start that has one takes it.
    if (made) now = withIniValue(now, "settings", kDefaultsKey, kDefaultsToCome, IniRead::settingsAndPlaces);
    if ((made || !was.empty()) && !platform::replaceFileContents(r.file, now, &why))
      ::log("locations file " + r.file + " could not be written: " + why);
  }
  if (os && takeOwedDefaults(r.file, os->basedir() + "locations.ini")) ::log("the default locations were taken into " + r.file);
  return r;
}

bool takeOwedDefaults(const std::string& file, const std::string& defaults) {
  if (!isFile(file) || !isFile(defaults)) return false;
  Tlocations now(0);
  now.loadfromfile(file);
  if (!now.defaultsToCome && !firstStartFile(file)) return false;
  // A place of the user's, given by hand or on Settings, is theirs to keep.
  if (std::any_of(now.a.begin(), now.a.end(), [](const auto& l) { return !Tlocations::isStandIn(*l); })) return false;
  // Read from a copy: the data folder's own name is read as the configuration folder's.
  const std::string copy = (os ? os->getTempDir() : platform::tempFolder()) + "default locations.ini";
  Tlocations shipped(0);
  if (r_fileBase::CopyFileSafely(defaults, copy)) shipped.loadfromfile(copy);
  platform::removeFile(copy);
  if (shipped.count() == 0) return false;
  // Its settings, groups and notes stay; the places and the home are the defaults'.
  now.a = std::move(shipped.a);
  now.homeplace = shipped.homeplace;
  now.defaultsToCome = false;
  std::string why;
  if (now.saveToFile(file, &why)) return true;
  ::log("locations file " + file + " could not be written: " + why);
  return false;
}

std::vector<int32_t> programIcon() {
  std::vector<int32_t> px(32 * 32, 0x0000FF);  // the transparent colour
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double dx = x - 15.5, dy = y - 15.5, r = std::sqrt(dx * dx + dy * dy);
      if (r > 15) continue;
      int32_t c = x < 16 ? 0x3CB4E6 : 0x643214;  // day on the left, night on the right
      if (r > 13.5) c = 0x202020;
      px[static_cast<size_t>(y * 32 + x)] = c;
    }
  return px;
}

TemptyPage::TemptyPage(TWinControl* owner) : TQYcontrol(owner) {
  withBackground = true;
  colour = dlgColour;
  Color = static_cast<TColor>(dlgColour);
}

// ---------------------------------------------------------------------------------------------

TKestrova8Win::TKestrova8Win() {
  Kestrova8Win = this;
  Caption = "Ombrant Kestrova 8";
  SetBounds(0, 0, 1364, 689);
}

TKestrova8Win::~TKestrova8Win() {
  if (!fclosed) FormClose();
  // Pages go before the tabs that point at them.
  for (auto& t : a) t->page = nullptr;
  mapPage.reset();
  skyView.reset();
  astroPage.reset();
  shadowsPage.reset();
  locPage.reset();
  skypage.reset();
  clockPage.reset();
  shadowPage.reset();
  setPage.reset();
  if (Kestrova8Win == this) Kestrova8Win = nullptr;
  setRecentStoreFolder("");
}

void TKestrova8Win::FormCreate() {
  Hide();
  if (!os) createOs();
  TprocScope proc(*os, "TKestrova8Win.FormCreate");
  os->seterr("a");  // a: configuration folder
  const std::string docs = os->documents.empty() ? documentsFolder() : os->documents;
  const std::string cfg = configFolderFor(docs);
  loggingdir = cfg;
  os->MakeDirectory(cfg);
  os->setconfig(cfg);
  // Started from a terminal or a launcher, the current folder is anyone's: the picker's folders
  // and column settings stay beside the other settings.
  setRecentStoreFolder(cfg);
  locationsDir = cfg;
  moveOldLocations(docs, cfg);
  os->seterr("b");  // b: base directory
  const TlocationsStart locations = readBaseDirectory(cfg);
  locationsFile = locations.file;
  editsNotKept = locations.editsNotKept(cfg);
  ::logging = true;

  os->seterr("c");  // c: monitor
  int monitor = 0;
  const std::string name = settings().readString("settings", "monitor", "");
  if (os->monitors) {
    if (!name.empty()) monitor = os->monitors->findFromFullName(name);
    os->monitors->setIndex(monitor);
    screenwidth = os->monitors->box(monitor).width();
  }
  os->setMagnify(1.0);

  os->seterr("d");  // d: the form and its tabs
  statusFontColour = 0xFFFFFF;
  TtabForm::start();
  setIcon(programIcon());
  OnResize = [this](TWinControl*) {
    doResize();
    FormResize();
  };
  disabledColour = 0x404040;
  setMonitor(monitor);
  Color = clBlack;
  colour = TosDrawing::FadeColour(colour, 0, 70);
  linecolour = 0xDCDCDC;
  setTitle("KESTROVA");
  const std::pair<int, const char*> tabs[] = {{tab_map, "World map"},
                                              {tab_sky, "Sky view"},
                                              {tab_astro, "Astronomical data"},
                                              {tab_shadows, "Shadows"},
                                              {tab_settings, "Settings"}};
  for (auto [id, caption] : tabs) add(os->wd("s8", caption), id);
  for (auto& t : a) {
    t->selcolour = TosDrawing::FadeColour(0xEAC8AC, 0, 30);
    t->nonselcolour = os->selColour;
    t->nonSelFontColour = 0xFFFFFF;
    t->backcolour = colour;
    t->SetEnabled(true);
  }
  setMaximized(true);
  onSelect = [this](TformTab* t) { doTab(t); };
  onNeedpage = [this](TformTab* t) { doNeedpage(t); };

  os->seterr("e");  // e: locations model
  sunbase = std::make_unique<TsunBase>(os->basedir() + "sky.db", screenwidth);
  if (isFile(locations.file)) sunbase->locations().loadfromfile(locations.file);

  os->seterr("f");  // f: timer and the first page
  timer = std::make_unique<TTimer>();
  timer->SetInterval(1000);
  timer->SetOnTimer([this](TTimer* t) { doTimer(t); });
  selectTab(0);
  if (onShown) onShown(*this);

  // Said once, over the map: what became of a damaged file, and that nothing can be kept.
  if (const std::string m = locations.message(cfg); !m.empty()) {
    ::log(m);
    yo(os->wd("s8", m));
  }
}

void TKestrova8Win::doNeedpage(TformTab* tab) {
  if (timer) timer->SetEnabled(false);
  f = tab;
  switch (tab->id) {
    case tab_map:
      if (!mapPage) {
        // The labels' words and language before the first map: it is built once.
        mapPage = std::make_unique<TsunHD2>(this, screenwidth, timer.get(), [this](TsunLite& map) {
          // The bare map first, as the form's text: its marks and names follow a paint later.
          map.marksAfterFirstMap = textAfterFirstPaint;
          TlocLite& labels = map.locations();
          if (!sunbase) return;
          labels.wordsDb = sunbase->locations().wordsDb();
          labels.language = sunbase->locations().language();
          labels.isLatin = sunbase->locations().isLatin();
        });
        mapPage->topAligned = true;
        TlocLite& labels = mapPage->sunLite->locations();
        labels.onChangeCentre = [this](TlocLite*) { doChangeCentre(); };
        mapPage->onChangeHome = [this](TsunHD2*) { doChangeHome(); };
        mapPage->onError = [this](TsunHD2* page, const std::exception& e) { MyExceptionHandler(page, e); };
      }
      tab->page = mapPage.get();
      break;
    case tab_sky:
      if (!skyView && sunbase) {
        skyView = std::make_unique<TskyView>(this, *sunbase);
        skyView->onError = [this](TskyView* page, const std::exception& e) { MyExceptionHandler(page, e); };
      }
      if (skyView) {
        tab->page = skyView.get();
        break;
      }
      [[fallthrough]];
    case tab_astro:
      if (tab->id == tab_astro && !astroPage && sunbase) {
        astroPage = std::make_unique<TclockPage>(this, *sunbase);
        astroPage->onError = [this](TclockPage* page, const std::exception& e) { MyExceptionHandler(page, e); };
      }
      if (tab->id == tab_astro && astroPage) {
        tab->page = astroPage.get();
        break;
      }
      [[fallthrough]];
    case tab_shadows:
      if (tab->id == tab_shadows && !shadowsPage && sunbase) shadowsPage = std::make_unique<TshadowPage>(this, *sunbase);
      if (tab->id == tab_shadows && shadowsPage) {
        tab->page = shadowsPage.get();
        break;
      }
      [[fallthrough]];
    case tab_settings: {
      if (tab->id == tab_settings && !locPage && sunbase) {
        locPage = std::make_unique<TlocPage>(this, *sunbase);
        locPage->cannotSave = editsNotKept.empty() || !os ? editsNotKept : os->wd("s8", editsNotKept);
      }
      if (tab->id == tab_settings && locPage) {
        tab->page = locPage.get();
        break;
      }
      auto& page = tab->id == tab_sky ? skypage : tab->id == tab_astro ? clockPage : tab->id == tab_shadows ? shadowPage : setPage;
      if (!page) page = std::make_unique<TemptyPage>(this);
      tab->page = page.get();
      break;
    }
    default:
      break;
  }
}

void TKestrova8Win::setHomeOfMap() {
  if (!mapPage || !sunbase) return;
  Tlocations& l = sunbase->locations();
  mapPage->homeplace = l.homeplace;
  const int home = l.getHome();
  mapPage->homeplace = l.homeplace;
  const int tz = l.getLoc(home).tzIndex;
  mapPage->homeTz.clear();
  if (dateman && tz >= 0 && tz < dateman->TimeZones().count()) mapPage->homeTz = dateman->TimeZones()[tz];
}

void TKestrova8Win::doTab(TformTab* tab) {
  if (!timer) return;
  timer->SetEnabled(false);
  TformTab* left = priorTab;
  if (left && left->id == tab_map && mapPage) mapPage->leave();
  // The map and the wall clock read the locations file: it is written before the map reloads it.
  // A failure to write is said once the next page shows what the edits made (the map rebuilt).
  if (left && left->id == tab_settings && locPage) locPage->leave(false, TlocPage::Say::Later);
  if (left && left->id == tab_settings && mapPage && sunbase) {
    TlocLite& labels = mapPage->sunLite->locations();
    labels.labelmagnify = sunbase->locations().labelMagnify;
    labels.language = sunbase->locations().language();
    labels.isLatin = sunbase->locations().isLatin();
  }
  os->setMagnify(1.0);
  f = tab;
  switch (tab->id) {
    case tab_map:
      if (mapPage) {
        setHomeOfMap();
        if (left && left->id == tab_settings) mapPage->sunLite->refreshImage(RefreshBy::Force);
        mapPage->reenter();
      }
      break;
    case tab_sky:
      if (skyView && tab->page == skyView.get()) {
        skyView->reenter();
        break;
      }
      [[fallthrough]];
    case tab_astro:
    case tab_shadows:
    case tab_settings:
      if (auto* p = dynamic_cast<TQYcontrol*>(tab->page)) p->reenter();
      break;
    default:
      break;
  }
  doTimer(nullptr);
  timer->SetEnabled(tab->id >= tab_map && tab->id <= tab_astro);
  if (left && left->id == tab_settings && locPage && locPage->unsaid()) {
    Update();  // the page shows what the edits made (the map rebuilt) under the message
    locPage->sayLater();
  }
}

void TKestrova8Win::doTimer(void* sender) {
  try {
    if (dateman) dateman->getgmt();
    // A minimised window ticks no page: nobody sees it; the map lets go what only its rebuild reads.
    if (minimised() && mapPage) mapPage->sunLite->releaseMemory();
    if (!minimised() && f) {
      switch (f->id) {
        case tab_map:
          if (mapPage) {
            mapPage->dotimer(sender);
            ++ticks;
          }
          break;
        case tab_sky:
          if (skyView && f->page == skyView.get()) {
            skyView->dosecond(sender);
            ++ticks;
            break;
          }
          [[fallthrough]];
        case tab_astro:
          if (astroPage && f->page == astroPage.get()) astroPage->doMoment(sender);
          if (f->page) ++ticks;
          break;
        default:
          break;
      }
    }
    if (!Visible()) Show();
  } catch (const std::exception& e) {
    MyExceptionHandler(mapPage.get(), e);
  }
}

void TKestrova8Win::doChangeHome() {
  if (!mapPage || !sunbase) return;
  Tlocations& l = sunbase->locations();
  if (mapPage->hit < 0 || mapPage->hit >= l.count()) return;
  l.setHome(mapPage->hit);
  l.changed = true;
  setHomeOfMap();
}

void TKestrova8Win::doChangeCentre() {
  if (!mapPage || !sunbase) return;
  sunbase->locations().centreLong = mapPage->sunLite->locations().centreLong();
  sunbase->locations().changed = true;
}

void TKestrova8Win::saveLocationsOnLostDisplay() {
  if (fclosed || !sunbase) return;
  // What a close would keep: the map's centre, and the locations when they changed or when the
  // Settings page, whose edits do not mark them, is shown.
  if (mapPage) mapPage->sunLite->locations().flushCentre();
  Tlocations& l = sunbase->locations();
  if (!l.changed && !(f && f->id == tab_settings)) return;
  l.getHome();
  if (l.saveToFile(l.filename())) {
    l.changed = false;  // written: the model's own save at its end has nothing left to do
    ::log("the changed locations were written to " + l.filename());
  }
}

void TKestrova8Win::FormResize() {
  if (!timer || !f) return;
  if (minimised()) timer->SetEnabled(false);
  else timer->SetEnabled(f->id >= tab_map && f->id <= tab_astro);
}

void TKestrova8Win::FormClose() {
  if (fclosed) return;
  fclosed = true;
  if (os) os->unassignTimer(timer);
  else timer.reset();
  // The labels' centre reaches the file first; the locations model then saves what changed.
  if (mapPage) mapPage->sunLite->locations().flushCentre();
  if (f && f->id == tab_settings && locPage) locPage->leave(true);
  if (os) {
    closedown();
    os->unassign(sunbase);
  } else {
    sunbase.reset();
  }
}

LRESULT TKestrova8Win::WndProc(TMsg& m) {
  if (m.message == WM_CLOSE) {
    FormClose();
    Hide();
    if (hasDesktop()) desktop().postQuitMessage(0);
    return 0;
  }
  return TtabForm::WndProc(m);
}
