// The Settings tab under real keys and clicks (xdotool on our own Xvfb), bare and under a window
// manager: the place tree adds the place chosen with the keys, the latitude and longitude are
// reached and changed from the keyboard, and after the wall clock started from the page has
// ended, what is typed reaches the page's fields again.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>

#include "astro/r_SunLoc.h"
#include "clock/Kestrova8main.h"
#include "clock/r_SunLocPage.h"
#include "clock/r_tzPlaces2.h"
#include "core/r_base.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/clock/settingsdata.h"
#include "tests/ui/pick_support.h"
#include "tests/ui/xvfb_screens.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_edit.h"
#include "ui/r_listBox.h"
#include "ui/r_modal.h"
#include "ui/r_pick.h"
#include "ui/r_pickLatLong.h"
#include "ui/r_treeView.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;
using testenv::pollUntil;

// The page on a form of the screen's size, over the small world of settingsdata.h (Oslo at home
// and Anchorage); the data folder also holds the wall clock's map images.
class SettingsKeysOnXvfb : public testenv::OnBothDesktops {
 protected:
  void SetUp() override {
    OnBothDesktops::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    initControlSet();
    data = settingstest::dataFolder("keysdata");
    fs::copy_file(clocktest::dataFolder() + "1920.bin", data + "1920.bin", fs::copy_options::overwrite_existing);
    os->setBaseDir(data);
    const std::string cfg = configFolderFor(documentsFolder());
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini", settingstest::twoLocations());
    locationsDir = cfg;
    base = std::make_unique<TsunBase>(data + "sky.db", 1920);
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 1024, 768);
    page = std::make_unique<TlocPage>(form.get(), *base);
    page->SetBounds(0, 0, 1024, 768);
    ASSERT_TRUE(showFocused(*form));
  }
  void TearDown() override {
    page.reset();
    form.reset();
    base.reset();
    locationsDir.clear();
    OnBothDesktops::TearDown();
  }
  // Tab, one press at a time, until the control has the focus; false after `most` presses.
  bool tabTo(TWinControl& c, int most = 40) {
    for (int i = 0; i < most; ++i) {
      if (desktop().focus() == c.Handle()) return true;
      const HWND was = desktop().focus();
      keys("Tab");
      if (!pollUntil(5000, [&] { return desktop().focus() != was; })) return false;
    }
    return desktop().focus() == c.Handle();
  }
  TtreeNode* node(const std::string& name) { return page->tzListBox->tv->findPath({name}); }

  std::string data;
  std::unique_ptr<TsunBase> base;
  std::unique_ptr<TForm> form;
  std::unique_ptr<TlocPage> page;
};

// A first choice made only with keys arms the button, every move of the keys changes what it
// offers, and Enter adds the place highlighted; after a click the keys go on from the clicked
// place.
TEST_P(SettingsKeysOnXvfb, ThePlaceTreeAddsThePlaceChosenWithTheKeys) {
  TtzPlaces& places = *page->tzListBox;
  TQYbutton& add = *places.but;
  desktop().setFocus(places.tv->Handle());
  keys("Down");
  ASSERT_TRUE(pollUntil(5000, [&] { return add.enabled(); })) << "a choice by keys leaves the button resting";
  EXPECT_EQ(add.caption(), "Add location: \"Norway\"");
  keys("Down Right Down");
  EXPECT_TRUE(pollUntil(5000, [&] { return add.caption() == "Add location: \"Auckland\""; })) << add.caption();
  keys("Return");
  ASSERT_TRUE(pollUntil(5000, [&] { return page->listBox2->count() == 3; }));
  EXPECT_EQ(page->nameEdit->text(), "Auckland");
  EXPECT_DOUBLE_EQ(page->current()->lat, -36.85);
  EXPECT_FALSE(add.enabled());
  // A click, then keys from there.
  TtreeNode* country = node("Côte d'Ivoire");
  ASSERT_NE(country, nullptr);
  const TRect row = places.tv->nodeRect(country);
  ASSERT_FALSE(row.isEmpty());
  clickAt(places.tv->ClientToScreen(TPoint{places.tv->textLeft(country) + 4, row.Top + row.height() / 2}));
  ASSERT_TRUE(pollUntil(5000, [&] { return add.caption() == "Add location: \"Côte d'Ivoire\""; })) << add.caption();
  keys("Right Down");
  EXPECT_TRUE(pollUntil(5000, [&] { return add.caption() == "Add location: \"Abidjan\""; })) << add.caption();
  keys("Return");
  ASSERT_TRUE(pollUntil(5000, [&] { return page->listBox2->count() == 4; }));
  EXPECT_EQ(page->nameEdit->text(), "Abidjan");
}

