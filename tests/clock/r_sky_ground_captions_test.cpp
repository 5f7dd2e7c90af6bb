// The sky picture's captions against its ground and its edges, judged by the drawn pixels as well
// as by the placements the renderer reports: bodies just over and just under the horizon (moments
// from PyEphem, tests/clock/make_ground_caption_moments.py), a disc cut by the picture's edge,
// planets grouped low over the horizon, constellation names along the horizon, and the line at
// the bottom with long place names in several scripts, on the least page and just above it at
// every desktop scale; also the sunrise and sunset captions, the Earth's shadow, the compass rose
// and the sun path's hour numbers. KESTROVA_SKY_DUMP writes the faulty pictures as PNG (with
// KESTROVA_GC_DUMPALL every picture); the body sweeps draw every KESTROVA_GC_EVERY-th moment (3),
// only those whose "place yyyy-mm-dd hh:mm" holds KESTROVA_GC_ONLY when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "astro/r_Sun.h"
#include "astro/r_SunLoc.h"
#include "clock/r_Kestrova.h"
#include "clock/r_SunHD2.h"
#include "clock/r_sky.h"
#include "core/os_scaling.h"
#include "core/r_date.h"
#include "platform/datetime.h"
#include "platform/fonts.h"
#include "platform/imagecodec.h"
#include "platform/text.h"
#include "tests/clock/skydb.h"
#include "tests/support/headless_os.h"

namespace {
using namespace platform;

TDateTime gcAt(int y, int m, int d, int hh, int mm) {
  TDateTime dt = 0, t = 0;
  tryEncodeDate(y, m, d, dt);
  tryEncodeTime(hh, mm, 0, 0, t);
  return dt + t;
}

// A sweep's pictures as they are numbered (the sizes taken in turn by that number), drawn place
// by place and, within a place, size by size: a picture the size of the one before keeps the
// target's and the renderer's bitmaps, where a new size makes them afresh, which under the
// sanitizers is much of a small picture's cost. Which pictures are drawn and how each is judged
// is unchanged.
struct TgcJob {
  size_t moment;  // index into the sweep's moments
  int step;       // the picture's view or bearing step at that moment
  size_t size;    // index into the sweep's sizes
};
template <class PlaceOf>
std::vector<TgcJob> gcBySize(std::vector<TgcJob> jobs, PlaceOf placeOf) {
  std::vector<size_t> block(jobs.size());
  for (size_t k = 1; k < jobs.size(); ++k)
    block[k] = block[k - 1] + (placeOf(jobs[k].moment) != placeOf(jobs[k - 1].moment) ? 1 : 0);
  std::vector<size_t> order(jobs.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return block[a] != block[b] ? block[a] < block[b] : jobs[a].size < jobs[b].size;
  });
  std::vector<TgcJob> out;
  out.reserve(jobs.size());
  for (const size_t k : order) out.push_back(jobs[k]);
  return out;
}

int gcR(TColor c) { return int(c & 0xFF); }
int gcG(TColor c) { return int((c >> 8) & 0xFF); }
int gcB(TColor c) { return int((c >> 16) & 0xFF); }
// The ground is green (as much red as blue), lighter by day, with the rose's black lines blended
// over it; nothing in the sky of these pictures is but thin curves (the night image's band is
// magenta here).
bool gcGround(TColor c) {
  return gcG(c) >= gcR(c) + 20 && gcG(c) >= gcB(c) + 20 && std::abs(gcR(c) - gcB(c)) <= 20;
}

std::string gcWhere(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " - " + std::to_string(r.Right) + "," +
         std::to_string(r.Bottom);
}

// The least page and one just above it, at the desktop's scales, in device pixels.
struct TgcSize {
  int w, h;
  double scale;
};
std::vector<TgcSize> gcLeastSizes() {
  std::vector<TgcSize> out;
  for (const double s : {1.0, 1.25, 1.5, 1.75, 2.0})
    for (const auto& [w, h] : {std::pair{640, 300}, std::pair{683, 340}})
      out.push_back({int(std::lround(w * s)), int(std::lround(h * s)), s});
  return out;
}

struct TgcMoment {
  std::string place, body, kind;
  double lat = 0, lng = 0, alt = 0;
  int y = 0, mo = 0, d = 0, hh = 0, mm = 0;
};
std::vector<TgcMoment> gcMoments(const std::string& file = "ground_caption_moments.txt") {
  std::vector<TgcMoment> out;
  std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/tests/clock/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    TgcMoment m;
    ls >> m.place >> m.lat >> m.lng >> m.y >> m.mo >> m.d >> m.hh >> m.mm >> m.body >> m.kind >> m.alt;
    if (ls) out.push_back(m);
  }
  return out;
}

// A moment to look round the sky at; night: the night image is drawn (no pixel over the horizon may
// be left black) or, false, a day or dusk picture drawn but not judged.
struct TgcSkyMoment {
  const char* place;
  double lat, lng;
  int y, mo, d, hh, mm;
  bool night = true;
};

// A day of today's sun path, seen looking at the sun with the view held at viewLat.
struct TgcHourDay {
  const char* place;
  double lat, lng;
  int y, mo, d;
  double viewLat;
};

