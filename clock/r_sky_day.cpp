// Tsky's day steps: the sky colours with the glow around the sun (gradient-filled 6-degree
// cells), the hourly figure-eights, the monthly and solstice day paths with their captions,
// today's path with hour dots and the sunrise and sunset marks, the sun, the moon and the
// Earth's shadow. Curves are computed by moving the shared observer, which is restored after.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "astro/r_Sun.h"
#include "astro/r_SunLoc.h"
#include "clock/r_sky.h"
#include "clock/r_sky_draw.h"
#include "clock/r_sky_lines.h"
#include "core/Ttrig.h"
#include "core/r_Font.h"
#include "core/r_date.h"
#include "platform/numbers.h"
#include "astro/sun_math.h"
#include "ui/r_controlSet.h"

using namespace platform;
using controlset::fade;
using controlset::gp;
using sunmath::kPi;

namespace {
constexpr int32_t kZenith = 0xFF6464;

struct Tpt {
  double x = 0, y = 0;
};
using Tquad = std::array<Tpt, 4>;

// Whether two convex outlines (a segment is one of two points) share a point: no side of either
// parts them.
bool overlap(const Tpt* a, int na, const Tpt* b, int nb) {
  auto parts = [&](const Tpt* p, int np) {
    for (int i = 0; i < np; ++i) {
      const Tpt u = p[i], v = p[(i + 1) % np];
      const double nx = u.y - v.y, ny = v.x - u.x;
      if (nx == 0 && ny == 0) continue;
      double amin = 1e300, amax = -1e300, bmin = 1e300, bmax = -1e300;
      for (int k = 0; k < na; ++k) amin = std::min(amin, a[k].x * nx + a[k].y * ny), amax = std::max(amax, a[k].x * nx + a[k].y * ny);
      for (int k = 0; k < nb; ++k) bmin = std::min(bmin, b[k].x * nx + b[k].y * ny), bmax = std::max(bmax, b[k].x * nx + b[k].y * ny);
      if (amax < bmin || bmax < amin) return true;
    }
    return false;
  };
  return !parts(a, na) && !parts(b, nb);
}

Tquad quadOf(const TRect& r) {
  return {Tpt{double(r.Left), double(r.Top)}, Tpt{double(r.Right), double(r.Top)}, Tpt{double(r.Right), double(r.Bottom)},
          Tpt{double(r.Left), double(r.Bottom)}};
}

// Whether a segment meets a box, its edges included. As outlines, a segment on the line of a box's
// side meets the box only where the two overlap, however far that line runs.
bool segmentMeets(TPoint a, TPoint b, const TRect& r) {
  const Tpt seg[2] = {{double(a.X), double(a.Y)}, {double(b.X), double(b.Y)}};
  return overlap(quadOf(r).data(), 4, seg, 2);
}

TRect boundsOf(const Tquad& q) {
  double l = q[0].x, t = q[0].y, r = q[0].x, b = q[0].y;
  for (const Tpt& p : q) l = std::min(l, p.x), t = std::min(t, p.y), r = std::max(r, p.x), b = std::max(b, p.y);
  return TRect{int(std::floor(l)), int(std::floor(t)), int(std::ceil(r)), int(std::ceil(b))};
}

// Where a caption along a line stands and how it is turned: at the vertex, along the line
// through its neighbours (at an end, its one segment), or below 0 at percent of the line's
// length. The text is never upside down.
bool labelPoint(const Txyvalues& a, int vertex, int percent, double& x, double& y, double& angle) {
  const int n = int(a.size());
  if (n <= 1) return false;
  double dx = 0, dy = 0;
  if (vertex < 0) {
    if (!skylines::LinePercentPoint(x, y, dx, dy, a, percent)) return false;
  } else {
    vertex = std::min(vertex, n - 1);
    x = a[size_t(vertex)].x;
    y = a[size_t(vertex)].y;
    const size_t before = size_t(std::max(vertex - 1, 0)), after = size_t(std::min(vertex + 1, n - 1));
    dx = a[after].x - a[before].x;
    dy = a[after].y - a[before].y;
  }
  angle = std::atan2(dy, dx);
  if (angle > kPi / 2) angle -= kPi;
  if (angle < -kPi / 2) angle += kPi;
  return true;
}
}  // namespace

int32_t Tsky::getcolour(double bearing, double elevation) {
  int32_t h = 0xFFFFFF, z = kZenith;
  if (light < 100) {
    h = fade(0x400000, 0xFFFFFF, light);
    z = fade(0x200000, kZenith, light);
  }
  const int32_t base = fade(h, z, elevation * 80 / 90 + 20);
  double d = 100;
  if (sun->ortho) {
    sun->ortho->OrthoBearing(sun->getSunB(), sun->getSunE(), bearing, elevation);
    d = sun->ortho->orthodistance();
  }
  constexpr double k = 80;
  if (d >= k) return base;
  int32_t g = sunColour;
  if (light < 100 && elevation < eleUp) g = fade(0x8080D2, g, elevation / eleUp * 100);
  return fade(g, base, 100 * d / k);
}

