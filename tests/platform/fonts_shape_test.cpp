// Lines shaped and ordered: Arabic, Hebrew and mixed lines against an outside shaper's layout of
// the same text in the same face (pango-view's serialised layout: glyphs, advances, order), the
// joined word's pixels against its rendering, Latin kept at its own advances beside shaped runs,
// and the context's text paths (alignment, extra, current position, opaque cell, outlines,
// escapement) on shaped text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "platform/fonts.h"
#include "platform/gdi.h"
#include "platform/imagecodec.h"
#include "platform/text.h"
#include "tests/support/reference_text.h"
#include "tests/support/testenv.h"

using namespace platform;

namespace {

constexpr TColor kPaper = 0xFFFFFF;

bool referencePresent() { return reftext::present(); }

HFONT shapedFont(std::string face, int height, int escapement = 0) {
  TLogFont lf;
  lf.faceName = std::move(face);
  lf.height = height;
  lf.escapement = lf.orientation = escapement;
  return CreateFontIndirect(lf);
}

// One glyph of the outside shaper's line, left to right.
struct RefGlyph {
  unsigned glyph = 0;
  double width = 0, dx = 0, dy = 0;  // pixels, y downward
  size_t cluster = 0;                 // code point of the line
  std::string face;
};

// The line as pango-view lays it out in the face at `px` pixels, and its rendering.
std::vector<RefGlyph> referenceLine(std::string const& face, int px, std::string const& text,
                                    std::string const& png = "") {
  const std::string lines = reftext::readLayout(
      reftext::layout(face, px, text, 0, png),
      "for line in d['output']['lines']:\n"
      "    for run in line['runs']:\n"
      "        for g in run['glyphs']:\n"
      "            c = cp(run['offset'] + g.get('log-cluster', 0))\n"
      "            print(g['glyph'], g['width'] / 1024, g.get('x-offset', 0) / 1024, g.get('y-offset', 0) / 1024,\n"
      "                  c, run['font']['description'].rsplit(' ', 1)[0].replace(' ', '_'))\n");
  std::vector<RefGlyph> out;
  std::istringstream in(lines);
  RefGlyph g;
  while (in >> g.glyph >> g.width >> g.dx >> g.dy >> g.cluster >> g.face) {
    std::replace(g.face.begin(), g.face.end(), '_', ' ');
    out.push_back(g);
  }
  return out;
}

// Columns holding ink darker than mid-grey, over all rows.
TRect darkBox(TSurface const& s) {
  TRect b;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if ((s.pixel(x, y) & 0xFF) < 128) b.unite({x, y, x + 1, y + 1});
  return b;
}

TRect darkBox(TrgbImage const& im) {
  TRect b;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (im.pixel(x, y)[0] < 128) b.unite({x, y, x + 1, y + 1});
  return b;
}

}  // namespace

