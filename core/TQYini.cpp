// TQYini and the program settings file: see TQYini.h.
// Lines are kept exactly as read; a key is found by the line's name part trimmed of characters
// below 33 and compared without letter case (the services object's name=value access).
#include "core/TQYini.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/os_files.h"
#include "core/r_base.h"
#include "core/r_LiteIni.h"
#include "core/r_fileBase.h"
#include "core/r_log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"

// Set by the program; setChanged calls it with the settings container only when it turns the
// "changed" value in section "settings" to "yes", so a run of changes reaches it once.
std::function<void(TQYini*)> onChangedChanged;

namespace {
// Made on first call of settings() and destroyed by freeSettings(), whose reset runs the
// destructor and so saves any unsaved change.
std::unique_ptr<TQYini> fprogramSettings;  // the core module's `fsettings`

// The number forms of `os` (its locale separators), or the plain ones when there is no `os`.
const TosNumberText& numbers() {
  // Stands in when there is no `os`, so reads and writes of numbers work before `os` exists and
  // after it is gone.
  static const TosNumberText plain;
  return os ? static_cast<const TosNumberText&>(*os) : plain;
}

// readString and EraseValue pass a null list here when the section is missing, and they
// dereference the list only when the index is not negative.
int indexOfKey(const TStringList* list, const std::string& key) { return TosNumberText::IndexOfKey(list, key); }
// Every float write, and the default text of every float read, goes through this one form with
// `decimals` places, so a default parses the same way a stored value does.
std::string fixedUK(double v, int decimals) { return numbers().DoubleToStrUK(v, decimals); }
}  // namespace

// Collects the change notices of one operation into one: with autoUpdate, one save per write.
class TQYini::Batch {
 public:
  // Batches nest, for example writestring, then getOrCreateSection, then appendSection. Only the
  // outermost one may raise the notice.
  explicit Batch(TQYini& ini) : ini_(ini) { ++ini_.batchDepth; }
  ~Batch() {
    // batchChanged is reset before dochange runs, because dochange at depth 0 sets `changed` and
    // may save. Writing to a new section with autoUpdate therefore saves once, not once for each
    // list edit.
    if (--ini_.batchDepth == 0 && ini_.batchChanged) {
      ini_.batchChanged = false;
      ini_.dochange();
    }
  }

 private:
  TQYini& ini_;
};

// ---------------------------------------------------------------------------------------------
// Construction

TQYini::TQYini() { watch(); }

TQYini::TQYini(const std::string& filename, ReadOnly readOnly) {
  setname(filename);
  // A non-empty reason here makes saveAs refuse to write over this same file name later, though
  // the text is still read and used.
  freadOnlyWhy = platform::finishInterruptedSave(filename);
  if (!freadOnlyWhy.empty()) log("TQYini " + filename + " is read as it stands and not saved over: " + freadOnlyWhy);
  std::string bytes;
  // A missing file leaves `bytes` empty and so gives no sections; a file that exists but cannot be
  // read is logged and also gives no sections.
  if (r_fileBase::FileExists(filename) && !platform::readWholeFile(filename, bytes))
    log("TQYini cannot read " + filename + ": " + platform::lastErrorText() + "; defaults are used");
  std::string text = decodeIniText(bytes);
  // Only a text whose first character is '[' is parsed; any other start leaves no sections and
  // `valid` false.
  if (!text.empty() && text[0] == '[') {
    // A carriage return, a line feed or the two together end a line, as every ini reader has it.
    std::vector<std::string> lines;
    // Each line loses only its own ending: "[a]\r\n" becomes "[a]".
    for (std::string_view l : iniLines(text)) lines.emplace_back(l.substr(0, l.size() - iniLineEnd(l).size()));
    parseLines(lines, filename);
  }
  // With the name cleared, save() returns true without writing.
  if (readOnly == ReadOnly::Yes) fname.clear();
  // Hooks are installed only after parsing; appendSection hooks a list only once `sec` is watched,
  // so loading raises no change.
  watch();
}

TQYini::TQYini(const TStringList& list) {
  loadfromList(list);
  watch();
}

// The container has no file name, so save() never writes it.
std::unique_ptr<TQYini> TQYini::fromText(std::string_view bytes) {
  TStringList list;
  list.setText(decodeIniText(bytes));
  return std::make_unique<TQYini>(list);
}

