// The main window on the headless desktop with a tiny data folder and a pinned clock: the files
// of the start, the five tabs and their pages, which tabs tick, the map's drag, home and time
// query, and the hover panel.
#include "clock/Kestrova8main.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "astro/r_SunLoc_file.h"
#include "core/TQYini.h"
#include "core/Tyo.h"
#include "core/r_LiteIni.h"
#include "core/r_base.h"
#include "core/r_date.h"
#include "clock/r_tzPlaces2.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "platform/datetime.h"
#include "platform/numbers.h"
#include "platform/scaling.h"
#include "platform/windows.h"
#include "tests/clock/datafolder.h"

namespace {
using namespace platform;
namespace fs = std::filesystem;

TDateTime at(int y, int m, int d, int hh, int mm) {
  TDateTime dt = 0, t = 0;
  tryEncodeDate(y, m, d, dt);
  tryEncodeTime(hh, mm, 0, 0, t);
  return dt + t;
}

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override { onDisplay(1920, 1080); }
  // A fresh desktop with one monitor of that size (in its own pixels), shown at that scale.
  void onDisplay(int w, int h, double scale = 1) {
    if (os) freeOs();
    auto b = std::make_unique<THeadlessBackend>();
    TDisplay d;
    d.name = "Test";
    d.box = Rect(0, 0, w, h);
    d.workArea = Rect(0, 0, w, h);
    d.modeWidth = w;
    d.modeHeight = h;
    d.primary = true;
    b->setDisplays({d});
    hb = b.get();
    if (scale == 1) resetDesktop(std::move(b));
    else resetDesktop(scaledBackend(std::move(b), scale));
    setClockForTesting(at(2026, 6, 21, 12, 0));
    createOs();
    yoRecorder = [this](Tyo& box) {
      ++boxes;
      lastBox = box.caption();
      return 1;
    };
    docs = os->documents.empty() ? testenv::tempDir() : os->documents;
    cfg = configFolderFor(docs);
    fs::remove_all(cfg);
    fs::create_directories(cfg);
  }
  void TearDown() override {
    win.reset();
    yoRecorder = nullptr;
    locationsFile.clear();
    locationsDir.clear();
    freeOs();
    setClockForTesting(0);
  }
  // Starts the window on the tiny data folder.
  void start() {
    const std::string data = clocktest::dataFolder();
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       std::string("[settings]\r\nbase directory=") + data + "\r\n\r\n" +
                           std::string(clocktest::shippedLocations()).substr(13));
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
  }
  // A home of the test's own on a small tmpfs (in a mount namespace of the test's own); empty,
  // with `why` set, where none can be made.
  std::string tmpfsHome(const std::string& name, const char* options, std::string& why) {
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ownNamespace) {
      why = std::string("no mount namespace of the test's own (") + std::strerror(errno) + "); run as root";
      return {};
    }
    const std::string home = testenv::tempDir() + name + "/";
    fs::create_directories(home);
    if (mount("tmpfs", home.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
      why = std::string("cannot mount a tmpfs (") + std::strerror(errno) + ")";
      return {};
    }
    mounted.push_back(home);
    return home;
  }
  std::vector<std::string> mounted;
  ~MainTest() override {
    for (const std::string& m : mounted) umount2(m.c_str(), MNT_DETACH);
  }
  THeadlessBackend* hb = nullptr;
  std::unique_ptr<TKestrova8Win> win;
  std::string docs, cfg;
  int boxes = 0;
  std::string lastBox;
  TPoint formPoint(TPoint pagePoint) {
    const TPoint a = win->mapPage->ClientToScreen(pagePoint), o = win->ClientToScreen(TPoint{0, 0});
    return TPoint{a.X - o.X, a.Y - o.Y};
  }
  // The form's presented pixel at a point of the map page, as 0xBBGGRR.
  uint32_t shown(TPoint pagePoint) {
    desktop().processMessages();
    const TSurface* sf = hb->screen(win->Handle());
    const TPoint p = formPoint(pagePoint);
    const uint8_t* px = sf->row(p.Y) + p.X * 3;
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
  }
  void moveTo(TPoint pagePoint) {
    TInputEvent e;
    e.kind = TInputEvent::MouseMove;
    e.form = win->Handle();
    e.pos = formPoint(pagePoint);
    hb->inject(e);
    desktop().processMessages();
  }
};

TEST(StartFiles, OldLocationsMoveInOnlyWhenTheConfigurationFolderHasNone) {
  const std::string docs = testenv::tempDir() + "docs-old/";
  const std::string cfg = configFolderFor(docs);
  const std::string old = testenv::writeFile("docs-old/Ombrant/configuration/Kestrova8/locations.ini", "old");
  fs::create_directories(cfg);
  testenv::writeFile("docs-old/Ombrant/Kestrova/version 8/locations.ini", "current");
  EXPECT_FALSE(moveOldLocations(docs, cfg));
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), "current");
  EXPECT_TRUE(fs::exists(old));

  fs::remove(cfg + "locations.ini");
  EXPECT_TRUE(moveOldLocations(docs, cfg));
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), "old");
  EXPECT_FALSE(fs::exists(old));
}

TEST(StartFiles, FirstStartCopiesTheShippedLocationsBeforeWritingTheBaseDirectory) {
  createOs();
  const std::string base = testenv::tempDir() + "base-first/";
  testenv::writeFile("base-first/locations.ini", clocktest::shippedLocations());
  os->setBaseDir(base);
  const std::string cfg = testenv::tempDir() + "cfg-first/";
  fs::create_directories(cfg);
  readBaseDirectory(cfg);
  {
    TiniLite ini(cfg + "locations.ini");
    EXPECT_EQ(ini.readString("settings", "base directory", ""), base);
    EXPECT_EQ(ini.readString("location 2", "name", ""), "Anchorage");
  }
  // A stored base directory wins over the program's folder.
  os->setBaseDir(testenv::tempDir());
  readBaseDirectory(cfg);
  EXPECT_EQ(os->basedir(), base);
  // One that has gone gives way to the program's folder, which is written back.
  fs::remove_all(base);
  os->setBaseDir(testenv::tempDir());
  readBaseDirectory(cfg);
  EXPECT_EQ(os->basedir(), testenv::tempDir());
  EXPECT_EQ(TiniLite(cfg + "locations.ini").readString("settings", "base directory", ""), testenv::tempDir());
  freeOs();
}

TEST(MapCentre, DragsWrapWithinAHalfTurnEachWay) {
  struct Case {
    double centre;
    int dx, width;
    double expected;
  };
  const Case cases[] = {
      {0, -1000, 1000, 0},      // a whole map width to the left is a whole turn
      {170, -500, 1000, -10},   // half a width from 170 passes 180
      {-170, 500, 1000, 10},
      {0, 250, 1000, -90},
      {90, 0, 1000, 90},
      {540, 0, 1000, -180},     // a stored centre beyond a turn comes back in range
      {10, 100, 0, 10},         // no map: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centre << " by " << c.dx << " of " << c.width);
    const double got = dragCentre(c.centre, c.dx, c.width);
    EXPECT_NEAR(got, c.expected, 1e-9);
    EXPECT_GE(got, -180);
    EXPECT_LT(got, 180);
  }
}

TEST_F(MainTest, StartSelectsTheMapAndOnlyTheFirstThreeTabsTick) {
  start();
  ASSERT_EQ(win->getCount(), 5);
  const char* names[] = {"World map", "Sky view", "Astronomical data", "Shadows", "Settings"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(win->getTab(i)->name(), names[i]);
    EXPECT_EQ(win->getTab(i)->id, i + 1);
  }
  EXPECT_TRUE(win->Visible());  // the first tick shows the window
  EXPECT_TRUE(win->maximized());
  ASSERT_NE(win->mapPage, nullptr);
  EXPECT_EQ(win->getTab(0)->page, win->mapPage.get());
  EXPECT_TRUE(win->timerOn());
  EXPECT_EQ(win->locationsModel()->locations().count(), 2);

  struct Case {
    int tab;
    bool ticks;
  };
  for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}, Case{4, false}, Case{0, true}}) {
    SCOPED_TRACE(c.tab);
    win->selectTab(c.tab);
    ASSERT_NE(win->getTab(c.tab)->page, nullptr);
    EXPECT_TRUE(win->getTab(c.tab)->page->Visible());
    EXPECT_EQ(win->timerOn(), c.ticks);
    const int before = win->ticks;
    for (int i = 0; i < 4; ++i) {
      desktop().idle(400);
      desktop().processMessages();
    }
    EXPECT_EQ(win->ticks > before, c.ticks);
  }
  EXPECT_EQ(boxes, 0);

  // Minimised, no tick reaches a page.
  hb->minimizeWindow(win->Handle());
  const int before = win->ticks;
  for (int i = 0; i < 4; ++i) {
    desktop().idle(400);
    desktop().processMessages();
  }
  EXPECT_EQ(win->ticks, before);
  hb->restoreWindow(win->Handle());
}

TEST_F(MainTest, ClockMinuteRebuildsTheMapOnlyWhenItChanges) {
  start();
  ASSERT_NE(win->mapPage, nullptr);
  ASSERT_NE(win->mapPage->sunLite, nullptr);
  TsunLite& r = *win->mapPage->sunLite;
  const int minute = r.lastMinute;
  setClockForTesting(at(2026, 6, 21, 12, 0) + 20.0 / 86400);
  win->doTimer(nullptr);
  EXPECT_EQ(r.lastMinute, minute);
  setClockForTesting(at(2026, 6, 21, 12, 1));
  win->mapPage->dotimer(win->timer.get());
  EXPECT_EQ(r.lastMinute, minute + 1);
}

