// TiniLite: see r_LiteIni.h. Reading follows the pending-lines rule: lines wait until a named
// group takes them, so lines before the first group join it and an empty group passes its lines on.
#include "core/r_LiteIni.h"

#include <algorithm>
#include <cctype>

#include "core/TQYini.h"
#include "core/os_files.h"
#include "core/r_base.h"
#include "core/r_fileBase.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {
// The number forms of `os`, or the plain ones when there is no `os`.
const TosNumberText& numbers() {
  static const TosNumberText plain;
  return os ? static_cast<const TosNumberText&>(*os) : plain;
}
}  // namespace

namespace {
std::string_view trimmedView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

bool isIniNote(std::string_view line) {
  const std::string_view t = trimmedView(line);
  return !t.empty() && (t[0] == ';' || t[0] == '#');
}

std::vector<std::string_view> iniLines(std::string_view text) {
  std::vector<std::string_view> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    else end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

std::string_view iniLineEnd(std::string_view line) {
  if (line.ends_with("\r\n")) return "\r\n";
  if (line.ends_with("\n")) return "\n";
  if (line.ends_with("\r")) return "\r";
  return "";
}

bool iniHeaderClosed(std::string_view header) {
  const size_t close = header.rfind(']');
  return close != std::string_view::npos && close > 1;
}

std::string iniGroupName(std::string_view header) {
  if (header.empty()) return {};
  if (header.rfind(']') == 1) return {};
  return std::string(iniHeaderClosed(header) ? header.substr(1, header.rfind(']') - 1) : header.substr(1));
}

std::string iniUsualEnd(const std::vector<std::string_view>& lines) {
  size_t crlf = 0, lf = 0, cr = 0;
  for (std::string_view l : lines) {
    const std::string_view e = iniLineEnd(l);
    if (e == "\r\n") ++crlf;
    else if (e == "\n") ++lf;
    else if (e == "\r") ++cr;
  }
  if (lf > crlf && lf >= cr) return "\n";
  if (cr > crlf && cr > lf) return "\r";
  return "\r\n";
}

std::string decodeIniText(std::string_view bytes, IniRead read) {
  const bool bom8 = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  // UTF-16 leaves no byte of a note whole: the text is decoded as one.
  if (!bom8 && bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF"))
    return platform::decodeText(bytes);
  if (bom8) bytes.remove_prefix(3);
  // Split as every reader splits: a note's bytes stay with it.
  struct Line {
    std::string_view bytes;  // with its own end
    bool read = false;
  };
  std::vector<Line> lines;
  size_t groupFrom = 0;  // the first line of the group being split
  bool groupRead = read == IniRead::everyGroup, grouped = false;
  // A locations file's group is read when it is the settings or names a place.
  auto closeGroup = [&] {
    if (read == IniRead::settingsAndPlaces && !groupRead && grouped)
      for (size_t i = groupFrom + 1; i < lines.size() && !groupRead; ++i) {
        const std::string_view t = trimmedView(lines[i].bytes);
        if (t.empty() || isIniNote(t)) continue;
        std::string key(trimmedView(t.substr(0, t.find('='))));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        groupRead = key == "name" || key == "lat" || key == "long";
      }
    for (size_t i = groupFrom; i < lines.size(); ++i) {
      // In a locations file a line of text with no key under a header is read by no one either:
      // the person's, kept as its bytes.
      const std::string_view t = trimmedView(lines[i].bytes);
      const bool unread = read == IniRead::settingsAndPlaces && i > groupFrom && !t.empty() && t[0] != '[' &&
                          t.find('=') == std::string_view::npos;
      lines[i].read = groupRead && !isIniNote(lines[i].bytes) && !unread;
    }
  };
  for (const std::string_view line : iniLines(bytes)) {
    const std::string_view t = trimmedView(line);
    if (!t.empty() && t[0] == '[') {
      closeGroup();
      groupFrom = lines.size();
      grouped = true;
      std::string name = iniGroupName(t);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      groupRead = read == IniRead::everyGroup || (name == "settings" && iniHeaderClosed(t));
    }
    lines.push_back({line, false});
  }
  closeGroup();
  // A byte-order mark decides for every line; else line by line: a line of UTF-8 is read so,
  // another in Windows-1252, so that one line an editor saved in Latin-1 changes no other (a
  // whole-file decision read every UTF-8 name as mojibake).
  std::string text;
  text.reserve(bytes.size());
  for (const Line& l : lines)
    text += !l.read                                  ? std::string(l.bytes)
            : bom8 || platform::isValidUtf8(l.bytes) ? platform::validUtf8(l.bytes)
                                                     : platform::validUtf8(platform::fromCodePage(l.bytes, "windows-1252"));
  return text;
}

std::string withIniValue(std::string_view bytes, const std::string& group, const std::string& key,
                         const std::string& value, IniRead read, std::string* why) {
  // UTF-16 is read as its text, which goes back in UTF-16.
  const bool utf16 = bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF");
  const std::string decoded = decodeIniText(bytes, read);
  const bool bom8 = !utf16 && bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
  // Each line as it stands (its bytes and its own line end) beside the text it reads as: the two
  // split alike, as decoding keeps every line feed and carriage return where it was.
  const std::string_view raw = utf16 ? std::string_view(decoded) : bytes.substr(bom8 ? 3 : 0);
  const std::vector<std::string_view> lines = iniLines(raw), text = iniLines(decoded);
  if (lines.size() != text.size()) return decoded;  // cannot be: decoding keeps the line ends
  const auto endOf = iniLineEnd;
  // The line end most lines have, for the lines added.
  const std::string ends = iniUsualEnd(lines);
  const std::string keyLine = key + "=" + value;
  // Where the group is, its key line, and the line after its last key; whether a key line stands
  // before every group, which a reader gives the first group.
  size_t firstHeader = lines.size(), header = lines.size(), at = lines.size(), after = lines.size();
  bool strayKey = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view t = trimmedView(text[i]);
    if (t.empty() || isIniNote(t)) continue;
    if (firstHeader == lines.size() && t[0] != '[' && t.find('=') != std::string_view::npos) strayKey = true;
    if (t[0] == '[') {
      if (firstHeader == lines.size()) firstHeader = i;
      if (header != lines.size()) break;  // the group has ended
      if (iniHeaderClosed(t) && platform::sameNoCase(iniGroupName(t), group)) header = after = i;
      continue;
    }
    if (header == lines.size()) continue;
    after = i;
    const size_t eq = t.find('=');
    if (eq != std::string_view::npos && platform::sameNoCase(std::string(trimmedView(t.substr(0, eq))), key)) {
      at = i;
      break;
    }
  }
  if (header == lines.size() && strayKey && firstHeader == lines.size()) {
    // Wherever the group went, those lines would become its keys.
    if (why) *why = "the file holds keys outside any group, which a new group [" + group + "] would take in";
    return std::string(bytes);
  }
  // A new group goes above the first, or where no stray key before it would join it: at the end.
  const size_t newAt = strayKey ? lines.size() : firstHeader;
  std::string out = bom8 ? "\xEF\xBB\xBF" : "";
  auto ended = [&] {
    if (!out.empty() && out.back() != '\n' && out.back() != '\r' && out != "\xEF\xBB\xBF") out += ends;
  };
  auto group3 = [&] {
    ended();
    out += "[" + group + "]" + ends + keyLine + ends + ends;
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == newAt && header == lines.size()) group3();
    if (i == at) {
      // The value after "=": the key as written, its indent and its line end stay.
      out += std::string(lines[i].substr(0, lines[i].find('=') + 1)) + value + std::string(endOf(lines[i]));
    } else {
      out += lines[i];
    }
    if (i == after && at == lines.size()) {
      ended();
      out += keyLine + (i + 1 == lines.size() && endOf(lines[i]).empty() ? std::string() : ends);
    }
  }
  if (newAt == lines.size() && header == lines.size()) group3();
  // A UTF-16 file stays one: every other line's text as it was.
  if (utf16) {
    const bool le = bytes[0] == '\xFF';
    return (le ? "\xFF\xFE" : "\xFE\xFF") + platform::toCodePage(out, le ? "UTF-16LE" : "UTF-16BE");
  }
  return out;
}

TiniLite::TiniLite(const std::string& filename, IniRead read) : fname(filename) {
  if (filename.empty() || !r_fileBase::FileExists(filename)) return;
  freadOnlyWhy = platform::finishInterruptedSave(filename);
  if (!freadOnlyWhy.empty()) log("TiniLite " + filename + " is read as it stands and not saved over: " + freadOnlyWhy);
  std::string bytes;
  if (!platform::readWholeFile(filename, bytes)) {
    log("TiniLite cannot read " + filename + ": " + platform::lastErrorText() + "; defaults are used");
    return;
  }
  TStringList lines;
  lines.setText(decodeIniText(bytes, read));
  std::string current;
  std::vector<std::string> pending;
  bool grouped = false;
  auto close = [&] {
    if (current.empty() || pending.empty()) return;
    // A repeated name makes a second group; lookups find the first.
    owned.push_back(std::make_unique<TStringList>());
    flist.add(current, owned.back().get());
    for (auto& l : pending) owned.back()->add(l);
    pending.clear();
  };
  for (const auto& raw : lines.lines()) {
    std::string line = TosText::Trim(raw);
    if (line.empty()) continue;
    if (line[0] == '[') {
      close();
      current = TQYini::sectionNameOf(line);
      grouped = true;
    } else if (!grouped && (line[0] == ';' || line[0] == '#')) {
      head.push_back(line);  // a person's note above every group stays there
    } else {
      pending.push_back(line);
    }
  }
  close();
  if (!pending.empty())
    log("TiniLite " + filename + ": " + std::to_string(pending.size()) + " line(s) outside any group skipped");
  changed = false;
}

TiniLite::~TiniLite() {
  if (changed) UpdateFile();
}

TStringList& TiniLite::group(const std::string& name) {
  if (TStringList* g = getSec(name)) return *g;
  owned.push_back(std::make_unique<TStringList>());
  flist.add(name, owned.back().get());
  return *owned.back();
}

void TiniLite::removeAt(int index) {
  auto* l = static_cast<TStringList*>(flist.object(index));
  flist.remove(index);
  std::erase_if(owned, [l](const auto& p) { return p.get() == l; });
}

bool TiniLite::UpdateFile() {
  if (fname.empty()) return true;
  if (!saveToFile(fname)) return false;
  changed = false;
  return true;
}

bool TiniLite::saveToFile(const std::string& filename) {
  TStringList out;
  if (flist.count() > 0)
    for (const auto& l : head) out.add(l);
  for (int i = 0; i < flist.count(); ++i) {
    const TStringList* g = getSection(i);
    if (g->count() == 0) continue;
    out.add("[" + flist[i] + "]");
    for (const auto& l : g->lines()) out.add(l);
    out.add("");
  }
  // What was read from a file that may mix two saves is not written over it as whole.
  if (!freadOnlyWhy.empty() && filename == fname) {
    reportWriteFailure("The settings file " + filename + " is not saved over (" + freadOnlyWhy + "); the file on disk is unchanged.");
    return false;
  }
  std::string why;
  if (platform::replaceFileContents(filename, out.text(), &why)) return true;
  reportWriteFailure("The settings file " + filename + " could not be saved (" + why + ")" + unchangedOnDisk() + ".");
  return false;
}

int TiniLite::indexOfKey(const TStringList& l, const std::string& key) const {
  for (int i = 0; i < l.count(); ++i) {
    const std::string& line = l[i];
    auto eq = line.find('=');
    if (eq != std::string::npos && platform::sameNoCase(line.substr(0, eq), key)) return i;
  }
  return -1;
}

std::string TiniLite::readString(const std::string& g, const std::string& key, const std::string& def) const {
  const TStringList* l = getSec(g);
  int i = l ? indexOfKey(*l, key) : -1;
  return i < 0 ? def : TStringList::valueOf((*l)[i]);
}

int32_t TiniLite::readInteger(const std::string& g, const std::string& key, int32_t def) const {
  int32_t v = 0;
  return TosNumberText::StrToInt(readString(g, key, ""), v) ? v : def;
}

void TiniLite::writeString(const std::string& g, const std::string& key, const std::string& value) {
  TStringList& l = group(g);
  int i = indexOfKey(l, key);
  if (i < 0) l.add(key + "=" + value);
  else l[i] = key + "=" + value;
  changed = true;
}

void TiniLite::writeInteger(const std::string& g, const std::string& key, int32_t value) {
  writeString(g, key, std::to_string(value));
}

double TiniLite::readFloatUK(const std::string& g, const std::string& key, double def) const {
  double d = 0;
  return numbers().StrToDoubleUK(readString(g, key, numbers().DoubleToStrUK(def, 6)), d) ? d : def;
}

void TiniLite::writeFloatUK(const std::string& g, const std::string& key, double value) {
  writeString(g, key, numbers().DoubleToStrUK(value, 6));
}

bool TiniLite::ValueExists(const std::string& g, const std::string& key) const {
  const TStringList* l = getSec(g);
  return l && indexOfKey(*l, key) >= 0;
}

void TiniLite::ReadSectionWithValues(const std::string& section, TStringList& list) const {
  const TStringList* l = getSec(section);
  if (!l) return;
  list.clear();
  for (const auto& line : l->lines()) list.add(line);
}

void TiniLite::writeSection(const std::string& g, const TStringList& list) {
  TStringList& l = group(g);
  l.clear();
  for (const auto& line : list.lines()) l.add(line);
  changed = true;  // a rewritten group must reach the file
}

void TiniLite::eraseGroup(const std::string& g) {
  int i = flist.indexOf(g);
  if (i < 0) return;
  removeAt(i);
  changed = true;
}

void TiniLite::eraseAll() {
  if (flist.count() == 0) return;
  while (flist.count() > 0) removeAt(flist.count() - 1);
  changed = true;  // emptied groups must reach the file
}

TStringList* TiniLite::getSection(int index) const {
  return index < 0 || index >= flist.count() ? nullptr : static_cast<TStringList*>(flist.object(index));
}

TStringList* TiniLite::getSec(const std::string& g) const { return getSection(flist.indexOf(g)); }
