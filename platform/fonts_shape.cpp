// Lines laid out for drawing: character by character where no script needs more, else the
// bidirectional algorithm (FriBidi: levels, rules L1 and L2 here) and runs of one level, script
// and face shaped by HarfBuzz. Shaped advances are whole pixels per glyph, as hinted metrics give.
// Runs of left-to-right text that needs no shaping stay character by character even beside shaped
// ones, so a Latin word measures the same alone and in a mixed line (no kerning, no ligatures).
#include "platform/fonts_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/shaping_calls.h"

namespace platform {

namespace {

// Blocks of scripts that join, reorder or stack their letters, of right-to-left text, of
// combining marks, of the invisible characters that steer shaping or turn text right to left, and
// of flag letters and skin tones (pairs and sequences a caret may not split). The direction marks
// that only keep text left to right, or isolate it, are not among them (see ignorable).
constexpr char32_t kShapedBlocks[][2] = {
    {0x0300, 0x036F},   {0x0483, 0x0489},   {0x0590, 0x08FF},   {0x0900, 0x0DFF},   {0x0E00, 0x0FFF},
    {0x1000, 0x109F},   {0x1100, 0x11FF},   {0x1700, 0x18AF},   {0x1900, 0x1CFF},   {0x1DC0, 0x1DFF},
    {0x200B, 0x200D},   {0x200F, 0x200F},   {0x202B, 0x202B},   {0x202E, 0x202E},   {0x2067, 0x2067},
    {0x20D0, 0x20FF},   {0x302A, 0x302F},   {0x3099, 0x309A},   {0xA800, 0xABFF},   {0xFB1D, 0xFDFF},
    {0xFE00, 0xFE0F},   {0xFE20, 0xFE2F},   {0xFE70, 0xFEFF},   {0x10800, 0x10FFF}, {0x11000, 0x11FFF},
    {0x1E800, 0x1EFFF}, {0x1F1E6, 0x1F1FF}, {0x1F3FB, 0x1F3FF}, {0xE0100, 0xE01EF},
};

// The characters a line shows nothing of and gives no room, shaped or not (the default-ignorable
// code points): the soft hyphen (its hyphen belongs to a line broken there, and lines here are not
// broken inside a word), the joiners, the zero-width space and no-break space, the direction
// marks, variation selectors and the tags. Drawn character by character they would
// come out as a face's hyphen or as the gap of a glyph it lacks. The direction marks that only
// keep text left to right or isolate it are not shaped (kShapedBlocks): with no right-to-left
// letter every level they open is even (rules W7 and N1 leave digits and neutrals left to right
// there), so the line reads in its own order without them. The Hangul fillers are not among them:
// they are letters, and the faces that have them give them a blank of a letter's width, as the
// shaper lays them out.
inline bool ignorable(char32_t c) {
  if (c < 0x00AD) return false;  // the common case: one comparison
  return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

inline bool shapedChar(char32_t c) {
  if (c < 0x0300) return false;  // Latin and the common case: one comparison
  for (auto const& b : kShapedBlocks) {
    if (c < b[0]) return false;
    if (c <= b[1]) return true;
  }
  return false;
}

}  // namespace

bool needsShaping(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(), shapedChar);
}

namespace fontsdetail {

namespace {

// One glyph of a run before its place on the line is known.
struct RunGlyph {
  TRealizedFont const* face;
  uint32_t glyph;
  uint32_t cluster;
  int advance, dx, dy;
};

struct Run {
  size_t start = 0, length = 0;
  uint8_t level = 0;
  std::vector<RunGlyph> glyphs;  // left to right
};

// Kept for the process: a face file is opened for HarfBuzz once, whatever the sizes.
struct ShaperFaces {
  std::mutex lock;
  std::map<std::pair<std::string, int>, hb_face_t*> faces;
};
ShaperFaces& shaperFaces() {
  static ShaperFaces* f = new ShaperFaces;
  return *f;
}

// A run drawn character by character; right to left when its face cannot be shaped.
void characterRun(TRealizedFont const& font, std::u32string_view text, Run& run) {
  // An ignorable character is a blank without advance, as the shaper leaves it.
  for (size_t i = run.start; i < run.start + run.length; ++i)
    run.glyphs.push_back(ignorable(text[i]) ? RunGlyph{nullptr, uint32_t(U' '), uint32_t(i), 0, 0, 0}
                                            : RunGlyph{nullptr, uint32_t(text[i]), uint32_t(i), font.advance(text[i]), 0, 0});
  if (run.level & 1) std::reverse(run.glyphs.begin(), run.glyphs.end());
}

void shapeRun(shapingapi::Tcalls const& api, hb_buffer_t* buf, ShapeFace const& face, hb_script_t script,
              std::u32string_view text, Run& run) {
  api.hb_buffer_clear_contents(buf);
  // The whole line is the context: letters join across a change of face.
  api.hb_buffer_add_utf32(buf, reinterpret_cast<uint32_t const*>(text.data()), int(text.size()),
                          unsigned(run.start), int(run.length));
  api.hb_buffer_set_direction(buf, run.level & 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  api.hb_buffer_set_script(buf, script);
  api.hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
  // At the line's ends: a mark with no letter before it stands on a dotted circle, as a desktop
  // shows it, where it would take no room and hang over what is left of the line.
  unsigned flags = HB_BUFFER_FLAG_DEFAULT;
  if (run.start == 0) flags |= HB_BUFFER_FLAG_BOT;
  if (run.start + run.length == text.size()) flags |= HB_BUFFER_FLAG_EOT;
  api.hb_buffer_set_flags(buf, hb_buffer_flags_t(flags));
  api.hb_shape(face.shaper(), buf, nullptr, 0);
  unsigned count = 0;
  hb_glyph_info_t const* info = api.hb_buffer_get_glyph_infos(buf, &count);
  hb_glyph_position_t const* pos = api.hb_buffer_get_glyph_positions(buf, nullptr);
  auto px = [](hb_position_t v) { return int(std::nearbyint(v / 64.0)); };
  for (unsigned k = 0; k < count; ++k)
    run.glyphs.push_back({&face.realized(), info[k].codepoint, info[k].cluster, px(pos[k].x_advance),
                          px(pos[k].x_offset), -px(pos[k].y_offset)});
}

// Rule L2: from the highest level down to the lowest odd one, every stretch of runs at that level
// or above turns round.
void reorder(std::vector<Run>& runs) {
  if (runs.empty()) return;
  uint8_t high = 0, lowOdd = 255;
  for (Run const& r : runs) {
    high = std::max(high, r.level);
    if (r.level & 1) lowOdd = std::min(lowOdd, r.level);
  }
  for (int level = high; level >= lowOdd && level > 0; --level) {
    for (size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < runs.size() && runs[j].level >= level) ++j;
      std::reverse(runs.begin() + std::ptrdiff_t(i), runs.begin() + std::ptrdiff_t(j));
      i = j;
    }
  }
}

bool isFlagLetter(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The marks that only steer direction (embeddings, overrides, isolates and their ends).
bool isDirectionMark(char32_t c) {
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Conjoining jamo that continue a Hangul syllable: a vowel after a leading consonant, a vowel or
// an open syllable; a final after a vowel, a final or any syllable; a leading consonant after
// another.
bool jamoJoins(char32_t before, char32_t c) {
  const bool lead = before >= 0x1100 && before <= 0x115F, vowel = before >= 0x1160 && before <= 0x11A7;
  const bool final = before >= 0x11A8 && before <= 0x11FF, syllable = before >= 0xAC00 && before <= 0xD7A3;
  const bool open = syllable && (before - 0xAC00) % 28 == 0;
  if (c >= 0x1100 && c <= 0x115F) return lead;
  if (c >= 0x1160 && c <= 0x11A7) return lead || vowel || open;
  if (c >= 0x11A8 && c <= 0x11FF) return vowel || final || syllable;
  if (c >= 0xAC00 && c <= 0xD7A3) return lead;
  return false;
}

bool joinsPrevious(hb_unicode_general_category_t gc) {
  return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_FORMAT;
}

}  // namespace

TTextLine characterLine(TRealizedFont const& font, std::u32string_view text, int extra, Places places) {
  TTextLine line;
  line.glyphs.reserve(text.size());
  if (places == Places::Yes) line.chars.reserve(text.size());
  int x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (ignorable(text[i])) {  // a caret's place, no width
      if (places == Places::Yes) line.chars.push_back({x, x, false, uint32_t(i)});
      continue;
    }
    const int a = font.advance(text[i]) + extra;
    line.glyphs.push_back({nullptr, uint32_t(text[i]), x, 0, 0, uint32_t(i)});
    if (places == Places::Yes) line.chars.push_back({x, x + a, false, uint32_t(i)});
    x += a;
  }
  line.width = x;
  return line;
}

hb_font_t* makeShaper(std::string const& file, int index, int ppem) {
  auto const& api = shapingapi::calls();
  if (!api.loaded || file.empty()) return nullptr;
  ShaperFaces& f = shaperFaces();
  hb_face_t* face = nullptr;
  {
    std::lock_guard g(f.lock);
    auto key = std::make_pair(file, index);
    if (auto it = f.faces.find(key); it != f.faces.end()) {
      face = it->second;
    } else {
      hb_blob_t* blob = api.hb_blob_create_from_file(file.c_str());  // mapped, not read
      face = api.hb_face_create(blob, unsigned(index));
      api.hb_blob_destroy(blob);
      f.faces[key] = face;
    }
  }
  hb_font_t* font = api.hb_font_create(face);
  // Positions in 26.6 pixels.
  api.hb_font_set_scale(font, ppem * 64, ppem * 64);
  api.hb_font_set_ppem(font, unsigned(ppem), unsigned(ppem));
  return font;
}

void releaseShaper(hb_font_t* font) {
  if (font) shapingapi::calls().hb_font_destroy(font);
}

std::shared_ptr<TTextLine const> shapeLine(ShapeFace const& lineFont, std::u32string_view text) {
  auto const& api = shapingapi::calls();
  TRealizedFont const& font = lineFont.realized();
  const size_t n = text.size();
  if (!api.loaded || n == 0 || !lineFont.shaper()) return std::make_shared<TTextLine>(characterLine(font, text, 0, Places::Yes));

  // Levels, with rule L1's last clause: white space at the line's end takes the paragraph's.
  auto const* str = reinterpret_cast<FriBidiChar const*>(text.data());
  std::vector<FriBidiCharType> types(n);
  std::vector<FriBidiBracketType> brackets(n);
  std::vector<FriBidiLevel> levels(n);
  api.fribidi_get_bidi_types(str, FriBidiStrIndex(n), types.data());
  api.fribidi_get_bracket_types(str, FriBidiStrIndex(n), types.data(), brackets.data());
  FriBidiParType dir = FRIBIDI_PAR_ON;
  if (api.fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), FriBidiStrIndex(n), &dir,
                                              levels.data()) == 0)
    return std::make_shared<TTextLine>(characterLine(font, text, 0, Places::Yes));
  const bool rtl = dir == FRIBIDI_PAR_RTL;
  for (size_t i = n; i > 0; --i) {
    if (!(types[i - 1] & (FRIBIDI_MASK_EXPLICIT | FRIBIDI_MASK_ISOLATE | FRIBIDI_MASK_BN | FRIBIDI_MASK_WS))) break;
    levels[i - 1] = rtl ? 1 : 0;
  }

