// A list of 100,000 lines: one repaint and one wheel step with its repaint (aims: under 5 ms
// each); opening a drop-down list of 500 items (aim: under 20 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/windows.h"
#include "ui/r_comboBox.h"
#include "ui/r_listBox.h"

using namespace platform;

namespace {
struct World {
  World() {
    resetDesktop(std::make_unique<THeadlessBackend>());
    createOs();
    form.SetBounds(0, 0, 400, 800);
    form.Show();
  }
  ~World() { freeOs(); }
  TForm form;
};

// A list of 100,000 lines filling the form.
void fill(TlistBox& lb) {
  lb.SetBounds(0, 0, 380, 780);
  for (int i = 0; i < 100000; ++i) lb.add("Location " + std::to_string(i) + ", with a longer name", i);
}
}  // namespace

static void BM_ListRepaint(benchmark::State& st) {
  World w;
  TlistBox lb(&w.form);
  fill(lb);
  lb.setItemIndex(50000);
  lb.centreOnSelected();
  for (auto _ : st) {
    lb.Invalidate();
    desktop().update(w.form.Handle());
  }
}
BENCHMARK(BM_ListRepaint)->Unit(benchmark::kMillisecond);

static void BM_ListWheelStep(benchmark::State& st) {
  World w;
  TlistBox lb(&w.form);
  fill(lb);
  int turn = -120;
  for (auto _ : st) {
    if (lb.topIndex() > 99000) turn = 120;
    if (lb.topIndex() == 0) turn = -120;
    lb.Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, turn), 0);
    desktop().update(w.form.Handle());
  }
}
BENCHMARK(BM_ListWheelStep)->Unit(benchmark::kMillisecond);

static void BM_ComboOpen500(benchmark::State& st) {
  World w;
  TcomboBox cb(&w.form);
  cb.SetBounds(10, 10, 200, 20);
  for (int i = 0; i < 500; ++i) cb.add("Zone " + std::to_string(i), i);
  for (auto _ : st) {
    cb.dropDown();
    desktop().update(cb.listForm()->Handle());
    st.PauseTiming();
    cb.closeUp();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_ComboOpen500)->Unit(benchmark::kMillisecond);
