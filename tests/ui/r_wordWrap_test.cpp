// Word wrap: paragraph breaks, long words, hyphens, tiny fonts and narrow widths; right-to-left
// and mixed sentences against an outside shaper's wrapped layout of the same text in the same face
// (line breaks, order and advances) and its rendering (joined letters).
#include "ui/r_wordWrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <sstream>

#include "core/r_base.h"
#include "platform/canvas.h"
#include "platform/fonts.h"
#include "platform/imagecodec.h"
#include "platform/text.h"
#include "tests/support/reference_text.h"
#include "tests/support/testenv.h"

namespace {
using namespace platform;

class WordWrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    createOs();
    bm.SetSize(400, 200);
    bm.Canvas().Font.setName("DejaVu Sans");
    bm.Canvas().Font.setHeight(-14);
    w.canvas = &bm.Canvas();
  }
  void TearDown() override { freeOs(); }
  // The characters of each line, by their y.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    int y = -1;
    for (const charRec& r : w.chars()) {
      if (r.y != y) {
        out.emplace_back();
        y = r.y;
      }
      if (r.ch != 13) out.back() += static_cast<char>(r.ch);
    }
    return out;
  }
  TBitmap bm;
  TwordWrapLite w;
};

TEST_F(WordWrapTest, ParagraphBreaksAreHeldAsOneCharacterAndReadBack) {
  w.setWidth(300);
  w.Indent = 7;
  w.paraSpace = 5;
  w.setValue("ab||cd");
  ASSERT_EQ(w.chars().size(), 5u);
  EXPECT_EQ(w.chars()[2].ch, 13u);
  EXPECT_EQ(w.chars()[2].w, 0);
  EXPECT_EQ(w.value(), "ab||cd");
  EXPECT_EQ(w.chars()[3].x, 7) << "the indent after a paragraph break";
  EXPECT_EQ(w.chars()[0].x, 0) << "but not on the first line";
  EXPECT_GT(w.chars()[3].y, w.chars()[0].y);
  const int lineStep = w.chars()[3].y - 5;
  EXPECT_EQ(w.height(), lineStep / 3 + 2 * lineStep + 5);
}

TEST_F(WordWrapTest, LongWordsHyphensAndBlanks) {
  // A word longer than the width: the overflowing character ends the line, the rest goes on at
  // the hanging indent.
  w.hangingIndent = 4;
  w.setWidth(60);
  w.setValue("Abcdefghijklmnop");
  auto ls = lines();
  ASSERT_GE(ls.size(), 2u);
  std::string joined;
  for (const auto& l : ls) joined += l;
  EXPECT_EQ(joined, "Abcdefghijklmnop") << "nothing lost, nothing doubled";
  const charRec& firstOfSecond = w.chars()[ls[0].size()];
  EXPECT_EQ(firstOfSecond.x, 4);
  for (const charRec& r : w.chars()) EXPECT_LE(r.x, 60);

  // A hyphen stays at the end of its line.
  w.setWidth(70);
  w.setValue("well-known words");
  ls = lines();
  ASSERT_GE(ls.size(), 2u);
  EXPECT_EQ(ls[0].back(), '-') << ls[0];
  EXPECT_EQ(ls[1].rfind("known", 0), 0u) << ls[1];
  EXPECT_LE(w.actualWidth(), 70);

  // A blank: the next word starts the new line.
  w.setValue("one two three four");
  ls = lines();
  ASSERT_GE(ls.size(), 2u);
  EXPECT_EQ(ls[0].rfind("one", 0), 0u);
  for (size_t i = 1; i < ls.size(); ++i) EXPECT_NE(ls[i].find_first_not_of(' '), std::string::npos);
}

TEST_F(WordWrapTest, TinyFontsAndNarrowWidths) {
  w.setWidth(20);
  w.setValue("anything at all");
  EXPECT_EQ(w.height(), 0) << "20 pixels or less lays nothing out";

  bm.Canvas().Font.setHeight(-5);
  w.setWidth(200);
  w.setValue("tiny text that wraps into a few lines at last");
  EXPECT_TRUE(w.issmall);
  EXPECT_EQ(bm.Canvas().Font.Height(), -5) << "the font is given back";
  EXPECT_EQ(w.width(), 200);
  EXPECT_GT(w.height(), 0);
  EXPECT_LE(w.actualWidth(), 200);

  // A 3-pixel font draws one pixel per character.
  bm.Canvas().Brush.Color = clWhite;
  bm.Canvas().FillRect(Rect(0, 0, 400, 200));
  bm.Canvas().Font.setHeight(-3);
  w.fontColour = 0x0000FF;
  w.setValue("abc");
  w.draw(10, 10);
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) red += bm.Canvas().Pixels(x, y) == TColor(0x0000FF);
  EXPECT_EQ(red, 3);
}