// The map is built by the page's first paint, not before, and kept while paints follow; a tick
// with no paint since the last lets it go (the next paint builds it again). A return to the page
// rebuilds it, as the locations file may have changed meanwhile, and so does a resize.
TEST_F(MainTest, MapPageIsBuiltOnceForItsFirstShowingAndAgainOnReturn) {
  start();
  int builds = 0;
  TsunHD2 page(win.get(), 1920, nullptr,
               [&builds](TsunLite& map) { map.onPostPaint = [&builds](TrawBitmap24*) { ++builds; }; });
  EXPECT_EQ(builds, 0);
  page.SetBounds(0, 0, 800, 450);
  page.reenter();
  page.dotimer(nullptr);
  page.Repaint();
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(page.sunLite->toprb->hasPixels());
  void* tick = win->timer.get();
  page.dotimer(tick);  // painted since the last tick: kept
  page.Repaint();
  EXPECT_EQ(builds, 1);
  page.dotimer(tick);
  EXPECT_TRUE(page.sunLite->toprb->hasPixels());
  page.dotimer(tick);  // no paint since the last tick: let go
  EXPECT_FALSE(page.sunLite->toprb->hasPixels());
  page.Repaint();
  EXPECT_EQ(builds, 2);
  page.leave();
  EXPECT_FALSE(page.sunLite->toprb->hasPixels());
  page.reenter();
  page.dotimer(nullptr);
  page.Repaint();
  EXPECT_EQ(builds, 3);
  page.SetBounds(0, 0, 640, 360);
  page.Repaint();
  EXPECT_EQ(builds, 4);  // once shown, a resize rebuilds as ever
}

TEST_F(MainTest, DragRecentresByTheMapWidthAndTheCentreIsKeptOnClose) {
  start();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  const TRect map = page.mapRect();
  ASSERT_GT(map.width(), 0);
  const int y = (map.Top + map.Bottom) / 2;
  page.mouseDown(600, y);
  page.mouseMove(603, y, true);  // within 4 pixels: not yet a drag
  EXPECT_FALSE(page.moving);
  page.mouseMove(600 + map.width() / 4, y, true);
  page.mouseUp(600 + map.width() / 4, y);
  EXPECT_NEAR(page.sunLite->locations().centreLong(), -90, 1);
  EXPECT_EQ(page.fixedPanel(), nullptr);  // a drag opens nothing
  const double centre = page.sunLite->locations().centreLong();
  win->FormClose();
  TiniLite ini(cfg + "locations.ini");
  EXPECT_NEAR(ini.readFloatUK("settings", "centre long", 0), centre, 0.01);
}

TEST_F(MainTest, ClickOpensTheTimeQueryAtLocalNoonAndADragPastTheEndReachesTheNextDay) {
  start();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  const TRect map = page.mapRect();
  const int y = (map.Top + map.Bottom) / 2;
  page.mouseMove(10, y, false);  // over the map, away from every label
  page.hit = -1;
  page.mouseDown(10, y);
  page.mouseUp(10, y);
  TfixedTime* q = page.fixedPanel();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Left(), (page.Width() - q->Width()) / 2);  // centred on the page
  EXPECT_NEAR(Frac(q->local()), 0.5, 1e-6);
  const TRect line0 = q->timeBox();
  EXPECT_EQ(hb->warped(), q->ClientToScreen(TPoint{(line0.Left + line0.Right) / 2, line0.Top + 4}));  // on the line
  const double day = std::floor(q->local());

  const TRect line = q->timeBox();
  // Past the right end: the next day's midnight, released there too.
  q->mouseDown(line.Left + 5, line.Top + 5);
  q->mouseMove(line.Right + 200, line.Top + 5, true);
  EXPECT_NEAR(q->local(), day + 1, 1e-6);
  q->mouseUp(line.Right + 200, line.Top + 5);
  EXPECT_NEAR(q->local(), day + 1, 1e-6);
  // A press on the line released past its end with no move there: the line's last quarter, 23:45
  // of the day it shows.
  q->mouseDown(line.Left + 5, line.Top + 5);
  q->mouseUp(line.Right + 200, line.Top + 5);
  EXPECT_EQ(std::floor(q->local()), day + 1);
  EXPECT_NEAR(Frac(q->local()), 95.0 / 96, 1e-6);  // 23:45
  q->mouseDown(line.Left + 5, line.Top + 5);
  q->mouseUp(line.Left - 50, line.Top + 5);
  EXPECT_NEAR(Frac(q->local()), 0, 1e-6);

  // A click on the map closes it and the clock runs again.
  page.mouseDown(10, y);
  page.mouseUp(10, y);
  EXPECT_EQ(page.fixedPanel(), nullptr);
  EXPECT_TRUE(page.inFixed);
  // Leaving the tab closes one that is open, too.
  page.mouseDown(10, y);
  page.mouseUp(10, y);
  ASSERT_NE(page.fixedPanel(), nullptr);
  win->selectTab(1);
  EXPECT_EQ(page.fixedPanel(), nullptr);
  EXPECT_EQ(boxes, 0);
}

// The time query takes the keyboard when it opens; Escape closes it as its cross does, the
// clock runs again and the keyboard goes back where it was.
TEST_F(MainTest, EscapeClosesTheTimeQuery) {
  start();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  const TRect map = page.mapRect();
  const int y = (map.Top + map.Bottom) / 2;
  const HWND before = desktop().focus();
  page.hit = -1;
  page.mouseDown(10, y);
  page.mouseUp(10, y);
  TfixedTime* q = page.fixedPanel();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(desktop().focus(), q->Handle());
  TInputEvent e;
  e.kind = TInputEvent::KeyDown;
  e.form = win->Handle();
  e.key = VK_ESCAPE;
  hb->inject(e);
  e.kind = TInputEvent::KeyUp;
  hb->inject(e);
  for (int i = 0; i < 10 && page.fixedPanel(); ++i) {
    hb->advance(20);  // its close comes a moment after the key
    desktop().processMessages();
  }
  EXPECT_EQ(page.fixedPanel(), nullptr);
  EXPECT_TRUE(page.inFixed);
  EXPECT_EQ(desktop().focus(), before);
  EXPECT_EQ(boxes, 0);
}

// The map page is a stop of the Tab order: its arrows turn the map, Enter opens the time query
// (the pointer stays where it is), whose arrows move the time a quarter or a whole hour, on past
// midnight into the next day and back, and whose Home and End go to the day's ends; Enter closes
// it and the keys come back to the map.
TEST_F(MainTest, TheMapAndTheTimeQueryAreWorkedByKeys) {
  start();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  auto key = [&](int vk) {
    TInputEvent e;
    e.kind = TInputEvent::KeyDown;
    e.form = win->Handle();
    e.key = vk;
    hb->inject(e);
    e.kind = TInputEvent::KeyUp;
    hb->inject(e);
    desktop().processMessages();
  };
  ASSERT_TRUE(page.TabStop);
  desktop().setFocus(page.Handle());
  const double centre = page.sunLite->locations().centreLong();
  key(VK_RIGHT);
  key(VK_RIGHT);
  EXPECT_DOUBLE_EQ(page.sunLite->locations().centreLong(), wrapCentre(centre + 2 * TsunHD2::kKeyTurn));
  key(VK_LEFT);
  EXPECT_DOUBLE_EQ(page.sunLite->locations().centreLong(), wrapCentre(centre + TsunHD2::kKeyTurn));
  const TPoint pointer = hb->warped();
  key(VK_RETURN);
  TfixedTime* q = page.fixedPanel();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(desktop().focus(), q->Handle());
  EXPECT_EQ(hb->warped(), pointer);
  const double day = std::floor(q->local());
  const struct {
    int vk;
    int days;         // after the day the query opened on
    double quarters;  // of the day, where the time stands after the key
  } steps[] = {{VK_RIGHT, 0, 49}, {VK_UP, 0, 53},  {VK_LEFT, 0, 52}, {VK_DOWN, 0, 48}, {VK_END, 0, 95},  {VK_RIGHT, 1, 0},
               {VK_LEFT, 0, 95},  {VK_HOME, 0, 0}, {VK_LEFT, -1, 95}, {VK_RIGHT, 0, 0}, {VK_DOWN, -1, 92}, {VK_UP, 0, 0}};
  for (const auto& st : steps) {
    SCOPED_TRACE(::testing::Message() << st.vk << " to " << st.days << " " << st.quarters);
    key(st.vk);
    EXPECT_EQ(std::floor(q->local() + 1e-9), day + st.days);
    EXPECT_NEAR(Frac(q->local() + 1e-9) * 96, st.quarters, 1e-6);
  }
  key(VK_RETURN);
  for (int i = 0; i < 10 && page.fixedPanel(); ++i) {
    hb->advance(20);
    desktop().processMessages();
  }
  EXPECT_EQ(page.fixedPanel(), nullptr);
  EXPECT_EQ(desktop().focus(), page.Handle());
  EXPECT_EQ(boxes, 0);
}

TEST_F(MainTest, ClickOnALabelMakesItsLocationHome) {
  start();
  TsunHD2& page = *win->mapPage;
  ASSERT_EQ(win->locationsModel()->locations().homeplace, "Oslo");
  page.hit = 1;  // what a hover over Anchorage's label leaves
  page.mouseDown(10, 10);
  page.mouseUp(10, 10);
  EXPECT_EQ(win->locationsModel()->locations().homeplace, "Anchorage");
  EXPECT_EQ(page.homeplace, "Anchorage");
  EXPECT_EQ(page.homeTz, "Alaskan Standard Time");
  EXPECT_EQ(page.fixedPanel(), nullptr);
}