  // Scripts: common and inherited characters take their neighbours' (the one before, else after).
  hb_unicode_funcs_t* uf = api.hb_unicode_funcs_get_default();
  std::vector<hb_script_t> scripts(n);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (size_t i = 0; i < n; ++i) {
    hb_script_t s = api.hb_unicode_script(uf, text[i]);
    if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) s = last;
    scripts[i] = last = s;
  }
  hb_script_t next = HB_SCRIPT_COMMON;
  for (size_t i = n; i > 0; --i) {
    if (scripts[i - 1] == HB_SCRIPT_INVALID) scripts[i - 1] = next;
    else next = scripts[i - 1];
  }

  // Grapheme starts, as far as caret and cuts need them: marks, joiners, skin tones and the
  // symbol a zero-width joiner binds (an emoji sequence) stay with the character before, as do
  // the second of two flag letters and the vowel and final jamo of a Hangul syllable. A letter
  // after a joiner starts a grapheme of its own.
  std::vector<bool> starts(n, true);
  size_t flagLetters = isFlagLetter(text[0]) ? 1 : 0;
  for (size_t i = 1; i < n; ++i) {
    const char32_t c = text[i], before = text[i - 1];
    const hb_unicode_general_category_t gc = api.hb_unicode_general_category(uf, c);
    flagLetters = isFlagLetter(c) ? flagLetters + 1 : 0;
    starts[i] = !(gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK || gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
                  gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || c == 0x200C || c == 0x200D ||
                  (c >= 0x1F3FB && c <= 0x1F3FF) || (flagLetters > 0 && flagLetters % 2 == 0) ||
                  (before == 0x200D && gc == HB_UNICODE_GENERAL_CATEGORY_OTHER_SYMBOL) || jamoJoins(before, c));
  }