TQYini::~TQYini() {
  // The callbacks are detached after the save, so that no notice raised while members are
  // destroyed can reach dochange.
  if (changed) save();
  sec.onChange = nullptr;
  for (auto& l : owned) l->onChange = nullptr;
}

void TQYini::parseLines(const std::vector<std::string>& lines, const std::string& source) {
  clearSections();
  // Empty lines are dropped everywhere. Lines before the first header are counted and dropped.
  // Each header, repeated names included, appends a new section.
  valid = false;
  TStringList* current = nullptr;
  int dropped = 0;
  for (const auto& line : lines) {
    if (line.empty()) continue;
    if (line[0] == '[') {
      current = &appendSection(sectionNameOf(line));
      valid = true;
    } else if (current) {
      current->add(line);
    } else {
      ++dropped;
    }
  }
  // loadfromList passes no source, so lists are never logged.
  if (dropped > 0 && !source.empty())
    log("TQYini " + source + ": " + std::to_string(dropped) + " line(s) before the first section skipped");
}

std::string TQYini::sectionNameOf(const std::string& line) {
  if (line.size() < 2) return {};
  // `last` is the byte offset of the last code point. "[abc]" gives offset 4 and the name "abc".
  // For "[é]", with a two-byte é, the offset is 3 and the name is "é". "[]" gives offset 1 and an
  // empty name. The last character is dropped whatever it is.
  const size_t last = platform::codePointOffset(line, platform::codePointCount(line) - 1);
  return last <= 1 ? std::string() : line.substr(1, last - 1);
}

void TQYini::loadfromList(const TStringList& a) {
  Batch b(*this);
  parseLines(a.lines(), "");
  // The notices raised while parsing are discarded, so when the Batch ends it calls no dochange.
  batchChanged = false;  // loading is no change
}

void TQYini::watch() {
  sec.onChange = [this] { dochange(); };
  for (auto& l : owned) l->onChange = [this] { dochange(); };
}

void TQYini::setname(const std::string& name) {
  fname = name;
  fdir = r_fileBase::ExtractFilePath(name);
  fparentDir.clear();
  // The folder's last character (its separator) is dropped before taking its path, so "/a/b/"
  // gives "/a/". A folder of one character or less has no parent.
  if (fdir.size() > 1) fparentDir = r_fileBase::ExtractFilePath(fdir.substr(0, fdir.size() - 1));
}

// ---------------------------------------------------------------------------------------------
// Sections

int TQYini::indexOfSection(const std::string& section) const { return sec.indexOf(section); }

TStringList& TQYini::appendSection(const std::string& name) {
  // `owned` keeps the list alive while `sec` holds only its raw pointer as the entry's object.
  owned.push_back(std::make_unique<TStringList>());
  TStringList* l = owned.back().get();
  if (sec.onChange) l->onChange = [this] { dochange(); };
  sec.add(name, l);
  return *l;
}

void TQYini::removeSectionAt(int index) {
  // An out-of-range index, such as -1 from EraseSection with a missing name, does nothing.
  if (index < 0 || index >= sec.count()) return;
  auto* l = static_cast<TStringList*>(sec.object(index));
  // `sub` is cleared first so it never points to a freed list.
  if (sub == l) sub = nullptr;
  sec.remove(index);
  std::erase_if(owned, [l](const auto& p) { return p.get() == l; });
}

void TQYini::clearSections() {
  // The hook is held aside so that clearing raises no notice; the lists are freed only once `sec`
  // no longer points to them.
  auto keep = std::move(sec.onChange);
  sec.onChange = nullptr;
  sec.clear();
  sec.onChange = std::move(keep);
  owned.clear();
  sub = nullptr;
}

void TQYini::ReadSections(TStringList& list) const {
  list.clear();
  for (const auto& n : sec.lines()) list.add(n);
}

bool TQYini::sectionExists(const std::string& section) const { return indexOfSection(section) >= 0; }

bool TQYini::valueExists(const std::string& section, const std::string& key) const {
  const TStringList* l = getSection(section);
  return l && l->indexOfName(key) >= 0;
}

int TQYini::valueCount(const std::string& section) const {
  const TStringList* l = getSection(section);
  return l ? l->count() : 0;
}

