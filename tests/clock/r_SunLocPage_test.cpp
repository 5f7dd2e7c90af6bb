// The Settings tab on the headless desktop with a small data folder: the editors and what they
// change, the home location, deleting, the file written on leave and read back by a fresh model,
// the display settings, the monitor lists and "paths.ini", a short page, and the wall-clock launch
// with the saver's finding, closing and starting put in by the test.
#include "clock/r_SunLocPage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "astro/r_SunLoc.h"
#include "astro/r_SunLoc_file.h"
#include "core/Tyo.h"
#include "core/r_LiteIni.h"
#include "core/r_Monitors.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "core/r_log.h"
#include "core/r_paths.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/windows.h"
#include "clock/r_tzPlaces2.h"
#include "tests/clock/settingsdata.h"
#include "tests/platform/fullfs.h"
#include "tests/platform/savecases.h"
#include "tests/ui/modal_support.h"
#include "tests/ui/pick_support.h"
#include "ui/r_treeView.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_comboBox.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "ui/r_modal.h"
#include "ui/r_pick.h"
#include "ui/r_pickLatLong.h"
#include "ui/r_shellList.h"
#include "ui/r_scrollArea.h"
#include "ui/r_slider.h"

namespace {
using namespace platform;
namespace fs = std::filesystem;
using settingstest::display;

class SettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override { start({display("Main", 0, 1920, 1080, true)}); }
  void TearDown() override { stop(); }
  void start(std::vector<TDisplay> displays, const std::string& locations = settingstest::twoLocations(),
             int height = 740, int width = 1280) {
    stop();
    auto b = std::make_unique<THeadlessBackend>();
    b->setDisplays(std::move(displays));
    hb = b.get();
    resetDesktop(std::move(b));
    createOs();
    store = std::make_unique<testenv::TstoreHere>();
    initControlSet();
    yoRecorder = [this](Tyo& box) {
      boxes.push_back(box.caption());
      return 1;
    };
    data = settingstest::dataFolder();
    cfg = documentsFolder() + "Ombrant/Kestrova/version 8/";
    fs::create_directories(cfg);
    fs::remove(documentsFolder() + "Ombrant/configuration/paths.ini");
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", locations);
    locationsDir = cfg;
    base = std::make_unique<TsunBase>(data + "sky.db", 1920);
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, width, height + 20);
    form->Show();
    page = std::make_unique<TlocPage>(form.get(), *base);
    page->wall.find = [] { return 0ul; };
    page->SetBounds(0, 0, width, height);
    page->doResize();
    page->reenter();
  }
  void stop() {
    page.reset();
    form.reset();
    base.reset();
    freePaths();
    locationsDir.clear();
    yoRecorder = nullptr;
    boxes.clear();
    store.reset();
    if (os) freeOs();
  }
  Tlocations& model() { return base->locations(); }
  // Near-white pixels (the white captions' strokes, small and smoothed) the page shows in a rectangle of its own.
  int whiteIn(TRect r) {
    desktop().processMessages();
    const TSurface* sf = hb->screen(form->Handle());
    int n = 0;
    for (int y = std::max(r.Top, 0); sf && y < std::min(r.Bottom, sf->height()); ++y)
      for (int x = std::max(r.Left, 0); x < std::min(r.Right, sf->width()); ++x) {
        const uint8_t* p = sf->row(y) + x * 3;
        n += std::min({p[0], p[1], p[2]}) >= 190;  // the background is a mid grey
      }
    return n;
  }
  // Where the caption above a control stands.
  static TRect above(const TWinControl& c) { return Rect(c.Left(), c.Top() - 16, c.Left() + 250, c.Top()); }
  // Runs the step inside the page's file picker once its tree and list show.
  void whenPicking(std::function<void(Tpick&)> step) {
    auto id = std::make_shared<uintptr_t>(0);
    *id = desktop().setTimer(10, [this, id, step] {
      Tpick* p = page->picker;
      if (!p || !p->dlg || !p->ready()) return;
      desktop().killTimer(0, *id);
      step(*p);
    });
  }
  // A user's click on the file of that name in the picker's list.
  static void clickFile(Tpick& p, const std::string& name) {
    for (int i = 0; i < p.fileList->count(); ++i)
      if (p.fileList->item(i).name == name) {
        const TRect r = p.fileList->itemRect(i);
        p.fileList->mouseDown(mbLeft, 0, r.Left + 5, r.Top + 2);
        return;
      }
    ADD_FAILURE() << name << " is not listed";
  }
  void select(int i) {
    page->listBox2->setItemIndex(i);
    page->doClick(page->listBox2.get());
  }
  std::string file() { return cfg + "locations.ini"; }
  THeadlessBackend* hb = nullptr;
  std::string data, cfg;
  std::unique_ptr<testenv::TstoreHere> store;  // the recent-files store in a folder of the test
  std::unique_ptr<TsunBase> base;
  std::unique_ptr<TForm> form;
  std::unique_ptr<TlocPage> page;
  std::vector<std::string> boxes;
};

TEST_F(SettingsPageTest, OpensOnTheHomeLocationWithItsListsFilled) {
  ASSERT_EQ(page->listBox2->count(), 2);
  EXPECT_EQ(page->listBox2->Items[1], "Anchorage");
  EXPECT_EQ(page->listBox2->itemIndex(), 0);
  EXPECT_EQ(page->nameEdit->text(), "Oslo");
  EXPECT_NEAR(page->latEdit->angle(), 59.9, 1e-9);
  EXPECT_NEAR(page->longEdit->angle(), 10.75, 1e-9);
  EXPECT_EQ(page->tzBox->text(), "W. Europe Standard Time");
  EXPECT_EQ(page->tzBox->count(), createDateman().TimeZones().count());
  EXPECT_TRUE(page->homeBox->checked());
  EXPECT_EQ(page->linguaBox->Items.text(), "Deutsch\r\nEnglish\r\nNederlands\r\n");
  EXPECT_EQ(page->linguaBox->text(), "English");
  EXPECT_TRUE(page->hourbox->checked());
  EXPECT_TRUE(page->importBut->enabled());
  EXPECT_TRUE(page->exportBut->enabled());
  EXPECT_TRUE(page->tzListBox->missingData().empty()) << "the places are there";
  // Anchorage's own alignment shows when it is chosen.
  select(1);
  EXPECT_EQ(page->hjustBox->itemId(), kJustifyRight);
  EXPECT_EQ(page->vJustBox->itemId(), kJustifyBottom);
  EXPECT_FALSE(page->homeBox->checked());
  EXPECT_FALSE(model().changed);
}