class SkyGroundCaptions : public testenv::HeadlessOsTest {
 protected:
  // Hour numbers in the sky judged against a clear place beside their dot, at the given minutes
  // past every hour the sun stands 2 degrees or more up; the sizes taken in turn.
  void hourSweep(const std::vector<TgcHourDay>& days, const std::vector<TgcSize>& sizes, const std::vector<int>& minutes,
                 const std::string& tag);
  void SetUp() override {
    HeadlessOsTest::SetUp();
    locationsDir.clear();
    createDateman();
  }
  void TearDown() override {
    sky.reset();
    base.reset();
    setClockForTesting(0);
    HeadlessOsTest::TearDown();
  }
  // A renderer at a place of its own; names, when given, are constellation names at ecliptic
  // longitudes and latitudes.
  void make(const std::string& id, const std::string& place, double lat, double lng, TDateTime when,
            const std::vector<std::tuple<std::string, double, double>>& names = {}) {
    skytest::TskyDbSpec spec;
    spec.nightBlob = skytest::nightImage(360, {60, 10, 10}, {200, 0, 200});
    spec.locationsIni = "[settings]\r\nhome=P\r\n\r\n[location 1]\r\nname=P\r\nlat=" + std::to_string(lat) +
                        "\r\nlong=" + std::to_string(lng) + "\r\nwindows name=Greenwich Standard Time\r\n\r\n";
    const std::string file = skytest::makeSkyDb(id, spec);
    if (!names.empty()) {
      std::vector<std::tuple<std::string, std::string, std::string>> rows;
      for (const auto& [n, lon, la] : names) rows.emplace_back(n, std::to_string(lon), std::to_string(la));
      ASSERT_TRUE(skytest::addConstellations(file, rows));
    }
    sky.reset();
    base = std::make_unique<TsunBase>(file, 1920);
    setInstant(when);
    sky = std::make_unique<Tsky>(*base);
    ASSERT_TRUE(sky->built());
    Tlocations& l = base->locations();
    l.getLoc(l.getHome()).name = place;
    l.homeplace = place;
  }
  void setInstant(TDateTime when) {
    setClockForTesting(when);
    Tlocations& l = base->locations();
    l.getHome();
    base->observer().setlat(l.homeLat);
    base->observer().setlong(l.homeLong);
    base->observer().setDT(when);
  }
  void draw(const TgcSize& s, double bearing) {
    TdeviceScaleScope scale(os, s.scale);
    bm.SetPixelFormat(pf24bit);
    bm.SetSize(s.w, s.h);
    sky->setView(bearing, 40);
    base->observer().setDT(dateman->getgmtDt());
    sky->Draw(bm.Canvas(), s.w, s.h);
  }
  // The view's bearing that puts a sky direction at screen column x (the picture's size set).
  double bearingPutting(double b, double e, int x, const TgcSize& s) {
    sky->width = s.w;
    sky->height = s.h;
    double lo = b - 100, hi = b + 100;  // turning the view right moves the point left
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      sky->setView(mid, 40);
      int px = 0, py = 0;
      if (!sky->inView(b, e, px, py)) return b;
      (px > x ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
  }
  // The horizon as the ground lays it (chords every 10 degrees); 1e9 where none reaches.
  double horizonAt(double x) {
    double best = 1e9;
    for (int b = 0; b < 360; b += 10) {
      TPoint p, q;
      if (sky->inView(b, 0, p.X, p.Y) && sky->inView(b + 10, 0, q.X, q.Y) && p.X != q.X &&
          std::min(p.X, q.X) <= x && x <= std::max(p.X, q.X))
        best = std::min(best, p.Y + (x - p.X) * double(q.Y - p.Y) / (q.X - p.X));
    }
    return best;
  }
  // The box's rows inside the picture that lie under the horizon somewhere along it.
  bool boxUnderHorizon(const TRect& r) {
    for (int x = std::max(0, r.Left); x < std::min(bm.Width(), r.Right); ++x)
      if (r.Bottom > horizonAt(x) + 1) return true;
    return false;
  }
  bool boxInSky(const TRect& r) {
    for (int x = std::max(0, r.Left); x < std::min(bm.Width(), r.Right); ++x)
      if (r.Bottom > horizonAt(x)) return false;
    return true;
  }
  // Rows of the box the ground fills, from its bottom up (most of a row green: a green curve
  // crossing the box is no ground).
  int groundRows(const TRect& r) {
    int rows = 0;
    for (int y = std::min(bm.Height(), r.Bottom) - 1; y >= std::max(0, r.Top); --y, ++rows) {
      int n = 0, g = 0;
      for (int x = std::max(0, r.Left); x < std::min(bm.Width(), r.Right); ++x, ++n) g += gcGround(bm.Canvas().Pixels(x, y));
      if (n == 0 || g * 10 < n * 6) break;
    }
    return rows;
  }
  // Pixels near a text colour (antialiased text keeps few of its exact colour).
  int countNear(const TRect& r, TColor c) {
    int n = 0;
    for (int y = std::max(0, r.Top); y < std::min(bm.Height(), r.Bottom); ++y)
      for (int x = std::max(0, r.Left); x < std::min(bm.Width(), r.Right); ++x) {
        const TColor p = bm.Canvas().Pixels(x, y);
        n += std::abs(gcR(p) - gcR(c)) + std::abs(gcG(p) - gcG(c)) + std::abs(gcB(p) - gcB(c)) < 150;
      }
    return n;
  }
  // The width of a body's caption as the renderer writes it (its program font at 9 points).
  int captionWidth(const TgcSize& s, const std::string& text) {
    TdeviceScaleScope scale(os, s.scale);
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(10, 10);
    b.Canvas().Font.setName(os->fontname());
    b.Canvas().Font.setSize(os->fontsize(9));
    return b.Canvas().TextWidth(text);
  }
  // The captions by bodies: not a disc, an hour, a dot, the rise or set, the line at the bottom
  // or a curve's caption.
  std::vector<TRect> bodyCaptions() {
    auto listed = [](const std::vector<TRect>& v, const TRect& r) { return std::find(v.begin(), v.end(), r) != v.end(); };
    std::vector<TRect> out;
    for (const TRect& r : sky->captionBoxes) {
      if (listed(sky->lastDiscs, r) || listed(sky->hourDots, r) || listed(sky->lastHourBoxes, r) ||
          listed(sky->lastRiseSetBoxes, r) || r == sky->lastClockBox)
        continue;
      bool label = false;
      for (const auto& l : sky->lastLabels) {
        TRect c{l.cell[0].X, l.cell[0].Y, l.cell[0].X, l.cell[0].Y};
        for (const TPoint& p : l.cell)
          c = TRect{std::min(c.Left, p.X), std::min(c.Top, p.Y), std::max(c.Right, p.X), std::max(c.Bottom, p.Y)};
        if (std::abs(c.Left - r.Left) <= 2 && std::abs(c.Top - r.Top) <= 2 && std::abs(c.Right - r.Right) <= 2 &&
            std::abs(c.Bottom - r.Bottom) <= 2)
          label = true;
      }
      if (!label) out.push_back(r);
    }
    return out;
  }
  void dumpPicture(const std::string& id) {
    if (!std::getenv("KESTROVA_SKY_DUMP")) return;
    TrgbImage img;
    img.width = bm.Width();
    img.height = bm.Height();
    img.rgb.resize(size_t(img.width) * img.height * 3);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        const TColor c = bm.Canvas().Pixels(x, y);
        uint8_t* p = img.pixel(x, y);
        p[0] = uint8_t(gcR(c));
        p[1] = uint8_t(gcG(c));
        p[2] = uint8_t(gcB(c));
      }
    std::string name = id;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    std::string error;
    encodePngFile(std::string(std::getenv("KESTROVA_SKY_DUMP")) + "/" + name + ".png", img, error);
  }
  // One body's disc at screen point (x, y) of radius r and its caption text, judged by the
  // placement and by the pixels: a body seen over the horizon has its caption clear of the
  // ground; a body wholly under the ground (ground checks) or wholly outside the picture (edge
  // checks) has none in sight. Returns the faults, empty when none; counts a body seen well
  // inside the picture left without a caption.
  std::string judgeBody(const TgcSize& s, const std::string& text, int x, int y, int r, TColor fontColour,
                        bool groundChecks, bool edgeChecks, int& leftOut, int& captioned, bool roomChecks = false) {
    const TRect d{x - r, y - r, x + r, y + r};
    const int tw = captionWidth(s, text), reach = tw + int(90 * s.scale);
    const TRect near{d.Left - reach, d.Top - reach, d.Right + reach, d.Bottom + reach};
    TRect caption;
    bool found = false;
    double best = 1e18;
    for (const TRect& c : bodyCaptions()) {
      if (std::abs(c.width() - tw) > 1 || c.intersected(near).isEmpty()) continue;
      const double dist = std::hypot((c.Left + c.Right) / 2.0 - x, (c.Top + c.Bottom) / 2.0 - y);
      if (dist < best) best = dist, caption = c, found = true;
    }
    const double hor = horizonAt(x);
    const bool outside = d.Right <= 0 || d.Left >= s.w || d.Bottom <= 0 || d.Top >= s.h;
    const bool hidden = d.Top >= hor + 1;
    const bool seen = !outside && y < hor - 1;
    std::string out;
    if (found && seen && groundChecks) {
      ++captioned;
      if (boxUnderHorizon(caption)) out += " [" + text + " at " + gcWhere(caption) + " of the disc at " + gcWhere(d) + " reaches under the horizon]";
      if (const int g = groundRows(caption); g > 0)
        out += " [" + text + " at " + gcWhere(caption) + ": the ground fills " + std::to_string(g) + " of its rows]";
      if (countNear(caption, fontColour) == 0) out += " [" + text + " at " + gcWhere(caption) + ": none of its colour shows]";
    }
    if (groundChecks && found && hidden && boxInSky(caption) && countNear(caption, fontColour) > 0)
      out += " [" + text + " written in the sky at " + gcWhere(caption) + " for a disc under the ground at " + gcWhere(d) +
             " (horizon " + std::to_string(int(hor)) + ")]";
    if (edgeChecks && found && outside && !(caption.Right <= 0 || caption.Left >= s.w))
      out += " [" + text + " at " + gcWhere(caption) + " for a disc outside the picture at " + gcWhere(d) + "]";
    if (!found && seen && x > s.w / 5 && x < s.w * 4 / 5 && y > s.h / 5) ++leftOut;
    // Left out: no caption of a body at all near the disc (the face may be larger than the one
    // measured on a wide picture, so any body's caption near it counts as its own here).
    const std::vector<TRect> others = bodyCaptions();
    const bool anyNear = std::any_of(others.begin(), others.end(), [&](const TRect& c) {
      return !c.intersected(TRect{d.Left - tw - r, d.Top - 5 * r - tw, d.Right + tw + r, d.Bottom + 2 * r}).isEmpty();
    });
    if (roomChecks && !found && seen && !anyNear)
      if (const TRect clear = clearPlaceBy(s, d, tw); !clear.isEmpty())
        out += " [" + text + " left out by its disc at " + gcWhere(d) + ", though " + gcWhere(clear) + " is clear]";
    return out;
  }
  // A place for a caption of width tw beside a disc (either side, from a line under its middle
  // to three lines over it) or over it (centred, up to four lines), inside the picture, over the
  // horizon and clear of every caption, disc, mark, name and the line at the bottom; empty when
  // none is.
  TRect clearPlaceBy(const TgcSize& s, const TRect& d, int tw) {
    int lh = 0;
    {
      TdeviceScaleScope scale(os, s.scale);
      TBitmap b;
      b.SetPixelFormat(pf24bit);
      b.SetSize(10, 10);
      b.Canvas().Font.setName(os->fontname());
      b.Canvas().Font.setSize(os->fontsize(9));
      lh = b.Canvas().Handle()->textMetrics().height;
    }
    const int gap = int(std::lround(2 * s.scale)), cx = (d.Left + d.Right) / 2, cy = (d.Top + d.Bottom) / 2;
    std::vector<TRect> places;
    for (int dy = -3 * lh; dy <= lh; dy += 2) {
      places.push_back(TRect{d.Right + gap, cy + dy - lh / 2, d.Right + gap + tw, cy + dy - lh / 2 + lh});
      places.push_back(TRect{d.Left - gap - tw, cy + dy - lh / 2, d.Left - gap, cy + dy - lh / 2 + lh});
    }
    for (int up = gap; up <= 4 * lh; up += 2) places.push_back(TRect{cx - tw / 2, d.Top - up - lh, cx - tw / 2 + tw, d.Top - up});
    auto meetsSegment = [](TPoint a, TPoint b, const TRect& r) {
      for (int k = 0; k <= 64; ++k) {
        const double x = a.X + (b.X - a.X) * k / 64.0, y = a.Y + (b.Y - a.Y) * k / 64.0;
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
      }
      return false;
    };
    for (const TRect& p : places) {
      if (p.Left < 0 || p.Top < 0 || p.Right > s.w || p.Bottom > s.h || !boxInSky(p)) continue;
      const TRect wide{p.Left - gap, p.Top - gap, p.Right + gap, p.Bottom + gap};
      if (std::any_of(sky->captionBoxes.begin(), sky->captionBoxes.end(), [&](const TRect& c) { return !c.intersected(wide).isEmpty(); }))
        continue;
      if (std::any_of(sky->lastNames.begin(), sky->lastNames.end(), [&](const auto& n) { return !n.box.intersected(wide).isEmpty(); }))
        continue;
      if (std::any_of(sky->lastMarks.begin(), sky->lastMarks.end(), [&](const auto& m) { return meetsSegment(m.first, m.second, wide); }))
        continue;
      if (std::any_of(sky->lastPath.begin(), sky->lastPath.end(), [&](const auto& m) { return meetsSegment(m.first, m.second, wide); }))
        continue;
      return p;
    }
    return TRect{};
  }
  // Draws every few moments (KESTROVA_GC_EVERY, default 3) at the sizes in turn, with the body at
  // the view's middle (0), at its left (1) or right (2) edge, or just past the right edge (3).
  void sweepBodies(std::initializer_list<int> views, bool groundChecks, bool edgeChecks, bool roomChecks = false,
                   std::vector<TgcSize> sizes = gcLeastSizes()) {
    const std::vector<TgcMoment> moments = gcMoments(momentsFile);
    ASSERT_GT(moments.size(), 100u);
    const int every = std::getenv("KESTROVA_GC_EVERY") ? std::max(1, std::atoi(std::getenv("KESTROVA_GC_EVERY"))) : 3;
    int drawn = 0, faulty = 0, leftOut = 0, captioned = 0;
    size_t next = 0;
    std::vector<TgcJob> jobs;
    std::vector<TDateTime> placeFrom(moments.size());  // the first drawn moment of each moment's place
    for (size_t i = 0; i < moments.size(); i += size_t(every)) {
      const TgcMoment& m = moments[i];
      char key[64];
      std::snprintf(key, sizeof key, "%s %04d-%02d-%02d %02d:%02d", m.place.c_str(), m.y, m.mo, m.d, m.hh, m.mm);
      const size_t size = next++ % sizes.size();
      if (const char* only = std::getenv("KESTROVA_GC_ONLY"); only && std::string(key).find(only) == std::string::npos) continue;
      placeFrom[i] = !jobs.empty() && moments[jobs.back().moment].place == m.place ? placeFrom[jobs.back().moment]
                                                                                : gcAt(m.y, m.mo, m.d, m.hh, m.mm);
      jobs.push_back({i, 0, size});
    }
    std::string built;
    for (const TgcJob& job : gcBySize(jobs, [&](size_t i) { return moments[i].place; })) {
      const TgcMoment& m = moments[job.moment];
      const TgcSize& s = sizes[job.size];
      const TDateTime when = gcAt(m.y, m.mo, m.d, m.hh, m.mm);
      if (built != m.place) {
        make("gc" + m.place, m.place, m.lat, m.lng, placeFrom[job.moment]);
        built = m.place;
      }
      const bool isSun = m.body == "sun";
      for (const int view : views) {
        setInstant(when);
        base->sun().sun();
        base->sun().Moon();
        const double b = isSun ? base->sun().getSunB() : base->sun().getMoonB();
        const double e = isSun ? base->sun().getSunE() : base->sun().getMoonE();
        const int r = int(std::lround(6 * s.scale));
        const int x = view == 0 ? s.w / 2 : view == 1 ? 1 : view == 2 ? s.w - 2 : s.w + 3 * r;
        draw(s, bearingPutting(b, e, x, s));
        ++drawn;
        int bx = 0, by = 0;
        if (!sky->inView(b, e, bx, by)) continue;
        char at[96];
        std::snprintf(at, sizeof at, " (%.2f, %.2f) %04d-%02d-%02d %02d:%02d UTC, %s %s at %.2f, ", m.lat, m.lng, m.y,
                      m.mo, m.d, m.hh, m.mm, m.body.c_str(), m.kind.c_str(), e);
        const std::string id = m.place + at + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                               std::to_string(int(s.scale * 100)) + "%, disc at x " + std::to_string(bx);
        const TColor colour = isSun ? TColor(0x0000FF) : base->sun().getSunE() <= 0 ? clWhite : clBlack;
        int dr = r;
        for (const TRect& d : sky->lastDiscs)
          if (std::abs((d.Left + d.Right) / 2 - bx) <= 1 && std::abs((d.Top + d.Bottom) / 2 - by) <= 1) dr = d.width() / 2;
        const std::string out = judgeBody(s, isSun ? "Sun" : "Moon", bx, by, dr, colour, groundChecks, edgeChecks, leftOut, captioned,
                                          roomChecks);
        if (!out.empty() || std::getenv("KESTROVA_GC_DUMPALL")) dumpPicture(id);
        if (!out.empty()) {
          ++faulty;
          ADD_FAILURE() << id << ":" << out;
        }
      }
    }
    std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault; " << captioned
              << " captions by a body in sight, " << leftOut << " bodies in sight well inside the picture left without one\n";
  }
  // Every moment drawn at bearings from firstBearing on, a size of the list in turn: over the
  // horizon no pixel of a night picture may be left black (the colour the canvas is filled with
  // first); with holesOnly, only a pixel black all round (a 3 x 3 patch: a hole, not a line drawn
  // black, such as a track fading out or a disc's rim). The tag names the pictures written.
  void sweepNightSky(const std::vector<TgcSkyMoment>& moments, const std::vector<TgcSize>& sizes, int firstBearing,
                     int step, const std::string& tag, bool holesOnly) {
    int drawn = 0, faulty = 0, next = 0;
    for (const auto& m : moments) {
      const TDateTime when = gcAt(m.y, m.mo, m.d, m.hh, m.mm);
      make("gc" + tag + std::to_string(next), m.place, m.lat, m.lng, when);
      for (int bearing = firstBearing; bearing < 360; bearing += step) {
        const TgcSize& s = sizes[size_t(next++) % sizes.size()];
        setInstant(when);
        draw(s, bearing);
        ++drawn;
        int n = 0;
        TRect box{s.w, s.h, 0, 0};
        const int edge = holesOnly ? 1 : 0;
        for (int x = edge; m.night && x + edge < s.w; ++x) {
          const double hor = horizonAt(x);
          for (int y = edge; y < std::min(double(s.h - edge), hor - 2); ++y) {
            bool black = true;
            for (int dy = -edge; dy <= edge && black; ++dy)
              for (int dx = -edge; dx <= edge && black; ++dx) black = bm.Canvas().Pixels(x + dx, y + dy) == clBlack;
            if (black) {
              ++n;
              box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
            }
          }
        }
        const std::string id = std::string(m.place) + ", " + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                               std::to_string(int(s.scale * 100)) + "%, towards " + std::to_string(bearing);
        if (n > 0 || std::getenv("KESTROVA_GC_DUMPALL")) dumpPicture(tag + " " + id);
        if (n > 0) {
          ++faulty;
          ADD_FAILURE() << id << ": " << n << " black pixels over the horizon, within " << gcWhere(box);
        }
      }
    }
    std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with black pixels over the horizon\n";
  }
  std::unique_ptr<TsunBase> base;
  std::unique_ptr<Tsky> sky;
  TBitmap bm;
  std::string momentsFile = "ground_caption_moments.txt";
};

}  // namespace


