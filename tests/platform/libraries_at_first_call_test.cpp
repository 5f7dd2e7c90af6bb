// Image and font libraries opened at the first call into them: one that cannot be opened fails the
// call that needs it, with the reason, and the program goes on, as a missing TIFF library already does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/imagecodec.h"
#include "tests/support/testenv.h"

namespace {

// Run in a child whose library path holds an empty file under the library's name.
TEST(librariesAtFirstCall, ChildEncodesOneImage) {
  const char* kind = std::getenv("KESTROVA_TEST_ENCODE");
  if (!kind) GTEST_SKIP() << "run by UnopenableImageLibraryFailsTheCallNotTheProgram";
  if (std::string(kind) == "fonts") {
    // Every way into the font stack that start-up and a paint take.
    const auto faces = platform::screenFontFaces();
    const bool installed = platform::isFaceInstalled("DejaVu Sans", "Book");
    const bool added = platform::addFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const auto font = platform::realizeFont(platform::TLogFont{.height = -14, .faceName = "DejaVu Sans"});
    std::printf("faces: %zu; installed: %d; added: %d; advance: %d; family: '%s'\n", faces.size(), int(installed),
                int(added), font->advance(U'M'), platform::resolvedFamily("DejaVu Sans").c_str());
    return;
  }
  const platform::TrgbImage im{4, 2, std::vector<uint8_t>(4 * 2 * 3, 0x40)};
  std::string error;
  std::vector<uint8_t> bytes;
  bool ok;
  if (std::string(kind) == "png") ok = platform::encodePng(im, bytes, error);
  else ok = platform::encodeJpegFile(testenv::tempDir() + "one.jpg", im, 90, error);
  std::printf("encoded: %s; refusal: %s\n", ok ? "yes" : "no", error.c_str());
}

TEST(librariesAtFirstCall, UnopenableImageLibraryFailsTheCallNotTheProgram) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  struct Case {
    const char* kind;
    const char* library;
    const char* answer;
  } cases[] = {{"png", "libpng16.so.16", "encoded: no; refusal: "},
               {"jpeg", "libjpeg.so.62", "encoded: no; refusal: "},
               // Fonts have no call to fail: the program goes on with no face, and says why once.
               {"fonts", "libfontconfig.so.1", "faces: 0; installed: 0; added: 0; advance: 0; family: ''"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    const std::string broken = testenv::writeFile(std::string("broken-") + c.kind + "/" + c.library, "");
    const std::string folder = broken.substr(0, broken.rfind('/'));
    int status = 0;
    const std::string out = testenv::runCommand("KESTROVA_TEST_ENCODE=" + std::string(c.kind) + " LD_LIBRARY_PATH='" +
                                                    folder + "' '" + self +
                                                    "' --gtest_filter=librariesAtFirstCall.ChildEncodesOneImage 2>&1",
                                                &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    EXPECT_NE(out.find(c.answer), std::string::npos) << out;
    EXPECT_NE(out.find(c.library), std::string::npos) << out;
  }
}

}  // namespace