void TQYini::insertSection(int index, const std::string& section) {
  // Unlike appendSection, this method hooks the new list whether or not `sec` is watched.
  Batch b(*this);
  owned.push_back(std::make_unique<TStringList>());
  TStringList* l = owned.back().get();
  l->onChange = [this] { dochange(); };
  sec.insert(index, section, l);
}

void TQYini::EraseSection(int index) {
  Batch b(*this);
  removeSectionAt(index);
}

void TQYini::EraseSection(const std::string& section) { EraseSection(indexOfSection(section)); }

void TQYini::EraseAll() {
  Batch b(*this);
  while (sec.count() > 0) removeSectionAt(sec.count() - 1);
}

void TQYini::ClearSection(const std::string& section) {
  // Not batched: each notice the list raises reaches dochange directly.
  if (TStringList* l = getSection(section)) l->clear();
}

void TQYini::ReadSectionValues(const std::string& section, TStringList& list) {
  // The list is cleared even when the section is missing. The two readers below leave it untouched
  // in that case.
  list.clear();
  // `sub` is left null for a missing section.
  sub = getSection(section);
  if (!sub) return;
  for (const auto& line : sub->lines()) list.add(TStringList::valueOf(line));
}

void TQYini::ReadSectionWithValues(const std::string& section, TStringList& list) const {
  const TStringList* l = getSection(section);
  if (!l) return;
  list.clear();
  for (const auto& line : l->lines()) list.add(line);
}

void TQYini::ReadSection(const std::string& section, TStringList& list) const {
  const TStringList* l = getSection(section);
  if (!l) return;
  list.clear();
  for (const auto& line : l->lines()) list.add(TStringList::nameOf(line));
}

TStringList* TQYini::getSection(const std::string& section) const {
  int i = indexOfSection(section);
  return i < 0 ? nullptr : static_cast<TStringList*>(sec.object(i));
}

TStringList* TQYini::getSection(int index) const {
  return index < 0 || index >= sec.count() ? nullptr : static_cast<TStringList*>(sec.object(index));
}

TStringList& TQYini::getOrCreateSection(const std::string& section) {
  if (TStringList* l = getSection(section)) return *l;
  // The Batch is taken only when the section is created.
  Batch b(*this);
  return appendSection(section);
}

void TQYini::WriteSection(const std::string& section, const TStringList& list) {
  Batch b(*this);
  TStringList& l = getOrCreateSection(section);
  l.clear();
  for (const auto& line : list.lines()) l.add(line);
  // This forces one notice even when the new lines equal the old ones.
  batchChanged = true;
}

void TQYini::assign(const TQYini& source) {
  // Copies section names and lines only. Notes, keptEmpty and the write settings stay as they
  // were; the whole copy raises one notice.
  Batch b(*this);
  EraseAll();
  for (int i = 0; i < source.sec.count(); ++i) {
    TStringList& l = appendSection(source.sec[i]);
    for (const auto& line : source.getSection(i)->lines()) l.add(line);
  }
}

// ---------------------------------------------------------------------------------------------
// Values

std::string TQYini::readString(const std::string& section, const std::string& key, const std::string& def) const {
  const TStringList* l = getSection(section);
  int i = indexOfKey(l, key);
  // A missing section or key returns `def` untrimmed; a stored value is trimmed.
  return i < 0 ? def : TosText::Trim(TStringList::valueOf((*l)[i]));
}

std::string TQYini::readOrCreateString(const std::string& section, const std::string& key, const std::string& def) {
  // Only a missing section is created. If the section exists but the key is missing, `def` is
  // returned and nothing is written.
  if (!sectionExists(section)) {
    writestring(section, key, def);
    return def;
  }
  return readString(section, key, def);
}

void TQYini::writestring(const std::string& section, const std::string& key, const std::string& value,
                         ClearBlanks clearBlanks) {
  // With ClearBlanks::Yes, an empty value removes the key rather than storing "key=".
  if (clearBlanks == ClearBlanks::Yes && value.empty()) {
    EraseValue(section, key);
    return;
  }
  Batch b(*this);
  TStringList& l = getOrCreateSection(section);
  int i = indexOfKey(&l, key);
  if (i < 0) {
    l.add(key + "=" + value);
  } else if (l[i] != key + "=" + value) {
    l[i] = key + "=" + value;
    batchChanged = true;
  }
}