// One line of the outside shaper's wrapped layout: its characters without the blanks it ends
// with, and the left edge of each cluster from the line's left end.
struct RefLine {
  size_t first = 0, count = 0;
  std::map<size_t, double> clusterLeft;
};
// The text wrapped by the outside shaper at each width, in the face at px pixels: its lines, and
// whether its breaks are settled (each line clear of the width by 3 pixels, and the next line's
// first word 3 pixels past it): one pixel more or less in an advance cannot move them. The
// renderings are left as "<stem>-<width>.png".
struct RefLayout {
  int width = 0;
  bool settled = false;
  std::vector<RefLine> lines;
};
std::vector<RefLayout> referenceWraps(std::string const& face, int px, std::string const& text,
                                      std::vector<int> const& widths, std::string const& stem) {
  std::string args;
  for (int w : widths) args += " " + std::to_string(w);
  int status = 0;
  const std::string out = testenv::runCommand(
      "/usr/bin/python3 - '" + face + "' " + std::to_string(px) + " '" + testenv::writeFile("wrapped.txt", text) +
          "' '" + stem + "'" + args +
          " <<'EOF'\n"
          "import json, subprocess, sys\n"
          "face, px, path, stem = sys.argv[1:5]\n"
          "for W in map(int, sys.argv[5:]):\n"
          "    js = '%s-%d.json' % (stem, W)\n"
          "    subprocess.run(['pango-view', '-q', '--pixels', '--font=%s %s' % (face, px), '--serialize-to=' + js,\n"
          "                    '--margin=0', '--background=white', '--foreground=black', '--wrap=word',\n"
          "                    '--width=%d' % W, '-o', '%s-%d.png' % (stem, W), path], check=True)\n"
          "    d = json.load(open(js))\n"
          "    t, b, attrs = d['text'], d['text'].encode(), d['output']['log-attrs']\n"
          "    cp = lambda byte: len(b[:byte].decode())\n"
          "    lines = []\n"
          "    for l in d['output']['lines']:\n"
          "        s, e = cp(l['start-index']), cp(l['start-index'] + l['length'])\n"
          "        end = e\n"
          "        while end > s and t[end - 1].isspace(): end -= 1\n"
          "        x, left, adv = 0.0, {}, {}\n"
          "        for run in l['runs']:\n"
          "            for g in run['glyphs']:\n"
          "                c = cp(run['offset'] + g.get('log-cluster', 0))\n"
          "                left[c] = min(left.get(c, x), x)\n"
          "                adv[c] = adv.get(c, 0) + g['width'] / 1024\n"
          "                x += g['width'] / 1024\n"
          "        lines.append((s, end, e, left, adv))\n"
          "    settled = True\n"
          "    for k, (s, end, e, left, adv) in enumerate(lines):\n"
          "        content = sum(v for c, v in adv.items() if c < end)\n"
          "        settled = settled and content <= W - 3\n"
          "        if k + 1 < len(lines):\n"
          "            n = lines[k + 1]\n"
          "            stop = next((i for i in range(n[0] + 1, len(t)) if attrs[i].get('line-break')), len(t))\n"
          "            word = sum(v for c, v in n[4].items() if c < stop and not t[c].isspace())\n"
          "            blanks = sum(v for c, v in adv.items() if c >= end)\n"
          "            settled = settled and content + blanks + word > W + 3\n"
          "    print(W, int(settled), len(lines))\n"
          "    for s, end, e, left, adv in lines:\n"
          "        cl = [c for c in sorted(left) if c < end]\n"
          "        o = min((left[c] for c in cl), default=0)\n"
          "        print(s, end - s, len(cl), ' '.join('%d %g' % (c, left[c] - o) for c in cl))\n"
          "EOF\n",
      &status);
  EXPECT_EQ(status, 0) << out;
  std::istringstream in(out);
  std::vector<RefLayout> layouts;
  RefLayout r;
  size_t count = 0;
  while (in >> r.width >> r.settled >> count) {
    r.lines.assign(count, {});
    for (RefLine& l : r.lines) {
      size_t clusters = 0;
      in >> l.first >> l.count >> clusters;
      for (size_t k = 0; k < clusters; ++k) {
        size_t c = 0;
        double x = 0;
        in >> c >> x;
        l.clusterLeft[c] = x;
      }
    }
    layouts.push_back(r);
  }
  return layouts;
}