namespace {
// The sun and the moon a little over and under the horizon at latitudes 0 to 80 north and south
// and at the poles, rising and setting, on the least page and just above it at every scale: in
// the middle of the view and cut by either edge of the picture. A body seen over the horizon has
// its caption clear of the ground (by the placement and by the ground's pixels in its box); a
// body wholly under the ground has no caption written in the sky.
TEST_F(SkyGroundCaptions, ABodyUnderTheGroundHasNoCaptionInTheSkyAndOneOverItNoneUnderTheGround) {
  sweepBodies({0, 1, 2}, true, false);
}

// The same moments with the body's disc just outside the picture, past its right edge: no caption
// of it is moved into the picture, where nothing shows what it names.
TEST_F(SkyGroundCaptions, ABodyJustOutsideThePictureHasNoCaptionInsideIt) { sweepBodies({3}, false, true); }

// A body whose disc's middle shows over the horizon, in the middle of the view, is left without
// its caption only where no place beside it or over it is clear (of the captions, discs, marks,
// names, the sun's path, the ground and the picture's edges): on the least page and just above it,
// and on tall narrow pictures.
TEST_F(SkyGroundCaptions, ABodyJustOverTheHorizonHasItsCaptionWhereAPlaceBesideOrOverItIsClear) {
  sweepBodies({0}, false, false, true);
  sweepBodies({0}, false, false, true,
              {{768, 1366, 1}, {768, 1366, 1.25}, {768, 1366, 1.5}, {768, 1366, 1.75}, {768, 1366, 2}, {1080, 1920, 1}});
}

// The sun just set at 60 S: the sunset's mark stands straight under the left side of the place over
// the disc, on one line with it but well below it. That place is clear, and the sun's caption goes
// there (a mark was once taken to meet every box whose side lay on its line).
TEST_F(SkyGroundCaptions, AMarkOnOneLineWithACaptionsSideButBelowItLeavesThePlaceClear) {
  const TgcSize s{1195, 595, 1.75};
  const TDateTime when = gcAt(2027, 6, 10, 17, 42);
  make("gcmarkline", "S60", -60, -45, when);
  setInstant(when);
  base->sun().sun();
  const double b = base->sun().getSunB(), e = base->sun().getSunE();
  draw(s, bearingPutting(b, e, s.w / 2, s));
  int bx = 0, by = 0;
  ASSERT_TRUE(sky->inView(b, e, bx, by));
  int dr = int(std::lround(6 * s.scale));
  for (const TRect& d : sky->lastDiscs)
    if (std::abs((d.Left + d.Right) / 2 - bx) <= 1 && std::abs((d.Top + d.Bottom) / 2 - by) <= 1) dr = d.width() / 2;
  // The mark runs along the left side's line of the place over the disc.
  const int tw = captionWidth(s, "Sun");
  ASSERT_TRUE(std::any_of(sky->lastMarks.begin(), sky->lastMarks.end(), [&](const auto& m) {
    return m.first.X == m.second.X && m.first.X == bx - tw / 2;
  })) << "the sunset's mark is no longer under the place over the disc: the picture no longer shows the case";
  int leftOut = 0, captioned = 0;
  const std::string out = judgeBody(s, "Sun", bx, by, dr, TColor(0x0000FF), true, false, leftOut, captioned, true);
  if (captioned != 1 || !out.empty()) dumpPicture("mark on one line");
  EXPECT_EQ(captioned, 1) << "the sun has no caption by its disc";
  EXPECT_EQ(out, "");
}
}  // namespace