TEST_F(MainTest, HoverPanelShowsAlaskaAsUsaWithItsZoneAndFlipsAtTheRightEdge) {
  start();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  const TRect map = page.mapRect();
  const int y = (map.Top + map.Bottom) / 2;
  page.hit = -1;
  page.mouseMove(100, y, false);
  TsunOver& over = page.hoverPanel();
  ASSERT_TRUE(over.Visible());
  EXPECT_EQ(over.countryShown(), "USA");
  EXPECT_TRUE(over.isMultiZone());
  EXPECT_EQ(over.Left(), 104);
  EXPECT_EQ(over.Top(), y - over.Height());
  // Noon GMT is 04:00 in Alaska's summer.
  EXPECT_EQ(over.timeText().substr(0, 5), "04:00");
  page.mouseMove(page.Width() - 5, y, false);
  EXPECT_EQ(over.Left(), page.Width() - 5 - over.Width() - 4);
  // A pointer that leaves the window takes the panel with it at the next tick.
  moveTo(TPoint{100, y});
  win->doTimer(win->timer.get());
  EXPECT_TRUE(over.Visible());
  moveTo(TPoint{-4000, -4000});
  win->doTimer(win->timer.get());
  EXPECT_FALSE(over.Visible());
}

// Near the right edge of the map the hover panel stands left of the pointer, whole and clear of the
// edge, at every scale of the desktop: with a long zone name ("Magadan Standard Time" at 62° N
// 150° E) it stayed right, flush with the edge or past it. On the desktop's pixels the rightmost
// white in the panel's rows is its border, not a letter cut at the edge.
TEST_F(MainTest, HoverPanelNearTheRightEdgeIsWholeAtEveryScale) {
  // Every pixel in Russia, in Magadan's zone.
  const std::string dir = testenv::tempDir() + "magadan/";
  TStringList files;
  for (int f = 0; f < 15; ++f) {
    TrawBitmap24 b;
    b.setsize(clocktest::kW, clocktest::kH);
    b.fillAll(f < 12 ? clocktest::kDay : f == 12 ? clocktest::kNight : f == 13 ? Tbgr{0, 0, 184} : Tbgr{0, 0, 196});
    const std::string name = testenv::writeFile("magadan/frame" + std::to_string(f) + ".bmp", "");
    b.savetofile(name);
    files.add(name);
  }
  TbitmapBin::MakeFromFiles(dir + "1920.bin", clocktest::kW, clocktest::kH, 24, files);
  for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
    SCOPED_TRACE(scale);
    win.reset();
    onDisplay(1920, 1080, scale);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + dir + "\r\n\r\n" + std::string(clocktest::shippedLocations()).substr(13));
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    TsunHD2& page = *win->mapPage;
    page.Repaint();
    const TRect map = page.mapRect();
    const int x = map.Left + static_cast<int>((150.0 + 180) / 360 * map.width());
    const int y = map.Top + static_cast<int>((90 - 62.0) / 180 * map.height());
    page.mouseMove(x, y, false);
    TsunOver& over = page.hoverPanel();
    ASSERT_TRUE(over.Visible());
    EXPECT_TRUE(over.isMultiZone());
    EXPECT_LE(over.Left() + over.Width(), page.Width() - 4) << "flush with the edge, or past it";
    EXPECT_TRUE(over.Left() == x + 4 || over.Left() + over.Width() == x - 4) << over.Left() << " for the pointer at " << x;
    win->Repaint();
    desktop().processMessages();
    const TSurface* sf = hb->screen(win->Handle());
    ASSERT_NE(sf, nullptr);
    const TPoint at = formPoint(TPoint{over.Left(), over.Top()});
    const int y0 = static_cast<int>(std::ceil((at.Y + over.Height() * 0.25) * scale));
    const int y1 = static_cast<int>((at.Y + over.Height() * 0.75) * scale);
    const int x0 = static_cast<int>(std::ceil(at.X * scale));
    const int x1 = std::min(sf->width(), static_cast<int>((at.X + over.Width()) * scale) + 2);
    auto white = [&](int px, int py) {
      const uint8_t* p = sf->row(py) + px * 3;
      return p[0] > 0xE0 && p[1] > 0xE0 && p[2] > 0xE0;
    };
    int right = -1;
    for (int px = x1 - 1; px >= x0 && right < 0; --px)
      for (int py = y0; py <= y1 && right < 0; ++py)
        if (white(px, py)) right = px;
    ASSERT_GE(right, 0);
    for (int py = y0; py <= y1; ++py) EXPECT_TRUE(white(right, py)) << "row " << py << ": a letter at the panel's right, column " << right;
  }
}

TEST(StartFiles, DamagedLocationTextsAreToldFromWholeOnes) {
  const std::string whole = clocktest::shippedLocations();
  struct Case {
    const char* id;
    std::string bytes;
    bool damaged;
  };
  const std::string keys = "windows name=UTC\r\nhjustify=left\r\nvjustify=top\r\n";
  const Case cases[] = {
      {"whole", whole, false},
      {"whole with a byte-order mark", "\xEF\xBB\xBF" + whole, false},
      {"Windows-1252 name", "[location 1]\r\nname=Z\xFCrich\r\nlat=47.4\r\nlong=8.5\r\n" + keys + "\r\n", false},
      {"names in other cases", "[Location 1]\nName=Oslo\nLAT = 59.9\nLong=10.75\nWindows Name=UTC\nHJustify=left\nvjustify=top\n\n", false},
      {"settings only, as a first start writes it", "[settings]\r\nbase directory=/x/\r\n\r\n", false},
      {"a last section that is not a location", whole + "[notes]\r\nseen=1\r\n\r\n", false},
      {"empty", "", true},
      {"blank lines only", "\r\n \r\n\t\r\n", true},
      {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), true},
      {"binary after a header", "[location 1]\r\n" + std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10) + "\n", true},
      {"plain text, no section", std::string(4000, 'x') + "\r\nmore words\r\n\r\n", true},
      {"text before the first section", "notes\r\n" + whole, true},
      {"notes before the first section", "; my places\r\n# by hand\r\n" + whole, false},
      {"sections the program never reads", "[fonts]\r\nface=Arial\r\n\r\n", true},
      {"places only, none of them readable", "; by hand\r\n[location 1]\r\nname=Bergen\r\nlat=95.3\r\nlong=5.3", false},
      // A last line without its end is a whole line: what it holds decides, as configparser reads it.
      {"no final line end", "[settings]\r\nhome=Oslo", false},
      {"a last place without its final line end", whole + "[location 3]\r\nname=Bergen\r\nlat=60.39\r\nlong=5.32", false},
      {"a last note without its end", whole + "; by hand", false},
      {"a last group header of one's own without its end", whole + "[my notes]", false},
      {"lone carriage returns", "[settings]\rhome=Oslo\r\r[location 1]\rname=Oslo\rlat=59.9\rlong=10.75\r", false},
      {"UTF-16 LE", std::string("\xFF\xFE[\0s\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0h\0o\0m\0e\0=\0x\0", 34), false},
      {"cut inside a header", whole.substr(0, whole.find("[location 2]") + 6), true},
      {"a last location header without its end", whole + "[location 3]", false},
      {"a last location header", whole + "[location 3]\r\n", false},
      {"a last location header after a blank line, without its end", whole + "\r\n[location 3]", false},
      {"a last header cut before its bracket, without its end", whole + "[location 3", true},
      {"cut inside the last line", whole.substr(0, whole.rfind("vjustify=") + 5), false},
      {"cut before the longitude", whole.substr(0, whole.rfind("long=")), true},
      {"cut before the latitude, at a line end", whole.substr(0, whole.rfind("lat=")), true},
      // The keys a person writes by hand are enough; the others take their defaults.
      {"no empty last line", whole.substr(0, whole.size() - 2), false},
      {"a last place without its justification", whole.substr(0, whole.rfind("hjustify=")) + "\r\n", false},
      {"a last place of name, lat and long only", whole + "[location 3]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(locationsDamaged(c.bytes), c.damaged);
  }
}

// The display lost (a logout, the X server ended): the save does what the close does. A home chosen
// on the map with a place and a note added by hand since is written into the hand edit, nothing kept
// beside; an edit on the Settings page with a hand edit made while it was open keeps the other
// version beside, and the next start says where, once.
TEST_F(MainTest, TheLostDisplaysSaveDoesWhatTheCloseDoesAndTheNextStartNamesAVersionKeptBeside) {
  start();
  const std::string name = cfg + "locations.ini";
  auto append = [&](const std::string& text) {
    const std::string now = testenv::readFile(name) + text;
    testenv::writeFile(name.substr(testenv::tempDir().size()), now);
    return now;
  };
  auto keptBeside = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(cfg))
      if (e.path().filename().string().starts_with("locations (")) out.push_back(e.path().string());
    return out;
  };
  win->mapPage->hit = 1;
  win->doChangeHome();
  append("# Paris, by hand\r\n[location 3]\r\nname=Paris\r\nlat=48.85\r\nlong=2.35\r\n");
  win->saveLocationsOnLostDisplay();
  const std::string kept = testenv::readFile(name);
  EXPECT_NE(kept.find("home=Anchorage"), std::string::npos) << kept;
  EXPECT_NE(kept.find("# Paris, by hand\r\n[location 3]\r\nname=Paris\r\n"), std::string::npos) << kept;
  EXPECT_TRUE(keptBeside().empty());
  win.reset();

  boxes = 0;
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  EXPECT_EQ(boxes, 0) << lastBox;
  win->selectTab(tab_settings - 1);
  win->locPage->nameEdit->setText("Oslo by the fjord");
  win->locPage->doClick(win->locPage->nameEdit.get());
  const std::string edited = append("[location 4]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n");
  win->saveLocationsOnLostDisplay();
  EXPECT_EQ(boxes, 0) << "no display is left to say it: " << lastBox;
  const std::vector<std::string> versions = keptBeside();
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(testenv::readFile(versions[0]), edited);
  EXPECT_NE(testenv::readFile(name).find("name=Oslo by the fjord"), std::string::npos);
  win.reset();

  for (const bool first : {true, false}) {
    boxes = 0;
    lastBox.clear();
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    if (first) {
      EXPECT_EQ(boxes, 1);
      EXPECT_NE(lastBox.find("kept as \"" + versions[0] + "\""), std::string::npos) << lastBox;
    } else {
      EXPECT_EQ(boxes, 0) << lastBox;
    }
    win.reset();
  }
}

