// r_SunLoc_file: the one reading of "locations.ini" (see r_SunLoc_file.h).
#include "astro/r_SunLoc_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/r_LiteIni.h"
#include "platform/text.h"

namespace {
constexpr const char* kNamingKeys[] = {"name", "lat", "long"};

std::string_view trimmedText(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
std::string lowerName(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
std::string_view lineContent(const std::string& bytes) { return std::string_view(bytes).substr(0, bytes.size() - iniLineEnd(bytes).size()); }
// Bytes no line of text holds, whatever its code page.
bool strayInText(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F || c >= 0xFE; }
bool isLocationGroup(std::string_view name) { return lowerName(name).starts_with("location"); }
}  // namespace

std::string readLineAs(std::string_view bytes, TlocEncoding encoding) {
  bytes.remove_suffix(iniLineEnd(bytes).size());
  if (encoding == TlocEncoding::utf8Marked || platform::isValidUtf8(bytes)) return platform::validUtf8(bytes);
  return platform::validUtf8(platform::fromCodePage(bytes, "windows-1252"));
}

std::string encodeLocations(std::string_view text, TlocEncoding encoding) {
  switch (encoding) {
    case TlocEncoding::bytes:
      return std::string(text);
    case TlocEncoding::utf8Marked:
      return "\xEF\xBB\xBF" + std::string(text);
    case TlocEncoding::utf16le:
    case TlocEncoding::utf16be: {
      // Each line as the file read it: a line of 8-bit bytes goes in as the letters it read as.
      std::string utf8;
      for (std::string_view l : iniLines(text)) utf8 += readLineAs(l, TlocEncoding::bytes) + std::string(iniLineEnd(l));
      const bool le = encoding == TlocEncoding::utf16le;
      return (le ? "\xFF\xFE" : "\xFE\xFF") + platform::toCodePage(utf8, le ? "UTF-16LE" : "UTF-16BE");
    }
  }
  return std::string(text);
}

bool placeDegrees(const std::string& text, double limit, double& degrees) {
  std::string s;
  for (const char c : text)
    if (c != ' ' && c != '\t') s += c == ',' ? '.' : c;
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || std::fabs(v) > limit) return false;
  degrees = v;
  return true;
}

std::string shownValue(const std::string& text) {
  constexpr size_t kLongest = 60;
  std::string s = text.substr(0, 4 * kLongest);
  if (s.size() < text.size())
    while (!s.empty() && (static_cast<unsigned char>(text[s.size()]) & 0xC0) == 0x80) s.pop_back();
  for (char& c : s)
    if (strayInText(static_cast<unsigned char>(c))) c = '?';
  s = platform::decodeText(s);
  if (platform::codePointCount(s) > kLongest || text.size() > 4 * kLongest)
    s = s.substr(0, platform::codePointOffset(s, kLongest)) + "\u2026";
  return s;
}

TlocationsFile readLocationsFile(std::string_view bytes) {
  TlocationsFile f;
  std::string wide;
  std::string_view raw = bytes;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    const bool le = bytes[0] == '\xFF';
    f.encoding = le ? TlocEncoding::utf16le : TlocEncoding::utf16be;
    wide = platform::validUtf8(platform::fromCodePage(bytes.substr(2), le ? "UTF-16LE" : "UTF-16BE"));
    raw = wide;
  } else if (bytes.starts_with("\xEF\xBB\xBF")) {
    f.encoding = TlocEncoding::utf8Marked;
    raw.remove_prefix(3);
  }
  const std::vector<std::string_view> split = iniLines(raw);
  f.usualEnd = iniUsualEnd(split);
  f.lines.reserve(split.size());
  for (const std::string_view l : split) {
    TlocLine line;
    line.bytes = std::string(l);
    const std::string_view t = trimmedText(lineContent(line.bytes));
    line.text = std::string(t);
    if (t.empty()) line.kind = TlocLine::Kind::blank;
    else if (isIniNote(t)) line.kind = TlocLine::Kind::note;
    else if (t[0] == '[') line.kind = TlocLine::Kind::header;
    else if (t.find('=') != std::string_view::npos) line.kind = TlocLine::Kind::key;
    else line.kind = TlocLine::Kind::loose;
    f.lines.push_back(std::move(line));
  }
  const size_t n = f.lines.size();
  auto kindOf = [&](size_t i) { return f.lines[i].kind; };
  auto layout = [&](size_t i) { return kindOf(i) != TlocLine::Kind::header && kindOf(i) != TlocLine::Kind::key; };

