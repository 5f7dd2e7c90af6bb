// The running world clock and a hand edit of "locations.ini" made while it runs, on a bare server
// and under a window manager: a place and a note appended while the map is shown are on the page
// and in the file once Settings opens (the page says the file changed); leaving Settings keeps
// them; an edit made while Settings is open is kept beside the file, the message naming it, when
// the page changed something too, on leaving and on "Launch wall clock" alike.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "clock/Kestrova8main.h"
#include "platform/folders.h"
#include "platform/x11.h"
#include "tests/clock/datafolder.h"
#include "tests/clock/programs.h"
#include "tests/support/xvfb.h"
#include "tests/ui/xvfb_screens.h"

namespace {
namespace fs = std::filesystem;
using clocktest::waitFor;
using testenv::Shot;

std::string output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}
void xdotool(const std::string& display, const std::string& args) {
  testenv::run(display, "xdotool " + args + " >/dev/null 2>&1");
}
void clickAt(const std::string& display, int x, int y, int button = 1) {
  xdotool(display, "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click " + std::to_string(button));
}

// The program's windows that are not its main window (a message over it): their screen boxes.
struct Tbox {
  int x = 0, y = 0, w = 0, h = 0;
};
std::vector<Tbox> messages(const std::string& display, int screenWidth) {
  std::vector<Tbox> out;
  const std::string tree = output("xwininfo -display " + display + " -root -tree 2>/dev/null");
  static const std::regex line(R"(\("Kestrova8" "Kestrova8"\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+))");
  for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
    const Tbox b{std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[1]), std::stoi((*it)[2])};
    if (b.w < screenWidth && b.w > 40 && b.h > 20) out.push_back(b);
  }
  return out;
}

// The program's main window (as wide as the screen), 0 while there is none.
unsigned long mainWindow(const std::string& display, int screenWidth) {
  const std::string tree = output("xwininfo -display " + display + " -root -tree 2>/dev/null");
  static const std::regex line(R"((0x[0-9a-f]+) [^\n]*\("Kestrova8" "Kestrova8"\)\s+(\d+)x\d+)");
  for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it)
    if (std::stoi((*it)[2]) >= screenWidth) return std::stoul((*it)[1], nullptr, 16);
  return 0;
}

// The caption bar's tab that is selected (0 to 4), -1 while there are not five.
int selectedTab(const Shot& s, std::vector<std::pair<int, int>>& tabs) {
  auto near = [](uint32_t c, int r, int g, int b) {
    return std::abs(testenv::red(c) - r) <= 6 && std::abs(testenv::green(c) - g) <= 6 && std::abs(testenv::blue(c) - b) <= 6;
  };
  tabs.clear();
  int start = -1, selected = -1;
  bool sel = false;
  for (int x = 0; x <= s.width; ++x) {
    const uint32_t c = x < s.width ? s.at(x, 10) : 0;
    const bool plain = x < s.width && near(c, 0x3C, 0x50, 0x80), chosen = x < s.width && near(c, 0x78, 0x8C, 0xA4);
    if ((plain || chosen) && start < 0) start = x, sel = chosen;
    if (!plain && !chosen && start >= 0) {
      if (x - start > 20) {
        if (sel) selected = int(tabs.size());
        tabs.emplace_back(start, x);
      }
      start = -1;
    }
  }
  return tabs.size() == 5 ? selected : -1;
}

// Other versions of the file kept beside it.
std::vector<std::string> keptBeside(const std::string& cfg) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(cfg))
    if (e.path().filename().string().starts_with("locations (")) out.push_back(e.path().string());
  return out;
}

class HandEditOnXvfb : public ::testing::TestWithParam<bool> {};