TEST_F(SettingsPageTest, EachEditorChangesItsFieldWithoutMarkingTheModel) {
  select(1);
  Tloc& a = model().getLoc(1);
  const int tokyo = createDateman().TimeZones().indexOf("Tokyo Standard Time");
  ASSERT_GE(tokyo, 0);
  struct Case {
    const char* id;
    std::function<void()> edit;
    std::function<bool()> done;
  } cases[] = {
      {"name", [&] { page->nameEdit->setText("Ankerplass"); page->doClick(page->nameEdit.get()); },
       [&] { return a.name == "Ankerplass" && page->listBox2->Items[1] == "Ankerplass"; }},
      {"latitude", [&] { page->latEdit->setangle(-33.5); page->doClick(page->latEdit.get()); },
       [&] { return std::abs(a.lat + 33.5) < 1e-9; }},
      {"longitude", [&] { page->longEdit->setangle(-70.25); page->doClick(page->longEdit.get()); },
       [&] { return std::abs(a.long_ + 70.25) < 1e-9; }},
      {"zone", [&] { page->tzBox->setItemIndex(tokyo); page->doClick(page->tzBox.get()); },
       [&] { return a.tzIndex == tokyo && a.tzi.Bias == -540; }},
      {"single line", [&] { page->singleBox->setChecked(true); page->doClick(page->singleBox.get()); },
       [&] { return a.singleLine; }},
      {"horizontal", [&] { page->hjustBox->setItemId(kJustifyCentre); page->doClick(page->hjustBox.get()); },
       [&] { return a.hjustify == kJustifyCentre; }},
      {"vertical", [&] { page->vJustBox->setItemId(kJustifyCentre); page->doClick(page->vJustBox.get()); },
       [&] { return a.vjustify == kJustifyCentre; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    c.edit();
    EXPECT_TRUE(c.done());
    EXPECT_FALSE(model().changed);
  }
  // Oslo was not touched.
  EXPECT_EQ(model().getLoc(0).name, "Oslo");
  EXPECT_EQ(model().getLoc(0).hjustify, kJustifyLeft);
}

TEST_F(SettingsPageTest, HomeFollowsARenameAndTheCheckBox) {
  page->nameEdit->setText("Oslo sentrum");
  page->doClick(page->nameEdit.get());
  EXPECT_EQ(model().homeplace, "Oslo sentrum");
  select(0);
  EXPECT_TRUE(page->homeBox->checked());

  select(1);
  page->homeBox->setChecked(true);
  page->doClick(page->homeBox.get());
  EXPECT_EQ(model().getHome(), 1);
  EXPECT_TRUE(model().changed);
  // Unchecked, whichever location is shown, the first becomes home.
  page->homeBox->setChecked(false);
  page->doClick(page->homeBox.get());
  EXPECT_EQ(model().homeplace, "Oslo sentrum");
  EXPECT_EQ(model().getHome(), 0);
}

TEST_F(SettingsPageTest, DeletingSelectsTheLineBeforeAndTheLastClearsTheEditors) {
  select(1);
  page->doClick(page->delBut.get());
  EXPECT_TRUE(model().changed);
  ASSERT_EQ(model().count(), 1);
  EXPECT_EQ(page->listBox2->itemIndex(), 0);
  EXPECT_EQ(page->nameEdit->text(), "Oslo");

  page->doClick(page->delBut.get());
  EXPECT_EQ(model().count(), 0);
  EXPECT_EQ(page->listBox2->count(), 0);
  EXPECT_EQ(page->listBox2->itemIndex(), -1);
  EXPECT_EQ(page->nameEdit->text(), "");
  EXPECT_EQ(page->latEdit->angle(), 0);
  EXPECT_EQ(page->longEdit->angle(), 0);
  EXPECT_EQ(page->tzBox->text(), "UTC");
  EXPECT_EQ(page->hjustBox->itemId(), kJustifyLeft);
  EXPECT_EQ(page->vJustBox->itemId(), kJustifyTop);
  EXPECT_FALSE(page->singleBox->checked());
  EXPECT_FALSE(page->homeBox->checked());

  // Nothing selected: neither a delete nor a typed name touches the model.
  page->doClick(page->delBut.get());
  page->nameEdit->setText("Ghost");
  page->doClick(page->nameEdit.get());
  page->homeBox->setChecked(true);
  page->doClick(page->homeBox.get());
  EXPECT_EQ(model().count(), 0);
  EXPECT_EQ(page->listBox2->count(), 0);

  // Leaving makes a home location of an empty list: coming back, it is listed, and a place added
  // then is the line it is shown on.
  page->leave();
  page->reenter();
  ASSERT_EQ(model().count(), 1);
  ASSERT_EQ(page->listBox2->count(), 1);
  EXPECT_EQ(page->listBox2->Items[0], model().getLoc(0).name);
  EXPECT_EQ(page->nameEdit->text(), model().getLoc(0).name);
  page->doClick(page->newBut.get());
  ASSERT_EQ(page->listBox2->count(), 2);
  EXPECT_EQ(page->listBox2->itemIndex(), 1);
  page->nameEdit->setText("Renamed");
  page->doClick(page->nameEdit.get());
  EXPECT_EQ(model().getLoc(1).name, "Renamed");
  EXPECT_NE(model().getLoc(0).name, "Renamed");
}

TEST_F(SettingsPageTest, LeaveWritesAFileThatAFreshModelReadsAlike) {
  // Every alignment, names beyond ASCII, both hemispheres, single and double lines.
  const std::vector<std::pair<const char*, int32_t>> hs = {{"l", kJustifyLeft}, {"c", kJustifyCentre}, {"r", kJustifyRight}};
  const std::vector<std::pair<const char*, int32_t>> vs = {{"t", kJustifyTop}, {"c", kJustifyCentre}, {"b", kJustifyBottom}};
  const char* names[] = {"Tromsø", "Zürich", "Ōsaka 大阪", "Ушуая", "São Tomé", "Γαύδος", "Þingvellir", "Île d'Orléans", "Z"};
  int k = 0;
  for (auto [hn, h] : hs)
    for (auto [vn, v] : vs) {
      page->doClick(page->newBut.get());
      page->nameEdit->setText(names[k]);
      page->doClick(page->nameEdit.get());
      page->latEdit->setangle(k % 2 ? -(10.5 + k) : 10.5 + k);
      page->doClick(page->latEdit.get());
      page->longEdit->setangle(k % 3 ? -(100.125 + k) : 100.125 + k);
      page->doClick(page->longEdit.get());
      page->hjustBox->setItemId(h);
      page->doClick(page->hjustBox.get());
      page->vJustBox->setItemId(v);
      page->doClick(page->vJustBox.get());
      page->singleBox->setChecked(k % 2 == 0);
      page->doClick(page->singleBox.get());
      ++k;
    }
  select(4);
  page->homeBox->setChecked(true);
  page->doClick(page->homeBox.get());
  page->leave();

  Tlocations fresh(1920);
  fresh.loadfromfile(file());
  Tlocations& m = model();
  ASSERT_EQ(fresh.count(), m.count());
  EXPECT_EQ(fresh.homeplace, "Ōsaka 大阪");
  for (int i = 0; i < m.count(); ++i) {
    SCOPED_TRACE(m.getLoc(i).name);
    const Tloc &a = m.getLoc(i), &b = fresh.getLoc(i);
    EXPECT_EQ(b.name, a.name);
    EXPECT_NEAR(b.lat, a.lat, 1e-8);
    EXPECT_NEAR(b.long_, a.long_, 1e-8);
    EXPECT_EQ(b.tzIndex, a.tzIndex);
    EXPECT_EQ(b.hjustify, a.hjustify);
    EXPECT_EQ(b.vjustify, a.vjustify);
    EXPECT_EQ(b.singleLine, a.singleLine);
  }
  // A new location starts in the zone of Greenwich with its British rules.
  EXPECT_EQ(fresh.getLoc(2).tzIndex, createDateman().TimeZones().indexOf("GMT Standard Time"));
}

TEST_F(SettingsPageTest, DisplaySettingsMarkTheModelAndReachTheFile) {
  page->hideBox->setChecked(true);
  page->doClick(page->hideBox.get());
  page->magBox->setPosition(1.25);
  page->doClick(page->magBox.get());
  page->hourbox->setChecked(false);
  page->doClick(page->hourbox.get());
  page->linguaBox->setText("Deutsch");
  page->doClick(page->linguaBox.get());
  EXPECT_TRUE(model().changed);
  EXPECT_TRUE(model().isLatin());
  page->leave();
  TiniLite ini(file());
  EXPECT_EQ(ini.readString("settings", "show locations", ""), "no");
  EXPECT_EQ(ini.readString("settings", "label magnify", ""), "125");
  EXPECT_EQ(ini.readString("settings", "12 hour clock", ""), "yes");
  EXPECT_EQ(ini.readString("settings", "language", ""), "Deutsch");
  EXPECT_EQ(ini.readString("settings", "home", ""), "Oslo");
  // Each layout pass shows the model again.
  model().showLocations = true;
  model().labelMagnify = 2;
  page->doResize();
  EXPECT_FALSE(page->hideBox->checked());
  EXPECT_EQ(page->magBox->position(), 2);
}

TEST_F(SettingsPageTest, MonitorListsShowOnlyWithTwoMonitorsAndTheWallClockChoiceIsWrittenAtOnce) {
  // One monitor: neither list nor its caption is shown.
  EXPECT_FALSE(page->monitorBox->Visible());
  EXPECT_FALSE(page->monitorBox2->Visible());
  EXPECT_EQ(whiteIn(above(*page->monitorBox)), 0);
  EXPECT_EQ(whiteIn(above(*page->monitorBox2)), 0);
  EXPECT_GT(whiteIn(above(*page->listBox2)), 20);

  start({display("Main", 0, 1920, 1080, true), display("Side", 1920, 1280, 1024, false)},
        "[settings]\r\nmonitor=9 Long gone  (800 x 600)\r\n\r\n[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n");
  TmyMonitors& mons = *os->monitors;
  ASSERT_EQ(mons.count(), 2);
  for (TlistBox* l : {page->monitorBox.get(), page->monitorBox2.get()}) {
    EXPECT_TRUE(l->Visible());
    ASSERT_EQ(l->count(), 2);
    EXPECT_EQ(l->Items[1], mons.fullname(1));
    EXPECT_EQ(l->itemIndex(), 0);  // a name that is gone, or none: the first monitor
    EXPECT_GT(whiteIn(above(*l)), 20);
  }
  EXPECT_EQ(model().monitor, mons.fullname(0));

  page->monitorBox2->setItemIndex(1);
  page->doClick(page->monitorBox2.get());
  EXPECT_FALSE(model().changed);
  {
    TiniLite paths(documentsFolder() + "Ombrant/configuration/paths.ini");
    EXPECT_EQ(paths.readString("kestrova", "monitor", ""), mons.fullname(1));
  }
  page->monitorBox->setItemIndex(1);
  page->doClick(page->monitorBox.get());
  EXPECT_EQ(model().monitor, mons.fullname(1));
  EXPECT_TRUE(model().changed);
  // Entering the tab again finds both choices.
  page->reenter();
  EXPECT_EQ(page->monitorBox->itemIndex(), 1);
  EXPECT_EQ(page->monitorBox2->itemIndex(), 1);
}

TEST_F(SettingsPageTest, AShortPageShrinksTheListsSoThePanelsKeepTheirRoom) {
  start({display("Main", 0, 1920, 1080, true), display("Side", 1920, 1280, 1024, false)},
        settingstest::twoLocations(), 520);
  // Too short for everything: the lower panels go as low as they can and still stand whole.
  const int panel = 135 + 18 * 2;
  EXPECT_EQ(page->wallPanel().Top, 520 - panel - 8);
  EXPECT_LT(page->listBox2->Height(), 430);
  EXPECT_EQ(page->listBox2->Top() + page->listBox2->Height(), page->wallPanel().Top - 34);
  EXPECT_LE(page->wallPanel().Bottom, 520);
  EXPECT_EQ(page->notePanel().Top, page->wallPanel().Top);
}

// The page whole on any screen from 960 × 540 up (the page is the screen less the tab strip),
// with one and with two monitors: every control inside the page and clear of every other, the
// panels inside it and apart, each control inside a panel or clear of all of them, the display
// settings under the editor box (shown locations, label magnification with its caption above,
// language with its caption left) clear of the panels, and the line saying when the program was
// built inside the page below the controls of its column.
TEST_F(SettingsPageTest, ThePageLaysOutWholeFromAQuarterOfAFullHdScreenUp) {
  const struct {
    int w, h;
    bool stacked;
  } sizes[] = {{960, 540, true}, {1024, 600, true}, {1280, 720, false}, {1920, 1080, false}};
  for (const auto& size : sizes)
    for (const int monitors : {1, 2}) {
      SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + ", monitors: " + std::to_string(monitors));
      std::vector<TDisplay> shown{display("Main", 0, size.w, size.h, true)};
      if (monitors == 2) shown.push_back(display("Side", size.w, 1280, 1024, false));
      start(shown, settingstest::twoLocations(), size.h - 22, size.w);
      EXPECT_EQ(page->stackedLayout(), size.stacked);
      const TRect whole = Rect(0, 0, page->Width(), page->Height());
      std::vector<std::pair<std::string, TRect>> controls;
      for (HWND h : desktop().children(page->Handle()))
        if (desktop().isVisible(h)) controls.emplace_back(desktop().className(h), desktop().bounds(h));
      ASSERT_GT(controls.size(), 10u + (monitors == 2 ? 2 : 0));
      const TRect panels[] = {page->editorBox(), page->wallPanel(), page->notePanel()};
      for (size_t i = 0; i < std::size(panels); ++i) {
        EXPECT_TRUE(whole.contains(panels[i])) << "panel " << i;
        for (size_t j = i + 1; j < std::size(panels); ++j)
          EXPECT_TRUE(panels[i].intersected(panels[j]).isEmpty()) << "panels " << i << " and " << j;
      }
      for (size_t i = 0; i < controls.size(); ++i) {
        const auto& [name, r] = controls[i];
        EXPECT_TRUE(whole.contains(r)) << name << " at " << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
        for (size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_TRUE(r.intersected(controls[j].second).isEmpty()) << name << " and " << controls[j].first << " overlap";
        for (const TRect& p : panels)
          EXPECT_TRUE(p.contains(r) || p.intersected(r).isEmpty()) << name << " straddles a panel's edge";
      }
      const TRect display[] = {page->hideBox->BoundsRect(), above(*page->magBox), page->magBox->BoundsRect(),
                               Rect(page->editorBox().Left, page->linguaBox->Top(),
                                    page->linguaBox->Left() + page->linguaBox->Width(),
                                    page->linguaBox->Top() + page->linguaBox->Height())};
      for (const TRect& d : display)
        for (const TRect& p : panels) EXPECT_TRUE(d.intersected(p).isEmpty()) << d.Top << " in a panel at " << p.Top;
      for (TWinControl* c : {static_cast<TWinControl*>(page->hourbox.get()), static_cast<TWinControl*>(page->wallBut.get())})
        EXPECT_TRUE(page->notePanel().contains(c->BoundsRect()) || page->wallPanel().contains(c->BoundsRect()));
      // The built line: its capitals' top, right-aligned, about 16 pixels high.
      const TPoint built = page->compiledLine();
      EXPECT_LE(built.X, page->Width());
      EXPECT_GE(built.Y, page->linguaBox->Top() + page->linguaBox->Height());
      EXPECT_LE(built.Y + 16, page->Height());
    }
}

// A page too narrow for three columns (768 x 1366 upright, and 1366 x 768 at 200 %, about
// 683 x 340) has two: the place tree and the display panel under the editors, inside the page
// with its scroll bar. Where the page is shorter than that, it scrolls: the bar at its right edge
// clear of every control, each control inside the page once scrolled to it, apart from every
// other and inside a panel or clear of them all, and the keys bring the control they reach into
// view.
TEST_F(SettingsPageTest, ANarrowPageHasTwoColumnsAndAShortOneScrolls) {
  const struct {
    int w, h;
    bool scrolls;
  } sizes[] = {{768, 1366 - 22, false}, {683, 340, true}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
    start({display("Main", 0, size.w, size.h + 22, true)}, settingstest::twoLocations(), size.h, size.w);
    TlocPage& p = *page;
    EXPECT_TRUE(p.twoColumnLayout());
    TScrollBar& bar = p.scroll->bar();
    ASSERT_EQ(bar.Visible(), size.scrolls);
    const int right = size.scrolls ? bar.Left() : p.Width();
    EXPECT_EQ(p.tzListBox->Left(), p.editorBox().Left);
    EXPECT_GT(p.tzListBox->Top(), p.linguaBox->Top() + p.linguaBox->Height());
    EXPECT_EQ(p.notePanel().Left, p.editorBox().Left);
    // Where everything stands on the page scrolled to its top (content pixels).
    std::vector<std::pair<std::string, TRect>> controls;
    for (HWND h : desktop().children(p.Handle()))
      if (desktop().isVisible(h) && h != bar.Handle()) controls.emplace_back(desktop().className(h), desktop().bounds(h));
    ASSERT_GT(controls.size(), 10u);
    const TRect panels[] = {p.editorBox(), p.wallPanel(), p.notePanel()};
    int bottom = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
      const auto& [name, r] = controls[i];
      EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= right) << name << " at " << r.Left << "," << r.Top;
      bottom = std::max(bottom, r.Bottom);
      for (size_t j = i + 1; j < controls.size(); ++j)
        EXPECT_TRUE(r.intersected(controls[j].second).isEmpty()) << name << " and " << controls[j].first << " overlap";
      for (const TRect& q : panels) EXPECT_TRUE(q.contains(r) || q.intersected(r).isEmpty()) << name << " straddles a panel";
    }
    for (size_t i = 0; i < std::size(panels); ++i) {
      EXPECT_LE(panels[i].Right, right);
      for (size_t j = i + 1; j < std::size(panels); ++j) EXPECT_TRUE(panels[i].intersected(panels[j]).isEmpty());
    }
    EXPECT_LE(p.compiledLine().X, right);
    if (!size.scrolls) {
      EXPECT_LE(bottom, p.Height());
      EXPECT_LE(p.compiledLine().Y + 16, p.Height());
      continue;
    }
    EXPECT_GT(bottom, p.Height());
    // Scrolled to its end, the lowest control and the built line stand inside the page, and the
    // panels went with the controls.
    const TRect note = p.notePanel();
    const int hourTop = p.hourbox->Top();
    p.scroll->scrollTo(1 << 20);
    const int moved = p.scroll->offset();
    EXPECT_GT(moved, 0);
    EXPECT_EQ(p.notePanel(), note.offsetted(0, -moved));
    EXPECT_EQ(p.hourbox->Top(), hourTop - moved);
    EXPECT_LE(bottom - moved, p.Height());
    EXPECT_LE(p.compiledLine().Y + 16, p.Height());
    // The keys reaching the name field bring it back into view, and the last panel's box then.
    desktop().setFocus(p.nameEdit->Handle());
    EXPECT_GE(p.nameEdit->Top(), 0);
    desktop().setFocus(p.hourbox->Handle());
    EXPECT_LE(p.hourbox->Top() + p.hourbox->Height(), p.Height());
    EXPECT_GE(p.hourbox->Top(), 0);
    // The wheel over the page turns it back to the top.
    for (int i = 0; i < 100; ++i) p.OnMouseWheel(&p, 0, 120, TPoint{0, 0});
    EXPECT_EQ(p.scroll->offset(), 0);
    EXPECT_EQ(p.notePanel(), note);
  }
}