// Right-to-left and mixed sentences wrapped at several widths break where the outside shaper
// breaks them wherever its answer does not hang on a pixel (the same lines a little narrower and
// a little wider); each line's clusters stand in its visual order at its advances, and a
// right-to-left paragraph's lines end at the right edge.
TEST_F(WordWrapTest, ShapedSentencesBreakAndStandAsTheOutsideShapersDo) {
  if (!reftext::present()) GTEST_SKIP() << reftext::missing();
  struct Case {
    char const* id;
    char const* face;
    std::string text;
    bool rightToLeft;
  };
  const Case cases[] = {
      {"Arabic with a Latin word and digits", "DejaVu Sans",
       "زرت القاهرة في عام 2024 مع صديقي Omar وكانت الرحلة جميلة جدا", true},
      {"Arabic in a face of its own", "Noto Sans Arabic", "السلام عليكم يا أصدقائي في مدينة الإسكندرية الجميلة", true},
      {"Hebrew with Latin, a hyphened prefix and digits", "DejaVu Sans",
       "נסענו מ-Haifa לירושלים בשנת 2023 עם שלושה חברים והטיול היה נפלא", true},
      {"Hebrew in a face of its own", "Noto Sans Hebrew", "שלום לכולם ברוכים הבאים לעיר העתיקה של ירושלים", true},
      {"Latin with Arabic and Hebrew names", "DejaVu Sans",
       "We flew from Cairo (القاهرة الكبرى) to Jerusalem (ירושלים) on 12 May", false},
  };
  constexpr int kPx = 20;
  bm.Canvas().Font.setHeight(-kPx);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    bm.Canvas().Font.setName(c.face);
    const std::u32string text = toUtf32(c.text);
    const std::vector<int> widths = {120, 160, 190, 220, 250, 290, 330};
    const std::vector<RefLayout> refs =
        referenceWraps(c.face, kPx, c.text, widths, testenv::tempDir() + "wrap");
    ASSERT_EQ(refs.size(), widths.size());
    int compared = 0;
    for (RefLayout const& rl : refs) {
      const int width = rl.width;
      SCOPED_TRACE(width);
      if (!rl.settled) continue;
      const std::vector<RefLine>& ref = rl.lines;
      ++compared;
      w.setWidth(width + 1);  // a line here may not reach the width; the outside shaper's may
      w.setValue(c.text);
      const auto lines = w.lines();
      ASSERT_EQ(lines.size(), ref.size());
      for (size_t k = 0; k < ref.size(); ++k) {
        SCOPED_TRACE(k);
        size_t first = lines[k].first, end = first + lines[k].count;
        while (first < end && text[first] == U' ') ++first;
        EXPECT_EQ(first, ref[k].first);
        EXPECT_EQ(end - first, ref[k].count);
        if (first != ref[k].first || end - first != ref[k].count) continue;
        EXPECT_LE(lines[k].width, width + 1);
        if (c.rightToLeft) {
          EXPECT_EQ(lines[k].x + lines[k].width, width + 1) << "flush right";
        } else {
          EXPECT_EQ(lines[k].x, 0);
        }
        // Each cluster's left edge, the clusters taken in the text's order: their order on the
        // screen and their advances.
        for (auto it = ref[k].clusterLeft.begin(); it != ref[k].clusterLeft.end(); ++it) {
          const auto next = std::next(it);
          const size_t last = next == ref[k].clusterLeft.end() ? ref[k].first + ref[k].count : next->first;
          int left = 1 << 30;
          for (size_t i = it->first; i < last; ++i) left = std::min(left, w.chars()[i].x);
          EXPECT_NEAR(left - lines[k].x, it->second, 2.0) << "cluster at " << it->first;
        }
      }
    }
    EXPECT_GE(compared, 3) << "too few widths where the outside shaper's breaks are settled";
  }
}

// Rows of ink (darker than mid-grey) apart from each other, and the columns each spans.
template <class Dark>
std::vector<TRect> inkBands(int width, int height, Dark dark) {
  std::vector<TRect> bands;
  bool inBand = false;
  for (int y = 0; y < height; ++y) {
    TRect row;
    for (int x = 0; x < width; ++x)
      if (dark(x, y)) row.unite({x, y, x + 1, y + 1});
    if (row.isEmpty()) {
      inBand = false;
      continue;
    }
    if (!inBand) bands.push_back(row);
    else bands.back().unite(row);
    inBand = true;
  }
  return bands;
}

