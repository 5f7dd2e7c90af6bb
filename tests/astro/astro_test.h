// Helpers the astronomy tests share: moments of an observer, calendar instants and pixels of the
// small maps they draw.
#pragma once
#include <numbers>

#include "astro/r_Sun.h"
#include "core/r_bitmapRaw.h"
#include "platform/datetime.h"

namespace astrotest {
inline constexpr double kPi = std::numbers::pi;
inline constexpr double kDeg = 180 / kPi;
inline constexpr double kSecond = 1.0 / 86400;

inline void setMoment(Tobserver& ob, int y, int m, int d, double gmt) {
  ob.setYear(y);
  ob.setMonth(m);
  ob.setDay(d);
  ob.setTime(gmt);
}

inline platform::TDateTime at(int y, int m, int d, int hh, int mm) {
  platform::TDateTime dt = 0, t = 0;
  platform::tryEncodeDate(y, m, d, dt);
  platform::tryEncodeTime(hh, mm, 0, 0, t);
  return dt + t;
}

inline Tbgr pixel(TrawBitmap24& b, int x, int y) {
  Tbgr c;
  b.getPixel(x, y, c);
  return c;
}
}  // namespace astrotest