void Tsky::DrawDaySky(TCanvas& canvas, double step) {
  // The day layer's captions keep clear of what the drawing placed before the sky (the line at
  // the bottom) and of their own, however often the layer is drawn.
  captionBoxes.resize(std::min(captionBoxes.size(), captionsBeforeSky));
  lastMarks.clear();
  lastHourBoxes.clear();
  hourDots.clear();
  sunColour = 0xFFFFFF;
  if (light < 100)
    sunColour = light <= 50 ? fade(0x000000, 0x0000FF, light * 2) : fade(0xA0A0C8, 0xFFFFFF, (light - 50) * 2);
  sun->sun();
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = bsSolid;
  canvas.FillRect({0, 0, width, height});

  const Ttrig& tr = createTrig();
  eachCellInView(step, [&](double b1, double b2, double e1, double e2, const TPoint (&c)[4]) {
    const auto& [A, B, C, D] = c;
    const int32_t cA = getcolour(b1, e1), cB = getcolour(b1, e2), cC = getcolour(b2, e2), cD = getcolour(b2, e1);
    if (tr.TriangleInBox(A.X, A.Y, B.X, B.Y, C.X, C.Y, viewbox))
      grad->GradientTriangle(canvas, A.X, A.Y, cA, B.X, B.Y, cB, C.X, C.Y, cC);
    if (tr.TriangleInBox(A.X, A.Y, C.X, C.Y, D.X, D.Y, viewbox))
      grad->GradientTriangle(canvas, A.X, A.Y, cA, C.X, C.Y, cC, D.X, D.Y, cD);
  });

  Tobserver& ob = sun->ob;
  const int month = ob.month(), day = ob.day();
  const double gmt = ob.gmt();
  Txyvalues run;
  for (int hour = 1; hour <= 24; ++hour) hourLine(canvas, hour, run);
  skydraw::dottedPen(canvas, 0xDCDCDC);
  for (int m = 1; m <= 6; ++m)
    monthLine(canvas, run, m - 1, 1, m, dateman ? dateman->MonthName(m - 1) : "", 45, false, 0x808080);
  skydraw::dottedPen(canvas, 0xFFFFFF);
  for (int m = 7; m <= 12; ++m)
    monthLine(canvas, run, m - 1, 1, m, dateman ? dateman->MonthName(m - 1) : "", 50, false, 0x000000);
  skydraw::solidPen(canvas, 0x008000);
  locations->getHome();  // refreshes the home latitude
  const bool north = locations->homeLat >= 0;
  monthLine(canvas, run, 12, 21, 12, north ? "Winter solstice" : "Summer solstice", 70, north, 0x008000);
  monthLine(canvas, run, 13, 21, 6, north ? "Summer solstice" : "Winter solstice", 70, !north, 0x008000);
  skydraw::solidPen(canvas, 0x00FFFF);
  monthLine(canvas, run, 14, 21, 3, "Equinox", 70, false, 0x00FFFF);
  ob.setMonth(month);
  ob.setDay(day);
  ob.setTime(gmt);
  log("dosun");
  dosun(canvas);
  log("domoon");
  domoon(canvas);
  placeLabels(canvas);
  log("day done");
}

void Tsky::hourLine(TCanvas& canvas, int hour, Txyvalues& run) {
  (void)run;
  Tobserver& ob = sun->ob;
  skydraw::dottedPen(canvas, 0xF5F5F5);
  TrunPen pen;
  auto doit = [&](int day, int month) {
    ob.setMonth(month);
    ob.setDay(day);
    ob.setTime(hour - timediff);
    sun->sun();
    runTo(canvas, pen, sun->getSunB(), sun->getSunE());
  };
  static constexpr int days[] = {1, 6, 11, 16, 21, 26};
  for (int month = 1; month <= 12; ++month)
    for (int day : days) {
      doit(day, month);
      if (month == 6 && day == 21) skydraw::solidPen(canvas, 0xFFFFFF);  // the year's second half solid
    }
  skydraw::dottedPen(canvas, 0xF5F5F5);
  doit(1, 1);
}

void Tsky::monthLine(TCanvas& canvas, Txyvalues& run, int index, int day, int month, const std::string& caption,
                     int percent, bool below, int32_t fontcolour) {
  Tobserver& ob = sun->ob;
  ob.setMonth(month);
  ob.setDay(day);
  bool last = false;
  for (int i = 0; i <= 144; ++i) {
    ob.setLocal(i / 6.0);
    sun->sun();
    int x, y;
    const double e = sun->getSunE();
    if (e > -1 && inView(sun->getSunB(), e, x, y) && x >= -60 && y >= -60 && x < width + 60 && y < height + 60) {
      if (last) canvas.LineTo(x, y);
      else canvas.MoveTo(x, y);
      last = true;
      run.push_back({xid, yid});
    } else {
      last = false;
    }
  }
  if (run.empty()) return;
  const int n = int(run.size());
  int k = n / 2;
  if (index < 12) {
    if (percent == 45) k -= 5;
    if (percent == 50) k -= 10;
  }
  pendingLabels.push_back({run, index, k, caption, fontcolour, percent, below});
  run.clear();
}

int Tsky::labelFontSize() const {
  // The curves' captions keep their size on a picture 960 pixels wide or wider (in the program's
  // pixels) and shrink with a smaller one, to three quarters, as the curves come closer together.
  const int full = os ? os->fontsize(12) : 12;
  const double room = os && os->gp(960) > 0 ? double(width) / os->gp(960) : 1;
  return std::max(1, int(std::nearbyint(full * std::clamp(room, 0.75, 1.0))));
}

