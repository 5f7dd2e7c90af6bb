// The image, PDF and world-file exports over the file a user already has: through links, onto a
// file of two names, keeping owner, mode and attributes, and refusing a read-only file by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/r_BitBase.h"
#include "imaging/r_PDF.h"
#include "imaging/r_wic.h"
#include "tests/platform/savecases.h"
#include "tests/support/log_since.h"
#include "tests/support/bitmaps.h"
#include "tests/support/headless_os.h"

namespace {
struct ImagingSaves : testenv::HeadlessOsTest {
  std::string said() const { return log.lines(); }
  void forget() { log.mark(); }
  testenv::LogSince log;
};

TEST_F(ImagingSaves, EveryExportKeepsTheUsersFile) {
  platform::TBitmap bm;
  testenv::make(bm, 24, 16);
  auto withoutExtension = [](const std::string& f) { return f.substr(0, f.rfind('.')); };
  std::vector<savecases::Writer> writers;
  for (const char* name : {"picture.bmp", "picture.tif", "picture.png", "picture.jpg"})
    writers.push_back({name, [&](const std::string& f) { return BMsave(bm, f); }});
  writers.push_back({"page.pdf", [&](const std::string& f) { return TPDF().BMtoPDF(bm, 100, f); }, false});
  writers.push_back({"world.tfw", [&](const std::string& f) {
                       return MakeWorldFile(withoutExtension(f) + ".tif", 24, 16, 1000, 2000, 2);
                     }});
  savecases::expectEveryWriterKeepsTheUsersFile(writers, [&] { return said(); }, [&] { forget(); });
}
}  // namespace