TEST(TextShaping, OnlyScriptsThatJoinReorderOrStackNeedShaping) {
  struct Case {
    char const* id;
    std::u32string text;
    bool shaped;
  };
  const Case cases[] = {
      {"ASCII", U"Wellington 14:05", false},
      {"Latin-1 and Latin Extended", U"Zürich Łódź Ærøskøbing", false},
      {"Greek and Cyrillic", U"Αθήνα Москва", false},
      {"CJK", U"東京 서울", false},
      {"empty", U"", false},
      {"Arabic", U"القاهرة", true},
      {"Hebrew", U"ירושלים", true},
      {"Devanagari", U"दिल्ली", true},
      {"Thai", U"กรุงเทพ", true},
      {"a combining accent", U"Zu\u0308rich", true},
      {"a right-to-left mark", U"abc\u200F", true},
      // Marks that keep text left to right, or set a name apart, change nothing without a
      // right-to-left letter: a Latin place name in a sentence is drawn as the letters are.
      {"an isolated Latin name", U"The Sky from \u2068Z\u00FCrich\u2069,  14:05", false},
      {"left-to-right marks, embedding, override and isolate",
       U"\u200Ea\u202Ab\u202C\u202Dc\u202C\u2066d\u2069", false},
      {"an isolated Arabic name", U"The Sky from \u2068القاهرة\u2069", true},
      {"a right-to-left isolate", U"\u2067Tokyo\u2069 12", true},
      {"a right-to-left embedding", U"\u202BTokyo\u202C", true},
      {"a right-to-left override", U"\u202ETokyo\u202C", true},
      {"presentation forms", U"\uFEFB", true},
      {"flag letters", U"\U0001F1EE\U0001F1F1", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(needsShaping(c.text), c.shaped);
  }
}

// Glyph for glyph, left to right: the same glyphs of the same face, the same advances and mark
// offsets to the rounding of a pixel, each from the same character.
TEST(TextShaping, LinesMatchTheOutsideShapersGlyphsOrderAndAdvances) {
  if (!referencePresent()) GTEST_SKIP() << "pango-view is missing (scripts/setup.sh --tests)";
  struct Case {
    char const* id;
    char const* face;
    std::string text;
  };
  const Case cases[] = {
      {"Arabic joins", "DejaVu Sans", "القاهرة"},
      {"Arabic in a face of its own", "Noto Sans Arabic", "القاهرة"},
      {"Arabic marks and mirrored brackets", "DejaVu Sans", "(مُحَمَّد)"},
      {"Hebrew", "DejaVu Sans", "ירושלים"},
      {"Hebrew in a face of its own", "Noto Sans Hebrew", "תל אביב"},
      {"Latin, Arabic and digits", "DejaVu Sans", "Cairo القاهرة 2024"},
      {"an Arabic paragraph with Latin inside", "DejaVu Sans", "مدينة Cairo الكبرى"},
      {"a mark with no letter before it, on a dotted circle", "DejaVu Sans", "\u064E\u0628"},
      {"a lone combining accent", "DejaVu Sans", "\u0301"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    for (int px : {16, 32}) {
      SCOPED_TRACE(px);
      auto f = realizeFont(*shapedFont(c.face, -px));
      const std::vector<RefGlyph> ref = referenceLine(c.face, px, c.text);
      ASSERT_FALSE(ref.empty());
      const TTextLine line = layOutLine(*f, toUtf32(c.text), 0);
      ASSERT_EQ(line.glyphs.size(), ref.size());
      double refX = 0;
      for (size_t k = 0; k < ref.size(); ++k) {
        SCOPED_TRACE(k);
        TPlacedGlyph const& g = line.glyphs[k];
        const int next = k + 1 < line.glyphs.size() ? line.glyphs[k + 1].x : line.width;
        EXPECT_EQ(ref[k].face, c.face);
        EXPECT_EQ(g.cluster, ref[k].cluster);
        if (g.face) {
          EXPECT_EQ(g.glyph, ref[k].glyph);
        }
        EXPECT_NEAR(next - g.x, ref[k].width, 1.0);
        EXPECT_NEAR(g.x, refX, 2.0) << "the pen drifts from the reference";
        EXPECT_NEAR(g.dx, ref[k].dx, 1.0);
        EXPECT_NEAR(g.dy, ref[k].dy, 1.0);
        refX += ref[k].width;
      }
    }
  }
}

// A caret stands where the outside shaper lets one stand (never between a letter and its marks)
// and at the same x: inside a ligature at its share of the ligature, the letters of a grapheme
// taking one share together. A line is cut only where a caret may stand outside a ligature.
TEST(TextShaping, CaretPlacesMatchTheOutsideShapersCursorPositions) {
  if (!referencePresent()) GTEST_SKIP() << reftext::missing();
  struct Case {
    char const* id;
    char const* face;
    std::string text;
  };
  const Case cases[] = {
      {"Arabic marks and a vowelled lam-alef", "DejaVu Sans", "لَا مُحَمَّد"},
      {"Arabic in a face of its own", "Noto Sans Arabic", "السَّلَامُ عَلَيْكُم"},
      {"Hebrew points", "Noto Sans Hebrew", "שָׁלוֹם"},
      {"Devanagari vowel signs and a virama", "Noto Sans Devanagari", "दिल्ली"},
      {"a combining accent in Latin", "DejaVu Sans", "Zu\u0308rich"},
      {"Latin and Arabic both ways", "DejaVu Sans", "Cairo القاهرة 2024"},
      {"a letter after a zero-width joiner", "DejaVu Sans", "\u0644\u200D\u0627 ab\u200Dcd"},
      {"flags between Hebrew words", "DejaVu Sans", "שלום 🇮🇱🇮🇱 עולם"},
      {"an emoji sequence and a skin tone", "DejaVu Sans", "x👨\u200D👩 👍🏽"},
      {"conjoining jamo", "DejaVu Sans", "\u1100\u1161\u11A8"},
      {"a mark with no letter before it", "DejaVu Sans", "\u064E\u0628"},
      {"an isolated Hebrew name before a time", "DejaVu Sans", "from \u2068ירושלים\u2069, 00:00"},
      {"an isolated Arabic name with digits", "DejaVu Sans", "from \u2068الرباط 2\u2069, 00:00"},
      {"an isolated Latin name in an Arabic line", "DejaVu Sans", "مدينة \u2068Cairo\u2069 2024"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    auto f = realizeFont(*shapedFont(c.face, -48));
    const std::vector<reftext::Caret> ref = reftext::carets(reftext::layout(c.face, 48, c.text));
    const TTextLine line = layOutLine(*f, toUtf32(c.text), 0);
    ASSERT_EQ(line.chars.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      SCOPED_TRACE(i);
      TCharPlace const& p = line.chars[i];
      EXPECT_EQ(p.startsGrapheme, ref[i].stop);
      if (ref[i].stop) {
        EXPECT_NEAR(p.rightToLeft ? p.right : p.left, ref[i].x, 2.0);
      }
      EXPECT_EQ(canCutBefore(line, i), i == 0 || (ref[i].stop && p.cluster == i));
    }
  }
  // The lam-alef ligature is one cluster: a cut inside it goes back before the lam, past its
  // start forward to after the alef.
  auto f = realizeFont(*shapedFont("DejaVu Sans", -24));
  const TTextLine line = layOutLine(*f, U"\u0628\u0644\u0627\u0628", 0);  // beh, lam, alef, beh
  ASSERT_EQ(line.chars[2].cluster, 1u) << "lam and alef form one ligature";
  EXPECT_EQ(cutPlace(line, 2), 1u);
  const TTextLine starting = layOutLine(*f, U"\u0644\u0627\u0628", 0);
  EXPECT_EQ(cutPlace(starting, 1), 2u);
  EXPECT_EQ(cutPlace(starting, 9), 3u);
}

// Latin beside shaped text keeps the advances it has alone (no kerning, no ligatures), so a name
// measures the same in any line, and text that needs no shaping is measured as before.
TEST(TextShaping, LatinKeepsItsOwnAdvancesBesideShapedRuns) {
  auto f = realizeFont(*shapedFont("DejaVu Sans", -24));
  const std::u32string latin = U"AVA Tokyo fi";
  const TTextLine alone = layOutLine(*f, latin, 0);
  const TTextLine mixed = layOutLine(*f, latin + U" القاهرة", 0);
  ASSERT_FALSE(mixed.rightToLeft);
  int x = 0;
  for (size_t i = 0; i < latin.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alone.glyphs[i].x, x);
    EXPECT_EQ(mixed.glyphs[i].x, x);
    EXPECT_EQ(mixed.glyphs[i].face, nullptr) << "drawn as the character, as alone";
    x += f->advance(latin[i]);
  }
  EXPECT_EQ(alone.width, x);
  // Direction marks round a word take no room and draw nothing: the line is laid out as without.
  const TTextLine marked = layOutLine(*f, U"AVA \u2068Tokyo\u2069 fi", 0);
  EXPECT_EQ(marked.width, alone.width);
  ASSERT_EQ(marked.glyphs.size(), latin.size());
  for (size_t i = 0; i < latin.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(marked.glyphs[i].x, alone.glyphs[i].x);
    EXPECT_EQ(marked.glyphs[i].face, nullptr);
  }
}

// A Latin name set apart by isolates draws exactly as the name alone: the marks take no room and
// leave no box, though the line is not shaped; so do the per-character measures callers sum.
TEST(TextShaping, IsolatesRoundLatinDrawNothingAndTakeNoRoom) {
  auto draw = [](std::string const& text) {
    TSurface s;
    s.create(300, 40, 24);
    s.fillBytes(0xFF);
    TDeviceContext dc(&s);
    dc.setBkMode(BkMode::Transparent);
    dc.selectFont(shapedFont("DejaVu Sans", -20));
    dc.textOut(4, 8, text);
    return std::make_pair(std::move(s), dc.textExtent(text).cx);
  };
  const std::string bare = "Wellington  14:05", marked = isolated("Wellington") + "  14:05";
  ASSERT_FALSE(needsShaping(toUtf32(marked)));
  auto [plain, plainWidth] = draw(bare);
  auto [withMarks, markedWidth] = draw(marked);
  EXPECT_EQ(markedWidth, plainWidth);
  int differ = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 300; ++x) differ += plain.pixel(x, y) != withMarks.pixel(x, y);
  EXPECT_EQ(differ, 0);
  auto f = realizeFont(*shapedFont("DejaVu Sans", -20));
  for (char32_t mark : {U'\u2068', U'\u2069', U'\u200E'}) {
    SCOPED_TRACE(uint32_t(mark));
    EXPECT_EQ(lineWidth(*f, std::u32string(1, mark), 3), 0);
    const TTextLine line = layOutLine(*f, std::u32string(1, mark), 3);
    EXPECT_EQ(line.width, 0);
    EXPECT_TRUE(line.glyphs.empty());
    ASSERT_EQ(line.chars.size(), 1u);
    EXPECT_EQ(line.chars[0].left, line.chars[0].right);
  }
}

// The invisible format characters a place name may carry (a soft hyphen, joiners, a zero-width
// space, direction marks, a byte-order mark, variation selectors, a tag) draw nothing and take no
// room, as the outside shaper lays them out (an empty glyph of no width): the name is drawn as it
// is without them, where a soft hyphen came out as "-" and a word joiner as a gap.
TEST(TextShaping, InvisibleFormatCharactersDrawNothingAndTakeNoRoom) {
  if (!referencePresent()) GTEST_SKIP() << reftext::missing();
  auto draw = [](std::string const& text) {
    TSurface s;
    s.create(400, 40, 24);
    s.fillBytes(0xFF);
    TDeviceContext dc(&s);
    dc.setBkMode(BkMode::Transparent);
    dc.selectFont(shapedFont("Carlito", -24));
    dc.textOut(4, 6, text);
    return std::make_pair(std::move(s), dc.textExtent(text).cx);
  };
  auto f = realizeFont(*shapedFont("Carlito", -24));
  const struct {
    const char* id;
    char32_t c;
  } cases[] = {{"soft hyphen", 0x00AD},      {"word joiner", 0x2060},       {"zero-width space", 0x200B},
               {"zero-width non-joiner", 0x200C}, {"zero-width joiner", 0x200D}, {"left-to-right mark", 0x200E},
               {"right-to-left mark", 0x200F}, {"byte-order mark", 0xFEFF},  {"variation selector 16", 0xFE0F},
               {"variation selector 1", 0xFE00}, {"combining grapheme joiner", 0x034F},
               {"function application", 0x2061}, {"a tag", 0xE0041}};
  for (const std::string& name : {std::string("Berlin"), std::string("Wellington")}) {
    const std::string head = name.substr(0, 3), tail = name.substr(3) + "  14:05";
    auto [bare, bareWidth] = draw(head + tail);
    for (const auto& c : cases) {
      SCOPED_TRACE(name + ", " + c.id);
      const std::string text = head + fromCodePoint(c.c) + tail;
      // The outside shaper: an empty glyph of no width for the character.
      const std::vector<RefGlyph> ref = referenceLine("Carlito", 24, text);
      double refWidth = -1;
      for (RefGlyph const& g : ref)
        if (g.cluster == 3) refWidth = g.width;
      EXPECT_EQ(refWidth, 0) << "the outside shaper gives it room";
      const TTextLine line = layOutLine(*f, toUtf32(text), 2);
      EXPECT_EQ(line.chars[3].left, line.chars[3].right) << "no room of its own, nor character extra";
      for (TPlacedGlyph const& g : line.glyphs)
        if (g.cluster == 3 && !g.face) {
          EXPECT_EQ(g.glyph, uint32_t(U' ')) << "drawn as itself";
        }
      auto [drawn, width] = draw(text);
      const bool shaped = needsShaping(toUtf32(text));
      if (shaped) {
        // The joiners, the zero-width space, the right-to-left mark, the byte-order mark and the
        // selectors steer the shaper, which lays the Latin round them out with advances of its own.
        EXPECT_NEAR(width, bareWidth, 1);
        EXPECT_EQ(line.width, layOutLine(*f, toUtf32(text), 0).width + 2 * int(name.size() + 7));
        continue;
      }
      EXPECT_EQ(width, bareWidth);
      EXPECT_EQ(lineWidth(*f, toUtf32(text), 2), lineWidth(*f, toUtf32(head + tail), 2)) << "with character extra";
      int differ = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 400; ++x) differ += drawn.pixel(x, y) != bare.pixel(x, y);
      EXPECT_EQ(differ, 0);
    }
  }
  // Beside a shaped run the same: a soft hyphen and a word joiner in the Latin half of a mixed line.
  auto g = realizeFont(*shapedFont("DejaVu Sans", -24));
  const TTextLine mixed = layOutLine(*g, U"Cairo القاهرة", 0);
  for (char32_t c : {U'\u00AD', U'\u2060'}) {
    SCOPED_TRACE(uint32_t(c));
    const TTextLine marked = layOutLine(*g, std::u32string(U"Ca") + c + U"iro القاهرة", 0);
    EXPECT_EQ(marked.width, mixed.width);
    ASSERT_EQ(marked.chars.size(), mixed.chars.size() + 1);
    EXPECT_EQ(marked.chars[2].left, marked.chars[2].right) << "no room of its own";
    EXPECT_EQ(marked.chars[3].left, mixed.chars[2].left);
  }
}