std::array<TPoint, 4> Tsky::labelCell(TCanvas& canvas, double x, double y, double angle, const std::string& s,
                                      bool below, double lift) {
  canvas.Font.setSize(labelFontSize());
  const double w = canvas.TextWidth(skydraw::wd(s));
  const double cap = fontman ? fontman->VisualFontHeight(canvas) : canvas.TextHeight("H");
  const double descent = canvas.Handle() ? canvas.Handle()->textMetrics().descent : 0;
  // Above the line the baseline stands 4 pixels over it, below it the capitals' top 4 under it.
  // A pixel or two of room all round, as the other captions' cells leave none.
  const double m = os ? os->gp(2) : 2;
  const double top = (below ? 4 + lift : -4 - lift - cap) - m, bottom = (below ? 4 + lift + cap + descent : -4 - lift + descent) + m;
  const double c = std::cos(angle), sn = std::sin(angle);
  auto at = [&](double u, double v) {
    return TPoint{int(std::nearbyint(x + u * c - v * sn)), int(std::nearbyint(y + u * sn + v * c))};
  };
  const double h = w / 2 + m;
  return {at(-h, top), at(h, top), at(h, bottom), at(-h, bottom)};
}

void Tsky::writeLabel(TCanvas& canvas, double x, double y, double angle, const std::string& s, int32_t colour,
                      bool below, double lift) {
  lastLabels.push_back({s, below, labelCell(canvas, x, y, angle, s, below, lift)});
  shift->move(canvas, x, y, angle);
  canvas.Font.Color = TColor(colour);
  canvas.Font.setSize(labelFontSize());
  skydraw::transparentText(canvas);
  TfontMan::align(canvas, TA_CENTER | TA_TOP);
  if (fontman) {
    const int off = 4 + int(std::nearbyint(lift));
    if (below) fontman->TopTextOut(canvas, 0, off, skydraw::wd(s));
    else fontman->BaseTextOut(canvas, 0, -off, skydraw::wd(s));
  }
  shift->clear();
}

