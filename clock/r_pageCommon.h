// What the clock's pages share: their words in their sections of the language file (the term
// itself while the services object does not exist yet), the frame of the page that holds the keys,
// and longitudes brought into -180..180.
#pragma once
#include <string>

#include "core/r_base.h"
#include "platform/surface.h"

namespace clockpages {
inline std::string kestrovaWord(const std::string& term) { return os ? os->wd("kestrova", term) : term; }
inline std::string shadowsWord(const std::string& term) { return os ? os->wd("Shadows", term) : term; }
inline std::string settingsWord(const std::string& term) { return os ? os->wd("Settings", term) : term; }

constexpr platform::TColor kFocusColour = 0xFFC080;  // the frame of a page that holds the keys: light blue

inline double into180(double v) {
  while (v > 180) v -= 360;
  while (v < -180) v += 360;
  return v;
}
}  // namespace clockpages
