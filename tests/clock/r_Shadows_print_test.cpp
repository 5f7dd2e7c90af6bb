// The Shadows page's print button through a print server of the test's own: one A4 page in
// landscape, the diagram inside margins of 10 mm, and the cursor back to normal afterwards; its
// printer button opens the printer setup.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TQYini.h"
#include "core/Tyo.h"
#include "imaging/r_print.h"
#include "tests/clock/shadows_fixture.h"
#include "tests/support/print_server.h"
#include "platform/windows.h"
#include "ui/r_QYcontrols.h"
#include "ui/r_comboBox.h"
#include "ui/r_modal.h"
#include "ui/r_printDialogs.h"

namespace {
using namespace shadowstest;

class ShadowPrint : public ShadowsTest {
 protected:
  static void SetUpTestSuite() { testenv::TprintServer::start(); }
  static void TearDownTestSuite() { testenv::TprintServer::stop(); }
  void SetUp() override {
    ShadowsTest::SetUp();
    if (!testenv::TprintServer::why.empty()) GTEST_SKIP() << testenv::TprintServer::why;
  }
  void TearDown() override {
    TPrint::setUpDialog = nullptr;
    TPrint::printerSettingsDialog = nullptr;
    print.reset();
    freeSettings();
    ShadowsTest::TearDown();
  }
};

TEST_F(ShadowPrint, OneLandscapePageWithTheDiagramInsideTheMargins) {
  TshadowPage page(nullptr, *base);
  page.Handle();
  page.SetBounds(0, 0, 900, 500);
  print.reset();
  page.doclick(page.printBut.get());
  EXPECT_EQ(page.cursor(), platform::Cursor::Default);
  const std::string pdf = testenv::TprintServer::waitForJob();
  ASSERT_FALSE(pdf.empty());
  const std::string info = testenv::runCommand("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  // The server turns the landscape page onto portrait A4: the diagram's width runs down the page.
  const auto p = testenv::TprintServer::inkOf(pdf);
  ASSERT_GT(p.right, p.left);
  const double margin = 10 / 25.4 * 50;
  EXPECT_GE(p.left, margin - 2);
  EXPECT_GE(p.top, margin - 2);
  EXPECT_LE(p.right, p.width - 1 - margin + 2);
  EXPECT_LE(p.bottom, p.height - 1 - margin + 2);
  EXPECT_GT(p.bottom - p.top, p.right - p.left) << "the wide diagram stands upright on the portrait sheet";
}

// The printer button opens the setup on the page's printer, made on first use; a landscape
// choice there is the printer's.
TEST_F(ShadowPrint, PrinterButtonOpensThePrinterSetup) {
  installPrinterDialogs();
  TshadowPage page(nullptr, *base);
  page.Handle();
  page.SetBounds(0, 0, 900, 500);
  print.reset();
  std::string printer;
  auto id = std::make_shared<uintptr_t>(0);
  *id = platform::desktop().setTimer(10, [id, &printer] {
    TprinterSetupPanel* s = TprinterSetupPanel::shown;
    if (!s) return;
    platform::desktop().killTimer(0, *id);
    printer = s->printerBox->text();
    s->landscapeBox->setChecked(true);
    s->portraitBox->setChecked(false);
    s->dlg->ok();
  });
  page.doclick(page.printerBut.get());
  platform::desktop().killTimer(0, *id);
  EXPECT_EQ(printer, "kqueue");
  ASSERT_NE(print, nullptr);
  EXPECT_TRUE(print->landscape());
  EXPECT_GT(page.printerBut->Top(), page.printBut->Top());
  EXPECT_LE(page.printerBut->Top() + page.printerBut->Height(), page.Height());
}

// A printer that has left the server since it was chosen, with others still there: Print does
// not say "no printer" but opens the setup, which names the printer gone and offers the others;
// the diagram goes to the one taken there.
TEST_F(ShadowPrint, APrinterGoneOpensTheSetupWithTheOthers) {
  installPrinterDialogs();
  std::vector<std::string> boxes;
  yoRecorder = [&boxes](Tyo& y) {
    boxes.push_back(y.caption());
    return yo_first;
  };
  const std::string& dir = testenv::TprintServer::dir;
  testenv::runCommand("lpadmin -p kgone -E -v file:///dev/null -P '" + dir + "/test.ppd' 2>&1");
  TshadowPage page(nullptr, *base);
  page.Handle();
  page.SetBounds(0, 0, 900, 500);
  print = std::make_unique<TPrint>();
  print->setPrinterName("kgone");
  ASSERT_EQ(print->getPrinterName(), "kgone");
  testenv::runCommand("lpadmin -x kgone 2>&1");
  std::string printer;
  auto id = std::make_shared<uintptr_t>(0);
  *id = platform::desktop().setTimer(10, [id, &printer] {
    TprinterSetupPanel* s = TprinterSetupPanel::shown;
    if (!s) return;
    platform::desktop().killTimer(0, *id);
    printer = s->printerBox->text();
    s->dlg->ok();
  });
  page.doclick(page.printBut.get());
  platform::desktop().killTimer(0, *id);
  yoRecorder = nullptr;
  EXPECT_EQ(boxes, std::vector<std::string>{"The printer is no longer there: kgone. Choose another printer."});
  EXPECT_EQ(printer, "kqueue");
  EXPECT_EQ(print->getPrinterName(), "kqueue");
  EXPECT_FALSE(testenv::TprintServer::waitForJob().empty());
}

}  // namespace
