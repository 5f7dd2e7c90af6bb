// Drawing calls under a clip of one rectangle a row, as the sky's picture stretch selects for
// each triangle it copies: the cost a call pays to learn where it may draw, beside its pixels.
// A 1920 × 1080 surface clipped to a triangle 1,000 rows high; per iteration 200 short strokes of
// a three-pixel pen (the sky's paths and grid) and 200 small copies.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "platform/gdi.h"

using namespace platform;

namespace {
TRegion triangleRows() {
  std::vector<TRect> rows;
  for (int y = 40; y < 1040; ++y) {
    const int half = (y - 40) * 900 / 1000;
    rows.push_back({960 - half, y, 960 + half + 1, y + 1});
  }
  return TRegion::fromDisjoint(std::move(rows));
}

void strokes(benchmark::State& state) {
  TSurface s;
  s.create(1920, 1080, 24);
  TDeviceContext dc(&s);
  const TRegion clip = triangleRows();
  dc.selectClipRegion(&clip);
  dc.setPen(makePen(PenStyle::Solid, 3, 0x00FFFFFF));
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      dc.moveTo(700 + i, 500 + i);
      dc.lineTo(740 + i, 520 + i);
    }
    benchmark::DoNotOptimize(s.bits());
  }
}

void copies(benchmark::State& state) {
  TSurface s, src;
  s.create(1920, 1080, 24);
  src.create(64, 64, 24);
  TDeviceContext dc(&s), sdc(&src);
  const TRegion clip = triangleRows();
  dc.selectClipRegion(&clip);
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) BitBlt(dc, 700 + i, 500 + i, 16, 16, &sdc, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(s.bits());
  }
}
}  // namespace

BENCHMARK(strokes)->Unit(benchmark::kMillisecond);
BENCHMARK(copies)->Unit(benchmark::kMillisecond);
