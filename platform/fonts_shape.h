// Inside the font module (not for callers): lines shaped with HarfBuzz and ordered with FriBidi,
// over the faces of a realised font and its fallbacks.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/fonts.h"

struct hb_font_t;

namespace platform::fontsdetail {

// A face as the line layout sees it.
class ShapeFace {
 public:
  virtual ~ShapeFace() = default;
  // The face that draws the character: this one, or the fallback that holds it (this one again
  // when no face does).
  [[nodiscard]] virtual ShapeFace const& faceFor(char32_t) const = 0;
  [[nodiscard]] virtual bool holds(char32_t) const = 0;
  // The face for HarfBuzz at the font's size; nullptr when it cannot be shaped (symbol codes, no
  // library).
  [[nodiscard]] virtual hb_font_t* shaper() const = 0;
  [[nodiscard]] virtual TRealizedFont const& realized() const = 0;
};

// The line as TTextLine describes it; the line font measures and draws the runs that need no
// shaping character by character.
[[nodiscard]] std::shared_ptr<TTextLine const> shapeLine(ShapeFace const& lineFont, std::u32string_view);

// The line character by character at the font's advances plus `extra`, left to right; without
// the characters' places when only drawing wants it.
enum class Places { No, Yes };
[[nodiscard]] TTextLine characterLine(TRealizedFont const&, std::u32string_view, int extra, Places);

// A font file's face for HarfBuzz at a size in pixels per em; nullptr without the library or the
// file. Destroyed with releaseShaper.
[[nodiscard]] hb_font_t* makeShaper(std::string const& file, int index, int ppem);
void releaseShaper(hb_font_t*);

}  // namespace platform::fontsdetail
