// The Sky view of the running program under our own Xvfb: selecting its tab shows the sky above
// a home place where the sun stands high now (blue above, whiter towards the horizon, green
// ground) with the caption row.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ratio>
#include <string>

#include "astro/r_Sun.h"
#include "clock/Kestrova8main.h"
#include "platform/datetime.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/clock/skydb.h"
#include "tests/support/xvfb.h"

namespace {
namespace fs = std::filesystem;

// The picture's speed is measured by the bench (a drawing well inside the second the page aims
// at); here a loaded machine only has to get there.
constexpr int kShowMs = 15000;

using testenv::red;
using testenv::green;
using testenv::blue;
bool isGround(uint32_t c) { return green(c) > red(c) + 20 && green(c) > blue(c) + 20; }

TEST(SkyOnXvfb, SelectingTheTabShowsTheDaySky) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "Kestrova8";
  ASSERT_TRUE(fs::exists(program)) << program;
  testenv::Xvfb server("1280x800x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

  // A data folder with the map container and a sky database; home 20 degrees from the point
  // beneath the sun, so the sun stands about 70 degrees up.
  const std::string data = fs::path(skytest::makeSkyDb("skydata")).parent_path().string() + "/";
  fs::copy_file(clocktest::dataFolder() + "1920.bin", data + "1920.bin", fs::copy_options::overwrite_existing);
  Tobserver ob;
  Tsun sun(ob);
  ob.setDT(platform::nowUTC());
  sun.sun();
  const double lat = sun.SunDec * 180 / M_PI, lng = std::remainder(-sun.sunHourA * 180 / M_PI, 360.0);
  const double homeLat = lat > 0 ? lat - 20 : lat + 20;
  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                     "[settings]\r\nbase directory=" + data + "\r\nhome=Sunny\r\nshow locations=no\r\n\r\n" +
                         "[location 1]\r\nname=Sunny\r\nlat=" + std::to_string(homeLat) +
                         "\r\nlong=" + std::to_string(lng) + "\r\nwindows name=UTC\r\nhjustify=left\r\nvjustify=top\r\n\r\n");

  const std::string errFile = testenv::tempDir() + "sky-stderr.txt";
  pid_t pid = clocktest::spawn({program}, errFile, server.display());
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};

  testenv::Shot shot;
  auto grab = [&] { shot = testenv::grabScreen(server.display(), "sky.xwd"); };
  // The window is up when its caption bar shows the tabs; the first unselected one is the Sky view.
  int tabLeft = -1, tabRight = -1;
  auto findTab = [&] { return clocktest::unselectedTab(shot, 1, tabLeft, tabRight); };
  ASSERT_TRUE(clocktest::waitFor(
      [&] {
        grab();
        return shot.width == 1280 && findTab();
      },
      45000))
      << "no window with its tabs; stderr: " << testenv::readFile(errFile);
  ASSERT_GT(tabLeft, 0) << "no tabs found";
  const auto clicked = std::chrono::steady_clock::now();
  std::system(("DISPLAY=" + server.display() + " xdotool mousemove " + std::to_string((tabLeft + tabRight) / 2) +
               " 12 click 1 >/dev/null 2>&1")
                  .c_str());
  // The sky: blue high up in a column clear of the sun, whiter just above the ground.
  const int x = 1280 / 6;
  int topBlue = 0, horizonRed = 0, topRed = 0, caption = 0;
  const bool shown = clocktest::waitFor(
      [&] {
        grab();
        if (shot.width != 1280) return false;
        int ground = shot.height - 4;  // a maximised window leaves 3 pixels free where no panel is
        while (ground > 100 && isGround(shot.at(x, ground - 1))) --ground;
        if (ground >= shot.height - 40) return false;
        const uint32_t top = shot.at(x, 80), horizon = shot.at(x, ground - 8);
        topBlue = blue(top), topRed = red(top), horizonRed = red(horizon);
        caption = 0;
        for (int cx = 700; cx < 1280; ++cx)
          for (int cy = shot.height - 90; cy < shot.height; ++cy) caption += shot.at(cx, cy) == 0xFFFFFF;
        return topBlue > topRed + 30 && horizonRed > topRed + 20 && caption > 50;
      },
      kShowMs);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clicked).count();
  RecordProperty("shownAfterMs", int(ms));
  EXPECT_TRUE(shown) << "after " << ms << " ms: top blue " << topBlue << " red " << topRed << ", horizon red "
                     << horizonRed << ", caption pixels " << caption << "; stderr: " << testenv::readFile(errFile);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program lives on";
  if (const char* dump = std::getenv("KESTROVA_SKY_DUMP"))
    fs::copy_file(testenv::tempDir() + "sky.xwd", std::string(dump) + "/sky.xwd", fs::copy_options::overwrite_existing);
}

}  // namespace
