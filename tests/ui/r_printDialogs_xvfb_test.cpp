// The printer dialogs under real clicks and keys (xdotool on our own Xvfb, bare and under a
// window manager) against a print server of the test's own with two queues: a button opens the
// setup, another printer and landscape are chosen, its properties are set to two-sided and both
// dialogs are closed with Return; what the printer object and the settings file then hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/TQYini.h"
#include "core/r_base.h"
#include "imaging/r_print.h"
#include "platform/controls.h"
#include "platform/windows.h"
#include "tests/support/print_server.h"
#include "tests/ui/xvfb_screens.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_comboBox.h"
#include "ui/r_modal.h"
#include "ui/r_printDialogs.h"

namespace {
using namespace platform;

class PrinterDialogsOnXvfb : public testenv::OnBothDesktops {
 protected:
  static void SetUpTestSuite() {
    testenv::TprintServer::startShared();
    if (testenv::TprintServer::why.empty())
      testenv::runCommand("lpadmin -p kother -E -v file:///dev/null -P '" + testenv::TprintServer::dir +
                          "/test.ppd' 2>&1");
  }
  void SetUp() override {
    if (!testenv::TprintServer::why.empty()) GTEST_SKIP() << testenv::TprintServer::why;
    OnBothDesktops::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    installPrinterDialogs();
  }
  // Clicks the button and waits until its dialogs answer. Whatever is still open after half a
  // minute is cancelled: the test then fails at the step it waited for.
  bool clickAndWait(Tbutton& button, const int& answered) {
    const uintptr_t watchdog = desktop().setTimer(30000, [] {
      for (HWND h : desktop().topLevelWindows())
        if (auto* d = dynamic_cast<TQYdlg*>(FindControl(h)); d && d->modal()) d->cancel();
    });
    clickAt(middle(button));
    const bool done = testenv::pollUntil(40000, [&] { return answered >= 0; });
    desktop().killTimer(0, watchdog);
    return done;
  }
  void TearDown() override {
    print.reset();
    TPrint::setUpDialog = nullptr;
    TPrint::printerSettingsDialog = nullptr;
    freeSettings();
    OnBothDesktops::TearDown();
  }
};

TEST_P(PrinterDialogsOnXvfb, SetupAndPropertiesByClicksAndKeys) {
  // Each run starts from the first queue with nothing stored.
  settings().writestring("settings", "current printer", "kqueue");
  settings().EraseSection("printers");
  print = std::make_unique<TPrint>();
  ASSERT_EQ(print->getPrinterName(), "kqueue");
  TForm form;
  form.SetBounds(40, 40, 400, 200);
  Tbutton printerBut(&form);
  printerBut.setCaption("Printer...");
  printerBut.SetBounds(20, 20, 100, 24);
  int answered = -1;
  printerBut.onClick = [&](TQYbutton*) { answered = print->setUp() ? 1 : 0; };
  ASSERT_TRUE(showFocused(form));

  auto setup = [] { return TprinterSetupPanel::shown; };
  auto props = [] { return TprinterSettingsPanel::shown; };
  std::string step = "the setup dialog to open";
  testenv::when([&] { return setup() && setup()->Visible(); }, [&] {
    step = "the printer list to open";
    clickAt(middle(*setup()->printerBox));
    testenv::when([&] { return setup()->printerBox->droppedDown(); }, [&] {
      step = "another printer";
      keys("Up Return");  // the list holds kother, kqueue: the one above the present one
      testenv::when([&] { return setup()->printerBox->text() == "kother"; }, [&] {
        step = "landscape";
        clickAt(middle(*setup()->landscapeBox));
        testenv::when([&] { return setup()->landscapeBox->checked(); }, [&] {
          step = "the settings dialog";
          clickAt(middle(*setup()->propertiesBut));
          testenv::when([&] { return props() && props()->Visible() && props()->box("sides"); }, [&] {
            step = "the sides list to open";
            clickAt(middle(*props()->box("sides")));
            testenv::when([&] { return props()->box("sides")->droppedDown(); }, [&] {
              step = "two-sided";
              keys("Down Return");
              testenv::when([&] { return props()->box("sides")->text() == "two-sided-long-edge"; }, [&] {
                step = "OK in the settings";
                keys("Return");
                testenv::when([&] { return !props() && setup(); }, [&] {
                  step = "OK in the setup";
                  keys("Return");
                });
              });
            });
          });
        });
      });
    });
  });
  ASSERT_TRUE(clickAndWait(printerBut, answered)) << "waiting for " << step;
  EXPECT_EQ(answered, 1) << "waiting for " << step;
  EXPECT_EQ(print->getPrinterName(), "kother");
  EXPECT_EQ(settings().readString("settings", "current printer", ""), "kother");
  EXPECT_TRUE(print->landscape());
  EXPECT_EQ(print->getCurrentPaperName(), "A4");
  EXPECT_NE(settings().readString("printers", "kother", "").find("sides=two-sided-long-edge"), std::string::npos)
      << settings().readString("printers", "kother", "");
  EXPECT_EQ(settings().readString("printers", "kqueue", ""), "");
}

// The keyboard alone, from the moment each dialog opens: the first list has the keys, Tab goes on
// through the controls, Space presses Properties and checks a box, Return is OK; back from the
// settings the keys are on Properties again.
TEST_P(PrinterDialogsOnXvfb, EveryDialogTakesTheKeysAsItOpens) {
  settings().writestring("settings", "current printer", "kqueue");
  settings().EraseSection("printers");
  print = std::make_unique<TPrint>();
  TForm form;
  form.SetBounds(40, 40, 400, 200);
  Tbutton printerBut(&form);
  printerBut.setCaption("Printer...");
  printerBut.SetBounds(20, 20, 100, 24);
  int answered = -1;
  printerBut.onClick = [&](TQYbutton*) { answered = print->setUp() ? 1 : 0; };
  ASSERT_TRUE(showFocused(form));
  auto setup = [] { return TprinterSetupPanel::shown; };
  auto props = [] { return TprinterSettingsPanel::shown; };
  std::string step = "the setup dialog to open";
  testenv::when([&] { return setup() && setup()->Visible(); }, [&] {
    step = "Up in the printer list";
    keys("Up");
    testenv::when([&] { return setup() && setup()->printerBox->text() == "kother"; }, [&] {
      step = "Tab to Properties and Space";
      keys("Tab space");
      testenv::when([&] { return props() && props()->Visible(); }, [&] {
        step = "Down in the paper list of the settings";
        keys("Down");
        testenv::when([&] { return props() && props()->box("media")->text() == "Letter"; }, [&] {
          step = "OK in the settings";
          keys("Return");
          testenv::when([&] { return !props() && setup() && setup()->paperBox->text() == "Letter"; }, [&] {
            step = "Tab on to landscape and Space";
            keys("Tab Tab Tab space");
            testenv::when([&] { return setup() && setup()->landscapeBox->checked(); }, [&] {
              step = "OK in the setup";
              keys("Return");
            });
          });
        });
      });
    });
  });
  ASSERT_TRUE(clickAndWait(printerBut, answered)) << "waiting for " << step;
  EXPECT_EQ(answered, 1) << "waiting for " << step;
  EXPECT_EQ(print->getPrinterName(), "kother");
  EXPECT_EQ(print->getCurrentPaperName(), "Letter");
  EXPECT_TRUE(print->landscape());
}

INSTANTIATE_TEST_SUITE_P(, PrinterDialogsOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