void TQYini::writestring(const std::string& section, const std::string& keyvalue) {
  std::string value = keyvalue;
  // GetnextEx takes the key off the front of `value` and leaves the rest there.
  std::string key = TosText::GetnextEx(value, '=');
  Batch b(*this);
  writestring(section, key, value);
  // This forces a notice even when the value was already stored.
  batchChanged = true;
}

void TQYini::EraseValue(const std::string& section, const std::string& key) {
  TStringList* l = getSection(section);
  int i = indexOfKey(l, key);
  if (i >= 0) l->remove(i);
}

int32_t TQYini::readInteger(const std::string& section, const std::string& key, int32_t def) const {
  // The default goes through text, so it parses as a stored value would.
  return TosNumberText::StrToInt(readString(section, key, std::to_string(def)));
}

int32_t TQYini::readOrCreateInteger(const std::string& section, const std::string& key, int32_t def) {
  return TosNumberText::StrToInt(readOrCreateString(section, key, std::to_string(def)));
}

void TQYini::writeInteger(const std::string& section, const std::string& key, int32_t value) {
  writestring(section, key, std::to_string(value));
}

uint32_t TQYini::readCardinal(const std::string& section, const std::string& key, uint32_t def) const {
  uint32_t v = 0;
  // A missing key gives `def`, but a stored text that does not parse gives 0.
  return TosNumberText::StrToCardinal(readString(section, key, std::to_string(def)), v) ? v : 0;
}

void TQYini::writeCardinal(const std::string& section, const std::string& key, uint32_t value) {
  writestring(section, key, std::to_string(value));
}

int32_t TQYini::RGBstr(const std::string& s) { return TosNumberText::strToRGB(s); }

int32_t TQYini::readRGB(const std::string& section, const std::string& key, int32_t def) const {
  return TosNumberText::readRGB(getSection(section), key, def);
}

void TQYini::writeRGB(const std::string& section, const std::string& key, int32_t value) {
  // The low byte is written first: 0x00336699 becomes "153,102,51".
  writestring(section, key,
              std::to_string(value & 0xFF) + "," + std::to_string((value >> 8) & 0xFF) + "," +
                  std::to_string((value >> 16) & 0xFF));
}

void TQYini::writeFloat(const std::string& section, const std::string& key, double value) {
  writestring(section, key, fixedUK(value, decplaces));
}

void TQYini::writeFloatUK(const std::string& section, const std::string& key, double value) {
  writestring(section, key, fixedUK(value, decplaces));
}

double TQYini::readFloatUK(const std::string& section, const std::string& key, double def) const {
  std::string s = readString(section, key, fixedUK(def, decplaces));
  // Every comma is removed before parsing, so "1,234.5" reads as 1234.5.
  std::erase(s, ',');
  return numbers().StrToDoubleUK(s);
}

double TQYini::readFloat(const std::string& section, const std::string& key, double def) const {
  // Parsed by StrToDouble, while writes use the UK form from fixedUK.
  return numbers().StrToDouble(readString(section, key, fixedUK(def, decplaces)));
}

uint32_t TQYini::readBinaryStream(const std::string& section, const std::string& key,
                                  std::vector<uint8_t>& mem) const {
  // A missing key decodes the empty text; the count returned is the size of `mem` afterwards.
  TosText::memFromHex(mem, readString(section, key, ""));
  return static_cast<uint32_t>(mem.size());
}

void TQYini::writeBinaryStream(const std::string& section, const std::string& key, const std::vector<uint8_t>& mem) {
  writestring(section, key, TosText::hexFromMem(mem));
}

// ---------------------------------------------------------------------------------------------
// File name tokens

std::string TQYini::detoken(const std::string& path) const {
  // Stored names may carry Windows separators after the token.
  auto rest = [&](size_t n) {
    std::string r = path.substr(n);
    std::replace(r.begin(), r.end(), '\\', '/');
    return r;
  };
  // "<root>" is 6 characters and "<root parent>" is 13. With fdir "/x/", "<root>\img\a.png"
  // becomes "/x/img/a.png". A path without a token comes back unchanged, backslashes included.
  if (path.rfind("<root>", 0) == 0) return fdir + rest(6);
  if (path.rfind("<root parent>", 0) == 0) return fparentDir + rest(13);
  return path;
}

std::string TQYini::enToken(const std::string& path) const {
  // The file's own folder is tried first, so a path under it gets "<root>" and not "<root
  // parent>". The match is a byte prefix, letter case included.
  if (!fdir.empty() && path.rfind(fdir, 0) == 0) return "<root>" + path.substr(fdir.size());
  if (!fparentDir.empty() && path.rfind(fparentDir, 0) == 0) return "<root parent>" + path.substr(fparentDir.size());
  return path;
}