void Tsky::placeLabels(TCanvas& canvas) {
  // The solstices and the equinox take their places first, then the months of the year's second
  // half (drawn in black), then those of its first half, whose curves lie close to theirs.
  auto rank = [](const TpendingLabel& p) { return p.index >= 12 ? 0 : p.index >= 6 ? 1 : 2; };
  std::stable_sort(pendingLabels.begin(), pendingLabels.end(),
                   [&](const TpendingLabel& a, const TpendingLabel& b) { return rank(a) < rank(b); });
  std::vector<Tquad> placed;
  // How far a caption moves off its line to clear the hour numbers over today's path.
  double lift = gp(8);
  if (canvas.Handle()) {
    const int size = canvas.Font.Size();
    canvas.Font.setSize(os ? os->fontsize(9) : 9);
    lift += canvas.Handle()->textMetrics().ascent;
    canvas.Font.setSize(size);
  }
  auto skyAt = [&](const Tpt& p) { return inSky(p.x, p.y); };
  auto toQuad = [](const std::array<TPoint, 4>& c) {
    return Tquad{Tpt{double(c[0].X), double(c[0].Y)}, Tpt{double(c[1].X), double(c[1].Y)},
                 Tpt{double(c[2].X), double(c[2].Y)}, Tpt{double(c[3].X), double(c[3].Y)}};
  };
  for (TpendingLabel& p : pendingLabels) {
    const int n = int(p.run.size());
    if (n <= 1) continue;
    struct Tcandidate {
      double x = 0, y = 0, angle = 0, lift = 0;
      bool below = false;
      Tquad cell;
      TRect bounds;
    };
    auto candidate = [&](int vertex, bool below, double lift, Tcandidate& c) {
      if (!labelPoint(p.run, vertex, p.percent, c.x, c.y, c.angle)) return false;
      c.below = below;
      c.lift = lift;
      c.cell = toQuad(labelCell(canvas, c.x, c.y, c.angle, p.caption, below, lift));
      c.bounds = boundsOf(c.cell);
      return true;
    };
    // The usual place first (a vertex, or below 0 a share of the line's length), then the points
    // along the curve ever further from it on either side.
    Tcandidate first;
    if (!candidate(p.vertex, p.below, 0, first)) continue;
    int centre = std::min(p.vertex, n - 1);
    if (p.vertex < 0) {
      double best = 1e300;
      for (int i = 0; i < n; ++i)
        if (const double d = std::hypot(p.run[size_t(i)].x - first.x, p.run[size_t(i)].y - first.y); d < best)
          best = d, centre = i;
    }
    // A caption keeps the place it had in the last drawing (on the side it had there) while that
    // stays clear of the captions: a sky that moves by a pixel keeps its captions where they stood.
    std::vector<int> order;
    const auto kept = keptLabels.find(p.caption);
    const bool hasKept = kept != keptLabels.end() && kept->second.vertex >= 0 && kept->second.vertex < n;
    if (hasKept) order.push_back(kept->second.vertex);
    order.push_back(p.vertex);
    for (int d = 1; d < n; ++d) {
      if (centre + d < n) order.push_back(centre + d);
      if (centre - d >= 0) order.push_back(centre - d);
    }
    auto inside = [&](const Tcandidate& c) {
      if (!withinFrame(c.bounds)) return false;
      // Along the cell's sides, where the horizon may bulge up between its corners.
      for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 8; ++j) {
          const Tpt a = c.cell[size_t(k)], b = c.cell[size_t((k + 1) % 4)];
          if (!skyAt({a.x + (b.x - a.x) * j / 8, a.y + (b.y - a.y) * j / 8})) return false;
        }
      return true;
    };
    auto isDot = [&](const TRect& r) { return std::find(hourDots.begin(), hourDots.end(), r) != hourDots.end(); };
    // The path's hour dots are part of its line: a caption may cross them as it crosses the line.
    auto meetsCaptions = [&](const Tcandidate& c) {
      for (const TRect& r : captionBoxes)
        if (!r.intersected(c.bounds).isEmpty() && !isDot(r) && overlap(c.cell.data(), 4, quadOf(r).data(), 4))
          return true;
      for (const Tquad& q : placed)
        if (!boundsOf(q).intersected(c.bounds).isEmpty() && overlap(c.cell.data(), 4, q.data(), 4)) return true;
      return false;
    };
    auto meetsLines = [&](const Tcandidate& c) {
      auto meets = [&](TPoint a, TPoint b) {
        const Tpt seg[2] = {{double(a.X), double(a.Y)}, {double(b.X), double(b.Y)}};
        return overlap(c.cell.data(), 4, seg, 2);
      };
      for (const auto& s : lastPath)
        if (meets(s.first, s.second)) return true;
      for (const auto& m : lastMarks)
        if (meets(m.first, m.second)) return true;
      for (const TRect& r : hourDots)
        if (!r.intersected(c.bounds).isEmpty() && overlap(c.cell.data(), 4, quadOf(r).data(), 4)) return true;
      return false;
    };
    // On its own side of the line clear of every caption and line, else of the captions; the
    // same on the other side where the curves crowd; then on either side a little further off
    // the line, past the hour numbers of today's path where that runs along the curve (the
    // solstice near its day). Where none is clear inside the picture (a small picture, a curve
    // running out of it) the caption is left out: a month's neighbour of the other half of the
    // year shows a curve close to its own.
    Tcandidate chosen = first;
    int chosenVertex = p.vertex;
    bool found = false;
    const size_t m = order.size();
    constexpr int kinds = 4;                   // own side, other side, own side lifted, other side lifted
    std::vector<Tcandidate> tried(kinds * m);
    std::vector<int> state(kinds * m, 0);      // 0 not made yet, 1 made, -1 no place there
    auto kindOf = [&](int kind, bool& below, double& l) {
      below = kind % 2 == 0 ? p.below : !p.below;
      l = kind >= 2 ? lift : 0;
    };
    if (hasKept) {
      Tcandidate c;
      if (candidate(order[0], kept->second.below, kept->second.lift, c) && inside(c) && !meetsCaptions(c)) {
        chosen = c;
        chosenVertex = order[0];
        found = true;
      }
    }
    // Passes: kind, and whether the lines are kept clear too.
    static constexpr std::pair<int, bool> passes[] = {{0, true}, {0, false}, {1, true}, {1, false}, {2, false}, {3, false}};
    for (const auto& [kind, lines] : passes)
      for (size_t i = 0; i < m && !found; ++i) {
        const size_t k = size_t(kind) * m + i;
        bool below = false;
        double l = 0;
        kindOf(kind, below, l);
        if (state[k] == 0) state[k] = candidate(order[i], below, l, tried[k]) ? 1 : -1;
        const Tcandidate& c = tried[k];
        if (state[k] < 0 || !inside(c)) continue;
        if (meetsCaptions(c)) continue;
        if (lines && meetsLines(c)) continue;
        chosen = c;
        chosenVertex = order[i];
        found = true;
      }
    if (!found) {
      keptLabels.erase(p.caption);
      continue;
    }
    keptLabels[p.caption] = {chosenVertex, chosen.below, chosen.lift};
    writeLabel(canvas, chosen.x, chosen.y, chosen.angle, p.caption, p.colour, chosen.below, chosen.lift);
    placed.push_back(chosen.cell);
    captionBoxes.push_back(chosen.bounds);
  }
  pendingLabels.clear();
}

void Tsky::doLabel(TCanvas& canvas, Txyvalues& a, int vertex, const std::string& s, int32_t colour, int percent,
                   bool below) {
  double x = 0, y = 0, angle = 0;
  const bool placed = labelPoint(a, vertex, percent, x, y, angle);
  a.clear();
  if (placed) writeLabel(canvas, x, y, angle, s, colour, below);
}