  // Faces: a mark or a format character stays in its base's face where that face has it.
  std::vector<ShapeFace const*> faces(n);
  for (size_t i = 0; i < n; ++i) {
    const bool joins = i > 0 && joinsPrevious(api.hb_unicode_general_category(uf, text[i]));
    if (joins && (faces[i - 1]->holds(text[i]) ||
                  api.hb_unicode_general_category(uf, text[i]) == HB_UNICODE_GENERAL_CATEGORY_FORMAT))
      faces[i] = faces[i - 1];
    else
      faces[i] = &lineFont.faceFor(text[i]);
  }

  std::vector<Run> runs;
  hb_buffer_t* buf = api.hb_buffer_create();
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    // Direction marks stand apart and take no room, so that the text round them is laid out as
    // it is without them.
    const bool marks = isDirectionMark(text[i]);
    while (j < n && levels[j] == levels[i] && scripts[j] == scripts[i] && faces[j] == faces[i] &&
           isDirectionMark(text[j]) == marks)
      ++j;
    Run run;
    run.start = i;
    run.length = j - i;
    run.level = uint8_t(levels[i]);
    if (marks) {
      runs.push_back(std::move(run));
      i = j;
      continue;
    }
    const bool shaped = (run.level & 1) || needsShaping(text.substr(i, j - i));
    if (shaped && faces[i]->shaper()) shapeRun(api, buf, *faces[i], scripts[i], text, run);
    else characterRun(font, text, run);
    runs.push_back(std::move(run));
    i = j;
  }
  api.hb_buffer_destroy(buf);
  reorder(runs);

  // Glyphs on the line, and each cluster's span shared among its characters.
  auto line = std::make_shared<TTextLine>();
  line->rightToLeft = rtl;
  line->chars.resize(n);
  int x = 0;
  for (Run const& run : runs) {
    if (run.glyphs.empty()) {  // direction marks: a caret's place, no width
      for (size_t c = run.start; c < run.start + run.length; ++c)
        line->chars[c] = {x, x, bool(run.level & 1), uint32_t(c), starts[c]};
      continue;
    }
    std::map<uint32_t, std::pair<int, int>> spans;  // cluster: left, right
    for (RunGlyph const& g : run.glyphs) {
      line->glyphs.push_back({g.face, g.glyph, x, g.dx, g.dy, g.cluster});
      auto [it, fresh] = spans.try_emplace(g.cluster, x, x + g.advance);
      it->second.first = std::min(it->second.first, x);
      it->second.second = std::max(it->second.second, x + g.advance);
      x += g.advance;
    }
    const bool runRtl = run.level & 1;
    for (auto it = spans.begin(); it != spans.end(); ++it) {
      const size_t from = it->first;
      const size_t to = std::next(it) == spans.end() ? run.start + run.length : std::next(it)->first;
      const auto [left, right] = it->second;
      // The cluster's graphemes take equal shares (a caret between the letters of a ligature
      // stands where the outside shaper puts it), each shared among its characters.
      int k = 0;
      for (size_t c = from; c < to; ++c) k += c == from || starts[c];
      const int w = right - left;
      for (size_t g0 = from, g = 0; g0 < to; ++g) {
        size_t g1 = g0 + 1;
        while (g1 < to && !starts[g1]) ++g1;
        const int m = int(g1 - g0);
        const int64_t gl = int64_t(w) * int64_t(g) * m, gw = w;  // in units of 1 / (k × m)
        for (size_t c = g0; c < g1; ++c) {
          const int64_t j = int64_t(c - g0);
          const int a = int((gl + gw * j) / (int64_t(k) * m)), b = int((gl + gw * (j + 1)) / (int64_t(k) * m));
          TCharPlace& p = line->chars[c];
          p.rightToLeft = runRtl;
          p.cluster = uint32_t(from);
          p.startsGrapheme = starts[c];
          if (runRtl) {
            p.right = right - a;
            p.left = right - b;
          } else {
            p.left = left + a;
            p.right = left + b;
          }
        }
        g0 = g1;
      }
    }
  }
  line->width = x;
  return line;
}

}  // namespace fontsdetail