  // The groups and their extents.
  std::vector<size_t> waiting;  // a person's lines not yet given to a group
  auto firstBlank = [&] {
    return std::find_if(waiting.begin(), waiting.end(), [&](size_t i) { return kindOf(i) == TlocLine::Kind::blank; });
  };
  bool textBeforeGroups = false;
  for (size_t i = 0; i < n; ++i) {
    if (layout(i)) {
      textBeforeGroups = textBeforeGroups || (f.groups.empty() && kindOf(i) == TlocLine::Kind::loose);
      waiting.push_back(i);
      continue;
    }
    if (kindOf(i) == TlocLine::Kind::key) {
      textBeforeGroups = textBeforeGroups || f.groups.empty();
      waiting.clear();
      continue;
    }
    TlocGroup g;
    g.header = i;
    g.unclosed = !iniHeaderClosed(f.lines[i].text);
    if (f.groups.empty()) {
      g.from = i;
    } else {
      const auto blank = firstBlank();
      f.groups.back().to = blank != waiting.end() ? *blank + 1 : waiting.empty() ? i : waiting.front();
      g.from = f.groups.back().to;
    }
    waiting.clear();
    f.groups.push_back(std::move(g));
  }
  if (!f.groups.empty()) {
    const auto blank = firstBlank();
    f.groups.back().to = blank != waiting.end() ? *blank + 1 : n;
  }

  // Which groups are read, their lines decoded as the file's encoding has them; a person's own
  // group, a note and a line of loose text keep their bytes.
  bool settingsFound = false;
  for (TlocGroup& g : f.groups) {
    bool keys = false, namesPlace = false;
    for (size_t i = g.header + 1; i < g.to; ++i) {
      if (kindOf(i) != TlocLine::Kind::key) continue;
      keys = true;
      const std::string& t = f.lines[i].text;
      const std::string key = lowerName(trimmedText(std::string_view(t).substr(0, t.find('='))));
      namesPlace = namesPlace || std::find(std::begin(kNamingKeys), std::end(kNamingKeys), key) != std::end(kNamingKeys);
    }
    const std::string rawName = iniGroupName(f.lines[g.header].text);
    const bool settingsName = !g.unclosed && lowerName(rawName) == "settings";
    g.place = !settingsName && (namesPlace || (g.unclosed && (keys || isLocationGroup(rawName))));
    const bool read = settingsName || g.place;
    for (size_t i = read ? g.header : g.to; i < g.to; ++i) {
      TlocLine& l = f.lines[i];
      if (l.kind == TlocLine::Kind::blank || l.kind == TlocLine::Kind::note) continue;
      const std::string_view content = lineContent(l.bytes);
      l.stray = std::any_of(content.begin(), content.end(), [](char c) { return strayInText(static_cast<unsigned char>(c)); }) ||
                (f.encoding == TlocEncoding::utf8Marked && !platform::isValidUtf8(content));
      if (l.kind != TlocLine::Kind::loose) l.text = std::string(trimmedText(readLineAs(content, f.encoding)));
    }
    // Lines of loose text above the header go with the place: their stray bytes are its own.
    for (size_t i = g.from; g.place && i < g.header; ++i) {
      const std::string_view content = lineContent(f.lines[i].bytes);
      f.lines[i].stray = kindOf(i) == TlocLine::Kind::loose &&
                         std::any_of(content.begin(), content.end(), [](char c) { return strayInText(static_cast<unsigned char>(c)); });
    }
    g.name = iniGroupName(f.lines[g.header].text);
    f.lines[g.header].key = g.name;
    for (size_t i = g.header + 1; i < g.to; ++i) {
      TlocLine& l = f.lines[i];
      if (l.kind != TlocLine::Kind::key) continue;
      const size_t eq = l.text.find('=');
      l.key = lowerName(trimmedText(std::string_view(l.text).substr(0, eq)));
      l.value = std::string(trimmedText(std::string_view(l.text).substr(eq + 1)));
    }
    g.settings = settingsName && !settingsFound && !f.lines[g.header].stray;
    settingsFound = settingsFound || g.settings;
    if (read)
      for (size_t i = g.from; i < g.to && !g.stray; ++i)
        if (f.lines[i].stray) g.stray = true, g.strayLine = i;
  }