void Tsky::DrawSunpath(TCanvas& canvas) {
  Tobserver& ob = sun->ob;
  const double savedGmt = ob.gmt();
  ob.setDT(dateman ? dateman->getgmtDt() : ob.getDT());
  ob.setTZ(timediff);
  homeTzDiff = int(std::nearbyint(timediff * 60));
  TDateTime rise = 0, set = 0;
  double riseB = 0, setB = 0, riseH = 0, setH = 0;
  const bool found = sun->sunRiseSetDT(rise, set, riseB, setB);
  if (found) {
    riseH = (rise - std::floor(rise)) * 24;
    setH = (set - std::floor(set)) * 24;
  }
  lastRiseSetFound = found;
  ob.setTZ(0);

  skydraw::solidPen(canvas, 0x0000FF);
  canvas.Font.Color = 0x0000FF;
  canvas.Font.setName(os ? os->fontname() : canvas.Font.Name());
  canvas.Font.setSize(os ? os->fontsize(9) : 9);
  TfontMan::align(canvas, TA_CENTER);
  canvas.Brush.Color = TColor(fade(0x0000FF, 0x00FFFF, 50));
  canvas.Brush.Style = bsSolid;

  // The centre hour: the visible hourly position nearest the middle of the view.
  int h0 = -1, best = 0;
  for (int h = 0; h < 24; ++h) {
    ob.setTime(h);
    sun->sun();
    int x, y;
    if (!inView(sun->getSunB(), sun->getSunE(), x, y)) continue;
    const int d = std::abs(x - width / 2);
    if (h0 < 0 || d < best) h0 = h, best = d;
  }
  lastCentreHour = h0;
  // Without a visible hour the path runs round local noon, and carries no hour numbers.
  const bool numbers = h0 >= 0;
  const double centre = numbers ? h0 : std::fmod(std::nearbyint(12 - timediff) + 48, 24.0);
  // The sunrise and sunset marks rise from the horizon: the hour numbers stand beside them.
  if (found && layer != Tlayer::second)
    for (const double bearing : {riseB, setB})
      if (int x = 0, y = 0; inView(bearing, 0, x, y)) lastMarks.push_back({TPoint{x, y}, TPoint{x, y - gp(30)}});
  // Where an hour stands on the path: its dot, drawn over whatever numbers came before it.
  auto onTheHour = [&](double t) {
    double tim = homeTzDiff / 60.0 + t;
    while (tim < 0) tim += 24;
    while (tim > 24) tim -= 24;
    return int(std::nearbyint(tim * 4));
  };
  // The path's line, laid out before it is drawn: the hour numbers keep off it where they can,
  // and off every hour's dot always; the sunrise and sunset captions keep off it.
  std::vector<std::pair<TPoint, TPoint>> ahead;
  std::vector<TRect> dots;
  // Each step's point, where it is seen: the path's direction at an hour's dot.
  std::vector<std::optional<TPoint>> steps(97);
  {
    bool was = false;
    TPoint prev;
    for (int i = 0; i <= 96; ++i) {
      const double t = centre + (i - 48) / 4.0;
      ob.setTime(t);
      sun->sun();
      int x, y;
      if (!inView(sun->getSunB(), sun->getSunE(), x, y)) {
        was = false;
        continue;
      }
      steps[size_t(i)] = TPoint{x, y};
      if (was) ahead.push_back({prev, TPoint{x, y}});
      if (onTheHour(t) % 4 == 0) dots.push_back(TRect{x - gp(3), y - gp(3), x + gp(3), y + gp(3)});
      was = true;
      prev = TPoint{x, y};
    }
  }
  bool last = false;
  for (int i = 0; i <= 96; ++i) {
    const double t = centre + (i - 48) / 4.0;
    if (!steps[size_t(i)]) {
      last = false;
      continue;
    }
    const int x = steps[size_t(i)]->X, y = steps[size_t(i)]->Y;
    if (last) canvas.LineTo(x, y);
    else canvas.MoveTo(x, y);
    last = true;
    const int q = onTheHour(t);
    if (q % 4 != 0) {
      canvas.Ellipse(x - gp(1), y - gp(1), x + gp(2), y + gp(2));
    } else {
      int hour = q / 4;
      if (locations->useAmPm) hour = hour % 12 == 0 ? 12 : hour % 12;
      const std::string number = std::to_string(hour);
      const std::string key = "hour " + number + " at " + std::to_string(x) + "," + std::to_string(y);
      if (TsharedPlace place; q != 0 && numbers && fontman && sharedPlace(key, place)) {
        skydraw::transparentText(canvas);
        if (place.shown) fontman->BaseTextOut(canvas, place.x, place.baseline, number);
      } else if (q != 0 && numbers && fontman) {
        skydraw::transparentText(canvas);
        // The hour numbers are captions: the constellations' names keep off them.
        const int w = canvas.TextWidth(number);
        const TTextMetric tm = canvas.Handle()->textMetrics();
        // Over the dot, else under it or beside it where a disc or a caption stands there; each
        // moved off the sunrise and sunset marks and in from the picture's sides.
        const int mid = tm.ascent / 2;
        // Then the same further out, in steps, past a disc or a mark that stands by the dot.
        std::vector<TPoint> tries;
        for (int k = 0; k <= 2; ++k) {
          const int out = k * gp(8);
          tries.insert(tries.end(), {{x, y - gp(6) - out}, {x, y + gp(4) + tm.ascent + out}, {x + gp(5) + out + w / 2, y + mid},
                                     {x - gp(5) - out - (w - w / 2), y + mid}});
        }
        // Then off the path to either side, square to it, a pixel further at a time (an upright
        // path at the picture's top, a steep one by the horizon), moved in from the picture's
        // sides, and from its top and bottom by no more than a line: further, a number would stand
        // by the line with its dot out of reach beyond the picture.
        const auto before = i > 0 ? steps[size_t(i - 1)] : std::nullopt;
        const auto after = i < 96 ? steps[size_t(i + 1)] : std::nullopt;
        const TPoint from = before ? *before : TPoint{x, y}, to = after ? *after : TPoint{x, y};
        std::vector<bool> pushed(tries.size(), false);
        if (const double len = std::hypot(to.X - from.X, to.Y - from.Y); len > 0) {
          const double nx = -(to.Y - from.Y) / len, ny = (to.X - from.X) / len;
          const int lift = (tm.ascent - tm.descent) / 2;  // baseline under a cell's middle
          for (int d = 0; d <= 3 * tm.height + w; ++d)
            for (const int side : {1, -1}) {
              const int cx = int(std::lround(x + side * nx * d)), base = int(std::lround(y + side * ny * d)) + lift;
              const int in = std::clamp(base, edge + tm.ascent, std::max(edge + tm.ascent, height - edge - tm.descent));
              if (std::abs(in - base) <= tm.height) tries.push_back({centreWithin(cx, w), in}), pushed.push_back(in != base);
            }
        }
        auto cellAt = [&](int cx, int base) { return TRect{cx - w / 2, base - tm.ascent, cx - w / 2 + w, base + tm.descent}; };
        // The digits' ink: a dot may touch the cell's leading and descent, not the figures.
        auto inkAt = [&](int cx, int base) { return TRect{cx - w / 2, base - tm.capHeight, cx - w / 2 + w, base}; };
        TPoint chosen{-1, 0};
        // Clear of the path's line first, where a steep path runs through the number over its
        // dot; then crossing it.
        for (int pass = 0; pass < 2 && chosen.X < 0; ++pass) {
          // Crossing the line only beside the dot: further along it a number would seem to mark
          // another point of the path.
          for (size_t k = 0; k < (pass == 0 ? tries.size() : 4); ++k) {
            const TPoint t = tries[k];
            int nx = t.X;
            for (const auto& m : lastMarks) {
              TRect c = cellAt(nx, t.Y);
              c.Left -= gp(1), c.Right += gp(1);
              if (segmentMeets(m.first, m.second, c))
                nx = m.first.X <= x ? m.first.X + gp(2) + w / 2 : m.first.X - gp(2) - (w - w / 2);
            }
            nx = centreWithin(nx, w);
            const TRect c = cellAt(nx, t.Y);
            // Brought in from the top or bottom: nearer its dot than any other, to read as that
            // dot's number, and its figures' middle half clear of the dots beside it.
            const double own = std::hypot(nx - x, (c.Top + c.Bottom) / 2.0 - y);
            const TRect middle{c.Left, c.Top + c.height() / 4, c.Right, c.Bottom - c.height() / 4};
            const bool free =
                withinFrame(c) &&
                (!pushed[k] || std::none_of(dots.begin(), dots.end(), [&](const TRect& d) {
                  return !d.intersected(middle).isEmpty() ||
                         std::hypot(nx - (d.Left + d.Right) / 2.0, (c.Top + c.Bottom) / 2.0 - (d.Top + d.Bottom) / 2.0) < own - 0.5;
                })) &&
                std::none_of(captionBoxes.begin(), captionBoxes.end(), [&](const TRect& b) { return !b.intersected(c).isEmpty(); }) &&
                std::none_of(lastMarks.begin(), lastMarks.end(), [&](const auto& m) { return segmentMeets(m.first, m.second, c); }) &&
                std::none_of(dots.begin(), dots.end(), [&](const TRect& d) { return !d.intersected(inkAt(nx, t.Y)).isEmpty(); }) &&
                (pass > 0 || std::none_of(ahead.begin(), ahead.end(), [&](const auto& g) { return segmentMeets(g.first, g.second, c); }));
            if (free) {
              chosen = TPoint{nx, t.Y};
              break;
            }
          }
        }
        // Where none is free (under the line at the bottom, at the picture's edge) the number is
        // left out, as a constellation's name is.
        if (chosen.X >= 0) {
          lastHourBoxes.push_back(cellAt(chosen.X, chosen.Y));
          keepClear(canvas, chosen.X, chosen.Y, number);
          fontman->BaseTextOut(canvas, chosen.X, chosen.Y, number);
        }
        keepShared(key, {chosen.X >= 0, chosen.X, chosen.Y, TA_CENTER});
      }
      if (layer != Tlayer::second) {
        captionBoxes.push_back(TRect{x - gp(3), y - gp(3), x + gp(3), y + gp(3)});
        hourDots.push_back(captionBoxes.back());
      }
      canvas.Ellipse(x - gp(3), y - gp(3), x + gp(3), y + gp(3));
    }
    canvas.MoveTo(x, y);
  }
  const double lastE = sun->getSunE();
  // Sunrise and sunset marks only when the day has them (not in polar day or night).
  auto mark = [&](double bearing, double hours, const char* what) {
    int x, y;
    if (!inView(bearing, 0, x, y)) return;
    canvas.MoveTo(x, y);
    canvas.LineTo(x, y - gp(30));
    const int h = int(hours), m = int((hours - h) * 60);
    const std::string time =
        locations->useAmPm ? TdateMan::TimeStrAMPM(h, m) : (dateman ? dateman->TimeStr(h, m) : std::to_string(h));
    skydraw::transparentText(canvas);
    const std::string caption = skydraw::wd(what) + ": " + time;
    TsharedPlace chosen;
    if (!sharedPlace(what, chosen)) {
      // Over the mark where the path and its hour numbers leave room, else beside it on the side
      // away from them, else a line or two higher; where every one meets a caption, a disc or
      // the ground the caption is left out (the mark stays).
      const int w = canvas.TextWidth(caption), gap = gp(4);
      const TTextMetric tm = canvas.Handle()->textMetrics();
      const int b0 = y - gp(32), b1 = b0 - tm.height, b2 = b1 - tm.height;
      const TsharedPlace places[] = {{true, x, b0, TA_CENTER}, {true, x - gap, b0, TA_RIGHT}, {true, x + gap, b0, TA_LEFT},
                                     {true, x - gap, b1, TA_RIGHT}, {true, x + gap, b1, TA_LEFT}, {true, x, b1, TA_CENTER},
                                     {true, x - gap, b2, TA_RIGHT}, {true, x + gap, b2, TA_LEFT}, {true, x, b2, TA_CENTER}};
      // Clear of both first, then of the captions, crossing the path.
      for (const bool pathToo : {true, false}) {
        for (TsharedPlace p : places) {
          int left = p.align == TA_CENTER ? p.x - w / 2 : p.align == TA_RIGHT ? p.x - w : p.x;
          // Inside the picture: a mark near its edge has its caption moved in beside it.
          const int in = leftWithin(left, w) - left;
          p.x += in;
          left += in;
          const TRect cell{left, p.baseline - tm.ascent, left + w, p.baseline + tm.descent};
          const bool free =
              withinFrame(cell) && clearOfGround(cell) &&
              (!pathToo ||
               std::none_of(ahead.begin(), ahead.end(), [&](const auto& s) { return segmentMeets(s.first, s.second, cell); })) &&
              std::none_of(captionBoxes.begin(), captionBoxes.end(), [&](const TRect& c) { return !c.intersected(cell).isEmpty(); });
          if (free) {
            chosen = p;
            break;
          }
        }
        if (chosen.shown) break;
      }
      keepShared(what, chosen);
      if (chosen.shown) {
        const unsigned was = TfontMan::align(canvas, chosen.align);
        keepClear(canvas, chosen.x, chosen.baseline, caption);
        lastRiseSetBoxes.push_back(captionBoxes.back());
        TfontMan::align(canvas, was);
      }
    }
    if (chosen.shown && fontman) {
      const unsigned was = TfontMan::align(canvas, chosen.align);
      fontman->BaseTextOut(canvas, chosen.x, chosen.baseline, caption);
      TfontMan::align(canvas, was);
    }
  };
  lastPath = ahead;
  if (layer != Tlayer::second) lastRiseSetBoxes.clear();
  if (found) {
    mark(riseB, riseH, "Sun rise");
    if (std::fabs(lastE) <= 1.5) canvas.Font.Color = clWhite;
    mark(setB, setH, "Sun set");
  }
  ob.setTime(savedGmt);
  sun->sun();
}

