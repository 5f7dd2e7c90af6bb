// Every core writer over the file a user already has: through links, onto a file of two names,
// keeping owner, mode and attributes, and refusing a read-only file with a message naming it.
#include <gtest/gtest.h>

#include <string>

#include "core/TQYini.h"
#include "core/Tzip.h"
#include "core/r_LiteIni.h"
#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "tests/platform/savecases.h"
#include "tests/support/log_since.h"
#include "tests/support/testenv.h"

namespace {
struct CoreSaves : ::testing::Test {
  void SetUp() override { createOs(); }
  void TearDown() override { freeOs(); }
  // The log's lines since the last forget(), and what a writer that raises said.
  std::string said() const { return raised + "\n" + log.lines(); }
  void forget() {
    raised.clear();
    log.mark();
  }
  std::string raised;
  testenv::LogSince log;
};

TEST_F(CoreSaves, EveryWriterKeepsTheUsersFile) {
  const std::string source = testenv::writeFile("saves-source.txt", std::string(3000, 's'));
  TrawBitmap24 colour;
  colour.setsize(20, 10);
  colour.fillWhite();
  const std::string frame = testenv::tempDir() + "frame.bmp";
  ASSERT_TRUE(colour.savetofile(frame));
  TbitmapMono mono;
  mono.setSize(40, 30);
  mono.fillWhite();
  TrawBitmap raw;
  ASSERT_TRUE(raw.init(12, 8, 8));
  TQYini ini;
  TiniLite lite;
  ini.writestring("settings", "base directory", "/data");
  lite.writeString("kestrova", "monitor", "2");
  TStringList frames;
  frames.add(frame);
  frames.add(frame);
  savecases::expectEveryWriterKeepsTheUsersFile(
      {{"locations.ini", [&](const std::string& f) { return ini.saveAs(f); }},
       {"paths.ini", [&](const std::string& f) { return lite.saveToFile(f); }},
       {"text.txt", [&](const std::string& f) { return os->WriteTextFile(f, "some text\r\n"); }},
       {"colour.bmp", [&](const std::string& f) { return colour.savetofile(f); }},
       {"mono.bmp", [&](const std::string& f) { return mono.savetofile(f); }},
       {"raw.bmp", [&](const std::string& f) { return raw.saveToFile(f); }},
       {"frames.bin", [&](const std::string& f) { return TbitmapBin::MakeFromFiles(f, 20, 10, 24, frames); }},
       {"copied.txt", [&](const std::string& f) { return os->copyfile(source, f); }},
       {"archive.zip",
        [&](const std::string& f) {
          try {
            Tzip().zipFile(source, f);
          } catch (const EZipError& e) {
            raised = e.what();
            return false;
          }
          return true;
        },
        true}},
      [&] { return said(); }, [&] { forget(); });
}
}  // namespace