TTextLine layOutLine(TRealizedFont const& font, std::u32string_view text, int extra) {
  if (!needsShaping(text)) return fontsdetail::characterLine(font, text, extra, fontsdetail::Places::Yes);
  TTextLine line = *font.shapedLine(text);
  if (extra == 0) return line;
  // Each cluster widens by the extra of its characters (none for an ignorable one, as drawn
  // character by character); the clusters left of it push it along.
  const size_t n = line.chars.size();
  std::vector<int> count(n, 0), shift(n, 0);
  std::vector<bool> present(n, false);
  for (size_t c = 0; c < n; ++c) {
    present[line.chars[c].cluster] = true;
    if (!ignorable(text[c])) ++count[line.chars[c].cluster];
  }
  std::vector<uint32_t> order;
  for (size_t c = 0; c < n; ++c)
    if (present[c]) order.push_back(uint32_t(c));
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return line.chars[a].left < line.chars[b].left; });
  int pushed = 0;
  for (uint32_t c : order) {
    shift[c] = pushed;
    pushed += extra * count[c];
  }
  for (TPlacedGlyph& g : line.glyphs) g.x += shift[g.cluster];
  std::vector<int> before(n, 0);  // the cluster's widened characters so far
  for (size_t c = 0; c < n; ++c) {
    TCharPlace& p = line.chars[c];
    const int widens = ignorable(text[c]) ? 0 : 1;
    const int j = before[p.cluster], k = count[p.cluster];
    before[p.cluster] += widens;
    const int share = p.rightToLeft ? k - j - widens : j;
    p.left += shift[p.cluster] + extra * share;
    p.right += shift[p.cluster] + extra * (share + widens);
  }
  line.width += pushed;
  return line;
}

bool canCutBefore(TTextLine const& line, size_t i) {
  if (i == 0 || i >= line.chars.size()) return true;
  TCharPlace const& p = line.chars[i];
  return p.cluster == i && p.startsGrapheme;
}

size_t cutPlace(TTextLine const& line, size_t i) {
  const size_t n = line.chars.size();
  i = std::min(i, n);
  for (size_t k = i; k > 0; --k)
    if (canCutBefore(line, k)) return k;
  size_t k = i + 1;
  while (k < n && !canCutBefore(line, k)) ++k;
  return std::min(k, n);
}

int64_t lineWidth(TRealizedFont const& font, std::u32string_view text, int extra) {
  // One pass for the common line: advances summed until a character needs shaping.
  int64_t w = 0;
  for (char32_t c : text) {
    if (shapedChar(c))
      return int64_t(font.shapedLine(text)->width) +
             int64_t(extra) * int64_t(std::count_if(text.begin(), text.end(), [](char32_t k) { return !ignorable(k); }));
    if (!ignorable(c)) w += font.advance(c) + extra;
  }
  return w;
}

}  // namespace platform