void Tsky::dosun(TCanvas& canvas) {
  DrawSunpath(canvas);
  canvas.Brush.Color = 0x00FFFF;
  canvas.Brush.Style = bsSolid;
  int x, y;
  if (!inView(sun->getSunB(), sun->getSunE(), x, y)) return;
  canvas.Ellipse(x - gp(6), y - gp(6), x + gp(6), y + gp(6));
  canvas.Font.Color = 0x0000FF;
  skydraw::transparentText(canvas);
  if (fontman) captionNear(canvas, x, y, gp(6), skydraw::wd("Sun"));
}

void Tsky::findGround() {
  horizonLine.clear();
  for (int b = 0; b < 360; b += 10)
    if (int x = 0, y = 0; inView(b, 0, x, y)) horizonLine.push_back({x, y});
  std::sort(horizonLine.begin(), horizonLine.end(), [](TPoint a, TPoint b) { return a.X < b.X; });
  double u = 0, v = 0;
  int fx = 0, fy = 0;
  TTranslate3D::Perspective(u, v, xc / 2, yc / 2, 0, fl, mx);
  getXY(u, v, fx, fy);
  groundTop = std::clamp(fy, 0, height);
}

bool Tsky::inSky(double x, double y) const {
  if (y >= groundTop) return false;
  for (size_t i = 0; i + 1 < horizonLine.size(); ++i) {
    const TPoint a = horizonLine[i], b = horizonLine[i + 1];
    if (x < a.X || x > b.X || a.X == b.X) continue;
    return y < a.Y + (b.Y - a.Y) * (x - a.X) / double(b.X - a.X);
  }
  return true;
}