namespace {
// The line at the bottom with long place names (up to the hundred characters a name may have) in
// several scripts, on the least page and just above it at every scale, at night and over the
// ground: the line stands whole inside the picture, its white ink within its reported box, and it
// is left out only where even "The Sky from" with one character and "…" does not fit at the
// smallest type.
TEST_F(SkyGroundCaptions, TheBottomLineStaysWholeWithLongNamesInManyScripts) {
  auto cut = [](const std::string& s, size_t points) {
    size_t i = 0, n = 0;
    while (i < s.size() && n < points) {
      ++i;
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
      ++n;
    }
    return s.substr(0, i);
  };
  auto times = [](const std::string& s, int k) {
    std::string o;
    for (int i = 0; i < k; ++i) o += s;
    return o;
  };
  const std::vector<std::pair<std::string, std::string>> names = {
      {"CJK", cut(times("東京都千代田区丸の内一丁目", 9), 100)},
      {"Arabic", cut(times("الدار البيضاء الكبرى ", 6), 100)},
      {"Thai", cut("กรุงเทพมหานคร อมรรัตนโกสินทร์ มหินทรายุธยา มหาดิลกภพ นพรัตนราชธานีบูรีรมย์ อุดมราชนิเวศน์มหาสถาน", 100)},
      {"Combining", cut(times("Sa\u0303o Joa\u0303o do Pia\u0301 ", 8), 100)},
      {"OneWord", cut(times("Taumatawhakatangihangakoauauotamateaturipukakapikimaungahoronuku", 2), 100)},
      {"Emoji", cut(times("\U0001F30B Base \U0001F468\u200D\U0001F469\u200D\U0001F467 ", 12), 100)},
      {"Devanagari", cut(times("छत्रपति शिवाजी महाराज वास्तु संग्रहालय ", 3), 100)},
      {"Wide", times("W", 100)},
      {"Bar", "A region of its own with a long name|" + cut(times("Ciudad de los Reyes ", 5), 100)},
      {"Ideographic", cut(times("\u3000東京", 34), 100)},
  };
  std::vector<TgcSize> sizes = gcLeastSizes();
  sizes.push_back({300, 300, 2});
  sizes.push_back({320, 300, 1.25});
  // Midnight at 60 N in December: a black sky, the line over the ground.
  const TDateTime when = gcAt(2027, 12, 21, 0, 0);
  int drawn = 0, leftOut = 0;
  for (const auto& [label, name] : names) {
    make("gcline" + label, name, 60, 10, when);
    for (const TgcSize& s : sizes) {
      const std::string id = label + " at 60 N 10 E, 2027-12-21 00:00 UTC, " + std::to_string(s.w) + "x" +
                             std::to_string(s.h) + " at " + std::to_string(int(s.scale * 100)) + "%";
      SCOPED_TRACE(id);
      setInstant(when);
      base->sun().sun();
      draw(s, base->sun().getSunB() + 180);
      ++drawn;
      const TRect r = sky->lastClockBox;
      // The ink: light grey to white pixels in the rows of the line over the ground.
      const int m = int(std::lround(8 * s.scale)), top = s.h - int(std::lround(36 * s.scale));
      int inkLeft = s.w, inkRight = -1;
      for (int y = std::max(0, top); y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          if (const TColor c = bm.Canvas().Pixels(x, y); std::min({gcR(c), gcG(c), gcB(c)}) >= 160) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
      std::string out;
      if (inkRight < 0) {
        if (!r.isEmpty()) out += " [nothing drawn, yet the box " + gcWhere(r) + " is kept clear]";
        ++leftOut;
        // Left out: even the shortest form must not fit at the smallest type, in the face the
        // line is written in (the program's).
        TdeviceScaleScope scale(os, s.scale);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(10, 10);
        b.Canvas().Font.setName(os->fontname());
        b.Canvas().Font.setSize(os->fontsize(8));
        const std::string place = name.substr(name.find('|') == std::string::npos ? 0 : name.find('|') + 1);
        const std::string shortest = "The Sky from " + cut(place, 1) + "\u2026,  " +
                                     sky->clockText(base->locations().getLoc(base->locations().getHome()).dt);
        if (b.Canvas().TextWidth(shortest) <= s.w - 2 * m) out += " [left out though \"" + shortest + "\" fits at 8 points]";
      } else {
        if (inkLeft < 1 || inkRight > s.w - 2) out += " [ink " + std::to_string(inkLeft) + " - " + std::to_string(inkRight) + " reaches the edge]";
        if (r.isEmpty()) out += " [drawn, but no box kept clear]";
        else if (inkLeft < r.Left - 2 || inkRight > r.Right + 2)
          out += " [ink " + std::to_string(inkLeft) + " - " + std::to_string(inkRight) + " outside the box " + gcWhere(r) + " kept clear]";
      }
      dumpPicture("line " + id);
      EXPECT_TRUE(out.empty()) << id << ":" << out;
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, the line left out on " << leftOut << "\n";
}
}  // namespace

namespace {
// Three planets within a few degrees of each other low over the horizon before dawn (groupings
// found with PyEphem: Mercury, Mars and Saturn in April 2026, Mercury, Venus and Mars in June
// 2028), the group's middle 3, 1 and -1 degrees up, at latitudes 0 to 60 north and south, looking
// at the group and with the group at either edge of the picture: a planet over the horizon has its
// name clear of the ground, one under the ground has none in the sky.
TEST_F(SkyGroundCaptions, PlanetsGroupedLowOverTheHorizonKeepTheirNamesClearOfTheGround) {
  const struct {
    double lat;
    int y, mo, d, hh, mm;
    double alt;
  } moments[] = {
      {0, 2026, 4, 19, 2, 52, 3.0},  // Mer+Mar+Sat rise, sun -16.5, Mer 3.8 Mar 3.2 Sat 2.2
      {0, 2026, 4, 19, 2, 36, -1.0},  // Mer+Mar+Sat rise, sun -20.4, Mer -0.2 Mar -0.8 Sat -1.8
      {20, 2026, 4, 19, 2, 44, 1.0},  // Mer+Mar+Sat rise, sun -13.4, Mer 1.7 Mar 1.8 Sat 0.6
      {-20, 2026, 4, 19, 2, 56, 3.0},  // Mer+Mar+Sat rise, sun -18.5, Mer 4.6 Mar 3.3 Sat 2.7
      {-20, 2026, 4, 19, 2, 40, -1.0},  // Mer+Mar+Sat rise, sun -22.2, Mer 0.8 Mar -0.5 Sat -1.1
      {40, 2026, 4, 19, 2, 44, 1.0},  // Mer+Mar+Sat rise, sun -6.8, Mer 1.3 Mar 2.2 Sat 0.9
      {-40, 2026, 4, 19, 3, 0, 3.0},  // Mer+Mar+Sat rise, sun -18.4, Mer 4.5 Mar 2.7 Sat 2.5
      {-40, 2026, 4, 19, 2, 40, -1.0},  // Mer+Mar+Sat rise, sun -22.3, Mer 0.7 Mar -1.1 Sat -1.3
      {-60, 2026, 4, 19, 2, 56, 1.0},  // Mer+Mar+Sat rise, sun -17.5, Mer 2.5 Mar 0.4 Sat 0.7
      {0, 2026, 4, 21, 2, 52, 3.0},  // Mer+Mar+Sat rise, sun -16.3, Mer 3.0 Mar 3.8 Sat 4.0
      {0, 2026, 4, 21, 2, 36, -1.0},  // Mer+Mar+Sat rise, sun -20.2, Mer -1.0 Mar -0.2 Sat -0.0
      {20, 2026, 4, 21, 2, 40, 1.0},  // Mer+Mar+Sat rise, sun -13.9, Mer 0.4 Mar 1.6 Sat 1.3
      {-20, 2026, 4, 21, 2, 56, 3.0},  // Mer+Mar+Sat rise, sun -18.6, Mer 3.3 Mar 3.6 Sat 4.3
      {-20, 2026, 4, 21, 2, 36, -1.0},  // Mer+Mar+Sat rise, sun -23.3, Mer -1.4 Mar -1.1 Sat -0.4
      {40, 2026, 4, 21, 2, 40, 1.0},  // Mer+Mar+Sat rise, sun -6.9, Mer 0.7 Mar 2.3 Sat 1.5
      {-40, 2026, 4, 21, 3, 0, 3.0},  // Mer+Mar+Sat rise, sun -18.8, Mer 3.0 Mar 2.7 Sat 3.8
      {-40, 2026, 4, 21, 2, 40, -1.0},  // Mer+Mar+Sat rise, sun -22.6, Mer -0.8 Mar -1.1 Sat -0.0
      {-60, 2026, 4, 21, 3, 0, 1.0},  // Mer+Mar+Sat rise, sun -17.6, Mer 1.5 Mar 0.6 Sat 2.0
      {0, 2028, 6, 17, 2, 52, 3.0},  // Mer+Ven+Mar rise, sun -15.8, Mer 1.8 Ven 6.2 Mar 3.8
      {0, 2028, 6, 17, 2, 32, -1.0},  // Mer+Ven+Mar rise, sun -20.3, Mer -3.0 Ven 1.4 Mar -0.8
      {20, 2028, 6, 17, 2, 12, 1.0},  // Mer+Ven+Mar rise, sun -15.0, Mer -1.4 Ven 3.1 Mar 2.0
      {-20, 2028, 6, 17, 3, 20, 3.0},  // Mer+Ven+Mar rise, sun -16.8, Mer 2.1 Ven 5.8 Mar 2.5
      {-20, 2028, 6, 17, 3, 0, -1.0},  // Mer+Ven+Mar rise, sun -21.3, Mer -2.4 Ven 1.4 Mar -1.9
      {40, 2028, 6, 17, 1, 36, 1.0},  // Mer+Ven+Mar rise, sun -9.2, Mer -1.3 Ven 2.6 Mar 3.0
      {-40, 2028, 6, 17, 4, 4, 3.0},  // Mer+Ven+Mar rise, sun -14.2, Mer 3.2 Ven 5.7 Mar 1.9
      {-40, 2028, 6, 17, 3, 40, -1.0},  // Mer+Ven+Mar rise, sun -18.6, Mer -1.0 Ven 1.6 Mar -2.2
      {-60, 2028, 6, 17, 5, 16, 1.0},  // Mer+Ven+Mar rise, sun -11.3, Mer 1.9 Ven 2.7 Mar -1.0
  };
  const std::vector<TgcSize> sizes = gcLeastSizes();
  int drawn = 0, faulty = 0, leftOut = 0, captioned = 0, next = 0;
  for (const auto& m : moments) {
    const TDateTime when = gcAt(m.y, m.mo, m.d, m.hh, m.mm);
    const std::vector<const char*> group = m.y == 2026 ? std::vector<const char*>{"Mercury", "Mars", "Saturn"}
                                                       : std::vector<const char*>{"Mercury", "Venus", "Mars"};
    make("gcplanets" + std::to_string(int(m.lat)), "P", m.lat, 30, when);
    const TgcSize& s = sizes[size_t(next++) % sizes.size()];
    for (const int view : {0, 1, 2}) {
      setInstant(when);
      base->sun().sun();
      double mb = 0, me = 0;
      for (const char* p : group) {
        std::string lower = p;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        double e = 0, b = 0;
        base->sun().NamedPlanet(e, b, lower);
        mb += b * 180 / M_PI / 3, me += e * 180 / M_PI / 3;
      }
      const int x = view == 0 ? s.w / 2 : view == 1 ? int(40 * s.scale) : s.w - int(40 * s.scale);
      draw(s, bearingPutting(mb, me, x, s));
      ++drawn;
      char at[96];
      std::snprintf(at, sizeof at, "%g N 30 E, %04d-%02d-%02d %02d:%02d UTC (group at %.1f), ", m.lat, m.y, m.mo, m.d,
                    m.hh, m.mm, m.alt);
      const std::string id = at + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                             std::to_string(int(s.scale * 100)) + "%, view " + std::to_string(view);
      std::string out;
      for (const char* p : group) {
        std::string lower = p;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        double e = 0, b = 0;
        base->sun().NamedPlanet(e, b, lower);
        int px = 0, py = 0;
        if (!(e > -0.1) || !sky->inView(b * 180 / M_PI, e * 180 / M_PI, px, py)) continue;
        int r = 0;
        for (const TRect& d : sky->lastDiscs)
          if (std::abs((d.Left + d.Right) / 2 - px) <= 1 && std::abs((d.Top + d.Bottom) / 2 - py) <= 1) r = d.width() / 2;
        const bool tracked = std::string(p) != "Saturn";
        out += judgeBody(s, p, px, py, r, tracked ? clWhite : TColor(0x808080), true, false, leftOut, captioned);
      }
      if (!out.empty()) {
        ++faulty;
        dumpPicture("planets " + id);
        ADD_FAILURE() << id << ":" << out;
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault; " << captioned
            << " names by a planet in sight, " << leftOut << " planets in sight well inside the picture left without one\n";
}
}  // namespace

namespace {
// A constellation name every 5 degrees of the sky, at night and in twilight, at the equator, the
// middle latitudes, the far south and by the north pole, looking round at four bearings, on the
// least page and just above it at every scale: no name written reaches under the horizon, by its
// placement or by the ground's pixels in its box, and each name written shows its yellow.
TEST_F(SkyGroundCaptions, ConstellationNamesAlongTheHorizonStayWholeOverTheGround) {
  std::vector<std::tuple<std::string, double, double>> names;
  for (int lon = 0; lon < 360; lon += 5)
    for (int lat = -85; lat <= 85; lat += 5)
      names.emplace_back("Lyra " + std::to_string(lon) + " " + std::to_string(lat), lon, lat);
  const struct {
    const char* place;
    double lat, lng;
    int y, mo, d, hh, mm;
  } moments[] = {{"Equator", 0, 36.8, 2027, 3, 20, 20, 0},   {"Equator dusk", 0, 36.8, 2027, 3, 20, 16, 5},
                 {"45 N", 45, 7.7, 2027, 10, 5, 23, 30},      {"45 N dawn", 45, 7.7, 2027, 10, 5, 5, 10},
                 {"70 S", -70, 11.8, 2027, 6, 10, 0, 0},      {"North pole", 89.9, 0, 2027, 12, 21, 12, 0}};
  const std::vector<TgcSize> sizes = gcLeastSizes();
  int drawn = 0, faulty = 0, written = 0, next = 0;
  for (const auto& m : moments) {
    const TDateTime when = gcAt(m.y, m.mo, m.d, m.hh, m.mm);
    make("gcnames" + std::to_string(next), m.place, m.lat, m.lng, when, names);
    for (const double bearing : {0.0, 90.0, 180.0, 270.0}) {
      const TgcSize& s = sizes[size_t(next++) % sizes.size()];
      setInstant(when);
      draw(s, bearing);
      ++drawn;
      const std::string id = std::string(m.place) + " " + std::to_string(m.y) + "-" + std::to_string(m.mo) + "-" +
                             std::to_string(m.d) + " " + std::to_string(m.hh) + ":" + std::to_string(m.mm) + " UTC, " +
                             std::to_string(s.w) + "x" + std::to_string(s.h) + " at " + std::to_string(int(s.scale * 100)) +
                             "%, towards " + std::to_string(int(bearing));
      std::string out;
      for (const auto& n : sky->lastNames) {
        ++written;
        if (boxUnderHorizon(n.box)) out += " [" + n.name + " at " + gcWhere(n.box) + " reaches under the horizon]";
        if (const int g = groundRows(n.box); g > 0)
          out += " [" + n.name + " at " + gcWhere(n.box) + ": the ground fills " + std::to_string(g) + " of its rows]";
      }
      if (!out.empty() || std::getenv("KESTROVA_GC_DUMPALL")) dumpPicture("names " + id);
      if (!out.empty()) {
        ++faulty;
        ADD_FAILURE() << id << ":" << out;
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault; " << written << " names written\n";
}
}  // namespace

namespace {
// The sunrise and sunset captions, looking round the horizon every 30 degrees at the moments of
// the sweep above (every ninth): a caption written stands whole inside the picture and clear of
// the ground, also where its mark lies beyond the picture's edge and the caption is moved in.
TEST_F(SkyGroundCaptions, SunriseAndSunsetCaptionsStayClearOfTheGroundLookingRound) {
  const std::vector<TgcMoment> moments = gcMoments();
  ASSERT_GT(moments.size(), 100u);
  const std::vector<TgcSize> sizes = gcLeastSizes();
  int drawn = 0, faulty = 0, written = 0;
  size_t next = 0;
  std::vector<TgcJob> jobs;
  std::vector<TDateTime> placeFrom(moments.size());  // the first moment of each moment's place
  for (size_t i = 0; i < moments.size(); i += 9) {
    const TgcMoment& m = moments[i];
    placeFrom[i] = i > 0 && moments[i - 9].place == m.place ? placeFrom[i - 9] : gcAt(m.y, m.mo, m.d, m.hh, m.mm);
    for (int bearing = 0; bearing < 360; bearing += 30) jobs.push_back({i, bearing, next++ % sizes.size()});
  }
  std::string built;
  for (const TgcJob& job : gcBySize(jobs, [&](size_t i) { return moments[i].place; })) {
    const TgcMoment& m = moments[job.moment];
    const TDateTime when = gcAt(m.y, m.mo, m.d, m.hh, m.mm);
    if (built != m.place) {
      make("gcrise" + m.place, m.place, m.lat, m.lng, placeFrom[job.moment]);
      built = m.place;
    }
    const int bearing = job.step;
    const TgcSize& s = sizes[job.size];
    setInstant(when);
    draw(s, bearing);
    ++drawn;
    char at[96];
    std::snprintf(at, sizeof at, " (%.2f, %.2f) %04d-%02d-%02d %02d:%02d UTC, ", m.lat, m.lng, m.y, m.mo, m.d, m.hh, m.mm);
    const std::string id = m.place + at + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                           std::to_string(int(s.scale * 100)) + "%, towards " + std::to_string(bearing);
    std::string out;
    for (const TRect& r : sky->lastRiseSetBoxes) {
      if (r.Right <= 0 || r.Left >= s.w || r.Bottom <= 0 || r.Top >= s.h) continue;
      ++written;
      if (!(r.Left >= 0 && r.Top >= 0 && r.Right <= s.w && r.Bottom <= s.h)) out += " [caption at " + gcWhere(r) + " cut]";
      if (boxUnderHorizon(r)) out += " [caption at " + gcWhere(r) + " reaches under the horizon]";
      if (const int g = groundRows(r); g > 0)
        out += " [caption at " + gcWhere(r) + ": the ground fills " + std::to_string(g) + " of its rows]";
    }
    if (!out.empty()) {
      ++faulty;
      dumpPicture("riseset " + id);
      ADD_FAILURE() << id << ":" << out;
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault; " << written << " captions written\n";
}
}  // namespace

namespace {
// The line at the bottom with a place name written right to left (Arabic, Hebrew), whole or
// shortened with "…": the time and date keep their place at the line's end, as with a name
// written left to right. The end of the line (", " and the time and date) is compared pixel for
// pixel with the same picture under a Latin name.
TEST_F(SkyGroundCaptions, ARightToLeftPlaceNameLeavesTheTimeAndDateInTheirPlace) {
  const struct {
    const char* latin;
    const char* rtl;
    TgcSize size;
  } cases[] = {{"Rabat", "الرباط", {1920, 1080, 1}},
               {"Jerusalem", "ירושלים", {1920, 1080, 1}},
               // Scripts and digits mixed, the name ending right to left.
               {"Tel Aviv 2 Yafo", "Tel Aviv 2 תל אביב", {1366, 680, 2}},
               {"Rabat", "الرباط", {1280, 600, 2}},
               // Shortened on the least page at 200 %.
               {"Casablanca Settat Rabat Sale Kenitra Marrakech Safi Agadir Tangier Tetouan Fes Meknes Oujda",
                "الدار البيضاء سطات الرباط سلا القنيطرة مراكش آسفي أكادير طنجة تطوان فاس مكناس وجدة", {1280, 600, 2}}};
  const TDateTime when = gcAt(2027, 12, 21, 0, 0);
  for (const auto& c : cases) {
    const std::string id = std::string(c.rtl) + " against " + c.latin + ", 60 N 10 E, 2027-12-21 00:00 UTC, " +
                           std::to_string(c.size.w) + "x" + std::to_string(c.size.h) + " at " +
                           std::to_string(int(c.size.scale * 100)) + "%";
    SCOPED_TRACE(id);
    std::vector<TColor> band[2];
    int tw = 0, m = 0, top = 0;
    for (const int k : {0, 1}) {
      make("gcbidi" + std::to_string(k), k ? c.rtl : c.latin, 60, 10, when);
      setInstant(when);
      base->sun().sun();
      draw(c.size, base->sun().getSunB() + 180);
      dumpPicture("bidi " + std::to_string(k) + " " + id);
      TdeviceScaleScope scale(os, c.size.scale);
      TBitmap b;
      b.SetPixelFormat(pf24bit);
      b.SetSize(10, 10);
      b.Canvas().Font.setName(os->fontname());
      b.Canvas().Font.setSize(os->fontsize(13));
      tw = b.Canvas().TextWidth(",  " + sky->clockText(base->locations().getLoc(base->locations().getHome()).dt));
      m = os->gp(8);
      top = c.size.h - os->gp(36);
      for (int y = top; y < c.size.h; ++y)
        for (int x = c.size.w - m - tw; x < c.size.w - m; ++x) band[k].push_back(bm.Canvas().Pixels(x, y));
    }
    ASSERT_EQ(band[0].size(), band[1].size());
    int differ = 0;
    for (size_t i = 0; i < band[0].size(); ++i) differ += band[0][i] != band[1][i];
    EXPECT_EQ(differ, 0) << "the last " << tw << " pixels of the line differ in " << differ << " pixels";
  }
}
}  // namespace

namespace {
// Every line that puts a user's place name before a time (the sky's line at the bottom, the
// Astronomical data page's home line, a one-line map and wall-clock label, the time query's
// heading), laid out in the program's face: whatever script the name is in, the text before it
// stands on its left, the time and what follows stand on its right in their own order, and the
// line reads left to right.
TEST_F(SkyGroundCaptions, APlaceNameInALineLeavesTheWordsAndNumbersRoundItInTheirOrder) {
  const TDateTime when = gcAt(2027, 12, 21, 0, 0);
  make("gcplaces", "P", 60, 10, when);
  base->locations().setTime(when);
  TclockPage page(nullptr, *base);
  page.fancy->ftime = 45000 + 16 / 24.0;
  TLogFont lf;
  lf.faceName = os->fontname();
  lf.height = -24;
  const auto font = realizeFont(lf);
  TfixedTime query(nullptr, 1);
  const char* names[] = {"London", "ירושלים", "الرباط", "ירושלים 2", "Tel Aviv תל אביב", "القدس Jerusalem 3",
                         "(الرباط)", "2027",
                         // Digits, neutrals and a Latin word at a right-to-left name's ends: read as
                         // the name alone reads, not joined to the words beside it.
                         "ירושלים.", "2 ירושלים", "مدينة Tel Aviv"};
  for (const char* name : names) {
    Tlocations& l = base->locations();
    l.getLoc(l.getHome()).name = name;
    l.homeplace = name;
    const struct {
      const char* id;
      std::string line;
    } lines[] = {{"the sky's line at the bottom", sky->captionLine(l.getLoc(l.getHome()).dt)},
                 {"the data page's home line", page.homeLine()},
                 {"a one-line label", Tlocations::labelLine(name, "16:00")},
                 {"the time query's heading", [&] {
                    query.homeplace = name;
                    return query.heading();
                  }()}};
    for (const auto& c : lines) {
      SCOPED_TRACE(std::string(c.id) + " with \"" + name + "\": " + c.line);
      const std::u32string text = toUtf32(c.line), own = toUtf32(name);
      const size_t at = text.find(own);
      ASSERT_NE(at, std::u32string::npos);
      const TTextLine laid = layOutLine(*font, text, 0);
      ASSERT_EQ(laid.chars.size(), text.size());
      EXPECT_FALSE(laid.rightToLeft);
      int nameLeft = INT32_MAX, nameRight = INT32_MIN;
      for (size_t i = at; i < at + own.size(); ++i)
        nameLeft = std::min(nameLeft, laid.chars[i].left), nameRight = std::max(nameRight, laid.chars[i].right);
      int before = INT32_MIN;
      for (size_t i = 0; i < text.size(); ++i) {
        if (i >= at && i < at + own.size()) continue;
        if (text[i] == U' ' || laid.chars[i].left == laid.chars[i].right) continue;
        const TCharPlace& p = laid.chars[i];
        if (i < at) {
          EXPECT_LE(p.right, nameLeft) << "character " << i << " before the name stands in or after it";
        } else {
          EXPECT_GE(p.left, nameRight) << "character " << i << " after the name stands in or before it";
        }
        if (i > at) {
          EXPECT_GE(p.left, before) << "character " << i << " out of its order";
          before = p.right;
        }
      }
      // The name's own characters in the order they take when it is laid out alone.
      auto order = [](const TTextLine& l, size_t from, size_t n) {
        std::vector<size_t> o;
        for (size_t i = from; i < from + n; ++i)
          if (l.chars[i].left != l.chars[i].right) o.push_back(i - from);
        std::stable_sort(o.begin(), o.end(), [&](size_t a, size_t b) { return l.chars[from + a].left < l.chars[from + b].left; });
        return o;
      };
      EXPECT_EQ(order(laid, at, own.size()), order(layOutLine(*font, own, 0), 0, own.size())) << "the name reads otherwise than alone";
    }
  }
}
}  // namespace

namespace {
// The compass rose lies on the ground: drawn again with a blank rose, the picture may change only
// under the horizon. Looking round every 20 degrees, day, twilight and night, at the least page and
// just above it at every scale and on large screens.
TEST_F(SkyGroundCaptions, TheCompassRoseIsDrawnOnlyOnTheGround) {
  const struct {
    const char* place;
    double lat, lng;
    int y, mo, d, hh, mm;
  } moments[] = {{"Noon 45 N", 45, 7.7, 2027, 6, 10, 11, 30}, {"Dusk 45 N", 45, 7.7, 2027, 6, 10, 19, 45},
                 {"Night 10 S", -10, -48, 2027, 9, 23, 3, 0}};
  std::vector<TgcSize> sizes = gcLeastSizes();
  sizes.push_back({1920, 1080, 1});
  sizes.push_back({3840, 2160, 2});
  sizes.push_back({768, 1366, 1});
  int drawn = 0, faulty = 0, next = 0;
  for (const auto& m : moments) {
    const TDateTime when = gcAt(m.y, m.mo, m.d, m.hh, m.mm);
    make(std::string("gcrose") + std::to_string(next), m.place, m.lat, m.lng, when);
    for (int bearing = 0; bearing < 360; bearing += 20) {
      const TgcSize& s = sizes[size_t(next++) % sizes.size()];
      std::vector<TColor> with;
      for (const bool blank : {false, true}) {
        if (blank) {
          sky->northBM->Canvas().Brush.Color = clWhite;
          sky->northBM->Canvas().Brush.Style = bsSolid;
          sky->northBM->Canvas().FillRect({0, 0, sky->northBM->Width(), sky->northBM->Height()});
        }
        setInstant(when);
        draw(s, bearing);
        if (!blank) {
          with.resize(size_t(s.w) * s.h);
          for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) with[size_t(y) * s.w + x] = bm.Canvas().Pixels(x, y);
        }
      }
      sky->northBM = sky->GenerateNorthPoint();
      ++drawn;
      int n = 0;
      TRect box{s.w, s.h, 0, 0};
      for (int x = 0; x < s.w; ++x) {
        const double hor = horizonAt(x);
        for (int y = 0; y < std::min(double(s.h), hor - 2); ++y)
          if (bm.Canvas().Pixels(x, y) != with[size_t(y) * s.w + x]) {
            ++n;
            box = TRect{std::min(box.Left, x), std::min(box.Top, y), std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
          }
      }
      const std::string id = std::string(m.place) + ", " + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                             std::to_string(int(s.scale * 100)) + "%, towards " + std::to_string(bearing);
      if (n > 0) {
        ++faulty;
        dumpPicture("rose " + id);
        ADD_FAILURE() << id << ": " << n << " pixels of the rose in the sky, within " << gcWhere(box);
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with the rose in the sky\n";
}
}  // namespace

namespace {
// The Earth's shadow lies opposite the sun: while the sun climbs from the horizon the shadow's
// rings sink under the ground. Looking at it, at the equator in the first two hours of the day,
// on the least page and just above it at every scale: its caption is written only while a ring
// shows over the horizon.
TEST_F(SkyGroundCaptions, TheEarthsShadowUnderTheGroundHasNoCaptionInTheSky) {
  const TDateTime day = gcAt(2027, 3, 20, 3, 30);
  make("gcshadow", "Equator", 0, 36.8, day);
  const std::vector<TgcSize> sizes = gcLeastSizes();
  int drawn = 0, faulty = 0;
  for (int minutes = 0; minutes <= 120; minutes += 6) {
    const TDateTime when = day + minutes / 1440.0;
    for (const TgcSize& s : sizes) {
      setInstant(when);
      base->sun().sun();
      base->sun().Moon();
      const double b = base->sun().getSunB() + 180, e = -base->sun().getSunE();
      draw(s, b);
      ++drawn;
      int x = 0, y = 0;
      if (!sky->inView(b, e, x, y)) continue;
      Tsun& sun = base->sun();
      if (!(sun.MoonDiameter() > 0)) continue;
      const int c = int(std::nearbyint(sun.PenUmbraRadius() / (sun.MoonDiameter() / 2) * 6));
      if (y - c < horizonAt(x) + 1) continue;  // a ring shows
      const int tw = captionWidth(s, "Earth shadow");
      for (const TRect& r : bodyCaptions())
        if (std::abs(r.width() - tw) <= 1 && boxInSky(r) && std::abs((r.Left + r.Right) / 2 - x) < tw + c + 60 * s.scale) {
          char at[64];
          std::snprintf(at, sizeof at, "0 N 36.8 E, 2027-03-20 %02d:%02d UTC (sun at %.1f), ", 3 + (30 + minutes) / 60,
                        (30 + minutes) % 60, -e);
          const std::string id = at + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                                 std::to_string(int(s.scale * 100)) + "%";
          ++faulty;
          dumpPicture("shadow " + id);
          ADD_FAILURE() << id << ": \"Earth shadow\" at " << gcWhere(r) << " in the sky, its rings (radius " << c
                        << ") round " << x << "," << y << " under the horizon at " << int(horizonAt(x));
        }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault\n";
}
}  // namespace

namespace {
// The sun path's hour numbers on steep and upright paths (the equator and the tropics near the
// equinoxes and solstices, looking at the sun through the morning and afternoon) at every scale up
// to 200 %, on the least page, just above it and on large screens: no number's digits lie on a
// dot of the path, and none is crossed by the path's line where this test finds a clear place for
// it (to either side of the path, square to it, at any distance up to three lines and its width,
// moved in from the picture's sides, clear of the line, the dots, the marks and every other caption); where none
// is, the number stands by its own dot.
TEST_F(SkyGroundCaptions, HourNumbersStandClearOfThePathsLineAndDots) {
  const struct {
    const char* place;
    double lat, lng;
    int y, mo, d;
  } days[] = {{"Equator", 0, 36.8, 2027, 3, 20},   {"Equator", 0, 36.8, 2027, 6, 21}, {"Tropic N", 23.4, -82.4, 2027, 6, 21},
              {"Tropic S", -23.4, -46.6, 2027, 12, 21}, {"10 S", -10, -48, 2027, 9, 23}};
  std::vector<TgcSize> sizes = gcLeastSizes();
  sizes.push_back({1920, 1080, 2});
  sizes.push_back({3840, 2160, 2});
  sizes.push_back({1366, 768, 2});
  sizes.push_back({768, 1366, 1.5});
  int drawn = 0, faulty = 0, numbers = 0, next = 0;
  for (const auto& day : days) {
    make("gchours" + std::to_string(next), day.place, day.lat, day.lng, gcAt(day.y, day.mo, day.d, 12, 0));
    for (int hour = 0; hour < 24; hour += 1) {
      const TDateTime when = gcAt(day.y, day.mo, day.d, hour, 20);
      setInstant(when);
      base->sun().sun();
      if (base->sun().getSunE() < 2) continue;
      const TgcSize& s = sizes[size_t(next++) % sizes.size()];
      draw(s, base->sun().getSunB());
      ++drawn;
      auto meets = [](TPoint a, TPoint b, const TRect& r) {
        for (int k = 0; k <= 64; ++k) {
          const double x = a.X + (b.X - a.X) * k / 64.0, y = a.Y + (b.Y - a.Y) * k / 64.0;
          if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
        }
        return false;
      };
      // Where the digits' ink lies in a cell (the cell holds the font's whole line height).
      int inkTop = 0, inkBottom = 0, ascent = 0, descent = 0, nearDot = 0;
      {
        TdeviceScaleScope scale(os, s.scale);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(200, 200);
        b.Canvas().Brush.Color = clWhite;
        b.Canvas().FillRect({0, 0, 200, 200});
        b.Canvas().Font.setName(os->fontname());
        b.Canvas().Font.setSize(os->fontsize(9));
        b.Canvas().Font.Color = clBlack;
        b.Canvas().Brush.Style = bsClear;
        ascent = b.Canvas().Handle()->textMetrics().ascent;
        descent = b.Canvas().Handle()->textMetrics().descent;
        nearDot = os->gp(8);
        b.Canvas().TextOut(10, 10, "0123456789");  // top-aligned: the cell's top at 10
        inkTop = 200, inkBottom = 0;
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 200; ++x)
            if (b.Canvas().Pixels(x, y) != clWhite) inkTop = std::min(inkTop, y - 10), inkBottom = std::max(inkBottom, y - 10 + 1);
      }
      // A segment through a box, exactly (the box's pixels as a closed area).
      auto crosses = [](TPoint a, TPoint b, const TRect& r) {
        double t0 = 0, t1 = 1;
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        const double p[] = {-dx, dx, -dy, dy}, q[] = {a.X - (r.Left - 0.5), (r.Right - 0.5) - a.X, a.Y - (r.Top - 0.5), (r.Bottom - 0.5) - a.Y};
        for (int k = 0; k < 4; ++k) {
          if (p[k] == 0) {
            if (q[k] < 0) return false;
          } else if (p[k] < 0) {
            t0 = std::max(t0, q[k] / p[k]);
          } else {
            t1 = std::min(t1, q[k] / p[k]);
          }
        }
        return t0 <= t1;
      };
      // A clear place for the number of cell h by the dot at c, square to the path at c.
      auto clearPlace = [&](const TRect& h, TPoint c) {
        TPoint from = c, to = c;
        for (const auto& [a, b] : sky->lastPath) {
          if (b.X == c.X && b.Y == c.Y) from = a;
          if (a.X == c.X && a.Y == c.Y) to = b;
        }
        const double len = std::hypot(to.X - from.X, to.Y - from.Y);
        if (len == 0) return TRect{};
        const double nx = -(to.Y - from.Y) / len, ny = (to.X - from.X) / len;
        const int w = h.width(), lh = ascent + descent;
        for (int d = 0; d <= 3 * lh + w; d += 2)
          for (const int side : {1, -1}) {
            const int cx = std::clamp(int(std::lround(c.X + side * nx * d)), w / 2, s.w - (w - w / 2));
            const int base = int(std::lround(c.Y + side * ny * d)) + (ascent - descent) / 2;
            const TRect p{cx - w / 2, base - ascent, cx - w / 2 + w, base + descent};
            if (p.Top < 0 || p.Bottom > s.h) continue;
            const TRect wide{p.Left - 1, p.Top - 1, p.Right + 1, p.Bottom + 1};
            auto same = [&](const TRect& b) {
              return std::abs(b.Left - h.Left) <= 2 && std::abs(b.Top - h.Top) <= 2 && std::abs(b.Right - h.Right) <= 2 &&
                     std::abs(b.Bottom - h.Bottom) <= 2;
            };
            if (std::any_of(sky->captionBoxes.begin(), sky->captionBoxes.end(),
                            [&](const TRect& b) { return !same(b) && !b.intersected(wide).isEmpty(); }))
              continue;
            if (std::any_of(sky->lastPath.begin(), sky->lastPath.end(), [&](const auto& g) { return crosses(g.first, g.second, wide); }))
              continue;
            // The renderer moves a number that comes within a pixel or two of a mark.
            const TRect byMark{wide.Left - nearDot, wide.Top, wide.Right + nearDot, wide.Bottom};
            if (std::any_of(sky->lastMarks.begin(), sky->lastMarks.end(), [&](const auto& g) { return crosses(g.first, g.second, byMark); }))
              continue;
            return p;
          }
        return TRect{};
      };
      std::string out;
      for (const TRect& h : sky->lastHourBoxes) {
        ++numbers;
        const TRect ink{h.Left + 1, h.Top + inkTop, h.Right - 1, h.Top + inkBottom};
        for (const TRect& dot : sky->hourDots)
          if (!dot.intersected(ink).isEmpty()) {
            out += " [number at " + gcWhere(h) + " on the dot at " + gcWhere(dot) + "]";
            break;
          }
        for (const auto& [a, b] : sky->lastPath) {
          if (!meets(a, b, ink)) continue;
          const std::string crossing = " [number at " + gcWhere(h) + " crossed by the path from " + std::to_string(a.X) + "," +
                                       std::to_string(a.Y) + " to " + std::to_string(b.X) + "," + std::to_string(b.Y);
          // Its own dot: the whole-hour dot nearest to it.
          TRect own;
          double best = 1e18;
          for (const TRect& dot : sky->hourDots)
            if (const double dist = std::hypot((dot.Left + dot.Right - h.Left - h.Right) / 2.0, (dot.Top + dot.Bottom - h.Top - h.Bottom) / 2.0);
                dist < best)
              best = dist, own = dot;
          if (own.isEmpty()) break;
          if (const TRect clear = clearPlace(h, TPoint{(own.Left + own.Right) / 2, (own.Top + own.Bottom) / 2}); !clear.isEmpty())
            out += crossing + ", though " + gcWhere(clear) + " is clear]";
          else if (TRect{h.Left - nearDot, h.Top - nearDot, h.Right + nearDot, h.Bottom + nearDot}.intersected(own).isEmpty())
            out += crossing + ", away from its dot at " + gcWhere(own) + "]";
          break;
        }
      }
      char at[96];
      std::snprintf(at, sizeof at, " (%.1f, %.1f) %04d-%02d-%02d %02d:20 UTC, ", day.lat, day.lng, day.y, day.mo, day.d, hour);
      const std::string id = day.place + std::string(at) + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                             std::to_string(int(s.scale * 100)) + "%";
      if (!out.empty()) {
        ++faulty;
        dumpPicture("hours " + id);
        ADD_FAILURE() << id << ":" << out;
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault; " << numbers << " hour numbers\n";
}
}  // namespace

namespace {
// The night image covers the whole sky: at night no patch over the horizon is left black (the
// colour the canvas is filled with first), least of all round the zenith, where the image's
// cells narrow to slivers. Looking round every 30 degrees, at the least page and just above it
// at every scale and on large screens, at several latitudes; in twilight too.
TEST_F(SkyGroundCaptions, TheNightSkyLeavesNoPixelBlackOverTheHorizon) {
  std::vector<TgcSize> sizes = gcLeastSizes();
  sizes.push_back({1920, 1080, 1});
  sizes.push_back({2560, 1440, 1.5});
  sizes.push_back({768, 1366, 1});
  sweepNightSky({{"Night 45 N", 45, 7.7, 2027, 12, 21, 0, 0},
                 {"Night equator", 0, 36.8, 2027, 3, 20, 21, 0},
                 {"Night 70 S", -70, 11.8, 2027, 6, 10, 0, 0},
                 {"Dusk 45 N", 45, 7.7, 2027, 6, 10, 19, 50},
                 {"Night north pole", 89.9, 0, 2027, 12, 21, 12, 0}},
                sizes, 0, 30, "black", true);
}
}  // namespace

namespace {
// The line at the bottom with place names of many kinds written right to left or mixed: Hebrew,
// Arabic, Persian and Urdu; with digits (European and Arabic-Indic), with Latin words inside or
// first, with neutral punctuation at either end, shortened with "…", under a region, and carrying
// direction marks of their own. Whatever the name, the end of the line (", " and the time and
// date) is the same pixels as under a Latin name, at the least page at 100 % and 200 % and on a
// large screen.
TEST_F(SkyGroundCaptions, TheTimeAndDateStayAtTheLinesEndWhateverTheNamesDirection) {
  const char* names[] = {
      "تهران", "کراچی", "יְרוּשָׁלַיִם", "ירושלים 2", "2 ירושלים", "القاهرة ٦", "١٠ رمضان", "مدينة Tel Aviv",
      "Jerusalem ירושלים", "ירושלים.", ".ירושלים", "(ירושלים)", "ירושלים (", "-الرباط", "الرباط -", "Israel|ירושלים",
      "\u202Bירושלים", "ירושלים\u200F", "\u2069ירושלים",
      // Shortened on the least page: only the name's start is written, with "…".
      "کراچی حیدرآباد سکھر لاڑکانہ نواب شاہ میرپور خاص ٹھٹھہ بدین سانگھڑ خیرپور دادو جیکب آباد شکارپور",
      "شهرستان تهران استان البرز کرج ۱۲۳ قزوین زنجان همدان کرمانشاه ایلام لرستان خوزستان"};
  const TgcSize sizes[] = {{640, 300, 1}, {1280, 600, 2}, {1920, 1080, 1}};
  const TDateTime when = gcAt(2027, 12, 21, 0, 0);
  int drawn = 0, faulty = 0;
  for (const TgcSize& s : sizes) {
    std::vector<TColor> reference;
    for (int k = -1; k < int(std::size(names)); ++k) {
      const std::string name = k < 0 ? "London" : names[k];
      const std::string id = "\"" + name + "\", 60 N 10 E, 2027-12-21 00:00 UTC, " + std::to_string(s.w) + "x" +
                             std::to_string(s.h) + " at " + std::to_string(int(s.scale * 100)) + "%";
      SCOPED_TRACE(id);
      make("gcrtl" + std::to_string(drawn), name, 60, 10, when);
      setInstant(when);
      base->sun().sun();
      draw(s, base->sun().getSunB() + 180);
      ++drawn;
      TdeviceScaleScope scale(os, s.scale);
      TBitmap b;
      b.SetPixelFormat(pf24bit);
      b.SetSize(10, 10);
      b.Canvas().Font.setName(os->fontname());
      b.Canvas().Font.setSize(os->fontsize(13));
      const int tw = b.Canvas().TextWidth(",  " + sky->clockText(base->locations().getLoc(base->locations().getHome()).dt));
      const int m = os->gp(8), top = s.h - os->gp(36);
      std::vector<TColor> band;
      for (int y = top; y < s.h; ++y)
        for (int x = s.w - m - tw; x < s.w - m; ++x) band.push_back(bm.Canvas().Pixels(x, y));
      if (k < 0) {
        reference = band;
        continue;
      }
      int differ = 0;
      for (size_t i = 0; i < band.size(); ++i) differ += band[i] != reference[i];
      if (differ > 0) {
        ++faulty;
        dumpPicture("rtl " + id);
        ADD_FAILURE() << id << ": the last " << tw << " pixels of the line differ in " << differ
                      << " pixels from the line under \"London\"";
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with the line's end moved\n";
}
}  // namespace

namespace {
void SkyGroundCaptions::hourSweep(const std::vector<TgcHourDay>& days, const std::vector<TgcSize>& sizes,
                                  const std::vector<int>& minutes, const std::string& tag) {
  int drawn = 0, faulty = 0, numbers = 0, next = 0, centred = 0;
  for (const auto& day : days) {
    make(tag + std::to_string(next), day.place, day.lat, day.lng, gcAt(day.y, day.mo, day.d, 12, 0));
    for (int hm = 0; hm < 24 * int(minutes.size()); ++hm) {
      const int hour = hm / int(minutes.size()), minute = minutes[size_t(hm) % minutes.size()];
      const TDateTime when = gcAt(day.y, day.mo, day.d, hour, minute);
      setInstant(when);
      base->sun().sun();
      if (base->sun().getSunE() < 2) continue;
      const TgcSize& s = sizes[size_t(next++) % sizes.size()];
      {
        TdeviceScaleScope scale(os, s.scale);
        bm.SetPixelFormat(pf24bit);
        bm.SetSize(s.w, s.h);
        sky->setView(base->sun().getSunB(), day.viewLat);
        base->observer().setDT(dateman->getgmtDt());
        sky->Draw(bm.Canvas(), s.w, s.h);
      }
      ++drawn;
      auto meets = [](TPoint a, TPoint b, const TRect& r) {
        for (int k = 0; k <= 64; ++k) {
          const double x = a.X + (b.X - a.X) * k / 64.0, y = a.Y + (b.Y - a.Y) * k / 64.0;
          if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
        }
        return false;
      };
      int inkTop = 0, inkBottom = 0;
      {
        TdeviceScaleScope scale(os, s.scale);
        TBitmap b;
        b.SetPixelFormat(pf24bit);
        b.SetSize(200, 200);
        b.Canvas().Brush.Color = clWhite;
        b.Canvas().FillRect({0, 0, 200, 200});
        b.Canvas().Font.setName(os->fontname());
        b.Canvas().Font.setSize(os->fontsize(9));
        b.Canvas().Font.Color = clBlack;
        b.Canvas().Brush.Style = bsClear;
        b.Canvas().TextOut(10, 10, "0123456789");
        inkTop = 200, inkBottom = 0;
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 200; ++x)
            if (b.Canvas().Pixels(x, y) != clWhite) inkTop = std::min(inkTop, y - 10), inkBottom = std::max(inkBottom, y - 10 + 1);
      }
      // The dot an hour box belongs to: the whole-hour dot nearest its middle.
      auto ownDot = [&](const TRect& h) {
        TRect best{};
        double bd = 1e9;
        for (const TRect& d : sky->hourDots) {
          const double dd = std::hypot((d.Left + d.Right - h.Left - h.Right) / 2.0, (d.Top + d.Bottom - h.Top - h.Bottom) / 2.0);
          if (dd < bd) bd = dd, best = d;
        }
        return best;
      };
      auto blocked = [&](const TRect& ink, const TRect& own, const TRect& self) {
        for (const TRect& dot : sky->hourDots)
          if (!dot.intersected(ink).isEmpty()) return std::string(" on the dot at ") + gcWhere(dot);
        for (const auto& [a, b] : sky->lastPath)
          if (meets(a, b, ink))
            return " crossed by the path from " + std::to_string(a.X) + "," + std::to_string(a.Y) + " to " +
                   std::to_string(b.X) + "," + std::to_string(b.Y);
        for (const TRect& c : sky->captionBoxes)
          if (c != self && c != own && !c.intersected(ink).isEmpty()) return std::string(" on a caption at ") + gcWhere(c);
        return std::string();
      };
      std::string out;
      for (const TRect& h : sky->lastHourBoxes) {
        ++numbers;
        const TRect ink{h.Left + 1, h.Top + inkTop, h.Right - 1, h.Top + inkBottom};
        const TRect own = ownDot(h);
        // Only the line and the dots count against the number itself (captions may have come after it).
        std::string why;
        for (const TRect& dot : sky->hourDots)
          if (!dot.intersected(ink).isEmpty()) why = " on the dot at " + gcWhere(dot);
        for (const auto& [a, b] : sky->lastPath)
          if (why.empty() && meets(a, b, ink))
            why = " crossed by the path from " + std::to_string(a.X) + "," + std::to_string(a.Y) + " to " + std::to_string(b.X) +
                  "," + std::to_string(b.Y);
        if (why.empty() || !boxInSky(h)) continue;  // a number under the ground is not seen
        // A clear place beside its dot (within a cell and a half)?
        const int cw = h.width(), ch = h.height(), ox = (own.Left + own.Right) / 2, oy = (own.Top + own.Bottom) / 2;
        std::string clear;
        for (int dy = -3 * ch / 2; dy <= 3 * ch / 2 && clear.empty(); dy += std::max(1, ch / 4))
          for (int dx = -3 * cw / 2; dx <= 3 * cw / 2 && clear.empty(); dx += std::max(1, cw / 4)) {
            const TRect cell{ox + dx - cw / 2, oy + dy - ch / 2, ox + dx - cw / 2 + cw, oy + dy - ch / 2 + ch};
            if (cell.Left < 0 || cell.Top < 0 || cell.Right > s.w || cell.Bottom > s.h) continue;
            const TRect cink{cell.Left + 1, cell.Top + inkTop, cell.Right - 1, cell.Top + inkBottom};
            if (blocked(cink, own, h).empty() && boxInSky(cell)) clear = gcWhere(cell);
          }
        if (!clear.empty()) out += " [number at " + gcWhere(h) + why + ", while " + clear + " is clear]";
        else if (std::abs((h.Left + h.Right) / 2 - ox) > 1) out += " [number at " + gcWhere(h) + why + ", no room, not on its dot]";
        else ++centred;
      }
      char at[96];
      std::snprintf(at, sizeof at, " (%.2f, %.1f) %04d-%02d-%02d %02d:%02d UTC, view at %.0f, ", day.lat, day.lng, day.y, day.mo,
                    day.d, hour, minute, day.viewLat);
      const std::string id = day.place + std::string(at) + std::to_string(s.w) + "x" + std::to_string(s.h) + " at " +
                             std::to_string(int(s.scale * 100)) + "%";
      if (!out.empty() || std::getenv("KESTROVA_GC_DUMPALL")) dumpPicture(tag + " " + id);
      if (!out.empty()) {
        ++faulty;
        ADD_FAILURE() << id << ":" << out;
      }
    }
  }
  std::cout << "[ info ] " << drawn << " pictures, " << faulty << " with a fault; " << numbers << " hour numbers, " << centred
            << " on their dots for want of room\n";
}

// Hour numbers on today's sun path on days of my own: upright paths (the tropics, 15 N and 5 N on
// the days the sun passes overhead, the equator at the solstices and an equinox), near-horizontal paths (65 to 80
// north and south under the midnight sun), the path crossing the picture's top edge (the view
// held low), at 100 to 200 % on the least page and just above it and on a large screen. A number
// in the sky whose digits meet the path's line or a dot is a fault where a clear place for it
// exists within a cell and a half of its dot (inside the picture, over the horizon, off the line,
// the dots and the other captions); where none exists it must at least be centred on its dot.
// Waits for a mend: where the equator's upright path leaves by the top edge, a number is still
// written across it though a place beside it is clear.
TEST_F(SkyGroundCaptions, HourNumbersStandClearOfUprightAndFlatPathsWhereThereIsRoom) {
  const std::vector<TgcHourDay> days = {{"Tropic N", 23.44, 114.1, 2028, 6, 21, 40},  {"Tropic S", -23.44, 133.9, 2028, 12, 21, 40},
              {"15 N", 15, -17.4, 2027, 5, 1, 40},         {"Equator", 0, -78.5, 2027, 12, 21, 40},
              {"Equator", 0, -78.5, 2028, 6, 21, 40},      {"65 N", 65, -18.1, 2027, 6, 21, 40},
              {"72 N", 72, 25.8, 2027, 6, 10, 20},         {"80 N", 80, 15.6, 2027, 6, 21, 10},
              {"70 S", -70, 11.8, 2027, 12, 21, 15},       {"Tropic N low view", 23.44, 114.1, 2028, 6, 21, 15},
              {"15 N low view", 15, -17.4, 2027, 5, 1, 10},
              // The path through the zenith, leaving the picture by its top edge.
              {"Equator", 0, 120, 2028, 9, 22, 40},       {"5 N", 5, -74, 2027, 4, 12, 40},
              {"Equator", 0, 36.8, 2027, 3, 20, 40}};
  std::vector<TgcSize> sizes = gcLeastSizes();
  sizes.push_back({1920, 1080, 2});
  sizes.push_back({1920, 1080, 1.5});
  hourSweep(days, sizes, {40}, "gchours2");
}
}  // namespace

namespace {
// Hour numbers where today's path stands upright and leaves the picture by its top edge: the
// equator at both equinoxes and the tropics at their solstices, at longitudes spread round the
// world (so the whole hours fall at other heights on the path) and with the view held at 30 to
// 60 degrees; and near-horizontal paths from 68 north to the pole's edge and 75 south. Least page
// sizes at 100 to 200 %, at :00, :20 and :50 past each hour.
// Waits for a mend: where the cells beside an hour's dot touch the box of the line at the
// picture's bottom (the equator at 170 E, view at 60), the number is written across the path's
// line though a place beside the line, a little higher, is clear.
TEST_F(SkyGroundCaptions, DISABLED_HourNumbersStandClearOfPathsLeavingByTheTopAtManyLongitudes) {
  std::vector<TgcHourDay> days;
  const double lngs[] = {-150, -97.3, -45, 0, 12.5, 77.2, 103.8, 170};
  int k = 0;
  for (double lng : lngs) {
    const double view = 30 + 10 * (k++ % 4);
    days.push_back({"Equator", 0, lng, 2027, 9, 23, view});
    days.push_back({"Equator", 0, lng, 2028, 3, 20, view});
    days.push_back({"Tropic N", 23.44, lng, 2027, 6, 21, view});
    days.push_back({"Tropic S", -23.44, lng, 2027, 12, 22, view});
  }
  for (const TgcHourDay& d : std::vector<TgcHourDay>{{"68 N", 68, 20.2, 2027, 6, 21, 25},
                                                     {"75 N", 75, -40, 2028, 6, 20, 15},
                                                     {"85 N", 85, 60, 2027, 6, 15, 10},
                                                     {"89 N", 89, 0, 2027, 6, 21, 10},
                                                     {"75 S", -75, 123.3, 2027, 12, 21, 15}})
    days.push_back(d);
  hourSweep(days, gcLeastSizes(), {0, 20, 50}, "gchours3");
}
}  // namespace

namespace {
// A body just over the horizon (the sun at 0.3, 1 and 1.5 degrees, the moon at 0.5 and 2, rising
// and setting, at 0 to 80 north and south, on the solstices and other days: PyEphem, in
// ground_caption_moments2.txt), in the middle of the view, on the least page and just above it at
// every scale and on tall pictures: left without its caption only where no place beside or over
// it is clear.
TEST_F(SkyGroundCaptions, ABodyJustRisenOrSettingHasItsCaptionWhereThereIsRoomOnOtherDays) {
  momentsFile = "ground_caption_moments2.txt";
  sweepBodies({0}, false, false, true);
  sweepBodies({0}, false, false, true, {{768, 1366, 1}, {768, 1366, 1.5}, {768, 1366, 2}, {1080, 1920, 1}});
}
}  // namespace

namespace {
// The night image draped over the sky on large and small pictures, at moments and bearings of my
// own (its cells past the size at which the warper cuts them into pieces on the large ones): no
// hole over the horizon, a 3 x 3 patch left black (the canvas's first colour).
TEST_F(SkyGroundCaptions, TheNightImageLeavesNoHoleOnLargeAndSmallPictures) {
  sweepNightSky({{"Night 30 S", -30, 153, 2028, 6, 21, 12, 0},
                 {"Night 60 N", 60, 10.7, 2028, 1, 15, 22, 0},
                 {"Night 5 N", 5, -52, 2029, 4, 5, 3, 0},
                 {"Dusk 40 S", -40, -63, 2027, 12, 21, 23, 50}},
                {{3840, 2160, 2}, {2560, 1440, 1}, {640, 300, 1}, {1366, 680, 2}, {768, 1366, 1.5}}, 17, 45, "hole", true);
}
}  // namespace

namespace {
// Night, dusk and day pictures of moments of my own at large, least and tall sizes and four
// bearings: no black pixel over the horizon where the night image is drawn (the image has none),
// and each picture written when asked, to compare one build's pictures with another's.
TEST_F(SkyGroundCaptions, TheNightImageLeavesNoCrackOnPicturesOfManySizes) {
  sweepNightSky({{"Night 45 N", 45, 7.7, 2027, 11, 2, 23, 0},
                 {"Night 20 S", -20, -43.2, 2028, 8, 10, 2, 0},
                 {"Polar night 70 N", 70, 23.7, 2027, 12, 21, 11, 0},
                 {"Night 1 S", -1, 36.8, 2029, 2, 2, 21, 30},
                 {"Dusk 10 N", 10, -67, 2028, 3, 3, 23, 20, false},
                 {"Day 35 N", 35, 139.7, 2027, 7, 1, 0, 0, false},
                 {"Day 50 S", -50, -69, 2028, 1, 10, 18, 0, false}},
                {{1920, 1080, 1}, {1366, 768, 1}, {640, 300, 1}, {1280, 600, 2}, {1080, 1920, 1.5}, {683, 340, 1.25}}, 5,
                90, "crack", false);
}
}  // namespace
