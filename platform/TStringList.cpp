// The framework's string list: see TStringList.h.
#include "platform/TStringList.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

// lines_ and objects_ grow together so index i names the same entry in both; the result is the new
// entry's index, and onChange fires before it is returned.
int TStringList::add(const std::string& s, void* object) {
  lines_.push_back(s);
  objects_.push_back(object);
  changed();
  return count() - 1;
}

void TStringList::insert(int index, const std::string& s, void* object) {
  // An out-of-range index is clamped rather than refused: -3 inserts at the front, count() + 5
  // appends.
  index = std::clamp(index, 0, count());
  lines_.insert(lines_.begin() + index, s);
  objects_.insert(objects_.begin() + index, object);
  changed();
}

void TStringList::remove(int index) {
  // An out-of-range index does nothing and fires no onChange.
  if (index < 0 || index >= count()) return;
  lines_.erase(lines_.begin() + index);
  objects_.erase(objects_.begin() + index);
  changed();
}

void TStringList::clear() {
  // Clearing an empty list fires no onChange.
  if (lines_.empty()) return;
  lines_.clear();
  objects_.clear();
  changed();
}

int TStringList::indexOf(const std::string& s) const {
  for (int i = 0; i < count(); ++i)
    if (platform::sameNoCase(lines_[static_cast<size_t>(i)], s)) return i;
  return -1;
}

std::string TStringList::nameOf(const std::string& line) {
  // Splits at the first '=': "a=b=c" gives name "a" and value "b=c"; a line without '=' gives an
  // empty name and value.
  auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::valueOf(const std::string& line) {
  auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStringList::indexOfName(const std::string& name) const {
  for (int i = 0; i < count(); ++i) {
    const std::string& l = lines_[static_cast<size_t>(i)];
    // The '=' check keeps a line without one, whose nameOf is empty, from matching an empty name.
    if (l.find('=') != std::string::npos && platform::sameNoCase(nameOf(l), name)) return i;
  }
  return -1;
}

std::string TStringList::value(const std::string& name) const {
  int i = indexOfName(name);
  return i < 0 ? std::string() : valueOf(lines_[static_cast<size_t>(i)]);
}

void TStringList::setValue(const std::string& name, const std::string& value) {
  int i = indexOfName(name);
  if (i < 0) {
    add(name + "=" + value);
  } else {
    // Only the first matching line is rewritten, and it takes the caller's spelling of the name.
    lines_[static_cast<size_t>(i)] = name + "=" + value;
    changed();
  }
}

void TStringList::sort() {
  std::vector<size_t> order(lines_.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting a permutation of indices lets each object move with its line; stable_sort keeps lines
  // equal apart from case in their old order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return platform::compareNoCase(lines_[a], lines_[b]) < 0;
  });
  std::vector<std::string> l;
  std::vector<void*> o;
  for (size_t i : order) {
    l.push_back(std::move(lines_[i]));
    o.push_back(objects_[i]);
  }
  lines_ = std::move(l);
  objects_ = std::move(o);
  changed();
}

std::string TStringList::text() const {
  std::string out;
  // Every line, the last included, ends in "\r\n"; an empty list gives an empty string.
  for (const auto& l : lines_) out += l + "\r\n";
  return out;
}

void TStringList::setText(const std::string& text) {
  lines_.clear();
  objects_.clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    if (end == std::string::npos) {
      lines_.push_back(text.substr(i));
      break;
    }
    lines_.push_back(text.substr(i, end - i));
    // CRLF, a lone CR and a lone LF each end one line, so "a\r\n\r\nb" gives "a", "", "b", and a
    // final break adds no empty line.
    i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  // Objects do not survive setText: each line gets nullptr.
  objects_.assign(lines_.size(), nullptr);
  changed();
}

bool TStringList::loadFromFile(const std::string& path, std::string* readOnlyWhy) {
  const std::string torn = platform::finishInterruptedSave(path);
  // The outcome of finishing an interrupted save is stored even when empty and before the file is
  // opened; if opening fails, false is returned and the lines stay unchanged.
  if (readOnlyWhy) *readOnlyWhy = torn;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  setText(platform::decodeText(s.str()));
  return true;
}

// The run log rewrites itself through here after every line: a flush to disk each time would
// cost more than the line is worth.
bool TStringList::saveToFile(const std::string& path) const {
  return platform::replaceFileContents(path, text(), nullptr, platform::Flush::Later);
}

void TStringList::changed() {
  if (onChange) onChange();
}
