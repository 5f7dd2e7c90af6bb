// The libraries that shape text (HarfBuzz, FriBidi and the GLib HarfBuzz brings) are opened at the
// first line that needs them: the running program, page by page under our own Xvfb, maps none of
// them while every place's name is Latin (set apart by direction isolates in the lines that hold
// it), and maps them once an Arabic place's name is drawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "clock/Kestrova8main.h"
#include "platform/folders.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/clock/skydb.h"

namespace {
namespace fs = std::filesystem;

// The shaping libraries a process has mapped now, by file name.
std::set<std::string> shapingMapped(pid_t pid) {
  static const std::regex shaping(R"(/lib(harfbuzz|fribidi|glib-2\.0)[^/]*$)");
  std::set<std::string> out;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    std::smatch m;
    if (std::regex_search(line, m, shaping)) out.insert(m.str().substr(1));
  }
  return out;
}

TEST(LoadsOnXvfb, TheShapingLibrariesAreMappedOnlyForANameThatNeedsThem) {
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "Xvfb or xdotool missing";
  const std::string program = clocktest::programPath("Kestrova8");
  ASSERT_TRUE(fs::exists(program)) << program;
  // Stars and constellations for the sky, the map container for the map and its labels.
  const std::string data = fs::path(skytest::makeSkyDb("loadsdata")).parent_path().string() + "/";
  fs::copy_file(clocktest::dataFolder() + "1920.bin", data + "1920.bin", fs::copy_options::overwrite_existing);
  // A label on one line holds the name set apart too.
  auto place = [](int n, const std::string& name, double lat, double lng, bool oneLine = false) {
    return "[location " + std::to_string(n) + "]\r\nname=" + name + "\r\nlat=" + std::to_string(lat) +
           "\r\nlong=" + std::to_string(lng) + "\r\nwindows name=UTC\r\nhjustify=left\r\nvjustify=top\r\n" +
           (oneLine ? "single line=1\r\n" : "") + "\r\n";
  };
  const std::string latin = place(1, "Zürich", 47.4, 8.5) + place(2, "Wellington", -41.3, 174.8, true) +
                            place(3, "Ærøskøbing", 54.9, 10.4);
  const struct {
    const char* id;
    std::string home, places;
    bool shaped;
  } cases[] = {
      {"Latin names only", "Zürich", latin, false},
      {"an Arabic name, the home place", "القاهرة", latin + place(4, "القاهرة", 30.0, 31.2), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string cfg = configFolderFor(platform::documentsFolder());
    fs::create_directories(cfg);
    testenv::writeFile(cfg.substr(testenv::tempDir().size()) + "locations.ini",
                       "[settings]\r\nbase directory=" + data + "\r\nhome=" + c.home + "\r\nshow locations=yes\r\n\r\n" +
                           c.places);
    testenv::Xvfb server("1280x800x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string errFile = testenv::tempDir() + "loads-stderr.txt";
    pid_t pid = clocktest::spawn({program}, errFile, server.display());
    ASSERT_GT(pid, 0);
    clocktest::Reap reap{pid};
    // The four tabs besides the world map's, which the program starts on.
    testenv::Shot shot;
    std::vector<int> tabs;
    ASSERT_TRUE(clocktest::waitFor(
        [&] {
          shot = testenv::grabScreen(server.display(), "loads.xwd");
          tabs.clear();
          for (int n = 1, left = 0, right = 0; n <= 4 && clocktest::unselectedTab(shot, n, left, right); ++n)
            tabs.push_back((left + right) / 2);
          return tabs.size() == 4;
        },
        45000))
        << "no window with its tabs; stderr: " << testenv::readFile(errFile);
    // Each page in turn, shown and still.
    const char* pages[] = {"World map", "Sky view", "Astronomical data", "Shadows", "Settings"};
    std::set<std::string> mapped;
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(pages[i]);
      if (i > 0)
        std::system(("DISPLAY=" + server.display() + " xdotool mousemove " + std::to_string(tabs[size_t(i - 1)]) +
                     " 12 click 1 >/dev/null 2>&1")
                        .c_str());
      clocktest::waitStill(server.display(), "loads.xwd", shot, 15000);
      EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << testenv::readFile(errFile);
      mapped = shapingMapped(pid);
      if (!c.shaped) {
        EXPECT_TRUE(mapped.empty()) << "mapped on this page: " << *mapped.begin();
      }
    }
    if (c.shaped) {
      for (const char* lib : {"libharfbuzz", "libfribidi"}) {
        bool found = false;
        for (const std::string& m : mapped) found = found || m.starts_with(lib);
        EXPECT_TRUE(found) << lib << " not mapped with an Arabic name shown";
      }
    }
    kill(pid, SIGTERM);
    int status = 0;
    double cpu = 0;
    EXPECT_TRUE(clocktest::waitEnd(pid, 20000, status, cpu));
    pid = 0;
  }
}
}  // namespace
