/*
 * Converts between longitude and latitude in degrees and x, y on an orthographic disc of radius ER
 * centred on (mapCentreLong, mapCentreLat), offset by refeasting and refnorthing. CentreLL turns a
 * point into angles about the map centre; getXY projects those angles, and doOrthoLL with getLL
 * runs the mapping in reverse. The setters clear initialized, and each public entry calls
 * orthoInit before projecting. OrthoBearing, OrthoPerimeter and orthoGrid move the centre or
 * change ER, then restore ER. Tdatum::setfactor keeps a scaled copy of its ellipsoid values.
 */
#include "clock/r_LL.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/canvas.h"
#include "platform/numbers.h"
#include "clock/r_pageCommon.h"

namespace r_LL {
using clockpages::into180;

namespace {
constexpr double d2r = std::numbers::pi / 180.0;
constexpr double hideLimit = 1.5723671;  // a right angle plus 0.1 %

// Rounding can push a sine or cosine just past ±1, where asin and acos would return NaN.
double clampedAsin(double v) { return std::asin(std::clamp(v, -1.0, 1.0)); }
double clampedAcos(double v) { return std::acos(std::clamp(v, -1.0, 1.0)); }

}  // namespace

// A single wrap, so only inputs from -540 to 540 land in -180..180; clearing initialized makes the
// next orthoInit take the new centre.
void Tortho::setreflong(double value) {
  if (value < -180) value += 360;
  else if (value > 180) value -= 360;
  mapCentreLong = value;
  initialized = false;
}

void Tortho::setreflat(double value) {
  mapCentreLat = value;
  initialized = false;
}

bool Tortho::CentreLL(double& Long, double& lat) {
  orthoInit();
  if (!(lat >= -90 && lat <= 90)) return false;
  const double dl = (Long - mapCentreLong) * d2r, phi = lat * d2r, R = ER;
  // The point goes to Cartesian form with longitude taken from the centre, and is then turned
  // about the Y axis by the centre's latitude. Example: with the centre at latitude 30 and the
  // point at the centre's longitude and latitude 30, t = 0, so lat = 0 and Long = 0. Both results
  // are left in radians.
  const double X = R * std::cos(phi) * std::cos(dl), Y = R * std::cos(phi) * std::sin(dl), Z = R * std::sin(phi);
  const double H = std::hypot(X, Z);
  const double t = std::atan2(Z, X) - mapCentreLat * d2r;
  lat = clampedAsin(std::sin(t) * H / R);
  Long = std::atan2(Y, H * std::cos(t));
  return true;
}

bool Tortho::getXY(double Long, double lat, double& x, double& y) {
  double lo = Long, la = lat;
  if (!CentreLL(lo, la)) return false;
  // A rotated longitude past hideLimit lies on the far side of the globe.
  hidden = lo < -hideLimit || lo > hideLimit;
  double px = std::sin(lo) * std::cos(la) * ER, py = std::sin(la) * ER;
  // A hidden point keeps its direction from the centre but is placed on the rim.
  if (hidden) {
    const double a = std::atan2(px, py);
    px = ER * std::sin(a);
    py = ER * std::cos(a);
  }
  x = px + refeasting;
  y = py + refnorthing;
  return true;
}

bool Tortho::doOrthoLL(double& Long, double& lat, double x, double y) {
  orthoInit();
  const double R = ER;
  const double rho = R * std::sin(clampedAcos(x / R));
  // At the rim (rho 0) the point lies on the reference's horizontal great circle: y / rho has no
  // value there, so its latitude term is taken as 0 instead of dividing by zero.
  double t = (rho > 0 ? clampedAsin(y / rho) : 0.0) + mapCentreLat * d2r;
  while (t > std::numbers::pi) t -= 2 * std::numbers::pi;
  while (t < -std::numbers::pi) t += 2 * std::numbers::pi;
  const double la = clampedAsin(rho * std::sin(t) / R);
  const double cl = R * std::cos(la);
  double lo = (cl > 0 ? clampedAsin(x / cl) : 0.0) / d2r;
  // When t is past a right angle the point lies beyond the pole, so asin's longitude is mirrored
  // toward ±180.
  if (std::fabs(t) > std::numbers::pi / 2) lo = lo > 0 ? 180 - lo : -180 - lo;
  lo += mapCentreLong;
  if (lo > 180) lo -= 360;
  else if (lo < -180) lo += 360;
  lat = la / d2r;
  Long = lo;
  return true;
}

bool Tortho::getLL(double& Long, double& lat, double x, double y) {
  x -= refeasting;
  y -= refnorthing;
  // Points outside the disc give false and a longitude and latitude of 0.
  if (x * x + y * y <= ER * ER) return doOrthoLL(Long, lat, x, y);
  Long = 0;
  lat = 0;
  return false;
}

double Tortho::OrthoBearing(double long0, double lat0, double long1, double lat1) {
  if (!std::isfinite(long0) || !std::isfinite(long1)) return 0;
  long0 = into180(long0);
  long1 = into180(long1);
  if (!(lat0 >= -90 && lat0 <= 90) || !(lat1 >= -90 && lat1 <= 90)) return 0;
  setreflong(long0);
  setreflat(lat0);
  orthoInit();
  const double saved = ER;
  // With ER set to 100, the bearing depends only on direction. atan2(x, y) measures clockwise from
  // up, so a point due east gives 90.
  ER = 100;
  double x = 0, y = 0;
  getXY(long1, lat1, x, y);
  ER = saved;
  return std::atan2(x - refeasting, y - refnorthing) / d2r;
}

double Tortho::OrthoBearing(double long1, double lat1) {
  const double saved = ER;
  ER = 100;
  double x = 0, y = 0;
  getXY(long1, lat1, x, y);
  ER = saved;
  double a = std::atan2(x - refeasting, y - refnorthing) / d2r;
  // This overload returns 0..360; the other one returns -180..180.
  if (a < 0) a += 360;
  return a;
}

void Tortho::OrthoPerimeter(double& Long, double& lat, double bearing) {
  orthoInit();
  const double b = bearing * d2r;
  doOrthoLL(Long, lat, ER * std::sin(b), ER * std::cos(b));
}

void Tortho::OrthoPerimeter(double& Long, double& lat, double bearing, double factor) {
  orthoInit();
  const double b = bearing * d2r;
  doOrthoLL(Long, lat, factor * ER * std::sin(b), factor * ER * std::cos(b));
  const double cl = mapCentreLong, ca = mapCentreLat;
  mapCentreLong = into180(cl + 180);
  mapCentreLat = -ca;
  // The antipodal centre together with negated x yields the far-side point behind this rim
  // bearing.
  doOrthoLL(hiddenLong, hiddenLat, -ER * std::sin(b), ER * std::cos(b));
  mapCentreLong = cl;
  mapCentreLat = ca;
}

void Tortho::orthoGrid(platform::TCanvas& dc, int x1, int y1, int x2, int y2, double elevation, double bearing,
                       double scope) {
  const double s = std::sin(scope * d2r);
  if (s == 0 || !std::isfinite(elevation) || !std::isfinite(bearing)) return;
  // Sets the radius so that scope degrees reach the half-width. Example: 200 pixels wide and scope
  // 30 give ER = 100 / 0.5 = 200.
  ER = (x2 - x1) / 2.0 / s;
  setreflong(bearing);
  setreflat(elevation);
  orthoInit();
  const double cx = (x1 + x2) / 2.0, cy = (y1 + y2) / 2.0;
  const int la0 = int(platform::Round(std::trunc(elevation) - 2 * scope));
  const int la1 = int(platform::Round(std::trunc(elevation) + 2 * scope + 1));
  const int lo0 = int(platform::Round(std::trunc(bearing) - 2 * scope));
  const int lo1 = int(platform::Round(std::trunc(bearing) + 2 * scope + 1));
  bool first = true;
  auto point = [&](int lo, int la) {
    double Long = lo, lat = la;
    // A latitude past 90 continues over the pole onto the opposite meridian.
    if (lat > 90) {
      lat = 180 - lat;
      Long += 180;
    }
    // Below the south pole nothing is drawn: the point is skipped as if hidden.
    if (lat < -90) return;
    Long = into180(Long);
    double x = 0, y = 0;
    if (!getXY(Long, lat, x, y) || hidden) return;
    const int px = int(platform::Round(cx + x)), py = int(platform::Round(cy - y));
    if (first) dc.MoveTo(px, py);
    else dc.LineTo(px, py);
    first = false;
  };
  for (int la = la0; la <= la1; ++la) {
    first = true;
    for (int lo = lo0; lo <= lo1; ++lo) point(lo, la);
  }
  for (int lo = lo0; lo <= lo1; ++lo) {
    first = true;
    for (int la = la0; la <= la1; ++la) point(lo, la);
  }
  // ER is set to earthRadius rather than to the value it had on entry.
  ER = earthRadius;
}

void Tortho::OrthoPath(double Long, double lat, double /*bearing*/) {
  setreflong(Long);
  setreflat(lat);
  orthoInit();
}

void Tdatum::setfactor(double value) {
  // An unchanged factor is skipped. Otherwise the scaled copy is rebuilt from param, and e2 = (a²
  // − b²) / a², or 0 when a is 0.
  if (value == sfactor) return;
  sfactor = value;
  scaled = param;
  scaled.a = param.a * value;
  scaled.b = param.b * value;
  scaled.e2 = scaled.a != 0 ? (scaled.a * scaled.a - scaled.b * scaled.b) / (scaled.a * scaled.a) : 0;
  scaled.n = param.n * value;
}

}  // namespace r_LL