// Every control of the page that Tab reaches shows that it holds the keys (the locations list
// apart from its selection); so does the place tree once Enter has added the place it chose and
// its selection is gone. The export's picker opens with the keys in its name field.
TEST_P(SettingsKeysOnXvfb, EveryTabStopShowsTheFocusAndTheExportTakesTheNameTyped) {
  testenv::TstoreHere store;  // the picker's store, written and freed before the program ends
  desktop().setFocus(page->listBox2->Handle());
  const std::vector<std::string> unmarked = unmarkedTabStops(40);
  EXPECT_TRUE(unmarked.empty()) << ::testing::PrintToString(unmarked);
  TtzPlaces& places = *page->tzListBox;
  ASSERT_TRUE(tabTo(*places.tv));
  keys("Down Return");
  ASSERT_TRUE(pollUntil(5000, [&] { return page->listBox2->count() == 3; }));
  EXPECT_EQ(places.tv->selected(), nullptr);
  ASSERT_EQ(desktop().focus(), places.tv->Handle());
  const std::vector<uint32_t> focused = pixelsOf(*places.tv);
  keys("Tab");
  ASSERT_TRUE(pollUntil(5000, [&] { return desktop().focus() != places.tv->Handle(); }));
  EXPECT_NE(pixelsOf(*places.tv), focused) << "the tree showed no focus after the place was added";

  std::string typed;
  testenv::when([&] { return page->picker && page->picker->ready(); }, [&] {
    const uint32_t from = desktop().now();
    // Each step runs after the one that set it up has returned: `from` goes by value.
    testenv::when([&, from] { return desktop().now() - from > 500; }, [&, from] {
      type("trip");
      testenv::when([&, from] { return !page->picker->saveedit->text().empty() || desktop().now() - from > 5000; }, [&] {
        typed = page->picker->saveedit->text();
        page->picker->dlg->cancel();
      });
    });
  });
  const uintptr_t watchdog = desktop().setTimer(30000, [&] {
    if (page->picker && page->picker->dlg) page->picker->dlg->cancel();
  });
  clickAt(middle(*page->exportBut));
  ASSERT_TRUE(pollUntil(40000, [&] { return !typed.empty() && !page->picker; }));
  desktop().killTimer(0, watchdog);
  EXPECT_EQ(typed, "trip");
}

// The latitude and the longitude are reached with Tab from the name; Enter opens each, the
// typing goes into its degrees, and Enter gives the location the new value.
TEST_P(SettingsKeysOnXvfb, LatitudeAndLongitudeAreReachedAndChangedWithTheKeys) {
  desktop().setFocus(page->nameEdit->Handle());
  for (auto [edit, typed, want] : {std::tuple{page->latEdit.get(), "4 5", 45.0}, {page->longEdit.get(), "1 2 0", 120.0}}) {
    auto* field = edit;  // a structured binding is not captured by a lambda before clang 16
    SCOPED_TRACE(field == page->latEdit.get() ? "latitude" : "longitude");
    ASSERT_TRUE(tabTo(*field)) << "not a tab stop";
    bool typedIn = false;
    testenv::when([field] { return field->dlg && field->dlg->modal() && desktop().focus() == field->degEdit->Handle(); },
                  [&, typed = std::string(typed)] {
                    keys(typed + " Return");
                    typedIn = true;
                  });
    const uintptr_t watchdog = desktop().setTimer(20000, [field] {
      if (field->dlg) field->dlg->cancel();
    });
    keys("Return");
    ASSERT_TRUE(pollUntil(20000, [&] { return typedIn && !field->dlg; }));
    desktop().killTimer(0, watchdog);
    EXPECT_DOUBLE_EQ(field->angle(), want);
    const double stored = field == page->latEdit.get() ? page->current()->lat : page->current()->long_;
    EXPECT_DOUBLE_EQ(stored, want);
    EXPECT_TRUE(pollUntil(5000, [&] { return desktop().focus() == field->Handle(); }));
  }
}

// The wall clock started from the page takes the keyboard; once it has gone, by a click on it or
// killed outright (the keyboard then falls to nothing), what is typed into the name reaches it.
TEST_P(SettingsKeysOnXvfb, TypingReachesTheNameAfterTheWallClockEnds) {
  page->wall.program = clocktest::programPath("Kestrova_Saver");
  ASSERT_TRUE(fs::exists(page->wall.program)) << page->wall.program;
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "clicked away");
    // The saver opens real windows: the tests' headless switch stays behind.
    unsetenv("KESTROVA_HEADLESS");
    const bool launched = page->launchWallClock();
    setenv("KESTROVA_HEADLESS", "1", 1);
    ASSERT_TRUE(launched);
    const int pid = page->wallClockPid;
    unsigned long clock = 0;
    ASSERT_TRUE(pollUntil(30000, [&] { return (clock = clocktest::windowOfClass(display(), kWallClockClass)) != 0 && xFocus() == clock; }))
        << "no wall clock with the keyboard; " << xFocus();
    if (killed) kill(pid, SIGKILL);
    else clickAt(TPoint{512, 700});
    ASSERT_TRUE(pollUntil(20000, [&] { return clocktest::windowOfClass(display(), kWallClockClass) == 0; }));
    // Closed the usual way, it hands the keyboard back to the window it took it from.
    if (!killed) {
      EXPECT_TRUE(pollUntil(5000, [&] { return keyboardIn(*form); })) << "X focus " << xFocus();
    }
    clickAt(middle(*page->nameEdit));
    ASSERT_TRUE(pollUntil(5000, [&] { return keyboardIn(*form) && desktop().focus() == page->nameEdit->Handle(); }))
        << "X focus " << xFocus();
    const std::string name = killed ? "Bodo" : "Tromso";
    keys("ctrl+a");
    type(name);
    EXPECT_TRUE(pollUntil(5000, [&] { return page->nameEdit->text() == name; })) << "'" << page->nameEdit->text() << "'";
  }
}

INSTANTIATE_TEST_SUITE_P(, SettingsKeysOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