// A place that cannot be read stays in the file at the start, as the person wrote it, its note with
// it: it is left out of the list and the map, and the start says which and why; nothing is kept
// beside, and a start after it says it again.
TEST_F(MainTest, AStartLeavesAPlaceThatCannotBeReadInTheFileAndSaysIt) {
  const std::string bytes = std::string("[settings]\r\nbase directory=") + clocktest::dataFolder() + "\r\n\r\n" +
                            std::string(clocktest::shippedLocations()).substr(13) +
                            "# Bergen, added by hand\r\n[location 2]\r\nname=Bergen\r\nlat=95.3\r\nlong=5.3\r\n";
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", bytes);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    boxes = 0;
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    EXPECT_EQ(win->locationsModel()->locations().count(), 2);
    EXPECT_EQ(win->mapPage->sunLite->locations().ini().places().size(), 2u);
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(lastBox.find("[location 2] \"Bergen\": \"95.3\" is not a latitude"), std::string::npos) << lastBox;
    EXPECT_NE(lastBox.find("kept in the file as it stands"), std::string::npos) << lastBox;
    EXPECT_FALSE(fs::exists(cfg + "locations.ini.bad"));
    win.reset();
    EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), bytes);
  }
}

// A place added by hand at the end, with the keys a person writes, is read with the defaults of
// the others; the file is kept as it is.
TEST_F(MainTest, AHandAddedLastPlaceIsReadWithItsDefaults) {
  const std::string data = clocktest::dataFolder();
  const std::string bytes = std::string("[settings]\r\nbase directory=") + data + "\r\n\r\n" +
                            std::string(clocktest::shippedLocations()).substr(13) +
                            "[location 3]\r\nname=Paris\r\nwindows name=Romance Standard Time\r\nlat=48.85\r\nlong=2.35\r\n\r\n";
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", bytes);
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  EXPECT_EQ(boxes, 0) << lastBox;
  EXPECT_FALSE(fs::exists(cfg + "locations.ini.bad"));
  Tlocations& l = win->locationsModel()->locations();
  ASSERT_EQ(l.count(), 3);
  EXPECT_EQ(l.getLoc(0).name, "Oslo");
  const Tloc& paris = l.getLoc(2);
  EXPECT_EQ(paris.name, "Paris");
  EXPECT_DOUBLE_EQ(paris.lat, 48.85);
  EXPECT_DOUBLE_EQ(paris.long_, 2.35);
  EXPECT_EQ(paris.hjustify, kJustifyLeft);
  EXPECT_EQ(paris.vjustify, kJustifyTop);
  EXPECT_FALSE(paris.singleLine);
  EXPECT_EQ(dateman->TimeZones()[paris.tzIndex], "Romance Standard Time");
}

// A UTF-8 file whose notes an older editor saved in Latin-1 (above the groups, between them and in
// a place) starts as it stands: no place left out, nothing kept aside, no message; the list and the
// map's labels read the names as written. A drag of the map and a save on Settings write every note
// byte for byte and the names once.
TEST_F(MainTest, NotesInAnotherEncodingLeaveThePlacesAndTheirNamesAsWritten) {
  const std::string tokyo = "T\xC5\x8Dky\xC5\x8D";
  const std::string bytes = "# m\xE9s places \xE0 moi\r\n\r\n[settings]\r\nbase directory=" + clocktest::dataFolder() +
                            "\r\nhome=" + tokyo + "\r\n\r\n; caf\xE9s\r\n"
                            "[location 1]\r\nname=" + tokyo + "\r\n  # \xE0 voir\r\nlat=35.6895\r\nlong=139.69171\r\n"
                            "windows name=Tokyo Standard Time\r\n\r\n"
                            "[location 2]\r\nname=Anchorage\r\nlat=61.2\r\nlong=-149.9\r\nwindows name=Alaskan Standard Time\r\n"
                            "; fin \xE9t\xE9\r\n\r\n";
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", bytes);
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  EXPECT_EQ(boxes, 0) << lastBox;
  EXPECT_FALSE(fs::exists(cfg + "locations.ini.bad"));
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), bytes);
  Tlocations& l = win->locationsModel()->locations();
  ASSERT_EQ(l.count(), 2);
  EXPECT_EQ(l.getLoc(0).name, tokyo);
  EXPECT_EQ(l.homeplace, tokyo);
  TsunHD2& page = *win->mapPage;
  EXPECT_EQ(page.sunLite->locations().ini().readString("location 1", "name", ""), tokyo);
  // A drag writes the centre alone.
  page.Repaint();
  const TRect map = page.mapRect();
  const int y = (map.Top + map.Bottom) / 2;
  page.mouseDown(600, y);
  page.mouseMove(600 + map.width() / 4, y, true);
  page.mouseUp(600 + map.width() / 4, y);
  ASSERT_TRUE(page.sunLite->locations().flushCentre());
  std::string dragged = bytes;
  dragged.insert(dragged.find("\r\n\r\n; caf"), "\r\ncentre long=" + TiniLite(cfg + "locations.ini").readString("settings", "centre long", "?"));
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), dragged);
  // Settings left: the monitor it found for itself written alone, the notes as they were, each name
  // once; a change made there writes the whole file, every line it did not change as it stood.
  win->selectTab(tab_settings - 1);
  win->selectTab(tab_map - 1);
  const std::string monitored = testenv::readFile(cfg + "locations.ini");
  EXPECT_EQ(monitored, withIniValue(dragged, "settings", "monitor", win->locationsModel()->locations().monitor));
  win->selectTab(tab_settings - 1);
  win->locPage->hourbox->setChecked(!win->locPage->hourbox->checked());
  win->locPage->doClick(win->locPage->hourbox.get());
  win->selectTab(tab_map - 1);
  const std::string saved = testenv::readFile(cfg + "locations.ini");
  for (const std::string& kept : {std::string("# m\xE9s places \xE0 moi\r\n\r\n[settings]\r\n"), "\r\n; caf\xE9s\r\n[location 1]\r\nname=" + tokyo + "\r\n",
                                  std::string("\r\n  # \xE0 voir\r\nlat=35.6895\r\n"), std::string("; fin \xE9t\xE9\r\n\r\n")}) {
    EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in " << saved;
  }
  EXPECT_EQ(saved.find(tokyo, saved.find("name=") + 5), saved.find("name=") + 5);
  win.reset();
  Tlocations again(1920);
  again.loadfromfile(cfg + "locations.ini");
  ASSERT_EQ(again.count(), 2);
  EXPECT_EQ(again.getLoc(0).name, tokyo);
}

// A stray byte in one place's name leaves that place out and keeps the others; the file as it was
// is kept beside, and the one message names the line and the place. Whatever the byte.
TEST_F(MainTest, AStrayByteInANameLeavesOnlyThatPlaceOut) {
  const std::string data = clocktest::dataFolder();
  const std::string head = std::string("[settings]\r\nbase directory=") + data + "\r\nhome=Oslo\r\n\r\n";
  const struct {
    const char* id;
    std::string stray;
  } cases[] = {{"0xFF", "\xFF"}, {"0x01", "\x01"}, {"0x7F", "\x7F"}, {"NUL", std::string(1, '\0')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    win.reset();
    boxes = 0;
    fs::remove_all(cfg);
    fs::create_directories(cfg);
    // UTF-8 elsewhere, as the program writes it: the stray byte is in line 11, place 2.
    const std::string bytes = head +
                              "[location 1]\r\nname=Z\xC3\xBCrich\r\nlat=47.4\r\nlong=8.5\r\n\r\n"
                              "[location 2]\r\nname=Par" + c.stray + "is\r\nlat=48.85\r\nlong=2.35\r\n\r\n"
                              "[location 3]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n";
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", bytes);
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    Tlocations& l = win->locationsModel()->locations();
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.getLoc(0).name, "Z\xC3\xBCrich");  // still read as UTF-8
    EXPECT_EQ(l.getLoc(1).name, "Oslo");
    EXPECT_EQ(l.homeplace, "Oslo");
    EXPECT_EQ(testenv::readFile(cfg + "locations.ini.bad"), bytes);
    EXPECT_EQ(TiniLite(cfg + "locations.ini").readString("location 3", "name", ""), "Oslo");
    EXPECT_EQ(boxes, 1);
    EXPECT_NE(lastBox.find("line 11, in [location 2] \"Par?is\""), std::string::npos) << lastBox;
    EXPECT_NE(lastBox.find("locations.ini.bad\""), std::string::npos) << lastBox;
  }
}

TEST(StartFiles, StrayBytesAreToldByLineAndPlace) {
  const std::string whole = clocktest::shippedLocations();
  // A Windows-1252 file keeps its letters, and so does a line of it in a UTF-8 file: each line is
  // read in its own encoding, as the readers read it.
  EXPECT_TRUE(checkLocations("[location 1]\r\nname=Z\xFCrich\r\nlat=1\r\nlong=2\r\n\r\n").stray.empty());
  const TlocationsCheck mixed =
      checkLocations(whole + "[location 3]\r\nname=Z\xFCrich\r\nlat=1\r\nlong=2\r\n\r\n[location 4]\r\nname=S\xC3\xA3o Paulo\r\n"
                             "lat=1\r\nlong=2\r\n\r\n");
  EXPECT_FALSE(mixed.damaged);
  EXPECT_TRUE(mixed.stray.empty());
  // A stray byte in the settings loses that line alone.
  const TlocationsCheck settings = checkLocations("[settings]\r\nhome=Os\x02lo\r\nlanguage=English\r\n\r\n" + whole.substr(25));
  EXPECT_FALSE(settings.damaged);
  ASSERT_EQ(settings.stray.size(), 1u);
  EXPECT_EQ(settings.stray[0].line, 2);
  EXPECT_FALSE(settings.stray[0].place);
  EXPECT_EQ(settings.rest, "[settings]\r\nlanguage=English\r\n\r\n" + whole.substr(25));
  // Nothing left that the program reads is a file of another kind too: what would stand in for it
  // would be taken for damaged at the next start.
  EXPECT_TRUE(checkLocations("[settings]\x11home=Oslo\r\nlat=1\r\n\r\n").damaged);
  // Every place unreadable is a file of another kind.
  EXPECT_TRUE(checkLocations("[settings]\r\nhome=x\r\n\r\n[location 1]\r\nname=\x01\x02\r\nlat=1\r\nlong=2\r\n\r\n").damaged);
}