// A wrapped Arabic sentence is drawn joined and right to left, line by line as the outside shaper
// renders the same lines: the same ink widths, the letters' ink in the same columns.
TEST_F(WordWrapTest, WrappedArabicIsDrawnJoinedAsTheOutsideShaperDrawsIt) {
  if (!reftext::present()) GTEST_SKIP() << reftext::missing();
  const std::string text = "زرت القاهرة في عام 2024 مع صديقي Omar وكانت الرحلة جميلة جدا";
  constexpr int kWidth = 250;
  const std::string stem = testenv::tempDir() + "joined";
  const std::vector<RefLayout> ref = referenceWraps("DejaVu Sans", 20, text, {kWidth}, stem);
  ASSERT_EQ(ref.size(), 1u);
  ASSERT_TRUE(ref[0].settled);
  TrgbImage theirs;
  std::string error;
  ASSERT_TRUE(decodeImageFile(stem + "-" + std::to_string(kWidth) + ".png", theirs, error)) << error;
  const std::vector<TRect> theirBands =
      inkBands(theirs.width, theirs.height, [&](int x, int y) { return theirs.pixel(x, y)[0] < 128; });

  bm.Canvas().Font.setHeight(-20);
  bm.Canvas().Brush.Color = clWhite;
  bm.Canvas().FillRect(Rect(0, 0, 400, 200));
  w.setLinespacing(2);  // lines apart, so that each line's ink is found alone
  w.setWidth(kWidth + 1);
  w.setValue(text);
  w.draw(10, 0);
  const auto lines = w.lines();
  ASSERT_EQ(lines.size(), ref[0].lines.size());
  const std::vector<TRect> ours =
      inkBands(400, 200, [&](int x, int y) { return (bm.Canvas().Pixels(x, y) & 0xFF) < 128; });
  ASSERT_EQ(ours.size(), lines.size());
  ASSERT_EQ(theirBands.size(), lines.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    TRect const& a = ours[k];
    TRect const& b = theirBands[k];
    EXPECT_NEAR(a.Right, 10 + kWidth + 1, 3) << "flush right";
    EXPECT_LE(a.width(), lines[k].width + 2) << "ink within the shaped line's advances";
    EXPECT_NEAR(a.width(), b.width(), 2);
    int isolated = 0;
    for (size_t i = lines[k].first; i < lines[k].first + lines[k].count; ++i)
      if (w.chars()[i].w > 0) isolated += bm.Canvas().TextWidth(fromCodePoint(w.chars()[i].ch));
    EXPECT_LT(a.width(), isolated - 10) << "joined forms are narrower than isolated ones";
    int differ = 0, inked = 0;
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
      bool inA = false, inB = false;
      for (int y = a.Top; y < a.Bottom; ++y) inA = inA || (bm.Canvas().Pixels(a.Left + x, y) & 0xFF) < 128;
      for (int y = b.Top; y < b.Bottom; ++y) inB = inB || theirs.pixel(b.Left + x, y)[0] < 128;
      inked += inA || inB;
      differ += inA != inB;
    }
    EXPECT_LE(differ, inked / 10) << "columns with ink in one rendering and not the other";
  }
}

// A word longer than the width is cut only where a cluster and a grapheme begin: a letter keeps
// its marks, the lam-alef ligature stays whole; nothing is lost or doubled, and every line is
// laid out in the word's direction.
TEST_F(WordWrapTest, LongShapedWordsAreCutOnlyBetweenClusters) {
  struct Case {
    char const* id;
    std::string word;
    bool rightToLeft;
  };
  const Case cases[] = {
      {"Arabic marks and lam-alef", "لَامُحَمَّدٌلَاسَلَامٌعَلَيْكُمْلَا", true},
      {"Hebrew points", "שָׁלוֹםשָׁלוֹםשָׁלוֹםשָׁלוֹם", true},
      {"Latin with combining accents", "Zu\u0308richZu\u0308richZu\u0308rich", false},
  };
  bm.Canvas().Font.setHeight(-24);
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    const TTextLine whole = bm.Canvas().TextLine(c.word);
    for (int width : {40, 57, 90}) {
      SCOPED_TRACE(width);
      w.setWidth(width);
      w.setValue(c.word);
      const auto lines = w.lines();
      ASSERT_GE(lines.size(), 2u);
      size_t next = 0;
      for (auto const& l : lines) {
        EXPECT_EQ(l.first, next) << "lines follow each other";
        EXPECT_TRUE(canCutBefore(whole, l.first)) << "cut at " << l.first;
        next = l.first + l.count;
        if (c.rightToLeft) {
          EXPECT_EQ(l.x + l.width, width) << "flush right";
        }
      }
      EXPECT_EQ(next, whole.chars.size());
    }
  }
}

}  // namespace