// The Hangul fillers are default-ignorable but letters: the outside shaper gives them the blank
// of the face that has them, a letter wide. In a Latin name they take that room and draw nothing.
TEST(TextShaping, HangulFillersTakeTheRoomOfTheirBlank) {
  if (!referencePresent()) GTEST_SKIP() << reftext::missing();
  auto f = realizeFont(*shapedFont("Carlito", -24));
  auto ink = [](std::string const& text) {
    TSurface s;
    s.create(300, 40, 24);
    s.fillBytes(0xFF);
    TDeviceContext dc(&s);
    dc.setBkMode(BkMode::Transparent);
    dc.selectFont(shapedFont("Carlito", -24));
    dc.textOut(4, 6, text);
    return darkBox(s);
  };
  for (char32_t c : {U'\u115F', U'\u1160', U'\u3164', U'\uFFA0'}) {
    SCOPED_TRACE(uint32_t(c));
    const std::string text = "Ber" + fromCodePoint(c);
    double refWidth = -1;
    for (RefGlyph const& g : referenceLine("Carlito", 24, text + "lin"))
      if (g.cluster == 3) refWidth = g.width;
    ASSERT_GT(refWidth, 0);
    const TTextLine line = layOutLine(*f, toUtf32(text + "lin"), 0);
    EXPECT_NEAR(line.chars[3].right - line.chars[3].left, refWidth, 1);
    EXPECT_NEAR(lineWidth(*f, toUtf32(text + "lin"), 0), lineWidth(*f, U"Berlin", 0) + refWidth, 1);
    EXPECT_EQ(ink(text).Right, ink("Ber").Right) << "the blank draws nothing";
  }
}

