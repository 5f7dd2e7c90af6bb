// The printer dialogs on the headless desktop, driven by clicks and keys as injected input,
// against a print server of the test's own with two queues: the setup dialog's printers, papers
// and orientation and what OK and Cancel leave; the settings dialog's lists as the server lists
// them (ipptool is the judge), what it stores, and what reaches the server with the next job
// (its page log).
#include "ui/r_printDialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "core/TQYini.h"
#include "core/Tyo.h"
#include "imaging/r_print.h"
#include "platform/canvas.h"
#include "platform/windows.h"
#include "tests/support/headless_os.h"
#include "tests/support/print_server.h"
#include "tests/support/testenv.h"
#include "ui/r_comboBox.h"
#include "ui/r_listBox.h"
#include "ui/r_modal.h"

namespace {
using namespace platform;
using testenv::runCommand;

class PrinterDialogs : public testenv::HeadlessOsTest {
 protected:
  static void SetUpTestSuite() {
    testenv::TprintServer::startShared();
    if (testenv::TprintServer::why.empty())
      runCommand("lpadmin -p kother -E -v file:///dev/null -P '" + testenv::TprintServer::dir + "/test.ppd' 2>&1");
  }
  void SetUp() override {
    HeadlessOsTest::SetUp();
    if (!testenv::TprintServer::why.empty()) GTEST_SKIP() << testenv::TprintServer::why;
    installPrinterDialogs();
    yoRecorder = [this](Tyo& y) {
      boxes.push_back(y.caption());
      return yo_first;
    };
  }
  void TearDown() override {
    yoRecorder = nullptr;
    TPrint::setUpDialog = nullptr;
    TPrint::printerSettingsDialog = nullptr;
    freeSettings();
    HeadlessOsTest::TearDown();
  }