// A short page turned to shows its top (the captions over the lists and the editors' frame)
// while the control given the keys shows its first line; one out of view is brought into view. The sizes are those of 1024 x 600 at 150 % and 1366 x 768 at 200 %.
TEST_F(SettingsPageTest, AShortPageTurnedToOpensAtItsTop) {
  for (const auto& [w, h] : {std::pair{683, 362}, std::pair{683, 346}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    start({display("Main", 0, w, h + 22, true)}, settingstest::twoLocations(), h, w);
    TlocPage& p = *page;
    ASSERT_TRUE(p.scroll->scrolling());
    const int listTop = p.listBox2->Top();
    p.scroll->scrollTo(1 << 20);
    // Turned to, with the keys going to the first stop of the page (the list of locations).
    p.reenter();
    desktop().setFocus(firstTabStop(&p)->Handle());
    EXPECT_EQ(desktop().focus(), p.listBox2->Handle());
    EXPECT_EQ(p.scroll->offset(), 0);
    EXPECT_EQ(p.listBox2->Top(), listTop);
    EXPECT_GE(p.editorBox().Top, 0);
    // Turned to with the keys on a control below the page's end: it comes into view.
    p.reenter();
    desktop().setFocus(p.hourbox->Handle());
    EXPECT_GT(p.scroll->offset(), 0);
    EXPECT_LE(p.hourbox->Top() + p.hourbox->Height(), p.Height());
  }
}

// The latitude's dialog open on a scrolled page (1366 x 768 at 200 %), alone or while the page is
// laid out anew or its window moves, as a change of the screen does; as it closes, the keys go back
// to the place tree out of view, which scrolls the page: the field comes back where the page now
// has it, in line with the longitude under it and scrolled as far as it.
TEST_F(SettingsPageTest, TheLatitudeComesBackInLineWithTheLongitudeAfterAChangeWhileItsDialogIsOpen) {
  const struct {
    const char* id;
    std::function<void()> meanwhile;
  } cases[] = {
      {"nothing else", [] {}},
      {"laid out anew", [&] { page->doResize(); }},
      {"shorter", [&] { page->SetBounds(0, 0, 683, 320); }},
      {"taller than its content", [&] { page->SetBounds(0, 0, 683, 1000); }},
      {"the window moved", [&] { form->SetBounds(60, 50, form->Width(), form->Height()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    start({display("Main", 0, 683, 346 + 22, true)}, settingstest::twoLocations(), 346, 683);
    TlocPage& p = *page;
    ASSERT_TRUE(p.scroll->scrolling());
    p.scroll->scrollTo(40);
    ASSERT_EQ(p.scroll->offset(), 40);
    ASSERT_EQ(desktop().focus(), p.tzListBox->tv->Handle());
    testenv::inModal([&] {
      ASSERT_NE(p.latEdit->dlg, nullptr);
      c.meanwhile();
      desktop().processMessages();
      p.latEdit->dlg->cancel();
    });
    p.latEdit->doClick(p.latEdit.get());
    const TPickLatLong &lat = *p.latEdit, &lon = *p.longEdit;
    ASSERT_EQ(lat.Parent(), &p);
    EXPECT_EQ(lat.Left(), lon.Left());
    EXPECT_EQ(lat.Width(), lon.Width());
    EXPECT_EQ(lon.Top() - lat.Top(), lon.bounds().Top - lat.bounds().Top)
        << "latitude at " << lat.Top() << ", longitude at " << lon.Top() << ", scrolled " << p.scroll->offset();
  }
}

// Tab goes down each column of the page as laid out, the columns from the left: wide, the
// list with its buttons and the wall-clock panel, the editors with the display panel under them,
// then the place tree; stacked on a small page, the display panel under the tree. Every field is
// a stop, the time zone among them.
TEST_F(SettingsPageTest, TabGoesDownEachColumnOfThePageAsLaidOut) {
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "960 x 540" : "1280 x 720");
    if (small) start({display("Main", 0, 960, 540, true)}, settingstest::twoLocations(), 540 - 22, 960);
    else start({display("Main", 0, 1280, 720, true)}, settingstest::twoLocations(), 720 - 22, 1280);
    TlocPage& p = *page;
    std::vector<TWinControl*> want = {p.listBox2.get(), p.importBut.get(), p.exportBut.get(), p.wallBut.get(),
                                      p.nameEdit.get(), p.latEdit.get(),   p.longEdit.get(),  p.tzBox.get(),
                                      p.singleBox.get(), p.hjustBox.get(), p.vJustBox.get(),  p.homeBox.get(),
                                      p.delBut.get(),   p.hideBox.get(),   p.magBox.get(),    p.linguaBox.get()};
    if (small) want.insert(want.end(), {p.tzListBox.get(), p.hourbox.get()});
    else want.insert(want.end(), {p.hourbox.get(), p.tzListBox.get()});
    // Only what holds a stop: a field made of parts stops at its parts.
    std::function<bool(TWinControl*)> stops = [&](TWinControl* c) {
      if (!c->Visible() || !c->Enabled()) return false;
      if (c->TabStop) return true;
      for (TWinControl* k : c->Controls())
        if (stops(k)) return true;
      return false;
    };
    std::erase_if(want, [&](TWinControl* c) { return !stops(c); });
    ASSERT_TRUE(std::find(want.begin(), want.end(), p.tzBox.get()) != want.end());
    // The page's child holding each stop, once round from the list.
    auto childOf = [&](HWND h) -> TWinControl* {
      for (TWinControl* c : p.Controls())
        for (HWND a = h; a != 0; a = desktop().parent(a))
          if (a == c->Handle()) return c;
      return nullptr;
    };
    desktop().setFocus(p.listBox2->Handle());
    std::vector<TWinControl*> got{p.listBox2.get()};
    for (int i = 0; i < 60; ++i) {
      TWinControl* at = FindControl(desktop().focus());
      ASSERT_NE(at, nullptr);
      ASSERT_TRUE(focusNext(at, false));
      TWinControl* c = childOf(desktop().focus());
      if (c == p.listBox2.get()) break;
      if (c && c != got.back()) got.push_back(c);
    }
    auto names = [](const std::vector<TWinControl*>& v) {
      std::string s;
      for (TWinControl* c : v) s += c->frameworkClass() + "@" + std::to_string(c->Left()) + "," + std::to_string(c->Top()) + " ";
      return s;
    };
    EXPECT_EQ(got, want) << "got:  " << names(got) << "\nwant: " << names(want);
  }
}

// ---- predefined places ------------------------------------------------------------------------------

TEST_F(SettingsPageTest, AddingAPlaceTakesTheZoneThatZonesDbGivesItsCode) {
  TtzPlaces& tree = *page->tzListBox;
  ASSERT_EQ(tree.count(), int(settingstest::places().size()));
  TtreeView& tv = *tree.tv;
  ASSERT_EQ(tv.topCount(), 4);
  struct Case {
    const char* id;
    TtreeNode* node;
    const char* zone;  // nullptr: none for its code
  } cases[] = {
      {"a place", tv.top(0)->item(1), "W. Europe Standard Time"},
      {"a country", tv.top(1), "New Zealand Standard Time"},
      {"a code with a quote", tv.top(2)->item(0), "Greenwich Standard Time"},
      {"a code without a zone", tv.top(3), nullptr},
  };
  const TStringList& zones = createDateman().TimeZones();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const int before = model().count();
    tv.setSelected(c.node);
    tree.doSelect();
    ASSERT_TRUE(tree.but->enabled());
    tree.doClick();
    ASSERT_EQ(model().count(), before + 1);
    const Tloc& l = model().getLoc(before);
    const TplaceRec& r = tree.record(c.node->data);
    EXPECT_EQ(l.name, c.node->text());
    EXPECT_EQ(l.lat, r.lat);
    EXPECT_EQ(l.long_, r.long_);
    EXPECT_EQ(zones[l.tzIndex], c.zone ? c.zone : "UTC");
    // The list shows it, chosen, and the editors show it.
    EXPECT_EQ(page->listBox2->itemIndex(), before);
    EXPECT_EQ(page->nameEdit->text(), c.node->text());
    EXPECT_EQ(page->tzBox->text(), c.zone ? c.zone : "UTC");
    EXPECT_FALSE(tree.but->enabled());
  }
  // The same place again leaves the button resting.
  tv.setSelected(tv.top(3));
  tree.doSelect();
  EXPECT_FALSE(tree.but->enabled());
  EXPECT_FALSE(model().changed);
}

TEST_F(SettingsPageTest, BrokenPlaceAndZoneDatabasesLeaveAWorkingPage) {
  page.reset();
  const std::string junk(4096, '\x5A');
  struct Case {
    const char* id;
    const char* contents;  // nullptr: no files
  } cases[] = {{"missing", nullptr}, {"empty files", ""}, {"not databases", junk.c_str()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    fs::remove(data + "places.db");
    fs::remove(data + "zones.db");
    if (c.contents) {
      testenv::writeFile("settingsdata/places.db", c.contents);
      testenv::writeFile("settingsdata/zones.db", c.contents);
    }
    const int logged = logObject ? logObject->lineCount() : 0;
    page = std::make_unique<TlocPage>(form.get(), *base);
    page->SetBounds(0, 0, 1280, 740);
    page->doResize();
    EXPECT_EQ(page->tzListBox->count(), 0);
    EXPECT_EQ(logObject ? logObject->lineCount() - logged : 0, 2);  // one line for each file
    EXPECT_EQ(page->listBox2->count(), 2);
    page->doClick(page->newBut.get());
    EXPECT_EQ(model().count(), 3);
    page->leave();
    Tlocations back(1920);
    back.loadfromfile(file());
    EXPECT_EQ(back.count(), 3);
    EXPECT_TRUE(boxes.empty());
    page.reset();
    model().remove(2);
  }
}

// Without the zones (missing, or no database) a place added from the tree keeps UTC: the first one
// says which file is missing and the command that makes it, and that its zone is to be chosen.
TEST_F(SettingsPageTest, APlaceAddedWithoutTheZonesSaysSoOnce) {
  const std::string zones = testenv::readFile(data + "zones.db");
  for (const char* contents : {static_cast<const char*>(nullptr), "no database"}) {
    SCOPED_TRACE(contents ? contents : "missing");
    page.reset();
    boxes.clear();
    fs::remove(data + "zones.db");
    if (contents) testenv::writeFile("settingsdata/zones.db", contents);
    page = std::make_unique<TlocPage>(form.get(), *base);
    page->SetBounds(0, 0, 1280, 740);
    page->doResize();
    TtzPlaces& tree = *page->tzListBox;
    TtreeView& tv = *tree.tv;
    for (int n = 0; n < 2; ++n) {
      tv.setSelected(tv.top(0)->item(n));
      tree.doSelect();
      tree.doClick();
      EXPECT_EQ(page->tzBox->text(), "UTC");
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(data + "zones.db"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("kestrova_data"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("choose its zone"), std::string::npos) << boxes[0];
    model().remove(model().count() - 1);
    model().remove(model().count() - 1);
  }
  page.reset();
  testenv::writeFile("settingsdata/zones.db", zones);
}

// ---- location files ---------------------------------------------------------------------------------

TEST_F(SettingsPageTest, AnImportReplacesTheListOnlyWithLocationsAndTheModelKeepsItsFile) {
  const std::string three =
      "[settings]\r\n12 hour clock=yes\r\nlanguage=Deutsch\r\nhome=Hobart\r\nlabel magnify=150\r\n\r\n"
      "[location 1]\r\nname=Lima\r\nlat=-12.05\r\nlong=-77.04\r\nwindows name=SA Pacific Standard Time\r\n\r\n"
      "[location 2]\r\nname=Hobart\r\nlat=-42.88\r\nlong=147.33\r\nwindows name=Tasmania Standard Time\r\n\r\n"
      "[location 3]\r\nname=Nuuk\r\nlat=64.18\r\nlong=-51.72\r\n\r\n";
  std::string manySections, longName = "name=";
  for (int i = 0; i < 10000; ++i) manySections += "[p" + std::to_string(i) + "]\r\nlat=1\r\nlong=2\r\n";
  for (int i = 0; i < 5000; ++i) longName += "ø";  // 10 KB
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  struct Case {
    const char* id;
    std::string bytes;  // empty: no file at all
    int count;          // locations afterwards; 0: refused, the list as it was
  } cases[] = {
      {"no file", "", 0},
      {"binary", png, 0},
      {"100 MB", std::string(), 0},
      {"10,000 sections", manySections, 0},
      {"settings only", "[settings]\r\nhome=Lima\r\n\r\n", 0},
      {"a long name", "[x]\r\n" + longName + "\r\nlat=1\r\nlong=2\r\n", 1},
      {"three with settings", three, 3},
  };
  const std::string own = model().filename();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    boxes.clear();
    const std::string name = testenv::tempDir() + "import.ini";
    fs::remove(name);
    if (!c.bytes.empty()) testenv::writeFile("import.ini", c.bytes);
    if (std::string(c.id) == "100 MB") fs::resize_file(testenv::writeFile("import.ini", "[a]\r\n"), 100 << 20);
    const int before = model().count();
    EXPECT_EQ(page->importFrom(name), c.count > 0);
    EXPECT_EQ(model().filename(), own);
    EXPECT_FALSE(model().changed);
    if (c.count == 0) {
      EXPECT_EQ(model().count(), before);
      EXPECT_EQ(page->listBox2->count(), before);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(name), std::string::npos);
      continue;
    }
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(model().count(), c.count);
    ASSERT_EQ(page->listBox2->count(), c.count);
    EXPECT_EQ(page->listBox2->Items[0], model().getLoc(0).name);
    EXPECT_LE(codePointCount(model().getLoc(0).name), kLocationNameMax);
  }
  // The file's settings came too; its home is chosen and shown.
  EXPECT_TRUE(model().useAmPm);
  EXPECT_FALSE(page->hourbox->checked());
  EXPECT_EQ(page->linguaBox->text(), "Deutsch");
  EXPECT_EQ(model().labelMagnify, 1.5);
  EXPECT_EQ(page->listBox2->itemIndex(), 1);
  EXPECT_EQ(page->nameEdit->text(), "Hobart");
  EXPECT_EQ(page->tzBox->text(), "Tasmania Standard Time");
  // Leaving writes the imported locations to the configuration folder's file, not to the import.
  page->leave();
  EXPECT_EQ(testenv::readFile(testenv::tempDir() + "import.ini"), three);
  Tlocations back(1920);
  back.loadfromfile(file());
  ASSERT_EQ(back.count(), 3);
  EXPECT_EQ(back.getLoc(2).name, "Nuuk");
  EXPECT_EQ(back.homeplace, "Hobart");
}

// An import reads a file as the start does: a note's bytes and a group of the person's own in
// another encoding change no name and refuse nothing, nor UTF-16 or lone carriage returns; a place
// whose lines hold bytes that are no text is left out, and said.
TEST_F(SettingsPageTest, AnImportReadsTheFileAsTheStartDoes) {
  const std::string tokyo = "T\xC5\x8Dky\xC5\x8D", zurich = "Z\xC3\xBCrich";
  const std::string places = "[location 1]\r\nname=" + tokyo + "\r\nlat=35.68\r\nlong=139.69\r\n\r\n[location 2]\r\nname=" +
                             zurich + "\r\nlat=47.37\r\nlong=8.54\r\n\r\n";
  struct Case {
    const char* id;
    std::string bytes;
    std::vector<std::string> names;
    bool said;  // a message names what was left out
  } cases[] = {
      {"a note of control bytes", "# \x01\x1B\x7F\r\n[settings]\r\nhome=" + tokyo + "\r\n\r\n" + places, {tokyo, zurich}, false},
      {"a group of the person's own in Latin-1",
       "[settings]\r\nhome=" + tokyo + "\r\n\r\n" + places + "[trips]\r\nnext=Z\xFCrich\r\n\r\n", {tokyo, zurich}, false},
      {"a place with a control byte",
       "[settings]\r\nhome=" + tokyo + "\r\n\r\n" + places + "[location 3]\r\nname=Li\x01ma\r\nlat=-12\r\nlong=-77\r\n\r\n",
       {tokyo, zurich}, true},
      {"UTF-16 with its mark", encodeLocations("[settings]\r\nhome=" + tokyo + "\r\n\r\n" + places, TlocEncoding::utf16le),
       {tokyo, zurich}, false},
      {"lone carriage returns", "[settings]\rhome=" + tokyo + "\r\r[location 1]\rname=" + tokyo + "\rlat=35.68\rlong=139.69\r\r"
       "[location 2]\rname=" + zurich + "\rlat=47.37\rlong=8.54\r", {tokyo, zurich}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    boxes.clear();
    const std::string name = testenv::writeFile("import.ini", c.bytes);
    ASSERT_TRUE(page->importFrom(name)) << (boxes.empty() ? "" : boxes[0]);
    ASSERT_EQ(model().count(), static_cast<int>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(model().getLoc(static_cast<int>(i)).name, c.names[i]);
    ASSERT_EQ(boxes.size(), c.said ? 1u : 0u);
    if (c.said) {
      EXPECT_NE(boxes[0].find("line 15, in [location 3]"), std::string::npos) << boxes[0];
    }
  }
}

TEST_F(SettingsPageTest, AnExportSaysWhetherItWasWrittenAndLeavesTheModelsFile) {
  std::vector<bool> badges;
  page->onBadge = [&](bool written) { badges.push_back(written); };
  const std::string own = model().filename();
  const std::string target = testenv::tempDir() + "exported/mine.ini";
  fs::create_directories(testenv::tempDir() + "exported");
  std::vector<std::string> unwritable = {file() + "/inside a file.ini"};
  if (geteuid() != 0) {  // a folder's mode binds everyone but root
    fs::create_directories(testenv::tempDir() + "locked");
    fs::permissions(testenv::tempDir() + "locked", fs::perms::owner_read | fs::perms::owner_exec);
    unwritable.push_back(testenv::tempDir() + "locked/mine.ini");
  }
  EXPECT_TRUE(page->exportTo(target));
  ASSERT_EQ(badges, std::vector<bool>{true});
  Tlocations back(1920);
  back.loadfromfile(target);
  EXPECT_EQ(back.count(), 2);
  EXPECT_EQ(model().filename(), own);
  for (const auto& bad : unwritable) {
    SCOPED_TRACE(bad);
    badges.clear();
    boxes.clear();
    EXPECT_FALSE(page->exportTo(bad));
    EXPECT_EQ(badges, std::vector<bool>{false});
    EXPECT_FALSE(fs::exists(bad));
    // The badge goes after a moment; the message with the reason stays until read.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(bad + "\": "), std::string::npos) << boxes[0];
    EXPECT_GT(boxes[0].size(), boxes[0].find(bad) + bad.size() + 4) << "a reason after the name";
    EXPECT_EQ(boxes[0].find("An earlier file"), std::string::npos) << "there was none: " << boxes[0];
  }
  EXPECT_EQ(model().filename(), own);
  // Where there was one, it is kept, and the message says so.
  fullfs::FullFolder full;
  if (!full.ready()) GTEST_SKIP() << full.why();
  const std::string earlier = testenv::writeFile(full.folder().substr(testenv::tempDir().size()) + "mine.ini", "mine");
  full.fill();
  boxes.clear();
  EXPECT_FALSE(page->exportTo(earlier));
  EXPECT_EQ(testenv::readFile(earlier), "mine");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("No space left on device"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("An earlier file of that name is kept."), std::string::npos) << boxes[0];
}

// An export over a file the user keeps behind a link, under two names, with its owner and
// attributes, or read-only: as every save treats it, the message naming a refused file.
TEST_F(SettingsPageTest, AnExportKeepsTheUsersFile) {
  page->onBadge = [](bool) {};
  savecases::expectEveryWriterKeepsTheUsersFile(
      {{"exported.ini", [&](const std::string& f) { return page->exportTo(f); }}},
      [&] {
        std::string all;
        for (const auto& b : boxes) all += b + "\n";
        return all;
      },
      [&] { boxes.clear(); });
}

TEST_F(SettingsPageTest, LocationFilesGoOutAndComeBackThroughThePicker) {
  std::vector<bool> badges;
  page->onBadge = [&](bool written) { badges.push_back(written); };
  const std::string own = model().filename();
  const std::string dir = testenv::tempDir() + "shared";
  fs::create_directories(dir);
  // Export: at the export button, the user goes to a folder and types a name; the type's
  // extension is added.
  whenPicking([&](Tpick& p) {
    const TPoint corner = page->exportBut->ClientToScreen(TPoint{page->exportBut->Width(), 0});
    EXPECT_EQ((TPoint{p.dlg->Left(), p.dlg->Top()}), corner);
    p.setPath(dir);
    p.saveedit->setText("");
    p.saveedit->insertText("trip");
    p.dlg->ok();
  });
  page->doClick(page->exportBut.get());
  EXPECT_EQ(badges, std::vector<bool>{true});
  EXPECT_TRUE(fs::exists(dir + "/trip.locations"));
  EXPECT_EQ(model().filename(), own);
  EXPECT_EQ(page->picker, nullptr);

  select(1);
  page->doClick(page->delBut.get());
  ASSERT_EQ(model().count(), 1);
  // A binary file of the type and one without locations leave the list as it was, with a message;
  // a cancelled picker says nothing. The import picker starts where the export was.
  testenv::writeFile("shared/bad.locations", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  testenv::writeFile("shared/empty.locations", "[settings]\r\nhome=Lima\r\n");
  for (const char* name : {"bad.locations", "empty.locations", ""}) {
    SCOPED_TRACE(name);
    boxes.clear();
    whenPicking([&](Tpick& p) {
      EXPECT_EQ(p.getPath(), dir + "/");
      if (*name) {
        clickFile(p, name);
        p.dlg->ok();
      } else {
        p.dlg->cancel();
      }
    });
    page->doClick(page->importBut.get());
    EXPECT_EQ(model().count(), 1);
    EXPECT_EQ(page->listBox2->count(), 1);
    EXPECT_EQ(boxes.size(), *name ? 1u : 0u);
  }
  // The exported file brings both locations back; the model keeps writing its own file.
  whenPicking([&](Tpick& p) {
    clickFile(p, "trip.locations");
    p.dlg->ok();
  });
  page->doClick(page->importBut.get());
  ASSERT_EQ(page->listBox2->count(), 2);
  EXPECT_EQ(page->listBox2->Items[1], "Anchorage");
  EXPECT_EQ(page->nameEdit->text(), "Oslo");
  EXPECT_EQ(model().filename(), own);
  EXPECT_EQ(badges.size(), 1u);
}

// ---- the wall clock ---------------------------------------------------------------------------------

TEST_F(SettingsPageTest, LaunchClosesTheRunningClockWritesTheEditAndStartsTheSaver) {
  const std::string saver = testenv::writeFile("bin/Kestrova_Saver", "#!/bin/sh\nexit 0\n");
  chmod(saver.c_str(), 0755);
  const std::string notRunnable = testenv::writeFile("bin/no-x/Kestrova_Saver", "#!/bin/sh\nexit 0\n");
  chmod(notRunnable.c_str(), 0644);
  struct Case {
    const char* id;
    std::string program;
    int goesAfter;  // finds of the running window after its close; -1: there is none, 99: it stays
    bool started;
  } cases[] = {
      {"none running", saver, -1, true},
      {"one running", saver, 3, true},
      {"one that stays", saver, 99, true},
      {"saver missing", testenv::tempDir() + "bin/missing/Kestrova_Saver", -1, false},
      {"saver not executable", notRunnable, -1, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    recorded().clear();
    boxes.clear();
    std::vector<unsigned long> closed;
    int finds = 0;
    page->wall.program = c.program;
    page->wall.find = [&] {
      if (c.goesAfter < 0) return 0ul;
      return closed.empty() || finds++ < c.goesAfter ? 4711ul : 0ul;
    };
    page->wall.close = [&](unsigned long w) { closed.push_back(w); };
    // An edit that does not mark the model: the clock must still show it.
    const std::string name = "Oslo " + std::to_string(++n);
    page->nameEdit->setText(name);
    page->doClick(page->nameEdit.get());
    ASSERT_FALSE(model().changed);
    const uint32_t before = hb->ticks();
    EXPECT_EQ(page->launchWallClock(), c.started);
    EXPECT_EQ(TiniLite(file()).readString("location 1", "name", ""), name);
    EXPECT_EQ(closed.size(), c.goesAfter < 0 ? 0u : 1u);
    const uint32_t waited = hb->ticks() - before;
    if (c.goesAfter == 99) { EXPECT_GE(waited, kWallClockCloseWaitMs); }
    else EXPECT_LT(waited, 1000u);
    if (c.started) {
      ASSERT_EQ(recorded().size(), 1u);
      EXPECT_EQ(recorded()[0], "launch " + c.program + " wall");
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_TRUE(recorded().empty());
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.program), std::string::npos) << boxes[0];
    }
  }
}

// A launch whose save fails says so once, and that the wall clock, a program of its own that reads
// the file, shows the locations as last saved (it said they were shown while the program runs);
// the clock still starts.
TEST_F(SettingsPageTest, ALaunchAfterAFailedSaveSaysTheWallClockShowsTheSavedLocations) {
  const std::string saver = testenv::writeFile("bin/Kestrova_Saver", "#!/bin/sh\nexit 0\n");
  chmod(saver.c_str(), 0755);
  page->wall.program = saver;
  recorded().clear();
  const std::string before = testenv::readFile(file());
  chmod(file().c_str(), 0444);  // refused even to root
  page->nameEdit->setText("Bergen");
  page->doClick(page->nameEdit.get());
  EXPECT_TRUE(page->launchWallClock());
  chmod(file().c_str(), 0644);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cannot be saved"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("the wall clock shows the locations as last saved"), std::string::npos) << boxes[0];
  EXPECT_EQ(testenv::readFile(file()), before);
  ASSERT_EQ(recorded().size(), 1u);
  EXPECT_EQ(recorded()[0], "launch " + saver + " wall");
}

}  // namespace

namespace {
// Files beside the locations file that hold another version of it.
std::vector<std::string> keptBesideIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("locations (")) out.push_back(e.path().string());
  return out;
}
// The monitor the page finds for itself (the file names none on a first visit, or the screen
// changed size since) is written into the file as it stands: a place added by hand while the page
// is open, the page changing nothing, is taken in on leaving; nothing is kept beside, nothing said.
TEST_F(SettingsPageTest, AMonitorThePageFindsForItselfIsNoChangeOfTheUsers) {
  for (const bool screenChanged : {false, true}) {
    SCOPED_TRACE(screenChanged ? "after the screen changed size" : "a first visit");
    // The shipped file names no monitor.
    std::string shipped = settingstest::twoLocations();
    shipped.insert(shipped.find("\r\n\r\n"), "\r\nmonitor=");
    start({display("Main", 0, 1920, 1080, true)}, shipped);
    if (screenChanged) {
      page->leave();
      hb->setDisplays({display("Main", 0, 1280, 800, true)});
      page->reenter();
    }
    const std::string found = os->monitors->fullname(0);
    EXPECT_EQ(readLocationsFile(testenv::readFile(file())).readString("settings", "monitor", ""), found);
    EXPECT_EQ(model().monitor, found);
    for (const std::string& f : keptBesideIn(cfg)) fs::remove(f);
    boxes.clear();
    const std::string edited = testenv::readFile(file()) + "[location 3]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n";
    testenv::writeFile(file().substr(testenv::tempDir().size()), edited);
    page->leave();
    EXPECT_EQ(testenv::readFile(file()), edited);
    EXPECT_TRUE(keptBesideIn(cfg).empty());
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    EXPECT_EQ(model().count(), 3);
  }
}

// A place added by hand that cannot be read (a typo in its latitude): the page says so when it
// shows the file, and again for one added while it is open, each once; a change made on the page
// keeps its lines and its note in the file as they stood.
TEST_F(SettingsPageTest, APlaceThatCannotBeReadIsSaidAndKeptThroughAChangeOnThePage) {
  const std::string bergen = "# Bergen, added by hand\r\n[location 3]\r\nname=Bergen\r\nlat=95.3\r\nlong=5.3\r\n";
  auto append = [&](const std::string& text) {
    testenv::writeFile(file().substr(testenv::tempDir().size()), testenv::readFile(file()) + text);
  };
  page->leave();
  append(bergen);
  boxes.clear();
  page->reenter();
  ASSERT_EQ(boxes.size(), 1u);
  for (const char* said : {"changed by another program", "in [location 3] \"Bergen\": \"95.3\" is not a latitude",
                           "kept in the file as it stands"})
    EXPECT_NE(boxes[0].find(said), std::string::npos) << said << " is not in " << boxes[0];
  EXPECT_EQ(page->listBox2->count(), 2);
  page->hourbox->setChecked(!page->hourbox->checked());
  page->doClick(page->hourbox.get());
  page->leave();
  EXPECT_NE(testenv::readFile(file()).find("\r\n" + bergen), std::string::npos) << testenv::readFile(file());
  EXPECT_EQ(boxes.size(), 1u);
  // Added while the page is open, the page changing nothing: taken in on leaving, and said.
  page->reenter();
  append("[location 4]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-551.7\r\n");
  page->leave();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("\"Nuuk\": \"-551.7\" is not a longitude"), std::string::npos) << boxes[1];
  EXPECT_EQ(boxes[1].find("Bergen"), std::string::npos) << boxes[1];
}

// A save that fails after the version another program left was kept beside (a full disk): the
// message names where that version is kept; the file is as the other program left it.
TEST_F(SettingsPageTest, AFailedSaveNamesTheVersionKeptBeside) {
  page->leave();
  page->reenter();
  for (const std::string& f : keptBesideIn(cfg)) fs::remove(f);
  const std::string edited = testenv::readFile(file()) + "[location 3]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n";
  testenv::writeFile(file().substr(testenv::tempDir().size()), edited);
  page->doClick(page->newBut.get());
  boxes.clear();
  platform::failNextReplaceForTesting(file());
  page->leave();
  const std::vector<std::string> kept = keptBesideIn(cfg);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(testenv::readFile(kept[0]), edited);
  EXPECT_EQ(testenv::readFile(file()), edited);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("cannot be saved"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("kept as \"" + kept[0] + "\""), std::string::npos) << boxes[0];
}

// A file an editor has half written (emptied, or cut inside a place) is not shown: the page says it
// cannot be read as it stands and keeps the list; once whole again it is taken in.
TEST_F(SettingsPageTest, AFileHalfWrittenIsNotShown) {
  page->leave();
  const std::string whole = testenv::readFile(file());
  for (const std::string& half : {std::string(), whole + "[location 3]\r\nname=Nu"}) {
    SCOPED_TRACE(half.size());
    testenv::writeFile(file().substr(testenv::tempDir().size()), half);
    boxes.clear();
    page->reenter();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("cannot be read as it stands"), std::string::npos) << boxes[0];
    EXPECT_EQ(page->listBox2->count(), 2);
    page->leave();
    EXPECT_EQ(testenv::readFile(file()), half);
  }
  testenv::writeFile(file().substr(testenv::tempDir().size()), whole + "[location 3]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n");
  page->reenter();
  EXPECT_EQ(page->listBox2->count(), 3);
}

