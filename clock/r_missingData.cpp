// What a page says where a file of its data folder is missing. See r_missingData.h.
#include "clock/r_missingData.h"

#include <algorithm>
#include <utility>

#include "astro/r_sunLite.h"
#include "core/r_base.h"
#include "platform/files.h"
#include "platform/text.h"

using namespace platform;

// Builds three lines. The first names what and the files, joined with commas and a final "and", so
// a, b, c gives "a, b and c"; it says "could not be read" if any listed file exists, else "was" or
// "were not found". The builder's lead line and command for the first file's folder follow.
std::vector<std::string> missingDataLines(const std::string& what, const std::vector<std::string>& files,
                                          const std::string& builderFolder) {
  if (files.empty()) return {};
  std::string named;
  for (size_t i = 0; i < files.size(); ++i)
    named += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
  // The folder is the first path up to and including its last '/'. A path without '/' gives an
  // empty folder, since npos + 1 is 0.
  const std::string folder = files[0].substr(0, files[0].rfind('/') + 1);
  const bool found = std::any_of(files.begin(), files.end(), [](const std::string& f) { return isFile(f); });
  const TbuilderCommand builder = dataBuilder(folder, builderFolder);
  return {what + ": " + named + (found ? " could not be read." : files.size() == 1 ? " was not found." : " were not found."),
          builder.lead, builder.command};
}

// Names are appended to folder as they are, so folder must end with its separator.
std::vector<std::string> filesMissing(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (!isFile(folder + n)) out.push_back(folder + n);
  return out;
}

namespace {
// The line cut into pieces no wider than `width`: at blanks, and inside a word too long alone.
std::vector<std::string> wrapped(TCanvas& cv, const std::string& line, int width) {
  std::vector<std::string> out;
  std::string current;
  auto fits = [&](const std::string& s) { return cv.TextWidth(s) <= width; };
  size_t at = 0;
  // at moves one past each blank, and the loop ends once it has passed the end of the line after
  // the last word.
  while (at <= line.size()) {
    size_t blank = line.find(' ', at);
    if (blank == std::string::npos) blank = line.size();
    std::string word = line.substr(at, blank - at);
    at = blank + 1;
    const std::string joined = current.empty() ? word : current + " " + word;
    if (fits(joined)) {
      current = joined;
      continue;
    }
    if (!current.empty()) out.push_back(current);
    current.clear();
    // A word wider than the box on its own goes in pieces of whole characters.
    while (!fits(word)) {
      const size_t count = codePointCount(word);
      size_t n = 1;
      while (n < count && fits(word.substr(0, codePointOffset(word, n + 1)))) ++n;
      const size_t cut = codePointOffset(word, n);
      out.push_back(word.substr(0, cut));
      word.erase(0, cut);
    }
    current = word;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}
}  // namespace

void paintMissingData(TCanvas& cv, const TRect& box, const std::vector<std::string>& lines) {
  // Nothing is drawn for no lines, an empty box or a canvas without a device context.
  if (lines.empty() || box.width() <= 0 || box.height() <= 0) return;
  TDeviceContext* dc = cv.Handle();
  if (!dc) return;
  cv.Font.setName("Calibri");
  cv.Font.setSize(os ? os->fontsize(12) : 12);
  cv.Font.Color = clWhite;
  cv.Font.setStyle(0);
  // The margin is half a line height, never below 2 pixels.
  const int margin = std::max(cv.TextHeight("Ag") / 2, 2);
  std::vector<std::string> shown;
  for (const std::string& l : lines)
    for (std::string& piece : wrapped(cv, l, std::max(box.width() - 2 * margin, 1))) shown.push_back(std::move(piece));
  int widest = 0;
  for (const std::string& l : shown) widest = std::max(widest, cv.TextWidth(l));
  const int lh = cv.TextHeight("Ag") * 5 / 4;
  // Each line takes 1.25 times the text height. The plate is centred, never starts above or left
  // of the box, and is clipped at the box's right and bottom.
  const int h = lh * static_cast<int>(shown.size()) + 2 * margin, w = widest + 2 * margin;
  const int left = box.Left + std::max((box.width() - w) / 2, 0), top = box.Top + std::max((box.height() - h) / 2, 0);
  dc->fillRect(Rect(left, top, std::min(left + w, box.Right), std::min(top + h, box.Bottom)), solidBrush(0x302020));
  dc->setBkMode(BkMode::Transparent);
  // Whatever alignment the page's own drawing left behind.
  const unsigned align = dc->setTextAlign(TA_LEFT | TA_TOP);
  int y = top + margin;
  for (const std::string& l : shown) {
    // Each line is centred within the widest line.
    cv.TextOut(left + margin + (widest - cv.TextWidth(l)) / 2, y, l);
    y += lh;
  }
  // The alignment the canvas had before is given back.
  dc->setTextAlign(align);
}
