// r_SunLoc_file: "locations.ini" as every reader and writer of it has it: the start's check, the
// locations model, the map's labels and the wall clock read it here, and the model's save writes
// it from this reading.
// Its lines end as every ini text's do (a carriage return, a line feed or the two: iniLines), and a
// last line without an end is a whole line. It is UTF-16 after that byte-order mark, UTF-8 after
// UTF-8's, and otherwise each line read is UTF-8 where it is whole UTF-8 and Windows-1252 where it
// is not (a note keeps its bytes). Groups, keys and notes are as an ini text has them, a header's
// name what stands between its "[" and its last "]". A place is a group other than the settings
// that has a name, lat or long (or whose "[location" header lacks its "]"); it is taken when its
// latitude and longitude are numbers within the world, its header is whole and its lines hold no
// bytes that are no text (without a name it takes its group's). A place that is not taken is left
// out by every reader and kept as it stood by every writer.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the file's bytes are text.
enum class TlocEncoding { bytes, utf8Marked, utf16le, utf16be };

// One line as it stood.
struct TlocLine {
  enum class Kind { blank, note, header, key, loose };  // loose: text that is none of these, read by no one
  std::string bytes;  // with its own end; a UTF-16 file's lines as UTF-8
  std::string text;   // what it reads as, trimmed, without its end
  Kind kind = Kind::blank;
  std::string key;    // a key line's key in lower case; a header's group name
  std::string value;  // a key line's value, trimmed
  bool stray = false; // a line read that holds bytes no text has
};

// One group: the person's lines above its header that go with it, its header, its lines and the
// blank line after it. Between two groups, what stands before the first blank line after the
// first group's last key is that group's; what stands after it is the next group's.
struct TlocGroup {
  std::string name;       // as its header names it
  size_t from = 0;        // its first line
  size_t header = 0;      // its header's line
  size_t to = 0;          // one past its last line
  bool settings = false;  // the settings: the first group named so, letter case aside, its header whole
  bool place = false;
  bool unclosed = false;  // its header has no "]"
  std::string why;        // why a place cannot be read; empty when it can
  size_t whyLine = 0;     // the line that says so
  bool stray = false;     // a line of it read holds bytes that are no text
  size_t strayLine = 0;   // the first such line
  // What the readers take: a place whole and of text.
  [[nodiscard]] bool taken() const { return place && why.empty() && !stray; }
};

// What a reader leaves out of the file: a place that cannot be read (why says why) or whose lines
// hold bytes that are no text, or a line of the settings holding such bytes.
struct TstrayLine {
  int line = 0;          // counted from 1
  std::string section;   // as its header names it ("location 5", "settings")
  std::string name;      // the place's name as far as it reads; empty outside a place
  bool place = false;    // in a place, which is left out whole
  std::string why;       // why a place cannot be read; empty for stray bytes
};

class TlocationsFile {
 public:
  TlocEncoding encoding = TlocEncoding::bytes;
  std::vector<TlocLine> lines;
  std::vector<TlocGroup> groups;
  std::string usualEnd = "\r\n";  // the end most lines have, for lines written anew
  // Why the file is beyond use: it holds no text, text before its first group, no group the
  // program reads, or it ends inside a place (a last "location" group without its lat or long and
  // no blank line after its last key, or a last header cut before its "]"). Empty when it is not;
  // a missing last line end alone never makes it so, nor a last whole header with nothing under it.
  std::string damaged;

  // Lines before the first group (all of them where there is none).
  [[nodiscard]] size_t headEnd() const { return groups.empty() ? lines.size() : groups.front().from; }
  // Lines after the last group.
  [[nodiscard]] size_t tailFrom() const { return groups.empty() ? lines.size() : groups.back().to; }
  [[nodiscard]] const TlocGroup* settings() const;
  // The first group of that name, letter case aside.
  [[nodiscard]] const TlocGroup* group(std::string_view name) const;
  // The first line of a key in a group; nullptr when it has none.
  [[nodiscard]] const TlocLine* keyLine(const TlocGroup& g, std::string_view key) const;
  // Its value; def for a missing key, "" for a key present with an empty value.
  [[nodiscard]] std::string value(const TlocGroup& g, std::string_view key, const std::string& def) const;
  [[nodiscard]] std::string readString(std::string_view group, std::string_view key, const std::string& def) const;
  // The places the readers take, in file order.
  [[nodiscard]] std::vector<const TlocGroup*> places() const;
  // What the readers leave out, by line, in file order.
  [[nodiscard]] std::vector<TstrayLine> leftOut() const;
  // A place's name as far as it reads (for a message).
  [[nodiscard]] std::string nameOf(const TlocGroup& g) const;
};

[[nodiscard]] TlocationsFile readLocationsFile(std::string_view bytes);
// A line's bytes (its end aside) as a file of that encoding reads them.
[[nodiscard]] std::string readLineAs(std::string_view bytes, TlocEncoding encoding);
// A text of lines (each as its bytes, UTF-8 or the file's 8-bit bytes) in a file's encoding: with
// UTF-8's mark, or as UTF-16 with its mark, each line read as the file reads it.
[[nodiscard]] std::string encodeLocations(std::string_view text, TlocEncoding encoding);
// A latitude or longitude as every reader takes it: blanks aside, a decimal comma counts as a full
// stop; false for an empty text, one that is no number, or a number beyond ±limit.
[[nodiscard]] bool placeDegrees(const std::string& text, double limit, double& degrees);
// A value quoted in a message: stray bytes as "?", cut to a length a message box shows.
[[nodiscard]] std::string shownValue(const std::string& text);

// What a start makes of the bytes of a "locations.ini".
struct TlocationsCheck {
  // Beyond use (TlocationsFile::damaged): the default locations stand in for it.
  bool damaged = false;
  std::string why;  // why it is beyond use
  // What the readers leave out: places with stray bytes or that cannot be read, and lines of the
  // settings with stray bytes.
  std::vector<TstrayLine> stray;
  // Whether a line holds bytes that are no text: such lines are taken out of the file (rest)
  // and the file as it was kept beside. A place that cannot be read stays in the file as it stands.
  bool strayBytes = false;
  std::string rest;  // the bytes without the lines of stray bytes, when there are any
};
[[nodiscard]] TlocationsCheck checkLocations(const std::string& bytes);
[[nodiscard]] bool locationsDamaged(const std::string& bytes);