// A place and a note appended to the file while the program runs: opening the page shows them and
// says so; leaving it, or launching the wall clock, with no change of the page's own writes nothing;
// an edit made while the page is open is taken in when the page changed nothing, and kept beside the
// file (the message naming it) when the page did, the page's changes going into the file.
TEST_F(SettingsPageTest, AHandEditIsShownAndNeverWrittenOverUnseen) {
  const std::string hand = "# Oma's cabin, added by hand\r\n[location 13]\r\nname=Oma's H\xC3\xBCtte\r\nlat=61.2\r\nlong=-149.9\r\n";
  auto names = [&] {
    std::vector<std::string> n;
    for (int i = 0; i < page->listBox2->count(); ++i) n.push_back(page->listBox2->Items[i]);
    return n;
  };
  auto append = [&] {
    const std::string now = testenv::readFile(file()) + hand;
    testenv::writeFile(file().substr(testenv::tempDir().size()), now);
    return now;
  };
  page->leave();
  std::string edited = append();
  boxes.clear();
  page->reenter();
  EXPECT_EQ(names(), (std::vector<std::string>{"Oslo", "Anchorage", "Oma's H\xC3\xBCtte"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("changed by another program"), std::string::npos) << boxes[0];
  page->leave();
  EXPECT_EQ(testenv::readFile(file()), edited);
  page->wall.program = testenv::writeFile("bin/Kestrova_Saver", "#!/bin/sh\nexit 0\n");
  chmod(page->wall.program.c_str(), 0755);
  for (const bool launch : {false, true}) {
    SCOPED_TRACE(launch ? "launch" : "leave");
    // Changed while the page is open, the page changing nothing: taken in, nothing written.
    page->reenter();
    boxes.clear();
    const int had = model().count();
    edited = append();
    if (launch) page->launchWallClock();
    else page->leave();
    EXPECT_EQ(testenv::readFile(file()), edited);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(model().count(), had + 1);
    // Changed while the page is open, the page adding a place: kept beside, said.
    page->reenter();
    for (const std::string& f : keptBesideIn(cfg)) fs::remove(f);
    edited = append();
    page->doClick(page->newBut.get());
    if (launch) page->launchWallClock();
    else page->leave();
    const std::vector<std::string> kept = keptBesideIn(cfg);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testenv::readFile(kept[0]), edited);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(kept[0]), std::string::npos) << boxes[0];
    Tlocations fresh(1920);
    fresh.loadfromfile(file());
    EXPECT_EQ(fresh.count(), model().count());
    EXPECT_EQ(fresh.getLoc(fresh.count() - 1).name, "New location");
  }
  // A home chosen on the map before the file changed stays the program's when the page reads the
  // file again, and reaches it with the hand edit.
  const size_t kept = keptBesideIn(cfg).size();
  model().setHome(1);
  model().changed = true;
  append();
  page->reenter();
  EXPECT_EQ(model().homeplace, "Anchorage");
  EXPECT_EQ(names().back(), "Oma's H\xC3\xBCtte");
  page->leave();
  Tlocations fresh(1920);
  fresh.loadfromfile(file());
  EXPECT_EQ(fresh.homeplace, "Anchorage");
  EXPECT_EQ(fresh.getLoc(fresh.count() - 1).name, "Oma's H\xC3\xBCtte");
  EXPECT_EQ(keptBesideIn(cfg).size(), kept);
}

}  // namespace
