// Speed of the Sky view at 1920 x 1080 over London at fixed instants: a day drawing (June noon),
// a night drawing (January, 22:00) and a twilight drawing (sun 2 degrees down, both skies and
// the blend), on a sky database with a 1440-pixel night image and 9,000 stars; and one warp of
// a 300 x 300 target triangle; and the first picture after the tab is first selected; and the
// page on a headless desktop as its five-second tick leaves it: the tick and the paint it causes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "astro/r_SunLoc.h"
#include "clock/r_sky.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "core/r_date.h"
#include "data/dbwrite.h"
#include "platform/datetime.h"
#include "platform/windows.h"

namespace {
using namespace platform;

TDateTime at(int y, int m, int d, int hh, int mm) { return createDateman().EncodeDateTime(y, m, d, hh, mm, 0); }

std::string makeSkyDb() {
  const std::string dir = benchhome::path("sky/");
  std::filesystem::create_directories(dir);
  TrawBitmap24 night;
  night.setsize(1440, 720);
  std::mt19937 rng(20261210);
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1440; ++x) night.setPixel(x, y, Tbgr{uint8_t(40 + rng() % 30), uint8_t(rng() % 20), 10});
  std::vector<uint8_t> image;
  night.saveToMem(image);
  kdata::TdbWrite db;
  db.create(dir + "sky.db");
  db.exec("CREATE TABLE `ini` (`key` TEXT, `value` TEXT, `blob` BLOB)");
  db.exec("CREATE TABLE `stars` (`long` INTEGER, `lat` INTEGER, `mag` INTEGER)");
  db.exec("CREATE TABLE `constellations` (`lines` POLYXYBLOB, `name` TEXT, `long` DOUBLE, `lat` DOUBLE)");
  db.exec("CREATE TABLE `constellation boundaries` (`lines` POLYXYBLOB)");
  db.insert("ini", {std::string("home"), std::string("London"), nullptr});
  db.insert("ini", {std::string("night sky"), std::string("galactic"), image});
  std::uniform_int_distribution<int> lon(0, 35999), lat(-9000, 9000), mag(0, 80);
  for (int i = 0; i < 9000; ++i) db.insert("stars", {int64_t(lon(rng)), int64_t(lat(rng)), int64_t(mag(rng))});
  db.finish();
  return dir + "sky.db";
}

struct Tscene {
  std::unique_ptr<TsunBase> base;
  std::unique_ptr<Tsky> sky;
  TBitmap bm;
  explicit Tscene(TDateTime when) {
    createOs();
    createDateman();
    setClockForTesting(when);
    base = std::make_unique<TsunBase>(makeSkyDb(), 1920);
    Tlocations& l = base->locations();
    l.getHome();
    base->observer().setlat(l.homeLat);
    base->observer().setlong(l.homeLong);
    base->observer().setDT(when);
    sky = std::make_unique<Tsky>(*base);
    base->sun().sun();
    sky->setView(base->sun().getSunB(), 40);
    bm.SetPixelFormat(pf24bit);
    bm.SetSize(1920, 1080);
  }
  ~Tscene() { setClockForTesting(0); }
  void draw() {
    base->observer().setDT(dateman->getgmtDt());
    sky->Draw(bm.Canvas(), 1920, 1080);
  }
};

void drawAt(benchmark::State& state, TDateTime when) {
  Tscene scene(when);
  scene.draw();  // the night image is decoded once, on the first drawing
  for (auto _ : state) scene.draw();
}

void BM_SkyDay(benchmark::State& state) { drawAt(state, at(2026, 6, 21, 11, 0)); }        // aim: under 120 ms
void BM_SkyNight(benchmark::State& state) { drawAt(state, at(2026, 1, 4, 22, 0)); }       // aim: under 150 ms
void BM_SkyTwilight(benchmark::State& state) { drawAt(state, at(2026, 3, 10, 18, 4)); }   // aim: under 250 ms
BENCHMARK(BM_SkyDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyNight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyTwilight)->Unit(benchmark::kMillisecond);