  // The steps, each run inside the modal loops once the one before has run and its condition
  // holds; a watchdog cancels whatever dialog is open after ten seconds of the loops' clock.
  struct Step {
    std::function<bool()> ready;
    std::function<void()> run;
  };
  void script(std::vector<Step> steps) {
    auto at = std::make_shared<size_t>(0);
    auto list = std::make_shared<std::vector<Step>>(std::move(steps));
    auto id = std::make_shared<uintptr_t>(0);
    const uint32_t deadline = desktop().now() + 10000;
    *id = desktop().setTimer(10, [id, at, list, deadline] {
      if (*at >= list->size()) {
        desktop().killTimer(0, *id);
        return;
      }
      if (static_cast<int32_t>(desktop().now() - deadline) > 0) {
        desktop().killTimer(0, *id);
        ADD_FAILURE() << "step " << *at << " never became ready";
        for (HWND h : desktop().topLevelWindows())
          if (auto* d = dynamic_cast<TQYdlg*>(FindControl(h)); d && d->modal()) d->cancel();
        return;
      }
      Step& s = (*list)[*at];
      if (!s.ready()) return;
      ++*at;
      s.run();
    });
  }
  // A click on the middle of a control, or at a point of it.
  void click(TWinControl& c, TPoint p = {-1, -1}) {
    const HWND form = desktop().topLevel(c.Handle());
    const TPoint at = desktop().screenToClient(
        form, c.ClientToScreen(TPoint{p.X < 0 ? c.Width() / 2 : p.X, p.Y < 0 ? c.Height() / 2 : p.Y}));
    for (auto k : {TInputEvent::MouseMove, TInputEvent::ButtonDown, TInputEvent::ButtonUp}) {
      TInputEvent e;
      e.kind = k;
      e.form = form;
      e.pos = at;
      hb->inject(e);
    }
  }
  // A key pressed with the keyboard in the control's window.
  void key(TWinControl& c, int vk) {
    desktop().setFocus(c.Handle());
    for (auto k : {TInputEvent::KeyDown, TInputEvent::KeyUp}) {
      TInputEvent e;
      e.kind = k;
      e.form = desktop().topLevel(c.Handle());
      e.key = vk;
      hb->inject(e);
    }
  }
  // Opens the list and clicks the line of that text.
  void choose(TcomboBox& box, const std::string& text) {
    click(*box.downBut);
    desktop().processMessages();
    TlistBox* l = box.list();
    ASSERT_NE(l, nullptr) << "the list did not open";
    const int i = box.Items.indexOf(text);
    ASSERT_GE(i, 0) << text;
    l->setTopIndex(i);
    const TRect r = l->itemRect(i);
    click(*l, {r.Left + 10, r.Top + r.height() / 2});
  }
  static std::vector<std::string> itemsOf(const TcomboBox& b) {
    std::vector<std::string> out;
    for (int i = 0; i < b.count(); ++i) out.push_back(b.Items[i]);
    return out;
  }
  // The server's own list of a "-supported" attribute of a queue.
  static std::vector<std::string> supported(const std::string& attribute) {
    std::string uri = testenv::TprintServer::dir + "/run/cups.sock";
    std::string escaped;
    for (char c : uri) escaped += c == '/' ? std::string("%2F") : std::string(1, c);
    const std::string out = runCommand("ipptool -tv 'ipp://" + escaped + "/printers/kqueue' get-printer-attributes.test");
    std::smatch m;
    std::vector<std::string> values;
    if (!std::regex_search(out, m, std::regex(attribute + R"re(-supported \([^)]*\) = (.*))re"))) return values;
    std::string list = m[1];
    for (size_t at = 0; at <= list.size();) {
      const size_t comma = list.find(',', at);
      const std::string v = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      if (v.rfind("custom_m", 0) != 0) values.push_back(v);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return values;
  }
  // Takes the queues off the server for the life of the object, then gives them back as the
  // suite made them.
  struct NoQueues {
    NoQueues() { runCommand("lpadmin -x kqueue 2>&1; lpadmin -x kother 2>&1"); }
    ~NoQueues() {
      const std::string& dir = testenv::TprintServer::dir;
      runCommand("lpadmin -p kqueue -E -v file://" + dir + "/out/job.pdf -P " + dir + "/test.ppd && lpadmin -d kqueue 2>&1");
      runCommand("lpadmin -p kother -E -v file:///dev/null -P '" + dir + "/test.ppd' 2>&1");
    }
  };
  std::vector<std::string> boxes;  // the message boxes shown, by their text
  static TprinterSetupPanel* setupPanel() { return TprinterSetupPanel::shown; }
  static TprinterSettingsPanel* settingsPanel() { return TprinterSettingsPanel::shown; }
};

TEST_F(PrinterDialogs, SetupChoosesThePrinterItsPaperAndTheOrientation) {
  TPrint p;
  ASSERT_EQ(p.getPrinterName(), "kqueue");
  // The queues, the first one's papers with its paper chosen, upright: then another printer,
  // its US Letter, landscape, and OK by its key.
  std::vector<std::string> printers, papers;
  std::string paperShown;
  script({{[] { return setupPanel() != nullptr; },
           [&] {
             TprinterSetupPanel& s = *setupPanel();
             printers = itemsOf(*s.printerBox);
             papers = itemsOf(*s.paperBox);
             paperShown = s.paperBox->text();
             EXPECT_TRUE(s.portraitBox->checked());
             choose(*s.printerBox, "kother");
           }},
          {[] { return setupPanel()->printerBox->text() == "kother"; },
           [&] { choose(*setupPanel()->paperBox, "Letter"); }},
          {[] { return setupPanel()->paperBox->text() == "Letter"; }, [&] { click(*setupPanel()->landscapeBox); }},
          {[] { return setupPanel()->landscapeBox->checked() && !setupPanel()->portraitBox->checked(); },
           [&] { key(*setupPanel()->paperBox, VK_RETURN); }}});
  EXPECT_TRUE(p.setUp());
  EXPECT_EQ(printers, (std::vector<std::string>{"kother", "kqueue"}));
  EXPECT_EQ(papers, (std::vector<std::string>{"4 x 6 in", "A4", "Letter"}));
  EXPECT_EQ(paperShown, "A4");
  EXPECT_EQ(p.getPrinterName(), "kother");
  EXPECT_EQ(settings().readString("settings", "current printer", ""), "kother");
  EXPECT_EQ(p.getCurrentPaperName(), "Letter");
  EXPECT_TRUE(p.landscape());
  EXPECT_NEAR(p.paperWidth(), 279.4, 0.2);
  // Stored with the printer's settings: a restart (the settings file read again) chooses the same.
  const std::string stored = settings().readString("printers", "kother", "");
  EXPECT_NE(stored.find("orientation-requested=4"), std::string::npos) << stored;
  freeSettings();
  {
    TPrint restarted;
    EXPECT_EQ(restarted.getPrinterName(), "kother");
    EXPECT_EQ(restarted.getCurrentPaperName(), "Letter");
    EXPECT_TRUE(restarted.landscape());
    EXPECT_NEAR(restarted.paperWidth(), 279.4, 0.2);
  }

  // Cancel by its key leaves everything as it was.
  script({{[] { return setupPanel() != nullptr; },
           [&] {
             EXPECT_EQ(setupPanel()->paperBox->text(), "Letter");
             EXPECT_TRUE(setupPanel()->landscapeBox->checked());
             choose(*setupPanel()->printerBox, "kqueue");
           }},
          {[] { return setupPanel()->printerBox->text() == "kqueue"; },
           [&] { key(*setupPanel()->paperBox, VK_ESCAPE); }}});
  EXPECT_FALSE(p.setUp());
  EXPECT_EQ(p.getPrinterName(), "kother");
  EXPECT_TRUE(p.landscape());
  EXPECT_EQ(p.getCurrentPaperName(), "Letter");
}

// Properties opens the queue's own settings: its papers, sides, colour modes and resolutions as
// the server lists them, each at the queue's present choice. OK there stores them; the next job
// reaches the server with them.
TEST_F(PrinterDialogs, PropertiesShowTheQueuesSettingsAndStoreThem) {
  if (std::system("command -v ipptool >/dev/null 2>&1") != 0) GTEST_SKIP() << "ipptool missing (cups-ipp-utils)";
  settings().writeInteger("settings", "max printer dpi", 20);
  TPrint p;
  std::vector<std::string> media, sides, colours, resolutions;
  std::string sideShown, colourShown, resolutionShown;
  auto valuesOf = [](TprinterSettingsPanel& s, const std::string& name) {
    for (const platform::TPrinterOption& o : s.settings)
      if (o.name == name) return o.values;
    return std::vector<std::string>{};
  };
  script({{[] { return setupPanel() != nullptr; }, [&] { click(*setupPanel()->propertiesBut); }},
          {[] { return settingsPanel() != nullptr; },
           [&] {
             TprinterSettingsPanel& s = *settingsPanel();
             media = valuesOf(s, "media");
             sides = valuesOf(s, "sides");
             colours = valuesOf(s, "print-color-mode");
             resolutions = valuesOf(s, "printer-resolution");
             ASSERT_NE(s.box("sides"), nullptr);
             sideShown = s.box("sides")->text();
             colourShown = s.box("print-color-mode")->text();
             resolutionShown = s.box("printer-resolution")->text();
             EXPECT_EQ(s.box("media")->text(), "A4");
             choose(*s.box("sides"), "two-sided-long-edge");
           }},
          {[] { return settingsPanel()->box("sides")->text() == "two-sided-long-edge"; },
           [&] { choose(*settingsPanel()->box("print-color-mode"), "monochrome"); }},
          {[] { return settingsPanel()->box("print-color-mode")->text() == "monochrome"; },
           [&] { choose(*settingsPanel()->box("printer-resolution"), "300dpi"); }},
          {[] { return settingsPanel()->box("printer-resolution")->text() == "300dpi"; },
           [&] {
             // Down on the focused paper list chooses the next paper.
             key(*settingsPanel()->box("media"), VK_DOWN);
           }},
          {[] { return settingsPanel()->box("media")->text() == "Letter"; },
           [&] { key(*settingsPanel()->box("media"), VK_RETURN); }},
          {[] { return settingsPanel() == nullptr && setupPanel()->paperBox->text() == "Letter"; },
           [&] { key(*setupPanel()->paperBox, VK_RETURN); }}});
  EXPECT_TRUE(p.setUp());
  EXPECT_EQ(media, supported("media"));
  EXPECT_EQ(sides, supported("sides"));
  EXPECT_EQ(colours, supported("print-color-mode"));
  EXPECT_EQ(resolutions, supported("printer-resolution"));
  EXPECT_EQ(sideShown, "one-sided");
  EXPECT_EQ(colourShown, "color");
  EXPECT_EQ(resolutionShown, "600dpi");
  // Stored for the queue, and measured.
  const std::string stored = settings().readString("printers", "kqueue", "");
  for (const char* o : {"media=na_letter_8.5x11in", "sides=two-sided-long-edge", "print-color-mode=monochrome",
                        "printer-resolution=300dpi"})
    EXPECT_NE(stored.find(o), std::string::npos) << o << " in " << stored;
  EXPECT_EQ(p.dpi(), 300);
  EXPECT_EQ(p.getCurrentPaperName(), "Letter");
  {
    // After a restart too, every choice: the paper, the sides, the colour, the resolution.
    freeSettings();
    TPrint restarted;
    EXPECT_EQ(restarted.getCurrentPaperName(), "Letter");
    EXPECT_EQ(restarted.dpi(), 300);
    EXPECT_FALSE(restarted.landscape());
    for (const char* o : {"sides=two-sided-long-edge", "print-color-mode=monochrome"})
      EXPECT_NE(restarted.options().find(o), std::string::npos) << o << " in " << restarted.options();
  }
  // The server's page log names the paper and the sides of the next job.
  platform::TCanvas* c = p.start();
  ASSERT_NE(c, nullptr) << p.lastError();
  ASSERT_TRUE(p.finish()) << p.lastError();
  ASSERT_FALSE(testenv::TprintServer::waitForJob().empty());
  const std::string log = testenv::readFile(testenv::TprintServer::dir + "/log/page_log");
  const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_NE(last.find("na_letter_8.5x11in two-sided-long-edge"), std::string::npos) << log;

  // Cancel in the settings keeps what was stored.
  script({{[] { return setupPanel() != nullptr; }, [&] { click(*setupPanel()->propertiesBut); }},
          {[] { return settingsPanel() != nullptr; },
           [&] {
             EXPECT_EQ(settingsPanel()->box("sides")->text(), "two-sided-long-edge");
             choose(*settingsPanel()->box("sides"), "one-sided");
           }},
          {[] { return settingsPanel()->box("sides")->text() == "one-sided"; },
           [&] { key(*settingsPanel()->box("sides"), VK_ESCAPE); }},
          {[] { return settingsPanel() == nullptr && setupPanel() != nullptr; },
           [&] { key(*setupPanel()->paperBox, VK_ESCAPE); }}});
  EXPECT_FALSE(p.setUp());
  EXPECT_EQ(settings().readString("printers", "kqueue", ""), stored);
}

// Without installed dialogs the printer object says so and changes nothing.
TEST_F(PrinterDialogs, WithoutDialogsNothingOpens) {
  TPrint::setUpDialog = nullptr;
  TPrint::printerSettingsDialog = nullptr;
  TPrint p;
  const std::string options = p.options();
  EXPECT_FALSE(p.setUp());
  EXPECT_FALSE(p.setUpCurrentPrinter());
  EXPECT_EQ(p.options(), options);
}


// Cancel in the setup gives back everything the dialog changed: the settings that Properties
// gave the printer object and stored for each printer it was opened on, and the printer.
TEST_F(PrinterDialogs, CancelGivesBackWhatPropertiesSet) {
  TPrint p;
  const std::string options = p.options();
  const bool landscape = p.landscape();
  const std::string paper = p.getCurrentPaperName();
  auto stored = [] {
    return std::to_string(settings().valueExists("printers", "kqueue")) + settings().readString("printers", "kqueue", "") + "|" +
           std::to_string(settings().valueExists("printers", "kother")) + settings().readString("printers", "kother", "");
  };
  const std::string before = stored();
  script({{[] { return setupPanel() != nullptr; }, [&] { click(*setupPanel()->propertiesBut); }},
          {[] { return settingsPanel() != nullptr; }, [&] { choose(*settingsPanel()->box("media"), "Letter"); }},
          {[] { return settingsPanel()->box("media")->text() == "Letter"; },
           [&] { key(*settingsPanel()->box("media"), VK_RETURN); }},
          {[] { return settingsPanel() == nullptr && setupPanel()->paperBox->text() == "Letter"; },
           [&] { choose(*setupPanel()->printerBox, "kother"); }},
          {[] { return setupPanel()->printerBox->text() == "kother"; }, [&] { click(*setupPanel()->propertiesBut); }},
          {[] { return settingsPanel() != nullptr; }, [&] { choose(*settingsPanel()->box("sides"), "two-sided-short-edge"); }},
          {[] { return settingsPanel()->box("sides")->text() == "two-sided-short-edge"; },
           [&] { key(*settingsPanel()->box("sides"), VK_RETURN); }},
          {[] { return settingsPanel() == nullptr && setupPanel() != nullptr; },
           [&] { key(*setupPanel()->paperBox, VK_ESCAPE); }}});
  EXPECT_FALSE(p.setUp());
  EXPECT_EQ(p.getPrinterName(), "kqueue");
  EXPECT_EQ(settings().readString("settings", "current printer", ""), "kqueue");
  EXPECT_EQ(p.options(), options);
  EXPECT_EQ(p.landscape(), landscape);
  EXPECT_EQ(p.getCurrentPaperName(), paper);
  EXPECT_EQ(stored(), before);
}

// A printer that leaves the server while the setup is open is not taken: OK answers false with
// the reason, and the paper and orientation chosen for it are not given to another printer.
// The reason goes with that answer only (callers show it as the setup's).
TEST_F(PrinterDialogs, AQueueRemovedWhileTheSetupIsOpen) {
  runCommand("lpadmin -p kgone -E -v file:///dev/null -P '" + testenv::TprintServer::dir + "/test.ppd' 2>&1");
  TPrint p;
  const std::string options = p.options();
  script({{[] { return setupPanel() != nullptr; }, [&] { choose(*setupPanel()->printerBox, "kgone"); }},
          {[] { return setupPanel()->printerBox->text() == "kgone"; },
           [&] {
             runCommand("lpadmin -x kgone 2>&1");
             choose(*setupPanel()->paperBox, "Letter");
           }},
          {[] { return setupPanel()->paperBox->text() == "Letter"; }, [&] { click(*setupPanel()->landscapeBox); }},
          {[] { return setupPanel()->landscapeBox->checked() && !setupPanel()->portraitBox->checked(); },
           [&] { key(*setupPanel()->paperBox, VK_RETURN); }}});
  EXPECT_FALSE(p.setUp());
  EXPECT_NE(p.lastError().find("kgone"), std::string::npos) << p.lastError();
  EXPECT_EQ(p.getPrinterName(), "kqueue");
  EXPECT_EQ(settings().readString("settings", "current printer", ""), "kqueue");
  EXPECT_EQ(p.options(), options);
  EXPECT_FALSE(p.landscape());
  EXPECT_EQ(p.getCurrentPaperName(), "A4");

  // A Cancel after it has no reason: the one of that OK is not given again.
  script({{[] { return setupPanel() != nullptr; }, [&] { key(*setupPanel()->paperBox, VK_ESCAPE); }}});
  EXPECT_FALSE(p.setUp());
  EXPECT_EQ(p.lastError(), "");
}

// With no printer on the server the setup says so instead of showing empty lists, and answers
// false as nothing was chosen; the printer object is left as it was.
TEST_F(PrinterDialogs, NoPrinterSetUpIsSaid) {
  NoQueues none;
  ASSERT_TRUE(platform::printerNames().empty());
  TPrint p;
  bool opened = false;
  script({{[] { return setupPanel() != nullptr; },
           [&] {
             opened = true;
             key(*setupPanel()->paperBox, VK_ESCAPE);
           }}});
  EXPECT_FALSE(p.setUp());
  EXPECT_FALSE(opened);
  EXPECT_EQ(boxes, std::vector<std::string>{"No printer is set up."});
  EXPECT_FALSE(p.isPresent());
  EXPECT_EQ(p.lastError(), "");
}

// Properties on a printer that has left the server since the setup opened (the current printer,
// or another one chosen) says it is no longer there: no empty settings, and no settings of the
// printer before it. The settings dialog asked directly says the same.
TEST_F(PrinterDialogs, PropertiesOfAPrinterNoLongerThere) {
  for (const bool current : {true, false}) {
    SCOPED_TRACE(current ? "the current printer" : "another printer");
    boxes.clear();
    runCommand("lpadmin -p kgone -E -v file:///dev/null -P '" + testenv::TprintServer::dir + "/test.ppd' 2>&1");
    TPrint p;
    if (current) p.setPrinterName("kgone");
    const std::string options = p.options();
    std::vector<Step> steps{{[] { return setupPanel() != nullptr; }, [] {}}};
    if (!current)
      steps.push_back({[] { return true; }, [&] { choose(*setupPanel()->printerBox, "kgone"); }});
    steps.push_back({[] { return setupPanel()->printerBox->text() == "kgone"; },
                     [&] {
                       runCommand("lpadmin -x kgone 2>&1");
                       click(*setupPanel()->propertiesBut);
                     }});
    steps.push_back({[&] { return !boxes.empty() && settingsPanel() == nullptr; },
                     [&] { key(*setupPanel()->paperBox, VK_ESCAPE); }});
    script(steps);
    EXPECT_FALSE(p.setUp());
    EXPECT_EQ(boxes, std::vector<std::string>{"The printer is no longer there: kgone"});
    EXPECT_EQ(p.options(), options);
    EXPECT_FALSE(settings().valueExists("printers", "kqueue"));

    boxes.clear();
    std::string asked = "sides=one-sided";
    EXPECT_FALSE(printerSettingsDialog("kgone", asked));
    EXPECT_EQ(asked, "sides=one-sided");
    EXPECT_EQ(boxes, std::vector<std::string>{"The printer is no longer there: kgone"});
  }
}

// Properties opened from the setup start from the paper the setup shows, not the one the
// printer had, and change only what the user changes there: Letter chosen, Properties, colour
// monochrome, OK, OK prints monochrome on Letter, and no setting left alone is written.
TEST_F(PrinterDialogs, PropertiesStartFromTheSetupsPaper) {
  settings().writeInteger("settings", "max printer dpi", 20);
  TPrint p;
  ASSERT_EQ(p.getCurrentPaperName(), "A4");
  std::string paperInProperties, paperAfter;
  script({{[] { return setupPanel() != nullptr; }, [&] { choose(*setupPanel()->paperBox, "Letter"); }},
          {[] { return setupPanel()->paperBox->text() == "Letter"; }, [&] { click(*setupPanel()->propertiesBut); }},
          {[] { return settingsPanel() != nullptr; },
           [&] {
             paperInProperties = settingsPanel()->box("media")->text();
             choose(*settingsPanel()->box("print-color-mode"), "monochrome");
           }},
          {[] { return settingsPanel()->box("print-color-mode")->text() == "monochrome"; },
           [&] { key(*settingsPanel()->box("print-color-mode"), VK_RETURN); }},
          {[] { return settingsPanel() == nullptr && setupPanel() != nullptr; },
           [&] {
             paperAfter = setupPanel()->paperBox->text();
             key(*setupPanel()->paperBox, VK_RETURN);
           }}});
  EXPECT_TRUE(p.setUp());
  EXPECT_EQ(paperInProperties, "Letter");
  EXPECT_EQ(paperAfter, "Letter");
  EXPECT_EQ(p.getCurrentPaperName(), "Letter");
  EXPECT_NE(p.options().find("print-color-mode=monochrome"), std::string::npos) << p.options();
  const std::string stored = settings().readString("printers", "kqueue", "");
  EXPECT_EQ(stored.find("sides="), std::string::npos) << stored;
  EXPECT_EQ(stored.find("printer-resolution="), std::string::npos) << stored;
  ASSERT_NE(p.start(), nullptr) << p.lastError();
  ASSERT_TRUE(p.finish()) << p.lastError();
  ASSERT_FALSE(testenv::TprintServer::waitForJob().empty());
  const std::string log = testenv::readFile(testenv::TprintServer::dir + "/log/page_log");
  const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_NE(last.find("na_letter_8.5x11in"), std::string::npos) << log;
}

// The printer chosen before has left the server while others remain: the setup names it and
// offers the others (the server's default first), instead of putting another in its place
// without a word; OK takes the one offered.
TEST_F(PrinterDialogs, AChosenPrinterThatHasGoneIsNamed) {
  runCommand("lpadmin -p kgone -E -v file:///dev/null -P '" + testenv::TprintServer::dir + "/test.ppd' 2>&1");
  settings().writestring("settings", "current printer", "kgone");
  runCommand("lpadmin -x kgone 2>&1");
  TPrint p;
  EXPECT_FALSE(p.isPresent());
  EXPECT_EQ(p.missingPrinter(), "kgone");
  std::vector<std::string> printers;
  std::string offered;
  script({{[] { return setupPanel() != nullptr; },
           [&] {
             printers = itemsOf(*setupPanel()->printerBox);
             offered = setupPanel()->printerBox->text();
             key(*setupPanel()->paperBox, VK_RETURN);
           }}});
  EXPECT_TRUE(p.setUp());
  EXPECT_EQ(boxes, std::vector<std::string>{"The printer is no longer there: kgone. Choose another printer."});
  EXPECT_EQ(printers, (std::vector<std::string>{"kother", "kqueue"}));
  EXPECT_EQ(offered, "kqueue");
  EXPECT_TRUE(p.isPresent());
  EXPECT_EQ(p.getPrinterName(), "kqueue");
  EXPECT_EQ(p.missingPrinter(), "");
}

}  // namespace