  // Why a place cannot be read, and the line that says so: its header is cut, or its latitude or
  // longitude is missing, no number or beyond the world (a place without a name takes its group's).
  // Read as 0 it would stand on the equator, and a save would write it there: every reader leaves
  // it out alike, and every writer keeps it as it stands.
  for (TlocGroup& g : f.groups) {
    if (!g.place) continue;
    if (g.unclosed) {
      g.why = "its header has no \"]\"";
      g.whyLine = g.header;
      continue;
    }
    for (const auto& [key, limit, what] : {std::tuple{"lat", 90.0, "a latitude"}, std::tuple{"long", 180.0, "a longitude"}}) {
      const TlocLine* l = f.keyLine(g, key);
      double v = 0;
      if (!l) {
        g.why = std::string("it has no ") + key;
        g.whyLine = g.header;
      } else if (!placeDegrees(l->value, limit, v)) {
        const std::string& t = l->bytes;
        const std::string_view content = lineContent(t);
        g.why = "\"" + shownValue(std::string(trimmedText(content.substr(content.find('=') + 1)))) + "\" is not " + what + " (-" +
                std::to_string(static_cast<int>(limit)) + " to " + std::to_string(static_cast<int>(limit)) + ")";
        g.whyLine = static_cast<size_t>(l - f.lines.data());
      }
      if (!g.why.empty()) break;
    }
  }

  // Beyond use.
  const bool anyText = std::any_of(f.lines.begin(), f.lines.end(), [](const TlocLine& l) { return l.kind != TlocLine::Kind::blank; });
  bool known = false, placesKept = false, placesStray = false;
  for (const TlocGroup& g : f.groups) {
    // A location that cannot be read is still one: the file is the user's places, kept and said.
    known = known || g.settings || g.taken() || (g.place && !g.stray && isLocationGroup(g.name));
    placesKept = placesKept || g.taken();
    placesStray = placesStray || (g.place && g.stray);
  }
  if (!anyText) {
    f.damaged = "it holds no text";
  } else if (textBeforeGroups) {
    f.damaged = "text stands before its first group";
  } else if (!f.groups.empty()) {
    // What its lines hold decides, never a missing line end: a last location without its lat or
    // long, and nothing after it, was cut, as was a last header cut before its "]". A blank line
    // after its last key ends it whole: it is a place that cannot be read. A whole header with
    // nothing under it holds nothing cut: it is a group of the person's own, as a header typed last is.
    const TlocGroup& g = f.groups.back();
    bool bare = true;
    for (size_t i = g.header + 1; i < n && bare; ++i) bare = kindOf(i) == TlocLine::Kind::blank;
    bool endedApart = false;  // a blank line stands after its last key
    for (size_t i = n; i > g.header + 1 && kindOf(i - 1) != TlocLine::Kind::key; --i)
      endedApart = endedApart || kindOf(i - 1) == TlocLine::Kind::blank;
    const bool missing = !f.keyLine(g, "lat") || !f.keyLine(g, "long");
    if ((bare && g.unclosed) || (isLocationGroup(g.name) && g.place && !endedApart && missing)) f.damaged = "it ends inside a place";
  }
  if (f.damaged.empty() && !known) f.damaged = "it holds no group the program reads";
  if (f.damaged.empty() && placesStray && !placesKept) f.damaged = "every place in it holds bytes that are no text";
  return f;
}

const TlocGroup* TlocationsFile::settings() const {
  for (const TlocGroup& g : groups)
    if (g.settings) return &g;
  return nullptr;
}

const TlocGroup* TlocationsFile::group(std::string_view name) const {
  const std::string wanted = lowerName(name);
  if (wanted == "settings") return settings();
  for (const TlocGroup& g : groups)
    if (lowerName(g.name) == wanted && !g.settings) return &g;
  return nullptr;
}