bool Tsky::clearOfGround(const TRect& c) const {
  // The bottom edge, sampled finely enough that no horizon chord's corner slips between.
  const int step = std::max(1, std::min(4, c.width()));
  for (int x = c.Left; x < c.Right + step; x += step)
    if (!inSky(std::min(x, c.Right), c.Bottom)) return false;
  return true;
}

bool Tsky::discShows(int x, int y, int r) const {
  // Points over the disc, a few to its radius, with its rim: any inside the picture and over the
  // ground shows the body.
  const int step = std::max(1, r / 4);
  for (int dy = -r; dy <= r; dy += step)
    for (int dx = -r; dx <= r; dx += step) {
      const double d = std::hypot(dx, dy);
      const double k = d > r ? r / d : 1.0;
      const double px = x + dx * k, py = y + dy * k;
      if (px >= 0 && px < width && py >= 0 && py < height && inSky(px, py)) return true;
    }
  return false;
}

TRect Tsky::captionNear(TCanvas& canvas, int x, int y, int r, const std::string& text) {
  // A body hidden by the ground or lying beyond the picture's edge gets no caption: written
  // elsewhere it would name nothing that shows.
  if (!discShows(x, y, r)) return TRect{};
  const int w = canvas.TextWidth(text), gap = skydraw::px(1);
  const TTextMetric tm = canvas.Handle()->textMetrics();
  auto cell = [&](TPoint p) {
    const int left = leftWithin(p.X, w);
    return TRect{left, p.Y - tm.ascent, left + w, p.Y + tm.descent};
  };
  const std::string key = text + " at " + std::to_string(x) + "," + std::to_string(y);
  TsharedPlace chosen;
  if (!sharedPlace(key, chosen)) {
    const int mid = tm.ascent / 2;
    // Cells by their left edge and baseline, nearest first.
    std::vector<TPoint> places{{x - w / 2, y + r + gap + tm.ascent}, {x - w / 2, y - r - gap - tm.descent},
                               {x + r + gap, y + mid}, {x - r - gap - w, y + mid}};
    for (int k = 1; k <= 3; ++k)
      for (const TPoint p : {TPoint{x - w / 2, y + r + gap + tm.ascent + k * tm.height}, TPoint{x - w / 2, y - r - gap - tm.descent - k * tm.height},
                             TPoint{x + r + gap, y + mid + k * tm.height}, TPoint{x - r - gap - w, y + mid + k * tm.height},
                             TPoint{x + r + gap, y + mid - k * tm.height}, TPoint{x - r - gap - w, y + mid - k * tm.height}})
        places.push_back(p);
    // Then between the whole lines, pixel by pixel outwards: beside the disc from a line under its
    // middle to three over it, and over it up to three lines, where a mark or a caption leaves a
    // gap narrower than a line.
    for (int d = 1; d <= 3 * tm.height; ++d) {
      for (const int dy : {-d, d})
        if (dy <= tm.height) places.insert(places.end(), {{x + r + gap, y + mid + dy}, {x - r - gap - w, y + mid + dy}});
      places.push_back({x - w / 2, y - r - gap - tm.descent - d});
    }
    auto free = [&](const TRect& c) {
      return withinFrame(c) && clearOfGround(c) &&
             std::none_of(captionBoxes.begin(), captionBoxes.end(), [&](const TRect& b) { return !b.intersected(c).isEmpty(); }) &&
             std::none_of(lastMarks.begin(), lastMarks.end(), [&](const auto& m) { return segmentMeets(m.first, m.second, c); });
    };
    // Where none is free (a crowded small picture, a body above or below the picture) the
    // caption is left out rather than written over another or cut at the edge.
    if (const auto found = std::find_if(places.begin(), places.end(), [&](TPoint p) { return free(cell(p)); });
        found != places.end()) {
      const TRect c = cell(*found);
      chosen = {true, c.Left, c.Top + tm.ascent, TA_LEFT};
    }
    keepShared(key, chosen);
    if (chosen.shown) {
      const unsigned was = TfontMan::align(canvas, TA_LEFT);
      keepClear(canvas, chosen.x, chosen.baseline, text);
      TfontMan::align(canvas, was);
    }
  }
  if (!chosen.shown) return TRect{};
  const unsigned was = TfontMan::align(canvas, TA_LEFT);
  if (fontman) fontman->BaseTextOut(canvas, chosen.x, chosen.baseline, text);
  TfontMan::align(canvas, was);
  return TRect{chosen.x, chosen.baseline - tm.ascent, chosen.x + w, chosen.baseline + tm.descent};
}

