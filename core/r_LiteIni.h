// TiniLite: a small forgiving ini file in memory. Every line is trimmed; groups and keys are
// compared without letter case; a group without lines is dropped; comment lines above the first
// group stay above it. Files are read in any encoding
// a byte-order mark announces (else each line that is no note in UTF-8 where it is UTF-8, else in
// Windows-1252: decodeIniText) and written as UTF-8 with CR LF, replacing the old file whole or not
// at all.
// Beside it, the ini text's own rules: which line is a note, its encoding, and one value set with
// every other byte kept.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TStringList.h"

// A person's note: ";" or "#" first, after blanks.
[[nodiscard]] bool isIniNote(std::string_view line);
// The lines of an ini text, each with its own end: a carriage return, a line feed and the two
// together each end a line, as Python's configparser and the editors read them; a last line
// without an end is a whole line. Every reader and writer of an ini text splits it so.
[[nodiscard]] std::vector<std::string_view> iniLines(std::string_view text);
// A line's own end: "\r\n", "\n", "\r", or "" for a last line without one.
[[nodiscard]] std::string_view iniLineEnd(std::string_view line);
// The end most of the lines have, for lines written anew: CR LF where none says otherwise.
[[nodiscard]] std::string iniUsualEnd(const std::vector<std::string_view>& lines);
// A group header's name as the readers of a text that keeps its bytes (a locations file) have it,
// the line trimmed: what stands between its "[" and its last "]", as configparser reads a header;
// the rest of the line where it has no "]" (iniHeaderClosed is false then).
[[nodiscard]] std::string iniGroupName(std::string_view header);
[[nodiscard]] bool iniHeaderClosed(std::string_view header);
// Which groups of an ini text its reader reads: every group (and the lines before the first,
// which join it), or those of a locations file, its settings and the groups that name a place (a
// `name`, `lat` or `long`): a group of the person's own is read by no one.
enum class IniRead { everyGroup, settingsAndPlaces };
// The text of an ini file's bytes, its encoding decided on the lines that are read: the one a
// byte-order mark announces, else line by line, each line in UTF-8 where it is whole UTF-8 and in
// Windows-1252 where it is not, so that one line an editor saved in Latin-1 changes no other.
// Lines read by no one (notes, groups the reader has no use for) keep their bytes: one saved in
// another encoding by an older editor changes no other line, and is written back as it was.
[[nodiscard]] std::string decodeIniText(std::string_view bytes, IniRead read = IniRead::everyGroup);
// The bytes of an ini text with one value set and every other line as it stood, byte for byte
// with its own line end (notes, blank lines, indents, a line in another encoding, a UTF-8
// byte-order mark): the key's line in the first group of that name gets the value after its "="
// and keeps its line end; a missing key is added after the group's last key, a missing group above
// the first group (at the end where key lines stand before the first group, which would then be
// read as its keys), with the line end most lines have; a UTF-16 text stays UTF-16. Where the
// text holds key lines and no group at all, a new group would take them in wherever it went: the
// bytes come back as they were and why, when given, says so.
[[nodiscard]] std::string withIniValue(std::string_view bytes, const std::string& group, const std::string& key,
                                       const std::string& value, IniRead read = IniRead::everyGroup,
                                       std::string* why = nullptr);

class TiniLite {
 public:
  TiniLite() = default;
  explicit TiniLite(const std::string& filename, IniRead read = IniRead::everyGroup);
  ~TiniLite();  // writes the file when changed
  TiniLite(const TiniLite&) = delete;
  TiniLite& operator=(const TiniLite&) = delete;

  [[nodiscard]] const std::string& filename() const { return fname; }
  [[nodiscard]] const TStringList& sections() const { return flist; }

  // Writes the file when a name was given; a success clears `changed`.
  bool UpdateFile();
  // False (logged, the old file kept) when the file cannot be written.
  bool saveToFile(const std::string& filename);
  // Why the file read is not saved over: a save into it was cut off part way and could not be
  // finished, so what it holds may mix two saves. Empty otherwise.
  [[nodiscard]] const std::string& readOnlyWhy() const { return freadOnlyWhy; }

  [[nodiscard]] std::string readString(const std::string& group, const std::string& key,
                                       const std::string& def) const;
  [[nodiscard]] int32_t readInteger(const std::string& group, const std::string& key, int32_t def) const;
  void writeString(const std::string& group, const std::string& key, const std::string& value);
  void writeInteger(const std::string& group, const std::string& key, int32_t value);
  // Six decimals and a full stop; a stored text that is no number gives the default.
  [[nodiscard]] double readFloatUK(const std::string& group, const std::string& key, double def) const;
  void writeFloatUK(const std::string& group, const std::string& key, double value);
  [[nodiscard]] bool ValueExists(const std::string& group, const std::string& key) const;
  void ReadSectionWithValues(const std::string& section, TStringList& list) const;
  void writeSection(const std::string& group, const TStringList& list);
  void eraseGroup(const std::string& group);
  void eraseAll();
  [[nodiscard]] TStringList* getSection(int index) const;
  [[nodiscard]] TStringList* getSec(const std::string& group) const;

  bool changed = false;

 private:
  int indexOfKey(const TStringList& l, const std::string& key) const;
  TStringList& group(const std::string& name);
  void removeAt(int index);

  std::string fname;
  std::string freadOnlyWhy;
  TStringList flist;  // group names; each entry's object is its line list in `owned`
  std::vector<std::string> head;  // comment lines (";", "#") above the first group, written there
  std::vector<std::unique_ptr<TStringList>> owned;
};