// A place that cannot be read (no lat or long, one beyond the world or no number, or a header
// without its bracket) is left out, by line and name, with the reason, and stays in the file as the
// person wrote it; a last place without its lat or long and nothing after it is a cut file.
TEST(StartFiles, PlacesThatCannotBeReadAreLeftOutByLineAndName) {
  const std::string head = "[settings]\r\nhome=Oslo\r\n\r\n[location 1]\r\nname=Oslo\r\nlat=59.9\r\nlong=10.75\r\n\r\n";
  const std::string last = "[location 3]\r\nname=Rome\r\nlat=41.9\r\nlong=12.5\r\n\r\n";
  const struct {
    const char* id;
    std::string place;  // from line 9 on
    int line;
    const char* name;
    const char* why;
  } cases[] = {
      {"a name only", "[location 2]\r\nname=Nowhere\r\n\r\n", 9, "Nowhere", "it has no lat"},
      {"no long", "[location 2]\r\nname=Half\r\nlat=5\r\n\r\n", 9, "Half", "it has no long"},
      {"a latitude beyond the pole", "[location 2]\r\nname=North\r\nlat=123\r\nlong=5\r\n\r\n", 11, "North",
       "\"123\" is not a latitude (-90 to 90)"},
      {"a longitude that is no number", "[location 2]\r\nname=East\r\nlat=5\r\nlong=far\r\n\r\n", 12, "East",
       "\"far\" is not a longitude (-180 to 180)"},
      {"an empty latitude", "[location 2]\r\nname=Blank\r\nlat=\r\nlong=5\r\n\r\n", 11, "Blank", "\"\" is not a latitude"},
      {"a header without its bracket", "[location 2\r\nname=Typo\r\nlat=1\r\nlong=2\r\n\r\n", 9, "Typo", "its header has no \"]\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const TlocationsCheck r = checkLocations(head + c.place + last);
    ASSERT_FALSE(r.damaged);
    ASSERT_EQ(r.stray.size(), 1u);
    EXPECT_EQ(r.stray[0].line, c.line);
    EXPECT_EQ(r.stray[0].section, "location 2");
    EXPECT_EQ(r.stray[0].name, c.name);
    EXPECT_TRUE(r.stray[0].place);
    EXPECT_NE(r.stray[0].why.find(c.why), std::string::npos) << r.stray[0].why;
    EXPECT_FALSE(r.strayBytes);
    EXPECT_TRUE(r.rest.empty()) << "nothing is taken out of the file";
    TlocationsStart start;
    start.stray = r.stray;
    const std::string said = start.message("/c/");
    EXPECT_NE(said.find("line " + std::to_string(c.line) + ", in [location 2]"), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    EXPECT_NE(said.find("kept in the file as it stands"), std::string::npos) << said;
    EXPECT_EQ(said.find("no text"), std::string::npos) << said;
    // Last, with a blank line after it, it is whole and left out the same way.
    EXPECT_EQ(checkLocations(head + last + c.place).stray.size(), 1u);
  }
  // A location group naming no place (a header alone, notes, keys of the user's own) is the user's
  // own group, not a place that cannot be read, also last and without its line end.
  for (const char* own : {"[location 2]\r\n\r\n", "[location 2]", "[location ideas]\r\n; Nuuk\r\n\r\n", "[location 2]\r\nvisited=2019\r\n\r\n"}) {
    SCOPED_TRACE(own);
    for (const std::string& bytes : {head + own + "\r\n" + last, head + last + own}) {
      const TlocationsCheck r = checkLocations(bytes);
      EXPECT_FALSE(r.damaged) << r.why;
      EXPECT_TRUE(r.stray.empty());
    }
  }
  // Last, a place beyond the world is left out the same way; one without its lat and nothing after
  // it was cut.
  EXPECT_EQ(checkLocations(head + "[location 2]\r\nname=North\r\nlat=123\r\nlong=5\r\n\r\n").stray.size(), 1u);
  EXPECT_TRUE(checkLocations(head + "[location 2]\r\nname=Nowhere\r\n").damaged);
  // A place without its long kept before one taken out for a stray byte ends the rest, with the
  // blank line after it: the next start leaves it out again, and takes the file for no cut one.
  const TlocationsCheck half = checkLocations(head + "[location 2]\r\nname=Half\r\nlat=5\r\n\r\n"
                                                     "[location 3]\r\nname=\x01\r\nlat=1\r\nlong=2\r\n\r\n");
  EXPECT_FALSE(half.damaged);
  EXPECT_EQ(half.stray.size(), 2u);
  EXPECT_EQ(half.rest, head + "[location 2]\r\nname=Half\r\nlat=5\r\n\r\n");
  const TlocationsCheck again = checkLocations(half.rest);
  EXPECT_FALSE(again.damaged);
  EXPECT_EQ(again.stray.size(), 1u);
  // A line of megabytes is quoted by its start: the message is one a box can show.
  TlocationsStart huge;
  huge.stray = checkLocations(head + "[location 2]\r\nname=" + std::string(1 << 20, 'n') + "\r\nlat=" + std::string(1 << 20, '9') +
                              "\r\nlong=5\r\n\r\n" + last).stray;
  ASSERT_EQ(huge.stray.size(), 1u);
  const std::string hugeSaid = huge.message("/c/");
  EXPECT_LT(hugeSaid.size(), 400u);
  EXPECT_NE(hugeSaid.find("line 11, in [location 2] \"nnnn"), std::string::npos) << hugeSaid;
  EXPECT_NE(hugeSaid.find("\u2026\" is not a latitude"), std::string::npos) << hugeSaid;
  // A stray byte in a place's header still names the place.
  const TlocationsCheck header = checkLocations(head + "[locat\xFFion 2]\r\nname=Lost\r\nlat=1\r\nlong=2\r\n\r\n" + last);
  ASSERT_EQ(header.stray.size(), 1u);
  EXPECT_EQ(header.stray[0].name, "Lost");
  EXPECT_TRUE(header.stray[0].place);
}

// Every cut of a file the program wrote, at every byte: the start either reads the places as far
// as their lines go (the first ones of the file, with what they hold) or says the file was cut and
// keeps it aside byte for byte; it never stops. A cut at a line's end changes no place; one inside
// the last place's longitude reads what is left of it, as a file whose last line has no end is read.
TEST(StartFiles, EveryCutOfAWrittenFileLoadsWholePlacesOrIsKeptAside) {
  createOs();
  createDateman();
  const std::string program = clocktest::dataFolder();
  os->setBaseDir(program);
  const std::string written = testenv::tempDir() + "cuts-written.ini";
  Tlocations original(1920);
  const char* names[] = {"Z\xC3\xBCrich", "S\xC3\xA3o Paulo", "\xE6\x9D\xB1\xE4\xBA\xAC", "Nuuk", "Hobart"};
  const char* zones[] = {"W. Europe Standard Time", "E. South America Standard Time", "Tokyo Standard Time",
                         "Greenland Standard Time", "Tasmania Standard Time"};
  const double lats[] = {47.37, -23.55, 35.6895, 64.18, -42.88};
  const double longs[] = {8.54, -46.633333, 139.69171, -51.72, 147.33};
  for (int i = 0; i < 5; ++i) {
    Tloc& l = original.getLoc(original.add());
    l.name = names[i];
    l.tzIndex = dateman->TimeZones().indexOf(zones[i]);
    l.tzi = dateman->getTzi(zones[i]);
    l.lat = lats[i];
    l.long_ = longs[i];
    l.hjustify = i % 2 ? kJustifyRight : kJustifyLeft;
    l.singleLine = i == 4;
  }
  ASSERT_TRUE(original.saveToFile(written));
  const std::string bytes = testenv::readFile(written);
  // Where each place's long value ends: from there on the place is whole enough to be read.
  std::vector<size_t> placeReadable;
  for (size_t at = bytes.find("\r\nlong="); at != std::string::npos; at = bytes.find("\r\nlong=", at + 1))
    placeReadable.push_back(bytes.find('\r', at + 2));
  ASSERT_EQ(placeReadable.size(), 5u);
  const std::string cfg = testenv::tempDir() + "cfg-cuts/";
  int reported = 0, read = 0;
  for (size_t n = 0; n <= bytes.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const std::string prefix = bytes.substr(0, n);
    const int whole = static_cast<int>(std::count_if(placeReadable.begin(), placeReadable.end(), [&](size_t e) { return e <= n; }));
    // Inside a line the reading alone says it (the start's files are written at the line ends and
    // the bytes about them, where the answer is the same).
    const bool nearLineEnd = n == 0 || n == bytes.size() || bytes[n - 1] == '\n' || bytes[n] == '\n' || bytes[n] == '\r';
    if (!nearLineEnd) {
      const TlocationsFile f = readLocationsFile(prefix);
      if (!f.damaged.empty()) {
        ++reported;
        continue;
      }
      ++read;
      // The places whose longitude is whole, and the one cut inside it where what is left reads.
      const std::vector<const TlocGroup*> places = f.places();
      ASSERT_GE(static_cast<int>(places.size()), whole);
      ASSERT_LE(static_cast<int>(places.size()), whole + 1);
      for (size_t i = 0; i < places.size(); ++i) {
        ASSERT_EQ(f.value(*places[i], "name", ""), names[i]);
        ASSERT_EQ(f.value(*places[i], "windows name", ""), zones[i]);
      }
      continue;
    }
    fs::remove_all(cfg);
    fs::create_directories(cfg);
    testenv::writeFile("cfg-cuts/locations.ini", prefix);
    const TlocationsStart r = readBaseDirectory(cfg);
    Tlocations model(1920);
    model.loadfromfile(r.file);
    if (r.damaged) {
      ++reported;
      ASSERT_EQ(testenv::readFile(cfg + "locations.ini.bad"), prefix);
      ASSERT_NE(r.message(cfg).find("damaged"), std::string::npos);
      ASSERT_EQ(model.count(), 2);  // the defaults
      continue;
    }
    ++read;
    ASSERT_TRUE(r.stray.empty());
    ASSERT_EQ(model.count(), whole);
    for (int i = 0; i < whole; ++i) {
      const Tloc& l = model.getLoc(i);
      ASSERT_EQ(l.name, names[i]);
      ASSERT_EQ(l.tzIndex, dateman->TimeZones().indexOf(zones[i]));
      ASSERT_DOUBLE_EQ(l.lat, lats[i]);
      ASSERT_DOUBLE_EQ(l.long_, longs[i]);
      // The last place may have lost its justification to the cut: it takes the defaults.
      if (i + 1 < whole || n >= placeReadable[i] + 40) {
        ASSERT_EQ(l.hjustify, original.getLoc(i).hjustify);
      }
    }
  }
  EXPECT_GT(reported, 0);
  EXPECT_GT(read, 0);
  freeOs();
}

TEST_F(MainTest, DamagedLocationsAreKeptAsideAndTheDefaultsShownWithOneMessage) {
  const std::string data = clocktest::dataFolder();
  os->setBaseDir(data);  // the program's folder, with its shipped default
  const std::string garbage("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", garbage);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini.bad", "an earlier one");
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini.bad"), "an earlier one");  // never overwritten
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini.bad2"), garbage);
  EXPECT_EQ(win->locationsModel()->locations().count(), 2);
  EXPECT_EQ(TiniLite(cfg + "locations.ini").readString("location 2", "name", ""), "Anchorage");
  EXPECT_EQ(boxes, 1);
  EXPECT_NE(lastBox.find("locations.ini.bad2"), std::string::npos) << lastBox;
  // The next start finds a whole file and says nothing.
  win.reset();
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(fs::exists(cfg + "locations.ini.bad3"));
}

// Under a home that cannot be written (a tmpfs of the test's own, remounted read-only), edits on
// Settings still reach the map for as long as the program runs: the start says once that nothing
// can be kept, the first edit once that it will not be and why, and the user's file stays as it was.
TEST_F(MainTest, EditsReachTheMapUnderAReadOnlyHome) {
  static const bool ownNamespace =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!ownNamespace) GTEST_SKIP() << "no mount namespace of the test's own (" << std::strerror(errno) << "); run as root";
  const std::string home = testenv::tempDir() + "readonly-home/";
  fs::create_directories(home);
  if (mount("tmpfs", home.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(errno) << ")";
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{home};
  os->documents = home;
  cfg = configFolderFor(home);
  fs::create_directories(cfg);
  const std::string bytes = std::string("[settings]\r\nbase directory=") + clocktest::dataFolder() + "\r\n\r\n" +
                            std::string(clocktest::shippedLocations()).substr(13);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", bytes);
  ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
      << std::strerror(errno);

  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  EXPECT_EQ(boxes, 1);
  EXPECT_NE(lastBox.find("cannot be saved"), std::string::npos) << lastBox;
  ASSERT_EQ(win->locationsModel()->locations().count(), 2);

  win->selectTab(tab_settings - 1);
  TlocPage& page = *win->locPage;
  page.listBox2->setItemIndex(1);
  page.doClick(page.listBox2.get());
  EXPECT_EQ(boxes, 1) << "choosing a place is no edit";
  page.nameEdit->setText("Fairbanks");
  page.doClick(page.nameEdit.get());
  EXPECT_EQ(boxes, 2);
  EXPECT_NE(lastBox.find("cannot be saved"), std::string::npos) << lastBox;
  EXPECT_NE(lastBox.find("Read-only file system"), std::string::npos) << lastBox;
  EXPECT_NE(lastBox.find("The wall clock shows the locations as last saved."), std::string::npos) << lastBox;
  page.hourbox->setChecked(false);
  page.doClick(page.hourbox.get());
  EXPECT_EQ(boxes, 2) << "said once";

  win->selectTab(tab_map - 1);
  TlocLite& labels = win->mapPage->sunLite->locations();
  EXPECT_EQ(labels.ini().readString("location 2", "name", ""), "Fairbanks");
  EXPECT_EQ(labels.ini().readString("settings", "12 hour clock", ""), "yes");
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), bytes);
  win.reset();
  EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), bytes);
}