// The word drawn is as wide as its shaped line and as the outside shaper's rendering, not as its
// letters' isolated forms side by side; it is drawn right to left (its first letter rightmost).
TEST(TextShaping, DrawnArabicWordIsJoinedAndRunsRightToLeft) {
  if (!referencePresent()) GTEST_SKIP() << "pango-view is missing (scripts/setup.sh --tests)";
  const std::string word = "القاهرة";
  constexpr int kPx = 40;
  auto f = realizeFont(*shapedFont("DejaVu Sans", -kPx));
  const TTextLine line = layOutLine(*f, toUtf32(word), 0);
  int isolated = 0;
  for (char32_t c : toUtf32(word)) isolated += f->advance(c);
  EXPECT_LT(line.width, isolated - kPx / 4) << "joined forms are narrower than isolated ones";
  EXPECT_TRUE(line.rightToLeft);
  EXPECT_GT(line.chars[0].left, line.chars[6].left) << "the first letter stands right of the last";

  TSurface s;
  s.create(400, 100, 24);
  s.fillBytes(0xFF);
  TDeviceContext dc(&s);
  dc.setBkMode(BkMode::Transparent);
  dc.selectFont(shapedFont("DejaVu Sans", -kPx));
  dc.textOut(20, 10, word);
  const TRect ours = darkBox(s);
  EXPECT_EQ(dc.textExtent(word).cx, line.width);
  // Ink stands within the side bearings of the advances it was drawn from.
  EXPECT_LE(ours.width(), line.width + 2);
  EXPECT_LT(std::abs(ours.width() - line.width), std::abs(ours.width() - isolated) / 3)
      << "ink " << ours.width() << ", shaped " << line.width << ", isolated forms " << isolated;

  const std::string png = testenv::tempDir() + "reference.png";
  referenceLine("DejaVu Sans", kPx, word, png);
  TrgbImage ref;
  std::string error;
  ASSERT_TRUE(decodeImageFile(png, ref, error)) << error;
  const TRect theirs = darkBox(ref);
  EXPECT_NEAR(ours.width(), theirs.width(), 2);
  EXPECT_NEAR(ours.height(), theirs.height(), 2);
  // The letters stand where the reference's do: ink columns line up once the boxes do.
  int differ = 0, inked = 0;
  for (int x = 0; x < std::min(ours.width(), theirs.width()); ++x) {
    auto column = [](auto const& inkAt, TRect const& b, int dx) {
      for (int y = b.Top; y < b.Bottom; ++y)
        if (inkAt(b.Left + dx, y)) return true;
      return false;
    };
    const bool a = column([&](int cx, int cy) { return (s.pixel(cx, cy) & 0xFF) < 128; }, ours, x);
    const bool b = column(
        [&](int cx, int cy) { return ref.pixel(cx, cy)[0] < 128; }, theirs, x);
    inked += a || b;
    differ += a != b;
  }
  EXPECT_LE(differ, inked / 10) << "columns with ink in one rendering and not the other";
}

