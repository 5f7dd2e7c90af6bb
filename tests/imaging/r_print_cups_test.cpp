// The printer object against a print server of the test's own: cupsd with a private
// configuration in a temporary folder, one queue on a file: device whose description declares
// 4 x 6 in, A4 and US Letter with margins, a range of custom sizes, 300 and 600 dpi and two-sided
// printing, and lays PDF jobs onto the paper asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/TQYini.h"
#include "core/r_bitmapRaw.h"
#include "imaging/r_print.h"
#include "platform/canvas.h"
#include "platform/gdi.h"
#include "platform/metafile.h"
#include "platform/printers.h"
#include "tests/support/headless_os.h"
#include "tests/support/print_server.h"
#include "tests/support/testenv.h"

namespace {

using testenv::runCommand;

// One cupsd for the suite; tests skip with the reason when it cannot start.
class PrintServer : public testenv::HeadlessOsTest {
 protected:
  static void SetUpTestSuite() { testenv::TprintServer::start(); }
  static void TearDownTestSuite() { testenv::TprintServer::stop(); }
  void SetUp() override {
    HeadlessOsTest::SetUp();
    if (!why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    freeSettings();
    HeadlessOsTest::TearDown();
  }
  static std::string waitForJob() { return testenv::TprintServer::waitForJob(); }
  static inline const std::string& dir = testenv::TprintServer::dir;
  static inline const std::string& why = testenv::TprintServer::why;
};

TEST_F(PrintServer, MeasuresThePaperMarginsAndResolutionTheQueueDeclares) {
  TPrint p;
  EXPECT_TRUE(p.isPresent());
  EXPECT_EQ(p.getPrinterName(), "kqueue");
  EXPECT_EQ(settings().readString("settings", "current printer", ""), "kqueue");
  EXPECT_EQ(p.dpi(), 600);
  EXPECT_NEAR(p.paperWidth(), 210, 0.2);
  EXPECT_NEAR(p.paperHeight(), 297, 0.2);
  EXPECT_NEAR(p.leftmargin(), 18 / 72.0 * 25.4, 0.1);
  EXPECT_NEAR(p.topmargin(), 36 / 72.0 * 25.4, 0.1);
  EXPECT_EQ(p.PaperSizeCode(), 9);
  // 600 dpi A4 within 200 MB keeps its resolution: 4961 × 7016 pixels.
  ASSERT_NE(p.StartBM(210, 297), nullptr);
  EXPECT_EQ(p.bm()->width(), 4961);
  EXPECT_EQ(p.bm()->height(), 7016);
  p.setlandscape(true);
  EXPECT_NEAR(p.paperWidth(), 297, 0.2);
  EXPECT_NEAR(p.leftmargin(), 36 / 72.0 * 25.4, 0.1);  // left and top exchange
}

TEST_F(PrintServer, ChoiceAndOptionsSurviveARestart) {
  {
    TPrint p;
    p.setPaperSize(1);  // US Letter
    p.setlandscape(true);
    p.storePrinter();
    EXPECT_NEAR(p.paperWidth(), 279.4, 0.2);
  }
  ASSERT_TRUE(settings().save());
  freeSettings();
  TPrint again;
  EXPECT_EQ(again.getPrinterName(), "kqueue");
  EXPECT_TRUE(again.landscape());
  EXPECT_NEAR(again.paperWidth(), 279.4, 0.2);
  EXPECT_NEAR(again.paperHeight(), 215.9, 0.2);
}

TEST_F(PrintServer, UnparsableStoredOptionsAreIgnored) {
  settings().writestring("printers", "kqueue", "=junk ###");
  TPrint p;
  EXPECT_TRUE(p.isPresent());
  EXPECT_NEAR(p.paperWidth(), 210, 0.2);
}

// The printer's own papers are the queue's media, in the order and with the names (the size
// keywords, in a program without a language of its own), sizes and margins of the description
// the server keeps for the queue. Sizes in metres (as the paper
// table keeps them); exchanged in landscape.
TEST_F(PrintServer, TheQueuesMediaAreThePrintersOwnPapers) {
  TPrint p;
  // The server's copy of the queue's description: its page sizes and printable areas, in points.
  struct Row {
    std::string name;
    double w = 0, h = 0, left = 0, bottom = 0, right = 0, top = 0;
  };
  std::vector<Row> want;
  const std::string ppd = testenv::readFile(dir + "/ppd/kqueue.ppd");
  static const std::regex kDimension(R"re(\*PaperDimension (\w+)/([^:]+): "(\S+) (\S+)")re");
  std::smatch m;
  for (auto it = ppd.cbegin(); std::regex_search(it, ppd.cend(), m, kDimension); it = m[0].second) {
    Row r;
    r.name = m[1];
    r.w = std::stod(m[3]);
    r.h = std::stod(m[4]);
    std::smatch a;
    ASSERT_TRUE(std::regex_search(ppd, a, std::regex("\\*ImageableArea " + m[1].str() + R"re(/[^:]+: "(\S+) (\S+) (\S+) (\S+)")re")));
    r.left = std::stod(a[1]);
    r.bottom = std::stod(a[2]);
    r.right = r.w - std::stod(a[3]);
    r.top = r.h - std::stod(a[4]);
    want.push_back(r);
  }
  ASSERT_EQ(want.size(), 3u) << ppd;
  const double mmPerPoint = 25.4 / 72;
  ASSERT_EQ(p.currentPrinterPaperNames().count(), int(want.size()));
  for (int i = 0; i < int(want.size()); ++i) {
    const Row& r = want[size_t(i)];
    SCOPED_TRACE(r.name);
    // Named as people know them, not by the description's keyword.
    EXPECT_EQ(p.currentPrinterPaperName(i), r.name == "4x6" ? std::string("4 x 6 in") : r.name);
    const Tpaper* paper = p.getPaper(i);
    ASSERT_NE(paper, nullptr);
    EXPECT_NEAR(paper->width, r.w * mmPerPoint / 1000, 0.0002);
    EXPECT_NEAR(paper->Height, r.h * mmPerPoint / 1000, 0.0002);
    EXPECT_NEAR(paper->marginLeft, r.left * mmPerPoint, 0.05);
    EXPECT_NEAR(paper->marginRight, r.right * mmPerPoint, 0.05);
    EXPECT_NEAR(paper->marginTop, r.top * mmPerPoint, 0.05);
    EXPECT_NEAR(paper->marginBottom, r.bottom * mmPerPoint, 0.05);
    EXPECT_DOUBLE_EQ(p.getPaperW(i), paper->width);
    EXPECT_DOUBLE_EQ(p.getPaperH(i), paper->Height);
  }
  EXPECT_EQ(p.getPaper(0)->windowsCode, 0);  // 4 x 6 in has no code
  EXPECT_EQ(p.getPaper(1)->windowsCode, 9);  // A4
  EXPECT_EQ(p.getPaper(2)->windowsCode, 1);  // US Letter
  EXPECT_EQ(p.getPaper(3), nullptr);
  EXPECT_EQ(p.getPaper(-1), nullptr);
  EXPECT_EQ(p.getPaperW(3), 0);
  EXPECT_EQ(p.getCurrentPaperName(), "A4");
  EXPECT_EQ(p.getPaperShortName(), "A4");
  EXPECT_EQ(p.getPaperName(), "A4 (portrait)");
  p.setlandscape(true);
  EXPECT_NEAR(p.getPaperW(1), 0.297, 0.0002);
  EXPECT_NEAR(p.getPaperH(1), 0.210, 0.0002);
  EXPECT_EQ(p.getPaperName(), "A4 (landscape)");
  p.setPaperSize(1);  // US Letter
  EXPECT_EQ(p.getPaperShortName(), "Letter");
  // The information context: the printer's resolution, nothing to draw on.
  std::unique_ptr<platform::TDeviceContext> dc = p.refdc();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->logPixelsX(), 600);
  EXPECT_EQ(dc->logPixelsY(), 600);
  EXPECT_EQ(dc->technology(), platform::TDeviceContext::Technology::RasterPrinter);
  EXPECT_EQ(dc->surface(), nullptr);
}

// The queue takes custom sizes within the range its description declares: such a paper is
// measured as asked (the Envelope #10 and B5 (JIS) codes too, which the queue does not list),
// printed on a page of its size, and kept across a restart; a size outside the range is refused
// with the range named, and the paper stays as it was.
TEST_F(PrintServer, CustomPaperWithinTheQueuesRange) {
  const std::string ppd = testenv::readFile(dir + "/ppd/kqueue.ppd");
  std::smatch w, h;
  ASSERT_TRUE(std::regex_search(ppd, w, std::regex(R"re(\*ParamCustomPageSize Width: \d+ points (\S+) (\S+))re"))) << ppd;
  ASSERT_TRUE(std::regex_search(ppd, h, std::regex(R"re(\*ParamCustomPageSize Height: \d+ points (\S+) (\S+))re")));
  const double mmPerPoint = 25.4 / 72;
  const double minW = std::stod(w[1]) * mmPerPoint, maxW = std::stod(w[2]) * mmPerPoint;
  const double minH = std::stod(h[1]) * mmPerPoint, maxH = std::stod(h[2]) * mmPerPoint;
  {
    TPrint p;
    ASSERT_TRUE(p.setCustomPaperSize(123, 187)) << p.lastError();
    EXPECT_EQ(p.PaperSizeCode(), 0);
    EXPECT_DOUBLE_EQ(p.paperWidth(), 123);
    EXPECT_DOUBLE_EQ(p.paperHeight(), 187);
    EXPECT_NEAR(p.leftmargin(), 18 * mmPerPoint, 0.1);  // the description's margins of custom paper
    EXPECT_NEAR(p.topmargin(), 36 * mmPerPoint, 0.1);
    // The job is laid out for that paper and printed on it.
    ASSERT_NE(p.StartBM(), nullptr);
    ASSERT_TRUE(p.PrintBM()) << p.lastError();
    const std::string out = waitForJob();
    ASSERT_FALSE(out.empty()) << runCommand("cat '" + dir + "/log/error_log'");
    std::smatch size;
    const std::string info = runCommand("pdfinfo '" + out + "'");
    ASSERT_TRUE(std::regex_search(info, size, std::regex(R"re(Page size:\s+(\S+) x (\S+) pts)re"))) << info;
    EXPECT_NEAR(std::stod(size[1]) * mmPerPoint, 123, 0.5) << info;
    EXPECT_NEAR(std::stod(size[2]) * mmPerPoint, 187, 0.5) << info;
    p.storePrinter();

    // Outside the range, or no size at all: refused, nothing changed.
    const std::string options = p.options();
    for (auto [width, height] : std::vector<std::pair<double, double>>{
             {maxW + 1, maxW + 1}, {123, maxH + 1}, {maxH + 1, 123}, {minW - 1, 187}, {123, minH - 1}, {0, 100}, {-5, 100},
             {1e300, 1}}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      EXPECT_FALSE(p.setCustomPaperSize(width, height));
      EXPECT_FALSE(p.lastError().empty());
      EXPECT_EQ(p.options(), options);
      EXPECT_DOUBLE_EQ(p.paperWidth(), 123);
    }
    EXPECT_FALSE(p.setCustomPaperSize(400, 460));
    EXPECT_NE(p.lastError().find("25.4 x 25.4 to 304.8 x 457.2 mm"), std::string::npos) << p.lastError();
    // A size a hair outside the range is named as asked, never as a size the range holds; a side
    // of less than a hundredth is no size at all.
    struct Refused {
      double width, height;
      const char* said;
    };
    for (const Refused& r : {Refused{minW - 0.01, 187, "no paper of 25.39 x 187 mm"},
                             Refused{123, maxH + 0.01, "no paper of 123 x 457.21 mm"},
                             Refused{maxH + 0.04, 100, "no paper of 457.24 x 100 mm"},
                             Refused{0.004, 100, "not a paper size"}}) {
      EXPECT_FALSE(p.setCustomPaperSize(r.width, r.height));
      EXPECT_NE(p.lastError().find(r.said), std::string::npos) << p.lastError();
    }
    // The range's own corners are in it.
    ASSERT_TRUE(p.setCustomPaperSize(maxW, maxH)) << p.lastError();
    EXPECT_NEAR(p.paperHeight(), maxH, 0.01);
    ASSERT_TRUE(p.setCustomPaperSize(minW, minH)) << p.lastError();
    EXPECT_NEAR(p.paperWidth(), minW, 0.01);

    // Paper codes: the two sizes the queue does not list come from its custom range.
    struct Code {
      uint16_t code;
      double width, height;
    };
    for (const Code& c : {Code{20, 104.8, 241.3}, Code{13, 182, 257}, Code{1, 215.9, 279.4}, Code{9, 210, 297}}) {
      SCOPED_TRACE(c.code);
      ASSERT_TRUE(p.setPaperSize(c.code)) << p.lastError();
      EXPECT_EQ(p.PaperSizeCode(), c.code);
      EXPECT_NEAR(p.paperWidth(), c.width, 0.2);
      EXPECT_NEAR(p.paperHeight(), c.height, 0.2);
    }
    EXPECT_FALSE(p.setPaperSize(999));
    EXPECT_EQ(p.PaperSizeCode(), 9);
  }
  ASSERT_TRUE(settings().save());
  freeSettings();
  TPrint again;
  EXPECT_DOUBLE_EQ(again.paperWidth(), 123);
  EXPECT_DOUBLE_EQ(again.paperHeight(), 187);
}

// Every size within 2 mm of each paper the queue lists, upright and wide: a size within a tenth
// of a millimetre of the listed paper is that paper (its code and name), any other a custom paper
// of exactly its sides (code 0, named by its sides); a wide page is landscape. The server is the
// judge: the page of the job it writes is the paper asked for, and the bar drawn along the top of
// the page runs across the paper upright and down it when wide (the server turns the wide page
// onto the paper). The server takes a job a queue at a time, so the sizes go in batches to queues
// of the same description, one printer object each; each object takes the sizes in turn, upright
// and wide by turns, as one printer would.
TEST_F(PrintServer, PaperSweepNearEveryListedPaper) {
  settings().writeInteger("settings", "max printer dpi", 10);  // the page's size is checked, not its detail
  const double mmPerPoint = 25.4 / 72;
  struct Listed {
    const char* name;   // the description's keyword
    const char* shown;  // the name people know
    double w, h;        // the paper's own sides, millimetres
    double pw, ph;      // as the description declares it, points
    uint16_t code;
  };
  const Listed listed[] = {{"4x6", "4 x 6 in", 101.6, 152.4, 288, 432, 0},
                           {"A4", "A4", 210, 297, 595, 842, 9},
                           {"Letter", "Letter", 215.9, 279.4, 612, 792, 1}};
  const std::string ppd = testenv::readFile(dir + "/ppd/kqueue.ppd");
  for (const Listed& l : listed)
    ASSERT_NE(ppd.find("*PaperDimension " + std::string(l.name) + "/"), std::string::npos) << l.name;
  const double offsets[] = {-2, -1, -0.3, 0, 0.05, 1, 2};
  constexpr size_t kQueues = std::size(offsets) * 2;  // one batch: every height offset, upright and wide
  std::vector<std::unique_ptr<TPrint>> printers;
  std::vector<std::string> files;
  for (size_t k = 0; k < kQueues; ++k) {
    const std::string queue = "ksweep" + std::to_string(k), file = dir + "/out/" + queue + ".pdf";
    int status = 0;
    const std::string out = runCommand("lpadmin -p " + queue + " -E -v file://" + file + " -P '" + dir + "/test.ppd' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    printers.push_back(std::make_unique<TPrint>());
    printers.back()->setPrinterName(queue);
    ASSERT_EQ(printers.back()->getPrinterName(), queue);
    files.push_back(file);
  }
  // Each batch's pages are judged from one file that holds them in the order they were sent, so
  // that each tool starts once a batch.
  const std::regex kPageSize(R"re(Page\s+(\d+) size:\s+(\S+) x (\S+) pts)re");
  const std::string merged = dir + "/out/batch.pdf";
  int jobs = 0, batch = 0;
  for (const Listed& l : listed)
    for (double dw : offsets) {
      struct Sent {
        std::string id, file;
        double wantW, wantH;
        bool wide;
      };
      std::vector<Sent> sent;
      size_t j = 0;
      for (double dh : offsets)
        for (bool wide : {false, true}) {
          // The job's queue turns with the batch, so that each printer object sees other offsets
          // and both orientations one after the other.
          const size_t k = (j++ + size_t(batch)) % kQueues;
          TPrint& p = *printers[k];
          double w = l.w + dw, h = l.h + dh;
          if (wide) std::swap(w, h);
          const bool same = std::fabs(dw) <= 0.1 && std::fabs(dh) <= 0.1;
          char id[96];
          std::snprintf(id, sizeof id, "%s %+g %+g %s: %g x %g", l.name, dw, dh, wide ? "wide" : "upright", w, h);
          SCOPED_TRACE(id);
          ASSERT_TRUE(p.setCustomPaperSize(w, h)) << p.lastError();
          EXPECT_EQ(p.landscape(), wide);
          char custom[64];
          std::snprintf(custom, sizeof custom, "Custom %g x %g mm", std::min(w, h), std::max(w, h));
          EXPECT_EQ(p.getCurrentPaperName(), same ? std::string(l.shown) : std::string(custom));
          EXPECT_EQ(p.PaperSizeCode(), same ? l.code : 0);
          if (!same) {
            EXPECT_NEAR(p.paperWidth(), w, 0.006);
            EXPECT_NEAR(p.paperHeight(), h, 0.006);
          }
          platform::TCanvas* c = p.start();
          ASSERT_NE(c, nullptr) << p.lastError();
          c->Brush.Color = 0;
          c->FillRect({0, 0, p.px(p.paperWidth()), p.px(p.paperHeight() / 6)});
          ASSERT_TRUE(p.finish()) << p.lastError();
          ++jobs;
          sent.push_back({id, files[k], same ? l.pw : std::min(w, h) / mmPerPoint,
                          same ? l.ph : std::max(w, h) / mmPerPoint, wide});
        }
      ++batch;
      std::vector<std::string> written;
      for (const Sent& s : sent) written.push_back(s.file);
      ASSERT_TRUE(testenv::TprintServer::waitForFiles(written)) << runCommand("lpstat -o; cat '" + dir + "/log/error_log'");
      std::vector<std::string> merge = {"qpdf", "--empty", "--pages"};
      merge.insert(merge.end(), written.begin(), written.end());
      merge.insert(merge.end(), {"--", merged});
      int status = 0;
      const std::string merging = testenv::runProgram(merge, &status);
      ASSERT_EQ(status, 0) << merging;
      const std::string pages = std::to_string(sent.size());
      const std::string info = testenv::runProgram({"pdfinfo", "-f", "1", "-l", pages, merged});
      std::vector<std::smatch> sizes;
      for (auto m = std::sregex_iterator(info.begin(), info.end(), kPageSize); m != std::sregex_iterator(); ++m)
        sizes.push_back(*m);
      ASSERT_EQ(sizes.size(), sent.size()) << info;
      const auto inks = testenv::TprintServer::inkOfPages(merged, int(sent.size()));
      for (size_t i = 0; i < sent.size(); ++i) {
        const Sent& s = sent[i];
        const std::smatch& size = sizes[i];
        SCOPED_TRACE(s.id);
        ASSERT_EQ(std::stoul(size[1]), i + 1) << info;
        EXPECT_NEAR(std::stod(size[2]), s.wantW, 0.01) << info;
        EXPECT_NEAR(std::stod(size[3]), s.wantH, 0.01) << info;
        const auto& ink = inks[i];
        ASSERT_GT(ink.right, ink.left);
        EXPECT_EQ(ink.bottom - ink.top > ink.right - ink.left, s.wide)
            << ink.left << "," << ink.top << " - " << ink.right << "," << ink.bottom;
        std::remove(s.file.c_str());
      }
      std::remove(merged.c_str());
    }
  EXPECT_EQ(jobs, 3 * 49 * 2);
  printers.clear();
  for (size_t k = 0; k < kQueues; ++k) runCommand("lpadmin -x ksweep" + std::to_string(k));
}

// A paper the queue takes only fed wide (its custom widths start above the paper's short side):
// chosen by its code, the page keeps the orientation it had, portrait upright and landscape wide,
// as on a paper fed upright, and the next paper keeps it too.
TEST_F(PrintServer, APaperTakenOnlyFedWideKeepsThePagesOrientation) {
  std::string ppd = testenv::readFile(dir + "/test.ppd");
  const std::string widths = "*ParamCustomPageSize Width: 1 points 72 864";
  ASSERT_NE(ppd.find(widths), std::string::npos);
  ppd.replace(ppd.find(widths), widths.size(), "*ParamCustomPageSize Width: 1 points 600 864");  // from 211.67 mm
  testenv::writeFile("widefeed.ppd", ppd);
  int status = 0;
  runCommand("lpadmin -p kwidefeed -E -v file://" + dir + "/out/job.pdf -P '" + testenv::tempDir() + "widefeed.ppd' 2>&1",
             &status);
  ASSERT_EQ(status, 0);
  settings().writeInteger("settings", "max printer dpi", 10);
  TPrint p;
  p.setPrinterName("kwidefeed");
  ASSERT_EQ(p.getPrinterName(), "kwidefeed");
  for (bool landscape : {false, true}) {
    SCOPED_TRACE(landscape);
    p.setlandscape(landscape);
    ASSERT_TRUE(p.setPaperSize(13)) << p.lastError();  // B5 (JIS), 182 x 257, listed by none
    EXPECT_EQ(p.PaperSizeCode(), 13);
    EXPECT_NEAR(std::min(p.paperWidth(), p.paperHeight()), 182, 0.01);
    EXPECT_EQ(p.paperWidth() > p.paperHeight(), landscape) << p.paperWidth() << " x " << p.paperHeight();
    // The page goes to the server on the paper as it is fed: 257 across, 182 down.
    ASSERT_NE(p.start(), nullptr) << p.lastError();
    ASSERT_TRUE(p.finish()) << p.lastError();
    const std::string out = waitForJob();
    ASSERT_FALSE(out.empty()) << runCommand("cat '" + dir + "/log/error_log'");
    std::smatch size;
    const std::string info = runCommand("pdfinfo '" + out + "'");
    ASSERT_TRUE(std::regex_search(info, size, std::regex(R"re(Page size:\s+(\S+) x (\S+) pts)re"))) << info;
    EXPECT_NEAR(std::stod(size[1]) * 25.4 / 72, 257, 0.5) << info;
    EXPECT_NEAR(std::stod(size[2]) * 25.4 / 72, 182, 0.5) << info;
    std::remove(out.c_str());
    ASSERT_TRUE(p.setPaperSize(9)) << p.lastError();
    EXPECT_EQ(p.paperWidth() > p.paperHeight(), landscape) << p.paperWidth() << " x " << p.paperHeight();
  }
  runCommand("lpadmin -x kwidefeed 2>&1");
}

TEST_F(PrintServer, PrintsADiagramOnOneLandscapePage) {
  platform::TMetafile emf;
  {
    platform::TMetafileCanvas mc(emf, 630, 300, 1.0);
    mc.canvas().Brush.Color = 0;
    mc.canvas().Rectangle(0, 0, 630, 300);
  }
  TPrint p;
  p.setlandscape(true);
  ASSERT_TRUE(p.printEMF(emf, 0, 0, 10, true)) << p.lastError();
  std::string out = waitForJob();
  ASSERT_FALSE(out.empty()) << runCommand("cat '" + dir + "/log/error_log'");
  int status = 0;
  std::string check = runCommand("qpdf --check '" + out + "'", &status);
  EXPECT_EQ(status, 0) << check;
  // The server lays the landscape page onto portrait A4, turning it once: the wide diagram stands
  // upright, its 10 mm margins now above and below it.
  std::string info = runCommand("pdfinfo '" + out + "'");
  EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  const auto page = testenv::TprintServer::inkOf(out);
  const int h = page.height, left = page.left, right = page.right, top = page.top, bottom = page.bottom;
  ASSERT_GT(right, left);
  double margin = 10 / 25.4 * 50;
  EXPECT_NEAR(top, margin, 3);
  EXPECT_NEAR(h - 1 - bottom, margin, 3);
  EXPECT_NEAR(double(bottom - top) / (right - left), 630.0 / 300, 0.1);
}

// A queue made from the CUPS-PDF description: the server lists its sizes as "…_borderless"
// variants with sides a fraction off the standard ones (its A4 is 209.90 x 297.04 mm, its A5 a
// size the server names by its sides). The papers are shown as people know them, A4 is the
// printer's own A4 (not a custom paper of its sides), and a job asks the server for it by name.
TEST_F(PrintServer, APdfQueuesPapersGoByTheirCommonNames) {
  const std::string description = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
  if (access(description.c_str(), R_OK) != 0) GTEST_SKIP() << "printer-driver-cups-pdf is missing";
  int status = 0;
  runCommand("lpadmin -p kpdf -E -v file://" + dir + "/out/job.pdf -P " + description + " 2>&1", &status);
  ASSERT_EQ(status, 0);
  struct Remove {
    ~Remove() { runCommand("lpadmin -x kpdf 2>&1"); }
  } removeAtEnd;
  settings().writeInteger("settings", "max printer dpi", 10);
  TPrint p;
  p.setPrinterName("kpdf");
  ASSERT_TRUE(p.isPresent());
  EXPECT_EQ(p.getCurrentPaperName(), "A4");
  EXPECT_EQ(p.PaperSizeCode(), 9);

  std::vector<std::string> names;
  for (int i = 0; i < p.currentPrinterPaperNames().count(); ++i) names.push_back(p.currentPrinterPaperName(i));
  const std::regex kRawCode(R"re(^[0-9.]+x[0-9.]+(mm|in)?$)re");
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(std::regex_match(n, kRawCode));
    EXPECT_NE(n.rfind("Custom", 0), 0u);
  }
  for (const char* known : {"A4", "A5", "A3", "Letter", "Legal", "Envelope #10", "Envelope DL", "Envelope Monarch"})
    EXPECT_NE(std::find(names.begin(), names.end(), known), names.end()) << known;
  std::vector<std::string> media;
  for (const platform::TPrinterPaper& paper : platform::printerPapers("kpdf")) {
    EXPECT_EQ(paper.media.find("borderless"), std::string::npos) << paper.media;
    EXPECT_EQ(std::count(media.begin(), media.end(), paper.media), 0) << paper.media;
    media.push_back(paper.media);
  }

  // Letter and back to A4 by their codes: each the queue's own paper, and the job names it.
  ASSERT_TRUE(p.setPaperSize(1)) << p.lastError();
  EXPECT_EQ(p.getCurrentPaperName(), "Letter");
  ASSERT_TRUE(p.setPaperSize(9)) << p.lastError();
  EXPECT_EQ(p.getCurrentPaperName(), "A4");
  EXPECT_EQ(p.PaperSizeCode(), 9);
  ASSERT_NE(p.start(), nullptr) << p.lastError();
  ASSERT_TRUE(p.finish()) << p.lastError();
  const std::string out = waitForJob();
  ASSERT_FALSE(out.empty()) << runCommand("cat '" + dir + "/log/error_log'");
  const std::string log = testenv::readFile(dir + "/log/page_log");
  const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_NE(last.find(" iso_a4_210x297mm "), std::string::npos) << log;
  // The queue writes PostScript: its page is the description's A4.
  EXPECT_NE(testenv::readFile(out).find("%%HiResBoundingBox: 0 0 595.00 842.00"), std::string::npos);
  std::remove(out.c_str());
}

// Queues from descriptions the print server's filters ship: every paper a queue lists measures as
// that paper, also one listed under a "custom_" name (a description's A5 of 421 x 595 points); a
// paper the queue does not have gives the queue's own default, not the locale's Letter; an
// old-style name ("A4") is the paper the server names so.
TEST_F(PrintServer, EveryListedPaperMeasuresAsItselfAndAnUnknownOneAsTheQueuesDefault) {
  const struct {
    const char* queue;
    const char* description;
    const char* ask;    // a paper asked for by a name it does not list, or null
    const char* gives;  // the paper that gives
  } queues[] = {
      {"kpxl", "/usr/share/ppd/cupsfilters/pxlcolor.ppd", nullptr, nullptr},
      {"kfx", "/usr/share/ppd/cupsfilters/Fuji_Xerox-DocuPrint_CM305_df-PDF.ppd", "iso_a3_297x420mm", "iso_a4_210x297mm"},
      {"kpdfa", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", "Legal", "na_legal_8.5x14in"},
  };
  for (const auto& q : queues) {
    SCOPED_TRACE(q.queue);
    if (access(q.description, R_OK) != 0) {
      std::printf("%s is missing: %s not tried\n", q.description, q.queue);
      continue;
    }
    int status = 0;
    runCommand("lpadmin -p " + std::string(q.queue) + " -E -v file://" + dir + "/out/job.pdf -P " + q.description + " 2>&1",
               &status);
    ASSERT_EQ(status, 0);
    struct Remove {
      std::string queue;
      ~Remove() { runCommand("lpadmin -x " + queue + " 2>&1"); }
    } removeAtEnd{q.queue};
    const std::vector<platform::TPrinterPaper> papers = platform::printerPapers(q.queue);
    ASSERT_FALSE(papers.empty());
    bool custom = false;
    for (const platform::TPrinterPaper& paper : papers) {
      SCOPED_TRACE(paper.media);
      custom = custom || paper.media.rfind("custom_", 0) == 0;
      platform::TPrinterMetrics m;
      ASSERT_TRUE(platform::measurePrinter(q.queue, "media=" + paper.media, m));
      EXPECT_EQ(m.media, paper.media);
      EXPECT_NEAR(m.paperWidthMM, paper.widthMM, 0.01);
      EXPECT_NEAR(m.paperHeightMM, paper.heightMM, 0.01);
    }
    if (std::string(q.queue) == "kpxl") {
      EXPECT_TRUE(custom) << "no paper under a custom_ name: the case is not tried";
    }
    if (!q.ask) continue;
    platform::TPrinterMetrics m;
    ASSERT_TRUE(platform::measurePrinter(q.queue, std::string("media=") + q.ask, m));
    EXPECT_EQ(m.media, q.gives) << q.ask;
    ASSERT_TRUE(platform::measurePrinter(q.queue, "", m));
    EXPECT_EQ(m.media, "iso_a4_210x297mm") << "the queue's own default";
  }
}

}  // namespace