// A home that turns read-only, or a disk that fills, while the program runs: the edits on Settings
// still reach the map, the first failure to write says once why they cannot be kept, and the
// user's file stays as it was.
TEST_F(MainTest, EditsReachTheMapWhenTheHomeTurnsReadOnlyOrFullWhileTheProgramRuns) {
  const struct {
    const char* id;
    bool readOnly;
    const char* reason;
  } cases[] = {{"read-only", true, "Read-only file system"}, {"full", false, "No space left on device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    win.reset();
    boxes = 0;
    std::string why;
    const std::string home = tmpfsHome(std::string("midrun-") + c.id, "size=256k,mode=0700", why);
    if (home.empty()) GTEST_SKIP() << why;
    os->documents = home;
    cfg = configFolderFor(home);
    fs::create_directories(cfg);
    const std::string bytes = std::string("[settings]\r\nbase directory=") + clocktest::dataFolder() + "\r\n\r\n" +
                              std::string(clocktest::shippedLocations()).substr(13);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", bytes);
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    ASSERT_EQ(boxes, 0) << lastBox;
    if (c.readOnly) {
      ASSERT_EQ(mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
          << std::strerror(errno);
    } else {
      std::FILE* fill = std::fopen((home + "filler").c_str(), "wb");
      ASSERT_NE(fill, nullptr);
      const std::string block(4096, 'x');
      while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
      }
      std::fclose(fill);
    }
    TlocPage* page = nullptr;
    for (const char* name : {"Fairbanks", "Juneau"}) {
      win->selectTab(tab_settings - 1);
      page = win->locPage.get();
      page->listBox2->setItemIndex(1);
      page->doClick(page->listBox2.get());
      page->nameEdit->setText(name);
      page->doClick(page->nameEdit.get());
      win->selectTab(tab_map - 1);
      EXPECT_EQ(win->mapPage->sunLite->locations().ini().readString("location 2", "name", ""), name);
    }
    EXPECT_EQ(boxes, 1) << "said once";
    EXPECT_NE(lastBox.find("cannot be saved"), std::string::npos) << lastBox;
    EXPECT_NE(lastBox.find(c.reason), std::string::npos) << lastBox;
    EXPECT_NE(lastBox.find("the wall clock shows the locations as last saved"), std::string::npos) << lastBox;
    EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), bytes);
    win.reset();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(testenv::readFile(cfg + "locations.ini"), bytes);
    for (const auto& e : fs::directory_iterator(cfg))  // no temporary left behind
      EXPECT_TRUE(e.path().filename() == "locations.ini" || e.path().filename() == "log.txt") << e.path();
  }
}

// On a full disk, "Hide locations on the map" and then the World map tab: the message that the
// change cannot be kept stands over a map already rebuilt without the labels, where the labels
// stood until OK.
TEST_F(MainTest, TheMapIsRebuiltWithTheEditsBeforeAFailedSaveIsSaid) {
  std::string why;
  const std::string home = tmpfsHome("full-hide", "size=256k,mode=0700", why);
  if (home.empty()) GTEST_SKIP() << why;
  os->documents = home;
  cfg = configFolderFor(home);
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     std::string("[settings]\r\nbase directory=") + clocktest::dataFolder() + "\r\n\r\n" +
                         std::string(clocktest::shippedLocations()).substr(13));
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  ASSERT_EQ(boxes, 0) << lastBox;
  TlocLite& labels = win->mapPage->sunLite->locations();
  win->Update();  // the first map, with its labels
  ASSERT_TRUE(labels.showLocations);
  ASSERT_FALSE(labels.pt.empty());
  std::FILE* fill = std::fopen((home + "filler").c_str(), "wb");
  ASSERT_NE(fill, nullptr);
  const std::string block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
  }
  std::fclose(fill);
  bool labelsUnderTheMessage = true;
  yoRecorder = [&](Tyo& box) {
    ++boxes;
    lastBox = box.caption();
    labelsUnderTheMessage = labels.showLocations || !labels.pt.empty();
    return 1;
  };
  win->selectTab(tab_settings - 1);
  TlocPage& page = *win->locPage;
  page.hideBox->setChecked(true);
  page.doClick(page.hideBox.get());
  EXPECT_EQ(boxes, 0) << "said when the page is left";
  win->selectTab(tab_map - 1);
  EXPECT_EQ(boxes, 1);
  EXPECT_NE(lastBox.find("cannot be saved"), std::string::npos) << lastBox;
  EXPECT_FALSE(labelsUnderTheMessage) << "the map still drew the labels under the message";
}