// Alignment, character extra, the current position, the opaque cell, outlines and escapement work
// on a shaped line as on any other: all from the shaped width.
TEST(TextShaping, ContextTextPathsUseTheShapedLine) {
  const std::string word = "القاهرة";
  auto f = realizeFont(*shapedFont("DejaVu Sans", -30));
  const int w = layOutLine(*f, toUtf32(word), 0).width;
  TSurface s;
  s.create(500, 300, 24);
  auto fresh = [&](TDeviceContext& dc) {
    s.fillBytes(0xFF);
    dc.bind(&s);
    dc.setBkMode(BkMode::Transparent);
    dc.setTextAlign(TA_LEFT | TA_TOP);
    dc.setTextCharacterExtra(0);
    dc.selectFont(shapedFont("DejaVu Sans", -30));
  };
  TDeviceContext dc;

  fresh(dc);
  dc.setTextCharacterExtra(3);
  EXPECT_EQ(dc.textExtent(word).cx, w + 3 * 7);
  const TTextLine spread = dc.textLine(word);
  EXPECT_EQ(spread.width, w + 3 * 7);
  for (TCharPlace const& p : spread.chars) EXPECT_LE(p.right, spread.width);

  fresh(dc);
  dc.setTextAlign(TA_RIGHT | TA_TOP);
  dc.textOut(300, 50, word);
  EXPECT_NEAR(darkBox(s).Right, 300, 3) << "right alignment ends the shaped line at the point";
  EXPECT_NEAR(darkBox(s).Left, 300 - w, 3);

  fresh(dc);
  dc.setTextAlign(TA_LEFT | TA_TOP | TA_UPDATECP);
  dc.moveTo(40, 50);
  dc.textOut(0, 0, word);
  EXPECT_EQ(dc.currentPosition().X, 40 + w);

  fresh(dc);
  dc.setBkMode(BkMode::Opaque);
  dc.setBkColor(0x0000FF);
  dc.textOut(40, 50, word);
  EXPECT_EQ(s.pixel(40, 51), TColor(0x0000FF));
  EXPECT_EQ(s.pixel(40 + w - 1, 51), TColor(0x0000FF));
  EXPECT_EQ(s.pixel(40 + w, 51), kPaper);

  fresh(dc);
  dc.textOut(40, 50, word);
  const TRect drawn = darkBox(s);
  fresh(dc);
  dc.beginPath();
  dc.textOut(40, 50, word);
  dc.endPath();
  TRegion r;
  ASSERT_TRUE(dc.pathToRegion(r));
  const TRect outlined = r.bounds();
  EXPECT_NEAR(outlined.Left, drawn.Left, 2);
  EXPECT_NEAR(outlined.Right, drawn.Right, 2);

  fresh(dc);
  dc.selectFont(shapedFont("DejaVu Sans", -30, 900));
  dc.textOut(100, 250, word);
  const TRect turned = darkBox(s);
  EXPECT_NEAR(turned.height(), drawn.width(), 3) << "a quarter turn stands the line upright";
  EXPECT_LT(turned.width(), drawn.width());
}
