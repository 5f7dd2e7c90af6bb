// Which monitors of the desktop's list are offered: one that only spans others shows nothing of
// its own and is left out; every other stays, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11.h"

namespace {
using platform::Bounds;
using platform::TDisplay;

// Gives each box a one-letter name by its position, 'A' for the first, 'B' for the second and so
// on, so a case's expected string names the kept boxes by where they stood in the input.
std::vector<TDisplay> boxes(std::vector<platform::TRect> rects) {
  std::vector<TDisplay> out;
  for (size_t i = 0; i < rects.size(); ++i) {
    TDisplay d;
    d.name = std::string(1, char('A' + i));
    d.box = rects[i];
    out.push_back(d);
  }
  return out;
}

// Joins the names in list order, so one comparison checks both which monitors were kept and their
// order; an empty list gives "".
std::string names(const std::vector<TDisplay>& list) {
  std::string s;
  for (const TDisplay& d : list) s += d.name;
  return s;
}

TEST(Monitors, OneThatOnlySpansOthersIsLeftOut) {
  const struct {
    const char* id;
    std::vector<platform::TRect> rects;
    const char* kept;
  } cases[] = {
      {"the screen's own beside two halves", {Bounds(0, 0, 3840, 1080), Bounds(0, 0, 1920, 1080), Bounds(1920, 0, 1920, 1080)}, "BC"},
      {"the spanning one last", {Bounds(0, 0, 1920, 1080), Bounds(1920, 0, 1920, 1080), Bounds(0, 0, 3840, 1080)}, "AB"},
      {"two side by side", {Bounds(0, 0, 1920, 1080), Bounds(1920, 0, 1280, 1024)}, "AB"},
      {"one half covered: it shows the other half itself", {Bounds(0, 0, 3840, 1080), Bounds(0, 0, 1920, 1080)}, "AB"},
      {"two of the same box both stay", {Bounds(0, 0, 1920, 1080), Bounds(0, 0, 1920, 1080)}, "AB"},
      {"four quarters under one", {Bounds(0, 0, 200, 200), Bounds(0, 0, 100, 100), Bounds(100, 0, 100, 100),
                                   Bounds(0, 100, 100, 100), Bounds(100, 100, 100, 100)}, "BCDE"},
      {"none", {}, ""},
  };
  // In the first case, A covers exactly B plus C, so only "BC" is expected, while in "one half
  // covered" A keeps an uncovered half and stays.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(names(platform::x11::withoutSpanning(boxes(c.rects))), c.kept);
  }
}

}  // namespace