// On a full disk the start cannot write what it would: a file with a stray byte stays as it was
// (not moved aside) and its other places are shown; a damaged one is moved aside and the defaults
// are shown. Either way the message says what is true, and that changes cannot be kept.
TEST_F(MainTest, OnAFullDiskTheStartShowsWhatItSaysAndLeavesTheFileWhole) {
  const std::string data = clocktest::dataFolder();
  os->setBaseDir(data);
  const struct {
    const char* id;
    std::string bytes;
    std::vector<std::string> shown;
    bool keptAside;
  } cases[] = {
      {"a stray byte",
       "[settings]\r\nbase directory=" + data + "\r\n\r\n[location 1]\r\nname=Rome\r\nlat=41.9\r\nlong=12.5\r\n\r\n"
       "[location 2]\r\nname=Ba\x01d\r\nlat=1\r\nlong=2\r\n\r\n[location 3]\r\nname=Lima\r\nlat=-12\r\nlong=-77\r\n\r\n",
       {"Rome", "Lima"}, false},
      {"damaged", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), {"Oslo", "Anchorage"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    win.reset();
    boxes = 0;
    std::string why;
    const std::string home = tmpfsHome(std::string("full-") + c.id, "size=64k,mode=0700", why);
    if (home.empty()) GTEST_SKIP() << why;
    os->documents = home;
    cfg = configFolderFor(home);
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", c.bytes);
    std::FILE* fill = std::fopen((home + "filler").c_str(), "wb");
    ASSERT_NE(fill, nullptr);
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), fill) == block.size() && std::fflush(fill) == 0) {
    }
    std::fclose(fill);
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    Tlocations& l = win->locationsModel()->locations();
    ASSERT_EQ(l.count(), static_cast<int>(c.shown.size()));
    for (size_t i = 0; i < c.shown.size(); ++i) EXPECT_EQ(l.getLoc(static_cast<int>(i)).name, c.shown[i]);
    EXPECT_EQ(testenv::readFile(cfg + (c.keptAside ? "locations.ini.bad" : "locations.ini")), c.bytes);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(lastBox.find("locations.ini.bad") != std::string::npos, c.keptAside) << lastBox;
    EXPECT_NE(lastBox.find("No space left on device"), std::string::npos) << lastBox;
    EXPECT_NE(lastBox.find("cannot be saved"), std::string::npos) << lastBox;
  }
}

TEST(StartFiles, ABaseDirectoryWithoutTheMapContainerGivesWayToTheProgramsFolder) {
  const std::string program = clocktest::dataFolder();
  // None, or one cut short (a copy broken off): the map could not use it.
  for (const char* left : {"", "3840.bin"}) {
    SCOPED_TRACE(left);
    createOs();
    os->setBaseDir(program);
    const std::string cfg = testenv::tempDir() + "cfg-nomaps/";
    const std::string empty = testenv::tempDir() + "no-maps/";
    fs::remove_all(cfg);
    fs::remove_all(empty);
    fs::create_directories(empty);
    if (*left) {
      const std::string whole = testenv::readFile(program + "1920.bin");
      testenv::writeFile(std::string("no-maps/") + left, whole.substr(0, whole.size() / 2));
    }
    testenv::writeFile("cfg-nomaps/locations.ini", "[settings]\r\nbase directory=" + empty + "\r\n\r\n");
    readBaseDirectory(cfg);
    EXPECT_EQ(os->basedir(), program);
    EXPECT_EQ(TiniLite(cfg + "locations.ini").readString("settings", "base directory", ""), program);
    freeOs();
  }
}

TEST_F(MainTest, WithoutTheMapContainerThePageNamesTheBuilder) {
  const std::string empty = testenv::tempDir() + "no-maps/";
  fs::create_directories(empty);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + empty + "\r\n\r\n");
  win = std::make_unique<TKestrova8Win>();
  win->FormCreate();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  const std::vector<std::string> lines = page.missingData();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find(empty + "1920.bin"), std::string::npos) << lines[0];
  EXPECT_NE(lines[2].find("kestrova_data --target \"" + empty + "\""), std::string::npos) << lines[2];
  // Words on a dark face, not a plain white map.
  const TRect map = page.mapRect();
  int white = 0;
  for (int x = map.Left; x < map.Right; x += 2) white += shown(TPoint{x, (map.Top + map.Bottom) / 2 - 20}) == 0xFFFFFF;
  EXPECT_LT(white, (map.Right - map.Left) / 4);
  EXPECT_EQ(boxes, 0);
}

