// Word steps of the text fields and the memo: Ctrl+Left and Ctrl+Right move by words, Ctrl+Backspace
// and Ctrl+Delete take one. A word is a run of anything but blanks and punctuation (letters, digits
// and their marks in any script); a step lands on a word's start, as the desktop's fields do.
#pragma once
#include <string_view>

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

// The start of the word at or before `at` (Ctrl+Left): back over separators, then over the word.
[[nodiscard]] inline int left(std::u32string_view s, int at) {
  int i = at < 0 ? 0 : at > int(s.size()) ? int(s.size()) : at;
  while (i > 0 && isSeparator(s[size_t(i - 1)])) --i;
  while (i > 0 && !isSeparator(s[size_t(i - 1)])) --i;
  return i;
}

// The start of the next word, or the end (Ctrl+Right): over the word, then over separators.
[[nodiscard]] inline int right(std::u32string_view s, int at) {
  const int n = int(s.size());
  int i = at < 0 ? 0 : at > n ? n : at;
  while (i < n && !isSeparator(s[size_t(i)])) ++i;
  while (i < n && isSeparator(s[size_t(i)])) ++i;
  return i;
}

}  // namespace words