std::string TQYini::readFilename(const std::string& section, const std::string& key, const std::string& def) const {
  return detoken(readString(section, key, def));
}

void TQYini::writeFilename(const std::string& section, const std::string& key, const std::string& value) {
  writestring(section, key, enToken(value));
}

void TQYini::writeFilename(const std::string& rootdir, const std::string& section, const std::string& key,
                           const std::string& value) {
  std::string keep = fdir;
  // Only `fdir` is swapped; "<root parent>" still uses the parent of the file's own folder.
  fdir = rootdir;
  std::string stored = enToken(value);
  fdir = keep;
  writestring(section, key, stored);
}

// ---------------------------------------------------------------------------------------------
// Saving

void TQYini::dochange() {
  // Inside a batch the change is only recorded, and the outermost Batch reports it.
  if (batchDepth > 0) {
    batchChanged = true;
    return;
  }
  changed = true;
  if (autoUpdate) save();
}

bool TQYini::save() {
  // A container without a name (read-only, or made from a list or text) counts as saved.
  if (fname.empty()) return true;
  if (!saveAs(fname)) return false;  // still changed: the next save tries again
  changed = false;
  return true;
}

bool TQYini::saveAs(const std::string& filename) {
  if (!autoUpdate) log("TQYini save as " + filename + " " + std::to_string(sec.count()));
  std::string why;
  fsaveError.clear();
  // What was read from a file that may mix two saves is not written over it as whole.
  if (!freadOnlyWhy.empty() && filename == fname) {
    reportWriteFailure("The settings file " + filename + " is not saved over (" + freadOnlyWhy + "); the file on disk is unchanged.");
    fsaveError = freadOnlyWhy;
    return false;
  }
  // On failure the reason is kept in fsaveError and the method returns false, so save() leaves
  // `changed` set.
  if (!platform::replaceFileContents(filename, asText(), &why)) {
    reportWriteFailure("The settings file " + filename + " could not be saved (" + why + ")" + unchangedOnDisk() + ".");
    fsaveError = why;
    return false;
  }
  if (!autoUpdate) log("finished saving");
  return true;
}

void TQYini::saveToList(TStringList& list) const {
  // Appends without clearing `list`. A section's notes are written even when the section itself is
  // left out as empty, and each written section is followed by an empty line.
  for (int i = 0; i < sec.count(); ++i) {
    if (const auto notes = notesBefore.find(sec[i]); notes != notesBefore.end())
      for (const auto& line : notes->second) list.add(line);
    const TStringList* l = getSection(i);
    if (l->count() == 0 && !keptEmpty.contains(sec[i])) continue;
    list.add("[" + sec[i] + "]");
    for (const auto& line : l->lines())
      if (!line.empty() || keepBlankLines) list.add(line);
    list.add("");
  }
  for (const auto& line : notesAtEnd) list.add(line);
}

std::string TQYini::asText() const {
  TStringList list;
  saveToList(list);
  // This is UTF-8's byte-order mark.
  std::string text = byteOrderMark ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : list.lines()) {
    text += line;
    // Empty lines get lineEnd too; a line that already ends in a line feed gets none.
    if (line.empty() || line.back() != '\n') text += lineEnd;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// The program settings file

TQYini& settings() {
  if (!fprogramSettings) {
    std::string name = platform::exeName();
    // `dot > 0` keeps a name that begins with a dot whole.
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    std::string folder = os ? os->appDataDir() : platform::localAppDataFolder() + "Ombrant/";
    fprogramSettings = std::make_unique<TQYini>(folder + name + ".ini");
  }
  return *fprogramSettings;
}

void freeSettings() { fprogramSettings.reset(); }

void setChanged() {
  // Does not create the settings file. Once "yes" is stored, later calls return here, so the hook
  // fires once until the value is reset.
  if (!fprogramSettings || fprogramSettings->readString("settings", "changed", "no") == "yes") return;
  fprogramSettings->writestring("settings", "changed", "yes");
  if (onChangedChanged) onChangedChanged(fprogramSettings.get());
}

// The sender is ignored.
void Tos::setChanged(void* /*sender*/) { ::setChanged(); }
