// The main window's page changes under real keys and clicks (xdotool on our own Xvfb), bare and
// under a window manager: a page change, by any page key or a click on a tab, leaves no list,
// hint or badge of the page open over the next one, and a modal window keeps its page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "astro/r_SunLoc.h"
#include "clock/Kestrova8main.h"
#include "clock/r_Shadows.h"
#include "clock/r_SunHD2.h"
#include "clock/r_SunLocPage.h"
#include "core/r_base.h"
#include "platform/controls.h"
#include "platform/folders.h"
#include "platform/windows.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/settingsdata.h"
#include "tests/ui/xvfb_screens.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_comboBox.h"
#include "ui/r_controlMan.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "ui/r_modal.h"
#include "ui/r_pickLatLong.h"
#include "ui/r_recent2.h"
#include "ui/r_slider.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;
using testenv::pollUntil;
using testenv::when;

constexpr int kMap = 0, kShadows = 3, kSettings = 4;

// The clock's main window, 1024 × 768, on a server of its own (with or without openbox).
class PageChangeOnXvfb : public ::testing::TestWithParam<bool> {
 protected:
  static std::map<bool, std::unique_ptr<testenv::TscreenWithManager>>& screens() {
    static std::map<bool, std::unique_ptr<testenv::TscreenWithManager>> s;
    return s;
  }
  void SetUp() override {
    if (!testenv::have("xdotool") || !testenv::have("Xvfb")) GTEST_SKIP() << "xdotool or Xvfb is missing";
    if (managed() && !testenv::have("openbox")) GTEST_SKIP() << "openbox is missing (scripts/setup.sh --tests)";
    auto& s = screens()[managed()];
    if (!s) s = std::make_unique<testenv::TscreenWithManager>(managed());
    ASSERT_FALSE(s->server().display().empty()) << "Xvfb did not start";
    if (managed()) {
      ASSERT_TRUE(s->managed()) << "openbox did not start";
    }
    fdisplay = s->server().display();
    setenv("DISPLAY", fdisplay.c_str(), 1);
    auto backend = makeSdlBackend();
    ASSERT_TRUE(backend) << "no display";
    resetDesktop(std::move(backend));
    createOs();
    initControlSet();
    const std::string data = settingstest::dataFolder("pagekeysdata");
    fs::copy_file(clocktest::dataFolder() + "1920.bin", data + "1920.bin", fs::copy_options::overwrite_existing);
    const std::string cfg = configFolderFor(documentsFolder());
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + data + "\r\n" + std::string(settingstest::twoLocations()).substr(12));
    win = std::make_unique<TKestrova8Win>();
    win->FormCreate();
    ASSERT_TRUE(pollUntil(10000, [&] { return xFocus() == desktop().backend().nativeId(win->Handle()); }))
        << "the main window has not the keyboard";
  }
  void TearDown() override {
    if (!win) return;
    win.reset();
    recentShutDown();
    freeOs();
    resetDesktop(std::make_unique<THeadlessBackend>());
  }

  [[nodiscard]] bool managed() const { return GetParam(); }
  void keys(const std::string& names) { xdotool("key --delay 60 " + names); }
  void xdotool(const std::string& command) { testenv::run(fdisplay, "xdotool " + command); }
  void click(TPoint p, int button = 1) {
    xdotool("mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y) + " click " + std::to_string(button));
  }
  void moveTo(TPoint p) { xdotool("mousemove " + std::to_string(p.X) + " " + std::to_string(p.Y)); }
  static TPoint middle(TWinControl& c) { return c.ClientToScreen(TPoint{c.Width() / 2, c.Height() / 2}); }
  [[nodiscard]] unsigned long xFocus() const {
    int status = 0;
    const std::string out = testenv::runCommand("DISPLAY=" + fdisplay + " xdotool getwindowfocus -f 2>/dev/null", &status);
    return status == 0 ? std::strtoul(out.c_str(), nullptr, 10) : 0;
  }
  // The selected tab's index; -1 for none.
  [[nodiscard]] int page() const {
    for (int i = 0; i < win->getCount(); ++i)
      if (win->getTab(i) == win->selected()) return i;
    return -1;
  }
  // Our top-level windows on the screen besides the main window.
  [[nodiscard]] int othersShown() const {
    int n = 0;
    for (HWND h : desktop().topLevelWindows()) n += h != win->Handle() && desktop().isVisible(h);
    return n;
  }
  // The modal window open now, once the desktop gives it the keyboard (with a manager).
  [[nodiscard]] TForm* modalWithKeys() const {
    const HWND m = desktop().modalForm();
    if (m == 0 || !desktop().isVisible(m)) return nullptr;
    if (managed() && xFocus() != desktop().backend().nativeId(m)) return nullptr;
    return dynamic_cast<TForm*>(FindControl(m));
  }
  TlocPage& settingsPage() {
    win->selectTab(kSettings);
    return *win->locPage;
  }

  std::string fdisplay;
  std::unique_ptr<TKestrova8Win> win;
};

