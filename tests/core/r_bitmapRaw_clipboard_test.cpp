// TrawBitmap24 on the clipboard of our own X server, read back by xclip: the targets offered,
// the BMP bytes and the PNG's pixels, for a small picture and one large enough to go in
// increments; the offer ends when another program takes the clipboard.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/r_base.h"
#include "core/r_bitmapRaw.h"
#include "platform/clipboard.h"
#include "platform/imagecodec.h"
#include "tests/support/testenv.h"
#include "tests/support/xvfb.h"

// environ is handed to posix_spawnp so that each child inherits the DISPLAY set by the test, which
// is how xclip finds the Xvfb server.
extern char** environ;

namespace {
// Runs a program with its output into a file; the exit status, -1 when it could not start.
int runTo(const std::vector<std::string>& args, const std::string& outFile) {
  // When outFile is empty, standard output is inherited. Otherwise fd 1 is opened on the file with
  // O_TRUNC, so each run replaces what an earlier run wrote there.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outFile.empty()) posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks argv[0] up on PATH. A nonzero rc means the program never started, and the
  // function returns -1; the skip check for a missing xclip relies on this.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child that ends by a signal also gives -1, so assertions that expect 0 fail on a crashed
  // xclip as well as on an error exit.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The channels wrap through uint8_t: at col 40, red is 280 mod 256 = 24. Neighbouring pixels
// differ, so a shifted or swapped byte shows up as a wrong pixel.
void paint(TrawBitmap24& b) {
  for (int row = 0; row < b.height(); ++row)
    for (int col = 0; col < b.width(); ++col) b.setPixel(col, row, uint8_t(col * 7), uint8_t(row * 3), uint8_t(col ^ row));
}

TEST(TrawBitmap24ClipboardOnXvfb, PictureIsReadBackAsPngAndBmp) {
  // Only a failure to start counts here; the exit status of -version is not checked.
  if (runTo({"xclip", "-version"}, "/dev/null") < 0) GTEST_SKIP() << "xclip is not installed (scripts/setup.sh --tests)";
  testenv::Xvfb server("320x200x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  // DISPLAY is set before createOs, so the platform layer works against this server and not any
  // display of the host.
  setenv("DISPLAY", server.display().c_str(), 1);
  createOs();
  const std::string dir = testenv::tempDir();
  // Rows of 5 pixels hold 15 bytes, padded to 16, so the small BMP is 54 + 16 * 3 = 102 bytes. At
  // 700 pixels a row is 2100 bytes, so the large BMP is 54 + 2100 * 500 = 1,050,054 bytes.
  struct Case { const char* id; int width, height; } cases[] = {{"small", 5, 3}, {"in increments", 700, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    TrawBitmap24 b;
    b.setsize(c.width, c.height);
    paint(b);
    b.saveToClipboard();
    ASSERT_TRUE(platform::ownsClipboard());

    ASSERT_EQ(runTo({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, dir + "targets.txt"), 0);
    const std::string targets = testenv::readFile(dir + "targets.txt");
    // xclip prints one target per line. Matching with the newline stops a longer target name that
    // begins with the same text from passing.
    EXPECT_NE(targets.find("image/png\n"), std::string::npos) << targets;
    EXPECT_NE(targets.find("image/bmp\n"), std::string::npos) << targets;

    ASSERT_EQ(runTo({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"}, dir + "clip.bmp"), 0);
    std::vector<uint8_t> bmp;
    // The bytes from saveToMem are the reference: headers, padding and all must match the
    // clipboard copy exactly.
    ASSERT_TRUE(b.saveToMem(bmp));
    const std::string got = testenv::readFile(dir + "clip.bmp");
    // The test compares whole strings inside EXPECT_TRUE, so a failure reports only the size and
    // not a megabyte of bytes.
    EXPECT_TRUE(got == std::string(bmp.begin(), bmp.end())) << "BMP of " << got.size() << " bytes";

    ASSERT_EQ(runTo({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}, dir + "clip.png"), 0);
    platform::TrgbImage png;
    std::string error;
    // The PNG is checked by its decoded pixels rather than its bytes, so the choice of compression
    // does not matter.
    ASSERT_TRUE(platform::decodeImageFile(dir + "clip.png", png, error)) << error;
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    int wrong = 0;
    for (int row = 0; row < c.height; ++row)
      for (int col = 0; col < c.width; ++col) {
        uint8_t r = 0, g = 0, bl = 0;
        b.getPixel(col, row, r, g, bl);
        const uint8_t* p = png.pixel(col, row);
        // Each pixel whose red, green or blue differs adds one to the count.
        wrong += p[0] != r || p[1] != g || p[2] != bl;
      }
    EXPECT_EQ(wrong, 0);
  }

  // Another program takes the clipboard: the offer ends.
  testenv::writeFile("text.txt", "words");
  ASSERT_EQ(runTo({"xclip", "-selection", "clipboard", "-i", dir + "text.txt"}, "/dev/null"), 0);
  // Losing ownership is noticed only after xclip -i has taken the selection, so the test polls
  // with a time limit instead of checking once.
  EXPECT_TRUE(testenv::waitUntil(2000, [] { return !platform::ownsClipboard(); })) << "the offer stays";
  platform::clearOwnClipboard();
  freeOs();
  unsetenv("DISPLAY");
}

TEST(TrawBitmap24Clipboard, NothingWithoutPixelsOrDisplay) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  // DISPLAY is removed so that the second save has no server to reach. The value saved above is
  // put back at the end for later tests.
  unsetenv("DISPLAY");
  TrawBitmap24 b;
  b.saveToClipboard();  // no pixels
  b.setsize(2, 2);
  b.saveToClipboard();  // no display
  // Neither call may leave an offer behind: one has no pixel memory, the other has no display.
  EXPECT_FALSE(platform::ownsClipboard());
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}
}  // namespace