const TlocLine* TlocationsFile::keyLine(const TlocGroup& g, std::string_view key) const {
  const std::string wanted = lowerName(key);
  // A line of bytes that are no text is left out: it reads as no key.
  for (size_t i = g.header + 1; i < g.to && i < lines.size(); ++i)
    if (lines[i].kind == TlocLine::Kind::key && !lines[i].stray && lines[i].key == wanted) return &lines[i];
  return nullptr;
}

std::string TlocationsFile::value(const TlocGroup& g, std::string_view key, const std::string& def) const {
  const TlocLine* l = keyLine(g, key);
  return l ? l->value : def;
}

std::string TlocationsFile::readString(std::string_view name, std::string_view key, const std::string& def) const {
  const TlocGroup* g = group(name);
  return g ? value(*g, key, def) : def;
}

std::vector<const TlocGroup*> TlocationsFile::places() const {
  std::vector<const TlocGroup*> out;
  for (const TlocGroup& g : groups)
    if (g.taken()) out.push_back(&g);
  return out;
}

std::string TlocationsFile::nameOf(const TlocGroup& g) const {
  for (size_t i = g.header + 1; i < g.to; ++i) {
    const TlocLine& l = lines[i];
    if (l.kind != TlocLine::Kind::key || l.key != "name") continue;
    const std::string_view content = lineContent(l.bytes);
    return shownValue(std::string(trimmedText(content.substr(content.find('=') + 1))));
  }
  return {};
}

std::vector<TstrayLine> TlocationsFile::leftOut() const {
  std::vector<TstrayLine> out;
  for (const TlocGroup& g : groups) {
    const std::string section = shownValue(g.name);
    if (g.place && !g.taken()) {
      if (g.stray) out.push_back({static_cast<int>(g.strayLine) + 1, section, nameOf(g), true, {}});
      else out.push_back({static_cast<int>(g.whyLine) + 1, section, nameOf(g), true, g.why});
      continue;
    }
    if (g.place || lowerName(g.name) != "settings" || g.unclosed) continue;
    // A settings header that does not read leaves its lines to no group: they go with it.
    if (!g.settings) {
      if (lines[g.header].stray) out.push_back({static_cast<int>(g.header) + 1, section, {}, false, {}});
      continue;
    }
    for (size_t i = g.from; i < g.to; ++i)
      if (lines[i].stray) out.push_back({static_cast<int>(i) + 1, section, {}, false, {}});
  }
  return out;
}

TlocationsCheck checkLocations(const std::string& bytes) {
  TlocationsCheck r;
  const TlocationsFile f = readLocationsFile(bytes);
  r.damaged = !f.damaged.empty();
  r.why = f.damaged;
  if (r.damaged) return r;
  r.stray = f.leftOut();
  r.strayBytes = std::any_of(r.stray.begin(), r.stray.end(), [](const TstrayLine& l) { return l.why.empty(); });
  if (!r.strayBytes) return r;
  // The lines of stray bytes taken out: a place of them whole, with the lines that go with it; a
  // settings line alone, or the settings whole where its header holds them.
  std::vector<bool> dropped(f.lines.size(), false);
  for (const TlocGroup& g : f.groups) {
    const bool settingsName = !g.place && !g.unclosed && lowerName(g.name) == "settings";
    if (g.place && g.stray) std::fill(dropped.begin() + static_cast<std::ptrdiff_t>(g.from), dropped.begin() + static_cast<std::ptrdiff_t>(g.to), true);
    else if (settingsName && !g.settings && f.lines[g.header].stray)
      std::fill(dropped.begin() + static_cast<std::ptrdiff_t>(g.from), dropped.begin() + static_cast<std::ptrdiff_t>(g.to), true);
    else if (g.settings)
      for (size_t i = g.from; i < g.to; ++i) dropped[i] = f.lines[i].stray;
  }
  std::string text;
  for (size_t i = 0; i < f.lines.size(); ++i)
    if (!dropped[i]) text += f.lines[i].bytes;
  r.rest = encodeLocations(text, f.encoding);
  return r;
}

bool locationsDamaged(const std::string& bytes) { return checkLocations(bytes).damaged; }