TEST_P(HandEditOnXvfb, AnEditWhileTheClockRunsIsShownAndNeverWrittenOverUnseen) {
  const bool managed = GetParam();
  if (!testenv::have("Xvfb") || !testenv::have("xdotool") || !testenv::have("xwininfo"))
    GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
  if (managed && !testenv::have("openbox")) GTEST_SKIP() << "openbox is missing";
  const std::string program = clocktest::programPath("Kestrova8");
  ASSERT_TRUE(fs::exists(program)) << program;
  testenv::TscreenWithManager screen(managed, "1280x800x24");
  const std::string display = screen.server().display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  if (managed) {
    ASSERT_TRUE(screen.managed()) << "openbox did not start";
  }

  const std::string cfg = configFolderFor(platform::documentsFolder());
  fs::create_directories(cfg);
  const std::string file = cfg + "locations.ini";
  testenv::writeFile(file.substr(testenv::tempDir().size()),
                     "[settings]\r\nbase directory=" + clocktest::dataFolder() + "\r\n" +
                         std::string(clocktest::shippedLocations()).substr(12));
  const std::string errFile = testenv::tempDir() + "handedit-stderr.txt";
  pid_t pid = clocktest::spawn({program}, errFile, display);
  ASSERT_GT(pid, 0);
  clocktest::Reap reap{pid};
  auto why = [&] { return "; stderr: " + testenv::readFile(errFile) + "; log: " + testenv::readFile(cfg + "log.txt"); };

  Shot shot;
  std::vector<std::pair<int, int>> tabs;
  auto grab = [&] { return shot = testenv::grabScreen(display, "handedit.xwd"); };
  ASSERT_TRUE(waitFor([&] { return selectedTab(grab(), tabs) == 0; }, 45000)) << "no window with the map" << why();
  // Turns to a tab by a click on it, and waits until it is the selected one.
  auto turnTo = [&](int tab) {
    clickAt(display, (tabs[size_t(tab)].first + tabs[size_t(tab)].second) / 2, 10);
    return waitFor([&] { return selectedTab(grab(), tabs) == tab && messages(display, 1280).empty(); }, 20000) ||
           selectedTab(shot, tabs) == tab;
  };
  // Waits for a message over the main window, and answers it with a right click.
  auto answerMessage = [&] {
    std::vector<Tbox> boxes;
    if (!waitFor([&] { return !(boxes = messages(display, 1280)).empty(); }, 20000)) return false;
    clickAt(display, boxes[0].x + boxes[0].w / 2, boxes[0].y + boxes[0].h / 2, 3);
    return waitFor([&] { return messages(display, 1280).empty(); }, 20000);
  };
  auto append = [&](const std::string& text) {
    const std::string now = testenv::readFile(file) + text;
    testenv::writeFile(file.substr(testenv::tempDir().size()), now);
    return now;
  };
  // The name field of the editors: the page starts below the caption bar.
  auto rename = [&](const std::string& name) {
    const int top = clocktest::settledPageTop(display, "handedit-page.xwd", shot, 20000);
    if (top < 0) return false;
    clickAt(display, 420, top + 50);
    xdotool(display, "key ctrl+a");
    xdotool(display, "type --delay 20 '" + name + "'");
    return true;
  };

  // A place and a note appended while the map is shown: Settings shows them and says so, and the
  // file keeps them through its leave.
  append("# Oma's cabin, added by hand while the clock runs\r\n[location 13]\r\nname=Oma's H\xC3\xBCtte\r\nlat=61.2\r\n"
         "long=-149.9\r\nwindows name=Alaskan Standard Time\r\n");
  clickAt(display, (tabs[4].first + tabs[4].second) / 2, 10);
  ASSERT_TRUE(answerMessage()) << "no message that the file changed" << why();
  EXPECT_NE(testenv::readFile(cfg + "log.txt").find("changed by another program"), std::string::npos) << why();
  ASSERT_TRUE(waitFor([&] { return selectedTab(grab(), tabs) == 4; }, 20000));
  ASSERT_TRUE(turnTo(0)) << why();
  for (const char* kept : {"# Oma's cabin, added by hand while the clock runs\r\n", "name=Oma's H\xC3\xBCtte\r\n", "name=Oslo",
                           "name=Anchorage"})
    EXPECT_NE(testenv::readFile(file).find(kept), std::string::npos) << kept << " lost: " << testenv::readFile(file) << why();
  EXPECT_TRUE(keptBeside(cfg).empty());

  // An edit made while Settings is open, and a rename on the page: the page's version goes into the
  // file, the other is kept beside it and the message names it; the same for "Launch wall clock".
  for (const bool launch : {false, true}) {
    SCOPED_TRACE(launch ? "launch" : "leave");
    ASSERT_TRUE(turnTo(4)) << why();
    const std::string place = launch ? "Hut three" : "Hut two";
    // Typed before or after the file changes under the page, the rename is the page's own.
    ASSERT_TRUE(rename(launch ? "Tromso" : "Bergen"));
    const std::string edited = append("[location 20]\r\nname=" + place + "\r\nlat=1\r\nlong=2\r\n");
    const size_t had = keptBeside(cfg).size();
    if (launch) clickAt(display, 30, clocktest::settledPageTop(display, "handedit-page.xwd", shot, 20000) + 502);
    else clickAt(display, (tabs[0].first + tabs[0].second) / 2, 10);
    ASSERT_TRUE(answerMessage()) << "no message naming the kept version" << why();
    const std::vector<std::string> kept = keptBeside(cfg);
    ASSERT_EQ(kept.size(), had + 1);
    bool found = false;
    for (const std::string& k : kept) found = found || testenv::readFile(k) == edited;
    EXPECT_TRUE(found) << "the other version is not kept whole";
    const std::string now = testenv::readFile(file);
    EXPECT_NE(now.find(launch ? "name=Tromso" : "name=Bergen"), std::string::npos) << now;
    EXPECT_NE(now.find("name=Oma's H\xC3\xBCtte"), std::string::npos) << now;
    EXPECT_EQ(now.find("name=" + place), std::string::npos) << now;
    if (launch) {
      // The wall clock starts once the message is answered; a click ends it.
      const auto clocks = [&] {
        return output("DISPLAY=" + display + " xdotool search --onlyvisible --class qysaver 2>/dev/null");
      };
      if (waitFor([&] { return !clocks().empty(); }, 30000))
        waitFor([&] {
          clickAt(display, 5, 795);
          return clocks().empty();
        }, 30000);
    } else {
      ASSERT_TRUE(waitFor([&] { return selectedTab(grab(), tabs) == 0; }, 20000));
    }
  }
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program lives on" << why();

  // Closed with Settings open, a rename on the page and an edit by hand since it opened: the close
  // keeps the other version beside the file and says so before the program ends.
  ASSERT_TRUE(turnTo(4)) << why();
  ASSERT_TRUE(rename("Narvik"));
  const std::string edited = append("[location 21]\r\nname=Hut four\r\nlat=1\r\nlong=2\r\n");
  const size_t had = keptBeside(cfg).size();
  // Closed as a window manager or the desktop's close button asks (no key: a key's release or
  // repeat may answer the message).
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(platform::x11::closeWindow(mainWindow(display, 1280))) << why();
  const bool told = answerMessage();
  int status = 0;
  double cpu = 0;
  EXPECT_TRUE(clocktest::waitEnd(pid, 30000, status, cpu)) << "the close did not end the program" << why();
  pid = 0;
  EXPECT_TRUE(told) << "no message naming the kept version at the close" << why();
  const std::vector<std::string> kept = keptBeside(cfg);
  ASSERT_EQ(kept.size(), had + 1);
  bool found = false;
  for (const std::string& k : kept) found = found || testenv::readFile(k) == edited;
  EXPECT_TRUE(found) << "the other version is not kept whole";
  EXPECT_NE(testenv::readFile(file).find("name=Narvik"), std::string::npos) << testenv::readFile(file);
}

INSTANTIATE_TEST_SUITE_P(, HandEditOnXvfb, ::testing::Values(false, true), testenv::desktopName);

}  // namespace