void Tsky::domoon(TCanvas& canvas) {
  log(std::string("moon a ") + (fontman ? "yes" : "no"));
  int x, y;
  if (inView(sun->getSunB() + 180, -sun->getSunE(), x, y)) {
    if (sun->MoonDiameter() == 0) {
      sun->sun();
      sun->Moon();
    }
    const double mr = sun->MoonDiameter() / 2, ur = sun->UmbraRadius(), pur = sun->PenUmbraRadius();
    log("umbra " + std::to_string(ur) + " penumbra " + std::to_string(pur));
    if (mr > 0) {
      skydraw::dottedPen(canvas, 0x0000FF);
      canvas.Brush.Style = bsClear;
      const int a = int(std::nearbyint(ur / mr * 6)), c = int(std::nearbyint(pur / mr * 6));
      canvas.Ellipse(x - a, y - a, x + a, y + a);
      canvas.Ellipse(x - c, y - c, x + c, y + c);
      skydraw::transparentText(canvas);
      if (fontman) captionNear(canvas, x, y, c, skydraw::wd("Earth shadow"));
      canvas.Brush.Style = bsSolid;
      skydraw::solidPen(canvas, 0x0000FF);
    }
  }
  canvas.Brush.Color = clWhite;
  canvas.Brush.Style = bsSolid;
  log("moon b");
  if (inView(sun->getMoonB(), sun->getMoonE(), x, y)) {
    canvas.Ellipse(x - gp(6), y - gp(6), x + gp(6), y + gp(6));
    canvas.Font.Color = sun->getSunE() <= 0 ? clWhite : clBlack;
    skydraw::transparentText(canvas);
    if (fontman) captionNear(canvas, x, y, gp(6), skydraw::wd("Moon"));
  }
  log("moon c");
}
