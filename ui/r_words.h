// Word steps of the text fields and the memo: Ctrl+Left and Ctrl+Right move by words, Ctrl+Backspace
// and Ctrl+Delete take one. A word is a run of anything but blanks and punctuation (letters, digits
// and their marks in any script), and in a script written without blanks (Thai, Khmer, Lao) each of
// the words the word rules' dictionaries find there. A step lands on a word's start, as the
// desktop's fields do.
#pragma once
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace words {

// Blanks (every Unicode space) and the punctuation of the scripts the program writes.
[[nodiscard]] inline bool isSeparator(char32_t c) {
  if (c <= 0x20 || c == 0x7F || c == 0xA0 || c == 0x1680 || c == 0x3000 || c == 0xFEFF) return true;
  if (c < 0x80) return c != '_' && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
  if ((c >= 0x2000 && c <= 0x206F) || (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011)) return true;
  if (c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 || c == 0xBB || c == 0xBF) return true;
  if (c == 0x060C || c == 0x061B || c == 0x061F || c == 0x06D4 || c == 0x0964 || c == 0x0965) return true;
  if (c == 0x0E2F || c == 0x0E5A || c == 0x0E5B || c == 0x17D4 || c == 0x17D5) return true;
  return c >= 0xFF01 && c <= 0xFF0F;
}

// Where the words of a text start.
[[nodiscard]] inline std::vector<int> starts(std::u32string_view s) {
  const std::vector<int> cuts = platform::wordBoundaries(s);
  std::vector<int> out;
  size_t k = 0;
  for (int i = 0; i < int(s.size()); ++i) {
    while (k < cuts.size() && cuts[k] < i) ++k;
    const bool cut = k < cuts.size() && cuts[k] == i;
    if (!isSeparator(s[size_t(i)]) && (i == 0 || isSeparator(s[size_t(i - 1)]) || cut)) out.push_back(i);
  }
  return out;
}

// The start of the word before `at` (Ctrl+Left), else the text's start.
[[nodiscard]] inline int left(std::u32string_view s, int at) {
  int to = 0;
  for (int w : starts(s))
    if (w < at) to = w;
  return to;
}

// The start of the next word after `at` (Ctrl+Right), else the text's end.
[[nodiscard]] inline int right(std::u32string_view s, int at) {
  for (int w : starts(s))
    if (w > at) return w;
  return int(s.size());
}

}  // namespace words