// A page change with something of the page open. Lists, hints and badges close first and take
// no more keys; a modal window keeps the page where it is.
TEST_P(PageChangeOnXvfb, LeavesNoListHintOrBadgeOpenAndIsRefusedUnderAModalWindow) {
  TlocPage& settings = settingsPage();
  win->selectTab(kShadows);
  TshadowPage& shadows = *win->shadowsPage;
  // Drop-down lists, each closed by another page key (or a click on another tab).
  struct Tlist {
    const char* id;
    int page;
    TcomboBox* combo;
    const char* keys;  // empty: a click on the map's tab
    int to;            // the page it turns to
  };
  const Tlist lists[] = {
      {"time zone, Ctrl+Tab", kSettings, settings.tzBox.get(), "ctrl+Tab", kMap},
      {"horizontal label place, Ctrl+Shift+Tab", kSettings, settings.hjustBox.get(), "ctrl+shift+Tab", kShadows},
      {"vertical label place, Ctrl+Page Down", kSettings, settings.vJustBox.get(), "ctrl+Next", kMap},
      {"map language, Ctrl+Page Up", kSettings, settings.linguaBox.get(), "ctrl+Prior", kShadows},
      {"day of the month, Ctrl+Tab", kShadows, shadows.dayBox.get(), "ctrl+Tab", kSettings},
      {"time zone, a click on another tab", kSettings, settings.tzBox.get(), "", kSettings},
  };
  for (const Tlist& l : lists) {
    SCOPED_TRACE(l.id);
    win->selectTab(l.page);
    ASSERT_TRUE(pollUntil(5000, [&] { return l.combo->Visible() && othersShown() == 0; }));
    if (l.combo == shadows.dayBox.get() && !l.combo->enabled()) {
      // The day is chosen within a highlighted month: January, the list's seventh line.
      TlistBox& months = *shadows.monthBox;
      const int line = 6 - months.topIndex();
      click(months.ClientToScreen(TPoint{20, line * months.itemHeight() + months.itemHeight() / 2}));
      ASSERT_TRUE(pollUntil(5000, [&] { return l.combo->enabled(); })) << "no day to choose";
    }
    const int chosen = l.combo->itemIndex();
    click(middle(*l.combo));
    ASSERT_TRUE(pollUntil(10000, [&] { return l.combo->droppedDown(); })) << "the list did not open";
    if (*l.keys) {
      keys(l.keys);
    } else {
      // The press on the tab is the list's: it closes the list and does nothing else.
      click(middle(*win->getTab(kMap)));
    }
    EXPECT_TRUE(pollUntil(10000, [&] { return page() == l.to && !l.combo->droppedDown() && othersShown() == 0; }))
        << "on page " << page() << ", list " << (l.combo->droppedDown() ? "open" : "closed");
    // What the list took before is no longer its.
    keys("Up Up Return");
    pollUntil(500, [] { return false; });
    EXPECT_EQ(l.combo->itemIndex(), chosen) << "the keys reached the closed list";
    EXPECT_FALSE(l.combo->droppedDown());
  }

  // A hint shown over the page goes with it.
  {
    SCOPED_TRACE("hint");
    win->selectTab(kSettings);
    Application().HintHidePause = 0;  // shown until something closes it
    settings.nameEdit->Hint = "The place's name on the map";
    settings.nameEdit->ShowHint = true;
    moveTo(middle(*settings.nameEdit));
    EXPECT_TRUE(pollUntil(10000, [&] { return Application().hintWindow() && Application().hintWindow()->Visible(); }))
        << "no hint";
    keys("ctrl+Tab");
    EXPECT_TRUE(pollUntil(10000, [&] { return page() == kMap && othersShown() == 0; })) << "the hint stayed";
    Application().HintHidePause = 2500;
    settings.nameEdit->ShowHint = false;
    moveTo(TPoint{2, 2});
  }

  // The badge that confirms an export goes at once: a page key while it shows ends it before its
  // fade is over.
  {
    SCOPED_TRACE("badge");
    win->selectTab(kShadows);
    TdoneBadge badge(true, 0x00A000);
    when([&] { return badge.Visible(); }, [&] { keys("ctrl+Tab"); });
    badge.run();
    EXPECT_EQ(page(), kSettings);
    EXPECT_LE(badge.step(), 20) << "the badge faded to its end over the next page";
    EXPECT_EQ(othersShown(), 0);
  }

  // Modal windows: the page key changes nothing until they are answered.
  struct Tmodal {
    const char* id;
    int page;
    std::function<void()> open;
  };
  const Tmodal modals[] = {
      {"latitude on Settings", kSettings, [&] { click(middle(*settings.latEdit)); }},
      {"export of the diagram", kShadows, [&] { click(middle(*shadows.saveBut)); }},
      {"the label size's typed value", kSettings, [&] { click(middle(*settings.magBox), 3); }},
      {"export of the locations", kSettings, [&] { click(middle(*settings.exportBut)); }},
  };
  for (const Tmodal& m : modals) {
    SCOPED_TRACE(m.id);
    win->selectTab(m.page);
    ASSERT_TRUE(pollUntil(5000, [&] { return othersShown() == 0; }));
    int pageUnder = -1;
    bool stayed = false, settled = false;
    when([&] { return modalWithKeys() != nullptr; }, [&] {
      keys("ctrl+Tab");
      const uint32_t from = desktop().now();
      when([&, from] { return desktop().now() - from > 600; }, [&] {
        pageUnder = page();
        TForm* f = modalWithKeys();
        stayed = f != nullptr;
        if (f) f->Close();
        settled = true;
      });
    });
    const uintptr_t watchdog = desktop().setTimer(30000, [] {
      if (auto* f = dynamic_cast<TForm*>(FindControl(desktop().modalForm()))) f->Close();
    });
    m.open();
    ASSERT_TRUE(pollUntil(30000, [&] { return settled && desktop().modalForm() == 0; })) << "it did not open";
    desktop().killTimer(0, watchdog);
    EXPECT_TRUE(stayed) << "the page key closed it";
    EXPECT_EQ(pageUnder, m.page) << "the page changed under it";
  }
}

INSTANTIATE_TEST_SUITE_P(, PageChangeOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
