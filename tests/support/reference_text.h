// An outside shaper's layout of a text, to hold ours against: pango-view's serialised layout of the
// text in a face at a size in pixels (optionally wrapped at a width), read with Python's json.
// Positions are code points of the text; x in pixels from the line's left end. Header only.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace reftext {

inline bool present() { return std::system("command -v pango-view >/dev/null 2>&1") == 0; }
inline char const* missing() { return "pango-view is missing (scripts/setup.sh --tests)"; }

// Lays the text out; the serialised layout's path. `png`, when given, receives the rendering.
inline std::string layout(std::string const& face, int px, std::string const& text, int wrapWidth = 0,
                          std::string const& png = "") {
  static int serial = 0;
  const std::string name = "reftext" + std::to_string(++serial);
  const std::string stem = testenv::tempDir() + name;
  testenv::writeFile(name + ".txt", text);
  int status = 0;
  const std::string said = testenv::runCommand(
      "pango-view -q --pixels --font='" + face + " " + std::to_string(px) + "' --serialize-to='" + stem +
          ".json' --margin=0 --background=white --foreground=black" +
          (wrapWidth > 0 ? " --wrap=word --width=" + std::to_string(wrapWidth) : std::string()) + " -o '" +
          (png.empty() ? stem + ".png" : png) + "' '" + stem + ".txt'",
      &status);
  EXPECT_EQ(status, 0) << said;
  return stem + ".json";
}

// Runs a Python script on a serialised layout: its output.
inline std::string readLayout(std::string const& json, std::string const& script) {
  int status = 0;
  const std::string out = testenv::runCommand(
      "/usr/bin/python3 - '" + json + "' <<'EOF'\n"
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]))\n"
      "b = d['text'].encode()\n"
      "def cp(byte): return len(b[:byte].decode())\n" +
          script + "EOF\n",
      &status);
  EXPECT_EQ(status, 0) << out;
  return out;
}

// The lines the text was wrapped into: first code point and count of each.
struct Line {
  size_t first = 0, count = 0;
};
inline std::vector<Line> lines(std::string const& json) {
  std::istringstream in(readLayout(json,
                                   "for l in d['output']['lines']:\n"
                                   "    s = cp(l['start-index'])\n"
                                   "    print(s, cp(l['start-index'] + l['length']) - s)\n"));
  std::vector<Line> out;
  Line l;
  while (in >> l.first >> l.count) out.push_back(l);
  return out;
}

// Where a caret stands before each code point of a one-line text: whether it may (a cursor
// position) and its x, a position inside a cluster taking its share of the cluster as the shaper
// gives it (the cluster's width divided among its cursor positions).
struct Caret {
  bool stop = false;
  double x = 0;
};
inline std::vector<Caret> carets(std::string const& json) {
  std::istringstream in(readLayout(json,
                                   "attrs = d['output']['log-attrs']\n"
                                   "xs = {}\n"
                                   "for line in d['output']['lines']:\n"
                                   "    x = 0.0\n"
                                   "    for run in line['runs']:\n"
                                   "        rtl = run['bidi-level'] % 2 == 1\n"
                                   "        end = cp(run['offset'] + len(run['text'].encode()))\n"
                                   "        spans = {}\n"
                                   "        for g in run['glyphs']:\n"
                                   "            c = cp(run['offset'] + g.get('log-cluster', 0))\n"
                                   "            w = g['width'] / 1024\n"
                                   "            l, r = spans.get(c, (x, x))\n"
                                   "            spans[c] = (min(l, x), max(r, x + w))\n"
                                   "            x += w\n"
                                   "        starts = sorted(spans)\n"
                                   "        for k, c0 in enumerate(starts):\n"
                                   "            c1 = starts[k + 1] if k + 1 < len(starts) else end\n"
                                   "            l, r = spans[c0]\n"
                                   "            stops = [i for i in range(c0, c1) if attrs[i].get('cursor-position')]\n"
                                   "            for i in range(c0, c1):\n"
                                   "                f = sum(1 for s in stops if s < i) / max(len(stops), 1)\n"
                                   "                xs[i] = r - (r - l) * f if rtl else l + (r - l) * f\n"
                                   "for i in range(len(d['text'])):\n"
                                   "    print(1 if attrs[i].get('cursor-position') else 0, xs.get(i, -1))\n"));
  std::vector<Caret> out;
  int stop = 0;
  double x = 0;
  while (in >> stop >> x) out.push_back({stop != 0, x});
  return out;
}

}  // namespace reftext