// The first selection of the tab: the renderer built (with its ground rose) and its first
// picture (a day sky) at the page size of a 1280 x 800 window. Aim: well under 1 s.
void BM_SkyFirstPicture(benchmark::State& state) {
  Tscene scene(at(2026, 6, 21, 11, 0));
  for (auto _ : state) {
    Tsky sky(*scene.base);
    sky.setView(scene.base->sun().getSunB(), 40);
    sky.Draw(scene.bm.Canvas(), 1280, 770);
  }
}
BENCHMARK(BM_SkyFirstPicture)->Unit(benchmark::kMillisecond);

// The page at 1920 x 1058 ticking every fifth second over ten minutes from the instant, then
// again (the redraw that going back causes is not timed): each iteration is one tick and the
// paint it causes. "drawn" is the share of ticks that drew the sky anew rather than keeping the
// picture; the time per tick times 12 is the page's CPU over a minute (the aim is 600 ms, 1 %).
void tickAt(benchmark::State& state, TDateTime start) {
  platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
  {
    Tscene scene(start);
    TskyView page(nullptr, *scene.base);
    page.Handle();
    page.SetBounds(0, 0, 1920, 1058);
    page.Show();
    page.dosecond(nullptr);
    page.Update();
    int timer = 0, tick = 0, drawn = 0, ticks = 0;
    for (auto _ : state) {
      ++tick;
      if (tick % 120 == 0) {
        state.PauseTiming();
        setClockForTesting(start);
        page.dosecond(&timer);
        page.Update();
        ++tick;
        state.ResumeTiming();
      }
      setClockForTesting(start + (tick % 120) * 5 / 86400.0);
      const int kept = page.keptPictures;
      page.dosecond(&timer);
      page.Update();
      drawn += page.keptPictures == kept;
      ++ticks;
    }
    state.counters["drawn"] = ticks ? double(drawn) / ticks : 0;
  }
  platform::resetDesktop(std::make_unique<platform::THeadlessBackend>());
}
void BM_SkyTickDay(benchmark::State& state) { tickAt(state, at(2026, 6, 21, 11, 0)); }
void BM_SkyTickNight(benchmark::State& state) { tickAt(state, at(2026, 1, 4, 22, 0)); }
void BM_SkyTickTwilight(benchmark::State& state) { tickAt(state, at(2026, 3, 10, 18, 4)); }
BENCHMARK(BM_SkyTickDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyTickNight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyTickTwilight)->Unit(benchmark::kMillisecond);

// Aim: under 1 ms.
void BM_StretchTriangle300(benchmark::State& state) {
  TBitmap src, dst;
  src.SetPixelFormat(pf24bit);
  src.SetSize(1000, 1000);
  dst.SetPixelFormat(pf24bit);
  dst.SetSize(1000, 1000);
  Tstretch s;
  for (auto _ : state) s.tri(src.Canvas(), dst.Canvas(), 100, 100, 700, 150, 200, 800, 50, 50, 350, 50, 50, 350);
}
BENCHMARK(BM_StretchTriangle300)->Unit(benchmark::kMicrosecond);

// Triangles reaching far past the canvas: a sliver a few pixels wide and 50,000 or 3,000,000
// long across the canvas, and a triangle covering a 1920 x 1080 canvas with its corners a
// million pixels out. "copies" is the pieces copied per triangle. Aim for a sliver: under 5 ms,
// whatever its length. The covering triangle paints the whole canvas in pieces of about
// 300 x 300, each with its own clip: about 50 ms.
void BM_StretchFar(benchmark::State& state) {
  const struct {
    int w, h, t[6];
  } cases[] = {{120, 90, {-1500000, 40, 1500000, 50, 200000, 70}},
               {1920, 1080, {-25000, 500, 25000, 520, 3000, 540}},
               {1920, 1080, {-1500000, 500, 1500000, 520, 200000, 540}},
               {1920, 1080, {-1000000, -1000000, 1000000, -1000000, 960, 1000000}}};
  const auto& c = cases[state.range(0)];
  TBitmap src, dst;
  src.SetPixelFormat(pf24bit);
  src.SetSize(200, 200);
  dst.SetPixelFormat(pf24bit);
  dst.SetSize(c.w, c.h);
  Tstretch s;
  for (auto _ : state)
    s.tri(src.Canvas(), dst.Canvas(), 10, 10, 190, 20, 100, 30, c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5]);
  state.counters["copies"] = state.iterations() ? double(s.copies) / double(state.iterations()) : 0;
}
BENCHMARK(BM_StretchFar)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
}  // namespace