// The tiny data folder has the map container only: every other page says on its face which file
// it lacks and the command that makes the folder, as the map does without its images.
TEST_F(MainTest, EachPageWithoutItsDataNamesTheFileAndTheBuilder) {
  start();
  const std::string data = clocktest::dataFolder();
  const std::string command = "kestrova_data --target \"" + data + "\"";
  // Pixels of the words' dark plate on the page.
  auto plate = [&](TWinControl& page) {
    desktop().processMessages();
    const TSurface* sf = hb->screen(win->Handle());
    const TPoint o = page.ClientToScreen(TPoint{0, 0}), f = win->ClientToScreen(TPoint{0, 0});
    int n = 0;
    for (int y = std::max(o.Y - f.Y, 0); sf && y < std::min(o.Y - f.Y + page.Height(), sf->height()); ++y)
      for (int x = std::max(o.X - f.X, 0); x < std::min(o.X - f.X + page.Width(), sf->width()); ++x) {
        const uint8_t* p = sf->row(y) + x * 3;
        n += p[1] == 0x20 && ((p[0] == 0x30 && p[2] == 0x20) || (p[0] == 0x20 && p[2] == 0x30));
      }
    return n;
  };
  struct Case {
    const char* id;
    int tab;
    std::vector<const char*> files;
  };
  const Case cases[] = {{"sky view", tab_sky, {"sky.db"}},
                        {"astronomical data", tab_astro, {"world 600.bmp", "moon.bmp"}},
                        {"settings", tab_settings, {"places.db"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    win->selectTab(c.tab - 1);
    TWinControl* page = win->getTab(c.tab - 1)->page;
    ASSERT_NE(page, nullptr);
    page->Repaint();
    std::vector<std::string> lines;
    TWinControl* face = page;
    if (c.tab == tab_sky) lines = win->skyView->missingData();
    if (c.tab == tab_astro) lines = win->astroPage->missingData();
    if (c.tab == tab_settings) {
      lines = win->locPage->tzListBox->missingData();
      face = win->locPage->tzListBox.get();
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const char* file : c.files) EXPECT_NE(lines[0].find(data + file), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not found"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find(command), std::string::npos) << lines[2];
    EXPECT_GT(plate(*face), 1000) << "the words are on the page";
  }
  EXPECT_EQ(boxes, 0);
}

TEST_F(MainTest, TimeButtonIsTheMapLightenedAndGoesWhenThePointerLeavesByAnyRoad) {
  start();
  TsunHD2& page = *win->mapPage;
  page.Repaint();
  const TRect box = page.fixedRect();
  ASSERT_FALSE(box.isEmpty());
  const TPoint corner{box.Left + 2, box.Top + 2};
  const uint32_t under = shown(corner);
  auto lightened = [](uint32_t c, int shift) {
    const int v = int((c >> shift) & 0xFF);
    return v + (255 - v) * 25 / 100;
  };
  struct Leave {
    const char* id;
    TPoint to;  // in page coordinates
    bool tick;  // the page hears of it only at its next tick
  };
  const TRect map = page.mapRect();
  const Leave leaves[] = {
      {"below the map", TPoint{box.Left + 10, map.Bottom + 5}, false},
      {"onto the caption bar", TPoint{box.Left + 10, -5}, true},
      {"out of the window", TPoint{-4000, -4000}, true},
  };
  for (const Leave& l : leaves) {
    SCOPED_TRACE(l.id);
    moveTo(TPoint{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2});
    ASSERT_TRUE(page.inFixed);
    const uint32_t now = shown(corner);
    for (int shift : {0, 8, 16}) EXPECT_NEAR(int((now >> shift) & 0xFF), lightened(under, shift), 1);
    int dark = 0;  // the words, in black
    const int mid = (box.Top + box.Bottom) / 2;
    for (int x = box.Left; x < box.Right; ++x) dark += shown(TPoint{x, mid}) == 0;
    EXPECT_GT(dark, 10);
    moveTo(l.to);
    if (l.tick) win->doTimer(win->timer.get());
    EXPECT_FALSE(page.inFixed);
    EXPECT_EQ(shown(corner), under);
  }
}

// The panel, its heading, time line and footer stand whole on the map; a home name of 120
// characters gives way in the heading (cut with an ellipsis) and the time it tells stands whole
// before the close cross.
TEST_F(MainTest, TimeQueryStandsWholeOnTheMapAtBothScreenSizes) {
  const std::string longName = "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch by the Menai Strait, "
                               "Isle of Anglesey, Wales, UK";
  for (const TSize size : {TSize{1920, 1080}, TSize{1280, 800}}) {
    for (const std::string& home : {std::string("London"), longName}) {
      SCOPED_TRACE(::testing::Message() << size.cx << " " << home);
      win.reset();
      onDisplay(size.cx, size.cy);
      start();
      TsunHD2& page = *win->mapPage;
      page.homeplace = home;
      page.Repaint();
      const TRect map = page.mapRect();
      page.hit = -1;
      page.mouseDown(map.Left + 10, map.Top + 40);
      page.mouseUp(map.Left + 10, map.Top + 40);
      TfixedTime* q = page.fixedPanel();
      ASSERT_NE(q, nullptr);
      const TRect panel = Bounds(q->Left(), q->Top(), q->Width(), q->Height());
      EXPECT_EQ(panel, page.fixedRect());  // where the button stood
      EXPECT_TRUE(map.contains(TPoint{panel.Left, panel.Top}) && panel.Right <= map.Right && panel.Bottom <= map.Bottom)
          << panel.Left << "," << panel.Top << " " << panel.Right << "," << panel.Bottom;
      const TRect line = q->timeBox(), head = q->headingRect(), foot = q->footerRect();
      EXPECT_GE(head.Top, 0);
      EXPECT_LE(head.Bottom, line.Top);
      EXPECT_LE(head.Right, q->closeRect().Left);
      EXPECT_GE(foot.Top, line.Bottom);
      EXPECT_LE(foot.Bottom, q->Height());
      EXPECT_LE(foot.Right, q->Width());
      EXPECT_LE(line.Right, q->Width());
      const std::string shown = q->shownHeading(), full = q->heading();
      const std::string time = full.substr(full.rfind(' ') + 1);  // "12:00"
      EXPECT_EQ(shown.substr(shown.size() - time.size()), time) << shown;
      EXPECT_EQ(shown == full, home != longName) << shown;
      if (home == longName) {
        EXPECT_NE(shown.find("Llanfair"), std::string::npos) << shown;
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
      }
      win->FormClose();
    }
  }
}

// On a wide screen the strip stands at the top of the page with the map right under it and a few
// black rows below; on a squarer one (1280 x 1024) strip and map stand in the middle of the page,
// as much black above as below, and the page's lower third shows the map.
TEST_F(MainTest, OnASquarerScreenTheMapStandsInTheMiddleOfThePage) {
  for (const TSize size : {TSize{1920, 1080}, TSize{1366, 768}, TSize{1280, 1024}}) {
    SCOPED_TRACE(size.cx);
    win.reset();
    onDisplay(size.cx, size.cy);
    start();
    TsunHD2& page = *win->mapPage;
    page.Repaint();
    const TRect map = page.mapRect();
    const int stripTop = map.Top - page.sunLite->stripH(), below = page.Height() - map.Bottom;
    ASSERT_EQ(map.width(), page.Width());
    if (size.cy == 1024) {
      EXPECT_NEAR(stripTop, below, 1);
      EXPECT_NE(shown(TPoint{page.Width() / 2, page.Height() * 2 / 3 + 10}), 0u) << "black in the lower third";
    } else {
      EXPECT_EQ(stripTop, 0);
      EXPECT_LE(below, page.Height() / 10);
    }
    EXPECT_EQ(shown(TPoint{page.Width() / 2, page.Height() - 1}), 0u);
    EXPECT_NE(shown(TPoint{page.Width() / 2, map.Bottom - 3}), 0u);
    win->FormClose();
  }
}

// A first start without the data folder owes the default locations: a save of that run keeps them
// owed, and the first start that has them takes them in, the user's settings and notes kept. A
// file whose places the user gave, or deleted (all of them, leaving the stand-in London or none),
// is left as it is; so is every file once the defaults came.
TEST(StartFiles, TheDefaultLocationsComeOnceTheDataFolderHasThem) {
  createOs();
  const std::string program = testenv::tempDir() + "prog-owed/", cfg = testenv::tempDir() + "cfg-owed/";
  fs::create_directories(program);
  fs::create_directories(cfg);
  os->setBaseDir(program);
  const std::string file = cfg + "locations.ini";
  readBaseDirectory(cfg);
  {
    TiniLite ini(file);
    EXPECT_EQ(ini.readString("settings", "base directory", ""), program);
    EXPECT_EQ(ini.readString("settings", kDefaultsKey, ""), kDefaultsToCome);
  }
  // The run shows the stand-in, the user sets the 12-hour clock; the save keeps the defaults owed.
  {
    Tlocations l(1920);
    l.loadfromfile(file);
    l.getHome();
    l.useAmPm = true;
    ASSERT_TRUE(l.saveToFile(file));
  }
  testenv::writeFile(file.substr(testenv::tempDir().size()), "; mine\r\n" + testenv::readFile(file));
  const std::string owedAfterASave = testenv::readFile(file);
  ASSERT_NE(owedAfterASave.find("default locations=to come"), std::string::npos) << owedAfterASave;
  const std::string settings = "[settings]\r\nbase directory=" + program + "\r\n12 hour clock=no\r\nshow locations=yes\r\n"
                               "centre long=0.00\r\nlabel magnify=100\r\nhome=London\r\nlanguage=English\r\nmonitor=\r\n\r\n";
  const std::string standIn = "[location 1]\r\nname=London\r\nwindows name=GMT Standard Time\r\nlat=51.50000000\r\n"
                              "long=-0.11666700\r\nhjustify=left\r\nvjustify=top\r\n\r\n";
  const struct {
    const char* id;
    std::string bytes;
    std::vector<std::string> names;  // after the start
  } cases[] = {
      {"owed, a save of that run", owedAfterASave, {"Oslo", "Anchorage"}},
      {"what an older first start wrote", "[settings]\r\nbase directory=" + program + "\r\n\r\n", {"Oslo", "Anchorage"}},
      {"owed, but a place the user gave",
       "[settings]\r\nbase directory=" + program + "\r\ndefault locations=to come\r\n\r\n[location 1]\r\nname=Nuuk\r\nlat=64.2\r\nlong=-51.7\r\n\r\n",
       {"Nuuk"}},
      {"every place deleted", settings, {}},
      {"every place deleted, the stand-in shown", settings + standIn, {"London"}},
  };
  testenv::writeFile("prog-owed/locations.ini", clocktest::shippedLocations());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    testenv::writeFile(file.substr(testenv::tempDir().size()), c.bytes);
    for (int start = 0; start < 2; ++start) {
      readBaseDirectory(cfg);
      Tlocations l(1920);
      l.loadfromfile(file);
      std::vector<std::string> names;
      for (int i = 0; i < l.count(); ++i) names.push_back(l.getLoc(i).name);
      EXPECT_EQ(names, c.names);
    }
  }
  // Taken: the user's settings and notes stayed, the home is the defaults'.
  testenv::writeFile(file.substr(testenv::tempDir().size()), owedAfterASave);
  readBaseDirectory(cfg);
  const std::string taken = testenv::readFile(file);
  EXPECT_EQ(taken.rfind("; mine\r\n[settings]\r\n", 0), 0u) << taken;
  Tlocations l(1920);
  l.loadfromfile(file);
  EXPECT_TRUE(l.useAmPm);
  EXPECT_EQ(l.homeplace, "Oslo");
  EXPECT_EQ(taken.find("default locations"), std::string::npos) << taken;
  freeOs();
}

// A home that cannot be written at all: the message names the first folder that could not be made
// and the system's reason, not the configuration folder's "No such file or directory".
TEST(StartFiles, AReadOnlyHomeNamesTheFirstFolderThatCannotBeMade) {
  const std::string home = testenv::tempDir() + "home-readonly/";
  fs::create_directories(home);
  const std::string cfg = configFolderFor(home + "Documents/");
  auto check = [&](const char* reason) {
    createOs();
    const TlocationsStart r = readBaseDirectory(cfg);
    const std::string said = r.message(cfg), edit = r.editsNotKept(cfg);
    freeOs();
    const std::string named = "\"" + home + "Documents/\" cannot be created (" + reason + ")";
    return r.readOnly && said.find(named) != std::string::npos && said.find("No such file") == std::string::npos &&
                   edit.find(named) != std::string::npos
               ? 0
               : 1;
  };
  if (geteuid() != 0) {
    fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(check(std::strerror(EACCES)), 0);
    fs::permissions(home, fs::perms::owner_all);
    return;
  }
  // Root's child gets a read-only mount of its own.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      _exit(99);
    _exit(check(std::strerror(EROFS)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no read-only mount for root here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Nothing can be written in the configuration folder: the run reads a private copy of the
// default, the folder stays empty and the message says changes cannot be saved.
// A locations file holding a save cut off part way that cannot be finished (its record gone) may
// mix two saves: it is left as it stands, this run shows it from a private copy and says why.
TEST(StartFiles, ALocationsFileWithAnUnfinishedSaveIsReadFromAPrivateCopyAndLeftAsItStands) {
  createOs();
  os->setBaseDir(clocktest::dataFolder());
  const std::string cfg = testenv::tempDir() + "cfg-unfinished/";
  const std::string file = testenv::writeFile("cfg-unfinished/locations.ini", clocktest::shippedLocations());
  const std::string record = cfg + ".locations.ini.~copy-abcdef";
  ASSERT_EQ(::setxattr(file.c_str(), "user.kestrova.copy", record.data(), record.size(), 0), 0);
  const TlocationsStart r = readBaseDirectory(cfg);
  EXPECT_TRUE(r.readOnly);
  EXPECT_NE(r.file, file);
  EXPECT_EQ(TiniLite(r.file).readString("location 2", "name", ""), "Anchorage");
  EXPECT_EQ(testenv::readFile(file), clocktest::shippedLocations());
  EXPECT_NE(r.message(cfg).find("is missing"), std::string::npos) << r.message(cfg);
  EXPECT_NE(r.message(cfg).find("cannot be saved"), std::string::npos) << r.message(cfg);
  freeOs();
}

TEST(StartFiles, AReadOnlyConfigurationFolderShowsTheDefaultsFromAPrivateCopy) {
  const std::string program = clocktest::dataFolder();
  const std::string cfg = testenv::tempDir() + "cfg-readonly/";
  fs::create_directories(cfg);
  // 0 when all holds, else the number of the first check that failed.
  auto check = [&] {
    createOs();
    os->setBaseDir(program);
    const TlocationsStart r = readBaseDirectory(cfg);
    const int failed = !r.readOnly                                                        ? 1
                       : r.file == cfg + "locations.ini"                                  ? 2
                       : TiniLite(r.file).readString("location 2", "name", "") != "Anchorage" ? 3
                       : fs::exists(cfg + "locations.ini")                                ? 4
                       : r.message(cfg).find("cannot be saved") == std::string::npos      ? 5
                                                                                          : 0;
    freeOs();
    return failed;
  };
  if (geteuid() != 0) {
    fs::permissions(cfg, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(check(), 0);
    fs::permissions(cfg, fs::perms::owner_all);
    return;
  }
  // A folder's mode binds everyone but root: root's child gets a read-only mount of its own.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(cfg.c_str(), cfg.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, cfg.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      _exit(99);
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "no read-only mount for root here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
